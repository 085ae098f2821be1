/*
 * Turns signals into something the game's thread can wait for and collect. The handler records a
 * signal in process-wide atomics and writes a byte to the self-pipe; poll_input wakes on that
 * byte, and take() then empties the pipe and hands over the recorded set. Because that state is
 * global, g_trap_in_use admits one SignalTrap at a time. The standard streams need filling before
 * other descriptors are opened, or one of those could land on 0-2.
 */
#include "backends/posix/posix_kit.h"

#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <cerrno>
#include <climits>
#include <cstring>

#include "backends/posix/clock.h"

namespace cooldad {

namespace {

constexpr int kSignalSlots = 64;

// Atomics: any thread may take a signal (the sound device's threads block them, a
// library's might not).
std::atomic<SignalSet> g_pending{0};
std::atomic<unsigned> g_count{0};
std::array<std::atomic<unsigned>, kSignalSlots> g_last{};
std::atomic<int> g_wake_fd{-1};
std::atomic<bool> g_trap_in_use{false};

void on_signal(int sig) {
  const int saved_errno = errno;
  if (sig > 0 && sig < kSignalSlots) {
    // The count is stored before the pending bit is set, so whoever takes the bit already finds
    // last(sig) up to date. If SIGTSTP comes first and SIGCONT second, their values are 1 and 2.
    g_last[static_cast<std::size_t>(sig)].store(g_count.fetch_add(1) + 1);
    g_pending.fetch_or(SignalSet{1} << sig);
  }
  const int fd = g_wake_fd.load();
  if (fd >= 0) {
    const char byte = 0;
    [[maybe_unused]] const ssize_t written = write(fd, &byte, 1);
  }
  errno = saved_errno;
}

// `fd` moved to a descriptor above 2, closed on exec; -1 if that fails.
int above_standard(int fd) {
  const int moved = fcntl(fd, F_DUPFD_CLOEXEC, 3);
  close(fd);
  return moved;
}

}  // namespace

ClosedStandardStreams fill_closed_standard_streams() {
  std::array<bool, 3> closed{};
  for (int fd = 0; fd < 3; ++fd) {
    if (fcntl(fd, F_GETFD) != -1 || errno != EBADF) continue;
    closed[static_cast<std::size_t>(fd)] = true;
    // The lowest free descriptor: this one, since those below it are open by now.
    const int opened = open("/dev/null", fd == 0 ? O_RDONLY : O_WRONLY);
    if (opened >= 0 && opened != fd) close(opened);
  }
  return {closed[0], closed[1]};
}

SignalTrap::SignalTrap(const Options& options) {
  if (g_trap_in_use.exchange(true)) throw Failure("the signals are already taken");
  std::array<int, 2> fds{};
  if (pipe(fds.data()) != 0) {
    // A constructor that throws gets no destructor call, so each failure path must release the
    // flag itself.
    g_trap_in_use = false;
    throw Failure(std::string("cannot set up signal handling: ") + std::strerror(errno));
  }
  // With a standard descriptor closed, pipe() hands out its number: a wait would then
  // watch the pipe as if it were the input.
  wake_read_ = above_standard(fds[0]);
  wake_write_ = above_standard(fds[1]);
  if (wake_read_ < 0 || wake_write_ < 0) {
    const int error = errno;
    if (wake_read_ >= 0) close(wake_read_);
    if (wake_write_ >= 0) close(wake_write_);
    g_trap_in_use = false;
    throw Failure(std::string("cannot set up signal handling: ") + std::strerror(error));
  }
  // Non-blocking at both ends: take() reads until the pipe is empty without hanging, and the
  // handler cannot block on a full one. A byte lost then does no harm, since the pipe is readable
  // already.
  for (const int fd : {wake_read_, wake_write_})
    fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) | O_NONBLOCK);

  installed_ = true;
  g_pending = 0;
  g_wake_fd = wake_write_;
  struct sigaction action {};
  action.sa_handler = on_signal;
  sigemptyset(&action.sa_mask);
  for (const int sig : options.signals) sigaddset(&action.sa_mask, sig);
  action.sa_flags = SA_RESTART;
  for (const int sig : options.signals) {
    struct sigaction old {};
    // Only queried here, so a signal that is to stay ignored is never caught even briefly. caught_
    // and old_actions_ grow together: the destructor pairs them by index.
    sigaction(sig, nullptr, &old);
    const bool always = std::find(options.even_if_ignored.begin(), options.even_if_ignored.end(),
                                  sig) != options.even_if_ignored.end();
    if (old.sa_handler == SIG_IGN && !always) continue;
    caught_.push_back(sig);
    old_actions_.push_back(old);
    sigaction(sig, &action, nullptr);
  }
  if (options.ignore_sigpipe) {
    struct sigaction ignore {};
    ignore.sa_handler = SIG_IGN;
    sigemptyset(&ignore.sa_mask);
    sigaction(SIGPIPE, &ignore, &old_pipe_action_);
    pipe_ignored_ = true;
  }
}

