// Loading of sound layouts and the checked reads of their records.
#include "game/audio/slod_data.h"

#include <cstring>

#include "engine/core/system.h"
#include "sound/engine_sound.h"

// The accessors lay these structs straight over the chunk's bytes, so a size that drifts from the
// file's record size would shift every field and array step after it.
static_assert(sizeof(S_SLOD_EMITTER) == 64 && sizeof(S_SLOD_AREA) == 64 && sizeof(S_SLOD_ZONE) == 48);
static_assert(sizeof(S_SLOD_ZONE_ITEM) == 24 && sizeof(S_SLOD_ONE_SHOT) == 32 && sizeof(S_SLOD_PRESET) == 48);
static_assert(sizeof(S_SLOD_STREAM_CHANNEL) == 16 && sizeof(S_SLOD_SLOT_DEFAULT) == 8);

namespace {

constexpr u64 kImageAlign = 64;
// Magic, version, chunk size and reserved word: what a chunk must hold to be looked at.
constexpr u64 kChunkMinimum = 16;
// The version word holds the major number in its high 16 bits and the minor in its low 16. The
// lowest accepted word is 4 * 65536 + 770 = 262914; later minors of major 4 pass too.
constexpr u32 kVersionMajor = 4;
constexpr u32 kVersionMinorMin = 770;

// Despite names such as kPresetCount, these are byte offsets of fields in the chunk head, not the
// counts themselves. Each table field holds a chunk offset in turn.
constexpr u32 kPresetCount = 36, kPresetTable = 40, kDefaultPreset = 44;
constexpr u32 kSlotCount = 56, kSlotTable = 60;
constexpr u32 kEmitterCount = 72, kEmitterTable = 76;
constexpr u32 kAreaCount = 88, kAreaTable = 92;
constexpr u32 kIndexListBlock = 104, kStreamBlock = 108;
constexpr u32 kZoneCount = 112, kZoneTable = 116;
constexpr u32 kStreamHeadSize = 12, kIndexListSize = 52;
constexpr u32 kMaxOneShots = 2;

// A shape block starts right behind its fixed record, so these equal the record sizes asserted
// above.
constexpr u32 kEmitterShapeStart = 64, kAreaShapeStart = 64, kZoneShapeStart = 48;

// Rounds the object's size up to a multiple of 64, so the image placed behind it starts on the
// same alignment as the whole block. A size of 72 would become 128.
u64 ObjectBytes() { return (sizeof(CSlodData) + kImageAlign - 1) & ~(kImageAlign - 1); }

// Copies the bytes because offsets taken from the file need not be multiples of 4.
i32 ReadI32(const u8* p) {
  i32 v;
  std::memcpy(&v, p, 4);
  return v;
}

// Emitters and zones share one numbering of shape kinds; areas have their own.
bool ShapeFromKind(i32 kind, E_SLOD_SHAPE* out) {
  if (kind < eSLOD_SHAPE_POINT || kind > eSLOD_SHAPE_PRISM) return false;
  *out = static_cast<E_SLOD_SHAPE>(kind);
  return true;
}

bool ShapeFromAreaKind(i32 kind, E_SLOD_SHAPE* out) {
  // Area kinds 0, 1 and 2 become box, sheet and prism; points and line sets have no area kind. The
  // position in this array is the number stored in the file.
  static constexpr E_SLOD_SHAPE kAreaShapes[] = {eSLOD_SHAPE_BOX, eSLOD_SHAPE_SHEET, eSLOD_SHAPE_PRISM};
  if (kind < 0 || kind > 2) return false;
  *out = kAreaShapes[kind];
  return true;
}

}  // namespace

// ---- loading -----------------------------------------------------------------------------------

void CSlodData::Destroy() {
  // The pointer is copied out first because the member is gone once the destructor has run. Object
  // and image share one allocation, so this single Free releases both, and pointers handed out by
  // the accessors end with it.
  orgl::IMemoryAllocator* allocator = m_allocator;
  this->~CSlodData();
  allocator->Free(this);
}

