// A simulated machine for tests and tools: a virtual clock that jumps to the next
// deadline at once, scripted keys, a readable screen and a recorded sound schedule.
#pragma once

#include <deque>
#include <string>
#include <string_view>
#include <vector>

#include "platform/platform.h"
#include "platform/speaker.h"

namespace cooldad {

// Thrown by SimPlatform::wait when the game waits for input that no script will give.
struct SimExhausted : Failure {
  SimExhausted() : Failure("the script has no more input") {}
};

struct Snapshot {
  Nanos time = 0;
  Screen screen;
};

// Its own speaker too, which logs the steps: a run is handed it as both.
class SimPlatform : public Platform, public Speaker {
 public:
  struct Options {
    TermSize size{25, 80};
    ScreenMode start_mode = ScreenMode::start;
    int time_of_day = 0;              // seconds since midnight
    bool grant_size_request = false;  // request_size() makes the terminal 43x80
    bool record_snapshots = true;
  };
  SimPlatform();
  explicit SimPlatform(Options options);

  // A key delivered at virtual time `at` (equal times keep their order).
  void key_at(Nanos at, Key key);
  // Each character of `text` at `at`, then Enter if `enter`.
  void type_at(Nanos at, std::string_view text, bool enter = true);
  // A line typed, then Enter, the next time the game waits for input with no deadline
  // (before any later scripted key); lines are used in order.
  void answer(std::string line);
  // The terminal becomes `size` at virtual time `at` (in order of time); a wait returns then.
  void resize_at(Nanos at, TermSize size) { resizes_.push_back({at, size}); }
  // How many answer() lines have been typed so far.
  [[nodiscard]] std::size_t answers_used() const { return answers_used_; }

  [[nodiscard]] const std::vector<Snapshot>& snapshots() const { return snapshots_; }
  [[nodiscard]] const std::vector<SoundStep>& sound_log() const { return sound_log_; }
  [[nodiscard]] bool restored() const { return restored_; }
  // The virtual times at which the sound was stopped.
  [[nodiscard]] const std::vector<Nanos>& sound_stops() const { return sound_stops_; }

  Nanos now() override { return now_; }
  void wait(std::optional<Nanos> deadline) override;
  std::optional<Key> next_key() override;
  void present(const Screen& screen) override;
  TermSize size() override;
  ScreenMode initial_mode() override { return options_.start_mode; }
  bool request_size(TermSize want) override;
  int seconds_since_midnight() override;
  void restore() override { restored_ = true; }

  void schedule(const SoundStep& step) override;
  void stop() override;
  void close() override {}
  [[nodiscard]] std::string problem() const override { return {}; }

 private:
  struct Scripted {
    Nanos at;
    Key key;
  };
  void deliver_due();

  Options options_;
  Nanos now_ = 0;
  struct Resize {
    Nanos at;
    TermSize size;
  };
  std::deque<Scripted> script_;  // sorted by time
  std::deque<Resize> resizes_;
  std::deque<Key> ready_;
  std::deque<std::string> answers_;
  std::size_t answers_used_ = 0;
  Screen shown_;  // the last screen presented
  std::vector<Snapshot> snapshots_;
  std::vector<SoundStep> sound_log_;
  bool restored_ = false;
  std::vector<Nanos> sound_stops_;
};

}  // namespace cooldad
