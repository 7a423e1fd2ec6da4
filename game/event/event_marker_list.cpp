/*
 * Keeps markers in a fixed array searched linearly by id, and owns the one global list along with
 * the allocator that made it. Set looks for the id before it takes a free entry, so an id is in
 * use at most once. Remove and Clear put entries back to their defaults, which frees them.
 */
#include "game/event/event_marker_list.h"

#include <cassert>

CEventMarkerList* g_pEventMarkerList = nullptr;

namespace {

constexpr u32 kEventTag = 45;
orgl::IMemoryAllocator* g_markerAllocator = nullptr;

}  // namespace

SEventMarker* CEventMarkerList::Find(u32 id) {
  for (SEventMarker& e : m_entries)
    if (e.inUse && e.id == id) return &e;
  return nullptr;
}

bool CEventMarkerList::Has(u32 id) const {
  for (const SEventMarker& e : m_entries)
    if (e.inUse && e.id == id && (e.flags & kEventMarkerShown)) return true;
  return false;
}

bool CEventMarkerList::Set(u32 id, u32 flags) {
  SEventMarker* entry = Find(id);
  // Skipped when the id is already listed; otherwise the first free entry wins.
  for (u32 i = 0; !entry && i < kEventMarkerCapacity; ++i)
    if (!m_entries[i].inUse) entry = &m_entries[i];
  if (!entry) return false;
  *entry = {id, flags, true};
  return true;
}

void CEventMarkerList::Remove(u32 id) {
  if (SEventMarker* entry = Find(id)) *entry = {};
}

void CEventMarkerList::Clear() {
  for (SEventMarker& e : m_entries) e = {};
}

u32 CEventMarkerList::Count() const {
  u32 n = 0;
  for (const SEventMarker& e : m_entries) n += e.inUse ? 1 : 0;
  return n;
}

bool CreateEventMarkerList(orgl::IMemoryAllocator* allocator) {
  assert(!g_pEventMarkerList && "one marker list at a time");
  g_pEventMarkerList = orgl::NewObject<CEventMarkerList>(allocator, kEventTag);
  // Stays null after a failed allocation, so a later destroy finds neither list nor allocator.
  g_markerAllocator = g_pEventMarkerList ? allocator : nullptr;
  return g_pEventMarkerList != nullptr;
}

void DestroyEventMarkerList() {
  orgl::DeleteObject(g_markerAllocator, g_pEventMarkerList);
  g_pEventMarkerList = nullptr;
  g_markerAllocator = nullptr;
}

bool HasEventMarker(u32 id) { return g_pEventMarkerList && g_pEventMarkerList->Has(id); }