// Reads the file head, makes one block for object and image, fills the image, then checks the
// chunk through the object's own accessors. The caller keeps ownership of the stream, which has
// been advanced by whatever was read.
CSlodData* LoadSlodData(orgl::IInputStream* stream, orgl::IMemoryAllocator* allocator) {
  if (!allocator && orgl::g_pSystem) allocator = orgl::g_pSystem->GetAllocator();
  u8 head[kSlodFileHeadSize];
  if (!stream || !allocator || stream->Read(head, 0, sizeof head) != sizeof head) return nullptr;
  if (std::memcmp(head, "_OLS", 4) != 0 || std::memcmp(head + 4, "0000", 4) != 0) return nullptr;
  u32 total;
  std::memcpy(&total, head + 8, 4);
  // A chunk too short for its own head is refused before any field of it is read.
  if (total < kSlodFileHeadSize + kChunkMinimum) return nullptr;
  // The total counts the 64-byte file head as well, so the smallest accepted total, 80, leaves a
  // chunk of 16 bytes. The check above also keeps this subtraction from wrapping.
  const u64 length = total - kSlodFileHeadSize;

  static constexpr orgl::S_ALLOCATION_INFO kInfo = orgl::AllocInfo(orgl::kAllocTagSound);
  void* memory = allocator->AllocAligned(ObjectBytes() + length, kImageAlign, &kInfo);
  if (!memory) return nullptr;
  auto* data = new (memory) CSlodData();
  // Set before anything can fail, since Destroy frees through this member.
  data->m_allocator = allocator;
  u8* image = static_cast<u8*>(memory) + ObjectBytes();
  if (stream->Read(image, 0, length) != length) {
    data->Destroy();
    return nullptr;
  }
  // Image and size must be in place before the checks below: until then At returns null and
  // HeaderInt would report 0 for every field.
  data->m_image = image;
  data->m_size = static_cast<i64>(length);

  const u32 version = data->GetVersion();
  // The chunk's own size field may be smaller than the bytes read but not larger. Later bounds
  // checks use m_size, the length read, not that field.
  const bool valid = std::memcmp(image, "SLOD", 4) == 0 && (version >> 16) == kVersionMajor &&
                     (version & 0xFFFF) >= kVersionMinorMin && data->HeaderInt(8) <= data->m_size &&
                     data->HeaderInt(12) == 0;
  if (!valid) {
    data->Destroy();
    return nullptr;
  }
  // This one reference belongs to the caller. The failure paths above call Destroy directly,
  // without going through the count.
  data->m_refCount = 1;
  return data;
}

// ---- header ------------------------------------------------------------------------------------

const u8* CSlodData::At(u64 offset, u64 size) const {
  if (!m_image || m_size <= 0) return nullptr;
  const u64 limit = static_cast<u64>(m_size);
  // Comparing with limit - offset avoids the sum offset + size, which could wrap. With a limit of
  // 100, offset 96 admits 4 bytes and refuses 5.
  if (offset > limit || size > limit - offset) return nullptr;
  return m_image + offset;
}

i32 CSlodData::HeaderInt(u32 at) const {
  const u8* p = At(at, 4);
  // A field that cannot be read gives 0, so a count falls to 0 and the accessors that depend on it
  // return null.
  return p ? ReadI32(p) : 0;
}

u32 CSlodData::GetVersion() const { return static_cast<u32>(HeaderInt(4)); }
i32 CSlodData::GetBankCount() const { return HeaderInt(32); }
i32 CSlodData::GetPresetCount() const { return HeaderInt(kPresetCount); }
i32 CSlodData::GetDefaultPreset() const { return HeaderInt(kDefaultPreset); }
i32 CSlodData::GetSlotDefaultCount() const { return HeaderInt(kSlotCount); }
i32 CSlodData::GetEmitterCount() const { return HeaderInt(kEmitterCount); }
i32 CSlodData::GetAreaCount() const { return HeaderInt(kAreaCount); }
i32 CSlodData::GetZoneCount() const { return HeaderInt(kZoneCount); }

i32 CSlodData::GetStreamSourceCount() const {
  const u32 block = static_cast<u32>(HeaderInt(kStreamBlock));
  // Block offset 0 means there is no stream block. The whole 12-byte head has to fit, even though
  // only one of its words is read here.
  const u8* p = block ? At(block, kStreamHeadSize) : nullptr;
  return p ? ReadI32(p) : 0;
}

i32 CSlodData::GetStreamChannelCount() const {
  const u32 block = static_cast<u32>(HeaderInt(kStreamBlock));
  const u8* p = block ? At(block, kStreamHeadSize) : nullptr;
  return p ? ReadI32(p + 4) : 0;
}

// ---- records -----------------------------------------------------------------------------------

