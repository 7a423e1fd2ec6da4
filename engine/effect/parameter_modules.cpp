// ParticleModuleOperations: the 34 parameter-module kinds. Each reads a
// time-like value from the context record, turns it through a time curve, a
// byte-code curve or a list of keyed impulses, and writes or adds the result
// at a byte offset in the target record. Wrapper kinds embed a second module
// at +16 and post-process what it wrote.
#include <cassert>
#include <cmath>
#include <cstring>

#include "engine/core/maths.h"
#include "engine/effect/effect_container.h"
#include "engine/effect/effect_curves.h"
#include "engine/effect/effect_element.h"
#include "engine/effect/effect_shape.h"
#include "engine/effect/particle_envelope.h"
#include "engine/scene/camera.h"

namespace orgl {
namespace {

// Module records are read as raw bytes at fixed offsets, since the same bytes mean different
// things for different kinds. The word at 28, for instance, is a key count, a byte-code selector
// or a period.
u8* ModBytes(S_PARTICLE_MODULE* m) { return reinterpret_cast<u8*>(m); }
i32 ModI32(S_PARTICLE_MODULE* m, u32 at) { return LoadField<i32>(ModBytes(m) + at); }
f32 ModF32(S_PARTICLE_MODULE* m, u32 at) { return LoadField<f32>(ModBytes(m) + at); }
u8* At(void* record, i32 offset) { return static_cast<u8*>(record) + offset; }
f32 F32At(void* record, i32 offset) { return LoadField<f32>(At(record, offset)); }
void SetF32At(void* record, i32 offset, f32 v) { StoreField(At(record, offset), v); }

// The embedded module starts where a plain module keeps its source offset, so a wrapper has no
// source, life or scale fields of its own; only its header and target offset are usable.
S_PARTICLE_MODULE* Embedded(S_PARTICLE_MODULE* m) {
  return reinterpret_cast<S_PARTICLE_MODULE*>(ModBytes(m) + kModuleSource);
}
void* Curve(S_PARTICLE_MODULE* m) { return ModBytes(m) + kModuleData; }

// The module stores byte offsets, not values: the source offset counts from the context record,
// while the target, life and scale offsets count from the target record.
f32 Source(S_PARTICLE_MODULE* m, void* context) { return F32At(context, ModI32(m, kModuleSource)); }
f32 Current(S_PARTICLE_MODULE* m, void* target) { return F32At(target, ModI32(m, kModuleTarget)); }
void SetCurrent(S_PARTICLE_MODULE* m, void* target, f32 v) { SetF32At(target, ModI32(m, kModuleTarget), v); }
f32 LifeAt20(S_PARTICLE_MODULE* m, void* target) { return F32At(target, ModI32(m, kModuleLife)); }
f32 ScaleAt24(S_PARTICLE_MODULE* m, void* target) { return F32At(target, ModI32(m, kModuleScale)); }

// What a float-to-integer conversion of the machine gives: toward zero, and
// the integer indefinite value (low byte 0) for anything out of range.
u8 TruncatedLowByte(f32 v) {
  // The test is negated so that NaN fails it too and gives 0. Values within range wrap instead of
  // clamping: 127.5 gives 127, 300.7 gives 44 and -1 gives 255.
  if (!(std::fabs(v) < 2147483648.0f)) return 0;
  return static_cast<u8>(static_cast<u32>(static_cast<i32>(v)));
}

// A source wrapped into [0, P). A zero or non-finite period leaves it.
f32 WrapPeriod(f32 src, f32 period) {
  if (period == 0.0f || !std::isfinite(period)) return src;
  // Using floor brings negative sources into the range as well: -0.5 with period 2 gives -0.5 + 2
  // = 1.5.
  return src - std::floor(src / period) * period;
}

u32 KeyCount(S_PARTICLE_MODULE* m) { return LoadField<u32>(ModBytes(m) + kModuleWord28); }
f32 KeyTime(S_PARTICLE_MODULE* m, u32 i) { return ModF32(m, kModuleData + i * kModuleKeyBytes); }
f32 KeyValue(S_PARTICLE_MODULE* m, u32 i) { return ModF32(m, kModuleData + i * kModuleKeyBytes + 4); }

// Sum of key values with from <= time < to; keys are sorted by time.
f32 KeySum(S_PARTICLE_MODULE* m, f32 from, f32 to) {
  // The interval is half open so that consecutive steps share a boundary without firing a key
  // twice. With steps of 0.5 from 1.0, a key at 1.5 is left out of the first step and counted in
  // the second.
  f32 sum = 0.0f;
  const u32 n = KeyCount(m);
  for (u32 i = 0; i < n; ++i) {
    const f32 t = KeyTime(m, i);
    // Stopping at the first late key relies on the sort order; an unsorted list would lose the
    // keys behind it.
    if (t >= to) break;
    if (t >= from) sum += KeyValue(m, i);
  }
  return sum;
}
bool KeysAhead(S_PARTICLE_MODULE* m, f32 src) {
  const u32 n = KeyCount(m);
  // Looking at the last key is enough because the keys are sorted. A key exactly at the source
  // still counts as ahead, matching the inclusive lower bound of KeySum.
  return n != 0 && KeyTime(m, n - 1) >= src;
}
f32 PeriodicKeySum(S_PARTICLE_MODULE* m, f32 src, f32 dt) {
  // The period of keyed kinds sits in the scale slot, because the word at 28 already holds their
  // key count.
  const f32 period = ModF32(m, kModuleScale);
  const f32 u = WrapPeriod(src, period);
  f32 sum = KeySum(m, u, u + dt);
  // A step that runs past the end of the period continues from its start. With period 2, source
  // 3.75 and dt 0.5, u is 1.75, and the second sum covers 0 to 0.25.
  if (u + dt > period) sum += KeySum(m, 0.0f, u + dt - period);
  return sum;
}

// Shared columns.
void NoModuleCall(S_PARTICLE_MODULE*) {}
void NoReset(S_PARTICLE_MODULE*, S_EFFECT_ELEMENT*) {}
// Used by the kinds whose result has no end in time, such as byte code and periodic curves.
bool AlwaysBusy(S_PARTICLE_MODULE*, void*, void*) { return true; }
bool NeverBusy(S_PARTICLE_MODULE*, void*, void*) { return false; }
void CurveBegin(S_PARTICLE_MODULE* m) { BeginTimeCurveOnce(Curve(m)); }
void CurveEnd(S_PARTICLE_MODULE* m) { EndTimeCurveOnce(Curve(m)); }
// Byte-code kinds only make sure of the noise tables here and keep nothing to undo, so their end
// column is empty.
void NoiseBegin(S_PARTICLE_MODULE*) { EnsureNoiseTablesA(); }

// Kinds 0-3.
void ApplyCurve(S_PARTICLE_MODULE* m, void* t, void* c, f32 dt) {
  // The target's present value goes into the evaluation along with the source, and the result
  // replaces it.
  SetCurrent(m, t, TimeCurveEvaluate(Curve(m), Current(m, t), Source(m, c), dt));
}
bool BusyCurve(S_PARTICLE_MODULE* m, void*, void* c) { return TimeCurveBusy(Curve(m), Source(m, c)); }
void ApplyCurveOverLife(S_PARTICLE_MODULE* m, void* t, void* c, f32 dt) {
  // Source and step are both divided by the life so that the curve runs over a fraction of it:
  // source 1 and dt 0.1 with life 4 become 0.25 and 0.025. The busy test divides the same way and
  // has to stay in step.
  const f32 life = LifeAt20(m, t);
  SetCurrent(m, t, TimeCurveEvaluate(Curve(m), Current(m, t), Source(m, c) / life, dt / life));
}
bool BusyCurveOverLife(S_PARTICLE_MODULE* m, void* t, void* c) {
  return TimeCurveBusy(Curve(m), Source(m, c) / LifeAt20(m, t));
}
void ApplyCurveScaled(S_PARTICLE_MODULE* m, void* t, void* c, f32 dt) {
  // The scale is read from the target record on every call, so a value written there by an earlier
  // module takes effect at once.
  SetCurrent(m, t, TimeCurveEvaluateScaled(Curve(m), Current(m, t), Source(m, c), ScaleAt24(m, t), dt));
}
void ApplyCurveScaledOverLife(S_PARTICLE_MODULE* m, void* t, void* c, f32 dt) {
  const f32 life = LifeAt20(m, t);
  SetCurrent(m, t,
             TimeCurveEvaluateScaled(Curve(m), Current(m, t), Source(m, c) / life, ScaleAt24(m, t), dt / life));
}

// Kinds 4 and 6.
void ApplyScalarCode(S_PARTICLE_MODULE* m, void* t, void* c, f32) {
  f32 v;
  // When the evaluation fails, v was not set and the target keeps its old value.
  if (EvaluateScalarCurve(ModI32(m, kModuleWord28), Curve(m), c, &v)) SetCurrent(m, t, v);
}
void ApplyScalarCodeRate(S_PARTICLE_MODULE* m, void* t, void* c, f32 dt) {
  f32 v;
  // The curve gives a rate here, which is integrated over the step: a current 2 with rate 3 and dt
  // 0.5 becomes 3.5.
  if (EvaluateScalarCurve(ModI32(m, kModuleWord28), Curve(m), c, &v)) SetCurrent(m, t, Current(m, t) + v * dt);
}

// Kinds 5, 14, 15, 16.
void ApplyKeys(S_PARTICLE_MODULE* m, void* t, void* c, f32 dt) {
  const f32 src = Source(m, c);
  // The sum replaces the target instead of adding to it, so a step without a key stores 0.
  SetCurrent(m, t, KeySum(m, src, src + dt));
}
bool BusyKeys(S_PARTICLE_MODULE* m, void*, void* c) { return KeysAhead(m, Source(m, c)); }
void ApplyKeysScaled(S_PARTICLE_MODULE* m, void* t, void* c, f32 dt) {
  const f32 src = Source(m, c);
  // The life slot serves as a plain multiplier in the keyed kinds; nothing is divided by it.
  SetCurrent(m, t, KeySum(m, src, src + dt) * LifeAt20(m, t));
}
void ApplyPeriodicKeys(S_PARTICLE_MODULE* m, void* t, void* c, f32 dt) {
  SetCurrent(m, t, PeriodicKeySum(m, Source(m, c), dt));
}
void ApplyPeriodicKeysScaled(S_PARTICLE_MODULE* m, void* t, void* c, f32 dt) {
  SetCurrent(m, t, PeriodicKeySum(m, Source(m, c), dt) * LifeAt20(m, t));
}

// Kinds 9-12: periodic time curves.
f32 Period(S_PARTICLE_MODULE* m) { return ModF32(m, kModuleWord28); }
void ApplyPeriodic(S_PARTICLE_MODULE* m, void* t, void* c, f32 dt) {
  SetCurrent(m, t, TimeCurveEvaluate(Curve(m), Current(m, t), WrapPeriod(Source(m, c), Period(m)), dt));
}
void ApplyPeriodicOverLife(S_PARTICLE_MODULE* m, void* t, void* c, f32 dt) {
  const f32 life = LifeAt20(m, t);
  // The division comes before the wrap, so the period is measured in lives: source 3 with life 2
  // and period 1 gives 1.5, then 0.5.
  SetCurrent(m, t,
             TimeCurveEvaluate(Curve(m), Current(m, t), WrapPeriod(Source(m, c) / life, Period(m)), dt / life));
}
void ApplyPeriodicScaled(S_PARTICLE_MODULE* m, void* t, void* c, f32 dt) {
  const f32 scale = ScaleAt24(m, t);
  const f32 u = WrapPeriod(Source(m, c), Period(m));
  // The stored value carries the scale, so it is divided out before the curve sees it and
  // multiplied back into the result. The scale must therefore not be 0.
  SetCurrent(m, t, TimeCurveEvaluate(Curve(m), Current(m, t) / scale, u, dt) * scale);
}
void ApplyPeriodicScaledOverLife(S_PARTICLE_MODULE* m, void* t, void* c, f32 dt) {
  const f32 scale = ScaleAt24(m, t);
  const f32 life = LifeAt20(m, t);
  const f32 u = WrapPeriod(Source(m, c) / life, Period(m));
  SetCurrent(m, t, TimeCurveEvaluate(Curve(m), Current(m, t) / scale, u, dt / life) * scale);
}

// Kinds 17-20 and 26: vector and matrix byte code.
void ApplyVectorCode(S_PARTICLE_MODULE* m, void* t, void* c, f32) {
  S_FLOAT_VECTOR4 v;
  // The code writes all four floats at the target, so the record needs 16 bytes there even if only
  // three are of interest.
  if (EvaluateVectorCurve(ModI32(m, kModuleWord28), Curve(m), c, &v)) StoreField(At(t, ModI32(m, kModuleTarget)), v);
}
void ApplyVectorCodeRate(S_PARTICLE_MODULE* m, void* t, void* c, f32 dt) {
  S_FLOAT_VECTOR4 v;
  // A failed evaluation leaves the vector as it was, the same as for the scalar kinds.
  if (!EvaluateVectorCurve(ModI32(m, kModuleWord28), Curve(m), c, &v)) return;
  u8* at = At(t, ModI32(m, kModuleTarget));
  S_FLOAT_VECTOR4 cur = LoadField<S_FLOAT_VECTOR4>(at);
  cur = {cur.x + v.x * dt, cur.y + v.y * dt, cur.z + v.z * dt, cur.w + v.w * dt};
  StoreField(at, cur);
}
void ApplyMatrixCode(S_PARTICLE_MODULE* m, void* t, void* c, f32) {
  S_FLOAT_MATRIX44 v;
  if (EvaluateMatrixCurve(ModI32(m, kModuleWord28), Curve(m), c, &v)) StoreField(At(t, ModI32(m, kModuleTarget)), v);
}
void ApplyMatrixCodeRate(S_PARTICLE_MODULE* m, void* t, void* c, f32 dt) {
  S_FLOAT_MATRIX44 rate;
  if (!EvaluateMatrixCurve(ModI32(m, kModuleWord28), Curve(m), c, &rate)) return;
  // I + dt M with M's last element taken as 0.
  S_FLOAT_MATRIX44 step;
  for (u32 r = 0; r < 4; ++r)
    for (u32 k = 0; k < 4; ++k) step.m[r][k] = (r == k ? 1.0f : 0.0f) + dt * rate.m[r][k];
  // The corner is set after the loop to override whatever the rate held there; it would otherwise
  // scale the matrix's last element a little more with every step.
  step.m[3][3] = 1.0f;
  u8* at = At(t, ModI32(m, kModuleTarget));
  const S_FLOAT_MATRIX44 cur = LoadField<S_FLOAT_MATRIX44>(at);
  S_FLOAT_MATRIX44 out;
  Mat44Multiply(&out, &cur, &step);
  StoreField(at, out);
}
void ApplyVectorTimesMatrixRate(S_PARTICLE_MODULE* m, void* t, void* c, f32 dt) {
  S_FLOAT_MATRIX44 rate;
  if (!EvaluateMatrixCurve(ModI32(m, kModuleWord28), Curve(m), c, &rate)) return;
  // With the corner cleared, w does not feed its own rate of change, which matches the corner rule
  // of the matrix kind above.
  rate.m[3][3] = 0.0f;
  u8* at = At(t, ModI32(m, kModuleTarget));
  S_FLOAT_VECTOR4 v = LoadField<S_FLOAT_VECTOR4>(at);
  S_FLOAT_VECTOR4 d;
  Vec4Transform(&d, &rate, &v);
  // The derivative comes from the vector as it was at the start of the step, so all four
  // components advance together.
  v = {v.x + d.x * dt, v.y + d.y * dt, v.z + d.z * dt, v.w + d.w * dt};
  StoreField(at, v);
}

// Wrappers: the embedded module's begin and end run once, guarded by its
// own begun flag.
void WrapperBegin(S_PARTICLE_MODULE* m) { BeginModule(Embedded(m)); }
void WrapperEnd(S_PARTICLE_MODULE* m) { EndModule(Embedded(m)); }
void WrapperReset(S_PARTICLE_MODULE* m, S_EFFECT_ELEMENT* e) { ResetModule(Embedded(m), e); }
bool WrapperBusy(S_PARTICLE_MODULE* m, void* t, void* c) { return IsModuleBusy(Embedded(m), t, c); }

// The embedded module has a target offset of its own in the same record, so its float and the
// wrapper's output are two separate places.
f32 EmbeddedValue(S_PARTICLE_MODULE* m, void* t) { return Current(Embedded(m), t); }

void ApplyToByte(S_PARTICLE_MODULE* m, void* t, void* c, f32 dt) {
  // The embedded module has to run first, because the byte is made from the float it leaves
  // behind: 0.5 becomes 127.5 and is stored as 127, and 1.0 becomes 255.
  ApplyModule(Embedded(m), t, c, dt);
  *At(t, ModI32(m, kModuleTarget)) = TruncatedLowByte(255.0f * EmbeddedValue(m, t));
}

void ApplyWrapAngle(S_PARTICLE_MODULE* m, void* t, void* c, f32 dt) {
  S_PARTICLE_MODULE* e = Embedded(m);
  ApplyModule(e, t, c, dt);
  constexpr f32 kTwoPi = 6.2831855f;
  constexpr f32 kPiF = 3.1415927f;
  // Half a turn is added before taking the fraction and removed afterwards, so the result lies
  // from -pi up to pi. An angle of 1.5 pi gives x = 1.25, fraction 0.25 and a result of -0.5 pi.
  // It is written back over the embedded module's own float; the wrapper's target offset is not
  // used.
  const f32 x = Current(e, t) / kTwoPi + 0.5f;
  SetCurrent(e, t, (x - std::floor(x)) * kTwoPi - kPiF);
}

// Kinds 21-23: the change of the embedded float moves the matrix's position
// along one of its axes.
void ApplyMoveAlongRow(S_PARTICLE_MODULE* m, void* t, void* c, f32 dt) {
  S_PARTICLE_MODULE* e = Embedded(m);
  // The old value has to be read before the embedded module overwrites it. The float holds a
  // running distance and only its change moves the matrix, so going from 2.0 to 2.5 shifts the
  // position by 0.5 axis lengths.
  const f32 before = Current(e, t);
  ApplyModule(e, t, c, dt);
  const f32 d = Current(e, t) - before;
  // Kinds 21, 22 and 23 select rows 0, 1 and 2, so kind 22 reads its axis from byte 16 of the
  // matrix; the position is the fourth row, at byte 48. These kind numbers must stay consecutive.
  const u32 row = static_cast<u32>(m->kind) - 21;
  u8* matrix = At(t, ModI32(m, kModuleTarget));
  const S_FLOAT_VECTOR4 axis = LoadField<S_FLOAT_VECTOR4>(matrix + 16 * row);
  S_FLOAT_VECTOR4 position = LoadField<S_FLOAT_VECTOR4>(matrix + 48);
  position = {position.x + d * axis.x, position.y + d * axis.y, position.z + d * axis.z, position.w + d * axis.w};
  StoreField(matrix + 48, position);
}

// Kinds 24, 25: the target's self-relative reference; 28: its pointer.
void* ReferencedRecord(S_PARTICLE_MODULE* m, void* t) {
  return ResolveOffset(reinterpret_cast<const i32*>(At(t, ModI32(m, kModuleTarget))));
}
void* PointedRecord(S_PARTICLE_MODULE* m, void* t) { return LoadField<void*>(At(t, ModI32(m, kModuleTarget))); }
void ApplyToReferenced(S_PARTICLE_MODULE* m, void* t, void* c, f32 dt) {
  // The offsets of the embedded module count from the referenced record here, while the context
  // stays the same. A null reference makes the call do nothing.
  if (void* record = ReferencedRecord(m, t)) ApplyModule(Embedded(m), record, c, dt);
}
void ApplyToReferencedShape(S_PARTICLE_MODULE* m, void* t, void* c, f32 dt) {
  auto* shape = static_cast<S_EFFECT_SHAPE*>(ReferencedRecord(m, t));
  if (!shape) return;
  ApplyModule(Embedded(m), shape, c, dt);
  // The module has just changed a parameter of the shape, so the shape is prepared again before
  // anyone uses it. The unsigned comparison also rejects negative kinds, which would index in
  // front of the operations table.
  if (static_cast<u32>(shape->kind) < kShapeKinds) ShapeOperations(shape).prepare(shape);
}
bool BusyReferenced(S_PARTICLE_MODULE* m, void* t, void* c) {
  void* record = ReferencedRecord(m, t);
  // A missing record counts as finished, so a null reference does not keep the owner busy.
  return record && IsModuleBusy(Embedded(m), record, c);
}
void ApplyToPointed(S_PARTICLE_MODULE* m, void* t, void* c, f32 dt) {
  if (void* record = PointedRecord(m, t)) ApplyModule(Embedded(m), record, c, dt);
}
bool BusyPointed(S_PARTICLE_MODULE* m, void* t, void* c) {
  void* record = PointedRecord(m, t);
  return record && IsModuleBusy(Embedded(m), record, c);
}

// Kind 33: the embedded module writes into a scratch float that then
// multiplies the target.
void ScratchBegin(S_PARTICLE_MODULE* m) {
  BeginModule(Embedded(m));
  // This comes after the embedded begin and points the embedded module at the start of whatever
  // target it is given.
  StoreField<i32>(ModBytes(m) + kModuleSource + kModuleTarget, 0);
}
void ApplyMultiply(S_PARTICLE_MODULE* m, void* t, void* c, f32 dt) {
  // The scratch is the embedded module's whole target: its target offset
  // is 0 from begin on, and kept so here whatever the record held.
  StoreField<i32>(ModBytes(m) + kModuleSource + kModuleTarget, 0);
  // The scratch starts at 0 on every call, so an embedded rate kind yields just its v * dt, and an
  // embedded module that writes nothing turns the target into 0.
  f32 scratch = 0.0f;
  ApplyModule(Embedded(m), &scratch, c, dt);
  SetCurrent(m, t, Current(m, t) * scratch);
}

// Kinds 27, 29-32: the element given at reset.
S_EFFECT_ELEMENT* StoredPointer(S_PARTICLE_MODULE* m) {
  // Kind 27 keeps a full pointer in the bytes of its source offset and the word behind it. Kinds
  // 29 to 32 keep a 4-byte self-relative offset there instead, and kind 30 still needs the word
  // after it.
  return LoadField<S_EFFECT_ELEMENT*>(ModBytes(m) + kModuleSource);
}
void StorePointer(S_PARTICLE_MODULE* m, S_EFFECT_ELEMENT* e) { StoreField(ModBytes(m) + kModuleSource, e); }
S_EFFECT_ELEMENT* StoredElement(S_PARTICLE_MODULE* m) {
  return ResolveOffset<S_EFFECT_ELEMENT>(reinterpret_cast<const i32*>(ModBytes(m) + kModuleSource));
}
void StoreElement(S_PARTICLE_MODULE* m, S_EFFECT_ELEMENT* e) {
  u8* field = ModBytes(m) + kModuleSource;
  const i64 distance = reinterpret_cast<u8*>(e) - field;
  assert(distance >= INT32_MIN && distance <= INT32_MAX && distance != 0);
  // The offset counts from this field, so it only holds while the module and the element keep
  // their distance; moving either one calls for a new reset.
  StoreField(field, static_cast<i32>(distance));
}

// The alpha attribute of the particle, or 1 when the element has none.
f32 ParticleAlpha(const S_EFFECT_ELEMENT* e, void* t) {
  return HasAttribute(e, kAttrAlpha) ? LoadField<f32>(ParticleAttribute(e, t, kAttrAlpha)) : 1.0f;
}

void ApplyFadedAlpha(S_PARTICLE_MODULE* m, void* t, void*, f32) {
  // The element arrives through the reset column, so until a reset has stored one there is nothing
  // to fade and the byte stays as it is.
  S_EFFECT_ELEMENT* e = StoredPointer(m);
  if (!e) return;
  const f32 fade = EffectBodyFadeFactor(ElementBody(e));
  *At(t, ModI32(m, kModuleTarget)) = TruncatedLowByte(255.0f * ParticleAlpha(e, t) * fade);
}

// The distance in front of the effect camera of the particle's world
// position; false without a camera or a position.
bool ParticleDepth(S_EFFECT_ELEMENT* e, void* t, bool fromInverse, f32* depth) {
  if (!e || !HasAttribute(e, kAttrPosition)) return false;
  const IModelAttachment* camera = GetEffectAttachment(ElementBody(e), 1);
  if (!camera) return false;
  S_FLOAT_MATRIX44 view;
  const auto* plain = dynamic_cast<const CCamera*>(camera);
  // A plain camera hands out its stored view matrix unless the caller asks for the other route;
  // every other attachment goes through GetAttachMatrix2.
  if (plain && !fromInverse) {
    view = plain->view;
  } else {
    camera->GetAttachMatrix2(0, &view);
  }
  // Only the view-space z is needed, so the position is multiplied with the third column alone.
  // The sign is flipped because points in front have negative z: a z of -5 gives depth 5.
  const S_FLOAT_VECTOR4 p = LoadField<S_FLOAT_VECTOR4>(ParticleAttribute(e, t, kAttrPosition));
  *depth = -(p.x * view.m[0][2] + p.y * view.m[1][2] + p.z * view.m[2][2] + p.w * view.m[3][2]);
  return true;
}

void ApplyDepthCurve(S_PARTICLE_MODULE* m, void* t, void*, f32) {
  f32 depth;
  if (!ParticleDepth(StoredElement(m), t, false, &depth)) return;
  // Depth takes the place of the source and no time passes, hence a dt of 0. Without a depth the
  // target is left untouched.
  SetCurrent(m, t, TimeCurveEvaluate(Curve(m), Current(m, t), depth, 0.0f));
}
void ApplyDepthCurveScaled(S_PARTICLE_MODULE* m, void* t, void*, f32) {
  f32 depth;
  if (!ParticleDepth(StoredElement(m), t, false, &depth)) return;
  // The scale of this kind comes from the life slot, not from the scale slot the time-driven
  // scaled curves use; the fit check below tests the same slot.
  SetCurrent(m, t, TimeCurveEvaluateScaled(Curve(m), Current(m, t), depth, LifeAt20(m, t), 0.0f));
}
void DepthAlpha(S_PARTICLE_MODULE* m, void* t, bool faded) {
  S_EFFECT_ELEMENT* e = StoredElement(m);
  f32 depth;
  if (!ParticleDepth(e, t, true, &depth)) return;
  // The curve gets 1 as its current value because the target is a byte and cannot be read back as
  // a float. The particle's own alpha then scales the result.
  f32 v = TimeCurveEvaluate(Curve(m), 1.0f, depth, 0.0f) * ParticleAlpha(e, t);
  if (faded) v *= EffectBodyFadeFactor(ElementBody(e));
  *At(t, ModI32(m, kModuleTarget)) = TruncatedLowByte(255.0f * v);
}
void ApplyDepthAlpha(S_PARTICLE_MODULE* m, void* t, void*, f32) { DepthAlpha(m, t, false); }
void ApplyDepthAlphaFaded(S_PARTICLE_MODULE* m, void* t, void*, f32) { DepthAlpha(m, t, true); }

// The columns are apply, busy, begin, end and reset.
constexpr S_PARTICLE_MODULE_ROW kCurveRow = {ApplyCurve, BusyCurve, CurveBegin, CurveEnd, NoReset};
constexpr S_PARTICLE_MODULE_ROW kWrapperRow = {ApplyToByte, WrapperBusy, WrapperBegin, WrapperEnd, WrapperReset};
constexpr S_PARTICLE_MODULE_ROW kMoveRow = {ApplyMoveAlongRow, WrapperBusy, WrapperBegin, WrapperEnd, WrapperReset};

}  // namespace

// The module's kind is the index into this table, so the order of the rows is part of the data
// format. Each row has a counterpart in the switch of ModuleFitter::Fits, which must demand
// exactly the bytes the row's functions touch; change the two together.
const S_PARTICLE_MODULE_ROW ParticleModuleOperations[kParticleModuleKinds] = {
    /* 0 */ kCurveRow,
    /* 1 */ {ApplyCurveOverLife, BusyCurveOverLife, CurveBegin, CurveEnd, NoReset},
    /* 2 */ {ApplyCurveScaled, BusyCurve, CurveBegin, CurveEnd, NoReset},
    /* 3 */ {ApplyCurveScaledOverLife, BusyCurveOverLife, CurveBegin, CurveEnd, NoReset},
    /* 4 */ {ApplyScalarCode, AlwaysBusy, NoiseBegin, NoModuleCall, NoReset},
    /* 5 */ {ApplyKeys, BusyKeys, NoModuleCall, NoModuleCall, NoReset},
    /* 6 */ {ApplyScalarCodeRate, AlwaysBusy, NoiseBegin, NoModuleCall, NoReset},
    /* 7 */ kWrapperRow,
    /* 8 */ kWrapperRow,
    /* 9 */ {ApplyPeriodic, AlwaysBusy, CurveBegin, CurveEnd, NoReset},
    /* 10 */ {ApplyPeriodicOverLife, AlwaysBusy, CurveBegin, CurveEnd, NoReset},
    /* 11 */ {ApplyPeriodicScaled, AlwaysBusy, CurveBegin, CurveEnd, NoReset},
    /* 12 */ {ApplyPeriodicScaledOverLife, AlwaysBusy, CurveBegin, CurveEnd, NoReset},
    /* 13 */ {ApplyWrapAngle, WrapperBusy, WrapperBegin, WrapperEnd, WrapperReset},
    /* 14 */ {ApplyKeysScaled, BusyKeys, NoModuleCall, NoModuleCall, NoReset},
    /* 15 */ {ApplyPeriodicKeys, AlwaysBusy, NoModuleCall, NoModuleCall, NoReset},
    /* 16 */ {ApplyPeriodicKeysScaled, AlwaysBusy, NoModuleCall, NoModuleCall, NoReset},
    /* 17 */ {ApplyVectorCode, AlwaysBusy, NoiseBegin, NoModuleCall, NoReset},
    /* 18 */ {ApplyVectorCodeRate, AlwaysBusy, NoiseBegin, NoModuleCall, NoReset},
    /* 19 */ {ApplyMatrixCode, AlwaysBusy, NoiseBegin, NoModuleCall, NoReset},
    /* 20 */ {ApplyMatrixCodeRate, AlwaysBusy, NoiseBegin, NoModuleCall, NoReset},
    /* 21 */ kMoveRow,
    /* 22 */ kMoveRow,
    /* 23 */ kMoveRow,
    /* 24 */ {ApplyToReferenced, BusyReferenced, WrapperBegin, WrapperEnd, WrapperReset},
    /* 25 */ {ApplyToReferencedShape, BusyReferenced, WrapperBegin, WrapperEnd, WrapperReset},
    /* 26 */ {ApplyVectorTimesMatrixRate, AlwaysBusy, NoiseBegin, NoModuleCall, NoReset},
    /* 27 */ {ApplyFadedAlpha, NeverBusy, NoModuleCall, NoModuleCall, StorePointer},
    /* 28 */ {ApplyToPointed, BusyPointed, WrapperBegin, WrapperEnd, WrapperReset},
    /* 29 */ {ApplyDepthCurve, NeverBusy, CurveBegin, CurveEnd, StoreElement},
    /* 30 */ {ApplyDepthCurveScaled, NeverBusy, CurveBegin, CurveEnd, StoreElement},
    /* 31 */ {ApplyDepthAlpha, NeverBusy, CurveBegin, CurveEnd, StoreElement},
    /* 32 */ {ApplyDepthAlphaFaded, NeverBusy, CurveBegin, CurveEnd, StoreElement},
    /* 33 */ {ApplyMultiply, WrapperBusy, ScratchBegin, WrapperEnd, WrapperReset},
};

}  // namespace orgl

