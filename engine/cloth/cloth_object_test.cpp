/*
 * Tests the sheet cloth through the set that owns it: the springs and factors derived from a
 * record, stepping with odd frame times, following the skeleton, warps, stretch limits and layout
 * sharing. Each test describes a grid, lets MakeSheet build a model and set from it, moves the
 * pose matrices and steps with sets[n]->Update. Points are stored row by row with the fixed ones
 * first, so an index below GetFixedCount is held by the skeleton and the rest are simulated.
 */
#include "engine/cloth/cloth_object.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>

#include "engine/cloth/cloth_data_test_support.h"

namespace {

namespace fx = talv::fixtures;
constexpr f32 kSheetFrame = 1.0f / 60;

class ClothSheetTest : public ::test::ClothDataTest {
 protected:
  // A sheet hanging from joint 1 (the root), skinned to joint 0.
  orgl::CClothObject* MakeSheet(const fx::McSheetGrid& grid, u8 doubleBuffered = 0) {
    // Sets are numbered in the order they are made, so a test's first sheet steps through sets[0]
    // and its second through sets[1]. The result is null when the record is refused, which some
    // tests expect.
    fx::McClothRecords records;
    records.sheets = {fx::McSheetRecord(grid)};
    orgl::CClothObjectSet* set = MakeSet(records, doubleBuffered);
    return set ? set->GetCloth(0) : nullptr;
  }
  static fx::McSheetGrid Grid(u32 w, u32 h) {
    fx::McSheetGrid g;
    g.width = w;
    g.height = h;
    // The root joint differs from the skin joint, so a test can move either one alone.
    g.rootJoint = 1;
    return g;
  }
  static f32 Distance(const orgl::S_FLOAT_VECTOR4& a, const orgl::S_FLOAT_VECTOR4& b) {
    return std::sqrt((a.x - b.x) * (a.x - b.x) + (a.y - b.y) * (a.y - b.y) + (a.z - b.z) * (a.z - b.z));
  }
};

TEST_F(ClothSheetTest, DerivesRateAndDragFactorsAndCountsOnlyTheSpringsItBuilds) {
  fx::McSheetGrid g = Grid(4, 4);
  g.rateFactor = 30;
  g.rateMultiplier = 2;
  orgl::CClothObject* o = MakeSheet(g);
  ASSERT_NE(o, nullptr);
  // The rate is the factor times the multiplier: 30 * 2 = 60.
  EXPECT_FLOAT_EQ(o->GetRate(), 60);
  // The drags scale with the factor 30 and not with the rate 60: 0.08 * 30 = 2.4 here and 0.02 *
  // 30 = 0.6 for the tangent.
  EXPECT_NEAR(o->GetNormalDrag(), (0.1f - 0.02f) * 30, 1e-5f);
  EXPECT_NEAR(o->GetTangentDrag(), 0.02f * 30, 1e-5f);
  EXPECT_NEAR(o->GetStretchExcess(), 0.1f, 1e-6f);
  // Row bends only where a free point has both row neighbours; column
  // bends where it has both column neighbours.
  EXPECT_EQ(o->GetBendCount(), 2u * 3 + 4u * 2);
  // Three cells across by the two rows of cells that lie between free points.
  EXPECT_EQ(o->GetShearCount(), 3u * 2);
  // Column anchors reach the free point below; row anchors would pair two
  // fixed points and are not built.
  EXPECT_EQ(o->GetAnchorCount(), 4u);
  for (u32 s = 0; s < o->GetBendCount(); ++s) {
    const orgl::ClothBendSpring& b = o->GetBendSprings()[s];
    // Fixed points come first, so an index at or above the fixed count is a free point.
    EXPECT_GE(b.middle, o->GetFixedCount());
  }
  for (u32 s = 0; s < o->GetAnchorCount(); ++s) EXPECT_GE(o->GetAnchorSprings()[s].partner, o->GetFixedCount());
}

// A denormal rate passed as positive, but its step 1 / rate is infinite.
TEST_F(ClothSheetTest, RatesWithoutAFiniteStepAreRefused) {
  // The last value is a denormal whose reciprocal, about 2.7e39, exceeds the largest f32, about
  // 3.4e38. Zero and 20000 must be refused as well.
  for (f32 factor : {0.0f, 20000.0f, 3.67e-40f}) {
    fx::McSheetGrid g = Grid(3, 3);
    g.rateFactor = factor;
    g.rateMultiplier = 1;
    EXPECT_EQ(MakeSheet(g), nullptr) << factor;
  }
  fx::McSheetGrid g = Grid(3, 3);
  // The reciprocal, 1e30, still fits an f32, so a tiny rate alone is no reason to refuse.
  g.rateFactor = 1e-30f;
  g.rateMultiplier = 1;
  EXPECT_NE(MakeSheet(g), nullptr) << "a small rate with a finite step";
}

TEST_F(ClothSheetTest, NonPositiveStepOnlyTracksTheRoot) {
  orgl::CClothObject* o = MakeSheet(Grid(3, 3));
  ASSERT_NE(o, nullptr);
  sets[0]->Update(kSheetFrame);
  // Copied after one normal step, so the comparison starts from a sheet that has already been
  // placed and moved.
  const std::vector<orgl::S_FLOAT_VECTOR4> before(o->GetCurrent(), o->GetCurrent() + o->GetPointCount());
  // Only the root joint moves, and only along x, so y must stay exactly equal while the root
  // matrix still picks up the 30.
  pose.matrices[1] = ::test::Translation(30, 0, 0);
  for (f32 dt : {0.0f, -1.0f}) {
    sets[0]->Update(dt);
    for (u32 i = 0; i < o->GetPointCount(); ++i) EXPECT_EQ(o->GetCurrent()[i].y, before[i].y) << i;
    EXPECT_FLOAT_EQ(o->GetRootMatrix().m[3][0], 30);
  }
}

TEST_F(ClothSheetTest, ShortFramePlacesFixedPointsKeepsFreeOnesAndCarriesTheTime) {
  orgl::CClothObject* o = MakeSheet(Grid(3, 3));
  ASSERT_NE(o, nullptr);
  sets[0]->Update(kSheetFrame);
  const u32 steps = o->GetSubSteps();
  const std::vector<orgl::S_FLOAT_VECTOR4> before(o->GetCurrent(), o->GetCurrent() + o->GetPointCount());
  const f32 leftover = o->GetLeftover();
  pose.matrices[0] = ::test::Translation(0, 10, 0);  // the skin joint
  // A quarter frame is too short for a sub-step: the count holds and the whole time is added to
  // the leftover.
  sets[0]->Update(0.25f * kSheetFrame);
  EXPECT_EQ(o->GetSubSteps(), steps);
  EXPECT_NEAR(o->GetLeftover(), leftover + 0.25f * kSheetFrame, 1e-6f);
  // Fixed points follow the skin joint even when no sub-step runs.
  for (u32 i = 0; i < o->GetFixedCount(); ++i) EXPECT_NEAR(o->GetCurrent()[i].y, 10, 1e-4f) << i;
  for (u32 i = o->GetFixedCount(); i < o->GetPointCount(); ++i) EXPECT_EQ(o->GetCurrent()[i].y, before[i].y) << i;
  // The next frame makes up for the time: two sub-steps.
  sets[0]->Update(0.75f * kSheetFrame + 0.25f * kSheetFrame);
  EXPECT_EQ(o->GetSubSteps(), steps + 1);
}

TEST_F(ClothSheetTest, AllFixedSheetFollowsTheSkeletonWithoutSprings) {
  // With a single row every point is fixed, so there is nothing for a spring to act on.
  fx::McSheetGrid g = Grid(4, 1);
  orgl::CClothObject* o = MakeSheet(g);
  ASSERT_NE(o, nullptr);
  EXPECT_EQ(o->GetFixedCount(), o->GetPointCount());
  EXPECT_EQ(o->GetBendCount() + o->GetShearCount() + o->GetAnchorCount(), 0u);
  for (int frame = 0; frame < 5; ++frame) {
    pose.matrices[0] = ::test::Translation(2.0f * frame, 3.0f * frame, -1.0f * frame);
    sets[0]->Update(kSheetFrame);
    for (u32 i = 0; i < o->GetPointCount(); ++i) {
      // Points rest 5 apart and the joint moves 2 a frame: point 2 in frame 3 is at 10 + 6 = 16.
      EXPECT_NEAR(o->GetCurrent()[i].x, 5.0f * i + 2.0f * frame, 1e-3f);
      EXPECT_NEAR(o->GetCurrent()[i].y, 3.0f * frame, 1e-3f);
      EXPECT_NEAR(o->GetCurrent()[i].z, -1.0f * frame, 1e-3f);
    }
  }
}

TEST_F(ClothSheetTest, SheetWithoutSkinListKeepsItsFixedPointsAtRest) {
  fx::McSheetGrid g = Grid(3, 3);
  g.skinList = 40;  // no such list
  orgl::CClothObject* o = MakeSheet(g);
  ASSERT_NE(o, nullptr);
  // The skin joint moves by 10, yet without a skin list the fixed points must stay at y = 0.
  pose.matrices[0] = ::test::Translation(0, 10, 0);
  for (int frame = 0; frame < 3; ++frame) sets[0]->Update(kSheetFrame);
  for (u32 i = 0; i < o->GetFixedCount(); ++i) {
    EXPECT_NEAR(o->GetCurrent()[i].x, 5.0f * i, 1e-5f);
    EXPECT_NEAR(o->GetCurrent()[i].y, 0, 1e-5f);
  }
}

TEST_F(ClothSheetTest, WarpSettlesToTheRestPoseBeforeTheFramesOwnStep) {
  orgl::CClothObject* o = MakeSheet(Grid(3, 4));
  ASSERT_NE(o, nullptr);
  // Wind across the sheet pushes it out of its plane, so that a later return to z = 0 proves
  // something.
  sets[0]->SetVectorAll({0, 0, 800, 0});
  for (int frame = 0; frame < 30; ++frame) sets[0]->Update(kSheetFrame);
  const u32 last = o->GetPointCount() - 1;
  ASSERT_GT(std::fabs(o->GetCurrent()[last].z), 1.0f);  // blown out of the rest plane
  // The wind must be off before the warp, or the settled sheet would not lie in the plane z = 0.
  sets[0]->SetVectorAll({0, 0, 0, 0});
  sets[0]->SetWarpCheckAll(true);
  sets[0]->SetWarpLimitsAll(10, 10);
  // Root and skin joint jump together, far beyond the limit of 10, so the sheet is carried along
  // without being stretched.
  pose.matrices[1] = ::test::Translation(5000, 0, 0);
  pose.matrices[0] = ::test::Translation(5000, 0, 0);
  const u32 steps = o->GetSubSteps();
  sets[0]->Update(kSheetFrame);
  EXPECT_GT(o->GetSubSteps(), steps);  // the frame's own step ran after the settle
  EXPECT_FALSE(o->GetFlags() & orgl::kClothSettling);
  for (u32 i = o->GetFixedCount(); i < o->GetPointCount(); ++i)
    EXPECT_NEAR(o->GetCurrent()[i].z, 0, 0.05f) << i;  // one step from rest
  for (u32 i = 0; i <= last; ++i) EXPECT_EQ(o->GetVelocities()[i].z, 0) << i;
}

TEST_F(ClothSheetTest, SheetSettlesWithStrandEdgesWithinTheStretchLimit) {
  fx::McSheetGrid g = Grid(5, 6);
  g.turbulence = 0.5f;
  orgl::CClothObject* o = MakeSheet(g);
  ASSERT_NE(o, nullptr);
  sets[0]->SetVectorAll({300, 0, 500, 0});
  for (int frame = 0; frame < 240; ++frame) {
    // Swings the fixed row up to 20 units to each side, which with the wind and turbulence loads
    // the springs in changing directions.
    pose.matrices[0] = ::test::Translation(20 * std::sin(frame * 0.1f), 0, 0);
    sets[0]->Update(kSheetFrame);
  }
  const orgl::S_FLOAT_VECTOR4* x = o->GetCurrent();
  for (u32 r = 0; r < g.height; ++r)
    for (u32 c = 0; c < g.width; ++c) {
      const u32 i = r * g.width + c;
      ASSERT_TRUE(std::isfinite(x[i].x) && std::isfinite(x[i].y) && std::isfinite(x[i].z));
      // The last column has no right neighbour and the last row none below; 0 passes the limit
      // check.
      const f32 right = c + 1 < g.width ? Distance(x[i], x[i + 1]) : 0;
      const f32 down = r + 1 < g.height ? Distance(x[i], x[i + g.width]) : 0;
      // The rest spacing is 5 and the allowed excess a tenth, so an edge may reach 5.5 plus the
      // tolerance.
      EXPECT_LE(right, 5 * 1.1f + 1e-3f) << i;
      EXPECT_LE(down, 5 * 1.1f + 1e-3f) << i;
    }
}

TEST_F(ClothSheetTest, DoubleBufferedSheetStepsFromSnapshotsLikeTheLiveOne) {
  orgl::CClothObject* live = MakeSheet(Grid(3, 3), 0);
  orgl::CClothObject* buffered = MakeSheet(Grid(3, 3), 1);
  ASSERT_NE(live, nullptr);
  ASSERT_NE(buffered, nullptr);
  for (int frame = 0; frame < 10; ++frame) {
    pose.matrices[0] = ::test::Translation(static_cast<f32>(frame), 0, 0);
    sets[0]->Update(kSheetFrame);
    // The live sheet reads the pose, while the snapshot is captured from the binding's matrices,
    // so the pose must be copied there first. Joint j sits at joints[j + 1].
    joints[1] = pose.matrices[0];  // joint 0 in the binding's matrices
    joints[2] = pose.matrices[1];
    sets[1]->CaptureSnapshots(0);
    sets[1]->UpdateBuffered(0, kSheetFrame);
  }
  for (u32 i = 0; i < live->GetPointCount(); ++i) {
    EXPECT_NEAR(live->GetCurrent()[i].x, buffered->GetCurrent()[i].x, 1e-3f) << i;
    EXPECT_NEAR(live->GetCurrent()[i].y, buffered->GetCurrent()[i].y, 1e-3f) << i;
  }
}

// A model's sets take their sheets' springs from the layouts its first set
// left on the model data: built once, the same bytes as built alone.
TEST_F(ClothSheetTest, EverySetOfAModelSharesTheSpringsItsFirstSetBuilt) {
  const orgl::CClothObject* first = MakeSheet(Grid(4, 4));
  ASSERT_NE(first, nullptr);
  const orgl::CModelData* data = binding.modelData;
  const orgl::CModelData::IDerivedData* kept = data->GetDerivedData();
  ASSERT_NE(kept, nullptr);
  orgl::CClothObjectSet* twin = MakeBufferedTwin();
  ASSERT_NE(twin, nullptr);
  // The same pointer after a second set means that the layouts were reused and not rebuilt.
  EXPECT_EQ(data->GetDerivedData(), kept) << "built once";
  // Built directly from the record, this layout is independent of the kept one and serves as the
  // reference.
  const orgl::ClothSheetLayout alone = orgl::CClothObject::BuildLayout(data->GetNodeSets().items[0], data);
  ASSERT_TRUE(alone.valid);
  for (const orgl::CClothObject* o : {first, static_cast<const orgl::CClothObject*>(twin->GetCloth(0))}) {
    ASSERT_NE(o, nullptr);
    // The counts are asserted before the bytes are compared, so memcmp stays within both arrays.
    ASSERT_EQ(o->GetBendCount(), alone.bend.size());
    ASSERT_EQ(o->GetShearCount(), alone.shear.size());
    ASSERT_EQ(o->GetAnchorCount(), alone.anchor.size());
    EXPECT_EQ(std::memcmp(o->GetBendSprings(), alone.bend.data(), alone.bend.size() * sizeof alone.bend[0]), 0);
    EXPECT_EQ(std::memcmp(o->GetShearSprings(), alone.shear.data(), alone.shear.size() * sizeof alone.shear[0]), 0);
    EXPECT_EQ(std::memcmp(o->GetAnchorSprings(), alone.anchor.data(), alone.anchor.size() * sizeof alone.anchor[0]),
              0);
  }
}

}  // namespace
