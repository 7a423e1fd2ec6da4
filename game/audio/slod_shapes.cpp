// Sound layout shapes: preparation and queries.
#include "game/audio/slod_shapes.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace slodgeo {

constexpr f32 kEps = orgl::kMathsEpsilon;
// About 0.0000119 either side of 1. The band serves two tests: whether a quaternion's w is that of
// the identity, and whether the cosine between two plane normals is that of parallel planes.
constexpr f32 kUnitLow = 0.9999881f, kUnitHigh = 1.0000119f;

// w is 1 by default because these are points. Directions pass 0 explicitly or come from Sub, which
// clears w; Add and Mul keep the w of their first operand.
inline orgl::S_FLOAT_VECTOR4 V(f32 x, f32 y, f32 z, f32 w = 1.0f) { return {x, y, z, w}; }
inline orgl::S_FLOAT_VECTOR4 V(const S_SLOD_VEC4& v) { return {v.x, v.y, v.z, v.w}; }
inline orgl::S_FLOAT_VECTOR4 Add(const orgl::S_FLOAT_VECTOR4& a, const orgl::S_FLOAT_VECTOR4& b) {
  return {a.x + b.x, a.y + b.y, a.z + b.z, a.w};
}
inline orgl::S_FLOAT_VECTOR4 Sub(const orgl::S_FLOAT_VECTOR4& a, const orgl::S_FLOAT_VECTOR4& b) {
  return {a.x - b.x, a.y - b.y, a.z - b.z, 0.0f};
}
inline orgl::S_FLOAT_VECTOR4 Mul(const orgl::S_FLOAT_VECTOR4& a, f32 k) { return {a.x * k, a.y * k, a.z * k, a.w}; }
inline f32 Dot(const orgl::S_FLOAT_VECTOR4& a, const orgl::S_FLOAT_VECTOR4& b) { return a.x * b.x + a.y * b.y + a.z * b.z; }
inline f32 Dist2(const orgl::S_FLOAT_VECTOR4& a, const orgl::S_FLOAT_VECTOR4& b) {
  const orgl::S_FLOAT_VECTOR4 d = Sub(a, b);
  return Dot(d, d);
}
inline f32 Comp(const orgl::S_FLOAT_VECTOR4& v, int i) { return i == 0 ? v.x : (i == 1 ? v.y : v.z); }
inline void SetComp(orgl::S_FLOAT_VECTOR4* v, int i, f32 value) { (i == 0 ? v->x : (i == 1 ? v->y : v->z)) = value; }
// For radicands that are zero or more in exact arithmetic but can round to slightly below, where
// std::sqrt would return NaN. Some callers also use it to turn a genuinely negative difference
// into 0.
inline f32 SafeSqrt(f32 v) { return std::sqrt(std::max(v, 0.0f)); }

inline orgl::S_FLOAT_VECTOR4 ToLocal(const S_SLOD_PREPARED_SHAPE& s, const orgl::S_FLOAT_VECTOR4& p) {
  // A shape without rotation needs a subtraction only, so the matrix is not touched. ToWorld must
  // branch on the same flag, or a point taken to local space and back would not return to where it
  // was.
  if (s.translationOnly) return V(p.x - s.translation.x, p.y - s.translation.y, p.z - s.translation.z);
  orgl::S_FLOAT_VECTOR4 in = V(p.x, p.y, p.z), out;
  Vec4Transform(&out, &s.toLocal, &in);
  out.w = 1.0f;
  return out;
}
inline orgl::S_FLOAT_VECTOR4 ToWorld(const S_SLOD_PREPARED_SHAPE& s, const orgl::S_FLOAT_VECTOR4& l) {
  if (s.translationOnly) return V(l.x + s.translation.x, l.y + s.translation.y, l.z + s.translation.z);
  orgl::S_FLOAT_VECTOR4 in = V(l.x, l.y, l.z), out;
  Vec4Transform(&out, &s.toWorld, &in);
  out.w = 1.0f;
  return out;
}

// The point of segment a-b nearest to p; a segment of length 0 is its first point.
inline orgl::S_FLOAT_VECTOR4 SegmentNearest(const orgl::S_FLOAT_VECTOR4& a, const orgl::S_FLOAT_VECTOR4& b, const orgl::S_FLOAT_VECTOR4& p) {
  const orgl::S_FLOAT_VECTOR4 ab = Sub(b, a);
  const f32 len2 = Dot(ab, ab);
  // Without this return the division below would be 0 / 0 and the result NaN.
  if (len2 == 0.0f) return V(a.x, a.y, a.z);
  // t is the foot of p along a-b, held to the ends. For a = (0, 0, 0), b = (10, 0, 0), p = (12, 3,
  // 0) it is 120 / 100 = 1.2, clamped to 1, so the answer is b.
  const f32 t = std::clamp(Dot(Sub(p, a), ab) / len2, 0.0f, 1.0f);
  return V(a.x + t * ab.x, a.y + t * ab.y, a.z + t * ab.z);
}

// ---- 2-D helpers of the prism's (x, z) plane ------------------------------------------------

struct P2 {
  f32 x, z;
};
inline P2 Sub2(P2 a, P2 b) { return {a.x - b.x, a.z - b.z}; }
inline f32 Cross2(P2 a, P2 b) { return a.x * b.z - a.z * b.x; }
inline f32 Dot2(P2 a, P2 b) { return a.x * b.x + a.z * b.z; }

// A prism triangle in local (x, z). The sign of area2 records the winding, which EdgeValue and
// RayThroughTriangle need to keep "inside" positive, so fill it with LoadTriangle.
struct Triangle2 {
  P2 v[3];
  f32 area2;  // doubled signed area
};

// False for a triangle whose doubled area is within eps of 0.
inline bool LoadTriangle(const S_SLOD_SHAPE& b, i32 index, Triangle2* t) {
  const S_SLOD_TRIANGLE& tri = b.triangles[index];
  for (int k = 0; k < 3; ++k) {
    const S_SLOD_XZ& v = b.vertices[tri.v[k]];
    t->v[k] = {v.x, v.z};
  }
  t->area2 = Cross2(Sub2(t->v[1], t->v[0]), Sub2(t->v[2], t->v[0]));
  // *t is filled even when the result is false, but callers must skip it: with no area the sign of
  // area2 is noise and the edge functions do not tell inside from outside.
  return std::fabs(t->area2) > kEps;
}

// Edge function k of q, positive inside whatever the triangle's winding.
inline f32 EdgeValue(const Triangle2& t, int k, P2 q) {
  // The value is the doubled area of edge and q, not a distance. For (0,0), (4,0), (0,3) and q =
  // (1,1) the three values are 4, 5 and 3, which add up to area2 = 12.
  const P2 a = t.v[k], b = t.v[(k + 1) % 3];
  const f32 e = Cross2(Sub2(b, a), Sub2(q, a));
  return t.area2 > 0 ? e : -e;
}

// Edges and corners count as inside, with a small tolerance, so a point on the edge shared by two
// triangles cannot fall between them through rounding.
inline bool TriangleContains(const Triangle2& t, P2 q) {
  return EdgeValue(t, 0, q) >= -kEps && EdgeValue(t, 1, q) >= -kEps && EdgeValue(t, 2, q) >= -kEps;
}

