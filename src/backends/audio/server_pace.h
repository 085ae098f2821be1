// What a sound server's requests say, apart from the library that carries them: the pace the
// stream's buffer is to be sized for, and when the request that anchors the player's clock
// is to be taken as asked, so that its first sample plays at the latency the stream had.
#pragma once

#include <algorithm>
#include <cstdint>
#include <optional>

#include "platform/platform.h"

namespace cooldad {

class ServerPace {
 public:
  // A new stream answers this many requests with silence (for at most kProbeWait) to see the
  // pace: PipeWire asks a whole graph quantum at a time, whatever minreq it granted.
  static constexpr int kProbeRequests = 3;
  static constexpr Nanos kProbeWait = 250'000'000;
  // Requests this many in a row a quarter or more above the pace: it has changed (a graph
  // gone to a larger quantum). A request after a stall is large once.
  static constexpr int kLargerInARow = 8;
  // The server's latency reports, read from this long after an anchor, are steady where they
  // stay this close together over at least this many requests.
  static constexpr Nanos kSettle = 1'000'000'000;
  static constexpr Nanos kSteadySpread = 2'000'000;
  static constexpr int kSteadyReports = 20;
  // The lag beyond a request: the jitter of the requests and a game thread that hands a step
  // over late on a busy machine. An anchor is moved sooner by at most the lag (a pace and
  // this), later by at most half of this.
  static constexpr Nanos kJitter = 5'000'000;
  static constexpr Nanos kMostLater = kJitter / 2;

  explicit ServerPace(int rate = 48000) : rate_(rate) {}

  // A new stream with `minreq` frames granted: its probe begins.
  void start(int minreq) {
    granted_ = minreq;
    seen_ = 0;
    probe_left_ = kProbeRequests;
    larger_ = 0;
    anchoring_ = false;
    clear_reports();
  }
  // The server granted `minreq` frames (after a change of the buffer).
  void granted(int minreq) { granted_ = minreq; }
  [[nodiscard]] bool probing() const { return probe_left_ > 0; }
  // A request while probing; true when the probe has seen enough.
  bool probe(int frames) {
    seen_ = frames;  // the first may be larger: the last counts
    return probe_left_ > 0 && --probe_left_ == 0;
  }
  void end_probe() { probe_left_ = 0; }
  // The frames a request is to be sized for: what the server was seen to ask for at a time
  // where that is well above the granted minreq, else minreq (PulseAudio asks a few frames
  // more at times).
  [[nodiscard]] int pace() const { return seen_ > granted_ + granted_ / 4 ? seen_ : granted_; }

  // The stream plays again: the next request anchors the player's clock.
  void resume() {
    anchoring_ = true;
    larger_ = 0;
  }
  // A request for `frames` while playing; true where the pace has changed for good and the
  // buffer is to be sized again.
  bool follow(int frames) {
    if (!larger(frames)) {
      larger_ = 0;
      return false;
    }
    if (++larger_ < kLargerInARow) return false;
    larger_ = 0;
    seen_ = frames;
    return true;
  }
  // A request for `frames` at `now` while playing, with the server's report of when the
  // first sample it renders will play (none if it has none): the time the player is to take
  // it at. The first request after resume() is moved by how much sooner that sample will play
  // than a request's did over the last stretch: where the server's reports stayed steady
  // (PulseAudio's: its sink holds less after an uncork), by what they say; elsewhere
  // (pipewire-pulse's wander by tens of ms) by the request's size beyond the pace, which the
  // server holds less of.
  Nanos ask(int frames, std::optional<Nanos> reported, Nanos now) {
    const Nanos beyond = duration(frames - pace());
    if (!anchoring_) {
      // A larger request comes after the stream was held up: what the server reports then is
      // no measure of its usual latency.
      if (reported && now - anchored_ >= kSettle && !larger(frames)) {
        add_report(*reported + beyond);
      }
      return now;
    }
    anchoring_ = false;
    anchored_ = now;
    const Nanos most = duration(pace()) + kJitter;
    Nanos sooner = beyond;
    if (reported && steady()) {
      const Nanos said = sum_ / reports_ - *reported;
      if (said >= -kMostLater && said <= most) sooner = said;  // one far off is no measure
    }
    clear_reports();
    return now - std::clamp(sooner, -kMostLater, most);
  }

 private:
  [[nodiscard]] Nanos duration(int frames) const {
    return static_cast<Nanos>(frames) * 1'000'000'000 / rate_;
  }
  [[nodiscard]] bool larger(int frames) const { return frames > pace() + pace() / 4; }
  [[nodiscard]] bool steady() const {
    return reports_ >= kSteadyReports && high_ - low_ <= kSteadySpread;
  }
  // A report of the latency of a request about the pace's size.
  void add_report(Nanos latency) {
    low_ = reports_ == 0 ? latency : std::min(low_, latency);
    high_ = reports_ == 0 ? latency : std::max(high_, latency);
    sum_ += latency;
    ++reports_;
  }
  void clear_reports() {
    reports_ = 0;
    sum_ = 0;
  }

  int rate_;
  int granted_ = 0;
  int seen_ = 0;
  int probe_left_ = 0;
  int larger_ = 0;
  bool anchoring_ = false;
  Nanos anchored_ = 0;
  int reports_ = 0;
  Nanos sum_ = 0;
  Nanos low_ = 0;
  Nanos high_ = 0;
};

}  // namespace cooldad
