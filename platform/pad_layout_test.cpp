/*
 * Checks the pad and keyboard conversions with hand-built readings and literal expected values, so
 * no device is needed. One reading is sent through the three joystick layouts in turn to show
 * where the same input lands in each. The XInput and keyboard tests concentrate on the ends of the
 * ranges, where rounding, sign changes and table positions matter.
 */
#include "platform/detail/pad_layout.h"

#include <gtest/gtest.h>

namespace {

using namespace plat;
using namespace plat::detail;

// The rows go clockwise from up in steps of 4500, after the idle case. The last row holds up and
// down together and expects them to cancel.
TEST(PadLayout, HatFromDirections) {
  struct Case {
    bool up, right, down, left;
    DWORD hat;
  } cases[] = {
      {false, false, false, false, POV_CENTRED}, {true, false, false, false, 0},
      {true, true, false, false, 4500},          {false, true, false, false, 9000},
      {false, true, true, false, 13500},         {false, false, true, false, 18000},
      {false, false, true, true, 22500},         {false, false, false, true, 27000},
      {true, false, false, true, 31500},         {true, false, true, false, POV_CENTRED},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(HatFromDirections(c.up, c.right, c.down, c.left), c.hat) << c.up << c.right << c.down << c.left;
  }
}

TEST(PadLayout, GameControllerShowsTheLayoutItsProductExpects) {
  // The first pair is not listed in LayoutForProduct, so it exercises the fallback.
  EXPECT_EQ(LayoutForProduct(0x045E, 0x028E), PadLayout::XInputClass);
  EXPECT_EQ(LayoutForProduct(0x054C, 0x05C4), PadLayout::DualShock4);
  EXPECT_EQ(LayoutForProduct(0x054C, 0x0268), PadLayout::DualShock3);

  // Value initialisation leaves every control released or at zero, so only the fields set below
  // can affect the results.
  ControllerReading in{};
  in.leftY = -32768;
  in.rightX = 1000;
  in.rightY = 2000;
  in.leftTrigger = 32767;
  in.a = in.start = in.up = in.right = true;
  JoystickReading out;

  ControllerToJoystick(in, PadLayout::XInputClass, &out);
  EXPECT_EQ(out.axes[1], -32768);
  // The right trigger is 0, so the shared axis is 32767 - 0.
  EXPECT_EQ(out.axes[2], 32767) << "left trigger pulls the shared axis up";
  EXPECT_EQ(out.axes[3], 1000);
  EXPECT_EQ(out.axes[4], 2000);
  EXPECT_EQ(out.buttons[0], 0x80);  // A
  EXPECT_EQ(out.buttons[7], 0x80);  // start
  EXPECT_EQ(out.hats[0], 4500u);

  ControllerToJoystick(in, PadLayout::DualShock4, &out);
  EXPECT_EQ(out.buttons[1], 0x80);  // cross
  EXPECT_EQ(out.buttons[6], 0x80);  // L2 as a button
  EXPECT_EQ(out.buttons[9], 0x80);  // options
  EXPECT_EQ(out.axes[2], 1000);
  // Slot 3 is now the left trigger's own axis, where it was the right stick in the layout before.
  EXPECT_EQ(out.axes[3], 32767);
  EXPECT_EQ(out.axes[5], 2000);

  ControllerToJoystick(in, PadLayout::DualShock3, &out);
  EXPECT_EQ(out.buttons[14], 0x80);  // cross
  EXPECT_EQ(out.buttons[4], 0x80);   // up
  EXPECT_EQ(out.buttons[5], 0x80);   // right
  // The same output object held 4500 after the previous layout, so this also shows that each call
  // resets the hat.
  EXPECT_EQ(out.hats[0], POV_CENTRED);

  u32 axes, buttons, hats;
  DescribeLayout(PadLayout::DualShock3, &axes, &buttons, &hats);
  EXPECT_EQ(buttons, 17u);
  EXPECT_EQ(hats, 0u);
}

TEST(PadLayout, XInputSticksAreUpPositiveAndTriggersScaled) {
  ControllerReading in{};
  in.leftY = -32768;  // fully up
  in.rightY = 100;
  in.leftTrigger = 32767;
  in.rightTrigger = 1;
  in.b = in.leftShoulder = true;
  XINPUT_GAMEPAD pad;
  ControllerToXInput(in, &pad);
  // The fully up input -32768 has no positive counterpart in 16 bits and is expected to stop at
  // 32767.
  EXPECT_EQ(pad.sThumbLY, 32767);
  EXPECT_EQ(pad.sThumbRY, -100);
  EXPECT_EQ(pad.bLeftTrigger, 255);
  EXPECT_EQ(pad.bRightTrigger, 1) << "a touched trigger reads as touched";
  // Comparing the whole word also proves that no other button bit is set.
  EXPECT_EQ(pad.wButtons, XINPUT_GAMEPAD_B | XINPUT_GAMEPAD_LEFT_SHOULDER);
}

// The rows sit mostly at the first and last entry of each run in the table, where a missing or
// extra entry would show as a shifted key. The final rows cover usages without a key, including
// 232, the first one beyond the table.
TEST(PadLayout, KeyboardUsagesBecomeSetOneCodes) {
  struct Case {
    u32 usage;
    u8 code;
  } cases[] = {
      {4, DIK_A},        {29, DIK_Z},         {30, DIK_1},          {39, DIK_0},       {40, DIK_RETURN},
      {41, DIK_ESCAPE},  {57, DIK_CAPITAL},   {58, DIK_F1},         {69, DIK_F12},     {70, DIK_SYSRQ},
      {72, DIK_PAUSE},   {79, DIK_RIGHT},     {82, DIK_UP},         {88, DIK_NUMPADENTER},
      {98, DIK_NUMPAD0}, {99, DIK_DECIMAL},   {104, DIK_F13},       {127, DIK_MUTE},   {133, DIK_NUMPADCOMMA},
      {136, DIK_KANA},   {139, DIK_NOCONVERT}, {224, DIK_LCONTROL}, {227, DIK_LWIN},   {230, DIK_RMENU},
      {231, DIK_RWIN},   {258, DIK_NEXTTRACK}, {282, DIK_SLEEP},    {0, 0},            {140, 0},
      {232, 0},          {100000, 0},
  };
  // The usage is added to the failure message, since the loop would otherwise not tell which row
  // failed.
  for (const Case& c : cases) EXPECT_EQ(UsbKeyToSet1(c.usage), c.code) << c.usage;
}

}  // namespace
