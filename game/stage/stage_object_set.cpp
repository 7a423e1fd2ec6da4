/*
 * Builds the objects of a stage from its placement list and keeps them findable by grid cell.
 * Create runs Build, which checks the list, makes the objects, fills their records and sorts
 * static objects into fixed cell pools; dynamic objects go into linked chains that
 * RebuildDynamicCells makes anew. Update runs the objects that may leave the main thread and then
 * rebuilds the chains, while UpdateMainThreadObjects runs the others. One object index ties it all
 * together: it selects the object, its record and its entry in the placement list, and it is what
 * the cells, chains and lists store.
 */
#include "game/stage/stage_object_set.h"

#include <cassert>
#include <cmath>
#include <cstring>
#include <new>

#include "engine/core/byte_order.h"
#include "game/stage/stage.h"
#include "game/data/flow_state_ids.h"

// Create and Destroy do not write this slot; Destroy asserts that it no longer points at the set
// being destroyed.
CStageObjectSet* g_pStageObjectSet = nullptr;

namespace {

constexpr orgl::S_ALLOCATION_INFO kSetInfo = orgl::AllocInfo(orgl::kAllocTagGame);
// The most cells a dynamic object is linked into at one grid level before RebuildDynamicCells
// moves it to a coarser one. Since a link costs one node, this also bounds the nodes one object
// can take.
constexpr u32 kMaxCellsPerChain = 128;

// Finds the smallest shift whose power of two is at least the width: 200 and 256 both give 8, 0
// and 1 give 0. Cell indices are then x + (z << shift). The bound of 31 keeps the shift defined
// for a u32.
u8 ShiftFor(u32 width) {
  u8 s = 0;
  while ((1u << s) < width && s < 31) ++s;
  return s;
}

// The bits go through memcpy because reading an integer through a float pointer would break the
// aliasing rules.
f32 LoadPlacementF32(const u8* p) {
  const u32 bits = orgl::LoadLe32(p);
  f32 v;
  std::memcpy(&v, &bits, 4);
  return v;
}

// Looks at the class kind alone; IsMainThreadObject adds the objects whose record asks for the
// main thread.
bool IsMainThreadKind(u32 kind) {
  // 3, 6, 9 and 10 must stay on the main thread; 5, 11, 17 and 18 join them
  // so that shots, the player-area word and route passages change only
  // there.
  switch (kind) {
    case 3: case 5: case 6: case 9: case 10: case 11: case 17: case 18: return true;
    default: return false;
  }
}

}  // namespace

void* CStageObjectSet::Alloc(u64 bytes, u64 align) {
  // An empty request still gets a small block, so callers can treat null as failure even when a
  // stage has no objects or parts.
  if (bytes == 0) bytes = align;
  return m_allocator->AllocAlignedZeroed(bytes, align, &kSetInfo);
}

void CStageObjectSet::Free(void* p) {
  if (p) m_allocator->Free(p);
}

CStageObjectSet* CStageObjectSet::Create(const StageObjectSetSource& source, orgl::IMemoryAllocator* allocator) {
  if (!allocator) return nullptr;
  void* memory = allocator->AllocZeroed(sizeof(CStageObjectSet), &kSetInfo);
  if (!memory) return nullptr;
  auto* set = new (memory) CStageObjectSet(allocator);
  // Build may stop at any step, so Destroy has to cope with a half-built set.
  if (!set->Build(source)) {
    Destroy(set);
    return nullptr;
  }
  return set;
}

void CStageObjectSet::Destroy(CStageObjectSet* set) {
  if (!set) return;
  assert(g_pStageObjectSet != set && "take the object set out of its slot before it goes");
  // Saved first, because the set's own memory is returned through it after the destructor.
  orgl::IMemoryAllocator* allocator = set->m_allocator;
  set->Release();
  set->~CStageObjectSet();
  allocator->Free(set);
}

// Also runs on a half-built set, where Free skips the pointers that are still null.
void CStageObjectSet::Release() {
  Free(m_counters);
  Free(m_scratch);
  Free(m_records);
  Free(m_parts);
  for (List& l : m_lists) Free(l.begin);
  Free(m_coarsePool);
  Free(m_coarseStarts);
  Free(m_coarseHeads);
  Free(m_fineStarts);
  Free(m_fineHeads);
  Free(m_finePool);
  Free(m_nodes);
  Free(m_dynamicList);
  Free(m_objectList);
  if (m_objects) {
    // The records and parts are already freed here, so the teardown of an object must not touch
    // them. After a failed Build the end of the array can still hold nulls, which
    // DestroyStageObject has to accept.
    for (u32 i = 0; i < m_count; ++i) DestroyStageObject(m_objects[i], m_allocator);
    Free(m_objects);
  }
  // Comes after the objects, whose collision boxes lie in this pool, and only when this set
  // created it.
  if (m_collision && m_ownsBoxPool) m_collision->ReleaseBoxPool(m_allocator);
  *this = CStageObjectSet(m_allocator);
}

