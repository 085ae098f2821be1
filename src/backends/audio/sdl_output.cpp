// SDL2's audio subsystem (audio only, no window) as a sound output.
#include <SDL.h>
#include <dlfcn.h>

#include <memory>
#include <string>

#include "backends/audio/sound_output.h"
#include "backends/audio/stderr_gate.h"
#include "backends/posix/clock.h"

namespace cooldad {
namespace {

constexpr int kFrames = 256;  // 5.3 ms a buffer at 48 kHz: a small part of the latency
// One buffer and the jitter of SDL's callback.
constexpr Nanos kLag = 10'000'000;

void quiet_sdl_log(void* /*userdata*/, int /*category*/, SDL_LogPriority /*priority*/,
                   const char* /*message*/) {}

void quiet_alsa(const char* /*file*/, int /*line*/, const char* /*function*/, int /*err*/,
                const char* /*fmt*/, ...) {}

// alsa-lib reports failures on stderr unless given a handler; reach it only if SDL has
// already brought the library in.
void quiet_alsa_lib() {
  void* lib = dlopen("libasound.so.2", RTLD_NOLOAD | RTLD_NOW);
  if (lib == nullptr) return;
  using Handler = void (*)(const char*, int, const char*, int, const char*, ...);
  using SetHandler = int (*)(Handler);
  // NOLINTNEXTLINE(bugprone-casting-through-void): dlsym hands back functions as void*
  auto* set = reinterpret_cast<SetHandler>(dlsym(lib, "snd_lib_error_set_handler"));
  if (set != nullptr) set(&quiet_alsa);
  dlclose(lib);
}

// All calls come from one thread, which also destroys it (SDL keeps its error text there).
class SdlOutput final : public SoundOutput {
 public:
  explicit SdlOutput(bool skip_sound_server);
  ~SdlOutput() override;
  SdlOutput(const SdlOutput&) = delete;
  SdlOutput& operator=(const SdlOutput&) = delete;

  bool open(int rate, Render render) override;
  void close() override;
  [[nodiscard]] std::string driver() const override { return driver_; }
  [[nodiscard]] int rate() const override { return spec_.freq; }
  [[nodiscard]] int buffer_frames() const override { return spec_.samples; }
  [[nodiscard]] Nanos lag() const override { return kLag; }
  [[nodiscard]] std::string problem() const override { return problem_; }

 private:
  static void callback(void* user, Uint8* stream, int len) {
    auto* self = static_cast<SdlOutput*>(user);
    // NOLINTNEXTLINE(cppcoreguidelines-pro-type-reinterpret-cast): the buffer is F32
    self->render_(reinterpret_cast<float*>(stream), len / static_cast<int>(sizeof(float)),
                  steady_nanos());
  }
  bool start();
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
  SDL_LogSetOutputFunction(&quiet_sdl_log, nullptr);  // the disk driver greets on the log
  quiet_alsa_lib();
  // SDL_AUDIODRIVER, where set, comes first; the file-writing and null drivers only by it.
  if (skip_sound_server) SDL_SetHint(SDL_HINT_AUDIODRIVER, "alsa,sndio,pipewire,dsp");
  SDL_SetHint(SDL_HINT_AUDIO_DEVICE_APP_NAME, "cooldad");
  SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");  // the terminal backend owns the signals
}

SdlOutput::~SdlOutput() {
  close();
  if (up_) {
    const StderrMuted muted;
    SDL_QuitSubSystem(SDL_INIT_AUDIO);
  }
  SDL_TLSCleanup();  // the calling thread is not one of SDL's
}

bool SdlOutput::start() {
  {
    const StderrMuted muted;
    if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0) return fail();
  }
  up_ = true;
  quiet_alsa_lib();
  const char* name = SDL_GetCurrentAudioDriver();
  driver_ = name != nullptr ? name : "";
  if (driver_ == "dummy") {
    problem_ = "the audio driver \"dummy\" plays no sound";
    return false;
  }
  return true;
}

bool SdlOutput::open(int rate, Render render) {
  close();
  if (!up_ && !start()) return false;
  if (driver_ == "dummy") return false;
  render_ = std::move(render);
  SDL_AudioSpec want{};
  want.freq = opened_once_ ? spec_.freq : rate;
  want.format = AUDIO_F32SYS;
  want.channels = 1;
  want.samples = opened_once_ ? spec_.samples : kFrames;
  want.callback = &SdlOutput::callback;
  want.userdata = this;
  SDL_AudioSpec have{};
  {
    const StderrMuted muted;
    // Only the first open may take the device's own rate; later ones keep it.
    device_ = SDL_OpenAudioDevice(nullptr, 0, &want, &have,
                                  opened_once_ ? 0 : SDL_AUDIO_ALLOW_FREQUENCY_CHANGE);
  }
  if (device_ == 0) return fail();
  if (!opened_once_) {
    spec_ = want;
    spec_.freq = have.freq;
    spec_.samples = have.samples;
    opened_once_ = true;
  }
  SDL_PauseAudioDevice(device_, 0);
  return true;
}

void SdlOutput::close() {
  if (device_ == 0) return;
  const StderrMuted muted;
  SDL_CloseAudioDevice(device_);
  device_ = 0;
}

}  // namespace

std::unique_ptr<SoundOutput> make_sdl_output(bool skip_sound_server) {
  return std::make_unique<SdlOutput>(skip_sound_server);
}

}  // namespace cooldad
