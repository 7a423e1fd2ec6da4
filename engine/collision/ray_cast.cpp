/*
 * Finds where rays meet the collision shapes, and the closest points between rays and segments,
 * triangles or boxes. Boxes, cylinders and capsules reduce a ray to an interval of distances, and
 * a hit is the entry into that interval or, from inside, the exit. Hulls and meshes move the ray
 * into the shape's own frame, test triangles there and carry the result back through the pose,
 * while height maps first march along the ray to pick the few cells worth testing. Ray directions
 * are taken to be of unit length, since parameters are used as distances. The casts write point
 * and normal on a hit and leave them alone on a miss.
 */
#include "engine/collision/ray_cast.h"

#include <cfloat>
#include <cmath>
#include <utility>

#include "engine/collision/mesh.h"
#include "engine/collision/vector_ops.h"

namespace orgl {

using namespace cvec;

namespace {

V4 HitPoint(const SRay& ray, f32 t) { return AsPoint(MulAdd(ray.origin, ray.direction, t)); }

// Where a ray runs inside a solid, [near, far] (either end may lie behind
// the origin), with the normals of the surfaces there; Narrow cuts it down
// by one slab.
struct SSlabRange {
  // The range starts as the whole line. A zero normal means that no slab has bounded that end yet,
  // which RoundOrFlatCast uses to tell the side of a cylinder from its caps.
  f32 tNear = -FLT_MAX, tFar = FLT_MAX;
  V4 nNear{0.0f, 0.0f, 0.0f, 0.0f}, nFar{0.0f, 0.0f, 0.0f, 0.0f};

  bool Empty() const { return tNear > tFar; }
  // Narrow can raise tNear and lower tFar but not the reverse, so a range emptied here stays empty
  // through later slabs.
  void Clear() {
    tNear = FLT_MAX;
    tFar = -FLT_MAX;
  }

