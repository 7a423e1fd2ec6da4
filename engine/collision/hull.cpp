/*
 * Answers point, closest-point, support and bounds queries on convex hulls stored as one packed
 * little-endian block. ValidateHullData has to accept a block before the other functions read it,
 * since they follow its offsets and indices unchecked. GetHullView turns the block into pointers,
 * and the world-space queries carry their point or direction into the hull's own frame through the
 * inverse pose, work there, and bring resulting points back through the pose. Optional octant
 * tables shorten the face and vertex loops; without them every face or vertex is visited.
 */
#include "engine/collision/hull.h"
#include "engine/core/byte_order.h"

#include <cfloat>
#include <cmath>

#include "engine/collision/plane_tests.h"
#include "engine/collision/vector_ops.h"

namespace orgl {

using namespace cvec;

namespace {

// Header fields of the hull block.
constexpr u64 kFaceCount = 48, kFaceTable = 52, kVertexCount = 56, kVertexTable = 60, kFaceOctantTable = 62,
              kVertexOctants = 64, kHullHeaderSize = 96;

// Every entry of a u16 list lies below limit.
bool ListEntriesBelow(const u8* entries, u32 count, u32 limit) {
  for (u32 k = 0; k < count; ++k)
    if (orgl::LoadLe16(entries + 2 * k) >= limit) return false;
  return true;
}

// where is a point or direction in the hull's own frame; its octant picks the face list. The
// visitor cannot end the loop, so a return inside it only skips to the next face.
template <typename Visit>
void ForEachFace(const SHullView& hull, const S_FLOAT_VECTOR4& where, Visit visit) {
  if (hull.faceOctants) {
    const SHullList list = HullFaceOctantList(hull, OctantOf(where));
    for (u32 k = 0; k < list.count; ++k) visit(static_cast<u32>(orgl::LoadLe16(list.entries + 2 * k)));
  } else {
    for (u32 f = 0; f < hull.faceCount; ++f) visit(f);
  }
}

// Drops the vertex index of HullSupport, leaving the function of shape and direction that the
// plane tests below are given.
V4 HullSupportPoint(const SMeshShape& shape, const V4& d) { return HullSupport(shape, d, nullptr); }

}  // namespace

// Checks nothing and copies no table: the view points into the block, which must outlive it.
SHullView GetHullView(const u8* block) {
  SHullView h;
  h.block = block;
  h.faceCount = orgl::LoadLe32(block + kFaceCount);
  h.vertexCount = orgl::LoadLe32(block + kVertexCount);
  h.faces = block + kDataBlockBase + orgl::LoadLe32(block + kFaceTable);
  h.vertices = block + kDataBlockBase + orgl::LoadLe16(block + kVertexTable);
  const u16 faceOctants = orgl::LoadLe16(block + kFaceOctantTable);
  h.faceOctants = faceOctants ? block + kDataBlockBase + faceOctants : nullptr;
  // The count of octant 0 stands for the whole table: zero there means no vertex lists, and
  // support queries scan all vertices.
  h.vertexOctants = orgl::LoadLe16(block + kVertexOctants + 2) != 0;
  return h;
}

SHullList HullVertexOctantList(const SHullView& hull, u32 octant) {
  const u8* entry = hull.block + kVertexOctants + 4 * octant;
  return {hull.block + kDataBlockBase + orgl::LoadLe16(entry), orgl::LoadLe16(entry + 2)};
}

// Offsets here count from the start of the face octant table, unlike those of the vertex lists,
// which count from kDataBlockBase.
SHullList HullFaceOctantList(const SHullView& hull, u32 octant) {
  const u8* entry = hull.faceOctants + 4 * octant;
  return {hull.faceOctants + orgl::LoadLe16(entry), orgl::LoadLe16(entry + 2)};
}

bool ValidateHullData(const u8* b, u64 size) {
  if (!b || size < kHullHeaderSize) return false;
  const u32 faceCount = orgl::LoadLe32(b + kFaceCount), vertexCount = orgl::LoadLe32(b + kVertexCount);
  // Face corners and list entries are u16, so they can name at most 65536 vertices, 0 to 65535.
  if (faceCount == 0 || vertexCount == 0 || vertexCount > 65536) return false;
  // Six bytes per face, three u16 corners. The product is taken in 64 bits because 715827883 faces
  // would wrap to 2 bytes in 32.
  if (!BlockRangeFits(size, orgl::LoadLe32(b + kFaceTable), u64{faceCount} * 6)) return false;
  if (!BlockRangeFits(size, orgl::LoadLe16(b + kVertexTable), u64{vertexCount} * 16)) return false;
  const SHullView hull = GetHullView(b);
  // Reads the face table, so it must follow the range check above.
  if (!ListEntriesBelow(hull.faces, faceCount * 3, vertexCount)) return false;
  if (hull.faceOctants) {
    const u64 table = orgl::LoadLe16(b + kFaceOctantTable);
    if (!BlockRangeFits(size, table, 32)) return false;
    for (u32 o = 0; o < 8; ++o) {
      const u8* entry = hull.faceOctants + 4 * o;
      const u32 count = orgl::LoadLe16(entry + 2);
      // An empty list is refused: HullContainsLocalPoint would visit no face and report every
      // point of that octant as inside.
      if (count == 0 || !BlockRangeFits(size, table + orgl::LoadLe16(entry), u64{count} * 2)) return false;
      if (!ListEntriesBelow(HullFaceOctantList(hull, o).entries, count, faceCount)) return false;
    }
  }
  if (hull.vertexOctants) {
    for (u32 o = 0; o < 8; ++o) {
      const u8* entry = b + kVertexOctants + 4 * o;
      const u32 count = orgl::LoadLe16(entry + 2);
      // HullSupportVertex reads the first entry before looping, so each list needs at least one.
      if (count == 0 || !BlockRangeFits(size, orgl::LoadLe16(entry), u64{count} * 2)) return false;
      if (!ListEntriesBelow(HullVertexOctantList(hull, o).entries, count, vertexCount)) return false;
    }
  }
  return true;
}

V4 HullVertex(const SHullView& hull, u32 i) { return WithW(ReadVec4(hull.vertices + 16 * u64{i}), 0.0f); }

void HullFaceIndices(const SHullView& hull, u32 face, u16 out[3]) {
  const u8* record = hull.faces + 6 * u64{face};
  for (int k = 0; k < 3; ++k) out[k] = orgl::LoadLe16(record + 2 * k);
}

void HullFaceTriangle(const SHullView& hull, u32 face, STriangle* out) {
  u16 index[3];
  HullFaceIndices(hull, face, index);
  for (int k = 0; k < 3; ++k) out->v[k] = HullVertex(hull, index[k]);
  UpdateTrianglePlane(out);
}

// ---- Shared with meshes -----------------------------------------------------------

void MeshScale(SMeshShape* shape, const V4& s) {
  // Rows 0 to 2 are the images of the local axes, so the factors act along the hull's own axes,
  // before rotation. Row 3, the position, stays.
  const f32 factors[3] = {s.x, s.y, s.z};
  for (int r = 0; r < 3; ++r)
    for (int c = 0; c < 4; ++c) shape->pose.m[r][c] *= factors[r];
  shape->scale *= s.x;
}

V4 MeshWorldToLocalDir(const SMeshShape& shape, const V4& d) {
  const S_FLOAT_MATRIX44 inverse = InversePose(shape.pose);
  return TransformDir(inverse, d);
}

S_FLOAT_MATRIX44 MeshRelativePose(const SMeshShape& shape, const S_FLOAT_MATRIX44& m) {
  const S_FLOAT_MATRIX44 inverse = InversePose(shape.pose);
  S_FLOAT_MATRIX44 out;
  Mat44Multiply(&out, &m, &inverse);
  return out;
}

S_FLOAT_MATRIX44 InversePose(const S_FLOAT_MATRIX44& pose) {
  S_FLOAT_MATRIX44 inverse{{{1, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, 1, 0}, {0, 0, 0, 1}}};
  InverseAffineMatrix(&inverse, &pose);
  return inverse;
}

// Goes through an oriented box because moving only the min and max corners would not bound a
// rotated box. The result encloses the posed local box and can be looser than the shape itself.
void PosedBoxBounds(SBoundingBox* out, const SBoundingBox& local, const S_FLOAT_MATRIX44& pose) {
  SBoxShape box;
  BoundingBoxToBox(local, &box);
  BoxTransform(&box, pose);
  BoxGetBounds(out, box);
}

V4 PoseTransformDirection(const S_FLOAT_MATRIX44& pose, const V4& d) { return TransformDir(pose, d); }

V4 PoseTransformPoint(const S_FLOAT_MATRIX44& pose, const V4& p) { return WithW(TransformPoint(pose, p), 0.0f); }

V4 PoseInversePoint(const SMeshShape& shape, const V4& p) {
  return WithW(TransformPoint(InversePose(shape.pose), p), 0.0f);
}

// ---- Hull operations ------------------------------------------------------------------

void HullSetRotation(SMeshShape* shape, const S_FLOAT_QUATERNION& q) {
  const f32 scale[3] = {shape->scale, shape->scale, shape->scale};
  // Copied out first, since the call below overwrites the pose it comes from.
  const V4 position{shape->pose.m[3][0], shape->pose.m[3][1], shape->pose.m[3][2], 1.0f};
  MatrixFromScaleRotTrans(&shape->pose, scale, &q, &position);
}

void HullGetBounds(SBoundingBox* out, const SMeshShape& shape) { PosedBoxBounds(out, shape.localBounds, shape.pose); }

V4 HullGetExtents(const SMeshShape& shape) {
  SBoundingBox bounds;
  HullGetBounds(&bounds, shape);
  return Scale(Sub(bounds.max, bounds.min), 0.5f);
}

bool HullContainsPoint(const SMeshShape& shape, const V4& p) {
  return HullContainsLocalPoint(GetHullView(shape.data), PoseInversePoint(shape, p));
}

// Inside means on or behind the plane of each visited face, so points on the surface count as
// inside.
bool HullContainsLocalPoint(const SHullView& hull, const V4& q) {
  bool inside = true;
  ForEachFace(hull, q, [&](u32 f) {
    STriangle t;
    HullFaceTriangle(hull, f, &t);
    if (Dot3(t.plane, q) + t.plane.w > 0.0f) inside = false;
  });
  return inside;
}

V4 HullClosestPoint(const SMeshShape& shape, const V4& p, u32* face) {
  return PoseTransformPoint(shape.pose, HullClosestLocalPoint(GetHullView(shape.data), PoseInversePoint(shape, p), face));
}

// Works on the surface only: a point inside the hull is also moved to a face. On equal distances
// the face visited first wins.
V4 HullClosestLocalPoint(const SHullView& hull, const V4& q, u32* face) {
  f32 best = FLT_MAX;
  V4 closest = q;
  u32 bestFace = 0;
  ForEachFace(hull, q, [&](u32 f) {
    STriangle t;
    HullFaceTriangle(hull, f, &t);
    const V4 c = TriangleClosestPoint(t, q);
    const f32 distance = LengthSq3(Sub(q, c));
    if (distance < best) {
      best = distance;
      closest = c;
      bestFace = f;
    }
  });
  if (face) *face = bestFace;
  return WithW(closest, 0.0f);
}

// e need not have unit length, as only the order of the scores matters. Ties keep the vertex
// considered first.
u32 HullSupportVertex(const SHullView& hull, const V4& e) {
  f32 best = -FLT_MAX;
  u32 bestVertex = 0;
  auto consider = [&](u32 i) {
    const f32 score = Dot3(e, HullVertex(hull, i));
    if (score > best) {
      best = score;
      bestVertex = i;
    }
  };
  if (hull.vertexOctants) {
    const SHullList list = HullVertexOctantList(hull, OctantOf(e));
    // Seeds the result with a member of this list, so that it does not fall back to vertex 0 when
    // no score compares greater.
    bestVertex = orgl::LoadLe16(list.entries);
    for (u32 k = 0; k < list.count; ++k) consider(orgl::LoadLe16(list.entries + 2 * k));
  } else {
    for (u32 i = 0; i < hull.vertexCount; ++i) consider(i);
  }
  return bestVertex;
}

V4 HullSupport(const SMeshShape& shape, const V4& d, u32* vertex) {
  const SHullView hull = GetHullView(shape.data);
  const u32 i = HullSupportVertex(hull, MeshWorldToLocalDir(shape, d));
  if (vertex) *vertex = i;
  return PoseTransformPoint(shape.pose, HullVertex(hull, i));
}

// Returns one to three points: the corners of a single best face, or the highest and lowest
// corners along d among tied faces, merged when they are the same vertex. vertices, if given,
// needs room for three.
void HullSupportFeature(const SMeshShape& shape, const V4& d, SSupportFeature* feature, u32* vertices) {
  const SHullView hull = GetHullView(shape.data);
  V4 e = MeshWorldToLocalDir(shape, d);
  // Face scores are compared with fixed margins, so the length must be 1. A pose scaled by 2 would
  // otherwise halve a unit direction and its scores.
  e = WithW(Scale(e, 1.0f / Length3(e)), e.w);
  f32 bestFace = -FLT_MAX, highest = -FLT_MAX, lowest = FLT_MAX;
  u32 count = 0, high = 0, low = 0;
  u16 face[3] = {0, 0, 0};
  ForEachFace(hull, e, [&](u32 f) {
    STriangle t;
    HullFaceTriangle(hull, f, &t);
    const f32 score = Dot3(t.plane, e);
    // Faces turned away from the direction take no part. If none is left, count, high and low stay
    // 0 and vertex 0 is the answer.
    if (score < 0.0f) return;
    u16 index[3];
    HullFaceIndices(hull, f, index);
    if (score > bestFace + kHullFaceMargin) {
      count = 1;
      for (int k = 0; k < 3; ++k) face[k] = index[k];
      // A clearly better face discards the extremes gathered from weaker ones.
      highest = -FLT_MAX;
      lowest = FLT_MAX;
      bestFace = score;
    } else if (std::fabs(score - bestFace) <= kHullFaceTie) {
      ++count;
    } else {
      return;
    }
    for (int k = 0; k < 3; ++k) {
      const f32 s = Dot3(HullVertex(hull, index[k]), e);
      if (s > highest) {
        highest = s;
        high = index[k];
      }
      if (s < lowest) {
        lowest = s;
        low = index[k];
      }
    }
  });
  u32 chosen[3];
  u32 points;
  if (count == 1) {
    points = 3;
    for (int k = 0; k < 3; ++k) chosen[k] = face[k];
  } else if (high == low) {
    points = 1;
    chosen[0] = high;
  } else {
    points = 2;
    chosen[0] = high;
    chosen[1] = low;
  }
  for (u32 k = 0; k < points; ++k) {
    feature->points[k] = PoseTransformPoint(shape.pose, HullVertex(hull, chosen[k]));
    if (vertices) vertices[k] = chosen[k];
  }
  feature->count = points;
}

void HullDataBounds(const u8* block, SBoundingBox* out) {
  const SHullView hull = GetHullView(block);
  V4 max{-FLT_MAX, -FLT_MAX, -FLT_MAX, 0.0f}, min{FLT_MAX, FLT_MAX, FLT_MAX, 0.0f};
  for (u32 i = 0; i < hull.vertexCount; ++i) {
    const V4 v = HullVertex(hull, i);
    for (int k = 0; k < 3; ++k) {
      if (Comp(v, k) > Comp(max, k)) Comp(max, k) = Comp(v, k);
      if (Comp(v, k) < Comp(min, k)) Comp(min, k) = Comp(v, k);
    }
  }
  const V4 c = Scale(Add(max, min), 0.5f);
  // Widens each half extent by a thousandth: x from -1 to 3 has centre 1 and half extent 2, giving
  // -1.002 to 3.002. An axis without thickness stays flat.
  const V4 h = Scale(Scale(Sub(max, min), 0.5f), 1.001f);
  out->max = Add(c, h);
  out->min = Sub(c, h);
}

TALV_PLANE_TESTS(Hull, SMeshShape, HullSupportPoint)

}  // namespace orgl
