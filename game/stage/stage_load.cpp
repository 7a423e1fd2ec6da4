/*
 * Creates a stage, loads it step by step and tears it down, and also packs its state into a
 * fixed-size block and back. RunStageLoad sets the order: open the files, read the header, load
 * the terrain, take the map, make the player views, load the objects, with abort tests in between.
 * The steps depend on each other through the stage's members: the file reader feeds the header and
 * terrain steps, and the loaded flag raised by the terrain step admits the map. A second, override
 * terrain with its own objects can be loaded beside the main one and dropped again.
 */
#include "game/stage/stage_load.h"

#include <cassert>
#include <cstring>
#include <new>

#include "game/data/game_data_files.h"
#include "game/stage/stage_environment.h"
#include "game/stage/stage_file_reader.h"
#include "game/stage/stage_map.h"
#include "game/stage/stage_object_drawers.h"
#include "game/stage/stage_records.h"
#include "game/stage/stage_object_worker.h"
#include "game/stage/stage_tags.h"
#include "game/stage/stage_terrain.h"
#include "game/stage/stb_sections.h"
#include "game/stage/stb_stream.h"
#include "game/stage/stage_timeline_target.h"
#include "game/stage/stage_timelines.h"
#include "game/stage/stage_wall_grid.h"
#include "game/stage/stage_object_set.h"
#include "game/stage/stage_object_data.h"

namespace {
// Shared by all stages of the process. The first replaces the variant when a create record is made
// and again when the files are opened; the second replaces it in LoadOverride. Zeroed means
// nothing is forced.
StageForcedLook g_forcedLook{};
StageForcedLook g_forcedOverrideLook{};

constexpr f32 kNoLevelHeight = -1e20f;

// Class and value of event entry kinds 0-7.
constexpr u32 kEventTagRows[8][2] = {{3, 2}, {3, 3}, {3, 0}, {3, 4}, {17, 2}, {17, 3}, {17, 0}, {17, 1}};

// Byte [16 + stage] of a whole data file; 0 when it cannot be read.
u32 ReadStageByte(u32 fileId, u32 stage) {
  u32 value = 0;
  IGameDataFileSource* source = GetGameDataFileSource();
  if (!source || !LoadStageByteValue(fileId, stage, &value, source)) return 0;
  return value;
}

template <typename T>
u8* Put(u8* cursor, const T& value) {
  // Copied as bytes, so the cursor need not be aligned for T.
  std::memcpy(cursor, &value, sizeof(T));
  return cursor + sizeof(T);
}
template <typename T>
const u8* Get(const u8* cursor, T* value) {
  std::memcpy(value, cursor, sizeof(T));
  return cursor + sizeof(T);
}
}  // namespace

void MakeStageCreateInfo(S_STAGE_CREATE* record, orgl::IMemoryAllocator* allocator,
                         orgl::IMemoryAllocator* terrainAllocator, u32 stage, u32 variant, u32 flag) {
  record->zero = 0;
  record->allocator = allocator;
  record->terrainAllocator = terrainAllocator;
  record->stage = stage;
  record->variant = g_forcedLook.set ? g_forcedLook.variant : variant;
  record->flag = flag;
}

CStage* CreateStage(orgl::IMemoryAllocator* allocator, const S_STAGE_CREATE& record, IStageBattleHost* host) {
  void* memory = allocator->Alloc(sizeof(CStage), &orgl::kAllocInfoGame);
  if (!memory) return nullptr;
  auto* stage = new (memory) CStage();
  // Set before Initialize because DestroyStage takes the allocator from the stage, also when
  // Initialize fails halfway. The pieces made up to then are released by the destructor through
  // Shutdown.
  stage->m_allocator = allocator;
  stage->m_host = host;
  if (!stage->Initialize(record)) {
    DestroyStage(stage);
    return nullptr;
  }
  return stage;
}

