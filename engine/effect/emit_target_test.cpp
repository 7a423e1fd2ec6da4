/*
 * Drives emission entries through EmitParticles, the listed-point emitter and the message handler,
 * and checks what reaches the particle sink. EntryRig lays out an entry, its curves and its
 * element in one zeroed block joined by self-relative references, and installs Record as the sink.
 * Record copies each emission into the rig's vector while the emission is still current, and the
 * tests read that vector afterwards. The sink, the vector pointer, the room counter, the curve
 * evaluators and the random state are global, so one rig is alive at a time and tests that depend
 * on draws set the seed first.
 */
#include "engine/effect/emit_target.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <vector>

#include "engine/effect/effect.h"
#include "engine/effect/effect_curves.h"
#include "engine/effect/effect_element.h"
#include "engine/effect/effect_noise.h"
#include "engine/effect/effect_shape.h"

namespace {

using orgl::S_EMIT_TARGET;
using orgl::S_FLOAT_MATRIX44;
using orgl::S_FLOAT_VECTOR4;

// What the sink saw of each particle.
struct Emitted {
  S_FLOAT_MATRIX44 basis;
  S_FLOAT_VECTOR4 position;
  S_FLOAT_VECTOR4 velocity;
  // Copies of the entry's placementCount and placementIndex, taken during the call because the
  // entry is reused for the next particle.
  f32 count, index;
};
// Points at the vector of the live rig. Record dereferences it unchecked, so the sink is installed
// only while a rig exists.
std::vector<Emitted>* g_emitted = nullptr;
// Particles the sink will still accept. The default of all ones is more than any test here emits.
u32 g_room = ~0u;

// Sink that refuses once g_room is used up, which stands for a full pool. It refuses before
// recording, so the vector holds accepted particles only.
bool Record(orgl::S_EFFECT_ELEMENT*, const orgl::S_EMISSION* emission) {
  if (g_room == 0) return false;
  --g_room;
  EXPECT_EQ(orgl::CurrentEmission(), emission);
  Emitted e{emission->basis, emission->position, {}, emission->entry->placementCount, emission->entry->placementIndex};
  // Copied as bytes because inheritedVelocity is only 4-byte aligned inside a body, while the
  // vector type may ask for more.
  std::memcpy(&e.velocity, &emission->entry->inheritedVelocity, 16);
  g_emitted->push_back(e);
  return true;
}

// An entry with a constant count curve and a target element in one block.
struct EntryRig {
  // Zeroed, so a reference that no test links stays 0, which means absent.
  alignas(16) u8 body[2048] = {};
  std::vector<Emitted> emitted;

