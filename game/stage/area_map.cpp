// Area map: building the areas and gates from the two files, conversions
// between world and area-map space, door zones and the door effects.
#include "game/stage/area_map.h"
#include "game/stage/stage_map.h"

#include <cassert>
#include <cfloat>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <new>

#include "engine/core/byte_order.h"
#include "game/data/game_data_files.h"

CAreaMap* g_pAreaMap = nullptr;

namespace {

constexpr orgl::S_ALLOCATION_INFO kAreaMapInfo = orgl::AllocInfo(orgl::kAllocTagGame);
// World units along one side of a square tile; the tile coordinates in file A are multiplied by
// it.
constexpr f32 kAreaTile = 5000.0f;

// Entry `entry` (from 1) of a container file: a u32 count and count records
// of `stride` bytes, all inside the file.
bool ReadAreaMapList(const u8* file, u32 size, u32 entry, u32 stride, const u8** list, u32* count) {
  // After the count come n offsets, so entry 2 has its offset at byte 8. In a 32-byte file with
  // that offset at 12 and a stride of 8, at most (32 - 12 - 4) / 8 = 2 records pass. The outputs
  // are written only on success.
  if (size < 4) return false;
  const u32 n = orgl::LoadLe32(file);
  if (n < entry || 4ull + 4ull * n > size) return false;
  // Held in 64 bits so that neither offset + 4 nor records * stride can wrap around and slip past
  // the size checks.
  const u64 offset = orgl::LoadLe32(file + 4 * entry);
  if (offset + 4 > size) return false;
  const u64 records = orgl::LoadLe32(file + offset);
  if (records * stride > size - offset - 4) return false;
  *list = file + offset + 4;
  *count = static_cast<u32>(records);
  return true;
}

bool AreaRectHolds(const f32 rect[4], f32 x, f32 z) {
  // All four edges count as inside, so a point on a border shared by two areas lies in both and
  // the look-ups return the one listed first. A NaN coordinate is in no rectangle.
  return x >= rect[0] && x <= rect[2] && z >= rect[1] && z <= rect[3];
}

orgl::S_FLOAT_VECTOR4 AreaTransformXZ(const orgl::S_FLOAT_MATRIX44& m, f32 x, f32 z) {
  // The w of 1 makes the matrix's translation row take effect.
  const orgl::S_FLOAT_VECTOR4 in{x, 0.0f, z, 1.0f};
  orgl::S_FLOAT_VECTOR4 out;
  Vec4Transform(&out, &m, &in);
  return out;
}

// Truncation toward zero kept inside i32 for any input.
i32 AreaTruncateClamped(f32 v) {
  // Written as a negated test so that NaN also ends here. Casting NaN or an out-of-range float to
  // i32 would be undefined.
  if (!(v > -2.0e9f)) return -2000000000;
  if (!(v < 2.0e9f)) return 2000000000;
  return static_cast<i32>(v);
}

// Copies `text` into a 16-byte buffer, the first "%d" replaced by the number.
// The text is data: it is never used as a format string.
void FormatAreaName(char out[16], const char* text, i32 number) {
  // Stops at 15 characters to leave room for the terminator, even in the middle of the number.
  // "Area %d" with 12 gives "Area 12"; a second "%d" is copied as it stands.
  u32 o = 0;
  bool replaced = false;
  for (const char* p = text; *p && o < 15; ++p) {
    if (!replaced && p[0] == '%' && p[1] == 'd') {
      char digits[16];
      std::snprintf(digits, sizeof digits, "%d", number);
      for (const char* d = digits; *d && o < 15; ++d) out[o++] = *d;
      replaced = true;
      // Steps over the '%'; the loop's own increment then steps over the 'd'.
      ++p;
      continue;
    }
    out[o++] = *p;
  }
  out[o] = '\0';
}

}  // namespace