void DestroyStage(CStage* stage) {
  if (!stage) return;
  // Read before the destructor runs, since the member must not be used once the object is gone.
  orgl::IMemoryAllocator* allocator = stage->m_allocator;
  assert(allocator && "DestroyStage takes stages made by CreateStage");
  stage->~CStage();
  allocator->Free(stage);
}

void SetForcedLook(u32 variant, u32 word, u32 hour) { g_forcedLook = {1, variant, word, hour}; }
void SetForcedOverrideLook(u32 variant, u32 word, u32 hour) { g_forcedOverrideLook = {1, variant, word, hour}; }
void ClearForcedLook() { g_forcedLook = {}; }
void ClearForcedOverrideLook() { g_forcedOverrideLook = {}; }
const StageForcedLook& GetForcedLook() { return g_forcedLook; }
const StageForcedLook& GetForcedOverrideLook() { return g_forcedOverrideLook; }

u32 StageReservedTags(u32 stage) {
  if (stage >= 60 && stage <= 69) return 100;
  // Has to come before the below-60 test, which would also match 10. Stage 10 gives 128, stage 9
  // gives 16, stage 65 gives 100 and stage 70 gives 0.
  if (stage == 10) return 128;
  if (stage < 60) return 16;
  return 0;
}

CStage::CStage() {
  for (u16& id : m_slotIds) id = 0xFFFF;
  // Three negative values mark a spot as free, which is what AddSpot looks for; zeroed spots would
  // count as taken.
  for (f32* spot : m_spots) spot[0] = spot[1] = spot[2] = -1.0f;
  for (f32& h : m_levelHeights) h = kNoLevelHeight;
}

CStage::~CStage() {
  Shutdown();
  delete m_objectDrawData;
}

bool CStage::IsLoadAborted() const { return m_host && m_host->IsLoadAborted(); }

// On false the stage keeps what was made so far, and the caller must destroy it. The info tables
// and the timelines are not tested here, so a stage can succeed with either of them null.
bool CStage::Initialize(const S_STAGE_CREATE& record) {
  if (!m_allocator) m_allocator = record.allocator;
  m_terrainAllocator = record.terrainAllocator ? record.terrainAllocator : m_allocator;
  m_terrain = CStageTerrain::Create(m_terrainAllocator, nullptr);
  if (!m_terrain) return false;
  m_environment = CStageEnvironment::Create(m_allocator);
  if (!m_environment) return false;
  m_stageNumber = record.stage;
  // Variants 0 to 3 are kept and anything higher becomes 0: 3 stays 3, 4 turns into 0.
  m_variant = record.variant >= 4 ? 0 : record.variant;
  // A missing info file leaves the stage without its tables (no timeline list).
  m_infoTables = LoadStageInfoTables(m_allocator, GetGameDataFileSource());
  m_timelineTarget = orgl::NewObject<CStageTimelineTarget>(m_allocator, orgl::kAllocTagGame, this);
  if (!m_timelineTarget) return false;
  m_timelines = CStageEventTimelines::Create(m_allocator, this, m_timelineTarget);
  // Stages from 60 on take 1 without touching the file, while a failed read for a lower stage
  // gives 0. The next value has its limit at 120 and falls back to 0 in both cases.
  m_value15862 = m_stageNumber < 60 ? ReadStageByte(15862, m_stageNumber) : 1;
  m_value15863 = m_stageNumber < 120 ? ReadStageByte(15863, m_stageNumber) : 0;
  m_slotCount = 0;
  for (u16& id : m_slotIds) id = 0xFFFF;
  // The battle's stage is the one whose grid goes in g_pStageWallGrid (its
  // maker puts it there); an event scene's own stage keeps its grid to itself.
  m_wallGrid = CStageWallGrid::Create(m_allocator);
  if (!m_wallGrid) return false;
  m_placementWorker = CStageObjectWorker::Create(m_allocator);
  if (!m_placementWorker) return false;
  m_playerBuildBits |= 1;
  m_word = 1;
  return true;
}

