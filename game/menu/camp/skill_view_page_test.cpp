// The skill view page driven as its root drives it, under scripted pads:
// the centred message of a chara without skills, the panel following the
// selected slot, the slot cursor's rules and memory, and the attribute view.
#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "game/data/item_data.h"
#include "game/menu/camp/skill_view_page.h"
#include "game/menu/menu_services.h"
#include "game/ui/lists/camp_panels_test_support.h"

namespace skill_view_page_test {

constexpr u32 kChara = 3;
constexpr u32 kOther = 7;
constexpr u32 kFiveStepThresholds = 28098;
constexpr u8 kEmpty = 255;

class SkillViewPageTest : public talv::testing::CampPanelTest {
 protected:
  void SetUp() override {
    CampPanelTest::SetUp();
    if (HasFatalFailure()) return;
    // Writes 10, 20, 30, 40 and 50, one value every four bytes. SetSlots picks its levels to fall
    // between these steps.
    for (u32 k = 0; k < 5; ++k) chara[kFiveStepThresholds + 4 * k] = static_cast<u8>(10 * (k + 1));
    LoadTables();
    items.assign(CItemTable::kRandomSetOffset, 0);
    for (u32 s = 0; s < skill_parts::kSkillCount; ++s) {
      u8* r = items.data() + CItemTable::kEquipItemOffset + 8 * s;
      // Bytes 2 to 5 of each eight-byte skill record get the same value. Skill 8 then gets its own
      // values in bytes 2 and 3, which gives the attribute view test two entries to move between.
      for (u32 i = 0; i < 4; ++i) r[2 + i] = 46;
    }
    // Skill 8 has two attributes.
    items[CItemTable::kEquipItemOffset + 8 * 8 + 2] = 0;
    items[CItemTable::kEquipItemOffset + 8 * 8 + 3] = 17;
    files.Set(7485, items);
    ASSERT_TRUE(g_ItemTable.Load());
    g_MenuServices = {};
  }
  void ReleaseParts() override {
    // The page goes first, while the item table and the heap it was made on are still there.
    CMenuObject::Destroy(&mainHeap, page);
    page = nullptr;
    g_ItemTable.Unload();
    g_MenuServices = {};
    CampPanelTest::ReleaseParts();
  }
  static void SetSlots(u32 c, u32 open, std::vector<u8> slots) {
    CCharaGrowth& g = g_RosterData.m_growth[c];
    // Three open slots give level 35, past the steps 10, 20 and 30 but short of 40. Slots beyond
    // the given list are filled with kEmpty, so nothing stays from an earlier call.
    g.m_level = 10 * open + 5;
    for (u32 i = 0; i < kEquipSlots; ++i) g.m_equipSlots[i] = i < slots.size() ? slots[i] : kEmpty;
  }
  void Open(u32 c) {
    // The page is made once per test and reused by later calls. This lets a test see what the page
    // keeps between visits.
    if (!page) page = CreateSkillViewPage(&mainHeap);
    ASSERT_NE(page, nullptr);
    page->Setup(c);
    page->OpenWithParam(0);
    Settle();
    (void)sound.Take();
  }
  void Settle() {
    for (u32 i = 0; i < 12; ++i) (void)page->Step(1);
  }
  // A press goes in as a fresh one or, with press false, as a repeat of a held button. The input
  // is released after one step, so later steps don't see it again.
  u32 Press(u32 bits, bool press = true) {
    if (press) {
      input.Press(0, bits);
    } else {
      input.Repeat(0, bits);
    }
    const u32 result = page->Step(1);
    input.Release();
    return result;
  }
  // Cancel, then the steps until the page is hidden: the results.
  std::vector<u32> Leave() {
    // The first result belongs to the step that took the cancel press, and thirty more follow. A
    // test can therefore check that the closing result comes exactly once.
    std::vector<u32> results{Press(kUiButtonCancel)};
    for (u32 i = 0; i < 30; ++i) results.push_back(page->Step(1));
    return results;
  }

