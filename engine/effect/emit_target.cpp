/*
 * Spawns effect particles from an emit target, a record in an effect body whose curves give counts
 * and attributes and whose shapes give velocities, rotation axes and offsets. Bursts and listed
 * points all end in EmitParticles, which fixes the count and passes each particle through EmitOne
 * to the sink. The curve readers evaluate against entry->parent, which EmitParticles sets on entry
 * and clears on return. EmitTargetFits checks that a record's references stay inside the body and
 * apart from each other, and messages reset, burst, retexture, set up or report an entry.
 */
#include "engine/effect/emit_target.h"

#include <algorithm>
#include <cassert>
#include <iterator>
#include <cmath>
#include <cstring>

#include "engine/effect/effect.h"
#include "engine/effect/effect_container.h"
#include "engine/effect/effect_curves.h"
#include "engine/effect/effect_element.h"
#include "engine/effect/effect_noise.h"
#include "engine/effect/effect_shape.h"
#include "engine/effect/transform_tracker.h"

namespace orgl {
namespace {

using V4 = S_FLOAT_VECTOR4;
using M44 = S_FLOAT_MATRIX44;

// Points into EmitOne's stack frame, so it is valid only while the sink runs and null when this
// thread is emitting nothing.
thread_local const S_EMISSION* t_emission = nullptr;

// The default sink passes on only the time; basis, position and tracker stay reachable through
// CurrentEmission during the call.
bool EmitIntoElement(S_EFFECT_ELEMENT* element, const S_EMISSION* emission) {
  return EmitParticle(element, emission->time) != nullptr;
}
// Never null, because SetEmissionSink turns null into the default; EmitOne relies on that and
// calls it unchecked. Unlike t_emission it is one variable for all threads.
EmissionSink g_sink = EmitIntoElement;

// Scalar curve at the reference; 0 without one.
f32 ScalarAt(const i32* reference, const void* source) {
  const u8* record = ResolveOffset<const u8>(reference);
  if (!record) return 0.0f;
  f32 out = 0.0f;
  if (!EvaluateScalarCurve(LoadField<i32>(record + kCurveOpcodeOffset), record + kCurveDataOffset, source, &out))
    return 0.0f;
  return out;
}

S_EFFECT_SHAPE* ShapeAt(i32* reference) { return ResolveOffset<S_EFFECT_SHAPE>(reference); }

// A missing shape gives the zero vector, which its users turn into no shape velocity, no offset
// or, through AxisAngleMatrix, no rotation.
V4 RandomShapePoint(S_EFFECT_SHAPE* shape) {
  V4 out{0, 0, 0, 0};
  if (shape) ShapeOperations(shape).randomPoint(shape, &out);
  return out;
}

// One particle placed at (basis, position).
bool EmitOne(S_EMIT_TARGET* entry, S_EFFECT_ELEMENT* element, const M44& basis, const V4& position,
             const S_TRANSFORM_TRACKER* tracker, f32 time) {
  const S_EMISSION emission{entry, basis, position, tracker, time};
  // The sink may itself emit, so the outer emission is kept and put back instead of resetting the
  // pointer to null.
  const S_EMISSION* outer = t_emission;
  t_emission = &emission;
  const bool made = g_sink(element, &emission);
  t_emission = outer;
  return made;
}

// The whole number of particles of a count value: the fraction rounds up
// with its own probability. A non-finite or absurd count emits nothing.
u32 RoundCount(f32 c) {
  // The limit is the largest float below 2^32, so the conversion to u32 that follows stays in
  // range.
  if (!std::isfinite(c) || c >= 4294967040.0f) return 0;
  const f32 whole = std::trunc(c);
  u32 n = c > 0.0f ? static_cast<u32>(whole) : 0;
  // A count of 2.3 leaves a fraction of 0.3 and becomes 3 when the draw is below 0.3, otherwise 2.
  // The draw is made for whole counts too.
  const f32 r = EffectRandomUnit();
  if (c - whole > r) ++n;
  return n;
}

// The tracker is embedded in the parent record at a fixed offset, so a null parent must be caught
// here or it would yield a small bogus pointer.
const S_TRANSFORM_TRACKER* ParentTracker(void* parent) {
  return parent ? reinterpret_cast<const S_TRANSFORM_TRACKER*>(static_cast<u8*>(parent) + kParentTrackerOffset)
                : nullptr;
}

// Declared early because EmitBurst needs it before its definition further down.
void EmitAtPoint(S_EMIT_TARGET* entry, const M44* basis, const V4* point, void* parent,
                 const S_TRANSFORM_TRACKER* tracker);

// Reads entry->parent as the curve's source, so the parent must be stored before the count is
// read.
f32 ReadCount(S_EMIT_TARGET* e) { return ScalarAt(&e->countCurve, e->parent); }
// Offset is the byte position of a curve reference within the entry; changing the layout of
// S_EMIT_TARGET means changing the numbers in the tables that use this.
template <u32 Offset>
f32 ReadCurve(S_EMIT_TARGET* e) {
  return ScalarAt(reinterpret_cast<const i32*>(reinterpret_cast<const u8*>(e) + Offset), e->parent);
}
f32 ReadOne(S_EMIT_TARGET*) { return 1.0f; }

}  // namespace

const S_EMISSION* CurrentEmission() { return t_emission; }

// Returns false as soon as a record leaves the body, is misaligned or overlaps another. References
// that resolve to nothing are accepted.
bool EmitTargetFits(const u8* body, u64 size, const S_EMIT_TARGET* entry) {
  const auto* at = reinterpret_cast<const u8*>(entry);
  auto inside = [&](const u8* p, u64 bytes) {
    // Compares against the bytes that remain, so a huge length cannot wrap: with size 100 and p at
    // 90, a length of 20 fails against 10.
    return p >= body && static_cast<u64>(p - body) <= size && bytes <= size - static_cast<u64>(p - body);
  };
  if (!inside(at, sizeof(S_EMIT_TARGET)) || reinterpret_cast<uintptr_t>(at) % 8 != 0) return false;
  // Every record the entry refers to, with the bytes it reads or writes:
  // none may overlap another or the entry (emissions write its run-time
  // words, messages its curves, resets its shapes' rows).
  struct Span {
    const u8* begin;
    u64 bytes;
  };
  Span spans[24];
  u32 count = 0;
  spans[count++] = {at, sizeof(S_EMIT_TARGET)};
  const auto* element = ResolveOffset<const u8>(&entry->element);
  if (element) {
    if (!inside(element, kElementCommonSize) || reinterpret_cast<uintptr_t>(element) % alignof(S_EFFECT_ELEMENT) != 0)
      return false;
    spans[count++] = {element, kElementCommonSize};
  }
  // Opcode, the opcode-13 words and two data words after them.
  constexpr u64 kCurveBytes = 36;
  auto addCurve = [&](const i32* field) {
    const u8* record = ResolveOffset<const u8>(field);
    if (!record) return true;
    // Must precede the opcode and offset reads below. The 36 bytes reach the end of a wrapped
    // curve's two floats, at bytes 28 and 32.
    if (!inside(record, kCurveBytes)) return false;
    spans[count++] = {record, kCurveBytes};
    if (!IsConstantMatrixCurve(record)) return true;
    // The distance counts from the word that holds it and is unsigned, so the matrix can only lie
    // ahead. A value of 16 puts it at byte 36, right behind the curve's span; 12 would overlap
    // that span and be refused below.
    const u8* matrix = record + 20 + u64{LoadField<u32>(record + 20)};
    if (!inside(matrix, 64)) return false;
    spans[count++] = {matrix, 64};
    return true;
  };
  for (const i32* c : {&entry->countCurve, &entry->placementCurve, &entry->angleCurve, &entry->spreadScaleCurve})
    if (!addCurve(c)) return false;
  for (const i32& c : entry->attributeCurves)
    if (!addCurve(&c)) return false;
  for (const i32* field : {&entry->velocityShape, &entry->axisShape, &entry->spreadShape}) {
    const auto* shape = ResolveOffset<const u8>(field);
    if (!shape) continue;
    if (!inside(shape, kShapeHeadSize) || reinterpret_cast<uintptr_t>(shape) % 8 != 0 ||
        !ShapeRecordFits(shape, size - static_cast<u64>(shape - body)))
      return false;
    // The shape's first word is its size; the head size is the least that is claimed, since
    // EmitAtPoint overwrites the whole head.
    spans[count++] = {shape, std::max<u64>(LoadField<u32>(shape), kShapeHeadSize)};
  }
  assert(count <= std::size(spans));
  // Half-open ranges: records that merely touch pass, while two references to the same record
  // fail.
  for (u32 i = 0; i < count; ++i)
    for (u32 j = i + 1; j < count; ++j)
      if (spans[i].begin < spans[j].begin + spans[j].bytes && spans[j].begin < spans[i].begin + spans[i].bytes)
        return false;
  // The texture offset comes through the body's effect pointer: the body's
  // own start, checked before the effect sets it.
  if (const auto* ref = ResolveOffset<const u8>(&entry->body)) {
    if (ref != body || size < kBodyRunTimeEnd || LoadField<u64>(body + kBodyEffectOffset) != 0) return false;
  }
  return true;
}

void SetEmissionSink(EmissionSink sink) { g_sink = sink ? sink : EmitIntoElement; }

void EmitParticles(S_EMIT_TARGET* entry, const M44* basis, const V4* position, const V4* velocity, void* parent,
                   const S_TRANSFORM_TRACKER* tracker, f32 time) {
  // Stored before ReadCount because the curves read the parent from the entry.
  entry->parent = parent;
  StoreField(&entry->inheritedVelocity, *velocity);
  const u32 n = RoundCount(ReadCount(entry));
  S_EFFECT_ELEMENT* element = ResolveOffset<S_EFFECT_ELEMENT>(&entry->element);
  const u8* placement = ResolveOffset<const u8>(&entry->placementCurve);
  // Without a placement curve every particle gets the same basis and position. Either loop stops
  // at the first particle the sink refuses.
  if (element && !placement) {
    for (u32 i = 0; i < n; ++i)
      if (!EmitOne(entry, element, *basis, *position, tracker, time)) break;
  } else if (placement) {
    // The placement curve is evaluated with the entry itself as source, not the parent, so count
    // and index are left in the entry for it: four particles give a count of 4 and indices 0 to 3.
    entry->placementCount = static_cast<f32>(n);
    for (u32 i = 0; i < n && element; ++i) {
      entry->placementIndex = static_cast<f32>(i);
      M44 m = kIdentityMatrix;
      // A failed evaluation falls back to identity whatever the call left in m, so the particle
      // still appears at the plain position.
      if (!EvaluateMatrixCurve(LoadField<i32>(placement + kCurveOpcodeOffset), placement + kCurveDataOffset, entry, &m))
        m = kIdentityMatrix;
      M44 b;
      Mat44Multiply(&b, &m, basis);
      // The curve's translation is turned by the basis and added to the given position, which need
      // not equal the basis's last row. With an identity basis, a translation of (1, 0, 0) and a
      // position of (5, 0, 0) give (6, 0, 0).
      const V4 offset{m.m[3][0], m.m[3][1], m.m[3][2], 0.0f};
      V4 q;
      Vec3TransformNormal(&q, basis, &offset);
      q = {q.x + position->x, q.y + position->y, q.z + position->z, position->w};
      if (!EmitOne(entry, element, b, q, tracker, time)) break;
    }
  }
  // The parent may be a local buffer of the caller, as in EmitBurst, so the pointer must not
  // outlive the call. Resetting the scale makes a value set beforehand count for one emission
  // only.
  entry->parent = nullptr;
  entry->spawnScale = 1.0f;
}

void InitDefaultParentParticle(void* record) {
  u8* r = static_cast<u8*>(record);
  // Clears bytes 8 to 151 only; apart from the word at 412, the rest is the caller's to zero, as
  // EmitBurst does with its initialiser.
  std::memset(r + 8, 0, 152 - 8);
  StoreField<u32>(r, kParentRecordSize);
  StoreField<u32>(r + 4, 25);
  // Which words start at 1.0 is the attribute initialisers' to say; until
  // they are built the scale and colour words (48-72) do.
  for (u32 at : {48u, 52u, 56u, 60u, 64u, 68u, 72u}) StoreField<f32>(r + at, 1.0f);
  StoreField<u32>(r + 412, 0);
}

// Does nothing without the enable flag. The curves read a default parent built on the stack,
// shared by all repetitions.
void EmitBurst(S_EMIT_TARGET* entry, const S_BURST_REQUEST* request) {
  if (!(request->flags & kBurstEnable)) return;
  alignas(16) u8 parent[kParentRecordSize] = {};
  InitDefaultParentParticle(parent);
  M44 basis = kIdentityMatrix;
  if (request->flags & kBurstPlacementMatrix) {
    basis = LoadField<M44>(request->placement);
  } else {
    // Only a point was given, so the axes stay identity and all four components go into the
    // position row.
    const V4 p = LoadField<V4>(request->placement);
    basis.m[3][0] = p.x, basis.m[3][1] = p.y, basis.m[3][2] = p.z, basis.m[3][3] = p.w;
  }
  const V4 row3{basis.m[3][0], basis.m[3][1], basis.m[3][2], basis.m[3][3]};
  const V4 zero{0, 0, 0, 0};
  // Each repetition rounds its own count: a constant 2.5 repeated four times gives 8 to 12
  // particles, not a fixed 10.
  for (u32 i = 0; i < request->repetitions; ++i) {
    // The listed point wins when both listed flags are set.
    if (request->flags & kBurstListedPoint) {
      const V4 q = LoadField<V4>(request->listed);
      EmitAtPoint(entry, &basis, &q, parent, nullptr);
    } else if (request->flags & kBurstListedMatrix) {
      const M44 m = LoadField<M44>(request->listed);
      const V4 q{m.m[3][0], m.m[3][1], m.m[3][2], m.m[3][3]};
      EmitAtPoint(entry, &basis, &q, parent, nullptr);
    } else {
      EmitParticles(entry, &basis, &row3, &zero, parent, nullptr, 0.0f);
    }
  }
}

namespace {

// The listed-point emission with the parent's tracker given: the default
// parent of a burst has none (no motion, no inherited velocity).
void EmitAtPoint(S_EMIT_TARGET* entry, const M44* basis, const V4* point, void* parent,
                 const S_TRANSFORM_TRACKER* tracker) {
  // The point stands in for the velocity shape, not for the place of emission: particles still
  // start at the basis's position row. Without a velocity shape the point has no effect.
  S_EFFECT_SHAPE* shape = ShapeAt(&entry->velocityShape);
  // The point shape takes the head only; the head is kept and put back.
  alignas(16) u8 kept[kShapeHeadSize];
  if (shape) {
    // Saved before InitPointShape overwrites it. No path may return between here and the restoring
    // copy at the end, or the entry would keep the point shape.
    std::memcpy(kept, shape, kShapeHeadSize);
    InitPointShape(shape);
    M44 placement = kIdentityMatrix;
    placement.m[3][0] = point->x, placement.m[3][1] = point->y, placement.m[3][2] = point->z,
    placement.m[3][3] = point->w;
    std::memcpy(shape->placement, &placement, sizeof placement);
  }
  const S_EFFECT_ELEMENT* element = ResolveOffset<const S_EFFECT_ELEMENT>(&entry->element);
  const V4 row3{basis->m[3][0], basis->m[3][1], basis->m[3][2], basis->m[3][3]};
  V4 v{0, 0, 0, 0};
  // Velocity is inherited only if the element does not refuse it, the entry asks for it and a
  // tracker exists; otherwise it stays zero.
  if (element && !(element->flags & kElementNoInheritedVelocity) && (entry->flags & kEmitInheritVelocity) && tracker) {
    const M44 velocity = LoadField<M44>(tracker->velocity);
    // Transforms the emission position by the tracker's velocity matrix, so the result depends on
    // where the particles start. The factor then scales x, y and z; VelocityFromShape ignores w.
    Vec4Transform(&v, &velocity, &row3);
    const f32 k = entry->velocityFactor;
    v = {v.x * k, v.y * k, v.z * k, v.w};
  }
  EmitParticles(entry, basis, &row3, &v, parent, tracker, 0.0f);
  if (shape) std::memcpy(shape, kept, kShapeHeadSize);
}

}  // namespace

void EmitAtListedPoint(S_EMIT_TARGET* entry, const M44* basis, const V4* point, void* parent) {
  EmitAtPoint(entry, basis, point, parent, ParentTracker(parent));
}

// Only the matrix's position row is used; its axes are ignored.
void EmitAtListedMatrix(S_EMIT_TARGET* entry, const M44* basis, const M44* matrix, void* parent) {
  const V4 q{matrix->m[3][0], matrix->m[3][1], matrix->m[3][2], matrix->m[3][3]};
  EmitAtListedPoint(entry, basis, &q, parent);
}

void ResetEmitTarget(S_EMIT_TARGET* entry) {
  // The 24 bytes of run-time state are cleared on the first reset only; later resets leave them as
  // they are.
  if (!(entry->flags & kEmitInitialised)) {
    entry->flags |= kEmitInitialised;
    std::memset(reinterpret_cast<u8*>(entry) + offsetof(S_EMIT_TARGET, inheritedVelocity), 0, 24);
  }
  // Shapes are bound again on every reset, not just the first.
  for (i32* shape : {&entry->velocityShape, &entry->axisShape, &entry->spreadShape})
    if (S_EFFECT_SHAPE* s = ShapeAt(shape)) BindShape(s);
  // The noise values are reseeded only if the entry refers to at least one curve.
  bool curves = entry->countCurve != 0 || entry->placementCurve != 0 || entry->angleCurve != 0 ||
                entry->spreadScaleCurve != 0;
  for (i32 c : entry->attributeCurves) curves = curves || c != 0;
  if (curves) SeedNoiseValues(0);
  entry->spawnScale = 1.0f;
}

namespace {

// The six curves of the set-up record, in its order.
constexpr u32 kSetUpCurves[6] = {offsetof(S_EMIT_TARGET, countCurve), offsetof(S_EMIT_TARGET, angleCurve),
                                 offsetof(S_EMIT_TARGET, spreadScaleCurve), 68, 76, 72};

u8* CurveRecord(S_EMIT_TARGET* entry, u32 field) {
  return ResolveOffset<u8>(reinterpret_cast<const i32*>(reinterpret_cast<u8*>(entry) + field));
}

// References of 0 are skipped.
void SetUpEntry(S_EMIT_TARGET* entry, const S_EMIT_SETUP* setup) {
  // Replaces the orientation bits alone; the entry's other flags survive.
  entry->flags = (entry->flags & ~kEmitOrientationMask) | (setup->orientationMode & kEmitOrientationMask);
  // A placement curve that is not a constant matrix is left untouched. If the set-up gives no
  // placement, identity is written so that an earlier matrix does not linger.
  if (u8* placement = ResolveOffset<u8>(&entry->placementCurve); placement && IsConstantMatrixCurve(placement)) {
    const f32* from = setup->placementGiven ? &setup->placement[0][0] : &kIdentityMatrix.m[0][0];
    std::memcpy(GetCurveMatrix(placement), from, 64);
  }
  for (u32 i = 0; i < 6; ++i) {
    if (!setup->curves[i].present) continue;
    // The result is dropped on purpose: curves that hold no plain constants keep their values.
    if (u8* record = CurveRecord(entry, kSetUpCurves[i]))
      (void)WriteCurveValues(record, setup->curves[i].first, setup->curves[i].second);
  }
}

// The counterpart of SetUpEntry, using the same curve order. An entry without a constant placement
// matrix reports identity with placementGiven at 0.
void ReportEntry(S_EMIT_TARGET* entry, S_EMIT_SETUP* setup) {
  setup->orientationMode = entry->flags & kEmitOrientationMask;
  u8* placement = ResolveOffset<u8>(&entry->placementCurve);
  if (placement && IsConstantMatrixCurve(placement)) {
    setup->placementGiven = 1;
    std::memcpy(setup->placement, GetCurveMatrix(placement), 64);
  } else {
    setup->placementGiven = 0;
    std::memcpy(setup->placement, &kIdentityMatrix, 64);
  }
  for (u32 i = 0; i < 6; ++i) {
    S_EMIT_CURVE_GROUP& group = setup->curves[i];
    group.first = group.second = 0.0f;
    // Stays negative when there is no record, because the read below is then skipped and indexed
    // must come out false.
    i32 index = -1;
    const u8* record = CurveRecord(entry, kSetUpCurves[i]);
    group.present = record && ReadCurveValues(record, &group.first, &group.second, &index);
    group.indexed = index >= 0;
  }
}

// The opcode that counts and its data; false for opcode 13 without its 1.
bool EffectiveOpcode(const u8* record, i32* opcode, u32* data, i32* index) {
  *opcode = LoadField<i32>(record + 12);
  *data = 16;
  *index = -1;
  // Opcode 13 wraps another curve: a word of 1 at byte 16, the index at 20, the inner opcode at 24
  // and its data at 28. An unwrapped curve has its data at 16. Only one level is unwrapped.
  if (*opcode != 13) return true;
  if (LoadField<u32>(record + 16) != 1) return false;
  *index = LoadField<i32>(record + 20);
  *opcode = LoadField<i32>(record + 24);
  *data = 28;
  return true;
}

}  // namespace

// On failure first and second are left unwritten, so ReportEntry zeroes them beforehand; the index
// is written either way.
bool ReadCurveValues(const u8* record, f32* first, f32* second, i32* index) {
  i32 opcode;
  u32 data;
  if (!EffectiveOpcode(record, &opcode, &data, index)) return false;
  if (opcode == 0) {
    *first = LoadField<f32>(record + data);
    *second = 0.0f;
    return true;
  }
  if (opcode == 2) {
    *first = LoadField<f32>(record + data);
    *second = LoadField<f32>(record + data + 4);
    return true;
  }
  return false;
}

// Changes values in place and never the opcode or index. With opcode 2 the floats go to bytes 16
// and 20, or to 28 and 32 when wrapped in opcode 13.
bool WriteCurveValues(u8* record, f32 first, f32 second) {
  i32 opcode, index;
  u32 data;
  if (!EffectiveOpcode(record, &opcode, &data, &index)) return false;
  // A one-value curve has no room for second, which is ignored while the write still counts as
  // done.
  if (opcode == 0) {
    StoreField(record + data, first);
    return true;
  }
  if (opcode == 2) {
    StoreField(record + data, first);
    StoreField(record + data + 4, second);
    return true;
  }
  return false;
}

bool IsConstantMatrixCurve(const u8* record) {
  return LoadField<u32>(record + 4) == 2 && LoadField<i32>(record + 12) == 0 && LoadField<u32>(record + 16) == 1;
}

// Meaningful only after IsConstantMatrixCurve has accepted the record. The pointer leads into the
// body, so writing through it changes the curve itself.
f32* GetCurveMatrix(u8* record) { return reinterpret_cast<f32*>(record + 20 + LoadField<u32>(record + 20)); }

// What value holds depends on the code, and a reset does not read it at all. Unknown codes are
// ignored.
void HandleEmitTargetMessage(S_EMIT_TARGET* entry, u8 code, const u64* value) {
  switch (code) {
    case kEmitMessageReset: ResetEmitTarget(entry); return;
    case kEmitMessageBurst: EmitBurst(entry, reinterpret_cast<const S_BURST_REQUEST*>(*value)); return;
    case kEmitMessageParameter: {
      auto* param = reinterpret_cast<S_EFFECT_PARAM*>(*value);
      if (param->name != kParamTextureIndex) return;
      u32 index;
      // A range of 0 pins the texture: RandomTextureIndex then returns the base without a random
      // draw.
      entry->textureBase = GetParamU32(param, &index);
      entry->textureRange = 0;
      return;
    }
    case kEmitMessageSetUp:
    case kEmitMessageReport: {
      // One indirection more than the burst and parameter messages: the value is the address of a
      // pointer to the set-up record.
      auto* setup = *reinterpret_cast<S_EMIT_SETUP* const*>(*value);
      if (code == kEmitMessageSetUp) {
        SetUpEntry(entry, setup);
      } else {
        ReportEntry(entry, setup);
      }
      return;
    }
    default: return;
  }
}

// Pairs each reader with a number; the template arguments are byte offsets into the entry. The
// ReadOne row needs no curve and yields 1.
const S_EMIT_CURVE_ENTRY EmitTargetAttributeCurves[8] = {
    {ReadCurve<68>, 4},  {ReadCurve<64>, 28}, {ReadCurve<72>, 29}, {ReadCurve<80>, 30},
    {ReadCurve<52>, 40}, {ReadOne, 41},       {ReadCurve<84>, 31}, {ReadCurve<88>, 32},
};
const S_EMIT_CURVE_ENTRY EmitTargetColourCurves[4] = {
    {ReadCurve<92>, 36}, {ReadCurve<96>, 37}, {ReadCurve<100>, 38}, {ReadCurve<104>, 39}};

// The curve at offset 76 is in neither table above, so it has a reader of its own.
f32 ReadEmitCurve76(S_EMIT_TARGET* entry) { return ReadCurve<76>(entry); }

u32 RandomTextureIndex(S_EMIT_TARGET* entry) {
  u32 base = entry->textureBase;
  // The container's texture offset is added only when the body reference resolves and a container
  // is attached.
  if (const u8* body = ResolveOffset<const u8>(&entry->body))
    if (const CEffectContainer* container = EffectAttachList(body)) base += container->GetTextureOffset();
  if (entry->textureRange == 0) return base;
  // A base of 8 with a range of 4 gives 8 to 11; the early return above keeps the modulo from
  // dividing by zero.
  return base + EffectRandomU16() % entry->textureRange;
}

u32 RandomStartFrame(S_EMIT_TARGET* entry) {
  if (entry->frameRange == 0) return entry->frameBase;
  return entry->frameBase + EffectRandomU16() % entry->frameRange;
}

// A missing scale curve reads as 0 and so gives no offset, even when a shape is present.
void ShapePointScaledByCurve(S_EMIT_TARGET* entry, V4* out) {
  const V4 p = RandomShapePoint(ShapeAt(&entry->spreadShape));
  const f32 s = ScalarAt(&entry->spreadScaleCurve, entry->parent);
  *out = {p.x * s, p.y * s, p.z * s, p.w * s};
}

void RotationFromShapeAndCurve(S_EMIT_TARGET* entry, M44* out) {
  const f32 a = ScalarAt(&entry->angleCurve, entry->parent);
  // Written as a negated comparison so that a NaN angle also gives identity. The axis shape is
  // then not sampled.
  if (!(std::fabs(a) > kMathsEpsilon)) {
    *out = kIdentityMatrix;
    return;
  }
  f32 s, c;
  SinCos(a, &s, &c);
  const V4 axis = RandomShapePoint(ShapeAt(&entry->axisShape));
  AxisAngleMatrix(out, &axis, s, c);
}

// The shape's point is turned by the basis and scaled; the inherited part is added unturned and
// unscaled. Point (0, 2, 0), identity basis, scale 0.5 and inherited (1, 0, 0) give (1, 1, 0). The
// old value of inOut is not read.
void VelocityFromShape(S_EMIT_TARGET* entry, V4* inOut, const M44* basis) {
  V4 w = RandomShapePoint(ShapeAt(&entry->velocityShape));
  Vec3TransformNormal(&w, basis, &w);
  const V4 inherited = LoadField<V4>(&entry->inheritedVelocity);
  const f32 k = entry->spawnScale;
  *inOut = {w.x * k + inherited.x, w.y * k + inherited.y, w.z * k + inherited.z, 0.0f};
}

// Here s and c must be the sine and cosine of the same angle.
M44* AxisAngleMatrix(M44* out, const V4* axis, f32 s, f32 c) {
  f32 x = axis->x, y = axis->y, z = axis->z;
  // Axes already close to unit length skip the square root. An axis of (0, 0, 2) has a squared
  // length of 4 and is divided by 2.
  const f32 len2 = x * x + y * y + z * z;
  if (len2 < 0.9999881f || len2 > 1.0000119f) {
    // A zero axis has no direction: no rotation.
    if (!(len2 > 0.0f) || !std::isfinite(len2)) {
      *out = kIdentityMatrix;
      return out;
    }
    const f32 len = std::sqrt(len2);
    x /= len, y /= len, z /= len;
  }
  // Rows are the images of the axes: about (0, 0, 1) with s = 1 and c = 0, the first row is (0, 1,
  // 0), so X turns to Y.
  const f32 t = 1.0f - c;
  *out = {{{x * x * t + c, x * y * t + z * s, x * z * t - y * s, 0},
           {x * y * t - z * s, y * y * t + c, y * z * t + x * s, 0},
           {x * z * t + y * s, y * z * t - x * s, z * z * t + c, 0},
           {0, 0, 0, 1}}};
  return out;
}

}  // namespace orgl
