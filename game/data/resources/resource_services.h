#pragma once
// What the resource caches and loaders call in other subsystems. The
// composition root (app/composition_root.cpp) fills each entry whose
// provider is in the build; a null entry means the build has none and the
// caller uses the stated default. Tests install fakes.
#include "engine/core/memory.h"
#include "platform/types.h"

namespace orgl {
class CScene;
struct S_MODEL_UPDATE_SERVICES;
}

// The battle world's motion-flag table (128-byte rows).
class IMotionFlagRows {
 public:
  virtual ~IMotionFlagRows() = default;
  // Byte `byte` counted from the start of row `row`; 0 outside the table.
  virtual u8 GetMotionFlagByte(u32 row, u32 byte) = 0;
};

// The event scenes' texture switch.
class IEventSceneTextureSwitch {
 public:
  virtual ~IEventSceneTextureSwitch() = default;
  virtual bool IsTextureSwitchOn() = 0;
};

// The render setup object of the battle presentation.
class IResourceRenderSetup {
 public:
  virtual ~IResourceRenderSetup() = default;
  // The scene the models register with; null while there is none.
  virtual orgl::CScene* GetScene() = 0;
  // Binds the model update system's batched primitive drawer to the
  // setup's target.
  virtual void BindModelDrawer() = 0;
  // Lets go of what BindModelDrawer made, before the model update system goes.
  virtual void ReleaseModelDrawer() = 0;
  // After a scene: the primitive drawer and the render pipeline's targets
  // reset, and the drawer bound to them again.
  virtual void ResetDrawTargets() = 0;
};

// The extra-content list.
class IExtraContentSource {
 public:
  virtual ~IExtraContentSource() = default;
  virtual bool HasEntry(u32 kind, u32 index) = 0;
  // The entry's stored bytes whole in a new block of `allocator`; null when
  // the entry is absent or cannot be read.
  [[nodiscard]] virtual void* ReadEntry(u32 kind, u32 index, orgl::IMemoryAllocator* allocator, u64* size) = 0;
};

// The battle world's sub-manager tables the battle layout loader reads and
// its effect parameter tables.
class IBattleLayoutWorld {
 public:
  virtual ~IBattleLayoutWorld() = default;
  // Battle row n (144 bytes), null when there is none.
  virtual const u8* GetBattleRow(u32 n) = 0;
  // Battle n's substitution triples {from, +0, +2/+38}, `*count` words
  // (ending at 0xFFFF within them or at their end); null for none.
  virtual const u16* GetSubstitutionBlock(u32 n, u32* count) = 0;
  // Person table 0 (ids below 5000) or 1: its 256-byte rows.
  virtual u8* GetPersonRows(u32 table, u32* rowCount) = 0;
  virtual void ReassignPerson(u32 personId, u32 oldPersonId, f32 oldFloat) = 0;
  // An effect parameter table object from `allocator`; null on failure.
  [[nodiscard]] virtual void* CreateEffectParamTable(orgl::IMemoryAllocator* allocator) = 0;
  // Fills the table from archive file `fileId`: officer i's parameters
  // start at firstIndices[i]. False when the file is missing or bad.
  [[nodiscard]] virtual bool FillEffectParamTable(void* table, u32 fileId, u32* firstIndices, u32 officerCount,
                                                  orgl::IMemoryAllocator* fileHeap) = 0;
  virtual u32 GetEffectParamCount(const void* table) = 0;
  virtual void DestroyEffectParamTable(void* table, orgl::IMemoryAllocator* allocator) = 0;
};

// ---- what the resource requests call (CGameResourceManager)

struct CCharaLookRecord;
struct S_UNIT_REQUEST;

constexpr u32 kModelTableEntriesPerId = 8;
// One entry of the world sub-manager's model table.
struct S_MODEL_TABLE_ENTRY {
  i32 modelId;  // -1: none
  u32 flags;    // kModelTableEntry*
};
constexpr u32 kModelTableEntryKept = 1u << 4;  // kept when the unit's model list is released

