#include "backends/posix/posix_kit.h"

#include <gtest/gtest.h>
#include <poll.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <string>

namespace cooldad {
namespace {

void set_disposition(int sig, void (*handler)(int)) {
  struct sigaction action {};
  action.sa_handler = handler;
  sigemptyset(&action.sa_mask);
  sigaction(sig, &action, nullptr);
}

void (*disposition(int sig))(int) {
  struct sigaction action {};
  sigaction(sig, nullptr, &action);
  return action.sa_handler;
}

bool readable(int fd) {
  pollfd p{fd, POLLIN, 0};
  return poll(&p, 1, 0) == 1 && (p.revents & POLLIN) != 0;
}

// The user's ignored signal stays ignored unless asked for; the others are caught, wake the
// pipe, come back from take() once, in the order they came; only one trap at a time; and
// every disposition is as it was once the trap is gone.
TEST(SignalTrap, CatchesWhileItLivesAndGivesEveryDispositionBack) {
  set_disposition(SIGUSR1, SIG_IGN);
  set_disposition(SIGUSR2, SIG_DFL);
  set_disposition(SIGWINCH, SIG_IGN);
  {
    SignalTrap trap({.signals = {SIGUSR1, SIGUSR2, SIGWINCH}, .even_if_ignored = {SIGWINCH}});
    EXPECT_FALSE(trap.catches(SIGUSR1));
    EXPECT_TRUE(trap.catches(SIGUSR2));
    EXPECT_TRUE(trap.catches(SIGWINCH));
    EXPECT_EQ(disposition(SIGUSR1), SIG_IGN);

    EXPECT_THROW(SignalTrap({.signals = {SIGUSR2}}), Failure);
    EXPECT_TRUE(trap.catches(SIGUSR2)) << "the refused trap took nothing from the first";

    raise(SIGWINCH);
    raise(SIGUSR2);
    EXPECT_TRUE(readable(trap.wake_fd()));
    const SignalSet came = trap.take();
    EXPECT_TRUE(has_signal(came, SIGUSR2));
    EXPECT_TRUE(has_signal(came, SIGWINCH));
    EXPECT_FALSE(has_signal(came, SIGUSR1));
    EXPECT_FALSE(readable(trap.wake_fd()));
    EXPECT_EQ(trap.take(), SignalSet{0});
    EXPECT_LT(SignalTrap::last(SIGWINCH), SignalTrap::last(SIGUSR2));
    EXPECT_EQ(SignalTrap::last(SIGUSR2), SignalTrap::count());
  }
  EXPECT_EQ(disposition(SIGUSR1), SIG_IGN);
  EXPECT_EQ(disposition(SIGUSR2), SIG_DFL);
  EXPECT_EQ(disposition(SIGWINCH), SIG_IGN);
  set_disposition(SIGUSR1, SIG_DFL);
  set_disposition(SIGWINCH, SIG_DFL);
  EXPECT_NO_THROW(SignalTrap({.signals = {SIGUSR2}})) << "the trap is free again";
}

// With the standard descriptors closed, pipe() would hand out their numbers; the trap's pipe
// stays above them, and so does everything once they are filled.
TEST(SignalTrap, ItsPipeIsNeverOnAStandardDescriptor) {
  const pid_t child = fork();
  if (child == 0) {
    for (int fd = 0; fd < 3; ++fd) close(fd);
    int fault = 0;
    {
      try {
        const SignalTrap trap({.signals = {SIGUSR2}});
        if (trap.wake_fd() < 3) fault |= 1;
      } catch (const Failure&) {
        fault |= 1;
      }
    }
    const ClosedStandardStreams closed = fill_closed_standard_streams();
    if (!closed.input || !closed.output) fault |= 2;
    const int next = dup(0);
    if (next < 3) fault |= 4;
    _exit(fault);
  }
  int status = 0;
  ASSERT_EQ(waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0) << "1: the pipe took a standard descriptor, 2: a closed "
                                       "one was not seen, 4: one was not filled";
}

}  // namespace
}  // namespace cooldad
