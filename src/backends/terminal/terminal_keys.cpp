#include "backends/terminal/terminal_keys.h"

#include <curses.h>

#include <array>
#include <cstring>
#include <utility>

namespace cooldad {

Key decode_key(int code) {
  switch (code) {
    case '\r':
    case '\n':
    case KEY_ENTER:
      return {KeyKind::enter};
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
      // A byte of a character beyond ASCII too, as plain text takes it: it shows as '?'.
      if (code >= 0x20 && code <= 0xFF && code != 0x7F) return Key::chr(static_cast<char>(code));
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
  for (const auto& [sequence, code] : kAlternatives) {
    // Only sequences the terminal description leaves free: never override or split one.
    if (key_defined(sequence) == 0) define_key(sequence, code);
  }
}

MouseRest mouse_rest(const char* kmous) {
  if (kmous == nullptr) return MouseRest::none;
  const std::size_t length = std::strlen(kmous);
  if (length < 2 || kmous[length - 2] != '[') return MouseRest::none;
  if (kmous[length - 1] == 'M') return MouseRest::x10;
  if (kmous[length - 1] == '<') return MouseRest::sgr;
  return MouseRest::none;
}

void KeyDecoder::start(State state) {
  state_ = state;
  length_ = 0;
  params_ = 0;
}

void KeyDecoder::feed(int code, std::deque<Key>& keys) {
  switch (state_) {
    case State::ground:
      if (code == 0x1B) {
        start(State::esc);
      } else if (code == KEY_MOUSE) {
        // A report the terminal sends although the game never asked for one.
        if (after_key_mouse_ == MouseRest::x10) {
          state_ = State::report_bytes;
          skip_left_ = 3;
        } else if (after_key_mouse_ == MouseRest::sgr) {
          start(State::csi);
          params_ = 1;  // its final 'M' ends it
        }
      } else {
        keys.push_back(decode_key(code));
      }
      return;
    case State::esc:
      if (code == '[') {
        start(State::csi);
      } else if (code == 'O') {
        start(State::ss3);
      } else {
        // Esc followed by anything else (Alt+key): the Esc key, then that code as it is.
        state_ = State::ground;
        keys.push_back({KeyKind::escape});
        feed(code, keys);
      }
      return;
    case State::csi:
    case State::ss3:
      if (code >= 0x20 && code <= 0x3F) {  // parameter and intermediate bytes
        ++params_;
        if (++length_ > kMaxSequence) state_ = State::ground;
      } else if (code >= 0x40 && code <= 0x7E) {  // the final byte
        if (state_ == State::csi && code == 'M' && params_ == 0) {
          state_ = State::report_bytes;  // "\e[M" and three raw bytes: an X10 mouse report
          skip_left_ = 3;
        } else {
          state_ = State::ground;
        }
      } else {
        // A control byte or a key breaks the sequence off: what came of it is dropped.
        state_ = State::ground;
        feed(code, keys);
      }
      return;
    case State::report_bytes:
      if (code < KEY_MIN) {
        if (--skip_left_ == 0) state_ = State::ground;
      } else {
        state_ = State::ground;
        feed(code, keys);
      }
      return;
  }
}

void KeyDecoder::input_drained(std::deque<Key>& keys) {
  if (state_ != State::esc) return;
  state_ = State::ground;
  keys.push_back({KeyKind::escape});
}

}  // namespace cooldad
