/*
 * Tests the particle modules that change one parameter of a record per step: each test writes a
 * module's kind, offsets and operands as raw bytes, fills a record, applies the module and reads
 * the record back. Time curves are replaced by a recording double that stores its arguments in the
 * shared g_call, so a test can check both what a curve was asked and what was written. Wrapper
 * kinds carry a second module embedded at kModuleSource, and their tests write both. The depth
 * tests place the module inside an element body and reset it with that element before applying.
 * The last test checks which module layouts are accepted for a given record size and byte count.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <functional>
#include <vector>

#include "engine/effect/effect_container.h"
#include "engine/effect/effect_curves.h"
#include "engine/effect/effect_element.h"
#include "engine/effect/effect_element_test_support.h"
#include "engine/effect/effect_noise.h"
#include "engine/effect/effect_shape.h"
#include "engine/effect/effect_test_support.h"
#include "engine/scene/camera.h"

namespace orgl {
namespace {

// A time curve that records what it is given: evaluate returns 42 (scaled:
// 42 x scale); busy is t < 1.
struct CurveCall {
  // -1 stands for "not passed". RecordEvaluate leaves scale alone, so a scale still at -1 shows
  // that the unscaled function ran.
  f32 current = -1, t = -1, scale = -1, step = -1;
  u32 begins = 0, ends = 0;
};
// Global because the curve functions are plain function pointers and ignore their void* argument.
// Whatever needs a fresh reading must clear it first.
CurveCall g_call;
f32 RecordEvaluate(void*, f32 current, f32 t, f32 step) {
  g_call.current = current, g_call.t = t, g_call.step = step;
  return 42.0f;
}
// The result carries the scale, so a scale of 10 writes 420 where the unscaled call writes 42.
f32 RecordEvaluateScaled(void*, f32 current, f32 t, f32 scale, f32 step) {
  g_call.current = current, g_call.t = t, g_call.scale = scale, g_call.step = step;
  return 42.0f * scale;
}
// Makes the busy answer depend on t alone, so a busy check also shows which time the module
// computed.
bool BusyBelowOne(void*, f32 t) { return t < 1.0f; }
void CountBegin(void*) { ++g_call.begins; }
void CountEnd(void*) { ++g_call.ends; }
// The table has a single row, so the curve index in a module must be 0, which zeroed module bytes
// provide.
const S_TIME_CURVE_ROW kRecordingCurve[1] = {{RecordEvaluate, RecordEvaluateScaled, BusyBelowOne, CountBegin, CountEnd}};

// Vector opcode 0 gives (1, 2, 3, 4); matrix opcode 0 a fixed matrix.
bool VectorDouble(i32 opcode, const void*, const void*, S_FLOAT_VECTOR4* out) {
  // False means an unknown opcode, and out is then left untouched.
  if (opcode != 0) return false;
  *out = {1, 2, 3, 4};
  return true;
}
// The two nonzero elements serve different checks: [0][1] moves x into y, and the 5 at [3][3]
// would show up in w if a kind failed to leave it out.
const S_FLOAT_MATRIX44 kRateMatrix = {{{0, 1, 0, 0}, {0, 0, 0, 0}, {0, 0, 0, 0}, {0, 0, 0, 5}}};
bool MatrixDouble(i32 opcode, const void*, const void*, S_FLOAT_MATRIX44* out) {
  if (opcode != 0) return false;
  *out = kRateMatrix;
  return true;
}
// The constant is the first four bytes of the operand data, copied with memcpy because data is an
// untyped byte pointer.
bool ScalarConstant(i32 opcode, const void* data, const void*, f32* out) {
  if (opcode != 0) return false;
  std::memcpy(out, data, 4);
  return true;
}
const S_CURVE_EVALUATORS kDoubles = {ScalarConstant, VectorDouble, MatrixDouble};

// Holds the raw bytes of one module and one record, and installs the recording curve around each
// test. Tests address both buffers by byte offset, the way the modules do.
class ParameterModules : public ::testing::Test {
 protected:
  // g_call is cleared here because it outlives a test, and counts left by an earlier one would
  // spoil the begin and end checks.
  void SetUp() override {
    SetTimeCurveOperations(kRecordingCurve, 1);
    g_call = {};
  }
  // Both tables are process-wide and would otherwise keep pointing at this file's doubles. The
  // evaluators are reset even though few tests replace them.
  void TearDown() override {
    SetTimeCurveOperations(nullptr, 0);
    SetCurveEvaluators(nullptr);
  }
  S_PARTICLE_MODULE* Module() { return reinterpret_cast<S_PARTICLE_MODULE*>(moduleBytes); }
  template <class T>
  void Put(u32 at, T v) {
    // Writes through moduleBytes, not module, so that a derived fixture can move the module
    // elsewhere. A memset that is to clear the module has to follow the same pointer.
    std::memcpy(moduleBytes + at, &v, sizeof v);
  }
  template <class T>
  void PutRecord(u32 at, T v) {
    // memcpy lets a value of any type go to any offset without alignment or aliasing trouble. The
    // offset is not checked against the 128 bytes.
    std::memcpy(record + at, &v, sizeof v);
  }
  f32 RecordF32(u32 at) const {
    f32 v;
    std::memcpy(&v, record + at, 4);
    return v;
  }
  // Module of `kind` writing record+0, reading the source at record+4, life
  // or scale at record+8, scale at record+12.
  void Head(i32 kind, u32 base = 0) {
    // The kind lies four bytes into a module. An embedded module has the same layout, so its
    // fields are reached by adding kModuleSource to these offsets.
    Put<i32>(base + 4, kind);
    Put<i32>(base + kModuleTarget, 0);
    Put<i32>(base + kModuleSource, 4);
    Put<i32>(base + kModuleLife, 8);
    Put<i32>(base + kModuleScale, 12);
  }
  // The same buffer serves as both record arguments, so target and source offsets index the same
  // bytes.
  void Apply(f32 dt) { ApplyModule(Module(), record, record, dt); }

  alignas(16) u8 module[256] = {};
  // DepthModules points this into its element body.
  u8* moduleBytes = module;  // where Put writes
  alignas(16) u8 record[128] = {};
  // Records a target refers to by self-relative offsets lie beside it.
  alignas(16) u8 other[64] = {};
  alignas(16) u8 shapeBytes[128] = {};
};

// Dividing by life affects both t and step: kind 1 with src 2, life 4 and dt 0.5 gives t = 0.5 and
// step = 0.125. The periodic kinds wrap after that division: kind 10 has 10 / 4 = 2.5, which wraps
// to 0.5 at period 2. Kinds 11 and 12 do not pass the scale on. They divide the current value by
// it and multiply the result: 3 / 2 = 1.5 goes in, and 42 x 2 = 84 is written.
TEST_F(ParameterModules, TimeCurveKindsPassTheirArguments) {
  struct Case {
    i32 kind;
    f32 src, at8, at12, period, dt;
    CurveCall expected;  // begins and ends unused
    f32 written;
  };
  // cur is 3 in every case.
  const Case cases[] = {
      {0, 2.0f, 0, 0, 0, 0.5f, {3, 2.0f, -1, 0.5f}, 42},
      {1, 2.0f, 4.0f, 0, 0, 0.5f, {3, 0.5f, -1, 0.125f}, 42},
      {2, 2.0f, 0, 10.0f, 0, 0.5f, {3, 2.0f, 10.0f, 0.5f}, 420},
      {3, 2.0f, 4.0f, 10.0f, 0, 0.5f, {3, 0.5f, 10.0f, 0.125f}, 420},
      {9, 7.0f, 0, 0, 3.0f, 0.5f, {3, 1.0f, -1, 0.5f}, 42},
      {9, -1.0f, 0, 0, 3.0f, 0.5f, {3, 2.0f, -1, 0.5f}, 42},
      {9, 7.0f, 0, 0, 0.0f, 0.5f, {3, 7.0f, -1, 0.5f}, 42},  // no period: unwrapped
      {10, 10.0f, 4.0f, 0, 2.0f, 0.5f, {3, 0.5f, -1, 0.125f}, 42},
      {11, 7.0f, 0, 2.0f, 3.0f, 0.5f, {1.5f, 1.0f, -1, 0.5f}, 84},
      {12, 10.0f, 4.0f, 2.0f, 2.0f, 0.5f, {1.5f, 0.5f, -1, 0.125f}, 84},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << "kind " << c.kind << " src " << c.src);
    // Clears flags and operands of the previous kind, which Head alone would leave behind.
    std::memset(module, 0, sizeof module);
    Head(c.kind);
    // The period lies in the module itself, while life and scale are read from the record.
    Put<f32>(kModuleWord28, c.period);
    PutRecord<f32>(0, 3.0f);
    PutRecord<f32>(4, c.src);
    PutRecord<f32>(8, c.at8);
    PutRecord<f32>(12, c.at12);
    g_call = {};
    Apply(c.dt);
    EXPECT_FLOAT_EQ(g_call.current, c.expected.current);
    EXPECT_FLOAT_EQ(g_call.t, c.expected.t);
    EXPECT_FLOAT_EQ(g_call.scale, c.expected.scale);
    EXPECT_FLOAT_EQ(g_call.step, c.expected.step);
    EXPECT_FLOAT_EQ(RecordF32(0), c.written);
  }
}

// Busy is asked at the same normalized time that applying uses: 3 / 4 = 0.75 is below 1, while 5 /
// 4 = 1.25 is not. Kind 0 ignores life and asks at t = 5.
TEST_F(ParameterModules, CurveKindsAskTheCurveWhetherBusyAtTheirTime) {
  Head(1);
  PutRecord<f32>(4, 3.0f);
  PutRecord<f32>(8, 4.0f);  // life: t = 0.75
  EXPECT_TRUE(IsModuleBusy(Module(), record, record));
  PutRecord<f32>(4, 5.0f);
  EXPECT_FALSE(IsModuleBusy(Module(), record, record));
  Head(0);
  EXPECT_FALSE(IsModuleBusy(Module(), record, record));
  // The depth kinds are never busy, the periodic ones always.
  Head(29);
  EXPECT_FALSE(IsModuleBusy(Module(), record, record));
  Head(9);
  EXPECT_TRUE(IsModuleBusy(Module(), record, record));
}

// Clearing begun lets the second BeginModule get as far as the curve again, where the curve's own
// flag has to stop it. The second EndModule must likewise not reach CountEnd.
TEST_F(ParameterModules, CurveBeginAndEndRunOnceThroughTheCurvesFlag) {
  Head(0);
  BeginModule(Module());
  Module()->begun = 0;  // the module's own flag aside, the curve's guards it
  BeginModule(Module());
  EXPECT_EQ(g_call.begins, 1u);
  EndModule(Module());
  EndModule(Module());
  EXPECT_EQ(g_call.ends, 1u);
}

// The window is half open, src <= t < src + dt, so consecutive steps count a key exactly once.
// With src 0.4 and dt 0.7 it covers 0.5 and 1.0, giving 2 + 4 = 6. A periodic window that runs
// over the end continues at 0: src 1.75 and dt 0.5 at period 2 cover 1.75 to 2 and then 0 to 0.25,
// which takes the key at 0.
TEST_F(ParameterModules, KeyedImpulsesSumTheStepsWindow) {
  struct Key {
    f32 t, v;
  };
  const Key keys[] = {{0.0f, 1.0f}, {0.5f, 2.0f}, {1.0f, 4.0f}, {1.5f, 8.0f}};
  struct Case {
    const char* what;
    i32 kind;
    f32 src, dt, scale, period;
    f32 expected;
    bool busy;
  };
  const Case cases[] = {
      {"key at src counts", 5, 0.5f, 0.5f, 0, 0, 2.0f, true},
      {"key at src + dt waits", 5, 0.0f, 0.5f, 0, 0, 1.0f, true},
      {"two keys", 5, 0.4f, 0.7f, 0, 0, 6.0f, true},
      {"after the last key", 5, 2.0f, 1.0f, 0, 0, 0.0f, false},
      {"last key still ahead", 5, 1.5f, 0.1f, 0, 0, 8.0f, true},
      {"scaled", 14, 0.5f, 0.5f, 3.0f, 0, 6.0f, true},
      {"periodic, inside", 15, 4.5f, 0.5f, 0, 2.0f, 2.0f, true},
      {"periodic, crossing into the next period", 15, 1.75f, 0.5f, 0, 2.0f, 1.0f, true},
      {"periodic, negative src", 15, -1.5f, 0.5f, 0, 2.0f, 2.0f, true},
      {"periodic, scaled", 16, 1.75f, 0.5f, 0.5f, 2.0f, 0.5f, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::memset(module, 0, sizeof module);
    Head(c.kind);
    // The periodic kinds keep the period as a float in the slot where Head has just put an offset,
    // so this has to come after Head.
    if (c.kind == 15 || c.kind == 16) Put<f32>(kModuleScale, c.period);
    // For the keyed kinds this word is the number of keys, and the keys follow at kModuleData as
    // pairs of time and value.
    Put<u32>(kModuleWord28, 4);
    std::memcpy(module + kModuleData, keys, sizeof keys);
    // A sentinel: the sum replaces the target rather than being added to it, so even an empty
    // window must write 0 over the 99.
    PutRecord<f32>(0, 99.0f);
    PutRecord<f32>(4, c.src);
    // Head sets the life offset to 8, and kinds 14 and 16 take their scale from there.
    PutRecord<f32>(8, c.scale);
    Apply(c.dt);
    EXPECT_FLOAT_EQ(RecordF32(0), c.expected);
    EXPECT_EQ(IsModuleBusy(Module(), record, record), c.busy);
  }
  // No keys: nothing ahead.
  Put<u32>(kModuleWord28, 0);
  // Module and record still hold the last case, so the zero count is what makes the module idle.
  Head(5);
  EXPECT_FALSE(IsModuleBusy(Module(), record, record));
}

// Kind 4 stores the evaluated value and kind 6 adds value x dt: 2.5 + 2.5 x 0.5 = 3.75. The opcode
// lies in word 28 and its operands start at kModuleData. Head touches neither, so they carry over
// when only the kind changes.
TEST_F(ParameterModules, ScalarByteCodeKinds) {
  // Built-in opcodes: 0 a constant, 2 a + b x signed random (b = 0 here).
  Head(4);
  Put<i32>(kModuleWord28, 0);
  Put<f32>(kModuleData, 2.5f);
  PutRecord<f32>(0, 1.0f);
  Apply(0.5f);
  EXPECT_FLOAT_EQ(RecordF32(0), 2.5f);
  Head(6);
  Apply(0.5f);
  EXPECT_FLOAT_EQ(RecordF32(0), 2.5f + 1.25f);
  Put<i32>(kModuleWord28, 2);
  Put<f32>(kModuleData, 1.0f);
  Put<f32>(kModuleData + 4, 0.0f);
  Head(4);
  Apply(0.5f);
  EXPECT_FLOAT_EQ(RecordF32(0), 1.0f);
  // An opcode the evaluator does not know leaves the target.
  Put<i32>(kModuleWord28, 7);
  PutRecord<f32>(0, 9.0f);
  Apply(0.5f);
  EXPECT_FLOAT_EQ(RecordF32(0), 9.0f);
  // Byte code has no end time here, so the module stays busy even with an opcode that writes
  // nothing.
  EXPECT_TRUE(IsModuleBusy(Module(), record, record));
}

// The module's opcode word stays 0 throughout, so the doubles supply a fixed vector or matrix for
// each kind. The steps build on each other: kind 18 starts from the (1, 2, 3, 4) that kind 17
// wrote.
TEST_F(ParameterModules, VectorAndMatrixByteCodeKinds) {
  SetCurveEvaluators(&kDoubles);
  auto vec = [&](u32 at) {
    S_FLOAT_VECTOR4 v;
    std::memcpy(&v, record + at, 16);
    return v;
  };
  Head(17);
  Put<i32>(kModuleTarget, 16);
  Apply(0.5f);
  EXPECT_EQ(vec(16).x, 1.0f);
  EXPECT_EQ(vec(16).w, 4.0f);
  Head(18);
  Put<i32>(kModuleTarget, 16);
  Apply(0.5f);  // += (1, 2, 3, 4) x 0.5
  EXPECT_EQ(vec(16).y, 3.0f);
  EXPECT_EQ(vec(16).w, 6.0f);

  // Kind 26: v += (v M) dt with M's last element 0: M takes x into y.
  PutRecord<S_FLOAT_VECTOR4>(16, S_FLOAT_VECTOR4{2, 0, 0, 1});
  Head(26);
  Put<i32>(kModuleTarget, 16);
  // v M has y = 2 x 1 = 2, and half of that is added to y. Counting the 5 would have taken w from
  // 1 to 3.5.
  Apply(0.5f);
  EXPECT_EQ(vec(16).x, 2.0f);
  EXPECT_EQ(vec(16).y, 1.0f);
  EXPECT_EQ(vec(16).w, 1.0f);  // 5 x w not added

  // Kind 19 writes the matrix; kind 20 multiplies by I + dt M (M33 as 0).
  Head(19);
  Put<i32>(kModuleTarget, 16);
  Apply(0.5f);
  S_FLOAT_MATRIX44 m;
  std::memcpy(&m, record + 16, 64);
  EXPECT_TRUE(MatrixEquals(&m, &kRateMatrix));
  PutRecord<S_FLOAT_MATRIX44>(16, kIdentityMatrix);
  Head(20);
  Put<i32>(kModuleTarget, 16);
  Apply(0.5f);
  std::memcpy(&m, record + 16, 64);
  EXPECT_EQ(m.m[0][1], 0.5f);
  EXPECT_EQ(m.m[0][0], 1.0f);
  // Stays 1 because the 5 is treated as 0. Otherwise it would be 1 + 0.5 x 5 = 3.5.
  EXPECT_EQ(m.m[3][3], 1.0f);
}

TEST_F(ParameterModules, ByteWrappersTruncateAndKeepTheLowByte) {
  struct Case {
    f32 value;
    u8 expected;
  };
  const Case cases[] = {{1.0f, 255}, {0.5f, 127}, {0.999f, 254}, {2.0f, 254}, {-0.001f, 0}, {1e20f, 0}};
  for (i32 kind : {7, 8}) {
    for (const Case& c : cases) {
      SCOPED_TRACE(::testing::Message() << "kind " << kind << " value " << c.value);
      std::memset(module, 0, sizeof module);
      Put<i32>(4, kind);
      // The wrapper's own target is the byte. The embedded module has a separate target, left at
      // 0.
      Put<i32>(kModuleTarget, 40);
      // Embedded kind 4: a constant into record+0.
      Put<i32>(kModuleSource + 4, 4);
      Put<i32>(kModuleSource + kModuleWord28, 0);
      Put<f32>(kModuleSource + kModuleData, c.value);
      Apply(0.1f);
      EXPECT_EQ(record[40], c.expected);
    }
  }
}

// The result range includes -pi and excludes pi, so both ends of the circle share one value.
// 4.712389 has a full turn taken off and becomes about -1.5708.
TEST_F(ParameterModules, AngleWrapMapsPiToMinusPi) {
  struct Case {
    f32 in, out;
  };
  const Case cases[] = {{3.1415927f, -3.1415927f}, {-3.1415927f, -3.1415927f}, {0.0f, 0.0f}, {4.712389f, -1.5707964f}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.in);
    Put<i32>(4, 13);
    Put<i32>(kModuleSource + 4, 4);
    // Only the embedded target is set, since the wrapper wraps the float that its embedded module
    // has just written.
    Put<i32>(kModuleSource + kModuleTarget, 20);
    Put<i32>(kModuleSource + kModuleWord28, 0);
    Put<f32>(kModuleSource + kModuleData, c.in);
    Apply(0.1f);
    EXPECT_NEAR(RecordF32(20), c.out, 1e-6f);
  }
}

// Kinds 21, 22 and 23 take rows 0, 1 and 2 of the matrix as the axis and add to the translation in
// row 3. The distance is the change the embedded module made to its own float, not the float's
// value: 5 becomes 6, so d = 1. The axis is not normalized: row 1 has length 2, so kind 22 moves y
// from 20 to 22.
TEST_F(ParameterModules, MoveAlongRowAddsTheEmbeddedChangeTimesTheAxis) {
  for (i32 kind : {21, 22, 23}) {
    SCOPED_TRACE(kind);
    // Restores matrix and float, because the previous kind moved both.
    std::memset(record, 0, sizeof record);
    const S_FLOAT_MATRIX44 frame = {{{1, 0, 0, 0}, {0, 2, 0, 0}, {0, 0, 3, 0}, {10, 20, 30, 1}}};
    PutRecord(16, frame);
    Put<i32>(4, kind);
    Put<i32>(kModuleTarget, 16);
    // Embedded kind 6 at record+0: += 2 x dt.
    Put<i32>(kModuleSource + 4, 6);
    Put<i32>(kModuleSource + kModuleTarget, 0);
    Put<i32>(kModuleSource + kModuleWord28, 0);
    Put<f32>(kModuleSource + kModuleData, 2.0f);
    PutRecord<f32>(0, 5.0f);
    Apply(0.5f);  // d = 1
    S_FLOAT_MATRIX44 m;
    std::memcpy(&m, record + 16, 64);
    const u32 row = static_cast<u32>(kind - 21);
    EXPECT_EQ(m.m[3][0], 10.0f + frame.m[row][0]);
    EXPECT_EQ(m.m[3][1], 20.0f + frame.m[row][1]);
    EXPECT_EQ(m.m[3][2], 30.0f + frame.m[row][2]);
    EXPECT_EQ(RecordF32(0), 6.0f);
  }
}

TEST_F(ParameterModules, RedirectingWrappersApplyToTheReferencedRecord) {
  // Kind 24: the record at the target's self-relative offset; 28: at its
  // pointer; 25 also prepares the shape it wrote into.
  auto embedConstant = [&](f32 v) {
    Put<i32>(kModuleSource + 4, 4);
    Put<i32>(kModuleSource + kModuleTarget, 4);
    Put<i32>(kModuleSource + kModuleWord28, 0);
    Put<f32>(kModuleSource + kModuleData, v);
  };
  Put<i32>(4, 24);
  Put<i32>(kModuleTarget, 32);
  embedConstant(7.0f);
  // The offset counts from the address of the field that holds it, hence record + 32 and not
  // record. Zero means there is no record.
  PutRecord<i32>(32, static_cast<i32>(other - (record + 32)));
  Apply(0.1f);
  f32 v;
  std::memcpy(&v, other + 4, 4);
  EXPECT_EQ(v, 7.0f);
  PutRecord<i32>(32, 0);  // no record: nothing
  Apply(0.1f);

  Put<i32>(4, 28);
  Put<i32>(kModuleTarget, 40);
  embedConstant(8.0f);
  PutRecord<void*>(40, other);
  Apply(0.1f);
  std::memcpy(&v, other + 4, 4);
  EXPECT_EQ(v, 8.0f);
  PutRecord<void*>(40, nullptr);
  // A null pointer leaves nothing to apply to, so the wrapper reports itself idle.
  EXPECT_FALSE(IsModuleBusy(Module(), record, record));

  // Kind 25 on a cylinder: the embedded module writes r1; prepare derives
  // r1^2 - r0^2.
  auto* shape = reinterpret_cast<S_EFFECT_SHAPE*>(shapeBytes);
  shape->size = 124;
  shape->kind = static_cast<i32>(kShapeCylinder);
  shape->parameters[0] = 1.0f;
  std::memset(module, 0, sizeof module);
  Put<i32>(4, 25);
  Put<i32>(kModuleTarget, 32);
  Put<i32>(kModuleSource + 4, 4);
  // Byte 84 of the shape is parameters[1], the outer radius, as the check below confirms.
  Put<i32>(kModuleSource + kModuleTarget, 84);
  Put<i32>(kModuleSource + kModuleWord28, 0);
  Put<f32>(kModuleSource + kModuleData, 3.0f);
  PutRecord<i32>(32, static_cast<i32>(shapeBytes - (record + 32)));
  Apply(0.1f);
  EXPECT_EQ(shape->parameters[1], 3.0f);
  // Derived only when the shape is prepared after the write: 3 x 3 - 1 x 1 = 8.
  EXPECT_EQ(shape->parameters[5], 8.0f);
}

// The embedded module computes a factor into a scratch float, and the target is multiplied by it,
// for instance 5 x 0.5 = 2.5. BeginModule has to run before applying, because it rewrites the
// embedded target from 100 to 0, the offset within the scratch.
TEST_F(ParameterModules, MultiplyByScratch) {
  struct Case {
    f32 factor, cur, expected;
  };
  const Case cases[] = {{0.0f, 5.0f, 0.0f}, {0.5f, 5.0f, 2.5f}, {-2.0f, 1.5f, -3.0f}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.factor);
    std::memset(module, 0, sizeof module);
    Put<i32>(4, 33);
    Put<i32>(kModuleTarget, 12);
    Put<i32>(kModuleSource + 4, 4);
    Put<i32>(kModuleSource + kModuleTarget, 100);  // begin makes it the scratch
    Put<i32>(kModuleSource + kModuleWord28, 0);
    Put<f32>(kModuleSource + kModuleData, c.factor);
    BeginModule(Module());
    i32 embeddedTarget;
    std::memcpy(&embeddedTarget, module + kModuleSource + kModuleTarget, 4);
    EXPECT_EQ(embeddedTarget, 0);
    PutRecord<f32>(12, c.cur);
    PutRecord<f32>(100, 77.0f);
    Apply(0.1f);
    EXPECT_EQ(RecordF32(12), c.expected);
    // The 77 must survive, which shows that the factor never went to the record at the original
    // offset.
    EXPECT_EQ(RecordF32(100), 77.0f);
  }
}

// Calls the row's functions directly, so the wrapper's begin and end have to guard themselves
// against repetition without help from BeginModule and EndModule.
TEST_F(ParameterModules, WrapperBegunTwiceBeginsItsModuleOnce) {
  for (i32 kind : {7, 8, 13, 21, 22, 23, 24, 25, 28, 33}) {
    SCOPED_TRACE(kind);
    std::memset(module, 0, sizeof module);
    g_call = {};
    Put<i32>(4, kind);
    Put<i32>(kModuleSource + 4, 0);  // an embedded time-curve module
    const S_PARTICLE_MODULE_ROW& row = ParticleModuleOperations[kind];
    row.begin(Module());
    row.begin(Module());
    EXPECT_EQ(g_call.begins, 1u);
    row.end(Module());
    row.end(Module());
    EXPECT_EQ(g_call.ends, 1u);
    // End without begin does nothing.
    row.end(Module());
    EXPECT_EQ(g_call.ends, 1u);
  }
}

// The element given at reset: its alpha attribute, its body's fade factor
// and the effect camera.
class DepthModules : public ParameterModules {
 protected:
  DepthModules()
      : body([] {
          talv::fixtures::XfElement el;
          el.stride = 128;
          el.attributes = {{kAttrPosition, 16}, {kAttrAlpha, 32}};
          el.firstList = {0};  // the module under test lies in the body, as the element does
          return std::vector<talv::fixtures::XfElement>{el};
        }()),
        effect(&container) {
    // Converted to the base pointer before its bytes are copied, so the stored address is that of
    // the CEffect part.
    const CEffect* pointer = &effect;
    std::memcpy(BodyHead() + kBodyEffectOffset, &pointer, sizeof pointer);
    container.SetAttachment(1, &camera);
    // Two self-relative hops: from the element to its first list, and from the list's entry to the
    // module. From here on Put and Module work inside the body.
    moduleBytes = ResolveOffset(ResolveOffset<i32>(&body.Element()->firstList));
    camera.view = kIdentityMatrix;
    camera.view.m[2][2] = -1.0f;  // looks down -z
  }
  u8* BodyHead() { return ::orgl::ElementBody(body.Element()); }
  // Written straight into the body, so it takes effect at the next apply without another reset.
  void SetFade(f32 f) { std::memcpy(BodyHead() + kBodyFadeFactorOffset, &f, 4); }

  test::ElementBody body;
  // Declared before effect, whose constructor is given its address, since members are built in
  // declaration order.
  CEffectContainer container;
  test::CTestEffect effect;
  CCamera camera;
};

// The byte is 255 x alpha x fade, truncated and cut to its low byte: 1 x 0.5 gives 127, and alpha
// 2 gives 510 and thus 254.
TEST_F(DepthModules, FadedAlphaWritesTheLowByteOfTheProduct) {
  struct Case {
    f32 alpha, fade;
    u8 expected;
  };
  const Case cases[] = {{1.0f, 1.0f, 255}, {0.5f, 1.0f, 127}, {1.0f, 0.5f, 127}, {2.0f, 1.0f, 254}};
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << c.alpha << " x " << c.fade);
    std::memset(moduleBytes, 0, talv::fixtures::kXfModuleRecordSize);
    Put<i32>(4, 27);
    Put<i32>(kModuleTarget, 51);
    // Repeated for each case because the memset has just cleared the module, including anything an
    // earlier reset stored in it.
    ResetModule(Module(), body.Element());
    SetFade(c.fade);
    PutRecord<f32>(32, c.alpha);
    Apply(0.1f);
    EXPECT_EQ(record[51], c.expected);
    EXPECT_FALSE(IsModuleBusy(Module(), record, record));
  }
}

// The curve is evaluated at depth instead of time. The view matrix turns z = 6 into -6, and the
// distance in front of the camera is its negation, 6. The step passed is 0 although dt is 0.1.
TEST_F(DepthModules, DepthKindsEvaluateAtTheDistanceInFrontOfTheCamera) {
  PutRecord<S_FLOAT_VECTOR4>(16, S_FLOAT_VECTOR4{1, 2, 6, 1});  // depth 6
  PutRecord<f32>(32, 0.5f);                                      // alpha
  PutRecord<f32>(8, 3.0f);                                       // kind 30's scale
  PutRecord<f32>(0, 1.5f);
  SetFade(0.5f);
  struct Case {
    i32 kind;
    u32 target;
    f32 scale;
    f32 written;  // float target, or -1: byte at 60
    u8 byte;
  };
  const Case cases[] = {{29, 0, -1, 42, 0}, {30, 0, 3.0f, 126, 0}, {31, 60, -1, -1, 255}, {32, 60, -1, -1, 255}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.kind);
    std::memset(moduleBytes, 0, talv::fixtures::kXfModuleRecordSize);
    Head(c.kind);
    Put<i32>(kModuleTarget, static_cast<i32>(c.target));
    ResetModule(Module(), body.Element());
    g_call = {};
    record[60] = 0;
    PutRecord<f32>(0, 1.5f);
    Apply(0.1f);
    EXPECT_FLOAT_EQ(g_call.t, 6.0f);
    EXPECT_EQ(g_call.step, 0.0f);
    EXPECT_EQ(g_call.scale, c.scale);
    if (c.written >= 0) {
      EXPECT_FLOAT_EQ(RecordF32(0), c.written);
      EXPECT_EQ(g_call.current, 1.5f);
    } else {
      // The kinds that write a byte pass 1 as the current value, since their target holds no float
      // to read.
      EXPECT_EQ(g_call.current, 1.0f);
    }
  }
  // 31: 255 x 42 x 0.5 = 5355 -> low byte 235; 32 halves it again: 2677 -> 117.
  for (auto [kind, expected] : {std::pair<i32, u8>{31, 235}, {32, 117}}) {
    std::memset(moduleBytes, 0, talv::fixtures::kXfModuleRecordSize);
    Head(kind);
    Put<i32>(kModuleTarget, 60);
    ResetModule(Module(), body.Element());
    Apply(0.1f);
    EXPECT_EQ(record[60], expected) << kind;
  }
  // Without a camera nothing is written.
  container.SetAttachment(1, nullptr);
  PutRecord<f32>(0, 1.5f);
  Head(29);
  // The camera is detached before this reset, so neither reset nor apply can find one.
  ResetModule(Module(), body.Element());
  Apply(0.1f);
  EXPECT_EQ(RecordF32(0), 1.5f);
}

// Checks that every offset plus the size of what lies there stays within a 64-byte record, and
// that the module's own data stays within the available bytes. A float fits at 60 but not at 61,
// and a vector at 52 would end at 68. Keys start at byte 32 and take 8 bytes each, so 28 of them
// end exactly at 256.
TEST(ParameterModuleFit, OffsetsMustFitTheRecord) {
  alignas(16) u8 m[256] = {};
  // Plain offsets: 4 is the kind, 8 the target, 16 the source and 20 the life. In a wrapper the
  // embedded module starts at 16, so 20 is its kind and 24 its target.
  auto put = [&](u32 at, i32 v) { std::memcpy(m + at, &v, 4); };
  auto fits = [&](u64 available = 256, bool refs = false) {
    S_MODULE_FIT fit;
    return ParticleModuleFits(reinterpret_cast<S_PARTICLE_MODULE*>(m), available, 64, refs, &fit);
  };
  struct Case {
    const char* what;
    std::function<void()> edit;
    bool fits;
    u64 available = 256;
    bool refs = false;
  };
  const Case cases[] = {
      {"kind 0 at the end of the record", [&] { put(8, 60); }, true},
      {"target past the record", [&] { put(8, 61); }, false},
      {"negative source", [&] { put(16, -4); }, false},
      {"life past the record", [&] { put(4, 1), put(20, 64); }, false},
      {"curve past the bytes available", [] {}, false, 75},
      {"curve inside", [] {}, true, 76},
      {"kind 34", [&] { put(4, 34); }, false},
      {"vector target near the end", [&] { put(4, 17), put(8, 52); }, false},
      {"matrix target", [&] { put(4, 19), put(8, 0); }, true},
      {"keys past the bytes", [&] { put(4, 5), put(28, 29); }, false},
      {"keys inside", [&] { put(4, 5), put(28, 28); }, true},
      {"reference kinds in a particle list", [&] { put(4, 24); }, false},
      {"reference kinds where records hold references", [&] { put(4, 28); }, true, 256, true},
      {"scratch module reading a life", [&] { put(4, 33), put(20, 1); }, false},
      {"scratch module writing one float", [&] { put(4, 33), put(20, 9); }, true},
      {"wrapper whose embedded target leaves the record", [&] { put(4, 7), put(24, 64); }, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::memset(m, 0, sizeof m);
    // Runs after the memset, so a case differs from an all-zero module of kind 0 only by its own
    // edits.
    c.edit();
    EXPECT_EQ(fits(c.available, c.refs), c.fits);
  }
  // Nesting deeper than eight wrappers is refused.
  std::memset(m, 0, sizeof m);
  // Embedded modules start 16 bytes apart, so the ninth wrapper encloses a kind 0 module at byte
  // 144. That one needs 76 bytes and ends at 220, within the 256, so only the depth can cause the
  // refusal.
  for (u32 level = 0; level < 9; ++level) put(4 + 16 * level, 13);
  EXPECT_FALSE(fits());
}

}  // namespace
}  // namespace orgl
