/*
 * Checks the stage sky on the shader fixture's device: one test follows a two-view sky from
 * creation through stepping to the recorded draw calls, the other covers refused arguments and a
 * sky without textures. A sky under test is kept in the fixture's member, so ReleaseMore destroys
 * it even when an assertion ends the test early.
 */
#include "game/stage/stage_sky.h"

#include <gtest/gtest.h>

#include <vector>

#include "engine/core/stream.h"
#include "engine/environment/cloud_layers.h"
#include "engine/environment/cloud_particles.h"
#include "engine/environment/sky_shaders.h"
#include "engine/scene/camera.h"
#include "engine/shader/shader_test_fixture.h"
#include "tools/fixtures/sky_sprite_file.h"

namespace test {
namespace {

class StageSkyTest : public talv::testing::ShaderObjectTest {
 protected:
  // Destroy accepts null, so tests that never made a sky need no special case.
  void ReleaseMore() override {
    CStageSky::Destroy(sky);
    sky = nullptr;
  }
  orgl::CDX11Texture* Texture() {
    orgl::CDX11Texture* t = device->CreateTexture(8, 8, 1, 0, 0, 0);
    EXPECT_NE(t, nullptr);
    // Handed to the fixture's resource list instead of being released by the test.
    resources.push_back(t);
    return t;
  }
  CStageSky* sky = nullptr;
};

TEST_F(StageSkyTest, EachViewSkiesAroundItsCameraAndDrawsIt) {
  talv::fixtures::SkySpriteFileSpec stars;
  // Two sprites, which is the count the sprite draw call must show at the end.
  stars.sprites = {{0, 1, 0, 2, 0}, {1, 0, 0, 2, 0}};
  const std::vector<u8> bytes = talv::fixtures::WriteSkySpriteFile(stars);
  orgl::CByteArrayInputStream stream;
  stream.Open(bytes.data(), 0, bytes.size());
  SStageSkyTextures textures;
  textures.plane = Texture();
  textures.circle = Texture();
  textures.particles = Texture();
  textures.sprites = Texture();
  sky = CStageSky::Create(nullptr, device, textures, &stream, 2);
  ASSERT_NE(sky, nullptr);
  EXPECT_EQ(sky->GetPlane(0)->GetVertexStream(), sky->GetPlane(1)->GetVertexStream()) << "clones of one plane";
  // A single triangle strip over 16 x 16 cells takes 16 rows of 2 * 17 indices plus 2 joining
  // indices between neighbouring rows: 544 + 30 = 574.
  EXPECT_EQ(sky->GetPlane(0)->GetIndexCount(), 574u);
  // Two indices for each of 361 columns, the 360 segments with their closing column: 722.
  EXPECT_EQ(sky->GetCircle(1)->GetIndexCount(), 722u);
  EXPECT_EQ(sky->GetClouds(0)->GetCapacity(), 500u);
  EXPECT_EQ(sky->GetList(1)->GetCapacity(), 1500u);
  EXPECT_EQ(sky->GetList(1)->GetBufferCount(), 3u);
  ASSERT_NE(sky->GetSpriteLayer(), nullptr);

  orgl::CCamera camera;
  camera.SetupAndUpdate({1000, 50, 2000, 1}, {1000, 3000, 32000, 1}, {0, 1, 0, 0}, 0.0f, 1.2f, 10.0f, 200000.0f,
                        1.5f, 0.0f);
  manager->m_defaultCamera = camera;
  sky->Advance(0.5f);
  // The sky speed is still 1, so the layer receives the step of 0.5 unscaled and its phase2 moves
  // by half of that.
  EXPECT_FLOAT_EQ(sky->GetSpriteLayer()->phase2, 0.25f);
  sky->UpdateView(0, camera, 1.0f / 60.0f);
  EXPECT_FLOAT_EQ(sky->GetPlane(0)->m_originX, 1000.0f - 32000.0f);
  EXPECT_FLOAT_EQ(sky->GetPlane(0)->m_originZ, 2000.0f - 32000.0f);
  EXPECT_EQ(sky->GetCircle(0)->m_centre.z, 2000.0f);
  EXPECT_EQ(sky->GetClouds(0)->m_settings.centreX, 1000.0f);
  EXPECT_GT(sky->GetList(0)->GetDrawnQuadCount(), 0u);
  // UpdateView(0) writes to the first view alone, so the second plane still has the origin it was
  // created with.
  EXPECT_EQ(sky->GetPlane(1)->m_originX, -32000.0f) << "the other view keeps its own";

  SStageSkyShaders shaders;
  shaders.grid = static_cast<orgl::CGridSurfaceShader*>(Make<orgl::CGridSurfaceShader>(talv::testing::SimpleSpec()));
  shaders.circle = static_cast<orgl::CCloudCircleShader*>(Make<orgl::CCloudCircleShader>(talv::testing::SimpleSpec()));
  shaders.particles =
      static_cast<orgl::CCloudParticleShader*>(Make<orgl::CCloudParticleShader>(talv::testing::SimpleSpec()));
  shaders.sprites = static_cast<orgl::CSkySpriteShader*>(Make<orgl::CSkySpriteShader>(talv::testing::SimpleSpec()));
  const std::vector<std::string> log = Record([&] { sky->DrawView(0, shaders); });
  EXPECT_TRUE(Has(log, "DrawIndexed 4 0 574")) << "the plane";
  EXPECT_TRUE(Has(log, "DrawIndexed 4 0 722")) << "the circle";
  // Six indices for each quad, and only for the quads that UpdateView put in the list.
  EXPECT_TRUE(Has(log, "DrawIndexed 3 0 " + std::to_string(sky->GetList(0)->GetDrawnQuadCount() * 6)));
  EXPECT_TRUE(Has(log, "Draw 0 0 2")) << "the sprites";
}

// The view count must be 1 or 2, so 0 and 3 are the nearest refused values on either side.
TEST_F(StageSkyTest, RefusesViewCountsAndBadSpriteData) {
  SStageSkyTextures textures;
  EXPECT_EQ(CStageSky::Create(nullptr, device, textures, nullptr, 0), nullptr);
  EXPECT_EQ(CStageSky::Create(nullptr, device, textures, nullptr, 3), nullptr);
  const std::vector<u8> junk(40, 0xAB);
  orgl::CByteArrayInputStream stream;
  stream.Open(junk.data(), 0, junk.size());
  // Sprite data that is given but can't be read fails the whole sky, unlike a null stream, which
  // merely leaves the layer out.
  EXPECT_EQ(CStageSky::Create(nullptr, device, textures, &stream, 1), nullptr);
  sky = CStageSky::Create(nullptr, device, textures, nullptr, 1);
  ASSERT_NE(sky, nullptr) << "without textures or sprites: planes and circles still";
  EXPECT_EQ(sky->GetSpriteLayer(), nullptr);
}

}  // namespace
}  // namespace test
