// SDL's pulseaudio driver and the requests of a PulseAudio server, where the driver reaches
// libpulse through the dynamic linker (as Debian's SDL does). libpulse reports at each
// request the whole amount the server still asks for, and the driver adds each report to
// what it may write: after its thread was held up for a few requests it wrote several times
// what was asked for, ran ahead of the game's clock and rendered steps before they were
// handed over, as silence. The game defines, ahead of libpulse, the two calls the driver
// makes for it (the write callback and the write) and tells the driver only what the server
// newly asks for.
#pragma once

#include <cstddef>
#include <cstdint>

namespace cooldad::pulse_stream {

// For the streams SDL's driver sets up from now on (nothing where the game was built without
// libpulse).
void configure();
// Whether the last stream's write callback came through here (for the dropout test).
[[nodiscard]] bool last_stream_counted();

// What SDL's driver is told it may write: libpulse reports at each request the whole
// amount still asked for, the driver adds up what it is told.
class RequestLedger {
 public:
  // libpulse asks for `total` bytes in all: what to tell the driver.
  std::size_t asked(std::size_t total) {
    const auto want = static_cast<std::int64_t>(total);
    const std::int64_t fresh = want > owed_ ? want - owed_ : 0;
    owed_ += fresh;
    return static_cast<std::size_t>(fresh);
  }
  void wrote(std::size_t bytes) { owed_ -= static_cast<std::int64_t>(bytes); }
  [[nodiscard]] std::int64_t owed() const { return owed_; }

 private:
  std::int64_t owed_ = 0;  // told, and not written yet
};

}  // namespace cooldad::pulse_stream