  // The two planes may come in either order; each normal travels with its distance. On a tie the
  // normal already stored is kept, so the slab applied first wins at an edge.
  void Narrow(f32 t1, V4 n1, f32 t2, V4 n2) {
    if (t1 > t2) {
      std::swap(t1, t2);
      std::swap(n1, n2);
    }
    if (t1 > tNear) {
      tNear = t1;
      nNear = n1;
    }
    if (t2 < tFar) {
      tFar = t2;
      nFar = n2;
    }
  }
  // A tNear of 0 counts as already inside, so a ray starting on a face reports the far side. The
  // range must be non-empty and not wholly behind the origin, which callers establish first.
  void Result(SRaySlabHit* hit) const {
    if (tNear > 0.0f) *hit = {tNear, nNear};
    else *hit = {tFar, nFar};
  }
};

// Solves for the distance and the barycentric weights u of v[1] and v[2] together. For corners
// (0,0,0), (1,0,0), (0,1,0) and a ray from (0.25, 0.25, 1) along −z, det is 1, t is 1 and both
// weights are 0.25. Dividing by the signed det makes the test two-sided; culling is left to
// callers.
bool TriangleRayT(f32* tOut, const STriangle& tri, const SRay& ray) {
  const V4 e1 = Sub(tri.v[1], tri.v[0]), e2 = Sub(tri.v[2], tri.v[0]);
  const V4 n = Cross3(e1, e2);
  const f32 det = -Dot3(n, ray.direction);
  // The normal is not normalised, so det shrinks with the triangle's area as well as with a
  // grazing angle. Degenerate triangles end here too, before the divisions.
  if (std::fabs(det) <= kCollisionEpsilonSmall) return false;
  const V4 s = Sub(ray.origin, tri.v[0]);
  const f32 t = Dot3(s, n) / det;
  if (t < 0.0f) return false;
  const V4 q = Cross3(s, ray.direction);
  const f32 u = Dot3(q, e2) / det;
  const f32 v = -Dot3(q, e1) / det;
  // Written as a negated conjunction so that a NaN weight is rejected instead of slipping past the
  // comparisons.
  if (!(u >= 0.0f && v >= 0.0f && u + v <= 1.0f)) return false;
  *tOut = t;
  return true;
}

// The sphere's stretch of the ray's line; empty when the line misses it.
SSlabRange SphereInterval(const V4& centre, f32 radius, const SRay& ray) {
  SSlabRange range;
  const V4 m = Sub(ray.origin, centre);
  const f32 b = Dot3(m, ray.direction), c = LengthSq3(m) - radius * radius;
  const f32 discriminant = b * b - c;
  if (discriminant < 0.0f) {
    range.Clear();
    return range;
  }
  const f32 root = std::sqrt(discriminant);
  range.tNear = -b - root;
  range.tFar = -b + root;
  return range;
}

// Cylinders (flat caps) and capsules (round ends). A ray from outside hits
// where it enters; from inside or on the surface, where it leaves, like the
// other kinds; a solid wholly behind the origin is missed.
bool RoundOrFlatCast(V4* point, V4* normal, const SCapsuleShape& c, const SRay& ray, bool capsule) {
  const V4& a = c.axis;
  const V4 base = MulAdd(c.centre, a, -c.halfLength);
  const f32 length = 2.0f * c.halfLength, r = c.radius;
  const V4& o = ray.origin;
  const V4& d = ray.direction;
  const V4 offset = WithW(Sub(o, base), 0.0f);
  // s0 is the origin's height above the lower cap's plane and ad the height gained per unit of t.
  // Both rely on a unit axis.
  const f32 s0 = Dot3(offset, a), ad = Dot3(a, d);
  // The infinite cylinder: |ρ + t·dp|² ≤ r² with ρ and dp across the axis.
  const V4 rho = MulAdd(offset, a, -s0), across = WithW(MulAdd(d, a, -ad), 0.0f);
  // Coefficients of A·t² + 2B·t + C ≤ 0. C is negative or zero when the origin is within the
  // infinite cylinder.
  const f32 A = LengthSq3(across), B = Dot3(rho, across), C = LengthSq3(rho) - r * r;
  SSlabRange body;
  // The ray runs along the axis, so its distance from it does not change: it is inside the
  // infinite cylinder throughout or not at all. Dividing by A would blow up. The threshold is
  // squared because A is a squared length.
  if (A <= kCollisionEpsilonSmall * kCollisionEpsilonSmall) {
    if (C > 0.0f) body.Clear();
  } else {
    const f32 discriminant = B * B - A * C;
    if (discriminant < 0.0f) {
      body.Clear();
    } else {
      const f32 root = std::sqrt(discriminant);
      body.tNear = (-B - root) / A;
      body.tFar = (-B + root) / A;
    }
  }
  // Between the caps; a ray (nearly) parallel to them stays between them or
  // never comes there.
  const V4 up = WithW(a, 0.0f);
  // The lower cap lies at height 0 and the upper one at length. Starting 3 below the base and
  // climbing straight up a cylinder of length 4, the ray crosses them at t = 3 and t = 7.
  if (std::fabs(ad) > kCollisionEpsilonSmall) body.Narrow(-s0 / ad, Neg(up), (length - s0) / ad, up);
  else if (s0 < -kCollisionEpsilonSmall || s0 > length + kCollisionEpsilonSmall) body.Clear();
  f32 tIn = body.tNear, tOut = body.tFar;
  bool inOnSide = true, outOnSide = true;
  if (!capsule) {
    if (body.Empty()) return false;
    // The caps' normals come from their slab; the side's from the hit.
    inOnSide = body.nNear.x == 0.0f && body.nNear.y == 0.0f && body.nNear.z == 0.0f;
    outOnSide = body.nFar.x == 0.0f && body.nFar.y == 0.0f && body.nFar.z == 0.0f;
  } else {
    // A capsule is convex: its stretch of the line is the union of the
    // stretches of its body and its two end spheres.
    if (body.Empty()) {
      // An empty body may hold finite, crossed ends such as 5 and 3, which would distort the union
      // below. Resetting them to the extremes lets the first sphere that is met define the range.
      tIn = FLT_MAX;
      tOut = -FLT_MAX;
    }
    for (const bool end : {false, true}) {
      const SSlabRange sphere = SphereInterval(CapsuleEndPoint(c, end), r, ray);
      if (sphere.Empty()) continue;
      tIn = std::fmin(tIn, sphere.tNear);
      tOut = std::fmax(tOut, sphere.tFar);
    }
    if (tIn > tOut) return false;
  }
  // A solid that ends a hair behind the origin still counts as touched, and the exit distance is
  // then raised to 0 so the hit does not fall behind the ray.
  if (tOut < -kCollisionEpsilonSmall) return false;
  const bool entering = tIn > 0.0f;
  const f32 t = entering ? tIn : std::fmax(tOut, 0.0f);
  const V4 hit = HitPoint(ray, t);
  *point = hit;
  if (capsule || (entering ? inOnSide : outOnSide)) {
    // Outwards from the nearest axis point.
    f32 along = Dot3(Sub(hit, base), a);
    // Clamping to the segment gives hits on the round ends a normal from the end centre: at length
    // 4, a hit at height 4.5 is measured from 4. A cylinder needs no clamp, as its side hits lie
    // between the caps.
    if (capsule) along = std::fmin(std::fmax(along, 0.0f), length);
    *normal = UnitOr(Sub(hit, MulAdd(base, a, along)), PerpendicularUnit(a));
  } else {
    *normal = entering ? body.nNear : body.nFar;
  }
  return true;
}

// State carried through one walk of the mesh tree. The ray, point and normal are in the mesh's
// local frame, best is a squared distance there, and point and normal mean something once found is
// set. The pointers are borrowed from MeshRayCast's locals.
struct SMeshCast {
  const SMeshView* mesh;
  const SRay* ray;
  bool mirror;
  bool cull;
  bool found = false;
  f32 best = FLT_MAX;
  V4 point{};
  V4 normal{};
};

// True when the walk should descend into the node's children.
bool VisitMeshNode(SMeshCast* cast, const SMeshNode& node) {
  SRaySlabHit slab;
  // The box serves as a yes or no filter; its distance is not compared with best, so the order of
  // visits matters for ties alone.
  if (!BoundingBoxRayTest(&slab, node.bounds, *cast->ray)) return false;
  if (node.childCount > 0) return true;
  MeshLeafScan(*cast->mesh, node, cast->mirror, [&](const STriangle& t, u32, const u16*) {
    // The plane's normal points along the ray, so the triangle is being met from behind.
    if (cast->cull && Dot3(t.plane, cast->ray->direction) > 0.0f) return false;
    f32 hitT;
    if (!TriangleRayT(&hitT, t, *cast->ray)) return false;
    const V4 hit = HitPoint(*cast->ray, hitT);
    const f32 distance = LengthSq3(Sub(hit, cast->ray->origin));
    // The leaf scan goes on after a hit because a later triangle may be nearer. At equal distance
    // the first one found is kept.
    if (distance < cast->best) {
      cast->found = true;
      cast->best = distance;
      cast->point = hit;
      cast->normal = WithW(t.plane, 0.0f);
    }
    return false;
  });
  return false;
}

// Expects a node that VisitMeshNode has already accepted. All children are tested first, which
// scans the leaves among them, and then the accepted inner nodes are descended into. Their records
// are kept so they need not be read twice.
void WalkMesh(SMeshCast* cast, const u8* node, const SMeshNode& record) {
  const u8* descend[kMeshMaxChildren];
  SMeshNode records[kMeshMaxChildren];
  u32 count = 0;
  // The second bound keeps the two local arrays from overflowing should a record claim more
  // children than they hold.
  for (u32 k = 0; k < record.childCount && k < kMeshMaxChildren; ++k) {
    const u8* child = MeshChild(node, record, k);
    const SMeshNode c = ReadMeshNode(child);
    if (VisitMeshNode(cast, c)) {
      descend[count] = child;
      records[count++] = c;
    }
  }
  for (u32 k = 0; k < count; ++k) WalkMesh(cast, descend[k], records[k]);
}

// The ray in a pose's frame: origin as a point, direction as a vector.
SRay RayIntoPose(const SMeshShape& shape, const SRay& ray) {
  SRay local = ray;
  RayTransform(&local, InversePose(shape.pose));
  // RayTransform leaves the origin's w at 0, so it is restored to 1 to mark a point.
  local.origin.w = 1.0f;
  return local;
}

// The point is given w = 1 to pick up the pose's translation and the normal w = 0 to avoid it. The
// untransformed normal is passed along as the fallback for UnitOr.
void PoseBack(V4* point, V4* normal, const SMeshShape& shape, const V4& localPoint, const V4& localNormal) {
  *point = TransformPoint(shape.pose, WithW(localPoint, 1.0f));
  *normal = UnitOr(TransformDir(shape.pose, WithW(localNormal, 0.0f)), WithW(localNormal, 0.0f));
}

}  // namespace

// ---- Slab tests ----------------------------------------------------------------------------

bool BoundingBoxRayTest(SRaySlabHit* hit, const SBoundingBox& box, const SRay& ray) {
  SSlabRange range;
  for (int i = 0; i < 3; ++i) {
    const f32 o = Comp(ray.origin, i), d = Comp(ray.direction, i);
    const f32 min = Comp(box.min, i), max = Comp(box.max, i);
    // The origin lies outside this slab and the ray runs parallel to it or away from it, so no
    // later axis can bring a hit. This also rules out boxes behind the origin.
    if (min > o && d < kCollisionEpsilon) return false;
    if (o > max && d > -kCollisionEpsilon) return false;
    // Parallel to the slab and, after the checks above, between its planes: the axis sets no
    // limit, and dividing by d is avoided.
    if (-kCollisionEpsilon <= d && d <= kCollisionEpsilon) continue;
    range.Narrow((min - o) / d, Neg(UnitAxis(i)), (max - o) / d, UnitAxis(i));
    if (range.tNear > range.tFar) return false;
  }
  range.Result(hit);
  return true;
}

bool BoundingBoxRayCast(V4* point, V4* normal, const SBoundingBox& box, const SRay& ray) {
  SRaySlabHit hit;
  if (!BoundingBoxRayTest(&hit, box, ray)) return false;
  *point = HitPoint(ray, hit.t);
  *normal = hit.normal;
  return true;
}

// The same slab method as for bounding boxes, with the offset and direction projected onto the
// box's own axes. These must be of unit length for the quotients to be distances.
bool BoxRayTest(SRaySlabHit* hit, const SBoxShape& box, const SRay& ray) {
  SSlabRange range;
  const V4 offset = Sub(ray.origin, box.centre);
  for (int i = 0; i < 3; ++i) {
    const V4 axis = WithW(box.axis[i], 0.0f);
    const f32 p = Dot3(axis, offset), d = Dot3(axis, ray.direction), e = Comp(box.halfExtents, i);
    if (p < -e && d < kCollisionEpsilon) return false;
    if (p > e && d > -kCollisionEpsilon) return false;
    if (std::fabs(d) <= kCollisionEpsilon) continue;
    // The positive face is passed first and Narrow sorts the pair. For e = 1, p = −3 and d = 1 the
    // distances 4 and 2 are swapped, so the entry is at 2 with the normal −axis.
    range.Narrow((e - p) / d, axis, (-e - p) / d, Neg(axis));
    if (range.tNear > range.tFar || range.tFar < 0.0f) return false;
  }
  range.Result(hit);
  return true;
}

// ---- Casts -----------------------------------------------------------------------------------

bool BoxRayCast(V4* point, V4* normal, const SBoxShape& box, const SRay& ray, const void*) {
  SRaySlabHit hit;
  if (!BoxRayTest(&hit, box, ray)) return false;
  *point = HitPoint(ray, hit.t);
  *normal = hit.normal;
  return true;
}

bool SphereRayCast(V4* point, V4* normal, const SSphereShape& sphere, const SRay& ray, const void*) {
  const V4 m = Sub(sphere.centre, ray.origin);
  // Distance along the ray to the point nearest the centre. A negative value with the origin
  // outside means the sphere lies behind.
  const f32 s = Dot3(m, ray.direction);
  const f32 r2 = sphere.radius * sphere.radius, inside2 = LengthSq3(m);
  if (s < -kCollisionEpsilonSmall && inside2 > r2) return false;
  const V4 q = Sub(Scale(ray.direction, s), m);
  // Squared distance from the centre to the ray's line, less the squared radius. When it is not
  // positive, h is half the chord: centre 5 ahead and radius 1 give s = 5, h = 1 and a hit at 4.
  const f32 k = LengthSq3(q) - r2;
  if (k > 0.0f) return false;
  const f32 h = std::sqrt(-k);
  // An origin just outside a sphere just behind it would meet it a hair
  // behind itself: the ray starts there.
  const V4 hit = HitPoint(ray, r2 >= inside2 ? s + h : std::fmax(s - h, 0.0f));
  *point = hit;
  *normal = UnitOr(Sub(hit, sphere.centre), Neg(ray.direction));
  return true;
}

bool PlaneRayCast(V4* point, V4* normal, const V4& plane, const SRay& ray) {
  const f32 f = Dot3(plane, ray.origin) + plane.w;
  const V4 n = WithW(plane, 0.0f);
  // An origin on the plane is a hit at the origin itself, whatever the direction.
  if (std::fabs(f) <= kCollisionEpsilon) {
    *point = WithW(ray.origin, 1.0f);
    *normal = n;
    return true;
  }
  const f32 g = Dot3(plane, ray.direction) + plane.w * ray.direction.w;
  // f and g having the same sign means the ray moves away from the plane. Past this check the
  // signs differ: at height 3 and descending at 1 per unit, |3 / −1| gives t = 3. The normal
  // returned is the plane's own, whichever side the ray comes from.
  if (std::fabs(g) <= kCollisionEpsilon || g * f >= 0.0f) return false;
  *point = HitPoint(ray, std::fabs(f / g));
  *normal = n;
  return true;
}

// The hit comes from the vertices but the normal from the stored plane, so the plane must have
// been updated after the vertices last changed.
bool TriangleRayCast(V4* point, V4* normal, const STriangle& triangle, const SRay& ray, const void*) {
  f32 t;
  if (!TriangleRayT(&t, triangle, ray)) return false;
  *point = HitPoint(ray, t);
  *normal = WithW(triangle.plane, 0.0f);
  return true;
}

bool CylinderRayCast(V4* point, V4* normal, const SCapsuleShape& cylinder, const SRay& ray, const void*) {
  return RoundOrFlatCast(point, normal, cylinder, ray, false);
}

bool CapsuleRayCast(V4* point, V4* normal, const SCapsuleShape& capsule, const SRay& ray, const void*) {
  return RoundOrFlatCast(point, normal, capsule, ray, true);
}

bool HullRayCast(V4* point, V4* normal, const SMeshShape& shape, const SRay& ray, const void*) {
  const SHullView hull = GetHullView(shape.data);
  const SRay local = RayIntoPose(shape, ray);
  const bool inside = HullContainsLocalPoint(hull, local.origin);
  for (u32 f = 0; f < hull.faceCount; ++f) {
    STriangle t;
    HullFaceTriangle(hull, f, &t);
    // From outside a convex hull the ray enters through a face turned against it, and from inside
    // it leaves through one turned along it. Skipping the other kind lets the first face hit be
    // the answer, with no search for the nearest.
    if ((Dot3(t.plane, local.direction) > 0.0f) != inside) continue;
    f32 hitT;
    if (!TriangleRayT(&hitT, t, local)) continue;
    PoseBack(point, normal, shape, HitPoint(local, hitT), t.plane);
    return true;
  }
  return false;
}

bool MeshRayCast(V4* point, V4* normal, const SMeshShape& shape, const SRay& ray, const void* options) {
  const SMeshView mesh = GetMeshView(shape);
  const SRay local = RayIntoPose(shape, ray);
  const auto* o = static_cast<const SRayCastOptions*>(options);
  // Null options are accepted and mean that back faces are hit as well.
  SMeshCast cast{&mesh, &local, shape.mirror != 0, o && o->cullBackFaces};
  const SMeshNode root = ReadMeshNode(mesh.root);
  // The root goes through the same test as other nodes. If it is a leaf its triangles are scanned
  // right here, and the walk is skipped.
  if (VisitMeshNode(&cast, root)) WalkMesh(&cast, mesh.root, root);
  if (!cast.found) return false;
  PoseBack(point, normal, shape, cast.point, cast.normal);
  return true;
}

bool HeightMapRayCast(V4* point, V4* normal, const SHeightMapShape& shape, const SRay& ray, const void* options) {
  const CHeightMapCollision* map = shape.map;
  const SHeightMapFileHeader& header = map->Header();
  const V4 offset{map->m_offsetX, map->m_offsetY, map->m_offsetZ, 0.0f};
  // Adding the offset puts the map's low x and z edges at 0. As this is a pure shift, the
  // direction, distances and normals carry over unchanged.
  const SRay grid{Add(ray.origin, offset), ray.direction};
  SBoundingBox box{{map->m_extentX, header.maxHeight + 1.0f, map->m_extentZ, 0.0f},
                   {0.0f, header.minHeight - 1.0f, 0.0f, 0.0f}};
  InflateFlatBoundingBox(&box);
  // Uses the widened limits so that an origin just off a face is treated as inside, where the slab
  // test already reports the exit.
  bool outside = false;
  for (int k = 0; k < 3; ++k) {
    const f32 o = Comp(grid.origin, k);
    if (o <= Comp(box.min, k) - kCollisionEpsilon || o >= Comp(box.max, k) + kCollisionEpsilon) outside = true;
  }
  SRaySlabHit hit;
  if (!BoundingBoxRayTest(&hit, box, grid)) return false;
  V4 start = grid.origin, end;
  if (outside) {
    start = HitPoint(grid, hit.t);
    const f32 diagonal = Length3(Sub(box.max, box.min));
    // From outside, the first test yields just the entry. A ray shot backwards from two diagonals
    // further on starts beyond the box, so its entry is the forward ray's exit.
    const SRay back{WithW(MulAdd(start, grid.direction, 2.0f * diagonal), 1.0f), Neg(grid.direction)};
    if (!BoundingBoxRayTest(&hit, box, back)) return false;
    end = HitPoint(back, hit.t);
  } else {
    end = HitPoint(grid, hit.t);
  }
  const auto* o = static_cast<const SRayCastOptions*>(options);
  const f32 span = Length3(Sub(end, start));
  // The limit is measured from start, which is the entry point when the origin is outside the box.
  if (o && o->maxLength > 0.0f && span > o->maxLength) end = WithW(MulAdd(start, grid.direction, o->maxLength), 1.0f);
  const f32 step = header.cellSize;
  const f32 marched = Length3(Sub(end, start));
  // True when the terrain is at or above the point, that is, when the point is not above ground.
  // The height query takes coordinates without the offset, so it is removed here, whereas the cell
  // queries below take grid coordinates.
  auto above = [&](const V4& p) { return HeightMapGetHeight(map, p.x - offset.x, p.z - offset.z) >= p.y; };
  const bool startAbove = above(start);
  // Sample count, bounded so that a huge ray over a tiny cell stays finite.
  const f32 steps = std::floor(marched / step) + 2.0f;
  // For a march of 10.5 with step 4 this gives 4 samples, at 0, 4, 8 and the end. Counts that are
  // huge, infinite or NaN fall back to the two end points, and the cells spanning the whole
  // stretch are then tested.
  const u64 n = steps < 2.0f || !(steps < 1e9f) ? 2 : static_cast<u64>(steps);
  V4 previous = start, current = start;
  for (u64 i = 1; i < n; ++i) {
    previous = current;
    current = i == n - 1 ? end : WithW(MulAdd(start, grid.direction, step * static_cast<f32>(i)), 1.0f);
    // The ray has changed sides of the surface between previous and current. If it does not change
    // sides, the last interval is the one whose cells are tested.
    if (above(current) != startAbove) break;
  }
  i32 c0, r0, c1, r1;
  HeightMapGetCell(map, &c0, &r0, previous.x, previous.z);
  HeightMapGetCell(map, &c1, &r1, current.x, current.z);
  // The ray may run towards lower columns or rows, while the loops below count upwards.
  if (c0 > c1) std::swap(c0, c1);
  if (r0 > r1) std::swap(r0, r1);
  bool found = false;
  f32 best = FLT_MAX;
  V4 bestPoint{}, bestNormal{};
  for (i32 r = r0; r <= r1; ++r)
    for (i32 c = c0; c <= c1; ++c) {
      STriangle triangles[2];
      HeightMapGetCellTriangles(map, triangles, c, r);
      for (const STriangle& t : triangles) {
        f32 hitT;
        if (!TriangleRayT(&hitT, t, grid)) continue;
        const V4 p = HitPoint(grid, hitT);
        const f32 distance = LengthSq3(Sub(p, grid.origin));
        if (distance < best) {
          found = true;
          best = distance;
          bestPoint = p;
          bestNormal = WithW(t.plane, 0.0f);
        }
      }
    }
  if (!found) return false;
  *point = WithW(Sub(bestPoint, offset), 1.0f);
  *normal = bestNormal;
  return true;
}

// ---- Lines ---------------------------------------------------------------------------------------

void LineLineClosestParameters(f32* sOut, f32* tOut, const V4& a0, const V4& u, const V4& b0, const V4& w) {
  const V4 c = Cross3(u, w), d = Sub(b0, a0);
  f32 s, t;
  if (std::fabs(c.x) <= kCollisionEpsilon && std::fabs(c.y) <= kCollisionEpsilon &&
      std::fabs(c.z) <= kCollisionEpsilon) {
    s = Dot3(u, d);
    t = 0.0f;
    // On parallel lines s is where b0 projects onto the first ray. If both point the same way and
    // b0 lies 3 behind a0, the second ray draws level at t = 3 with s = 0. If they point apart,
    // the origins are the answer.
    if (Dot3(u, w) <= 0.0f) {
      if (s < 0.0f) s = 0.0f;
    } else if (s < 0.0f) {
      t = -s;
      s = 0.0f;
    }
  } else {
    const f32 c2 = LengthSq3(c);
    s = Dot3(Cross3(d, w), c) / c2;
    t = Dot3(Cross3(d, u), c) / c2;
    // The closest points of the full lines may lie behind an origin. The parameter that is further
    // negative is set to 0, and the other is found again by projecting that origin onto the other
    // ray.
    if (s < 0.0f && s < t) {
      s = 0.0f;
      t = std::fmax(0.0f, Dot3(Sub(a0, b0), w));
    } else if (t < 0.0f) {
      t = 0.0f;
      s = std::fmax(0.0f, Dot3(Sub(b0, a0), u));
    }
  }
  *sOut = s;
  *tOut = t;
}

// Returns the ray's parameter and writes the point on the segment from p to q. The line solver
// works in units of length, so s is divided by the length to become a fraction of the segment.
f32 SegmentLineClosestPoint(V4* segmentPoint, const V4& p, const V4& q, const V4& o, const V4& w) {
  const V4 pq = Sub(q, p);
  const f32 length = Length3(pq);
  f32 s, t;
  if (length > 0.0f) {
    LineLineClosestParameters(&s, &t, p, Scale(WithW(pq, 0.0f), 1.0f / length), o, w);
    s /= length;
  } else {
    s = 0.0f;
    t = 0.0f;
  }
  // At either end of the segment the ray's parameter is computed afresh from that end point, since
  // the solver's value belongs to an unclamped s. This also covers a segment of zero length.
  if (s == 0.0f) {
    t = std::fmax(0.0f, Dot3(Sub(p, o), w));
  } else if (s > 1.0f) {
    s = 1.0f;
    t = std::fmax(0.0f, Dot3(Sub(q, o), w));
  }
  *segmentPoint = WithW(MulAdd(p, pq, s), 1.0f);
  return t;
}

// When the ray does not reach the plane, the foot is the origin's perpendicular projection and the
// parameter is 0, the ray's own start.
f32 LinePlaneFoot(V4* foot, const V4& plane, const V4& o, const V4& u) {
  V4 normal;
  if (PlaneRayCast(foot, &normal, plane, SRay{o, u})) return Length3(Sub(*foot, o));
  *foot = WithW(MulAdd(o, plane, -(Dot3(plane, o) + plane.w)), o.w);
  return 0.0f;
}

f32 LineTriangleClosestPoint(V4* point, const STriangle& triangle, const V4& o, const V4& u) {
  V4 foot;
  const f32 footT = LinePlaneFoot(&foot, triangle.plane, o, u);
  if (TriangleContainsPoint(triangle, foot)) {
    *point = WithW(foot, 1.0f);
    return footT;
  }
  V4 best{};
  f32 bestT = 0.0f, bestDistance = FLT_MAX;
  for (int k = 0; k < 3; ++k) {
    V4 p;
    const f32 t = SegmentLineClosestPoint(&p, triangle.v[k], triangle.v[(k + 1) % 3], o, u);
    const f32 distance = LengthSq3(Sub(p, MulAdd(o, u, t)));
    // The first edge is taken unconditionally, so best is always filled in. The second must be
    // strictly closer, while the third also wins a tie.
    if (k == 0 || (k == 1 && distance < bestDistance) || (k == 2 && distance <= bestDistance)) {
      best = p;
      bestT = t;
      bestDistance = distance;
    }
  }
  *point = best;
  return bestT;
}

f32 LineBoundingBoxClosestParameter(const SBoundingBox& box, const V4& o, const V4& u, f32 tMax) {
  // The squared distance from o + u·t to the box is convex and piecewise
  // quadratic in t, with a break wherever a coordinate crosses a face's
  // plane; half its slope is Σ u_k·(p_k − clamp(p_k)). The minimum lies where
  // the slope turns from negative to not negative: find that piece, then
  // solve its linear slope.
  f32 breaks[8];
  u32 count = 0;
  breaks[count++] = 0.0f;
  for (int k = 0; k < 3; ++k) {
    const f32 d = Comp(u, k);
    if (d == 0.0f) continue;
    for (const f32 bound : {Comp(box.min, k), Comp(box.max, k)}) {
      const f32 t = (bound - Comp(o, k)) / d;
      if (t > 0.0f && t < tMax) breaks[count++] = t;
    }
  }
  if (tMax < FLT_MAX) breaks[count++] = tMax;
  // Sorting starts at index 2 because breaks[0] is 0 and the crossings after it are positive.
  for (u32 i = 2; i < count; ++i)  // at most eight: an insertion sort
    for (u32 j = i; j > 1 && breaks[j] < breaks[j - 1]; --j) std::swap(breaks[j], breaks[j - 1]);
  const auto slope = [&](f32 t) {
    f32 sum = 0.0f;
    for (int k = 0; k < 3; ++k) {
      const f32 p = Comp(o, k) + Comp(u, k) * t;
      sum += Comp(u, k) * (p - std::fmin(std::fmax(p, Comp(box.min, k)), Comp(box.max, k)));
    }
    return sum;
  };
  // The distance does not fall from the start, so the start is closest. An origin inside the box
  // ends here with a slope of 0.
  if (slope(0.0f) >= 0.0f) return 0.0f;
  for (u32 i = 1; i < count; ++i) {
    if (slope(breaks[i]) < 0.0f) continue;
    // The faces the piece lies beyond are those beyond at its middle.
    const f32 lo = breaks[i - 1], hi = breaks[i], middle = 0.5f * (lo + hi);
    f32 numerator = 0.0f, denominator = 0.0f;
    for (int k = 0; k < 3; ++k) {
      const f32 d = Comp(u, k), p = Comp(o, k) + d * middle;
      const f32 bound = p < Comp(box.min, k) ? Comp(box.min, k) : p > Comp(box.max, k) ? Comp(box.max, k) : p;
      if (bound == p) continue;
      // Solves Σ d·(o + d·t − bound) = 0 over the axes beyond a face. For a box from −1 to 1, o =
      // (−3, 0, 0) and u = +x, the piece is 0 to 2, the sums are 2 and 1, and t is 2.
      numerator += d * (bound - Comp(o, k));
      denominator += d * d;
    }
    const f32 t = denominator > 0.0f ? numerator / denominator : hi;
    return std::fmin(std::fmax(t, lo), hi);
  }
  // Still falling at the last break: the far end of a segment (a ray rises
  // again after its last break unless it runs parallel to the box).
  return breaks[count - 1];
}

// Works in the box's frame, where it is an axis-aligned box about the origin. Turning the ray
// keeps its length, so t is valid for the original ray too; FLT_MAX leaves the ray without a far
// end.
f32 LineBoxClosestPoint(V4* boxPoint, const SBoxShape& box, const V4& o, const V4& u) {
  const SBoundingBox local{WithW(box.halfExtents, 0.0f), WithW(Neg(box.halfExtents), 0.0f)};
  const V4 origin = BoxWorldToLocalPoint(box, o);
  const V4 direction{Dot3(u, box.axis[0]), Dot3(u, box.axis[1]), Dot3(u, box.axis[2]), 0.0f};
  const f32 t = LineBoundingBoxClosestParameter(local, origin, direction, FLT_MAX);
  *boxPoint = AsPoint(BoxLocalToWorldPoint(box, BoundingBoxClosestPoint(local, MulAdd(origin, direction, t))));
  return t;
}

}  // namespace orgl
