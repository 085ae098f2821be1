// The 6th and 7th dimensions, played from the first question on the simulated machine.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstddef>
#include <optional>
#include <string>
#include <vector>

#include "platform/sim/play/play.h"
#include "story/story.h"

namespace cooldad {
namespace {

// From the first question to Gorvis's house: cool dad, sleeping family, the bar, the
// confession of hunger.
const std::vector<std::string> kToFriendHouse = {"a", "a", "a", "b"};

std::vector<std::string> via_shrooms(std::vector<std::string> rest) {
  std::vector<std::string> answers = kToFriendHouse;
  answers.insert(answers.end(), {"b", "a"});  // mushroom chocs, eat some
  answers.insert(answers.end(), rest.begin(), rest.end());
  answers.emplace_back("");  // the end screen's last line
  return answers;
}

std::vector<std::string> via_portal(std::vector<std::string> rest) {
  std::vector<std::string> answers = kToFriendHouse;
  answers.emplace_back("c");  // the pineapple pizza
  answers.insert(answers.end(), rest.begin(), rest.end());
  answers.emplace_back("");
  return answers;
}

std::string trimmed(std::string s) {
  s.erase(s.find_last_not_of(' ') + 1);
  return s;
}

// The first row (1-based) whose text starts with `prefix`.
std::optional<int> row_starting(const Screen& screen, const std::string& prefix) {
  for (int row = 1; row <= screen.rows; ++row) {
    if (row_text(screen, row).rfind(prefix, 0) == 0) return row;
  }
  return std::nullopt;
}

// The first screen shown that holds `needle`.
const Screen* first_screen_with(const PlayResult& result, const std::string& needle) {
  for (const Snapshot& shot : result.screens) {
    if (screen_text(shot.screen).find(needle) != std::string::npos) return &shot.screen;
  }
  return nullptr;
}

PlayResult run(std::vector<std::string> answers) {
  PlayOptions options;
  options.answers = std::move(answers);
  return play(options);
}

struct Route {
  const char* name;
  std::vector<std::string> answers;
  std::vector<std::string> tail;  // the last nodes visited, the ending included
  std::string title;
  int fg;  // colours of the end screen
  int bg;
};

void PrintTo(const Route& route, std::ostream* os) {
  *os << route.name;
}

class SixthSeventhRoute : public ::testing::TestWithParam<Route> {};

TEST_P(SixthSeventhRoute, ReachesItsEndingInTheColoursInForce) {
  const Route& route = GetParam();
  const PlayResult result = run(route.answers);

  ASSERT_EQ(result.exit_status, 0);
  EXPECT_EQ(result.answers_used, route.answers.size());
  EXPECT_EQ(result.ending_title, route.title);

  std::vector<std::string> visited = result.visited;
  visited.erase(std::remove(visited.begin(), visited.end(), std::string(kEndScreen)),
                visited.end());
  ASSERT_GE(visited.size(), route.tail.size());
  EXPECT_EQ(std::vector<std::string>(visited.end() - static_cast<std::ptrdiff_t>(route.tail.size()),
                                     visited.end()),
            route.tail);

  const std::string end_line = "THE " + route.title + " END";
  const std::optional<int> row = row_starting(result.last_screen, end_line);
  ASSERT_TRUE(row.has_value()) << screen_text(result.last_screen);
  EXPECT_EQ(trimmed(row_text(result.last_screen, *row)), end_line);
  for (int col = 1; col <= static_cast<int>(end_line.size()); ++col) {
    const Cell& cell = result.last_screen.at(*row, col);
    EXPECT_EQ(cell.fg, route.fg) << "column " << col;
    EXPECT_EQ(cell.bg, route.bg) << "column " << col;
  }
}

// Through the mushrooms the colours are dark grey on green; through the portal the start
// colours, black on blue; the realm of the gods turns everything cyan on blue (background 9).
INSTANTIATE_TEST_SUITE_P(
    Routes, SixthSeventhRoute,
    ::testing::Values(
        Route{"shrooms_6th_realm_of_gods",
              via_shrooms({"a"}),
              {"shroom_dimension_question", "ending_realm_of_gods"},
              "Ambiguous ending #2",
              3,
              1},
        Route{"portal_6_realm_of_gods",
              via_portal({"6"}),
              {"portal_number", "ending_realm_of_gods"},
              "Ambiguous ending #2",
              3,
              1},
        Route{"shrooms_7th_no_correction",
              via_shrooms({"b", "b"}),
              {"shroom_dimension_question", "seventh_dimension_question", "ending_cursed_plumber"},
              "Unhappy Ending #8",
              8,
              2},
        Route{"portal_7_accept_destiny",
              via_portal({"7", "A", "A"}),
              {"portal_number", "seventh_dimension_question", "mushroom_kingdom_question",
               "ending_cursed_plumber"},
              "Unhappy Ending #8",
              0,
              1},
        Route{"shrooms_7th_ally_with_koopa",
              via_shrooms({"b", "a", "b"}),
              {"seventh_dimension_question", "mushroom_kingdom_question", "ending_villain_leaves"},
              "Happy ending #6",
              8,
              2},
        Route{"portal_7_eat_mushrooms_forever",
              via_portal({"7", "a", "C"}),
              {"seventh_dimension_question", "mushroom_kingdom_question", "ending_goomba_children"},
              "Happy Ending #7",
              0,
              1}),
    [](const ::testing::TestParamInfo<Route>& info) { return std::string(info.param.name); });

TEST(SixthSeventh, RealmOfTheGodsWritesItsTextInCyanOnBlue) {
  const PlayResult result = run(via_shrooms({"a"}));
  ASSERT_EQ(result.exit_status, 0);
  const Screen& screen = result.last_screen;
  const std::optional<int> first = row_starting(screen, "You have entered the Realm of the Gods.");
  ASSERT_TRUE(first.has_value()) << screen_text(screen);
  // Three paragraphs of three rows each.
  for (int row = *first; row < *first + 9; ++row) {
    ASSERT_NE(trimmed(row_text(screen, row)), "") << row;
    for (int col = 1; col <= kCols; ++col) {
      const Cell& cell = screen.at(row, col);
      if (cell.ch == ' ') continue;
      ASSERT_EQ(cell.fg, 3) << row << ":" << col;
      ASSERT_EQ(cell.bg, 1) << row << ":" << col;
    }
  }
  // The question before it stays dark grey on green.
  const std::optional<int> question = row_starting(screen, "  (C) 8th Dimension");
  ASSERT_TRUE(question.has_value());
  EXPECT_EQ(screen.at(*question, 3).fg, 8);
  EXPECT_EQ(screen.at(*question, 3).bg, 2);
}

// The first three pieces have no line end, but none fits after the one before it, so each
// starts a row of its own; the whole text follows the portal's answer after two empty rows.
TEST(SixthSeventh, SeventhDimensionPiecesEachStartARowBelowThePortal) {
  const PlayResult result = run(via_portal({"7", "b"}));
  ASSERT_EQ(result.exit_status, 0);
  const Screen* screen = first_screen_with(result, "   (b) decide not to correct him.");
  ASSERT_NE(screen, nullptr);

  const std::optional<int> answer = row_starting(*screen, "? 7");
  ASSERT_TRUE(answer.has_value()) << screen_text(*screen);
  EXPECT_EQ(trimmed(row_text(*screen, *answer + 1)), "");
  EXPECT_EQ(trimmed(row_text(*screen, *answer + 2)), "");
  EXPECT_EQ(row_text(*screen, *answer + 3).rfind("On the way through the portal", 0), 0U);

  const std::optional<int> piece2 = row_starting(*screen, "of the front door of a castle");
  const std::optional<int> piece3 = row_starting(*screen, "You look over at Gorvis.");
  const std::optional<int> piece4 = row_starting(*screen, "whizzes right past");
  const std::optional<int> piece5 = row_starting(*screen, "kingdom... we're the MAREIO brothers.");
  ASSERT_TRUE(piece2 && piece3 && piece4 && piece5) << screen_text(*screen);
  EXPECT_EQ(*piece2, *answer + 6);
  EXPECT_EQ(*piece3, *piece2 + 3);
  EXPECT_EQ(*piece4, *piece3 + 3);
  EXPECT_EQ(*piece5, *piece4 + 3);
  EXPECT_EQ(trimmed(row_text(*screen, *piece5 + 1)),
            "   (a) correct him, it's prounced `mario' not mareio.");
}

// Both ways into the cursed plumber show the same text: the decision not to correct Gorvis.
TEST(SixthSeventh, CursedPlumberTextIsTheSameFromBothQuestions) {
  const PlayResult direct = run(via_portal({"7", "b"}));
  const PlayResult destiny = run(via_portal({"7", "a", "a"}));
  ASSERT_EQ(direct.exit_status, 0);
  ASSERT_EQ(destiny.exit_status, 0);
  const std::string opening = "You decide not to correct Gorvis.";
  const std::optional<int> a = row_starting(direct.last_screen, opening);
  const std::optional<int> b = row_starting(destiny.last_screen, opening);
  ASSERT_TRUE(a && b);
  for (int i = 0; i < 8; ++i) {
    EXPECT_EQ(row_text(direct.last_screen, *a + i), row_text(destiny.last_screen, *b + i));
  }
}

// An answer no option takes brings the short re-prompt, as often as needed, and the answer
// after it is matched against the same options.
TEST(SixthSeventh, WrongAnswersRepromptAtBothQuestions) {
  const std::string reprompt = "please input an A,B,C...i don't have time to program clever AI? ";
  const PlayResult result = run(via_portal({"7", "c", "ab", "a", "d", "", "b"}));
  ASSERT_EQ(result.exit_status, 0);
  EXPECT_EQ(result.ending_title, "Happy ending #6");

  const Screen* screen = first_screen_with(result, "Gorvis, as the other brother");
  ASSERT_NE(screen, nullptr);
  const std::optional<int> options_end = row_starting(*screen, "   (b) decide not to correct him.");
  ASSERT_TRUE(options_end.has_value()) << screen_text(*screen);
  const int first = *options_end + 1;
  EXPECT_EQ(trimmed(row_text(*screen, first)), "? c");
  EXPECT_EQ(trimmed(row_text(*screen, first + 1)), reprompt + "ab");
  EXPECT_EQ(trimmed(row_text(*screen, first + 2)), reprompt + "a");

  const std::optional<int> d = row_starting(result.last_screen, "? d");
  ASSERT_TRUE(d.has_value()) << screen_text(result.last_screen);
  EXPECT_EQ(trimmed(row_text(result.last_screen, *d + 1)), trimmed(reprompt));
  EXPECT_EQ(trimmed(row_text(result.last_screen, *d + 2)), reprompt + "b");
}

// The note's piece has no line end; an empty line end closes its row, so the next piece
// starts directly below it with no empty row between.
TEST(SixthSeventh, VillainsNoteRunsOnToTheNextRow) {
  const PlayResult result = run(via_shrooms({"b", "a", "b"}));
  ASSERT_EQ(result.exit_status, 0);
  const Screen& screen = result.last_screen;
  const std::optional<int> note = row_starting(screen, "On his desk lies");
  const std::optional<int> next = row_starting(screen, "and becoming the country star");
  ASSERT_TRUE(note && next) << screen_text(screen);
  EXPECT_EQ(*next, *note + 3);
  EXPECT_NE(trimmed(row_text(screen, *next - 1)), "");
}

}  // namespace
}  // namespace cooldad
