#include "backends/terminal/terminal_platform.h"

#include <curses.h>
#include <poll.h>
#include <pthread.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <cerrno>
#include <clocale>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string_view>

#include "backends/posix/clock.h"
#include "backends/posix/posix_kit.h"
#include "backends/terminal/terminal_colors.h"
#include "backends/terminal/terminal_description.h"
#include "backends/terminal/terminal_keys.h"

namespace cooldad {

namespace {

constexpr int kEscDelayMs = 25;               // Esc alone versus the start of a key sequence
constexpr Nanos kSequenceWait = 100'000'000;  // for the rest of an escape sequence split up
constexpr Nanos kResizeWait = 400'000'000;    // for the terminal to obey a size request
// A size is trusted once it has held this long: a window manager may shrink a window again
// just after the terminal grew it (by some 20 ms), and a window may be grown in steps.
constexpr Nanos kSizeHolds = 250'000'000;
constexpr Nanos kSettleLimit = 2'000'000'000;         // for a window that keeps changing
constexpr std::string_view kPasteOn = "\033[?2004h";  // a paste comes between two markers
constexpr std::string_view kPasteOff = "\033[?2004l";
constexpr std::array<int, 4> kExitSignals = {SIGTERM, SIGHUP, SIGQUIT, SIGINT};
std::atomic<bool> g_in_use{false};

// Bytes past ncurses, which knows no such sequence.
void send_to_terminal(std::string_view bytes) {
  while (!bytes.empty()) {
    const ssize_t n = write(STDOUT_FILENO, bytes.data(), bytes.size());
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return;
    bytes.remove_prefix(static_cast<std::size_t>(n));
  }
}

SignalSet signal_set(int sig) {
  return SignalSet{1} << sig;
}

class TerminalPlatform final : public Platform {
 public:
  TerminalPlatform(Speaker& speaker, const TerminalOptions& options)
      : speaker_(speaker),
        time_of_day_(options.time_of_day, steady_nanos()),
        high_contrast_(options.high_contrast) {}
  ~TerminalPlatform() override {
    restore();
    if (owner_) g_in_use = false;
  }
  TerminalPlatform(const TerminalPlatform&) = delete;
  TerminalPlatform& operator=(const TerminalPlatform&) = delete;

  void start();  // throws Failure

  Nanos now() override { return steady_nanos(); }
  void wait(std::optional<Nanos> deadline) override;
  std::optional<Key> next_key() override;
  void present(const Screen& screen) override;
  TermSize size() override {
    service_signals();
    return term_;
  }
  bool request_size(TermSize want) override;
  void wait_for_key_or_resize(TermSize seen, std::optional<Nanos> deadline) override;
  int seconds_since_midnight() override { return time_of_day_.seconds_since_midnight(now()); }
  void restore() override;
  std::vector<Failure> exit_notes() override {
    if (size_problem_.empty()) return {};
    return {Failure(size_problem_, kExitEnd)};
  }

 private:
  [[nodiscard]] bool fits(TermSize want) const {
    return term_.rows >= want.rows && term_.cols >= want.cols;
  }
  // A stop asked for now, or by the latest SIGTSTP; a continue that comes after it calls it off.
  void ask_for_stop(unsigned at) { stop_asked_ = at; }
  [[nodiscard]] bool stop_called_off() const { return SignalTrap::last(SIGCONT) > stop_asked_; }
  // Sleeps in poll until input, a signal or the deadline; decodes what was typed.
  // Until input, a signal, the deadline (if any) or a size other than `seen` (if any).
  void wait_until(std::optional<Nanos> deadline, std::optional<TermSize> seen);
  void block(std::optional<Nanos> deadline);
  void service_signals();
  void read_keys();
  void abandon_stale_sequence();
  void check_keyboard_gone();
  void suspend();
  void leave_curses();
  void resume();  // the game's terminal again, after the shell had it
  void ask_for_size(TermSize size);
  void settle_size(TermSize want);
  void give_back_size();
  void sync_size();
  void repaint();  // the whole terminal again, from the model
  void draw();
  void draw_notice();
  void put_cell(int row, int col, const Cell& cell);
  void set_cursor(bool visible);