// Runs once per stage, as the assert demands that no reader exists yet. Start and LoadTerrain both
// fail without the reader made here.
bool CStage::OpenFiles() {
  assert(m_allocator && !m_fileReader);
  SStageFileReaderDesc desc;
  desc.allocator = m_allocator;
  IGameDataFileSource* source = GetGameDataFileSource();
  desc.workAllocator = source ? source->GetFileHeap() : m_allocator;
  desc.stage = m_stageNumber;
  // The forced look is asked again, so one set after the stage was created still decides which
  // files are opened, while m_variant keeps its value.
  desc.variant = g_forcedLook.set ? g_forcedLook.variant : m_variant;
  desc.owner = this;
  desc.entryReader = m_entryReader;
  m_fileReader = CStageFileReader::Create(desc);
  return m_fileReader != nullptr;
}

bool CStage::Start(bool withEvents) {
  // The tag list is global, so it is reset with this stage's reserved count before event tags are
  // added.
  g_StageTagList.Reset(StageReservedTags(m_stageNumber));
  if (withEvents && m_host && m_host->GetGameMode() != 0) {
    u32 count = 0;
    const StageEventEntry* entries = m_host->GetEventEntries(&count);
    for (u32 i = 0; entries && i < count; ++i) {
      const StageEventEntry& e = entries[i];
      // Kinds past the table's eight rows name no tag.
      if (e.kind < 0 || e.kind >= 8) continue;
      const u32 tagClass = kEventTagRows[e.kind][0];
      const u32 value = kEventTagRows[e.kind][1];
      const orgl::S_FLOAT_VECTOR4 position{e.x * 100.0f, 0.0f, e.z * 100.0f, 1.0f};
      const u8 side = e.side >= 0 && e.side <= 3 ? static_cast<u8>(e.side) : 0;
      // Only class 3 tags, from kinds 0 to 3, carry an index: f0 of 405 gives 5, and values
      // outside 400 to 417 give 255. For example, kind 1 at x 12.5 becomes class 3, value 3, at x
      // 1250.
      const u8 index = tagClass == 3 && e.f0 >= 400 && e.f0 <= 417 ? static_cast<u8>(e.f0 - 400) : 255;
      // A refused tag ends the adding but not the load.
      if (!g_StageTagList.Add(tagClass, position, side, index, static_cast<u8>(value))) break;
    }
  }
  // Header step: object section 0 is kept whole until shut-down.
  if (!m_fileReader || !m_fileReader->HasObjectSection(0)) return false;
  assert(!m_headerBlock);
  u32 size = 0;
  // The stage owns the block from here on, also when a later test returns false; Shutdown frees
  // it.
  m_headerBlock = m_fileReader->LoadHeaderBlock(&size);
  if (!m_headerBlock) return false;
  m_headerSize = size;
  if (IsLoadAborted()) return false;
  return LoadHeaderParts() && !IsLoadAborted();
}

namespace {
// A plain function, so the reader can call it back with the stage as its context during the
// terrain load.
bool AbortTest(void* context) { return static_cast<const CStage*>(context)->IsLoadAborted(); }
}  // namespace

