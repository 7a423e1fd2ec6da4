#pragma once
// One player's stage view: the per-player parts that draw the stage for that
// player's camera (draw-list set, culling result, two terrain views, grass,
// rivers, occluders, draw parameters), the draw coordinators the battle
// view's pass lists call, and the per-player hooks the stage forwards.
//
// Main thread only. Create (loader thread, during the battle load) then,
// every frame, the hooks in the stage's order, Update, UpdateInstanceEffects;
// the pass lists call the coordinator slots while the battle view draws.
#include "engine/effect/effect_handle.h"
#include "engine/scene/scene.h"
#include "game/stage/stage_view_parts.h"
#include "game/stage/stage_visibility_jobs.h"

namespace orgl {
class CDX11Texture;
}

class CStageDrawListSet;
class CStageEnvironment;
class CStageGrassField;
class CStageGrassHolder;
class CStageLightLists;
class CStagePlayerEnvironment;
class CStagePlayerView;
class CStageTerrain;
class IStageRenderServices;
struct StageGrassPass;
struct SStageEnvironmentPass;
struct SStageEnvironmentRecord;
struct SStageCloudParams;

// The stage's draw-context record as a view fills it before each draw.
struct StageViewDrawRecord {
  CStage* stage = nullptr;
  CStageDrawListSet* drawLists = nullptr;
  const void* objectDrawData = nullptr;  // the stage's object draw data
  CStageDrawParams* params = nullptr;
  u32 words[5] = {};
  StagePassDrawContext* pass = nullptr;
  u32 passNumber = 0;
};

using StagePassCallback = void (*)(StagePassDrawContext* pass, void* object);

// Stage-object drawers of the battle presentation.
enum class StageObjectDrawer : u32 { kA = 0, kB = 1, kC = 2, kShadow = 3 };

// A render slot's view object: its box callback gets (visitor, box, model
// record) for every shadow caster of the player.
struct StageCasterVisitor {
  u32 (*visitBox)(StageCasterVisitor* visitor, const StageOrientedBox* box, const StageDrawModelRecord* model);
};

// What the view needs of the battle presentation, the settings, the effect
// manager and the environment renderer.
class IStageViewServices {
 public:
  virtual ~IStageViewServices() = default;
  // The battle view's pass set (one entry each; nothing when the pass or
  // list does not exist).
  virtual void AddPassDepthEntry(void* passes, u32 pass, u32 priority, void* object, StagePassCallback callback) = 0;
  virtual void AddPassMainEntry(void* passes, u32 pass, u32 priority, u32 flag, void* object,
                                StagePassCallback callback) = 0;
  virtual void AddPassPhaseEntry(void* passes, u32 pass, u32 priority, u32 subList, u32 flag, void* object,
                                 StagePassCallback callback) = 0;
  virtual void AddPassEnvironmentEntry(void* passes, u32 pass, u32 priority, u32 flag, void* object,
                                       StagePassCallback callback) = 0;
  virtual void AddPassLateEntry(void* passes, u32 pass, u32 priority, u32 flag, void* object,
                                StagePassCallback callback) = 0;
  virtual void AddPassShadowEntry(void* passes, u32 pass, u32 priority, void* object, StagePassCallback callback) = 0;
  virtual void AddPassCascadeEntry(void* passes, u32 pass, u32 priority, u32 cascade, void* object,
                                   StagePassCallback callback) = 0;
  // Registry setting n (14: "GrassQuality").
  virtual u32 GetConfigValue(u32 index) = 0;
  // The scene the terrain passes draw into; null: they are skipped.
  virtual IStageRenderServices* GetRenderServices() = 0;
  // The river drawing object and river objects; null: no river pass.
  virtual IStageRiverDrawing* GetRiverDrawing() = 0;
  // The pass's textures and pattern data for a grass bank's draw.
  virtual void FillGrassPass(const StagePassDrawContext& pass, StageGrassPass* out) = 0;
  // The sky's pass (the battle's shaders, the pass's state manager and
  // shader table) and the caller's draw record; false: the pass draws no sky.
  virtual bool FillEnvironmentPass(const StagePassDrawContext& pass, SStageEnvironmentPass* out,
                                   SStageEnvironmentRecord* record) = 0;
  // The cloud parameters a scene view hands over this frame; null keeps
  // the last ones.
  virtual const SStageCloudParams* GetCloudParams(const void* sceneView) = 0;
  virtual void DrawStageObjects(StageObjectDrawer drawer, StageViewDrawRecord* record) = 0;
  virtual void DrawStageObjectCascade(StageViewDrawRecord* record, u32 cascade) = 0;
  // The scene view's light list: cleared, then the records added.
  virtual void SetLightListA(void* sceneView, const u8* first, u32 count) = 0;
  virtual void SetLightListB(void* sceneView, const u8* first, u32 count) = 0;
  // The instance effects (effect manager).
  virtual EffectHandle StartEffectById(u32 id, const orgl::S_FLOAT_MATRIX44& world) = 0;
  virtual bool IsEffectAlive(EffectHandle handle) = 0;
  virtual void StopEffect(EffectHandle handle) = 0;
};

