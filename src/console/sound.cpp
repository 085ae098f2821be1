/*
 * Plays tones, sweeps and tunes by turning them into timed steps on a grid of timer periods. Steps
 * go into queue_, the model of what is sounding and waiting, and to the speaker with their start
 * and end times. Calls can return before the sound ends: wait_nearly_done holds the caller until
 * little is left, so the next sound can join on. parse_tune makes the steps of a tune and keeps
 * tempo, octave and length in a state that carries over between tunes. A shape in beginning_ is
 * reported with the first step queued.
 */
#include "console/sound.h"

#include <array>
#include <charconv>
#include <exception>

namespace cooldad {

namespace {

constexpr std::int64_t kGridNanos = kTimerDivisor * 1'000'000'000;  // kTimerClock periods

[[noreturn]] void illegal() {
  throw IllegalFunctionCall{"play_tune"};
}

bool is_digit(char c) {
  return c >= '0' && c <= '9';
}
char lower(char c) {
  return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
}

// Octave-6 frequencies of C, C#, D ... B.
constexpr std::array<int, 12> kOctave6 = {4186, 4435, 4699, 4978, 5274, 5588,
                                          5920, 6272, 6645, 7040, 7459, 7902};
// Semitone of the letters a..g.
constexpr std::array<int, 7> kLetterSemitone = {9, 11, 0, 2, 4, 5, 7};

class TuneReader {
 public:
  explicit TuneReader(std::string_view text) : text_(text) {}
  void skip_blanks() {
    while (pos_ < text_.size() && text_[pos_] == ' ') ++pos_;
  }
  bool done() {
    skip_blanks();
    return pos_ >= text_.size();
  }
  char next() { return text_[pos_++]; }
  bool peek_is(char c) {
    skip_blanks();
    return pos_ < text_.size() && text_[pos_] == c;
  }
  bool peek_digit() {
    skip_blanks();
    return pos_ < text_.size() && is_digit(text_[pos_]);
  }
  // A number in [lo, hi]; absent or out of range is an error.
  int number(int lo, int hi) {
    skip_blanks();
    const char* first = text_.data() + pos_;
    const char* last = text_.data() + text_.size();
    int value = 0;
    auto [ptr, ec] = std::from_chars(first, last, value);
    // An overflowing number is refused like a missing one. A minus sign is read, but a negative
    // value fails the range check.
    if (ec == std::errc::result_out_of_range) illegal();
    if (ec != std::errc{} || ptr == first) illegal();
    pos_ += static_cast<std::size_t>(ptr - first);
    if (value < lo || value > hi) illegal();
    return value;
  }
  int dots() {
    int n = 0;
    while (peek_is('.')) {
      ++pos_;
      ++n;
    }
    return n;
  }

 private:
  std::string_view text_;
  std::size_t pos_ = 0;
};

// Units of a note of length `len` with `dots` dots: 96000 / (T x L), each dot adding half
// of the one before.
std::int64_t note_units(const TuneState& state, int len, int dots) {
  // Tempo 120 and length 4 give 96000 / 480 = 200 units; two dots add 100 and 50, 350 in all.
  std::int64_t d = 96000 / (static_cast<std::int64_t>(state.tempo) * len);
  std::int64_t total = d;
  for (int i = 0; i < dots && d > 0; ++i) {
    d /= 2;
    total += d;
  }
  return total;
}

// A unit is 1.5 timer periods, rounded down.
std::int64_t units_to_periods(std::int64_t units) {
  return units * 3 / 2;
}

int note_frequency(int semitone, int octave) {
  // An accidental can leave the octave: C flat is -1 and becomes 11, the B of the octave below; B
  // sharp is 12 and becomes the C above.
  while (semitone < 0) {
    semitone += 12;
    --octave;
  }
  while (semitone > 11) {
    semitone -= 12;
    ++octave;
  }
  const std::int64_t base = kOctave6[static_cast<std::size_t>(semitone)];
  if (octave >= 6) return static_cast<int>(base << (octave - 6));
  const int shift = 6 - octave;
  // Each octave down halves the frequency, and the added half rounds to nearest: C in octave 2 is
  // (4186 + 8) >> 4 = 262.
  return static_cast<int>((base + (std::int64_t{1} << (shift - 1))) >> shift);
}

// Forgets a sound's shape once its steps are queued, or refused.
class ForgetShape {
 public:
  explicit ForgetShape(std::optional<SoundShape>& shape) : shape_(shape) {}
  ForgetShape(const ForgetShape&) = delete;
  ForgetShape& operator=(const ForgetShape&) = delete;
  ~ForgetShape() { shape_.reset(); }

