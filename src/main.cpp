// cooldad: a branching comic text adventure for the terminal.
#include <algorithm>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <exception>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "backends/audio/device_speaker.h"
#include "backends/plain/plain_platform.h"
#include "backends/posix/posix_kit.h"
#include "backends/terminal/terminal_platform.h"
#include "endings_store.h"
#include "game/run.h"
#include "game/story_map.h"
#include "game/wait_for_size.h"
#include "map_store.h"
#include "options.h"
#include "platform/speaker.h"
#include "version.h"

namespace {

constexpr const char* kVersion = "cooldad " COOLDAD_VERSION "\n";

// The speaker the run and the backends are handed (the backends silence it when they give the
// terminal back or stop for the shell). Its device starts only once the platform is set up:
// the sound libraries may mute standard error while they start, an error of the platform's
// must be seen, and a terminal that is refused opens no device.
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
// that fails is said on standard error, except into a closed pipe, which is quiet. A
// standard output that was closed at the start (now /dev/null) fails as a write to it would.
int print(const char* text, bool output_closed) {
  if (output_closed) {
    std::fprintf(stderr, "cooldad: write error: %s\n", std::strerror(EBADF));
    return 1;
  }
  std::signal(SIGPIPE, SIG_IGN);
  if (std::fputs(text, stdout) >= 0 && std::fflush(stdout) == 0) return 0;
  if (errno != EPIPE) std::fprintf(stderr, "cooldad: write error: %s\n", std::strerror(errno));
  return 1;
}

// A failure's line on standard error, if it has one.
void say(const cooldad::Failure& failure) {
  if (*failure.what() != '\0') std::fprintf(stderr, "cooldad: %s\n", failure.what());
}

// `--endings`: the collection, without a title not yet found. No collection yet is no
// failure; a file that is there and cannot be read is.
int show_endings(bool output_closed) {
  const std::string path = cooldad::endings_path_from_environment();
  cooldad::Endings collection;
  std::optional<cooldad::Failure> unread;  // why there is no collection to show
  if (path.empty()) {
    unread.emplace("neither XDG_STATE_HOME nor HOME is set, so there is no collection",
                   cooldad::kExitEnd);
  } else {
    try {
      collection = cooldad::read_endings(path);
    } catch (const cooldad::Failure& failure) {
      unread = failure;
    }
  }
  const int written =
      print(cooldad::endings_report(collection.found, cooldad::story_graph().endings()).c_str(),
            output_closed);
  if (const auto note = cooldad::skipped_lines_note(path, collection.skipped)) say(*note);
  if (!unread || written != 0) return written;
  say(*unread);
  return unread->status();
}

// `--map`: the questions seen in the games recorded, the answers tried and where they led.
int show_map(bool output_closed) {
  const std::string path = cooldad::map_path_from_environment();
  cooldad::ParsedExplored records;
  cooldad::Endings collection;
  std::optional<cooldad::Failure> unread;  // why there is no map to show
  if (path.empty()) {
    unread.emplace("neither XDG_STATE_HOME nor HOME is set, so there is no map", cooldad::kExitEnd);
  } else {
    try {
      records = cooldad::read_map(path);
      collection = cooldad::read_endings(cooldad::endings_path_from_environment());
    } catch (const cooldad::Failure& failure) {
      unread = failure;
    }
  }
  const cooldad::StoryGraph& graph = cooldad::story_graph();
  const std::vector<const cooldad::StoryNode*> endings = graph.endings();
  const int written = print(
      cooldad::map_text(cooldad::story_map(records.steps, graph),
                        cooldad::story_found(collection.found, endings).size(), endings.size())
          .c_str(),
      output_closed);
  if (const auto note = cooldad::skipped_lines_note(path, records.skipped, cooldad::kMapRecord)) {
    say(*note);
  }
  if (!unread || written != 0) return written;
  say(*unread);
  return unread->status();
}

// The same, and its exit status. A signal ends the program by that signal, once everything
// is given back.
int told(const cooldad::Failure& failure) {
  say(failure);
  if (const auto* exit = dynamic_cast<const cooldad::SignalExit*>(&failure)) {
    std::signal(exit->signal, SIG_DFL);
    std::raise(exit->signal);
  }
  return failure.status();
}

// The machine a game plays on: the speaker, and the platform (gone first). `plain` is the
// platform when it is the plain one. A game that started after waiting for the size plays
// through `guard`, which waits again whenever the terminal becomes too small and pauses the
// sound meanwhile.
struct Machine {
  LateSpeaker speaker;
  std::unique_ptr<cooldad::Platform> platform;
  cooldad::PlainPlatform* plain = nullptr;
  std::optional<cooldad::SizeGuard> guard;
  cooldad::Platform& game_platform() { return guard ? *guard : *platform; }
  cooldad::Speaker& game_speaker() {
    return guard ? *guard : static_cast<cooldad::Speaker&>(speaker);
  }
};

// Plain text on standard input and output.
void start_plain(const cooldad::Options& options, const cooldad::ClosedStandardStreams& closed,
                 Machine& machine) {
  auto made = cooldad::make_plain_platform(
      machine.speaker, cooldad::PlainOptions{.fast = options.fast,
                                             .time_of_day = options.time_of_day,
                                             .captions = options.captions,
                                             .reading_pace = options.reading_pace,
                                             .input_closed = closed.input,
                                             .output_closed = closed.output});
  machine.plain = made.get();
  machine.platform = std::move(made);
}

// --wait-for-size on the terminal platform: true when the game is to be played in plain text
// (the terminal given back). A choice other than to play or plain ends the program as a
// SizeChoiceMade.
bool wait_for_terminal_size(Machine& machine) {
  const cooldad::TermSize need{cooldad::kRows, cooldad::kCols};
  const cooldad::SizeChoice choice = cooldad::wait_for_size(*machine.platform, need);
  if (choice == cooldad::SizeChoice::play) {
    machine.guard.emplace(*machine.platform, machine.speaker, need);
    return false;
  }
  machine.platform.reset();
  if (choice == cooldad::SizeChoice::plain) return true;
  throw cooldad::SizeChoiceMade(choice);
}

// The terminal, or plain text when asked for or chosen while waiting for a size; then the
// sound.
void choose_platform(const cooldad::Options& options, const cooldad::ClosedStandardStreams& closed,
                     Machine& machine) {
  bool plain = options.plain;
  if (!plain) {
    machine.platform = cooldad::make_terminal_platform(
        machine.speaker, cooldad::TerminalOptions{.time_of_day = options.time_of_day,
                                                  .high_contrast = options.high_contrast});
    if (options.wait_for_size) plain = wait_for_terminal_size(machine);
  }
  if (plain) start_plain(options, closed, machine);
  // The device opens in the background. --fast has pauses and tones that take no time: no
  // sound for it either.
  if (options.mute || options.fast) {
    machine.speaker.start(std::make_unique<cooldad::NullSpeaker>());
  } else {
    machine.speaker.start(std::make_unique<cooldad::DeviceSpeaker>());
  }
}

// What a game keeps between games: the ending reached, and the answers taken and where they
// led, written at the end screen (the map also after a Break or a signal), except in games
// under --fast (scripts).
struct Recorders {
  cooldad::EndingsRecorder endings{cooldad::endings_path_from_environment()};
  cooldad::MapRecorder map{cooldad::map_path_from_environment()};
};

// Plays the game. P on the size message during the game starts it again in plain text.
int run(Machine& machine, const cooldad::Options& options,
        const cooldad::ClosedStandardStreams& closed, Recorders& recorders) {
  cooldad::RunHooks hooks;
  if (!options.fast) {
    hooks.on_end_screen = [&recorders](const cooldad::StoryNode& ending) {
      recorders.endings.record(ending);
      recorders.map.save();
    };
    hooks.on_explored = [&recorders](const cooldad::ExploredStep& step) {
      recorders.map.record(step);
    };
  }
  int status = cooldad::kExitEnd;
  for (bool again = true; again;) {
    again = false;
    if (machine.plain != nullptr) hooks.observer = &machine.plain->observer();
    try {
      status = cooldad::run_program(machine.game_platform(), machine.game_speaker(), hooks);
    } catch (const cooldad::SizeChoiceMade& made) {
      // The run has given the terminal back.
      machine.guard.reset();
      machine.platform.reset();
      if (made.choice != cooldad::SizeChoice::plain) throw;
      start_plain(options, closed, machine);
      again = true;
    }
  }
  return status;
}

// Gives the terminal back, then closes the sound device, and says on standard error what the
// game left to say. The status a game that came to its end ends with: a note of the
// platform's may make it a failure (a write that failed).
int report(Machine& machine, Recorders& recorders) {
  recorders.map.save();  // after a Break or a signal: what the game had reached
  const std::vector<cooldad::Failure> notes =
      machine.platform ? machine.platform->exit_notes() : std::vector<cooldad::Failure>{};
  machine.guard.reset();
  machine.platform.reset();  // the terminal given back first,
  machine.speaker.close();   // then the sound device, in bounded time
  int status = cooldad::kExitEnd;
  for (const cooldad::Failure& note : notes) {
    say(note);
    if (status == cooldad::kExitEnd) status = note.status();
  }
  // No device, one lost during the game, or a sound server that did not answer.
  if (const std::string why = machine.speaker.problem(); !why.empty()) {
    std::fprintf(stderr, "cooldad: played without sound: %s\n", why.c_str());
  }
  // Written long before as a rule; a disk that hangs holds up the exit by a second at most.
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(1);
  const auto left = [&] {
    return std::max(std::chrono::milliseconds(0),
                    std::chrono::duration_cast<std::chrono::milliseconds>(
                        deadline - std::chrono::steady_clock::now()));
  };
  if (const auto not_kept = recorders.endings.finish(left())) say(*not_kept);
  if (const auto not_kept = recorders.map.finish(left())) say(*not_kept);
  return status;
}

// What a command other than play prints.
int answer(cooldad::Options::Command command, bool output_closed) {
  switch (command) {
    case cooldad::Options::Command::help:
      return print(cooldad::help_text().c_str(), output_closed);
    case cooldad::Options::Command::version:
      return print(kVersion, output_closed);
    case cooldad::Options::Command::map:
      return show_map(output_closed);
    default:
      return show_endings(output_closed);
  }
}

}  // namespace

// Every failure, from the command line to the end of the game, reaches the one catch here.
int main(int argc, char** argv) {
  // Before anything opens a descriptor: none may take the number of a closed standard one.
  const cooldad::ClosedStandardStreams closed = cooldad::fill_closed_standard_streams();
  try {
    const cooldad::Options options = cooldad::parse_options(argc, argv);
    if (options.command != cooldad::Options::Command::play)
      return answer(options.command, closed.output);
    Machine machine;
    choose_platform(options, closed, machine);
    Recorders recorders;
    int status = cooldad::kExitFailure;
    try {
      status = run(machine, options, closed, recorders);
    } catch (const cooldad::Failure&) {
      report(machine, recorders);
      throw;
    }
    const int noted = report(machine, recorders);
    return status == cooldad::kExitEnd ? noted : status;
  } catch (const cooldad::Failure& failure) {
    return told(failure);
  } catch (const std::exception& failure) {
    std::fprintf(stderr, "cooldad: internal error: %s\n", failure.what());
    return cooldad::kExitFailure;
  }
}