// Each step runs only if the one before succeeded, so a single null test on the last pointer
// covers all three. Once the map exists it owns both files, and Destroy frees them through the
// same allocator. g_pAreaMap is not set here.
CAreaMap* CAreaMap::Load(orgl::IMemoryAllocator* allocator, u32 a, u32 b) {
  IGameDataFileSource* source = GetGameDataFileSource();
  if (!source) return nullptr;
  u32 sizeA = 0, sizeB = 0;
  u8* fileA = static_cast<u8*>(source->LoadLinkDataFile(kAreaMapFileA + a, allocator, &sizeA, true));
  u8* fileB = fileA ? static_cast<u8*>(source->LoadLinkDataFile(kAreaMapFileB + b, allocator, &sizeB, true)) : nullptr;
  void* memory = fileB ? allocator->Alloc(sizeof(CAreaMap), &kAreaMapInfo) : nullptr;
  if (!memory) {
    if (fileA) allocator->Free(fileA);
    if (fileB) allocator->Free(fileB);
    return nullptr;
  }
  auto* map = new (memory) CAreaMap(allocator);
  map->m_fileA = fileA;
  map->m_sizeA = sizeA;
  map->m_fileB = fileB;
  map->m_sizeB = sizeB;
  if (!map->Init()) {
    Destroy(map);
    return nullptr;
  }
  return map;
}

// Works on copies, so the caller keeps its own buffers. Unlike Load, it also makes the new map the
// global one.
CAreaMap* CAreaMap::CreateFromFiles(orgl::IMemoryAllocator* allocator, const u8* fileA, u32 sizeA, const u8* fileB,
                                    u32 sizeB) {
  void* memory = allocator->Alloc(sizeof(CAreaMap), &kAreaMapInfo);
  if (!memory) return nullptr;
  auto* map = new (memory) CAreaMap(allocator);
  // An empty file still gets one byte, so a null pointer here means a failed allocation. Init then
  // rejects the empty file because its size is below 4.
  map->m_fileA = static_cast<u8*>(allocator->Alloc(sizeA ? sizeA : 1, &kAreaMapInfo));
  map->m_fileB = static_cast<u8*>(allocator->Alloc(sizeB ? sizeB : 1, &kAreaMapInfo));
  if (!map->m_fileA || !map->m_fileB) {
    Destroy(map);
    return nullptr;
  }
  if (sizeA) std::memcpy(map->m_fileA, fileA, sizeA);
  if (sizeB) std::memcpy(map->m_fileB, fileB, sizeB);
  map->m_sizeA = sizeA;
  map->m_sizeB = sizeB;
  if (!map->Init()) {
    Destroy(map);
    return nullptr;
  }
  // Set only once Init has succeeded, so the global functions never reach a half-built map through
  // it.
  g_pAreaMap = map;
  RefreshStageExplorationMaps();
  return map;
}

void CAreaMap::Destroy(CAreaMap* map) {
  if (!map) return;
  // Cleared before the refresh and before any memory goes, so nothing can reach the dying map
  // through the global pointer. Destroying a map that is not the global one leaves the pointer
  // alone.
  if (g_pAreaMap == map) g_pAreaMap = nullptr;
  RefreshStageExplorationMaps();
  map->Release();
  // Copied out first, because the member may not be read once the destructor has run. The map was
  // built by placement new, hence the explicit destructor call and Free.
  orgl::IMemoryAllocator* allocator = map->m_allocator;
  map->~CAreaMap();
  allocator->Free(map);
}

void CAreaMap::Release() {
  // Null entries are skipped, which lets Destroy clean up a map whose creation stopped halfway.
  for (void* p : {static_cast<void*>(m_areas), static_cast<void*>(m_gates), static_cast<void*>(m_fileA),
                  static_cast<void*>(m_fileB)})
    if (p) m_allocator->Free(p);
  m_areas = nullptr;
  m_gates = nullptr;
  m_fileA = m_fileB = nullptr;
  m_areaCount = m_gateCount = 0;
}

