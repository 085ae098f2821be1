// Plays of the opening: who the player is, the cool dad's family, the late-night texts and
// the divorced Sunday, from the first question to the end screen.
#include <gtest/gtest.h>

#include <algorithm>
#include <iterator>
#include <ostream>
#include <string>
#include <vector>

#include "golden_screen.h"
#include "play_support.h"
#include "story/story.h"

namespace cooldad {
namespace {

constexpr double kSecond = 1e9;
constexpr int kStartFg = 0;
constexpr int kStartBg = 1;

// When a row starting with `prefix` first appears; -1 if never.
double first_shown(const PlayResult& result, const std::string& prefix) {
  const Snapshot* shown = first_snapshot_starting(result, prefix);
  return shown == nullptr ? -1 : static_cast<double>(shown->time) / kSecond;
}

struct Route {
  const char* name;
  std::vector<std::string> answers;  // up to the ending; the end screen gets one more
  std::vector<std::string> nodes;    // visited after identity_question, end screen excluded
  int pause;                         // seconds between the ending's text and the end screen
  // Where the ending's text starts: a row after a screen clear, or (0) right below `above`;
  // it starts after `lead` blanks.
  int top;
  std::vector<std::string> above;
  int lead;
  int fg = kStartFg;
  int bg = kStartBg;
};

std::vector<Route> routes() {
  return {
      {"no_one_mourns", {"b", "d"}, {"so_sure_question", "ending_no_one_mourns"}, 0, 0, {"? d"}, 0},
      {"cool_guy_deli", {"B", "b"}, {"so_sure_question", "ending_cool_guy_deli"}, 10, 1, {}, 4},
      {"cool_guy_deli_by_c",
       {"b", "C"},
       {"so_sure_question", "ending_cool_guy_deli"},
       10,
       1,
       {},
       4},
      {"normal_day", {"c"}, {"ending_normal_day"}, 10, 1, {}, 5},
      {"normal_day_by_so_sure",
       {"b", "a"},
       {"so_sure_question", "ending_normal_day"},
       10,
       1,
       {},
       5},
      {"firestorm", {"D"}, {"ending_firestorm"}, 10, 0, {"? D", ""}, 4},
      {"restaurant", {"a", "B"}, {"family_question", "ending_restaurant"}, 10, 2, {}, 3},
      {"homestead",
       {"A", "A", "d"},
       {"family_question", "texts_question", "ending_homestead"},
       10,
       2,
       {},
       0},
      {"sports",
       {"a", "c", "a"},
       {"family_question", "divorced_question", "ending_sports"},
       5,
       0,
       {"? a", "", ""},
       1,
       7,
       3},
      {"javascript",
       {"a", "C", "B"},
       {"family_question", "divorced_question", "ending_javascript"},
       5,
       0,
       {"? B", "", ""},
       3},
      {"bangers_sequel",
       {"a", "c", "d"},
       {"family_question", "divorced_question", "ending_bangers_sequel"},
       6,
       0,
       {"? d", "", ""},
       4},
      {"bangers_sequel_by_staying_home",
       {"a", "c", "c", "A"},
       {"family_question", "divorced_question", "neighbour_stays_home_question",
        "ending_bangers_sequel"},
       6,
       0,
       {"? A", "", ""},
       4},
  };
}

void PrintTo(const Route& route, std::ostream* os) {
  *os << route.name;
}

class OpeningRoute : public ::testing::TestWithParam<Route> {};

TEST_P(OpeningRoute, ReachesItsEndScreen) {
  const Route& route = GetParam();
  const PlayResult result = play_answers(concat(route.answers, {""}));

  EXPECT_EQ(result.exit_status, 0);
  EXPECT_EQ(result.answers_used, route.answers.size() + 1);
  EXPECT_EQ(result.ending_title, title_of(route.nodes.back()));
  EXPECT_EQ(result.visited,
            concat(concat({"identity_question"}, route.nodes), {std::string(kEndScreen)}));

  // "THE <title> END" on the last screen, in the colours in force.
  const Screen& last = result.last_screen;
  const std::string end_line = "THE " + title_of(route.nodes.back()) + " END";
  const int row = first_row_equal(last, end_line);
  ASSERT_NE(row, 0) << screen_text(last);
  for (int col = 1; col <= static_cast<int>(end_line.size()); ++col) {
    EXPECT_EQ(last.at(row, col).fg, route.fg) << "column " << col;
    EXPECT_EQ(last.at(row, col).bg, route.bg) << "column " << col;
  }

  // The ending's text after a screen clear, or right below the answer that chose it.
  int first = route.top;
  if (first != 0) {
    for (int r = 1; r < first; ++r) EXPECT_EQ(row_trimmed(last, r), "") << "row " << r;
  } else {
    const int above = last_block_equal(last, route.above);
    ASSERT_NE(above, 0) << screen_text(last);
    first = above + static_cast<int>(route.above.size());
  }
  EXPECT_EQ(leading_blanks(last, first), route.lead) << screen_text(last);
  expect_golden_screen(last, std::string("opening_branches/") + route.name);

  // The ending's pause stands between the screen that shows its text and the end screen.
  const auto end_shown =
      std::find_if(result.screens.begin(), result.screens.end(),
                   [&](const Snapshot& s) { return first_row_equal(s.screen, end_line) != 0; });
  ASSERT_NE(end_shown, result.screens.end());
  ASSERT_NE(end_shown, result.screens.begin());
  EXPECT_NEAR(static_cast<double>(end_shown->time - std::prev(end_shown)->time) / kSecond,
              pause_seconds(route.pause), 0.001);
}

INSTANTIATE_TEST_SUITE_P(Endings, OpeningRoute, ::testing::ValuesIn(routes()),
                         [](const ::testing::TestParamInfo<Route>& info) {
                           return std::string(info.param.name);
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
      {{},
       "identity_question",
       "e",
       "A",
       "    (D) neither cool nor dad",
       kRepromptLong,
       "family_question"},
      {{"b"},
       "so_sure_question",
       "",
       "d",
       " (D) Skinny Jeans",
       kRepromptLong,
       "ending_no_one_mourns"},
      {{"a"},
       "family_question",
       "d",
       "C",
       "   (C) oh no no no...i'm divorced...but in a cooool way",
       kRepromptShort,
       "divorced_question"},
      {{"a", "a"},
       "texts_question",
       "aa",
       "D",
       "    (d) apply for a homestead exemptions",
       kRepromptShort,
       "ending_homestead"},
      {{"a", "c"},
       "divorced_question",
       "a.",
       "b",
       "  (d) I'm kinda hungry lets cook maybe.",
       kRepromptShort,
       "ending_javascript"},
      {{"a", "c", "c"},
       "neighbour_stays_home_question",
       "c",
       "b",
       "   (b) go over to her place?",
       kRepromptShort,
       "neighbour_plan_question"},
  };
  for (const WrongAnswer& c : cases) {
    SCOPED_TRACE(c.question);
    const PlayResult result = play_answers(concat(c.path, {c.wrong, c.right}));
    const std::size_t at = c.path.size();
    ASSERT_GT(result.visited.size(), at + 1);
    EXPECT_EQ(result.visited[at], c.question);
    EXPECT_EQ(result.visited[at + 1], c.next);
    EXPECT_NE(first_snapshot_with_block(result, {c.last_label, "? " + c.wrong, c.message + "?"}),
              nullptr);
  }
}

TEST(OpeningBranches, FollowUpQuestionsContinueBelowTheAnswerLine) {
  const PlayResult result = play_answers({"a", "c", "c", "a", ""});
  const Screen& last = result.last_screen;
  // family_question cleared the screen and wrote its text only once.
  EXPECT_EQ(first_block_starting(last, {"", "Fuck yeah it's cool dads time."}), 1)
      << screen_text(last);
  const int asked = first_row_equal(last, "Where dat wife at? Where dem kids at?");
  ASSERT_NE(asked, 0);
  EXPECT_EQ(first_row_equal(last, "Where dat wife at? Where dem kids at?", asked + 1), 0);
  // Each question's narrative, after its eight or four leading blanks, two rows below the
  // answer that led there.
  const int divorced = first_block_starting(
      last, {"   (C) oh no no no...i'm divorced...but in a cooool way", "? c"});
  ASSERT_NE(divorced, 0) << screen_text(last);
  EXPECT_EQ(row_trimmed(last, divorced + 2), "");
  EXPECT_EQ(row_trimmed(last, divorced + 3), "");
  EXPECT_EQ(leading_blanks(last, divorced + 4), 8) << screen_text(last);
  const int stays_home =
      first_block_starting(last, {"  (d) I'm kinda hungry lets cook maybe.", "? c"});
  ASSERT_NE(stays_home, 0) << screen_text(last);
  EXPECT_EQ(row_trimmed(last, stays_home + 2), "");
  EXPECT_EQ(row_trimmed(last, stays_home + 3), "");
  EXPECT_EQ(leading_blanks(last, stays_home + 4), 4) << screen_text(last);
  expect_golden_screen(last, "opening_branches/neighbour_stays_home");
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
  EXPECT_EQ(result.ending_title, title_of("ending_firestorm"));
  EXPECT_NEAR(first_shown(result, " OK new phone who dis ?") - note, 1 + pause_seconds(3), 0.001);
  EXPECT_NE(first_snapshot_with_block(result,
                                      {"    (D) neither cool nor dad", "?", kRepromptLong + "? d"}),
            nullptr);
}

// The farewell's two narrative pieces have no line end: the second, 242 characters, starts
// a row of its own below the first and ends two letters into its last row, where the last
// line completes it.
TEST(OpeningBranches, HomesteadFarewellEndsOnOneRow) {
  const PlayResult result = play_answers({"a", "a", "d", ""});
  const Screen& last = result.last_screen;
  const std::string farewell = "to your friends, family and side chick.";
  // A screen clear and an empty line, then 243 characters over rows 2 to 5.
  const int row = 9;
  EXPECT_EQ(row_trimmed(last, row).substr(2), farewell) << screen_text(last);
  EXPECT_EQ(leading_blanks(last, row), 0);
  EXPECT_EQ(row_trimmed(last, 5).size(), 3U);
}

// The boast, two empty rows below the answer; after 2 seconds the reply in light grey on
// cyan, and the end screen in those colours.
TEST(OpeningBranches, SportsReplyAndEndScreenInGreyOnCyan) {
  const PlayResult result = play_answers({"a", "c", "a", ""});
  const Screen& last = result.last_screen;
  const int answer = last_row_equal(last, "? a");
  ASSERT_NE(answer, 0) << screen_text(last);
  const int boast = answer + 3;
  const int reply = boast + 2;  // 89 characters take two rows
  EXPECT_EQ(leading_blanks(last, boast), 1) << screen_text(last);
  EXPECT_EQ(leading_blanks(last, reply), 1) << screen_text(last);
  for (int col = 1; col <= kCols; ++col) {
    EXPECT_EQ(last.at(boast, col).fg, kStartFg) << "boast column " << col;
    EXPECT_EQ(last.at(boast, col).bg, kStartBg) << "boast column " << col;
  }
  constexpr int kReplyLength = 108;
  for (int i = 0; i < kReplyLength; ++i) {
    const Cell& cell = last.at(reply + i / kCols, 1 + i % kCols);
    EXPECT_EQ(cell.fg, 7) << "reply character " << i;
    EXPECT_EQ(cell.bg, 3) << "reply character " << i;
  }
  const int remark = first_row_equal(last, "and yes im aware that the _ ending end is redundant.");
  ASSERT_NE(remark, 0);
  EXPECT_EQ(last.at(remark, 1).fg, 7);
  EXPECT_EQ(last.at(remark, 1).bg, 3);

  // The screen clear of the family question leaves the rows where they are until the end.
  const Snapshot* boasted = first_snapshot(result, [&](const Screen& s) {
    return first_row_equal(s, "? a") == answer && !row_trimmed(s, boast).empty();
  });
  const Snapshot* replied = first_snapshot(result, [&](const Screen& s) {
    return first_row_equal(s, "? a") == answer && !row_trimmed(s, reply).empty();
  });
  ASSERT_NE(boasted, nullptr);
  ASSERT_NE(replied, nullptr);
  EXPECT_NEAR(static_cast<double>(replied->time - boasted->time) / kSecond, pause_seconds(2),
              0.001);
}

}  // namespace
}  // namespace cooldad