  // Gives the smallest entry that emits: an element at 1024, a count curve at 256 with value 1,
  // and a spawn scale of 1.
  EntryRig() {
    g_emitted = &emitted;
    g_room = ~0u;
    orgl::SetEmissionSink(Record);
    Link(offsetof(S_EMIT_TARGET, element), 1024);
    Curve(offsetof(S_EMIT_TARGET, countCurve), 256, 1.0f);
    Entry()->spawnScale = 1.0f;
  }
  // Takes the hooks out again, so a later test does not run with this test's sink or evaluators.
  ~EntryRig() {
    orgl::SetEmissionSink(nullptr);
    orgl::SetCurveEvaluators(nullptr);
  }
  S_EMIT_TARGET* Entry() { return reinterpret_cast<S_EMIT_TARGET*>(body); }
  // Stores the distance from the field itself, not from the body's start. The count curve field
  // lies at 36, so a target of 256 is stored as 220.
  void Link(u32 field, u32 target) {
    const i32 v = static_cast<i32>(target) - static_cast<i32>(field);
    std::memcpy(body + field, &v, 4);
  }
  // A constant curve record at `at` (opcode 0) referenced from `field`.
  void Curve(u32 field, u32 at, f32 value) {
    const i32 opcode = 0;
    std::memcpy(body + at + orgl::kCurveOpcodeOffset, &opcode, 4);
    std::memcpy(body + at + orgl::kCurveDataOffset, &value, 4);
    Link(field, at);
  }
  // Overwrites the value of the constructor's curve at 256; the reference stays as it is.
  void SetCount(f32 value) { std::memcpy(body + 256 + orgl::kCurveDataOffset, &value, 4); }
  void Emit() {
    const S_FLOAT_VECTOR4 p{1, 2, 3, 1}, v{0, 0, 0, 0};
    orgl::EmitParticles(Entry(), &orgl::kIdentityMatrix, &p, &v, nullptr, nullptr, 0.0f);
  }
};

TEST(EmitTarget, CountRoundsUpWithTheFractionsProbability) {
  EntryRig rig;
  rig.SetCount(2.3f);
  for (u32 seed : {1u, 7u, 12345u, 99u, 4000000000u, 31337u}) {
    SCOPED_TRACE(seed);
    orgl::SetEffectRandomState(seed);
    // Repeats the random generator's step by hand: the state becomes state * 69069 + 1 modulo
    // 2^32, and its upper 16 bits over 65535 give the draw. Seed 1 gives 69070, upper bits 1, a
    // draw near 0.00002, so 2.3 rounds up to 3.
    const u32 next = seed * 69069u + 1u;
    const f32 unit = static_cast<f32>(next >> 16) / 65535.0f;
    rig.emitted.clear();
    orgl::SetEffectRandomState(seed);
    rig.Emit();
    // The fraction is written as 2.3f - 2.0f because that float difference is not exactly 0.3f,
    // and the comparison should use the same rounding.
    EXPECT_EQ(rig.emitted.size(), unit < 2.3f - 2.0f ? 3u : 2u);
  }
  rig.SetCount(-0.5f);
  rig.emitted.clear();
  for (u32 i = 0; i < 50; ++i) rig.Emit();
  EXPECT_TRUE(rig.emitted.empty());
  // A quarter: about one emission in four over many calls.
  rig.SetCount(0.25f);
  orgl::SetEffectRandomState(5);
  for (u32 i = 0; i < 4000; ++i) rig.Emit();
  // 4000 draws at a chance of 0.25 average 1000, with a standard deviation near 27, so 100 leaves
  // ample room. The fixed seed makes the result repeatable.
  EXPECT_NEAR(static_cast<f32>(rig.emitted.size()), 1000.0f, 100.0f);
  // A non-finite or huge count emits nothing; a full pool ends the loop.
  rig.emitted.clear();
  for (f32 bad : {NAN, INFINITY, 1e30f}) {
    rig.SetCount(bad);
    rig.Emit();
  }
  EXPECT_TRUE(rig.emitted.empty());
  rig.SetCount(10.0f);
  // The fifth of ten particles is refused. Exactly four records show that the loop stops there.
  g_room = 4;
  rig.Emit();
  EXPECT_EQ(rig.emitted.size(), 4u);
  EXPECT_EQ(rig.Entry()->parent, nullptr);
}

// Placement evaluator that writes the entry's index and count into the translation row, so each
// particle's position reveals what the entry held when its curve was evaluated.
bool TranslateByIndex(i32, const void*, const void* context, S_FLOAT_MATRIX44* out) {
  const auto* entry = static_cast<const S_EMIT_TARGET*>(context);
  *out = orgl::kIdentityMatrix;
  out->m[3][0] = entry->placementIndex;
  out->m[3][1] = entry->placementCount;
  return true;
}

TEST(EmitTarget, PlacementCurvePlacesEachParticleInTheBasis) {
  EntryRig rig;
  static const orgl::S_CURVE_EVALUATORS kEvaluators = {nullptr, nullptr, TranslateByIndex};
  rig.Link(offsetof(S_EMIT_TARGET, placementCurve), 512);
  orgl::S_CURVE_EVALUATORS evaluators = kEvaluators;
  // Ignores the opcode and returns the first data word, which keeps the constant count curve
  // working while custom evaluators are installed.
  evaluators.scalar = [](i32, const void* data, const void*, f32* out) {
    std::memcpy(out, data, 4);
    return true;
  };
  evaluators.vector = [](i32, const void*, const void*, S_FLOAT_VECTOR4*) { return false; };
  orgl::SetCurveEvaluators(&evaluators);

  rig.SetCount(0.0f);
  rig.Entry()->spawnScale = 3.0f;
  // Stale values: the checks below show that an emission of zero particles still overwrites the
  // count with 0 and puts the spawn scale back to 1.
  rig.Entry()->placementCount = 7.0f;
  rig.Emit();
  EXPECT_TRUE(rig.emitted.empty());
  EXPECT_EQ(rig.Entry()->placementCount, 0.0f);
  EXPECT_EQ(rig.Entry()->spawnScale, 1.0f);

  // Basis turned 90 degrees about z: local x becomes world y.
  rig.SetCount(2.0f);
  const S_FLOAT_MATRIX44 basis = {{{0, 1, 0, 0}, {-1, 0, 0, 0}, {0, 0, 1, 0}, {0, 0, 0, 1}}};
  const S_FLOAT_VECTOR4 p{10, 20, 30, 1}, v{0, 0, 0, 0};
  orgl::EmitParticles(rig.Entry(), &basis, &p, &v, nullptr, nullptr, 0.0f);
  ASSERT_EQ(rig.emitted.size(), 2u);
  for (u32 i = 0; i < 2; ++i) {
    const Emitted& e = rig.emitted[i];
    EXPECT_EQ(e.index, static_cast<f32>(i));
    EXPECT_EQ(e.count, 2.0f);
    // M row 3 (i, 2, 0) turned: (-2, i, 0), plus p.
    EXPECT_FLOAT_EQ(e.position.x, 10.0f - 2.0f);
    EXPECT_FLOAT_EQ(e.position.y, 20.0f + static_cast<f32>(i));
    EXPECT_FLOAT_EQ(e.position.z, 30.0f);
    // The placement has no rotation of its own, so the particle's basis keeps the turn of the
    // emission's basis.
    EXPECT_FLOAT_EQ(e.basis.m[0][1], 1.0f);
  }
}

TEST(EmitTarget, BurstEmitsAtThePositionWithIdentityRotationAndNoVelocity) {
  EntryRig rig;
  rig.Entry()->flags |= orgl::kEmitInheritVelocity;
  rig.SetCount(1.0f);
  const S_FLOAT_VECTOR4 position{4, 5, 6, 1};
  // Three repetitions, bit 0 to enable, and bit 1 clear so the placement is read as a point. With
  // a count of 1 that makes three particles.
  orgl::S_BURST_REQUEST request{3, 1, &position, nullptr};
  // The message value is the request's address, so later changes to the request are seen without
  // rebuilding this word.
  const u64 value = reinterpret_cast<u64>(&request);
  orgl::HandleEmitTargetMessage(rig.Entry(), orgl::kEmitMessageBurst, &value);
  ASSERT_EQ(rig.emitted.size(), 3u);
  for (const Emitted& e : rig.emitted) {
    for (int r = 0; r < 3; ++r)
      for (int c = 0; c < 4; ++c) EXPECT_EQ(e.basis.m[r][c], orgl::kIdentityMatrix.m[r][c]);
    EXPECT_EQ(e.position.x, 4.0f);
    EXPECT_EQ(e.position.y, 5.0f);
    EXPECT_EQ(e.position.z, 6.0f);
    // The inherit flag is set, yet the velocity is zero because a burst has no moving parent to
    // take it from.
    EXPECT_EQ(e.velocity.x, 0.0f);
    EXPECT_EQ(e.velocity.y, 0.0f);
  }
  // Listed points, with the velocity shape held over the call only.
  alignas(16) u8 shape[96] = {};
  std::memcpy(rig.body + 768, shape, sizeof shape);
  const u32 size = 96, kind = 2;
  std::memcpy(rig.body + 768, &size, 4);
  std::memcpy(rig.body + 772, &kind, 4);
  rig.Link(offsetof(S_EMIT_TARGET, velocityShape), 768);
  // Snapshot of the shape, compared after the burst to prove that whatever the call changes in it
  // is put back.
  std::vector<u8> before(rig.body + 768, rig.body + 768 + 96);
  const S_FLOAT_VECTOR4 listed{7, 8, 9, 1};
  // Both listed bits are set on purpose. The point must win, as `listed` is a single 16-byte
  // vector and a matrix would need 64 bytes.
  request = {2, 1 | orgl::kBurstListedPoint | orgl::kBurstListedMatrix, &position, &listed};
  rig.emitted.clear();
  orgl::HandleEmitTargetMessage(rig.Entry(), orgl::kEmitMessageBurst, &value);
  EXPECT_EQ(rig.emitted.size(), 2u);
  EXPECT_EQ(std::memcmp(before.data(), rig.body + 768, 96), 0);
  // Both enable bits clear: nothing.
  request.flags = orgl::kBurstListedPoint;
  rig.emitted.clear();
  orgl::HandleEmitTargetMessage(rig.Entry(), orgl::kEmitMessageBurst, &value);
  EXPECT_TRUE(rig.emitted.empty());
}

TEST(EmitTarget, ListedPointInheritsTheParentTrackersVelocity) {
  EntryRig rig;
  rig.Entry()->flags |= orgl::kEmitInheritVelocity;
  rig.Entry()->velocityFactor = 2.0f;
  alignas(16) u8 parent[orgl::kParentRecordSize] = {};
  // Velocity matrix: a uniform drift of (1, 0, 0) per unit w.
  f32 velocity[4][4] = {};
  velocity[3][0] = 1.0f;
  // The tracker starts at 160 in the parent record and its velocity matrix 144 bytes further, at
  // 304 to 368, inside the record's 416 bytes.
  std::memcpy(parent + orgl::kParentTrackerOffset + 144, velocity, sizeof velocity);
  S_FLOAT_MATRIX44 basis = orgl::kIdentityMatrix;
  basis.m[3][3] = 1.0f;
  const S_FLOAT_VECTOR4 point{0, 0, 0, 1};
  orgl::EmitAtListedPoint(rig.Entry(), &basis, &point, parent);
  ASSERT_EQ(rig.emitted.size(), 1u);
  // The point (0, 0, 0, 1) times the velocity matrix gives x = 1, and the entry's factor of 2
  // doubles it.
  EXPECT_EQ(rig.emitted[0].velocity.x, 2.0f);
}

TEST(EmitTarget, TextureAndFrameDraws) {
  EntryRig rig;
  S_EMIT_TARGET* e = rig.Entry();
  e->textureBase = 5;
  orgl::SetEffectRandomState(77);
  EXPECT_EQ(orgl::RandomTextureIndex(e), 5u);
  // A range of 0 returns the base without drawing, so the random state is still the seed.
  EXPECT_EQ(orgl::GetEffectRandomState(), 77u);
  e->textureRange = 3;
  // One step from 77 gives 5318314, whose upper 16 bits are 81. 81 % 3 is 0, so the expected index
  // is 5.
  const u32 next = 77u * 69069u + 1u;
  EXPECT_EQ(orgl::RandomTextureIndex(e), 5u + (next >> 16) % 3);
  e->frameBase = 2;
  // A range of 0 must not draw here either: the next expectation steps straight on from the
  // texture draw and would fail after an extra step.
  EXPECT_EQ(orgl::RandomStartFrame(e), 2u);
  e->frameRange = 4;
  const u32 after = next * 69069u + 1u;
  EXPECT_EQ(orgl::RandomStartFrame(e), 2u + (after >> 16) % 4);

  // Message 6 names other than 16 change nothing; 16 sets the base.
  orgl::S_EFFECT_PARAM param{};
  param.name = 15;
  param.value = 9;
  const u64 value = reinterpret_cast<u64>(&param);
  std::vector<u8> before(rig.body, rig.body + sizeof(S_EMIT_TARGET));
  orgl::HandleEmitTargetMessage(e, orgl::kEmitMessageParameter, &value);
  EXPECT_EQ(std::memcmp(before.data(), rig.body, before.size()), 0);
  param.name = orgl::kParamTextureIndex;
  orgl::HandleEmitTargetMessage(e, orgl::kEmitMessageParameter, &value);
  EXPECT_EQ(e->textureBase, 9u);
  // Setting a texture index also clears the range, so later draws return exactly 9 instead of 9
  // plus a random part.
  EXPECT_EQ(e->textureRange, 0u);
}

TEST(EmitTarget, AxisAngleRotations) {
  EntryRig rig;
  S_FLOAT_MATRIX44 r;
  // So small an angle must give the exact identity, which is why the comparison below allows no
  // tolerance.
  rig.Curve(offsetof(S_EMIT_TARGET, angleCurve), 320, 1e-6f);
  orgl::RotationFromShapeAndCurve(rig.Entry(), &r);
  for (int i = 0; i < 4; ++i)
    for (int j = 0; j < 4; ++j) EXPECT_EQ(r.m[i][j], orgl::kIdentityMatrix.m[i][j]);

  const f32 s = std::sin(0.7f), c = std::cos(0.7f);
  S_FLOAT_MATRIX44 unit, twice;
  // The first axis has length 1 and the second is twice as long. Equal matrices show that the axis
  // is normalised before use.
  const S_FLOAT_VECTOR4 axis{0.6f, 0.0f, 0.8f, 0}, axis2{1.2f, 0.0f, 1.6f, 0};
  orgl::AxisAngleMatrix(&unit, &axis, s, c);
  orgl::AxisAngleMatrix(&twice, &axis2, s, c);
  for (int i = 0; i < 4; ++i)
    for (int j = 0; j < 4; ++j) EXPECT_NEAR(unit.m[i][j], twice.m[i][j], 1e-6f);
  // The axis stays put; a perpendicular vector keeps its length.
  S_FLOAT_VECTOR4 turned;
  Vec3TransformNormal(&turned, &unit, &axis);
  EXPECT_NEAR(turned.x, 0.6f, 1e-6f);
  EXPECT_NEAR(turned.z, 0.8f, 1e-6f);
  const S_FLOAT_VECTOR4 y{0, 1, 0, 0};
  Vec3TransformNormal(&turned, &unit, &y);
  // The axis has no y part, so the turned y vector keeps just the cosine in y.
  EXPECT_NEAR(turned.y, c, 1e-6f);
  EXPECT_NEAR(std::sqrt(turned.x * turned.x + turned.y * turned.y + turned.z * turned.z), 1.0f, 1e-6f);
}

TEST(EmitTarget, ResetInitialisesOnceAndRestoresTheSpawnScale) {
  EntryRig rig;
  S_EMIT_TARGET* e = rig.Entry();
  const S_FLOAT_VECTOR4 v{1, 2, 3, 4};
  std::memcpy(&e->inheritedVelocity, &v, 16);
  e->spawnScale = 4.0f;
  const u64 none = 0;
  orgl::HandleEmitTargetMessage(e, orgl::kEmitMessageReset, &none);
  // This bit tells a later reset that the run-time words are already set up. It decides whether
  // the inherited velocity is cleared.
  EXPECT_TRUE(e->flags & orgl::kEmitInitialised);
  EXPECT_EQ(e->spawnScale, 1.0f);
  EXPECT_EQ(e->inheritedVelocity.x, 0.0f);
  // A second reset keeps the run-time words.
  std::memcpy(&e->inheritedVelocity, &v, 16);
  orgl::ResetEmitTarget(e);
  EXPECT_EQ(e->inheritedVelocity.x, 1.0f);
  // Velocity from the shape: a point shape at (1, 0, 0) turned and scaled,
  // plus the inherited velocity, w 0.
  auto* shape = reinterpret_cast<orgl::S_EFFECT_SHAPE*>(rig.body + 768);
  orgl::InitPointShape(shape);
  S_FLOAT_MATRIX44 placement = orgl::kIdentityMatrix;
  // The point shape's position is the translation row of its placement, here (1, 0, 0).
  placement.m[3][0] = 1.0f;
  std::memcpy(shape->placement, &placement, 64);
  rig.Link(offsetof(S_EMIT_TARGET, velocityShape), 768);
  e->spawnScale = 2.0f;
  const S_FLOAT_MATRIX44 basis = {{{0, 1, 0, 0}, {-1, 0, 0, 0}, {0, 0, 1, 0}, {0, 0, 0, 1}}};
  S_FLOAT_VECTOR4 w;
  // The basis turns (1, 0, 0) into (0, 1, 0), the spawn scale makes it (0, 2, 0), and adding (1,
  // 2, 3) gives (1, 4, 3). The inherited w of 4 must not come through.
  orgl::VelocityFromShape(e, &w, &basis);
  EXPECT_FLOAT_EQ(w.x, 1.0f);
  EXPECT_FLOAT_EQ(w.y, 4.0f);
  EXPECT_FLOAT_EQ(w.z, 3.0f);
  EXPECT_EQ(w.w, 0.0f);
  // The attribute tables read the curves with the entry's parent as source.
  rig.Curve(offsetof(S_EMIT_TARGET, attributeCurves), 320, 2.5f);
  EXPECT_EQ(orgl::EmitTargetAttributeCurves[1].attribute, 28);
  EXPECT_EQ(orgl::EmitTargetAttributeCurves[1].read(e), 2.5f);
  EXPECT_EQ(orgl::EmitTargetAttributeCurves[5].read(e), 1.0f);
  EXPECT_EQ(orgl::EmitTargetColourCurves[3].attribute, 39);
}

TEST(EmitTarget, SetUpAndReportMessagesExchangeCurveValues) {
  EntryRig rig;
  S_EMIT_TARGET* e = rig.Entry();
  // Writes the value with its own size, so the literal's type matters: 0.5f stores a float and
  // i32{2} an integer word.
  auto put = [&](u32 at, auto v) { std::memcpy(rig.body + at, &v, sizeof v); };
  rig.SetCount(4.0f);
  // Angle: two values; spread scale: opcode 13 with index 3 over a constant.
  put(320 + 12, i32{2}), put(320 + 16, 0.5f), put(320 + 20, 1.5f);
  rig.Link(offsetof(S_EMIT_TARGET, angleCurve), 320);
  // Under opcode 13 the index is at +20, the wrapped opcode at +24 and its value at +28. The
  // report therefore shows 7 with the indexed mark.
  put(384 + 12, i32{13}), put(384 + 16, u32{1}), put(384 + 20, i32{3}), put(384 + 24, i32{0}), put(384 + 28, 7.0f);
  rig.Link(offsetof(S_EMIT_TARGET, spreadScaleCurve), 384);
  // Curve 68: an opcode the messages do not know.
  put(448 + 12, i32{5});
  // Byte offset 68 is the second attribute curve. Its unknown opcode must be reported as absent,
  // not misread as a value.
  rig.Link(68, 448);
  // Placement: a constant matrix, its matrix 16 bytes behind +20.
  put(512 + 4, u32{2}), put(512 + 12, i32{0}), put(512 + 16, u32{1}), put(512 + 20, u32{16});
  S_FLOAT_MATRIX44 m = orgl::kIdentityMatrix;
  m.m[3][1] = 9.0f;
  put(512 + 36, m);
  rig.Link(offsetof(S_EMIT_TARGET, placementCurve), 512);
  // Mode 5 in the low four bits plus the initialised bit, 0x20. The report must return the mode
  // alone.
  e->flags = 0x25;

  orgl::S_EMIT_SETUP report{};
  report.curves[5].first = 3.0f;  // cleared though absent
  orgl::S_EMIT_SETUP* reportPointer = &report;
  // The report and set-up messages take one more level than the others: the value is the address
  // of a pointer to the record.
  const u64 reportValue = reinterpret_cast<u64>(&reportPointer);
  orgl::HandleEmitTargetMessage(e, orgl::kEmitMessageReport, &reportValue);
  EXPECT_EQ(report.orientationMode, 5u);
  EXPECT_EQ(report.placementGiven, 1);
  EXPECT_EQ(report.placement[3][1], 9.0f);
  struct Expect {
    u8 present, indexed;
    f32 first, second;
  };
  // Same order as the record's groups: count, angle, spread scale, then the curves at 68, 76 and
  // 72.
  const Expect expected[6] = {{1, 0, 4.0f, 0.0f}, {1, 0, 0.5f, 1.5f}, {1, 1, 7.0f, 0.0f},
                              {0, 0, 0.0f, 0.0f}, {0, 0, 0.0f, 0.0f}, {0, 0, 0.0f, 0.0f}};
  for (u32 i = 0; i < 6; ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(report.curves[i].present, expected[i].present);
    EXPECT_EQ(report.curves[i].indexed, expected[i].indexed);
    EXPECT_EQ(report.curves[i].first, expected[i].first);
    EXPECT_EQ(report.curves[i].second, expected[i].second);
  }

  // Set up: values written where present, curves of reference 0 skipped,
  // the placement reset to the identity when none is given.
  orgl::S_EMIT_SETUP setup{};
  // Only the low four bits may be taken. 0x1A gives mode 0xA, and its bit 4 must not switch
  // velocity inheritance on, so the flags go from 0x25 to 0x2A.
  setup.orientationMode = 0x1A;
  setup.curves[0] = {1, 0, 2.0f, 0.0f};
  setup.curves[1] = {1, 0, -1.0f, -2.0f};
  // Not marked present, so the 99 must be ignored and the curve still reports 7 below.
  setup.curves[2] = {0, 0, 99.0f, 0.0f};
  setup.curves[4] = {1, 0, 5.0f, 5.0f};  // curve 76 has no record
  orgl::S_EMIT_SETUP* setupPointer = &setup;
  const u64 setupValue = reinterpret_cast<u64>(&setupPointer);
  orgl::HandleEmitTargetMessage(e, orgl::kEmitMessageSetUp, &setupValue);
  EXPECT_EQ(e->flags, 0x2Au);
  orgl::HandleEmitTargetMessage(e, orgl::kEmitMessageReport, &reportValue);
  EXPECT_EQ(report.curves[0].first, 2.0f);
  EXPECT_EQ(report.curves[1].first, -1.0f);
  EXPECT_EQ(report.curves[1].second, -2.0f);
  EXPECT_EQ(report.curves[2].first, 7.0f);
  EXPECT_EQ(report.placement[3][1], 0.0f);
  EXPECT_EQ(report.placement[0][0], 1.0f);
}

// A free function, because the case lambdas must capture nothing to convert to plain function
// pointers.
void PutWord(EntryRig& r, u32 at, u32 v) { std::memcpy(r.body + at, &v, 4); }

TEST(EmitTarget, BodyCheckKeepsReferencesInsideAndOffTheEntry) {
  struct Case {
    const char* what;
    void (*edit)(EntryRig&);
    bool accepted;
  };
  // Each case makes its edit on a fresh rig that passes unedited, so a refusal comes from that
  // edit alone. A curve at 2040, for instance, would have its opcode at 2052, past the 2048-byte
  // body.
  const Case cases[] = {
      {"as made", [](EntryRig&) {}, true},
      {"count curve past the body", [](EntryRig& r) { r.Link(offsetof(S_EMIT_TARGET, countCurve), 2040); }, false},
      {"curve over the entry's run-time words", [](EntryRig& r) { r.Link(offsetof(S_EMIT_TARGET, angleCurve), 96); },
       false},
      {"element inside the entry", [](EntryRig& r) { r.Link(offsetof(S_EMIT_TARGET, element), 8); }, false},
      {"constant matrix past the body", [](EntryRig& r) {
         // The matrix would start at 512 + 20 + 4000 = 4532, far outside, though the curve record
         // itself is inside.
         PutWord(r, 512 + 4, u32{2}), PutWord(r, 512 + 16, u32{1}), PutWord(r, 512 + 20, u32{4000});
         r.Link(offsetof(S_EMIT_TARGET, placementCurve), 512);
       }, false},
      {"constant matrix inside", [](EntryRig& r) {
         PutWord(r, 512 + 4, u32{2}), PutWord(r, 512 + 16, u32{1}), PutWord(r, 512 + 20, u32{16});
         r.Link(offsetof(S_EMIT_TARGET, placementCurve), 512);
       }, true},
      {"point shape", [](EntryRig& r) {
         orgl::InitPointShape(reinterpret_cast<orgl::S_EFFECT_SHAPE*>(r.body + 768));
         r.Link(offsetof(S_EMIT_TARGET, velocityShape), 768);
       }, true},
      {"shape of kind 12", [](EntryRig& r) {
         orgl::InitPointShape(reinterpret_cast<orgl::S_EFFECT_SHAPE*>(r.body + 768));
         PutWord(r, 772, u32{12});
         r.Link(offsetof(S_EMIT_TARGET, axisShape), 768);
       }, false},
      {"body reference past the body's start", [](EntryRig& r) { r.Link(offsetof(S_EMIT_TARGET, body), 64); }, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    EntryRig rig;
    c.edit(rig);
    EXPECT_EQ(orgl::EmitTargetFits(rig.body, sizeof rig.body, rig.Entry()), c.accepted);
  }
}

}  // namespace