// An entry is 28 bytes, three position floats and a four-float quaternion, behind a 4-byte head:
// object 2 starts at m_transformOffset + 4 + 56. Scales exist only in version 4 and only for the
// first m_scaleCount objects; others get 1. Build has checked that both blocks fit the list, so
// the index is the only thing tested, and callers looping below m_count ignore the result.
bool CStageObjectSet::ReadTransform(u32 i, bool canonical, StageObjectTransform* out) const {
  if (i >= m_count) return false;
  const u8* rec = m_list + m_transformOffset + 4 + 28ull * i;
  f32 q[4];
  for (u32 k = 0; k < 3; ++k) out->position[k] = LoadPlacementF32(rec + 4 * k);
  for (u32 k = 0; k < 4; ++k) q[k] = LoadPlacementF32(rec + 12 + 4 * k);
  StageQuaternionToAngles(q, canonical, out->rotation);
  for (u32 k = 0; k < 3; ++k)
    out->scale[k] = m_version == 4 && i < m_scaleCount ? LoadPlacementF32(m_list + m_scaleOffset + 4 + 12ull * i + 4 * k) : 1.0f;
  return true;
}

// The rectangle is x and z start, then x and z end, with the ends exclusive, so the upper limit is
// the grid size itself. A rectangle wholly outside collapses to an empty one: in a grid 100 wide,
// 120 to 130 becomes 100 to 100, and loops over its cells do nothing.
void CStageObjectSet::ClampRect(i32 r[4]) const {
  auto clamp = [](i32 v, i32 hi) { return v < 0 ? 0 : (v > hi ? hi : v); };
  r[0] = clamp(r[0], m_width);
  r[2] = clamp(r[2], m_width);
  r[1] = clamp(r[1], m_height);
  r[3] = clamp(r[3], m_height);
}

