// The exploration goals read the area map and the stage map together; the
// campaign services offer them only while both exist.
#include "game/data/campaign_services.h"
#include "game/stage/area_map.h"
#include "game/stage/stage_map.h"
#include "game/stage/stage_object_set.h"

namespace {

// Keeps no map pointer of its own: the global maps are looked up on every call, so the object
// stays valid when a map is replaced or freed.
class CStageExplorationMaps final : public IExplorationMaps {
 public:
  i32 GetAreaRegion(f32 x, f32 z) override { return g_pAreaMap ? g_pAreaMap->FindAreaAtMapPoint(x, z) : -1; }
  // The outputs start as the inputs, so without an area map the point passes through unchanged.
  void AreaMapToWorld(f32 x, f32 z, f32* worldX, f32* worldZ) override {
    *worldX = x, *worldZ = z;
    if (g_pAreaMap) (void)g_pAreaMap->ConvertAreaMapToWorld(x, z, worldX, worldZ);
  }
  bool IsStageCellSet(f32 x, f32 z) override {
    const CStageMap* map = CStageMap::Get();
    return map && map->GetRouteGrid() && map->GetRouteGrid()->GetCellAtPosition(x, z) != nullptr;
  }
};

CStageExplorationMaps g_explorationMaps;

}  // namespace

// Has to run after either map pointer changes. It may be called repeatedly, and it clears the slot
// only if this file's object is in it, so another provider's stays.
void RefreshStageExplorationMaps() {
  IExplorationMaps*& slot = g_CampaignServices.exploration;
  if (g_pAreaMap && CStageMap::Get())
    slot = &g_explorationMaps;
  else if (slot == &g_explorationMaps)
    slot = nullptr;
}

// Looks in the packed fine cell first, then in the linked list of the same bucket, and returns the
// first object of the class; empty slots are skipped.
CStageObject* FindStageObjectInBucket(const CStageObjectSet* set, u32 column, u32 row, u32 classKind) {
  if (!set) return nullptr;
  const u16* begin = nullptr;
  const u32 count = set->GetFineCell(column, row, &begin);
  for (u32 i = 0; i < count; ++i)
    if (CStageObject* obj = set->GetObject(begin[i]); obj && obj->ClassKind() == classKind) return obj;
  StageObjectGridInfo info{};
  set->GetGridInfo(&info);
  if (info.fineHeads)
    for (const StageObjectLinkNode* n = set->GetFineHead(column, row); n; n = n->next)
      if (CStageObject* obj = set->GetObject(n->object); obj && obj->ClassKind() == classKind) return obj;
  return nullptr;
}
