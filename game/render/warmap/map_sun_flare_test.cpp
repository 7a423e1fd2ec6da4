/*
 * Checks the flare at two levels: placement, fading, visibility and vertex positions against
 * hand-worked numbers, then the commands that Draw records on a test device. The first fixture
 * supplies a light, a picker and a camera with a trivial projection, so that screen points can be
 * worked out on paper. The device fixture reads the recorded log instead. Both work on the global
 * visibility counter, which has to be put back to 0 so that no test inherits a value.
 */
#include "game/render/warmap/map_sun_flare.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "engine/gfx/stream_test_support.h"
#include "game/data/fake_file_source.h"
#include "tools/fixtures/texture_file.h"

namespace {

using orgl::S_FLOAT_VECTOR4;

// Answers each ray with `blocked` and keeps the last one, so tests can check where a ray went and
// also that none was cast.
class CCountingPicker final : public IMapTerrainPicker {
 public:
  bool IsRayBlocked(const S_FLOAT_VECTOR4& origin, const S_FLOAT_VECTOR4& direction) override {
    ++calls;
    lastOrigin = origin;
    lastDirection = direction;
    return blocked;
  }
  bool blocked = false;
  u32 calls = 0;
  S_FLOAT_VECTOR4 lastOrigin{}, lastDirection{};
};

// A camera looking along +z from `eye`: clip = (r.x, r.y, r.z, r.z) with r
// the point relative to the eye; the target `distance` ahead.
orgl::S_CAMERA CameraAlongZ(const S_FLOAT_VECTOR4& eye, f32 distance) {
  orgl::S_CAMERA camera{};
  camera.eye = eye;
  camera.target = {eye.x, eye.y, eye.z + distance, 1.0f};
  // Points multiply from the left as row vectors, so w becomes z - eye.z. `distance` touches only
  // the target, so it changes the zoom and not the projection.
  camera.viewProjection = {{{1, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, 1, 1}, {-eye.x, -eye.y, -eye.z, -eye.z}}};
  return camera;
}

// Index 0 is the lowest byte, which is where PackColour puts red.
u8 Channel(u32 colour, u32 index) { return static_cast<u8>(colour >> (8 * index)); }

class MapSunFlareTest : public ::testing::Test {
 protected:
  void SetUp() override {
    g_flareVisibility = 0;
    light = orgl::CSceneContext::Create(1, &heap);
    ASSERT_NE(light, nullptr);
    // Light travelling towards -z and down: the sun stands out at +z.
    const S_FLOAT_VECTOR4 record[2] = {{0.0f, -1.0f, -1.0f, 0.0f}, {1, 1, 1, 1}};
    light->SetLights0(1, record);
    view.mainLights = light;
    view.picker = &picker;
    // The view points at the member, so assigning `camera` later changes what the flare sees.
    view.camera = &camera;
    // Has to come before the camera is set up, because the eye is placed relative to the sun.
    // Update itself does not read the camera.
    flare.Update(view);  // clear weather: intensity stays 1
    const S_FLOAT_VECTOR4& sun = flare.GetSunPosition();
    // The eye level with the sun and left of it by half its depth, so the
    // sun shows halfway to the right edge (1440, 540).
    const f32 depth = 2000.0f;
    // Seen from the eye the sun is at (1000, 0, 2000), so x / w = 0.5 and the screen x is 0.75 x
    // 1920 = 1440. The target distance of 10 is under the near zoom limit, which gives full scale.
    camera = CameraAlongZ({sun.x - 0.5f * depth, sun.y, sun.z - depth, 1.0f}, 10.0f);
  }
  void TearDown() override {
    light->Destroy();
    g_flareVisibility = 0;
  }

