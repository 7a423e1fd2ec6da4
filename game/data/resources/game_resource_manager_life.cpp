// The manager's life cycle, scene loads, cache processing and workers.
#include <atomic>
#include <cassert>
#include <cstring>
#include <new>
#include <vector>

#include "engine/core/byte_order.h"
#include "engine/core/model_update_system.h"
#include "game/data/campaign_services.h"
#include "game/data/game_data_files.h"
#include "game/data/names.h"
#include "game/data/shared_effect_params.h"
#include "game/data/resources/game_resource_manager.h"
#include "game/data/resources/resource_load_queue.h"
#include "game/data/resources/resource_lookups.h"
#include "game/data/resources/resource_services.h"
#include "game/rig/rig_frame.h"

namespace {

// Byte offsets, within one record of the angle table, of the three floats that ConvertAngleTable
// changes from degrees to radians.
constexpr u32 kAngleOffsets[] = {44, 48, 52};
constexpr f32 kAngleDegreesToRadians = 0.017453292f;

constexpr u32 kBindConstantA = 9184, kBindConstantB = 3984;
constexpr f32 kBindScale = 96.0f;
// Index 0 of the packs and layouts is bound in every scene, indices 1 and 2 only when
// GlWantsWideSet says so.
constexpr u32 kBoundPacks[3] = {106, 120, 121};
constexpr u32 kBoundLayouts[3] = {113, 127, 128};
constexpr u32 kWideScenarios[] = {4, 17, 21, 39};

constexpr u32 kWorkerNodes = 4096, kWorkerPriority = 3, kWorkerFirstProcessor = 2, kWorkerStack = 32768;
constexpr u32 kBootRigSets[] = {0, 1};
// The scratch heap: tag 45, 16-byte blocks, 16 size classes; the entry the
// battle loaded through it.
constexpr u64 kScratchHeapTag = 45;
constexpr u64 kScratchAlignment = 16;
constexpr u32 kScratchAlignLog2 = 4, kScratchClassShift = 4, kScratchClassCount = 16;
constexpr u32 kScratchEntry = 387;

// Packs 120/121 and layouts 127/128 belong to modes 0 and 3 and a few scenarios.
bool GlWantsWideSet() {
  const u32 mode = GetGameMode();
  if (mode == 0 || mode == 3) return true;
  const u32 scenario = GetCurrentScenarioId();
  for (u32 s : kWideScenarios)
    if (scenario == s) return true;
  return false;
}

// A missing cache counts as finished, so it does not hold up the stages after it. Sorting has to
// come first because Process works on the pending requests.
template <class TCache>
[[nodiscard]] bool GlSortAndProcess(TCache* cache) {
  if (!cache) return true;
  cache->SortPending();
  return cache->Process() != 0;
}

template <class TCache>
void GlReleaseAll(TCache* cache) {
  if (cache) cache->ReleaseAll();
}

[[nodiscard]] bool GlProcessPending(IResourcePendingLoads* loads) { return !loads || loads->ProcessPending(); }

}  // namespace

// The table starts with a group count, followed by one offset for each group. The word at a
// group's offset is its record count, and the records are stepped from that same offset, so the
// count lies inside the first record. With a group at offset 8, the first record's angles are at
// 52, 56 and 60. All bounds are checked before the first write, so a false result leaves the data
// unchanged.
bool ConvertAngleTable(u8* data, u64 size) {
  if (!data || size < 4) return false;
  const u64 groups = orgl::LoadLe32(data);
  // The sum is done in 64 bits, so even the largest 32-bit group count cannot wrap past the check.
  // It also limits the size of the vector below to what the data can hold.
  if (4 + groups * 4 > size) return false;
  // The counts are taken before anything is converted: groups may overlap,
  // and converting one must not change another's count.
  std::vector<u32> counts(groups);
  for (u64 g = 0; g < groups; ++g) {
    const u64 offset = orgl::LoadLe32(data + 4 + g * 4);
    // The count word itself must lie inside the data before it is read. The next check then covers
    // all the records, and a count of zero passes it.
    if (offset + 4 > size) return false;
    counts[g] = orgl::LoadLe32(data + offset);
    if (offset + u64{counts[g]} * kAngleRecordSize > size) return false;
  }
  for (u64 g = 0; g < groups; ++g) {
    const u64 offset = orgl::LoadLe32(data + 4 + g * 4);
    const u64 records = counts[g];
    for (u64 r = 0; r < records; ++r) {
      u8* record = data + offset + r * kAngleRecordSize;
      for (u32 at : kAngleOffsets) {
        f32 degrees;
        // Copied through memcpy because the file's offsets need not be aligned for a float.
        std::memcpy(&degrees, record + at, sizeof degrees);
        const f32 radians = degrees * kAngleDegreesToRadians;
        std::memcpy(record + at, &radians, sizeof radians);
      }
    }
  }
  return true;
}

