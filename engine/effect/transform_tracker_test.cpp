/*
 * Checks trackers, splines and region actions against small values worked out by hand. The tracker
 * tests move two fake attachments and read back the matrix, inverse, velocity and distance; the
 * spline tests compare coefficients and points; the region tests emit a real particle from a built
 * element body, place it and run the action on it. Fake attachments are read through pointers, so
 * changing their matrix takes effect at the next compose or recompute without attaching again.
 */
#include "engine/effect/transform_tracker.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <vector>

#include "engine/effect/effect_container.h"
#include "engine/effect/effect_element.h"
#include "engine/effect/effect_element_test_support.h"
#include "engine/effect/effect_test_support.h"

namespace orgl {
namespace {

// An attach entry with a settable matrix.
class FixedAttachment final : public IModelAttachment {
 public:
  // Returns the same matrix for each sub-index and notes which one was asked for, so that a test
  // can see the tracker passing its own on.
  S_FLOAT_MATRIX44* GetAttachMatrix(u32 index, S_FLOAT_MATRIX44* out) const override {
    lastIndex = index;
    *out = matrix;
    return out;
  }
  // The remaining overrides only satisfy the interface and leave `out` untouched.
  S_FLOAT_MATRIX44* GetAttachMatrix2(u32, S_FLOAT_MATRIX44* out) const override { return out; }
  S_FLOAT_MATRIX44* MultiplyByAttachMatrix(u32, S_FLOAT_MATRIX44* out, const S_FLOAT_MATRIX44*) const override {
    return out;
  }
  S_FLOAT_MATRIX44* GetBoneWorldMatrix(u32, S_FLOAT_MATRIX44* out) const override { return out; }
  const S_FLOAT_MATRIX44* GetMatrixPointer(u32) const override { return &matrix; }

  S_FLOAT_MATRIX44 matrix = kIdentityMatrix;
  // Mutable because the getter that records it is const.
  mutable u32 lastIndex = 0;
};

// Translation sits in row 3, the row-vector layout the tracker uses.
S_FLOAT_MATRIX44 MoveTo(f32 x, f32 y, f32 z) {
  S_FLOAT_MATRIX44 m = kIdentityMatrix;
  m.m[3][0] = x, m.m[3][1] = y, m.m[3][2] = z;
  return m;
}

S_FLOAT_MATRIX44 Load(const f32 (&m)[4][4]) {
  S_FLOAT_MATRIX44 out;
  std::memcpy(out.m, m, sizeof out.m);
  return out;
}

void ExpectMatrixNear(const S_FLOAT_MATRIX44& a, const S_FLOAT_MATRIX44& b, f32 tolerance = 1e-5f) {
  for (u32 r = 0; r < 4; ++r)
    for (u32 c = 0; c < 4; ++c) EXPECT_NEAR(a.m[r][c], b.m[r][c], tolerance) << "[" << r << "][" << c << "]";
}

class TrackerTest : public ::testing::Test {
 protected:
  // Puts A and B at indexes 2 and 3 but does not attach: a test sets its compose bits and matrices
  // first, as attaching takes the matrix at once.
  TrackerTest() {
    InitTransformTracker(&tracker);
    tracker.source = kTrackerComposed;
    tracker.indexA = 2;
    tracker.indexB = 3;
    tracker.subIndexA = 7;
    container.SetAttachment(2, &a);
    container.SetAttachment(3, &b);
  }
  // Same packing as the tracker's `compose`: Compose(0, 3, 1) gives 0x130.
  void Compose(u32 scale, u32 rotation, u32 translation) {
    tracker.compose = static_cast<u16>(scale | rotation << 4 | translation << 8);
  }
  S_FLOAT_MATRIX44 Current() const { return Load(tracker.current); }

