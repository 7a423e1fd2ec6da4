// The weathering accessory on shaders made from shader-set fixtures.
#include "engine/shader/weathering_accessory.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "engine/gfx/texture.h"
#include "engine/shader/accessory_kinds_test_support.h"
#include "engine/shader/scene_environment.h"

namespace {

using orgl::CShader;
using orgl::CWeatheringAccessory;
using talv::testing::AccessoryOptions;
using talv::testing::Described;

// Gives each test a fresh weather object as the current one, so changes to its fields cannot reach
// another test.
class WeatheringAccessoryTest : public talv::testing::AccessoryKindTest {
 protected:
  void SetUp() override {
    AccessoryKindTest::SetUp();
    // A fatal assertion in the base setup only returns from that function, so it has to be checked
    // for here before going on.
    if (HasFatalFailure()) return;
    orgl::CWeatheringAccessoryCreator::Register();
    weather = orgl::CWeatheringParameter::Create(nullptr);
    ASSERT_NE(weather, nullptr);
    CWeatheringAccessory::SetParameter(weather);
    // The current-weather holder has its own reference by now. The pointer stays usable without
    // one of its own as long as that holder or an accessory keeps the object alive.
    orgl::ReleaseResourceRef(weather);
  }
  void ReleaseMore() override {
    // The shaders go first, and with the last holder cleared afterwards the weather is not left
    // over for the next test.
    for (CShader* s : shaders) orgl::ReleaseOwnedResource(s);
    shaders.clear();
    CWeatheringAccessory::SetParameter(nullptr);
  }
  CWeatheringAccessory* Weathering(CShader* shader) {
    return dynamic_cast<CWeatheringAccessory*>(shader->FindAccessory("Weathering"));
  }

  orgl::CWeatheringParameter* weather = nullptr;
};

TEST_F(WeatheringAccessoryTest, CountsFollowTheOptions) {
  struct Case {
    AccessoryOptions options;
    u32 count;
  };
  // BlendMode has no slot in the standard layout, so that row stays at 7. The row with
  // HSVAdjustment 2 shows that any positive value switches an option on.
  const Case cases[] = {
      {{{"IsPB", 0}}, 7},
      {{{"IsPB", 0}, {"AutoDirtControl", 1}}, 10},
      {{{"IsPB", 0}, {"HSVAdjustment", 1}}, 8},
      {{{"IsPB", 0}, {"BlendMode", 1}}, 7},
      {{}, 7},
      {{{"BlendMode", 1}}, 9},
      {{{"IsPB", 1}, {"BlendWeight", 1}}, 10},
      {{{"HSVAdjustment", 2}, {"BlendMode", 1}}, 11},
      {{{"AutoDirtControl", 1}}, 13},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.count);
    CShader* shader = Make(Spec({Described("Weathering", c.options)}));
    ASSERT_NE(shader, nullptr);
    EXPECT_EQ(shader->m_ownTable->m_slotCount, c.count);
  }
  CShader* pb = Make(Spec({Described("Weathering", {{"BlendWeight", 1}, {"HSVAdjustment", 1}})}));
  ASSERT_NE(pb, nullptr);
  // 16 vectors of 16 bytes make 256, and 4 layers of 8 floats make 128.
  EXPECT_EQ(Param(pb, "fBW").storageSize, 256u);
  EXPECT_EQ(Param(pb, "wtDtPkFdPrms").storageSize, 128u);
  EXPECT_EQ(Floats(pb, "wtHSVAdj", 4), (std::vector<f32>{0, 0, 1, 0}));
  // Without a current weather parameter nothing is made; made ones keep theirs.
  CWeatheringAccessory::SetParameter(nullptr);
  EXPECT_EQ(Make(Spec({Described("Weathering")})), nullptr);
  // Drawing after the current weather has been cleared shows that the accessory reads through its
  // own reference.
  Draw(pb);
  Finish(pb);
}

