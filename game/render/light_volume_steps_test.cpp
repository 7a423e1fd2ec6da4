/*
 * Checks the light volume steps without a graphics device. Recording versions of the shader and
 * injector interfaces note their calls, and LightVolumeFixture wires them to a controller and a
 * volume whose textures are plain tag numbers. The tests run the schedule or the propagation and
 * compare the recorded cascades, banks and counts. Two more cover the resource's reference
 * counting and the parameters read from the record.
 */
#include "game/render/light_volume_steps.h"

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <vector>

#include "game/data/fake_file_source.h"

namespace {

class RecordingPropagation final : public ILightVolumePropagationShader {
 public:
  bool Begin(bool slicing) override {
    timeSlicing = slicing;
    return beginOk;
  }
  bool BeginPass() override { return passOk; }
  // The copy's matrix still points at a local of PropagateLightVolumeCascade, so after the call a
  // test may only compare it with null.
  void Dispatch(const SLightVolumeDispatch& d) override { dispatches.push_back(d); }
  void ResetPass() override { ++resets; }
  void End() override { ++ends; }
  bool beginOk = true, passOk = true, timeSlicing = false;
  std::vector<SLightVolumeDispatch> dispatches;
  u32 resets = 0, ends = 0;
};

class RecordingInjector final : public ILightVolumeInjector {
 public:
  void UpdateAll(u32, u32, u8) override { ++all; }
  void UpdateCascade(u32, u32, u32 cascade, u8) override { cascades.push_back(cascade); }
  u32 all = 0;
  std::vector<u32> cascades;
};

// Textures are tags: set s, texture t is (s + 1) * 10 + t.
struct LightVolumeFixture {
  // Set 0 has tags 10 to 12 in bank 0 and 13 to 15 in bank 1; the accumulation, set 2, has 30 and
  // 33 as its halves. There are no objects behind the tags, so they must not be dereferenced.
  LightVolumeFixture(bool doubleBuffered) {
    for (u32 s = 0; s < 5; ++s) {
      for (u32 t = 0; t < 6; ++t) storage[s].m_textures[t] = reinterpret_cast<orgl::CDX11Texture*>(uintptr_t{(s + 1) * 10 + t});
      storage[s].m_doubleBuffered = doubleBuffered;
      // Only set 0 is split into channels, like the volume's injection buffers.
      storage[s].m_split = s == 0;
      volume.sets[s] = &storage[s];
    }
    for (u32 c = 0; c < 4; ++c) volume.first[c] = volume.second[c] = orgl::kIdentityMatrix;
    controller.shader = &shader;
    controller.injector = &injector;
  }
  static uintptr_t Tag(const orgl::CDX11Texture* p) { return reinterpret_cast<uintptr_t>(p); }
  SLightVolumeSet storage[5];
  SLightVolumeObject volume;
  RecordingPropagation shader;
  RecordingInjector injector;
  SLightVolumeController controller;
};

TEST(LightVolumeSteps, SlicingPatternsSelectCascadesByFrame) {
  const struct {
    u32 pattern;
    u32 cascades[8];
  } cases[] = {
      {0, {0, 0, 0, 0, 0, 0, 0, 0}},
      {1, {0, 0, 0, 0, 0, 0, 0, 0}},
      {2, {0, 1, 0, 1, 0, 1, 0, 1}},
      {3, {0, 1, 0, 2, 0, 1, 0, 2}},
      {9, {0, 0, 0, 0, 0, 0, 0, 0}},  // past the table: pattern 0
  };
  for (const auto& c : cases) {
    LightVolumeFixture f(true);
    f.controller.timeSlicing = 1;
    f.controller.pattern = c.pattern;
    // Sixteen frames run the pattern twice, which also proves that the frame counter wraps.
    for (u32 frame = 0; frame < 16; ++frame) ScheduleLightVolumeUpdate(&f.controller, &f.volume, 0, 0, 0);
    ASSERT_EQ(f.injector.cascades.size(), 16u);
    for (u32 frame = 0; frame < 16; ++frame) {
      EXPECT_EQ(f.injector.cascades[frame], c.cascades[frame % 8]) << c.pattern << " frame " << frame;
    }
    // After the sixteenth call current belongs to frame 7 of the pattern and previous to frame 6.
    EXPECT_EQ(f.controller.previous, c.cascades[6]);
    EXPECT_EQ(f.controller.frame, 0u);
  }
  // Time slicing is off by default, so this call goes to UpdateAll and picks no cascade.
  LightVolumeFixture f(true);
  ScheduleLightVolumeUpdate(&f.controller, &f.volume, 0, 0, 0);
  EXPECT_EQ(f.injector.all, 1u);
  EXPECT_TRUE(f.injector.cascades.empty());
}

TEST(LightVolumeSteps, DoubleBufferedSetsAlternateAndTheLastIterationWritesTheAccumulation) {
  LightVolumeFixture f(true);
  SLightVolumePropagation p{};
  p.baseIterations = 4;
  p.lastIteration = 0.5f;
  PropagateLightVolumeCascade(&f.controller, &f.volume, p, 0);
  ASSERT_EQ(f.shader.dispatches.size(), 4u);
  // Set 0 starts in bank 0 (tag 10) and flips to bank 1 (tag 13) after each iteration.
  const uintptr_t expectedSource[4] = {10, 13, 10, 13};
  for (u32 i = 0; i < 4; ++i) {
    const SLightVolumeDispatch& d = f.shader.dispatches[i];
    EXPECT_EQ(LightVolumeFixture::Tag(d.sources[0]), expectedSource[i]) << i;
    EXPECT_EQ(LightVolumeFixture::Tag(d.sources[2]), expectedSource[i] + 2) << i;
    EXPECT_EQ(LightVolumeFixture::Tag(d.destinations[0]), expectedSource[i] == 10 ? 13u : 10u) << i;
    EXPECT_EQ(d.lastIteration, i == 3 ? 0.5f : -1.0f);
    EXPECT_EQ(d.matrix != nullptr, i == 3);
  }
  EXPECT_EQ(LightVolumeFixture::Tag(f.shader.dispatches[3].destinations[3]), 33u);  // accumulation, other half
  EXPECT_EQ(f.shader.ends, 1u);

  LightVolumeFixture single(false);
  p.baseIterations = 1;
  PropagateLightVolumeCascade(&single.controller, &single.volume, p, 0);
  ASSERT_EQ(single.shader.dispatches.size(), 1u);
  EXPECT_EQ(LightVolumeFixture::Tag(single.shader.dispatches[0].destinations[3]), 30u);  // its only half
  // A single-buffered set has no second bank, so its swap leaves the bank at 0.
  EXPECT_EQ(single.storage[0].m_currentBank, 0u);
}

TEST(LightVolumeSteps, PropagationCountsCascadesAndFlipsTheAccumulation) {
  LightVolumeFixture f(true);
  f.volume.cascadeCount = 7;  // reads 4
  SLightVolumePropagation p{};
  p.baseIterations = 2;
  p.perCascade = 1;
  PropagateLightVolumes(&f.controller, &f.volume, p);
  // Cascade k runs 2 + k iterations, 14 in all.
  EXPECT_EQ(f.shader.dispatches.size(), 2u + 3 + 4 + 5);
  EXPECT_EQ(f.shader.dispatches.back().cascade, 3u);
  // Bank 3 shows an odd number of flips; one flip per cascade would make four and end at 0.
  EXPECT_EQ(f.storage[2].m_currentBank, 3u);

  LightVolumeFixture sliced(true);
  sliced.controller.timeSlicing = 1;
  sliced.controller.current = 2;
  sliced.controller.previous = 1;
  PropagateLightVolumes(&sliced.controller, &sliced.volume, p);
  // Cascade 2 alone runs 2 + 2 * 1 = 4 iterations.
  ASSERT_EQ(sliced.shader.dispatches.size(), 4u);
  EXPECT_EQ(sliced.shader.dispatches[0].previousCascade, 1u);
  EXPECT_TRUE(sliced.shader.timeSlicing);

  LightVolumeFixture failing(true);
  failing.shader.passOk = false;
  // Both passes are refused, yet the loop still flips the banks and End still runs.
  PropagateLightVolumeCascade(&failing.controller, &failing.volume, p, 0);
  EXPECT_TRUE(failing.shader.dispatches.empty());
  EXPECT_EQ(failing.storage[0].m_currentBank, 0u);  // flipped twice
  failing.shader.beginOk = false;
  PropagateLightVolumeCascade(&failing.controller, &failing.volume, p, 0);
  // Still 1 from the call before, because a refused Begin returns ahead of End.
  EXPECT_EQ(failing.shader.ends, 1u);
}

// A counted object that notes its destruction.
class CountedHeld final : public orgl::CResource {
 public:
  // Counts instead of freeing, since these objects live on the test's stack.
  void Destroy() override { ++destroyed; }
  u32 destroyed = 0;
};

TEST(LightVolumeSteps, ResourceHoldsTwoReferencesUntilDestroyed) {
  CountedHeld a, b;
  // The test's own reference keeps the counts from reaching zero when the resource lets go.
  a.m_refCount = b.m_refCount = 1;
  CTestHeap testHeap;
  orgl::IMemoryAllocator* heap = &testHeap;
  const u64 used = heap->GetUsedSize();
  CLightVolumeResource* r = CLightVolumeResource::Create(heap, &a, &b);
  ASSERT_NE(r, nullptr);
  EXPECT_EQ(a.GetRefCount(), 2u);
  orgl::AddResourceRef(r);
  EXPECT_EQ(orgl::ReleaseResourceRef(r), 1u);
  EXPECT_EQ(b.GetRefCount(), 2u);
  orgl::ReleaseResourceRef(r);  // the last reference destroys it
  EXPECT_EQ(a.GetRefCount(), 1u);
  EXPECT_EQ(b.GetRefCount(), 1u);
  // The heap is back to its starting size, so Destroy returned the memory to the allocator it came
  // from.
  EXPECT_EQ(heap->GetUsedSize(), used);
  CLightVolumeResource* lone = CLightVolumeResource::Create(heap, &a, nullptr);
  ASSERT_NE(lone, nullptr);
  // Destroyed directly with its count still at 1; the null second object is skipped.
  DestroyLightVolumeResource(lone);
  EXPECT_EQ(a.GetRefCount(), 1u);
  EXPECT_EQ(a.destroyed + b.destroyed, 0u);
}

}  // namespace

