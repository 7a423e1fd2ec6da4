// The river over its FFT tile (whose workers run under every test here).
#include "engine/environment/river.h"
#include "engine/environment/ocean_shader.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "engine/gfx/buffer.h"
#include "engine/gfx/declaration.h"
#include "engine/gfx/gfx_test_support.h"
#include "engine/gfx/tex_context.h"
#include "engine/scene/camera.h"
#include "engine/shader/shader_state_manager.h"
#include "engine/shader/shader_test_fixture.h"

namespace test {
namespace {

using orgl::CRiver;
using orgl::S_FLOAT_VECTOR4;

// Holds one river at a time. Make overwrites the pointer without releasing it, so a test that
// builds a second river calls ReleaseObjects first, which also nulls the pointer so that a later
// release does nothing.
class RiverTest : public talv::testing::GfxTest {
 protected:
  void ReleaseObjects() override {
    if (river) orgl::ReleaseResourceRef(river);
    river = nullptr;
  }
  // Builds a 16 by 16 river with a ring of three streams. The defaults suit tests that don't care
  // about levels or distance; `scratch` switches the scratch allocator between the test heap and
  // null, so both ways through creation can be run. The result is null on a refusal, and the
  // fixture then has nothing to release.
  CRiver* Make(const std::vector<S_FLOAT_VECTOR4>& points, u32 levels = 3, f32 distance = 10000.0f,
               f32 tile = 1000.0f, bool scratch = true) {
    const orgl::S_PD_OCEAN_INIT_PARAMS params = {3, 4, 0, nullptr};
    river = CRiver::CreateRiver(device, nullptr, 16, 16, tile, tile, 100.0f, levels, distance, 3, params,
                                points.data(), static_cast<u32>(points.size()), scratch ? Heap() : nullptr, nullptr);
    return river;
  }
  CRiver* river = nullptr;
};

// With two points the natural spline has no bend: the square and cubic coefficients are zero and b
// is the plain difference of the points, here (1000, 20, 0). Halfway along, y is 5 + 20 * 0.5 =
// 15, and the width runs linearly from 800 to 600, giving 700.
TEST_F(RiverTest, TwoPointsGiveAStraightSegment) {
  ASSERT_NE(Make({{0, 5, 0, 800}, {1000, 25, 0, 600}}), nullptr);
  for (u32 k = 0; k < 3; ++k) {
    EXPECT_EQ(river->CoefficientsC(0)[k], 0.0f);
    EXPECT_EQ(river->CoefficientsD(0)[k], 0.0f);
  }
  EXPECT_FLOAT_EQ(river->CoefficientsB(0)[0], 1000.0f);
  EXPECT_FLOAT_EQ(river->CoefficientsB(0)[1], 20.0f);
  const S_FLOAT_VECTOR4 mid = river->Evaluate(0, 0.5f);
  EXPECT_FLOAT_EQ(mid.x, 500.0f);
  EXPECT_FLOAT_EQ(mid.y, 15.0f);
  EXPECT_FLOAT_EQ(river->Width(0, 0.5f), 700.0f);
  EXPECT_GE(river->GetCapacity(), 125u);
}

// The z values swing through 0, 300, -200 and 0, so the chords on either side of a join have quite
// different slopes. Matching tangents there can only come from solving the segments together, not
// from joining straight pieces.
TEST_F(RiverTest, SplinePassesThroughEveryPointWithSmoothJoins) {
  ASSERT_NE(Make({{0, 0, 0, 500}, {1000, 40, 300, 500}, {2000, 0, -200, 500}, {3000, 80, 0, 500}}), nullptr);
  for (u32 i = 0; i < 3; ++i) {
    const S_FLOAT_VECTOR4 end = river->Evaluate(i, 1.0f), next = river->Evaluate(i + 1, 0.0f);
    EXPECT_NEAR(end.x, next.x, 1e-2f);
    EXPECT_NEAR(end.z, next.z, 1e-2f);
    if (i < 2) {
      const S_FLOAT_VECTOR4 t0 = river->Tangent(i, 1.0f), t1 = river->Tangent(i + 1, 0.0f);
      EXPECT_NEAR(t0.z, t1.z, 1e-2f);
    }
  }
  // Natural ends: no curvature at the first and last points.
  EXPECT_EQ(river->CoefficientsC(0)[2], 0.0f);
}

// The first segment rises by 30 and counts as flat; the second rises by 360 and keeps its sampled
// height range. Without the extra height, waves on level water could leave a thin box and the
// segment would be culled while still in sight.
TEST_F(RiverTest, FlatSegmentsGetABoxAHundredTaller) {
  ASSERT_NE(Make({{0, 10, 0, 400}, {1000, 40, 0, 600}, {2000, 400, 0, 600}}), nullptr);
  const orgl::SBoundingBox& flat = river->GetSegmentBox(0);
  // The natural spline overshoots a little; the box is the samples' range + 100.
  EXPECT_GT(flat.max.y - flat.min.y, 100.0f);
  // The points differ by 30 in height, so 30 + 100 = 130 is the plain result; the bound of 160
  // leaves another 30 for the spline's overshoot.
  EXPECT_LT(flat.max.y - flat.min.y, 100.0f + 60.0f);
  // Sideways the box takes the wider end of the segment, 600, adds a tenth and halves it: 330 to
  // each side of the centre line.
  EXPECT_NEAR(flat.max.z, 600.0f * 1.1f * 0.5f, 1e-2f);
  const orgl::SBoundingBox& steep = river->GetSegmentBox(1);
  EXPECT_NEAR(steep.max.y, 400.0f, 1.0f);  // no widening for a steep segment
}

// Capacity is the larger of two needs. A distance of 8000 over tiles of 1000 gives 8, hence 5 * 8
// * 8 = 320 records although there is one segment. In the second river the distance is only 100,
// so the 200 segments made by 201 points or fewer decide the size.
TEST_F(RiverTest, CapacityCoversTheViewDistanceAndEverySegment) {
  ASSERT_NE(Make({{0, 0, 0, 400}, {1000, 0, 0, 400}}, 3, 8000.0f, 1000.0f), nullptr);
  EXPECT_EQ(river->GetCapacity(), 5u * 8 * 8);
  ReleaseObjects();
  std::vector<S_FLOAT_VECTOR4> many;
  for (u32 i = 0; i < 200; ++i) many.push_back({i * 500.0f, 0.0f, 0.0f, 300.0f});
  ASSERT_NE(Make(many, 3, 100.0f, 1000.0f), nullptr);
  EXPECT_EQ(river->GetCapacity(), 200u);
}

// The surface is the spline's height plus the water level plus the tile's wave height: 100 + 7 + 0
// = 107. The y passed in is replaced by the result, so the -3 of the first point must not show up
// in it.
TEST_F(RiverTest, HeightQueriesFollowTheSplineAndFailPastTheEnd) {
  ASSERT_NE(Make({{0, 100, 0, 1000}, {1000, 100, 0, 1000}, {2000, 100, 0, 1000}}), nullptr);
  river->fWaterLevel = 7.0f;
  river->Update(1.0f / 60);  // zero wind: a flat tile
  S_FLOAT_VECTOR4 p = {600.0f, -3.0f, 120.0f, 1.0f};
  EXPECT_NEAR(river->GetHeight(&p), 107.0f, 1e-3f);
  EXPECT_NEAR(p.y, 107.0f, 1e-3f);
  orgl::S_RIVER_COORDINATES rc;
  ASSERT_TRUE(river->FindRiverCoordinates({600.0f, 0.0f, 120.0f, 1.0f}, &rc));
  EXPECT_EQ(rc.segment, 0u);
  EXPECT_NEAR(rc.t, 0.6f, 1e-2f);
  // The offset across is measured against half the width: 120 / 500 = 0.24, positive towards +z
  // for a river that runs along +x. The tolerances on t and s are much wider than float rounding,
  // as the position on the curve is only found approximately.
  EXPECT_NEAR(rc.s, 120.0f / 500.0f, 2e-2f);

  S_FLOAT_VECTOR4 n = {};
  S_FLOAT_VECTOR4 q = {1500.0f, 0.0f, -200.0f, 1.0f};
  EXPECT_TRUE(river->GetSurfaceHeightAndNormal(&q, &n));
  EXPECT_NEAR(q.y, 107.0f, 1e-3f);
  EXPECT_NEAR(n.y, 1.0f, 1e-3f);

  // One point lies 300 past the last control point, the other 5000 to the side where the bank is
  // 500 away. Both must fail, and a failed query still writes y = 0. GetHeight's return of 0 is
  // also a possible real height, so a caller that must tell them apart needs the bool queries.
  for (S_FLOAT_VECTOR4 outside : {S_FLOAT_VECTOR4{2300.0f, 50.0f, 0.0f, 1.0f},
                                  S_FLOAT_VECTOR4{1000.0f, 50.0f, 5000.0f, 1.0f}}) {
    EXPECT_EQ(river->GetHeight(&outside), 0.0f);
    EXPECT_EQ(outside.y, 0.0f);
    // The query before has already left y at 0; a nonzero value here shows that GetSurfaceHeight
    // clears it itself.
    outside.y = 9.0f;
    EXPECT_FALSE(river->GetSurfaceHeight(&outside));
    EXPECT_EQ(outside.y, 0.0f);
  }
}

// Wind changes by length and angle rather than by component. The start (300, 400) has length 500,
// and a fade to zero over one second removes 500 per second while keeping the direction (0.6,
// 0.8). A zero target has no direction of its own, so the old one has to hold until the end.
TEST_F(RiverTest, ZeroLengthWindTargetIsReachedByStepsAndSnaps) {
  ASSERT_NE(Make({{0, 0, 0, 500}, {1000, 0, 0, 500}}), nullptr);
  const S_FLOAT_VECTOR4 wind = {300.0f, 0.0f, 400.0f, 0.0f};
  river->SetWaveParameters(&wind, 30.0f, 1.0f, 1.0f, 980.0f, true);
  EXPECT_EQ(river->GetTileWind().x, 0.0f) << "immediate changes wait for the next update";
  river->Update(0.1f);
  EXPECT_EQ(river->GetTileWind().x, 300.0f);
  EXPECT_EQ(river->GetTileWind().z, 400.0f);

  river->SetTransitionTime(1.0f);
  const S_FLOAT_VECTOR4 calm = {0.0f, 0.0f, 0.0f, 0.0f};
  river->SetWaveParameters(&calm, 30.0f, 1.0f, 1.0f, 980.0f, false);
  river->Update(0.25f);
  EXPECT_NEAR(river->GetTileWind().x, 225.0f, 1e-2f);  // length 500 - 125
  EXPECT_NEAR(river->GetTileWind().z, 300.0f, 1e-2f);
  // Another half second takes 250 off the remaining 375, leaving a length of 125 and x = 125 * 0.6
  // = 75.
  river->Update(0.5f);
  EXPECT_NEAR(river->GetTileWind().x, 75.0f, 1e-2f);
  river->Update(0.5f);  // would pass zero: snaps
  // Exact comparison on purpose: the step of 250 is larger than the 125 left, and the wind has to
  // land on the target instead of turning round to -125.
  EXPECT_EQ(river->GetTileWind().x, 0.0f);
  EXPECT_EQ(river->GetTileWind().z, 0.0f);
}

// Both calls pass the same wind, so only the height is in transition: 0 to 60 over two seconds, 30
// after the first. The wind must be nonzero, or there would be no waves to measure at the end.
TEST_F(RiverTest, TimedWaveHeightStepsAndTheWavesGrow) {
  ASSERT_NE(Make({{0, 0, 0, 500}, {1000, 0, 0, 500}}), nullptr);
  const S_FLOAT_VECTOR4 wind = {600.0f, 0.0f, 200.0f, 0.0f};
  river->SetWaveParameters(&wind, 0.0f, 1.0f, 1.0f, 980.0f, true);
  river->Update(0.1f);
  river->SetTransitionTime(2.0f);
  river->SetWaveParameters(&wind, 60.0f, 1.0f, 1.0f, 980.0f, false);
  river->Update(1.0f);
  EXPECT_NEAR(river->GetTile()->fWaveHeight, 30.0f, 1e-3f);
  // One more second completes the change; the extra updates check that the height stays at exactly
  // 60 and doesn't run on past its target.
  for (u32 k = 0; k < 3; ++k) river->Update(1.0f);
  EXPECT_EQ(river->GetTile()->fWaveHeight, 60.0f);
  EXPECT_GT(river->GetMaxWaveAmplitude(), 0.0f);
}

// A threshold is the level times the step plus half the longest size: 3000 + 500 = 3500 and 6000 +
// 500 = 6500. The half size is there because depth is taken at a segment's middle.
TEST_F(RiverTest, LevelsFollowTheThresholds) {
  ASSERT_NE(Make({{0, 0, 0, 500}, {1000, 0, 0, 500}}, 3, 9000.0f, 1000.0f), nullptr);
  // step 3000; the longest of segment and tile sizes is 1000.
  EXPECT_EQ(river->GetThreshold(0), 0.0f);
  EXPECT_FLOAT_EQ(river->GetThreshold(1), 3500.0f);
  EXPECT_FLOAT_EQ(river->GetThreshold(2), 6500.0f);
  EXPECT_EQ(river->LevelForDepth(100.0f), 0u);
  EXPECT_EQ(river->LevelForDepth(3600.0f), 1u);
  // Depths past the last threshold stay at the coarsest level, so the result is usable as an index
  // into the three levels.
  EXPECT_EQ(river->LevelForDepth(1e6f), 2u);
  // Rivers draw the c = a lists of the river variant.
  const orgl::S_WATER_INDEX_RANGE* list = river->ListFor(1, 2);
  EXPECT_EQ(list->count, orgl::CountIndices(16, 16, 1, 2, 1, orgl::kWaterIndexRiver));
}

// The midpoints fall into levels 1, 1, 1 and 2. Segment 2 is the one at the change, so its far
// edge is stitched to level 2; a mismatch there would open cracks. The last segment has no
// successor and uses its own level twice.
TEST_F(RiverTest, SegmentsPickTheirLevelsAndTheLastKeepsItsOwnFarEdge) {
  std::vector<S_FLOAT_VECTOR4> points;
  for (u32 i = 0; i < 5; ++i) points.push_back({i * 1000.0f, 0.0f, 0.0f, 600.0f});
  ASSERT_NE(Make(points, 3, 9000.0f, 1000.0f), nullptr);
  orgl::CCamera camera;
  // Midpoint depths 3600, 4600, 5600, 6600 against thresholds 3500 and 6500.
  camera.SetupAndUpdate({-3100.0f, 300.0f, 0.0f, 1.0f}, {0.0f, 300.0f, 0.0f, 1.0f}, {0, 1, 0, 0}, 0.0f, 1.0f, 10.0f,
                        100000.0f, 1.5f, 0.0f);
  // ChooseSegmentLists is given no array size, so the caller must provide room for the river's
  // whole capacity.
  std::vector<orgl::S_RIVER_SEGMENT_RECORD> records(river->GetCapacity());
  EXPECT_EQ(river->ChooseSegmentLists(camera, records.data()), 4u);
  EXPECT_EQ(river->GetSegmentList(0), river->ListFor(1, 1));
  EXPECT_EQ(river->GetSegmentList(2), river->ListFor(1, 2));
  EXPECT_EQ(river->GetSegmentList(3), river->ListFor(2, 2));
  // All four segments are visible here, so record 3 belongs to segment 3; the index field carries
  // the segment's number for the shader.
  EXPECT_EQ(records[3].index, 3.0f);
  EXPECT_EQ(records[3].start[0], 3000.0f);
  EXPECT_EQ(records[3].gravity[1], -9.8f);
  EXPECT_EQ(records[3].endWidth, 600.0f);

  // Looking away: nothing is drawn.
  camera.SetupAndUpdate({-3100.0f, 300.0f, 0.0f, 1.0f}, {-6000.0f, 300.0f, 0.0f, 1.0f}, {0, 1, 0, 0}, 0.0f, 1.0f,
                        10.0f, 100000.0f, 1.5f, 0.0f);
  EXPECT_EQ(river->ChooseSegmentLists(camera, records.data()), 0u);
  // A segment out of view has its list reset to null, so the choice from the earlier camera can't
  // be drawn again.
  EXPECT_EQ(river->GetSegmentList(3), nullptr);
}

// Turning the coordinates on adds an eleventh element, read from stream 2, and turning them off
// goes back to ten. Asking twice for the same state succeeds without further work. The loop
// repeats this with and without a scratch allocator.
TEST_F(RiverTest, VertexUvStreamTogglesTheDeclaration) {
  for (const bool scratch : {true, false}) {
    ASSERT_NE(Make({{0, 0, 0, 500}, {1000, 0, 0, 500}}, 3, 10000.0f, 1000.0f, scratch), nullptr);
    orgl::S_VERTEX_ELEMENT elements[32];
    EXPECT_EQ(river->GetDeclaration()->GetElements(elements), 10u);
    EXPECT_EQ(river->EnableVertexUV(1, scratch ? Heap() : nullptr, nullptr), 1);
    EXPECT_TRUE(river->HasVertexUV());
    EXPECT_EQ(river->GetDeclaration()->GetElements(elements), 11u);
    EXPECT_EQ(elements[10].stream, 2u);
    EXPECT_EQ(river->EnableVertexUV(1, nullptr, nullptr), 1);  // already there
    EXPECT_EQ(river->EnableVertexUV(0, nullptr, nullptr), 1);
    EXPECT_FALSE(river->HasVertexUV());
    EXPECT_EQ(river->GetDeclaration()->GetElements(elements), 10u);
    ReleaseObjects();
  }
}

// The ring starts at slot 0 and Update moves on before it fills, so the first data lands in slot
// 1. With no wind the grid is flat and its values can be checked exactly.
TEST_F(RiverTest, UpdateFillsTheRingWithTheGridAndItsCoordinates) {
  ASSERT_NE(Make({{0, 0, 0, 500}, {1000, 0, 0, 500}}), nullptr);
  river->Update(0.1f);
  const u32 slot = river->GetRingSlot();
  EXPECT_EQ(slot, 1u);
  auto* vertices = static_cast<const orgl::S_RIVER_VERTEX*>(river->GetRingStream(slot)->Lock(orgl::kLockRead));
  ASSERT_NE(vertices, nullptr);
  // 16 cells need 17 samples, and a border vertex on each side makes 19 per row. A vertex is found
  // at row * 19 + column.
  const u32 w = 19;
  EXPECT_EQ(vertices[0].u, 0.0f);
  EXPECT_EQ(vertices[0].v, -8.0f / 16);  // row 0 and the half-shift of (16 + 1) >> 1
  // Column 9 is sample 8 once the border is taken off, so u = 8 / 16 = 0.5; row 5 is sample 4, so
  // v = (4 - 8) / 16 = -0.25.
  EXPECT_EQ(vertices[5 * w + 9].u, 8.0f / 16);
  EXPECT_EQ(vertices[5 * w + 9].v, (4.0f - 8.0f) / 16);
  // The border repeats the coordinate of the edge beside it: column 18 would be 17 / 16 but is
  // held at 1, just as column 0 is held at 0.
  EXPECT_EQ(vertices[18 * w + 18].u, 1.0f);
  // Border vertices hang 10 below the surface as a skirt that hides gaps between neighbouring
  // tiles; the inner vertex checked next stays at 0.
  EXPECT_EQ(vertices[5 * w + 0].grid.y, -10.0f);
  EXPECT_EQ(vertices[5 * w + 9].grid.y, 0.0f);
  river->GetRingStream(slot)->Unlock();
}

TEST_F(RiverTest, CreationRefusesMissingPointsAndBadSizes) {
  const std::vector<S_FLOAT_VECTOR4> none;
  EXPECT_EQ(Make(none), nullptr);
  EXPECT_EQ(Make({{0, 0, 0, 500}, {1000, 0, 0, 500}}, 6), nullptr);  // 16 samples cannot hold 6 levels
  EXPECT_EQ(Make({{0, 0, 0, 500}, {1000, 0, 0, 500}}, 3, 1e30f), nullptr);
}

}  // namespace
}  // namespace test

