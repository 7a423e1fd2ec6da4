/*
 * Tests how a trail particle samples its path over time, how its element is checked and set up,
 * and which trails get registered for drawing. The sampling tests call the element's update
 * callback with chosen steps and then read the ring of samples from head to tail, comparing ages,
 * key marks and points. The operations tests go through the same callback table for vertex counts,
 * messages and batch callbacks, and run the record check on bodies altered to break one rule at a
 * time. The view test uses an identity camera, so positions can be read directly as clip
 * coordinates.
 */
#include "engine/effect/effect_ribbon.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <vector>

#include "engine/effect/effect.h"
#include "engine/effect/effect_camera.h"
#include "engine/effect/effect_ribbon_test_support.h"

namespace {

using orgl::S_EFFECT_ELEMENT;
using orgl::S_EFFECT_PARTICLE;
using orgl::test::RibbonSpec;

// Goes through the element's operations table, so the update that belongs to the element's kind
// runs.
void Update(S_EFFECT_ELEMENT* e, S_EFFECT_PARTICLE* p, f32 step) { orgl::OperationsOf(e).updateParticle(e, p, step); }

// Ages in ring order, newest sample first, so a sound ring gives an ascending list.
std::vector<f32> Ages(S_EFFECT_ELEMENT* e, S_EFFECT_PARTICLE* p) {
  std::vector<f32> ages;
  for (u32 slot : orgl::test::RingSlots(e, p)) ages.push_back(orgl::test::SampleAge(e, p, slot));
  return ages;
}
// Key marks in the same order as Ages, so equal indexes in the two lists speak of the same sample.
std::vector<u8> Keys(S_EFFECT_ELEMENT* e, S_EFFECT_PARTICLE* p) {
  std::vector<u8> keys;
  for (u32 slot : orgl::test::RingSlots(e, p)) keys.push_back(orgl::test::SampleKey(e, p, slot));
  return keys;
}
void ExpectAges(const std::vector<f32>& got, const std::vector<f32>& want) {
  // A failed ASSERT returns from this helper only; the calling test carries on with its next line.
  ASSERT_EQ(got.size(), want.size());
  for (size_t i = 0; i < want.size(); ++i) EXPECT_NEAR(got[i], want[i], 1e-5f) << i;
}

TEST(EffectRibbonSampling, NewParticleTakesOneSampleOfItsStep) {
  RibbonSpec spec;
  spec.interval = 0.05f;
  orgl::test::ElementBody body({orgl::test::RibbonElement(spec)});
  ASSERT_TRUE(body.Created());
  S_EFFECT_ELEMENT* e = body.Element();
  S_EFFECT_PARTICLE* p = orgl::test::NewRibbonParticle(e, 2.0f);
  orgl::test::SetRibbonPosition(p, 1, 2, 3);
  // The step of 0.01 is shorter than the interval of 0.05, so the ring gets its first sample and
  // no further ones.
  Update(e, p, 0.01f);
  ExpectAges(Ages(e, p), {0.01f});
  // Slot 0 is where a new ring places its first sample.
  const orgl::S_FLOAT_VECTOR4 s = orgl::test::SamplePoint(e, p, 0);
  EXPECT_EQ(s.x, 1.0f);
  EXPECT_EQ(s.z, 3.0f);
  EXPECT_EQ(s.w, 2.0f);  // the width
  // The item covers one slot; a second step ages the lone sample once.
  EXPECT_EQ(orgl::test::FieldAt<u32>(p, 36), 112u + 32u);
  Update(e, p, 0.01f);
  // 0.01 + 0.01 = 0.02 is still below the interval, so no sample is added. An age of 0.03 would
  // mean the sample was aged twice.
  ExpectAges(Ages(e, p), {0.02f});
}

TEST(EffectRibbonSampling, AnOldHeadSampleGivesSeveralNewOnesKeyedByThePath) {
  RibbonSpec spec;
  spec.interval = 0.05f;
  orgl::test::ElementBody body({orgl::test::RibbonElement(spec)});
  S_EFFECT_ELEMENT* e = body.Element();
  // One sample in the ring: the new samples follow the straight estimate
  // and only the tail is keyed.
  S_EFFECT_PARTICLE* lone = orgl::test::NewRibbonParticle(e);
  // The first sample gets the whole step as its age, 0.16. New samples then follow at intervals of
  // 0.05 towards the present: 0.11, 0.06 and 0.01, where the next would lie in the future.
  Update(e, lone, 0.16f);
  ExpectAges(Ages(e, lone), {0.01f, 0.06f, 0.11f, 0.16f});
  EXPECT_EQ(Keys(e, lone), (std::vector<u8>{0, 0, 0, 1}));
  // Two samples in the ring: only the newest of the three is keyed.
  S_EFFECT_PARTICLE* two = orgl::test::NewRibbonParticle(e);
  Update(e, two, 0.06f);
  ExpectAges(Ages(e, two), {0.01f, 0.06f});
  // The samples at 0.01 and 0.06 age to 0.16 and 0.21, and the gap in front of 0.16 is filled with
  // 0.11, 0.06 and 0.01.
  Update(e, two, 0.15f);
  ExpectAges(Ages(e, two), {0.01f, 0.06f, 0.11f, 0.16f, 0.21f});
  EXPECT_EQ(Keys(e, two), (std::vector<u8>{1, 0, 0, 0, 1}));
}

TEST(EffectRibbonSampling, TheTailStaysAtNMinusOneIntervals) {
  RibbonSpec spec;
  spec.samples = 4;
  spec.interval = 0.1f;
  orgl::test::ElementBody body({orgl::test::RibbonElement(spec)});
  S_EFFECT_ELEMENT* e = body.Element();
  S_EFFECT_PARTICLE* p = orgl::test::NewRibbonParticle(e);
  // 40 steps of 0.03 make 1.2 seconds, four times the 0.3 that the ring can span, so the tail has
  // been dropped and placed again many times.
  for (int i = 0; i < 40; ++i) {
    orgl::test::SetRibbonPosition(p, 0.1f * static_cast<f32>(i), 0, 0);
    Update(e, p, 0.03f);
  }
  const std::vector<f32> ages = Ages(e, p);
  ASSERT_EQ(ages.size(), 4u);
  // Compared exactly: the tail's age has to come out as this product. An age summed from steps of
  // 0.03 could miss it by rounding.
  EXPECT_EQ(ages.back(), 3.0f * 0.1f);
  EXPECT_EQ(orgl::test::FieldAt<u32>(p, 36), 112u + 4u * 32u);
}

TEST(EffectRibbonSampling, StraightConstantMotionKeepsSamplesOnTheLine) {
  RibbonSpec spec;
  spec.interval = 0.05f;
  spec.weight = 1.0f;
  orgl::test::ElementBody body({orgl::test::RibbonElement(spec)});
  S_EFFECT_ELEMENT* e = body.Element();
  S_EFFECT_PARTICLE* p = orgl::test::NewRibbonParticle(e);
  const orgl::S_FLOAT_VECTOR4 velocity = {2.0f, 1.0f, -1.0f, 0.0f};
  f32 time = 0.0f;
  auto positionAt = [&](f32 t) { return orgl::S_FLOAT_VECTOR4{velocity.x * t, velocity.y * t, velocity.z * t, 1.0f}; };
  // One step of 0.06 leaves two samples, aged 0.01 and 0.06, which gives the estimates something
  // to work from.
  Update(e, p, 0.06f);
  time = 0.06f;
  // Put the two samples and the estimates where the path has them.
  for (u32 slot : orgl::test::RingSlots(e, p)) {
    // A sample of age a shows where the particle was a seconds ago, hence time - age.
    orgl::S_FLOAT_VECTOR4 at = positionAt(time - orgl::test::SampleAge(e, p, slot));
    at.w = 1.0f;  // the width
    std::memcpy(orgl::test::SampleOf(e, p, slot), &at, sizeof at);
  }
  // The estimate at 112 starts as the true velocity and the one at 128 as zero, as fits motion
  // without acceleration. Any later drift then comes from the update and not from the starting
  // values.
  orgl::test::FieldAt<orgl::S_FLOAT_VECTOR4>(p, 112) = velocity;
  orgl::test::FieldAt<orgl::S_FLOAT_VECTOR4>(p, 128) = {0, 0, 0, 0};
  // Each step of 0.07 is longer than the interval of 0.05, so every round has to place at least
  // one sample between two known positions: after the first, 0.01 + 0.07 = 0.08 leads to a new one
  // at 0.03.
  for (int i = 0; i < 5; ++i) {
    time += 0.07f;
    const orgl::S_FLOAT_VECTOR4 at = positionAt(time);
    orgl::test::SetRibbonPosition(p, at.x, at.y, at.z);
    Update(e, p, 0.07f);
    for (u32 slot : orgl::test::RingSlots(e, p)) {
      const orgl::S_FLOAT_VECTOR4 s = orgl::test::SamplePoint(e, p, slot);
      const orgl::S_FLOAT_VECTOR4 want = positionAt(time - orgl::test::SampleAge(e, p, slot));
      EXPECT_NEAR(s.x, want.x, 1e-4f) << i << " " << slot;
      EXPECT_NEAR(s.y, want.y, 1e-4f) << i << " " << slot;
      EXPECT_NEAR(s.z, want.z, 1e-4f) << i << " " << slot;
    }
    // The estimate must hold its value over the rounds, as an error fed back into it would grow
    // and bend later samples.
    const auto v = orgl::test::FieldAt<orgl::S_FLOAT_VECTOR4>(p, 112);
    EXPECT_NEAR(v.x, velocity.x, 1e-3f);
    EXPECT_NEAR(v.y, velocity.y, 1e-3f);
  }
}

TEST(EffectRibbonSampling, SmoothingMovesOnlyUnkeyedSamplesBetweenTwoKeys) {
  RibbonSpec spec;
  spec.flags = orgl::kRibbonSmooth;
  orgl::test::ElementBody body({orgl::test::RibbonElement(spec)});
  S_EFFECT_ELEMENT* e = body.Element();
  S_EFFECT_PARTICLE* p = orgl::test::NewRibbonParticle(e);
  // Three samples by hand: head (age 0.1, key), middle (0.2), tail (0.4, key).
  const u32 slots[3] = {5, 6, 7};
  const f32 ages[3] = {0.1f, 0.2f, 0.4f};
  // The two 9s are far off the expected line, so a sample that is left alone is easy to tell from
  // one that was moved.
  const f32 xs[3] = {9.0f, 9.0f, 4.0f};
  const u8 keys[3] = {1, 0, 1};
  const orgl::S_RIBBON_LAYOUT& layout = orgl::RibbonLayoutOf(e->kind);
  reinterpret_cast<u8*>(p)[layout.head] = 5;
  reinterpret_cast<u8*>(p)[layout.tail] = 7;
  for (int i = 0; i < 3; ++i) {
    const orgl::S_FLOAT_VECTOR4 at = {xs[i], 0, 0, 1};
    std::memcpy(orgl::test::SampleOf(e, p, slots[i]), &at, sizeof at);
    orgl::test::FieldAt<f32>(orgl::test::SampleOf(e, p, slots[i]), layout.sampleAge) = ages[i];
    orgl::test::SampleOf(e, p, slots[i])[layout.sampleKey] = keys[i];
  }
  // The current position is the spline's end at age 0, so it has to be set before smoothing.
  orgl::test::SetRibbonPosition(p, 0, 0, 0);
  orgl::test::FieldAt<f32>(p, layout.width) = 1.0f;
  orgl::SmoothRibbon(e, p);
  // Two keys: the current position (age 0) and the tail (x 4 at 0.4); the
  // spline between them is a line, so x = 10 x age.
  EXPECT_NEAR(orgl::test::SamplePoint(e, p, 5).x, 1.0f, 1e-5f);
  // Age 0.2 gives 10 x 0.2 = 2. Slot 5 moved as well although it carries a key mark: the current
  // position stands in for it as the newest key.
  EXPECT_NEAR(orgl::test::SamplePoint(e, p, 6).x, 2.0f, 1e-5f);
  EXPECT_EQ(orgl::test::SamplePoint(e, p, 7).x, 4.0f);

  // All keyed, or a single key: nothing moves.
  orgl::test::FieldAt<f32>(orgl::test::SampleOf(e, p, 6), 0) = 9.0f;
  // Now all three samples are keyed, which leaves nothing between keys to move.
  orgl::test::SampleOf(e, p, 6)[layout.sampleKey] = 1;
  orgl::SmoothRibbon(e, p);
  EXPECT_EQ(orgl::test::SamplePoint(e, p, 6).x, 9.0f);
  // With 5 and 6 cleared, the tail is the one key left, and a single key gives no span to
  // interpolate over.
  orgl::test::SampleOf(e, p, 5)[layout.sampleKey] = 0;
  orgl::test::SampleOf(e, p, 6)[layout.sampleKey] = 0;
  orgl::SmoothRibbon(e, p);
  EXPECT_EQ(orgl::test::SamplePoint(e, p, 6).x, 9.0f);
}

TEST(EffectRibbonSampling, IntervalsWithoutABoundTakeNoNewSamples) {
  // Zero, a negative value and NaN give no usable number of intervals, and infinity is never
  // reached by an age. 1e-30 is valid but asks for about 1e30 samples in one second, far more than
  // a 32-bit count can hold.
  for (const f32 interval : {0.0f, -0.05f, std::nanf(""), INFINITY, 1e-30f}) {
    RibbonSpec spec;
    spec.interval = interval;
    orgl::test::ElementBody body({orgl::test::RibbonElement(spec)});
    S_EFFECT_ELEMENT* e = body.Element();
    S_EFFECT_PARTICLE* p = orgl::test::NewRibbonParticle(e);
    Update(e, p, 0.01f);
    // A full second would fill the ring of 8 at any ordinary interval, so a size of 1 shows that
    // no sample was added.
    Update(e, p, 1.0f);
    // NaN compares unequal to everything and so takes the branch that expects 1.
    const size_t want = interval == 1e-30f ? spec.samples : 1;  // capped at the ring
    EXPECT_EQ(Ages(e, p).size(), want) << interval;
  }
}

TEST(EffectRibbonSampling, RingIndexesOutsideTheRingStartItAnew) {
  RibbonSpec spec;
  orgl::test::ElementBody body({orgl::test::RibbonElement(spec)});
  S_EFFECT_ELEMENT* e = body.Element();
  S_EFFECT_PARTICLE* p = orgl::test::NewRibbonParticle(e);
  Update(e, p, 0.05f);
  const orgl::S_RIBBON_LAYOUT& layout = orgl::RibbonLayoutOf(e->kind);
  // The index is a byte, so 200 can be stored although the ring has just 8 slots.
  reinterpret_cast<u8*>(p)[layout.head] = 200;  // past the 8 slots
  // Neither drawn nor registered until the next update takes a sample.
  EXPECT_FALSE(orgl::RibbonRingValid(layout, p, spec.samples));
  Update(e, p, 0.02f);
  // An age of 0.02, not 0.07, shows that the old sample was dropped and not aged along.
  ExpectAges(Ages(e, p), {0.02f});
}

TEST(EffectRibbonSampling, BladeSamplesCarryBothEdges) {
  RibbonSpec spec;
  spec.kind = orgl::kElementBlade;
  spec.interval = 0.05f;
  orgl::test::ElementBody body({orgl::test::RibbonElement(spec)});
  ASSERT_TRUE(body.Created());
  S_EFFECT_ELEMENT* e = body.Element();
  S_EFFECT_PARTICLE* p = orgl::test::NewRibbonParticle(e, 3.0f);
  Update(e, p, 0.01f);
  // 0.01 + 0.15 = 0.16 for the first sample, then 0.11, 0.06 and 0.01 fill the gap, the same rule
  // as for ribbons.
  Update(e, p, 0.15f);
  ExpectAges(Ages(e, p), {0.01f, 0.06f, 0.11f, 0.16f});
  for (u32 slot : orgl::test::RingSlots(e, p)) {
    // The identity matrix: edge A at the origin, edge B 3 along y.
    EXPECT_NEAR(orgl::test::SamplePoint(e, p, slot, 1).y - orgl::test::SamplePoint(e, p, slot, 0).y, 3.0f, 1e-5f);
  }
  // The size covers all 8 slots of 48 bytes although four are in use: 208 + 384 = 592. The ribbon
  // tests above expect a size that grows with the slots in use.
  EXPECT_EQ(orgl::test::FieldAt<u32>(p, 36), 208u + 48u * spec.samples);
}

TEST(EffectRibbonOperations, VertexCountsColoursAndCallbacks) {
  struct Case {
    u32 kind;
    u8 flags;
    u32 vertices;
    u32 colourAt;
  };
  // With N = 10 a ribbon or blade needs 2 x (10 + 1) = 22 vertices, and 4 more with a head cap.
  // Kind 5 needs 10 + 1 = 11, whatever the cap flag says.
  for (const Case& c : {Case{4, 0, 22, 84}, Case{4, orgl::kRibbonHeadCap, 26, 84}, Case{6, 0, 22, 132},
                        Case{6, orgl::kRibbonHeadCap, 26, 132}, Case{5, orgl::kRibbonHeadCap, 11, 84}}) {
    RibbonSpec spec;
    spec.kind = c.kind;
    spec.samples = 10;
    spec.flags = c.flags;
    orgl::test::ElementBody body({orgl::test::RibbonElement(spec)});
    ASSERT_TRUE(body.Created()) << c.kind;
    S_EFFECT_ELEMENT* e = body.Element();
    const auto& ops = orgl::OperationsOf(e);
    EXPECT_EQ(ops.getVertexCount(e), c.vertices) << c.kind;
    // Just an address to measure from: getColour has to return the record plus the colour offset
    // of the kind.
    u8 record[200];
    EXPECT_EQ(ops.getColour(e, record), record + c.colourAt);
    // The reset put the callback and the element into P.
    const u8* params = orgl::ElementParams(e);
    // NewRibbonParticle copies the bytes from 32 to 63 of this block into a particle, so the
    // callback at 48 and the element at 56 reach each new one.
    EXPECT_EQ(orgl::LoadField<orgl::EffectItemCallback>(params + 48), orgl::RibbonDrawCallbackOf(c.kind));
    EXPECT_EQ(orgl::LoadField<S_EFFECT_ELEMENT*>(params + 56), e);
    // Free slots get them too.
    ops.setBatchCallbacks(e, e->firstBlock);
    // No particle has been allocated here, so the first free slot is one that was never in use.
    u8* slot = reinterpret_cast<u8*>(e->firstBlock->firstFree);
    EXPECT_EQ(orgl::LoadField<orgl::EffectItemCallback>(slot + 48), orgl::RibbonDrawCallbackOf(c.kind));
    EXPECT_EQ(orgl::LoadField<S_EFFECT_ELEMENT*>(slot + 56), e);
  }
}

TEST(EffectRibbonOperations, BodyCheckRefusesRingsThatDoNotFit) {
  struct Case {
    const char* name;
    u32 kind;
    u16 samples;
    i32 strideChange;
    bool ok;
  };
  // Head and tail are stored as bytes, so 256 slots are the most they can address. For 257 and 0
  // the stride is computed to fit, which leaves the count itself as the reason for refusal.
  const Case cases[] = {
      {"kind 4, N = 8", 4, 8, 0, true},
      {"kind 4, stride one sample short", 4, 8, -32, false},
      {"kind 6, stride short", 6, 8, -48, false},
      {"kind 5, N = 256", 5, 256, 0, true},
      {"N = 257", 4, 257, 0, false},
      {"N = 0", 4, 0, 0, false},
  };
  for (const Case& c : cases) {
    RibbonSpec spec;
    spec.kind = c.kind;
    spec.samples = c.samples;
    talv::fixtures::XfElement el = orgl::test::RibbonElement(spec);
    // The change may be negative, so the sum is made in signed arithmetic before it returns to the
    // unsigned field.
    el.stride = static_cast<u32>(static_cast<i32>(el.stride) + c.strideChange);
    talv::fixtures::XfBody b = talv::fixtures::WriteEffectBody({el});
    // The element record sits at the start of the body's bytes, so e and the body share one
    // address, and b must outlive e.
    auto* e = reinterpret_cast<S_EFFECT_ELEMENT*>(b.bytes.data());
    EXPECT_EQ(orgl::CheckElementRecord(b.bytes.data(), b.bytes.size(), e), c.ok) << c.name;
  }
  // The draw callback and the element in the particle are never written by data.
  RibbonSpec spec;
  talv::fixtures::XfElement el = orgl::test::RibbonElement(spec);
  // Offset 48 is where the particle keeps its draw callback; a position written there would
  // replace a function pointer with data.
  el.attributes = {{orgl::kAttrPosition, 48}};
  talv::fixtures::XfBody b = talv::fixtures::WriteEffectBody({el});
  EXPECT_FALSE(orgl::CheckElementRecord(b.bytes.data(), b.bytes.size(), reinterpret_cast<S_EFFECT_ELEMENT*>(b.bytes.data())));
  // Kinds 4 and 6 need their trail pattern.
  el = orgl::test::RibbonElement(spec);
  // Without the records there is no trail pattern to take texture coordinates from.
  el.kindRecords.clear();
  b = talv::fixtures::WriteEffectBody({el});
  EXPECT_FALSE(orgl::CheckElementRecord(b.bytes.data(), b.bytes.size(), reinterpret_cast<S_EFFECT_ELEMENT*>(b.bytes.data())));
}

TEST(EffectRibbonOperations, DrawParametersGoToTheKindsFields) {
  for (const u32 kind : {4u, 6u}) {
    RibbonSpec spec;
    spec.kind = kind;
    orgl::test::ElementBody body({orgl::test::RibbonElement(spec)});
    S_EFFECT_ELEMENT* e = body.Element();
    // Words 6 to 9 carry the colour, the width and the fields that differ by kind.
    u32 record[10] = {};
    record[6] = 0x11223344;  // colour
    const f32 width = 2.5f;
    // Copied as bytes, since the record holds the float's bit pattern in an integer word.
    std::memcpy(&record[7], &width, 4);
    record[8] = 0x40000000;        // head-cap size (kind 6) or blend flags
    record[9] = 5;                 // blend flags (kind 6)
    if (kind == 4) record[8] = 5;  // blend index 3
    // The message takes a list of pointers to parameters, and the parameter's value is the
    // record's address. Pointing param.value at another buffer later is therefore enough to reuse
    // value.
    orgl::S_EFFECT_PARAM param = {};
    param.value = reinterpret_cast<uintptr_t>(record);
    orgl::S_EFFECT_PARAM* value = &param;
    orgl::OperationsOf(e).handleMessage(e, orgl::MessageCommand(orgl::kMessageSetDrawParams, 0), &value, nullptr);
    const u8* params = orgl::ElementParams(e);
    const u32 colourAt = kind == 4 ? 84 : 132;
    EXPECT_EQ(orgl::LoadField<u32>(params + colourAt), 0x11223344u) << kind;
    EXPECT_EQ(orgl::LoadField<f32>(params + colourAt + 8), 2.5f) << kind;
    // Blend flags of 5 are kept in the element as index 3; the read back below has to turn the
    // index into 5 again.
    EXPECT_EQ(e->flags & orgl::kElementBlendMask, 3u) << kind;
    // Zeroed, so the values checked below can come from nowhere but the get message.
    u32 back[10] = {};
    param.value = reinterpret_cast<uintptr_t>(back);
    orgl::OperationsOf(e).handleMessage(e, orgl::MessageCommand(orgl::kMessageGetDrawParams, 0), &value, nullptr);
    EXPECT_EQ(back[6], 0x11223344u) << kind;
    EXPECT_EQ(back[kind == 4 ? 8 : 9], 5u) << kind;
  }
}

// Identity matrices leave positions unchanged, so x = 1 is the right edge of the view and w stays
// 1.
orgl::CEffectCamera RibbonCamera() {
  orgl::CEffectCamera camera;
  camera.effectProjection = orgl::kIdentityMatrix;
  camera.effectViewProjection = orgl::kIdentityMatrix;
  camera.nearZ = 1.0f;
  camera.farZ = 100.0f;
  return camera;
}

// Collects the items registered with a depth and ignores the others, so a trail registered without
// one would not be counted. It stores the pointers only and owns nothing.
class RibbonRegister final : public orgl::IEffectEngine {
 public:
  void RegisterDrawItem(void*) override {}
  void RegisterSortedDrawItem(void* item, f32 depth) override { items.push_back({item, depth}); }
  std::vector<std::pair<void*, f32>> items;
};

TEST(EffectRibbonView, TrailsReachingIntoTheViewAreDrawnAndOthersEnd) {
  RibbonSpec spec;
  spec.flags2 = orgl::kEndOutsideView;
  orgl::test::ElementBody body({orgl::test::RibbonElement(spec)});
  S_EFFECT_ELEMENT* e = body.Element();
  const orgl::CEffectCamera camera = RibbonCamera();
  // Centre at x = 1.3 with clip w 1: its extent (0.5 wide) reaches the edge.
  S_EFFECT_PARTICLE* inside = orgl::test::NewRibbonParticle(e, 1.0f);
  S_EFFECT_PARTICLE* outside = orgl::test::NewRibbonParticle(e, 1.0f);
  S_EFFECT_PARTICLE* hidden = orgl::test::NewRibbonParticle(e, 1.0f);
  for (S_EFFECT_PARTICLE* p : {inside, outside, hidden}) Update(e, p, 0.01f);
  orgl::test::SetRibbonPosition(inside, 1.3f, 0.0f, 0.5f);
  // An extent of 0.5 around 1.7 reaches to 1.2 and misses the edge at 1, while around 1.3 it
  // reaches 0.8 and is partly in view.
  orgl::test::SetRibbonPosition(outside, 1.7f, 0.0f, 0.5f);
  orgl::test::SetRibbonPosition(hidden, 0.0f, 0.0f, 0.5f);
  // The complement is an int, so it is cast back to the width of the flags. This particle sits in
  // view but is not marked as drawn.
  hidden->flags &= static_cast<u16>(~orgl::kParticleDrawn);
  for (S_EFFECT_PARTICLE* p : {inside, outside, hidden}) {
    // The update took its sample at the origin, before the particles were moved. Moving the sample
    // too keeps the whole trail in one place. The position's w of 1 lands in the sample's width,
    // which matches the width of 1 used here.
    const orgl::S_FLOAT_VECTOR4 at = orgl::test::FieldAt<orgl::S_FLOAT_VECTOR4>(p, orgl::kRibbonPositionAt);
    std::memcpy(orgl::test::SampleOf(e, p, 0), &at, sizeof at);
  }
  RibbonRegister reg;
  orgl::OperationsOf(e).registerDraw(e, &reg, &camera);
  ASSERT_EQ(reg.items.size(), 1u);
  EXPECT_EQ(reg.items[0].first, inside->drawState);
  EXPECT_EQ(reg.items[0].second, 0.9988079f);
  // Two remain: the registered one and the undrawn one. The one out of view was ended because the
  // element carries kEndOutsideView.
  EXPECT_EQ(orgl::test::LiveCount(e), 2u);
}

}  // namespace
