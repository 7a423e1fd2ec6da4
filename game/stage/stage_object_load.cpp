// The stage's header parts (route grid, map data, wall grid, object set-up,
// scene builder) and its objects step (textures, model files, resource list,
// rivers, grass, sway, light lists, volume grid, light map, effect
// placements), what they release at shut-down, and the accessors over them.
#include <cassert>
#include <cstring>

#include "engine/collision/height_map.h"
#include "engine/core/system.h"
#include "engine/gfx/texture_set.h"
#include "engine/scene/terrain.h"
#include "game/data/campaign_data.h"
#include "game/data/game_data_files.h"
#include "game/data/names.h"
#include "game/stage/route_grid.h"
#include "game/stage/stage_culling.h"
#include "game/stage/stage_draw_list_set.h"
#include "game/stage/stage_file_reader.h"
#include "game/stage/stage_flow.h"
#include "game/stage/stage_ground.h"
#include "game/stage/stage_grass.h"
#include "game/stage/stage_job_posts.h"
#include "game/stage/stage_jobs.h"
#include "game/stage/stage_load.h"
#include "game/stage/stage_map.h"
#include "game/stage/stage_material_table.h"
#include "game/stage/stage_object_data.h"
#include "game/stage/stage_object_record_table.h"
#include "game/stage/stage_object_set.h"
#include "game/stage/stage_object_tables.h"
#include "game/stage/stage_object_worker.h"
#include "game/stage/stage_records.h"
#include "game/stage/stage_scene_builder.h"
#include "game/stage/stage_sweep.h"
#include "game/stage/stage_visibility_source.h"
#include "game/stage/stage_terrain.h"
#include "game/stage/stage_timelines.h"
#include "game/stage/stage_wall_grid.h"

CStageWallGrid* g_pStageWallGrid = nullptr;

namespace {

// Data file ids of the environment textures. Slots 0 and 1 and the stage textures add a number to
// the base, while slot 3 is a fixed file.
constexpr u32 kEnvironmentTextureBase = 7206;
constexpr u32 kEnvironmentTextureSlot3 = 7244;
constexpr u64 kNoSize = 0;

// Entry k of a block that starts with [u32 count][u32 offset...], offsets from
// the block's start; the entry runs to the block's end (its readers check
// their own bounds). False when the block has no such entry or the table
// does not fit.
bool BlockEntry(u8* block, u64 size, u32 k, u8** out, u64* outSize) {
  // Eight bytes hold the count and one offset, the smallest block that can have an entry. On any
  // false return the two outputs keep their old values, so callers must test the result before
  // they use them.
  if (!block || size < 8) return false;
  const u64 count = orgl::LoadLe32(block);
  // Entries count from 1, because word 0 is the count. Entry 5 has its offset at bytes 20 to 23,
  // so the size must be at least 4 + 4 * 5 = 24. The sum is done in 64 bits so that a large k
  // cannot wrap past the test.
  if (k == 0 || k > count || 4 + 4 * u64{k} > size) return false;
  const u64 offset = orgl::LoadLe32(block + 4 * k);
  // An offset of 0 would point at the count itself, so it marks an absent entry. An offset equal
  // to the size is refused too, which leaves at least one byte in an accepted entry.
  if (offset == 0 || offset >= size) return false;
  *out = block + offset;
  *outSize = size - offset;
  return true;
}

// Stages 70 to 74 get no default environment textures and no slot 3 file, but they do get a sway
// set.
bool IsBoxStage(u32 stage) { return stage >= 70 && stage <= 74; }

// Heap for data that is needed only while loading, plus the override's grass. The fallback serves
// when there is no file source or the source has no heap.
orgl::IMemoryAllocator* FileHeapOr(orgl::IMemoryAllocator* fallback) {
  IGameDataFileSource* source = GetGameDataFileSource();
  return source && source->GetFileHeap() ? source->GetFileHeap() : fallback;
}

// Drops one reference and clears the pointer, so a second call on the same slot does nothing. The
// release paths rely on this to run over slots that were never filled.
void ReleaseTextureSet(orgl::CDX11TexContext** set) {
  if (*set) orgl::ReleaseResourceRef(*set);
  *set = nullptr;
}

// A whole data file made into a texture set; null when either fails.
orgl::CDX11TexContext* LoadTextureFile(orgl::CDX11GraphicsDevice* device, u32 fileId) {
  IGameDataFileSource* source = GetGameDataFileSource();
  if (!source) return nullptr;
  orgl::IMemoryAllocator* heap = source->GetFileHeap();
  u32 size = 0;
  void* bytes = source->LoadLinkDataFile(fileId, heap, &size, true);
  if (!bytes) return nullptr;
  // The file bytes go back to the heap they were loaded into whether or not the set could be made,
  // so a null set leaks nothing.
  orgl::CDX11TexContext* set = orgl::LoadTextureSetFromMemory(device, bytes, size, 0);
  heap->Free(bytes);
  return set;
}

// Objects' textures: anisotropic filters with the low 10 bits kept, address
// mode 2, then the filter setting.
void PrepareObjectTextures(orgl::CDX11TexContext* set) {
  for (i32 i = 0; i < set->GetCount(); ++i) {
    orgl::S_TEXTURE_BINDING* texture = set->GetSlot(i);
    // An empty slot or one marked as having no sampler is left alone. Rewriting its key would turn
    // the marker into what looks like a real sampler key.
    if (!texture || texture->samplerKey == orgl::kNoSamplerKey) continue;
    u64 key = texture->samplerKey;
    // Only the low 16 bits change. Bits 0 to 9 are kept, bits 10 to 15 are replaced by 0xA800, and
    // the next line then forces the lowest three bits to 010. A low word of 0x1234 becomes 0x0234,
    // then 0xAA34, and ends as 0xAA32.
    key = (key & ~u64{0xFFFF}) | (key & 0x3FF) | 0xA800;
    key = (key & ~u64{0x5}) | 0x2;
    texture->samplerKey = key;
  }
  orgl::ApplyTexFilterSetting(set);
}

}  // namespace

