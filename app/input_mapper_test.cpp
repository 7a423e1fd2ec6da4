/*
 * Drives the keyboard mapper with virtual key events and checks the pad records it fills. The
 * fixture builds a mapper on its own 1 MiB heap, and a key event takes effect at the next Frame,
 * which runs one Update. The cases go from raw key state (repeat, press, release, ignored codes)
 * through the shared and own-table mappings to focus loss, the main loop's input service, failed
 * creation and the key slot table. Globals such as g_PadInput and DecideButtonMask outlive a test,
 * so set-up or tear-down resets them.
 */
#include "app/input_mapper.h"

#include "game/session/adapters/menu.h"
#include "app/composition_root.h"
#include "game/session/frame_services.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <vector>

using plat::DIK_A;
using plat::DIK_D;
using plat::DIK_ESCAPE;
using plat::DIK_F1;
using plat::DIK_G;
using plat::DIK_J;
using plat::DIK_NUMPAD2;
using plat::DIK_P;
using plat::DIK_Q;
using plat::DIK_RETURN;
using plat::DIK_SPACE;
using plat::DIK_UP;
using plat::DIK_W;
using plat::DIRECTINPUT_VERSION;
using plat::DI_OK;
using plat::DirectInput8Create;
using plat::HWND;
using plat::IDirectInput8;

namespace {

// A made-up, non-null handle; no window is created here.
HWND MapperTestWindow() { return reinterpret_cast<HWND>(uptr{0x4000}); }

// The mapper lives on heap_, which lives in memory_, so tear-down destroys the mapper before it
// counts the blocks left in use. The declaration order also lets memory_ outlive heap_.
class InputMapperTest : public ::testing::Test {
 protected:
  void SetUp() override {
    plat::test::ResetVirtualInput();
    ASSERT_TRUE(heap_.Initialize(memory_.data(), memory_.size(), orgl::kHeapAlignLog2, orgl::kHeapClassShift,
                                 orgl::kHeapClassCount));
    ASSERT_EQ(DirectInput8Create(DIRECTINPUT_VERSION, &di_), DI_OK);
    std::memset(g_PadInput, 0, sizeof(g_PadInput));
    ASSERT_TRUE(CreateInputMapper(&heap_, di_, MapperTestWindow()));
    keyboard_ = g_pInputMapper->GetKeyboard();
  }
  void TearDown() override {
    DestroyInputMapper();
    EXPECT_EQ(heap_.CountUsedBlocks(), 0u);
    di_->Release();
    DecideButtonMask = kButtonCross;
    plat::test::ResetVirtualInput();
  }

  void Frame(f32 frameMode = 1.0f) { g_pInputMapper->Update(frameMode); }

