#pragma once
// The two kinds of curves the particle modules evaluate: time curves (a
// small record with a kind, evaluated at a time) and byte-code curves (an
// opcode and its data, evaluated on a context record). Their evaluators
// belong to the particle effect's own code; the modules reach them through
// these tables. A time curve of an unknown kind keeps the current value.
// Byte-code curves run whole (particle_curve.h) inside a CCurveScope that
// names the body they lie in; outside one only the scalar opcodes 0 (a
// constant) and 2 (a + b x a signed random unit) evaluate.
#include "engine/core/maths.h"
#include "platform/types.h"

namespace orgl {

// A time-curve record: kind at +4, begun flag at +12, parameters after.
constexpr u32 kTimeCurveKindOffset = 4;
constexpr u32 kTimeCurveBegunOffset = 12;
// Bytes of a time-curve record the modules may hand on (seven parameters).
constexpr u32 kTimeCurveRecordSize = 44;

struct S_TIME_CURVE_ROW {
  f32 (*evaluate)(void* curve, f32 current, f32 t, f32 step);
  f32 (*evaluateScaled)(void* curve, f32 current, f32 t, f32 scale, f32 step);
  bool (*busy)(void* curve, f32 t);  // true while the curve still changes
  void (*begin)(void* curve);
  void (*end)(void* curve);
};

// Installs the table of time-curve kinds (rows stay owned by the caller and
// must outlive every effect); null restores the built-in behaviour.
void SetTimeCurveOperations(const S_TIME_CURVE_ROW* rows, u32 count);

f32 TimeCurveEvaluate(void* curve, f32 current, f32 t, f32 step);
f32 TimeCurveEvaluateScaled(void* curve, f32 current, f32 t, f32 scale, f32 step);
bool TimeCurveBusy(void* curve, f32 t);
// Begin only while the curve's begun flag is 0, then set it; end only while
// it is 1, then clear it.
void BeginTimeCurveOnce(void* curve);
void EndTimeCurveOnce(void* curve);

// Byte-code curve entries: opcode, its data, the record the code may read.
// Each returns false when it does not know the opcode (nothing written).
struct S_CURVE_EVALUATORS {
  bool (*scalar)(i32 opcode, const void* data, const void* context, f32* out);
  bool (*vector)(i32 opcode, const void* data, const void* context, S_FLOAT_VECTOR4* out);
  bool (*matrix)(i32 opcode, const void* data, const void* context, S_FLOAT_MATRIX44* out);
};
// Null restores the built-in evaluators.
void SetCurveEvaluators(const S_CURVE_EVALUATORS* evaluators);

[[nodiscard]] bool EvaluateScalarCurve(i32 opcode, const void* data, const void* context, f32* out);
[[nodiscard]] bool EvaluateVectorCurve(i32 opcode, const void* data, const void* context, S_FLOAT_VECTOR4* out);
[[nodiscard]] bool EvaluateMatrixCurve(i32 opcode, const void* data, const void* context, S_FLOAT_MATRIX44* out);

// Bytes of curve data the built-in scalar opcodes read.
constexpr u32 kBuiltInCurveDataSize = 8;

}  // namespace orgl
