/*
 * Computes the force that a tree of field records exerts at a point. Plain kinds use one formula
 * each, the kinds ten higher multiply the same formula by a strength, and composites move the
 * point into their tracker's frame, sum their children and turn the sum back. A restart copies the
 * authored parameters over the live ones, each advance then runs modules, strengths and time, and
 * evaluation reads the live values. Records refer to each other by self-relative offsets inside
 * one effect body, and ForceFieldFits checks such a tree, as the other functions do not test
 * bounds. The strength module table is global and set from outside.
 */
#include "engine/effect/force_field.h"

#include <algorithm>
#include <cassert>
#include <cmath>
#include <cstring>

#include "engine/effect/effect_element.h"
#include "engine/effect/effect_noise.h"
#include "engine/effect/transform_tracker.h"

namespace orgl {
namespace {

using V4 = S_FLOAT_VECTOR4;

// Parameters are addressed by byte offset because their layout changes with the kind: 64 is a
// distance for PointSource but the start of a vector for LineDipole.
u8* FfAt(S_FORCE_FIELD* f, u32 offset) { return reinterpret_cast<u8*>(f) + offset; }
f32 FfF32(S_FORCE_FIELD* f, u32 offset) { return LoadField<f32>(FfAt(f, offset)); }
V4 FfVec(S_FORCE_FIELD* f, u32 offset) { return LoadField<V4>(FfAt(f, offset)); }
u32 FfU32(S_FORCE_FIELD* f, u32 offset) { return LoadField<u32>(FfAt(f, offset)); }

V4 FfSub(const V4& a, const V4& b) { return {a.x - b.x, a.y - b.y, a.z - b.z, a.w - b.w}; }
V4 FfScale(const V4& a, f32 s) { return {a.x * s, a.y * s, a.z * s, a.w * s}; }
f32 FfDot3(const V4& a, const V4& b) { return a.x * b.x + a.y * b.y + a.z * b.z; }
V4 FfCross(const V4& a, const V4& b) { return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x, 0.0f}; }

// ---- Strength modules -----------------------------------------------------

const S_STRENGTH_MODULE_ROW* g_strengthRows = nullptr;
u32 g_strengthCount = 0;

// The module's kind is its second word. Null means no row is registered for it, and each caller
// has its own fallback.
const S_STRENGTH_MODULE_ROW* StrengthRow(void* module) {
  const i32 kind = LoadField<i32>(static_cast<u8*>(module) + 4);
  if (g_strengthRows && kind >= 0 && static_cast<u32>(kind) < g_strengthCount) return &g_strengthRows[kind];
  return nullptr;
}

void BindStrength(void* module) {
  if (const auto* row = StrengthRow(module); row && row->bind) row->bind(module);
}

// `composite` is the parent of a child field, or the field itself at the root.
void AdvanceStrength(S_FORCE_FIELD* field, S_FORCE_FIELD* composite) {
  void* module = ResolveOffset(&field->strength);
  if (!module) return;
  if (const auto* row = StrengthRow(module); row && row->advance) row->advance(module, field, composite);
}

// A scaled kind without a strength module is unscaled.
f32 StrengthOf(S_FORCE_FIELD* field, const V4* point, const V4* original) {
  void* module = ResolveOffset(&field->strength);
  return module ? EvaluateStrength(module, point, original) : 1.0f;
}

// ---- Kinds 1-9 ------------------------------------------------------------

void FfConstant(S_FORCE_FIELD* f, V4* out, const V4*) { *out = FfVec(f, 32); }

// Outside rm the result is k * d / r^3, an inverse-square force. Inside, the divisor stays at
// rm^3, so the force shrinks linearly to 0 at the centre, and both forms agree at rm. With k = 8
// and rm = 1, distance 2 gives 2 * 8 / 8 = 2 and distance 0.5 gives 4.
void PointSource(S_FORCE_FIELD* f, V4* out, const V4* p) {
  const V4 d = FfSub(*p, FfVec(f, 32));
  const f32 rm = FfF32(f, 64), k = FfF32(f, 68);
  const f32 r2 = FfDot3(d, d);
  const f32 q = r2 > rm * rm ? r2 * std::sqrt(r2) : rm * rm * rm;
  *out = FfScale(d, k / q);
}

void PointDipole(S_FORCE_FIELD* f, V4* out, const V4* p) {
  const V4 d = FfSub(*p, FfVec(f, 32));
  const V4 m = FfVec(f, 48);
  const f32 r = FfF32(f, 96), k = FfF32(f, 100);
  const f32 r2 = FfDot3(d, d);
  const f32 md = FfDot3(d, m);
  // The outer branch is the dipole formula 3k(m·d)d/r^5 - km/r^3. With k = 1, m = (1, 0, 0) and d
  // = (2, 0, 0), a is 1/8 and b is 3/16, so x is 3/8 - 1/8 = 1/4.
  if (r2 > r * r) {
    const f32 a = k / (std::sqrt(r2) * r2);
    const f32 b = 3.0f * a * md / r2;
    *out = FfSub(FfScale(d, b), FfScale(m, a));
  } else {
    // In this branch r2 is at most r * r, so the root's argument does not fall below 0. For a unit
    // m, the result on the axis at distance r is 2k/r^3, the same as the outer formula.
    const f32 s = std::sqrt(md * md + r * r - r2);
    *out = FfScale(m, 2.0f * k * s / (r * r * r * r));
  }
}

// d - (d·n) n over xyz.
V4 FfAcross(const V4& d, const V4& n) {
  // n must have unit length for the result to be perpendicular: n = (2, 0, 0) and d = (1, 0, 0)
  // would give -3 instead of 0. The w is dropped, so callers that need it take it from d.
  const f32 t = FfDot3(d, n);
  return {d.x - t * n.x, d.y - t * n.y, d.z - t * n.z, 0.0f};
}

// Pushes away from the line through the point at 32 along the direction at 48, with a force of k
// over the distance.
void LineSource(S_FORCE_FIELD* f, V4* out, const V4* p) {
  const V4 d = FfSub(*p, FfVec(f, 32));
  const V4 e = FfAcross(d, FfVec(f, 48));
  const f32 dmin = FfF32(f, 96), k = FfF32(f, 100);
  const f32 e2 = FfDot3(e, e);
  // dmin is compared with a squared distance, so it is itself a squared radius. With k = 6 and e =
  // (2, 0, 0), s is 1.5 and the force 3, which is 6 / 2.
  const f32 s = e2 > dmin ? k / e2 : k / dmin;
  *out = {e.x * s, e.y * s, e.z * s, d.w * s};
}

void LineDipole(S_FORCE_FIELD* f, V4* out, const V4* p) {
  const V4 d = FfSub(*p, FfVec(f, 32));
  const V4 e = FfAcross(d, FfVec(f, 48));
  const V4 m = FfVec(f, 64);
  const f32 dmin = FfF32(f, 128), k = FfF32(f, 132);
  const f32 e2 = FfDot3(e, e);
  const f32 me = FfDot3(m, e);
  if (e2 > dmin) {
    const f32 a = k / e2;
    const f32 b = 2.0f * a * me / e2;
    *out = {b * e.x - a * m.x, b * e.y - a * m.y, b * e.z - a * m.z, b * d.w - a * m.w};
  } else {
    // Here e2 is at most dmin, so with a positive dmin the root's argument stays at or above 0. On
    // the line itself the root is 1 and the result m * 2k / dmin.
    const f32 s = std::sqrt((me * me - e2) / dmin + 1.0f);
    *out = FfScale(m, 2.0f * k * s / dmin);
  }
}

void Vortex(S_FORCE_FIELD* f, V4* out, const V4* p) {
  const V4 d = FfSub(*p, FfVec(f, 32));
  // For a unit axis, the cross product's length is the distance from the axis and its direction
  // runs around it. Axis (0, 0, 1) and d = (2, 0, 0) give (0, 2, 0), and k = 4 then gives a speed
  // of 2, which is 4 / 2.
  const V4 c = FfCross(FfVec(f, 48), d);
  const f32 dmin = FfF32(f, 96), k = FfF32(f, 100);
  const f32 c2 = FfDot3(c, c);
  const f32 s = c2 > dmin ? k / c2 : k / dmin;
  *out = {c.x * s, c.y * s, c.z * s, 0.0f};
}

// Bits 0 to 2 of the mask choose x, y and z, bit 3 the field's time. Chosen values are packed to
// the front: mask 0b1010 gives (y, time, 0, 0) and a count of 2, which the noise uses as its
// dimension.
void NoiseCoordinates(S_FORCE_FIELD* f, const V4* p, u32 mask, V4* coords, u32* count) {
  const V4 o = FfVec(f, 48);
  const f32 all[4] = {(p->x - o.x) * FfF32(f, 32), (p->y - o.y) * FfF32(f, 36), (p->z - o.z) * FfF32(f, 40),
                      (f->time - o.w) * FfF32(f, 100)};
  f32 c[4] = {0, 0, 0, 0};
  u32 n = 0;
  for (u32 i = 0; i < 4; ++i)
    if (mask & (1u << i)) c[n++] = all[i];
  *coords = {c[0], c[1], c[2], c[3]};
  *count = n;
}

void NoiseChosen(S_FORCE_FIELD* f, V4* out, const V4* p) {
  V4 coords;
  u32 n;
  NoiseCoordinates(f, p, FfU32(f, 108), &coords, &n);
  // The octave count comes straight from the record, so it is capped before it sets the amount of
  // work.
  NoiseVectorFractalN(out, &coords, FfF32(f, 96), std::min(FfU32(f, 104), kMaxNoiseOctaves), n);
}

void NoiseFour(S_FORCE_FIELD* f, V4* out, const V4* p) {
  V4 coords;
  u32 n;
  NoiseCoordinates(f, p, 0xF, &coords, &n);
  NoiseVectorFractalN(out, &coords, FfF32(f, 96), std::min(FfU32(f, 104), kMaxNoiseOctaves), 4);
}

// Sums a swirl around the axis (ks), a push away from it (kr) and a lift along it (ka). All share
// g, one over the squared distance or over dmin if that is larger. At d = (2, 0, 0) with axis z
// and dmin = 1, g is 1/4 and the result is (kr/2, ks/2, ka/2).
void Tornado(S_FORCE_FIELD* f, V4* out, const V4* p) {
  const V4 d = FfSub(*p, FfVec(f, 32));
  const V4 n = FfVec(f, 48);
  const V4 e = FfAcross(d, n);
  const f32 dmin = FfF32(f, 96), ks = FfF32(f, 100), kr = FfF32(f, 104), ka = FfF32(f, 108);
  const f32 e2 = FfDot3(e, e);
  const f32 g = e2 > dmin ? 1.0f / e2 : 1.0f / dmin;
  const f32 len = std::sqrt(e2);
  const V4 c = FfCross(n, d);
  out->x = c.x * ks * g + e.x * kr * g + n.x * len * ka * g;
  out->y = c.y * ks * g + e.y * kr * g + n.y * len * ka * g;
  out->z = c.z * ks * g + e.z * kr * g + n.z * len * ka * g;
  // The radial part of w uses d.w because FfAcross returns a w of 0.
  out->w = d.w * kr * g + n.w * len * ka * g;
}

using Evaluator = void (*)(S_FORCE_FIELD*, V4*, const V4*);
// Indexed by the base kind. Entry 0 is null because kind 0 is a composite, which never comes here.
constexpr Evaluator kBaseKinds[10] = {nullptr,    FfConstant, PointSource, PointDipole, LineSource,
                                      LineDipole, Vortex,   NoiseChosen, NoiseFour,   Tornado};

// Gives each base kind a function of its own, so the operations table can hold plain pointers
// while the scaled form reuses the same formula.
template <u32 Kind>
void EvaluateBase(S_FORCE_FIELD* f, V4* out, const V4* p) {
  kBaseKinds[Kind](f, out, p);
}

template <u32 Kind>
void EvaluateScaled(S_FORCE_FIELD* f, V4* out, const V4* p) {
  // A plain field has no frame of its own, so the strength gets the same point as both local and
  // original.
  const f32 s = StrengthOf(f, p, p);
  // The base kind is not evaluated at all: it may give NaN where s is 0.
  if (s == 0.0f) {
    *out = {0, 0, 0, 0};
    return;
  }
  kBaseKinds[Kind](f, out, p);
  *out = FfScale(*out, s);
}

// ---- Composites -----------------------------------------------------------

const S_TRANSFORM_TRACKER* OwnTracker(S_FORCE_FIELD* f) {
  return ResolveOffset<const S_TRANSFORM_TRACKER>(reinterpret_cast<const i32*>(FfAt(f, kFieldTracker)));
}

// The offset counts from the slot that holds it, so the slot's address is passed on. A copy of the
// value would resolve to the wrong place.
S_FORCE_FIELD* Child(S_FORCE_FIELD* f, u32 i) {
  return ResolveOffset<S_FORCE_FIELD>(reinterpret_cast<const i32*>(FfAt(f, kFieldChildren + 4 * i)));
}

// 0 is the unscaled composite and 10 the one multiplied by a strength.
bool IsComposite(i32 kind) { return kind == 0 || kind == 10; }

// Declared early because composites and their children call each other.
void EvaluateAt(S_FORCE_FIELD* f, V4* out, const V4* p, u32 depth);

void EvaluateComposite(S_FORCE_FIELD* f, V4* out, const V4* p, const S_TRANSFORM_TRACKER* tracker, u32 depth) {
  V4 local = *p;
  if (tracker) {
    // Children are placed relative to the tracker, so the point is moved into its frame first.
    // Without a tracker they get the point unchanged.
    const S_FLOAT_MATRIX44 inverse = LoadField<S_FLOAT_MATRIX44>(tracker->inverse);
    Vec4Transform(&local, &inverse, p);
  }
  f32 s = 1.0f;
  if (f->kind == 10) {
    // The strength sees both the local and the incoming point. It runs before the children, so a
    // strength of 0 skips the whole subtree.
    s = StrengthOf(f, &local, p);
    if (s == 0.0f) {
      *out = {0, 0, 0, 0};
      return;
    }
  }
  V4 sum = {0, 0, 0, 0};
  const u32 count = FfU32(f, kFieldChildCount);
  for (u32 i = 0; i < count; ++i) {
    S_FORCE_FIELD* child = Child(f, i);
    if (!child) continue;
    V4 v;
    EvaluateAt(child, &v, &local, depth + 1);
    sum = {sum.x + v.x, sum.y + v.y, sum.z + v.z, sum.w + v.w};
  }
  if (tracker) {
    // The sum is a direction, so it is turned by the current matrix without its translation. A
    // tracker that is only moved by (5, 0, 0) leaves a sum of (0, 1, 0) as it is.
    const S_FLOAT_MATRIX44 current = LoadField<S_FLOAT_MATRIX44>(tracker->current);
    Vec3TransformNormal(&sum, &current, &sum);
  }
  *out = f->kind == 10 ? FfScale(sum, s) : sum;
}

void EvaluateAt(S_FORCE_FIELD* f, V4* out, const V4* p, u32 depth) {
  const u32 kind = static_cast<u32>(f->kind);
  // The unsigned cast makes a negative kind huge, so one comparison catches both ends of the
  // range. The depth limit ends the recursion if a composite is reachable from itself; such levels
  // add no force.
  if (depth >= kMaxFieldDepth || kind >= kForceFieldKinds) {
    *out = {0, 0, 0, 0};
    return;
  }
  // Composites bypass the table because its entry, EvaluateTopComposite, starts again at depth 0
  // and would defeat the limit.
  if (IsComposite(f->kind)) {
    EvaluateComposite(f, out, p, OwnTracker(f), depth);
    return;
  }
  ForceFieldOperations[kind].evaluate(f, out, p);
}

void EvaluateTopComposite(S_FORCE_FIELD* f, V4* out, const V4* p) { EvaluateComposite(f, out, p, OwnTracker(f), 0); }

// ---- Restart and advance ----------------------------------------------------

void RestartTree(S_FORCE_FIELD* f, u32 depth);

// Puts back the parameters the evaluators read, undoing what modules changed since the last
// restart. The authored copies lie further along in the same record.
void CopyAuthored(S_FORCE_FIELD* f) {
  S_FIELD_COPY copies[2];
  const u32 n = ForceFieldRestartCopies(f->kind, copies);
  for (u32 i = 0; i < n; ++i) std::memmove(FfAt(f, copies[i].to), FfAt(f, copies[i].from), copies[i].bytes);
}

void RestartPlain(S_FORCE_FIELD* f) { CopyAuthored(f); }

// Seeds the noise vectors with a fixed 0 on each restart; no value from the field goes into the
// seed.
void RestartNoise(S_FORCE_FIELD* f) {
  SeedNoiseVectors(0);
  CopyAuthored(f);
}

CEffectContainer* AttachListOf(S_FORCE_FIELD* f) {
  const u8* body = ResolveOffset<const u8>(reinterpret_cast<const i32*>(FfAt(f, kFieldBody)));
  return body ? EffectAttachList(body) : nullptr;
}

S_TRANSFORM_TRACKER* MutableTracker(S_FORCE_FIELD* f) {
  return ResolveOffset<S_TRANSFORM_TRACKER>(reinterpret_cast<const i32*>(FfAt(f, kFieldTracker)));
}

// Clears the tracker's entries first, so the attach at the end starts without the old ones and
// counts as a first frame. The children restart in between.
void RestartCompositeAt(S_FORCE_FIELD* f, u32 depth) {
  S_TRANSFORM_TRACKER* tracker = MutableTracker(f);
  if (tracker) {
    tracker->entryA = nullptr;
    tracker->entryB = nullptr;
    tracker->firstFrame = 1;
  }
  const u32 count = FfU32(f, kFieldChildCount);
  for (u32 i = 0; i < count; ++i)
    if (S_FORCE_FIELD* child = Child(f, i)) RestartTree(child, depth + 1);
  // Attaches only if the field refers to a body, as the attach list is found through it.
  if (tracker && LoadField<i32>(FfAt(f, kFieldBody)) != 0) AttachTracker(tracker, AttachListOf(f));
}

void RestartComposite(S_FORCE_FIELD* f) { RestartCompositeAt(f, 0); }

// Module references are self-relative to their slots, and slots of 0 are skipped. A missing slot
// array means no modules.
void ForEachFieldModule(S_FORCE_FIELD* f, auto&& fn) {
  i32* entries = ResolveOffset<i32>(&f->modules);
  if (!entries) return;
  for (u32 i = 0; i < f->moduleCount; ++i)
    if (auto* m = ResolveOffset<S_PARTICLE_MODULE>(&entries[i])) fn(m);
}

void RestartTree(S_FORCE_FIELD* f, u32 depth) {
  const u32 kind = static_cast<u32>(f->kind);
  if (depth >= kMaxFieldDepth || kind >= kForceFieldKinds) return;
  ForEachFieldModule(f, [](S_PARTICLE_MODULE* m) { BeginModule(m); });
  if (void* strength = ResolveOffset(&f->strength)) BindStrength(strength);
  // Composites go round the table here too, so the depth carries on instead of starting at 0.
  if (IsComposite(f->kind)) {
    RestartCompositeAt(f, depth);
  } else {
    ForceFieldOperations[kind].restart(f);
  }
  f->time = 0.0f;
  f->restarted = 1;
}

// Advances the tracker and the children, not f's own modules, strength or time: those are the
// caller's part, done in this loop for a child and in AdvanceFieldTree for the root.
void AdvanceCompositeAt(S_FORCE_FIELD* f, f32 step, u32 depth) {
  if (S_TRANSFORM_TRACKER* tracker = MutableTracker(f)) {
    // A re-attach that changed the nodes has recomputed with step 0.
    if (!AttachTracker(tracker, AttachListOf(f))) RecomputeTracker(tracker, step);
  }
  const u32 count = FfU32(f, kFieldChildCount);
  for (u32 i = 0; i < count; ++i) {
    S_FORCE_FIELD* child = Child(f, i);
    if (!child || static_cast<u32>(child->kind) >= kForceFieldKinds) continue;
    // Modules run first, then the strength, then nested composites. The child's time is raised
    // last, so all of them see the time before this step.
    ForEachFieldModule(child, [&](S_PARTICLE_MODULE* m) { ApplyModule(m, child, f, step); });
    AdvanceStrength(child, f);
    // Past the depth limit a child still gets its own modules and time, but its children are left
    // alone.
    if (depth + 1 < kMaxFieldDepth && IsComposite(child->kind)) AdvanceCompositeAt(child, step, depth + 1);
    child->time += step;
  }
}

void AdvanceComposite(S_FORCE_FIELD* f, f32 step) { AdvanceCompositeAt(f, step, 0); }
void NoAdvance(S_FORCE_FIELD*, f32) {}

constexpr S_FORCE_FIELD_ROW kComposite = {EvaluateTopComposite, RestartComposite, AdvanceComposite};

}  // namespace