bool CStage::LoadTerrain(u32 stageNumber) {
  // A second call keeps the file reader: releasing it would leave nothing to read.
  if (m_loaded) {
    // The old terrain goes first and the flag drops with it, so if the reload fails the stage
    // counts as not loaded and SetStageMap refuses.
    CStageTerrain::Destroy(m_terrain);
    m_terrain = CStageTerrain::Create(m_terrainAllocator, nullptr);
    m_loaded = 0;
    if (!m_terrain) return false;
  }
  if (!m_terrain || !m_fileReader) return false;
  if (!m_fileReader->LoadTerrain(m_terrain, m_device, AbortTest, this)) return false;
  if (m_environment) {
    SStageEnvironmentLoad load;
    load.device = m_device;
    load.scene = m_objectServices.scene;
    if (!m_environment->LoadAll(load)) return false;
    // Without the frame's target pool (no renderer) the sky has no targets.
    IRenderTargetPool* pool = m_host ? m_host->GetTargetPool() : nullptr;
    if (pool && !m_environment->AcquireTargets(pool)) {
      m_environment->ReleaseTargets(pool);
      return false;
    }
  }
  m_terrainStageNumber = stageNumber;
  // Every gate starts open with state 1. This overwrites gates restored from a saved block, so
  // LoadState has to come after this step.
  for (u32 i = 0; i < kStageGates; ++i) m_gateOpen[i] = 1, m_gateState[i] = 1;
  RefreshObjectDrawData();  // the grass comes after the objects step
  // Raised last, so an early return above leaves the stage unloaded.
  m_loaded = 1;
  return true;
}

bool CStage::SetStageMap(CStageMap* map) {
  if (!m_loaded || !m_terrain) return false;
  m_stageMap = map;
  // Cleared on each call, so no level height found under an earlier map stays in use.
  for (f32& h : m_levelHeights) h = kNoLevelHeight;
  return true;
}

bool CStage::LoadOverride(u32 stage, u32 variant) {
  // While this word is set, GetActiveTerrain answers the override terrain as soon as it exists,
  // which covers the object load below. Success clears it, and from then on word 0 alone decides.
  m_overrideWords[1] = 1;
  m_overrideStageNumber = stage;
  const StageForcedLook& look = GetForcedOverrideLook();
  m_overrideVariant = look.set ? look.variant : variant;
  IGameDataFileSource* source = GetGameDataFileSource();
  orgl::IMemoryAllocator* fileHeap = source ? source->GetFileHeap() : m_allocator;
  u8* window = static_cast<u8*>(fileHeap->AllocAligned(kSTBBlockSize, 16, &orgl::kAllocInfoGame));
  if (!window) return false;
  bool ok = false;
  {
    // The enclosing block ends the stream's life before the window it was given is freed. A
    // variant of 4 or more reads the files of variant 0, though m_overrideVariant keeps the number
    // asked for.
    CSTBDecompress stream(GetStageTerrainFileId(stage, m_overrideVariant >= 4 ? 0 : m_overrideVariant), window,
                          kSTBBlockSize, m_entryReader, fileHeap);
    assert(!m_overrideTerrain && "drop the override data before loading another");
    m_overrideTerrain = CStageTerrain::Create(fileHeap, nullptr);
    ok = m_overrideTerrain && m_overrideTerrain->LoadStageTerrainFile(m_device, &stream);
  }
  fileHeap->Free(window);
  if (!ok || !LoadOverrideObjects(stage, m_overrideVariant >= 4 ? 0 : m_overrideVariant)) return false;
  m_overrideWords[1] = 0;
  return true;
}

void CStage::DropOverride() {
  // The placement pass may work on the override set: let it finish.
  WaitPlacementPass();
  // With the word cleared first, the override is no longer selected by it while its objects and
  // then its terrain are taken away.
  m_overrideWords[0] = 0;
  DropOverrideObjects();
  if (m_overrideTerrain) {
    CStageTerrain::Destroy(m_overrideTerrain);
    m_overrideTerrain = nullptr;
  }
}

CStageTerrain* CStage::GetActiveTerrain() const {
  // A loaded override is not used by itself: with both words 0 the main terrain is still the
  // answer, and with a word set but no override terrain it is too.
  return m_overrideTerrain && (m_overrideWords[0] || m_overrideWords[1]) ? m_overrideTerrain : m_terrain;
}

