// The real machine's clocks, as the POSIX backends and the sound device read them.
#pragma once

#include <chrono>
#include <ctime>

#include "platform/platform.h"

namespace cooldad {

// The monotonic clock the game and the sound device share.
inline Nanos steady_nanos() {
  return std::chrono::duration_cast<std::chrono::nanoseconds>(
             std::chrono::steady_clock::now().time_since_epoch())
      .count();
}

// Seconds since local midnight.
inline int local_seconds_since_midnight() {
  const std::time_t t = std::time(nullptr);
  std::tm local{};
  localtime_r(&t, &local);
  return local.tm_hour * 3600 + local.tm_min * 60 + local.tm_sec;
}

}  // namespace cooldad
