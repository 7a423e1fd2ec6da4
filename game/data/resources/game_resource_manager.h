#pragma once
// The game resource manager: the one owner of what a scene or battle loads.
// Game code speaks of units, appearances, models and battles; the caches
// speak of ids. The requests here translate the one into the other: they
// queue cache requests, test whether everything is loaded and release it
// again. Loading happens when the caches are processed.
//
// Life: Create (boot) ... Destroy (shut-down). A scene: StartSceneLoad,
// requests, ProcessRequests (loader thread or load-queue job),
// BindLoadedResources; ReleaseLoaded when the scene ends.
#include <cstddef>

#include "engine/core/deferred_command_worker.h"

#include "game/data/item_data.h"
#include "game/data/resources/battle_layout.h"
#include "game/data/resources/resource_loaders.h"
#include "game/data/roster_data.h"

// Request kinds of a unit request.
enum EUnitRequestKind : u8 {
  eUNIT_CHARACTER = 0,
  eUNIT_MODEL_INFO = 1,  // a unit with model-info parts
  eUNIT_APPEARANCE = 2,  // an appearance record
  eUNIT_BUILT_IN_APPEARANCE = 3,
  eUNIT_SPECIAL_MODEL_SET = 4,
  eUNIT_PLAIN_MODEL = 5,
  eUNIT_NONE = 6,
};

// A unit request; also the layout of the manager's unit slots and of its
// loaded-unit list.
struct S_UNIT_REQUEST {
  static constexpr u16 kNone = 0xFFFF;
  u32 valid;
  u16 id;
  u16 battleId;  // below 129: a battle layout id
  u16 variant;
  u8 packOffset;  // motion-pack offset
  u8 kind;        // EUnitRequestKind
  i8 firstSub;
  i8 secondSub;
  u8 appearanceIndex;  // a letter code from 'E'
  u8 spare;            // copied with the request, never read
  u8 valid2;
  const CCharaLookRecord* record;  // kinds 2 and 3, or null
};
static_assert(offsetof(S_UNIT_REQUEST, kind) == 11 && offsetof(S_UNIT_REQUEST, appearanceIndex) == 14);
static_assert(offsetof(S_UNIT_REQUEST, record) == 24);

// An empty unit slot: ids 0xFFFF, kind none, sub-selectors and index 0xFF.
S_UNIT_REQUEST MakeEmptyUnitRequest();

constexpr u32 kUnitSlotCount = 4;
constexpr u32 kLoadedUnitCapacity = 128;
constexpr u32 kAppearancePartKinds = 17;
// The order in which an appearance's parts are requested, tested and released.
constexpr u8 kAppearancePartOrder[kAppearancePartKinds] = {0, 1, 2, 3, 15, 4, 5, 6, 13, 14, 8, 9, 11, 10, 12, 7, 16};

constexpr u32 kCharaModelBase = 832;   // chara model id = chara index + 832
constexpr u32 kPartModelCacheBase = 431;
constexpr u32 kPartTextureCacheBase = 3062;
constexpr u32 kFirstBuiltInAppearance = 'E';

// The model id of chara index 0-70 (628 + index) or, reversed, the index of
// a model id; -1 when x has no partner.
i32 CharacterModelIdMap(i32 x, bool reverse);
constexpr u32 kNoMountKind = 26;
// The class byte of chara model `id` (0-58, 862-1216); 2 for every other id.
u32 GetModelInfoClass(u32 id);
// The rig set of model `id`: id + 2 for 0-61, id for 64-70; -1 otherwise.
i32 GetRigSetOfModel(u32 id);

// The caches the manager owns (cache 0 and 1 of the motion packs and layouts).
struct S_GAME_RESOURCE_CACHES {
  CModelCache* model = nullptr;
  CModelTextureCache* modelTexture = nullptr;
  CPartModelCache* partModel = nullptr;
  CPartTextureCache* partTexture = nullptr;
  CMotionPackCache* motionPack[2] = {};
  CBattleLayoutCache* battleLayout[2] = {};
  CRigSetCache* rigSet = nullptr;
};

class CResourceLoadQueue;
namespace orgl {
class CDX11Texture;
}