const u8* CSlodData::Record(i32 index, u32 countField, u32 tableField, u32 recordSize) const {
  // Emitters, areas and zones are found in two steps: the table holds 4-byte chunk offsets, and
  // each leads to a record. With the table at 200, index 2 reads the offset stored at 208. Both
  // steps are bounds-checked, and testing for a negative index first makes the cast to unsigned
  // harmless.
  if (index < 0 || index >= HeaderInt(countField)) return nullptr;
  const u8* entry = At(static_cast<u32>(HeaderInt(tableField)) + u64{4} * static_cast<u32>(index), 4);
  return entry ? At(static_cast<u32>(ReadI32(entry)), recordSize) : nullptr;
}

const S_SLOD_PRESET* CSlodData::GetPreset(i32 index) const {
  if (index < 0 || index >= GetPresetCount()) return nullptr;
  // Presets lie side by side in their table, with no offsets between: index 2 starts 96 bytes in.
  const u64 at = static_cast<u32>(HeaderInt(kPresetTable)) + u64{sizeof(S_SLOD_PRESET)} * static_cast<u32>(index);
  return reinterpret_cast<const S_SLOD_PRESET*>(At(at, sizeof(S_SLOD_PRESET)));
}

const S_SLOD_SLOT_DEFAULT* CSlodData::GetSlotDefault(i32 index) const {
  if (index < 0 || index >= GetSlotDefaultCount()) return nullptr;
  // Stored in line like the presets, 8 bytes apiece.
  const u64 at =
      static_cast<u32>(HeaderInt(kSlotTable)) + u64{sizeof(S_SLOD_SLOT_DEFAULT)} * static_cast<u32>(index);
  return reinterpret_cast<const S_SLOD_SLOT_DEFAULT*>(At(at, sizeof(S_SLOD_SLOT_DEFAULT)));
}

const S_SLOD_EMITTER* CSlodData::GetEmitter(i32 index) const {
  // Only the fixed 64 bytes are checked here; the shape data behind them is checked by
  // GetEmitterShape.
  return reinterpret_cast<const S_SLOD_EMITTER*>(Record(index, kEmitterCount, kEmitterTable, sizeof(S_SLOD_EMITTER)));
}

const S_SLOD_AREA* CSlodData::GetArea(i32 index) const {
  return reinterpret_cast<const S_SLOD_AREA*>(Record(index, kAreaCount, kAreaTable, sizeof(S_SLOD_AREA)));
}

const S_SLOD_ZONE* CSlodData::GetZone(i32 index) const {
  return reinterpret_cast<const S_SLOD_ZONE*>(Record(index, kZoneCount, kZoneTable, sizeof(S_SLOD_ZONE)));
}

const S_SLOD_ONE_SHOT* CSlodData::GetAreaOneShots(i32 area, u32* count) const {
  // Cleared first, so every null return leaves a count of 0. The pointer itself may be null.
  if (count) *count = 0;
  const S_SLOD_AREA* record = GetArea(area);
  if (!record || record->oneShotOffset == 0 || record->oneShotCount == 0) return nullptr;
  // The entries are a pair: a larger count never reaches past it.
  const u32 entries = record->oneShotCount < kMaxOneShots ? record->oneShotCount : kMaxOneShots;
  // The stored offset counts from the area record, so the record's own place in the image is added
  // to get the chunk offset At expects.
  const u64 at = static_cast<u64>(reinterpret_cast<const u8*>(record) - m_image) + record->oneShotOffset;
  const u8* p = At(at, u64{sizeof(S_SLOD_ONE_SHOT)} * entries);
  if (p && count) *count = entries;
  return reinterpret_cast<const S_SLOD_ONE_SHOT*>(p);
}

const S_SLOD_ZONE_ITEM* CSlodData::GetZoneItem(i32 zone, u32 item) const {
  const S_SLOD_ZONE* record = GetZone(zone);
  if (!record || item >= record->itemCount) return nullptr;
  // As with one-shots, itemOffset counts from the zone record; item 3 lies another 72 bytes on.
  const u64 at = static_cast<u64>(reinterpret_cast<const u8*>(record) - m_image) + record->itemOffset +
                 u64{sizeof(S_SLOD_ZONE_ITEM)} * item;
  return reinterpret_cast<const S_SLOD_ZONE_ITEM*>(At(at, sizeof(S_SLOD_ZONE_ITEM)));
}

