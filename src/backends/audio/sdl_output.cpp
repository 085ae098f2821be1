// SDL2's audio subsystem (audio only, no window) as a sound output.
#include <SDL.h>

#include <memory>
#include <string>

#include "backends/audio/library_logs.h"
#include "backends/audio/sound_output.h"
#include "backends/posix/clock.h"

namespace cooldad {
namespace {

constexpr int kFrames = 256;  // 5.3 ms a buffer at 48 kHz: a small part of the latency
// One buffer and the jitter of SDL's callback.
constexpr Nanos kLag = 10'000'000;

// All calls come from one thread, which also destroys it (SDL keeps its error text there).
// Paused, the device is closed: an open one costs its thread a wake-up every buffer even
// while SDL pauses it.
class SdlOutput final : public SoundOutput {
 public:
  explicit SdlOutput(bool skip_sound_server);
  ~SdlOutput() override;
  SdlOutput(const SdlOutput&) = delete;
  SdlOutput& operator=(const SdlOutput&) = delete;

  bool open(int rate) override;
  bool play(Render render) override;
  void pause() override { close(); }
  void close() override;
  [[nodiscard]] bool fills_first() const override { return true; }
  [[nodiscard]] std::string driver() const override { return driver_; }
  [[nodiscard]] int rate() const override { return spec_.freq; }
  [[nodiscard]] int buffer_frames() const override { return spec_.samples; }
  [[nodiscard]] Nanos lag() const override { return kLag; }
  [[nodiscard]] Nanos latency() const override {
    return spec_.freq > 0 ? kLag + Nanos{spec_.samples} * 1'000'000'000 / spec_.freq : 0;
  }
  [[nodiscard]] std::string problem() const override { return problem_; }

 private:
  static void callback(void* user, Uint8* stream, int len) {
    auto* self = static_cast<SdlOutput*>(user);
    // NOLINTNEXTLINE(cppcoreguidelines-pro-type-reinterpret-cast): the buffer is F32
    self->render_(reinterpret_cast<float*>(stream), len / static_cast<int>(sizeof(float)),
                  steady_nanos());
  }
  bool start();
  // Opens the device paused, at the spec of the first open once there was one.
  bool open_device();
  bool fail() {
    const char* error = SDL_GetError();
    problem_ = error != nullptr && *error != '\0' ? error : "no audio device could be opened";
    return false;
  }

  bool up_ = false;
  bool opened_once_ = false;
  SDL_AudioDeviceID device_ = 0;
  SDL_AudioSpec spec_{};
  Render render_;
  std::string driver_;
  std::string problem_;
};

SdlOutput::SdlOutput(bool skip_sound_server) {
  // SDL_AUDIODRIVER, where set, comes first; the file-writing and null drivers only by it.
  if (skip_sound_server) SDL_SetHint(SDL_HINT_AUDIODRIVER, "alsa,sndio,pipewire,dsp");
  SDL_SetHint(SDL_HINT_AUDIO_DEVICE_APP_NAME, "cooldad");
  SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");  // the terminal backend owns the signals
}

SdlOutput::~SdlOutput() {
  close();
  if (up_) SDL_QuitSubSystem(SDL_INIT_AUDIO);
  SDL_TLSCleanup();  // the calling thread is not one of SDL's
}

bool SdlOutput::start() {
  if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0) return fail();
  up_ = true;
  quiet_sound_libraries();  // a driver may have loaded its library
  const char* name = SDL_GetCurrentAudioDriver();
  driver_ = name != nullptr ? name : "";
  if (driver_ == "dummy") {
    problem_ = "the audio driver \"dummy\" plays no sound";
    return false;
  }
  return true;
}

bool SdlOutput::open_device() {
  SDL_AudioSpec want = spec_;
  want.callback = &SdlOutput::callback;
  want.userdata = this;
  SDL_AudioSpec have{};
  // Only the first open may take the device's own rate; later ones keep it.
  device_ = SDL_OpenAudioDevice(nullptr, 0, &want, &have,
                                opened_once_ ? 0 : SDL_AUDIO_ALLOW_FREQUENCY_CHANGE);
  if (device_ == 0) return fail();
  if (!opened_once_) {
    spec_.freq = have.freq;
    spec_.samples = have.samples;
    opened_once_ = true;
  }
  return true;
}

bool SdlOutput::open(int rate) {
  close();
  if (!up_ && !start()) return false;
  if (driver_ == "dummy") return false;
  if (!opened_once_) {
    spec_.freq = rate;
    spec_.format = AUDIO_F32SYS;
    spec_.channels = 1;
    spec_.samples = kFrames;
  }
  return open_device();
}

bool SdlOutput::play(Render render) {
  if (device_ == 0 && (!up_ || !open_device())) return false;
  render_ = std::move(render);  // the device is paused: no callback runs
  SDL_PauseAudioDevice(device_, 0);
  return true;
}

void SdlOutput::close() {
  if (device_ == 0) return;
  SDL_CloseAudioDevice(device_);
  device_ = 0;
}

}  // namespace

std::unique_ptr<SoundOutput> make_sdl_output(bool skip_sound_server) {
  return std::make_unique<SdlOutput>(skip_sound_server);
}

}  // namespace cooldad