constexpr u32 kSceneParameterBlockSize = 24576;  // the workers' payload
constexpr u32 kBoundObjectCount = 4;
constexpr u32 kResourceWorkerCount = 3;
constexpr u32 kBindRowCount = 17, kBindRowWords = 8;

// What BindLoadedResources writes at the start of the parameter block; the
// rest of the block is the battle world's.
struct S_BOUND_RESOURCE {
  const void* handle;  // motion records / first officer record; null: not loaded
  u32 count;
};
struct S_SCENE_BINDINGS {
  u32 constantA;  // 9184
  u32 constantB;  // 3984
  S_BOUND_RESOURCE packs[3];    // motion packs 106, 120, 121
  S_BOUND_RESOURCE layouts[3];  // battle layouts 113, 127, 128
  u32 rows[kBindRowCount][kBindRowWords];
  f32 scaleA;  // 96.0
  f32 scaleB;  // 96.0
};
static_assert(sizeof(S_SCENE_BINDINGS) <= kSceneParameterBlockSize);

// The caller's scene request.
struct S_SCENE_REQUEST {
  u32 wantsLoadQueue;
  u32 wantsFigureManager;
  u32 mode;
  void* objects[kBoundObjectCount];
};

// One angle-table record (96 bytes); the angles at +44, +48 and +52 are
// radians once the table is loaded.
constexpr u32 kAngleRecordSize = 96;
constexpr u32 kAngleTableFileId = 9484;
// Checks the table read from file 9484 (group count, offsets and record
// counts inside `size`) and turns its degrees into radians in place. False,
// with nothing changed, when the table does not fit.
[[nodiscard]] bool ConvertAngleTable(u8* data, u64 size);

class CGameResourceManager {
 public:
  // ---- life
  // Makes the one manager from `heap` and initialises it; 0 when it cannot
  // (a failed Initialize keeps the object: Destroy undoes what was made).
  [[nodiscard]] static u32 Create(orgl::IMemoryAllocator* heap);
  // Terminates and frees the one manager; nothing when there is none.
  static void Destroy();
  // The ten start-up steps; 0 at the first failing one.
  [[nodiscard]] u32 Initialize();
  // Undoes what Initialize and the scene made; safe after a partial start.
  void Terminate();
  // Which start-up step failed (1-10), 0 when none did.
  u32 GetFailedStep() const { return m_failedStep; }

  // The stage environment's support object, made by the boot state; 1 when
  // it exists.
  [[nodiscard]] u32 CreateStageEnvironmentObject();

  // ---- scenes
  [[nodiscard]] u32 StartSceneLoad(const S_SCENE_REQUEST& request);
  [[nodiscard]] u32 PrepareScene(bool figureWanted);
  [[nodiscard]] u32 CreateBattleWorld();
  u32 BindScene();
  [[nodiscard]] u32 LoadAngleTable();
  // Every cache's pending list emptied (no override loader).
  void ResetPendingRequests();
  // Resets the pending lists and points the loaders at the shared word.
  void LinkCaches();
  // The pending requests of every cache, step by step; 0 at the first
  // failing step. `readiness` is not read.
  [[nodiscard]] u32 ProcessRequests(u32 readiness = 0);
  u32 BindLoadedResources();
  void ReleaseLoaded();
  void DestroyBattleResources();
  void DestroySecondHeap();
  // Unloads model `id` and its texture set (unforced).
  void ReleaseModelEntry(u32 id);

  // ---- the optional scratch heap: a safe allocator over its own block of
  // `heap` (tag 45); false, with none made, when the block cannot be had or
  // one exists already.
  [[nodiscard]] bool CreateScratchHeap(orgl::IMemoryAllocator* heap, u64 size);
  bool HasScratchHeap() const { return m_scratch != nullptr; }
  // With a scratch heap: the model and motion caches' entry 387, loaded
  // through it, is released through it; then the heap ends and its block
  // goes back. Nothing without one.
  void ReleaseScratchHeap();

