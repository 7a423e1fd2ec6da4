/*
 * Draws random points in twelve kinds of shape, measures the shapes, tests points against them and
 * wraps points that have left them, with one table row of functions per kind. BindShape links a
 * record to the row of its kind. The row's prepare function writes derived words behind the
 * authored ones; points, measures and containment read them, so it has to run after a parameter
 * changes. Random points pass through the placement matrix, while containment and wrapping work in
 * the shape's own axes. The screen sampler kind adds counted textures and a mapping from screen to
 * texture.
 */
#include "engine/effect/effect_shape.h"

#include <cassert>
#include <cmath>
#include <cstring>

#include "engine/core/resource.h"
#include "engine/effect/effect_noise.h"
#include "engine/gfx/device.h"
#include "engine/gfx/texture.h"

namespace orgl {
namespace {

constexpr f32 kShapePi = 3.1415927f;
constexpr f32 kShapeHalfPi = 1.5707964f;
// Below this polar spread (cos t0 - cos t1) the shell is a sector.
constexpr f32 kWholePolarRange = 1.9999881f;
// Slightly less than 2 pi (6.2831853), so a full turn from -pi to pi still counts as whole after
// rounding.
constexpr f32 kWholeCircle = 6.2831736f;

// The parameter word at byte `offset` of the record.
inline f32 Word(const S_EFFECT_SHAPE* s, u32 offset) { return s->parameters[(offset - kShapeHeadSize) / 4]; }
// Offsets count bytes from the start of the record, head included, in steps of four. An offset
// inside the head would index outside the parameters.
inline void SetWord(S_EFFECT_SHAPE* s, u32 offset, f32 v) { s->parameters[(offset - kShapeHeadSize) / 4] = v; }

// (x, y, z, 1) times the placement matrix.
S_FLOAT_VECTOR4 Place(const S_EFFECT_SHAPE* s, f32 x, f32 y, f32 z) {
  // A row vector times the matrix: rows 0 to 2 are the images of the shape's axes, and row 3 is
  // its position, added in by the implied w = 1.
  const f32(*m)[4] = s->placement;
  return {x * m[0][0] + y * m[1][0] + z * m[2][0] + m[3][0], x * m[0][1] + y * m[1][1] + z * m[2][1] + m[3][1],
          x * m[0][2] + y * m[1][2] + z * m[2][2] + m[3][2], x * m[0][3] + y * m[1][3] + z * m[2][3] + m[3][3]};
}

// The scale of the placement along one of the shape's axes; the fourth column does not count.
f32 RowLength(const S_EFFECT_SHAPE* s, u32 row) {
  const f32* r = s->placement[row];
  return std::sqrt(r[0] * r[0] + r[1] * r[1] + r[2] * r[2]);
}

// The factor by which the placement scales a volume. It is negative for a mirrored placement,
// which is why the measures take the absolute value.
f32 Determinant3(const S_EFFECT_SHAPE* s) {
  const f32(*m)[4] = s->placement;
  return m[0][0] * (m[1][1] * m[2][2] - m[1][2] * m[2][1]) - m[0][1] * (m[1][0] * m[2][2] - m[1][2] * m[2][0]) +
         m[0][2] * (m[1][0] * m[2][1] - m[1][1] * m[2][0]);
}

// u(hi - lo) + lo for one draw.
f32 Between(f32 lo, f32 hi) {
  const f32 u = EffectRandomUnit();
  return u * (hi - lo) + lo;
}
// (u - 0.5) size for one draw.
f32 Centred(f32 size) {
  // u = 0 gives -size / 2 and u = 0.5 gives 0, so the range is centred on the shape's origin.
  const f32 u = EffectRandomUnit();
  return (u - 0.5f) * size;
}
// A radius uniform in area between r0 and r1 (d = r1^2 - r0^2).
f32 AreaRadius(f32 r0, f32 squareSpread) {
  // Area grows with the square of the radius, so the square is what gets drawn evenly. With r0 = 1
  // and r1 = 3 the spread is 8, and u = 0.5 gives sqrt(5) = 2.236, which splits the ring into two
  // equal areas.
  const f32 u = EffectRandomUnit();
  return std::sqrt(u * squareSpread + r0 * r0);
}

// ---- random points, one kind each ----

void PointSphereShell(const S_EFFECT_SHAPE* s, S_FLOAT_VECTOR4* out) {
  // The azimuth runs around the y axis, 0 at +z and growing towards +x. h is the cosine of the
  // polar angle from +y; drawing the cosine evenly, not the angle, keeps points from crowding at
  // the poles.
  const f32 a = Between(Word(s, 88), Word(s, 92));
  const f32 h = Between(Word(s, 108), Word(s, 112));
  const f32 r0 = Word(s, 80), r1 = Word(s, 84);
  // r1 = 0 collapses the shell to its centre.
  const f32 q = r1 != 0.0f ? r0 / r1 : 0.0f;
  // Volume grows with the cube of the radius. With r0 = 1 and r1 = 2, k is 0.125; u = 0.5 gives 2
  // * cbrt(0.5625) = 1.651, whose cube 4.5 lies midway between 1 and 8.
  const f32 k = q * q * q;
  const f32 u = EffectRandomUnit();
  const f32 r = r1 * CubeRoot(u * (1.0f - k) + k);
  // The square root turns the cosine h into the sine, so rs is the distance from the y axis.
  const f32 rs = r * std::sqrt(1.0f - h * h);
  *out = Place(s, rs * std::sin(a), r * h, rs * std::cos(a));
}
void PointBox(const S_EFFECT_SHAPE* s, S_FLOAT_VECTOR4* out) {
  // Three separate statements fix the order of the random draws. As arguments of one call they
  // could be evaluated in any order, and the same random sequence could give other points.
  const f32 x = Centred(Word(s, 80));
  const f32 y = Centred(Word(s, 84));
  const f32 z = Centred(Word(s, 88));
  *out = Place(s, x, y, z);
}
void PointCylinder(const S_EFFECT_SHAPE* s, S_FLOAT_VECTOR4* out) {
  const f32 a = Between(Word(s, 88), Word(s, 92));
  const f32 y = Centred(Word(s, 96));
  // Word 100 is the spread r1^2 - r0^2 written by PrepareFlatSector<100>, not the outer radius.
  const f32 r = AreaRadius(Word(s, 80), Word(s, 100));
  *out = Place(s, r * std::sin(a), y, r * std::cos(a));
}
void PointSphereSurface(const S_EFFECT_SHAPE* s, S_FLOAT_VECTOR4* out) {
  const f32 a = Between(Word(s, 84), Word(s, 88));
  // Words 100 and 104 are the cosines from PrepareSphereSurface, so the height is drawn evenly as
  // in the sphere shell.
  const f32 h = Between(Word(s, 100), Word(s, 104));
  const f32 r = Word(s, 80);
  const f32 rs = r * std::sqrt(1.0f - h * h);
  *out = Place(s, rs * std::sin(a), r * h, rs * std::cos(a));
}
void PointRing(const S_EFFECT_SHAPE* s, S_FLOAT_VECTOR4* out) {
  const f32 a = Between(Word(s, 88), Word(s, 92));
  // In a ring word 96 is the derived spread of squares, while in a cylinder the same offset is the
  // authored height.
  const f32 r = AreaRadius(Word(s, 80), Word(s, 96));
  *out = Place(s, r * std::sin(a), 0.0f, r * std::cos(a));
}
void PointRectangle(const S_EFFECT_SHAPE* s, S_FLOAT_VECTOR4* out) {
  const f32 x = Centred(Word(s, 80));
  const f32 z = Centred(Word(s, 84));
  *out = Place(s, x, 0.0f, z);
}
void PointCylinderSide(const S_EFFECT_SHAPE* s, S_FLOAT_VECTOR4* out) {
  const f32 a = Between(Word(s, 84), Word(s, 88));
  const f32 y = Centred(Word(s, 92));
  const f32 r = Word(s, 80);
  *out = Place(s, r * std::sin(a), y, r * std::cos(a));
}
void PointConeSide(const S_EFFECT_SHAPE* s, S_FLOAT_VECTOR4* out) {
  const f32 a = Between(Word(s, 88), Word(s, 92));
  // r is the distance from the apex along the side. The area of the side grows with its square, so
  // AreaRadius applies here too. The cone has its apex at the origin and opens along +y by the
  // angle t.
  const f32 r = AreaRadius(Word(s, 80), Word(s, 100));
  const f32 t = Word(s, 96);
  const f32 rs = r * std::sin(t);
  *out = Place(s, rs * std::sin(a), r * std::cos(t), rs * std::cos(a));
}
void PointArc(const S_EFFECT_SHAPE* s, S_FLOAT_VECTOR4* out) {
  const f32 a = Between(Word(s, 84), Word(s, 88));
  const f32 r = Word(s, 80);
  *out = Place(s, r * std::sin(a), 0.0f, r * std::cos(a));
}
void PointSegment(const S_EFFECT_SHAPE* s, S_FLOAT_VECTOR4* out) {
  const f32 y = Centred(Word(s, 80));
  *out = Place(s, 0.0f, y, 0.0f);
}
void PointPosition(const S_EFFECT_SHAPE* s, S_FLOAT_VECTOR4* out) {
  // Row 3 of the placement is the position; it is copied with its own w, without a matrix product
  // or a random draw.
  const f32* r = s->placement[3];
  *out = {r[0], r[1], r[2], r[3]};
}

// The point function is a template argument, so each kind gets its own loop with a direct call. A
// count of 0 writes nothing.
template <void (*Point)(const S_EFFECT_SHAPE*, S_FLOAT_VECTOR4*)>
void Points(const S_EFFECT_SHAPE* s, u32 count, S_FLOAT_VECTOR4* out) {
  for (u32 i = 0; i < count; ++i) Point(s, &out[i]);
}

// ---- measures ----

f32 MeasureSphereShell(const S_EFFECT_SHAPE* s) {
  // Integral of r^2 over the shell, scaled by the determinant. For a whole unit ball without
  // scaling it is 1 * 2 * 2 pi / 3 = 4.189, the known 4 pi / 3.
  return std::fabs(Determinant3(s) * Word(s, 104) * (Word(s, 112) - Word(s, 108)) * (Word(s, 92) - Word(s, 88)) / 3.0f);
}
f32 MeasureBox(const S_EFFECT_SHAPE* s) {
  return std::fabs(Determinant3(s) * Word(s, 80) * Word(s, 84) * Word(s, 88));
}
f32 MeasureCylinder(const S_EFFECT_SHAPE* s) {
  // Sector area times height. Radii 0 and 1, a full turn and height 2 give 2 pi * 2 * 1 / 2 =
  // 6.283.
  return std::fabs(Determinant3(s) * (Word(s, 92) - Word(s, 88)) * Word(s, 96) * Word(s, 100) / 2.0f);
}
f32 MeasureSphereSurface(const S_EFFECT_SHAPE* s) {
  return std::fabs((Word(s, 104) - Word(s, 100)) * (Word(s, 88) - Word(s, 84)));
}
f32 MeasureRing(const S_EFFECT_SHAPE* s) {
  // The ring lies in the plane of x and z, so the lengths of rows 0 and 2 scale its area and row 1
  // plays no part.
  return std::fabs(RowLength(s, 0) * RowLength(s, 2) * (Word(s, 92) - Word(s, 88)) * Word(s, 96) / 2.0f);
}
f32 MeasureRectangle(const S_EFFECT_SHAPE* s) {
  return std::fabs(RowLength(s, 0) * RowLength(s, 2) * Word(s, 80) * Word(s, 84));
}
f32 MeasureCylinderSide(const S_EFFECT_SHAPE* s) {
  return std::fabs((Word(s, 88) - Word(s, 84)) * Word(s, 80) * Word(s, 92));
}
f32 MeasureConeSide(const S_EFFECT_SHAPE* s) {
  return std::fabs(std::sin(Word(s, 96)) * Word(s, 100) * (Word(s, 92) - Word(s, 88)) / 2.0f);
}
f32 MeasureArc(const S_EFFECT_SHAPE* s) { return std::fabs((Word(s, 88) - Word(s, 84)) * Word(s, 80)); }
f32 MeasureSegment(const S_EFFECT_SHAPE* s) { return std::fabs(RowLength(s, 1) * Word(s, 80)); }
// A point has no extent to measure, so the value is a constant 1.
f32 MeasureOne(const S_EFFECT_SHAPE*) { return 1.0f; }

// ---- containment ----

// Brings an azimuth limit into [-pi, pi] the way stepping by pi would (tan
// is unchanged); false for a limit that is not finite.
bool WrapAzimuth(f32* a) {
  // fmod of an infinity is not a number, so such limits are turned down first, and InsideAzimuth
  // then rejects the point.
  if (!std::isfinite(*a)) return false;
  if (*a < -kShapePi) {
    const f32 r = std::fmod(*a, kShapePi);
    *a = r == 0.0f ? -kShapePi : r;
  } else if (*a > kShapePi) {
    const f32 r = std::fmod(*a, kShapePi);
    *a = r == 0.0f ? kShapePi : r;
  }
  return true;
}

// Tests the direction of (x, z) without computing an angle: each limit splits the plane along a
// line through the origin, and the prepared tangent gives the slope of that line.
bool InsideAzimuth(f32 x, f32 z, f32 a0, f32 a1, f32 tan0, f32 tan1) {
  if (!WrapAzimuth(&a0) || !WrapAzimuth(&a1)) return false;
  const f32 span = a1 - a0;
  if (span >= kWholeCircle) return true;
  // x >= z tan a0 comes from multiplying by cos a0, which is negative beyond pi / 2, so the
  // comparison turns round there. For limits of -pi/4 and pi/4 the tests read x >= -z and x <= z:
  // (0, 1) passes, (0, -1) does not.
  const bool a = std::fabs(a0) < kShapeHalfPi ? x >= z * tan0 : x <= z * tan0;
  const bool b = std::fabs(a1) < kShapeHalfPi ? x <= z * tan1 : x >= z * tan1;
  // A sector narrower than half a turn is where both half planes overlap, a wider one is their
  // union. With limits -3 and 3 only a thin wedge around -z fails both tests.
  return span < kShapePi ? (a && b) : (a || b);
}

// Compares squares and so needs no root; this holds for radii that are not negative. Both
// boundaries count as inside.
bool InsideRadial(f32 d2, f32 r0, f32 r1) { return r0 * r0 <= d2 && d2 <= r1 * r1; }

bool ContainsSphereShell(const S_EFFECT_SHAPE* s, const S_FLOAT_VECTOR4* p) {
  const f32 d2 = p->x * p->x + p->y * p->y + p->z * p->z;
  if (!InsideRadial(d2, Word(s, 80), Word(s, 84))) return false;
  const f32 cosT1 = Word(s, 108), cosT0 = Word(s, 112);
  // The polar test is left out for a full range, which also saves the root. It multiplies the
  // cosines by d instead of dividing by it, so the centre, where d = 0, needs no special case.
  if (cosT0 - cosT1 < kWholePolarRange) {
    const f32 d = std::sqrt(d2);
    if (!(cosT1 * d <= p->y && p->y <= cosT0 * d)) return false;
  }
  // The prepared words hold the tangent of a1 first and that of a0 after it, so the higher offset
  // is passed first. The cylinder and the ring do the same.
  return InsideAzimuth(p->x, p->z, Word(s, 88), Word(s, 92), Word(s, 120), Word(s, 116));
}
bool ContainsBox(const S_EFFECT_SHAPE* s, const S_FLOAT_VECTOR4* p) {
  // The comparisons are strict: a point exactly on a face is outside.
  return std::fabs(p->x) < Word(s, 80) / 2.0f && std::fabs(p->y) < Word(s, 84) / 2.0f &&
         std::fabs(p->z) < Word(s, 88) / 2.0f;
}
bool ContainsCylinder(const S_EFFECT_SHAPE* s, const S_FLOAT_VECTOR4* p) {
  const f32 half = Word(s, 96) / 2.0f;
  // Unlike the faces of a box, the two ends count as inside. Written as a negated test, it also
  // rejects a y that is not a number.
  if (!(-half <= p->y && p->y <= half)) return false;
  if (!InsideRadial(p->x * p->x + p->z * p->z, Word(s, 80), Word(s, 84))) return false;
  return InsideAzimuth(p->x, p->z, Word(s, 88), Word(s, 92), Word(s, 108), Word(s, 104));
}
bool ContainsRing(const S_EFFECT_SHAPE* s, const S_FLOAT_VECTOR4* p) {
  // Only x and z are looked at, so a point at any height above or below the ring can pass.
  if (!InsideRadial(p->x * p->x + p->z * p->z, Word(s, 80), Word(s, 84))) return false;
  return InsideAzimuth(p->x, p->z, Word(s, 88), Word(s, 92), Word(s, 104), Word(s, 100));
}
bool ContainsRectangle(const S_EFFECT_SHAPE* s, const S_FLOAT_VECTOR4* p) {
  return std::fabs(p->x) < Word(s, 80) / 2.0f && std::fabs(p->z) < Word(s, 84) / 2.0f;
}
bool ContainsSegment(const S_EFFECT_SHAPE* s, const S_FLOAT_VECTOR4* p) { return std::fabs(p->y) < Word(s, 80) / 2.0f; }
// Serves the surfaces, the arc and the two kinds without extent: no point counts as inside them.
bool ContainsNothing(const S_EFFECT_SHAPE*, const S_FLOAT_VECTOR4*) { return false; }

// ---- prepare ----

void PrepareSphereShell(S_EFFECT_SHAPE* s) {
  // Words 80 to 100 are authored: two radii, two azimuths and two polar angles. Words 104 to 120
  // are derived from them, so a changed angle or radius has no full effect until this runs again.
  const f32 r0 = Word(s, 80), r1 = Word(s, 84);
  SetWord(s, 104, r1 * r1 * r1 - r0 * r0 * r0);
  SetWord(s, 108, std::cos(Word(s, 100)));
  SetWord(s, 112, std::cos(Word(s, 96)));
  SetWord(s, 116, std::tan(Word(s, 92)));
  SetWord(s, 120, std::tan(Word(s, 88)));
}
// The flat sectors (cylinder, ring): r1^2 - r0^2, tan a1, tan a0 from `at`.
template <u32 At>
void PrepareFlatSector(S_EFFECT_SHAPE* s) {
  // The cylinder has its height at word 96, so its derived words start at 100. The ring has no
  // height and starts them at 96.
  const f32 r0 = Word(s, 80), r1 = Word(s, 84);
  SetWord(s, At, r1 * r1 - r0 * r0);
  SetWord(s, At + 4, std::tan(Word(s, 92)));
  SetWord(s, At + 8, std::tan(Word(s, 88)));
}
void PrepareSphereSurface(S_EFFECT_SHAPE* s) {
  // The cosine of the second polar angle comes first, as in the sphere shell, so the lower word
  // holds the smaller cosine when the angles lie in rising order within 0 to pi.
  SetWord(s, 100, std::cos(Word(s, 96)));
  SetWord(s, 104, std::cos(Word(s, 92)));
}
void PrepareConeSide(S_EFFECT_SHAPE* s) {
  const f32 r0 = Word(s, 80), r1 = Word(s, 84);
  // The spread of squares is read by both PointConeSide and MeasureConeSide.
  SetWord(s, 100, r1 * r1 - r0 * r0);
  SetWord(s, 104, std::cos(Word(s, 96)));
}
void PrepareNothing(S_EFFECT_SHAPE*) {}

template <u32 N>
u32 Constant(const S_EFFECT_SHAPE*) {
  // Ignores its argument, which is why ShapeRecordSize can call the table entry with a null shape.
  return N;
}

// ---- wrap ----

// A coordinate beyond +-half comes back through the opposite face.
f32 WrapAxis(f32 c, f32 half) {
  // With half = 5, 7 comes back as -3 and -6 as 4; 5 itself stays. At most one full extent is
  // moved: 17 becomes 7, still outside.
  if (c > half) return c - 2.0f * half;
  if (c < -half) return c + 2.0f * half;
  return c;
}
// The factor that sends a point through the centre to the mirrored distance
// from the crossed boundary (1 inside the shell: the opposite point).
f32 RadialFactor(f32 d, f32 r0, f32 r1) {
  // With r0 = 2 a point at 1.5 is sent to distance 2.5; with r1 = 5 one at 6 is sent to 4. At d =
  // 0 neither division is reached and the factor is 1.
  if (d > 0.0f && d < r0) return (2.0f * r0 - d) / d;
  if (d > r1) return (2.0f * r1 - d) / d;
  return 1.0f;
}

void WrapSphereShell(const S_EFFECT_SHAPE* s, S_FLOAT_VECTOR4* out, const S_FLOAT_VECTOR4* p) {
  const f32 d = std::sqrt(p->x * p->x + p->y * p->y + p->z * p->z);
  // The minus sign sends the point through the centre: with r1 = 5, (6, 0, 0) becomes (-4, 0, 0).
  // A point still inside the shell is moved as well, to its mirror image.
  const f32 f = -RadialFactor(d, Word(s, 80), Word(s, 84));
  *out = {p->x * f, p->y * f, p->z * f, p->w};
}
// The new vector is built in full before it is stored, so out and p may be the same object. w
// passes through unchanged.
void WrapBox(const S_EFFECT_SHAPE* s, S_FLOAT_VECTOR4* out, const S_FLOAT_VECTOR4* p) {
  *out = {WrapAxis(p->x, Word(s, 80) / 2.0f), WrapAxis(p->y, Word(s, 84) / 2.0f), WrapAxis(p->z, Word(s, 88) / 2.0f),
          p->w};
}
void WrapFlatRadial(const S_EFFECT_SHAPE* s, S_FLOAT_VECTOR4* out, const S_FLOAT_VECTOR4* p, f32 y) {
  // The distance is taken in the plane of x and z. The caller decides on y: the cylinder wraps it
  // over its height, the ring keeps it.
  const f32 d = std::sqrt(p->x * p->x + p->z * p->z);
  const f32 f = -RadialFactor(d, Word(s, 80), Word(s, 84));
  *out = {p->x * f, y, p->z * f, p->w};
}
void WrapCylinder(const S_EFFECT_SHAPE* s, S_FLOAT_VECTOR4* out, const S_FLOAT_VECTOR4* p) {
  WrapFlatRadial(s, out, p, WrapAxis(p->y, Word(s, 96) / 2.0f));
}
void WrapRing(const S_EFFECT_SHAPE* s, S_FLOAT_VECTOR4* out, const S_FLOAT_VECTOR4* p) { WrapFlatRadial(s, out, p, p->y); }
void WrapRectangle(const S_EFFECT_SHAPE* s, S_FLOAT_VECTOR4* out, const S_FLOAT_VECTOR4* p) {
  *out = {WrapAxis(p->x, Word(s, 80) / 2.0f), p->y, WrapAxis(p->z, Word(s, 84) / 2.0f), p->w};
}
void WrapSegment(const S_EFFECT_SHAPE* s, S_FLOAT_VECTOR4* out, const S_FLOAT_VECTOR4* p) {
  *out = {p->x, WrapAxis(p->y, Word(s, 80) / 2.0f), p->z, p->w};
}
void WrapNothing(const S_EFFECT_SHAPE*, S_FLOAT_VECTOR4* out, const S_FLOAT_VECTOR4* p) { *out = *p; }

// ---- references (kind 11 only) ----

void NoReferences(S_EFFECT_SHAPE*) {}
// The cast holds only for a screen sampler record, so these two functions belong in that row of
// the table and in no other. Null textures are skipped.
void AddSamplerReferences(S_EFFECT_SHAPE* s) {
  auto* sampler = reinterpret_cast<S_SCREEN_SAMPLER_SHAPE*>(s);
  for (CDX11Texture* t : sampler->textures) {
    if (t) AddResourceRef(t);
  }
}
void ReleaseSamplerReferences(S_EFFECT_SHAPE* s) {
  auto* sampler = reinterpret_cast<S_SCREEN_SAMPLER_SHAPE*>(s);
  // The slots keep their pointers after the release, so calling this twice for one record would
  // give back more counts than it took.
  for (CDX11Texture* t : sampler->textures) {
    if (t) ReleaseResourceRef(t);
  }
}

// Builds a row by position, so the arguments must follow the member order of
// S_EFFECT_SHAPE_OPERATIONS. The function for many points is made from the one for a single point,
// which keeps the two in step.
#define SHAPE_ROW(dim, Measure, Point, Contains, Prepare, words, authored, Wrap, Add, Release)                   \
  S_EFFECT_SHAPE_OPERATIONS {                                                                                    \
    Constant<dim>, Measure, Point, Points<Point>, Contains, Prepare, Constant<words>, Constant<authored>, Wrap, \
        Add, Release                                                                                             \
  }

}  // namespace

// The row number is the kind, so rows must not change places. The two counts are all parameter
// words and the authored ones before them: the sphere shell has 11 and 6, which leaves five words
// for its prepare function.
const S_EFFECT_SHAPE_OPERATIONS EffectShapeOperations[kShapeKinds] = {
    SHAPE_ROW(3, MeasureSphereShell, PointSphereShell, ContainsSphereShell, PrepareSphereShell, 11, 6, WrapSphereShell,
              NoReferences, NoReferences),
    SHAPE_ROW(3, MeasureBox, PointBox, ContainsBox, PrepareNothing, 3, 3, WrapBox, NoReferences, NoReferences),
    SHAPE_ROW(3, MeasureCylinder, PointCylinder, ContainsCylinder, PrepareFlatSector<100>, 8, 5, WrapCylinder, NoReferences,
              NoReferences),
    SHAPE_ROW(2, MeasureSphereSurface, PointSphereSurface, ContainsNothing, PrepareSphereSurface, 7, 5, WrapNothing,
              NoReferences, NoReferences),
    SHAPE_ROW(2, MeasureRing, PointRing, ContainsRing, PrepareFlatSector<96>, 7, 4, WrapRing, NoReferences, NoReferences),
    SHAPE_ROW(2, MeasureRectangle, PointRectangle, ContainsRectangle, PrepareNothing, 2, 2, WrapRectangle, NoReferences,
              NoReferences),
    SHAPE_ROW(2, MeasureCylinderSide, PointCylinderSide, ContainsNothing, PrepareNothing, 4, 4, WrapNothing,
              NoReferences, NoReferences),
    SHAPE_ROW(2, MeasureConeSide, PointConeSide, ContainsNothing, PrepareConeSide, 7, 5, WrapNothing, NoReferences,
              NoReferences),
    SHAPE_ROW(1, MeasureArc, PointArc, ContainsNothing, PrepareNothing, 3, 3, WrapNothing, NoReferences, NoReferences),
    SHAPE_ROW(1, MeasureSegment, PointSegment, ContainsSegment, PrepareNothing, 1, 1, WrapSegment, NoReferences,
              NoReferences),
    SHAPE_ROW(0, MeasureOne, PointPosition, ContainsNothing, PrepareNothing, 0, 0, WrapNothing, NoReferences,
              NoReferences),
    SHAPE_ROW(0, MeasureOne, PointPosition, ContainsNothing, PrepareNothing, 0, 0, WrapNothing, AddSamplerReferences,
              ReleaseSamplerReferences),
};
#undef SHAPE_ROW

void BindShape(S_EFFECT_SHAPE* shape) {
  // The cast turns a negative kind into a huge number, so one comparison covers both ends. An
  // assert is gone from builds with NDEBUG, so callers must bring a valid kind themselves.
  assert(static_cast<u32>(shape->kind) < kShapeKinds);
  shape->boundRow = &EffectShapeOperations[static_cast<u32>(shape->kind)];
}

void InitPointShape(S_EFFECT_SHAPE* shape) {
  // A point has no parameter words, so the record ends with its head. The placement is not touched
  // here; the caller fills it in, since its row 3 is the point.
  shape->size = kShapeHeadSize;
  shape->kind = static_cast<i32>(kShapePoint);
  shape->boundRow = &EffectShapeOperations[kShapePoint];
}

S_FLOAT_VECTOR4 GetSamplerChannelWeights(const S_SCREEN_SAMPLER_SHAPE* sampler) {
  // With the first flag set, values are stretched by the depth range: 0.5 to 1 gives a factor of
  // 2. This needs nearZ and farZ to differ.
  const f32 s = (sampler->flags & 1) ? 1.0f / (sampler->farZ - sampler->nearZ) : 1.0f;
  switch (sampler->mode) {
    // A channel delivers a byte as c / 255, so the weight 255 / 256 makes it c / 256, and 255 /
    // 65536 makes the next one c / 65536. Modes 2 and 6 read the same split from the opposite end
    // of the vector.
    case 1: case 5: return {255.0f * s / 256.0f, 255.0f * s / 65536.0f, s / 65536.0f, 0.0f};
    case 2: case 6: return {0.0f, s / 65536.0f, 255.0f * s / 65536.0f, 255.0f * s / 256.0f};
    case 3: case 7: return {s, 0.0f, 0.0f, 0.0f};
    case 4: case 8: return {0.0f, 0.0f, 0.0f, s};
    default: return {0.0f, 0.0f, 0.0f, 0.0f};
  }
}

u32 ShapeRecordSize(i32 kind) {
  // 0 means an unknown kind; the cast makes negative kinds fail the same test.
  if (static_cast<u32>(kind) >= kShapeKinds) return 0;
  // The table gives the sampler no parameter words, as its fields are not floats in that area, so
  // its size comes from the struct. A box, for comparison, has the head plus 3 * 4 bytes.
  if (static_cast<u32>(kind) == kShapeScreenSampler) return sizeof(S_SCREEN_SAMPLER_SHAPE);
  return kShapeHeadSize + 4 * EffectShapeOperations[static_cast<u32>(kind)].parameterWordCount(nullptr);
}

bool ShapeRecordFits(const void* record, u64 available) {
  // The head has to be there before size and kind can be read from it.
  if (available < kShapeHeadSize) return false;
  const u8* bytes = static_cast<const u8*>(record);
  u32 size;
  i32 kind;
  // Copied bytewise because the record may be raw data at any alignment.
  std::memcpy(&size, bytes, sizeof size);
  std::memcpy(&kind, bytes + 4, sizeof kind);
  const u32 need = ShapeRecordSize(kind);
  // A record may be longer than its kind needs, but not shorter, and may not reach past the bytes
  // at hand.
  if (need == 0 || size < need || size > available) return false;
  if (static_cast<u32>(kind) == kShapeScreenSampler) {
    u64 textures[2];
    std::memcpy(textures, bytes + offsetof(S_SCREEN_SAMPLER_SHAPE, textures), sizeof textures);
    // AddSamplerReferences would take any non-zero value here for a live texture, so a raw record
    // has to come with both slots empty.
    if (textures[0] != 0 || textures[1] != 0) return false;
  }
  return true;
}

}  // namespace orgl

