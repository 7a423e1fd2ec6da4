/*
 * Checks the movement step on hand-built characters against positions worked out by hand. The
 * UpdateMovement calls pass two values, the step and channelBlending, and leave the grid null, so
 * no neighbour is searched and the results come from root motion, warp and body centre alone. The
 * warp tests with an offset base call ApplyWarp directly, because UpdateMovement would first
 * rebuild the position from the base.
 */
#include "game/battle/character_movement.h"

#include <gtest/gtest.h>

#include <cmath>

#include "game/battle/battle_world.h"
#include "game/battle/character.h"

namespace {

// Faces +x, so the root's z becomes a world x step. rootMotion points at this object's own root,
// which a test may fill after construction.
struct MovingCharacter {
  CCharacter c;
  orgl::S_FLOAT_VECTOR4 root{0.0f, 0.0f, 0.0f, 0.0f};
  MovingCharacter() {
    c.m_stateA |= kCharaStateAVisible | kCharaStateAActive;
    c.m_facing = {1.0f, 0.0f, 0.0f, 0.0f};
    c.m_groundPosition = {100.0f, 0.0f, 50.0f, 1.0f};
    c.m_height = 100.0f;
    c.m_bodyRadius = 20.0f;
    c.m_movement.rootMotion = &root;
  }
};

// The root's z goes 5 x 3 x 2 = 30, while y skips the factor 3.
TEST(MovementTest, RootMotionFollowsFacingAndScales) {
  MovingCharacter m;
  m.root = {0.0f, 4.0f, 5.0f, 0.0f};  // forward 5, up 4
  m.c.m_modelScale = 2.0f;
  m.c.m_poseAdjust.verticalScale = 0.5f;
  m.c.m_movement.rootMotionScale = 3.0f;
  UpdateMovement(m.c, {1.0f / 60.0f, false});
  EXPECT_NEAR(m.c.m_position.x, 100.0f + 5 * 3 * 2, 1e-4f);
  EXPECT_NEAR(m.c.m_position.y, 4.0f, 1e-4f);  // 4 x 2 x 0.5
  EXPECT_NEAR(m.c.m_position.z, 50.0f, 1e-4f);
  EXPECT_FLOAT_EQ(m.root.z, 15.0f);  // scaled in the model's buffer
  EXPECT_FLOAT_EQ(m.c.m_bodyCentre.y, 50.0f);  // lifted to half the body above ground

  MovingCharacter blend;  // a blending channel keeps the unscaled root
  blend.root = {0.0f, 0.0f, 5.0f, 0.0f};
  blend.c.m_movement.rootMotionScale = 3.0f;
  UpdateMovement(blend.c, {1.0f / 60.0f, true});
  EXPECT_NEAR(blend.c.m_position.x, 105.0f, 1e-4f);

  MovingCharacter still;
  still.root = {1.0f, 2.0f, 5.0f, 0.0f};
  still.c.m_movement.motionModeId = 13;
  UpdateMovement(still.c, {1.0f / 60.0f, false});
  EXPECT_FLOAT_EQ(still.c.m_position.x, 100.0f);
}

TEST(MovementTest, FrozenHiddenCharacterOnlyKeepsItsBodyCentre) {
  MovingCharacter m;
  m.c.m_stateA &= ~kCharaStateAActive;
  m.c.m_position = {7.0f, 80.0f, 9.0f, 1.0f};
  m.root = {0.0f, 0.0f, 5.0f, 0.0f};
  // The zero step and the cleared active bit are both needed for the early exit. The centre keeps
  // y 80 because 80 - 50 is above the ground.
  UpdateMovement(m.c, {0.0f, false});
  EXPECT_FLOAT_EQ(m.c.m_position.x, 7.0f);
  EXPECT_FLOAT_EQ(m.c.m_bodyCentre.y, 80.0f);
}

TEST(MovementTest, WarpToTheOriginOnlyTurns) {
  MovingCharacter m;
  // The height 30 does not count as a destination, and the facing's w of 5 is forced to 0.
  m.c.m_movement.warpTarget = {0.0f, 30.0f, 0.0f, 1.0f};
  m.c.m_movement.warpFacing = {0.0f, 0.0f, -1.0f, 5.0f};
  m.c.m_stateA |= kCharaStateAWarp;
  UpdateMovement(m.c, {1.0f / 60.0f, false});
  EXPECT_FLOAT_EQ(m.c.m_facing.z, -1.0f);
  EXPECT_FLOAT_EQ(m.c.m_facing.w, 0.0f);
  EXPECT_FLOAT_EQ(m.c.m_groundPosition.x, 100.0f);
  EXPECT_EQ(m.c.m_stateA & kCharaStateAWarp, 0u);
}

TEST(MovementTest, WarpPlacesOnTheGroundAndSetsTheSafePlace) {
  MovingCharacter m;
  m.c.m_groundHeight = 12.0f;
  m.c.m_position = {110.0f, 40.0f, 50.0f, 1.0f};  // the base keeps its x-z offset to the position
  m.c.m_poseAdjust.rootHeight = 40.0f;
  m.c.m_movement.warpTarget = {300.0f, 0.0f, -20.0f, 0.0f};
  m.c.m_movement.warpFacing = {1.0f, 0.0f, 0.0f, 0.0f};  // same facing: no turn
  m.c.m_stateA |= kCharaStateAWarpSafe;
  // The shift is 300 - 110 = 190 and -20 - 50 = -70, taking the base from (100, 50) to (290, -20).
  // The position's height is ground 12 plus root height 40 = 52.
  ApplyWarp(m.c);
  EXPECT_FLOAT_EQ(m.c.m_groundPosition.x, 290.0f);
  EXPECT_FLOAT_EQ(m.c.m_groundPosition.z, -20.0f);
  EXPECT_FLOAT_EQ(m.c.m_groundPosition.y, 12.0f);
  EXPECT_FLOAT_EQ(m.c.m_position.y, 52.0f);
  EXPECT_FLOAT_EQ(m.c.m_movement.safePosition.x, 300.0f);
  EXPECT_FLOAT_EQ(m.c.m_movement.safeBasePosition.y, 12.0f);
  EXPECT_EQ(m.c.m_stateA & kCharaStateAWarpSafe, 0u);
}

TEST(MovementTest, WarpTurnsTheBaseAboutTheTarget) {
  MovingCharacter m;  // facing +x, the base 10 behind the position
  m.c.m_position = {110.0f, 0.0f, 50.0f, 1.0f};
  m.c.m_movement.warpTarget = {0.0f, 0.0f, 200.0f, 1.0f};
  m.c.m_movement.warpFacing = {0.0f, 0.0f, 1.0f, 0.0f};
  m.c.m_stateA |= kCharaStateAWarp;
  // The shift first puts the base at (-10, 200). The quarter turn about (0, 200) has cosine 0 and
  // sine -1, which gives (0, 190).
  ApplyWarp(m.c);
  EXPECT_NEAR(m.c.m_groundPosition.x, 0.0f, 1e-4f);
  EXPECT_NEAR(m.c.m_groundPosition.z, 190.0f, 1e-4f);  // still 10 behind, now along +z
  EXPECT_FLOAT_EQ(m.c.m_facing.z, 1.0f);
  EXPECT_FLOAT_EQ(m.c.m_position.z, 200.0f);
  EXPECT_FLOAT_EQ(m.c.m_movement.safePosition.z, 0.0f);  // only bit 34 sets the safe place
}

TEST(MovementTest, PushOutOfBody) {
  // Same x-z place: the push direction comes from the serial, the same every time.
  MovingCharacter a, b;
  // Equal serials must give equal directions. The length 40 is the sum of the two radii of 20, at
  // full rate.
  a.c.m_frameRandom = b.c.m_frameRandom = 3;
  for (MovingCharacter* m : {&a, &b}) {
    m->c.m_position = {0.0f, 0.0f, 0.0f, 1.0f};
    m->c.m_groundPosition = m->c.m_position;
    m->c.m_bodyCentre = {0.0f, 50.0f, 0.0f, 1.0f};
    EXPECT_TRUE(PushOutOfBody(m->c, {0.0f, 50.0f, 0.0f, 1.0f}, 100.0f, 20.0f, 1.0f));
  }
  EXPECT_FLOAT_EQ(a.c.m_position.x, b.c.m_position.x);
  EXPECT_NEAR(std::hypot(a.c.m_position.x, a.c.m_position.z), 40.0f, 1e-3f);

  MovingCharacter h;  // half weight, partial overlap
  h.c.m_position = {30.0f, 0.0f, 0.0f, 1.0f};
  h.c.m_groundPosition = h.c.m_position;
  h.c.m_bodyCentre = {30.0f, 50.0f, 0.0f, 1.0f};
  // The radii sum to 40 and the distance is 30, so 10 x 0.5 = 5 is pushed along x.
  EXPECT_TRUE(PushOutOfBody(h.c, {0.0f, 50.0f, 0.0f, 1.0f}, 100.0f, 20.0f, 0.5f));
  EXPECT_FLOAT_EQ(h.c.m_position.x, 35.0f);
  EXPECT_FLOAT_EQ(h.c.m_groundPosition.x, 35.0f);
  // Apart in x-z or in height: no push.
  EXPECT_FALSE(PushOutOfBody(h.c, {100.0f, 50.0f, 0.0f, 1.0f}, 100.0f, 20.0f, 1.0f));
  // The body now stands at x 35, right on this centre, so height alone decides: 100 - 150 is below
  // zero.
  EXPECT_FALSE(PushOutOfBody(h.c, {35.0f, 200.0f, 0.0f, 1.0f}, 100.0f, 20.0f, 1.0f));
}

TEST(MovementTest, WorldStepUsesTheCharactersOwnStep) {
  MovingCharacter m;  // no model set: the root is taken as it stands
  m.root = {0.0f, 0.0f, 5.0f, 0.0f};
  m.c.m_movement.rootMotionScale = 3.0f;
  m.c.m_ownStep = 1.0f / 60.0f;
  // Without a model set the factor 3 is not applied, hence 105 and not 115.
  StepCharacterMovement(&m.c, SCharaStepContext{});
  EXPECT_NEAR(m.c.m_position.x, 105.0f, 1e-4f);
}

}  // namespace
