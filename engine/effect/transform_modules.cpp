/*
 * Turns effect-body records into per-step changes of a particle's orientation, angular velocity
 * and world matrix. A record is checked first, then bound, then applied once per step: binding
 * picks a table row by kind and stores it in the record, and applying calls through that stored
 * row with no further test. Torque terms add into a shared accumulator that the rigid-body step
 * turns into spin, while other modules turn the orientation directly or wrap an inner module and
 * build the world matrix from its result. Vectors are rows multiplied from the left, so in a
 * product the leftmost matrix acts first. Record fields are read at fixed byte offsets, which the
 * checker and the operations must agree on.
 */
#include "engine/effect/transform_modules.h"

#include <cassert>
#include <cmath>

#include "engine/effect/effect_curves.h"
#include "engine/effect/effect_element.h"
#include "engine/effect/particle_motion.h"

namespace orgl {
namespace transform_rows {

using V4 = S_FLOAT_VECTOR4;
using M44 = S_FLOAT_MATRIX44;

// Mostly compared with squared lengths, where it treats a vector shorter than about 0.00345 as
// having no direction.
constexpr f32 kEps = 1.1920929e-05f;
// Margin on a cosine: 1 - cos below this means an angle under about 2.8 degrees.
constexpr f32 kCosEps = 0.0011920929f;

u8* ModuleAt(void* r, u32 off) { return static_cast<u8*>(r) + off; }

// Adds w too. Torque terms use w as a separate scalar beside the xyz vector, so it must survive
// the sum.
V4 Add(const V4& a, const V4& b) { return {a.x + b.x, a.y + b.y, a.z + b.z, a.w + b.w}; }
V4 Scale(const V4& a, f32 s) { return {a.x * s, a.y * s, a.z * s, a.w * s}; }
f32 Dot3(const V4& a, const V4& b) { return Vec3Dot(&a, &b); }
V4 Cross(const V4& a, const V4& b) {
  V4 c;
  Vec3Cross(&c, &a, &b);
  return c;
}
// Row vector times the upper 3x3; w 0.
V4 Turn(const V4& v, const M44& m) {
  return {v.x * m.m[0][0] + v.y * m.m[1][0] + v.z * m.m[2][0], v.x * m.m[0][1] + v.y * m.m[1][1] + v.z * m.m[2][1],
          v.x * m.m[0][2] + v.y * m.m[1][2] + v.z * m.m[2][2], 0.0f};
}
// The w product is dropped, so callers that need the scalar part add it themselves.
V4 Mul3(const V4& a, const V4& b) { return {a.x * b.x, a.y * b.y, a.z * b.z, 0.0f}; }
V4 Row(const M44& m, u32 r) { return {m.m[r][0], m.m[r][1], m.m[r][2], m.m[r][3]}; }
void SetRow(M44* m, u32 r, const V4& v) { m->m[r][0] = v.x, m->m[r][1] = v.y, m->m[r][2] = v.z, m->m[r][3] = v.w; }
// Indexes the components as an array from x, so i must stay below 4; the checker limits the row
// bytes that end up here.
f32 Comp(const V4& v, u32 i) { return (&v.x)[i]; }
V4 Normalised3(const V4& v) {
  V4 n;
  Vec3Normalize(&n, &v);
  return n;
}

u8* Attr(S_EFFECT_ELEMENT* e, void* p, u32 id) { return ParticleAttribute(e, p, id); }
V4 AttrV(S_EFFECT_ELEMENT* e, void* p, u32 id) { return LoadField<V4>(Attr(e, p, id)); }
M44 AttrM(S_EFFECT_ELEMENT* e, void* p, u32 id) { return LoadField<M44>(Attr(e, p, id)); }

// Rows 0-2 (xyz) times the rotation; w and row 3 kept.
void TurnRows(M44* m, const M44& rot) {
  // Row returns a copy, so writing the turned values back in place does not disturb the row being
  // read.
  for (u32 r = 0; r < 3; ++r) {
    const V4 v = Turn(Row(*m, r), rot);
    m->m[r][0] = v.x, m->m[r][1] = v.y, m->m[r][2] = v.z;
  }
}

// ---- torque terms -------------------------------------------------------------

using Term = S_MODULE_HEAD;
// The vector source is embedded in the record at +32, after the 16 bytes that C reads at +16.
// Transform modules use the same layout, which is why they share BindSource.
S_FIELD_FORCE* SourceOf(Term* t) { return reinterpret_cast<S_FIELD_FORCE*>(ModuleAt(t, 32)); }
V4 SourceVector(Term* t, S_EFFECT_ELEMENT* e, void* p) {
  V4 s{};
  EvaluateFieldForce(SourceOf(t), e, p, &s);
  return s;
}
V4 C(Term* t) { return LoadField<V4>(ModuleAt(t, 16)); }
M44 Orientation(S_EFFECT_ELEMENT* e, void* p) { return AttrM(e, p, kAttrOrientation); }

void NoBind(Term*) {}
void BindSource(Term* t) { BindFieldForce(SourceOf(t)); }

void TorqueConstant(Term* t, S_EFFECT_ELEMENT*, void*, V4* a, f32) { *a = Add(*a, C(t)); }
// The constant is given in the particle's axes and turned to world space. Turn clears w, hence the
// separate addition.
void TorqueLocal(Term* t, S_EFFECT_ELEMENT* e, void* p, V4* a, f32) {
  const V4 c = C(t);
  *a = Add(*a, Turn(c, Orientation(e, p)));
  a->w += c.w;
}
// Damps spin per body axis: the world angular velocity goes to body space through the stored
// inverse, is scaled by C, and comes back. With C = (2, 0, 0, 0) only spin about the body's x axis
// is slowed.
void TorqueDrag(Term* t, S_EFFECT_ELEMENT* e, void* p, V4* a, f32) {
  const V4 c = C(t), w = AttrV(e, p, kAttrAngularVelocity);
  const V4 local = Mul3(Turn(w, AttrM(e, p, kAttrInverseOrientation)), c);
  const V4 d = Turn(local, Orientation(e, p));
  a->x -= d.x, a->y -= d.y, a->z -= d.z;
  a->w -= w.w * c.w;
}
void TorqueSource(Term* t, S_EFFECT_ELEMENT* e, void* p, V4* a, f32) { *a = Add(*a, SourceVector(t, e, p)); }
// Pulls the angular velocity toward the source vector with a separate gain for each body axis. A
// zero source gives the same result as TorqueDrag.
void TorqueMatch(Term* t, S_EFFECT_ELEMENT* e, void* p, V4* a, f32) {
  const V4 c = C(t), s = SourceVector(t, e, p), w = AttrV(e, p, kAttrAngularVelocity);
  const V4 diff = {s.x - w.x, s.y - w.y, s.z - w.z, 0.0f};
  *a = Add(*a, Turn(Mul3(Turn(diff, AttrM(e, p, kAttrInverseOrientation)), c), Orientation(e, p)));
  a->w += (s.w - w.w) * c.w;
}
void TorqueWorldAxis(Term* t, S_EFFECT_ELEMENT* e, void* p, V4* a, f32) {
  *a = Add(*a, Cross(C(t), SourceVector(t, e, p)));
}
void TorqueLocalSource(Term* t, S_EFFECT_ELEMENT* e, void* p, V4* a, f32) {
  const V4 s = SourceVector(t, e, p);
  *a = Add(*a, Turn(s, Orientation(e, p)));
  a->w += s.w;
}
// Same record as the force terms' particle noise.
constexpr u32 kNoiseForceKind = 9;
// Forwards to the force table's row directly rather than through BindForceTerm, so boundRow still
// ends up holding the torque row that leads back to TorqueNoise.
void BindTorqueNoise(Term* t) { ForceTermOperations[kNoiseForceKind].bindChildren(t); }
void TorqueNoise(Term* t, S_EFFECT_ELEMENT* e, void* p, V4* a, f32 h) {
  ForceTermOperations[kNoiseForceKind].accumulate(t, e, p, a, h);
}
void BindCurve(Term*) { EnsureNoiseTablesA(); }
// When the curve evaluation reports false, the accumulator is left as it was.
void TorqueCurve(Term* t, S_EFFECT_ELEMENT*, void* p, V4* a, f32) {
  V4 v{};
  if (EvaluateVectorCurve(LoadField<i32>(ModuleAt(t, 28)), ModuleAt(t, 32), p, &v)) *a = Add(*a, v);
}
u32 LeverCount(Term* t) { return LoadField<u32>(ModuleAt(t, 32)); }
// Each 4-byte entry from +36 is an offset relative to the entry's own address, not to the record.
Term* LeverChild(Term* t, u32 i) { return ResolveOffset<Term>(reinterpret_cast<const i32*>(ModuleAt(t, 36 + 4 * i))); }
void BindLever(Term* t) {
  for (u32 i = 0, n = LeverCount(t); i < n; ++i) BindForceTerm(LeverChild(t, i));
}
// Children are force terms, summed into a fresh vector so that they do not mix with the torque
// gathered so far. The arm is C turned to world space, and the torque is arm x force: arm (1, 0,
// 0) with force (0, 1, 0) gives (0, 0, 1).
void TorqueLever(Term* t, S_EFFECT_ELEMENT* e, void* p, V4* a, f32 h) {
  V4 f{};
  for (u32 i = 0, n = LeverCount(t); i < n; ++i) AccumulateForceTerm(LeverChild(t, i), e, p, &f, h);
  const V4 arm = Turn(C(t), Orientation(e, p));
  *a = Add(*a, Cross(arm, f));
}
Term* Inner(Term* t) { return reinterpret_cast<Term*>(ModuleAt(t, 32)); }
void BindScaled(Term* t) { BindTorqueTerm(Inner(t)); }
// The inner term writes to its own zeroed vector, so the factor scales that term alone and not
// what earlier terms added. The factor is a float at a byte offset into the particle, and unlike
// in ScaledSource a negative offset has no meaning here; the checker refuses it.
void TorqueScaled(Term* t, S_EFFECT_ELEMENT* e, void* p, V4* a, f32 h) {
  V4 v{};
  ApplyTorqueTerm(Inner(t), e, p, &v, h);
  *a = Add(*a, Scale(v, LoadField<f32>(ModuleAt(p, static_cast<u32>(LoadField<i32>(ModuleAt(t, 16)))))));
}
// Like TorqueWorldAxis, but C is fixed to the particle and turns with it.
void TorqueLocalAxis(Term* t, S_EFFECT_ELEMENT* e, void* p, V4* a, f32) {
  const V4 arm = Turn(C(t), Orientation(e, p));
  *a = Add(*a, Cross(arm, SourceVector(t, e, p)));
}

// ---- transform modules ---------------------------------------------------------

using Module = S_MODULE_HEAD;

void Rotate(S_EFFECT_ELEMENT* e, void* p, const V4& omega, f32 h) {
  M44 r = Orientation(e, p);
  RotateOrientation(&r, &omega, h);
  StoreField(Attr(e, p, kAttrOrientation), r);
}
// A negative offset at +16 means the source is used unscaled; otherwise it names a float inside
// the particle.
V4 ScaledSource(Module* m, S_EFFECT_ELEMENT* e, void* p) {
  V4 s = SourceVector(m, e, p);
  const i32 at = LoadField<i32>(ModuleAt(m, 16));
  if (at >= 0) s = Scale(s, LoadField<f32>(ModuleAt(p, static_cast<u32>(at))));
  return s;
}

void NoModuleBind(Module*) {}
void Nothing(Module*, S_EFFECT_ELEMENT*, void*, f32) {}

// The step enters twice, here and again in RotateOrientation, so the turn goes with h squared. For
// a source of (0, 0, 10) and h = 0.1 the rotation vector is 0.1 long, where Spin gives 1.
void SpinStep(Module* m, S_EFFECT_ELEMENT* e, void* p, f32 h) { Rotate(e, p, Scale(ScaledSource(m, e, p), h), h); }
void Spin(Module* m, S_EFFECT_ELEMENT* e, void* p, f32 h) { Rotate(e, p, ScaledSource(m, e, p), h); }

// Applies the rotation that takes the fixed vector C onto the source direction. C has to be of
// unit length, because its dot product with the unit direction is used directly as the cosine.
void TurnOnto(Module* m, S_EFFECT_ELEMENT* e, void* p, f32) {
  V4 s = SourceVector(m, e, p);
  if (Dot3(s, s) <= kEps) return;
  s = Normalised3(s);
  const V4 c = C(m), axis = Cross(c, s);
  // C parallel to the direction: no axis to turn about.
  if (!(Dot3(axis, axis) > 0.0f)) return;
  // The angle between two directions lies in 0 to 180 degrees, so the positive root is the right
  // sine. For C = (1, 0, 0) and direction (0, 1, 0) the axis is +z, the cosine 0 and the sine 1.
  const f32 cosine = Dot3(c, s);
  M44 rot;
  const V4 unit = Normalised3(axis);
  Mat44FromAxisSinCos(&rot, &unit, std::sqrt(1.0f - cosine * cosine), cosine);
  M44 l = Orientation(e, p);
  // The stored orientation acts first and the new turn after it, in world space. Unlike TurnRows,
  // the full product turns row 3 as well.
  Mat44Multiply(&l, &l, &rot);
  StoreField(Attr(e, p, kAttrOrientation), l);
}
// Unlike TurnOnto, the turn is measured from where C points under the present orientation, so once
// the axis has arrived further calls leave it alone.
void TurnAxisOnto(Module* m, S_EFFECT_ELEMENT* e, void* p, f32) {
  V4 s = SourceVector(m, e, p);
  if (Dot3(s, s) <= kEps) return;
  s = Normalised3(s);
  M44 r = Orientation(e, p);
  const V4 a = Turn(C(m), r);
  const f32 cosine = Dot3(a, s);
  // Squaring the cosine catches both parallel and opposite directions, within about 2 degrees,
  // where the cross product is too short to give a steady axis. The negated test also returns on
  // NaN.
  if (!(cosine * cosine < 1.0f - kCosEps)) return;
  const V4 axis = Normalised3(Cross(a, s));
  M44 rot;
  Mat44FromAxisSinCos(&rot, &axis, std::sqrt(1.0f - cosine * cosine), cosine);
  TurnRows(&r, rot);
  StoreField(Attr(e, p, kAttrOrientation), r);
}
void BindModuleCurve(Module*) { EnsureNoiseTablesA(); }
void CurveSpin(Module* m, S_EFFECT_ELEMENT* e, void* p, f32 h) {
  V4 w{};
  if (!EvaluateVectorCurve(LoadField<i32>(ModuleAt(m, 28)), ModuleAt(m, 32), p, &w)) return;
  Rotate(e, p, w, h);
}
void CurveOrientation(Module* m, S_EFFECT_ELEMENT* e, void* p, f32) {
  M44 o;
  if (!EvaluateMatrixCurve(LoadField<i32>(ModuleAt(m, 28)), ModuleAt(m, 32), p, &o)) return;
  M44 l = Orientation(e, p);
  // Rows 0 to 2 are replaced with their w column; row 3 stays the particle's own.
  for (u32 r = 0; r < 3; ++r) SetRow(&l, r, Row(o, r));
  StoreField(Attr(e, p, kAttrOrientation), l);
}

// Turns the orientation by the smallest rotation that brings row a onto the velocity. Row c
// matters only when the two point in opposite directions.
void AlignRow(u32 a, u32 c, S_EFFECT_ELEMENT* e, void* p) {
  const V4 v = AttrV(e, p, kAttrVelocity);
  const f32 vv = Dot3(v, v);
  if (vv < kEps) return;
  M44 l = Orientation(e, p);
  const V4 ra = Row(l, a);
  const f32 rr = Dot3(ra, ra);
  // Dividing by both lengths means neither the row nor the velocity has to be normalised.
  const f32 cosine = Dot3(ra, v) / std::sqrt(rr * vv);
  if (1.0f - cosine < kCosEps) return;
  // Nearly opposite: the cross product vanishes and gives no axis. Negating two different rows
  // among the first three is a half turn about the remaining one, which keeps the handedness; with
  // a = 0 and c = 2 that is a half turn about row 1.
  if (cosine + 1.0f < kCosEps) {
    SetRow(&l, a, Scale(Row(l, a), -1.0f));
    SetRow(&l, c, Scale(Row(l, c), -1.0f));
  } else {
    // Dividing by both lengths leaves the axis with a length equal to the sine, which is read off
    // before it is normalised.
    const V4 axis = Scale(Cross(ra, v), 1.0f / (std::sqrt(rr) * std::sqrt(vv)));
    const f32 sine = std::sqrt(Dot3(axis, axis));
    const V4 unit = Normalised3(axis);
    M44 rot;
    Mat44FromAxisSinCos(&rot, &unit, sine, cosine);
    TurnRows(&l, rot);
  }
  StoreField(Attr(e, p, kAttrOrientation), l);
}
// The bytes at +16 and +18 are row numbers. The one at +17 is read by FrameFromVelocity alone.
void AlignVelocity(Module* m, S_EFFECT_ELEMENT* e, void* p, f32) {
  AlignRow(LoadField<u8>(ModuleAt(m, 16)), LoadField<u8>(ModuleAt(m, 18)), e, p);
}
// Builds a new frame instead of turning the old one, so the roll about the velocity does not
// depend on the previous orientation.
void FrameFromVelocity(Module* m, S_EFFECT_ELEMENT* e, void* p, f32) {
  const u32 a = LoadField<u8>(ModuleAt(m, 16)), b = LoadField<u8>(ModuleAt(m, 17)), c = LoadField<u8>(ModuleAt(m, 18));
  const V4 v = AttrV(e, p, kAttrVelocity);
  // With a and c naming x and z, a velocity along y would leave rc almost without length. AlignRow
  // then turns the existing frame instead, and a velocity small in all three components changes
  // nothing.
  if (std::fabs(Comp(v, a)) < kEps && std::fabs(Comp(v, c)) < kEps) {
    if (!(std::fabs(Comp(v, b)) < kEps)) AlignRow(a, c, e, p);
    return;
  }
  M44 l = Orientation(e, p);
  const V4 ra = Normalised3(v);
  // Perpendicular to ra and level in y. A velocity of (0, 0, 5) gives ra = (0, 0, 1), rc = (1, 0,
  // 0) and a row b of (0, 1, 0).
  const V4 rc = Normalised3({ra.z, 0.0f, -ra.x, 0.0f});
  SetRow(&l, a, ra);
  SetRow(&l, c, {rc.x, rc.y, rc.z, 0.0f});
  SetRow(&l, b, Cross(ra, rc));
  StoreField(Attr(e, p, kAttrOrientation), l);
}

// Cross product as a matrix: Turn(v, Skew(w)) equals w x v. Row 3, column 3 and the diagonal stay
// zero.
M44 Skew(const V4& w) {
  M44 s{};
  s.m[0][1] = w.z, s.m[0][2] = -w.y;
  s.m[1][0] = -w.z, s.m[1][2] = w.x;
  s.m[2][0] = w.y, s.m[2][1] = -w.x;
  return s;
}
M44 Combine(const M44& a, const M44& b, f32 h) {  // a + h b
  M44 out;
  for (u32 r = 0; r < 4; ++r)
    for (u32 c = 0; c < 4; ++c) out.m[r][c] = a.m[r][c] + h * b.m[r][c];
  return out;
}
M44 Difference(const M44& a, const M44& b) { return Combine(a, b, -1.0f); }

u32 TorqueCount(Module* m) { return LoadField<u32>(ModuleAt(m, 16)); }
// Offsets start at +20 and are relative to their own entries, as in LeverChild.
Term* TorqueAt(Module* m, u32 i) { return ResolveOffset<Term>(reinterpret_cast<const i32*>(ModuleAt(m, 20 + 4 * i))); }
void BindTorques(Module* m) {
  for (u32 i = 0, n = TorqueCount(m); i < n; ++i) BindTorqueTerm(TorqueAt(m, i));
}

// One step of a rotating rigid body: sum the torques, bring the inertia to world space, solve a
// 3x3 system for the angular acceleration, then advance the spin and the orientation. Torque terms
// read the stored attributes, so they must run before any of these are written back. The
// gyroscopic variant also subtracts w x (w Iw).
template <bool Gyroscopic>
void RigidStep(Module* m, S_EFFECT_ELEMENT* e, void* p, f32 h) {
  V4 t{};
  for (u32 i = 0, n = TorqueCount(m); i < n; ++i) ApplyTorqueTerm(TorqueAt(m, i), e, p, &t, h);
  V4 w = AttrV(e, p, kAttrAngularVelocity);
  const M44 r = Orientation(e, p), inv = AttrM(e, p, kAttrInverseOrientation);
  const V4 moments = AttrV(e, p, kAttrInertia);
  M44 bd = inv;
  // Scaling columns puts the moments after the turn into body axes, so iw becomes inverse *
  // diag(moments) * orientation. With an identity orientation and moments (2, 3, 4) it is simply
  // that diagonal.
  for (u32 row = 0; row < 4; ++row) bd.m[row][0] *= moments.x, bd.m[row][1] *= moments.y, bd.m[row][2] *= moments.z;
  M44 iw;
  if (Gyroscopic) {
    MatrixMultiplyAffine(&iw, &bd, &r);
  } else {
    Mat44Multiply(&iw, &bd, &r);
  }
  const M44 s = Skew(w);
  M44 j, a, b;
  V4 u;
  if (Gyroscopic) {
    const V4 l = Turn(w, iw);
    Mat44Multiply(&a, &iw, &s);
    // The bracket is the derivative of w x (w Iw) with respect to w. Adding h times it to the
    // inertia makes the step implicit to first order in the gyroscopic torque.
    j = Combine(iw, Difference(a, Skew(l)), h);
    u = t;
    const V4 g = Cross(w, l);
    u.x -= g.x, u.y -= g.y, u.z -= g.z;
  } else {
    Mat44Multiply(&a, &s, &iw);
    Mat44Multiply(&b, &iw, &s);
    j = Combine(iw, Difference(a, b), h);
    // omega S Iw: zero but for rounding, kept as stored effects were tuned with it.
    u = Add(t, Turn(Turn(w, s), iw));
    u.w = t.w;
  }
  (void)Matrix33Inverse(&j, &j);  // a singular J stays in place
  // At rest with moments (2, 2, 2), torque (4, 0, 0) and h = 0.5, J is twice the identity, dw is
  // (2, 0, 0) and w.x grows by 1.
  const V4 dw = Turn(u, j);
  w.x += h * dw.x, w.y += h * dw.y, w.z += h * dw.z;
  // The scalar part bypasses the inertia, and the variants differ: from w.w = 2 with t.w = 4 and h
  // = 0.5, the gyroscopic one reaches 4 and the other 5.
  w.w += Gyroscopic ? h * t.w : h * (w.w + t.w);
  StoreField(Attr(e, p, kAttrAngularVelocity), w);
  M44 l = r;
  // Uses the angular velocity just updated, not the one the step began with.
  RotateOrientation(&l, &w, h);
  StoreField(Attr(e, p, kAttrOrientation), l);
  M44 rigidInverse;
  // The inverse must follow the new orientation, since the drag and match torques and the inertia
  // above read it on the next step.
  Mat44InverseOrthonormal(&rigidInverse, &l);
  StoreField(Attr(e, p, kAttrInverseOrientation), rigidInverse);
}

// ---- composing kinds ---------------------------------------------------------

Module* InnerModule(Module* m) { return reinterpret_cast<Module*>(ModuleAt(m, 16)); }
// A wrapped module starts right after the 16-byte head, and may itself wrap another.
void BindInner(Module* m) { BindTransformModule(InnerModule(m)); }
void RunInner(Module* m, S_EFFECT_ELEMENT* e, void* p, f32 h) { ApplyTransformModule(InnerModule(m), e, p, h); }
void PutWorld(S_EFFECT_ELEMENT* e, void* p, const M44& w) { StoreField(Attr(e, p, kAttrWorldMatrix), w); }
// The tracker's world matrix (+16) or its inverse (+80); false without one.
bool TrackerMatrix(S_EFFECT_ELEMENT* e, void* p, u32 offset, M44* out) {
  // The attribute holds a pointer, and null means the particle has no tracker.
  const u8* tracker = LoadField<const u8*>(Attr(e, p, kAttrTrackerLink));
  if (!tracker) return false;
  *out = LoadField<M44>(tracker + offset);
  return true;
}

// The inner module runs first so that the orientation read afterwards is this step's. The world
// matrix applies that orientation and then the local-to-world matrix.
void ComposeSpawn(Module* m, S_EFFECT_ELEMENT* e, void* p, f32 h) {
  RunInner(m, e, p, h);
  const M44 l = Orientation(e, p), f = AttrM(e, p, kAttrLocalToWorld);
  M44 w;
  PutWorld(e, p, *Mat44Multiply(&w, &l, &f));
}
void ComposeTracker(Module* m, S_EFFECT_ELEMENT* e, void* p, f32 h) {
  RunInner(m, e, p, h);
  M44 t, w;
  // Without a tracker the world matrix keeps whatever it held after the inner module.
  if (!TrackerMatrix(e, p, 16, &t)) return;
  const M44 l = Orientation(e, p);
  PutWorld(e, p, *Mat44Multiply(&w, &l, &t));
}
void ComposeSpawnTracker(Module* m, S_EFFECT_ELEMENT* e, void* p, f32 h) {
  RunInner(m, e, p, h);
  M44 t, w;
  if (!TrackerMatrix(e, p, 16, &t)) return;
  const M44 l = Orientation(e, p), f = AttrM(e, p, kAttrLocalToWorld);
  Mat44Multiply(&w, &l, &f);
  // The order is orientation, local-to-world, then tracker; swapping the factors would turn the
  // tracker's motion into the particle's own axes.
  PutWorld(e, p, *Mat44Multiply(&w, &w, &t));
}
void CopyLocal(Module* m, S_EFFECT_ELEMENT* e, void* p, f32 h) {
  RunInner(m, e, p, h);
  PutWorld(e, p, Orientation(e, p));
}
// Adds a rotation to the world matrix the inner module left, so the inner kind should be one that
// writes it, such as CopyLocal. Row 3 is saved and put back, because the product would otherwise
// move the position too.
void SpawnRotation(Module* m, S_EFFECT_ELEMENT* e, void* p, f32 h) {
  RunInner(m, e, p, h);
  M44 w = AttrM(e, p, kAttrWorldMatrix);
  const V4 row3 = Row(w, 3);
  const M44 s = AttrM(e, p, kAttrSpawnRotation);
  MatrixMultiplyAffine(&w, &w, &s);
  SetRow(&w, 3, row3);
  PutWorld(e, p, w);
}
void TrackerRotation(Module* m, S_EFFECT_ELEMENT* e, void* p, f32 h) {
  RunInner(m, e, p, h);
  M44 n;
  if (!TrackerMatrix(e, p, 80, &n)) return;
  // Unit-length rows keep a uniform scale in the tracker from reaching the particle.
  for (u32 r = 0; r < 3; ++r) {
    const V4 v = Normalised3(Row(n, r));
    n.m[r][0] = v.x, n.m[r][1] = v.y, n.m[r][2] = v.z;
  }
  M44 w = AttrM(e, p, kAttrWorldMatrix);
  const V4 row3 = Row(w, 3);
  const M44 s = AttrM(e, p, kAttrSpawnRotation);
  MatrixMultiplyAffine(&w, &w, &n);
  MatrixMultiplyAffine(&w, &w, &s);
  SetRow(&w, 3, row3);
  PutWorld(e, p, w);
}
// Moves the position by the offset measured along the world matrix's own rows. If its x row is (0,
// 1, 0), an offset of (2, 0, 0) shifts the position by (0, 2, 0).
void ShiftRow3(S_EFFECT_ELEMENT* e, void* p, f32 sign) {
  M44 w = AttrM(e, p, kAttrWorldMatrix);
  const V4 o = AttrV(e, p, kAttrOffsetVector);
  const V4 d = Turn(o, w);
  w.m[3][0] += sign * d.x, w.m[3][1] += sign * d.y, w.m[3][2] += sign * d.z, w.m[3][3] += sign * o.w;
  PutWorld(e, p, w);
}
void Offset(Module* m, S_EFFECT_ELEMENT* e, void* p, f32 h) {
  RunInner(m, e, p, h);
  ShiftRow3(e, p, 1.0f);
}
// The first shift uses the matrix from before the inner module and the last one the matrix after
// it, so a rotation made in between swings the particle about the offset point rather than about
// its own origin.
void Pivot(Module* m, S_EFFECT_ELEMENT* e, void* p, f32 h) {
  ShiftRow3(e, p, -1.0f);
  RunInner(m, e, p, h);
  ShiftRow3(e, p, 1.0f);
}

// ---- the body check ------------------------------------------------------------

struct Checker {
  const u8* body;
  u64 size;
  const i32* attrs;
  u64 particleBytes;
  // Counts records visited over the whole check, nested ones included. Offsets may share or
  // revisit records, so the depth limit alone would not bound the work.
  u32 budget = 4096;

