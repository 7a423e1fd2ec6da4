/*
 * Moves effect particles by one time step through three tables of function pointers, each indexed
 * by the kind number stored in a record. A motion module changes the particle's attributes, either
 * directly or after stepping a child module nested in its own bytes; the integrating kind sums
 * force terms, and many of those evaluate a field force. Binding walks the same records first,
 * filling in row pointers and the noise tables that stepping uses. The global field vectors and
 * the post-step rows are shared by every effect and are set through their own functions.
 */
#include "engine/effect/particle_motion.h"

#include <algorithm>
#include <cassert>
#include <cmath>
#include <cstring>

#include "engine/effect/effect_curves.h"
#include "engine/effect/effect_element.h"
#include "engine/effect/effect_noise.h"
#include "engine/effect/transform_tracker.h"

namespace orgl {
namespace {

using V4 = S_FLOAT_VECTOR4;
using M44 = S_FLOAT_MATRIX44;

constexpr V4 kMoZero = {0, 0, 0, 0};

// Module records are read as raw bytes, so the numeric offsets below are byte distances from the
// record's head and must agree with the size functions at the end.
u8* MoAt(S_MODULE_HEAD* m, u32 offset) { return reinterpret_cast<u8*>(m) + offset; }
f32 MoF32(S_MODULE_HEAD* m, u32 offset) { return LoadField<f32>(MoAt(m, offset)); }
u32 MoU32(S_MODULE_HEAD* m, u32 offset) { return LoadField<u32>(MoAt(m, offset)); }
V4 MoVec(S_MODULE_HEAD* m, u32 offset) { return LoadField<V4>(MoAt(m, offset)); }

V4 MoAdd(const V4& a, const V4& b) { return {a.x + b.x, a.y + b.y, a.z + b.z, a.w + b.w}; }
V4 MoSub(const V4& a, const V4& b) { return {a.x - b.x, a.y - b.y, a.z - b.z, a.w - b.w}; }
V4 MoScale(const V4& a, f32 s) { return {a.x * s, a.y * s, a.z * s, a.w * s}; }
f32 MoDot3(const V4& a, const V4& b) { return a.x * b.x + a.y * b.y + a.z * b.z; }
V4 MoCross(const V4& a, const V4& b) { return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x, 0.0f}; }

// Particle attributes; an absent one reads as `fallback` and takes no write.
f32 AttrF32(const S_EFFECT_ELEMENT* e, void* p, u32 id, f32 fallback) {
  return HasAttribute(e, id) ? LoadField<f32>(ParticleAttribute(e, p, id)) : fallback;
}
V4 AttrVec(const S_EFFECT_ELEMENT* e, void* p, u32 id) {
  return HasAttribute(e, id) ? LoadField<V4>(ParticleAttribute(e, p, id)) : kMoZero;
}
M44 AttrMatrix(const S_EFFECT_ELEMENT* e, void* p, u32 id) {
  return HasAttribute(e, id) ? LoadField<M44>(ParticleAttribute(e, p, id)) : kIdentityMatrix;
}
template <class T>
void SetAttr(const S_EFFECT_ELEMENT* e, void* p, u32 id, const T& v) {
  if (HasAttribute(e, id)) StoreField(ParticleAttribute(e, p, id), v);
}

// The owning emitter keeps its matrices where a tracker does; an element
// without the attribute has no emitter.
const S_TRANSFORM_TRACKER* EmitterOf(const S_EFFECT_ELEMENT* e, void* p) {
  if (!HasAttribute(e, kAttrOwningEmitter)) return nullptr;
  return LoadField<const S_TRANSFORM_TRACKER*>(ParticleAttribute(e, p, kAttrOwningEmitter));
}

// xyz times the emitter's inverse 3 x 3 (identity without an emitter).
V4 TurnE(const S_TRANSFORM_TRACKER* emitter, const V4& v) {
  if (!emitter) return v;
  const M44 inverse = LoadField<M44>(emitter->inverse);
  V4 out;
  Vec3TransformNormal(&out, &inverse, &v);
  return out;
}
// xyz times the particle's field basis (identity without one).
V4 TurnB(const S_EFFECT_ELEMENT* e, void* p, const V4& v) {
  if (!HasAttribute(e, kAttrFieldBasis)) return v;
  const u8* b = ParticleAttribute(e, p, kAttrFieldBasis);
  // The basis is three rows of 16 bytes and v multiplies it from the left. With r0 = (0,1,0), v =
  // (2,0,0) becomes (0,2,0). The w component passes through unchanged.
  const V4 r0 = LoadField<V4>(b), r1 = LoadField<V4>(b + 16), r2 = LoadField<V4>(b + 32);
  return {v.x * r0.x + v.y * r1.x + v.z * r2.x, v.x * r0.y + v.y * r1.y + v.z * r2.y,
          v.x * r0.z + v.y * r1.z + v.z * r2.z, v.w};
}
M44 EmitterMatrix(const S_TRANSFORM_TRACKER* emitter) {
  return emitter ? LoadField<M44>(emitter->current) : kIdentityMatrix;
}

// ---- Field forces -----------------------------------------------------------

S_FORCE_FIELD* FieldAt(S_FIELD_FORCE* f, u32 offset) {
  // The field is located through an offset stored in the record, and the result may be null, which
  // MoField and FieldInFrame turn into a zero vector.
  return ResolveOffset<S_FORCE_FIELD>(reinterpret_cast<const i32*>(MoAt(f, offset)));
}

V4 MoField(S_FORCE_FIELD* field, const V4& p) {
  V4 out = kMoZero;
  if (field) EvaluateField(field, &out, &p);
  return out;
}
// The field placed in the emitter's frame for this one evaluation (no
// frame without an emitter). The frame is handed down, not written into the
// shared record.
V4 FieldInFrame(S_FORCE_FIELD* field, const V4& p, const S_TRANSFORM_TRACKER* emitter) {
  V4 out = kMoZero;
  if (field) EvaluateFieldInFrame(field, &out, &p, emitter);
  return out;
}

enum Turn { kTurnNone, kTurnE, kTurnB, kTurnEB };
V4 MoTurned(Turn turn, const S_EFFECT_ELEMENT* e, void* p, const V4& v) {
  switch (turn) {
    case kTurnE: return TurnE(EmitterOf(e, p), v);
    case kTurnB: return TurnB(e, p, v);
    // The order matters because rotations do not commute: the emitter's inverse is applied first,
    // then the field basis.
    case kTurnEB: return TurnB(e, p, TurnE(EmitterOf(e, p), v));
    default: return v;
  }
}

template <Turn T>
void FieldAtWorld(S_FIELD_FORCE* f, S_EFFECT_ELEMENT* e, void* p, V4* out) {
  *out = MoTurned(T, e, p, MoField(FieldAt(f, 16), AttrVec(e, p, kAttrPosition)));
}
void FieldAtSim(S_FIELD_FORCE* f, S_EFFECT_ELEMENT* e, void* p, V4* out) {
  *out = MoField(FieldAt(f, 16), AttrVec(e, p, kAttrSimPosition));
}

// Offsets from +28; sum of [from, to).
V4 SumGroup(S_FIELD_FORCE* f, u32 from, u32 to, const V4& point, const S_TRANSFORM_TRACKER* frame, bool inFrame) {
  V4 sum = kMoZero;
  for (u32 i = from; i < to; ++i) {
    // The slots are consecutive 4-byte offsets: from = 2 and to = 4 reads those at +36 and +40. An
    // unresolved field adds zero, and an empty range returns zero.
    S_FORCE_FIELD* field = FieldAt(f, 28 + 4 * i);
    sum = MoAdd(sum, inFrame ? FieldInFrame(field, point, frame) : MoField(field, point));
  }
  return sum;
}

// Kinds 4-6: group 1 at P, group 2 at W turned.
template <Turn T>
void TwoGroups(S_FIELD_FORCE* f, S_EFFECT_ELEMENT* e, void* p, V4* out) {
  const u32 n3 = MoU32(f, 24);
  // The counts are running ends, not sizes: +16 ends group 1 and +24 ends group 2. The cap keeps
  // group 1 inside the list, so stored values 5 and 3 give a group 1 of three fields and an empty
  // group 2.
  const u32 n1 = std::min(MoU32(f, 16), n3);
  *out = SumGroup(f, 0, n1, AttrVec(e, p, kAttrSimPosition), nullptr, false);
  if (n1 >= n3) return;
  const V4 second = SumGroup(f, n1, n3, AttrVec(e, p, kAttrPosition), nullptr, false);
  *out = MoAdd(*out, MoTurned(T, e, p, second));
}

void SimInEmitterFrame(S_FIELD_FORCE* f, S_EFFECT_ELEMENT* e, void* p, V4* out) {
  *out = FieldInFrame(FieldAt(f, 16), AttrVec(e, p, kAttrSimPosition), EmitterOf(e, p));
}
void WorldInEmitterFrame(S_FIELD_FORCE* f, S_EFFECT_ELEMENT* e, void* p, V4* out) {
  *out = TurnB(e, p, FieldInFrame(FieldAt(f, 16), AttrVec(e, p, kAttrPosition), EmitterOf(e, p)));
}
void WorldByEmitterInverse(S_FIELD_FORCE* f, S_EFFECT_ELEMENT* e, void* p, V4* out) {
  const S_TRANSFORM_TRACKER* emitter = EmitterOf(e, p);
  V4 point = AttrVec(e, p, kAttrPosition);
  // Here the sample point is moved into the emitter's space, whereas the kTurnE variants sample at
  // the world point and turn the result. Without an emitter the world point is used as it is.
  if (emitter) {
    const M44 inverse = LoadField<M44>(emitter->inverse);
    Vec4Transform(&point, &inverse, &point);
  }
  *out = TurnB(e, p, MoField(FieldAt(f, 16), point));
}

// Kind 10: both groups at P, group 2 in the emitter's frame.
void SimGroups(S_FIELD_FORCE* f, S_EFFECT_ELEMENT* e, void* p, V4* out) {
  // This kind ends its list with the count at +20, not the one at +24 that TwoGroups uses.
  const u32 n2 = MoU32(f, 20);
  const u32 n1 = std::min(MoU32(f, 16), n2);
  const V4 point = AttrVec(e, p, kAttrSimPosition);
  *out = MoAdd(SumGroup(f, 0, n1, point, nullptr, false), SumGroup(f, n1, n2, point, EmitterOf(e, p), true));
}

// Kinds 11 and 12: group 1 at P; group 2 in the emitter's frame at W and
// group 3 at W, both turned. Group 2 with N2 <= N1 is empty.
template <Turn T>
void ThreeGroups(S_FIELD_FORCE* f, S_EFFECT_ELEMENT* e, void* p, V4* out) {
  const u32 n3 = MoU32(f, 24);
  const u32 n1 = std::min(MoU32(f, 16), n3);
  // n1 is already capped to n3, which std::clamp needs since its low bound may not exceed its high
  // one. Stored ends 4, 2, 9 become 4, 4, 9: group 2 is empty and group 3 covers indices 4 to 8.
  const u32 n2 = std::clamp(MoU32(f, 20), n1, n3);
  *out = SumGroup(f, 0, n1, AttrVec(e, p, kAttrSimPosition), nullptr, false);
  const V4 w = AttrVec(e, p, kAttrPosition);
  const V4 rest = MoAdd(SumGroup(f, n1, n2, w, EmitterOf(e, p), true), SumGroup(f, n2, n3, w, nullptr, false));
  if (n1 < n3) *out = MoAdd(*out, MoTurned(T, e, p, rest));
}

template <Turn T>
void MoGlobal(S_FIELD_FORCE* f, S_EFFECT_ELEMENT* e, void* p, V4* out) {
  V4 g;
  ReadFieldGlobal(MoU32(f, 16), &g);
  *out = MoTurned(T, e, p, g);
}

template <Turn T>
void ChildPlusGlobal(S_FIELD_FORCE* f, S_EFFECT_ELEMENT* e, void* p, V4* out) {
  V4 child;
  // The nested force at +32 applies whatever turn its own kind asks for; T affects just the global
  // vector, whose slot number is in this record at +16.
  EvaluateFieldForce(reinterpret_cast<S_FIELD_FORCE*>(MoAt(f, 32)), e, p, &child);
  V4 g;
  MoGlobal<T>(f, e, p, &g);
  *out = MoAdd(child, g);
}

void MoNoBind(S_MODULE_HEAD*) {}
// The nested force record starts 32 bytes into its parent. This offset has to match the one used
// when evaluating and the one reported by the inline-child functions.
void BindInlineForce32(S_MODULE_HEAD* m) { BindFieldForce(reinterpret_cast<S_FIELD_FORCE*>(MoAt(m, 32))); }
void BindInlineForce16(S_MODULE_HEAD* m) { BindFieldForce(reinterpret_cast<S_FIELD_FORCE*>(MoAt(m, 16))); }

// ---- Force terms ------------------------------------------------------------

V4 ForceOf(S_FORCE_TERM* t, u32 offset, S_EFFECT_ELEMENT* e, void* p) {
  V4 v;
  EvaluateFieldForce(reinterpret_cast<S_FIELD_FORCE*>(MoAt(t, offset)), e, p, &v);
  return v;
}
// A particle without a mass counts as mass 1, so Integrate's division leaves its forces unchanged.
// Missing drag or swirl reads as 0 and switches the matching xyz force off.
f32 Mass(S_EFFECT_ELEMENT* e, void* p) { return AttrF32(e, p, kAttrMass, 1.0f); }
f32 Drag(S_EFFECT_ELEMENT* e, void* p) { return AttrF32(e, p, kAttrDrag, 0.0f); }
f32 Swirl(S_EFFECT_ELEMENT* e, void* p) { return AttrF32(e, p, kAttrSwirl, 0.0f); }
V4 Velocity(S_EFFECT_ELEMENT* e, void* p) { return AttrVec(e, p, kAttrVelocity); }

using Acc = V4;
// The accumulator holds force, since Integrate divides the sum by mass. Multiplying by mass here
// cancels that: mass 2 and gravity -10 add -20, which comes out as -10 again.
void Gravity(S_FORCE_TERM* t, S_EFFECT_ELEMENT* e, void* p, Acc* a, f32) { *a = MoAdd(*a, MoScale(MoVec(t, 16), Mass(e, p))); }
// The vector is added without the mass factor, so Integrate's division applies to it: a value of 6
// accelerates a particle of mass 3 by 2.
void ConstantAcceleration(S_FORCE_TERM* t, S_EFFECT_ELEMENT*, void*, Acc* a, f32) { *a = MoAdd(*a, MoVec(t, 16)); }
void LinearDrag(S_FORCE_TERM*, S_EFFECT_ELEMENT* e, void* p, Acc* a, f32) {
  *a = MoSub(*a, MoScale(Velocity(e, p), Drag(e, p)));
}
// Pulls the velocity towards the field's value, so the force fades to zero as the two become
// equal.
void DragTowards(S_FORCE_TERM* t, S_EFFECT_ELEMENT* e, void* p, Acc* a, f32) {
  *a = MoAdd(*a, MoScale(MoSub(ForceOf(t, 16, e, p), Velocity(e, p)), Drag(e, p)));
}
void ForceByMass(S_FORCE_TERM* t, S_EFFECT_ELEMENT* e, void* p, Acc* a, f32) {
  *a = MoAdd(*a, MoScale(ForceOf(t, 16, e, p), Mass(e, p)));
}
void ForceBySwirl(S_FORCE_TERM* t, S_EFFECT_ELEMENT* e, void* p, Acc* a, f32) {
  *a = MoAdd(*a, MoScale(ForceOf(t, 16, e, p), Swirl(e, p)));
}
void PlainForce(S_FORCE_TERM* t, S_EFFECT_ELEMENT* e, void* p, Acc* a, f32) { *a = MoAdd(*a, ForceOf(t, 16, e, p)); }

void ExplicitSwirl(S_FORCE_TERM* t, S_EFFECT_ELEMENT* e, void* p, Acc* a, f32 dt) {
  const V4 f = ForceOf(t, 16, e, p);
  const V4 v = Velocity(e, p);
  const f32 ff = MoDot3(f, f);
  // A zero field vector has no axis to swirl about.
  if (ff <= kMathsEpsilon) return;
  const f32 s = Swirl(e, p);
  // tt times f is the part of v along the field, and removing it leaves the part that swirls. For
  // f = (0,0,2) and v = (3,0,4), tt is 8 / 4 = 2 and the remainder is (3,0,0).
  const f32 tt = MoDot3(v, f) / ff;
  const V4 pp = {(v.x - f.x * tt) * dt, (v.y - f.y * tt) * dt, (v.z - f.z * tt) * dt, 0.0f};
  const f32 pw = (v.w - f.w * tt) * dt;
  const f32 len = std::sqrt(MoDot3(pp, pp));
  const V4 c = MoCross(v, f);
  const V4 q = {c.x * s * dt + pp.x, c.y * s * dt + pp.y, c.z * s * dt + pp.z, 0.0f};
  const f32 ql = std::sqrt(MoDot3(q, q));
  // q vanishes when v is zero or parallel to f, where there is nothing to turn and 1 / ql would
  // divide by zero.
  if (ql == 0.0f) return;
  // Scaling q back to the length of pp makes the swirl turn the perpendicular part without
  // lengthening it.
  const f32 n = 1.0f / ql;
  *a = {a->x + q.x * n * len - pp.x, a->y + q.y * n * len - pp.y, a->z + q.z * n * len - pp.z, a->w + pw * len - pw};
}

void ExactSwirl(S_FORCE_TERM* t, S_EFFECT_ELEMENT* e, void* p, Acc* a, f32 dt) {
  const V4 f = ForceOf(t, 16, e, p);
  const V4 v = Velocity(e, p);
  const f32 m = Mass(e, p);
  // The part of v along f drops out of the cross product, so the full velocity can be used.
  const V4 c = MoScale(MoCross(v, f), Swirl(e, p));
  const f32 ff = MoDot3(f, f);
  if (ff <= kMathsEpsilon) return;
  const f32 tt = MoDot3(v, f) / ff;
  const V4 pp = {v.x - f.x * tt, v.y - f.y * tt, v.z - f.z * tt, 0.0f};
  const f32 pw = v.w - f.w * tt;
  const f32 len = std::sqrt(MoDot3(pp, pp));
  // Past this check q cannot be zero: c is perpendicular to pp, so q is at least as long as pp and
  // the division below is defined.
  if (len <= kMathsEpsilon) return;
  const f32 k = dt / m;
  const V4 q = {c.x * k + pp.x, c.y * k + pp.y, c.z * k + pp.z, 0.0f};
  const f32 n = 1.0f / std::sqrt(MoDot3(q, q));
  // Integrate later multiplies by dt / m, so this factor makes the velocity change come out
  // exactly. With m = dt = 1, f = (0,0,1), v = (5,0,0) and swirl 0.75, q is (5,-3.75,0), which
  // rescales to (4,-3,0): the direction turns and the speed stays 5.
  const f32 r = m / dt;
  *a = {a->x + r * (q.x * n * len - pp.x), a->y + r * (q.y * n * len - pp.y), a->z + r * (q.z * n * len - pp.z),
        a->w + r * (pw * len - pw)};
}

void ParticleNoise(S_FORCE_TERM* t, S_EFFECT_ELEMENT* e, void* p, Acc* a, f32) {
  const f32 phase = AttrF32(e, p, kAttrNoisePhase, 0.0f) * MoF32(t, 20);
  i32 index = 0;
  // The noise pattern is picked by the particle's slot, derived from its byte distance to the
  // first block: 320 bytes at a stride of 64 is slot 5. Without a block every particle uses index
  // 0.
  if (e->firstBlock) {
    const u32 low = static_cast<u32>(reinterpret_cast<uintptr_t>(p)) -
                    static_cast<u32>(reinterpret_cast<uintptr_t>(e->firstBlock));
    index = static_cast<i32>(low) / static_cast<i32>(ElementStride(e));
  }
  V4 n;
  // The octave count is capped here because it comes from the record. Masking keeps the index in 0
  // to 255 even when it is negative (-1 gives 255), and slots 256 apart share a pattern.
  NoiseVectorFractal1(&n, phase, std::min(MoU32(t, 16), kMaxNoiseOctaves), NoisePermute(index & 255));
  *a = MoAdd(*a, MoScale(n, MoF32(t, 24)));
}

// Solves for drag acting on the velocity at the end of the step, which cannot reverse the motion
// for positive inputs. With drag 4, mass 1, dt 1 and v = 10 the factor is 0.8, leaving a velocity
// of 2; LinearDrag would give -30.
f32 ImplicitK(f32 drag, f32 m, f32 dt) { return drag * m / (drag * dt + m); }
void ImplicitDrag(S_FORCE_TERM*, S_EFFECT_ELEMENT* e, void* p, Acc* a, f32 dt) {
  *a = MoSub(*a, MoScale(Velocity(e, p), ImplicitK(Drag(e, p), Mass(e, p), dt)));
}
void ImplicitDragTowards(S_FORCE_TERM* t, S_EFFECT_ELEMENT* e, void* p, Acc* a, f32 dt) {
  const V4 u = MoSub(ForceOf(t, 16, e, p), Velocity(e, p));
  *a = MoAdd(*a, MoScale(u, ImplicitK(Drag(e, p), Mass(e, p), dt)));
}
f32 QuadraticK(const V4& u, f32 c, f32 drag, f32 m, f32 dt) {
  // For nonzero c this equals ImplicitK with the drag scaled by 1 + speed / c, so drag doubles at
  // speed c. With c = 5, speed 5, drag 2 and m = dt = 1, big is 20 and the result is 20 / 25 =
  // 0.8.
  const f32 big = (std::sqrt(MoDot3(u, u)) + c) * drag;
  return big * m / (c * m + big * dt);
}
void QuadraticDrag(S_FORCE_TERM* t, S_EFFECT_ELEMENT* e, void* p, Acc* a, f32 dt) {
  const V4 v = Velocity(e, p);
  *a = MoSub(*a, MoScale(v, QuadraticK(v, MoF32(t, 16), Drag(e, p), Mass(e, p), dt)));
}
void QuadraticDragTowards(S_FORCE_TERM* t, S_EFFECT_ELEMENT* e, void* p, Acc* a, f32 dt) {
  const V4 u = MoSub(ForceOf(t, 32, e, p), Velocity(e, p));
  *a = MoAdd(*a, MoScale(u, QuadraticK(u, MoF32(t, 16), Drag(e, p), Mass(e, p), dt)));
}

template <bool Towards>
void Anisotropic(S_FORCE_TERM* t, S_EFFECT_ELEMENT* e, void* p, Acc* a, f32 dt) {
  const V4 v = Velocity(e, p);
  const f32 m = Mass(e, p);
  const V4 u = Towards ? MoSub(ForceOf(t, 32, e, p), v) : v;
  const M44 o = AttrMatrix(e, p, kAttrOrientation);
  const M44 oi = AttrMatrix(e, p, kAttrInverseOrientation);
  // Each axis below loses the fraction c / (c + h) of its speed, again an implicit drag. Mass 1,
  // drag 2 and dt 0.5 give h = 1, so a coefficient of 3 removes 0.75. Zero drag makes h infinite
  // and the xyz fractions zero.
  const f32 h = m / (Drag(e, p) * dt);
  V4 l;
  // The coefficients belong to the particle's own axes, so the velocity is brought into that
  // frame, scaled per axis and turned back. The two orientation attributes must therefore be
  // inverses of each other.
  Vec3TransformNormal(&l, &oi, &u);
  const f32 cx = MoF32(t, 16), cy = MoF32(t, 20), cz = MoF32(t, 24);
  l.x *= cx / (cx + h);
  l.y *= cy / (cy + h);
  l.z *= cz / (cz + h);
  V4 b;
  Vec3TransformNormal(&b, &o, &l);
  // b is a change of velocity; m / dt turns it into the force that Integrate will convert back.
  const f32 r = m / dt;
  if (Towards) {
    *a = {a->x + r * b.x, a->y + r * b.y, a->z + r * b.z, a->w + r * u.w};
  } else {
    *a = {a->x - r * b.x, a->y - r * b.y, a->z - r * b.z, a->w - r * v.w};
  }
}

void CurveAcceleration(S_FORCE_TERM* t, S_EFFECT_ELEMENT*, void* p, Acc* a, f32) {
  V4 v;
  // When the curve yields no value the accumulator is left alone and v is not read.
  if (EvaluateVectorCurve(LoadField<i32>(MoAt(t, 28)), MoAt(t, 32), p, &v)) *a = MoAdd(*a, v);
}

// The noise tables are prepared while binding, so a module that depends on them has to be bound
// before it is stepped.
void BindNoiseA(S_MODULE_HEAD*) { EnsureNoiseTablesA(); }
void BindNoiseB(S_MODULE_HEAD*) { EnsureNoiseTablesB(); }

// ---- Motion modules ---------------------------------------------------------

S_MOTION_MODULE* ChildAt(S_MOTION_MODULE* m, u32 offset) { return reinterpret_cast<S_MOTION_MODULE*>(MoAt(m, offset)); }

void StepKind(S_MOTION_MODULE* m, S_EFFECT_ELEMENT* e, void* p, f32 step) {
  // The cast turns a negative kind into a large number, so one comparison rejects bad values on
  // both sides.
  const u32 kind = static_cast<u32>(m->kind);
  if (kind < kMotionModuleKinds) MotionModuleOperations[kind].step(m, e, p, step);
}
void BindKind(S_MOTION_MODULE* m) {
  const u32 kind = static_cast<u32>(m->kind);
  if (kind < kMotionModuleKinds) BindMotionTree(m);
}

void Integrate(S_MOTION_MODULE* m, S_EFFECT_ELEMENT* e, void* p, f32 step) {
  // Written as a negated comparison so that a NaN step is rejected too. The implicit terms divide
  // by the step or by sums containing it, so tiny steps must stop here.
  if (!(step > kMathsEpsilon)) return;
  V4 a = kMoZero;
  const u32 count = MoU32(m, 16);
  // Every term sees the velocity from the start of the step, because nothing is written back until
  // the sum is complete. The count is at +16 and the term offsets follow from +20.
  for (u32 i = 0; i < count; ++i)
    if (auto* term = ResolveOffset<S_FORCE_TERM>(reinterpret_cast<const i32*>(MoAt(m, 20 + 4 * i))))
      AccumulateForceTerm(term, e, p, &a, step);
  const f32 k = step / Mass(e, p);
  const V4 v = MoAdd(Velocity(e, p), MoScale(a, k));
  SetAttr(e, p, kAttrVelocity, v);
  // The position advances with the new velocity, not the old one. From rest, force 10, mass 2 and
  // step 0.5 give velocity 2.5 and a move of 1.25.
  SetAttr(e, p, kAttrSimPosition, MoAdd(AttrVec(e, p, kAttrSimPosition), MoScale(v, step)));
}
void BindTerms(S_MOTION_MODULE* m) {
  const u32 count = MoU32(m, 16);
  for (u32 i = 0; i < count; ++i)
    if (auto* term = ResolveOffset<S_FORCE_TERM>(reinterpret_cast<const i32*>(MoAt(m, 20 + 4 * i)))) BindForceTerm(term);
}

void Advect(S_MOTION_MODULE* m, S_EFFECT_ELEMENT* e, void* p, f32 step) {
  V4 f;
  // The field's value is used directly as a velocity. The velocity attribute is not written here;
  // wrapping this module in VelocityFromDisplacement supplies it.
  EvaluateFieldForce(reinterpret_cast<S_FIELD_FORCE*>(MoAt(m, 16)), e, p, &f);
  SetAttr(e, p, kAttrSimPosition, MoAdd(AttrVec(e, p, kAttrSimPosition), MoScale(f, step)));
}

bool CurveVector(S_MOTION_MODULE* m, void* p, V4* out) {
  return EvaluateVectorCurve(LoadField<i32>(MoAt(m, 28)), MoAt(m, 32), p, out);
}
void CurvePosition(S_MOTION_MODULE* m, S_EFFECT_ELEMENT* e, void* p, f32) {
  V4 v;
  // The curve replaces the simulated position outright, while CurveVelocity adds its value times
  // the step. Both leave the particle where it was when the curve yields nothing.
  if (CurveVector(m, p, &v)) SetAttr(e, p, kAttrSimPosition, v);
}
void CurveVelocity(S_MOTION_MODULE* m, S_EFFECT_ELEMENT* e, void* p, f32 step) {
  V4 v;
  if (CurveVector(m, p, &v)) SetAttr(e, p, kAttrSimPosition, MoAdd(AttrVec(e, p, kAttrSimPosition), MoScale(v, step)));
}
void MoNoStep(S_MOTION_MODULE*, S_EFFECT_ELEMENT*, void*, f32) {}

bool MoFrozen(void* p) { return (static_cast<S_EFFECT_PARTICLE*>(p)->flags & kParticleMotionFrozen) != 0; }
void StepChild(S_MOTION_MODULE* m, u32 offset, S_EFFECT_ELEMENT* e, void* p, f32 step) {
  // Freezing skips the child alone. The wrapping module carries on, so a frozen particle still
  // gets a new world position when its emitter moves.
  if (!MoFrozen(p)) StepKind(ChildAt(m, offset), e, p, step);
}
void BindChild16(S_MOTION_MODULE* m) { BindKind(ChildAt(m, 16)); }

f32 RowLength(const M44& m, u32 r) {
  return std::sqrt(m.m[r][0] * m.m[r][0] + m.m[r][1] * m.m[r][1] + m.m[r][2] * m.m[r][2]);
}

// The values equal the kind numbers of the three StepToWorld rows in MotionModuleOperations.
enum WorldFrom { kFromOwn = 5, kFromEmitter = 6, kFromBoth = 7 };
template <WorldFrom From>
void StepToWorld(S_MOTION_MODULE* m, S_EFFECT_ELEMENT* e, void* p, f32 step) {
  // The child runs first because the transform below must see the position it has just written.
  StepChild(m, 16, e, p, step);
  M44 frame;
  if (From == kFromOwn) {
    frame = AttrMatrix(e, p, kAttrLocalToWorld);
  } else if (From == kFromEmitter) {
    frame = EmitterMatrix(EmitterOf(e, p));
  } else {
    const M44 local = AttrMatrix(e, p, kAttrLocalToWorld);
    const M44 emitter = EmitterMatrix(EmitterOf(e, p));
    Mat44Multiply(&frame, &local, &emitter);
  }
  const V4 sim = AttrVec(e, p, kAttrSimPosition);
  V4 world;
  Vec4Transform(&world, &frame, &sim);
  SetAttr(e, p, kAttrPosition, world);
  if (!(e->flags & kElementWritesStretch)) return;
  // moduleData starts with two offsets locating the factor attributes inside the particle. Each
  // output is the length of that frame row times its factor: a row (0,3,4) and a factor of 0.5
  // write 2.5.
  for (u32 i = 0; i < 2; ++i) {
    const i32 factorAt = LoadField<i32>(e->moduleData + 4 * i);
    if (factorAt == kAttributeAbsent) continue;
    const f32 factor = LoadField<f32>(static_cast<u8*>(p) + factorAt);
    SetAttr(e, p, kAttrStretchOutput + i, RowLength(frame, i) * factor);
  }
}

void VelocityFromDisplacement(S_MOTION_MODULE* m, S_EFFECT_ELEMENT* e, void* p, f32 step) {
  // A step this small would make 1 / step explode, so the child still runs but the velocity keeps
  // its previous value.
  if (!(step > kMathsEpsilon)) {
    StepChild(m, 16, e, p, step);
    return;
  }
  // Taken before the child moves the particle. Going from 1 to 4 in a step of 0.5 gives velocity
  // 6, and a frozen particle gets 0.
  const V4 before = AttrVec(e, p, kAttrSimPosition);
  StepChild(m, 16, e, p, step);
  SetAttr(e, p, kAttrVelocity, MoScale(MoSub(AttrVec(e, p, kAttrSimPosition), before), 1.0f / step));
}

// Points at the caller's table without copying it, so the table must outlive its use here.
const S_POST_STEP_MODULE_ROW* g_postStepRows = nullptr;
u32 g_postStepCount = 0;
const S_POST_STEP_MODULE_ROW* PostStepRow(void* module) {
  const i32 kind = LoadField<i32>(static_cast<u8*>(module) + 4);
  if (g_postStepRows && kind >= 0 && static_cast<u32>(kind) < g_postStepCount) return &g_postStepRows[kind];
  return nullptr;
}

void ChildThenPostStep(S_MOTION_MODULE* m, S_EFFECT_ELEMENT* e, void* p, f32 step) {
  StepChild(m, 32, e, p, step);
  void* post = ResolveOffset(reinterpret_cast<const i32*>(MoAt(m, 16)));
  if (!post) return;
  // The post-step runs even when the particle is frozen. An unregistered kind or an empty entry in
  // its row is skipped.
  if (const auto* row = PostStepRow(post); row && row->step) row->step(post, e, p, step);
}
void BindPostStep(S_MOTION_MODULE* m) {
  BindKind(ChildAt(m, 32));
  void* post = ResolveOffset(reinterpret_cast<const i32*>(MoAt(m, 16)));
  if (!post) return;
  if (const auto* row = PostStepRow(post); row && row->bind) row->bind(post);
}

void ChildThenInverseOrientation(S_MOTION_MODULE* m, S_EFFECT_ELEMENT* e, void* p, f32 step) {
  StepChild(m, 16, e, p, step);
  if (!HasAttribute(e, kAttrOrientation)) return;
  const M44 o = AttrMatrix(e, p, kAttrOrientation);
  M44 inverse;
  // Computed after the child so that it reflects the orientation the child leaves behind;
  // Anisotropic reads both matrices.
  Mat44InverseOrthonormal(&inverse, &o);
  SetAttr(e, p, kAttrInverseOrientation, inverse);
}

// The callback row: the module's own kind's step, then the element's
// per-particle function.
void StepThenCallback(S_MOTION_MODULE* m, S_EFFECT_ELEMENT* e, void* p, f32 step) {
  StepKind(m, e, p, step);
  if (e->particleCallback) e->particleCallback(e, p, step);
}
void BindOwnKind(S_MOTION_MODULE* m) {
  const u32 kind = static_cast<u32>(m->kind);
  // Calls the kind's own row on this same record. The range check excludes the callback row
  // itself, which would otherwise call back into this function.
  if (kind < kMotionModuleKinds) MotionModuleOperations[kind].bindChildren(m);
}

// A slot with no vector reads as zero, which is also the state of each slot before SetFieldGlobal
// is called.
void ReadVector(const void* argument, V4* out) { *out = argument ? *static_cast<const V4*>(argument) : kMoZero; }
S_FIELD_GLOBAL_SLOT g_globals[kFieldGlobalSlots] = {
    {ReadVector, nullptr}, {ReadVector, nullptr}, {ReadVector, nullptr}, {ReadVector, nullptr}};

}  // namespace

