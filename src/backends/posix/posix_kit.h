// What the terminal and the plain backends share on a POSIX system: the signal trap and its
// self-pipe, the wait on the input beside that pipe, the key queue, the time of day, and the
// standard descriptors made safe at the start.
#pragma once

#include <csignal>
#include <cstdint>
#include <deque>
#include <optional>
#include <string>
#include <vector>

#include "platform/failure.h"
#include "platform/platform.h"

namespace cooldad {

// Whether standard input and output were closed when the program started. Each of
// descriptors 0-2 found closed is opened on /dev/null, so that no file, socket or pipe opened
// later takes its number (and the game's output or its wait goes to the wrong place); a
// closed standard error needs nothing more, what is said there is lost as it would have been.
struct ClosedStandardStreams {
  bool input = false;
  bool output = false;
};
ClosedStandardStreams fill_closed_standard_streams();

using SignalSet = std::uint64_t;  // bit n: signal n came
inline bool has_signal(SignalSet set, int sig) {
  return (set & (SignalSet{1} << sig)) != 0;
}

// Catches signals while it lives: the handler records each one and the order they came in,
// and writes a byte to a self-pipe that wait() polls beside the input; everything else
// happens on the game's thread. The handler runs for one signal at a time. Only one trap can
// exist in a process at a time.
class SignalTrap {
 public:
  struct Options {
    std::vector<int> signals;
    // Caught even where the user's shell set them to be ignored (the others are left so:
    // nohup, a background job without job control).
    std::vector<int> even_if_ignored;
    // A closed output then shows as EPIPE from write, not as a signal.
    bool ignore_sigpipe = false;
  };

  // Throws Failure, having caught nothing, when a trap already exists or there is no
  // self-pipe.
  explicit SignalTrap(const Options& options);
  ~SignalTrap();  // every disposition back as it was; the pipe closed
  SignalTrap(const SignalTrap&) = delete;
  SignalTrap& operator=(const SignalTrap&) = delete;

  [[nodiscard]] bool catches(int sig) const;
  // Drains the self-pipe and returns the signals that came since the last take.
  SignalSet take();
  // Forgets those of `set` that came since the last take.
  static void discard(SignalSet set);
  // How many signals have come so far; last(sig) is that count when `sig` last came (0 if
  // never), so that two of them tell which came later.
  [[nodiscard]] static unsigned count();
  [[nodiscard]] static unsigned last(int sig);
  [[nodiscard]] int wake_fd() const { return wake_read_; }

 private:
  bool installed_ = false;
  int wake_read_ = -1;
  int wake_write_ = -1;
  std::vector<int> caught_;
  std::vector<struct sigaction> old_actions_;
  bool pipe_ignored_ = false;
  struct sigaction old_pipe_action_ {};
};

enum class PollResult : std::uint8_t {
  input,   // the input is readable, hung up or failed: read it
  other,   // the self-pipe was written, the deadline passed, or a signal came
  failed,  // poll itself failed: waiting again would only spin
};

// Blocks until `input` has something, `wake` is written or `deadline` (on the clock that
// reads `now`) has passed. A negative `input` is not watched.
PollResult poll_input(int input, int wake, std::optional<Nanos> deadline, Nanos now);

// Keys read and not yet handed to the game, oldest first.
using KeyQueue = std::deque<Key>;
// The oldest key, taken out of the queue; none if it is empty.
inline std::optional<Key> take_key(KeyQueue& keys) {
  if (keys.empty()) return std::nullopt;
  const Key key = keys.front();
  keys.pop_front();
  return key;
}

// The time of day the timer's draw reads: the system's local time, or one given for the
// start, `start` on the platform clock, that runs on with that clock from there.
class TimeOfDay {
 public:
  TimeOfDay(std::optional<int> given, Nanos start) : given_(given), start_(start) {}
  // Seconds since midnight at `now` on the platform clock.
  [[nodiscard]] int seconds_since_midnight(Nanos now) const;

 private:
  std::optional<int> given_;
  Nanos start_;
};

}  // namespace cooldad
