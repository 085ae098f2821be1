// The sound queue: square-wave tones and tunes played in the background on a grid of
// timer periods (1193180 / 2048 Hz), timed by the platform clock alone and played on a Speaker.
#pragma once

#include <cstdint>
#include <deque>
#include <initializer_list>
#include <optional>
#include <string_view>
#include <vector>

#include "console/console.h"
#include "platform/speaker.h"

namespace cooldad {

inline constexpr std::int64_t kTimerClock = 1193180;  // Hz
inline constexpr std::int64_t kTimerDivisor = 2048;   // timer period = divisor / clock
inline constexpr std::int64_t kPeriodsPerTick = 33;
inline constexpr int kMinFrequency = 37;
inline constexpr int kMaxFrequency = 32767;
inline constexpr std::size_t kQueueNotes = 19;  // notes the queue holds

// Nanoseconds from the start of the period grid to the start of period `k`.
Nanos period_time(std::int64_t k);
// Whole milliseconds in `periods` timer periods.
std::int64_t periods_to_millis(std::int64_t periods);
// Index of the period running at `t` nanoseconds after the start of the grid.
std::int64_t period_at(Nanos t);

// One step of a tune: a frequency (0 = silence) for a number of timer periods.
struct TuneStep {
  int freq = 0;
  std::int64_t periods = 0;
  bool articulation = false;  // the silence that ends a note (not a step of its own)
  friend bool operator==(const TuneStep&, const TuneStep&) = default;
};

struct TuneState {
  int tempo = 120;  // quarter notes a minute, 32-255
  int octave = 4;   // 0-6
  int length = 4;   // default note length, 1-64
};

// The steps of a tune in the music notation; updates `state`. Throws IllegalFunctionCall
// ("play_tune") on a letter that is no tune command or a number out of its range.
std::vector<TuneStep> parse_tune(std::string_view text, TuneState& state);

class Sound {
 public:
  // The steps go to `speaker`, which must outlive the queue.
  Sound(Console& console, Speaker& speaker);

  // Waits until at most one queued tone has not started and the sounding step has at most
  // one period left, then queues `freq` Hz for `ticks` clock ticks and returns.
  void tone(int freq, int ticks);
  // Tones rising (or falling) 1 Hz at a time from `from` to `to` Hz, 1 tick each, back to
  // back: each queued when tone() would queue it, but all of them on the schedule of the first,
  // with one caption for the whole sweep.
  void sweep(int from, int to);
  // Queues the tune's steps (waiting while the queue is full) and returns when at most one
  // tone is left to start and the current step is within one period of its end.
  void play_tune(std::string_view text);
  // play_tune() for each tune in turn: one sound, told as a run of tunes.
  void play_tunes(std::initializer_list<std::string_view> tunes);
  // Silences the speaker and empties the queue.
  void stop();

  [[nodiscard]] const TuneState& tune_state() const { return tune_; }

 private:
  struct Queued {
    std::int64_t start;  // periods
    std::int64_t end;
    int freq;
    bool articulation;
  };
  void drop_finished(std::int64_t now);
  void queue_tone(int freq, int ticks);
  void queue_tune(const std::vector<TuneStep>& steps);
  void enqueue(int freq, std::int64_t periods, bool articulation);
  // Waits until at most one tone is left to start and the sounding step ends within a period.
  void wait_nearly_done();
  [[nodiscard]] Nanos to_nanos(std::int64_t period) const { return epoch_ + period_time(period); }
  [[nodiscard]] Nanos now() const;

  Console& console_;
  Speaker& speaker_;
  Nanos epoch_;
  std::deque<Queued> queue_;  // steps not yet finished, in order
  TuneState tune_;
  std::optional<SoundShape> beginning_;  // told to the console's observer with its first step
};

}  // namespace cooldad