  void SetSceneRequest(const S_SCENE_REQUEST& request);
  void SetBoundObjects(void* const (&objects)[kBoundObjectCount]);
  void ClearBoundObjects();
  void* GetBoundObject(u32 n) const { return n < kBoundObjectCount ? m_boundObjects[n] : nullptr; }
  orgl::IMemoryAllocator* GetSecondHeap() const { return m_secondHeap; }
  u32 GetMode() const { return m_mode; }
  bool IsRequestSet() const { return m_requestSet != 0; }
  bool IsLoaded() const { return m_loaded != 0; }
  // The parameter block (kSceneParameterBlockSize bytes).
  u8* GetParameterBlock() { return m_parameters; }
  const S_SCENE_BINDINGS& GetBindings() const { return *reinterpret_cast<const S_SCENE_BINDINGS*>(m_parameters); }
  const u8* GetAngleTable() const { return m_angleTable; }

  // The distance value: 30 outside talks, 10 while the event director runs a
  // talk with a partner.
  static constexpr f32 kDefaultDistanceValue = 30.0f;
  f32 distanceValue = kDefaultDistanceValue;

  // ---- load queue
  CResourceLoadQueue* GetLoadQueue() const { return m_queue; }
  // A queued command runs on the background-read thread, which writes the
  // caches: until it completes the main thread reads no cache entry.
  bool IsLoadCommandRunning() const;
  void SetQueueHold(bool hold) { m_queueHold = hold ? 1 : 0; }
  bool IsQueueHeld() const { return m_queueHold != 0; }
  // 1 while a scene sequence resumes; each scene state's Enter clears it.
  void SetSequenceWord(u32 word) { m_sequenceWord = word; }
  u32 GetSequenceWord() const { return m_sequenceWord; }
  // The scene flag word: the world's characters hidden for a cutscene, a
  // cutscene running over the battle; the post effects and the attachments
  // read it whole (GetSceneFlagWord).
  static constexpr u32 kFlagWorldHidden = 0x20000, kFlagCutsceneRunning = 0x20000000;
  void SetFlags(u32 bits, bool on) { m_flagWord = on ? (m_flagWord | bits) : (m_flagWord & ~bits); }
  bool HasFlags(u32 bits) const { return (m_flagWord & bits) == bits; }
  u32 GetFlagWord() const { return m_flagWord; }
  // Kicks the queue when the manager owns one and nobody holds it; the
  // kick's answer, 1 when nothing was kicked.
  u32 KickLoad();

  // ---- workers
  [[nodiscard]] u32 CreateWorkers();
  void SetWorkerPayload();
  void KickWorkers();
  void WaitForWorkers();
  u32 GetWorkerCount() const { return m_workerCount; }
  CDeferredCommandWorker* GetWorker(u32 n) const { return n < m_workerCount ? m_workers[n] : nullptr; }

  // ---- screen capture (a still of the last frame drawn over later ones)
  // Makes the capture texture at the screen size once; false when there is
  // no graphics device or the texture cannot be made.
  [[nodiscard]] bool CreateCaptureTexture();
  // Records a copy of the back buffer into the texture and shows it;
  // nothing without a texture.
  void CaptureScreen();
  // The colour the picture is drawn in and the strength of its soft edge
  // (five inset passes; none at 0).
  void SetCaptureStyle(u32 colour, f32 strength);
  // The colour {r, g, b, a} the picture is drawn in and the fade's factor
  // (0-1) beside it; the soft edge is left as it is.
  void SetCaptureTint(const u8 colour[4], f32 factor);
  f32 GetCaptureTintFactor() const { return m_captureTintFactor; }
  u32 GetCaptureColour() const { return m_captureColour; }
  // Makes the capture texture when there is none; a new one holds no valid
  // picture until the next CaptureScreen. False as CreateCaptureTexture.
  [[nodiscard]] bool CreateCaptureSurface();
  // Draws the captured picture while it is shown; `immediate`: the caller
  // is already in 2-D mode.
  void DrawCapture(bool immediate);
  // Drops the texture and the captured and shown flags.
  void ReleaseCaptureTexture();
  orgl::CDX11Texture* GetCaptureTexture() const { return m_captureTexture; }
  bool IsCaptured() const { return m_captured; }
  bool IsCaptureShown() const { return m_captureShown; }

  CGameResourceManager();
  ~CGameResourceManager();
  CGameResourceManager(const CGameResourceManager&) = delete;
  CGameResourceManager& operator=(const CGameResourceManager&) = delete;

