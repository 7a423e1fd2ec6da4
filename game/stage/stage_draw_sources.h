#pragma once
// The culling and draw-item jobs' sources over a built object set and its
// object data: one instance record for each part record, the model records
// of the intact and the broken look (one for each resource box), one mesh
// for each loaded model slot, one mesh part for each draw item (and each
// sub-mesh of it) with the draw record the stage mesh draw binds, and the
// detail table. The tables are copies in the kernels' forms; the instance
// records follow the part records through RefreshStageDrawInstances, which
// rewrites only the records whose part changed.
#include "engine/core/memory.h"
#include "engine/shader/shader_blocks.h"
#include "game/stage/stage_job_posts.h"
#include "game/stage/stage_mesh_lists.h"
#include "game/stage/stage_object_data.h"

class CStageInfoTables;
class CStageObjectSet;
struct StagePartRecord;

// The table of the info tables that holds the detail entries.
inline constexpr u32 kStageDetailInfoTable = 9;

struct StageDrawTables {
  const CStageObjectSet* set = nullptr;  // the set the tables were made from
  StageDrawInstanceRecord* instances = nullptr;
  u32 instanceCount = 0;
  StageDrawModelRecord* models[2] = {};  // intact, broken; one for each resource
  u32 modelCount = 0;
  StageMesh* meshes = nullptr;  // resource x 16 + slot
  u32 meshCount = 0;
  StageMeshPart* parts = nullptr;
  StageMeshDrawRecord* draws = nullptr;  // one for each part
  orgl::S_TEXTURE_STAGE_LIST* stageLists = nullptr;  // the draw records' texture stages
  u32 partCount = 0;
  StageDetailLevelEntry* detail = nullptr;
  u32 detailCount = 0;
  bool defaultDetail = false;  // no table: the one entry of level 0 at every distance
  // Part records that name a resource or detail entry the tables do not hold, and
  // draw items whose model pieces are out of range, at the build.
  u32 refusedInstances = 0;
  u32 refusedParts = 0;
};

// A detail entry of table 9 (16 bytes: u8 flags, then the f32 thresholds
// of levels 0, 1 and 2 from byte 4).
[[nodiscard]] StageDetailLevelEntry ReadStageDetailEntry(const u8* entry);

// The instance record of a part record (the kernel's form of the stage
// instance). `detailCount` 0: the default entry, index 0 for every part.
// A part naming a resource at or past `resourceCount`, or a detail index
// past the table, becomes an instance that is never drawn; `refused` says so.
[[nodiscard]] StageDrawInstanceRecord MakeStageDrawInstanceRecord(const StagePartRecord& part, u32 resourceCount,
                                                                  u32 detailCount, bool* refused = nullptr);
// The model record of a resource box; each level's mesh is the one `meshOf`
// gives for the box's slot pointer (null: no mesh at that level).
template <typename MeshOf>
StageDrawModelRecord MakeStageDrawModelRecord(const StageResourceBox& box, MeshOf meshOf);
// The mesh of a loaded model slot over its parts.
[[nodiscard]] StageMesh MakeStageMesh(const StageModelSlot& slot, const StageMeshPart* parts, u32 partCount);
// The mesh part of a draw item: its material, input layout and technique
// indexes are the part type and sort bytes 1 and 2, its group flag sort byte 3.
[[nodiscard]] StageMeshPart MakeStageMeshPart(const StageDrawItem& item, const StageMeshDrawRecord* draw);
// The draw record of sub-mesh `submesh` of a model: every index checked
// against the model's tables; false when the sub-mesh is missing, names a
// table it does not reach (the material source's included) or has no index
// buffer. `stages` receives the texture stages the record points at.
[[nodiscard]] bool MakeStageMeshDrawRecord(const orgl::CModelData& model, u32 submesh, StageMeshDrawRecord* out,
                                           orgl::S_TEXTURE_STAGE_LIST* stages);

// Makes the tables from the allocator and points the kind-2 and kind-3
// sources at them; `info` null or without table 9 gives the default detail
// entry. False (nothing kept, the sources untouched) when memory runs out.
[[nodiscard]] bool BuildStageDrawSources(const CStageObjectSet& set, const CStageInfoTables* info,
                                         orgl::IMemoryAllocator* allocator, StageDrawTables* tables,
                                         StageJobSources* sources);
// Rewrites the instance records whose part record changed (world matrix,
// broken flag, fades, hidden flag); answers how many were rewritten.
u32 RefreshStageDrawInstances(const CStageObjectSet& set, StageDrawTables* tables);
void ReleaseStageDrawTables(orgl::IMemoryAllocator* allocator, StageDrawTables* tables);
// The kind-2 and kind-3 sources emptied (the tables stay with their owner).
void ClearStageDrawSources(StageJobSources* sources);

template <typename MeshOf>
StageDrawModelRecord MakeStageDrawModelRecord(const StageResourceBox& box, MeshOf meshOf) {
  StageDrawModelRecord out{};
  out.centre[0] = box.centre.x, out.centre[1] = box.centre.y, out.centre[2] = box.centre.z, out.centre[3] = box.centre.w;
  out.halfExtent[0] = box.halfExtent.x, out.halfExtent[1] = box.halfExtent.y;
  out.halfExtent[2] = box.halfExtent.z, out.halfExtent[3] = box.halfExtent.w;
  for (u32 level = 0; level < 4; ++level) out.mesh[level] = meshOf(box.levels[level]);
  return out;
}
