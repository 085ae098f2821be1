// The one interface between the game and the machine it runs on: clock, keyboard,
// screen output, terminal size and time of day (the tone generator's steps go to a Speaker).
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/failure.h"
#include "platform/screen.h"

namespace cooldad {

using Nanos = std::int64_t;  // monotonic time in nanoseconds

enum class KeyKind : std::uint8_t {
  character,  // printable ASCII in Key::ch
  enter,
  backspace,
  del,
  insert,
  left,
  right,
  home,
  end,
  escape,
  brk,     // Ctrl+C, the console's Ctrl+Break
  other,   // any other key: ends a pause, ignored by the line editor
  closed,  // the keyboard went away (end of file, read error, hangup); stays the last
};

// The kinds' names, in the enum's order (the web page's copy of the kinds is made from them).
inline constexpr std::array<std::string_view, static_cast<std::size_t>(KeyKind::closed) + 1>
    kKeyKindNames = {"character", "enter", "backspace", "del", "insert", "left",  "right",
                     "home",      "end",   "escape",    "brk", "other",  "closed"};

struct Key {
  KeyKind kind = KeyKind::other;
  char ch = 0;
  static Key chr(char c) { return {KeyKind::character, c}; }
  friend bool operator==(const Key&, const Key&) = default;
};

struct TermSize {
  int rows = 0;
  int cols = 0;
  friend bool operator==(const TermSize&, const TermSize&) = default;
};

// One step of the tone generator's schedule, on the platform clock.
struct SoundStep {
  Nanos start = 0;
  Nanos end = 0;
  int freq = 0;  // Hz; 0 is silence
  friend bool operator==(const SoundStep&, const SoundStep&) = default;
};

class Platform {
 public:
  Platform() = default;
  Platform(const Platform&) = delete;
  Platform& operator=(const Platform&) = delete;
  virtual ~Platform() = default;

  virtual Nanos now() = 0;
  // Blocks until `deadline` has passed or input is waiting (no deadline: until input).
  // Returns at once if input is already waiting.
  virtual void wait(std::optional<Nanos> deadline) = 0;
  // The next input event, if one is waiting; never blocks.
  virtual std::optional<Key> next_key() = 0;
  // Shows the screen model (only what changed need be sent).
  virtual void present(const Screen& screen) = 0;
  virtual TermSize size() = 0;
  // The text mode the console is in when the program starts.
  virtual ScreenMode initial_mode() { return ScreenMode::start; }
  // Asks the terminal for at least `want` cells; true if it now has them.
  virtual bool request_size(TermSize want) = 0;
  // Blocks until input is waiting, size() is no longer `seen` or `deadline` (if any) has
  // passed. The default suits a platform whose size never changes by itself: wait().
  virtual void wait_for_key_or_resize(TermSize /*seen*/, std::optional<Nanos> deadline) {
    wait(deadline);
  }
  virtual int seconds_since_midnight() = 0;
  // Gives the terminal back as it was before the game (leaves the game's screen).
  virtual void restore() = 0;
  // After restore(): what went wrong that the user must read once the game is over, each
  // note's line for standard error (a quiet note has none) with the status that a game which
  // came to its end then ends with.
  virtual std::vector<Failure> exit_notes() { return {}; }
};

}  // namespace cooldad