constexpr u32 kSettingGrassQuality = 14;
constexpr u32 kStageEffectAlwaysOn = 161;
constexpr f32 kStageInstanceEffectDistance = 7500.0f;
constexpr f32 kStageInstanceEffectDistanceCutscene = 15000.0f;

class CStageDrawCoordinator final : public orgl::ISceneCoordinator {
 public:
  // The pass lists call the slots; the scene itself never draws through here.
  void Draw(orgl::CScene*) override {}
  void DrawSlot1(StagePassDrawContext* pass);
  void DrawSlot2(StagePassDrawContext* pass);
  void DrawSlot3(StagePassDrawContext* pass);
  void DrawSlot4(StagePassDrawContext* pass);

  u32 kind = 0;
  CStagePlayerView* owner = nullptr;
};

class CStageCascadeCoordinator final : public orgl::ISceneCoordinator {
 public:
  void Draw(orgl::CScene*) override {}
  void DrawSlot1(StagePassDrawContext* pass);

  i32 index = -1;
  CStagePlayerView* owner = nullptr;
};

// The draw-list callbacks: each calls one slot of the coordinator.
void CallCoordinatorSlot1(StagePassDrawContext* pass, void* coordinator);
void CallCoordinatorSlot2(StagePassDrawContext* pass, void* coordinator);
void CallCoordinatorSlot3(StagePassDrawContext* pass, void* coordinator);
void CallCoordinatorSlot4(StagePassDrawContext* pass, void* coordinator);
void CallCascadeCoordinatorSlot1(StagePassDrawContext* pass, void* coordinator);

// Per-instance effect state the stage keeps beside its instance table.
struct StageInstanceEffectSlot {
  u8 effectBits;   // bit t: an instance of type t has an effect
  u8 effectIndex;  // into the object list's effect ids
  u16 pad;
  EffectHandle handle;
};

// What the instance effects read; null tables mean the stage lacks them.
struct StageInstanceEffectSources {
  StageTable<StageDrawInstanceRecord> instances;
  StageInstanceEffectSlot* effects;  // one per instance
  const u32* effectIds;              // the object list's effect table
  u32 effectIdCount;
};

// The instance effects of one player's list B (culled instances): point
// instances only; nothing in the event scene or without the tables.
void UpdateStageInstanceEffects(const StageListDesc& culled, const StageInstanceEffectSources& sources,
                                IStageViewServices* services, u32 flowState);

// What the caster visitor reads.
struct StageCasterSources {
  StageTable<StageDrawInstanceRecord> instances;
  StageTable<StageDrawModelRecord> models[2];  // by instance type, as the cull job reads them
};

// The player's camera record of the render set-up, as the light request
// reads it.
struct StagePlayerCameraRecord {
  f32 splitDistance[4];
  f32 fieldOfView;
};

// What the view is made from.
struct StagePlayerViewSetup {
  orgl::IMemoryAllocator* allocator;
  void* scene;  // the culling result's scene
  StageViewDrawRecord record;
  u32 slot;
  u32 stageNumber;
  u32 gridRows;
  CStageTerrain* terrain;
  IStageViewServices* services;
  // The stage's sky data (null: the view draws no sky) and the device its
  // cloud copies are made on (null: the global device).
  const CStageEnvironment* environment;
  orgl::CDX11GraphicsDevice* device;
};

class CStagePlayerView {
 public:
  static constexpr u32 kCoordinators = 12;
  static constexpr u32 kCascades = 4;
  static constexpr u32 kKinds[kCoordinators] = {0, 1, 2, 5, 3, 4, 6, 7, 8, 2, 6, 4};

  // Null when any part cannot be made (what was made is torn down again).
  [[nodiscard]] static CStagePlayerView* Create(const StagePlayerViewSetup& setup);
  void Terminate();
  static void Destroy(CStagePlayerView* view);

  // Adds the coordinators to the draw lists of pass `passIndex` of the pass set.
  void RegisterSceneDrawEntries(void* passes, u32 passIndex);

