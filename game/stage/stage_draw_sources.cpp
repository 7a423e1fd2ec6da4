/*
 * Turns a stage object set into the flat tables that the visibility jobs read: instance records,
 * model records for two looks, meshes with their parts and draw records, and detail levels. The
 * build counts the parts, allocates every table, fills them in dependency order and then hands out
 * views of them. Between builds, the refresh copies changed part state into the existing instance
 * records. The views borrow the tables' memory, so they must be cleared when the tables are
 * released.
 */
#include "game/stage/stage_draw_sources.h"

#include <cassert>
#include <cfloat>
#include <cstring>

#include "engine/scene/model_data.h"
#include "game/stage/stage_gather_sources.h"
#include "game/stage/stage_object_set.h"
#include "game/stage/stage_records.h"

namespace {

// Thresholds no depth reaches: level 0 at every distance, no distance fade.
constexpr StageDetailLevelEntry kDefaultDetail{0, {FLT_MAX, FLT_MAX, FLT_MAX}};
// Marks a refused instance record. The refresh looks for it and makes such a record again from the
// part.
constexpr u8 kNoInstanceType = 0xFF;

// Nulls the pointer after freeing, so releasing the same table twice frees it once.
template <typename T>
void FreeDrawTable(orgl::IMemoryAllocator* allocator, T** table) {
  if (*table) allocator->Free(*table);
  *table = nullptr;
}

// Table `index` of `model`, or of its source for the material source's bit.
template <typename T>
const T* ModelTableItem(const orgl::CModelData& model, const orgl::TModelTable<T>& (orgl::CModelData::*table)() const,
                        u32 index) {
  const orgl::CModelData* owner = &model;
  if (index & orgl::kModelExternalIndex) {
    owner = model.GetSource();
    index &= ~orgl::kModelExternalIndex;
  }
  // An external index into a model without a source ends here, and callers treat it like any other
  // missing item.
  if (!owner) return nullptr;
  const orgl::TModelTable<T>& items = (owner->*table)();
  return index < items.count && items.items ? &items.items[index] : nullptr;
}

// Sub-meshes a draw item stands for (0 when its mesh is missing).
u32 SubmeshCount(const StageDrawItem& item) { return item.mesh ? item.mesh->submeshCount : 0; }

// Copies at most the table's fixed capacity of entries. Without usable info it writes one default
// row and sets defaultDetail, which the build and the refresh turn into a detail count of 0.
void FillDetail(const CStageInfoTables* info, StageDrawTables* tables) {
  const CStageInfoTables::Table table = info ? info->GetTable(kStageDetailInfoTable) : CStageInfoTables::Table{};
  const u32 count = info ? info->GetCount(kStageDetailInfoTable) : 0;
  const u32 kept = count < kStageDetailTableCapacity ? count : kStageDetailTableCapacity;
  if (!table.data || kept == 0) {
    tables->detail[0] = kDefaultDetail;
    tables->detailCount = 1;
    tables->defaultDetail = true;
    return;
  }
  static_assert(sizeof(StageDetailLevelEntry) == 16, "the info table's entries are 16 bytes");
  assert(u64{kept} * sizeof(StageDetailLevelEntry) <= table.size);
  for (u32 i = 0; i < kept; ++i) tables->detail[i] = ReadStageDetailEntry(table.data + u64{i} * 16);
  tables->detailCount = kept;
  tables->defaultDetail = false;
}

}  // namespace

// Byte 0 holds the flags, bytes 1 to 3 are skipped and the three thresholds follow from byte 4.
// They are copied bytewise, so the entry needs no alignment.
StageDetailLevelEntry ReadStageDetailEntry(const u8* entry) {
  StageDetailLevelEntry out{};
  out.flags = entry[0];
  std::memcpy(out.threshold, entry + 4, sizeof out.threshold);
  return out;
}

StageDrawInstanceRecord MakeStageDrawInstanceRecord(const StagePartRecord& part, u32 resourceCount, u32 detailCount,
                                                    bool* refused) {
  // Cleared whole, padding included: the refresh compares records bytewise.
  StageDrawInstanceRecord out;
  std::memset(&out, 0, sizeof out);
  // A count of 0 means only the default row exists, so every part uses row 0 whatever its own
  // index says.
  out.detailIndex = detailCount == 0 ? 0 : part.byte4;
  out.type = part.broken;
  out.model = part.resource;
  out.fadeFactor = part.one;
  out.playerFade[0] = part.value[0];
  out.playerFade[1] = part.value[1];
  out.meshTableIndex = part.resource2;
  out.drawFlag = part.distanceFlag;
  out.world = part.world;
  // Hidden wins over the effect flag.
  out.drawn = part.hidden ? 0 : part.effectFlag;
  out.detailScale = part.fadeLevel;
  out.seeThrough = part.flagsB2;
  out.fadeCap = part.zero;
  // With 10 resources, index 9 passes and 10 is refused, while kStageNoModel is a valid choice and
  // passes. The detail index is checked only when there is a real detail table.
  const bool bad = (part.resource != kStageNoModel && part.resource >= resourceCount) ||
                   (detailCount != 0 && part.byte4 >= detailCount);
  if (bad) {
    // Never drawn: a point instance with its drawn byte clear.
    out.model = kStageNoModel;
    out.type = kNoInstanceType;
    out.drawn = 0;
  }
  // Optional: the build counts refusals, the refresh passes nothing.
  if (refused) *refused = bad;
  return out;
}

