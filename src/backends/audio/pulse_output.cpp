// The game's own stream at a PulseAudio server (PulseAudio itself or PipeWire's pulse server),
// through libpulse's threaded main loop: the loop's thread receives the server's requests and
// renders in the write callback, straight into libpulse's buffers.
#include <memory>

#include "backends/audio/sound_output.h"

#if COOLDAD_HAVE_LIBPULSE

#include <pulse/context.h>
#include <pulse/error.h>
#include <pulse/proplist.h>
#include <pulse/rtclock.h>
#include <pulse/stream.h>
#include <pulse/thread-mainloop.h>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <optional>

#include "backends/audio/server_pace.h"
#include "backends/posix/clock.h"

namespace cooldad {
namespace {

// What the server holds of the stream. Its requests come a request apart: the granted `minreq`
// (asked for 4 ms) through PulseAudio; through PipeWire a whole graph quantum, whatever minreq
// it granted (5.33 ms at 256 frames, 21.3 ms at the 1024 of many virtual machines). At each
// the server still holds about `tlength - request`, and it plays a request's worth at a time
// (PipeWire a whole quantum, or silence with less than one). So the loop's thread may be held
// up for `tlength - 2 requests` before the stream runs dry: the target keeps that slack
// whatever the pace. Early requests keep the whole target at the server; in its adjust-latency
// mode half of it would go to the sink, where a stalled client cannot draw on it.
constexpr std::uint64_t kSlackUsec = 33'000;
constexpr std::uint64_t kRequestUsec = 4'000;
// Each request is rendered as it comes, one request's worth, with a lag of a request and
// ServerPace::kJitter. From a step's time to the sink, at most: lag + tlength - request =
// 38 ms + 2 requests (46 ms through PulseAudio, 48.7 ms through PipeWire at quantum 256,
// 80.7 ms at 1024).
constexpr std::size_t kFrameBytes = sizeof(float);  // mono
// The loop's thread renders: nice -20 where the system allows it (SDL gives its own audio
// thread the same), else the device thread's -10, which it inherits.
constexpr int kNice = -20;
// How often the server's latency report is brought up to date while the stream plays.
constexpr Nanos kTimingEvery = 100'000'000;

// With the loop locked: waits until `done()`, or until `good()` no longer holds; true if done.
template <typename Done, typename Good>
bool await(pa_threaded_mainloop* loop, Done done, Good good) {
  for (;;) {
    if (done()) return true;
    if (!good()) return false;
    pa_threaded_mainloop_wait(loop);
  }
}

// With the loop locked: as await(), for at most `usec`.
template <typename Done, typename Good>
bool await_for(pa_threaded_mainloop* loop, pa_context* context, pa_usec_t usec, Done done,
               Good good) {
  struct Timer {
    pa_threaded_mainloop* loop;
    bool expired;
  } timer{loop, false};
  pa_time_event* event = pa_context_rttime_new(
      context, pa_rtclock_now() + usec,
      [](pa_mainloop_api* /*api*/, pa_time_event* /*event*/, const timeval* /*tv*/, void* user) {
        auto* t = static_cast<Timer*>(user);
        t->expired = true;
        pa_threaded_mainloop_signal(t->loop, 0);
      },
      &timer);
  const bool ok = await(loop, done, [&] { return !timer.expired && good(); });
  if (event != nullptr) pa_threaded_mainloop_get_api(loop)->time_free(event);
  return ok;
}

// One stream, kept from the first sound to the exit: corked while the game is silent (an
// uncorked stream costs a wake-up every request) and uncorked for the next sound, which then
// plays from the server's next request on at the latency it had (a new stream takes PipeWire
// up to 20 ms to link). Only a lost connection makes a new one.
class PulseOutput final : public SoundOutput {
 public:
  ~PulseOutput() override { shutdown(); }
  PulseOutput() = default;
  PulseOutput(const PulseOutput&) = delete;
  PulseOutput& operator=(const PulseOutput&) = delete;

  bool open(int rate) override;
  bool play(Render render) override;
  void pause() override;
  void close() override { shutdown(); }
  [[nodiscard]] bool fills_first() const override { return false; }
  [[nodiscard]] std::string driver() const override { return "pulseaudio"; }
  [[nodiscard]] int rate() const override { return rate_; }
  [[nodiscard]] int buffer_frames() const override { return frames_.load(); }
  [[nodiscard]] Nanos lag() const override { return lag_.load(); }
  [[nodiscard]] Nanos latency() const override { return latency_.load(); }
  [[nodiscard]] std::string problem() const override { return problem_; }

