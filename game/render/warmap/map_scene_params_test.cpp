#include "game/render/warmap/map_scene_params.h"

#include <gtest/gtest.h>

#include <cmath>

#include "engine/gfx/gfx_test_support.h"
#include "engine/gfx/tex_context.h"
#include "game/data/fake_file_source.h"
#include "tools/fixtures/texture_file.h"

namespace {

orgl::S_CAMERA CameraAt(f32 distance) {
  orgl::S_CAMERA camera{};
  camera.target = {100.0f, 0.0f, 50.0f, 1.0f};
  camera.eye = {100.0f, distance, 50.0f, 1.0f};
  return camera;
}

TEST(MapSceneParams, ThePatternFadesWithTheCameraDistanceAndComesBack) {
  CMapSceneParams p;
  p.pulseMinimum = 0.2f;
  p.pulseMaximum = 0.6f;
  const orgl::S_CAMERA far = CameraAt(300.0f), near = CameraAt(271.0f);
  // Frame 1 hands the full pulse of phase 0: the middle of the range.
  p.Update(far, nullptr, 0);
  EXPECT_FLOAT_EQ(p.lastPulse, 0.4f);
  for (u32 frame = 2; frame <= 50; ++frame) p.Update(far, nullptr, 0);
  EXPECT_NEAR(p.intensity, 0.0f, 1e-5f) << "0.02 a frame for 50 frames";
  p.Update(far, nullptr, 0);
  EXPECT_EQ(p.intensity, 0.0f);
  p.Update(far, nullptr, 0);
  EXPECT_EQ(p.lastPulse, 0.0f);
  EXPECT_EQ(p.intensity, 0.0f) << "stays faded";

  // At 271 and closer it rises again, a step a frame, up to 1.
  p.Update(near, nullptr, 0);
  EXPECT_EQ(p.lastPulse, 0.0f);  // this frame's pulse takes the intensity before the step
  EXPECT_FLOAT_EQ(p.intensity, 0.02f);
  for (u32 frame = 0; frame < 60; ++frame) p.Update(near, nullptr, 0);
  EXPECT_EQ(p.intensity, 1.0f);
  // The pulse follows the phase: (min + (max - min)(sin(0.1 phase) + 1) / 2) x intensity.
  const f32 phase = p.phase;
  p.Update(near, nullptr, 0);
  EXPECT_NEAR(p.lastPulse, 0.2f + 0.4f * (std::sin(phase * 0.1f) + 1.0f) * 0.5f, 1e-6f);
  EXPECT_NEAR(p.phase, phase + 1.0f / 30.0f, 1e-5f);
}

TEST(MapSceneParams, TheScrollWrapsWithinItsRanges) {
  const orgl::S_CAMERA camera = CameraAt(100.0f);
  for (const f32 speed : {0.8f, 600.0f, 1234.5f}) {
    SCOPED_TRACE(speed);
    CMapSceneParams p;
    p.scrollSpeed = speed;
    f32 lowestV = 0.0f, highestU = 0.0f;
    for (u32 frame = 0; frame < 10000; ++frame) {
      p.Update(camera, nullptr, 0);
      ASSERT_GE(p.scrollU, 0.0f) << frame;
      ASSERT_LT(p.scrollU, 1.0f) << frame;
      ASSERT_GT(p.scrollV, -1.0f) << frame;
      ASSERT_LE(p.scrollV, 0.0f) << frame;
      lowestV = std::min(lowestV, p.scrollV);
      highestU = std::max(highestU, p.scrollU);
    }
    EXPECT_GT(highestU, 0.1f);
    EXPECT_LT(lowestV, -0.1f);
  }
  // One frame at speed 0.8: a sixtieth of the rates.
  CMapSceneParams p;
  p.scrollSpeed = 0.8f;
  p.Update(camera, nullptr, 0);
  EXPECT_FLOAT_EQ(p.scrollU, 0.8f * 0.0125f / 60.0f);
  EXPECT_FLOAT_EQ(p.scrollV, 0.8f * -0.025f / 60.0f);
}

TEST(MapSceneParams, TheProjectorMapsTheWorldOntoThePatternFromAbove) {
  CMapSceneParams p;
  // By hand: the projector sits 100 x |d| back along d = (0.52, 0.68, 0.52);
  // the origin projects to the pattern's centre (0.5, 0.5) plus the scroll,
  // and (100, 0, 0) lies 100 x 0.70711 along the projector's x axis, which
  // the pattern matrix turns round: u = 0.5 + 70.711 / extent.
  const auto apply = [](const orgl::S_FLOAT_MATRIX44& m, f32 x, f32 y, f32 z) {
    orgl::S_FLOAT_VECTOR4 out{};
    const f32 in[4] = {x, y, z, 1.0f};
    f32* o = &out.x;
    for (u32 c = 0; c < 4; ++c) o[c] = in[0] * m.m[0][c] + in[1] * m.m[1][c] + in[2] * m.m[2][c] + in[3] * m.m[3][c];
    return out;
  };
  orgl::S_FLOAT_VECTOR4 origin = apply(p.BuildWorldToPattern(), 0.0f, 0.0f, 0.0f);
  EXPECT_NEAR(origin.x, 0.5f, 1e-5f);
  EXPECT_NEAR(origin.y, 0.5f, 1e-5f);
  EXPECT_NEAR(origin.z, 100.1599f, 1e-3f);
  EXPECT_NEAR(origin.w, 1.0f, 1e-6f);
  EXPECT_NEAR(apply(p.BuildWorldToPattern(), 100.0f, 0.0f, 0.0f).x, 1.20711f, 1e-4f);
  // The scroll moves the pattern; the projection scale widens it.
  p.scrollU = 0.25f;
  p.scrollV = -0.125f;
  p.projectionScale = 2.0f;
  origin = apply(p.BuildWorldToPattern(), 0.0f, 0.0f, 0.0f);
  EXPECT_NEAR(origin.x, 0.75f, 1e-5f);
  EXPECT_NEAR(origin.y, 0.375f, 1e-5f);
  EXPECT_NEAR(apply(p.BuildWorldToPattern(), 100.0f, 0.0f, 0.0f).x, 0.75f + 0.353553f, 1e-4f);
}

class MapSceneParamsLoad : public talv::testing::GfxTest {
 protected:
  void ReleaseObjects() override { params.Release(); }
  CGameDataTestEnvironment env;
  CMapSceneParams params;
};

TEST_F(MapSceneParamsLoad, LoadTakesTheTextureFileAndStartsTheAnimation) {
  params.scrollU = 0.5f;
  params.intensity = 0.25f;
  params.Load(device);  // no file: no texture
  EXPECT_EQ(params.texture, nullptr);
  EXPECT_EQ(params.scrollU, 0.0f);
  EXPECT_EQ(params.intensity, 1.0f);
  EXPECT_FLOAT_EQ(params.scrollSpeed, 0.8f);
  EXPECT_FLOAT_EQ(params.pulseMaximum, 0.1f);
  EXPECT_EQ(params.projectionScale, 1.0f);

  talv::fixtures::GtFile file;
  file.textures.push_back(talv::fixtures::GtPlain(3, 3, 1));
  env.source.Set(kMapPatternFile, talv::fixtures::WriteTextureFile(file));
  params.Load(device);
  ASSERT_NE(params.texture, nullptr);
  ASSERT_NE(params.texture->GetSlot(0), nullptr);
  EXPECT_EQ(params.texture->GetSlot(0)->width, 8u);
  EXPECT_EQ(env.fileHeap.GetUsedSize(), 0u);
  // Bytes that are no texture file leave none.
  env.source.Set(kMapPatternFile, std::vector<u8>(40, 0x33));
  params.Load(device);
  EXPECT_EQ(params.texture, nullptr);
  params.Release();
  EXPECT_EQ(params.texture, nullptr);
}

}  // namespace