// The position of a row is its kind number, so rows cannot be reordered. The final callback row
// lies beyond the kinds and cannot be reached through a record's kind.
const S_MOTION_MODULE_ROW MotionModuleOperations[kMotionModuleKinds + 1] = {
    {BindTerms, Integrate},
    {BindInlineForce16, Advect},
    {BindNoiseA, CurvePosition},
    {MoNoBind, MoNoStep},
    {BindNoiseA, CurveVelocity},
    {BindChild16, StepToWorld<kFromOwn>},
    {BindChild16, StepToWorld<kFromEmitter>},
    {BindChild16, StepToWorld<kFromBoth>},
    {BindChild16, VelocityFromDisplacement},
    {BindPostStep, ChildThenPostStep},
    {BindChild16, ChildThenInverseOrientation},
    {BindOwnKind, StepThenCallback},
};

// Indexed by kind. The bind offset of a row has to agree with ForceTermInlineForce: rows 13 and 16
// bind at 32, the other rows with a nested force at 16.
const S_FORCE_TERM_ROW ForceTermOperations[kForceTermKinds] = {
    {MoNoBind, Gravity},
    {MoNoBind, ConstantAcceleration},
    {MoNoBind, LinearDrag},
    {BindInlineForce16, DragTowards},
    {BindInlineForce16, ForceByMass},
    {BindInlineForce16, ForceBySwirl},
    {BindInlineForce16, ExplicitSwirl},
    {BindInlineForce16, ExactSwirl},
    {BindInlineForce16, PlainForce},
    {BindNoiseB, ParticleNoise},
    {MoNoBind, ImplicitDrag},
    {BindInlineForce16, ImplicitDragTowards},
    {MoNoBind, QuadraticDrag},
    {BindInlineForce32, QuadraticDragTowards},
    {MoNoBind, Anisotropic<false>},
    {BindNoiseA, CurveAcceleration},
    {BindInlineForce32, Anisotropic<true>},
};

