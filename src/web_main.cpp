// The game in a web page: start screen, the whole run, then the closing screen.
#include "game/run.h"
#include "platform/web/web_platform.h"

int main() {
  cooldad::web_wait_for_start();
  int status = 0;
  {
    cooldad::WebPlatform platform;
    status = cooldad::run_program(platform, cooldad::RunHooks{.observer = &platform.observer()});
  }
  cooldad::web_show_ended(status);
  return status;
}
