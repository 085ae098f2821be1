// Plays of the opening: who the player is, the cool dad's family, the late-night texts and
// the divorced Sunday, from the first question to the end screen.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <iterator>
#include <ostream>
#include <stdexcept>
#include <string>
#include <vector>

#include "platform/sim/play/play.h"
#include "story/story.h"

namespace cooldad {
namespace {

constexpr double kSecond = 1e9;
constexpr int kStartFg = 0;
constexpr int kStartBg = 1;

const std::string kLong = "please input an A,B,C, or D...i don't have time to program clever AI";
const std::string kShort = "please input an A,B,C...i don't have time to program clever AI";

std::vector<std::string> plus(std::vector<std::string> head, const std::vector<std::string>& tail) {
  head.insert(head.end(), tail.begin(), tail.end());
  return head;
}

std::string trimmed(std::string s) {
  s.erase(s.find_last_not_of(' ') + 1);
  return s;
}

const StoryNode& node(std::string_view id) {
  const auto& nodes = opening_branches();
  const auto it =
      std::find_if(nodes.begin(), nodes.end(), [&](const StoryNode& n) { return n.id == id; });
  if (it == nodes.end()) throw std::runtime_error("no node " + std::string(id));
  return *it;
}

// How the first row of a node's text starts on screen.
std::string first_row_of(std::string_view id) {
  return trimmed(std::string(node(id).text.front().text.substr(0, 40)));
}

// The first row (1-based) at or below `from` whose text starts with `prefix`; 0 if none.
int find_row(const Screen& screen, const std::string& prefix, int from = 1) {
  for (int row = from; row <= screen.rows; ++row) {
    if (trimmed(row_text(screen, row)).rfind(prefix, 0) == 0) return row;
  }
  return 0;
}

// The top row of the first place where `rows` (each a row prefix, "" a blank row) stand
// one directly below the other; 0 if nowhere.
int find_rows(const Screen& screen, const std::vector<std::string>& rows) {
  const int count = static_cast<int>(rows.size());
  for (int top = 1; top + count - 1 <= screen.rows; ++top) {
    bool all = true;
    for (int i = 0; i < count && all; ++i) {
      const std::string row = trimmed(row_text(screen, top + i));
      const std::string& want = rows[static_cast<std::size_t>(i)];
      all = want.empty() ? row.empty() : row.rfind(want, 0) == 0;
    }
    if (all) return top;
  }
  return 0;
}

bool ever_shows(const PlayResult& result, const std::vector<std::string>& rows) {
  return std::any_of(result.screens.begin(), result.screens.end(),
                     [&](const Snapshot& s) { return find_rows(s.screen, rows) != 0; });
}

// When a row starting with `prefix` first appears; -1 if never.
double first_shown(const PlayResult& result, const std::string& prefix) {
  for (const Snapshot& s : result.screens) {
    if (find_row(s.screen, prefix) != 0) return static_cast<double>(s.time) / kSecond;
  }
  return -1;
}

// A pause of n seconds: 18 ticks a second plus n/5 rounded, at 18.2 ticks a second.
double pause_seconds(int seconds) {
  return (18 * seconds + static_cast<int>(std::lround(seconds / 5.0))) / 18.2;
}

PlayResult play_answers(const std::vector<std::string>& answers) {
  PlayOptions options;
  options.answers = answers;
  return play(options);
}

struct Route {
  std::vector<std::string> answers;  // up to the ending; the end screen gets one more
  std::vector<std::string> nodes;    // visited after identity_question, end screen excluded
  std::string title;
  int pause;  // seconds between the ending's text and the end screen
  // Where the ending's text starts: a row after a screen clear, or (0) right below `above`.
  int top = 0;
  std::vector<std::string> above{};
  int fg = kStartFg;
  int bg = kStartBg;
};

std::vector<Route> routes() {
  return {
      {{"b", "d"}, {"so_sure_question", "ending_no_one_mourns"}, "Unhappy #1", 0, 0, {"? d"}},
      {{"B", "b"}, {"so_sure_question", "ending_cool_guy_deli"}, "neutral #1", 10, 1},
      {{"b", "C"}, {"so_sure_question", "ending_cool_guy_deli"}, "neutral #1", 10, 1},
      {{"c"}, {"ending_normal_day"}, "unhappy #2", 10, 1},
      {{"b", "a"}, {"so_sure_question", "ending_normal_day"}, "unhappy #2", 10, 1},
      {{"D"}, {"ending_firestorm"}, "unhappy #3", 10, 0, {"? D", ""}},
      {{"a", "B"}, {"family_question", "ending_restaurant"}, "unhappy #4", 10, 2},
      {{"A", "A", "d"},
       {"family_question", "texts_question", "ending_homestead"},
       "ambiguous ending #1",
       10,
       2},
      {{"a", "c", "a"},
       {"family_question", "divorced_question", "ending_sports"},
       "Ambiguous Ending #6",
       5,
       0,
       {"? a", "", ""},
       7,
       3},
      {{"a", "C", "B"},
       {"family_question", "divorced_question", "ending_javascript"},
       "Unnecessarily Hostile ending #3",
       5,
       0,
       {"? B", "", ""}},
      {{"a", "c", "d"},
       {"family_question", "divorced_question", "ending_bangers_sequel"},
       "Ambiguous ending #5",
       6,
       0,
       {"? d", "", ""}},
      {{"a", "c", "c", "A"},
       {"family_question", "divorced_question", "neighbour_stays_home_question",
        "ending_bangers_sequel"},
       "Ambiguous ending #5",
       6,
       0,
       {"? A", "", ""}},
  };
}

void PrintTo(const Route& route, std::ostream* os) {
  *os << route.nodes.back();
}

class OpeningRoute : public ::testing::TestWithParam<Route> {};

TEST_P(OpeningRoute, ReachesItsEndScreen) {
  const Route& route = GetParam();
  const PlayResult result = play_answers(plus(route.answers, {""}));

  EXPECT_EQ(result.exit_status, 0);
  EXPECT_EQ(result.answers_used, route.answers.size() + 1);
  EXPECT_EQ(result.ending_title, route.title);
  EXPECT_EQ(result.visited,
            plus(plus({"identity_question"}, route.nodes), {std::string(kEndScreen)}));

  // "THE <title> END" on the last screen, in the colours in force.
  const Screen& last = result.last_screen;
  const std::string end_line = "THE " + route.title + " END";
  const int row = find_row(last, end_line);
  ASSERT_NE(row, 0) << screen_text(last);
  EXPECT_EQ(trimmed(row_text(last, row)), end_line);
  for (int col = 1; col <= static_cast<int>(end_line.size()); ++col) {
    EXPECT_EQ(last.at(row, col).fg, route.fg) << "column " << col;
    EXPECT_EQ(last.at(row, col).bg, route.bg) << "column " << col;
  }

  // The ending's text after a screen clear, or right below the answer that chose it.
  const std::string ending = route.nodes.back();
  if (route.top != 0) {
    EXPECT_EQ(find_row(last, first_row_of(ending)), route.top) << screen_text(last);
    for (int r = 1; r < route.top; ++r) EXPECT_EQ(trimmed(row_text(last, r)), "");
  } else {
    EXPECT_NE(find_rows(last, plus(route.above, {first_row_of(ending)})), 0) << screen_text(last);
  }

  // The ending's pause stands between the screen that shows its text and the end screen.
  const auto end_shown =
      std::find_if(result.screens.begin(), result.screens.end(),
                   [&](const Snapshot& s) { return find_row(s.screen, end_line) != 0; });
  ASSERT_NE(end_shown, result.screens.end());
  ASSERT_NE(end_shown, result.screens.begin());
  EXPECT_NEAR(static_cast<double>(end_shown->time - std::prev(end_shown)->time) / kSecond,
              pause_seconds(route.pause), 0.001);
}

INSTANTIATE_TEST_SUITE_P(Endings, OpeningRoute, ::testing::ValuesIn(routes()),
                         [](const ::testing::TestParamInfo<Route>& info) {
                           return info.param.nodes.back().substr(7) + "_" +
                                  std::to_string(info.index);
                         });

struct WrongAnswer {
  std::vector<std::string> path;  // answers that lead to the question
  std::string question;
  std::string wrong;  // matches none of its letters
  std::string right;
  std::string last_label;
  std::string message;
  std::string next;
};

// Each question re-prompts with its own message below the wrong answer, then matches the
// next answer against the same letters.
TEST(OpeningBranches, WrongAnswersBringTheQuestionsMessage) {
  const std::vector<WrongAnswer> cases = {
      {{}, "identity_question", "e", "A", "    (D) neither cool nor dad", kLong, "family_question"},
      {{"b"}, "so_sure_question", "", "d", " (D) Skinny Jeans", kLong, "ending_no_one_mourns"},
      {{"a"},
       "family_question",
       "d",
       "C",
       "   (C) oh no no no...i'm divorced...but in a cooool way",
       kShort,
       "divorced_question"},
      {{"a", "a"},
       "texts_question",
       "aa",
       "D",
       "    (d) apply for a homestead exemptions",
       kShort,
       "ending_homestead"},
      {{"a", "c"},
       "divorced_question",
       "a.",
       "b",
       "  (d) I'm kinda hungry lets cook maybe.",
       kShort,
       "ending_javascript"},
      {{"a", "c", "c"},
       "neighbour_stays_home_question",
       "c",
       "b",
       "   (b) go over to her place?",
       kShort,
       "neighbour_plan_question"},
  };
  for (const WrongAnswer& c : cases) {
    SCOPED_TRACE(c.question);
    const PlayResult result = play_answers(plus(c.path, {c.wrong, c.right}));
    const std::size_t at = c.path.size();
    ASSERT_GT(result.visited.size(), at + 1);
    EXPECT_EQ(result.visited[at], c.question);
    EXPECT_EQ(result.visited[at + 1], c.next);
    EXPECT_TRUE(ever_shows(result, {c.last_label, trimmed("? " + c.wrong), c.message + "?"}));
  }
}

TEST(OpeningBranches, FollowUpQuestionsContinueBelowTheAnswerLine) {
  const PlayResult result = play_answers({"a", "c", "c", "a", ""});
  const Screen& last = result.last_screen;
  // family_question cleared the screen and wrote its text only once.
  EXPECT_EQ(find_rows(last, {"", "Fuck yeah it's cool dads time."}), 1) << screen_text(last);
  const int asked = find_row(last, "Where dat wife at?");
  ASSERT_NE(asked, 0);
  EXPECT_EQ(find_row(last, "Where dat wife at?", asked + 1), 0);
  EXPECT_NE(find_rows(last, {"   (C) oh no no no...i'm divorced...but in a cooool way", "? c", "",
                             "", first_row_of("divorced_question")}),
            0)
      << screen_text(last);
  EXPECT_NE(find_rows(last, {"  (d) I'm kinda hungry lets cook maybe.", "? c", "", "",
                             first_row_of("neighbour_stays_home_question")}),
            0)
      << screen_text(last);
}

// The timed steps between a node's lines.
TEST(OpeningBranches, PausesBetweenLines) {
  struct Gap {
    std::vector<std::string> answers;
    std::string before;
    std::string after;
    double seconds;
  };
  const std::vector<Gap> gaps = {
      {{"d", ""},
       " please note there are dozens of endings",
       " OK new phone who dis ?",
       2 * pause_seconds(3)},
      {{"a", "b", ""},
       "Fuck yeah it's cool dads time.",
       "Where dat wife at? Where dem kids at?",
       pause_seconds(3)},
      {{"a", "c", "a", ""},
       first_row_of("ending_sports"),
       trimmed(std::string(node("ending_sports").text.back().text.substr(0, 40))),
       pause_seconds(2)},
  };
  for (const Gap& gap : gaps) {
    SCOPED_TRACE(gap.after);
    const PlayResult result = play_answers(gap.answers);
    const double before = first_shown(result, gap.before);
    const double after = first_shown(result, gap.after);
    ASSERT_GE(before, 0);
    ASSERT_GE(after, 0);
    EXPECT_NEAR(after - before, gap.seconds, 0.001);
  }
}

// A key ends only the first of the two pauses before the first question; the Enter then
// waits for the question's read, where it is an empty answer.
TEST(OpeningBranches, EnterDuringTheFirstPauseEndsOnlyThatPause) {
  const double note = first_shown(play_answers({"d", ""}), " please note there are dozens");
  ASSERT_GE(note, 0);
  PlayOptions options;
  options.keys = {{static_cast<Nanos>((note + 1) * kSecond), Key{KeyKind::enter}}};
  options.answers = {"d", ""};
  const PlayResult result = play(options);

  EXPECT_EQ(result.exit_status, 0);
  EXPECT_EQ(result.ending_title, "unhappy #3");
  EXPECT_NEAR(first_shown(result, " OK new phone who dis ?") - note, 1 + pause_seconds(3), 0.001);
  EXPECT_TRUE(ever_shows(result, {"    (D) neither cool nor dad", "?", kLong + "? d"}));
}

// The farewell paragraph ends two letters into a row, and the last line completes it there.
TEST(OpeningBranches, HomesteadFarewellEndsOnOneRow) {
  const PlayResult result = play_answers({"a", "a", "d", ""});
  EXPECT_NE(find_row(result.last_screen, "unto your friends, family and side chick."), 0)
      << screen_text(result.last_screen);
}

TEST(OpeningBranches, SportsReplyAndEndScreenInGreyOnCyan) {
  const PlayResult result = play_answers({"a", "c", "a", ""});
  const Screen& last = result.last_screen;
  const int boast = find_row(last, first_row_of("ending_sports"));
  ASSERT_NE(boast, 0) << screen_text(last);
  const std::string reply_text(node("ending_sports").text.back().text);
  const int reply = find_row(last, trimmed(reply_text.substr(0, 40)));
  ASSERT_EQ(reply, boast + 2);  // the boast takes two rows
  for (int col = 1; col <= kCols; ++col) {
    EXPECT_EQ(last.at(boast, col).fg, kStartFg) << "boast column " << col;
    EXPECT_EQ(last.at(boast, col).bg, kStartBg) << "boast column " << col;
  }
  for (int i = 0; i < static_cast<int>(reply_text.size()); ++i) {
    const Cell& cell = last.at(reply + i / kCols, 1 + i % kCols);
    EXPECT_EQ(cell.fg, 7) << "reply character " << i;
    EXPECT_EQ(cell.bg, 3) << "reply character " << i;
  }
  const int remark = find_row(last, "and yes im aware that the _ ending end is redundant.");
  ASSERT_NE(remark, 0);
  EXPECT_EQ(last.at(remark, 1).fg, 7);
  EXPECT_EQ(last.at(remark, 1).bg, 3);
}

}  // namespace
}  // namespace cooldad