SignalTrap::~SignalTrap() {
  if (!installed_) return;
  for (std::size_t i = 0; i < caught_.size(); ++i) sigaction(caught_[i], &old_actions_[i], nullptr);
  if (pipe_ignored_) sigaction(SIGPIPE, &old_pipe_action_, nullptr);
  // Cleared before the close, so that a later signal cannot write to a descriptor number that is
  // no longer the pipe's.
  g_wake_fd = -1;
  close(wake_read_);
  close(wake_write_);
  g_trap_in_use = false;
}

bool SignalTrap::catches(int sig) const {
  return std::find(caught_.begin(), caught_.end(), sig) != caught_.end();
}

SignalSet SignalTrap::take() {
  // Drain first, then take the set: the handler sets its bit before it writes, so a drained byte's
  // signal is in the set. The other way round could swallow the byte of a signal still pending,
  // and the next poll would sleep through it.
  if (wake_read_ >= 0) {
    std::array<char, 64> drain{};
    while (read(wake_read_, drain.data(), drain.size()) > 0) {
    }
  }
  return g_pending.exchange(0);
}

void SignalTrap::discard(SignalSet set) {
  g_pending.fetch_and(~set);
}

unsigned SignalTrap::count() {
  return g_count.load();
}

unsigned SignalTrap::last(int sig) {
  return sig > 0 && sig < kSignalSlots ? g_last[static_cast<std::size_t>(sig)].load() : 0;
}

PollResult poll_input(int input, int wake, std::optional<Nanos> deadline, Nanos now) {
  std::array<pollfd, 2> fds{{{input, POLLIN, 0}, {wake, POLLIN, 0}}};
  int timeout_ms = -1;
  if (deadline) {
    // Rounded up: a wake before the deadline would only come back here at once.
    const Nanos left = std::max<Nanos>(0, *deadline - now);
    // With 2,500,000 ns left this gives 3 ms; a deadline already passed gives 0, so poll only
    // looks.
    timeout_ms = static_cast<int>(std::min<Nanos>((left + 999'999) / 1'000'000, INT_MAX));
  }
  if (poll(fds.data(), fds.size(), timeout_ms) < 0) {
    return errno == EINTR || errno == EAGAIN ? PollResult::other : PollResult::failed;
  }
  return (fds[0].revents & (POLLIN | POLLHUP | POLLERR | POLLNVAL)) != 0 ? PollResult::input
                                                                         : PollResult::other;
}

int TimeOfDay::seconds_since_midnight(Nanos now) const {
  if (!given_) return local_seconds_since_midnight();
  constexpr std::int64_t kDay = 86'400;
  // Given 86,390 and 15 s elapsed, the sum 86,405 wraps past midnight to 5.
  const std::int64_t elapsed = now > start_ ? (now - start_) / 1'000'000'000 : 0;
  return static_cast<int>((*given_ + elapsed) % kDay);
}

}  // namespace cooldad
