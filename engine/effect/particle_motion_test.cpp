/*
 * Checks motion modules, force terms and field forces by building their records byte by byte and
 * comparing the vectors they produce. A Rig holds an element, one particle and an arena of
 * records, which tests fill at raw byte offsets and join with self-relative links. Step binds a
 * motion tree and advances the particle, Accumulate binds one force term and returns its sum, and
 * Force evaluates a field force without a bind call. Particle state carries over from step to step
 * within a Rig, while the field globals outlive it and have to be cleared by the test that sets
 * them.
 */
#include "engine/effect/particle_motion.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>

#include "engine/effect/effect_element.h"
#include "engine/effect/transform_tracker.h"

namespace {

using orgl::S_FLOAT_VECTOR4;

// Particle attribute offsets of the test element (past the fixed part).
constexpr i32 kPos = 160, kVel = 176, kWorld = 192, kMass = 208, kDrag = 212, kSwirl = 216, kEmitter = 224,
              kBasis = 240, kLocal = 288;

struct Rig {
  orgl::S_EFFECT_ELEMENT element{};
  alignas(16) u8 particle[512] = {};
  alignas(16) u8 records[2048] = {};
  u32 used = 0;

  // Attributes not placed here, such as the field basis and local-to-world frame, stay absent
  // until a test gives them an offset. Mass starts at 1 because the integrator divides by it and
  // the particle bytes are zero.
  Rig() {
    for (i32& a : element.attributeOffsets) a = orgl::kAttributeAbsent;
    element.attributeOffsets[orgl::kAttrSimPosition] = kPos;
    element.attributeOffsets[orgl::kAttrVelocity] = kVel;
    element.attributeOffsets[orgl::kAttrPosition] = kWorld;
    element.attributeOffsets[orgl::kAttrMass] = kMass;
    element.attributeOffsets[orgl::kAttrDrag] = kDrag;
    element.attributeOffsets[orgl::kAttrSwirl] = kSwirl;
    element.attributeOffsets[orgl::kAttrOwningEmitter] = kEmitter;
    Set<f32>(kMass, 1.0f);
  }
  template <class T>
  void Set(i32 at, const T& v) {
    // Copying bytes lets a test put any trivially copyable type at any offset. Nothing checks the
    // range, so the value must end within the 512 particle bytes.
    std::memcpy(particle + at, &v, sizeof v);
  }
  template <class T>
  T Get(i32 at) const {
    T v;
    std::memcpy(&v, particle + at, sizeof v);
    return v;
  }
  // Reserves a record at the next multiple of 16 and returns its offset, not a pointer: after a
  // 20-byte first record the next starts at 32. The arena is zeroed and never reused, so fields a
  // test leaves unwritten are 0. The total must stay within 2048 bytes.
  u32 Add(u32 size) {
    const u32 at = (used + 15) & ~15u;
    used = at + size;
    return at;
  }
  u8* R(u32 at) { return records + at; }
  template <class T>
  void Put(u32 at, const T& v) {
    std::memcpy(records + at, &v, sizeof v);
  }
  // The stored value is the distance from the link field itself, not from the record's start. It
  // is signed because targets are often reserved first: a field at 80 pointing to a record at 32
  // holds -48.
  void Link(u32 field, u32 target) { Put<i32>(field, static_cast<i32>(target) - static_cast<i32>(field)); }
  orgl::S_MODULE_HEAD* Head(u32 at) { return reinterpret_cast<orgl::S_MODULE_HEAD*>(records + at); }
  // Motion kind 0 with the given force terms.
  u32 Integrator(std::initializer_list<u32> terms) {
    // The links start at byte 20, so 64 bytes have room for 11 terms.
    const u32 at = Add(64);
    Put<i32>(at + 4, 0);
    Put<u32>(at + 16, static_cast<u32>(terms.size()));
    u32 i = 0;
    for (u32 term : terms) Link(at + 20 + 4 * i++, term);
    return at;
  }
  u32 Term(i32 kind, u32 size = 96) {
    const u32 at = Add(size);
    Put<i32>(at + 4, kind);
    return at;
  }
  u32 ConstantField(S_FLOAT_VECTOR4 v) {
    const u32 at = Add(64);
    Put<i32>(at + 4, 1);
    Put(at + 32, v);
    return at;
  }
  // Binds on every call, so a test that must act between binding and stepping has to make the two
  // calls itself.
  void Step(u32 motion, f32 step) {
    orgl::BindMotionTree(Head(motion));
    orgl::StepMotion(Head(motion), &element, particle, step);
  }
  // The output starts at -7 to show that evaluation overwrites it: a force that added its vector,
  // or wrote nothing for an empty group, would leave a visible offset.
  S_FLOAT_VECTOR4 Force(u32 force) {
    S_FLOAT_VECTOR4 out{-7, -7, -7, -7};
    orgl::EvaluateFieldForce(Head(force), &element, particle, &out);
    return out;
  }
};

// A tolerance of 0 demands exact equality, used where a step must leave a value untouched.
void ExpectMotionVec(const S_FLOAT_VECTOR4& v, f32 x, f32 y, f32 z, f32 w, f32 tolerance = 1e-5f) {
  EXPECT_NEAR(v.x, x, tolerance);
  EXPECT_NEAR(v.y, y, tolerance);
  EXPECT_NEAR(v.z, z, tolerance);
  EXPECT_NEAR(v.w, w, tolerance);
}

TEST(ParticleMotion, IntegratorStepsWithGravityAndIgnoresTinySteps) {
  Rig r;
  const u32 gravity = r.Term(0);
  r.Put(gravity + 16, S_FLOAT_VECTOR4{0, -10, 0, 0});
  const u32 motion = r.Integrator({gravity});
  r.Set(kPos, S_FLOAT_VECTOR4{1, 2, 3, 1});
  r.Set(kVel, S_FLOAT_VECTOR4{1, 0, 0, 0});
  r.Set<f32>(kMass, 2.0f);
  r.Step(motion, 1e-5f);
  ExpectMotionVec(r.Get<S_FLOAT_VECTOR4>(kPos), 1, 2, 3, 1, 0);
  ExpectMotionVec(r.Get<S_FLOAT_VECTOR4>(kVel), 1, 0, 0, 0, 0);
  // a = m G, v += a dt / m, P += v dt.
  r.Step(motion, 0.5f);
  // The force is 2 * -10 = -20, so v.y = -20 * 0.5 / 2 = -5. The position then moves with the new
  // velocity, 2 - 5 * 0.5 = -0.5; the old velocity would have left y at 2.
  ExpectMotionVec(r.Get<S_FLOAT_VECTOR4>(kVel), 1, -5, 0, 0);
  ExpectMotionVec(r.Get<S_FLOAT_VECTOR4>(kPos), 1.5f, -0.5f, 3, 1);
  EXPECT_EQ(r.Head(gravity)->boundRow, &orgl::ForceTermOperations[0]);
}

TEST(ParticleMotion, DisplacementVelocityKeepsOldVelocityOnTinyStepsAndZeroWhenFrozen) {
  Rig r;
  const u32 motion = r.Add(96);
  r.Put<i32>(motion + 4, 8);
  // The inline child: an integrator with a constant acceleration.
  const u32 accel = r.Term(1);
  r.Put(accel + 16, S_FLOAT_VECTOR4{0, 4, 0, 0});
  // The child sits inside the parent at byte 16 and has the usual integrator layout from there:
  // kind at 4, term count at 16, first link at 20.
  r.Put<i32>(motion + 16 + 4, 0);
  r.Put<u32>(motion + 16 + 16, 1);
  r.Link(motion + 16 + 20, accel);
  r.Set(kPos, S_FLOAT_VECTOR4{0, 0, 0, 1});
  r.Set(kVel, S_FLOAT_VECTOR4{3, 0, 0, 0});
  r.Step(motion, 1e-5f);
  // The tiny step moves nothing, so a velocity taken from the displacement would be 0; the old one
  // has to survive.
  ExpectMotionVec(r.Get<S_FLOAT_VECTOR4>(kVel), 3, 0, 0, 0, 0);
  ExpectMotionVec(r.Get<S_FLOAT_VECTOR4>(kPos), 0, 0, 0, 1, 0);
  // A normal step: velocity from the displacement.
  r.Step(motion, 0.5f);
  ExpectMotionVec(r.Get<S_FLOAT_VECTOR4>(kPos), 1.5f, 1.0f, 0, 1);
  // The child reaches v.y = 4 * 0.5 = 2 and moves by (1.5, 1, 0); dividing that by 0.5 gives (3,
  // 2, 0).
  ExpectMotionVec(r.Get<S_FLOAT_VECTOR4>(kVel), 3, 2, 0, 0);
  // Frozen: the child does not run, the position stays and the velocity is 0.
  reinterpret_cast<orgl::S_EFFECT_PARTICLE*>(r.particle)->flags |= orgl::kParticleMotionFrozen;
  r.Step(motion, 0.5f);
  ExpectMotionVec(r.Get<S_FLOAT_VECTOR4>(kPos), 1.5f, 1.0f, 0, 1, 0);
  ExpectMotionVec(r.Get<S_FLOAT_VECTOR4>(kVel), 0, 0, 0, 0, 0);
}

// The acceleration one force term adds for the rig's particle.
S_FLOAT_VECTOR4 Accumulate(Rig& r, u32 term, f32 step) {
  // The term adds to what it is given, so starting from zero isolates its own share.
  S_FLOAT_VECTOR4 a{0, 0, 0, 0};
  orgl::BindForceTerm(r.Head(term));
  orgl::AccumulateForceTerm(r.Head(term), &r.element, r.particle, &a, step);
  return a;
}

// A swirl term (6 or 7) about a constant field vector.
u32 SwirlTerm(Rig& r, i32 kind, S_FLOAT_VECTOR4 axis) {
  const u32 term = r.Term(kind);
  // The swirl term's inline field force starts at byte 16, and its field link is 16 bytes into
  // that, at byte 32.
  r.Put<i32>(term + 16 + 4, 0);
  r.Link(term + 16 + 16, r.ConstantField(axis));
  return term;
}

TEST(ParticleMotion, SwirlTermsAddNothingWithoutAnAxisOrCrossVelocity) {
  for (i32 kind : {6, 7}) {
    SCOPED_TRACE(kind);
    Rig r;
    r.Set<f32>(kSwirl, 3.0f);
    r.Set(kVel, S_FLOAT_VECTOR4{2, 0, 0, 0});
    // A zero axis has no direction to normalise, and the next case's axis is parallel to the
    // velocity, so the cross product vanishes. Swirl is 3 in both, so the exact zeros come from
    // the geometry and not from a zero strength.
    ExpectMotionVec(Accumulate(r, SwirlTerm(r, kind, {0, 0, 0, 0}), 0.1f), 0, 0, 0, 0, 0);
    ExpectMotionVec(Accumulate(r, SwirlTerm(r, kind, {5, 0, 0, 0}), 0.1f), 0, 0, 0, 0, 0);
  }
  // Exact swirl turns the velocity across the axis and keeps its length.
  Rig r;
  r.Set<f32>(kSwirl, 2.0f);
  r.Set<f32>(kMass, 1.5f);
  r.Set(kVel, S_FLOAT_VECTOR4{3, 1, 4, 0});
  const f32 dt = 0.1f;
  const S_FLOAT_VECTOR4 a = Accumulate(r, SwirlTerm(r, 7, {0, 1, 0, 0}), dt);
  const f32 k = dt / 1.5f;
  const S_FLOAT_VECTOR4 v{3 + a.x * k, 1 + a.y * k, 4 + a.z * k, 0};
  // Across the y axis the velocity is (3, 4), length 5, and that length must survive the step.
  EXPECT_NEAR(std::hypot(v.x, v.z), 5.0f, 1e-4f);
  EXPECT_NEAR(v.y, 1.0f, 1e-5f);
  // Zero acceleration would also keep the length, so this makes sure that a turn took place.
  EXPECT_GT(std::abs(a.x) + std::abs(a.z), 0.1f);
}

TEST(ParticleMotion, DragTermsMatchTheirClosedForms) {
  Rig r;
  r.Set<f32>(kDrag, 0.8f);
  r.Set<f32>(kMass, 2.0f);
  r.Set(kVel, S_FLOAT_VECTOR4{1, -2, 3, 0.5f});
  const f32 dt = 0.05f;
  // This is the implicit form: after v += a dt / m the velocity is scaled by m / (m + drag dt),
  // here 2 / 2.04, so a long step cannot reverse it. Kind 2 below is plain -drag * v, without mass
  // or step.
  const f32 k = 0.8f * 2.0f / (0.8f * dt + 2.0f);
  ExpectMotionVec(Accumulate(r, r.Term(10), dt), -k, 2 * k, -3 * k, -0.5f * k);
  ExpectMotionVec(Accumulate(r, r.Term(2), dt), -0.8f, 1.6f, -2.4f, -0.4f);
  // Quadratic: K = (|v| + c) drag, k = K m / (c m + K dt).
  const u32 quadratic = r.Term(12);
  r.Put<f32>(quadratic + 16, 0.5f);
  // The speed uses x, y and z only, 1 + 4 + 9 = 14, although w is damped by the same factor.
  const f32 big = (std::sqrt(14.0f) + 0.5f) * 0.8f;
  const f32 kq = big * 2.0f / (0.5f * 2.0f + big * dt);
  ExpectMotionVec(Accumulate(r, quadratic, dt), -kq, 2 * kq, -3 * kq, -0.5f * kq, 1e-4f);
}

TEST(ParticleMotion, EmitterFrameForcesWithoutAnEmitterUseTheSimulationFrame) {
  Rig r;
  // A composite with its own tracker turned about y, one constant child.
  const u32 composite = r.Add(128);
  r.Put<i32>(composite + 4, 0);
  const u32 trackerAt = r.Add(sizeof(orgl::S_TRANSFORM_TRACKER));
  auto* own = reinterpret_cast<orgl::S_TRANSFORM_TRACKER*>(r.R(trackerAt));
  // This turn would carry the child's x vector onto the z axis, so an unchanged x result proves
  // that the field's own tracker was not applied.
  const f32 turn[4][4] = {{0, 0, -1, 0}, {0, 1, 0, 0}, {1, 0, 0, 0}, {0, 0, 0, 1}};
  std::memcpy(own->current, turn, sizeof turn);
  std::memcpy(own->inverse, turn, sizeof turn);
  r.Link(composite + orgl::kFieldTracker, trackerAt);
  r.Put<u32>(composite + orgl::kFieldChildCount, 1);
  r.Link(composite + orgl::kFieldChildren, r.ConstantField({1, 0, 0, 0}));

  const u32 force = r.Add(32);
  r.Put<i32>(force + 4, 7);
  r.Link(force + 16, composite);
  // No emitter: no frame at all (not the field's own tracker).
  ExpectMotionVec(r.Force(force), 1, 0, 0, 0);
  // An emitter turned about z: its rotation turns the sum.
  alignas(16) orgl::S_TRANSFORM_TRACKER emitter{};
  // Vectors are rows, so x maps to the first row, (0, 1, 0).
  const f32 rz[4][4] = {{0, 1, 0, 0}, {-1, 0, 0, 0}, {0, 0, 1, 0}, {0, 0, 0, 1}};
  std::memcpy(emitter.current, rz, sizeof rz);
  std::memcpy(emitter.inverse, rz, sizeof rz);
  r.Set<const void*>(kEmitter, &emitter);
  ExpectMotionVec(r.Force(force), 0, 1, 0, 0);
  // The field record is left as it was.
  ExpectMotionVec(r.Force(force), 0, 1, 0, 0);
  i32 trackerOffset;
  std::memcpy(&trackerOffset, r.R(composite + orgl::kFieldTracker), 4);
  // The link must still lead to the field's own tracker after evaluation under the emitter's
  // frame.
  EXPECT_EQ(trackerOffset, static_cast<i32>(trackerAt) - static_cast<i32>(composite + orgl::kFieldTracker));
}

TEST(ParticleMotion, ForcesTurnedByTheEmitterTakeIdentityWithoutOne) {
  Rig r;
  const u32 field = r.ConstantField({1, 2, 3, 4});
  const u32 force = r.Add(32);
  r.Put<i32>(force + 4, 1);  // field at W, times E
  r.Link(force + 16, field);
  ExpectMotionVec(r.Force(force), 1, 2, 3, 4);
  // Nor does an element without the owning-emitter attribute read one.
  r.element.attributeOffsets[orgl::kAttrOwningEmitter] = orgl::kAttributeAbsent;
  // A non-null pointer that leads nowhere useful: the attribute's absence must be noticed before
  // these bytes are followed.
  r.Set<u64>(kEmitter, 0xDEADBEEFull);
  ExpectMotionVec(r.Force(force), 1, 2, 3, 4);
  // Turned by the field basis.
  r.element.attributeOffsets[orgl::kAttrFieldBasis] = kBasis;
  r.Set(kBasis, S_FLOAT_VECTOR4{0, 1, 0, 0});
  r.Set(kBasis + 16, S_FLOAT_VECTOR4{1, 0, 0, 0});
  r.Set(kBasis + 32, S_FLOAT_VECTOR4{0, 0, -1, 0});
  r.Put<i32>(force + 4, 3);
  // The basis is three rows: 1 * (0, 1, 0) + 2 * (1, 0, 0) + 3 * (0, 0, -1) = (2, 1, -3), and w
  // passes through.
  ExpectMotionVec(r.Force(force), 2, 1, -3, 4);
}

TEST(ParticleMotion, FieldForceGroupsAndGlobals) {
  Rig r;
  // With one axis per child, a skipped child shows as 0 and one counted twice as 2.
  const u32 a = r.ConstantField({1, 0, 0, 0});
  const u32 b = r.ConstantField({0, 1, 0, 0});
  const u32 c = r.ConstantField({0, 0, 1, 0});
  const u32 force = r.Add(64);
  r.Link(force + 28, a);
  r.Link(force + 32, b);
  r.Link(force + 36, c);
  struct Case {
    i32 kind;
    u32 n1, n2, n3;
    S_FLOAT_VECTOR4 expected;
  };
  // The counts are running ends, not group sizes: kind 10 with 1 and 2 sums children 0 and 1, two
  // in all.
  const Case cases[] = {
      {4, 1, 0, 3, {1, 1, 1, 0}},
      {4, 3, 0, 3, {1, 1, 1, 0}},
      {4, 0, 0, 2, {1, 1, 0, 0}},
      {4, 5, 0, 2, {1, 1, 0, 0}},  // N1 past N3: group 1 stops at the array
      {10, 1, 2, 0, {1, 1, 0, 0}},
      {10, 0, 3, 0, {1, 1, 1, 0}},
      {11, 1, 2, 3, {1, 1, 1, 0}},
      {11, 2, 1, 3, {1, 1, 1, 0}},  // group 2 empty, group 3 from N1
      {12, 0, 0, 0, {0, 0, 0, 0}},
  };
  for (const Case& k : cases) {
    // The trace packs the case into one number: kind 11 with counts 2, 1, 3 prints 11213.
    SCOPED_TRACE(k.kind * 1000 + k.n1 * 100 + k.n2 * 10 + k.n3);
    r.Put<i32>(force + 4, k.kind);
    r.Put<u32>(force + 16, k.n1);
    r.Put<u32>(force + 20, k.n2);
    r.Put<u32>(force + 24, k.n3);
    const S_FLOAT_VECTOR4 out = r.Force(force);
    ExpectMotionVec(out, k.expected.x, k.expected.y, k.expected.z, k.expected.w);
  }

  const S_FLOAT_VECTOR4 g{0, 0, -9, 0};
  orgl::SetFieldGlobal(2, &g);
  const u32 global = r.Add(96);
  r.Put<i32>(global + 4, 17);
  r.Put<u32>(global + 16, 2);
  // The inline child at byte 32 reads slot 2 as well, so the two add up to -18; once the outer
  // slot is out of range only the child's -9 remains.
  r.Put<i32>(global + 32 + 4, 13);
  r.Put<u32>(global + 32 + 16, 2);
  ExpectMotionVec(r.Force(global), 0, 0, -18, 0);
  r.Put<u32>(global + 16, 9);  // a slot past the table reads zero
  ExpectMotionVec(r.Force(global), 0, 0, -9, 0);
  // The slot refers to the local vector, so it is cleared before that goes out of scope and before
  // other tests read it.
  orgl::SetFieldGlobal(2, nullptr);
  ExpectMotionVec(r.Force(global), 0, 0, 0, 0);
}

TEST(ParticleMotion, WorldKindsWriteTheWorldPositionAndCallbackRowRunsTheStep) {
  Rig r;
  r.element.attributeOffsets[orgl::kAttrLocalToWorld] = kLocal;
  const orgl::S_FLOAT_MATRIX44 local = {{{2, 0, 0, 0}, {0, 3, 0, 0}, {0, 0, 1, 0}, {5, 0, 0, 1}}};
  r.Set(kLocal, local);
  r.Set(kPos, S_FLOAT_VECTOR4{1, 1, 1, 1});
  const u32 motion = r.Add(64);
  r.Put<i32>(motion + 4, 5);
  r.Put<i32>(motion + 16 + 4, 3);
  r.Step(motion, 0.1f);
  // x is scaled by 2 and shifted by 5, giving 7; y is scaled by 3.
  ExpectMotionVec(r.Get<S_FLOAT_VECTOR4>(kWorld), 7, 3, 1, 1);
  // Stretch outputs from the frame's row lengths when the element asks.
  r.element.flags |= orgl::kElementWritesStretch;
  r.element.attributeOffsets[orgl::kAttrStretchOutput] = 320;
  r.element.attributeOffsets[orgl::kAttrStretchOutput + 1] = 324;
  // The module data holds particle offsets of the two factors, not the factors themselves.
  const i32 factors[2] = {328, 332};
  std::memcpy(r.element.moduleData, factors, sizeof factors);
  r.Set<f32>(328, 0.5f);
  r.Set<f32>(332, 2.0f);
  r.Step(motion, 0.1f);
  // Factor 0.5 times first row length 2 is 1; below, factor 2 times second row length 3 is 6.
  EXPECT_FLOAT_EQ(r.Get<f32>(320), 1.0f);
  EXPECT_FLOAT_EQ(r.Get<f32>(324), 6.0f);

  // The callback row steps the kind first, then calls the element's function.
  static u32 calls;
  // The counter is static because a lambda passed as a plain function pointer cannot capture; the
  // reset keeps repeated runs independent.
  calls = 0;
  r.element.particleCallback = [](orgl::S_EFFECT_ELEMENT*, void*, f32) { ++calls; };
  r.Set(kPos, S_FLOAT_VECTOR4{0, 0, 0, 1});
  orgl::BindMotionTree(r.Head(motion));
  // The row is selected after binding and before stepping, which is why Step is not used here.
  orgl::SelectMotionRow(r.Head(motion), true);
  orgl::StepMotion(r.Head(motion), &r.element, r.particle, 0.1f);
  EXPECT_EQ(calls, 1u);
  // The particle was moved to the origin, so reaching the frame's translation shows that the
  // kind's own step ran as well as the callback.
  ExpectMotionVec(r.Get<S_FLOAT_VECTOR4>(kWorld), 5, 0, 0, 1);
}

}  // namespace
