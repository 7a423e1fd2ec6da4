/*
 * Reads a stage's object section in place and owns what gets built around it: model slots, draw
 * items, bounding boxes, attached models and a cloth pool. Create parses and checks the section;
 * SetSources, LoadModelFiles and FinishModels then follow in that order to fill the slots, and
 * Destroy undoes it all through Release. Type, model, part, anchor, light map and shape data stay
 * as pointers into the section, so its memory must outlive the object. Boxes point at slots by
 * level, and several levels may share one slot. Cloth nodes move between a free list and an active
 * list that are chained through the same link field.
 */
#include "game/stage/stage_object_data.h"

#include <algorithm>
#include <bit>
#include <cassert>
#include <cmath>
#include <cstring>
#include <new>

#include "engine/core/byte_order.h"
#include "engine/scene/scene.h"
#include "game/stage/stage.h"

namespace {

constexpr orgl::S_ALLOCATION_INFO kObjectDataInfo = orgl::AllocInfo(orgl::kAllocTagGame);
constexpr u32 kModelTableEntries = 5;
// About one thirtieth; ClothStepFor cuts longer steps to this.
constexpr f32 kMaxClothStep = 0.033333335f;
// An attached model whose half extent is no longer than this counts as having no box, and
// LoadAttachedFiles takes one from the model's own bounds.
constexpr f32 kAttachedBoxEpsilon = 1.1920929e-5f;

// A block of the section: from an offset to the section's end.
struct SectionBlock {
  const u8* data = nullptr;
  // An upper bound on what may be read, not the block's own length, since blocks that follow are
  // counted in as well.
  u64 size = 0;
};

// Absent and bad are kept apart because many callers accept a missing entry, while a table or
// offset that runs out of the block makes the whole reading fail.
enum class EntryState { kAbsent, kPresent, kBad };

// Entry k (from 1) of a container [u32 n][u32 offset[n]] over `block`;
// offsets are from the block's start, 0 meaning none.
EntryState ContainerEntry(const SectionBlock& block, u32 k, SectionBlock* out) {
  if (block.size < 4) return EntryState::kBad;
  // Held in 64 bits so that 4 + 4 * n cannot wrap for a huge count and slip past the size test.
  const u64 n = orgl::LoadLe32(block.data);
  if (4 + 4 * n > block.size) return EntryState::kBad;
  if (k == 0 || k > n) return EntryState::kAbsent;
  // The count fills the first word, so entry k's offset sits at byte 4 * k: entry 2 is read from
  // bytes 8 to 11.
  const u64 offset = orgl::LoadLe32(block.data + 4ull * k);
  if (offset == 0) return EntryState::kAbsent;
  if (offset >= block.size) return EntryState::kBad;
  *out = SectionBlock{block.data + offset, block.size - offset};
  return EntryState::kPresent;
}

// Yields 0 for a block too short to hold a count. It does not test that the offsets fit, so
// callers compare 4 + 4 * count with the size themselves before relying on it.
u32 ContainerCount(const SectionBlock& block) { return block.size >= 4 ? orgl::LoadLe32(block.data) : 0; }

// Records laid over the section are read in place: they must be aligned.
bool Aligned4(const u8* p) { return (reinterpret_cast<std::uintptr_t>(p) & 3) == 0; }

// Rebuilds the float from its little-endian bits, which avoids reading through a float pointer
// into the byte data.
f32 LoadF32(const u8* p) { return std::bit_cast<f32>(orgl::LoadLe32(p)); }

// Bytes of a collision shape block (header, types and shapes), 0 when it
// does not fit `available`.
u64 MeasureShapeBlock(const u8* p, u64 available) {
  if (available < 2) return 0;
  const u64 header = p[0];
  const u32 count = p[1];
  // The header holds its own length, the shape count and one type byte per shape; it may be longer
  // than that, but not shorter.
  if (header < 2 + u64{count} || header > available) return 0;
  u64 bytes = header;
  // Type 0 takes 32 bytes and other types 48. A header of 8 with types 0 and 1 measures 8 + 32 +
  // 48 = 88 bytes.
  for (u32 i = 0; i < count; ++i) bytes += p[2 + i] == 0 ? 32 : 48;
  return bytes <= available ? bytes : 0;
}

struct BoundsAccumulator {
  f32 min[3] = {0, 0, 0};
  f32 max[3] = {0, 0, 0};
  // While false, the first box added replaces the zeros above; merging with them would stretch the
  // result to include the origin.
  bool any = false;
  void Add(const f32* lo, const f32* hi) {
    for (u32 i = 0; i < 3; ++i) {
      min[i] = any ? std::fmin(min[i], lo[i]) : lo[i];
      max[i] = any ? std::fmax(max[i], hi[i]) : hi[i];
    }
    any = true;
  }
};

// Counts null mesh entries too and skips only null groups, exactly as BuildDrawItems walks them,
// so the item array sized from this total is filled without overrun.
u32 MeshCount(const orgl::CModelData& model) {
  const orgl::S_MODEL_MESH_GROUPS* groups = model.GetMeshGroups();
  if (!groups) return 0;
  u32 n = 0;
  for (u32 g = 0; g < groups->count; ++g)
    if (groups->groups[g]) n += groups->groups[g]->MeshCount();
  return n;
}

// A single non-empty set of the three is enough for LoadModelInto to ask for a cloth node.
bool CarriesCloth(const orgl::CModelData& model) {
  return model.GetNodeSets().count != 0 || model.GetVertexNodeSets().count != 0 ||
         model.GetSoftNodeSets().count != 0;
}

}  // namespace

// ---- Resource lists.