namespace orgl {
namespace {

// Walks a module record and its nested modules without running them. It checks that each access
// the operations would make stays in bounds, and notes in the fit result which bytes are read and
// written.
struct ModuleFitter {
  const u8* module;
  // Bytes that may be read counting from the outermost module; all positions below are relative to
  // that same start, also for nested modules.
  u64 available;
  // Size of the target record, against which the offsets stored in the module are measured.
  u64 record;
  // Whether the target record may hold references; without it the kinds that follow one are
  // refused.
  bool refs;
  S_MODULE_FIT* fit;

  // The subtraction is only reached when at is within range, so it cannot wrap, whereas at + n
  // could for large values.
  bool Has(u64 at, u64 n) const { return at <= available && n <= available - at; }
  i32 I32(u64 at) const { return LoadField<i32>(module + at); }
  void Read(u64 at, u32 n) {
    // A span beyond the limit is dropped here without a failure; the final test of the counts
    // turns that into a refusal.
    if (fit->readCount < kMaxModuleSpans) fit->reads[fit->readCount++] = {static_cast<u32>(at), n};
  }
  void Write(u64 at, u32 n) {
    if (fit->writeCount < kMaxModuleSpans) fit->writes[fit->writeCount++] = {static_cast<u32>(at), n};
  }
  void Cover(u64 end) {
    // Nested modules and curves end at different places, so the furthest end seen is the size of
    // the whole module.
    if (end > fit->bytes) fit->bytes = end;
  }
  // The i32 record offset at `field` plus `n` bytes stays inside the record.
  bool OffsetFits(u64 field, u64 n) {
    Read(field, 4);
    const i32 offset = I32(field);
    // The sum is done in 64 bits so that a large offset cannot wrap around. In a 64-byte record,
    // offset 60 with 4 bytes fits and offset 61 does not.
    return offset >= 0 && static_cast<u64>(offset) + n <= record;
  }
  bool TargetFits(u64 field, u32 n) {
    if (!OffsetFits(field, n)) return false;
    if (fit->targetWriteCount < kMaxModuleSpans)
      fit->targetWrites[fit->targetWriteCount++] = {static_cast<u32>(I32(field)), n};
    return true;
  }