inline P2 SegmentNearest2(P2 a, P2 b, P2 q) {
  const P2 ab = Sub2(b, a);
  const f32 len2 = Dot2(ab, ab);
  if (len2 == 0.0f) return a;
  const f32 t = std::clamp(Dot2(Sub2(q, a), ab) / len2, 0.0f, 1.0f);
  return {a.x + t * ab.x, a.z + t * ab.z};
}

// The part [enter, leave] (enter >= 0) of the ray q + s dir (dir unit) inside
// the triangle; false when the ray misses it.
bool RayThroughTriangle(const Triangle2& t, P2 q, P2 dir, f32* enter, f32* leave) {
  // Each edge function is linear along the ray, f0 + s * fd. Edges where it rises push the entry
  // up and edges where it falls pull the exit down. For (0,0), (4,0), (0,3), q = (-1,1) and dir =
  // (1,0), the left edge gives enter = 1 and the sloping edge leave = 11 / 3.
  f32 lo = 0.0f, hi = std::numeric_limits<f32>::max();
  for (int k = 0; k < 3; ++k) {
    const f32 f0 = EdgeValue(t, k, q);
    const P2 a = t.v[k], b = t.v[(k + 1) % 3];
    f32 fd = Cross2(Sub2(b, a), dir);
    if (t.area2 < 0) fd = -fd;
    // A ray parallel to an edge never crosses its line, so the edge gives no limit and dividing by
    // fd would blow up. The ray misses only if its start already lies outside that edge.
    if (std::fabs(fd) <= 1e-12f) {
      if (f0 < -kEps) return false;
      continue;
    }
    const f32 s = -f0 / fd;
    if (fd > 0) lo = std::max(lo, s);
    else hi = std::min(hi, s);
  }
  // The entry starts at 0, so a triangle wholly behind q ends here too.
  if (lo > hi) return false;
  *enter = lo;
  *leave = hi;
  return true;
}

// Cell (i, j) of a local (x, z), clamped into the grid.
inline void CellOf(const S_SLOD_PREPARED_SHAPE& s, f32 x, f32 z, u32* i, u32* j) {
  const S_SLOD_SHAPE& b = s.block;
  // For a prism, half holds the full width and depth, so this maps [0, size] onto the cells. With
  // 4 cells over a width of 10, x = 6 gives 2, and x = 10 gives 4, which the clamp brings back to
  // 3. Points beside the grid use the border cell, and a NaN goes to cell 0.
  const f32 fi = std::floor(static_cast<f32>(b.cellsX) * x / s.half.x);
  const f32 fj = std::floor(static_cast<f32>(b.cellsZ) * z / s.half.z);
  *i = fi <= 0.0f || fi != fi ? 0u : static_cast<u32>(std::min(fi, static_cast<f32>(b.cellsX - 1)));
  *j = fj <= 0.0f || fj != fj ? 0u : static_cast<u32>(std::min(fj, static_cast<f32>(b.cellsZ - 1)));
}

// The horizontal nearest point of the cell's candidates; false when the list is empty.
bool PrismNearestLocal(const S_SLOD_PREPARED_SHAPE& s, P2 q, P2* nearest, f32* d2) {
  u32 ci, cj;
  // Only the triangles listed for this one cell are examined, so the answer is the nearest among
  // those. Height plays no part here; PrismNearestPoint adds it.
  CellOf(s, q.x, q.z, &ci, &cj);
  bool any = false;
  f32 best = std::numeric_limits<f32>::max();
  P2 bestPoint = q;
  for (u32 n = 0;; ++n) {
    const i32 index = s.block.CellEntry(ci, cj, n);
    // A negative entry ends the cell's list.
    if (index < 0) break;
    any = true;
    Triangle2 t;
    if (!LoadTriangle(s.block, index, &t)) continue;
    // No candidate can be nearer than one that holds q, so the search stops at distance 0.
    if (TriangleContains(t, q)) {
      *nearest = q;
      *d2 = 0.0f;
      return true;
    }
    // Outside the triangle the nearest point lies on its outline, so the three edges are enough.
    // Distances stay squared until the caller takes the root.
    for (int k = 0; k < 3; ++k) {
      const P2 e = SegmentNearest2(t.v[k], t.v[(k + 1) % 3], q);
      const f32 d = Dot2(Sub2(e, q), Sub2(e, q));
      if (d < best) {
        best = d;
        bestPoint = e;
      }
    }
  }
  // The second test covers a list holding nothing but triangles without area: any is true, yet no
  // edge was measured.
  if (!any || best == std::numeric_limits<f32>::max()) return false;
  *nearest = bestPoint;
  *d2 = best;
  return true;
}

// ---- sheets ------------------------------------------------------------------------------------

enum class InPlane { kInside, kOutside, kUndecided };

// The polygon test of a foot point q in the sheet's plane: a crossing count
// of the ray from q towards the first point, in the plane's dominant 2-D
// projection; a point on an edge is inside.
InPlane SheetPolygonTest(const S_SLOD_PREPARED_SHAPE& s, const orgl::S_FLOAT_VECTOR4& q) {
  const S_SLOD_SHAPE& b = s.block;
  const orgl::S_FLOAT_VECTOR4 p0 = V(b.points[0]);
  // The ray below aims at the first point, so from that point itself it would have no direction.
  if (q.x == p0.x && q.y == p0.y && q.z == p0.z) return InPlane::kInside;
  const f32 ax = std::fabs(s.plane.x), ay = std::fabs(s.plane.y), az = std::fabs(s.plane.z);
  int u = 1, w = 2;  // dropped axis: the normal's largest
  // Dropping the normal's largest component keeps the polygon from collapsing to a line. A normal
  // of (0, 1, 0) drops y and keeps x and z.
  if (ay >= ax && ay >= az) u = 0, w = 2;
  else if (az >= ax && az >= ay) u = 0, w = 1;
  auto proj = [&](const orgl::S_FLOAT_VECTOR4& v) { return P2{Comp(v, u), Comp(v, w)}; };
  const P2 q2 = proj(q);
  const P2 dir = Sub2(proj(p0), q2);
  const f32 dirLen2 = Dot2(dir, dir);
  // q differs from the first point in space but falls on it in the projection, so no ray can be
  // cast. The callers decide what this means: SheetQuery fails, SheetContains accepts.
  if (!(dirLen2 > 0.0f)) return InPlane::kUndecided;
  const f32 scale = std::sqrt(dirLen2);
  u32 crossings = 0;
  const u32 n = b.pointCount;
  for (u32 k = 0; k < n; ++k) {
    const P2 a = proj(V(b.points[k])), c = proj(V(b.points[(k + 1) % n]));
    // On the edge: inside at once.
    const P2 ac = Sub2(c, a);
    const f32 acLen = std::sqrt(Dot2(ac, ac));
    const P2 nearest = SegmentNearest2(a, c, q2);
    const P2 off = Sub2(nearest, q2);
    // The tolerance grows with the edge once it is longer than 1, as rounding in the projected
    // coordinates does. This test must come before the crossing count, which is unreliable for
    // points on an edge.
    if (Dot2(off, off) <= kEps * kEps * std::max(1.0f, acLen * acLen)) return InPlane::kInside;
    // Half-open crossing rule against the ray's line.
    const f32 sa = Cross2(dir, Sub2(a, q2)) / scale, sc = Cross2(dir, Sub2(c, q2)) / scale;
    // sa and sc are the signed distances of the edge's ends from the ray's line. An end exactly on
    // the line counts as the non-positive side. The ray always aims at a corner, and this rule
    // keeps the two edges meeting there from both counting when the outline passes through the
    // line.
    if ((sa > 0.0f) == (sc > 0.0f)) continue;
    const f32 da = Dot2(dir, Sub2(a, q2)) / scale, dc = Dot2(dir, Sub2(c, q2)) / scale;
    // Where the edge meets the line, interpolated between its ends. Only meetings ahead of q
    // count, since the line also runs backwards.
    const f32 along = da + (dc - da) * sa / (sa - sc);
    if (along > 0.0f) ++crossings;
  }
  return (crossings & 1) ? InPlane::kInside : InPlane::kOutside;
}