void AddRefResourceList(StageResourceList* list) {
  // Needed after a list is copied byte by byte, as in FinishModels: the copied pointers hold no
  // references of their own until this has run.
  if (!list) return;
  for (u32 i = 0; i < list->count; ++i)
    if (orgl::CResource* r = list->Items()[i]) orgl::AddResourceRef(r);
}

void ReleaseResourceList(StageResourceList* list) {
  if (!list) return;
  for (u32 i = 0; i < list->count; ++i) {
    orgl::CResource*& r = list->Items()[i];
    // The entry is cleared only when the last reference went. A resource still held elsewhere
    // leaves its pointer in the list, so a list must be released once per reference taken;
    // ReleaseSlot frees the list right after.
    if (r && orgl::ReleaseResourceRef(r) == 0) r = nullptr;
  }
}

// ---- Model store over a scene.

orgl::CDX11GraphicsDevice* CSceneStageModelStore::GetDevice() { return m_scene ? m_scene->m_device : nullptr; }

void CSceneStageModelStore::RegisterModel(orgl::CModelData* model) {
  // A mesh whose material the scene lacks keeps slot -1 and draws nothing.
  if (m_scene) (void)m_scene->ResolveModelParameterSlots(model, false);
}

// ---- Creation and reading.

StageObjectDataSource MakeObjectDataSource(const CStage& stage, const u8* section, u64 size) {
  return StageObjectDataSource{section, size, stage.m_stageNumber, stage.IsLoadingVariant()};
}

// Returns null when memory runs out or the section is malformed. A half-read object goes through
// Destroy, so each reading step must leave its members in a state Release can handle.
CStageObjectData* CStageObjectData::Create(const StageObjectDataSource& source, orgl::IMemoryAllocator* allocator) {
  assert(allocator);
  void* memory = allocator->AllocZeroed(sizeof(CStageObjectData), &kObjectDataInfo);
  if (!memory) return nullptr;
  auto* data = new (memory) CStageObjectData();
  // Set before reading, because ReadSection allocates through it and Destroy needs it even when
  // reading fails at the first test.
  data->m_allocator = allocator;
  if (!data->ReadSection(source)) {
    Destroy(data);
    return nullptr;
  }
  return data;
}

void CStageObjectData::Destroy(CStageObjectData* data) {
  if (!data) return;
  data->Release();
  // Fetched before the destructor runs, since the member may not be read once the object's
  // lifetime has ended.
  orgl::IMemoryAllocator* allocator = data->m_allocator;
  data->~CStageObjectData();
  allocator->Free(data);
}

// The zero fill matters: Release and ReleaseSlot take a null pointer to mean nothing to free,
// which is what lets them clean up after a partial read.
void* CStageObjectData::AllocZeroed(u64 bytes) { return m_allocator->AllocZeroed(bytes, &kObjectDataInfo); }

bool CStageObjectData::ReadSection(const StageObjectDataSource& source) {
  assert(!m_types && !m_slots && !m_motions && "read once, or after Release");
  const SectionBlock section{source.section, source.section ? source.size : 0};
  if (section.size < 4 || !Aligned4(section.data)) return false;
  SectionBlock types, models, resources, motions, attached, lightMaps;
  if (ContainerEntry(section, 2, &types) != EntryState::kPresent || !Aligned4(types.data)) return false;
  m_types = reinterpret_cast<const StageObjectType*>(types.data);
  // Counts the records that would fit up to the end of the section, so it can reach into data
  // behind the real types. FindTypeByClass therefore has a second stop condition based on the
  // model index.
  m_typeCount = static_cast<u32>(types.size / sizeof(StageObjectType));

  // Outside these stages, and in the loading variant, m_motions stays null.
  if (!source.loadingVariant && source.stageNumber < 75) {
    const EntryState state = ContainerEntry(section, 6, &motions);
    // An absent entry is accepted: the block keeps its null data and zero size, and Load is called
    // with those.
    if (state == EntryState::kBad) return false;
    void* memory = AllocZeroed(sizeof(PlacementMotionTable));
    if (!memory) return false;
    // Stored in the member before Load is tried, so that Release destroys and frees the table if
    // Load fails.
    m_motions = new (memory) PlacementMotionTable();
    if (!m_motions->Load(m_allocator, motions.data, motions.size)) return false;
  }

  const EntryState lightMapState = ContainerEntry(section, 8, &lightMaps);
  if (lightMapState == EntryState::kBad) return false;
  if (lightMapState == EntryState::kPresent && !ReadLightMaps(lightMaps.data, lightMaps.size)) return false;

  if (ContainerEntry(section, 3, &models) != EntryState::kPresent ||
      ContainerEntry(section, 4, &resources) != EntryState::kPresent ||
      ContainerEntry(section, 7, &attached) != EntryState::kPresent)
    return false;
  // Must come before the cloth pool and the attached lists, because it sets m_resourceCount, from
  // which both are sized.
  if (!ReadResources(resources.data, resources.size)) return false;
  if (!CreateClothPool()) return false;
  return ReadModelTable(models.data, models.size) && ReadAttached(attached.data, attached.size);
}

bool CStageObjectData::ReadLightMaps(const u8* block, u64 size) {
  if (size < 4) return false;
  const u32 count = orgl::LoadLe32(block);
  if (4 + 4ull * count > size) return false;
  m_lightMapPairs = block + 4;
  m_lightMapCount = count;
  // The last two entries are not slots: the first half of each supplies an extra light map value.
  // With a count of 10, slots 0 to 7 remain, entry 8 gives A and entry 9 gives B. A count below 2
  // keeps its entries as slots.
  if (count >= 2) {
    m_extraLightMapA = orgl::LoadLe16(m_lightMapPairs + 4ull * (count - 2));
    m_extraLightMapB = orgl::LoadLe16(m_lightMapPairs + 4ull * (count - 1));
    m_lightMapCount = count - 2;
  }
  return true;
}