  bool owner_ = false;  // this one holds g_in_use
  Speaker& speaker_;
  TimeOfDay time_of_day_;
  bool high_contrast_;  // the high-contrast palette
  std::optional<SignalTrap> trap_;
  unsigned stop_asked_ = 0;
  std::string size_problem_;  // the terminal stayed too small for the latest size request
  // Konsole answers a size request with the size asked for although its window stays as it
  // was: it is not asked, and the player makes the window larger.
  bool size_requests_misreported_ = false;
  std::optional<TermSize> before_request_;  // the size before the first request
  std::optional<TermSize> granted_;         // the size a request made it
  SCREEN* screen_ = nullptr;
  WINDOW* input_ = nullptr;  // a pad: reading keys through it never repaints anything
  termios saved_in_{};
  termios saved_out_{};
  bool active_ = false;  // curses is set up and the terminal not yet given back
  bool suspend_allowed_ = true;
  int colors_ = 0;
  TermSize term_{};

  Screen model_{};  // the last screen presented
  bool have_model_ = false;
  std::array<std::array<Cell, kCols>, kMaxRows> shown_{};  // what the terminal shows
  bool shown_valid_ = false;
  int shown_rows_ = 0;
  int shown_cols_ = 0;
  bool notice_ = false;  // the "too small" notice is on the terminal
  int cursor_state_ = -1;

