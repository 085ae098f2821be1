#include "backends/plain/plain_platform.h"

#include <poll.h>
#include <unistd.h>

#include <array>
#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstring>
#include <optional>
#include <string_view>

#include "backends/posix/clock.h"
#include "backends/posix/posix_kit.h"
#include "console/line_stream.h"

namespace cooldad {

namespace {

constexpr std::size_t kReadChunk = 4096;  // bytes taken from standard input at a time
constexpr std::array<int, 3> kCaughtSignals = {SIGINT, SIGTERM, SIGHUP};  // they end the game

// The signals that end the game, and SIGCONT; none when there is no trap to be had.
std::optional<SignalTrap> catch_signals() {
  try {
    return std::optional<SignalTrap>(
        std::in_place,
        SignalTrap::Options{.signals = {SIGINT, SIGTERM, SIGHUP, SIGCONT}, .ignore_sigpipe = true});
  } catch (const Failure&) {
    return std::nullopt;
  }
}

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
  void restore() override;
  std::vector<Failure> exit_notes() override;
  ConsoleObserver& observer() override { return stream_; }

 private:
  // LineSink: what the stream delivers goes to standard output.
  void line(const Line& line) override;
  void waiting(const Line& open) override;
  int reading_pace() override { return options_.reading_pace; }
  void emit(std::string_view text);

  void take_signals();
  // Sleeps in poll until input, a signal or the deadline (real time).
  void block(std::optional<Nanos> deadline);
  void read_input();
  void take_byte(char c);

  PlainOptions options_;
  Speaker& speaker_;
  VirtualClock clock_;  // --fast
  TimeOfDay time_of_day_;
  LineStream stream_;
  bool input_tty_ = false;
  bool output_tty_ = false;
  // A continue (fg after Ctrl+Z) shows a waiting prompt again. Without a trap (no self-pipe)
  // the signals keep their own actions, which plain text can live with.
  std::optional<SignalTrap> trap_ = catch_signals();
  int exit_signal_ = 0;

  KeyQueue keys_;
  bool eof_ = false;
  bool mid_line_ = false;      // bytes of a line delivered, its line end not yet
  bool bom_pending_ = true;    // no byte read yet but what may be a byte-order mark
  std::size_t mark_seen_ = 0;  // of its bytes, held back
  bool input_ended_ = false;
  bool output_closed_ = false;
  int output_error_ = 0;
  bool restored_ = false;

  std::size_t shown_ = 0;       // characters of the open line already written out
  bool read_waiting_ = false;   // a prompt is out and the game waits for its line
  std::string prompt_;          // the open line of that read, as written out
  bool echoed_by_tty_ = false;  // the terminal echoed the line that ends this read
};

PlainTextPlatform::PlainTextPlatform(Speaker& speaker, const PlainOptions& options)
    : options_(options),
      speaker_(speaker),
      time_of_day_(options.time_of_day, options.fast ? clock_.now() : steady_nanos()),
      stream_(*this, options.captions),
      input_tty_(isatty(STDIN_FILENO) != 0),
      output_tty_(isatty(STDOUT_FILENO) != 0),
      eof_(options.input_closed),
      output_closed_(options.output_closed) {}

PlainTextPlatform::~PlainTextPlatform() {
  restore();
  g_in_use = false;
}

void PlainTextPlatform::take_signals() {
  const SignalSet pending = trap_ ? trap_->take() : SignalSet{0};
  for (const int sig : kCaughtSignals) {
    if (has_signal(pending, sig) && exit_signal_ == 0) exit_signal_ = sig;
  }
  // While the game was stopped the shell wrote below the prompt: it goes out again there
  // (the terminal dropped what had been typed after it when the stop was typed).
  if (has_signal(pending, SIGCONT) && read_waiting_ && output_tty_) emit(prompt_);
}

Nanos PlainTextPlatform::now() {
  if (options_.fast) return clock_.now();
  return steady_nanos();
}

void PlainTextPlatform::wait(std::optional<Nanos> deadline) {
  for (;;) {
    take_signals();
    if (exit_signal_ == SIGINT) throw BreakPressed(/*by_signal=*/true);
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
  switch (poll_input(eof_ ? -1 : STDIN_FILENO, trap_ ? trap_->wake_fd() : -1, deadline, now())) {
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

void PlainTextPlatform::take_byte(char c) {
  if (c == '\n') {
    keys_.push_back({KeyKind::enter});
    mid_line_ = false;
  } else {
    keys_.push_back(Key::chr(c));
    mid_line_ = true;
  }
}

// Every byte is a key as typed; a line end is Enter. The console's line editor does the rest:
// control bytes are dropped, a line is cut after 255 characters. A UTF-8 byte-order mark at
// the very start (as some editors save a file) is no key.
void PlainTextPlatform::read_input() {
  static constexpr std::string_view kByteOrderMark = "\xEF\xBB\xBF";
  std::array<char, kReadChunk> buffer{};
  const ssize_t n = read(STDIN_FILENO, buffer.data(), buffer.size());
  if (n < 0 && (errno == EINTR || errno == EAGAIN)) return;
  if (n <= 0) {
    eof_ = true;
    for (std::size_t i = 0; bom_pending_ && i < mark_seen_; ++i) take_byte(kByteOrderMark[i]);
    if (mid_line_) keys_.push_back({KeyKind::enter});  // a last line with no line end
    mid_line_ = false;
    return;
  }
  for (ssize_t i = 0; i < n; ++i) {
    const char c = buffer[static_cast<std::size_t>(i)];
    if (bom_pending_) {
      if (c == kByteOrderMark[mark_seen_]) {
        bom_pending_ = ++mark_seen_ < kByteOrderMark.size();
        continue;
      }
      bom_pending_ = false;  // not a mark after all: its bytes are keys
      for (std::size_t j = 0; j < mark_seen_; ++j) take_byte(kByteOrderMark[j]);
    }
    take_byte(c);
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
      output_error_ = n < 0 ? errno : EIO;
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
  prompt_ = printable(text);
  emit(printable(std::string_view(text).substr(std::min(shown_, text.size()))));
  shown_ = text.size();
  read_waiting_ = true;
  echoed_by_tty_ = false;
}

void PlainTextPlatform::restore() {
  if (restored_) return;
  restored_ = true;
  speaker_.stop();
  stream_.finish();
}

std::vector<Failure> PlainTextPlatform::exit_notes() {
  std::vector<Failure> notes;
  if (input_ended_ && !output_closed_) {
    notes.emplace_back("the input ended while the game waited for an answer", kExitEnd);
  }
  // As GNU tools do: a failed write is said, one into a closed pipe is not; either ends a game
  // that came to its end with 1.
  if (output_error_ != 0) {
    notes.emplace_back(
        output_error_ == EPIPE ? "" : std::string("write error: ") + std::strerror(output_error_));
  }
  return notes;
}

}  // namespace

std::unique_ptr<PlainPlatform> make_plain_platform(Speaker& speaker, const PlainOptions& options) {
  if (g_in_use.exchange(true)) throw Failure("the plain text platform is already in use");
  return std::make_unique<PlainTextPlatform>(speaker, options);
}

}  // namespace cooldad
