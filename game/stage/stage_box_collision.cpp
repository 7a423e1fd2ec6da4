/*
 * Reads a stage's two files into lists of oriented boxes and answers height, sweep and segment
 * queries from those lists. Load drops what the object held, reads both files and hands them to
 * Build, which counts the boxes per list, allocates each list once and fills it. The queries are
 * const and read just the lists: they take the caller's points into a box's frame through its
 * stored inverse, decide there with axis-aligned tests, and turn contacts and normals back to
 * world space. Before a successful Load the counts are zero, so the queries find nothing. The
 * object keeps its allocator for life, since files, lists and the object itself are all freed
 * through it.
 */
#include "game/stage/stage_box_collision.h"

#include <cassert>
#include <cmath>
#include <cstring>
#include <new>

#include "engine/core/byte_order.h"
#include "engine/core/system.h"
#include "game/data/game_data_files.h"
#include "game/data/progress_data.h"
#include "game/stage/stage_kind_services.h"

namespace {

using V4 = orgl::S_FLOAT_VECTOR4;
constexpr f32 kBoxEpsilon = orgl::kMathsEpsilon;
constexpr orgl::S_ALLOCATION_INFO kBoxCollisionInfo = orgl::AllocInfo(CStageBoxCollision::kAllocTag);

// Copies the bits with memcpy because p may sit at any byte offset of a file; LoadLe32 settles the
// byte order first, so the result is the same on any host.
f32 BoxLoadF32(const u8* p) {
  const u32 bits = orgl::LoadLe32(p);
  f32 f;
  std::memcpy(&f, &bits, sizeof f);
  return f;
}

// Checks no bounds: p must have 4 * n readable bytes. Build ensures that by passing only records
// counted by the size tests.
void BoxLoadF32s(const u8* p, f32* out, u32 n) {
  for (u32 i = 0; i < n; ++i) out[i] = BoxLoadF32(p + 4 * i);
}

// A run of records [first, end) inside a file of `size` bytes; false (an
// empty run) when the header's offsets leave the file or run backwards.
bool BoxRecordRun(u32 first, u32 end, u32 size, u32 recordSize, u32* count) {
  *count = 0;
  // With first <= end <= size the subtraction below cannot wrap. A partial last record is dropped:
  // a run of 100 bytes with 48-byte records counts 2.
  if (first > end || end > size) return false;
  *count = (end - first) / recordSize;
  return true;
}

// p needs w 1, or the inverse's translation row is not applied in full; callers pass points
// through BoxAsPoint.
V4 BoxToLocal(const StageBoxCollisionBox& box, const V4& p) {
  V4 out;
  Vec4Transform(&out, &box.inverse, &p);
  return out;
}

// Takes a contact found in the box frame back to world space; w is set to 1 so that the box's
// translation is added.
V4 BoxToWorldPoint(const StageBoxCollisionBox& box, f32 x, f32 y, f32 z) {
  const V4 local{x, y, z, 1.0f};
  V4 out;
  Vec4Transform(&out, &box.world, &local);
  return out;
}

// Only the rotation rows act on a direction. As the matrix holds no scale, a unit normal stays
// unit length. w is cleared because a direction has no position.
V4 BoxToWorldDirection(const StageBoxCollisionBox& box, const V4& d) {
  V4 out;
  Vec3TransformNormal(&out, &box.world, &d);
  out.w = 0.0f;
  return out;
}

// A point as a position (w 1), whatever the caller's w.
V4 BoxAsPoint(const V4& p) { return {p.x, p.y, p.z, 1.0f}; }

// The two local corners of one placement after scaling, gathered here before Build's add copies
// them into a list.
struct BoxPlacementCorners {
  f32 min[3];
  f32 max[3];
};

}  // namespace

// ---- life ----------------------------------------------------------------------------------------

