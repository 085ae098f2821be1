// Keeps the sound libraries' messages off the game's screen, each through its own means of
// logging; standard error itself is never touched, as the game may write there meanwhile.
#pragma once

namespace cooldad {

// SDL's log, alsa-lib's error handler and libpulse's log target, for those of the libraries
// the process has loaded so far (call it again once a library may have loaded more).
void quiet_sound_libraries();

}  // namespace cooldad