  // Subtracts only after at <= size is known, so nothing can wrap. For a size of 100, 4 bytes at
  // 96 fit and 8 do not.
  bool Inside(i64 at, u64 n) const { return at >= 0 && u64(at) <= size && n <= size - u64(at); }
  // The address itself must be a multiple of 8, as binding stores a pointer in the record head.
  bool Head(i64 at, u64 n) const { return Inside(at, n) && reinterpret_cast<uintptr_t>(body + at) % 8 == 0; }
  i32 Kind(i64 at) const { return LoadField<i32>(body + at + 4); }
  // A negative offset means the particle does not carry the attribute.
  bool Attr(u32 id, u64 bytes) const { return attrs[id] >= 0 && u64(attrs[id]) + bytes <= particleBytes; }
  bool ParticleF32(i32 at) const { return at >= 0 && u64(at) + 4 <= particleBytes; }
  bool Orient() const { return Attr(kAttrOrientation, 64); }
  bool Source(i64 at) const {
    bool readsBody = false;
    return CheckVectorSourceRecord(body, size, u64(at), &readsBody) && !readsBody;
  }
  // An entry of 0 resolves to no record: refused (-1 is outside).
  i64 Resolve(i64 entry) const {
    // The caller must already have checked that the entry's 4 bytes are inside. An entry at 36
    // holding 28 leads to the record at 64.
    const i32 v = LoadField<i32>(body + entry);
    return v == 0 ? -1 : entry + v;
  }

