// Terrain visibility: the local frustum, the front-to-back quadtree walk
// with its level-of-detail threshold, geomorph classes and occlusion culling.
#include "engine/scene/terrain_display_list.h"

#include <algorithm>
#include <cassert>
#include <cfloat>
#include <cmath>
#include <new>

#include "engine/core/memory.h"
#include "engine/core/system.h"
#include "engine/scene/occluder_volume.h"

namespace orgl {

namespace {

// Six planes in local space, inside where the value is positive, with the
// absolute values of their normals for the box tests.
struct S_TERRAIN_FRUSTUM {
  // Slots 0 to 3 hold the sides, 4 the far plane and 5 the near plane, as BuildDisplayList fills
  // them; it also takes the view direction from slot 5.
  S_FLOAT_VECTOR4 planes[6];
  S_FLOAT_VECTOR4 abs[6];
};

// Sides first, then near, then far.
constexpr u32 kTerrainFrustumOrder[6] = {0, 1, 2, 3, 5, 4};
// Children per visiting order, nearest first.
constexpr u32 kTerrainVisitRows[4][4] = {{0, 1, 2, 3}, {1, 3, 0, 2}, {2, 0, 3, 1}, {3, 2, 1, 0}};
// Deeper than any quadtree a device could draw; guards the walk's stack.
constexpr u32 kTerrainMaxDepth = 64;
// Flat nodes keep this half height so that a plane through them does not contain them.
constexpr f32 kTerrainMinHalfHeight = 1.1920929e-5f;

S_FLOAT_VECTOR4 Abs3(const S_FLOAT_VECTOR4& p) { return {std::fabs(p.x), std::fabs(p.y), std::fabs(p.z), 0.0f}; }

f32 Dot4(const S_FLOAT_VECTOR4& p, const f32* c) { return p.x * c[0] + p.y * c[1] + p.z * c[2] + p.w * c[3]; }

bool IsIdentity(const S_FLOAT_MATRIX44& m) {
  for (u32 r = 0; r < 4; ++r)
    for (u32 c = 0; c < 4; ++c)
      if (m.m[r][c] != (r == c ? 1.0f : 0.0f)) return false;
  return true;
}

struct STerrainWalk {
  S_TERRAIN_FRUSTUM frustum;
  S_TERRAIN_DISPLAY_ENTRY* entries;
  const S_TERRAIN_CHUNK* chunks;
  S_FLOAT_VECTOR4 viewPlane;
  S_FLOAT_VECTOR4 viewAbs;
  const u32* order;
  u32 capacity;
  u32 count;
};

// Adds the box's reach along the plane normal to the centre's value: -10 at the centre with a
// reach of 8 gives -2, wholly outside. A box outside near a frustum corner can still pass, which
// costs a draw but loses nothing.
bool OutsideFrustum(const S_TERRAIN_FRUSTUM& f, const S_TERRAIN_NODE& node) {
  const f32* e = node.halfExtents;
  for (u32 i : kTerrainFrustumOrder) {
    const S_FLOAT_VECTOR4& a = f.abs[i];
    if (Dot4(f.planes[i], node.centre) + a.x * e[0] + a.y * e[1] + a.z * e[2] <= 0.0f) return true;
  }
  return false;
}

// Halving the threshold per level lets detail fall off with distance: with 100 at the root, a
// child splits below 50 and its children below 25. A taken node stands for its whole subtree, so
// no node is listed together with one of its descendants.
void Visit(STerrainWalk* walk, const S_TERRAIN_NODE* node, f32 threshold, u32 depth) {
  if (!node || depth > kTerrainMaxDepth) return;
  if (!node->IsInner() && !node->HasGeometry()) return;
  if (OutsideFrustum(walk->frustum, *node)) return;
  const f32 d = Dot4(walk->viewPlane, node->centre);
  const f32 r = walk->viewAbs.x * node->halfExtents[0] + walk->viewAbs.z * node->halfExtents[2];
  const f32 nearDistance = d - r;
  // An inner node without geometry is descended whatever its distance, and a leaf is taken
  // whatever the threshold. A distance equal to the threshold is far enough to stop.
  if (node->HasGeometry() && (!node->IsInner() || !(threshold > nearDistance))) {
    // A full list drops the node without ending the walk; since near nodes come first, the later
    // ones are lost. The entry keeps plain pointers into the terrain, which must outlive its use.
    if (walk->count < walk->capacity)
      walk->entries[walk->count++] = {node, walk->chunks + node->chunk, nearDistance, d + r};
    return;
  }
  S_TERRAIN_NODE* const* children = node->Children();
  for (u32 k = 0; k < 4; ++k) Visit(walk, children[walk->order[k]], threshold * 0.5f, depth + 1);
}

}  // namespace

// One block holds the object and, behind it, the entry array, so Destroy has a single address to
// free. The caller receives the first reference.
CTerrainDisplayList* CTerrainDisplayList::Create(u32 capacity, IMemoryAllocator* allocator) {
  if (capacity == 0) return nullptr;
  if (!allocator) allocator = g_pSystem ? g_pSystem->GetAllocator() : nullptr;
  if (!allocator) return nullptr;
  // Rounds the object size up to a multiple of 16, for example 300 to 304, so the entries start
  // aligned; the 64-bit arithmetic keeps a large capacity from wrapping the byte count.
  const u64 head = (sizeof(CTerrainDisplayList) + 15) & ~u64{15};
  const S_ALLOCATION_INFO info = AllocInfo(kAllocTagTerrain);
  u8* memory = static_cast<u8*>(
      allocator->AllocAlignedZeroed(head + u64{capacity} * sizeof(S_TERRAIN_DISPLAY_ENTRY), 16, &info));
  if (!memory) return nullptr;
  auto* list = new (memory) CTerrainDisplayList();
  list->m_refCount = 1;
  list->m_allocator = allocator;
  list->m_capacity = capacity;
  list->m_entries = reinterpret_cast<S_TERRAIN_DISPLAY_ENTRY*>(memory + head);
  return list;
}

void CTerrainDisplayList::Destroy() {
  // Copied out first, since the member is gone once the destructor has run.
  IMemoryAllocator* allocator = m_allocator;
  this->~CTerrainDisplayList();
  allocator->Free(this);
}

namespace {

struct STerrainMorphRange {
  f32 end;
  f32 morphStart;
};

// With threshold 100, level 2 and fraction 0.5 the end is 2 x 100 / 4 = 50, the start 25 and the
// morph start 37.5.
STerrainMorphRange MorphRange(f32 threshold, u32 level, f32 morphFraction) {
  const f32 end = 2.0f * threshold / std::ldexp(1.0f, static_cast<int>(std::min(level, 255u)));
  const f32 start = 0.5f * end;
  return {end, start + (end - start) * morphFraction};
}

}  // namespace

// Expects nearDistance <= farDistance. A node gets a fixed class only when its whole range lies on
// one side of the morph band; a range from 10 to 60 around a band of 37.5 to 50 blends.
u32 CTerrainDisplayList::Classify(f32 nearDistance, f32 farDistance, f32 threshold, u32 level, f32 morphFraction) {
  const STerrainMorphRange range = MorphRange(threshold, level, morphFraction);
  if (nearDistance >= range.end) return eTERRAIN_MORPH_FAR;
  return farDistance < range.morphStart ? eTERRAIN_MORPH_NEAR : eTERRAIN_MORPH_BLEND;
}

u32 CTerrainDisplayList::ClassifyEntry(u32 index, u32 level, S_FLOAT_VECTOR4* morphPlane) const {
  assert(index < m_count);
  const S_TERRAIN_DISPLAY_ENTRY& entry = m_entries[index];
  if (morphPlane) {
    const STerrainMorphRange range = MorphRange(m_threshold, level, m_morphStart);
    const f32 span = range.end - range.morphStart;
    // Scales distance so that the band becomes 0 to 1: for 37.5 to 50, s is 0.08 and a point at 45
    // gets 3.6 - 3 = 0.6. A band without width, as with threshold 0, would divide by zero and gets
    // a zero plane.
    if (span > 0.0f) {
      const f32 s = 1.0f / span;
      *morphPlane = {s * m_viewPlane.x, 0.0f, s * m_viewPlane.z, s * m_viewPlane.w - s * range.morphStart};
    } else {
      *morphPlane = {0, 0, 0, 0};
    }
  }
  return Classify(entry.nearDistance, entry.farDistance, m_threshold, level, m_morphStart);
}

bool CTerrainDisplayList::RemoveOccluded(const COccluder* occluder) {
  if (!occluder || !occluder->IsValid()) return false;
  const bool transformed = (m_flags & 1) != 0;
  S_FLOAT_VECTOR4 axes[3] = {{1, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, 1, 0}};
  f32 scales[3] = {1, 1, 1};
  if (transformed)
    for (u32 k = 0; k < 3; ++k) {
      const f32* row = m_world.m[k];
      // Rows are the images of the local axes, so their lengths are the scales. The axes are made
      // unit length and the scales go into the half extents, where they count once.
      scales[k] = std::sqrt(row[0] * row[0] + row[1] * row[1] + row[2] * row[2]);
      const f32 inverse = scales[k] > 0.0f ? 1.0f / scales[k] : 0.0f;
      axes[k] = {row[0] * inverse, row[1] * inverse, row[2] * inverse, 0.0f};
    }
  u32 kept = 0;
  for (u32 i = 0; i < m_count; ++i) {
    const S_TERRAIN_NODE& node = *m_entries[i].node;
    f32 halfHeight = node.halfExtents[1];
    if (-kTerrainMinHalfHeight < halfHeight && halfHeight < kTerrainMinHalfHeight) halfHeight = kTerrainMinHalfHeight;
    SBoxShape box{{node.centre[0], node.centre[1], node.centre[2], 1.0f},
                  {axes[0], axes[1], axes[2]},
                  {node.halfExtents[0] * scales[0], halfHeight * scales[1], node.halfExtents[2] * scales[2], 0.0f}};
    if (transformed) {
      // The centre goes through the whole matrix, scale included, so that it
      // lands where the terrain draws it.
      const S_FLOAT_VECTOR4 local = box.centre;
      Vec4Transform(&box.centre, &m_world, &local);
    }
    // Compacts in place: kept never passes i, so an entry is read before its slot is overwritten.
    if (!occluder->IsObbOccluded(box)) m_entries[kept++] = m_entries[i];
  }
  m_count = kept;
  return kept < m_capacity;
}

// ---- building ------------------------------------------------------------------------------

f32 CTerrain::ComputeLodScale(const CTerrainDisplayList* displayList, f32 fieldOfView) const {
  return displayList->GetMorphStart() * m_desc.LodScaleFactor() / std::tan(fieldOfView * 0.5f);
}

f32 CTerrain::ComputeLodThreshold(f32 lodScale, f32 fieldOfView) const {
  if (!(lodScale > 0.0f)) return FLT_MAX;
  const f32 top = std::ldexp(1.0f, static_cast<int>(m_desc.LodLevels()) - 1) * m_desc.LodBaseSize();
  return top / (std::tan(fieldOfView * 0.5f) * lodScale * 2.0f);
}

bool CTerrain::BuildDisplayList(CTerrainDisplayList* list, const S_CAMERA& camera, const S_FLOAT_MATRIX44& world,
                                f32 lodScale) const {
  if (!list) return false;
  if (m_counts[eTERRAIN_VERTEX_BYTES] == 0 && m_counts[eTERRAIN_INDEX_BYTES] == 0) return true;

  STerrainWalk walk;
  S_FLOAT_MATRIX44 m;  // local to view
  Mat44Multiply(&m, &world, &camera.view);
  const f32 t = std::tan(camera.fieldOfView * 0.5f);
  const f32 a = std::fabs(camera.aspect) * t;
  const f32 c1 = 1.0f / std::sqrt(a * a + 1.0f), c2 = 1.0f / std::sqrt(t * t + 1.0f);
  const S_FLOAT_VECTOR4 viewPlanes[6] = {{c1, 0, -c1 * a, 0},  {-c1, 0, -c1 * a, 0}, {0, c2, -c2 * t, 0},
                                         {0, -c2, -c2 * t, 0}, {0, 0, 1, camera.farZ}, {0, 0, -1, -camera.nearZ}};
  for (u32 i = 0; i < 6; ++i) {
    // The plane as a row vector times the transpose of M.
    const S_FLOAT_VECTOR4& p = viewPlanes[i];
    f32 local[4];
    // Moving six planes into local space once saves transforming the nodes. A scaled world leaves
    // the planes unnormalised, which does not change the sign OutsideFrustum tests.
    for (u32 j = 0; j < 4; ++j) local[j] = p.x * m.m[j][0] + p.y * m.m[j][1] + p.z * m.m[j][2] + p.w * m.m[j][3];
    walk.frustum.planes[i] = {local[0], local[1], local[2], local[3]};
    walk.frustum.abs[i] = Abs3(walk.frustum.planes[i]);
  }

  list->m_count = 0;
  list->m_camera = camera;
  list->m_world = world;
  list->m_flags = IsIdentity(world) ? 0 : 1;
  // FLT_MAX asks for the coarsest level: no distance lies below -FLT_MAX, so the walk stops at the
  // first nodes with geometry.
  list->m_threshold = lodScale == FLT_MAX ? -FLT_MAX : ComputeLodThreshold(lodScale, camera.fieldOfView);

  const S_FLOAT_VECTOR4& nearPlane = walk.frustum.planes[5];
  S_FLOAT_VECTOR4 plane{nearPlane.x, 0.0f, nearPlane.z, 0.0f};
  const f32 lengthSq = plane.x * plane.x + plane.z * plane.z;
  if (lengthSq > 1.1920929e-5f) {
    const f32 inverse = 1.0f / std::sqrt(lengthSq);
    plane.x *= inverse;
    plane.z *= inverse;
    S_FLOAT_VECTOR4 eye = camera.eye;
    if (list->m_flags & 1) {
      S_FLOAT_MATRIX44 inverseWorld;
      MatrixInverse(&inverseWorld, nullptr, &world);
      const S_FLOAT_VECTOR4 worldEye{camera.eye.x, camera.eye.y, camera.eye.z, 1.0f};
      Vec4Transform(&eye, &inverseWorld, &worldEye);
    }
    // Puts the plane through the eye, so distances count from the camera in local units: an eye at
    // z = -60 looking along +z gives w = 60, and a node centred at z = 32 with half extent 32
    // ranges from 60 to 124.
    plane.w = -(plane.x * eye.x + plane.z * eye.z);
  } else {
    // Looking almost straight up or down leaves no horizontal direction. All distances then become
    // 0, so a positive threshold splits down to the leaves, in visiting order 0.
    plane = {0, 0, 0, 0};
  }
  list->m_viewPlane = plane;
  list->m_viewPlaneAbs = Abs3(plane);
  list->m_order = (plane.x < 0.0f ? 1u : 0u) | (plane.z < 0.0f ? 2u : 0u);

  walk.entries = list->m_entries;
  walk.chunks = m_chunks;
  walk.viewPlane = plane;
  walk.viewAbs = list->m_viewPlaneAbs;
  walk.order = kTerrainVisitRows[list->m_order];
  walk.capacity = list->m_capacity;
  walk.count = 0;
  Visit(&walk, GetRoot(), list->m_threshold, 0);
  list->m_count = walk.count;
  return true;
}

}  // namespace orgl