// ---- Header parts ------------------------------------------------------------------------------

bool CStage::LoadHeaderParts() {
  // Sub-blocks are read in an order that matters: the first sets the map extent that the ground
  // grid, the object set and the scene builder take their size from. A missing sub-block is
  // skipped, while one that is present but cannot be loaded fails the step. Parts made before a
  // failure stay in their members, where ReleaseObjects finds them.
  assert(m_headerBlock && m_fileReader);
  u8* const block = static_cast<u8*>(m_headerBlock);
  const u64 size = m_headerSize;
  u8* entry = nullptr;
  u64 entrySize = kNoSize;

  // Route grid: the map gives the extent the map data and the objects' grid use.
  CStageMap* map = m_stageMap ? m_stageMap : CStageMap::Get();
  if (map && BlockEntry(block, size, 1, &entry, &entrySize)) {
    map->CreateRouteGrid(entry, entrySize, m_stageNumber);
    m_routeGridMap = map;  // the grid reads the header block: emptied before it goes
    if (CRouteGrid* grid = map->GetRouteGrid()) {
      grid->SetStageQuery(&m_routeQuery);
      u32 bounds[4];
      grid->GetBounds(bounds);
      // The route grid's bounds are scaled by ten in each direction. Bounds of (2, 3) to (34, 27)
      // give a width of 320 and a height of 240. The result is stored in 16 bits, so a span may be
      // at most 6553. Without a route grid the reader's extent stays as it was.
      m_fileReader->m_mapWidth = static_cast<u16>((bounds[2] - bounds[0]) * 10);
      m_fileReader->m_mapHeight = static_cast<u16>((bounds[3] - bounds[1]) * 10);
    }
  }
  if (BlockEntry(block, size, 2, &entry, &entrySize)) {
    // Loading the header parts a second time needs ReleaseObjects in between, since this pointer
    // is the sole owner of the grid.
    assert(!m_mapData);
    m_mapData = CreateGroundAttributeGrid(m_allocator, entry, entrySize, m_fileReader->m_mapWidth,
                                          m_fileReader->m_mapHeight);
    if (!m_mapData) return false;
    // m_grid is a second pointer to the same grid, not an owner. ReleaseObjects clears it, and the
    // map's cell map, before the grid is destroyed.
    m_grid = m_mapData;
    if (map) (void)map->SetStageCellMap(m_mapData);
  }
  if (m_wallGrid && BlockEntry(block, size, 3, &entry, &entrySize)) {
    if (!m_wallGrid->SetCells(entry, entrySize)) return false;
  }
  if (IsLoadAborted()) return false;

  // Object set-up from sub-block 5 (skipped without it).
  u8* objects = nullptr;
  u64 objectsSize = kNoSize;
  // From here on the offsets are relative to sub-block 5, which is itself a block with a count and
  // an offset table. That is why BlockEntry can be used on it again for the shape tables.
  if (BlockEntry(block, size, 5, &objects, &objectsSize)) {
    if (!LoadEnvironmentTextures()) return false;
    assert(!m_objectData[0] && !m_objectSets[0]);
    m_objectData[0] = CStageObjectData::Create(MakeObjectDataSource(*this, objects, objectsSize), m_allocator);
    if (!m_objectData[0]) return false;
    // The flag records that this stage made the object data. ReleaseObjects destroys slot 0 only
    // when it is set, so it goes up right after the creation and a later failure in this method
    // still gets cleaned up.
    m_madeParts |= kMadeObjectData;
    // The material table before the models: their draw items take their
    // shaders from it. Without one the stage loads on with no materials.
    if (!m_materialTable && m_objectServices.createMaterials)
      m_materialTable = m_objectServices.createMaterials(m_allocator);
    // No model store is not an error: the object data then simply gets no sources, and LoadObjects
    // skips the model files on the same condition.
    if (m_objectServices.modelStore &&
        !m_objectData[0]->SetSources(m_materialTable, m_objectServices.modelStore, FileHeapOr(m_allocator)))
      return false;
    RefreshObjectDrawData();
    u8* shapes = nullptr;
    u64 shapeSize = kNoSize;
    // Shape tables go into the wall grid before the object set is created, because the set
    // receives the wall grid as its collision.
    if (m_wallGrid && BlockEntry(objects, objectsSize, 5, &shapes, &shapeSize) &&
        !m_wallGrid->LoadShapeTables(shapes, shapeSize, m_allocator))
      return false;
    if (!m_objectTables) {
      // Built in memory from m_allocator and given back with a plain Free in ReleaseObjects, with
      // no destructor call. A member that needs destruction would have to change that release as
      // well. Without info tables the stage gets an empty set of tables instead of none.
      void* memory = m_allocator->Alloc(sizeof(CStageObjectTables), &orgl::kAllocInfoGame);
      if (!memory) return false;
      m_objectTables = new (memory) CStageObjectTables(m_infoTables ? MakeStageObjectTables(*m_infoTables)
                                                                    : CStageObjectTables{});
    }
    StageObjectSetSource source;
    source.section = objects;
    source.size = objectsSize;
    source.stage = this;
    source.data = m_objectData[0];
    source.tables = m_objectTables;
    source.collision = m_wallGrid;
    const CStageObjectData* data = m_objectData[0];
    const CStageObjectTables* tables = m_objectTables;
    // Looks up a type's index by its class and parameter; the type record that the search fills in
    // is dropped. The parameter is read as signed, so a byte of 0xFF searches for -1. Both
    // pointers are captured by value, so the callback does not hang on this method's locals.
    source.findType = [data, tables](u8 kind, u8 parameter) -> u16 {
      StageObjectType type{};
      return static_cast<u16>(data->FindTypeByClass(tables->classes, tables->classCount, &type, kind,
                                                    static_cast<i8>(parameter)));
    };
    source.gridWidth = m_fileReader->m_mapWidth;
    source.gridHeight = m_fileReader->m_mapHeight;
    source.flowState = GetStageFlowState();
    m_objectSets[0] = CStageObjectSet::Create(source, m_allocator);
    if (!m_objectSets[0]) return false;
    m_madeParts |= kMadeObjects;
    m_objectSets[0]->ResetPlacements();
    // The sweeps take the default set; an event scene's own stage leaves the
    // battle stage's grids in place (as with the wall grid).
    const SStageSweepGrids& published = GetStageSweepGrids();
    if (!published.stage || published.stage == this) PublishStageGrids();
    // Must exist before CreateSceneBuilder runs, which copies the table's view into the job
    // sources.
    if (!m_recordTable) m_recordTable = CStageObjectRecordTable::Create(kStageObjectRecordCount, m_allocator);
    if (!m_recordTable) return false;
  }
  if (IsLoadAborted()) return false;
  return CreateSceneBuilder();
}

