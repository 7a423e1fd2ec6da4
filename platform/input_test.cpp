/*
 * Drives the DirectInput and XInput style interface through virtual devices, so no hardware or
 * window is needed. The tests inject keys, joystick readings, focus changes and failures with the
 * test:: functions, then check what the device calls return. One fixture creates the interface and
 * holds at most one device, which its helpers open in the order format, cooperative level,
 * property. Acquiring is left to the tests, because losing and regaining acquisition is much of
 * what they examine.
 */
#include "platform/input.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

using namespace plat;

HWND TestWindow() { return reinterpret_cast<HWND>(uptr{0x1000}); }

// The virtual devices are shared by the whole process, so they are reset both before and after a
// test. The device is released ahead of the interface that created it.
class InputTest : public ::testing::Test {
 protected:
  void SetUp() override {
    test::ResetVirtualInput();
    ASSERT_EQ(DirectInput8Create(DIRECTINPUT_VERSION, &di_), DI_OK);
  }
  void TearDown() override {
    if (device_) device_->Release();
    di_->Release();
    test::ResetVirtualInput();
  }

  // The keyboard as the game sets it up: exclusive, foreground, 10 events.
  void OpenKeyboard() {
    // A failed ASSERT leaves only this helper, not the test that called it.
    ASSERT_EQ(di_->CreateDevice(GUID_SysKeyboard, &device_), DI_OK);
    ASSERT_EQ(device_->SetDataFormat(&c_dfDIKeyboard), DI_OK);
    ASSERT_EQ(device_->SetCooperativeLevel(TestWindow(), DISCL_EXCLUSIVE | DISCL_FOREGROUND), DI_OK);
    DIPROPDWORD size{{sizeof(DIPROPDWORD), sizeof(DIPROPHEADER), 0, DIPH_DEVICE}, 10};
    ASSERT_EQ(device_->SetProperty(DIPROP_BUFFERSIZE, &size.diph), DI_OK);
  }

  // Takes out the buffered events. count goes in as the capacity and comes back as the number
  // delivered, and 16 slots exceed the keyboard's buffer of 10, so one call can empty it. The
  // tests also rely on count being 0 when the call fails.
  std::vector<DIDEVICEOBJECTDATA> Read(HRESULT* result = nullptr) {
    DIDEVICEOBJECTDATA data[16];
    DWORD count = 16;
    const HRESULT hr = device_->GetDeviceData(sizeof(DIDEVICEOBJECTDATA), data, &count, 0);
    if (result) *result = hr;
    return std::vector<DIDEVICEOBJECTDATA>(data, data + count);
  }

  // Opens the first game controller with a -128..127 range on every axis.
  void OpenJoystick() {
    GUID found{};
    int seen = 0;
    // The enumeration takes a plain function pointer, so its lambda cannot capture and reaches
    // these locals through the context pointer.
    struct Ctx {
      GUID* found;
      int* seen;
    } ctx{&found, &seen};
    di_->EnumDevices(
        DI8DEVCLASS_GAMECTRL,
        [](const DIDEVICEINSTANCE* instance, void* context) -> BOOL {
          auto* c = static_cast<Ctx*>(context);
          // Keeps the first controller but goes on, so seen ends as the total.
          if ((*c->seen)++ == 0) *c->found = instance->guidInstance;
          return DIENUM_CONTINUE;
        },
        &ctx, DIEDFL_ATTACHEDONLY);
    ASSERT_GT(seen, 0);
    ASSERT_EQ(di_->CreateDevice(found, &device_), DI_OK);
    ASSERT_EQ(device_->SetDataFormat(&c_dfDIJoystick2), DI_OK);
    ASSERT_EQ(device_->SetCooperativeLevel(TestWindow(), DISCL_EXCLUSIVE | DISCL_FOREGROUND), DI_OK);
    DIPROPRANGE range{{sizeof(DIPROPRANGE), sizeof(DIPROPHEADER), 0, DIPH_DEVICE}, -128, 127};
    ASSERT_EQ(device_->SetProperty(DIPROP_RANGE, &range.diph), DI_OK);
  }