// ---- life

namespace {
// Kept apart from g_pGameResourceManager so that a drawing thread sees the manager only between a
// successful Initialize and the start of Destroy.
std::atomic<CGameResourceManager*> g_drawableManager{nullptr};
}  // namespace

// The acquire load pairs with the release store in Create, so a caller that gets a pointer also
// sees everything Initialize wrote. The pointer must not be used past Destroy.
CGameResourceManager* GetDrawableGameResourceManager() { return g_drawableManager.load(std::memory_order_acquire); }

bool CreateGameResourceManager() { return CGameResourceManager::Create(GetGameDataMainHeap()) != 0; }

void ReleaseGameResourceManager() { CGameResourceManager::Destroy(); }

// Returns 1 without doing anything when a manager exists. If Initialize fails, the object stays in
// g_pGameResourceManager with its failed step recorded, and Destroy takes down whatever part was
// made.
u32 CGameResourceManager::Create(orgl::IMemoryAllocator* heap) {
  if (g_pGameResourceManager) return 1;
  if (!heap) return 0;
  void* block = heap->AllocAligned(sizeof(CGameResourceManager), alignof(CGameResourceManager), &orgl::kAllocInfoGame);
  if (!block) return 0;
  g_pGameResourceManager = new (block) CGameResourceManager();
  // Set before Initialize, which asserts on it and passes it to nearly everything it makes.
  g_pGameResourceManager->m_allocator = heap;
  const u32 ok = g_pGameResourceManager->Initialize();
  if (ok) g_drawableManager.store(g_pGameResourceManager, std::memory_order_release);
  return ok;
}

void CGameResourceManager::Destroy() {
  CGameResourceManager* manager = g_pGameResourceManager;
  if (!manager) return;
  // Withdrawn before Terminate starts, so no new caller picks up a manager that is being taken
  // apart.
  g_drawableManager.store(nullptr, std::memory_order_release);
  manager->Terminate();
  // Read before the destructor runs, because the member is gone afterwards and the block still has
  // to go back to the heap it came from.
  orgl::IMemoryAllocator* heap = manager->m_allocator;
  manager->~CGameResourceManager();
  heap->Free(manager);
  g_pGameResourceManager = nullptr;
}

// Starts the parts in dependency order and stops at the first failure, leaving its step number in
// m_failedStep. A started flag is set only after its part succeeded, and that is how Terminate
// knows what to stop after a partial start.
u32 CGameResourceManager::Initialize() {
  assert(m_allocator && "the manager is made by Create");
  S_RESOURCE_SERVICES& s = g_ResourceServices;
  m_failedStep = 0;
  auto fail = [this](u32 step) {
    m_failedStep = step;
    return 0u;
  };
  // 1: render setup and post-effect controller. A neighbour that fails to
  // start is stopped at once: what part of it was made goes with it.
  if (s.renderStart) {
    if (!s.renderStart->Start()) {
      s.renderStart->Stop();
      return fail(1);
    }
    m_renderStarted = true;
  }
  // 2, 3, 7: the caches (loader A loading into the manager's allocator).
  if (!CreateCaches(m_allocator, m_allocator)) return fail(2);
  // 3: the rig system (the rig-set cache came with the others).
  if (!g_pRigSystem) g_pRigSystem = CreateRigSystem(m_allocator);
  if (!g_pRigSystem) return fail(3);
  // 4: model update system and effect-side manager.
  if (s.modelUpdate && !orgl::g_pModelUpdateSystem) {
    orgl::CModelUpdateSystem* system = orgl::CreateModelUpdateSystem(m_allocator, *s.modelUpdate);
    if (!system || !system->Initialize(m_allocator)) return fail(4);
    if (s.renderSetup) s.renderSetup->BindModelDrawer();
  }
  if (!CreateSharedEffectParams(m_allocator)) return fail(4);
  if (s.effectManager) {
    if (!s.effectManager->Start()) {
      s.effectManager->Stop();
      return fail(4);
    }
    m_effectsStarted = true;
  }
  // 5: workers.
  if (!CreateWorkers()) return fail(5);
  // 6: world sub-manager.
  if (s.world) {
    if (!s.world->CreateSubManager()) return fail(6);
    m_worldCreated = true;
  }
  // 8: the boot rig sets, resident through loader B.
  m_boundObjects[0] = m_boundObjects[1] = nullptr;
  // The cache can be used without a null test here because step 2 has succeeded. Code that also
  // runs after a failed start has to test the pointer.
  CRigSetCache& rigs = *m_caches.rigSet;
  rigs.GetLoaderB().SetAllocator(m_allocator);
  rigs.Reset(nullptr);
  for (u32 set : kBootRigSets) rigs.Request(set, 0, true, 0);
  if (!rigs.Process()) return fail(8);
  // 9: the sub-manager's start-up query.
  if (s.world && !s.world->IsSubManagerReady()) return fail(9);
  // 10: screen support object.
  if (s.screenSupport) {
    if (!s.screenSupport->Start()) {
      s.screenSupport->Stop();
      return fail(10);
    }
    m_screenSupportStarted = true;
  }
  return 1;
}

