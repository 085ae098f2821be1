// The game through the real speaker with nobody at the keyboard, for the dropout test:
//   dropout_play play SCHEDULE [--stall MS]   plays the title, the answers a, c, b and the
//       end screen in real time (pauses under 4.5 s cut to 0.3 s; the 5-s pause before the
//       end screen kept, so the device closes and opens again) and writes every sound step
//       to SCHEDULE (and what the device asks for at a time to SCHEDULE.request). --stall
//       holds the sound output's thread up for MS ms every 400 ms (core 0, taken by a
//       real-time spinner, while the game's own threads keep the other cores), as a busy
//       machine does now and then.
//   dropout_play check SCHEDULE RECORDING.wav   compares a recording of the speaker with
//       the schedule; prints what it found, exit status 1 if anything. The first tone after a
//       pause may be off by one of the device's requests and 2 ms, 10 ms at least.
#include <pthread.h>
#include <sched.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <deque>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <iterator>
#include <sstream>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "backends/audio/device_speaker.h"
#include "dropout/dropout_analysis.h"
#include "game/run.h"

namespace {

using cooldad::Key;
using cooldad::KeyKind;
using cooldad::Nanos;
using cooldad::SoundStep;

constexpr Nanos kMs = 1'000'000;

Nanos steady_now() {
  return std::chrono::duration_cast<std::chrono::nanoseconds>(
             std::chrono::steady_clock::now().time_since_epoch())
      .count();
}

void sleep_until(Nanos t) {
  std::this_thread::sleep_until(std::chrono::steady_clock::time_point(std::chrono::nanoseconds(t)));
}

// Real time, a screen nobody looks at, answers typed at each read, and the speaker.
class Player final : public cooldad::Platform, public cooldad::Speaker {
 public:
  explicit Player(std::deque<std::string> answers) : answers_(std::move(answers)) {
    if (!audio_.wait_ready(std::chrono::seconds(5))) {
      throw std::runtime_error("no sound device: " + audio_.problem());
    }
  }
  Nanos now() override { return steady_now(); }
  void wait(std::optional<Nanos> deadline) override {
    if (!keys_.empty()) return;
    if (!deadline) {
      if (answers_.empty()) throw std::runtime_error("the game asked for more answers");
      // The answer comes once the sound is over: the end screen's read stops what still
      // sounds.
      Nanos end = now();
      for (const SoundStep& s : log_) end = std::max(end, s.end);
      sleep_until(end + audio_.lag() + 100 * kMs);
      for (const char c : answers_.front()) keys_.push_back(Key::chr(c));
      keys_.push_back({KeyKind::enter});
      answers_.pop_front();
      return;
    }
    const Nanos left = *deadline - now();
    if (left > 1500 * kMs && left < 4500 * kMs) {  // a pause: a key ends it early
      sleep_until(now() + 300 * kMs);
      keys_.push_back({KeyKind::other});
      return;
    }
    sleep_until(*deadline);
  }
  std::optional<Key> next_key() override {
    if (keys_.empty()) return std::nullopt;
    const Key k = keys_.front();
    keys_.pop_front();
    return k;
  }
  void present(const cooldad::Screen& /*screen*/) override {}
  cooldad::TermSize size() override { return {cooldad::kRows, cooldad::kCols}; }
  bool request_size(cooldad::TermSize want) override {
    return want.rows <= cooldad::kRows && want.cols <= cooldad::kCols;
  }
  int seconds_since_midnight() override { return 0; }
  void restore() override {}
  void schedule(const SoundStep& step) override {
    log_.push_back(step);
    audio_.schedule(step);
  }
  void stop() override { audio_.stop(); }
  void close() override { audio_.close(); }
  [[nodiscard]] std::string problem() const override { return audio_.problem(); }

