#include "backends/audio/step_player.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace cooldad {

namespace {

// The longest a device may take to fill its buffer before its pace shows.
constexpr Nanos kMaxWarmUp = 200'000'000;
// Pace changes smaller than this are left alone: the earliest asks of a window wander by a
// fraction of a ms (a sound server's requests come every few ms), and a device clock 100
// parts per million off takes 15 s of sound to come this far. Each change taken in moves the tones
// after it by that much against the device's own clock.
constexpr double kDeadBand = 1'500'000;
// A correction this large is also taken in while a tone sounds, at 1 % of the time played.
constexpr Nanos kLoudShift = 5'000'000;

}  // namespace

StepPlayer::StepPlayer(int rate, Nanos lag)
    : rate_(rate), lag_(lag), ns_per_sample_(1e9 / rate), synth_(rate) {}

bool StepPlayer::push(const SoundStep& step) {
  SoundStep s = step;
  if (any_pushed_ && s.start < last_end_) s.start = last_end_;
  if (s.end <= s.start) return true;
  if (s.freq > 0) {  // silence is what plays between steps: it takes no slot
    const std::uint32_t tail = tail_.load(std::memory_order_relaxed);
    if (tail - head_.load(std::memory_order_acquire) >= kCapacity) return false;
    slots_[tail % kCapacity] = {s, generation_.load(std::memory_order_relaxed)};
    tail_.store(tail + 1, std::memory_order_release);
    last_end_ = s.end;
    any_pushed_ = true;
  }
  // What sounds before the end of this step is known (after the slot, for the consumer).
  known_until_.store(std::max(known_until_.load(std::memory_order_relaxed), s.end),
                     std::memory_order_release);
  return true;
}

void StepPlayer::stop() {
  known_until_.store(0, std::memory_order_relaxed);
  generation_.fetch_add(1, std::memory_order_release);
  any_pushed_ = false;
}

void StepPlayer::restart_clock(bool fills_first) {
  restart_.store(fills_first ? Restart::after_fill : Restart::at_once, std::memory_order_release);
}

void StepPlayer::drop_ended(Nanos before) {
  std::uint32_t head = head_.load(std::memory_order_relaxed);
  const std::uint32_t tail = tail_.load(std::memory_order_relaxed);
  const std::uint32_t generation = generation_.load(std::memory_order_relaxed);
  while (head != tail) {
    const Slot& slot = slots_[head % kCapacity];
    if (slot.generation == generation && slot.step.end > before) break;
    ++head;
  }
  head_.store(head, std::memory_order_release);
}