 private:
  static void on_state(pa_context* /*context*/, void* user) {
    static_cast<PulseOutput*>(user)->signal();
  }
  static void on_stream(pa_stream* /*stream*/, void* user) {
    static_cast<PulseOutput*>(user)->signal();
  }
  static void on_done(pa_stream* /*stream*/, int /*success*/, void* user) {
    static_cast<PulseOutput*>(user)->signal();
  }
  static void on_write(pa_stream* /*stream*/, std::size_t nbytes, void* user) {
    const Nanos now = steady_nanos();
    auto* self = static_cast<PulseOutput*>(user);
    if (self->pace_.probing()) {
      self->fill(nbytes, now);  // silence
      if (self->pace_.probe(frames_of(nbytes))) self->signal();
      return;
    }
    if (self->playing_ && !self->raised_) {
      setpriority(PRIO_PROCESS, static_cast<id_t>(syscall(SYS_gettid)), kNice);
      self->raised_ = true;
    }
    // While corked a request stays owed, for play() to answer.
    if (!self->playing_) return;
    // A lasting change of pace sizes the buffer again; the player takes its lag at the next
    // resume.
    if (self->pace_.follow(frames_of(nbytes))) self->fit_buffer(false);
    self->fill(nbytes, self->pace_.ask(frames_of(nbytes), self->reported_latency(), now));
    if (now - self->timed_ >= kTimingEvery) self->update_timing(now);
  }
  // The server changed the buffer (on its own, or with a move to another sink).
  static void on_changed(pa_stream* /*stream*/, void* user) {
    static_cast<PulseOutput*>(user)->fit_buffer(false);
  }
  void signal() { pa_threaded_mainloop_signal(loop_, 0); }
  // A main loop and a context connected to the server.
  bool connect();
  // With the loop locked: a corked stream with the game's buffering, sized from the server's
  // pace (seen while it plays silence a moment), its buffer filled with silence.
  bool new_stream();
  // With the loop locked: asks for the slack's target at the server's pace where the grant
  // falls short of it (waiting for the answer if `wait`), and takes in what is granted.
  void fit_buffer(bool wait);
  static int frames_of(std::size_t bytes) { return static_cast<int>(bytes / kFrameBytes); }
  // With the loop locked: asks the server for a new latency report.
  void update_timing(Nanos now) {
    timed_ = now;
    if (pa_operation* op = pa_stream_update_timing_info(stream_, nullptr, nullptr)) {
      pa_operation_unref(op);
    }
  }
  // With the loop locked: when the next sample written will play, as the server reports it.
  [[nodiscard]] std::optional<Nanos> reported_latency() const {
    pa_usec_t usec = 0;
    int negative = 0;
    if (pa_stream_get_latency(stream_, &usec, &negative) != 0 || negative != 0) return {};
    return static_cast<Nanos>(usec) * 1000;
  }
  // With the loop locked; waits for the server's answer if `wait`.
  void cork(bool corked, bool wait = false) {
    pa_operation* op = pa_stream_cork(stream_, corked ? 1 : 0, wait ? &on_done : nullptr, this);
    if (op == nullptr) return;
    if (wait) {
      await(
          loop_, [&] { return pa_operation_get_state(op) != PA_OPERATION_RUNNING; },
          [&] { return stream_ready(); });
    }
    pa_operation_unref(op);
  }
  // With the loop locked (the loop's thread, or one that holds it): `nbytes` for the server,
  // rendered while playing, else silence.
  void fill(std::size_t nbytes, Nanos now);
  [[nodiscard]] bool stream_ready() const;
  // Gives back the stream, the context and the loop.
  void shutdown();
  // Sets problem() from the context's last error and gives everything back.
  bool fail(const char* what);