namespace orgl {
namespace {

// The first of the sampler's textures that is set, or null.
const CDX11Texture* SamplerTexture(const S_SCREEN_SAMPLER_SHAPE* sampler) {
  return sampler->textures[0] ? sampler->textures[0] : sampler->textures[1];
}

// The slot must be null or own one count: the old texture's count is given back and one on the new
// texture is taken.
void ReplaceTexture(CDX11Texture** slot, CDX11Texture* texture) {
  // The new one first: the same texture given again keeps its count.
  if (texture) AddResourceRef(texture);
  if (*slot) ReleaseResourceRef(*slot);
  *slot = texture;
}

}  // namespace

void SetSamplerSource(S_SCREEN_SAMPLER_SHAPE* sampler, CDX11Texture* textureA, CDX11Texture* textureB, u64 userValue,
                      u32 mode, const i32* rectangle, const S_SAMPLER_VIEWPORT* viewport, bool fullScreen,
                      bool secondFlag) {
  // The textures go in first, because the fallback for a missing rectangle reads its size from the
  // sampler's new textures.
  ReplaceTexture(&sampler->textures[0], textureA);
  ReplaceTexture(&sampler->textures[1], textureB);
  sampler->userValue = userValue;
  sampler->mode = mode;
  sampler->flags = (fullScreen ? 1u : 0u) | (secondFlag ? 2u : 0u);
  if (rectangle) {
    sampler->rect[0] = rectangle[0];
    sampler->rect[1] = rectangle[1];
    // The rectangle arrives as left, top, right, bottom and is stored as x, y, width, height: {10,
    // 20, 110, 70} becomes {10, 20, 100, 50}.
    sampler->rect[2] = rectangle[2] - rectangle[0];
    sampler->rect[3] = rectangle[3] - rectangle[1];
  } else if (const CDX11Texture* t = SamplerTexture(sampler)) {
    sampler->rect[0] = sampler->rect[1] = 0;
    sampler->rect[2] = t->m_binding.width;
    sampler->rect[3] = t->m_binding.height;
  } else {
    // Without a rectangle or texture a size of 1 by 1 is stored, not 0.
    sampler->rect[0] = sampler->rect[1] = 0;
    sampler->rect[2] = sampler->rect[3] = 1;
  }
  if (viewport) {
    // Stored with the size before the position; GetSamplerUvTransform reads it in that order.
    sampler->viewport[0] = viewport->width;
    sampler->viewport[1] = viewport->height;
    sampler->viewport[2] = viewport->x;
    sampler->viewport[3] = viewport->y;
    sampler->nearZ = viewport->nearZ;
    sampler->farZ = viewport->farZ;
    return;
  }
  const CDX11GraphicsDevice* device = GetGraphicsDevice();
  // Without a viewport the whole device is used with depths 0 to 1, or a size of 1 by 1 if there
  // is no device yet.
  sampler->viewport[0] = device ? device->GetWidth() : 1;
  sampler->viewport[1] = device ? device->GetHeight() : 1;
  sampler->viewport[2] = sampler->viewport[3] = 0;
  sampler->nearZ = 0.0f;
  sampler->farZ = 1.0f;
}

S_FLOAT_VECTOR4 GetSamplerUvTransform(const S_SCREEN_SAMPLER_SHAPE* sampler) {
  const CDX11Texture* texture = SamplerTexture(sampler);
  // Without a texture that has a size, the divisions below have no meaning, so the result is all
  // zeros.
  if (!texture || texture->m_binding.width == 0 || texture->m_binding.height == 0) return {};
  S_FLOAT_VECTOR4 t;
  if (sampler->flags & 1) {
    // Full-screen mapping from clip -1..1 to 0..1 with y turned over; the viewport is not looked
    // at.
    t = {0.5f, 0.5f, -0.5f, 0.5f};
  } else {
    const CDX11GraphicsDevice* device = GetGraphicsDevice();
    const f32 sw = device ? static_cast<f32>(device->GetWidth()) : 1.0f;
    const f32 sh = device ? static_cast<f32>(device->GetHeight()) : 1.0f;
    if (sw == 0.0f || sh == 0.0f) return {};
    // Clip coordinates reach half the viewport to either side of its centre. A viewport 640 wide
    // at x = 640 on a device 1280 wide gives scale 320 / 1280 = 0.25 and offset 960 / 1280 = 0.75.
    const f32 halfW = static_cast<f32>(sampler->viewport[0]) / 2.0f;
    const f32 halfH = static_cast<f32>(sampler->viewport[1]) / 2.0f;
    t = {halfW / sw, (static_cast<f32>(sampler->viewport[2]) + halfW) / sw, -halfH / sh,
         (static_cast<f32>(sampler->viewport[3]) + halfH) / sh};
  }
  const f32 tw = texture->m_binding.width, th = texture->m_binding.height;
  const f32 rx = static_cast<f32>(sampler->rect[0]), ry = static_cast<f32>(sampler->rect[1]);
  const f32 rw = static_cast<f32>(sampler->rect[2]), rh = static_cast<f32>(sampler->rect[3]);
  // Places the result inside the texture's rectangle. Full screen, with x = 320 and width 640 in a
  // texture 1280 wide, the scale is 0.25 and the offset (0.5 * 640 + 320) / 1280 = 0.5, so clip
  // -1..1 covers 0.25 to 0.75.
  return {t.x * rw / tw, (t.y * rw + rx) / tw, t.z * rh / th, (t.w * rh + ry) / th};
}

}  // namespace orgl
