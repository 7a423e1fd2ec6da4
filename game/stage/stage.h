#pragma once
// CStage, the loaded stage. What the cameras query of it: the ground height
// under a position, whether a segment is blocked, and the cell map whose
// codes mark places the slope probes skip. The stage builder supplies the ground and
// collision answers; the base answers a flat, open stage at height 0.
#include <cassert>

#include "engine/core/maths.h"
#include "engine/shader/scene_environment.h"
#include "game/stage/route_grid.h"
#include "game/stage/stage_cell_map.h"
#include "game/stage/stage_draw_sources.h"
#include "game/stage/stage_gather_sources.h"
#include "game/stage/stage_walls.h"

class CStageObjectData;
class CStageBoxCollision;
class CStageDebrisPool;
class CStageEffectRequests;
class CStageFileReader;
class IStageEntryReader;
class CStageMap;
class CStageObjectSet;
class CStageRiverSet;
class CStageSceneBuilder;
class CStageEventTimelines;
class CStageInfoTables;
class CStageObjectWorker;
class CStageTerrain;
class CStagePlayerView;
class CStageVolumeGrid;
class CStageCollisionMap;
class CStageLightLists;
class CStageEffectPlacements;
class CStageSwaySet;
class CStageResourceList;
class CStageGrassField;
class CStageGrassHeap;
class CStageJobManager;
class CStageThreadPool;
class CStageDrawListSet;
class CStageCullingResult;
class CStageJobPosts;
class CStageTimelineTarget;
class CStageObjectRecordTable;
class CStageVisibilitySource;
class CStageEnvironment;
class IStageBattleHost;
class IRenderTargetPool;
class IStageModelStore;
class IStageSwayObject;
class CStageMaterialTable;
class IStageViewServices;
struct IStageRecordServices;
struct StageBoxVisitor;
struct StageCasterVisitor;
struct StageJobSources;
struct StagePlayerCameraRecord;
struct CStageObjectTables;
struct S_STAGE_CREATE;
namespace orgl {
class CDX11GraphicsDevice;
class CDX11TexContext;
class CDX11Texture;
class CLightMapParameter;
class CResource;
class CScene;
class IMemoryAllocator;
}  // namespace orgl

// What the objects step loads its models and draw items with; a null member
// loads no model files (the objects stand without models).
struct StageObjectLoadServices {
  IStageModelStore* modelStore = nullptr;
  // Makes the stage's material table from the render set-up (null: the
  // stage has no stage materials and its draw items get no shader).
  CStageMaterialTable* (*createMaterials)(orgl::IMemoryAllocator* allocator) = nullptr;
  const IStageRecordServices* records = nullptr;  // null: no river or sway objects, no light map
  orgl::CScene* scene = nullptr;  // the main scene the sky model resolves against; null: unresolved
};

// The environment record's sway part as UpdateEnvironment reads it.
struct StageSwayInput {
  f32 time = 0.0f;
  f32 strength = 0.0f;
  orgl::S_FLOAT_VECTOR4 direction{0.0f, 0.0f, 0.0f, 0.0f};
  // The pop-up panel shows nothing and the HUD's panel is in state 5 or 6
  // (the battle computes it).
  bool panelsIdle = false;
};

inline constexpr u32 kStageSuspendBytes = 552;
inline constexpr u32 kStageGates = 16;
inline constexpr u32 kStageAreaSlots = 10;
inline constexpr u32 kStageSpots = 8;

// What the stage focuses on (its second vector is the point); the stage's
// objects that hold still far from it read it.
struct SStageFocusRecord {
  orgl::S_FLOAT_VECTOR4 head{0.0f, 0.0f, 0.0f, 0.0f};
  orgl::S_FLOAT_VECTOR4 position{0.0f, 0.0f, 0.0f, 1.0f};
};

class CStageMaterialTable;
struct StageObjectDrawData;