// The part pointer and the count go together: if either is missing, the mesh gets null and 0. The
// build relies on null parts to tell that a slot has no mesh.
StageMesh MakeStageMesh(const StageModelSlot& slot, const StageMeshPart* parts, u32 partCount) {
  StageMesh out{};
  out.word0 = reinterpret_cast<u64>(slot.model);
  out.bytes[0] = slot.ownsCopy;
  out.bytes[1] = slot.singleMesh;
  out.bytes[2] = slot.drawFlag;
  out.meshByte = slot.drawFlag;
  out.partCount = parts ? partCount : 0;
  out.parts = partCount ? parts : nullptr;
  out.word3 = reinterpret_cast<u64>(slot.cloth);
  return out;
}

// A null draw is allowed and stands for a refused sub-mesh; the sort values are filled in all the
// same.
StageMeshPart MakeStageMeshPart(const StageDrawItem& item, const StageMeshDrawRecord* draw) {
  StageMeshPart out{};
  out.type = item.material;
  out.sort1 = item.inputLayout;
  out.sort2 = item.technique;
  out.sort3 = item.groupFlag;
  out.draw = draw;
  return out;
}

// Only the sub-mesh, its vertex layout and its index buffer are required, and without them the
// record is refused. Bindings, material, textures and joint palette are optional and leave null or
// 0 behind. The record may point at *stages, so that storage must live as long as the record.
bool MakeStageMeshDrawRecord(const orgl::CModelData& model, u32 submesh, StageMeshDrawRecord* out,
                             orgl::S_TEXTURE_STAGE_LIST* stages) {
  assert(out && stages);
  *out = StageMeshDrawRecord{};
  const auto& submeshes = model.GetSubmeshes();
  const orgl::S_MODEL_SUBMESH* sm = submesh < submeshes.count && submeshes.items ? submeshes.items[submesh] : nullptr;
  if (!sm) return false;
  // The table holds pointers, so both the entry and the pointer in it are checked below.
  orgl::S_MODEL_VERTEX_LAYOUT* const* layout = ModelTableItem(model, &orgl::CModelData::GetVertexLayouts, sm->vertexLayout);
  const orgl::S_MODEL_INDEX_BUFFER* index = ModelTableItem(model, &orgl::CModelData::GetIndexBuffers, sm->indexBuffer);
  if (!layout || !*layout || !index) return false;
  out->vertexStreams = *layout;
  out->vertexBuffers = model.GetVertexBuffers().items;
  out->vertexBufferCount = model.GetVertexBuffers().count;
  out->indexBuffer = index;
  orgl::S_MODEL_PARAMETER_SET* const* bindings =
      ModelTableItem(model, &orgl::CModelData::GetParameterSets, sm->parameterSet);
  out->bindings = bindings ? *bindings : nullptr;
  out->renderRecord = ModelTableItem(model, &orgl::CModelData::GetMaterials, sm->material);
  if (const orgl::S_MODEL_TEXTURE_SET* set = ModelTableItem(model, &orgl::CModelData::GetTextureSets, sm->textureSet)) {
    static_assert(sizeof(orgl::S_MODEL_TEXTURE_SET) == sizeof(orgl::S_TEXTURE_STAGE_LIST));
    std::memcpy(stages, set, sizeof *stages);
    // Set only when there is a texture set; otherwise *stages is left unwritten and nothing refers
    // to it.
    out->transformBlock = stages;
  }
  out->ranges = sm->Ranges();
  out->rangeCount = sm->rangeCount;
  out->technique = sm->skinning;
  orgl::S_MODEL_JOINT_PALETTE* const* palette =
      ModelTableItem(model, &orgl::CModelData::GetJointPalettes, sm->jointPalette);
  out->boneCount = palette && *palette ? (*palette)->count : 0;
  return true;
}

