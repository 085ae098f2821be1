// The time of day that the terminal and the plain backends give the timer's draw.
#include <gtest/gtest.h>

#include "backends/posix/posix_kit.h"

namespace cooldad {
namespace {

constexpr Nanos kSecond = 1'000'000'000;

// A time given for the start runs on with the platform clock, whole seconds, past midnight.
TEST(TimeOfDay, AGivenStartRunsOnWithThePlatformClock) {
  struct Case {
    int given;
    Nanos start;
    Nanos now;
    int seconds;
  };
  const Case cases[] = {
      {3, 0, 0, 3},
      {3, 0, kSecond - 1, 3},
      {3, 0, kSecond, 4},
      {3, 5 * kSecond, 5 * kSecond + 61 * kSecond + 1, 64},
      {86'399, 0, 2 * kSecond, 1},            // over midnight
      {0, 0, 3 * 86'400 * kSecond, 0},        // days later
      {100, 10 * kSecond, 4 * kSecond, 100},  // a clock read before the start
  };
  for (const Case& c : cases) {
    EXPECT_EQ(TimeOfDay(c.given, c.start).seconds_since_midnight(c.now), c.seconds)
        << c.given << " at " << c.start << ", read at " << c.now;
  }
}

}  // namespace
}  // namespace cooldad