namespace test {
namespace {

// Adds a river to the shader fixture, released through the ReleaseMore hook. RiverShaderTest
// builds on it and uses the same pointer.
class RiverDrawTest : public talv::testing::ShaderObjectTest {
 protected:
  void ReleaseMore() override {
    if (river) orgl::ReleaseResourceRef(river);
    river = nullptr;
  }
  orgl::CRiver* river = nullptr;
};

TEST_F(RiverDrawTest, DrawsOneStripPerVisibleSegment) {
  auto* shader = static_cast<orgl::CDX11RiverShader*>(Make<orgl::CDX11RiverShader>(talv::testing::SimpleSpec()));
  ASSERT_NE(shader, nullptr);
  std::vector<orgl::S_FLOAT_VECTOR4> points;
  for (u32 i = 0; i < 5; ++i) points.push_back({i * 1000.0f, 0.0f, 0.0f, 600.0f});
  const orgl::S_PD_OCEAN_INIT_PARAMS params = {3, 4, 0, nullptr};
  river = orgl::CRiver::CreateRiver(device, nullptr, 16, 16, 1000.0f, 1000.0f, 100.0f, 3, 9000.0f, 3, params,
                                    points.data(), 5, nullptr, nullptr);
  ASSERT_NE(river, nullptr);
  // With coordinates on, the draw has to bind the additional stream as well.
  ASSERT_EQ(river->EnableVertexUV(1, nullptr, nullptr), 1);
  river->Update(0.1f);
  orgl::CCamera camera;
  camera.SetupAndUpdate({-3100.0f, 300.0f, 0.0f, 1.0f}, {0.0f, 300.0f, 0.0f, 1.0f}, {0, 1, 0, 0}, 0.0f, 1.0f, 10.0f,
                        100000.0f, 1.5f, 0.0f);
  device->SetBlendEnable(0, true);
  orgl::S_FLOAT_VECTOR4* bone = manager->m_storage->l2w;
  // Filled with a value that can't pass for an identity matrix, so the check after the draw proves
  // that Draw wrote the bone itself.
  for (u32 r = 0; r < 3; ++r) bone[r] = {7, 7, 7, 7};
  const std::vector<std::string> log = Record([&] { EXPECT_TRUE(river->Draw(shader, &camera)); });
  EXPECT_EQ(Count(log, "DrawIndexed "), 4u);
  for (u32 r = 0; r < 3; ++r)
    for (u32 c = 0; c < 4; ++c) EXPECT_EQ((&bone[r].x)[c], r == c ? 1.0f : 0.0f) << "the grid is in world space";
  // The camera looks straight along +x, so its normalised horizontal direction is (1, 0).
  EXPECT_FLOAT_EQ(shader->m_ownTable->Slot(orgl::eRS_CAMERA_DIR_XZ).value.floats[0], 1.0f)
      << "the water constants were applied";
  EXPECT_TRUE(device->GetBlendEnable(0)) << "blending comes back after the draw";

  camera.SetupAndUpdate({-3100.0f, 300.0f, 0.0f, 1.0f}, {-6000.0f, 300.0f, 0.0f, 1.0f}, {0, 1, 0, 0}, 0.0f, 1.0f,
                        10.0f, 100000.0f, 1.5f, 0.0f);
  // Nothing in view is still a success: Draw returns true and issues no indexed draws.
  const std::vector<std::string> away = Record([&] { EXPECT_TRUE(river->Draw(shader, &camera)); });
  EXPECT_EQ(Count(away, "DrawIndexed "), 0u);
  // Back to the slot of the first draw: its stream is rewritten only after
  // the fence of that draw has passed.
  for (u32 k = 0; k < 3; ++k) river->Update(0.1f);
}

// Skinning state is shared between draws, so values left by a skinned model would distort the
// river. Setting up a pass must clear them even when no segment follows, because the state is set
// per pass and not per segment.
TEST_F(RiverDrawTest, PassesDrawUnskinnedEvenWithNoSegmentInView) {
  talv::fixtures::ShaderFileSpec spec = talv::testing::SimpleSpec();
  spec.stateCounts[orgl::CShader::eSB_SKINNING] = 1;
  auto* shader = static_cast<orgl::CDX11RiverShader*>(Make<orgl::CDX11RiverShader>(spec));
  ASSERT_NE(shader, nullptr);
  const orgl::S_FLOAT_VECTOR4 points[] = {{0, 0, 0, 600}, {1000, 0, 0, 600}};
  const orgl::S_PD_OCEAN_INIT_PARAMS params = {3, 4, 0, nullptr};
  river = orgl::CRiver::CreateRiver(device, nullptr, 16, 16, 1000.0f, 1000.0f, 100.0f, 3, 9000.0f, 3, params, points,
                                    2, nullptr, nullptr);
  ASSERT_NE(river, nullptr);
  river->Update(0.1f);
  orgl::CCamera camera;
  camera.SetupAndUpdate({-3100.0f, 300.0f, 0.0f, 1.0f}, {-6000.0f, 300.0f, 0.0f, 1.0f}, {0, 1, 0, 0}, 0.0f, 1.0f,
                        10.0f, 100000.0f, 1.5f, 0.0f);
  // A skinned draw before the river.
  orgl::CShaderParameterTable* scene = manager->GetTable(orgl::eST_SCENE);
  manager->SetSkinInfluences(2);
  // Nonzero on purpose, so that the zeros expected after the draw can only come from the river's
  // own pass.
  scene->SetShaderConstantFloat(orgl::eSS_MATRIX_INDEX, 1.0f);
  const std::vector<std::string> log = Record([&] { EXPECT_TRUE(river->Draw(shader, &camera)); });
  EXPECT_EQ(Count(log, "DrawIndexed "), 0u);
  EXPECT_EQ(scene->Slot(orgl::eSS_BONE_LOOP).value.words[0], 0u);
  EXPECT_EQ(scene->Slot(orgl::eSS_MATRIX_INDEX).value.floats[0], 0.0f);
  for (u32 k = 0; k < 3; ++k) river->Update(0.1f);  // round the ring past the draw's fence
}

}  // namespace
}  // namespace test