// Each entry is two 16-bit values, intact then broken. For an index past the slots the outputs are
// left untouched.
bool CStageObjectData::GetLightMapSlot(u32 i, u16* intact, u16* broken) const {
  if (i >= m_lightMapCount) return false;
  *intact = orgl::LoadLe16(m_lightMapPairs + 4ull * i);
  *broken = orgl::LoadLe16(m_lightMapPairs + 4ull * i + 2);
  return true;
}

bool CStageObjectData::ReadResources(const u8* block, u64 size) {
  // One table, or a pair (intact, broken) of equal counts behind a 2.
  const SectionBlock whole{block, size};
  SectionBlock tables[2] = {whole, {}};
  m_paired = false;
  // A count of 2 is ambiguous, as a plain table of two resources has it too. It is read as a pair
  // only if both entries are present and, taken as containers, hold equal counts; otherwise the
  // two entries are treated as shape blocks.
  if (ContainerCount(whole) == 2) {
    SectionBlock a, b;
    if (ContainerEntry(whole, 1, &a) == EntryState::kPresent && ContainerEntry(whole, 2, &b) == EntryState::kPresent &&
        a.size >= 4 && b.size >= 4 && ContainerCount(a) == ContainerCount(b)) {
      tables[0] = a;
      tables[1] = b;
      m_paired = true;
    }
  }
  const u64 count = ContainerCount(tables[0]);
  // Also rejects a block shorter than four bytes, for which the count came out as 0.
  for (u32 t = 0; t < (m_paired ? 2u : 1u); ++t)
    if (4 + 4 * count > tables[t].size) return false;

  m_resourceCount = static_cast<u32>(count);
  if (count != 0) {
    m_slots = static_cast<StageModelSlot*>(AllocZeroed(count * kStageModelSlots * sizeof(StageModelSlot)));
    // Both looks get boxes even when the section has a single table; look 1 then simply has no
    // shapes.
    m_boxes[0] = static_cast<StageResourceBox*>(AllocZeroed(count * sizeof(StageResourceBox)));
    m_boxes[1] = static_cast<StageResourceBox*>(AllocZeroed(count * sizeof(StageResourceBox)));
    m_farModels = static_cast<StageModelSlot**>(AllocZeroed(count * sizeof(StageModelSlot*)));
    if (!m_slots || !m_boxes[0] || !m_boxes[1] || !m_farModels) return false;
  }
  for (u32 t = 0; t < (m_paired ? 2u : 1u); ++t) {
    for (u32 r = 0; r < count; ++r) {
      SectionBlock shape;
      const EntryState state = ContainerEntry(tables[t], r + 1, &shape);
      if (state == EntryState::kBad) return false;
      if (state == EntryState::kAbsent) continue;
      // Measured once here so that ComputeBox can later walk the shapes without checking bounds.
      const u64 bytes = MeasureShapeBlock(shape.data, shape.size);
      if (bytes == 0) return false;
      m_boxes[t][r].shapes = shape.data;
      m_boxes[t][r].shapeBytes = bytes;
    }
  }
  // No models are loaded yet, so these boxes cover the collision shapes alone. FinishModels
  // computes them again with the models included.
  for (u32 r = 0; r < count; ++r) {
    ComputeBox(0, r);
    ComputeBox(1, r);
  }
  return true;
}

// Joins the bounds of the models at the four levels with those of the collision shapes. A slot
// shared by several levels is added more than once, which does not change the result.
void CStageObjectData::ComputeBox(u32 look, u32 resource) {
  StageResourceBox& box = m_boxes[look][resource];
  BoundsAccumulator bounds;
  for (StageModelSlot* level : box.levels)
    if (level && level->model) bounds.Add(&level->model->GetBoundsMin().x, &level->model->GetBoundsMax().x);
  if (box.shapes) {
    const u8* p = box.shapes;
    // Shapes start right behind the header, whose length is its first byte.
    u64 at = p[0];
    for (u32 i = 0; i < p[1]; ++i) {
      f32 lo[3], hi[3];
      for (u32 k = 0; k < 3; ++k) {
        // Each shape begins with its lower corner, and the upper corner follows 16 bytes on.
        // Whatever a 48-byte shape holds beyond that is not used for the box.
        lo[k] = LoadF32(p + at + 4 * k);
        hi[k] = LoadF32(p + at + 16 + 4 * k);
      }
      bounds.Add(lo, hi);
      at += p[2 + i] == 0 ? 32 : 48;
    }
  }
  // With neither model nor shape the box collapses to a point at the origin.
  if (!bounds.any) {
    box.centre = {0.0f, 0.0f, 0.0f, 1.0f};
    box.halfExtent = {0.0f, 0.0f, 0.0f, 0.0f};
    return;
  }
  f32 c[3], h[3];
  for (u32 k = 0; k < 3; ++k) {
    c[k] = (bounds.min[k] + bounds.max[k]) * 0.5f;
    // Taken from the rounded centre rather than as half the difference. For bounds of 2 and 6 the
    // centre is 4 and the half extent 2.
    h[k] = bounds.max[k] - c[k];
  }
  box.centre = {c[0], c[1], c[2], 1.0f};
  box.halfExtent = {h[0], h[1], h[2], 0.0f};
}