// The phases depend on each other: objects are made while their cells are counted, records are
// filled from the finished objects, the counts size the pools, and only then are indices written
// into them. A false return leaves everything made so far in the set for Create to release.
bool CStageObjectSet::Build(const StageObjectSetSource& source) {
  const u8* section = source.section;
  if (!section || source.size < 8 || !source.data || !source.tables || !source.stage) return false;
  // Entry 1 of the section container: the placement list.
  // It ends where the next entry starts, or at the section's end.
  const u64 entries = orgl::LoadLe32(section);
  // Offsets and counts from the data are widened to 64 bits, so the sums in these checks cannot
  // wrap and pass by accident.
  if (entries < 1 || 4 + 4 * entries > source.size) return false;
  const u64 listAt = orgl::LoadLe32(section + 4);
  u64 listEnd = source.size;
  // The entries need not be sorted, so the end is the smallest offset above the list's own. With
  // offsets 100, 400 and 250 in a section of 600 bytes, a list at 100 ends at 250.
  for (u64 k = 1; k < entries; ++k) {
    const u64 at = orgl::LoadLe32(section + 4 + 4 * k);
    if (at > listAt && at < listEnd) listEnd = at;
  }
  // The 20 bytes cover the five header words read below; the fifth, the scale offset, is used only
  // by version 4.
  if (listAt == 0 || listAt + 20 > listEnd) return false;
  u8* list = source.section + listAt;
  const u64 listSize = listEnd - listAt;
  m_version = orgl::LoadLe32(list);
  if (m_version != 3 && m_version != 4) return false;
  if (source.tables->classCount == 0) return false;
  m_stage = source.stage;
  m_data = source.data;
  m_tables = source.tables;
  m_collision = source.collision;
  m_placements = source.placements;
  m_motions = source.data->GetMotionTable();
  m_list = list;
  m_listSize = listSize;
  m_width = source.gridWidth;
  m_height = source.gridHeight;

  // The count, the type index list and the transform and scale blocks must
  // lie inside the list for the object count.
  const u64 countAt = orgl::LoadLe32(list + 4);
  if (countAt + 2 > listSize) return false;
  const u32 n = orgl::LoadLe16(list + countAt);
  const u64 typesAt = orgl::LoadLe32(list + 8);
  m_transformOffset = orgl::LoadLe32(list + 12);
  if (typesAt + 2ull * n > listSize || u64{m_transformOffset} + 4 + 28ull * n > listSize) return false;
  if (m_version == 4) {
    m_scaleOffset = orgl::LoadLe32(list + 16);
    if (u64{m_scaleOffset} + 4 > listSize) return false;
    m_scaleCount = orgl::LoadLe32(list + m_scaleOffset);
    // Scales beyond the object count are ignored, and the size check below then covers just those
    // that can be read.
    if (m_scaleCount > n) m_scaleCount = n;
    if (u64{m_scaleOffset} + 4 + 12ull * m_scaleCount > listSize) return false;
  }
  // The loop further down reads type indices and transforms from this same list, so whatever
  // WriteToSection puts there has to be in place first. The object count has been read already and
  // does not change any more.
  if (m_placements && !source.loadingVariant) {
    if (m_placements->count && !source.findType) return false;
    m_placements->objectSet = this;
    if (!m_placements->WriteToSection(list, listSize, source.findType, source.stage)) return false;
  }

  m_count = n;
  m_objects = static_cast<CStageObject**>(Alloc(sizeof(CStageObject*) * u64{n}, 8));
  m_counters = static_cast<u16*>(Alloc(sizeof(u16) * u64{n}, 8));
  if (!m_objects || !m_counters) return false;

  m_fineShift = ShiftFor(m_width);
  // Rows are padded to a power of two: a grid of 200 by 100 has shift 8 and 100 << 8 = 25600
  // slots. The padding slots past the width stay empty.
  m_fineCount = u32{m_height} << m_fineShift;
  // A coarse cell covers 10 by 10 fine cells, rounded up, so 201 fine columns need 21 coarse ones.
  // The sizes are stored in a u8, hence the limit of 255.
  const u32 coarseW = (u32{m_width} + 9) / 10, coarseH = (u32{m_height} + 9) / 10;
  if (coarseW > 255 || coarseH > 255) return false;
  m_coarseWidth = static_cast<u8>(coarseW);
  m_coarseHeight = static_cast<u8>(coarseH);
  m_coarseShift = ShiftFor(coarseW);
  m_coarseCount = coarseH << m_coarseShift;
  // The extra slot holds the end of the last cell, so the length of any cell is the next start
  // minus its own.
  m_fineStarts = static_cast<u16**>(Alloc(sizeof(u16*) * (u64{m_fineCount} + 1), 8));
  m_fineHeads = static_cast<StageObjectLinkNode**>(Alloc(sizeof(void*) * u64{m_fineCount}, 8));
  m_coarseStarts = static_cast<u16**>(Alloc(sizeof(u16*) * (u64{m_coarseCount} + 1), 8));
  m_coarseHeads = static_cast<StageObjectLinkNode**>(Alloc(sizeof(void*) * u64{m_coarseCount}, 8));
  if (!m_fineStarts || !m_fineHeads || !m_coarseStarts || !m_coarseHeads) return false;
  // Counts first (as integers in the start slots), pointers once sized.
  auto* fineCounts = reinterpret_cast<uintptr_t*>(m_fineStarts);
  // Alloc returns zeroed memory, so the counts can be incremented straight away.
  auto* coarseCounts = reinterpret_cast<uintptr_t*>(m_coarseStarts);

  // The two start crossed over so that the first static object replaces both; without one, the
  // lowest stays above the highest.
  m_staticLowestY = 65535.0f;
  m_staticHighestY = -65535.0f;
  u64 totalParts = 0;
  u32 staticCount = 0;
  for (u32 i = 0; i < n; ++i) {
    const u16 typeIndex = orgl::LoadLe16(list + typesAt + 2ull * i);
    const StageObjectType* type = m_data->GetType(typeIndex);
    if (!type) return false;
    const StageObjectClass* cls = m_tables->GetClass(type->classIndex);
    if (!cls || cls->kind >= kStageKindCount) return false;
    // Every index the records use is checked before the object is made.
    const StageModelRecord* model = m_data->GetModel(type->modelIndex);
    if (!model || u64{model->firstPart} + model->partCount > m_data->GetPartDefCount()) return false;
    // FillRecords dereferences the masks of the type and of its parts without a test and relies on
    // these checks.
    if (!m_tables->GetMask(type->maskIndex)) return false;
    for (u32 p = 0; p < model->partCount; ++p) {
      const StagePartDef& def = m_data->GetPartDefs()[model->firstPart + p];
      if (!m_tables->GetMask(def.maskIndex)) return false;
      if (def.hitTable >= 0 && !m_tables->GetHit(static_cast<u32>(def.hitTable))) return false;
      if (def.resource != kNoStageResource && def.resource >= m_data->GetResourceCount()) return false;
    }
    // This lives for one turn of the loop, and the context only points to it, so a create function
    // must copy what it wants to keep.
    StageObjectTransform transform;
    (void)ReadTransform(i, true, &transform);
    StageObjectBuildContext context;
    context.allocator = m_allocator;
    context.tables = m_tables;
    context.data = m_data;
    context.stage = m_stage;
    context.transform = &transform;
    context.set = this;
    context.debrisPool = m_stage->m_debrisPool;
    context.type = type;
    context.buildIndex = i;
    context.kindParameter = cls->parameter;
    context.gridWidth = m_width;
    context.gridHeight = m_height;
    // The kind indexes the source's table directly; the check against kStageKindCount above keeps
    // it in range.
    CStageObject* object = (source.kinds ? source.kinds[cls->kind] : GetStageObjectKind(cls->kind)).create(context);
    if (!object) return false;
    // Stored at once, so that Release destroys the object if a later step fails.
    m_objects[i] = object;
    const PlacementMotionState* motion = m_motions ? m_motions->FindState(type->modelIndex) : nullptr;
    // Objects that move or have parts join list 0, the only list RunPass walks. The bit has to be
    // set before FillRecords copies the type bits and before the lists are filtered.
    if ((motion && motion->record && (motion->record->classBits & kMotionClassMoves)) || model->partCount > 0)
      object->m_typeBits |= kStageTypeList0;
    if (object->m_typeBits & kStageTypeStatic) {
      // This pass only counts. The fill pass further down asks for the rectangle again and must
      // get the same answer, or the entries would not fit their cells.
      i32 r[4];
      object->GetCellRect(r);
      ClampRect(r);
      for (i32 z = r[1]; z < r[3]; ++z)
        for (i32 x = r[0]; x < r[2]; ++x) ++fineCounts[static_cast<u32>(x) + (static_cast<u32>(z) << m_fineShift)];
      // The start rounds down and the exclusive end rounds up, so fine columns 8 to 21 become
      // coarse columns 0 to 3.
      const i32 c[4] = {r[0] / 10, r[1] / 10, (r[2] + 9) / 10, (r[3] + 9) / 10};
      for (i32 z = c[1]; z < c[3]; ++z)
        for (i32 x = c[0]; x < c[2]; ++x)
          ++coarseCounts[static_cast<u32>(x) + (static_cast<u32>(z) << m_coarseShift)];
      ++staticCount;
      f32 h[2];
      object->GetHeightRange(h);
      m_staticLowestY = std::fmin(m_staticLowestY, h[0]);
      m_staticHighestY = std::fmax(m_staticHighestY, h[1]);
    } else {
      ++m_dynamicCount;
    }
    totalParts += model->partCount;
  }
  if (totalParts > 0xFFFFFFFFull) return false;
  m_partCount = static_cast<u32>(totalParts);

  m_objectList = static_cast<u16*>(Alloc(2ull * n, 2));
  m_parts = static_cast<StagePartRecord*>(Alloc(sizeof(StagePartRecord) * totalParts, 16));
  m_records = static_cast<StageObjectRecord*>(Alloc(sizeof(StageObjectRecord) * u64{n}, 16));
  if (!m_objectList || !m_parts || !m_records) return false;
  u32 firstPart = 0;
  for (u32 i = 0; i < n; ++i) {
    m_objectList[i] = static_cast<u16>(i);
    FillRecords(i, firstPart, source.flowState);
    // Reads the part count that FillRecords has just written, so the parts of consecutive objects
    // lie end to end.
    firstPart += m_records[i].partCount;
  }

  if (m_dynamicCount) {
    m_dynamicList = static_cast<u16*>(Alloc(2ull * m_dynamicCount, 2));
    m_nodeCapacity = kStageNodesPerDynamicObject * m_dynamicCount;
    m_nodes = static_cast<StageObjectLinkNode*>(Alloc(sizeof(StageObjectLinkNode) * u64{m_nodeCapacity}, 16));
    if (!m_dynamicList || !m_nodes) return false;
  }

  // Pools sized by the counts; starts become pointers.
  auto turnIntoStarts = [&](uintptr_t* counts, u32 cells, u16** pool, u32* poolSize) {
    // A running sum done in place: counts of 2, 0 and 3 become starts at entries 0, 2 and 2, with
    // the end slot at 5.
    u64 total = 0;
    for (u32 c = 0; c < cells; ++c) total += counts[c];
    *pool = static_cast<u16*>(Alloc(2 * total, 2));
    if (!*pool) return false;
    *poolSize = static_cast<u32>(total);
    u16* cursor = *pool;
    auto** starts = reinterpret_cast<u16**>(counts);
    for (u32 c = 0; c < cells; ++c) {
      // The count must be read before the next line overwrites it, since both use the same slot.
      const uintptr_t k = counts[c];
      starts[c] = cursor;
      cursor += k;
    }
    starts[cells] = cursor;
    return true;
  };
  if (!turnIntoStarts(fineCounts, m_fineCount, &m_finePool, &m_finePoolSize) ||
      !turnIntoStarts(coarseCounts, m_coarseCount, &m_coarsePool, &m_coarsePoolSize))
    return false;

  // Fill: each entry written advances its cell's start; undone afterwards.
  u32 dynamic = 0;
  // Objects are taken in index order, so the indices within a cell ascend.
  for (u32 i = 0; i < n; ++i) {
    CStageObject* object = m_objects[i];
    if (!(object->m_typeBits & kStageTypeStatic)) {
      m_dynamicList[dynamic++] = static_cast<u16>(i);
      continue;
    }
    i32 r[4];
    object->GetCellRect(r);
    ClampRect(r);
    for (i32 z = r[1]; z < r[3]; ++z)
      for (i32 x = r[0]; x < r[2]; ++x) {
        *m_fineStarts[static_cast<u32>(x) + (static_cast<u32>(z) << m_fineShift)]++ = static_cast<u16>(i);
        // Bit 0 of byte 7 is set in the collision cells that lie under a static object; the
        // collision map itself is optional.
        if (u8* cell = m_collision ? m_collision->GetCell(static_cast<u32>(x), static_cast<u32>(z)) : nullptr)
          cell[7] |= 1;
      }
    const i32 c[4] = {r[0] / 10, r[1] / 10, (r[2] + 9) / 10, (r[3] + 9) / 10};
    for (i32 z = c[1]; z < c[3]; ++z)
      for (i32 x = c[0]; x < c[2]; ++x)
        *m_coarseStarts[static_cast<u32>(x) + (static_cast<u32>(z) << m_coarseShift)]++ = static_cast<u16>(i);
  }
  // Takes back one step for each entry written. A cell that began at 2 and received three entries
  // stands at 5 and returns to 2, which GetFineCell and GetCoarseCell need to find its first entry
  // and its length.
  for (u32 i = n; i-- > 0;) {
    CStageObject* object = m_objects[i];
    if (!(object->m_typeBits & kStageTypeStatic)) continue;
    i32 r[4];
    object->GetCellRect(r);
    ClampRect(r);
    for (i32 z = r[1]; z < r[3]; ++z)
      for (i32 x = r[0]; x < r[2]; ++x) --m_fineStarts[static_cast<u32>(x) + (static_cast<u32>(z) << m_fineShift)];
    const i32 c[4] = {r[0] / 10, r[1] / 10, (r[2] + 9) / 10, (r[3] + 9) / 10};
    for (i32 z = c[1]; z < c[3]; ++z)
      for (i32 x = c[0]; x < c[2]; ++x)
        --m_coarseStarts[static_cast<u32>(x) + (static_cast<u32>(z) << m_coarseShift)];
  }

  // Filtered lists.
  for (u32 k = 0; k < 4; ++k) {
    // Decides membership for both the counting and the filling loop, so the block always fits. An
    // excluded object belongs to none of the four lists, whatever its type bits say.
    auto member = [&](const CStageObject* o) {
      if (o->m_excluded) return false;
      switch (k) {
        case 0: return (o->m_typeBits & kStageTypeList0) != 0;
        case 1: return (o->m_typeBits & kStageTypeList1) != 0;
        case 2: return o->HasInteraction();
        default: return (o->m_typeBits & kStageTypeList3) != 0;
      }
    };
    u32 count = 0;
    for (u32 i = 0; i < n; ++i) count += member(m_objects[i]);
    if (!count) continue;
    m_lists[k].begin = static_cast<u16*>(Alloc(2ull * count, 2));
    if (!m_lists[k].begin) return false;
    m_lists[k].end = m_lists[k].begin;
    for (u32 i = 0; i < n; ++i)
      if (member(m_objects[i])) *m_lists[k].end++ = static_cast<u16>(i);
  }

  m_scratch = static_cast<u8*>(Alloc(n, 1));
  if (!m_scratch) return false;
  for (u32 i = 0; i < n; ++i) m_objects[i]->m_listIndex = static_cast<u16>(i);
  m_largeChain = nullptr;
  // The collision boxes of every object come from one pool of the map.
  if (m_collision && !source.loadingVariant) {
    // The pool is sized for all objects before the first one sets up its collision. The loading
    // variant skips this and gets no boxes.
    const u32 boxes = CountCollisionBoxes();
    if (boxes && !m_collision->CreateBoxPool(m_allocator, boxes)) return false;
    m_ownsBoxPool = boxes != 0;
    for (u32 i = 0; i < n; ++i) (void)m_objects[i]->SetupCollision(true);
  }
  // This is the range of the static objects alone; RebuildDynamicCells starts from it and widens
  // it by the dynamic ones.
  m_lowestY = m_staticLowestY;
  m_highestY = m_staticHighestY;
  (void)staticCount;
  return true;
}

