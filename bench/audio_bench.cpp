// The speaker's costs:
//  - Synthesis: CPU time per second of audio (a fraction of real time), rendering a
//    back-to-back step schedule through the step player in 10-ms buffers.
//  - The device: CPU of the whole process (SDL's audio thread included) per second of wall
//    time once nothing has sounded for a while (the device has closed itself), while it is
//    open and renders silence, and while a tone plays; and the time to open and to close.
// The device figures use whatever SDL finds (a sound server, a card, or SDL_AUDIODRIVER);
// without one they are skipped.
#include <benchmark/benchmark.h>

#include <chrono>
#include <ctime>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "backends/audio/device_speaker.h"
#include "backends/audio/step_player.h"

namespace {

using cooldad::DeviceSpeaker;
using cooldad::Nanos;
using cooldad::SoundStep;
using cooldad::StepPlayer;

constexpr Nanos kSecond = 1'000'000'000;

Nanos steady_now() {
  return std::chrono::duration_cast<std::chrono::nanoseconds>(
             std::chrono::steady_clock::now().time_since_epoch())
      .count();
}

double process_cpu_seconds() {
  timespec ts{};
  clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &ts);
  return static_cast<double>(ts.tv_sec) + static_cast<double>(ts.tv_nsec) / 1e9;
}

// One second of audio a round: 1-tick steps around `freq` (alternately 1 Hz apart, like a
// sweep), or silence for freq 0.
void BM_SynthesisPerSecondOfAudio(benchmark::State& state) {
  const int rate = static_cast<int>(state.range(1));
  const auto freq = static_cast<int>(state.range(0));
  constexpr int kFrames = 480;
  constexpr Nanos kTick = 56'642'000;
  StepPlayer player(rate, 15'000'000);
  std::vector<float> out(kFrames);
  const Nanos buffer = static_cast<Nanos>(kFrames) * kSecond / rate;
  Nanos now = kSecond;
  Nanos next_step = now;
  int k = 0;
  for (auto _ : state) {
    for (Nanos end = now + kSecond; now < end; now += buffer) {
      while (freq > 0 && next_step < now + 50'000'000) {
        player.push({next_step, next_step + kTick, freq + (k++ % 2)});
        next_step += kTick;
      }
      player.render(out.data(), kFrames, now);
      benchmark::DoNotOptimize(out.data());
    }
  }
  // CPU seconds per second of audio = the share of one core that playing takes.
  state.counters["cpu_per_audio_s"] =
      benchmark::Counter(static_cast<double>(state.iterations()),
                         benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_SynthesisPerSecondOfAudio)
    ->ArgNames({"hz", "rate"})
    ->Args({0, 48000})
    ->Args({37, 48000})
    ->Args({440, 48000})
    ->Args({2000, 48000})
    ->Args({8000, 48000})
    ->Args({20000, 48000})
    ->Args({20000, 44100})
    ->Unit(benchmark::kMillisecond);

enum class Load { idle, open_silent, tone };

// Process CPU over `window` of wall time with the device open, after it has settled.
void BM_OpenDeviceCpu(benchmark::State& state) {
  const auto load = static_cast<Load>(state.range(0));
  auto audio = std::make_unique<DeviceSpeaker>();
  if (!audio->wait_ready(std::chrono::seconds(5))) {
    state.SkipWithError(("no sound device: " + audio->problem()).c_str());
    return;
  }
  state.SetLabel(audio->driver() + " " + std::to_string(audio->rate()) + " Hz, " +
                 std::to_string(audio->buffer_frames()) + " frames");
  // Play a moment and let the device close itself again before measuring.
  Nanos t = steady_now() + 20'000'000;
  audio->schedule({t, t + 100'000'000, 440});
  std::this_thread::sleep_for(std::chrono::seconds(3));

  constexpr Nanos kWindow = 3 * kSecond;
  double cpu = 0;
  double wall = 0;
  for (auto _ : state) {
    t = steady_now();
    if (load == Load::tone) audio->schedule({t + 20'000'000, t + kWindow, 440});
    // A tone above half the rate is rendered as silence: the device runs, and renders zeros.
    if (load == Load::open_silent) audio->schedule({t + 20'000'000, t + kWindow, 30000});
    const double c0 = process_cpu_seconds();
    std::this_thread::sleep_for(std::chrono::nanoseconds(kWindow));
    cpu += process_cpu_seconds() - c0;
    wall += static_cast<double>(steady_now() - t) / 1e9;
    state.SetIterationTime(static_cast<double>(steady_now() - t) / 1e9);
    if (load != Load::idle) {
      audio->stop();
      std::this_thread::sleep_for(std::chrono::seconds(3));  // closes again
    }
  }
  state.counters["cpu_percent_of_core"] = 100.0 * cpu / wall;
  audio->close();
}
BENCHMARK(BM_OpenDeviceCpu)
    ->ArgName("load")
    ->Arg(static_cast<int>(Load::idle))
    ->Arg(static_cast<int>(Load::open_silent))
    ->Arg(static_cast<int>(Load::tone))
    ->Iterations(2)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);

// Open, play a tone, and close while it sounds (as at a Break). The close comes after 3 s:
// PulseAudio's null sink (a test sink with no card behind it) holds a new stream up for
// up to 2 s at its start, and a close in that time waits for it.
void BM_OpenAndClose(benchmark::State& state) {
  double open_ms = 0;
  double close_ms = 0;
  for (auto _ : state) {
    const Nanos t0 = steady_now();
    DeviceSpeaker audio;
    const bool ready = audio.wait_ready(std::chrono::seconds(5));
    const Nanos t1 = steady_now();
    if (!ready) {
      state.SkipWithError(("no sound device: " + audio.problem()).c_str());
      return;
    }
    state.SetLabel(audio.driver());
    const Nanos t = steady_now();
    audio.schedule({t, t + 5 * kSecond, 440});
    std::this_thread::sleep_for(std::chrono::seconds(3));
    const Nanos t2 = steady_now();
    audio.close();
    const Nanos t3 = steady_now();
    open_ms += static_cast<double>(t1 - t0) / 1e6;
    close_ms += static_cast<double>(t3 - t2) / 1e6;
    state.SetIterationTime(static_cast<double>(t3 - t2) / 1e9);
  }
  state.counters["open_ms"] = open_ms / static_cast<double>(state.iterations());
  state.counters["close_ms"] = close_ms / static_cast<double>(state.iterations());
}
BENCHMARK(BM_OpenAndClose)->Iterations(3)->UseManualTime()->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
