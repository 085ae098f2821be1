// The speaker through both outputs: SDL's file-writing driver, the game's own stream at a
// private sound server (recorded from its sink), and SDL's null drivers for a machine
// without any sound.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "audio_analysis.h"
#include "backends/audio/device_speaker.h"
#include "sound_server_support.h"

namespace cooldad {
namespace {

namespace fs = std::filesystem;

Nanos steady_now() {
  return std::chrono::duration_cast<std::chrono::nanoseconds>(
             std::chrono::steady_clock::now().time_since_epoch())
      .count();
}

// Sets environment variables for one test and puts the old values back afterwards.
class Env {
 public:
  void set(const char* name, const std::string& value) {
    const char* old = std::getenv(name);
    saved_.emplace_back(name, old != nullptr ? std::optional<std::string>(old) : std::nullopt);
    setenv(name, value.c_str(), 1);
  }
  void unset(const char* name) {
    set(name, "");
    unsetenv(name);
  }
  ~Env() {
    for (std::size_t k = saved_.size(); k-- > 0;) {
      const auto& [name, old] = saved_[k];
      if (old) {
        setenv(name, old->c_str(), 1);
      } else {
        unsetenv(name);
      }
    }
  }

 private:
  std::vector<std::pair<const char*, std::optional<std::string>>> saved_;
};

// Collects whatever is written to fd 2 while it lives.
class StderrCapture {
 public:
  explicit StderrCapture(const fs::path& file) : file_(file) {
    saved_ = dup(STDERR_FILENO);
    const int fd = open(file.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    dup2(fd, STDERR_FILENO);
    ::close(fd);
  }
  std::string finish() {
    if (saved_ >= 0) {
      dup2(saved_, STDERR_FILENO);
      ::close(saved_);
      saved_ = -1;
    }
    std::ifstream in(file_);
    return {std::istreambuf_iterator<char>(in), {}};
  }
  ~StderrCapture() { finish(); }
  StderrCapture(const StderrCapture&) = delete;
  StderrCapture& operator=(const StderrCapture&) = delete;

 private:
  fs::path file_;
  int saved_ = -1;
};

class AudioDevice : public testing::Test {
 protected:
  void SetUp() override {
    std::string pattern = (fs::temp_directory_path() / "cooldad-audio-XXXXXX").string();
    ASSERT_NE(mkdtemp(pattern.data()), nullptr);
    dir_ = pattern;
  }
  void TearDown() override { fs::remove_all(dir_); }