// The row number is the kind, so the order is fixed. Rows 11 to 19 mirror 1 to 9 with the strength
// applied, and both composite kinds share one row.
const S_FORCE_FIELD_ROW ForceFieldOperations[kForceFieldKinds] = {
    kComposite,
    {EvaluateBase<1>, RestartPlain, NoAdvance},
    {EvaluateBase<2>, RestartPlain, NoAdvance},
    {EvaluateBase<3>, RestartPlain, NoAdvance},
    {EvaluateBase<4>, RestartPlain, NoAdvance},
    {EvaluateBase<5>, RestartPlain, NoAdvance},
    {EvaluateBase<6>, RestartPlain, NoAdvance},
    {EvaluateBase<7>, RestartNoise, NoAdvance},
    {EvaluateBase<8>, RestartNoise, NoAdvance},
    {EvaluateBase<9>, RestartPlain, NoAdvance},
    kComposite,
    {EvaluateScaled<1>, RestartPlain, NoAdvance},
    {EvaluateScaled<2>, RestartPlain, NoAdvance},
    {EvaluateScaled<3>, RestartPlain, NoAdvance},
    {EvaluateScaled<4>, RestartPlain, NoAdvance},
    {EvaluateScaled<5>, RestartPlain, NoAdvance},
    {EvaluateScaled<6>, RestartPlain, NoAdvance},
    {EvaluateScaled<7>, RestartNoise, NoAdvance},
    {EvaluateScaled<8>, RestartNoise, NoAdvance},
    {EvaluateScaled<9>, RestartPlain, NoAdvance},
};

