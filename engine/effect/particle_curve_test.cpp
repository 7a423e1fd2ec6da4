#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <string>
#include <vector>

#include "engine/effect/effect_curves.h"
#include "engine/effect/effect_noise.h"
#include "engine/effect/particle_curve.h"
#include "tools/fixtures/effect_body.h"

namespace orgl {
namespace {

using ::talv::fixtures::CurveProgram;
constexpr f32 kNaN = std::numeric_limits<f32>::quiet_NaN();

S_CURVE_SPAN SpanOf(const CurveProgram& p) { return {p.Data(), p.End()}; }

// A context record of eight floats 10, 11, ... 17.
struct alignas(16) Record {
  f32 f[8] = {10, 11, 12, 13, 14, 15, 16, 17};
};

S_CURVE_CONTEXT ContextOf(const Record& r) {
  const auto* b = reinterpret_cast<const u8*>(&r);
  return {b, {b, b + sizeof r}};
}

f32 RunScalar(const std::string& text, bool* fault = nullptr) {
  const CurveProgram p(text);
  const Record rec;
  S_CURVE_CURSOR c = MakeCurveCursor(SpanOf(p), p.Data(), ContextOf(rec).span);
  const f32 v = EvalCurveScalar(c, ContextOf(rec));
  if (fault) {
    *fault = c.fault;
  } else {
    EXPECT_FALSE(c.fault) << text;
  }
  if (!c.fault) {
    EXPECT_EQ(c.pc, p.Data() + p.CodeWords() * 4) << text;
  }
  return v;
}

bool SameF32(f32 a, f32 b) { return (std::isnan(a) && std::isnan(b)) || a == b; }

TEST(ParticleCurve, ScalarStreams) {
  struct Case {
    const char* text;
    f32 expected;
  };
  const Case cases[] = {
      {"S0 1.5", 1.5f},
      {"S1 #8", 12.0f},
      {"S1 #4000", 0.0f},  // outside the context: 0
      {"S7 S0 2.0", -2.0f},
      // Counted lists with a count of 0 use their one element.
      {"S16 #0 S0 3.0", 3.0f},
      {"S17 #0 S0 3.0", 3.0f},
      {"S16 #3 S0 1.0 S0 2.0 S0 4.0", 7.0f},
      {"S20 #0 S0 5.0 2.0", 2.0f},
      {"S20 #3 S0 2.0 1.0 2.0 3.0", 17.0f},
      // S27 skips its block only for x < 0.
      {"S27 S0 -0.0 [ S0 4.0 ]", 4.0f},
      {"S27 S0 nan [ S0 4.0 ]", 4.0f},
      {"S27 S0 -1.0 [ S0 4.0 ]", 0.0f},
      // Linear keys (0, 10) (1, 20) (2, 40): below, between, on, past.
      {"S30 S0 -1.0 #3 0.0 10.0 1.0 20.0 2.0 40.0", 10.0f},
      {"S30 S0 0.5 #3 0.0 10.0 1.0 20.0 2.0 40.0", 15.0f},
      {"S30 S0 1.0 #3 0.0 10.0 1.0 20.0 2.0 40.0", 20.0f},
      {"S30 S0 1.5 #3 0.0 10.0 1.0 20.0 2.0 40.0", 30.0f},
      {"S30 S0 2.0 #3 0.0 10.0 1.0 20.0 2.0 40.0", 40.0f},
      {"S30 S0 9.0 #3 0.0 10.0 1.0 20.0 2.0 40.0", 40.0f},
      // Cubic segments from t0 = 1: [1, 2) 5 + d, [2, 3) 7 + 2d + d^2, final 99.
      {"S31 S0 0.0 #2 1.0 2.0 5.0 1.0 0.0 0.0 3.0 7.0 2.0 1.0 0.0 99.0", 5.0f},
      {"S31 S0 1.5 #2 1.0 2.0 5.0 1.0 0.0 0.0 3.0 7.0 2.0 1.0 0.0 99.0", 5.5f},
      {"S31 S0 2.5 #2 1.0 2.0 5.0 1.0 0.0 0.0 3.0 7.0 2.0 1.0 0.0 99.0", 8.25f},
      {"S31 S0 3.0 #2 1.0 2.0 5.0 1.0 0.0 0.0 3.0 7.0 2.0 1.0 0.0 99.0", 99.0f},
      // Wraps: S8 by |b|, S9 by its constant; a zero modulus keeps the value.
      {"S8 S0 5.5 S0 -2.0", 1.5f},
      {"S8 S0 -0.5 S0 2.0", 1.5f},
      {"S8 S0 -0.5 S0 0.0", -0.5f},
      {"S9 S0 7.0 3.0", 1.0f},
      {"S9 S0 7.0 -3.0", 7.0f},
      {"S15 S0 1.0 S0 0.0", 1.0f / 1.17549435e-38f},
      {"S15 S0 1.0 S0 4.0", 0.25f},
      // Comparisons with a NaN: S35/S36 keep a, S37/S38 give b or k.
      {"S35 S0 1.0 S0 nan", 1.0f},
      {"S36 S0 1.0 nan", 1.0f},
      {"S37 S0 1.0 S0 nan", kNaN},
      {"S38 S0 1.0 nan", kNaN},
      {"S35 S0 1.0 S0 3.0", 3.0f},
      {"S37 S0 1.0 S0 3.0", 1.0f},
      // Local contexts.
      {"S5 S0 3.0 S13 S1 #0 S1 #0", 9.0f},
      {"S6 #2 S0 2.0 S0 5.0 S12 S1 #4 S1 #0", 3.0f},
      {"S32 #0 #4 #8", 10.0f * 11.0f / 12.0f},
      // Selects: first threshold above x, else the default; n = 0 the default.
      {"S28 S0 0.5 #2 [ 1.0 [ S0 10.0 ] 2.0 [ S0 20.0 ] S0 30.0 ]", 10.0f},
      {"S28 S0 1.0 #2 [ 1.0 [ S0 10.0 ] 2.0 [ S0 20.0 ] S0 30.0 ]", 20.0f},
      {"S28 S0 5.0 #2 [ 1.0 [ S0 10.0 ] 2.0 [ S0 20.0 ] S0 30.0 ]", 30.0f},
      {"S28 S0 5.0 #0 [ S0 30.0 ]", 30.0f},
      {"S29 S0 1.5 #2 [ S0 1.0 [ S0 10.0 ] S1 #0 [ S0 20.0 ] S0 30.0 ]", 20.0f},
      // Harmonic series of one term: a sin 0 + b cos 0.
      {"S46 S0 0.0 1.0 #1 1.0 2.0", 2.0f},
      {"S41 V1 < 1 2 3 9 > V1 < 4 5 6 9 >", 32.0f},
      {"S43 V1 < 1 2 3 9 > V1 < 1 2 5 0 >", 4.0f},
      // A store then a read of its register (a reference operand is wrapped).
      {"S44 T0 V0 V1 < 1 2 3 4 > S40 V24", 14.0f},
  };
  for (const Case& c : cases) {
    const f32 v = RunScalar(c.text);
    EXPECT_TRUE(SameF32(v, c.expected)) << c.text << " gave " << v << " not " << c.expected;
  }
}

TEST(ParticleCurve, RandomDrawsAdvanceTheSharedGenerator) {
  SetEffectRandomState(1234);
  const f32 r1 = EffectRandomSigned(), r2 = EffectRandomSigned();
  SetEffectRandomState(1234);
  EXPECT_EQ(RunScalar("S2 1.0 0.5"), 1.0f + 0.5f * r1);
  EXPECT_EQ(RunScalar("S2 1.0 0.5"), 1.0f + 0.5f * r2);
}

TEST(ParticleCurve, AngleReduction) {
  struct Case {
    f32 angle, reduced;
  };
  for (const Case k : {Case{6.28318548f, 6.28318548f}, Case{7.0f, std::fmod(7.0f, 6.28318548f)},
                       Case{-7.0f, std::fmod(-7.0f, 6.28318548f)}}) {
    const CurveProgram p("A1 S0 " + std::to_string(k.angle));
    // to_string rounds: write the word exactly instead.
    std::vector<u8> bytes = p.Bytes();
    std::memcpy(bytes.data() + 8, &k.angle, 4);
    S_CURVE_CURSOR c = MakeCurveCursor({bytes.data(), bytes.data() + bytes.size()}, bytes.data(), {});
    f32 co = 0, s = 0, wantS, wantC;
    EvalCurveAngle(c, {}, &co, &s);
    SinCos(k.reduced, &wantS, &wantC);
    EXPECT_EQ(co, wantC) << k.angle;
    EXPECT_EQ(s, wantS) << k.angle;
  }
}

TEST(ParticleCurve, DestinationsFollowReferenceRules) {
  const Record rec;
  const S_FLOAT_VECTOR4 marker{-1, -2, -3, -4};
  auto vec = [&](const std::string& text, S_FLOAT_VECTOR4* dst) {
    const CurveProgram p(text);
    S_CURVE_CURSOR c = MakeCurveCursor(SpanOf(p), p.Data(), {});
    const S_FLOAT_VECTOR4* r = EvalCurveVector(c, ContextOf(rec), dst);
    EXPECT_FALSE(c.fault) << text;
    return *r;
  };
  // V0 copies a reference into the destination; V2 returns the field in place.
  S_FLOAT_VECTOR4 dst = marker;
  S_FLOAT_VECTOR4 r = vec("V0 V1 < 1 2 3 4 >", &dst);
  EXPECT_EQ(dst.x, 1.0f);
  EXPECT_EQ(r.w, 4.0f);
  dst = marker;
  r = vec("V2 #16", &dst);
  EXPECT_EQ(r.x, 14.0f);
  EXPECT_EQ(dst.x, -1.0f);

  // A store of a reference leaves its register; wrapped in V0 it copies.
  CurveRegisters().v[1] = marker;
  vec("V36 T1 V1 < 5 6 7 8 > V25", &dst);
  EXPECT_EQ(CurveRegisters().v[1].x, -1.0f);
  r = vec("V36 T1 V0 V1 < 5 6 7 8 > V25", &dst);
  EXPECT_EQ(CurveRegisters().v[1].x, 5.0f);
  EXPECT_EQ(r.w, 8.0f);

  auto mat = [&](const std::string& text, S_FLOAT_MATRIX44* dst) {
    const CurveProgram p(text);
    S_CURVE_CURSOR c = MakeCurveCursor(SpanOf(p), p.Data(), {});
    const S_FLOAT_MATRIX44* m = EvalCurveMatrix(c, ContextOf(rec), dst);
    EXPECT_FALSE(c.fault) << text;
    return *m;
  };
  S_FLOAT_MATRIX44 m{};
  for (auto& row : m.m) row[0] = row[1] = row[2] = row[3] = 9.0f;
  // M12: a reference row stays, a V0 row is written.
  mat("M12 V1 < 1 1 1 1 > V0 V1 < 2 2 2 2 > V19 S0 3.0 S0 3.0 S0 3.0 3.0 V0 V2 #0", &m);
  EXPECT_EQ(m.m[0][0], 9.0f);
  EXPECT_EQ(m.m[1][0], 2.0f);
  EXPECT_EQ(m.m[2][3], 3.0f);
  EXPECT_EQ(m.m[3][1], 11.0f);
  // M10 of a singular matrix leaves the destination.
  S_FLOAT_MATRIX44 before = m;
  mat("M10 M1 < 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 >", &m);
  EXPECT_EQ(std::memcmp(&m, &before, sizeof m), 0);
  // M10 of a scale-2 matrix halves.
  const S_FLOAT_MATRIX44 inv = mat("M10 M0 M1 < 2 0 0 0 0 2 0 0 0 0 2 0 4 0 0 1 >", &m);
  EXPECT_FLOAT_EQ(inv.m[0][0], 0.5f);
  EXPECT_FLOAT_EQ(inv.m[3][0], -2.0f);
  // V11 with a translation literal.
  r = vec("V11 V1 < 1 2 3 1 > M1 < 1 0 0 0 0 1 0 0 0 0 1 0 10 20 30 1 >", &dst);
  EXPECT_EQ(r.x, 11.0f);
  EXPECT_EQ(r.z, 33.0f);
  // V17: x about z by a quarter turn gives y.
  r = vec("V17 V1 < 1 0 0 5 > V1 < 0 0 1 0 > A0 0.0 1.0", &dst);
  EXPECT_NEAR(r.y, 1.0f, 1e-6f);
  EXPECT_EQ(r.w, 5.0f);
  // A vector select takes its default when nothing exceeds x.
  r = vec("V22 S0 3.0 #1 [ 1.0 [ V1 < 1 1 1 1 > ] V1 < 7 7 7 7 > ]", &dst);
  EXPECT_EQ(r.x, 7.0f);
}

// Streams the loader must refuse; each also evaluates without harm.
TEST(ParticleCurve, VerifierRejectsMalformedStreams) {
  struct Case {
    ECurveKind kind;
    std::string text;
    bool valid;
  };
  std::string deep63, deep64;
  for (int i = 0; i < 63; ++i) deep63 += "S7 ";
  deep64 = deep63 + "S7 ";
  const Case cases[] = {
      {ECurveKind::Scalar, "S0 1.0", true},
      {ECurveKind::Scalar, "S48", false},
      {ECurveKind::Vector, "V40", false},
      {ECurveKind::Matrix, "M20", false},
      {ECurveKind::Angle, "A4", false},
      {ECurveKind::Store, "T6", false},
      {ECurveKind::Address, "P5", false},
      {ECurveKind::Scalar, "S6 #0 S1 #0", false},
      {ECurveKind::Scalar, "S6 #9 S0 1 S0 1 S0 1 S0 1 S0 1 S0 1 S0 1 S0 1 S0 1 S1 #0", false},
      {ECurveKind::Scalar, "S6 #8 S0 1 S0 1 S0 1 S0 1 S0 1 S0 1 S0 1 S0 1 S1 #28", true},
      {ECurveKind::Scalar, "S30 S0 1.0 #0", false},
      {ECurveKind::Scalar, "S31 S0 1.0 #0 0.0 5.0", false},
      {ECurveKind::Scalar, "S46 S0 1.0 1.0 #0 1.0 1.0", false},
      {ECurveKind::Scalar, "S30 S0 1.0 #4 0.0 1.0", false},  // keys past the end
      {ECurveKind::Scalar, "S27 S0 1.0 #9 S0 1.0", false},    // block past the end
      {ECurveKind::Scalar, "S27 S0 1.0 #1 S0 1.0", false},    // body past its block
      {ECurveKind::Scalar, "S28 S0 1.0 #1 [ 1.0 [ S0 1.0 ] S0 2.0 ]", true},
      {ECurveKind::Scalar, "S28 S0 1.0 #1 [ 1.0 #7 S0 1.0 ] S0 2.0", false},
      {ECurveKind::Scalar, "S28 S0 1.0 #1 [ 1.0 [ S99 ] S0 2.0 ]", false},  // an untaken case is checked too
      {ECurveKind::Scalar, "S10 S0 1.0", false},                               // truncated
      {ECurveKind::Vector, "V1 #4096", false},                                 // literal outside
      {ECurveKind::Scalar, deep63 + "S0 1.0", true},
      {ECurveKind::Scalar, deep64 + "S0 1.0", false},
      {ECurveKind::Scalar, "S39 V38 P1 #0", true},
      {ECurveKind::Matrix, "M6 M3 V1 < 0 0 1 0 > A1 S0 1.0", true},
  };
  for (const Case& k : cases) {
    const CurveProgram p(k.text);
    const S_CURVE_SPAN span{p.Data(), p.Data() + p.CodeWords() * 4 + (p.Size() - p.CodeWords() * 4)};
    const u8* end = VerifyCurveStream(k.kind, span, p.Data());
    EXPECT_EQ(end != nullptr, k.valid) << k.text;
    if (end) {
      EXPECT_EQ(end, p.Data() + p.CodeWords() * 4) << k.text;
    }
    // Evaluation of the same words stays inside them.
    S_CURVE_CURSOR c = MakeCurveCursor(span, p.Data(), {});
    S_FLOAT_VECTOR4 v{};
    S_FLOAT_MATRIX44 m{};
    f32 a, b;
    switch (k.kind) {
      case ECurveKind::Scalar: (void)EvalCurveScalar(c, {}); break;
      case ECurveKind::Vector: (void)EvalCurveVector(c, {}, &v); break;
      case ECurveKind::Matrix: (void)EvalCurveMatrix(c, {}, &m); break;
      case ECurveKind::Angle: EvalCurveAngle(c, {}, &a, &b); break;
      case ECurveKind::Store: ExecCurveStore(c, {}); break;
      case ECurveKind::Address: (void)EvalCurveAddress(c, {}); break;
    }
    EXPECT_LE(c.pc, span.end);
  }
}

TEST(ParticleCurve, VerifyDoesNotTouchSharedState) {
  const CurveProgram p("S44 T2 V0 V1 < 1 2 3 4 > S2 1.0 1.0");
  CurveRegisters().v[2] = {0, 0, 0, 0};
  SetEffectRandomState(77);
  ASSERT_NE(VerifyCurveStream(ECurveKind::Scalar, SpanOf(p), p.Data()), nullptr);
  EXPECT_EQ(CurveRegisters().v[2].x, 0.0f);
  EXPECT_EQ(GetEffectRandomState(), 77u);
}

// Vector sources are called only through registered tables.
void FillSeven(const void*, S_FLOAT_VECTOR4* dst) { *dst = {7, 7, 7, 7}; }
TEST(ParticleCurve, VectorSourceNeedsARegisteredTable) {
  alignas(16) static const CurveVectorSourceFill table[3] = {nullptr, nullptr, FillSeven};
  struct alignas(16) Source {
    u64 first = 0;
    u64 ops = 0;
    u64 pad = 0;
  } src;
  src.ops = reinterpret_cast<uintptr_t>(&table[0]);
  const CurveProgram p("V38 P1 #0");
  const auto* b = reinterpret_cast<const u8*>(&src);
  const S_CURVE_CONTEXT ctx{b, {b, b + sizeof src}};
  S_FLOAT_VECTOR4 dst{1, 1, 1, 1};
  S_CURVE_CURSOR c = MakeCurveCursor(SpanOf(p), p.Data(), ctx.span);
  EXPECT_EQ(EvalCurveVector(c, ctx, &dst)->x, 1.0f);
  RegisterCurveVectorSourceTable(&table[0]);
  c = MakeCurveCursor(SpanOf(p), p.Data(), ctx.span);
  EXPECT_EQ(EvalCurveVector(c, ctx, &dst)->x, 7.0f);
  ClearCurveVectorSourceTables();
}

// The modules' curve tables run whole streams inside a scope only.
TEST(ParticleCurve, ModuleTablesEvaluateInsideAScope) {
  const CurveProgram p("S10 S0 1.0 S1 #4");  // the opcode word first, then its data
  const Record rec;
  f32 out = 0;
  const auto* ops = p.Data() + 4;
  EXPECT_FALSE(EvaluateScalarCurve(10, ops, &rec, &out));
  {
    const auto* r = reinterpret_cast<const u8*>(&rec);
    CCurveScope scope(SpanOf(p), {r, r + sizeof rec});
    ASSERT_TRUE(EvaluateScalarCurve(10, ops, &rec, &out));
    EXPECT_EQ(out, 12.0f);
    EXPECT_FALSE(EvaluateScalarCurve(99, ops, &rec, &out));
  }
  EXPECT_EQ(CurrentCurveScope(), nullptr);
}

}  // namespace
}  // namespace orgl