// The foot q of p in the plane and the signed offset t (q = p + t n); false
// when the plane's normal is zero.
inline bool SheetFoot(const S_SLOD_PREPARED_SHAPE& s, const orgl::S_FLOAT_VECTOR4& p, orgl::S_FLOAT_VECTOR4* q, f32* t) {
  // Dividing by the squared length lets the normal have any length; t is then in units of that
  // length. For the plane (0, 2, 0, -4), that is y = 2, and p = (1, 5, 0), t = -(10 - 4) / 4 =
  // -1.5 and q = (1, 2, 0).
  const f32 nn = Dot(s.plane, s.plane);
  if (nn <= kEps) return false;
  *t = -(Dot(s.plane, p) + s.plane.w) / nn;
  *q = V(p.x + *t * s.plane.x, p.y + *t * s.plane.y, p.z + *t * s.plane.z);
  return true;
}

// A cheap rejection before the polygon test. SheetBounds has already widened the box by kEps, so
// none is added here.
inline bool WithinBounds(const S_SLOD_PREPARED_SHAPE& s, const orgl::S_FLOAT_VECTOR4& q) {
  return q.x >= s.boundsMin.x && q.x <= s.boundsMax.x && q.y >= s.boundsMin.y && q.y <= s.boundsMax.y &&
         q.z >= s.boundsMin.z && q.z <= s.boundsMax.z;
}

// Nearest point and distance of the slab, or the spread point with `top`.
f32 SheetQuery(const S_SLOD_PREPARED_SHAPE& s, const orgl::S_FLOAT_VECTOR4& p, const orgl::S_FLOAT_VECTOR4* top,
               orgl::S_FLOAT_VECTOR4* out) {
  orgl::S_FLOAT_VECTOR4 q;
  f32 t;
  if (!SheetFoot(s, p, &q, &t)) return -1.0f;
  const f32 half = 0.5f * s.block.thickness;
  // Limits the way back from the foot towards p to half the thickness. With thickness 2, plane y =
  // 0 and p = (0, 5, 0), t = -5 becomes about -1, the result is (0, 1, 0) and the distance 4. If p
  // is inside the slab t is not limited and the result is p itself.
  const f32 tc = std::clamp(t, -(half + kEps), half + kEps);
  const orgl::S_FLOAT_VECTOR4 back = Mul(V(s.plane.x, s.plane.y, s.plane.z, 0.0f), tc);
  if (WithinBounds(s, q)) {
    const InPlane in = SheetPolygonTest(s, q);
    if (in == InPlane::kUndecided) return -1.0f;
    // Over the polygon the slab's own nearest point is used even when a spread point was asked
    // for; top matters only beside the outline.
    if (in == InPlane::kInside) {
      *out = V(q.x - back.x, q.y - back.y, q.z - back.z);
      return std::sqrt(Dist2(p, *out));
    }
  }
  const u32 n = s.block.pointCount;
  orgl::S_FLOAT_VECTOR4 sum = V(0, 0, 0, 0), best = p;
  f32 bestD2 = std::numeric_limits<f32>::max();
  for (u32 k = 0; k < n; ++k) {
    // Beside the outline the nearest edge point is found in the plane and then moved by the same
    // offset, so the result keeps to the slab's thickness on p's side.
    const orgl::S_FLOAT_VECTOR4 e = SegmentNearest(V(s.block.points[k]), V(s.block.points[(k + 1) % n]), q);
    const orgl::S_FLOAT_VECTOR4 moved = V(e.x - back.x, e.y - back.y, e.z - back.z);
    const f32 d2 = Dist2(moved, p);
    // Adds the direction to each edge, weighted by 1 / (d2 + 1) so that near edges dominate. The
    // added 1 keeps the weight finite when p touches an edge.
    if (top) sum = Add(sum, Mul(Sub(moved, p), 1.0f / (d2 + 1.0f)));
    if (d2 < bestD2) {
      bestD2 = d2;
      best = moved;
    }
  }
  if (top) return SpreadPosition(p, *top, sum, bestD2, out) ? std::sqrt(bestD2) : -1.0f;
  *out = best;
  return std::sqrt(bestD2);
}

// ---- line sets ---------------------------------------------------------------------------------

inline orgl::S_FLOAT_VECTOR4 SegmentEnd(const S_SLOD_SHAPE& b, u32 segment, bool second) {
  // Segments hold indices into the shared point array, so several of them can meet in one point.
  const S_SLOD_SEGMENT& seg = b.segments[segment];
  return V(b.points[second ? seg.b : seg.a]);
}

}  // namespace slodgeo

// ---- preparation ---------------------------------------------------------------------------------

bool SlodRotationIsIdentity(const S_SLOD_VEC4& r, bool quaternion) {
  using namespace slodgeo;
  // Without a quaternion, x, y and z are Euler angles and w is ignored. Rotations that amount to
  // none by another route, such as a full turn, are not recognised and simply take the matrix
  // path.
  const bool axes = std::fabs(r.x) <= kEps && std::fabs(r.y) <= kEps && std::fabs(r.z) <= kEps;
  return quaternion ? axes && r.w >= kUnitLow && r.w <= kUnitHigh : axes;
}

