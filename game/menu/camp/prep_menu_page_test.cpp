// The preparation menu: which entries the progress hides and which it
// greys, the wanted entry under the cursor, decide and cancel, and the
// status panels of the player slots taking part.
#include <vector>

#include "game/data/campaign_data.h"
#include "game/data/game_flags.h"
#include "game/data/progress_data.h"
#include "game/menu/camp/prep_menu_page.h"
#include "game/menu/common/image_pair_menu_page.h"
#include "game/menu/menu_role_fakes.h"
#include "game/menu/menu_services.h"
#include "game/ui/lists/camp_panels_test_support.h"
#include "tools/testing/failing_allocator.h"

namespace prep_menu_page_test {

// What the faked player and battle services answer. The defaults stand for one player, mode 0 and
// no current war (-1).
struct SSlots {
  u32 count = 1;
  u32 mode = 0;
  i32 war = -1;
};
// Kept at namespace scope so that the fakes' lambdas can read it without a capture; a test changes
// the answers by writing here.
SSlots s_slots;

class PrepMenuPageTest : public talv::testing::CampPanelTest {
 protected:
  void SetUp() override {
    CampPanelTest::SetUp();
    // A fatal failure in the base set-up returns only from that function, so it has to be tested
    // here before going on.
    if (HasFatalFailure()) return;
    g_ProgressData.Reset();
    g_GameFlags.Reset();
    // Starts without a mount, so the mount entry is disabled until a test fills a slot.
    for (S_SLOT_RECORD& r : g_RosterData.m_slots) r.kind = kSlotKindEmpty;
    items.assign(CItemTable::kRandomSetOffset, 0);
    // Writes the category byte, at offset 4 of each 8-byte record: ids 0 to 129 get 0, 130 to 229
    // get 2 and the rest 1. Id 129 writes byte 8 * 129 + 4 = 1036. The bytes have to be complete
    // before the table loads them.
    for (u32 id = 0; id < kItemCount; ++id) items[8 * id + 4] = id < 130 ? 0 : id < 230 ? 2 : 1;
    files.Set(7485, items);
    ASSERT_TRUE(g_ItemTable.Load());
    s_slots = SSlots{};
    g_MenuServices = {};
    test::UseMenuFakes().playerSlots.playerSlotCount = [] { return s_slots.count; };
    // Two different charas, so the status panel test can tell which slot a panel took its chara
    // from.
    test::UseMenuFakes().playerSlots.playerSlotChara = [](u32 slot) { return slot == 0 ? 3u : 7u; };
    test::UseMenuFakes().playerSlots.gameModeWord = [] { return s_slots.mode; };
    test::UseMenuFakes().battle.currentWarIndex = [] { return s_slots.war; };
  }
  void ReleaseParts() override {
    // The page goes before the base releases its own parts, while the heap it came from is still
    // there.
    CMenuObject::Destroy(&mainHeap, page);
    page = nullptr;
    g_MenuServices = {};
    g_ItemTable.Unload();
    g_WarTable.Unload();
    g_ProgressData.Reset();
    g_GameFlags.Reset();
    CampPanelTest::ReleaseParts();
  }
  // Turns a byte and a bit into one running bit index: byte 2, bit 5 is 8 * 2 + 5 = 21.
  void Lock(EMenuLockByte byte, u32 bit) { g_ProgressData.SetBit(8 * byte + bit, true); }
  void Open(u32 mode, i32 wanted) {
    // One page serves the whole test, so a second Open also checks that Setup replaces what the
    // earlier visit left.
    if (!page) page = CreatePrepMenuPage(&mainHeap);
    ASSERT_NE(page, nullptr);
    page->Setup(mode, wanted);
    page->OpenWithParam(0);
    // The page steps on without input, and the sounds made so far are dropped, so later checks
    // hear only the press under test.
    input.Release();
    (void)page->Step(9);
    (void)page->Step(1);
    (void)sound.Take();
  }
  // The ids in row order, read from the panel's entries, so a hidden entry is simply absent.
  std::vector<i32> Ids() const {
    std::vector<i32> out;
    for (u32 k = 0; k < page->panel->count; ++k) out.push_back(page->panel->entries[k].value);
    return out;
  }
  u32 Press(u32 bits) {
    input.Press(0, bits);
    // The button is held for a single step, and the result is that step's own; a closing result
    // comes from a later one.
    const u32 result = page->Step(1);
    input.Release();
    return result;
  }

