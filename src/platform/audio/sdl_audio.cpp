#include "platform/audio/sdl_audio.h"

#include <SDL.h>
#include <dlfcn.h>
#include <fcntl.h>
#include <pthread.h>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <thread>

#include "platform/audio/pulse_stream.h"
#include "platform/audio/step_player.h"
#include "platform/posix/clock.h"

namespace cooldad {
namespace {

constexpr int kWantRate = 48000;
constexpr int kWantFrames = 256;  // 5.3 ms a buffer: a small part of the latency
// What a sound server holds of the game's stream (pulse_stream.h), and how much of it plays
// between two of its requests for more (also the sink's own buffer): a delay of SDL's audio
// thread up to about the difference (30 ms) does not empty it.
constexpr Nanos kServerBuffer = 34'000'000;
constexpr Nanos kServerRequest = 4'000'000;
// Where the game cannot set up the stream itself (built without libpulse), libpulse is asked
// for this latency (its PULSE_LATENCY_MSEC, unless the user set it).
constexpr const char* kServerLatencyMs = "40";
// From a step's time to the render of its first sample: one buffer and the callback's
// jitter. The server's buffer (34 ms) and its sink's (one request, 4 ms) come on top: at most
// 48 ms in all.
constexpr Nanos kLag = 10'000'000;
// The device thread's priority: a busy machine must not keep the sound server's requests
// waiting.
constexpr int kNice = -10;
// How long the device stays open after the last step. An open device costs SDL's audio
// thread a wake-up every buffer (about 2 % of a core through a sound server), paused or not.
constexpr Nanos kIdleClose = 2'000'000'000;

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

// Points fd 2 at /dev/null while the sound libraries may print there (stderr is the game's
// screen). Muting nests; release() ends every mute at once, including those of a device
// thread that is stuck in a library call, whose later unmute then does nothing.
class StderrGate {
 public:
  static StderrGate& get() {
    static auto* gate = new StderrGate;  // never destroyed: a stuck thread may outlive main
    return *gate;
  }
  unsigned mute() {
    const std::lock_guard<std::mutex> lock(mutex_);
    if (depth_++ == 0) {
      std::fflush(stderr);
      saved_ = fcntl(STDERR_FILENO, F_DUPFD_CLOEXEC, 0);
      const int null = open("/dev/null", O_WRONLY | O_CLOEXEC);
      if (saved_ >= 0 && null >= 0) dup2(null, STDERR_FILENO);
      if (null >= 0) ::close(null);
    }
    return generation_;
  }
  void unmute(unsigned generation) {
    const std::lock_guard<std::mutex> lock(mutex_);
    if (generation != generation_ || depth_ == 0) return;
    if (--depth_ == 0) give_back();
  }
  void release() {
    const std::lock_guard<std::mutex> lock(mutex_);
    if (depth_ > 0) give_back();
    depth_ = 0;
    ++generation_;
  }

 private:
  void give_back() {
    if (saved_ < 0) return;
    dup2(saved_, STDERR_FILENO);
    ::close(saved_);
    saved_ = -1;
  }

  std::mutex mutex_;
  int depth_ = 0;
  int saved_ = -1;
  unsigned generation_ = 0;
};

class StderrMuted {
 public:
  StderrMuted() : generation_(StderrGate::get().mute()) {}
  ~StderrMuted() { StderrGate::get().unmute(generation_); }
  StderrMuted(const StderrMuted&) = delete;
  StderrMuted& operator=(const StderrMuted&) = delete;

