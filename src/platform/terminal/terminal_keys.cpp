/*
 * Translates the codes curses reads into the game's key events, and binds common escape sequences
 * to those same codes so that either form of a key decodes alike.
 */
#include "platform/terminal/terminal_keys.h"

#include <curses.h>

#include <array>
#include <utility>

namespace cooldad {

Key decode_key(int code) {
  switch (code) {
    case '\r':
    case '\n':
    case KEY_ENTER:
      return {KeyKind::enter};
    // Terminals differ in which of these two bytes Backspace sends.
    case 0x08:
    case 0x7F:
    case KEY_BACKSPACE:
      return {KeyKind::backspace};
    case KEY_DC:
      return {KeyKind::del};
    case KEY_IC:
      return {KeyKind::insert};
    case KEY_LEFT:
      return {KeyKind::left};
    case KEY_RIGHT:
      return {KeyKind::right};
    case KEY_HOME:
    case KEY_A1:  // keypad upper left
      return {KeyKind::home};
    case KEY_END:
    case KEY_C1:  // keypad lower left
      return {KeyKind::end};
    case 0x1B:
      return {KeyKind::escape};
    case kCtrlC:
      return {KeyKind::brk};
    default:
      // The range is tested before the cast: KEY_UP, 259, would otherwise be cut to the char 3.
      // Ctrl+Z, 0x1A, lies below the range and becomes other.
      if (code >= 0x20 && code < 0x7F) return Key::chr(static_cast<char>(code));
      return {KeyKind::other};
  }
}

void define_alternative_keys() {
  static constexpr std::array<std::pair<const char*, int>, 15> kAlternatives = {{
      {"\033[1~", KEY_HOME},
      {"\033[7~", KEY_HOME},
      {"\033[H", KEY_HOME},
      {"\033OH", KEY_HOME},
      {"\033[4~", KEY_END},
      {"\033[8~", KEY_END},
      {"\033[F", KEY_END},
      {"\033OF", KEY_END},
      {"\033[2~", KEY_IC},
      {"\033[3~", KEY_DC},
      {"\033[D", KEY_LEFT},
      {"\033[C", KEY_RIGHT},
      {"\033OD", KEY_LEFT},
      {"\033OC", KEY_RIGHT},
      {"\033OM", KEY_ENTER},  // keypad Enter in application mode
  }};
  // Needs curses started. key_defined gives 0 only for a free sequence: a bound one gives its
  // code, a prefix of a longer one -1.
  for (const auto& [sequence, code] : kAlternatives) {
    // Only sequences the terminal description leaves free: never override or split one.
    if (key_defined(sequence) == 0) define_key(sequence, code);
  }
}

}  // namespace cooldad
