// The battle view's detail rows, the export of its camera data, the
// environment modifiers the battle registers with it, the colour
// conversions and the scene parameter defaults.
#include "game/render/battle_view.h"

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <vector>

#include "game/data/campaign_fakes.h"
#include "game/data/campaign_services.h"
#include "game/render/renderer.h"
#include "game/render/scene_root.h"

namespace test::battle_view {

u32 g_crowdDensity = 0;
u32 g_shadows = 0;
// Only the two settings under test vary; any other index reads 0.
u32 ReadSetting(u32 index) {
  if (index == kSettingCrowdDensity) return g_crowdDensity;
  if (index == kSettingShadows) return g_shadows;
  return 0;
}

// Runs each test against a fake battle host and the reader above, both installed through globals.
// The fixture owns the fake, so TearDown must put the old host back or the global would point at a
// dead object.
class BattleViewTest : public ::testing::Test {
 protected:
  void SetUp() override {
    m_saved = g_CampaignServices.battle;
    g_CampaignServices.battle = &m_host;
    SetRendererSettingsReader(ReadSetting);
    g_crowdDensity = g_shadows = 0;
  }
  void TearDown() override {
    SetRendererSettingsReader(nullptr);
    g_CampaignServices.battle = m_saved;
  }
  // Call this before building a view, since the constructor already picks its rows by player
  // count.
  void SetPlayers(u32 n) { m_host.summary.twoPlayer = n == 2 ? 1 : 0; }