// Makes one node per resource, a fixed limit shared by ordinary and attached models. When the
// nodes run out, AttachCloth returns null and the model loads without cloth.
bool CStageObjectData::CreateClothPool() {
  m_clothNodeCount = m_resourceCount;
  if (m_clothNodeCount == 0) return true;
  void* memory = m_allocator->AllocAligned(u64{m_clothNodeCount} * sizeof(CStageClothModel),
                                           alignof(CStageClothModel), &kObjectDataInfo);
  if (!memory) {
    m_clothNodeCount = 0;
    return false;
  }
  m_clothNodes = static_cast<CStageClothModel*>(memory);
  for (u32 i = 0; i < m_clothNodeCount; ++i) {
    CStageClothModel* node = new (&m_clothNodes[i]) CStageClothModel();
    // Nodes are pushed at the head, so the last one in the array is handed out first.
    node->m_poolNext = m_clothFreeHead;
    m_clothFreeHead = node;
  }
  return true;
}

// Expects exactly five entries and uses four: 1 is the model count, 2 the model records, 3 the
// part definitions and 5 the anchors. All arrays are checked against the section, then used in
// place.
bool CStageObjectData::ReadModelTable(const u8* block, u64 size) {
  const SectionBlock table{block, size};
  if (ContainerCount(table) != kModelTableEntries) return false;
  SectionBlock countBlock, records, parts, anchors;
  if (ContainerEntry(table, 1, &countBlock) != EntryState::kPresent || countBlock.size < 4) return false;
  const u64 modelCount = orgl::LoadLe32(countBlock.data);
  const EntryState recordState = ContainerEntry(table, 2, &records);
  const EntryState partState = ContainerEntry(table, 3, &parts);
  const EntryState anchorState = ContainerEntry(table, 5, &anchors);
  if (recordState == EntryState::kBad || partState == EntryState::kBad || anchorState == EntryState::kBad) return false;
  if (modelCount != 0 && (recordState != EntryState::kPresent || !Aligned4(records.data) ||
                          modelCount * sizeof(StageModelRecord) > records.size))
    return false;
  m_models = modelCount ? reinterpret_cast<const StageModelRecord*>(records.data) : nullptr;
  m_modelCount = static_cast<u32>(modelCount);
  // The part and anchor arrays are as long as the models' parts and those
  // parts' anchors reach; both must lie in the section.
  u64 partEnd = 0, anchorEnd = 0;
  // No part count is stored, so it is found from the furthest reach. Models starting at parts 0
  // and 3 with 3 and 2 parts need 5 definitions. A model without parts is skipped, so its
  // firstPart has no effect.
  for (u32 m = 0; m < m_modelCount; ++m)
    if (m_models[m].partCount) partEnd = std::max(partEnd, u64{m_models[m].firstPart} + m_models[m].partCount);
  if (partEnd != 0 && (partState != EntryState::kPresent || !Aligned4(parts.data) ||
                       partEnd * sizeof(StagePartDef) > parts.size))
    return false;
  m_parts = partEnd ? reinterpret_cast<const StagePartDef*>(parts.data) : nullptr;
  m_partCount = static_cast<u32>(partEnd);
  // Reads the part definitions, so it has to wait until their array has been checked above.
  for (u32 p = 0; p < m_partCount; ++p)
    if (m_parts[p].anchorCount)
      anchorEnd = std::max(anchorEnd, u64{m_parts[p].firstAnchor} + m_parts[p].anchorCount);
  if (anchorEnd != 0 && (anchorState != EntryState::kPresent || !Aligned4(anchors.data) ||
                         anchorEnd * sizeof(StageAnchor) > anchors.size))
    return false;
  m_anchors = anchorEnd ? reinterpret_cast<const StageAnchor*>(anchors.data) : nullptr;
  m_anchorCount = static_cast<u32>(anchorEnd);
  return true;
}

bool CStageObjectData::ReadAttached(const u8* block, u64 size) {
  const SectionBlock table{block, size};
  if (table.size < 4) return false;
  const u64 count = ContainerCount(table);
  if (4 + 4 * count > table.size) return false;
  if (m_resourceCount == 0) return true;
  m_attached = static_cast<AttachedList*>(AllocZeroed(u64{m_resourceCount} * sizeof(AttachedList)));
  if (!m_attached) return false;
  // The table may be shorter or longer than the resource list: resources beyond it keep an empty
  // list, and surplus entries are ignored.
  for (u32 r = 0; r < m_resourceCount && r < count; ++r) {
    SectionBlock list;
    const EntryState state = ContainerEntry(table, r + 1, &list);
    if (state == EntryState::kBad) return false;
    if (state == EntryState::kAbsent) continue;
    if (list.size < 4) return false;
    const u64 k = ContainerCount(list);
    if (4 + 4 * k > list.size) return false;
    if (k == 0) continue;
    auto* models = static_cast<StageAttachedModel*>(m_allocator->AllocAligned(
        k * sizeof(StageAttachedModel), alignof(StageAttachedModel), &kObjectDataInfo));
    if (!models) return false;
    // AllocAligned is used here for the alignment, so the memory is cleared by hand; empty slots
    // must read as null before a model is loaded into them.
    std::memset(static_cast<void*>(models), 0, k * sizeof(StageAttachedModel));
    // Recorded before the records are read, so that Release can free the array if one of them is
    // bad.
    m_attached[r] = AttachedList{static_cast<u32>(k), models};
    for (u32 i = 0; i < k; ++i) {
      SectionBlock record;
      // A record is 96 bytes: a 4x4 matrix in the first 64, the lower corner at 64 and the upper
      // corner at 80. Unlike a resource without a list, a missing record inside a list is an
      // error.
      if (ContainerEntry(list, i + 1, &record) != EntryState::kPresent || record.size < 96) return false;
      StageAttachedModel& a = models[i];
      for (u32 row = 0; row < 4; ++row)
        for (u32 col = 0; col < 4; ++col) a.local.m[row][col] = LoadF32(record.data + 16 * row + 4 * col);
      f32 c[4], h[4];
      for (u32 j = 0; j < 4; ++j) {
        const f32 lo = LoadF32(record.data + 64 + 4 * j), hi = LoadF32(record.data + 80 + 4 * j);
        c[j] = (lo + hi) * 0.5f;
        h[j] = hi - c[j];
      }
      a.centre = {c[0], c[1], c[2], c[3]};
      a.halfExtent = {h[0], h[1], h[2], h[3]};
    }
  }
  return true;
}

