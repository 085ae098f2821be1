#include "platform/audio/sdl_audio.h"

#include <SDL.h>
#include <dlfcn.h>
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <thread>

#include "platform/audio/step_player.h"

namespace cooldad {
namespace {

constexpr int kWantRate = 48000;
constexpr int kWantFrames = 480;  // 10 ms: low latency, a quick close
constexpr Nanos kJitterMargin = 5'000'000;
// How long the device keeps running after the last step before it is paused.
constexpr Nanos kIdleGrace = 300'000'000;

Nanos clock_now() {
  return std::chrono::duration_cast<std::chrono::nanoseconds>(
             std::chrono::steady_clock::now().time_since_epoch())
      .count();
}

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

// Points fd 2 at /dev/null for its lifetime: the sound libraries print on stderr while they
// probe, and stderr is the game's screen.
class StderrMuted {
 public:
  StderrMuted() {
    std::fflush(stderr);
    saved_ = fcntl(STDERR_FILENO, F_DUPFD_CLOEXEC, 0);
    const int null = open("/dev/null", O_WRONLY | O_CLOEXEC);
    if (saved_ >= 0 && null >= 0) dup2(null, STDERR_FILENO);
    if (null >= 0) ::close(null);
  }
  ~StderrMuted() {
    if (saved_ < 0) return;
    std::fflush(stderr);
    dup2(saved_, STDERR_FILENO);
    ::close(saved_);
  }
  StderrMuted(const StderrMuted&) = delete;
  StderrMuted& operator=(const StderrMuted&) = delete;

 private:
  int saved_ = -1;
};

bool env_set(const char* name) {
  const char* value = std::getenv(name);  // NOLINT(concurrency-mt-unsafe): read at start-up
  return value != nullptr && *value != '\0';
}

}  // namespace

struct SdlAudio::Impl {
  bool sdl_up = false;
  bool available = false;
  std::string problem;
  std::string driver;
  SDL_AudioDeviceID device = 0;
  int rate = 0;
  int frames = 0;
  std::unique_ptr<StepPlayer> player;

  // The pauser: a thread that pauses the device once the schedule has run out.
  std::thread pauser;
  std::mutex mutex;
  std::condition_variable wake;
  bool paused = true;  // SDL opens devices paused
  bool quit = false;
  Nanos last_end = 0;

  static void callback(void* user, Uint8* stream, int len) {
    auto* self = static_cast<Impl*>(user);
    // NOLINTNEXTLINE(cppcoreguidelines-pro-type-reinterpret-cast): SDL's buffer is F32
    self->player->render(reinterpret_cast<float*>(stream), len / static_cast<int>(sizeof(float)),
                         clock_now());
  }

  void open();
  void pause_when_idle();
  void shut();
};

void SdlAudio::Impl::open() {
  SDL_LogSetOutputFunction(&quiet_sdl_log, nullptr);
  quiet_alsa_lib();
  // Without a session runtime directory no sound server can be reached, and libpulse's
  // probe would leave a runtime directory behind in the home directory and in /tmp.
  if (!env_set("SDL_AUDIODRIVER") && !env_set("XDG_RUNTIME_DIR") && !env_set("PULSE_SERVER")) {
    SDL_SetHint(SDL_HINT_AUDIODRIVER, "alsa,sndio,pipewire,dsp");
  }
  SDL_SetHint(SDL_HINT_AUDIO_DEVICE_APP_NAME, "cooldad");
  SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");  // the terminal backend owns the signals

  const StderrMuted muted;
  if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0) {
    problem = SDL_GetError();
    return;
  }
  sdl_up = true;
  quiet_alsa_lib();
  const char* name = SDL_GetCurrentAudioDriver();
  driver = name != nullptr ? name : "";
  if (driver == "dummy") {
    problem = "the audio driver \"dummy\" plays no sound";
    SDL_QuitSubSystem(SDL_INIT_AUDIO);
    sdl_up = false;
    return;
  }

