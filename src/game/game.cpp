/*
 * Plays the story graph node by node. run_story looks up an id, run_node performs that node's
 * steps, takes an answer where its kind calls for one and returns the next id, until kEndScreen
 * hands over to end_screen. Answers are reported in two halves through leaving_: leave stores the
 * answer taken, and reached, called at the next stop, adds where it led and tells the hook. At a
 * stop, reached must therefore come before leave.
 */
#include "game/game.h"

#include <random>
#include <utility>

namespace cooldad {

namespace {

char upper(char c) {
  return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c;
}

// The tunes of the end screen.
constexpr std::string_view kFirstTune = "T120<<e8e8f8g8g8f8e8d8c8c8d8e8e8d12d4";
// Sets no tempo or octave of its own, unlike the first tune, so it relies on the TuneState left by
// what played before.
constexpr std::string_view kSecondTune = "e8e8f8g8g8f8e8d8c8c8d8e8d8c12c4";
constexpr std::string_view kThirdTune = "d8d8e8c8d8e12f12e8c8d8e12f12e8d8c8d8p8";

// What the reads wait for, said before their prompt by views that caption.
constexpr std::string_view kCueAnything = "[Type anything, then press Enter]";
constexpr std::string_view kCueNumber = "[Answer with a number]";
constexpr std::string_view kCueEnd = "[Press Enter to end]";

}  // namespace

std::string answer_cue(std::string_view letters) {
  // A comma after every letter but the last: a voice reads "a," as the letter, "a" as a word.
  if (letters.size() == 1) return std::string("[Type ") + letters[0] + ", then press Enter]";
  std::string cue = "[Answer ";
  for (std::size_t i = 0; i < letters.size(); ++i) {
    if (i > 0) cue += i + 1 == letters.size() ? ", or " : ", ";
    cue += letters[i];
  }
  return cue + "]";
}

char match_answer(std::string_view answer, std::string_view letters) {
  // Only a single character can match: an empty answer or "ab" gives 0, and ask_question then asks
  // again.
  for (char letter : letters) {
    if (answer.size() == 1 && (answer[0] == letter || answer[0] == upper(letter))) return letter;
  }
  return 0;
}

// Compares exactly, which float allows for whole numbers this small: 4 and 5 give 1, but 3.5 and
// 4.5 match nothing and give 6. The result indexes both kPortalRanges and the node's targets, so
// all three must keep one order.
std::size_t portal_target(float n) {
  if (n <= 3.0F) return 0;
  if (n == 5.0F || n == 4.0F) return 1;
  if (n == 6.0F) return 2;
  if (n == 7.0F) return 3;
  if (n == 8.0F) return 4;
  if (n == 138.0F) return 5;
  return 6;
}

int timer_destination(int seconds_since_midnight) {
  std::mt19937 generator(static_cast<std::mt19937::result_type>(seconds_since_midnight));
  // One draw over [0, 1): a 32-bit value over 2^32 can never reach 1.
  const double r = static_cast<double>(generator()) / 4294967296.0;
  // Truncation gives 0-19 before the 1 is added: r = 0.5 gives 11 and the largest r gives 20. The
  // standard fixes mt19937's output, so the same second leads to the same destination.
  return static_cast<int>(20.0 * r) + 1;
}

// Keeps references to all four arguments, so they must outlive the game; a temporary RunHooks
// would dangle.
Game::Game(Console& console, Sound& sound, const StoryGraph& graph, const RunHooks& hooks)
    : console_(console), sound_(sound), graph_(graph), hooks_(hooks) {}

void Game::run_steps(const std::vector<Step>& steps) {
  for (const Step& step : steps) {
    switch (step.op) {
      case Op::clear:
        console_.clear_screen();
        break;
      case Op::text:
        console_.write_text(step.text);
        break;
      case Op::line:
        console_.write_line(step.text);
        break;
      case Op::empty_lines:
        for (int i = 0; i < step.count; ++i) console_.write_line("");
        break;
      case Op::pause:
        console_.pause(step.seconds);
        break;
      case Op::colors:
        console_.set_colors(step.fg, step.bg);
        break;
      case Op::tone:
        sound_.tone(step.freq, step.ticks);
        break;
      case Op::sweep:
        if (step.low <= step.high) sound_.sweep(step.low, step.high);  // rising only
        break;
    }
  }
}

void Game::reached(std::string_view id) {
  // Nothing is pending at the first stop of a run, before any answer.
  if (!leaving_) return;
  leaving_->to = std::string(id);
  if (hooks_.on_explored) hooks_.on_explored(*leaving_);
  leaving_.reset();
}

void Game::leave(std::string_view id, std::string answer) {
  leaving_ = ExploredStep{std::string(id), std::move(answer), {}};
}

char Game::ask_question(const StoryNode& node) {
  std::string letters;
  for (const Choice& c : node.choices) letters.push_back(c.letter);
  const std::string_view message =
      node.reprompt == Reprompt::long_message ? reprompt_long : reprompt_short;
  // Comes before the read, so the hook hears of the previous answer without waiting for this one.
  reached(node.id);
  const std::string cue = answer_cue(letters);
  std::string answer = console_.read_answer("", cue);
  for (;;) {
    if (const char letter = match_answer(answer, letters)) return letter;
    answer = console_.read_answer(message, cue);
  }
}

std::string_view Game::run_node(const StoryNode& node) {
  if (hooks_.on_node) hooks_.on_node(node.id);
  run_steps(node.opening);
  run_steps(node.text);
  for (std::string_view label : node.options) console_.write_line(label);
  switch (node.kind) {
    case Kind::question:
      if (node.mode == AnswerMode::any) {
        reached(node.id);
        console_.read_answer("", kCueAnything);
        leave(node.id, std::string(kAnyAnswer));
        return node.next;
      } else {
        const char letter = ask_question(node);
        leave(node.id, std::string(1, letter));
        for (const Choice& c : node.choices) {
          if (c.letter == letter) return c.next;
        }
      }
      return {};
    case Kind::passage:
      run_steps(node.then);
      return node.next;
    case Kind::ending:
      run_steps(node.then);
      // Set before end_screen runs, which takes the title and the reported id from it.
      ending_ = &node;
      return kEndScreen;
    case Kind::special:
      if (node.special == Special::portal) {
        reached(node.id);
        const std::size_t range = portal_target(console_.read_number("", kCueNumber));
        leave(node.id, std::string(kPortalRanges.at(range).key));
        run_steps(node.then);
        return node.targets.at(range);
      }
      run_steps(node.then);
      {
        // The clock is read after the node's steps, so time spent in them shifts the seed.
        const int destination = timer_destination(console_.platform().seconds_since_midnight());
        reached(node.id);
        leave(node.id, std::to_string(destination));
        // Destinations count from 1, targets from 0: 20 picks index 19, and at() throws if the
        // node has fewer targets.
        return node.targets.at(static_cast<std::size_t>(destination - 1));
      }
  }
  return {};
}

void Game::run_story(std::string_view start) {
  std::string_view id = start;
  while (id != kEndScreen) {
    const StoryNode* node = graph_.find(id);
    // run_program catches this, shows the message and ends with kExitFailure.
    if (node == nullptr) throw IllegalFunctionCall{"story: no node " + std::string(id)};
    id = run_node(*node);
  }
  end_screen();
}

void Game::end_screen() {
  if (hooks_.on_node) hooks_.on_node(kEndScreen);
  console_.write_line("");
  console_.write_text("THE ");
  console_.write_text(ending_title());
  console_.write_line(" END");
  // ending_ is still null if the story gets to kEndScreen without an ending node, for instance by
  // starting there.
  if (ending_ != nullptr) reached(ending_->id);
  if (hooks_.on_end_screen && ending_ != nullptr) hooks_.on_end_screen(*ending_);
  // play_tune returns shortly before the tune ends, so the next lines can appear while its last
  // step still sounds.
  sound_.play_tune(kFirstTune);
  console_.write_line("");
  console_.write_line("and yes im aware that the _ ending end is redundant.");
  sound_.play_tunes({kSecondTune, kThirdTune, kSecondTune});
  console_.read_answer("", kCueEnd);
}

}  // namespace cooldad