// ---- Sources and model files.

bool CStageObjectData::SetSources(IStageMaterialSource* materials, IStageModelStore* store,
                                  orgl::IMemoryAllocator* scratch) {
  // Refuses to replace sources still in use; FinishModels clears them and so makes a new call
  // possible. The pointers are borrowed and are not freed here.
  if (m_materials || m_store || m_scratch) return false;
  m_materials = materials;
  m_store = store;
  m_scratch = scratch;
  return true;
}

// Makes one item per mesh, in group order, and hands the array to the slot only once it is filled.
bool CStageObjectData::BuildDrawItems(StageModelSlot* slot) {
  orgl::CModelData* model = slot->model;
  const orgl::S_MODEL_MESH_GROUPS* groups = model->GetMeshGroups();
  const u32 total = MeshCount(*model);
  auto* items = static_cast<StageDrawItem*>(AllocZeroed(u64{total} * sizeof(StageDrawItem)));
  if (!items) return false;
  u32 n = 0;
  for (u32 g = 0; g < groups->count; ++g) {
    const orgl::S_MODEL_MESH_GROUP* group = groups->groups[g];
    if (!group) continue;
    for (u32 i = 0; i < group->MeshCount(); ++i) {
      const orgl::S_MODEL_MESH* mesh = group->Meshes()[i];
      StageDrawItem& item = items[n++];
      item.inputLayout = kStageDrawIndexNone;
      item.technique = kStageDrawIndexNone;
      // The groups before kind0 get 0 and the rest 1.
      item.groupFlag = g < groups->kind0 ? 0 : 1;
      item.mesh = mesh;
      item.drawWord = mesh ? mesh->kind : 0;
      // A null mesh, or one whose material slot is negative, still takes up an item, marked as
      // having no material.
      const i32 id = mesh ? mesh->resourceSlot : -1;
      if (id < 0) {
        item.material = kStageMaterialNone;
        continue;
      }
      item.material = static_cast<u8>(id);
      // Without a material source the item keeps its material number, but layout and technique
      // stay at none.
      if (!m_materials) continue;
      if (!m_materials->PrepareMesh(item.material, model, *mesh, &item.inputLayout, &item.technique)) {
        // A material that cannot be prepared is swapped for the fallback, so the mesh keeps a
        // usable number instead of failing the load.
        item.material = kStageMaterialFallback;
        (void)m_materials->PrepareMesh(kStageMaterialFallback, model, *mesh, &item.inputLayout, &item.technique);
      }
    }
  }
  slot->drawItems = items;
  slot->drawItemCount = n;
  return true;
}

bool CStageObjectData::LoadModelInto(orgl::IInputStream* stream, StageModelSlot* slot) {
  orgl::CModelData* model = orgl::CModelData::Load(stream, m_store->GetDevice(), m_allocator, nullptr);
  if (!model) return false;  // held with one reference
  // Done before the draw items are built, because BuildDrawItems reads the material slots that the
  // scene's store resolves on the meshes here.
  m_store->RegisterModel(model);
  // A file without meshes counts as a failure. The slot does not hold the model yet, so its
  // reference is dropped here; after the assignment below, ReleaseSlot does that.
  if (MeshCount(*model) == 0) {
    orgl::ReleaseResourceRef(model);
    return false;
  }
  slot->model = model;
  // May come back null when the pool is empty or Init fails; that does not fail the load.
  if (CarriesCloth(*model)) slot->cloth = AttachCloth(model);
  return BuildDrawItems(slot);
}

bool CStageObjectData::LoadAttachedFiles(const STBSectionRange& range, u32 resource) {
  CSTBSectionTable* files = CSTBSectionTable::Create(range, m_scratch);
  if (!files) return false;
  bool ok = true;
  const u32 count = GetAttachedCount(resource);
  // File i belongs to attached record i; files past the record count are ignored, and records
  // without a file keep an empty slot.
  for (u32 i = 0; ok && i < count && i < files->GetCount(); ++i) {
    if (!files->HasSection(i)) continue;
    StageAttachedModel& a = m_attached[resource].models[i];
    if (a.slot.model) continue;
    CSTBSectionStream stream(files->GetSectionRange(i));
    ok = LoadModelInto(&stream, &a.slot);
    if (!ok) break;
    const f32 h = std::sqrt(a.halfExtent.x * a.halfExtent.x + a.halfExtent.y * a.halfExtent.y +
                            a.halfExtent.z * a.halfExtent.z + a.halfExtent.w * a.halfExtent.w);
    // Without a usable box the record's matrix is replaced too: it becomes a pure translation to
    // the centre of the model's bounds, and the box is centred on that point. Bounds of 2 and 6 in
    // x give a translation of 4 and a half extent of 2.
    if (h <= kAttachedBoxEpsilon) {
      const orgl::S_FLOAT_VECTOR4& lo = a.slot.model->GetBoundsMin();
      const orgl::S_FLOAT_VECTOR4& hi = a.slot.model->GetBoundsMax();
      const f32 c[3] = {(lo.x + hi.x) * 0.5f, (lo.y + hi.y) * 0.5f, (lo.z + hi.z) * 0.5f};
      a.local = orgl::kIdentityMatrix;
      a.local.m[3][0] = c[0];
      a.local.m[3][1] = c[1];
      a.local.m[3][2] = c[2];
      a.centre = {0.0f, 0.0f, 0.0f, 1.0f};
      a.halfExtent = {hi.x - c[0], hi.y - c[1], hi.z - c[2], 0.0f};
    }
  }
  CSTBSectionTable::Destroy(files);
  return ok;
}

