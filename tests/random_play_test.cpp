// Whole runs of the game with random keys at random virtual times: letters, digits, editing
// keys, commas, quotes, long lines, Enter and Break. Every run must end at the end screen, at
// Break, or still be asking for an answer when its keys run out.
#include <gtest/gtest.h>

#include <cstdio>
#include <map>
#include <random>
#include <string>
#include <vector>

#include "game/run.h"
#include "sim/play.h"

namespace cooldad {
namespace {

constexpr Nanos kMs = 1'000'000;

class RandomKeys {
 public:
  explicit RandomKeys(std::uint32_t seed) : rng_(seed) {}

  PlayOptions run() {
    PlayOptions o;
    o.machine.record_snapshots = true;  // the last screen shown tells where the game waited
    o.machine.time_of_day = pick(0, 86399);
    const int count = pick(1, 100);
    const bool with_break = chance(0.15);
    const int break_at = pick(0, count - 1);
    Nanos t = 0;
    for (int i = 0; i < count; ++i) {
      t += gap();
      if (with_break && i == break_at) {
        o.keys.emplace_back(t, Key{KeyKind::brk});
        // ... and, a second later, the key that "Hit any key" waits for.
        o.keys.emplace_back(t + 1000 * kMs, Key{KeyKind::other});
        break;
      }
      add_keys(o.keys, t);
    }
    return o;
  }

 private:
  int pick(int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(rng_); }
  bool chance(double p) { return std::bernoulli_distribution(p)(rng_); }
  char printable() { return static_cast<char>(pick(32, 126)); }

  // Mostly quick typing, sometimes a wait of a few seconds, now and then a long one.
  Nanos gap() {
    const int kind = pick(0, 9);
    if (kind < 6) return pick(0, 50) * kMs;
    if (kind < 9) return pick(0, 3000) * kMs;
    return pick(0, 20000) * kMs;
  }

  void add_keys(std::vector<std::pair<Nanos, Key>>& keys, Nanos& t) {
    const auto type = [&](const std::string& text, bool enter) {
      for (char c : text) keys.emplace_back(t, Key::chr(c));
      if (enter) keys.emplace_back(t + pick(0, 30) * kMs, Key{KeyKind::enter});
    };
    const int kind = pick(0, 99);
    if (kind < 50) {  // an option's letter in either case
      const char letter = static_cast<char>((chance(0.5) ? 'a' : 'A') + pick(0, 3));
      type(std::string(1, letter), true);
    } else if (kind < 58) {  // a number for the portal
      static const char* const numbers[] = {"3", "4", "5", "6", "7", "8", "138", "1e40", "-2.5"};
      type(chance(0.5) ? std::to_string(pick(0, 200)) : numbers[pick(0, 8)], true);
    } else if (kind < 66) {  // an editing key
      static const KeyKind editing[] = {KeyKind::backspace, KeyKind::del,    KeyKind::insert,
                                        KeyKind::left,      KeyKind::right,  KeyKind::home,
                                        KeyKind::end,       KeyKind::escape, KeyKind::other};
      keys.emplace_back(t, Key{editing[pick(0, 8)]});
    } else if (kind < 72) {  // commas, quotes and blanks around a letter
      static const char* const odd[] = {",", "a,b", "\"", "\"c\"", "\"a, b\"", "  b  ", "\"x\"y"};
      type(odd[pick(0, 6)], chance(0.7));
    } else if (kind < 76) {  // a line longer than the editor holds, or nearly
      std::string line;
      const int length = pick(200, 320);
      for (int i = 0; i < length; ++i) line.push_back(printable());
      type(line, chance(0.8));
    } else if (kind < 88) {
      keys.emplace_back(t, Key{KeyKind::enter});
    } else {
      type(std::string(1, printable()), false);
    }
  }

  std::mt19937 rng_;
};

std::string screen_of(const PlayResult& r) {
  return screen_text(r.last_screen);
}

bool shows(const PlayResult& r, const std::string& text) {
  return screen_of(r).find(text) != std::string::npos;
}

// The last screen shown before the console was restored.
const Screen& last_game_screen(const PlayResult& r) {
  const Screen* last = &r.last_screen;
  for (const Snapshot& snap : r.screens) {
    if (snap.screen.mode == ScreenMode::text43) last = &snap.screen;
  }
  return *last;
}

// "*Break*" ends a row and "Hit any key to return to system" starts the next.
bool shows_break(const Screen& s) {
  for (int row = 1; row < s.rows; ++row) {
    if (row_text(s, row).find("*Break*") != std::string::npos &&
        row_text(s, row + 1).rfind("Hit any key to return to system", 0) == 0) {
      return true;
    }
  }
  return false;
}

// Checks one run; returns how it ended ("end", "break", "asking") or "" after a failure.
std::string check_run(const PlayResult& r) {
  for (std::size_t i = 0; i < r.sound.size(); ++i) {
    const SoundStep& s = r.sound[i];
    EXPECT_LT(s.start, s.end) << "sound step " << i;
    if (i > 0) {
      EXPECT_GE(s.start, r.sound[i - 1].end) << "sound step " << i << " overlaps";
    }
  }
  const Screen& s = r.last_screen;
  EXPECT_TRUE(s.cursor_row >= 1 && s.cursor_row <= s.rows && s.cursor_col >= 1 &&
              s.cursor_col <= kCols + 1)
      << s.cursor_row << "," << s.cursor_col;
  switch (r.exit_status) {
    case kExitEnd:
      EXPECT_FALSE(r.ending_title.empty());
      EXPECT_FALSE(r.visited.empty() || r.visited.back() != "end_screen");
      EXPECT_TRUE(shows(r, "THE " + r.ending_title + " END")) << screen_of(r);
      return "end";
    case kExitBreak:
      EXPECT_TRUE(shows_break(r.last_screen)) << screen_of(r);
      return "break";
    case -1:
      // Out of keys in the middle of a read: the last screen shown has the cursor waiting.
      EXPECT_TRUE(r.still_asking);
      EXPECT_TRUE(last_game_screen(r).cursor_visible) << screen_of(r);
      return "asking";
    default:
      ADD_FAILURE() << "exit status " << r.exit_status << "\n" << screen_of(r);
      return "";
  }
}

TEST(RandomPlay, EveryRunEndsAtTheEndScreenAtBreakOrStillAsking) {
  constexpr std::uint32_t kRuns = 1200;
  std::map<std::string, int> outcomes;
  std::size_t keys = 0;
  for (std::uint32_t seed = 1; seed <= kRuns; ++seed) {
    SCOPED_TRACE("seed " + std::to_string(seed));
    const PlayOptions options = RandomKeys(seed).run();
    keys += options.keys.size();
    const PlayResult r = play(options);
    ++outcomes[check_run(r)];
    if (::testing::Test::HasFailure()) break;  // the first failing seed says enough
  }
  // The generator reaches every way a run can end, so the runs above cover them all.
  EXPECT_GT(outcomes["end"], 0);
  EXPECT_GT(outcomes["break"], 0);
  EXPECT_GT(outcomes["asking"], 0);
  EXPECT_EQ(outcomes.count(""), 0U);
  std::printf("%u runs, %zu keys: %d at the end screen, %d at Break, %d still asking\n", kRuns,
              keys, outcomes["end"], outcomes["break"], outcomes["asking"]);
}

}  // namespace
}  // namespace cooldad
