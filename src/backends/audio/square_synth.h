// The speaker's voice: a band-limited square wave, rendered sample by sample.
#pragma once

#include <array>
#include <cstdint>

namespace cooldad {

// A 50 % square wave whose edges are band-limited steps (a windowed-sinc step table), so
// partials above half the sample rate do not fold back as audible low tones. The phase runs
// on across calls and frequency changes; sound fades in and out over about a millisecond.
// Output is delayed by kDelay samples (the half width of the step). Not thread-safe.
class SquareSynth {
 public:
  static constexpr float kAmplitude = 0.25F;  // peak and RMS level: -12 dBFS
  static constexpr int kDelay = 32;           // samples of look-ahead for the step table

  explicit SquareSynth(int rate);

  // Writes `n` samples of a tone of `freq` Hz; 0 (or a tone at or above half the rate,
  // which has no band-limited partial) fades to silence, and silence is exactly 0.
  void render(float* out, int n, int freq);
  // Nothing sounds and nothing is left to fade or to flush from the look-ahead.
  [[nodiscard]] bool silent() const { return gain_ == 0.0 && target_ == 0.0 && pending_ == 0; }
  [[nodiscard]] int rate() const { return rate_; }

 private:
  static constexpr int kRing = 2 * kDelay;  // look-ahead ring, a power of two

  void set_frequency(int freq);
  void add_edge(double since, float height);  // `since`: samples from the edge to now

  int rate_;
  double dt_ = 0.0;     // phase step per sample of the tone in force
  double phase_ = 0.0;  // 0 to 1; high in the first half
  double gain_ = 0.0;   // fade, 0 to 1
  double target_ = 0.0;
  double fade_step_;  // gain change per sample while fading
  int freq_ = 0;
  int pending_ = 0;  // samples still to come out of the ring after the last non-zero input
  std::uint32_t pos_ = 0;
  std::array<float, kRing> ring_{};
};

}  // namespace cooldad