  // Every cache from `heap` (tag 45), loaders loading into `allocator`;
  // the merging caches merge. False (nothing left) when one cannot be made.
  [[nodiscard]] bool CreateCaches(orgl::IMemoryAllocator* heap, orgl::IMemoryAllocator* allocator);
  // Unloads every entry and frees the caches.
  void DestroyCaches();
  const S_GAME_RESOURCE_CACHES& GetCaches() const { return m_caches; }
  CModelCache* GetModelCache() { return m_caches.model; }
  // The word the linked caches' loaders point at (LinkCaches).
  const u32* GetSharedStateWord() const { return &m_sharedState; }
  CModelTextureCache* GetModelTextureCache() { return m_caches.modelTexture; }
  CPartModelCache* GetPartModelCache() { return m_caches.partModel; }
  CPartTextureCache* GetPartTextureCache() { return m_caches.partTexture; }
  CMotionPackCache* GetMotionPackCache(u32 n) { return n < 2 ? m_caches.motionPack[n] : nullptr; }
  CBattleLayoutCache* GetBattleLayoutCache(u32 n) { return n < 2 ? m_caches.battleLayout[n] : nullptr; }
  CRigSetCache* GetRigSetCache() { return m_caches.rigSet; }

  // ---- requests (each only queues)
  void RequestModel(u32 id, u32 argumentA, u32 argumentB, bool withRigSet);
  void RequestModelList(u32 entryId, u32 variant);
  void RequestAppearance(const CCharaLookRecord& record, u32 argumentA);
  void RequestUnitModels(u32 id, u32 variant, u32 subVariant, u32 argumentA, bool wide);
  void RequestSpecialModelSet(u32 n, u32 argumentA, u32 argumentB, bool wide);
  void RequestSpecialModel(u32 n);
  void RequestBattleLayout(u32 id, u32 which, bool loaderB, u32 argumentA);
  void RequestMotionPack(u32 id, u32 argumentA, u32 which, bool loaderB);
  // The pack named by the battle's row (u16 at +20); nothing without a row.
  void RequestBattleMotionPack(u32 battle, u32 argumentA, u32 which, bool loaderB);
  void RequestBattleCommon(bool withBattle);
  // Character type `type`'s data set in resource set `set` (0-1), as the
  // battle's own layout is asked.
  void RequestTypeResources(u32 type, u32 set) { RequestBattleLayout(type, set, false, 0); }
  // The motion pack of type `type`'s row for motion mode `mode` (2 or 4);
  // nothing when the type has no row.
  void RequestTypeMotions(u32 type, u32 mode) { RequestBattleMotionPack(type, mode, 0, false); }
  void RequestUnit(const S_UNIT_REQUEST& request, bool withModels, u32 argumentA, bool forceCommon);
  // False when the world tables build no request from the record.
  [[nodiscard]] bool RequestUnitFromRecord(const void* unitRecord, u32 argumentA);
  // False for n above 3 and when the slot cannot be filled (its kind is then none).
  [[nodiscard]] bool RequestUnitSlot(u32 n, const void* unitRecord);
  void SetUnitSlotVariant(u32 n, u32 entryId, u32 variant);
  const S_UNIT_REQUEST& GetUnitSlot(u32 n) const;
  S_UNIT_REQUEST& GetUnitSlot(u32 n);

  // ---- a costume assembled from parts (the model preview's part list)
  // The part-model entries costume `costume` (0-4) of chara `chara` wears:
  // the part ids of its model-info entry, each + 18 (+ 17 with the
  // alternate numbering), when that entry is flagged as assembled from
  // parts. Ids past the part-model cache are skipped; at most `capacity`.
  // 0 for the default costume and for one whose model brings its parts.
  static u32 GetCostumePartModels(u32 chara, i32 costume, u16* out, u32 capacity);
  // One part-model entry loaded on the calling thread while no load job
  // runs; whether it is loaded then.
  [[nodiscard]] bool LoadPartModel(u32 id);
  bool IsPartModelLoaded(u32 id) const;
  void ReleasePartModel(u32 id);