// Must also work after an Initialize that stopped halfway, so each part is guarded by a flag, a
// null test or a call made for that case. The flags are cleared as their parts stop, which keeps a
// second call from stopping them twice.
void CGameResourceManager::Terminate() {
  S_RESOURCE_SERVICES& s = g_ResourceServices;
  // Comes before ReleaseLoaded, which would otherwise release the scratch entry through loader A's
  // own allocator instead of the heap that holds it.
  ReleaseScratchHeap();
  ReleaseCaptureTexture();
  if (m_screenSupportStarted && s.screenSupport) s.screenSupport->Stop();
  m_screenSupportStarted = false;
  // Waits for the workers and removes the load queue first, so that nothing below is taken away
  // from a command still running.
  ReleaseLoaded();
  if (m_caches.rigSet) m_caches.rigSet->DestroyAll();
  DestroyRigSystem(g_pRigSystem);
  g_pRigSystem = nullptr;
  if (m_renderStarted && s.renderStart) s.renderStart->Stop();
  m_renderStarted = false;
  if (m_worldCreated && s.world) s.world->DestroySubManager();
  m_worldCreated = false;
  DestroyWorkers();
  if (orgl::g_pModelUpdateSystem) {
    // The model drawer is bound to the update system in step 4, so it is let go before that system
    // ends.
    if (s.renderSetup) s.renderSetup->ReleaseModelDrawer();
    orgl::g_pModelUpdateSystem->Terminate();
    orgl::DestroyModelUpdateSystem();
  }
  // The caches go only now because ReleaseLoaded and the rig-set DestroyAll above still work on
  // them.
  DestroyCaches();
  if (m_effectsStarted && s.effectManager) s.effectManager->Stop();
  m_effectsStarted = false;
  DestroySharedEffectParams();
  if (s.stageEnvironment) s.stageEnvironment->Teardown();
}

// Returns 0 both when there is no stage environment and when its support object could not be made.
u32 CGameResourceManager::CreateStageEnvironmentObject() {
  IResourceStageEnvironment* environment = g_ResourceServices.stageEnvironment;
  return environment && environment->CreateSupport() ? 1 : 0;
}

// ---- scenes

void CGameResourceManager::SetSceneRequest(const S_SCENE_REQUEST& request) {
  m_request = request;
  m_requestSet = 1;
  m_mode = request.mode;
}

// Only the pointers are kept. The manager never frees these objects; ClearBoundObjects just
// forgets them.
void CGameResourceManager::SetBoundObjects(void* const (&objects)[kBoundObjectCount]) {
  for (u32 i = 0; i < kBoundObjectCount; ++i) m_boundObjects[i] = objects[i];
}

void CGameResourceManager::ClearBoundObjects() {
  for (void*& object : m_boundObjects) object = nullptr;
}

