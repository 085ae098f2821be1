#include "game/wait_for_size.h"

#include <algorithm>
#include <optional>
#include <sstream>

#include "platform/screen.h"

namespace cooldad {

namespace {

bool fits(TermSize have, TermSize need) {
  return have.rows >= need.rows && have.cols >= need.cols;
}

std::string size_text(TermSize size) {
  return std::to_string(size.cols) + "x" + std::to_string(size.rows);
}

// `text` in lines of at most `width` characters, broken between words.
void wrap(const std::string& text, int width, std::vector<std::string>& lines) {
  const auto limit = static_cast<std::size_t>(std::max(width, 1));
  std::istringstream words(text);
  std::string line;
  for (std::string word; words >> word;) {
    if (!line.empty() && line.size() + 1 + word.size() > limit) {
      lines.push_back(line);
      line.clear();
    }
    if (!line.empty()) line += ' ';
    line += word;
    while (line.size() > limit) {
      lines.push_back(line.substr(0, limit));
      line.erase(0, limit);
    }
  }
  lines.push_back(line);
}

// The message on a cleared screen of the terminal's size: a block of lines in the middle.
Screen message_screen(TermSize have, TermSize need, bool at_limit) {
  Screen screen;
  screen.mode = ScreenMode::start;
  screen.rows = std::clamp(have.rows, 1, kMaxRows);
  screen.cols = std::clamp(have.cols, 1, kCols);
  const std::vector<std::string> lines = wait_for_size_message(have, need, at_limit);
  std::size_t widest = 0;
  for (const std::string& line : lines) widest = std::max(widest, line.size());
  const int top = std::max(0, (screen.rows - static_cast<int>(lines.size())) / 2);
  const int left = std::max(0, (screen.cols - static_cast<int>(widest)) / 2);
  for (std::size_t i = 0; i < lines.size() && top + static_cast<int>(i) < screen.rows; ++i) {
    const int row = top + static_cast<int>(i) + 1;
    for (std::size_t c = 0; c < lines[i].size() && left + static_cast<int>(c) < screen.cols; ++c) {
      screen.at(row, left + static_cast<int>(c) + 1).ch = lines[i][c];
    }
  }
  return screen;
}

// The message until the terminal has `need` (play) or the player chooses. `limit`: the size
// the window reached when it was last asked to grow. Enter asks again: a terminal that keeps
// its rows and columns when zoomed out makes its window smaller instead, which then has room
// to grow.
SizeChoice choose_while_small(Platform& platform, TermSize need, std::optional<TermSize> limit) {
  TermSize shown{};
  for (;;) {
    const TermSize have = platform.size();
    if (fits(have, need)) return SizeChoice::play;
    if (have != shown) {
      platform.present(message_screen(have, need, limit == have));
      shown = have;
    }
    platform.wait_for_key_or_resize(shown, std::nullopt);
    while (const std::optional<Key> key = platform.next_key()) {
      switch (key->kind) {
        case KeyKind::character:
          if (key->ch == 'p' || key->ch == 'P') return SizeChoice::plain;
          if (key->ch == 'q' || key->ch == 'Q') return SizeChoice::quit;
          break;
        case KeyKind::brk:
          return SizeChoice::brk;
        case KeyKind::closed:
          return SizeChoice::closed;
        case KeyKind::enter: {
          const TermSize before = platform.size();
          if (platform.request_size(need)) return SizeChoice::play;
          if (platform.size() != before) limit = platform.size();
          break;
        }
        default:
          break;
      }
    }
  }
}

}  // namespace

std::vector<std::string> wait_for_size_message(TermSize have, TermSize need, bool at_limit) {
  // The columns shown, two on either side where there is room for them.
  const int shown = std::min(have.cols, kCols);
  const int width = shown > 44 ? shown - 4 : shown;
  std::vector<std::string> lines;
  wrap("cooldad needs a terminal of at least " + size_text(need) + ".", width, lines);
  wrap("This one is " + size_text(have) + ".", width, lines);
  lines.emplace_back();
  if (at_limit) {
    wrap(
        "The window cannot grow any further on this screen: zoom out (Ctrl+minus in most "
        "terminals), then press Enter to try again; the game starts by itself once it is " +
            size_text(need) + ".",
        width, lines);
  } else {
    wrap(
        "Make the window larger, or zoom out if it cannot grow (Ctrl+minus in most terminals) "
        "and press Enter: the game starts by itself once it is " +
            size_text(need) + ".",
        width, lines);
  }
  wrap("Press P to play in plain text in this terminal.", width, lines);
  wrap("Press q to quit.", width, lines);
  return lines;
}

int size_choice_status(SizeChoice choice) {
  switch (choice) {
    case SizeChoice::quit:
      return kExitEnd;
    case SizeChoice::brk:
      return kExitBreak;
    default:
      return kExitFailure;
  }
}

SizeChoice wait_for_size(Platform& platform, TermSize need) {
  const TermSize before = platform.size();
  if (fits(before, need) || platform.request_size(need)) return SizeChoice::play;
  // It grew when asked, but not enough: the screen has no room for a larger window.
  std::optional<TermSize> limit;
  if (platform.size() != before) limit = platform.size();
  for (;;) {
    const SizeChoice choice = choose_while_small(platform, need, limit);
    // Asked once more now that it fits: the platform then forgets the refused request.
    if (choice != SizeChoice::play || platform.request_size(need)) return choice;
  }
}

void SizeGuard::wait(std::optional<Nanos> deadline) {
  for (;;) {
    hold_while_small();
    const TermSize seen = inner_.size();
    inner_.wait_for_key_or_resize(seen, inner_time(deadline));
    if (inner_.size() == seen) return;  // input, or the deadline
  }
}

std::optional<Key> SizeGuard::next_key() {
  return inner_.next_key();
}

void SizeGuard::present(const Screen& screen) {
  game_ = screen;
  hold_while_small();
  inner_.present(screen);
}

void SizeGuard::wait_for_key_or_resize(TermSize seen, std::optional<Nanos> deadline) {
  hold_while_small();
  inner_.wait_for_key_or_resize(seen, inner_time(deadline));
}

void SizeGuard::schedule(const SoundStep& step) {
  const Nanos at = now();
  std::erase_if(sound_, [at](const SoundStep& s) { return s.end <= at; });
  sound_.push_back(step);
  speaker_.schedule({step.start + paused_, step.end + paused_, step.freq});
}

void SizeGuard::stop() {
  sound_.clear();
  speaker_.stop();
}

void SizeGuard::restore() {
  done_ = true;
  inner_.restore();
}

std::optional<Nanos> SizeGuard::inner_time(std::optional<Nanos> at) const {
  if (!at) return std::nullopt;
  return *at + paused_;
}

bool SizeGuard::request_size(TermSize want) {
  if (inner_.request_size(want) || done_) return fits(inner_.size(), want);
  hold();
  return inner_.request_size(want);
}

void SizeGuard::hold_while_small() {
  if (done_ || !game_ || game_->mode != ScreenMode::text43 || fits(inner_.size(), need_)) return;
  hold();
}

void SizeGuard::hold() {
  const Nanos from = inner_.now();
  const Nanos game_time = now();
  speaker_.stop();
  const SizeChoice choice = choose_while_small(inner_, need_, std::nullopt);
  if (choice != SizeChoice::play) {
    done_ = true;
    throw SizeChoiceMade(choice);
  }
  paused_ += inner_.now() - from;
  // What was left of the sound goes on from where it stopped.
  std::erase_if(sound_, [game_time](const SoundStep& s) { return s.end <= game_time; });
  for (SoundStep& step : sound_) {
    step.start = std::max(step.start, game_time);
    speaker_.schedule({step.start + paused_, step.end + paused_, step.freq});
  }
  if (game_) inner_.present(*game_);
}

}  // namespace cooldad