  IDirectInput8* di_ = nullptr;
  IDirectInputDevice8* device_ = nullptr;
};

TEST_F(InputTest, KeyboardBuffersChangesUpToItsSizeAndReportsOverflow) {
  OpenKeyboard();
  ASSERT_EQ(device_->Acquire(), DI_OK);
  test::KeyEvent(DIK_RETURN, true);
  test::KeyEvent(DIK_RETURN, false);
  auto events = Read();
  ASSERT_EQ(events.size(), 2u);
  EXPECT_EQ(events[0].dwOfs, DIK_RETURN);
  EXPECT_EQ(events[0].dwData, 0x80u);
  EXPECT_EQ(events[1].dwData, 0x00u);
  EXPECT_LT(events[0].dwSequence, events[1].dwSequence);

  // Six keys go down for i = 0..5, and the same six come up for i = 6..11. That makes 12 events
  // for a buffer of 10.
  for (int i = 0; i < 12; ++i) test::KeyEvent(static_cast<u8>(DIK_1 + i % 6), i < 6);
  HRESULT hr = DI_OK;
  events = Read(&hr);
  EXPECT_EQ(events.size(), 10u);
  // Overflow is reported along with the events that fitted, and only once: the next read is empty
  // and returns DI_OK.
  EXPECT_EQ(hr, DI_BUFFEROVERFLOW);
  EXPECT_EQ(Read(&hr).size(), 0u);
  EXPECT_EQ(hr, DI_OK);
}

// Covers the whole cycle of refused acquisition, loss of focus and acquiring again.
TEST_F(InputTest, KeyboardReadsOnlyWithFocusAndIsAcquiredAgainAfterLoss) {
  OpenKeyboard();
  test::SetInputFocus(false);
  // Without focus a foreground device cannot be acquired at all.
  EXPECT_EQ(device_->Acquire(), DIERR_OTHERAPPHASPRIO);
  test::SetInputFocus(true);
  ASSERT_EQ(device_->Acquire(), DI_OK);

  test::KeyEvent(DIK_A, true);
  test::SetInputFocus(false);
  test::KeyEvent(DIK_B, true);  // typed elsewhere
  HRESULT hr = DI_OK;
  // The first read after the loss reports DIERR_INPUTLOST and ends the acquisition, so the second
  // finds the device not acquired. The buffered press of A is not delivered.
  EXPECT_TRUE(Read(&hr).empty());
  EXPECT_EQ(hr, DIERR_INPUTLOST);
  Read(&hr);
  EXPECT_EQ(hr, DIERR_NOTACQUIRED);

  test::SetInputFocus(true);
  ASSERT_EQ(device_->Acquire(), DI_OK);
  EXPECT_TRUE(Read(&hr).empty()) << "events from before the loss are gone";
  // The state starts from the keys down at acquisition.
  BYTE keys[256];
  // Buffered events and key state differ here: the events are gone, yet both keys read as down
  // because they are still held, B included although it was pressed without focus.
  ASSERT_EQ(device_->GetDeviceState(256, keys), DI_OK);
  EXPECT_EQ(keys[DIK_A], 0x80);
  EXPECT_EQ(keys[DIK_B], 0x80);
  test::KeyEvent(DIK_A, false);
  ASSERT_EQ(device_->GetDeviceState(256, keys), DI_OK);
  EXPECT_EQ(keys[DIK_A], 0);
}

TEST_F(InputTest, FocusQueryOfTheWindowModuleDecides) {
  OpenKeyboard();
  SetWindowFocusQuery([](HWND) { return false; });
  EXPECT_EQ(device_->Acquire(), DIERR_OTHERAPPHASPRIO);
  // Answers true for one handle only, so success shows that the window given to
  // SetCooperativeLevel is the one asked about.
  SetWindowFocusQuery([](HWND window) { return window == TestWindow(); });
  EXPECT_EQ(device_->Acquire(), DI_OK);
  SetWindowFocusQuery(nullptr);
}

