// The 6th and 7th dimensions, played from the first question on the simulated machine.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstddef>
#include <string>
#include <vector>

#include "golden_screen.h"
#include "play_support.h"
#include "story/story.h"

namespace cooldad {
namespace {

// From the first question to Gorvis's house: cool dad, sleeping family, the bar, the
// confession of hunger.
const Answers kToFriendHouse = {"a", "a", "a", "b"};

// Through the mushroom chocolates, eaten, or the pineapple pizza, then `rest` and the end
// screen's last line.
Answers via_shrooms(const Answers& rest) {
  return concat(concat(kToFriendHouse, {"b", "a"}), concat(rest, {""}));
}
Answers via_portal(const Answers& rest) {
  return concat(concat(kToFriendHouse, {"c"}), concat(rest, {""}));
}

constexpr const char* kSeventhLastLabel = "   (b) decide not to correct him.";
constexpr const char* kKingdomLastLabel =
    "   (c) Maybe just hang out and eat mushrooms like...forever.";

struct Route {
  const char* name;
  std::vector<std::string> answers;
  std::vector<std::string> tail;  // the last nodes visited, the ending included
  int fg;                         // colours of the end screen
  int bg;
};

void PrintTo(const Route& route, std::ostream* os) {
  *os << route.name;
}

class SixthSeventhRoute : public ::testing::TestWithParam<Route> {};

TEST_P(SixthSeventhRoute, ReachesItsEndingInTheColoursInForce) {
  const Route& route = GetParam();
  const PlayResult result = play_answers(route.answers);

  ASSERT_EQ(result.exit_status, 0);
  EXPECT_EQ(result.answers_used, route.answers.size());
  EXPECT_EQ(result.ending_title, title_of(route.tail.back()));

  std::vector<std::string> visited = result.visited;
  visited.erase(std::remove(visited.begin(), visited.end(), std::string(kEndScreen)),
                visited.end());
  ASSERT_GE(visited.size(), route.tail.size());
  EXPECT_EQ(std::vector<std::string>(visited.end() - static_cast<std::ptrdiff_t>(route.tail.size()),
                                     visited.end()),
            route.tail);

  const std::string end_line = "THE " + title_of(route.tail.back()) + " END";
  const int row = first_row_equal(result.last_screen, end_line);
  ASSERT_NE(row, 0) << screen_text(result.last_screen);
  for (int col = 1; col <= static_cast<int>(end_line.size()); ++col) {
    const Cell& cell = result.last_screen.at(row, col);
    EXPECT_EQ(cell.fg, route.fg) << "column " << col;
    EXPECT_EQ(cell.bg, route.bg) << "column " << col;
  }
  expect_golden_screen(result.last_screen, std::string("sixth_seventh/") + route.name);
}

// Through the mushrooms the colours are dark grey on green; through the portal the start
// colours, black on blue; the realm of the gods turns everything cyan on blue (background 9).
INSTANTIATE_TEST_SUITE_P(
    Routes, SixthSeventhRoute,
    ::testing::Values(
        Route{"shrooms_6th_realm_of_gods",
              via_shrooms({"a"}),
              {"shroom_dimension_question", "ending_realm_of_gods"},
              3,
              1},
        Route{"portal_6_realm_of_gods",
              via_portal({"6"}),
              {"portal_number", "ending_realm_of_gods"},
              3,
              1},
        Route{"shrooms_7th_no_correction",
              via_shrooms({"b", "b"}),
              {"shroom_dimension_question", "seventh_dimension_question", "ending_cursed_plumber"},
              8,
              2},
        Route{"portal_7_accept_destiny",
              via_portal({"7", "A", "A"}),
              {"portal_number", "seventh_dimension_question", "mushroom_kingdom_question",
               "ending_cursed_plumber"},
              0,
              1},
        Route{"shrooms_7th_ally_with_koopa",
              via_shrooms({"b", "a", "b"}),
              {"seventh_dimension_question", "mushroom_kingdom_question", "ending_villain_leaves"},
              8,
              2},
        Route{"portal_7_eat_mushrooms_forever",
              via_portal({"7", "a", "C"}),
              {"seventh_dimension_question", "mushroom_kingdom_question", "ending_goomba_children"},
              0,
              1}),
    [](const ::testing::TestParamInfo<Route>& info) { return std::string(info.param.name); });

TEST(SixthSeventh, RealmOfTheGodsWritesItsTextInCyanOnBlue) {
  const PlayResult result = play_answers(via_shrooms({"a"}));
  ASSERT_EQ(result.exit_status, 0);
  const Screen& screen = result.last_screen;
  const int first = text_after_answer(screen, "  (C) 8th Dimension", "a");
  ASSERT_NE(first, 0) << screen_text(screen);
  // Three paragraphs of three rows each.
  for (int row = first; row < first + 9; ++row) {
    ASSERT_NE(row_trimmed(screen, row), "") << row;
    for (int col = 1; col <= kCols; ++col) {
      const Cell& cell = screen.at(row, col);
      if (cell.ch == ' ') continue;
      ASSERT_EQ(cell.fg, 3) << row << ":" << col;
      ASSERT_EQ(cell.bg, 1) << row << ":" << col;
    }
  }
  // The question before it stays dark grey on green.
  const int question = first_row_equal(screen, "  (C) 8th Dimension");
  ASSERT_NE(question, 0);
  EXPECT_EQ(screen.at(question, 3).fg, 8);
  EXPECT_EQ(screen.at(question, 3).bg, 2);
}

// The first three pieces have no line end, but none fits after the one before it, so each
// starts a row of its own; the whole text follows the portal's answer after two empty rows.
TEST(SixthSeventh, SeventhDimensionPiecesEachStartARowBelowThePortal) {
  const PlayResult result = play_answers(via_portal({"7", "b"}));
  ASSERT_EQ(result.exit_status, 0);
  const Snapshot* asked = first_snapshot_starting(result, kSeventhLastLabel);
  ASSERT_NE(asked, nullptr);
  const Screen& screen = asked->screen;

  const int answer = first_row_equal(screen, "? 7");
  ASSERT_NE(answer, 0) << screen_text(screen);
  EXPECT_EQ(row_trimmed(screen, answer + 1), "");
  EXPECT_EQ(row_trimmed(screen, answer + 2), "");
  // Pieces of 232, 232, 235 and 233 characters, each from column 1 of a row of its own.
  int top = answer + 3;
  for (const std::size_t length : {232U, 232U, 235U, 233U}) {
    SCOPED_TRACE(length);
    EXPECT_EQ(leading_blanks(screen, top), 0) << screen_text(screen);
    EXPECT_EQ(row_trimmed(screen, top + 2).size(), length - std::size_t{2} * kCols)
        << screen_text(screen);
    top += 3;
  }
  EXPECT_EQ(row_trimmed(screen, top), "kingdom... we're the MAREIO brothers. Do you:");
  EXPECT_EQ(row_trimmed(screen, top + 1), "   (a) correct him, it's prounced `mario' not mareio.");
  EXPECT_EQ(row_trimmed(screen, top + 2), kSeventhLastLabel);
}

// Both ways into the cursed plumber show the same text: the decision not to correct Gorvis.
TEST(SixthSeventh, CursedPlumberTextIsTheSameFromBothQuestions) {
  const PlayResult direct = play_answers(via_portal({"7", "b"}));
  const PlayResult destiny = play_answers(via_portal({"7", "a", "a"}));
  ASSERT_EQ(direct.exit_status, 0);
  ASSERT_EQ(destiny.exit_status, 0);
  const int a = text_after_answer(direct.last_screen, kSeventhLastLabel, "b");
  const int b = text_after_answer(destiny.last_screen, kKingdomLastLabel, "a");
  ASSERT_NE(a, 0) << screen_text(direct.last_screen);
  ASSERT_NE(b, 0) << screen_text(destiny.last_screen);
  // 237, 236 and 88 characters: eight rows.
  for (int i = 0; i < 8; ++i) {
    EXPECT_NE(row_trimmed(direct.last_screen, a + i), "") << i;
    EXPECT_EQ(row_text(direct.last_screen, a + i), row_text(destiny.last_screen, b + i)) << i;
  }
}

// An answer no option takes brings the short re-prompt, as often as needed, and the answer
// after it is matched against the same options.
TEST(SixthSeventh, WrongAnswersRepromptAtBothQuestions) {
  const std::string reprompt = kRepromptShort + "? ";
  const PlayResult result = play_answers(via_portal({"7", "c", "ab", "a", "d", "", "b"}));
  ASSERT_EQ(result.exit_status, 0);
  EXPECT_EQ(result.ending_title, title_of("ending_villain_leaves"));

  const Snapshot* asked = first_snapshot_starting(result, kKingdomLastLabel);
  ASSERT_NE(asked, nullptr);
  const Screen& screen = asked->screen;
  const int options_end = first_row_equal(screen, kSeventhLastLabel);
  ASSERT_NE(options_end, 0) << screen_text(screen);
  const int first = options_end + 1;
  EXPECT_EQ(row_trimmed(screen, first), "? c");
  EXPECT_EQ(row_trimmed(screen, first + 1), reprompt + "ab");
  EXPECT_EQ(row_trimmed(screen, first + 2), reprompt + "a");

  const int d = first_row_equal(result.last_screen, "? d");
  ASSERT_NE(d, 0) << screen_text(result.last_screen);
  EXPECT_EQ(row_trimmed(result.last_screen, d + 1), without_trailing_blanks(reprompt));
  EXPECT_EQ(row_trimmed(result.last_screen, d + 2), reprompt + "b");
}

// The note's piece has no line end; an empty line end closes its row, so the next piece
// starts directly below it with no empty row between.
TEST(SixthSeventh, VillainsNoteRunsOnToTheNextRow) {
  const PlayResult result = play_answers(via_shrooms({"b", "a", "b"}));
  ASSERT_EQ(result.exit_status, 0);
  const Screen& screen = result.last_screen;
  const int first = text_after_answer(screen, kKingdomLastLabel, "b");
  ASSERT_NE(first, 0) << screen_text(screen);
  // 240 characters with a line end, then the note's 239 without one.
  const int note = first + 3;
  EXPECT_EQ(leading_blanks(screen, note), 0) << screen_text(screen);
  EXPECT_EQ(row_trimmed(screen, note + 2).size(), 239U - 2 * kCols) << screen_text(screen);
  EXPECT_EQ(leading_blanks(screen, note + 3), 0) << screen_text(screen);
}

}  // namespace
}  // namespace cooldad