  void finish() {
    Nanos end = now();
    for (const SoundStep& s : log_) end = std::max(end, s.end);
    sleep_until(end + audio_.lag() + 300 * kMs);
    audio_.close();
  }
  [[nodiscard]] const std::vector<SoundStep>& log() const { return log_; }
  [[nodiscard]] std::string driver() const { return audio_.driver(); }
  [[nodiscard]] double request_ms() const {
    return audio_.rate() > 0 ? 1000.0 * audio_.buffer_frames() / audio_.rate() : 0;
  }
  [[nodiscard]] std::string describe() const {
    return audio_.driver() + ", " + std::to_string(audio_.rate()) + " Hz, " +
           std::to_string(audio_.buffer_frames()) + " frames, lag " +
           std::to_string(static_cast<double>(audio_.lag()) / 1e6) + " ms, latency to the sink " +
           std::to_string(static_cast<double>(audio_.latency()) / 1e6) + " ms";
  }

 private:
  cooldad::DeviceSpeaker audio_;
  std::deque<std::string> answers_;
  std::deque<Key> keys_;
  std::vector<SoundStep> log_;
};

cpu_set_t core_0() {
  cpu_set_t set;
  CPU_ZERO(&set);
  CPU_SET(0, &set);
  return set;
}

// Every core but core 0.
cpu_set_t other_cores() {
  cpu_set_t set;
  CPU_ZERO(&set);
  const auto cores = static_cast<int>(std::thread::hardware_concurrency());
  for (int c = 1; c < std::min(cores, CPU_SETSIZE); ++c) CPU_SET(c, &set);
  if (cores <= 1) CPU_SET(0, &set);
  return set;
}

// Holds the sound output's thread (the one that takes the server's requests and renders)
// off every core now and then: it is pinned to core 0 while a real-time spinner runs there
// for `stall`. Every other thread stays off core 0, so that only this one is held up.
class Staller {
 public:
  explicit Staller(Nanos stall) : stall_(stall) {
    if (stall_ > 0) thread_ = std::thread([this] { run(); });
  }
  // Before any other thread starts: they inherit it.
  static void keep_off_core_0() {
    const cpu_set_t others = other_cores();
    pthread_setaffinity_np(pthread_self(), sizeof others, &others);
  }
  ~Staller() {
    stop_ = true;
    if (thread_.joinable()) thread_.join();
  }
  Staller(const Staller&) = delete;
  Staller& operator=(const Staller&) = delete;
  [[nodiscard]] int stalls() const { return stalls_; }

 private:
  // Onto core 0 alone, or back onto the others.
  static void pin_audio_threads(bool pin) {
    const cpu_set_t one = pin ? core_0() : other_cores();
    for (const auto& task : std::filesystem::directory_iterator("/proc/self/task")) {
      std::ifstream comm(task.path() / "comm");
      std::string name;
      std::getline(comm, name);
      if (name == "PulseOutput" || name.rfind("SDLAudio", 0) == 0) {
        sched_setaffinity(std::stoi(task.path().filename().string()), sizeof one, &one);
      }
    }
  }
  void run() {
    const cpu_set_t one = core_0();
    pthread_setaffinity_np(pthread_self(), sizeof one, &one);
    sched_param param{};
    param.sched_priority = 90;
    if (pthread_setschedparam(pthread_self(), SCHED_FIFO, &param) != 0) {
      std::fprintf(stderr, "dropout_play: no real-time priority, no stalls\n");
      return;
    }
    // The first stall comes once the device plays: what is measured is playback held up,
    // not the device's start.
    for (;;) {
      std::this_thread::sleep_for(std::chrono::nanoseconds(400 * kMs - stall_));
      if (stop_) break;
      pin_audio_threads(true);
      const Nanos until = steady_now() + stall_;
      while (steady_now() < until) {
      }
      pin_audio_threads(false);
      ++stalls_;
    }
  }