  fs::path dir_;
  Env env_;
};

void sleep_until(Nanos t) {
  std::this_thread::sleep_until(std::chrono::steady_clock::time_point(std::chrono::nanoseconds(t)));
}

std::vector<float> read_samples(const fs::path& raw) {
  std::ifstream in(raw, std::ios::binary);
  const std::string bytes{std::istreambuf_iterator<char>(in), {}};
  std::vector<float> samples(bytes.size() / sizeof(float));
  std::memcpy(samples.data(), bytes.data(), samples.size() * sizeof(float));
  return samples;
}

constexpr Nanos kTick = 33LL * 2048 * 1'000'000'000 / 1193180;  // 56.6 ms
constexpr double kTickMs = 33 * 2048 * 1000.0 / 1193180;

// 300 Hz then 257 Hz for 3 ticks each, right after each other, as the title sequence
// plays them.
TEST_F(AudioDevice, PlaysTheScheduleIntoTheDiskDriversFile) {
  const fs::path raw = dir_ / "out.raw";
  env_.set("SDL_AUDIODRIVER", "disk");
  env_.set("SDL_DISKAUDIOFILE", raw.string());
  env_.set("SDL_DISKAUDIODELAY", "5");  // one 256-frame buffer at 48 kHz, 6 % fast
  StderrCapture err(dir_ / "stderr.txt");
  {
    DeviceSpeaker audio;
    ASSERT_TRUE(audio.wait_ready(std::chrono::seconds(5))) << audio.problem();
    EXPECT_TRUE(audio.available());
    EXPECT_EQ(audio.problem(), "");
    EXPECT_EQ(audio.driver(), "disk");
    ASSERT_EQ(audio.rate(), 48000);
    ASSERT_EQ(audio.buffer_frames(), 256);

    const Nanos start = steady_now() + 50'000'000;
    audio.schedule({start, start + 3 * kTick, 300});
    audio.schedule({start + 3 * kTick, start + 6 * kTick, 257});
    sleep_until(start + 6 * kTick + 200'000'000);
    audio.close();
    audio.close();  // a second close does nothing
    EXPECT_FALSE(audio.available());
  }
  EXPECT_EQ(err.finish(), "");  // not even the disk driver's greeting

  const auto samples = read_samples(raw);
  ASSERT_GT(samples.size(), 48000U * 3 / 10);
  const auto tones = audio_test::find_tones(samples, 48000, 480);
  ASSERT_EQ(tones.size(), 2U);
  EXPECT_NEAR(tones[0].freq, 300, 1.5);
  EXPECT_NEAR(tones[1].freq, 257, 1.5);
  EXPECT_NEAR((tones[0].end - tones[0].begin) / 48.0, 3 * kTickMs, 5);
  EXPECT_NEAR((tones[1].end - tones[1].begin) / 48.0, 3 * kTickMs + 1, 5);  // and the fade
}

// Two seconds after the last step the device closes (the disk driver starts its file
// afresh when it opens again); the next step opens it again and plays in full.
TEST_F(AudioDevice, ClosesWhenIdleAndOpensAgainForTheNextStep) {
  const fs::path raw = dir_ / "out.raw";
  env_.set("SDL_AUDIODRIVER", "disk");
  env_.set("SDL_DISKAUDIOFILE", raw.string());
  env_.set("SDL_DISKAUDIODELAY", "5");
  DeviceSpeaker audio;
  ASSERT_TRUE(audio.wait_ready(std::chrono::seconds(5))) << audio.problem();
  Nanos start = steady_now() + 20'000'000;
  audio.schedule({start, start + kTick, 600});
  sleep_until(start + kTick + 2'600'000'000);
  start = steady_now() + 2'000'000;  // as soon as the queue would send it
  audio.schedule({start, start + 2 * kTick, 400});
  sleep_until(start + 2 * kTick + 200'000'000);
  audio.close();

  const auto tones = audio_test::find_tones(read_samples(raw), 48000, 480);
  ASSERT_EQ(tones.size(), 1U);
  EXPECT_NEAR(tones[0].freq, 400, 1.5);
  EXPECT_NEAR((tones[0].end - tones[0].begin) / 48.0, 2 * kTickMs + 1, 5);
}

// The game's own stream at a private server, its sink's monitor recorded while it plays.
class ServerStream : public AudioDevice {
 protected:
  void SetUp() override {
    AudioDevice::SetUp();
    const std::string why = server_.start();
    if (why.find("not installed") != std::string::npos) GTEST_SKIP() << why;
    ASSERT_EQ(why, "");
    const fs::path root = server_.dir();
    env_.unset("SDL_AUDIODRIVER");
    env_.unset("PULSE_LATENCY_MSEC");
    env_.set("HOME", (root / "home").string());
    env_.set("XDG_RUNTIME_DIR", (root / "xdg").string());
    env_.set("XDG_CONFIG_HOME", (root / "config").string());
    env_.set("PULSE_SERVER", server_.address());
  }
  // The sink's monitor as floats, recorded while `play` runs.
  std::vector<float> record(const std::function<void()>& play) {
    const fs::path wav = dir_ / "out.wav";
    std::string pid = server_.run(
        "parecord --device=tap.monitor --format=s16le --rate=48000 --channels=1 "
        "--file-format=wav --latency-msec=20 '" +
        wav.string() + "' >/dev/null 2>&1 & echo $!");
    while (!pid.empty() && pid.back() == '\n') pid.pop_back();
    // parecord writes nothing for about a second.
    EXPECT_TRUE(eventually([&] { return fs::exists(wav) && fs::file_size(wav) > 48000; }));
    play();
    command_output("kill -INT " + pid + "; while kill -0 " + pid +
                   " 2>/dev/null; do sleep 0.05; done");
    std::ifstream in(wav, std::ios::binary);
    const std::string bytes{std::istreambuf_iterator<char>(in), {}};
    const std::size_t data = bytes.find("data");
    std::vector<float> samples;
    for (std::size_t k = data + 8; data != std::string::npos && k + 1 < bytes.size(); k += 2) {
      std::int16_t v = 0;
      std::memcpy(&v, bytes.data() + k, 2);
      samples.push_back(static_cast<float>(v) / 32768.0F);
    }
    return samples;
  }

  PrivateSoundServer server_;
};

// Opens at the server with the game's buffering, plays the schedule whole and in tune, keeps
// its stream corked through a silence, and plays again from it.
TEST_F(ServerStream, PlaysTheScheduleAtTheServerAndAgainAfterASilence) {
  constexpr const char* kHeld = "Buffer Latency: 41000 usec";
  StderrCapture err(dir_ / "stderr.txt");
  std::string sink_inputs;
  const auto samples = record([&] {
    DeviceSpeaker audio;
    ASSERT_TRUE(audio.wait_ready(std::chrono::seconds(5))) << audio.problem();
    EXPECT_EQ(audio.driver(), "pulseaudio");
    EXPECT_EQ(audio.rate(), 48000);
    EXPECT_EQ(audio.buffer_frames(), 192);  // the server asks every 4 ms
    Nanos start = steady_now() + 50'000'000;
    audio.schedule({start, start + 3 * kTick, 300});
    audio.schedule({start + 3 * kTick, start + 6 * kTick, 257});
    // The server reports what it holds at that moment, which is less while a late refill is
    // on its way: read it a few times while the stream stays open.
    for (int read = 1; read <= 8; ++read) {
      sleep_until(start + 6 * kTick + read * 100'000'000);
      sink_inputs = server_.run("pactl list sink-inputs");
      if (sink_inputs.find(kHeld) != std::string::npos) break;
    }
    sleep_until(start + 6 * kTick + 2'600'000'000);
    const std::string silent = server_.run("pactl list short sink-inputs");
    EXPECT_EQ(std::count(silent.begin(), silent.end(), '\n'), 1) << silent;  // kept
    EXPECT_NE(server_.run("pactl list sink-inputs").find("Corked: yes"), std::string::npos);
    start = steady_now() + 2'000'000;
    audio.schedule({start, start + 2 * kTick, 400});
    sleep_until(start + 2 * kTick + 200'000'000);
    audio.close();
  });
  EXPECT_EQ(err.finish(), "");
  // The server holds 33 ms and two requests of the stream (with adjust-latency it would hold
  // about half).
  EXPECT_NE(sink_inputs.find(kHeld), std::string::npos) << sink_inputs;

  const auto tones = audio_test::find_tones(samples, 48000, 480);
  ASSERT_EQ(tones.size(), 3U);
  const double expected[][2] = {{300, 3 * kTickMs}, {257, 3 * kTickMs + 1}, {400, 2 * kTickMs + 1}};
  for (std::size_t k = 0; k < 3; ++k) {
    SCOPED_TRACE(k);
    EXPECT_NEAR(tones[k].freq, expected[k][0], 1.5);
    EXPECT_NEAR((tones[k].end - tones[k].begin) / 48.0, expected[k][1], 5);
  }
}

// Where nothing answers at the address, SDL's drivers take over (all but its own client of
// the same server), quietly.
TEST_F(ServerStream, NoServerAtTheAddressLeavesTheSoundToSdl) {
  env_.set("PULSE_SERVER", "unix:" + (dir_ / "nothing-here").string());
  StderrCapture err(dir_ / "stderr.txt");
  {
    DeviceSpeaker audio;
    audio.wait_ready(std::chrono::seconds(5));  // a card, if this machine has one
    EXPECT_NE(audio.driver(), "pulseaudio");
    EXPECT_NE(audio.driver(), "");
    audio.close();
  }
  EXPECT_EQ(err.finish(), "");
}

struct Silent {
  const char* name;
  std::vector<std::pair<const char*, const char*>> env;
  const char* reason;  // part of problem()
};

void PrintTo(const Silent& c, std::ostream* os) {
  *os << c.name;
}

class NoSound : public testing::TestWithParam<Silent> {};

// Without a device the game goes on silently: nothing on stderr, a reason to show later,
// and every call harmless.
TEST_P(NoSound, RunsSilentlyAndSaysWhy) {
  const Silent& c = GetParam();
  Env env;
  for (const auto& [name, value] : c.env) env.set(name, value);
  std::string dir = (fs::temp_directory_path() / "cooldad-audio-XXXXXX").string();
  ASSERT_NE(mkdtemp(dir.data()), nullptr);
  StderrCapture err(fs::path(dir) / "stderr.txt");
  {
    DeviceSpeaker audio;
    EXPECT_FALSE(audio.wait_ready(std::chrono::seconds(5)));
    EXPECT_FALSE(audio.available());
    EXPECT_NE(audio.problem().find(c.reason), std::string::npos) << audio.problem();
    const Nanos now = steady_now();
    audio.schedule({now, now + 50'000'000, 440});
    audio.stop();
    audio.close();
    audio.close();
  }
  EXPECT_EQ(err.finish(), "");
  fs::remove_all(dir);
}

INSTANTIATE_TEST_SUITE_P(
    Drivers, NoSound,
    testing::Values(
        Silent{"Dummy", {{"SDL_AUDIODRIVER", "dummy"}}, "dummy"},
        // alsa-lib complains on stderr about a card that is not there
        Silent{"MissingAlsaCard", {{"SDL_AUDIODRIVER", "alsa"}, {"AUDIODEV", "hw:97,0"}}, "ALSA"},
        Silent{"UnknownDriver", {{"SDL_AUDIODRIVER", "nosuchdriver"}}, "nosuchdriver"}),
    [](const testing::TestParamInfo<Silent>& info) { return info.param.name; });

}  // namespace
}  // namespace cooldad