// The order matters: PrepareScene builds the battle world and fills the parameter block that
// BindScene hands on. A failure returns 0 without undoing the earlier steps; ReleaseLoaded is what
// clears them.
u32 CGameResourceManager::StartSceneLoad(const S_SCENE_REQUEST& request) {
  SetSceneRequest(request);
  if (!PrepareScene(request.wantsFigureManager != 0)) return 0;
  if (!LoadAngleTable()) return 0;
  return BindScene();
}

u32 CGameResourceManager::PrepareScene(bool figureWanted) {
  // Comes first because CreateBattleWorld passes the first two bound objects to the world.
  SetBoundObjects(m_request.objects);
  if (!CreateBattleWorld()) return 0;
  // A queue left from an earlier call is used again, so at most one exists at a time.
  if (m_request.wantsLoadQueue && !m_queue) {
    void* block =
        m_allocator->AllocAligned(sizeof(CResourceLoadQueue), alignof(CResourceLoadQueue), &orgl::kAllocInfoGame);
    if (!block) return 0;
    m_queue = new (block) CResourceLoadQueue(m_allocator, this);
    static_cast<void>(m_queue->Initialize(GetResourceFileHeap()));
    g_pResourceLoadQueue = m_queue;
    m_queueOwned = 1;
  }
  const S_RESOURCE_SERVICES& s = g_ResourceServices;
  if (figureWanted && s.figures) s.figures->Create();
  if (s.stageEnvironment) s.stageEnvironment->Start();
  if (s.figurePlanes) s.figurePlanes->Create();
  m_loaded = 1;
  return 1;
}

u32 CGameResourceManager::CreateBattleWorld() {
  // Cleared before the world fills it, so no pointer or value of the previous scene survives.
  // Anything BindLoadedResources wrote earlier is lost here as well.
  std::memset(m_parameters, 0, sizeof m_parameters);
  if (IResourceWorld* world = g_ResourceServices.world) {
    S_BATTLE_WORLD_SETUP setup{};
    // Without a battle host the setup keeps its zero values. With one, only a twoPlayer value of
    // exactly 1 counts as two players.
    if (IBattleHost* battle = g_CampaignServices.battle) {
      const S_BATTLE_SUMMARY summary = battle->GetSummary();
      setup.battleSetting = summary.setting;
      setup.twoPlayers = summary.twoPlayer == 1;
    }
    if (!world->CreateBattleWorld(setup, m_parameters, m_boundObjects[0], m_boundObjects[1])) {
      // The half-made world is destroyed right here because m_battleWorld is still false, and
      // ReleaseLoaded would skip it.
      world->DestroyBattleWorld();
      return 0;
    }
    m_battleWorld = true;
  }
  for (S_UNIT_REQUEST& slot : m_unitSlots) slot = MakeEmptyUnitRequest();
  m_loadedUnitCount = 0;
  return 1;
}

u32 CGameResourceManager::BindScene() {
  // The world is bound only if CreateBattleWorld made it. With no world service the call still
  // succeeds.
  if (IResourceWorld* world = g_ResourceServices.world; world && m_battleWorld) world->BindScene(m_parameters);
  m_loaded = 1;
  return 1;
}

// Works on a private copy in the manager's allocator, so the file buffer can go back before the
// conversion. The old table is released first, which means a failed load leaves none at all.
u32 CGameResourceManager::LoadAngleTable() {
  ReleaseAngleTable();
  S_RESOURCE_FILE file;
  if (!LoadResourceFile(kNoExtraContent, -1, kAngleTableFileId, nullptr, &file)) return 0;
  // An empty file still asks for one byte, so a null result can only mean that the allocation
  // failed. ConvertAngleTable then rejects the table because it is shorter than four bytes.
  u8* table = static_cast<u8*>(m_allocator->Alloc(file.size ? file.size : 1, &orgl::kAllocInfoGame));
  if (table) std::memcpy(table, file.data, file.size);
  // Saved because the file record is not to be read once it has been freed.
  const u32 size = file.size;
  FreeResourceFile(&file);
  if (!table) return 0;
  if (!ConvertAngleTable(table, size)) {
    m_allocator->Free(table);
    return 0;
  }
  // Stored only after the conversion, so a table held here is already in radians.
  m_angleTable = table;
  return 1;
}

void CGameResourceManager::ReleaseAngleTable() {
  if (m_angleTable) m_allocator->Free(m_angleTable);
  m_angleTable = nullptr;
}

