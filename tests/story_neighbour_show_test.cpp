// The neighbour and the show, played from the first question to every ending.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "golden_screen.h"
#include "play_support.h"
#include "story/story.h"

namespace cooldad {
namespace {

const Answers kToNeighbour = {"a", "a", "b"};  // cool dad, sleepin, Zivane
const Answers kToOutfit = {"a", "a", "c"};     // cool dad, sleepin, Tannok's show

struct EndingCase {
  const char* name;
  Answers answers;  // from the first question up to the ending, the end screen's line added
  std::vector<std::string> visited;
};

void PrintTo(const EndingCase& c, std::ostream* os) {
  *os << c.name;
}

class NeighbourShowEnding : public ::testing::TestWithParam<EndingCase> {};

TEST_P(NeighbourShowEnding, ReachesItsTitleOnTheEndScreenInTheStartColours) {
  const EndingCase& c = GetParam();
  const PlayResult r = play_answers(concat(c.answers, {""}));
  ASSERT_EQ(r.exit_status, 0);
  expect_golden_screen(r.last_screen, std::string("neighbour_show/") + c.name);
  EXPECT_EQ(r.answers_used, c.answers.size() + 1);
  EXPECT_EQ(r.ending_title, title_of(c.visited.back()));
  std::vector<std::string> visited = r.visited;
  visited.erase(std::remove(visited.begin(), visited.end(), std::string(kEndScreen)),
                visited.end());
  EXPECT_EQ(visited, c.visited);

  // No node on these paths changes the colours: the end screen is black on blue.
  const std::string line = "THE " + title_of(c.visited.back()) + " END";
  const int row = first_row_equal(r.last_screen, line);
  ASSERT_NE(row, 0) << screen_text(r.last_screen);
  for (int col = 1; col <= static_cast<int>(line.size()); ++col) {
    EXPECT_EQ(r.last_screen.at(row, col).fg, 0) << "column " << col;
    EXPECT_EQ(r.last_screen.at(row, col).bg, 1) << "column " << col;
  }
}

const std::vector<std::string> kNeighbourPath = {"identity_question", "family_question",
                                                 "texts_question", "neighbour_plan_question"};
const std::vector<std::string> kShowPath = {"identity_question", "family_question",
                                            "texts_question", "outfit_question", "show_question"};

INSTANTIATE_TEST_SUITE_P(
    Endings, NeighbourShowEnding,
    ::testing::Values(
        EndingCase{"unannounced", concat(kToNeighbour, {"a"}),
                   concat(kNeighbourPath, {"ending_unannounced"})},
        EndingCase{"elbow", concat(kToNeighbour, {"B"}), concat(kNeighbourPath, {"ending_elbow"})},
        EndingCase{"rejected", concat(kToNeighbour, {"c"}),
                   concat(kNeighbourPath, {"ending_rejected"})},
        // The divorced dad reaches the same plan through Zivane staying home.
        EndingCase{"divorced_rejected",
                   {"a", "c", "c", "b", "C"},
                   {"identity_question", "family_question", "divorced_question",
                    "neighbour_stays_home_question", "neighbour_plan_question", "ending_rejected"}},
        EndingCase{"third_coolest", concat(kToOutfit, {"a", "a"}),
                   concat(kShowPath, {"ending_third_coolest"})},
        EndingCase{"chicken", concat(kToOutfit, {"b", "B"}), concat(kShowPath, {"ending_chicken"})},
        EndingCase{"show", concat(kToOutfit, {"", "C"}), concat(kShowPath, {"ending_show"})},
        // Option d hands over to the werewolves of the bar night.
        EndingCase{
            "werewolves_mortgage", concat(kToOutfit, {"d", "d", "c"}),
            concat(kShowPath, {"hot_ass_werewolves", "werewolves_question", "ending_mortgage"})}),
    [](const ::testing::TestParamInfo<EndingCase>& info) { return std::string(info.param.name); });

// Whatever is typed at the outfit question, the show follows at once and no re-prompt shows.
TEST(OutfitQuestion, AcceptsAnyAnswerWithoutReprompt) {
  for (const std::string answer : {"a", "D", "e", "hello there", "", "\"x,y\""}) {
    SCOPED_TRACE("answer '" + answer + "'");
    // The play stops at the show question's read, with that screen as the last one.
    const PlayResult r = play_answers(concat(kToOutfit, {answer}));
    EXPECT_TRUE(r.still_asking);
    EXPECT_EQ(r.answers_used, 4U);
    ASSERT_GE(r.visited.size(), 2U);
    EXPECT_EQ(r.visited.back(), "show_question");
    EXPECT_EQ(r.visited[r.visited.size() - 2], "outfit_question");
    const Screen& s = r.last_screen;
    EXPECT_EQ(first_row_starting(s, kRepromptShort), 0) << screen_text(s);

    // The answer line, two empty lines, then the show's text: 229 characters after one
    // blank and 203 more, six rows above its options.
    const int options = last_row_equal(s, "   (a) bum a virginia slim");
    ASSERT_GT(options, 9) << screen_text(s);
    const int show = options - 6;
    EXPECT_EQ(leading_blanks(s, show), 1) << screen_text(s);
    EXPECT_EQ(leading_blanks(s, show + 3), 0) << screen_text(s);
    EXPECT_EQ(row_trimmed(s, show - 1), "");
    EXPECT_EQ(row_trimmed(s, show - 2), "");
    EXPECT_EQ(row_text(s, show - 3).rfind("? ", 0), 0U) << row_text(s, show - 3);
  }
}

// At the show, answers that match nothing each leave one re-prompt line; the next good one
// chooses.
TEST(ShowQuestion, RepromptsUntilALetterMatches) {
  // Any outfit, then three answers that match nothing before b.
  const PlayResult r = play_answers(concat(kToOutfit, {"x", "e", "", "ab", "b", ""}));
  ASSERT_EQ(r.exit_status, 0);
  EXPECT_EQ(r.ending_title, title_of("ending_chicken"));
  const int first = first_row_equal(r.last_screen, "? e");
  ASSERT_NE(first, 0) << screen_text(r.last_screen);
  const std::string prompt = kRepromptShort + "? ";
  // Each re-prompt line, one below the other, carries the answer typed after it.
  int row = first;
  for (const std::string typed : {"", "ab", "b"}) {
    ++row;
    EXPECT_EQ(row_trimmed(r.last_screen, row), without_trailing_blanks(prompt + typed));
  }
  EXPECT_EQ(std::count(r.visited.begin(), r.visited.end(), "show_question"), 1);
}

// The neighbour plan re-prompts too, and "d" is no option there.
TEST(NeighbourPlanQuestion, RepromptsOnALetterItDoesNotOffer) {
  const PlayResult r = play_answers(concat(kToNeighbour, {"d", "a", ""}));
  ASSERT_EQ(r.exit_status, 0);
  EXPECT_EQ(r.ending_title, title_of("ending_unannounced"));
  const int typed = first_row_equal(r.last_screen, "? d");
  ASSERT_NE(typed, 0) << screen_text(r.last_screen);
  EXPECT_EQ(row_trimmed(r.last_screen, typed + 1), kRepromptShort + "? a");
}

// The werewolf passage: its line, then after its pause the werewolves' own two empty lines
// and text, all below the show with no screen clear.
TEST(HotAssWerewolves, LeadsOnBelowTheShowToTheWerewolves) {
  const PlayResult r = play_answers(concat(kToOutfit, {"a", "d"}));
  ASSERT_TRUE(r.still_asking);
  EXPECT_EQ(r.visited.back(), "werewolves_question");
  const Screen& s = r.last_screen;
  const int passage =
      first_row_equal(s, "As you get closer...you realize the hot ass is a buncha werewolves!");
  ASSERT_NE(passage, 0) << screen_text(s);
  EXPECT_EQ(row_trimmed(s, passage - 1), "");
  EXPECT_EQ(row_trimmed(s, passage - 2), "");
  EXPECT_EQ(row_trimmed(s, passage - 3), "? d");
  EXPECT_EQ(row_trimmed(s, passage + 1), "");
  EXPECT_EQ(row_trimmed(s, passage + 2), "");
  EXPECT_NE(row_trimmed(s, passage + 3), "");
  // The show's options are still above: nothing was cleared.
  EXPECT_NE(first_row_equal(s, "   (d) ignore tannok and hit on some hot ass"), 0);

  // The werewolves' text comes only after the passage's 1-second pause.
  const std::string line = "As you get closer...you realize the hot ass is a buncha werewolves!";
  Nanos shown = -1;
  Nanos wolves = -1;
  for (const Snapshot& snap : r.screens) {
    const int row = first_row_equal(snap.screen, line);
    if (row == 0) continue;
    if (shown < 0) shown = snap.time;
    if (row + 3 <= snap.screen.rows && !row_trimmed(snap.screen, row + 3).empty()) {
      wolves = snap.time;
      break;
    }
  }
  ASSERT_GE(shown, 0);
  ASSERT_GE(wolves, 0);
  EXPECT_GE(wolves - shown, 950'000'000);
  EXPECT_LT(wolves - shown, 1'500'000'000);
}

}  // namespace
}  // namespace cooldad
