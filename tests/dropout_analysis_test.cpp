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

struct Fault {
  const char* name;
  double at_ms;   // from the first tone's onset in the recording
  double for_ms;  // zeros put in, or samples dropped (a phase jump)
  bool drop;      // the samples are cut out instead of zeroed
  const char* want;
};

void PrintTo(const Fault& f, std::ostream* os) {
  *os << f.name;
}

class DropoutFaults : public testing::TestWithParam<Fault> {};

TEST_P(DropoutFaults, AreFound) {
  const Fault& f = GetParam();
  std::vector<std::int16_t> samples = record(schedule());
  std::size_t first = 0;
  while (std::abs(samples[first]) <= 1000) ++first;
  const auto at = first + static_cast<std::size_t>(f.at_ms * kRate / 1000);
  const auto n = static_cast<std::size_t>(f.for_ms * kRate / 1000);
  if (f.drop) {
    samples.erase(samples.begin() + static_cast<std::ptrdiff_t>(at),
                  samples.begin() + static_cast<std::ptrdiff_t>(at + n));
  } else {
    std::fill_n(samples.begin() + static_cast<std::ptrdiff_t>(at), n, 0);
  }
  const Report r = analyse(samples, kRate, schedule());
  EXPECT_NE(whats(r).find(f.want), std::string::npos) << whats(r);
}

INSTANTIATE_TEST_SUITE_P(Recordings, DropoutFaults,
                         testing::Values(Fault{"ZerosInAHeldTone", 900, 4.4, false, "break"},
                                         Fault{"ZerosInTheSweep", 80, 2, false, "break"},
                                         Fault{"APhaseJumpInAHeldTone", 1000, 3, true, "break"},
                                         Fault{"ANoteCutShort", 2250, 40, false, "length"},
                                         Fault{"ALateStartAfterASilence", 1795, 8, true, "onset"}),
                         [](const testing::TestParamInfo<Fault>& info) {
                           return std::string(info.param.name);
                         });

// After the device opens again its latency may differ by a few ms; the notes that follow are
// looked for at that latency, not mistaken for the tail of the note before.
TEST(DropoutCheck, NotesAfterAReopenAreFoundAtTheNewLatency) {
  const std::vector<SoundStep> steps = {{kT0, kT0 + 100 * kMs, 330},
                                        {kT0 + 2500 * kMs, kT0 + 2700 * kMs, 294},
                                        {kT0 + 2712 * kMs, kT0 + 2900 * kMs, 262},
                                        {kT0 + 2912 * kMs, kT0 + 3100 * kMs, 294}};
  std::vector<std::int16_t> samples = record(steps);
  // 8 ms more latency from the reopen on: silence put in before the second note.
  const auto at = static_cast<std::ptrdiff_t>(kRate * 2.4);
  samples.insert(samples.begin() + at, static_cast<std::size_t>(kRate * 8 / 1000), 0);
  const Report r = analyse(samples, kRate, steps);
  EXPECT_EQ(whats(r), "");
  EXPECT_EQ(r.tones, 4);
  EXPECT_NEAR(r.worst_reopen_ms, 8, 0.5);
  EXPECT_LT(r.worst_onset_ms, 1);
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
    EXPECT_NE(whats(analyse(fast, kRate, steps, at_nominal)).find("onset"), std::string::npos);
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
