#pragma once
// The stage's smaller data sets: the stage info tables shared by all stages,
// rivers, the volume grid, the two light lists, the resource list, the stage
// effect placements, the sway set of stages 70-74 and the light-map
// parameter. Each reader checks its offsets and counts against its block; a
// bad record is absent.
#include <functional>

#include "engine/core/maths.h"
#include "engine/core/memory.h"
#include "game/stage/stb_sections.h"
#include "platform/types.h"

class IGameDataFileSource;
namespace orgl {
class CDX11GraphicsDevice;
class CDX11TexContext;
class CLightMapParameter;
class CResource;
}  // namespace orgl

constexpr u32 kStageInfoTablesFileId = 15860;
constexpr u32 kStageByteFileA = 15862;  // stages below 60
constexpr u32 kStageByteFileB = 15863;  // stages below 120

// ---- What the records use of later subsystems ----

struct SStageEffectHandle {
  u32 index = 0;
  u32 serial = 0xFFFFFFFFu;
  bool IsNone() const { return index == 0 && serial == 0xFFFFFFFFu; }
};

class IStageRiver {
 public:
  virtual ~IStageRiver() = default;
  virtual void SetLevel(f32 level) = 0;
  virtual void Update(f32 step) = 0;
};

// A river to create: its 256-byte record (the river object copies its
// fields), its points in world space, the rivers' texture set and the
// device the set's loader holds.
struct SStageRiverCreate {
  const u8* record;
  const orgl::S_FLOAT_VECTOR4* points;
  u32 pointCount;
  orgl::CDX11TexContext* textureSet;
  orgl::IMemoryAllocator* allocator;
  orgl::IMemoryAllocator* workAllocator;
  orgl::CDX11GraphicsDevice* device;
};

class IStageSwayObject {
 public:
  virtual ~IStageSwayObject() = default;
  virtual void Advance(f32 strength, const orgl::S_FLOAT_VECTOR4& direction, f32 delta) = 0;
};

// The light-map parameter's set-up values.
struct SStageLightMapSetup {
  u8 enable[2];
  orgl::S_FLOAT_VECTOR4 groupA[4];
  orgl::S_FLOAT_VECTOR4 groupB[3];
  orgl::S_FLOAT_VECTOR4 single;
  f32 pair[2];
};
SStageLightMapSetup MakeStageLightMapSetup(u32 stage);
struct IStageRecordServices;
// The objects step's set-up of the battle's light-map parameter: one
// reference for the stage to hold, null without the service.
[[nodiscard]] orgl::CLightMapParameter* SetUpStageLightMap(u32 stage, const IStageRecordServices& services);
// The stage's release of its parameter; the engine's current one is
// cleared with it.
void ReleaseStageLightMap(orgl::CLightMapParameter** parameter);

// The services the records call; null members are skipped (no river objects,
// no sway objects, no effects).
struct IStageRecordServices {
  std::function<IStageRiver*(const SStageRiverCreate&)> createRiver;  // null on failure
  std::function<IStageSwayObject*(const f32* record)> createSwayObject;  // amplitude + 10 parameters
  // Takes the engine's current light-map parameter (or makes one current),
  // sets it up and answers it with one reference for the stage (null when
  // none can be made).
  std::function<orgl::CLightMapParameter*(const SStageLightMapSetup&)> setUpLightMap;
  // CEffectManager::Play of {record, bank, group 0, layer}.
  std::function<SStageEffectHandle(u32 record, u32 bank, u32 layer)> playEffect;
  std::function<void(SStageEffectHandle, const orgl::S_FLOAT_MATRIX44&)> setEffectTransform;
  std::function<void(SStageEffectHandle)> notifyEffectEmitters;
  // The field event manager's suppress flag.
  std::function<bool()> fieldEventSuppressed;
};

// ---- Stage info tables (file 15860) ----

class CStageInfoTables {
 public:
  struct Table {
    const u8* data = nullptr;
    u32 size = 0;
  };
  // Null when the file is missing or cannot be held. source null: the game
  // data's file source.
  [[nodiscard]] static CStageInfoTables* Load(orgl::IMemoryAllocator* allocator, IGameDataFileSource* source = nullptr);
  static void Destroy(CStageInfoTables* tables);