CStageBoxCollision* CStageBoxCollision::Create(orgl::IMemoryAllocator* allocator) {
  // Falls back to the system allocator, and gives up when there is no system object either.
  if (!allocator) allocator = orgl::g_pSystem ? orgl::g_pSystem->GetAllocator() : nullptr;
  if (!allocator) return nullptr;
  void* memory = allocator->AllocAligned(sizeof(CStageBoxCollision), alignof(CStageBoxCollision), &kBoxCollisionInfo);
  if (!memory) return nullptr;
  std::memset(memory, 0, sizeof(CStageBoxCollision));
  auto* collision = new (memory) CStageBoxCollision();
  // Kept because the lists, both files and the object itself go back to this same allocator.
  collision->m_allocator = allocator;
  return collision;
}

// Null is accepted, so callers need no test. The lists and files go first, because the defaulted
// destructor frees neither.
void CStageBoxCollision::Destroy(CStageBoxCollision* collision) {
  if (!collision) return;
  collision->FreeLists();
  collision->FreeFiles();
  // Copied out beforehand: the member may not be read once the destructor has run.
  orgl::IMemoryAllocator* allocator = collision->m_allocator;
  collision->~CStageBoxCollision();
  allocator->Free(collision);
}

void CStageBoxCollision::FreeLists() {
  for (u32 k = 0; k < eSTAGE_BOX_LISTS; ++k) {
    if (m_lists[k]) m_allocator->Free(m_lists[k]);
    m_lists[k] = nullptr;
    // The queries loop up to these counts, so they must fall to zero together with the pointers.
    m_counts[k] = 0;
  }
  // Must not outlive the wall list: SweepCircle subtracts it from the wall count, which is now 0.
  m_excludedWalls = 0;
}

void CStageBoxCollision::FreeFiles() {
  if (m_placementFile) m_allocator->Free(m_placementFile);
  if (m_boxFile) m_allocator->Free(m_boxFile);
  m_placementFile = m_boxFile = nullptr;
  m_placementFileSize = m_boxFileSize = 0;
  // These three point into the file buffers just freed and own nothing themselves.
  m_shapes = m_placements = m_boxes = nullptr;
  m_shapeCount = m_placementCount = m_boxCount = 0;
}

// ---- loading -------------------------------------------------------------------------------------

bool CStageBoxCollision::Load(u32 stage, IGameDataFileSource* source) {
  // Byte 24 of the current campaign record: the low byte of its flag word.
  const u8 flags = static_cast<u8>(g_ProgressData.GetChapterFlagWord() & 0xFF);
  return Load(stage, flags, source);
}

bool CStageBoxCollision::Load(u32 stage, u8 progressFlags, IGameDataFileSource* source) {
  if (!source) source = GetGameDataFileSource();
  // The old stage goes before anything is read, so a failed load leaves empty lists instead of the
  // previous stage's boxes.
  FreeLists();
  FreeFiles();
  if (!source) return false;
  m_placementFile =
      static_cast<u8*>(source->LoadLinkDataFile(kPlacementFileBase + stage, m_allocator, &m_placementFileSize, false));
  if (!m_placementFile) {
    m_placementFileSize = 0;
    return false;
  }
  m_boxFile = static_cast<u8*>(source->LoadLinkDataFile(kBoxFileBase + stage, m_allocator, &m_boxFileSize, false));
  // A size of 0 makes Build skip the box header, so the null pointer is never read.
  if (!m_boxFile) m_boxFileSize = 0;
  // When Build fails only the lists are released; both files stay held until the next Load or
  // Destroy.
  return Build(stage, progressFlags);
}