 private:
  unsigned generation_;
};

// Signals go to the game's thread, never to the device's or to the threads the sound
// libraries start from it.
void block_signals() {
  sigset_t set;
  sigfillset(&set);
  for (const int sig : {SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGABRT, SIGTRAP}) sigdelset(&set, sig);
  pthread_sigmask(SIG_BLOCK, &set, nullptr);
}

const char* env(const char* name) {
  const char* value = std::getenv(name);  // NOLINT(concurrency-mt-unsafe): read at start-up
  return value != nullptr && *value != '\0' ? value : nullptr;
}

// The sound server libpulse would reach, for a message when it does not answer.
std::string pulse_server() {
  if (const char* server = env("PULSE_SERVER")) return server;
  if (const char* dir = env("XDG_RUNTIME_DIR")) return std::string("unix:") + dir + "/pulse/native";
  return "";
}

}  // namespace

struct SdlAudio::Impl {
  // Where the device's thread is; guarded by `mutex`.
  enum class Phase : std::uint8_t { starting, opening, open, closing, closed, failed, done };

  Impl() : player(kWantRate, kLag) {}

  StepPlayer player;
  std::string server;  // the sound server the pulseaudio driver would use, if any

  std::mutex mutex;
  std::condition_variable wake;     // the device's thread waits on it
  std::condition_variable changed;  // the game's thread waits on it (bounded)
  // Guarded by `mutex`.
  Phase phase = Phase::starting;
  bool quit = false;
  bool want_open = false;
  bool live = false;  // the callback may run: only it consumes the player's steps
  bool failed = false;
  bool abandoned = false;
  Nanos last_end = 0;
  std::string problem;
  std::string driver;
  int rate = 0;
  int frames = 0;
  // The device's thread's own.
  SDL_AudioSpec spec{};
  SDL_AudioDeviceID device = 0;
  bool sdl_up = false;
  std::atomic<Nanos> last_callback{0};

  static void callback(void* user, Uint8* stream, int len) {
    auto* self = static_cast<Impl*>(user);
    const Nanos now = steady_nanos();
    self->last_callback.store(now, std::memory_order_relaxed);
    // NOLINTNEXTLINE(cppcoreguidelines-pro-type-reinterpret-cast): SDL's buffer is F32
    self->player.render(reinterpret_cast<float*>(stream), len / static_cast<int>(sizeof(float)),
                        now);
  }

  void run();
  bool start_sdl();
  SDL_AudioDeviceID open_device(int allowed_changes);
  void keep();
  void close_device();
  void set_phase(Phase next) {
    const std::lock_guard<std::mutex> lock(mutex);
    phase = next;
    changed.notify_all();
  }
  void fail(const std::string& why) {
    const std::lock_guard<std::mutex> lock(mutex);
    problem = why.empty() ? "no audio device could be opened" : why;
    failed = true;
    phase = Phase::failed;
    changed.notify_all();
  }
  // The line for a device that was left behind, from where its thread is stuck.
  [[nodiscard]] std::string stuck_reason() const;
};

SDL_AudioDeviceID SdlAudio::Impl::open_device(int allowed_changes) {
  const StderrMuted muted;
  SDL_AudioSpec have{};
  const SDL_AudioDeviceID id = SDL_OpenAudioDevice(nullptr, 0, &spec, &have, allowed_changes);
  if (id != 0 && allowed_changes != 0) {  // only the first open
    spec.freq = have.freq;
    spec.samples = have.samples;
  }
  return id;
}

bool SdlAudio::Impl::start_sdl() {
  {
    const StderrMuted muted;
    if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0) {
      fail(SDL_GetError());
      return false;
    }
  }
  sdl_up = true;
  quiet_alsa_lib();
  const char* name = SDL_GetCurrentAudioDriver();
  {
    const std::lock_guard<std::mutex> lock(mutex);
    driver = name != nullptr ? name : "";
  }
  if (name != nullptr && std::string(name) == "dummy") {
    fail("the audio driver \"dummy\" plays no sound");
    return false;
  }
  spec.freq = kWantRate;
  spec.format = AUDIO_F32SYS;
  spec.channels = 1;
  spec.samples = kWantFrames;
  spec.callback = &Impl::callback;
  spec.userdata = this;
  set_phase(Phase::opening);
  device = open_device(SDL_AUDIO_ALLOW_FREQUENCY_CHANGE);
  if (device == 0) {
    fail(SDL_GetError());
    return false;
  }
  player.set_rate(spec.freq);
  player.restart_clock();
  {
    const std::lock_guard<std::mutex> lock(mutex);
    rate = spec.freq;
    frames = spec.samples;
    live = true;
    phase = Phase::open;
    // The first tone is usually not far off: stay open a while.
    last_end = std::max(last_end, steady_nanos());
    changed.notify_all();
  }
  SDL_PauseAudioDevice(device, 0);
  return true;
}

