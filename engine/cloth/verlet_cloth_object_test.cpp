/*
 * Checks the Verlet cloth grid through its public interface: stepping rate, point routines,
 * settling, parameter ranges, record validation, sphere collision and recovery from bad input.
 * Each grid test builds a small grid record, tunes or breaks it, then has a fixture create the
 * object from it. The first Step call includes the settle, so tests that count or compare later
 * motion run it before they measure. Objects that were created are released by the test itself,
 * after the last read of their points.
 */
#include "engine/cloth/verlet_cloth_object.h"

#include <gtest/gtest.h>

#include <cmath>
#include <algorithm>
#include <cstring>
#include <limits>

#include "engine/cloth/cloth_test_support.h"

namespace {

constexpr f32 kFrame = 1.0f / 60;

f32 Distance(const orgl::S_FLOAT_VECTOR4& a, const orgl::S_FLOAT_VECTOR4& b) {
  const f32 x = a.x - b.x, y = a.y - b.y, z = a.z - b.z;
  return std::sqrt(x * x + y * y + z * z);
}

// Compares raw bytes, fourth words included, so even 0 and -0 differ. The length comes from `a`
// alone; `b` must have at least as many points.
bool SamePoints(const orgl::CVerletClothObject* a, const orgl::CVerletClothObject* b) {
  return std::memcmp(a->GetCurrent(), b->GetCurrent(), sizeof(orgl::S_FLOAT_VECTOR4) * a->GetPointCount()) == 0;
}

TEST(VerletCloth, StepsAtItsOwnRateAtMostOncePerFrame) {
  struct Case {
    f32 rate;
    // A step at rate 30 needs two 1/60 s frames, so 6 frames give 3. Rate 120 would need 12, but
    // one step per call caps it at 6.
    u32 steps;  // sub-steps in 6 frames after the settle
  } cases[] = {{30, 3}, {60, 6}, {120, 6}};
  for (const Case& c : cases) {
    ::test::ClothFixture f;
    auto grid = ::test::MakeGrid(3, 3, 5);
    grid->Params().rate = c.rate;
    orgl::CVerletClothObject* o = f.Create(*grid);
    o->Step(kFrame, nullptr);  // the settle
    // The settle runs sub-steps of its own, so only the difference is compared.
    const u32 before = o->GetSubSteps();
    for (int i = 0; i < 6; ++i) o->Step(kFrame, nullptr);
    EXPECT_EQ(o->GetSubSteps() - before, c.steps) << c.rate;
    if (c.rate == 120) {
      // Each frame adds 1/60 s and one step uses 1/120 s, so six frames leave about 6/120 = 0.05
      // s.
      EXPECT_GT(o->GetAccumulator(), 0.04f);  // the remainder keeps growing
    }
    orgl::ReleaseOwnedResource(o);
  }
}

TEST(VerletCloth, ZeroIterationsLeaveOnlyTheVerletUpdate) {
  ::test::ClothFixture f;
  auto grid = ::test::MakeGrid(4, 4, 5);
  grid->Params().iterations = 0;
  // Without drag, gravity moves the free points equally; any difference in their drop must come
  // from a constraint.
  grid->Params().dragA = grid->Params().dragB = 0;
  orgl::CVerletClothObject* o = f.Create(*grid);
  o->Step(kFrame, nullptr);
  for (int i = 0; i < 3; ++i) o->Step(kFrame, nullptr);
  const orgl::S_FLOAT_VECTOR4* p = o->GetCurrent();
  const f32 drop = p[4].y - grid->rest[4].y;
  EXPECT_LT(drop, 0.0f);
  for (u32 i = 4; i < 16; ++i) EXPECT_NEAR(p[i].y - grid->rest[i].y, drop, 1e-4f) << i;  // no constraint pulled
  orgl::ReleaseOwnedResource(o);
}

TEST(VerletCloth, PointRoutines) {
  orgl::S_FLOAT_VECTOR4 a{1, 2, 3, 1}, b{1, 2, 3, 1};
  orgl::CVerletClothObject::SolveDistanceBoth(&a, &b, 4, 1);
  EXPECT_EQ(a.x, 5.0f);  // coincident: parted along +x by the rest length
  a = {1, 2, 3, 1};
  orgl::CVerletClothObject::SolveDistanceOne(&a, b, 2.5f, 1);
  EXPECT_EQ(a.x, 3.5f);
  a = {0, 0, 0, 1};
  orgl::CVerletClothObject::SolveDistanceOne(&a, {10, 0, 0, 1}, 4, 0.5f);
  // The distance is 10 and the rest length 4, an excess of 6; stiffness 0.5 moves the point by
  // half of it, 3.
  EXPECT_FLOAT_EQ(a.x, 3);

  EXPECT_FLOAT_EQ(orgl::CVerletClothObject::PullAngleIntoRange(1.0f, 0, -0.5f, 0.5f, 1), 0.5f);
  EXPECT_FLOAT_EQ(orgl::CVerletClothObject::PullAngleIntoRange(0.2f, 0, -0.5f, 0.5f, 1), 0.2f);
  // -1 lies 0.5 below the low limit, and stiffness 0.5 closes half of that gap.
  EXPECT_FLOAT_EQ(orgl::CVerletClothObject::PullAngleIntoRange(-1.0f, 0, -0.5f, 0.5f, 0.5f), -0.75f);

  a = {0, -2, 0, 1};
  // The point is 2 away from the anchor and keeps that length while turning fully to +x. Its
  // fourth word is taken from the anchor.
  orgl::CVerletClothObject::TurnTowardsDirection(&a, {0, 0, 0, 7}, {1, 0, 0, 0}, 1);
  EXPECT_FLOAT_EQ(a.x, 2);
  EXPECT_EQ(a.w, 7.0f);
}

TEST(VerletCloth, SettleTimeZeroRunsOneFullStep) {
  ::test::ClothFixture f;
  auto grid = ::test::MakeGrid(3, 3, 5);
  orgl::CVerletClothObject* o = f.Create(*grid);
  o->Step(kFrame, nullptr);
  EXPECT_EQ(o->GetFullSteps(), 1u);
  orgl::ReleaseOwnedResource(o);

  grid->Params().settleTime = 0.5f;
  o = f.Create(*grid);
  o->Step(kFrame, nullptr);
  // 30 warm-up steps, plus the one full step that also runs without a settle time.
  EXPECT_EQ(o->GetFullSteps(), 31u);
  orgl::ReleaseOwnedResource(o);

  // 0.5 s in steps this small would never end in practice, so the count must stop at the cap.
  grid->Params().settleStep = 1e-30f;  // bounded warm-up
  o = f.Create(*grid);
  o->Step(kFrame, nullptr);
  EXPECT_EQ(o->GetFullSteps(), orgl::kClothMaxSettleSteps + 1);
  orgl::ReleaseOwnedResource(o);
}

// Runs a grid with two parameter blocks side by side; true when the points
// agree bit for bit after a few frames.
template <class Tune>
bool SameRun(Tune tuneA, Tune tuneB, const orgl::S_FLOAT_VECTOR4& wind = {300, 0, 100, 0}) {
  ::test::ClothFixture f;
  auto ga = ::test::MakeGrid(4, 4, 5), gb = ::test::MakeGrid(4, 4, 5);
  tuneA(ga->Params());
  tuneB(gb->Params());
  orgl::CVerletClothObject* a = f.Create(*ga);
  orgl::CVerletClothObject* b = f.Create(*gb);
  a->SetWind(wind);
  b->SetWind(wind);
  for (int i = 0; i < 8; ++i) {
    // Shifting the joint by one unit per frame keeps the cloth moving, so that motion-dependent
    // parameters can show a difference.
    f.pose.matrices[0] = ::test::Translation(static_cast<f32>(i), 0, 0);
    a->Step(kFrame, nullptr);
    b->Step(kFrame, nullptr);
  }
  const bool same = SamePoints(a, b);
  orgl::ReleaseOwnedResource(a);
  orgl::ReleaseOwnedResource(b);
  return same;
}

TEST(VerletCloth, DampingAndWindReductionAreClampedOrIgnoredOutOfRange) {
  using P = orgl::VerletClothParams;
  using Tune = void (*)(P&);
  EXPECT_TRUE(SameRun<Tune>([](P& p) { p.damping = 1.5f; }, [](P& p) { p.damping = 1; }));
  EXPECT_TRUE(SameRun<Tune>([](P& p) { p.damping = -1; }, [](P& p) { p.damping = 0; }));
  // Shows that damping affects this run at all; without it the equalities above could hold
  // trivially.
  EXPECT_FALSE(SameRun<Tune>([](P& p) { p.damping = 0.5f; }, [](P& p) { p.damping = 0; }));
  // 1.5 acts like 0, not like 1: an excessive reduction is ignored, whereas damping is clamped to
  // the nearer end.
  EXPECT_TRUE(SameRun<Tune>([](P& p) { p.windReduction = 1.5f; }, [](P& p) { p.windReduction = 0; }));
  EXPECT_FALSE(SameRun<Tune>([](P& p) { p.windReduction = 1; }, [](P& p) { p.windReduction = 0; }));
  EXPECT_TRUE(SameRun<Tune>([](P& p) { p.windReduction = 1; }, [](P& p) { p.windReduction = 1; }, {0, 0, 0, 0}));
}

TEST(VerletCloth, MalformedRecordsAreRefused) {
  ::test::ClothFixture f;
  using G = ::test::VerletGrid;
  using Break = void (*)(G&);
  // Each entry spoils one value of a 9-point grid. Link -1 means no neighbour, so -2 is as invalid
  // as 99. The rate 3.67e-40 is positive, yet its inverse, about 2.7e39, exceeds the float range.
  const Break breaks[] = {
      [](G& g) { g.record.head[2] = 20; },  // F > N
      [](G& g) { g.links[3].down = 99; },
      [](G& g) { g.links[3].left = -2; },
      [](G& g) { g.skins[0].weightCount = 5; },
      [](G& g) { g.Params().rate = 0; },
      [](G& g) { g.Params().rate = 20000; },
      [](G& g) { g.Params().rate = 3.67e-40f; },  // its step 1 / rate is infinite
      [](G& g) { g.Params().damping = std::numeric_limits<f32>::quiet_NaN(); },
      [](G& g) { g.rest[5].y = std::numeric_limits<f32>::infinity(); },
      [](G& g) { g.record.head[3] = 1; },  // a collider group without a table
  };
  for (Break b : breaks) {
    // A fresh grid per case, so a refusal can only come from that case's change.
    auto grid = ::test::MakeGrid(3, 3, 5);
    b(*grid);
    EXPECT_EQ(f.Create(*grid), nullptr);
  }
}

TEST(VerletCloth, HangingClothSettlesAroundASphere) {
  ::test::ClothFixture f;
  auto grid = ::test::MakeGrid(8, 8, 5);
  grid->Params().iterations = 8;
  orgl::CVerletClothObject* o = f.Create(*grid);
  orgl::ColliderRecord sphere{};
  sphere.kind = orgl::eCLOTH_COLLIDER_SPHERE;
  sphere.joint = 1;
  const f32 radius = 6;
  // The rows are the axes scaled by the radius, then the centre. Along z the sphere reaches from
  // -3 to 9.
  sphere.local = {{{radius, 0, 0, 0}, {0, radius, 0, 0}, {0, 0, radius, 0}, {17.5f, -25, 3, 1}}};
  ASSERT_TRUE(o->AddCollider(&sphere, &f.pose));
  for (int i = 0; i < 240; ++i) o->Step(kFrame, nullptr);

  const orgl::S_FLOAT_VECTOR4* p = o->GetCurrent();
  const orgl::S_FLOAT_VECTOR4 centre{17.5f, -25, 3, 1};
  for (u32 i = 0; i < 64; ++i) {
    // One percent of penetration is tolerated, so 5.94 is the smallest distance accepted.
    EXPECT_GE(Distance(p[i], centre), radius * 0.99f) << i;
    const orgl::ClothLinkRow& row = grid->links[i];
    if (row.right >= 0) {
      EXPECT_NEAR(Distance(p[i], p[row.right]), 5, 0.25f) << i;
    }
    if (row.down >= 0) {
      EXPECT_NEAR(Distance(p[i], p[row.down]), 5, 0.25f) << i;
    }
  }
  f32 deepest = 0;
  for (u32 i = 0; i < 64; ++i) deepest = std::min(deepest, p[i].z);
  EXPECT_LT(deepest, -1.0f);  // the sphere in front pushed the cloth back
  orgl::ReleaseOwnedResource(o);
}

TEST(VerletCloth, NonFiniteStepResetsAndKeepsTheLastOutput) {
  ::test::ClothFixture f;
  auto grid = ::test::MakeGrid(3, 3, 5);
  orgl::CVerletClothObject* o = f.Create(*grid, 0, true);
  o->Step(kFrame, nullptr);
  o->Step(kFrame, nullptr);
  // Two good steps have already published finite points; now the joint's translation turns
  // infinite.
  f.pose.matrices[0].m[3][0] = std::numeric_limits<f32>::infinity();
  o->Step(kFrame, nullptr);
  for (u32 i = 0; i < 9; ++i) EXPECT_TRUE(std::isfinite(o->GetPublished()[i].x)) << i;
  // The failed step only requests the reset; it is still pending when Step returns.
  EXPECT_TRUE(o->GetFlags() & orgl::kClothResetPending);
  orgl::ReleaseOwnedResource(o);
}

}  // namespace