// Fills the record of object i and its run of part records from firstPart on. It depends on the
// object's final type bits and on the indices Build has checked.
void CStageObjectSet::FillRecords(u32 i, u32 firstPart, u32 flowState) {
  const CStageObject* o = m_objects[i];
  const StageObjectType& type = *o->m_type;
  StageObjectRecord& r = m_records[i];
  const u32 distanceIndex = static_cast<u32>(static_cast<i32>(type.distanceClass));
  const StageDistanceClass& dc = *o->m_distanceClass;
  // Visibility 2 hides in any state, 1 only in the two event states. A hidden object is stored
  // with distance class 255 in place of its own, while the distances below still come from the
  // real class.
  const bool hidden = type.visibility == 2 ||
                      (type.visibility == 1 && (flowState == eSTATE_EVENT_SCENE || flowState == eSTATE_EVENT_PLAYER));
  r.distanceClass = hidden ? 255 : static_cast<u8>(type.distanceClass);
  r.modelIndex = type.modelIndex;
  r.typeBits = o->m_typeBits;
  r.firstPart = firstPart;
  r.partCount = o->m_model->partCount;
  r.hitPoints = type.hitPoints;
  r.farFlag = distanceIndex == 0 || dc.farDistance > 0.0f;
  // Starts with all bits set, or none for an excluded object. A class without flags clears 0x04
  // and a distance class without flags clears 0x08, so an object lacking both ends with 0xF3.
  r.drawBits = o->m_excluded ? 0 : 255;
  if (o->m_class->flags == 0) r.drawBits &= static_cast<u8>(~0x04u);
  if (dc.flags == 0) r.drawBits &= static_cast<u8>(~0x08u);
  r.flagsB7 = (type.flagsB & kStageTypeBEvenParts) ? 1 : 0;
  r.fadeLevel = 10;
  // The near distance is doubled, and doubled again for distance class 1: 100 becomes 200, or 400
  // for that class.
  const f32 nearD = dc.nearDistance * 2.0f * (distanceIndex == 1 ? 2.0f : 1.0f);
  r.nearDistance[0] = r.nearDistance[1] = nearD;
  r.flagsB2 = (type.flagsB & kStageTypeBSeeThrough) ? 1 : 0;
  r.typeByte5 = type.switchGroup;
  r.flagsB4 = (type.flagsB & kStageTypeBUnknownBit4) ? 1 : 0;
  r.world = orgl::kIdentityMatrix;
  r.one = 1;
  r.farDistance = dc.farDistance * 2.0f;
  const StageMaskEntry& typeMask = *m_tables->GetMask(type.maskIndex);
  const bool destructible = (o->m_typeBits & kStageTypeDestructible) != 0;
  // Collects the flags of all parts in one word on top of 0x8000, which is set when the type
  // mask's partAnd is 255.
  u16 collision = typeMask.partAnd == 255 ? 0x8000 : 0;
  for (u32 p = 0; p < r.partCount; ++p) {
    const StagePartDef& def = o->m_partDefs[p];
    StagePartRecord& part = m_parts[firstPart + p];
    const StageMaskEntry& partMask = *m_tables->GetMask(def.maskIndex);
    part.objectIndex = i;
    part.byte4 = def.byte4;
    part.resource = def.resource;
    part.hitPoints = def.hitPoints;
    part.byte17 = def.byte17;
    part.hitTable = def.hitTable >= 0 ? static_cast<u8>(def.hitTable) : 255;
    part.flags = ComputeStagePartFlags(partMask, typeMask, destructible, type.defaultBreakMode, type.hitPoints,
                                       def.breakMode, def.hitPoints);
    part.collisionMask = ComputeStageCollisionMask(partMask, typeMask);
    part.one = 1.0f;
    part.hidden = def.HiddenByte();
    const StageHitEntry* hit = def.hitTable >= 0 ? m_tables->GetHit(static_cast<u32>(def.hitTable)) : nullptr;
    part.hitSound = hit ? hit->sound : kStageHitNone;
    // A single part with a hit entry puts the whole object into the main-thread pass, through
    // IsMainThreadObject.
    if (hit) r.mainThread = 1;
    part.value[0] = part.value[1] = 1.0f;
    part.resource2 = def.resource;
    // No slot yet; ResetPlacements assigns them.
    part.slot = 0xFFFF;
    part.distanceFlag = distanceIndex == 17 || distanceIndex == 19;
    part.world = orgl::kIdentityMatrix;
    part.effectFlag = 1;
    part.fadeLevel = 10;
    part.flagsB2 = r.flagsB2;
    part.typeByte5 = r.typeByte5;
    part.flagsB4 = r.flagsB4;
    collision |= part.flags;
  }
  r.collisionFlags = collision;
}

