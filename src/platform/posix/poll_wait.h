// The wait of the POSIX backends: poll on the input and the self-pipe that signals write to.
#pragma once

#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <climits>
#include <optional>

#include "platform/platform.h"

namespace cooldad {

// The self-pipe: both ends non-blocking and closed on exec. False if there is none.
inline bool open_wake_pipe(int& read_end, int& write_end) {
  std::array<int, 2> fds{};
  if (pipe(fds.data()) != 0) return false;
  for (const int fd : fds) {
    fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) | O_NONBLOCK);
    fcntl(fd, F_SETFD, FD_CLOEXEC);
  }
  read_end = fds[0];
  write_end = fds[1];
  return true;
}

enum class PollResult : std::uint8_t {
  input,   // the input is readable, hung up or failed: read it
  other,   // the self-pipe was written, the deadline passed, or a signal came
  failed,  // poll itself failed: waiting again would only spin
};

// Blocks until `input` has something, `wake` is written or `deadline` (on the clock that
// reads `now`) has passed. A negative `input` is not watched.
inline PollResult poll_input(int input, int wake, std::optional<Nanos> deadline, Nanos now) {
  std::array<pollfd, 2> fds{{{input, POLLIN, 0}, {wake, POLLIN, 0}}};
  int timeout_ms = -1;
  if (deadline) {
    // Rounded up: a wake before the deadline would only come back here at once.
    const Nanos left = std::max<Nanos>(0, *deadline - now);
    timeout_ms = static_cast<int>(std::min<Nanos>((left + 999'999) / 1'000'000, INT_MAX));
  }
  if (poll(fds.data(), fds.size(), timeout_ms) < 0) {
    return errno == EINTR || errno == EAGAIN ? PollResult::other : PollResult::failed;
  }
  return (fds[0].revents & (POLLIN | POLLHUP | POLLERR | POLLNVAL)) != 0 ? PollResult::input
                                                                         : PollResult::other;
}

}  // namespace cooldad