TEST_F(WeatheringAccessoryTest, WetColour) {
  CShader* shader = Make(Spec({Described("Weathering", {{"IsPB", 0}})}));
  ASSERT_NE(shader, nullptr);
  weather->m_wetColour = {0.5f, 0.25f, 1, 1};
  struct Case {
    i32 mode;
    f32 wetness, materialWet;
    f32 w;
  };
  // The first case clamps a wetness of 1.5 to 1, the second takes the wetter material, and the
  // third ignores it because of mode 1.
  for (const Case& c : {Case{1, 1.5f, 0, 1}, Case{0, 0.2f, 0.6f, 0.6f}, Case{1, 0.2f, 0.6f, 0.2f}}) {
    weather->m_wetMode = c.mode;
    weather->m_wetness = c.wetness;
    shader->m_ownTable->SetShaderConstantFloat(SlotOf(shader, "wtWet"), c.materialWet);
    Draw(shader);
    const std::vector<f32> packed = Floats(shader, "wtPkPrms", 3);
    EXPECT_FLOAT_EQ(packed[0], 0.5f * c.w) << c.mode << " " << c.wetness;
    EXPECT_FLOAT_EQ(packed[2], c.w);
    Finish(shader);
  }
}

TEST_F(WeatheringAccessoryTest, DirtWithoutItsTexturePacksOnlyTheFades) {
  CShader* shader = Make(Spec({Described("Weathering", {{"IsPB", 0}, {"DirtMode", 2}})}, {{50, 6}}));
  ASSERT_NE(shader, nullptr);
  // This pointer leads to the accessory's own input array, so the writes below take effect at the
  // next draw without a setter.
  auto* inputs = static_cast<f32*>(Param(shader, "wtDtFade").value.storage);
  for (u32 i = 0; i < 8; ++i) inputs[i] = 0.25f * f32(i);  // layer 0: 0, 0.25, ..., 1.75
  const f32 fades[4] = {0.5f, 0, 0, 0};
  shader->m_ownTable->SetShaderConstantVector(SlotOf(shader, "wtDtMkFade"), fades);
  // The material fade of layer 1 is 0, so the weather's amount decides. It is clamped from 2 to 1
  // and the input 0.75 comes through unchanged.
  weather->m_dirtAmounts[1] = 2.0f;
  inputs[8] = 0.75f;  // layer 1, input 0
  Draw(shader);
  const std::vector<f32> packed = Floats(shader, "wtDtPkFdPrms", 20);
  // Inputs 0, 2, 4, 5, 6 clamped, times the layer fade.
  EXPECT_EQ(std::vector<f32>(packed.begin(), packed.begin() + 5), (std::vector<f32>{0, 0.25f, 0.5f, 0.5f, 0.5f}));
  // Layer 1 starts at index 5 because the standard layout packs five floats per layer.
  EXPECT_EQ(packed[5], 0.75f);
  EXPECT_EQ(Param(shader, "wtDtPkFdPrms").dirtyCount, 20u);
  // Dirt mode 2 ends the commit before the texture parameters are written, so they keep their
  // initial values and are not marked as changed.
  EXPECT_EQ(Floats(shader, "wtDtPkTxPrms", 11), (std::vector<f32>{1, 1, 1, 1, 5, 0, 1, 2, 3, 4, -1}));
  EXPECT_FALSE(Dirty(shader, "wtDtPkTxPrms"));
  Finish(shader);
}

