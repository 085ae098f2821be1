#include "game/wait_for_size.h"

#include <algorithm>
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
Screen message_screen(TermSize have, TermSize need) {
  Screen screen;
  screen.mode = ScreenMode::start;
  screen.rows = std::clamp(have.rows, 1, kMaxRows);
  screen.cols = std::clamp(have.cols, 1, kCols);
  const std::vector<std::string> lines = wait_for_size_message({screen.rows, screen.cols}, need);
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

}  // namespace

std::vector<std::string> wait_for_size_message(TermSize have, TermSize need) {
  // Two columns on either side where there is room for them.
  const int width = have.cols > 44 ? have.cols - 4 : have.cols;
  std::vector<std::string> lines;
  wrap("cooldad needs a terminal of at least " + size_text(need) + ".", width, lines);
  wrap("This one is " + size_text(have) + ".", width, lines);
  lines.emplace_back();
  wrap("Make the window larger: the game starts by itself once it is " + size_text(need) + ".",
       width, lines);
  wrap("Press P to play in plain text in this terminal.", width, lines);
  wrap("Press q to quit.", width, lines);
  return lines;
}

SizeChoice wait_for_size(Platform& platform, TermSize need) {
  if (fits(platform.size(), need) || platform.request_size(need)) return SizeChoice::play;
  TermSize shown{};
  for (;;) {
    const TermSize have = platform.size();
    // Asked once more now that it fits: the platform then forgets the refused request.
    if (fits(have, need) && platform.request_size(need)) return SizeChoice::play;
    if (have != shown) {
      platform.present(message_screen(have, need));
      shown = have;
    }
    platform.wait_for_key_or_resize(shown);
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
        default:
          break;
      }
    }
  }
}

}  // namespace cooldad