const S_FIELD_FORCE_ROW FieldForceOperations[kFieldForceKinds] = {
    {MoNoBind, FieldAtSim},
    {MoNoBind, FieldAtWorld<kTurnE>},
    {MoNoBind, FieldAtWorld<kTurnB>},
    {MoNoBind, FieldAtWorld<kTurnEB>},
    {MoNoBind, TwoGroups<kTurnE>},
    {MoNoBind, TwoGroups<kTurnB>},
    {MoNoBind, TwoGroups<kTurnEB>},
    {MoNoBind, SimInEmitterFrame},
    {MoNoBind, WorldInEmitterFrame},
    {MoNoBind, WorldByEmitterInverse},
    {MoNoBind, SimGroups},
    {MoNoBind, ThreeGroups<kTurnB>},
    {MoNoBind, ThreeGroups<kTurnEB>},
    {MoNoBind, MoGlobal<kTurnNone>},
    {MoNoBind, MoGlobal<kTurnE>},
    {MoNoBind, MoGlobal<kTurnB>},
    {MoNoBind, MoGlobal<kTurnEB>},
    {BindInlineForce32, ChildPlusGlobal<kTurnNone>},
    {BindInlineForce32, ChildPlusGlobal<kTurnE>},
    {BindInlineForce32, ChildPlusGlobal<kTurnB>},
    {BindInlineForce32, ChildPlusGlobal<kTurnEB>},
};

