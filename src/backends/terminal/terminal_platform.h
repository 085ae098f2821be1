// The real machine's terminal, through ncursesw; the speaker is handed in.
#pragma once

#include <memory>
#include <optional>
#include <string>

#include "platform/platform.h"
#include "platform/speaker.h"

namespace cooldad {

struct TerminalOptions {
  // Seconds since midnight for the timer's draw, instead of the clock's.
  std::optional<int> time_of_day;
  // Draws in the high-contrast palette (platform/palette.h).
  bool high_contrast = false;
};

// Checks that standard input and output are a terminal and takes it over.
// Throws Failure, its message one line, when it cannot; nothing is touched then.
// Only one terminal platform can exist at a time. It silences `speaker` (the run's, which
// must outlive it) when it stops for the shell or gives the terminal back; its exit notes say that the terminal was too small and stayed so.
std::unique_ptr<Platform> make_terminal_platform(Speaker& speaker,
                                                 const TerminalOptions& options = {});

}  // namespace cooldad