  std::vector<u8> items;
  CPrepMenuPage* page = nullptr;
};

TEST_F(PrepMenuPageTest, LockedEntriesTakeNoRowAndTheWantedIdSelectsItsRow) {
  // Bits 6 and 7 hide ids 1 and 2, which leaves id 3 on row 1.
  Lock(eMENU_LOCK_A, 6);
  Lock(eMENU_LOCK_A, 7);
  Open(CPrepMenuPage::kModeCamp, 3);
  EXPECT_EQ(Ids(), (std::vector<i32>{0, 3, 5}));
  EXPECT_EQ(page->panel->cursor, 1u);
  EXPECT_EQ(GetPanelSelectionId(page->panel), 3);
  EXPECT_EQ(page->captionMessage, CPrepMenuPage::kCaption);

  page->FillEntries(CPrepMenuPage::kModeCamp, -1);
  EXPECT_EQ(page->panel->cursor, 0u) << "a wanted id not shown selects the first row";
  page->FillEntries(CPrepMenuPage::kModeCamp, 1);
  EXPECT_EQ(page->panel->cursor, 0u) << "a hidden wanted id too";
  page->FillEntries(7, 0);
  EXPECT_EQ(page->panel->count, 0u) << "other modes show nothing";
  EXPECT_EQ(GetPanelSelectionId(page->panel), -1);
  EXPECT_EQ(GetPanelSelectionId(nullptr), -1);
}

TEST_F(PrepMenuPageTest, EveryLockBitHidesItsEntryOnly) {
  struct Case {
    EMenuLockByte byte;
    u32 bit;
    std::vector<i32> ids;
  };
  // One case for each of ids 0 to 4, then two bits that no entry uses and that must hide nothing.
  const Case cases[] = {{eMENU_LOCK_A, 5, {1, 2, 3, 4, 5}}, {eMENU_LOCK_A, 6, {0, 2, 3, 4, 5}},
                        {eMENU_LOCK_A, 7, {0, 1, 3, 4, 5}}, {eMENU_LOCK_B, 0, {0, 1, 2, 4, 5}},
                        {eMENU_LOCK_B, 1, {0, 1, 2, 3, 5}}, {eMENU_LOCK_A, 4, {0, 1, 2, 3, 4, 5}},
                        {eMENU_LOCK_C, 4, {0, 1, 2, 3, 4, 5}}};
  for (const Case& c : cases) {
    // Clears the previous case's bit, so each case has a single lock.
    g_ProgressData.Reset();
    Lock(c.byte, c.bit);
    Open(CPrepMenuPage::kModeWar, 0);
    EXPECT_EQ(Ids(), c.ids) << "byte " << c.byte << " bit " << c.bit;
  }
}

TEST_F(PrepMenuPageTest, TheItemEntryIsOfTheWarModeAndEnabledByAMaterialInStock) {
  Open(CPrepMenuPage::kModeCamp, 0);
  EXPECT_EQ(Ids(), (std::vector<i32>{0, 1, 2, 3, 5}));
  Open(CPrepMenuPage::kModeWar, 4);
  EXPECT_EQ(Ids(), (std::vector<i32>{0, 1, 2, 3, 4, 5}));
  EXPECT_EQ(page->panel->cursor, 4u);
  EXPECT_FALSE(CPrepMenuPage::IsEntryEnabled(4));
  // Stock in the other two categories must leave the entry disabled.
  g_RosterData.m_category1Stock[3] = 5;
  g_RosterData.m_category2Stock[3] = 5;
  EXPECT_FALSE(CPrepMenuPage::IsEntryEnabled(4)) << "other categories do not count";
  // 129 is the last id the fixture gives category 0, so the search has to reach the end of that
  // range.
  g_RosterData.m_materialStock[129] = 1;
  EXPECT_TRUE(CPrepMenuPage::IsEntryEnabled(4));
}

TEST_F(PrepMenuPageTest, EnabledTestsFollowTheRoster) {
  EXPECT_TRUE(CPrepMenuPage::IsEntryEnabled(0));
  EXPECT_TRUE(CPrepMenuPage::IsEntryEnabled(5));
  EXPECT_FALSE(CPrepMenuPage::IsEntryEnabled(1));
  EXPECT_FALSE(CPrepMenuPage::IsEntryEnabled(2));
  EXPECT_FALSE(CPrepMenuPage::IsEntryEnabled(3));
  // 6 is one past the last id and must come out disabled rather than index anything.
  EXPECT_FALSE(CPrepMenuPage::IsEntryEnabled(6));
  // One late slot is filled, so a search that stopped at the first slots would fail here.
  g_RosterData.m_slots[19].kind = 4;
  EXPECT_TRUE(CPrepMenuPage::IsEntryEnabled(1));
  SetGameFlag(eFLAG_CATEGORY1 + 55);
  EXPECT_TRUE(CPrepMenuPage::IsEntryEnabled(2));
  g_RosterData.m_equipItems[49].flags = kEquipItemObtained;
  EXPECT_TRUE(CPrepMenuPage::IsEntryEnabled(3));
}

TEST_F(PrepMenuPageTest, ADisabledEntryRefusesDecideAndCancelCloses) {
  Open(CPrepMenuPage::kModeCamp, 1);  // no mount: shown but disabled
  ASSERT_EQ(GetPanelSelectionId(page->panel), 1);
  (void)Press(kUiButtonDecide);
  EXPECT_EQ(sound.Take(), std::vector<u32>{kSeRefuse});
  EXPECT_TRUE(page->IsOpen());

  // The rows keep the enabled word written when they were filled, so the new mount counts only
  // after the next Open.
  g_RosterData.m_slots[0].kind = 2;
  Open(CPrepMenuPage::kModeCamp, 1);
  (void)Press(kUiButtonDecide);
  EXPECT_EQ(sound.Take(), std::vector<u32>{kSeDecide});
  EXPECT_TRUE(page->IsClosing());
  u32 result = 0;
  // The result arrives when the closing has ended, not with the press; the limit of 20 steps keeps
  // a page that never closes from hanging the test.
  for (u32 i = 0; i < 20 && !result; ++i) result = page->Step(1);
  EXPECT_EQ(result, 1u);
  // The selection has to outlast the closing, because the caller reads the entry id after getting
  // the 1.
  EXPECT_EQ(GetPanelSelectionId(page->panel), 1);

  Open(CPrepMenuPage::kModeCamp, 0);
  (void)Press(kUiButtonCancel);
  EXPECT_EQ(sound.Take(), std::vector<u32>{kSeCancel});
  result = 0;
  for (u32 i = 0; i < 20 && !result; ++i) result = page->Step(1);
  EXPECT_EQ(result, 2u);
}

TEST_F(PrepMenuPageTest, StatusPanelsOpenForTheSlotsTakingPart) {
  constexpr u32 kWar = 4;
  std::vector<u8> wars(CWarTable::kMinSize, 0);
  // Sets the one-player bit in the flags of war 4 alone; the rest of the table stays zero.
  wars[CWarTable::kWarOffset + sizeof(S_WAR_RECORD) * kWar + 108] = 0x8;
  files.Set(7489, wars);
  ASSERT_TRUE(g_WarTable.Load());
  s_slots.war = kWar;
  struct Case {
    u32 count, mode;
    bool second;
  };
  // The second panel needs two players. With them, modes 1 and 2 obey the war's flag and hide it,
  // while modes 0 and 3 ignore the flag.
  const Case cases[] = {{1, 0, false}, {2, 0, true}, {2, 1, false}, {2, 2, false}, {2, 3, true}};
  for (const Case& c : cases) {
    s_slots.count = c.count;
    s_slots.mode = c.mode;
    Open(CPrepMenuPage::kModeWar, 0);
    EXPECT_TRUE(page->status[0]->IsOpen()) << "mode " << c.mode;
    EXPECT_EQ(page->status[0]->chara, 3u);
    EXPECT_EQ(page->status[0]->compact, 1u);
    EXPECT_EQ(page->status[0]->firstPlayer, 1u);
    EXPECT_EQ(page->status[0]->rect[0], 948.0f);
    EXPECT_EQ(page->status[1]->IsOpen(), c.second) << "count " << c.count << " mode " << c.mode;
    if (c.second) {
      EXPECT_EQ(page->status[1]->chara, 7u);
      EXPECT_EQ(page->status[1]->firstPlayer, 0u);
      EXPECT_EQ(page->status[1]->rect[0], 1362.0f);
    }
  }
}

TEST_F(PrepMenuPageTest, APageWhosePartsCannotAllBeMadeIsNotMade) {
  // The block count before any attempt; each failed creation has to return to it, or a part was
  // leaked.
  const u32 blocks = mainHeap.CountUsedBlocks();
  i64 budget = 0;
  // The budget grows until creation succeeds, so the failure falls on a different allocation each
  // time.
  for (; budget < 32; ++budget) {
    talv::testing::CFailingAllocator heap(&mainHeap, budget);
    CPrepMenuPage* made = CreatePrepMenuPage(&heap);
    if (made) {
      CMenuObject::Destroy(&heap, made);
      break;
    }
    EXPECT_EQ(mainHeap.CountUsedBlocks(), blocks) << "budget " << budget;
  }
  // Shows that the loop ended with a page made and not by running out of budgets.
  EXPECT_LT(budget, 32);
}

}  // namespace prep_menu_page_test
