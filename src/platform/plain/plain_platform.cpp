#include "platform/plain/plain_platform.h"

#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

#include <array>
#include <atomic>
#include <cerrno>
#include <climits>
#include <csignal>
#include <deque>
#include <string_view>

#include "console/line_stream.h"
#include "platform/posix/clock.h"
#include "platform/posix/posix_kit.h"

namespace cooldad {

namespace {

constexpr std::size_t kReadChunk = 4096;  // bytes taken from standard input at a time
constexpr std::array<int, 3> kCaughtSignals = {SIGINT, SIGTERM, SIGHUP};
std::atomic<bool> g_in_use{false};

// The clock of --fast: every wait jumps to its deadline at once.
class VirtualClock {
 public:
  [[nodiscard]] Nanos now() const { return now_; }
  void wait(std::optional<Nanos> deadline) {
    if (deadline && *deadline > now_) now_ = *deadline;
  }

 private:
  Nanos now_ = 0;
};

class PlainTextPlatform final : public PlainPlatform, private LineSink {
 public:
  PlainTextPlatform(Speaker& speaker, const PlainOptions& options);
  ~PlainTextPlatform() override;
  PlainTextPlatform(const PlainTextPlatform&) = delete;
  PlainTextPlatform& operator=(const PlainTextPlatform&) = delete;

  Nanos now() override;
  void wait(std::optional<Nanos> deadline) override;
  std::optional<Key> next_key() override;
  void present(const Screen& /*screen*/) override {}
  TermSize size() override { return {kRows, kCols}; }
  ScreenMode initial_mode() override { return ScreenMode::text43; }
  bool request_size(TermSize /*want*/) override { return true; }
  int seconds_since_midnight() override { return time_of_day_.seconds_since_midnight(now()); }
  void sound(const SoundStep& step) override { speaker_.schedule(step); }
  void sound_stop() override { speaker_.stop(); }
  void restore() override;
  std::vector<std::string> exit_notes() override;
  ConsoleObserver& observer() override { return stream_; }

 private:
  // LineSink: what the stream delivers goes to standard output.
  void line(const Line& line) override;
  void waiting(const Line& open) override;
  void emit(std::string_view text);

  void take_signals();
  // Sleeps in poll until input, a signal or the deadline (real time).
  void block(std::optional<Nanos> deadline);
  void read_input();

  PlainOptions options_;
  Speaker& speaker_;
  TimeOfDay time_of_day_;
  LineStream stream_{*this};
  VirtualClock clock_;  // --fast
  bool input_tty_ = false;
  // Without its self-pipe a signal still ends the poll (EINTR).
  std::string trap_error_;
  SignalTrap trap_{
      {.signals = {kCaughtSignals.begin(), kCaughtSignals.end()}, .ignore_sigpipe = true},
      trap_error_};
  int exit_signal_ = 0;

  KeyQueue keys_;
  bool eof_ = false;
  bool mid_line_ = false;  // bytes of a line delivered, its line end not yet
  bool input_ended_ = false;
  bool output_closed_ = false;
  bool restored_ = false;

