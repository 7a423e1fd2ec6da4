/*
 * Checks pad input from a virtual controller's reading to the words in the player's record, and
 * the drivers directly on hand-filled states. The fixture builds the engine system and
 * DirectInput, StartWithPad plugs in one product and spends the binding frame, and each Frame call
 * sets a reading and runs one update. Expected frame numbers therefore count from the first frame
 * that is really read. The records and the two stick flags are globals, so a test that changes
 * them has to think of the next one.
 */
#include "app/pad_input.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "app/pad_drivers.h"
#include "game/event/field/field_event_queue.h"

namespace {

using plat::DIJOYSTATE2;

// A made-up non-null handle; the fixture creates no window.
plat::HWND TestWindow() { return reinterpret_cast<plat::HWND>(uptr{0x3000}); }

class PadInputTest : public ::testing::Test {
 protected:
  void SetUp() override {
    plat::test::ResetVirtualInput();
    system_ = orgl::CDX11System::Create(block_.data(), block_.size(), nullptr);
    ASSERT_NE(system_, nullptr);
    ASSERT_EQ(plat::DirectInput8Create(plat::DIRECTINPUT_VERSION, &di_), plat::DI_OK);
    desc_ = {TestWindow(), di_, plat::DISCL_EXCLUSIVE | plat::DISCL_FOREGROUND};
    // Stick directions count as d-pad by default in these tests, so a test that wants the sticks
    // apart has to clear the flag itself.
    g_stickAsDpad = 1;
  }
  void TearDown() override {
    // The pads are dropped first, so that the count below shows whether a reference was left
    // behind before the system goes.
    TermPads();
    di_->Release();
    EXPECT_EQ(orgl::CDX11StandardPad::GetPadCount(), 0u);
    orgl::ReleaseResourceRef(system_);
    plat::test::ResetVirtualInput();
  }

  // A controller of this product for player 1, bound and ready to read.
  void StartWithPad(u32 productWord) {
    plat::test::VirtualJoystickDesc desc;
    // The cast keeps the low half: 0x05C4054C gives vendor 0x054C, and the shift below gives
    // product 0x05C4.
    desc.vendor = static_cast<u16>(productWord);
    desc.product = static_cast<u16>(productWord >> 16);
    desc.buttons = 32;
    pad_ = plat::test::AddVirtualJoystick(desc);
    ASSERT_TRUE(InitPads(&desc_));
    UpdatePads();  // binds the device; read from the next frame on
    ASSERT_NE(g_PadInput[0].device, nullptr);
  }

  void Frame(const plat::JoystickReading& reading) {
    plat::test::SetVirtualJoystickReading(pad_, reading);
    UpdatePads();
  }

