// Drives the terminal backend through a fixed sequence of screens for the pseudo-terminal
// test: logs every key it gets and every screen it shows to the file given as argument.
//   terminal_probe LOG [--sound | --console]
// Keys: n shows the next screen, p pauses 60 seconds (a key ends it), q quits.
// With --console the screens come from the console: its scene, a key, then one answer read
// after "Name? ", then a key.
#include <unistd.h>

#include <csignal>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>

#include "backends/audio/device_speaker.h"
#include "backends/terminal/terminal_platform.h"
#include "platform/speaker.h"
#include "terminal_probe/probe_scenes.h"

namespace {

using cooldad::Key;
using cooldad::KeyKind;

// There is no default case, so a compiler that checks enum switches can point out a missing kind;
// the last return covers values outside the enum.
std::string key_name(const Key& key) {
  switch (key.kind) {
    case KeyKind::character:
      return std::string("char ") + key.ch;
    case KeyKind::enter:
      return "enter";
    case KeyKind::backspace:
      return "backspace";
    case KeyKind::del:
      return "del";
    case KeyKind::insert:
      return "insert";
    case KeyKind::left:
      return "left";
    case KeyKind::right:
      return "right";
    case KeyKind::home:
      return "home";
    case KeyKind::end:
      return "end";
    case KeyKind::escape:
      return "escape";
    case KeyKind::brk:
      return "brk";
    case KeyKind::other:
      return "other";
    case KeyKind::closed:
      return "closed";
  }
  return "?";
}

// Must be open before the first log_line() call; main() sees to that.
FILE* g_log = nullptr;
bool g_console = false;

void log_line(const std::string& line) {
  std::fprintf(g_log, "%s\n", line.c_str());
  // Flushing each line lets a reader follow the log while the probe runs, and keeps the lines when
  // a raised signal ends the process without flushing stdio.
  std::fflush(g_log);
}

int run_console(cooldad::Platform& platform) {
  cooldad::Console console(platform);
  try {
    cooldad::probe::console_scene(console);
    console.present();
    log_line("shown scene");
    console.wait_for_any_key();
    // The argument is evaluated first, so this line appears only once the answer has been read.
    log_line("answer " + console.read_answer("Name"));
    console.present();
    log_line("shown answer");
    console.wait_for_any_key();
  } catch (const cooldad::IllegalFunctionCall&) {
    log_line("too small");
    return 1;
  }
  return 0;
}

// Returns 0 after q, 1 when the size is not granted and 3 when the input closes; main() logs the
// number and exits with it.
int run(cooldad::Platform& platform) {
  if (g_console) return run_console(platform);
  const cooldad::TermSize size = platform.size();
  log_line("ready " + std::to_string(size.rows) + "x" + std::to_string(size.cols) + " pid " +
           std::to_string(getpid()));
  if (!platform.request_size({cooldad::kRows, cooldad::kCols})) {
    log_line("too small");
    return 1;
  }
  int scene = 1;
  platform.present(cooldad::probe::probe_scene(scene));
  log_line("shown 1");
  for (;;) {
    // A wait may end without a key; the inner loop then finds nothing and the probe waits again.
    platform.wait(std::nullopt);
    while (auto key = platform.next_key()) {
      log_line("key " + key_name(*key));
      if (key->kind == KeyKind::closed) return 3;
      if (*key == Key::chr('q')) return 0;
      // After the last scene, n is still logged but shows nothing new.
      if (*key == Key::chr('n') && scene < cooldad::probe::kSceneCount) {
        platform.present(cooldad::probe::probe_scene(++scene));
        log_line("shown " + std::to_string(scene));
      }
      if (*key == Key::chr('p')) {
        log_line("pausing");
        // The loop below checks the time again because a wait may return early. Its test consumes
        // the key that ends the pause, so that key gets no log line and a q there does not quit.
        const cooldad::Nanos deadline = platform.now() + 60'000'000'000;
        while (!platform.next_key() && platform.now() < deadline) platform.wait(deadline);
        log_line("paused");
      }
    }
  }
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) {
    std::fprintf(stderr, "usage: terminal_probe LOG [--sound | --console]\n");
    return 2;
  }
  g_log = std::fopen(argv[1], "a");
  if (g_log == nullptr) {
    std::perror(argv[1]);
    return 2;
  }
  // Declared before the platform, which is built with a reference to it, so on every return the
  // platform is destroyed first.
  std::unique_ptr<cooldad::Speaker> speaker;
  if (argc > 2 && std::strcmp(argv[2], "--sound") == 0) {
    speaker = std::make_unique<cooldad::DeviceSpeaker>();
  } else {
    speaker = std::make_unique<cooldad::NullSpeaker>();
  }
  g_console = argc > 2 && std::strcmp(argv[2], "--console") == 0;
  std::unique_ptr<cooldad::Platform> platform;
  try {
    platform = cooldad::make_terminal_platform(*speaker);
  } catch (const cooldad::Failure& refused) {
    std::fprintf(stderr, "cooldad: %s\n", refused.what());
    log_line("refused");
    return 1;
  }
  int status = 0;
  try {
    status = run(*platform);
  } catch (const cooldad::SignalExit& exit) {
    log_line("signal " + std::to_string(exit.signal));
    // The terminal is put back before the signal is raised again, since its default action
    // normally ends the process here and the parent then sees a death by signal. The return is
    // reached only if raise() comes back; for signal 2 it would give 130.
    platform->restore();
    platform.reset();
    speaker->close();
    std::signal(exit.signal, SIG_DFL);
    std::raise(exit.signal);
    return 128 + exit.signal;
  }
  platform->restore();
  platform.reset();
  speaker->close();
  log_line("exit " + std::to_string(status));
  // Reported after the terminal is restored, so the message lands on the normal screen. A sound
  // problem leaves the exit status as it is.
  if (const std::string problem = speaker->problem(); !problem.empty()) {
    std::fprintf(stderr, "cooldad: played without sound: %s\n", problem.c_str());
  }
  return status;
}
