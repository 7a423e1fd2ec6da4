// Light propagation volumes: buffer shapes per step, cascade placement and
// snapping, the grouped clears and the injection pass.
#include "game/effect/lpv.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "engine/gfx/texture.h"
#include "engine/shader/lpv_shaders.h"
#include "engine/shader/shader_test_fixture.h"

namespace test {
namespace {

using ::talv::testing::CLogTarget;

// With a start position of 0, rfind can match only at the beginning of a line, so the prefix
// appearing further along does not count. Log order is kept.
std::vector<std::string> Matching(const std::vector<std::string>& log, const std::string& prefix) {
  std::vector<std::string> out;
  for (const std::string& line : log)
    if (line.rfind(prefix, 0) == 0) out.push_back(line);
  return out;
}

// A view from (eyeX, 5, -20) along +z: the camera's translation undone.
orgl::S_FLOAT_MATRIX44 View(f32 eyeX) { return {{{1, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, 1, 0}, {-eyeX, -5.0f, 20.0f, 1}}}; }

// Owns the renderer and volume a test makes. Tests assign these members directly, so whatever
// exists when an assertion stops the test is still released.
class LpvTest : public ::talv::testing::ShaderObjectTest {
 protected:
  // The volume goes first because the renderer is what destroys it. Either pointer may be null
  // here, when creation failed or the test kept no volume.
  void ReleaseMore() override {
    if (renderer) {
      if (volume) renderer->DestroyVolume(volume);
      orgl::ReleaseResourceRef(renderer);
    }
    volume = nullptr;
    renderer = nullptr;
  }
  // The battle's volume: 32 x 32 x 32, one cascade, features 31.
  void MakeBattleVolume(const u8* single = nullptr) {
    renderer = CLPVRenderer::Create(device, nullptr, single);
    ASSERT_NE(renderer, nullptr);
    volume = renderer->CreateVolume(32, 32, 32, 1, 1.0f, {0, 0, 0, 0}, 31);
    ASSERT_NE(volume, nullptr);
  }

