// Every kind but the height map against height maps: the entries of
// height_map_query.h for each kind, the sphere and capsule contacts, and the
// height map's plane entry.
#include "engine/collision/height_map_query.h"

namespace orgl {

using namespace cvec;

// The offset is minus the centroid: corners (1,0,0), (2,3,0), (3,0,3) sum to (6,3,3) and give
// (-2,-1,-1). TriangleTranslate also moves the stored plane, which has to stay in step with the
// corners. The offset's w is 0, as it is a displacement.
void BuildHeightMapFrame(SHeightMapFrame<STriangle>* frame, const CHeightMapCollision* map, const STriangle& shape) {
  const V4 sum = Add(Add(shape.v[0], shape.v[1]), shape.v[2]);
  frame->offset = {-sum.x / 3.0f, -sum.y / 3.0f, -sum.z / 3.0f, 0.0f};
  frame->shape = shape;
  TriangleTranslate(&frame->shape, frame->offset);
  frame->map = map;
}

// The pose's translation is the reference point, so clearing row 3 moves the shape to the origin
// and keeps its rotation. The offset is taken from the untouched argument.
void BuildHeightMapFrame(SHeightMapFrame<SMeshShape>* frame, const CHeightMapCollision* map, const SMeshShape& shape) {
  frame->shape = shape;
  frame->offset = {-shape.pose.m[3][0], -shape.pose.m[3][1], -shape.pose.m[3][2], 0.0f};
  frame->shape.pose.m[3][0] = frame->shape.pose.m[3][1] = frame->shape.pose.m[3][2] = 0.0f;
  frame->shape.pose.m[3][3] = 1.0f;
  frame->map = map;
}

// Samples the terrain straight below the centre, then measures along the normal found there. Over
// flat ground at 2, a centre at 2.4 with radius 0.5 gives points at 1.9 and 2.0.
u32 HeightMapSphereContact(CollisionContact* contact, const SSphereShape& sphere, const CHeightMapCollision* map,
                           u32 endIndex) {
  const V4& c = sphere.centre;
  const V4 p{c.x, c.y - sphere.radius, c.z, c.w};
  SHeightMapSample sample{};
  sample.x = p.x;
  sample.z = p.z;
  HeightMapSample(map, &sample);
  // Just touching is no contact, and written this way a NaN height is rejected too.
  if (!(p.y - sample.height < 0.0f)) return 0;
  const V4& n = sample.normal;
  const V4 q{p.x, sample.height, p.z, 0.0f};
  // Both points lie on the line through the centre along the normal. On a slope pointA is
  // therefore radius times n.y from the centre, inside the sphere's surface.
  contact->pointA = AsPoint(MulAdd(c, n, Dot3(Sub(p, c), n)));
  contact->pointB = AsPoint(MulAdd(c, n, Dot3(Sub(q, c), n)));
  contact->normal = WithW(Neg(n), 0.0f);
  contact->keyA = MakeFeatureKey(eFEATURE_VERTEX, endIndex);
  contact->keyB = MakeHeightMapFeatureKey(static_cast<u64>(sample.cell), sample.type);
  return 1;
}

// Penetration works in world coordinates. Separation and overlap first build a frame around the
// shape's reference point, and get the original shape as well.
#define TALV_HEIGHT_MAP_PAIR(Name, Kind)                                                                     \
  bool ComputePenetration##Name##HeightMap(V4Out onShape, V4Out onMap, const Kind::Shape& shape,             \
                                           const SHeightMapShape& map, V4Out normal) {                       \
    return PenetrateHeightMap<Kind>(map.map, onShape, onMap, shape, normal);                                 \
  }                                                                                                          \
  bool ComputeSeparation##Name##HeightMap(V4Out onShape, V4Out onMap, const Kind::Shape& shape,              \
                                          const SHeightMapShape& map) {                                      \
    SHeightMapFrame<Kind::Shape> frame;                                                                      \
    BuildHeightMapFrame(&frame, map.map, shape);                                                             \
    return SeparateFromHeightMap<Kind>(frame, onShape, onMap, shape);                                        \
  }                                                                                                          \
  bool TestOverlap##Name##HeightMap(const Kind::Shape& shape, const SHeightMapShape& map) {                 \
    SHeightMapFrame<Kind::Shape> frame;                                                                      \
    BuildHeightMapFrame(&frame, map.map, shape);                                                             \
    return OverlapHeightMap<Kind>(frame, shape);                                                             \
  }