bool CAreaMap::Init() {
  // File A holds the areas (10 bytes each) and the gates (8), file B the placements (16) and the
  // gate links (4). The list pointers point into the file buffers and are valid only as long as
  // those are.
  if (!ReadAreaMapList(m_fileA, m_sizeA, 1, 10, &m_areaList, &m_areaCount) ||
      !ReadAreaMapList(m_fileA, m_sizeA, 2, 8, &m_gateList, &m_gateCount) ||
      !ReadAreaMapList(m_fileB, m_sizeB, 1, 16, &m_placementList, &m_placementCount) ||
      !ReadAreaMapList(m_fileB, m_sizeB, 2, 4, &m_gateLinks, &m_linkCount)) {
    // An earlier list may already have set its count while its array is still null; zero keeps the
    // look-ups from indexing it.
    m_areaCount = m_gateCount = 0;
    return false;
  }
  // Areas go first: BuildGates finds each gate's area through FindPlacedWorld, which needs the
  // finished rectangles and placed flags.
  if (!BuildAreas() || !BuildGates()) return false;
  m_closedAreas = 0;
  // No area, so the first UpdateDoorEffects call inside a placed area counts as a change and
  // starts the effects.
  m_currentArea = -1;
  return true;
}

bool CAreaMap::BuildAreas() {
  const u32 count = m_areaCount;
  // Stays zero until the array exists, so a failed allocation leaves no count without memory
  // behind it.
  m_areaCount = 0;
  m_areas = static_cast<AreaMapArea*>(
      m_allocator->AllocAligned(sizeof(AreaMapArea) * (count ? count : 1), 16, &kAreaMapInfo));
  if (!m_areas) return false;
  m_areaCount = count;
  for (u32 i = 0; i < count; ++i) {
    const u8* r = m_areaList + 10 * i;
    AreaMapArea& area = m_areas[i];
    // Also clears placed, so an area that gets no valid placement below stays invisible to the
    // look-ups.
    std::memset(&area, 0, sizeof area);
    area.id = orgl::LoadLe16(r);
    area.x0 = static_cast<i16>(orgl::LoadLe16(r + 2));
    area.y0 = static_cast<i16>(orgl::LoadLe16(r + 4));
    area.x1 = static_cast<i16>(orgl::LoadLe16(r + 6));
    area.y1 = static_cast<i16>(orgl::LoadLe16(r + 8));
    area.worldRect[0] = area.x0 * kAreaTile;
    area.worldRect[1] = area.y0 * kAreaTile;
    // The last tile is included, hence the + 1: x0 = 2 and x1 = 3 span 10000 to 20000.
    area.worldRect[2] = (area.x1 + 1) * kAreaTile;
    area.worldRect[3] = (area.y1 + 1) * kAreaTile;
  }
  for (u32 p = 0; p < m_placementCount; ++p) {
    const u8* r = m_placementList + 16 * p;
    const i16 id = static_cast<i16>(orgl::LoadLe16(r));
    const u16 angle = orgl::LoadLe16(r + 12);
    // A negative id or an angle of 65535 marks a record to pass over. If several records name one
    // area, the last one stands; if several areas share an id, only the first is placed.
    if (id < 0 || angle == 65535) continue;
    AreaMapArea* area = nullptr;
    for (u32 i = 0; i < count && !area; ++i)
      if (m_areas[i].id == static_cast<u16>(id)) area = &m_areas[i];
    if (!area) continue;
    f32 px, pz;
    std::memcpy(&px, r + 4, 4);
    std::memcpy(&pz, r + 8, 4);
    const f32* w = area->worldRect;
    orgl::S_FLOAT_MATRIX44 m = orgl::kIdentityMatrix;
    // Moves the area's low corner to the origin, so that the rotation turns about that corner.
    m.m[3][0] = -w[0];
    m.m[3][2] = -w[1];
    area->rotation = -static_cast<f32>(static_cast<i16>(angle)) * 0.017453292f;
    Mat44RotateY(&m, &m, area->rotation);
    orgl::S_FLOAT_VECTOR4 point{px, 0.0f, pz, 1.0f};
    // Turning about the corner swings the area to negative coordinates, and these shifts bring its
    // low corner back to (px, pz). For an area 10000 wide and 5000 deep, 90 adds 5000 to x, 180
    // adds 10000 to x and 5000 to z, and 270 adds 10000 to z.
    switch (static_cast<i16>(angle)) {
      case 90:
        point.x += w[3] - w[1];
        break;
      case 180:
        point.x += w[2] - w[0], point.z += w[3] - w[1];
        break;
      case 270:
        point.z += w[2] - w[0];
        break;
      default:
        break;
    }
    MatrixPostTranslate(&area->worldToMap, &m, &point);
    MatrixInverse(&area->mapToWorld, nullptr, &area->worldToMap);
    // Two opposite corners are enough after a quarter turn, but the turn can swap which one is
    // lower, so minimum and maximum are sorted out per axis.
    const orgl::S_FLOAT_VECTOR4 c0 = AreaTransformXZ(area->worldToMap, w[0], w[1]);
    const orgl::S_FLOAT_VECTOR4 c1 = AreaTransformXZ(area->worldToMap, w[2], w[3]);
    area->mapRect[0] = std::fmin(c0.x, c1.x);
    area->mapRect[1] = std::fmin(c0.z, c1.z);
    area->mapRect[2] = std::fmax(c0.x, c1.x);
    area->mapRect[3] = std::fmax(c0.z, c1.z);
    area->angle = angle;
    area->nameId = orgl::LoadLe16(r + 14);
    area->placed = 1;
  }
  return true;
}

