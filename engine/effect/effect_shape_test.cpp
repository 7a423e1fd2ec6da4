// Emitter shapes: draw order and formulas against recorded unit values,
// containment (strict faces, azimuth sectors), wrap, measures, the record
// check and the kind-11 references.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <functional>
#include <vector>

#include "engine/effect/effect_noise.h"
#include "engine/effect/effect_shape.h"
#include "engine/gfx/device.h"
#include "engine/gfx/texture.h"

namespace orgl::shape_test {
namespace {

// As a float this lies slightly above pi, and its cosine rounds to -1, so a polar range of 0 to kP
// reaches the lower pole.
constexpr f32 kP = 3.1415927f;
constexpr u32 kSeed = 0x1234567u;

// The next n unit values from `seed`, leaving the state at `seed`.
std::vector<f32> Units(u32 seed, u32 n) {
  // Draws ahead and then rewinds, so the code under test consumes the very values the caller holds
  // in `u`. Callers must not draw anything in between, or the expected and actual points stop
  // matching.
  SetEffectRandomState(seed);
  std::vector<f32> u(n);
  for (f32& v : u) v = EffectRandomUnit();
  SetEffectRandomState(seed);
  return u;
}
// The state after n draws from `seed`.
u32 StateAfter(u32 seed, u32 n) {
  // Repeats the generator's step, relying on u32 wrap-around as the modulo 2^32. From seed 0, one
  // draw gives 1 and two give 69070.
  for (u32 i = 0; i < n; ++i) seed = seed * 69069u + 1u;
  return seed;
}

// Builds a ready-to-use record: zeroed, identity placement, authored values in the leading
// parameter words. `authored` must not exceed the 11 words of `parameters`; words it leaves out
// stay zero. The result can be returned by value because its bound row points into the static
// table, not into the record.
S_EFFECT_SHAPE MakeShape(u32 kind, std::vector<f32> authored) {
  S_EFFECT_SHAPE s{};
  s.kind = static_cast<i32>(kind);
  s.size = ShapeRecordSize(s.kind);
  for (u32 r = 0; r < 4; ++r) s.placement[r][r] = 1.0f;
  for (size_t i = 0; i < authored.size(); ++i) s.parameters[i] = authored[i];
  BindShape(&s);
  // Has to follow both the parameter copy and the binding: it is called through the bound row and
  // computes the derived words from the authored ones. Tests that alter only the placement
  // afterwards need not run it again.
  s.boundRow->prepare(&s);
  return s;
}

// Absolute tolerance per component, which suits the small coordinates used here. The checks are
// non-fatal, so one bad point reports each of its wrong components, labelled with the case name.
void ExpectNear(const S_FLOAT_VECTOR4& got, const S_FLOAT_VECTOR4& want, const char* what) {
  EXPECT_NEAR(got.x, want.x, 1e-5f) << what;
  EXPECT_NEAR(got.y, want.y, 1e-5f) << what;
  EXPECT_NEAR(got.z, want.z, 1e-5f) << what;
  EXPECT_NEAR(got.w, want.w, 1e-5f) << what;
}

// Each case restates its kind's formula over known unit values. Swapping two draws inside a kind
// would still give a plausible point, but not the one expected here.
TEST(EffectShape, RandomPointDrawsInTheKindsOrderAndPlacesThePoint) {
  using Local = std::function<S_FLOAT_VECTOR4(const std::vector<f32>& u)>;
  // `draws` is how many unit values one point consumes, at most 3, and `local` computes the
  // expected point before placement from those values in draw order.
  struct Case {
    const char* what;
    u32 kind;
    std::vector<f32> authored;
    u32 draws;
    Local local;
  };
  // Cosine falls as the polar angle grows, so the smaller angle gives the upper limit: heights run
  // from ct1 (about -0.80) to ct0 (about 0.96).
  const f32 ct0 = std::cos(0.3f), ct1 = std::cos(2.5f);
  const Case cases[] = {
      {"shell", 0, {1.0f, 3.0f, -1.0f, 2.0f, 0.3f, 2.5f}, 3,
       [&](const auto& u) {
         // k is (r0 / r1) cubed. Interpolating the cube of the radius spreads points evenly by
         // volume: a unit value of 0 gives 3 * cbrt(1/27) = 1, the inner radius, and 1 gives 3,
         // the outer one. Likewise a uniform height on the unit sphere gives an even spread by
         // area.
         const f32 a = u[0] * 3.0f - 1.0f, h = u[1] * (ct0 - ct1) + ct1, k = 1.0f / 27.0f;
         const f32 r = 3.0f * CubeRoot(u[2] * (1.0f - k) + k), s = std::sqrt(1.0f - h * h);
         return S_FLOAT_VECTOR4{r * s * std::sin(a), r * h, r * s * std::cos(a), 1.0f};
       }},
      {"shell without hole: r1 cbrt(u)", 0, {0.0f, 2.0f, 0.0f, 6.0f, 0.0f, kP}, 3,
       [&](const auto& u) {
         // With an inner radius of 0 the k term vanishes and the cube root applies to the unit
         // value directly. The full polar range makes h run from -1 to 1.
         const f32 a = u[0] * 6.0f, h = u[1] * (1.0f - std::cos(kP)) + std::cos(kP);
         const f32 r = 2.0f * CubeRoot(u[2]), s = std::sqrt(1.0f - h * h);
         return S_FLOAT_VECTOR4{r * s * std::sin(a), r * h, r * s * std::cos(a), 1.0f};
       }},
      {"box", 1, {2.0f, 4.0f, 6.0f}, 3,
       [](const auto& u) {
         return S_FLOAT_VECTOR4{(u[0] - 0.5f) * 2.0f, (u[1] - 0.5f) * 4.0f, (u[2] - 0.5f) * 6.0f, 1.0f};
       }},
      {"cylinder", 2, {1.0f, 2.0f, 0.5f, 1.5f, 4.0f}, 3,
       [](const auto& u) {
         // The square of the radius is interpolated, from 1 to 4, for an even spread over the
         // cross-section: a unit value of 0.5 gives sqrt(2.5), about 1.58, rather than the
         // midpoint 1.5.
         const f32 a = u[0] * 1.0f + 0.5f, y = (u[1] - 0.5f) * 4.0f, r = std::sqrt(u[2] * 3.0f + 1.0f);
         return S_FLOAT_VECTOR4{r * std::sin(a), y, r * std::cos(a), 1.0f};
       }},
      {"sphere surface", 3, {2.0f, 0.0f, 1.0f, 0.5f, 1.5f}, 2,
       [](const auto& u) {
         const f32 c0 = std::cos(0.5f), c1 = std::cos(1.5f);
         const f32 a = u[0], h = u[1] * (c0 - c1) + c1, s = std::sqrt(1.0f - h * h);
         return S_FLOAT_VECTOR4{2.0f * s * std::sin(a), 2.0f * h, 2.0f * s * std::cos(a), 1.0f};
       }},
      {"ring", 4, {1.0f, 3.0f, -2.0f, 2.0f}, 2,
       [](const auto& u) {
         const f32 a = u[0] * 4.0f - 2.0f, r = std::sqrt(u[1] * 8.0f + 1.0f);
         return S_FLOAT_VECTOR4{r * std::sin(a), 0.0f, r * std::cos(a), 1.0f};
       }},
      {"rectangle", 5, {2.0f, 8.0f}, 2,
       [](const auto& u) { return S_FLOAT_VECTOR4{(u[0] - 0.5f) * 2.0f, 0.0f, (u[1] - 0.5f) * 8.0f, 1.0f}; }},
      {"cylinder side", 6, {2.0f, 0.0f, 3.0f, 5.0f}, 2,
       [](const auto& u) {
         const f32 a = u[0] * 3.0f;
         return S_FLOAT_VECTOR4{2.0f * std::sin(a), (u[1] - 0.5f) * 5.0f, 2.0f * std::cos(a), 1.0f};
       }},
      {"cone side", 7, {1.0f, 2.0f, 0.0f, 6.0f, 0.4f}, 2,
       [](const auto& u) {
         // r is the distance from the apex along the slope, again interpolated by its square. The
         // angle 0.4 is measured from +Y, so a point sits at height r cos 0.4 on a circle of
         // radius r sin 0.4.
         const f32 a = u[0] * 6.0f, r = std::sqrt(u[1] * 3.0f + 1.0f);
         const f32 rs = r * std::sin(0.4f);
         return S_FLOAT_VECTOR4{rs * std::sin(a), r * std::cos(0.4f), rs * std::cos(a), 1.0f};
       }},
      {"arc", 8, {3.0f, 1.0f, 2.0f}, 1,
       [](const auto& u) {
         const f32 a = u[0] + 1.0f;
         return S_FLOAT_VECTOR4{3.0f * std::sin(a), 0.0f, 3.0f * std::cos(a), 1.0f};
       }},
      {"segment", 9, {10.0f}, 1, [](const auto& u) { return S_FLOAT_VECTOR4{0.0f, (u[0] - 0.5f) * 10.0f, 0.0f, 1.0f}; }},
      {"point", 10, {}, 0, [](const auto&) { return S_FLOAT_VECTOR4{0.0f, 0.0f, 0.0f, 1.0f}; }},
      {"screen sampler", 11, {}, 0, [](const auto&) { return S_FLOAT_VECTOR4{0.0f, 0.0f, 0.0f, 1.0f}; }},
  };
  // The w entry is zero because translation leaves w at 1; the offset reaches x, y and z through
  // row 3 of the placement, multiplied by the local point's w.
  const S_FLOAT_VECTOR4 offset = {5.0f, -7.0f, 9.0f, 0.0f};
  for (const Case& c : cases) {
    for (u32 seed : {kSeed, 0xDEADBEEFu, 77u}) {
      S_EFFECT_SHAPE s = MakeShape(c.kind, c.authored);
      s.placement[3][0] = offset.x, s.placement[3][1] = offset.y, s.placement[3][2] = offset.z;
      const std::vector<f32> u = Units(seed, 3);
      S_FLOAT_VECTOR4 want = c.local(u);
      want = {want.x + offset.x, want.y + offset.y, want.z + offset.z, want.w};
      S_FLOAT_VECTOR4 got;
      s.boundRow->randomPoint(&s, &got);
      ExpectNear(got, want, c.what);
      // Pins the number of draws as well as the values: an extra or missing draw would shift the
      // random sequence of whatever draws next. Kinds with no draws must leave the state
      // untouched.
      EXPECT_EQ(GetEffectRandomState(), StateAfter(seed, c.draws)) << c.what;
      // Several points repeat the single point's sequence.
      S_FLOAT_VECTOR4 many[3], one;
      SetEffectRandomState(seed);
      s.boundRow->randomPoints(&s, 3, many);
      SetEffectRandomState(seed);
      for (const S_FLOAT_VECTOR4& m : many) {
        s.boundRow->randomPoint(&s, &one);
        // Compared bit for bit, without tolerance, so the batch routine must do the same
        // arithmetic in the same order as the single one, not merely land close to it.
        EXPECT_EQ(std::memcmp(&m, &one, sizeof one), 0) << c.what;
      }
    }
  }
}

TEST(EffectShape, PlacementRotatesAndScalesTheLocalPoint) {
  S_EFFECT_SHAPE s = MakeShape(kShapeSegment, {2.0f});
  // Local Y becomes world 3X; position (1, 1, 1).
  s.placement[1][0] = 3.0f, s.placement[1][1] = 0.0f;
  s.placement[3][0] = s.placement[3][1] = s.placement[3][2] = 1.0f;
  // Also leaves the generator rewound, so the randomPoint call below draws this same value.
  const f32 u = Units(kSeed, 1)[0];
  S_FLOAT_VECTOR4 got;
  s.boundRow->randomPoint(&s, &got);
  // The local height is (u - 0.5) * 2 and row 1 turns it into 3 times that along X. For u = 0.75
  // the height is 0.5 and the world x is 1 + 1.5 = 2.5, with y and z left at the position.
  ExpectNear(got, {1.0f + 3.0f * (u - 0.5f) * 2.0f, 1.0f, 1.0f, 1.0f}, "segment");
}

// The state whose next draw yields `top` in the high 16 bits.
u32 StateBefore(u32 top) {
  // An odd number is its own inverse modulo 8, so the start value is right in 3 bits and each step
  // doubles that: 6, 12, 24, then past 32. The fifth step changes nothing.
  u32 inverse = 69069u;  // Newton steps for the inverse modulo 2^32
  for (int i = 0; i < 5; ++i) inverse *= 2u - 69069u * inverse;
  // Solves state * 69069 + 1 = top << 16 for the state. For top 0 the subtraction wraps to
  // 0xFFFFFFFF, which is intended.
  return ((top << 16) - 1u) * inverse;
}

// The extreme draws must give exactly 0 and 1, putting the point on an end of the segment, at y =
// -2 or 2 for length 4. The test is strict there, so a freshly born point can already count as
// outside.
TEST(EffectShape, BoxFacesAreReachedByPointsButAreOutside) {
  S_EFFECT_SHAPE seg = MakeShape(kShapeSegment, {4.0f});
  for (u32 top : {0u, 0xFFFFu}) {
    SetEffectRandomState(StateBefore(top));
    S_FLOAT_VECTOR4 p;
    seg.boundRow->randomPoint(&seg, &p);
    EXPECT_EQ(std::fabs(p.y), 2.0f) << top;
    EXPECT_FALSE(seg.boundRow->contains(&seg, &p));
  }
  const S_EFFECT_SHAPE box = MakeShape(kShapeBox, {2.0f, 4.0f, 6.0f});
  const S_EFFECT_SHAPE rect = MakeShape(kShapeRectangle, {2.0f, 6.0f});
  struct Probe {
    S_FLOAT_VECTOR4 p;
    bool inBox, inRect;
  };
  // The rectangle lies in the XZ plane and ignores y, so (0, 9, 0) is inside it but outside the
  // box. A coordinate equal to half a side, such as x = 1 or z = -3, fails in both.
  const Probe probes[] = {
      {{0.0f, 0.0f, 0.0f, 1.0f}, true, true},   {{1.0f, 0.0f, 0.0f, 1.0f}, false, false},
      {{0.99f, 1.99f, 2.99f, 1.0f}, true, true}, {{0.0f, 2.0f, 0.0f, 1.0f}, false, true},
      {{0.0f, 0.0f, -3.0f, 1.0f}, false, false}, {{0.0f, 9.0f, 0.0f, 1.0f}, false, true},
  };
  for (const Probe& q : probes) {
    EXPECT_EQ(box.boundRow->contains(&box, &q.p), q.inBox) << q.p.x << ' ' << q.p.y << ' ' << q.p.z;
    EXPECT_EQ(rect.boundRow->contains(&rect, &q.p), q.inRect) << q.p.x << ' ' << q.p.y << ' ' << q.p.z;
  }
}

TEST(EffectShape, AzimuthSectorsOfTheRing) {
  struct Case {
    const char* what;
    f32 a0, a1;
    f32 x, z;
    bool inside;
  };
  const f32 inf = INFINITY;
  // The point (1.4, 1.4) has radius about 1.98, well within 1 to 3, and azimuth 45 degrees, so
  // only the sector decides. A limit of pi/2 + 2 pi must act like pi/2, while an infinite or NaN
  // limit must contain nothing.
  const Case cases[] = {
      {"full circle, behind", -kP, kP, 0.0f, -2.0f, true},
      {"full circle, left", -kP, kP, -2.0f, 0.0f, true},
      {"quarter, inside", 0.0f, kP / 2, 1.4f, 1.4f, true},
      {"quarter, other quarter", 0.0f, kP / 2, 1.4f, -1.4f, false},
      {"exactly pi (either branch), +x", 0.0f, kP, 2.0f, 0.1f, true},
      {"exactly pi, -x", 0.0f, kP, -2.0f, 0.1f, false},
      {"three quarters, front", -3 * kP / 4, 3 * kP / 4, 0.0f, 2.0f, true},
      {"three quarters, side", -3 * kP / 4, 3 * kP / 4, -2.0f, 0.3f, true},
      {"three quarters, behind", -3 * kP / 4, 3 * kP / 4, 0.2f, -2.0f, false},
      {"limit beyond 2 pi wraps", 0.0f, kP / 2 + 2 * kP, 1.4f, 1.4f, true},
      {"limit beyond 2 pi wraps, outside", 0.0f, kP / 2 + 2 * kP, -1.4f, 1.4f, false},
      {"infinite limit", 0.0f, inf, 1.4f, 1.4f, false},
      {"NaN limit", NAN, 1.0f, 1.4f, 1.4f, false},
  };
  for (const Case& c : cases) {
    const S_EFFECT_SHAPE ring = MakeShape(kShapeRing, {1.0f, 3.0f, c.a0, c.a1});
    const S_FLOAT_VECTOR4 p = {c.x, 0.0f, c.z, 1.0f};
    EXPECT_EQ(ring.boundRow->contains(&ring, &p), c.inside) << c.what;
  }
  // The radial range bounds every sector.
  const S_EFFECT_SHAPE ring = MakeShape(kShapeRing, {1.0f, 3.0f, -kP, kP});
  for (f32 r : {0.5f, 3.5f}) {
    const S_FLOAT_VECTOR4 p = {r, 0.0f, 0.0f, 1.0f};
    EXPECT_FALSE(ring.boundRow->contains(&ring, &p)) << r;
  }
}

TEST(EffectShape, ShellAndCylinderContainment) {
  // The shell covers only the upper hemisphere, between radii 1 and 2. The cylinder is solid, with
  // radius 2 and height 2, so it spans y from -1 to 1.
  const S_EFFECT_SHAPE shell = MakeShape(kShapeSphereShell, {1.0f, 2.0f, -kP, kP, 0.0f, kP / 2});
  const S_EFFECT_SHAPE cylinder = MakeShape(kShapeCylinder, {0.0f, 2.0f, -kP, kP, 2.0f});
  struct Probe {
    S_FLOAT_VECTOR4 p;
    bool inShell, inCylinder;
  };
  const Probe probes[] = {
      {{0.0f, 1.5f, 0.0f, 1.0f}, true, false},   // upper pole; above the cylinder
      {{0.0f, -1.5f, 0.0f, 1.0f}, false, false},  // lower hemisphere is outside the polar range
      {{1.5f, 0.1f, 0.0f, 1.0f}, true, true},
      {{0.5f, 0.1f, 0.0f, 1.0f}, false, true},    // inside the hole
      {{0.0f, 0.5f, -1.9f, 1.0f}, true, true},
      {{0.0f, 1.0f, 0.0f, 1.0f}, true, true},     // both bounds inclusive
  };
  // The last probe, (0, 1, 0), touches the shell's inner radius and the cylinder's top at once and
  // is inside both, unlike the strict faces of the box, rectangle and segment.
  for (const Probe& q : probes) {
    EXPECT_EQ(shell.boundRow->contains(&shell, &q.p), q.inShell) << q.p.x << ' ' << q.p.y << ' ' << q.p.z;
    EXPECT_EQ(cylinder.boundRow->contains(&cylinder, &q.p), q.inCylinder) << q.p.x << ' ' << q.p.y << ' ' << q.p.z;
  }
  // Surfaces and lines other than the segment contain nothing.
  for (u32 kind : {3u, 6u, 7u, 8u, 10u, 11u}) {
    const S_EFFECT_SHAPE s = MakeShape(kind, {1.0f, 0.0f, 1.0f, 1.0f, 1.0f});
    const S_FLOAT_VECTOR4 p = {0.0f, 0.0f, 0.0f, 1.0f};
    EXPECT_FALSE(s.boundRow->contains(&s, &p)) << kind;
  }
}

TEST(EffectShape, WrapReEntersThroughTheOppositeSide) {
  struct Case {
    const char* what;
    u32 kind;
    std::vector<f32> authored;
    S_FLOAT_VECTOR4 in, out;
  };
  // Flat sides shift by the full extent: x = 1.5 in a box 2 wide becomes -0.5. Round sides mirror
  // through the centre: radius 4 in a shell from 1 to 3 loses the thickness 2 and comes out at
  // radius 2 on the opposite side. A point in the hole comes out at the outer radius. The w of 7
  // in the first case shows that w is carried over.
  const Case cases[] = {
      {"shell, inside: opposite point", 0, {1.0f, 3.0f, -kP, kP, 0.0f, kP}, {1.0f, 1.0f, 1.0f, 7.0f},
       {-1.0f, -1.0f, -1.0f, 7.0f}},
      {"shell, beyond r1: mirrored", 0, {1.0f, 3.0f, -kP, kP, 0.0f, kP}, {0.0f, 4.0f, 0.0f, 1.0f},
       {0.0f, -2.0f, 0.0f, 1.0f}},
      {"shell, in the hole", 0, {2.0f, 3.0f, -kP, kP, 0.0f, kP}, {0.0f, 0.0f, 1.0f, 1.0f}, {0.0f, 0.0f, -3.0f, 1.0f}},
      {"box faces", 1, {2.0f, 4.0f, 6.0f}, {1.5f, -2.5f, 1.0f, 1.0f}, {-0.5f, 1.5f, 1.0f, 1.0f}},
      {"rectangle keeps y", 5, {2.0f, 2.0f}, {1.5f, 9.0f, 0.0f, 1.0f}, {-0.5f, 9.0f, 0.0f, 1.0f}},
      {"segment keeps x and z", 9, {2.0f}, {4.0f, 1.5f, 4.0f, 1.0f}, {4.0f, -0.5f, 4.0f, 1.0f}},
      {"cylinder: height and radius", 2, {0.0f, 2.0f, -kP, kP, 2.0f}, {3.0f, 1.5f, 0.0f, 1.0f},
       {-1.0f, -0.5f, 0.0f, 1.0f}},
      {"ring keeps y", 4, {0.0f, 2.0f, -kP, kP}, {0.0f, 5.0f, 1.0f, 1.0f}, {0.0f, 5.0f, -1.0f, 1.0f}},
      {"arc unchanged", 8, {1.0f, 0.0f, 1.0f}, {4.0f, 5.0f, 6.0f, 1.0f}, {4.0f, 5.0f, 6.0f, 1.0f}},
  };
  for (const Case& c : cases) {
    const S_EFFECT_SHAPE s = MakeShape(c.kind, c.authored);
    S_FLOAT_VECTOR4 got;
    s.boundRow->wrap(&s, &got, &c.in);
    ExpectNear(got, c.out, c.what);
  }
}

TEST(EffectShape, MeasuresAndParameterCounts) {
  S_EFFECT_SHAPE rect = MakeShape(kShapeRectangle, {2.0f, 3.0f});
  rect.placement[0][0] = 0.0f, rect.placement[0][1] = 4.0f;  // |row 0| = 4
  rect.placement[2][2] = -0.5f;                              // |row 2| = 0.5
  EXPECT_FLOAT_EQ(rect.boundRow->measure(&rect), 4.0f * 0.5f * 2.0f * 3.0f);
  S_EFFECT_SHAPE box = MakeShape(kShapeBox, {1.0f, 2.0f, 3.0f});
  // Mirrors the box and doubles its height. The determinant's magnitude 2 times the volume 6 gives
  // 12.
  box.placement[1][1] = -2.0f;  // det -2, measure positive
  EXPECT_FLOAT_EQ(box.boundRow->measure(&box), 12.0f);
  const S_EFFECT_SHAPE ball = MakeShape(kShapeSphereShell, {0.0f, 1.0f, -kP, kP, 0.0f, kP});
  EXPECT_NEAR(ball.boundRow->measure(&ball), 4.0f * kP / 3.0f, 1e-5f);
  // The limits run backwards, from 1 to 0; the length is still radius 2 times an angle of 1.
  const S_EFFECT_SHAPE arc = MakeShape(kShapeArc, {2.0f, 1.0f, 0.0f});
  EXPECT_FLOAT_EQ(arc.boundRow->measure(&arc), 2.0f);
  const S_EFFECT_SHAPE point = MakeShape(kShapePoint, {});
  EXPECT_EQ(point.boundRow->measure(&point), 1.0f);

  // Indexed by kind. The gap between `words` and `authored` is the number of derived words: the
  // shell has 11 - 6 = 5. Kind 11 has 0 in both because its fields after the head are not
  // parameter words.
  const u32 dims[kShapeKinds] = {3, 3, 3, 2, 2, 2, 2, 2, 1, 1, 0, 0};
  const u32 words[kShapeKinds] = {11, 3, 8, 7, 7, 2, 4, 7, 3, 1, 0, 0};
  const u32 authored[kShapeKinds] = {6, 3, 5, 5, 4, 2, 4, 5, 3, 1, 0, 0};
  for (u32 k = 0; k < kShapeKinds; ++k) {
    const S_EFFECT_SHAPE_OPERATIONS& row = EffectShapeOperations[k];
    // These three queries get a null shape, so a row must answer them from its kind alone and
    // never read the record.
    EXPECT_EQ(row.dimension(nullptr), dims[k]) << k;
    EXPECT_EQ(row.parameterWordCount(nullptr), words[k]) << k;
    EXPECT_EQ(row.authoredParameterCount(nullptr), authored[k]) << k;
  }
  // Derived values of the shell.
  EXPECT_FLOAT_EQ(ball.parameters[6], 1.0f);
  // The shell's authored values fill words 0 to 5, so the derived ones start at index 6.
  EXPECT_FLOAT_EQ(ball.parameters[7], std::cos(kP));
  EXPECT_FLOAT_EQ(ball.parameters[8], 1.0f);
}

TEST(EffectShape, BindingAndTheRecordCheck) {
  S_EFFECT_SHAPE s{};
  s.kind = 7;
  BindShape(&s);
  EXPECT_EQ(s.boundRow, &EffectShapeOperations[7]);
  EXPECT_EQ(&ShapeOperations(&s), &EffectShapeOperations[7]);
  InitPointShape(&s);
  EXPECT_EQ(s.size, 80u);
  EXPECT_EQ(s.kind, 10);
  EXPECT_EQ(s.boundRow, &EffectShapeOperations[10]);

  // 80 bytes of head plus 11 words of 4 bytes make 124. A point has no parameter words and is just
  // the head.
  EXPECT_EQ(ShapeRecordSize(0), 124u);
  EXPECT_EQ(ShapeRecordSize(10), 80u);
  EXPECT_EQ(ShapeRecordSize(11), 152u);
  EXPECT_EQ(ShapeRecordSize(12), 0u);
  EXPECT_EQ(ShapeRecordSize(-1), 0u);

  // Stands for a record inside an effect body, aligned to 8 bytes for the record's 64-bit fields.
  alignas(8) u8 bytes[160] = {};
  // Writes one word at a byte offset: 0 is the size field, 4 the kind.
  auto put = [&](u32 at, u32 v) { std::memcpy(bytes + at, &v, 4); };
  put(0, 124), put(4, 0);
  EXPECT_TRUE(ShapeRecordFits(bytes, sizeof bytes));
  EXPECT_FALSE(ShapeRecordFits(bytes, 120));  // the record leaves the body
  // Here not even the 80-byte head fits in the available bytes.
  EXPECT_FALSE(ShapeRecordFits(bytes, 40));
  put(0, 100);
  EXPECT_FALSE(ShapeRecordFits(bytes, sizeof bytes));  // too short for kind 0
  put(0, 152), put(4, 11);
  EXPECT_TRUE(ShapeRecordFits(bytes, sizeof bytes));
  // Byte 88 is the second texture slot; the first is at 80. A single non-zero word there is enough
  // to reject the record.
  put(88, 1);
  EXPECT_FALSE(ShapeRecordFits(bytes, sizeof bytes));  // a texture pointer from a file
  // Clears the pointer again, so the unknown kind 12 is the only reason left to reject.
  put(88, 0), put(4, 12);
  EXPECT_FALSE(ShapeRecordFits(bytes, sizeof bytes));
}

TEST(EffectShape, ScreenSamplerReferencesItsTextures) {
  CDX11Texture a(nullptr), b(nullptr);
  // The starting count of 1 is the test's own hold. The release below brings the counts back to 1,
  // so these stack objects never reach zero.
  a.m_refCount = 1, b.m_refCount = 1;
  S_SCREEN_SAMPLER_SHAPE s{};
  s.kind = static_cast<i32>(kShapeScreenSampler);
  s.textures[0] = &a, s.textures[1] = &b;
  // Both record types have the same first 80 bytes, which lets the shared table take a sampler
  // through the general shape type. The row used must match the kind, since only kind 11 has
  // textures after the head.
  auto* shape = reinterpret_cast<S_EFFECT_SHAPE*>(&s);
  EffectShapeOperations[kShapeScreenSampler].addReferences(shape);
  EXPECT_EQ(a.m_refCount, 2u);
  EXPECT_EQ(b.m_refCount, 2u);
  EffectShapeOperations[kShapeScreenSampler].releaseReferences(shape);
  EXPECT_EQ(a.m_refCount, 1u);
  // Releasing lowers the counts but leaves the pointers in the record, so the first texture is
  // still set and is counted again by the next call.
  s.textures[1] = nullptr;  // an absent texture is skipped
  EffectShapeOperations[kShapeScreenSampler].addReferences(shape);
  EXPECT_EQ(a.m_refCount, 2u);
  EXPECT_EQ(b.m_refCount, 1u);
  // Other kinds hold no references.
  EffectShapeOperations[kShapeBox].addReferences(shape);
  EXPECT_EQ(a.m_refCount, 2u);
}

TEST(EffectShape, SamplerChannelWeightsPerDecodeMode) {
  S_SCREEN_SAMPLER_SHAPE s{};
  struct Case {
    u32 mode;
    S_FLOAT_VECTOR4 w;
  };
  // Modes 1 and 6 rebuild one value from three channels, in opposite channel order. The weights
  // add up to (65280 + 255 + 1) / 65536 = 1, so a texel with those channels at 1 decodes to
  // exactly 1.
  const Case cases[] = {
      {0, {0, 0, 0, 0}},
      {1, {255.0f / 256, 255.0f / 65536, 1.0f / 65536, 0}},
      {6, {0, 1.0f / 65536, 255.0f / 65536, 255.0f / 256}},
      {3, {1, 0, 0, 0}},
      {8, {0, 0, 0, 1}},
      {9, {0, 0, 0, 0}},
  };
  // The flags are still zero in this loop, so the zero near and far values play no part in the
  // weights.
  for (const Case& c : cases) {
    s.mode = c.mode;
    const S_FLOAT_VECTOR4 w = GetSamplerChannelWeights(&s);
    EXPECT_EQ(std::memcmp(&w, &c.w, sizeof w), 0) << c.mode;
  }
  // Full screen: depth range 2..6 scales by 1/4.
  s.flags = 1, s.nearZ = 2.0f, s.farZ = 6.0f, s.mode = 7;
  // With the flag set, the weight 1 on x becomes 1 / (6 - 2).
  EXPECT_EQ(GetSamplerChannelWeights(&s).x, 0.25f);
}

}  // namespace
}  // namespace orgl::shape_test