// Goes over the placements twice, once to count and once to fill, so that each list is a single
// allocation of exact size. The two switches on the kind must agree: a kind that adds more boxes
// than it counted would write past the end of its list.
bool CStageBoxCollision::Build(u32 stage, u8 progressFlags) {
  // The header runs; a run that leaves its file is skipped whole.
  if (m_placementFileSize >= 16) {
    const u8* h = m_placementFile;
    const u32 shapeOffset = orgl::LoadLe32(h + 4);
    // The header gives no end for the shape table, so it is taken to run to the end of the file.
    // m_shapeCount is therefore just the bound that keeps record reads inside the file.
    if (shapeOffset <= m_placementFileSize) {
      m_shapes = m_placementFile + shapeOffset;
      m_shapeCount = (m_placementFileSize - shapeOffset) / kShapeRecordSize;
    }
    const u32 first = orgl::LoadLe32(h + 8);
    if (BoxRecordRun(first, orgl::LoadLe32(h + 12), m_placementFileSize, kPlacementRecordSize, &m_placementCount))
      m_placements = m_placementFile + first;
  }
  // The box header is one word shorter than the placement header: run start at 4, run end at 8. A
  // refused run leaves m_boxes null with count 0, and the loops below skip it.
  if (m_boxFileSize >= 12) {
    const u32 first = orgl::LoadLe32(m_boxFile + 4);
    if (BoxRecordRun(first, orgl::LoadLe32(m_boxFile + 8), m_boxFileSize, kBoxRecordSize, &m_boxCount))
      m_boxes = m_boxFile + first;
  }

  // The shape record of a placement, or null when its index is outside the
  // table; its kind through `kind`.
  auto shapeOf = [this](const u8* placement, i32* kind) -> const u8* {
    // The index is signed in the file: 0xFFFF reads as -1 and is refused before the unsigned
    // compare with the table size.
    const i16 index = static_cast<i16>(orgl::LoadLe16(placement + 44));
    if (index < 0 || static_cast<u32>(index) >= m_shapeCount) return nullptr;
    const u8* shape = m_shapes + u64{static_cast<u32>(index)} * kShapeRecordSize;
    *kind = static_cast<i16>(orgl::LoadLe16(shape + 2));
    return shape;
  };

  // 1. Count.
  u64 counts[eSTAGE_BOX_LISTS] = {0, 0, m_boxCount, 0};
  // The wall count already starts at m_boxCount, because each box-file record becomes one wall.
  for (u32 i = 0; i < m_placementCount; ++i) {
    i32 kind = -1;
    if (!shapeOf(m_placements + u64{i} * kPlacementRecordSize, &kind)) continue;
    // One placement of each kind 0 to 5 gives 1 arch, 1 flat top, 1 ramp and 1 + 2 + 1 + 2 = 6
    // walls.
    switch (kind) {
      case 0:
      case 3: counts[eSTAGE_BOX_WALLS] += 1; break;
      case 1: counts[eSTAGE_BOX_ARCHES] += 1, counts[eSTAGE_BOX_WALLS] += 2; break;
      case 2: counts[eSTAGE_BOX_FLAT_TOPS] += 1; break;
      case 4: counts[eSTAGE_BOX_WALLS] += 2; break;
      case 5: counts[eSTAGE_BOX_RAMPS] += 1; break;
      default: break;
    }
  }

  // 2. Allocate.
  for (u32 k = 0; k < eSTAGE_BOX_LISTS; ++k) {
    // A list with no boxes stays null with count 0 and costs no allocation.
    if (counts[k] == 0) continue;
    // Computed in 64 bits so the product cannot wrap. At 160 bytes a box, more than 26,843,545
    // boxes exceed the 32-bit limit below and fail the load.
    const u64 bytes = counts[k] * sizeof(StageBoxCollisionBox);
    void* list = bytes <= 0xFFFFFFFFu ? m_allocator->AllocAligned(bytes, 16, &kBoxCollisionInfo) : nullptr;
    if (!list) {
      // Zeroed boxes would answer height 0 everywhere: keep no list at all.
      FreeLists();
      return false;
    }
    std::memset(list, 0, bytes);
    m_lists[k] = static_cast<StageBoxCollisionBox*>(list);
    m_counts[k] = static_cast<u32>(counts[k]);
  }

  // Next free slot of each list; at the end it should equal m_counts.
  u32 filled[eSTAGE_BOX_LISTS] = {};
  auto add = [&](EStageBoxList list, const orgl::S_FLOAT_MATRIX44& world, const orgl::S_FLOAT_MATRIX44& inverse,
                 const f32 min[3], const f32 max[3]) {
    // Catches a count switch and a fill switch that have drifted apart, in builds that keep
    // asserts.
    assert(filled[list] < m_counts[list]);
    StageBoxCollisionBox& b = m_lists[list][filled[list]++];
    b.world = world;
    b.inverse = inverse;
    b.min = {min[0], min[1], min[2], 1.0f};
    b.max = {max[0], max[1], max[2], 1.0f};
  };
  // World matrix from a record's position at byte 4 and its quaternion at the given offset. The
  // placement's scale is left out on purpose of the matrix and goes into the corners instead: with
  // a unit quaternion, lengths in the box frame then equal world lengths, so SweepCircle can use
  // its radius and height band there unchanged.
  auto frame = [](const u8* record, u32 rotationOffset, orgl::S_FLOAT_MATRIX44* world, orgl::S_FLOAT_MATRIX44* inverse) {
    f32 p[3], q[4];
    BoxLoadF32s(record + 4, p, 3);
    BoxLoadF32s(record + rotationOffset, q, 4);
    const orgl::S_FLOAT_QUATERNION rotation{q[0], q[1], q[2], q[3]};
    const V4 position{p[0], p[1], p[2], 1.0f};
    QuaternionTranslationToMatrix(world, &rotation, &position);
    // Worked out once at load, so that a query costs one transform per point and box.
    MatrixInverse(inverse, nullptr, world);
  };

  // 3. The box file's walls first, then the placements.
  for (u32 i = 0; i < m_boxCount; ++i) {
    const u8* r = m_boxes + u64{i} * kBoxRecordSize;
    orgl::S_FLOAT_MATRIX44 world, inverse;
    // Box records keep their position from byte 0, the rotation at 12.
    f32 p[3], q[4], half[3];
    BoxLoadF32s(r, p, 3);
    BoxLoadF32s(r + 12, q, 4);
    BoxLoadF32s(r + 28, half, 3);
    const orgl::S_FLOAT_QUATERNION rotation{q[0], q[1], q[2], q[3]};
    const V4 position{p[0], p[1], p[2], 1.0f};
    QuaternionTranslationToMatrix(&world, &rotation, &position);
    MatrixInverse(&inverse, nullptr, &world);
    // A box record stores half extents about its position and has no scale, so half extents of 100
    // give corners at -100 and 100.
    const f32 min[3] = {-half[0], -half[1], -half[2]};
    add(eSTAGE_BOX_WALLS, world, inverse, min, half);
  }
  // Placement walls follow the box file's walls in record order. Stage 70 excludes walls counted
  // from the end of this list, so another order would exclude different ones.
  for (u32 i = 0; i < m_placementCount; ++i) {
    const u8* r = m_placements + u64{i} * kPlacementRecordSize;
    i32 kind = -1;
    const u8* shape = shapeOf(r, &kind);
    // Skips the same placements as the counting pass, including kinds outside 0 to 5.
    if (!shape || kind < 0 || kind > 5) continue;
    // From the shape: offsets a and b, then the plain corners lo and hi. From the placement: the
    // scale s per axis.
    f32 a[3], b[3], lo[3], hi[3], s[3];
    BoxLoadF32s(shape + 4, a, 3);
    BoxLoadF32s(shape + 16, b, 3);
    BoxLoadF32s(shape + 28, lo, 3);
    BoxLoadF32s(shape + 40, hi, 3);
    BoxLoadF32s(r + 32, s, 3);
    orgl::S_FLOAT_MATRIX44 world, inverse;
    frame(r, 16, &world, &inverse);
    auto scaled = [&s](const f32 v[3], BoxPlacementCorners* c, bool isMax) {
      f32* out = isMax ? c->max : c->min;
      for (u32 k = 0; k < 3; ++k) out[k] = v[k] * s[k];
    };
    BoxPlacementCorners offset{};
    // Offset a moves the low corner and b the high one, and the scale multiplies the sum: lo.x
    // -100, a.x 10 and scale 2 give -180.
    const f32 withA[3] = {lo[0] + a[0], lo[1] + a[1], lo[2] + a[2]};
    const f32 withB[3] = {hi[0] + b[0], hi[1] + b[1], hi[2] + b[2]};
    scaled(withA, &offset, false);
    scaled(withB, &offset, true);
    switch (kind) {
      case 0: add(eSTAGE_BOX_WALLS, world, inverse, offset.min, offset.max); break;
      // Takes lo and hi without the offsets: lo.x -100 with scale 2 gives -200, whatever a holds.
      case 3: {
        BoxPlacementCorners plain{};
        scaled(lo, &plain, false);
        scaled(hi, &plain, true);
        add(eSTAGE_BOX_WALLS, world, inverse, plain.min, plain.max);
        break;
      }
      case 2: add(eSTAGE_BOX_FLAT_TOPS, world, inverse, offset.min, offset.max); break;
      case 5: add(eSTAGE_BOX_RAMPS, world, inverse, offset.min, offset.max); break;
      case 1:
      case 4: {
        // Kind 4 is kind 1 without the arch: it adds the same two side walls but no standing
        // surface.
        if (kind == 1) add(eSTAGE_BOX_ARCHES, world, inverse, offset.min, offset.max);
        // The two side walls, 250 thick outward and 50 above the deck.
        const f32 firstMin[3] = {a[0] + lo[0] - 250.0f, a[1] + lo[1], a[2] + lo[2]};
        // The first wall takes both its x bounds from a, the second from b; both run from a's low
        // y and z to b's high ones. The 250 and 50 are added before scaling, so they grow with it:
        // a.x 10, lo.x -100 and scale 2 put the first wall's outer side at (10 - 100 - 250) * 2 =
        // -680.
        const f32 firstMax[3] = {a[0] + hi[0], b[1] + hi[1] + 50.0f, b[2] + hi[2]};
        const f32 secondMin[3] = {b[0] + lo[0], a[1] + lo[1], a[2] + lo[2]};
        const f32 secondMax[3] = {b[0] + hi[0] + 250.0f, b[1] + hi[1] + 50.0f, b[2] + hi[2]};
        BoxPlacementCorners side{};
        scaled(firstMin, &side, false);
        scaled(firstMax, &side, true);
        add(eSTAGE_BOX_WALLS, world, inverse, side.min, side.max);
        scaled(secondMin, &side, false);
        scaled(secondMax, &side, true);
        add(eSTAGE_BOX_WALLS, world, inverse, side.min, side.max);
        break;
      }
      default: break;
    }
  }

  // 4. Stage 70's gates: the trailing walls stay out of the sweeps until
  // the campaign opens them (read at load only).
  m_excludedWalls = 0;
  // Bit 5 opens everything whatever bit 6 says; without it, bit 6 lowers the number of closed
  // walls from 3 to 2.
  if (stage == 70 && !(progressFlags & kScenarioFlagUnknownBit5))
    m_excludedWalls = (progressFlags & kScenarioFlagUnknownBit6) ? 2 : 3;
  // Keeps SweepCircle's unsigned subtraction from wrapping: with a single wall, 3 becomes 1 and
  // the sweeps see 0 walls.
  if (m_excludedWalls > m_counts[eSTAGE_BOX_WALLS]) m_excludedWalls = m_counts[eSTAGE_BOX_WALLS];
  return true;
}

