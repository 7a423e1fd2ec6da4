// Envelopes, weight fields, collider shapes, torque terms and transform
// modules over small records written in place.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <vector>

#include "engine/effect/effect_collision.h"
#include "engine/effect/effect_element.h"
#include "engine/effect/particle_envelope.h"
#include "engine/effect/particle_motion.h"
#include "engine/effect/transform_modules.h"
#include "engine/effect/weight_field.h"

namespace particle_modules_test {

using orgl::S_FLOAT_MATRIX44;
using orgl::S_FLOAT_VECTOR4;

// The argument's type decides how many bytes are written, so an i32 kind writes 4 and a matrix 64.
// Copying bytes keeps this free of alignment needs.
template <class T>
void PutAt(u8* base, u32 at, const T& v) {
  std::memcpy(base + at, &v, sizeof v);
}
template <class T>
T GetAt(const u8* base, u32 at) {
  T v;
  std::memcpy(&v, base + at, sizeof v);
  return v;
}

// ---- envelopes -----------------------------------------------------------------

struct alignas(16) Envelope {
  u8 bytes[orgl::kEnvelopeRecordSize] = {};
  // The kind goes to +4 and the floats, called F0, F1 and so on below, follow each other from +16,
  // so F2 lies at +24.
  Envelope(i32 kind, std::initializer_list<f32> f) {
    PutAt(bytes, 4, kind);
    u32 i = 0;
    for (f32 v : f) PutAt(bytes, 16 + 4 * i++, v);
  }
  // Indexes the table without a range test, so an unknown kind must go through TimeCurveEvaluate
  // instead.
  const orgl::S_TIME_CURVE_ROW& Row() const { return orgl::EnvelopeOperations[GetAt<i32>(bytes, 4)]; }
  f32 Eval(f32 c, f32 t, f32 L) { return Row().evaluate(bytes, c, t, L); }
  f32 Scaled(f32 c, f32 t, f32 s, f32 L) { return Row().evaluateScaled(bytes, c, t, s, L); }
  bool Alive(f32 t) { return Row().busy(bytes, t); }
};

// The expected decay step: the distance to the target shrinks by 1 + rate * d. From 10 towards 0
// at rate 2 over 0.05 this gives 10 / 1.1 = 9.09.
f32 Decay(f32 from, f32 target, f32 rate, f32 d) { return target + (from - target) / (1.0f + rate * d); }

TEST(ParticleEnvelope, CurveAndDecayKinds) {
  {
    // Kind 0 with F1 = 0: F2 + F3 clamp01(F0) at every t.
    Envelope e(0, {0.25f, 0.0f, 2.0f, 4.0f});
    for (f32 t : {-5.0f, 0.0f, 0.5f, 100.0f}) EXPECT_FLOAT_EQ(e.Eval(9.0f, t, 0.1f), 3.0f);
    // F0 = 7 is clamped to 1, so the result is 2 + 4 = 6.
    Envelope over(0, {7.0f, 0.0f, 2.0f, 4.0f});
    EXPECT_FLOAT_EQ(over.Eval(0.0f, 3.0f, 0.1f), 6.0f);
  }
  {
    // Kind 1: T = F0 = 1, rate F1 = 2, start F2 = 10, target F3 = 0.
    Envelope e(1, {1.0f, 2.0f, 10.0f, 0.0f});
    EXPECT_FLOAT_EQ(e.Eval(5.0f, 1.0f, 0.1f), 10.0f);                   // at the start
    // The step runs from 0.95 to 1.05 and the start at 1 lies inside it, so the decay begins at F2
    // = 10 and covers just the last 0.05. The current value 5 is ignored.
    EXPECT_FLOAT_EQ(e.Eval(5.0f, 1.05f, 0.1f), Decay(10, 0, 2, 0.05f));  // start inside the step
    // The step from 1.9 to 2.0 lies wholly after the start, so it carries on from the current
    // value: 5 / 1.2 = 4.17.
    EXPECT_FLOAT_EQ(e.Eval(5.0f, 2.0f, 0.1f), Decay(5, 0, 2, 0.1f));     // later: from c over L
  }
  {
    // Kind 7: second phase from F2 = 1; at t = 3 with L = 0.5 it began before the step.
    Envelope e(7, {0.0f, 1.0f, 1.0f, 3.0f, 8.0f, 4.0f, 2.0f});
    // The target is F6 = 2 and the rate F3 = 3: 2 + 4 / 2.5 = 3.6. Scaling by 2 in the next check
    // moves the target to 4 and leaves the current value at 6, which gives 4.8.
    EXPECT_FLOAT_EQ(e.Eval(6.0f, 3.0f, 0.5f), Decay(6, 2, 3, 0.5f));
    EXPECT_FLOAT_EQ(e.Scaled(6.0f, 3.0f, 2.0f, 0.5f), Decay(6, 4, 3, 0.5f));
  }
  {
    // Kind 6 before its start returns F4 although F2 + F3 t > 0.
    Envelope e(6, {5.0f, 1.0f, 1.0f, 1.0f, 7.0f, 2.0f, 3.0f});
    EXPECT_FLOAT_EQ(e.Eval(0.0f, 2.0f, 0.1f), 7.0f);
  }
  {
    // Scaled decays scale start and target, not c.
    Envelope e(1, {0.0f, 1.0f, 10.0f, 2.0f});
    // The start lies inside this step, so both ends are scaled by 3: from 30 towards 6.
    EXPECT_FLOAT_EQ(e.Scaled(5.0f, 0.05f, 3.0f, 0.1f), Decay(30, 6, 1, 0.05f));
    // The step is past the start, so it goes on from the unscaled 5 towards the scaled target 6.
    EXPECT_FLOAT_EQ(e.Scaled(5.0f, 1.0f, 3.0f, 0.1f), Decay(5, 6, 1, 0.1f));
    Envelope curve(2, {0.0f, 1.0f, 1.0f, 2.0f});
    // A curve kind holds no running value, so scaling it is a plain product.
    EXPECT_FLOAT_EQ(curve.Scaled(0.0f, 0.5f, 3.0f, 0.1f), 3.0f * curve.Eval(0.0f, 0.5f, 0.1f));
  }
}

TEST(ParticleEnvelope, IsAliveTests) {
  // Kind 3 with F4 + F5 + F6 = 0.001: dead once F2 + F3 t >= 1.
  Envelope e(3, {0.0f, 1.0f, 0.0f, 1.0f, 0.0005f, 0.0003f, 0.0002f});
  EXPECT_TRUE(e.Alive(0.5f));
  EXPECT_FALSE(e.Alive(1.0f));
  // Rate 0: tests C (kind 4) and D (kind 1) stay alive.
  Envelope c(4, {0.0f, 0.0f, 0.0f, 0.0f, 1.0f, 0.0f, 0.0f});
  Envelope d(1, {0.0f, 0.0f, 1.0f, 0.0f});
  // A rate of 0 never moves the value, so even a very late time does not end these two. The same
  // kind 1 with rate 1 has ended by time 9.
  EXPECT_TRUE(c.Alive(1e6f));
  EXPECT_TRUE(d.Alive(1e6f));
  Envelope ended(1, {0.0f, 1.0f, 1.0f, 0.0f});
  EXPECT_FALSE(ended.Alive(9.0f));
}

TEST(ParticleEnvelope, InitAndTermRunOnceAndUnknownKindIsRefusedByTheTable) {
  orgl::InstallEnvelopes();
  Envelope e(1, {0.0f, 1.0f, 1.0f, 0.0f});
  orgl::InitEnvelope(e.bytes);
  // The word at +12 is the begun flag: 1 after InitEnvelope and 0 again after TermEnvelope.
  EXPECT_EQ(GetAt<u32>(e.bytes, 12), 1u);
  orgl::TermEnvelope(e.bytes);
  EXPECT_EQ(GetAt<u32>(e.bytes, 12), 0u);
  Envelope unknown(12, {});
  // Kind 12 has no row, so the current value 4 comes back unchanged.
  EXPECT_FLOAT_EQ(orgl::TimeCurveEvaluate(unknown.bytes, 4.0f, 1.0f, 0.1f), 4.0f);
  orgl::SetTimeCurveOperations(nullptr, 0);
}

// ---- weight fields ----------------------------------------------------------------

struct Body {
  alignas(16) u8 bytes[1024] = {};
  u8 owner[64] = {};
  u8* At(u32 at) { return bytes + at; }
  // A falloff record: its kind at +4, the inner distance at +16 and the width at +20.
  void Falloff(u32 at, i32 kind, f32 g0, f32 g1) {
    PutAt(bytes, at + 4, kind);
    PutAt(bytes, at + 16, g0);
    PutAt(bytes, at + 20, g1);
  }
  // The child count sits at +16 and the links follow from +20. Each link is relative to its own
  // entry, so child 256 in the first entry of a combiner at 0 is stored as 256 - 20 = 236.
  void Combiner(u32 at, i32 kind, std::initializer_list<u32> children) {
    PutAt(bytes, at + 4, kind);
    PutAt(bytes, at + 16, static_cast<u32>(children.size()));
    u32 i = 0;
    for (u32 c : children) {
      const u32 entry = at + 20 + 4 * i++;
      PutAt(bytes, entry, static_cast<i32>(c) - static_cast<i32>(entry));
    }
  }
  // A point node holds its position at +32 and its falloff embedded at +64, so it covers 88 bytes
  // up to the falloff's width. Nodes placed closer together than that overlap.
  void Point(u32 at, S_FLOAT_VECTOR4 base, i32 falloff, f32 g0, f32 g1) {
    PutAt(bytes, at + 4, 4);
    PutAt(bytes, at + 32, base);
    Falloff(at + 64, falloff, g0, g1);
  }
  // A time node has its reference time at +20 and its falloff already at +32, where a point node
  // keeps its position.
  void Time(u32 at, f32 t0, f32 g0, f32 g1) {
    PutAt(bytes, at + 4, 7);
    PutAt(bytes, at + 20, t0);
    Falloff(at + 32, 1, g0, g1);
  }
  bool Check(u32 root) { return orgl::CheckWeightField(bytes, sizeof bytes, root, sizeof owner); }
  f32 Eval(u32 root, S_FLOAT_VECTOR4 p) { return orgl::EvaluateWeightField(At(root), &p); }
};

TEST(WeightField, FalloffsAtTheInnerDistance) {
  Body b;
  // The point is exactly at the inner distance 2. The step, kind 0, already gives 0 there, while
  // kind 1 still gives its full weight.
  for (auto [kind, expected] : {std::pair{0, 0.0f}, {1, 1.0f}}) {
    b.Point(0, {0, 0, 0, 0}, kind, 2.0f, 1.0f);
    ASSERT_TRUE(b.Check(0));
    orgl::BindWeightField(b.At(0), b.owner);
    EXPECT_FLOAT_EQ(b.Eval(0, {2, 0, 0, 0}), expected) << kind;
    // Check refuses a falloff slot that already holds something, and the next round checks the
    // same bytes, so the binding has to be undone first.
    orgl::UnbindWeightField(b.At(0));
  }
  // Width 0 keeps its IEEE result (exp(-inf) = 0).
  b.Point(0, {0, 0, 0, 0}, 2, 1.0f, 0.0f);
  orgl::BindWeightField(b.At(0), b.owner);
  EXPECT_FLOAT_EQ(b.Eval(0, {3, 0, 0, 0}), 0.0f);
}

TEST(WeightField, CombinersProductShortCutsLargestEvaluatesAll) {
  Body b;
  // Child 0 weighs 0 (far past a step); child 1 is a time node whose falloff
  // is removed after binding: evaluating it would crash.
  b.Point(256, {100, 0, 0, 0}, 0, 1.0f, 1.0f);
  b.Point(512, {0, 0, 0, 0}, 0, 1.0f, 1.0f);
  b.Combiner(0, 0, {256, 512});
  ASSERT_TRUE(b.Check(0));
  orgl::BindWeightField(b.At(0), b.owner);
  PutAt<const void*>(b.bytes, 512 + 8, nullptr);
  EXPECT_FLOAT_EQ(b.Eval(0, {0, 0, 0, 0}), 0.0f);
  // The largest-magnitude node reaches the second child.
  PutAt(b.bytes, 512 + 8, &orgl::WeightNodeOperations[4]);
  b.Combiner(128, 1, {256, 512});
  orgl::BindWeightField(b.At(128), b.owner);
  // The children weigh 0 and 1: kind 1 picks the larger, and kind 3 below takes their mean, 0.5.
  EXPECT_FLOAT_EQ(b.Eval(128, {0, 0, 0, 0}), 1.0f);
  b.Combiner(128, 3, {256, 512});
  orgl::BindWeightField(b.At(128), b.owner);
  EXPECT_FLOAT_EQ(b.Eval(128, {0, 0, 0, 0}), 0.5f);
}

TEST(WeightField, PlaneLineAndTimeLeaves) {
  Body b;
  // Plane through M's row 3 with normal row 1 (no record offsets).
  S_FLOAT_MATRIX44 m = orgl::kIdentityMatrix;
  // Row 3 is the matrix's position, so the plane lies at y = 5.
  m.m[3][1] = 5.0f;
  PutAt(b.bytes, 4, 6);
  PutAt(b.bytes, 48, m);
  b.Falloff(128, 0, 0.5f, 1.0f);
  ASSERT_TRUE(b.Check(0));
  orgl::BindWeightField(b.At(0), b.owner);
  // The distance is signed: y = -10 is 15 behind the plane and weighs 1, whereas y = 6 is 1 in
  // front, beyond the inner distance 0.5, and weighs 0.
  EXPECT_FLOAT_EQ(b.Eval(0, {3, -10, 7, 0}), 1.0f);
  EXPECT_FLOAT_EQ(b.Eval(0, {0, 6, 0, 0}), 0.0f);
  // A line along Y through (0, 5, 0): distance from the axis decides.
  PutAt(b.bytes, 4, 5);
  orgl::BindWeightField(b.At(0), b.owner);
  // Binding derives the line from the matrix: its point at +16 from row 3 and its direction at +32
  // from row 1.
  EXPECT_FLOAT_EQ(GetAt<S_FLOAT_VECTOR4>(b.bytes, 16).y, 5.0f);
  EXPECT_FLOAT_EQ(GetAt<S_FLOAT_VECTOR4>(b.bytes, 32).y, 1.0f);
  // This point is 45 along the line but just 0.2 from it, so it weighs 1. The two below are 2 away
  // from the axis and weigh 0 wherever they lie along it.
  EXPECT_FLOAT_EQ(b.Eval(0, {0, 50, 0.2f, 0}), 1.0f);
  EXPECT_FLOAT_EQ(b.Eval(0, {0, 5, 2.0f, 0}), 0.0f);
  EXPECT_FLOAT_EQ(b.Eval(0, {0, 40, 2.0f, 0}), 0.0f);
  // The time node answers the same for every point until updated.
  b.Time(256, 1.0f, 0.0f, 2.0f);
  PutAt(b.owner, orgl::kWeightOwnerTimeOffset, 2.0f);
  orgl::BindWeightField(b.At(256), b.owner);
  // The owner's time 2 is 1 past the reference time, half of the width 2, hence 0.5.
  EXPECT_FLOAT_EQ(b.Eval(256, {0, 0, 0, 0}), 0.5f);
  EXPECT_FLOAT_EQ(b.Eval(256, {90, -4, 1, 0}), 0.5f);
  PutAt(b.owner, orgl::kWeightOwnerTimeOffset, 1.0f);
  // The owner's time has changed, yet the node still gives the weight stored at binding; it takes
  // a call to UpdateWeightField to bring it to 1.
  EXPECT_FLOAT_EQ(b.Eval(256, {0, 0, 0, 0}), 0.5f);
  orgl::UpdateWeightField(b.At(256), b.owner);
  EXPECT_FLOAT_EQ(b.Eval(256, {0, 0, 0, 0}), 1.0f);
}

TEST(WeightField, CheckRefusesEmptyCombinersStrayChildrenUnknownKindsAndDeepTrees) {
  Body b;
  b.Point(256, {}, 0, 1.0f, 1.0f);
  b.Combiner(0, 3, {});
  EXPECT_FALSE(b.Check(0));
  b.Combiner(0, 3, {256});
  EXPECT_TRUE(b.Check(0));
  PutAt<u64>(b.bytes, 256 + 64 + 8, 0x1234);  // a falloff slot filled in the data
  EXPECT_FALSE(b.Check(0));
  PutAt<u64>(b.bytes, 256 + 64 + 8, 0);
  // The link is stored in the entry at 20, so it points to 20 + 4000 = 4020, far past the
  // 1024-byte body.
  PutAt<i32>(b.bytes, 20, 4000);  // child outside the body
  EXPECT_FALSE(b.Check(0));
  PutAt<i32>(b.bytes, 20, 0);  // no child at all
  EXPECT_FALSE(b.Check(0));
  b.Combiner(0, 8, {256});
  EXPECT_FALSE(b.Check(0));
  b.Point(256, {}, 6, 1.0f, 1.0f);  // falloff kind 6
  b.Combiner(0, 0, {256});
  EXPECT_FALSE(b.Check(0));
  // Overlapping nodes: binding and updating one would write into the
  // fields checked for the other.
  Body overlap;
  overlap.Point(256, {}, 0, 1.0f, 1.0f);
  // Its position at 288 + 32 = 320 falls on the first point's falloff, which starts at 256 + 64 =
  // 320.
  overlap.Point(288, {}, 0, 1.0f, 1.0f);
  overlap.Combiner(0, 3, {256, 288});
  EXPECT_FALSE(overlap.Check(0));
  // Reaching the very same node twice is allowed; what is refused is a partial overlap of two
  // nodes.
  overlap.Combiner(0, 3, {256, 256});  // one child reached twice
  EXPECT_TRUE(overlap.Check(0));
  // A chain of 33 products.
  Body deep;
  deep.Point(33 * 24, {}, 0, 1.0f, 1.0f);
  // A combiner with one child takes exactly 24 bytes: 16 of head, the count and one link. The
  // chain therefore packs without overlap, and the leaf at 792 still fits the body.
  for (u32 i = 0; i < 33; ++i) deep.Combiner(i * 24, 0, {(i + 1) * 24});
  EXPECT_FALSE(deep.Check(0));
  // Starting two links further down leaves 31 products and the leaf, which is within the depth
  // limit.
  EXPECT_TRUE(deep.Check(2 * 24));
}

// ---- collider shapes ---------------------------------------------------------------

struct CountingWorld final : orgl::IEffectCollisionWorld {
  u32 created = 0;
  void DestroyBody(void*) override {}
  void RegisterBody(void*, void*, void*, void*) override {}
  void SetPosition(void*, const S_FLOAT_VECTOR4&) override {}
  void SetTransform(void*, const S_FLOAT_VECTOR4&, const orgl::S_FLOAT_QUATERNION&) override {}
  // Counts the request and returns the world itself as the body, since the test needs no more than
  // a non-null pointer.
  void* CreateBody(u32, const void*, u32) override {
    ++created;
    return this;
  }
};

TEST(ColliderShape, SizesPlacementAndRegistration) {
  // One buffer serves all the shapes in turn, and each kind reads its own fields from it.
  alignas(16) u8 s[96] = {};
  // Rewrites the kind, binds, and reads back the row pointer that binding stored at +8.
  auto row = [&](i32 kind) {
    PutAt(s, 4, kind);
    orgl::BindColliderShape(s);
    return GetAt<const orgl::S_COLLIDER_SHAPE_ROW*>(s, 8);
  };
  PutAt(s, 32, 1.5f);  // sphere radius
  EXPECT_FLOAT_EQ(row(1)->size(s, 0), 1.5f);
  PutAt(s, 80, 1.0f), PutAt(s, 84, 2.0f), PutAt(s, 88, 3.0f);
  EXPECT_EQ(row(0)->sizeCount(s), 3u);
  // A box size is twice the stored value: 3 at +88 reads as 6. The size of kind 2 below doubles
  // its 0.5 in the same way.
  EXPECT_FLOAT_EQ(row(0)->size(s, 2), 6.0f);
  PutAt(s, 48, 0.5f), PutAt(s, 52, 4.0f);
  EXPECT_FLOAT_EQ(row(2)->size(s, 0), 1.0f);
  EXPECT_FLOAT_EQ(row(3)->size(s, 1), 4.0f);

  CountingWorld world;
  orgl::SetEffectCollisionWorld(&world);
  // Kind 4 creates no body even with a world installed, and the count shows that the world was not
  // asked.
  EXPECT_EQ(row(4)->createBody(s, 255), nullptr);
  EXPECT_EQ(world.created, 0u);
  EXPECT_NE(row(1)->createBody(s, 255), nullptr);
  EXPECT_EQ(world.created, 1u);
  // The world is a local object, so it has to be detached before the test returns.
  orgl::SetEffectCollisionWorld(nullptr);

  // A box placed by a turned, shifted matrix gives that matrix back (a
  // segment keeps only its axis, so not the turn about it).
  S_FLOAT_MATRIX44 m;
  const S_FLOAT_VECTOR4 axis = {0.0f, 1.0f, 0.0f, 0.0f};
  orgl::Mat44FromAxisSinCos(&m, &axis, std::sin(0.6f), std::cos(0.6f));
  m.m[3][0] = 1.0f, m.m[3][1] = 2.0f, m.m[3][2] = 3.0f;
  for (i32 kind : {0}) {
    row(kind)->setPlacement(s, &m);
    S_FLOAT_MATRIX44 back;
    row(kind)->getPlacement(s, &back);
    for (u32 r = 0; r < 4; ++r)
      for (u32 c = 0; c < 4; ++c) EXPECT_NEAR(back.m[r][c], m.m[r][c], 1e-5f) << kind << r << c;
  }
}

// ---- particles: torque terms and transform modules -----------------------------------

constexpr i32 kWorldAt = 0, kLocalAt = 64, kInverseAt = 128, kVelocityAt = 192, kOmegaAt = 208, kSpawnAt = 224,
              kOffsetAt = 288, kInertiaAt = 304, kRotationAt = 320, kTrackerAt = 384, kScaleAt = 392;
constexpr u32 kParticleBytes = 400;

// A particle with its attribute map and a zeroed record body. The tests write module records into
// the body and then check, bind and apply them through the helpers below.
struct Rig {
  orgl::S_EFFECT_ELEMENT element{};
  alignas(16) u8 particle[kParticleBytes] = {};
  alignas(16) u8 body[1024] = {};
  Rig() {
    for (i32& a : element.attributeOffsets) a = orgl::kAttributeAbsent;
    auto set = [&](u32 id, i32 at) { element.attributeOffsets[id] = at; };
    set(orgl::kAttrWorldMatrix, kWorldAt), set(orgl::kAttrOrientation, kLocalAt);
    set(orgl::kAttrInverseOrientation, kInverseAt), set(orgl::kAttrVelocity, kVelocityAt);
    set(orgl::kAttrAngularVelocity, kOmegaAt), set(orgl::kAttrLocalToWorld, kSpawnAt);
    set(orgl::kAttrOffsetVector, kOffsetAt), set(orgl::kAttrInertia, kInertiaAt);
    set(orgl::kAttrSpawnRotation, kRotationAt), set(orgl::kAttrTrackerLink, kTrackerAt);
    // An all-zero matrix is no orientation, so the particle starts at identity, with an inverse
    // that matches.
    Local(orgl::kIdentityMatrix);
    PutAt(particle, kInverseAt, orgl::kIdentityMatrix);
    PutAt(particle, kWorldAt, orgl::kIdentityMatrix);
  }
  void Local(const S_FLOAT_MATRIX44& m) { PutAt(particle, kLocalAt, m); }
  S_FLOAT_MATRIX44 LocalM() const { return GetAt<S_FLOAT_MATRIX44>(particle, kLocalAt); }
  S_FLOAT_MATRIX44 World() const { return GetAt<S_FLOAT_MATRIX44>(particle, kWorldAt); }
  bool Check(u32 at) { return orgl::CheckTransformModule(body, sizeof body, at, element.attributeOffsets, kParticleBytes); }
  auto* Head(u32 at) { return reinterpret_cast<orgl::S_MODULE_HEAD*>(body + at); }
  // ASSERT_TRUE leaves this helper alone, so after a refused check the calling test goes on with
  // an unchanged particle. Tests run the same record repeatedly, so the check must also accept one
  // that is already bound.
  void Run(u32 at, f32 h) {
    ASSERT_TRUE(Check(at));
    orgl::BindTransformModule(Head(at));
    orgl::ApplyTransformModule(Head(at), &element, particle, h);
  }
  // The sum starts at zero, so the result is what this one term adds.
  S_FLOAT_VECTOR4 Torque(u32 at) {
    EXPECT_TRUE(orgl::CheckTorqueTerm(body, sizeof body, at, element.attributeOffsets, kParticleBytes));
    orgl::BindTorqueTerm(Head(at));
    S_FLOAT_VECTOR4 acc{};
    orgl::ApplyTorqueTerm(Head(at), &element, particle, &acc, 0.1f);
    return acc;
  }
  // A vector source reading global slot 0.
  void Source(u32 at) {
    PutAt(body, at + 4, 13);
    PutAt(body, at + 16, 0u);
  }
};

// A positive quarter turn takes the x row to (0, 0, -1), the arm used in the lever checks.
S_FLOAT_MATRIX44 TurnY(f32 angle) {
  S_FLOAT_MATRIX44 m;
  const S_FLOAT_VECTOR4 y = {0, 1, 0, 0};
  orgl::Mat44FromAxisSinCos(&m, &y, std::sin(angle), std::cos(angle));
  return m;
}
// Angle between the x rows of two orientations.
f32 RowAngle(const S_FLOAT_MATRIX44& a, const S_FLOAT_MATRIX44& b, u32 r = 0) {
  f32 d = 0;
  for (u32 i = 0; i < 3; ++i) d += a.m[r][i] * b.m[r][i];
  // Rounding can push the product of two unit rows just above 1, where acos gives NaN, so it is
  // capped.
  return std::acos(std::fmin(1.0f, d));
}
// A tolerance of 0 demands equal values, which the tests use where a matrix must not be touched at
// all.
void ExpectRowsNear(const S_FLOAT_MATRIX44& a, const S_FLOAT_MATRIX44& b, f32 tol = 1e-5f) {
  for (u32 r = 0; r < 4; ++r)
    for (u32 c = 0; c < 4; ++c) EXPECT_NEAR(a.m[r][c], b.m[r][c], tol) << r << "," << c;
}

TEST(TorqueTerm, AxisKindsDragAndLever) {
  Rig rig;
  S_FLOAT_VECTOR4 s = {0, 2, 0, 0};
  // The slot is given the address of a local vector, so it is cleared before the test ends.
  orgl::SetFieldGlobal(0, &s);
  // The two records lie at 64 * (kind - 5), which puts kind 5 at 0 and kind 11 at 384, each with
  // its source at +32.
  for (i32 kind : {5, 11}) {
    PutAt(rig.body, 64 * (kind - 5) + 4, kind);
    PutAt(rig.body, 64 * (kind - 5) + 16, S_FLOAT_VECTOR4{1, 0, 0, 0});
    rig.Source(64 * (kind - 5) + 32);
  }
  const S_FLOAT_VECTOR4 world = rig.Torque(0), local = rig.Torque(384);
  // The arm (1, 0, 0) crossed with the source (0, 2, 0) gives (0, 0, 2). Kind 11 agrees while the
  // particle is unturned, because its arm is in the particle's own frame.
  EXPECT_FLOAT_EQ(world.z, 2.0f);
  EXPECT_FLOAT_EQ(local.z, world.z);
  rig.Local(TurnY(1.5707964f));
  const S_FLOAT_VECTOR4 turned = rig.Torque(384);
  EXPECT_NEAR(turned.x, 2.0f, 1e-5f);  // arm (0, 0, -1) x s
  EXPECT_NEAR(turned.z, 0.0f, 1e-5f);
  // Kind 5 keeps its arm in world space, so the turn does not change it.
  EXPECT_FLOAT_EQ(rig.Torque(0).z, 2.0f);

  // Kind 9 without children, kind 2 without angular velocity: nothing.
  PutAt(rig.body, 512 + 4, 9);
  PutAt(rig.body, 512 + 16, S_FLOAT_VECTOR4{1, 1, 1, 1});
  const S_FLOAT_VECTOR4 lever = rig.Torque(512);
  EXPECT_EQ(lever.x, 0.0f);
  EXPECT_EQ(lever.y, 0.0f);
  EXPECT_EQ(lever.z, 0.0f);
  PutAt(rig.body, 512 + 4, 2);
  const S_FLOAT_VECTOR4 drag = rig.Torque(512);
  EXPECT_EQ(drag.x, 0.0f);
  EXPECT_EQ(drag.w, 0.0f);
  PutAt(rig.body, 512 + 4, 9);
  PutAt(rig.body, 512 + 32, 1u);  // one child entry of 0
  EXPECT_FALSE(orgl::CheckTorqueTerm(rig.body, sizeof rig.body, 512, rig.element.attributeOffsets, kParticleBytes));
  PutAt(rig.body, 512 + 4, 12);
  EXPECT_FALSE(orgl::CheckTorqueTerm(rig.body, sizeof rig.body, 512, rig.element.attributeOffsets, kParticleBytes));
  orgl::SetFieldGlobal(0, nullptr);
}

TEST(TransformModule, RotateOrientation) {
  S_FLOAT_MATRIX44 m = TurnY(0.3f);
  // Sets a position in row 3, which the rotation must leave alone.
  m.m[3][0] = 4.0f;
  const S_FLOAT_MATRIX44 before = m;
  const S_FLOAT_VECTOR4 zero{}, w = {0, 2, 0, 0};
  // No angular velocity gives no axis, and no time gives no angle; both calls must leave the
  // matrix exactly as it was.
  orgl::RotateOrientation(&m, &zero, 0.5f);
  orgl::RotateOrientation(&m, &w, 0.0f);
  ExpectRowsNear(m, before, 0.0f);
  orgl::RotateOrientation(&m, &w, 0.5f);
  // The angle is the arctangent of speed times step: atan(2 * 0.5) = 0.785, not 1 radian.
  EXPECT_NEAR(RowAngle(m, before), 0.7853982f, 1e-5f);
  EXPECT_EQ(m.m[3][0], 4.0f);
}

TEST(TransformModule, AlignmentKinds) {
  Rig rig;
  // Kind 6, row a = 0, c = 2.
  PutAt(rig.body, 4, 6);
  rig.body[16] = 0, rig.body[18] = 2;
  PutAt(rig.particle, kVelocityAt, S_FLOAT_VECTOR4{3, 0, 0, 0});
  rig.Run(0, 0.1f);
  ExpectRowsNear(rig.LocalM(), orgl::kIdentityMatrix, 0.0f);
  // The velocity is now opposite to row 0, so their cross product is zero and gives no axis. The
  // expected half turn negates rows 0 and 2 and keeps row 1, so the frame stays right-handed.
  PutAt(rig.particle, kVelocityAt, S_FLOAT_VECTOR4{-3, 0, 0, 0});
  rig.Run(0, 0.1f);
  S_FLOAT_MATRIX44 flipped = orgl::kIdentityMatrix;
  flipped.m[0][0] = -1, flipped.m[2][2] = -1;
  ExpectRowsNear(rig.LocalM(), flipped, 0.0f);
  // Kind 7 with a vertical velocity (a = 0, b = 1, c = 2) aligns like kind 6.
  rig.Local(orgl::kIdentityMatrix);
  PutAt(rig.body, 4, 7);
  rig.body[17] = 1;
  PutAt(rig.particle, kVelocityAt, S_FLOAT_VECTOR4{0, 5, 0, 0});
  rig.Run(0, 0.1f);
  const S_FLOAT_MATRIX44 l = rig.LocalM();
  // Row 0 has turned onto the upward velocity, and row 1 has followed by the same quarter turn to
  // -x.
  EXPECT_NEAR(l.m[0][1], 1.0f, 1e-5f);
  EXPECT_NEAR(l.m[1][0], -1.0f, 1e-5f);
  // Row indices past 3 are refused.
  rig.body[17] = 4;
  EXPECT_FALSE(rig.Check(0));
}

TEST(TransformModule, SpinKindsTurnByTheirAngles) {
  Rig rig;
  S_FLOAT_VECTOR4 w = {0, 4, 0, 0};
  orgl::SetFieldGlobal(0, &w);
  // Kind 2 turns by half the step, atan(4 * 0.25), and kind 14 by the whole step, atan(4 * 0.5).
  for (auto [kind, angle] : {std::pair{2, std::atan(4.0f * 0.25f)}, {14, std::atan(4.0f * 0.5f)}}) {
    rig.Local(orgl::kIdentityMatrix);
    PutAt(rig.body, 4, kind);
    PutAt(rig.body, 16, -1);
    rig.Source(32);
    rig.Run(0, 0.5f);
    EXPECT_NEAR(RowAngle(rig.LocalM(), orgl::kIdentityMatrix), angle, 1e-5f) << kind;
  }
  // Kind 15 within the threshold of the direction: nothing.
  S_FLOAT_VECTOR4 dir = {1e-4f, 0, 1, 0};
  orgl::SetFieldGlobal(0, &dir);
  rig.Local(orgl::kIdentityMatrix);
  PutAt(rig.body, 4, 15);
  PutAt(rig.body, 16, S_FLOAT_VECTOR4{0, 0, 1, 0});
  rig.Run(0, 0.1f);
  ExpectRowsNear(rig.LocalM(), orgl::kIdentityMatrix, 0.0f);
  // Kind 3 with C parallel to the source keeps the rows finite.
  PutAt(rig.body, 4, 3);
  // The source slot still refers to this variable. Its new value is parallel to the vector (0, 0,
  // 1) left at +16, so their cross product is zero and cannot supply an axis.
  dir = {0, 0, 2, 0};
  rig.Run(0, 0.1f);
  ExpectRowsNear(rig.LocalM(), orgl::kIdentityMatrix, 0.0f);
  orgl::SetFieldGlobal(0, nullptr);
}

TEST(TransformModule, PivotAroundSpawnRotation) {
  Rig rig;
  // Kind 11 wrapping kind 17 wrapping kind 0.
  PutAt(rig.body, 4, 11);
  PutAt(rig.body, 16 + 4, 17);
  PutAt(rig.body, 32 + 4, 0);
  S_FLOAT_MATRIX44 w = orgl::kIdentityMatrix;
  // With the origin at x = 10 and the offset (1, 0, 0), the pivot -o is at x = 9. After the
  // quarter turn the x row is (0, 0, -1), so the origin lands at (9, 0, -1).
  w.m[3][0] = 10.0f;
  PutAt(rig.particle, kWorldAt, w);
  PutAt(rig.particle, kOffsetAt, S_FLOAT_VECTOR4{1, 0, 0, 0});
  PutAt(rig.particle, kRotationAt, TurnY(1.5707964f));
  rig.Run(0, 0.1f);
  const S_FLOAT_MATRIX44 out = rig.World();
  // The particle's local point -o stays where it was (9, 0, 0); the origin
  // swings about it.
  EXPECT_NEAR(out.m[3][0], 9.0f, 1e-5f);
  EXPECT_NEAR(out.m[3][2], -1.0f, 1e-5f);
  EXPECT_NEAR(out.m[3][0] - out.m[0][0], 9.0f, 1e-5f);
  EXPECT_NEAR(out.m[3][2] - out.m[0][2], 0.0f, 1e-5f);
}

TEST(TransformModule, RigidKindsKeepTheRigidInverse) {
  for (i32 kind : {1, 13}) {
    Rig rig;
    PutAt(rig.body, 4, kind);
    PutAt(rig.body, 16, 1u);
    PutAt(rig.body, 20, 64 - 20);  // torque term at 64
    PutAt(rig.body, 64 + 4, 0);
    PutAt(rig.body, 64 + 16, S_FLOAT_VECTOR4{0.3f, 1.0f, -0.2f, 0});
    // Three different moments of inertia and an off-axis spin make the axes influence each other.
    PutAt(rig.particle, kInertiaAt, S_FLOAT_VECTOR4{1, 2, 3, 0});
    PutAt(rig.particle, kOmegaAt, S_FLOAT_VECTOR4{0.5f, 0.1f, 0.2f, 0});
    for (u32 i = 0; i < 5; ++i) rig.Run(0, 0.1f);
    const S_FLOAT_MATRIX44 l = rig.LocalM();
    S_FLOAT_MATRIX44 expected;
    Mat44InverseOrthonormal(&expected, &l);
    // Exact equality holds only if the stored inverse is computed anew from the final orientation;
    // one that was stepped on its own would drift.
    ExpectRowsNear(GetAt<S_FLOAT_MATRIX44>(rig.particle, kInverseAt), expected, 0.0f);
    // Makes sure that the particle really turned, since an untouched identity would pass the
    // inverse check too.
    EXPECT_GT(RowAngle(l, orgl::kIdentityMatrix, 1), 0.01f) << kind;
    const S_FLOAT_VECTOR4 w = GetAt<S_FLOAT_VECTOR4>(rig.particle, kOmegaAt);
    EXPECT_TRUE(std::isfinite(w.x) && std::isfinite(w.y) && std::isfinite(w.z));
  }
}

TEST(TransformModule, CheckRefusesUnknownKindsAndMissingAttributes) {
  Rig rig;
  PutAt(rig.body, 4, 19);
  EXPECT_FALSE(rig.Check(0));
  PutAt(rig.body, 4, 8);
  PutAt(rig.body, 16 + 4, 0);
  EXPECT_TRUE(rig.Check(0));
  // Kind 8 passed just above with this attribute present, so the refusal comes from its absence
  // alone.
  rig.element.attributeOffsets[orgl::kAttrLocalToWorld] = orgl::kAttributeAbsent;
  EXPECT_FALSE(rig.Check(0));
  // A chain of 33 wrappers.
  Rig deep;
  // The 33 heads take 528 bytes, well inside the body, and the zeros after them read as a module
  // of kind 0, so it is the nesting depth that is refused.
  for (u32 i = 0; i < 33; ++i) PutAt(deep.body, i * 16 + 4, 16);
  EXPECT_FALSE(deep.Check(0));
}

}  // namespace particle_modules_test
