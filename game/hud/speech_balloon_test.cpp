/*
 * Tests the speech balloon against a fake speaker service. Attach puts the fake character's head
 * at a chosen clip position, AdvanceReveal then places the box and runs the timer, and the tests
 * read the balloon's fields and what the fake recorded. The SpeechBalloonDraw tests capture the
 * quads and count them by layer.
 */
#include "game/hud/speech_balloon.h"

#include <gtest/gtest.h>

#include "game/hud/hud_test_support.h"

namespace {

using talv::testing::S_HUD_FAKES;

// The address serves only as a non-null identity for the balloon and the fakes; there is no
// CCharacter behind it, so it must not be dereferenced.
CCharacter* SomeCharacter() {
  static int storage;
  return reinterpret_cast<CCharacter*>(&storage);
}

// An open balloon on a character whose head (height 1 x scale 2, + 10)
// projects to clip (x, y, depth) with the identity camera.
void Attach(S_HUD_FAKES& f, CSpeechBalloon& balloon, f32 x, f32 y, f32 depth) {
  f.speakers.speaker.position[0] = x;
  // Takes off the 1 * 2 + 10 that PlaceAtCharacter adds, so the head lands on y itself.
  f.speakers.speaker.position[1] = y - 12.0f;
  f.speakers.speaker.position[2] = depth;
  f.speakers.speaker.modelHeight = 1.0f;
  f.speakers.speaker.scale = 2.0f;
  f.speakers.speaker.hasModel = true;
  f.speakers.speaker.speechState = 1;
  balloon.character = SomeCharacter();
  balloon.state = CMenuObject::kOpen;
  balloon.boxW = 200;
  balloon.boxH = 60;
}

TEST(SpeechBalloon, TheBoxFollowsTheHeadOnPlayerZerosView) {
  struct {
    u32 mode;
    u64 flags;
    i32 x, y;
  } cases[] = {
      {1, 0, 1440, 405},
      {1, eBF_SPLIT_VIEW, 1440, 202},  // the upper half
      {3, 0, 1440, 405 - 30 * 540},    // 30 units higher in game mode 3
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.mode);
    S_HUD_FAKES f;
    g_BattleGlobals.gameMode = c.mode;
    g_BattleGlobals.flags = c.flags;
    CSpeechBalloon balloon;
    Attach(f, balloon, 0.5f, 0.25f, 0.5f);
    // A timer below 0 does not count. From the default 0 the first step would end the speech.
    balloon.displayTimer = -1.0f;
    // x is 0.5 * 960 + 960 = 1440. In split view y is 270 - 67.5 = 202.5, truncated to 202. Mode 3
    // raises clip y to 30.25, far above the screen.
    balloon.AdvanceReveal(1.0f / 60.0f);
    EXPECT_EQ(balloon.boxX, c.x);
    EXPECT_EQ(balloon.boxY, c.y);
    EXPECT_FLOAT_EQ(balloon.depth, 0.5f);
  }
}

TEST(SpeechBalloon, ASpeakerBehindTheCameraKeepsTheBoxWhereItWas) {
  S_HUD_FAKES f;
  CSpeechBalloon balloon;
  // A depth of 1.5 is past the upper limit of 1, so the box must not move although the depth is
  // stored.
  Attach(f, balloon, 0.5f, 0.25f, 1.5f);
  balloon.boxX = 11;
  balloon.boxY = 22;
  balloon.AdvanceReveal(0.1f);
  EXPECT_EQ(balloon.boxX, 11);
  EXPECT_EQ(balloon.boxY, 22);
  EXPECT_FLOAT_EQ(balloon.depth, 1.5f);
}