  // Table k (1-9); absent (null, 0) when its offsets do not fit the file.
  Table GetTable(u32 k) const { return k >= 1 && k <= 9 ? m_tables[k] : Table{}; }
  // Entries of the tables with fixed strides (1, 2, 3, 9: 16 bytes; 4: 4; 8: 8).
  u32 GetCount(u32 k) const;
  // The 24 (x, y) route-grid cells of the stage points (48 bytes), table 5 word 7.
  const u8* GetStagePointCells(u32 stage) const { return Table5Record(7, 48, stage); }
  // The block at table 5's word `word`: from its offset up to the next
  // larger offset of the table's words (or the table's end); absent when
  // the word lies outside the table or its offset before its own end or
  // past the table.
  Table GetTable5Block(u32 word) const;
  // The 152-byte world record of a stage, table 5 word 8.
  const u8* GetStageWorldRecord(u32 stage) const { return Table5Record(8, 152, stage); }
  // The six event timeline numbers of a stage (-1 none), table 5 word 11.
  [[nodiscard]] bool GetStageTimelines(u32 stage, i8 out[6]) const;

 private:
  const u8* Table5Record(u32 word, u32 stride, u32 stage) const;

  orgl::IMemoryAllocator* m_allocator = nullptr;
  u8* m_block = nullptr;
  u32 m_size = 0;
  Table m_tables[10];
};
[[nodiscard]] inline CStageInfoTables* LoadStageInfoTables(orgl::IMemoryAllocator* allocator,
                                                           IGameDataFileSource* source = nullptr) {
  return CStageInfoTables::Load(allocator, source);
}

// Byte [16 + stage] of file 15862 or 15863; false (out untouched) when the
// file cannot be loaded or is too short.
[[nodiscard]] bool LoadStageByteValue(u32 fileId, u32 stage, u32* out, IGameDataFileSource* source = nullptr);

// ---- Rivers (object section 3) ----

struct SStageRiverLevel {
  f32 base, current, target, rate;
};

class CStageRiverSet {
 public:
  static constexpr u32 kRecordSize = 256;
  static constexpr u32 kRecordASize = 48;

  [[nodiscard]] static CStageRiverSet* Create(orgl::IMemoryAllocator* allocator, orgl::CDX11GraphicsDevice* device,
                                              orgl::IMemoryAllocator* workAllocator);
  static void Destroy(CStageRiverSet* set);

  // Section 0 of object section 3 (a table of 4). False on a short read or
  // a failed allocation; a range without a table reads nothing.
  [[nodiscard]] bool Read(const STBSectionRange& range);
  // Section 1 of object section 3; true when a texture set was made.
  [[nodiscard]] bool LoadTextures(const STBSectionRange& range);
  // River objects over their world points; false when one cannot be made.
  [[nodiscard]] bool Build(const IStageRecordServices& services);

  u32 GetRiverCount() const { return m_builtRivers; }
  f32 GetBaseLevel(u32 i) const;
  const SStageRiverLevel* GetLevel(u32 i) const { return m_levels && i < m_builtRivers ? &m_levels[i] : nullptr; }
  IStageRiver* GetRiver(u32 i) const { return i < m_builtRivers ? m_rivers[i] : nullptr; }
  // World points of river i (null when it has none).
  const orgl::S_FLOAT_VECTOR4* GetRiverPoints(u32 i, u32* count) const;
  void SetTargetLevel(u32 i, f32 target, f32 rate);
  // Level i at once (current and target; its river object follows).
  void SetLevelNow(u32 i, f32 level);
  void Update(f32 step);

 private:

  orgl::IMemoryAllocator* m_allocator = nullptr;
  orgl::IMemoryAllocator* m_workAllocator = nullptr;
  orgl::CDX11GraphicsDevice* m_device = nullptr;
  u32 m_header[4] = {};  // count A, river count, point word count, unused
  u8* m_recordsA = nullptr;
  u8* m_records = nullptr;
  u32* m_pointWords = nullptr;
  orgl::CDX11TexContext* m_textureSet = nullptr;
  u32 m_builtRivers = 0;
  u32 m_pointCount = 0;
  IStageRiver** m_rivers = nullptr;
  orgl::S_FLOAT_VECTOR4* m_points = nullptr;
  u32* m_firstPoint = nullptr;  // of each river, and its count
  u32* m_riverPoints = nullptr;
  SStageRiverLevel* m_levels = nullptr;
};

// ---- Volume grid (object section 4) ----

class CStageVolumeGrid {
 public:
  static constexpr u32 kRecordSize = 112;
  static constexpr f32 kCellSize = 500.0f;

  // Section 4's table (2 sections) over a map of width x height cells.
  // Null on any failure (the step goes on without a grid).
  [[nodiscard]] static CStageVolumeGrid* Load(const CSTBSectionTable& section4, u32 width, u32 height,
                                              orgl::IMemoryAllocator* allocator, orgl::IMemoryAllocator* workAllocator,
                                              orgl::CDX11GraphicsDevice* device);
  static void Destroy(CStageVolumeGrid* grid);

  u32 GetVolumeCount() const { return m_count; }
  const u8* GetVolume(u32 i) const { return i < m_count ? m_records + u64{i} * kRecordSize : nullptr; }
  u32 GetCellCount() const { return m_cellCount; }
  u8 GetRowShift() const { return m_rowShift; }
  // The volumes whose rectangles cover the cell of (x, z), in volume order.
  const u16* GetVolumesAt(f32 x, f32 z, u32* count) const;
  const u16* GetCellVolumes(u32 cell, u32* count) const;
  orgl::CDX11TexContext* GetTextureSet(u32 i) const { return i < 3 ? m_textureSets[i] : nullptr; }

 private:
  bool BuildIndex(u32 width, u32 height);

  orgl::IMemoryAllocator* m_allocator = nullptr;
  orgl::IMemoryAllocator* m_workAllocator = nullptr;
  u32 m_count = 0;
  u32 m_textureFlag = 0;
  u8* m_records = nullptr;
  orgl::CDX11TexContext* m_textureSets[3] = {};
  u16* m_cellIndex = nullptr;
  u32* m_cellStarts = nullptr;  // cell count + 1 entry offsets into the index
  u32 m_cellCount = 0;
  u8 m_rowShift = 0;
};

// ---- Light lists (object section 5) ----

class CStageLightLists {
 public:
  static constexpr u32 kRecordSize = 96;
  // Null only on a short read or failed allocation; a table of another count
  // than 2 gives empty lists.
  [[nodiscard]] static CStageLightLists* Load(const CSTBSectionTable& section5, orgl::IMemoryAllocator* allocator,
                                              bool* failed);
  static void Destroy(CStageLightLists* lists);

  u32 GetCountA() const { return m_count[0]; }
  u32 GetCountB() const { return m_count[1]; }
  const u8* GetLightA(u32 i) const { return i < m_count[0] ? m_list[0] + u64{i} * kRecordSize : nullptr; }
  const u8* GetLightB(u32 i) const { return i < m_count[1] ? m_list[1] + u64{i} * kRecordSize : nullptr; }

 private:

  orgl::IMemoryAllocator* m_allocator = nullptr;
  u32 m_count[2] = {};
  u8* m_list[2] = {};
};

// ---- Resource list (object section 2 / 1 / 2) ----

class CStageResourceList {
 public:
  [[nodiscard]] static CStageResourceList* Create(orgl::IMemoryAllocator* allocator, u32 slotCount);
  static void Destroy(CStageResourceList* list);

  // The block's N equals the slot count, its offsets lie in order inside
  // it, and no non-empty entry has its slot filled already.
  [[nodiscard]] bool CheckResourceList(const u8* block, u32 size) const;
  // Loads the section from the work allocator, checks it and frees it.
  [[nodiscard]] bool CheckSection(const CSTBSectionTable& table, u32 section, orgl::IMemoryAllocator* workAllocator) const;