  CTestHeap heap;
  orgl::CSceneContext* light = nullptr;
  CCountingPicker picker;
  orgl::S_CAMERA camera{};
  SMapSunFlareView view;
  CMapSunFlare flare;
};

TEST_F(MapSunFlareTest, TheSunStandsFarOutWhereTheMainLightComesFrom) {
  const f32 flat = 5000.0f * std::cos(0.05235988f), rise = 5000.0f * std::sin(0.05235988f);
  const S_FLOAT_VECTOR4& sun = flare.GetSunPosition();
  EXPECT_NEAR(sun.x, 1920.0f, 1e-3f);
  EXPECT_NEAR(sun.y, rise, 1e-3f);
  EXPECT_NEAR(sun.z, 960.0f + flat, 1e-2f);
  EXPECT_EQ(sun.w, 1.0f);

  // Light travelling along +x puts the sun on the -x side, about 4993 from the new map middle at
  // (50, 25).
  const S_FLOAT_VECTOR4 sideways[2] = {{1.0f, -1.0f, 0.0f, 0.0f}, {1, 1, 1, 1}};
  light->SetLights0(1, sideways);
  view.mapWidth = 100.0f;
  view.mapDepth = 50.0f;
  flare.Update(view);
  EXPECT_NEAR(flare.GetSunPosition().x, 50.0f - flat, 1e-2f);
  EXPECT_NEAR(flare.GetSunPosition().z, 25.0f, 1e-3f);
}

TEST_F(MapSunFlareTest, WeatherFadesTheFlareAndFreezesTheSun) {
  view.dominantWeather = 2;
  const f32 expected[] = {0.75f, 0.5f, 0.25f, 0.0f};
  for (f32 e : expected) {
    flare.Update(view);
    EXPECT_EQ(flare.GetIntensity(), e);
  }
  const S_FLOAT_VECTOR4 before = flare.GetSunPosition();
  const S_FLOAT_VECTOR4 sideways[2] = {{1.0f, -1.0f, 0.0f, 0.0f}, {1, 1, 1, 1}};
  light->SetLights0(1, sideways);
  flare.Update(view);
  EXPECT_EQ(flare.GetIntensity(), 0.0f);
  EXPECT_EQ(flare.GetSunPosition().x, before.x);  // no longer recomputed
  // At intensity 0 nothing is drawn and the visibility is left alone.
  g_flareVisibility = 85;
  // The null context does not matter here: Draw leaves on the zero intensity first.
  flare.Draw(view, nullptr);
  EXPECT_EQ(g_flareVisibility, 85);
  EXPECT_EQ(picker.calls, 0u);
  // A clear sky, but a sun state of 3, also fades it.
  view.dominantWeather = 0;
  view.sunState = 3;
  // Set back to 1 by hand so that a single step down shows. A state of 3 is the first that fades;
  // 2 still counts as clear and brings the step back.
  flare.SetIntensity(1.0f);
  flare.Update(view);
  EXPECT_EQ(flare.GetIntensity(), 0.75f);
  view.sunState = 2;
  flare.Update(view);
  EXPECT_EQ(flare.GetIntensity(), 1.0f);
}

TEST_F(MapSunFlareTest, VisibilityRisesInViewAndFallsBehindTerrainOrOutOfView) {
  // The tenth step reaches 170 and the eleventh shows the cap.
  for (i32 frame = 1; frame <= 11; ++frame) flare.UpdateVisibility(view);
  EXPECT_EQ(g_flareVisibility, 170);
  // The ray aims from the eye below the sun's height / 0.6.
  const S_FLOAT_VECTOR4& sun = flare.GetSunPosition();
  EXPECT_EQ(picker.lastOrigin.x, camera.eye.x);
  EXPECT_NEAR(picker.lastDirection.x, sun.x - camera.eye.x, 1e-3f);
  // The eye is level with the sun, so the expected y is 261.7 / 0.6 - 261.7, about 174.5 upwards.
  EXPECT_NEAR(picker.lastDirection.y, sun.y / 0.6f - camera.eye.y, 1e-3f);
  EXPECT_NEAR(picker.lastDirection.z, sun.z - camera.eye.z, 1e-3f);

  picker.blocked = true;
  flare.UpdateVisibility(view);
  EXPECT_EQ(g_flareVisibility, 153);
  picker.blocked = false;

  // Behind the camera: ten frames to fade out, and no ray is cast.
  g_flareVisibility = 170;
  // The eye is 100 past the sun and looks away from it, so w = -100 and no x can lie between -w
  // and w.
  camera = CameraAlongZ({sun.x, sun.y, sun.z + 100.0f, 1.0f}, 10.0f);
  const u32 calls = picker.calls;
  for (i32 frame = 1; frame <= 10; ++frame) {
    flare.UpdateVisibility(view);
    EXPECT_EQ(g_flareVisibility, 170 - 17 * frame);
  }
  // One step more than needed, to show that the counter stops at 0.
  flare.UpdateVisibility(view);
  EXPECT_EQ(g_flareVisibility, 0);
  EXPECT_EQ(picker.calls, calls);

  // Above the widened vertical range: 0.8 y beyond w.
  camera = CameraAlongZ({sun.x, sun.y - 1300.0f, sun.z - 1000.0f, 1.0f}, 10.0f);
  // One step above zero, so a single fall is enough to see. Here y = 1300 and w = 1000, and 0.8 x
  // 1300 = 1040 is out of range.
  g_flareVisibility = 17;
  flare.UpdateVisibility(view);
  EXPECT_EQ(g_flareVisibility, 0);
  // Now 0.8 x 1200 = 960 is within w, although y itself is still past the screen's edge.
  camera = CameraAlongZ({sun.x, sun.y - 1200.0f, sun.z - 1000.0f, 1.0f}, 10.0f);
  flare.UpdateVisibility(view);
  EXPECT_EQ(g_flareVisibility, 17);
}

TEST_F(MapSunFlareTest, HaloAndGhostRowShrinkAsTheCameraZoomsOut) {
  // BuildGeometry reads the counter without stepping it, so full visibility is set by hand.
  g_flareVisibility = 170;
  const struct {
    f32 distance, rowEndX, scale;
  } cases[] = {
      {10.0f, 480.0f, 1.0f},    // below 24: E at twice the sun-to-centre distance
      {362.0f, 864.0f, 0.43f},  // 362 and beyond: 1.2 times
      {5000.0f, 864.0f, 0.43f},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.distance);
    // Moving only the target leaves the projection alone: the sun's screen point must stay put
    // while the row and the scale change.
    camera.target = {camera.eye.x, camera.eye.y, camera.eye.z + c.distance, 1.0f};
    ASSERT_TRUE(flare.BuildGeometry(view));
    EXPECT_NEAR(flare.GetSunScreen().x, 1440.0f, 1e-2f);
    EXPECT_NEAR(flare.GetSunScreen().y, 540.0f, 1e-2f);
    EXPECT_NEAR(flare.GetRowEnd().x, c.rowEndX, 1e-2f);
    EXPECT_NEAR(flare.GetRowEnd().y, 540.0f, 1e-2f);

    const orgl::S_2D_VERTEX* halo = flare.GetHaloVertices();
    const f32 outerX = 0.15f * c.rowEndX + 0.85f * 1440.0f, innerX = 0.05f * c.rowEndX + 0.95f * 1440.0f;
    // Even halo vertices lie on the outer circle and odd ones on the inner.
    EXPECT_NEAR(halo[0].x, outerX + 900.0f * c.scale, 1e-2f);
    EXPECT_NEAR(halo[1].x, innerX + 450.0f * c.scale, 1e-2f);
    EXPECT_NEAR(halo[36].y, 540.0f + 900.0f * c.scale * std::sin(18 * 6.2831855f / 72), 1e-2f);  // a quarter round
    // Vertex 145 is the inner one of the closing pair, i = 72, so u = 72 x 0.125 = 9.
    EXPECT_EQ(halo[145].u, 9.0f);
    EXPECT_EQ(halo[145].v, 1.0f);
    EXPECT_EQ(Channel(halo[0].colour, 0), 255);
    // ToByte truncates, so a rounding error can land one below the exact value; hence the
    // tolerance of 1.
    EXPECT_NEAR(Channel(halo[0].colour, 3), 42, 1);

    // Ghost 0 at the sun, ghost 9 at the row's end; squares turned a quarter.
    const orgl::S_2D_VERTEX* ghosts = flare.GetGhostVertices();
    // Half the sides of the first and last squares: 0.1 x 0.5 x 36 = 1.8 and 0.4 x 0.5 x 36 = 7.2.
    const f32 first = 1.8f * c.scale, last = 7.2f * c.scale;
    // The row runs straight left, so the turn is -90 degrees and the corner (-s, -s) lands at (-s,
    // +s). Vertices 0 and 5 of a ghost are opposite corners.
    EXPECT_NEAR(ghosts[0].x, 1440.0f - first, 1e-2f);
    EXPECT_NEAR(ghosts[0].y, 540.0f + first, 1e-2f);
    EXPECT_NEAR(ghosts[5].x, 1440.0f + first, 1e-2f);
    EXPECT_NEAR(ghosts[5].y, 540.0f - first, 1e-2f);
    // Six vertices a ghost, so 54 is the first of ghost 9.
    EXPECT_NEAR(ghosts[54].x, c.rowEndX - last, 1e-2f);
    EXPECT_NEAR(ghosts[54].y, 540.0f + last, 1e-2f);
    EXPECT_NEAR(Channel(ghosts[0].colour, 0), 165, 1);
    EXPECT_NEAR(Channel(ghosts[0].colour, 1), 90, 1);
    EXPECT_NEAR(Channel(ghosts[0].colour, 3), 24, 1);
    // The middle ghosts are the brightest: (min(x, 1 - x) x 72 + 24) / 255.
    EXPECT_NEAR(Channel(ghosts[6 * 4].colour, 3), 4.0f / 9 * 72 + 24, 1);
    // Ghost 9 (x = 1) between the 0.4 and 1.1 colours.
    EXPECT_NEAR(Channel(ghosts[54].colour, 0), 165 - 70 * 6.0f / 7, 1);
    EXPECT_NEAR(Channel(ghosts[54].colour, 2), 90 + 20 * 6.0f / 7, 1);
  }
  // Half the visibility halves the alpha; none draws nothing.
  g_flareVisibility = 85;
  ASSERT_TRUE(flare.BuildGeometry(view));
  EXPECT_NEAR(Channel(flare.GetHaloVertices()[0].colour, 3), 21, 1);
  g_flareVisibility = 0;
  EXPECT_FALSE(flare.BuildGeometry(view));
}

