// Whole games through the 8th dimension: every ending, both ways in, re-prompts and layout.
#include <gtest/gtest.h>

#include <algorithm>
#include <ostream>
#include <string>
#include <string_view>
#include <vector>

#include "golden_screen.h"
#include "play_support.h"
#include "story/story.h"

namespace cooldad {
namespace {

// From the first question to the bar, home with Gorvis, and the mushrooms' 8th dimension.
const std::vector<std::string> kViaMushrooms = {"a", "a", "a", "b", "b", "a", "c"};
// The same evening, but the pineapple pizza and the portal, dimension 8.
const std::vector<std::string> kViaPortal = {"a", "a", "a", "b", "c", "8"};

struct Colours {
  int fg;
  int bg;
};
constexpr Colours kMushroomColours{8, 2};  // 8 on 10, shown as dark grey on green
constexpr Colours kStartColours{0, 1};     // black on blue

// Through `route` into the branch, `tail` there, and the end screen's last line.
PlayResult play_branch(const Answers& route, const Answers& tail) {
  PlayOptions options;
  options.answers = concat(concat(route, tail), {""});
  options.machine.record_snapshots = false;
  return play(options);
}

// The visited ids from `first` on, end screen left out.
std::vector<std::string> visited_from(const PlayResult& result, std::string_view first) {
  auto it = std::find(result.visited.begin(), result.visited.end(), first);
  std::vector<std::string> ids(it, result.visited.end());
  ids.erase(std::remove(ids.begin(), ids.end(), std::string(kEndScreen)), ids.end());
  return ids;
}

struct Route {
  const char* name;
  bool via_mushrooms;
  std::vector<std::string> answers;  // from the 8th dimension question on
  std::vector<std::string> nodes;    // visited from the 8th dimension question on
};

void PrintTo(const Route& route, std::ostream* os) {
  *os << route.name;
}

class EighthDimensionEnding : public testing::TestWithParam<Route> {};

TEST_P(EighthDimensionEnding, EndsWithItsTitleInTheColoursInForce) {
  const Route& route = GetParam();
  const PlayResult result =
      play_branch(route.via_mushrooms ? kViaMushrooms : kViaPortal, route.answers);

  ASSERT_EQ(result.exit_status, 0);
  EXPECT_EQ(result.ending_title, title_of(route.nodes.back()));

  std::vector<std::string> expected_path = {"eighth_dimension_question"};
  expected_path.insert(expected_path.end(), route.nodes.begin(), route.nodes.end());
  EXPECT_EQ(visited_from(result, "eighth_dimension_question"), expected_path);
  // The branch is entered straight from the node that asked for the 8th dimension.
  auto entry = std::find(result.visited.begin(), result.visited.end(), "eighth_dimension_question");
  ASSERT_NE(entry, result.visited.begin());
  EXPECT_EQ(*(entry - 1), route.via_mushrooms ? "shroom_dimension_question" : "portal_number");

  const Screen& screen = result.last_screen;
  const std::string end_line = std::string("THE ") + title_of(route.nodes.back()) + " END";
  const int end_row = last_row_equal(screen, end_line);
  ASSERT_GT(end_row, 0) << screen_text(screen);
  const Colours want = route.via_mushrooms ? kMushroomColours : kStartColours;
  for (int col = 1; col <= static_cast<int>(end_line.size()); ++col) {
    EXPECT_EQ(screen.at(end_row, col).fg, want.fg) << "column " << col;
    EXPECT_EQ(screen.at(end_row, col).bg, want.bg) << "column " << col;
  }

  // No screen clear: the ending's text follows the answer that chose it, after two empty
  // lines, or at once in the prison ending.
  const int answer_row = last_row_equal(screen, "? " + route.answers.back());
  ASSERT_GT(answer_row, 0) << screen_text(screen);
  const int gap = route.nodes.back() == "ending_prison" ? 0 : 2;
  for (int row = answer_row + 1; row <= answer_row + gap; ++row) {
    EXPECT_EQ(row_trimmed(screen, row), "") << "row " << row;
  }
  const int first = answer_row + gap + 1;
  EXPECT_EQ(leading_blanks(screen, first), 0) << screen_text(screen);
  EXPECT_EQ(screen.at(first, 1).fg, want.fg);
  EXPECT_EQ(screen.at(first, 1).bg, want.bg);
  expect_golden_screen(screen, std::string("eighth_dimension/") + route.name);
}

INSTANTIATE_TEST_SUITE_P(
    EveryEnding, EighthDimensionEnding,
    testing::Values(
        Route{"Secretary", true, {"a", "a"}, {"assignment_question", "ending_secretary"}},
        Route{"Prison",
              false,
              {"a", "b", "a"},
              {"assignment_question", "combat_question", "ending_prison"}},
        Route{"BusStationBySurrender",
              true,
              {"a", "c"},
              {"assignment_question", "ending_bus_station"}},
        Route{"BusStationByBackingDown",
              false,
              {"a", "b", "b"},
              {"assignment_question", "combat_question", "ending_bus_station"}},
        Route{"NotCool", false, {"a", "d"}, {"assignment_question", "ending_not_cool"}},
        Route{"Crusade", true, {"b"}, {"ending_crusade"}},
        Route{"NewJersey", false, {"c"}, {"ending_new_jersey"}},
        Route{"EighthHome", true, {"d"}, {"ending_eighth_home"}}),
    [](const testing::TestParamInfo<Route>& info) { return std::string(info.param.name); });

struct Reprompts {
  const char* name;
  std::vector<std::string> before;  // from the 8th dimension question to the question tried
  std::vector<std::string> typed;   // there: refused answers, then the one taken
  const char* ending;               // the ending reached
};

void PrintTo(const Reprompts& test, std::ostream* os) {
  *os << test.name;
}

class EighthDimensionReprompt : public testing::TestWithParam<Reprompts> {};

// Only the offered letters count: d is taken at the four-option questions although the
// message names A to C, and c or d draws the message again at the two-option one.
TEST_P(EighthDimensionReprompt, EachRefusedAnswerLeavesOneMessageLine) {
  const Reprompts& test = GetParam();
  const PlayResult result = play_branch(kViaPortal, concat(test.before, test.typed));

  ASSERT_EQ(result.exit_status, 0);
  EXPECT_EQ(result.ending_title, title_of(test.ending));

  std::vector<std::string> lines = {"? " + test.typed.front()};
  for (std::size_t i = 1; i < test.typed.size(); ++i) {
    lines.push_back(kRepromptShort + "? " + test.typed[i]);
  }
  EXPECT_GT(last_block_equal(result.last_screen, lines), 0) << screen_text(result.last_screen);
}

INSTANTIATE_TEST_SUITE_P(
    AtEachQuestion, EighthDimensionReprompt,
    testing::Values(Reprompts{"CapitalDAfterE", {}, {"e", "D"}, "ending_eighth_home"},
                    Reprompts{"DAfterAWord", {"a"}, {"banzai", "d"}, "ending_not_cool"},
                    Reprompts{
                        "CombatHasNoCOrD", {"a", "b"}, {"c", "d", "B"}, "ending_bus_station"}),
    [](const testing::TestParamInfo<Reprompts>& info) { return std::string(info.param.name); });

// The fourth label of the assignment is one long sentence of 228 characters: written with
// one line end, it runs over three rows and the prompt comes on the row after it.
TEST(EighthDimension, LongAssignmentLabelRunsOverThreeRows) {
  const PlayResult result = play_branch(kViaPortal, {"a", "d"});
  ASSERT_EQ(result.exit_status, 0);
  const Screen& screen = result.last_screen;
  const int label =
      first_block_starting(screen, {" (c) Surrender to and seek sanctuary with Buckaroo Banzai",
                                    " (d) Calmly explain to buckaroo banzai that"});
  ASSERT_NE(label, 0) << screen_text(screen);
  const std::string last_row = row_trimmed(screen, label + 3);
  EXPECT_EQ(last_row.size(), 228U - 2 * kCols) << screen_text(screen);
  EXPECT_EQ(last_row.back(), '.');
  EXPECT_EQ(row_trimmed(screen, label + 4), "? d");
}

}  // namespace
}  // namespace cooldad
