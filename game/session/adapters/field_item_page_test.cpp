#include "game/session/adapters/field_item_page.h"

#include <gtest/gtest.h>

#include "game/data/roster_data.h"
#include "game/menu/menu_role_fakes.h"
#include "game/menu/menu_test_support.h"
#include "game/ui/parts/caption_bar.h"

namespace talv::testing {
namespace {

class FieldItemPageAdapter : public MenuPartsTest {
 protected:
  void SetUp() override {
    MenuPartsTest::SetUp();
    if (HasFatalFailure()) return;
    test::UseMenuFakes().field.fieldEventChara = [] { return 70u; };
    test::UseMenuFakes().shell.decideButtonMask = [] { return kUiButtonDecide; };
    ASSERT_TRUE(CCaptionBar::Create(&mainHeap));
  }
  void ReleaseMenuObjects() override {
    if (page) page->Release();
    page = nullptr;
    CCaptionBar::Destroy(&mainHeap);
  }
  void Make() {
    IEventFieldPages* pages = adapters::FieldPages();
    ASSERT_NE(pages, nullptr);
    ASSERT_TRUE(pages->HasItemListPage());
    page = pages->CreateItemListPage();
    ASSERT_NE(page, nullptr);
  }
  // Steps until the page settles; the last step's answer.
  u32 Settle() {
    input.Release();
    u32 r = 0;
    for (u32 i = 0; i < 12; ++i) r |= page->StepPage(1.0f);
    return r;
  }
  u32 Press(u32 bits) {
    input.Press(0, bits);
    u32 r = page->StepPage(1.0f);
    input.Release();
    for (u32 i = 0; i < 12 && r == 0 && !page->IsHidden(); ++i) r = page->StepPage(1.0f);
    return r;
  }
  IEventFieldPage* page = nullptr;
};

// The barrage game's selection: the second list, decided at once, answers 1
// with the row's item and a count of 1, then stays hidden until reopened.
TEST_F(FieldItemPageAdapter, TheSelectionListsOpenByModeAndAnswerTheDecidedRow) {
  LoadGameData();
  g_RosterData.m_materialStock[1] = 2;  // use flag bit 0: the fishing list
  g_RosterData.m_materialStock[2] = 3;  // bit 1: the barrage list
  Make();
  ASSERT_TRUE(page->IsHidden());
  page->SetSelectionMode(2);
  page->Open();
  EXPECT_EQ(Settle(), 0u);
  EXPECT_FALSE(page->IsHidden());
  EXPECT_EQ(page->RowCount(), 1u);
  // Locked, decide does nothing.
  page->SetInputLock(1);
  EXPECT_EQ(Press(kUiButtonDecide), 0u);
  EXPECT_FALSE(page->IsHidden());
  page->SetInputLock(0);
  EXPECT_EQ(Press(kUiButtonDecide), 1u);
  EXPECT_TRUE(page->IsHidden());
  EXPECT_EQ(page->SelectedItem(), 2u);
  EXPECT_EQ(page->SelectedCount(), 1u);
  EXPECT_EQ(Settle(), 0u) << "the result is answered once";

  // The fishing list starts with item 102; cancel answers 2.
  page->SetSelectionMode(1);
  page->Open();
  (void)Settle();
  EXPECT_EQ(page->RowCount(), 2u);
  EXPECT_EQ(Press(kUiButtonCancel), 2u);
  EXPECT_TRUE(page->IsHidden());

  // Placement: the third list (nothing owned passes bit 2 here).
  page->SetSelectionMode(3);
  page->Open();
  (void)Settle();
  EXPECT_EQ(page->RowCount(), 0u);
}

// A gift to a person's record lists the give list of the record's chara
// with its badges, and shows caption 149.
TEST_F(FieldItemPageAdapter, TheGiftModeFindsThePersonsCharaAndShowsCaption149) {
  // Chara 0's person record (index record 0): favourite item 11.
  PutField<u16>(File(kPersonIndexFile), 14, 11);
  std::vector<u8>& items = File(kItemFile);
  for (u32 id : {10u, 11u}) PutField<u16>(items, 8 * id + 2, 50);  // sell price
  LoadGameData();
  g_RosterData.m_materialStock[10] = 1;
  g_RosterData.m_materialStock[11] = 1;
  const i32 person = g_PersonIndexTable.FindByChara(0);
  ASSERT_GE(person, 0);
  EXPECT_EQ(adapters::CharaOfPersonRecord(static_cast<u32>(person)), 0);
  EXPECT_EQ(adapters::CharaOfPersonRecord(9999), -1);

  Make();
  page->SetGiftMode(static_cast<u32>(person));
  EXPECT_EQ(g_pCaptionBar->messageId, 149u);
  page->Open();
  (void)Settle();
  EXPECT_EQ(page->RowCount(), 2u);
  EXPECT_EQ(Press(kUiButtonCancel), 2u);
}

// The sub-dialog over the field menu's notice: the queue's mode and
// rectangle reach it, and it opens, closes and goes with Release.
TEST_F(FieldItemPageAdapter, TheSubDialogTakesTheQueuesModeAndRectangle) {
  IEventFieldPages* pages = adapters::FieldPages();
  ASSERT_TRUE(pages->HasFieldSubDialog());
  page = pages->CreateFieldSubDialog();
  ASSERT_NE(page, nullptr);
  EXPECT_TRUE(page->IsHidden());
  page->SetMode(1);
  page->SetRect(546, 240, 786, 480);
  page->Open();
  for (u32 i = 0; i < 12; ++i) page->Step(1.0f);
  EXPECT_TRUE(page->IsVisible());
  EXPECT_EQ(page->RowCount(), 0u);
  page->Close();
  for (u32 i = 0; i < 12 && !page->IsHidden(); ++i) page->Step(1.0f);
  EXPECT_TRUE(page->IsHidden());
}

}  // namespace
}  // namespace talv::testing