// Expects empty tables. Everything is built in a local copy and handed over at the end, so a
// failed build leaves *tables and *sources as they were.
bool BuildStageDrawSources(const CStageObjectSet& set, const CStageInfoTables* info, orgl::IMemoryAllocator* allocator,
                           StageDrawTables* tables, StageJobSources* sources) {
  assert(allocator && tables && sources);
  assert(!tables->instances && !tables->meshes && !tables->detail);
  const CStageObjectData* data = set.GetData();
  StageDrawTables made{};
  made.set = &set;
  made.instanceCount = set.GetPartRecords() ? set.GetPartCount() : 0;
  made.modelCount = data ? data->GetResourceCount() : 0;
  // Without object data the model count is 0, and so is this, which keeps the loops below from
  // touching the null data pointer.
  made.meshCount = made.modelCount * kStageModelSlots;
  // Mesh parts: one for each sub-mesh of each draw item of each loaded slot.
  u64 parts = 0;
  // The filling pass further down must skip the same slots and count sub-meshes the same way, or
  // it would run past the tables sized here.
  for (u32 m = 0; m < made.meshCount; ++m) {
    const StageModelSlot* slot = data->GetSlot(m / kStageModelSlots, m % kStageModelSlots);
    if (!slot->model || !slot->drawItems) continue;
    for (u32 i = 0; i < slot->drawItemCount; ++i) parts += SubmeshCount(slot->drawItems[i]);
  }
  // Summed in 64 bits so that a total too large for the 32-bit part count is caught rather than
  // wrapped.
  if (parts > 0xFFFFFFFFu) return false;
  made.partCount = static_cast<u32>(parts);
  made.instances = AllocStageSourceTable<StageDrawInstanceRecord>(allocator, made.instanceCount);
  made.models[0] = AllocStageSourceTable<StageDrawModelRecord>(allocator, made.modelCount);
  made.models[1] = AllocStageSourceTable<StageDrawModelRecord>(allocator, made.modelCount);
  made.meshes = AllocStageSourceTable<StageMesh>(allocator, made.meshCount);
  made.parts = AllocStageSourceTable<StageMeshPart>(allocator, made.partCount);
  made.draws = AllocStageSourceTable<StageMeshDrawRecord>(allocator, made.partCount);
  made.stageLists = AllocStageSourceTable<orgl::S_TEXTURE_STAGE_LIST>(allocator, made.partCount);
  // Allocated at full capacity whatever the info table holds, so it is the one table that is
  // required even for an empty set.
  made.detail = AllocStageSourceTable<StageDetailLevelEntry>(allocator, kStageDetailTableCapacity);
  // A null table is a failure only if its count is above zero.
  if ((made.instanceCount && !made.instances) || (made.modelCount && (!made.models[0] || !made.models[1])) ||
      (made.meshCount && !made.meshes) || (made.partCount && (!made.parts || !made.draws || !made.stageLists)) ||
      !made.detail) {
    ReleaseStageDrawTables(allocator, &made);
    return false;
  }
  FillDetail(info, &made);

  // Meshes and their parts; a draw item whose pieces are out of range draws nothing.
  u32 next = 0;
  for (u32 m = 0; m < made.meshCount; ++m) {
    const StageModelSlot& slot = *data->GetSlot(m / kStageModelSlots, m % kStageModelSlots);
    if (!slot.model || !slot.drawItems) continue;
    // Parts of one slot lie side by side. If next is 7 and the slot's two draw items have 2 and 3
    // sub-meshes, the mesh gets parts 7 to 11 and a count of 5.
    const u32 first = next;
    for (u32 i = 0; i < slot.drawItemCount; ++i) {
      const StageDrawItem& item = slot.drawItems[i];
      for (u32 s = 0; s < SubmeshCount(item); ++s, ++next) {
        // next moves on even when the record is refused: the part keeps its place with a null
        // draw, so parts, draws and stage lists stay in step.
        const bool ok = MakeStageMeshDrawRecord(*slot.model, item.mesh->Submeshes()[s], &made.draws[next],
                                                &made.stageLists[next]);
        made.refusedParts += !ok;
        made.parts[next] = MakeStageMeshPart(item, ok ? &made.draws[next] : nullptr);
      }
    }
    made.meshes[m] = MakeStageMesh(slot, made.parts + first, next - first);
  }
  assert(next == made.partCount);

  // Each look's model records; a level pointer outside the slots has no mesh.
  const StageModelSlot* base = made.meshCount ? data->GetSlot(0, 0) : nullptr;
  // Maps a slot pointer to the mesh with the same index, which works because the mesh table
  // follows the slot order. The range check comes first, since the subtraction means something
  // only inside the slot array. A slot that produced no parts also gives null.
  const auto meshOf = [&](const StageModelSlot* slot) -> const StageMesh* {
    if (!slot || !base || slot < base || slot >= base + made.meshCount) return nullptr;
    const StageMesh* mesh = &made.meshes[slot - base];
    return mesh->parts ? mesh : nullptr;
  };
  for (u32 look = 0; look < 2; ++look)
    for (u32 r = 0; r < made.modelCount; ++r)
      if (const StageResourceBox* box = data->GetBox(look, r)) made.models[look][r] = MakeStageDrawModelRecord(*box, meshOf);

  // The lone default row must not be used as a limit: a part with detail index 3 would then be
  // refused, whereas 0 sends it to row 0.
  const u32 detailCount = made.defaultDetail ? 0 : made.detailCount;
  const StagePartRecord* records = set.GetPartRecords();
  for (u32 i = 0; i < made.instanceCount; ++i) {
    bool refused = false;
    made.instances[i] = MakeStageDrawInstanceRecord(records[i], made.modelCount, detailCount, &refused);
    made.refusedInstances += refused;
  }

  *tables = made;
  // These are views, not copies: they point into the tables that were just handed over and end
  // with them.
  sources->instances = {tables->instances, tables->instanceCount};
  sources->models[0] = {tables->models[0], tables->modelCount};
  sources->models[1] = {tables->models[1], tables->modelCount};
  sources->detail = {tables->detail, tables->detailCount};
  // Mode 0 only: the per-model table stays empty.
  sources->modelMeshes = {};
  return true;
}

