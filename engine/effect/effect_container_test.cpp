/*
 * Checks effect parameters, the container and its attachment matrices with test effects that count
 * the calls they receive. The fixture writes an effect data file in memory and reads its container
 * record through ReadFromStream, so the container tests start from loaded data. They then drive
 * the container and compare the counters and ids recorded by the effects. The attachment test
 * needs no file and uses a fixed parent instead.
 */
#include "engine/effect/effect_container.h"

#include <gtest/gtest.h>

#include <cstring>

#include "engine/effect/effect_test_support.h"
#include "tools/fixtures/effect_files.h"

namespace orgl {
namespace {

// ---- effect base and parameter records ----

TEST(Effect, ParameterIdsOfTheBase) {
  test::CTestEffect effect(nullptr);
  const u32 zero = 0, one = 1;
  // Id 0x8000 sets the active bit from the value pointed to, and 0x8001 further down resets the
  // effect.
  effect.SetParameter(0x8000, &zero);
  EXPECT_EQ(effect.GetFlags() & kEffectActive, 0u);
  effect.SetParameter(0x8007, &one);  // low byte past 6
  effect.SetParameter(0x0001, &one);  // bit 15 clear
  EXPECT_EQ(effect.GetFlags() & kEffectActive, 0u);
  EXPECT_EQ(effect.resets, 0u);
  effect.SetParameter(0x8000, &one);
  EXPECT_EQ(effect.GetFlags() & kEffectActive, kEffectActive);
  // Set beforehand so that the reset has a bit to clear; afterwards the active bit must be the one
  // flag left.
  effect.SetFlags(effect.GetFlags() | kEffectClearedByReset);
  effect.SetParameter(0x8001, &zero);
  EXPECT_EQ(effect.resets, 1u);
  EXPECT_EQ(effect.GetFlags(), kEffectActive);
  EXPECT_EQ(effect.GetStateA(), 0u);
}

TEST(Effect, ConstructedDefaults) {
  test::CTestEffect effect(nullptr);
  EXPECT_EQ(effect.GetKind(), kEffectKindParticle);
  EXPECT_EQ(effect.GetFlags(), 1u);
  EXPECT_EQ(effect.GetStateC(), -1.0f);
}

// The cast through u32 keeps the upper half zero: -3 is stored as 0xFFFFFFFD, not sign-extended to
// 64 bits.
S_EFFECT_PARAM IntParam(i32 v) { return S_EFFECT_PARAM{0, 4, 0, u64(u32(v)), nullptr}; }

TEST(EffectParam, ReadersConvertIntegersAndFloats) {
  S_EFFECT_PARAM f1 = MakeFloatParam(0, 1.0f), fhalf = MakeFloatParam(0, 0.5f), fneg = MakeFloatParam(0, -2.75f);
  S_EFFECT_PARAM i3 = IntParam(-3), i300 = IntParam(300);
  u8 b;
  u16 h;
  u32 w;
  f32 f;
  EXPECT_EQ(GetParamColorByte(&f1, &b), 255);
  // 128 rules out truncation, since 0.5 × 255 is 127.5. The integer 300 on the next line wraps to
  // its low byte, 300 - 256 = 44.
  EXPECT_EQ(GetParamColorByte(&fhalf, &b), 128);
  EXPECT_EQ(GetParamColorByte(&i300, &b), 44);
  EXPECT_EQ(GetParamFloat(&i3, &f), -3.0f);
  EXPECT_EQ(GetParamFloat(&fneg, &f), -2.75f);
  // The conversion drops the fraction towards zero, so -2.75 becomes -2, not -3; as 16 bits that
  // is 0xFFFE.
  EXPECT_EQ(GetParamU32(&fneg, &w), u32(-2));
  EXPECT_EQ(GetParamU8(&i300, &b), 44);
  EXPECT_EQ(GetParamU16(&fneg, &h), 0xFFFE);
  // The word reader returns the raw bits of 1.0f without converting them.
  EXPECT_EQ(GetParamWord(&f1, &w), 0x3F800000u);
  // Out-of-range floats truncate to the indefinite value, not undefined behaviour.
  S_EFFECT_PARAM huge = MakeFloatParam(0, 1e30f);
  // Zero matches the low 32 bits of the 64-bit indefinite value 0x8000000000000000; a 32-bit
  // conversion would give 0x80000000.
  EXPECT_EQ(GetParamU32(&huge, &w), 0u);
}

TEST(EffectParam, ProviderReceivesTheReadersTypeCode) {
  // Static because the provider is a plain function pointer, so the lambda cannot capture a local.
  static u32 seen;
  S_EFFECT_PARAM p{0, 0, 0, 0, [](S_EFFECT_PARAM* param, void* out) {
                     // Packs the type above the size: 0x50001 is type 5 with 1 byte, 0x40040 is
                     // type 4 with 64 bytes.
                     seen = u32{param->valueSize} | u32{param->valueType} << 16;
                     std::memset(out, 0x11, param->valueSize);
                   }};
  u8 b;
  u16 h;
  f32 f;
  // Sized for the matrix reader, the largest here, because the provider writes as many bytes as
  // the reader asks for.
  u8 m[64];
  EXPECT_EQ(GetParamColorByte(&p, &b), 0x11);
  EXPECT_EQ(seen, 0x50001u);
  EXPECT_EQ(GetParamU16(&p, &h), 0x1111);
  EXPECT_EQ(seen, 0x70002u);
  GetParamFloat(&p, &f);
  EXPECT_EQ(seen, 0x10004u);
  GetParamMatrix(&p, m);
  EXPECT_EQ(seen, 0x40040u);
  GetParamVector(&p, m);
  EXPECT_EQ(seen, 0x30010u);
}

// ---- container ----

class ContainerTest : public ::testing::Test {
 protected:
  // Reads a container record of test effects with these test flags.
  void Fill(std::vector<u32> effectFlags, f32 start, f32 length) {
    // An ASSERT failure in this helper leaves only the helper; the calling test goes on with
    // whatever the container holds.
    talv::fixtures::XfFile file;
    file.containers.resize(1);
    file.containers[0].startTime = start;
    file.containers[0].length = length;
    for (u32 flags : effectFlags) {
      talv::fixtures::XfEffect e;
      e.body = test::TestEffectBody(flags);
      file.containers[0].effects.push_back(e);
    }
    const std::vector<u8> bytes = talv::fixtures::WriteEffectDataFile(file);
    CByteArrayInputStream stream;
    stream.Open(bytes.data(), 0, bytes.size());
    // ReadFromStream expects to stand at the container's matrix, so the bytes before the record
    // are skipped.
    ASSERT_EQ(stream.Skip(24), 24u);
    ASSERT_TRUE(m_container.ReadFromStream(&stream, m_heap.Get(), nullptr));
  }
  ~ContainerTest() override { m_container.Release(); }