bool CAreaMap::BuildGates() {
  const u32 count = m_gateCount;
  m_gateCount = 0;
  m_gates = static_cast<AreaMapGate*>(
      m_allocator->AllocAligned(sizeof(AreaMapGate) * (count ? count : 1), 16, &kAreaMapInfo));
  if (!m_gates) return false;
  m_gateCount = count;
  for (u32 i = 0; i < count; ++i) {
    const u8* r = m_gateList + 8 * i;
    AreaMapGate& gate = m_gates[i];
    std::memset(&gate, 0, sizeof gate);
    gate.id = static_cast<i16>(orgl::LoadLe16(r));
    gate.tileX = static_cast<i16>(orgl::LoadLe16(r + 2));
    gate.tileY = static_cast<i16>(orgl::LoadLe16(r + 4));
    gate.direction = orgl::LoadLe16(r + 6);
    gate.linked = -1;
    gate.doorEffect = kInvalidEffectHandle;
    gate.doorEffectId = 0xFFFFFFFFu;
    // The middle of the tile: tile 3 gives 3 * 5000 + 2500 = 17500.
    const f32 cx = gate.tileX * kAreaTile + 2500.0f, cz = gate.tileY * kAreaTile + 2500.0f;
    const AreaMapArea* area = FindPlacedWorld(cx, cz);
    // An index into m_areas, not an area id. A gate outside the placed areas keeps -1 and a zeroed
    // zone, and the zone tests must skip it.
    gate.area = area ? static_cast<i16>(area - m_areas) : -1;
    if (!area) continue;
    f32 px = cx, pz = cz;
    // Pushes the zone 1500 units from the tile's middle towards the gate's side; the normal points
    // back inwards. Tile (0, 0) with direction 0 has its middle at (2500, 2500), a zone of x 2000
    // to 3000 and z 500 to 1500, and the normal (0, 1).
    switch (gate.direction) {
      case 0:
        pz -= 1500.0f, gate.normal[1] = 1.0f;
        break;
      case 2:
        px += 1500.0f, gate.normal[0] = -1.0f;
        break;
      case 3:
        pz += 1500.0f, gate.normal[1] = -1.0f;
        break;
      default:
        px -= 1500.0f, gate.normal[0] = 1.0f;
        break;
    }
    gate.zone[0] = px - 500.0f;
    gate.zone[1] = pz - 500.0f;
    gate.zone[2] = px + 500.0f;
    gate.zone[3] = pz + 500.0f;
    // Three tenths of the way from the tile's middle to the zone's centre; in the example above z
    // is 0.7 * 2500 + 0.3 * 1000 = 2050.
    gate.effectPoint[0] = 0.7f * cx + 0.3f * px;
    gate.effectPoint[1] = 0.7f * cz + 0.3f * pz;
  }
  // A link joins two gate ids and is entered on both sides. A later link for the same gate
  // replaces the earlier one.
  for (u32 l = 0; l < m_linkCount; ++l) {
    const i16 a = static_cast<i16>(orgl::LoadLe16(m_gateLinks + 4 * l));
    const i16 b = static_cast<i16>(orgl::LoadLe16(m_gateLinks + 4 * l + 2));
    for (u32 i = 0; i < count; ++i) {
      AreaMapGate& gate = m_gates[i];
      if (gate.area < 0) continue;
      if (gate.id == a) gate.linked = b;
      if (gate.id == b) gate.linked = a;
    }
  }
  return true;
}