void BindForceTerm(S_FORCE_TERM* term) {
  const u32 kind = static_cast<u32>(term->kind);
  if (kind >= kForceTermKinds) return;
  // Children are bound before the record's own row pointer is set. An unknown kind returns earlier
  // and leaves the record untouched.
  ForceTermOperations[kind].bindChildren(term);
  term->boundRow = &ForceTermOperations[kind];
}

void BindFieldForce(S_FIELD_FORCE* force) {
  const u32 kind = static_cast<u32>(force->kind);
  if (kind >= kFieldForceKinds) return;
  FieldForceOperations[kind].bindChildren(force);
  force->boundRow = &FieldForceOperations[kind];
}

// The bound row lies in file data: the kind's own row is used.
void AccumulateForceTerm(S_FORCE_TERM* term, S_EFFECT_ELEMENT* e, void* p, V4* a, f32 step) {
  const u32 kind = static_cast<u32>(term->kind);
  if (kind < kForceTermKinds) ForceTermOperations[kind].accumulate(term, e, p, a, step);
}

void EvaluateFieldForce(S_FIELD_FORCE* force, S_EFFECT_ELEMENT* e, void* p, V4* out) {
  const u32 kind = static_cast<u32>(force->kind);
  // The output is written even for an unknown kind, so callers such as ForceOf can pass an
  // uninitialised vector.
  if (kind >= kFieldForceKinds) {
    *out = kMoZero;
    return;
  }
  FieldForceOperations[kind].evaluate(force, e, p, out);
}

