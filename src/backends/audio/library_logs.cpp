#include "backends/audio/library_logs.h"

#include <SDL.h>
#include <dlfcn.h>

namespace cooldad {
namespace {

void quiet_sdl_log(void* /*userdata*/, int /*category*/, SDL_LogPriority /*priority*/,
                   const char* /*message*/) {}

void quiet_alsa(const char* /*file*/, int /*line*/, const char* /*function*/, int /*err*/,
                const char* /*fmt*/, ...) {}

// A function of a library the process has already loaded, or null.
template <typename Function>
Function* loaded(const char* library, const char* name) {
  void* lib = dlopen(library, RTLD_NOLOAD | RTLD_NOW);
  if (lib == nullptr) return nullptr;
  // NOLINTNEXTLINE(bugprone-casting-through-void): dlsym hands back functions as void*
  auto* function = reinterpret_cast<Function*>(dlsym(lib, name));
  dlclose(lib);  // still loaded: the process holds it
  return function;
}

}  // namespace

void quiet_sound_libraries() {
  // The disk driver greets on SDL's log.
  SDL_LogSetOutputFunction(&quiet_sdl_log, nullptr);
  // alsa-lib prints its failures (a card that is not there) unless given a handler.
  using AlsaHandler = void(const char*, int, const char*, int, const char*, ...);
  if (auto* set = loaded<int(AlsaHandler*)>("libasound.so.2", "snd_lib_error_set_handler")) {
    set(&quiet_alsa);
  }
  // libpulse prints its errors (a runtime directory it cannot make) to its log target, whose
  // level cannot hold back errors: the target becomes a file that keeps nothing.
  using Target = void;
  auto* parse = loaded<Target*(const char*)>("libpulse.so.0", "pa_log_parse_target");
  auto* set_target = loaded<int(Target*)>("libpulse.so.0", "pa_log_set_target");
  auto* free_target = loaded<void(Target*)>("libpulse.so.0", "pa_log_target_free");
  if (parse != nullptr && set_target != nullptr && free_target != nullptr) {
    if (Target* target = parse("file:/dev/null")) {
      set_target(target);
      free_target(target);
    }
  }
}

}  // namespace cooldad