// ---- Look-ups ---------------------------------------------------------------------------

const AreaMapArea* CAreaMap::FindPlacedWorld(f32 x, f32 z) const {
  for (u32 i = 0; i < m_areaCount; ++i)
    if (m_areas[i].placed && AreaRectHolds(m_areas[i].worldRect, x, z)) return &m_areas[i];
  return nullptr;
}

const AreaMapArea* CAreaMap::FindPlacedMap(f32 x, f32 z) const {
  for (u32 i = 0; i < m_areaCount; ++i)
    if (m_areas[i].placed && AreaRectHolds(m_areas[i].mapRect, x, z)) return &m_areas[i];
  return nullptr;
}

// Returns the area's id, or -1 with the outputs untouched when no placed area holds the point. The
// area is chosen by its map rectangle here and by its world rectangle in the opposite direction.
i32 CAreaMap::ConvertAreaMapToWorld(f32 x, f32 z, f32* outX, f32* outZ) const {
  const AreaMapArea* area = FindPlacedMap(x, z);
  if (!area) return -1;
  const orgl::S_FLOAT_VECTOR4 w = AreaTransformXZ(area->mapToWorld, x, z);
  *outX = w.x;
  *outZ = w.z;
  return area->id;
}

i32 CAreaMap::ConvertWorldToAreaMap(f32 x, f32 z, f32* outX, f32* outZ) const {
  const AreaMapArea* area = FindPlacedWorld(x, z);
  if (!area) return -1;
  const orgl::S_FLOAT_VECTOR4 m = AreaTransformXZ(area->worldToMap, x, z);
  *outX = m.x;
  *outZ = m.z;
  return area->id;
}

i32 CAreaMap::ConvertPointToAreaMap(const orgl::S_FLOAT_VECTOR4& in, orgl::S_FLOAT_VECTOR4* out) const {
  const AreaMapArea* area = FindPlacedWorld(in.x, in.z);
  if (!area) return -1;
  // Uses the caller's whole vector, so in.w has to be 1 for the translation to apply.
  Vec4Transform(out, &area->worldToMap, &in);
  return area->id;
}

u32 CAreaMap::FindAreaAt(f32 x, f32 z) const {
  const AreaMapArea* area = FindPlacedWorld(x, z);
  return area ? area->id : 0xFFFFFFFFu;
}

i32 CAreaMap::FindAreaAtMapPoint(f32 x, f32 z) const {
  const AreaMapArea* area = FindPlacedMap(x, z);
  return area ? area->id : -1;
}