bool SheetPlane(const S_SLOD_VEC4* points, u32 count, orgl::S_FLOAT_VECTOR4* plane) {
  using namespace slodgeo;
  if (count < 3) return false;
  orgl::S_FLOAT_VECTOR4 result = V(0, 0, 0, 0);
  // Three points always share a plane, so there is nothing to compare.
  if (count == 3) {
    const orgl::S_FLOAT_VECTOR4 a = V(points[0]), b = V(points[1]), c = V(points[2]);
    result = PlaneFromPoints(&a, &b, &c);
  } else {
    bool found = false;
    for (u32 i = 0; i < count; ++i) {
      // Pairs each edge with the later edges that do not touch it. With four points these are 0
      // with 2 and 1 with 3. Because j starts at i + 2, points[i + 1] needs no wrap, whereas j + 1
      // does.
      for (u32 j = i + 2; j < count; ++j) {
        if (i == 0 && j == count - 1) continue;  // the first and the last edge meet
        const orgl::S_FLOAT_VECTOR4 a = V(points[i]), b = V(points[i + 1]);
        const orgl::S_FLOAT_VECTOR4 c = V(points[j]), d = V(points[(j + 1) % count]);
        const orgl::S_FLOAT_VECTOR4 n1 = PlaneFromPoints(&a, &b, &c), n2 = PlaneFromPoints(&a, &b, &d);
        const bool has1 = Dot(n1, n1) > 0.0f, has2 = Dot(n2, n2) > 0.0f;
        if (has1 && has2) {
          // Both planes contain edge i, one with each end of edge j, so they agree only if all
          // four points are coplanar. The sign is dropped because the ends may lie on opposite
          // sides of edge i. Comparing with 1 relies on PlaneFromPoints returning unit normals.
          const f32 cosine = std::fabs(Dot(n1, n2));
          if (!(cosine >= kUnitLow && cosine <= kUnitHigh)) return false;
        }
        // Collinear points give no normal, so the first pair that has one supplies the plane, and
        // with it the side the normal points to.
        if (!found && (has1 || has2)) {
          result = has1 ? n1 : n2;
          found = true;
        }
      }
    }
  }
  // Written as a negation so that a NaN normal is refused along with a zero one.
  if (!(std::fabs(result.x) > kEps || std::fabs(result.y) > kEps || std::fabs(result.z) > kEps)) return false;
  *plane = result;
  return true;
}

void SheetBounds(const S_SLOD_VEC4* points, u32 count, f32 thickness, const orgl::S_FLOAT_VECTOR4& plane,
                 orgl::S_FLOAT_VECTOR4* min, orgl::S_FLOAT_VECTOR4* max) {
  using namespace slodgeo;
  // Half the thickness along the normal. The kEps added at the end matters most for a thin sheet
  // lying along an axis: its box has no depth there, and a foot point off by rounding would
  // otherwise be rejected.
  const orgl::S_FLOAT_VECTOR4 offset = Mul(V(plane.x, plane.y, plane.z, 0.0f), 0.5f * thickness);
  orgl::S_FLOAT_VECTOR4 lo = V(points[0]), hi = lo;
  for (u32 k = 1; k < count; ++k) {
    const orgl::S_FLOAT_VECTOR4 p = V(points[k]);
    for (const orgl::S_FLOAT_VECTOR4& v : {Add(p, offset), Sub(p, offset)}) {
      lo = V(std::min(lo.x, v.x), std::min(lo.y, v.y), std::min(lo.z, v.z));
      hi = V(std::max(hi.x, v.x), std::max(hi.y, v.y), std::max(hi.z, v.z));
    }
  }
  *min = V(lo.x - kEps, lo.y - kEps, lo.z - kEps);
  *max = V(hi.x + kEps, hi.y + kEps, hi.z + kEps);
}

// Uses ToWorld and half.y, so the transform and the size must be set first. The centre is the
// middle of the world-space box around the vertices and the radius half its diagonal: extents of
// 2, 4 and 4 give 3. This encloses the prism but need not be the smallest such sphere.
void PrismBoundingSphere(S_SLOD_PREPARED_SHAPE* s) {
  using namespace slodgeo;
  const S_SLOD_SHAPE& b = s->block;
  orgl::S_FLOAT_VECTOR4 lo = V(std::numeric_limits<f32>::max(), std::numeric_limits<f32>::max(),
                         std::numeric_limits<f32>::max());
  orgl::S_FLOAT_VECTOR4 hi = Mul(lo, -1.0f);
  for (u32 k = 0; k < b.vertexCount; ++k) {
    for (f32 y : {0.0f, s->half.y}) {
      const orgl::S_FLOAT_VECTOR4 w = ToWorld(*s, V(b.vertices[k].x, y, b.vertices[k].z));
      lo = V(std::min(lo.x, w.x), std::min(lo.y, w.y), std::min(lo.z, w.z));
      hi = V(std::max(hi.x, w.x), std::max(hi.y, w.y), std::max(hi.z, w.z));
    }
  }
  s->sphere = V(0.5f * (lo.x + hi.x), 0.5f * (lo.y + hi.y), 0.5f * (lo.z + hi.z), 0.5f * std::sqrt(Dist2(hi, lo)));
}

// *out is written only on success, so a refused block leaves the caller's record as it was.
bool PrepareSlodShape(const S_SLOD_SHAPE& block, S_SLOD_PREPARED_SHAPE* out) {
  using namespace slodgeo;
  S_SLOD_PREPARED_SHAPE s;
  s.block = block;
  switch (block.kind) {
    case eSLOD_SHAPE_POINT:
      break;
    case eSLOD_SHAPE_LINE_SET:
      // Fewer than two points cannot form a segment. The points are used as they stand, in world
      // space, with no transform.
      if (block.pointCount < 2) return false;
      break;
    case eSLOD_SHAPE_SHEET:
      if (!SheetPlane(block.points, block.pointCount, &s.plane)) return false;
      SheetBounds(block.points, block.pointCount, block.thickness, s.plane, &s.boundsMin, &s.boundsMax);
      break;
    case eSLOD_SHAPE_BOX:
    case eSLOD_SHAPE_PRISM: {
      const S_SLOD_VEC3& t = *block.position;
      const S_SLOD_VEC4& r = *block.rotation;
      s.translation = V(t.x, t.y, t.z);
      // Must be set before PrismBoundingSphere runs, since ToWorld reads it.
      s.translationOnly = SlodRotationIsIdentity(r, block.quaternion);
      if (s.translationOnly) {
        s.toWorld = orgl::kIdentityMatrix;
        // The translation sits in the last row. The matrix is filled in even though ToLocal and
        // ToWorld bypass it for this case, because the inverse below is taken from it.
        s.toWorld.m[3][0] = t.x, s.toWorld.m[3][1] = t.y, s.toWorld.m[3][2] = t.z;
      } else if (block.quaternion) {
        const orgl::S_FLOAT_QUATERNION q = V(r);
        QuaternionTranslationToMatrix(&s.toWorld, &q, &s.translation);
      } else {
        const f32 angles[3] = {r.x, r.y, r.z};
        MatrixFromEulerTranslation(&s.toWorld, angles, &s.translation);
      }
      if (!InverseAffineMatrix(&s.toLocal, &s.toWorld)) return false;
      const S_SLOD_VEC3& size = *block.size;
      if (block.kind == eSLOD_SHAPE_BOX) {
        // A box is centred on its position: size 10 spans -5 to 5.
        s.half = V(0.5f * size.x, 0.5f * size.y, 0.5f * size.z, 0.0f);
        break;
      }
      // The cell of a point divides by the width and the depth.
      if (size.x == 0.0f || size.z == 0.0f) return false;
      // Despite its name, half holds the full size here: a prism starts at its local origin, so
      // size 10 spans 0 to 10. Code that handles both kinds must not mix up the two meanings.
      s.half = V(size.x, size.y, size.z, 0.0f);
      PrismBoundingSphere(&s);
      break;
    }
  }
  *out = s;
  return true;
}

