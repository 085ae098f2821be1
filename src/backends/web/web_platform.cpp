/*
 * Answers the game's platform and speaker calls by passing them on to the page, turning
 * nanoseconds into milliseconds and back. A screen is packed into one byte buffer that the page
 * reads directly. Waiting suspends the program until the page's promise settles, which lets the
 * browser run meanwhile.
 */
#include "backends/web/web_platform.h"

#include <emscripten.h>

#include <cmath>

#include "backends/web/key_code.h"

// The page's side of these calls is CooldadWeb in runtime.js.

// clang-format off
EM_JS(double, cooldad_web_now_ms, (), { return CooldadWeb.now(); });
EM_JS(int, cooldad_web_next_key, (), { return CooldadWeb.nextKey(); });
EM_JS(int, cooldad_web_key_waiting, (), { return CooldadWeb.keyWaiting() ? 1 : 0; });
EM_ASYNC_JS(void, cooldad_web_wait, (double ms), { await CooldadWeb.wait(ms); });
// The subarray is a view of the program's memory, not a copy: it shows whatever the buffer holds
// when it is read.
EM_JS(void, cooldad_web_present, (const std::uint8_t* cells, int size, int mode, int rows,
                                  int cursor_row, int cursor_col, int cursor_visible), {
  CooldadWeb.present(HEAPU8.subarray(cells, cells + size), mode, rows, cursor_row, cursor_col,
                     cursor_visible);
});
EM_JS(int, cooldad_web_seconds_since_midnight, (), { return CooldadWeb.secondsSinceMidnight(); });
EM_JS(void, cooldad_web_sound, (double start_ms, double end_ms, int freq), {
  CooldadWeb.sound(start_ms, end_ms, freq);
});
EM_JS(void, cooldad_web_sound_stop, (), { CooldadWeb.soundStop(); });
EM_JS(void, cooldad_web_restore, (), { CooldadWeb.restore(); });
EM_ASYNC_JS(void, cooldad_web_wait_start, (), { await CooldadWeb.waitStart(); });
EM_JS(void, cooldad_web_ended, (int status), { CooldadWeb.ended(status); });
// clang-format on

namespace cooldad {

namespace {

constexpr double kNanosPerMs = 1e6;

double to_ms(Nanos t) {
  return static_cast<double>(t) / kNanosPerMs;
}

}  // namespace

Nanos WebPlatform::now() {
  return std::llround(cooldad_web_now_ms() * kNanosPerMs);
}

void WebPlatform::wait(std::optional<Nanos> deadline) {
  if (cooldad_web_key_waiting() != 0) return;
  if (!deadline) {
    // -1 stands for no deadline. The timed wait below passes only positive lengths, so the two
    // cannot be confused.
    cooldad_web_wait(-1);
    return;
  }
  const Nanos left = *deadline - now();
  if (left > 0) cooldad_web_wait(to_ms(left));
}

std::optional<Key> WebPlatform::next_key() {
  const int code = cooldad_web_next_key();
  if (code < 0) return std::nullopt;
  return key_of_code(code);
}

void WebPlatform::present(const Screen& screen) {
  // Three bytes a cell, row by row, and kCols cells a row even when the screen is narrower: row 2,
  // column 1 begins at byte 3 * kCols.
  std::size_t i = 0;
  for (int row = 1; row <= screen.rows; ++row) {
    for (int col = 1; col <= kCols; ++col) {
      const Cell& cell = screen.at(row, col);
      cells_[i++] = static_cast<std::uint8_t>(cell.ch);
      cells_[i++] = cell.fg;
      cells_[i++] = cell.bg;
    }
  }
  cooldad_web_present(cells_.data(), static_cast<int>(i), static_cast<int>(screen.mode),
                      screen.rows, screen.cursor_row, screen.cursor_col,
                      screen.cursor_visible ? 1 : 0);
}

bool WebPlatform::request_size(TermSize want) {
  // Nothing is resized: size() already reports the largest screen, so this only tells whether the
  // wanted one fits in it.
  return want.rows <= kMaxRows && want.cols <= kCols;
}

int WebPlatform::seconds_since_midnight() {
  return cooldad_web_seconds_since_midnight();
}

void WebPlatform::schedule(const SoundStep& step) {
  cooldad_web_sound(to_ms(step.start), to_ms(step.end), step.freq);
}

void WebPlatform::stop() {
  cooldad_web_sound_stop();
}

void WebPlatform::restore() {
  // The stream is finished first, so anything it still sends reaches the page before the restore.
  stream_.finish();
  cooldad_web_restore();
}

void web_wait_for_start() {
  cooldad_web_wait_start();
}

void web_show_ended(int status) {
  cooldad_web_ended(status);
}

}  // namespace cooldad