  Nanos stall_;
  std::atomic<bool> stop_{false};
  std::atomic<int> stalls_{0};
  std::thread thread_;
};

int play(const std::string& schedule_file, Nanos stall) {
  if (stall > 0) Staller::keep_off_core_0();
  Player player({"a", "c", "b", ""});
  std::fprintf(stderr, "dropout_play: %s\n", player.describe().c_str());
  int stalls = 0;
  {
    const Staller staller(stall);
    const int status = cooldad::run_program(player, player);
    player.finish();
    stalls = staller.stalls();
    if (status != 0) throw std::runtime_error("the game ended with " + std::to_string(status));
  }
  if (player.driver() != "pulseaudio") {
    throw std::runtime_error("the sound went through " + player.driver() +
                             ", not the game's own stream at the server");
  }
  std::ofstream out(schedule_file);
  for (const SoundStep& s : player.log()) out << s.start << ' ' << s.end << ' ' << s.freq << '\n';
  // What the device asks for at a time, for the check.
  std::ofstream(schedule_file + ".request") << player.request_ms() << '\n';
  if (stall > 0)
    std::fprintf(stderr, "dropout_play: %d stalls of %lld ms\n", stalls,
                 static_cast<long long>(stall / kMs));
  return 0;
}

std::vector<std::int16_t> read_wav(const std::string& file) {
  std::ifstream in(file, std::ios::binary);
  const std::string bytes{std::istreambuf_iterator<char>(in), {}};
  // parecord, stopped by a signal, may leave the sizes in the header unwritten.
  const std::size_t data = bytes.find("data");
  if (bytes.compare(0, 4, "RIFF") != 0 || data == std::string::npos) {
    throw std::runtime_error(file + ": not a WAV file");
  }
  std::vector<std::int16_t> samples((bytes.size() - data - 8) / 2);
  std::memcpy(samples.data(), bytes.data() + data + 8, samples.size() * 2);
  return samples;
}

int check(const std::string& schedule_file, const std::string& wav) {
  std::vector<SoundStep> schedule;
  std::ifstream in(schedule_file);
  for (SoundStep s; in >> s.start >> s.end >> s.freq;) schedule.push_back(s);
  // The first tone after a pause waits for the server's cycle: at a large quantum (1024
  // frames, 21.3 ms) it may be off by up to one.
  cooldad::dropout::Limits limits;
  double request_ms = 0;
  std::ifstream(schedule_file + ".request") >> request_ms;
  limits.resume_ms = std::max(limits.resume_ms, request_ms + 2);
  const auto report = cooldad::dropout::analyse(read_wav(wav), 48000, schedule, limits);
  std::printf(
      "tones %d, breaks %d, off their length %d, late in the schedule %d, worst onset %.1f ms, "
      "worst length %.1f ms, first tone after a pause %+.1f ms off (limit %.1f), device clock "
      "%+.0f ppm\n",
      report.tones, report.breaks, report.off_length, report.late, report.worst_onset_ms,
      report.worst_length_ms, report.worst_resume_ms, limits.resume_ms, report.clock_ppm);
  for (const auto& f : report.steps) {
    std::printf("  latency step at %8.1f ms: %+.1f ms\n", f.at_ms, f.size);
  }
  for (const auto& f : report.findings) {
    std::printf("  %-9s at %8.1f ms: %.1f\n", f.what.c_str(), f.at_ms, f.size);
  }
  return report.findings.empty() && report.tones > 0 ? 0 : 1;
}

}  // namespace

int main(int argc, char** argv) {
  try {
    const std::vector<std::string> args(argv + 1, argv + argc);
    if (args.size() >= 2 && args[0] == "play") {
      Nanos stall = 0;
      if (args.size() == 4 && args[2] == "--stall") stall = std::stoll(args[3]) * kMs;
      return play(args[1], stall);
    }
    if (args.size() == 3 && args[0] == "check") return check(args[1], args[2]);
    std::fprintf(stderr,
                 "usage: dropout_play play SCHEDULE [--stall MS] | check SCHEDULE RECORDING.wav\n");
    return 2;
  } catch (const std::exception& e) {
    std::fprintf(stderr, "dropout_play: %s\n", e.what());
    return 1;
  }
}
