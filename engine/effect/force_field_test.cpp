/*
 * Builds force field records by hand in a plain byte buffer and compares the engine's results with
 * values worked out on paper. A test starts from a zeroed FieldBody, adds records, joins them with
 * self-relative offsets, and then evaluates, restarts, advances or sends events to the tree in
 * place. Since the engine reads and writes the same bytes, the order of calls within a test
 * matters: later expectations build on the state earlier ones left. Two tests turn to the
 * structural checks instead and expect malformed bodies to be refused.
 */
#include "engine/effect/force_field.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <vector>

#include "engine/effect/effect_element.h"
#include "engine/effect/transform_tracker.h"

namespace {

using orgl::S_FLOAT_VECTOR4;
using orgl::S_FORCE_FIELD;

// A body of records laid out by hand: fields, trackers and modules.
struct FieldBody {
  // The buffer is 16-byte aligned and Add hands out multiples of 16, so every added record may be
  // viewed through a struct pointer. The zero fill also counts: AddChild relies on a new composite
  // having a child count of 0.
  alignas(16) u8 bytes[2048] = {};
  u32 used = 0;

  u32 Add(u32 size) {
    // Rounds up to the next multiple of 16: with 100 bytes used the record starts at 112.
    const u32 at = (used + 15) & ~15u;
    used = at + size;
    EXPECT_LE(used, sizeof bytes);
    return at;
  }
  S_FORCE_FIELD* Field(u32 at) { return reinterpret_cast<S_FORCE_FIELD*>(bytes + at); }
  u32 AddField(i32 kind) {
    // A composite gets 48 + 64 = 112 bytes, which leaves room for 16 child offsets. Other kinds
    // get 160, which the restart test fills to the end.
    const u32 size = kind == 0 || kind == 10 ? orgl::kCompositeFieldHead + 16 * 4 : 160;
    const u32 at = Add(size);
    Put<i32>(at + 4, kind);
    return at;
  }
  template <class T>
  void Put(u32 at, const T& v) {
    std::memcpy(bytes + at, &v, sizeof v);
  }
  // The stored offset counts from the field that holds it, not from the start of the record. It is
  // signed, so a target may lie earlier: a composite listing itself as first child stores -48.
  void Link(u32 field, u32 target) { Put<i32>(field, static_cast<i32>(target) - static_cast<i32>(field)); }
  // Appends by reading the count back from the record, so child n lands at +48 + 4n and the count
  // is raised only after its link is written.
  void AddChild(u32 composite, u32 child) {
    u32 count;
    std::memcpy(&count, bytes + composite + orgl::kFieldChildCount, 4);
    Link(composite + orgl::kFieldChildren + 4 * count, child);
    Put<u32>(composite + orgl::kFieldChildCount, count + 1);
  }
  // A constant strength module for kinds 10-19.
  void Strength(u32 field, f32 value) {
    // The zeroed record serves as the built-in constant kind, so only the value at +16 has to be
    // set. The field's +28 is its strength offset.
    const u32 module = Add(32);
    Put<f32>(module + orgl::kStrengthConstantValue, value);
    Link(field + 28, module);
  }
  S_FLOAT_VECTOR4 Eval(u32 field, S_FLOAT_VECTOR4 p) {
    // Seeded with -7 so that an evaluator which leaves a component unwritten shows up as a wrong
    // result rather than as a lucky zero.
    S_FLOAT_VECTOR4 out{-7, -7, -7, -7};
    orgl::EvaluateField(Field(field), &out, &p);
    return out;
  }
};

void ExpectVec(const S_FLOAT_VECTOR4& v, f32 x, f32 y, f32 z, f32 w, f32 tolerance = 1e-6f) {
  EXPECT_NEAR(v.x, x, tolerance);
  EXPECT_NEAR(v.y, y, tolerance);
  EXPECT_NEAR(v.z, z, tolerance);
  EXPECT_NEAR(v.w, w, tolerance);
}

TEST(ForceField, KindsGiveTheirFormulasAndZeroWhereTheyMust) {
  FieldBody b;
  // Point source: inside Rm at the centre gives 0, outside d k / |d|^3.
  const u32 source = b.AddField(2);
  b.Put(source + 32, S_FLOAT_VECTOR4{1, 2, 3, 0});
  b.Put<f32>(source + 64, 0.5f);
  b.Put<f32>(source + 68, 4.0f);
  ExpectVec(b.Eval(source, {1, 2, 3, 0}), 0, 0, 0, 0);
  // Here d is (0, 0, 2) and |d|^3 is 8, so z is 2 * 4 / 8 = 1. The distance 2 lies well outside
  // the radius 0.5.
  ExpectVec(b.Eval(source, {1, 2, 5, 0}), 0, 0, 2 * 4.0f / 8.0f, 0);

  // Vortex: a point on the axis has no cross product.
  const u32 vortex = b.AddField(6);
  b.Put(vortex + 32, S_FLOAT_VECTOR4{0, 0, 0, 0});
  b.Put(vortex + 48, S_FLOAT_VECTOR4{0, 1, 0, 0});
  b.Put<f32>(vortex + 96, 0.01f);
  b.Put<f32>(vortex + 100, 2.0f);
  ExpectVec(b.Eval(vortex, {0, 5, 0, 1}), 0, 0, 0, 0);
  // Off the axis: k / |c|^2 along N x d.
  ExpectVec(b.Eval(vortex, {0, 0, 2, 0}), 2 * 2.0f / 4.0f, 0, 0, 0);

  // Constant.
  const u32 constant = b.AddField(1);
  b.Put(constant + 32, S_FLOAT_VECTOR4{1, -2, 3, 4});
  ExpectVec(b.Eval(constant, {9, 9, 9, 9}), 1, -2, 3, 4);
}

TEST(ForceField, ScaledTwinWithZeroStrengthIsExactlyZeroWhereTheBaseIsNaN) {
  FieldBody b;
  // Rm = 0 at the centre: the base kind divides 0 by 0.
  const u32 scaled = b.AddField(12);
  b.Put<f32>(scaled + 68, 1.0f);
  b.Strength(scaled, 0.0f);
  const S_FLOAT_VECTOR4 out = b.Eval(scaled, {0, 0, 0, 0});
  // Exact comparison is intended: a NaN is unequal to everything, so multiplying the base result
  // by 0 would fail here.
  EXPECT_EQ(out.x, 0.0f);
  EXPECT_EQ(out.y, 0.0f);
  EXPECT_EQ(out.z, 0.0f);
  EXPECT_EQ(out.w, 0.0f);
  // Negative zero compares equal to 0, so the sign needs its own check.
  EXPECT_FALSE(std::signbit(out.x));

  const u32 doubled = b.AddField(11);
  b.Put(doubled + 32, S_FLOAT_VECTOR4{1, 2, 3, 4});
  b.Strength(doubled, 2.0f);
  ExpectVec(b.Eval(doubled, {}), 2, 4, 6, 8);
}

TEST(ForceField, CompositesSumChildrenInTheirTrackersFrame) {
  FieldBody b;
  const u32 empty = b.AddField(0);
  ExpectVec(b.Eval(empty, {1, 2, 3, 4}), 0, 0, 0, 0);

  // A tracker turned 90 degrees about y and moved: the child constant is
  // turned by the tracker's rotation, the point goes through its inverse.
  const u32 composite = b.AddField(0);
  const u32 trackerAt = b.Add(sizeof(orgl::S_TRANSFORM_TRACKER));
  auto* tracker = reinterpret_cast<orgl::S_TRANSFORM_TRACKER*>(b.bytes + trackerAt);
  const f32 rotation[4][4] = {{0, 0, -1, 0}, {0, 1, 0, 0}, {1, 0, 0, 0}, {10, 0, 0, 1}};
  const f32 inverse[4][4] = {{0, 0, 1, 0}, {0, 1, 0, 0}, {-1, 0, 0, 0}, {0, 0, -10, 1}};
  std::memcpy(tracker->current, rotation, sizeof rotation);
  std::memcpy(tracker->inverse, inverse, sizeof inverse);
  b.Link(composite + orgl::kFieldTracker, trackerAt);
  ExpectVec(b.Eval(composite, {1, 2, 3, 1}), 0, 0, 0, 0);

  const u32 constant = b.AddField(1);
  b.Put(constant + 32, S_FLOAT_VECTOR4{1, 0, 0, 5});
  b.AddChild(composite, constant);
  // The child's x axis becomes world -z. The fourth component 5 passes through and the tracker's
  // translation of 10 is not added, as a force is a direction and not a position.
  ExpectVec(b.Eval(composite, {1, 2, 3, 1}), 0, 0, -1, 5);

  // A point source at the tracker's origin (10, 0, 0) pushes the world
  // point (10, 0, 1) along world z: local -x turned back.
  const u32 source = b.AddField(2);
  b.Put<f32>(source + 68, 1.0f);
  b.Put<f32>(source + 64, 0.1f);
  const u32 placed = b.AddField(0);
  b.Link(placed + orgl::kFieldTracker, trackerAt);
  b.AddChild(placed, source);
  // The inverse takes (10, 0, 1) to local (-1, 0, 0). The source answers with -x at strength 1,
  // and the rotation turns that into +z.
  ExpectVec(b.Eval(placed, {10, 0, 1, 1}), 0, 0, 1, 1, 1e-5f);

  // Kind 10 scales the sum.
  const u32 scaled = b.AddField(10);
  // The constant is already a child of another composite; sharing works because each link is
  // relative to its own slot.
  b.AddChild(scaled, constant);
  b.Strength(scaled, 3.0f);
  ExpectVec(b.Eval(scaled, {}), 3, 0, 0, 15);
}

TEST(ForceField, ChildCyclesStopAtTheDepthLimitAndFailTheCheck) {
  FieldBody b;
  const u32 loop = b.AddField(0);
  b.AddChild(loop, loop);
  // The second self-link makes the walk branch, doubling the visits at each level, so the depth
  // limit has to hold on every branch.
  b.AddChild(loop, loop);
  ExpectVec(b.Eval(loop, {1, 1, 1, 1}), 0, 0, 0, 0);
  orgl::RestartFieldTree(b.Field(loop));
  orgl::AdvanceFieldTree(b.Field(loop), 0.1f);
  EXPECT_FALSE(orgl::ForceFieldFits({b.bytes, sizeof b.bytes}, b.Field(loop)));

  // A tree of shared children fits; one leaving the body does not.
  FieldBody t;
  const u32 top = t.AddField(0);
  const u32 leaf = t.AddField(1);
  t.AddChild(top, leaf);
  t.AddChild(top, leaf);
  EXPECT_TRUE(orgl::ForceFieldFits({t.bytes, sizeof t.bytes}, t.Field(top)));
  // Cutting the body at leaf + 40 leaves the leaf's header inside but not its parameters, which
  // start at +32 and take 16 bytes.
  EXPECT_FALSE(orgl::ForceFieldFits({t.bytes, leaf + 40}, t.Field(top)));
  // Kinds run from 0 to 19, so 20 is the first one outside the table.
  t.Put<i32>(leaf + 4, 20);
  EXPECT_FALSE(orgl::ForceFieldFits({t.bytes, sizeof t.bytes}, t.Field(top)));
}

TEST(ForceField, RestartCopiesTheAuthoredWordsOfEveryKind) {
  for (i32 kind = 1; kind < 20; ++kind) {
    if (kind == 10) continue;
    SCOPED_TRACE(kind);
    FieldBody b;
    const u32 at = b.AddField(kind);
    // Each parameter word holds its own offset as its value, so after a restart a copied word
    // tells where it came from: for kind 2 the word at 64 must read 72.
    for (u32 i = 32; i < 160; i += 4) b.Put<f32>(at + i, static_cast<f32>(i));
    // This is the time field, set away from 0 so that its reset can be seen.
    b.Put<f32>(at + 16, 9.0f);
    orgl::RestartFieldTree(b.Field(at));
    EXPECT_EQ(b.Field(at)->restarted, 1u);
    EXPECT_EQ(b.Field(at)->time, 0.0f);
    orgl::S_FIELD_COPY copies[2];
    const u32 n = orgl::ForceFieldRestartCopies(kind, copies);
    ASSERT_GT(n, 0u);
    for (u32 c = 0; c < n; ++c)
      for (u32 i = 0; i < copies[c].bytes; i += 4) {
        f32 v;
        std::memcpy(&v, b.bytes + at + copies[c].to + i, 4);
        EXPECT_EQ(v, static_cast<f32>(copies[c].from + i)) << "offset " << copies[c].to + i;
      }
  }
  // The table's second copy of a point source: 72 -> 64, 8 bytes.
  orgl::S_FIELD_COPY copies[2];
  ASSERT_EQ(orgl::ForceFieldRestartCopies(2, copies), 2u);
  EXPECT_EQ(copies[1].from, 72u);
  EXPECT_EQ(copies[1].to, 64u);
  EXPECT_EQ(copies[1].bytes, 8u);
}

TEST(ForceField, RestartBeginsModulesOnceAndAdvanceMovesTime) {
  FieldBody b;
  const u32 composite = b.AddField(0);
  const u32 child = b.AddField(1);
  b.AddChild(composite, child);
  // One parameter module on the child (kind 0 keeps the value without a
  // time-curve table).
  const u32 module = b.Add(128);
  const u32 list = b.Add(4);
  b.Link(list, module);
  b.Put<u32>(child + 20, 1);
  b.Link(child + 24, list);
  orgl::RestartFieldTree(b.Field(composite));
  // Restarting again must leave the module's begun at 1 while still resetting the fields.
  orgl::RestartFieldTree(b.Field(composite));
  auto* m = reinterpret_cast<orgl::S_PARTICLE_MODULE*>(b.bytes + module);
  EXPECT_EQ(m->begun, 1u);
  EXPECT_EQ(b.Field(child)->restarted, 1u);
  orgl::AdvanceFieldTree(b.Field(composite), 0.25f);
  orgl::AdvanceFieldTree(b.Field(composite), 0.25f);
  // Two steps of 0.25 add up to 0.5 in the child as well, which shows that the advance reaches it
  // through the composite.
  EXPECT_FLOAT_EQ(b.Field(composite)->time, 0.5f);
  EXPECT_FLOAT_EQ(b.Field(child)->time, 0.5f);
  orgl::RestartFieldTree(b.Field(composite));
  EXPECT_EQ(b.Field(child)->time, 0.0f);
}

TEST(ForceField, EventsRestartOrRetargetUnlessLocked) {
  FieldBody b;
  const u32 composite = b.AddField(0);
  const u32 trackerAt = b.Add(sizeof(orgl::S_TRANSFORM_TRACKER));
  auto* tracker = reinterpret_cast<orgl::S_TRANSFORM_TRACKER*>(b.bytes + trackerAt);
  // Both indices start at -1 so that a retarget to 5 can be told from no change.
  tracker->indexA = -1;
  tracker->indexB = -1;
  b.Link(composite + orgl::kFieldTracker, trackerAt);
  b.Field(composite)->time = 3.0f;
  // A restart reads no payload, so the event may be null. It also reaches the tracker, whose
  // firstFrame becomes 1.
  orgl::DispatchFieldEvent(b.Field(composite), orgl::kFieldEventRestart, nullptr);
  EXPECT_EQ(b.Field(composite)->time, 0.0f);
  EXPECT_EQ(tracker->firstFrame, 1u);

  const orgl::S_FIELD_EVENT retarget{17, 5};
  b.Put<u32>(composite + orgl::kFieldEventLock, 1);
  orgl::DispatchFieldEvent(b.Field(composite), orgl::kFieldEventRetarget, &retarget);
  EXPECT_EQ(tracker->indexA, -1);
  b.Put<u32>(composite + orgl::kFieldEventLock, 0);
  orgl::DispatchFieldEvent(b.Field(composite), orgl::kFieldEventRetarget, &retarget);
  EXPECT_EQ(tracker->indexA, 5);
  orgl::DispatchFieldEvent(b.Field(composite), 3, &retarget);
  EXPECT_EQ(tracker->indexA, 5);
}

TEST(ForceField, TreeCheckRefusesModulesWhereTheFieldWrites) {
  for (bool inside : {false, true}) {
    SCOPED_TRACE(inside);
    FieldBody b;
    b.used = 64;  // the body's run-time words
    const u32 field = b.AddField(1);
    // The inside case lays the module over the field's own 160 bytes; the other gives it a
    // separate record. Only the separate one may pass.
    const u32 module = inside ? field + 48 : b.Add(128);
    const u32 list = b.Add(4);
    b.Link(list, module);
    b.Put<u32>(module + orgl::kModuleTarget, 32);  // the constant's x
    b.Put<u32>(field + 20, 1);
    b.Link(field + 24, list);
    EXPECT_EQ(orgl::CheckFieldTree(b.bytes, sizeof b.bytes, b.Field(field)), !inside);
  }
}

}  // namespace
