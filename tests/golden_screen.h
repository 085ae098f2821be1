// Screens compared with their golden copies under tests/golden/: the text of every row,
// trailing blanks dropped. With COOLDAD_UPDATE_GOLDEN=1 in the environment the copies are
// written from what the game shows instead, to be read and committed.
#pragma once

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "sim/play.h"
#include "process_support.h"

namespace cooldad {

inline void expect_golden_screen(const Screen& screen, const std::string& name) {
  const std::filesystem::path path =
      std::filesystem::path(COOLDAD_SOURCE_DIR) / "tests" / "golden" / (name + ".txt");
  const std::string shown = screen_text(screen) + "\n";
  const char* update = std::getenv("COOLDAD_UPDATE_GOLDEN");
  if (update != nullptr && std::string(update) == "1") {
    std::filesystem::create_directories(path.parent_path());
    std::ofstream(path) << shown;
    return;
  }
  ASSERT_TRUE(std::filesystem::exists(path)) << "no golden screen " << path;
  EXPECT_EQ(shown, read_file(path)) << "golden screen " << path;
}

}  // namespace cooldad