// Puts the objects back to the transforms of the placement list, and needs a finished Build. The
// cells are rebuilt after the transforms and state flags are settled, because the chains depend on
// both.
void CStageObjectSet::ResetPlacements() {
  u32 slot = 0;
  const u32 slotCount = m_data ? m_data->GetLightMapSlotCount() : 0;
  for (u32 p = 0; p < m_partCount; ++p) {
    StagePartRecord& part = m_parts[p];
    part.effect = nullptr;
    part.effectExtra = 0;
    u16 pair[2] = {0xFFFF, 0xFFFF};
    // Slots are matched to parts by order alone: of three parts where the second has no resource,
    // the first tests slot 0 and the third slot 1. A part with a resource uses up its slot even
    // when the table holds nothing usable for it, so the later parts stay aligned. The pair's
    // second value is the one for a broken part.
    const bool inTable = slot < slotCount && m_data->GetLightMapSlot(slot, &pair[0], &pair[1]);
    part.slot = inTable && pair[part.broken ? 1 : 0] != 0xFFFF ? static_cast<u16>(slot) : 0xFFFF;
    if (part.resource != kNoStageResource) ++slot;
  }
  for (u32 i = 0; i < m_count; ++i) {
    StageObjectTransform t;
    (void)ReadTransform(i, true, &t);
    m_objects[i]->InitTransform(t);
    // Row 3 of the matrix is the translation, so this is the object's height.
    m_objects[i]->m_baseHeight = m_records[i].world.m[3][1];
    m_objects[i]->UpdatePartLoopSound();
    m_objects[i]->UpdatePartCollision();
  }
  const u32 placed = m_placements ? m_placements->GetCount(m_stage) : 0;
  // The run-time placements occupy the first indices. They get a second transform, read with
  // canonical off and with any scale from the list replaced by 1.
  for (u32 i = 0; i < placed && i < m_count; ++i) {
    StageObjectTransform t;
    (void)ReadTransform(i, false, &t);
    t.scale[0] = t.scale[1] = t.scale[2] = 1.0f;
    m_objects[i]->SetTransform(t);
  }
  const u32 base = m_placements ? m_placements->GetBaseIndex(m_stage) : 0;
  // Indices between the placed count and the base index hold no placement: with 3 placed and a
  // base of 10, these are 3 to 9. Without these bits RunPass and RebuildDynamicCells pass over
  // them.
  for (u32 i = placed; i < base && i < m_count; ++i) m_records[i].stateFlags &= ~(kStageStateCollision | kStageStateUpdate | kStageStateVisible);
  RebuildDynamicCells();
  for (u32 i = 0; i < m_count && m_collision; ++i) {
    if (m_objects[i]->m_cellFlag != 1) continue;
    // A cell is 500 units wide, so x = 1250 lies in cell 2. The range is tested before the cast
    // because a negative, huge or NaN float has no defined u32 value; such positions ask for cell
    // 0xFFFFFFFF instead.
    const f32 x = m_records[i].world.m[3][0] / 500.0f, z = m_records[i].world.m[3][2] / 500.0f;
    const bool inside = x >= 0.0f && z >= 0.0f && x < 65536.0f && z < 65536.0f;
    u8* cell = inside ? m_collision->GetCell(static_cast<u32>(x), static_cast<u32>(z))
                      : m_collision->GetCell(0xFFFFFFFFu, 0xFFFFFFFFu);
    if (cell) cell[1] |= 0x04;
  }
}

