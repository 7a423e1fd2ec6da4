#pragma once
// Polylines and index lists read from the war map's line files (rivers and
// overlays). Their points and indices live in one 4 MB pool shared by every
// set, taken from the main heap while any set holds it.
//
// File (little-endian): an 8-byte header; a u32 polyline count, each a u16
// point count, a u16 value and the points (three floats each); a u32
// index-list count (not positive: none), each 8 bytes of data, a u32 index
// count and the 16-bit indices.
#include <vector>

#include "engine/core/memory.h"
#include "engine/core/stream.h"
#include "game/render/warmap/map_geometry.h"
#include "platform/types.h"

inline constexpr u64 kMapPolylinePoolBytes = 4194304;

struct SMapPolyline {
  SMapPolylinePoint* points = nullptr;  // null without points
  u16 pointCount = 0;
  u16 value = 0;
};

struct SMapIndexList {
  u8 data[8] = {};
  u32 indexCount = 0;
  u16* indices = nullptr;
};

// The shared pool's users and its allocator (null while no set holds it or
// the main heap had no room for it).
u32 MapPolylinePoolUsers();
orgl::IMemoryAllocator* MapPolylinePool();

class CMapPolylineSet {
 public:
  CMapPolylineSet() = default;
  virtual ~CMapPolylineSet();
  CMapPolylineSet(const CMapPolylineSet&) = delete;
  CMapPolylineSet& operator=(const CMapPolylineSet&) = delete;

  // Hooks of the layers built on the set.
  virtual void Remove(u32 /*key*/) {}
  // Called after a load with the stream positioned past the index lists.
  virtual void Finish(orgl::IInputStream* /*stream*/) {}
  virtual bool AcceptHeader(const u8 (&/*header*/)[8]) { return true; }
  virtual void MakeHeader(u8 (&/*header*/)[8]) {}

  // Holds the shared pool and makes room for this many records (all empty).
  void Init(u32 polylineCapacity, u32 indexListCapacity);
  // Gives every record's data back, then the pool reference.
  void ReleaseData();

  // Replaces the records with the file's. False, with every record empty,
  // when the file is cut short or the pool has no room; true (records
  // untouched past the clearing) when the header is refused. Records past
  // the capacities are read over and dropped.
  [[nodiscard]] bool LoadFromStream(orgl::IInputStream* stream);
  [[nodiscard]] bool LoadFromBytes(const u8* data, u64 size);
  // Archive file `id`; a missing file changes nothing and returns false.
  [[nodiscard]] bool LoadFromData(u32 id);

  u32 LoadedCount() const { return m_loadedCount; }
  const std::vector<SMapPolyline>& Polylines() const { return m_polylines; }
  const std::vector<SMapIndexList>& IndexLists() const { return m_indexLists; }

 private:
  void FreeRecords();

  std::vector<SMapPolyline> m_polylines;
  std::vector<SMapIndexList> m_indexLists;
  u32 m_loadedCount = 0;
  bool m_holdsPool = false;
};

// Its length on the map (x and z).
[[nodiscard]] inline f32 PolylineLength(const SMapPolyline& p) { return PolylineLength(p.points, p.pointCount); }
