#pragma once
// Queries of a convex shape against a triangle mesh, run in the mesh's own
// frame: the query records with their candidate lists of 64, the recursive
// tree walk in its three variants, the per-triangle recorders, the contact
// and penetration reductions, the best-first closest-point search, and the
// four entries every convex kind's pair routines call. The templates take a
// kind of shape_kinds.h. Everything lives on the caller's stack.
#include <cassert>
#include <cfloat>
#include <cmath>

#include "engine/collision/shape_kinds.h"

namespace orgl {

constexpr u32 kMeshCandidateCapacity = 64;

// A triangle in contact with the query shape (points in the mesh's frame, w 0).
struct SMeshContactCandidate {
  STriangle triangle;
  S_FLOAT_VECTOR4 onShape;
  S_FLOAT_VECTOR4 onTriangle;
  u64 vertexIds[3];
  u64 triangleIndex;
  u64 shapeKey;  // hulls: from the refining solve; else 0
};

// A triangle the query shape penetrates (points in the mesh's frame, w 0).
struct SMeshPenetrationCandidate {
  STriangle triangle;
  S_FLOAT_VECTOR4 onShape;
  S_FLOAT_VECTOR4 onTriangle;
};

template <typename Shape>
struct SMeshContactQuery {
  Shape shape;  // in the mesh's frame
  SMeshContactCandidate candidates[kMeshCandidateCapacity];
  u64 count = 0;
  const S_FLOAT_MATRIX44* pose = nullptr;  // the mesh's, back to world space
};

template <typename Shape>
struct SMeshPenetrationQuery {
  S_FLOAT_VECTOR4 onShape{};  // results of the reduction, mesh frame
  S_FLOAT_VECTOR4 onMesh{};
  Shape shape;
  SMeshPenetrationCandidate candidates[kMeshCandidateCapacity];
  u64 count = 0;
  const S_FLOAT_MATRIX44* pose = nullptr;
};

template <typename Shape>
struct SMeshOverlapQuery {
  Shape shape;
  u8 hit = 0;
};

// The shared state of one walk over a mesh's tree.
struct SMeshWalk {
  SMeshView view;
  bool mirror;
  u8 stop;  // set once, ends the whole walk
};
inline SMeshWalk StartMeshWalk(const SMeshShape& mesh) { return {GetMeshView(mesh), mesh.mirror != 0, 0}; }

// ---- Candidates ------------------------------------------------------------------------------

// Appends below 64; a full list has its last slot overwritten.
template <typename Candidate>
void AppendCandidate(Candidate* list, u64* count, const Candidate& candidate) {
  if (*count < kMeshCandidateCapacity) ++*count;
  list[*count - 1] = candidate;
}

template <typename Shape>
void AppendContactCandidate(SMeshContactQuery<Shape>* q, const STriangle& triangle, const S_FLOAT_VECTOR4& onShape,
                            const S_FLOAT_VECTOR4& onTriangle, const u16 ids[3], u32 triangleIndex, u64 shapeKey) {
  AppendCandidate(q->candidates, &q->count,
                  {triangle, cvec::WithW(onShape, 0.0f), cvec::WithW(onTriangle, 0.0f), {ids[0], ids[1], ids[2]},
                   triangleIndex, shapeKey});
}

template <typename Shape>
void AppendPenetrationCandidate(SMeshPenetrationQuery<Shape>* q, const STriangle& triangle,
                                const S_FLOAT_VECTOR4& onShape, const S_FLOAT_VECTOR4& onTriangle) {
  AppendCandidate(q->candidates, &q->count,
                  {triangle, cvec::WithW(onShape, 0.0f), cvec::WithW(onTriangle, 0.0f)});
}

// ---- The extruded triangle -------------------------------------------------------------------

// A mesh triangle swept from its face to 2t behind it, so that the portal
// solver pushes a shape that came through the back out of the front.
class CExtrudedTriangleSupport final : public CSupportShape {
 public:
  CExtrudedTriangleSupport(const STriangle& triangle, f32 thickness) : m_triangle(&triangle), m_thickness(thickness) {}
  // The centroid moved t behind the face; w the mean of the points' w.
  void GetCenter(S_FLOAT_VECTOR4* out) const override;
  // The triangle's support, moved 2t behind the face when d points behind.
  void GetSupport(S_FLOAT_VECTOR4* out, const S_FLOAT_VECTOR4& direction, u32* feature) const override;
  // The flat triangle's nearest point.
  void GetClosestPoint(S_FLOAT_VECTOR4* out, const S_FLOAT_VECTOR4& point) const override;

