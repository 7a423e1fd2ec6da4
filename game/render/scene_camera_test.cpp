/*
 * Checks which matrices and flags a camera update touches, and which it leaves alone. Most cases
 * start from one default camera, change it through a setter or by writing a field directly, then
 * compare state before and after an unforced Update. Direct writes leave the dirty bytes alone
 * while setters raise them, and the tests rely on that difference.
 */
#include "game/render/scene_camera.h"

#include <gtest/gtest.h>

#include <cstring>

namespace test::scene_camera {

// Bitwise, so stricter than float equality: 0.0 and -0.0 count as different, and a matrix passes
// only if it was left untouched or recomputed identically.
bool SameMatrix(const orgl::S_FLOAT_MATRIX44& a, const orgl::S_FLOAT_MATRIX44& b) {
  return std::memcmp(&a, &b, sizeof(a)) == 0;
}

CSceneCamera DefaultCamera() {
  CSceneCamera camera;
  camera.SetupDefault({0.0f, 100.0f, -500.0f, 1.0f}, {0.0f, 0.0f, 0.0f, 1.0f}, 16.0f / 9.0f);
  return camera;
}

TEST(SceneCameraTest, SetupDefaultGivesTheStandardLens) {
  const CSceneCamera camera = DefaultCamera();
  EXPECT_EQ(camera.nearZ, 64.0f);
  EXPECT_EQ(camera.farZ, 45000.0f);
  EXPECT_EQ(camera.fieldOfView, 0.5235988f);
  EXPECT_EQ(camera.aspect, 16.0f / 9.0f);
  EXPECT_EQ(camera.spare, 0.0f);
  EXPECT_TRUE(camera.WasViewRebuilt());
  EXPECT_EQ(camera.viewDirty, 0);
  EXPECT_EQ(camera.projectionDirty, 0);
  // Basis rows are the view's columns, with no translation left.
  const orgl::S_FLOAT_MATRIX44& basis = camera.GetBasis();
  for (int row = 0; row < 3; ++row) {
    EXPECT_EQ(basis.m[row][3], 0.0f);
    for (int column = 0; column < 3; ++column) EXPECT_EQ(basis.m[row][column], camera.cameraMatrix.m[column][row]);
  }
  EXPECT_EQ(basis.m[3][3], 1.0f);
}

TEST(SceneCameraTest, CleanUpdateRebuildsOnlyProjectionAndProduct) {
  CSceneCamera camera = DefaultCamera();
  // Held by value: GetBasis returns a reference to the live matrix, which would match itself after
  // any update.
  const orgl::S_FLOAT_MATRIX44 basis = camera.GetBasis();
  // A moved eye without the dirty byte: the view must stay as it was.
  camera.eye = {300.0f, 50.0f, 0.0f, 1.0f};
  const orgl::S_FLOAT_MATRIX44 view = camera.view;
  camera.fieldOfView = 1.0f;  // no dirty byte either: the projection is rebuilt regardless
  const orgl::S_FLOAT_MATRIX44 projection = camera.projection;
  camera.Update(false, false);
  EXPECT_TRUE(SameMatrix(camera.view, view));
  EXPECT_TRUE(SameMatrix(camera.GetBasis(), basis));
  EXPECT_FALSE(SameMatrix(camera.projection, projection));
  orgl::S_FLOAT_MATRIX44 product;
  // View times projection, in that order; the bitwise check below needs the same operand order as
  // the camera's own product.
  Mat44Multiply(&product, &camera.view, &camera.projection);
  EXPECT_TRUE(SameMatrix(camera.viewProjection, product));

  // The same eye as above, but SetEye marks the view dirty, so an unforced update now rebuilds
  // view and basis.
  camera.SetEye({300.0f, 50.0f, 0.0f, 1.0f});
  camera.Update(false, false);
  EXPECT_FALSE(SameMatrix(camera.view, view));
  EXPECT_FALSE(SameMatrix(camera.GetBasis(), basis));
}

TEST(SceneCameraTest, EngineAspectIsOverwrittenByTheStoredOne) {
  CSceneCamera camera = DefaultCamera();
  // Changes the engine camera's aspect only; the stored 16:9 stays and the next update writes it
  // back.
  camera.SetAspect(1.0f);
  camera.Update(false, false);
  EXPECT_EQ(camera.aspect, 16.0f / 9.0f);
  EXPECT_EQ(camera.GetStoredAspect(), 16.0f / 9.0f);
}

TEST(SceneCameraTest, HorizontalDistanceIgnoresHeight) {
  CSceneCamera camera;
  // dx = 3 and dz = 4 give sqrt(9 + 16) = 5; the height difference of 100 would show if y were
  // counted.
  camera.SetupDefault({0.0f, 100.0f, 0.0f, 1.0f}, {3.0f, 0.0f, 4.0f, 1.0f}, 1.0f);
  EXPECT_FLOAT_EQ(camera.GetHorizontalDistance(), 5.0f);
  EXPECT_EQ(camera.GetCameraQuery(), 0u);
  camera.SetupDefault({3.0f, 100.0f, 4.0f, 1.0f}, {3.0f, 0.0f, 4.0f, 1.0f}, 1.0f);
  EXPECT_EQ(camera.GetHorizontalDistance(), 0.0f);
}

TEST(SceneCameraTest, CopiesKeepDirtyBytesAndViewRebuilt) {
  CSceneCamera fresh;
  // Cleared first, so the ones expected below can only have come from the copy.
  fresh.viewDirty = 0;
  fresh.projectionDirty = 0;
  CSceneCamera source = DefaultCamera();
  // No Update follows the setters, so both dirty bytes stay raised while the basis and the rebuilt
  // flag still date from the setup.
  source.SetEye({1.0f, 2.0f, 3.0f, 1.0f});
  source.SetClipRange(10.0f, 20.0f);

  const CSceneCamera copied(source);
  CopyCameraParams(&fresh, source);
  for (const CSceneCamera* camera : {&copied, static_cast<const CSceneCamera*>(&fresh)}) {
    EXPECT_EQ(camera->viewDirty, 1);
    EXPECT_EQ(camera->projectionDirty, 1);
    EXPECT_TRUE(camera->WasViewRebuilt());
    EXPECT_EQ(camera->nearZ, 10.0f);
    EXPECT_EQ(camera->GetStoredAspect(), 16.0f / 9.0f);
    EXPECT_TRUE(SameMatrix(camera->GetBasis(), source.GetBasis()));
  }
  CSceneCamera unset;
  EXPECT_FALSE(unset.WasViewRebuilt());
}

}  // namespace test::scene_camera
