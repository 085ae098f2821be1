/*
 * Checks through terminfo whether the terminal on standard output can address the cursor and clear
 * the screen, and returns a one-line message if it cannot.
 */
#include "platform/terminal/terminal_description.h"

#include <curses.h>
#include <term.h>
#include <unistd.h>

#include <cstdlib>

namespace cooldad {

// Null stands for both an absent capability and a name of the wrong kind. A terminal must have
// been loaded by setupterm first.
const char* string_capability(const char* name) {
  const char* value = tigetstr(const_cast<NCURSES_CONST char*>(name));
  // tigetstr answers (char*)-1 for a name that is not a string capability.
  if (value == reinterpret_cast<const char*>(-1)) return nullptr;
  return value;
}

std::string terminal_description_problem() {
  const char* term = std::getenv("TERM");
  const std::string prefix = std::string("cooldad: cannot drive this terminal (TERM=") +
                             (term != nullptr ? term : "") + "): ";
  int status = 0;
  // Given a status pointer, setupterm returns on failure instead of printing a message and
  // exiting.
  if (setupterm(nullptr, STDOUT_FILENO, &status) != OK) {
    return prefix +
           (status == 1 ? "it is a hard-copy terminal" : "no terminal description for it") + "; " +
           kPlainHint;
  }
  const bool cursor = string_capability("cup") != nullptr;
  const bool clear = string_capability("clear") != nullptr;
  // Frees the description, so both lookups have to come before it.
  del_curterm(cur_term);
  if (cursor && clear) return "";
  return prefix + "it has " +
         (!cursor && !clear ? "no cursor addressing and no screen clear"
          : !cursor         ? "no cursor addressing"
                            : "no screen clear") +
         "; " + kPlainHint;
}

}  // namespace cooldad