  u32 GetSlotCount() const { return m_count; }
  orgl::CResource* GetSlot(u32 i) const { return i < m_count ? m_slots[i] : nullptr; }

 private:

  orgl::IMemoryAllocator* m_allocator = nullptr;
  u32 m_count = 0;
  orgl::CResource** m_slots = nullptr;
};

// ---- Stage effect placements ----

// 7331 + stage (0-59), 7324 + stage (60-69), 7319 + stage (70-74); 0: none.
u32 GetStageEffectPlacementFileId(u32 stage);

struct SStageEffectEntry {
  orgl::S_FLOAT_MATRIX44 world;
  SStageEffectHandle handle;
  i32 effect;  // -1 disabled
  u32 condition;
};

enum : u32 {
  eSTAGE_EFFECT_DAY = 1,
  eSTAGE_EFFECT_NIGHT = 2,
  eSTAGE_EFFECT_RIVERS_LOW = 4,
  eSTAGE_EFFECT_HALF_DISTANCE = 8,
  eSTAGE_EFFECT_NOT_IN_FIELD_EVENT = 16,
};

// The number and condition bits a placement of effect `number` gets.
void ApplyStageEffectRules(u32 stage, u32 variant, i32* number, u32* condition);

struct SStageEffectView {
  orgl::S_FLOAT_VECTOR4 position;
  bool night;
  bool riversRaised;
  bool overrideActive;
};

class CStageEffectPlacements {
 public:
  static constexpr u32 kRecordSize = 48;
  static constexpr f32 kStopDistance = 8000.0f;
  static constexpr f32 kStartDistance = 7500.0f;

  // Null when the stage has no file or it is too short.
  [[nodiscard]] static CStageEffectPlacements* Load(u32 stage, u32 variant, orgl::IMemoryAllocator* allocator,
                                                    IGameDataFileSource* source = nullptr);
  // From a file's bytes (copied).
  [[nodiscard]] static CStageEffectPlacements* Create(const u8* file, u32 size, u32 stage, u32 variant,
                                                      orgl::IMemoryAllocator* allocator);
  static void Destroy(CStageEffectPlacements* placements);

  // Starts and stops the placed effects for player 0's view.
  void Control(const SStageEffectView& view, const IStageRecordServices& services);

  u32 GetCount() const { return m_count; }
  SStageEffectEntry* GetEntry(u32 i) const { return i < m_count ? &m_entries[i] : nullptr; }

 private:

  orgl::IMemoryAllocator* m_allocator = nullptr;
  SStageEffectEntry* m_entries = nullptr;
  u32 m_count = 0;
};

// ---- Sway set of stages 70-74 ----

class CStageSwaySet {
 public:
  static constexpr u32 kRecordSize = 44;
  static u32 GetFileId(u32 stage) { return stage >= 70 && stage <= 74 ? 7323 + stage : 0; }

  // Null for other stages and a missing or short file.
  [[nodiscard]] static CStageSwaySet* Load(u32 stage, orgl::IMemoryAllocator* allocator,
                                           const IStageRecordServices& services, IGameDataFileSource* source = nullptr);
  [[nodiscard]] static CStageSwaySet* Create(const u8* file, u32 size, orgl::IMemoryAllocator* allocator,
                                             const IStageRecordServices& services);
  static void Destroy(CStageSwaySet* set);

  // Sway index of each object of the current list: min(its value, 255);
  // objects without a value in the file are left as they are.
  void AssignSwayIndices(u8* indices, u32 objectCount) const;
  IStageSwayObject* GetSwayObject(u32 i, bool overrideActive) const;
  u32 GetRecordCount() const { return m_count; }
  // Advances every object by the time since the last call.
  void Update(f32 time, f32 strength, const orgl::S_FLOAT_VECTOR4& direction);

 private:

  orgl::IMemoryAllocator* m_allocator = nullptr;
  u8* m_block = nullptr;
  u32 m_size = 0;
  u32 m_count = 0;
  const u8* m_values = nullptr;
  u32 m_valueCount = 0;
  IStageSwayObject** m_objects = nullptr;
  f32 m_lastTime = 0.0f;
};
