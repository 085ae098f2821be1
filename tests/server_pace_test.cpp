// What the sound server's requests tell the game's stream: the pace its buffer is sized for,
// and where the request that anchors the clock after a silence is taken.
#include "backends/audio/server_pace.h"

#include <gtest/gtest.h>

#include <functional>
#include <optional>
#include <vector>

namespace cooldad {
namespace {

constexpr Nanos kMs = 1'000'000;

// A pace probed from `probe` (frames a request) with `granted` frames of minreq.
ServerPace probed(int granted, const std::vector<int>& probe) {
  ServerPace pace;
  pace.start(granted);
  for (const int frames : probe) pace.probe(frames);
  pace.end_probe();
  return pace;
}

TEST(ServerPace, IsWhatTheServerAsksAtATimeWhereThatIsWellAboveTheGrant) {
  struct Case {
    const char* server;
    int granted;
    std::vector<int> probe;
    int pace;
  };
  const Case cases[] = {
      {"PulseAudio, a few frames over minreq at times", 192, {192, 195, 196}, 192},
      {"PipeWire at quantum 256, its first request larger", 256, {384, 256, 256}, 256},
      {"PipeWire at quantum 1024", 256, {1152, 1024, 1024}, 1024},
      {"no request within the probe's time", 192, {}, 192},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.server);
    const ServerPace pace = probed(c.granted, c.probe);
    EXPECT_FALSE(pace.probing());
    EXPECT_EQ(pace.pace(), c.pace);
  }
}

TEST(ServerPace, FollowsALastingLargerPaceButNotARequestAfterAStall) {
  ServerPace pace = probed(256, {256, 256, 256});
  pace.resume();
  // After a 25-ms stall the server asks for what it played meanwhile, once.
  for (const int frames : {256, 1400, 256, 256}) EXPECT_FALSE(pace.follow(frames));
  for (int k = 1; k < ServerPace::kLargerInARow; ++k) EXPECT_FALSE(pace.follow(1024));
  EXPECT_FALSE(pace.follow(256));  // the run broken: no change
  EXPECT_EQ(pace.pace(), 256);
  for (int k = 1; k < ServerPace::kLargerInARow; ++k) EXPECT_FALSE(pace.follow(1024));
  EXPECT_TRUE(pace.follow(1024));
  EXPECT_EQ(pace.pace(), 1024);
  EXPECT_FALSE(pace.follow(1024));
}

// A stretch of play anchored at `from`: a request of the pace every 4 ms for `seconds`, each
// with `report(k)` as the server's latency report, then a resume.
void play_then_resume(ServerPace& pace, Nanos from, int seconds,
                      const std::function<std::optional<Nanos>(int)>& report) {
  const int requests = seconds * 250;
  pace.ask(pace.pace(), report(0), from);  // the anchor
  for (int k = 1; k < requests; ++k) {
    EXPECT_EQ(pace.ask(pace.pace(), report(k), from + k * 4 * kMs), from + k * 4 * kMs);
  }
  pace.resume();
}

TEST(ServerPace, TheAnchorIsMovedByHowMuchSoonerItsFirstSampleWillPlay) {
  constexpr Nanos kNow = 100'000 * kMs;
  const auto steady = [](int k) { return std::optional<Nanos>((40'600 + (k % 5) * 50) * 1000); };
  const auto wandering = [](int k) { return std::optional<Nanos>((33 + (k % 250) / 10) * kMs); };
  const auto none = [](int /*k*/) { return std::optional<Nanos>(); };
  struct Case {
    const char* what;
    std::function<std::optional<Nanos>(int)> before;  // the stretch before the silence
    int frames;                                       // the anchoring request (pace 192)
    std::optional<Nanos> reported;                    // its report
    Nanos sooner;
  };
  const Case cases[] = {
      // PulseAudio's sink holds less after an uncork, and its steady reports say how much.
      {"steady reports", steady, 192, 37'100 * 1000, 3'600 * 1000},
      {"steady reports, the sink holding more", steady, 192, 42'100 * 1000, -1'400 * 1000},
      // pipewire-pulse's reports wander: the request's size is the measure.
      {"wandering reports", wandering, 192, 42 * kMs, 0},
      {"wandering reports, a request of a pace and a half", wandering, 288, 42 * kMs, 2 * kMs},
      {"no reports", none, 288, std::nullopt, 2 * kMs},
      // A report far off the stretch's is no measure either.
      {"steady reports, one far off", steady, 192, 10 * kMs, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ServerPace pace = probed(192, {192, 192, 192});
    pace.resume();
    play_then_resume(pace, 0, 10, c.before);
    EXPECT_EQ(pace.ask(c.frames, c.reported, kNow), kNow - c.sooner);
    // Only the anchoring request is moved.
    EXPECT_EQ(pace.ask(192, c.reported, kNow + 4 * kMs), kNow + 4 * kMs);
  }
}

TEST(ServerPace, ReportsAtARequestAfterAStallAreLeftOut) {
  // The stream held up 25 ms now and then: the server then asks for all it played meanwhile,
  // and holds that much less.
  ServerPace pace = probed(192, {192, 192, 192});
  pace.resume();
  pace.ask(192, std::nullopt, 0);
  for (int k = 1; k < 2500; ++k) {
    const bool stalled = k % 100 == 0;
    pace.ask(stalled ? 1392 : 192, (stalled ? 15'000 : 40'600) * 1000, k * 4 * kMs);
  }
  pace.resume();
  EXPECT_EQ(pace.ask(192, 37'100 * 1000, 20'000 * kMs), 20'000 * kMs - 3'500 * 1000);
}

TEST(ServerPace, ReportsOfTheFirstSecondAfterAnAnchorAreLeftOut) {
  // After an uncork PulseAudio's reports climb back by a few ms within the first second.
  ServerPace pace = probed(192, {192, 192, 192});
  pace.resume();
  play_then_resume(pace, 0, 10, [](int k) {
    return std::optional<Nanos>(k < 200 ? (37'000 + k * 18) * 1000 : 40'600 * 1000);
  });
  EXPECT_EQ(pace.ask(192, 37'600 * 1000, 50'000 * kMs), 50'000 * kMs - 3 * kMs);
}

}  // namespace
}  // namespace cooldad
