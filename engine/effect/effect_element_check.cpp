// CheckElementRecord: the element code follows self-relative offsets and
// attribute offsets without checks, so a body is accepted only when every
// one of them lands inside it.
#include <algorithm>
#include <cstring>
#include <vector>

#include "engine/effect/effect_collision.h"
#include "engine/effect/effect_element.h"
#include "engine/effect/effect_group.h"
#include "engine/effect/effect_mesh.h"
#include "engine/effect/effect_ribbon.h"
#include "engine/effect/emit_target.h"
#include "engine/effect/gpu_element.h"
#include "engine/effect/force_field.h"
#include "engine/effect/particle_init_ops.h"
#include "engine/effect/particle_motion.h"
#include "engine/effect/transform_tracker.h"

namespace orgl {
namespace {

// The parameter block: stride and slot template, then the draw state and
// the kind's defaults, which messages rewrite.
constexpr u64 kParamsTemplateSize = 32;
constexpr u64 kModuleHeadSize = sizeof(S_MODULE_HEAD);
// A collision record: kind at +4, the shape module's head at +16.
constexpr u64 kCollisionRecordSize = 16 + kModuleHeadSize;
constexpr u64 kMaxPoolBytes = u64{1} << 30;

// Bytes each attribute the element and module code reads takes; 4 for the rest.
u32 AttributeSize(u32 id) {
  switch (id) {
    case 6: case 9: case 10: return 16;
    case 5: case 7: case 8: case 12: return 64;
    case 13: return 48;
    case 27: case 58: return 8;
    default: return 4;
  }
}

// The emitter and collision-body pointers are followed: nothing else the
// particle code writes (the kind's fixed fields, other attributes) may
// overlap them.
bool PointerAttributesStandAlone(const S_EFFECT_ELEMENT* e, u32 fixedBytes) {
  for (u32 pointer : {kAttrOwningEmitter, kAttrCollisionBody}) {
    const i32 at = e->attributeOffsets[pointer];
    if (at == kAttributeAbsent) continue;
    if (static_cast<u32>(at) < fixedBytes) return false;
    for (u32 id = 0; id < kParticleAttributeCount; ++id) {
      const i32 other = e->attributeOffsets[id];
      if (id == pointer || other == kAttributeAbsent) continue;
      if (other < at + 8 && at < other + static_cast<i32>(AttributeSize(id))) return false;
    }
  }
  return true;
}

class BodyRange {
 public:
  BodyRange(const u8* body, u64 size) : m_body(body), m_size(size) {}

  // The byte offset in the body of the target of the field at `field`; -1
  // when absent. False when the target and `need` bytes behind it leave the
  // body or miss `align`.
  [[nodiscard]] bool Resolve(const i32* field, u64 need, u64 align, i64* out) const {
    i32 v;
    std::memcpy(&v, field, sizeof v);
    if (v == 0) {
      *out = -1;
      return true;
    }
    const i64 at = (reinterpret_cast<const u8*>(field) - m_body) + i64{v};
    if (at < 0 || static_cast<u64>(at) > m_size || need > m_size - static_cast<u64>(at)) return false;
    if (reinterpret_cast<uintptr_t>(m_body + at) % align != 0) return false;
    *out = at;
    return true;
  }
  const u8* At(i64 offset) const { return m_body + offset; }
  [[nodiscard]] bool Inside(i64 at, u64 n) const {
    return at >= 0 && static_cast<u64>(at) <= m_size && n <= m_size - static_cast<u64>(at);
  }
  u64 Size() const { return m_size; }
  i64 OffsetOf(const void* p) const { return static_cast<const u8*>(p) - m_body; }

  // Bytes the element code reads for its control flow (strides, kinds,
  // counts), the element records (their flags and run-time fields change)
  // and the module words written while running: no read may land on a
  // record or a module write, and no module write on a record.
  // Module records of the element's lists, and those of them that keep the
  // element they were reset with.
  struct ModuleSpans {
    std::vector<std::pair<u64, u64>> all, storing;
  };
  void Module(i64 at, u64 n, bool storing) {
    m_modules.all.emplace_back(static_cast<u64>(at), static_cast<u64>(at) + n);
    if (storing) m_modules.storing.emplace_back(static_cast<u64>(at), static_cast<u64>(at) + n);
  }
  const ModuleSpans& Modules() const { return m_modules; }
  // The modules of an element this one reaches: a module that keeps its
  // element may be applied by no other.
  [[nodiscard]] bool AdoptModules(const ModuleSpans& other) {
    auto overlap = [](const auto& a, const auto& b) {
      for (const auto& [b0, e0] : a)
        for (const auto& [b1, e1] : b)
          if (b0 < e1 && b1 < e0) return true;
      return false;
    };
    if (overlap(other.storing, m_modules.all) || overlap(m_modules.storing, other.all)) return false;
    m_modules.all.insert(m_modules.all.end(), other.all.begin(), other.all.end());
    m_modules.storing.insert(m_modules.storing.end(), other.storing.begin(), other.storing.end());
    return true;
  }

  // Another element's reads and writes: elements share the body, so what
  // one writes (messages rewrite its parameter block) may not land on what
  // another reads.
  void Absorb(const BodyRange& other) {
    m_reads.insert(m_reads.end(), other.m_reads.begin(), other.m_reads.end());
    m_moduleWrites.insert(m_moduleWrites.end(), other.m_moduleWrites.begin(), other.m_moduleWrites.end());
  }

