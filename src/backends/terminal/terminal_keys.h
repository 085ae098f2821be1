// Keys as ncurses decodes them, turned into the game's key events.
#pragma once

#include <cstdint>
#include <deque>

#include "platform/platform.h"

namespace cooldad {

inline constexpr int kCtrlC = 0x03;  // raw mode delivers it as a byte: the Break key
inline constexpr int kCtrlZ = 0x1A;  // raw mode delivers it as a byte: a suspend request

// `code` is what wgetch returned with keypad decoding on (a byte or a KEY_ code).
Key decode_key(int code);

// Teaches ncurses the common alternative sequences (Home, End, Ins, Del, arrows, keypad
// Enter) that the terminal description may lack, as when TERM does not quite match.
void define_alternative_keys();

// What is left in the input after ncurses returns KEY_MOUSE for the terminal description's
// mouse prefix (kmous): "\E[M" leaves the three bytes of an X10 report, "\E[<" the
// parameters and final letter of an SGR report.
enum class MouseRest : std::uint8_t { none, x10, sgr };
MouseRest mouse_rest(const char* kmous);

// Sits between wgetch and decode_key. Escape sequences that ncurses did not turn into a key
// (CSI and SS3 sequences, mouse reports, bracketed-paste markers) arrive as Esc followed by
// their bytes; they are swallowed whole. An Esc that nothing followed is the Esc key.
class KeyDecoder {
 public:
  explicit KeyDecoder(MouseRest after_key_mouse = MouseRest::none)
      : after_key_mouse_(after_key_mouse) {}

  // One code from wgetch; appends the keys it completes.
  void feed(int code, std::deque<Key>& keys);
  // Nothing more is waiting (ncurses has already waited its Esc delay): an Esc alone is the
  // Esc key.
  void input_drained(std::deque<Key>& keys);
  // Inside a sequence that is not complete yet.
  [[nodiscard]] bool in_sequence() const { return state_ != State::ground && state_ != State::esc; }
  // Forgets a sequence that never completed.
  void abandon() { state_ = State::ground; }

 private:
  enum class State : std::uint8_t { ground, esc, csi, ss3, report_bytes };
  static constexpr int kMaxSequence = 32;  // longer is not a sequence a terminal sends

  void start(State state);

  MouseRest after_key_mouse_;
  State state_ = State::ground;
  int length_ = 0;     // bytes taken since the Esc
  int params_ = 0;     // parameter bytes of the CSI so far
  int skip_left_ = 0;  // raw bytes left of an X10 mouse report
};

}  // namespace cooldad
