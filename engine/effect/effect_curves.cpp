/*
 * Evaluates curves through tables that can be installed at run time. A time curve carries a kind
 * word that picks its row of functions, and a curve without a row leaves its value unchanged.
 * Scalar, vector and matrix curves go to the installed evaluators or, without any, to the built-in
 * ones, which run the byte code within the current curve scope.
 */
#include "engine/effect/effect_curves.h"

#include <atomic>
#include <cstring>

#include "engine/effect/effect_noise.h"
#include "engine/effect/particle_curve.h"

namespace orgl {
namespace {

// Installed once at start-up, read by every effect thread.
std::atomic<const S_TIME_CURVE_ROW*> g_timeCurveRows{nullptr};
std::atomic<u32> g_timeCurveCount{0};
std::atomic<const S_CURVE_EVALUATORS*> g_curveEvaluators{nullptr};

// Copied bytewise because curve data is a raw block that need not be aligned for a u32.
u32 CurveWord(const void* curve, u32 at) {
  u32 v;
  std::memcpy(&v, static_cast<const u8*>(curve) + at, sizeof v);
  return v;
}
void SetCurveWord(void* curve, u32 at, u32 v) { std::memcpy(static_cast<u8*>(curve) + at, &v, sizeof v); }

// Null when no table is installed or the kind is outside it; with 4 rows, kinds 0 to 3 are
// accepted.
const S_TIME_CURVE_ROW* RowOfCurve(const void* curve) {
  const S_TIME_CURVE_ROW* rows = g_timeCurveRows.load(std::memory_order_acquire);
  const u32 count = g_timeCurveCount.load(std::memory_order_acquire);
  const u32 kind = CurveWord(curve, kTimeCurveKindOffset);
  return rows && kind < count ? &rows[kind] : nullptr;
}

f32 CurveF32(const void* data, u32 at) {
  f32 v;
  std::memcpy(&v, static_cast<const u8*>(data) + at, sizeof v);
  return v;
}

// Inside a curve scope (the particle effect's updates) the whole byte code
// runs, bounded by the scope's body; the context reads inside the body or the
// scope's records, else reads 0. Outside a scope only the two scalar leaves
// that need no further bytes evaluate.
bool ScopedCursor(const void* data, const void* context, S_CURVE_CURSOR* c, S_CURVE_CONTEXT* ctx) {
  const CCurveScope* scope = CurrentCurveScope();
  // Data outside the scope's body has no known end to bound the cursor, so it counts as unscoped.
  if (!scope || !scope->data.Holds(data, 0)) return false;
  *c = MakeCurveCursor(scope->data, data, scope->records);
  const auto* base = static_cast<const u8*>(context);
  ctx->base = base;
  if (scope->data.Holds(base, 0)) {
    ctx->span = scope->data;
  } else if (scope->records.Holds(base, 0)) {
    ctx->span = scope->records;
  } else {
    ctx->span = {};
  }
  return true;
}

// On false the output is left untouched, so a caller can keep a default in it.
bool BuiltInScalar(i32 opcode, const void* data, const void* context, f32* out) {
  S_CURVE_CURSOR c;
  S_CURVE_CONTEXT ctx;
  if (ScopedCursor(data, context, &c, &ctx)) {
    const f32 v = EvalCurveScalarOp(static_cast<u32>(opcode), c, ctx);
    // A fault means the byte code could not be run properly, so the value is dropped.
    if (c.fault) return false;
    *out = v;
    return true;
  }
  switch (opcode) {
    case 0:
      *out = CurveF32(data, 0);
      return true;
    case 2:
      *out = CurveF32(data, 0) + CurveF32(data, 4) * EffectRandomSigned();
      return true;
    default:
      return false;
  }
}
bool BuiltInVector(i32 opcode, const void* data, const void* context, S_FLOAT_VECTOR4* out) {
  S_CURVE_CURSOR c;
  S_CURVE_CONTEXT ctx;
  // Unlike scalars, vectors have no fallback outside a scope.
  if (!ScopedCursor(data, context, &c, &ctx)) return false;
  S_FLOAT_VECTOR4 v{};
  // The result may lie somewhere other than in v, so it is copied through the returned pointer
  // once the fault test has passed.
  const S_FLOAT_VECTOR4* r = EvalCurveVectorOp(static_cast<u32>(opcode), c, ctx, &v);
  if (c.fault) return false;
  *out = *r;
  return true;
}
bool BuiltInMatrix(i32 opcode, const void* data, const void* context, S_FLOAT_MATRIX44* out) {
  S_CURVE_CURSOR c;
  S_CURVE_CONTEXT ctx;
  if (!ScopedCursor(data, context, &c, &ctx)) return false;
  S_FLOAT_MATRIX44 m{};
  const S_FLOAT_MATRIX44* r = EvalCurveMatrixOp(static_cast<u32>(opcode), c, ctx, &m);
  if (c.fault) return false;
  *out = *r;
  return true;
}
constexpr S_CURVE_EVALUATORS kBuiltIn = {BuiltInScalar, BuiltInVector, BuiltInMatrix};

const S_CURVE_EVALUATORS& Evaluators() {
  const S_CURVE_EVALUATORS* e = g_curveEvaluators.load(std::memory_order_acquire);
  return e ? *e : kBuiltIn;
}

}  // namespace

// The rows are kept by pointer, not copied, so they must outlive their use. Null rows also set the
// count to 0, which turns off the lookup.
void SetTimeCurveOperations(const S_TIME_CURVE_ROW* rows, u32 count) {
  g_timeCurveCount.store(rows ? count : 0, std::memory_order_release);
  g_timeCurveRows.store(rows, std::memory_order_release);
}

f32 TimeCurveEvaluate(void* curve, f32 current, f32 t, f32 step) {
  const S_TIME_CURVE_ROW* row = RowOfCurve(curve);
  return row ? row->evaluate(curve, current, t, step) : current;
}

f32 TimeCurveEvaluateScaled(void* curve, f32 current, f32 t, f32 scale, f32 step) {
  const S_TIME_CURVE_ROW* row = RowOfCurve(curve);
  return row ? row->evaluateScaled(curve, current, t, scale, step) : current;
}

// A curve without a row is never busy, so it cannot hold up whoever waits for it.
bool TimeCurveBusy(void* curve, f32 t) {
  const S_TIME_CURVE_ROW* row = RowOfCurve(curve);
  return row && row->busy(curve, t);
}

// The begun word in the curve itself makes repeated calls harmless: 0 becomes 1 here, and
// EndTimeCurveOnce turns it back to 0, after which the curve can begin again.
void BeginTimeCurveOnce(void* curve) {
  if (CurveWord(curve, kTimeCurveBegunOffset) != 0) return;
  if (const S_TIME_CURVE_ROW* row = RowOfCurve(curve)) row->begin(curve);
  SetCurveWord(curve, kTimeCurveBegunOffset, 1);
}

void EndTimeCurveOnce(void* curve) {
  if (CurveWord(curve, kTimeCurveBegunOffset) != 1) return;
  if (const S_TIME_CURVE_ROW* row = RowOfCurve(curve)) row->end(curve);
  SetCurveWord(curve, kTimeCurveBegunOffset, 0);
}

// Null brings back the built-in evaluators. A table must fill all three entries, since they are
// called without a null test.
void SetCurveEvaluators(const S_CURVE_EVALUATORS* evaluators) {
  g_curveEvaluators.store(evaluators, std::memory_order_release);
}

// False means no value was produced; the meaning of the opcode is up to the evaluators in force.
bool EvaluateScalarCurve(i32 opcode, const void* data, const void* context, f32* out) {
  return Evaluators().scalar(opcode, data, context, out);
}
bool EvaluateVectorCurve(i32 opcode, const void* data, const void* context, S_FLOAT_VECTOR4* out) {
  return Evaluators().vector(opcode, data, context, out);
}
bool EvaluateMatrixCurve(i32 opcode, const void* data, const void* context, S_FLOAT_MATRIX44* out) {
  return Evaluators().matrix(opcode, data, context, out);
}

}  // namespace orgl
