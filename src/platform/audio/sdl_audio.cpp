#include "platform/audio/sdl_audio.h"

#include <SDL.h>
#include <dlfcn.h>
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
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
// How long the device stays open after the last step. An open device costs SDL's audio
// thread a wake-up every buffer (about 2 % of a core through a sound server), paused or not.
constexpr Nanos kIdleClose = 2'000'000'000;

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
  std::string driver;
  SDL_AudioSpec spec{};  // as first obtained; later opens ask for exactly this
  std::unique_ptr<StepPlayer> player;

  // The keeper: a thread that closes the device once the schedule has run out and opens it
  // again for the next step, so that SDL's audio thread does not wake every buffer while
  // the game waits for an answer. The game thread itself never waits for the device.
  std::thread keeper;
  std::mutex mutex;
  std::condition_variable wake;
  // Guarded by `mutex`.
  bool quit = false;
  bool open = false;
  bool want_open = false;
  Nanos last_end = 0;
  std::string problem;
  // The keeper's, and shut()'s once the keeper has ended.
  SDL_AudioDeviceID device = 0;
  std::atomic<bool> failed{false};

  static void callback(void* user, Uint8* stream, int len) {
    auto* self = static_cast<Impl*>(user);
    // NOLINTNEXTLINE(cppcoreguidelines-pro-type-reinterpret-cast): SDL's buffer is F32
    self->player->render(reinterpret_cast<float*>(stream), len / static_cast<int>(sizeof(float)),
                         clock_now());
  }

  void start();
  SDL_AudioDeviceID open_device(int allowed_changes);
  void keep();
  void shut();
};

SDL_AudioDeviceID SdlAudio::Impl::open_device(int allowed_changes) {
  const StderrMuted muted;
  SDL_AudioSpec have{};
  const SDL_AudioDeviceID id = SDL_OpenAudioDevice(nullptr, 0, &spec, &have, allowed_changes);
  if (id != 0 && allowed_changes != 0) {  // only the first open, before the keeper runs
    spec.freq = have.freq;
    spec.samples = have.samples;
  }
  return id;
}

void SdlAudio::Impl::start() {
  SDL_LogSetOutputFunction(&quiet_sdl_log, nullptr);
  quiet_alsa_lib();
  // Without a session runtime directory no sound server can be reached, and libpulse's
  // probe would leave a runtime directory behind in the home directory and in /tmp.
  if (!env_set("SDL_AUDIODRIVER") && !env_set("XDG_RUNTIME_DIR") && !env_set("PULSE_SERVER")) {
    SDL_SetHint(SDL_HINT_AUDIODRIVER, "alsa,sndio,pipewire,dsp");
  }
  SDL_SetHint(SDL_HINT_AUDIO_DEVICE_APP_NAME, "cooldad");
  SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");  // the terminal backend owns the signals

  {
    const StderrMuted muted;
    if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0) {
      problem = SDL_GetError();
      return;
    }
  }
  sdl_up = true;
  quiet_alsa_lib();
  const char* name = SDL_GetCurrentAudioDriver();
  driver = name != nullptr ? name : "";
  if (driver == "dummy") {
    problem = "the audio driver \"dummy\" plays no sound";
    shut();
    return;
  }

  spec.freq = kWantRate;
  spec.format = AUDIO_F32SYS;
  spec.channels = 1;
  spec.samples = kWantFrames;
  spec.callback = &Impl::callback;
  spec.userdata = this;
  device = open_device(SDL_AUDIO_ALLOW_FREQUENCY_CHANGE);
  if (device == 0) {
    problem = SDL_GetError();
    if (problem.empty()) problem = "no audio device could be opened";
    shut();
    return;
  }
  const Nanos buffer = static_cast<Nanos>(spec.samples) * 1'000'000'000 / spec.freq;
  player = std::make_unique<StepPlayer>(spec.freq, buffer + kJitterMargin);
  available = true;
  open = true;
  last_end = clock_now();  // the first tone is usually not far off: stay open a while
  SDL_PauseAudioDevice(device, 0);
  keeper = std::thread([this] { keep(); });
}

void SdlAudio::Impl::keep() {
  std::unique_lock<std::mutex> lock(mutex);
  Nanos retry = 50'000'000;
  while (!quit) {
    if (!open) {
      if (!want_open) {
        wake.wait(lock);
        continue;
      }
      want_open = false;
      lock.unlock();
      player->restart_clock();
      const SDL_AudioDeviceID id = open_device(0);
      if (id != 0) SDL_PauseAudioDevice(id, 0);
      lock.lock();
      if (id == 0) {
        // The device went away: the rest of the game is silent.
        problem = SDL_GetError();
        failed = true;
        return;
      }
      device = id;
      open = true;
      retry = 50'000'000;
      continue;
    }
    const Nanos due = last_end + player->lag() + kIdleClose;
    const Nanos now = clock_now();
    if (now < due) {
      wake.wait_for(lock, std::chrono::nanoseconds(due - now));
    } else if (player->idle()) {
      open = false;  // a step scheduled meanwhile asks for the next open
      lock.unlock();
      SDL_CloseAudioDevice(device);
      lock.lock();
      device = 0;
    } else {
      // The last steps have not been rendered yet (a stalled device): look again later.
      wake.wait_for(lock, std::chrono::nanoseconds(retry));
      retry = std::min<Nanos>(retry * 2, 1'000'000'000);
    }
  }
}

void SdlAudio::Impl::shut() {
  if (keeper.joinable()) {
    player->stop();
    {
      const std::lock_guard<std::mutex> lock(mutex);
      quit = true;
    }
    wake.notify_one();
    keeper.join();
  }
  if (device != 0) {
    if (!player->idle()) {
      // One more buffer lets the tone fade instead of breaking off with a click.
      std::this_thread::sleep_for(std::chrono::microseconds(
          static_cast<std::int64_t>(spec.samples) * 1'500'000 / spec.freq));
    }
    const StderrMuted muted;
    SDL_CloseAudioDevice(device);
    device = 0;
  }
  available = false;
  if (sdl_up) {
    const StderrMuted muted;
    SDL_QuitSubSystem(SDL_INIT_AUDIO);
    sdl_up = false;
  }
}

SdlAudio::SdlAudio() : impl_(std::make_unique<Impl>()) {
  impl_->start();
}

SdlAudio::~SdlAudio() {
  close();
}

bool SdlAudio::available() const {
  return impl_->available && !impl_->failed;
}

std::string SdlAudio::problem() const {
  const std::lock_guard<std::mutex> lock(impl_->mutex);
  return impl_->problem;
}

int SdlAudio::rate() const {
  return impl_->available ? impl_->spec.freq : 0;
}
int SdlAudio::buffer_frames() const {
  return impl_->available ? impl_->spec.samples : 0;
}
std::string SdlAudio::driver() const {
  return impl_->driver;
}

void SdlAudio::schedule(const SoundStep& step) {
  Impl& d = *impl_;
  if (!available() || step.freq <= 0 || step.end <= step.start) return;
  if (!d.player->push(step)) return;  // the device has stopped taking steps; drop it
  {
    const std::lock_guard<std::mutex> lock(d.mutex);
    d.last_end = std::max(d.last_end, step.end);
    if (!d.open) d.want_open = true;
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
