/*
 * Turns a built set of stage objects into the flat tables that the gather jobs read: one placed
 * record for each object, and offsets that cut the grid's object pools into cells and areas.
 * BuildStageGatherSources allocates and fills the tables, then points the job sources at them and
 * at the set's own pools. RefreshStagePlacedObjects later rewrites changed records in place, so
 * the sources need no rebuild. The set and the tables must therefore outlive the sources.
 */
#include "game/stage/stage_gather_sources.h"

#include <cassert>
#include <cstring>

#include "game/stage/stage_object_set.h"

namespace {

// Fade distances are kept whole: the records already hold the object's own.
constexpr u8 kWholeDistanceScale = 10;
constexpr u8 kAllPlayers = 0xFF;

// Cell c's objects are pool[offset[c]] up to pool[offset[c + 1]].
void FillOffsets(const u16* pool, u16* const* starts, u32 count, u32* out) {
  // Starts of pool, pool + 2, pool + 2 become 0, 2, 2: cell 0 holds two objects and cell 1 none. A
  // missing pool, a null start or one below the pool gives 0.
  for (u32 c = 0; c < count; ++c) {
    const u16* s = starts[c];
    out[c] = pool != nullptr && s != nullptr && s >= pool ? static_cast<u32>(s - pool) : 0;
  }
}

}  // namespace

StagePlacedObjectRecord MakeStagePlacedObjectRecord(const StageObjectRecord& record) {
  // Cleared whole, padding included: the refresh compares records bytewise.
  StagePlacedObjectRecord out;
  std::memset(&out, 0, sizeof out);
  out.drawKind = record.distanceClass;
  out.firstInstance = record.firstPart;
  out.instanceCount = record.partCount;
  out.flags = record.stateFlags;
  out.castsShadows = 1;
  out.playerMask = kAllPlayers;
  out.distanceScale = kWholeDistanceScale;
  // The near pair sets the fade range; the far distance goes to the shadow alone.
  out.fadeStart = record.nearDistance[0];
  out.fadeEnd = record.nearDistance[1];
  out.centre = record.centre;
  out.halfExtent = record.halfExtent;
  out.world = record.world;
  out.shadowDistance = record.farDistance;
  return out;
}

bool BuildStageGatherSources(const CStageObjectSet& set, orgl::IMemoryAllocator* allocator,
                             StageGatherTables* tables, StageJobSources* sources) {
  assert(allocator && tables && sources);
  // Tables that still own memory would leak when overwritten, so they have to be released first.
  assert(!tables->objects && !tables->cellOffsets && !tables->areaOffsets);
  StageObjectGridInfo grid{};
  set.GetGridInfo(&grid);
  StageGatherTables made{};
  made.set = &set;
  made.objectCount = set.GetObjectCount();
  // A row is 1 << fineShift cells wide, so height 40 with shift 6 needs 40 * 64 = 2560 offsets,
  // plus one that ends the last cell. Without starts the count is 0, and a null table is then no
  // failure.
  made.cellOffsetCount = grid.fineStarts ? (u32{set.GetGridHeight()} << grid.fineShift) + 1 : 0;
  made.areaOffsetCount = grid.coarseStarts ? (u32{grid.coarseHeight} << grid.coarseShift) + 1 : 0;
  made.objects = AllocStageSourceTable<StagePlacedObjectRecord>(allocator, made.objectCount);
  made.cellOffsets = AllocStageSourceTable<u32>(allocator, made.cellOffsetCount);
  made.areaOffsets = AllocStageSourceTable<u32>(allocator, made.areaOffsetCount);
  if ((made.objectCount && !made.objects) || (made.cellOffsetCount && !made.cellOffsets) ||
      (made.areaOffsetCount && !made.areaOffsets)) {
    // Neither tables nor sources has been written yet, so a failed build leaves the caller's data
    // as it was.
    ReleaseStageGatherTables(allocator, &made);
    return false;
  }
  if (made.cellOffsets) FillOffsets(grid.finePool, grid.fineStarts, made.cellOffsetCount, made.cellOffsets);
  if (made.areaOffsets) FillOffsets(grid.coarsePool, grid.coarseStarts, made.areaOffsetCount, made.areaOffsets);
  *tables = made;
  RefreshStagePlacedObjects(set, tables);

  sources->columnShift = grid.fineShift;
  sources->areaShift = grid.coarseShift;
  sources->areaWidth = grid.coarseWidth;
  sources->areaHeight = grid.coarseHeight;
  sources->objects = {tables->objects, tables->objectCount};
  StageObjectIndexes& indexes = sources->indexes;
  indexes.cellArray = {grid.finePool, grid.finePool ? grid.finePoolSize : 0};
  indexes.cellOffsets = {tables->cellOffsets, tables->cellOffsetCount};
  indexes.areaArray = {grid.coarsePool, grid.coarsePool ? grid.coarsePoolSize : 0};
  indexes.areaOffsets = {tables->areaOffsets, tables->areaOffsetCount};
  // Static objects only: a set built from a stage file has no dynamic chains.
  indexes.nodes = {};
  indexes.globalHead = kStageListEnd;
  indexes.areaHeads = {};
  indexes.cellHeads = {};
  return true;
}

u32 RefreshStagePlacedObjects(const CStageObjectSet& set, StageGatherTables* tables) {
  assert(tables);
  // A set that has grown since the build must not write past the table; its extra objects stay out
  // until the tables are built anew.
  const u32 count = set.GetObjectCount() < tables->objectCount ? set.GetObjectCount() : tables->objectCount;
  u32 rewritten = 0;
  for (u32 i = 0; i < count; ++i) {
    const StageObjectRecord* record = set.GetRecord(i);
    StagePlacedObjectRecord now;
    if (record) {
      now = MakeStagePlacedObjectRecord(*record);
    } else {
      // An object without a record keeps its row, so row i still stands for object i.
      std::memset(&now, 0, sizeof now);
      now.drawKind = kStageDrawKindNever;
    }
    // Compared whole: both come from the same maker, padding included.
    if (std::memcmp(&now, &tables->objects[i], sizeof now) == 0) continue;
    tables->objects[i] = now;
    ++rewritten;
  }
  return rewritten;
}

void ReleaseStageGatherTables(orgl::IMemoryAllocator* allocator, StageGatherTables* tables) {
  assert(tables);
  // Empty tables need no allocator, so null is accepted for them. The reset at the end makes a
  // second release stop here too.
  if (!tables->objects && !tables->cellOffsets && !tables->areaOffsets) return;
  assert(allocator);
  if (tables->objects) allocator->Free(tables->objects);
  if (tables->cellOffsets) allocator->Free(tables->cellOffsets);
  if (tables->areaOffsets) allocator->Free(tables->areaOffsets);
  *tables = StageGatherTables{};
}