void CStageObjectSet::NotifyObjectsBuilt() {
  for (u32 i = 0; i < m_count; ++i) m_objects[i]->OnObjectsBuilt(i);
}

void CStageObjectSet::SetFadeLevel(f32 level) {
  // The level is stored in tenths, cut off and held within a byte: 1.0 gives 10, the value
  // FillRecords starts with, 0.55 gives 5, and 30 gives 255. Negative levels and NaN give 0.
  const f32 tenths = level * 10.0f;
  const u8 v = tenths > 0.0f ? (tenths < 255.0f ? static_cast<u8>(tenths) : 255) : 0;
  for (u32 i = 0; i < m_count; ++i) m_records[i].fadeLevel = v;
  for (u32 p = 0; p < m_partCount; ++p) m_parts[p].fadeLevel = v;
}

bool CStageObjectSet::IsMainThreadObject(u32 index) const {
  return index < m_count && (IsMainThreadKind(m_objects[index]->ClassKind()) || m_records[index].mainThread != 0);
}

void CStageObjectSet::RunPass(f32 step, bool mainThread) {
  for (const u16* it = m_lists[0].begin; it != m_lists[0].end; ++it) {
    // The two passes differ only in this flag, which splits list 0 between them so that no object
    // is updated by both.
    if (IsMainThreadObject(*it) != mainThread) continue;
    if (!(m_records[*it].stateFlags & kStageStateUpdate)) continue;
    // Characters may hit the object meanwhile.
    std::lock_guard<std::recursive_mutex> lock(m_hitLock.mutex);
    // The lock is taken anew for each object and covers all three calls, so another thread that
    // takes it can get in between objects but never halfway through one.
    m_objects[*it]->Update(step);
    m_objects[*it]->UpdatePartLoopSound();
    m_objects[*it]->UpdatePartCollision();
  }
}

