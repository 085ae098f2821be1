// What the terminal description (terminfo for TERM) offers, read before the terminal is
// taken over.
#pragma once

#include <string>

namespace cooldad {

// Where to point someone whose terminal the game cannot drive.
inline constexpr const char* kPlainHint = "cooldad --plain plays on any terminal";

// The line for stderr when the game cannot drive the terminal that TERM names, and `why`.
std::string cannot_drive_message(const std::string& why);

// Empty if the description lets the game place the cursor and clear the screen; otherwise
// one line for stderr naming what is missing. Writes nothing to the terminal.
std::string terminal_description_problem();

// A string capability of the current terminal (after newterm), or null.
const char* string_capability(const char* name);

}  // namespace cooldad