const S_SLOD_STREAM_CHANNEL* CSlodData::GetStreamChannel(i32 index) const {
  if (index < 0 || index >= GetStreamChannelCount()) return nullptr;
  // The channels follow the 12-byte stream head directly, so channel 1 starts 28 bytes into the
  // block.
  const u64 at = static_cast<u32>(HeaderInt(kStreamBlock)) + u64{kStreamHeadSize} +
                 u64{sizeof(S_SLOD_STREAM_CHANNEL)} * static_cast<u32>(index);
  return reinterpret_cast<const S_SLOD_STREAM_CHANNEL*>(At(at, sizeof(S_SLOD_STREAM_CHANNEL)));
}

bool CSlodData::GetIndexList(u32 list, u8* flags, i32 (*values)[4]) const {
  const u32 block = static_cast<u32>(HeaderInt(kIndexListBlock));
  // The block is one 4-byte flag word and three lists of 16 bytes, 52 in all. It must fit whole,
  // whichever list is asked for.
  const u8* p = block && list < 3 ? At(block, kIndexListSize) : nullptr;
  if (!p) return false;
  if (flags) *flags = p[0] & 7;
  // List 2 starts at byte 36. Either output may be null, and neither is written when the result is
  // false.
  if (values) std::memcpy(*values, p + 4 + 16 * list, 16);
  return true;
}

// ---- shapes ------------------------------------------------------------------------------------

i32 S_SLOD_SHAPE::CellEntry(u32 i, u32 j, u32 n) const {
  // The grid is set only for prisms, so other kinds leave before cellTable is touched.
  if (kind != eSLOD_SHAPE_PRISM || i >= cellsX || j >= cellsZ) return -1;
  u32 offset;
  // Cells are stored row by row along X: with cellsX 4, cell (1, 2) is entry 9, at byte 36. The
  // offset found there counts from the record, not from the chunk.
  std::memcpy(&offset, cellTable + 4 * (u64{j} * cellsX + i), 4);
  const u64 at = u64{offset} + u64{4} * n;
  if (at > recordRoom || recordRoom - at < 4) return -1;
  const i32 value = ReadI32(record + at);
  // Negative values pass through as the end marker. A prism with 5 vertices has 3 triangles, so 0
  // to 2 are returned and 3 reads as the end. Shape requires at least 3 vertices, which keeps the
  // subtraction from wrapping.
  return value >= 0 && static_cast<u32>(value) >= vertexCount - 2 ? -1 : value;
}

