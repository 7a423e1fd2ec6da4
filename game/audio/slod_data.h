#pragma once
// Per-stage sound layouts: a 64-byte file head ("_OLS", "0000", u32 total
// size) followed by one little-endian "SLOD" chunk that CSlodData holds in
// memory, its records read in place. Offsets inside the chunk count from the
// chunk's first byte. Every accessor checks that what it hands out lies
// inside the chunk, so a damaged layout reads as missing records, never as
// bytes outside the image.
#include "engine/core/memory.h"
#include "engine/core/resource.h"
#include "engine/core/stream.h"

constexpr u32 kSlodFileHeadSize = 64;
constexpr u32 kSlodArchiveFileBase = 14893;  // + stage number

#pragma pack(push, 1)
struct S_SLOD_VEC4 {
  f32 x, y, z, w;
};
struct S_SLOD_VEC3 {
  f32 x, y, z;
};

struct S_SLOD_PRESET {
  u8 bytes[48];
};

struct S_SLOD_SLOT_DEFAULT {
  i32 bankIndex;  // negative: none
  i32 waveIndex;  // negative: none; the low byte is used
};

// Emitter flags.
constexpr u32 kSlodEmitterSilent = 1;
constexpr u32 kSlodEmitterNearestPoint = 2;
constexpr u32 kSlodEmitter2D = 4;
constexpr u32 kSlodEmitterOwnDistances = 16;
constexpr u32 kSlodEmitterQuaternion = 32;
constexpr u32 kSlodEmitterRangeCut = 64;
constexpr u32 kSlodEmitterUnsteered = 0x40000000;

struct S_SLOD_EMITTER {
  u32 unused0;
  u32 flags;
  i16 bankIndex;
  i16 waveIndex;
  i16 shapeKind;  // 0 point, 1 line set, 2 box, 3 sheet, 4 prism
  i16 holdMs;
  f32 minDistance;
  f32 maxDistance;
  f32 volume;
  f32 pitch;
  u8 unused32[8];
  f32 audibleRange;
  f32 ringInner;
  f32 ringOuter;
  u16 repeatMinMs;
  u16 repeatSpanMs;
  u8 unused56[8];
};

// Area flags.
constexpr u32 kSlodAreaDisabled = 1;
constexpr u32 kSlodAreaInside = 2;
constexpr u32 kSlodAreaOutside = 4;
constexpr u32 kSlodAreaQuaternion = 8;

struct S_SLOD_AREA {
  i32 oneShotGroup;  // -1 none
  u32 flags;
  i16 shapeKind;  // 0 box, 1 sheet, 2 prism
  i16 holdMs;
  i32 priority;  // the smaller wins
  i32 areaId;
  u8 unused20[8];
  i32 role;  // 0-3 ambience slot, 4 own loop
  i16 bankIndex;
  i16 waveIndex;
  u32 oneShotOffset;  // from the area record
  u32 oneShotCount;
  u8 unused44[8];
  u16 randomMin;
  u16 randomSpan;
  u8 unused56[8];
};

struct S_SLOD_ONE_SHOT {
  u32 waveIndex;  // 0xFFFFFFFF: empty
  u32 slot;
  u32 minSeconds;
  u32 maxSeconds;
  u32 distance;  // hundreds of world units
  u8 unused20[12];
};

// Zone flags.
constexpr u32 kSlodZoneDisabled = 1;
constexpr u32 kSlodZoneQuaternion = 2;

struct S_SLOD_ZONE {
  u32 unused0;
  u32 flags;
  u16 shapeKind;  // 0 point, 1 line set, 2 box, 3 sheet, 4 prism
  u16 holdMs;
  f32 falloff;
  i32 priority;
  u32 itemCount;
  u32 itemOffset;  // from the zone record
  u8 unused28[20];
};

// Zone item flags.
constexpr u32 kSlodItemFalloff = 1;
constexpr u32 kSlodItemAttenuator = 2;

struct S_SLOD_ZONE_ITEM {
  u32 flags;
  u8 channel;
  u8 unused5;
  u16 source;
  f32 gain;
  u32 fadeInMs;
  u32 fadeOutMs;
  u8 unused20[4];
};

struct S_SLOD_STREAM_CHANNEL {
  i32 defaultSource;  // -1 none
  f32 defaultGain;
  u32 defaultFadeMs;
  u8 unused12[4];
};

struct S_SLOD_SEGMENT {
  i32 a, b;
};
struct S_SLOD_TRIANGLE {
  i32 v[3];
};
struct S_SLOD_XZ {
  f32 x, z;
};
#pragma pack(pop)

enum E_SLOD_SHAPE : i32 {
  eSLOD_SHAPE_POINT = 0,
  eSLOD_SHAPE_LINE_SET = 1,
  eSLOD_SHAPE_BOX = 2,
  eSLOD_SHAPE_SHEET = 3,
  eSLOD_SHAPE_PRISM = 4,
};