// Covers both arrays in full, including the caches with index 1 that ProcessRequests leaves alone.
void CGameResourceManager::ResetPendingRequests() {
  S_GAME_RESOURCE_CACHES& c = m_caches;
  auto reset = [](auto* cache) {
    if (cache) cache->Reset(nullptr);
  };
  reset(c.model);
  reset(c.modelTexture);
  reset(c.partModel);
  reset(c.partTexture);
  for (auto* cache : c.motionPack) reset(cache);
  for (auto* cache : c.battleLayout) reset(cache);
  reset(c.rigSet);
}

// Makes two allocations from the given heap, the memory block and the allocator object that
// manages it. Refuses a second scratch heap while one exists, and the members are set only on full
// success.
bool CGameResourceManager::CreateScratchHeap(orgl::IMemoryAllocator* heap, u64 size) {
  if (!heap || m_scratch || size == 0) return false;
  const orgl::S_ALLOCATION_INFO info{kScratchHeapTag, 0};
  void* block = heap->AllocAligned(size, kScratchAlignment, &info);
  void* object = block ? heap->Alloc(sizeof(orgl::CSafeMemoryAllocator), &info) : nullptr;
  auto* scratch = object ? new (object) orgl::CSafeMemoryAllocator : nullptr;
  if (!scratch || !scratch->Initialize(block, size, kScratchAlignLog2, kScratchClassShift, kScratchClassCount)) {
    // Undoes just the steps that were reached: the destructor runs only on a constructed object,
    // and each allocation is freed only if it was made.
    if (scratch) scratch->~CSafeMemoryAllocator();
    if (object) heap->Free(object);
    if (block) heap->Free(block);
    return false;
  }
  m_scratch = scratch;
  m_scratchHeap = heap;
  m_scratchBlock = block;
  return true;
}

void CGameResourceManager::ReleaseScratchHeap() {
  if (!m_scratch) return;
  // What was loaded through the scratch heap goes back through it.
  auto releaseThroughScratch = [this](auto* cache) {
    if (!cache) return;
    // Loader A is switched to the scratch heap for this one release and then given its own
    // allocator back, since its other entries did not come from the scratch heap.
    orgl::IMemoryAllocator* own = cache->GetLoaderA().GetAllocator();
    cache->GetLoaderA().SetAllocator(m_scratch);
    cache->Release(kScratchEntry, false);
    cache->GetLoaderA().SetAllocator(own);
  };
  releaseThroughScratch(m_caches.model);
  releaseThroughScratch(m_caches.motionPack[0]);
  // The allocator is ended and destroyed while its block is still there. Both allocations then go
  // back to the heap they came from, so m_scratchHeap is cleared last.
  m_scratch->Terminate();
  m_scratch->~CSafeMemoryAllocator();
  m_scratchHeap->Free(m_scratch);
  m_scratchHeap->Free(m_scratchBlock);
  m_scratch = nullptr;
  m_scratchBlock = nullptr;
  m_scratchHeap = nullptr;
}

// Gives the A loaders of six caches one shared state. The rig-set cache and the caches with index
// 1 have their requests reset but are not linked.
void CGameResourceManager::LinkCaches() {
  ResetPendingRequests();
  S_GAME_RESOURCE_CACHES& c = m_caches;
  auto link = [this](auto* cache) {
    if (cache) cache->GetLoaderA().SetSharedState(&m_sharedState);
  };
  link(c.model);
  link(c.modelTexture);
  link(c.partModel);
  link(c.partTexture);
  link(c.motionPack[0]);
  link(c.battleLayout[0]);
}

// Runs the stages in a fixed order and returns 0 at the first one that does not report success,
// leaving the later ones untouched. A later call starts again from the first stage, so finished
// stages must cope with being asked again.
u32 CGameResourceManager::ProcessRequests(u32 /*readiness*/) {
  S_RESOURCE_SERVICES& s = g_ResourceServices;
  S_GAME_RESOURCE_CACHES& c = m_caches;
  // 1: the stage environment (the custom characters' cache and compositor).
  if (s.customChara && !s.customChara->ProcessPending()) return 0;
  // 2: the figure manager.
  if (!GlProcessPending(s.figures)) return 0;
  // 3: texture sets, then the figure planes.
  if (!GlSortAndProcess(c.modelTexture) || !GlSortAndProcess(c.partTexture) || !GlProcessPending(s.figurePlanes))
    return 0;
  // 4: rig sets (kept in request order).
  if (c.rigSet && !c.rigSet->Process()) return 0;
  // 5: models, then part models.
  if (!GlSortAndProcess(c.model) || !GlSortAndProcess(c.partModel)) return 0;
  // 6, 7: motion-pack and battle-layout cache 0; cache 1 of each is never loaded here.
  if (!GlSortAndProcess(c.motionPack[0]) || !GlSortAndProcess(c.battleLayout[0])) return 0;
  return 1;
}

