/*
 * Drives a COrbitCamera by hand, one Update or UpdateStickControl call at a time, and compares
 * eye, target, angles and distance with values worked out from the camera's rules. The fixture
 * starts its tests from a known view with centred sticks, so a test sets up just what it changes.
 * Stick state, axis options, pad reader and place table are globals: SetUp resets the first three,
 * and a test that installs a place table removes it itself. The last test goes through
 * CMapRenderer to check that the renderer steps the same camera and rebuilds its view.
 */
#include "game/render/orbit_camera.h"

#include <gtest/gtest.h>

#include <cmath>

#include "game/data/game_options.h"
#include "game/render/map_renderer.h"

namespace test::orbit_camera_tests {

using orgl::S_FLOAT_VECTOR4;

constexpr f32 kDeg = 0.017453292f;
constexpr f32 kPi = 3.1415927f;

// What ReadPad returns: left x, left y, right x, right y. It is a global because the reader is a
// plain function pointer and cannot carry state of its own.
S_FLOAT_VECTOR4 s_pad{0.0f, 0.0f, 0.0f, 0.0f};
S_FLOAT_VECTOR4 ReadPad() { return s_pad; }

// Leaves w out. The tests compare the result with exactly 0 to show that a step did not touch the
// point.
f32 Gap(const S_FLOAT_VECTOR4& a, const S_FLOAT_VECTOR4& b) {
  return std::sqrt((a.x - b.x) * (a.x - b.x) + (a.y - b.y) * (a.y - b.y) + (a.z - b.z) * (a.z - b.z));
}

void ExpectFinite(const COrbitCamera& c) {
  for (f32 v : {c.eye.x, c.eye.y, c.eye.z, c.target.x, c.target.y, c.target.z, c.GetYaw(), c.GetPitch()})
    EXPECT_TRUE(std::isfinite(v));
}

class OrbitCameraTest : public ::testing::Test {
 protected:
  void SetUp() override {
    s_pad = {0.0f, 0.0f, 0.0f, 0.0f};
    SetMapPadReader(ReadPad);
    // With both option words at 0 the stick signs are the same at the start of each fixture test;
    // SticksPanAndTurn then sets the second one to reverse the turn.
    g_GameOptions.m_player144[0] = 0;
    g_GameOptions.m_player146[0] = 0;
    m_camera.Setup(CMapRenderer::kSetupEye, CMapRenderer::kSetupTarget, 10.0f, 40000.0f, COrbitCamera::kFieldOfView,
                   0.0f, 1.7777778f);
    // Distance -1 keeps what Setup derived and time 0 jumps. The point (1000, 0, 1000) lies inside
    // the pan limits, so a pan from here is not clamped at once.
    m_camera.SetOrbitTarget({1000.0f, 0.0f, 1000.0f, 1.0f}, -1.0f, 0.0f);
  }
  // The reader is global too and would otherwise outlive the fixture.
  void TearDown() override { SetMapPadReader(nullptr); }
  COrbitCamera m_camera;
};

// The distance runs linearly from 175 at -10 degrees to 425 at -80. At -30 degrees the factor is
// 20 / 70 = 0.2857, which gives 175 + 250 * 0.2857 = 246.43.
TEST_F(OrbitCameraTest, SetAnglesLimitsPitchAndDerivesDistance) {
  struct Case {
    f32 pitch, storedPitch, distance;
  } const cases[] = {
      {0.0f, -0.17453292f, 175.0f},           // flattest view
      {-2.0f, -1.3962634f, 425.0f},           // steepest view
      {-45.0f * kDeg, -45.0f * kDeg, 300.0f},  // halfway
      {-30.0f * kDeg, -30.0f * kDeg, 246.42879f},
  };
  for (const Case& c : cases) {
    m_camera.SetAngles(0.0f, c.pitch);
    EXPECT_FLOAT_EQ(m_camera.GetPitch(), c.storedPitch) << c.pitch;
    EXPECT_NEAR(m_camera.GetDistance(), c.distance, 1e-3f) << c.pitch;
  }
  // Yaw 0 puts the eye on the +z side, a negative pitch above.
  m_camera.SetAngles(0.0f, -45.0f * kDeg);
  // Distance 300 at 45 degrees splits into 300 * 0.70711 = 212.132 up and the same amount along
  // the ground, which yaw 0 puts entirely on z.
  EXPECT_NEAR(m_camera.eye.x, 1000.0f, 1e-3f);
  EXPECT_NEAR(m_camera.eye.y, 212.13203f, 1e-3f);
  EXPECT_NEAR(m_camera.eye.z, 1212.13203f, 1e-3f);
  EXPECT_FLOAT_EQ(m_camera.eye.w, 1.0f);
  EXPECT_NEAR(m_camera.GetPitchFactor(), 0.5f, 1e-6f);
}

// 3.5 lies above pi and comes back as -2.783. The value -pi itself wraps to +pi, so the lower end
// is not part of the stored range.
TEST_F(OrbitCameraTest, YawWrapsOnce) {
  m_camera.SetAngles(3.5f, -0.5f);
  EXPECT_FLOAT_EQ(m_camera.GetYaw(), 3.5f - 6.2831855f);
  m_camera.SetAngles(-3.1415927f, -0.5f);
  EXPECT_FLOAT_EQ(m_camera.GetYaw(), -3.1415927f + 6.2831855f);
  m_camera.SetAngles(kPi / 2.0f, -0.5f);
  EXPECT_NEAR(m_camera.eye.x - m_camera.target.x, m_camera.GetDistance() * std::cos(-0.5f), 1e-3f);
}

TEST_F(OrbitCameraTest, KeptDistanceTargetJumpMovesEyeAlong) {
  m_camera.SetAngles(0.3f, -0.6f);
  const S_FLOAT_VECTOR4 offset{m_camera.eye.x - m_camera.target.x, m_camera.eye.y - m_camera.target.y,
                               m_camera.eye.z - m_camera.target.z, 0.0f};
  // The w of 0 passed here is deliberate: the stored target has to come out as a point with w 1.
  m_camera.SetOrbitTarget({2000.0f, 50.0f, 1500.0f, 0.0f}, -1.0f, 0.0f);
  EXPECT_FALSE(m_camera.IsMoving());
  EXPECT_FLOAT_EQ(m_camera.target.x, 2000.0f);
  EXPECT_FLOAT_EQ(m_camera.target.w, 1.0f);
  EXPECT_NEAR(m_camera.eye.x - 2000.0f, offset.x, 1e-3f);
  EXPECT_NEAR(m_camera.eye.y - 50.0f, offset.y, 1e-3f);
  EXPECT_NEAR(m_camera.eye.z - 1500.0f, offset.z, 1e-3f);
}

TEST_F(OrbitCameraTest, TargetMoveEasesAndEndsOnItsValues) {
  m_camera.SetAngles(0.0f, -45.0f * kDeg);  // distance 300
  m_camera.SetOrbitTarget({2000.0f, 0.0f, 1000.0f, 1.0f}, 500.0f, 1.0f);
  EXPECT_TRUE(m_camera.IsMoving());
  EXPECT_FLOAT_EQ(m_camera.target.x, 1000.0f);  // nothing moves before the first step
  m_camera.Update(0.5f);
  // The eased move follows a quarter sine wave: half the time gives sin(45 degrees) = 0.7071, so x
  // is 1707.1 and the distance 441.4, well past the midpoint.
  const f32 t = std::sin(0.25f * kPi);
  EXPECT_NEAR(m_camera.target.x, 1000.0f + 1000.0f * t, 1e-2f);
  EXPECT_NEAR(m_camera.GetDistance(), 300.0f + 200.0f * t, 1e-2f);
  m_camera.Update(0.5f);
  EXPECT_FALSE(m_camera.IsMoving());
  EXPECT_FLOAT_EQ(m_camera.target.x, 2000.0f);
  EXPECT_NEAR(m_camera.GetDistance(), 500.0f, 1e-2f);
  // With the distance kept the move runs linearly.
  m_camera.KeepDistance() = 1;
  m_camera.SetOrbitTarget({3000.0f, 0.0f, 1000.0f, 1.0f}, -1.0f, 2.0f);
  m_camera.Update(0.5f);
  // A quarter of the two seconds covers a quarter of the way from 2000 to 3000.
  EXPECT_NEAR(m_camera.target.x, 2250.0f, 1e-2f);
}

TEST_F(OrbitCameraTest, AngleMoveSweepsThroughZeroAndIsNotATargetMove) {
  m_camera.SetAngles(3.0f, -0.5f);
  m_camera.StartAngleMove(-3.0f, -0.5f, 1.0f);
  EXPECT_FALSE(m_camera.IsMoving());
  EXPECT_TRUE(m_camera.IsAngleMoving());
  m_camera.Update(0.5f);
  // The midpoint of 3 and -3 is 0, so the yaw took the long way through 0 and ran linearly; the
  // sine easing of a target move would already be at -1.24.
  EXPECT_NEAR(m_camera.GetYaw(), 0.0f, 1e-5f);
  EXPECT_FALSE(m_camera.IsMoving());
  m_camera.Update(0.5f);
  EXPECT_FALSE(m_camera.IsAngleMoving());
  EXPECT_FLOAT_EQ(m_camera.GetYaw(), -3.0f);
}

TEST_F(OrbitCameraTest, SticksPanAndTurn) {
  m_camera.SetAngles(0.0f, -10.0f * kDeg);  // heading 0, pan factor 2
  m_camera.m_stickControl = 1;
  s_pad = {1.0f, 1.0f, 1.0f, 0.0f};
  const S_FLOAT_VECTOR4 before = m_camera.target;
  m_camera.UpdateStickControl(0.5f);
  // The pan is a step for each call rather than a speed: DegenerateInputsStayFinite gets one with
  // a time step of 0. The turn below does scale with time.
  EXPECT_NEAR(m_camera.target.x, before.x + 2.0f, 1e-3f);
  EXPECT_NEAR(m_camera.target.z, before.z - 2.0f, 1e-3f);  // pushed up: away from the eye
  EXPECT_NEAR(m_camera.GetYaw(), -0.5235988f, 1e-5f);     // 60 degrees a second
  // The horizontal axis option 1 turns the other way.
  g_GameOptions.m_player146[0] = 1;
  s_pad = {0.0f, 0.0f, 1.0f, 0.0f};
  m_camera.UpdateStickControl(0.5f);
  EXPECT_NEAR(m_camera.GetYaw(), 0.0f, 1e-5f);
}

TEST_F(OrbitCameraTest, PanStaysOnTheMapAndClampsAnOutsideTargetAtRest) {
  m_camera.SetOrbitTarget({-100.0f, 0.0f, 2500.0f, 1.0f}, -1.0f, 0.0f);
  m_camera.SetAngles(0.3f, -0.5f);
  // Clamping has to shift the eye by the same amount as the target, or distance and heading would
  // change at the map's edge.
  const S_FLOAT_VECTOR4 offset{m_camera.eye.x - m_camera.target.x, 0.0f, m_camera.eye.z - m_camera.target.z, 0.0f};
  m_camera.m_stickControl = 1;
  m_camera.Update(1.0f / 60.0f);
  EXPECT_FLOAT_EQ(m_camera.target.x, 0.0f);
  EXPECT_FLOAT_EQ(m_camera.target.z, 1900.0f);
  EXPECT_NEAR(m_camera.eye.x - m_camera.target.x, offset.x, 1e-3f);
  EXPECT_NEAR(m_camera.eye.z - m_camera.target.z, offset.z, 1e-3f);
  s_pad = {1.0f, -1.0f, 0.0f, 0.0f};
  for (int i = 0; i < 3000; ++i) m_camera.Update(1.0f / 60.0f);
  EXPECT_GE(m_camera.target.x, 0.0f);
  EXPECT_LE(m_camera.target.x, 3800.0f);
  EXPECT_GE(m_camera.target.z, 200.0f);
  EXPECT_LE(m_camera.target.z, 1900.0f);
}

TEST_F(OrbitCameraTest, KeptDistanceIgnoresSticksAndKeepsDistance) {
  m_camera.SetAngles(0.0f, -0.5f);
  m_camera.SetDistance(1000.0f);
  m_camera.KeepDistance() = 1;
  m_camera.m_stickControl = 1;
  s_pad = {1.0f, 1.0f, 1.0f, 1.0f};
  const S_FLOAT_VECTOR4 eye = m_camera.eye, target = m_camera.target;
  m_camera.Update(0.5f);
  EXPECT_EQ(Gap(m_camera.eye, eye), 0.0f);
  EXPECT_EQ(Gap(m_camera.target, target), 0.0f);
  // Without the keep-distance word this pitch would pull the eye in to about 344.
  m_camera.SetAngles(1.0f, -1.0f);
  EXPECT_NEAR(m_camera.GetDistance(), 1000.0f, 1e-2f);
}

TEST_F(OrbitCameraTest, OverviewAndMapDefault) {
  m_camera.StartOverview(0.0f);
  EXPECT_EQ(m_camera.KeepDistance(), 1u);
  EXPECT_FALSE(m_camera.IsMoving());
  EXPECT_FLOAT_EQ(m_camera.target.x, 1812.5f);
  EXPECT_FLOAT_EQ(m_camera.target.z, 960.0f);
  // 4190 is far outside the 175 to 425 that the pitch alone would give (about 411 at -76 degrees),
  // which is why the overview needs the distance kept.
  EXPECT_NEAR(m_camera.GetDistance(), 4190.0f, 0.05f);
  EXPECT_NEAR(m_camera.GetPitch(), -76.0f * kDeg, 1e-6f);

  // An empty table leaves the target where it is.
  const SMapPlace places[] = {{1200, 30, 900, 0, 0}, {0, 0, 0, 0, 0}};
  // The count decides, not the pointer: with 0 the valid first entry must not be used.
  SetMapPlaceTable(places, 0);
  m_camera.ResetToMapDefault();
  EXPECT_FLOAT_EQ(m_camera.target.x, 1812.5f);
  SetMapPlaceTable(places, 2);
  m_camera.KeepDistance() = 0;
  m_camera.ResetToMapDefault();
  // The table refers to the local array, so it is taken out before the array goes away.
  SetMapPlaceTable(nullptr, 0);
  EXPECT_FLOAT_EQ(m_camera.target.x, 1200.0f);
  EXPECT_FLOAT_EQ(m_camera.target.y, 30.0f);
  EXPECT_FLOAT_EQ(m_camera.target.z, 900.0f);
  EXPECT_NEAR(m_camera.GetDistance(), 246.42879f, 1e-3f);
  EXPECT_FLOAT_EQ(m_camera.GetYaw(), 0.0f);
  EXPECT_FLOAT_EQ(m_camera.GetPitch(), -0.5235988f);
}

TEST_F(OrbitCameraTest, DegenerateInputsStayFinite) {
  // Eye on the target: the direction falls back to +z, the heading to 0.
  m_camera.eye = m_camera.target;
  m_camera.SetDistance(100.0f);
  EXPECT_NEAR(m_camera.eye.z - m_camera.target.z, 100.0f, 1e-3f);
  m_camera.eye = m_camera.target;
  m_camera.m_stickControl = 1;
  s_pad = {1.0f, 0.0f, 0.0f, 0.0f};
  m_camera.UpdateStickControl(0.1f);
  ExpectFinite(m_camera);
  // Straight above the target the heading is 0: stick x pans along +x.
  m_camera.eye = {m_camera.target.x, m_camera.target.y + 300.0f, m_camera.target.z, 1.0f};
  const f32 x = m_camera.target.x;
  // A step of 0 seconds still pans, so this isolates the heading from any turn.
  m_camera.UpdateStickControl(0.0f);
  EXPECT_GT(m_camera.target.x, x);
  // Non-finite angles and steps keep what the camera had.
  const f32 yaw = m_camera.GetYaw(), pitch = m_camera.GetPitch();
  m_camera.SetAngles(NAN, INFINITY);
  EXPECT_FLOAT_EQ(m_camera.GetYaw(), yaw);
  EXPECT_FLOAT_EQ(m_camera.GetPitch(), pitch);
  m_camera.StartAngleMove(1.0f, -1.0f, 1.0f);
  m_camera.Update(NAN);
  ExpectFinite(m_camera);
}

TEST(MapRenderer, SetsTheCameraUpOnTheStartingView) {
  const SMapPlace places[] = {{2520, 15, 1250, 0, 0}};
  SetMapPlaceTable(places, 1);
  UseOrbitCameraForWarMap();
  CMapRenderer renderer;
  // The renderer has its camera by now; clearing the factory keeps the choice from reaching
  // renderers built later.
  SetMapCameraFactory(nullptr);
  renderer.GetCameraRig().Setup(CMapRenderer::kSetupEye, CMapRenderer::kSetupTarget, 10.0f, 40000.0f,
                                COrbitCamera::kFieldOfView, 0.0f, 1.7777778f);
  SetMapPlaceTable(nullptr, 0);
  COrbitCamera* camera = GetMapOrbitCamera(&renderer);
  // ASSERT rather than EXPECT, because the lines below dereference the pointer.
  ASSERT_NE(camera, nullptr);
  EXPECT_FLOAT_EQ(camera->fieldOfView, COrbitCamera::kFieldOfView);
  EXPECT_NEAR(camera->GetDistance(), 246.42879f, 1e-3f);
  camera->OrbitTo({1000.0f, 0.0f, 1000.0f, 1.0f}, 0.5f);
  renderer.AdvanceCamera(0.5f);
  EXPECT_FALSE(camera->IsMoving());
  EXPECT_FLOAT_EQ(camera->target.x, 1000.0f);
  EXPECT_EQ(camera->viewDirty, 0);
  // The rebuilt view puts the target straight ahead: depth along the view.
  orgl::S_FLOAT_VECTOR4 clip;
  // A target in the middle of the picture has clip x and y of 0 before the divide by w, whatever
  // its depth.
  Vec4Transform(&clip, &camera->viewProjection, &camera->target);
  EXPECT_NEAR(clip.x, 0.0f, 1e-2f);
  EXPECT_NEAR(clip.y, 0.0f, 1e-2f);
}

}  // namespace test::orbit_camera_tests
