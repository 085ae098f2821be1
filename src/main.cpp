// cooldad: a branching comic text adventure for the terminal.
#include <array>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <exception>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "endings_store.h"
#include "game/run.h"
#include "game/wait_for_size.h"
#include "backends/audio/sdl_audio.h"
#include "backends/plain/plain_platform.h"
#include "backends/posix/posix_kit.h"
#include "platform/speaker.h"
#include "backends/terminal/terminal_platform.h"
#include "version.h"

namespace {

constexpr const char* kVersion = "cooldad " COOLDAD_VERSION "\n";

constexpr const char* kHelp =
    "Usage: cooldad [OPTION]...\n"
    "A branching comic text adventure. Without options it plays full screen in a\n"
    "terminal of at least 80x43.\n"
    "\n"
    "  --plain                 play as lines of text on standard input and output\n"
    "  --fast                  with --plain: pauses and tones take no time, no sound\n"
    "  --mute                  open no sound device; the timing stays the same\n"
    "  --no-captions           in plain text: no line in parentheses for long sounds\n"
    "  --time-of-day HH:MM:SS  the time of day at the start, running on from there\n"
    "                          with the game's clock; the timer's jump reads it\n"
    "  --wait-for-size         in a smaller terminal: wait until it is made 80x43,\n"
    "                          or press P to play plain text in it, q to quit\n"
    "  --endings               list the endings you have found and exit\n"
    "  --help                  show this help and exit\n"
    "  --version               show the version and exit\n"
    "\n"
    "The endings you reach are kept in $XDG_STATE_HOME/cooldad/endings, by default\n"
    "~/.local/state/cooldad/endings; remove that file to start the collection again.\n"
    "Games with --fast are not recorded.\n";

struct Options {
  bool plain = false;
  bool fast = false;
  bool mute = false;
  bool captions = true;
  bool wait_for_size = false;
  bool endings = false;
  std::optional<int> time_of_day;
};

// "HH:MM:SS" from 00:00:00 to 23:59:59 as seconds since midnight.
std::optional<int> parse_time_of_day(std::string_view text) {
  if (text.size() != 8 || text[2] != ':' || text[5] != ':') return std::nullopt;
  std::array<int, 3> fields{};
  for (std::size_t i = 0; i < fields.size(); ++i) {
    const char hi = text[3 * i];
    const char lo = text[3 * i + 1];
    if (hi < '0' || hi > '9' || lo < '0' || lo > '9') return std::nullopt;
    fields[i] = (hi - '0') * 10 + (lo - '0');
  }
  if (fields[0] > 23 || fields[1] > 59 || fields[2] > 59) return std::nullopt;
  return fields[0] * 3600 + fields[1] * 60 + fields[2];
}

// The speaker the backends are handed. Its device starts only once the platform is set up:
// the sound libraries may mute standard error while they start, and an error of the
// platform's must be seen.
class LateSpeaker final : public cooldad::Speaker {
 public:
  void start(std::unique_ptr<cooldad::Speaker> device) { device_ = std::move(device); }
  void schedule(const cooldad::SoundStep& step) override {
    if (device_) device_->schedule(step);
  }
  void stop() override {
    if (device_) device_->stop();
  }
  void close() override {
    if (device_) device_->close();
  }
  [[nodiscard]] std::string problem() const override {
    return device_ ? device_->problem() : std::string();
  }

 private:
  std::unique_ptr<cooldad::Speaker> device_;
};

// Writes `text` on standard output, as --help and --version do; the exit status. A write
// that fails is said on standard error, except into a closed pipe, which is quiet.
int print(const char* text) {
  std::signal(SIGPIPE, SIG_IGN);
  if (std::fputs(text, stdout) >= 0 && std::fflush(stdout) == 0) return 0;
  if (errno != EPIPE) std::fprintf(stderr, "cooldad: write error: %s\n", std::strerror(errno));
  return 1;
}

// `--endings`: the collection, without a title not yet found.
int show_endings() {
  const std::string path = cooldad::endings_path_from_environment();
  cooldad::EndingsOnDisk collection;
  if (path.empty()) {
    collection.problem = "neither XDG_STATE_HOME nor HOME is set, so there is no collection";
  } else {
    collection = cooldad::read_endings(path);
  }
  const int written = print(
      cooldad::endings_report(collection.found, cooldad::story_endings(cooldad::story_graph()))
          .c_str());
  if (collection.problem.empty() || written != 0) return written;
  std::fprintf(stderr, "cooldad: %s\n", collection.problem.c_str());
  return path.empty() ? 0 : 1;
}

int usage_error(const std::string& message) {
  std::fprintf(stderr, "cooldad: %s (cooldad --help lists the options)\n", message.c_str());
  return 2;
}

// --wait-for-size on the terminal platform: an exit status when the player quit there, none
// when the game is to be played (the platform reset if in plain text).
std::optional<int> wait_for_terminal_size(std::unique_ptr<cooldad::Platform>& platform) {
  cooldad::SizeChoice choice{};
  try {
    choice = cooldad::wait_for_size(*platform, {cooldad::kRows, cooldad::kCols});
  } catch (const cooldad::SignalExit& exit) {
    platform.reset();
    std::signal(exit.signal, SIG_DFL);
    std::raise(exit.signal);
    return 1;
  }
  if (choice == cooldad::SizeChoice::play) return std::nullopt;
  platform.reset();
  switch (choice) {
    case cooldad::SizeChoice::plain:
      return std::nullopt;
    case cooldad::SizeChoice::quit:
      return 0;
    case cooldad::SizeChoice::brk:
      return cooldad::kExitBreak;
    default:
      return cooldad::kExitFailure;
  }
}

}  // namespace