// The ends of a sweep: under 0.1 apart, either off the stage (a negative,
// infinite or NaN coordinate), or apart on the stage.
enum class ESweepEnds { kSame, kOffStage, kApart };
[[nodiscard]] ESweepEnds SweepEnds(const orgl::S_FLOAT_VECTOR4& a, const orgl::S_FLOAT_VECTOR4& b);

class CStage {
 public:
  CStage();  // slot ids 65535, spots free
  virtual ~CStage();

  // The ground height under the position, objects included
  // (GetGroundHeightImpl).
  virtual f32 GroundHeightAt(const orgl::S_FLOAT_VECTOR4& position) const;
  // The terrain normal at (x, z) (GetTerrainNormal).
  virtual void TerrainNormalAt(orgl::S_FLOAT_VECTOR4* out, f32 x, f32 z) const;
  // True when the segment from `start` to `end`, widened by radius, is
  // blocked; hit point and normal are written then. Inputs are finite and
  // non-negative.
  virtual bool SegmentBlocked(orgl::S_FLOAT_VECTOR4* hit, orgl::S_FLOAT_VECTOR4* normal,
                              const orgl::S_FLOAT_VECTOR4& end, const orgl::S_FLOAT_VECTOR4& start, f32 radius) const;
  // True for points under 0.1 apart; false when either is off the stage
  // (SweepEnds); else whether the sweep of `radius` from a to b meets
  // nothing (SegmentBlocked).
  [[nodiscard]] bool IsSweepClear(const orgl::S_FLOAT_VECTOR4& a, const orgl::S_FLOAT_VECTOR4& b, f32 radius) const;

  // Either override word set: the override stage data is active.
  bool IsOverrideActive() const { return m_overrideWords[0] != 0 || m_overrideWords[1] != 0; }
  bool IsLoadingVariant() const { return m_variantWords[0] != 0; }
  bool IsVariantActive() const { return m_variantWords[1] != 0; }

  // The stage object materials the stage mesh draw reads; null without them.
  CStageMaterialTable* GetMaterialTable() const { return m_materialTable; }

  // The object data in use: the variant's while it is set and active.
  CStageObjectData* GetObjectData() const {
    return m_objectData[1] && IsVariantActive() ? m_objectData[1] : m_objectData[0];
  }

  const StageCellMap* m_grid = nullptr;  // null: no cell codes
  const SStageFocusRecord* m_focus = nullptr;  // null: no focus (nothing in the game sets one yet)
  CStageObjectData* m_objectData[2] = {};  // default, variant (owned by the stage load)
  u32 m_stageNumber = 0;
  // Non-zero: the stage shows no effect for that environment bit.
  u32 m_effectDisable[14] = {};
  // Non-zero: the zone (0-15) of the cell map is in use.
  u32 m_zoneEnable[16] = {};
  u32 m_overrideWords[2] = {};
  u32 m_variantWords[2] = {};  // loading a variant, the variant is active
  // Made at stage start: the debris pool (200 pieces) and the effect
  // request list (128 entries); null until then.
  CStageDebrisPool* m_debrisPool = nullptr;
  CStageEffectRequests* m_effectRequests = nullptr;

  // ---- Load steps (stage_load.cpp); results are false on failure.
  [[nodiscard]] bool Initialize(const S_STAGE_CREATE& record);
  [[nodiscard]] bool OpenFiles();
  [[nodiscard]] bool Start(bool withEvents);
  [[nodiscard]] bool LoadTerrain(u32 stageNumber);
  [[nodiscard]] bool SetStageMap(CStageMap* map);
  void SetBuildMode(bool twoPlayers) { m_buildMode = twoPlayers ? 3 : 1; }
  // Override data (main thread, from the event scene's services): loads the
  // other stage's terrain beside the own data; the swap happens in the next
  // update. A failure leaves what was built until DropOverride; the loading
  // word stays set.
  [[nodiscard]] bool LoadOverride(u32 stage, u32 variant);
  // Frees the override data and makes the own data current again; waits for
  // a running placement pass first.
  void DropOverride();
  CStageTerrain* GetActiveTerrain() const;
  CStageEnvironment* GetEnvironmentObject() const { return m_environment; }
  // Around a rebuild of the battle's passes: the players' skies forget the
  // targets and the stage gives them back to `pool`; afterwards the stage
  // borrows them again and both players take them and capture anew (false
  // when the pool lends not).
  void ResetPlayerCaptures(IRenderTargetPool* pool);
  [[nodiscard]] bool RebindPlayerCaptures(IRenderTargetPool* pool);
  // Releases what the load steps made (the destructor's work).
  void Shutdown();
  void SetBattleHost(IStageBattleHost* host) { m_host = host; }
  // Tests and the terrain step's owner hand in the device (null: the CPU device).
  void SetDevice(orgl::CDX11GraphicsDevice* device) { m_device = device; }
  bool IsLoadAborted() const;