  CLPVRenderer* renderer = nullptr;
  CLPVVolume* volume = nullptr;
};

// Each step's textures are counted over the non-null entries of m_textures, and each one must have
// the expected slices, a width of 32 and one unordered access view.
TEST_F(LpvTest, StepTexturesAndTheirSlices) {
  MakeBattleVolume();
  struct Case {
    u32 step, textures, slices;
    const char* name;
  };
  // Slices are depth times cascades, and three times that for accumulate and propagate: 32 x 1 =
  // 32 against 32 x 3 x 1 = 96. The name belongs to the last non-null texture of the step.
  for (const Case& c : {Case{eLPV_INJECTION, 6, 32, "Injection 2 1"}, Case{eLPV_ACCUMULATE, 2, 96, "Accumulate 1"},
                        Case{eLPV_PROPAGATE, 2, 96, "Propagate 1"}, Case{eLPV_GEOMETRY, 1, 32, "Geometry 0"},
                        Case{eLPV_REFLECT, 1, 32, "Reflect 0"}}) {
    CLPVStepBuffers* s = volume->GetStepBuffers(c.step);
    ASSERT_NE(s, nullptr) << c.step;
    u32 made = 0;
    orgl::CDX11Texture* last = nullptr;
    for (orgl::CDX11Texture* t : s->m_textures)
      if (t) {
        ++made;
        last = t;
        EXPECT_EQ(t->GetArraySize(), c.slices) << c.step;
        EXPECT_EQ(t->m_binding.width, 32u);
        EXPECT_EQ(t->m_uavs.Size(), 1u);
      }
    EXPECT_EQ(made, c.textures) << c.step;
    EXPECT_EQ(last->m_binding.resource->GetDebugName(), c.name);
  }
  // Without features 8 and 16 there is no "Geometry" or "Reflect".
  CLPVVolume* plain = renderer->CreateVolume(8, 8, 4, 2, 1.0f, {0, 0, 0, 0}, 7);
  ASSERT_NE(plain, nullptr);
  EXPECT_EQ(plain->GetStepBuffers(eLPV_GEOMETRY), nullptr);
  // This volume is 4 deep with 2 cascades, so the product is 24.
  EXPECT_EQ(plain->GetStepBuffers(eLPV_ACCUMULATE)->Current()->GetArraySize(), 4u * 3u * 2u);
  renderer->DestroyVolume(plain);
}

// With the flag at 1, a volume 4 deep with 3 cascades keeps all of them only in propagate: 4 x 3 x
// 3 = 36 slices. Accumulate has 4 x 3 = 12, injection and reflect have 4.
TEST_F(LpvTest, SingleCascadeKeepsOneCascadeOutsidePropagate) {
  const u8 single = 1;
  renderer = CLPVRenderer::Create(device, nullptr, &single);
  ASSERT_NE(renderer, nullptr);
  volume = renderer->CreateVolume(8, 8, 4, 3, 2.0f, {0, 0, 0, 0}, 31);
  ASSERT_NE(volume, nullptr);
  EXPECT_EQ(volume->GetStepBuffers(eLPV_INJECTION)->Current()->GetArraySize(), 4u);
  EXPECT_EQ(volume->GetStepBuffers(eLPV_ACCUMULATE)->Current()->GetArraySize(), 12u);
  EXPECT_EQ(volume->GetStepBuffers(eLPV_PROPAGATE)->Current()->GetArraySize(), 36u);
  EXPECT_EQ(volume->GetStepBuffers(eLPV_REFLECT)->Current()->GetArraySize(), 4u);
}

// A width of 0 and one above the 16384 texels Direct3D 11 allows both have to give null. The
// fixture's volume stays null, so only the renderer is left to release.
TEST_F(LpvTest, AFailedVolumeIsDestroyedAndNull) {
  renderer = CLPVRenderer::Create(device, nullptr, nullptr);
  ASSERT_NE(renderer, nullptr);
  EXPECT_EQ(renderer->CreateVolume(0, 32, 32, 1, 1.0f, {0, 0, 0, 0}, 31), nullptr);
  EXPECT_EQ(renderer->CreateVolume(70000, 32, 32, 1, 1.0f, {0, 0, 0, 0}, 31), nullptr);  // no such texture
}

TEST_F(LpvTest, PlacementKeepsSnappedMatricesUnderOneCell) {
  MakeBattleVolume();
  const orgl::S_FLOAT_VECTOR4 extent = {64.0f, 64.0f, 64.0f, 0.0f};  // cells of 2
  volume->PlaceCascades(View(0.3f), extent, false);
  // Placing again from the same view makes the first placement the previous one, so previous and
  // current matrices must match byte for byte.
  volume->PlaceCascade(View(0.3f), extent, 0, false);
  const orgl::S_FLOAT_MATRIX44 snapped = volume->GetWorldToGrid(0), unsnapped = volume->GetUnsnapped(0);
  EXPECT_EQ(std::memcmp(&volume->GetPreviousWorldToGrid(0), &snapped, 64), 0);
  EXPECT_EQ(std::memcmp(&volume->GetPreviousUnsnapped(0), &unsnapped, 64), 0);
  // The scale is 1 / extent, which maps 64 world units onto a grid coordinate range of 1.
  EXPECT_FLOAT_EQ(snapped.m[0][0], 1.0f / 64.0f);
  EXPECT_FLOAT_EQ(volume->GetExtent(0).x, 64.0f);
  // The box's centre maps to 0.5 in the unsnapped grid.
  const orgl::S_FLOAT_MATRIX44 view = View(0.3f);
  orgl::S_FLOAT_MATRIX44 inverseView;
  MatrixInverse(&inverseView, nullptr, &view);
  // Row 3 of the inverse view holds the eye position, so x is 0.3 here. The view has no rotation
  // and only x is checked, so y and z can stay 0.
  orgl::S_FLOAT_VECTOR4 centre = {inverseView.m[3][0], 0.0f, 0.0f, 1.0f};
  orgl::S_FLOAT_VECTOR4 grid;
  Vec4Transform(&grid, &unsnapped, &centre);
  EXPECT_NEAR(grid.x, 0.5f, 1e-5f);

  // Moving by less than a cell: the snapped matrix stays, the unsnapped moves.
  volume->PlaceCascade(View(0.8f), extent, 0, false);
  EXPECT_EQ(std::memcmp(&volume->GetWorldToGrid(0), &snapped, 64), 0);
  EXPECT_NE(volume->GetUnsnapped(0).m[3][0], unsnapped.m[3][0]);
  // The placement at 0.3 has now moved into the previous slot, although the snapped matrix did not
  // change.
  EXPECT_EQ(std::memcmp(&volume->GetPreviousUnsnapped(0), &unsnapped, 64), 0);
  // A move past a cell changes the snapped matrix as well.
  volume->PlaceCascade(View(4.8f), extent, 0, false);
  // From 0.8 to 4.8 is 4 units, two whole cells, so a cell boundary is crossed wherever the
  // snapping puts it.
  EXPECT_NE(volume->GetWorldToGrid(0).m[3][0], snapped.m[3][0]);
}

// The steps are grouped by slice count. Injection, geometry and reflect give 6 + 1 + 1 = 8 targets
// of 32 slices, which is also the Direct3D 11 limit for one set; accumulate and propagate give 2 +
// 2 = 4 targets of 96.
TEST_F(LpvTest, ClearOfAllStepsUsesTwoTargetSets) {
  MakeBattleVolume();
  // Swapping first lets the last check of this test show that Clear puts the bank back to 0.
  volume->GetStepBuffers(eLPV_INJECTION)->SwapBanks();
  const u32* from = device->GetWritePointer();
  volume->Clear(31, 0x01020304);
  const std::vector<std::string> log = LogSince(from);
  const std::vector<std::string> sets = Matching(log, "PushRenderTargets");
  ASSERT_EQ(sets.size(), 2u);
  // Cuts the line before " whole", so only the target count and the surfaces are compared, in
  // order.
  auto surfaces = [](const std::string& line) { return line.substr(0, line.find(" whole")); };
  std::string first = "PushRenderTargets null 8";
  for (u32 step : {eLPV_INJECTION, eLPV_GEOMETRY, eLPV_REFLECT})
    for (orgl::CDX11Texture* t : volume->GetStepBuffers(step)->m_textures)
      if (t) first += " " + CLogTarget::Str(t->GetSurface(0));
  EXPECT_EQ(surfaces(sets[0]), first);
  std::string second = "PushRenderTargets null 4";
  for (u32 step : {eLPV_ACCUMULATE, eLPV_PROPAGATE})
    for (orgl::CDX11Texture* t : {volume->GetStepBuffers(step)->Current(), volume->GetStepBuffers(step)->Other()})
      second += " " + CLogTarget::Str(t->GetSurface(0));
  EXPECT_EQ(surfaces(sets[1]), second);
  // 16909060 is 0x01020304 in decimal, the colour passed to Clear.
  EXPECT_NE(sets[0].find(" 15 16909060 "), std::string::npos) << sets[0];  // clear all channels to the colour
  // 255 has eight bits set and 15 has four, matching the sizes of the two target sets.
  EXPECT_EQ(Matching(log, "PopRenderTargets"), (std::vector<std::string>{"PopRenderTargets 255", "PopRenderTargets 15"}));
  EXPECT_EQ(volume->GetStepBuffers(eLPV_INJECTION)->m_currentBank, 0u);
}

TEST_F(LpvTest, FootprintIsTheAreaOfTheLightRectangle) {
  // An orthographic light of 20 x 10 units: clip x = world x / 10, y = world y / 5.
  orgl::S_FLOAT_MATRIX44 m = {{{0.1f, 0, 0, 0}, {0, 0.2f, 0, 0}, {0, 0, 0.01f, 0}, {0, 0, 0, 1}}};
  // Clip space is 2 wide on each axis, so the sides are 2 / 0.1 = 20 and 2 / 0.2 = 10, and the
  // area is 200.
  EXPECT_NEAR(LightFootprint(m), 200.0f, 1e-3f);
}

}  // namespace
}  // namespace test
