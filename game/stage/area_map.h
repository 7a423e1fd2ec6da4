#pragma once
// The area map of room-built stages: every area (room) is a rectangle of
// 5000-unit tiles in world space, placed, turned by a multiple of 90
// degrees, somewhere in the battle's own layout (area-map space). Holds both
// transforms, the areas' doors (gates) with their zones and links, and the
// door effects of the player's current area.
//
// Files: A (id 15868 + a) and B (id 15872 + b), each a container
// [u32 n][u32 offset[n]]; entry k (from 1) is offset[k - 1].
//   A1 areas:      u32 count, 10-byte records {u16 id, i16 x0, y0, x1, y1}
//   A2 gates:      u32 count, 8-byte records {u16 id, i16 tile x, tile y, u16 direction}
//   B1 placements: u32 count, 16-byte records {i16 area, u16, f32 x, f32 z, i16 angle, u16 name id}
//   B2 gate links: u32 count, 4-byte records {u16 gate a, u16 gate b}
#include "engine/core/maths.h"
#include "engine/core/memory.h"
#include "game/stage/stage_effects.h"
#include "platform/types.h"

constexpr u32 kAreaMapFileA = 15868;
constexpr u32 kAreaMapFileB = 15872;
constexpr u32 kDoorEffectOpen = 1304;
constexpr u32 kDoorEffectUnlinked = 1305;
constexpr u32 kDoorEffectClosed = 1306;
constexpr u32 kGateNoticeCapacity = 4;
constexpr u32 kAreaNameBuffers = 32;

// What the door effects need of the effect manager; null skips the effects.
class IAreaMapEffects {
 public:
  virtual ~IAreaMapEffects() = default;
  virtual EffectHandle PlayEffectOnLayer1(u32 effectId) = 0;
  virtual bool IsEffectAlive(EffectHandle handle) = 0;
  virtual void NotifyEffectEmitters(EffectHandle handle) = 0;  // stops its emitters
  virtual void SetEffectTransform(EffectHandle handle, const orgl::S_FLOAT_MATRIX44& transform) = 0;
};

struct GateNotice {
  orgl::S_FLOAT_VECTOR4 point;
  i32 linkedArea;
};

// The battle's door list: the doors of the player's area, at most 4.
struct GateNoticeList {
  GateNotice notices[kGateNoticeCapacity];
  u32 count;
  void Reset() { count = 0; }
  void Add(const orgl::S_FLOAT_VECTOR4& point, i32 linkedArea) {
    if (count < kGateNoticeCapacity) notices[count++] = GateNotice{point, linkedArea};
  }
};

// The battle's side of the area map; null answers: no terrain (height 0),
// no side-scenario lock, no door list, no names.
class IAreaMapServices {
 public:
  virtual ~IAreaMapServices() = default;
  virtual f32 GetTerrainHeight(f32 x, f32 z) = 0;
  // Scenarios 225-252 whose progress block has flag 0x200 clear.
  virtual bool IsSideScenarioLocked() = 0;
  virtual GateNoticeList* GetGateNotices() = 0;
  // Entry of the area-name text table; null when none. "%d" takes a number.
  virtual const char* GetAreaNameText(u32 nameId) = 0;
};

struct AreaMapArea {
  u16 id;
  u16 placed;
  i16 x0, y0, x1, y1;
  f32 rotation;
  u16 angle;
  u16 nameId;
  f32 worldRect[4];  // minX, minZ, maxX, maxZ
  f32 mapRect[4];
  orgl::S_FLOAT_MATRIX44 worldToMap;
  orgl::S_FLOAT_MATRIX44 mapToWorld;
};

struct AreaMapGate {
  i16 id;
  i16 area;    // placed area holding the tile's centre; -1 for none
  i16 linked;  // linked gate id; -1 for none
  i16 tileX, tileY;
  u16 direction;
  f32 zone[4];  // minX, minZ, maxX, maxZ
  f32 effectPoint[2];
  f32 normal[2];
  EffectHandle doorEffect;
  u32 doorEffectId;  // 0xFFFFFFFF for none
};

class CAreaMap {
 public:
  // Loads files 15868 + a and 15872 + b through the game data's file source
  // for an owner that puts the map in g_pAreaMap and then refreshes the
  // exploration maps (the battle session).
  [[nodiscard]] static CAreaMap* Load(orgl::IMemoryAllocator* allocator, u32 a, u32 b);
  // The tests' map over two blocks in memory (copied), straight in g_pAreaMap.
  [[nodiscard]] static CAreaMap* CreateFromFiles(orgl::IMemoryAllocator* allocator, const u8* fileA, u32 sizeA,
                                                 const u8* fileB, u32 sizeB);
  // Takes the map out of g_pAreaMap when it is there, then frees it.
  static void Destroy(CAreaMap* map);

