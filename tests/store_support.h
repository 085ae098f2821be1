// Helpers for the tests of the files kept between games: scratch folders, files written as a
// person would, and work done in child processes (many writers at once, an unprivileged user).
#pragma once

#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <optional>
#include <string>

#include "platform/failure.h"
#include "process_support.h"

namespace cooldad {

// A fresh folder under `under` (by default the test's temporary folder), open to every user
// (some work runs as an unprivileged user).
inline std::filesystem::path scratch_folder(const std::string& under = ::testing::TempDir()) {
  std::string path = under + "cooldad_store_XXXXXX";
  EXPECT_NE(mkdtemp(path.data()), nullptr);
  std::filesystem::permissions(path, std::filesystem::perms::all);
  return path;
}

inline void write_text(const std::filesystem::path& path, const std::string& text) {
  std::ofstream(path, std::ios::binary) << text;
}

// A gate that holds back every child started with it until open() is called, so that they
// start their work at the same moment.
class StartGate {
 public:
  StartGate() { EXPECT_EQ(pipe(fds_), 0); }
  ~StartGate() { open(); }
  StartGate(const StartGate&) = delete;
  StartGate& operator=(const StartGate&) = delete;
  // In a child: returns once the gate is open.
  void pass() const {
    close(fds_[1]);
    char byte = 0;
    while (read(fds_[0], &byte, 1) < 0 && errno == EINTR) {
    }
  }
  void open() {
    if (fds_[1] >= 0) close(fds_[1]);
    fds_[1] = -1;
  }

 private:
  int fds_[2] = {-1, -1};
};

// The message of the Failure that `work` throws, or "" when it throws none.
inline std::string failure_of(const std::function<void()>& work) {
  try {
    work();
  } catch (const Failure& failure) {
    return failure.what();
  }
  return {};
}

// A note's message, or "" for none.
inline std::string said(const std::optional<Failure>& note) {
  return note ? std::string(note->what()) : std::string();
}

// `work` run in a child process, as nobody when `unprivileged` and the tests run as root,
// after `gate` opens if one is given. result() waits for the child and gives what `work`
// returned, or why it gave nothing.
class ChildWork {
 public:
  explicit ChildWork(const std::function<std::string()>& work, bool unprivileged = false,
                     const StartGate* gate = nullptr) {
    int answer[2] = {};
    EXPECT_EQ(pipe(answer), 0);
    pid_ = fork();
    if (pid_ == 0) {
      close(answer[0]);
      if (unprivileged && !drop_to_nobody()) _exit(126);
      if (gate != nullptr) gate->pass();
      const std::string text = work();
      const bool sent =
          write(answer[1], text.data(), text.size()) == static_cast<ssize_t>(text.size());
      _exit(sent ? 0 : 1);
    }
    close(answer[1]);
    from_child_ = answer[0];
  }
  ~ChildWork() { result(); }
  ChildWork(const ChildWork&) = delete;
  ChildWork& operator=(const ChildWork&) = delete;

  std::string result() {
    if (pid_ <= 0) return text_;
    char buffer[4096];
    ssize_t n = 0;
    while ((n = read(from_child_, buffer, sizeof buffer)) > 0)
      text_.append(buffer, static_cast<std::size_t>(n));
    close(from_child_);
    int status = 0;
    waitpid(pid_, &status, 0);
    pid_ = -1;
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
      text_ = "the child ended with status " + std::to_string(status);
    }
    return text_;
  }

 private:
  pid_t pid_ = -1;
  int from_child_ = -1;
  std::string text_;
};

}  // namespace cooldad
