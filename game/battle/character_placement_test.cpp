/*
 * Checks the placement functions by calling them directly on one character and one stack-held
 * frame context, with no battle world running. Results are read from two places: the character's
 * own body centre and light fields, and the model set lent to it, where the matrices, fade entries
 * and flags land. Several tests run as a sequence, so later expectations build on the state that
 * earlier calls left.
 */
#include "game/battle/character_placement.h"

#include <gtest/gtest.h>

#include <cmath>

#include "game/battle/character.h"
#include "game/battle/model/chara_model_set.h"

namespace {

class CharaPlacement : public ::testing::Test {
 protected:
  void SetUp() override { c.m_bodyVisual.modelSet = &set; }
  // The fixture owns the set and the character only borrows it, so the pointer is cleared before
  // either member is destroyed.
  void TearDown() override { c.m_bodyVisual.modelSet = nullptr; }
  CCharaModelSet set;
  CCharacter c;
  SWorldFrameContext frame;
};

// Half the height of 200 over ground 10 puts the centre at 110 while the position is lower; a
// position at 160 is already above that and is used as it is.
TEST_F(CharaPlacement, TheBodyCentreStaysAboveTheGround) {
  c.m_height = 200.0f;
  c.m_groundHeight = 10.0f;
  c.m_position = {3.0f, 10.0f, 4.0f, 1.0f};
  UpdateBodyCenterAndLight(c, frame);
  EXPECT_EQ(c.m_bodyCentre.y, 110.0f);
  EXPECT_EQ(c.m_bodyCentre.x, 3.0f);
  EXPECT_EQ(c.m_bodyCentre.w, 1.0f);
  c.m_position.y = 160.0f;  // 150 above the ground
  UpdateBodyCenterAndLight(c, frame);
  EXPECT_EQ(c.m_bodyCentre.y, 160.0f);
}

TEST_F(CharaPlacement, ThePointLightReachesOnlyNearCharacters) {
  frame.pointLightPosition = {0.0f, 0.0f, 0.0f, 1.0f};
  frame.pointLightColour = {1.0f, 0.5f, 0.25f, 1.0f};
  frame.pointLightIntensity = 1.0f;
  frame.pointLightScale = 1.0f;
  frame.pointLightFalloff = 0.001f;
  const SCharaExecution& e = c.m_execution;

  // The falloff works on the squared distance: 1 / (1 + 0.001 * 100 * 100) = 1 / 11. The direction
  // points from the light towards the character, hence +z.
  c.m_position = {0.0f, 0.0f, 100.0f, 1.0f};  // k = 1 / 11
  UpdatePointLight(c, frame);
  EXPECT_EQ(e.lightWeight, 1.0f);
  EXPECT_NEAR(e.lightColour[0], 1.0f / 11.0f, 1e-6f);
  EXPECT_NEAR(e.lightColour[1], 0.5f / 11.0f, 1e-6f);
  EXPECT_NEAR(e.lightDirection.z, 1.0f, 1e-6f);

  c.m_position = {0.0f, 0.0f, 200.0f, 1.0f};  // k = 1 / 41, below 0.04
  UpdatePointLight(c, frame);
  EXPECT_EQ(e.lightWeight, 0.0f);

  // At zero distance there is no direction to normalise, so the light has to be off.
  c.m_position = {0.0f, 0.0f, 0.0f, 1.0f};  // at the light
  UpdatePointLight(c, frame);
  EXPECT_EQ(e.lightWeight, 0.0f);

  // Back at the distance that was lit above, so distance cannot be what turns the light off here.
  c.m_position = {0.0f, 0.0f, 100.0f, 1.0f};
  frame.flags = 1;  // two views: no point light
  UpdatePointLight(c, frame);
  EXPECT_EQ(e.lightWeight, 0.0f);

  // A character in the skip state keeps its body centre only.
  frame.flags = 0;
  c.m_stateA |= kCharaStateASkipSteps;
  UpdateBodyCenterAndLight(c, frame);
  EXPECT_EQ(e.lightWeight, 0.0f);
}

// Row 2 is the facing and row 0 the up vector crossed with it, (0, 0, -1), both times the scale 2.
// Row 3 is the unscaled ground position.
TEST_F(CharaPlacement, TheRootMatrixIsTheScaledWorldMatrixOfTheFacing) {
  c.m_facing = {1.0f, 0.0f, 0.0f, 0.0f};
  c.m_modelScale = 2.0f;
  c.m_groundPosition = {10.0f, 20.0f, 30.0f, 1.0f};
  c.m_position = {10.0f, 120.0f, 30.0f, 1.0f};
  UpdatePlacementMatrix(c, 1);
  const orgl::S_FLOAT_MATRIX44& m = set.blocks[1].root;
  const f32 expected[4][4] = {
      {0.0f, 0.0f, -2.0f, 0.0f}, {0.0f, 2.0f, 0.0f, 0.0f}, {2.0f, 0.0f, 0.0f, 0.0f}, {10.0f, 20.0f, 30.0f, 1.0f}};
  for (u32 r = 0; r < 4; ++r) {
    for (u32 k = 0; k < 4; ++k) EXPECT_NEAR(m.m[r][k], expected[r][k], 1e-6f) << r << "," << k;
  }
  const orgl::S_FLOAT_MATRIX44& cull = set.blocks[1].culling;
  for (u32 r = 0; r < 3; ++r) {
    for (u32 k = 0; k < 4; ++k) EXPECT_EQ(cull.m[r][k], m.m[r][k]);
  }
  // Culling differs from the root only in its translation, which follows the character's height of
  // 120 and not the ground's 20.
  EXPECT_EQ(cull.m[3][1], 120.0f);
  EXPECT_EQ(set.blocks[0].root.m[3][0], 0.0f);  // the other parity's block is untouched
}

TEST_F(CharaPlacement, ATiltedFacingLosesItsPartAlongTheUpVector) {
  // Dropping the 0.6 along y leaves (0, 0, 0.8), which must be normalised again to give exactly
  // (0, 0, 1).
  c.m_facing = {0.0f, 0.6f, 0.8f, 0.0f};
  c.m_execution.motionFlags = 1;
  UpdatePlacementMatrix(c, 0);
  const orgl::S_FLOAT_MATRIX44& m = set.blocks[0].root;
  EXPECT_NEAR(m.m[2][0], 0.0f, 1e-6f);
  EXPECT_NEAR(m.m[2][1], 0.0f, 1e-6f);
  EXPECT_NEAR(m.m[2][2], 1.0f, 1e-6f);
  EXPECT_NEAR(m.m[1][1], 1.0f, 1e-6f);
}

TEST_F(CharaPlacement, ModelRequestsSetTheModelSetsFlagsAndFades) {
  FadeInModel(c);
  EXPECT_EQ(set.fadeAIn[0], 1);
  EXPECT_EQ(set.fadeAIn[1], 1);
  EXPECT_TRUE(set.flags & kModelSetFadeARises);
  FadeOutModel(c);
  EXPECT_FALSE(set.flags & kModelSetFadeARises);
  EXPECT_EQ(set.fadeAOut[1], 1);
  ForceModelFadeOut(c);
  EXPECT_TRUE(set.flags & kModelSetForceFadeOut);
  SetModelDrawable(c, true);
  EXPECT_TRUE(set.flags & kModelSetDrawn);
  SetModelDrawable(c, false);
  EXPECT_FALSE(set.flags & kModelSetDrawn);
  StartOverlayMotion(c);
  EXPECT_EQ(set.channels[2].playing, 1u);

  // A character a player controls is never faded out by these requests.
  set.flags = kModelSetFadeARises;
  // The first half's fade-out wrote these entries; zeroing this one makes a write by a refused
  // request visible.
  set.fadeAOut[0] = 0;
  c.m_kindFlags |= kCharaKindControlled;
  FadeOutModel(c);
  ForceModelFadeOut(c);
  EXPECT_EQ(set.flags, u32{kModelSetFadeARises});
  EXPECT_EQ(set.fadeAOut[0], 0);
}

}  // namespace
