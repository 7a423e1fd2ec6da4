// The image-pair panel: hidden entries skipped by the cursor and the
// layout, the jump and cancel entries, the glow's timing, a full panel,
// and what an entry a player may not choose looks like.
#include "game/ui/lists/image_pair_panel.h"

#include <vector>

#include "game/ui/parts/parts_test_support.h"
#include "game/ui/ui_test_support.h"

namespace {

class ImagePairPanelTest : public talv::testing::UiLogicTest {
 protected:
  void SetUp() override {
    UiLogicTest::SetUp();
    panel = CImagePairPanel::Create(&heap);
    ASSERT_NE(panel, nullptr);
  }
  void TearDown() override {
    CMenuObject::Destroy(&heap, panel);
    UiLogicTest::TearDown();
  }
  // n entries of pair 90 (no pictures), then Select and open.
  void Show(u32 n, i32 p1, i32 p2 = -1) {
    Add(n);
    Open(p1, p2);
  }
  void Add(u32 n) {
    for (u32 i = 0; i < n; ++i) panel->SetEntry(static_cast<i32>(i), CImagePairPanel::kImagePairs, nullptr, 0, nullptr);
  }
  void Open(i32 p1, i32 p2 = -1) {
    panel->Select(p1, p2);
    for (int i = 0; i < 12 && !panel->IsOpen(); ++i) panel->Step(1.0f);
    ASSERT_TRUE(panel->IsOpen());
    sound.Take();
  }
  u32 Press(u32 bits, u32 player = 0) {
    input.Press(player, bits);
    const u32 result = panel->Step(1.0f);
    input.Release();
    return result;
  }