// Fills up to three slots with data files. With a scenario record, slots 0 and 1 come from two of
// its bytes; without one, an ordinary stage uses the base file and the one after it. A box stage
// without a record loads nothing and still succeeds.
bool CStage::LoadEnvironmentTextures() {
  const u32 scenario = GetCurrentScenarioId();
  u32 files[3] = {0, 0, 0};
  // The id is compared with kScenarioNone before the lookup, so "no scenario" takes the default
  // branch, as does an id that has no record.
  if (const S_SCENARIO_RECORD* record = scenario < kScenarioNone ? g_ScenarioTable.GetRecord(scenario) : nullptr) {
    static_assert(sizeof(S_SCENARIO_RECORD) > 53, "the scenario's texture bytes sit at 48 and 53");
    const u8* bytes = reinterpret_cast<const u8*>(record);
    // Only the character '0' is folded to zero; other bytes are added as they are. '0' gives file
    // 7206 and a byte of 3 gives 7209, but the character '1' has the value 49 and gives 7255.
    const auto number = [](u8 b) -> u32 { return b == '0' ? 0 : b; };
    files[0] = kEnvironmentTextureBase + number(bytes[48]);
    files[1] = kEnvironmentTextureBase + number(bytes[53]);
  } else if (!IsBoxStage(m_stageNumber)) {
    files[0] = kEnvironmentTextureBase;
    files[1] = kEnvironmentTextureBase + 1;
  }
  if (!IsBoxStage(m_stageNumber)) files[2] = kEnvironmentTextureSlot3;
  for (u32 i = 0; i < 3; ++i) {
    // File 0 means that the slot has no file: it keeps whatever it holds. For the other slots the
    // old set is released first, so a failed load leaves that slot empty.
    if (files[i] == 0) continue;
    ReleaseTextureSet(&m_environmentTextures[i]);
    m_environmentTextures[i] = LoadTextureFile(m_device, files[i]);
    if (!m_environmentTextures[i]) return false;
  }
  return true;
}

// Builds the visibility pipeline from the bottom up: job manager, two culling results and draw
// list sets, job sources, posts, visibility source, and last the builder that is handed them. A
// builder that exists already makes the call a no-op. On failure the finished pieces stay in their
// members for ReleaseObjects.
bool CStage::CreateSceneBuilder() {
  if (m_sceneBuilder) return true;
  orgl::CDX11System* system = orgl::g_pSystem;
  if (!system) return true;  // no engine: the stage builds no views
  m_jobManager = CStageJobManager::Create(m_allocator, system, StageVisibilityJobKinds(), m_jobPool);
  if (!m_jobManager) return false;
  const u16 rows = m_fileReader ? m_fileReader->m_mapHeight : 0;
  const u16 columns = m_fileReader ? m_fileReader->m_mapWidth : 0;
  for (u32 p = 0; p < 2; ++p) {
    // At least one row is asked for even when the map extent is unknown. The job sources still get
    // the true row count, which is then 0.
    m_cullingResults[p] = CStageCullingResult::Create(nullptr, rows ? rows : 1, m_allocator);
    m_drawListSets[p] = CStageDrawListSet::Create(CStageDrawListSet::kGatheredCapacity,
                                                  CStageDrawListSet::kCulledCapacity,
                                                  CStageDrawListSet::kDrawItemCapacity, m_allocator);
    if (!m_cullingResults[p] || !m_drawListSets[p]) return false;
  }
  void* memory = m_allocator->Alloc(sizeof(StageJobSources), &orgl::kAllocInfoGame);
  if (!memory) return false;
  m_jobSources = new (memory) StageJobSources{};
  m_jobSources->rowCount = rows;
  // The row spans belong to the culling results, so those must outlive the job sources.
  // ReleaseObjects frees the sources first.
  for (u32 p = 0; p < 2; ++p) m_jobSources->rowSpans[p] = m_cullingResults[p]->GetRowSpans();
  // The braces above leave the head at its default value. The end marker is what makes the global
  // list start out empty.
  m_jobSources->indexes.globalHead = kStageListEnd;
  if (m_recordTable) m_jobSources->freeObjects = m_recordTable->View();
  // The object tables come once the objects step has loaded the models.
  memory = m_allocator->Alloc(sizeof(CStageJobPosts), &orgl::kAllocInfoGame);
  if (!memory) return false;
  // The posts are handed the manager, the draw list sets and the sources, so all three have to
  // exist by now and must stay until the posts are gone.
  m_jobPosts = new (memory) CStageJobPosts(m_jobManager, m_drawListSets, m_jobSources);
  StageSceneBuilderSetup setup{};
  setup.manager = m_jobManager;
  const CStageObjectSet* set = m_objectSets[0];
  // Columns come before rows here: width first, then height. The vertical range comes from the
  // placed objects and collapses to 0 to 0 when the stage has no object set.
  setup.grid = StageGridDesc{columns, rows, set ? set->GetLowestY() : 0.0f, set ? set->GetHighestY() : 0.0f};
  setup.results[0] = m_cullingResults[0];
  setup.results[1] = m_cullingResults[1];
  setup.posts = m_jobPosts;
  // A visibility source left from an earlier attempt is used again. Creating another over it would
  // lose the first.
  if (!m_visibilityData) {
    memory = m_allocator->Alloc(sizeof(CStageVisibilitySource), &orgl::kAllocInfoGame);
    if (!memory) return false;
    m_visibilityData = new (memory) CStageVisibilitySource(this);
  }
  setup.data = m_visibilityData;
  m_sceneBuilder = CStageSceneBuilder::Create(m_allocator, system, setup);
  return m_sceneBuilder != nullptr;
}