// Also runs for a stage whose Initialize stopped partway, hence the null tests. Pointers freed
// here are nulled, so the destructor's call after an explicit one does not free them twice.
// Workers and objects go before the grid and terrain.
void CStage::Shutdown() {
  UnpublishStageGrids();
  // The placement pass may still run over the grid: stop it first.
  if (m_placementWorker) {
    m_placementWorker->WaitDone();
    CStageObjectWorker::Destroy(m_placementWorker);
    m_placementWorker = nullptr;
  }
  DropOverrideObjects();
  ReleaseObjects();
  CStageEventTimelines::Destroy(m_timelines);
  m_timelines = nullptr;
  orgl::DeleteObject(m_allocator, m_timelineTarget);
  m_timelineTarget = nullptr;
  DropBoxCollision();
  CStageInfoTables::Destroy(m_infoTables);
  m_infoTables = nullptr;
  if (m_headerBlock) {
    m_allocator->Free(m_headerBlock);
    m_headerBlock = nullptr;
  }
  if (m_wallGrid) {
    assert(g_pStageWallGrid != m_wallGrid && "take the wall grid out of its slot before the stage goes");
    CStageWallGrid::Destroy(m_wallGrid);
    m_wallGrid = nullptr;
  }
  if (m_fileReader) {
    CStageFileReader::Destroy(m_fileReader);
    m_fileReader = nullptr;
  }
  // The views hold display lists of the terrain.
  DestroyPlayerViews();
  if (m_terrain) {
    CStageTerrain::Destroy(m_terrain);
    m_terrain = nullptr;
  }
  // Its targets go back to the pool they came from.
  CStageEnvironment::Destroy(m_environment);
  m_environment = nullptr;
  if (m_overrideTerrain) {
    CStageTerrain::Destroy(m_overrideTerrain);
    m_overrideTerrain = nullptr;
  }
  m_loaded = 0;
}

u8* CStage::SaveState(u8* cursor) const {
  u8* const begin = cursor;
  // The cursor must have kStageSuspendBytes of room. Clearing the block first gives the gaps
  // between fields, such as bytes 38 and 39, a fixed zero whatever the buffer held before.
  std::memset(cursor, 0, kStageSuspendBytes);
  // One byte per gate: bit 0 is open, bits 1 and 2 are the state. Open with state 2 is stored as
  // 5, which LoadState splits back into 1 and 2.
  for (u32 i = 0; i < kStageGates; ++i)
    cursor[i] = static_cast<u8>((m_gateOpen[i] & 1) | ((m_gateState[i] & 3) << 1));
  cursor[16] = m_slotCount;
  for (u32 i = 0; i < kStageAreaSlots; ++i) {
    Put(begin + 18 + 2 * i, m_slotIds[i]);
    Put(begin + 40 + 8 * i, m_slotPairA[i]);
    Put(begin + 120 + 8 * i, m_slotPairB[i]);
    begin[200 + i] = m_slotFlags[i];
  }
  std::memcpy(begin + 224, m_spots, sizeof(m_spots));
  std::memcpy(begin + 352, m_spotVectors, sizeof(m_spotVectors));
  std::memcpy(begin + 480, m_keptWords, sizeof(m_keptWords));
  Put(begin + 528, m_keptWord);
  Put(begin + 544, m_riverLevelOffset);
  Put(begin + 548, m_riverRaised);
  // The offsets above rest on these sizes: the spots fill 224 to 351, right up to the vectors, and
  // the kept words fill 480 to 527, right up to the single word at 528.
  static_assert(sizeof(m_spots) == 128 && sizeof(m_keptWords) == 48);
  return begin + kStageSuspendBytes;
}

