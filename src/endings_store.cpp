#include "endings_store.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <condition_variable>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <mutex>
#include <set>
#include <system_error>
#include <thread>
#include <utility>

namespace cooldad {

namespace {

constexpr std::string_view kHeader =
    "# cooldad: the endings you have found, in the order found: date, ending, title.\n"
    "# Remove this file to start the collection again.\n";

// Far more than 39 lines can take; anything larger is not a collection.
constexpr off_t kMaxFileSize = 1 << 20;

bool is_blank(char c) {
  return c == ' ' || c == '\t';
}

bool is_digit(char c) {
  return c >= '0' && c <= '9';
}

bool valid_date(std::string_view d) {
  if (d.size() != 10 || d[4] != '-' || d[7] != '-') return false;
  for (const std::size_t i : {0, 1, 2, 3, 5, 6, 8, 9}) {
    if (!is_digit(d[i])) return false;
  }
  const int month = (d[5] - '0') * 10 + (d[6] - '0');
  const int day = (d[8] - '0') * 10 + (d[9] - '0');
  return month >= 1 && month <= 12 && day >= 1 && day <= 31;
}

bool valid_id(std::string_view id) {
  return !id.empty() && std::all_of(id.begin(), id.end(), [](char c) {
    return (c >= 'a' && c <= 'z') || is_digit(c) || c == '_';
  });
}

bool valid_title(std::string_view title) {
  return !title.empty() && std::none_of(title.begin(), title.end(), [](char c) {
    const auto u = static_cast<unsigned char>(c);
    return (u < 0x20 && c != '\t') || u == 0x7f;
  });
}

std::string_view trim(std::string_view s) {
  while (!s.empty() && is_blank(s.front())) s.remove_prefix(1);
  while (!s.empty() && (is_blank(s.back()) || s.back() == '\r')) s.remove_suffix(1);
  return s;
}

// The next blank-separated word of `rest`, taken off its front.
std::string_view take_word(std::string_view& rest) {
  rest = trim(rest);
  std::size_t end = 0;
  while (end < rest.size() && !is_blank(rest[end])) ++end;
  const std::string_view word = rest.substr(0, end);
  rest.remove_prefix(end);
  return word;
}

std::string errno_text(int error) {
  return std::strerror(error);
}

// The whole file at `fd`, at most kMaxFileSize bytes; "" and the reason on failure.
bool read_all(int fd, std::string& text, std::string& problem, const std::string& path) {
  struct stat st {};
  if (fstat(fd, &st) != 0) {
    problem = path + ": " + errno_text(errno);
    return false;
  }
  if (!S_ISREG(st.st_mode)) {
    problem = path + " is not a file";
    return false;
  }
  if (st.st_size > kMaxFileSize) {
    problem = path + " is too large to be a collection of endings; it is left as it is";
    return false;
  }
  char buffer[4096];
  for (;;) {
    const ssize_t n = read(fd, buffer, sizeof buffer);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      problem = path + ": " + errno_text(errno);
      return false;
    }
    if (n == 0) return true;
    text.append(buffer, static_cast<std::size_t>(n));
    if (text.size() > static_cast<std::size_t>(kMaxFileSize)) {
      problem = path + " is too large to be a collection of endings; it is left as it is";
      return false;
    }
  }
}

bool write_all(int fd, std::string_view text) {
  while (!text.empty()) {
    const ssize_t n = write(fd, text.data(), text.size());
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    text.remove_prefix(static_cast<std::size_t>(n));
  }
  return true;
}

// Makes `dir` and the folders above it that are missing, private to the user as the base
// directory rules ask.
bool make_folders(const std::string& dir) {
  for (std::size_t slash = dir.find('/', 1);; slash = dir.find('/', slash + 1)) {
    const std::string part = dir.substr(0, slash);
    if (!part.empty() && mkdir(part.c_str(), 0700) != 0 && errno != EEXIST) return false;
    if (slash == std::string::npos) return true;
  }
}

class Fd {
 public:
  explicit Fd(int fd) : fd_(fd) {}
  ~Fd() {
    if (fd_ >= 0) close(fd_);
  }
  Fd(const Fd&) = delete;
  Fd& operator=(const Fd&) = delete;
  [[nodiscard]] int get() const { return fd_; }
  int release() { return std::exchange(fd_, -1); }