  test::CScopedTestEffectLoader m_loader;
  // Declared before the container, so it is destroyed after it and the effect array can still be
  // freed.
  test::CTestHeap m_heap;
  CEffectContainer m_container;
};

// The cast relies on the test loader having made the effects; an index past the end gives null,
// which the callers do not check.
test::CTestEffect* At(CEffectContainer& c, u32 i) { return static_cast<test::CTestEffect*>(c.GetEffect(i)); }

TEST_F(ContainerTest, StartsOnTheStepThatReachesTheStartTime) {
  Fill({0}, 1.0f, -1.0f);
  // Elapsed runs 0.4, 0.8, 1.2, so only the third step passes 1.0 and reaches the effect.
  for (int i = 0; i < 3; ++i) m_container.Advance(0.4f);
  EXPECT_TRUE(m_container.IsStarted());
  EXPECT_FLOAT_EQ(m_container.GetElapsed(), 1.2f);
  EXPECT_EQ(At(m_container, 0)->advanceCalls, 1u);
  EXPECT_FLOAT_EQ(At(m_container, 0)->advanced, 0.4f);
  m_container.Reset();
  EXPECT_FALSE(m_container.IsStarted());
  EXPECT_EQ(m_container.GetElapsed(), 0.0f);
  EXPECT_EQ(At(m_container, 0)->resets, 1u);
}

TEST_F(ContainerTest, InactiveContainerNeitherAdvancesNorLasts) {
  Fill({test::kTestBusy}, 0.0f, -1.0f);
  m_container.SetActive(false);
  EXPECT_EQ(At(m_container, 0)->GetFlags() & kEffectActive, 0u);
  m_container.Advance(1.0f);
  EXPECT_EQ(m_container.GetElapsed(), 0.0f);
  EXPECT_TRUE(m_container.IsFinished());
  m_container.SetActive(true);
  EXPECT_EQ(At(m_container, 0)->GetFlags() & kEffectActive, kEffectActive);
  // Not started yet, but the busy effect is active again and the length is open, so the container
  // still counts as running.
  EXPECT_FALSE(m_container.IsFinished());
}

TEST_F(ContainerTest, FixedLengthFinishesWhenElapsedReachesIt) {
  Fill({test::kTestBusy}, 0.0f, 2.0f);
  m_container.Advance(1.5f);
  EXPECT_FALSE(m_container.IsFinished());
  // 1.5 + 0.5 is exactly 2.0 in binary, so this hits the >= boundary itself, with the effect still
  // busy.
  m_container.Advance(0.5f);
  EXPECT_TRUE(m_container.IsFinished());
  EXPECT_TRUE(m_container.IsFinishedForDraw());
}

TEST_F(ContainerTest, OpenLengthLastsWhileAnActiveEffectIsBusy) {
  Fill({test::kTestBusy | test::kTestDrawBusy, 0}, 0.0f, -1.0f);
  m_container.Advance(5.0f);
  EXPECT_FALSE(m_container.IsFinished());
  EXPECT_FALSE(m_container.IsFinishedForDraw());
  // The effect stays busy, but once it clears its active bit it no longer counts.
  At(m_container, 0)->SetFlags(0);
  EXPECT_TRUE(m_container.IsFinished());
  EXPECT_TRUE(m_container.IsFinishedForDraw());
}

TEST_F(ContainerTest, RegistersDrawItemsOnlyWhenStartedAndShown) {
  Fill({0}, 1.0f, -1.0f);
  // Refused because the start time has not been reached; the second call below is refused for
  // visibility alone.
  m_container.RegisterDraw(nullptr, nullptr);
  m_container.Advance(1.0f);
  m_container.SetVisibility(kContainerHidden);
  m_container.RegisterDraw(nullptr, nullptr);
  EXPECT_EQ(At(m_container, 0)->registrations, 0u);
  m_container.RegisterDrawAlways(nullptr, nullptr);
  EXPECT_EQ(At(m_container, 0)->registrations, 1u);
  m_container.SetVisibility(kContainerShown);
  m_container.RegisterDraw(nullptr, nullptr);
  EXPECT_EQ(At(m_container, 0)->registrations, 2u);
}

TEST_F(ContainerTest, ParametersAndRequestsReachTheEffects) {
  Fill({0, 0}, 0.0f, -1.0f);
  m_container.SetParameter(1, 0.5f);
  m_container.SetParameter(0, 0.5f);
  m_container.SetParameter(11, 0.5f);
  m_container.SetParameter(12, 0.5f);  // no such index
  // Effects see names, not indices: 1, 0 and 11 arrive as 3, 4 and 14.
  EXPECT_EQ(At(m_container, 1)->names, (std::vector<u32>{3, 4, 14}));
  const u64 word = 99;
  m_container.PostIndexedRequest(1, 0xAB, 5, &word);
  m_container.PostIndexedRequest(2, 0xAB, 5, &word);  // past the effects
  m_container.PostDetachRequest(0);
  m_container.PostResetRequest(0, 0, 0, 3, 0, 0, 0, 1);
  // Five ids: three floats, the detach and the reset. The indexed request is absent because it
  // went to effect 1, where it sits fourth.
  EXPECT_EQ(At(m_container, 0)->ids, (std::vector<u32>{0xFFFF9106, 0xFFFF9106, 0xFFFF9106, 0xFFFF950A, 0xFFFF910B}));
  EXPECT_EQ(At(m_container, 1)->ids.at(3), 0xAB019308u);
}

TEST_F(ContainerTest, ElementQueriesGoThroughTheRegisteredLoader) {
  Fill({0, test::kTestGPU}, 0.0f, -1.0f);
  EXPECT_FALSE(m_container.UsesCollision());
  EXPECT_TRUE(m_container.HasGPUElements());
  SetParticleEffectLoader(nullptr);
  // The GPU effect is still in the list; only the loader that could report it is gone.
  EXPECT_FALSE(m_container.HasGPUElements());
}

// A parent with one matrix for all points, which records the index it is asked for.
struct CFixedAttachment : IModelAttachment {
  S_FLOAT_MATRIX44 m;
  u32 lastIndex = 0;
  S_FLOAT_MATRIX44* GetAttachMatrix(u32, S_FLOAT_MATRIX44* out) const override { return &(*out = m); }
  S_FLOAT_MATRIX44* GetAttachMatrix2(u32, S_FLOAT_MATRIX44* out) const override { return out; }
  S_FLOAT_MATRIX44* MultiplyByAttachMatrix(u32 index, S_FLOAT_MATRIX44* out,
                                           const S_FLOAT_MATRIX44* in) const override {
    // The override is const, so noting the index takes a cast; the test's parent object is not
    // const.
    const_cast<CFixedAttachment*>(this)->lastIndex = index;
    const S_FLOAT_MATRIX44 a = *in;
    return Mat44Multiply(out, &a, &m);
  }
  S_FLOAT_MATRIX44* GetBoneWorldMatrix(u32, S_FLOAT_MATRIX44* out) const override { return out; }
  const S_FLOAT_MATRIX44* GetMatrixPointer(u32) const override { return nullptr; }
};

// Translation sits in the last row, so in a product of two of these the offsets add up.
S_FLOAT_MATRIX44 Translation(f32 x, f32 y, f32 z) { return {{{1, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, 1, 0}, {x, y, z, 1}}}; }

TEST(ContainerAttachment, WorldMatrixFollowsTheParentWithTheIndexOffset) {
  CEffectContainer c;
  c.LocalMatrix() = Translation(1, 0, 0);
  S_FLOAT_MATRIX44 out;
  EXPECT_EQ(c.GetMatrixPointer(0), &c.LocalMatrix());
  CFixedAttachment parent;
  parent.m = Translation(0, 2, 0);
  c.SetParent(&parent, 5);
  c.GetAttachMatrix(3, &out);
  // Index 3 plus offset 5.
  EXPECT_EQ(parent.lastIndex, 8u);
  EXPECT_EQ(out.m[3][0], 1.0f);
  EXPECT_EQ(out.m[3][1], 2.0f);
  EXPECT_EQ(c.GetMatrixPointer(0), nullptr);
  c.GetAttachMatrix2(0, &out);
  EXPECT_EQ(out.m[3][0], -1.0f);
  EXPECT_EQ(out.m[3][1], -2.0f);
  const S_FLOAT_MATRIX44 m = Translation(0, 0, 4);
  // (0, 0, 4) followed by the world offset (1, 2, 0) gives (1, 2, 4).
  c.MultiplyByAttachMatrix(0, &out, &m);
  EXPECT_EQ(out.m[3][2], 4.0f);
  EXPECT_EQ(out.m[3][1], 2.0f);
  EXPECT_EQ(c.GetAttachment(0), &c);
}

}  // namespace
}  // namespace orgl