// A record's shape block after its checks: its arrays lie inside the chunk
// and every segment and triangle names an existing point or vertex. Prism
// cell lists are checked entry by entry as they are read. Only the members of
// the kind are set.
struct S_SLOD_SHAPE {
  E_SLOD_SHAPE kind = eSLOD_SHAPE_POINT;
  bool quaternion = false;               // rotation holds (x, y, z, w), else three angles
  const S_SLOD_VEC4* point = nullptr;    // point
  const S_SLOD_VEC3* position = nullptr; // box, prism
  const S_SLOD_VEC4* rotation = nullptr; // box, prism
  const S_SLOD_VEC3* size = nullptr;     // box, prism
  f32 thickness = 0;                     // sheet
  u32 pointCount = 0;                    // line set, sheet
  const S_SLOD_VEC4* points = nullptr;
  u32 segmentCount = 0;                  // line set
  const S_SLOD_SEGMENT* segments = nullptr;
  u32 vertexCount = 0;                   // prism: vertexCount - 2 triangles
  const S_SLOD_XZ* vertices = nullptr;
  const S_SLOD_TRIANGLE* triangles = nullptr;
  u32 cellsX = 0, cellsZ = 0;

  // Prism: entry n of cell (i, j)'s triangle list, read while n is at most
  // the position of its end marker; negative at the end, for cells outside
  // the grid, and where the list leaves the chunk or names a missing
  // triangle (the list ends there).
  i32 CellEntry(u32 i, u32 j, u32 n) const;

  const u8* record = nullptr;  // cell offsets count from here
  u64 recordRoom = 0;          // bytes from the record to the chunk's end
  const u8* cellTable = nullptr;
};

class CSlodData final : public orgl::CResource {
 public:
  void Destroy() override;

  const u8* GetImage() const { return m_image; }
  i64 GetSize() const { return m_size; }

  // The chunk head's i32 at `at`; 0 outside the image.
  i32 HeaderInt(u32 at) const;
  u32 GetVersion() const;
  i32 GetBankCount() const;  // entries of the player's bank map, 0-65535
  i32 GetPresetCount() const;
  i32 GetDefaultPreset() const;
  i32 GetSlotDefaultCount() const;
  i32 GetEmitterCount() const;
  i32 GetAreaCount() const;
  i32 GetZoneCount() const;
  // 0 with no stream block.
  i32 GetStreamSourceCount() const;
  i32 GetStreamChannelCount() const;  // 0-3

  // Null for a negative index, one at or past the count, an empty object or a
  // record that does not lie whole inside the chunk.
  const S_SLOD_PRESET* GetPreset(i32 index) const;
  const S_SLOD_SLOT_DEFAULT* GetSlotDefault(i32 index) const;
  const S_SLOD_EMITTER* GetEmitter(i32 index) const;
  const S_SLOD_AREA* GetArea(i32 index) const;
  const S_SLOD_ZONE* GetZone(i32 index) const;
  // The area's one-shot entries (at most the pair), or null when its pair
  // offset or count is 0 or the entries leave the chunk.
  const S_SLOD_ONE_SHOT* GetAreaOneShots(i32 area, u32* count) const;
  const S_SLOD_ZONE_ITEM* GetZoneItem(i32 zone, u32 item) const;
  const S_SLOD_STREAM_CHANNEL* GetStreamChannel(i32 index) const;
  // The index-list block: flags (bits 0-2) and list `list` (0-2) of four
  // i32; false when absent or outside the chunk.
  bool GetIndexList(u32 list, u8* flags, i32 (*values)[4]) const;

  // The record's shape block checked whole; false when any part of it is
  // missing or inconsistent.
  bool GetEmitterShape(i32 index, S_SLOD_SHAPE* out) const;
  bool GetAreaShape(i32 index, S_SLOD_SHAPE* out) const;
  bool GetZoneShape(i32 index, S_SLOD_SHAPE* out) const;

  orgl::IMemoryAllocator* m_allocator = nullptr;
  const u8* m_image = nullptr;
  i64 m_size = 0;

 private:
  // `size` bytes at `offset` inside the image, or null.
  const u8* At(u64 offset, u64 size) const;
  // Record `index` of the offset table at header offset `tableField`.
  const u8* Record(i32 index, u32 countField, u32 tableField, u32 recordSize) const;
  bool Shape(const u8* record, u32 shapeStart, E_SLOD_SHAPE kind, bool quaternion, S_SLOD_SHAPE* out) const;
};

// Reads a layout file whole from the stream: null on a short read, a wrong
// magic or version, a chunk that fails its checks, no allocator (null: the
// engine system's) or no memory. The result holds one reference.
[[nodiscard]] CSlodData* LoadSlodData(orgl::IInputStream* stream, orgl::IMemoryAllocator* allocator);
