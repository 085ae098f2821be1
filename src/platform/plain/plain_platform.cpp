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
#include "platform/audio/sdl_audio.h"
#include "platform/posix/clock.h"
#include "platform/posix/poll_wait.h"
#include "platform/sim/sim_platform.h"

namespace cooldad {

namespace {

constexpr std::size_t kReadChunk = 4096;  // bytes taken from standard input at a time
constexpr std::array<int, 3> kCaughtSignals = {SIGINT, SIGTERM, SIGHUP};

// The handler records the signal and wakes the poll through the self-pipe.
std::atomic<unsigned> g_pending_signals{0};
std::atomic<int> g_wake_fd{-1};
std::atomic<bool> g_in_use{false};

void on_signal(int sig) {
  const int saved_errno = errno;
  for (std::size_t i = 0; i < kCaughtSignals.size(); ++i) {
    if (kCaughtSignals[i] == sig) g_pending_signals.fetch_or(1U << i);
  }
  const int fd = g_wake_fd.load();
  if (fd >= 0) {
    const char byte = 0;
    [[maybe_unused]] const ssize_t written = write(fd, &byte, 1);
  }
  errno = saved_errno;
}

class PlainTextPlatform final : public PlainPlatform, private LineSink {
 public:
  explicit PlainTextPlatform(const PlainOptions& options);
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
  int seconds_since_midnight() override;
  void sound(const SoundStep& step) override {
    if (audio_) audio_->schedule(step);
  }
  void sound_stop() override {
    if (audio_) audio_->stop();
  }
  void restore() override;
  ConsoleObserver& observer() override { return stream_; }

  [[nodiscard]] bool input_ended() const override { return input_ended_; }
  [[nodiscard]] bool output_closed() const override { return output_closed_; }
  [[nodiscard]] int output_error() const override { return output_error_; }
  [[nodiscard]] std::string sound_problem() const override { return sound_problem_; }

 private:
  // LineSink: what the stream delivers goes to standard output.
  void line(const Line& line) override;
  void waiting(const Line& open) override;
  void emit(std::string_view text);

  void install_signals();
  void uninstall_signals();
  void take_signals();
  // Sleeps in poll until input, a signal or the deadline (real time).
  void block(std::optional<Nanos> deadline);
  void read_input();
  void take_byte(char c);

  PlainOptions options_;
  LineStream stream_;
  SimPlatform clock_;  // the virtual clock of --fast
  std::unique_ptr<SdlAudio> audio_;
  std::string sound_problem_;
  bool input_tty_ = false;

  std::array<struct sigaction, kCaughtSignals.size()> old_actions_{};
  std::array<bool, kCaughtSignals.size()> caught_{};
  struct sigaction old_pipe_action_ {};
  int wake_read_ = -1;
  int wake_write_ = -1;
  int exit_signal_ = 0;

  std::deque<Key> keys_;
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
  bool echoed_by_tty_ = false;  // the terminal echoed the line that ends this read
};

PlainTextPlatform::PlainTextPlatform(const PlainOptions& options)
    : options_(options), stream_(*this, options.captions), input_tty_(isatty(STDIN_FILENO) != 0) {
  g_in_use = true;
  if (!options_.fast && !options_.mute)
    audio_ = std::make_unique<SdlAudio>();  // opens in the background
  open_wake_pipe(wake_read_, wake_write_);  // without it a signal still ends poll (EINTR)
  install_signals();
}

PlainTextPlatform::~PlainTextPlatform() {
  restore();  // closes the sound device too
  uninstall_signals();
  if (wake_read_ >= 0) close(wake_read_);
  if (wake_write_ >= 0) close(wake_write_);
  g_in_use = false;
}

void PlainTextPlatform::install_signals() {
  g_pending_signals = 0;
  g_wake_fd = wake_write_;
  struct sigaction action {};
  action.sa_handler = on_signal;
  sigemptyset(&action.sa_mask);
  action.sa_flags = SA_RESTART;
  for (std::size_t i = 0; i < kCaughtSignals.size(); ++i) {
    struct sigaction old {};
    sigaction(kCaughtSignals[i], nullptr, &old);
    if (old.sa_handler == SIG_IGN) continue;  // as the user's shell chose (nohup, a background job)
    old_actions_[i] = old;
    caught_[i] = true;
    sigaction(kCaughtSignals[i], &action, nullptr);
  }
  // A closed standard output shows as EPIPE from write, not as a signal.
  struct sigaction ignore {};
  ignore.sa_handler = SIG_IGN;
  sigemptyset(&ignore.sa_mask);
  sigaction(SIGPIPE, &ignore, &old_pipe_action_);
}

void PlainTextPlatform::uninstall_signals() {
  for (std::size_t i = 0; i < kCaughtSignals.size(); ++i) {
    if (caught_[i]) sigaction(kCaughtSignals[i], &old_actions_[i], nullptr);
    caught_[i] = false;
  }
  sigaction(SIGPIPE, &old_pipe_action_, nullptr);
  g_wake_fd = -1;
}

void PlainTextPlatform::take_signals() {
  if (wake_read_ >= 0) {
    std::array<char, 64> drain{};
    while (read(wake_read_, drain.data(), drain.size()) > 0) {
    }
  }
  const unsigned pending = g_pending_signals.exchange(0);
  for (std::size_t i = 0; i < kCaughtSignals.size(); ++i) {
    if ((pending & (1U << i)) != 0 && exit_signal_ == 0) exit_signal_ = kCaughtSignals[i];
  }
}

Nanos PlainTextPlatform::now() {
  if (options_.fast) return clock_.now();
  return steady_nanos();
}

int PlainTextPlatform::seconds_since_midnight() {
  if (options_.time_of_day) return *options_.time_of_day;
  return local_seconds_since_midnight();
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
  if (keys_.empty()) return std::nullopt;
  const Key key = keys_.front();
  keys_.pop_front();
  return key;
}

void PlainTextPlatform::block(std::optional<Nanos> deadline) {
  // An ended input is not watched: it would wake the poll at once.
  switch (poll_input(eof_ ? -1 : STDIN_FILENO, wake_read_, deadline, now())) {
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
  emit(printable(std::string_view(text).substr(std::min(shown_, text.size()))));
  shown_ = text.size();
  read_waiting_ = true;
  echoed_by_tty_ = false;
}

void PlainTextPlatform::restore() {
  if (restored_) return;
  restored_ = true;
  if (audio_) audio_->stop();
  if (exit_signal_ == SIGINT) {
    const Line& open = stream_.open_line();
    stream_.text("*Break*", open.fg, open.bg);
    stream_.line_end();
  }
  stream_.finish();
  if (audio_) {
    audio_->close();  // bounded: a sound server that does not answer is left behind
    // No device, one lost during the game, or a sound server that did not answer.
    if (const std::string why = audio_->problem(); !why.empty()) {
      sound_problem_ = "cooldad: played without sound: " + why;
    }
  }
}

}  // namespace

std::unique_ptr<PlainPlatform> make_plain_platform(const PlainOptions& options) {
  if (g_in_use) return nullptr;
  return std::make_unique<PlainTextPlatform>(options);
}

}  // namespace cooldad