// ---- boxes -----------------------------------------------------------------------------------------

bool BoxContains(const S_SLOD_PREPARED_SHAPE& s, const orgl::S_FLOAT_VECTOR4& p) {
  using namespace slodgeo;
  const orgl::S_FLOAT_VECTOR4 l = ToLocal(s, p);
  // Faces are inside, with a tolerance. BoxNearestPoint has none, so a point just beyond a face
  // can be contained and still have a tiny distance.
  return std::fabs(l.x) <= s.half.x + kEps && std::fabs(l.y) <= s.half.y + kEps && std::fabs(l.z) <= s.half.z + kEps;
}

f32 BoxDistance(const S_SLOD_PREPARED_SHAPE& s, const orgl::S_FLOAT_VECTOR4& p) {
  using namespace slodgeo;
  const orgl::S_FLOAT_VECTOR4 l = ToLocal(s, p);
  f32 sum = 0.0f;
  for (int i = 0; i < 3; ++i) {
    // Only the axes on which p lies beyond the box count. With half extents of 5 and a local point
    // (8, 9, 0) the excesses are 3 and 4, so the distance is 5; inside it is 0. The local distance
    // equals the world one because the transform only rotates and moves.
    const f32 over = std::fabs(Comp(l, i)) - Comp(s.half, i);
    if (over > 0.0f) sum += over * over;
  }
  return std::sqrt(sum);
}

f32 BoxNearestPoint(const S_SLOD_PREPARED_SHAPE& s, const orgl::S_FLOAT_VECTOR4& p, orgl::S_FLOAT_VECTOR4* out) {
  using namespace slodgeo;
  const orgl::S_FLOAT_VECTOR4 l = ToLocal(s, p);
  // Returns p unchanged instead of sending it through both transforms, which would add rounding to
  // a distance that is exactly 0.
  if (std::fabs(l.x) <= s.half.x && std::fabs(l.y) <= s.half.y && std::fabs(l.z) <= s.half.z) {
    *out = V(p.x, p.y, p.z);
    return 0.0f;
  }
  orgl::S_FLOAT_VECTOR4 c = l;
  for (int i = 0; i < 3; ++i) SetComp(&c, i, std::clamp(Comp(l, i), -Comp(s.half, i), Comp(s.half, i)));
  *out = ToWorld(s, c);
  return std::sqrt(Dist2(p, *out));
}

bool BoxRandomInRing(const S_SLOD_PREPARED_SHAPE& s, const orgl::S_FLOAT_VECTOR4& p, f32 inner, f32 outer,
                     CSlodRandom* random, orgl::S_FLOAT_VECTOR4* out) {
  using namespace slodgeo;
  const orgl::S_FLOAT_VECTOR4 l = ToLocal(s, p);
  f32 farA[3], nearA[3];
  f32 f2 = 0.0f, n2 = 0.0f;
  for (int i = 0; i < 3; ++i) {
    // The largest and smallest offset from p to the box along each axis. With h = 5 and a = 8 they
    // are 13 and 3; within the box's extent the smallest is 0.
    const f32 a = std::fabs(Comp(l, i)), h = Comp(s.half, i);
    farA[i] = a + h;
    nearA[i] = a <= h ? 0.0f : a - h;
    f2 += farA[i] * farA[i];
    n2 += nearA[i] * nearA[i];
  }
  const f32 in2 = inner * inner, out2 = outer * outer;
  // f2 and n2 are the squared distances to the farthest corner and the nearest point of the box.
  // If the ring lies wholly beyond the one or short of the other, nothing can be drawn.
  if (in2 > f2 || n2 > out2) return false;
  // 1. A radius whose cube is uniform: points uniform over the shell.
  const f64 hi = std::sqrt(static_cast<f64>(std::min(f2, out2))), lo = std::sqrt(static_cast<f64>(std::max(n2, in2)));
  const f64 u1 = random->Uniform();
  // With lo = 0 and hi = 10, a draw of 0.125 gives a radius of 5, since an eighth of the ball's
  // volume lies within half its radius. Doubles keep the cubes precise.
  const f64 r = std::cbrt(u1 * (hi * hi * hi - lo * lo * lo) + lo * lo * lo);
  const f32 r2 = static_cast<f32>(r * r);
  // 2. The y offset.
  f32 lb = std::max(nearA[1] * nearA[1], r2 - farA[0] * farA[0] - farA[2] * farA[2]);
  // lb and ub limit the squared y offset. What remains of r2 must be coverable by x and z, so
  // their farthest offsets set the lower limit and their nearest the upper one.
  f32 ub = std::min(farA[1] * farA[1], r2 - nearA[0] * nearA[0] - nearA[2] * nearA[2]);
  const f32 u2 = random->Uniform();
  // t is the horizontal distance that goes with the y offset, drawn evenly between its own limits.
  // The largest y offset, ub, gives the smallest t.
  const f32 t = SafeSqrt(r2 - ub) + u2 * (SafeSqrt(r2 - lb) - SafeSqrt(r2 - ub));
  f32 d[3];
  d[1] = SafeSqrt(r2 - t * t);
  const f32 t2 = t * t;
  // 3. The x offset, then z.
  lb = std::max(nearA[0] * nearA[0], t2 - farA[2] * farA[2]);
  ub = std::min(farA[0] * farA[0], t2 - nearA[2] * nearA[2]);
  const f32 u3 = random->Uniform();
  d[0] = SafeSqrt(lb) + u3 * (SafeSqrt(ub) - SafeSqrt(lb));
  // z takes what is left, so the squares of the three offsets add up to r2 and the point keeps the
  // drawn radius, apart from rounding.
  d[2] = SafeSqrt(t2 - d[0] * d[0]);
  // 4. The side of each axis.
  orgl::S_FLOAT_VECTOR4 point = V(0, 0, 0);
  for (int i = 0; i < 3; ++i) {
    const f32 li = Comp(l, i), h = Comp(s.half, i);
    const f32 a = li + d[i], b = li - d[i];
    f32 v;
    // Each offset can go either way from p, and the side that leaves the box is refused. With li =
    // 3, d = 4 and h = 5, 7 is outside, so v = -1. The random bit is drawn only when both sides
    // fit, so the number of draws varies from call to call.
    if (a >= h + kEps) v = b;
    else if (b <= -h - kEps) v = a;
    else v = (random->Next() & 1) ? a : b;
    SetComp(&point, i, v);
  }
  *out = ToWorld(s, point);
  return true;
}

// ---- line sets ---------------------------------------------------------------------------------------

f32 LineSetDistance(const S_SLOD_PREPARED_SHAPE& s, const orgl::S_FLOAT_VECTOR4& p) {
  using namespace slodgeo;
  orgl::S_FLOAT_VECTOR4 ignored;
  return LineSetNearestPoint(s, p, &ignored);
}

