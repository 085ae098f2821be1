#include "platform/audio/pulse_stream.h"

#if COOLDAD_HAVE_LIBPULSE

#include <dlfcn.h>
#include <pulse/stream.h>

#include <atomic>
#include <cstdint>
#include <mutex>

namespace cooldad::pulse_stream {
namespace {

std::atomic<bool> g_enabled{false};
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

void configure() {
  g_enabled.store(true);
}

bool last_stream_counted() {
  return g_applied.load();
}

}  // namespace cooldad::pulse_stream

using cooldad::pulse_stream::g_applied;
using cooldad::pulse_stream::g_enabled;
using cooldad::pulse_stream::next;
using cooldad::pulse_stream::writer;

extern "C" {

void pa_stream_set_write_callback(pa_stream* stream, pa_stream_request_cb_t callback, void* user) {
  using Fn = void (*)(pa_stream*, pa_stream_request_cb_t, void*);
  static const auto real = next<Fn>("pa_stream_set_write_callback");
  if (real == nullptr) return;
  if (callback == nullptr || !g_enabled.load()) {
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
  g_applied.store(true);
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

void configure() {}

bool last_stream_counted() {
  return false;
}

}  // namespace cooldad::pulse_stream

#endif