  // Memory handed to the engine system in SetUp; TearDown releases the system before this member
  // is destroyed.
  std::vector<u8> block_ = std::vector<u8>(1 << 20);
  orgl::CDX11System* system_ = nullptr;
  plat::IDirectInput8* di_ = nullptr;
  orgl::S_PAD_DESC desc_{};
  int pad_ = 0;
  // Refers to the global record itself, so it shows each update without being fetched again.
  PadInput& p1_ = g_PadInput[0];
};

constexpr u32 kDualShock4 = 0x05C4054C;
constexpr u32 kHatPad = 0x50441241;

TEST_F(PadInputTest, HeldButtonRepeatsOnFrames1_16_20_24AndIsPressedOnce) {
  StartWithPad(kDualShock4);
  EXPECT_EQ(p1_.device->GetMapper(), &PadDriverDualShock4);
  plat::JoystickReading r = plat::CenteredReading();
  // The DualShock 4 driver takes standard button 2 from source 1, and the table maps 2 to cross.
  r.buttons[1] = 0x80;  // cross
  std::vector<int> repeats, presses;
  for (int frame = 1; frame <= 30; ++frame) {
    Frame(r);
    ASSERT_TRUE(p1_.held & kButtonCross) << frame;
    if (p1_.repeat & kButtonCross) repeats.push_back(frame);
    if (p1_.pressed & kButtonCross) presses.push_back(frame);
    EXPECT_EQ(p1_.pressedButtons & kButtonCross, p1_.pressed & kButtonCross);
  }
  // Frame 1 is the press. The counter then reaches 16, and from there 20 every four frames,
  // falling back to 16 each time.
  EXPECT_EQ(repeats, (std::vector<int>{1, 16, 20, 24, 28}));
  EXPECT_EQ(presses, std::vector<int>{1});
  Frame(plat::CenteredReading());
  EXPECT_EQ(p1_.held, 0u);
  // Cross is row 12 of kPadButtonTable, and the counters share that order.
  EXPECT_EQ(p1_.buttonHoldCounters[12], 0) << "released: the counter starts over";
}

TEST_F(PadInputTest, DeadZoneOfTheVerticalAxis) {
  StartWithPad(kHatPad);
  struct Case {
    i32 y;
    // Two values on the band's edges and the two just outside. Raw is 1 - y in all four, while the
    // game value is 0 for 39 and -37.
    f32 stick;
    i32 raw;
  } cases[] = {{39, 0.0f, -38}, {40, -39.0f / 128, -39}, {-38, 39.0f / 128, 39}, {-37, 0.0f, 38}};
  for (const Case& c : cases) {
    plat::JoystickReading r = plat::CenteredReading();
    // Readings are 256 times the axis steps that the bands are given in.
    r.axes[1] = c.y * 256;
    Frame(r);
    EXPECT_FLOAT_EQ(p1_.stick[kStickLeftY], c.stick) << c.y;
    EXPECT_EQ(p1_.rawStickInt[kStickLeftY], c.raw) << c.y;
    EXPECT_FLOAT_EQ(p1_.rawStick[kStickLeftY], c.raw / 128.0f) << c.y;
    f32 x, y;
    GetLeftStick(p1_.device, &x, &y);
    EXPECT_FLOAT_EQ(y, c.stick) << "the game's bands are back after the raw read";
  }
}

TEST_F(PadInputTest, HatGivesDpadBits) {
  StartWithPad(kHatPad);
  struct Case {
    u32 hat;
    u32 held;
  } cases[] = {{4500, kButtonUp | kButtonRight}, {18000, kButtonDown}, {0xFFFF, 0}, {27000, kButtonLeft}};
  for (const Case& c : cases) {
    plat::JoystickReading r = plat::CenteredReading();
    r.hats[0] = c.hat;
    Frame(r);
    // Only the d-pad bits are compared. The centred stick adds none, being inside the dead band.
    EXPECT_EQ(p1_.held & kButtonDpad, c.held) << c.hat;
  }
}

TEST_F(PadInputTest, StickDirectionRepeatsLikeAButtonWhenItCountsAsDpad) {
  StartWithPad(kHatPad);
  plat::JoystickReading r = plat::CenteredReading();
  r.axes[1] = -76 * 256;  // y = 77/128, about 0.6 up
  std::vector<int> repeats;
  for (int frame = 1; frame <= 20; ++frame) {
    Frame(r);
    // Exact equality also shows that the stick sets no second direction.
    ASSERT_EQ(p1_.held, kButtonUp) << frame;
    ASSERT_EQ(p1_.stickHeld, kButtonUp);
    // The direction is held on all 20 frames, but last frame's stickHeld keeps it from counting as
    // a press again.
    EXPECT_EQ((p1_.pressed & kButtonUp) != 0, frame == 1);
    EXPECT_EQ(p1_.pressedButtons, 0u) << "a stick direction is not a pressed button";
    if (p1_.repeat & kButtonUp) repeats.push_back(frame);
  }
  EXPECT_EQ(repeats, (std::vector<int>{1, 16, 20}));

  // With the flag off the direction stays in the stick words and no longer reaches the held word.
  g_stickAsDpad = 0;
  Frame(r);
  EXPECT_EQ(p1_.held, 0u);
  EXPECT_EQ(p1_.stickHeld, kButtonUp);

  // A field event run reads the stick as the d-pad whatever the flag says.
  FieldEventInputFlag = 1;
  Frame(r);
  EXPECT_EQ(p1_.held, kButtonUp);
  // Cleared here because neither SetUp nor TearDown touches this flag.
  FieldEventInputFlag = 0;
  Frame(r);
  EXPECT_EQ(p1_.held, 0u);
}

TEST_F(PadInputTest, XInputFirstReadsTheFirstUserThatAnswers) {
  // A product word that SelectPadDriver does not list, so the default driver is chosen.
  StartWithPad(0x12345678);
  EXPECT_EQ(p1_.device->GetMapper(), &PadDriverXInputFirst);
  plat::XINPUT_STATE x{};
  x.Gamepad.bLeftTrigger = 1;
  x.Gamepad.wButtons = plat::XINPUT_GAMEPAD_A | plat::XINPUT_GAMEPAD_DPAD_LEFT;
  // Users 0 and 1 have no state set, so the search has to go on to user 2.
  plat::test::SetVirtualXInputState(2, &x);
  plat::JoystickReading r = plat::CenteredReading();
  r.buttons[0] = 0x80;  // the DirectInput side is ignored while XInput answers
  Frame(r);
  // A trigger value of 1 is enough for L2. Square is missing although button 0 is down, because
  // the XInput state replaces all buttons.
  EXPECT_EQ(p1_.held, kButtonL2 | kButtonCross | kButtonLeft);

  plat::test::SetVirtualXInputState(2, nullptr);
  // A hat at 9000 is right, and button 0 is still down in the reading, so the hat driver yields
  // square and right.
  r.hats[0] = 9000;
  Frame(r);
  EXPECT_EQ(p1_.held, kButtonSquare | kButtonRight) << "no XInput pad: as the hat driver";
}

TEST(PadDrivers, XInputMappingDividesAxesAndNegatesY) {
  plat::XINPUT_GAMEPAD pad{};
  pad.sThumbLX = -32768;
  pad.sThumbLY = 32767;
  pad.sThumbRX = -255;
  pad.sThumbRY = -257;
  pad.bRightTrigger = 1;
  pad.wButtons = plat::XINPUT_GAMEPAD_START | plat::XINPUT_GAMEPAD_Y;
  DIJOYSTATE2 s{};
  // All buttons start as pressed, so the loop at the end also catches one that the mapping forgets
  // to clear.
  std::memset(s.rgbButtons, 0x80, sizeof(s.rgbButtons));
  ApplyXInputState(pad, &s);
  EXPECT_EQ(s.lX, -128);
  EXPECT_EQ(s.lY, -127);
  // -255 / 256 is cut to 0, while -257 on the other axis gives -1 and, negated, 1.
  EXPECT_EQ(s.lZ, 0);
  EXPECT_EQ(s.lRz, 1);
  for (int b = 0; b < 128; ++b) EXPECT_EQ(s.rgbButtons[b] != 0, b == 1 || b == 7 || b == 11) << b;
}

TEST(PadDrivers, XInputClassSplitsTheTriggerAxisAndMovesTheRightStick) {
  DIJOYSTATE2 s{};
  // One step over the trigger threshold of 30, so button 6 is set and 7 is not.
  s.lZ = 31;
  s.lRx = 12;
  s.lRy = -13;
  s.rgbButtons[0] = 0x80;  // A
  s.rgbButtons[6] = 0x80;  // back
  s.rgdwPOV[0] = 0;
  PadDriverXInputClass(&s, -38, -37, 38, 39);
  EXPECT_NE(s.rgbButtons[2], 0);  // cross
  EXPECT_NE(s.rgbButtons[10], 0);
  EXPECT_NE(s.rgbButtons[6], 0);
  EXPECT_EQ(s.rgbButtons[7], 0);
  EXPECT_EQ(s.rgbButtons[0], 0);
  // lZ now holds the old lRx, yet button 6 was set from the old lZ: the triggers were read before
  // the move.
  EXPECT_EQ(s.lZ, 12);
  EXPECT_EQ(s.lRz, -13);
  EXPECT_EQ(s.lRx, 0);
  EXPECT_EQ(s.lRy, 0);
  EXPECT_NE(s.rgbButtons[21], 0);
}

TEST(PadDrivers, DualShock3DpadComesFromButtons) {
  DIJOYSTATE2 s{};
  s.rgbButtons[5] = 0x80;   // right
  s.rgbButtons[14] = 0x80;  // cross
  // Angle 0 would mean up, so the clear button 21 below shows that the hat is ignored.
  s.rgdwPOV[0] = 0;         // no hat is read
  PadDriverDualShock3(&s, -38, -37, 38, 39);
  EXPECT_NE(s.rgbButtons[2], 0);
  EXPECT_NE(s.rgbButtons[22], 0);
  EXPECT_EQ(s.rgbButtons[21], 0);
  // Standard button 5 now comes from source 11, so the d-pad press does not leak into the
  // shoulder.
  EXPECT_EQ(s.rgbButtons[5], 0);
}

TEST(PadDrivers, Pad0583A021TakesDpadFromTheStickBands) {
  DIJOYSTATE2 s{};
  // Both axes lie one step outside their bands: 39 is over 38 for right, and -38 is under -37 for
  // up.
  s.lX = 39;
  s.lY = -38;
  s.lRz = 9;
  s.rglSlider[0] = -9;
  PadDriver0583A021(&s, -38, -37, 38, 39);
  EXPECT_NE(s.rgbButtons[21], 0);
  EXPECT_NE(s.rgbButtons[22], 0);
  EXPECT_EQ(s.rgbButtons[23], 0);
  EXPECT_EQ(s.rgbButtons[24], 0);
  // lZ has the old lRz and lRz the slider, which fails if the two moves are swapped.
  EXPECT_EQ(s.lZ, 9);
  EXPECT_EQ(s.lRz, -9);
}

TEST(PadDrivers, ChosenByProductWord) {
  struct Case {
    u32 word;
    orgl::PadMapper driver;
  } cases[] = {
      {0x028E045E, PadDriverXInputClass}, {0x02A1045E, PadDriverXInputClass}, {0x02D1045E, PadDriverXInputClass},
      {0x11FF28DE, PadDriverXInputClass}, {0xC21F046D, PadDriverXInputClass}, {0x02FF045E, PadDriverXboxOne},
      {0x05C4054C, PadDriverDualShock4},  {0x0268054C, PadDriverDualShock3},  {0xA0210583, PadDriver0583A021},
      {0x50441241, PadDriverHat},         {0x00000000, PadDriverXInputFirst}, {0x03088888, PadDriverXInputFirst},
  };
  for (const Case& c : cases) EXPECT_EQ(SelectPadDriver(c.word), c.driver) << std::hex << c.word;
}

TEST_F(PadInputTest, FailedPollClearsWordsAndVibrationCountsDown) {
  StartWithPad(kHatPad);
  SetPadVibration(&p1_, 1, 2, 0.5f);
  SetPadVibration(&p1_, 2, 9, 1.0f);  // no third motor
  plat::JoystickReading r = plat::CenteredReading();
  // The hat driver does not reorder buttons, so source 3 is standard button 3, circle.
  r.buttons[3] = 0x80;
  Frame(r);
  EXPECT_EQ(p1_.held, kButtonCircle);
  EXPECT_EQ(p1_.vibrationFrames[1], 1u);
  plat::test::SetVirtualJoystickFailing(pad_, true);
  Frame(r);
  EXPECT_EQ(p1_.held, 0u);
  // The failed frame is not counted: 2 went to 1 on the good frame and stays there until the next
  // good one.
  EXPECT_EQ(p1_.vibrationFrames[1], 1u);
  plat::test::SetVirtualJoystickFailing(pad_, false);
  Frame(r);  // the failed update acquired the device again
  EXPECT_EQ(p1_.held, kButtonCircle);
  EXPECT_EQ(p1_.vibrationFrames[1], 0u);
  Frame(r);
  // A further frame leaves 0 at 0; an unsigned count that went on would wrap to a huge value.
  EXPECT_EQ(p1_.vibrationFrames[1], 0u);
}

TEST_F(PadInputTest, PlayerWithoutPadIsSkippedFromThenOn) {
  StartWithPad(kHatPad);
  // StartWithPad adds one controller, so the binding update found none for player 2 and marked the
  // record.
  EXPECT_EQ(g_PadInput[1].noDevice, 1u);
  plat::test::VirtualJoystickDesc desc;
  desc.vendor = 1;
  desc.product = 2;
  plat::test::AddVirtualJoystick(desc);
  UpdatePads();
  UpdatePads();
  EXPECT_EQ(g_PadInput[1].device, nullptr);
  // The second controller is plugged in but not opened: the marked record is skipped before any
  // search.
  EXPECT_EQ(orgl::CDX11StandardPad::GetPadCount(), 1u);
}

}  // namespace