// The container lists kStageModelSlots entries per resource, optionally followed by one nested
// container of attached files per resource. When a file fails, loading stops and false is
// returned, but slots already filled stay filled until Release.
bool CStageObjectData::LoadModelFiles(const STBSectionRange& container) {
  if (!m_store || !m_scratch) return false;
  CSTBSectionTable* entries = CSTBSectionTable::Create(container, m_scratch);
  if (!entries) return false;
  // Bytes without entries are taken as malformed, whereas a container of size zero may pass with
  // nothing to load.
  if (container.size != 0 && entries->GetCount() == 0) {
    CSTBSectionTable::Destroy(entries);
    return false;
  }
  bool ok = true;
  const u64 slots = u64{m_resourceCount} * kStageModelSlots;
  for (u32 r = 0; ok && r < m_resourceCount; ++r) {
    for (u32 s = 0; ok && s < kStageModelSlots; ++s) {
      const u64 entry = u64{r} * kStageModelSlots + s;
      if (entry >= entries->GetCount() || !entries->HasSection(static_cast<u32>(entry))) continue;
      StageModelSlot* slot = GetSlot(r, s);
      // A filled slot is kept, so a further call only fills the gaps.
      if (slot->model) continue;
      CSTBSectionStream stream(entries->GetSectionRange(static_cast<u32>(entry)));
      ok = LoadModelInto(&stream, slot);
      if (ok) LinkModelSlot(r, s, slot);
    }
  }
  // The attached files are recognised only by the exact total: 10 resources need 10 *
  // kStageModelSlots + 10 entries. Any other count leaves them out without an error.
  if (ok && entries->GetCount() == slots + m_resourceCount) {
    for (u32 r = 0; ok && r < m_resourceCount; ++r) {
      const u32 entry = static_cast<u32>(slots + r);
      if (GetAttachedCount(r) == 0 || !entries->HasSection(entry)) continue;
      ok = LoadAttachedFiles(entries->GetSectionRange(entry), r);
    }
  }
  CSTBSectionTable::Destroy(entries);
  return ok;
}

void CStageObjectData::SetLevel(u32 look, u32 resource, u32 level, StageModelSlot* p) {
  StageResourceBox& box = m_boxes[look][resource];
  StageModelSlot* old = box.levels[level];
  // Levels that shared the old slot follow the change until one differs. Setting level 0 to A in
  // an empty box gives A A A A; then level 2 to B gives A A B B; then level 1 to C gives A C B B.
  // The old pointer is compared before it is overwritten.
  if (level < 3 && box.levels[level + 1] == old) SetLevel(look, resource, level + 1, p);
  // The far model tracks level 2 of look 0 for as long as the two are equal; both start as null,
  // so the first link sets it.
  if (look == 0 && level == 2 && m_farModels[resource] == old) m_farModels[resource] = p;
  box.levels[level] = p;
}

void CStageObjectData::LinkModelSlot(u32 resource, u32 slot, StageModelSlot* p) {
  // Slots 0 to 3 are the levels of look 0 and 4 to 7 those of look 1, so slot 6 becomes look 1,
  // level 2. Higher slots are not linked to a box.
  if (resource >= m_resourceCount || slot >= 8) return;
  SetLevel(slot / 4, resource, slot % 4, p);
}

// Ends loading: LoadModelFiles refuses to run after this until sources are set again. Boxes are
// recomputed with the loaded models, and a level 3 that only borrows a nearer level's slot is
// given a copy of its own where possible.
void CStageObjectData::FinishModels() {
  m_materials = nullptr;
  m_store = nullptr;
  m_scratch = nullptr;
  for (u32 r = 0; r < m_resourceCount; ++r) {
    for (u32 look = 0; look < 2; ++look) {
      ComputeBox(look, r);
      StageModelSlot* slot = GetSlot(r, 4 * look + 3);
      StageModelSlot* level3 = m_boxes[look][r].levels[3];
      // Nothing to do if slot 3 or 7 has its own file, or if the level has no model that can be
      // drawn.
      if (slot->model || !level3 || level3 == slot || !level3->model || level3->drawItemCount == 0) continue;
      orgl::CModelData* copy = orgl::CModelData::Clone(level3->model);
      if (!copy) continue;  // held with one reference
      auto* items = static_cast<StageDrawItem*>(AllocZeroed(u64{level3->drawItemCount} * sizeof(StageDrawItem)));
      StageResourceList* textures = nullptr;
      if (level3->textures) {
        const u64 bytes = StageResourceList::Bytes(level3->textures->count);
        textures = static_cast<StageResourceList*>(AllocZeroed(bytes));
        if (textures) {
          std::memcpy(static_cast<void*>(textures), level3->textures, bytes);
          // The bytes just copied include resource pointers, so the copy needs its own references,
          // which ReleaseSlot later gives back.
          AddRefResourceList(textures);
        }
      }
      if (!items || (level3->textures && !textures)) {
        if (items) m_allocator->Free(items);
        orgl::ReleaseResourceRef(copy);
        continue;
      }
      std::memcpy(items, level3->drawItems, u64{level3->drawItemCount} * sizeof(StageDrawItem));
      slot->model = copy;
      slot->ownsCopy = 1;
      slot->drawFlag = level3->drawFlag;
      slot->drawItems = items;
      slot->drawItemCount = level3->drawItemCount;
      slot->textures = textures;
      // Switched over last, so the box goes on using the borrowed slot whenever a copy could not
      // be made.
      m_boxes[look][r].levels[3] = slot;
    }
  }
}