  // ---- Objects step and the header step's parts (stage_object_load.cpp).
  // Route grid, map data and wall grid from the header block, then the
  // object set-up from its sub-block 5 and the scene builder. Entries the
  // block lacks are skipped; a piece that is there but refused fails.
  [[nodiscard]] bool LoadHeaderParts();
  // Textures, model files and resource list of section 2, rivers, grass,
  // sway, light lists, volume grid, light map, effect placements, then the
  // listed timelines' state entries.
  [[nodiscard]] bool LoadObjects();
  // Destroys what the header and objects steps made (the shut-down's part).
  void ReleaseObjects();
  void SetObjectLoadServices(const StageObjectLoadServices& services) { m_objectServices = services; }
  // The override terrain while override data is loading or active and it
  // exists; 0 without a height map.
  f32 GetTerrainHeight(f32 x, f32 z) const;
  // The same terrain's normal; (0, 1, 0, 0) without a height map.
  void GetTerrainNormal(f32 x, f32 z, orgl::S_FLOAT_VECTOR4* out) const;
  orgl::CDX11TexContext* GetObjectTextureSet() const;
  // The current object data (the override data's while it is active).
  CStageObjectData* GetCurrentObjectList() const;
  CStageObjectSet* GetActiveData() const { return GetActiveObjectSet(); }
  CStageSwaySet* GetSwaySet() const { return m_swaySet; }
  // Sway object i; null while override data is active or without the set.
  IStageSwayObject* GetSwayObject(u32 i) const;
  CStageVolumeGrid* GetVolumeGrid() const { return m_volumeGrids[m_overrideWords[0] && m_volumeGrids[1] ? 1 : 0]; }
  CStageLightLists* GetLightLists() const { return m_lightLists; }
  CStageEffectPlacements* GetEffectPlacements() const { return m_effectPlacements; }
  CStageGrassField* GetCurrentGrass() const { return m_overrideWords[0] ? m_grass[1] : m_grass[0]; }
  CStageCullingResult* GetCullingResult(u32 player) const { return player < 2 ? m_cullingResults[player] : nullptr; }
  CStageDrawListSet* GetDrawListSet(u32 player) const { return player < 2 ? m_drawListSets[player] : nullptr; }
  // Releases the previous environment texture set, moves the current one to
  // previous and loads file 7206 + n (48 counts as 0); false when the file
  // or its set cannot be had (the current slot is then empty).
  bool LoadStageTexture(u32 n);
  orgl::CDX11TexContext* GetEnvironmentTexture(u32 slot) const { return slot < 3 ? m_environmentTextures[slot] : nullptr; }
  // Sway and grass parameters of the frame (main thread, player 0).
  void UpdateEnvironment(u32 player, const StageSwayInput& sway);
  // The stage part, the stage map's snapshot, the current object set's
  // states and the wall grid's (empty) part; the cursor past them.
  u8* SaveStageState(u8* cursor) const;
  // After LoadState and the map's part: the current set's states, then the
  // rivers raised when the block says so. The cursor past the set's part.
  const u8* RestoreAfterLoad(const u8* cursor);
  // Bytes RestoreAfterLoad reads (the current set's states).
  u64 GetObjectStateBytes() const;
  // Bytes SaveStageState writes: the stage part, the map's snapshot when a
  // map is attached and the current set's states.
  u64 GetSuspendPartBytes() const;
  // The whole part again (LoadState, the map's snapshot, RestoreAfterLoad);
  // false, with nothing changed, when `size` bytes cannot hold it.
  [[nodiscard]] bool RestoreStageState(const u8* part, u64 size);
  u8 GetStagePointArea(u32 point) const { return point < 24 ? m_pointAreas[point] : 255; }
  // The override stage's object file: textures, header block, object data
  // and set (a variant of the own set-up), model files, rivers and volume
  // grid. A failure keeps what was built (and the window) until the drop.
  [[nodiscard]] bool LoadOverrideObjects(u32 stage, u32 variant);
  void DropOverrideObjects();
  // Update step 10: the route-grid areas of the stage's 24 points.
  void UpdatePointAreas();
  // Environment texture slots 1-3 of the object set-up; false when a file
  // or its texture set cannot be had.
  [[nodiscard]] bool LoadEnvironmentTextures();
  // The job pool, the players' culling results and draw-list sets, the job
  // posts and the scene builder; true without an engine system (no views).
  [[nodiscard]] bool CreateSceneBuilder();

