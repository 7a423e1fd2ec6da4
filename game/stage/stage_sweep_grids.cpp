// The grids the sweeps read, published by the stage once its objects exist:
// the collision map's wall cells and shape tables, and the object set's
// static 500-unit cells seen through IStageSweepObjects.
#include "game/stage/stage.h"
#include "game/stage/stage_object_set.h"
#include "game/stage/stage_sweep.h"

namespace {

class CStageObjectSetSweepSource final : public IStageSweepObjects {
 public:
  const CStageObjectSet* set = nullptr;

  u32 GetCount() const override { return set ? set->GetObjectCount() : 0; }

  bool GetObject(u32 index, SStageSweepObject* out) const override {
    CStageObject* object = set ? set->GetObject(index) : nullptr;
    const StageObjectRecord* record = set ? set->GetRecord(index) : nullptr;
    if (!object || !record) return false;
    *out = SStageSweepObject{};
    out->object = object;
    out->enable = static_cast<u8>(record->stateFlags);
    out->flags = record->collisionFlags;
    out->partCount = object->Parts() ? object->PartCount() : 0;
    out->movingMask = object->m_yawMask;
    out->kind = static_cast<u8>(object->ClassKind());
    out->defaultSide = object->m_side;
    // The open state the stage's retrigger also reads: an open object (2)
    // joins the push-out pass whatever its flags.
    out->stateWord = object->GetOpenState();
    out->flagByte = static_cast<u8>(record->stateFlags);
    out->rotation = static_cast<i8>(object->m_direction[1]);
    for (u32 t = 0; t < 2; ++t) {
      out->enableMask[t] = object->GetLookMask(t);
      out->placedBoxes[t] = object->m_boxes[t];
      out->placedBoxCount[t] = object->m_boxCounts[t];
    }
    return true;
  }

  bool GetPart(u32 index, u32 part, SStageSweepPart* out) const override {
    const CStageObject* object = set ? set->GetObject(index) : nullptr;
    const StagePartRecord* parts = object ? object->Parts() : nullptr;
    if (!parts || part >= object->PartCount()) return false;
    const StagePartRecord& p = parts[part];
    *out = SStageSweepPart{};
    out->table = p.broken ? 1 : 0;
    out->shapeSetId = p.resource;
    out->flags = p.flags;
    out->world = &p.world;
    out->stateShapeSetId = p.resource;
    // The objects keep no state or side byte of their own per part: every
    // part stays in state 0 (no hit call, no state-5 push-out) on its
    // object's default side.
    return true;
  }
};

// The sweep code's global object grid.
CStageObjectSetSweepSource g_stageSweepObjects;

}  // namespace

void CStage::PublishStageGrids() {
  const CStageObjectSet* set = GetActiveObjectSet();
  g_stageSweepObjects.set = set;
  SStageSweepGrids grids;
  grids.stage = this;
  // Before SetStageMap the map that took the header's route grid.
  grids.map = m_stageMap ? m_stageMap : m_routeGridMap;
  if (set) {
    StageObjectGridInfo info;
    set->GetGridInfo(&info);
    grids.walls = set->GetCollisionMap();
    grids.cellStarts = info.fineStarts;
    grids.cellCount = info.fineStarts ? u32{set->GetGridHeight()} << info.fineShift : 0;
    grids.rowShift = info.fineShift;
    grids.objects = &g_stageSweepObjects;
  }
  SetStageSweepGrids(grids);
}

void CStage::UnpublishStageGrids() {
  if (GetStageSweepGrids().stage != this) return;
  g_stageSweepObjects.set = nullptr;
  SetStageSweepGrids(SStageSweepGrids{});
}
