#pragma once
// The in-battle event marker list: the markers the event director has put
// up, by id. The battle's event systems make the list and ask it (event
// condition 74); the director fills it. One global list, null while no event
// system holds one.
#include "engine/core/memory.h"
#include "platform/types.h"

inline constexpr u32 kEventMarkerCapacity = 64;
inline constexpr u32 kEventMarkerShown = 0x2;  // the flag bit the conditions test

struct SEventMarker {
  u32 id = 0;
  u32 flags = 0;
  bool inUse = false;
};

class CEventMarkerList {
 public:
  // An entry in use with the id and the shown flag.
  [[nodiscard]] bool Has(u32 id) const;
  // Sets the flags of the id's entry, taking a free entry for a new id;
  // false (nothing kept) when all 64 are taken.
  bool Set(u32 id, u32 flags);
  void Remove(u32 id);
  void Clear();
  [[nodiscard]] u32 Count() const;

 private:
  SEventMarker* Find(u32 id);

  SEventMarker m_entries[kEventMarkerCapacity];
};

extern CEventMarkerList* g_pEventMarkerList;

// Makes the global list from `allocator` (allocation tag 45); false when the
// allocation fails. Call-order rule: no list exists yet.
[[nodiscard]] bool CreateEventMarkerList(orgl::IMemoryAllocator* allocator);
// Frees the list through the allocator it came from; nothing without one.
void DestroyEventMarkerList();
// False without the list.
[[nodiscard]] bool HasEventMarker(u32 id);
