// The game as a child process with pipes on both ends: lines typed to it, its transcript read
// back while it runs, and how it ended.
#pragma once

#include <gtest/gtest.h>
#include <poll.h>
#include <sys/types.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <string>
#include <vector>

#include "process_support.h"

namespace cooldad {

// What a game run as a child wrote and how it ended.
struct Outcome {
  std::string out;
  std::string err;
  int status = -1;  // exit status, or -1 after a signal
  int signal = 0;
};

inline void decode(int wstatus, Outcome& o) {
  if (WIFEXITED(wstatus)) o.status = WEXITSTATUS(wstatus);
  if (WIFSIGNALED(wstatus)) o.signal = WTERMSIG(wstatus);
}

// Standard error goes to a scratch file, read by finish(). With `env` the game has that as its
// whole environment, else the test's own; `unprivileged` runs it as nobody when the tests run
// as root.
class ChildGame {
 public:
  explicit ChildGame(const std::vector<std::string>& args,
                     const std::optional<std::vector<std::string>>& env = std::nullopt,
                     bool unprivileged = false) {
    int in[2] = {};
    int out[2] = {};
    EXPECT_EQ(pipe(in), 0);
    EXPECT_EQ(pipe(out), 0);
    std::string err_template = ::testing::TempDir() + "cooldad_game_err_XXXXXX";
    const int err = mkstemp(err_template.data());
    EXPECT_GE(err, 0);
    err_path_ = err_template;
    std::vector<char*> argv = {const_cast<char*>(COOLDAD_BINARY)};
    for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    std::vector<char*> envp;
    if (env) {
      for (const std::string& e : *env) envp.push_back(const_cast<char*>(e.c_str()));
      envp.push_back(nullptr);
    }
    pid_ = fork();
    if (pid_ == 0) {
      dup2(in[0], 0);
      dup2(out[1], 1);
      dup2(err, 2);
      for (const int fd : {in[0], in[1], out[0], out[1], err}) close(fd);
      if (unprivileged && !drop_to_nobody()) _exit(126);
      if (env) {
        execve(COOLDAD_BINARY, argv.data(), envp.data());
      } else {
        execv(COOLDAD_BINARY, argv.data());
      }
      _exit(127);
    }
    close(in[0]);
    close(out[1]);
    close(err);
    to_game_ = in[1];
    from_game_ = out[0];
  }
  ~ChildGame() {
    if (pid_ > 0 && !reaped_) {
      kill(pid_, SIGKILL);
      finish();
    }
    if (to_game_ >= 0) close(to_game_);
    if (from_game_ >= 0) close(from_game_);
    std::remove(err_path_.c_str());
  }
  ChildGame(const ChildGame&) = delete;
  ChildGame& operator=(const ChildGame&) = delete;

  void type(const std::string& text) {
    EXPECT_EQ(write(to_game_, text.data(), text.size()), static_cast<ssize_t>(text.size()));
  }
  // Reads once what the game has written, waiting at most `ms` for it; false once the
  // transcript has ended or cannot be read.
  bool read_some(int ms) {
    pollfd fd{from_game_, POLLIN, 0};
    const int ready = poll(&fd, 1, ms);
    if (ready < 0) return false;
    if (ready == 0 || (fd.revents & (POLLIN | POLLHUP)) == 0) return true;
    char buffer[4096];
    const ssize_t n = read(from_game_, buffer, sizeof buffer);
    if (n <= 0) return false;
    out_.append(buffer, static_cast<std::size_t>(n));
    return true;
  }
  // Reads the transcript until it ends with `tail`; false if the game stopped or took
  // longer than a generous guard against a hang.
  bool read_until(const std::string& tail) {
    const auto give_up = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (out_.size() < tail.size() ||
           out_.compare(out_.size() - tail.size(), tail.size(), tail) != 0) {
      if (std::chrono::steady_clock::now() > give_up || !read_some(100)) return false;
    }
    return true;
  }
  // What the game has written so far.
  [[nodiscard]] const std::string& transcript() const { return out_; }
  // How many answers the game has asked for so far.
  [[nodiscard]] std::size_t prompts() const {
    std::size_t count = 0;
    for (std::size_t at = out_.find("\n? "); at != std::string::npos;
         at = out_.find("\n? ", at + 1))
      ++count;
    return count;
  }
  [[nodiscard]] bool waits_for_answer(std::size_t number) const {
    return prompts() == number && out_.size() >= 2 && out_.compare(out_.size() - 2, 2, "? ") == 0;
  }
  void close_output() {
    close(from_game_);
    from_game_ = -1;
  }
  void signal(int sig) { kill(pid_, sig); }
  // Waits for the game to end; the rest of its transcript is read first.
  Outcome finish() {
    if (from_game_ >= 0) {
      char buffer[4096];
      ssize_t n = 0;
      while ((n = read(from_game_, buffer, sizeof buffer)) > 0)
        out_.append(buffer, static_cast<std::size_t>(n));
      close(from_game_);
      from_game_ = -1;
    }
    Outcome o;
    int wstatus = 0;
    waitpid(pid_, &wstatus, 0);
    reaped_ = true;
    decode(wstatus, o);
    o.out = out_;
    o.err = read_file(err_path_);
    return o;
  }

 private:
  pid_t pid_ = -1;
  bool reaped_ = false;
  int to_game_ = -1;
  int from_game_ = -1;
  std::string err_path_;
  std::string out_;
};

}  // namespace cooldad
