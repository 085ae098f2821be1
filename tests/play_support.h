// Small helpers for tests that play the game and read its screens: one name for each way of
// searching a screen or a play, for trimming a row and for joining answer lists.
#pragma once

#include <cmath>
#include <functional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "game/game.h"
#include "sim/play.h"

namespace cooldad {

using Answers = std::vector<std::string>;

// The two re-prompt messages, as the player reads them.
inline const std::string kRepromptLong =
    "please input an A,B,C, or D...i don't have time to program clever AI";
inline const std::string kRepromptShort =
    "please input an A,B,C...i don't have time to program clever AI";

// `a` followed by `b`.
// The title of the ending `id`, from its record.
inline std::string title_of(std::string_view id) {
  const StoryNode* node = story_graph().find(id);
  return node != nullptr ? std::string(node->title) : "(no ending " + std::string(id) + ")";
}

// The end screen's title line of the ending `id`.
inline std::string end_line_of(std::string_view id) {
  return "THE " + title_of(id) + " END";
}

inline Answers concat(Answers a, const Answers& b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}

inline std::string without_trailing_blanks(std::string s) {
  s.erase(s.find_last_not_of(' ') + 1);
  return s;
}

// Rows are 1-based; each search gives 0 where no row matches.

// The first row from `from` on that reads `text`, trailing blanks dropped on both sides.
inline int first_row_equal(const Screen& screen, std::string_view text, int from = 1) {
  const std::string want = without_trailing_blanks(std::string(text));
  for (int row = from; row <= screen.rows; ++row) {
    if (row_trimmed(screen, row) == want) return row;
  }
  return 0;
}

// The last row that reads `text`, trailing blanks dropped on both sides.
inline int last_row_equal(const Screen& screen, std::string_view text) {
  const std::string want = without_trailing_blanks(std::string(text));
  for (int row = screen.rows; row >= 1; --row) {
    if (row_trimmed(screen, row) == want) return row;
  }
  return 0;
}

// The first row from `from` on whose text starts with `prefix`.
inline int first_row_starting(const Screen& screen, std::string_view prefix, int from = 1) {
  for (int row = from; row <= screen.rows; ++row) {
    if (row_text(screen, row).compare(0, prefix.size(), prefix) == 0) return row;
  }
  return 0;
}

// The last row whose text starts with `prefix`.
inline int last_row_starting(const Screen& screen, std::string_view prefix) {
  for (int row = screen.rows; row >= 1; --row) {
    if (row_text(screen, row).compare(0, prefix.size(), prefix) == 0) return row;
  }
  return 0;
}

// The top row of the first place where rows starting with `prefixes` stand one directly
// below the other; an empty prefix stands for a blank row.
inline int first_block_starting(const Screen& screen, const std::vector<std::string>& prefixes) {
  const int count = static_cast<int>(prefixes.size());
  for (int top = 1; top + count - 1 <= screen.rows; ++top) {
    bool all = true;
    for (int i = 0; i < count && all; ++i) {
      const std::string& want = prefixes[static_cast<std::size_t>(i)];
      all = want.empty() ? row_trimmed(screen, top + i).empty()
                         : row_text(screen, top + i).compare(0, want.size(), want) == 0;
    }
    if (all) return top;
  }
  return 0;
}

// The top row of the last place where rows that read `lines` stand one directly below the
// other, trailing blanks dropped on both sides.
inline int last_block_equal(const Screen& screen, const std::vector<std::string>& lines) {
  const int count = static_cast<int>(lines.size());
  for (int top = screen.rows - count + 1; top >= 1; --top) {
    bool all = true;
    for (int i = 0; i < count && all; ++i) {
      all = row_trimmed(screen, top + i) ==
            without_trailing_blanks(lines[static_cast<std::size_t>(i)]);
    }
    if (all) return top;
  }
  return 0;
}

// The first row of the text that follows, after two empty rows, the answer `typed` below a
// question's last option label; the last such place on the screen.
inline int text_after_answer(const Screen& screen, const std::string& label,
                             const std::string& typed) {
  const int top = last_block_equal(screen, {label, "? " + typed, "", ""});
  return top == 0 ? 0 : top + 4;
}

// The blanks before the first character of a row's text; 80 for a blank row.
inline int leading_blanks(const Screen& screen, int row) {
  const std::string text = row_text(screen, row);
  const std::size_t first = text.find_first_not_of(' ');
  return static_cast<int>(first == std::string::npos ? text.size() : first);
}

// The first and the last screen of a play that `holds`; null if none.
inline const Snapshot* first_snapshot(const PlayResult& result,
                                      const std::function<bool(const Screen&)>& holds) {
  for (const Snapshot& snapshot : result.screens) {
    if (holds(snapshot.screen)) return &snapshot;
  }
  return nullptr;
}
inline const Snapshot* last_snapshot(const PlayResult& result,
                                     const std::function<bool(const Screen&)>& holds) {
  const Snapshot* found = nullptr;
  for (const Snapshot& snapshot : result.screens) {
    if (holds(snapshot.screen)) found = &snapshot;
  }
  return found;
}

// The first screen of a play with a row that starts with `prefix`.
inline const Snapshot* first_snapshot_starting(const PlayResult& result,
                                               const std::string& prefix) {
  return first_snapshot(
      result, [&](const Screen& screen) { return first_row_starting(screen, prefix) != 0; });
}

// The first screen of a play with rows that start with `prefixes`, as first_block_starting.
inline const Snapshot* first_snapshot_with_block(const PlayResult& result,
                                                 const std::vector<std::string>& prefixes) {
  return first_snapshot(
      result, [&](const Screen& screen) { return first_block_starting(screen, prefixes) != 0; });
}

// What a pause of whole `seconds` lasts: 18 ticks a second and a fifth of the seconds,
// rounded, at 18.2 ticks a second.
inline double pause_seconds(int seconds) {
  return (18 * seconds + static_cast<int>(std::lround(seconds / 5.0))) / 18.2;
}

// A time of day (seconds since midnight) at which the timer draws `destination` (1-20);
// -1 if none does.
inline int time_for(int destination) {
  for (int t = 0; t < 86400; ++t) {
    if (timer_destination(t) == destination) return t;
  }
  return -1;
}

inline PlayResult play_answers(Answers answers, int time_of_day = 0) {
  PlayOptions options;
  options.answers = std::move(answers);
  options.machine.time_of_day = time_of_day;
  return play(options);
}

}  // namespace cooldad