const AreaMapArea* CAreaMap::GetAreaRecordAt(f32 x, f32 z) const {
  const AreaMapArea* area = FindPlacedWorld(x, z);
  return area && area->id < m_areaCount ? &m_areas[area->id] : nullptr;
}

f32 CAreaMap::GetAreaRotation(f32 x, f32 z) const {
  const AreaMapArea* area = FindPlacedWorld(x, z);
  return area ? area->rotation : 0.0f;
}

i32 CAreaMap::FindNearestDoorExit(f32 x, f32 z, f32* outX, f32* outZ) const {
  const AreaMapArea* area = FindPlacedWorld(x, z);
  if (!area) return -1;
  // Gates store their area as an index, so the pointer is turned into one for the comparison.
  const i32 index = static_cast<i32>(area - m_areas);
  const AreaMapGate* best = nullptr;
  f32 bestDistance = FLT_MAX;
  for (u32 i = 0; i < m_gateCount; ++i) {
    const AreaMapGate& gate = m_gates[i];
    if (gate.area != index) continue;
    const f32 dx = (gate.zone[0] + gate.zone[2]) * 0.5f - x, dz = (gate.zone[1] + gate.zone[3]) * 0.5f - z;
    // Squared distances give the same order without a square root.
    const f32 d = dx * dx + dz * dz;
    if (!best || d < bestDistance) {
      best = &gate;
      bestDistance = d;
    }
  }
  if (best) {
    f32 ex = (best->zone[0] + best->zone[2]) * 0.5f, ez = (best->zone[1] + best->zone[3]) * 0.5f;
    // Steps 400 units inwards from the zone's centre. The zone reaches 500 units each way, so the
    // point is still inside it: for a centre at z = 1000 and direction 0, it lies at z = 1400.
    switch (best->direction) {
      case 0:
        ez += 400.0f;
        break;
      case 1:
        ex += 400.0f;
        break;
      case 2:
        ex -= 400.0f;
        break;
      case 3:
        ez -= 400.0f;
        break;
      default:
        break;
    }
    *outX = ex;
    *outZ = ez;
  }
  // Returned even if the area has no gate, in which case outX and outZ were not written.
  return area->id;
}

u32 CAreaMap::FindGateExit(const orgl::S_FLOAT_VECTOR4& position, orgl::S_FLOAT_VECTOR4* point,
                           orgl::S_FLOAT_VECTOR4* normal) const {
  // The result is 1 with point and normal filled in from the linked gate, 2 for an unlinked gate
  // while the side is not locked, and 0 otherwise. Only a result of 1 writes the outputs.
  assert(point && normal);
  for (u32 i = 0; i < m_gateCount; ++i) {
    const AreaMapGate& gate = m_gates[i];
    if (gate.area < 0 || !AreaRectHolds(gate.zone, position.x, position.z)) continue;
    if (gate.linked < 0) return IsSideLocked() ? 0 : 2;
    for (u32 j = 0; j < m_gateCount; ++j) {
      const AreaMapGate& exit = m_gates[j];
      // A closed area behind the link gives no exit; the search then goes on with the remaining
      // gates.
      if (exit.id != gate.linked || IsAreaClosed(exit.area)) continue;
      *point = orgl::S_FLOAT_VECTOR4{exit.effectPoint[0], 0.0f, exit.effectPoint[1], 1.0f};
      *normal = orgl::S_FLOAT_VECTOR4{exit.normal[0], 0.0f, exit.normal[1], 0.0f};
      return 1;
    }
  }
  return 0;
}

bool CAreaMap::IsInDoorZone(f32 x, f32 z, bool linkedOnly) const {
  for (u32 i = 0; i < m_gateCount; ++i) {
    const AreaMapGate& gate = m_gates[i];
    // Gates without an area have a zeroed zone, which would otherwise match the point (0, 0).
    if (gate.area < 0 || (linkedOnly && gate.linked < 0)) continue;
    if (AreaRectHolds(gate.zone, x, z)) return true;
  }
  return false;
}

