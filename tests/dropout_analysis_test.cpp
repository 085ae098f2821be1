// The dropout checker on recordings made here: the step player's output for a schedule, as
// the sound server would record it, whole and with the faults a busy machine makes.
#include "dropout/dropout_analysis.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

#include "backends/audio/step_player.h"

namespace cooldad::dropout {
namespace {

constexpr int kRate = 48000;
constexpr Nanos kMs = 1'000'000;
constexpr Nanos kT0 = 1'000 * kMs;

// A sweep of three back-to-back steps, a held tone, and two notes with a gap between.
std::vector<SoundStep> schedule() {
  return {{kT0, kT0 + 57 * kMs, 37},
          {kT0 + 57 * kMs, kT0 + 113 * kMs, 38},
          {kT0 + 113 * kMs, kT0 + 170 * kMs, 39},
          {kT0 + 400 * kMs, kT0 + 1530 * kMs, 60},
          {kT0 + 1800 * kMs, kT0 + 2020 * kMs, 330},
          {kT0 + 2020 * kMs, kT0 + 2051 * kMs, 0},
          {kT0 + 2051 * kMs, kT0 + 2271 * kMs, 392}};
}

// The schedule played by the step player into 16-bit samples, with silence before.
std::vector<std::int16_t> record(const std::vector<SoundStep>& steps) {
  StepPlayer player(kRate, 15 * kMs);
  for (const SoundStep& s : steps) player.push(s);
  std::vector<float> out(480);
  std::vector<std::int16_t> samples;
  for (Nanos now = kT0 - 200 * kMs; now < steps.back().end + 300 * kMs; now += 10 * kMs) {
    player.render(out.data(), static_cast<int>(out.size()), now);
    for (const float x : out) samples.push_back(static_cast<std::int16_t>(std::lround(x * 32767)));
  }
  return samples;
}

std::string whats(const Report& r) {
  std::string s;
  for (const Finding& f : r.findings) s += f.what + " ";
  return s;
}

TEST(DropoutCheck, AWholeRecordingHasNoFindings) {
  const Report r = analyse(record(schedule()), kRate, schedule());
  EXPECT_EQ(r.tones, 4);
  EXPECT_EQ(whats(r), "");
  EXPECT_LT(r.worst_onset_ms, 1);
  EXPECT_LT(r.worst_length_ms, 1.5);  // the 1-ms fade
}

enum class Cut : std::uint8_t { zeros, drop, insert };

struct Fault {
  const char* name;
  double at_ms;   // from the first tone's onset in the recording
  double for_ms;  // zeros put in over the samples, samples cut out, or zeros put in between
  Cut cut;
  const char* want;
};

void PrintTo(const Fault& f, std::ostream* os) {
  *os << f.name;
}

// The samples with `for_ms` at `at_ms` (from the first onset) zeroed, cut out or put in.
std::vector<std::int16_t> cut(std::vector<std::int16_t> samples, double at_ms, double for_ms,
                              Cut how) {
  std::size_t first = 0;
  while (std::abs(samples[first]) <= 1000) ++first;
  const auto at =
      static_cast<std::ptrdiff_t>(first) + static_cast<std::ptrdiff_t>(at_ms * kRate / 1000);
  const auto n = static_cast<std::ptrdiff_t>(for_ms * kRate / 1000);
  switch (how) {
    case Cut::zeros:
      std::fill_n(samples.begin() + at, n, 0);
      break;
    case Cut::drop:
      samples.erase(samples.begin() + at, samples.begin() + at + n);
      break;
    case Cut::insert:
      samples.insert(samples.begin() + at, static_cast<std::size_t>(n), 0);
      break;
  }
  return samples;
}

class DropoutFaults : public testing::TestWithParam<Fault> {};

TEST_P(DropoutFaults, AreFound) {
  const Fault& f = GetParam();
  const Report r = analyse(cut(record(schedule()), f.at_ms, f.for_ms, f.cut), kRate, schedule());
  EXPECT_EQ(whats(r), f.want);
}

INSTANTIATE_TEST_SUITE_P(
    Recordings, DropoutFaults,
    testing::Values(Fault{"ZerosInAHeldTone", 900, 4.4, Cut::zeros, "break "},
                    Fault{"ZerosInTheSweep", 80, 2, Cut::zeros, "break "},
                    Fault{"APhaseJumpInANote", 2150, 2, Cut::drop, "break "},
                    // The server played silence and went on: nothing lost, the tone longer,
                    // and what follows as much later.
                    Fault{"SilenceInsertedInAHeldTone", 900, 5.3, Cut::insert, "stretch "},
                    Fault{"ANoteCutShort", 2250, 40, Cut::zeros, "length "},
                    // Every later note earlier: a step of the latency outside a long rest.
                    Fault{"ALatencyStepBetweenNotes", 2031, 8, Cut::drop, "step "},
                    // The tone that began while the device opened (the first) played late;
                    // its delay is taken back in the first long rest, once.
                    Fault{"TheStartsDelayTakenBackInALongRest", 300, 20, Cut::drop, ""}),
    [](const testing::TestParamInfo<Fault>& info) { return std::string(info.param.name); });

// The same delay taken back twice is a fault the second time.
TEST(DropoutCheck, OnlyOneStepBackAfterTheStart) {
  const auto samples = cut(cut(record(schedule()), 300, 20, Cut::drop), 1650, 10, Cut::drop);
  EXPECT_EQ(whats(analyse(samples, kRate, schedule())), "step ");
}

// After a pause the first note may come late, and the old player took the delay back in the
// next rest, shorter than half the rest between the notes that follow: each note is still
// found in its turn, the step reported as one, and no note broken or off its length.
TEST(DropoutCheck, ALatencyStepAfterAPauseIsAStepNotBreaks) {
  std::vector<SoundStep> steps = {{kT0, kT0 + 100 * kMs, 330}};
  for (int k = 0; k < 8; ++k) {
    const Nanos at = kT0 + 2500 * kMs + k * 254 * kMs;
    steps.push_back({at, at + 223 * kMs, 330 + k * 10});
  }
  std::vector<std::int16_t> samples = record(steps);
  // 16 ms late after the pause, then 21 ms earlier from the second note on.
  samples = cut(samples, 2400, 16, Cut::insert);
  samples = cut(samples, 2500 + 16 + 223 + 10, 21, Cut::drop);
  const Report r = analyse(samples, kRate, steps);
  EXPECT_EQ(whats(r), "resume step ");
  EXPECT_EQ(r.breaks, 0);
  EXPECT_EQ(r.off_length, 0);
  ASSERT_EQ(r.steps.size(), 2U);
  EXPECT_NEAR(r.steps[0].size, 16, 0.5);
  EXPECT_NEAR(r.steps[1].size, -21, 0.5);
  EXPECT_NEAR(r.worst_resume_ms, 16, 0.5);
}

// A gap the game left in a sweep's schedule (it handed the next tone over late) is told apart
// from a break: the recording follows the schedule.
TEST(DropoutCheck, AGapInASweepsScheduleIsTheGamesOwn) {
  std::vector<SoundStep> steps = schedule();
  for (std::size_t k = 1; k < 3; ++k) {
    steps[k].start += 3 * kMs;
    steps[k].end += 3 * kMs;
  }
  const Report r = analyse(record(steps), kRate, steps);
  EXPECT_EQ(whats(r), "late ");
  EXPECT_EQ(r.late, 1);
}

// A device whose clock runs fast plays more samples per second of the game's clock; the game
// follows it, so in its recording the notes drift later at the clock's pace. The check takes
// the clock from the onsets, up to a limit.
TEST(DropoutCheck, TakesTheDevicesClockFromTheOnsetsUpToALimit) {
  std::vector<SoundStep> steps;
  for (int k = 0; k < 40; ++k) {
    const Nanos at = kT0 + static_cast<Nanos>(k) * 150 * kMs;
    steps.push_back({at, at + 100 * kMs, 330 + (k % 3) * 30});
  }
  const std::vector<std::int16_t> exact = record(steps);
  struct Case {
    int every;  // one sample played twice in this many
    double ppm;
    bool within;  // the limit of 1000 ppm
  };
  for (const Case c : {Case{1250, 800, true}, Case{500, 2000, false}}) {
    SCOPED_TRACE(c.ppm);
    std::vector<std::int16_t> fast;
    for (std::size_t i = 0; i < exact.size(); ++i) {
      fast.push_back(exact[i]);
      if (i % static_cast<std::size_t>(c.every) == 0) fast.push_back(exact[i]);
    }
    Limits at_nominal;
    at_nominal.clock_ppm = 0;
    EXPECT_FALSE(analyse(fast, kRate, steps, at_nominal).steps.empty());
    const Report r = analyse(fast, kRate, steps);
    EXPECT_EQ(r.tones, 40);
    if (c.within) {
      EXPECT_EQ(whats(r), "");
      EXPECT_NEAR(r.clock_ppm, c.ppm, 50);
    } else {
      EXPECT_NE(whats(r).find("clock"), std::string::npos) << whats(r);
    }
  }
}

}  // namespace
}  // namespace cooldad::dropout
