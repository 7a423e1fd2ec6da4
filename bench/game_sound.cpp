// Game sound's per-frame cost: UpdateSoundSystem with every one of the 228
// sound records busy and 500 active emitters (half of them following a
// positioned sound), and a frame that starts 100 sound effects with PlaySe
// beside the device update (OrslDeviceUpdate) that hands them to the
// library. The starts allocate nothing: the heap's block count is checked
// around them.
#include <benchmark/benchmark.h>

#include <filesystem>

#include "bench/game_sound_env.h"
#include "engine/core/back_read.h"
#include "engine/core/link_data_test_support.h"
#include "game/audio/emitters.h"
#include "game/audio/se_bank_directory.h"
#include "game/audio/se_manager.h"
#include "game/audio/sound_system.h"
#include "game/audio/sound_world.h"
#include "sound/engine_sound.h"
#include "tools/fixtures/game_sound.h"

namespace {

// The player's character at the origin, so positioned sounds near it play.
class CBenchWorld final : public CNoBattleSoundWorld {
 public:
  bool GetPlayerCharacterPosition(u32 player, orgl::S_FLOAT_VECTOR4* out) override {
    if (player != 0) return false;
    *out = {0.0f, 0.0f, 0.0f, 1.0f};
    return true;
  }
};

struct GameSound {
  CBenchWorld world;
  talv::bench::GameSoundEnv game{&world, [](orgl::test::CLinkDataTestEnv&) { return true; }};
  bool ok = game.started && RegisterSeBanks();
};

void BM_UpdateSoundSystemBusy(benchmark::State& state) {
  GameSound s;
  if (!s.ok) {
    state.SkipWithError("no game sound");
    return;
  }
  CSeManager& m = *g_pSeManager;
  m.m_noRepeatGuard = 1;
  for (u32 id = 83; id < 183; ++id) (void)m.Play(id, nullptr);
  m.m_usePositionDirectly = 1;
  for (u32 id = 200; m.CountBusyRecords() < CSeManager::kRecordCount && id < 400; ++id) {
    (void)m.Play3d(id, {0.0f, 0.0f, 300.0f, 1.0f}, nullptr);
  }
  m.m_usePositionDirectly = 0;
  for (u32 i = 0; i < kSeEmitterCount; ++i) {
    S_SE_EMITTER* node = AcquireEmitter({static_cast<f32>(i), 0.0f, 100.0f, 1.0f});
    if (node && (i & 1)) node->flags |= kSeEmitterFollows;
  }
  // Without a device update the starts stay pending: every record stays busy.
  for (auto _ : state) UpdateSoundSystem(1.0f);
  state.counters["records"] = m.CountBusyRecords();
  state.counters["emitters"] = CountActiveEmitters();
}
BENCHMARK(BM_UpdateSoundSystemBusy)->Unit(benchmark::kMicrosecond);

// 100 starts with PlaySe; with `update`, the device update that hands them
// to the library is timed too (it creates the voices on the device thread).
void HundredPlaySe(benchmark::State& state, bool update) {
  GameSound s;
  if (!s.ok) {
    state.SkipWithError("no game sound");
    return;
  }
  CSeManager& m = *g_pSeManager;
  orgl::IMemoryAllocator* heap = s.game.env.Heap();
  u32 allocated = 0;
  for (auto _ : state) {
    const u32 blocks = heap->CountUsedBlocks();
    for (u32 id = 83; id < 183; ++id) PlaySe(id, 0.0f);
    allocated += heap->CountUsedBlocks() - blocks;
    if (!update) state.PauseTiming();
    (void)OrslDeviceUpdate(s.game.device.device, kOrslUpdateAll);
    if (update) state.PauseTiming();
    m.StopAll();
    (void)OrslDeviceUpdate(s.game.device.device, kOrslUpdateAll);
    g_SeRecentStarts.Clear();
    state.ResumeTiming();
  }
  if (allocated != 0) state.SkipWithError("a start allocated");
}

void BM_HundredPlaySe(benchmark::State& state) { HundredPlaySe(state, false); }
BENCHMARK(BM_HundredPlaySe)->Unit(benchmark::kMicrosecond);

void BM_HundredPlaySeAndTheDeviceUpdate(benchmark::State& state) { HundredPlaySe(state, true); }
BENCHMARK(BM_HundredPlaySeAndTheDeviceUpdate)->Unit(benchmark::kMicrosecond);

}  // namespace