// The names made here are those the pair table refers to. Contacts stay outside the macro because
// sphere, capsule and mesh have their own rules.
TALV_HEIGHT_MAP_PAIR(Box, kinds::Box)
TALV_HEIGHT_MAP_PAIR(Sphere, kinds::Sphere)
TALV_HEIGHT_MAP_PAIR(Cylinder, kinds::Cylinder)
TALV_HEIGHT_MAP_PAIR(Capsule, kinds::Capsule)
TALV_HEIGHT_MAP_PAIR(Triangle, kinds::Triangle)
TALV_HEIGHT_MAP_PAIR(Hull, kinds::Hull)
TALV_HEIGHT_MAP_PAIR(Mesh, kinds::Mesh)
#undef TALV_HEIGHT_MAP_PAIR

u32 CollectContactsBoxHeightMap(CollisionContactSet* set, const SBoxShape& box, const SHeightMapShape& map) {
  // Only the number of contacts is returned; the set's count and flag are left to the contacts
  // adapter.
  return CollectHeightMapContacts<kinds::Box>(set, box, map.map);
}

u32 CollectContactsCylinderHeightMap(CollisionContactSet* set, const SCapsuleShape& cylinder,
                                     const SHeightMapShape& map) {
  return CollectHeightMapContacts<kinds::Cylinder>(set, cylinder, map.map);
}

u32 CollectContactsTriangleHeightMap(CollisionContactSet* set, const STriangle& triangle, const SHeightMapShape& map) {
  return CollectHeightMapContacts<kinds::Triangle>(set, triangle, map.map);
}

u32 CollectContactsHullHeightMap(CollisionContactSet* set, const SMeshShape& hull, const SHeightMapShape& map) {
  return CollectHeightMapContacts<kinds::Hull>(set, hull, map.map);
}

u32 CollectContactsSphereHeightMap(CollisionContactSet* set, const SSphereShape& sphere, const SHeightMapShape& map) {
  // A sphere has one end, so its vertex index is always 0.
  return HeightMapSphereContact(&set->contacts[0], sphere, map.map, 0);
}

// Each end's sphere; the deeper end (the first when equal) is kept.
u32 CollectContactsCapsuleHeightMap(CollisionContactSet* set, const SCapsuleShape& capsule,
                                    const SHeightMapShape& map) {
  u32 k = HeightMapSphereContact(&set->contacts[0], CapsuleEndSphere(capsule, false), map.map, 0);
  // Writing to slot k means a lone contact lands in slot 0 whichever end made it. With two, slot 1
  // only serves the comparison below.
  k += HeightMapSphereContact(&set->contacts[k], CapsuleEndSphere(capsule, true), map.map, 1);
  if (k < 2) return k;
  const CollisionContact& first = set->contacts[0];
  const CollisionContact& second = set->contacts[1];
  // The distance between a contact's two points is its depth; squares keep the order and save the
  // roots.
  if (LengthSq3(Sub(second.pointA, second.pointB)) > LengthSq3(Sub(first.pointA, first.pointB)))
    set->contacts[0] = second;
  return 1;
}

// Meshes make no contacts with terrain.
u32 CollectContactsMeshHeightMap(CollisionContactSet*, const SMeshShape&, const SHeightMapShape&) { return 0; }

// Neither point is written. The plane is read as well as written, so a caller passing one must
// have filled it; w keeps its value.
bool HeightMapPenetratePlane(V4Out, V4Out, const SHeightMapShape&, const V4&, V4Out outPlane) {
  if (outPlane) *outPlane = {-outPlane->x, -outPlane->y, -outPlane->z, outPlane->w};
  return false;
}

}  // namespace orgl
