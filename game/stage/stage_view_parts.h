#pragma once
// The small parts a player's stage view owns: the river draw list, the
// occluder set, the draw parameters; the light-space boxes of the player's
// culling result; and the stage query context of the resource manager.
// Main thread only.
#include "engine/core/maths.h"
#include "engine/core/memory.h"
#include "game/stage/stage_scene_builder.h"

namespace orgl {
class CDX11SynergisticGraphicsContext;
class COccluder;
class CResource;
class CShader;
class CTerrainDisplayList;
struct S_TEXTURE_BINDING;
}  // namespace orgl

class CStage;
class CStageRiverSet;
class IStageRiver;
struct SStageDrawTarget;

// What a pass hands the stage's draw callbacks. The pass owns every member.
struct StagePassDrawContext {
  orgl::CDX11SynergisticGraphicsContext* context = nullptr;  // the recording context
  // A callback the pass left waiting: run once, then cleared, before the
  // stage draws into the pass.
  void (*pending)(StagePassDrawContext* pass, void* argument) = nullptr;
  void* pendingArgument = nullptr;
  SStageDrawTarget* target = nullptr;
  orgl::CShader** currentShader = nullptr;
  const orgl::S_TEXTURE_BINDING* passTexture = nullptr;
  orgl::CResource* passTextureHolder = nullptr;
  orgl::CResource* resource = nullptr;         // the pass's resource (the river slot)
  const void* parameterLists[2] = {};          // the river drawing's two parameter lists
  void* passData = nullptr;                    // the battle presentation's own record
};

// Runs and clears the pass's waiting callback, if any.
void RunPendingPassCallback(StagePassDrawContext* pass);

// ---- river draw list --------------------------------------------------------------

// A river of the set's box list with its box and the resource of its kind.
struct StageRiverBoxEntry {
  orgl::S_FLOAT_VECTOR4 centre;
  orgl::S_FLOAT_VECTOR4 halfExtent;
  orgl::CResource* resource;
};

struct StageRiverDrawEntry {
  const StageRiverBoxEntry* entry;
  orgl::CResource* resource;
};

// What the river pass calls outside the stage (the scene root's river
// drawing object and the river objects of the environment renderer).
class IStageRiverDrawing {
 public:
  virtual ~IStageRiverDrawing() = default;
  // Binds (or with null clears) the pass resource in the river drawing
  // object's slot and hands it the pass's parameter lists (null: unbound).
  virtual void BindRiverPass(orgl::CResource* resource, const void* const* parameterLists) = 0;
  // One river: clamps its sizes, draws it with the camera (holding the
  // scene root's and the pass's resources meanwhile), then the river
  // shader's pass.
  virtual void DrawRiver(IStageRiver* river, StagePassDrawContext* pass, const orgl::S_CAMERA& camera) = 0;
};

class CStageRiverDrawList {
 public:
  static constexpr u32 kPlayerViewCapacity = 32;

  // Null when the part cannot be had; a list that cannot be had stays null.
  [[nodiscard]] static CStageRiverDrawList* Create(u32 capacity, orgl::IMemoryAllocator* allocator);
  static void Destroy(CStageRiverDrawList* list);

  // The set's rivers for the view; without a set both lists stay empty.
  void Collect(const CStageRiverSet* set, const StageViewRecord& view);
  // The same over a plain river array and an optional box list; when a list
  // is full its last entry is overwritten.
  void Collect(IStageRiver* const* rivers, u32 riverCount, const StageRiverBoxEntry* boxes, u32 boxCount,
               const StageViewRecord& view);
  // The river pass: states, every river of list B, states restored.
  void Draw(StagePassDrawContext* pass, IStageRiverDrawing* drawing) const;

  u32 GetRiverCount() const { return m_countB; }
  IStageRiver* GetRiver(u32 i) const { return i < m_countB && m_listB ? m_listB[i] : nullptr; }
  u32 GetBoxCount() const { return m_countA; }
  const StageRiverDrawEntry* GetBoxEntries() const { return m_listA; }
  const StageViewRecord& GetView() const { return m_view; }

 private:

  orgl::IMemoryAllocator* m_allocator = nullptr;
  StageViewRecord m_view{};
  u32 m_capacityA = 0;
  u32 m_countA = 0;
  u32 m_capacityB = 0;
  u32 m_countB = 0;
  StageRiverDrawEntry* m_listA = nullptr;
  IStageRiver** m_listB = nullptr;
};