// The world sub-manager's tables: model table, model-set parameters, unit
// descriptors and slots.
class IResourceWorldTables {
 public:
  virtual ~IResourceWorldTables() = default;
  // Up to kModelTableEntriesPerId entries of `entryId` in `variant`; the count.
  virtual u32 GetModelTableEntries(u32 entryId, u32 variant, S_MODEL_TABLE_ENTRY* out) = 0;
  // The model-set parameter flags of person or model `id` (0x2000, 0x8000); 0 when none.
  virtual u32 GetModelSetFlags(u32 id) = 0;
  // A unit request from a unit record (descriptor 1934); false when none results.
  [[nodiscard]] virtual bool BuildUnitRequest(const void* unitRecord, S_UNIT_REQUEST* out) = 0;
  // Fills unit slot `slot` from a unit record; false when it cannot.
  [[nodiscard]] virtual bool FillUnitSlot(u32 slot, const void* unitRecord, S_UNIT_REQUEST* out) = 0;
};

// A live unit of the battle world as the releases see it.
struct S_LIVE_UNIT {
  u16 id;
  u16 battleId;
  u8 keep;  // non-zero: its models stay when its request is released
};

// The battle world's unit manager and the battle's unit slot count.
class IResourceUnits {
 public:
  virtual ~IResourceUnits() = default;
  virtual void SetSlotVariant(u32 slot, u32 variant) = 0;
  virtual u32 GetLiveUnitCount() = 0;
  [[nodiscard]] virtual bool GetLiveUnit(u32 n, S_LIVE_UNIT* out) = 0;
  // How many of the four unit slots the battle uses.
  virtual u32 GetUnitSlotCount() = 0;
};

// The parts model cache: units assembled from parts.
class IPartsModelRequests {
 public:
  virtual ~IPartsModelRequests() = default;
  // True when the cache took (or already holds) the request.
  virtual bool AddRequest(u32 type, u32 id, i32 variant, u8 subKind) = 0;
};

// The custom characters' resource cache and texture compositor: the files
// an appearance record's design (byte 66, variant byte 70) needs.
class ICustomCharaResources {
 public:
  virtual ~ICustomCharaResources() = default;
  virtual void RequestAppearance(const CCharaLookRecord* record) = 0;
  virtual bool IsAppearanceLoaded(u8 design, u8 variant, const CCharaLookRecord* record) = 0;
  virtual void ReleaseAppearance(const CCharaLookRecord* record) = 0;
  // Battle 93's extra: the kind texture of `kind` carrying design `design`.
  virtual void RequestPersonExtra(i32 kind, u8 design, u32 variant) = 0;
  // Loads what is pending; false when a load failed.
  [[nodiscard]] virtual bool ProcessPending() = 0;
  // The compositor's targets of a record, when the compositor exists.
  virtual void ReleaseComposed(const CCharaLookRecord* record) = 0;
};

// ---- what the manager's life cycle and load queue call

// The game sound manager's banks, loaded and released by the load queue.
class ISoundBankLoads {
 public:
  virtual ~ISoundBankLoads() = default;
  virtual void AddBank(u32 bank) = 0;
  virtual void RemoveBank(u32 bank) = 0;
};

// A neighbour the manager starts with itself and stops at its shut-down:
// the render setup with the post-effect controller, the effect-side
// manager, the screen support object. A Start that fails is followed by
// Stop, which releases whatever part of it was made.
class IResourceNeighbour {
 public:
  virtual ~IResourceNeighbour() = default;
  [[nodiscard]] virtual bool Start() = 0;
  virtual void Stop() = 0;
};

// A scene neighbour with loads of its own (the figure manager, the
// figure-plane set): made for a scene, its pending loads processed with the
// caches, stopped and released with the scene.
class IResourcePendingLoads {
 public:
  virtual ~IResourcePendingLoads() = default;
  // Makes it when absent.
  virtual void Create() = 0;
  // False when a load failed; true when it does not exist.
  [[nodiscard]] virtual bool ProcessPending() = 0;
  // Stops and releases it when present.
  virtual void Stop() = 0;
};