f32 LineSetNearestPoint(const S_SLOD_PREPARED_SHAPE& s, const orgl::S_FLOAT_VECTOR4& p, orgl::S_FLOAT_VECTOR4* out) {
  using namespace slodgeo;
  const S_SLOD_SHAPE& b = s.block;
  // A negative value means no segment has been measured yet. With an empty set it stays so: the
  // result is -1 and *out is not written.
  f32 best = -1.0f;
  for (u32 k = 0; k < b.segmentCount; ++k) {
    const orgl::S_FLOAT_VECTOR4 q = SegmentNearest(SegmentEnd(b, k, false), SegmentEnd(b, k, true), p);
    const f32 d2 = Dist2(q, p);
    if (best < 0.0f || d2 < best) {
      best = d2;
      *out = q;
    }
  }
  return best < 0.0f ? -1.0f : std::sqrt(best);
}

bool LineSetSpreadPoint(const S_SLOD_PREPARED_SHAPE& s, const orgl::S_FLOAT_VECTOR4& p, const orgl::S_FLOAT_VECTOR4& top,
                        orgl::S_FLOAT_VECTOR4* out) {
  using namespace slodgeo;
  const S_SLOD_SHAPE& b = s.block;
  if (b.segmentCount == 0) return false;
  orgl::S_FLOAT_VECTOR4 sum = V(0, 0, 0, 0);
  f32 m2 = std::numeric_limits<f32>::max();
  for (u32 k = 0; k < b.segmentCount; ++k) {
    const orgl::S_FLOAT_VECTOR4 q = SegmentNearest(SegmentEnd(b, k, false), SegmentEnd(b, k, true), p);
    const f32 d2 = Dist2(q, p);
    // The same weighting as for sheet edges, so SpreadPosition can treat both alike; m2 keeps the
    // smallest squared distance.
    sum = Add(sum, Mul(Sub(q, p), 1.0f / (d2 + 1.0f)));
    m2 = std::min(m2, d2);
  }
  return SpreadPosition(p, top, sum, m2, out);
}

bool LineSetRandomInRing(const S_SLOD_PREPARED_SHAPE& s, const orgl::S_FLOAT_VECTOR4& p, f32 inner, f32 outer,
                         CSlodRandom* random, orgl::S_FLOAT_VECTOR4* out) {
  using namespace slodgeo;
  const S_SLOD_SHAPE& b = s.block;
  if (b.segmentCount == 0) return false;
  const f32 in2 = inner * inner, out2 = outer * outer;
  const u32 start = random->Index(b.segmentCount);
  // Starts at a random segment and goes round once, taking the first that reaches into the ring.
  // Segments are therefore not weighted by their length, and one that misses merely passes the
  // turn on.
  for (u32 tried = 0; tried < b.segmentCount; ++tried) {
    const u32 k = (start + tried) % b.segmentCount;
    const S_SLOD_VEC4& a4 = b.points[b.segments[k].a];
    const orgl::S_FLOAT_VECTOR4 a = V(a4), e = SegmentEnd(b, k, true);
    const orgl::S_FLOAT_VECTOR4 ab = Sub(e, a);
    const f32 len2 = Dot(ab, ab);
    if (len2 < kEps) continue;
    const f32 len = std::sqrt(len2);
    // The foot of p on the endless line, as a fraction of the segment and deliberately not
    // clamped: the spheres' cuts lie evenly on both sides of it, even when it is beyond an end.
    const f32 c = Dot(Sub(p, a), ab) / len2;
    const f32 e2 = Dist2(p, V(a.x + c * ab.x, a.y + c * ab.y, a.z + c * ab.z));
    if (e2 > out2) continue;
    // Half the stretch of the line inside the outer sphere, again as a fraction of the segment.
    const f32 kOut = std::sqrt(out2 - e2) / len;
    const f32 lo = std::max(0.0f, c - kOut), hi = std::min(1.0f, c + kOut);
    if (lo > hi) continue;
    f32 spans[2][2] = {{lo, hi}, {0.0f, 0.0f}};
    u32 count = 1;
    // The inner sphere cuts out the middle and can leave two pieces. For a segment from x = 0 to
    // 10, p at x = 4, inner 2 and outer 5, c = 0.4 and the pieces are [0, 0.2] and [0.6, 0.9].
    if (e2 <= in2) {
      const f32 kIn = std::sqrt(in2 - e2) / len;
      count = 0;
      if (lo <= c - kIn) spans[count][0] = lo, spans[count][1] = std::min(hi, c - kIn), ++count;
      if (c + kIn <= hi) spans[count][0] = std::max(lo, c + kIn), spans[count][1] = hi, ++count;
      if (count == 0) continue;
    }
    const f32 first = spans[0][1] - spans[0][0], total = first + (count > 1 ? spans[1][1] - spans[1][0] : 0.0f);
    const f32 x = random->Uniform() * total;
    // One draw covers both pieces in proportion to their length. In that example the total is 0.5;
    // x = 0.3 passes the first piece by 0.1 and lands at t = 0.7, which is 3 from p. The result
    // takes its w from the segment's first point.
    const f32 t = x <= first || count == 1 ? spans[0][0] + std::min(x, first) : spans[1][0] + (x - first);
    *out = V(a.x + t * ab.x, a.y + t * ab.y, a.z + t * ab.z, a4.w);
    return true;
  }
  return false;
}

// ---- sheets ----------------------------------------------------------------------------------------------

bool SheetContains(const S_SLOD_PREPARED_SHAPE& s, const orgl::S_FLOAT_VECTOR4& p) {
  using namespace slodgeo;
  orgl::S_FLOAT_VECTOR4 q;
  f32 t;
  if (!SheetFoot(s, p, &q, &t)) return false;
  // One kEps wider than the limit SheetQuery clamps to, so a point it placed on the slab's surface
  // still tests as inside.
  if (std::fabs(t) > 0.5f * s.block.thickness + 2.0f * kEps) return false;
  if (!WithinBounds(s, q)) return false;
  return SheetPolygonTest(s, q) != InPlane::kOutside;
}

f32 SheetDistance(const S_SLOD_PREPARED_SHAPE& s, const orgl::S_FLOAT_VECTOR4& p) {
  using namespace slodgeo;
  orgl::S_FLOAT_VECTOR4 ignored;
  return SheetQuery(s, p, nullptr, &ignored);
}

f32 SheetNearestPoint(const S_SLOD_PREPARED_SHAPE& s, const orgl::S_FLOAT_VECTOR4& p, orgl::S_FLOAT_VECTOR4* out) {
  using namespace slodgeo;
  return SheetQuery(s, p, nullptr, out);
}

bool SheetSpreadPoint(const S_SLOD_PREPARED_SHAPE& s, const orgl::S_FLOAT_VECTOR4& p, const orgl::S_FLOAT_VECTOR4& top,
                      orgl::S_FLOAT_VECTOR4* out) {
  using namespace slodgeo;
  // SheetQuery returns a distance, with -1 for failure, so only the sign matters here.
  return SheetQuery(s, p, &top, out) >= 0.0f;
}

// ---- spread --------------------------------------------------------------------------------------------