// True when the box (world centre and half extents) lies in or across the
// view's frustum.
[[nodiscard]] bool IsBoxInViewFrustum(const StageViewRecord& view, const orgl::S_FLOAT_VECTOR4& centre,
                                      const orgl::S_FLOAT_VECTOR4& halfExtent);

// ---- occluder set ------------------------------------------------------------------

// Archive id of the occluder file of a stage; 0 for stages 75 and above.
[[nodiscard]] u32 GetStageOccluderFileId(u32 stage);
constexpr u32 kStageOccluderCapacity = 64;
constexpr u32 kStageFirstWithoutOccluders = 75;

class CStageOccluderSet {
 public:
  [[nodiscard]] static CStageOccluderSet* Create(orgl::IMemoryAllocator* allocator);
  static void Destroy(CStageOccluderSet* set);

  // With reset the occluder is emptied first; false without data or when
  // the occluder refuses the bytes.
  [[nodiscard]] bool Load(const void* data, u32 size, bool reset);
  // The per-frame occlusion step for the view; with extend the eye moves to
  // the target and the target one eye-to-target step further.
  bool Run(const StageViewRecord& view, bool extend);
  // The terrain display list loses the entries the occluder hides.
  void SetTerrainView(orgl::CTerrainDisplayList* list) const;
  // Clears the occluder's volumes and switches it off until the next Run.
  void Disable();

  orgl::COccluder* GetOccluder() const { return m_occluder; }
  const StageViewRecord& GetLastView() const { return m_view; }

 private:

  orgl::IMemoryAllocator* m_allocator = nullptr;
  orgl::COccluder* m_occluder = nullptr;
  StageViewRecord m_view{};
};

// ---- draw parameters ---------------------------------------------------------------

constexpr u32 kStageDrawParamSlots = 6;
constexpr u32 kStageDrawParamVectors = 6;
constexpr u32 kStageDrawParamWords = 7;

class CStageDrawParams {
 public:
  [[nodiscard]] static CStageDrawParams* Create(orgl::IMemoryAllocator* allocator);
  // Releases the six resources and frees the part.
  static void Destroy(CStageDrawParams* params);

  // The slot (0-5) keeps a reference to the resource and a copy of the
  // block; the previous resource is released afterwards. Slots past 5 are
  // ignored.
  void SetSlot(u32 slot, orgl::CResource* resource, const orgl::S_FLOAT_VECTOR4 block[kStageDrawParamVectors]);

  orgl::CResource* GetResource(u32 slot) const { return slot < kStageDrawParamSlots ? resource[slot] : nullptr; }

  orgl::S_FLOAT_VECTOR4 block[kStageDrawParamSlots][kStageDrawParamVectors] = {};
  orgl::CResource* resource[kStageDrawParamSlots] = {};
  void* target = nullptr;  // set by the river pass around its draw
  u32 word = 0;
  u32 words[kStageDrawParamWords] = {};

 private:
  orgl::IMemoryAllocator* m_allocator = nullptr;
};

// ---- light-space boxes -------------------------------------------------------------

// The culling result's near and far boxes for the cascades: d is the
// fourth split distance, v the light direction.
void ComputeCascadeBounds(CStageCullingResult* result, const StageViewRecord& view, const orgl::S_FLOAT_VECTOR4& v,
                          f32 d);
// The second view's caster box (the far box with d = the depth extent) as
// the culling result's focus box.
void SetSecondViewBounds(CStageCullingResult* result, const StageViewRecord& view, const orgl::S_FLOAT_VECTOR4& v);

// ---- stage query context -----------------------------------------------------------

struct StageQueryContext {
  f32 word;
  const void* mapData;
  u32 words[2];
  const void* wallGrid;
  const void* objectGrid;
  const void* infoTable4;
  const void* stageObjects;
  u32 zero;
  u32 pairs[3][2];
};

// What the stage hands the context; the stage fills it from its data.
struct StageQuerySources {
  const void* mapData;
  const void* wallGrid;
  const void* objectGrid;
  const void* infoTable4;
  const void* stageObjects;
};

// False without a record; without sources the record is cleared, its first
// word 1.0, and false.
bool FillStageQueryContext(const StageQuerySources* stage, StageQueryContext* record);
