// Reading a recording of the speaker against the sound queue's schedule: every tone's
// onset, length and frequency, breaks inside tones (runs of zeros, phase jumps), the steps of
// the latency, and gaps the game itself left in a sweep.
#pragma once

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "platform/platform.h"

namespace cooldad::dropout {

// A run of sound steps that follow each other without a gap: one tone to the listener,
// even where its frequency changes.
struct Burst {
  Nanos start = 0;
  Nanos end = 0;
  std::vector<SoundStep> steps;
};

inline std::vector<Burst> bursts_of(const std::vector<SoundStep>& schedule) {
  std::vector<Burst> bursts;
  for (const SoundStep& s : schedule) {
    if (s.freq <= 0 || s.end <= s.start) continue;
    if (bursts.empty() || bursts.back().end != s.start) bursts.push_back({s.start, s.start, {}});
    bursts.back().end = s.end;
    bursts.back().steps.push_back(s);
  }
  return bursts;
}

struct Finding {
  // "break" (samples lost inside a tone), "stretch" (the server played silence inside a tone and
  // went on: the tone as much longer), "length", "step" (the latency changed by more than
  // step_ms), "resume" (the first tone after a pause off the latency before), "late" (the game
  // handed a sweep's tone over late: a gap in the schedule itself), "frequency", "missing",
  // "clock".
  std::string what;
  double at_ms = 0;  // in the schedule, from its first tone
  double size = 0;   // ms off, ms of the break, or Hz off
};

struct Report {
  std::vector<Finding> findings;
  std::vector<Finding> steps;  // every change of latency, the allowed ones too
  int tones = 0;
  int breaks = 0;  // breaks and stretches
  int off_length = 0;
  int late = 0;                // gaps in the schedule inside a sweep
  double worst_onset_ms = 0;   // against the latency since its last step
  double worst_resume_ms = 0;  // of the first tone after a pause, against the latency before
                               // (late: positive)
  double worst_length_ms = 0;  // of a tone (burst) against its scheduled length
  double clock_ppm = 0;        // the device's clock against the game's, as the onsets show it
};

struct Limits {
  double onset_ms = 3;  // a latency change this large is a step
  // A step this large outside a catch-up is a finding: smaller ones are the player taking in
  // the device clock's pace in a silence, as designed.
  double step_ms = 5;
  // The first tone after a pause: the device thread and the uncork on a busy machine, and the
  // server's cycle, which at a large quantum takes most of it.
  double resume_ms = 10;
  // The latency may step only in a rest this long: a tone that began while the device opened
  // played late, and the delay is taken back in the first such rest (up to catch_up_ms).
  double long_rest_ms = 150;
  double catch_up_ms = 100;
  Nanos resume_gap = 2'200'000'000;  // silence after which the device has paused
  double length_ms = 3;
  int zero_run = 10;            // exact zeros inside a tone that make a break
  double level = 1000;          // |sample| that counts as sound (a tone peaks at about 8200)
  double jump_fraction = 0.25;  // a half-period this far off both neighbouring steps' is a jump
  double clock_ppm = 1000;      // the most a device's clock may be off the game's
  Nanos tick = 56'642'000;      // the length of a sweep's tones (±1 ms)
};

// An onset measured against the latency of its stretch of play, for the clock's fit.
struct Onset {
  double at_ms = 0;
  double off_ms = 0;
  int opening = 0;  // the stretch between two latency steps it belongs to
};

// How far the device's clock runs fast (positive) against the game's, in parts per
// million: the common slope of the onsets over each stretch between latency steps. A device
// plays at its own clock, and the game follows it to keep its latency: in the recording, which
// counts the device's samples, that shows as onsets that drift at the clock's pace.
inline double clock_ppm_of(const std::vector<Onset>& onsets) {
  double sxy = 0;
  double sxx = 0;
  for (std::size_t i = 0; i < onsets.size();) {
    std::size_t j = i;
    double mx = 0;
    double my = 0;
    for (; j < onsets.size() && onsets[j].opening == onsets[i].opening; ++j) {
      mx += onsets[j].at_ms;
      my += onsets[j].off_ms;
    }
    const auto n = static_cast<double>(j - i);
    mx /= n;
    my /= n;
    for (std::size_t k = i; k < j; ++k) {
      sxy += (onsets[k].at_ms - mx) * (onsets[k].off_ms - my);
      sxx += (onsets[k].at_ms - mx) * (onsets[k].at_ms - mx);
    }
    i = j;
  }
  return sxx > 0 ? sxy / sxx * 1e6 : 0;
}

// Gaps the game itself left in the schedule inside a sweep (1-tick tones 1 Hz apart).
inline void find_late_steps(const std::vector<SoundStep>& schedule, const Limits& limits,
                            Report& report) {
  const auto sweep_tone = [&](const SoundStep& s) {
    return s.freq > 0 && std::abs(s.end - s.start - limits.tick) < 1'000'000;
  };
  const SoundStep* last = nullptr;
  Nanos origin = 0;
  for (const SoundStep& s : schedule) {
    if (s.freq <= 0) continue;
    if (last == nullptr) origin = s.start;
    if (last != nullptr && sweep_tone(*last) && sweep_tone(s) &&
        std::abs(s.freq - last->freq) == 1 && s.start > last->end) {
      report.findings.push_back({"late", static_cast<double>(last->end - origin) / 1e6,
                                 static_cast<double>(s.start - last->end) / 1e6});
      ++report.late;
    }
    last = &s;
  }
}

// One reading at a device clock of `ppm`; the onsets it checked go to `onsets`. Tones are
// matched in order, each looked for after the one before was found, at the latency of the
// stretch of play it belongs to; the latency may step in a long rest (reported as a step).
inline Report analyse_at(const std::vector<std::int16_t>& samples, int rate,
                         const std::vector<SoundStep>& schedule, const Limits& limits, double ppm,
                         std::vector<Onset>* onsets) {
  Report report;
  report.clock_ppm = ppm;
  find_late_steps(schedule, limits, report);
  const std::vector<Burst> bursts = bursts_of(schedule);
  if (bursts.empty()) return report;
  const double per_ns = rate / 1e9 * (1 + ppm / 1e6);
  const auto loud = [&](std::size_t i) { return std::abs(samples[i]) > limits.level; };
  const Nanos origin = bursts.front().start;
  std::size_t first = 0;
  while (first < samples.size() && !loud(first)) ++first;
  if (first == samples.size()) {
    report.findings.push_back({"missing", 0, 0});
    return report;
  }
  const auto offset = static_cast<double>(first);  // sample of the first tone's onset
  const auto pos_of = [&](Nanos t) { return offset + static_cast<double>(t - origin) * per_ns; };
  const double samples_per_ms = rate / 1000.0;
  const double window = 30 * samples_per_ms;  // how far from its time a tone is looked for
  const double long_rest = limits.long_rest_ms * samples_per_ms;
  const auto end_of = static_cast<double>(samples.size());

  double latency = 0;         // samples, since the first tone
  bool may_catch_up = false;  // no step back since an opening or a pause
  int stretch = 0;
  std::size_t searched = 0;  // tones are looked for after the last one found
  for (std::size_t n = 0; n < bursts.size(); ++n) {
    const Burst& b = bursts[n];
    ++report.tones;
    const double at = static_cast<double>(b.start - origin) / 1e6;
    const double want_on = pos_of(b.start) + latency;
    const double length = pos_of(b.end) - pos_of(b.start);
    const double rest = n == 0 ? 0 : pos_of(b.start) - pos_of(bursts[n - 1].end);
    const bool after_long_rest = n > 0 && rest >= long_rest;
    const bool resumed = n > 0 && b.start - bursts[n - 1].end > limits.resume_gap;
    const double next_rest =
        n + 1 == bursts.size() ? window : pos_of(bursts[n + 1].start) - pos_of(b.end);
    // Tones are matched in order: a tone's onset is the first after the last tone's end, at
    // most a rest's length early (a latency step) and a window late.
    const double ahead = after_long_rest ? 2 * window : std::min(window, length);
    // The onset is the first sound after a short quiet, so that the tail of a tone that went
    // on longer is not taken for it.
    const auto quiet_of = [&](double gap) {
      return static_cast<std::size_t>(std::max(1.0, std::min(samples_per_ms, gap / 4)));
    };
    const std::size_t quiet = quiet_of(rest);
    auto i = n == 0 ? first
                    : std::max(searched, static_cast<std::size_t>(std::max(0.0, want_on - rest)));
    const auto on_limit = static_cast<std::size_t>(std::min(end_of, want_on + ahead));
    std::size_t silent = 0;
    for (std::size_t k = i; k-- > 0 && silent < quiet && !loud(k);) ++silent;
    if (n == 0) silent = quiet;
    for (; i < on_limit; ++i) {
      if (!loud(i)) {
        ++silent;
      } else if (silent >= quiet) {
        break;
      } else {
        silent = 0;
      }
    }
    if (i >= on_limit) {
      report.findings.push_back({"missing", at, 0});
      continue;
    }
    const std::size_t on = i;
    double onset_ms = (static_cast<double>(on) - want_on) / samples_per_ms;
    if (resumed) {
      if (std::abs(onset_ms) > std::abs(report.worst_resume_ms)) report.worst_resume_ms = onset_ms;
      if (std::abs(onset_ms) > limits.resume_ms) {
        report.findings.push_back({"resume", at, onset_ms});
      }
    }
    if (n == 0 || resumed) may_catch_up = true;
    if (n > 0 && std::abs(onset_ms) > limits.onset_ms) {
      // The latency has changed: in a long rest after an opening or a pause the delay a tone
      // that began while the device opened played with is taken back; any other change is a
      // fault (the first tone after a pause has its own limit).
      report.steps.push_back({"step", at, onset_ms});
      const bool catch_up =
          may_catch_up && after_long_rest && onset_ms < 0 && -onset_ms <= limits.catch_up_ms;
      if (catch_up) may_catch_up = false;
      if (!catch_up && !resumed && std::abs(onset_ms) > limits.step_ms) {
        report.findings.push_back({"step", at, onset_ms});
      }
      latency += onset_ms * samples_per_ms;
      onset_ms = 0;
      ++stretch;
    } else if (n > 0 && !resumed) {
      report.worst_onset_ms = std::max(report.worst_onset_ms, std::abs(onset_ms));
      if (onsets != nullptr) onsets->push_back({at, onset_ms, stretch});
    }
    // The end is looked for from the tone's own onset, up to halfway to the next tone.
    const double tone_off = static_cast<double>(on) + length;
    const auto off_limit =
        static_cast<std::size_t>(std::min(end_of, tone_off + std::min(window, next_rest / 2)));
    const std::size_t need = quiet_of(next_rest);
    std::size_t off = off_limit;  // one past the last loud sample
    if (off > on && loud(off - 1)) {
      // Either this tone goes on past the limit, or the next one began before it.
      std::size_t sound = off;
      while (sound > on && loud(sound - 1)) --sound;
      std::size_t rest_start = sound;
      while (rest_start > on && !loud(rest_start - 1)) --rest_start;
      if (sound - rest_start >= need && static_cast<double>(rest_start) > on + length / 2) {
        off = rest_start;  // the next tone came early
      } else {
        // This one goes on (late, or lengthened): to its end, or to where the next would begin.
        const auto cap = static_cast<std::size_t>(
            std::min(end_of, tone_off + std::max(window, next_rest - static_cast<double>(need))));
        std::size_t run = 0;
        while (off < cap && run < need) run = loud(off++) ? 0 : run + 1;
        off -= run;
      }
    } else {
      while (off > on && !loud(off - 1)) --off;
    }
    searched = off;
    const double length_ms = (static_cast<double>(off - on) - length) / samples_per_ms;

    // Inside the tone, away from its edges: zeros, and half-periods that fit no step.
    const double shift = static_cast<double>(on) - pos_of(b.start);  // this tone's own latency
    const auto step_at = [&](double pos) -> const SoundStep* {
      const double t = static_cast<double>(origin) + (pos - offset - shift) / per_ns;
      for (const SoundStep& s : b.steps) {
        if (t < static_cast<double>(s.end)) return &s;
      }
      return &b.steps.back();
    };
    const auto edge = static_cast<std::size_t>(2 * samples_per_ms);
    const std::size_t from = on + edge;
    const std::size_t to = off > on + 2 * edge ? off - edge : from;
    std::vector<Finding> holes;  // runs of zeros
    int zeros = 0;
    double last_cross = -1;
    int side = 0;
    struct Measure {
      double sum = 0;
      int n = 0;
    };
    std::vector<Measure> measures(b.steps.size());
    for (std::size_t k = from; k < to; ++k) {
      if (samples[k] == 0) {
        if (++zeros == limits.zero_run) {
          std::size_t end = k;
          while (end < to && samples[end] == 0) ++end;
          holes.push_back({"break", at + static_cast<double>(k + 1 - zeros - on) / samples_per_ms,
                           static_cast<double>(end - (k + 1 - zeros)) / samples_per_ms});
          k = end;
          zeros = 0;
          last_cross = -1;
          side = 0;
          continue;
        }
      } else {
        zeros = 0;
      }
      const int now = samples[k] > 2000 ? 1 : samples[k] < -2000 ? -1 : 0;
      if (now == 0 || now == side) continue;
      const bool crossed = side != 0;  // the first side seen is no crossing
      side = now;
      if (!crossed) continue;
      const auto cross = static_cast<double>(k);
      if (last_cross >= 0) {
        const double half = cross - last_cross;
        const SoundStep* a = step_at(last_cross);
        const SoundStep* c = step_at(cross);
        const double want_a = rate / (2.0 * a->freq);
        const double want_c = rate / (2.0 * c->freq);
        if (std::abs(half - want_a) > limits.jump_fraction * want_a &&
            std::abs(half - want_c) > limits.jump_fraction * want_c) {
          report.findings.push_back({"break",
                                     at + (last_cross - static_cast<double>(on)) / samples_per_ms,
                                     half / samples_per_ms});
          ++report.breaks;
        } else if (a == c) {
          Measure& m = measures[static_cast<std::size_t>(a - b.steps.data())];
          m.sum += half;
          ++m.n;
        }
      }
      last_cross = cross;
    }
    // Silence the tone is as much longer by was put in by the server, and the rest of the
    // tone came after it: the latency is that much longer from there on.
    double held = 0;
    for (const Finding& h : holes) held += h.size;
    const bool stretched = !holes.empty() && std::abs(length_ms - held) < held / 2;
    for (Finding h : holes) {
      if (stretched) h.what = "stretch";
      report.findings.push_back(h);
      ++report.breaks;
    }
    const double off_ms = stretched ? length_ms - held : length_ms;
    if (stretched) latency += held * samples_per_ms;
    report.worst_length_ms = std::max(report.worst_length_ms, std::abs(off_ms));
    if (std::abs(off_ms) > limits.length_ms) {
      report.findings.push_back({"length", at, off_ms});
      ++report.off_length;
    }
    for (std::size_t s = 0; s < b.steps.size(); ++s) {
      if (measures[s].n < 2) continue;
      const double freq = rate / (2.0 * measures[s].sum / measures[s].n);
      const double want = b.steps[s].freq;
      if (std::abs(freq - want) > std::max(1.0, 0.015 * want)) {
        report.findings.push_back(
            {"frequency", static_cast<double>(b.steps[s].start - origin) / 1e6, freq - want});
      }
    }
  }
  return report;
}

// `samples` at `rate` Hz, recorded from the speaker's output; `schedule` on the game clock.
// The first tone's onset in the recording fixes the offset between the two; the device's
// clock is taken from the onsets (up to limits.clock_ppm off the game's; "clock" beyond).
inline Report analyse(const std::vector<std::int16_t>& samples, int rate,
                      const std::vector<SoundStep>& schedule, const Limits& limits = {}) {
  std::vector<Onset> onsets;
  analyse_at(samples, rate, schedule, limits, 0, &onsets);
  const double ppm = clock_ppm_of(onsets);
  Report report = analyse_at(samples, rate, schedule, limits,
                             std::clamp(ppm, -limits.clock_ppm, limits.clock_ppm), nullptr);
  if (std::abs(ppm) > limits.clock_ppm) report.findings.push_back({"clock", 0, ppm});
  return report;
}

}  // namespace cooldad::dropout