  KeyQueue keys_;
  KeyDecoder decoder_;
  bool partial_sequence_ = false;  // input ended inside an escape sequence
  Nanos partial_since_ = 0;
  bool closed_ = false;
  int exit_signal_ = 0;
};

void TerminalPlatform::start() {
  if (g_in_use.exchange(true)) throw Failure("the terminal is already taken over");
  owner_ = true;
  if (tcgetattr(STDIN_FILENO, &saved_in_) != 0 || tcgetattr(STDOUT_FILENO, &saved_out_) != 0) {
    throw Failure(std::string("cannot read the terminal's settings: ") + std::strerror(errno));
  }
  std::setlocale(LC_CTYPE, "");  // the user's characters only: numbers keep the C locale
  check_terminal_description();

  // Ours are in before ncurses starts, so it puts in none of its own. A stop is caught only
  // where the shell allows one; a resize and a continue always.
  trap_.emplace(
      SignalTrap::Options{.signals = {SIGTERM, SIGHUP, SIGQUIT, SIGINT, SIGWINCH, SIGTSTP, SIGCONT},
                          .even_if_ignored = {SIGWINCH, SIGCONT}});
  suspend_allowed_ = trap_->catches(SIGTSTP);
  size_requests_misreported_ = std::getenv("KONSOLE_VERSION") != nullptr;

  screen_ = newterm(nullptr, stdout, stdin);
  if (screen_ == nullptr) {
    trap_.reset();
    throw cannot_drive("no terminal description for it");
  }
  set_term(screen_);
  raw();
  noecho();
  nonl();
  intrflush(stdscr, FALSE);
  idlok(stdscr, TRUE);
  scrollok(stdscr, FALSE);
  set_escdelay(kEscDelayMs);
  typeahead(-1);  // never hold back output because keys are waiting
  input_ = newpad(1, 1);
  keypad(input_, TRUE);
  decoder_ = KeyDecoder(mouse_rest(string_capability("kmous")));
  nodelay(input_, TRUE);
  define_alternative_keys();
  if (has_colors()) {
    start_color();
    use_default_colors();
    colors_ = COLORS;
  }
  active_ = true;
  term_ = {LINES, COLS};
  sync_size();
  send_to_terminal(kPasteOn);
}

void TerminalPlatform::restore() {
  if (!active_) return;
  active_ = false;
  speaker_.stop();
  leave_curses();
  give_back_size();
  delwin(input_);
  input_ = nullptr;
  delscreen(screen_);
  screen_ = nullptr;
  trap_.reset();
}

void TerminalPlatform::leave_curses() {
  endwin();  // the user's screen and cursor back, keypad mode and alternate screen left
  send_to_terminal(kPasteOff);
  tcsetattr(STDIN_FILENO, TCSADRAIN, &saved_in_);
  tcsetattr(STDOUT_FILENO, TCSADRAIN, &saved_out_);
}

void TerminalPlatform::wait(std::optional<Nanos> deadline) {
  wait_until(deadline, std::nullopt);
}

void TerminalPlatform::wait_for_key_or_resize(TermSize seen, std::optional<Nanos> deadline) {
  wait_until(deadline, seen);
}

void TerminalPlatform::wait_until(std::optional<Nanos> deadline, std::optional<TermSize> seen) {
  for (;;) {
    service_signals();
    if (exit_signal_ != 0) throw SignalExit{exit_signal_};
    if (!keys_.empty() || (seen && term_ != *seen)) return;
    if (closed_ || !active_) {
      keys_.push_back({KeyKind::closed});
      return;
    }
    if (deadline && now() >= *deadline) return;
    block(deadline);
  }
}

std::optional<Key> TerminalPlatform::next_key() {
  return take_key(keys_);
}

void TerminalPlatform::block(std::optional<Nanos> deadline) {
  switch (poll_input(STDIN_FILENO, trap_ ? trap_->wake_fd() : -1, deadline, now())) {
    case PollResult::input:
      read_keys();
      break;
    case PollResult::failed:
      closed_ = true;  // cannot wait: stop rather than spin
      break;
    case PollResult::other:
      break;
  }
}

void TerminalPlatform::read_keys() {
  abandon_stale_sequence();
  bool any = false;
  for (;;) {
    const int code = wgetch(input_);
    if (code == ERR) break;
    any = true;
    if (code == KEY_RESIZE) continue;
    if (code == kCtrlZ && suspend_allowed_) {
      decoder_.abandon();
      ask_for_stop(SignalTrap::count());
      suspend();
      continue;
    }
    decoder_.feed(code, keys_);
  }
  decoder_.input_drained(keys_);
  if (!decoder_.in_sequence()) {
    partial_sequence_ = false;
  } else if (!partial_sequence_) {
    partial_sequence_ = true;
    partial_since_ = now();
  }
  if (!any) check_keyboard_gone();
}

// The rest of a sequence comes in the same burst or soon after; what comes later is typing.
void TerminalPlatform::abandon_stale_sequence() {
  if (partial_sequence_ && now() - partial_since_ > kSequenceWait) {
    decoder_.abandon();
    partial_sequence_ = false;
  }
}

// The terminal said it was readable and yet gave nothing: end of file, a read error or
// a hangup, unless someone else took the bytes.
void TerminalPlatform::check_keyboard_gone() {
  pollfd fd{STDIN_FILENO, POLLIN, 0};
  if (poll(&fd, 1, 0) <= 0) return;
  if ((fd.revents & (POLLHUP | POLLERR | POLLNVAL)) != 0) {
    closed_ = true;
    return;
  }
  int waiting = 0;
  if (ioctl(STDIN_FILENO, FIONREAD, &waiting) != 0 || waiting == 0) closed_ = true;
}

void TerminalPlatform::service_signals() {
  if (!trap_) return;
  const SignalSet pending = trap_->take();
  if (pending == 0 || !active_) return;
  for (const int sig : kExitSignals) {
    if (has_signal(pending, sig) && exit_signal_ == 0) exit_signal_ = sig;
  }
  if (has_signal(pending, SIGTSTP)) {
    ask_for_stop(SignalTrap::last(SIGTSTP));
    suspend();
  } else if (has_signal(pending, SIGCONT)) {
    // Stopped and continued from outside: the shell may have changed the terminal meanwhile.
    endwin();
    resume();
  } else if (has_signal(pending, SIGWINCH)) {
    sync_size();
  }
}

void TerminalPlatform::suspend() {
  // The stop is raised at once and held blocked until the terminal has been given back: a
  // continue sent from then on discards it (the system drops pending stop signals when a
  // continue is sent), and one that came since the stop was asked for calls it off.
  sigset_t tstp;
  sigemptyset(&tstp);
  sigaddset(&tstp, SIGTSTP);
  sigset_t mask;
  pthread_sigmask(SIG_BLOCK, &tstp, &mask);
  raise(SIGTSTP);
  speaker_.stop();
  leave_curses();
  struct sigaction stop {};
  stop.sa_handler = stop_called_off() ? SIG_IGN : SIG_DFL;  // SIG_IGN discards it
  sigemptyset(&stop.sa_mask);
  struct sigaction ours {};
  sigaction(SIGTSTP, &stop, &ours);
  // Stops here until continued (at once, in an orphaned process group).
  pthread_sigmask(SIG_SETMASK, &mask, nullptr);
  sigaction(SIGTSTP, &ours, nullptr);
  SignalTrap::discard(signal_set(SIGCONT) | signal_set(SIGTSTP));
  resume();
}

void TerminalPlatform::resume() {
  sync_size();
  repaint();
  send_to_terminal(kPasteOn);  // a shell turns it off for the commands it runs
}

void TerminalPlatform::sync_size() {
  winsize ws{};
  TermSize now_size = term_;
  if (ioctl(STDOUT_FILENO, TIOCGWINSZ, &ws) == 0 && ws.ws_row > 0 && ws.ws_col > 0) {
    now_size = {ws.ws_row, ws.ws_col};
  }
  if (now_size == term_ && LINES == now_size.rows && COLS == now_size.cols) return;
  term_ = now_size;
  resize_term(term_.rows, term_.cols);
  repaint();
}

void TerminalPlatform::repaint() {
  if (!active_) return;
  clearok(curscr, TRUE);
  shown_valid_ = false;
  cursor_state_ = -1;
  draw();
}

void TerminalPlatform::present(const Screen& screen) {
  if (!active_) return;
  service_signals();
  model_ = screen;
  have_model_ = true;
  draw();
}

void TerminalPlatform::set_cursor(bool visible) {
  const int state = visible ? 1 : 0;
  if (state != cursor_state_) curs_set(state);
  cursor_state_ = state;
  leaveok(stdscr, visible ? FALSE : TRUE);
}

void TerminalPlatform::put_cell(int row, int col, const Cell& cell) {
  const TermColor fg = term_color(cell.fg, colors_, false, high_contrast_);
  const TermColor bg = term_color(cell.bg, colors_, true, high_contrast_);
  int pair = 0;
  if (colors_ > 0) pair = std::max(0, alloc_pair(fg.index, bg.index));
  const std::array<wchar_t, 2> text = {static_cast<wchar_t>(shown_char(cell.ch)), L'\0'};
  cchar_t shown{};
  setcchar(&shown, text.data(), fg.bold ? A_BOLD : A_NORMAL, 0, &pair);
  mvwadd_wch(stdscr, row, col, &shown);
}

void TerminalPlatform::draw() {
  if (!active_ || !have_model_) return;
  const Screen& model = model_;
  if (model.mode == ScreenMode::text43 && !fits({kRows, kCols})) {
    draw_notice();
    return;
  }
  const int rows = std::clamp(model.rows, 0, kMaxRows);
  const int cols = std::clamp(model.cols, 0, kCols);
  if (notice_ || rows != shown_rows_ || cols != shown_cols_) shown_valid_ = false;
  if (!shown_valid_) werase(stdscr);  // also blanks what lies beyond the model
  notice_ = false;
  const int visible_rows = std::min(rows, term_.rows);
  const int visible_cols = std::min(cols, term_.cols);
  for (int r = 0; r < visible_rows; ++r) {
    for (int c = 0; c < visible_cols; ++c) {
      const Cell& cell = model.cells[r][c];
      if (shown_valid_ && shown_[r][c] == cell) continue;
      put_cell(r, c, cell);
      shown_[r][c] = cell;
    }
  }
  shown_valid_ = true;
  shown_rows_ = rows;
  shown_cols_ = cols;

  const bool cursor = model.cursor_visible && visible_rows > 0 && visible_cols > 0;
  if (cursor) {
    // Column 81 (just after the last column was written) shows on column 80.
    wmove(stdscr, std::clamp(model.cursor_row, 1, visible_rows) - 1,
          std::clamp(model.cursor_col, 1, visible_cols) - 1);
  }
  set_cursor(cursor);
  wnoutrefresh(stdscr);
  doupdate();
}

void TerminalPlatform::draw_notice() {
  werase(stdscr);
  notice_ = true;
  shown_valid_ = false;
  const std::array<std::string, 2> lines = {
      "Please make this terminal at least 80x43",
      "(it is " + std::to_string(term_.cols) + "x" + std::to_string(term_.rows) + " now)"};
  const int top = std::max(0, (term_.rows - static_cast<int>(lines.size())) / 2);
  for (std::size_t i = 0; i < lines.size(); ++i) {
    const std::string_view line =
        std::string_view(lines[i]).substr(0, static_cast<std::size_t>(std::max(0, term_.cols)));
    const int left = std::max(0, (term_.cols - static_cast<int>(line.size())) / 2);
    mvwaddnstr(stdscr, top + static_cast<int>(i), left, line.data(), static_cast<int>(line.size()));
  }
  set_cursor(false);
  wnoutrefresh(stdscr);
  doupdate();
}

bool TerminalPlatform::request_size(TermSize want) {
  size_problem_.clear();  // the record is of the latest request
  service_signals();
  if (fits(want)) return true;
  if (!active_) return false;
  if (!size_requests_misreported_) {
    if (!before_request_) before_request_ = term_;
    const TermSize before = term_;
    ask_for_size({std::max(term_.rows, want.rows), std::max(term_.cols, want.cols)});
    settle_size(want);
    if (term_ != before) granted_ = term_;
  }
  if (fits(want)) return true;
  if (exit_signal_ == 0 && !closed_) {
    size_problem_ = "the game needs a terminal of at least " + std::to_string(want.cols) + "x" +
                    std::to_string(want.rows) + "; this one is " + std::to_string(term_.cols) +
                    "x" + std::to_string(term_.rows) +
                    " (cooldad --wait-for-size waits until it is made larger; cooldad --plain "
                    "plays in any size)";
  }
  return false;
}

// The window-size request; many terminals ignore it.
void TerminalPlatform::ask_for_size(TermSize size) {
  std::array<char, 32> request{};
  const int length =
      std::snprintf(request.data(), request.size(), "\033[8;%d;%dt", size.rows, size.cols);
  send_to_terminal(std::string_view(request.data(), static_cast<std::size_t>(length)));
}

// Until the answer to a request has come: a size that fits once it has held, one that does
// not once the terminal has had its time to answer.
void TerminalPlatform::settle_size(TermSize want) {
  const Nanos asked = now();
  Nanos changed = asked;
  TermSize last = term_;
  while (exit_signal_ == 0 && !closed_) {
    const Nanos at = now();
    if (term_ != last) {
      last = term_;
      changed = at;
    }
    const Nanos until =
        std::min(fits(want) ? changed + kSizeHolds : asked + kResizeWait, asked + kSettleLimit);
    if (at >= until) return;
    block(until);
    service_signals();
  }
}

// The size the terminal had before the game, where a request of the game's changed it and
// nobody has resized it since.
void TerminalPlatform::give_back_size() {
  winsize ws{};
  if (!granted_ || !before_request_ || ioctl(STDOUT_FILENO, TIOCGWINSZ, &ws) != 0) return;
  if (TermSize{ws.ws_row, ws.ws_col} == *granted_) ask_for_size(*before_request_);
}

}  // namespace

std::unique_ptr<Platform> make_terminal_platform(Speaker& speaker, const TerminalOptions& options) {
  const bool in = isatty(STDIN_FILENO) != 0;
  const bool out = isatty(STDOUT_FILENO) != 0;
  if (!in || !out) {
    throw Failure(std::string("needs a terminal (at least 80x43) on standard input and output; ") +
                  (!in && !out ? "neither is one"
                   : !in       ? "standard input is not one"
                               : "standard output is not one") +
                  "; cooldad --plain plays without one");
  }
  auto platform = std::make_unique<TerminalPlatform>(speaker, options);
  platform->start();
  return platform;
}

}  // namespace cooldad
