// Plays of the bar night: Gorvis at the bar, his house, the mushrooms, the chrono trigger
// and the werewolves, from the first question to the end screen.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <iterator>
#include <string>
#include <vector>

#include "platform/sim/play/play.h"
#include "story/story.h"

namespace cooldad {
namespace {

constexpr double kSecond = 1e9;
constexpr int kStartFg = 0;
constexpr int kStartBg = 1;

// identity a, family a, texts a: into the bar.
const std::vector<std::string> kToBar = {"a", "a", "a"};

std::vector<std::string> then(std::vector<std::string> head, const std::vector<std::string>& tail) {
  head.insert(head.end(), tail.begin(), tail.end());
  return head;
}

std::string trimmed(std::string s) {
  s.erase(s.find_last_not_of(' ') + 1);
  return s;
}

// The first row (1-based) whose text, trailing blanks dropped, starts with `prefix`; 0 if none.
int find_row(const Screen& screen, const std::string& prefix, int from = 1) {
  for (int row = from; row <= screen.rows; ++row) {
    if (trimmed(row_text(screen, row)).rfind(prefix, 0) == 0) return row;
  }
  return 0;
}

// The first snapshot showing a row that starts with `prefix`.
const Snapshot* first_showing(const PlayResult& result, const std::string& prefix) {
  for (const Snapshot& snapshot : result.screens) {
    if (find_row(snapshot.screen, prefix) != 0) return &snapshot;
  }
  return nullptr;
}

// A snapshot in which `rows` stand one directly below the other (each a row prefix; an
// empty one stands for a blank row).
bool shows_in_a_row(const PlayResult& result, const std::vector<std::string>& rows) {
  return std::any_of(result.screens.begin(), result.screens.end(), [&](const Snapshot& snapshot) {
    for (int top = 1; top + static_cast<int>(rows.size()) - 1 <= snapshot.screen.rows; ++top) {
      bool all = true;
      for (std::size_t i = 0; i < rows.size() && all; ++i) {
        const std::string row = trimmed(row_text(snapshot.screen, top + static_cast<int>(i)));
        all = rows[i].empty() ? row.empty() : row.rfind(rows[i], 0) == 0;
      }
      if (all) return true;
    }
    return false;
  });
}

// What a pause of `seconds` lasts: 18 ticks a second plus a fifth of the seconds, rounded.
double pause_seconds(int seconds) {
  const int ticks = 18 * seconds + static_cast<int>(std::lround(seconds / 5.0));
  return ticks / 18.2;
}

const StoryNode& node(std::string_view id) {
  const auto& nodes = bar_night();
  auto it =
      std::find_if(nodes.begin(), nodes.end(), [&](const StoryNode& n) { return n.id == id; });
  EXPECT_NE(it, nodes.end()) << id;
  return *it;
}

// The last screen row that a segment written from column 1 fills.
std::string last_row_of(std::string_view segment) {
  const std::size_t tail = (segment.size() - 1) % kCols + 1;
  return trimmed(std::string(segment.substr(segment.size() - tail)));
}
std::string last_row_of(const StoryNode& n) {
  return last_row_of(n.text.back().text);
}

struct Route {
  const char* ending;
  std::vector<std::string> answers;
  std::vector<std::string> nodes;  // visited, from the first question to the ending
  int pause;                       // seconds between the ending's text and the end screen
  int fg = kStartFg;
  int bg = kStartBg;
};

void PrintTo(const Route& route, std::ostream* os) {
  *os << route.ending;
}

const std::vector<std::string> kBarNodes = {"identity_question", "family_question",
                                            "texts_question", "bar_question"};

std::vector<Route> routes() {
  const auto house = then(kBarNodes, {"confess_hunger", "friend_house_question"});
  const auto chrono =
      then(house, {"mushroom_question", "sober_question", "chrono_trigger_question"});
  return {
      {"ending_pub_grub", then(kToBar, {"a"}), then(kBarNodes, {"ending_pub_grub"}), 10},
      {"ending_gravy_robbers", then(kToBar, {"b", "a"}), then(house, {"ending_gravy_robbers"}), 10},
      {"ending_acid_on_ice", then(kToBar, {"b", "B", "b"}),
       then(house, {"mushroom_question", "ending_acid_on_ice"}), 5, 2, 4},
      {"ending_family_arms", then(kToBar, {"b", "b", "c", "a"}),
       then(house, {"mushroom_question", "sober_question", "ending_family_arms"}), 4},
      {"ending_seattle", then(kToBar, {"b", "b", "c", "b", "a"}), then(chrono, {"ending_seattle"}),
       5},
      {"ending_cultural_revolution", then(kToBar, {"b", "b", "c", "B", "b"}),
       then(chrono, {"ending_cultural_revolution"}), 5},
      {"ending_yorkshire", then(kToBar, {"b", "b", "C", "b", "c"}),
       then(chrono, {"ending_yorkshire"}), 5},
      {"ending_lahore", then(kToBar, {"b", "b", "c", "b", "D"}), then(chrono, {"ending_lahore"}),
       5},
      {"ending_retro_tech", then(kToBar, {"c", "b"}),
       then(kBarNodes, {"werewolves_question", "ending_retro_tech"}), 5},
      {"ending_mortgage", then(kToBar, {"C", "c"}),
       then(kBarNodes, {"werewolves_question", "ending_mortgage"}), 5},
      // The polite werewolves send the player on to Gorvis's house after all.
      {"ending_gravy_robbers", then(kToBar, {"c", "a", "a"}),
       then(kBarNodes, {"werewolves_question", "werewolves_polite", "friend_house_question",
                        "ending_gravy_robbers"}),
       10},
      // The hot ass at the show turns out to be the same werewolves.
      {"ending_mortgage",
       {"a", "a", "c", "whatever", "d", "c"},
       {"identity_question", "family_question", "texts_question", "outfit_question",
        "show_question", "hot_ass_werewolves", "werewolves_question", "ending_mortgage"},
       5},
  };
}

class BarNightRoute : public ::testing::TestWithParam<Route> {};

TEST_P(BarNightRoute, ReachesItsEndScreen) {
  const Route& route = GetParam();
  const StoryNode& ending = node(route.ending);
  PlayOptions options;
  options.answers = then(route.answers, {""});
  const PlayResult result = play(options);

  EXPECT_EQ(result.exit_status, 0);
  EXPECT_EQ(result.answers_used, options.answers.size());
  EXPECT_EQ(result.ending_title, ending.title);
  ASSERT_GE(result.visited.size(), route.nodes.size());
  EXPECT_EQ(
      std::vector<std::string>(result.visited.begin(),
                               result.visited.begin() + static_cast<long>(route.nodes.size())),
      route.nodes);

  // "THE <title> END" on the last screen, in the colours the story left in force.
  const std::string end_line = "THE " + std::string(ending.title) + " END";
  const int row = find_row(result.last_screen, end_line);
  ASSERT_NE(row, 0) << screen_text(result.last_screen);
  EXPECT_EQ(trimmed(row_text(result.last_screen, row)), end_line);
  for (int col = 1; col <= static_cast<int>(end_line.size()); ++col) {
    const Cell& cell = result.last_screen.at(row, col);
    EXPECT_EQ(cell.fg, route.fg) << "column " << col;
    EXPECT_EQ(cell.bg, route.bg) << "column " << col;
  }

  // The ending's own pause stands between its last line and the end screen.
  const Snapshot* text_shown = first_showing(result, last_row_of(ending));
  const Snapshot* end_shown = first_showing(result, end_line);
  ASSERT_NE(text_shown, nullptr);
  ASSERT_NE(end_shown, nullptr);
  EXPECT_NEAR((end_shown->time - text_shown->time) / kSecond, pause_seconds(route.pause), 0.1);
}

INSTANTIATE_TEST_SUITE_P(Endings, BarNightRoute, ::testing::ValuesIn(routes()),
                         [](const ::testing::TestParamInfo<Route>& info) {
                           return std::string(info.param.ending).substr(7) + "_" +
                                  std::to_string(info.index);
                         });

PlayResult play_answers(const std::vector<std::string>& answers) {
  PlayOptions options;
  options.answers = then(answers, {""});
  return play(options);
}

TEST(BarNight, BarTextFollowsTheTextsAnswerLineWithoutAClear) {
  const PlayResult result = play_answers(then(kToBar, {"a"}));
  EXPECT_TRUE(
      shows_in_a_row(result, {"    (d) apply for a homestead exemptions", "? a",
                              std::string(node("bar_question").text[0].text.substr(0, 40))}));
}

TEST(BarNight, ConfessionRunsStraightIntoGorvisHouse) {
  const PlayResult result = play_answers(then(kToBar, {"b", "a"}));
  const std::string house(node("friend_house_question").text[0].text.substr(0, 40));
  EXPECT_TRUE(shows_in_a_row(result, {"asleep and we're talking bangers + Mash.", house}));
  const Snapshot* confessed = first_showing(result, "asleep and we're talking bangers + Mash.");
  const Snapshot* arrived = first_showing(result, house);
  ASSERT_NE(confessed, nullptr);
  ASSERT_NE(arrived, nullptr);
  EXPECT_EQ(arrived->time, confessed->time);
}

TEST(BarNight, PoliteWerewolvesPauseThenGorvisHouseShowsOnlyItsOwnText) {
  const PlayResult result = play_answers(then(kToBar, {"c", "a", "a"}));
  const std::string polite = last_row_of(node("werewolves_polite").text[0].text);
  const std::string house(node("friend_house_question").text[0].text.substr(0, 40));
  // The passage's own empty line, then the house; no confession on the way.
  EXPECT_TRUE(shows_in_a_row(result, {polite, "", house}));
  EXPECT_EQ(first_showing(result, "asleep and we're talking"), nullptr);
  const Snapshot* left = first_showing(result, polite);
  const Snapshot* arrived = first_showing(result, house);
  ASSERT_NE(left, nullptr);
  ASSERT_NE(arrived, nullptr);
  EXPECT_NEAR((arrived->time - left->time) / kSecond, pause_seconds(2), 0.1);
}

TEST(BarNight, MushroomsPauseAndToneBeforeTheQuestion) {
  const PlayResult result = play_answers(then(kToBar, {"b", "b", "b"}));
  const StoryNode& mushrooms = node("mushroom_question");
  const Snapshot* weather = first_showing(result, last_row_of(mushrooms.text[2].text));
  const Snapshot* asked = first_showing(result, "what do you do?");
  ASSERT_NE(weather, nullptr);
  ASSERT_NE(asked, nullptr);
  EXPECT_NEAR((asked->time - weather->time) / kSecond, pause_seconds(8), 0.1);
  EXPECT_TRUE(shows_in_a_row(
      result, {"what do you do?", "   (a) eat some mushrooms", "   (b) try to find some ACiD"}));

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
  const PlayResult result = play_answers(then(kToBar, {"b", "b", "b"}));
  const Screen& screen = result.last_screen;
  const std::string opening(node("ending_acid_on_ice").text[0].text.substr(0, 30));
  const int row = find_row(screen, opening);
  ASSERT_GT(row, 1) << screen_text(screen);
  for (int col = 1; col <= kCols; ++col) {
    EXPECT_EQ(screen.at(row, col).fg, 2) << "column " << col;
    EXPECT_EQ(screen.at(row, col).bg, 4) << "column " << col;
  }
  // The empty lines before it still belong to the colours the node was entered in.
  EXPECT_EQ(trimmed(row_text(screen, row - 1)), "");
  EXPECT_EQ(screen.at(row - 1, 1).bg, kStartBg);
}

TEST(BarNight, SoberQuestionRepromptsForALetterItDoesNotOffer) {
  const PlayResult result = play_answers(then(kToBar, {"b", "b", "c", "c", "A"}));
  EXPECT_EQ(result.exit_status, 0);
  EXPECT_EQ(result.ending_title, "Bittersweet ending #1");
  EXPECT_TRUE(shows_in_a_row(
      result, {"     (B) go to the chrono trigger", "? c",
               "please input an A,B,C...i don't have time to program clever AI? A"}));
  EXPECT_EQ(std::count(result.visited.begin(), result.visited.end(), "sober_question"), 1);
}

TEST(BarNight, LongLabelsWrapAndAFullRowLeavesNoGap) {
  const PlayResult result = play_answers(then(kToBar, {"b", "b", "b"}));
  // 81 and 132 characters: each runs onto a second row.
  EXPECT_TRUE(shows_in_a_row(
      result,
      {"   (b) Reveal to Gorvis that im hungry even tho it might damage his opinion of m", "e",
       "   (c) Hit on these fine werewolf chicks celebrating a birthday over in the othe",
       "r booth, courageously ignoring my feelings of hunger", "? b"}));
  // Exactly 80 characters: the next label takes the very next row.
  EXPECT_TRUE(shows_in_a_row(
      result, {"   (a) eat some mushrooms so that you can be trippin ballz on this crazy weather",
               "   (b) try to find some ACiD"}));
}

}  // namespace
}  // namespace cooldad
