#pragma once
// The game's side of the collision world: a holder that owns the world and
// the collision system object, and a table of 2048 bodies with 16-bit slot
// numbers (one sphere per battle character). The game reaches the world
// only through the table; every path tests the global table pointer first.
#include "engine/collision/collision_world.h"

namespace orgl {

class CCollisionWorldHolder {
 public:
  // A sphere of the holder's system in group (group mod 32), its group bits
  // widened from a signed 32-bit value.
  [[nodiscard]] CCollisionShape* CreateBodyShape(u32 group, const SSphereShape& description);
  // True when the world already holds the shape, else the world's Add.
  bool AddShape(CCollisionShape* shape);
  void RemoveShape(CCollisionShape* shape);
  // Every list in parallel (as the system allows), then result dispatch.
  void Step();
  // Clears the world and drops both references.
  void Terminate();

  CCollisionWorld* m_world = nullptr;     // one reference
  CCollisionSystem* m_system = nullptr;   // one reference
};

constexpr u32 kCollisionBodySlots = 2048;
constexpr u16 kNoCollisionBody = 0xFFFF;
constexpr u32 kCollisionBodyGroups = 9;

struct SCollisionBodySlot {
  u16 owner = 0xFFFF;  // the battle character's id; all ones while free
  CCollisionShape* shape = nullptr;  // the table's reference; null = free
};

class CCollisionBodyTable {
 public:
  // From the hint to the end, then from the start; 0xFFFF (hint 0) when full.
  u16 FindFreeSlot();
  // A sphere in a free slot, with the group's ignore mask and the slot
  // number as its user word; not yet in the world. 0xFFFF when the table is
  // full or the shape cannot be made.
  u16 AddBody(u32 group, const SSphereShape& description);
  SCollisionBodySlot* GetSlot(u16 slot);
  CCollisionShape* GetShape(u16 slot);
  void AddToWorld(CCollisionShape* shape);
  // Empties the slot, takes its shape out of the world and drops the
  // table's reference; nothing for 0xFFFF.
  void RemoveBody(u16 slot);
  void Update();

  IMemoryAllocator* m_allocator = nullptr;  // frees the table
  CCollisionWorldHolder* m_holder = nullptr;
  SCollisionBodySlot m_slots[kCollisionBodySlots];
  u32 m_nextFree = 0;
  u32 m_groupIgnoreMasks[kCollisionBodyGroups] = {};
};

extern CCollisionWorldHolder* g_pCollisionWorldHolder;
extern CCollisionBodyTable* g_pCollisionBodyTable;

struct SCollisionBodiesParams {
  IMemoryAllocator* allocator = nullptr;  // every object and the system's memory
  u64 shapesPerBlock = 256;
  bool parallelStep = false;  // the system's parallel-step flag
  SCollisionWorldParams world;
  u32 groupIgnoreMasks[kCollisionBodyGroups] = {};
};
// Creates the system object, the world, the holder and the table, all on
// the params' allocator, and puts none of them in the globals: the caller
// owns them (the battle session installs its battle's). Null, nothing left
// behind, when anything fails.
[[nodiscard]] CCollisionBodyTable* MakeCollisionBodies(const SCollisionBodiesParams& params);
// Drops the bodies' references, terminates and frees the table's holder,
// frees the table; the table is out of the globals.
void FreeCollisionBodies(CCollisionBodyTable* table);
// The tests' set-up of a table straight in the globals (the program's
// battle session puts its own in): MakeCollisionBodies with the result in
// the two globals; false, nothing left behind, when a table exists
// already or anything fails. Destroy takes the global table out and frees
// it (FreeCollisionBodies).
[[nodiscard]] bool CreateCollisionBodies(const SCollisionBodiesParams& params);
void DestroyCollisionBodyTable();

}  // namespace orgl
