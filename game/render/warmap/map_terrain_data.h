#pragma once
// The war map's terrain: a paged field of samples (heights, normals and
// tangents, a surface code, pattern attributes) and a coarse water map, read
// from one terrain file per map grid. Every terrain mesh and query reads the
// samples through the accessors here.
#include <vector>

#include "platform/types.h"

// Global tuning: world height of one height unit is heightScale x 0.00025.
inline i32 g_mapHeightScale = 165;

inline constexpr u32 kMapPageSamples = 32;       // samples per page side
inline constexpr u32 kMapPageHeightSide = 33;    // height records per page side (edges included)
inline constexpr u32 kMapPageHeightBytes = 8712; // 33 x 33 x 8
inline constexpr u32 kMapPageAttributeBytes = 18432;
inline constexpr u32 kMapPageStorageBytes = kMapPageAttributeBytes + kMapPageHeightBytes;  // 27,144
inline constexpr u32 kMapFileHeaderBytes = 28;
inline constexpr u32 kMapFilePageBytes = kMapPageHeightBytes + 1024 * 3;

// Attribute flag bits.
inline constexpr u16 kMapFlagFlippedQuad = 1u << 6;  // split along the other diagonal
inline constexpr u16 kMapFlagLayer0 = 1u << 8;       // overlay layer k is bit 8 + k
inline constexpr u16 kMapFlagLayers = 0xFu << 8;    // the four overlay layers' bits
inline constexpr u16 kMapFlagVariant = 1u << 14;

struct SMapHeightRecord {
  u16 heightAndCode;  // bits 0-9 height units, bits 10-15 surface code
  u8 normal[3];       // byte b stands for b x 2 / 255 - 1
  u8 tangent[3];
};
static_assert(sizeof(SMapHeightRecord) == 8);

struct SMapAttributeRecord {
  u16 flags;
  u16 baseCell;       // atlas cell 0-4095
  u16 layerCells[4];  // atlas cell of overlay layers 0-3
  u8 tileCodes[4];    // transition tile 0-15 of overlay layers 0-3
  u8 kind;            // pattern kind 0-27
  u8 extra;           // carried from the file unread
};
static_assert(sizeof(SMapAttributeRecord) == 18);

[[nodiscard]] inline u32 HeightUnits(const SMapHeightRecord& r) { return r.heightAndCode & 0x3FFu; }
[[nodiscard]] inline u32 SurfaceCode(const SMapHeightRecord& r) { return r.heightAndCode >> 10; }
[[nodiscard]] inline f32 HeightFromUnits(u32 units) {
  return static_cast<f32>(units) * static_cast<f32>(g_mapHeightScale) * 0.00025f;
}
[[nodiscard]] inline f32 SampleWorldHeight(const SMapHeightRecord& r) { return HeightFromUnits(HeightUnits(r)); }
[[nodiscard]] inline f32 DecodeUnitByte(u8 b) { return static_cast<f32>(b) * 2.0f / 255.0f - 1.0f; }
// World level of a water byte; 0 means no water.
[[nodiscard]] inline f32 WaterLevelFromByte(u8 b) {
  return b == 0 ? 0.0f : (static_cast<f32>(b) + 0.075f) * static_cast<f32>(g_mapHeightScale) * 0.001f;
}

// A bump arena: allocations never come back.
struct SMapTerrainArena {
  u8* base = nullptr;
  u64 used = 0;
  u64 capacity = 0;
};
void SetMapTerrainArena(SMapTerrainArena* arena);
// n bytes of the current arena; null when it is full or none is set.
[[nodiscard]] void* AllocateFromMapTerrainArena(u64 n);

class CMapTerrainData {
 public:
  struct Page {
    SMapAttributeRecord* attributes;  // 32 x 32
    SMapHeightRecord* heights;        // 33 x 33
  };

  // Bytes of storage for C page slots and P pages.
  [[nodiscard]] static u64 StorageBytes(u32 pageSlots, u32 pages) {
    return u64{pages} * kMapPageStorageBytes + u64{pageSlots} * 2 + u64{pageSlots} * 64;
  }
  // Takes the storage from `memory` (StorageBytes long) or, when null, from
  // the current arena; false when the arena cannot hold it.
  [[nodiscard]] bool Allocate(u32 pageSlotCapacity, u32 pageCapacity, void* memory);
  // Fills the storage from a whole terrain file. Refuses (false, contents
  // unspecified but in bounds) a file that is short, has page counts beyond
  // the storage, sample counts that are not whole pages, or page numbers
  // past its stored pages.
  [[nodiscard]] bool Parse(const u8* file, u64 size);
  // Loads archive file `id` through the game data source and parses it.
  [[nodiscard]] bool LoadFromArchive(u32 id);
  void Release();

  bool IsReady() const { return m_parsed; }
  u32 SamplesX() const { return m_samplesX; }
  u32 SamplesZ() const { return m_samplesZ; }
  u32 PagesX() const { return m_pagesX; }
  u32 PagesZ() const { return m_pagesZ; }

  // 0 <= sx <= samplesX, 0 <= sz <= samplesZ.
  SMapHeightRecord& Height(u32 sx, u32 sz);
  const SMapHeightRecord& Height(u32 sx, u32 sz) const { return const_cast<CMapTerrainData*>(this)->Height(sx, sz); }
  // 0 <= sx < samplesX, 0 <= sz < samplesZ.
  SMapAttributeRecord& Attribute(u32 sx, u32 sz);
  const SMapAttributeRecord& Attribute(u32 sx, u32 sz) const {
    return const_cast<CMapTerrainData*>(this)->Attribute(sx, sz);
  }
  // The records of row sz from sample sx on that lie in one page, in
  // order: *count (at least 1) of them. The set-up passes read rows by runs.
  SMapHeightRecord* HeightRun(u32 sx, u32 sz, u32* count);
  const SMapHeightRecord* HeightRun(u32 sx, u32 sz, u32* count) const {
    return const_cast<CMapTerrainData*>(this)->HeightRun(sx, sz, count);
  }
  SMapAttributeRecord* AttributeRun(u32 sx, u32 sz, u32* count);
  // Water byte of the 4 x 4-sample tile (tx, tz).
  u8 WaterByte(u32 tx, u32 tz) const;
  f32 SampleHeight(u32 sx, u32 sz) const { return SampleWorldHeight(Height(sx, sz)); }

 private:
  std::vector<Page> m_pages;
  u16* m_pageIndex = nullptr;
  u8* m_blockWater = nullptr;
  u32 m_pageSlotCapacity = 0;
  u32 m_pageCapacity = 0;
  u32 m_pagesX = 0;
  u32 m_pagesZ = 0;
  u32 m_samplesX = 0;
  u32 m_samplesZ = 0;
  bool m_parsed = false;
};