// Lists the authored spans as from, to and byte count; `out` needs room for two. Scaled kinds
// share the layout of their base: kind 12 copies 16 bytes from 48 to 32 and 8 bytes from 72 to 64.
// Composites and unknown kinds have none.
u32 ForceFieldRestartCopies(i32 kind, S_FIELD_COPY* out) {
  const i32 base = kind >= 10 ? kind - 10 : kind;
  switch (base) {
    case 1: out[0] = {48, 32, 16}; return 1;
    case 2: out[0] = {48, 32, 16}; out[1] = {72, 64, 8}; return 2;
    case 3:
    case 4:
    case 6: out[0] = {64, 32, 32}; out[1] = {104, 96, 8}; return 2;
    case 5: out[0] = {80, 32, 48}; out[1] = {136, 128, 8}; return 2;
    // The second span covers only the floats at 96 and 100. The octave count at 104 and the mask
    // at 108 have no authored copy and keep their values.
    case 7:
    case 8: out[0] = {64, 32, 32}; out[1] = {112, 96, 8}; return 2;
    case 9: out[0] = {64, 32, 32}; out[1] = {112, 96, 16}; return 2;
    default: return 0;
  }
}

// Takes the furthest end of any copied span as the record's size. For kind 5 the authored spans
// end at 128 and 144, so 144 counts. A result of 0 marks an unknown kind.
u32 ForceFieldSize(i32 kind) {
  if (kind < 0 || static_cast<u32>(kind) >= kForceFieldKinds) return 0;
  if (IsComposite(kind)) return kCompositeFieldHead;
  S_FIELD_COPY copies[2];
  const u32 n = ForceFieldRestartCopies(kind, copies);
  u32 size = sizeof(S_FORCE_FIELD);
  for (u32 i = 0; i < n; ++i) size = std::max({size, copies[i].from + copies[i].bytes, copies[i].to + copies[i].bytes});
  return size;
}