  void SetEffects(IAreaMapEffects* effects) { m_effects = effects; }
  void SetServices(IAreaMapServices* services) { m_services = services; }

  i32 ConvertAreaMapToWorld(f32 x, f32 z, f32* outX, f32* outZ) const;
  i32 ConvertWorldToAreaMap(f32 x, f32 z, f32* outX, f32* outZ) const;
  i32 ConvertPointToAreaMap(const orgl::S_FLOAT_VECTOR4& in, orgl::S_FLOAT_VECTOR4* out) const;
  u32 FindAreaAt(f32 x, f32 z) const;  // 0xFFFFFFFF when none
  i32 FindAreaAtMapPoint(f32 x, f32 z) const;
  const AreaMapArea* GetAreaRecordAt(f32 x, f32 z) const;
  f32 GetAreaRotation(f32 x, f32 z) const;
  i32 FindNearestDoorExit(f32 x, f32 z, f32* outX, f32* outZ) const;
  // The exit of the gate zone holding (x, z): 1 with the open linked gate's
  // effect point and normal, 2 for a dead end (0 while the side scenario
  // locks it), 0 outside every zone.
  u32 FindGateExit(const orgl::S_FLOAT_VECTOR4& position, orgl::S_FLOAT_VECTOR4* point,
                   orgl::S_FLOAT_VECTOR4* normal) const;
  bool IsInDoorZone(f32 x, f32 z, bool linkedOnly) const;
  bool IsMapPointInDoorZone(f32 x, f32 z, bool linkedOnly) const;
  bool IsMapSubCellInDoorZone(i32 sx, i32 sy, bool linkedOnly) const;
  bool IsMapSubCellPassable(i32 sx, i32 sy) const;
  const char* GetAreaName(u32 n, i32 number);
  void UpdateDoorEffects(f32 x, f32 z);

  void SetAreaClosed(u32 area, bool closed);
  // The cached area is looked up afresh (after the mask changed).
  void ForgetCurrentArea() { m_currentArea = -1; }
  bool IsAreaClosed(i32 area) const { return area >= 0 && area < 32 && (m_closedAreas >> area & 1); }
  u32 AreaCount() const { return m_areaCount; }
  u32 GateCount() const { return m_gateCount; }
  const AreaMapArea& Area(u32 i) const { return m_areas[i]; }
  const AreaMapGate& Gate(u32 i) const { return m_gates[i]; }
  i32 CurrentArea() const { return m_currentArea; }

 private:
  explicit CAreaMap(orgl::IMemoryAllocator* allocator) : m_allocator(allocator) {}
  [[nodiscard]] bool Init();
  [[nodiscard]] bool BuildAreas();
  [[nodiscard]] bool BuildGates();
  void Release();
  const AreaMapArea* FindPlacedWorld(f32 x, f32 z) const;
  const AreaMapArea* FindPlacedMap(f32 x, f32 z) const;
  bool IsSideLocked() const;

  orgl::IMemoryAllocator* m_allocator;
  IAreaMapEffects* m_effects = nullptr;
  IAreaMapServices* m_services = nullptr;
  u8* m_fileA = nullptr;
  u8* m_fileB = nullptr;
  u32 m_sizeA = 0;
  u32 m_sizeB = 0;
  const u8* m_areaList = nullptr;
  const u8* m_gateList = nullptr;
  const u8* m_placementList = nullptr;
  const u8* m_gateLinks = nullptr;
  u32 m_placementCount = 0;
  u32 m_linkCount = 0;
  AreaMapArea* m_areas = nullptr;
  AreaMapGate* m_gates = nullptr;
  u32 m_areaCount = 0;
  u32 m_gateCount = 0;
  u32 m_closedAreas = 0;
  i32 m_currentArea = -1;
  // One buffer for each of areas 0-31 and one shared by the numbered names.
  char m_names[kAreaNameBuffers + 1][16] = {};
};

extern CAreaMap* g_pAreaMap;

// The global map's conversions; -1 without a map.
i32 ConvertAreaMapToWorld(f32 x, f32 z, f32* outX, f32* outZ);
i32 ConvertWorldToAreaMap(f32 x, f32 z, f32* outX, f32* outZ);
u32 FindAreaAt(f32 x, f32 z);