// ---- queries -------------------------------------------------------------------------------------

f32 CStageBoxCollision::GetTopHeight(const V4& point, f32 height) const {
  // Heights come out as local y plus the box's translation y, which is the world height for a box
  // turned about the y axis only. The point's own y is not compared with the surface.
  const V4 p = BoxAsPoint(point);
  for (u32 i = 0; i < m_counts[eSTAGE_BOX_ARCHES]; ++i) {
    const StageBoxCollisionBox& b = m_lists[eSTAGE_BOX_ARCHES][i];
    const V4 l = BoxToLocal(b, p);
    // Written as a negated "inside" test so that a NaN coordinate is rejected too.
    if (!(b.min.x <= l.x && l.x <= b.max.x && b.min.z <= l.z && l.z <= b.max.z)) continue;
    const f32 half = (b.max.z - b.min.z) * 0.5f;
    if (!(half >= kBoxEpsilon)) continue;
    // u runs from -1 to 1 across z, with 0 at the middle. For max.y 120, min.y 20, translation y
    // 30 and half depth 200, z -100 gives u -0.5 and height 150 - 100 * 0.25 = 125.
    const f32 u = (l.z - b.min.z - half) / half;
    if (!(u * u < 1.0f)) continue;
    const f32 h = b.max.y + b.world.m[3][1] - (b.max.y - b.min.y) * u * u;
    if (h > height) height = h;
  }
  for (u32 i = 0; i < m_counts[eSTAGE_BOX_FLAT_TOPS]; ++i) {
    const StageBoxCollisionBox& b = m_lists[eSTAGE_BOX_FLAT_TOPS][i];
    const V4 l = BoxToLocal(b, p);
    if (!(b.min.x <= l.x && l.x <= b.max.x && b.min.z <= l.z && l.z <= b.max.z)) continue;
    const f32 h = b.max.y + b.world.m[3][1];
    if (h > height) height = h;
  }
  for (u32 i = 0; i < m_counts[eSTAGE_BOX_RAMPS]; ++i) {
    const StageBoxCollisionBox& b = m_lists[eSTAGE_BOX_RAMPS][i];
    const V4 l = BoxToLocal(b, p);
    if (!(b.min.x <= l.x && l.x <= b.max.x && b.min.z <= l.z && l.z <= b.max.z)) continue;
    const f32 depth = b.max.z - b.min.z;
    // A box with no depth would divide by zero in the next step.
    if (!(depth >= kBoxEpsilon)) continue;
    // The surface climbs toward +z: halfway along, a ramp from 0 to 200 at translation y 10 gives
    // 200 * 0.5 + 0 + 10 = 110.
    const f32 t = (l.z - b.min.z) / depth;
    if (!(t > 0.0f && t < 1.0f)) continue;
    const f32 h = (b.max.y - b.min.y) * t + b.min.y + b.world.m[3][1];
    if (h > height) height = h;
  }
  return height;
}

