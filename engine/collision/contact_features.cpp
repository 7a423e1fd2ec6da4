/*
 * Names the part of each shape that carries a contact as a 64-bit key, so that equal keys on
 * successive steps mark the same contact. Box code turns a direction into a mask of facing sides
 * and from it gets corners, points and keys; capsules and cylinders choose by their support
 * feature, triangles by where the point lies, hulls by vertex numbers. PairFeatureKeys then
 * reconciles a box key with a triangle key and must run last, because it drops the second index
 * that vertex keys carry until then. Nothing is kept between calls.
 */
#include "engine/collision/contact_features.h"

#include <cmath>
#include <utility>

#include "engine/collision/vector_ops.h"

namespace orgl {

using namespace cvec;

namespace {

// Corners of each face in winding order, listed in the deciding order.
struct SFaceCorners {
  u32 face;
  u32 corners[4];
};
// Each corner mask contains its face's bit: face 8 (+X) lists 42 = 2+8+32, 14 = 2+4+8, 28 = 4+8+16
// and 56 = 8+16+32.
constexpr SFaceCorners kFaceCorners[6] = {
    {1, {7, 35, 49, 21}},  {8, {42, 14, 28, 56}},  {2, {7, 14, 42, 35}},
    {16, {49, 56, 28, 21}}, {4, {14, 7, 21, 28}}, {32, {35, 42, 56, 49}},
};

u32 BitCount(u32 v) { return static_cast<u32>(__builtin_popcount(v)); }

// The edge of a two-face mask as its two corners, smaller first.
void EdgeCorners(u32 mask, u32* first, u32* second) {
  // The axis with neither bit set is the one the edge runs along. Mask 24 (+X +Y) leaves Z free
  // and gives corners 28 and 56; the minus bit is the lower one, so the smaller mask comes first.
  for (int k = 0; k < 3; ++k) {
    if (mask & (BoxMinusBit(k) | BoxPlusBit(k))) continue;
    *first = mask | BoxMinusBit(k);
    *second = mask | BoxPlusBit(k);
    return;
  }
  *first = *second = mask;
}

// The second index holds the corner across the lowest minus side, so that PairFeatureKeys can turn
// the vertex into an edge by changing the kind alone. Corner 7 gets neighbour 14 (bit 1 replaced
// by 8); corner 56 has no minus side and repeats itself.
u64 CornerKey(u32 corner) {
  const u32 lowest = static_cast<u32>(__builtin_ctz(corner));
  const u32 neighbour = lowest < 3 ? (corner & ~(1u << lowest)) | 1u << (lowest + 3) : corner;
  return MakeFeatureKey(eFEATURE_VERTEX, corner, neighbour);
}

}  // namespace

u64 NormalizeEdgeKey(u64 key) {
  if (FeatureKind(key) != eFEATURE_EDGE || FeatureFirst(key) <= FeatureSecond(key)) return key;
  return (key & ~(u64{0x1FFFFFFF} << 8)) | u64{FeatureSecond(key) & 0x3FFF} << 8 | u64{FeatureFirst(key)} << 22;
}

// The normal runs from A to B, so it must flip when the points trade places. Its w is left alone,
// and a second call restores the contact.
void SwapContact(CollisionContact* contact) {
  std::swap(contact->pointA, contact->pointB);
  std::swap(contact->keyA, contact->keyB);
  contact->normal.x = -contact->normal.x;
  contact->normal.y = -contact->normal.y;
  contact->normal.z = -contact->normal.z;
}

// n must not exceed 4, the size of the contact array; it is not clamped here.
u32 FinishContactSet(CollisionContactSet* set, u32 n, bool swapped) {
  set->hasContacts = n != 0;
  set->count = n;
  if (swapped)
    for (u32 i = 0; i < n; ++i) SwapContact(&set->contacts[i]);
  return n;
}

// ---- Box features --------------------------------------------------------------------------

u32 ClassifyBoxDirection(const SBoxShape& box, const V4& d, u32* signedAxes) {
  u32 mask = 0, count = 0;
  for (int k = 0; k < 3; ++k) {
    // The dot product is compared as it is, so the threshold acts as the sine of an angle only for
    // a d of unit length.
    const f32 c = Dot3(box.axis[k], d);
    if (c > kBoxFeatureSine) mask |= BoxPlusBit(k);
    else if (c < -kBoxFeatureSine) mask |= BoxMinusBit(k);
    else continue;
    ++count;
  }
  *signedAxes = count;
  return mask;
}

void BoxFaceCornerMasks(u32 faceMask, u32 corners[4]) {
  for (const SFaceCorners& f : kFaceCorners)
    if (faceMask & f.face) {
      for (int k = 0; k < 4; ++k) corners[k] = f.corners[k];
      return;
    }
  // A mask without face bits yields zero masks, which BoxCornerPoint maps to the box centre.
  for (int k = 0; k < 4; ++k) corners[k] = 0;
}

V4 BoxCornerPoint(const SBoxShape& box, u32 corner) {
  V4 local{0.0f, 0.0f, 0.0f, 0.0f};
  for (int k = 0; k < 3; ++k) {
    const f32 h = Comp(box.halfExtents, k);
    if (corner & BoxPlusBit(k)) Comp(local, k) = h;
    else if (corner & BoxMinusBit(k)) Comp(local, k) = -h;
  }
  return WithW(BoxLocalToWorldPoint(box, local), 1.0f);
}

// When no axis faces d, the result is 0 and neither points nor masks are written.
u32 BoxSupportFeature(V4 points[4], u32 masks[4], const SBoxShape& box, const V4& d) {
  u32 signedAxes;
  const u32 mask = ClassifyBoxDirection(box, d, &signedAxes);
  u32 count = 0;
  if (signedAxes == 1) {
    BoxFaceCornerMasks(mask, masks);
    count = 4;
  } else if (signedAxes == 2) {
    EdgeCorners(mask, &masks[0], &masks[1]);
    count = 2;
  } else if (signedAxes == 3) {
    masks[0] = mask;
    count = 1;
  }
  for (u32 i = 0; i < count; ++i) points[i] = BoxCornerPoint(box, masks[i]);
  return count;
}

// ---- Keys by kind -------------------------------------------------------------------------------

void BoxFeatureKey(u64* key, const SBoxShape& box, const V4& point, const V4& d) {
  u32 signedAxes;
  u32 mask = ClassifyBoxDirection(box, d, &signedAxes);
  // The caller's key stays as it was when d faces no side, so it should hold a meaningful value
  // beforehand.
  if (signedAxes == 0) return;
  if (signedAxes == 1) {
    // A face contact lying on the face's border is an edge or corner contact.
    const V4 local = BoxWorldToLocalPoint(box, point);
    for (int k = 0; k < 3; ++k) {
      if (mask & (BoxMinusBit(k) | BoxPlusBit(k))) continue;
      const f32 h = Comp(box.halfExtents, k);
      // On a flat axis both borders would coincide at 0 and minus would win every time. Shifting
      // the lower one by epsilon lets a value of 0 choose minus and a slightly positive one choose
      // plus.
      const f32 min = h == 0.0f ? -kCollisionEpsilon : -h;
      const f32 value = Comp(local, k);
      if (std::fabs(value - min) <= kCollisionEpsilon) mask |= BoxMinusBit(k);
      else if (std::fabs(value - h) <= kCollisionEpsilon) mask |= BoxPlusBit(k);
    }
    // The point may have added one or two sides: mask 8 at the +Y border becomes 24, the edge
    // 28–56.
    signedAxes = BitCount(mask);
    if (signedAxes == 1) {
      *key = MakeIndexFeatureKey(eFEATURE_FACE, mask);
      return;
    }
  }
  if (signedAxes == 2) {
    u32 first, second;
    EdgeCorners(mask, &first, &second);
    *key = MakeFeatureKey(eFEATURE_EDGE, first, second);
    return;
  }
  *key = CornerKey(mask);
}

void CapsuleFeatureKey(u64* key, const SCapsuleShape& capsule, const V4& point, const V4& d) {
  SSupportFeature feature;
  CapsuleSupportFeature(capsule, d, &feature);
  if (feature.count == 2) *key = MakeFeatureKey(eFEATURE_EDGE, 0, 1);
  else *key = MakeFeatureKey(eFEATURE_VERTEX, Dot3(Sub(point, capsule.centre), capsule.axis) > 0.0f ? 1 : 0);
}

void CylinderFeatureKey(u64* key, const SCapsuleShape& cylinder, const V4& point, const V4& d) {
  SSupportFeature feature;
  CylinderSupportFeature(cylinder, d, &feature);
  if (feature.count == 2) *key = MakeFeatureKey(eFEATURE_EDGE, 0, 1);
  else *key = MakeFeatureKey(eFEATURE_CYLINDER_CAP, Dot3(Sub(point, cylinder.centre), cylinder.axis) > 0.0f ? 1 : 0);
}

// The low 22 bits, kind and first index, are replaced while the rest is read back from *key, so
// the caller must have initialised it.
void SphereFeatureKey(u64* key) { *key = (*key & ~u64{0x3FFFFF}) | eFEATURE_VERTEX; }

void TriangleFeatureKey(u64* key) { *key = (*key & ~u64{0x3FFFFF}) | eFEATURE_FACE; }

void MeshTriangleFeatureKey(u64* key, const STriangle& t, const u16 ids[3], u32 triangleNumber, const V4& p) {
  *key = MakeIndexFeatureKey(eFEATURE_MESH_POINT, triangleNumber);
  // The plane test comes first, then vertices before edges, since a point at a vertex also lies on
  // two edge lines.
  if (std::fabs(Dot3(t.plane, p) + t.plane.w) > kCollisionEpsilon) return;
  for (int k = 0; k < 3; ++k)
    if (NearlyEqual3(p, t.v[k], kCollisionEpsilon)) {
      *key = MakeFeatureKey(eFEATURE_VERTEX, ids[k], ids[(k + 1) % 3]);
      return;
    }
  for (int k = 0; k < 3; ++k) {
    const V4& a = t.v[k];
    // The plane normal crossed with the edge lies in the plane at right angles to the edge, so the
    // projection onto it divided by its length is the distance to the edge's line. An edge of zero
    // length is skipped.
    const V4 m = Cross3(t.plane, Sub(t.v[(k + 1) % 3], a));
    const f32 length = Length3(m);
    if (length > 0.0f && std::fabs(Dot3(m, Sub(p, a))) / length <= kCollisionEpsilon) {
      *key = NormalizeEdgeKey(MakeFeatureKey(eFEATURE_EDGE, ids[k], ids[(k + 1) % 3]));
      return;
    }
  }
  *key = MakeIndexFeatureKey(eFEATURE_FACE, triangleNumber);
}

u64 HullFeatureKey(const SHullView& hull, u32 i0, u32 i1, u32 i2) {
  // Unset numbers repeat the one before them (a point-like portal).
  if (i0 == kNoFeature) i0 = 0;
  // The order of these fills matters, as each copies the one before: (5, none, none) ends as
  // vertex 5 and (5, 9, none) as edge 5–9.
  if (i1 == kNoFeature) i1 = i0;
  if (i2 == kNoFeature) i2 = i1;
  if (i0 == i1 && i1 == i2) return MakeFeatureKey(eFEATURE_VERTEX, i0);
  if (i0 == i1 || i1 == i2 || i0 == i2) return MakeFeatureKey(eFEATURE_EDGE, i0, i0 == i1 ? i2 : i1);
  const u32 ids[3] = {i0, i1, i2};
  // Vertex numbers are checked before HullVertex reads them; one out of range reduces the key to
  // vertex i0.
  if (i0 >= hull.vertexCount || i1 >= hull.vertexCount || i2 >= hull.vertexCount) return MakeFeatureKey(eFEATURE_VERTEX, i0);
  const V4 v[3] = {HullVertex(hull, i0), HullVertex(hull, i1), HullVertex(hull, i2)};
  if (TriangleIsValid(v[0], v[1], v[2])) {
    int first = 0;
    if (ids[1] < ids[first]) first = 1;
    if (ids[2] < ids[first]) first = 2;
    // Rotating instead of sorting keeps the winding: (9, 4, 7) becomes (4, 7, 9).
    return MakeHullFaceKey(ids[first], ids[(first + 1) % 3], ids[(first + 2) % 3]);
  }
  static constexpr int kPairs[3][2] = {{0, 1}, {0, 2}, {1, 2}};
  int best = 0;
  f32 farthest = -1.0f;
  for (int k = 0; k < 3; ++k) {
    const f32 distance = LengthSq3(Sub(v[kPairs[k][0]], v[kPairs[k][1]]));
    // On equal distances the earlier pair stays, so the choice is repeatable.
    if (distance > farthest) {
      farthest = distance;
      best = k;
    }
  }
  return MakeFeatureKey(eFEATURE_EDGE, ids[kPairs[best][0]], ids[kPairs[best][1]]);
}

u64 MeshHullContactKey(u32 i1, u32 i2, u32 i3) {
  if (i3 == kNoFeature || i1 == i3) return 0;
  if (i2 == kNoFeature || i2 == i1 || i2 == i3) return MakeFeatureKey(eFEATURE_EDGE, i1, i3);
  // The cycle (i1, i3, i2) from its smallest member.
  const u32 cycle[3] = {i1, i3, i2};
  int first = 0;
  if (cycle[1] < cycle[first]) first = 1;
  if (cycle[2] < cycle[first]) first = 2;
  // With i1 = 9, i2 = 4 and i3 = 7 the cycle is (9, 7, 4) and the key holds (4, 9, 7).
  return MakeHullFaceKey(cycle[first], cycle[(first + 1) % 3], cycle[(first + 2) % 3]);
}

void PairFeatureKeys(u64* s, u64* t, u64 triangle) {
  // Both kinds are read before either key changes, so each case is decided on the original pair
  // and alters at most one key.
  const u64 ks = FeatureKind(*s), kt = FeatureKind(*t);
  if (kt == eFEATURE_EDGE) {
    // The neighbour stored as second index becomes the edge's other end: box corner 7 turns into
    // edge 7–14. Cutting vertex keys before this point would lose it.
    if (ks == eFEATURE_VERTEX) *s = NormalizeEdgeKey(WithFeatureKind(*s, eFEATURE_EDGE));
    else if (ks == eFEATURE_FACE) *t = WithFeatureKind(*t, eFEATURE_VERTEX);
  } else if (kt == eFEATURE_VERTEX) {
    if (ks == eFEATURE_EDGE) *t = NormalizeEdgeKey(WithFeatureKind(*t, eFEATURE_EDGE));
    else if (ks == eFEATURE_VERTEX) *t = MakeIndexFeatureKey(eFEATURE_FACE, triangle);
  } else if (ks == eFEATURE_EDGE) {
    *s = WithFeatureKind(*s, eFEATURE_VERTEX);
  }
  *s = CutVertexKey(*s);
  *t = CutVertexKey(*t);
}

}  // namespace orgl
