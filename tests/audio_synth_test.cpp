// The speaker's synthesis and its step schedule, without any audio device.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <random>
#include <string>
#include <tuple>
#include <vector>

#include "audio_analysis.h"
#include "backends/audio/square_synth.h"
#include "backends/audio/step_player.h"

namespace cooldad {
namespace {

using audio_test::find_tones;
using audio_test::power_spectrum;
using audio_test::Tone;

constexpr float kA = SquareSynth::kAmplitude;
constexpr int kD = SquareSynth::kDelay;
constexpr std::size_t kFadeAndTail = 48 + 2 * kD;  // samples after a stop

std::vector<float> render(SquareSynth& synth, int n, int freq) {
  std::vector<float> out(n);
  synth.render(out.data(), n, freq);
  return out;
}

std::vector<float> tone(int rate, int freq, int n) {
  SquareSynth synth(rate);
  return render(synth, n, freq);
}

double max_step(const std::vector<float>& s, std::size_t from, std::size_t to) {
  double worst = 0;
  for (std::size_t i = std::max<std::size_t>(from, 1); i < to; ++i) {
    worst = std::max(worst, static_cast<double>(std::abs(s[i] - s[i - 1])));
  }
  return worst;
}

// ---- SquareSynth ----

struct ToneCase {
  int rate;
  int freq;
};

void PrintTo(const ToneCase& c, std::ostream* os) {
  *os << c.freq << " Hz at " << c.rate;
}

std::string tone_name(const testing::TestParamInfo<ToneCase>& info) {
  return std::to_string(info.param.freq) + "Hz_at_" + std::to_string(info.param.rate);
}

class SynthPitch : public testing::TestWithParam<ToneCase> {};

TEST_P(SynthPitch, SquareWaveAtTheAskedFrequencyAndLevel) {
  const auto [rate, freq] = GetParam();
  const auto s = tone(rate, freq, rate);
  std::vector<double> rising;
  for (int i = rate / 20; i < rate; ++i) {
    if (s[i - 1] < 0 && s[i] >= 0)
      rising.push_back(i - 1 + s[i - 1] / static_cast<double>(s[i - 1] - s[i]));
  }
  ASSERT_GT(rising.size(), 10U);
  const double measured =
      static_cast<double>(rising.size() - 1) * rate / (rising.back() - rising.front());
  EXPECT_NEAR(measured, freq, freq * 2e-4);

  // RMS over whole periods: a square wave's RMS equals its amplitude, less the partials the
  // band limit removes (a few per cent at 4 kHz, the fundamental alone near 8 kHz).
  double sum = 0;
  const auto from = static_cast<std::size_t>(rising.front());
  const auto to = static_cast<std::size_t>(rising.back());
  for (std::size_t i = from; i < to; ++i) sum += static_cast<double>(s[i]) * s[i];
  const double rms = std::sqrt(sum / static_cast<double>(to - from));
  if (freq <= 1000) {
    EXPECT_NEAR(rms, kA, kA * 0.02);
  } else {
    EXPECT_GT(rms, 0.85 * kA);
  }
  const float peak = *std::max_element(s.begin(), s.end(),
                                       [](float a, float b) { return std::abs(a) < std::abs(b); });
  EXPECT_LT(std::abs(peak), 1.3F * kA);  // overshoot only (a lone fundamental: 4/pi)
}

INSTANTIATE_TEST_SUITE_P(Tones, SynthPitch,
                         testing::Values(ToneCase{48000, 37}, ToneCase{48000, 300},
                                         ToneCase{48000, 1000}, ToneCase{48000, 4186},
                                         ToneCase{48000, 7902}, ToneCase{44100, 257},
                                         ToneCase{44100, 2000}),
                         tone_name);

class SynthAliasing : public testing::TestWithParam<ToneCase> {};

// Below 15 kHz nothing but the tone's own odd harmonics may sound: a partial above half the
// rate that folded back would show up there as a low tone.
TEST_P(SynthAliasing, NoFoldedPartialsBelow15kHz) {
  const auto [rate, freq] = GetParam();
  constexpr std::size_t kN = 16384;
  const auto s = tone(rate, freq, static_cast<int>(kN) + 2048);
  const auto power = power_spectrum(s.data() + 2048, kN);
  const double bin_hz = static_cast<double>(rate) / kN;
  double total = 0;
  double folded = 0;
  for (std::size_t b = 0; b < power.size(); ++b) {
    total += power[b];
    const double hz = static_cast<double>(b) * bin_hz;
    if (hz >= 15000) continue;
    const double harmonic = std::round((hz / freq - 1) / 2) * 2 + 1;  // nearest odd multiple
    if (harmonic >= 1 && std::abs(hz - harmonic * freq) < 8 * bin_hz) continue;
    folded += power[b];
  }
  ASSERT_GT(total, 0);
  EXPECT_LT(10 * std::log10(folded / total + 1e-30), -70.0) << freq << " Hz at " << rate;
}

INSTANTIATE_TEST_SUITE_P(HighTones, SynthAliasing,
                         testing::Values(ToneCase{48000, 20000}, ToneCase{44100, 20000},
                                         ToneCase{48000, 9001}, ToneCase{48000, 7902},
                                         ToneCase{48000, 3001}, ToneCase{44100, 5274}),
                         tone_name);

TEST(SquareSynth, SilenceIsExactlyZeroBeforeAfterAndAboveHalfTheRate) {
  SquareSynth synth(48000);
  const auto before = render(synth, 500, 0);
  EXPECT_TRUE(std::all_of(before.begin(), before.end(), [](float x) { return x == 0.0F; }));
  EXPECT_TRUE(synth.silent());

  render(synth, 1000, 440);
  EXPECT_FALSE(synth.silent());
  const auto after = render(synth, 1000, 0);
  // The fade (1 ms) and the step table's look-ahead and tail, then nothing at all.
  const std::size_t settle = kFadeAndTail;
  EXPECT_NE(after[0], 0.0F);
  EXPECT_TRUE(std::all_of(after.begin() + settle, after.end(), [](float x) { return x == 0.0F; }));
  EXPECT_TRUE(synth.silent());

  // No partial of a tone at or above half the rate fits below it: such a tone is silence.
  const auto ultrasonic = tone(48000, 30000, 2000);
  EXPECT_TRUE(std::all_of(ultrasonic.begin(), ultrasonic.end(), [](float x) { return x == 0.0F; }));
}

TEST(SquareSynth, SoundFadesInAndOutWithoutAClick) {
  // 37 Hz: its first edge comes 13 ms in, so the start and the stop are the only changes.
  SquareSynth synth(48000);
  auto s = render(synth, 300, 37);
  const auto tail = render(synth, 300, 0);
  s.insert(s.end(), tail.begin(), tail.end());
  // A bare band-limited jump from 0 to kA moves about kA/2 between two samples.
  EXPECT_LT(max_step(s, 0, s.size()), kA / 20);
  EXPECT_NEAR(s[kD + 100], kA, 0.01);  // at full level within the first few ms
}

TEST(SquareSynth, PhaseRunsOnAcrossFrequencyChanges) {
  // 100 samples of 300 Hz reach phase 0.625 (the low half) at sample 99. Carried on at
  // 600 Hz the wave stays low and rises 0.375 of a 600-Hz period (30 samples) later;
  // restarting the phase would jump high at once.
  SquareSynth synth(48000);
  auto s = render(synth, 100, 300);
  const auto next = render(synth, 200, 600);
  s.insert(s.end(), next.begin(), next.end());
  double first_rise = 0;
  for (std::size_t i = 101 + kD; i < s.size(); ++i) {
    if (s[i - 1] < 0 && s[i] >= 0) {
      first_rise = static_cast<double>(i - 1) + s[i - 1] / (s[i - 1] - s[i]);
      break;
    }
  }
  EXPECT_NEAR(first_rise, 129 + kD, 0.5);
  EXPECT_LT(max_step(s, 100 + kD - 10, 100 + kD + 10), kA / 20);  // no jump at the change
}

TEST(SquareSynth, BufferSizesDoNotChangeTheSound) {
  // A falling sweep with a silence, rendered whole and in ragged pieces.
  const std::vector<std::pair<int, int>> steps = {{440, 700}, {441, 33},    {1200, 2500}, {0, 300},
                                                  {37, 5000}, {19000, 400}, {0, 700}};
  SquareSynth whole(48000);
  SquareSynth pieces(48000);
  std::vector<float> a;
  std::vector<float> b;
  const int cuts[] = {1, 7, 480, 13, 64, 1023};
  std::size_t cut = 0;
  for (const auto& [freq, n] : steps) {
    const auto w = render(whole, n, freq);
    a.insert(a.end(), w.begin(), w.end());
    for (int done = 0; done < n;) {
      const int len = std::min(cuts[cut++ % std::size(cuts)], n - done);
      const auto p = render(pieces, len, freq);
      b.insert(b.end(), p.begin(), p.end());
      done += len;
    }
  }
  EXPECT_EQ(a, b);
}

// ---- StepPlayer ----

constexpr int kRate = 48000;
constexpr int kFrames = 480;
constexpr Nanos kBuffer = 10'000'000;
constexpr Nanos kLag = 15'000'000;
constexpr Nanos kMs = 1'000'000;
constexpr double kNsPerSample = 1e9 / kRate;

// A device that asks for buffers at chosen times and keeps what it gets, with the time it
// asked for each.
struct Device {
  StepPlayer player{kRate, kLag};
  std::vector<float> out;
  std::vector<Nanos> asked;

