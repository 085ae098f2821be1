// A reading pace: pauses that last until a listener has heard what came before them, on the
// simulated clock; and the game's own timing when there is none.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "console/console.h"
#include "console/line_stream.h"
#include "ending_routes.h"
#include "game/run.h"
#include "sim/sim_platform.h"

namespace cooldad {
namespace {

constexpr Nanos kSecond = 1'000'000'000;

// Keeps each line with the virtual time it was delivered at.
struct TimedLines final : LineSink {
  explicit TimedLines(SimPlatform& sim, int pace) : sim(sim), pace(pace) {}
  SimPlatform& sim;
  int pace;
  std::vector<std::pair<Nanos, std::string>> lines;
  void line(const Line& l) override { lines.emplace_back(sim.now(), l.text()); }
  void waiting(const Line& /*open*/) override {}
  int reading_pace() override { return pace; }
  [[nodiscard]] Nanos time_of(std::string_view text) const {
    const auto it =
        std::find_if(lines.begin(), lines.end(), [&](const auto& l) { return l.second == text; });
    EXPECT_NE(it, lines.end()) << text;
    return it == lines.end() ? -1 : it->first;
  }
};

std::string words(int n) {
  std::string text;
  for (int i = 0; i < n; ++i) text += (i == 0 ? "" : " ") + std::string("word");
  return text;
}

SimPlatform::Options text_screen() {
  return {.size = {43, 80}, .start_mode = ScreenMode::text43};
}

TEST(ReadingPace, APauseLastsAtLeastAsLongAsReadingWhatCameSinceThePauseOrReadBefore) {
  struct Case {
    const char* what;
    int pace;  // words a minute; 0 for none
    std::function<void(Console&, LineStream&)> write;
    int seconds;  // the pause's own
    Nanos lasts;
  };
  const Nanos one_tick_pause = ticks_to_nanos(pause_ticks(1));
  const Nanos two_tick_pause = ticks_to_nanos(pause_ticks(2));
  const Case cases[] = {
      {"no pace: the pause's own time, however long the text", 0,
       [](Console& c, LineStream&) { c.write_line(words(90)); }, 2, two_tick_pause},
      {"a short text: the pause's own time", 180,
       [](Console& c, LineStream&) { c.write_line(words(5)); }, 2, two_tick_pause},
      {"30 words at 180 a minute: 10 seconds", 180,
       [](Console& c, LineStream&) { c.write_line(words(30)); }, 2, 10 * kSecond},
      {"30 words at 360 a minute: 5 seconds", 360,
       [](Console& c, LineStream&) { c.write_line(words(30)); }, 1, 5 * kSecond},
      {"words written in pieces count once, a line end parts them", 60,
       [](Console& c, LineStream&) {
         c.write_text("THE ");
         c.write_text("Happy");
         c.write_line(" END");
         c.write_line("again");
       },
       0, 4 * kSecond},
      {"only what came after the pause before", 60,
       [](Console& c, LineStream&) {
         c.write_line(words(30));
         c.pause(0);
         c.write_line(words(2));
       },
       0, 2 * kSecond},
      {"only what came after the read before", 180,
       [](Console& c, LineStream&) {
         c.write_line(words(30));
         c.read_answer("", "[Answer a, or b]");
         c.write_line(words(2));
       },
       1, one_tick_pause},
      {"a caption is heard too", 60,
       [](Console&, LineStream& s) {
         s.sound_began({.kind = SoundShape::Kind::tunes, .tunes = 3, .millis = 12'300});
       },
       0, 7 * kSecond},  // [Sound: three tunes play for 12 seconds]
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    SimPlatform sim(text_screen());
    TimedLines sink(sim, c.pace);
    LineStream stream(sink);
    Console console(sim, &stream);
    sim.answer("a");
    c.write(console, stream);
    const Nanos from = sim.now();
    console.pause(c.seconds);
    EXPECT_EQ(sim.now() - from, c.lasts);
  }
}

TEST(ReadingPace, AnEmptyLineEndsAStretchedPauseAndIsUsedUpALineWithTextStaysTyped) {
  struct Case {
    int pace;
    std::string typed;  // during the pause, at 3 seconds
    std::string answer;
  };
  const Case cases[] = {
      {180, "", "b"},   // Enter alone: the pause ends, the next line answers
      {180, "c", "c"},  // a line with text ends it and stays typed
      {0, "", ""},      // without a pace Enter stays typed, an empty answer
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.pace) + " '" + c.typed + "'");
    SimPlatform sim(text_screen());
    TimedLines sink(sim, c.pace);
    LineStream stream(sink);
    Console console(sim, &stream);
    console.write_line(words(60));  // 20 seconds at 180 a minute
    const Nanos from = sim.now();
    sim.type_at(from + 3 * kSecond, c.typed);
    sim.answer("b");
    console.pause(c.pace == 0 ? 5 : 1);
    EXPECT_EQ(sim.now() - from, 3 * kSecond);
    EXPECT_EQ(console.read_answer(""), c.answer);
  }
}

// One route, played with and without a pace: the end screen's line waits for the ending's
// text to be heard; without a pace the timing and the sound are the game's own.
TEST(ReadingPace, TheEndScreenComesOnceTheEndingHasBeenHeard) {
  const routes::Ending& route = routes::route_to("ending_homestead");  // a long ending text
  struct Played {
    std::vector<std::pair<Nanos, std::string>> lines;
    std::vector<SoundStep> sound;
    Nanos end = 0;
  };
  const auto play = [&](int pace, bool observed) {
    SimPlatform sim(SimPlatform::Options{.grant_size_request = true});
    TimedLines sink(sim, pace);
    LineStream stream(sink);
    for (const std::string& a : route.answers) sim.answer(a);
    sim.answer("");
    RunHooks hooks;
    if (observed) hooks.observer = &stream;
    EXPECT_EQ(run_program(sim, sim, hooks), kExitEnd);
    return Played{sink.lines, sim.sound_log(), sim.now()};
  };
  const Played alone = play(0, false);
  const Played unpaced = play(0, true);
  EXPECT_EQ(unpaced.end, alone.end);
  EXPECT_EQ(unpaced.sound, alone.sound);

  const Played paced = play(180, true);
  const std::string end_line = "THE " + route.title() + " END";
  const auto at = [](const Played& p, std::string_view text) {
    const auto it = std::find_if(p.lines.begin(), p.lines.end(),
                                 [&](const auto& l) { return l.second == text; });
    EXPECT_NE(it, p.lines.end()) << text;
    return it;
  };
  // The ending's text: the lines after the last answer up to the end screen's line.
  const auto end_it = at(paced, end_line);
  auto first = end_it;
  while (first != paced.lines.begin() && (first - 1)->second.rfind("? ", 0) != 0) --first;
  int count = 0;
  for (auto it = first; it != end_it; ++it) {
    bool in_word = false;
    for (const char ch : it->second) {
      if (ch != ' ' && !in_word) ++count;
      in_word = ch != ' ';
    }
  }
  ASSERT_GT(count, 0);
  EXPECT_GE(end_it->first - first->first, count * 60 * kSecond / 180);
  EXPECT_GT(paced.end, unpaced.end);
}

}  // namespace
}  // namespace cooldad
