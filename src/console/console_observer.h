// What the console does to its screen, reported as it happens: for views that follow the
// game as a stream of text rather than as a grid of cells.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string_view>

namespace cooldad {

// A sound as the sound queue's steps make it: one tone, a sweep of tones a hertz apart, or
// a run of tunes played back to back.
struct SoundShape {
  enum class Kind : std::uint8_t { tone, sweep, tunes };
  Kind kind = Kind::tone;
  int from_hz = 0;          // a tone's frequency; a sweep's first
  int to_hz = 0;            // a sweep's last
  int tunes = 0;            // a run's tunes
  std::int64_t millis = 0;  // from the start of its first step to the end of its last
};

class ConsoleObserver {
 public:
  ConsoleObserver() = default;
  ConsoleObserver(const ConsoleObserver&) = delete;
  ConsoleObserver& operator=(const ConsoleObserver&) = delete;
  virtual ~ConsoleObserver() = default;

  // Characters written at the cursor in fg on bg. A wrap at column 80 is not reported.
  virtual void text(std::string_view /*text*/, int /*fg*/, int /*bg*/) {}
  // Blanks written over characters already on the screen: they erase, and say nothing.
  virtual void erased(std::string_view blanks, int fg, int bg) { text(blanks, fg, bg); }
  // The text about to be written did not fit into the rest of the row: it starts on the next.
  virtual void moved_to_next_row() {}
  // A line end the program wrote (write_line, Enter at a read, "Redo from start").
  virtual void line_end() {}
  // The whole screen blanked in the current colours, cursor home.
  virtual void cleared(int /*fg*/, int /*bg*/) {}
  // move_cursor to another place than where the cursor stands.
  virtual void cursor_moved(int /*row*/, int /*col*/) {}
  virtual void colors(int /*fg*/, int /*bg*/) {}
  // The prompt and "? " are written: the console waits for a typed line. `cue` says in a few
  // words what the game waits for ("" if nothing in particular).
  virtual void read_started(std::string_view /*cue*/) {}
  // A key changed the line being typed at a read, or moved the cursor in it: the line as the
  // editor holds it and the cursor's place in it (0 is before the first character).
  virtual void read_edited(std::string_view /*line*/, std::size_t /*cursor*/) {}
  // Enter ended the read: the line as the editor held it (at most 255 characters).
  virtual void read_ended(std::string_view /*line*/) {}
  // A tone, a sweep or a run of tunes is queued: its first step is about to sound.
  virtual void sound_began(const SoundShape& /*shape*/) {}
  // A pause begins. For a view read out at a reading pace: the nanoseconds it takes to read
  // what was written since the last pause or read, which the pause then lasts at the least;
  // none without a pace.
  virtual std::optional<std::int64_t> pause_began() { return std::nullopt; }
};

}  // namespace cooldad