  S_TRANSFORM_TRACKER tracker{};
  CEffectContainer container;
  FixedAttachment a, b;
};

TEST_F(TrackerTest, AttachingTwiceUnchangedRecomputesNothing) {
  Compose(0, 0, 1);
  a.matrix = MoveTo(1, 2, 3);
  EXPECT_TRUE(AttachTracker(&tracker, &container));
  EXPECT_EQ(a.lastIndex, 7u);
  EXPECT_EQ(Current().m[3][1], 2.0f);
  // The attachment moves but stays the same entry, so the second attach reports no change and the
  // old height of 2 must remain.
  a.matrix = MoveTo(5, 5, 5);
  EXPECT_FALSE(AttachTracker(&tracker, &container));
  EXPECT_EQ(Current().m[3][1], 2.0f);
  // A negative index is no entry: a change.
  tracker.indexA = -1;
  EXPECT_TRUE(AttachTracker(&tracker, &container));
  // A missing entry composes as identity, which puts the tracker back at the origin.
  EXPECT_EQ(Current().m[3][1], 0.0f);
  EXPECT_EQ(tracker.entryA, nullptr);
  // Without an attach list nothing is attached.
  tracker.indexA = 2;
  // B goes from set to null here, so the call may well return true; what matters is that A stays
  // null.
  EXPECT_FALSE(AttachTracker(&tracker, nullptr) && tracker.entryA != nullptr);
}

TEST_F(TrackerTest, VelocityIsTheTranslationPerStep) {
  Compose(0, 0, 1);
  a.matrix = MoveTo(1, 2, 3);
  ASSERT_TRUE(AttachTracker(&tracker, &container));
  const S_FLOAT_MATRIX44 zero = {};
  // Attaching recomputes with step 0, so the jump from the initial matrix to (1, 2, 3) must not
  // count as motion.
  ExpectMatrixNear(Load(tracker.velocity), zero);
  ExpectMatrixNear(Load(tracker.inverse), MoveTo(-1, -2, -3));
  a.matrix = MoveTo(1.5f, 1, 3);
  RecomputeTracker(&tracker, 0.25f);
  // From (1, 2, 3) to (1.5, 1, 3) the old matrix times the new inverse holds (-0.5, 1, 0); times
  // -1 / 0.25 = -4 that is (2, -4, 0).
  S_FLOAT_MATRIX44 expected = {};
  expected.m[3][0] = 2.0f, expected.m[3][1] = -4.0f;
  ExpectMatrixNear(Load(tracker.velocity), expected);
  // Step 0: no velocity.
  a.matrix = MoveTo(9, 9, 9);
  RecomputeTracker(&tracker, 0.0f);
  ExpectMatrixNear(Load(tracker.velocity), zero);
  // The matrix is still taken over when the step gives no velocity.
  EXPECT_EQ(Current().m[3][0], 9.0f);
}

TEST_F(TrackerTest, FedTrackerNeedsAMatrixFedBeforeForAVelocity) {
  tracker.source = kTrackerFed;
  // Set to null explicitly, because a non-null first entry is what marks a tracker as fed before.
  tracker.entryA = nullptr;
  // Both must outlive the calls below: the tracker keeps their addresses and reads the last one
  // again on recompute.
  const S_FLOAT_MATRIX44 first = MoveTo(0, 0, 0), second = MoveTo(0, 0, 1);
  FeedTracker(&tracker, &first, 0.5f);
  const S_FLOAT_MATRIX44 zero = {};
  ExpectMatrixNear(Load(tracker.velocity), zero);
  EXPECT_EQ(tracker.entryA, &first);
  FeedTracker(&tracker, &second, 0.5f);
  // One unit along z in half a step unit is a speed of 2.
  EXPECT_NEAR(tracker.velocity[3][2], 2.0f, 1e-6f);
  EXPECT_EQ(tracker.entryA, &second);
  // Source 1 recomputes from the last matrix fed.
  RecomputeTracker(&tracker, 0.5f);
  EXPECT_EQ(Current().m[3][2], 1.0f);
  // Old and new matrix are now the same, so their product is identity and the velocity vanishes
  // although the step is positive.
  const S_FLOAT_MATRIX44 zeroVelocity = {};
  ExpectMatrixNear(Load(tracker.velocity), zeroVelocity);
}

// A fed tracker takes no attach entries, whatever its indexes say: its
// first entry stays the matrix fed (or none), and attaching changes nothing.
TEST_F(TrackerTest, FedTrackerTakesNoAttachEntries) {
  tracker.source = kTrackerFed;
  tracker.indexA = 2;
  a.matrix = MoveTo(1, 2, 3);
  EXPECT_FALSE(AttachTracker(&tracker, &container));
  EXPECT_EQ(tracker.entryA, nullptr);
  // Attachment A sits at (1, 2, 3), so identity here proves that it was not read; with nothing fed
  // the tracker takes its own initial matrix.
  RecomputeTracker(&tracker, 0.5f);
  ExpectMatrixNear(Current(), kIdentityMatrix);
  const S_FLOAT_MATRIX44 fed = MoveTo(0, 4, 0);
  FeedTracker(&tracker, &fed, 0.5f);
  EXPECT_FALSE(AttachTracker(&tracker, &container));
  // The address is compared and not just the matrix, since an attach that replaced it would make
  // the next recompute read an attachment as floats.
  EXPECT_EQ(tracker.entryA, &fed);
  EXPECT_EQ(Current().m[3][1], 4.0f);
}

TEST_F(TrackerTest, ComposedTranslationSources) {
  a.matrix = MoveTo(1, 2, 3);
  b.matrix = MoveTo(4, 5, 6);
  struct Case {
    u32 source;
    S_FLOAT_VECTOR4 expected;
  };
  // A is at (1, 2, 3) and B at (4, 5, 6), so each coordinate tells which entry it came from:
  // source 3 zeroes A's height and source 4 takes B's 5.
  const Case cases[] = {{0, {0, 0, 0, 1}}, {1, {1, 2, 3, 1}}, {2, {4, 5, 6, 1}}, {3, {1, 0, 3, 1}}, {4, {1, 5, 3, 1}}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.source);
    Compose(0, 0, c.source);
    S_FLOAT_MATRIX44 m;
    AttachTracker(&tracker, &container);
    ComposeTrackerMatrix(&tracker, &m);
    // Exact comparison works because the coordinates are copied and not computed.
    EXPECT_EQ(m.m[3][0], c.expected.x);
    EXPECT_EQ(m.m[3][1], c.expected.y);
    EXPECT_EQ(m.m[3][2], c.expected.z);
    EXPECT_EQ(m.m[3][3], c.expected.w);
  }
}

TEST_F(TrackerTest, RotationAndScaleSources) {
  a.matrix = kIdentityMatrix;
  a.matrix.m[0][0] = 2.0f;  // row 0 twice as long
  a.matrix.m[2][2] = 3.0f;
  AttachTracker(&tracker, &container);
  S_FLOAT_MATRIX44 m;
  // Rotation 1 alone: A's axes normalised.
  Compose(0, 1, 0);
  ComposeTrackerMatrix(&tracker, &m);
  EXPECT_EQ(m.m[0][0], 1.0f);
  EXPECT_EQ(m.m[2][2], 1.0f);
  // With scale 1 as well: taken as they are, no second scaling.
  Compose(1, 1, 0);
  ComposeTrackerMatrix(&tracker, &m);
  // Scaling a second time would give 4 and 9 here.
  EXPECT_EQ(m.m[0][0], 2.0f);
  EXPECT_EQ(m.m[2][2], 3.0f);
  // Scale 1 alone: identity axes times A's row lengths.
  Compose(1, 0, 0);
  ComposeTrackerMatrix(&tracker, &m);
  // Rotation 0 starts from identity axes, so A's row lengths 2, 1 and 3 appear alone on the
  // diagonal.
  EXPECT_EQ(m.m[0][0], 2.0f);
  EXPECT_EQ(m.m[1][1], 1.0f);
  EXPECT_EQ(m.m[2][2], 3.0f);
}

TEST_F(TrackerTest, AimKeepsTheAxesAheadAndTurnsHalfAroundBehind) {
  // A looks along +z from the origin, rotated a quarter turn about z so
  // that a half turn about its own Y is told apart from one about world Y.
  a.matrix = {{{0, 1, 0, 0}, {-1, 0, 0, 0}, {0, 0, 1, 0}, {0, 0, 0, 1}}};
  Compose(0, 3, 0);
  b.matrix = MoveTo(0, 0, 10);
  AttachTracker(&tracker, &container);
  S_FLOAT_MATRIX44 m;
  ComposeTrackerMatrix(&tracker, &m);
  // B is straight ahead, where the aim must leave the axes as they are and only measure the 10
  // units.
  S_FLOAT_MATRIX44 expected = a.matrix;
  ExpectMatrixNear(m, expected);
  EXPECT_EQ(tracker.distance, 10.0f);

  // Directly behind: the cosine is -1 and the cross product is zero, so the half-turn branch runs.
  // Rows 0 and 2 change sign and row 1 (-1, 0, 0) stays; the distance is a length and so positive.
  b.matrix = MoveTo(0, 0, -4);
  ComposeTrackerMatrix(&tracker, &m);
  expected = {{{0, -1, 0, 0}, {-1, 0, 0, 0}, {0, 0, -1, 0}, {0, 0, 0, 1}}};
  ExpectMatrixNear(m, expected);
  EXPECT_EQ(tracker.distance, 4.0f);

  // Sideways: row 2 turns onto the direction of B.
  b.matrix = MoveTo(5, 0, 0);
  ComposeTrackerMatrix(&tracker, &m);
  // Row 2 goes from +z to +x, a quarter turn about +y, through the general rotation.
  EXPECT_NEAR(m.m[2][0], 1.0f, 1e-6f);
  EXPECT_NEAR(m.m[2][2], 0.0f, 1e-6f);
  EXPECT_NEAR(m.m[0][1], 1.0f, 1e-6f);  // row 0 lies on the turning axis
  EXPECT_NEAR(m.m[1][2], 1.0f, 1e-6f);  // row 1 (-1, 0, 0) turned a quarter about y
  // The same entry twice: distance 0.
  tracker.indexB = tracker.indexA;
  // Both the index and the sub-index have to match for the two entries to count as one.
  tracker.subIndexB = tracker.subIndexA;
  AttachTracker(&tracker, &container);
  ComposeTrackerMatrix(&tracker, &m);
  EXPECT_EQ(tracker.distance, 0.0f);
}

TEST_F(TrackerTest, LookKeepsAsUpAndMeasuresAlongTheNewForward) {
  Compose(0, 4, 0);
  // The offset (3, 7, 4) loses its height along A's up axis and leaves (3, 0, 4), of length 5, so
  // forward is (0.6, 0, 0.8). The distance is 5 and not the full length of the offset.
  b.matrix = MoveTo(3, 7, 4);
  AttachTracker(&tracker, &container);
  S_FLOAT_MATRIX44 m;
  ComposeTrackerMatrix(&tracker, &m);
  // Up stays y; forward is B's direction flattened onto the xz-plane.
  EXPECT_NEAR(m.m[1][1], 1.0f, 1e-6f);
  EXPECT_NEAR(m.m[2][0], 0.6f, 1e-6f);
  EXPECT_NEAR(m.m[2][2], 0.8f, 1e-6f);
  EXPECT_NEAR(tracker.distance, 5.0f, 1e-5f);
}

TEST_F(TrackerTest, RetargetEventsSetIndexesAndReattach) {
  Compose(0, 0, 1);
  // Starts without entry A, so that event 17 brings in a new entry and the move to x = 1 shows
  // that it attached.
  tracker.indexA = -1;
  a.matrix = MoveTo(1, 0, 0);
  RetargetFieldTracker(&tracker, 17, 2, &container);
  EXPECT_EQ(tracker.indexA, 2);
  EXPECT_EQ(Current().m[3][0], 1.0f);
  RetargetFieldTracker(&tracker, 18, 4, &container);
  // Only the stored sub-index is checked: the entry is the same, so the matrix is not taken again.
  EXPECT_EQ(tracker.subIndexA, 4u);
  RetargetFieldTracker(&tracker, 20, 9, &container);
  EXPECT_EQ(tracker.subIndexB, 9u);
  RetargetFieldTracker(&tracker, 19, 3, &container);
  EXPECT_EQ(tracker.indexB, 3);
}

// Splines.

struct SplineBlock {
  // The 8 extra bytes pay for rounding the vector's start up to the 8-byte alignment that
  // SplineInit expects.
  explicit SplineBlock(u32 n) : bytes(SplineBlockSize(n) + 8) {
    u8* base = reinterpret_cast<u8*>((reinterpret_cast<uintptr_t>(bytes.data()) + 7) & ~uintptr_t{7});
    spline = SplineInit(base, n);
  }
  std::vector<u8> bytes;
  S_CUBIC_SPLINE* spline;
};

TEST(CubicSpline, BlockSizeAndLayout) {
  // For 2 keys 96 + 52 = 148 bytes, for 3 keys 112 + 104 = 216: one more key costs 68.
  EXPECT_EQ(SplineBlockSize(2), 16u * 6 + 52);
  EXPECT_EQ(SplineBlockSize(3), 16u * 7 + 104);
  SplineBlock block(5);
  EXPECT_EQ(reinterpret_cast<uintptr_t>(block.spline->keys) % 16, 0u);
  // Five keys make four segments, and scratch is the last array, so its fourth float must end
  // within the block.
  EXPECT_LE(reinterpret_cast<u8*>(block.spline->scratch + 4),
            reinterpret_cast<u8*>(block.spline) + SplineBlockSize(5));
}

TEST(CubicSpline, TwoKeysAreAStraightSegment) {
  SplineBlock block(2);
  SplineSetKey(block.spline, 0, {1, 2, 3, 4});
  SplineSetKey(block.spline, 1, {3, 2, 0, 4});
  SplineSolve(block.spline);
  const S_CUBIC_SPLINE& s = *block.spline;
  // With two keys no inner equation is left; the end conditions make the curve the plain
  // difference of the keys.
  EXPECT_EQ(s.quadratic[0].x, 0.0f);
  EXPECT_EQ(s.cubic[0].x, 0.0f);
  EXPECT_EQ(s.linear[0].x, 2.0f);
  EXPECT_EQ(s.linear[0].z, -3.0f);
  S_FLOAT_VECTOR4 p;
  SplineEvaluate(block.spline, &p, 1.5f);  // beyond the last key
  // Segment 0 runs on with f = 1.5: 1 + 2 * 1.5 = 4. At -0.5 it runs backwards: 1 - 1 = 0.
  EXPECT_EQ(p.x, 4.0f);
  SplineEvaluate(block.spline, &p, -0.5f);  // below 0: segment 0
  EXPECT_EQ(p.x, 0.0f);
}

TEST(CubicSpline, ThreeKeysMatchTheHandSolvedSystem) {
  // Keys 0, 1, 0: C1 = 3 (0 - 2 + 0) / 4 = -1.5; D0 = -0.5, D1 = 0.5;
  // B0 = 1 - 0 - 0 + 0.5 = 1.5, B1 = -1 + 1.5 - 0.5 = 0.
  SplineBlock block(3);
  SplineSetKey(block.spline, 0, {0, 0, 0, 0});
  SplineSetKey(block.spline, 1, {1, 0, 0, 0});
  SplineSetKey(block.spline, 2, {0, 0, 0, 0});
  SplineSolve(block.spline);
  const S_CUBIC_SPLINE& s = *block.spline;
  EXPECT_FLOAT_EQ(s.quadratic[1].x, -1.5f);
  EXPECT_FLOAT_EQ(s.cubic[0].x, -0.5f);
  EXPECT_FLOAT_EQ(s.cubic[1].x, 0.5f);
  EXPECT_FLOAT_EQ(s.linear[0].x, 1.5f);
  EXPECT_FLOAT_EQ(s.linear[1].x, 0.0f);
  struct Case {
    f32 at, x;
  };
  // Through every key; symmetric about s = 1; beyond the end segment 1
  // runs on (f = 1.5: 0.5 f^3 - 1.5 f^2 + 1 = -0.6875).
  const Case cases[] = {{0, 0}, {1, 1}, {2, 0}, {0.5f, 0.6875f}, {1.5f, 0.6875f}, {2.5f, -0.6875f}};
  for (const Case& c : cases) {
    S_FLOAT_VECTOR4 p;
    SplineEvaluate(block.spline, &p, c.at);
    EXPECT_NEAR(p.x, c.x, 1e-6f) << c.at;
  }
}

// A single key has no segment, so solving returns at once and evaluating gives that key for any
// position.
TEST(CubicSpline, TooFewKeysOrKeysPastTheCapacityDoNothing) {
  SplineBlock block(1);
  SplineSetKey(block.spline, 0, {7, 0, 0, 0});
  SplineSetKey(block.spline, 1, {9, 9, 9, 9});  // past the capacity
  SplineSolve(block.spline);
  S_FLOAT_VECTOR4 p;
  SplineEvaluate(block.spline, &p, 3.0f);
  EXPECT_EQ(p.x, 7.0f);
}

// Region actions on particles of a quad element.

class RegionTest : public ::testing::Test {
 protected:
  // One element with a 136-byte particle: the position takes bytes 112 to 127 and the slot hash
  // follows at 128. The box of size 2 has its faces at -1 and 1.
  static std::vector<talv::fixtures::XfElement> Elements(i32 kind, u32 mask) {
    talv::fixtures::XfElement el;
    el.stride = 136;
    el.attributes = {{kAttrPosition, 112}, {kAttrSlotHash, 128}};
    el.regionKind = kind;
    el.regionSkipMask = mask;
    el.regionShapeKind = kShapeBox;
    el.regionShapeParams = {2, 2, 2};
    return {el};
  }
  // The result points into the body, so changes made through it act on the element directly.
  S_REGION_ACTION* Region(test::ElementBody& body) {
    return ResolveOffset<S_REGION_ACTION>(&body.Element()->regionAction);
  }
  static void Place(S_EFFECT_ELEMENT* e, S_EFFECT_PARTICLE* p, S_FLOAT_VECTOR4 at) {
    StoreField(ParticleAttribute(e, p, kAttrPosition), at);
  }
  static S_FLOAT_VECTOR4 Position(S_EFFECT_ELEMENT* e, S_EFFECT_PARTICLE* p) {
    return LoadField<S_FLOAT_VECTOR4>(ParticleAttribute(e, p, kAttrPosition));
  }
};

TEST_F(RegionTest, KindsActOnContainment) {
  struct Case {
    i32 kind;
    S_FLOAT_VECTOR4 at;
    bool alive;
    u16 flags;
  };
  // The flags column holds only the tagged and drawn bits. Points at 0 or 0.5 lie inside the box,
  // those at 2 or 3 outside.
  const Case cases[] = {
      {kRegionEndOutside, {0, 0, 0, 1}, true, 0},
      {kRegionEndOutside, {2, 0, 0, 1}, false, 0},
      {kRegionTagInside, {0, 0, 0, 1}, true, kParticleTagged},
      {kRegionTagInside, {0, 1, 0, 1}, true, 0},  // on a face: outside
      {kRegionDrawInside, {0.5f, 0, 0, 1}, true, kParticleDrawn},
      {kRegionTagOrRefresh, {0, 0, 0, 1}, true, kParticleTagged},
      {kRegionTagOrRefresh, {3, 0, 0, 1}, true, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << "kind " << c.kind << " x " << c.at.x << " y " << c.at.y);
    test::ElementBody body(Elements(c.kind, 0));
    ASSERT_TRUE(body.Created());
    S_EFFECT_ELEMENT* e = body.Element();
    S_EFFECT_PARTICLE* p = EmitParticle(e, 0.0f);
    ASSERT_NE(p, nullptr);
    // Only the tag-or-refresh kind starts tagged: an untagged particle outside would skip its
    // refresh branch. The other flag bits are kept as emitted.
    p->flags = static_cast<u16>((p->flags & ~(kParticleTagged | kParticleDrawn)) |
                                (c.kind == kRegionTagOrRefresh ? kParticleTagged : 0));
    Place(e, p, c.at);
    RunRegionAction(Region(body), e, p);
    EXPECT_EQ(test::LiveCount(e), c.alive ? 1u : 0u);
    // An ended particle's memory is no longer its own to check, so the flags are read only for
    // survivors.
    if (c.alive) {
      EXPECT_EQ(p->flags & (kParticleTagged | kParticleDrawn), c.flags);
    }
  }
}

TEST_F(RegionTest, WrapBringsTheParticleBackThroughTheOppositeFace) {
  test::ElementBody body(Elements(kRegionWrap, 0));
  ASSERT_TRUE(body.Created());
  S_EFFECT_ELEMENT* e = body.Element();
  S_EFFECT_PARTICLE* p = EmitParticle(e, 0.0f);
  ASSERT_NE(p, nullptr);
  Place(e, p, {1.25f, 0.5f, 0, 1});
  RunRegionAction(Region(body), e, p);
  // x leaves through the face at 1 by 0.25 and re-enters from -1: 1.25 - 2 = -0.75. y is within
  // the box and must not move.
  EXPECT_FLOAT_EQ(Position(e, p).x, -0.75f);
  EXPECT_FLOAT_EQ(Position(e, p).y, 0.5f);
}

TEST_F(RegionTest, SkipMaskOneActsEverySecondFrame) {
  test::ElementBody body(Elements(kRegionTagInside, 1));
  ASSERT_TRUE(body.Created());
  S_EFFECT_ELEMENT* e = body.Element();
  S_EFFECT_PARTICLE* p = EmitParticle(e, 0.0f);
  ASSERT_NE(p, nullptr);
  Place(e, p, {0, 0, 0, 1});
  u32 acted = 0;
  for (u32 frame = 0; frame < 8; ++frame) {
    // Cleared before each run, so a tag found afterwards can only come from this frame's action.
    p->flags &= static_cast<u16>(~kParticleTagged);
    RunRegionAction(Region(body), e, p);
    if (p->flags & kParticleTagged) ++acted;
  }
  // Eight frames raise the hash through eight consecutive values, four of them even, so the count
  // does not depend on the starting hash.
  EXPECT_EQ(acted, 4u);
  // Without the slot hash the mask has nothing to stagger by: every frame.
  e->attributeOffsets[kAttrSlotHash] = kAttributeAbsent;
  acted = 0;
  for (u32 frame = 0; frame < 4; ++frame) {
    p->flags &= static_cast<u16>(~kParticleTagged);
    RunRegionAction(Region(body), e, p);
    if (p->flags & kParticleTagged) ++acted;
  }
  EXPECT_EQ(acted, 4u);
}

TEST_F(RegionTest, TheRegionFollowsItsTrackerEachFrame) {
  // Element reset starts the action in the attach list of the body's effect;
  // the region's tracker follows attachment 2, moved one unit in x.
  test::ElementBody body(Elements(kRegionTagInside, 0));
  ASSERT_TRUE(body.Created());
  S_EFFECT_ELEMENT* e = body.Element();
  CEffectContainer container;
  test::CTestEffect effect(&container);
  FixedAttachment moved;
  moved.matrix = MoveTo(1, 0, 0);
  container.SetAttachment(2, &moved);
  // StoreField writes the type it is given, so the address is first converted to the base pointer
  // type.
  const CEffect* pointer = &effect;
  StoreField(::orgl::ElementBody(e) + kBodyEffectOffset, pointer);
  S_REGION_ACTION* region = Region(body);
  region->tracker.indexA = 2;
  // Translation from A only; scale and rotation stay at 0.
  region->tracker.compose = 1 << 8;
  OperationsOf(e).updateRegion(e, 0.5f);
  // World to shape frame is the inverse of the tracker's move, hence -1 for a region at x = 1.
  EXPECT_FLOAT_EQ(region->combined[3][0], -1.0f);
  S_EFFECT_PARTICLE* p = EmitParticle(e, 0.0f);
  ASSERT_NE(p, nullptr);
  // 1.75 lies outside a box at the origin, but at 0.75 in the moved frame it is inside, so the tag
  // proves that the region has moved.
  Place(e, p, {1.75f, 0, 0, 1});
  p->flags &= static_cast<u16>(~kParticleTagged);
  RunRegionAction(region, e, p);
  EXPECT_TRUE(p->flags & kParticleTagged);
}

TEST(RegionActionFit, RefusesKindsShapesAndFedTrackersWithEntries) {
  // Room for the 384-byte head and 152 bytes of shape. Zeroed bytes mean action kind 0, a composed
  // tracker and null entries.
  alignas(16) u8 bytes[384 + 152] = {};
  auto* region = reinterpret_cast<S_REGION_ACTION*>(bytes);
  // Index 0 names a real entry, so the zeroed record needs -1 to mean none.
  region->tracker.indexA = region->tracker.indexB = -1;
  region->shape.size = 124;
  region->shape.kind = static_cast<i32>(kShapeBox);
  EXPECT_TRUE(RegionActionFits(region, sizeof bytes));
  // The head fits, but 20 bytes are too few for the shape record behind it.
  EXPECT_FALSE(RegionActionFits(region, 384 + 20));
  region->kind = 5;
  EXPECT_FALSE(RegionActionFits(region, sizeof bytes));
  // Each fault is undone before the next is tried, so a refusal has a single cause.
  region->kind = 0;
  region->tracker.source = kTrackerFed;
  EXPECT_TRUE(RegionActionFits(region, sizeof bytes));
  region->tracker.indexB = 0;
  EXPECT_FALSE(RegionActionFits(region, sizeof bytes));
  region->tracker.source = kTrackerComposed;
  // The same index that a fed tracker may not carry is accepted once the source is composed.
  EXPECT_TRUE(RegionActionFits(region, sizeof bytes));
  region->shape.kind = 12;
  EXPECT_FALSE(RegionActionFits(region, sizeof bytes));
}

}  // namespace
}  // namespace orgl
