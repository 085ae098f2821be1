// One write of a record file on a thread of its own, so that the game never waits for the
// disk; at exit the entry point waits for it a bounded time. The stores' recorders (the
// endings found, the map) write through it.
#pragma once

#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "platform/failure.h"

namespace cooldad {

class RecordWriter {
 public:
  // `path` is the file's (empty when the environment names no state folder); `failed` what
  // the note of a failed write begins with, e.g. "the map was not updated".
  RecordWriter(std::string path, std::string failed);
  ~RecordWriter();
  RecordWriter(const RecordWriter&) = delete;
  RecordWriter& operator=(const RecordWriter&) = delete;

  // Runs `write` (given the path; it throws Failure when it cannot write) on its thread and
  // returns at once. The first call counts, later ones are ignored.
  void start(std::function<void(const std::string& path)> write);
  [[nodiscard]] bool started() const { return started_; }
  // Waits at most `limit` for the write to end. A note for standard error when it failed or
  // did not end in time (it changes no exit status); none when it succeeded or none started.
  std::optional<Failure> finish(std::chrono::milliseconds limit);

 private:
  struct Shared;
  std::string path_;
  std::string failed_;
  std::shared_ptr<Shared> shared_;
  bool started_ = false;
};

}  // namespace cooldad
