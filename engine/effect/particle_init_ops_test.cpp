/*
 * Checks the particle operation lists by building small effect bodies in memory, running their
 * lists over raw particle bytes and reading the results back at fixed offsets. The quad tests
 * share one attribute layout and one spawn context, so an expected number can be worked out from
 * the constants at the top. A test builds a body, asserts that it was created, fills a particle,
 * runs the list forward, then often disturbs some values and runs the release. Other tests call
 * the parameter-table, colour and encoding helpers directly, feed rejected lists to the record
 * check, or emit through a real generator entry. Ribbon tests take their offsets from the ribbon
 * layout instead.
 */
#include "engine/effect/particle_init_ops.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <vector>

#include "engine/effect/effect_element_test_support.h"
#include "engine/effect/effect_ribbon_test_support.h"
#include "engine/effect/emit_target.h"
#include "engine/effect/transform_tracker.h"

namespace {

using orgl::LoadField;
using orgl::S_FLOAT_MATRIX44;
using orgl::S_FLOAT_VECTOR4;
using orgl::StoreField;
using Ops = std::vector<std::array<i16, 2>>;

// Must cover the end of the last attribute in the layout below (id 29, four bytes at 812).
constexpr u32 kStride = 1024;
// Particle offsets of the attributes the lists here name.
struct AttrAt {
  u32 id, at;
};
// The spacing gives the room for each value: 64 bytes for a matrix, 16 for a vector, 8 for the
// tracker link at 480, 4 for a scalar or packed colour. Everything starts at 256 or later, which
// leaves the lower bytes for the slot links and the render record that starts at 32. Moving an
// entry means keeping these gaps.
constexpr AttrAt kLayout[] = {{5, 256}, {6, 320}, {9, 336},  {12, 352}, {7, 416},  {27, 480}, {33, 488}, {34, 492},
                              {35, 496}, {14, 500}, {1, 516}, {36, 520}, {37, 524}, {38, 528}, {39, 532}, {61, 536},
                              {62, 540}, {15, 544}, {16, 560}, {28, 576}, {10, 580}, {11, 596}, {18, 612}, {19, 676},
                              {13, 740}, {48, 804}, {4, 808}, {29, 812}};
constexpr u32 At(u32 id) {
  for (const AttrAt& a : kLayout)
    if (a.id == id) return a.at;
  // An id that is not in the layout gives 0, the start of the particle, so add an id to the table
  // before using it in a test.
  return 0;
}
// Defaults past the split offset lie the gap earlier in the description.
constexpr u32 kSplit = 256;
// Attribute 33 lies at 488, past the split at 256, so its default is read at 488 - 200 = 288 in
// the description.
constexpr u32 kGap = 200;

// The list may name any id in the layout, because all of them are declared present here; tests
// that need one absent edit the returned element before building the body.
talv::fixtures::XfElement QuadWithOps(Ops ops, u32 flags = 0) {
  talv::fixtures::XfElement el;
  el.kind = orgl::kElementScreenQuad;
  el.flags = flags;
  el.stride = kStride;
  el.particleCount = 2;
  for (const AttrAt& a : kLayout) el.attributes.push_back({a.id, static_cast<i32>(a.at)});
  // Index 0 of these bytes is description offset 4, hence the "- 4" wherever a test fills them.
  // The 400 bytes reach offset 403, enough for the defaults the tests write at 288 to 315.
  el.params.assign(400, 0);
  el.ops = std::move(ops);
  el.splitOffset = kSplit;
  el.gapSize = kGap;
  return el;
}

// The description bytes of attribute `id`'s default.
void SetDefault(orgl::S_EFFECT_ELEMENT* e, u32 id, const void* value, u32 bytes) {
  // The accessor returns a const pointer, but the bytes belong to the test's own writable body.
  // Call this after the body is built and before the list runs.
  std::memcpy(const_cast<u8*>(orgl::AttributeDefault(e, id)), value, bytes);
}

// The offset is counted from the address of the field itself, so the field must be passed in
// place; a copy of it would resolve to somewhere else.
const u8* ListOf(orgl::S_EFFECT_ELEMENT* e) { return orgl::ResolveOffset<const u8>(&e->initialisers); }

struct Particle {
  alignas(16) u8 bytes[kStride];
  // A slot as EmitParticle hands it to the list: old bytes, the tracker link cleared.
  Particle() {
    // A known non-zero fill makes an untouched attribute recognisable, and makes two fresh
    // particles equal byte for byte.
    std::memset(bytes, 0xAB, sizeof bytes);
    std::memset(bytes + At(27), 0, 8);
  }
  template <class T>
  T Get(u32 id) const {
    // T must match the stored size of the attribute. Some vectors and matrices are not on 16-byte
    // boundaries (id 14 is at 500), so values go through LoadField and not through a reference
    // into the bytes.
    return LoadField<T>(bytes + At(id));
  }
  template <class T>
  void Set(u32 id, const T& v) {
    StoreField(bytes + At(id), v);
  }
};

S_FLOAT_MATRIX44 Translation(f32 x, f32 y, f32 z) {
  // Starting from the identity keeps m[3][3] at 1, so a point with w = 1 picks up the move in row
  // 3.
  S_FLOAT_MATRIX44 m = orgl::kIdentityMatrix;
  m.m[3][0] = x, m.m[3][1] = y, m.m[3][2] = z;
  return m;
}
// A rotation of 90 degrees about z, then a move.
S_FLOAT_MATRIX44 Frame() {
  // Points are row vectors here: (x, y, z) goes to (1 - y, 2 + x, 3 + z). For example (4, -4, 4)
  // lands on (5, 6, 7), the spawn position used below.
  S_FLOAT_MATRIX44 m = {{{0, 1, 0, 0}, {-1, 0, 0, 0}, {0, 0, 1, 0}, {1, 2, 3, 1}}};
  return m;
}

void ExpectOpsVec(const S_FLOAT_VECTOR4& v, f32 x, f32 y, f32 z, f32 w) {
  EXPECT_NEAR(v.x, x, 1e-5f);
  EXPECT_NEAR(v.y, y, 1e-5f);
  EXPECT_NEAR(v.z, z, 1e-5f);
  EXPECT_NEAR(v.w, w, 1e-5f);
}

void ExpectOpsMatrix(const S_FLOAT_MATRIX44& a, const S_FLOAT_MATRIX44& b) {
  for (u32 r = 0; r < 4; ++r)
    for (u32 c = 0; c < 4; ++c) EXPECT_NEAR(a.m[r][c], b.m[r][c], 1e-5f) << r << "," << c;
}

// Holds a tracker whose current matrix is the given one. The use count is read as the raw u32 at
// byte 8 and starts at zero, so tests can compare it with exact numbers.
struct TrackerRig {
  orgl::S_TRANSFORM_TRACKER tracker{};
  explicit TrackerRig(const S_FLOAT_MATRIX44& world) { std::memcpy(tracker.current, &world, 64); }
  u32 Count() const { return LoadField<u32>(reinterpret_cast<const u8*>(&tracker) + 8); }
};

orgl::S_SPAWN_CONTEXT Context(orgl::S_TRANSFORM_TRACKER* tracker = nullptr) {
  // Filled in declaration order: generator, frame, position, tracker. The generator is null, so a
  // test whose list reads the generator has to set it first.
  return {nullptr, Frame(), {5, 6, 7, 1}, tracker};
}

TEST(ParticleInitOps, AnEmptyListLeavesTheParticleAsAllocated) {
  orgl::test::ElementBody body({QuadWithOps({})});
  ASSERT_TRUE(body.Created());
  Particle p, before;
  const orgl::S_SPAWN_CONTEXT c = Context();
  orgl::RunParticleInitOps(ListOf(body.Element()), body.Element(), p.bytes, &c);
  orgl::RunParticleReleaseOps(ListOf(body.Element()), body.Element(), p.bytes);
  EXPECT_EQ(std::memcmp(p.bytes, before.bytes, kStride), 0);
}

// Without a tracker the position is stored as given; with one it goes through the tracker's
// current matrix, so 5 + 10 = 15, 6 + 20 = 26 and 7 + 30 = 37. The context's own frame plays no
// part in this entry.
TEST(ParticleInitOps, SpawnPositionGoesThroughTheTrackerWhenThereIsOne) {
  orgl::test::ElementBody body({QuadWithOps({{1, 0}})});
  ASSERT_TRUE(body.Created());
  TrackerRig rig(Translation(10, 20, 30));
  for (bool withTracker : {false, true}) {
    Particle p;
    const orgl::S_SPAWN_CONTEXT c = Context(withTracker ? &rig.tracker : nullptr);
    orgl::RunParticleInitOps(ListOf(body.Element()), body.Element(), p.bytes, &c);
    if (withTracker) {
      ExpectOpsVec(p.Get<S_FLOAT_VECTOR4>(6), 15, 26, 37, 1);
    } else {
      ExpectOpsVec(p.Get<S_FLOAT_VECTOR4>(6), 5, 6, 7, 1);
    }
  }
}

// Kind 4 does two things per particle: it stores the tracker pointer in attribute 27 and adds one
// to the tracker's count. Two particles on the same tracker therefore leave it at 2.
TEST(ParticleInitOps, EachLinkedParticleCountsOnItsTracker) {
  orgl::test::ElementBody body({QuadWithOps({{4, 0}})});
  ASSERT_TRUE(body.Created());
  TrackerRig rig(orgl::kIdentityMatrix);
  const orgl::S_SPAWN_CONTEXT c = Context(&rig.tracker);
  Particle a, b;
  orgl::RunParticleInitOps(ListOf(body.Element()), body.Element(), a.bytes, &c);
  orgl::RunParticleInitOps(ListOf(body.Element()), body.Element(), b.bytes, &c);
  EXPECT_EQ(rig.Count(), 2u);
  EXPECT_EQ(a.Get<orgl::S_TRANSFORM_TRACKER*>(27), &rig.tracker);
  EXPECT_EQ(b.Get<orgl::S_TRANSFORM_TRACKER*>(27), &rig.tracker);
}

// One entry fills both attribute 9 (relative position) and attribute 12 (the frame). The frame has
// to be kept in the particle because the release run receives no spawn context.
TEST(ParticleInitOps, RelativePositionTakesTheRigidInverseOfTheFrame) {
  orgl::test::ElementBody body({QuadWithOps({{1, 6}})});
  ASSERT_TRUE(body.Created());
  Particle p;
  const orgl::S_SPAWN_CONTEXT c = Context();
  orgl::RunParticleInitOps(ListOf(body.Element()), body.Element(), p.bytes, &c);
  // (5, 6, 7) less the frame's move (1, 2, 3) is (4, 4, 4); back through the
  // rotation: x = dot with row 0, y = dot with row 1.
  ExpectOpsVec(p.Get<S_FLOAT_VECTOR4>(9), 4, -4, 4, 1);
  const S_FLOAT_MATRIX44 f = p.Get<S_FLOAT_MATRIX44>(12);
  ExpectOpsMatrix(f, c.frame);
  // Release of argument 6 puts the relative position back through the frame.
  p.Set(6, S_FLOAT_VECTOR4{0, 0, 0, 0});
  // With (4, -4, 4) in attribute 9, the stored frame gives 1 + 4 = 5, 2 + 4 = 6 and 3 + 4 = 7.
  // Zeroing attribute 6 first shows that the release really wrote it.
  orgl::RunParticleReleaseOps(ListOf(body.Element()), body.Element(), p.bytes);
  ExpectOpsVec(p.Get<S_FLOAT_VECTOR4>(6), 5, 6, 7, 1);
}

TEST(ParticleInitOps, ReleaseRunsTheListBackwards) {
  // Forward: 48 := 33, then 61 := 48. Backward: 48 := 61, then 33 := 48.
  orgl::test::ElementBody body({QuadWithOps({{15, 48}, {15, 61}})});
  ASSERT_TRUE(body.Created());
  Particle p;
  p.Set<f32>(33, 3.0f);
  const orgl::S_SPAWN_CONTEXT c = Context();
  orgl::RunParticleInitOps(ListOf(body.Element()), body.Element(), p.bytes, &c);
  EXPECT_EQ(p.Get<f32>(61), 3.0f);
  // Three different values, 3 in 33, 5 in 48 and 7 in 61, make the order of the copies visible in
  // the result.
  p.Set<f32>(61, 7.0f);
  p.Set<f32>(48, 5.0f);
  orgl::RunParticleReleaseOps(ListOf(body.Element()), body.Element(), p.bytes);
  EXPECT_EQ(p.Get<f32>(48), 7.0f);
  EXPECT_EQ(p.Get<f32>(33), 7.0f);  // forwards it would have been 5
}

TEST(ParticleInitOps, ReleaseCopiesBackWhileTheInverseIsRecomputed) {
  // 13 := inverse of 12; 7 := copy of 19.
  orgl::test::ElementBody body({QuadWithOps({{12, 13}, {13, 7}})});
  ASSERT_TRUE(body.Created());
  Particle p;
  // Kind 12 takes its input from the particle, so attribute 12 must hold the frame before the run.
  p.Set(12, Frame());
  p.Set(19, Translation(1, 1, 1));
  const orgl::S_SPAWN_CONTEXT c = Context();
  orgl::RunParticleInitOps(ListOf(body.Element()), body.Element(), p.bytes, &c);
  S_FLOAT_MATRIX44 inverse;
  ::Mat44InverseOrthonormal(&inverse, &c.frame);
  S_FLOAT_MATRIX44 got = p.Get<S_FLOAT_MATRIX44>(13);
  ExpectOpsMatrix(got, inverse);

  // Both inputs change before the release, which treats the two kinds differently. Kind 13 is
  // reversed, so 19 takes the new value of 7. Kind 12 is not: 13 is worked out again from the new
  // 12, and a move of 2 along x gives -2.
  p.Set(7, Translation(9, 9, 9));
  p.Set(12, Translation(2, 0, 0));
  orgl::RunParticleReleaseOps(ListOf(body.Element()), body.Element(), p.bytes);
  got = p.Get<S_FLOAT_MATRIX44>(19);
  const S_FLOAT_MATRIX44 moved = Translation(9, 9, 9), back = Translation(-2, 0, 0);
  ExpectOpsMatrix(got, moved);
  got = p.Get<S_FLOAT_MATRIX44>(13);
  ExpectOpsMatrix(got, back);
}

// Quad records 0 and 1: base words, colour, and (0 only) the fallback word;
// their release puts the animation back at its start frame.
TEST(ParticleInitOps, QuadRecordsAndTheirAnimationRestart) {
  for (i16 arg : {0, 1}) {
    talv::fixtures::XfElement el = QuadWithOps({{0, arg}});
    // Distinct byte values let the comparison below catch a word copied from the wrong place.
    for (u32 i = 34; i < 48; ++i) el.params[i - 4] = static_cast<u8>(i);  // u16 at 32 stays 0
    const u8 colour[4] = {10, 20, 30, 40};
    std::memcpy(el.params.data() + 48 - 4, colour, 4);
    const f32 fallback = 9.5f;
    std::memcpy(el.params.data() + 60 - 4, &fallback, 4);
    orgl::test::ElementBody body({el});
    ASSERT_TRUE(body.Created()) << arg;
    orgl::S_EFFECT_ELEMENT* e = body.Element();
    Particle p;
    const orgl::S_SPAWN_CONTEXT c = Context();
    orgl::RunParticleInitOps(ListOf(e), e, p.bytes, &c);
    EXPECT_EQ(std::memcmp(p.bytes + 32, orgl::ElementParams(e) + 32, 12), 0) << arg;
    EXPECT_EQ(std::memcmp(p.bytes + 48, colour, 4), 0) << arg;
    // Record 1 must leave the word at 60 alone, so there the fill remains and the comparison with
    // 9.5 has to be false.
    EXPECT_EQ(LoadField<f32>(p.bytes + 60) == fallback, arg == 0) << arg;

    // The u32 here holds the start frame and the f32 four bytes on holds the running frame.
    // Release copies the first into the second, so 7.5 goes back to 3.0.
    constexpr u32 kPatternState = 96;
    StoreField<u32>(p.bytes + kPatternState, 3);
    StoreField<f32>(p.bytes + kPatternState + 4, 7.5f);
    orgl::RunParticleReleaseOps(ListOf(e), e, p.bytes);
    EXPECT_EQ(LoadField<f32>(p.bytes + kPatternState + 4), 3.0f) << arg;
  }
}

TEST(ParticleColour, PackClampsAndTruncatesIntoBgra) {
  u8 out[4];
  // Arguments come in r, g, b, a order and leave as b, g, r, a: blue 127.9 truncates to 127 in
  // byte 0, green -5 clamps to 0, and red 300 clamps to 255 in byte 2.
  orgl::PackColour(out, 300.0f, -5.0f, 127.9f, 255.0f);
  EXPECT_EQ(out[0], 127);
  EXPECT_EQ(out[1], 0);
  EXPECT_EQ(out[2], 255);
  EXPECT_EQ(out[3], 255);
  // Converting a NaN to an integer is undefined in C++, so the clamp has to turn it into 0 before
  // the conversion.
  orgl::PackColour(out, NAN, 1.0f, 2.0f, 3.0f);
  EXPECT_EQ(out[2], 0);
}

TEST(ParticleColour, UnpackThenRepackKeepsEveryByte) {
  // The fraction is held in steps of 1/4096, so it is not exactly 128/255. Repacking still finds
  // the byte: 2057 / 4096 x 255 is about 128.06, which rounds to 128.
  EXPECT_EQ(orgl::UnpackColourByte(128), 2057.0f / 4096.0f);
  EXPECT_EQ(orgl::UnpackColourByte(0), 0.0f);
  EXPECT_EQ(orgl::UnpackColourByte(255), 1.0f);
  // Through the lists: kinds 10 unpack, their release repacks.
  orgl::test::ElementBody body({QuadWithOps({{10, 0}, {10, 1}, {10, 2}, {10, 3}})});
  ASSERT_TRUE(body.Created());
  for (u32 v = 0; v < 256; ++v) {
    Particle p;
    // As v runs from 0 to 255, each of the four bytes also takes all 256 values. Blue and red
    // differ for every v, so swapping them would be noticed.
    const u8 colour[4] = {static_cast<u8>(v), static_cast<u8>(255 - v), static_cast<u8>(v ^ 0x5A), static_cast<u8>(v)};
    std::memcpy(p.bytes + At(1), colour, 4);
    const orgl::S_SPAWN_CONTEXT c = Context();
    orgl::RunParticleInitOps(ListOf(body.Element()), body.Element(), p.bytes, &c);
    EXPECT_EQ(p.Get<f32>(36), orgl::UnpackColourByte(colour[2]));  // red is byte 2
    EXPECT_EQ(p.Get<f32>(38), orgl::UnpackColourByte(colour[0]));
    // Clearing the packed colour means the release must rebuild all four bytes from the unpacked
    // fractions.
    std::memset(p.bytes + At(1), 0, 4);
    orgl::RunParticleReleaseOps(ListOf(body.Element()), body.Element(), p.bytes);
    EXPECT_EQ(std::memcmp(p.bytes + At(1), colour, 4), 0) << v;
  }
}

TEST(ParticleParameterOps, ScaledSizesKeepTheSizeVectorsW) {
  orgl::test::ElementBody body({QuadWithOps({})});
  ASSERT_TRUE(body.Created());
  orgl::S_EFFECT_ELEMENT* e = body.Element();
  const S_FLOAT_VECTOR4 size{1, 2, 3, 4};
  SetDefault(e, 14, &size, 16);
  const f32 widths[3] = {5, 6, 7};
  for (u32 i = 0; i < 3; ++i) SetDefault(e, 33 + i, &widths[i], 4);
  // The defaults past the split are read the gap earlier.
  EXPECT_EQ(orgl::AttributeDefault(e, 33), orgl::ElementParams(e) + At(33) - kGap);
  Particle p;
  orgl::RunScaledSizeOp(e, p.bytes, 4, 2.0f);
  ExpectOpsVec(p.Get<S_FLOAT_VECTOR4>(14), 2, 4, 6, 4);
  // Argument 2 writes attributes 33 and 34 as 5 x 2 and 6 x 2. Attribute 35 still holds the fill,
  // so it cannot equal 14.
  orgl::RunScaledSizeOp(e, p.bytes, 2, 2.0f);
  EXPECT_EQ(p.Get<f32>(33), 10.0f);
  EXPECT_EQ(p.Get<f32>(34), 12.0f);
  EXPECT_NE(p.Get<f32>(35), 14.0f);  // argument 2 sets two
}

TEST(ParticleParameterOps, WorldSizesFollowTheTrackerOnly) {
  orgl::test::ElementBody body({QuadWithOps({})});
  ASSERT_TRUE(body.Created());
  S_FLOAT_MATRIX44 scaled = orgl::kIdentityMatrix;
  scaled.m[0][0] = 2.0f;
  scaled.m[1][1] = 3.0f;
  TrackerRig rig(scaled);
  // Entry 0 scales attribute 61 by the matrix's x factor, 1.5 x 2 = 3. Entry 1 does the same and
  // also scales 62 by the y factor, 2.5 x 3 = 7.5. With no tracker both stay as they were set.
  for (u32 entry : {0u, 1u}) {
    for (bool withTracker : {false, true}) {
      Particle p;
      p.Set<f32>(61, 1.5f);
      p.Set<f32>(62, 2.5f);
      const orgl::S_SPAWN_CONTEXT c = Context(withTracker ? &rig.tracker : nullptr);
      orgl::RunWorldSizeOp(body.Element(), p.bytes, &c, entry);
      EXPECT_EQ(p.Get<f32>(61), withTracker ? 3.0f : 1.5f);
      EXPECT_EQ(p.Get<f32>(62), withTracker && entry == 1 ? 7.5f : 2.5f);
    }
  }
}

TEST(ParticleParameterOps, SpawnRotationIsTheTransposedNormalisedFrame) {
  orgl::test::ElementBody body({QuadWithOps({})});
  ASSERT_TRUE(body.Created());
  Particle p;
  orgl::S_SPAWN_CONTEXT c = Context();
  // Lengthening the axes by 4 shows that they are normalised before the transpose; otherwise the
  // result would hold 4s where 1s are expected. The frame's position does not reach the result,
  // whose last row is 0, 0, 0, 1.
  for (u32 r = 0; r < 3; ++r)
    for (u32 k = 0; k < 3; ++k) c.frame.m[r][k] *= 4.0f;
  orgl::RunWorldSizeOp(body.Element(), p.bytes, &c, 5);
  const S_FLOAT_MATRIX44 got = p.Get<S_FLOAT_MATRIX44>(18);
  const S_FLOAT_MATRIX44 want = {{{0, -1, 0, 0}, {1, 0, 0, 0}, {0, 0, 1, 0}, {0, 0, 0, 1}}};
  ExpectOpsMatrix(got, want);
}

TEST(ParticleEncodedValue, SelectingCodesSplitTheValue) {
  u8 byte = 0;
  u16 word = 0;
  // The mantissa gives trunc((2 x 0.75 - 1) x 255) = trunc(127.5) = 127, and the exponent gives 3
  // + 128 = 131.
  ASSERT_TRUE(orgl::EncodeDescriptionValue(150, 6.0f, &byte, &word));  // 6 = 0.75 x 2^3
  EXPECT_EQ(byte, 127);
  EXPECT_EQ(word, 131);
  // 1.0 is 0.5 x 2^1, so the byte is 0 and the word is 129. Code 167 is the last in the range: 167
  // - 150 = 17, and bit 17 of the mask is set.
  ASSERT_TRUE(orgl::EncodeDescriptionValue(0x1200 + 167, 1.0f, &byte, &word));  // only the low byte counts
  EXPECT_EQ(byte, 0);
  EXPECT_EQ(word, 129);
  // 154 is inside the range but its bit 4 is clear in the mask; 149 and 168 sit just outside
  // either end, and 0 is far below.
  for (u16 code : {154, 149, 168, 0}) EXPECT_FALSE(orgl::EncodeDescriptionValue(code, 6.0f, &byte, &word)) << code;
}

// An element with a pattern mode and list at +576.
talv::fixtures::XfElement WithPattern(u16 mode, std::vector<f32> list) {
  talv::fixtures::XfElement el = QuadWithOps({});
  // These bytes start at element offset 560, so index 16 is the mode at 576 and index 18 the count
  // at 578. The list itself is attached as a record through the offset field at 580.
  el.kindFields.assign(20, 0);
  const u16 head[2] = {mode, static_cast<u16>(list.size())};
  std::memcpy(el.kindFields.data() + 16, head, 4);
  std::vector<u8> bytes(list.size() * 4);
  std::memcpy(bytes.data(), list.data(), bytes.size());
  el.kindRecords = {{580, bytes}};
  return el;
}

TEST(ParticleEncodedValue, PatternPickByMode) {
  struct Case {
    u16 mode;
    f32 r;
    bool stores;
    f32 want;
  };
  // The expected picks fit a walk from the last weight backwards: up to 0.2 gives index 2, up to
  // 0.5 gives 1, up to 1.0 gives 0. An r of exactly 1 is the edge case and gives index 2, not 0.
  const Case weighted[] = {{1, 0.1f, true, 2}, {1, 0.25f, true, 1}, {1, 1.0f, true, 2}, {1, 0.95f, true, 0}};
  orgl::test::ElementBody weights({WithPattern(1, {0.5f, 0.3f, 0.2f})});
  for (const Case& c : weighted) {
    f32 out = -1;
    ASSERT_TRUE(orgl::PickPattern(weights.Element(), c.r, &out));
    EXPECT_EQ(out, c.want) << c.r;
  }
  for (u16 mode : {3, 5}) {
    orgl::test::ElementBody values({WithPattern(mode, {10, 20, 30, 40})});
    // Here the result is a list value, not an index. With four entries, 0.6 x 4 = 2.4 selects the
    // second entry, 20, and 1.0 selects the last, 40. A draw of 0.1 stays below the first step and
    // gives 0, which is not in the list.
    const Case cases[] = {{mode, 0.1f, true, 0}, {mode, 0.6f, true, 20}, {mode, 1.0f, true, 40}};
    for (const Case& c : cases) {
      f32 out = -1;
      ASSERT_TRUE(orgl::PickPattern(values.Element(), c.r, &out));
      EXPECT_EQ(out, c.want) << mode << " " << c.r;
    }
  }
  orgl::test::ElementBody none({WithPattern(2, {1})});
  f32 out = -1;
  EXPECT_FALSE(orgl::PickPattern(none.Element(), 0.5f, &out));
}

// The body check of a fresh body holding the one element.
bool Checks(const talv::fixtures::XfElement& el) {
  // Only the check runs on these bytes, never the list, so malformed operations can be tried. The
  // element pointer aims into the local body and must not outlive it.
  talv::fixtures::XfBody body = talv::fixtures::WriteEffectBody({el});
  const auto* e = reinterpret_cast<const orgl::S_EFFECT_ELEMENT*>(body.bytes.data() + body.elements[0]);
  return orgl::CheckElementRecord(body.bytes.data(), body.bytes.size(), e);
}

TEST(ParticleOpsCheck, RefusesListsTheRunsCannotTrust) {
  struct Case {
    const char* what;
    Ops ops;
    u32 flags;
    bool ok;
  };
  // Several rows mark a table's edge: argument 15 of kind 1 passes and 16 fails, and kind 20 is
  // the first past the last. Kinds and arguments are signed, so -1 is tried for both. Kind 18
  // passes with the GPU flag and fails without it, because only the unflagged list is released.
  const Case cases[] = {
      {"transforms, copies, colours", {{1, 15}, {12, 13}, {13, 7}, {10, 3}, {4, 0}, {5, 1}, {6, 3}}, 0, true},
      {"world sizes in a GPU list", {{18, 3}, {19, 1}}, orgl::kElementOnGPU, true},
      {"kind past the table", {{20, 0}}, 0, false},
      {"negative kind", {{-1, 0}}, 0, false},
      {"negative argument", {{1, -1}}, 0, false},
      {"transform past table B", {{1, 16}}, 0, false},
      {"value pair past the table", {{5, 8}}, 0, false},
      {"unmapped copy", {{13, 5}}, 0, false},
      {"world sizes released", {{18, 0}}, 0, false},
      {"fourth table past its end", {{19, 2}}, orgl::kElementOnGPU, false},
      {"third table on a quad", {{16, 0}}, 0, false},
      {"mesh record", {{0, 2}}, 0, false},
      {"ribbon record on a quad", {{0, 3}}, 0, false},
      {"group record on a quad", {{0, 7}}, 0, false},
      {"leader on a quad", {{16, 2}}, 0, false},
      {"encoded-value record", {{0, 6}}, 0, false},
      {"particle-mesh record", {{0, 11}}, 0, false},
  };
  for (const Case& c : cases) EXPECT_EQ(Checks(QuadWithOps(c.ops, c.flags)), c.ok) << c.what;
}

TEST(ParticleOpsCheck, RefusesMissingAttributesAndDefaultsOutsideTheBody) {
  auto without = [](u32 id) {
    talv::fixtures::XfElement el = QuadWithOps({{6, 3}});
    // Binding by reference matters here: the loop edits the element's own table, and -1 marks the
    // attribute as absent.
    for (auto& [attribute, at] : el.attributes)
      if (attribute == id) at = -1;
    return el;
  };
  // Id 0 is not in the layout, so nothing is removed; this control shows that the refusals that
  // follow come from the missing attribute.
  EXPECT_TRUE(Checks(without(0)));
  for (u32 id : {33u, 34u, 35u}) EXPECT_FALSE(Checks(without(id))) << id;
  // World matrices released from the local matrix need it.
  talv::fixtures::XfElement local = QuadWithOps({{1, 13}});
  EXPECT_TRUE(Checks(local));
  for (auto& [attribute, at] : local.attributes)
    if (attribute == 7) at = -1;
  EXPECT_FALSE(Checks(local));
  // With this flag the particles are not released, so the local matrix that the release would read
  // is no longer required.
  local.flags = orgl::kElementOnGPU;
  EXPECT_TRUE(Checks(local));
  // A gap larger than the offset would read before the description.
  talv::fixtures::XfElement gap = QuadWithOps({{6, 1}});
  // No attribute in the layout lies beyond 812, so subtracting 4096 makes the default's offset
  // negative.
  gap.gapSize = 4096;
  EXPECT_FALSE(Checks(gap));
  // An attribute over the tracker link.
  talv::fixtures::XfElement over = QuadWithOps({{1, 0}});
  // Attribute 6 moves to 476, and its 16 bytes then run to 492, across the link at 480 to 487.
  for (auto& [attribute, at] : over.attributes)
    if (attribute == 6) at = static_cast<i32>(At(27)) - 4;
  EXPECT_FALSE(Checks(over));
  // Ids past the header's table at offset 0: into the slot's links.
  talv::fixtures::XfElement links = QuadWithOps({{18, 0}}, orgl::kElementOnGPU);
  for (auto& [attribute, at] : links.attributes)
    if (attribute == 61) at = 8;
  EXPECT_FALSE(Checks(links));
  links.ops = Ops{};
  EXPECT_TRUE(Checks(links));  // unnamed, the id is never written
}

}  // namespace

