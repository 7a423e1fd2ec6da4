// The occluder set: the slot pool, "_COV" loading and the per-camera
// volumes (collect, sort, side planes, hidden quads, ordering, trimming).
#include <algorithm>
#include <cassert>
#include <cfloat>
#include <cmath>
#include <cstring>
#include <new>

#include "engine/collision/vector_ops.h"
#include "engine/core/byte_order.h"
#include "engine/core/memory.h"
#include "engine/core/stream.h"
#include "engine/core/system.h"
#include "engine/scene/occluder_volume.h"
#include "engine/shader/scene_environment.h"

namespace orgl {

namespace {

using V4 = S_FLOAT_VECTOR4;

// Four corners of four 4-byte floats, read straight into a quad's corners.
constexpr u32 kQuadFileBytes = 64;

bool IsFinite4(const V4& v) {
  return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z) && std::isfinite(v.w);
}

// The w of the point scales the plane's distance, so corners need w = 1, which LoadFromStream
// sets.
f32 PlaneValue(const V4& plane, const V4& p) { return plane.x * p.x + plane.y * p.y + plane.z * p.z + plane.w * p.w; }

// The plane through the eye and the edge (a, b): zero for a degenerate edge.
V4 EdgePlane(const V4& eye, const V4& a, const V4& b) {
  // Swapping a and b flips the normal; BuildSidePlanes relies on this to serve both facings. The
  // length is also zero when the eye lies on the line through the edge.
  const V4 n = cvec::Cross3(cvec::Sub(eye, a), cvec::Sub(eye, b));
  const f32 length = cvec::Length3(n);
  if (length == 0.0f) return {0, 0, 0, 0};
  const V4 unit = cvec::Scale(n, 1.0f / length);
  return {unit.x, unit.y, unit.z, -cvec::Dot3(unit, eye)};
}

// Four corner indices of 2 bits share one byte. MakeTags(3, 0, 2, 1) gives 3 + 0 + 32 + 64 = 99,
// and CornerTag(99, 2) is (99 >> 4) & 3 = 2.
u32 CornerTag(u8 tags, u32 k) { return (tags >> (2 * k)) & 3u; }
u8 MakeTags(u32 t0, u32 t1, u32 t2, u32 t3) { return static_cast<u8>(t0 | t1 << 2 | t2 << 4 | t3 << 6); }

// Per ordering row: which old plane becomes plane 0-3 (left, right, top,
// bottom edge) and which old corner tag becomes T0-T3.
constexpr u32 kRowPlanes[4][4] = {{0, 1, 2, 3}, {2, 3, 1, 0}, {1, 0, 3, 2}, {3, 2, 0, 1}};
// T0 to T3 are the top left, top right, bottom left and bottom right corners. Rows must match
// kRowPlanes: in row 1 the old top plane becomes the left one, so T0 and T2 take the old T1 and
// T0, the ends of that top edge.
constexpr u32 kRowTags[4][4] = {{0, 1, 2, 3}, {1, 3, 0, 2}, {3, 2, 1, 0}, {2, 0, 3, 1}};
// For planes 2, 1, 3 and 0 in that order, the index of the view direction each should face in
// Update. The row number is shared with the two tables above.
constexpr u32 kScoreRows[4][4] = {{0, 1, 2, 3}, {3, 0, 1, 2}, {2, 3, 0, 1}, {1, 2, 3, 0}};

// With a zero normal only w counts, so a point with w = 1 is always on the positive side.
constexpr V4 kPassAllPlane{0, 0, 0, FLT_MAX};

}  // namespace

void BuildBoxCorners(const S_FLOAT_VECTOR4& centre, const S_FLOAT_VECTOR4& extents, f32 scale, SBoundingBox* out) {
  out->min = {centre.x - extents.x * scale, centre.y - extents.y * scale, centre.z - extents.z * scale, 0.0f};
  out->max = {centre.x + extents.x * scale, centre.y + extents.y * scale, centre.z + extents.z * scale, 0.0f};
}

