/*
 * Checks the packed record and the built-in mappers on hand-made states, then whole pads against
 * virtual controllers. The fixture resets the virtual input, creates a system in its own memory
 * block and opens DirectInput; AddPad plugs in a controller and Open lets a pad take the next free
 * one. Open also notes each pad in pads_, and TearDown releases those, then checks that the
 * registry and the allocator are empty. A test that releases a pad itself must therefore take it
 * out of pads_.
 */
#include "engine/core/standard_pad.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

namespace {

using namespace orgl;
using plat::DIJOYSTATE2;

// A made-up handle; it only has to be non-null for the virtual input.
plat::HWND TestWindow() { return reinterpret_cast<plat::HWND>(uptr{0x2000}); }

class StandardPadTest : public ::testing::Test {
 protected:
  void SetUp() override {
    plat::test::ResetVirtualInput();
    system_ = CDX11System::Create(block_.data(), block_.size(), nullptr);
    ASSERT_NE(system_, nullptr);
    ASSERT_EQ(plat::DirectInput8Create(plat::DIRECTINPUT_VERSION, &di_), plat::DI_OK);
    // Foreground access lets the focus test take the controller away.
    desc_ = {TestWindow(), di_, plat::DISCL_EXCLUSIVE | plat::DISCL_FOREGROUND};
  }
  void TearDown() override {
    // Pads go first: they hold devices, and their memory comes from the system whose used blocks
    // are counted below.
    for (CDX11StandardPad* pad : pads_) ReleaseResourceRef(pad);
    EXPECT_EQ(CDX11StandardPad::GetPadCount(), 0u);
    di_->Release();
    EXPECT_EQ(system_->GetAllocator()->CountUsedBlocks(), 0u) << "leaked pads";
    ReleaseResourceRef(system_);
    plat::test::ResetVirtualInput();
  }

  // The defaults give the product word 0x56781234, which no special mapper claims.
  int AddPad(u16 vendor = 0x1234, u16 product = 0x5678) {
    plat::test::VirtualJoystickDesc desc;
    desc.vendor = vendor;
    desc.product = product;
    return plat::test::AddVirtualJoystick(desc);
  }
  CDX11StandardPad* Open() {
    CDX11StandardPad* pad = CDX11StandardPad::Create(&desc_);
    // A failed Open is returned but not noted, so tests can expect null without upsetting
    // TearDown.
    if (pad) pads_.push_back(pad);
    return pad;
  }

