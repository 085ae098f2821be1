#include "backends/audio/device_speaker.h"

#include <pthread.h>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <csignal>
#include <cstdlib>
#include <mutex>
#include <thread>

#include "backends/audio/library_logs.h"
#include "backends/audio/sound_output.h"
#include "backends/audio/step_player.h"
#include "backends/posix/clock.h"

namespace cooldad {
namespace {

constexpr int kWantRate = 48000;
// Where SDL's own driver reaches a sound server (SDL_AUDIODRIVER chose it, or the game was
// built without libpulse), libpulse is asked for this latency (its PULSE_LATENCY_MSEC,
// unless the user set it).
constexpr const char* kServerLatencyMs = "40";
// Steps that ended this long ago are past while the device is away (each output has its own
// lag, sound_output.h, about this much).
constexpr Nanos kLag = 10'000'000;
// The device thread's priority, inherited by the output's threads: a busy machine must not
// keep the sound server's requests waiting.
constexpr int kNice = -10;
// How long the device keeps playing after the last step. A playing device costs its thread a
// wake-up every buffer (about 1 % of a core through a sound server); pausing it saves that.
constexpr Nanos kIdlePause = 2'000'000'000;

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

struct DeviceSpeaker::Impl {
  // Where the device's thread is; guarded by `mutex`.
  enum class Phase : std::uint8_t { starting, opening, open, closing, closed, failed, done };

  Impl() : player(kWantRate, kLag) {}

  StepPlayer player;
  std::string server;  // the sound server libpulse would reach, if any
  // The device's thread's own once it runs: the game's stream at that server (null where it
  // is not tried), then the output in use.
  std::unique_ptr<SoundOutput> output;
  bool skip_server_in_sdl = false;  // SDL's own pulseaudio driver is not tried

  std::mutex mutex;
  std::condition_variable wake;     // the device's thread waits on it
  std::condition_variable changed;  // the game's thread waits on it (bounded)
  // Guarded by `mutex`.
  Phase phase = Phase::starting;
  bool quit = false;
  bool want_open = false;
  bool live = false;  // a render may run: only it consumes the player's steps
  Nanos last_end = 0;
  std::string problem;
  std::string driver;
  int rate = 0;
  int frames = 0;
  Nanos lag = 0;
  Nanos latency = 0;
  std::atomic<Nanos> last_render{0};

  // The output's thread.
  void render(float* out, int n, Nanos now) {
    last_render.store(now, std::memory_order_relaxed);
    player.render(out, n, now);
  }
  SoundOutput::Render renderer() {
    return [this](float* out, int n, Nanos now) { render(out, n, now); };
  }