  std::vector<u8> items;
  CSkillViewPage* page = nullptr;
};

TEST_F(SkillViewPageTest, WithoutAFilledSlotOnlyTheCentredMessageShows) {
  menuTexts[{6, 96}] = "NOSKILLS";
  LoadMenuTexts();
  // The 60 in the middle slot is not counted as a skill, so filledSlots is still 0 although one
  // slot differs from kEmpty.
  SetSlots(kChara, 3, {kEmpty, 60, kEmpty});
  Open(kChara);
  EXPECT_EQ(page->filledSlots, 0u);
  EXPECT_TRUE(page->strip->IsHidden());
  EXPECT_TRUE(page->panel->IsHidden());
  EXPECT_EQ(page->captionMessage, CSkillViewPage::kCaptionView);
  const talv::testing::S_PANEL_PICTURE picture = Draw([&] { page->Render(talv::testing::kPartsLayer); });
  // The message alone (its outline copies included), about the centre.
  ASSERT_FALSE(picture.texts.empty());
  // The bounds start at the opposite edges of a 1920 wide screen, so the first text replaces both.
  f32 left = 1920, right = 0;
  for (const talv::testing::S_PRINTED& text : picture.texts) {
    // Checks the letters rather than the whole word, so it holds whether a print is recorded as
    // one string or in pieces.
    EXPECT_EQ(text.text.find_first_not_of("NOSKIL"), std::string::npos) << text.text;
    left = std::min(left, text.x);
    right = std::max(right, text.right);
    // Together with the next check this means the text spans the line y = 540, from above it to
    // below it.
    EXPECT_LT(text.y, 540.0f);
    EXPECT_GT(text.y + text.size, 540.0f);
  }
  EXPECT_NEAR((left + right) / 2, 960.0f, 4.0f);
  // The slot cursor does not move.
  (void)Press(kUiButtonRight);
  EXPECT_EQ(page->slotCursor, 0u);
  EXPECT_TRUE(sound.Take().empty());
  const std::vector<u32> results = Leave();
  EXPECT_EQ(std::count(results.begin(), results.end(), 2u), 1);
  EXPECT_EQ(sound.Take(), std::vector<u32>{kSeCancel});
  EXPECT_TRUE(page->IsHidden());
}

TEST_F(SkillViewPageTest, ThePanelClosesOnAnEmptySlotAndOpensOnAFilledOne) {
  SetSlots(kChara, 2, {8, kEmpty});
  Open(kChara);
  EXPECT_TRUE(page->strip->IsOpen());
  EXPECT_EQ(page->strip->rect[0], 222.0f);
  EXPECT_EQ(page->strip->mode, CSkillSlotStrip::kPulsing);
  ASSERT_TRUE(page->panel->IsOpen());
  EXPECT_EQ(page->panel->skill, 8u);
  EXPECT_EQ(page->panel->noteRect[0], 228.0f);
  (void)Press(kUiButtonRight);
  EXPECT_EQ(page->slotCursor, 1u);
  EXPECT_EQ(sound.Take(), std::vector<u32>{kSeCursor});
  Settle();
  // The cursor moved onto the empty slot, so UpdateMain found no skill there and closed the panel.
  // The steps in Settle let the closing finish.
  EXPECT_TRUE(page->panel->IsHidden());
  (void)Press(kUiButtonLeft);
  Settle();
  EXPECT_TRUE(page->panel->IsOpen());
  EXPECT_EQ(page->panel->skill, 8u);
}

TEST_F(SkillViewPageTest, FiveOpenSlotsWrapOnAPressAndStopWhileHeld) {
  SetSlots(kChara, 5, {1, 2, 3, 4, 5});
  Open(kChara);
  struct Case {
    u32 from, bits;
    bool press;
    u32 to;
  };
  // A fresh press wraps from 4 to 0 and from 0 to 4, while a held button stays at either end. From
  // the middle slot a held button still moves by one.
  const Case cases[] = {
      {4, kUiButtonRight, true, 0}, {4, kUiButtonRight, false, 4}, {0, kUiButtonLeft, true, 4},
      {0, kUiButtonLeft, false, 0}, {2, kUiButtonRight, false, 3}, {2, kUiButtonLeft, false, 1},
  };
  for (const Case& c : cases) {
    // The page's cursor and the strip's selection are separate values, so both are set to the
    // starting slot before the press.
    page->slotCursor = c.from;
    page->strip->SetSelected(c.from);
    (void)Press(c.bits, c.press);
    EXPECT_EQ(page->slotCursor, c.to) << c.from << " " << c.bits << " " << c.press;
    EXPECT_EQ(page->strip->selected, c.to);
  }
}

TEST_F(SkillViewPageTest, TheSlotCursorIsKeptBetweenVisits) {
  SetSlots(kChara, 3, {1, 2, 3});
  SetSlots(kOther, 1, {9});
  Open(kChara);
  (void)Press(kUiButtonRight);
  (void)Press(kUiButtonRight);
  ASSERT_EQ(page->slotCursor, 2u);
  (void)Leave();
  Open(kChara);
  EXPECT_EQ(page->slotCursor, 2u);
  EXPECT_EQ(page->strip->selected, 2u);
  // Slot 2 holds the third skill of {1, 2, 3}, so the panel has followed the kept cursor and not
  // the first slot.
  EXPECT_EQ(page->panel->skill, 3u);
  (void)Leave();
  // A chara with fewer open slots: the kept slot is an empty one.
  Open(kOther);
  // Setup leaves the cursor at 2 although kOther has one open slot. The next Right brings it back
  // into range at 0, where skill 9 is.
  EXPECT_EQ(page->slotCursor, 2u);
  EXPECT_TRUE(page->panel->IsHidden());
  (void)Press(kUiButtonRight);
  EXPECT_EQ(page->slotCursor, 0u);
  Settle();
  EXPECT_EQ(page->panel->skill, 9u);
  EXPECT_TRUE(page->panel->IsOpen());
}

TEST_F(SkillViewPageTest, TheAttributeViewTakesLeftAndRightAndShowsCaption45) {
  SetSlots(kChara, 2, {8, 8 + 1});
  Open(kChara);
  (void)Press(CSkillDetailPanel::kPadButtonAttributes);
  ASSERT_EQ(page->panel->cursorActive, 1u);
  (void)page->Step(1);
  EXPECT_EQ(page->captionMessage, CSkillViewPage::kCaptionAttributes);
  (void)Press(kUiButtonRight);
  EXPECT_EQ(page->slotCursor, 0u);
  // Right moved the panel's own cursor from the first attribute of skill 8 to the second. The slot
  // cursor stayed because UpdateInput returns early while cursorActive is set.
  EXPECT_EQ(page->panel->selected, 1u);
  (void)Press(kUiButtonCancel);
  EXPECT_EQ(page->panel->cursorActive, 0u);
  // The same button closes the page when no attribute cursor is up, so one press must not do both.
  EXPECT_FALSE(page->IsClosing()) << "cancel left the view only";
  (void)page->Step(1);
  EXPECT_EQ(page->captionMessage, CSkillViewPage::kCaptionView);
}

}  // namespace skill_view_page_test
