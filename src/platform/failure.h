// How a failure travels, in every layer and backend: a Failure, thrown, with the line that
// tells it on standard error (none when it has been told already, or shows on the screen)
// and the exit status the program ends with. The kinds below are the ways a run stops.
#pragma once

#include <stdexcept>
#include <string>

namespace cooldad {

inline constexpr int kExitEnd = 0;      // after the end screen
inline constexpr int kExitFailure = 1;  // "Illegal function call", or the terminal went away
inline constexpr int kExitUsage = 2;    // a command line refused
inline constexpr int kExitBreak = 130;  // Ctrl+Break

class Failure : public std::runtime_error {
 public:
  explicit Failure(const std::string& message, int status = kExitFailure)
      : std::runtime_error(message), status_(status) {}
  [[nodiscard]] int status() const noexcept { return status_; }

 private:
  int status_;
};

// "Illegal function call": the console or the sound device refused a request.
struct IllegalFunctionCall : Failure {
  explicit IllegalFunctionCall(const std::string& operation)
      : Failure("Illegal function call in " + operation), where(operation) {}
  std::string where;  // the operation's name, e.g. "set_text_mode"
};

// Ctrl+Break (Ctrl+C) was pressed: as a key, or in plain text as SIGINT, after which no key
// is waited for.
struct BreakPressed : Failure {
  explicit BreakPressed(bool by_signal = false) : Failure("", kExitBreak), by_signal(by_signal) {}
  bool by_signal;
};

// The keyboard went away: nothing more can be read.
struct TerminalClosed : Failure {
  TerminalClosed() : Failure("") {}
};

// A signal asked the process to end (SIGTERM, SIGHUP, SIGQUIT); thrown out of wait().
struct SignalExit : Failure {
  explicit SignalExit(int number) : Failure("", 128 + number), signal(number) {}
  int signal;
};

}  // namespace cooldad