bool CAreaMap::IsMapPointInDoorZone(f32 x, f32 z, bool linkedOnly) const {
  f32 wx, wz;
  // The conversion must be checked first, since wx and wz have no value when it fails.
  if (ConvertAreaMapToWorld(x, z, &wx, &wz) < 0) return false;
  return IsInDoorZone(wx, wz, linkedOnly);
}

bool CAreaMap::IsMapSubCellInDoorZone(i32 sx, i32 sy, bool linkedOnly) const {
  // Sub-cells are 1000 units wide, five to a tile side, and are tested at their centre: sx = 3
  // gives 3500.
  return IsMapPointInDoorZone(1000.0f * sx + 500.0f, 1000.0f * sy + 500.0f, linkedOnly);
}

// Without services the side counts as unlocked.
bool CAreaMap::IsSideLocked() const { return m_services && m_services->IsSideScenarioLocked(); }

bool CAreaMap::IsMapSubCellPassable(i32 sx, i32 sy) const {
  const AreaMapArea* area = FindPlacedMap(1000.0f * sx + 500.0f, 1000.0f * sy + 500.0f);
  if (!area) return false;
  const orgl::S_FLOAT_VECTOR4 w = AreaTransformXZ(area->mapToWorld, 1000.0f * sx + 500.0f, 1000.0f * sy + 500.0f);
  // Whole thousands divided by 5 give the tile: 17400 becomes 17, then tile 3.
  const i32 tx = AreaTruncateClamped(w.x * 0.001f) / 5, tz = AreaTruncateClamped(w.z * 0.001f) / 5;
  for (u32 i = 0; i < m_gateCount; ++i) {
    const AreaMapGate& gate = m_gates[i];
    if (gate.area < 0 || gate.tileX != tx || gate.tileY != tz || !AreaRectHolds(gate.zone, w.x, w.z)) continue;
    if (gate.linked >= 0 && static_cast<u32>(gate.linked) < m_gateCount) {
      // With a known area behind the gate, only that area's closed state decides; otherwise the
      // side lock does. Sub-cells without a gate are passable.
      const i32 linkedArea = m_gates[gate.linked].area;
      if (linkedArea != -1) return !IsAreaClosed(linkedArea);
    }
    return !IsSideLocked();
  }
  return true;
}

void CAreaMap::SetAreaClosed(u32 area, bool closed) {
  // The mask has 32 bits, and a shift by 32 or more would be undefined. Door effects already
  // playing do not change here, because UpdateDoorEffects acts only when the area changes.
  if (area >= 32) return;
  if (closed)
    m_closedAreas |= 1u << area;
  else
    m_closedAreas &= ~(1u << area);
}

const char* CAreaMap::GetAreaName(u32 n, i32 number) {
  const char* text = nullptr;
  // Each n below kAreaNameBuffers has its own buffer and larger values share the last one, so a
  // returned name lasts until the next call that writes the same buffer.
  char* buffer = m_names[kAreaNameBuffers];
  if (n < kAreaNameBuffers) {
    if (n >= m_areaCount || m_areas[n].nameId >= 201) return "";
    buffer = m_names[n];
    text = m_services ? m_services->GetAreaNameText(m_areas[n].nameId) : nullptr;
  } else {
    if (IsSideLocked()) return "";
    text = m_services ? m_services->GetAreaNameText(0) : nullptr;
  }
  FormatAreaName(buffer, text ? text : "", number);
  return buffer;
}