  void run();
  bool start();
  bool open();
  // Has the output play again after a silence; false if it is gone.
  bool resume();
  void keep();
  // Pauses the output once the last tone has faded (or closes it, at the exit).
  void quiet_device(bool close);
  void set_driver() {
    const std::lock_guard<std::mutex> lock(mutex);
    driver = output->driver();
  }
  void fail(const std::string& why) {
    const std::lock_guard<std::mutex> lock(mutex);
    problem = why.empty() ? "no audio device could be opened" : why;
    phase = Phase::failed;
    changed.notify_all();
  }
  // The line for a device that was left behind, from where its thread is stuck.
  [[nodiscard]] std::string stuck_reason() const;
};

bool DeviceSpeaker::Impl::open() {
  {
    const std::lock_guard<std::mutex> lock(mutex);
    phase = Phase::opening;
    changed.notify_all();
  }
  const bool ok = output->open(kWantRate);
  {
    const std::lock_guard<std::mutex> lock(mutex);
    driver = output->driver();
    if (!ok) return false;
    rate = output->rate();
    frames = output->buffer_frames();
  }
  // Nothing renders yet: the player takes the device's rate before the first buffer.
  if (output->rate() != player.rate()) player.set_rate(output->rate());
  if (!resume()) return false;
  const std::lock_guard<std::mutex> lock(mutex);
  // The first tone is usually not far off: keep playing a while.
  last_end = std::max(last_end, steady_nanos());
  return true;
}

bool DeviceSpeaker::Impl::resume() {
  player.set_lag(output->lag());
  player.restart_clock(output->fills_first());
  {
    const std::lock_guard<std::mutex> lock(mutex);
    live = true;  // from here on the output may render
  }
  const bool ok = output->play(renderer());
  const std::lock_guard<std::mutex> lock(mutex);
  live = ok;
  lag = output->lag();
  latency = output->latency();
  frames = output->buffer_frames();
  if (ok) phase = Phase::open;
  changed.notify_all();
  return ok;
}

// The game's own stream where a sound server answers, SDL's audio for everything else.
bool DeviceSpeaker::Impl::start() {
  if (output != nullptr) {
    set_driver();
    if (open()) return true;
    output.reset();
  }
  output = make_sdl_output(skip_server_in_sdl);
  if (open()) return true;
  fail(output->problem());
  return false;
}

void DeviceSpeaker::Impl::run() {
  block_signals();
  // The threads the outputs start from here (a sound server connection's among them)
  // inherit this, where the system allows it without privileges. SDL raises its own audio
  // thread further where it can.
  setpriority(PRIO_PROCESS, static_cast<id_t>(syscall(SYS_gettid)), kNice);
  if (start()) keep();
  quiet_device(true);
  output.reset();
  const std::lock_guard<std::mutex> lock(mutex);
  phase = Phase::done;  // a failure stays in `problem`
  live = false;
  changed.notify_all();
}

void DeviceSpeaker::Impl::quiet_device(bool close) {
  if (output == nullptr) return;
  bool was_live = false;
  {
    const std::lock_guard<std::mutex> lock(mutex);
    was_live = live;
  }
  if (was_live && !player.idle()) {
    // One more buffer lets the tone fade instead of breaking off with a click.
    std::this_thread::sleep_for(std::chrono::microseconds(
        static_cast<std::int64_t>(output->buffer_frames()) * 1'500'000 / output->rate()));
  }
  if (close) {
    output->close();
  } else {
    output->pause();
  }
  const std::lock_guard<std::mutex> lock(mutex);
  live = false;
}

void DeviceSpeaker::Impl::keep() {
  std::unique_lock<std::mutex> lock(mutex);
  Nanos retry = 50'000'000;
  while (!quit) {
    if (phase == Phase::closed) {
      if (!want_open) {
        wake.wait(lock);
        continue;
      }
      want_open = false;
      lock.unlock();
      const bool ok = resume();
      lock.lock();
      if (!ok) {
        lock.unlock();
        fail(output->problem());  // the device went away: the rest of the game is silent
        return;
      }
      retry = 50'000'000;
      continue;
    }
    const Nanos due = last_end + player.lag() + kIdlePause;
    const Nanos now = steady_nanos();
    if (now < due) {
      wake.wait_for(lock, std::chrono::nanoseconds(due - now));
    } else if (player.idle()) {
      phase = Phase::closing;  // a step scheduled meanwhile asks for the next open
      lock.unlock();
      quiet_device(false);
      lock.lock();
      if (phase == Phase::closing) phase = Phase::closed;
    } else {
      // The last steps have not been rendered yet (a stalled device): look again later.
      wake.wait_for(lock, std::chrono::nanoseconds(retry));
      retry = std::min<Nanos>(retry * 2, 1'000'000'000);
    }
  }
}

std::string DeviceSpeaker::Impl::stuck_reason() const {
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
      if (steady_nanos() - last_render.load(std::memory_order_relaxed) > 500'000'000) {
        return who + " stopped answering";
      }
      return "";
    default:
      return "";
  }
}

DeviceSpeaker::DeviceSpeaker() : impl_(std::make_shared<Impl>()) {
  Impl& d = *impl_;
  // An SDL driver the user chose is SDL's to open. Without a session runtime directory no
  // sound server can be reached, and libpulse's probe would leave a runtime directory behind
  // in the home directory and in /tmp.
  const bool chosen = env("SDL_AUDIODRIVER") != nullptr;
  const bool reachable = env("XDG_RUNTIME_DIR") != nullptr || env("PULSE_SERVER") != nullptr;
  if (!chosen && reachable) d.output = make_pulse_output();
  // SDL's pulseaudio driver only where the game's own stream cannot try the server (a build
  // without libpulse); never where that stream tried it, or where no server can be reached.
  d.skip_server_in_sdl = !chosen && (d.output != nullptr || !reachable);
  // Before any thread of ours or of the sound libraries runs.
  if (d.output == nullptr) {
    setenv("PULSE_LATENCY_MSEC", kServerLatencyMs, 0);  // NOLINT(concurrency-mt-unsafe)
  }
  d.server = pulse_server();
  quiet_sound_libraries();
  d.last_end = steady_nanos();
  std::thread([state = impl_] { state->run(); }).detach();
}

DeviceSpeaker::~DeviceSpeaker() {
  close();
}

bool DeviceSpeaker::available() const {
  const std::lock_guard<std::mutex> lock(impl_->mutex);
  return impl_->phase != Impl::Phase::failed && impl_->phase != Impl::Phase::done;
}

bool DeviceSpeaker::wait_ready(std::chrono::milliseconds timeout) {
  Impl& d = *impl_;
  std::unique_lock<std::mutex> lock(d.mutex);
  d.changed.wait_for(lock, timeout, [&] {
    return d.phase != Impl::Phase::starting && d.phase != Impl::Phase::opening;
  });
  return d.phase == Impl::Phase::open;
}

template <typename T>
T DeviceSpeaker::read(T Impl::*field) const {
  const std::lock_guard<std::mutex> lock(impl_->mutex);
  return (*impl_).*field;
}

std::string DeviceSpeaker::problem() const {
  return read(&Impl::problem);
}
int DeviceSpeaker::rate() const {
  return read(&Impl::rate);
}
int DeviceSpeaker::buffer_frames() const {
  return read(&Impl::frames);
}
std::string DeviceSpeaker::driver() const {
  return read(&Impl::driver);
}
Nanos DeviceSpeaker::lag() const {
  return read(&Impl::lag);
}
Nanos DeviceSpeaker::latency() const {
  return read(&Impl::latency);
}

void DeviceSpeaker::schedule(const SoundStep& step) {
  Impl& d = *impl_;
  if (step.freq <= 0 || step.end <= step.start) return;
  {
    const std::lock_guard<std::mutex> lock(d.mutex);
    if (d.phase == Impl::Phase::failed || d.quit) return;
    // While no render can run, this thread may drop what is over, so that a device that
    // opens late starts from the present.
    if (!d.live) d.player.drop_ended(steady_nanos() - kLag);
    if (!d.player.push(step)) return;  // the device has stopped taking steps; drop it
    d.last_end = std::max(d.last_end, step.end);
    if (d.phase == Impl::Phase::closed) d.want_open = true;
  }
  d.wake.notify_one();
}

void DeviceSpeaker::stop() {
  Impl& d = *impl_;
  d.player.stop();
  const std::lock_guard<std::mutex> lock(d.mutex);
  d.last_end = steady_nanos();
}

void DeviceSpeaker::close() {
  Impl& d = *impl_;
  std::unique_lock<std::mutex> lock(d.mutex);
  if (d.quit) return;
  d.quit = true;
  lock.unlock();
  d.player.stop();
  d.wake.notify_one();
  lock.lock();
  // Done once the thread has given back everything it took from the sound libraries.
  const bool ended =
      d.changed.wait_for(lock, kCloseWait, [&] { return d.phase == Impl::Phase::done; });
  if (!ended && d.problem.empty()) d.problem = d.stuck_reason();
}

}  // namespace cooldad
