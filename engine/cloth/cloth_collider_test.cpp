/*
 * Checks the collider tests and passes on small cases whose answers can be worked out by hand.
 * Work prepares a record straight from two frames, with no cloth object behind it. Cases that call
 * a single test or push-out advance the record first, while those that run a whole pass leave that
 * to the pass. The last case compares the moving pass, including its box check, bit for bit with
 * the plain test run on every point.
 */
#include "engine/cloth/cloth_collider.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>

#include "engine/cloth/cloth_test_support.h"

namespace {

using V4 = orgl::S_FLOAT_VECTOR4;

// Scale on the diagonal and position in row 3, so a unit sphere becomes an ellipsoid with
// half-axes sx, sy and sz centred on (x, y, z).
orgl::S_FLOAT_MATRIX44 Scaled(f32 sx, f32 sy, f32 sz, f32 x, f32 y, f32 z) {
  orgl::S_FLOAT_MATRIX44 m = ::test::Translation(x, y, z);
  m.m[0][0] = sx;
  m.m[1][1] = sy;
  m.m[2][2] = sz;
  return m;
}

// A work record moving a collider from `from` to `to` over n sub-steps.
orgl::ColliderWorkRecord Work(u32 kind, const orgl::S_FLOAT_MATRIX44& from, const orgl::S_FLOAT_MATRIX44& to,
                              u32 n = 1, bool enabled = true) {
  orgl::ColliderRecord record{};
  record.kind = kind;
  // The starting frame goes in as the binding's last frame, and the pose stays null because the
  // target is passed in directly. The binding may die here, as the record holds matrices by value
  // and no pointer to it.
  orgl::ClothColliderBinding binding{&record, nullptr, enabled ? 1u : 0u, from};
  orgl::ColliderWorkRecord w;
  orgl::PrepareColliderMotion(&binding, n, 1.0f / n, 60.0f * n, orgl::kIdentityMatrix, to, &w, kind);
  return w;
}

TEST(ClothColliders, RestingPointInAStaticSphereLeavesRadiallyAtTimeZero) {
  const orgl::S_FLOAT_MATRIX44 sphere = Scaled(2, 2, 2, 0, 0, 0);
  orgl::ColliderWorkRecord w = Work(orgl::eCLOTH_COLLIDER_SPHERE, sphere, sphere);
  orgl::AdvanceCollider(&w);
  V4 prev[1] = {{1, 0.5f, 0, 1}}, cur[1] = {{1, 0.5f, 0, 1}};
  orgl::ClothContact contacts[1];
  // With a count of 0 the pass resets the contact but never reads the record, so w is still on its
  // first sub-step for the direct test below.
  orgl::CollideMovingPoints(0, 1, prev, cur, 0, &w, 0, contacts);  // no colliders: untouched
  EXPECT_EQ(cur[0].x, 1.0f);
  contacts[0].position = {0, 0, 0, 0};
  ASSERT_TRUE(orgl::SphereMovingTest(&contacts[0], prev[0], cur[0], 0, w));
  EXPECT_EQ(contacts[0].normal.w, 0.0f);  // contact time
  // The point is 1.118 from the centre, so moving it out to radius 2 gives (1.789, 0.894).
  const f32 len = std::sqrt(1.25f);
  EXPECT_NEAR(contacts[0].position.x, 2 / len, 1e-4f);
  EXPECT_NEAR(contacts[0].position.y, 1 / len, 1e-4f);
  EXPECT_NEAR(::Vec3Length(&contacts[0].response), 0, 1e-6f);  // no slide with retention 0
}

TEST(ClothColliders, PointCrossingAThinMovingSphereIsCaughtAtEntry) {
  const orgl::S_FLOAT_MATRIX44 from = Scaled(0.1f, 1, 1, 0, 0, 0), to = Scaled(0.1f, 1, 1, 0, 0.2f, 0);
  orgl::ColliderWorkRecord w = Work(orgl::eCLOTH_COLLIDER_SPHERE, from, to);
  // The segment is 1.05 long and the surface at x = -0.1 is 0.9 along it, hence a time near 0.857.
  V4 prev[1] = {{-1, 0, 0, 1}}, cur[1] = {{0.05f, 0, 0, 1}};
  orgl::ClothContact contacts[1];
  orgl::CollideMovingPoints(0, 1, prev, cur, 1, &w, 0, contacts);
  // Entry near x = -0.1 (the segment seen from the moving sphere bends a little).
  EXPECT_NEAR(contacts[0].normal.w, 0.9f / 1.05f, 5e-3f);
  EXPECT_NEAR(cur[0].x, -0.1f, 5e-3f);
  // Retention 0: the point moves on with the surface only.
  EXPECT_NEAR(cur[0].x - prev[0].x, 0, 1e-5f);
  // The sphere moved 0.2 up during the sub-step, and the response carries just that.
  EXPECT_NEAR(cur[0].y - prev[0].y, 0.2f, 1e-5f);
}

TEST(ClothColliders, SecondColliderNeverPushesAcrossTheFirstContactPlane) {
  const orgl::S_FLOAT_MATRIX44 a = Scaled(1, 1, 1, 0, 0, 0), b = Scaled(1, 1, 1, 1.2f, 0, 0);
  orgl::ColliderWorkRecord work[2] = {Work(orgl::eCLOTH_COLLIDER_SPHERE, a, a),
                                      Work(orgl::eCLOTH_COLLIDER_SPHERE, b, b)};
  for (orgl::ColliderWorkRecord& w : work) orgl::AdvanceCollider(&w);
  // The end point lies in both spheres: its squared distance is 0.34 from the first centre and
  // 0.58 from the second.
  const V4 prev{0.6f, 2, 0, 1}, cur{0.5f, 0.3f, 0, 1};
  orgl::ClothContact c{};
  ASSERT_TRUE(orgl::SphereMovingTest(&c, prev, cur, 1, work[0]));
  const orgl::ClothContact first = c;
  // The result is not asserted, as the second sphere may refuse the contact. Either way the
  // position must not have moved behind the first contact's plane.
  orgl::SphereMovingTest(&c, prev, cur, 1, work[1]);
  const V4 d{c.position.x - first.position.x, c.position.y - first.position.y, c.position.z - first.position.z, 0};
  EXPECT_GE(::Vec3Dot(&d, &first.normal), -1e-4f);
}

TEST(ClothColliders, KindTwoAndDisabledBindingsAreNeverTested) {
  const orgl::S_FLOAT_MATRIX44 m = Scaled(2, 2, 2, 0, 0, 0);
  // The first record is active and gets advanced, but its kind has no test. The second is
  // disabled, so both passes skip it before advancing.
  orgl::ColliderWorkRecord work[2] = {Work(orgl::eCLOTH_COLLIDER_NONE, m, m),
                                      Work(orgl::eCLOTH_COLLIDER_SPHERE, m, m, 1, false)};
  EXPECT_FALSE(work[1].Active());
  V4 prev[1] = {{0.5f, 0, 0, 1}}, cur[1] = {{0.5f, 0, 0, 1}}, dirs[1] = {{1, 0, 0, 0}};
  orgl::ClothContact contacts[1];
  orgl::CollideMovingPoints(0, 1, prev, cur, 2, work, 1, contacts);
  orgl::CollideRestPoints(0, 1, cur, dirs, 2, work);
  EXPECT_EQ(cur[0].x, 0.5f);
  EXPECT_EQ(work[1].stepsLeft, 1u);  // never advanced
}

TEST(ClothColliders, AdvanceLandsOnTheTargetAndHoldsIt) {
  const orgl::S_FLOAT_MATRIX44 from = Scaled(1, 1, 1, 0, 0, 0), to = Scaled(1, 1, 1, 3, 0, 0);
  for (u32 n : {1u, 3u}) {
    orgl::ColliderWorkRecord w = Work(orgl::eCLOTH_COLLIDER_SPHERE, from, to, n);
    for (u32 i = 0; i < n; ++i) orgl::AdvanceCollider(&w);
    EXPECT_FLOAT_EQ(w.matrix[w.half].m[3][0], 3.0f) << n;
    // One call too many must neither overshoot nor wrap the step count.
    orgl::AdvanceCollider(&w);  // past its sub-steps
    EXPECT_FLOAT_EQ(w.matrix[w.half].m[3][0], 3.0f) << n;
  }
  orgl::ColliderWorkRecord w = Work(orgl::eCLOTH_COLLIDER_SPHERE, from, to, 3);
  orgl::AdvanceCollider(&w);
  // One of three sub-steps covers a third of the way from 0 to 3.
  EXPECT_NEAR(w.matrix[w.half].m[3][0], 1.0f, 1e-5f);
}

TEST(ClothColliders, StaticPushOutOfEachKind) {
  // Scale 2 gives the spheres and the cylinder radius 2, so each expected point lies at 2. The
  // plane drops its scale and stays at z = 0.
  const orgl::S_FLOAT_MATRIX44 m = Scaled(2, 2, 2, 0, 0, 0);
  struct Case {
    u32 kind;
    V4 point, direction;
    V4 expect;
  } cases[] = {
      {orgl::eCLOTH_COLLIDER_SPHERE, {1, 0, 0, 1}, {1, 0, 0, 0}, {2, 0, 0, 1}},
      {orgl::eCLOTH_COLLIDER_CYLINDER, {0, 1, 0, 1}, {0, 1, 0, 0}, {0, 2, 0, 1}},
      {orgl::eCLOTH_COLLIDER_PLANE, {0, 0, -1, 1}, {0, 0, 1, 0}, {0, 0, 0, 1}},
      {orgl::eCLOTH_COLLIDER_INNER_SPHERE, {3, 0, 0, 1}, {1, 0, 0, 0}, {2, 0, 0, 1}},
  };
  for (const Case& c : cases) {
    orgl::ColliderWorkRecord w = Work(c.kind, m, m);
    V4 p[1] = {c.point};
    const V4 d[1] = {c.direction};
    // The rest pass advances the record itself, so the record is handed over as prepared.
    orgl::CollideRestPoints(0, 1, p, d, 1, &w);
    EXPECT_NEAR(p[0].x, c.expect.x, 1e-4f) << c.kind;
    EXPECT_NEAR(p[0].y, c.expect.y, 1e-4f) << c.kind;
    EXPECT_NEAR(p[0].z, c.expect.z, 1e-4f) << c.kind;
  }
}

TEST(ClothColliders, PlanePushBendsFlatDirectionsToFortyFiveDegrees) {
  const orgl::S_FLOAT_MATRIX44 m = orgl::kIdentityMatrix;
  orgl::ColliderWorkRecord w = Work(orgl::eCLOTH_COLLIDER_PLANE, m, m);
  orgl::AdvanceCollider(&w);
  // One unit below the plane with a purely sideways direction: raised to 45 degrees, it moves as
  // far along x as it rises, ending at x = 1.
  V4 p{0, 0, -1, 1};
  orgl::PlanePushOut(&p, {1, 0, 0, 0}, w);
  EXPECT_NEAR(p.z, 0, 1e-5f);
  EXPECT_NEAR(p.x, 1, 1e-3f);
}

TEST(ClothColliders, CylinderAndInnerSphereMovingTests) {
  const orgl::S_FLOAT_MATRIX44 m = orgl::kIdentityMatrix;
  orgl::ColliderWorkRecord cyl = Work(orgl::eCLOTH_COLLIDER_CYLINDER, m, m);
  orgl::AdvanceCollider(&cyl);
  orgl::ClothContact c{};
  // Comes in through the side wall, from y = 3 to 0.5, so the contact and its normal are on y.
  ASSERT_TRUE(orgl::CylinderMovingTest(&c, {0, 3, 0, 1}, {0, 0.5f, 0, 1}, 0, cyl));
  EXPECT_NEAR(c.position.y, 1, 1e-4f);
  EXPECT_NEAR(c.normal.y, 1, 1e-4f);
  c = {};
  ASSERT_TRUE(orgl::CylinderMovingTest(&c, {3, 0, 0, 1}, {0.5f, 0.2f, 0, 1}, 0, cyl));  // through the cap
  EXPECT_NEAR(c.position.x, 1, 1e-4f);
  EXPECT_NEAR(c.normal.x, 1, 1e-4f);

  orgl::ColliderWorkRecord inner = Work(orgl::eCLOTH_COLLIDER_INNER_SPHERE, m, m);
  orgl::AdvanceCollider(&inner);
  c = {};
  // From the centre to y = 2 the point leaves the unit sphere halfway, so the time kept in
  // normal.w is 0.5.
  ASSERT_TRUE(orgl::InnerSphereMovingTest(&c, {0, 0, 0, 1}, {0, 2, 0, 1}, 0, inner));
  EXPECT_NEAR(c.position.y, 1, 1e-4f);
  EXPECT_NEAR(c.normal.w, 0.5f, 1e-4f);
}

// The pass skips a collider its points lie beyond: at every distance
// around each kind's reach it must leave the points exactly as the kind's
// own test, run on every point, leaves them.
TEST(ClothColliders, PassFindsWhatEachPointTestFindsAtEveryDistanceFromTheReach) {
  using Test = bool (*)(orgl::ClothContact*, const V4&, const V4&, f32, const orgl::ColliderWorkRecord&);
  // Uneven scale and an offset centre, so the box check has to go through a real inverse. The edge
  // points follow from it: 0.5 + 2 = 2.5 on x and -1 + 3 = 2 on y.
  const orgl::S_FLOAT_MATRIX44 m = Scaled(2, 3, 1.5f, 0.5f, -1, 0.25f);
  struct Case {
    u32 kind;
    Test test;
    // For the inner sphere the way out is towards the centre, since its reach is everything beyond
    // the surface.
    V4 edge, out;  // a point on the reach's edge, and the way out of it
  } cases[] = {
      {orgl::eCLOTH_COLLIDER_SPHERE, orgl::SphereMovingTest, {2.5f, -1, 0.25f, 1}, {1, 0, 0, 0}},
      {orgl::eCLOTH_COLLIDER_CYLINDER, orgl::CylinderMovingTest, {0.5f, 2, 0.25f, 1}, {0, 1, 0, 0}},
      {orgl::eCLOTH_COLLIDER_CYLINDER, orgl::CylinderMovingTest, {2.5f, -1, 0.25f, 1}, {1, 0, 0, 0}},
      {orgl::eCLOTH_COLLIDER_PLANE, orgl::PlaneMovingTest, {0.5f, -1, 0.25f, 1}, {0, 0, 1, 0}},
      {orgl::eCLOTH_COLLIDER_INNER_SPHERE, orgl::InnerSphereMovingTest, {2.5f, -1, 0.25f, 1}, {-1, 0, 0, 0}},
  };
  u32 touched = 0, missed = 0;
  for (const Case& c : cases)
    for (f32 d : {-0.1f, -1e-3f, -1e-6f, 0.0f, 1e-6f, 1e-5f, 1e-4f, 1e-3f, 0.01f, 0.5f}) {
      // Three points near the edge, moving a little towards the collider.
      V4 cur[3], prev[3];
      for (u32 i = 0; i < 3; ++i) {
        // The three points stand at one, two and three times d from the edge, so a single box can
        // hold points at several distances.
        const f32 k = d * static_cast<f32>(i + 1);
        cur[i] = {c.edge.x + c.out.x * k, c.edge.y + c.out.y * k + 0.01f * static_cast<f32>(i),
                  c.edge.z + c.out.z * k, 1};
        // The previous position is 0.05 farther out, so the point moves towards the collider.
        prev[i] = {cur[i].x + c.out.x * 0.05f, cur[i].y + c.out.y * 0.05f, cur[i].z + c.out.z * 0.05f, 1};
      }
      V4 expectCur[3], expectPrev[3];
      std::copy(cur, cur + 3, expectCur);
      std::copy(prev, prev + 3, expectPrev);
      orgl::ColliderWorkRecord w = Work(c.kind, m, m);
      // Copied before the pass, which advances w itself; the copy is advanced once by hand to
      // reach the same sub-step.
      orgl::ColliderWorkRecord reference = w;
      orgl::AdvanceCollider(&reference);
      orgl::ClothContact expectContacts[3] = {};
      for (u32 i = 0; i < 3; ++i) {
        if (!c.test(&expectContacts[i], prev[i], cur[i], 0.5f, reference)) {
          ++missed;
          continue;
        }
        ++touched;
        const V4& p = expectContacts[i].position;
        expectCur[i] = {p.x, p.y, p.z, 1};
        const V4& r = expectContacts[i].response;
        // Repeats the write-back of CollideMovingPoints, w included, since the comparison covers
        // all four components.
        expectPrev[i] = {p.x - r.x, p.y - r.y, p.z - r.z, 1 - r.w};
      }
      orgl::ClothContact contacts[3];
      orgl::CollideMovingPoints(0, 3, prev, cur, 1, &w, 0.5f, contacts);
      for (u32 i = 0; i < 3; ++i) {
        // Exact bits: a skipped collider has to leave the points untouched, and a tested one has
        // to give the very same result.
        EXPECT_EQ(std::memcmp(&cur[i], &expectCur[i], sizeof(V4)), 0) << c.kind << " " << d << " " << i;
        EXPECT_EQ(std::memcmp(&prev[i], &expectPrev[i], sizeof(V4)), 0) << c.kind << " " << d << " " << i;
      }
    }
  // Both outcomes must occur, or the comparison would cover only one side of the reach.
  EXPECT_GT(touched, 0u);
  EXPECT_GT(missed, 0u);
}

}  // namespace
