// The music player on game sound (FAudio underneath, the mixer in real
// time, the game frame's device update every pass): how many 10 ms passes
// pass from PlayBgm to the first sound in the mix (beside bench_stream_player's
// StartLatency for a plain stream player), and the processor time the
// "ATStreamPlayer" and "ATStreamEngine" threads take per minute of music
// (a section pack whose section loops, switched every two seconds), beside
// a thread that only sleeps 3 ms at a time (the wake-ups alone).
#include <benchmark/benchmark.h>

#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include <pthread.h>
#include <unistd.h>

#include "bench/game_sound_env.h"
#include "engine/core/back_read.h"
#include "engine/core/link_data_test_support.h"
#include "game/audio/bgm_player.h"
#include "game/audio/se_bank_directory.h"
#include "game/audio/sound_system.h"
#include "game/audio/sound_world.h"
#include "platform/audio.h"
#include "sound/engine_sound.h"
#include "tools/fixtures/at_pack.h"
#include "tools/fixtures/game_sound.h"
#include "tools/fixtures/sound_containers.h"
#include "tools/fixtures/sound_streams.h"

namespace {

namespace fx = talv::fixtures;

fx::AtSection Section(u32 id, f32 amplitude) {
  fx::AtSection s;
  s.id = id;
  s.audio = fx::MakeWav(1, 48000, 16, fx::AsBytes(fx::TonePcm16(48000, 1, 48000, amplitude)), true, 0, 47999);
  s.length = s.loopLength = 48000;
  s.lists = {{0xFFFFFFFF, {{0x100, 0, 0x7FFFFFFF, 0, 0, 0, 0}}}};
  return s;
}

struct MusicSound {
  CNoBattleSoundWorld world;
  talv::bench::GameSoundEnv game{&world, [](orgl::test::CLinkDataTestEnv& env) {
    fx::AtSectionPack battle;
    battle.sections = {Section(30, 0.3f), Section(50, 0.5f)};
    std::filesystem::create_directories(env.File("BGM"));
    return fx::WriteBytes(env.File("BGM/BGMLink.g1l"),
                          fx::MakeStreamPack({fx::MakeAtSectionPack(battle), fx::MakeAtSectionPack(battle),
                                              fx::MakeAtSectionPack(battle)}));
  }};
  talv::bench::GameDevice& device = game.device;
  bool ok = game.started && g_pBgmPlayer && g_pBgmPlayer->HasLinkSet();

  // One game frame per mixer pass.
  void Frame() {
    UpdateSoundSystem(1.0f);
    (void)OrslDeviceUpdate(device.device, kOrslUpdateAll);
    (void)OrslDeviceWaitForPass(device.device, OrslDeviceGetPassCount(device.device), 100);
  }
};

bool Sounds(const std::vector<f32>& capture) {
  for (f32 v : capture) {
    if (std::fabs(v) > 1e-3f) return true;
  }
  return false;
}

void BgmStartLatency(benchmark::State& state) {
  MusicSound s;
  if (!s.ok) {
    state.SkipWithError("no music");
    return;
  }
  plat::test::StartAudioCapture(s.device.engine);
  f64 passes = 0.0;
  i64 worst = 0;
  for (auto _ : state) {
    (void)plat::test::TakeAudioCapture(s.device.engine);
    PlayBgm(3, 0, true);
    i64 n = 0;
    for (bool heard = false; !heard && n < 1000; ++n) {
      s.Frame();
      heard = Sounds(plat::test::TakeAudioCapture(s.device.engine));
    }
    passes += static_cast<f64>(n);
    worst = std::max(worst, n);
    state.PauseTiming();
    StopBgm(0);
    for (int i = 0; i < 1000 && (IsBgmPlaying() || g_pBgmPlayer->GetStreamPlayer()->IsBusy()); ++i) s.Frame();
    state.ResumeTiming();
  }
  state.counters["passes"] = passes / static_cast<f64>(state.iterations());
  state.counters["worst_passes"] = static_cast<f64>(worst);
}
BENCHMARK(BgmStartLatency)->Unit(benchmark::kMillisecond)->Iterations(10);

// Processor time (user + system, clock ticks) of this process's threads named `name`.
u64 ThreadTicks(const char* name) {
  u64 ticks = 0;
  for (const auto& task : std::filesystem::directory_iterator("/proc/self/task")) {
    char comm[64] = {};
    if (FILE* f = std::fopen((task.path() / "comm").c_str(), "r")) {
      if (!std::fgets(comm, sizeof comm, f)) comm[0] = 0;
      std::fclose(f);
    }
    if (std::strncmp(comm, name, std::strlen(name)) != 0) continue;
    if (FILE* f = std::fopen((task.path() / "stat").c_str(), "r")) {
      char line[1024] = {};
      if (std::fgets(line, sizeof line, f)) {
        // Fields after the name's closing parenthesis: state is field 3, utime 14, stime 15.
        const char* p = std::strrchr(line, ')');
        unsigned long long user = 0, system = 0;
        if (p && std::sscanf(p + 2, "%*c %*d %*d %*d %*d %*d %*u %*u %*u %*u %*u %llu %llu", &user, &system) == 2)
          ticks += user + system;
      }
      std::fclose(f);
    }
  }
  return ticks;
}

void BgmThreadLoad(benchmark::State& state) {
  MusicSound s;
  if (!s.ok) {
    state.SkipWithError("no music");
    return;
  }
  constexpr u32 kPasses = 1000;  // 10 s of music
  // Beside them, a thread that only sleeps 3 ms at a time, as the engine's
  // pass loop does: what the machine's wake-ups cost, with no work at all.
  std::atomic<bool> sleeping{true};
  std::thread sleeper([&] {
    pthread_setname_np(pthread_self(), "BareSleep3ms");
    while (sleeping.load()) plat::Sleep(3);
  });
  f64 share[3] = {0.0, 0.0, 0.0};
  const char* const names[3] = {"ATStreamPlayer", "ATStreamEngine", "BareSleep3ms"};
  for (auto _ : state) {
    PlayBgm(3, 0, true);
    const u64 before[3] = {ThreadTicks(names[0]), ThreadTicks(names[1]), ThreadTicks(names[2])};
    const auto start = std::chrono::steady_clock::now();
    for (u32 i = 0; i < kPasses; ++i) {
      if (i % 200 == 100) PlayBgm(i % 400 == 100 ? 5 : 3, 0, false);
      s.Frame();
    }
    const f64 wall = std::chrono::duration<f64>(std::chrono::steady_clock::now() - start).count();
    for (int t = 0; t < 3; ++t) {
      const u64 used = ThreadTicks(names[t]) - before[t];
      share[t] += static_cast<f64>(used) / static_cast<f64>(sysconf(_SC_CLK_TCK)) / wall;
    }
    state.PauseTiming();
    StopBgm(0);
    for (int i = 0; i < 1000 && (IsBgmPlaying() || g_pBgmPlayer->GetStreamPlayer()->IsBusy()); ++i) s.Frame();
    state.ResumeTiming();
  }
  // Of one core; the same figure is seconds per minute / 60.
  state.counters["player_core_percent"] = 100.0 * share[0] / static_cast<f64>(state.iterations());
  state.counters["engine_core_percent"] = 100.0 * share[1] / static_cast<f64>(state.iterations());
  state.counters["bare_sleep_core_percent"] = 100.0 * share[2] / static_cast<f64>(state.iterations());
  sleeping.store(false);
  sleeper.join();
}
BENCHMARK(BgmThreadLoad)->Unit(benchmark::kMillisecond)->Iterations(2);

}  // namespace