namespace {

// A generator entry appended to the element's body, aimed at the element,
// with constant curves for the count, attribute 28 and the scale.
struct EmissionRig {
  static constexpr u32 kEntryField = 588;
  orgl::test::ElementBody body;
  // Points into the body's memory and owns nothing, so it is valid only while the rig's body
  // lives.
  orgl::S_EMIT_TARGET* entry;

  explicit EmissionRig(Ops ops) : body({WithEntry(std::move(ops))}) {
    orgl::S_EFFECT_ELEMENT* e = body.Element();
    // The record is 8-byte aligned; the entry starts at its first 16-byte boundary.
    const uintptr_t record = reinterpret_cast<uintptr_t>(
        orgl::ResolveOffset<u8>(reinterpret_cast<const i32*>(reinterpret_cast<u8*>(e) + kEntryField)));
    entry = reinterpret_cast<orgl::S_EMIT_TARGET*>((record + 15) & ~uintptr_t{15});
    Link(&entry->element, e);
    Curve(&entry->countCurve, 256, 1.0f);
    Curve(&entry->attributeCurves[0], 320, 3.0f);                      // field 64: attribute 28
    // The curve fields are four bytes each from field 64, so field 76 is index 3.
    Curve(&entry->attributeCurves[(76 - 64) / 4], 384, 2.0f);         // field 76: the scale
    // Left at 1 so that the curve's 2 is the whole scale: a default width of 5 comes out as 10.
    entry->spawnScale = 1.0f;
    const f32 widths[3] = {5, 6, 7};
    for (u32 i = 0; i < 3; ++i) SetDefault(e, 33 + i, &widths[i], 4);
  }
  static talv::fixtures::XfElement WithEntry(Ops ops) {
    talv::fixtures::XfElement el = QuadWithOps(std::move(ops));
    // The entry and its curves share this zeroed block. It has to hold the shift to the 16-byte
    // boundary plus the last curve, which starts 384 bytes into the entry.
    el.kindRecords = {{kEntryField, std::vector<u8>(528, 0)}};
    return el;
  }
  // Stores the distance from the field's own address to the target, which is the form the engine
  // resolves. The target may lie before the field, as the element does, giving a negative offset.
  static void Link(i32* field, const void* target) {
    *field = static_cast<i32>(reinterpret_cast<const u8*>(target) - reinterpret_cast<const u8*>(field));
  }
  // Opcode 0 followed by one f32 makes a constant curve. The record is placed `at` bytes into the
  // entry, so the offsets given must not overlap one another or the entry's own fields.
  void Curve(i32* field, u32 at, f32 value) {
    u8* record = reinterpret_cast<u8*>(entry) + at;
    const i32 opcode = 0;
    std::memcpy(record + orgl::kCurveOpcodeOffset, &opcode, 4);
    std::memcpy(record + orgl::kCurveDataOffset, &value, 4);
    Link(field, record);
  }
  // Reports a failure if more than one particle is alive and returns null if there is none, so
  // callers assert on the pointer before reading through it.
  u8* OnlyParticle() {
    u8* found = nullptr;
    orgl::ForEachLiveParticle(body.Element(), [&](orgl::S_EFFECT_PARTICLE* p, orgl::S_POOL_BLOCK*) {
      EXPECT_EQ(found, nullptr);
      found = reinterpret_cast<u8*>(p);
    });
    return found;
  }
};

TEST(ParticleInitOps, AGeneratorsEmissionRunsTheListAndEndingReleasesIt) {
  // Kind 4 has to come first. The release runs backward, so the position entry still finds the
  // tracker link and can rebuild attribute 6 before the last step drops the link and lowers the
  // count.
  EmissionRig rig({{4, 0}, {1, 1}, {5, 1}, {6, 3}});
  ASSERT_TRUE(rig.body.Created());
  TrackerRig tracker(Translation(10, 20, 30));
  const S_FLOAT_VECTOR4 at{1, 2, 3, 1}, still{0, 0, 0, 0};
  orgl::EmitParticles(rig.entry, &orgl::kIdentityMatrix, &at, &still, nullptr, &tracker.tracker, 0.0f);
  u8* p = rig.OnlyParticle();
  ASSERT_NE(p, nullptr);
  EXPECT_EQ(tracker.Count(), 1u);
  ExpectOpsVec(LoadField<S_FLOAT_VECTOR4>(p + At(6)), 11, 22, 33, 1);
  ExpectOpsVec(LoadField<S_FLOAT_VECTOR4>(p + At(9)), 1, 2, 3, 1);
  EXPECT_EQ(LoadField<f32>(p + At(28)), 3.0f);
  EXPECT_EQ(LoadField<f32>(p + At(33)), 10.0f);  // the scale curve's 2
  EXPECT_EQ(LoadField<f32>(p + At(35)), 14.0f);

  // Ending it runs the release list: the position is put back from the
  // relative one through the linked tracker, and the link is let go.
  StoreField(p + At(6), S_FLOAT_VECTOR4{0, 0, 0, 0});
  orgl::EndParticle(rig.body.Element(), reinterpret_cast<orgl::S_EFFECT_PARTICLE*>(p), rig.body.Element()->firstBlock);
  ExpectOpsVec(LoadField<S_FLOAT_VECTOR4>(p + At(6)), 11, 22, 33, 1);
  EXPECT_EQ(tracker.Count(), 0u);
}

TEST(ParticleInitOps, IgnoringTheScaleSetsUnscaledSizes) {
  EmissionRig rig({{6, 3}});
  // The flag is set after the body was created and still takes effect, since it is read when the
  // particle is emitted. The curve still yields 2, but the sizes keep their defaults.
  rig.body.Element()->flags |= orgl::kElementIgnoreScale;
  const S_FLOAT_VECTOR4 at{1, 2, 3, 1}, still{0, 0, 0, 0};
  orgl::EmitParticles(rig.entry, &orgl::kIdentityMatrix, &at, &still, nullptr, nullptr, 0.0f);
  u8* p = rig.OnlyParticle();
  ASSERT_NE(p, nullptr);
  EXPECT_EQ(LoadField<f32>(p + At(33)), 5.0f);
  EXPECT_EQ(LoadField<f32>(p + At(34)), 6.0f);
}

}  // namespace