// Changed placements are settled first so that the pass works with their new positions, and the
// chains are rebuilt last, after the objects have moved. UpdateMainThreadObjects does not rebuild
// them, so its moves show in the chains from the next rebuild on.
void CStageObjectSet::Update(f32 step) {
  if (m_placements && m_placements->dirty) {
    SettleRunTimePlacements();
    m_placements->dirty = 0;
  }
  RunPass(step, false);
  RebuildDynamicCells();
  m_countdown = m_countdown - step > 0.0f ? m_countdown - step : 0.0f;
  m_frameWord = 0;
}

void CStageObjectSet::UpdateMainThreadObjects(f32 step) { RunPass(step, true); }

void CStageObjectSet::SettleRunTimePlacements() {
  if (!m_stage || !m_placements) return;
  const u32 count = m_placements->GetCount(m_stage);
  for (u32 i = 0; i < count && i < m_count; ++i) {
    StageObjectTransform t;
    (void)ReadTransform(i, false, &t);
    // The listed height is ignored; the object is put on the ground at its x and z.
    const orgl::S_FLOAT_VECTOR4 at{t.position[0], 0.0f, t.position[2], 1.0f};
    t.position[1] = GetGroundHeight(m_stage, at);
    const u8* rec = m_list + m_transformOffset + 4 + 28ull * i;
    f32 q[4];
    for (u32 k = 0; k < 4; ++k) q[k] = LoadPlacementF32(rec + 12 + 4 * k);
    // Replaces the rotation read above with canonical off by one computed with it on.
    StageQuaternionToAngles(q, true, t.rotation);
    t.scale[0] = t.scale[1] = t.scale[2] = 1.0f;
    m_objects[i]->m_baseHeight = m_records[i].world.m[3][1];
    m_objects[i]->UpdatePartLoopSound();
    m_objects[i]->UpdatePartCollision();
    m_objects[i]->SetTransform(t);
  }
}

// Adds at the front, so a chain runs from the last object pushed to the first. Single nodes are
// never given back; RebuildDynamicCells resets the whole pool. With the pool full the assert
// fires, and in builds without asserts the link is left out and the head stays as it was.
void CStageObjectSet::PushNode(StageObjectLinkNode** head, u16 object) {
  assert(m_nodesUsed < m_nodeCapacity);
  if (m_nodesUsed >= m_nodeCapacity) return;
  StageObjectLinkNode* node = &m_nodes[m_nodesUsed++];
  node->object = object;
  node->next = *head;
  *head = node;
}

