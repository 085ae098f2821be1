// What SDL's pulseaudio driver is told it may write, against what libpulse asks for.
#include "platform/audio/pulse_stream.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <random>

namespace cooldad::pulse_stream {
namespace {

// libpulse's side (requests add to what it still asks for, writes take from it) and the
// driver's (it adds what each callback tells it, writes what it has, a buffer at a time).
// A driver held up lets several requests pile up before it writes again.
TEST(RequestLedger, TheDriverWritesWhatTheServerAskedForAfterAnyHoldUp) {
  std::mt19937 rng(3);
  constexpr std::int64_t kBuffer = 1024;
  for (const int hold_up : {0, 1, 6, 20}) {
    SCOPED_TRACE(hold_up);
    RequestLedger ledger;
    std::int64_t asked = 0;   // libpulse's requested bytes
    std::int64_t driver = 0;  // what the driver believes it may write
    std::int64_t requested_in_all = 0;
    std::int64_t written_in_all = 0;
    for (int round = 0; round < 200; ++round) {
      const int requests = round % 10 == 0 ? hold_up + 1 : 1;
      for (int r = 0; r < requests; ++r) {
        const std::int64_t request = kBuffer * std::uniform_int_distribution<int>(1, 2)(rng);
        asked += request;
        requested_in_all += request;
        driver += static_cast<std::int64_t>(ledger.asked(static_cast<std::size_t>(asked)));
        ASSERT_EQ(driver, asked);
      }
      while (driver > 0) {
        const std::int64_t n = std::min(driver, kBuffer);
        driver -= n;
        asked -= n;
        written_in_all += n;
        ledger.wrote(static_cast<std::size_t>(n));
      }
    }
    EXPECT_EQ(written_in_all, requested_in_all);
    EXPECT_EQ(ledger.owed(), 0);
  }
}

TEST(RequestLedger, ACallbackWithNothingNewTellsNothing) {
  RequestLedger ledger;
  EXPECT_EQ(ledger.asked(4096), 4096U);
  EXPECT_EQ(ledger.asked(4096), 0U);  // the same request reported again
  ledger.wrote(1024);
  EXPECT_EQ(ledger.asked(3072), 0U);  // what is left of it
  EXPECT_EQ(ledger.asked(5120), 2048U);
}

}  // namespace
}  // namespace cooldad::pulse_stream