// Checks the path from a raw reading to the application's range, with values picked at the ends
// and around the centre.
TEST_F(InputTest, JoystickReportsCapabilitiesProductAndScaledState) {
  test::VirtualJoystickDesc desc;
  desc.vendor = 0x054C;
  desc.product = 0x05C4;
  desc.axes = 6;
  desc.buttons = 14;
  const int id = test::AddVirtualJoystick(desc);

  DIDEVICEINSTANCE seen{};
  di_->EnumDevices(
      DI8DEVCLASS_GAMECTRL,
      [](const DIDEVICEINSTANCE* instance, void* context) -> BOOL {
        *static_cast<DIDEVICEINSTANCE*>(context) = *instance;
        return DIENUM_STOP;
      },
      &seen, DIEDFL_ATTACHEDONLY);
  // The product id 0x05C4 sits above the vendor id 0x054C.
  EXPECT_EQ(seen.guidProduct.Data1, 0x05C4054Cu);

  OpenJoystick();
  DIDEVCAPS caps{};
  ASSERT_EQ(device_->GetCapabilities(&caps), DI_OK);
  EXPECT_EQ(caps.dwAxes, 6u);
  EXPECT_EQ(caps.dwButtons, 14u);
  // The description sets no hat count, so this is its default of one.
  EXPECT_EQ(caps.dwPOVs, 1u);

  JoystickReading reading = CenteredReading();
  reading.axes[0] = 32767;
  reading.axes[1] = -32768;
  // A range of -128..127 has 256 steps for 65536 raw values, so 256 raw units make one step and 40
  // * 256 reads as 40.
  reading.axes[2] = 40 * 256;
  reading.axes[5] = -1;  // just below centre
  reading.hats[0] = 4500;
  reading.buttons[13] = 0x80;
  // Indexes start at 0, so with 14 buttons the last is 13. Index 14 must read as released even
  // though the reading sets it.
  reading.buttons[14] = 0x80;  // beyond the controller's buttons
  test::SetVirtualJoystickReading(id, reading);

  ASSERT_EQ(device_->Acquire(), DI_OK);
  ASSERT_EQ(device_->Poll(), DI_OK);
  DIJOYSTATE2 state{};
  ASSERT_EQ(device_->GetDeviceState(sizeof(state), &state), DI_OK);
  EXPECT_EQ(state.lX, 127);
  EXPECT_EQ(state.lY, -128);
  EXPECT_EQ(state.lZ, 40);
  EXPECT_EQ(state.lRx, 0);
  // Scaling rounds down and not towards zero: -1 / 256 becomes -1, while the untouched axis 3
  // stays at 0.
  EXPECT_EQ(state.lRz, -1);
  EXPECT_EQ(state.rgdwPOV[0], 4500u);
  EXPECT_EQ(state.rgdwPOV[1], POV_CENTRED);
  EXPECT_EQ(state.rgbButtons[13], 0x80);
  EXPECT_EQ(state.rgbButtons[14], 0);
}