// ---- Release.

void CStageObjectData::ReleaseSlot(StageModelSlot* slot) {
  // Cloth goes first, since the node was set up on this model and must let go of its data before
  // the slot's model reference is dropped.
  if (slot->cloth) DetachCloth(slot->cloth);
  if (slot->textures) {
    ReleaseResourceList(slot->textures);
    m_allocator->Free(slot->textures);
  }
  if (slot->drawItems) m_allocator->Free(slot->drawItems);
  if (slot->model) orgl::ReleaseResourceRef(slot->model);
  *slot = StageModelSlot{};
}

// Slots and attached models are released before the pool because their cloth nodes return to it,
// and m_resourceCount is cleared only after the loops that depend on it. Pointers end up null, so
// a repeated call finds nothing to free.
void CStageObjectData::Release() {
  if (m_slots)
    for (u64 i = 0; i < u64{m_resourceCount} * kStageModelSlots; ++i) ReleaseSlot(&m_slots[i]);
  if (m_attached) {
    for (u32 r = 0; r < m_resourceCount; ++r) {
      for (u32 i = 0; i < m_attached[r].count; ++i) ReleaseSlot(&m_attached[r].models[i].slot);
      if (m_attached[r].models) m_allocator->Free(m_attached[r].models);
    }
    m_allocator->Free(m_attached);
  }
  m_attached = nullptr;
  if (m_clothNodes) {
    while (m_clothActiveHead) DetachCloth(m_clothActiveHead);
    // The nodes were built by placement new in raw memory, so their destructors have to be called
    // by hand before it is freed.
    for (u32 i = 0; i < m_clothNodeCount; ++i) m_clothNodes[i].~CStageClothModel();
    m_allocator->Free(m_clothNodes);
  }
  m_clothNodes = m_clothFreeHead = m_clothActiveHead = m_clothActiveTail = nullptr;
  m_clothNodeCount = m_clothActiveCount = 0;
  for (void* p : {static_cast<void*>(m_slots), static_cast<void*>(m_boxes[0]), static_cast<void*>(m_boxes[1]),
                  static_cast<void*>(m_farModels)})
    if (p) m_allocator->Free(p);
  m_slots = nullptr;
  m_boxes[0] = m_boxes[1] = nullptr;
  m_farModels = nullptr;
  m_resourceCount = 0;
  if (m_motions) {
    m_motions->~PlacementMotionTable();
    m_allocator->Free(m_motions);
    m_motions = nullptr;
  }
  // These point into the section, so they are dropped and not freed.
  m_models = nullptr;
  m_parts = nullptr;
  m_anchors = nullptr;
  m_types = nullptr;
  m_modelCount = m_partCount = m_anchorCount = m_typeCount = 0;
  m_lightMapPairs = nullptr;
  m_lightMapCount = 0;
  m_extraLightMapA = m_extraLightMapB = 0;
}

// ---- Cloth pool.

CStageClothModel* CStageObjectData::AttachCloth(orgl::CModelData* model) {
  CStageClothModel* node = m_clothFreeHead;
  if (!node) return nullptr;
  m_clothFreeHead = node->m_poolNext;
  node->m_poolNext = nullptr;
  // Appended at the tail, so the active order is the order of attaching, which the indices of
  // GetActiveCloth and SetClothParam follow.
  if (m_clothActiveTail)
    m_clothActiveTail->m_poolNext = node;
  else
    m_clothActiveHead = node;
  m_clothActiveTail = node;
  ++m_clothActiveCount;
  // Set before Init, because DetachCloth asserts it when a failed Init sends the node back.
  node->m_poolFlag = 1;
  if (!node->Init(m_allocator, model)) {
    DetachCloth(node);
    return nullptr;
  }
  return node;
}

void CStageObjectData::DetachCloth(CStageClothModel* node) {
  assert(node && node->m_poolFlag);
  node->ReleaseModelData();
  CStageClothModel* previous = nullptr;
  // The list is singly linked, so the walk is needed to find the node before this one. Active
  // nodes behind the removed one move down by one index.
  for (CStageClothModel* n = m_clothActiveHead; n; previous = n, n = n->m_poolNext) {
    if (n != node) continue;
    (previous ? previous->m_poolNext : m_clothActiveHead) = node->m_poolNext;
    if (m_clothActiveTail == node) m_clothActiveTail = previous;
    --m_clothActiveCount;
    break;
  }
  node->m_poolFlag = 0;
  // Cleared so that the next model given this node does not inherit its parameter.
  node->m_param = 0;
  node->m_poolNext = m_clothFreeHead;
  m_clothFreeHead = node;
}

// Returns null for an index at or past the number of active nodes.
CStageClothModel* CStageObjectData::GetActiveCloth(u32 index) const {
  CStageClothModel* n = m_clothActiveHead;
  for (u32 i = 0; n && i < index; ++i) n = n->m_poolNext;
  return n;
}