  CImagePairPanel* panel = nullptr;
};

TEST_F(ImagePairPanelTest, HiddenEntriesAreSkippedAndLeftOutOfTheRows) {
  Add(5);
  panel->entries[1].hidden = panel->entries[2].hidden = 1;
  Open(0);
  EXPECT_EQ(Press(kUiButtonDown), 3u);
  EXPECT_EQ(panel->cursor, 3u);
  EXPECT_EQ(sound.Take(), (std::vector<u32>{kSeCursor, kSeCursor, kSeCursor}));  // one per step
  f32 at[2];
  panel->GetEntryOrigin(3, at);
  EXPECT_EQ(at[0], 198.0f);
  EXPECT_EQ(at[1], 240.0f + 96.0f);  // row 1

  // Select moves player 1 forward past hidden entries.
  panel->Select(1, -1);
  EXPECT_EQ(panel->cursor, 3u);
}

TEST_F(ImagePairPanelTest, EveryEntryHiddenKeepsTheCursor) {
  Show(4, 0);
  for (u32 i = 0; i < 4; ++i) panel->entries[i].hidden = 1;
  EXPECT_EQ(Press(kUiButtonDown), 0u);
  EXPECT_EQ(panel->cursor, 0u);
}

TEST_F(ImagePairPanelTest, JumpAndCancelEntries) {
  Show(6, 0);
  panel->jumpEntry = 4;
  EXPECT_EQ(Press(kUiButtonStart), 3u);
  EXPECT_EQ(panel->cursor, 4u);
  EXPECT_EQ(sound.Take(), std::vector<u32>{kSeCursor});
  EXPECT_EQ(Press(kUiButtonStart), 0u);
  EXPECT_TRUE(sound.Take().empty());

  panel->cancelEntry = 5;
  EXPECT_EQ(Press(kUiButtonCancel), 3u);
  EXPECT_EQ(panel->cursor, 5u);
  panel->cancelEntry = 6;  // outside the entries: nothing
  EXPECT_EQ(Press(kUiButtonCancel), 0u);

  // Player 2's pad drives player 2's cursor.
  panel->Select(0, 2);
  for (int i = 0; i < 12 && !panel->IsOpen(); ++i) panel->Step(1.0f);
  EXPECT_EQ(Press(kUiButtonDown, 1), 3u);
  EXPECT_EQ(panel->player2Cursor, 3u);
  EXPECT_EQ(panel->cursor, 0u);
}

TEST_F(ImagePairPanelTest, TheSparkleWaitsGrowsAndThenTurns) {
  Show(3, 0);
  for (int i = 0; i < 60; ++i) panel->Step(1.0f);
  EXPECT_GT(panel->spin, 0.0f);
  EXPECT_EQ(Press(kUiButtonDown), 3u);  // a move starts the glow over
  EXPECT_EQ(panel->started, 0u);
  EXPECT_EQ(panel->spin, 0.0f);
  EXPECT_EQ(panel->grow, 0.0f);
  // 4 frames in: still waiting; 7 frames in: the 0.1 s have passed.
  panel->Step(3.0f);
  EXPECT_EQ(panel->started, 0u);
  panel->Step(3.0f);
  EXPECT_EQ(panel->started, 1u);
  EXPECT_EQ(panel->grow, 0.0f);
  // 0.3 s of growth; nothing turns meanwhile.
  panel->Step(18.0f);
  EXPECT_NEAR(panel->grow, 0.3f, 1e-6f);
  EXPECT_EQ(panel->spin, 0.0f);
  // Then one turn a second; the light band's phases wrap at 0.7 and 1 s.
  panel->Step(30.0f);
  EXPECT_NEAR(panel->spin, 0.5f, 1e-6f);
  panel->Step(30.0f);
  EXPECT_NEAR(panel->spin, 0.0f, 1e-6f);
  EXPECT_NEAR(panel->wobble[0], 0.3f, 1e-6f);
  EXPECT_NEAR(panel->wobble[1], 0.0f, 1e-6f);
}

TEST_F(ImagePairPanelTest, AFullPanelTakesNoMoreEntries) {
  Show(CImagePairPanel::kMaxEntries, 0);
  const CImagePairPanel::SEntry last = panel->entries[CImagePairPanel::kMaxEntries - 1];
  panel->SetEntry(99, 0, "hint", 1, nullptr);
  EXPECT_EQ(panel->count, CImagePairPanel::kMaxEntries);
  EXPECT_EQ(panel->entries[CImagePairPanel::kMaxEntries - 1].value, last.value);
  panel->AddPlacedEntry(99, 1, nullptr);
  EXPECT_EQ(panel->count, CImagePairPanel::kMaxEntries);
  EXPECT_EQ(panel->frameOn, 1u);
}

TEST_F(ImagePairPanelTest, ResetKeepsHiddenFlagsAndBadgesAndLayoutsPlaceEntries) {
  const f32 own[4] = {10, 20, 110, 60};
  panel->SetEntry(1, CImagePairPanel::kImagePairs, nullptr, 7, own);
  panel->entries[0].hidden = 1;
  panel->entries[0].allowed[1] = 0;
  panel->Reset();
  EXPECT_EQ(panel->count, 0u);
  EXPECT_EQ(panel->entries[0].hidden, 1u);
  EXPECT_EQ(panel->badges[0], 7u);
  EXPECT_EQ(panel->entries[0].value, -1);
  EXPECT_EQ(panel->entries[0].allowed[1], 1u);

  panel->SetEntry(1, CImagePairPanel::kImagePairs, nullptr, 0, own);
  panel->SetEntry(2, CImagePairPanel::kImagePairs, nullptr, 0, nullptr);
  f32 at[2];
  panel->layoutMode = CImagePairPanel::kLayoutPlaced;
  panel->GetEntryOrigin(0, at);
  EXPECT_EQ(at[0], 10.0f);
  EXPECT_EQ(at[1], 20.0f);
  panel->GetEntryOrigin(1, at);  // no area: its default row
  EXPECT_EQ(at[1], 240.0f + 96.0f);
  panel->layoutMode = CImagePairPanel::kLayoutBottomEntry;
  panel->SetBottomEntry(1);
  panel->GetEntryOrigin(1, at);
  EXPECT_EQ(at[0], 198.0f);
  EXPECT_EQ(at[1], 846.0f);
}

// ---- drawing -------------------------------------------------------------------------------------------

class ImagePairPanelDrawTest : public talv::testing::UiPartsTest {};

TEST_F(ImagePairPanelDrawTest, AnEntryThePlayerMayNotChooseIsGreyAndPlain) {
  CImagePairPanel* panel = CImagePairPanel::Create(&mainHeap);
  ASSERT_NE(panel, nullptr);
  const SUiSpriteRecord* base = GetCommonSprite(1);
  ASSERT_NE(base, nullptr);
  SUiSpriteRecord lit = *base, plain = *base;
  lit.width = 256;
  lit.height = plain.height = 64;
  plain.width = 128;
  panel->SetEntry(0, CImagePairPanel::kImagePairs, nullptr, 0, nullptr);
  panel->entries[0].lit = &lit;
  panel->entries[0].plain = &plain;
  panel->Select(0, -1);
  panel->Show();
  // The picture is the last quad: after the bar and the two light bands.
  const auto picture = [&] {
    NewFrame();
    const std::vector<talv::testing::S_CAPTURED_QUAD> q =
        Capture([&] { panel->Draw(talv::testing::kPartsLayer); });
    EXPECT_EQ(q.size(), 3u + 2 * 3 + 1);
    return q.empty() ? talv::testing::S_CAPTURED_QUAD{} : q.back();
  };
  const talv::testing::S_CAPTURED_QUAD chosen = picture();
  EXPECT_EQ(chosen.Width(), 256.0f);  // lit, at the box's height of 64
  EXPECT_EQ(chosen.Height(), 64.0f);
  panel->entries[0].allowed[0] = 0;  // player 2 only, player 1 alone
  const talv::testing::S_CAPTURED_QUAD grey = picture();
  EXPECT_EQ(grey.Width(), 128.0f);
  EXPECT_LT(grey.Colour() & 0xFF, chosen.Colour() & 0xFF);
  EXPECT_EQ(grey.Colour() >> 24, chosen.Colour() >> 24);
  CMenuObject::Destroy(&mainHeap, panel);
}

}  // namespace
