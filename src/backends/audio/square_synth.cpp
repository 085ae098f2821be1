#include "backends/audio/square_synth.h"

#include <algorithm>
#include <cmath>
#include <numbers>
#include <vector>

namespace cooldad {
namespace {

constexpr int kHalf = SquareSynth::kDelay;  // zero crossings of the step on each side
constexpr int kTaps = 2 * kHalf;
constexpr int kPhases = 64;       // table rows per sample of edge position
constexpr double kCutoff = 0.45;  // of the sample rate

// Row p holds, for the 2*kHalf samples around an edge that lies p/kPhases samples before
// the sample at index kHalf, the band-limited unit step minus the ideal one. Row kPhases
// repeats row 0 shifted by one sample, for interpolation.
using StepTable = std::vector<std::array<float, kTaps>>;

double windowed_sinc(double t) {
  const double x = 2.0 * kCutoff * t;
  const double sinc = x == 0.0 ? 1.0 : std::sin(std::numbers::pi * x) / (std::numbers::pi * x);
  const double w = 2.0 * std::numbers::pi * (t + kHalf) / kTaps;  // Blackman-Harris
  const double window =
      0.35875 - 0.48829 * std::cos(w) + 0.14128 * std::cos(2 * w) - 0.01168 * std::cos(3 * w);
  return 2.0 * kCutoff * sinc * window;
}

StepTable build_table() {
  // The running integral of the kernel on a grid of 1/kPhases samples (Simpson's rule on
  // 16 sub-steps per grid step), normalised so that the step ends at exactly 1.
  constexpr int kPoints = kTaps * kPhases + 1;
  constexpr int kSub = 16;
  std::vector<double> integral(kPoints, 0.0);
  const double h = 1.0 / (kPhases * kSub);
  for (int j = 1; j < kPoints; ++j) {
    const double t0 = -kHalf + static_cast<double>(j - 1) / kPhases;
    double sum = windowed_sinc(t0) + windowed_sinc(t0 + h * kSub);
    for (int s = 1; s < kSub; ++s) sum += (s % 2 == 1 ? 4.0 : 2.0) * windowed_sinc(t0 + h * s);
    integral[j] = integral[j - 1] + sum * h / 3.0;
  }
  const double total = integral[kPoints - 1];
  StepTable table(kPhases + 1);
  for (int p = 0; p <= kPhases; ++p) {
    for (int k = 0; k < kTaps; ++k) {
      // The sample k lies at k - kHalf + p/kPhases after the edge; the ideal step is taken
      // from the side the whole row lies on, so row kPhases at k = kHalf - 1 still reads 0.
      const double ideal = k >= kHalf ? 1.0 : 0.0;
      table[p][k] = static_cast<float>(integral[k * kPhases + p] / total - ideal);
    }
  }
  return table;
}

const StepTable& step_table() {
  static const StepTable table = build_table();
  return table;
}

}  // namespace

SquareSynth::SquareSynth(int rate) : rate_(rate), fade_step_(1000.0 / rate) {
  step_table();
}

void SquareSynth::set_frequency(int freq) {
  if (freq == freq_) return;
  freq_ = freq;
  if (freq <= 0 || 2LL * freq >= rate_) {
    target_ = 0.0;  // fade out at the pitch that was sounding
    return;
  }
  dt_ = static_cast<double>(freq) / rate_;
  target_ = 1.0;
}

void SquareSynth::add_edge(double since, float height) {
  const double p = since * kPhases;
  const int row = std::min(static_cast<int>(p), kPhases - 1);
  const auto frac = static_cast<float>(p - row);
  const auto& a = step_table()[row];
  const auto& b = step_table()[row + 1];
  for (int k = 0; k < kTaps; ++k) {
    ring_[(pos_ + k) & (kRing - 1)] += height * (a[k] + frac * (b[k] - a[k]));
  }
  pending_ = kRing;
}

void SquareSynth::render(float* out, int n, int freq) {
  set_frequency(freq);
  for (int i = 0; i < n; ++i) {
    if (gain_ == 0.0 && target_ == 0.0 && pending_ == 0) {
      for (; i < n; ++i) out[i] = 0.0F;
      return;
    }
    if (gain_ != target_) {
      gain_ = target_ > gain_ ? std::min(target_, gain_ + fade_step_)
                              : std::max(target_, gain_ - fade_step_);
    }
    if (gain_ > 0.0) {
      const double from = phase_;
      const double to = from + dt_;
      const double edge = from < 0.5 ? 0.5 : 1.0;
      if (edge <= to) {
        const auto height = static_cast<float>(2.0 * kAmplitude * gain_);
        add_edge((to - edge) / dt_, edge == 0.5 ? -height : height);
      }
      phase_ = to >= 1.0 ? to - 1.0 : to;
      const double level = phase_ < 0.5 ? kAmplitude : -kAmplitude;
      ring_[(pos_ + kDelay) & (kRing - 1)] += static_cast<float>(level * gain_);
      pending_ = kRing;
    } else {
      phase_ = 0.0;  // the next tone starts on a rising edge
    }
    float& slot = ring_[pos_ & (kRing - 1)];
    out[i] = slot;
    slot = 0.0F;
    ++pos_;
    if (pending_ > 0) --pending_;
  }
}

}  // namespace cooldad
