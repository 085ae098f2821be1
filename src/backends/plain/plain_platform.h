// The game as plain lines of text: the console's output as a line stream on standard
// output, typed lines from standard input. The terminal is left as it is (no raw mode, no
// alternate screen), so a screen reader, a braille display, a pipe or a script can follow.
#pragma once

#include <memory>
#include <optional>
#include <string>

#include "console/console_observer.h"
#include "platform/platform.h"
#include "platform/speaker.h"

namespace cooldad {

struct PlainOptions {
  bool fast = false;               // a virtual clock: pauses and tones take no time
  std::optional<int> time_of_day;  // seconds since midnight for the timer, instead of the clock
  bool captions = true;  // a line in brackets for each sound of over a second and each read
  int reading_pace = 0;  // words a minute a pause leaves for reading what came before; 0: none
  // Standard input or output was closed at the start (now on /dev/null): the input has
  // ended, the output is gone.
  bool input_closed = false;
  bool output_closed = false;
};

class PlainPlatform : public Platform {
 public:
  PlainPlatform() = default;
  // Follows the console and writes what it shows as lines: the entry point hands it to the run.
  virtual ConsoleObserver& observer() = 0;
};

// Takes standard input and output as they are and catches SIGINT (Break), SIGTERM, SIGHUP and
// SIGCONT (a waiting prompt is shown again); SIGPIPE is ignored while the platform lives. Only
// one can exist at a time (Failure otherwise). It silences `speaker` (the run's, which must
// outlive it) when it gives the terminal back; its exit notes say that the input ended while the game waited for an answer, or that a
// write failed (quietly into a closed pipe), which ends a finished game with 1.
std::unique_ptr<PlainPlatform> make_plain_platform(Speaker& speaker, const PlainOptions& options);

}  // namespace cooldad