  // The memory the system is created in; it must stay in place until TearDown has released the
  // system.
  std::vector<u8> block_ = std::vector<u8>(1 << 20);
  CDX11System* system_ = nullptr;
  plat::IDirectInput8* di_ = nullptr;
  S_PAD_DESC desc_{};
  std::vector<CDX11StandardPad*> pads_;
};

S_PAD_STATE ValidState() {
  S_PAD_STATE s{};
  s.valid = 1;
  // A zeroed hat would mean straight up and not centred, and would push a direction button.
  for (u32& hat : s.state.rgdwPOV) hat = plat::POV_CENTRED;
  return s;
}

TEST(PadRecord, PackUsesBandsYInversionAndButtonOrder) {
  S_PAD_STATE s = ValidState();
  // The band includes its ends, so 38 with a high of 38 is stored as 0.
  s.state.lX = 38;    // inside the horizontal band
  s.state.lY = 40;    // 1 - 40 = -39
  s.state.lZ = -39;   // Z uses the horizontal band
  s.state.lRz = -37;  // inside the vertical band
  s.state.rgbButtons[10] = 0x80;  // bit 0
  s.state.rgbButtons[2] = 1;      // bit 12
  s.state.rgbButtons[9] = 1;      // bit 15
  s.state.rgbButtons[12] = 1;     // not recorded
  u8 packed[kPackedPadStateSize];
  PackPadState(s, -38, -37, 38, 39, packed);
  // D9 FF is -39 in little-endian order, once for Y and once for Z. Bits 0, 12 and 15 make 0x9001,
  // stored as 01 90.
  const u8 expected[12] = {0, 0, 0xD9, 0xFF, 0xD9, 0xFF, 0, 0, 0x01, 0x90, 0, 0};
  EXPECT_EQ(std::memcmp(packed, expected, 12), 0);

  S_PAD_STATE back{};
  // Neither this axis nor button 12 is in the record, so both values must survive unpacking.
  back.state.lRx = 77;
  back.state.rgbButtons[12] = 5;
  UnpackPadState(packed, &back);
  EXPECT_EQ(back.state.lX, 0);
  EXPECT_EQ(back.state.lY, 40);
  EXPECT_EQ(back.state.lZ, -39);
  // -37 lay inside the band and was stored as 0, which unpacks to 1 - 0 = 1.
  EXPECT_EQ(back.state.lRz, 1);
  // The 0x80 of the original comes back as 1: the record has one bit per button.
  EXPECT_EQ(back.state.rgbButtons[10], 1);
  EXPECT_EQ(back.state.rgbButtons[2], 1);
  EXPECT_EQ(back.state.rgbButtons[9], 1);
  EXPECT_EQ(back.state.rgbButtons[0], 0);
  EXPECT_EQ(back.state.lRx, 77) << "fields outside the record keep their value";
  EXPECT_EQ(back.state.rgbButtons[12], 5);

  // The sticks and buttons are still set; the cleared flag alone must empty the record.
  s.valid = 0;
  PackPadState(s, -38, -37, 38, 39, packed);
  for (u8 b : packed) EXPECT_EQ(b, 0);
}

TEST(PadMappers, HatSetsDirectionButtons) {
  // The cases sit on the sector edges, where two directions are set at once, and around the clamp
  // at 35999. The last two count as centred because only the low word is compared.
  struct Case {
    u32 hat;
    bool up, right, down, left;
  } cases[] = {
      {0, true, false, false, false},         {4500, true, true, false, false},
      {9000, false, true, false, false},      {18000, false, false, true, false},
      {22500, false, false, true, true},      {31500, true, false, false, true},
      {35999, true, false, false, false},     {36000, true, false, false, false},
      {0xFFFFFFFF, false, false, false, false}, {0x0001FFFF, false, false, false, false},
  };
  for (const Case& c : cases) {
    S_PAD_STATE s = ValidState();
    s.state.rgdwPOV[0] = c.hat;
    MapPadWithHat(&s.state, -38, -37, 38, 39);
    EXPECT_EQ(s.state.rgbButtons[kPadButtonUp] != 0, c.up) << c.hat;
    EXPECT_EQ(s.state.rgbButtons[kPadButtonRight] != 0, c.right) << c.hat;
    EXPECT_EQ(s.state.rgbButtons[kPadButtonDown] != 0, c.down) << c.hat;
    EXPECT_EQ(s.state.rgbButtons[kPadButtonLeft] != 0, c.left) << c.hat;
  }
}

TEST(PadMappers, WithHatRearrangesButtonsAndSwapsRightStick) {
  S_PAD_STATE s = ValidState();
  // Each value tells where it came from: new button 0 must hold 103, the value of old button 3.
  for (u8 i = 0; i < 12; ++i) s.state.rgbButtons[i] = static_cast<u8>(100 + i);
  s.state.lZ = 5;
  s.state.lRz = -6;
  MapPadWithHat(&s.state, -38, -37, 38, 39);
  const u8 from[12] = {3, 0, 2, 1, 6, 7, 4, 5, 10, 11, 8, 9};
  for (int i = 0; i < 12; ++i) EXPECT_EQ(s.state.rgbButtons[i], 100 + from[i]) << i;
  EXPECT_EQ(s.state.lZ, -6);
  EXPECT_EQ(s.state.lRz, 5);
}

TEST(PadMappers, DefaultPushesDirectionsOnlyOutsideTheBands) {
  S_PAD_STATE s = ValidState();
  // Both axes stand exactly on an edge of their band, which still counts as inside.
  s.state.lX = 38;
  s.state.lY = -37;
  MapPadDefault(&s.state, -38, -37, 38, 39);
  for (u32 b = kPadButtonUp; b <= kPadButtonLeft; ++b) EXPECT_EQ(s.state.rgbButtons[b], 0) << b;
  // One step past the edges: -39 is below -38 and pushes left, 40 is above 39 and pushes down.
  s.state.lX = -39;
  s.state.lY = 40;
  MapPadDefault(&s.state, -38, -37, 38, 39);
  EXPECT_NE(s.state.rgbButtons[kPadButtonLeft], 0);
  EXPECT_NE(s.state.rgbButtons[kPadButtonDown], 0);
  EXPECT_EQ(s.state.rgbButtons[kPadButtonUp], 0);
  EXPECT_EQ(s.state.rgbButtons[kPadButtonRight], 0);
}

TEST_F(StandardPadTest, OpensEachControllerOnceWithTheLowestFreeIndex) {
  AddPad();
  AddPad();
  CDX11StandardPad* a = Open();
  CDX11StandardPad* b = Open();
  ASSERT_NE(a, nullptr);
  ASSERT_NE(b, nullptr);
  EXPECT_FALSE(a->GetInstanceGuid() == b->GetInstanceGuid());
  // Both controllers are still attached, but the enumeration skips instances a pad already holds.
  EXPECT_EQ(Open(), nullptr) << "no controller left";
  EXPECT_EQ(a->GetIndex(), 0);
  EXPECT_EQ(b->GetIndex(), 1);
  EXPECT_EQ(CDX11StandardPad::FindByIndex(1), b);
  EXPECT_EQ(a->GetXLow(), -38);
  EXPECT_EQ(a->GetYHigh(), 39);
  EXPECT_FLOAT_EQ(a->GetStickParameter(), 0.3f);

  ReleaseResourceRef(a);
  // This pad has just been released, so its pointer must go or TearDown would release it again.
  pads_.erase(pads_.begin());
  EXPECT_EQ(CDX11StandardPad::FindByIndex(0), nullptr);
  CDX11StandardPad* again = Open();
  ASSERT_NE(again, nullptr);
  // Index 1 is still taken by the other pad, so the freed 0 is the lowest one left.
  EXPECT_EQ(again->GetIndex(), 0);
}

TEST_F(StandardPadTest, SeventeenthControllerIsNotOpened) {
  // One controller more than there are pads, so the last Open fails on the limit and not for want
  // of a device.
  for (int i = 0; i < 17; ++i) AddPad();
  for (int i = 0; i < 16; ++i) ASSERT_NE(Open(), nullptr) << i;
  EXPECT_EQ(CDX11StandardPad::GetPadCount(), 16u);
  EXPECT_EQ(Open(), nullptr);
}

TEST_F(StandardPadTest, ControllerWhoseCapabilitiesFailIsSkipped) {
  plat::test::VirtualJoystickDesc broken;
  broken.vendor = 1;
  broken.product = 1;
  broken.failCapabilities = true;
  plat::test::AddVirtualJoystick(broken);
  AddPad(0x1241, 0x5044);
  CDX11StandardPad* pad = Open();
  ASSERT_NE(pad, nullptr);
  // The product id 0x5044 forms the high half and the vendor id 0x1241 the low half.
  EXPECT_EQ(pad->GetProductWord(), 0x50441241u);
  // With the good controller held, only the broken one is left, and it is still not opened.
  EXPECT_EQ(Open(), nullptr);
}

TEST_F(StandardPadTest, MapperChosenByProductWord) {
  // Gives the product word 0x03088888, the one MapPadWithHat is chosen for.
  AddPad(0x8888, 0x0308);
  AddPad(0x045E, 0x028E);
  AddPad(0x1241, 0x5044);
  // Button 100 is touched by neither built-in mapper, so it marks that this one ran.
  const PadMapper game = [](DIJOYSTATE2* s, i32, i32, i32, i32) { s->rgbButtons[100] = 1; };
  EXPECT_TRUE(CDX11StandardPad::SetGameMapper(0x028E045E, game));
  EXPECT_FALSE(CDX11StandardPad::SetGameMapper(0x50441241, game));
  EXPECT_EQ(Open()->GetMapper(), &MapPadWithHat);
  EXPECT_EQ(Open()->GetMapper(), game);
  EXPECT_EQ(Open()->GetMapper(), &MapPadDefault);
  // The table outlives the test, so the entry is cleared again. The product then falls back to the
  // default mapper.
  CDX11StandardPad::SetGameMapper(0x028E045E, nullptr);
  EXPECT_EQ(CDX11StandardPad::ChooseMapper(0x028E045E), &MapPadDefault);
}

TEST_F(StandardPadTest, UpdateReadsScaledAxesAndRunsTheMapper) {
  const int id = AddPad();
  CDX11StandardPad* pad = Open();
  ASSERT_NE(pad, nullptr);
  plat::JoystickReading reading = plat::CenteredReading();
  // One step of the pad's range is 256 here, so -39 * 256 must be read as -39, just past the left
  // edge of the band.
  reading.axes[0] = -39 * 256;
  reading.axes[1] = 127 * 256;
  reading.buttons[3] = 0x80;
  plat::test::SetVirtualJoystickReading(id, reading);
  ASSERT_TRUE(pad->Update());
  EXPECT_EQ(pad->GetState().state.lX, -39);
  EXPECT_EQ(pad->GetState().state.lY, 127);
  EXPECT_EQ(pad->GetState().state.rgbButtons[3], 0x80);
  EXPECT_NE(pad->GetState().state.rgbButtons[kPadButtonLeft], 0);
  EXPECT_NE(pad->GetState().state.rgbButtons[kPadButtonDown], 0);
}

TEST_F(StandardPadTest, FailedPollIsInvalidKeepsPreviousAndAcquiresAgain) {
  const int id = AddPad();
  CDX11StandardPad* pad = Open();
  plat::JoystickReading reading = plat::CenteredReading();
  reading.buttons[1] = 0x80;
  plat::test::SetVirtualJoystickReading(id, reading);
  ASSERT_TRUE(pad->Update());
  plat::test::SetVirtualJoystickFailing(id, true);
  EXPECT_FALSE(pad->Update());
  EXPECT_FALSE(pad->IsConnected());
  // Update moved the good state to the previous one before it tried to poll, so the failure does
  // not lose it.
  EXPECT_EQ(pad->GetPreviousState().valid, 1);
  EXPECT_EQ(pad->GetPreviousState().state.rgbButtons[1], 0x80);
  plat::test::SetVirtualJoystickFailing(id, false);
  EXPECT_TRUE(pad->Update()) << "acquired again after the failure";
}

TEST_F(StandardPadTest, ForegroundPadReadsOnlyWithFocus) {
  AddPad();
  CDX11StandardPad* pad = Open();
  EXPECT_TRUE(pad->Update());
  plat::test::SetInputFocus(false);
  EXPECT_FALSE(pad->Update());
  // Acquiring at the end of the last update failed as well, because the focus was still away.
  EXPECT_FALSE(pad->Update());
  plat::test::SetInputFocus(true);
  // The poll still finds the device unacquired; only then does the failure path acquire it, so
  // reading resumes one update later.
  EXPECT_FALSE(pad->Update()) << "this update acquires again";
  EXPECT_TRUE(pad->Update());
}

TEST_F(StandardPadTest, RecordsAndReplaysIntoAnotherPadWithoutPollingOrMapping) {
  const int id = AddPad();
  AddPad();
  CDX11StandardPad* writer = Open();
  CDX11StandardPad* reader = Open();
  // Serves the sink and the source in turn. Each transfer enters it again after the pad's own
  // readiness check has left it.
  CDX11CriticalSection* lock = system_->CreateCriticalSection();

  u8 bytes[64] = {};
  CByteArrayOutputStream out;
  out.Open(bytes, 0, sizeof(bytes));
  PadRecordSink sink{lock, &out};
  writer->SetRecordingSink(&sink);
  plat::JoystickReading reading = plat::CenteredReading();
  reading.axes[0] = 100 * 256;
  reading.buttons[2] = 0x80;
  plat::test::SetVirtualJoystickReading(id, reading);
  ASSERT_TRUE(writer->Update());
  // One update writes one record: four bytes of index and twelve of state.
  ASSERT_EQ(out.GetPosition(), 16u);
  EXPECT_EQ(bytes[0], 0) << "the writer's index";
  // X follows the index, and 100 lies outside the band, so it is stored as it is.
  EXPECT_EQ(bytes[4], 100);

  CByteArrayInputStream in;
  in.Open(bytes, 0, 16);
  PadReplaySource source{lock, &in};
  reader->SetReplaySource(&source);
  reader->SetMapper([](DIJOYSTATE2* s, i32, i32, i32, i32) { s->rgbButtons[100] = 1; });
  ASSERT_TRUE(reader->Update());
  EXPECT_EQ(reader->GetState().state.lX, 100);
  // Pressed as 0x80, replayed as 1.
  EXPECT_EQ(reader->GetState().state.rgbButtons[2], 1);
  EXPECT_EQ(reader->GetState().state.rgbButtons[100], 0) << "no mapper on a replayed state";

  // The stream is used up: invalid, old contents kept, and the live pad is not polled.
  EXPECT_FALSE(reader->Update());
  // The failed read never reached UnpackPadState, so the last replayed position is still there.
  EXPECT_EQ(reader->GetState().state.lX, 100);

  // A holder without a stream falls back to the device.
  source.stream = nullptr;
  EXPECT_TRUE(reader->Update());
  // The state came from the device this time, so the mapper ran.
  EXPECT_EQ(reader->GetState().state.rgbButtons[100], 1);
  // Must go before TearDown counts the allocator's used blocks.
  ReleaseResourceRef(lock);
}

TEST_F(StandardPadTest, ReplayShorterThanARecordIsInvalid) {
  AddPad();
  CDX11StandardPad* pad = Open();
  // One byte short of a record. The 5 is the low byte of X and would show in lX if the partial
  // record were unpacked.
  const u8 bytes[15] = {0, 0, 0, 0, 5};
  CByteArrayInputStream in;
  in.Open(bytes, 0, sizeof(bytes));
  PadReplaySource source{nullptr, &in};
  pad->SetReplaySource(&source);
  EXPECT_FALSE(pad->Update());
  EXPECT_EQ(pad->GetState().valid, 0);
  EXPECT_EQ(pad->GetState().state.lX, 0);
}

}  // namespace