  // ---- a custom character (polled until ready)
  // True once everything the look record shows is loaded; until then its
  // loads are queued (a pending one is not queued twice) for the next
  // ProcessRequests.
  [[nodiscard]] bool RequestCharacter(const CCharaLookRecord& record);
  // The same for built-in custom record n; false for one that does not exist.
  [[nodiscard]] bool RequestCharacter(u32 builtInRecord);

  // ---- a battle's registered characters
  // Each registration queues its models for LoadRequestedResources (a queued
  // id is not queued twice). A weapon class names the model list that the
  // world's model entries give for it.
  //
  // A player's character model in `slot` (0-1), with its rig set when
  // `withRigSet`; `variant` 0xFFFF is the default look. False (nothing
  // queued) for a slot or model outside them.
  [[nodiscard]] bool RegisterCharacter(u32 slot, u32 modelId, u32 variant, bool withRigSet);
  // A unit leader's or officer's model with its rig set and the models of its
  // weapon class; false for a model outside the model cache.
  [[nodiscard]] bool RegisterUnitModel(u32 modelId, u32 weaponClass);
  // A mount kind's special model set; kind 26 (no mount) and above queue
  // nothing.
  void RegisterMount(u32 kind);
  // The player slot's character model with the class of its weapon,
  // registered as a unit model; false for a slot or model outside them.
  struct SPlayerSlot {
    i32 modelId = -1;
    u32 weaponClass = 0;
  };
  [[nodiscard]] bool RegisterPlayerSlot(u32 player, u32 modelId, u32 weaponClass);
  const SPlayerSlot& GetPlayerSlot(u32 player) const;
  i32 GetRegisteredCharacter(u32 slot) const;
  // Loads every cache's queued requests; false at the first failing cache
  // (what loaded stays loaded).
  [[nodiscard]] bool LoadRequestedResources();
  // Forgets the battle's player registrations (not the loaded models).
  void ClearRegistrations();

  // ---- loaded tests
  bool IsModelLoaded(u32 id) const;
  bool IsAppearanceLoaded(const CCharaLookRecord& record) const;
  bool AreModelPartsLoaded(u32 id, u32 variant, u32 subVariant) const;
  bool IsUnitSlotFree(const S_UNIT_REQUEST& request) const;

  // ---- releases (unforced: resident entries and outer levels stay)
  void ReleaseModel(u32 id);
  void ReleaseAppearance(const CCharaLookRecord& record);
  // What `dropped` holds beyond `kept`.
  void ReleaseAppearanceChanges(const CCharaLookRecord& kept, const CCharaLookRecord& dropped);
  void ReleaseSpecialModelSet(u32 n);
  void ReleaseUnitModels(u32 id, u32 variant, u32 subVariant);
  void ReleaseUnit(const S_UNIT_REQUEST& request, bool models, bool layout, bool modelList);
  // ReleaseUnit, keeping what live units of the battle world still use.
  void ReleaseUnitChecked(const S_UNIT_REQUEST& request);

  // ---- loaded units (kind 1)
  void AddLoadedUnit(const S_UNIT_REQUEST& request);
  // Copies kind, sub-selectors, appearance index, id, battle id and variant
  // of the first listed unit of the request's battle with second
  // sub-selector `secondSub`, else of its battle, else of the first listed
  // unit; an empty list leaves the request as it is.
  void FindLoadedUnit(S_UNIT_REQUEST* request, i8 secondSub) const;
  bool IsUnitLoaded(const S_UNIT_REQUEST& request) const;
  u32 GetLoadedUnitCount() const { return m_loadedUnitCount; }

 private:
  struct SPartKey {
    u32 kind;
    u32 key;
    u32 variant;
  };
  // The parameter-entry keys of one part kind of a record; the count (0-2).
  static u32 GetPartKeys(const CCharaLookRecord& record, u32 kind, SPartKey (&out)[2]);
  // The unit model's part row and flags; false when it has none.
  static bool GetUnitPartRow(u32 id, u32 subVariant, const S_MODEL_ENTRY** row, u32* flags);
  struct SUnitPart {
    u32 model;
    i32 texture;  // -1: none
  };
  static u32 GetUnitParts(u32 id, u32 variant, const S_MODEL_ENTRY& row, u32 flags, SUnitPart (&out)[7]);
  void RequestAppearancePart(const SPartKey& part, u32 argumentA);
  void ReleaseAppearancePart(const SPartKey& part, bool textureOnly);
  const CCharaLookRecord* GetAppearanceOf(const S_UNIT_REQUEST& request) const;
  void ReleaseModelList(u32 battleId);
  static bool IsSameLoadedUnit(const S_UNIT_REQUEST& a, const S_UNIT_REQUEST& b);