  // ---- Per frame (stage_frame.cpp), main thread.
  // Before the terrain step only the timelines, rivers and the frame counter run.
  void Update(f32 step);
  // Waits for the running build cycle and closes it; nothing without a builder.
  void WaitSceneBuild();
  // Waits for the placement thread's running pass, if any.
  void WaitPlacementPass();
  void SubmitSceneBuildInputs();
  // Between two build cycles (no job reads the sources): the job sources
  // follow the active object set, made anew after a swap, else refreshed
  // where its records changed. False when memory for new tables ran out
  // (the jobs then find no objects).
  bool RefreshJobSources();
  // Before `set` is freed: when the job sources were made over it, the open
  // build cycle (whose jobs read it through them) runs out, the sources are
  // emptied and the players' draw lists, which point into its models,
  // cleared. The next update makes the sources anew.
  void TakeJobSourcesOff(const CStageObjectSet* set);
  // Instances and draw parts the draw sources refused at their build.
  u32 GetRefusedDrawInstances() const { return m_drawTables.refusedInstances; }
  u32 GetRefusedDrawParts() const { return m_drawTables.refusedParts; }
  const StageDrawTables& GetDrawTables() const { return m_drawTables; }
  // Asks for the override swap at the next update (twice before it: once).
  void RequestSwap() { m_swapPending = 1; }
  CStageObjectSet* GetActiveObjectSet() const;
  // Hands the wall grid and the object grid of the active set to the sweeps
  // (stage_sweep_grids.cpp); again after an override swap.
  void PublishStageGrids();
  // Withdraws them when this stage published them.
  void UnpublishStageGrids();
  CStageRiverSet* GetActiveRivers() const;

  // ---- Gates, area slots, spots and pairs (stage_operations.cpp); indices
  // out of range read 0 and change nothing.
  u32 IsGateOpen(u32 gate) const { return gate < kStageGates ? m_gateOpen[gate] : 0; }
  void SetGateOpen(u32 gate, u32 value) {
    if (gate < kStageGates) m_gateOpen[gate] = value;
  }
  i8 GetSlotCount() const { return static_cast<i8>(m_slotCount); }
  i8 GetSlotFlag(u32 slot) const { return slot < kStageAreaSlots ? static_cast<i8>(m_slotFlags[slot]) : 0; }
  void GetEntryPoints(u32 slot, f32 a[2], f32 b[2]) const;
  void SetEntryPoints(u32 slot, const f32 a[2], const f32 b[2]);
  u32 CountSpots() const;