// Brings the instance records up to date with the set they were built from and returns how many
// changed. Nothing is allocated, and the records stay where they are, so views of them remain
// valid.
u32 RefreshStageDrawInstances(const CStageObjectSet& set, StageDrawTables* tables) {
  assert(tables && tables->set == &set);
  const StagePartRecord* records = set.GetPartRecords();
  // Takes the smaller count, so neither the part records nor the instance table is overrun if the
  // two differ.
  const u32 count = set.GetPartCount() < tables->instanceCount ? set.GetPartCount() : tables->instanceCount;
  if (!records) return 0;
  const u32 detailCount = tables->defaultDetail ? 0 : tables->detailCount;
  u32 rewritten = 0;
  for (u32 i = 0; i < count; ++i) {
    const StagePartRecord& part = records[i];
    StageDrawInstanceRecord& kept = tables->instances[i];
    // The fields a frame can move; the definition and type copies (detail
    // index, second resource, distance flag, type flag copies) stay as the
    // build wrote them. A refused record is made again whole.
    if (kept.type != kNoInstanceType && kept.type == part.broken && kept.drawn == (part.hidden ? 0 : part.effectFlag) &&
        kept.playerFade[0] == part.value[0] && kept.playerFade[1] == part.value[1] && kept.fadeFactor == part.one &&
        std::memcmp(&kept.world, &part.world, sizeof kept.world) == 0 && kept.model == part.resource &&
        kept.detailScale == part.fadeLevel)
      continue;
    const StageDrawInstanceRecord now = MakeStageDrawInstanceRecord(part, tables->modelCount, detailCount);
    // Compared whole: both come from the same maker, padding included.
    if (std::memcmp(&now, &kept, sizeof now) == 0) continue;
    kept = now;
    ++rewritten;
  }
  return rewritten;
}

// Also serves a half-finished build, since each table is freed only if it was made.
void ReleaseStageDrawTables(orgl::IMemoryAllocator* allocator, StageDrawTables* tables) {
  assert(tables);
  // Tables that hold no memory are just reset, so in this case the allocator may be null.
  if (!tables->instances && !tables->models[0] && !tables->models[1] && !tables->meshes && !tables->parts &&
      !tables->draws && !tables->stageLists && !tables->detail) {
    *tables = StageDrawTables{};
    return;
  }
  assert(allocator);
  FreeDrawTable(allocator, &tables->instances);
  FreeDrawTable(allocator, &tables->models[0]);
  FreeDrawTable(allocator, &tables->models[1]);
  FreeDrawTable(allocator, &tables->meshes);
  FreeDrawTable(allocator, &tables->parts);
  FreeDrawTable(allocator, &tables->draws);
  FreeDrawTable(allocator, &tables->stageLists);
  FreeDrawTable(allocator, &tables->detail);
  *tables = StageDrawTables{};
}

// Drops the views and frees nothing. Goes together with releasing the tables, as the views would
// otherwise point at freed memory.
void ClearStageDrawSources(StageJobSources* sources) {
  assert(sources);
  sources->instances = {};
  sources->models[0] = sources->models[1] = {};
  sources->detail = {};
  sources->modelMeshes = {};
}
