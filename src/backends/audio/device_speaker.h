// The speaker on a real machine: the game's own stream at a sound server where one
// answers, SDL2's audio otherwise (sound_output.h).
#pragma once

#include <chrono>
#include <memory>
#include <string>

#include "platform/platform.h"
#include "platform/speaker.h"

namespace cooldad {

// Plays the sound queue's step schedule as a band-limited square wave. Step times are on
// std::chrono::steady_clock, in nanoseconds; each step sounds at its time plus one fixed
// output latency. All calls come from one thread, which never waits for the device: a
// thread of its own opens, plays, pauses and closes the output, so a sound server that does
// not answer holds up neither the game nor its exit. A step that began while the device
// opened (up to 100 ms before) plays whole from its start, late by as much, and the delay is
// taken back in the next rest of 200 ms or more, never by shortening a tone; a step that was
// over by then is dropped.
// The device pauses a while after the last step and plays again for the next one, so a
// game that waits for an answer costs no CPU.
class DeviceSpeaker final : public Speaker {
 public:
  // How long close() waits for the device before it leaves it behind.
  static constexpr std::chrono::milliseconds kCloseWait{200};

  DeviceSpeaker();  // starts the device's thread and returns at once; never writes to the terminal
  ~DeviceSpeaker() override;
  DeviceSpeaker(const DeviceSpeaker&) = delete;
  DeviceSpeaker& operator=(const DeviceSpeaker&) = delete;

  // False once there is known to be no sound (no driver, no device, lost); true while the
  // device is still starting.
  [[nodiscard]] bool available() const;
  // Waits at most `timeout` for the device to be open; true if it is (tests, benchmarks).
  bool wait_ready(std::chrono::milliseconds timeout);
  // Why there is or was no sound (empty when there was): no device, or a sound server that
  // did not answer. Final once close() has returned.
  [[nodiscard]] std::string problem() const override;
  void schedule(const SoundStep& step) override;
  void stop() override;  // silence at once, drop every scheduled step
  // Stops, then has the device closed, waiting at most kCloseWait (idempotent). A device
  // that takes longer is left to its thread, which ends with it.
  void close() override;

  // The device as opened (0 or empty before): sample rate, frames per buffer, driver.
  [[nodiscard]] int rate() const;
  [[nodiscard]] int buffer_frames() const;
  [[nodiscard]] std::string driver() const;
  // From a step's time to its first sample leaving for the device, at most, as opened (0
  // before).
  [[nodiscard]] Nanos lag() const;
  // From a step's time to the sink, as opened (0 before).
  [[nodiscard]] Nanos latency() const;

 private:
  struct Impl;
  // A field of the device's state, read under its lock.
  template <typename T>
  T read(T Impl::*field) const;

  std::shared_ptr<Impl> impl_;  // shared with the device's thread, which may outlive this
};

}  // namespace cooldad