  // Checks per kind what the matching row of TorqueTermOperations will read, so a new read there
  // needs a new condition here.
  bool Torque(i64 at, u32 depth) {
    if (budget-- == 0 || depth >= kMaxTransformNesting || !Head(at, 16)) return false;
    const i32 kind = Kind(at);
    switch (kind) {
      case 0: return Head(at, 32);
      case 1: return Head(at, 32) && Orient();
      case 2: return Head(at, 32) && Orient() && Attr(kAttrInverseOrientation, 64) && Attr(kAttrAngularVelocity, 16);
      case 3: return Source(at + 32);
      case 4:
        return Orient() && Attr(kAttrInverseOrientation, 64) && Attr(kAttrAngularVelocity, 16) && Source(at + 32);
      case 5: return Source(at + 32);
      case 6: case 11: return Orient() && Source(at + 32);
      case 7: {
        bool readsBody = false;
        return Head(at, 28) && CheckForceTermRecord(body, size, u64(at), &readsBody) && !readsBody;
      }
      case 8: return Head(at, 32 + kBuiltInCurveDataSize);
      case 9: {
        if (!Head(at, 36) || !Orient()) return false;
        const u32 n = LoadField<u32>(body + at + 32);
        // The count is widened before multiplying: 0x40000000 entries times 4 would be 0 in 32
        // bits and pass.
        if (!Inside(at + 36, u64{n} * 4)) return false;
        for (u32 i = 0; i < n; ++i) {
          bool readsBody = false;
          const i64 child = Resolve(at + 36 + 4 * i64{i});
          if (!Inside(child, 0) || !CheckForceTermRecord(body, size, u64(child), &readsBody) || readsBody)
            return false;
        }
        return true;
      }
      // 48 bytes cover this record's 32 and the head of the inner term at +32.
      case 10: return Head(at, 48) && ParticleF32(LoadField<i32>(body + at + 16)) && Torque(at + 32, depth + 1);
      default: return false;
    }
  }