// ---- Objects step ------------------------------------------------------------------------------

bool CStage::LoadObjects() {
  // Needs the header parts first, because models, placements and job sources all work on the
  // object data and set made there. Textures, model files, the resource list, a river's own data,
  // light lists and box collision can fail the step. River textures, grass and the volume grid may
  // be missing, and the stage loads on without them.
  if (!m_fileReader) return false;
  orgl::IMemoryAllocator* const fileHeap = FileHeapOr(m_allocator);

  // 1. Section 2 / 1: textures, model files, resource list.
  CSTBSectionTable section2;
  if (!m_fileReader->OpenObjectSection(2, &section2)) return false;
  CSTBSectionTable objects;
  section2.OpenSubTable(1, &objects);
  // The table must have exactly three entries: textures, model files and resource list. Each of
  // them may still be empty, which the tests below allow for.
  if (objects.GetCount() != 3) return false;
  if (objects.HasSection(0)) {
    CSTBSectionStream stream(objects.GetSectionRange(0));
    orgl::CDX11TexContext* set = orgl::LoadTextureSet(m_device, &stream, 0);
    stream.Close();
    // The old set is released only after the new one has loaded, so on a failure here the slot
    // still holds what it had.
    if (!set) return false;
    PrepareObjectTextures(set);
    ReleaseTextureSet(&m_objectTextures[0]);
    m_objectTextures[0] = set;
  }
  if (objects.HasSection(1) && m_objectData[0] && m_objectServices.modelStore) {
    if (!m_objectData[0]->LoadModelFiles(objects.GetSectionRange(1))) return false;
  }
  if (objects.HasSection(2)) {
    u32 size = 0;
    u8* block = static_cast<u8*>(objects.LoadSection(2, fileHeap, &size));
    if (!block) return false;
    // The list's capacity is the block's first word. A block too short to hold that word counts as
    // 0 entries, and CheckResourceList then judges the block itself.
    const u32 count = size >= 4 ? orgl::LoadLe32(block) : 0;
    CStageResourceList::Destroy(m_resourceList);
    m_resourceList = CStageResourceList::Create(m_allocator, count);
    const bool ok = m_resourceList && m_resourceList->CheckResourceList(block, size);
    // Freed before the result is looked at, so that the success and failure paths share the one
    // Free.
    fileHeap->Free(block);
    if (!ok) return false;
  }
  // Runs whether or not there were model files, and before the placements are reset a second time.
  // The first reset, in LoadHeaderParts, took place before any model was loaded.
  if (m_objectData[0]) m_objectData[0]->FinishModels();
  if (m_objectSets[0]) m_objectSets[0]->ResetPlacements();
  if (IsLoadAborted()) return false;

  // 2. Grouped objects shown.
  SetGroupedObjectsHidden(false);

  // 3. Rivers.
  CSTBSectionTable section3;
  if (!m_riverSets[0] && m_fileReader->OpenObjectSection(3, &section3)) {
    m_riverSets[0] = CStageRiverSet::Create(m_allocator, m_device, fileHeap);
    if (!m_riverSets[0]) return false;
    // Set before the river data is read: if Read or Build fails, ReleaseObjects still knows that
    // this set is the stage's own.
    m_madeParts |= kMadeRivers;
    if (!m_riverSets[0]->Read(section3.GetSectionRange(0))) return false;
    if (section3.HasSection(1)) (void)m_riverSets[0]->LoadTextures(section3.GetSectionRange(1));
    const IStageRecordServices none{};
    if (!m_riverSets[0]->Build(m_objectServices.records ? *m_objectServices.records : none)) return false;
  }

  // 4. Grass: a failed load leaves the stage without grass.
  if (!m_grass[0]) {
    if (!m_grassHeap) m_grassHeap = CStageGrassHeap::Create(m_allocator);
    // With the grass heap the field lives inside memory that the heap owns, so ReleaseObjects has
    // to destroy the fields before the heap. Without one the field comes from the general
    // allocator.
    orgl::IMemoryAllocator* grassAllocator = m_grassHeap ? m_grassHeap->GetAllocator() : m_allocator;
    m_grass[0] = CStageGrassField::Create(grassAllocator, m_device);
    if (m_grass[0] && (!m_grass[0]->Load(this, m_variant) || !m_grass[0]->Build(1.0f))) {
      CStageGrassField::Destroy(m_grass[0]);
      m_grass[0] = nullptr;
    }
  }

  // 5. Sway set of stages 70-74.
  if (IsBoxStage(m_stageNumber) && !m_swaySet) {
    const IStageRecordServices none{};
    m_swaySet = CStageSwaySet::Load(m_stageNumber, m_allocator, m_objectServices.records ? *m_objectServices.records : none);
  }

  // 6. Light lists.
  CSTBSectionTable section5;
  if (!m_lightLists && m_fileReader->OpenObjectSection(5, &section5)) {
    bool failed = false;
    m_lightLists = CStageLightLists::Load(section5, m_allocator, &failed);
    // A null result and the failed flag are separate ways to fail. When the flag is up but lists
    // were returned, they stay in m_lightLists and go with the normal release.
    if (!m_lightLists || failed) return false;
  }

  // 7. Volume grid: with variant 3 only a few stages read it; a failed one is dropped.
  const bool volumes = m_variant != 3 || m_stageNumber == 4 || m_stageNumber == 18 || m_stageNumber == 22 ||
                       m_stageNumber == 39 || m_stageNumber == 50 || m_stageNumber == 52;
  CSTBSectionTable section4;
  if (volumes && !m_volumeGrids[0] && m_fileReader->OpenObjectSection(4, &section4)) {
    m_volumeGrids[0] = CStageVolumeGrid::Load(section4, m_fileReader->m_mapWidth, m_fileReader->m_mapHeight,
                                              m_allocator, fileHeap, m_device);
  }

  // 8. Light-map parameter.
  if (m_objectServices.records && !m_lightMap) m_lightMap = SetUpStageLightMap(m_stageNumber, *m_objectServices.records);

  // 9. Stage effect placements (a stage without a file has none).
  if (!m_effectPlacements) m_effectPlacements = CStageEffectPlacements::Load(m_stageNumber, m_variant, m_allocator);

  // 10. Box collision of stages 70-73.
  if (!LoadBoxCollision()) return false;

  // 11. Stages 51 and 52 select their object set.
  if (m_objectData[0] && (m_stageNumber == 51 || m_stageNumber == 52))
    m_objectData[0]->SelectSet(m_stageNumber == 51 ? 7 : 1);
  // 12. The builder copy is the builder itself (m_sceneBuilder).

  // 13. The listed timelines' state entries.
  FireInitialTimelines();
  // Set ahead of RefreshJobSources, which works over the loaded objects. If that call fails the
  // flag stays up until ReleaseObjects lowers it.
  m_objectsLoaded = 1;
  // 14. The visibility jobs' sources over the loaded objects.
  if (!RefreshJobSources()) return false;
  // An abort that arrives during the later steps is noticed only here. Everything has been made by
  // then, yet the step still reports failure.
  return !IsLoadAborted();
}