bool CSlodData::Shape(const u8* record, u32 shapeStart, E_SLOD_SHAPE kind, bool quaternion,
                      S_SLOD_SHAPE* out) const {
  if (!record || !out) return false;
  const u64 recordAt = static_cast<u64>(record - m_image);
  const u64 s = recordAt + shapeStart;
  // Filled locally and copied to the caller only after every check, so a false result leaves *out
  // as it was.
  S_SLOD_SHAPE shape;
  shape.kind = kind;
  shape.quaternion = quaternion;
  shape.record = record;
  shape.recordRoom = static_cast<u64>(m_size) - recordAt;
  switch (kind) {
    case eSLOD_SHAPE_POINT:
      shape.point = reinterpret_cast<const S_SLOD_VEC4*>(At(s, 16));
      if (!shape.point) return false;
      break;
    case eSLOD_SHAPE_LINE_SET:
    case eSLOD_SHAPE_SHEET: {
      const u8* head = At(s, 16);
      if (!head) return false;
      const i32 points = ReadI32(head), second = ReadI32(head + 4);
      const bool lines = kind == eSLOD_SHAPE_LINE_SET;
      // A sheet needs 3 points and a line set one segment. A line set with 0 points gets past this
      // test but fails in the segment loop, where no index can be below 0.
      if (points < (lines ? 0 : 3) || (lines && second < 1)) return false;
      shape.pointCount = static_cast<u32>(points);
      shape.points = reinterpret_cast<const S_SLOD_VEC4*>(At(s + 16, u64{16} * shape.pointCount));
      if (!shape.points) return false;
      if (!lines) {
        // The head's second word depends on the kind: the segment count for a line set, and for a
        // sheet an f32 whose bits are copied again here.
        std::memcpy(&shape.thickness, head + 4, 4);
        break;
      }
      shape.segmentCount = static_cast<u32>(second);
      // Segments follow the points: with 2 points they begin 48 bytes into the block.
      shape.segments = reinterpret_cast<const S_SLOD_SEGMENT*>(
          At(s + 16 + u64{16} * shape.pointCount, u64{sizeof(S_SLOD_SEGMENT)} * shape.segmentCount));
      if (!shape.segments) return false;
      for (u32 n = 0; n < shape.segmentCount; ++n) {
        const S_SLOD_SEGMENT& seg = shape.segments[n];
        if (seg.a < 0 || seg.b < 0 || static_cast<u32>(seg.a) >= shape.pointCount ||
            static_cast<u32>(seg.b) >= shape.pointCount)
          return false;
      }
      break;
    }
    case eSLOD_SHAPE_BOX:
    case eSLOD_SHAPE_PRISM: {
      // A box ends with its size at byte 44. A prism adds the vertex count and the two grid
      // dimensions at bytes 48, 52 and 56.
      const u8* head = At(s, kind == eSLOD_SHAPE_BOX ? 44 : 64);
      if (!head) return false;
      shape.position = reinterpret_cast<const S_SLOD_VEC3*>(head);
      shape.rotation = reinterpret_cast<const S_SLOD_VEC4*>(head + 16);
      shape.size = reinterpret_cast<const S_SLOD_VEC3*>(head + 32);
      if (kind == eSLOD_SHAPE_BOX) break;
      const i32 n = ReadI32(head + 48);
      std::memcpy(&shape.cellsX, head + 52, 4);
      std::memcpy(&shape.cellsZ, head + 56, 4);
      // Three vertices at least, so the triangle count below is 1 or more.
      if (n < 3 || shape.cellsX == 0 || shape.cellsZ == 0) return false;
      shape.vertexCount = static_cast<u32>(n);
      const u64 triangles = shape.vertexCount - 2;
      // Vertices, triangles and cell table follow one another, taking 8, 12 and 4 bytes an entry.
      // With 5 vertices they begin at bytes 64, 104 and 140 of the shape block.
      const u64 vertexAt = s + 64, triangleAt = vertexAt + u64{8} * shape.vertexCount;
      const u64 cellAt = triangleAt + sizeof(S_SLOD_TRIANGLE) * triangles;
      shape.vertices = reinterpret_cast<const S_SLOD_XZ*>(At(vertexAt, u64{8} * shape.vertexCount));
      shape.triangles = reinterpret_cast<const S_SLOD_TRIANGLE*>(At(triangleAt, sizeof(S_SLOD_TRIANGLE) * triangles));
      shape.cellTable = At(cellAt, u64{4} * shape.cellsX * shape.cellsZ);
      if (!shape.vertices || !shape.triangles || !shape.cellTable) return false;
      // Copied out: a file may place the table at any byte.
      for (u64 t = 0; t < triangles; ++t) {
        S_SLOD_TRIANGLE tri;
        std::memcpy(&tri, reinterpret_cast<const u8*>(shape.triangles) + t * sizeof tri, sizeof tri);
        for (i32 v : tri.v) {
          // Checked once here, so a triangle's corners can index the vertices directly.
          if (v < 0 || static_cast<u32>(v) >= shape.vertexCount) return false;
        }
      }
      break;
    }
  }
  *out = shape;
  return true;
}

bool CSlodData::GetEmitterShape(i32 index, S_SLOD_SHAPE* out) const {
  const S_SLOD_EMITTER* e = GetEmitter(index);
  E_SLOD_SHAPE kind;
  // The order matters: kind has no value until ShapeFromKind succeeds, and Shape runs only after
  // that.
  return e && ShapeFromKind(e->shapeKind, &kind) &&
         Shape(reinterpret_cast<const u8*>(e), kEmitterShapeStart, kind, (e->flags & kSlodEmitterQuaternion) != 0,
               out);
}

bool CSlodData::GetAreaShape(i32 index, S_SLOD_SHAPE* out) const {
  const S_SLOD_AREA* a = GetArea(index);
  E_SLOD_SHAPE kind;
  // Areas need their own mapping: kind 1 is a sheet here but a line set for emitters and zones.
  return a && ShapeFromAreaKind(a->shapeKind, &kind) &&
         Shape(reinterpret_cast<const u8*>(a), kAreaShapeStart, kind, (a->flags & kSlodAreaQuaternion) != 0, out);
}

bool CSlodData::GetZoneShape(i32 index, S_SLOD_SHAPE* out) const {
  const S_SLOD_ZONE* z = GetZone(index);
  E_SLOD_SHAPE kind;
  // Uses the emitters' numbering, but the block starts at 48 and the rotation flag is the zones'
  // own bit.
  return z && ShapeFromKind(z->shapeKind, &kind) &&
         Shape(reinterpret_cast<const u8*>(z), kZoneShapeStart, kind, (z->flags & kSlodZoneQuaternion) != 0, out);
}
