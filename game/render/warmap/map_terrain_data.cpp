/*
 * Holds a map's terrain as pages of height and attribute records, reached through a slot table
 * that names a page for each cell of the page grid. Allocate lays everything out in one block,
 * from the caller or the shared arena; Parse checks a file against those capacities and copies it
 * in; the accessors then turn sample coordinates into a page and an offset. The order matters:
 * Parse refuses to run without storage, and the accessors assert a parsed map.
 */
#include "game/render/warmap/map_terrain_data.h"

#include <algorithm>
#include <cassert>
#include <cstring>

#include "game/data/game_data_files.h"

namespace {

SMapTerrainArena* g_terrainArena = nullptr;

u32 ReadU32(const u8* p) {
  u32 v;
  std::memcpy(&v, p, 4);
  return v;
}

}  // namespace

void SetMapTerrainArena(SMapTerrainArena* arena) { g_terrainArena = arena; }

void* AllocateFromMapTerrainArena(u64 n) {
  SMapTerrainArena* a = g_terrainArena;
  // Subtracting from the capacity avoids the overflow that used + n could have. With 100 bytes and
  // 60 used, 40 fits and 41 returns null.
  if (!a || a->used > a->capacity || n > a->capacity - a->used) return nullptr;
  void* p = a->base + a->used;
  a->used += n;
  return p;
}

// Caller memory must hold StorageBytes for the same capacities and outlive its use here, as this
// class keeps pointers into it and does not free it.
bool CMapTerrainData::Allocate(u32 pageSlotCapacity, u32 pageCapacity, void* memory) {
  u8* storage = static_cast<u8*>(memory ? memory : AllocateFromMapTerrainArena(StorageBytes(pageSlotCapacity, pageCapacity)));
  if (!storage) return false;
  m_pages.resize(pageCapacity);
  for (u32 i = 0; i < pageCapacity; ++i) {
    u8* page = storage + u64{i} * kMapPageStorageBytes;
    m_pages[i].attributes = reinterpret_cast<SMapAttributeRecord*>(page);
    m_pages[i].heights = reinterpret_cast<SMapHeightRecord*>(page + kMapPageAttributeBytes);
  }
  m_pageIndex = reinterpret_cast<u16*>(storage + u64{pageCapacity} * kMapPageStorageBytes);
  m_blockWater = reinterpret_cast<u8*>(m_pageIndex + pageSlotCapacity);
  m_pageSlotCapacity = pageSlotCapacity;
  m_pageCapacity = pageCapacity;
  m_parsed = false;
  return true;
}

bool CMapTerrainData::Parse(const u8* file, u64 size) {
  // Cleared first, so a rejected file leaves the map unparsed.
  m_parsed = false;
  if (!file || size < kMapFileHeaderBytes || !m_pageIndex) return false;
  const u32 samplesX = ReadU32(file + 8);
  const u32 samplesZ = ReadU32(file + 12);
  const u32 pages = ReadU32(file + 24);
  if (samplesX == 0 || samplesZ == 0 || samplesX % kMapPageSamples != 0 || samplesZ % kMapPageSamples != 0)
    return false;
  const u64 pagesX = samplesX / kMapPageSamples, pagesZ = samplesZ / kMapPageSamples;
  const u64 slots = pagesX * pagesZ;
  if (pages > m_pageCapacity || slots > m_pageSlotCapacity) return false;
  // Summed in 64 bits so that large header counts do not wrap. Each slot adds a two-byte page
  // number and 64 water bytes.
  const u64 need = kMapFileHeaderBytes + u64{pages} * kMapFilePageBytes + slots * 2 + slots * 64;
  if (size < need) return false;

  const u8* at = file + kMapFileHeaderBytes + u64{pages} * kMapFilePageBytes;
  for (u64 i = 0; i < slots; ++i) {
    u16 page;
    std::memcpy(&page, at + i * 2, 2);
    if (page >= pages) return false;  // a slot naming a page the file does not hold
  }

  m_pagesX = static_cast<u32>(pagesX);
  m_pagesZ = static_cast<u32>(pagesZ);
  m_samplesX = samplesX;
  m_samplesZ = samplesZ;
  const u8* src = file + kMapFileHeaderBytes;
  for (u32 p = 0; p < pages; ++p, src += kMapFilePageBytes) {
    std::memcpy(m_pages[p].heights, src, kMapPageHeightBytes);
    const u8* triplets = src + kMapPageHeightBytes;
    for (u32 i = 0; i < 1024; ++i) {
      SMapAttributeRecord& a = m_pages[p].attributes[i];
      a.flags = static_cast<u16>(triplets[i * 3] * 8);
      a.kind = triplets[i * 3 + 1];
      a.extra = triplets[i * 3 + 2];
    }
  }
  std::memcpy(m_pageIndex, at, slots * 2);
  std::memcpy(m_blockWater, at + slots * 2, slots * 64);
  // Must be set before the flattening below, which goes through Height and its assertion.
  m_parsed = true;

  // The map's rim is flat whatever the file says.
  auto flatten = [this](u32 sx, u32 sz) {
    SMapHeightRecord& r = Height(sx, sz);
    r.normal[0] = 127, r.normal[1] = 255, r.normal[2] = 127;
    r.tangent[0] = 127, r.tangent[1] = 127, r.tangent[2] = 0;
  };
  // The bounds are inclusive because heights have one more sample than the grid at the far edges.
  for (u32 sz = 0; sz <= samplesZ; ++sz) flatten(0, sz), flatten(samplesX, sz);
  for (u32 sx = 0; sx <= samplesX; ++sx) flatten(sx, 0), flatten(sx, samplesZ);
  return true;
}