TEST(SpeechBalloon, TheDisplayTimeRunsOutInStepsAndGivesTheCooldown) {
  S_HUD_FAKES f;
  CSpeechBalloon balloon;
  Attach(f, balloon, 0, 0, 0.5f);
  balloon.SetText("Hello");
  balloon.textState = CMenuFadePanel::kShown;
  balloon.displayTimer = 1.0f;
  // Quarters are exact in binary, so four steps leave exactly 0, which still counts as running.
  // The fifth goes below 0 and ends the speech.
  for (int i = 0; i < 4; ++i) balloon.AdvanceReveal(0.25f);
  EXPECT_FALSE(f.speakers.ended);
  EXPECT_EQ(f.speakers.speechTimer, 0.0f);
  balloon.AdvanceReveal(0.25f);
  EXPECT_TRUE(f.speakers.ended);
  // The 8 seconds come from the fake's GetSpeechCooldown; the balloon keeps the value and hands it
  // back through EndSpeech.
  EXPECT_EQ(f.speakers.endCooldown, 8.0f);
  EXPECT_EQ(balloon.cooldown, 8.0f);
  EXPECT_EQ(balloon.displayTimer, -1.0f);
  EXPECT_EQ(balloon.state, CMenuObject::kClosing);
  EXPECT_EQ(balloon.textState, CMenuFadePanel::kFadingOut);
  EXPECT_STREQ(balloon.GetText(), "");
  // Not counting any more.
  f.speakers.ended = false;
  balloon.AdvanceReveal(0.25f);
  EXPECT_FALSE(f.speakers.ended);
}

class SpeechBalloonDraw : public talv::testing::HudDrawTest {};

TEST_F(SpeechBalloonDraw, TheBodyGoesToLayerFourAndTheTextToTheCallersLayer) {
  CSpeechBalloon balloon;
  Attach(fakes, balloon, 0.5f, 0.25f, 0.5f);
  balloon.SetText("Hi");
  balloon.fadeAlpha = 255;
  // A step of 0 seconds sets box and depth without revealing more, and leaves the display timer at
  // 0, so the speech goes on.
  balloon.AdvanceReveal(0.0f);
  NewFrame();
  u32 body = 0, text = 0;
  const auto quads = Capture([&] {
    balloon.Draw(12);
    body = Draw2DCountLayer(4);
    text = Draw2DCountLayer(12);
  });
  EXPECT_EQ(body, 9u);
  EXPECT_GT(text, 0u);
  // The nine parts span the box centred on its position.
  f32 left = 1e9f, right = -1e9f;
  for (u32 i = 0; i < 9 && i < quads.size(); ++i) {
    left = std::min(left, quads[i].Left());
    right = std::max(right, quads[i].Right());
  }
  // The box is 200 wide, so it reaches 100 to each side of x 1440.
  EXPECT_NEAR(left, 1440.0f - 100.0f, 1e-3);
  EXPECT_NEAR(right, 1440.0f + 100.0f, 1e-3);
}

TEST_F(SpeechBalloonDraw, NothingIsDrawnUnlessTheCharacterIsSpeakingInFront) {
  CSpeechBalloon balloon;
  Attach(fakes, balloon, 0.5f, 0.25f, 0.5f);
  balloon.SetText("Hi");
  balloon.AdvanceReveal(0.0f);
  auto drawn = [&] {
    NewFrame();
    return Capture([&] { balloon.Draw(12); }).size();
  };
  // Each condition is broken alone and then restored, so a zero count has one cause.
  fakes.speakers.speaker.speechState = 2;
  EXPECT_EQ(drawn(), 0u);
  fakes.speakers.speaker.speechState = 1;
  fakes.speakers.speaker.modelHidden = true;
  EXPECT_EQ(drawn(), 0u);
  fakes.speakers.speaker.modelHidden = false;
  // Set directly, because another AdvanceReveal would compute the depth anew from the head.
  balloon.depth = -0.1f;
  EXPECT_EQ(drawn(), 0u);
  balloon.depth = 0.5f;
  // Shows that the setup does draw, so the zero counts above were not due to it.
  EXPECT_GT(drawn(), 0u);
}

}  // namespace