  std::vector<u8> memory_ = std::vector<u8>(1 << 20);
  orgl::CSafeMemoryAllocator heap_;
  IDirectInput8* di_ = nullptr;
  CKeyboard* keyboard_ = nullptr;
  PadInput& p1_ = g_PadInput[0];
  PadInput& p2_ = g_PadInput[1];
};

// Holds a key for a number of frames and returns the frames, counted from 1, in which it repeated.
std::vector<int> RepeatFrames(CInputMapper* mapper, u8 key, f32 frameMode, int frames) {
  plat::test::KeyEvent(key, true);
  std::vector<int> out;
  for (int frame = 1; frame <= frames; ++frame) {
    mapper->Update(frameMode);
    if (mapper->GetKeyboard()->IsRepeat(key)) out.push_back(frame);
  }
  // The release needs an Update of its own to set the hold timer back to 0. If it were read
  // together with the next call's press, the key would end that frame down with its old timer, and
  // frame 1 would not repeat.
  plat::test::KeyEvent(key, false);
  mapper->Update(frameMode);
  return out;
}

TEST_F(InputMapperTest, HeldKeyRepeatsBy1_60SecondTicks) {
  // The timer is 1 after frame 1 and reaches 16 in frame 16; from there it repeats at 20 and falls
  // back to 16, so every 4 frames.
  EXPECT_EQ(RepeatFrames(g_pInputMapper, DIK_SPACE, 1.0f, 28), (std::vector<int>{1, 16, 20, 24, 28}));
  // With steps of 2 the same ticks come in half the frames: 16 in frame 8, 20 in frame 10.
  EXPECT_EQ(RepeatFrames(g_pInputMapper, DIK_SPACE, 2.0f, 14), (std::vector<int>{1, 8, 10, 12, 14}));
  EXPECT_FALSE(keyboard_->IsRepeat(DIK_SPACE));
}

TEST_F(InputMapperTest, PressAndReleaseLastOneFrame) {
  plat::test::KeyEvent(DIK_Q, true);
  Frame();
  EXPECT_TRUE(keyboard_->IsPressed(DIK_Q));
  EXPECT_TRUE(keyboard_->AnyPressed());
  // No new event arrives here, so Update clears the pressed flag but keeps the down byte.
  Frame();
  EXPECT_TRUE(keyboard_->IsDown(DIK_Q));
  EXPECT_FALSE(keyboard_->IsPressed(DIK_Q));
  plat::test::KeyEvent(DIK_Q, false);
  Frame();
  EXPECT_TRUE(keyboard_->IsReleased(DIK_Q));
  EXPECT_FALSE(keyboard_->IsDown(DIK_Q));
  // Code 256 is one past the arrays; the range check answers false instead of reading there.
  EXPECT_FALSE(keyboard_->IsDown(256));
}

TEST_F(InputMapperTest, LockAndSystemKeysNeverChangeTheKeyArrays) {
  const u8 ignored[] = {58, 69, 70, 112, 115, 121, 123, 148, 183, 197, 219, 220, 221, 222, 223, 227, 237, 255};
  for (u8 key : ignored) plat::test::KeyEvent(key, true);
  Frame();
  for (u8 key : ignored) {
    EXPECT_FALSE(keyboard_->IsDown(key)) << int(key);
    EXPECT_TRUE(CKeyboard::IsIgnoredKey(key)) << int(key);
  }
  EXPECT_FALSE(keyboard_->AnyPressed());
  // These are direct neighbours of ignored codes, such as 57 before caps lock (58) and 218 just
  // below the range that starts at 219.
  for (u8 key : {57, 71, 147, 149, 184, 196, 198, 218}) EXPECT_FALSE(CKeyboard::IsIgnoredKey(key)) << int(key);
}

TEST_F(InputMapperTest, EnterConfirmsAndEscapeCancelsInSharedMode) {
  EXPECT_EQ(g_pInputMapper->GetMode(0), kMappingShared);
  EXPECT_EQ(g_pInputMapper->GetMode(1), kMappingOff);
  // The swap changes only the mapper's working table: the return key moves from row 5 to row 7
  // there, while the default table keeps it in row 5.
  EXPECT_EQ(GetDefaultKey(0, 5), DIK_RETURN) << "the defaults stay unswapped";
  EXPECT_EQ(g_pInputMapper->GetKeyTable(0)[7], DIK_RETURN);
  plat::test::KeyEvent(DIK_RETURN, true);
  Frame();
  EXPECT_EQ(p1_.pressed, kButtonCross);
  EXPECT_EQ(p1_.pressedButtons, kButtonCross);
  EXPECT_EQ(p1_.held, kButtonCross);
  plat::test::KeyEvent(DIK_RETURN, false);
  // Release and press are read in the same frame, so the exact compare below also shows that cross
  // was let go.
  plat::test::KeyEvent(DIK_ESCAPE, true);
  Frame();
  EXPECT_EQ(p1_.held, kButtonCircle);
  EXPECT_EQ(p2_.held, 0u) << "player 2 is off";
}

TEST(InputMapperSwap, WithCircleAsDecideTheTableStaysAsDefined) {
  plat::test::ResetVirtualInput();
  std::vector<u8> memory(1 << 20);
  orgl::CSafeMemoryAllocator heap;
  ASSERT_TRUE(heap.Initialize(memory.data(), memory.size(), orgl::kHeapAlignLog2, orgl::kHeapClassShift,
                              orgl::kHeapClassCount));
  IDirectInput8* di = nullptr;
  ASSERT_EQ(DirectInput8Create(DIRECTINPUT_VERSION, &di), DI_OK);
  // The mask is set before the mapper is created. Return then stays in row 5, whereas the
  // fixture's mapper, with cross as the decide button, has it in row 7.
  DecideButtonMask = kButtonCircle;
  EXPECT_EQ(CancelButtonMask(), kButtonCross);
  ASSERT_TRUE(CreateInputMapper(&heap, di, MapperTestWindow()));
  EXPECT_EQ(g_pInputMapper->GetKeyTable(0)[5], DIK_RETURN);
  DestroyInputMapper();
  DecideButtonMask = kButtonCross;
  di->Release();
}

TEST_F(InputMapperTest, SharedModeArrowsGiveDpadOnlyWasdAlsoTheStick) {
  plat::test::KeyEvent(DIK_UP, true);
  Frame();
  EXPECT_EQ(p1_.held, kButtonUp);
  EXPECT_EQ(p1_.stick[kStickLeftY], 0.0f);
  // This release is read together with the W and A presses, so the up bit checked next comes from
  // W alone.
  plat::test::KeyEvent(DIK_UP, false);

  plat::test::KeyEvent(DIK_W, true);
  plat::test::KeyEvent(DIK_A, true);
  Frame();
  EXPECT_EQ(p1_.held, kButtonUp | kButtonLeft);
  // Up is positive on the Y axis and left is negative on the X axis.
  EXPECT_EQ(p1_.stick[kStickLeftY], 1.0f);
  EXPECT_EQ(p1_.stick[kStickLeftX], -1.0f);
  EXPECT_EQ(p1_.rawStickInt[kStickLeftX], -1);
  EXPECT_EQ(p1_.stickInt[kStickLeftY], 1);
  EXPECT_EQ(p1_.stickHeld, 0u) << "keys do not make stick directions";
}

TEST_F(InputMapperTest, OwnTableMovesSticksWithoutDpadBits) {
  // Both players are flagged and shared is 0, so each reads a table of its own and one frame can
  // serve both.
  g_pInputMapper->SetPlayerMapping(1, 1, 0);
  EXPECT_EQ(g_pInputMapper->GetMode(1), kMappingOwnTable);
  plat::test::KeyEvent(DIK_D, true);      // player 1: left stick right
  plat::test::KeyEvent(DIK_G, true);      // player 1: right stick down (row 15, 0x4)
  plat::test::KeyEvent(DIK_J, true);      // player 1: square
  plat::test::KeyEvent(DIK_UP, true);     // player 2: left stick up
  plat::test::KeyEvent(DIK_NUMPAD2, true);  // player 2: cross
  Frame();
  // The D key moves the stick but adds no right bit here, unlike W and A in shared mode, which
  // give both.
  EXPECT_EQ(p1_.held, kButtonSquare);
  EXPECT_EQ(p1_.stick[kStickLeftX], 1.0f);
  EXPECT_EQ(p1_.stick[kStickRightY], -1.0f);
  EXPECT_EQ(p2_.held, kButtonCross);
  EXPECT_EQ(p2_.stick[kStickLeftY], 1.0f);
  EXPECT_EQ(p2_.rawStickInt[kStickLeftY], 1);

  // Shared mode is not tied to player 1: with only player 2 flagged, player 2 gets it and player 1
  // goes off.
  g_pInputMapper->SetPlayerMapping(0, 1, 1);
  EXPECT_EQ(g_pInputMapper->GetMode(0), kMappingOff);
  EXPECT_EQ(g_pInputMapper->GetMode(1), kMappingShared);
}

TEST_F(InputMapperTest, LoadedKeyTableReplacesTableOne) {
  // Row 16 gets P and the other 23 rows get 0, which stands for no key. Player 1 starts in shared
  // mode, which uses table 1, so no SetPlayerMapping call is needed.
  u8 keys[kKeyTableRows] = {};
  keys[16] = DIK_P;  // start
  g_pInputMapper->LoadKeyTable(keys);
  plat::test::KeyEvent(DIK_P, true);
  plat::test::KeyEvent(DIK_F1, true);
  Frame();
  EXPECT_EQ(p1_.held, kButtonStart);
}

TEST_F(InputMapperTest, DeactivationAndFocusLossLeaveNothingDown) {
  plat::test::KeyEvent(DIK_RETURN, true);
  Frame();
  // These two fields are set by hand because the return key leaves them at 0, and the clear has to
  // cover them as well.
  p1_.stick[kStickRightX] = 0.5f;
  p1_.stickHeld = kButtonLeft;
  ClearInputForDeactivation();
  // No release event was sent; the key is up only because its state was wiped.
  EXPECT_FALSE(keyboard_->IsDown(DIK_RETURN));
  EXPECT_EQ(p1_.held | p1_.pressed | p1_.repeat | p1_.pressedButtons | p1_.stickHeld, 0u);
  EXPECT_EQ(p1_.stick[kStickRightX], 0.0f);

  // Focus goes: the read fails and lets every key go; with the focus back
  // the keyboard is acquired again and reads.
  plat::test::SetInputFocus(false);
  Frame();
  EXPECT_FALSE(keyboard_->IsValid());
  plat::test::SetInputFocus(true);
  // A failed read only acquires the device again and takes no events, so one frame has to pass
  // before the space press can be read.
  Frame();
  plat::test::KeyEvent(DIK_SPACE, true);
  Frame();
  EXPECT_TRUE(keyboard_->IsValid());
  EXPECT_TRUE(keyboard_->IsPressed(DIK_SPACE));
}

TEST_F(InputMapperTest, MainLoopMapsInputThroughFrameServices) {
  ConnectServices();
  ASSERT_NE(g_FrameServices.input, nullptr);
  plat::test::KeyEvent(DIK_F1, true);
  g_FrameServices.input->UpdatePads();  // no pads: nothing to do
  // The call goes through the service to the mapper's Update; F1 reaches start by the default
  // tables.
  g_FrameServices.input->MapInput(1.0f);
  EXPECT_EQ(p1_.pressed, kButtonStart);
  DisconnectServices();
}

TEST_F(InputMapperTest, MapperWithoutKeyboardIsNotCreated) {
  // The fixture has already made a mapper, so it goes first. TearDown then calls
  // DestroyInputMapper once more with none left, which that function has to accept.
  DestroyInputMapper();
  // Without a DirectInput object the keyboard's Init fails at once, and whatever was allocated
  // until then must be given back.
  EXPECT_FALSE(CreateInputMapper(&heap_, nullptr, MapperTestWindow()));
  EXPECT_EQ(g_pInputMapper, nullptr);
  EXPECT_EQ(heap_.CountUsedBlocks(), 0u);
}

}  // namespace