 private:
  const STriangle* m_triangle;
  f32 m_thickness;
};

// ---- The tree walk ---------------------------------------------------------------------------

// One level under an inner node: leaf children go to scanLeaf(leaf record)
// without a bounds test; inner children whose bounds pass
// overlapsBounds(bounds) are walked afterwards, in child order. scanLeaf
// answers true to end the whole walk.
template <typename OverlapsBounds, typename ScanLeaf>
void WalkMeshTree(SMeshWalk* walk, const u8* node, OverlapsBounds& overlapsBounds, ScanLeaf& scanLeaf) {
  const SMeshNode record = ReadMeshNode(node);
  // Blocks with wider nodes are refused when a shape is made from them.
  assert(record.childCount <= kMeshMaxChildren);
  const u8* remembered[kMeshMaxChildren];
  u32 count = 0;
  for (u32 i = 0; i < record.childCount; ++i) {
    const u8* child = MeshChild(node, record, i);
    const SMeshNode c = ReadMeshNode(child);
    if (c.childCount != 0) {
      if (overlapsBounds(c.bounds)) remembered[count++] = child;
    } else if (scanLeaf(c)) {
      walk->stop = 1;
      return;
    }
  }
  for (u32 k = 0; k < count; ++k) {
    WalkMeshTree(walk, remembered[k], overlapsBounds, scanLeaf);
    if (walk->stop) return;
  }
}

// d = unit(onShape − onTriangle) matches the triangle's normal within ε1 on
// x, y and z: the shape came in from behind the face.
inline bool PointsAlongTriangleNormal(const S_FLOAT_VECTOR4& onShape, const S_FLOAT_VECTOR4& onTriangle,
                                      const STriangle& t) {
  const S_FLOAT_VECTOR4 d = cvec::UnitOr(cvec::Sub(onShape, onTriangle), {0.0f, 0.0f, 0.0f, 0.0f});
  return cvec::NearlyEqual3(d, t.plane, kCollisionEpsilon);
}

// The penetration recorder: the pair's deepest points, or the shape against
// the triangle's plane when it came in from behind. Never stops the scan.
template <typename Kind>
bool RecordMeshPenetration(SMeshPenetrationQuery<typename Kind::Shape>* q, const STriangle& t) {
  S_FLOAT_VECTOR4 onShape, onTriangle;
  if (!Kind::PenetrateTriangle(&onShape, &onTriangle, q->shape, t)) return false;
  if (PointsAlongTriangleNormal(onShape, onTriangle, t)) Kind::PenetratePlane(&onShape, &onTriangle, q->shape, t.plane);
  AppendPenetrationCandidate(q, t, onShape, onTriangle);
  return false;
}

// The contact recorder: a shape that came in from behind is refined by the
// solver against the triangle extruded by 2·extent; contacts whose triangle
// point lies off the triangle's plane are dropped. Never stops the scan.
template <typename Kind>
bool RecordMeshContact(SMeshContactQuery<typename Kind::Shape>* q, const STriangle& t, u32 number, const u16 ids[3],
                       f32 extent) {
  S_FLOAT_VECTOR4 onShape, onTriangle;
  if (!Kind::PenetrateTriangle(&onShape, &onTriangle, q->shape, t)) return false;
  u64 key = 0;
  if (PointsAlongTriangleNormal(onShape, onTriangle, t)) {
    STriangle face = t;
    for (S_FLOAT_VECTOR4& v : face.v) v.w = 0.0f;
    UpdateTrianglePlane(&face);
    const CExtrudedTriangleSupport extruded(face, 2.0f * extent);
    const typename Kind::Adaptor shape(q->shape);
    CConvexPortalSolver solver;
    solver.Init(shape, extruded);
    if (solver.SolvePenetration(nullptr)) {
      onShape = cvec::AsPoint(solver.m_contactA);
      onTriangle = cvec::AsPoint(solver.m_contactB);
      key = Kind::SolverKey(solver);
    }
  }
  if (std::fabs(cvec::Dot3(t.plane, onTriangle) + t.plane.w) > kCollisionEpsilon) return false;
  AppendContactCandidate(q, t, onShape, onTriangle, ids, number, key);
  return false;
}

template <typename Kind>
void ScanMeshPenetration(const SMeshWalk& walk, const SMeshNode& leaf, SMeshPenetrationQuery<typename Kind::Shape>* q) {
  MeshLeafScan(walk.view, leaf, walk.mirror,
               [q](const STriangle& t, u32, const u16*) { return RecordMeshPenetration<Kind>(q, t); });
}

template <typename Kind>
void ScanMeshContacts(const SMeshWalk& walk, const SMeshNode& leaf, SMeshContactQuery<typename Kind::Shape>* q) {
  const f32 extent = Kind::Extent(q->shape);
  MeshLeafScan(walk.view, leaf, walk.mirror, [q, extent](const STriangle& t, u32 number, const u16* ids) {
    return RecordMeshContact<Kind>(q, t, number, ids, extent);
  });
}

// True at the first triangle the shape overlaps.
template <typename Kind>
bool ScanMeshOverlap(const SMeshWalk& walk, const SMeshNode& leaf, const typename Kind::Shape& shape) {
  return MeshLeafScan(walk.view, leaf, walk.mirror,
                      [&shape](const STriangle& t, u32, const u16*) { return Kind::OverlapTriangle(shape, t); });
}

// The node test of a kind's walks.
template <typename Kind>
auto MeshBoundsTest(const typename Kind::Shape& shape) {
  return [&shape](const SBoundingBox& bounds) { return Kind::OverlapBounds(shape, bounds); };
}

// The contact and penetration walks: every leaf reached goes to scan, and
// none ends the walk.
template <typename Kind, typename Query>
void CollectMeshCandidates(SMeshWalk* walk, const u8* node, Query* q,
                           void (*scan)(const SMeshWalk&, const SMeshNode&, Query*)) {
  auto bounds = MeshBoundsTest<Kind>(q->shape);
  auto leaf = [walk, q, scan](const SMeshNode& l) {
    scan(*walk, l, q);
    return false;
  };
  WalkMeshTree(walk, node, bounds, leaf);
}

template <typename Kind>
void CollectMeshPenetration(SMeshWalk* walk, const u8* node, SMeshPenetrationQuery<typename Kind::Shape>* q) {
  CollectMeshCandidates<Kind>(walk, node, q, ScanMeshPenetration<Kind>);
}

template <typename Kind>
void CollectMeshContacts(SMeshWalk* walk, const u8* node, SMeshContactQuery<typename Kind::Shape>* q) {
  CollectMeshCandidates<Kind>(walk, node, q, ScanMeshContacts<Kind>);
}

// Sets the hit flag and stops at the first leaf with an overlapping triangle.
template <typename Kind>
void TestMeshTreeOverlap(SMeshWalk* walk, const u8* node, SMeshOverlapQuery<typename Kind::Shape>* q) {
  auto bounds = MeshBoundsTest<Kind>(q->shape);
  auto leaf = [walk, q](const SMeshNode& l) {
    if (!ScanMeshOverlap<Kind>(*walk, l, q->shape)) return false;
    q->hit = 1;
    return true;
  };
  WalkMeshTree(walk, node, bounds, leaf);
}

// ---- Reductions ---------------------------------------------------------------------------------

inline f32 DistanceSq3(const S_FLOAT_VECTOR4& a, const S_FLOAT_VECTOR4& b) { return cvec::LengthSq3(cvec::Sub(a, b)); }

// The contact set from the candidates: candidates with coincident points or
// the shape point in front of the triangle are dropped, the others get a
// normal and a key pair, and the one whose points lie farthest apart (the
// last of equals) becomes contact 0 in world space. False, with the set
// untouched, when there is no candidate; true with a count of 0 or 1 else.
template <typename Kind>
bool ReduceMeshContacts(const SMeshContactQuery<typename Kind::Shape>& q, CollisionContactSet* set) {
  using namespace cvec;
  if (q.count == 0) return false;
  bool kept = false;
  f32 farthest = 0.0f;
  CollisionContact best{};
  for (u64 k = 0; k < q.count; ++k) {
    const SMeshContactCandidate& c = q.candidates[k];
    if (NearlyEqual3(c.onShape, c.onTriangle, kCollisionEpsilon)) continue;
    const V4 n = WithW(Unit3(Sub(c.onShape, c.onTriangle)), c.onShape.w - c.onTriangle.w);
    if (Dot3(c.triangle.plane, n) > 0.0f) continue;
    const f32 distance = DistanceSq3(c.onShape, c.onTriangle);
    // A stable ascending sort would leave the last of the largest at the end.
    if (kept && distance < farthest) continue;
    const u16 ids[3] = {static_cast<u16>(c.vertexIds[0]), static_cast<u16>(c.vertexIds[1]),
                        static_cast<u16>(c.vertexIds[2])};
    u64 triangleKey;
    MeshTriangleFeatureKey(&triangleKey, c.triangle, ids, static_cast<u32>(c.triangleIndex), c.onTriangle);
    u64 shapeKey = Kind::ContactKey(q.shape, c.onShape, n, c.shapeKey);
    if constexpr (Kind::kPairsKeys) {
      PairFeatureKeys(&shapeKey, &triangleKey, c.triangleIndex);
    } else {
      shapeKey = CutVertexKey(shapeKey);
      triangleKey = CutVertexKey(triangleKey);
    }
    kept = true;
    farthest = distance;
    best = {c.onShape, c.onTriangle, n, shapeKey, triangleKey};
  }
  if (!kept) {
    set->count = 0;
    return true;
  }
  CollisionContact& out = set->contacts[0];
  out = best;
  out.pointA = AsPoint(TransformPoint(*q.pose, best.pointA));
  out.pointB = AsPoint(TransformPoint(*q.pose, best.pointB));
  out.normal = WithW(UnitOr(TransformDir(*q.pose, best.normal), best.normal), best.normal.w);
  set->count = 1;
  return true;
}

// Each of x, y, z strictly inside (−ε1, ε1).
inline bool IsSmall3(const S_FLOAT_VECTOR4& v) {
  return std::fabs(v.x) < kCollisionEpsilon && std::fabs(v.y) < kCollisionEpsilon && std::fabs(v.z) < kCollisionEpsilon;
}

// One push-out direction from every penetrated triangle: the depth-weighted
// face normals S1 and the summed offsets S2 (their sum when they agree, else
// S1; S2 when S1 vanishes), both over the total depth. Writes the deepest point on the mesh and the
// matching point on the shape (mesh frame) and, when asked, the world normal
// against that direction. False when there is no candidate or no direction.
template <typename Kind>
bool ReduceMeshPenetration(SMeshPenetrationQuery<typename Kind::Shape>* q, S_FLOAT_VECTOR4* normalOut) {
  using namespace cvec;
  if (q->count == 0) return false;
  V4 s1{0.0f, 0.0f, 0.0f, 0.0f}, s2{0.0f, 0.0f, 0.0f, 0.0f}, faces{0.0f, 0.0f, 0.0f, 0.0f};
  f32 total = 0.0f;
  for (u64 i = 0; i < q->count; ++i) {
    const SMeshPenetrationCandidate& c = q->candidates[i];
    const V4 offset = Sub(c.onTriangle, c.onShape);
    const f32 depth = Length3(offset);
    s1 = MulAdd(s1, WithW(c.triangle.plane, 0.0f), depth);
    s2 = Add(s2, offset);
    faces = Add(faces, WithW(c.triangle.plane, 0.0f));
    total += depth;
  }
  // The sums are judged small against the total depth, so that only faces
  // or offsets that cancel lose their direction, not a shallow contact.
  // Contacts without depth take their faces' normals.
  if (total > 0.0f) {
    s1 = Scale(s1, 1.0f / total);
    s2 = Scale(s2, 1.0f / total);
  } else {
    s1 = faces;
  }
  const bool s1Unit = !IsSmall3(s1);
  if (s1Unit) s1 = WithW(Unit3(s1), s1.w);
  if (!IsSmall3(s2)) s2 = WithW(Unit3(s2), s2.w);
  const bool agree = Dot3(s1, s2) >= 0.3f;
  V4 direction = agree ? Add(s1, s2) : s1;
  if (IsSmall3(direction)) {
    direction = s1Unit ? s1 : s2;
    if (IsSmall3(direction)) return false;
  }
  const V4 d = Unit3(direction);
  f32 minA = FLT_MAX, maxB = -FLT_MAX;
  u64 j = 0;
  for (u64 i = 0; i < q->count; ++i) {
    const SMeshPenetrationCandidate& c = q->candidates[i];
    minA = std::min(minA, Dot3(d, c.onShape));
    const f32 b = Dot3(d, c.onTriangle);
    if (b > maxB) {
      maxB = b;
      j = i;
    }
  }
  const V4& bj = q->candidates[j].onTriangle;
  q->onMesh = bj;
  if (agree) {
    const f32 depth = minA - maxB;
    q->onShape = WithW(MulAdd(bj, d, depth), direction.w * depth + bj.w);
  } else {
    const V4 s = Kind::Support(q->shape, Neg(d));
    const f32 t = Dot3(d, Sub(s, bj));
    q->onShape = Kind::ClosestPoint(q->shape, WithW(MulAdd(bj, d, t), direction.w * t + bj.w));
  }
  if (normalOut) *normalOut = UnitOr(Neg(TransformDir(*q->pose, d)), Neg(d));
  return true;
}

// ---- Best-first closest points -------------------------------------------------------------------

// One child of a searched node: the squared distance to its bounds (0 when
// they overlap the shape), or once searched the best of its subtree.
struct SMeshSearchEntry {
  f32 key;
  const u8* node;  // null once searched
  S_FLOAT_VECTOR4 onShape;
  S_FLOAT_VECTOR4 onMesh;
  bool found;  // searched and some triangle gave the points
};

// Stable: an entry moves forward only past strictly larger keys.
inline void SortSearchEntries(SMeshSearchEntry* entries, u32 count) {
  for (u32 i = 1; i < count; ++i) {
    const SMeshSearchEntry moving = entries[i];
    u32 j = i;
    for (; j > 0 && moving.key < entries[j - 1].key; --j) entries[j] = entries[j - 1];
    entries[j] = moving;
  }
}

// Branch and bound under an inner node: the subtree with the least key is
// expanded first, and entries whose key exceeds a searched result are
// pruned. False as soon as any triangle reached touches the shape; else the
// nearest pair found (result->found false when every leaf reached was empty).
template <typename Kind>
bool FindMeshClosestPoints(const SMeshWalk& search, SMeshSearchEntry* result, const u8* node,
                           const typename Kind::Shape& shape);

// One node of the search: an inner node best-first, a leaf by a scan of its
// triangles. False when a triangle touches the shape.
template <typename Kind>
bool SearchMeshNode(const SMeshWalk& search, const u8* node, const typename Kind::Shape& shape,
                    SMeshSearchEntry* result) {
  const SMeshNode record = ReadMeshNode(node);
  if (record.childCount != 0) return FindMeshClosestPoints<Kind>(search, result, node, shape);
  SMeshSeparation best;
  if (MeshLeafSeparation(search.view, record, search.mirror, &best, [&shape](auto* a, auto* b, const STriangle& t) {
        return Kind::SeparateTriangle(a, b, shape, t);
      }))
    return false;
  *result = {best.bestDistanceSq, nullptr, best.onShape, best.onMesh, best.found};
  return true;
}

template <typename Kind>
bool FindMeshClosestPoints(const SMeshWalk& search, SMeshSearchEntry* result, const u8* node,
                           const typename Kind::Shape& shape) {
  const SMeshNode record = ReadMeshNode(node);
  assert(record.childCount > 0 && record.childCount <= kMeshMaxChildren);
  SMeshSearchEntry entries[kMeshMaxChildren];
  u32 n = record.childCount;
  for (u32 i = 0; i < n; ++i) {
    SMeshSearchEntry& e = entries[i];
    e = {0.0f, MeshChild(node, record, i), {}, {}, false};
    if (Kind::SeparateBounds(&e.onShape, &e.onMesh, shape, ReadMeshNode(e.node).bounds))
      e.key = DistanceSq3(e.onShape, e.onMesh);
  }
  SortSearchEntries(entries, n);
  while (entries[0].node) {
    SMeshSearchEntry& first = entries[0];
    if (!SearchMeshNode<Kind>(search, first.node, shape, &first)) return false;
    first.node = nullptr;
    for (u32 i = 1; i < n; ++i)
      if (entries[i].key > first.key) {
        n = i;
        break;
      }
    SortSearchEntries(entries, n);
  }
  *result = entries[0];
  return true;
}

// ---- The entries -------------------------------------------------------------------------------------

template <typename Kind>
typename Kind::Shape IntoMeshFrame(const typename Kind::Shape& shape, const SMeshShape& mesh) {
  typename Kind::Shape local = shape;
  Kind::IntoMesh(&local, mesh);
  return local;
}

inline S_FLOAT_VECTOR4 MeshPointToWorld(const SMeshShape& mesh, const S_FLOAT_VECTOR4& p) {
  return cvec::AsPoint(cvec::TransformPoint(mesh.pose, p));
}

// The candidates of a contact or penetration query: a leaf root is scanned
// without a box test; a tree is walked when the root box overlaps.
template <typename Kind, typename Query>
void FillMeshQuery(Query* q, const typename Kind::Shape& shape, const SMeshShape& mesh,
                   void (*scan)(const SMeshWalk&, const SMeshNode&, Query*)) {
  q->shape = IntoMeshFrame<Kind>(shape, mesh);
  q->pose = &mesh.pose;
  SMeshWalk walk = StartMeshWalk(mesh);
  const SMeshNode root = ReadMeshNode(walk.view.root);
  if (root.childCount == 0) scan(walk, root, q);
  else if (Kind::OverlapBounds(q->shape, root.bounds)) CollectMeshCandidates<Kind>(&walk, walk.view.root, q, scan);
}

// ComputePenetration of a kind against a mesh.
template <typename Kind>
bool PenetrateMesh(S_FLOAT_VECTOR4* onShape, S_FLOAT_VECTOR4* onMesh, const typename Kind::Shape& shape,
                   const SMeshShape& mesh, S_FLOAT_VECTOR4* normal) {
  SMeshPenetrationQuery<typename Kind::Shape> q;
  FillMeshQuery<Kind>(&q, shape, mesh, ScanMeshPenetration<Kind>);
  if (!ReduceMeshPenetration<Kind>(&q, normal)) return false;
  *onShape = MeshPointToWorld(mesh, q.onShape);
  *onMesh = MeshPointToWorld(mesh, q.onMesh);
  return true;
}

// CollectContacts of a kind against a mesh: 0 or 1 contact.
template <typename Kind>
u32 CollectMeshContactSet(CollisionContactSet* set, const typename Kind::Shape& shape, const SMeshShape& mesh) {
  SMeshContactQuery<typename Kind::Shape> q;
  FillMeshQuery<Kind>(&q, shape, mesh, ScanMeshContacts<Kind>);
  return ReduceMeshContacts<Kind>(q, set) ? set->count : 0;
}

// ComputeSeparation of a kind against a mesh: false when a triangle touches
// the shape, and when no triangle was reached at all (empty leaves).
template <typename Kind>
bool SeparateMesh(S_FLOAT_VECTOR4* onShape, S_FLOAT_VECTOR4* onMesh, const typename Kind::Shape& shape,
                  const SMeshShape& mesh) {
  const typename Kind::Shape local = IntoMeshFrame<Kind>(shape, mesh);
  const SMeshWalk walk = StartMeshWalk(mesh);
  SMeshSearchEntry result;
  if (!SearchMeshNode<Kind>(walk, walk.view.root, local, &result) || !result.found) return false;
  *onShape = MeshPointToWorld(mesh, result.onShape);
  *onMesh = MeshPointToWorld(mesh, result.onMesh);
  return true;
}

// TestOverlap of a kind against a mesh.
template <typename Kind>
bool OverlapMesh(const typename Kind::Shape& shape, const SMeshShape& mesh) {
  SMeshOverlapQuery<typename Kind::Shape> q;
  q.shape = IntoMeshFrame<Kind>(shape, mesh);
  SMeshWalk walk = StartMeshWalk(mesh);
  const SMeshNode root = ReadMeshNode(walk.view.root);
  if (root.childCount == 0) return ScanMeshOverlap<Kind>(walk, root, q.shape);
  if (Kind::OverlapBounds(q.shape, root.bounds)) TestMeshTreeOverlap<Kind>(&walk, walk.view.root, &q);
  return q.hit != 0;
}

}  // namespace orgl