// ---- Release -----------------------------------------------------------------------------------

void CStage::ReleaseObjects() {
  // The builder's jobs read the sets and sources: it goes first.
  if (m_sceneBuilder) {
    // A cycle begun by the last frame may still wait for its inputs (an
    // aborted frame).
    m_sceneBuilder->RunOutCycle();
    m_sceneBuilder->Destroy();
    m_sceneBuilder = nullptr;
  }
  // The source was built in place in allocator memory, so it needs the explicit destructor call
  // and then the Free. It goes after the builder, which was given its address.
  if (m_visibilityData) {
    m_visibilityData->~CStageVisibilitySource();
    m_allocator->Free(m_visibilityData);
    m_visibilityData = nullptr;
  }
  if (m_jobManager) {
    m_jobManager->Destroy();
    m_jobManager = nullptr;
  }
  // The posts refer to the draw list sets and the job sources, so they are taken down before
  // either of them.
  if (m_jobPosts) {
    m_jobPosts->~CStageJobPosts();
    m_allocator->Free(m_jobPosts);
    m_jobPosts = nullptr;
  }
  if (m_jobSources) {
    m_allocator->Free(m_jobSources);
    m_jobSources = nullptr;
  }
  ReleaseStageGatherTables(m_allocator, &m_gatherTables);
  ReleaseStageDrawTables(m_allocator, &m_drawTables);
  // The job sources hold a view of this table and are already gone at this point.
  CStageObjectRecordTable::Destroy(m_recordTable);
  m_recordTable = nullptr;
  for (u32 p = 0; p < 2; ++p) {
    if (m_cullingResults[p]) m_cullingResults[p]->Destroy();
    m_cullingResults[p] = nullptr;
    if (m_drawListSets[p]) m_drawListSets[p]->Destroy(m_allocator);
    m_drawListSets[p] = nullptr;
  }
  ReleaseStageLightMap(&m_lightMap);
  CStageEffectPlacements::Destroy(m_effectPlacements);
  m_effectPlacements = nullptr;
  CStageLightLists::Destroy(m_lightLists);
  m_lightLists = nullptr;
  CStageSwaySet::Destroy(m_swaySet);
  m_swaySet = nullptr;
  // Volume grids and grass are released in both slots, the override's included. They are cleared
  // to null, so a later DropOverrideObjects finds nothing to free twice.
  for (CStageVolumeGrid*& grid : m_volumeGrids) {
    CStageVolumeGrid::Destroy(grid);
    grid = nullptr;
  }
  for (CStageGrassField*& grass : m_grass) {
    CStageGrassField::Destroy(grass);
    grass = nullptr;
  }
  // Only after both fields, since slot 0 may have been allocated from this heap.
  CStageGrassHeap::Destroy(m_grassHeap);
  m_grassHeap = nullptr;
  // Sets handed in from outside (tests) stay with their owner.
  if (m_madeParts & kMadeRivers) {
    CStageRiverSet::Destroy(m_riverSets[0]);
    m_riverSets[0] = nullptr;
  }
  if (m_madeParts & kMadeObjects) {
    // The set was created over the object data in slot 0, so it goes before the data does.
    CStageObjectSet::Destroy(m_objectSets[0]);
    m_objectSets[0] = nullptr;
  }
  if (m_madeParts & kMadeObjectData) {
    CStageObjectData::Destroy(m_objectData[0]);
    m_objectData[0] = nullptr;
  }
  // After the object data: its draw items point at the table's materials.
  CStageMaterialTable::Destroy(m_materialTable);
  m_materialTable = nullptr;
  // Runs again now that the object data and its materials are gone, so that the draw data does not
  // keep pointing at them.
  if (m_objectDrawData) RefreshObjectDrawData();
  // Only the override's flag survives. DropOverrideObjects returns at once without it, and the
  // override's object set, data and header block are freed there, not here.
  m_madeParts &= kMadeOverride;
  for (u32 i = 0; i < 2; ++i) {
    ReleaseTextureSet(&m_objectTextures[i]);
    ReleaseTextureSet(&m_stageTextures[i]);
  }
  for (orgl::CDX11TexContext*& set : m_environmentTextures) ReleaseTextureSet(&set);
  CStageResourceList::Destroy(m_resourceList);
  m_resourceList = nullptr;
  if (m_objectTables) {
    m_allocator->Free(m_objectTables);
    m_objectTables = nullptr;
  }
  if (m_routeGridMap) {
    if (CRouteGrid* grid = m_routeGridMap->GetRouteGrid(); grid && CStageMap::Get() == m_routeGridMap) {
      // The query points into this stage and the grid reads the header block, so both ties are cut
      // while the stage still exists.
      grid->SetStageQuery(nullptr);
      grid->Release();
    }
    m_routeGridMap = nullptr;
  }
  if (m_mapData) {
    // The map's cell map is cleared only if it is still this stage's grid. One that another stage
    // has set since then stays in place.
    if (CStageMap* map = CStageMap::Get(); map && map->GetStageCellMap() == m_mapData) (void)map->SetStageCellMap(nullptr);
    if (m_grid == m_mapData) m_grid = nullptr;
    DestroyGroundAttributeGrid(m_mapData);
    m_mapData = nullptr;
  }
  m_objectsLoaded = 0;
}