// *fraction is read as well as written: it is the limit that a crossing must beat, so the caller
// sets it first, 1 for the whole path. Without a nearer crossing, contact and normal keep what
// they held.
i32 CStageBoxCollision::SweepCircle(const V4& end, const V4& start, f32 radius, f32 heightBand, V4* contact,
                                    V4* normal, f32* fraction) const {
  assert(contact && normal && fraction);
  // Cuts the excluded walls off the end of the list; GetCount and GetBox still show them.
  const u32 walls = m_counts[eSTAGE_BOX_WALLS] - m_excludedWalls;
  const f32 r = radius;
  i32 hits = 0;
  for (u32 i = 0; i < walls; ++i) {
    const StageBoxCollisionBox& b = m_lists[eSTAGE_BOX_WALLS][i];
    const V4 s = BoxToLocal(b, BoxAsPoint(start)), e = BoxToLocal(b, BoxAsPoint(end));
    // 1. Both ends beyond one side (x, z, then the height band).
    const f32 loX = b.min.x - r - 0.1f, hiX = b.max.x + r + 0.1f;
    const f32 loZ = b.min.z - r - 0.1f, hiZ = b.max.z + r + 0.1f;
    const f32 loY = b.min.y - 0.1f, hiY = b.max.y + heightBand + 0.1f;
    if ((s.x <= loX && e.x <= loX) || (s.x >= hiX && e.x >= hiX)) continue;
    if ((s.z <= loZ && e.z <= loZ) || (s.z >= hiZ && e.z >= hiZ)) continue;
    if ((s.y <= loY && e.y <= loY) || (s.y >= hiY && e.y >= hiY)) continue;
    // NaN ends fail every test above; they must not reach the crossings.
    if (!std::isfinite(s.x) || !std::isfinite(s.z) || !std::isfinite(e.x) || !std::isfinite(e.z)) continue;

    // 2. A start inside the footprint widened by r ends the sweep.
    if (b.min.x - r <= s.x && s.x <= b.max.x + r && b.min.z - r <= s.z && s.z <= b.max.z + r) {
      // The widening is the same on both sides, so this is the box's own centre. A start at (105,
      // 20) beside a box of half extent 100 at the origin is pushed along (105, 20) / 106.9.
      const f32 cx = (loX + hiX) * 0.5f, cz = (loZ + hiZ) * 0.5f;
      V4 away{s.x - cx, 0.0f, s.z - cz, 0.0f};
      const f32 length = std::sqrt(away.x * away.x + away.z * away.z);
      // Dead centre has no direction out: take the box's own x axis.
      away = length >= kBoxEpsilon ? V4{away.x / length, 0.0f, away.z / length, 0.0f} : V4{1.0f, 0.0f, 0.0f, 0.0f};
      *contact = start;
      *normal = BoxToWorldDirection(b, away);
      *fraction = 0.0f;
      return -1;
    }

    // 3. The faces of the widened rectangle: -x, +x, -z, +z.
    struct Face {
      u32 axis;   // 0 x, 2 z
      f32 plane;  // widened
      f32 own;    // the box's own extent on that side
      f32 outward;
    };
    const Face faces[4] = {{0, loX, b.min.x, -1.0f}, {0, hiX, b.max.x, 1.0f}, {2, loZ, b.min.z, -1.0f},
                           {2, hiZ, b.max.z, 1.0f}};
    // Only entering crossings count, moving against the face's outward side, so a path straight
    // through one wall is 1 hit, not 2.
    for (const Face& f : faces) {
      const f32 sa = f.axis == 0 ? s.x : s.z, ea = f.axis == 0 ? e.x : e.z;
      const f32 travel = ea - sa;
      const bool crosses = f.outward < 0.0f ? (sa <= f.plane && ea >= f.plane && travel > kBoxEpsilon)
                                            : (sa >= f.plane && ea <= f.plane && -travel > kBoxEpsilon);
      if (!crosses) continue;
      // The start and end lie on opposite sides of the plane, or on it, so t stays within 0 to 1.
      // From x -1000 to 2000 with the plane at -110.1, t = 889.9 / 3000, about 0.297.
      const f32 t = (f.plane - sa) / travel;
      const f32 so = f.axis == 0 ? s.z : s.x, eo = f.axis == 0 ? e.z : e.x;
      const f32 other = so + (eo - so) * t;
      const f32 otherLo = f.axis == 0 ? loZ : loX, otherHi = f.axis == 0 ? hiZ : hiX;
      // The plane was crossed outside the widened rectangle, so this face is not touched.
      if (!(otherLo <= other && other <= otherHi)) continue;
      const f32 ownLo = f.axis == 0 ? b.min.z : b.min.x, ownHi = f.axis == 0 ? b.max.z : b.max.x;
      if (ownLo <= other && other <= ownHi) {
        // 4. A face hit.
        ++hits;
        // Strictly nearer only: on a tie the earlier wall or face keeps the contact.
        if (t < *fraction) {
          *fraction = t;
          const f32 y = s.y + (e.y - s.y) * t;
          *contact = f.axis == 0 ? BoxToWorldPoint(b, f.plane, y, other) : BoxToWorldPoint(b, other, y, f.plane);
          const V4 axis = f.axis == 0 ? V4{f.outward, 0.0f, 0.0f, 0.0f} : V4{0.0f, 0.0f, f.outward, 0.0f};
          *normal = BoxToWorldDirection(b, axis);
        }
        continue;
      }
      // 5. Beside a corner: the nearer corner of the box's own extent.
      const f32 cornerOther = other < ownLo ? ownLo : ownHi;
      const f32 cx = f.axis == 0 ? f.own : cornerOther, cz = f.axis == 0 ? cornerOther : f.own;
      const V4 d{s.x - e.x, s.y - e.y, s.z - e.z, 0.0f};
      // The corner test overwrites its outputs on a hit, so they land in temporaries and reach the
      // caller only when nearer.
      V4 c, n;
      f32 ct = 1.0f;
      if (!SweepCircleAgainstCorner(s, d, cx, cz, r, &c, &n, &ct)) continue;
      ++hits;
      if (ct < *fraction) {
        *fraction = ct;
        *contact = BoxToWorldPoint(b, c.x, c.y, c.z);
        *normal = BoxToWorldDirection(b, n);
      }
    }
  }
  return hits;
}

