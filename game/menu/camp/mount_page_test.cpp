// The mount page driven through its root's calls under scripted pads: what
// decide and button 1 write and synchronise, the ability view, the rows in
// view, switching player slots and leaving.
#include <cstring>
#include <vector>

#include "game/menu/camp/mount_page.h"
#include "game/menu/menu_role_fakes.h"
#include "game/menu/menu_services.h"
#include "game/menu/player_chara_record.h"
#include "game/ui/lists/camp_panels_test_support.h"
#include "tools/testing/failing_allocator.h"

namespace mount_page_test {

constexpr u32 kChara = 3;
constexpr u32 kLinked = 5;  // shares kChara's growth
constexpr u32 kSecond = 7;  // the second player slot's chara

// The player slots the page reads, and what it asked of them.
struct SSlots {
  // One slot is the default, so tests of switching raise this to 2 before Open.
  u32 count = 1;
  u32 charas[2] = {kChara, kSecond};
  CPlayerCharaRecord records[2] = {};
  // Slot and chara of each synchronise call, in call order. Open empties it, so a test sees just
  // the calls its own presses caused.
  std::vector<std::pair<u32, u32>> syncs;
};
// Kept at namespace scope because the fakes are lambdas without captures and can reach only static
// storage.
SSlots s_slots;

// The slot record rebuilt from the roster, as the battle state does.
void Sync(u32 slot, u32 chara) {
  // Either index out of range leaves the record as it was, so neither array is touched past its
  // end.
  if (slot >= 2 || chara >= kRosterCharaCount) return;
  const CCharaGrowth& growth = g_RosterData.m_growth[chara];
  // The size comes from the roster's growth, so the record's byte array must be at least that
  // long. mountKind lies outside these bytes and is derived again on the next line.
  std::memcpy(s_slots.records[slot].growth, &growth, sizeof growth);
  s_slots.records[slot].mountKind = growth.GetSkillKind(false);
}

class MountPageTest : public talv::testing::CampPanelTest {
 protected:
  void SetUp() override {
    CampPanelTest::SetUp();
    // A fatal assertion in the base SetUp returns only from that function, so without this test
    // the lines below would run on a half-built fixture.
    if (HasFatalFailure()) return;
    for (S_SLOT_RECORD& r : g_RosterData.m_slots) r.kind = kSlotKindEmpty;
    // kLinked is recruitable and in kChara's group.
    chara[44 * kChara + 34] = kChara;
    // Chara rows are 44 bytes long, so kLinked's group byte is at 44 * 5 + 34 = 254. The edits
    // come before LoadTables so that the loaded tables contain them.
    chara[44 * kLinked + 34] = kChara;
    chara[44 * kLinked + 42] = 1;
    chara[44 * kSecond + 34] = kSecond;
    LoadTables();
    for (u32 c : {kChara, kLinked, kSecond}) {
      g_RosterData.m_growth[c].m_charaId = c;
      g_RosterData.m_growth[c].m_selectedSlot = mount_parts::kNoMount;
    }
    // The state outlives each fixture, so slots, records and logged calls from the previous test
    // are dropped here.
    s_slots = SSlots{};
    g_MenuServices = {};
    test::UseMenuFakes().playerSlots.playerSlotCount = [] { return s_slots.count; };
    test::UseMenuFakes().playerSlots.playerSlotChara = [](u32 slot) { return slot < 2 ? s_slots.charas[slot] : 70u; };
    test::UseMenuFakes().playerSlots.playerCharaRecord = [](u32 slot) -> const CPlayerCharaRecord* {
      // Bounded by count and not by the array size: with one slot, the second record is not
      // offered to the page.
      return slot < s_slots.count ? &s_slots.records[slot] : nullptr;
    };
    test::UseMenuFakes().playerSlots.syncPlayerCharaRecord = [](u32 slot, u32 chara) {
      // Logged before Sync checks its range, so a call that Sync ignores still counts.
      s_slots.syncs.push_back({slot, chara});
      Sync(slot, chara);
    };
  }
  void ReleaseParts() override {
    // The page was made from mainHeap, so it is given back before the base class releases its
    // parts.
    CMenuObject::Destroy(&mainHeap, page);
    page = nullptr;
    g_MenuServices = {};
    CampPanelTest::ReleaseParts();
  }
  // Fills the roster from index 0 without gaps, so a mount's list position equals its roster index
  // in tests that use only this.
  void SetMounts(u32 n, u8 kind = 2) {
    for (u32 i = 0; i < n; ++i) g_RosterData.m_slots[i].kind = kind;
  }
  // The page set up for pad 0 and opened, its transitions done.
  void Open() {
    // Roster edits made by a test reach the records only through this, so they belong before Open.
    for (u32 slot = 0; slot < 2; ++slot) Sync(slot, s_slots.charas[slot]);
    // A second Open in the same test reuses the page and sets it up afresh, which the looping
    // tests rely on.
    if (!page) page = CreateMountPage(&mainHeap);
    ASSERT_NE(page, nullptr);
    page->Setup(0, -1);
    page->OpenWithParam(0);
    input.Release();
    (void)page->Step(9);
    (void)page->Step(1);
    (void)sound.Take();
    // Setup and opening may have synchronised; tests count from here.
    s_slots.syncs.clear();
  }
  // Holds the buttons for exactly one step and returns that step's result. Sounds stay queued
  // until the test takes them.
  u32 Press(u32 bits) {
    input.Press(0, bits);
    const u32 result = page->Step(1);
    input.Release();
    return result;
  }
  u8 Mount(u32 c) const { return g_RosterData.m_growth[c].m_selectedSlot; }
  // Rows in view: which cards are placed, and where.
  void ExpectRowsInView(u32 first, u32 count) {
    // With first 1 and count 13, cards 0 to 2 must be unplaced, card 3 sits at (288, 324), and
    // card 12 in row 4 sits at (288, 756).
    for (u32 i = 0; i < count; ++i) {
      const u32 row = i / 3;
      const bool shown = row >= first && row < first + 4;
      EXPECT_EQ(page->cards[i]->IsPlaced(), shown) << "card " << i;
      if (!shown) continue;
      EXPECT_EQ(page->cards[i]->x, 288.0f + 168.0f * static_cast<f32>(i % 3));
      EXPECT_EQ(page->cards[i]->y, 324.0f + 144.0f * static_cast<f32>(row - first));
    }
  }

