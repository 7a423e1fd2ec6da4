// The sound layout's frame: one update of a layout of 200 emitters, 40 areas
// and 20 zones on 64-triangle prisms (the listener walking through them), and
// the prism inside test with its grid against a scan of every triangle.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <vector>

#include "engine/core/memory.h"
#include "engine/core/stream.h"
#include "game/audio/se_manager.h"
#include "game/audio/slod_player.h"
#include "platform/audio_fake.h"
#include "sound/engine_sound.h"
#include "tools/fixtures/slod_file.h"

namespace {

namespace fx = talv::fixtures;

// Holds everything a sound layout needs, with the heap working inside the memory block declared
// before it. Members are destroyed in reverse order, so the heap goes before its memory.
struct Layout {
  std::vector<u8> memory = std::vector<u8>(64u << 20);
  orgl::CSafeMemoryAllocator heap;
  orgl::CSoundDevice* device = nullptr;
  orgl::CSoundEffectManager* effects = nullptr;
  CSlodData* data = nullptr;

  explicit Layout(const fx::SlodLayout& layout) {
    if (!heap.Initialize(memory.data(), memory.size(), 4, 4, 16)) std::abort();
    // The fake engine is put in place before the sound device is created, so the device is made
    // while it is installed.
    plat::test::UseFakeAudioEngine(plat::test::FakeAudioEngine::Create());
    static const orgl::S_SOUND_DEVICE_DESC desc{0, 0, 0, 2, 1, nullptr};
    device = orgl::CreateSoundDeviceResource(0, &desc, &heap);
    effects = device ? orgl::CreateSoundEffectManager(device, &CSeManager::kEffectConfig, &heap) : nullptr;
    const std::vector<u8> file = fx::MakeSlodFile(layout);
    orgl::CByteArrayInputStream stream;
    stream.Open(file.data(), 0, file.size());
    data = LoadSlodData(&stream, &heap);
    // The effect manager is left null when the device could not be created, so checking it covers
    // the device as well.
    if (!effects || !data) std::abort();
  }
  // Releases in reverse order of creation: layout data, effect manager, device. The fake engine is
  // taken away only when the device has been released.
  ~Layout() {
    orgl::ReleaseOwnedResource(data);
    orgl::ReleaseOwnedResource(effects);
    orgl::ReleaseResourceRef(device);
    plat::test::UseFakeAudioEngine(nullptr);
  }
};

fx::SlodLayout BusyLayout() {
  fx::SlodLayout l;
  l.bankCount = 1;
  // Twenty columns by ten rows, 30 apart: x runs from 0 to 570 and z from 0 to 270. Emitter 25
  // stands at x 150, z 30.
  for (u32 i = 0; i < 200; ++i) {
    fx::SlodEmitter e;
    e.kind = eSLOD_SHAPE_PRISM;
    e.shape = fx::SlodDiscPrism({static_cast<f32>(30 * (i % 20)), 0, static_cast<f32>(30 * (i / 20))}, 64, 8,
                                fx::kSlodEmitterShapeStart);
    l.emitters.push_back(e);
  }
  // Ten columns by four rows, 60 apart, over much of the same ground as the emitters. The roles
  // cycle through 0 to 3, while every area has its own priority.
  for (u32 i = 0; i < 40; ++i) {
    fx::SlodArea a;
    a.flags = kSlodAreaInside;
    a.kind = 2;
    a.role = static_cast<i32>(i % 4);
    a.priority = static_cast<i32>(i);
    a.shape = fx::SlodDiscPrism({static_cast<f32>(60 * (i % 10)), 0, static_cast<f32>(60 * (i / 10))}, 64, 8,
                                fx::kSlodAreaShapeStart);
    l.areas.push_back(a);
  }
  // Five columns by four rows, 120 apart, reaching x 480 and z 360.
  for (u32 i = 0; i < 20; ++i) {
    fx::SlodZone z;
    z.kind = eSLOD_SHAPE_PRISM;
    z.falloff = 40;
    z.items = {{kSlodItemFalloff, 0, 0, 1, 100, 100}};
    z.shape = fx::SlodDiscPrism({static_cast<f32>(120 * (i % 5)), 0, static_cast<f32>(120 * (i / 5))}, 64, 8,
                                fx::kSlodZoneShapeStart);
    l.zones.push_back(z);
  }
  l.hasStreams = true;
  l.streamSources = 1;
  l.streamChannels = {{-1, 1, 0}};
  return l;
}

void BM_SlodPlayerUpdate(benchmark::State& state) {
  Layout layout(BusyLayout());
  CSlodPlayer* player = CSlodPlayer::Create(layout.device, layout.effects, layout.data, &layout.heap);
  if (!player) std::abort();
  (void)player->SetBank(0, 3, 0);
  (void)player->FadeIn(0);
  COrslDeviceCore* device = layout.device->GetLibraryDevice();
  SOrslListener listener{};
  (void)OrslDeviceGetListener(device, &listener);
  // Moves the listener. Its x advances by 1 and wraps at 600; its z advances by 7 and wraps at
  // 300. Step 50 is at x 50, z 50 and step 100 at x 100, z 100. The path repeats after 600 updates
  // and crosses the whole emitter grid.
  u32 step = 0;
  for (auto _ : state) {
    // Not started without a sound manager: every emitter places itself every update.
    listener.position = {static_cast<f32>(step % 600), 5.0f, static_cast<f32>((step * 7) % 300), 1.0f};
    (void)OrslDeviceSetListener(device, &listener, kOrslListenerPosition);
    benchmark::DoNotOptimize(player->Update(16));
    ++step;
  }
  // Released by hand before the function ends, because the layout's destructor then releases the
  // data, effects and device the player was created with.
  orgl::ReleaseOwnedResource(player);
}
BENCHMARK(BM_SlodPlayerUpdate);

// The choice is a template argument, so it is settled at compile time and no branch between the
// two tests is measured.
template <bool kGrid>
void RunPrismContains(benchmark::State& state) {
  fx::SlodLayout l;
  l.emitters.resize(1);
  l.emitters[0].kind = eSLOD_SHAPE_PRISM;
  l.emitters[0].shape = fx::SlodDiscPrism({0, 0, 0}, 64, 8, fx::kSlodEmitterShapeStart);
  Layout layout(l);
  S_SLOD_SHAPE block;
  S_SLOD_PREPARED_SHAPE shape;
  if (!layout.data->GetEmitterShape(0, &block) || !PrepareSlodShape(block, &shape)) std::abort();
  // A fixed seed makes the grid and the scan test the same points in the same order.
  CSlodRandom random{1};
  // The points are prepared ahead of the loop, so generating them is not timed. The count is a
  // power of two because the loop wraps its index with & 1023, which goes from 1023 back to 0
  // without a division.
  std::vector<orgl::S_FLOAT_VECTOR4> points(1024);
  for (orgl::S_FLOAT_VECTOR4& p : points) {
    // Scales and shifts the random value: 0 gives -1 and 0.5 gives 10. Height stays at 5, so only
    // the position in the ground plane varies.
    const f32 x = 22.0f * random.Uniform() - 1.0f;
    const f32 z = 22.0f * random.Uniform() - 1.0f;
    p = {x, 5.0f, z, 1.0f};
  }
  size_t i = 0;
  for (auto _ : state) {
    const orgl::S_FLOAT_VECTOR4& p = points[i++ & 1023];
    benchmark::DoNotOptimize(kGrid ? PrismContains(shape, p) : PrismContainsScan(shape, p));
  }
}
void BM_PrismContainsGrid(benchmark::State& state) { RunPrismContains<true>(state); }
void BM_PrismContainsScan(benchmark::State& state) { RunPrismContains<false>(state); }
BENCHMARK(BM_PrismContainsGrid);
BENCHMARK(BM_PrismContainsScan);

}  // namespace
