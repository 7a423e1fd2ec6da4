/*
 * Builds planes, bases and matrices for the war map and answers hit and visibility questions. A
 * ray becomes the segment from origin to origin + dir, the segment test solves for t, and the
 * callers then reject hits behind the origin or outside the triangle. The clip tests and the pixel
 * conversion send points through a view-projection first. Nothing is kept between calls: constant
 * blocks, plane arrays and the roll's seed belong to the caller and are changed in place.
 */
#include "game/render/warmap/map_geometry.h"

#include <algorithm>
#include <bit>
#include <cassert>
#include <cmath>
#include <cstring>

#include "platform/saturate.h"

namespace {

MapVec Sub(const MapVec& a, const MapVec& b) { return {a.x - b.x, a.y - b.y, a.z - b.z, a.w - b.w}; }
MapVec Cross(const MapVec& a, const MapVec& b) {
  return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x, 0.0f};
}
f32 Dot3(const MapVec& a, const MapVec& b) { return a.x * b.x + a.y * b.y + a.z * b.z; }
// The vector must have length: a zero one makes inv infinite and the components NaN.
MapVec Normalise3(const MapVec& v) {
  const f32 inv = 1.0f / std::sqrt(Dot3(v, v));
  return {v.x * inv, v.y * inv, v.z * inv, 0.0f};
}
MapVec Transform(const MapVec& p, const MapMatrix& m) {
  MapVec out;
  Vec4Transform(&out, &m, &p);
  return out;
}

}  // namespace

MapVec PlaneFromTriangle(const MapVec& a, const MapVec& b, const MapVec& c) {
  // Swapping b and c turns the normal round, so corner order decides the front side.
  const MapVec n = Normalise3(Cross(Sub(b, a), Sub(c, a)));
  return {n.x, n.y, n.z, -Dot3(a, n)};
}

MapVec PlaneFromPointNormal(const MapVec& point, const MapVec& normal) {
  return {normal.x, normal.y, normal.z, -Dot3(normal, point)};
}

bool IntersectSegmentPlane(MapVec* point, f32* t, const MapVec& plane, const MapVec& p0, const MapVec& p1) {
  const MapVec dir = Sub(p1, p0);
  const f32 denominator = plane.x * dir.x + plane.y * dir.y + plane.z * dir.z;
  // The denominator is the change in plane value from p0 to p1, so the tolerance depends on the
  // segment's length as well as its angle.
  if (denominator >= -kMapEpsilon && denominator <= kMapEpsilon) return false;
  // p0.w must be 1 for plane.w to count in full. For the plane y = 2 and a segment from y = 0 to y
  // = 4 this is -(-2) / 4 = 0.5.
  const f32 s = -(plane.x * p0.x + plane.y * p0.y + plane.z * p0.z + plane.w * p0.w) / denominator;
  *t = s;
  *point = {p0.x + s * dir.x, p0.y + s * dir.y, p0.z + s * dir.z, p1.w};
  return true;
}

bool IntersectRayPlaneY(MapVec* point, const MapVec& origin, const MapVec& dir, f32 h) {
  const MapVec plane{0.0f, 1.0f, 0.0f, -h};
  const MapVec end{origin.x + dir.x, origin.y + dir.y, origin.z + dir.z, origin.w + dir.w};
  f32 t = 0.0f;
  MapVec hit;
  if (!IntersectSegmentPlane(&hit, &t, plane, origin, end) || t < 0.0f) return false;
  *point = hit;
  return true;
}

bool PointInTriangle(const MapVec& point, const MapVec& a, const MapVec& b, const MapVec& c) {
  // Each product points to the side of its edge where the point lies, and inside all three agree,
  // whichever way the triangle winds. On an edge one product is zero, and >= lets it pass.
  const MapVec n0 = Cross(Sub(b, a), Sub(point, a));
  const MapVec n1 = Cross(Sub(c, b), Sub(point, b));
  const MapVec n2 = Cross(Sub(a, c), Sub(point, c));
  return Dot3(n0, n1) >= 0.0f && Dot3(n1, n2) >= 0.0f && Dot3(n0, n2) >= 0.0f;
}

