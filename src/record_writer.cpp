/*
 * Runs one write on a detached thread and lets the caller collect its outcome within a time limit.
 * start launches the write, the thread leaves its result in Shared, and finish waits there for it.
 * Both sides hold Shared through a shared_ptr, so a thread that outlasts the writer still has
 * somewhere to report.
 */
#include "record_writer.h"

#include <condition_variable>
#include <mutex>
#include <system_error>
#include <thread>
#include <utility>

namespace cooldad {

struct RecordWriter::Shared {
  std::mutex mutex;
  std::condition_variable done_changed;
  bool done = false;
  std::optional<std::string> problem;

  // Sets the outcome and done under one lock, so a waiter that sees done also sees the problem, if
  // there was one.
  void end(std::optional<std::string> why) {
    const std::lock_guard<std::mutex> lock(mutex);
    problem = std::move(why);
    done = true;
    done_changed.notify_all();
  }
};

RecordWriter::RecordWriter(std::string path, std::string failed)
    : path_(std::move(path)), failed_(std::move(failed)), shared_(std::make_shared<Shared>()) {}

RecordWriter::~RecordWriter() = default;

void RecordWriter::start(std::function<void(const std::string& path)> write) {
  if (started_) return;
  started_ = true;
  if (path_.empty()) {
    // No thread runs here; finish finds done already set and returns the note at once.
    shared_->end("neither XDG_STATE_HOME nor HOME is set");
    return;
  }
  try {
    // The thread owns what it uses: at exit it may be left behind, still writing.
    std::thread([shared = shared_, path = path_, write = std::move(write)] {
      std::optional<std::string> problem;
      try {
        write(path);
      } catch (const Failure& failure) {
        problem = failure.what();
      }
      shared->end(std::move(problem));
    }).detach();
  } catch (const std::system_error& failure) {
    shared_->end(failure.what());
  }
}

std::optional<Failure> RecordWriter::finish(std::chrono::milliseconds limit) {
  if (!started_) return std::nullopt;
  std::unique_lock<std::mutex> lock(shared_->mutex);
  // The condition is tested before sleeping, so a write that has already ended costs no wait.
  if (!shared_->done_changed.wait_for(lock, limit, [&] { return shared_->done; })) {
    return Failure(failed_ + ": " + path_ + " did not answer in time", kExitEnd);
  }
  if (!shared_->problem) return std::nullopt;
  return Failure(failed_ + ": " + *shared_->problem, kExitEnd);
}

}  // namespace cooldad