  CFakeBattleHost m_host;
  IBattleHost* m_saved = nullptr;
};

std::vector<f32> Distances(const CBattleView& v) { return {v.GetDistances(), v.GetDistances() + 5}; }

TEST_F(BattleViewTest, CrowdDensityChoosesCountAndDistanceRows) {
  struct Case {
    u32 density;
    u32 countA, countB;
    f32 distance0;
  };
  // Density 2 is the telling case: count A is the 96 of row 0, yet distance 0 is the 4000 of row
  // 1.
  for (const Case& c : {Case{0, 512, 256, 4000.0f}, Case{1, 256, 128, 4000.0f}, Case{2, 96, 72, 4000.0f}}) {
    g_crowdDensity = c.density;
    SetPlayers(1);
    // Built inside the loop so that the constructor reads the density just set.
    CBattleView view;
    EXPECT_EQ(view.GetCountB(), 64u) << "a new view's count B is the initial one";
    EXPECT_EQ(view.GetCountA(), c.countA);
    EXPECT_EQ(Distances(view), (std::vector<f32>{c.distance0, 8000.0f, 7500.0f, 7000.0f, 4500.0f})) << c.density;
    view.UpdateDetailLevel(1.0f, 1);
    EXPECT_EQ(view.GetCountA(), c.countA) << c.density;
    EXPECT_EQ(view.GetCountB(), c.countB) << c.density;
    for (f32 d : Distances(view)) EXPECT_EQ(d, 3.4028235e38f) << "the update lifts every limit";
  }
}

TEST_F(BattleViewTest, TwoPlayersIgnoreTheSetting) {
  SetPlayers(2);
  // With one player, density 2 would give a count A of 96; the fixed row holds 512 at each
  // density.
  for (u32 density : {0u, 1u, 2u}) {
    g_crowdDensity = density;
    CBattleView view;
    EXPECT_EQ(view.GetCountA(), 512u);
    EXPECT_EQ(view.GetCountB(), 20u);
    EXPECT_EQ(Distances(view), (std::vector<f32>{2500.0f, 3000.0f, 7500.0f, 7000.0f, 2000.0f}));
    view.UpdateDetailLevel(0.0f, 0);
    EXPECT_EQ(view.GetCountB(), 70u);
  }
}

TEST_F(BattleViewTest, ExportWritesOnlyItsRowsAndWords) {
  g_crowdDensity = 2;
  CBattleView view;
  const f32 colourA[4] = {0.1f, 0.2f, 0.3f, 0.4f}, target[4] = {1, 1, 1, 1};
  view.StartFade(5.0f, 1.0f, colourA, target);
  SViewExport entries[2];
  // Marks words the export leaves alone; it equals none of the values expected below, so a stray
  // write shows.
  constexpr f32 kSentinel = -123.0f;
  for (SViewExport& e : entries)
    for (f32& w : e.words) w = kSentinel;
  view.ExportViewParams(entries, 1);
  for (u32 w = 0; w < 48; ++w) EXPECT_EQ(entries[0].words[w], kSentinel) << "entry 0 word " << w;
  const f32* w = entries[1].words;
  for (u32 k = 20; k < 24; ++k) EXPECT_EQ(w[k], kSentinel) << "row 5 is not written";
  for (u32 k = 44; k < 48; ++k) EXPECT_EQ(w[k], kSentinel) << "word " << k << " is not written";
  // One word from each written group: matrix, eye, direction, both colours and the fade time.
  for (u32 k : {0u, 16u, 24u, 28u, 32u, 36u}) EXPECT_NE(w[k], kSentinel) << k;
  EXPECT_EQ(w[28], 0.1f);
  EXPECT_EQ(w[31], 0.4f);
  EXPECT_EQ(w[36], 5.0f);
  EXPECT_EQ(w[39], 8000.0f) << "distance 1 first";
  EXPECT_EQ(w[40], 4000.0f);
  EXPECT_EQ(w[43], 4500.0f);
  view.UpdateDetailLevel(1.0f, 1);
  view.ExportViewParams(entries, 0);
  for (u32 k = 39; k <= 43; ++k) EXPECT_EQ(entries[0].words[k], 3.4028235e38f) << k;
}

TEST_F(BattleViewTest, OverrideHoldsItsValuesUnlessShadowsAreOff) {
  std::vector<f32> block(kEnvironmentRecordFloats);
  // Each float holds its own index, so a read or write at the wrong place shows up as a wrong
  // number.
  for (u32 i = 0; i < block.size(); ++i) block[i] = static_cast<f32>(i);
  CViewEnvOverride override;
  CEnvTint tint;
  // 0x100 is bit 8, a profile flag, so camera type 12 alone keeps the modifiers off here.
  SetupBattleViewModifiers(&override, &tint, block.data(), 12, 0x100);
  EXPECT_EQ(override.enabled, 0u) << "not the motion camera";
  EXPECT_EQ(tint.enabled, 0u);
  SetupBattleViewModifiers(&override, &tint, block.data(), 13, 0x80);
  EXPECT_EQ(override.enabled, 0u) << "neither bit 8 nor 9";
  SetupBattleViewModifiers(&override, &tint, block.data(), 13, 0x200);
  ASSERT_EQ(override.enabled, 1u);
  EXPECT_EQ(tint.enabled, 1u);
  // Set-up only reads the block, so this copy still holds the index values.
  const std::vector<f32> fresh = block;
  g_shadows = 3;
  override.Apply(block.data());
  EXPECT_EQ(block, fresh) << "Shadows 3 leaves the block untouched";
  g_shadows = 1;
  override.Apply(block.data());
  EXPECT_EQ(block[60], 300.0f);
  EXPECT_EQ(block[61], 1600.0f);
  EXPECT_EQ(block[62], 62.0f);
  EXPECT_EQ(block[65], 0.07f);
  EXPECT_EQ(block[67], 0.005f);
  EXPECT_EQ(block[69], 0.005f);
  // Value 9 was captured from float 71 and not replaced, so writing it back gives the same 71.
  EXPECT_EQ(block[71], 71.0f);
  EXPECT_EQ(block[68], 68.0f) << "floats between the eleven stay";
}

TEST_F(BattleViewTest, EnvTintBrightensDesaturatesAndTurnsTheLight) {
  std::vector<f32> block(kEnvironmentRecordFloats, 0.5f);
  block[8] = 0.8f, block[9] = 0.2f, block[10] = 0.4f, block[11] = 0.7f;
  block[45] = 2.0f;
  block[165] = 3.0f;
  CEnvTint tint;
  std::vector<f32> untouched = block;
  tint.Apply(block.data());
  EXPECT_EQ(block, untouched) << "disabled";
  tint.enabled = 1;
  tint.Apply(block.data());
  EXPECT_EQ(block[45], 20.0f);
  EXPECT_EQ(block[165], 18.0f);
  EXPECT_EQ(block[553], 1.0f);
  EXPECT_EQ(block[554], 1.0f);
  for (u32 k = 8; k < 11; ++k) EXPECT_NEAR(block[k], 0.8f, 1e-6f) << "grey of the brightest component";
  EXPECT_EQ(block[11], 0.7f);
  // Yaw -165 at pitch 0 should give x = sin 165° = 0.259 and z = -cos 165° = 0.966; the factor
  // turns degrees into radians.
  EXPECT_NEAR(block[12], std::sin(165.0f * 0.017453292f), 1e-5f);
  EXPECT_NEAR(block[13], 0.0f, 1e-6f);
  EXPECT_NEAR(block[14], -std::cos(165.0f * 0.017453292f), 1e-5f);
  // The light direction takes floats 12-14 only, so the fourth one keeps its fill value.
  EXPECT_EQ(block[15], 0.5f);
}

TEST_F(BattleViewTest, FadeEasesColourBUntilItsTimeRunsOut) {
  CBattleView view;
  const f32 colourA[4] = {0, 0, 0, 0}, target[4] = {1.0f, 0.5f, 0.0f, 1.0f};
  view.StartFade(1.0f, 0.25f, colourA, target);
  // One step at rate 0.25 leaves 0.75, and colour B moves from 0 by a tenth of the target, to 0.1
  // and 0.05.
  view.Update(1.0f);
  EXPECT_EQ(view.GetFadeTime(), 0.75f);
  EXPECT_EQ(view.IsFadeActive(), 1u);
  EXPECT_NEAR(view.GetFadeColourB()[0], 0.1f, 1e-7f);
  EXPECT_NEAR(view.GetFadeColourB()[1], 0.05f, 1e-7f);
  // 0.75 - 4 * 0.25 is -0.25, which is clamped to 0 and ends the fade.
  view.Update(4.0f);
  EXPECT_EQ(view.GetFadeTime(), 0.0f);
  EXPECT_EQ(view.IsFadeActive(), 0u);
  EXPECT_NEAR(view.GetFadeColourB()[0], 0.1f, 1e-7f) << "no easing on the frame the fade ends";
}

// Checks the modifiers through the view's listeners: a single Update has to run both on the view's
// environment while the external block keeps its values.
TEST_F(BattleViewTest, TheViewAppliesItsTintFirstAndItsOverrideSecond) {
  std::vector<f32> block(kEnvironmentRecordFloats, 0.25f);
  block[45] = 1.0f;
  CBattleView view;
  CEnvTint tint;
  CViewEnvOverride override;
  SetupBattleViewModifiers(&override, &tint, block.data(), 13, 0x100);
  // Set after the capture, which stored 0.25 here, so a 42 in the result can come only from the
  // override.
  override.values[9] = 42.0f;  // float 71
  view.AddListener(&tint);
  view.AddListener(&override);
  view.SetExternalBlock(block.data());
  g_shadows = 1;
  view.Update(0.0f);
  const f32* e = view.GetEnvironment();
  EXPECT_EQ(e[45], 10.0f);
  EXPECT_EQ(e[553], 1.0f);
  EXPECT_EQ(e[60], 300.0f);
  EXPECT_EQ(e[71], 42.0f);
  EXPECT_EQ(block[45], 1.0f) << "the source block stays as it was";
  // Both modifiers are declared after the view and so are destroyed before it; taking them out
  // first leaves the view no pointers to dead objects.
  view.RemoveListener(&override);
  view.RemoveListener(&tint);
}

// Covers the three hue branches, the wrap for magenta, and greys, whose hue is 0. In the last case
// the range is 0.6, so hue is (0.4 - 0.2) / 0.6 / 6 = 1/18 and saturation is 0.6 / 0.8 = 0.75.
TEST(BattleViewColour, HexconeConversionsRoundTrip) {
  struct Case {
    orgl::S_FLOAT_VECTOR4 rgb, hsv;
  };
  const Case cases[] = {
      {{1, 0, 0, 0.5f}, {0, 1, 1, 0.5f}},
      {{0, 1, 0, 1}, {1.0f / 3.0f, 1, 1, 1}},
      {{0, 0, 1, 1}, {2.0f / 3.0f, 1, 1, 1}},
      {{1, 0, 1, 1}, {5.0f / 6.0f, 1, 1, 1}},
      {{0.5f, 0.5f, 0.5f, 0}, {0, 0, 0.5f, 0}},
      {{0, 0, 0, 1}, {0, 0, 0, 1}},
      {{0.8f, 0.4f, 0.2f, 1}, {1.0f / 18.0f, 0.75f, 0.8f, 1}},
  };
  for (const Case& c : cases) {
    const orgl::S_FLOAT_VECTOR4 hsv = RgbToHsv(c.rgb);
    EXPECT_NEAR(hsv.x, c.hsv.x, 1e-6f);
    EXPECT_NEAR(hsv.y, c.hsv.y, 1e-6f);
    EXPECT_NEAR(hsv.z, c.hsv.z, 1e-6f);
    EXPECT_EQ(hsv.w, c.rgb.w);
    const orgl::S_FLOAT_VECTOR4 back = HsvToRgb(hsv);
    EXPECT_NEAR(back.x, c.rgb.x, 1e-5f);
    EXPECT_NEAR(back.y, c.rgb.y, 1e-5f);
    EXPECT_NEAR(back.z, c.rgb.z, 1e-5f);
  }
}

TEST(BattleViewColour, SceneParamsTakeTheFrameDefaults) {
  // The fill pattern stays visible in each word that InitSceneParams skips.
  std::vector<u32> w(kSceneParamWords, 0xEEEEEEEEu);
  InitSceneParams(w.data());
  const u32 one = std::bit_cast<u32>(1.0f);
  EXPECT_EQ(w[0], 0xEEEEEEEEu) << "the object pointer stays";
  EXPECT_EQ(w[2], kPassParameterDefaults[32]);
  EXPECT_EQ(w[4], kPassParameterDefaults[34]);
  EXPECT_EQ(w[5], kPassParameterDefaults[31]);
  for (u32 k = 7; k <= 18; ++k) EXPECT_EQ(w[k], one) << k;
  for (u32 k : {19u, 22u, 23u, 41u, 42u, 43u}) EXPECT_EQ(w[k], 0xEEEEEEEEu) << k;
  EXPECT_EQ(w[20], one);
  EXPECT_EQ(w[24], one);
  EXPECT_EQ(w[25], 0u);
  // 59 is 44 + 15, the last diagonal element of the second matrix; 25 lies off the diagonal of the
  // first.
  EXPECT_EQ(w[59], one);
  EXPECT_EQ(w[60], 0u);
}

}  // namespace test::battle_view