bool SpreadPosition(const orgl::S_FLOAT_VECTOR4& p, const orgl::S_FLOAT_VECTOR4& top, const orgl::S_FLOAT_VECTOR4& sum, f32 m2,
                    orgl::S_FLOAT_VECTOR4* out) {
  using namespace slodgeo;
  if (m2 < 0.0f) return false;
  // Undoes the weighting of the nearest source. With a single one at q the sum is (q - p) / (m2 +
  // 1), so v becomes exactly q - p and the result is q.
  const orgl::S_FLOAT_VECTOR4 v = Mul(sum, m2 + 1.0f);
  const f32 vv = Dot(v, v);
  orgl::S_FLOAT_VECTOR4 r;
  if (vv == m2) {
    r = Add(V(p.x, p.y, p.z), v);
  } else if (vv > m2) {
    // Several sources on one side add up to more than the nearest distance, so v is shortened to
    // it and only its direction is kept.
    r = Add(V(p.x, p.y, p.z), Mul(v, std::sqrt(m2) / std::sqrt(vv)));
  } else {
    const f32 uv = Dot(top, v);
    // Solves |v + k * top| = sqrt(m2) for k, with top of unit length. Two sources on opposite
    // sides, each 2 away, cancel to v = 0; then k = 2 and the result lies 2 from p along top.
    const f32 k = SafeSqrt(m2 - (vv - uv * uv)) - uv;
    r = Add(Add(V(p.x, p.y, p.z), v), Mul(top, k));
  }
  *out = V(r.x, r.y, r.z);
  return true;
}

// ---- prisms ----------------------------------------------------------------------------------------------

bool PrismContains(const S_SLOD_PREPARED_SHAPE& s, const orgl::S_FLOAT_VECTOR4& p) {
  using namespace slodgeo;
  const orgl::S_FLOAT_VECTOR4 l = ToLocal(s, p);
  if (!(l.x >= -kEps && l.x <= s.half.x + kEps && l.y >= -kEps && l.y <= s.half.y + kEps && l.z >= -kEps &&
        l.z <= s.half.z + kEps))
    return false;
  u32 ci, cj;
  CellOf(s, l.x, l.z, &ci, &cj);
  const P2 q{l.x, l.z};
  for (u32 n = 0;; ++n) {
    const i32 index = s.block.CellEntry(ci, cj, n);
    // The end of the cell's list: no listed triangle holds the point.
    if (index < 0) return false;
    Triangle2 t;
    if (LoadTriangle(s.block, index, &t) && TriangleContains(t, q)) return true;
  }
}

bool PrismContainsScan(const S_SLOD_PREPARED_SHAPE& s, const orgl::S_FLOAT_VECTOR4& p) {
  using namespace slodgeo;
  const orgl::S_FLOAT_VECTOR4 l = ToLocal(s, p);
  if (!(l.x >= -kEps && l.x <= s.half.x + kEps && l.y >= -kEps && l.y <= s.half.y + kEps && l.z >= -kEps &&
        l.z <= s.half.z + kEps))
    return false;
  const P2 q{l.x, l.z};
  // Tests every triangle without the cell lists, so the result does not depend on the grid. There
  // are two fewer triangles than vertices; adding 2 to k rather than subtracting it from the count
  // avoids unsigned wrap-around for fewer than two vertices.
  for (u32 k = 0; k + 2 < s.block.vertexCount; ++k) {
    Triangle2 t;
    if (LoadTriangle(s.block, static_cast<i32>(k), &t) && TriangleContains(t, q)) return true;
  }
  return false;
}

f32 PrismNearestPoint(const S_SLOD_PREPARED_SHAPE& s, const orgl::S_FLOAT_VECTOR4& p, orgl::S_FLOAT_VECTOR4* out) {
  using namespace slodgeo;
  const orgl::S_FLOAT_VECTOR4 l = ToLocal(s, p);
  P2 h;
  f32 d2;
  // The cell has no usable triangle. *out is not written and PrismDistance passes the -1 on.
  if (!PrismNearestLocal(s, {l.x, l.z}, &h, &d2)) return -1.0f;
  // The sides are vertical, so height and plan can be solved separately and joined at the end: 3
  // away in plan and 4 above the top make 5.
  const f32 y = std::clamp(l.y, 0.0f, s.half.y);
  const f32 dy = l.y - y;
  *out = ToWorld(s, V(h.x, y, h.z));
  return std::sqrt(d2 + dy * dy);
}

f32 PrismDistance(const S_SLOD_PREPARED_SHAPE& s, const orgl::S_FLOAT_VECTOR4& p) {
  using namespace slodgeo;
  orgl::S_FLOAT_VECTOR4 ignored;
  return PrismNearestPoint(s, p, &ignored);
}

namespace slodgeo {

// The height whose square, from the base, is uniform over the allowed
// heights: [0, H] at a vertical offset from y within [lo, hi]. False when
// no height is allowed.
bool DrawPrismHeight(f32 y, f32 height, f32 lo, f32 hi, CSlodRandom* random, f32* out) {
  f32 spans[2][2];
  u32 count = 0;
  auto add = [&](f32 a, f32 b) {
    a = std::max(a, 0.0f);
    b = std::min(b, height);
    // Parts outside the prism's height are dropped. Two are added at most, which is all spans has
    // room for.
    if (a <= b) spans[count][0] = a, spans[count][1] = b, ++count;
  };
  if (lo <= 0.0f) {
    add(y - hi, y + hi);
  } else {
    // A least offset leaves one piece below y and one above. With y = 2, height 10, lo = 3 and hi
    // = 5, the lower is [-3, -1] and drops out, and the upper is [5, 7].
    add(y - hi, y - lo);
    add(y + lo, y + hi);
  }
  if (count == 0) return false;
  f32 weights[2] = {};
  f32 total = 0.0f;
  for (u32 k = 0; k < count; ++k) {
    weights[k] = spans[k][1] * spans[k][1] - spans[k][0] * spans[k][0];
    total += weights[k];
  }
  const f32 u = random->Uniform();
  f32 x = u * total;
  u32 k = 0;
  // Picks the piece in proportion to its weight. For [5, 7] alone the weight is 49 - 25 = 24, so a
  // draw of 0.5 gives sqrt(25 + 12), about 6.08. The clamp only removes rounding.
  if (count == 2 && x > weights[0]) x -= weights[0], k = 1;
  *out = std::clamp(std::sqrt(spans[k][0] * spans[k][0] + x), spans[k][0], spans[k][1]);
  return true;
}

}  // namespace slodgeo

