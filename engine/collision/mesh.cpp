/*
 * Reads triangle meshes straight from their data block and answers containment and support queries
 * by walking a tree of bounding boxes. ValidateMeshData has to accept a block first, because
 * GetMeshView and the walks follow its positions and child links without checking them again. A
 * query takes its point or direction into the mesh's frame, walks the nodes from the root, has
 * MeshLeafScan assemble the triangles of the leaves, and carries a support result back through the
 * pose. InitMeshShape sets up the shape, and MeshSetRotation must follow before its scale takes
 * effect.
 */
#include "engine/collision/mesh.h"
#include "engine/core/byte_order.h"

#include <cfloat>
#include <cmath>
#include <utility>

#include "engine/collision/plane_tests.h"
#include "engine/collision/vector_ops.h"

namespace orgl {

using namespace cvec;

namespace {

// These are byte offsets of header fields from the block's start, whereas the values stored there
// count from kDataBlockBase. The last field is four bytes at 72, hence the header size of 76.
constexpr u64 kRootNode = 52, kIndexTable = 60, kMeshVertexTable = 68, kPlaneTable = 72, kMeshHeaderSize = 76;

// The scan stops at the first triangle with q strictly in front of its plane, so the leaf holds q
// when no triangle stops it. A point on a plane counts as inside, and a leaf without triangles
// holds every point.
bool LeafContains(const SMeshView& mesh, const SMeshNode& leaf, bool mirror, const V4& q) {
  return !MeshLeafScan(mesh, leaf, mirror, [&](const STriangle& t, u32, const u16*) {
    return Dot3(t.plane, q) + t.plane.w > 0.0f;
  });
}

// Leaf children are scanned at once, without a look at their boxes; inner children whose box holds
// q wait until all the leaves have failed. A hit in a leaf therefore saves the descent into its
// siblings.
bool DescendContains(const SMeshView& mesh, const u8* node, const SMeshNode& record, bool mirror, const V4& q) {
  const u8* candidates[kMeshMaxChildren];
  SMeshNode candidateRecords[kMeshMaxChildren];
  u32 count = 0;
  for (u32 k = 0; k < record.childCount; ++k) {
    const u8* child = MeshChild(node, record, k);
    const SMeshNode c = ReadMeshNode(child);
    if (c.childCount == 0) {
      if (LeafContains(mesh, c, mirror, q)) return true;
    } else if (BoundingBoxContainsPoint(c.bounds, q) && count < kMeshMaxChildren) {
      candidates[count] = child;
      candidateRecords[count++] = c;
    }
  }
  for (u32 k = 0; k < count; ++k)
    if (DescendContains(mesh, candidates[k], candidateRecords[k], mirror, q)) return true;
  return false;
}

// One child of a node in the best-first support search.
struct SSupportEntry {
  // Until done is set, the key is the score of the box's farthest corner, an upper bound for what
  // lies inside. Afterwards it is the exact best score found below the node.
  f32 key;
  bool done;
  const u8* node;
  V4 point;
  STriangle triangle;
};

// Stable: equal keys keep their order.
void SortByKeyDescending(SSupportEntry* entries, u32 count) {
  for (u32 i = 1; i < count; ++i) {
    SSupportEntry moving = entries[i];
    u32 j = i;
    // The strict comparison stops at an equal key, so keys 3, 5, 5 become 5, 5, 3 with the earlier
    // 5 still in front. SearchNode relies on this for ties.
    for (; j > 0 && entries[j - 1].key < moving.key; --j) entries[j] = entries[j - 1];
    entries[j] = moving;
  }
}

void LeafSupport(const SMeshView& mesh, const SMeshNode& leaf, bool mirror, const V4& e, SSupportEntry* result) {
  // These values stand when the leaf has no triangles: the lowest key lets any sibling with a real
  // score win, and the point is the local origin.
  result->key = -FLT_MAX;
  result->point = {0.0f, 0.0f, 0.0f, 1.0f};
  result->triangle = {};
  MeshLeafScan(mesh, leaf, mirror, [&](const STriangle& t, u32, const u16*) {
    const V4 p = TriangleSupport(t, e);
    const f32 score = Dot3(p, e);
    // A later triangle must score strictly higher, so the first of equal ones is kept.
    if (score > result->key) {
      result->key = score;
      result->point = WithW(p, 1.0f);
      result->triangle = t;
    }
    return false;
  });
}

// The node must have 1 to 8 children: entries[0] is read without a check for an empty list, and
// the array has kMeshMaxChildren slots. Dropping children by their box score also relies on each
// box enclosing the triangles below it.
void SearchNode(const SMeshView& mesh, const u8* node, const SMeshNode& record, bool mirror, const V4& e,
                SSupportEntry* result) {
  SSupportEntry entries[kMeshMaxChildren];
  u32 count = record.childCount;
  for (u32 k = 0; k < count; ++k) {
    const u8* child = MeshChild(node, record, k);
    const V4 s = BoundingBoxSupport(ReadMeshNode(child).bounds, e);
    entries[k] = {Dot3(e, s), false, child, s, {}};
  }
  SortByKeyDescending(entries, count);
  // The front entry has the highest key. Once that key is exact, no other child can beat it and
  // the search ends.
  while (!entries[0].done) {
    SSupportEntry& first = entries[0];
    const SMeshNode child = ReadMeshNode(first.node);
    if (child.childCount == 0) LeafSupport(mesh, child, mirror, e, &first);
    else SearchNode(mesh, first.node, child, mirror, e, &first);
    first.done = true;
    // Children whose bound is below the exact score are dropped. With bounds 9, 7 and 4, if the
    // first turns out to score 6, the 7 stays and the 4 goes; sorting then puts 7 in front to be
    // opened next. If a bound equals the exact score, the finished entry stays in front and wins.
    u32 kept = 1;
    while (kept < count && !(entries[kept].key < first.key)) ++kept;
    count = kept;
    SortByKeyDescending(entries, count);
  }
  *result = entries[0];
}

SSupportEntry FindSupport(const SMeshShape& shape, const V4& d) {
  const SMeshView mesh = GetMeshView(shape);
  // Scores are compared only with one another, so the length that the inverse pose gives the
  // direction does not matter and is normalised away.
  const V4 e = Unit3(MeshWorldToLocalDir(shape, d));
  const SMeshNode root = ReadMeshNode(mesh.root);
  SSupportEntry best;
  // A leaf root fills in only the key, point and triangle. The callers read nothing but the point
  // and the triangle, so the unset node and done members must stay unread.
  if (root.childCount == 0) LeafSupport(mesh, root, shape.mirror != 0, e, &best);
  else SearchNode(mesh, mesh.root, root, shape.mirror != 0, e, &best);
  return best;
}

V4 MeshSupportPoint(const SMeshShape& shape, const V4& d) { return MeshSupport(shape, d); }

}  // namespace

// Nothing is range-checked here. A stored plane position of 0 means that there is no table and
// becomes null, which makes MeshAssembleTriangle compute the planes.
SMeshView GetMeshView(const u8* block, u64 size) {
  SMeshView m;
  m.block = block;
  m.size = size;
  m.root = block + kDataBlockBase + orgl::LoadLe32(block + kRootNode);
  m.indices = block + kDataBlockBase + orgl::LoadLe32(block + kIndexTable);
  m.vertices = block + kDataBlockBase + orgl::LoadLe32(block + kMeshVertexTable);
  const u32 planes = orgl::LoadLe32(block + kPlaneTable);
  m.planes = planes ? block + kDataBlockBase + planes : nullptr;
  return m;
}

SMeshNode ReadMeshNode(const u8* node) {
  SMeshNode record;
  // Copying the bytes avoids any demand on the alignment of the node's address within the block.
  std::memcpy(&record, node, sizeof record);
  return record;
}

bool ValidateMeshData(const u8* b, u64 size) {
  if (!b || size < kMeshHeaderSize) return false;
  const u64 root = kDataBlockBase + u64{orgl::LoadLe32(b + kRootNode)};
  if (!BlockRangeFits(size, orgl::LoadLe32(b + kRootNode), sizeof(SMeshNode))) return false;
  const u64 indices = orgl::LoadLe32(b + kIndexTable), vertices = orgl::LoadLe32(b + kMeshVertexTable);
  const u64 planes = orgl::LoadLe32(b + kPlaneTable);
  // A tree visits each node once; shared or looping children would multiply
  // the work of every query, so the walk may not visit more nodes (or
  // triangle records) than the block could hold.
  u64 visitsLeft = size / sizeof(SMeshNode) + 1, triangleRecordsLeft = size / 2;
  struct Pending {
    u64 offset;
    u32 depth;
  };
  // A visit pops one entry and pushes at most 8, and only nodes at depths 1 to 63 push. At most 1
  // + 63 × 7 = 442 entries wait at once, within the 513 slots.
  Pending stack[kMeshMaxDepth * kMeshMaxChildren + 1];
  u32 top = 0;
  stack[top++] = {root, 1};
  while (top > 0) {
    const Pending at = stack[--top];
    if (visitsLeft-- == 0) return false;
    const SMeshNode node = ReadMeshNode(b + at.offset);
    if (node.childCount > kMeshMaxChildren) return false;
    if (node.childCount > 0) {
      // A first child of 0 would make the node its own child. As the count is unsigned, any other
      // value points forward, so a path can never loop back.
      if (node.firstChild == 0 || at.depth >= kMeshMaxDepth) return false;
      // Node offsets here count from the block's start, so the end is compared with size directly.
      // The 64-bit arithmetic cannot wrap for any 32-bit child number.
      const u64 first = at.offset + sizeof(SMeshNode) * u64{node.firstChild};
      const u64 end = first + sizeof(SMeshNode) * u64{node.childCount};
      if (end > size) return false;
      // Children are range-checked before they are pushed, so the read after a pop stays in
      // bounds. Pushing them in reverse makes the first child come off first.
      for (u32 k = node.childCount; k-- > 0;) stack[top++] = {first + sizeof(SMeshNode) * k, at.depth + 1};
      continue;
    }
    // Comparing before subtracting keeps the unsigned budget from wrapping below zero.
    if (node.triangleCount > triangleRecordsLeft) return false;
    triangleRecordsLeft -= node.triangleCount;
    // For first triangle 10 and count 4 this covers bytes 60 to 83 of the index table. It has to
    // pass before the loop below reads the vertex numbers from there.
    if (!BlockRangeFits(size, indices + 6 * u64{node.firstTriangle}, 6 * u64{node.triangleCount})) return false;
    if (planes && !BlockRangeFits(size, planes + 16 * u64{node.firstTriangle}, 16 * u64{node.triangleCount}))
      return false;
    const u8* record = b + kDataBlockBase + indices + 6 * u64{node.firstTriangle};
    for (u64 k = 0; k < 3 * u64{node.triangleCount}; ++k)
      if (!BlockRangeFits(size, vertices + 16 * u64{orgl::LoadLe16(record + 2 * k)}, 16)) return false;
  }
  return true;
}

V4 MeshVertex(const SMeshView& mesh, u32 i) { return WithW(ReadVec4(mesh.vertices + 16 * u64{i}), 0.0f); }

bool MeshHasVertex(const SMeshView& mesh, u64 i) {
  // BlockRangeFits takes positions counted from kDataBlockBase, so the view's pointer is turned
  // back into one.
  return BlockRangeFits(mesh.size, static_cast<u64>(mesh.vertices - mesh.block) - kDataBlockBase + 16 * i, 16);
}

bool MeshHasTriangle(const SMeshView& mesh, u64 t) {
  const u64 indices = static_cast<u64>(mesh.indices - mesh.block) - kDataBlockBase;
  // The index record must be known to lie in the block before its vertex numbers are read below.
  if (!BlockRangeFits(mesh.size, indices + 6 * t, 6)) return false;
  if (mesh.planes && !BlockRangeFits(mesh.size, static_cast<u64>(mesh.planes - mesh.block) - kDataBlockBase + 16 * t, 16))
    return false;
  const u8* record = mesh.indices + 6 * t;
  for (int k = 0; k < 3; ++k)
    if (!MeshHasVertex(mesh, orgl::LoadLe16(record + 2 * k))) return false;
  return true;
}

void MeshAssembleTriangle(const SMeshView& mesh, u32 t, bool mirror, STriangle* out, u16 ids[3]) {
  const u8* record = mesh.indices + 6 * u64{t};
  u16 index[3] = {orgl::LoadLe16(record), orgl::LoadLe16(record + 2), orgl::LoadLe16(record + 4)};
  // Swapping two corners reverses the winding: 4, 7, 9 becomes 4, 9, 7. The normal then points the
  // other way, so a stored plane is negated below, while a computed one already follows the
  // swapped order.
  if (mirror) std::swap(index[1], index[2]);
  for (int k = 0; k < 3; ++k) out->v[k] = MeshVertex(mesh, index[k]);
  if (mesh.planes) {
    const V4 plane = ReadVec4(mesh.planes + 16 * u64{t});
    out->plane = mirror ? Neg(plane) : plane;
  } else {
    UpdateTrianglePlane(out);
  }
  if (ids)
    for (int k = 0; k < 3; ++k) ids[k] = index[k];
}

// ---- Mesh operations ------------------------------------------------------------------

void InitMeshShape(SMeshShape* m, bool hull, const u8* data, u64 size, const V4& position, f32 scale, bool mirror) {
  *m = {};
  // The pose starts as the identity with a position. The scale is only recorded here and enters
  // the axes when the rotation is set.
  for (int k = 0; k < 4; ++k) m->pose.m[k][k] = 1.0f;
  m->pose.m[3][0] = position.x;
  m->pose.m[3][1] = position.y;
  m->pose.m[3][2] = position.z;
  m->scale = scale;
  m->mirror = mirror ? 1 : 0;
  m->data = data;
  m->dataSize = size;
  // The mesh branch reads the root box through the shape itself, so data and dataSize must already
  // be set. The shape keeps only the pointer, and the block has to outlive it.
  if (hull) HullDataBounds(data, &m->localBounds);
  else m->localBounds = ReadMeshNode(GetMeshView(*m).root).bounds;
}

void MeshSetRotation(SMeshShape* shape, const S_FLOAT_QUATERNION& q) {
  const f32 length = std::sqrt(q.x * q.x + q.y * q.y + q.z * q.z + q.w * q.w);
  // HullSetRotation uses the quaternion as given, so it is brought to unit length first: (0, 0, 0,
  // 2) becomes (0, 0, 0, 1). The input must not be all zero, as its length is a divisor.
  HullSetRotation(shape, Scale(q, 1.0f / length));
}

void MeshGetBounds(SBoundingBox* out, const SMeshShape& shape) {
  PosedBoxBounds(out, ReadMeshNode(GetMeshView(shape).root).bounds, shape.pose);
}

V4 MeshGetExtents(const SMeshShape& shape) {
  SBoundingBox bounds;
  MeshGetBounds(&bounds, shape);
  return Scale(Sub(bounds.max, bounds.min), 0.5f);
}

bool MeshContainsPoint(const SMeshShape& shape, const V4& p) {
  const SMeshView mesh = GetMeshView(shape);
  const V4 q = PoseInversePoint(shape, p);
  const SMeshNode root = ReadMeshNode(mesh.root);
  const bool mirror = shape.mirror != 0;
  // A leaf root is scanned without a box test, just as DescendContains treats leaf children; only
  // an inner root can be ruled out by its box.
  if (root.childCount == 0) return LeafContains(mesh, root, mirror, q);
  if (!BoundingBoxContainsPoint(root.bounds, q)) return false;
  return DescendContains(mesh, mesh.root, root, mirror, q);
}

V4 MeshSupport(const SMeshShape& shape, const V4& d) {
  // For a mesh without triangles the local origin comes back, so the answer is the pose's
  // position.
  return PoseTransformPoint(shape.pose, FindSupport(shape, d).point);
}

V4 MeshSupportTriangle(const SMeshShape& shape, const V4& d, STriangle* out) {
  const SSupportEntry best = FindSupport(shape, d);
  *out = best.triangle;
  // Only the point goes through the pose. A caller that wants to combine it with the triangle must
  // transform one of the two.
  return PoseTransformPoint(shape.pose, best.point);
}

TALV_PLANE_TESTS(Mesh, SMeshShape, MeshSupportPoint)

}  // namespace orgl
