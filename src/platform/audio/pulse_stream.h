// The game's playback stream at a PulseAudio server, where SDL's pulseaudio driver reaches
// libpulse through the dynamic linker (as Debian's SDL does). SDL offers no setting for the
// stream's buffer and asks for one buffer only, which a busy machine empties whenever SDL's
// audio thread waits a few ms for a core. So the game defines, ahead of libpulse, the three
// calls SDL's driver makes for a stream (connect, write callback, write) and
//  - asks for a buffer of `target` at the server, refilled whenever `request` of it has
//    played (early requests), instead of SDL's single buffer;
//  - tells SDL's driver only what the server newly asks for: libpulse reports the whole
//    amount still asked for at each request, which the driver adds up, so that after its
//    thread was held up it wrote several times what was asked for, and ran ahead of the
//    game's clock.
// A user's PULSE_LATENCY_MSEC is left to libpulse.
#pragma once

#include <cstddef>
#include <cstdint>

#include "platform/platform.h"

namespace cooldad::pulse_stream {

struct Buffering {
  Nanos target = 0;   // held at the server once the stream plays
  Nanos request = 0;  // played between two requests for more
};

// For the streams connected from now on (zero: leave them as SDL asks). False where the
// game was built without libpulse, and nothing is set.
bool configure(const Buffering& buffering);

// Whether the last stream connected got the buffering asked for (for the dropout test).
[[nodiscard]] bool last_stream_buffered();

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
