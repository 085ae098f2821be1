// The command line: the options the game takes, parsed with getopt_long from one table that
// also writes --help.
#pragma once

#include <optional>
#include <span>
#include <string>

#include "platform/failure.h"

namespace cooldad {

// What the command line asks for.
struct Options {
  enum class Command { play, endings, map, help, version };
  Command command = Command::play;
  bool plain = false;
  bool fast = false;
  bool mute = false;
  bool captions = true;
  bool wait_for_size = false;
  bool high_contrast = false;      // the terminal's colours in the high-contrast palette
  std::optional<int> time_of_day;  // seconds since midnight
  int reading_pace = 0;            // words a minute a pause leaves for reading; 0: none
};

// One option: `name` without its "--"; `argument` the name of its value in --help, or null
// for a switch; `help` its description, one sentence that --help wraps; `set` what it does
// to the options, given the value (null for a switch).
struct OptionSpec {
  const char* name;
  const char* argument;
  const char* help;
  void (*set)(Options& options, const char* value);
};

// Every option, in the order --help lists them.
std::span<const OptionSpec> option_table();

// A command line refused, with status 2. `message` is the line for standard error without the
// program's name, empty when getopt_long has written its own.
struct UsageError : Failure {
  explicit UsageError(const std::string& message = "")
      : Failure(message.empty() ? message : message + " (cooldad --help lists the options)",
                kExitUsage) {}
};

// The options of `argv`; throws UsageError, also for options that cancel each other.
// --help and --version end the parse where they stand. getopt_long writes its messages
// under the name "cooldad", which argv[0] becomes.
Options parse_options(int argc, char** argv);

// The text --help prints.
std::string help_text();

// "HH:MM:SS" from 00:00:00 to 23:59:59 as seconds since midnight.
std::optional<int> parse_time_of_day(std::string_view text);

}  // namespace cooldad
