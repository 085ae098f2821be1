// A private PulseAudio server for tests (a null sink "tap", mono at 48 kHz) in a scratch
// directory of its own, and the environment that leads a client to it.
#pragma once

#include <sys/types.h>
#include <unistd.h>

#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <system_error>

#include "process_support.h"

namespace cooldad {

class PrivateSoundServer {
 public:
  // Empty if it is ready; otherwise why not (a tool missing, or the server's log).
  std::string start() {
    for (const char* tool : {"pulseaudio", "pactl", "parecord"}) {
      if (command_output(std::string("command -v ") + tool).empty()) {
        return std::string(tool) + " is not installed";
      }
    }
    std::string pattern =
        (std::filesystem::temp_directory_path() / "cooldad-server-XXXXXX").string();
    if (mkdtemp(pattern.data()) == nullptr) return "no scratch directory";
    dir_ = pattern;
    for (const char* sub : {"home", "xdg/pulse", "config"}) {
      std::filesystem::create_directories(dir_ / sub);
    }
    env_ = "HOME='" + (dir_ / "home").string() + "' XDG_RUNTIME_DIR='" + (dir_ / "xdg").string() +
           "' XDG_CONFIG_HOME='" + (dir_ / "config").string() + "' PULSE_SERVER='" + address() +
           "'";
    command_output("env " + env_ +
                   " pulseaudio --daemonize=no --system=false --exit-idle-time=-1 -n "
                   "--use-pid-file=no --load='module-native-protocol-unix socket=" +
                   (dir_ / "xdg/pulse/native").string() +
                   " auth-anonymous=1' --load='module-null-sink sink_name=tap rate=48000 "
                   "channels=1' >'" +
                   (dir_ / "server.log").string() + "' 2>&1 & echo $! > '" +
                   (dir_ / "server.pid").string() + "'");
    pid_ = std::stoi(read_file(dir_ / "server.pid"));
    const bool up =
        eventually([&] { return run("pactl info").find("Server Name") != std::string::npos; }, 10);
    return up ? "" : "the server did not start: " + read_file(dir_ / "server.log");
  }
  ~PrivateSoundServer() {
    if (pid_ > 0) {
      kill(pid_, SIGCONT);
      kill(pid_, SIGTERM);
    }
    // The server, ending, removes its socket meanwhile: what is gone already is no error.
    std::error_code ignored;
    if (!dir_.empty()) std::filesystem::remove_all(dir_, ignored);
  }
  PrivateSoundServer() = default;
  PrivateSoundServer(const PrivateSoundServer&) = delete;
  PrivateSoundServer& operator=(const PrivateSoundServer&) = delete;

  [[nodiscard]] std::string address() const {
    return "unix:" + (dir_ / "xdg/pulse/native").string();
  }
  // HOME, XDG_RUNTIME_DIR, XDG_CONFIG_HOME and PULSE_SERVER, as `env` arguments.
  [[nodiscard]] const std::string& env() const { return env_; }
  [[nodiscard]] const std::filesystem::path& dir() const { return dir_; }
  // A command's standard output and errors, run against this server.
  [[nodiscard]] std::string run(const std::string& command) const {
    return command_output("env " + env_ + " " + command + " 2>&1");
  }
  void stop() const { kill(pid_, SIGSTOP); }  // stops answering

 private:
  std::filesystem::path dir_;
  std::string env_;
  pid_t pid_ = -1;
};

}  // namespace cooldad
