// The game's own stream at a PulseAudio server, through libpulse's threaded main loop: the
// loop's thread receives the server's requests and renders in the write callback, straight
// into libpulse's buffers.
#include <memory>

#include "backends/audio/sound_output.h"

#if COOLDAD_HAVE_LIBPULSE

#include <pulse/context.h>
#include <pulse/error.h>
#include <pulse/proplist.h>
#include <pulse/stream.h>
#include <pulse/thread-mainloop.h>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>

#include "backends/audio/stderr_gate.h"
#include "backends/posix/clock.h"

namespace cooldad {
namespace {

// What the server holds of the stream once it plays, and how much of it plays between two of
// its requests for more. With early requests the server keeps the whole target for the
// stream and the sink's own buffer is one request, so a delay of the loop's thread up to about
// the difference (33 ms) does not empty it. In the server's adjust-latency mode half of the
// latency would go to the sink, where a stalled client cannot draw on it.
constexpr std::uint64_t kTargetUsec = 37'000;
constexpr std::uint64_t kRequestUsec = 4'000;
// Each request is rendered as it comes, one request's worth (4 ms); 5 ms more cover the
// jitter of the requests and a game thread that hands a step over late on a busy machine.
// In all, from a step's time to the sink: at most 9 + 37 + 4 ms.
constexpr Nanos kLag = 9'000'000;
constexpr std::size_t kFrameBytes = sizeof(float);  // mono
// The loop's thread renders: nice -20 where the system allows it (SDL gives its own audio
// thread the same), else the device thread's -10, which it inherits.
constexpr int kNice = -20;

class PulseOutput final : public SoundOutput {
 public:
  ~PulseOutput() override { shutdown(); }
  PulseOutput() = default;
  PulseOutput(const PulseOutput&) = delete;
  PulseOutput& operator=(const PulseOutput&) = delete;

  bool open(int rate, Render render) override;
  void close() override;
  [[nodiscard]] std::string driver() const override { return "pulseaudio"; }
  [[nodiscard]] int rate() const override { return rate_; }
  [[nodiscard]] int buffer_frames() const override { return frames_; }
  [[nodiscard]] Nanos lag() const override { return kLag; }
  [[nodiscard]] std::string problem() const override { return problem_; }

 private:
  static void on_context(pa_context* context, void* user);
  static void on_stream(pa_stream* stream, void* user);
  static void on_write(pa_stream* stream, std::size_t nbytes, void* user);
  // A main loop and a context connected to the server, kept from one stream to the next
  // (an idle connection costs nothing), so that opening again is one round trip.
  bool connect();
  // Gives back the stream, the context and the loop.
  void shutdown();
  // Sets problem() from the context's last error and gives everything back.
  bool fail(const char* what);

