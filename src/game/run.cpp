#include "game/run.h"

#include "console/console.h"
#include "console/sound.h"
#include "game/game.h"

namespace cooldad {

namespace {

// Ends the run: sound off, the console back in the mode it started in, the terminal given back.
void finish(Console& console, Sound& sound) {
  sound.stop();
  console.restore_mode();
  console.present();
  console.platform().restore();
}

// "Hit any key to return to system", one key.
void hit_any_key(Console& console) {
  console.write_line("Hit any key to return to system");
  console.wait_for_any_key();
}

}  // namespace

int run_program(Platform& platform, Speaker& speaker, const RunHooks& hooks) {
  Console console(platform, hooks.observer);
  Sound sound(console, speaker);
  Game game(console, sound, story_graph(), hooks);
  int status = kExitEnd;
  try {
    try {
      try {
        console.set_colors(kTitleFg, kTitleBg);
        console.clear_screen();
        console.set_text_mode();
        game.title_sequence();
        game.run_story();
      } catch (const IllegalFunctionCall& failure) {
        sound.stop();
        if (console.screen().cursor_col != 1) console.write_line("");
        console.write_line("Illegal function call in " + failure.where);
        hit_any_key(console);
        status = kExitFailure;
      }
    } catch (const BreakPressed& brk) {  // in the game, or while a key is waited for after it
      sound.stop();
      console.write_line("*Break*");
      if (!brk.by_signal) hit_any_key(console);
      status = kExitBreak;
    }
  } catch (const TerminalClosed&) {
    status = kExitFailure;
  } catch (...) {  // a signal, or the simulated machine running out of input
    if (hooks.on_end) hooks.on_end(game.ending_title(), console.screen());
    finish(console, sound);
    throw;
  }
  if (hooks.on_end) hooks.on_end(game.ending_title(), console.screen());
  finish(console, sound);
  return status;
}

}  // namespace cooldad