void EvaluateField(S_FORCE_FIELD* field, V4* out, const V4* point) { EvaluateAt(field, out, point, 0); }

// `frame` replaces the tracker of the top composite only; nested composites keep their own. A
// plain field ignores it.
void EvaluateFieldInFrame(S_FORCE_FIELD* field, V4* out, const V4* point, const S_TRANSFORM_TRACKER* frame) {
  if (IsComposite(field->kind)) {
    EvaluateComposite(field, out, point, frame, 0);
  } else {
    EvaluateAt(field, out, point, 0);
  }
}

void RestartFieldTree(S_FORCE_FIELD* field) { RestartTree(field, 0); }

// Does for the root what AdvanceCompositeAt does for each child, in the same order. The root has
// no parent, so it is passed as its own composite.
void AdvanceFieldTree(S_FORCE_FIELD* field, f32 step) {
  if (static_cast<u32>(field->kind) >= kForceFieldKinds) return;
  ForEachFieldModule(field, [&](S_PARTICLE_MODULE* m) { ApplyModule(m, field, field, step); });
  AdvanceStrength(field, field);
  ForceFieldOperations[static_cast<u32>(field->kind)].advance(field, step);
  field->time += step;
}

void DispatchFieldEvent(S_FORCE_FIELD* field, u32 eventKind, const S_FIELD_EVENT* event) {
  if (eventKind == kFieldEventRestart) {
    RestartFieldTree(field);
    return;
  }
  // The kind is tested before the tracker and lock are read, because plain kinds keep other data
  // at those offsets. A restart needs no event record, but a retarget does.
  if (eventKind != kFieldEventRetarget || !event || !IsComposite(field->kind)) return;
  S_TRANSFORM_TRACKER* tracker = MutableTracker(field);
  // A non-zero lock word keeps the tracker on its present target.
  if (!tracker || FfU32(field, kFieldEventLock) != 0) return;
  CEffectContainer* list = AttachListOf(field);
  // The new target is set before the attach, so that the attach works with it.
  RetargetFieldTracker(tracker, event->code, event->value, list);
  if (LoadField<i32>(FfAt(field, kFieldBody)) != 0) AttachTracker(tracker, list);
}