  SDL_AudioSpec want{};
  want.freq = kWantRate;
  want.format = AUDIO_F32SYS;
  want.channels = 1;
  want.samples = kWantFrames;
  want.callback = &Impl::callback;
  want.userdata = this;
  SDL_AudioSpec have{};
  device = SDL_OpenAudioDevice(nullptr, 0, &want, &have, SDL_AUDIO_ALLOW_FREQUENCY_CHANGE);
  if (device == 0) {
    problem = SDL_GetError();
    if (problem.empty()) problem = "no audio device could be opened";
    SDL_QuitSubSystem(SDL_INIT_AUDIO);
    sdl_up = false;
    return;
  }
  rate = have.freq;
  frames = have.samples;
  // The callback runs only once the device is unpaused, so the player may come second.
  const Nanos buffer = static_cast<Nanos>(frames) * 1'000'000'000 / rate;
  player = std::make_unique<StepPlayer>(rate, buffer + kJitterMargin);
  available = true;
  pauser = std::thread([this] { pause_when_idle(); });
}

void SdlAudio::Impl::pause_when_idle() {
  std::unique_lock<std::mutex> lock(mutex);
  Nanos retry = 50'000'000;
  while (!quit) {
    if (paused) {
      wake.wait(lock);
      retry = 50'000'000;
      continue;
    }
    const Nanos due = last_end + player->lag() + kIdleGrace;
    const Nanos now = clock_now();
    if (now < due) {
      wake.wait_for(lock, std::chrono::nanoseconds(due - now));
    } else if (player->idle()) {
      SDL_PauseAudioDevice(device, 1);
      paused = true;
    } else {
      // The last steps have not been rendered yet (a stalled device): look again later.
      wake.wait_for(lock, std::chrono::nanoseconds(retry));
      retry = std::min<Nanos>(retry * 2, 1'000'000'000);
    }
  }
}

void SdlAudio::Impl::shut() {
  if (available) {
    player->stop();
    bool was_playing = false;
    {
      const std::lock_guard<std::mutex> lock(mutex);
      quit = true;
      was_playing = !paused;
    }
    wake.notify_one();
    pauser.join();
    if (was_playing && !player->idle()) {
      // One more buffer lets the tone fade instead of breaking off with a click.
      std::this_thread::sleep_for(
          std::chrono::microseconds(static_cast<std::int64_t>(frames) * 1'500'000 / rate));
    }
    const StderrMuted muted;
    SDL_CloseAudioDevice(device);
    device = 0;
    available = false;
  }
  if (sdl_up) {
    const StderrMuted muted;
    SDL_QuitSubSystem(SDL_INIT_AUDIO);
    sdl_up = false;
  }
}

SdlAudio::SdlAudio() : impl_(std::make_unique<Impl>()) {
  impl_->open();
}

SdlAudio::~SdlAudio() {
  close();
}

bool SdlAudio::available() const {
  return impl_->available;
}
std::string SdlAudio::problem() const {
  return impl_->problem;
}
int SdlAudio::rate() const {
  return impl_->rate;
}
int SdlAudio::buffer_frames() const {
  return impl_->frames;
}
std::string SdlAudio::driver() const {
  return impl_->driver;
}

void SdlAudio::schedule(const SoundStep& step) {
  Impl& d = *impl_;
  if (!d.available || step.freq <= 0 || step.end <= step.start) return;
  if (!d.player->push(step)) return;  // the device has stopped taking steps; drop it
  {
    const std::lock_guard<std::mutex> lock(d.mutex);
    d.last_end = std::max(d.last_end, step.end);
    if (d.paused) {
      d.player->restart_clock();
      SDL_PauseAudioDevice(d.device, 0);
      d.paused = false;
    }
  }
  d.wake.notify_one();
}

void SdlAudio::stop() {
  Impl& d = *impl_;
  if (!d.available) return;
  d.player->stop();
  const std::lock_guard<std::mutex> lock(d.mutex);
  d.last_end = clock_now();
}

void SdlAudio::close() {
  impl_->shut();
}

}  // namespace cooldad
