#pragma once
// Writes small map terrain files for tests and fuzz seeds: one stored page
// per page slot unless told otherwise, every sample editable by position.
#include <cstring>
#include <vector>

#include "game/render/warmap/map_terrain_data.h"

namespace test {

class MapTerrainFile {
 public:
  MapTerrainFile(u32 samplesX, u32 samplesZ)
      : m_samplesX(samplesX), m_samplesZ(samplesZ), m_pagesX(samplesX / 32), m_pagesZ(samplesZ / 32) {
    const u32 slots = m_pagesX * m_pagesZ;
    m_heights.assign(slots, std::vector<SMapHeightRecord>(33 * 33, SMapHeightRecord{0, {127, 255, 127}, {255, 127, 127}}));
    m_triplets.assign(slots, std::vector<u8>(1024 * 3, 0));
    for (u32 i = 0; i < slots; ++i) m_pageIndex.push_back(static_cast<u16>(i));
    m_water.assign(slots * 64, 0);
  }

  // Every stored record of sample (sx, sz), in each page that holds it.
  template <typename Edit>
  void EditHeight(u32 sx, u32 sz, Edit edit) {
    for (u32 pz = 0; pz < m_pagesZ; ++pz)
      for (u32 px = 0; px < m_pagesX; ++px)
        if (sx >= px * 32 && sx <= px * 32 + 32 && sz >= pz * 32 && sz <= pz * 32 + 32)
          edit(m_heights[pz * m_pagesX + px][(sz - pz * 32) * 33 + (sx - px * 32)]);
  }
  void SetHeight(u32 sx, u32 sz, u32 units, u32 code = 0) {
    EditHeight(sx, sz, [&](SMapHeightRecord& r) { r.heightAndCode = static_cast<u16>((units & 0x3FF) | (code << 10)); });
  }
  void SetAll(u32 units, u32 code) {
    for (u32 sz = 0; sz <= m_samplesZ; ++sz)
      for (u32 sx = 0; sx <= m_samplesX; ++sx) SetHeight(sx, sz, units, code);
  }
  void SetAttribute(u32 sx, u32 sz, u8 flagsByte, u8 kind, u8 extra = 0) {
    u8* t = &m_triplets[(sz / 32) * m_pagesX + sx / 32][((sz % 32) * 32 + sx % 32) * 3];
    t[0] = flagsByte, t[1] = kind, t[2] = extra;
  }
  void SetWater(u32 tx, u32 tz, u8 value) { m_water[tz * m_pagesX * 8 + tx] = value; }
  std::vector<u16>& PageIndex() { return m_pageIndex; }
  // Keeps only the first `count` stored pages (page slots may then share them).
  void SetStoredPages(u32 count) { m_storedPages = count; }

  std::vector<u8> Bytes() const {
    const u32 pages = m_storedPages ? m_storedPages : static_cast<u32>(m_heights.size());
    std::vector<u8> out(28, 0);
    const u32 header[7] = {0x4D415054u, 1, m_samplesX, m_samplesZ, 0, 0, pages};
    std::memcpy(out.data(), header, 28);
    for (u32 p = 0; p < pages; ++p) {
      const u8* h = reinterpret_cast<const u8*>(m_heights[p].data());
      out.insert(out.end(), h, h + 8712);
      out.insert(out.end(), m_triplets[p].begin(), m_triplets[p].end());
    }
    const u8* idx = reinterpret_cast<const u8*>(m_pageIndex.data());
    out.insert(out.end(), idx, idx + m_pageIndex.size() * 2);
    out.insert(out.end(), m_water.begin(), m_water.end());
    return out;
  }

 private:
  u32 m_samplesX, m_samplesZ, m_pagesX, m_pagesZ;
  u32 m_storedPages = 0;
  std::vector<std::vector<SMapHeightRecord>> m_heights;
  std::vector<std::vector<u8>> m_triplets;
  std::vector<u16> m_pageIndex;
  std::vector<u8> m_water;
};

// Terrain data with its own storage, parsed from a fixture.
struct OwnedMapTerrain {
  std::vector<u8> storage;
  CMapTerrainData data;

  bool Load(const std::vector<u8>& file, u32 slots, u32 pages) {
    storage.assign(CMapTerrainData::StorageBytes(slots, pages), 0);
    return data.Allocate(slots, pages, storage.data()) && data.Parse(file.data(), file.size());
  }
};

}  // namespace test