// An entry that is not loaded gives a null pointer with count 0, so the caller can bind the result
// without a test of its own.
S_BOUND_RESOURCE CGameResourceManager::BoundPack(const CMotionPackCache* cache, u32 id) {
  if (!cache || !cache->IsLoaded(id)) return {nullptr, 0};
  const auto& entry = cache->Get(id);
  return {entry.handle, entry.payload.motionCount};
}

// Gives the same empty result when the layout is loaded but holds no officer table.
S_BOUND_RESOURCE CGameResourceManager::BoundLayout(const CBattleLayoutCache* cache, u32 id) {
  if (!cache || !cache->IsLoaded(id)) return {nullptr, 0};
  const S_OFFICER_TABLE* officers = GetLayoutOfficers(cache->Get(id).payload);
  if (!officers) return {nullptr, 0};
  return {officers->Records(), officers->count};
}

// Writes straight into the parameter block, seen as S_SCENE_BINDINGS. It has to run after
// CreateBattleWorld, which zeroes that block, and before SetWorkerPayload and BindScene, which
// pass it on.
u32 CGameResourceManager::BindLoadedResources() {
  auto& b = *reinterpret_cast<S_SCENE_BINDINGS*>(m_parameters);
  b.constantA = kBindConstantA;
  b.constantB = kBindConstantB;
  const bool wide = GlWantsWideSet();
  for (u32 i = 0; i < 3; ++i) {
    // Outside the wide set only pack 106 and layout 113 are bound. The other slots are set to
    // empty even if their entries happen to be loaded.
    const bool wanted = i == 0 || wide;
    b.packs[i] = wanted ? BoundPack(m_caches.motionPack[0], kBoundPacks[i]) : S_BOUND_RESOURCE{nullptr, 0};
    b.layouts[i] = wanted ? BoundLayout(m_caches.battleLayout[0], kBoundLayouts[i]) : S_BOUND_RESOURCE{nullptr, 0};
  }
  IResourceWorld* world = g_ResourceServices.world;
  for (u32 r = 0; r < kBindRowCount; ++r) {
    const u32* row = world ? world->GetBindRow(r) : nullptr;
    // A missing row is written as zeros, so no words of an earlier binding remain.
    for (u32 w = 0; w < kBindRowWords; ++w) b.rows[r][w] = row ? row[w] : 0;
  }
  b.scaleA = kBindScale;
  b.scaleB = kBindScale;
  return 1;
}

// Ends the scene but keeps the manager and its cache objects for the next one. Everything that may
// still read scene data is brought to rest first, and the data goes afterwards. Parts that were
// never made are skipped.
void CGameResourceManager::ReleaseLoaded() {
  WaitForWorkers();
  if (orgl::g_pModelUpdateSystem && orgl::g_pModelUpdateSystem->IsInitialized()) orgl::g_pModelUpdateSystem->Sync();
  if (m_queue) {
    assert(m_queueOwned);
    // The running command has to finish before the destructor and the Free below, because it works
    // with the queue's memory.
    m_queue->FinishRunningCommand();
    m_queue->ReleaseSpareBuffer();
    // The global is cleared only if it points to this queue, and before the queue is destroyed, so
    // it is not left dangling.
    if (g_pResourceLoadQueue == m_queue) g_pResourceLoadQueue = nullptr;
    m_queue->~CResourceLoadQueue();
    m_allocator->Free(m_queue);
    m_queue = nullptr;
  }
  m_queueOwned = 0;
  // The scene's neighbours go once no queued command can reach them.
  const S_RESOURCE_SERVICES& s = g_ResourceServices;
  if (s.figurePlanes) s.figurePlanes->Stop();
  if (s.figures) s.figures->Stop();
  if (s.stageEnvironment) s.stageEnvironment->Stop();
  if (m_battleWorld) {
    // The service is looked up again and may be gone by now; the flag is cleared either way.
    if (IResourceWorld* world = g_ResourceServices.world) world->DestroyBattleWorld();
    m_battleWorld = false;
  }
  ReleaseAngleTable();
  if (s.renderSetup) s.renderSetup->ResetDrawTargets();
  ClearBoundObjects();
  S_GAME_RESOURCE_CACHES& c = m_caches;
  GlReleaseAll(c.model);
  GlReleaseAll(c.modelTexture);
  GlReleaseAll(c.partModel);
  GlReleaseAll(c.partTexture);
  for (auto* cache : c.motionPack) GlReleaseAll(cache);
  for (auto* cache : c.battleLayout) GlReleaseAll(cache);
  GlReleaseAll(c.rigSet);
  m_requestSet = 0;
  m_mode = 0;
  // The scene is gone: a screen after it (the costume preview, an event
  // scene) starts its own instead of binding to the released one.
  m_loaded = 0;
}