// The object, its quads and its volume pool share one zeroed allocation, so the capacity is fixed
// for life and Destroy frees everything at once. The set starts with one reference.
COccluder* COccluder::Create(u32 capacity, IMemoryAllocator* allocator) {
  if (capacity == 0) return nullptr;
  if (!allocator) allocator = g_pSystem ? g_pSystem->GetAllocator() : nullptr;
  if (!allocator) return nullptr;
  // Rounds the object size up to 16 so that the quad array starts aligned; a size of 40 would give
  // 48.
  const u64 head = (sizeof(COccluder) + 15) & ~u64{15};
  const u64 quads = u64{capacity} * sizeof(S_OCCLUDER_QUAD);
  const u64 bytes = head + quads + u64{capacity} * sizeof(S_OCCLUSION_VOLUME);
  const S_ALLOCATION_INFO info = AllocInfo(kAllocTagOccluder);
  u8* memory = static_cast<u8*>(allocator->AllocAlignedZeroed(bytes, 16, &info));
  if (!memory) return nullptr;
  auto* set = new (memory) COccluder();
  set->m_refCount = 1;
  set->m_allocator = allocator;
  set->m_capacity = capacity;
  set->m_quads = reinterpret_cast<S_OCCLUDER_QUAD*>(memory + head);
  set->m_pool = reinterpret_cast<S_OCCLUSION_VOLUME*>(memory + head + quads);
  set->Reset();
  return set;
}

void COccluder::Destroy() {
  // The allocator pointer lives in the object, so it has to be copied before the destructor runs.
  IMemoryAllocator* allocator = m_allocator;
  this->~COccluder();
  allocator->Free(this);
}

void COccluder::Reset() {
  for (u32 i = 0; i < m_capacity; ++i) {
    S_OCCLUDER_QUAD& q = m_quads[i];
    q.group = -1;
    // Links are distances from the slot itself, and 0 means no neighbour, since a slot never links
    // to itself.
    q.next = i + 1 < m_capacity ? 1 : 0;
    q.previous = 0;
  }
  m_freeHead = m_capacity ? 0 : -1;
  m_usedHead = -1;
  m_inUse = 0;
  m_enabled = 0;
  m_volumeCount = 0;
}

i32 COccluder::NextUsedSlot(i32 slot) const {
  assert(slot >= 0 && static_cast<u32>(slot) < m_capacity);
  const i32 next = m_quads[slot].next;
  return next ? slot + next : -1;
}

// Moves the head of the free list to the front of the used list. It leaves m_inUse alone;
// LoadFromStream adds the count once the whole load has succeeded.
i32 COccluder::TakeSlot() {
  assert(m_freeHead >= 0);
  const i32 slot = m_freeHead;
  S_OCCLUDER_QUAD& q = m_quads[slot];
  m_freeHead = q.next ? slot + q.next : -1;
  q.previous = 0;
  q.next = m_usedHead >= 0 ? m_usedHead - slot : 0;
  if (m_usedHead >= 0) m_quads[m_usedHead].previous = slot - m_usedHead;
  m_usedHead = slot;
  return slot;
}

// Unlinks a used slot, puts it at the front of the free list and returns the used slot that
// followed, so a caller can keep walking while it frees.
i32 COccluder::ReturnSlot(i32 slot) {
  S_OCCLUDER_QUAD& q = m_quads[slot];
  const i32 next = q.next ? slot + q.next : -1;
  const i32 previous = q.previous ? slot + q.previous : -1;
  if (previous >= 0)
    m_quads[previous].next = next >= 0 ? next - previous : 0;
  else
    m_usedHead = next;
  // Distances are measured again between the new neighbours: with previous 2 and next 5, slot 2
  // stores 3 and slot 5 stores -3.
  if (next >= 0) m_quads[next].previous = previous >= 0 ? previous - next : 0;
  q.group = -1;
  q.previous = 0;
  q.next = m_freeHead >= 0 ? m_freeHead - slot : 0;
  m_freeHead = slot;
  return next;
}

i32 COccluder::LoadFromStream(IInputStream* stream) {
  if (!stream) return -1;
  u8 header[16];
  if (stream->Read(header, 0, sizeof header) != sizeof header) return -1;
  const u32 count = LoadLe32(header + 12);
  if (LoadLe32(header) != kOccluderFileMagic || LoadLe32(header + 4) != kOccluderFileVersion) return -1;
  // 64-bit sums: a count near 2^32 must not wrap past either check.
  if (u64{LoadLe32(header + 8)} != 16 + u64{kQuadFileBytes} * count || count == 0) return -1;
  // Checked before a slot is taken, so TakeSlot can't run out midway.
  if (u64{m_inUse} + count > m_capacity) return -1;

  i32 group = -1;
  for (u32 i = 0; i < count; ++i) {
    const i32 slot = TakeSlot();
    // The first slot serves as a provisional group number. Group numbers in use name slots in use,
    // so a slot just taken can't clash with an older group.
    if (group < 0) group = slot;
    S_OCCLUDER_QUAD& q = m_quads[slot];
    q.group = group;
    q.spare = 1;
    q.enabled = 1;
    if (stream->Read(q.corners, 0, kQuadFileBytes) != kQuadFileBytes) {
      // New slots sit at the front of the used list, so freeing until the group changes undoes
      // exactly this load.
      for (i32 s = m_usedHead; s >= 0 && m_quads[s].group == group;) s = ReturnSlot(s);
      return -1;
    }
  }
  // The final id is the slot taken last: three quads loaded into a fresh set take slots 0, 1 and 2
  // and get id 2.
  const i32 id = m_usedHead;
  for (i32 s = m_usedHead; s >= 0 && m_quads[s].group == group; s = NextUsedSlot(s)) {
    for (V4& c : m_quads[s].corners) c.w = 1.0f;
    m_quads[s].group = id;
  }
  m_inUse += count;
  // Makes the next Update rebuild the volumes even if the camera hasn't moved.
  m_enabled = 0;
  return id;
}