bool IntersectRayTriangle(MapVec* hit, f32* distance, const MapVec& origin, const MapVec& dir, const MapVec& p,
                          const MapVec& q, const MapVec& r) {
  const MapVec plane = PlaneFromTriangle(r, q, p);
  if (Dot3(dir, plane) > 0.0f) return false;  // back face
  const MapVec end{origin.x + dir.x, origin.y + dir.y, origin.z + dir.z, origin.w + dir.w};
  MapVec at;
  f32 t = 0.0f;
  if (!IntersectSegmentPlane(&at, &t, plane, origin, end) || t < 0.0f) return false;
  if (!PointInTriangle(at, p, q, r)) return false;
  // Distance is measured from the hit because t counts in lengths of dir, which need not be a unit
  // vector.
  const MapVec d = Sub(at, origin);
  *hit = at;
  *distance = std::sqrt(Dot3(d, d));
  return true;
}

bool IsBoxInFrustum(const MapVec corners[8], const MapMatrix& viewProjection) {
  // One bit per clip plane; the AND keeps a bit only while every corner so far is outside that
  // plane.
  u32 all = 0x3F;
  for (u32 i = 0; i < 8; ++i) {
    const MapVec c = Transform(corners[i], viewProjection);
    u32 code = 0;
    if (c.x < -c.w) code |= 1;
    if (c.x > c.w) code |= 2;
    if (c.y < -c.w) code |= 4;
    if (c.y > c.w) code |= 8;
    if (c.z < 0.0f) code |= 16;
    if (c.z > c.w) code |= 32;
    if (code == 0) return true;
    all &= code;
  }
  return all == 0;
}

bool IsInsideClipVolume(const MapMatrix& viewProjection, const MapVec& point) {
  const MapVec c = Transform(point, viewProjection);
  const f32 r = 1.0f / c.w;
  const f32 x = c.x * r, y = c.y * r, z = c.z * r;
  return x > -1.0f && x < 1.0f && y > -1.0f && y < 1.0f && z > 0.0f && z < 1.0f;
}

void WorldToScreenPixel(const MapMatrix& viewProjection, const MapMatrix& screen, const MapVec& point,
                        i32 pixel[2]) {
  const MapVec c = Transform(point, viewProjection);
  const f32 r = 1.0f / c.w;
  // Dividing w too makes it 1, so the screen matrix's translation row is added exactly once.
  const MapVec ndc{c.x * r, c.y * r, c.z * r, c.w * r};
  const MapVec s = Transform(ndc, screen);
  pixel[0] = SaturateToInt<i32>(s.x);
  pixel[1] = SaturateToInt<i32>(s.y);
}

bool IsWideScreen(u32 width, u32 height) {
  // A picture of no height has no shape: not wide.
  return height != 0 && static_cast<f32>(width) / static_cast<f32>(height) > 1.3333334f;
}

void MakeScreenMatrix(MapMatrix* out, f32 width, f32 height, f32 zNear, f32 zFar) {
  *out = orgl::kIdentityMatrix;
  out->m[0][0] = width * 0.5f;
  // Pixel rows grow downward, hence the minus: at height 720, y = 1 lands on row 0 and y = -1 on
  // row 720.
  out->m[1][1] = -height * 0.5f;
  out->m[2][2] = zFar - zNear;
  out->m[3][0] = width * 0.5f;
  out->m[3][1] = height * 0.5f;
  out->m[3][2] = zNear;
}

