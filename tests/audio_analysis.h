// Reading tones back out of rendered samples: zero crossings, tone runs and a spectrum.
#pragma once

#include <cmath>
#include <complex>
#include <cstddef>
#include <numbers>
#include <vector>

namespace cooldad::audio_test {

struct Tone {
  double begin = 0;  // sample positions
  double end = 0;
  double freq = 0;  // Hz
};

// Stretches of sound split by at least `gap` exact zeros (of a wave of about +-0.25); within each,
// tones told apart by their half-period (the spacing of zero crossings). A tone that follows
// another without a gap begins where the phase says the frequency changed; the first of a stretch
// begins at its first non-zero sample and the last ends at its last one.
inline std::vector<Tone> find_tones(const std::vector<float>& s, int rate, std::size_t gap) {
  std::vector<Tone> tones;
  std::size_t i = 0;
  while (i < s.size()) {
    while (i < s.size() && s[i] == 0.0F) ++i;
    if (i == s.size()) break;
    const std::size_t first = i;
    std::size_t last = i;
    std::vector<double> crossings;
    // A crossing counts once the wave has gone from below -kHysteresis to above it (or back):
    // the ringing that a band-limited wave leaves as it fades out is no tone.
    constexpr float kHysteresis = 0.02F;
    std::size_t prev = i;  // last non-zero sample
    double candidate = 0;  // the latest change of sign
    int side = 0;
    for (std::size_t zeros = 0; i < s.size() && zeros < gap; ++i) {
      if (s[i] == 0.0F) {
        ++zeros;
        continue;
      }
      zeros = 0;
      if ((s[prev] < 0) != (s[i] < 0)) {
        candidate =
            static_cast<double>(prev) + static_cast<double>(i - prev) * s[prev] / (s[prev] - s[i]);
      }
      const int now = s[i] > kHysteresis ? 1 : s[i] < -kHysteresis ? -1 : 0;
      if (now != 0 && now != side) {
        if (side != 0) crossings.push_back(candidate);
        side = now;
      }
      prev = last = i;
    }
    // Group the half-periods; groups of fewer than 3 are the mixed ones at a change.
    struct Group {
      std::size_t from, to;  // crossing indices
      double half;
    };
    std::vector<Group> groups;
    for (std::size_t c = 1; c < crossings.size(); ++c) {
      const double d = crossings[c] - crossings[c - 1];
      if (!groups.empty() && groups.back().to == c - 1 &&
          std::abs(d - groups.back().half) < 0.02 * groups.back().half) {
        Group& g = groups.back();
        g.to = c;
        g.half = (crossings[g.to] - crossings[g.from]) / static_cast<double>(g.to - g.from);
      } else {
        groups.push_back({c - 1, c, d});
      }
    }
    std::erase_if(groups, [](const Group& g) { return g.to - g.from < 3; });
    const std::size_t start = tones.size();
    for (const Group& g : groups) tones.push_back({0, 0, rate / (2 * g.half)});
    for (std::size_t k = start; k < tones.size(); ++k) {
      const Group& g = groups[k - start];
      if (k == start) {
        tones[k].begin = static_cast<double>(first);
      } else {
        // Between the groups lie n half-periods, a of the old tone and n - a of the new.
        const Group& p = groups[k - start - 1];
        const double span = crossings[g.from] - crossings[p.to];
        const auto n = static_cast<double>(g.from - p.to);
        const double a = (n * g.half - span) / (g.half - p.half);
        tones[k].begin = tones[k - 1].end = crossings[p.to] + a * p.half;
      }
      tones[k].end = static_cast<double>(last + 1);
    }
  }
  return tones;
}

// Power per bin of a Blackman-Harris-windowed stretch of 2^k samples.
inline std::vector<double> power_spectrum(const float* x, std::size_t n) {
  std::vector<std::complex<double>> a(n);
  for (std::size_t i = 0; i < n; ++i) {
    const double w = 2 * std::numbers::pi * static_cast<double>(i) / static_cast<double>(n);
    const double window =
        0.35875 - 0.48829 * std::cos(w) + 0.14128 * std::cos(2 * w) - 0.01168 * std::cos(3 * w);
    a[i] = x[i] * window;
  }
  for (std::size_t i = 1, j = 0; i < n; ++i) {
    std::size_t bit = n >> 1;
    for (; (j & bit) != 0; bit >>= 1) j ^= bit;
    j ^= bit;
    if (i < j) std::swap(a[i], a[j]);
  }
  for (std::size_t len = 2; len <= n; len <<= 1) {
    const std::complex<double> step =
        std::polar(1.0, -2 * std::numbers::pi / static_cast<double>(len));
    for (std::size_t i = 0; i < n; i += len) {
      std::complex<double> w = 1;
      for (std::size_t k = 0; k < len / 2; ++k, w *= step) {
        const auto u = a[i + k];
        const auto v = a[i + k + len / 2] * w;
        a[i + k] = u + v;
        a[i + k + len / 2] = u - v;
      }
    }
  }
  std::vector<double> power(n / 2);
  for (std::size_t i = 0; i < n / 2; ++i) power[i] = std::norm(a[i]);
  return power;
}

}  // namespace cooldad::audio_test
