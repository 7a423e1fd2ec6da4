/*
 * Gives collision shapes of eight kinds one interface by indexing tables of small routines with
 * the shape's kind, each routine working on its own member of the shared geometry record. A
 * creator checks its input, takes an element from the system's pool, constructs the shape there
 * and fills in the geometry before handing it out. Later changes of rotation, centre, size or
 * scale run under the shape's lock and put the shape on its world's dirty list when it was not yet
 * marked. Contact code asks for the points, ids and normal behind a feature key, and a count of 0
 * tells it that the key names nothing. Destroying a shape releases its collision data and returns
 * the element to the pool, so the system has to outlive its shapes.
 */
#include "engine/collision/shape.h"

#include <new>

#include "engine/collision/mesh.h"
#include "engine/collision/ray_cast.h"
#include "engine/collision/vector_ops.h"
#include "engine/core/system.h"

namespace orgl {

using namespace cvec;

namespace {

constexpr S_FLOAT_QUATERNION kIdentity{0.0f, 0.0f, 0.0f, 1.0f};

// The first of x, y, z that is not 1.0; 1.0 when all are.
f32 FirstNotOne(const V4& v) {
  // For example (1, 3, 2) gives 3 and (1, 1, 2) gives 2. A value of exactly 1.0 counts as a
  // component that was left alone.
  if (v.x != 1.0f) return v.x;
  if (v.y != 1.0f) return v.y;
  return v.z;
}

V4 MeanOfVertices(const STriangle& t) { return Scale(Add(Add(t.v[0], t.v[1]), t.v[2]), 1.0f / 3.0f); }

// The translation is row 3 of the pose, the same row that MoveMesh writes.
V4 PosePosition(const SMeshShape& m, f32 w) { return {m.pose.m[3][0], m.pose.m[3][1], m.pose.m[3][2], w}; }

// ---- Kind routines on the geometry --------------------------------------------------------------

void ScaleBox(UShapeGeometry* g, const V4& s) {
  V4& h = g->box.halfExtents;
  h = {h.x * s.x, h.y * s.y, h.z * s.z, h.w * s.w};
}
// A sphere has one radius, so one factor is picked from the vector: (1, 2, 1) doubles the radius,
// and so does (2, 3, 1), where y is not looked at.
void ScaleSphere(UShapeGeometry* g, const V4& s) { g->sphere.radius *= FirstNotOne(s); }
// Cylinder and capsule share this record. Their axis starts out along local y, so y scales the
// length and x the radius, with z used when x is 1: (1, 3, 2) triples the half length and doubles
// the radius.
void ScaleRound(UShapeGeometry* g, const V4& s) {
  g->capsule.radius *= s.x != 1.0f ? s.x : s.z;
  g->capsule.halfLength *= s.y;
}
void ScaleTriangle(UShapeGeometry* g, const V4& s) { TriangleScale(&g->triangle, s); }
void ScaleMesh(UShapeGeometry* g, const V4& s) { MeshScale(&g->mesh, s); }
// The scale is applied to the map the shape points to, not to something the shape holds itself, so
// the shape's record has to be refreshed from the map afterwards.
void ScaleHeightMap(UShapeGeometry* g, const V4& s) {
  HeightMapScale(g->heightMap.map, s);
  HeightMapRefreshShape(&g->heightMap);
}

// Used for spheres and height maps: the quaternion is still recorded in m_rotation, but their
// geometry does not turn.
void RotateNothing(UShapeGeometry*, const S_FLOAT_QUATERNION&) {}
void RotateBox(UShapeGeometry* g, const S_FLOAT_QUATERNION& q) { BoxSetRotation(&g->box, q); }
void RotateRound(UShapeGeometry* g, const S_FLOAT_QUATERNION& q) { CapsuleSetRotation(&g->capsule, q); }
void RotateTriangle(UShapeGeometry* g, const S_FLOAT_QUATERNION& q) { TriangleSetRotation(&g->triangle, q); }
void RotateHull(UShapeGeometry* g, const S_FLOAT_QUATERNION& q) { HullSetRotation(&g->mesh, q); }
void RotateMesh(UShapeGeometry* g, const S_FLOAT_QUATERNION& q) { MeshSetRotation(&g->mesh, q); }

// Comparing squares avoids the square root; a point exactly on the surface counts as inside.
bool SphereContains(const V4& p, const UShapeGeometry& g) {
  return LengthSq3(Sub(p, g.sphere.centre)) <= g.sphere.radius * g.sphere.radius;
}

// Reading through the box member works for all four kinds only while their records keep the centre
// at the same offset. The centre is stored with w 0 and handed out as a point with w 1.
V4 CentreOf(const UShapeGeometry& g) { return WithW(g.box.centre, 1.0f); }  // box, sphere, cylinder, capsule
void MoveCentre(UShapeGeometry* g, const V4& p) { g->box.centre = WithW(p, 0.0f); }

V4 TriangleCentre(const UShapeGeometry& g) { return WithW(MeanOfVertices(g.triangle), 1.0f); }
// The centre of a triangle is the mean of its vertices, so moving it adds one shift to all three:
// mean (1, 0, 0) and target (4, 0, 0) give a shift of 3 along x. The plane depends on the position
// and must be rebuilt afterwards.
void MoveTriangle(UShapeGeometry* g, const V4& p) {
  const V4 shift = Sub(WithW(p, 0.0f), MeanOfVertices(g->triangle));
  for (V4& v : g->triangle.v) v = Add(v, shift);
  UpdateTrianglePlane(&g->triangle);
}
V4 MeshCentre(const UShapeGeometry& g) { return PosePosition(g.mesh, 1.0f); }
// Only the translation row is written, so whatever orientation and scale the upper rows hold
// survives the move.
void MoveMesh(UShapeGeometry* g, const V4& p) {
  S_FLOAT_MATRIX44& pose = g->mesh.pose;
  pose.m[3][0] = p.x;
  pose.m[3][1] = p.y;
  pose.m[3][2] = p.z;
  pose.m[3][3] = 1.0f;
}
V4 HeightMapCentre(const UShapeGeometry& g) { return HeightMapGetCenter(g.heightMap); }
void MoveHeightMap(UShapeGeometry* g, const V4& p) { HeightMapSetCenter(&g->heightMap, WithW(p, 0.0f)); }

V4 BoxExtents(const UShapeGeometry& g) { return g.box.halfExtents; }
V4 SphereExtents(const UShapeGeometry& g) { return {g.sphere.radius, g.sphere.radius, g.sphere.radius, 0.0f}; }
// The y value is half the axis segment and leaves out a capsule's round ends: half length 1 with
// radius 0.5 gives y 1, although the surface reaches 1.5 along the axis.
V4 RoundExtents(const UShapeGeometry& g) {
  return {g.capsule.radius, g.capsule.halfLength, g.capsule.radius, 0.0f};
}
// No size is stored for a triangle. SizeTriangle takes its argument as a scale factor, for which
// ones are the neutral value.
V4 TriangleExtents(const UShapeGeometry&) { return {1.0f, 1.0f, 1.0f, 0.0f}; }
V4 HullExtents(const UShapeGeometry& g) { return HullGetExtents(g.mesh); }
V4 MeshExtents(const UShapeGeometry& g) { return MeshGetExtents(g.mesh); }
// The component order is half the X extent, half the Z extent, then half the height range, so
// heights from 2 to 10 give 4 in z, not in y.
V4 HeightMapExtents(const UShapeGeometry& g) {
  const SHeightMapShape& h = g.heightMap;
  return {h.extentX / 2.0f, h.extentZ / 2.0f, (h.maxHeight - h.minHeight) / 2.0f, 0.0f};
}

void SizeBox(UShapeGeometry* g, const V4& v) { g->box.halfExtents = v; }
// Here the value replaces the radius instead of multiplying it: (1, 0.5, 1) sets 0.5, while (1, 1,
// 1) leaves the radius as it was.
void SizeSphere(UShapeGeometry* g, const V4& v) {
  const f32 radius = FirstNotOne(v);
  if (radius != 1.0f) g->sphere.radius = radius;
}
// Sets absolute values where ScaleRound multiplies, with the same choice between x and z: (1, 2,
// 0.5) gives half length 2 and radius 0.5.
void SizeRound(UShapeGeometry* g, const V4& v) {
  g->capsule.radius = v.x != 1.0f ? v.x : v.z;
  g->capsule.halfLength = v.y;
}
void SizeTriangle(UShapeGeometry* g, const V4& v) { TriangleScale(&g->triangle, v); }
void SizeNothing(UShapeGeometry*, const V4&) {}

// Binds a record routine to the geometry member it reads.
#define TALV_CONTAINS(Name, Member, Routine) \
  bool Name(const V4& p, const UShapeGeometry& g) { return Routine(g.Member, p); }
// Cylinder and capsule both bind the capsule member, and hull and mesh both bind the mesh member,
// so the kind alone decides which routine interprets the shared record.
TALV_CONTAINS(BoxContains, box, BoxContainsPoint)
TALV_CONTAINS(CylinderContains, capsule, CylinderContainsPoint)
TALV_CONTAINS(CapsuleContains, capsule, CapsuleContainsPoint)
TALV_CONTAINS(TriangleContains, triangle, TriangleContainsPoint)
TALV_CONTAINS(HullContains, mesh, HullContainsPoint)
TALV_CONTAINS(MeshContains, mesh, MeshContainsPoint)
TALV_CONTAINS(HeightMapContains, heightMap, HeightMapContainsPoint)
#undef TALV_CONTAINS

#define TALV_BOUNDS(Name, Member, Routine) \
  void Name(SBoundingBox* out, const UShapeGeometry& g) { Routine(out, g.Member); }
TALV_BOUNDS(BoxBounds, box, BoxGetBounds)
TALV_BOUNDS(SphereBounds, sphere, SphereGetBounds)
TALV_BOUNDS(CylinderBounds, capsule, CylinderGetBounds)
TALV_BOUNDS(CapsuleBounds, capsule, CapsuleGetBounds)
TALV_BOUNDS(TriangleBounds, triangle, TriangleGetBounds)
TALV_BOUNDS(HullBounds, mesh, HullGetBounds)
TALV_BOUNDS(MeshBounds, mesh, MeshGetBounds)
TALV_BOUNDS(HeightMapBounds, heightMap, HeightMapGetBounds)
#undef TALV_BOUNDS

#define TALV_RAY(Name, Member, Routine)                                                                \
  bool Name(V4* point, V4* normal, const UShapeGeometry& g, const SRay& ray, const void* options) {  \
    return Routine(point, normal, g.Member, ray, options);                                           \
  }
TALV_RAY(BoxRay, box, BoxRayCast)
TALV_RAY(SphereRay, sphere, SphereRayCast)
TALV_RAY(CylinderRay, capsule, CylinderRayCast)
TALV_RAY(CapsuleRay, capsule, CapsuleRayCast)
TALV_RAY(TriangleRay, triangle, TriangleRayCast)
TALV_RAY(HullRay, mesh, HullRayCast)
TALV_RAY(MeshRay, mesh, MeshRayCast)
TALV_RAY(HeightMapRay, heightMap, HeightMapRayCast)
#undef TALV_RAY

// ---- Contact features by kind ----------------------------------------------------------------------

u32 SetPoints(SContactFeature* f, u32 count) {
  f->count = count;
  return count;
}

// A corner is named by a mask with a plus or minus bit for each axis. The key holds such masks
// directly for edges and vertices, and a face index for faces. Edges and vertices leave the normal
// zero.
u32 BoxFeature(SContactFeature* f) {
  const SBoxShape& box = f->shape->m_geometry.box;
  u32 masks[4];
  u32 count;
  f->normal = {0.0f, 0.0f, 0.0f, 0.0f};
  switch (FeatureKind(f->key)) {
    case eFEATURE_FACE: {
      const u32 face = FeatureIndex(f->key);
      BoxFaceCornerMasks(face, masks);
      // A zero first mask stands for a face index without corners. The count of 0 then skips both
      // loops below, and the caller gets no points and a zero normal.
      count = masks[0] ? 4 : 0;
      // The face the corner table took: the one all four corners share.
      const u32 shared = masks[0] & masks[1] & masks[2] & masks[3];
      // The four corners of a face vary along two axes and agree on the third, so the common bit
      // names the face's axis and side: the plus bit gives the axis itself, the minus bit its
      // negative.
      for (int k = 0; k < 3 && count; ++k) {
        if (shared & BoxPlusBit(k)) f->normal = UnitOr(box.axis[k], UnitAxis(k));
        else if (shared & BoxMinusBit(k)) f->normal = Neg(UnitOr(box.axis[k], UnitAxis(k)));
      }
      break;
    }
    case eFEATURE_EDGE:
      masks[0] = FeatureFirst(f->key);
      masks[1] = FeatureSecond(f->key);
      count = 2;
      break;
    default:
      masks[0] = FeatureFirst(f->key);
      count = 1;
      break;
  }
  // The id is the corner's own mask, not its position in the list, so a corner keeps its id
  // whether it is reached through a face, an edge or a vertex key.
  for (u32 i = 0; i < count; ++i) {
    f->points[i] = BoxCornerPoint(box, masks[i]);
    f->ids[i] = static_cast<u16>(masks[i]);
  }
  f->radius = 0.0f;
  return SetPoints(f, count);
}

// The point is the centre, not a surface point; the user of the feature has to add the radius. The
// key is not read, as a sphere has just this one feature.
u32 SphereFeature(SContactFeature* f) {
  const SSphereShape& s = f->shape->m_geometry.sphere;
  f->points[0] = AsPoint(s.centre);
  f->ids[0] = 0;
  f->normal = {0.0f, 0.0f, 0.0f, 0.0f};
  f->radius = s.radius;
  return SetPoints(f, 1);
}

// Points lie on the axis, at the ends of the segment, and the radius carries the distance to the
// surface. An edge key gives both ends, other keys a single one.
u32 RoundFeature(SContactFeature* f) {
  const SCapsuleShape& c = f->shape->m_geometry.capsule;
  f->normal = {0.0f, 0.0f, 0.0f, 0.0f};
  f->radius = c.radius;
  if (FeatureKind(f->key) == eFEATURE_EDGE) {
    f->points[0] = AsPoint(CapsuleEndPoint(c, false));
    f->points[1] = AsPoint(CapsuleEndPoint(c, true));
    f->ids[0] = 0;
    f->ids[1] = 1;
    return SetPoints(f, 2);
  }
  // Just the low byte selects the end, zero for the first and nonzero for the second, while the id
  // keeps the low 16 bits of the value.
  const u32 end = FeatureFirst(f->key);
  f->points[0] = AsPoint(CapsuleEndPoint(c, (end & 0xFF) != 0));
  f->ids[0] = static_cast<u16>(end);
  return SetPoints(f, 1);
}

// The key is not read: whichever feature is asked for, the answer is the centroid with a zero
// normal.
u32 TriangleFeature(SContactFeature* f) {
  f->points[0] = AsPoint(MeanOfVertices(f->shape->m_geometry.triangle));
  f->ids[0] = 0;
  f->normal = {0.0f, 0.0f, 0.0f, 0.0f};
  f->radius = 0.0f;
  return SetPoints(f, 1);
}

// Vertices by number through the pose, with a check per number.
template <typename Has, typename Vertex>
u32 PosedVertices(SContactFeature* f, const SMeshShape& m, const u32* ids, u32 count, Has has, Vertex vertex) {
  // Each number is checked before its vertex is read, since the key may hold numbers outside the
  // data. Points written before a bad number stay in the arrays, so only the count tells what is
  // valid.
  for (u32 i = 0; i < count; ++i) {
    if (!has(ids[i])) return SetPoints(f, 0);
    f->points[i] = AsPoint(PoseTransformPoint(m.pose, vertex(ids[i])));
    f->ids[i] = static_cast<u16>(ids[i]);
  }
  return SetPoints(f, count);
}

// The plane's w is a distance, not part of the direction, and is cleared before the transform.
V4 PosedNormal(const SMeshShape& m, const V4& plane) {
  const V4 n = WithW(plane, 0.0f);
  return UnitOr(PoseTransformDirection(m.pose, n), n);
}

// A face can be named by its index in the hull or by three vertex numbers packed into the key.
// Both forms fill ids and go on to the shared code after the switch, while edges and vertices
// return early with a zero normal.
u32 HullFeature(SContactFeature* f) {
  const SMeshShape& m = f->shape->m_geometry.mesh;
  const SHullView hull = GetHullView(m.data);
  const auto has = [&](u32 i) { return i < hull.vertexCount; };
  const auto vertex = [&](u32 i) { return HullVertex(hull, i); };
  f->normal = {0.0f, 0.0f, 0.0f, 0.0f};
  f->radius = 0.0f;
  u32 ids[3];
  switch (FeatureKind(f->key)) {
    case eFEATURE_FACE: {
      const u32 face = FeatureIndex(f->key);
      // The index comes from the key and has to be checked before the face's vertex numbers are
      // read from the data.
      if (face >= hull.faceCount) return SetPoints(f, 0);
      u16 index[3];
      HullFaceIndices(hull, face, index);
      for (int k = 0; k < 3; ++k) ids[k] = index[k];
      break;
    }
    case eFEATURE_HULL_FACE:
      for (int k = 0; k < 3; ++k) ids[k] = FeatureHullVertex(f->key, k);
      break;
    case eFEATURE_EDGE:
      ids[0] = FeatureFirst(f->key);
      ids[1] = FeatureSecond(f->key);
      return PosedVertices(f, m, ids, 2, has, vertex);
    default:
      ids[0] = FeatureFirst(f->key);
      return PosedVertices(f, m, ids, 1, has, vertex);
  }
  // This call has to come first because it checks the three numbers; the vertices are read again
  // below without a check.
  if (PosedVertices(f, m, ids, 3, has, vertex) == 0) return 0;
  // The plane is built from unposed vertices and its normal posed afterwards. The order of the ids
  // therefore matters, not just which vertices they are.
  STriangle t{{vertex(ids[0]), vertex(ids[1]), vertex(ids[2])}, {}};
  UpdateTrianglePlane(&t);
  f->normal = PosedNormal(m, t.plane);
  return 3;
}

u32 MeshFeature(SContactFeature* f) {
  const SMeshShape& m = f->shape->m_geometry.mesh;
  const SMeshView mesh = GetMeshView(m);
  const auto has = [&](u32 i) { return MeshHasVertex(mesh, i); };
  const auto vertex = [&](u32 i) { return MeshVertex(mesh, i); };
  f->normal = {0.0f, 0.0f, 0.0f, 0.0f};
  f->radius = 0.0f;
  u32 ids[2];
  switch (FeatureKind(f->key)) {
    case eFEATURE_FACE: {
      const u32 t = FeatureIndex(f->key);
      // The triangle number is checked before the triangle is assembled. Its corners and plane are
      // then in mesh space, and both are taken through the pose below.
      if (!MeshHasTriangle(mesh, t)) return SetPoints(f, 0);
      STriangle triangle;
      u16 index[3];
      MeshAssembleTriangle(mesh, t, false, &triangle, index);
      for (int k = 0; k < 3; ++k) {
        f->points[k] = AsPoint(PoseTransformPoint(m.pose, triangle.v[k]));
        f->ids[k] = index[k];
      }
      f->normal = PosedNormal(m, triangle.plane);
      return SetPoints(f, 3);
    }
    case eFEATURE_EDGE:
      ids[0] = FeatureFirst(f->key);
      ids[1] = FeatureSecond(f->key);
      return PosedVertices(f, m, ids, 2, has, vertex);
    default:
      ids[0] = FeatureFirst(f->key);
      return PosedVertices(f, m, ids, 1, has, vertex);
  }
}

u32 HeightMapFeature(SContactFeature* f) {
  SHeightMapCellTriangle record{};
  // The shift binds tighter than the mask, so bits 8 to 32 of the key are the cell (25 bits) and
  // bits 33 to 36 the type. A key of 5 << 8 | 2 << 33, computed in 64 bits, gives cell 5 and type
  // 2.
  record.cell = f->key >> 8 & 0x1FFFFFF;
  record.type = static_cast<i32>(f->key >> 33 & 0xF);
  HeightMapGetCellTriangle(f->shape->m_geometry.heightMap.map, &record);
  // Four corners are reported whatever the type, as the map returns them and without a pose. Their
  // ids are positions within the cell, so they are unique only together with the key.
  for (int k = 0; k < 4; ++k) {
    f->points[k] = AsPoint(record.corners[k]);
    f->ids[k] = static_cast<u16>(k);
  }
  f->normal = record.normal;
  f->radius = 0.0f;
  return SetPoints(f, 4);
}

// ---- Pool --------------------------------------------------------------------------------------------

constexpr u64 kBlockHeaderSize = (sizeof(SShapePoolBlock) + 15) & ~u64{15};
// Rounds up to a multiple of 16, so 200 becomes 208 and 208 stays. With the header rounded the
// same way and the block allocated on a 16-byte boundary, each element is 16-byte aligned too.
constexpr u64 kShapeStride = (sizeof(CCollisionShape) + 15) & ~u64{15};

// Widening the stride first keeps the product from wrapping in 32 bits for large blocks.
u8* ElementAt(const SShapePoolBlock* block, u32 i) { return block->elements + u64{block->stride} * i; }

// Needs the pool lock. The neighbours are joined before the block's own links are overwritten.
// Keeping a block with free elements in front lets the next allocation find it without walking
// past full ones.
void MoveToFront(SShapePool* pool, SShapePoolBlock* block) {
  if (pool->first == block) return;
  if (block->previous) block->previous->next = block->next;
  if (block->next) block->next->previous = block->previous;
  block->previous = nullptr;
  block->next = pool->first;
  if (pool->first) pool->first->previous = block;
  pool->first = block;
}

// Constructs a shape of the kind in a pool element; geometry left to fill.
CCollisionShape* NewShape(CCollisionSystem* system, EShapeKind kind) {
  // Returns null when there is no system or no memory, which each creator passes on to its caller.
  // The new shape already has a reference count of 1.
  if (!system) return nullptr;
  void* element = AllocatePoolElement(system);
  return element ? new (element) CCollisionShape(kind, system) : nullptr;
}

CCollisionShape* NewRound(CCollisionSystem* system, EShapeKind kind, const V4& centre, const S_FLOAT_QUATERNION& q,
                          f32 halfLength, f32 radius) {
  CCollisionShape* shape = NewShape(system, kind);
  if (!shape) return nullptr;
  // The axis starts along y and SetRotation turns it from there, which is why the y component
  // stands for the length in the scale and size routines.
  shape->m_geometry.capsule = {WithW(centre, 0.0f), {0.0f, 1.0f, 0.0f, 0.0f}, halfLength, radius};
  shape->SetRotation(q);
  return shape;
}

CCollisionShape* NewPosed(CCollisionSystem* system, EShapeKind kind, CCollisionData* data, const V4& position,
                          const S_FLOAT_QUATERNION& q, f32 scale, bool mirror) {
  // The data is checked before an element is taken, so rejected or null data leaves the pool
  // untouched.
  const bool sound = data && (kind == eSHAPE_CONVEX_HULL ? ValidateHullData(data->Bytes(), data->Size())
                                                         : ValidateMeshData(data->Bytes(), data->Size()));
  if (!sound) return nullptr;
  CCollisionShape* shape = NewShape(system, kind);
  if (!shape) return nullptr;
  // The geometry is set up from the data's bytes, so the shape takes its own reference to keep
  // them alive; the destructor gives it back. SetRotation comes last because it works on the pose
  // prepared here.
  InitMeshShape(&shape->m_geometry.mesh, kind == eSHAPE_CONVEX_HULL, data->Bytes(), data->Size(), position, scale,
                mirror);
  AddResourceRef(data);
  shape->m_data = data;
  shape->SetRotation(q);
  return shape;
}

}  // namespace

// ---- Tables ------------------------------------------------------------------------------------------------

const ShapeScaleFn kShapeScale[kShapeKindCount] = {ScaleBox,      ScaleSphere, ScaleRound, ScaleRound,
                                                   ScaleTriangle, ScaleMesh,   ScaleMesh,  ScaleHeightMap};
// The tables are indexed by the shape kind without a range check, in the order box, sphere,
// cylinder, capsule, triangle, hull, mesh, height map. A new kind needs an entry at the same place
// in each table; an entry left off the end would be a null function pointer.
const ShapeSetRotationFn kShapeSetRotation[kShapeKindCount] = {RotateBox,      RotateNothing, RotateRound,
                                                               RotateRound,    RotateTriangle, RotateHull,
                                                               RotateMesh,     RotateNothing};
const ShapeContainsPointFn kShapeContainsPoint[kShapeKindCount] = {
    BoxContains, SphereContains, CylinderContains, CapsuleContains,
    TriangleContains, HullContains, MeshContains, HeightMapContains};
const ShapeGetBoundsFn kShapeGetBounds[kShapeKindCount] = {BoxBounds,      SphereBounds, CylinderBounds, CapsuleBounds,
                                                           TriangleBounds, HullBounds,   MeshBounds,     HeightMapBounds};
const ShapeRayCastFn kShapeRayCast[kShapeKindCount] = {BoxRay,      SphereRay, CylinderRay, CapsuleRay,
                                                       TriangleRay, HullRay,   MeshRay,     HeightMapRay};
const ShapeGetCenterFn kShapeGetCenter[kShapeKindCount] = {CentreOf,       CentreOf,   CentreOf,   CentreOf,
                                                           TriangleCentre, MeshCentre, MeshCentre, HeightMapCentre};
const ShapeSetCenterFn kShapeSetCenter[kShapeKindCount] = {MoveCentre,   MoveCentre, MoveCentre, MoveCentre,
                                                           MoveTriangle, MoveMesh,   MoveMesh,   MoveHeightMap};
const ShapeGetExtentsFn kShapeGetExtents[kShapeKindCount] = {BoxExtents,      SphereExtents, RoundExtents,
                                                             RoundExtents,    TriangleExtents, HullExtents,
                                                             MeshExtents,     HeightMapExtents};
// Hulls, meshes and height maps ignore a size; Scale is the call that resizes them.
const ShapeSetSizeFn kShapeSetSize[kShapeKindCount] = {SizeBox,      SizeSphere,  SizeRound,   SizeRound,
                                                       SizeTriangle, SizeNothing, SizeNothing, SizeNothing};
const ShapeGetContactFeatureFn kShapeGetContactFeature[kShapeKindCount] = {
    BoxFeature, SphereFeature, RoundFeature, RoundFeature, TriangleFeature, HullFeature, MeshFeature, HeightMapFeature};

// The caller sets shape and key first; the routine for the kind fills in points, ids, normal,
// radius and count.
u32 GetContactFeature(SContactFeature* feature) { return kShapeGetContactFeature[feature->shape->m_kind](feature); }

// ---- Dirty list ---------------------------------------------------------------------------------------------

bool QueueDirtyShape(SDirtyShapeList* list, CCollisionShape* shape) {
  // Several threads may queue at once: each claims an index by raising count with
  // compare-exchange. A failed exchange reloads index, and the capacity is tested again. With
  // capacity 4 and count 3, one of two threads gets slot 3 and the other sees 4, sets overflowed
  // and returns false.
  u64 index = list->count.load(std::memory_order_relaxed);
  do {
    if (index >= list->capacity) {
      list->overflowed.store(true, std::memory_order_relaxed);
      return false;
    }
  } while (!list->count.compare_exchange_weak(index, index + 1, std::memory_order_acq_rel));
  // The slot is filled after count was raised, so count by itself does not show that the entry has
  // been written.
  list->shapes[index] = shape;
  return true;
}

// Reuses the most recently freed slot if it still lies below count; otherwise the slot stays on
// the free stack and the shape goes to the end. The free stack is changed without atomics, so
// calls must not overlap, unlike those to QueueDirtyShape.
bool AppendDirtyShape(SDirtyShapeList* list, CCollisionShape* shape) {
  if (list->freeCount > 0) {
    const u64 slot = list->freeSlots[list->freeCount - 1];
    if (slot < list->count.load(std::memory_order_relaxed)) {
      --list->freeCount;
      list->shapes[slot] = shape;
      return true;
    }
  }
  return QueueDirtyShape(list, shape);
}

// ---- Shape -----------------------------------------------------------------------------------------------------

CCollisionShape::CCollisionShape(EShapeKind kind, CCollisionSystem* system) : m_kind(kind), m_system(system) {
  // The creator's caller owns this first reference. The creator then fills in the geometry member
  // for its kind.
  m_refCount = 1;
  m_geometry.mesh = {};
}

CCollisionShape::~CCollisionShape() {
  if (m_data) ReleaseResourceRef(m_data);
}

// The system pointer is copied first because the members are gone once the destructor has run. The
// pool then reuses the element's first bytes for its free list.
void CCollisionShape::Destroy() {
  CCollisionSystem* system = m_system;
  this->~CCollisionShape();
  ReleasePoolElement(system, this);
}

// Queues the shape only when the flag goes from 0 to 1, so repeated updates add one entry until
// the flag is cleared. Without a world or list the shape is just marked. The flag is set even if
// the list was full, in which case overflowed is the only trace.
template <typename Update>
void CCollisionShape::LockedUpdate(Update update) {
  CSpinLockGuard guard(m_lock);
  update();
  if (m_dirty == 0 && m_world && m_dirtyList) QueueDirtyShape(m_dirtyList, this);
  m_dirty = 1;
}

// The quaternion and the geometry change under one lock, so they stay in step. The routine
// receives the full new rotation, not a difference from the old one.
void CCollisionShape::SetRotation(const S_FLOAT_QUATERNION& q) {
  LockedUpdate([&] {
    m_rotation = q;
    kShapeSetRotation[m_kind](&m_geometry, q);
  });
}

void CCollisionShape::SetCenter(const V4& p) {
  LockedUpdate([&] { kShapeSetCenter[m_kind](&m_geometry, p); });
}

// The shape is marked dirty even for the kinds whose size routine does nothing.
void CCollisionShape::SetSize(const V4& v) {
  LockedUpdate([&] { kShapeSetSize[m_kind](&m_geometry, v); });
}

void CCollisionShape::Scale(const V4& s) {
  LockedUpdate([&] { kShapeScale[m_kind](&m_geometry, s); });
}

// This and the other queries below read the geometry without taking the shape's lock, so they must
// not run while another thread updates the shape.
void CCollisionShape::GetBounds(SBoundingBox* out) const { kShapeGetBounds[m_kind](out, m_geometry); }

bool CCollisionShape::ContainsPoint(const V4& p) const { return kShapeContainsPoint[m_kind](p, m_geometry); }

bool CCollisionShape::RayCast(V4* point, V4* normal, const SRay& ray, const void* options) const {
  return kShapeRayCast[m_kind](point, normal, m_geometry, ray, options);
}

V4 CCollisionShape::GetCenter() const { return kShapeGetCenter[m_kind](m_geometry); }

V4 CCollisionShape::GetExtents() const { return kShapeGetExtents[m_kind](m_geometry); }

// Uses the same queue condition as LockedUpdate but takes no lock, so the caller has to keep
// updates away. Passing 0 clears the mark, and the next update can queue the shape again.
void SetDirty(CCollisionShape* shape, u8 flag) {
  if (flag && !shape->m_dirty && shape->m_world && shape->m_dirtyList) QueueDirtyShape(shape->m_dirtyList, shape);
  shape->m_dirty = flag;
}

// ---- System and pool ---------------------------------------------------------------------------------------------

CCollisionSystem* CreateCollisionSystem(IMemoryAllocator* allocator, u64 elementsPerBlock) {
  if (!allocator) allocator = g_pSystem ? g_pSystem->GetDeviceHeap() : nullptr;
  // Block capacities and free-list links are 32-bit, so a larger count would be cut off:
  // 0x100000000 would become a capacity of 0. No block is allocated here; the first shape brings
  // one in.
  if (!allocator || elementsPerBlock == 0 || elementsPerBlock > 0xFFFFFFFFu) return nullptr;
  CCollisionSystem* system = NewObject<CCollisionSystem>(allocator, kAllocTagCollision);
  if (!system) return nullptr;
  system->m_refCount = 1;
  system->m_allocator = allocator;
  system->m_pool.elementsPerBlock = elementsPerBlock;
  system->m_pool.stride = kShapeStride;
  return system;
}

// Blocks are freed whole, without running the destructors of shapes still in them, so shapes must
// be released first or their data references stay counted. Each next pointer is read before its
// block is freed.
void CCollisionSystem::Destroy() {
  IMemoryAllocator* allocator = m_allocator;
  for (SShapePoolBlock* block = m_pool.first; block;) {
    SShapePoolBlock* next = block->next;
    allocator->Free(block);
    block = next;
  }
  DeleteObject(allocator, this);
}

// Takes an element from the first block that has one free, and adds a block when all are full. The
// lock is held throughout, the block allocation included. Returns null if that allocation fails.
void* AllocatePoolElement(CCollisionSystem* system) {
  SShapePool& pool = system->m_pool;
  CSpinLockGuard guard(pool.lock);
  SShapePoolBlock* block = pool.first;
  while (block && block->freeCount == 0) block = block->next;
  if (block) {
    MoveToFront(&pool, block);
  } else {
    const S_ALLOCATION_INFO info = AllocInfo(kAllocTagCollision);
    const u64 bytes = kBlockHeaderSize + pool.elementsPerBlock * pool.stride;
    u8* memory = static_cast<u8*>(system->m_allocator->AllocAligned(bytes, 16, &info));
    if (!memory) return nullptr;
    block = new (memory) SShapePoolBlock{};
    block->elements = memory + kBlockHeaderSize;
    block->capacity = static_cast<u32>(pool.elementsPerBlock);
    block->stride = static_cast<u32>(pool.stride);
    // The free list lives inside the unused elements: the first four bytes of each hold the index
    // of the next. With capacity 3 the links are 1, 2, 3; the final 3 is out of range but not
    // followed, as freeCount reaches 0 first.
    for (u32 i = 0; i < block->capacity; ++i) {
      const u32 next = i + 1;
      std::memcpy(ElementAt(block, i), &next, sizeof next);
    }
    block->firstFree = 0;
    block->freeCount = block->capacity;
    block->next = pool.first;
    if (pool.first) pool.first->previous = block;
    pool.first = block;
  }
  // Pops the head of the list: in a fresh block element 0 is handed out and firstFree becomes 1.
  // The link has to be read now, before a shape is constructed over it.
  u8* element = ElementAt(block, block->firstFree);
  std::memcpy(&block->firstFree, element, sizeof block->firstFree);
  --block->freeCount;
  return element;
}

// The shape's destructor must have run already, as the free link overwrites its first bytes. An
// address that is not the start of an element in some block is ignored. Blocks that become empty
// stay in the list for reuse.
void ReleasePoolElement(CCollisionSystem* system, void* element) {
  SShapePool& pool = system->m_pool;
  CSpinLockGuard guard(pool.lock);
  const uptr address = reinterpret_cast<uptr>(element);
  for (SShapePoolBlock* block = pool.first; block; block = block->next) {
    const uptr start = reinterpret_cast<uptr>(block->elements);
    const uptr size = uptr{block->capacity} * block->stride;
    if (address < start || address >= start + size || (address - start) % block->stride != 0) continue;
    const u32 index = static_cast<u32>((address - start) / block->stride);
    // Pushes the element on the front of the list, so it is the next one its block hands out. With
    // firstFree 4, releasing element 2 stores 4 in it and makes firstFree 2.
    std::memcpy(element, &block->firstFree, sizeof block->firstFree);
    block->firstFree = index;
    ++block->freeCount;
    return;
  }
}

// ---- Creators -------------------------------------------------------------------------------------------------------

CCollisionShape* CreateSphereShape(CCollisionSystem* system, const SSphereShape& description) {
  CCollisionShape* shape = NewShape(system, eSHAPE_SPHERE);
  if (!shape) return nullptr;
  shape->m_geometry.sphere = description;
  // Leaves the sphere's geometry alone, but records the rotation and marks the shape dirty.
  shape->SetRotation(kIdentity);
  return shape;
}

CCollisionShape* CreateBoxShape(CCollisionSystem* system, const V4& centre, const S_FLOAT_QUATERNION& rotation,
                                const V4& halfExtents) {
  CCollisionShape* shape = NewShape(system, eSHAPE_BOX);
  if (!shape) return nullptr;
  // The box is set up unrotated, and the real rotation goes through SetRotation so that m_rotation
  // and the box axes get the same value.
  BoxInitRotation(&shape->m_geometry.box, centre, kIdentity, halfExtents);
  shape->SetRotation(rotation);
  return shape;
}

CCollisionShape* CreateCylinderShape(CCollisionSystem* system, const V4& centre, const S_FLOAT_QUATERNION& rotation,
                                     f32 halfLength, f32 radius) {
  return NewRound(system, eSHAPE_CYLINDER, centre, rotation, halfLength, radius);
}

CCollisionShape* CreateCapsuleShape(CCollisionSystem* system, const V4& centre, const S_FLOAT_QUATERNION& rotation,
                                    f32 halfLength, f32 radius) {
  return NewRound(system, eSHAPE_CAPSULE, centre, rotation, halfLength, radius);
}

CCollisionShape* CreateTriangleShape(CCollisionSystem* system, const V4& p0, const V4& p1, const V4& p2) {
  CCollisionShape* shape = NewShape(system, eSHAPE_TRIANGLE);
  if (!shape) return nullptr;
  STriangle& t = shape->m_geometry.triangle;
  t.v[0] = WithW(p0, 0.0f);
  t.v[1] = WithW(p1, 0.0f);
  t.v[2] = WithW(p2, 0.0f);
  // The plane is derived from the vertices, so all three must be stored before this call.
  UpdateTrianglePlane(&t);
  // The vertices already carry the placement; the rotation is only recorded.
  shape->m_rotation = kIdentity;
  return shape;
}

CCollisionShape* CreateHullShape(CCollisionSystem* system, CCollisionData* data, const V4& position,
                                 const S_FLOAT_QUATERNION& rotation, f32 scale) {
  return NewPosed(system, eSHAPE_CONVEX_HULL, data, position, rotation, scale, false);
}

CCollisionShape* CreateMeshShape(CCollisionSystem* system, CCollisionData* data, const V4& position,
                                 const S_FLOAT_QUATERNION& rotation, f32 scale, bool mirror) {
  return NewPosed(system, eSHAPE_TRIANGLE_MESH, data, position, rotation, scale, mirror);
}

CCollisionShape* CreateHeightMapShape(CCollisionSystem* system, CHeightMapCollision* map) {
  if (!map) return nullptr;
  CCollisionShape* shape = NewShape(system, eSHAPE_HEIGHT_MAP);
  if (!shape) return nullptr;
  shape->m_geometry.heightMap = {};
  shape->m_geometry.heightMap.map = map;
  // Fills the extents and height range from the map, which has to be assigned first. As with hulls
  // and meshes, the shape holds its own reference on the map through m_data, and the destructor
  // releases it.
  HeightMapRefreshShape(&shape->m_geometry.heightMap);
  AddResourceRef(map);
  shape->m_data = map;
  shape->SetRotation(kIdentity);
  return shape;
}

}  // namespace orgl