  std::size_t shown_ = 0;       // characters of the open line already written out
  bool read_waiting_ = false;   // a prompt is out and the game waits for its line
  bool echoed_by_tty_ = false;  // the terminal echoed the line that ends this read
};

PlainTextPlatform::PlainTextPlatform(Speaker& speaker, const PlainOptions& options)
    : options_(options),
      speaker_(speaker),
      time_of_day_(options.time_of_day),
      input_tty_(isatty(STDIN_FILENO) != 0),
      eof_(options.input_closed),
      output_closed_(options.output_closed) {}

PlainTextPlatform::~PlainTextPlatform() {
  restore();
  g_in_use = false;
}

void PlainTextPlatform::take_signals() {
  const SignalSet pending = trap_.take();
  for (const int sig : kCaughtSignals) {
    if (has_signal(pending, sig) && exit_signal_ == 0) exit_signal_ = sig;
  }
}

Nanos PlainTextPlatform::now() {
  if (options_.fast) return clock_.now();
  return steady_nanos();
}

void PlainTextPlatform::wait(std::optional<Nanos> deadline) {
  for (;;) {
    take_signals();
    if (exit_signal_ != 0) throw SignalExit{exit_signal_};
    if (!keys_.empty()) return;
    if (output_closed_) {
      keys_.push_back({KeyKind::closed});
      return;
    }
    if (deadline) {
      // With --fast the clock jumps and input is taken only when the game asks for a line.
      if (options_.fast) {
        clock_.wait(deadline);
        return;
      }
      if (now() >= *deadline) return;
    } else if (eof_) {
      input_ended_ = true;
      keys_.push_back({KeyKind::closed});
      return;
    }
    block(deadline);
  }
}

std::optional<Key> PlainTextPlatform::next_key() {
  return take_key(keys_);
}

void PlainTextPlatform::block(std::optional<Nanos> deadline) {
  // An ended input is not watched: it would wake the poll at once.
  switch (poll_input(eof_ ? -1 : STDIN_FILENO, trap_.wake_fd(), deadline, now())) {
    case PollResult::input:
      read_input();
      break;
    case PollResult::failed:
      eof_ = true;  // cannot wait: stop rather than spin
      break;
    case PollResult::other:
      break;
  }
}

// Every byte is a key as typed; a line end is Enter. The console's line editor does the rest:
// control bytes are dropped, a line is cut after 255 characters.
void PlainTextPlatform::read_input() {
  std::array<char, kReadChunk> buffer{};
  const ssize_t n = read(STDIN_FILENO, buffer.data(), buffer.size());
  if (n < 0 && (errno == EINTR || errno == EAGAIN)) return;
  if (n <= 0) {
    eof_ = true;
    if (mid_line_) keys_.push_back({KeyKind::enter});  // a last line with no line end
    mid_line_ = false;
    return;
  }
  for (ssize_t i = 0; i < n; ++i) {
    const char c = buffer[static_cast<std::size_t>(i)];
    if (c == '\n') {
      keys_.push_back({KeyKind::enter});
      mid_line_ = false;
    } else {
      keys_.push_back(Key::chr(c));
      mid_line_ = true;
    }
  }
  if (read_waiting_ && input_tty_) echoed_by_tty_ = true;
}

void PlainTextPlatform::emit(std::string_view text) {
  if (output_closed_) return;
  while (!text.empty()) {
    const ssize_t n = write(STDOUT_FILENO, text.data(), text.size());
    if (n < 0 && errno == EINTR) continue;
    if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
      // An output left non-blocking by whoever started us: wait until it takes more.
      pollfd fd{STDOUT_FILENO, POLLOUT, 0};
      if (poll(&fd, 1, -1) >= 0 || errno == EINTR) continue;
    }
    if (n <= 0) {
      output_closed_ = true;  // EPIPE, or any other reason it cannot take more
      return;
    }
    text.remove_prefix(static_cast<std::size_t>(n));
  }
}

void PlainTextPlatform::line(const Line& line) {
  const std::string text = line.text();
  const bool echoed = line.read && echoed_by_tty_;
  read_waiting_ = false;
  echoed_by_tty_ = false;
  const std::size_t from = std::min(shown_, text.size());
  shown_ = 0;
  // The terminal's own echo already showed the answer and its line end.
  if (echoed) return;
  emit(printable(std::string_view(text).substr(from)) + "\n");
}

void PlainTextPlatform::waiting(const Line& open) {
  const std::string text = open.text();
  emit(printable(std::string_view(text).substr(std::min(shown_, text.size()))));
  shown_ = text.size();
  read_waiting_ = true;
  echoed_by_tty_ = false;
}

void PlainTextPlatform::restore() {
  if (restored_) return;
  restored_ = true;
  speaker_.stop();
  if (exit_signal_ == SIGINT) {
    const Line& open = stream_.open_line();
    stream_.text("*Break*", open.fg, open.bg);
    stream_.line_end();
  }
  stream_.finish();
}

std::vector<std::string> PlainTextPlatform::exit_notes() {
  if (!input_ended_ || output_closed_) return {};
  return {"cooldad: the input ended while the game waited for an answer"};
}

}  // namespace

std::unique_ptr<PlainPlatform> make_plain_platform(Speaker& speaker, const PlainOptions& options) {
  if (g_in_use.exchange(true)) return nullptr;
  return std::make_unique<PlainTextPlatform>(speaker, options);
}

}  // namespace cooldad
