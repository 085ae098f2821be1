// Small helpers for tests that play the game and read its screens.
#pragma once

#include <string>
#include <utility>
#include <vector>

#include "platform/sim/play/play.h"

namespace cooldad {

using Answers = std::vector<std::string>;

inline std::string rstrip(std::string s) {
  s.erase(s.find_last_not_of(' ') + 1);
  return s;
}

// The first 1-based row from `from` whose text, trailing blanks removed, is `text`; 0 if none.
inline int find_row(const Screen& screen, const std::string& text, int from = 1) {
  for (int row = from; row <= screen.rows; ++row) {
    if (row_trimmed(screen, row) == text) return row;
  }
  return 0;
}

// The first 1-based row whose text starts with `prefix`; 0 if none.
inline int row_starting(const Screen& screen, const std::string& prefix) {
  for (int row = 1; row <= screen.rows; ++row) {
    if (row_text(screen, row).rfind(prefix, 0) == 0) return row;
  }
  return 0;
}

inline PlayResult play_answers(Answers answers, int time_of_day = 0) {
  PlayOptions options;
  options.answers = std::move(answers);
  options.time_of_day = time_of_day;
  return play(options);
}

inline Answers concat(Answers a, const Answers& b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}

}  // namespace cooldad
