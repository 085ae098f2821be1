#include "record_file.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <system_error>
#include <utility>

namespace cooldad {

namespace {

namespace fs = std::filesystem;

// Far more than any store of the game's can take; anything larger is not one of them.
constexpr off_t kMaxFileSize = 1 << 20;

// Links followed before the file counts as a loop of them, as the kernel counts.
constexpr int kMaxLinks = 40;

std::string errno_text(int error) {
  return std::strerror(error);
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

bool is_blank(char c) {
  return c == ' ' || c == '\t';
}

// The line end of the file's first line; a file without one gets "\n".
std::string_view line_end_of(std::string_view text) {
  const std::size_t end = text.find('\n');
  return end != std::string_view::npos && end > 0 && text[end - 1] == '\r' ? "\r\n" : "\n";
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

// Makes `dir` and the folders above it that are missing; those it makes are private to the
// user, as the base directory rules ask.
std::error_code make_folders(const fs::path& dir) {
  std::error_code error;
  std::vector<fs::path> missing;
  for (fs::path p = dir; p.has_relative_path() && !fs::exists(p, error); p = p.parent_path()) {
    missing.push_back(p);
  }
  if (missing.empty()) return {};
  fs::create_directories(dir, error);
  for (const fs::path& made : missing) {
    if (!error) fs::permissions(made, fs::perms::owner_all, error);
  }
  return error;
}

// The file that `path` names once its links are followed (the file may be missing).
fs::path follow_links(const fs::path& path) {
  fs::path file = path;
  for (int links = 0; links <= kMaxLinks; ++links) {
    std::error_code error;
    const fs::file_status status = fs::symlink_status(file, error);
    if (status.type() == fs::file_type::not_found || !fs::is_symlink(status)) {
      if (error && status.type() != fs::file_type::not_found) {
        throw Failure(file.string() + ": " + error.message());
      }
      return file;
    }
    const fs::path target = fs::read_symlink(file, error);
    if (error) throw Failure(file.string() + ": " + error.message());
    file = target.is_absolute() ? target : file.parent_path() / target;
  }
  throw Failure(path.string() + ": " + errno_text(ELOOP));
}

// The temporary files of `name` in `folder`, as add_records makes them, that a game killed
// while it wrote left behind. Called under the folder's lock, when no writer is at work.
void remove_stale_temporaries(const fs::path& folder, const std::string& prefix) {
  std::error_code error;
  for (const fs::directory_entry& entry : fs::directory_iterator(folder, error)) {
    const std::string name = entry.path().filename().string();
    if (name.size() == prefix.size() + 6 && name.compare(0, prefix.size(), prefix) == 0 &&
        entry.is_regular_file(error) && !entry.is_symlink(error)) {
      fs::remove(entry.path(), error);
    }
  }
}

}  // namespace

std::string state_path(const char* xdg_state_home, const char* home, std::string_view name) {
  if (xdg_state_home != nullptr && xdg_state_home[0] == '/') {
    return std::string(xdg_state_home) + "/cooldad/" + std::string(name);
  }
  if (home != nullptr && home[0] != '\0') {
    std::string base = home;
    if (base.back() != '/') base += '/';
    return base + ".local/state/cooldad/" + std::string(name);
  }
  return {};
}

std::string state_path_from_environment(std::string_view name) {
  return state_path(std::getenv("XDG_STATE_HOME"), std::getenv("HOME"), name);
}

RecordFileText read_record_file(const std::string& path) {
  RecordFileText file;
  struct stat st {};
  // Looked at before it is opened: opening a FIFO or a device could block or act.
  if (stat(path.c_str(), &st) != 0) {
    if (errno != ENOENT) throw Failure(path + ": " + errno_text(errno));
    return file;
  }
  const Fd fd(S_ISREG(st.st_mode) ? open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC) : -1);
  if ((fd.get() < 0 && S_ISREG(st.st_mode)) || (fd.get() >= 0 && fstat(fd.get(), &st) != 0)) {
    throw Failure(path + ": " + errno_text(errno));
  }
  if (!S_ISREG(st.st_mode)) throw Failure(path + " is not a file");
  file.exists = true;
  file.mode = st.st_mode & 0777;
  char buffer[4096];
  for (;;) {
    if (file.text.size() > static_cast<std::size_t>(kMaxFileSize)) {
      throw Failure(path + " is larger than 1 MiB; it is left as it is");
    }
    const ssize_t n = read(fd.get(), buffer, sizeof buffer);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) throw Failure(path + ": " + errno_text(errno));
    if (n == 0) return file;
    file.text.append(buffer, static_cast<std::size_t>(n));
  }
}

std::string_view trim_blanks(std::string_view text) {
  while (!text.empty() && is_blank(text.front())) text.remove_prefix(1);
  while (!text.empty() && is_blank(text.back())) text.remove_suffix(1);
  return text;
}

std::string_view next_field(std::string_view& rest) {
  rest = trim_blanks(rest);
  std::size_t end = 0;
  while (end < rest.size() && !is_blank(rest[end])) ++end;
  const std::string_view field = rest.substr(0, end);
  rest.remove_prefix(end);
  return field;
}

void for_each_record(std::string_view text,
                     const std::function<void(int number, std::string_view line)>& line) {
  for (int number = 1; !text.empty(); ++number) {
    const std::size_t end = text.find('\n');
    std::string_view record = text.substr(0, end);
    if (!record.empty() && record.back() == '\r') record.remove_suffix(1);
    record = trim_blanks(record);
    text.remove_prefix(end == std::string_view::npos ? text.size() : end + 1);
    if (!record.empty() && record.front() != '#') line(number, record);
  }
}

void add_records(const std::string& path, std::string_view header,
                 const std::function<std::vector<std::string>(std::string_view text)>& more) {
  const fs::path state_folder = fs::path(path).parent_path();
  if (const std::error_code error = make_folders(state_folder)) {
    throw Failure(state_folder.string() + ": " + error.message());
  }
  const fs::path file = follow_links(path);
  const fs::path folder = file.parent_path();
  const Fd lock(open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (lock.get() < 0) throw Failure(folder.string() + ": " + errno_text(errno));
  // Two games that end at once take turns. A file system without locks still gets the
  // merge, which narrows the race to the moment of the rename.
  const bool locked = [&] {
    int result = 0;
    while ((result = flock(lock.get(), LOCK_EX)) != 0 && errno == EINTR) {
    }
    return result == 0;
  }();
  const std::string temporary_prefix = "." + file.filename().string() + "-";
  if (locked) remove_stale_temporaries(folder, temporary_prefix);

  RecordFileText old = read_record_file(file);
  if (old.exists && access(file.c_str(), W_OK) != 0) throw Failure(file.string() + " is read-only");
  const std::vector<std::string> records = more(old.text);
  if (records.empty()) return;

  std::string text = old.text.empty() ? std::string(header) : std::move(old.text);
  const std::string_view line_end = line_end_of(text);
  if (!text.empty() && text.back() != '\n') text += line_end;
  for (const std::string& record : records) {
    text += record;
    text += line_end;
  }

  std::string temporary = (folder / (temporary_prefix + "XXXXXX")).string();
  Fd out(mkostemp(temporary.data(), O_CLOEXEC));
  if (out.get() < 0) throw Failure(folder.string() + ": " + errno_text(errno));
  const bool written = fchmod(out.get(), old.mode) == 0 && write_all(out.get(), text) &&
                       fsync(out.get()) == 0 && close(out.release()) == 0;
  if (!written || rename(temporary.c_str(), file.c_str()) != 0) {
    const int error = errno;
    unlink(temporary.c_str());
    throw Failure(file.string() + ": " + errno_text(error));
  }
  fsync(lock.get());  // the rename itself reaches the disk
}

}  // namespace cooldad