class MapSunFlareDeviceTest : public talv::testing::StreamTest {
 protected:
  // Release nulls the flare's pointers, so its destructor afterwards has nothing left to give
  // back.
  void ReleaseStreamObjects() override { flare.Release(); }
  CGameDataTestEnvironment env;
  CMapSunFlare flare;
};

// The views bound for the halo and the ghosts, in order ("null": none).
std::vector<std::string> FlareDrawViews(const std::vector<std::string>& log) {
  std::vector<std::string> views;
  // rfind with position 0 matches only at the start of the line. The view is the text after the
  // last space.
  for (const std::string& line : log)
    if (line.rfind("SetTextureSampler", 0) == 0) views.push_back(line.substr(line.rfind(' ') + 1));
  return views;
}

TEST_F(MapSunFlareDeviceTest, DrawsTheHaloStripAndTheGhostListUntexturedWithoutAFile) {
  ASSERT_TRUE(flare.Initialize(device));
  EXPECT_EQ(flare.GetTextures(), nullptr);  // the texture file is missing
  EXPECT_EQ(env.source.TakeReads(), (std::vector<u32>{kMapSunFlareTextureFile}));

  CTestHeap heap;
  orgl::CSceneContext* light = orgl::CSceneContext::Create(1, &heap);
  ASSERT_NE(light, nullptr);
  const S_FLOAT_VECTOR4 record[2] = {{0.0f, -1.0f, -1.0f, 0.0f}, {1, 1, 1, 1}};
  light->SetLights0(1, record);
  SMapSunFlareView view;
  view.mainLights = light;
  flare.Update(view);
  const S_FLOAT_VECTOR4& sun = flare.GetSunPosition();
  // The sun is at (500, 0, 2000) from the eye, well inside the view.
  const orgl::S_CAMERA camera = CameraAlongZ({sun.x - 500.0f, sun.y, sun.z - 2000.0f, 1.0f}, 100.0f);
  view.camera = &camera;
  // One step below the cap, so the single Draw must bring it to 170. The view has no picker, so
  // the sun counts as unblocked.
  g_flareVisibility = 153;

  const u32* from = device->GetWritePointer();
  flare.Draw(view, device);
  EXPECT_EQ(g_flareVisibility, 170);
  const std::vector<std::string> log = LogSince(from);
  std::vector<std::string> draws, blends;
  for (const std::string& line : log) {
    // Searching from 16 passes over the 15-letter name and the space behind it and finds the space
    // after the buffer argument, which is thereby left out of the comparison.
    if (line.rfind("Draw2DStreamset", 0) == 0) draws.push_back(line.substr(line.find(' ', 16)));
    if (line.rfind("SetBlendFunction", 0) == 0) blends.push_back(line);
  }
  // The halo goes first with 2 x 73 vertices, then the ghosts with 6 x 10.
  EXPECT_EQ(draws, (std::vector<std::string>{" 0 146", " 0 60"}));
  ASSERT_EQ(blends.size(), 2u);
  // to_string writes decimal, so the log is searched for the decimal form of the blend values.
  EXPECT_NE(blends[0].find(std::to_string(0x114400)), std::string::npos);
  EXPECT_NE(blends[1].find(std::to_string(0x554400)), std::string::npos);
  light->Destroy();
  // This fixture does not reset the global counter itself.
  g_flareVisibility = 0;
}