  void Reads(i64 at, u64 n) { m_reads.push_back(SpanOf(at, n)); }
  void Record(i64 at, u64 n) { m_records.push_back(SpanOf(at, n)); }
  void ModuleWrites(i64 at, u64 n) { m_moduleWrites.push_back(SpanOf(at, n)); }
  [[nodiscard]] bool ReadsAvoidWrites() const {
    std::vector<Span> writes = m_records;
    writes.insert(writes.end(), m_moduleWrites.begin(), m_moduleWrites.end());
    return Disjoint(m_reads, writes) && Disjoint(m_moduleWrites, m_records);
  }

 private:
  struct Span {
    u64 begin, end;
    bool operator<(const Span& o) const { return begin < o.begin; }
  };
  static Span SpanOf(i64 at, u64 n) { return {static_cast<u64>(at), static_cast<u64>(at) + n}; }
  static bool Disjoint(const std::vector<Span>& probes, std::vector<Span> spans) {
    std::sort(spans.begin(), spans.end());
    // Merged, the spans are disjoint and sorted by both ends.
    std::vector<Span> merged;
    for (const Span& w : spans) {
      if (!merged.empty() && w.begin <= merged.back().end) {
        merged.back().end = std::max(merged.back().end, w.end);
      } else {
        merged.push_back(w);
      }
    }
    for (const Span& r : probes) {
      auto it = std::upper_bound(merged.begin(), merged.end(), r.begin, [](u64 v, const Span& w) { return v < w.end; });
      if (it != merged.end() && it->begin < r.end) return false;
    }
    return true;
  }

