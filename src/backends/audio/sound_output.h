// Where the rendered sound goes: a sound server's stream (PulseOutput) or SDL's audio
// (SdlOutput). The audio device's thread opens, plays, pauses and closes an output; while it
// plays, the output calls `render` from a thread of its own whenever it wants more.
#pragma once

#include <functional>
#include <memory>
#include <string>

#include "platform/platform.h"

namespace cooldad {

class SoundOutput {
 public:
  // Fills `frames` mono samples for a buffer asked for at steady time `now`.
  using Render = std::function<void(float* out, int frames, Nanos now)>;

  virtual ~SoundOutput() = default;
  SoundOutput() = default;
  SoundOutput(const SoundOutput&) = delete;
  SoundOutput& operator=(const SoundOutput&) = delete;

  // Opens at about `rate` without asking for sound yet; rate(), buffer_frames() and lag() are
  // the device's from then on. False, with problem() set, if there is no output.
  virtual bool open(int rate) = 0;
  // Starts asking for sound, first after open() and again after pause(); the rate stays the
  // one open() found. False, with problem() set, if the device is gone for good.
  virtual bool play(Render render) = 0;
  // Stops asking (render is not running and is not called again once this returns) and
  // keeps what makes play() quick and costs nothing while silent.
  virtual void pause() = 0;
  // Pauses and gives the device back.
  virtual void close() = 0;

  // True if the first asks after play() come back to back until the device's own buffer
  // is full (a freshly opened device); false if they come at the device's pace at once.
  [[nodiscard]] virtual bool fills_first() const = 0;
  // The driver's name (empty before SDL's first open).
  [[nodiscard]] virtual std::string driver() const = 0;
  // As opened: samples a second, and frames the output asks for at a time.
  [[nodiscard]] virtual int rate() const = 0;
  [[nodiscard]] virtual int buffer_frames() const = 0;
  // From a step's time to the render of its first sample: what the output asks for at a time
  // and the jitter of its asks, so that a step handed over by its start is there in time.
  [[nodiscard]] virtual Nanos lag() const = 0;
  // From a step's time to the sink: the lag and what the device holds after a render.
  [[nodiscard]] virtual Nanos latency() const = 0;
  // Why the last open or play failed.
  [[nodiscard]] virtual std::string problem() const = 0;
};

// A stream at the PulseAudio server libpulse finds (PULSE_SERVER, the session's runtime
// directory), never one it would start. Null where the game was built without libpulse.
std::unique_ptr<SoundOutput> make_pulse_output();
// SDL's audio: the driver SDL_AUDIODRIVER names, or the first of SDL's own that opens;
// without its pulseaudio driver where `skip_sound_server`.
std::unique_ptr<SoundOutput> make_sdl_output(bool skip_sound_server);

}  // namespace cooldad