TEST_F(MapSunFlareDeviceTest, AFileOfTwoTexturesDrawsTheGhostsUntextured) {
  talv::fixtures::GtFile file;
  // Two textures fill slots 0 and 1. The halo takes slot 1, while the ghosts want slot 2 and get
  // null.
  for (u32 i = 0; i < 2; ++i) file.textures.push_back(talv::fixtures::GtPlain(2, 2, 1));
  env.source.Set(kMapSunFlareTextureFile, talv::fixtures::WriteTextureFile(file));
  ASSERT_TRUE(flare.Initialize(device));
  ASSERT_NE(flare.GetTextures(), nullptr);
  EXPECT_EQ(env.fileHeap.CountUsedBlocks(), 0u);  // the file went back

  CTestHeap heap;
  orgl::CSceneContext* light = orgl::CSceneContext::Create(1, &heap);
  ASSERT_NE(light, nullptr);
  const S_FLOAT_VECTOR4 record[2] = {{0.0f, -1.0f, -1.0f, 0.0f}, {1, 1, 1, 1}};
  light->SetLights0(1, record);
  SMapSunFlareView view;
  view.mainLights = light;
  flare.Update(view);
  const S_FLOAT_VECTOR4& sun = flare.GetSunPosition();
  const orgl::S_CAMERA camera = CameraAlongZ({sun.x - 500.0f, sun.y, sun.z - 2000.0f, 1.0f}, 100.0f);
  view.camera = &camera;
  g_flareVisibility = 170;
  const u32* from = device->GetWritePointer();
  flare.Draw(view, device);
  const std::vector<std::string> views = FlareDrawViews(LogSince(from));
  ASSERT_EQ(views.size(), 2u);
  EXPECT_NE(views[0], "null");  // the halo: texture 1
  EXPECT_EQ(views[1], "null");  // no texture 2: the ghosts go untextured
  light->Destroy();
  g_flareVisibility = 0;
}

}  // namespace