  // ---- Object requests of the placement: ten slots {object, value}; an
  // object of kNoObjectRequest marks a free slot.
  static constexpr u32 kObjectRequestSlots = 10;
  static constexpr u16 kNoObjectRequest = 65535;
  struct SObjectRequest {
    u16 object = kNoObjectRequest;
    u32 value = 0;
  };
  // Takes the first free slot; false (dropped) when all ten are taken or
  // the object cannot be named in a slot.
  [[nodiscard]] bool RequestObject(u32 object, u32 value);
  const SObjectRequest& GetObjectRequest(u32 slot) const {
    assert(slot < kObjectRequestSlots);
    return m_objectRequests[slot];
  }
  // The state request: active object `object` takes open state `state`;
  // false without such an object.
  bool SetObjectState(u32 object, u32 state);
  void GetPair(u32 i, f32 a[2], f32 b[2]) const;
  i8 GetPairCount() const { return m_pairCount; }
  // The first free entry of list A (x and z 0) takes the pair; the caller counts.
  void AddPair(const f32 a[2], const f32 b[2]);

  // ---- The area slots' objects in the current set (stage_operations.cpp);
  // a slot out of range, with id 65535 or naming no object of the set has
  // no object.
  // The set's counter of the slot's object; 0 without an object.
  u16 GetSlotCounter(u32 slot) const;
  // Whether the slot's object has a counter above 0.
  bool HasAreaEntries(u32 slot) const;
  // Counts the slot's object down; at 0 it stays 0 and the object starts
  // animation 0 (Notify(0, 8, 0, 0)), again on every further call.
  void DecrementSlotCounter(u32 slot);
  // Grouped objects (a part, a group id and a non-zero flag byte of the
  // group in the current object data) lose (hide) or get back their visible
  // and collision bits.
  void SetGroupedObjectsHidden(bool hide);
  // Every open object of the current set is put open again (SetOpenState(2)).
  void ResetObjectsOfState2();
  // Whether the group's bombardments are down: the last bombardment (kind
  // 6) of the group in the current set has parts and every one is broken.
  // False for a negative group, a group without a bombardment or no set.
  [[nodiscard]] bool IsObjectGroupDown(i32 group) const;

  // ---- Timelines (stage_timelines.cpp); nothing without timelines.
  u16 QueryTimeline(u16 value) const;
  void StartTimeline(u16 timeline, u32 reverse);
  void FinishTimelines();
  // The objects step's last part: stages below 50 fire the state entries of
  // their six listed timelines, unless the battle resumes from suspend data.
  void FireInitialTimelines();
  // The first slot whose object is the timelines' answer; 0 when none.
  u32 FindSlotByTimeline(u16 value) const;

  // ---- Suspend part (kStageSuspendBytes); both return the cursor past it.
  u8* SaveState(u8* cursor) const;
  const u8* LoadState(const u8* cursor);

  // ---- Spots: 8 places, all three coordinates negative = free.
  // Zeros for an index out of range.
  void GetSpot(u32 index, orgl::S_FLOAT_VECTOR4* position, orgl::S_FLOAT_VECTOR4* vector) const;
  // Takes the first free spot; nothing when all eight are used.
  void AddSpot(const orgl::S_FLOAT_VECTOR4& position, const orgl::S_FLOAT_VECTOR4& vector);