namespace test {
namespace {

class RiverShaderTest : public RiverDrawTest {
 protected:
  void SetUp() override {
    RiverDrawTest::SetUp();
    // A fatal assertion in the base SetUp only returns from that function, so the failure has to
    // be tested here before the device is used.
    if (HasFatalFailure()) return;
    const orgl::S_FLOAT_VECTOR4 points[] = {{0, 0, 0, 600}, {1000, 0, 0, 600}};
    const orgl::S_PD_OCEAN_INIT_PARAMS params = {3, 4, 0, nullptr};
    river = orgl::CRiver::CreateRiver(device, nullptr, 16, 16, 1000.0f, 1000.0f, 100.0f, 3, 9000.0f, 3, params,
                                      points, 2, nullptr, nullptr);
    ASSERT_NE(river, nullptr);
    // The view runs from (0, -400) to (300, 0) in the horizontal plane: (300, 400) over its length
    // of 500 gives the direction (0.6, 0.8) that a test below expects.
    camera.SetupAndUpdate({0.0f, 300.0f, -400.0f, 1.0f}, {300.0f, 0.0f, 0.0f, 1.0f}, {0, 1, 0, 0}, 0.0f, 1.0f, 10.0f,
                          100000.0f, 1.5f, 0.0f);
  }
  // The pointer leads into the shader's own table, so one fetched once shows the new values after
  // each later ApplyWaterShader.
  const f32* Floats(orgl::CShader* s, u32 slot) { return s->m_ownTable->Slot(slot).value.floats; }
  orgl::CCamera camera;
};

TEST_F(RiverShaderTest, NormalMapFlagChoosesTheSurfaceNormalScale) {
  auto* shader = static_cast<orgl::CDX11RiverShader*>(Make<orgl::CDX11RiverShader>(talv::testing::SimpleSpec()));
  ASSERT_NE(shader, nullptr);
  orgl::CDX11TexContext* normals = device->CreateTexContext(1);
  ASSERT_NE(normals, nullptr);
  resources.push_back(normals);
  river->SetTexture(orgl::eOCEAN_NORMAL_MAPS, normals);
  river->m_normalMapScaleX = 250.0f;
  river->m_normalMapScaleZ = 500.0f;
  river->m_normalMapOffsetX = 50.0f;
  river->m_surfaceNormalMap = 1;
  ASSERT_TRUE(orgl::ApplyWaterShader(shader, river, &camera));
  const f32* scale = Floats(shader, orgl::eRS_SURFACE_NORMAL_UV_SCALE);
  const f32* offset = Floats(shader, orgl::eRS_SURFACE_NORMAL_UV_OFFSET);
  EXPECT_FLOAT_EQ(scale[0], 1.0f / 250.0f);
  // The first entry is per world unit, 1 / 250; the fourth is per tile, 1000 / 500 = 2.
  EXPECT_FLOAT_EQ(scale[3], 1000.0f / 500.0f);
  // The offset is divided by the map's scale: 50 / 250 = 0.2.
  EXPECT_FLOAT_EQ(offset[0], 0.2f);
  EXPECT_FLOAT_EQ(Floats(shader, orgl::eRS_TILE_SIZE_XZ)[0], 1000.0f);

  river->m_surfaceNormalMap = 0;
  // Had the offset been applied it would now read 100 / 250 = 0.4. Seeing 0.2 shows that the slot
  // isn't written while the flag is off, whereas the scale is set to zero.
  river->m_normalMapOffsetX = 100.0f;
  for (u32 frame = 0; frame < 2; ++frame) {
    ASSERT_TRUE(orgl::ApplyWaterShader(shader, river, &camera));
    for (u32 i = 0; i < 4; ++i) EXPECT_EQ(scale[i], 0.0f);
    EXPECT_FLOAT_EQ(offset[0], 0.2f) << "no normal offset without the flag";
  }
  // The horizontal view direction and the inverse river scale.
  const f32* direction = Floats(shader, orgl::eRS_CAMERA_DIR_XZ);
  EXPECT_FLOAT_EQ(direction[0], 0.6f);
  EXPECT_FLOAT_EQ(direction[1], 0.8f);
  EXPECT_FLOAT_EQ(direction[3], river->fWaterLevel);
  // Straight down there is no horizontal direction; calm water has no wave term.
  camera.SetupAndUpdate({0.0f, 300.0f, 0.0f, 1.0f}, {0.0f, 0.0f, 0.0f, 1.0f}, {0, 0, 1, 0}, 0.0f, 1.0f, 10.0f,
                        100000.0f, 1.5f, 0.0f);
  river->GetTile()->SetWaveHeight(0.0f);
  ASSERT_TRUE(orgl::ApplyWaterShader(shader, river, &camera));
  // The horizontal part of the view has zero length here; the result must be zero and not the NaN
  // of a division by it.
  EXPECT_EQ(direction[0], 0.0f);
  EXPECT_EQ(direction[1], 0.0f);
  EXPECT_EQ(Floats(shader, orgl::eRS_WAVE_PARAM)[0], 0.0f);
}

TEST_F(RiverShaderTest, SurfaceListFillsTheEntryAfterTheHeightMask) {
  auto* shader = static_cast<orgl::CPhysicallyBasedRiverShader*>(
      Make<orgl::CPhysicallyBasedRiverShader>(talv::testing::SimpleSpec()));
  ASSERT_NE(shader, nullptr);
  orgl::CDX11TexContext* surface = device->CreateTexContext(2);
  ASSERT_NE(surface, nullptr);
  resources.push_back(surface);
  // The texture slots are compared with this block's address, so it has to outlive the pass.
  orgl::S_TEXTURE_BINDING block;
  surface->SetSlot(1, &block);
  // Index 1 picks the entry filled above. The size along x gives a scale of 1000 / 400 = 2.5
  // repeats per tile.
  river->SetSurfaceTexture(surface, 1, 400.0f, 800.0f);
  ASSERT_TRUE(orgl::ApplyWaterShader(shader, river, &camera));
  EXPECT_FLOAT_EQ(Floats(shader, orgl::eRS_SURFACE_UV_SCALE)[2], 1000.0f / 400.0f);
  ASSERT_TRUE(shader->Begin());
  ASSERT_TRUE(shader->BeginPass(0));
  shader->CommitChanges();
  const u32 b = shader->GetTextureBase();
  EXPECT_EQ(shader->m_textureSlots[b + orgl::COceanShader::eOT_SURFACE], &block);
  // No normal map was set on this river, so its slot must stay empty and not pick up the surface
  // texture.
  EXPECT_EQ(shader->m_textureSlots[b + orgl::COceanShader::eOT_NORMAL_MAP], nullptr);
  shader->EndPass();
  shader->End();
  river->SetSurfaceTexture(nullptr, -1, 400.0f, 800.0f);
}

}  // namespace
}  // namespace test