  const u8* m_body;
  u64 m_size;
  std::vector<Span> m_reads;
  std::vector<Span> m_records;
  std::vector<Span> m_moduleWrites;
  ModuleSpans m_modules;
};

u32 LoadU32(const u8* at) {
  u32 v;
  std::memcpy(&v, at, sizeof v);
  return v;
}

bool KindBelow(const u8* record, u32 kindOffset, u32 limit) { return LoadU32(record + kindOffset) < limit; }

bool IsRibbonKind(u32 kind) { return kind == kElementRibbon || kind == kElementRibbonLine || kind == kElementBlade; }

// The slot's flags and links, and the pointers the element follows (a
// ribbon's draw callback and element too): what modules and region actions
// write into a particle must stay clear of them.
bool WritesParticleSafely(const S_EFFECT_ELEMENT* e, u32 at, u32 bytes) {
  constexpr u32 kLinksBegin = offsetof(S_PARTICLE_SLOT, flags);
  constexpr u32 kLinksEnd = offsetof(S_PARTICLE_SLOT, tail);
  const u64 end = u64{at} + bytes;
  if (at < kLinksEnd && end > kLinksBegin) return false;
  if (IsRibbonKind(LoadField<u32>(&e->kind)) && at < 64 && end > 48) return false;
  // A kind-8 particle's spline pointer, which its chains follow.
  if (LoadField<u32>(&e->kind) == kElementGroupVariant && at < kGroupSplineAt + 8 && end > kGroupSplineAt) return false;
  for (u32 pointer : {kAttrOwningEmitter, kAttrCollisionBody}) {
    const i32 p = e->attributeOffsets[pointer];
    if (p != kAttributeAbsent && at < static_cast<u64>(p) + 8 && end > static_cast<u64>(p)) return false;
  }
  return true;
}

// A module list: count entries, each 0 or a parameter module that fits the
// particle record (target and context alike).
bool CheckModuleList(BodyRange& range, const S_EFFECT_ELEMENT* e, const i32* listField, u32 count, u32 stride,
                     bool* readsBody) {
  i64 list;
  if (!range.Resolve(listField, u64{count} * 4, 4, &list)) return false;
  if (list < 0) return true;
  range.Reads(list, u64{count} * 4);
  S_MODULE_FIT fit;
  for (u32 i = 0; i < count; ++i) {
    const i32* entry = reinterpret_cast<const i32*>(range.At(list)) + i;
    i64 module;
    if (!range.Resolve(entry, sizeof(S_PARTICLE_MODULE), 4, &module)) return false;
    if (module < 0) continue;
    // Nothing in a particle can be trusted to hold a record reference.
    const auto* record = reinterpret_cast<const S_PARTICLE_MODULE*>(range.At(module));
    if (!ParticleModuleFits(record, range.Size() - static_cast<u64>(module), stride, false, &fit)) return false;
    for (u32 r = 0; r < fit.readCount; ++r) range.Reads(module + fit.reads[r].at, fit.reads[r].bytes);
    for (u32 w = 0; w < fit.writeCount; ++w) range.ModuleWrites(module + fit.writes[w].at, fit.writes[w].bytes);
    for (u32 w = 0; w < fit.targetWriteCount; ++w)
      if (!WritesParticleSafely(e, fit.targetWrites[w].at, fit.targetWrites[w].bytes)) return false;
    if (fit.readsBody) *readsBody = true;
    range.Module(module, fit.bytes, fit.storesElement);
  }
  return true;
}

// Field records of a tree ForceFieldFits has accepted: their kinds, counts
// and offsets are read, their run-time words and parameters written.
void MarkFieldTree(BodyRange& range, const S_FORCE_FIELD* field, u32 depth, u32* budget, bool* readsBody) {
  if (depth >= kMaxFieldDepth || *budget == 0) return;
  --*budget;
  const i64 at = range.OffsetOf(field);
  const i32 kind = LoadField<i32>(&field->kind);
  const u32 size = ForceFieldSize(kind);
  range.Reads(at + 4, 4);
  range.Reads(at + 20, 12);
  range.ModuleWrites(at + 8, 4);
  range.ModuleWrites(at + 16, 4);
  const u32 moduleCount = LoadField<u32>(&field->moduleCount);
  if (const auto* entries = ResolveOffset<const i32>(&field->modules)) {
    range.Reads(range.OffsetOf(entries), u64{moduleCount} * 4);
    for (u32 i = 0; i < moduleCount; ++i) {
      const auto* m = ResolveOffset<const S_PARTICLE_MODULE>(&entries[i]);
      if (!m) continue;
      const i64 mat = range.OffsetOf(m);
      S_MODULE_FIT fit;
      if (!ParticleModuleFits(m, range.Size() - static_cast<u64>(mat), size, false, &fit)) continue;
      for (u32 r = 0; r < fit.readCount; ++r) range.Reads(mat + fit.reads[r].at, fit.reads[r].bytes);
      for (u32 w = 0; w < fit.writeCount; ++w) range.ModuleWrites(mat + fit.writes[w].at, fit.writes[w].bytes);
      // What they write in the field must leave its head (and a composite's
      // tracker, body and child words) alone.
      for (u32 w = 0; w < fit.targetWriteCount; ++w) {
        const u32 from = fit.targetWrites[w].at;
        if (from < sizeof(S_FORCE_FIELD) || kind == 0 || kind == 10) range.Reads(at + from, fit.targetWrites[w].bytes);
        range.ModuleWrites(at + from, fit.targetWrites[w].bytes);
      }
    }
  }
  if (const auto* strength = ResolveOffset<const u8>(&field->strength)) {
    range.Reads(range.OffsetOf(strength) + 4, 4);
    range.ModuleWrites(range.OffsetOf(strength) + 8, 8);
  }
  if (kind != 0 && kind != 10) {
    range.ModuleWrites(at + sizeof(S_FORCE_FIELD), size - sizeof(S_FORCE_FIELD));
    return;
  }
  const auto* base = reinterpret_cast<const u8*>(field);
  const u32 count = LoadField<u32>(base + kFieldChildCount);
  range.Reads(at + kFieldTracker, 16 + u64{count} * 4);
  if (const auto* tracker = ResolveOffset<const u8>(reinterpret_cast<const i32*>(base + kFieldTracker))) {
    const i64 t = range.OffsetOf(tracker);
    range.Reads(t + 4, 4);
    range.ModuleWrites(t + 8, offsetof(S_TRANSFORM_TRACKER, indexA) - 8);
    range.Reads(t + offsetof(S_TRANSFORM_TRACKER, indexA), 16);
  }
  if (LoadField<i32>(base + kFieldBody) != 0) *readsBody = true;
  for (u32 i = 0; i < count; ++i)
    if (const auto* child = ResolveOffset<const S_FORCE_FIELD>(reinterpret_cast<const i32*>(base + kFieldChildren + 4 * i)))
      MarkFieldTree(range, child, depth + 1, budget, readsBody);
}

bool CheckField(BodyRange& range, const i32* offsetField, bool* readsBody) {
  i64 at;
  if (!range.Resolve(offsetField, sizeof(S_FORCE_FIELD), 4, &at)) return false;
  if (at < 0) return true;
  const auto* field = reinterpret_cast<const S_FORCE_FIELD*>(range.At(at));
  if (!ForceFieldFits({range.At(0), range.Size()}, field)) return false;
  u32 budget = kMaxFieldCheckNodes;
  MarkFieldTree(range, field, 0, &budget, readsBody);
  return true;
}

// A record with a bound row: its kind is read, the row written.
bool CheckHead(BodyRange& range, i64 at, u64 bytes) {
  if (!range.Inside(at, bytes) || reinterpret_cast<uintptr_t>(range.At(at)) % 8 != 0) return false;
  range.Reads(at + 4, 4);
  range.ModuleWrites(at + 8, 8);
  return true;
}

bool CheckFieldForce(BodyRange& range, i64 at, u32 depth, bool* readsBody) {
  if (depth >= kMaxFieldDepth || !range.Inside(at, kModuleHeadSize)) return false;
  const i32 kind = static_cast<i32>(LoadU32(range.At(at) + 4));
  const u32 head = FieldForceHeadSize(kind);
  if (head == 0 || !CheckHead(range, at, head)) return false;
  switch (kind) {
    case 4: case 5: case 6: case 10: case 11: case 12: {
      const u32 n = LoadU32(range.At(at) + (kind == 10 ? 20 : 24));
      range.Reads(at + 16, 12);
      if (!range.Inside(at + 28, u64{n} * 4)) return false;
      range.Reads(at + 28, u64{n} * 4);
      for (u32 i = 0; i < n; ++i)
        if (!CheckField(range, reinterpret_cast<const i32*>(range.At(at + 28 + 4 * i)), readsBody)) return false;
      return true;
    }
    case 13: case 14: case 15: case 16:
      range.Reads(at + 16, 4);
      return LoadU32(range.At(at) + 16) < kFieldGlobalSlots;
    case 17: case 18: case 19: case 20:
      range.Reads(at + 16, 4);
      return LoadU32(range.At(at) + 16) < kFieldGlobalSlots && CheckFieldForce(range, at + 32, depth + 1, readsBody);
    default:
      range.Reads(at + 16, 4);
      return CheckField(range, reinterpret_cast<const i32*>(range.At(at + 16)), readsBody);
  }
}

bool CheckForceTerm(BodyRange& range, i64 at, bool* readsBody) {
  if (!range.Inside(at, kModuleHeadSize)) return false;
  const i32 kind = static_cast<i32>(LoadU32(range.At(at) + 4));
  const u32 head = ForceTermHeadSize(kind);
  if (head == 0 || !CheckHead(range, at, head)) return false;
  if (kind == 9) range.Reads(at + 16, 4);
  if (kind == 15) range.Reads(at + 28, 4);
  const u32 inlineForce = ForceTermInlineForce(kind);
  return inlineForce == 0 || CheckFieldForce(range, at + inlineForce, 0, readsBody);
}

// The motion tree below the element's module: inline children nest at most
// as deep as the body is long, force terms and fields are followed by offset.
bool CheckMotionTree(BodyRange& range, i64 at, u32 depth, bool* readsBody) {
  if (depth >= kMaxFieldDepth || !range.Inside(at, kModuleHeadSize)) return false;
  const i32 kind = static_cast<i32>(LoadU32(range.At(at) + 4));
  const u32 head = MotionModuleHeadSize(kind);
  if (head == 0 || !CheckHead(range, at, head)) return false;
  switch (kind) {
    case 0: {
      const u32 count = LoadU32(range.At(at) + 16);
      if (!range.Inside(at + 20, u64{count} * 4)) return false;
      range.Reads(at + 16, 4 + u64{count} * 4);
      for (u32 i = 0; i < count; ++i) {
        i64 term;
        if (!range.Resolve(reinterpret_cast<const i32*>(range.At(at + 20 + 4 * i)), kModuleHeadSize, 8, &term))
          return false;
        if (term >= 0 && !CheckForceTerm(range, term, readsBody)) return false;
      }
      return true;
    }
    case 1: return CheckFieldForce(range, at + 16, 0, readsBody);
    case 2: case 4: range.Reads(at + 28, 4); return true;
    case 9: {
      // The post-step module's kind is read and its row written.
      i64 post;
      range.Reads(at + 16, 4);
      if (!range.Resolve(reinterpret_cast<const i32*>(range.At(at + 16)), kModuleHeadSize, 8, &post)) return false;
      if (post >= 0 && !CheckHead(range, post, kModuleHeadSize)) return false;
      return CheckMotionTree(range, at + 32, depth + 1, readsBody);
    }
    case 3: return true;
    default: return CheckMotionTree(range, at + MotionInlineChild(kind), depth + 1, readsBody);
  }
}

// A texture pattern at the offset field, which the element uses unchecked:
// kind known, head and frame rectangles inside the body. Absent is an error
// when the pattern is required.
bool CheckTexturePattern(BodyRange& range, const i32* field, bool required = true) {
  i64 at;
  if (!range.Resolve(field, kPatternHeadBytes, 4, &at)) return false;
  if (at < 0) return !required;
  if (!KindBelow(range.At(at), 0, kTexturePatternKinds)) return false;
  const u64 bytes = kPatternHeadBytes + u64{LoadU32(range.At(at) + 12)} * kPatternFrameBytes;
  if (!range.Inside(at, bytes)) return false;
  range.Reads(at, bytes);
  return true;
}

// The ribbon's trail pattern and the mesh element's two lists.
bool CheckKindPart(BodyRange& range, const S_EFFECT_ELEMENT* e) {
  const u8* record = reinterpret_cast<const u8*>(e);
  if (e->kind == kElementRibbon || e->kind == kElementBlade)
    return CheckTexturePattern(range, reinterpret_cast<const i32*>(record + kRibbonTrailPatternAt));
  if (e->kind != kElementMesh) return true;
  const u64 n = LoadField<u16>(record + kMeshCountAt);
  for (u32 list : {kMeshThresholdsAt, kMeshNumbersAt}) {
    i64 at;
    if (!range.Resolve(reinterpret_cast<const i32*>(record + list), n * 4, 4, &at)) return false;
    if (at < 0 && n > 0) return false;
    if (at >= 0) range.Reads(at, n * 4);
  }
  return true;
}

// The motion tree, region action and collision record the standard and the
// group layouts share.
bool CheckMotionRegionCollision(BodyRange& range, const S_EFFECT_ELEMENT* e, u32 stride, const i32* motionField,
                                const i32* regionField, const i32* collisionField, bool* readsBodyOut) {
  i64 at;
  bool readsBody = false;
  if (!range.Resolve(motionField, kModuleHeadSize, 8, &at)) return false;
  if (at >= 0) {
    if (!CheckMotionTree(range, at, 0, &readsBody)) return false;
    // The stretch factors' particle offsets the motion modules read.
    for (u32 i = 0; i < 2; ++i) {
      const i32 stretch = static_cast<i32>(LoadU32(e->moduleData + 4 * i));
      if (stretch != kAttributeAbsent && (stretch < 0 || u64(stretch) + 4 > stride)) return false;
    }
  }
  if (!range.Resolve(regionField, kRegionActionHeadSize, 8, &at)) return false;
  if (at >= 0) {
    const auto* region = reinterpret_cast<const S_REGION_ACTION*>(range.At(at));
    if (!RegionActionFits(region, range.Size() - static_cast<u64>(at))) return false;
    // It moves the position (kind 4) and raises the slot hash.
    for (u32 id : {kAttrPosition, kAttrSlotHash}) {
      const i32 attribute = e->attributeOffsets[id];
      if (attribute != kAttributeAbsent && !WritesParticleSafely(e, static_cast<u32>(attribute), AttributeSize(id)))
        return false;
    }
    // Kind, tracker source and compose word, shape size and kind steer it;
    // the tracker's state, the combined matrix and the shape's row change.
    range.Reads(at + 4, 4);
    range.Reads(at + 20, 4);
    range.Reads(at + kRegionActionHeadSize, 8);
    range.ModuleWrites(at + 24, offsetof(S_TRANSFORM_TRACKER, indexA) - 8);
    range.ModuleWrites(at + offsetof(S_REGION_ACTION, combined), 64);
    range.ModuleWrites(at + kRegionActionHeadSize + 8, 8);
    readsBody = true;
  }
  if (!range.Resolve(collisionField, kCollisionRecordSize, 8, &at)) return false;
  if (at >= 0) {
    const i64 shape = at + 16;
    const u32 shapeKind = LoadU32(range.At(shape + 4));
    if (shapeKind >= kColliderShapeKinds) return false;
    if (static_cast<u64>(shape) + ColliderShapeSize(shapeKind) > range.Size()) return false;
    range.Reads(shape + 4, 4);
    range.ModuleWrites(shape + 8, 8);
  }
  *readsBodyOut = *readsBodyOut || readsBody;
  return true;
}

// The fade factor and the effect pointer the effect writes into its body;
// the pointer is followed, so a body is checked before the effect sets it.
bool CheckBodyWords(BodyRange& range, const S_EFFECT_ELEMENT* e, bool readsBody) {
  i64 at;
  if (readsBody) {
    if (!range.Resolve(&e->body, kBodyRunTimeEnd, 1, &at) || at < 0) return false;
    if (LoadField<u64>(range.At(at) + kBodyEffectOffset) != 0) return false;
    // The fade factor changes while running; the effect pointer is
    // followed, so nothing may write over it.
    range.ModuleWrites(at + kBodyFadeFactorOffset, kBodyEffectOffset - kBodyFadeFactorOffset);
    range.Reads(at + kBodyEffectOffset, kBodyRunTimeEnd - kBodyEffectOffset);
  }
  return true;
}

bool CheckStandardPart(BodyRange& range, const S_EFFECT_ELEMENT* e, u32 stride) {
  // Every element of these kinds but chains and lines carries a texture
  // pattern.
  if (e->kind != kElementChain && !CheckTexturePattern(range, &e->texturePattern, e->kind != kElementRibbonLine))
    return false;
  if (!CheckKindPart(range, e)) return false;
  bool readsBody = false;
  if (!CheckMotionRegionCollision(range, e, stride, &e->motionModule, &e->regionAction, &e->collisionRecord,
                                  &readsBody))
    return false;
  if (!CheckModuleList(range, e, &e->firstList, e->firstListCount, stride, &readsBody) ||
      !CheckModuleList(range, e, &e->secondList, e->secondListCount, stride, &readsBody))
    return false;
  return CheckBodyWords(range, e, readsBody);
}

// The GPU children's part: the main element (one of the body's, whose
// buffers the passes bind), the tracker (three matrices and a word read)
// and the module list the reset runs.
bool CheckGpuChildPart(BodyRange& range, const S_EFFECT_ELEMENT* e, u32 stride, const S_EFFECT_ELEMENT* const* all,
                       u32 count, bool membershipLater) {
  const u8* base = reinterpret_cast<const u8*>(e);
  const auto* mainField = reinterpret_cast<const i32*>(base + kGpuChildMain);
  const S_EFFECT_ELEMENT* main = ResolveOffset<const S_EFFECT_ELEMENT>(mainField);
  if (main && main != e) {
    // Alone, an element cannot show its main is an element: only the
    // check against the body's elements (the second round of
    // CheckElementRecords) lets it name another.
    bool listed = !all && membershipLater && range.Inside(range.OffsetOf(main), kElementCommonSize);
    for (u32 i = 0; i < count; ++i) listed |= all[i] == main;
    if (!listed) return false;
  }
  i64 at;
  if (!range.Resolve(reinterpret_cast<const i32*>(base + kGpuChildTracker), kGpuChildTrackerBytes, 4, &at)) return false;
  if (at >= 0) range.Reads(at, kGpuChildTrackerBytes);
  bool readsBody = false;
  if (!CheckModuleList(range, e, reinterpret_cast<const i32*>(base + kGpuChildModules),
                       LoadU32(base + kGpuChildModuleCount), stride, &readsBody))
    return false;
  return CheckBodyWords(range, e, readsBody);
}

u32 GroupSpawnerCount(const S_EFFECT_ELEMENT* e) {
  return LoadField<u32>(reinterpret_cast<const u8*>(e) + kGroupPartAt + offsetof(S_GROUP_PART, spawnerCount));
}

// The bytes of a kind's element record.
u64 KindRecordSize(u32 kind) {
  if (kind == kElementGroup) return kGroupRecordSize;
  if (kind == kElementGroupVariant) return kGroupVariantRecordSize;
  if (kind == kElementChain) return kChainRecordSize;
  if (kind == kElementMesh) return kMeshElementSize;
  if (kind == kElementGPUChildA || kind == kElementGPUChildB) return kGpuChildSize;
  if (IsRibbonKind(kind)) return kRibbonElementSize;
  return ParticleLayoutOf(kind) ? kElementStandardSize : kElementCommonSize;
}
// Of a record already known to lie in the body.
u64 RecordSize(const S_EFFECT_ELEMENT* e) { return KindRecordSize(e->kind); }

bool RuntimeFieldsClear(const S_EFFECT_ELEMENT* e) {
  const u8* from = reinterpret_cast<const u8*>(e) + offsetof(S_EFFECT_ELEMENT, memory);
  for (u32 i = 0; i < kElementCommonSize - offsetof(S_EFFECT_ELEMENT, memory); ++i)
    if (from[i] != 0) return false;
  // The mesh element's container is released when replaced.
  if (e->kind == kElementMesh && LoadField<u64>(reinterpret_cast<const u8*>(e) + kMeshContainerAt) != 0) return false;
  return true;
}

// The elements a group reaches (children, spawner and burst targets): the
// path from the element checked first refuses cycles and bounds the depth;
// the budget bounds the work a shared sub-tree can cost.
struct S_ELEMENT_WALK {
  const S_EFFECT_ELEMENT* path[kMaxGroupDepth];
  u32 depth = 0;
  u32 budget = 256;
};

bool CheckElementInBody(const u8* body, u64 size, const S_EFFECT_ELEMENT* e, const S_EFFECT_ELEMENT* const* all,
                        u32 count, BodyRange::ModuleSpans* modules, S_ELEMENT_WALK* walk, BodyRange* whole = nullptr);

// An element a group reaches: inside the body, checked itself, not on the
// path to it.
bool CheckReachedElement(BodyRange& range, const i32* field, const S_EFFECT_ELEMENT* const* all, u32 count,
                         S_ELEMENT_WALK* walk, const S_EFFECT_ELEMENT** out) {
  i64 at;
  if (!range.Resolve(field, kElementCommonSize, alignof(S_EFFECT_ELEMENT), &at)) return false;
  *out = nullptr;
  if (at < 0) return true;
  const auto* element = reinterpret_cast<const S_EFFECT_ELEMENT*>(range.At(at));
  for (u32 i = 0; i < walk->depth; ++i)
    if (walk->path[i] == element) return false;
  if (walk->depth >= kMaxGroupDepth || walk->budget == 0) return false;
  --walk->budget;
  BodyRange::ModuleSpans modules;
  if (!CheckElementInBody(range.At(0), range.Size(), element, all, count, &modules, walk)) return false;
  if (!range.AdoptModules(modules)) return false;
  range.Record(at, RecordSize(element));
  *out = element;
  return true;
}

// An emitter target entry a group feeds: its records inside the body and its
// element checked; what emission writes into it is written, what steers it read.
bool CheckGroupEntry(BodyRange& range, const i32* field, const S_EFFECT_ELEMENT* const* all, u32 count,
                     S_ELEMENT_WALK* walk) {
  i64 at;
  // The record type is 16-byte aligned (it holds a vector).
  if (!range.Resolve(field, sizeof(S_EMIT_TARGET), alignof(S_EMIT_TARGET), &at)) return false;
  if (at < 0) return true;
  const auto* entry = reinterpret_cast<const S_EMIT_TARGET*>(range.At(at));
  if (!EmitTargetFits(range.At(0), range.Size(), entry)) return false;
  range.Reads(at + offsetof(S_EMIT_TARGET, element), offsetof(S_EMIT_TARGET, velocityFactor) - offsetof(S_EMIT_TARGET, element));
  // Resets set the flags' initialised bit, message 6 the texture words,
  // emissions the run-time words; resets bind the shapes and message 14
  // rewrites the curves' values.
  range.ModuleWrites(at + offsetof(S_EMIT_TARGET, flags), 12);
  range.ModuleWrites(at + offsetof(S_EMIT_TARGET, spawnScale), sizeof(S_EMIT_TARGET) - offsetof(S_EMIT_TARGET, spawnScale));
  for (const i32* field : {&entry->velocityShape, &entry->axisShape, &entry->spreadShape}) {
    if (const auto* shape = ResolveOffset<const u8>(field)) {
      range.Reads(range.OffsetOf(shape) + offsetof(S_EFFECT_SHAPE, kind), 4);
      range.ModuleWrites(range.OffsetOf(shape) + offsetof(S_EFFECT_SHAPE, boundRow), 8);
    }
  }
  auto curve = [&](const i32* field) {
    if (const auto* record = ResolveOffset<const u8>(field)) {
      range.Reads(range.OffsetOf(record) + kCurveOpcodeOffset, 4);
      range.ModuleWrites(range.OffsetOf(record) + kCurveDataOffset, 36 - kCurveDataOffset);
    }
  };
  for (const i32* field : {&entry->countCurve, &entry->placementCurve, &entry->angleCurve, &entry->spreadScaleCurve})
    curve(field);
  for (const i32& field : entry->attributeCurves) curve(&field);
  const S_EFFECT_ELEMENT* element;
  return CheckReachedElement(range, &entry->element, all, count, walk, &element);
}

// A list of `count` self-relative offsets; -1 when absent.
bool ResolveList(BodyRange& range, const i32* field, u32 count, i64* out) {
  if (!range.Resolve(field, u64{count} * 4, 4, out)) return false;
  if (*out >= 0) range.Reads(*out, u64{count} * 4);
  return true;
}
const i32* ListAt(BodyRange& range, i64 list, u32 i) { return reinterpret_cast<const i32*>(range.At(list)) + i; }

bool CheckGroupPart(BodyRange& range, const S_EFFECT_ELEMENT* e, u32 stride, i64 params,
                    const S_EFFECT_ELEMENT* const* all, u32 count, S_ELEMENT_WALK* walk) {
  const auto* g = reinterpret_cast<const S_GROUP_PART*>(reinterpret_cast<const u8*>(e) + kGroupPartAt);
  const bool variant = e->kind == kElementGroupVariant;
  // The spawn slots the finished test and the spawners read.
  if (!variant && u64{kGroupParticleLayout.slots} + u64{kSpawnSlotBytes} * g->spawnerCount > stride) return false;
  if (variant) {
    if (!CheckTexturePattern(range, &g->texturePattern)) return false;
    // The spline is the element's own to allocate.
    if (LoadField<u64>(range.At(params) + kGroupSplineAt) != 0) return false;
  }
  bool readsBody = false;
  if (!CheckMotionRegionCollision(range, e, stride, &g->motionModule, &g->regionAction, &g->collisionRecord, &readsBody))
    return false;
  if (!CheckModuleList(range, e, &g->modules, g->moduleCount, stride, &readsBody)) return false;
  walk->path[walk->depth++] = e;
  struct PopOnExit {
    S_ELEMENT_WALK* w;
    ~PopOnExit() { --w->depth; }
  } pop{walk};
  i64 list;
  if (!ResolveList(range, &g->spawners, g->spawnerCount, &list)) return false;
  for (u32 i = 0; list >= 0 && i < g->spawnerCount; ++i) {
    i64 at;
    if (!range.Resolve(ListAt(range, list, i), sizeof(S_GROUP_SPAWNER), 8, &at)) return false;
    if (at < 0) continue;
    const auto* s = reinterpret_cast<const S_GROUP_SPAWNER*>(range.At(at));
    range.Reads(at + offsetof(S_GROUP_SPAWNER, targetCount), offsetof(S_GROUP_SPAWNER, parent) - 8);
    range.ModuleWrites(at + offsetof(S_GROUP_SPAWNER, flags), 4);
    range.ModuleWrites(at + offsetof(S_GROUP_SPAWNER, parent), 8);
    // A spawner reads its parent with its owner's layout.
    if (ResolveOffset<const S_EFFECT_ELEMENT>(&s->owner) != e) return false;
    if (((LoadField<u32>(&s->flags) & kSpawnerVariantParent) != 0) != variant) return false;
    if (!variant && u64{kGroupParticleLayout.slots} + u64{kSpawnSlotBytes} * (u64{s->slotIndex} + 1) > stride)
      return false;
    i64 shape;
    if (!range.Resolve(&s->shape, kShapeHeadSize, 8, &shape)) return false;
    if (shape >= 0) {
      if (!ShapeRecordFits(range.At(shape), range.Size() - static_cast<u64>(shape))) return false;
      range.Reads(shape + offsetof(S_EFFECT_SHAPE, kind), 4);
      range.ModuleWrites(shape + offsetof(S_EFFECT_SHAPE, boundRow), 8);
    }
    i64 targets;
    if (!ResolveList(range, &s->targets, s->targetCount, &targets)) return false;
    for (u32 k = 0; targets >= 0 && k < s->targetCount; ++k)
      if (!CheckGroupEntry(range, ListAt(range, targets, k), all, count, walk)) return false;
  }
  if (!ResolveList(range, &g->bursts, g->burstCount, &list)) return false;
  for (u32 i = 0; list >= 0 && i < g->burstCount; ++i)
    if (!CheckGroupEntry(range, ListAt(range, list, i), all, count, walk)) return false;
  if (!ResolveList(range, &g->children, g->childCount, &list)) return false;
  for (u32 i = 0; list >= 0 && i < g->childCount; ++i) {
    // Kind 8 writes its chain children's group link and leader word, which
    // lie in the chain's record.
    const S_EFFECT_ELEMENT* child;
    if (!CheckReachedElement(range, ListAt(range, list, i), all, count, walk, &child)) return false;
  }
  if (!ResolveList(range, &g->fields, g->fieldCount, &list)) return false;
  for (u32 i = 0; list >= 0 && i < g->fieldCount; ++i)
    if (!CheckField(range, ListAt(range, list, i), &readsBody)) return false;
  return CheckBodyWords(range, e, readsBody);
}

bool CheckElementInBody(const u8* body, u64 size, const S_EFFECT_ELEMENT* e, const S_EFFECT_ELEMENT* const* all,
                        u32 count, BodyRange::ModuleSpans* modules, S_ELEMENT_WALK* walk, BodyRange* whole) {
  S_ELEMENT_WALK first;
  if (!walk) walk = &first;
  const u8* record = reinterpret_cast<const u8*>(e);
  if (!body || record < body || reinterpret_cast<uintptr_t>(e) % alignof(S_EFFECT_ELEMENT) != 0) return false;
  const u64 offset = static_cast<u64>(record - body);
  if (offset > size || size - offset < kElementCommonSize) return false;
  const u32 kind = LoadU32(record + offsetof(S_EFFECT_ELEMENT, kind));
  if (kind >= kElementKindCount) return false;
  // Messages exchange the blend index through an eight-entry table.
  if ((LoadU32(record + offsetof(S_EFFECT_ELEMENT, flags)) & kElementBlendMask) > 7) return false;
  const S_PARTICLE_LAYOUT* layout = ParticleLayoutOf(kind);
  const bool group = IsGroupKind(kind);
  const bool standard = layout || IsRibbonKind(kind);
  const u64 recordBytes = KindRecordSize(kind);
  if (size - offset < recordBytes) return false;
  // The chain's group link and leader word are its group's to write.
  if (kind == kElementChain)
    for (u64 i = kElementStandardSize; i < kChainRecordSize; ++i)
      if (record[i] != 0) return false;
  // Pointers are the element's own to fill; a file holding any is refused.
  if (!RuntimeFieldsClear(e)) return false;

  BodyRange range(body, size);
  // The whole record: its flags and run-time fields change while it runs.
  range.Record(static_cast<i64>(offset), recordBytes);
  for (u32 i = 0; i < count; ++i) range.Record(range.OffsetOf(all[i]), RecordSize(all[i]));
  i64 params, at;
  const u64 paramsSize = ElementParamsSize(kind);
  if (!range.Resolve(&e->params, paramsSize, 4, &params) || params < 0) return false;
  range.Reads(params, kParamsTemplateSize);
  range.ModuleWrites(params + kParamsTemplateSize, paramsSize - kParamsTemplateSize);
  const u32 stride = LoadU32(range.At(params));
  if (stride < sizeof(S_PARTICLE_SLOT) || stride % 8 != 0) return false;
  u64 fixedBytes = layout ? layout->minStride : sizeof(S_PARTICLE_SLOT);
  if (IsRibbonKind(kind)) {
    // The head and tail indexes are bytes; the ring lies in the particle.
    const u32 samples = LoadField<u16>(record + kRibbonSampleCountAt);
    if (samples == 0 || samples > kMaxRibbonSamples) return false;
    fixedBytes = RibbonMinStride(kind, samples);
  }
  const u32 groupMinStride = kind == kElementGroupVariant ? kGroupVariantMinStride : kGroupMinStride;
  if (group) fixedBytes = kind == kElementGroup ? kGroupParticleLayout.slots + kSpawnSlotBytes * u64{GroupSpawnerCount(e)}
                                                : groupMinStride;
  if (stride < fixedBytes || (group && stride < groupMinStride)) return false;
  const u64 slots = u64{e->particleCount} * e->blockMultiplier;
  if (slots > 0xFFFF || slots * stride > kMaxPoolBytes) return false;

  if (!range.Resolve(&e->body, 0, 1, &at)) return false;
  if (!range.Resolve(&e->initialisers, 4, 4, &at)) return false;
  if (at >= 0) {
    const u32 count = LoadU32(range.At(at));
    if ((size - static_cast<u64>(at) - 4) / 4 < count) return false;
    range.Reads(at, 4 + u64{count} * 4);
    if (!CheckParticleOps(body, size, e)) return false;
  }

  for (u32 id = 0; id < kParticleAttributeCount; ++id) {
    const i32 attribute = e->attributeOffsets[id];
    if (attribute == kAttributeAbsent) continue;
    if (attribute < 0 || u64(attribute) + AttributeSize(id) > stride) return false;
    // Attributes are written (messages, modules, initialisers): never over
    // the slot's flags and links.
    if (!WritesParticleSafely(e, static_cast<u32>(attribute), AttributeSize(id)) && id != kAttrOwningEmitter &&
        id != kAttrCollisionBody)
      return false;
  }
  if (!PointerAttributesStandAlone(e, static_cast<u32>(fixedBytes))) return false;
  if (standard && !CheckStandardPart(range, e, stride)) return false;
  if (group && !CheckGroupPart(range, e, stride, params, all, count, walk)) return false;
  const bool gpuChild = kind == kElementGPUChildA || kind == kElementGPUChildB;
  if (gpuChild && !CheckGpuChildPart(range, e, stride, all, count, modules != nullptr)) return false;
  // The GPU update passes read the fade factor and follow the effect pointer.
  if ((e->flags & kElementOnGPU) && !CheckBodyWords(range, e, true)) return false;
  if (modules) *modules = range.Modules();
  if (whole) whole->Absorb(range);
  return range.ReadsAvoidWrites();
}

}  // namespace

bool CheckFieldTree(const u8* body, u64 size, const S_FORCE_FIELD* field) {
  BodyRange range(body, size);
  const i64 at = range.OffsetOf(field);
  if (!range.Inside(at, sizeof(S_FORCE_FIELD)) || !ForceFieldFits({body, size}, field)) return false;
  bool readsBody = false;
  u32 budget = kMaxFieldCheckNodes;
  MarkFieldTree(range, field, 0, &budget, &readsBody);
  if (readsBody) {
    if (!range.Inside(0, kBodyRunTimeEnd) || LoadField<u64>(body + kBodyEffectOffset) != 0) return false;
    range.ModuleWrites(kBodyFadeFactorOffset, kBodyEffectOffset - kBodyFadeFactorOffset);
    range.Reads(kBodyEffectOffset, kBodyRunTimeEnd - kBodyEffectOffset);
  }
  return range.ReadsAvoidWrites();
}

bool CheckVectorSourceRecord(const u8* body, u64 size, u64 at, bool* readsBody) {
  BodyRange range(body, size);
  return at <= size && CheckFieldForce(range, static_cast<i64>(at), 0, readsBody) && range.ReadsAvoidWrites();
}

bool CheckForceTermRecord(const u8* body, u64 size, u64 at, bool* readsBody) {
  BodyRange range(body, size);
  return at <= size && CheckForceTerm(range, static_cast<i64>(at), readsBody) && range.ReadsAvoidWrites();
}

bool CheckElementRecord(const u8* body, u64 size, const S_EFFECT_ELEMENT* element) {
  return CheckElementInBody(body, size, element, nullptr, 0, nullptr, nullptr);
}

bool CheckElementRecords(const u8* body, u64 size, const S_EFFECT_ELEMENT* const* elements, u32 count) {
  std::vector<BodyRange::ModuleSpans> modules(count);
  for (u32 i = 0; i < count; ++i)
    if (!CheckElementInBody(body, size, elements[i], nullptr, 0, &modules[i], nullptr)) return false;
  // A module that keeps its element reads that element's attribute offsets
  // in every particle it is applied to: no other element may apply it.
  for (u32 i = 0; i < count; ++i) {
    for (u32 j = 0; j < count; ++j) {
      if (i == j) continue;
      for (const auto& [b0, e0] : modules[i].storing)
        for (const auto& [b1, e1] : modules[j].all)
          if (b0 < e1 && b1 < e0) return false;
    }
  }
  // Each element then stays clear of every other element's record, and of
  // what every other element writes.
  BodyRange whole(body, size);
  for (u32 i = 0; i < count; ++i) whole.Record(whole.OffsetOf(elements[i]), RecordSize(elements[i]));
  for (u32 i = 0; i < count; ++i)
    if (!CheckElementInBody(body, size, elements[i], elements, count, nullptr, nullptr, &whole)) return false;
  if (!whole.ReadsAvoidWrites()) return false;
  for (u32 i = 0; i < count; ++i) {
    for (u32 j = i + 1; j < count; ++j) {
      const u8* a = reinterpret_cast<const u8*>(elements[i]);
      const u8* b = reinterpret_cast<const u8*>(elements[j]);
      if (a < b + RecordSize(elements[j]) && b < a + RecordSize(elements[i])) return false;
    }
  }
  return true;
}

}  // namespace orgl