u32 CStageBoxCollision::QuerySegment(const V4& end, const V4& start, V4* contact, V4* normal) const {
  f32 fraction = 1.0f;
  // Both 0 and -1 mean free here. After -1 the contact has still been set to the start, so callers
  // must not read it when this returns 0.
  if (SweepCircle(end, start, 1.0f, 10.0f, contact, normal, &fraction) < 1) return 0;
  V4 back{start.x - end.x, start.y - end.y, start.z - end.z, 0.0f};
  const f32 length = Vec3Length(&back);
  // A segment of no length has no direction to pull back along; dividing by its length is avoided.
  if (length >= kBoxEpsilon) {
    contact->x += back.x / length;
    contact->y += back.y / length;
    contact->z += back.z / length;
  }
  return 1;
}

i32 SweepCircleAgainstCorner(const V4& origin, const V4& direction, f32 cx, f32 cz, f32 radius, V4* contact,
                             V4* normal, f32* fraction) {
  const f32 length = std::sqrt(direction.x * direction.x + direction.z * direction.z);
  if (!(length >= kBoxEpsilon)) return 0;  // no horizontal travel: no ray to meet the circle
  // Divided by the horizontal length, so d is a unit vector in x and z alone, and y advances in
  // proportion to the distance covered.
  const V4 d{direction.x / length, direction.y / length, direction.z / length, 0.0f};
  const f32 ox = origin.x - cx, oz = origin.z - cz;
  const f32 b = d.x * ox + d.z * oz;
  // Discriminant of the ray against the circle. From 100 away, aimed at the corner with radius 10:
  // b = -100, disc = 10000 - 10000 + 100 = 100, root 10, so the first touch is at s1 = 100 - 10 =
  // 90.
  f32 disc = b * b - (ox * ox + oz * oz) + radius * radius;
  // A grazing ray can round to slightly below zero; it counts as a touch instead of a miss.
  if (std::fabs(disc) < kBoxEpsilon) disc = 0.0f;
  if (!(disc >= 0.0f)) return 0;
  const f32 root = std::sqrt(disc);
  const f32 s1 = -b - root, s2 = root - b;
  // Unit direction from the corner to a point. It writes nothing and returns false when the point
  // is on the corner, so the callers supply a fallback.
  auto horizontalFrom = [cx, cz](f32 x, f32 z, V4* out) {
    const f32 nx = x - cx, nz = z - cz;
    const f32 n = std::sqrt(nx * nx + nz * nz);
    if (!(n >= kBoxEpsilon)) return false;
    *out = {nx / n, 0.0f, nz / n, 0.0f};
    return true;
  };
  // The ray has no far end here: a touch beyond the direction's length gives a fraction above 1.
  if (s1 >= 0.0f && s2 >= 0.0f) {
    *contact = {origin.x + d.x * s1, origin.y + d.y * s1, origin.z + d.z * s1, origin.w};
    *fraction = s1 / length;
    // The contact lies on the circle, radius away from the corner.
    if (!horizontalFrom(contact->x, contact->z, normal)) *normal = {-d.x, -d.y, -d.z, 0.0f};
    return 1;
  }
  *contact = origin;
  *fraction = 0.0f;
  if (!horizontalFrom(origin.x, origin.z, normal)) *normal = {-d.x, -d.y, -d.z, 0.0f};
  return 1;
}