void MakeBasis(MapVec out[3], const MapVec& direction, const MapVec& up) {
  const MapVec z = Normalise3(direction);
  MapVec u = up;
  // With z vertical, a vertical up would give a zero cross product below, and x could not be
  // normalised.
  if (z.x >= -kMapEpsilon && z.x <= kMapEpsilon && z.z >= -kMapEpsilon && z.z <= kMapEpsilon) {
    // Looking straight up or down: any up across the view would do; take z.
    u = {0.0f, 0.0f, up.y > 0.0f ? -z.y : z.y, 0.0f};
  }
  const MapVec x = Normalise3(Cross(u, z));
  // Needs no normalising: z and x are perpendicular unit vectors.
  const MapVec y = Cross(z, x);
  out[0] = {x.x, x.y, x.z, 0.0f};
  out[1] = {y.x, y.y, y.z, 0.0f};
  out[2] = {z.x, z.y, z.z, 0.0f};
}

MapMatrix MakeYawTransform(f32 scale, f32 yaw, const MapVec& at) {
  MapMatrix m = orgl::kIdentityMatrix;
  for (u32 r = 0; r < 3; ++r) m.m[r][r] = scale;
  Mat44RotateY(&m, &m, yaw);
  // Written after the turn, so `at` is neither scaled nor rotated.
  SetMatrixTranslation(&m, at);
  return m;
}

void SetMatrixTranslation(MapMatrix* m, const MapVec& v) {
  m->m[3][0] = v.x;
  m->m[3][1] = v.y;
  m->m[3][2] = v.z;
  m->m[3][3] = 1.0f;
}

MapVec GetPlaneNormalNegated(const SMapFrustumPlane* planes, u32 i) {
  const MapVec& n = planes[i].normal;
  return {-n.x, -n.y, -n.z, 0.0f};
}
MapVec GetPlanePoint(const SMapFrustumPlane* planes, u32 i) { return planes[i].point; }
void SetPlanePoint(SMapFrustumPlane* planes, u32 i, const MapVec& point) { planes[i].point = point; }
// Stores the opposite of the unit direction, which GetPlaneNormalNegated turns back: (0, 0, 5) is
// kept as (0, 0, -1) and read as (0, 0, 1).
void SetPlaneNormalFromDirection(SMapFrustumPlane* planes, u32 i, const MapVec& direction) {
  const MapVec n = Normalise3(direction);
  planes[i].normal = {-n.x, -n.y, -n.z, 0.0f};
}

void SetConstantRange(SMapConstantBlock* block, u32 slot, u32 start, u32 count, const MapVec* vectors) {
  assert(slot < 64);
  SMapConstantSlot& s = block->slots[slot];
  assert(start + count <= s.capacity || count == 0);
  block->dirtyMask |= u64{1} << slot;
  // The slot keeps a single range, so gaps are covered too: [4, 6) joined with [6, 8) gives start
  // 4, count 4. Take the end before dirtyStart is overwritten.
  const u32 end = std::max<u32>(s.dirtyStart + s.dirtyCount, start + count);
  const u32 first = std::min<u32>(s.dirtyStart, start);
  s.dirtyStart = static_cast<u16>(first);
  s.dirtyCount = static_cast<u16>(end - first);
  if (count > 0) std::memcpy(s.vectors + start, vectors, count * sizeof(MapVec));
}

bool RandomPercent(SMapPercentRoll* roll, u32 percent) {
  u32 seed = roll->seed;
  // The seed's low four bits choose 1 to 16 turns; seed 1 takes 2.
  const u32 turns = seed % 16 + 1;
  for (u32 i = 0; i < turns; ++i) seed = std::rotl((seed - 123u) * 110351541u + 123456u, 16);
  seed = std::rotl(seed * 1103515245u + 12345u, 16);
  roll->seed = seed;
  // The remainder runs from 0 to 99, so percent 0 never succeeds and 100 always does; the seed has
  // advanced either way.
  return (seed & 0x7FFFFFFFu) % 100u < percent;
}

f32 PolylineLength(const SMapPolylinePoint* points, u32 count) {
  f32 length = 0.0f;
  // Starting at 1 gives length 0 for no points or a single one.
  for (u32 i = 1; i < count; ++i) {
    const f32 dx = points[i].x - points[i - 1].x;
    const f32 dz = points[i].z - points[i - 1].z;
    length += std::sqrt(dx * dx + dz * dz);
  }
  return length;
}
