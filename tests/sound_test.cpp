// The sound queue's timing and the tune notation, on the simulated clock.
#include "console/sound.h"

#include <gtest/gtest.h>

#include <functional>
#include <optional>
#include <vector>

#include "console/console_observer.h"
#include "sim/sim_platform.h"

namespace cooldad {
namespace {

constexpr double kPeriodMs = 2048.0 * 1000.0 / 1193180.0;

double ms(Nanos t) {
  return static_cast<double>(t) / 1e6;
}

class SoundTest : public ::testing::Test {
 protected:
  SimPlatform sim{SimPlatform::Options{.size = {43, 80}, .start_mode = ScreenMode::text43}};
  Console con{sim};
  Sound sound{con, sim};
};

TEST_F(SoundTest, FourOneTickTonesInARow) {
  std::vector<Nanos> returned;
  for (int i = 0; i < 4; ++i) {
    sound.tone(440, 1);
    returned.push_back(sim.now());
  }
  EXPECT_EQ(returned[0], 0);
  EXPECT_EQ(returned[1], 0);
  EXPECT_NEAR(ms(returned[2]), 56.6, 1.0);
  EXPECT_NEAR(ms(returned[3]), 113.3, 1.0);
  const auto& log = sim.sound_log();
  ASSERT_EQ(log.size(), 4U);
  for (std::size_t i = 1; i < log.size(); ++i) EXPECT_EQ(log[i].start, log[i - 1].end);
  EXPECT_NEAR(ms(log.back().end - log.front().start), 227, 1.0);
  EXPECT_LE(ms(log.front().start), kPeriodMs + 0.001);  // the burst starts on the next period
}

TEST_F(SoundTest, SweepIsBackToBackAndReturnsAPeriodBeforeItsNextToLastTone) {
  sound.sweep(37, 110);
  const auto& log = sim.sound_log();
  ASSERT_EQ(log.size(), 74U);
  for (std::size_t i = 0; i < log.size(); ++i) {
    EXPECT_EQ(log[i].freq, 37 + static_cast<int>(i));
    EXPECT_NEAR(ms(log[i].end - log[i].start), 33 * kPeriodMs, 0.001);
    if (i > 0) {
      EXPECT_EQ(log[i].start, log[i - 1].end);
    }
  }
  EXPECT_NEAR(ms(log[72].start - sim.now()), kPeriodMs, 0.001);
}

// A game thread that wakes late every time (a busy machine) leaves no gap in a sweep: its
// tones stay back to back, on the schedule of the first.
TEST(SoundHeldUp, ASweepStaysBackToBack) {
  class LateMachine final : public SimPlatform {
   public:
    using SimPlatform::SimPlatform;
    void wait(std::optional<Nanos> deadline) override {
      SimPlatform::wait(deadline ? std::optional<Nanos>(*deadline + 80'000'000) : deadline);
    }
  };
  LateMachine sim{SimPlatform::Options{.size = {43, 80}, .start_mode = ScreenMode::text43}};
  Console con{sim};
  Sound sound{con, sim};
  sound.sweep(37, 60);
  const auto& log = sim.sound_log();
  ASSERT_EQ(log.size(), 24U);
  for (std::size_t i = 1; i < log.size(); ++i) EXPECT_EQ(log[i].start, log[i - 1].end) << i;
}

TEST_F(SoundTest, InvalidTonesAreIllegal) {
  for (auto [freq, ticks] : {std::pair{36, 1}, {32768, 1}, {440, -1}}) {
    try {
      sound.tone(freq, ticks);
      ADD_FAILURE() << freq << " " << ticks;
    } catch (const IllegalFunctionCall& f) {
      EXPECT_EQ(f.where, "tone");
    }
  }
  EXPECT_NO_THROW(sound.tone(37, 1));
  EXPECT_NO_THROW(sound.tone(32767, 1));
}

struct Note {
  int freq;
  std::int64_t sound;
  std::int64_t gap;
};

std::vector<Note> notes_of(const std::vector<TuneStep>& steps) {
  std::vector<Note> notes;
  for (const TuneStep& s : steps) {
    if (s.articulation) {
      notes.back().gap = s.periods;
    } else {
      notes.push_back({s.freq, s.periods, 0});
    }
  }
  return notes;
}

TEST(TuneTest, NotationCases) {
  struct Case {
    const char* text;
    std::vector<int> freqs;
    std::int64_t first_sound;  // periods
    std::int64_t first_gap;
    int octave_after;
  };
  const Case cases[] = {
      {"c", {1047}, 262, 37, 4},  // quarter at tempo 120 in octave 4
      {"o2 c d e f g", {262, 294, 330, 349, 392}, 262, 37, 2},
      {"O2C#D-E+F-B#", {277, 277, 349, 330, 523}, 262, 37, 2},
      {"e8", {1319}, 130, 18, 4},   // eighth: 0.254 s
      {"e12", {1319}, 85, 12, 4},   // twelfth: 0.167 s
      {"e4.", {1319}, 393, 55, 4},  // a dot adds half
      {"e4..", {1319}, 459, 64, 4},
      {"L8 c c16", {1047, 1047}, 130, 18, 4},
      {"T240 c", {1047}, 130, 18, 4},
      {"O0 < c", {65}, 262, 37, 0},  // < at octave 0 stays at 0
      {"O6 > b", {7902}, 262, 37, 6},
      {"o 3 a", {880}, 262, 37, 3},         // blanks ignored
      {"C4 c4", {1047, 1047}, 262, 37, 4},  // either case
  };
  for (const Case& c : cases) {
    TuneState state;
    const auto notes = notes_of(parse_tune(c.text, state));
    ASSERT_EQ(notes.size(), c.freqs.size()) << c.text;
    for (std::size_t i = 0; i < notes.size(); ++i) EXPECT_EQ(notes[i].freq, c.freqs[i]) << c.text;
    EXPECT_EQ(notes[0].sound, c.first_sound) << c.text;
    EXPECT_EQ(notes[0].gap, c.first_gap) << c.text;
    EXPECT_EQ(state.octave, c.octave_after) << c.text;
  }
}

TEST(TuneTest, RestIsOneSilenceOfTheWholeLength) {
  TuneState state;
  const auto steps = parse_tune("p8", state);
  ASSERT_EQ(steps.size(), 1U);
  EXPECT_EQ(steps[0], (TuneStep{0, 150, false}));
}

TEST(TuneTest, InvalidTunesAreIllegal) {
  for (const char* text : {"x", "T31", "T256", "O7", "L0", "L65", "c65", "c0", "P0", "T", "O", "L",
                           "P", "c;", "MN", "c9999999999999"}) {
    TuneState state;
    try {
      parse_tune(text, state);
      ADD_FAILURE() << text;
    } catch (const IllegalFunctionCall& f) {
      EXPECT_EQ(f.where, "play_tune") << text;
    }
  }
}

TEST(TuneTest, EndScreenTunesCarryTheOctaveOver) {
  TuneState state;
  const auto first = notes_of(parse_tune("T120<<e8e8f8g8g8f8e8d8c8c8d8e8e8d12d4", state));
  EXPECT_EQ(state.octave, 2);
  const auto second = notes_of(parse_tune("e8e8f8g8g8f8e8d8c8c8d8e8d8c12c4", state));
  const auto third = notes_of(parse_tune("d8d8e8c8d8e12f12e8c8d8e12f12e8d8c8d8p8", state));
  const std::vector<int> want_first = {330, 330, 349, 392, 392, 349, 330, 294,
                                       262, 262, 294, 330, 330, 294, 294};
  ASSERT_EQ(first.size(), want_first.size());
  for (std::size_t i = 0; i < first.size(); ++i) {
    EXPECT_EQ(first[i].freq, want_first[i]) << i;
    const bool eighth = i < 13;
    EXPECT_EQ(first[i].sound, eighth ? 130 : (i == 13 ? 85 : 262)) << i;
    EXPECT_EQ(first[i].gap, eighth ? 18 : (i == 13 ? 12 : 37)) << i;
  }
  EXPECT_EQ(second.front().freq, 330);
  EXPECT_EQ(second.back().freq, 262);
  EXPECT_EQ(third.back().freq, 0);  // the closing rest
  for (const auto* tune : {&first, &second, &third}) {
    std::int64_t periods = 0;
    for (const Note& n : *tune) periods += n.sound + n.gap;
    EXPECT_NEAR(static_cast<double>(periods) * kPeriodMs / 1000.0, 4.0, 0.35);
  }
}

TEST_F(SoundTest, PlayTuneReturnsAsItsLastNoteIsDue) {
  sound.play_tune("T120 c8 d8 e4");
  const auto& log = sim.sound_log();
  ASSERT_EQ(log.size(), 6U);  // three notes and their silences
  // Returns once only the last note is left to start and the sounding step (the second
  // note) is within a period of its end.
  EXPECT_LE(sim.now(), log[2].end);
  EXPECT_GE(sim.now() + static_cast<Nanos>(kPeriodMs * 1e6) + 1, log[2].end);
  // The next tune follows on without a gap.
  sound.play_tune("c8");
  EXPECT_EQ(sim.sound_log()[6].start, log[5].end);
}

TEST_F(SoundTest, LongTuneWaitsWhileTheQueueIsFull) {
  sound.play_tune("L64 " + std::string(60, 'c'));
  const auto& log = sim.sound_log();
  // A note is queued only while fewer than 19 notes are waiting or sounding.
  for (std::size_t i = 0; i < log.size(); i += 2) {
    EXPECT_TRUE(log[i].freq != 0);
  }
  EXPECT_EQ(log.size(), 120U);
  EXPECT_GT(sim.now(), log[80].start);
}

// The simulated machine, keeping every sound shape the queue tells of.
class ShapeSim final : public SimPlatform {
 public:
  ShapeSim() : SimPlatform(Options{.size = {43, 80}, .start_mode = ScreenMode::text43}) {}
  struct Shapes final : ConsoleObserver {
    std::vector<SoundShape> told;
    void sound_began(const SoundShape& shape) override { told.push_back(shape); }
  } shapes;
};

// Each tone, sweep or run of tunes is told once, as it is queued, with the length that its
// steps then take on the speaker.
TEST(SoundShapes, EachSoundIsToldOnceWithTheLengthOfItsSteps) {
  using Kind = SoundShape::Kind;
  struct Case {
    const char* what;
    std::function<void(Sound&)> play;
    Kind kind;
    int from_hz;
    int to_hz;
    int tunes;
  };
  const std::vector<Case> cases = {
      {"a tone", [](Sound& s) { s.tone(60, 20); }, Kind::tone, 60, 0, 0},
      {"a rising sweep", [](Sound& s) { s.sweep(37, 110); }, Kind::sweep, 37, 110, 0},
      {"a falling sweep", [](Sound& s) { s.sweep(400, 200); }, Kind::sweep, 400, 200, 0},
      {"one tune", [](Sound& s) { s.play_tune("T120<<e8e8f8g8"); }, Kind::tunes, 0, 0, 1},
      {"a run of tunes",
       [](Sound& s) {
         s.play_tunes({"T200 c8 d8", "p4 e8", "c4"});
       },
       Kind::tunes, 0, 0, 3},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ShapeSim sim;
    Console con(sim, &sim.shapes);
    Sound sound(con, sim);
    c.play(sound);
    ASSERT_EQ(sim.shapes.told.size(), 1U);
    const SoundShape& told = sim.shapes.told[0];
    EXPECT_EQ(told.kind, c.kind);
    EXPECT_EQ(told.from_hz, c.from_hz);
    EXPECT_EQ(told.to_hz, c.to_hz);
    EXPECT_EQ(told.tunes, c.tunes);
    const auto& log = sim.sound_log();
    ASSERT_FALSE(log.empty());
    EXPECT_NEAR(static_cast<double>(told.millis), ms(log.back().end - log.front().start), 1.0);
    if (c.kind == Kind::sweep) {
      EXPECT_EQ(log.front().freq, c.from_hz);
      EXPECT_EQ(log.back().freq, c.to_hz);
    }
  }
}

TEST(SoundShapes, NothingIsToldForASilentToneNorForARefusedOne) {
  ShapeSim sim;
  Console con(sim, &sim.shapes);
  Sound sound(con, sim);
  sound.tone(440, 0);
  EXPECT_THROW(sound.tone(20, 5), IllegalFunctionCall);
  EXPECT_THROW(sound.play_tunes({"c8", "x"}), IllegalFunctionCall);  // after the first tune
  EXPECT_EQ(sim.sound_log().size(), 2U);                             // c8 and its silence
  EXPECT_TRUE(sim.shapes.told.empty());
  sound.tone(440, 2);  // no shape of a refused sound is left over for the next one
  ASSERT_EQ(sim.shapes.told.size(), 1U);
  EXPECT_EQ(sim.shapes.told[0].from_hz, 440);
}

}  // namespace
}  // namespace cooldad