  pa_threaded_mainloop* loop_ = nullptr;
  pa_context* context_ = nullptr;
  pa_stream* stream_ = nullptr;
  Render render_;
  bool raised_ = false;  // the loop's thread's priority, once per open
  int rate_ = 0;
  int frames_ = 0;
  std::string problem_;
};

void PulseOutput::on_context(pa_context* /*context*/, void* user) {
  pa_threaded_mainloop_signal(static_cast<PulseOutput*>(user)->loop_, 0);
}

void PulseOutput::on_stream(pa_stream* /*stream*/, void* user) {
  pa_threaded_mainloop_signal(static_cast<PulseOutput*>(user)->loop_, 0);
}

void PulseOutput::on_write(pa_stream* stream, std::size_t nbytes, void* user) {
  auto* self = static_cast<PulseOutput*>(user);
  const Nanos now = steady_nanos();
  if (!self->raised_) {
    setpriority(PRIO_PROCESS, static_cast<id_t>(syscall(SYS_gettid)), kNice);
    self->raised_ = true;
  }
  while (nbytes >= kFrameBytes) {
    void* data = nullptr;
    std::size_t bytes = nbytes;
    if (pa_stream_begin_write(stream, &data, &bytes) < 0 || data == nullptr) return;
    bytes = std::min(bytes, nbytes) / kFrameBytes * kFrameBytes;
    if (bytes == 0) {
      pa_stream_cancel_write(stream);
      return;
    }
    self->render_(static_cast<float*>(data), static_cast<int>(bytes / kFrameBytes), now);
    if (pa_stream_write(stream, data, bytes, nullptr, 0, PA_SEEK_RELATIVE) < 0) return;
    nbytes -= bytes;
  }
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
  pa_threaded_mainloop_set_name(loop_, "PulseOutput");
  pa_proplist* props = pa_proplist_new();
  pa_proplist_sets(props, PA_PROP_APPLICATION_NAME, "cooldad");
  pa_proplist_sets(props, PA_PROP_APPLICATION_ID, "cooldad");
  pa_proplist_sets(props, PA_PROP_MEDIA_ROLE, "game");
  context_ = pa_context_new_with_proplist(pa_threaded_mainloop_get_api(loop_), "cooldad", props);
  pa_proplist_free(props);
  if (context_ == nullptr) return fail("no sound server context");
  pa_context_set_state_callback(context_, &on_context, this);
  if (pa_threaded_mainloop_start(loop_) < 0) return fail("no main loop thread");
  pa_threaded_mainloop_lock(loop_);
  bool ok = pa_context_connect(context_, nullptr, PA_CONTEXT_NOAUTOSPAWN, nullptr) >= 0;
  while (ok) {
    const pa_context_state_t state = pa_context_get_state(context_);
    if (state == PA_CONTEXT_READY) break;
    if (!PA_CONTEXT_IS_GOOD(state)) {
      ok = false;
    } else {
      pa_threaded_mainloop_wait(loop_);
    }
  }
  pa_threaded_mainloop_unlock(loop_);
  return ok || fail("no sound server");
}

bool PulseOutput::open(int rate, Render render) {
  close();
  if (rate_ == 0) rate_ = rate;
  render_ = std::move(render);
  raised_ = false;
  const StderrMuted muted;  // libpulse reports some failures on stderr
  if (loop_ != nullptr) {
    // A connection that was lost since the last stream is made afresh.
    pa_threaded_mainloop_lock(loop_);
    const bool ready = pa_context_get_state(context_) == PA_CONTEXT_READY;
    pa_threaded_mainloop_unlock(loop_);
    if (!ready) shutdown();
  }
  if (loop_ == nullptr && !connect()) return false;

  pa_threaded_mainloop_lock(loop_);
  const pa_sample_spec spec{PA_SAMPLE_FLOAT32NE, static_cast<std::uint32_t>(rate_), 1};
  stream_ = pa_stream_new(context_, "cooldad", &spec, nullptr);
  bool ok = stream_ != nullptr;
  if (ok) {
    pa_stream_set_state_callback(stream_, &on_stream, this);
    pa_stream_set_write_callback(stream_, &on_write, this);
    pa_buffer_attr attr{};
    attr.maxlength = static_cast<std::uint32_t>(-1);
    attr.tlength = static_cast<std::uint32_t>(pa_usec_to_bytes(kTargetUsec, &spec));
    attr.prebuf = static_cast<std::uint32_t>(-1);  // the whole target before it plays
    attr.minreq = static_cast<std::uint32_t>(pa_usec_to_bytes(kRequestUsec, &spec));
    attr.fragsize = static_cast<std::uint32_t>(-1);
    ok = pa_stream_connect_playback(stream_, nullptr, &attr, PA_STREAM_EARLY_REQUESTS, nullptr,
                                    nullptr) >= 0;
  }
  while (ok) {
    const pa_stream_state_t state = pa_stream_get_state(stream_);
    if (state == PA_STREAM_READY) break;
    if (!PA_STREAM_IS_GOOD(state)) {
      ok = false;
    } else {
      pa_threaded_mainloop_wait(loop_);
    }
  }
  if (ok) {
    if (const pa_buffer_attr* got = pa_stream_get_buffer_attr(stream_); got != nullptr) {
      frames_ = static_cast<int>(got->minreq / kFrameBytes);
    }
  }
  pa_threaded_mainloop_unlock(loop_);
  return ok || fail("no stream at the sound server");
}

void PulseOutput::close() {
  if (loop_ == nullptr) return;
  pa_threaded_mainloop_lock(loop_);
  if (stream_ != nullptr) {
    pa_stream_set_write_callback(stream_, nullptr, nullptr);
    pa_stream_set_state_callback(stream_, nullptr, nullptr);
    pa_stream_disconnect(stream_);
    pa_stream_unref(stream_);
    stream_ = nullptr;
  }
  pa_threaded_mainloop_unlock(loop_);
}

void PulseOutput::shutdown() {
  if (loop_ == nullptr) return;
  close();
  pa_threaded_mainloop_lock(loop_);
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
