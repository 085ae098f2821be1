// Before and during the game: waits for a terminal that is too small to be made large enough,
// and offers plain text in it meanwhile (for terminals opened from a desktop menu, which are
// 80x24 and refuse to grow when asked, or grow and are shrunk again by the window manager).
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "platform/failure.h"
#include "platform/platform.h"
#include "platform/speaker.h"

namespace cooldad {

enum class SizeChoice {
  play,    // the terminal is large enough: the game starts on this platform
  plain,   // the player asked for plain text in this terminal
  quit,    // the player pressed q
  brk,     // Ctrl+C
  closed,  // the keyboard went away
};

// The message shown while the terminal is `have` and the game needs `need`, each line no
// wider than the columns shown (words are wrapped, a word longer than the width is cut).
// `at_limit`: the window grew as far as it could when asked, so only zooming out helps.
std::vector<std::string> wait_for_size_message(TermSize have, TermSize need, bool at_limit = false);

// Returns play at once if the terminal has `need` or grows to it when asked. Otherwise shows
// the message on a cleared screen, shows it again after every resize, and returns as soon as
// the terminal is large enough or the player presses P (or p) or q (or Q). A SignalExit from
// the platform passes through.
SizeChoice wait_for_size(Platform& platform, TermSize need);

// The exit status after `choice` on the message (q: 0, Ctrl+C: Break's, else a failure's).
int size_choice_status(SizeChoice choice);

// Thrown out of a SizeGuard when the player chose something other than waiting on.
struct SizeChoiceMade : Failure {
  explicit SizeChoiceMade(SizeChoice made) : Failure("", size_choice_status(made)), choice(made) {}
  SizeChoice choice;
};

// The platform and the speaker of a game that started after wait_for_size: whenever the game's own
// screen (80x43) is to be shown or waited on, or the game's size request is refused, and the
// terminal is smaller than `need`, the message shows instead and the game stands still, its clock
// and its sound paused, until the terminal is large enough again (the game's screen back as it was)
// or the player chooses: then SizeChoiceMade is thrown, and the guard passes everything on from
// then on.
class SizeGuard final : public Platform, public Speaker {
 public:
  SizeGuard(Platform& inner, Speaker& speaker, TermSize need)
      : inner_(inner), speaker_(speaker), need_(need) {}

  Nanos now() override { return inner_.now() - paused_; }
  void wait(std::optional<Nanos> deadline) override;
  std::optional<Key> next_key() override;
  void present(const Screen& screen) override;
  TermSize size() override { return inner_.size(); }
  ScreenMode initial_mode() override { return inner_.initial_mode(); }
  bool request_size(TermSize want) override;
  void wait_for_key_or_resize(TermSize seen, std::optional<Nanos> deadline) override;
  int seconds_since_midnight() override { return inner_.seconds_since_midnight(); }
  void restore() override;
  std::vector<Failure> exit_notes() override { return inner_.exit_notes(); }

  void schedule(const SoundStep& step) override;
  void stop() override;
  void close() override { speaker_.close(); }
  [[nodiscard]] std::string problem() const override { return speaker_.problem(); }

 private:
  void hold_while_small();
  void hold();
  [[nodiscard]] std::optional<Nanos> inner_time(std::optional<Nanos> at) const;

  Platform& inner_;
  Speaker& speaker_;
  TermSize need_;
  Nanos paused_ = 0;              // the inner clock's time spent holding
  std::optional<Screen> game_;    // the game's screen, last presented
  std::vector<SoundStep> sound_;  // steps not yet over, on the game's clock
  bool done_ = false;
};

}  // namespace cooldad
