/*
 * Counts nested mutes under one mutex: the first points fd 2 at /dev/null and keeps a duplicate,
 * which the last unmute or a release puts back.
 */
#include "backends/audio/stderr_gate.h"

#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <mutex>

namespace cooldad {

StderrGate& StderrGate::get() {
  static auto* gate = new StderrGate;  // never destroyed: a stuck thread may outlive main
  return *gate;
}

unsigned StderrGate::mute() {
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

void StderrGate::unmute(unsigned generation) {
  const std::lock_guard<std::mutex> lock(mutex_);
  // A mute from before a release() carries an older generation; counting it down here would end a
  // newer mute early.
  if (generation != generation_ || depth_ == 0) return;
  if (--depth_ == 0) give_back();
}

void StderrGate::release() {
  const std::lock_guard<std::mutex> lock(mutex_);
  if (depth_ > 0) give_back();
  depth_ = 0;
  ++generation_;
}

void StderrGate::give_back() {
  // Still -1 if the duplication failed; fd 2 was then never redirected.
  if (saved_ < 0) return;
  dup2(saved_, STDERR_FILENO);
  ::close(saved_);
  saved_ = -1;
}

}  // namespace cooldad
