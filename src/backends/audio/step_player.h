// The step schedule as the audio callback sees it: steps handed over from the game thread
// through a lock-free ring, mapped from the game's clock onto output samples.
#pragma once

#include <array>
#include <atomic>
#include <cstdint>

#include "backends/audio/square_synth.h"
#include "platform/platform.h"

namespace cooldad {

// One producer (the game thread: push, stop) and one consumer (the audio callback: render);
// restart_clock and idle may come from any thread. Nothing here allocates or locks after
// construction.
//
// Clock: after construction or restart_clock() the next render anchors the output so that its
// first sample is game time `now - lag`: at once where the device asks at its own pace from the
// start (a kept sound server stream that resumes), else at the first ask that comes at its pace,
// after the device has filled its own buffer (it asks for buffers back to back, and gets
// silence). A tone that began while the device opened (up to kCatchUp before the anchor) plays
// whole from its start, late by as much; that delay is taken back only in a silence of at least
// kLongRest, longer than the rests between notes, never by shortening a tone. From then on the
// device plays at its own pace, and every later buffer simply continues where the last one
// ended: the latency stays what it was at the anchor, `lag` plus the device's buffer. What the
// device's asking times say about its pace is watched over windows of kWindow, by the earliest ask
// in each (late asks say nothing): a lasting change (a clock that runs slow or fast against the
// game clock, or playback that fell behind after an underrun) is taken in while nothing sounds, so
// no tone changes length. A buffer that comes more than kMaxLate behind re-anchors (the device
// stalled). Game time is never rendered past the time a buffer is asked for, unless the steps
// pushed reach further: where the device's pace would take it there, it waits in silence.
class StepPlayer {
 public:
  static constexpr int kCapacity = 1024;           // steps in flight
  static constexpr Nanos kMaxLate = 100'000'000;   // ns
  static constexpr Nanos kWindow = 1'000'000'000;  // of played audio, per pace estimate
  static constexpr Nanos kCatchUp = 100'000'000;
  static constexpr Nanos kLongRest = 200'000'000;

  // `lag` must cover one buffer plus the jitter of the callback, so that a step that
  // arrives by its start time is always there before its first sample is rendered.
  StepPlayer(int rate, Nanos lag);

  // Game thread. False if the ring is full (the step is dropped). Silence steps and steps
  // that would overlap the last one pushed are trimmed or left out.
  bool push(const SoundStep& step);
  // Game thread: the next render fades out at once and drops every step pushed so far.
  void stop();
  // The next render anchors afresh (the device was closed or paused meanwhile): at once, or
  // where `fills_first`, once the device's asks come at its pace.
  void restart_clock(bool fills_first);
  // While no render can run (the device is closed): drops the steps that end by `before`,
  // so that a device that stays away long does not fill the ring with the past.
  void drop_ended(Nanos before);
  // While no render can run: the sample rate of the device about to open.
  void set_rate(int rate);
  // While no render can run: the lag of the device about to open.
  void set_lag(Nanos lag) { lag_ = lag; }

  // Audio thread: the next `n` samples, rendered for a buffer asked for at game time `now`.
  void render(float* out, int n, Nanos now);

  // Either thread: no step is waiting and the last render ended in silence.
  [[nodiscard]] bool idle() const;
  [[nodiscard]] int rate() const { return rate_; }
  [[nodiscard]] Nanos lag() const { return lag_; }

 private:
  struct Slot {
    SoundStep step;
    std::uint32_t generation = 0;
  };

  enum class Restart : std::uint8_t { none, at_once, after_fill };
  // False while the device fills its buffer after an anchor: the buffer is silence.
  bool follow_clock(Nanos now, int n);
  // The output's first sample is game time `now - lag`, or the start of a tone that began up
  // to kCatchUp before.
  void anchor(Nanos now);
  // After a render: no game time is rendered past the later of `now` and the end of the last
  // step pushed, as a step may still come for it (the game hands a step over by its start).
  // A device that plays faster than the game's clock, or one that stalled while it filled its
  // buffer, would otherwise render a step that comes at its time after a silence as silence.
  void hold_at_horizon(Nanos now);
  // Takes in the pending pace correction while nothing sounds (or a large one slowly), and
  // the delay of a tone that began while the device opened in a long rest.
  void correct(int n);
  // The oldest step still to play, after dropping those pushed before the last stop().
  const Slot* front();
  void pop();
  // Game time `t` as a sample position in the buffer being rendered.
  [[nodiscard]] double position(Nanos t) const;

  int rate_;
  Nanos lag_;
  double ns_per_sample_;
  SquareSynth synth_;

  // Producer side.
  Nanos last_end_ = 0;
  bool any_pushed_ = false;
  // Shared.
  std::array<Slot, kCapacity> slots_{};
  std::atomic<std::uint32_t> head_{0};  // next slot to read (consumer writes)
  std::atomic<std::uint32_t> tail_{0};  // next slot to write (producer writes)
  std::atomic<std::uint32_t> generation_{0};
  std::atomic<Restart> restart_{Restart::after_fill};
  std::atomic<bool> silent_{true};
  std::atomic<Nanos> known_until_{0};  // game time up to which every step has been pushed
  // Consumer side.
  std::uint32_t seen_generation_ = 0;
  Nanos cursor_ = 0;          // game time of the next sample, whole ns
  double cursor_frac_ = 0.0;  // and the fraction of a ns
  // Pace: the earliest of `ask - played` (ns) over the current window, the reference it is
  // compared with, and the correction still to take in.
  double played_ = 0.0;  // ns of audio rendered since the anchor
  double window_min_ = 0.0;
  double window_end_ = 0.0;  // of played audio
  double reference_ = 0.0;
  bool have_reference_ = false;
  Nanos pending_ = 0;
  Nanos late_ = 0;      // behind the anchor's latency since a tone began while the device opened
  double quiet_ = 0.0;  // ns of silence rendered since the last sound
  bool warming_ = true;
  Nanos warm_start_ = 0;
  Nanos last_ask_ = 0;
};

}  // namespace cooldad