// Needs planes[4] filled in and the eye off that plane. It leaves plane 4 with the eye on its
// negative side, flipping it if needed, and reverses the edges to match, so the inside of the
// volume is positive for either facing.
void COccluder::BuildSidePlanes(S_OCCLUSION_VOLUME* volume, const V4& eye) const {
  const V4* c = m_quads[volume->quad].corners;
  V4* p = volume->planes;
  if (PlaneValue(p[4], eye) < 0.0f) {
    p[0] = EdgePlane(eye, c[2], c[3]);
    p[1] = EdgePlane(eye, c[0], c[1]);
    p[2] = EdgePlane(eye, c[3], c[0]);
    p[3] = EdgePlane(eye, c[1], c[2]);
    volume->cornerTags = MakeTags(3, 0, 2, 1);
  } else {
    p[4] = cvec::Neg(p[4]);
    p[0] = EdgePlane(eye, c[1], c[0]);
    p[1] = EdgePlane(eye, c[3], c[2]);
    p[2] = EdgePlane(eye, c[0], c[3]);
    p[3] = EdgePlane(eye, c[2], c[1]);
    volume->cornerTags = MakeTags(0, 3, 1, 2);
  }
}

// Rebuilds the volumes for one camera: collects quads in view, sorts them by depth, builds their
// planes, drops hidden ones, then orders and trims the rest. An unchanged frustum returns early
// with the old volumes.
bool COccluder::Update(const S_CAMERA& camera) {
  SFrustum frustum;
  BuildFrustumPlanes(&frustum, camera.viewProjection, (camera.flags & kCameraReversedDepth) != 0, 2);
  // Bit for bit, fields only (the record has padding).
  if (m_enabled && std::memcmp(frustum.planes, m_frustum.planes, sizeof frustum.planes) == 0 &&
      std::memcmp(frustum.signs, m_frustum.signs, sizeof frustum.signs) == 0)
    return true;
  m_frustum = frustum;
  // Plane 4 is the near plane for either depth direction; it points out.
  const V4& nearPlane = frustum.planes[4];

  // Collect the enabled quads in view.
  u32 active = 0;
  for (i32 s = m_usedHead; s >= 0; s = NextUsedSlot(s)) {
    const S_OCCLUDER_QUAD& q = m_quads[s];
    if (!q.enabled) continue;
    const V4* c = q.corners;
    if (!IsFinite4(c[0]) || !IsFinite4(c[1]) || !IsFinite4(c[2]) || !IsFinite4(c[3])) continue;
    // The quad is split along the diagonal from corner 0 to corner 2, and one triangle in view is
    // enough to keep it.
    STriangle first{{c[0], c[1], c[2]}, {}};
    STriangle second{{c[2], c[3], c[0]}, {}};
    UpdateTrianglePlane(&first);
    UpdateTrianglePlane(&second);
    if (!FrustumContainsTriangle(first, frustum) && !FrustumContainsTriangle(second, frustum)) continue;
    assert(active < m_capacity);
    S_OCCLUSION_VOLUME& v = m_pool[active++];
    v = S_OCCLUSION_VOLUME{};
    v.planes[4] = first.plane;
    v.quad = static_cast<u32>(s);
    v.nearDepth = FLT_MAX;
    // The near plane points out, so a corner with value -3 has depth 3; the nearest corner counts.
    for (const V4& corner : q.corners) v.nearDepth = std::min(v.nearDepth, -PlaneValue(nearPlane, corner));
  }
  // Nearest first, so the hiding pass below tests each quad only against those before it.
  std::sort(m_pool, m_pool + active,
            [](const S_OCCLUSION_VOLUME& a, const S_OCCLUSION_VOLUME& b) { return a.nearDepth < b.nearDepth; });

  const V4 eye = camera.eye;
  for (u32 i = 0; i < active; ++i) {
    S_OCCLUSION_VOLUME& v = m_pool[i];
    // Seen edge-on, the volume is empty; a plane that is not finite
    // (overflowing corners) would pass every box.
    if (PlaneValue(v.planes[4], eye) == 0.0f || !IsFinite4(v.planes[4])) {
      v.hidden = 1;
      continue;
    }
    BuildSidePlanes(&v, eye);
    for (const V4& plane : v.planes)
      if (!IsFinite4(plane)) v.hidden = 1;
  }

  // Drop the quads that lie wholly inside a nearer quad's volume.
  for (u32 i = 0; i < active; ++i) {
    const S_OCCLUSION_VOLUME& outer = m_pool[i];
    if (outer.hidden) continue;
    for (u32 j = i + 1; j < active; ++j) {
      S_OCCLUSION_VOLUME& inner = m_pool[j];
      if (inner.hidden) continue;
      bool inside = true;
      // All four corners must be strictly inside all five planes; a quad that touches a plane
      // stays.
      for (const V4& corner : m_quads[inner.quad].corners)
        for (const V4& plane : outer.planes) inside = inside && PlaneValue(plane, corner) > 0.0f;
      inner.hidden = inside;
    }
  }
  u32 kept = 0;
  for (u32 i = 0; i < active; ++i)
    if (!m_pool[i].hidden) m_pool[kept++] = m_pool[i];

  if (kept) {
    const V4 forward = cvec::Unit3(cvec::Sub(camera.target, camera.eye));
    const V4 right = cvec::Unit3(cvec::Cross3(forward, camera.up));
    const V4 up = cvec::Cross3(right, forward);
    // Inward normals for the top, right, bottom and left edges: the top plane, for one, should
    // face down.
    const V4 directions[4] = {cvec::Neg(up), cvec::Neg(right), up, right};
    for (u32 i = 0; i < kept; ++i) {
      S_OCCLUSION_VOLUME& v = m_pool[i];
      // Turn the planes so that 0-3 lie on the left, right, top and bottom edge.
      u32 best = 0;
      // Four dot products of unit vectors can't sum below about -4, so the first finite score wins
      // over this start value. Ties keep the earlier row.
      f32 bestScore = -100.0f;
      for (u32 row = 0; row < 4; ++row) {
        const u32* d = kScoreRows[row];
        const f32 score = cvec::Dot3(v.planes[2], directions[d[0]]) + cvec::Dot3(v.planes[1], directions[d[1]]) +
                          cvec::Dot3(v.planes[3], directions[d[2]]) + cvec::Dot3(v.planes[0], directions[d[3]]);
        if (score > bestScore) best = row, bestScore = score;
      }
      // The planes are permuted in place, so the old order must be copied first.
      const V4 old[4] = {v.planes[0], v.planes[1], v.planes[2], v.planes[3]};
      const u8 tags = v.cornerTags;
      for (u32 k = 0; k < 4; ++k) v.planes[k] = old[kRowPlanes[best][k]];
      v.cornerTags = MakeTags(CornerTag(tags, kRowTags[best][0]), CornerTag(tags, kRowTags[best][1]),
                              CornerTag(tags, kRowTags[best][2]), CornerTag(tags, kRowTags[best][3]));

      // Edges beyond the screen bound nothing that can be seen.
      const V4* c = m_quads[v.quad].corners;
      const auto offScreen = [&](u32 ta, u32 tb, u32 frustumPlane) {
        const V4& plane = frustum.planes[frustumPlane];
        // Frustum planes point out, so an edge counts as off screen when both its corners are on
        // or beyond the same plane.
        return PlaneValue(plane, c[CornerTag(v.cornerTags, ta)]) >= 0.0f && PlaneValue(plane, c[CornerTag(v.cornerTags, tb)]) >= 0.0f;
      };
      const bool off[4] = {offScreen(0, 2, 0), offScreen(1, 3, 1), offScreen(0, 1, 3), offScreen(2, 3, 2)};
      for (u32 pair = 0; pair < 4; pair += 2) {
        if (off[pair] && off[pair + 1]) {
          v.planes[pair] = v.planes[pair + 1] = kPassAllPlane;
        } else if (off[pair]) {
          // An off-screen edge takes its partner's plane, so the pair then tests only the visible
          // edge.
          v.planes[pair] = v.planes[pair + 1];
        } else if (off[pair + 1]) {
          v.planes[pair + 1] = v.planes[pair];
        }
      }
    }
  }

  // The volumes stay in the pool, so the next rebuild overwrites them.
  m_volumes = m_pool;
  m_volumeCount = static_cast<i32>(kept);
  m_viewPlane = nearPlane;
  m_enabled = 1;
  return true;
}

}  // namespace orgl