void StepPlayer::set_rate(int rate) {
  rate_ = rate;
  ns_per_sample_ = 1e9 / rate;
  synth_ = SquareSynth(rate);
  silent_.store(true, std::memory_order_release);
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

void StepPlayer::anchor(Nanos now) {
  warming_ = false;
  last_ask_ = now;
  cursor_ = now - lag_;
  cursor_frac_ = 0.0;
  played_ = 0.0;
  have_reference_ = false;
  window_min_ = std::numeric_limits<double>::infinity();
  window_end_ = kWindow;
  pending_ = 0;
  late_ = 0;
  quiet_ = 0.0;
  if (const Slot* next = front();
      next != nullptr && next->step.start < cursor_ && next->step.start >= cursor_ - kCatchUp) {
    late_ = cursor_ - next->step.start;
    cursor_ = next->step.start;
  }
}

bool StepPlayer::follow_clock(Nanos now, int n) {
  const double span = n * ns_per_sample_;
  const Restart restart = restart_.exchange(Restart::none, std::memory_order_acq_rel);
  if (restart != Restart::none || (!warming_ && now - lag_ - cursor_ > kMaxLate)) {
    warming_ = true;
    warm_start_ = now;
    last_ask_ = now;
    if (restart != Restart::at_once) return false;
    anchor(now);
    return true;
  }
  if (warming_) {
    // A device that has just opened (or fell far behind) asks for buffers back to back
    // until its own buffer is full; its pace shows from the first ask that waited.
    const bool paced =
        static_cast<double>(now - last_ask_) >= span / 2 || now - warm_start_ >= kMaxWarmUp;
    last_ask_ = now;
    if (!paced) return false;
    anchor(now);
    return true;
  }
  // Asks that come back to back refill the device's buffer (after an underrun): only asks
  // at its pace say where it plays.
  if (static_cast<double>(now - last_ask_) >= span / 2) {
    window_min_ = std::min(window_min_, static_cast<double>(now) - played_);
  }
  last_ask_ = now;
  if (played_ >= window_end_ && window_min_ < std::numeric_limits<double>::infinity()) {
    if (!have_reference_) {
      // The anchor's own ask may have come anywhere in the beat of the device's asks
      // against its server's requests: the pace is what the first window shows.
      reference_ = window_min_;
      have_reference_ = true;
    } else if (std::abs(window_min_ - reference_) > kDeadBand) {
      // The device plays later (slower, or after an underrun) or earlier than it did.
      pending_ += static_cast<Nanos>(window_min_ - reference_);
      reference_ = window_min_;
    }
    window_min_ = std::numeric_limits<double>::infinity();
    window_end_ += kWindow;
  }
  correct(n);
  return true;
}

void StepPlayer::hold_at_horizon(Nanos now) {
  // Every step pushed ends by `known`, and a later one starts at `now` at the earliest: what
  // this buffer rendered past the horizon was silence, and game time stops there.
  const Nanos horizon = std::max(now, known_until_.load(std::memory_order_acquire));
  if (cursor_ <= horizon) return;
  if (have_reference_) reference_ -= static_cast<double>(cursor_ - horizon);  // plays earlier
  cursor_ = horizon;
  cursor_frac_ = 0.0;
}

void StepPlayer::correct(int n) {
  const double span = n * ns_per_sample_;
  const Slot* next = front();
  if (late_ > 0 && synth_.silent()) {
    // In a long rest only: after it, or with the next tone far enough ahead that the rest
    // stays long.
    const bool long_rest =
        next == nullptr ? quiet_ >= static_cast<double>(kLongRest)
                        : next->step.start - cursor_ > late_ + static_cast<Nanos>(span) &&
                              quiet_ + static_cast<double>(next->step.start - cursor_ - late_) >=
                                  static_cast<double>(kLongRest);
    if (long_rest) {
      cursor_ += late_;
      late_ = 0;
    }
  }
  if (pending_ == 0) return;
  const bool quiet =
      synth_.silent() &&
      (next == nullptr ||
       static_cast<double>(next->step.start - (cursor_ + std::max<Nanos>(pending_, 0))) > span);
  Nanos take = pending_;
  if (!quiet) {
    if (std::abs(pending_) < kLoudShift) return;
    const auto limit = static_cast<Nanos>(span / 100);
    take = std::clamp(pending_, -limit, limit);
  }
  cursor_ += take;
  pending_ -= take;
}

void StepPlayer::render(float* out, int n, Nanos now) {
  seen_generation_ = generation_.load(std::memory_order_acquire);
  if (!follow_clock(now, n)) {
    synth_.render(out, n, 0);
    silent_.store(synth_.silent() && front() == nullptr, std::memory_order_release);
    return;
  }
  int i = 0;
  bool sounded = !synth_.silent();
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
    const int j = std::clamp(static_cast<int>(std::ceil(until)), i + 1, n);
    synth_.render(out + i, j - i, sounding ? slot->step.freq : 0);
    sounded = sounded || sounding;
    i = j;
  }
  quiet_ = sounded || !synth_.silent() ? 0.0 : quiet_ + n * ns_per_sample_;
  played_ += n * ns_per_sample_;
  const double advance = cursor_frac_ + n * ns_per_sample_;
  const double whole = std::floor(advance);
  cursor_ += static_cast<Nanos>(whole);
  cursor_frac_ = advance - whole;
  hold_at_horizon(now);
  silent_.store(synth_.silent() && front() == nullptr, std::memory_order_release);
}

}  // namespace cooldad
