// Reading a recording of the speaker against the sound queue's schedule: every tone's
// onset, length and frequency, and breaks inside tones (runs of zeros, phase jumps).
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
  std::string what;  // "break", "length", "onset", "reopen", "frequency", "missing"
  double at_ms = 0;  // in the schedule, from its first tone
  double size = 0;   // ms off, ms of the break, or Hz off
};

struct Report {
  std::vector<Finding> findings;
  int tones = 0;
  int breaks = 0;
  int off_length = 0;
  double worst_onset_ms = 0;   // against the latency since the device opened
  double worst_reopen_ms = 0;  // of the first tone after the device opened again
  double worst_length_ms = 0;  // of a tone (burst) against its scheduled length
  double clock_ppm = 0;        // the device's clock against the game's, as the onsets show it
};

struct Limits {
  double onset_ms = 3;               // against the latency since the device opened
  double reopen_ms = 10;             // a device opened again: the server may split its latency anew
  Nanos reopen_gap = 2'200'000'000;  // silence after which the device has closed
  double length_ms = 3;
  int zero_run = 10;            // exact zeros inside a tone that make a break
  double level = 1000;          // |sample| that counts as sound (a tone peaks at about 8200)
  double jump_fraction = 0.25;  // a half-period this far off both neighbouring steps' is a jump
  double clock_ppm = 1000;      // the most a device's clock may be off the game's
};

// An onset measured against the latency since the device opened, for the clock's fit.
struct Onset {
  double at_ms = 0;
  double off_ms = 0;
  int opening = 0;  // which opening of the device it belongs to
};

// How far the device's clock runs fast (positive) against the game's, in parts per
// million: the common slope of the onsets over each opening of the device. A device plays
// at its own clock, and the game follows it to keep its latency: in the recording, which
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

// One reading at a device clock of `ppm`; the onsets it checked go to `onsets`.
inline Report analyse_at(const std::vector<std::int16_t>& samples, int rate,
                         const std::vector<SoundStep>& schedule, const Limits& limits, double ppm,
                         std::vector<Onset>* onsets) {
  Report report;
  report.clock_ppm = ppm;
  const std::vector<Burst> bursts = bursts_of(schedule);
  if (bursts.empty()) return report;
  const double per_ns = rate / 1e9 * (1 + ppm / 1e6);
  const auto loud = [&](std::size_t i) { return std::abs(samples[i]) > limits.level; };
  const auto ms = [](double samples_or_ns, double scale) { return samples_or_ns / scale; };
  const Nanos origin = bursts.front().start;
  std::size_t first = 0;
  while (first < samples.size() && !loud(first)) ++first;
  if (first == samples.size()) {
    report.findings.push_back({"missing", 0, 0});
    return report;
  }
  const auto offset = static_cast<double>(first);  // sample of the first tone's onset
  const auto pos_of = [&](Nanos t) { return offset + static_cast<double>(t - origin) * per_ns; };
  const double window = 0.030 * rate;  // how far from its time a tone's edge is looked for
  const double samples_per_ms = rate / 1000.0;

  double base_ms = 0;  // the latency since the device last opened, against the first
  bool rebase = true;  // the first tone too may have begun while the device opened
  int opening = 0;
  for (std::size_t n = 0; n < bursts.size(); ++n) {
    const Burst& b = bursts[n];
    ++report.tones;
    const double at = static_cast<double>(b.start - origin) / 1e6;
    // Where the tone should be at the latency seen since the device last opened.
    const double latency = base_ms * samples_per_ms;
    const double want_on = pos_of(b.start) + latency;
    const double want_off = pos_of(b.end) + latency;
    // Edges are looked for no further than halfway to the neighbouring tones.
    const double before =
        n == 0 ? window : std::min(window, (want_on - latency - pos_of(bursts[n - 1].end)) / 2);
    const double after =
        n + 1 == bursts.size()
            ? window
            : std::min(window, (pos_of(bursts[n + 1].start) + latency - want_off) / 2);
    auto i = static_cast<std::size_t>(std::max(0.0, want_on - before));
    const auto on_limit =
        static_cast<std::size_t>(std::min(static_cast<double>(samples.size()), want_on + window));
    while (i < on_limit && !loud(i)) ++i;
    if (i >= on_limit) {
      report.findings.push_back({"missing", at, 0});
      continue;
    }
    const std::size_t on = i;
    auto j =
        static_cast<std::size_t>(std::min(static_cast<double>(samples.size()), want_off + after));
    while (j > on && !loud(j - 1)) --j;
    const std::size_t off = j;  // one past the last loud sample
    const double onset_ms = ms(static_cast<double>(on) - want_on, samples_per_ms);
    const double length_ms =
        ms(static_cast<double>(off - on) - (want_off - want_on), samples_per_ms);
    report.worst_length_ms = std::max(report.worst_length_ms, std::abs(length_ms));
    if (n == 0) {
      // Its onset fixes the offset between recording and schedule.
    } else if (b.start - bursts[n - 1].end > limits.reopen_gap) {
      // The device has opened again: its latency is the new reference.
      if (std::abs(onset_ms + base_ms) > limits.reopen_ms) {
        report.findings.push_back({"reopen", at, onset_ms + base_ms});
      }
      report.worst_reopen_ms = std::max(report.worst_reopen_ms, std::abs(onset_ms + base_ms));
      base_ms += onset_ms;
      rebase = true;
      ++opening;
    } else if (rebase) {
      // A first tone that began while the device opened plays whole but late, and the
      // latency comes back in the silence after it.
      base_ms += onset_ms;
      rebase = false;
    } else {
      report.worst_onset_ms = std::max(report.worst_onset_ms, std::abs(onset_ms));
      if (std::abs(onset_ms) > limits.onset_ms) report.findings.push_back({"onset", at, onset_ms});
      if (onsets != nullptr) onsets->push_back({at, onset_ms, opening});
    }
    if (std::abs(length_ms) > limits.length_ms) {
      report.findings.push_back({"length", at, length_ms});
      ++report.off_length;
    }

    // Inside the tone, away from its edges: zeros, and half-periods that fit no step.
    const double shift = static_cast<double>(on) - want_on + latency;  // this tone's own latency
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
          report.findings.push_back({"break",
                                     static_cast<double>(b.start - origin) / 1e6 +
                                         static_cast<double>(k + 1 - zeros - on) / samples_per_ms,
                                     static_cast<double>(end - (k + 1 - zeros)) / samples_per_ms});
          ++report.breaks;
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
                                     static_cast<double>(b.start - origin) / 1e6 +
                                         (last_cross - static_cast<double>(on)) / samples_per_ms,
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