bool PrismRandomInRing(const S_SLOD_PREPARED_SHAPE& s, const orgl::S_FLOAT_VECTOR4& p, f32 inner, f32 outer,
                       CSlodRandom* random, orgl::S_FLOAT_VECTOR4* out) {
  using namespace slodgeo;
  const S_SLOD_SHAPE& b = s.block;
  const u32 triangles = b.vertexCount - 2;
  // Returns before the triangle count above, which would have wrapped around, is used.
  if (b.vertexCount < 3) return false;
  // 1. The bounding sphere first.
  const f32 d = std::sqrt(Dist2(p, s.sphere)), rho = s.sphere.w;
  // The ring ends before the sphere begins, or the sphere lies wholly inside the ring's hole. With
  // d = 10 and rho = 3, an outer radius of 6 is refused because 10 > 9.
  if (d > outer + rho || inner > d + rho) return false;
  // 2. The height band.
  const orgl::S_FLOAT_VECTOR4 l = ToLocal(s, p);
  const f32 y = l.y, height = s.half.y;
  f32 farV, nearV;
  // The largest and smallest vertical offset from p to the prism; the smallest is 0 when p is
  // level with it.
  if (y < 0.0f) farV = height - y, nearV = -y;
  else if (y > height) farV = y, nearV = y - height;
  else farV = std::max(y, height - y), nearV = 0.0f;
  const f32 in2 = inner * inner, out2 = outer * outer;
  if (in2 >= farV * farV || nearV * nearV >= out2) return false;
  const f32 h2max = out2 - std::max(nearV * nearV, in2);
  const f32 rIn2 = std::max(in2 - std::min(farV * farV, out2), 0.0f);
  const P2 q{l.x, l.z};
  // 3. The triangles from a random one on.
  const u32 start = random->Index(triangles);
  // Each triangle gets one attempt. A continue gives up on the current one, so false means that no
  // attempt worked.
  for (u32 tried = 0; tried < triangles; ++tried) {
    Triangle2 t;
    if (!LoadTriangle(b, static_cast<i32>((start + tried) % triangles), &t)) continue;
    // 4. A point X uniform over the triangle.
    const f32 u = random->Uniform(), v = random->Uniform();
    const P2 ab = Sub2(t.v[1], t.v[0]), ac = Sub2(t.v[2], t.v[0]);
    P2 x{t.v[0].x + u * ab.x + v * ac.x, t.v[0].z + u * ab.z + v * ac.z};
    // Folds the half of the parallelogram beyond the triangle back into it: u = 0.8, v = 0.6
    // becomes 0.2 and 0.4. This keeps the spread even without drawing again.
    if (u + v > 1.0f) x = {t.v[1].x + t.v[2].x - x.x, t.v[1].z + t.v[2].z - x.z};
    int vertex = -1;
    for (int k = 0; k < 3 && !TriangleContains(t, q); ++k) {
      const P2 vk = t.v[k], e1 = Sub2(t.v[(k + 1) % 3], vk), e2 = Sub2(t.v[(k + 2) % 3], vk);
      // q lies behind corner k as seen along both of its edges, so that corner is the triangle's
      // nearest point to q.
      if (Dot2(Sub2(q, vk), e1) <= 0.0f && Dot2(Sub2(q, vk), e2) <= 0.0f) vertex = k;
    }
    P2 chosen;
    if (vertex >= 0) {
      // From the vertex through X to the opposite edge.
      const P2 vv = t.v[vertex];
      const P2 vx = Sub2(x, vv);
      const f32 vx2 = Dot2(vx, vx);
      // X fell on the corner, so there is no direction to follow and X itself is used.
      if (vx2 <= kEps) {
        chosen = x;
      } else {
        const f32 len = std::sqrt(vx2);
        const P2 dir{vx.x / len, vx.z / len};
        f32 enter, leave;
        if (!RayThroughTriangle(t, vv, dir, &enter, &leave)) continue;
        const P2 qv = Sub2(q, vv);
        // q lies behind the corner, so a point s along the ray is proj + s further along from q
        // and perp to the side. Its squared distance from q is (s + proj)^2 + perp^2.
        const f32 proj = std::fabs(Dot2(qv, dir)), perp = Cross2(dir, qv);
        const f32 perp2 = perp * perp;
        if (h2max < perp2) continue;
        const f32 sNear = rIn2 <= perp2 ? 0.0f : std::max(std::sqrt(rIn2 - perp2) - proj, 0.0f);
        const f32 sFar = std::clamp(std::sqrt(h2max - perp2) - proj, 0.0f, leave);
        if (sNear > sFar) continue;
        const f32 dNear = (sNear + proj) * (sNear + proj) + perp2, dFar = (sFar + proj) * (sFar + proj) + perp2;
        const f32 w = random->Uniform();
        const f32 d2 = dNear + w * (dFar - dNear);
        // Turns the drawn squared distance back into a position on the ray. With proj = 3, perp =
        // 4 and s from 0 to 5 the limits are 25 and 80; the middle, 52.5, gives sqrt(36.5) - 3,
        // about 3.04.
        const f32 along = std::clamp(SafeSqrt(d2 - perp2) - proj, sNear, sFar);
        chosen = {vv.x + along * dir.x, vv.z + along * dir.z};
      }
    } else {
      // Inside, or beside an edge: from q through X, at a squared distance
      // between the inner limit and where the ray leaves the triangle.
      const P2 qx = Sub2(x, q);
      const f32 qx2 = Dot2(qx, qx);
      // X fell on q, so there is no direction; q itself will do unless an inner limit excludes it.
      if (qx2 <= 0.0f) {
        if (rIn2 > 0.0f) continue;
        chosen = q;
      } else {
        const f32 len = std::sqrt(qx2);
        const P2 dir{qx.x / len, qx.z / len};
        f32 enter, leave;
        // enter is 0 when q is inside the triangle and otherwise the distance to the edge the ray
        // comes in by.
        if (!RayThroughTriangle(t, q, dir, &enter, &leave)) continue;
        const f32 lo2 = std::max(enter * enter, rIn2), hi2 = std::min(leave * leave, h2max);
        if (lo2 > hi2) continue;
        const f32 w = random->Uniform();
        // Drawing the square makes up for the ray's surroundings widening with distance: from 0 to
        // 100, a draw of 0.25 gives 5.
        const f32 along = std::clamp(std::sqrt(lo2 + w * (hi2 - lo2)), enter, leave);
        chosen = {q.x + along * dir.x, q.z + along * dir.z};
      }
    }
    // 5. The height.
    const f32 h2 = Dot2(Sub2(chosen, q), Sub2(chosen, q));
    if (h2 > out2) continue;
    f32 level;
    // Limits the height so that the distance in space falls within the ring. With inner 3, outer 5
    // and a horizontal distance of 4, the vertical offset may be 0 to 3. If no height fits, the
    // next triangle is tried.
    if (!DrawPrismHeight(y, height, SafeSqrt(in2 - h2), SafeSqrt(out2 - h2), random, &level)) continue;
    // 6. Back to the world.
    *out = ToWorld(s, V(chosen.x, level, chosen.z));
    return true;
  }
  return false;
}

bool SlodShapeContains(const S_SLOD_PREPARED_SHAPE& s, const orgl::S_FLOAT_VECTOR4& p) {
  using namespace slodgeo;
  switch (s.block.kind) {
    case eSLOD_SHAPE_BOX:
      return BoxContains(s, p);
    case eSLOD_SHAPE_SHEET:
      return SheetContains(s, p);
    case eSLOD_SHAPE_PRISM:
      return PrismContains(s, p);
    // Points and line sets have no inside, so areas and zones of those kinds never contain
    // anything.
    default:
      return false;
  }
}
