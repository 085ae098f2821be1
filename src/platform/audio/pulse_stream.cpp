#include "platform/audio/pulse_stream.h"

#if COOLDAD_HAVE_LIBPULSE

#include <dlfcn.h>
#include <pulse/sample.h>
#include <pulse/stream.h>

#include <atomic>
#include <cstdint>
#include <cstdlib>
#include <mutex>

namespace cooldad::pulse_stream {
namespace {

std::atomic<Nanos> g_target{0};
std::atomic<Nanos> g_request{0};
std::atomic<bool> g_applied{false};

// libpulse's own definition of a call defined here.
template <typename Fn>
Fn next(const char* name) {
  // NOLINTNEXTLINE(bugprone-casting-through-void): dlsym hands back functions as void*
  return reinterpret_cast<Fn>(dlsym(RTLD_NEXT, name));
}

// The write callback SDL's driver set on its stream, and what it has been told.
struct Writer {
  std::mutex mutex;
  pa_stream* stream = nullptr;
  pa_stream_request_cb_t callback = nullptr;
  RequestLedger ledger;
};

Writer& writer() {
  static auto* w = new Writer;  // never destroyed: libpulse's thread may outlive main
  return *w;
}

void on_request(pa_stream* stream, std::size_t nbytes, void* user) {
  Writer& w = writer();
  pa_stream_request_cb_t callback = nullptr;
  std::size_t fresh = 0;
  {
    const std::lock_guard<std::mutex> lock(w.mutex);
    callback = w.callback;
    fresh = stream == w.stream ? w.ledger.asked(nbytes) : nbytes;
  }
  if (callback != nullptr) callback(stream, fresh, user);
}

}  // namespace

bool configure(const Buffering& buffering) {
  // A latency the user asked libpulse for wins.
  const char* user = std::getenv("PULSE_LATENCY_MSEC");  // NOLINT(concurrency-mt-unsafe)
  const bool mine = user == nullptr || *user == '\0';
  g_target.store(mine ? buffering.target : 0);
  g_request.store(mine ? buffering.request : 0);
  return true;
}

bool last_stream_buffered() {
  return g_applied.load();
}

}  // namespace cooldad::pulse_stream

using cooldad::Nanos;
using cooldad::pulse_stream::g_applied;
using cooldad::pulse_stream::g_request;
using cooldad::pulse_stream::g_target;
using cooldad::pulse_stream::next;
using cooldad::pulse_stream::writer;

extern "C" {

int pa_stream_connect_playback(pa_stream* stream, const char* dev, const pa_buffer_attr* attr,
                               pa_stream_flags_t flags, const pa_cvolume* volume,
                               pa_stream* sync_stream) {
  using Fn = int (*)(pa_stream*, const char*, const pa_buffer_attr*, pa_stream_flags_t,
                     const pa_cvolume*, pa_stream*);
  static const auto real = next<Fn>("pa_stream_connect_playback");
  if (real == nullptr) return -PA_ERR_NOTIMPLEMENTED;
  g_applied.store(false);
  const Nanos target = g_target.load();
  const Nanos request = g_request.load();
  const pa_sample_spec* spec = pa_stream_get_sample_spec(stream);
  if (target <= 0 || request <= 0 || spec == nullptr || pa_sample_spec_valid(spec) == 0) {
    return real(stream, dev, attr, flags, volume, sync_stream);
  }
  pa_buffer_attr want{};
  want.maxlength = static_cast<std::uint32_t>(-1);
  want.tlength = static_cast<std::uint32_t>(pa_usec_to_bytes(target / 1000, spec));
  want.prebuf = static_cast<std::uint32_t>(-1);  // the whole target before it plays
  want.minreq = static_cast<std::uint32_t>(pa_usec_to_bytes(request / 1000, spec));
  want.fragsize = static_cast<std::uint32_t>(-1);
  // The server holds the whole target for this stream, and the sink's own buffer is one
  // request: without early requests it would get half of the latency, which a stalled
  // client cannot draw on.
  const auto asked = static_cast<pa_stream_flags_t>((flags & ~PA_STREAM_ADJUST_LATENCY) |
                                                    PA_STREAM_EARLY_REQUESTS);
  const int result = real(stream, dev, &want, asked, volume, sync_stream);
  g_applied.store(result == 0);
  return result;
}

void pa_stream_set_write_callback(pa_stream* stream, pa_stream_request_cb_t callback, void* user) {
  using Fn = void (*)(pa_stream*, pa_stream_request_cb_t, void*);
  static const auto real = next<Fn>("pa_stream_set_write_callback");
  if (real == nullptr) return;
  if (callback == nullptr) {
    real(stream, callback, user);
    return;
  }
  {
    auto& w = writer();
    const std::lock_guard<std::mutex> lock(w.mutex);
    w.stream = stream;
    w.callback = callback;
    w.ledger = {};
  }
  real(stream, &cooldad::pulse_stream::on_request, user);
}

int pa_stream_write(pa_stream* stream, const void* data, std::size_t nbytes, pa_free_cb_t free_cb,
                    std::int64_t offset, pa_seek_mode_t seek) {
  using Fn =
      int (*)(pa_stream*, const void*, std::size_t, pa_free_cb_t, std::int64_t, pa_seek_mode_t);
  static const auto real = next<Fn>("pa_stream_write");
  if (real == nullptr) return -PA_ERR_NOTIMPLEMENTED;
  const int result = real(stream, data, nbytes, free_cb, offset, seek);
  if (result == 0) {
    auto& w = writer();
    const std::lock_guard<std::mutex> lock(w.mutex);
    if (stream == w.stream) w.ledger.wrote(nbytes);
  }
  return result;
}

}  // extern "C"

#else

namespace cooldad::pulse_stream {

bool configure(const Buffering& /*buffering*/) {
  return false;
}

bool last_stream_buffered() {
  return false;
}

}  // namespace cooldad::pulse_stream

#endif
