/*
 * Turns queued sound steps into samples. push adds steps at the tail of a ring and render takes
 * them from the head, so each index has one writer and the two sides share only atomics and
 * published slots. render keeps its own cursor, the time of the buffer's first sample, and nudges
 * it towards the caller's clock.
 */
#include "platform/audio/step_player.h"

#include <algorithm>
#include <cmath>

namespace cooldad {

StepPlayer::StepPlayer(int rate, Nanos lag)
    : rate_(rate), lag_(lag), ns_per_sample_(1e9 / rate), synth_(rate) {}

bool StepPlayer::push(const SoundStep& step) {
  SoundStep s = step;
  // Steps never overlap: after one ending at 150, a step 100-200 becomes 150-200, and one ending
  // by 150 is dropped as done.
  if (any_pushed_ && s.start < last_end_) s.start = last_end_;
  if (s.freq <= 0 || s.end <= s.start) return true;  // silence is what plays between steps
  const std::uint32_t tail = tail_.load(std::memory_order_relaxed);
  if (tail - head_.load(std::memory_order_acquire) >= kCapacity) return false;
  slots_[tail % kCapacity] = {s, generation_.load(std::memory_order_relaxed)};
  // Publishes the slot, so it must follow the write above.
  tail_.store(tail + 1, std::memory_order_release);
  last_end_ = s.end;
  any_pushed_ = true;
  return true;
}

// Slots stay queued until front() skips them; clearing any_pushed_ lets the next step start before
// the dropped ones would have ended.
void StepPlayer::stop() {
  generation_.fetch_add(1, std::memory_order_release);
  any_pushed_ = false;
}

void StepPlayer::restart_clock() {
  restart_.store(true, std::memory_order_release);
}

bool StepPlayer::idle() const {
  return silent_.load(std::memory_order_acquire) &&
         head_.load(std::memory_order_acquire) == tail_.load(std::memory_order_acquire);
}

const StepPlayer::Slot* StepPlayer::front() {
  for (;;) {
    const std::uint32_t head = head_.load(std::memory_order_relaxed);
    if (head == tail_.load(std::memory_order_acquire)) return nullptr;
    const Slot& slot = slots_[head % kCapacity];
    // Steps pushed before the last stop() are dropped unplayed.
    if (static_cast<std::int32_t>(slot.generation - seen_generation_) >= 0) return &slot;
    head_.store(head + 1, std::memory_order_release);
  }
}

void StepPlayer::pop() {
  head_.store(head_.load(std::memory_order_relaxed) + 1, std::memory_order_release);
}

double StepPlayer::position(Nanos t) const {
  return (static_cast<double>(t - cursor_) - cursor_frac_) / ns_per_sample_;
}

void StepPlayer::follow_clock(Nanos now, int n) {
  const Nanos target = now - lag_;
  const Nanos behind = target - cursor_;
  // The exchange stands first so that a restart request is consumed even when the cursor is also
  // late.
  if (restart_.exchange(false, std::memory_order_acq_rel) || behind > kMaxLate) {
    cursor_ = target;
    cursor_frac_ = 0.0;
    return;
  }
  // A gentle pull towards the device's pace: 1/32 of the offset per buffer, at most a
  // quarter of a buffer. Callback jitter of a few ms moves a step edge by well under 1 ms.
  const auto limit = static_cast<Nanos>(n * ns_per_sample_ / 4);
  cursor_ += std::clamp<Nanos>(behind / 32, -limit, limit);
}

void StepPlayer::render(float* out, int n, Nanos now) {
  seen_generation_ = generation_.load(std::memory_order_acquire);
  follow_clock(now, n);
  int i = 0;
  while (i < n) {
    const Slot* slot = front();
    while (slot != nullptr && position(slot->step.end) <= i) {
      pop();
      slot = front();
    }
    if (slot == nullptr) {
      synth_.render(out + i, n - i, 0);
      break;
    }
    const double start = position(slot->step.start);
    const bool sounding = start <= i;
    const double until = sounding ? position(slot->step.end) : start;
    // Rounding up starts a step at the first sample not before it: 10.3 gives silence through
    // sample 10. The lower bound i + 1 keeps the loop moving.
    const int j = std::clamp(static_cast<int>(std::ceil(until)), i + 1, n);
    synth_.render(out + i, j - i, sounding ? slot->step.freq : 0);
    i = j;
  }
  // Carrying the fraction prevents drift: 512 samples at 44100 Hz last about 11609977.32 ns.
  const double advance = cursor_frac_ + n * ns_per_sample_;
  const double whole = std::floor(advance);
  cursor_ += static_cast<Nanos>(whole);
  cursor_frac_ = advance - whole;
  silent_.store(synth_.silent() && front() == nullptr, std::memory_order_release);
}

}  // namespace cooldad
