// The game as plain lines of text: the console's output as a line stream on standard
// output, typed lines from standard input. The terminal is left as it is (no raw mode, no
// alternate screen), so a screen reader, a braille display, a pipe or a script can follow.
#pragma once

#include <memory>
#include <optional>
#include <string>

#include "console/console_observer.h"
#include "platform/platform.h"

namespace cooldad {

struct PlainOptions {
  // The simulated machine's virtual clock: pauses and tones take no time, no sound device.
  bool fast = false;
  bool mute = false;               // no sound device; timing unchanged
  std::optional<int> time_of_day;  // seconds since midnight for the timer, instead of the clock
  bool captions = true;            // a line in parentheses for each sound of over a second
};

class PlainPlatform : public Platform {
 public:
  PlainPlatform() = default;
  // Follows the console and writes what it shows as lines: the entry point hands it to the run.
  virtual ConsoleObserver& observer() = 0;
  // True when the game wanted a line and standard input had ended.
  [[nodiscard]] virtual bool input_ended() const = 0;
  // True when standard output went away (a closed pipe) or failed.
  [[nodiscard]] virtual bool output_closed() const = 0;
  // The errno of the write to standard output that failed; 0 if none did.
  [[nodiscard]] virtual int output_error() const = 0;
  // After the run: a line for stderr saying why it ran without sound, or empty.
  [[nodiscard]] virtual std::string sound_problem() const = 0;
};

// Takes standard input and output as they are and catches SIGINT (Break), SIGTERM and SIGHUP;
// SIGPIPE is ignored while the platform lives. Only one can exist at a time.
std::unique_ptr<PlainPlatform> make_plain_platform(const PlainOptions& options);

}  // namespace cooldad