// Links each dynamic object at exactly one level: the fine cells, the coarse cells, or the single
// chain for large objects. A search for dynamic objects therefore has to look at all three.
void CStageObjectSet::RebuildDynamicCells() {
  m_lowestY = m_staticLowestY;
  m_highestY = m_staticHighestY;
  m_largeChain = nullptr;
  if (m_coarseHeads) std::memset(m_coarseHeads, 0, sizeof(void*) * m_coarseCount);
  if (m_fineHeads) std::memset(m_fineHeads, 0, sizeof(void*) * m_fineCount);
  // Goes together with clearing the heads above, which would otherwise lead to nodes that are
  // about to be reused.
  m_nodesUsed = 0;
  for (u32 d = 0; d < m_dynamicCount; ++d) {
    const u16 i = m_dynamicList[d];
    // An object that is neither collidable nor visible is left out of the chains and of the height
    // range.
    if (!(m_records[i].stateFlags & (kStageStateCollision | kStageStateVisible))) continue;
    i32 r[4];
    m_objects[i]->GetCellRect(r);
    ClampRect(r);
    f32 h[2];
    m_objects[i]->GetHeightRange(h);
    if (r[2] > r[0] && r[3] > r[1]) {
      // A rectangle of 10 by 12 is 120 cells and stays fine. One of 20 by 20 is 400, over the
      // limit, and needs only 4 coarse cells when aligned to them. Only when the coarse count also
      // passes 128, such as 12 by 11, does the object go into m_largeChain with one node.
      const u32 fineCells = static_cast<u32>(r[2] - r[0]) * static_cast<u32>(r[3] - r[1]);
      if (fineCells > kMaxCellsPerChain) {
        const i32 c[4] = {r[0] / 10, r[1] / 10, (r[2] - 1) / 10 + 1, (r[3] - 1) / 10 + 1};
        const u32 coarseCells = static_cast<u32>(c[2] - c[0]) * static_cast<u32>(c[3] - c[1]);
        if (coarseCells > kMaxCellsPerChain) {
          PushNode(&m_largeChain, i);
        } else {
          for (i32 z = c[1]; z < c[3]; ++z)
            for (i32 x = c[0]; x < c[2]; ++x)
              PushNode(&m_coarseHeads[static_cast<u32>(x) + (static_cast<u32>(z) << m_coarseShift)], i);
        }
      } else {
        for (i32 z = r[1]; z < r[3]; ++z)
          for (i32 x = r[0]; x < r[2]; ++x)
            PushNode(&m_fineHeads[static_cast<u32>(x) + (static_cast<u32>(z) << m_fineShift)], i);
      }
    }
    // Outside the test for an empty rectangle, so an object beyond the grid still widens the
    // height range.
    m_lowestY = std::fmin(m_lowestY, h[0]);
    m_highestY = std::fmax(m_highestY, h[1]);
  }
}

u64 CStageObjectSet::GetStatesSize() const {
  u64 total = 0;
  for (u32 i = 0; i < m_count; ++i) total += m_objects[i]->GetStateSize();
  return total;
}

u8* CStageObjectSet::SaveStates(u8* out) const {
  // SaveState returns the position behind its own bytes, and no index or size is written here.
  // LoadStates therefore needs a set with the same objects in the same order, and the buffer must
  // hold GetStatesSize bytes.
  for (u32 i = 0; i < m_count; ++i) out = m_objects[i]->SaveState(out);
  return out;
}

const u8* CStageObjectSet::LoadStates(const u8* in) {
  for (u32 i = 0; i < m_count; ++i) in = m_objects[i]->LoadState(in);
  return in;
}

// Copies pointers, not contents: the pools belong to the set and end with Release, and the chains
// change with the next RebuildDynamicCells.
void CStageObjectSet::GetGridInfo(StageObjectGridInfo* out) const {
  *out = StageObjectGridInfo{m_finePool,   m_fineStarts, m_finePoolSize, m_coarsePool,   m_coarseStarts,
                             m_coarsePoolSize, m_largeChain, m_coarseHeads, m_fineHeads, m_nodes,
                             m_nodeCapacity, m_coarseWidth, m_coarseHeight, m_coarseShift, m_fineShift};
}

// Covers static objects only. Outside the grid it returns 0 and leaves begin untouched, so the
// count has to be checked before begin is used.
u32 CStageObjectSet::GetFineCell(u32 x, u32 z, const u16** begin) const {
  if (x >= m_width || z >= m_height) return 0;
  const u32 c = x + (z << m_fineShift);
  *begin = m_fineStarts[c];
  return static_cast<u32>(m_fineStarts[c + 1] - m_fineStarts[c]);
}

// Takes coarse coordinates, which are fine ones divided by 10; otherwise it behaves like
// GetFineCell.
u32 CStageObjectSet::GetCoarseCell(u32 x, u32 z, const u16** begin) const {
  if (x >= m_coarseWidth || z >= m_coarseHeight) return 0;
  const u32 c = x + (z << m_coarseShift);
  *begin = m_coarseStarts[c];
  return static_cast<u32>(m_coarseStarts[c + 1] - m_coarseStarts[c]);
}

// Null means either a cell outside the grid or one with no dynamic object linked at this level.
// The nodes hold until the next RebuildDynamicCells.
const StageObjectLinkNode* CStageObjectSet::GetFineHead(u32 x, u32 z) const {
  return x < m_width && z < m_height ? m_fineHeads[x + (z << m_fineShift)] : nullptr;
}

const StageObjectLinkNode* CStageObjectSet::GetCoarseHead(u32 x, u32 z) const {
  return x < m_coarseWidth && z < m_coarseHeight ? m_coarseHeads[x + (z << m_coarseShift)] : nullptr;
}
