#pragma once
// Shapes against height maps. Separation and overlap run in a query frame
// (the shape moved so that its reference point is the origin) against the
// 18 terrain triangles of the 3×3 cells around the shape's lowest point;
// penetration and contacts probe the terrain straight below the shape's
// lowest support points, in world space. The templates take a kind of
// shape_kinds.h. Everything lives on the caller's stack.
#include <cfloat>

#include "engine/collision/shape_kinds.h"

namespace orgl {

// The shape with its reference point moved to the origin; offset (w 0)
// undoes the move: world = frame − offset.
template <typename Shape>
struct SHeightMapFrame {
  Shape shape;
  S_FLOAT_VECTOR4 offset;
  const CHeightMapCollision* map;
};

// Boxes, spheres, capsules and cylinders: the centre (its w kept).
template <typename Shape>
void BuildHeightMapFrame(SHeightMapFrame<Shape>* frame, const CHeightMapCollision* map, const Shape& shape) {
  frame->shape = shape;
  frame->offset = {-shape.centre.x, -shape.centre.y, -shape.centre.z, 0.0f};
  frame->shape.centre = {0.0f, 0.0f, 0.0f, shape.centre.w};
  frame->map = map;
}
// Triangles: the centroid.
void BuildHeightMapFrame(SHeightMapFrame<STriangle>* frame, const CHeightMapCollision* map, const STriangle& shape);
// Hulls and meshes: the pose's position row.
void BuildHeightMapFrame(SHeightMapFrame<SMeshShape>* frame, const CHeightMapCollision* map, const SMeshShape& shape);

// The lowest of the kind's support points along −y (the first of equals),
// in world space.
template <typename Kind>
S_FLOAT_VECTOR4 LowestSupportPoint(const typename Kind::Shape& shape) {
  SSupportFeature feature;
  Kind::DownSupport(shape, &feature);
  u64 lowest = 0;
  for (u64 k = 1; k < feature.count; ++k)
    if (feature.points[k].y < feature.points[lowest].y) lowest = k;
  return feature.points[lowest];
}

// The 18 triangles around the cell under the shape's lowest point, moved
// into the frame. shape is the world-space record the frame was built from.
template <typename Kind>
void GatherHeightMapTriangles(const SHeightMapFrame<typename Kind::Shape>& frame, STriangle triangles[18],
                              const typename Kind::Shape& shape) {
  const S_FLOAT_VECTOR4 p = LowestSupportPoint<Kind>(shape);
  HeightMapGetNeighbourTriangles(frame.map, triangles, p.x, p.z);
  for (int k = 0; k < 18; ++k) TriangleTranslate(&triangles[k], frame.offset);
}

// The nearest pair over the 18 triangles (the earlier triangle on ties), in
// world space; false as soon as one triangle touches the shape.
template <typename Kind>
bool SeparateFromHeightMap(const SHeightMapFrame<typename Kind::Shape>& frame, S_FLOAT_VECTOR4* onShape,
                           S_FLOAT_VECTOR4* onHeightMap, const typename Kind::Shape& shape) {
  using namespace cvec;
  STriangle triangles[18];
  GatherHeightMapTriangles<Kind>(frame, triangles, shape);
  f32 best = FLT_MAX;
  V4 a{0.0f, 0.0f, 0.0f, 0.0f}, b{0.0f, 0.0f, 0.0f, 0.0f};
  for (const STriangle& t : triangles) {
    V4 onA, onB;
    if (!Kind::SeparateTriangle(&onA, &onB, frame.shape, t)) return false;
    const f32 distance = LengthSq3(Sub(onA, onB));
    if (distance < best) {
      best = distance;
      a = onA;
      b = onB;
    }
  }
  *onShape = AsPoint(Sub(a, frame.offset));
  *onHeightMap = AsPoint(Sub(b, frame.offset));
  return true;
}

// True when some triangle's plane is reached and the triangle itself
// overlaps; the plane test spares the triangle test of planes not reached.
template <typename Kind>
bool OverlapHeightMap(const SHeightMapFrame<typename Kind::Shape>& frame, const typename Kind::Shape& shape) {
  STriangle triangles[18];
  GatherHeightMapTriangles<Kind>(frame, triangles, shape);
  for (const STriangle& t : triangles)
    if (Kind::OverlapPlane(frame.shape, t.plane) && Kind::OverlapTriangle(frame.shape, t)) return true;
  return false;
}

// Probes the terrain under each support point along −y; the deepest one
// below the surface gives the points (its foot on the terrain triangle's
// plane) and the terrain normal, pointing out of the terrain. The kind's
// test against that triangle replaces them when it reaches deeper
// vertically. False when no point lies below the surface.
template <typename Kind>
bool PenetrateHeightMap(const CHeightMapCollision* map, S_FLOAT_VECTOR4* onShape, S_FLOAT_VECTOR4* onHeightMap,
                        const typename Kind::Shape& shape, S_FLOAT_VECTOR4* normal) {
  using namespace cvec;
  SSupportFeature feature;
  Kind::DownSupport(shape, &feature);
  f32 best = -FLT_MAX;
  bool found = false;
  u64 deepest = 0;
  STriangle under{};
  for (u64 i = 0; i < feature.count; ++i) {
    const V4& p = feature.points[i];
    STriangle t;
    const f32 h = HeightMapGetTriangleAndHeight(map, &t, p.x, p.z);
    if (!(h > p.y)) continue;
    found = true;
    if (h - p.y > best) {
      best = h - p.y;
      deepest = i;
      under = t;
    }
  }
  if (!found) return false;
  const V4& p = feature.points[deepest];
  const V4 n = WithW(under.plane, 0.0f);
  *onShape = AsPoint(p);
  *onHeightMap = AsPoint(MulAdd(p, n, n.y * best));
  if (normal) *normal = n;
  V4 a, b;
  if (Kind::PenetrateTriangle(&a, &b, shape, under) && b.y - a.y > best) {
    *onShape = AsPoint(a);
    *onHeightMap = AsPoint(b);
    if (normal && Length3(Sub(b, a)) > kCollisionEpsilon) *normal = Unit3(Sub(b, a));
  }
  return true;
}

// One contact when the sphere's lowest point lies below the terrain: the
// sphere's centre moved along the terrain normal to the level of that point
// and to the terrain's tangent plane; the normal into the terrain; the
// shape key vertex endIndex.
u32 HeightMapSphereContact(CollisionContact* contact, const SSphereShape& sphere, const CHeightMapCollision* map,
                           u32 endIndex);

// Box, cylinder, triangle and hull: one contact per support point below the
// terrain, of which the one whose points lie farthest apart (the first of
// equals) is kept in slot 0. Returns 0 or 1.
template <typename Kind>
u32 CollectHeightMapContacts(CollisionContactSet* set, const typename Kind::Shape& shape,
                             const CHeightMapCollision* map) {
  using namespace cvec;
  SSupportFeature feature;
  u32 numbers[4] = {0, 0, 0, 0};
  Kind::ContactSupport(shape, map, &feature, numbers);
  u32 k = 0;
  for (u64 i = 0; i < feature.count; ++i) {
    const V4& p = feature.points[i];
    SHeightMapSample sample{};
    sample.x = p.x;
    sample.z = p.z;
    HeightMapSample(map, &sample);
    const f32 depth = p.y - sample.height;
    if (!(depth < 0.0f)) continue;
    const V4& n = sample.normal;
    set->contacts[k++] = {AsPoint(p), AsPoint(MulAdd(p, n, -n.y * depth)), WithW(Neg(n), 0.0f),
                          Kind::HeightMapKey(shape, p, numbers[i]),
                          MakeHeightMapFeatureKey(static_cast<u64>(sample.cell), sample.type)};
  }
  if (k < 2) return k;
  for (u32 i = 1; i < k; ++i) {
    const CollisionContact& c = set->contacts[i];
    const CollisionContact& first = set->contacts[0];
    if (LengthSq3(Sub(c.pointA, c.pointB)) > LengthSq3(Sub(first.pointA, first.pointB))) set->contacts[0] = c;
  }
  return 1;
}

}  // namespace orgl
