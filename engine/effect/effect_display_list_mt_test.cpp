// The frame hand-over between a recording thread and a drawing thread, and
// the effect channel's worker driving the effect system into a list.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>
#include <vector>

#include "engine/effect/effect_display_list_test_support.h"
#include "engine/effect/effect_element.h"
#include "engine/effect/effect_system.h"
#include "engine/effect/particle_effect.h"
#include "engine/effect/particle_emitter.h"
#include "engine/effect/transform_tracker.h"
#include "engine/gfx/stream_test_support.h"
#include "platform/time.h"
#include "tools/fixtures/effect_archive.h"
#include "tools/fixtures/effect_body.h"

namespace orgl::display_list_mt_test {
namespace {

class DisplayListThreads : public talv::testing::OneListStreamTest {
 protected:
  void ReleaseListObjects() override {
    if (list) ReleaseResourceRef(list);
    list = nullptr;
  }
  ::orgl::test::CScopedTestEffectLoader loader;
  CDX11EffectDisplayList* list = nullptr;
};

// Kept objects stay referenced while their frame may still be drawn; every
// reference comes back once the list is gone.
TEST_F(DisplayListThreads, RecordingAndDrawingThreadsShareThreeFrames) {
  list = CDX11EffectDisplayList::Create(device, 256, 16, 0, 3, Heap(), nullptr);
  ASSERT_NE(list, nullptr);
  CEffectObject* object = ::orgl::test::LoadObject(::orgl::test::GPUEffectFile(), Heap());
  ASSERT_NE(object, nullptr);
  constexpr int kFrames = 300;
  std::atomic<bool> done{false};
  std::atomic<int> draws{0};
  std::thread recorder([&] {
    const S_CAMERA camera = ::orgl::test::TestCamera();
    std::vector<S_EFFECT_DRAW_ITEM> items(8, ::orgl::test::SkippedItem());
    CEffectDrawContext context;
    for (int f = 0; f < kFrames; ++f) {
      ASSERT_TRUE(list->BeginFrame(1, camera, nullptr, nullptr));
      list->RegisterEffectObject(object);
      for (u32 i = 0; i < items.size(); ++i) list->RegisterDrawItem(&items[i], 0.01f * f32(i + 1));
      list->EndFrame(&context);
      // Keeps the two sides interleaved: the drawer must have drawn about
      // every other frame.
      while (draws.load() < f / 2) plat::Sleep(0);
    }
    done.store(true);
  });
  std::thread drawer([&] {
    CEffectDrawContext context;
    while (!done.load()) {
      list->Draw(&context, nullptr, nullptr, 0, nullptr, true, true, kOpaqueAll);
      draws.fetch_add(1);
      plat::Sleep(0);
    }
  });
  recorder.join();
  drawer.join();
  EXPECT_GT(draws.load(), 0);
  // Each frame slot still keeps the object it was last begun with.
  EXPECT_EQ(ReadResourceRefCount(object), 4u);
  ReleaseListObjects();
  EXPECT_EQ(ReadResourceRefCount(object), 1u);
  ReleaseResourceRef(object);
}

TEST_F(DisplayListThreads, TheEffectChannelFillsAndClosesTheSystemsList) {
  const S_EFFECT_SYSTEM_PARAM param = {0, 0};
  CEffectSystem* system = CEffectSystem::Create(device, &param, nullptr);
  ASSERT_NE(system, nullptr);
  list = system->CreateDisplayList(128, 8, 2, nullptr, 0, nullptr);
  ASSERT_NE(list, nullptr);
  CEffectObject* object = ::orgl::test::LoadObject(::orgl::test::GPUEffectFile(), nullptr);
  ASSERT_NE(object, nullptr);
  CEffectContainer* container = object->GetContainer(0);
  container->Advance(0.0f);
  S_EFFECT_DRAW_ITEM item = ::orgl::test::SkippedItem();
  std::atomic<int> registrations{0};
  static_cast<::orgl::test::CTestEffect*>(container->GetEffect(0))->onRegister = [&](IEffectEngine* engine, CCamera*) {
    engine->RegisterSortedDrawItem(&item, 0.5f);
    registrations.fetch_add(1);
  };
  CEffectChannel* channel = CEffectChannel::Create(nullptr, system, {64, 2, 0});
  ASSERT_NE(channel, nullptr);

  ASSERT_NE(system->BeginFrame(1, list, ::orgl::test::TestCamera(), nullptr, nullptr), nullptr);
  const u32 frame = list->GetCurrentFrameIndex();
  channel->BeginFrame(list, true);
  channel->Post({container, 0, MakeEffectCommandWord(0.0f, kEffectCommandRegister, kEffectKindEffect)});
  channel->EndFrame();
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  while (list->GetFrameState(frame) != 2 && std::chrono::steady_clock::now() < deadline) plat::Sleep(0);
  EXPECT_EQ(list->GetFrameState(frame), 2u);
  EXPECT_EQ(registrations.load(), 1);
  EXPECT_EQ(list->GetBuckets().GetUsed(), 1u);
  ReleaseResourceRef(channel);
  ReleaseListObjects();
  ReleaseResourceRef(object);
  ReleaseResourceRef(system);
}

// The channel updates a particle effect in two halves: phase 1 as the update
// is posted, phase 2 on the worker, the first time the body's prewarm count
// of steps before the frame step.
class ChannelParticleUpdate : public talv::testing::OneListStreamTest {
 protected:
  void ReleaseListObjects() override {
    if (list) ReleaseResourceRef(list);
    list = nullptr;
  }
  CDX11EffectDisplayList* list = nullptr;
};

TEST_F(ChannelParticleUpdate, PhaseOneOnThePosterPhaseTwoAndPrewarmOnTheWorker) {
  const S_EFFECT_SYSTEM_PARAM param = {256 * 1024, 0};
  CEffectSystem* system = CEffectSystem::Create(device, &param, nullptr);
  ASSERT_NE(system, nullptr);
  list = system->CreateDisplayList(128, 8, 2, nullptr, 0, nullptr);
  ASSERT_NE(list, nullptr);
  ::talv::fixtures::PfBody body;
  ::talv::fixtures::XfElement quad;
  quad.particleCount = 64;
  quad.flags = 1u << 5;  // its particles are stepped each frame
  body.elements.push_back(quad);
  ::talv::fixtures::PfEmitter emitter;
  emitter.rate = 10.0f;  // per second
  ::talv::fixtures::PfGenerator feed;
  feed.element = 0;
  emitter.generators.push_back(feed);
  emitter.followsContainer = true;
  body.emitters.push_back(emitter);
  body.prewarmCount = 4;
  body.prewarmStep = 0.25f;
  const std::vector<u8> file = ::talv::fixtures::EffectFileOfBody(body, 100.0f);
  CByteArrayInputStream stream;
  ASSERT_TRUE(stream.Open(file.data(), 0, file.size()));
  const IParticleEffectLoader* previous = GetParticleEffectLoader();
  SetParticleEffectLoader(&ParticleEffectLoader());
  CEffectObject* object = CEffectObject::CreateFromStream(&stream, nullptr, system->GetParticleMemory());
  SetParticleEffectLoader(previous);
  ASSERT_NE(object, nullptr);
  CEffectContainer* container = object->GetContainer(0);
  auto* fx = dynamic_cast<CParticleEffect*>(container->GetEffect(0));
  ASSERT_NE(fx, nullptr);
  const u8* record = fx->Record(kTableEmitters, 0);
  const auto* tracker = reinterpret_cast<const S_TRANSFORM_TRACKER*>(record + kEmitterTracker);
  container->LocalMatrix().m[3][0] = 5.0f;
  const auto live = [&] {
    u32 n = 0;
    ForEachLiveParticle(fx->Element(0), [&](S_EFFECT_PARTICLE*, S_POOL_BLOCK*) { ++n; });
    return n;
  };
  CEffectChannel* channel = CEffectChannel::Create(nullptr, system, {64, 2, 0});
  ASSERT_NE(channel, nullptr);

  const struct {
    f32 containerElapsed;  // stepped as the update is posted
    u32 particles;
    f32 elapsed;  // the emitter's, grown by phase 2 only
  } frames[] = {
      {0.5f, 15, 1.5f},  // the prewarm 4 x 0.25 s at 10 per second, then the frame's 0.5 s
      {1.0f, 20, 2.0f},  // the frame step alone
  };
  for (const auto& f : frames) {
    ASSERT_NE(system->BeginFrame(1, list, ::orgl::test::TestCamera(), nullptr, nullptr), nullptr);
    const u32 frame = list->GetCurrentFrameIndex();
    const f32 before = LoadField<f32>(record + kEmitterElapsed);
    const u32 particlesBefore = live();
    // Not started: the worker waits for the end of the frame.
    channel->BeginFrame(list, false);
    channel->PostEffectUpdate(container, 0.5f, kEffectModeUpdate);
    // Phase 1 ran here: the tracker follows the container; nothing was emitted yet.
    EXPECT_EQ(tracker->current[3][0], 5.0f);
    EXPECT_EQ(LoadField<f32>(record + kEmitterElapsed), before);
    EXPECT_EQ(live(), particlesBefore);
    EXPECT_EQ(container->GetElapsed(), f.containerElapsed);
    channel->EndFrame();
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (list->GetFrameState(frame) != 2 && std::chrono::steady_clock::now() < deadline) plat::Sleep(0);
    ASSERT_EQ(list->GetFrameState(frame), 2u);
    EXPECT_FLOAT_EQ(LoadField<f32>(record + kEmitterElapsed), f.elapsed);
    EXPECT_EQ(live(), f.particles);
  }
  ReleaseResourceRef(channel);
  ReleaseListObjects();
  ReleaseResourceRef(object);
  ReleaseResourceRef(system);
}

}  // namespace
}  // namespace orgl::display_list_mt_test