// OpenJoystick has given every axis -128..127, and this test changes only the second one.
TEST_F(InputTest, JoystickRangeIsSetPerAxisByObjectId) {
  test::VirtualJoystickDesc desc;
  desc.vendor = 1;
  desc.product = 2;
  desc.axes = 3;
  const int id = test::AddVirtualJoystick(desc);
  OpenJoystick();
  std::vector<DIDEVICEOBJECTINSTANCE> axes;
  device_->EnumObjects(
      [](const DIDEVICEOBJECTINSTANCE* object, void* context) -> BOOL {
        static_cast<std::vector<DIDEVICEOBJECTINSTANCE>*>(context)->push_back(*object);
        return DIENUM_CONTINUE;
      },
      &axes, DIDFT_AXIS);
  ASSERT_EQ(axes.size(), 3u);
  // DIPH_BYID with the dwType from the enumeration addresses a single axis, where DIPH_DEVICE
  // addresses all of them.
  DIPROPRANGE range{{sizeof(DIPROPRANGE), sizeof(DIPROPHEADER), axes[1].dwType, DIPH_BYID}, 0, 65535};
  ASSERT_EQ(device_->SetProperty(DIPROP_RANGE, &range.diph), DI_OK);
  // Makes an empty range, 65535..65535, which must be refused. The lY check below shows that the
  // earlier range stayed in force.
  range.lMin = range.lMax;
  EXPECT_EQ(device_->SetProperty(DIPROP_RANGE, &range.diph), DIERR_INVALIDPARAM);

  JoystickReading reading = CenteredReading();
  reading.axes[0] = reading.axes[1] = 256;
  test::SetVirtualJoystickReading(id, reading);
  ASSERT_EQ(device_->Acquire(), DI_OK);
  DIJOYSTATE2 state{};
  ASSERT_EQ(device_->GetDeviceState(sizeof(state), &state), DI_OK);
  EXPECT_EQ(state.lX, 1);
  // 0..65535 has one step per raw value, so centre is 32768 and the reading of 256 lands on 33024.
  // The same reading on X is a single step of 256.
  EXPECT_EQ(state.lY, 32768 + 256);
}

TEST_F(InputTest, UnpluggedOrFailingJoystickLosesTheAcquisition) {
  test::VirtualJoystickDesc desc;
  desc.vendor = 1;
  desc.product = 2;
  const int id = test::AddVirtualJoystick(desc);
  OpenJoystick();
  ASSERT_EQ(device_->Acquire(), DI_OK);
  test::SetVirtualJoystickFailing(id, true);
  // The failure is reported as lost input once, and after that the device is simply not acquired.
  EXPECT_EQ(device_->Poll(), DIERR_INPUTLOST);
  EXPECT_EQ(device_->Poll(), DIERR_NOTACQUIRED);
  // A working joystick is not enough to resume: the device must be acquired again first.
  test::SetVirtualJoystickFailing(id, false);
  ASSERT_EQ(device_->Acquire(), DI_OK);
  EXPECT_EQ(device_->Poll(), DI_OK);

  test::RemoveVirtualJoystick(id);
  EXPECT_EQ(device_->Poll(), DIERR_INPUTLOST);
  int count = 0;
  di_->EnumDevices(
      DI8DEVCLASS_GAMECTRL,
      [](const DIDEVICEINSTANCE*, void* c) -> BOOL {
        ++*static_cast<int*>(c);
        return DIENUM_CONTINUE;
      },
      &count, DIEDFL_ATTACHEDONLY);
  // A removed joystick also leaves the enumeration.
  EXPECT_EQ(count, 0);
}

TEST_F(InputTest, XInputUsersAnswerOnlyWhenConnected) {
  XINPUT_STATE state{};
  EXPECT_EQ(XInputGetState(0, &state), ERROR_DEVICE_NOT_CONNECTED);
  // Packet 7, button A, left trigger 1, right trigger 0, left stick at 100, -200, right stick
  // centred.
  XINPUT_STATE pad{7, {XINPUT_GAMEPAD_A, 1, 0, 100, -200, 0, 0}};
  test::SetVirtualXInputState(2, &pad);
  // Connecting user 2 leaves the lower users disconnected: a user is a fixed slot, not a position
  // in a list.
  EXPECT_EQ(XInputGetState(1, &state), ERROR_DEVICE_NOT_CONNECTED);
  ASSERT_EQ(XInputGetState(2, &state), ERROR_SUCCESS);
  EXPECT_EQ(state.Gamepad.wButtons, XINPUT_GAMEPAD_A);
  EXPECT_EQ(state.Gamepad.sThumbLY, -200);
  // Users run from 0 to 3. An index beyond them is a bad argument, which is distinct from an empty
  // slot.
  EXPECT_EQ(XInputGetState(4, &state), ERROR_BAD_ARGUMENTS);
}

}  // namespace