 private:
  int fd_;
};

}  // namespace

ParsedEndings parse_endings(std::string_view text) {
  ParsedEndings parsed;
  std::set<std::string, std::less<>> seen;
  int number = 0;
  while (!text.empty()) {
    ++number;
    const std::size_t end = text.find('\n');
    std::string_view rest = trim(text.substr(0, end));
    text.remove_prefix(end == std::string_view::npos ? text.size() : end + 1);
    if (rest.empty() || rest.front() == '#') continue;
    const std::string_view date = take_word(rest);
    const std::string_view id = take_word(rest);
    const std::string_view title = trim(rest);
    if (!valid_date(date) || !valid_id(id) || !valid_title(title)) {
      parsed.problem = "line " + std::to_string(number) + " is not a date, an ending and its title";
      return parsed;
    }
    if (seen.insert(std::string(id)).second) {
      parsed.found.push_back({std::string(date), std::string(id), std::string(title)});
    }
  }
  return parsed;
}

std::string endings_line(const FoundEnding& ending) {
  return ending.date + " " + ending.id + " " + ending.title + "\n";
}

std::string endings_path(const char* xdg_state_home, const char* home) {
  if (xdg_state_home != nullptr && xdg_state_home[0] == '/') {
    return std::string(xdg_state_home) + "/cooldad/endings";
  }
  if (home != nullptr && home[0] != '\0') {
    std::string base = home;
    if (base.back() != '/') base += '/';
    return base + ".local/state/cooldad/endings";
  }
  return {};
}

std::string endings_path_from_environment() {
  return endings_path(std::getenv("XDG_STATE_HOME"), std::getenv("HOME"));
}