  void ReleaseAngleTable();
  void DestroyWorkers();
  static S_BOUND_RESOURCE BoundPack(const CMotionPackCache* cache, u32 id);
  static S_BOUND_RESOURCE BoundLayout(const CBattleLayoutCache* cache, u32 id);

  alignas(16) u8 m_parameters[kSceneParameterBlockSize] = {};
  void* m_boundObjects[kBoundObjectCount] = {};
  S_SCENE_REQUEST m_request{};
  u32 m_requestSet = 0;
  u32 m_loaded = 0;
  u32 m_queueOwned = 0;
  u32 m_queueHold = 0;
  u32 m_sequenceWord = 0;
  u32 m_flagWord = 0;
  u32 m_sharedState = 0;  // the caches' loaders point at it
  orgl::CSafeMemoryAllocator* m_scratch = nullptr;
  orgl::IMemoryAllocator* m_scratchHeap = nullptr;  // where the allocator and its block came from
  void* m_scratchBlock = nullptr;
  u32 m_mode = 0;
  u32 m_failedStep = 0;
  // Which neighbours this manager started, so a partial start stops only those.
  bool m_renderStarted = false;
  bool m_effectsStarted = false;
  bool m_worldCreated = false;
  bool m_screenSupportStarted = false;
  bool m_battleWorld = false;
  u32 m_rigSetsLoaded = 0;
  CResourceLoadQueue* m_queue = nullptr;
  u8* m_angleTable = nullptr;
  CDeferredCommandWorker* m_workers[kResourceWorkerCount] = {};
  u16 m_workerCount = 0;
  orgl::IMemoryAllocator* m_secondHeap = nullptr;
  S_GAME_RESOURCE_CACHES m_caches;
  orgl::IMemoryAllocator* m_cacheHeap = nullptr;
  orgl::IMemoryAllocator* m_allocator = nullptr;
  // Never made in this game: every request goes through loader A.
  orgl::IMemoryAllocator* m_battleHeap = nullptr;
  S_UNIT_REQUEST m_unitSlots[kUnitSlotCount];
  S_UNIT_REQUEST m_loadedUnits[kLoadedUnitCapacity];
  u32 m_loadedUnitCount = 0;
  static constexpr u32 kRegisteredPlayerSlots = 2;
  i32 m_registeredCharas[kRegisteredPlayerSlots] = {-1, -1};
  SPlayerSlot m_playerSlots[kRegisteredPlayerSlots];
  orgl::CDX11Texture* m_captureTexture = nullptr;
  u32 m_captureColour = 0xFFFFFFFF;
  f32 m_captureStrength = 0.0f;
  f32 m_captureTintFactor = 0.0f;
  bool m_captured = false;
  bool m_captureShown = false;
};

// The game's one manager, made by the boot state's second pass.
extern CGameResourceManager* g_pGameResourceManager;

// The manager's scene flag word; none is set while there is no manager.
inline u32 GetSceneFlagWord() { return g_pGameResourceManager ? g_pGameResourceManager->GetFlagWord() : 0u; }
// The manager for the main thread's 2-D pass, which runs while the boot's
// second pass makes it on the loader thread: null until `Create` has
// finished, and again from the start of `Destroy`.
CGameResourceManager* GetDrawableGameResourceManager();

// The rig system the manager makes from its allocator at its third start-up
// step and frees when it terminates.
struct RigSystem;
extern RigSystem* g_pRigSystem;
// Makes and initialises the manager on the game data's main heap; false on
// failure (what was made stays until ReleaseGameResourceManager).
[[nodiscard]] bool CreateGameResourceManager();
// Destroys the manager when it exists.
void ReleaseGameResourceManager();