void CGameResourceManager::DestroyBattleResources() {
  // Nothing in this game makes a battle heap.
  if (!m_battleHeap) return;
  S_GAME_RESOURCE_CACHES& c = m_caches;
  for (auto* cache : c.motionPack)
    if (cache) cache->DestroyAll();
  for (auto* cache : c.battleLayout)
    if (cache) cache->DestroyAll();
  if (c.modelTexture) c.modelTexture->DestroyAll();
  if (c.model) c.model->DestroyAll();
  m_battleHeap = nullptr;
}

void CGameResourceManager::DestroySecondHeap() { m_secondHeap = nullptr; }

// The id is checked against each cache's own capacity, so one that fits only one of them is still
// released there.
void CGameResourceManager::ReleaseModelEntry(u32 id) {
  if (m_caches.model && id < CModelCache::kCapacity) m_caches.model->Release(id, false);
  if (m_caches.modelTexture && id < CModelTextureCache::kCapacity) m_caches.modelTexture->Release(id, false);
}

bool CGameResourceManager::IsLoadCommandRunning() const { return m_queue && m_queue->IsRunning(); }

// Having nothing to start, whether through a hold or a missing queue, counts as success.
u32 CGameResourceManager::KickLoad() {
  if (!m_queueOwned || m_queueHold || !m_queue) return 1;
  return m_queue->Kick();
}

// ---- workers

u32 CGameResourceManager::CreateWorkers() {
  // The count stays 0 until all workers exist, so the loops below never touch a half-filled array.
  m_workerCount = 0;
  for (u32 i = 0; i < kResourceWorkerCount; ++i) {
    // Each worker gets a processor of its own, counted up from 2, and a payload of the size
    // SetWorkerPayload later passes. The two sizes have to change together.
    const S_DEFERRED_WORKER_DESC desc{m_allocator, kSceneParameterBlockSize, kWorkerNodes, kWorkerPriority,
                                      kWorkerFirstProcessor + i, kWorkerStack, nullptr};
    m_workers[i] = CDeferredCommandWorker::Create(desc);
    if (!m_workers[i]) {
      // Gives back the workers made so far. The failed slot is null and is skipped there.
      DestroyWorkers();
      return 0;
    }
  }
  m_workerCount = kResourceWorkerCount;
  return 1;
}

void CGameResourceManager::DestroyWorkers() {
  for (CDeferredCommandWorker*& worker : m_workers) {
    if (worker) orgl::ReleaseOwnedResource(worker);
    worker = nullptr;
  }
  m_workerCount = 0;
}

// The parameter block has to be complete by now, as its whole length is passed to each worker.
// With no workers the loop does nothing.
void CGameResourceManager::SetWorkerPayload() {
  for (u32 i = 0; i < m_workerCount; ++i) static_cast<void>(m_workers[i]->CopyPayload(m_parameters, kSceneParameterBlockSize));
}

void CGameResourceManager::KickWorkers() {
  for (u32 i = 0; i < m_workerCount; ++i) m_workers[i]->Flip();
}

// ReleaseLoaded calls this before anything else, so the workers are idle before the scene they
// draw from is taken away.
void CGameResourceManager::WaitForWorkers() {
  for (u32 i = 0; i < m_workerCount; ++i) m_workers[i]->WaitIdle();
}