  // The module at `base`; a scratch module writes one float into a 4-byte
  // target whose offset is forced to 0.
  bool Fits(u64 base, u32 depth, bool scratch) {
    // The depth limit bounds the recursion through wrappers, and the header has to be present in
    // full before the kind or any offset is loaded from it.
    if (depth >= kMaxModuleNesting || !Has(base, kModuleData)) return false;
    Read(base + 4, 4);
    const i32 kind = I32(base + 4);
    if (kind < 0 || static_cast<u32>(kind) >= kParticleModuleKinds) return false;
    // Running a module changes its begun flag, so the flag counts as written even for kinds with
    // nothing to begin.
    Write(base + kModuleBegun, 4);
    Cover(base + kModuleData);
    if (scratch) {
      // The scratch target is a single float, so only kinds that write one float and read no life
      // or scale from the target are allowed.
      switch (kind) {
        case 0: case 4: case 5: case 6: case 9: case 15: break;
        default: return false;
      }
    }
    // A scratch module's stored target offset is not checked because it is replaced by 0 before
    // use.
    auto target = [&](u32 n) { return scratch || TargetFits(base + kModuleTarget, n); };
    auto source = [&] { return OffsetFits(base + kModuleSource, 4); };
    auto at20 = [&] { return OffsetFits(base + kModuleLife, 4); };
    auto at24 = [&] { return OffsetFits(base + kModuleScale, 4); };
    auto curve = [&] {
      if (!Has(base + kModuleData, kTimeCurveRecordSize)) return false;
      Read(base + kModuleData + kTimeCurveKindOffset, 4);
      // The curve's kind has to be below the number of envelope kinds; the unsigned comparison
      // refuses negative ones too.
      if (static_cast<u32>(I32(base + kModuleData + kTimeCurveKindOffset)) >= kEnvelopeKinds) return false;
      Write(base + kModuleData + kTimeCurveBegunOffset, 4);
      Cover(base + kModuleData + kTimeCurveRecordSize);
      return true;
    };
    auto code = [&] {
      Read(base + kModuleWord28, 4);
      // Byte code is held to one fixed size, whatever the selector in the word at 28 says.
      if (!Has(base + kModuleData, kBuiltInCurveDataSize)) return false;
      Cover(base + kModuleData + kBuiltInCurveDataSize);
      return true;
    };
    auto keys = [&] {
      Read(base + kModuleWord28, 4);
      // The count is widened to 64 bits before the multiplication, so a huge count gives a huge
      // size that fails the test instead of wrapping to a small one.
      const u64 count = LoadField<u32>(module + base + kModuleWord28);
      if (!Has(base + kModuleData, count * kModuleKeyBytes)) return false;
      Cover(base + kModuleData + count * kModuleKeyBytes);
      return true;
    };
    // The nested module is checked at its place inside the outer one, and the depth grows by one
    // for each level.
    auto embedded = [&](bool asScratch) { return Fits(base + kModuleSource, depth + 1, asScratch); };
    switch (kind) {
      // Each case lists what the matching apply function touches, and the first check that fails
      // ends the walk.
      case 0: case 9: return target(4) && source() && curve();
      case 1: case 10: return target(4) && source() && at20() && curve();
      case 2: case 11: return target(4) && source() && at24() && curve();
      case 3: case 12: return target(4) && source() && at20() && at24() && curve();
      case 4: case 6: return target(4) && code();
      case 5: case 15: return target(4) && source() && keys();
      case 14: case 16: return target(4) && source() && at20() && keys();
      case 7: case 8: return target(1) && embedded(false);
      // The angle wrapper writes through the embedded module's target, so its own target offset
      // needs no check.
      case 13: return embedded(false);
      case 17: case 18: case 26: return target(16) && code();
      case 19: case 20: return target(64) && code();
      case 21: case 22: case 23: return target(64) && embedded(false);
      // Kind 28 loads an 8-byte pointer from the target, the other two a 4-byte self-relative
      // offset.
      case 24: case 25: case 28: return refs && target(kind == 28 ? 8 : 4) && embedded(false);
      case 27:
        if (!target(1)) return false;
        // Reset stores the element's pointer here, so the 8 bytes count as written although apply
        // only reads them.
        Write(base + kModuleSource, 8);
        fit->readsBody = fit->storesElement = true;
        return true;
      case 29: case 31: case 32:
      case 30:
        // Kinds 31 and 32 write one alpha byte and kinds 29 and 30 a float; kind 30 also reads its
        // scale through the life slot.
        if (!target(kind >= 31 ? 1 : 4) || (kind == 30 && !at20()) || !curve()) return false;
        Write(base + kModuleSource, 4);
        fit->readsBody = fit->storesElement = true;
        return true;
      case 33:
        if (!target(4) || !embedded(true)) return false;
        // Begin and apply both force the embedded target offset to 0, which changes the module
        // record itself.
        Write(base + kModuleSource + kModuleTarget, 4);
        return true;
      default: return false;
    }
  }
};

}  // namespace

// The result is cleared first, so after a refusal it holds only what the walk had gathered up to
// that point. A span list that is exactly full is refused as well, because it looks the same as
// one that dropped entries.
bool ParticleModuleFits(const S_PARTICLE_MODULE* module, u64 available, u64 recordBytes, bool targetHoldsReferences,
                        S_MODULE_FIT* fit) {
  *fit = S_MODULE_FIT{};
  ModuleFitter fitter{reinterpret_cast<const u8*>(module), available, recordBytes, targetHoldsReferences, fit};
  // Every span must have been kept for the body check to see it.
  return fitter.Fits(0, 0, false) && fit->readCount < kMaxModuleSpans && fit->writeCount < kMaxModuleSpans &&
         fit->targetWriteCount < kMaxModuleSpans;
}

}  // namespace orgl