// The stage environment (the custom characters' resource cache with its
// shared textures), made with a scene and stopped with it, and its support
// object (the texture compositor), made once and torn down with the manager.
class IResourceStageEnvironment {
 public:
  virtual ~IResourceStageEnvironment() = default;
  // Creates it when absent and starts it.
  virtual void Start() = 0;
  // Stops and destroys it when present.
  virtual void Stop() = 0;
  // Creates the support object when absent; whether it exists.
  [[nodiscard]] virtual bool CreateSupport() = 0;
  // The support object's end.
  virtual void Teardown() = 0;
};

// The screen size from the settings, which sizes the screen capture.
class IResourceScreenSize {
 public:
  virtual ~IResourceScreenSize() = default;
  virtual u32 GetResolutionWidth() = 0;
  virtual u32 GetRenderHeight() = 0;
};

// What the battle world's creation record carries.
struct S_BATTLE_WORLD_SETUP {
  u32 battleSetting;
  bool twoPlayers;
  bool battleFlag3;
};

// The world sub-manager and the battle world it makes for each scene.
class IResourceWorld {
 public:
  virtual ~IResourceWorld() = default;
  [[nodiscard]] virtual bool CreateSubManager() = 0;
  // The sub-manager's start-up query.
  [[nodiscard]] virtual bool IsSubManagerReady() = 0;
  virtual void DestroySubManager() = 0;
  // Creates (when none exists) and initialises the battle world over the
  // manager's parameter block and bound objects 0 and 1; false when it fails.
  [[nodiscard]] virtual bool CreateBattleWorld(const S_BATTLE_WORLD_SETUP& setup, void* parameters,
                                               void* boundObject0, void* boundObject1) = 0;
  virtual void DestroyBattleWorld() = 0;
  // Registers the player views and the parameter block's stage and event
  // records with the stage.
  virtual void BindScene(void* parameters) = 0;
  // Row n (0-16) of the sub-manager's row table: eight words; null for none.
  virtual const u32* GetBindRow(u32 n) = 0;
};

struct S_RESOURCE_SERVICES {
  IMotionFlagRows* motionFlags = nullptr;         // none: every motion of a pack loads
  IEventSceneTextureSwitch* eventScene = nullptr;  // none: the switch is off
  IResourceRenderSetup* renderSetup = nullptr;     // none: no scene
  IExtraContentSource* extraContent = nullptr;     // none: no extra content
  IBattleLayoutWorld* battleWorld = nullptr;       // none: no rows, persons or effect parameters
  bool (*isListedSeId)(u32 id) = nullptr;          // none: no sound effect is listed
  IResourceWorldTables* worldTables = nullptr;     // none: no model table, parameters or descriptors
  IResourceUnits* units = nullptr;                 // none: no live units, no unit slots in use
  IPartsModelRequests* partsModels = nullptr;      // none: no unit is assembled from parts
  ICustomCharaResources* customChara = nullptr;    // none: designs need no files
  ISoundBankLoads* soundBanks = nullptr;           // none: bank commands do nothing
  // The manager's neighbours; none: the step counts as done.
  IResourceNeighbour* renderStart = nullptr;    // render setup and post-effect controller
  IResourceNeighbour* effectManager = nullptr;  // the effect-side manager
  IResourceNeighbour* screenSupport = nullptr;  // the screen support object
  IResourceWorld* world = nullptr;              // none: no sub-manager, no battle world
  IResourcePendingLoads* figures = nullptr;     // none: no figure manager
  IResourcePendingLoads* figurePlanes = nullptr;  // none: no figure-plane set
  // What the model update system drives; none: the manager makes no system.
  const orgl::S_MODEL_UPDATE_SERVICES* modelUpdate = nullptr;
  IResourceScreenSize* screenSize = nullptr;  // none: the back buffer's size
  IResourceStageEnvironment* stageEnvironment = nullptr;  // none: no environment, no support object
};
extern S_RESOURCE_SERVICES g_ResourceServices;

// The render setup's scene, or null.
orgl::CScene* GetResourceScene();

// The extra-content list of the engine (orgl::g_pDlcArchiveList) as a
// source; answers "absent" while the list does not exist.
IExtraContentSource* GetEngineExtraContentSource();