bool CMapTerrainData::LoadFromArchive(u32 id) {
  CDataFile file;
  if (!file.LoadToFileHeap(id)) return false;
  const bool ok = Parse(file.GetData(), file.GetSize());
  file.Free();
  return ok;
}

// Forgets the storage without freeing it; Parse then fails until Allocate runs again.
void CMapTerrainData::Release() {
  m_pages.clear();
  m_pages.shrink_to_fit();
  m_pageIndex = nullptr;
  m_blockWater = nullptr;
  m_parsed = false;
}

SMapHeightRecord& CMapTerrainData::Height(u32 sx, u32 sz) {
  assert(m_parsed && sx <= m_samplesX && sz <= m_samplesZ);
  // The far edge has no page of its own. With two pages of N samples, sx = 2N would give page 2;
  // it is cut to 1 and read at local column N.
  const u32 px = std::min(sx / kMapPageSamples, m_pagesX - 1);
  const u32 pz = std::min(sz / kMapPageSamples, m_pagesZ - 1);
  const u32 local = (sz - kMapPageSamples * pz) * kMapPageHeightSide + (sx - kMapPageSamples * px);
  // Slots may name the same page, and then a write through one shows through the other.
  return m_pages[m_pageIndex[pz * m_pagesX + px]].heights[local];
}

SMapAttributeRecord& CMapTerrainData::Attribute(u32 sx, u32 sz) {
  assert(m_parsed && sx < m_samplesX && sz < m_samplesZ);
  const u32 slot = (sz / kMapPageSamples) * m_pagesX + sx / kMapPageSamples;
  return m_pages[m_pageIndex[slot]].attributes[(sz % kMapPageSamples) * kMapPageSamples + sx % kMapPageSamples];
}

SMapHeightRecord* CMapTerrainData::HeightRun(u32 sx, u32 sz, u32* count) {
  // The run is contiguous only within one page row, so callers advance by the count and ask again.
  SMapHeightRecord* first = &Height(sx, sz);
  // The last page column also holds the grid's edge samples.
  const u32 px = std::min(sx / kMapPageSamples, m_pagesX - 1);
  *count = px + 1 < m_pagesX ? kMapPageSamples * (px + 1) - sx : m_samplesX + 1 - sx;
  return first;
}

SMapAttributeRecord* CMapTerrainData::AttributeRun(u32 sx, u32 sz, u32* count) {
  SMapAttributeRecord* first = &Attribute(sx, sz);
  *count = std::min(kMapPageSamples - sx % kMapPageSamples, m_samplesX - sx);
  return first;
}

u8 CMapTerrainData::WaterByte(u32 tx, u32 tz) const {
  assert(m_parsed && tx < m_pagesX * 8 && tz < m_pagesZ * 8);
  // Water is one row-major grid over the whole map, not split by page: with 3 pages across, tile
  // (5, 2) is byte 2 x 24 + 5 = 53.
  return m_blockWater[tz * m_pagesX * 8 + tx];
}
