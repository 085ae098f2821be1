/*
 * Checks through terminfo that the terminal can place the cursor and clear the screen, and words
 * the failure if not. The check loads a description of its own and frees it again.
 */
#include "backends/terminal/terminal_description.h"

#include <curses.h>
#include <term.h>
#include <unistd.h>

#include <cstdlib>

namespace cooldad {

const char* string_capability(const char* name) {
  const char* value = tigetstr(const_cast<NCURSES_CONST char*>(name));
  // tigetstr answers (char*)-1 for a name that is not a string capability.
  if (value == reinterpret_cast<const char*>(-1)) return nullptr;
  return value;
}

Failure cannot_drive(const std::string& why) {
  const char* term = std::getenv("TERM");
  return Failure(std::string("cannot drive this terminal (TERM=") + (term != nullptr ? term : "") +
                 "): " + why + "; " + kPlainHint);
}

void check_terminal_description() {
  int status = 0;
  // With a status pointer, setupterm reports an error here instead of printing a message and
  // exiting.
  if (setupterm(nullptr, STDOUT_FILENO, &status) != OK) {
    throw cannot_drive(status == 1 ? "it is a hard-copy terminal"
                                   : "no terminal description for it");
  }
  const bool cursor = string_capability("cup") != nullptr;
  const bool clear = string_capability("clear") != nullptr;
  // Both lookups must come before this, as they read the current description; freeing it here
  // covers the return and the throw alike.
  del_curterm(cur_term);
  if (cursor && clear) return;
  throw cannot_drive(!cursor && !clear ? "it has no cursor addressing and no screen clear"
                     : !cursor         ? "it has no cursor addressing"
                                       : "it has no screen clear");
}

}  // namespace cooldad
