// Keeps the sound libraries' messages off the game's screen: fd 2 points at /dev/null while
// they may print there.
#pragma once

#include <mutex>

namespace cooldad {

// Muting nests; release() ends every mute at once, including those of a device thread that
// is stuck in a library call, whose later unmute then does nothing.
class StderrGate {
 public:
  static StderrGate& get();  // one for the process, never destroyed
  unsigned mute();           // a generation to hand back to unmute()
  void unmute(unsigned generation);
  void release();

 private:
  StderrGate() = default;
  void give_back();

  std::mutex mutex_;
  int depth_ = 0;
  int saved_ = -1;
  unsigned generation_ = 0;
};

// Stderr muted for its lifetime.
class StderrMuted {
 public:
  StderrMuted() : generation_(StderrGate::get().mute()) {}
  ~StderrMuted() { StderrGate::get().unmute(generation_); }
  StderrMuted(const StderrMuted&) = delete;
  StderrMuted& operator=(const StderrMuted&) = delete;

 private:
  unsigned generation_;
};

}  // namespace cooldad