  orgl::IMemoryAllocator* m_allocator = nullptr;
  orgl::IMemoryAllocator* m_terrainAllocator = nullptr;
  orgl::CDX11GraphicsDevice* m_device = nullptr;
  IStageBattleHost* m_host = nullptr;
  CStageFileReader* m_fileReader = nullptr;
  IStageEntryReader* m_entryReader = nullptr;  // null: the archive manager
  CStageTerrain* m_terrain = nullptr;
  CStageTerrain* m_overrideTerrain = nullptr;
  CStageEnvironment* m_environment = nullptr;  // the stage's sky data and targets
  u32 m_overrideVariant = 0;
  CStageMap* m_stageMap = nullptr;
  CStageObjectWorker* m_placementWorker = nullptr;
  void* m_headerBlock = nullptr;  // object section 0, kept until shut-down
  u32 m_headerSize = 0;
  void* m_overrideHeaderBlock = nullptr;
  u8* m_overrideObjectWindow = nullptr;  // only while the override objects load
  u32 m_variant = 0;
  u32 m_terrainStageNumber = 0;
  u32 m_loaded = 0;
  f32 m_levelHeights[7] = {};
  u32 m_gateOpen[kStageGates] = {};
  SObjectRequest m_objectRequests[kObjectRequestSlots];
  u32 m_gateState[kStageGates] = {};
  u32 m_value15862 = 0;
  u32 m_value15863 = 0;
  u32 m_buildMode = 1;
  u32 m_playerBuildBits = 0;
  u32 m_word = 1;
  u32 m_frameCounter = 0;
  f32 m_nightFactor = 0.0f;  // 0 day, 1 night
  u32 m_swapPending = 0;
  u32 m_overrideStageNumber = 0;
  CStageSceneBuilder* m_sceneBuilder = nullptr;
  CStageEventTimelines* m_timelines = nullptr;
  CStageTimelineTarget* m_timelineTarget = nullptr;  // the timelines' object, map and world actions
  u32 m_flagWords[16] = {};                          // the timelines' action 9
  CStageInfoTables* m_infoTables = nullptr;  // file 15860
  CStageObjectSet* m_objectSets[2] = {};  // default, override
  CStageRiverSet* m_riverSets[2] = {};    // default, override
  CStageVolumeGrid* m_volumeGrids[2] = {};  // default, override; the ground kinds read the default
  // Stages 70-73 only (LoadBoxCollision); null elsewhere.
  CStageBoxCollision* m_boxCollision = nullptr;
  // The objects step's box collision of stages 70-73; other stages keep
  // none and succeed. False when the object cannot be made.
  [[nodiscard]] bool LoadBoxCollision();
  void DropBoxCollision();
  u8 m_slotCount = 0;
  u16 m_slotIds[kStageAreaSlots] = {};
  f32 m_slotPairA[kStageAreaSlots][2] = {};
  f32 m_slotPairB[kStageAreaSlots][2] = {};
  u8 m_slotFlags[kStageAreaSlots] = {};
  f32 m_spots[kStageSpots][4] = {};
  f32 m_spotVectors[kStageSpots][4] = {};
  i8 m_pairCount = 0;
  f32 m_pairListA[64][2] = {};
  f32 m_pairListB[64][2] = {};
  u64 m_keptWords[6] = {};
  u32 m_keptWord = 0;
  f32 m_riverLevelOffset = 0.0f;
  u32 m_riverRaised = 0;

  // ---- Player views and per-player hooks (stage_player_hooks.cpp), main
  // thread; a player out of range or without a view changes nothing.
  [[nodiscard]] CStagePlayerView* CreatePlayerView(u32 player, void* scene, IStageViewServices* services);
  void DestroyPlayerViews();
  void DestroyPlayerView(u32 player);
  // The draw-list set the player's visibility jobs fill: its view's, or the
  // stage's own (null) without one. Waits for a running build cycle.
  void UseDrawListSet(u32 player, CStageDrawListSet* set);
  CStagePlayerView* GetPlayerView(u32 player) const { return player < 2 ? m_playerViews[player] : nullptr; }
  // The object drawers' data the player views' draw records point at, made
  // to follow the stage's material table, object data and grass (no table:
  // the objects are listed, not drawn). Called where those change, never
  // while the graphics thread draws.
  void RefreshObjectDrawData();
  const StageObjectDrawData* GetObjectDrawData() const { return m_objectDrawData; }
  void SetPlayerView(u32 player, const orgl::S_CAMERA& view);
  void SetPlayerTerrainView(u32 player, const orgl::S_CAMERA& view);
  void RequestPlayerViewBuild(u32 player, const orgl::S_CAMERA& view, const orgl::S_FLOAT_VECTOR4& lightDirection,
                              const StagePlayerCameraRecord& camera);
  void SetPlayerViewMatrices(u32 player, const orgl::S_CAMERA& second, const orgl::S_FLOAT_VECTOR4& direction,
                             u32 word);
  // A frame without shadows: the scene builder's second view is absent.
  void SetPlayerNoSecondView(u32 player);
  void CopyPlayerViewParams(u32 player, const void* sceneView);
  void SetPlayerEnvironment(u32 player, const orgl::S_CAMERA& view);
  void UpdatePlayerObjects(u32 player, const orgl::S_CAMERA& view);
  void UpdatePlayerPlacement(u32 player, const orgl::S_CAMERA& view);
  void SetPlayerDrawItem(u32 player, u32 item, orgl::CResource* object, const orgl::S_FLOAT_MATRIX44* matrix);
  void SetPlayerViewWords(u32 player, u32 a, u32 b);
  void SetPlayerViewWordsB(u32 player, u32 a, u32 b);
  void SetPlayerViewWordC(u32 player, u32 value);
  void SetPlayerViewWordD(u32 player, u32 value);
  void UpdateAllPlayerViews(f32 step);
  // The views' instance effects (the update's per-view step).
  void UpdatePlayerViewFrames();
  u32 ForwardPlayerRequest(u32 player, StageBoxVisitor* visitor, u32 word);
  void VisitPlayerPlacements(u32 player, StageCasterVisitor* visitor);
  void GetPlayerOverlayData(u32 player, void* sceneView);
  void SetViewPassTexture(u32 player, u32 i, orgl::CDX11Texture* texture);
  orgl::CDX11Texture* GetViewPassTexture(u32 player, u32 i) const;
  CStagePlayerView* m_playerViews[2] = {};
  orgl::S_CAMERA m_lastView{};  // kept by SetPlayerView