// ---- Accessors ---------------------------------------------------------------------------------

f32 CStage::GetTerrainHeight(f32 x, f32 z) const {
  // Without a height map the ground is taken to lie at height 0, in step with the upright normal
  // that GetTerrainNormal returns.
  const orgl::CHeightMapCollision* map = StageTerrainHeightMap(GetActiveTerrain());
  return map ? orgl::HeightMapGetHeight(map, x, z) : 0.0f;
}

void CStage::GetTerrainNormal(f32 x, f32 z, orgl::S_FLOAT_VECTOR4* out) const {
  assert(out);
  // Flat ground at height 0 without a height map: straight up.
  *out = {0.0f, 1.0f, 0.0f, 0.0f};
  if (const orgl::CHeightMapCollision* map = StageTerrainHeightMap(GetActiveTerrain()))
    orgl::HeightMapGetNormal(map, out, x, z);
}

// While the override is on, slot 1 is returned even when it is empty, so callers can get null.
// GetCurrentObjectList differs: it falls back to the stage's own data when the override has none.
orgl::CDX11TexContext* CStage::GetObjectTextureSet() const {
  return m_overrideWords[0] ? m_objectTextures[1] : m_objectTextures[0];
}

CStageObjectData* CStage::GetCurrentObjectList() const {
  return m_objectData[1] && m_overrideWords[0] ? m_objectData[1] : m_objectData[0];
}

// Keeps the two latest sets: the newest in slot 0, the one before it in slot 1. Loading 3 and then
// 5 leaves file 7211 in slot 0 and 7209 in slot 1. The shift happens before the load, so after a
// failure slot 0 is null and slot 1 has the last good set.
bool CStage::LoadStageTexture(u32 n) {
  ReleaseTextureSet(&m_stageTextures[1]);
  m_stageTextures[1] = m_stageTextures[0];
  // 48 is the code of the character '0' and stands for number 0, the same folding as in
  // LoadEnvironmentTextures.
  m_stageTextures[0] = LoadTextureFile(m_device, kEnvironmentTextureBase + (n == 48 ? 0 : n));
  return m_stageTextures[0] != nullptr;
}

// Passes one sway input on to three users: the sway set, the cloth of the current object data and
// the current grass. Each of them is optional.
void CStage::UpdateEnvironment(u32 player, const StageSwayInput& sway) {
  (void)player;
  if (m_swaySet) m_swaySet->Update(sway.time, sway.strength, sway.direction);
  // The object data's cloth takes the sway as its wind (zero when too weak).
  if (CStageObjectData* data = GetCurrentObjectList()) {
    // The strength may be negative, so the limit is tested on both sides of zero. Above it, all
    // four parts of the direction are scaled: (1, 0, 0, 0) at strength 0.5 gives a wind of (0.5,
    // 0, 0, 0), and at -0.5 the wind blows the other way.
    const bool weak = sway.strength <= 1.1920929e-5f && sway.strength >= -1.1920929e-5f;
    const orgl::S_FLOAT_VECTOR4 wind =
        weak ? orgl::S_FLOAT_VECTOR4{0.0f, 0.0f, 0.0f, 0.0f}
             : orgl::S_FLOAT_VECTOR4{sway.direction.x * sway.strength, sway.direction.y * sway.strength,
                                     sway.direction.z * sway.strength, sway.direction.w * sway.strength};
    data->SetClothWind(wind);
  }
  if (CStageGrassField* grass = GetCurrentGrass())
    grass->UpdateWind(sway.time, sway.strength, sway.direction, sway.panelsIdle);
}

IStageSwayObject* CStage::GetSwayObject(u32 i) const {
  return m_swaySet ? m_swaySet->GetSwayObject(i, m_overrideWords[0] != 0) : nullptr;
}

// Has to match what SaveStates writes for the same active set, because the suspend part's size is
// built from it.
u64 CStage::GetObjectStateBytes() const {
  const CStageObjectSet* set = GetActiveObjectSet();
  return set ? set->GetStatesSize() : 0;
}