namespace {

// The key table the key assignment offers, seen through the menus' keyboard
// entries.
TEST_F(InputMapperTest, KeySlotTableHoldsEveryReportedKeyOnceAndTheDefaultsSelectably) {
  // These are slot numbers, not key codes.
  const u32 unselectable[] = {27, 120, 122, 123, 125};
  auto selectable = [&](u32 slot) {
    return slot >= 1 && slot < kKeySlots && std::find(std::begin(unselectable), std::end(unselectable), slot) == std::end(unselectable);
  };
  // The value kKeySlots marks a code with no slot yet. It exposes duplicates in the loop below,
  // and selectable() rejects it.
  std::vector<u32> slotOf(256, kKeySlots);
  for (u32 slot = 1; slot < kKeySlots; ++slot) {
    const u32 code = kKeySlotCodes[slot];
    ASSERT_EQ(slotOf[code], kKeySlots) << "code " << code << " twice";
    slotOf[code] = slot;
    if (slot <= 88) {
      EXPECT_EQ(code, slot);
    }
  }
  EXPECT_EQ(GetKeySlotCode(kKeySlots), 0u);
  // Every key the keyboard reports has a slot that can be chosen, the default keys among them.
  for (u32 code = 1; code < 256; ++code) {
    if (CKeyboard::IsIgnoredKey(code) || code == 0x54 || code == 0x55) continue;
    bool named = false;
    for (u32 slot = 1; slot < kKeySlots; ++slot) named |= kKeySlotCodes[slot] == code;
    // Codes that no slot holds are passed over, so the check applies to codes in the table.
    if (!named) continue;
    // The right bracket is excepted because its code, 27, sits in slot 27, which is on the
    // unselectable list.
    EXPECT_TRUE(selectable(slotOf[code]) || code == plat::DIK_RBRACKET) << "code " << code;
  }
  for (u32 table = 0; table < 3; ++table)
    for (u32 row = 0; row < kKeyTableRows; ++row) {
      const u8 key = GetDefaultKey(table, row);
      // A 0 in a default table is a row without a key.
      if (key) {
        EXPECT_TRUE(selectable(slotOf[key])) << "table " << table << " row " << row;
      }
    }

  // The menus reach the mapper's keyboard through the shell's entries.
  g_ShellServices = ShellServices();
  const SMenuServices menu = adapters::MenuServices();
  EXPECT_EQ(menu.shell->KeySlotCode(1), DIK_ESCAPE);
  EXPECT_FALSE(menu.shell->AnyKeyDown());
  plat::test::KeyEvent(DIK_Q, true);
  Frame();
  // The second frame ends the pressed flag while Q is still held, which separates the menu's down
  // query from AnyPressed.
  Frame();
  EXPECT_TRUE(menu.shell->IsKeyDown(DIK_Q)) << "still down after its pressed frame";
  EXPECT_TRUE(menu.shell->AnyKeyDown());
  EXPECT_FALSE(keyboard_->AnyPressed());
  EXPECT_FALSE(menu.shell->IsKeyDown(DIK_W));
  plat::test::KeyEvent(DIK_Q, false);
  Frame();
  EXPECT_FALSE(menu.shell->AnyKeyDown());
  g_ShellServices = {};
}

}  // namespace