  // ---- per-player hooks
  // With an occluder set: default data hands it the record; override data
  // of stages 101, 116 and 117 switches it off.
  void SetOccluderView(const StageViewRecord& view, bool overrideActive, u32 overrideStage);
  void SetGrassView(const StageViewRecord& view, CStageGrassField* field);
  // The second view: focus box, scene builder, terrain view 1.
  void SetViewMatrices(const StageViewRecord& view, const orgl::S_FLOAT_VECTOR4& direction,
                       CStageSceneBuilder* builder);
  void SetRiverView(const StageViewRecord& view, const CStageRiverSet* rivers);
  void SetEnvironmentView(const StageViewRecord& view, const CStageEnvironment* stageEnvironment);
  void SetTerrainView(const StageViewRecord& view, u32 stageNumber, bool defaultData);
  void SetDrawItem(u32 item, orgl::CResource* object, const orgl::S_FLOAT_MATRIX44* matrix);
  void SetViewWords(u32 a, u32 b);
  void SetViewWordsB(u32 a, u32 b);
  void SetViewWordC(u32 value);
  void SetViewWordD(u32 value);
  void CopyViewParams(const void* sceneView);
  void GetOverlayData(void* sceneView, const CStageLightLists* lights, bool night);
  u32 ForwardRequest(StageBoxVisitor* visitor, u32 word) const;
  // Every list-B record with cascade bits reaches the visitor's box callback.
  void VisitCasters(StageCasterVisitor* visitor, const StageCasterSources& sources) const;
  void Update(f32 step);
  void UpdateInstanceEffects(const StageInstanceEffectSources& sources, u32 flowState);
  void ResetEnvironmentCapture();

  // ---- coordinator bodies
  void DrawTerrainDepth(StagePassDrawContext* pass);
  void DrawTerrainPattern(StagePassDrawContext* pass, u32 patternPass);
  void DrawTerrainShadow(StagePassDrawContext* pass);
  void DrawRivers(StagePassDrawContext* pass);
  void DrawGrass(StagePassDrawContext* pass, u32 grassPass);
  void DrawObjects(StagePassDrawContext* pass, StageObjectDrawer drawer, u32 passNumber);
  void DrawObjectCascade(StagePassDrawContext* pass, u32 cascade);
  void DrawEnvironment(StagePassDrawContext* pass, bool secondForm);

  // ---- parts
  u32 GetSlot() const { return m_slot; }
  CStageDrawListSet* GetDrawLists() const { return m_drawLists; }
  CStageCullingResult* GetCullingResult() const { return m_cullingResult; }
  CStageRiverDrawList* GetRivers() const { return m_rivers; }
  CStageOccluderSet* GetOccluderSet() const { return m_occluders; }
  // The player's occluder for the scene builder's step 5; null without a set.
  const orgl::COccluder* GetOccluder() const;
  CStageDrawParams* GetDrawParams() const { return m_params; }
  CStageGrassHolder* GetGrass() const { return m_grass; }
  CStagePlayerEnvironment* GetEnvironment() const { return m_environment; }
  orgl::CTerrainDisplayList* GetTerrainView(u32 i) const { return i < 2 ? m_terrainViews[i] : nullptr; }
  const StageViewDrawRecord& GetDrawRecord() const { return m_record; }
  CStageDrawCoordinator& GetCoordinator(u32 i) { return m_coordinators[i]; }
  CStageCascadeCoordinator& GetCascadeCoordinator(u32 i) { return m_cascades[i]; }
  const StageSecondViewRecord& GetSecondView() const { return m_secondView; }
  orgl::CDX11Texture* passTextures[2] = {};

 private:
  [[nodiscard]] bool Initialize(const StagePlayerViewSetup& setup);
  void FillRecord(StagePassDrawContext* pass, u32 passNumber);

  orgl::IMemoryAllocator* m_allocator = nullptr;
  StageViewDrawRecord m_record{};
  u32 m_slot = 0;
  IStageViewServices* m_services = nullptr;
  CStageTerrain* m_terrain = nullptr;
  CStageDrawListSet* m_drawLists = nullptr;
  orgl::CTerrainDisplayList* m_terrainViews[2] = {};
  CStagePlayerEnvironment* m_environment = nullptr;  // built with the stage environment
  CStageRiverDrawList* m_rivers = nullptr;
  CStageGrassHolder* m_grass = nullptr;
  CStageOccluderSet* m_occluders = nullptr;
  CStageCullingResult* m_cullingResult = nullptr;
  CStageDrawParams* m_params = nullptr;
  CStageDrawCoordinator m_coordinators[kCoordinators];
  CStageCascadeCoordinator m_cascades[kCascades];
  StageSecondViewRecord m_secondView{};
};