  CMountPage* page = nullptr;
};

TEST_F(MountPageTest, APageWhosePartsCannotAllBeMadeIsNotMade) {
  const u32 blocks = mainHeap.CountUsedBlocks();
  // The budget grows by one until creation succeeds, so each allocation gets its turn to fail. The
  // final value is the smallest budget that suffices.
  i64 budget = 0;
  for (; budget < 64; ++budget) {
    talv::testing::CFailingAllocator heap(&mainHeap, budget);
    CMountPage* made = CreateMountPage(&heap);
    if (made) {
      CMenuObject::Destroy(&heap, made);
      break;
    }
    EXPECT_EQ(mainHeap.CountUsedBlocks(), blocks) << "everything made is given back, budget " << budget;
  }
  EXPECT_GT(budget, 22) << "the page, its grid cursor with its bar and 20 cards";
  EXPECT_LT(budget, 64);
}

TEST_F(MountPageTest, DecideEquipsTheCursorsMountThenSynchronisesAndButton1TakesItAway) {
  // An add-on mount whose content is missing sits before the usable ones.
  g_RosterData.m_slots[0].kind = 16;
  // Roster index 0 is filtered out, so list positions 0 and 1 stand for roster indices 1 and 2.
  // This keeps the two numberings apart in the checks below.
  g_RosterData.m_slots[1].kind = 2;
  g_RosterData.m_slots[2].kind = 3;
  // The levels differ beforehand, so equal levels afterwards show that the decision carried
  // kChara's growth over to kLinked.
  g_RosterData.m_growth[kChara].m_level = 40;
  g_RosterData.m_growth[kLinked].m_level = 1;
  Open();
  ASSERT_EQ(page->cardCount, 2u);
  EXPECT_EQ(page->RosterIndexAt(0), 1u);
  EXPECT_EQ(page->RosterIndexAt(1), 2u);

  EXPECT_EQ(Press(kUiButtonRight), mount_parts::kChanged);
  EXPECT_EQ(page->cursorRecord, 2u);
  EXPECT_EQ(page->detail.record, &g_RosterData.m_slots[2]);
  (void)sound.Take();
  EXPECT_EQ(Press(kUiButtonDecide), 0u);
  EXPECT_EQ(sound.Take(), std::vector<u32>{kSeDecide});
  EXPECT_EQ(Mount(kChara), 2u) << "the roster index, not the list position";
  EXPECT_EQ((s_slots.syncs), (std::vector<std::pair<u32, u32>>{{0, kChara}}));
  // The record already holds the new mount, so the roster was written before the synchronise call
  // copied it.
  EXPECT_EQ(s_slots.records[0].growth[58], 2u);
  EXPECT_EQ(g_RosterData.m_growth[kLinked].m_level, 40u) << "the linked chara follows";
  (void)page->Step(1);
  EXPECT_EQ(page->cards[0]->currentMount, 2u);

  s_slots.syncs.clear();
  (void)Press(CMountPage::kPadButtonRemove);
  EXPECT_EQ(sound.Take(), std::vector<u32>{kSeCancel});
  EXPECT_EQ(Mount(kChara), 255u);
  EXPECT_EQ(s_slots.syncs.size(), 1u);
  (void)Press(CMountPage::kPadButtonRemove);
  EXPECT_TRUE(sound.Take().empty()) << "no mount: silent";
  EXPECT_EQ(Mount(kChara), 255u);
  EXPECT_EQ(s_slots.syncs.size(), 2u) << "still synchronised";
}

TEST_F(MountPageTest, DecideWithoutUsableMountsIsRefused) {
  g_RosterData.m_slots[0].kind = 20;  // add-on content missing
  Open();
  EXPECT_EQ(page->cardCount, 0u);
  (void)Press(kUiButtonDecide);
  EXPECT_EQ(sound.Take(), std::vector<u32>{kSeRefuse});
  EXPECT_EQ(Mount(kChara), 255u);
  EXPECT_TRUE(s_slots.syncs.empty());
}

TEST_F(MountPageTest, AddOnMountsWithTheirContentAreOffered) {
  g_RosterData.m_slots[0].kind = 16;
  // Kind 16 alone is left out of the list in the decide test; this entry is what makes it usable.
  addOns.present.push_back({kAddOnClassSlotKind, 0});
  Open();
  EXPECT_EQ(page->cardCount, 1u);
  EXPECT_EQ(page->RosterIndexAt(0), 0u);
}

TEST_F(MountPageTest, TheAbilityViewOnlyClosesOnDecideOrCancel) {
  g_RosterData.m_slots[0].kind = 2;
  // SetMounts writes only the kind, so the ability set here survives it.
  g_RosterData.m_slots[0].abilities[0] = 1;
  SetMounts(1);
  for (u32 button : {kUiButtonDecide, kUiButtonCancel}) {
    Open();
    (void)Press(CMountDetailPanel::kPadButtonAbilities);
    EXPECT_EQ(page->abilityView, 1u);
    EXPECT_EQ(page->captionMessage, CMountPage::kCaptionAbilities);
    (void)sound.Take();
    (void)Press(button);
    EXPECT_EQ(sound.Take(), std::vector<u32>{kSeCancel});
    EXPECT_EQ(page->abilityView, 0u);
    EXPECT_EQ(page->detail.boxShown, 0u);
    EXPECT_EQ(page->detail.abilityCursor, 0u);
    // Decide is used up by closing the view and does not also equip the mount under the cursor.
    EXPECT_EQ(Mount(kChara), 255u) << "nothing equipped";
    EXPECT_TRUE(s_slots.syncs.empty());
    EXPECT_EQ(page->leaving, 0u) << "still on the page";
    (void)page->Step(1);
    EXPECT_EQ(page->captionMessage, CMountPage::kCaptionBrowse);
  }
}

TEST_F(MountPageTest, ThirteenCardsScrollFourRowsWithTheCursor) {
  SetMounts(13);
  Open();
  ASSERT_EQ(page->cardCount, 13u);
  ExpectRowsInView(0, 13);
  // The cursor goes 0, 3, 6, 9, 12. The view holds four rows, so only the last step, into row 4,
  // scrolls it.
  for (u32 row = 1; row <= 4; ++row) EXPECT_EQ(Press(kUiButtonDown), mount_parts::kChanged);
  EXPECT_EQ(page->grid->cursor, 12u);
  EXPECT_EQ(page->firstRow, 1);
  EXPECT_EQ(page->lastRow, 4);
  ExpectRowsInView(1, 13);
  // Three steps up lead from card 12 to card 3 in row 1, the top row in view, so nothing scrolls
  // yet.
  for (u32 row = 0; row < 3; ++row) (void)Press(kUiButtonUp);
  EXPECT_EQ(page->firstRow, 1) << "row 1 is still in view";
  (void)Press(kUiButtonUp);
  EXPECT_EQ(page->grid->cursor, 0u);
  EXPECT_EQ(page->firstRow, 0);
  EXPECT_EQ(page->lastRow, 3);
  ExpectRowsInView(0, 13);
}

TEST_F(MountPageTest, SwitchingSlotsPutsTheCursorOnTheNewCharasMount) {
  SetMounts(13);
  s_slots.count = 2;
  g_RosterData.m_growth[kSecond].m_selectedSlot = 11;
  Open();
  EXPECT_EQ(page->slot, 0u);
  EXPECT_EQ(Press(kUiButtonPageForward), mount_parts::kChanged);
  EXPECT_EQ(sound.Take(), std::vector<u32>{kSeCursor});
  EXPECT_EQ(page->slot, 1u);
  EXPECT_EQ(page->chara, kSecond);
  EXPECT_EQ(page->grid->cursor, 11u);
  // Card 11 is in row 11 / 3 = 3, which rows 0 to 3 would also show; the expected view is
  // nevertheless rows 1 to 4.
  EXPECT_EQ(page->firstRow, 1) << "scrolled to row 3 from the bottom";
  ExpectRowsInView(1, 13);
  EXPECT_EQ(page->detail.chara, &s_slots.records[1]);

  // Back to a chara without a mount: the cursor stays at the start.
  EXPECT_EQ(Press(kUiButtonPageBack), mount_parts::kChanged);
  EXPECT_EQ(page->slot, 0u);
  EXPECT_EQ(page->grid->cursor, 0u);
  ExpectRowsInView(0, 13);
}

TEST_F(MountPageTest, SwitchingIsRefusedUnderBattleFlags4Or8AndIdleWithOneSlot) {
  SetMounts(3);
  struct Case {
    u32 slots;
    u64 flags;
    std::vector<u32> sounds;
  };
  // Either flag alone refuses with a sound although two slots exist. A single slot has nothing to
  // switch to and stays silent.
  const Case cases[] = {{2, 0x4, {kSeRefuse}}, {2, 0x8, {kSeRefuse}}, {1, 0, {}}};
  for (const Case& c : cases) {
    s_slots.count = c.slots;
    battle.word = c.flags;
    Open();
    EXPECT_EQ(Press(kUiButtonPageForward), 0u);
    EXPECT_EQ(sound.Take(), c.sounds) << c.slots << " " << c.flags;
    EXPECT_EQ(page->slot, 0u);
  }
}

TEST_F(MountPageTest, CancelClosesTheHeaderGridAndCardsAndReportsTwoOnceHidden) {
  // Opened before the page so that its closing can be observed at the end.
  talv::testing::SOpenMenuBanner banner;
  ASSERT_TRUE(banner.IsOpen());
  SetMounts(4);
  Open();
  EXPECT_EQ(Press(kUiButtonCancel), 0u);
  EXPECT_EQ(sound.Take(), std::vector<u32>{kSeCancel});
  EXPECT_EQ(page->leaving, 2u);
  EXPECT_FALSE(page->header.IsOpen());
  EXPECT_FALSE(page->grid->IsOpen());
  for (u32 i = 0; i < 4; ++i) EXPECT_FALSE(page->cards[i]->IsOpen());
  std::vector<u32> results;
  for (u32 i = 0; i < 30; ++i) results.push_back(page->Step(1));
  // The result must appear on a single step out of the 30; a caller that keeps stepping does not
  // get it twice.
  EXPECT_EQ(std::count(results.begin(), results.end(), 2u), 1);
  EXPECT_TRUE(page->IsHidden());
  EXPECT_TRUE(page->detail.IsHidden() || page->detail.IsClosing());
  EXPECT_TRUE(banner.IsClosing()) << "the side panel closes with the page";
}

}  // namespace mount_page_test