// Keeps the pointer, not a copy, so the rows must outlive their use. Null rows force the count to
// 0, and the fallbacks of EvaluateStrength take over.
void SetStrengthModuleOperations(const S_STRENGTH_MODULE_ROW* rows, u32 count) {
  g_strengthRows = rows;
  g_strengthCount = rows ? count : 0;
}

f32 EvaluateStrength(void* module, const V4* point, const V4* original) {
  // A registered row must have an evaluate function, whereas bind and advance may be null. It also
  // comes before the built-in constant, which serves kind 0 only when no row covers it. Other
  // kinds without a row leave the force unscaled.
  if (const auto* row = StrengthRow(module)) return row->evaluate(module, point, original);
  if (LoadField<i32>(static_cast<u8*>(module) + 4) == 0)
    return LoadField<f32>(static_cast<u8*>(module) + kStrengthConstantValue);
  return 1.0f;
}

namespace {

// Children may share records; the budget bounds the walk of a wide tree.
bool FieldFits(const S_BODY_SPAN_CHECK& body, const S_FORCE_FIELD* field, u32 depth, u32* budget) {
  // The common head must be inside before the kind can be read from it; the full size for that
  // kind is tested further down.
  if (depth >= kMaxFieldDepth || *budget == 0 || !body.Inside(field, sizeof(S_FORCE_FIELD))) return false;
  // Fields and modules are read in place: words aligned, trackers (pointers) to 8.
  if (reinterpret_cast<uintptr_t>(field) % alignof(S_FORCE_FIELD) != 0) return false;
  // One budget is shared by the whole walk, so a record reached through two parents is counted
  // twice.
  --*budget;
  const i32 kind = LoadField<i32>(&field->kind);
  const u32 size = ForceFieldSize(kind);
  if (size == 0 || !body.Inside(field, size)) return false;
  const u32 moduleCount = LoadField<u32>(&field->moduleCount);
  if (moduleCount != 0) {
    const auto* entries = ResolveOffset<const i32>(&field->modules);
    // Widened to 64 bits before multiplying: a count of 0x40000001 times 4 would wrap to 4 in 32
    // bits and pass.
    if (!entries || !body.Inside(entries, u64{moduleCount} * 4)) return false;
    for (u32 i = 0; i < moduleCount; ++i) {
      const auto* m = ResolveOffset<const S_PARTICLE_MODULE>(&entries[i]);
      if (!m) continue;
      if (!body.Inside(m, sizeof(S_PARTICLE_MODULE)) || reinterpret_cast<uintptr_t>(m) % alignof(S_PARTICLE_MODULE) != 0)
        return false;
      // Bytes from the module to the body's end, the most that its kind-specific data may take.
      const u64 available = body.size - static_cast<u64>(reinterpret_cast<const u8*>(m) - body.body);
      S_MODULE_FIT fit;
      // Kinds that follow a reference held in the field are refused.
      if (!ParticleModuleFits(m, available, size, false, &fit) || fit.storesElement || fit.readsBody) return false;
    }
  }
  if (const auto* strength = ResolveOffset<const u8>(&field->strength)) {
    // Covers the words read here, the kind at +4 and the constant value. Data of other strength
    // kinds is not tested.
    if (!body.Inside(strength, kStrengthConstantValue + 4)) return false;
  }
  if (!IsComposite(kind)) return true;
  const auto* base = reinterpret_cast<const u8*>(field);
  if (const auto* tracker = ResolveOffset<const u8>(reinterpret_cast<const i32*>(base + kFieldTracker))) {
    if (!body.Inside(tracker, sizeof(S_TRANSFORM_TRACKER)) || reinterpret_cast<uintptr_t>(tracker) % 8 != 0) return false;
    // Only composed trackers: a fed one would read a matrix where entries are kept.
    if (LoadField<i16>(tracker + offsetof(S_TRANSFORM_TRACKER, source)) != kTrackerComposed) return false;
  }
  if (const auto* ref = ResolveOffset<const u8>(reinterpret_cast<const i32*>(base + kFieldBody))) {
    // AttachListOf reads this reference as the start of an effect body, so no other address is
    // accepted.
    if (ref != body.body) return false;
  }
  const u32 count = LoadField<u32>(base + kFieldChildCount);
  // The child slots are proved inside before the loop reads any of them.
  if (!body.Inside(base + kFieldChildren, u64{count} * 4)) return false;
  for (u32 i = 0; i < count; ++i) {
    const auto* child = ResolveOffset<const S_FORCE_FIELD>(reinterpret_cast<const i32*>(base + kFieldChildren + 4 * i));
    // A composite that contains itself is refused here, since the walk reaches the depth limit. At
    // run time that limit only cuts the force to 0.
    if (child && !FieldFits(body, child, depth + 1, budget)) return false;
  }
  return true;
}

}  // namespace

// `depth` lets a caller test a field that already sits below others. Each call starts with a full
// budget.
bool ForceFieldFits(const S_BODY_SPAN_CHECK& body, const S_FORCE_FIELD* field, u32 depth) {
  u32 budget = kMaxFieldCheckNodes;
  return FieldFits(body, field, depth, &budget);
}

}  // namespace orgl