  pa_threaded_mainloop* loop_ = nullptr;
  pa_context* context_ = nullptr;
  pa_stream* stream_ = nullptr;
  pa_sample_spec spec_{};
  // Guarded by the loop's lock.
  Render render_;
  bool playing_ = false;
  bool raised_ = false;      // the loop's thread's priority
  std::uint32_t asked_ = 0;  // the last target asked for, in bytes
  ServerPace pace_;
  Nanos timed_ = 0;  // the last update of the server's latency report asked for
  int rate_ = 0;
  std::atomic<int> frames_{0};
  std::atomic<Nanos> lag_{0};
  std::atomic<Nanos> latency_{0};
  std::string problem_;
};

void PulseOutput::fill(std::size_t nbytes, Nanos now) {
  while (nbytes >= kFrameBytes) {
    void* data = nullptr;
    std::size_t bytes = nbytes;
    if (pa_stream_begin_write(stream_, &data, &bytes) < 0 || data == nullptr) return;
    bytes = std::min(bytes, nbytes) / kFrameBytes * kFrameBytes;
    if (bytes == 0) {
      pa_stream_cancel_write(stream_);
      return;
    }
    auto* samples = static_cast<float*>(data);
    const auto frames = static_cast<int>(bytes / kFrameBytes);
    if (playing_) {
      render_(samples, frames, now);
    } else {
      std::fill_n(samples, frames, 0.0F);
    }
    if (pa_stream_write(stream_, data, bytes, nullptr, 0, PA_SEEK_RELATIVE) < 0) return;
    nbytes -= bytes;
  }
}

void PulseOutput::fit_buffer(bool wait) {
  const pa_buffer_attr* got = pa_stream_get_buffer_attr(stream_);
  if (got == nullptr) return;
  const auto slack = static_cast<std::uint32_t>(pa_usec_to_bytes(kSlackUsec, &spec_));
  pace_.granted(frames_of(got->minreq));
  const auto request = static_cast<std::uint32_t>(pace_.pace() * kFrameBytes);
  const std::uint32_t want = slack + 2 * request;
  if (got->tlength < want && want != asked_) {
    // Asked once for each grant: a server that keeps its own sizes is not asked again.
    asked_ = want;
    pa_buffer_attr attr = *got;
    attr.tlength = want;
    attr.prebuf = static_cast<std::uint32_t>(-1);  // the whole target before it plays
    if (pa_operation* op = pa_stream_set_buffer_attr(stream_, &attr, &on_done, this)) {
      if (wait) {
        await(
            loop_, [&] { return pa_operation_get_state(op) != PA_OPERATION_RUNNING; },
            [&] { return stream_ready(); });
      }
      pa_operation_unref(op);
    }
    got = pa_stream_get_buffer_attr(stream_);
    if (got == nullptr) return;
  }
  frames_ = static_cast<int>(request / kFrameBytes);
  lag_ = static_cast<Nanos>(pa_bytes_to_usec(request, &spec_)) * 1000 + ServerPace::kJitter;
  latency_ = lag_ + static_cast<Nanos>(
                        pa_bytes_to_usec(got->tlength - std::min(got->tlength, request), &spec_)) *
                        1000;
}

bool PulseOutput::stream_ready() const {
  return pa_context_get_state(context_) == PA_CONTEXT_READY && stream_ != nullptr &&
         pa_stream_get_state(stream_) == PA_STREAM_READY;
}

bool PulseOutput::fail(const char* what) {
  const int error = context_ != nullptr ? pa_context_errno(context_) : PA_ERR_INTERNAL;
  problem_ = std::string(what) + ": " + pa_strerror(error);
  shutdown();
  return false;
}

bool PulseOutput::connect() {
  loop_ = pa_threaded_mainloop_new();
  if (loop_ == nullptr) return fail("no main loop");
  raised_ = false;
  pa_threaded_mainloop_set_name(loop_, "PulseOutput");
  pa_proplist* props = pa_proplist_new();
  pa_proplist_sets(props, PA_PROP_APPLICATION_NAME, "cooldad");
  pa_proplist_sets(props, PA_PROP_APPLICATION_ID, "cooldad");
  pa_proplist_sets(props, PA_PROP_MEDIA_ROLE, "game");
  context_ = pa_context_new_with_proplist(pa_threaded_mainloop_get_api(loop_), "cooldad", props);
  pa_proplist_free(props);
  if (context_ == nullptr) return fail("no sound server context");
  pa_context_set_state_callback(context_, &on_state, this);
  if (pa_threaded_mainloop_start(loop_) < 0) return fail("no main loop thread");
  pa_threaded_mainloop_lock(loop_);
  const bool ok = pa_context_connect(context_, nullptr, PA_CONTEXT_NOAUTOSPAWN, nullptr) >= 0 &&
                  await(
                      loop_, [&] { return pa_context_get_state(context_) == PA_CONTEXT_READY; },
                      [&] { return PA_CONTEXT_IS_GOOD(pa_context_get_state(context_)); });
  pa_threaded_mainloop_unlock(loop_);
  return ok || fail("no sound server");
}

bool PulseOutput::new_stream() {
  stream_ = pa_stream_new(context_, "cooldad", &spec_, nullptr);
  if (stream_ == nullptr) return false;
  pa_stream_set_state_callback(stream_, &on_stream, this);
  pa_stream_set_write_callback(stream_, &on_write, this);
  pa_stream_set_buffer_attr_callback(stream_, &on_changed, this);
  pa_stream_set_moved_callback(stream_, &on_changed, this);
  pa_buffer_attr attr{};
  attr.maxlength = static_cast<std::uint32_t>(-1);
  attr.tlength =
      static_cast<std::uint32_t>(pa_usec_to_bytes(kSlackUsec + 2 * kRequestUsec, &spec_));
  attr.prebuf = static_cast<std::uint32_t>(-1);  // the whole target before it plays
  attr.minreq = static_cast<std::uint32_t>(pa_usec_to_bytes(kRequestUsec, &spec_));
  attr.fragsize = static_cast<std::uint32_t>(-1);
  asked_ = 0;
  pace_ = ServerPace(rate_);
  playing_ = false;
  // The server's latency reports follow its playback between updates, which the stream asks
  // for itself while it plays (libpulse's own would come while it is corked too).
  const auto flags = static_cast<pa_stream_flags_t>(
      PA_STREAM_EARLY_REQUESTS | PA_STREAM_START_CORKED | PA_STREAM_INTERPOLATE_TIMING);
  if (pa_stream_connect_playback(stream_, nullptr, &attr, flags, nullptr, nullptr) < 0 ||
      !await(
          loop_, [&] { return pa_stream_get_state(stream_) == PA_STREAM_READY; },
          [&] { return PA_STREAM_IS_GOOD(pa_stream_get_state(stream_)); })) {
    return false;
  }
  fit_buffer(true);
  const std::size_t asked = pa_stream_writable_size(stream_);
  if (asked != static_cast<std::size_t>(-1)) fill(asked, steady_nanos());
  // A few requests answered with silence show the server's pace, and the buffer is sized from
  // it before the first sound.
  if (const pa_buffer_attr* got = pa_stream_get_buffer_attr(stream_)) {
    pace_.start(frames_of(got->minreq));
  }
  cork(false);
  await_for(
      loop_, context_, ServerPace::kProbeWait / 1000, [&] { return !pace_.probing(); },
      [&] { return stream_ready(); });
  pace_.end_probe();
  // Corked for good before the first sound, so that its uncork starts the stream as every
  // later one does (PipeWire takes up its cycles anew): the latency the first anchor finds is
  // the one each resume finds.
  cork(true, true);
  if (!stream_ready()) return false;
  fit_buffer(true);
  return true;
}

bool PulseOutput::open(int rate) {
  if (rate_ == 0) rate_ = rate;
  spec_ = {PA_SAMPLE_FLOAT32NE, static_cast<std::uint32_t>(rate_), 1};
  if (loop_ == nullptr && !connect()) return false;
  pa_threaded_mainloop_lock(loop_);
  const bool ok = new_stream();
  pa_threaded_mainloop_unlock(loop_);
  return ok || fail("no stream at the sound server");
}

bool PulseOutput::play(Render render) {
  if (loop_ != nullptr) {
    // A connection lost while the game was silent is made afresh.
    pa_threaded_mainloop_lock(loop_);
    const bool ready = stream_ready();
    pa_threaded_mainloop_unlock(loop_);
    if (!ready) shutdown();
  }
  if (loop_ == nullptr && !open(rate_)) return false;
  pa_threaded_mainloop_lock(loop_);
  render_ = std::move(render);
  cork(false);
  update_timing(steady_nanos());  // answered before the next request comes
  // What the server asked for while corked, if anything, is owed: answered with silence, the
  // server holds its whole target again, and its next request comes at its own pace: that one
  // anchors the clock. Played at once, the first sample would wait for the server's next cycle,
  // anywhere within a quantum, where a request comes at the cycle's start.
  const std::size_t owed = pa_stream_writable_size(stream_);
  if (owed != static_cast<std::size_t>(-1)) fill(owed, steady_nanos());
  playing_ = true;
  pace_.resume();
  pa_threaded_mainloop_unlock(loop_);
  return true;
}

void PulseOutput::pause() {
  if (loop_ == nullptr) return;
  pa_threaded_mainloop_lock(loop_);
  playing_ = false;
  if (stream_ != nullptr) cork(true);
  pa_threaded_mainloop_unlock(loop_);
}

void PulseOutput::shutdown() {
  if (loop_ == nullptr) return;
  pa_threaded_mainloop_lock(loop_);
  playing_ = false;
  if (stream_ != nullptr) {
    pa_stream_set_write_callback(stream_, nullptr, nullptr);
    pa_stream_set_state_callback(stream_, nullptr, nullptr);
    pa_stream_set_buffer_attr_callback(stream_, nullptr, nullptr);
    pa_stream_set_moved_callback(stream_, nullptr, nullptr);
    pa_stream_disconnect(stream_);
    pa_stream_unref(stream_);
    stream_ = nullptr;
  }
  if (context_ != nullptr) {
    pa_context_set_state_callback(context_, nullptr, nullptr);
    pa_context_disconnect(context_);
    pa_context_unref(context_);
    context_ = nullptr;
  }
  pa_threaded_mainloop_unlock(loop_);
  pa_threaded_mainloop_stop(loop_);
  pa_threaded_mainloop_free(loop_);
  loop_ = nullptr;
}

}  // namespace

std::unique_ptr<SoundOutput> make_pulse_output() {
  return std::make_unique<PulseOutput>();
}

}  // namespace cooldad

#else

namespace cooldad {

std::unique_ptr<SoundOutput> make_pulse_output() {
  return nullptr;
}

}  // namespace cooldad

#endif