// Mirror of SaveState: the offsets of both must change together. It returns the cursor past the
// whole block, gaps included, so the next reader starts where the next writer did.
const u8* CStage::LoadState(const u8* cursor) {
  const u8* const begin = cursor;
  for (u32 i = 0; i < kStageGates; ++i) {
    m_gateOpen[i] = begin[i] & 1u;
    m_gateState[i] = (begin[i] >> 1) & 3u;
  }
  // A count past the ten slots comes from a damaged block: clamp it.
  m_slotCount = begin[16] <= kStageAreaSlots ? begin[16] : static_cast<u8>(kStageAreaSlots);
  for (u32 i = 0; i < kStageAreaSlots; ++i) {
    Get(begin + 18 + 2 * i, &m_slotIds[i]);
    Get(begin + 40 + 8 * i, &m_slotPairA[i]);
    Get(begin + 120 + 8 * i, &m_slotPairB[i]);
    m_slotFlags[i] = begin[200 + i];
  }
  std::memcpy(m_spots, begin + 224, sizeof(m_spots));
  std::memcpy(m_spotVectors, begin + 352, sizeof(m_spotVectors));
  std::memcpy(m_keptWords, begin + 480, sizeof(m_keptWords));
  Get(begin + 528, &m_keptWord);
  Get(begin + 544, &m_riverLevelOffset);
  Get(begin + 548, &m_riverRaised);
  return begin + kStageSuspendBytes;
}

// An index out of range gives two zero vectors, but a free spot inside the range reads back its
// marker, -1 in x, y and z. The stored fourth value is not handed out; w is 0.
void CStage::GetSpot(u32 index, orgl::S_FLOAT_VECTOR4* position, orgl::S_FLOAT_VECTOR4* vector) const {
  if (index >= kStageSpots) {
    *position = {};
    *vector = {};
    return;
  }
  const f32* p = m_spots[index];
  const f32* v = m_spotVectors[index];
  *position = {p[0], p[1], p[2], 0.0f};
  // A vector whose three values are all negative reads as none.
  if (v[0] < 0.0f && v[1] < 0.0f && v[2] < 0.0f)
    *vector = {};
  else
    *vector = {v[0], v[1], v[2], 0.0f};
}

void CStage::AddSpot(const orgl::S_FLOAT_VECTOR4& position, const orgl::S_FLOAT_VECTOR4& vector) {
  for (u32 i = 0; i < kStageSpots; ++i) {
    f32* p = m_spots[i];
    // A spot is free only when all three values are negative, so (-5, 0, 20) counts as taken. If
    // no spot is free the loop runs out and the new one is dropped without notice.
    if (!(p[0] < 0.0f && p[1] < 0.0f && p[2] < 0.0f)) continue;
    p[0] = position.x, p[1] = position.y, p[2] = position.z, p[3] = 0.0f;
    f32* v = m_spotVectors[i];
    v[0] = vector.x, v[1] = vector.y, v[2] = vector.z, v[3] = 0.0f;
    return;
  }
}

// False means a step failed or the load was aborted. The stage is not destroyed here in either
// case; it stays with the caller, holding whatever was loaded.
bool RunStageLoad(IStageBattleHost* host, CStage* stage, u32 players, CStageMap* map) {
  assert(stage);
  // Comes first because Start, LoadTerrain and the stage's own abort test ask the host through the
  // stage. A null host is accepted: no abort, no event tags, no views.
  stage->SetBattleHost(host);
  const auto aborted = [host] { return host && host->IsLoadAborted(); };
  if (!stage->OpenFiles() || aborted()) return false;
  // On re-entry Start is skipped whole, so neither the tag list nor the header block is touched by
  // this run.
  if (!(host && host->IsReentry())) {
    if (!stage->Start(true) || aborted()) return false;
  }
  if (!stage->LoadTerrain(stage->m_stageNumber) || aborted()) return false;
  if (!stage->SetStageMap(map) || aborted()) return false;
  if (IStageViewServices* views = host ? host->GetViewServices() : nullptr) {
    // At most two views are made, however many players are passed.
    for (u32 p = 0; p < players && p < 2; ++p)
      if (!stage->CreatePlayerView(p, host->GetViewScene(p), views) || aborted()) return false;
  }
  // Set before LoadObjects, so the objects load with the mode already chosen: false for one
  // player, true from two on.
  stage->SetBuildMode(players >= 2);
  if (aborted() || !stage->LoadObjects()) return false;
  return !aborted();
}