// Writes the stage's state, then the map snapshot, then the object states, with each writer
// returning the cursor for the next. There are no markers between the parts, so RestoreStageState
// must read in the same order and with the same parts present. The caller provides at least
// GetSuspendPartBytes bytes.
u8* CStage::SaveStageState(u8* cursor) const {
  cursor = SaveState(cursor);
  if (m_stageMap) cursor = m_stageMap->SaveSnapshot(cursor, false);
  if (const CStageObjectSet* set = GetActiveObjectSet()) cursor = set->SaveStates(cursor);
  return cursor;  // the wall grid's part is empty
}

u64 CStage::GetSuspendPartBytes() const {
  // One term for each part that SaveStageState writes, under the same conditions. A part added
  // there needs its size added here, or the buffer and the check on restoring come out too small.
  return kStageSuspendBytes + (m_stageMap ? kStageMapSnapshotBytes : 0) + GetObjectStateBytes();
}

bool CStage::RestoreStageState(const u8* part, u64 size) {
  // The size is worked out from the stage as it is now, so the stage's map and active object set
  // must be in place before a restore. A larger part is accepted and its tail is not read here.
  // Nothing has been changed yet when this returns false.
  if (!part || size < GetSuspendPartBytes()) return false;
  const u8* cursor = LoadState(part);
  if (m_stageMap) {
    cursor = m_stageMap->RestoreSnapshot(cursor);
    // The restored gate records drive their passages and objects again; the
    // object rectangles' cells follow the restored stage.
    m_stageMap->ApplyAllGateStates();
    m_stageMap->FlagObjectRectCells();
  }
  (void)RestoreAfterLoad(cursor);
  return true;
}

// Last part of a restore: the object states, then the river levels, which are not read from the
// saved bytes but worked out again from m_riverRaised and m_riverLevelOffset. Returns the cursor
// behind the object states, or unchanged when there is no active set.
const u8* CStage::RestoreAfterLoad(const u8* cursor) {
  if (CStageObjectSet* set = GetActiveObjectSet()) cursor = set->LoadStates(cursor);
  if (m_riverRaised && m_riverSets[0]) {
    for (u32 i = 1; i <= 5; ++i) {
      // Levels are numbered 1 to 5, and those the stage does not have are skipped. Each one is set
      // from its base and not from its current value, so restoring twice does not add the offset
      // twice: base 2.0 with offset 1.5 gives 3.5 both times.
      if (!m_riverSets[0]->GetLevel(i)) continue;
      m_riverSets[0]->SetLevelNow(i, m_riverSets[0]->GetBaseLevel(i) + m_riverLevelOffset);
    }
  }
  return cursor;
}

// Finds the route area under each of the stage's 24 points. The table holds two bytes per point,
// so point 3 is read from bytes 6 and 7. A point whose cell lies in no area keeps its earlier
// value in m_pointAreas.
void CStage::UpdatePointAreas() {
  const CRouteGrid* grid = m_stageMap ? m_stageMap->GetRouteGrid() : nullptr;
  const u8* cells = m_infoTables ? m_infoTables->GetStagePointCells(m_stageNumber) : nullptr;
  if (!grid || !cells) return;
  for (u32 i = 0; i < 24; ++i) {
    if (const RouteArea* area = grid->GetCellArea(cells[2 * i], cells[2 * i + 1])) m_pointAreas[i] = area->index;
  }
}

// ---- Override objects --------------------------------------------------------------------------

