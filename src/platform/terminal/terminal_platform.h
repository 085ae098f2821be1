// The real machine: the terminal through ncursesw, the speaker through SdlAudio.
#pragma once

#include <memory>
#include <optional>
#include <string>

#include "platform/platform.h"

namespace cooldad {

struct TerminalOptions {
  // Repaints the whole terminal on every present (to measure what the difference saves).
  bool repaint_everything = false;
  // Leaves the speaker closed (probes and benchmarks that must not make a sound).
  bool no_sound = false;
  // Seconds since midnight for the timer's draw, instead of the clock's.
  std::optional<int> time_of_day;
};

// Checks that standard input and output are a terminal and takes it over.
// On failure returns null and sets `error` to a one-line message; nothing is touched.
// Only one terminal platform can exist at a time.
std::unique_ptr<Platform> make_terminal_platform(std::string& error);
std::unique_ptr<Platform> make_terminal_platform(std::string& error,
                                                 const TerminalOptions& options);

// After the platform has been destroyed (terminal given back): a line for stderr saying
// why the game ran without sound, or empty.
std::string terminal_sound_problem();

// After the platform has been destroyed: a line for stderr saying that the terminal was too
// small for the game and stayed so, or empty.
std::string terminal_size_problem();

}  // namespace cooldad