namespace {

TEST(ParticleInitOps, RibbonRecordsStartTheRingAndTakeTheDrawWords) {
  for (u32 kind : {orgl::kElementRibbon, orgl::kElementRibbonLine}) {
    orgl::test::RibbonSpec spec;
    spec.kind = kind;
    talv::fixtures::XfElement el = orgl::test::RibbonElement(spec);
    el.params[84 - 4] = 10, el.params[85 - 4] = 20, el.params[86 - 4] = 30, el.params[87 - 4] = 40;
    el.ops = Ops{{0, 4}};
    orgl::test::ElementBody body({el});
    ASSERT_TRUE(body.Created()) << kind;
    orgl::S_EFFECT_ELEMENT* e = body.Element();
    const orgl::S_RIBBON_LAYOUT& layout = orgl::RibbonLayoutOf(kind);
    // The fill is neither 0 nor -1, so the ring's start values checked below must have been
    // written by the record.
    std::vector<u8> p(orgl::ElementStride(e), 0xCD);
    const orgl::S_SPAWN_CONTEXT c = Context();
    orgl::RunParticleInitOps(ListOf(e), e, p.data(), &c);
    EXPECT_EQ(std::memcmp(p.data() + 32, orgl::ElementParams(e) + 32, 16), 0);
    EXPECT_EQ(LoadField<orgl::EffectItemCallback>(p.data() + 48), orgl::RibbonDrawCallbackOf(kind));
    EXPECT_EQ(LoadField<orgl::S_EFFECT_ELEMENT*>(p.data() + 56), e);
    EXPECT_EQ(p[layout.head], 0);
    EXPECT_EQ(p[layout.tail], 0);
    // An age of -1 in sample 0 is the starting mark of a fresh ring, alongside head and tail both
    // at 0.
    EXPECT_EQ(LoadField<f32>(orgl::RibbonSample(layout, p.data(), 0) + layout.sampleAge), -1.0f);
    const u8 colour[4] = {10, 20, 30, 40};
    EXPECT_EQ(std::memcmp(p.data() + layout.colour, colour, 4), 0);
  }
}

// Records 3 and 5 start the head pattern at the entry's frame draw and wrap
// the same frame through the trail pattern into the first and current frame
// bytes; their release puts both back.
TEST(ParticleInitOps, RibbonRecordsStartBothPatternsFromTheFrameDraw) {
  const std::array<f32, 4> rect = {0, 0, 1, 1};
  for (u32 kind : {orgl::kElementRibbon, orgl::kElementBlade}) {
    orgl::test::RibbonSpec spec;
    spec.kind = kind;
    talv::fixtures::XfElement el = orgl::test::RibbonElement(spec);
    // Three head frames against five trail frames give different remainders for a draw of 7, so
    // using the wrong count for either pattern would show.
    el.patternFrames.assign(3, rect);
    el.kindRecords = {{orgl::kRibbonTrailPatternAt, talv::fixtures::WriteTexturePattern(0, 0.0f, {5, rect})}};
    const i16 arg = kind == orgl::kElementBlade ? 5 : 3;
    el.ops = Ops{{0, arg}};
    orgl::test::ElementBody body({el});
    ASSERT_TRUE(body.Created()) << kind;
    orgl::S_EFFECT_ELEMENT* e = body.Element();
    const orgl::S_RIBBON_LAYOUT& layout = orgl::RibbonLayoutOf(kind);
    orgl::S_EMIT_TARGET entry{};
    entry.frameBase = 7;
    std::vector<u8> p(orgl::ElementStride(e), 0xCD);
    orgl::S_SPAWN_CONTEXT c = Context();
    // These records take their starting frame from the generator's frameBase, so the null
    // generator of the default context will not do.
    c.generator = &entry;
    orgl::RunParticleInitOps(ListOf(e), e, p.data(), &c);
    EXPECT_EQ(LoadField<u32>(p.data() + layout.headPattern), 1u) << kind;  // 7 mod 3
    EXPECT_EQ(LoadField<f32>(p.data() + layout.headPattern + 4), 1.0f);
    EXPECT_EQ(p[layout.firstFrame], 2);  // 7 mod 5
    EXPECT_EQ(p[layout.currentFrame], 2);

    // Release gets neither context nor generator, so it restores from what the particle kept: the
    // start frame 1 in the head pattern and the first-frame byte 2. The ring's head also goes back
    // to 0.
    StoreField(p.data() + layout.headPattern + 4, 2.5f);
    p[layout.currentFrame] = 4;
    p[layout.head] = 3;
    orgl::RunParticleReleaseOps(ListOf(e), e, p.data());
    EXPECT_EQ(LoadField<f32>(p.data() + layout.headPattern + 4), 1.0f);
    EXPECT_EQ(p[layout.currentFrame], 2);
    EXPECT_EQ(p[layout.head], 0);
  }
}

// The third parameter table restarts a ribbon's sample ring; its third
// entry is a chain particle's leader, refused on a ribbon.
TEST(ParticleParameterOps, ThirdTableRestartsTheRibbonRing) {
  for (i16 arg : {0, 1, 2}) {
    orgl::test::RibbonSpec spec;
    spec.kind = orgl::kElementRibbon;
    talv::fixtures::XfElement el = orgl::test::RibbonElement(spec);
    el.ops = Ops{{16, arg}};
    orgl::test::ElementBody body({el});
    // A refused list means the body is never created, so this case must stop before the element is
    // used.
    if (arg == 2) {
      EXPECT_FALSE(body.Created());
      continue;
    }
    ASSERT_TRUE(body.Created()) << arg;
    orgl::S_EFFECT_ELEMENT* e = body.Element();
    const orgl::S_RIBBON_LAYOUT& layout = orgl::RibbonLayoutOf(spec.kind);
    std::vector<u8> p(orgl::ElementStride(e), 0xCD);
    const orgl::S_SPAWN_CONTEXT c = Context();
    orgl::RunParticleInitOps(ListOf(e), e, p.data(), &c);
    EXPECT_EQ(p[layout.head], 0);
    EXPECT_EQ(p[layout.tail], 0);
    EXPECT_EQ(LoadField<f32>(orgl::RibbonSample(layout, p.data(), 0) + layout.sampleAge), -1.0f);
    EXPECT_EQ(p[layout.colour], 0xCD);  // nothing else
    // Its release has nothing to undo.
    const std::vector<u8> before = p;
    orgl::RunParticleReleaseOps(ListOf(e), e, p.data());
    EXPECT_EQ(p, before);
  }
}

}  // namespace