int main(int argc, char** argv) {
  // Before anything opens a descriptor: none may take the number of a closed standard one.
  const cooldad::ClosedStandardStreams closed = cooldad::fill_closed_standard_streams();
  Options options;
  for (int i = 1; i < argc; ++i) {
    const std::string_view arg = argv[i];
    if (arg == "--help") return print(kHelp);
    if (arg == "--version") return print(kVersion);
    if (arg == "--") {
      if (i + 1 < argc)
        return usage_error("unexpected argument '" + std::string(argv[i + 1]) + "'");
      break;
    }
    if (arg == "--plain") {
      options.plain = true;
    } else if (arg == "--fast") {
      options.fast = true;
    } else if (arg == "--mute") {
      options.mute = true;
    } else if (arg == "--no-captions") {
      options.captions = false;
    } else if (arg == "--wait-for-size") {
      options.wait_for_size = true;
    } else if (arg == "--endings") {
      options.endings = true;
    } else if (arg == "--time-of-day" || arg.rfind("--time-of-day=", 0) == 0) {
      std::string_view value;
      if (arg == "--time-of-day") {
        if (i + 1 >= argc) return usage_error("--time-of-day needs a time, HH:MM:SS");
        value = argv[++i];
      } else {
        value = arg.substr(std::strlen("--time-of-day="));
      }
      options.time_of_day = parse_time_of_day(value);
      if (!options.time_of_day) {
        return usage_error("--time-of-day wants HH:MM:SS from 00:00:00 to 23:59:59, not '" +
                           std::string(value) + "'");
      }
    } else if (arg.size() < 2 || arg[0] != '-') {
      return usage_error("unexpected argument '" + std::string(arg) + "'");
    } else {
      return usage_error("unknown option '" + std::string(arg) + "'");
    }
  }
  if (options.endings) return show_endings();
  if (options.fast && !options.plain) return usage_error("--fast works only with --plain");

  LateSpeaker speaker;  // outlives the platform
  std::unique_ptr<cooldad::Platform> platform;
  cooldad::PlainPlatform* plain = nullptr;
  if (!options.plain) {
    std::string error;
    cooldad::TerminalOptions terminal;
    terminal.time_of_day = options.time_of_day;
    platform = cooldad::make_terminal_platform(error, speaker, terminal);
    if (!platform) {
      std::fprintf(stderr, "%s\n", error.c_str());
      return 1;
    }
    if (options.wait_for_size) {
      const std::optional<int> status = wait_for_terminal_size(platform);
      if (status) return *status;
      options.plain = platform == nullptr;
    }
  }
  if (options.plain) {
    auto made = cooldad::make_plain_platform(
        speaker, cooldad::PlainOptions{.fast = options.fast,
                                       .time_of_day = options.time_of_day,
                                       .captions = options.captions,
                                       .input_closed = closed.input,
                                       .output_closed = closed.output});
    if (!made) {
      std::fputs("cooldad: the plain text platform is already in use\n", stderr);
      return 1;
    }
    plain = made.get();
    platform = std::move(made);
  }

  // The device opens in the background. --fast has pauses and tones that take no time: no
  // sound for it either.
  if (options.mute || options.fast) {
    speaker.start(std::make_unique<cooldad::NullSpeaker>());
  } else {
    speaker.start(std::make_unique<cooldad::SdlAudio>());
  }

  // The ending reached goes into the collection, except in games under --fast (scripts).
  cooldad::EndingsRecorder recorder(cooldad::endings_path_from_environment());
  cooldad::RunHooks hooks;
  if (plain != nullptr) hooks.observer = &plain->observer();
  if (!options.fast) {
    hooks.on_end_screen = [&recorder](const cooldad::StoryNode& ending) {
      recorder.record(ending);
    };
  }

  int status = 0;
  int signal_number = 0;
  try {
    status = cooldad::run_program(*platform, hooks);
  } catch (const cooldad::SignalExit& exit) {
    signal_number = exit.signal;
  } catch (const std::exception& failure) {
    platform.reset();
    speaker.close();
    std::fprintf(stderr, "cooldad: internal error: %s\n", failure.what());
    return 1;
  }
  const std::vector<std::string> notes = platform->exit_notes();
  // A write that failed ends a game that had come to its end with 1 too.
  if (plain != nullptr && plain->output_failed() && status == cooldad::kExitEnd) {
    status = cooldad::kExitFailure;
  }
  platform.reset();  // the terminal given back first,
  speaker.close();   // then the sound device, in bounded time
  for (const std::string& note : notes) std::fprintf(stderr, "%s\n", note.c_str());
  // No device, one lost during the game, or a sound server that did not answer.
  if (const std::string why = speaker.problem(); !why.empty()) {
    std::fprintf(stderr, "cooldad: played without sound: %s\n", why.c_str());
  }
  // Written long before as a rule; a disk that hangs holds up the exit by a second at most.
  const std::string endings_problem = recorder.finish(std::chrono::seconds(1));
  if (!endings_problem.empty()) std::fprintf(stderr, "%s\n", endings_problem.c_str());
  // Break in plain mode: "*Break*" is written and the game ends as after Ctrl+Break.
  if (plain != nullptr && signal_number == SIGINT) return cooldad::kExitBreak;
  if (signal_number != 0) {
    std::signal(signal_number, SIG_DFL);
    std::raise(signal_number);
  }
  return status;
}