  bool Transform(i64 at, u32 depth) {
    if (budget-- == 0 || depth >= kMaxTransformNesting || !Head(at, 16)) return false;
    const i32 kind = Kind(at);
    switch (kind) {
      case 0: return true;
      case 1: case 13: {
        if (!Head(at, 20) || !Orient() || !Attr(kAttrInverseOrientation, 64) || !Attr(kAttrAngularVelocity, 16) ||
            !Attr(kAttrInertia, 16))
          return false;
        const u32 n = LoadField<u32>(body + at + 16);
        if (!Inside(at + 20, u64{n} * 4)) return false;
        for (u32 i = 0; i < n; ++i)
          if (!Torque(Resolve(at + 20 + 4 * i64{i}), depth + 1)) return false;
        return true;
      }
      case 2: case 14: {
        if (!Head(at, 32) || !Orient()) return false;
        const i32 scale = LoadField<i32>(body + at + 16);
        // A negative offset passes because ScaledSource takes it as no scaling.
        return (scale < 0 || ParticleF32(scale)) && Source(at + 32);
      }
      case 3: case 15: return Head(at, 32) && Orient() && Source(at + 32);
      case 4: case 5: return Head(at, 32 + kBuiltInCurveDataSize) && Orient();
      case 6: case 7: {
        if (!Head(at, 20) || !Orient() || !Attr(kAttrVelocity, 16)) return false;
        const u8* r = body + at + 16;
        // Row numbers index a 4x4 matrix. Kind 6 does not read the middle byte, so its value is
        // not checked.
        return r[0] < 4 && r[2] < 4 && (kind == 6 || r[1] < 4);
      }
      case 8: case 9: case 10: case 11: case 12: case 16: case 17: case 18: {
        // The 32 bytes are this head plus the inner module's. The lines below add the attributes
        // that particular wrappers read, and the recursion ends at a kind that wraps nothing.
        if (!Head(at, 32) || !Orient() || !Attr(kAttrWorldMatrix, 64)) return false;
        if ((kind == 8 || kind == 10) && !Attr(kAttrLocalToWorld, 64)) return false;
        if ((kind == 9 || kind == 10 || kind == 18) && !Attr(kAttrTrackerLink, 8)) return false;
        if ((kind == 17 || kind == 18) && !Attr(kAttrSpawnRotation, 64)) return false;
        if ((kind == 11 || kind == 12) && !Attr(kAttrOffsetVector, 16)) return false;
        return Transform(at + 16, depth + 1);
      }
      default: return false;
    }
  }
};

}  // namespace transform_rows

// Indexed by the record's kind, so the order is part of the data format and must match the case
// numbers in Checker::Torque.
const S_TORQUE_TERM_ROW TorqueTermOperations[kTorqueTermKinds] = {
    {transform_rows::NoBind, transform_rows::TorqueConstant},     {transform_rows::NoBind, transform_rows::TorqueLocal},         {transform_rows::NoBind, transform_rows::TorqueDrag},
    {transform_rows::BindSource, transform_rows::TorqueSource},   {transform_rows::BindSource, transform_rows::TorqueMatch},     {transform_rows::BindSource, transform_rows::TorqueWorldAxis},
    {transform_rows::BindSource, transform_rows::TorqueLocalSource}, {transform_rows::BindTorqueNoise, transform_rows::TorqueNoise}, {transform_rows::BindCurve, transform_rows::TorqueCurve},
    {transform_rows::BindLever, transform_rows::TorqueLever},     {transform_rows::BindScaled, transform_rows::TorqueScaled},    {transform_rows::BindSource, transform_rows::TorqueLocalAxis},
};

// Same rule as the torque table: row order is the kind number used by Checker::Transform.
const S_TRANSFORM_MODULE_ROW TransformModuleOperations[kTransformModuleKinds] = {
    {transform_rows::NoModuleBind, transform_rows::Nothing},
    {transform_rows::BindTorques, transform_rows::RigidStep<false>},
    {transform_rows::BindSource, transform_rows::SpinStep},
    {transform_rows::BindSource, transform_rows::TurnOnto},
    {transform_rows::BindModuleCurve, transform_rows::CurveSpin},
    {transform_rows::BindModuleCurve, transform_rows::CurveOrientation},
    {transform_rows::NoModuleBind, transform_rows::AlignVelocity},
    {transform_rows::NoModuleBind, transform_rows::FrameFromVelocity},
    {transform_rows::BindInner, transform_rows::ComposeSpawn},
    {transform_rows::BindInner, transform_rows::ComposeTracker},
    {transform_rows::BindInner, transform_rows::ComposeSpawnTracker},
    {transform_rows::BindInner, transform_rows::Pivot},
    {transform_rows::BindInner, transform_rows::Offset},
    {transform_rows::BindTorques, transform_rows::RigidStep<true>},
    {transform_rows::BindSource, transform_rows::Spin},
    {transform_rows::BindSource, transform_rows::TurnAxisOnto},
    {transform_rows::BindInner, transform_rows::CopyLocal},
    {transform_rows::BindInner, transform_rows::SpawnRotation},
    {transform_rows::BindInner, transform_rows::TrackerRotation},
};

void BindTorqueTerm(S_MODULE_HEAD* term) {
  // The unsigned cast turns a negative kind into a large one, so one comparison covers both ends.
  // The assert is gone in NDEBUG builds, which leaves the earlier body check as the real guard.
  const u32 kind = static_cast<u32>(term->kind);
  assert(kind < kTorqueTermKinds);  // checked with the body
  TorqueTermOperations[kind].bind(term);
  term->boundRow = &TorqueTermOperations[kind];
}
void ApplyTorqueTerm(S_MODULE_HEAD* term, S_EFFECT_ELEMENT* element, void* particle, S_FLOAT_VECTOR4* accumulator,
                     f32 step) {
  // Requires a prior BindTorqueTerm; boundRow is used without a test.
  static_cast<const S_TORQUE_TERM_ROW*>(term->boundRow)->apply(term, element, particle, accumulator, step);
}
void BindTransformModule(S_MODULE_HEAD* module) {
  const u32 kind = static_cast<u32>(module->kind);
  assert(kind < kTransformModuleKinds);  // checked with the body
  // Wrapped modules and child torques are bound by this call, so binding the outermost record
  // prepares the whole tree.
  TransformModuleOperations[kind].bind(module);
  module->boundRow = &TransformModuleOperations[kind];
}
void ApplyTransformModule(S_MODULE_HEAD* module, S_EFFECT_ELEMENT* element, void* particle, f32 step) {
  static_cast<const S_TRANSFORM_MODULE_ROW*>(module->boundRow)->apply(module, element, particle, step);
}

S_FLOAT_MATRIX44* Mat44FromAxisSinCos(S_FLOAT_MATRIX44* out, const S_FLOAT_VECTOR4* axis, f32 s, f32 c) {
  transform_rows::V4 k = *axis;
  const f32 l2 = transform_rows::Dot3(k, k);
  // Renormalises only when the squared length is off by more than about 0.000012, since a longer
  // axis would add scale to the matrix. The sine and cosine are taken as given.
  if (l2 < 0.9999881f || l2 > 1.0000119f) k = transform_rows::Normalised3(k);
  const f32 x = k.x, y = k.y, z = k.z, t = 1.0f - c;
  *out = {{{x * x * t + c, x * y * t + z * s, x * z * t - y * s, 0.0f},
           {x * y * t - z * s, y * y * t + c, y * z * t + x * s, 0.0f},
           {x * z * t + y * s, y * z * t - x * s, z * z * t + c, 0.0f},
           {0.0f, 0.0f, 0.0f, 1.0f}}};
  return out;
}

// Turns by atan(|v|) rather than |v|, where v is omega times the step: the sine is len / root and
// the cosine 1 / root, with no trigonometric call. A length of 1 turns 45 degrees, and no step
// reaches 90.
void RotateOrientation(S_FLOAT_MATRIX44* orientation, const S_FLOAT_VECTOR4* omega, f32 step) {
  const transform_rows::V4 v = {omega->x * step, omega->y * step, omega->z * step, 0.0f};
  const f32 l2 = transform_rows::Dot3(v, v);
  // A zero vector would divide by zero below; the negated test also returns on NaN.
  if (!(l2 > 0.0f)) return;
  const f32 len = std::sqrt(l2), root = std::sqrt(l2 + 1.0f);
  const transform_rows::V4 axis = transform_rows::Scale(v, 1.0f / len);
  transform_rows::M44 rot;
  Mat44FromAxisSinCos(&rot, &axis, len / root, 1.0f / root);
  transform_rows::TurnRows(orientation, rot);
}

// Has to succeed before BindTransformModule runs on the record. attributeOffsets is indexed by
// attribute id, with negative entries for absent ones.
bool CheckTransformModule(const u8* body, u64 size, u64 at, const i32* attributeOffsets, u64 particleBytes) {
  transform_rows::Checker check{body, size, attributeOffsets, particleBytes};
  return at <= size && check.Transform(static_cast<i64>(at), 0);
}
bool CheckTorqueTerm(const u8* body, u64 size, u64 at, const i32* attributeOffsets, u64 particleBytes) {
  transform_rows::Checker check{body, size, attributeOffsets, particleBytes};
  return at <= size && check.Torque(static_cast<i64>(at), 0);
}

}  // namespace orgl