void SdlAudio::Impl::run() {
  block_signals();
  // The threads SDL and libpulse start from here (the server connection's among them)
  // inherit this; where the system allows it without privileges. SDL raises its own audio
  // thread further where it can.
  setpriority(PRIO_PROCESS, static_cast<id_t>(syscall(SYS_gettid)), kNice);
  if (start_sdl()) keep();
  if (device != 0) close_device();
  if (sdl_up) {
    const StderrMuted muted;
    SDL_QuitSubSystem(SDL_INIT_AUDIO);
    sdl_up = false;
  }
  SDL_TLSCleanup();  // SDL keeps its error text per thread; this thread is not one of SDL's
  const std::lock_guard<std::mutex> lock(mutex);
  if (phase != Phase::failed) phase = Phase::done;
  live = false;
  changed.notify_all();
}

void SdlAudio::Impl::close_device() {
  if (!player.idle()) {
    // One more buffer lets the tone fade instead of breaking off with a click.
    std::this_thread::sleep_for(
        std::chrono::microseconds(static_cast<std::int64_t>(spec.samples) * 1'500'000 / spec.freq));
  }
  {
    const StderrMuted muted;
    SDL_CloseAudioDevice(device);
  }
  device = 0;
  const std::lock_guard<std::mutex> lock(mutex);
  live = false;
}

