#pragma once
// The loaded stage as the cameras query it: the ground height under a
// position, whether a segment is blocked, and the cell map whose codes mark
// places the slope probes skip. The stage builder supplies the ground and
// collision answers; the base answers a flat, open stage at height 0.
#include "engine/core/maths.h"
#include "game/stage/stage_cell_map.h"

class CStageObjectData;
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
class CStageEnvironment;
class IStageBattleHost;
struct S_STAGE_CREATE;
namespace orgl {
class CDX11GraphicsDevice;
class IMemoryAllocator;
}  // namespace orgl

inline constexpr u32 kStageSuspendBytes = 552;
inline constexpr u32 kStageGates = 16;
inline constexpr u32 kStageAreaSlots = 10;
inline constexpr u32 kStageSpots = 8;

class CStage {
 public:
  CStage();  // slot ids 65535, spots free
  virtual ~CStage();

  // The ground height under the position.
  virtual f32 GroundHeightAt(const orgl::S_FLOAT_VECTOR4& position) const;
  // The terrain normal at (x, z); straight up on the flat base.
  virtual void TerrainNormalAt(orgl::S_FLOAT_VECTOR4* out, f32 x, f32 z) const;
  // True when the segment, widened by radius, is blocked; hit point and
  // normal are written then. Inputs are finite and non-negative.
  virtual bool SegmentBlocked(orgl::S_FLOAT_VECTOR4* hit, orgl::S_FLOAT_VECTOR4* normal,
                              const orgl::S_FLOAT_VECTOR4& from, const orgl::S_FLOAT_VECTOR4& to, f32 radius) const;

  // Either override word set: the override stage data is active.
  bool IsOverrideActive() const { return m_overrideWords[0] != 0 || m_overrideWords[1] != 0; }
  bool IsLoadingVariant() const { return m_variantWords[0] != 0; }
  bool IsVariantActive() const { return m_variantWords[1] != 0; }

  // The object data in use: the variant's while it is set and active.
  CStageObjectData* GetObjectData() const {
    return m_objectData[1] && IsVariantActive() ? m_objectData[1] : m_objectData[0];
  }

  const StageCellMap* m_grid = nullptr;  // null: no cell codes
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
  // Releases what the load steps made (the destructor's work).
  void Shutdown();
  void SetBattleHost(IStageBattleHost* host) { m_host = host; }
  // Tests and the terrain step's owner hand in the device (null: the CPU device).
  void SetDevice(orgl::CDX11GraphicsDevice* device) { m_device = device; }
  bool IsLoadAborted() const;

  // ---- Per frame (stage_frame.cpp), main thread.
  // Before the terrain step only the timelines, rivers and the frame counter run.
  void Update(f32 step);
  // Waits for the running build cycle and closes it; nothing without a builder.
  void WaitSceneBuild();
  // Waits for the placement thread's running pass, if any.
  void WaitPlacementPass();
  void SubmitSceneBuildInputs();
  // Asks for the override swap at the next update (twice before it: once).
  void RequestSwap() { m_swapPending = 1; }
  CStageObjectSet* GetActiveObjectSet() const;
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
  void GetPair(u32 i, f32 a[2], f32 b[2]) const;
  i8 GetPairCount() const { return m_pairCount; }
  // The first free entry of list A (x and z 0) takes the pair; the caller counts.
  void AddPair(const f32 a[2], const f32 b[2]);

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
  u32 m_variant = 0;
  u32 m_terrainStageNumber = 0;
  u32 m_loaded = 0;
  f32 m_levelHeights[7] = {};
  u32 m_gateOpen[kStageGates] = {};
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
  CStageInfoTables* m_infoTables = nullptr;  // file 15860
  CStageObjectSet* m_objectSets[2] = {};  // default, override
  CStageRiverSet* m_riverSets[2] = {};    // default, override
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

  // ---- Written by the stage object kinds.
  // 0 none, 1 near a presence spot, 2 inside a presence area.
  u32 m_playerArea = 0;
  // The first free slot of 64 (min x and min z both 0) takes the rectangle;
  // nothing when all are used.
  void AddObjectRect(f32 minX, f32 minZ, f32 maxX, f32 maxZ);
  f32 m_objectRects[64][4] = {};  // min x, min z, max x, max z
  u8 m_objectRectCount = 0;
};

f32 GetGroundHeight(const CStage* stage, const orgl::S_FLOAT_VECTOR4& position);
// Non-zero when the stage reports the segment blocked; 0 at once for a null
// stage or when any coordinate of either point is NaN or negative.
i32 QueryStageCollision(const CStage* stage, orgl::S_FLOAT_VECTOR4* hit, orgl::S_FLOAT_VECTOR4* normal,
                        const orgl::S_FLOAT_VECTOR4& from, const orgl::S_FLOAT_VECTOR4& to, f32 radius);
