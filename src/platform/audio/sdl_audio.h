// The speaker on a real machine: SDL2's audio subsystem (audio only, no window).
#pragma once

#include <memory>
#include <string>

#include "platform/platform.h"

namespace cooldad {

// Plays the sound queue's step schedule as a band-limited square wave. Step times are
// on the terminal backend's clock (std::chrono::steady_clock, in nanoseconds); each step
// sounds at its time plus one fixed output latency. All calls come from one thread.
// The device closes a while after the last step and opens again for the next one, so a
// game that waits for an answer costs no CPU.
class SdlAudio {
 public:
  SdlAudio();  // opens the device; never writes to the terminal
  ~SdlAudio();
  SdlAudio(const SdlAudio&) = delete;
  SdlAudio& operator=(const SdlAudio&) = delete;

  [[nodiscard]] bool available() const;
  // Why there is no sound (empty when there is).
  [[nodiscard]] std::string problem() const;
  void schedule(const SoundStep& step);
  void stop();   // silence at once, drop every scheduled step
  void close();  // stop, then close the device (idempotent)

  // The device as opened (0 or empty without one): sample rate, frames per buffer, driver.
  [[nodiscard]] int rate() const;
  [[nodiscard]] int buffer_frames() const;
  [[nodiscard]] std::string driver() const;

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

}  // namespace cooldad
