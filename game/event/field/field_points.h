#pragma once
// The field points of a stage: places on the ground where the player can
// harvest, place an item, start an activity, talk or leave. The battle
// rules fill the list from their event data, switch points on and off and
// ask whether one was used; each point is bound to a kind-13 stage part,
// whose marks follow the point. One list at a time (g_pFieldPointList).
// Main thread only.
#include <cassert>
#include "game/event/field/field_world.h"
#include "engine/core/memory.h"

// An 8-byte record of an event list or a map list.
struct SFieldPointRecord {
  i16 x;  // stage x / 100
  i16 z;  // stage z / 100
  u16 angle;
  u8 site;
  u8 enabled;
};
static_assert(sizeof(SFieldPointRecord) == 8);

struct FieldPoint {
  static constexpr u64 kEnabled = 1, kUsed = 2;
  u32 sourceIndex = 0xFFFFFFFF;  // the position it has its stage part bound with
  u32 kind = 0xFFFFFFFF;         // the site's kind
  i32 site = 0;                  // world-state site 0-71
  u64 flags = 0;
  f32 x = 0.0f, z = 0.0f;
  f32 angle = 0.0f;
};

class CFieldPointList {
 public:
  static constexpr u32 kCapacity = 64;
  static constexpr u32 kSiteCount = 72;
  enum : u32 { kActivity = 0, kHarvest = 1, kPlacement = 2, kTalk = 3, kPartSwitch = 4, kExit = 5, kGate7 = 7, kGate8 = 8 };

  // Allocates a list (tag 45) for an owner that puts it in
  // g_pFieldPointList (the battle session); null when the allocation fails.
  [[nodiscard]] static CFieldPointList* Make(orgl::IMemoryAllocator* allocator, IFieldWorld& world);
  // Frees a list that is out of the global.
  static void Free(CFieldPointList* list);
  // The tests' set-up of a list straight in g_pFieldPointList: Make into
  // the global; false (and a null global) when the allocation fails. A list
  // that exists is kept. Destroy takes the global's out and frees it.
  [[nodiscard]] static bool Create(orgl::IMemoryAllocator* allocator, IFieldWorld& world);
  static void Destroy();

  // Append false empties the list first; records beyond the 64 points are
  // ignored. Always true.
  bool AddFromEventList(const SFieldPointRecord* records, u32 count, bool append);
  // The first 64 records; positions converted from the map in game mode 3.
  bool LoadFromMapList(const SFieldPointRecord* records, u32 count);
  // The last point with that site; null when none.
  FieldPoint* Find(i32 site);
  void Enable(FieldPoint* point);
  void Disable(FieldPoint* point);
  // Binds each point's stage part (a list filled before the stage's objects
  // existed) and gives the part the point's present state.
  void BindStageParts();
  bool IsUsed(i32 site) const;
  void MarkUsed(u32 kind);

  u32 GetCount() const { return m_count; }
  FieldPoint* GetPoint(u32 n) { return n < m_count ? &m_points[n] : nullptr; }

  explicit CFieldPointList(IFieldWorld* world) : m_world(world) { assert(world); }

 private:
  // Fills the point at the count from record `source` and binds its part.
  FieldPoint& Take(const SFieldPointRecord& record, u32 source, bool fromMap);

  orgl::IMemoryAllocator* m_allocator = nullptr;
  IFieldWorld* m_world;
  FieldPoint m_points[kCapacity];
  u32 m_count = 0;
};

extern CFieldPointList* g_pFieldPointList;

// A rectangle {left, top, right, bottom} from x, y, width and height.
f32* SetRectXYWH(f32 rect[4], f32 x, f32 y, f32 width, f32 height);