  void callback(Nanos now) {
    asked.push_back(now);
    out.resize(out.size() + kFrames);
    player.render(out.data() + out.size() - kFrames, kFrames, now);
  }
  // The sample position at which game time `t` should sound, had the device played every
  // buffer the moment it asked for it: the buffer asked at time q starts at q - lag.
  [[nodiscard]] double position_of(Nanos t) const {
    std::size_t k = 0;
    while (k + 1 < asked.size() && asked[k + 1] - kLag <= t) ++k;
    return static_cast<double>(k * kFrames) +
           static_cast<double>(t - (asked[k] - kLag)) / kNsPerSample + kD;
  }
};

constexpr Nanos kT0 = 5'000'000'000;

// The last sound of a tone that stops at sample position `at`: the 1-ms fade, then at most
// the step table's tail.
void expect_fades_out_at(double end, double at) {
  EXPECT_GE(end, at + 40);
  EXPECT_LE(end, at + 48 + kD + 1);
}

TEST(StepPlayer, StepsSoundAtTheirTimeAfterTheLagBackToBackAndApart) {
  Device dev;
  auto& p = dev.player;
  const SoundStep a{kT0 + 100 * kMs, kT0 + 270 * kMs, 300};
  const SoundStep b{a.end, kT0 + 440 * kMs, 257};
  const SoundStep c{kT0 + 600 * kMs, kT0 + 657 * kMs, 440};
  for (Nanos t = kT0; t < kT0 + 900 * kMs; t += kBuffer) {
    if (t == kT0 + 50 * kMs) {  // steps arrive ahead of their time, as the queue sends them
      ASSERT_TRUE(p.push(a));
      ASSERT_TRUE(p.push(b));
    }
    if (t == kT0 + 590 * kMs) {
      ASSERT_TRUE(p.push(c));
    }
    dev.callback(t);
    if (t == kT0 + 500 * kMs) {
      EXPECT_TRUE(p.idle());  // the 257-Hz tone has faded
    }
    if (t == kT0 + 590 * kMs) {
      EXPECT_FALSE(p.idle());  // c is waiting
    }
  }
  EXPECT_TRUE(p.idle());

  const auto tones = find_tones(dev.out, kRate, 100);
  ASSERT_EQ(tones.size(), 3U);
  const std::vector<SoundStep> want = {a, b, c};
  for (std::size_t k = 0; k < want.size(); ++k) {
    SCOPED_TRACE(k);
    EXPECT_NEAR(tones[k].freq, want[k].freq, want[k].freq * 0.002);
    EXPECT_NEAR(tones[k].begin, dev.position_of(want[k].start), k == 1 ? 3 : 1);
    const double end = dev.position_of(want[k].end);
    if (k == 0) {
      EXPECT_NEAR(tones[k].end, end, 3);
    } else {
      expect_fades_out_at(tones[k].end, end);
    }
  }
}

TEST(StepPlayer, ALateStepIsClippedAndAPassedOneIsDropped) {
  Device dev;
  for (int k = 0; k < 10; ++k) dev.callback(kT0 + k * kBuffer);
  // The next buffer starts at game time kT0 + 100 ms - lag = kT0 + 85 ms.
  const Nanos cursor = kT0 + 100 * kMs - kLag;
  ASSERT_TRUE(dev.player.push({cursor - 60 * kMs, cursor - 20 * kMs, 500}));  // over already
  ASSERT_TRUE(dev.player.push({cursor - 20 * kMs, cursor + 40 * kMs, 300}));  // half over
  for (int k = 10; k < 30; ++k) dev.callback(kT0 + k * kBuffer);
  const auto tones = find_tones(dev.out, kRate, 100);
  ASSERT_EQ(tones.size(), 1U);
  EXPECT_NEAR(tones[0].freq, 300, 1);
  EXPECT_EQ(tones[0].begin, 10 * kFrames + kD);  // from the first sample it can still have
  expect_fades_out_at(tones[0].end, dev.position_of(cursor + 40 * kMs));
}

TEST(StepPlayer, StopSilencesAtOnceDropsWhatIsQueuedAndLaterStepsPlay) {
  Device dev;
  auto& p = dev.player;
  ASSERT_TRUE(p.push({kT0, kT0 + 500 * kMs, 300}));
  ASSERT_TRUE(p.push({kT0 + 500 * kMs, kT0 + 900 * kMs, 400}));
  for (int k = 0; k < 20; ++k) dev.callback(kT0 + k * kBuffer);
  p.stop();
  const SoundStep later{kT0 + 400 * kMs, kT0 + 450 * kMs, 600};  // earlier than the dropped
  ASSERT_TRUE(p.push(later));
  const std::size_t stopped_at = dev.out.size();
  for (int k = 20; k < 80; ++k) dev.callback(kT0 + k * kBuffer);

  // Fade and tail after the stop, then silence until the new step.
  for (std::size_t i = stopped_at + kFadeAndTail; i < stopped_at + 2000; ++i) {
    ASSERT_EQ(dev.out[i], 0.0F) << i;
  }
  const auto tones = find_tones(dev.out, kRate, 100);
  ASSERT_EQ(tones.size(), 2U);
  EXPECT_NEAR(tones[0].freq, 300, 1);
  EXPECT_LE(tones[0].end, static_cast<double>(stopped_at + kFadeAndTail));
  EXPECT_NEAR(tones[1].freq, 600, 1);
  EXPECT_NEAR(tones[1].begin, dev.position_of(later.start), 1);
  expect_fades_out_at(tones[1].end, dev.position_of(later.end));
}

struct ClockCase {
  const char* name;
  double speed;  // the device's clock against the game's
  Nanos depth;   // how far ahead of its playback the device asks for a buffer
  Nanos late;    // asks come up to this much late (never early)
};

void PrintTo(const ClockCase& c, std::ostream* os) {
  *os << c.name;
}

class StepPlayerClock : public testing::TestWithParam<ClockCase> {};

// A minute of back-to-back 1-tick steps with a gap every 20, on a device that starts playing
// when its first buffer arrives, fills `depth` of buffers at once, then asks for each buffer
// `depth` before it plays (up to `late` later) and runs fast or slow: each step still sounds
// at a fixed latency (the lag and the device's depth) after its time, none is lost or doubled, and
// their lengths hold.
TEST_P(StepPlayerClock, KeepsStepsOnTheGameClock) {
  const ClockCase& c = GetParam();
  constexpr Nanos kTick = 56'642'000;
  const Nanos lag = kBuffer + c.late + 2 * kMs;
  StepPlayer player(kRate, lag);
  std::mt19937 rng(7);
  std::uniform_int_distribution<Nanos> shake(0, c.late);
  std::vector<SoundStep> steps;
  Nanos t = kT0 + 200 * kMs;
  for (int k = 0; k < 1000; ++k) {
    steps.push_back({t, t + kTick, 300 + (k % 2) * 100});
    t += kTick * (k % 20 == 19 ? 2 : 1);
  }
  std::vector<float> out;
  std::size_t next = 0;
  const Nanos first_ask = kT0;
  const double ns_per_played_sample = kNsPerSample / c.speed;
  for (std::size_t k = 0;; ++k) {
    const auto plays = static_cast<Nanos>(static_cast<double>(k * kFrames) * ns_per_played_sample);
    if (first_ask + plays > t + 500 * kMs) break;
    const Nanos now = std::max(first_ask, first_ask + plays - c.depth) + shake(rng);
    // Steps arrive just before their time, as the queue sends the first after a silence.
    while (next < steps.size() && steps[next].start < now + kMs)
      ASSERT_TRUE(player.push(steps[next++]));
    out.resize(out.size() + kFrames);
    player.render(out.data() + out.size() - kFrames, kFrames, now);
  }
  const auto tones = find_tones(out, kRate, 100);
  ASSERT_EQ(tones.size(), steps.size());
  // The device plays sample i at first_ask + i samples of its own clock.
  const auto heard = [&](double pos) {
    return static_cast<double>(first_ask) + (pos - kD) * ns_per_played_sample;
  };
  std::vector<double> latency;
  for (std::size_t k = 0; k < steps.size(); k += 20) {  // onsets after a gap are sharp
    latency.push_back(heard(tones[k].begin) - static_cast<double>(steps[k].start));
  }
  // The anchor's ask may come late by up to `late`, and the player leaves pace changes
  // under its dead band alone.
  for (const double l : latency) {
    EXPECT_NEAR(l, static_cast<double>(lag + c.depth), static_cast<double>(c.late + 5 * kMs));
  }
  for (std::size_t k = 0; k < steps.size(); ++k) {
    if (k % 20 == 19) continue;  // the last before a gap ends with the fade
    EXPECT_NEAR(tones[k].freq, steps[k].freq * c.speed, 1) << k;
    const double heard_length = (tones[k].end - tones[k].begin) * ns_per_played_sample;
    EXPECT_NEAR(heard_length, kTick, 1.0 * kMs) << k;
  }
}

INSTANTIATE_TEST_SUITE_P(Devices, StepPlayerClock,
                         testing::Values(ClockCase{"Exact", 1.0, 0, 0},
                                         ClockCase{"Late", 1.0, 0, 4 * kMs},
                                         ClockCase{"DeepAndLate", 1.0, 30 * kMs, 8 * kMs},
                                         ClockCase{"FastDeepAndLate", 1.0002, 30 * kMs, 4 * kMs},
                                         ClockCase{"SlowDeepAndLate", 0.9998, 30 * kMs, 4 * kMs},
                                         ClockCase{"SlightlyFast", 1.0001, 0, 0}),
                         [](const testing::TestParamInfo<ClockCase>& info) {
                           return std::string(info.param.name);
                         });

// A device that plays 2 % fast asks for game time the game has not reached yet; a note that
// the queue hands over at its start after a silence still plays whole, not cut by the time
// the device had already rendered as silence.
TEST(StepPlayer, ANoteHandedOverAtItsStartAfterASilencePlaysWhole) {
  constexpr double kSpeed = 1.02;
  StepPlayer player(kRate, kLag);
  std::vector<SoundStep> steps;
  for (int k = 0; k < 10; ++k) {
    const Nanos at = kT0 + 200 * kMs + static_cast<Nanos>(k) * 400 * kMs;
    steps.push_back({at, at + 100 * kMs, 300 + k * 20});
  }
  std::vector<float> out;
  std::size_t next = 0;
  for (std::size_t k = 0; k < 500; ++k) {
    const Nanos now = kT0 + static_cast<Nanos>(static_cast<double>(k * kBuffer) / kSpeed);
    while (next < steps.size() && steps[next].start <= now) ASSERT_TRUE(player.push(steps[next++]));
    out.resize(out.size() + kFrames);
    player.render(out.data() + out.size() - kFrames, kFrames, now);
  }
  const auto tones = find_tones(out, kRate, 100);
  ASSERT_EQ(tones.size(), steps.size());
  for (std::size_t k = 0; k < tones.size(); ++k) {
    EXPECT_NEAR(tones[k].freq, steps[k].freq, 1) << k;
    EXPECT_NEAR((tones[k].end - tones[k].begin) * kNsPerSample, 100 * kMs + kMs, 0.5 * kMs) << k;
  }
}

// After the device was paused (restart_clock) or stalled (no buffers for 2 s) the next
// step sounds at its time after the lag, not as late as the device fell behind.
TEST(StepPlayer, PicksUpTheClockAfterAPauseOrAStall) {
  for (const bool paused : {true, false}) {
    SCOPED_TRACE(paused ? "paused" : "stalled");
    Device dev;
    ASSERT_TRUE(dev.player.push({kT0 + 20 * kMs, kT0 + 70 * kMs, 300}));
    for (int k = 0; k < 20; ++k) dev.callback(kT0 + k * kBuffer);
    const Nanos resume = kT0 + 2200 * kMs + 3 * kMs;
    const SoundStep next{resume + 10 * kMs, resume + 60 * kMs, 500};
    ASSERT_TRUE(dev.player.push(next));
    if (paused) dev.player.restart_clock(true);
    const std::size_t resumed_at = dev.out.size();
    for (int k = 0; k < 20; ++k) dev.callback(resume + k * kBuffer);
    const auto tones = find_tones(dev.out, kRate, 100);
    ASSERT_EQ(tones.size(), 2U);
    EXPECT_NEAR(tones[1].freq, 500, 1);
    EXPECT_NEAR(tones[1].begin, resumed_at + (kLag + 10 * kMs) / kNsPerSample + kD, 1);
  }
}

struct OpenCase {
  const char* name;
  Nanos first_ask;  // after the first note's time: when the device (re)opened asks first
};

void PrintTo(const OpenCase& c, std::ostream* os) {
  *os << c.name;
}

class StepPlayerOpening : public testing::TestWithParam<std::tuple<OpenCase, int>> {};

// Three notes with rests between, the device resuming (it asks at its pace at once) as the
// first is due: a note that began before the device asked plays whole and late, the notes
// after it keep their lengths and rests, and the delay is taken back only in a long rest.
TEST_P(StepPlayerOpening, ALateStartPlaysWholeAndIsTakenBackOnlyInALongRest) {
  const auto& [c, rest_ms] = GetParam();
  const Nanos rest = rest_ms * kMs;
  StepPlayer player(kRate, kLag);
  std::vector<SoundStep> notes;
  Nanos at = kT0 + 3000 * kMs;
  for (int k = 0; k < 3; ++k) {
    notes.push_back({at, at + 100 * kMs, 300 + 100 * k});
    at += 100 * kMs + rest;
  }
  for (const SoundStep& n : notes) ASSERT_TRUE(player.push(n));
  player.restart_clock(false);
  const Nanos first = notes[0].start + c.first_ask;
  std::vector<float> out;
  for (Nanos now = first; now < at + 200 * kMs; now += kBuffer) {
    out.resize(out.size() + kFrames);
    player.render(out.data() + out.size() - kFrames, kFrames, now);
  }
  const auto tones = find_tones(out, kRate, 100);
  ASSERT_EQ(tones.size(), 3U);
  // The device plays sample i at `first` + i samples (plus its own buffer, left out here).
  const auto latency = [&](std::size_t k) {
    return static_cast<double>(first - notes[k].start) + (tones[k].begin - kD) * kNsPerSample;
  };
  const double late = static_cast<double>(std::max<Nanos>(c.first_ask - kLag, 0));
  EXPECT_NEAR(latency(0), static_cast<double>(kLag) + late, kNsPerSample * 1.5);
  const bool taken_back = rest >= StepPlayer::kLongRest + static_cast<Nanos>(late);
  for (std::size_t k = 0; k < 3; ++k) {
    SCOPED_TRACE(k);
    EXPECT_NEAR((tones[k].end - tones[k].begin) * kNsPerSample, 100 * kMs + kMs, 0.3 * kMs);
    if (k > 0) {
      EXPECT_NEAR(latency(k), static_cast<double>(kLag) + (taken_back ? 0 : late),
                  kNsPerSample * 1.5);
    }
  }
}

INSTANTIATE_TEST_SUITE_P(Resumes, StepPlayerOpening,
                         testing::Combine(testing::Values(OpenCase{"ARequestOwed", kMs / 10},
                                                          OpenCase{"AFullBuffer", kBuffer},
                                                          OpenCase{"AtTheLag", kLag},
                                                          OpenCase{"AboveTheLag", 45 * kMs}),
                                          testing::Values(20, 31, 63, 257)),
                         [](const testing::TestParamInfo<std::tuple<OpenCase, int>>& info) {
                           return std::string(std::get<0>(info.param).name) + "Rest" +
                                  std::to_string(std::get<1>(info.param));
                         });

TEST(StepPlayer, AFullRingRefusesStepsAndKeepsTheOnesItHas) {
  StepPlayer p(kRate, kLag);
  for (int k = 0; k < StepPlayer::kCapacity; ++k) {
    ASSERT_TRUE(p.push({kT0 + k * kMs, kT0 + (k + 1) * kMs, 100 + k}));
  }
  EXPECT_FALSE(p.push({kT0 + 5000 * kMs, kT0 + 5001 * kMs, 50}));
  std::vector<float> out(kFrames);
  p.render(out.data(), kFrames, kT0 + kLag - kBuffer);  // the device fills its buffer
  p.render(out.data(), kFrames, kT0 + kLag);            // plays the first 10 ms: ten steps done
  EXPECT_TRUE(p.push({kT0 + 5000 * kMs, kT0 + 5001 * kMs, 50}));
}

}  // namespace
}  // namespace cooldad