void CAreaMap::UpdateDoorEffects(f32 x, f32 z) {
  const AreaMapArea* found = FindPlacedWorld(x, z);
  const i32 area = found ? static_cast<i32>(found - m_areas) : -1;
  // Callable every frame: the work below runs only when the point enters another area or leaves
  // them all.
  if (area == m_currentArea) return;
  m_currentArea = area;
  GateNoticeList* notices = m_services ? m_services->GetGateNotices() : nullptr;
  if (notices) notices->Reset();
  for (u32 i = 0; i < m_gateCount; ++i) {
    AreaMapGate& gate = m_gates[i];
    // Runs for all gates, not just those of the new area, so that the effects of the area just
    // left are notified before their handles are dropped.
    if (m_effects && m_effects->IsEffectAlive(gate.doorEffect)) m_effects->NotifyEffectEmitters(gate.doorEffect);
    gate.doorEffect = kInvalidEffectHandle;
    gate.doorEffectId = 0xFFFFFFFFu;
    if (area < 0 || gate.area != area) continue;

    const f32 qx = (gate.zone[0] + gate.zone[2]) * 0.5f, qz = (gate.zone[1] + gate.zone[3]) * 0.5f;
    const f32 height = m_services ? m_services->GetTerrainHeight(qx, qz) : 0.0f;
    i32 linkedArea = -1;
    if (gate.linked >= 0 && static_cast<u32>(gate.linked) < m_gateCount) linkedArea = m_gates[gate.linked].area;
    if (notices) notices->Add(orgl::S_FLOAT_VECTOR4{qx, height, qz, 1.0f}, linkedArea);

    // Chosen before the test for an effect system, so doorEffectId shows the gate's state even
    // when nothing can be played.
    if (linkedArea != -1)
      gate.doorEffectId = IsAreaClosed(linkedArea) ? kDoorEffectClosed : kDoorEffectOpen;
    else
      gate.doorEffectId = IsSideLocked() ? kDoorEffectClosed : kDoorEffectUnlinked;
    if (!m_effects) continue;
    gate.doorEffect = m_effects->PlayEffectOnLayer1(gate.doorEffectId);
    if (!m_effects->IsEffectAlive(gate.doorEffect)) continue;
    f32 mx = qx, mz = qz, turn = 0.0f;
    // Moves the effect from the zone's centre to its inner edge, 500 units towards the tile's
    // middle, and turns its local +z outwards through the gate. For direction 0 and a centre at z
    // = 1000, it stands at z = 1500 facing -z.
    switch (gate.direction) {
      case 0:
        mz += 500.0f, turn = 3.14159265f;
        break;
      case 1:
        mx += 500.0f, turn = -1.57079633f;
        break;
      case 2:
        mx -= 500.0f, turn = 1.57079633f;
        break;
      case 3:
        mz -= 500.0f, turn = 0.0f;
        break;
      default:
        break;
    }
    // The height is sampled again because the ground at the moved point can differ from that at
    // the zone's centre.
    const f32 y = (m_services ? m_services->GetTerrainHeight(mx, mz) : height) + 10.0f;
    const f32 c = std::cos(turn), s = std::sin(turn);
    const orgl::S_FLOAT_MATRIX44 transform = {{{c, 0, -s, 0}, {0, 1, 0, 0}, {s, 0, c, 0}, {mx, y, mz, 1}}};
    m_effects->SetEffectTransform(gate.doorEffect, transform);
  }
}

// ---- The global map ---------------------------------------------------------------------

i32 ConvertAreaMapToWorld(f32 x, f32 z, f32* outX, f32* outZ) {
  // Without a global map these functions answer as if the point were in no area, and the outputs
  // stay untouched.
  return g_pAreaMap ? g_pAreaMap->ConvertAreaMapToWorld(x, z, outX, outZ) : -1;
}

i32 ConvertWorldToAreaMap(f32 x, f32 z, f32* outX, f32* outZ) {
  return g_pAreaMap ? g_pAreaMap->ConvertWorldToAreaMap(x, z, outX, outZ) : -1;
}

u32 FindAreaAt(f32 x, f32 z) { return g_pAreaMap ? g_pAreaMap->FindAreaAt(x, z) : 0xFFFFFFFFu; }