  // ---- Made by the header and objects steps (stage_object_load.cpp).
  StageObjectLoadServices m_objectServices;
  StageCellMap* m_mapData = nullptr;  // over the header block's map data
  CStageMap* m_routeGridMap = nullptr;  // whose route grid reads the header block
  // What that route grid asks of this stage: its sweeps, ground and cell map.
  class CRouteQuery final : public IRouteStageQuery {
   public:
    explicit CRouteQuery(CStage* stage) : m_owner(stage) {}
    bool IsSweepClear(const orgl::S_FLOAT_VECTOR4& a, const orgl::S_FLOAT_VECTOR4& b, f32 radius) override;
    const orgl::CHeightMapCollision* GetActiveHeightMap() override;
    const StageCellMap* GetCellMap() override;

   private:
    CStage* m_owner;
  };
  CRouteQuery m_routeQuery{this};
  CStageObjectTables* m_objectTables = nullptr;
  CStageMaterialTable* m_materialTable = nullptr;  // made by the objects step; freed at shut-down
  orgl::CDX11TexContext* m_objectTextures[2] = {};  // default, override
  orgl::CDX11TexContext* m_environmentTextures[3] = {};
  orgl::CDX11TexContext* m_stageTextures[2] = {};  // current, previous
  CStageResourceList* m_resourceList = nullptr;
  CStageGrassHeap* m_grassHeap = nullptr;
  CStageGrassField* m_grass[2] = {};  // default, override
  CStageSwaySet* m_swaySet = nullptr;
  orgl::CLightMapParameter* m_lightMap = nullptr;  // one reference; also the engine's current one
  CStageLightLists* m_lightLists = nullptr;
  StageObjectDrawData* m_objectDrawData = nullptr;  // made with the first player view, freed with the stage
  CStageEffectPlacements* m_effectPlacements = nullptr;
  u32 m_objectsLoaded = 0;
  // What the load steps made themselves (the shut-down frees only these).
  static constexpr u32 kMadeObjectData = 1, kMadeObjects = 2, kMadeRivers = 4, kMadeOverride = 8;
  u32 m_madeParts = 0;
  CStageCollisionMap* m_wallGrid = nullptr;  // in g_pStageWallGrid by the battle session while it is the battle's
  u8 m_pointAreas[24] = {};
  CStageJobManager* m_jobManager = nullptr;
  // Set before Start to run the visibility jobs on a pool that outlives the
  // stage; null: the job manager starts its own.
  CStageThreadPool* m_jobPool = nullptr;
  CStageCullingResult* m_cullingResults[2] = {};
  CStageDrawListSet* m_drawListSets[2] = {};
  StageJobSources* m_jobSources = nullptr;
  // The gathering's tables over the active object set (made with the job sources).
  StageGatherTables m_gatherTables;
  // The culling's and draw items' tables over the active object set and its
  // data (made once the models are loaded).
  StageDrawTables m_drawTables;
  // The free-standing objects the culling draws (made with the objects).
  CStageObjectRecordTable* m_recordTable = nullptr;
  CStageJobPosts* m_jobPosts = nullptr;
  CStageVisibilitySource* m_visibilityData = nullptr;  // the scene builder's view of the stage