namespace orgl::shape_test {
namespace {

TEST(EffectShapeSampler, SourceTakesReferencesAndDefaults) {
  CDX11Texture a(nullptr), b(nullptr);
  a.m_refCount = 1, b.m_refCount = 1;
  a.m_binding.width = 256, a.m_binding.height = 128;
  // The zeroed record matters: SetSamplerSource drops the textures it finds in the slots, so these
  // must be null or valid before the first call.
  S_SCREEN_SAMPLER_SHAPE s{};
  s.kind = static_cast<i32>(kShapeScreenSampler);
  // Nothing given: a unit rectangle, the back buffer (1 x 1 without a
  // device), depth 0 to 1, and no transform without a texture.
  SetSamplerSource(&s, nullptr, nullptr, 0, 1, nullptr, nullptr, false, false);
  EXPECT_EQ(s.rect[2], 1);
  EXPECT_EQ(s.rect[3], 1);
  EXPECT_EQ(s.nearZ, 0.0f);
  EXPECT_EQ(s.farZ, 1.0f);
  // With a device the viewport would be the back buffer's size, which this test cannot know.
  if (!GetGraphicsDevice()) {
    EXPECT_EQ(s.viewport[0], 1u);
  }
  const S_FLOAT_VECTOR4 none = GetSamplerUvTransform(&s);
  EXPECT_EQ(none.x, 0.0f);
  EXPECT_EQ(none.w, 0.0f);

  // The second texture alone gives the rectangle when the first is unset.
  b.m_binding.width = 64, b.m_binding.height = 32;
  SetSamplerSource(&s, nullptr, &b, 0, 1, nullptr, nullptr, false, false);
  EXPECT_EQ(s.rect[2], 64);
  EXPECT_EQ(b.m_refCount, 2u);

  // Given as corners but stored as position and size: 144 - 16 = 128 wide and 72 - 8 = 64 high, as
  // the checks on rect[2] and rect[3] show.
  const i32 rect[4] = {16, 8, 144, 72};
  const S_SAMPLER_VIEWPORT viewport = {800, 600, 100, 50, 0.5f, 2.0f};
  SetSamplerSource(&s, &a, nullptr, 99, 3, rect, &viewport, true, true);
  EXPECT_EQ(a.m_refCount, 2u);
  EXPECT_EQ(b.m_refCount, 1u);
  EXPECT_EQ(s.userValue, 99u);
  EXPECT_EQ(s.mode, 3u);
  // Bit 0 from the full-screen argument plus bit 1 from the second flag.
  EXPECT_EQ(s.flags, 3u);
  EXPECT_EQ(s.rect[0], 16);
  EXPECT_EQ(s.rect[2], 128);
  EXPECT_EQ(s.rect[3], 64);
  EXPECT_EQ(s.viewport[2], 100u);
  EXPECT_EQ(s.farZ, 2.0f);
  // Full screen: (0.5, 0.5, -0.5, 0.5) taken into the rectangle.
  const S_FLOAT_VECTOR4 t = GetSamplerUvTransform(&s);
  // Scales are 0.5 * 128 / 256 = 0.25 for u and -0.5 * 64 / 128 = -0.25 for v. Offsets are (16 +
  // 64) / 256 and (8 + 32) / 128, both 0.3125. The 800 x 600 viewport has no effect in full-screen
  // mode.
  EXPECT_FLOAT_EQ(t.x, 0.25f);
  EXPECT_FLOAT_EQ(t.y, 0.3125f);
  EXPECT_FLOAT_EQ(t.z, -0.25f);
  EXPECT_FLOAT_EQ(t.w, 0.3125f);
  // The same texture again keeps its count.
  SetSamplerSource(&s, &a, nullptr, 99, 3, rect, &viewport, true, true);
  EXPECT_EQ(a.m_refCount, 2u);
  // Passing null textures gives up the record's reference, leaving only the test's own hold before
  // the locals go out of scope.
  SetSamplerSource(&s, nullptr, nullptr, 0, 0, nullptr, nullptr, false, false);
  EXPECT_EQ(a.m_refCount, 1u);
}

TEST(EffectShapeSampler, UvTransformFromTheViewport) {
  if (GetGraphicsDevice()) GTEST_SKIP() << "a graphics device sets the back-buffer size";
  CDX11Texture a(nullptr);
  a.m_refCount = 1;
  a.m_binding.width = 4, a.m_binding.height = 2;
  S_SCREEN_SAMPLER_SHAPE s{};
  s.kind = static_cast<i32>(kShapeScreenSampler);
  // Back buffer 1 x 1: viewport (W 2, H 4, X 1, Y 0) gives (1, 2, -2, 2);
  // the rectangle (0, 0, 2, 2) of a 4 x 2 texture halves u.
  const i32 rect[4] = {0, 0, 2, 2};
  const S_SAMPLER_VIEWPORT viewport = {2, 4, 1, 0, 0.0f, 1.0f};
  SetSamplerSource(&s, &a, nullptr, 0, 1, rect, &viewport, false, false);
  const S_FLOAT_VECTOR4 t = GetSamplerUvTransform(&s);
  // The viewport part has u scale W / 2 = 1 and offset X + W / 2 = 2, v scale -H / 2 = -2 and
  // offset Y + H / 2 = 2. The rectangle takes 2 of 4 texels across, halving both u terms, and the
  // full height, leaving v alone. The v scale is negative because clip-space y points up while
  // texture v runs down.
  EXPECT_FLOAT_EQ(t.x, 0.5f);
  EXPECT_FLOAT_EQ(t.y, 1.0f);
  EXPECT_FLOAT_EQ(t.z, -2.0f);
  EXPECT_FLOAT_EQ(t.w, 2.0f);
  SetSamplerSource(&s, nullptr, nullptr, 0, 0, nullptr, nullptr, false, false);
  EXPECT_EQ(a.m_refCount, 1u);
}

}  // namespace
}  // namespace orgl::shape_test
