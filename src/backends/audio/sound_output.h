// Where the rendered sound goes: a sound server's stream (PulseOutput) or SDL's audio
// (SdlOutput). The audio device's thread opens and closes an output; the output calls
// `render` from a thread of its own whenever it wants more.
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

  // Opens at `rate` (the first open may get another rate; later ones keep the first) and
  // starts asking for sound at once. False, with problem() set, if there is no output.
  virtual bool open(int rate, Render render) = 0;
  // Stops asking (render is not running and is not called again once this returns) and
  // gives the device back. Opening again is allowed.
  virtual void close() = 0;

  // The driver's name (empty before SDL's first open).
  [[nodiscard]] virtual std::string driver() const = 0;
  // As opened: samples a second, and frames the output asks for at a time.
  [[nodiscard]] virtual int rate() const = 0;
  [[nodiscard]] virtual int buffer_frames() const = 0;
  // From a step's time to the render of its first sample: what the output asks for at a time
  // and the jitter of its asks, so that a step handed over by its start is there in time.
  [[nodiscard]] virtual Nanos lag() const = 0;
  // Why the last open failed.
  [[nodiscard]] virtual std::string problem() const = 0;
};

// A stream at the PulseAudio server libpulse finds (PULSE_SERVER, the session's runtime
// directory), never one it would start. Null where the game was built without libpulse.
std::unique_ptr<SoundOutput> make_pulse_output();
// SDL's audio: the driver SDL_AUDIODRIVER names, or the first of SDL's own that opens;
// without its pulseaudio driver where `skip_sound_server`.
std::unique_ptr<SoundOutput> make_sdl_output(bool skip_sound_server);

}  // namespace cooldad