  // ---- Written by the stage object kinds.
  // 0 none, 1 near a presence spot, 2 inside a presence area.
  u32 m_playerArea = 0;
  // The first free slot of 64 (min x and min z both 0) takes the rectangle;
  // answers that slot, or -1 (nothing stored) when all are used.
  i32 AddObjectRect(f32 minX, f32 minZ, f32 maxX, f32 maxZ);
  // Frees slot n (-1 or past the slots: nothing); the count is left as it is.
  void DropObjectRect(i32 slot);
  // The count the strike traps raise (it may pass the 64 slots) and slot n's
  // rectangle (min x, min z), (max x, max z); false for n of 64 or more.
  u32 GetObjectRectCount() const { return m_objectRectCount; }
  // The two words of point n of the stage map (passage state, flag word);
  // false, both 0, without a map or past its points.
  [[nodiscard]] bool GetStagePointWords(u32 n, u32* a, u32* b) const;
  // Point a's passage state = b on the stage map, when there is one.
  void SetMapPointWords(u32 a, u32 b);
  // Stages below 60: starts the battle world's transition from the stage's
  // 152-byte world record (table 5, word 8) and sets its groups' vector
  // slots; answers 1. Stages of 60 and more, or no record: 0.
  u32 ApplyStageWorldTable();
  [[nodiscard]] bool GetObjectRect(u32 n, f32 min[2], f32 max[2]) const;
  f32 m_objectRects[64][4] = {};  // min x, min z, max x, max z
  u8 m_objectRectCount = 0;

  // ---- Wall lines and regions (stage_walls.h): empty until their holder
  // sets them; no stage file section carries them.
  i16 GetWallLineCount() const { return m_wallLines.GetCount(); }
  void GetWallLine(u32 index, f32 a[2], f32 b[2]) const { m_wallLines.GetLine(index, a, b); }
  // A wall line crosses the ground segment a-b and one of the two points
  // stands in a route cell that holds a wall line.
  [[nodiscard]] bool IsWallBetween(const orgl::S_FLOAT_VECTOR4& a, const orgl::S_FLOAT_VECTOR4& b) const {
    return m_wallLines.IsWallBetween(a, b);
  }
  CStageWallLines m_wallLines;
  CStageRegionList m_regions;
};

// Whether (x, z) lies in one of the stage's listed regions; false without a
// stage.
[[nodiscard]] inline bool IsInStageRegion(const CStage* stage, f32 x, f32 z, bool skipNegativeIds) {
  return stage && stage->m_regions.Contains(x, z, skipNegativeIds);
}

// The stage's GroundHeightAt (0 without a stage); the full forms are in
// stage_ground.h.
f32 GetGroundHeight(const CStage* stage, const orgl::S_FLOAT_VECTOR4& position);
// Non-zero when the stage reports the segment from `start` to `end`
// blocked; 0 at once for a null stage or when any coordinate of either
// point is negative, NaN or infinite.
i32 QueryStageCollision(const CStage* stage, orgl::S_FLOAT_VECTOR4* hit, orgl::S_FLOAT_VECTOR4* normal,
                        const orgl::S_FLOAT_VECTOR4& end, const orgl::S_FLOAT_VECTOR4& start, f32 radius);
// The object level of the stage's active data (0.0 while an event or a
// cutscene plays, 1.0 after): level x 10 into every object and part record.
// Nothing without a stage or active data.
void SetStageObjectLevel(CStage* stage, f32 level);