TEST_F(WeatheringAccessoryTest, ChannelBlockOfTheDirtTexture) {
  CShader* shader = Make(Spec({Described("Weathering", {{"IsPB", 0}, {"DirtMode", 1}})}, {{50, 6}}));
  ASSERT_NE(shader, nullptr);
  weather->m_dirtTextureParams[0] = 0.5f;
  struct Case {
    std::vector<u8> blocks;
    std::vector<f32> expected;  // count, channels
  };
  const std::vector<f32> standard = {5, 0, 1, 2, 3, 4, -1};
  // A block starts with its tag, and its third byte is the number of words that follow. In these
  // rows the fourth byte is 1 on the last block and 0 where another follows, so the fourth row
  // also checks that a foreign block is skipped.
  const Case cases[] = {
      {{8, 0, 2, 1, 1, 0, 0, 0, 0b000101, 0, 0, 0}, {2, 0, -1, 1, -1, -1, -1}},
      {{8, 0, 2, 1, 0, 0, 0, 0, 0b000101, 0, 0, 0}, standard},  // bit 0 of the first word clear
      {{8, 0, 1, 1, 1, 0, 0, 0}, standard},                     // one word only
      {{3, 0, 0, 0, 8, 0, 2, 1, 1, 0, 0, 0, 0b111111, 0, 0, 0}, {6, 0, 1, 2, 3, 4, 5}},
      {{3, 0, 0, 1}, standard},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.blocks.size());
    orgl::S_TEXTURE_BINDING dirt;
    dirt.taggedBlocks = c.blocks.data();
    EXPECT_TRUE(shader->SetTextureParameter(CWeatheringAccessory::kDirtMapId, &dirt, nullptr));
    Draw(shader);
    CommitOnly(shader, "Weathering");
    // The slot receives the pointer that was set, so the addresses are compared.
    EXPECT_EQ(shader->m_textureSlots[6], &dirt);
    const std::vector<f32> params = Floats(shader, "wtDtPkTxPrms", 11);
    EXPECT_EQ(params[0], 0.5f);
    EXPECT_EQ(std::vector<f32>(params.begin() + 4, params.end()), c.expected);
    Finish(shader);
    // The binding lives only for this round of the loop, and the accessory keeps a plain pointer
    // to it, so it is taken away again.
    shader->SetTextureParameter(CWeatheringAccessory::kDirtMapId, nullptr, nullptr);
  }
}

TEST_F(WeatheringAccessoryTest, AutomaticDirtSide) {
  CShader* shader = Make(Spec({Described("Weathering", {{"IsPB", 0}, {"AutoDirtControl", 1}})}));
  ASSERT_NE(shader, nullptr);
  orgl::S_CAMERA& camera = manager->m_defaultCamera;
  // The view direction from target to eye is +z, so the camera's yaw is 0 and the object is turned
  // 135 degrees away from it.
  camera.eye = {0, 0, 10, 1};
  camera.target = {0, 0, 0, 1};
  // Weather from +z: the object's yaw -3/4 pi lies a quarter pi into the
  // first side's fading sector of 90 degrees.
  const f32 turn[4] = {0, 0, -2.3561945f, 0};
  shader->m_ownTable->SetShaderConstantVector(SlotOf(shader, "wtTBPrms"), turn);
  auto* q = static_cast<f32*>(Param(shader, "wtAtCnPrms").value.storage);
  CWeatheringAccessory* weathering = Weathering(shader);
  ASSERT_NE(weathering, nullptr);
  struct Case {
    f32 width, blend;
    f32 x;
  };
  // With 45 degrees to the weather and a fade from 0 to 90, the factor is 1 - 45 / 90 = 0.5. A
  // blend of 1 lifts it to 1, and a width of 0 skips the fade altogether.
  for (const Case& c : {Case{90, 0, 0.5f}, Case{90, 1, 1}, Case{0, 0, 1}}) {
    const f32 table[8] = {0, 1, 180, 1, 90, c.width, c.blend, 0};
    std::copy(table, table + 8, q);
    f32 out[2];
    // Called directly because this shader has no dirt mode, and a commit would return before
    // reaching the automatic side.
    weathering->ComputeAutoDirt(shader, out);
    EXPECT_NEAR(out[0], c.x, 1e-5f) << c.width << " " << c.blend;
    EXPECT_EQ(out[1], 0.0f);
  }
  // The view factor: (A0, V0, A1, V1) = (0, 1, 90, 0) at 3/4 pi from the camera.
  const f32 view[8] = {90, 0, 0, 1, 90, 90, 1, 0};
  // The pairs are given with the larger angle first, so this also covers the sorting. At 135
  // degrees, beyond 90, the value is 0, and it limits the result even though the blend of 1 raises
  // the sector factor to 1.
  std::copy(view, view + 8, q);
  f32 out[2];
  weathering->ComputeAutoDirt(shader, out);
  EXPECT_NEAR(out[0], 0.0f, 1e-6f);
}

}  // namespace