 private:
  std::optional<SoundShape>& shape_;
};

}  // namespace

std::int64_t periods_to_millis(std::int64_t periods) {
  return period_time(periods) / 1'000'000;
}

Nanos period_time(std::int64_t k) {
  // Whole grids and the remainder are converted apart, so the product in the second part stays
  // bounded however large k gets.
  return (k / kTimerClock) * kGridNanos + (k % kTimerClock) * kGridNanos / kTimerClock;
}

std::int64_t period_at(Nanos t) {
  // The division can land a period low, since period_time cuts off fractions; the loop below then
  // steps up to the last period begun by t.
  std::int64_t k = (t / kGridNanos) * kTimerClock + (t % kGridNanos) * kTimerClock / kGridNanos;
  // period_time rounds down: keep period_at(period_time(k)) == k.
  while (period_time(k + 1) <= t) ++k;
  return k;
}

// Changes to state stay after the call, and after a refusal too: settings read before the bad
// character remain in force.
std::vector<TuneStep> parse_tune(std::string_view text, TuneState& state) {
  std::vector<TuneStep> steps;
  TuneReader in(text);
  while (!in.done()) {
    const char c = lower(in.next());
    switch (c) {
      case 't':
        state.tempo = in.number(32, 255);
        break;
      case 'o':
        state.octave = in.number(0, 6);
        break;
      case 'l':
        state.length = in.number(1, 64);
        break;
      case '<':
        if (state.octave > 0) --state.octave;
        break;
      case '>':
        if (state.octave < 6) ++state.octave;
        break;
      case 'p': {
        const int len = in.number(1, 64);
        const int dots = in.dots();
        // A rest is a step of frequency 0 that isn't marked as articulation, so the waits count it
        // like a note.
        steps.push_back({0, units_to_periods(note_units(state, len, dots)), false});
        break;
      }
      case 'a':
      case 'b':
      case 'c':
      case 'd':
      case 'e':
      case 'f':
      case 'g': {
        int semitone = kLetterSemitone[static_cast<std::size_t>(c - 'a')];
        if (in.peek_is('#') || in.peek_is('+')) {
          in.next();
          ++semitone;
        } else if (in.peek_is('-')) {
          in.next();
          --semitone;
        }
        const int len = in.peek_digit() ? in.number(1, 64) : state.length;
        const int dots = in.dots();
        const std::int64_t units = note_units(state, len, dots);
        // A note sounds for 7/8 of its length and is silent for the rest: 200 units give 175
        // sounding, or 262 periods, and a gap of 25, or 37 periods.
        const std::int64_t sound_units = std::max<std::int64_t>(1, units * 7 / 8);
        const std::int64_t gap_units = units / 8;
        steps.push_back(
            {note_frequency(semitone, state.octave), units_to_periods(sound_units), false});
        if (units_to_periods(gap_units) > 0) {
          steps.push_back({0, units_to_periods(gap_units), true});
        }
        break;
      }
      default:
        illegal();
    }
  }
  return steps;
}

Sound::Sound(Console& console, Speaker& speaker)
    : console_(console), speaker_(speaker), epoch_(console.platform().now()) {}

Nanos Sound::now() const {
  return console_.platform().now() - epoch_;
}

void Sound::drop_finished(std::int64_t now_period) {
  while (!queue_.empty() && queue_.front().end <= now_period) queue_.pop_front();
}

void Sound::enqueue(int freq, std::int64_t periods, bool articulation) {
  const std::int64_t now_period = period_at(now());
  // Finished steps must go first: otherwise a sound after a silence would start at an end already
  // past.
  drop_finished(now_period);
  // A step starts on a timer period: the first of a burst on the next one.
  const std::int64_t start = queue_.empty() ? now_period + 1 : queue_.back().end;
  queue_.push_back({start, start + periods, freq, articulation});
  if (beginning_) {
    if (ConsoleObserver* observer = console_.observer()) observer->sound_began(*beginning_);
    beginning_.reset();
  }
  speaker_.schedule({to_nanos(start), to_nanos(start + periods), freq});
}

void Sound::wait_nearly_done() {
  for (;;) {
    const Nanos t = now();
    const std::int64_t now_period = period_at(t);
    drop_finished(now_period);
    std::size_t waiting = 0;
    Nanos first_waiting = 0;
    Nanos sounding_nearly_done = 0;  // when the sounding step has one period left
    for (const Queued& q : queue_) {
      if (period_time(q.start) > t) {
        if (!q.articulation) {
          if (waiting == 0) first_waiting = period_time(q.start);
          ++waiting;
        }
      } else {
        sounding_nearly_done = period_time(q.end - 1);
      }
    }
    Nanos until = 0;
    // With more than one step waiting, gaps not counted, the caller sleeps until the first of them
    // starts; with one or none, until the sounding step has one period left. With A sounding and B
    // and C waiting, it sleeps to the start of B, then to one period before B ends, and returns
    // with C still waiting.
    if (waiting > 1) {
      until = first_waiting;
    } else if (sounding_nearly_done > t) {
      until = sounding_nearly_done;
    } else {
      return;
    }
    console_.wait_until(epoch_ + until);
  }
}

void Sound::queue_tone(int freq, int ticks) {
  if (freq < kMinFrequency || freq > kMaxFrequency || ticks < 0) {
    throw IllegalFunctionCall{"tone"};
  }
  // Bad values are refused before any waiting. A tone of 0 ticks just waits and queues nothing.
  wait_nearly_done();
  if (ticks > 0) enqueue(freq, ticks * kPeriodsPerTick, false);
}

void Sound::tone(int freq, int ticks) {
  beginning_ = SoundShape{.kind = SoundShape::Kind::tone,
                          .from_hz = freq,
                          .millis = periods_to_millis(std::int64_t{ticks} * kPeriodsPerTick)};
  // Clears the shape on the way out, also after a throw or a tone of 0 ticks; left behind, it
  // would be reported with the next sound.
  const ForgetShape forget(beginning_);
  queue_tone(freq, ticks);
}

void Sound::sweep(int from, int to) {
  const int step = from <= to ? 1 : -1;
  // Both ends count: 100 to 103 is 4 tones, and so is 103 to 100.
  const std::int64_t tones = (std::int64_t{to} - from) * step + 1;
  beginning_ = SoundShape{.kind = SoundShape::Kind::sweep,
                          .from_hz = from,
                          .to_hz = to,
                          .millis = periods_to_millis(tones * kPeriodsPerTick)};
  const ForgetShape forget(beginning_);
  if (from < kMinFrequency || from > kMaxFrequency || to < kMinFrequency || to > kMaxFrequency) {
    throw IllegalFunctionCall{"tone"};
  }
  // The first tone is queued as tone() queues it; the speaker gets the rest at once, back to
  // back after it, so that a game thread held up between two of them (a busy machine) leaves
  // no gap in the sweep. The queue takes each at that time when tone() would, for the waits.
  wait_nearly_done();
  enqueue(from, kPeriodsPerTick, false);
  std::int64_t start = queue_.back().end;
  for (int f = from + step; f != to + step; f += step) {
    speaker_.schedule({to_nanos(start), to_nanos(start + kPeriodsPerTick), f});
    start += kPeriodsPerTick;
  }
  start = queue_.back().end;
  for (int f = from + step; f != to + step; f += step) {
    wait_nearly_done();
    // Goes into the queue directly, because enqueue would send the tone to the speaker again.
    // start counts on by itself, since the wait may have emptied the queue.
    queue_.push_back({start, start + kPeriodsPerTick, f, false});
    start += kPeriodsPerTick;
  }
}

void Sound::play_tune(std::string_view text) {
  play_tunes({text});
}

void Sound::play_tunes(std::initializer_list<std::string_view> tunes) {
  // Every tune parsed up front, for the run's length; a bad one is refused when its turn
  // comes, after the tunes before it have played.
  std::vector<std::vector<TuneStep>> parsed;
  std::exception_ptr refusal;
  try {
    // Parsing changes tune_ as it goes, so the settings of one tune hold for the next. After a
    // refusal, parsed has just the tunes before the bad one.
    for (std::string_view text : tunes) parsed.push_back(parse_tune(text, tune_));
  } catch (const IllegalFunctionCall&) {
    refusal = std::current_exception();
  }
  // A run with a bad tune gets no shape, so the observer isn't told of it.
  if (!refusal) {
    std::int64_t periods = 0;
    for (const std::vector<TuneStep>& steps : parsed) {
      for (const TuneStep& step : steps) periods += step.periods;
    }
    beginning_ = SoundShape{.kind = SoundShape::Kind::tunes,
                            .tunes = static_cast<int>(tunes.size()),
                            .millis = periods_to_millis(periods)};
  }
  const ForgetShape forget(beginning_);
  for (const std::vector<TuneStep>& steps : parsed) queue_tune(steps);
  if (refusal) std::rethrow_exception(refusal);
}

void Sound::queue_tune(const std::vector<TuneStep>& steps) {
  for (const TuneStep& step : steps) {
    for (;;) {
      drop_finished(period_at(now()));
      // Gaps don't fill the queue: a gap step goes in at once behind its note. A note that finds
      // the queue full waits for the front step to end and checks again, as that step may have
      // been a gap.
      std::size_t notes = 0;
      for (const Queued& q : queue_) notes += q.articulation ? 0 : 1;
      if (notes < kQueueNotes || step.articulation) break;
      console_.wait_until(to_nanos(queue_.front().end));
    }
    enqueue(step.freq, step.periods, step.articulation);
  }
  wait_nearly_done();
}

void Sound::stop() {
  // With the queue empty, the next step starts on the next period rather than after the silenced
  // ones.
  queue_.clear();
  speaker_.stop();
}

}  // namespace cooldad
