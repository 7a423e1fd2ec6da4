// The character visual's colour fades, pulses, tint, joint reads and rig
// choice.
#include "game/battle/model/chara_visual.h"

#include <gtest/gtest.h>

#include "game/battle/model/chara_model.h"

namespace {

using orgl::S_FLOAT_VECTOR4;

constexpr S_FLOAT_VECTOR4 kRed{1, 0, 0, 1}, kBlue{0, 0, 1, 1}, kGrey{0.5f, 0.5f, 0.5f, 1};

// Compares with gtest's 4-ULP float tolerance, and the checks are non-fatal, so one wrong
// component doesn't hide the others.
void ExpectColour(const S_FLOAT_VECTOR4& c, const S_FLOAT_VECTOR4& e, const char* what) {
  EXPECT_FLOAT_EQ(c.x, e.x) << what;
  EXPECT_FLOAT_EQ(c.y, e.y) << what;
  EXPECT_FLOAT_EQ(c.z, e.z) << what;
  EXPECT_FLOAT_EQ(c.w, e.w) << what;
}

// The set holds raw pointers to its sibling members, so a rig must stay where it was built: a copy
// would still point into the original. Slot 1 stays empty while partCount is 3, which makes the
// expected mask of existing parts 0b101.
struct VisualRig {
  VisualRig() {
    set.parts[0] = &body;
    set.parts[2] = &arm;  // part 1 missing
    set.partCount = 3;
    visual.modelSet = &set;
  }
  CGameCharaModel body, arm;
  CCharaModelSet set;
  CCharaVisual visual;
};

TEST(CharaVisualTest, ColourFadesRunLoopAndEnd) {
  VisualRig rig;
  CCharaVisual& v = rig.visual;
  v.StartColourFadeAll(kRed, kBlue, 1.0f, false);
  EXPECT_EQ(v.fadeMask, 0b101u) << "only existing parts fade";
  // The override is the address of the visual's own colour slot, so later updates to that slot
  // show through it without setting it again.
  EXPECT_EQ(rig.set.partOverrides[2], &v.colour[2]);
  // With duration 1 and steps of 0.5, updates show progress 0, 0.5, 1 and then 1 again.
  EXPECT_TRUE(v.UpdateColourFades(0.5f));
  ExpectColour(v.colour[0], kRed, "the first update shows the start");
  v.UpdateColourFades(0.5f);
  ExpectColour(v.colour[0], {0.5f, 0, 0.5f, 1}, "half way");
  v.UpdateColourFades(0.5f);
  v.UpdateColourFades(0.5f);
  ExpectColour(v.colour[0], kBlue, "held at the target");
  EXPECT_EQ(v.fadeMask, 0b101u) << "a finished fade without end-clear keeps its colour";

  // Duration 0: the target at once; with the loop, alternating.
  v.StartPartColourFade(2, kRed, kBlue, 0.0f, true);
  v.UpdateColourFades(0.1f);
  ExpectColour(v.colour[2], kBlue, "first update");
  v.UpdateColourFades(0.1f);
  ExpectColour(v.colour[2], kRed, "second update");
  v.UpdateColourFades(0.1f);
  ExpectColour(v.colour[2], kBlue, "third update");

  // Ending: a fading part goes to the neutral colour over 0.5 and lets go;
  // a part not fading is left alone.
  v.fadeMask &= ~1u;
  // Red differs from white and grey, so a write to the skipped part would show.
  v.colour[0] = kRed;
  v.EndColourFadeAll(false, kGrey);
  ExpectColour(v.colour[0], kRed, "not fading");
  EXPECT_EQ(v.endClearMask, 0b100u);
  EXPECT_EQ(v.fadeDuration[2], 0.5f);
  // Three steps of 0.25 cover the 0.5 duration because the first one shows only the start: 0,
  // 0.25, 0.5. The fade ends at white, not at the kGrey passed in.
  for (int i = 0; i < 3; ++i) v.UpdateColourFades(0.25f);
  ExpectColour(v.colour[2], {1, 1, 1, 1}, "back to white");
  EXPECT_EQ(v.fadeMask, 0u);
  EXPECT_EQ(rig.set.partOverrides[2], nullptr);
  EXPECT_FALSE(v.UpdateColourFades(0.25f));

  v.StartColourFadeAll(kRed, kBlue, 1.0f, true);
  // Passing true ends the fades within the call, so masks and overrides are checked with no update
  // in between.
  v.EndColourFadeAll(true, kGrey);
  EXPECT_EQ(v.fadeMask | v.loopMask, 0u);
  EXPECT_EQ(rig.set.partOverrides[0], nullptr);
  ExpectColour(v.startColour[0], kRed, "start colours are kept");
}

TEST(CharaVisualTest, PulsesRampBetweenTheirFloorAndOne) {
  VisualRig rig;
  CCharaVisual& v = rig.visual;
  v.StartPulse(3, 0.6f, 1.0f);
  EXPECT_EQ(rig.set.partDisplayModes[2], 3);
  EXPECT_EQ(rig.set.partPulseWords[0], 1);
  EXPECT_EQ(v.pulseActive, 0b101u);
  EXPECT_EQ(v.pulseFactor[0], 0.6f);
  // From 0.6 the factor moves 0.4 per 0.5 step: up to 1.0, down through 0.6 to 0.2, then back to
  // 0.6, a full cycle of 2.0. The first update yields the starting factor, though the clock still
  // counts all five steps.
  const f32 expected[] = {0.6f, 1.0f, 0.6f, 0.2f, 0.6f};
  for (const f32 e : expected) {
    v.UpdatePulse(0.5f);
    EXPECT_FLOAT_EQ(rig.set.partPulseFactors[2], e);
  }
  EXPECT_FLOAT_EQ(v.pulseClock, 2.5f);

  // Half period 0 switches the pulse off but still sets the words and
  // resets the clock.
  rig.set.partDisplayModes[0] = 0;
  v.StartPulse(5, 0.3f, 0.0f);
  EXPECT_EQ(v.pulseActive | v.pulseEnabled, 0u);
  EXPECT_EQ(rig.set.partDisplayModes[0], 5);
  EXPECT_EQ(v.pulseClock, 0.0f);
  v.UpdatePulse(0.1f);
  // An inactive pulse gives the full factor 1, not the 0.3 passed to StartPulse.
  EXPECT_EQ(rig.set.partPulseFactors[0], 1.0f);

  v.StopPulseAll();
  EXPECT_EQ(rig.set.partPulseWords[0], 0);
  EXPECT_EQ(rig.set.partDisplayModes[2], 0);
}

TEST(CharaVisualTest, TintAndJointReads) {
  VisualRig rig;
  CCharaVisual& v = rig.visual;
  v.SetTint(0.5f, {1, 0.5f, 0, 1});
  v.ApplyTint();
  // The strength scales all four components, alpha included: 0.5 * 0.5 = 0.25 for y.
  ExpectColour(rig.set.tint, {0.5f, 0.25f, 0, 0.5f}, "tint");
  v.ClearTint();
  v.ApplyTint();
  ExpectColour(rig.set.tint, {0, 0, 0, 0}, "cleared");

  S_FLOAT_VECTOR4 out{9, 9, 9, 9};
  EXPECT_FALSE(v.GetVisualJointPosition(&out, 1));
  EXPECT_FALSE(v.GetPreviousJointPosition(&out, 1));
  // A failed read leaves the caller's vector untouched.
  EXPECT_EQ(out.x, 9.0f);
  orgl::S_FLOAT_MATRIX44 now[2] = {orgl::kIdentityMatrix, orgl::kIdentityMatrix};
  orgl::S_FLOAT_MATRIX44 before[2] = {orgl::kIdentityMatrix, orgl::kIdentityMatrix};
  // The translation sits in row 3, so m[3][2] is z. Different values, 4 and 3, tell the current
  // pose from the previous one, and joint 0 stays at the origin to expose a wrong index.
  now[1].m[3][2] = 4.0f;
  before[1].m[3][2] = 3.0f;
  rig.set.poseView.jointMatrices = now;
  rig.set.poseView.previousJointMatrices = before;
  ASSERT_TRUE(v.GetVisualJointPosition(&out, 1));
  EXPECT_EQ(out.z, 4.0f);
  ASSERT_TRUE(v.GetPreviousJointPosition(&out, 1));
  EXPECT_EQ(out.z, 3.0f);

  // While the spring is disabled, SetSpringStep leaves the count at 0; the same call stores 3 once
  // it is enabled.
  v.springEnabled = 0;
  v.SetSpringStep(0.1f, 3);
  EXPECT_EQ(v.springStepCount, 0u);
  v.springEnabled = 1;
  v.SetSpringStep(0.1f, 3);
  EXPECT_EQ(v.springStepCount, 3u);
}

}  // namespace
