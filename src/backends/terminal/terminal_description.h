// What the terminal description (terminfo for TERM) offers, read before the terminal is
// taken over.
#pragma once

#include <string>

#include "platform/failure.h"

namespace cooldad {

// Where to point someone whose terminal the game cannot drive.
inline constexpr const char* kPlainHint = "cooldad --plain plays on any terminal";

// The failure of a terminal that TERM names and the game cannot drive, and `why`.
Failure cannot_drive(const std::string& why);

// Throws Failure naming what is missing unless the description lets the game place the
// cursor and clear the screen. Writes nothing to the terminal.
void check_terminal_description();

// A string capability of the current terminal (after newterm), or null.
const char* string_capability(const char* name);

}  // namespace cooldad
