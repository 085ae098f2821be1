// Plays of the bar night: Gorvis at the bar, his house, the mushrooms, the chrono trigger
// and the werewolves, from the first question to the end screen.
#include <gtest/gtest.h>

#include <algorithm>
#include <iterator>
#include <string>
#include <vector>

#include "golden_screen.h"
#include "play_support.h"

namespace cooldad {
namespace {

constexpr double kSecond = 1e9;
constexpr int kStartFg = 0;
constexpr int kStartBg = 1;

// identity a, family a, texts a: into the bar.
const Answers kToBar = {"a", "a", "a"};

struct Route {
  const char* name;
  std::vector<std::string> answers;
  std::vector<std::string> nodes;  // visited, from the first question to the ending
  int pause;                       // seconds between the ending's text and the end screen
  int fg = kStartFg;
  int bg = kStartBg;
};

void PrintTo(const Route& route, std::ostream* os) {
  *os << route.name;
}

const std::vector<std::string> kBarNodes = {"identity_question", "family_question",
                                            "texts_question", "bar_question"};

std::vector<Route> routes() {
  const auto house = concat(kBarNodes, {"confess_hunger", "friend_house_question"});
  const auto chrono =
      concat(house, {"mushroom_question", "sober_question", "chrono_trigger_question"});
  return {
      {"pub_grub", concat(kToBar, {"a"}), concat(kBarNodes, {"ending_pub_grub"}), 10},
      {"gravy_robbers", concat(kToBar, {"b", "a"}), concat(house, {"ending_gravy_robbers"}), 10},
      {"acid_on_ice", concat(kToBar, {"b", "B", "b"}),
       concat(house, {"mushroom_question", "ending_acid_on_ice"}), 5, 2, 4},
      {"family_arms", concat(kToBar, {"b", "b", "c", "a"}),
       concat(house, {"mushroom_question", "sober_question", "ending_family_arms"}), 4},
      {"seattle", concat(kToBar, {"b", "b", "c", "b", "a"}), concat(chrono, {"ending_seattle"}), 5},
      {"cultural_revolution", concat(kToBar, {"b", "b", "c", "B", "b"}),
       concat(chrono, {"ending_cultural_revolution"}), 5},
      {"yorkshire", concat(kToBar, {"b", "b", "C", "b", "c"}), concat(chrono, {"ending_yorkshire"}),
       5},
      {"lahore", concat(kToBar, {"b", "b", "c", "b", "D"}), concat(chrono, {"ending_lahore"}), 5},
      {"retro_tech", concat(kToBar, {"c", "b"}),
       concat(kBarNodes, {"werewolves_question", "ending_retro_tech"}), 5},
      {"mortgage", concat(kToBar, {"C", "c"}),
       concat(kBarNodes, {"werewolves_question", "ending_mortgage"}), 5},
      // The polite werewolves send the player on to Gorvis's house after all.
      {"gravy_robbers_by_werewolves", concat(kToBar, {"c", "a", "a"}),
       concat(kBarNodes, {"werewolves_question", "werewolves_polite", "friend_house_question",
                          "ending_gravy_robbers"}),
       10},
      // The hot ass at the show turns out to be the same werewolves.
      {"mortgage_by_the_show",
       {"a", "a", "c", "whatever", "d", "c"},
       {"identity_question", "family_question", "texts_question", "outfit_question",
        "show_question", "hot_ass_werewolves", "werewolves_question", "ending_mortgage"},
       5},
  };
}

class BarNightRoute : public ::testing::TestWithParam<Route> {};

TEST_P(BarNightRoute, ReachesItsEndScreen) {
  const Route& route = GetParam();
  PlayOptions options;
  options.answers = concat(route.answers, {""});
  const PlayResult result = play(options);

  EXPECT_EQ(result.exit_status, 0);
  EXPECT_EQ(result.answers_used, options.answers.size());
  EXPECT_EQ(result.ending_title, title_of(route.nodes.back()));
  ASSERT_GE(result.visited.size(), route.nodes.size());
  EXPECT_EQ(
      std::vector<std::string>(result.visited.begin(),
                               result.visited.begin() + static_cast<long>(route.nodes.size())),
      route.nodes);

  // "THE <title> END" on the last screen, in the colours the story left in force.
  const std::string end_line = "THE " + title_of(route.nodes.back()) + " END";
  const int row = first_row_equal(result.last_screen, end_line);
  ASSERT_NE(row, 0) << screen_text(result.last_screen);
  for (int col = 1; col <= static_cast<int>(end_line.size()); ++col) {
    const Cell& cell = result.last_screen.at(row, col);
    EXPECT_EQ(cell.fg, route.fg) << "column " << col;
    EXPECT_EQ(cell.bg, route.bg) << "column " << col;
  }
  expect_golden_screen(result.last_screen, std::string("bar_night/") + route.name);

  // The ending's own pause stands between its last line and the end screen.
  const auto end_shown =
      std::find_if(result.screens.begin(), result.screens.end(),
                   [&](const Snapshot& s) { return first_row_equal(s.screen, end_line) != 0; });
  ASSERT_NE(end_shown, result.screens.end());
  ASSERT_NE(end_shown, result.screens.begin());
  EXPECT_NEAR((end_shown->time - std::prev(end_shown)->time) / kSecond, pause_seconds(route.pause),
              0.1);
}

INSTANTIATE_TEST_SUITE_P(Endings, BarNightRoute, ::testing::ValuesIn(routes()),
                         [](const ::testing::TestParamInfo<Route>& info) {
                           return std::string(info.param.name);
                         });

constexpr const char* kHouseLastLabel = "        (c) This pineapple pizza he's got in his fridge";
constexpr const char* kWerewolvesLastLabel = "  (c) Would you like to save money on your mortgage?";
constexpr const char* kMushroomsLastLabel =
    "   (c) say fuck it and resolve to meet the apocalypse sober.";

TEST(BarNight, BarTextFollowsTheTextsAnswerLineWithoutAClear) {
  // At the bar's read: its narrative of 240 characters after nine blanks, then its line.
  const Screen& screen = play_answers(kToBar).last_screen;
  const int answer =
      first_block_starting(screen, {"    (d) apply for a homestead exemptions", "? a"});
  ASSERT_NE(answer, 0) << screen_text(screen);
  EXPECT_EQ(leading_blanks(screen, answer + 2), 9) << screen_text(screen);
  EXPECT_EQ(row_trimmed(screen, answer + 5), "getting kind of hungry. What do you do?");
}

TEST(BarNight, ConfessionRunsStraightIntoGorvisHouse) {
  const std::string confessed = "asleep and we're talking bangers + Mash.";
  const PlayResult result = play_answers(concat(kToBar, {"b"}));
  // The house's two narrative lines of 233 and 93 characters take the next five rows.
  const Screen& screen = result.last_screen;
  const int row = last_row_equal(screen, confessed);
  ASSERT_NE(row, 0) << screen_text(screen);
  for (int r = row + 1; r <= row + 5; ++r) {
    EXPECT_EQ(leading_blanks(screen, r), 0) << "row " << r << "\n" << screen_text(screen);
  }
  EXPECT_EQ(row_trimmed(screen, row + 6), "        (a) Bangers + MASH");
  // No pause between them: the house's text is there on the first screen with the line.
  const Snapshot* shown = first_snapshot_starting(result, confessed);
  ASSERT_NE(shown, nullptr);
  const int then = first_row_equal(shown->screen, confessed);
  EXPECT_FALSE(row_trimmed(shown->screen, then + 1).empty()) << screen_text(shown->screen);
}

TEST(BarNight, PoliteWerewolvesPauseThenGorvisHouseShowsOnlyItsOwnText) {
  const PlayResult result = play_answers(concat(kToBar, {"c", "a"}));
  // Two empty rows, the passage's 175 characters, its own empty line, then the house.
  const Screen& screen = result.last_screen;
  const int text = text_after_answer(screen, kWerewolvesLastLabel, "a");
  ASSERT_NE(text, 0) << screen_text(screen);
  for (const int r : {text, text + 2, text + 4, text + 8}) {
    EXPECT_EQ(leading_blanks(screen, r), 0) << "row " << r << "\n" << screen_text(screen);
  }
  EXPECT_EQ(row_trimmed(screen, text + 3), "");
  EXPECT_EQ(row_trimmed(screen, text + 9), "        (a) Bangers + MASH");
  // No confession on the way.
  EXPECT_EQ(first_snapshot_starting(result, "asleep and we're talking"), nullptr);

  const auto shows_row = [](int below) {
    return [below](const Screen& s) {
      const int text = text_after_answer(s, kWerewolvesLastLabel, "a");
      return text != 0 && text + below <= s.rows && !row_trimmed(s, text + below).empty();
    };
  };
  const Snapshot* left = first_snapshot(result, shows_row(2));
  const Snapshot* arrived = first_snapshot(result, shows_row(4));
  ASSERT_NE(left, nullptr);
  ASSERT_NE(arrived, nullptr);
  EXPECT_NEAR((arrived->time - left->time) / kSecond, pause_seconds(2), 0.1);
}

TEST(BarNight, MushroomsPauseAndToneBeforeTheQuestion) {
  const PlayResult result = play_answers(concat(kToBar, {"b", "b"}));
  // Narrative lines of 237, 180 and 84 characters after the two empty rows, then the pause.
  const Snapshot* weather = first_snapshot(result, [](const Screen& s) {
    const int text = text_after_answer(s, kHouseLastLabel, "b");
    return text != 0 && text + 7 <= s.rows && !row_trimmed(s, text + 7).empty();
  });
  const Snapshot* asked = first_snapshot_starting(result, "what do you do?");
  ASSERT_NE(weather, nullptr);
  ASSERT_NE(asked, nullptr);
  EXPECT_NEAR((asked->time - weather->time) / kSecond, pause_seconds(8), 0.1);
  EXPECT_NE(first_snapshot_with_block(result, {"what do you do?",
                                               "   (a) eat some mushrooms so that you can be "
                                               "trippin ballz on this crazy weather",
                                               "   (b) try to find some ACiD",
                                               "   (c) say fuck it and resolve to meet the "
                                               "apocalypse sober."}),
            nullptr);

  // One 370 Hz tone of 3 ticks (33 timer periods each) sounds after the pause.
  std::vector<SoundStep> tones;
  std::copy_if(result.sound.begin(), result.sound.end(), std::back_inserter(tones),
               [](const SoundStep& s) { return s.freq == 370; });
  ASSERT_EQ(tones.size(), 1U);
  EXPECT_NEAR((tones[0].end - tones[0].start) / kSecond, 3 * 33 / 582.6, 0.003);
  EXPECT_GE(tones[0].start, weather->time + static_cast<Nanos>(7.9 * kSecond));
  EXPECT_LE(tones[0].start, asked->time + static_cast<Nanos>(0.01 * kSecond));
}

TEST(BarNight, AcidOnIceIsGreenOnRedFromItsNarrativeOn) {
  const PlayResult result = play_answers(concat(kToBar, {"b", "b", "b", ""}));
  const Screen& screen = result.last_screen;
  const int row = text_after_answer(screen, kMushroomsLastLabel, "b");
  ASSERT_NE(row, 0) << screen_text(screen);
  EXPECT_EQ(leading_blanks(screen, row), 3) << screen_text(screen);
  for (int col = 1; col <= kCols; ++col) {
    EXPECT_EQ(screen.at(row, col).fg, 2) << "column " << col;
    EXPECT_EQ(screen.at(row, col).bg, 4) << "column " << col;
  }
  // The empty lines before it still belong to the colours the node was entered in.
  EXPECT_EQ(screen.at(row - 1, 1).bg, kStartBg);
  EXPECT_EQ(screen.at(row - 2, 1).bg, kStartBg);
}

TEST(BarNight, SoberQuestionRepromptsForALetterItDoesNotOffer) {
  const PlayResult result = play_answers(concat(kToBar, {"b", "b", "c", "c", "A", ""}));
  EXPECT_EQ(result.exit_status, 0);
  EXPECT_EQ(result.ending_title, title_of("ending_family_arms"));
  EXPECT_NE(first_snapshot_with_block(
                result, {"     (B) go to the chrono trigger", "? c",
                         "please input an A,B,C...i don't have time to program clever AI? A"}),
            nullptr);
  EXPECT_EQ(std::count(result.visited.begin(), result.visited.end(), "sober_question"), 1);
}

TEST(BarNight, LongLabelsWrapAndAFullRowLeavesNoGap) {
  const PlayResult result = play_answers(concat(kToBar, {"b", "b"}));
  // 81 and 132 characters: each runs onto a second row.
  EXPECT_NE(
      first_snapshot_with_block(
          result,
          {"   (b) Reveal to Gorvis that im hungry even tho it might damage his opinion of m", "e",
           "   (c) Hit on these fine werewolf chicks celebrating a birthday over in the othe",
           "r booth, courageously ignoring my feelings of hunger", "? b"}),
      nullptr);
  // Exactly 80 characters: the next label takes the very next row.
  EXPECT_NE(first_snapshot_with_block(
                result,
                {"   (a) eat some mushrooms so that you can be trippin ballz on this crazy weather",
                 "   (b) try to find some ACiD"}),
            nullptr);
}

}  // namespace
}  // namespace cooldad
