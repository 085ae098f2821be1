// Where the tone generator's steps go: a sound device, the page's audio, a log, or nothing.
// The entry point hands one to the run, whose sound queue schedules its steps on it.
#pragma once

#include <string>

#include "platform/platform.h"

namespace cooldad {

class Speaker {
 public:
  Speaker() = default;
  Speaker(const Speaker&) = delete;
  Speaker& operator=(const Speaker&) = delete;
  virtual ~Speaker() = default;

  // Steps arrive in time order and never overlap.
  virtual void schedule(const SoundStep& step) = 0;
  // Silence at once; every scheduled step dropped.
  virtual void stop() = 0;
  // Stops and gives the device back, waiting a bounded time at most (idempotent).
  virtual void close() = 0;
  // Why there is or was no sound (empty when there was); final once close() has returned.
  [[nodiscard]] virtual std::string problem() const = 0;
};

// No sound at all, and nothing to say about it: --mute, --fast, probes and benchmarks.
class NullSpeaker final : public Speaker {
 public:
  void schedule(const SoundStep& /*step*/) override {}
  void stop() override {}
  void close() override {}
  [[nodiscard]] std::string problem() const override { return {}; }
};

}  // namespace cooldad