void CStageObjectData::SetClothWind(const orgl::S_FLOAT_VECTOR4& wind) {
  for (CStageClothModel* n = m_clothActiveHead; n; n = n->m_poolNext)
    if (orgl::CClothObjectSet* set = n->GetClothSet()) set->SetVectorAll(wind);
  m_clothWind = wind;
}

// Returns 0 when the stored wind is exactly zero in all four components, so the cloth does not
// advance in time. Otherwise a step of 0.05 is cut to about 0.0333 and one of 0.016 passes
// unchanged.
f32 CStageObjectData::ClothStepFor(f32 step) const {
  const orgl::S_FLOAT_VECTOR4& w = m_clothWind;
  if (w.x == 0.0f && w.y == 0.0f && w.z == 0.0f && w.w == 0.0f) return 0.0f;
  return std::fmin(step, kMaxClothStep);
}

void CStageObjectData::UpdateCloth(f32 step) {
  const f32 s = ClothStepFor(step);
  for (CStageClothModel* n = m_clothActiveHead; n; n = n->m_poolNext) n->StepCloth(s);
}

void CStageObjectData::SetClothParam(u32 index, u8 value) {
  if (CStageClothModel* n = GetActiveCloth(index)) n->m_param = value;
}

// ---- Look-ups.

void CStageObjectData::SetModelDrawFlag(u32 model, u8 flag) {
  const StageModelRecord* record = GetModel(model);
  if (!record) return;
  for (u32 p = 0; p < record->partCount; ++p) {
    StageModelSlot* first = GetSlot(m_parts[record->firstPart + p].resource, 0);
    if (!first) continue;
    // Covers only look 0, whose four levels lie next to each other from slot 0; the slots of look
    // 1 keep their flags.
    for (u32 level = 0; level < 4; ++level) first[level].drawFlag = flag;
  }
}

u32 CStageObjectData::FindTypeByClass(const StageObjectClass* classes, u32 classCount, StageObjectType* out, u32 kind,
                                      i8 parameter) const {
  // Widened with its sign, so a parameter of -1 matches a class that stores 0xFFFFFFFF.
  const u32 wanted = static_cast<u32>(static_cast<i32>(parameter));
  for (u32 i = 0; i < m_typeCount; ++i) {
    const StageObjectType& type = m_types[i];
    const StageObjectClass* c = type.classIndex < classCount ? &classes[type.classIndex] : nullptr;
    if (c && c->kind == kind && c->parameter == wanted) {
      if (out) *out = type;
      return i;
    }
    // The type naming the last model ends the search, as m_typeCount may run past the real types.
    // The signed 64-bit comparison keeps a model count of 0 from wrapping round when 1 is taken
    // off.
    if (static_cast<i64>(type.modelIndex) >= static_cast<i64>(m_modelCount) - 1) break;
  }
  // A failed search gives type 0 and index 0, which a caller cannot tell from a match at index 0
  // by the return value.
  if (out && m_typeCount) *out = m_types[0];
  return 0;
}

// ---- Small operations of the objects and the draw.

const StageAnchor* GetPartFirstAnchor(const CStageObjectData& data, u32 model, u32 part) {
  const StageModelRecord* record = data.GetModel(model);
  if (!record || part >= record->partCount) return nullptr;
  const StagePartDef* parts = data.GetPartDefs() + record->firstPart;
  u64 index = 0, total = 0;
  for (u32 p = 0; p < record->partCount; ++p) {
    // Sums the anchors of the earlier parts. With counts 2, 0 and 3, part 2 starts 2 anchors after
    // part 0's first, and part 1 yields null because it has none.
    if (p < part) index += parts[p].anchorCount;
    total += parts[p].anchorCount;
  }
  if (parts[part].anchorCount == 0 || index >= total) return nullptr;
  // The object's anchors run on from part 0's first.
  const u64 at = u64{parts[0].firstAnchor} + index;
  return at < data.GetAnchorCount() ? data.GetAnchors() + at : nullptr;
}

void GetStageInstanceTransform(StageInstanceRecord* records, u32 count, u32 index, const CStageObjectData& data,
                               orgl::S_FLOAT_VECTOR4 out[3]) {
  assert(records && index < count);
  StageInstanceRecord& r = records[index];
  // A record with a source matrix is refreshed on each call; one without keeps the matrix it
  // already has.
  if (r.source) r.matrix = *r.source;
  const orgl::S_FLOAT_MATRIX44& m = r.matrix;
  // The attached model's translation serves as the pivot; if no attached model is found it stays
  // zero and the matrix is used as it is.
  f32 o[3] = {0.0f, 0.0f, 0.0f};
  if (const StageAttachedModel* origin = data.GetAttached(r.lightMapSlot, r.subIndex))
    for (u32 k = 0; k < 3; ++k) o[k] = origin->local.m[3][k];
  f32* rows[3] = {&out[0].x, &out[1].x, &out[2].x};
  for (u32 i = 0; i < 3; ++i) {
    rows[i][0] = m.m[0][i];
    rows[i][1] = m.m[1][i];
    rows[i][2] = m.m[2][i];
    // The output is the matrix transposed into three rows, with the translation in the fourth
    // column. Taking off the rotated pivot makes the pivot land on the instance position: without
    // rotation, a pivot at x = 4 and a position of 10 store 6, and 4 + 6 = 10.
    rows[i][3] = m.m[3][i] - (o[0] * m.m[0][i] + o[1] * m.m[1][i] + o[2] * m.m[2][i]);
  }
  // Counts the fetches, so calling this changes the record even when the matrix does not.
  ++r.useCount;
}