std::string add_ending(const std::string& path, const FoundEnding& ending) {
  const std::size_t slash = path.rfind('/');
  const std::string dir = slash == 0 ? "/" : path.substr(0, slash);
  if (!make_folders(dir)) return dir + ": " + errno_text(errno);
  const Fd folder(open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (folder.get() < 0) return dir + ": " + errno_text(errno);
  // Two games that end at once take turns. A file system without locks still gets the
  // merge, which narrows the race to the moment of the rename.
  while (flock(folder.get(), LOCK_EX) != 0 && errno == EINTR) {
  }

  std::string text;
  mode_t mode = 0600;
  {
    const Fd file(open(path.c_str(), O_RDONLY | O_CLOEXEC));
    if (file.get() < 0 && errno != ENOENT) return path + ": " + errno_text(errno);
    if (file.get() >= 0) {
      std::string problem;
      if (!read_all(file.get(), text, problem, path)) return problem;
      struct stat st {};
      if (fstat(file.get(), &st) == 0) mode = st.st_mode & 0777;
      if (access(path.c_str(), W_OK) != 0) return path + " is read-only";
    }
  }
  const ParsedEndings parsed = parse_endings(text);
  if (!parsed.problem.empty()) return path + " " + parsed.problem + "; it is left as it is";
  for (const FoundEnding& found : parsed.found) {
    if (found.id == ending.id) return {};
  }
  if (text.empty()) text = kHeader;
  if (text.back() != '\n') text += '\n';
  text += endings_line(ending);

  std::string temp = dir + "/.endings-XXXXXX";
  Fd out(mkstemp(temp.data()));
  if (out.get() < 0) return dir + ": " + errno_text(errno);
  const bool written = fchmod(out.get(), mode) == 0 && write_all(out.get(), text) &&
                       fsync(out.get()) == 0 && close(out.release()) == 0;
  if (!written || rename(temp.c_str(), path.c_str()) != 0) {
    const int error = errno;
    unlink(temp.c_str());
    return path + ": " + errno_text(error);
  }
  fsync(folder.get());  // the rename itself reaches the disk
  return {};
}

EndingsOnDisk read_endings(const std::string& path) {
  EndingsOnDisk result;
  const Fd file(open(path.c_str(), O_RDONLY | O_CLOEXEC));
  if (file.get() < 0) {
    if (errno != ENOENT) result.problem = path + ": " + errno_text(errno);
    return result;
  }
  std::string text;
  if (!read_all(file.get(), text, result.problem, path)) return result;
  ParsedEndings parsed = parse_endings(text);
  result.found = std::move(parsed.found);
  if (!parsed.problem.empty()) result.problem = path + " " + parsed.problem;
  return result;
}

std::vector<const StoryNode*> story_endings(const StoryGraph& graph) {
  std::vector<const StoryNode*> endings;
  for (const StoryNode* node : graph.nodes()) {
    if (node->kind == Kind::ending) endings.push_back(node);
  }
  return endings;
}

std::string endings_report(const std::vector<FoundEnding>& found,
                           const std::vector<const StoryNode*>& endings) {
  std::vector<std::pair<std::string_view, std::string_view>> lines;  // title, date
  std::size_t width = 0;
  for (const FoundEnding& f : found) {
    const auto node = std::find_if(endings.begin(), endings.end(),
                                   [&](const StoryNode* n) { return n->id == f.id; });
    if (node == endings.end()) continue;  // another version's ending
    lines.emplace_back((*node)->title, f.date);
    width = std::max(width, (*node)->title.size());
  }
  std::string report = "You have found " + std::to_string(lines.size()) + " of " +
                       std::to_string(endings.size()) + " endings.\n";
  for (const auto& [title, date] : lines) {
    report +=
        std::string(title) + std::string(width - title.size() + 2, ' ') + std::string(date) + "\n";
  }
  return report;
}

std::string local_date_today() {
  const std::time_t now = std::time(nullptr);
  std::tm local{};
  localtime_r(&now, &local);
  char date[16];
  std::strftime(date, sizeof date, "%Y-%m-%d", &local);
  return date;
}

struct EndingsRecorder::Shared {
  std::mutex mutex;
  std::condition_variable done_changed;
  bool done = false;
  std::string problem;
};

EndingsRecorder::EndingsRecorder(std::string path)
    : path_(std::move(path)), shared_(std::make_shared<Shared>()) {}

EndingsRecorder::~EndingsRecorder() = default;

void EndingsRecorder::record(const StoryNode& ending) {
  if (started_) return;
  started_ = true;
  if (path_.empty()) {
    const std::lock_guard<std::mutex> lock(shared_->mutex);
    shared_->done = true;
    shared_->problem = "neither XDG_STATE_HOME nor HOME is set";
    return;
  }
  FoundEnding found{local_date_today(), std::string(ending.id), std::string(ending.title)};
  try {
    // The thread owns what it uses: at exit it may be left behind, still writing.
    std::thread([shared = shared_, path = path_, found = std::move(found)] {
      std::string problem = add_ending(path, found);
      const std::lock_guard<std::mutex> lock(shared->mutex);
      shared->problem = std::move(problem);
      shared->done = true;
      shared->done_changed.notify_all();
    }).detach();
  } catch (const std::system_error& failure) {
    const std::lock_guard<std::mutex> lock(shared_->mutex);
    shared_->done = true;
    shared_->problem = failure.what();
  }
}

std::string EndingsRecorder::finish(std::chrono::milliseconds limit) {
  if (!started_) return {};
  std::unique_lock<std::mutex> lock(shared_->mutex);
  if (!shared_->done_changed.wait_for(lock, limit, [&] { return shared_->done; })) {
    return "cooldad: the ending was not added to the collection: " + path_ +
           " did not answer in time";
  }
  if (shared_->problem.empty()) return {};
  return "cooldad: the ending was not added to the collection: " + shared_->problem;
}

}  // namespace cooldad