void SdlAudio::Impl::keep() {
  std::unique_lock<std::mutex> lock(mutex);
  Nanos retry = 50'000'000;
  while (!quit) {
    if (phase == Phase::closed) {
      if (!want_open) {
        wake.wait(lock);
        continue;
      }
      want_open = false;
      phase = Phase::opening;
      lock.unlock();
      player.restart_clock();
      const SDL_AudioDeviceID id = open_device(0);
      lock.lock();
      if (id == 0) {
        // The device went away: the rest of the game is silent.
        problem = SDL_GetError();
        failed = true;
        phase = Phase::failed;
        changed.notify_all();
        return;
      }
      device = id;
      live = true;
      phase = Phase::open;
      retry = 50'000'000;
      lock.unlock();
      SDL_PauseAudioDevice(id, 0);
      lock.lock();
      continue;
    }
    const Nanos due = last_end + player.lag() + kIdleClose;
    const Nanos now = steady_nanos();
    if (now < due) {
      wake.wait_for(lock, std::chrono::nanoseconds(due - now));
    } else if (player.idle()) {
      phase = Phase::closing;  // a step scheduled meanwhile asks for the next open
      lock.unlock();
      close_device();
      lock.lock();
      if (phase == Phase::closing) phase = Phase::closed;
    } else {
      // The last steps have not been rendered yet (a stalled device): look again later.
      wake.wait_for(lock, std::chrono::nanoseconds(retry));
      retry = std::min<Nanos>(retry * 2, 1'000'000'000);
    }
  }
}

std::string SdlAudio::Impl::stuck_reason() const {
  const std::string who = !server.empty() && (driver.empty() || driver == "pulseaudio")
                              ? "the sound server at " + server
                          : !driver.empty() ? "the audio driver \"" + driver + "\""
                                            : "the audio driver";
  switch (phase) {
    case Phase::starting:
    case Phase::opening:
      return who + " did not answer";
    case Phase::open:
    case Phase::closing:
      // Sound that stopped a while ago, and a close that never came back.
      if (steady_nanos() - last_callback.load(std::memory_order_relaxed) > 500'000'000) {
        return who + " stopped answering";
      }
      return "";
    default:
      return "";
  }
}

SdlAudio::SdlAudio() : impl_(std::make_shared<Impl>()) {
  Impl& d = *impl_;
  SDL_LogSetOutputFunction(&quiet_sdl_log, nullptr);
  quiet_alsa_lib();
  // Without a session runtime directory no sound server can be reached, and libpulse's
  // probe would leave a runtime directory behind in the home directory and in /tmp.
  if (env("SDL_AUDIODRIVER") == nullptr && env("XDG_RUNTIME_DIR") == nullptr &&
      env("PULSE_SERVER") == nullptr) {
    SDL_SetHint(SDL_HINT_AUDIODRIVER, "alsa,sndio,pipewire,dsp");
  }
  SDL_SetHint(SDL_HINT_AUDIO_DEVICE_APP_NAME, "cooldad");
  SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");  // the terminal backend owns the signals
  // Before any thread of ours or of the sound libraries runs.
  if (!pulse_stream::configure({kServerBuffer, kServerRequest})) {
    setenv("PULSE_LATENCY_MSEC", kServerLatencyMs, 0);  // NOLINT(concurrency-mt-unsafe)
  }
  d.server = pulse_server();
  d.last_end = steady_nanos();
  std::thread([state = impl_] { state->run(); }).detach();
}

SdlAudio::~SdlAudio() {
  close();
}

bool SdlAudio::available() const {
  const std::lock_guard<std::mutex> lock(impl_->mutex);
  return !impl_->failed && impl_->phase != Impl::Phase::done;
}

bool SdlAudio::wait_ready(std::chrono::milliseconds timeout) {
  Impl& d = *impl_;
  std::unique_lock<std::mutex> lock(d.mutex);
  d.changed.wait_for(lock, timeout, [&] {
    return d.phase != Impl::Phase::starting && d.phase != Impl::Phase::opening;
  });
  return d.phase == Impl::Phase::open;
}

std::string SdlAudio::problem() const {
  const std::lock_guard<std::mutex> lock(impl_->mutex);
  return impl_->problem;
}

int SdlAudio::rate() const {
  const std::lock_guard<std::mutex> lock(impl_->mutex);
  return impl_->rate;
}
int SdlAudio::buffer_frames() const {
  const std::lock_guard<std::mutex> lock(impl_->mutex);
  return impl_->frames;
}
std::string SdlAudio::driver() const {
  const std::lock_guard<std::mutex> lock(impl_->mutex);
  return impl_->driver;
}
Nanos SdlAudio::lag() {
  return kLag;
}

void SdlAudio::schedule(const SoundStep& step) {
  Impl& d = *impl_;
  if (step.freq <= 0 || step.end <= step.start) return;
  {
    const std::lock_guard<std::mutex> lock(d.mutex);
    if (d.failed || d.quit) return;
    // While no callback runs, this thread may drop what is over, so that a device that
    // opens late starts from the present.
    if (!d.live) d.player.drop_ended(steady_nanos() - kLag);
    if (!d.player.push(step)) return;  // the device has stopped taking steps; drop it
    d.last_end = std::max(d.last_end, step.end);
    if (d.phase == Impl::Phase::closed) d.want_open = true;
  }
  d.wake.notify_one();
}

void SdlAudio::stop() {
  Impl& d = *impl_;
  d.player.stop();
  const std::lock_guard<std::mutex> lock(d.mutex);
  d.last_end = steady_nanos();
}

void SdlAudio::close() {
  Impl& d = *impl_;
  std::unique_lock<std::mutex> lock(d.mutex);
  if (d.quit) return;
  d.quit = true;
  lock.unlock();
  d.player.stop();
  d.wake.notify_one();
  lock.lock();
  const bool ended = d.changed.wait_for(lock, kCloseWait, [&] {
    return d.phase == Impl::Phase::done || d.phase == Impl::Phase::failed;
  });
  if (!ended) {
    d.abandoned = true;
    if (d.problem.empty()) d.problem = d.stuck_reason();
  }
  lock.unlock();
  StderrGate::get().release();
}

}  // namespace cooldad
