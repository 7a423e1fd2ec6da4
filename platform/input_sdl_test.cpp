// The desktop backend over SDL's virtual controllers and its event queue.
#include <gtest/gtest.h>

#include "platform/detail/pad_layout.h"
#include "platform/input.h"
#include "platform/platform.h"

namespace {

using namespace plat;

// A made-up handle: no window exists, and the focus query of the fixture ignores its argument.
HWND SdlTestWindow() { return reinterpret_cast<HWND>(uptr{0x5000}); }

// Switches the library to the real backend for each test and back to the headless one afterwards,
// so tests that run later do not inherit it.
class SdlInputTest : public ::testing::Test {
 protected:
  void SetUp() override {
    Init(Config{Backend::Real});
    // Foreground devices need focus to be acquired, and no SDL window is there to hold it.
    SetWindowFocusQuery([](HWND) { return true; });
    ASSERT_EQ(DirectInput8Create(DIRECTINPUT_VERSION, &di_), DI_OK);
  }
  void TearDown() override {
    if (device_) device_->Release();
    di_->Release();
    SetWindowFocusQuery(nullptr);
    Init(Config{Backend::Headless});
  }
  IDirectInput8* di_ = nullptr;
  IDirectInputDevice8* device_ = nullptr;
};

// Follows one virtual pad through both interfaces and then through its removal.
TEST_F(SdlInputTest, GameControllerReadsAsXInputClassJoystickAndAsXInputPad) {
  // An unlikely product, so a pad plugged into a developer's machine is not taken.
  const int id = test::AttachSdlVirtualController(0x1209, 0x7A1E);
  ASSERT_GE(id, 0);
  DIDEVICEINSTANCE found{};
  di_->EnumDevices(
      DI8DEVCLASS_GAMECTRL,
      [](const DIDEVICEINSTANCE* instance, void* context) -> BOOL {
        // The product id fills the high 16 bits and the vendor id the low 16: 0x7A1E and 0x1209
        // give 0x7A1E1209.
        if (instance->guidProduct.Data1 != 0x7A1E1209u) return DIENUM_CONTINUE;
        *static_cast<DIDEVICEINSTANCE*>(context) = *instance;
        return DIENUM_STOP;
      },
      &found, DIEDFL_ATTACHEDONLY);
  ASSERT_EQ(found.guidProduct.Data1, 0x7A1E1209u);
  ASSERT_EQ(di_->CreateDevice(found.guidInstance, &device_), DI_OK);
  ASSERT_EQ(device_->SetDataFormat(&c_dfDIJoystick2), DI_OK);
  ASSERT_EQ(device_->SetCooperativeLevel(SdlTestWindow(), DISCL_EXCLUSIVE | DISCL_FOREGROUND), DI_OK);
  DIPROPRANGE range{{sizeof(DIPROPRANGE), sizeof(DIPROPHEADER), 0, DIPH_DEVICE}, -128, 127};
  ASSERT_EQ(device_->SetProperty(DIPROP_RANGE, &range.diph), DI_OK);
  ASSERT_EQ(device_->Acquire(), DI_OK);

  plat::detail::ControllerReading r{};
  r.a = r.up = true;
  // SDL's Y axis is negative upwards, so this is the stick pushed fully up. DirectInput keeps the
  // direction and reports the range minimum, -128.
  r.leftY = -32768;
  r.leftTrigger = 32767;
  test::SetSdlVirtualController(id, r);
  ASSERT_EQ(device_->Poll(), DI_OK);
  DIJOYSTATE2 state{};
  ASSERT_EQ(device_->GetDeviceState(sizeof(state), &state), DI_OK);
  EXPECT_EQ(state.rgbButtons[0], 0x80);
  EXPECT_EQ(state.lY, -128);
  EXPECT_EQ(state.lZ, 127);
  // Hats report hundredths of a degree clockwise from up, so up is 0 and not the centred value.
  EXPECT_EQ(state.rgdwPOV[0], 0u);

  // The same controller as an XInput user (the lowest free one).
  auto findUser = [] {
    // Finds the pad by its exact button pattern, since a real controller may already hold a lower
    // user.
    for (DWORD user = 0; user < XUSER_MAX_COUNT; ++user) {
      XINPUT_STATE x{};
      if (XInputGetState(user, &x) == ERROR_SUCCESS && x.Gamepad.wButtons == (XINPUT_GAMEPAD_A | XINPUT_GAMEPAD_DPAD_UP)) {
        return static_cast<int>(user);
      }
    }
    return -1;
  };
  const int user = findUser();
  ASSERT_GE(user, 0);
  XINPUT_STATE x{};
  ASSERT_EQ(XInputGetState(static_cast<DWORD>(user), &x), ERROR_SUCCESS);
  // XInput's Y axis points up, so the sign flips. Plain negation of -32768 would be 32768, one
  // more than a SHORT holds, hence 32767.
  EXPECT_EQ(x.Gamepad.sThumbLY, 32767);
  EXPECT_EQ(x.Gamepad.bLeftTrigger, 255);

  test::DetachSdlVirtualController(id);
  // The source now fails its attachment check, which costs the device its acquisition.
  EXPECT_EQ(device_->Poll(), DIERR_INPUTLOST);
  EXPECT_EQ(findUser(), -1);
}

TEST_F(SdlInputTest, KeyEventsReachTheKeyboardAsSetOneCodes) {
  ASSERT_EQ(di_->CreateDevice(GUID_SysKeyboard, &device_), DI_OK);
  ASSERT_EQ(device_->SetDataFormat(&c_dfDIKeyboard), DI_OK);
  ASSERT_EQ(device_->SetCooperativeLevel(SdlTestWindow(), DISCL_EXCLUSIVE | DISCL_FOREGROUND), DI_OK);
  DIPROPDWORD size{{sizeof(DIPROPDWORD), sizeof(DIPROPHEADER), 0, DIPH_DEVICE}, 10};
  ASSERT_EQ(device_->SetProperty(DIPROP_BUFFERSIZE, &size.diph), DI_OK);
  ASSERT_EQ(device_->Acquire(), DI_OK);
  // 40 is the USB usage number of return. It must come out as DIK_RETURN, a set 1 code.
  test::PushSdlKeyEvent(40, true);  // return
  test::PushSdlKeyEvent(40, false);
  DIDEVICEOBJECTDATA data[4];
  // Room for four events though two are expected, so a duplicate delivery would show in the count.
  DWORD count = 4;
  ASSERT_EQ(device_->GetDeviceData(sizeof(DIDEVICEOBJECTDATA), data, &count, 0), DI_OK);
  ASSERT_EQ(count, 2u);
  EXPECT_EQ(data[0].dwOfs, DIK_RETURN);
  EXPECT_EQ(data[0].dwData, 0x80u);
  EXPECT_EQ(data[1].dwData, 0u);
}

}  // namespace