bool CStage::LoadOverrideObjects(u32 stage, u32 variant) {
  // Loads another stage's objects into slot 1 of the object, river, grass and volume arrays, next
  // to the stage's own in slot 0. After a failure the caller has to run DropOverrideObjects before
  // trying again, because the window is then still held and this assertion would fire.
  assert(!m_overrideObjectWindow && "drop the override data before loading another");
  m_overrideObjectWindow =
      static_cast<u8*>(m_allocator->AllocAligned(kSTBBlockSize, 16, &orgl::kAllocInfoGame));
  if (!m_overrideObjectWindow) return false;
  orgl::IMemoryAllocator* const fileHeap = FileHeapOr(m_allocator);
  // Raised before anything goes into slot 1, so that a load failing halfway can still be dropped.
  // When the window could not be allocated, nothing has been made and the flag stays down.
  m_madeParts |= kMadeOverride;
  bool ok = true;
  {
    // The stream unpacks into the window, and the section tables read through the stream. The
    // enclosing braces end all of them before the window is freed at the bottom.
    CSTBDecompress stream(GetStageFileId(stage, variant), m_overrideObjectWindow, kSTBBlockSize, m_entryReader,
                          fileHeap);
    CSTBSectionTable top(&stream);
    (void)top.ReadInline(CSTBSectionTable::kTopRoom);
    CSTBSectionTable section2;
    CSTBSectionTable objects;
    // Without section 2 the objects table stays empty, and the tests on it further down skip the
    // textures and model files.
    if (top.HasSection(2)) {
      top.OpenSubTable(2, &section2);
      section2.OpenSubTable(1, &objects);
    }
    if (objects.HasSection(0)) {
      CSTBSectionStream textures(objects.GetSectionRange(0));
      orgl::CDX11TexContext* set = orgl::LoadTextureSet(m_device, &textures, 0);
      textures.Close();
      // Unlike in LoadObjects, a failed texture load does not stop the override: slot 1 just ends
      // up empty.
      if (set) PrepareObjectTextures(set);
      ReleaseTextureSet(&m_objectTextures[1]);
      m_objectTextures[1] = set;
    }
    // The override objects stand on the own data's set-up.
    if (m_objectData[0] && top.HasSection(0)) {
      u32 size = 0;
      // Kept in a member because the object data and set are built over its sub-block 5.
      // DropOverrideObjects frees it after both of them.
      m_overrideHeaderBlock = top.LoadSection(0, m_allocator, &size);
      u8* sub = nullptr;
      u64 subSize = kNoSize;
      ok = m_overrideHeaderBlock && BlockEntry(static_cast<u8*>(m_overrideHeaderBlock), size, 5, &sub, &subSize);
      if (ok) {
        // The object pieces see a variant being loaded.
        m_variantWords[0] = 1;
        m_objectData[1] = CStageObjectData::Create(MakeObjectDataSource(*this, sub, subSize), m_allocator);
        ok = m_objectData[1] != nullptr;
        if (ok && m_objectServices.modelStore)
          ok = m_objectData[1]->SetSources(m_materialTable, m_objectServices.modelStore, fileHeap);
        if (ok) {
          StageObjectSetSource source;
          source.section = sub;
          source.size = subSize;
          source.stage = this;
          source.data = m_objectData[1];
          source.tables = m_objectTables;
          source.collision = m_wallGrid;
          // Override objects are not looked up by class: each query gets type 0.
          source.findType = [](u8, u8) -> u16 { return 0; };
          // The extent is the one the stage's own header parts worked out. The override's route
          // grid is not read, so its objects are placed on the running stage's grid.
          source.gridWidth = m_fileReader ? m_fileReader->m_mapWidth : 0;
          source.gridHeight = m_fileReader ? m_fileReader->m_mapHeight : 0;
          source.loadingVariant = true;
          source.flowState = GetStageFlowState();
          // The type tables are the stage's own, made in LoadHeaderParts. Without them no set can
          // be created and the override fails.
          m_objectSets[1] = m_objectTables ? CStageObjectSet::Create(source, m_allocator) : nullptr;
          ok = m_objectSets[1] != nullptr;
        }
        if (ok) {
          m_objectSets[1]->ResetPlacements();
          m_objectSets[1]->NotifyObjectsBuilt();
          m_objectSets[1]->SetFadeLevel(0.0f);
          if (objects.HasSection(1) && m_objectServices.modelStore)
            ok = m_objectData[1]->LoadModelFiles(objects.GetSectionRange(1));
          // Runs even if the model files failed to load; the failure is kept in ok and returned at
          // the end.
          m_objectData[1]->FinishModels();
        }
        // Lowered on success and failure alike, so the mark does not outlast the creation of the
        // object pieces.
        m_variantWords[0] = 0;
      }
    }
    CSTBSectionTable section3;
    if (ok && top.HasSection(3)) {
      top.OpenSubTable(3, &section3);
      m_riverSets[1] = CStageRiverSet::Create(m_allocator, m_device, fileHeap);
      const IStageRecordServices none{};
      // The tests stop at the first failure, so Build runs only on a set that was created and
      // read. A half-made set stays in slot 1 for the drop.
      ok = m_riverSets[1] && m_riverSets[1]->Read(section3.GetSectionRange(0)) &&
           m_riverSets[1]->Build(m_objectServices.records ? *m_objectServices.records : none);
      if (ok && section3.HasSection(1)) (void)m_riverSets[1]->LoadTextures(section3.GetSectionRange(1));
    }
    CSTBSectionTable section4;
    if (ok && top.HasSection(4)) {
      top.OpenSubTable(4, &section4);
      m_volumeGrids[1] = CStageVolumeGrid::Load(section4, m_fileReader ? m_fileReader->m_mapWidth : 0,
                                                m_fileReader ? m_fileReader->m_mapHeight : 0, m_allocator, fileHeap,
                                                m_device);
    }
    // The override's grass, from the file heap; a stage without grass files
    // shows none and the load goes on.
    if (ok && !m_grass[1]) {
      m_grass[1] = CStageGrassField::Create(fileHeap, m_device);
      if (m_grass[1] && (!m_grass[1]->Load(this, stage, m_overrideVariant) || !m_grass[1]->Build(1.0f))) {
        CStageGrassField::Destroy(m_grass[1]);
        m_grass[1] = nullptr;
      }
    }
  }
  if (!ok) return false;  // the window stays until the drop
  m_allocator->Free(m_overrideObjectWindow);
  m_overrideObjectWindow = nullptr;
  return true;
}

// Undoes LoadOverrideObjects, whether it finished or stopped halfway; pieces that were never made
// are null. The flag is cleared first, so a second call returns at once.
void CStage::DropOverrideObjects() {
  // Override pieces handed in from outside (tests) stay with their owner.
  if (!(m_madeParts & kMadeOverride)) return;
  m_madeParts &= ~kMadeOverride;
  // The visibility jobs' sources may refer to the override's object set, so they are taken off it
  // before the set is destroyed.
  TakeJobSourcesOff(m_objectSets[1]);
  CStageVolumeGrid::Destroy(m_volumeGrids[1]);
  m_volumeGrids[1] = nullptr;
  CStageGrassField::Destroy(m_grass[1]);
  m_grass[1] = nullptr;
  CStageRiverSet::Destroy(m_riverSets[1]);
  m_riverSets[1] = nullptr;
  // Users go before what they were built on: the set, then the object data, then the header block
  // that both were made from.
  CStageObjectSet::Destroy(m_objectSets[1]);
  m_objectSets[1] = nullptr;
  CStageObjectData::Destroy(m_objectData[1]);
  m_objectData[1] = nullptr;
  if (m_overrideHeaderBlock) {
    m_allocator->Free(m_overrideHeaderBlock);
    m_overrideHeaderBlock = nullptr;
  }
  ReleaseTextureSet(&m_objectTextures[1]);
  // Still held only after a failed load, since a successful one has already freed it.
  if (m_overrideObjectWindow) {
    m_allocator->Free(m_overrideObjectWindow);
    m_overrideObjectWindow = nullptr;
  }
  m_variantWords[0] = m_variantWords[1] = 0;
}
