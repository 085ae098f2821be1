// The shroom question, the numbered portal with its endings, and the timer's random jump.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <functional>
#include <set>
#include <string>
#include <vector>

#include "game/game.h"
#include "golden_screen.h"
#include "play_support.h"

namespace cooldad {
namespace {

// The node entered right after the first visit of `id`; empty if none.
std::string node_after(const PlayResult& r, const std::string& id) {
  const auto it = std::find(r.visited.begin(), r.visited.end(), id);
  if (it == r.visited.end() || it + 1 == r.visited.end()) return {};
  return *(it + 1);
}

// Cool dad, sleepin, Gorvis at the bar, confess the hunger, the pineapple pizza.
const Answers kToPortal = {"a", "a", "a", "b", "c"};
// ... and at Gorvis's, the mushroom chocolates, eaten.
const Answers kToShroom = {"a", "a", "a", "b", "b", "a"};

const std::array<const char*, 20> kTimerTable = {
    "identity_question",    "so_sure_question",    "ending_cool_guy_deli",
    "ending_normal_day",    "ending_firestorm",    "family_question",
    "ending_restaurant",    "texts_question",      "ending_homestead",
    "bar_question",         "ending_pub_grub",     "friend_house_question",
    "ending_gravy_robbers", "mushroom_question",   "shroom_dimension_question",
    "ending_acid_on_ice",   "werewolves_question", "neighbour_plan_question",
    "outfit_question",      "divorced_question"};

struct PortalCase {
  Answers typed;  // at the portal, retries included
  std::string next;
};

void PrintTo(const PortalCase& c, std::ostream* os) {
  for (const auto& t : c.typed) *os << '"' << t << "\" ";
  *os << "-> " << c.next;
}

class PortalRule : public ::testing::TestWithParam<PortalCase> {};

TEST_P(PortalRule, NumberLeadsToItsNode) {
  const PortalCase& c = GetParam();
  const PlayResult r = play_answers(concat(kToPortal, c.typed));
  EXPECT_EQ(node_after(r, "portal_number"), c.next);
  EXPECT_EQ(std::count(r.visited.begin(), r.visited.end(), "portal_number"), 1);
  EXPECT_EQ(r.answers_used, kToPortal.size() + c.typed.size());
}

INSTANTIATE_TEST_SUITE_P(
    Numbers, PortalRule,
    ::testing::Values(
        // 3 or less, fractions, zero, negatives and the empty answer included.
        PortalCase{{"3"}, "ending_portal_nowhere"}, PortalCase{{"2.5"}, "ending_portal_nowhere"},
        PortalCase{{"1"}, "ending_portal_nowhere"}, PortalCase{{"0"}, "ending_portal_nowhere"},
        PortalCase{{"-1"}, "ending_portal_nowhere"}, PortalCase{{""}, "ending_portal_nowhere"},
        PortalCase{{"   "}, "ending_portal_nowhere"},
        // Single precision: 3.00000001 is stored as 3, 138.000001 as 138.
        PortalCase{{"3.00000001"}, "ending_portal_nowhere"},
        PortalCase{{"138.000001"}, "ending_multiverse_code"}, PortalCase{{"4"}, "timer_jump"},
        PortalCase{{"5"}, "timer_jump"}, PortalCase{{"6"}, "ending_realm_of_gods"},
        PortalCase{{"7"}, "seventh_dimension_question"},
        PortalCase{{"8"}, "eighth_dimension_question"},
        PortalCase{{"138"}, "ending_multiverse_code"},
        // No rounding to a whole number: everything else above 3 is the big mistake.
        PortalCase{{"3.5"}, "ending_big_mistake"}, PortalCase{{"4.5"}, "ending_big_mistake"},
        PortalCase{{"9"}, "ending_big_mistake"}, PortalCase{{"137"}, "ending_big_mistake"},
        PortalCase{{"139"}, "ending_big_mistake"}, PortalCase{{"1000"}, "ending_big_mistake"},
        PortalCase{{"1e2"}, "ending_big_mistake"},
        // Refused lines are asked for again inside the read; only the accepted number counts.
        PortalCase{{"three", "138"}, "ending_multiverse_code"},
        PortalCase{{"1e40", "six", "6"}, "ending_realm_of_gods"}));

// Refused numbers: "Redo from start" on a row of its own below an empty row, "Overflow"
// before it for a number too large, and the same prompt again.
TEST(PortalNumber, RefusedLinesAreAskedForAgain) {
  for (const std::string typed : {"three", "1e40"}) {
    SCOPED_TRACE(typed);
    const PlayResult r = play_answers(concat(kToPortal, {typed}));
    ASSERT_TRUE(r.still_asking);
    EXPECT_EQ(r.visited.back(), "portal_number");
    const Screen& s = r.last_screen;
    const int answer = first_row_equal(s, "? " + typed);
    const int redo = first_row_equal(s, "Redo from start");
    ASSERT_NE(answer, 0) << screen_text(s);
    ASSERT_GT(redo, answer + 1) << screen_text(s);
    EXPECT_EQ(row_trimmed(s, redo - 1), "");
    const int overflow = first_row_equal(s, "Overflow");
    if (typed == "1e40") {
      EXPECT_GT(overflow, answer);
      EXPECT_LT(overflow, redo);
    } else {
      EXPECT_EQ(overflow, 0);
      EXPECT_EQ(redo, answer + 2);
    }
    EXPECT_EQ(row_text(s, redo + 1), "? " + std::string(78, ' '));
    EXPECT_EQ(s.cursor_row, redo + 1);
    EXPECT_EQ(s.cursor_col, 3);
  }
}

struct EndingCase {
  const char* name;
  Answers answers;     // from the first question to the ending
  const char* ending;  // the ending reached
  int fg;              // colours of the end screen's title line
  int bg;
};

void PrintTo(const EndingCase& c, std::ostream* os) {
  *os << c.name;
}

class PortalEnding : public ::testing::TestWithParam<EndingCase> {};

TEST_P(PortalEnding, ReachesItsTitleOnTheEndScreenInTheColoursInForce) {
  const EndingCase& c = GetParam();
  const PlayResult r = play_answers(concat(c.answers, {""}));
  ASSERT_EQ(r.exit_status, 0);
  EXPECT_EQ(r.answers_used, c.answers.size() + 1);
  EXPECT_EQ(r.ending_title, title_of(c.ending));
  const std::string line = "THE " + title_of(c.ending) + " END";
  const int row = first_row_equal(r.last_screen, line);
  ASSERT_NE(row, 0) << screen_text(r.last_screen);
  for (int col = 1; col <= static_cast<int>(line.size()); ++col) {
    EXPECT_EQ(r.last_screen.at(row, col).fg, c.fg) << "column " << col;
    EXPECT_EQ(r.last_screen.at(row, col).bg, c.bg) << "column " << col;
  }
  expect_golden_screen(r.last_screen, std::string("portal_timer/") + c.name);
}

INSTANTIATE_TEST_SUITE_P(
    Endings, PortalEnding,
    ::testing::Values(
        EndingCase{"nowhere", concat(kToPortal, {"2"}), "ending_portal_nowhere", 0, 1},
        // Light green on 12, which shows as red.
        EndingCase{"multiverse_code", concat(kToPortal, {"138"}), "ending_multiverse_code", 10, 4},
        EndingCase{"big_mistake", concat(kToPortal, {"42"}), "ending_big_mistake", 0, 1}),
    [](const ::testing::TestParamInfo<EndingCase>& info) { return std::string(info.param.name); });

// The multiverse code ending changes the colours before its two empty lines: its text is light
// green on red, and the portal's text above keeps black on blue.
TEST(MultiverseCode, ColoursChangeForItsTextOnly) {
  const PlayResult r = play_answers(concat(kToPortal, {"138", ""}));
  ASSERT_EQ(r.exit_status, 0);
  const Screen& s = r.last_screen;
  const int prompt = first_row_equal(s, "? 138");
  ASSERT_NE(prompt, 0) << screen_text(s);
  EXPECT_EQ(s.at(prompt, 1).fg, 0);
  EXPECT_EQ(s.at(prompt, 1).bg, 1);
  const int text = prompt + 3;
  ASSERT_NE(row_trimmed(s, text), "");
  EXPECT_EQ(s.at(text, 1).fg, 10);
  EXPECT_EQ(s.at(text, 1).bg, 4);
}

// A sweep plays its tones rising 1 Hz at a time, 1 tick each, back to back, and the game goes
// on while its last two tones sound.
TEST(Sweeps, PlayInFullAndTheGameGoesOnDuringTheLastTwoTones) {
  struct Case {
    const char* name;
    Answers answers;
    int time_of_day;
    int low;
    int high;
    std::function<bool(const Screen&)> next_shown;
  };
  const int to_neighbour = time_for(18);
  const std::vector<Case> cases = {
      {"big_mistake", concat(kToPortal, {"9", ""}), 0, 40, 2000,
       [](const Screen& s) { return first_row_equal(s, "THE Unhappy ending #6 END") != 0; }},
      {"timer", concat(kToPortal, {"5"}), to_neighbour, 200, 400,
       [](const Screen& s) { return first_row_equal(s, "    (a) Head on over!") != 0; }},
  };
  constexpr Nanos kTick = 33LL * 2048 * 1'000'000'000 / 1'193'180;  // 56.6 ms
  constexpr Nanos kPeriod = 2048 * 1'000'000'000LL / 1'193'180;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const PlayResult r = play_answers(c.answers, c.time_of_day);
    std::vector<SoundStep> tones;
    std::copy_if(r.sound.begin(), r.sound.end(), std::back_inserter(tones),
                 [](const SoundStep& s) { return s.freq != 0; });
    // The sweep starts at the last low tone that is followed by low + 1 (the title's own sweep
    // passes through 40 Hz as well).
    const std::size_t count = c.high - c.low + 1;
    auto first = tones.end();
    for (auto it = tones.begin(); it + 1 < tones.end(); ++it) {
      if (it->freq == c.low && (it + 1)->freq == c.low + 1) first = it;
    }
    ASSERT_NE(first, tones.end());
    ASSERT_GE(static_cast<std::size_t>(tones.end() - first), count);
    for (std::size_t i = 0; i < count; ++i) {
      const SoundStep& t = first[static_cast<std::ptrdiff_t>(i)];
      ASSERT_EQ(t.freq, c.low + static_cast<int>(i));
      ASSERT_NEAR(t.end - t.start, kTick, kPeriod);
      if (i > 0) {
        ASSERT_EQ(t.start, first[static_cast<std::ptrdiff_t>(i) - 1].end);
      }
    }
    const SoundStep& next_to_last = first[static_cast<std::ptrdiff_t>(count) - 2];
    const SoundStep& last = first[static_cast<std::ptrdiff_t>(count) - 1];
    const auto shown = std::find_if(r.screens.begin(), r.screens.end(),
                                    [&](const Snapshot& s) { return c.next_shown(s.screen); });
    ASSERT_NE(shown, r.screens.end());
    EXPECT_GE(shown->time, next_to_last.start - 2 * kPeriod);
    EXPECT_LT(shown->time, last.end);
  }
}

// The timer writes its three sounds on one row, then its long line on the next, and jumps to
// the node of the table for the time of day.
TEST(TimerJump, GoesToTheTablesNodeForTheTimeOfDay) {
  for (int destination = 1; destination <= 20; ++destination) {
    SCOPED_TRACE("destination " + std::to_string(destination));
    const PlayResult r = play_answers(concat(kToPortal, {"4"}), time_for(destination));
    EXPECT_EQ(node_after(r, "timer_jump"), kTimerTable[destination - 1]);
  }
}

TEST(TimerJump, WritesWhirrBuzzClickOnOneRowAndItsLineOnTheNext) {
  const PlayResult r = play_answers(concat(kToPortal, {"5"}), time_for(19));
  ASSERT_EQ(node_after(r, "timer_jump"), "outfit_question");
  const Screen& s = r.last_screen;
  const int row = first_row_equal(s, "whirrbuzzclick");
  ASSERT_NE(row, 0) << screen_text(s);
  EXPECT_EQ(row_trimmed(s, row - 1), "");
  EXPECT_EQ(row_trimmed(s, row - 2), "? 5");
  EXPECT_EQ(row_trimmed(s, row + 1),
            " the timer begins whirring and buzzing and goozling and sends you to....");
  // The outfit question follows below, with no screen clear.
  EXPECT_EQ(row_trimmed(s, row + 4),
            "   Ok you're going to electric avenue to meet tannok how are you dressing.");
}

TEST(TimerJump, DestinationOneStartsTheStoryOverWithTheReplayNote) {
  const PlayResult r = play_answers(concat(kToPortal, {"4"}), time_for(1));
  ASSERT_TRUE(r.still_asking);
  ASSERT_EQ(node_after(r, "timer_jump"), "identity_question");
  const Screen& s = r.last_screen;
  EXPECT_EQ(row_trimmed(s, 1),
            " please note there are dozens of endings so definitely worth a few replays");
  EXPECT_EQ(first_row_equal(s, "whirrbuzzclick"), 0) << screen_text(s);
  EXPECT_NE(first_row_equal(s, "    (D) neither cool nor dad"), 0) << screen_text(s);

  // The story really starts over: the same answers reach the portal a second time.
  const PlayResult again =
      play_answers(concat(concat(kToPortal, {"4"}), concat(kToPortal, {"1", ""})), time_for(1));
  ASSERT_EQ(again.exit_status, 0);
  EXPECT_EQ(std::count(again.visited.begin(), again.visited.end(), "portal_number"), 2);
  EXPECT_EQ(again.ending_title, title_of("ending_portal_nowhere"));
}

// Destination 15 enters the shroom question with its colour change: from there on dark grey
// on green, while the timer's lines keep black on blue.
TEST(TimerJump, DestinationFifteenChangesTheColours) {
  const PlayResult r = play_answers(concat(kToPortal, {"4"}), time_for(15));
  ASSERT_TRUE(r.still_asking);
  ASSERT_EQ(node_after(r, "timer_jump"), "shroom_dimension_question");
  const Screen& s = r.last_screen;
  const int timer = first_row_equal(s, "whirrbuzzclick");
  ASSERT_NE(timer, 0) << screen_text(s);
  EXPECT_EQ(s.at(timer, 1).fg, 0);
  EXPECT_EQ(s.at(timer, 1).bg, 1);
  const int option = first_row_equal(s, "  (C) 8th Dimension");
  ASSERT_NE(option, 0) << screen_text(s);
  EXPECT_EQ(s.at(option, 3).fg, 8);
  EXPECT_EQ(s.at(option, 3).bg, 2);
  const int text = timer + 4;
  EXPECT_EQ(s.at(text, 1).fg, 8);
  EXPECT_EQ(s.at(text, 1).bg, 2);
}

// The timer seeds afresh from the time of day: every second of the day draws one of the 20
// destinations, and each of them is drawn at some second.
TEST(TimerJump, EverySecondOfTheDayDrawsADestinationAndAllTwentyOccur) {
  std::set<int> seen;
  for (int t = 0; t < 86400; ++t) {
    const int d = timer_destination(t);
    ASSERT_GE(d, 1) << "at " << t;
    ASSERT_LE(d, 20) << "at " << t;
    seen.insert(d);
  }
  EXPECT_EQ(seen.size(), 20U);
}

// The shroom question accepts c and C although its label shows only the capital, and
// re-prompts on anything it does not offer.
TEST(ShroomDimensionQuestion, LettersAndReprompts) {
  struct Case {
    Answers typed;
    std::string next;
  };
  for (const Case& c :
       {Case{{"c"}, "eighth_dimension_question"}, Case{{"C"}, "eighth_dimension_question"},
        Case{{"A"}, "ending_realm_of_gods"}, Case{{"b"}, "seventh_dimension_question"},
        Case{{"d", "6th", "", "c"}, "eighth_dimension_question"}}) {
    SCOPED_TRACE(c.typed.front());
    const PlayResult r = play_answers(concat(kToShroom, c.typed));
    EXPECT_EQ(node_after(r, "shroom_dimension_question"), c.next);
    EXPECT_EQ(r.answers_used, kToShroom.size() + c.typed.size());
    const std::string reprompt = kRepromptShort + "? ";
    // Each re-prompt line carries the answer typed after it.
    for (std::size_t i = 1; i < c.typed.size(); ++i) {
      const bool found = std::any_of(r.screens.begin(), r.screens.end(), [&](const Snapshot& snap) {
        return first_row_equal(snap.screen, reprompt + c.typed[i]) != 0;
      });
      EXPECT_TRUE(found) << "no re-prompt line for '" << c.typed[i] << "'";
    }
  }
}

}  // namespace
}  // namespace cooldad