namespace {

TEST(LightVolumeSteps, PropagationParametersComeFromTheVolumeRecord) {
  u32 record[22] = {};
  // Float words go in as raw bits through this helper, while the switches and the iteration count
  // are stored as plain integers.
  auto set = [&](u32 i, f32 v) { record[i] = std::bit_cast<u32>(v); };
  set(6, 3.8f);
  set(7, 0.5f);
  set(8, 0.25f);
  set(9, 2.0f);
  // Word 14 stays 0, so reading the two switches from swapped words would show up below.
  record[12] = 1;
  record[15] = 4;
  // One weight in range, one above it, one below it and NaN.
  const struct {
    f32 weight, expected;
  } weights[] = {{0.98f, 0.98f}, {1.5f, 1.0f}, {-0.5f, 0.0f}, {std::nanf(""), 0.0f}};
  for (const auto& w : weights) {
    set(13, w.weight);
    const SLightVolumePropagation p = MakeLightVolumePropagation(record, 25);
    EXPECT_EQ(p.baseIterations, 25);
    // 3.8 from word 6 times the scale of 2.0 in word 9.
    EXPECT_FLOAT_EQ(p.strength, 7.6f);
    EXPECT_FLOAT_EQ(p.further[0], 1.0f);
    EXPECT_FLOAT_EQ(p.further[1], 0.5f);
    EXPECT_EQ(p.switchA, 1);
    EXPECT_EQ(p.switchB, 0);
    EXPECT_EQ(p.perCascade, 4);
    EXPECT_FLOAT_EQ(p.lastIteration, w.expected) << w.weight;
    EXPECT_EQ(p.count, -1);
    EXPECT_FLOAT_EQ(p.companion, 0.1f);
  }
  // Without a record its fields read as zero, but the step count still comes through.
  const SLightVolumePropagation none = MakeLightVolumePropagation(nullptr, 1);
  EXPECT_EQ(none.baseIterations, 1);
  EXPECT_EQ(none.strength, 0.0f);
}

}  // namespace