void SetFieldGlobal(u32 slot, const V4* vector) {
  assert(slot < kFieldGlobalSlots);
  // Stores the pointer, not the value: later changes to the vector are seen at the next read, and
  // it must stay alive while the slot refers to it. The slot must be below kFieldGlobalSlots.
  g_globals[slot] = {ReadVector, vector};
}

void ReadFieldGlobal(u32 slot, V4* out) {
  if (slot >= kFieldGlobalSlots) {
    *out = kMoZero;
    return;
  }
  g_globals[slot].read(g_globals[slot].argument, out);
}

void SetPostStepModuleOperations(const S_POST_STEP_MODULE_ROW* rows, u32 count) {
  g_postStepRows = rows;
  // A null table forces the count to zero, so the pair stays consistent and clearing needs no
  // matching count.
  g_postStepCount = rows ? count : 0;
}

// Bytes in the fixed part of a record, with 0 for an unknown kind. For kind 0 the term offsets
// come after these 20 bytes, so three terms end at 32. For kinds with a nested child the size
// equals the child's offset.
u32 MotionModuleHeadSize(i32 kind) {
  switch (kind) {
    case 0: return 20;
    case 1: case 5: case 6: case 7: case 8: case 10: return 16;
    case 2: case 4: return 32 + kBuiltInCurveDataSize;
    case 3: return 16;
    case 9: return 32;
    default: return 0;
  }
}
// Zero means no nested child; it cannot be a real offset because the record's own head is there.
u32 MotionInlineChild(i32 kind) {
  switch (kind) {
    case 1: case 5: case 6: case 7: case 8: case 10: return 16;
    case 9: return 32;
    default: return 0;
  }
}
u32 ForceTermHeadSize(i32 kind) {
  switch (kind) {
    case 0: case 1: return 32;
    case 2: case 10: return 16;
    case 3: case 4: case 5: case 6: case 7: case 8: case 11: return 16;
    // Both kinds read three 4-byte values from +16 to +24, which ends the head at 28.
    case 9: case 14: return 28;
    case 12: return 20;
    case 13: case 16: return 32;
    case 15: return 32 + kBuiltInCurveDataSize;
    default: return 0;
  }
}
u32 ForceTermInlineForce(i32 kind) {
  switch (kind) {
    case 3: case 4: case 5: case 6: case 7: case 8: case 11: return 16;
    case 13: case 16: return 32;
    default: return 0;
  }
}
u32 FieldForceHeadSize(i32 kind) {
  if (kind < 0 || static_cast<u32>(kind) >= kFieldForceKinds) return 0;
  if (kind >= 17) return 32;
  // These kinds keep a list of field offsets, which begins at +28 right after the three counts.
  // The remaining kinds below 17 need one 4-byte value at +16, hence 20.
  if (kind == 4 || kind == 5 || kind == 6 || (kind >= 10 && kind <= 12)) return 28;
  return 20;
}
u32 FieldForceInlineChild(i32 kind) { return kind >= 17 && kind <= 20 ? 32 : 0; }

}  // namespace orgl
