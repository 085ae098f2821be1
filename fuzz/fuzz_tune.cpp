// parse_tune and the sound queue fed arbitrary tunes, tones and waits. A tune's steps have
// positive lengths and frequencies of 37-32767 Hz or silence; the schedule sent to the
// platform is in time order without overlaps, a tune's steps back to back with the lengths
// parsed; play_tune returns with at most one tone left to start, the sounding step within a
// period of its end and the tune not yet over; tone waits the same way before queuing.
#include <fuzzer/FuzzedDataProvider.h>

#include <cstdint>
#include <string>
#include <vector>

#include "console/sound.h"
#include "fuzz_support.h"

namespace {

using namespace cooldad;

// One timer period in nanoseconds, and the slack of rounding to whole nanoseconds.
constexpr double kPeriodNanos = 2048e9 / 1193180.0;

bool same_state(const TuneState& a, const TuneState& b) {
  return a.tempo == b.tempo && a.octave == b.octave && a.length == b.length;
}

void check_state(const TuneState& s) {
  FUZZ_CHECK(s.tempo >= 32 && s.tempo <= 255 && s.octave >= 0 && s.octave <= 6 && s.length >= 1 &&
                 s.length <= 64,
             "tune state T" + std::to_string(s.tempo) + " O" + std::to_string(s.octave) + " L" +
                 std::to_string(s.length));
}

struct Checker {
  SimPlatform& sim;
  std::vector<bool> articulation;  // of each logged step

  // At `t`: at most `max_waiting` tones not yet started, the sounding step within a period
  // of its end.
  void check_nearly_done(Nanos t, std::size_t from, std::size_t to, std::size_t max_waiting,
                         const std::string& what) const {
    const auto& log = sim.sound_log();
    std::size_t waiting = 0;
    for (std::size_t i = from; i < to; ++i) {
      if (log[i].start > t) {
        waiting += articulation[i] ? 0 : 1;
      } else if (log[i].end > t) {
        FUZZ_CHECK(static_cast<double>(log[i].end - t) <= kPeriodNanos + 1,
                   what + ": the sounding step has " + std::to_string(log[i].end - t) + " ns left");
      }
    }
    FUZZ_CHECK(waiting <= max_waiting, what + ": " + std::to_string(waiting) + " tones waiting");
  }

  // The whole schedule: in order, no overlaps, positive lengths, frequencies in range.
  void check_log() const {
    const auto& log = sim.sound_log();
    for (std::size_t i = 0; i < log.size(); ++i) {
      const SoundStep& s = log[i];
      FUZZ_CHECK(s.start < s.end, "step " + std::to_string(i) + " has no length");
      FUZZ_CHECK(s.freq == 0 || (s.freq >= kMinFrequency && s.freq <= kMaxFrequency),
                 "step " + std::to_string(i) + " at " + std::to_string(s.freq) + " Hz");
      if (i > 0) {
        FUZZ_CHECK(s.start >= log[i - 1].end, "step " + std::to_string(i) + " overlaps");
      }
    }
  }
};

void check_length(const SoundStep& s, std::int64_t periods, const std::string& what) {
  const double want = static_cast<double>(periods) * kPeriodNanos;
  FUZZ_CHECK(static_cast<double>(s.end - s.start) >= want - 1.5 &&
                 static_cast<double>(s.end - s.start) <= want + 1.5,
             what + ": " + std::to_string(s.end - s.start) + " ns for " + std::to_string(periods) +
                 " periods");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  FuzzedDataProvider in(data, size);
  SimPlatform sim(fuzz::text43());
  Console con(sim);
  Sound sound(con, sim);
  Checker check{sim, {}};
  TuneState state;  // what the sound's own tune state must be
  for (int op = 0; op < 64 && in.remaining_bytes() > 0; ++op) {
    const std::size_t before = sim.sound_log().size();
    const Nanos called = sim.now();
    switch (in.ConsumeIntegralInRange(0, 3)) {
      case 0:
      case 1: {
        const std::string text = in.ConsumeRandomLengthString(300);
        const std::string what = "tune \"" + text + "\"";
        std::vector<TuneStep> steps;
        bool legal = true;
        try {
          steps = parse_tune(text, state);
        } catch (const IllegalFunctionCall&) {
          legal = false;
        }
        check_state(state);
        for (const TuneStep& s : steps) {
          FUZZ_CHECK(s.periods > 0, what + ": a step of no length");
          FUZZ_CHECK(s.freq == 0 || (s.freq >= kMinFrequency && s.freq <= kMaxFrequency),
                     what + ": a step at " + std::to_string(s.freq) + " Hz");
          FUZZ_CHECK(!s.articulation || s.freq == 0, what + ": a sounding articulation");
        }
        try {
          sound.play_tune(text);
          FUZZ_CHECK(legal, what + " played, but parse_tune refused it");
        } catch (const IllegalFunctionCall&) {
          FUZZ_CHECK(!legal, what + " refused, but parse_tune took it");
        }
        FUZZ_CHECK(same_state(sound.tune_state(), state), what + ": tune state differs");
        const auto& log = sim.sound_log();
        FUZZ_CHECK(log.size() - before == steps.size(),
                   what + ": " + std::to_string(log.size() - before) + " steps sent for " +
                       std::to_string(steps.size()));
        for (std::size_t i = 0; i < steps.size(); ++i) {
          const SoundStep& s = log[before + i];
          check.articulation.push_back(steps[i].articulation);
          FUZZ_CHECK(s.freq == steps[i].freq, what + ": frequency of step " + std::to_string(i));
          check_length(s, steps[i].periods, what + ", step " + std::to_string(i));
          if (i == 0) {
            FUZZ_CHECK(s.start >= called, what + ": starts before it was asked for");
          } else {
            FUZZ_CHECK(s.start == log[before + i - 1].end,
                       what + ": a gap before step " + std::to_string(i));
          }
        }
        if (!steps.empty()) {
          FUZZ_CHECK(log.back().end > sim.now(), what + ": returned after its last step");
          check.check_nearly_done(sim.now(), before, log.size(), 1, what);
        }
        break;
      }
      case 2: {
        const int freq = in.ConsumeIntegralInRange(0, 33000);
        const int ticks = in.ConsumeIntegralInRange(-1, 40);
        const std::string what = "tone " + std::to_string(freq) + "," + std::to_string(ticks);
        const bool legal = freq >= kMinFrequency && freq <= kMaxFrequency && ticks >= 0;
        try {
          sound.tone(freq, ticks);
          FUZZ_CHECK(legal, what + " played");
        } catch (const IllegalFunctionCall&) {
          FUZZ_CHECK(!legal, what + " refused");
        }
        const auto& log = sim.sound_log();
        FUZZ_CHECK(log.size() - before == (legal && ticks > 0 ? 1U : 0U), what + ": steps sent");
        if (log.size() > before) {
          check.articulation.push_back(false);
          FUZZ_CHECK(log.back().freq == freq, what + ": frequency");
          check_length(log.back(), std::int64_t{ticks} * kPeriodsPerTick, what);
          FUZZ_CHECK(log.back().start > sim.now(), what + ": queued in the past");
          // Queued once at most one earlier tone was waiting and the sounding one nearly done.
          check.check_nearly_done(sim.now(), 0, before, 1, what);
        }
        break;
      }
      default: {
        const auto gap = in.ConsumeIntegralInRange<Nanos>(0, 2'000'000'000);
        con.wait_until(sim.now() + gap);
        break;
      }
    }
    check.check_log();
  }
  return 0;
}
