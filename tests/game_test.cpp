// The node procedure, the answer cycle and the end screen, played on the simulated machine.
#include "game/game.h"

#include <gtest/gtest.h>

#include "console/sound.h"
#include "play_support.h"

namespace cooldad {
namespace {

// match_answer returns the matched letter in lower case, or 0 when nothing matches: "D" with
// "abcd" gives 'd', while "c" with "ab" gives 0. It trims nothing, so " a" fails here, although
// the answer cycle below accepts " b " and a quoted "c".
TEST(MatchAnswerTest, ExactlyOneLetterInEitherCase) {
  struct Case {
    const char* answer;
    const char* letters;
    char chosen;
  };
  const Case cases[] = {
      {"a", "abcd", 'a'}, {"A", "abcd", 'a'}, {"d", "abcd", 'd'}, {"D", "abcd", 'd'},
      {"b", "ab", 'b'},   {"c", "ab", 0},     {"a.", "abcd", 0},  {"ab", "abcd", 0},
      {"aa", "abcd", 0},  {"A)", "abcd", 0},  {"", "abcd", 0},    {" a", "abcd", 0},
  };
  for (const Case& c : cases) EXPECT_EQ(match_answer(c.answer, c.letters), c.chosen) << c.answer;
}

// What the second node is after one answer at a question (re-prompt: still asking there).
TEST(AnswerCycleTest, AnswersAtAFourAndATwoOptionQuestion) {
  struct Case {
    std::vector<std::string> route;  // answers before the question under test
    std::string answer;
    std::string next;  // empty: the question re-prompts
  };
  // At this two-option question "c" and "d" must re-prompt, although the four-option first
  // question accepts both.
  const std::vector<std::string> to_two = {"a", "c", "c"};  // neighbour_stays_home_question
  const Case cases[] = {
      {{}, "a", "family_question"},
      {{}, "A", "family_question"},
      {{}, " b ", "so_sure_question"},
      {{}, "\"c\"", "ending_normal_day"},
      {{}, "d", "ending_firestorm"},
      {{}, "a.", ""},
      {{}, "ab", ""},
      {{}, "aa", ""},
      {{}, "A)", ""},
      {{}, "", ""},
      {to_two, "a", "ending_bangers_sequel"},
      {to_two, "B", "neighbour_plan_question"},
      {to_two, "c", ""},
      {to_two, "d", ""},
  };
  for (const Case& c : cases) {
    PlayOptions o;
    o.answers = c.route;
    // The answer under test goes last, so a re-prompt finds no further input and the run ends with
    // still_asking set.
    o.answers.push_back(c.answer);
    // Snapshots can be left out because the checks below read just visited and last_screen.
    o.machine.record_snapshots = false;
    const PlayResult r = play(o);
    // visited[0] is the first question and every route answer adds one node. After the three
    // answers of to_two the question is visited[3] and its successor visited[4].
    const std::size_t at = c.route.size();  // index of the question under test
    ASSERT_GT(r.visited.size(), at) << c.answer;
    if (c.next.empty()) {
      EXPECT_TRUE(r.still_asking) << c.answer;
      EXPECT_EQ(r.visited.size(), at + 1) << c.answer;
      // An empty route stands for identity_question, which uses the long message, and to_two for a
      // question with the short one. A case with another route has to fit this choice.
      const std::string_view message = c.route.empty() ? kRepromptLong : kRepromptShort;
      EXPECT_EQ(row_text(r.last_screen, r.last_screen.cursor_row).substr(0, message.size() + 2),
                std::string(message) + "? ")
          << c.answer;
    } else {
      // This is a lower bound, not an exact size, because the play can go on past the next node,
      // as from an ending to end_screen.
      ASSERT_GT(r.visited.size(), at + 1) << c.answer;
      EXPECT_EQ(r.visited[at + 1], c.next) << c.answer;
    }
  }
}

TEST(AnswerCycleTest, ThreeWrongAnswersLeaveThreeRepromptLines) {
  for (bool long_message : {true, false}) {
    PlayOptions o;
    if (!long_message) o.answers = {"a"};  // family_question uses the short message
    // "e" lies just past the last option letter, and "yes" is more than one letter. The "b" that
    // follows is the valid answer that ends the re-prompting.
    for (const char* wrong : {"x", "yes", "e"}) o.answers.emplace_back(wrong);
    o.answers.emplace_back("b");
    const PlayResult r = play(o);
    const std::string next = long_message ? "so_sure_question" : "ending_restaurant";
    // The extra "a" on the short-message route puts one more node before the question, so its
    // successor moves from visited[1] to visited[2].
    const std::size_t index = long_message ? 1 : 2;
    ASSERT_GT(r.visited.size(), index);
    EXPECT_EQ(r.visited[index], next);
    // The screen just before the transfer: the question with its three re-prompt lines.
    const Snapshot* shown = last_snapshot(
        r, [](const Screen& s) { return screen_text(s).find("? e") != std::string::npos; });
    ASSERT_NE(shown, nullptr);
    const Screen* before = &shown->screen;
    const std::string_view message = long_message ? kRepromptLong : kRepromptShort;
    // Columns count from 1, so column 71 is index 70 in the substr below. The typed text comes
    // after the message, so these numbers depend on the message lengths.
    const int typed_col = long_message ? 71 : 65;
    // Each wrong answer brings one re-prompt line; the fourth read is still empty here.
    const int last = last_row_starting(*before, message);
    // Rows count from 1 as well, and the check keeps last - 3 on the screen.
    ASSERT_GT(last, 3);
    EXPECT_EQ(row_trimmed(*before, last - 3), "? x") << "the first, ordinary prompt";
    // "x" is missing here because it was typed at the ordinary prompt. Every re-prompt line
    // therefore holds the answer that came after the one it rejects.
    const char* typed[] = {"yes", "e", ""};
    for (int i = 0; i < 3; ++i) {
      // With last at row 10, the loop reads rows 8, 9 and 10.
      const int row = last - 2 + i;
      EXPECT_EQ(row_text(*before, row).substr(0, message.size() + 2), std::string(message) + "? ");
      // The extra character compared is a blank, so longer text in that place fails. For the empty
      // answer that one blank is the whole check.
      EXPECT_EQ(row_text(*before, row)
                    .substr(static_cast<std::size_t>(typed_col - 1),
                            std::string_view(typed[i]).size() + 1),
                std::string(typed[i]) + " ");
    }
  }
}

TEST(AnswerCycleTest, EnterThatCutAPauseIsAnEmptyFirstAnswer) {
  // identity_question's first 3-second pause begins at about 27.8 s.
  PlayOptions o;
  // Key times are in nanoseconds: 28.5 s falls about 0.7 s into the 3-second pause.
  o.keys = {{28'500'000'000, Key{KeyKind::enter}}};
  o.answers = {"c"};
  const PlayResult r = play(o);
  ASSERT_GE(r.visited.size(), 2U);
  EXPECT_EQ(r.visited[1], "ending_normal_day");
  const Snapshot* shown = first_snapshot(
      r, [](const Screen& s) { return first_row_starting(s, kRepromptLong + "?") != 0; });
  ASSERT_NE(shown, nullptr);
  const Screen* at_read = &shown->screen;
  const int row = last_row_starting(*at_read, kRepromptLong);
  // The row above the re-prompt holds a bare "?", which shows that the Enter was read as an empty
  // answer before "c" was.
  EXPECT_EQ(row_trimmed(*at_read, row - 1), "?");
}

// The typical path: a cool dad, divorced, learning javascript online.
TEST(EndScreenTest, TypicalPathToTheEnd) {
  PlayOptions o;
  // The empty fourth answer is the Enter that closes the end screen.
  o.answers = {"a", "c", "b", ""};
  const PlayResult r = play(o);
  EXPECT_EQ(r.exit_status, kExitEnd);
  const std::vector<std::string> want = {"identity_question", "family_question",
                                         "divorced_question", "ending_javascript", "end_screen"};
  EXPECT_EQ(r.visited, want);
  EXPECT_EQ(r.ending_title, "Unnecessarily Hostile ending #3");
  const Screen& s = r.last_screen;
  const int title = last_row_starting(s, "THE ");
  // The search gives 0 when no row matches, and row 1 would leave no row above the title to check.
  ASSERT_GT(title, 1);
  EXPECT_EQ(row_trimmed(s, title - 1), "");
  EXPECT_EQ(row_trimmed(s, title), end_line_of("ending_javascript"));
  EXPECT_EQ(row_trimmed(s, title + 1), "");
  EXPECT_EQ(row_trimmed(s, title + 2), "and yes im aware that the _ ending end is redundant.");
  EXPECT_EQ(row_trimmed(s, title + 3), "?");
  for (int col = 1; col <= 39; ++col) EXPECT_EQ(s.at(title, col).bg, 1) << col;
  EXPECT_EQ(s.at(title, 1).fg, 0);
}

TEST(EndScreenTest, TunesInOrderWithTheOctaveCarriedOver) {
  PlayOptions o;
  o.answers = {"a", "c", "b", ""};
  const PlayResult r = play(o);
  // One state serves all four tunes. Just the first string holds T120 and "<<", so a fresh state
  // per tune would lose the octave it sets.
  TuneState state;
  std::vector<TuneStep> want;
  for (std::string_view tune :
       {"T120<<e8e8f8g8g8f8e8d8c8c8d8e8e8d12d4", "e8e8f8g8g8f8e8d8c8c8d8e8d8c12c4",
        "d8d8e8c8d8e12f12e8c8d8e12f12e8d8c8d8p8", "e8e8f8g8g8f8e8d8c8c8d8e8d8c12c4"}) {
    for (const TuneStep& step : parse_tune(tune, state)) want.push_back(step);
  }
  ASSERT_EQ(r.sound.size(), 80U + want.size());  // the title's tones, then the tunes
  for (std::size_t i = 0; i < want.size(); ++i) {
    const SoundStep& got = r.sound[80 + i];
    EXPECT_EQ(got.freq, want[i].freq) << i;
    EXPECT_EQ(period_at(got.end) - period_at(got.start), want[i].periods) << i;
    // Step 79 + i is the one before 80 + i. The first tune note is skipped because its predecessor
    // is a title tone, and a gap is allowed there.
    if (i > 0) {
      EXPECT_EQ(got.start, r.sound[79 + i].end) << "no gap between tunes, " << i;
    }
  }
  // "? " comes while the last note of the fourth tune is still sounding.
  const Snapshot* prompt = first_snapshot(
      r, [](const Screen& s) { return s.cursor_visible && last_row_starting(s, "THE ") > 0; });
  ASSERT_NE(prompt, nullptr);
  EXPECT_LT(prompt->time, r.sound.back().end);
}

TEST(EndScreenTest, WrittenInTheColoursInForce) {
  PlayOptions o;
  // The route differs from the typical one in its third answer: "a" at divorced_question leads to
  // ending_sports.
  o.answers = {"a", "c", "a", ""};  // ending_sports changes to light grey on cyan
  const PlayResult r = play(o);
  EXPECT_EQ(r.exit_status, kExitEnd);
  EXPECT_EQ(r.ending_title, "Ambiguous Ending #6");
  const int title = last_row_starting(r.last_screen, "THE ");
  ASSERT_GT(title, 0);
  EXPECT_EQ(row_trimmed(r.last_screen, title), end_line_of("ending_sports"));
  // The cell holds the character, then foreground 7 and background 3. The line two rows down must
  // have the same colours, so the end screen does not reset them.
  EXPECT_EQ(r.last_screen.at(title, 1), (Cell{'T', 7, 3}));
  EXPECT_EQ(r.last_screen.at(title + 2, 1), (Cell{'a', 7, 3}));
}

TEST(EndScreenTest, EnterTypedDuringTheTunesEndsTheGame) {
  PlayOptions o;
  o.answers = {"a", "c", "b"};
  // The ending's 5-second pause, then about 16 s of tunes: an Enter typed during them.
  PlayResult first = play(PlayOptions{.answers = {"a", "c", "b", ""}});
  // A reference run with the ordinary empty answer supplies the end time, so the key below can be
  // placed relative to it.
  const Nanos end = first.end_time;
  // Five seconds before the end is well inside the 16 seconds or so of tunes.
  o.keys = {{end - 5'000'000'000, Key{KeyKind::enter}}};
  const PlayResult r = play(o);
  EXPECT_EQ(r.exit_status, kExitEnd);
  EXPECT_EQ(r.answers_used, 3U);
  // The early Enter waits for the prompt: an equal end time means that it did not cut the tunes
  // short.
  EXPECT_EQ(r.end_time, end);
}

TEST(StoryGraphTest, WholeGraphIsSound) {
  const std::vector<std::string> problems = story_graph().check();
  for (const std::string& p : problems) ADD_FAILURE() << p;
}

TEST(StoryGraphTest, CheckFindsBrokenRecords) {
  // This node is sound itself. Its two choices make ending_short and loop_question reachable, so
  // those two are reported for their own faults.
  const StoryNode first{.id = "identity_question",
                        .kind = Kind::question,
                        .options = {"(a) on", "(b) loop"},
                        .choices = {{'a', "ending_short"}, {'b', "loop_question"}},
                        .reprompt = Reprompt::long_message};
  const StoryNode short_text{
      .id = "ending_short", .kind = Kind::ending, .text = {narrative_line(5, "four")}};
  // The sole choice leads back to the node itself, so it is reachable but can never get to the end
  // screen.
  const StoryNode loop{.id = "loop_question",
                       .kind = Kind::question,
                       .options = {"(a) again"},
                       .choices = {{'a', "loop_question"}},
                       .reprompt = Reprompt::short_message};
  // No node leads here and its next names no node, so this one record must yield two reports.
  const StoryNode lost{.id = "lost_passage", .kind = Kind::passage, .next = "nowhere"};
  // The graph is built from the addresses of the local nodes, so they are declared before it and
  // outlive it.
  const StoryGraph graph({&first, &short_text, &loop, &lost});
  const std::vector<std::string> problems = graph.check();
  const std::string all = [&] {
    std::string joined;
    for (const std::string& p : problems) joined += p + "\n";
    return joined;
  }();
  for (const char* want :
       {"ending_short text: narrative of 4 characters, not 5",
        "ending_short: ending without a title", "lost_passage: transfer to missing node nowhere",
        "lost_passage: unreachable", "loop_question: no path to the end screen"}) {
    // The search is by substring in the joined text, so further reports and their order do not
    // matter.
    EXPECT_NE(all.find(want), std::string::npos) << want << "\n" << all;
  }
}

}  // namespace
}  // namespace cooldad
