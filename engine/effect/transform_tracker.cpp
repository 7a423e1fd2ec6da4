/*
 * Keeps a matrix with its inverse and rate of change from frame to frame, tests particles against
 * a shape placed in that matrix's frame, and solves and evaluates cubic splines. A composed
 * tracker finds its entries in AttachTracker, builds a matrix in ComposeTrackerMatrix and takes it
 * over in TakeMatrix; a fed one enters through FeedTracker. Region updates attach, recompute and
 * then refresh `combined`, which the action handlers read, so StartRegionAction or
 * AdvanceRegionAction must precede RunRegionAction. The splines share no state with the rest: lay
 * out, set keys, solve, evaluate, in that order.
 */
#include "engine/effect/transform_tracker.h"

#include <cassert>
#include <cmath>
#include <cstring>

#include "engine/effect/effect_container.h"
#include "engine/effect/effect_element.h"

namespace orgl {
namespace {

// Compared with squared lengths, so it stands for a distance of about 0.00345 between the two
// entries.
constexpr f32 kTrackerZeroLength = 1.1920929e-5f;
// Margin on a cosine: 1 - cos(angle) below it means two directions within about 2.8 degrees of
// each other.
constexpr f32 kTrackerAimSlack = 0.0011920929f;

// Tracker records are only 8-byte aligned, so a matrix is copied out for the maths calls instead
// of being cast in place.
S_FLOAT_MATRIX44 TrLoad(const f32 (&m)[4][4]) {
  S_FLOAT_MATRIX44 out;
  std::memcpy(out.m, m, sizeof out.m);
  return out;
}
void TrStore(f32 (&m)[4][4], const S_FLOAT_MATRIX44& v) { std::memcpy(m, v.m, sizeof v.m); }

S_FLOAT_VECTOR4 TrRow(const S_FLOAT_MATRIX44& m, u32 r) { return {m.m[r][0], m.m[r][1], m.m[r][2], m.m[r][3]}; }
void TrSetRow(S_FLOAT_MATRIX44* m, u32 r, const S_FLOAT_VECTOR4& v) {
  m->m[r][0] = v.x, m->m[r][1] = v.y, m->m[r][2] = v.z, m->m[r][3] = v.w;
}
S_FLOAT_VECTOR4 TrScaled(const S_FLOAT_VECTOR4& v, f32 s) { return {v.x * s, v.y * s, v.z * s, v.w * s}; }
// The xyz direction of v (w 0); a zero vector stays zero.
S_FLOAT_VECTOR4 TrNormal(const S_FLOAT_VECTOR4& v) {
  S_FLOAT_VECTOR4 out = {v.x, v.y, v.z, 0.0f};
  Vec3NormalizeSafe(&out);
  return out;
}
// The result can become a matrix row, whose fourth column has to be 0 for an axis.
S_FLOAT_VECTOR4 TrCross(const S_FLOAT_VECTOR4& a, const S_FLOAT_VECTOR4& b) {
  S_FLOAT_VECTOR4 out;
  Vec3Cross(&out, &a, &b);
  out.w = 0.0f;
  return out;
}

// Row 3 of `out` is left alone; the caller writes the translation itself.
void SetNormalisedAxes(S_FLOAT_MATRIX44* out, const S_FLOAT_MATRIX44& a) {
  for (u32 r = 0; r < 3; ++r) TrSetRow(out, r, TrNormal(TrRow(a, r)));
}

// Row-vector rotation about a unit axis by the angle of (sine, cosine).
S_FLOAT_MATRIX44 AxisRotation(const S_FLOAT_VECTOR4& a, f32 s, f32 c) {
  // With the axis on z, sine 1 and cosine 0, row 0 becomes (0, 1, 0): x turns onto y. An axis of
  // another length would distort the result.
  const f32 t = 1.0f - c;
  S_FLOAT_MATRIX44 r = kIdentityMatrix;
  r.m[0][0] = c + t * a.x * a.x, r.m[0][1] = t * a.x * a.y + s * a.z, r.m[0][2] = t * a.x * a.z - s * a.y;
  r.m[1][0] = t * a.y * a.x - s * a.z, r.m[1][1] = c + t * a.y * a.y, r.m[1][2] = t * a.y * a.z + s * a.x;
  r.m[2][0] = t * a.z * a.x + s * a.y, r.m[2][1] = t * a.z * a.y - s * a.x, r.m[2][2] = c + t * a.z * a.z;
  return r;
}

// A null entry counts as identity. The pointer must have come from the attach list: a fed matrix
// has no virtual call to answer.
S_FLOAT_MATRIX44 EntryMatrix(const void* entry, u32 subIndex) {
  S_FLOAT_MATRIX44 m = kIdentityMatrix;
  if (entry) static_cast<const IModelAttachment*>(entry)->GetAttachMatrix(subIndex, &m);
  return m;
}

// The matrix a source takes, before the velocity.
S_FLOAT_MATRIX44 SourceMatrix(S_TRANSFORM_TRACKER* t) {
  S_FLOAT_MATRIX44 m;
  if (t->source == kTrackerComposed) {
    ComposeTrackerMatrix(t, &m);
  } else if (t->entryA) {
    // `entryA` is the address given to FeedTracker, so the matrix is read afresh here and must
    // still be alive.
    std::memcpy(m.m, t->entryA, sizeof m.m);
  } else {
    // With nothing fed yet the tracker holds its place by taking its own matrix again.
    m = TrLoad(t->current);
  }
  return m;
}

// Takes over a new matrix and derives the rest from it. The velocity compares the old `current`
// with `next`, so `current` is stored last. Moving from x = 1 to x = 1.5 in a step of 0.25 gives
// -0.5 in the product, times -4 is 2 units per second.
void TakeMatrix(S_TRANSFORM_TRACKER* t, const S_FLOAT_MATRIX44& next, bool withVelocity, f32 step) {
  S_FLOAT_MATRIX44 inverse;
  // A matrix that cannot be inverted gets identity, in the stored inverse as well as in the
  // velocity product.
  if (!InverseAffineMatrix(&inverse, &next)) inverse = kIdentityMatrix;
  S_FLOAT_MATRIX44 velocity = {};
  if (withVelocity && step > 0.0f) {
    const S_FLOAT_MATRIX44 current = TrLoad(t->current);
    Mat44Multiply(&velocity, &current, &inverse);
    const f32 k = -1.0f / step;
    for (u32 r = 0; r < 4; ++r)
      for (u32 c = 0; c < 4; ++c) velocity.m[r][c] = (velocity.m[r][c] - (r == c ? 1.0f : 0.0f)) * k;
  }
  TrStore(t->inverse, inverse);
  TrStore(t->velocity, velocity);
  TrStore(t->current, next);
}

// No list or a negative index means no entry, the ordinary state of an unused slot.
const void* EntryAt(const CEffectContainer* list, i32 index) {
  return list && index >= 0 ? list->GetAttachment(static_cast<u32>(index)) : nullptr;
}

}  // namespace

void ComposeTrackerMatrix(S_TRANSFORM_TRACKER* t, S_FLOAT_MATRIX44* out) {
  // For example 0x130 reads as scale 0, rotation 3 and translation 1. Values without a case below
  // leave identity axes, no scaling or the origin.
  const u32 s = t->compose & 15u, r = (t->compose >> 4) & 15u, tr = (t->compose >> 8) & 15u;
  const S_FLOAT_MATRIX44 a = EntryMatrix(t->entryA, t->subIndexA);
  // B is asked for its matrix only when one of the three sources uses it; otherwise identity
  // stands in and goes unread.
  const bool needB = tr == 2 || tr == 4 || r == 2 || r == 3 || r == 4 || s == 2;
  const S_FLOAT_MATRIX44 b = needB ? EntryMatrix(t->entryB, t->subIndexB) : kIdentityMatrix;
  // The sub-indexes count too, so two parts of one attachment can still aim at each other. Two
  // null entries with equal sub-indexes are the same entry.
  const bool sameEntry = t->entryA == t->entryB && t->subIndexA == t->subIndexB;
  *out = kIdentityMatrix;
  bool scaled = true;
  const S_FLOAT_VECTOR4 aPos = TrRow(a, 3), bPos = TrRow(b, 3);
  const S_FLOAT_VECTOR4 d = {bPos.x - aPos.x, bPos.y - aPos.y, bPos.z - aPos.z, 0.0f};
  switch (r) {
    case 1:
    case 2: {
      const S_FLOAT_MATRIX44& from = r == 1 ? a : b;
      // Scale and rotation from the same entry: its rows already carry their lengths, so they are
      // copied whole and the scaling step below is switched off.
      if (s == r) {
        for (u32 i = 0; i < 3; ++i) TrSetRow(out, i, TrRow(from, i));
        scaled = false;
      } else {
        SetNormalisedAxes(out, from);
      }
      break;
    }
    // Aim: A's axes are turned by the shortest arc that brings its row 2 onto the direction to B.
    // The normalised axes set first are the result when no turn is needed or no direction exists.
    case 3: {
      SetNormalisedAxes(out, a);
      if (sameEntry) {
        t->distance = 0.0f;
        break;
      }
      const f32 d2 = Vec3Dot(&d, &d);
      if (d2 < kTrackerZeroLength) {
        t->distance = d2;
        break;
      }
      const f32 length = std::sqrt(d2);
      t->distance = length;
      const S_FLOAT_VECTOR4 n = TrNormal(TrRow(a, 2));
      const S_FLOAT_VECTOR4 u = TrScaled(d, 1.0f / length);
      const f32 c = Vec3Dot(&u, &n);
      // Nearly ahead or nearly behind, the cross product is too short to give a reliable axis, so
      // only the directions in between take the general rotation.
      if (1.0f - c >= kTrackerAimSlack && c + 1.0f >= kTrackerAimSlack) {
        const S_FLOAT_VECTOR4 cross = TrCross(n, u);
        // For unit vectors the length of the cross product is the sine of the angle and the dot
        // product its cosine, so no trigonometric call is needed.
        const S_FLOAT_MATRIX44 rotation = AxisRotation(TrNormal(cross), Vec3Length(&cross), c);
        for (u32 i = 0; i < 3; ++i) {
          const S_FLOAT_VECTOR4 row = TrRow(a, i);
          S_FLOAT_VECTOR4 turned;
          Vec4Transform(&turned, &rotation, &row);
          TrSetRow(out, i, turned);
        }
      } else if (c + 1.0f < kTrackerAimSlack) {
        // B lies behind: negating rows 0 and 2 is a half turn about A's own row 1, which keeps the
        // up axis and the handedness.
        TrSetRow(out, 0, TrScaled(TrNormal(TrRow(a, 0)), -1.0f));
        TrSetRow(out, 2, TrScaled(TrNormal(TrRow(a, 2)), -1.0f));
      }
      break;
    }
    // Look: A's row 1 stays fixed and only the heading about it follows B. The distance is
    // measured along that heading, so a height difference along the up axis does not count.
    case 4: {
      SetNormalisedAxes(out, a);
      if (sameEntry) {
        t->distance = 0.0f;
        break;
      }
      if (Vec3Dot(&d, &d) >= kTrackerZeroLength) {
        const S_FLOAT_VECTOR4 up = TrNormal(TrRow(a, 1));
        const S_FLOAT_VECTOR4 side = TrNormal(TrCross(up, d));
        // `side` and `up` are perpendicular unit vectors, so this product needs no normalising.
        const S_FLOAT_VECTOR4 ahead = TrCross(side, up);
        TrSetRow(out, 0, side);
        TrSetRow(out, 1, up);
        TrSetRow(out, 2, ahead);
        t->distance = Vec3Dot(&d, &ahead);
      } else {
        t->distance = d.z;
      }
      break;
    }
    default:
      break;
  }
  // Rows are multiplied by the source's row lengths, which is how the scale of one entry can be
  // combined with the rotation of another.
  if (scaled && (s == 1 || s == 2)) {
    const S_FLOAT_MATRIX44& from = s == 1 ? a : b;
    for (u32 i = 0; i < 3; ++i) {
      const S_FLOAT_VECTOR4 axis = TrRow(from, i);
      TrSetRow(out, i, TrScaled(TrRow(*out, i), Vec3Length(&axis)));
    }
  }
  S_FLOAT_VECTOR4 position = {0.0f, 0.0f, 0.0f, 1.0f};
  switch (tr) {
    case 1: position = aPos; break;
    case 2: position = bPos; break;
    // Source 3 drops A onto y = 0, and source 4 gives A the height of B.
    case 3: position = {aPos.x, 0.0f, aPos.z, aPos.w}; break;
    case 4: position = {aPos.x, bPos.y, aPos.z, aPos.w}; break;
    default: break;
  }
  TrSetRow(out, 3, position);
}

bool AttachTracker(S_TRANSFORM_TRACKER* t, const CEffectContainer* list) {
  // A fed tracker's first entry is the last matrix fed, which it reads as
  // 64 bytes: an attach entry there would be an attachment read as one.
  if (t->source == kTrackerFed) return false;
  const void* a = EntryAt(list, t->indexA);
  const void* b = EntryAt(list, t->indexB);
  // Only the entries are compared. A changed sub-index, or an attachment that has moved, is picked
  // up by the next recompute.
  if (a == t->entryA && b == t->entryB) return false;
  t->entryA = a;
  t->entryB = b;
  // The entries must be stored before this, as composing reads them. Step 0 keeps a switch of
  // entries from showing up as a velocity.
  RecomputeTracker(t, 0.0f);
  return true;
}

void RecomputeTracker(S_TRANSFORM_TRACKER* t, f32 step) { TakeMatrix(t, SourceMatrix(t), true, step); }

void FeedTracker(S_TRANSFORM_TRACKER* t, const S_FLOAT_MATRIX44* matrix, f32 step) {
  // Read before `entryA` is overwritten: the first feed has no earlier matrix to measure a motion
  // from.
  const bool fedBefore = t->entryA != nullptr;
  TakeMatrix(t, *matrix, fedBefore, step);
  t->entryA = matrix;
}

void RetargetFieldTracker(S_TRANSFORM_TRACKER* t, u32 event, u32 value, const CEffectContainer* list) {
  switch (event) {
    case 17: t->indexA = static_cast<i32>(value); break;
    case 18: t->subIndexA = value; break;
    case 19: t->indexB = static_cast<i32>(value); break;
    case 20: t->subIndexB = value; break;
    default: return;
  }
  // After a sub-index event the entries are usually unchanged, so this does nothing and the new
  // sub-index waits for the next recompute. Unknown events return above without attaching.
  AttachTracker(t, list);
}

// Region actions.

namespace {

// Row vectors: a world point goes through the tracker's inverse first, then through `local` into
// the shape frame. Must run again after each change of the tracker, or particles are tested
// against the old place.
void UpdateCombined(S_REGION_ACTION* region) {
  const S_FLOAT_MATRIX44 inverse = TrLoad(region->tracker.inverse);
  const S_FLOAT_MATRIX44 local = TrLoad(region->local);
  S_FLOAT_MATRIX44 combined;
  Mat44Multiply(&combined, &inverse, &local);
  TrStore(region->combined, combined);
}

// The particle's world position in the shape frame; false without one.
bool ShapeFramePoint(const S_REGION_ACTION* region, const S_EFFECT_ELEMENT* e, S_EFFECT_PARTICLE* p,
                     S_FLOAT_VECTOR4* out) {
  if (!HasAttribute(e, kAttrPosition)) return false;
  const S_FLOAT_VECTOR4 world = LoadField<S_FLOAT_VECTOR4>(ParticleAttribute(e, p, kAttrPosition));
  const S_FLOAT_MATRIX44 combined = TrLoad(region->combined);
  Vec4Transform(out, &combined, &world);
  return true;
}

bool RegionContains(const S_REGION_ACTION* region, const S_FLOAT_VECTOR4& point) {
  return ShapeOperations(&region->shape).contains(&region->shape, &point);
}

void ActEndOutside(void* r, S_EFFECT_ELEMENT* e, void* particle) {
  auto* region = static_cast<S_REGION_ACTION*>(r);
  auto* p = static_cast<S_EFFECT_PARTICLE*>(particle);
  S_FLOAT_VECTOR4 point;
  if (ShapeFramePoint(region, e, p, &point) && !RegionContains(region, point)) EndParticle(e, p, e->cursor);
}

void SetFlag(S_EFFECT_PARTICLE* p, u16 bit, bool on) {
  p->flags = on ? static_cast<u16>(p->flags | bit) : static_cast<u16>(p->flags & ~bit);
}

// Sets the tag inside and clears it outside on each run; without a position attribute the flag
// keeps its value.
void ActTagInside(void* r, S_EFFECT_ELEMENT* e, void* particle) {
  auto* region = static_cast<S_REGION_ACTION*>(r);
  auto* p = static_cast<S_EFFECT_PARTICLE*>(particle);
  S_FLOAT_VECTOR4 point;
  if (ShapeFramePoint(region, e, p, &point)) SetFlag(p, kParticleTagged, RegionContains(region, point));
}

void ActDrawInside(void* r, S_EFFECT_ELEMENT* e, void* particle) {
  auto* region = static_cast<S_REGION_ACTION*>(r);
  auto* p = static_cast<S_EFFECT_PARTICLE*>(particle);
  S_FLOAT_VECTOR4 point;
  if (ShapeFramePoint(region, e, p, &point)) SetFlag(p, kParticleDrawn, RegionContains(region, point));
}

// Inside, the particle is tagged on each run. Outside, only a tagged one is refreshed, and losing
// the tag keeps that to once per exit.
void ActTagOrRefresh(void* r, S_EFFECT_ELEMENT* e, void* particle) {
  auto* region = static_cast<S_REGION_ACTION*>(r);
  auto* p = static_cast<S_EFFECT_PARTICLE*>(particle);
  S_FLOAT_VECTOR4 point;
  if (!ShapeFramePoint(region, e, p, &point)) return;
  if (RegionContains(region, point)) {
    OperationsOf(e).tagParticle(e, p);
  } else if (p->flags & kParticleTagged) {
    OperationsOf(e).refreshParticleAttributes(e, p);
    p->flags &= static_cast<u16>(~kParticleTagged);
  }
}

void ActWrap(void* r, S_EFFECT_ELEMENT* e, void* particle) {
  auto* region = static_cast<S_REGION_ACTION*>(r);
  auto* p = static_cast<S_EFFECT_PARTICLE*>(particle);
  S_FLOAT_VECTOR4 point;
  if (!ShapeFramePoint(region, e, p, &point) || RegionContains(region, point)) return;
  S_FLOAT_VECTOR4 wrapped;
  // The shape wraps in its own frame, so the result has to go back through the inverse of
  // `combined` before it is stored as a world position.
  ShapeOperations(&region->shape).wrap(&region->shape, &wrapped, &point);
  const S_FLOAT_MATRIX44 combined = TrLoad(region->combined);
  S_FLOAT_MATRIX44 back;
  // A degenerate frame has no way back: the particle stays where it is.
  if (!InverseAffineMatrix(&back, &combined)) return;
  S_FLOAT_VECTOR4 world;
  Vec4Transform(&world, &back, &wrapped);
  StoreField(ParticleAttribute(e, p, kAttrPosition), world);
}

}  // namespace

// Indexed by the region's kind, so the order must match the kRegion constants.
const S_REGION_ACTION_ROW RegionActionOperations[kRegionActionKinds] = {
    {ActEndOutside}, {ActTagInside}, {ActDrawInside}, {ActTagOrRefresh}, {ActWrap},
};

void StartRegionAction(S_REGION_ACTION* region, const CEffectContainer* list) {
  BindShape(&region->shape);
  region->tracker.firstFrame = 1;
  AttachTracker(&region->tracker, list);
  // Runs even when attaching changed nothing, since `combined` must match the stored inverse
  // before the first test.
  UpdateCombined(region);
}

void AdvanceRegionAction(S_REGION_ACTION* region, const CEffectContainer* list, f32 step) {
  // Looked up before recomputing, so an entry replaced in the list is not read through the old
  // pointer. When the entry has changed, attaching already took its matrix, and the recompute then
  // measures no jump.
  AttachTracker(&region->tracker, list);
  RecomputeTracker(&region->tracker, step);
  UpdateCombined(region);
}

void RunRegionAction(S_REGION_ACTION* region, S_EFFECT_ELEMENT* e, S_EFFECT_PARTICLE* p) {
  assert(static_cast<u32>(region->kind) < kRegionActionKinds);
  // Without the slot hash there is nothing to stagger by: act every frame.
  if (region->skipMask != 0 && HasAttribute(e, kAttrSlotHash)) {
    u8* at = ParticleAttribute(e, p, kAttrSlotHash);
    const u32 hash = LoadField<u32>(at);
    // The hash is raised whether or not the particle acts, otherwise a skipped particle would stay
    // skipped. The old value decides: mask 3 lets hashes 0, 4, 8 act, one frame in four, and
    // different starting hashes spread the work.
    StoreField<u32>(at, hash + 1);
    if (region->skipMask & hash) return;
  }
  RegionActionOperations[static_cast<u32>(region->kind)].act(region, e, p);
}

void UpdateRegion(S_EFFECT_ELEMENT* e, f32 step) {
  if (auto* region = ResolveOffset<S_REGION_ACTION>(&e->regionAction))
    AdvanceRegionAction(region, EffectAttachList(ElementBody(e)), step);
}

bool RegionActionFits(const S_REGION_ACTION* region, u64 available) {
  // Must come first: the fields read below all lie within the head. The unsigned compare that
  // follows also refuses negative kinds.
  if (available < kRegionActionHeadSize) return false;
  const u8* bytes = reinterpret_cast<const u8*>(region);
  if (LoadField<u32>(bytes + offsetof(S_REGION_ACTION, kind)) >= kRegionActionKinds) return false;
  // A fed tracker reads a matrix where an attached one keeps an entry.
  const u8* tracker = bytes + offsetof(S_REGION_ACTION, tracker);
  if (LoadField<i16>(tracker + offsetof(S_TRANSFORM_TRACKER, source)) != kTrackerComposed &&
      (LoadField<i32>(tracker + offsetof(S_TRANSFORM_TRACKER, indexA)) >= 0 ||
       LoadField<i32>(tracker + offsetof(S_TRANSFORM_TRACKER, indexB)) >= 0))
    return false;
  // Entries are the tracker's own to fill.
  if (LoadField<const void*>(tracker + offsetof(S_TRANSFORM_TRACKER, entryA)) != nullptr ||
      LoadField<const void*>(tracker + offsetof(S_TRANSFORM_TRACKER, entryB)) != nullptr)
    return false;
  return ShapeRecordFits(bytes + kRegionActionHeadSize, available - kRegionActionHeadSize);
}

// Natural cubic splines.

namespace {
constexpr u64 kSplineHeadSize = sizeof(S_CUBIC_SPLINE);
// Moves forward by 0 to 15 bytes; an aligned pointer stays where it is.
u8* AlignUp16(u8* p) {
  return reinterpret_cast<u8*>((reinterpret_cast<uintptr_t>(p) + 15) & ~uintptr_t{15});
}
S_FLOAT_VECTOR4 SpAdd(const S_FLOAT_VECTOR4& a, const S_FLOAT_VECTOR4& b) {
  return {a.x + b.x, a.y + b.y, a.z + b.z, a.w + b.w};
}
S_FLOAT_VECTOR4 SpSub(const S_FLOAT_VECTOR4& a, const S_FLOAT_VECTOR4& b) {
  return {a.x - b.x, a.y - b.y, a.z - b.z, a.w - b.w};
}
S_FLOAT_VECTOR4 SpScale(const S_FLOAT_VECTOR4& a, f32 s) { return {a.x * s, a.y * s, a.z * s, a.w * s}; }
}  // namespace

u64 SplineBlockSize(u32 n) {
  if (n == 0) return 64;
  // The four extra 16s are the 48-byte head and up to 16 bytes of alignment. Each segment takes
  // three vec4 coefficients and one scratch float, 52 bytes: 2 keys need 96 + 52 = 148.
  return 16 * (u64{n} + 4) + 52 * (u64{n} - 1);
}

// The arrays point into the block itself, so it must not be moved or copied, and releasing it
// releases the spline. Keys are not initialised here.
S_CUBIC_SPLINE* SplineInit(void* block, u32 n) {
  auto* s = static_cast<S_CUBIC_SPLINE*>(block);
  s->capacity = n;
  s->count = n;
  const u64 segments = n > 0 ? n - 1 : 0;
  u8* at = AlignUp16(static_cast<u8*>(block) + kSplineHeadSize);
  s->keys = reinterpret_cast<S_FLOAT_VECTOR4*>(at);
  at += 16 * u64{n};
  s->linear = reinterpret_cast<S_FLOAT_VECTOR4*>(at);
  at += 16 * segments;
  s->quadratic = reinterpret_cast<S_FLOAT_VECTOR4*>(at);
  at += 16 * segments;
  s->cubic = reinterpret_cast<S_FLOAT_VECTOR4*>(at);
  at += 16 * segments;
  s->scratch = reinterpret_cast<f32*>(at);
  assert(at + 4 * segments <= static_cast<u8*>(block) + SplineBlockSize(n));
  return s;
}

void SplineSetKey(S_CUBIC_SPLINE* s, u32 i, const S_FLOAT_VECTOR4& key) {
  if (i < s->capacity) s->keys[i] = key;
}

// Solves C(i-1) + 4 C(i) + C(i+1) = 3 (K(i-1) - 2 K(i) + K(i+1)) with zero C at both ends, by
// forward elimination and back substitution. Keys 0, 1, 0, 1 give right sides -6 and 6, and so C1
// = -2 and C2 = 2.
void SplineSolve(S_CUBIC_SPLINE* s) {
  const u32 n = s->count < s->capacity ? s->count : s->capacity;
  if (n < 2) return;
  const S_FLOAT_VECTOR4* k = s->keys;
  S_FLOAT_VECTOR4* c = s->quadratic;
  f32* m = s->scratch;
  const S_FLOAT_VECTOR4 zero = {};
  c[0] = zero;
  m[0] = 0.0f;
  for (u32 i = 1; i + 1 < n; ++i) c[i] = SpScale(SpAdd(SpSub(k[i - 1], SpScale(k[i], 2.0f)), k[i + 1]), 3.0f);
  for (u32 i = 1; i + 1 < n; ++i) {
    // The divisor stays above 3, as each earlier factor is below 1, so there is no division by
    // zero. The factors start 1/4, then 1/3.75.
    m[i] = 1.0f / (4.0f - m[i - 1]);
    c[i] = SpScale(SpSub(c[i], c[i - 1]), m[i]);
  }
  // C(N - 1) = 0 is the end condition.
  for (u32 i = n - 2; i >= 1; --i) c[i] = SpSub(c[i], SpScale(i + 1 < n - 1 ? c[i + 1] : zero, m[i]));
  for (u32 j = 0; j + 1 < n; ++j) {
    // `quadratic` holds one entry per segment, so the last key's C has no slot and zero is used in
    // its place.
    const S_FLOAT_VECTOR4 next = j + 1 < n - 1 ? c[j + 1] : zero;
    s->cubic[j] = SpScale(SpSub(next, c[j]), 1.0f / 3.0f);
    // Chosen so that K + B + C + D equals the next key at f = 1; it needs this segment's cubic
    // term first.
    s->linear[j] = SpSub(SpSub(SpSub(k[j + 1], k[j]), c[j]), s->cubic[j]);
  }
}

void SplineEvaluateSegment(const S_CUBIC_SPLINE* s, S_FLOAT_VECTOR4* out, u32 i, f32 f) {
  assert(i + 1 < s->count);
  const S_FLOAT_VECTOR4 d = s->cubic[i], c = s->quadratic[i], b = s->linear[i], k = s->keys[i];
  *out = SpAdd(SpScale(SpAdd(SpScale(SpAdd(SpScale(d, f), c), f), b), f), k);
}

void SplineEvaluate(const S_CUBIC_SPLINE* s, S_FLOAT_VECTOR4* out, f32 at) {
  const u32 n = s->count < s->capacity ? s->count : s->capacity;
  if (n < 2) {
    *out = n == 1 ? s->keys[0] : S_FLOAT_VECTOR4{};
    return;
  }
  // Clamping as floats comes before the cast to u32, which is undefined for values out of range.
  // With 3 keys, 2.5 takes segment 1 with f = 1.5.
  const f32 last = static_cast<f32>(n - 2);
  const f32 whole = std::floor(at);
  // NaN and anything below 0 take segment 0.
  const u32 i = whole >= last ? n - 2 : (whole > 0.0f ? static_cast<u32>(whole) : 0);
  SplineEvaluateSegment(s, out, i, at - static_cast<f32>(i));
}

}  // namespace orgl
