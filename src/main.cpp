// cooldad: a branching comic text adventure for the terminal.
#include <csignal>
#include <cstdio>
#include <cstring>
#include <exception>
#include <memory>
#include <string>

#include "game/run.h"
#include "platform/terminal/terminal_platform.h"

namespace {

constexpr const char* kVersion = "cooldad 1.0.0";

}  // namespace

int main(int argc, char** argv) {
  if (argc > 1) {
    if (std::strcmp(argv[1], "--help") == 0 && argc == 2) {
      std::puts("Usage: cooldad  (no arguments; needs a terminal of at least 80x43)");
      return 0;
    }
    if (std::strcmp(argv[1], "--version") == 0 && argc == 2) {
      std::puts(kVersion);
      return 0;
    }
    std::fprintf(stderr, "cooldad: unexpected argument '%s' (usage: cooldad, --help, --version)\n",
                 argv[1]);
    return 2;
  }

  std::string error;
  std::unique_ptr<cooldad::Platform> platform = cooldad::make_terminal_platform(error);
  if (!platform) {
    std::fprintf(stderr, "%s\n", error.c_str());
    return 1;
  }
  int status = 0;
  int signal_number = 0;
  try {
    status = cooldad::run_program(*platform);
  } catch (const cooldad::SignalExit& exit) {
    signal_number = exit.signal;
  } catch (const std::exception& failure) {
    platform.reset();
    std::fprintf(stderr, "cooldad: internal error: %s\n", failure.what());
    return 1;
  }
  platform.reset();  // the terminal and the sound device are given back here
  const std::string size_problem = cooldad::terminal_size_problem();
  if (!size_problem.empty()) std::fprintf(stderr, "%s\n", size_problem.c_str());
  const std::string sound_problem = cooldad::terminal_sound_problem();
  if (!sound_problem.empty()) std::fprintf(stderr, "%s\n", sound_problem.c_str());
  if (signal_number != 0) {
    std::signal(signal_number, SIG_DFL);
    std::raise(signal_number);
  }
  return status;
}
