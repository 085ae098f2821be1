// The terminal backend in a pseudo-terminal of 80x43:
//  - bytes sent to the terminal for a scripted sequence, against the least a whole repaint
//    on every present would send (a byte a cell);
//  - CPU time used while the game sits in a 10-second pause and in a waiting read.
// Prints the figures; takes about 25 seconds.
#include <poll.h>
#include <pty.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <array>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "backends/terminal/terminal_platform.h"
#include "console/console.h"

namespace {

using cooldad::Console;

double cpu_seconds(const rusage& usage) {
  return static_cast<double>(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
         static_cast<double>(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
}

double cpu_now() {
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  return cpu_seconds(usage);
}

double wall_now() {
  return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

// Something like the game's opening: the title lines one by one, then a story passage that
// scrolls the text rows many times over, in a few colour changes.
int scripted_sequence(Console& console) {
  int presents = 0;
  auto line = [&](const std::string& text) {
    console.write_line(text);
    console.present();
    ++presents;
  };
  console.set_colors(0, 1);
  console.clear_screen();
  console.set_text_mode();
  console.present();
  ++presents;
  line("GET READY MOTHERFUCKERS");
  line("");
  line("ITS QUORVAN 2017");
  line("en hallo aan al mijn belgische fans!");
  console.move_cursor(6, 3);
  line("TOPICS: Goosing Up / Your Mom / On IRC");
  line("...wait");
  console.move_cursor(6, 3);
  line("TOPICS: Zombie / Werewolves / ...boobies");
  line(std::string(21, ' '));
  console.set_colors(15, 1);
  console.clear_screen();
  for (int i = 0; i < 120; ++i) {
    if (i % 30 == 0) console.set_colors(i / 30 + 10, i / 30);
    line("Line " + std::to_string(i) +
         " of a passage that runs on and on about the apocalypse, dad jokes and the grill.");
  }
  return presents;
}

// Runs `child` on the slave side of an 80x43 pseudo-terminal; returns the bytes the child
// sent to the terminal. Lines the child writes to `report` are printed. If `key_after_ready`
// is set, a key is typed that many seconds after the child reports "reading".
long run_in_pty(void (*child)(int report_fd), double key_after_ready, rusage* child_usage,
                std::string* report_text = nullptr) {
  std::array<int, 2> report{};
  if (pipe(report.data()) != 0) std::exit(1);
  winsize size{};
  size.ws_row = 43;
  size.ws_col = 80;
  int master = -1;
  const pid_t pid = forkpty(&master, nullptr, nullptr, &size);
  if (pid < 0) {
    std::perror("forkpty");
    std::exit(1);
  }
  if (pid == 0) {
    close(report[0]);
    setenv("TERM", "xterm-256color", 1);
    child(report[1]);
    _exit(0);
  }
  close(report[1]);
  long bytes = 0;
  double type_at = -1;
  std::string pending;
  bool report_open = true;
  for (;;) {
    std::array<pollfd, 2> fds{{{master, POLLIN, 0}, {report[0], POLLIN, 0}}};
    int timeout = -1;
    if (type_at > 0) timeout = std::max(0, static_cast<int>((type_at - wall_now()) * 1000));
    poll(fds.data(), report_open ? 2 : 1, timeout);
    if (type_at > 0 && wall_now() >= type_at) {
      type_at = -1;
      [[maybe_unused]] const ssize_t n = write(master, "x\r", 2);
    }
    std::array<char, 65536> buffer{};
    if ((fds[0].revents & (POLLIN | POLLHUP | POLLERR)) != 0) {
      const ssize_t n = read(master, buffer.data(), buffer.size());
      if (n <= 0) break;  // the child closed the terminal
      bytes += n;
    }
    if (report_open && (fds[1].revents & (POLLIN | POLLHUP)) != 0) {
      const ssize_t n = read(report[0], buffer.data(), buffer.size());
      if (n <= 0) {
        report_open = false;
        continue;
      }
      pending.append(buffer.data(), static_cast<std::size_t>(n));
      for (std::size_t end; (end = pending.find('\n')) != std::string::npos;) {
        const std::string text = pending.substr(0, end);
        pending.erase(0, end + 1);
        if (text == "reading") {
          type_at = wall_now() + key_after_ready;
        } else if (report_text != nullptr) {
          *report_text += text;
        } else {
          std::printf("%s\n", text.c_str());
        }
      }
    }
  }
  // What the child reported last, after it gave the terminal back.
  if (report_open) {
    std::array<char, 4096> buffer{};
    for (ssize_t n; (n = read(report[0], buffer.data(), buffer.size())) > 0;) {
      pending.append(buffer.data(), static_cast<std::size_t>(n));
    }
    std::printf("%s", pending.c_str());
  }
  int status = 0;
  wait4(pid, &status, 0, child_usage);
  close(master);
  close(report[0]);
  return bytes;
}

void say(int fd, const std::string& text) {
  const std::string line = text + "\n";
  [[maybe_unused]] const ssize_t n = write(fd, line.data(), line.size());
}

std::unique_ptr<cooldad::Platform> open_terminal() {
  static cooldad::NullSpeaker silence;
  try {
    return cooldad::make_terminal_platform(silence);
  } catch (const cooldad::Failure& refused) {
    std::fprintf(stderr, "%s\n", refused.what());
    _exit(1);
  }
}

void bytes_child(int report_fd) {
  auto platform = open_terminal();
  Console console(*platform);
  const int presents = scripted_sequence(console);
  platform->restore();
  say(report_fd, std::to_string(presents));
}

void cpu_child(int report_fd) {
  auto platform = open_terminal();
  Console console(*platform);
  console.set_text_mode();
  console.write_line("waiting");
  console.present();

  double cpu = cpu_now();
  double wall = wall_now();
  console.pause(10);
  const double pause_cpu = cpu_now() - cpu;
  const double pause_wall = wall_now() - wall;

  say(report_fd, "reading");
  cpu = cpu_now();
  wall = wall_now();
  const std::string answer = console.read_answer("");
  const double read_cpu = cpu_now() - cpu;
  const double read_wall = wall_now() - wall;
  platform->restore();

  std::array<char, 256> line{};
  std::snprintf(line.data(), line.size(),
                "pause(10): %.3f s of CPU in %.2f s (%.4f %% of one core)", pause_cpu, pause_wall,
                100 * pause_cpu / pause_wall);
  say(report_fd, line.data());
  std::snprintf(line.data(), line.size(),
                "waiting read_answer: %.3f s of CPU in %.2f s (%.4f %% of one core), answer \"%s\"",
                read_cpu, read_wall, 100 * read_cpu / read_wall, answer.c_str());
  say(report_fd, line.data());
}

}  // namespace

int main() {
  std::setvbuf(stdout, nullptr, _IOLBF, 0);
  rusage usage{};
  std::printf("Bytes sent to an 80x43 xterm-256color pseudo-terminal for a scripted sequence\n");
  std::printf("(title lines, then 120 lines of scrolling text, one present per line):\n");
  std::string presents;
  const long diff = run_in_pty(bytes_child, 0, &usage, &presents);
  const long full = std::stol(presents) * 80 * 43;
  std::printf("  bytes: %ld in %s presents (child CPU %.3f s)\n", diff, presents.c_str(),
              cpu_seconds(usage));
  std::printf("  %.1f %% of the %ld bytes of a whole repaint on every present at the least\n\n",
              100.0 * static_cast<double>(diff) / static_cast<double>(full), full);

  std::printf("CPU while waiting (getrusage in the child, in a pseudo-terminal):\n");
  run_in_pty(cpu_child, 10.0, &usage);
  std::printf("bench itself: %.3f s of CPU\n", cpu_now());
  std::printf("whole child (start, 10 s pause, 10 s read, exit): %.3f s of CPU\n",
              cpu_seconds(usage));
  return 0;
}
