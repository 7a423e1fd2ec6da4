/*
 * Builds springs and strands from a cloth's rest pose and neighbour links, adds the spring forces
 * to an acceleration array, and takes stretch out of the strands. The builders run once per
 * layout; after that UpdateStrandEdges must follow a change of positions, because the position,
 * velocity and limit passes read the directions and stretches it stores. Longer open strands
 * become a tridiagonal system with one row an edge, solved in the caller's scratch rows. Points
 * are plain indices, and those below fixedCount are the fixed ones. The functions keep no state:
 * everything lives in the caller's arrays.
 */
#include "engine/cloth/cloth_strand.h"

#include <algorithm>
#include <cassert>
#include <cmath>
#include <utility>

#include "engine/cloth/cloth_vector.h"

namespace orgl {

namespace {

using cloth::Add4;
using cloth::Dot3;
using cloth::Length3;
using cloth::Scale4;
using cloth::Sub4;
using V4 = S_FLOAT_VECTOR4;

f32 StrandDist(const V4& a, const V4& b) { return Length3(Sub4(a, b)); }
V4 StrandCross(const V4& a, const V4& b) {
  V4 out;
  Vec3Cross(&out, &a, &b);
  return out;
}
// Leaves w alone, so a position keeps its w of 1 through the corrections.
void StrandAddScaled(V4* out, const V4& v, f32 k) {
  out->x += v.x * k;
  out->y += v.y * k;
  out->z += v.z * k;
}
bool StrandFinite(f32 a, f32 b) { return std::isfinite(a) && std::isfinite(b); }

i32 NextInStrand(const ClothPointLink& link, bool columns) { return columns ? link.down : link.right; }

// Writes one strand per start, packed back to back, with no check on the room in the area. A start
// of -1 gives a bare header with count 0, so the strands still match the starts one for one.
ClothStrand* BuildStrands(ClothStrand* strand, u32 count, u32 fixedCount, const ClothPointLink* links, u32 n,
                          const u32* starts, bool columns) {
  for (u32 s = 0; s < count; ++s) {
    const i32 start = static_cast<i32>(starts[s]);
    strand->count = 0;
    strand->flags = 0;
    strand->reserved[0] = strand->reserved[1] = 0;
    ClothStrandEdge* edges = strand->Edges();
    if (start >= 0) {
      i32 p = start;
      // Bounded by n: links that loop without returning to the start end here.
      while (strand->count < n) {
        const ClothPointLink& link = links[p];
        ClothStrandEdge& e = edges[strand->count++];
        e = {};
        e.point = static_cast<u32>(p);
        e.rest = columns ? link.restDown : link.restRight;
        const i32 next = NextInStrand(link, columns);
        if (next < 0) break;
        // Back at the start: the last edge record now describes the edge that closes the ring.
        if (next == start) {
          strand->flags |= kStrandClosed;
          break;
        }
        p = next;
      }
      if (static_cast<u32>(start) < fixedCount) {
        strand->flags |= kStrandFirstFixed;
        if (strand->flags & kStrandClosed) strand->flags |= kStrandLastFixed;
      }
    }
    // Next is computed from count, so it is right only once the walk is done.
    strand = strand->Next();
  }
  return strand;
}

// The row system of an open strand: diagonal 2 (1 at a fixed end), the
// negative cosines off the diagonal.
void FillStrandRows(const ClothStrand& strand, V4* rows) {
  // Row k stands for edge k, its unknown being the correction along that edge. The diagonal counts
  // the ends that can move, and neighbouring edges couple through the point they share: in a
  // straight chain the cosines are 1, so an inner row reads {-1, 2, -1}. Needs at least two
  // points, as the subtraction is unsigned.
  const u32 edges = strand.count - 1;
  const ClothStrandEdge* e = strand.Edges();
  for (u32 k = 0; k < edges; ++k) {
    rows[k].x = k == 0 ? 0 : e[k].negCos;
    rows[k].y = 2;
    rows[k].z = k + 1 == edges ? 0 : e[k + 1].negCos;
  }
  if (strand.flags & kStrandFirstFixed) rows[0].y = 1;
  if (strand.flags & kStrandLastFixed) rows[edges - 1].y = 1;
}

}  // namespace

// Stiffness is s times the straight distance over the squared path through middle: two 5-unit
// edges in line with s = 4900 give 4900 * 10 / 100 = 490. Damping of sqrt(2k) is critical for two
// free unit masses joined by a spring k.
bool InitBendSpring(ClothBendSpring* out, const V4* rest, u32 a, u32 b, u32 middle, f32 s) {
  const f32 path = StrandDist(rest[middle], rest[a]) + StrandDist(rest[b], rest[middle]);
  const f32 k = s * StrandDist(rest[b], rest[a]) / (path * path);
  const f32 c = std::sqrt(2 * k);
  if (!StrandFinite(k, c)) return false;  // coincident rest points
  if (out)
    *out = {static_cast<u16>(a), static_cast<u16>(b), static_cast<u16>(middle), 0, k, c};
  return true;
}

bool InitShearSpring(ClothShearSpring* out, const V4* r, u32 p0, u32 p1, u32 p2, u32 p3, f32 s) {
  const f32 d03 = StrandDist(r[p0], r[p3]), d12 = StrandDist(r[p1], r[p2]);
  const f32 ratio[4] = {(StrandDist(r[p0], r[p2]) + StrandDist(r[p0], r[p1])) * 0.5f / d12,
                        (StrandDist(r[p1], r[p0]) + StrandDist(r[p1], r[p3])) * 0.5f / d03,
                        (StrandDist(r[p2], r[p0]) + StrandDist(r[p2], r[p3])) * 0.5f / d03,
                        (StrandDist(r[p3], r[p2]) + StrandDist(r[p3], r[p1])) * 0.5f / d12};
  // The longer diagonal sets the stiffness of both. A 5-unit square has diagonals of 7.071, so s =
  // 4900 gives a k of about 346.5, and each ratio is 0.7071.
  const f32 k = std::min(0.5f / d03, 0.5f / d12) * s;
  const f32 c = std::sqrt(2 * k);
  // With one diagonal of length zero, min can still pick a finite k, so the ratios need a test of
  // their own.
  for (f32 v : ratio)
    if (!std::isfinite(v)) return false;
  if (!StrandFinite(k, c)) return false;
  if (out) {
    *out = {{static_cast<u16>(p0), static_cast<u16>(p1), static_cast<u16>(p2), static_cast<u16>(p3)},
            {ratio[0], ratio[1], ratio[2], ratio[3]},
            k,
            c};
  }
  return true;
}

// Point i is the first corner of a grid cell, and the fourth is found by going right then down, or
// down then right. On a regular grid both ways meet in the same point; a missing link on either
// way means no spring.
bool AddShearSpring(ClothShearSpring* out, const V4* rest, const ClothPointLink* links, u32 n, u32 i, f32 s) {
  const i32 p1 = links[i].right, p2 = links[i].down;
  if (p1 < 0 || p2 < 0) return false;
  const i32 d1 = links[p1].down, d2 = links[p2].right;
  if (d1 < 0 || d2 < 0) return false;
  i32 p3;
  if (d1 == d2 || links[d1].left >= 0) {
    p3 = d1;
  } else {
    // The two ways end apart and the corner below p1 has no left link: go right from d2 to the
    // first point with an up link. The counter ends a row that loops without one.
    p3 = d2;
    for (u32 walked = 0; links[p3].up < 0; ++walked) {
      p3 = links[p3].right;
      if (p3 < 0 || walked >= n) return false;
    }
  }
  return InitShearSpring(out, rest, i, static_cast<u32>(p1), static_cast<u32>(p2), static_cast<u32>(p3), s);
}

// Couples point i to d, or to c when d is missing, and needs that partner to be free. The tangent
// runs from a to b; if one is missing, i takes its place, and if both are, there is no tangent and
// no spring.
bool AddAnchorSpring(ClothAnchorSpring* out, const V4* rest, const ClothPointSkin* skins, u32 fixedCount, u32 i,
                     i32 a, i32 b, i32 c, i32 d, f32 s) {
  const i32 partner = d >= 0 ? d : c;
  if (partner < 0 || (a < 0 && b < 0)) return false;
  if (static_cast<u32>(partner) < fixedCount) return false;
  const i32 self = static_cast<i32>(i);
  i32 t1 = a >= 0 && b < 0 ? self : b;
  i32 t0 = a >= 0 ? a : self;
  const V4 e = Sub4(rest[partner], rest[i]);
  const f32 k = s / Length3(e);
  // sqrt(4k) is critical damping for a unit mass on a spring k whose other end is held, against
  // sqrt(2k) for two free ends. A 5-unit edge with s = 4900 has k = 980 and damping of about 62.6.
  const f32 damping = std::sqrt(4 * k);
  if (!StrandFinite(k, damping)) return false;
  const V4 normal{skins[i].normal[0], skins[i].normal[1], skins[i].normal[2], 0};
  // Order the tangent so that edge x tangent lies on the normal's side in the rest pose.
  // AnchorSpringForce takes the same product, and a flipped one would read as a half turn.
  if (Dot3(StrandCross(e, Sub4(rest[t1], rest[t0])), normal) < 0) std::swap(t0, t1);
  if (out)
    *out = {static_cast<u16>(i), static_cast<u16>(partner), static_cast<u16>(t0), static_cast<u16>(t1), k, damping};
  return true;
}

// Pushes a and b apart by the path through middle minus their direct distance, so the push fades
// as the three points line up. With a and b 6 apart and middle 5 from each, it is (10 - 6) * k
// before damping. The middle point receives no force.
void BendSpringForce(const ClothBendSpring& s, V4* acc, const V4* x, const V4* v) {
  const V4 d = Sub4(x[s.a], x[s.b]);
  // The small term keeps the division below finite when a and b coincide.
  const f32 l = std::sqrt(Dot3(d, d) + 1e-6f);
  const V4 n = Scale4(d, 1 / l);
  const f32 f = s.k * (StrandDist(x[s.middle], x[s.a]) + StrandDist(x[s.middle], x[s.b]) - l) -
                s.c * Dot3(n, Sub4(v[s.a], v[s.b]));
  StrandAddScaled(&acc[s.a], n, f);
  StrandAddScaled(&acc[s.b], n, -f);
}

// The target length of each diagonal is worked out from the current sides, not stored. Each force
// goes to one corner and its negative to the opposite one, so the spring adds no net push to the
// sheet.
void ShearSpringForce(const ClothShearSpring& s, V4* acc, const V4* x, const V4* v) {
  const V4 &x0 = x[s.p[0]], &x1 = x[s.p[1]], &x2 = x[s.p[2]], &x3 = x[s.p[3]];
  const V4 d03 = Sub4(x0, x3), d12 = Sub4(x1, x2);
  const f32 l03 = std::sqrt(Dot3(d03, d03) + 1e-6f), l12 = std::sqrt(Dot3(d12, d12) + 1e-6f);
  const V4 e03 = Scale4(d03, 1 / l03), e12 = Scale4(d12, 1 / l12);
  // The target length is the sum of both ratio terms.
  const f32 f03 = s.k * (s.ratio[3] * (StrandDist(x3, x2) + StrandDist(x3, x1)) +
                         s.ratio[0] * (StrandDist(x0, x1) + StrandDist(x0, x2)) - l03) -
                  s.c * Dot3(e03, Sub4(v[s.p[0]], v[s.p[3]]));
  const f32 f12 = s.k * (s.ratio[1] * (StrandDist(x1, x3) + StrandDist(x1, x0)) +
                         s.ratio[2] * (StrandDist(x2, x3) + StrandDist(x2, x0)) - l12) -
                  s.c * Dot3(e12, Sub4(v[s.p[1]], v[s.p[2]]));
  StrandAddScaled(&acc[s.p[0]], e03, f03);
  StrandAddScaled(&acc[s.p[3]], e03, -f03);
  StrandAddScaled(&acc[s.p[1]], e12, f12);
  StrandAddScaled(&acc[s.p[2]], e12, -f12);
}

// Turns the edge until m, the direction of edge x tangent, agrees with the given normal. q is the
// turning axis, as long as the sine of the angle between them, and q x e is square to the edge, so
// the pull turns it without stretching it.
void AnchorSpringForce(const ClothAnchorSpring& s, V4* acc, const V4* x, const V4* v, const V4* normals) {
  const V4 e = Sub4(x[s.partner], x[s.fixed]);
  const V4 t = Sub4(x[s.t1], x[s.t0]);
  const V4 et = StrandCross(e, t);
  const V4 m = Scale4(et, 1 / std::sqrt(Dot3(et, et) + 1e-6f));
  const V4& normal = normals[s.fixed];
  const V4 q = StrandCross(m, normal);
  // For unit vectors the divisor turns the sine into sqrt(1 - cos): 0.707 at 60 degrees, 1 at 90
  // and still growing beyond, where the bare sine would fall off. The 1e-6 keeps the division
  // finite near a half turn.
  const V4 pull = Scale4(StrandCross(q, e), s.k / std::sqrt(std::fabs(Dot3(m, normal) + 1) + 1e-6f));
  const V4 dv = Sub4(v[s.partner], v[s.fixed]);
  const V4 f{pull.x - s.c * dv.x, pull.y - s.c * dv.y, pull.z - s.c * dv.z, 0};
  StrandAddScaled(&acc[s.fixed], f, -1);
  StrandAddScaled(&acc[s.partner], f, 1);
}

// Takes the same walk as BuildStrands, so the result tells how much room a strand needs: 16 bytes
// plus 32 a point, 176 bytes for five points.
u32 CountStrandPoints(const ClothPointLink* links, u32 n, i32 start, bool columns) {
  if (start < 0) return 0;
  u32 count = 0;
  for (i32 p = start; count < n;) {
    ++count;
    const i32 next = NextInStrand(links[p], columns);
    if (next < 0 || next == start) break;
    p = next;
  }
  return count;
}

ClothStrand* BuildColumnStrands(ClothStrand* area, u32 count, u32 fixedCount, const ClothPointLink* links, u32 n,
                                const u32* starts) {
  return BuildStrands(area, count, fixedCount, links, n, starts, true);
}

ClothStrand* BuildRowStrands(ClothStrand* area, u32 count, u32 fixedCount, const ClothPointLink* links, u32 n,
                             const u32* starts) {
  return BuildStrands(area, count, fixedCount, links, n, starts, false);
}

void UpdateStrandEdges(ClothStrand* strand, const V4* x) {
  const u32 count = strand->count;
  if (count < 2) return;
  ClothStrandEdge* e = strand->Edges();
  const u32 edges = strand->Closed() ? count : count - 1;
  for (u32 k = 0; k < edges; ++k) {
    const u32 next = k + 1 < count ? e[k + 1].point : e[0].point;
    const V4 d = Sub4(x[next], x[e[k].point]);
    const f32 d2 = Dot3(d, d);
    f32 length;
    if (d2 > 1e-6f) {
      length = std::sqrt(d2);
      e[k].direction = Scale4(d, 1 / length);
    } else {
      // Under 0.001 apart, the difference stays unnormalised instead of being divided by almost
      // nothing, so corrections along it are tiny.
      length = d2;
      e[k].direction = d;
    }
    e[k].stretch = length - e[k].rest;
    // Edge 0 has no predecessor yet, so its product with itself fills the field. A ring replaces
    // it after the loop, once the last direction is known; FillStrandRows does not read it.
    e[k].negCos = -Dot3(e[k].direction, k == 0 ? e[0].direction : e[k - 1].direction);
  }
  if (strand->Closed()) e[0].negCos = -Dot3(e[0].direction, e[count - 1].direction);
}

// A ring is relaxed edge by edge, a single edge is corrected directly, and a longer open strand is
// solved as a whole. Only the ring uses relaxation.
void SolveStrandPositions(const ClothStrand& strand, V4* x, V4* rows, f32 relaxation) {
  const u32 count = strand.count;
  if (count < 2) return;
  const ClothStrandEdge* e = strand.Edges();
  if (strand.Closed()) {
    for (u32 k = 0; k < count; ++k) {
      const f32 move = e[k].stretch * relaxation * 0.5f;
      StrandAddScaled(&x[e[k].point], e[k].direction, move);
      StrandAddScaled(&x[e[(k + 1) % count].point], e[k].direction, -move);
    }
    return;
  }
  const bool firstFree = !(strand.flags & kStrandFirstFixed), lastFree = !(strand.flags & kStrandLastFixed);
  const u32 edges = count - 1;
  V4& first = x[e[0].point];
  V4& last = x[e[edges].point];
  if (edges == 1) {
    // A lone free end takes the whole stretch, two free ends half each: a stretch of 3 moves one
    // point by 3 or both by 1.5.
    const f32 share = firstFree && lastFree ? 0.5f : 1.0f;
    if (firstFree) StrandAddScaled(&first, e[0].direction, e[0].stretch * share);
    if (lastFree) StrandAddScaled(&last, e[0].direction, -e[0].stretch * share);
    return;
  }
  FillStrandRows(strand, rows);
  // Take a straight three-point strand with a fixed start and both edges 1 too long. The rows read
  // w0 - w1 = 1 and -w0 + 2 w1 = 1, so w0 = 3 and w1 = 2. Point 1 moves back by 3 - 2 = 1 and
  // point 2 by 2, which restores both edges.
  for (u32 k = 0; k < edges; ++k) rows[k].w = e[k].stretch;
  SolveTridiagonal(rows, edges);
  if (firstFree) StrandAddScaled(&first, e[0].direction, rows[0].w);
  for (u32 k = 1; k < edges; ++k) {
    StrandAddScaled(&x[e[k].point], e[k].direction, rows[k].w);
    StrandAddScaled(&x[e[k].point], e[k - 1].direction, -rows[k - 1].w);
  }
  if (lastFree) StrandAddScaled(&last, e[edges - 1].direction, -rows[edges - 1].w);
}

// Solves the same system as the position pass, but with the speed at which each edge lengthens on
// the right-hand side, so that speed ends at about zero. Rings are left unchanged.
void SolveStrandVelocities(const ClothStrand& strand, V4* v, V4* rows) {
  const u32 count = strand.count;
  if (count < 2 || strand.Closed()) return;
  const ClothStrandEdge* e = strand.Edges();
  const bool firstFree = !(strand.flags & kStrandFirstFixed), lastFree = !(strand.flags & kStrandLastFixed);
  const u32 edges = count - 1;
  if (edges == 1) {
    V4& v0 = v[e[0].point];
    V4& v1 = v[e[1].point];
    const f32 s = Dot3(e[0].direction, Sub4(v1, v0));
    const f32 share = firstFree && lastFree ? 0.5f : 1.0f;
    if (firstFree) StrandAddScaled(&v0, e[0].direction, s * share);
    if (lastFree) StrandAddScaled(&v1, e[0].direction, -s * share);
    return;
  }
  FillStrandRows(strand, rows);
  for (u32 k = 0; k < edges; ++k) rows[k].w = Dot3(e[k].direction, Sub4(v[e[k + 1].point], v[e[k].point]));
  SolveTridiagonal(rows, edges);
  if (firstFree) StrandAddScaled(&v[e[0].point], e[0].direction, rows[0].w);
  for (u32 k = 0; k < edges; ++k) {
    if (k >= 1) StrandAddScaled(&v[e[k].point], e[k].direction, rows[k].w);
    if (k + 1 < edges || lastFree) StrandAddScaled(&v[e[k + 1].point], e[k].direction, -rows[k].w);
  }
}

// The first edge over the limit turns limiting on for the rest of the strand, since moving its end
// point also shifts the edges after it.
void LimitStrandStretch(ClothStrand* strand, V4* x, f32 excess) {
  const u32 count = strand->count;
  if (count < 2) return;
  ClothStrandEdge* e = strand->Edges();
  bool limiting = false;
  for (u32 k = 0; k + 1 < count; ++k) {
    limiting = limiting || e[k].stretch > excess * e[k].rest;
    if (!limiting) continue;
    // This point may have been moved in the previous turn, so the walk has to run from the start
    // to the end.
    const V4& from = x[e[k].point];
    x[e[k + 1].point] = {from.x + e[k].direction.x * e[k].rest, from.y + e[k].direction.y * e[k].rest,
                         from.z + e[k].direction.z * e[k].rest, 1};
    e[k].stretch = 0;
  }
}

// Eliminates down the rows and substitutes back up, without row exchanges. The first row's x and
// the last row's z do not affect the result. z and w are overwritten, so rows must be refilled
// before another solve.
void SolveTridiagonal(V4* rows, u32 count) {
  if (count == 0) return;
  // A row whose pivot vanishes repeats the rows before it (a chain held at
  // both ends and pulled straight): it adds nothing instead of dividing by 0.
  const auto inverse = [](f32 pivot, f32 diagonal) {
    return std::fabs(pivot) > 1e-6f * std::fabs(diagonal) ? 1 / pivot : 0.0f;
  };
  // Forward: z holds super', w rhs'.
  const f32 m0 = inverse(rows[0].y, rows[0].y);
  rows[0].z *= m0;
  rows[0].w *= m0;
  for (u32 k = 1; k < count; ++k) {
    const f32 m = inverse(rows[k].y - rows[k].x * rows[k - 1].z, rows[k].y);
    rows[k].z *= m;
    rows[k].w = (rows[k].w - rows[k].x * rows[k - 1].w) * m;
  }
  // Starts at the second to last row, because the last w is already final; a single row skips the
  // loop.
  for (u32 k = count - 1; k-- > 0;) rows[k].w -= rows[k].z * rows[k + 1].w;
}

}  // namespace orgl
