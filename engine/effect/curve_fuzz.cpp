// Curve byte code from file bytes: the first byte picks the expression kind,
// the rest are the words. The verifier must answer without a fault; the
// evaluator runs every stream (verified or not) on a fixed context and must
// stay inside the words and the context.
#include <cstring>
#include <vector>

#include "engine/effect/particle_curve.h"
#include "tools/fixtures/effect_body.h"
#include "tools/testing/fuzz.h"

namespace {

struct alignas(16) Context {
  f32 f[32];
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace orgl;
  if (size < 1) return 0;
  const auto kind = static_cast<ECurveKind>(data[0] % 6);
  // Words in their own exact-size, 16-byte aligned block.
  std::vector<S_FLOAT_VECTOR4> storage((size - 1 + 15) / 16 + 1);
  auto* words = reinterpret_cast<u8*>(storage.data());
  if (size > 1) std::memcpy(words, data + 1, size - 1);
  const S_CURVE_SPAN span{words, words + size - 1};
  Context ctxRecord;
  for (u32 i = 0; i < 32; ++i) ctxRecord.f[i] = static_cast<f32>(i) * 0.5f - 3.0f;
  const auto* b = reinterpret_cast<const u8*>(&ctxRecord);
  const S_CURVE_CONTEXT ctx{b, {b, b + sizeof ctxRecord}};

  const u8* end = VerifyCurveStream(kind, span, words);
  if (end && (end < span.begin || end > span.end)) __builtin_trap();

  S_CURVE_CURSOR c = MakeCurveCursor(span, words, ctx.span);
  S_FLOAT_VECTOR4 v{};
  S_FLOAT_MATRIX44 m{};
  f32 x = 0, y = 0;
  volatile f32 sink = 0;
  switch (kind) {
    case ECurveKind::Scalar: sink = EvalCurveScalar(c, ctx); break;
    case ECurveKind::Vector: sink = EvalCurveVector(c, ctx, &v)->x; break;
    case ECurveKind::Matrix: sink = EvalCurveMatrix(c, ctx, &m)->m[3][3]; break;
    case ECurveKind::Angle: EvalCurveAngle(c, ctx, &x, &y); sink = x + y; break;
    case ECurveKind::Store: ExecCurveStore(c, ctx); sink = CurveRegisters().v[0].x; break;
    case ECurveKind::Address: sink = EvalCurveAddress(c, ctx) ? 1.0f : 0.0f; break;
  }
  (void)sink;
  if (c.pc < span.begin || c.pc > span.end) __builtin_trap();
  if (end && !c.fault && c.pc != end) __builtin_trap();  // verified streams end where the verifier said
  return 0;
}

std::vector<std::vector<std::uint8_t>> TalvFuzzSeeds() {
  struct Seed {
    u8 kind;
    const char* text;
  };
  const Seed seeds[] = {
      {0, "S30 S1 #8 #3 0.0 10.0 1.0 20.0 2.0 40.0"},
      {0, "S31 S0 1.5 #2 1.0 2.0 5.0 1.0 0.0 0.0 3.0 7.0 2.0 1.0 0.0 99.0"},
      {0, "S28 S0 0.5 #2 [ 1.0 [ S0 10.0 ] 2.0 [ S0 20.0 ] S0 30.0 ]"},
      {0, "S6 #2 S0 2.0 S1 #4 S46 S1 #0 1.0 #3 1.0 2.0"},
      {0, "S44 T0 V0 V1 < 1 2 3 4 > S40 V24"},
      {1, "V11 V1 < 1 2 3 1 > M1 < 1 0 0 0 0 1 0 0 0 0 1 0 10 20 30 1 >"},
      {1, "V18 V2 #16 V1 < 0 0 1 0 > V2 #32 A1 S1 #0"},
      {2, "M6 M10 M0 M2 #0 V1 < 0 0 1 0 > A2 V2 #0 V2 #16"},
      {2, "M12 V0 V24 V19 S0 1.0 S0 2.0 S0 3.0 4.0 V0 V2 #0 V0 V2 #64"},
      {3, "A1 S0 7.0"},
      {4, "T4 M4 M3 M8 V1 < 2 2 2 1 >"},
      {5, "P2 #0 P4 #4"},
  };
  std::vector<std::vector<std::uint8_t>> out;
  for (const Seed& s : seeds) {
    const talv::fixtures::CurveProgram p(s.text);
    std::vector<u8> bytes{s.kind};
    const std::vector<u8> body = p.Bytes();
    bytes.insert(bytes.end(), body.begin(), body.end());
    out.push_back(std::move(bytes));
  }
  return out;
}
