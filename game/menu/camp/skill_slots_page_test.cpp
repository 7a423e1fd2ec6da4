// The skill slots page driven as its root drives it, under scripted pads:
// what decide and button 1 write and synchronise, the hand-overs between
// the chara list and the slot state, the slot cursor, switching player
// slots, the attribute view holding the page's buttons, and leaving.
#include <algorithm>
#include <cstring>
#include <vector>

#include "game/data/campaign_data.h"
#include "game/data/item_data.h"
#include "game/menu/camp/skill_slots_page.h"
#include "game/menu/common/chara_list.h"
#include "game/menu/menu_role_fakes.h"
#include "game/menu/menu_services.h"
#include "game/menu/player_chara_record.h"
#include "game/ui/lists/camp_panels_test_support.h"
#include "tools/testing/failing_allocator.h"

namespace skill_slots_page_test {

// Drives one real page through scripted pads and checks its parts, the growth records, the sound
// queue and a log of synchronise calls. The fixture fills the global roster and tables, and its
// fake player slot services answer from s_slots. A test states slots and learned skills first,
// then calls Open, because Setup builds the lists from them. Press and Hold run one step each.
// Settle runs enough steps for windows to open or close, so a check before it sees a hand-over
// under way and a check after it sees it finished.
constexpr u32 kChara = 3;
constexpr u32 kLinked = 5;  // shares kChara's growth
constexpr u32 kSecond = 7;  // the second player slot's chara
constexpr u32 kFiveStepThresholds = 28098;
constexpr u8 kEmpty = 255;

// What the fake services answer from. One player slot is in use by default, so kSecond stays out
// of the chara list until a test sets count to 2. syncs keeps each requested pair in call order,
// so a test can tell a missing write from a doubled one.
struct SSlots {
  u32 count = 1;
  u32 charas[2] = {kChara, kSecond};
  CPlayerCharaRecord records[2] = {};
  std::vector<std::pair<u32, u32>> syncs;
};
// Kept at namespace scope so that the service lambdas, which capture nothing, can read it. It
// outlives a single test, which is why SetUp assigns a fresh one.
SSlots s_slots;

// Rebuilds a slot's record as a byte copy of the chara's growth. Out-of-range slots and charas are
// ignored, because both values index fixed arrays here.
void Sync(u32 slot, u32 chara) {
  if (slot >= 2 || chara >= kRosterCharaCount) return;
  std::memcpy(s_slots.records[slot].growth, &g_RosterData.m_growth[chara], sizeof(CCharaGrowth));
}

class SkillSlotsPageTest : public talv::testing::CampPanelTest {
 protected:
  void SetUp() override {
    CampPanelTest::SetUp();
    if (HasFatalFailure()) return;
    // Levels 10, 20, ... 50 open the five slots one by one.
    for (u32 k = 0; k < 5; ++k) chara[kFiveStepThresholds + 4 * k] = static_cast<u8>(10 * (k + 1));
    // Each chara has 44 bytes in this table, and byte 34 names the chara whose growth it uses.
    // kLinked names kChara there, while kChara and kSecond name themselves.
    chara[44 * kChara + 34] = kChara;
    chara[44 * kLinked + 34] = kChara;
    chara[44 * kLinked + 42] = 1;
    chara[44 * kSecond + 34] = kSecond;
    LoadTables();
    items.assign(CItemTable::kRandomSetOffset, 0);
    // Gives each skill an 8-byte record with the same value in bytes 2 to 5. The attribute view
    // test overwrites the first two of these for skill 8.
    for (u32 s = 0; s < skill_parts::kSkillCount; ++s) {
      u8* r = items.data() + CItemTable::kEquipItemOffset + 8 * s;
      for (u32 i = 0; i < 4; ++i) r[2 + i] = 46;
    }
    files.Set(7485, items);
    ASSERT_TRUE(g_ItemTable.Load());
    // Level 1 is below the first threshold of 10, so these charas have no open slot until SetSlots
    // raises the level.
    for (u32 c : {kChara, kLinked, kSecond}) {
      CCharaGrowth& g = g_RosterData.m_growth[c];
      g.m_charaId = c;
      g.m_level = 1;
      std::fill(std::begin(g.m_equipSlots), std::end(g.m_equipSlots), kEmpty);
    }
    s_slots = SSlots{};
    g_MenuServices = {};
    test::UseMenuFakes().playerSlots.playerSlotCount = [] { return s_slots.count; };
    // Past the second slot this answers 70, the value the page's own chara member starts with.
    test::UseMenuFakes().playerSlots.playerSlotChara = [](u32 slot) { return slot < 2 ? s_slots.charas[slot] : 70u; };
    // A slot that is not in use has no record, so with count 1 the second slot yields null even
    // though its array entry exists.
    test::UseMenuFakes().playerSlots.playerCharaRecord = [](u32 slot) -> const CPlayerCharaRecord* {
      return slot < s_slots.count ? &s_slots.records[slot] : nullptr;
    };
    test::UseMenuFakes().playerSlots.syncPlayerCharaRecord = [](u32 slot, u32 chara) {
      // Logged before the copy, so a request that Sync ignores as out of range still shows up in
      // the test's expectations.
      s_slots.syncs.push_back({slot, chara});
      Sync(slot, chara);
    };
  }
  void ReleaseParts() override {
    // The page goes first, while the tables, the services and the base fixture's parts still
    // exist. It must be given back to mainHeap, the allocator Open made it from.
    CMenuObject::Destroy(&mainHeap, page);
    page = nullptr;
    g_ItemTable.Unload();
    g_WarTable.Unload();
    g_MenuServices = {};
    CampPanelTest::ReleaseParts();
  }

  // The chara's level for n open slots, and its slot bytes.
  static void SetSlots(u32 c, u32 open, std::vector<u8> slots) {
    CCharaGrowth& g = g_RosterData.m_growth[c];
    // The level lands halfway between two thresholds: open = 3 gives 35, past 30 but short of 40,
    // and open = 0 gives 5, short of the first.
    g.m_level = 10 * open + 5;
    // Slots not listed become empty. Bytes beyond the open count are written as given, so a test
    // can leave skills in slots that are closed.
    for (u32 i = 0; i < kEquipSlots; ++i) g.m_equipSlots[i] = i < slots.size() ? slots[i] : kEmpty;
  }
  static void Learn(std::vector<u32> skills) {
    // Bit 0 of an item's flags marks a skill as learned. Calls add up, as nothing here clears the
    // bit.
    for (u32 s : skills) g_RosterData.m_equipItems[s].flags |= 1;
  }
  static std::vector<u8> Slots(u32 c) {
    // Returns the raw bytes of all the slots, closed ones included, so comparisons also catch
    // writes past the open slots.
    const CCharaGrowth& g = g_RosterData.m_growth[c];
    return {std::begin(g.m_equipSlots), std::end(g.m_equipSlots)};
  }

  // The root's calls: Setup, open with the pad, the opening done.
  void Open(u32 pad = 0) {
    // The records start out equal to the growth, so a later difference comes from what the page
    // did.
    for (u32 slot = 0; slot < 2; ++slot) Sync(slot, s_slots.charas[slot]);
    // A second Open in the same test reuses the page, so state left from the last visit must be
    // reset by Setup and opening, not by construction.
    if (!page) page = CreateSkillSlotsPage(&mainHeap);
    ASSERT_NE(page, nullptr);
    page->Setup();
    page->OpenWithParam(pad);
    Settle();
    (void)sound.Take();
    // Sounds and synchronise calls from opening are dropped, so tests count only what their own
    // input causes.
    s_slots.syncs.clear();
  }
  void Settle() {
    for (u32 i = 0; i < 24; ++i) (void)page->Step(1);
  }
  u32 Press(u32 bits, u32 pad = 0) {
    input.Press(pad, bits);
    const u32 result = page->Step(1);
    // Released after one step, so the button counts for exactly one update and a later Settle does
    // not act on it again.
    input.Release();
    return result;
  }
  u32 Hold(u32 bits) {
    // Sends the buttons as a repeat from a held button instead of a fresh press, on the first pad.
    // The slot cursor treats the two differently at its ends.
    input.Repeat(0, bits);
    const u32 result = page->Step(1);
    input.Release();
    return result;
  }
  // State 0 to state 1 for the list's selected chara, the hand-over done.
  void EnterSlots() {
    (void)Press(kUiButtonDecide);
    // The state changes in the same step as the press, but entering stays set until the old parts
    // have closed, hence the Settle before it is checked.
    ASSERT_EQ(page->pageState, CSkillSlotsPage::kStateSlots);
    Settle();
    ASSERT_EQ(page->entering, 0u);
    (void)sound.Take();
  }
  // From state 1: slot `s`, into state 2, the grid cursor on `skill`.
  void ChooseSkillFor(u32 s, u32 skill) {
    // The page's cursor and the strip's selection are separate values, so both are set to keep
    // them in step as a real cursor move would.
    page->slotCursor = s;
    page->strip->SetSelected(s);
    (void)Press(kUiButtonDecide);
    ASSERT_EQ(page->pageState, CSkillSlotsPage::kStateSkills);
    // The skill must have been learned before Open, otherwise the grid has no entry for it and the
    // next check fails.
    page->grid->SelectIndex(page->grid->IndexOf(skill));
    ASSERT_EQ(page->grid->SelectedSkill(), skill);
    (void)sound.Take();
  }
  std::vector<u32> InUseSkills() const {
    std::vector<u32> out;
    for (u32 i = 0; i < page->grid->itemCount; ++i)
      if (page->grid->inUse[i]) out.push_back(page->grid->ids[i]);
    return out;
  }

  std::vector<u8> items;
  CSkillSlotsPage* page = nullptr;
};

TEST_F(SkillSlotsPageTest, APageWhosePartsCannotAllBeMadeIsNotMade) {
  const u32 blocks = mainHeap.CountUsedBlocks();
  i64 budget = 0;
  // Raises the number of allocations allowed by one per round, so creation fails at each
  // successive allocation until it succeeds. Each failed round must bring the heap back to its
  // starting block count.
  for (; budget < 64; ++budget) {
    talv::testing::CFailingAllocator heap(&mainHeap, budget);
    CSkillSlotsPage* made = CreateSkillSlotsPage(&heap);
    if (made) {
      CMenuObject::Destroy(&heap, made);
      break;
    }
    EXPECT_EQ(mainHeap.CountUsedBlocks(), blocks) << "everything made is given back, budget " << budget;
  }
  // The lower bound shows that several failure points were really passed through; the upper bound
  // shows that creation did succeed in the end.
  EXPECT_GT(budget, 5) << "the page, its boxes, strip, grid with its bar, panel, list and children";
  EXPECT_LT(budget, 64);
}

TEST_F(SkillSlotsPageTest, PuttingASkillIntoAnotherSlotExchangesOrMovesItAndSynchronises) {
  Learn({4, 7, 9});
  SetSlots(kChara, 3, {4, kEmpty, 9});
  // The linked chara starts at level 1 while kChara is at 35, so equal levels afterwards can only
  // come from the page copying the growth across.
  g_RosterData.m_growth[kLinked].m_level = 1;
  Open();
  EnterSlots();
  EXPECT_EQ(InUseSkills(), (std::vector<u32>{4, 9}));

  // Slot 0's skill into filled slot 2: the two exchange.
  ChooseSkillFor(2, 4);
  EXPECT_EQ(page->grid->cursor, 0u);
  (void)Press(kUiButtonDecide);
  EXPECT_EQ(sound.Take(), std::vector<u32>{kSeDecide});
  // Slots 4, empty, 9 become 9, empty, 4: slot 2 takes the chosen 4 and its old 9 goes back to
  // slot 0, so no skill is lost or held twice.
  EXPECT_EQ(Slots(kChara), (std::vector<u8>{9, kEmpty, 4, kEmpty, kEmpty}));
  EXPECT_EQ((s_slots.syncs), (std::vector<std::pair<u32, u32>>{{0, kChara}}));
  EXPECT_EQ(g_RosterData.m_growth[kLinked].m_level, g_RosterData.m_growth[kChara].m_level)
      << "the linked chara follows";
  EXPECT_EQ(s_slots.records[0].growth[60], 9u) << "the slot record rebuilt";
  EXPECT_EQ(page->pageState, CSkillSlotsPage::kStateSlots);
  EXPECT_EQ(page->strip->mode, CSkillSlotStrip::kPulsing);
  EXPECT_EQ(page->grid->active, 0u);
  EXPECT_EQ(page->strip->values[0], 9u);
  EXPECT_EQ(page->strip->values[2], 4u);

  // Slot 0's skill into empty slot 1: it moves.
  s_slots.syncs.clear();
  ChooseSkillFor(1, 9);
  (void)Press(kUiButtonDecide);
  // Slot 1 was empty, so nothing returns to slot 0: 9, empty, 4 becomes empty, 9, 4.
  EXPECT_EQ(Slots(kChara), (std::vector<u8>{kEmpty, 9, 4, kEmpty, kEmpty}));
  EXPECT_EQ(s_slots.syncs.size(), 1u);
  EXPECT_EQ(page->strip->values[0], skill_parts::kNoSkill);
  EXPECT_EQ(InUseSkills(), (std::vector<u32>{4, 9}));

  // A new skill into slot 0; the in-use tags follow.
  ChooseSkillFor(0, 7);
  (void)Press(kUiButtonDecide);
  EXPECT_EQ(Slots(kChara), (std::vector<u8>{7, 9, 4, kEmpty, kEmpty}));
  EXPECT_EQ(InUseSkills(), (std::vector<u32>{4, 7, 9}));
}

TEST_F(SkillSlotsPageTest, DecidingWithoutLearnedSkillsEmptiesTheSlot) {
  // Skills 12 and 13 sit in the slots but are not learned, so the grid has no entries and its
  // selection is kNoSkill. Deciding then writes an empty slot, and slot 0 keeps its 12.
  SetSlots(kChara, 2, {12, 13});
  Open();
  EnterSlots();
  page->slotCursor = 1;
  page->strip->SetSelected(1);
  (void)Press(kUiButtonDecide);
  ASSERT_EQ(page->pageState, CSkillSlotsPage::kStateSkills);
  EXPECT_EQ(page->grid->SelectedSkill(), skill_parts::kNoSkill);
  (void)Press(kUiButtonDecide);
  EXPECT_EQ(Slots(kChara), (std::vector<u8>{12, kEmpty, kEmpty, kEmpty, kEmpty}));
  EXPECT_EQ(s_slots.syncs.size(), 1u);
}

TEST_F(SkillSlotsPageTest, TheSlotCursorWrapsOnAPressAndStopsWhileHeld) {
  Learn({1});
  SetSlots(kChara, 2, {1, kEmpty});
  Open();
  EnterSlots();
  struct Case {
    u32 from, bits;
    bool press;
    u32 to;
  };
  // With two open slots, a press to the right on slot 1 wraps to 0 while a held button stays on 1.
  // Where the cursor does not move, no sound is expected either.
  const Case cases[] = {
      {1, kUiButtonRight, true, 0}, {0, kUiButtonLeft, true, 1},  {0, kUiButtonRight, false, 1},
      {1, kUiButtonRight, false, 1}, {1, kUiButtonLeft, false, 0}, {0, kUiButtonLeft, false, 0},
  };
  for (const Case& c : cases) {
    page->slotCursor = c.from;
    page->strip->SetSelected(c.from);
    (void)(c.press ? Press(c.bits) : Hold(c.bits));
    EXPECT_EQ(page->slotCursor, c.to) << c.from << " " << c.bits << " " << c.press;
    EXPECT_EQ(page->strip->selected, c.to);
    EXPECT_EQ(sound.Take(), c.from == c.to ? std::vector<u32>{} : std::vector<u32>{kSeCursor});
  }
}

TEST_F(SkillSlotsPageTest, OnePlayerSlotShowsCaption32AndTheHeaderDoesNotSwitch) {
  SetSlots(kChara, 1, {});
  Open();
  EXPECT_EQ(page->charaList->count, 1u);
  EXPECT_EQ(page->captionMessage, CSkillSlotsPage::kCaptionOneChara);
  EXPECT_TRUE(page->charaList->IsOpen());
  EXPECT_TRUE(page->strip->IsOpen());
  EXPECT_EQ(page->strip->mode, CSkillSlotStrip::kInactive);
  EnterSlots();
  EXPECT_EQ(page->captionMessage, CSkillSlotsPage::kCaptionSlots);
  EXPECT_TRUE(page->header.IsOpen());
  EXPECT_TRUE(page->grid->IsOpen());
  EXPECT_TRUE(page->charaList->IsHidden());
  EXPECT_EQ(page->strip->mode, CSkillSlotStrip::kPulsing);
  // 240 is the left edge of kStripRect. The preview in the chara list state uses 984, so this
  // shows that the strip has moved to its place for state 1.
  EXPECT_EQ(page->strip->rect[0], 240.0f);
  EXPECT_EQ(page->header.cycling, 0u);
  (void)Press(kUiButtonPageForward);
  EXPECT_EQ(page->slot, 0u);
}

TEST_F(SkillSlotsPageTest, SwitchingPlayerSlotsRefreshesTheStripAndTagsAndPutsTheCursorOnSlot0) {
  Learn({2, 6});
  SetSlots(kChara, 3, {2});
  SetSlots(kSecond, 2, {kEmpty, 6});
  s_slots.count = 2;
  Open();
  EXPECT_EQ(page->charaList->count, 2u);
  EXPECT_EQ(page->captionMessage, CSkillSlotsPage::kCaptionCharas);
  EnterSlots();
  EXPECT_EQ(page->header.cycling, 1u);
  // Slot 2 is open for kChara but does not exist for kSecond, who has two. The cursor must
  // therefore not survive the switch.
  page->slotCursor = 2;
  page->strip->SetSelected(2);
  (void)Press(kUiButtonPageForward);
  EXPECT_EQ(page->slot, 1u);
  EXPECT_EQ(page->chara, kSecond);
  EXPECT_EQ(page->strip->count, 2u);
  EXPECT_EQ(page->strip->values[0], skill_parts::kNoSkill);
  EXPECT_EQ(page->strip->values[1], 6u);
  EXPECT_EQ(page->strip->values[2], skill_parts::kNoSkill) << "no slot of the other chara stays";
  EXPECT_EQ(InUseSkills(), std::vector<u32>{6});
  EXPECT_EQ(page->slotCursor, 0u);
  EXPECT_EQ(page->strip->selected, 0u);

  // Back in state 0 the list stands on the switched chara.
  (void)Press(kUiButtonCancel);
  EXPECT_EQ(page->pageState, CSkillSlotsPage::kStateCharas);
  // Set by the cancel and cleared once the header and grid have closed, after which the chara list
  // opens.
  EXPECT_EQ(page->returning, 1u);
  Settle();
  EXPECT_EQ(page->returning, 0u);
  EXPECT_TRUE(page->charaList->IsOpen());
  EXPECT_TRUE(page->header.IsHidden());
  EXPECT_TRUE(page->grid->IsHidden());
  // The switch was made in the header, so the list's cursor has to be moved to the second entry to
  // match the page's slot.
  EXPECT_EQ(page->charaList->cursor, 1u);
  EXPECT_EQ(page->slot, 1u);
  EXPECT_EQ(page->strip->mode, CSkillSlotStrip::kInactive);
  EXPECT_EQ(page->strip->rect[0], 984.0f);

  // Moving in the list shows the other chara's slots.
  (void)Press(kUiButtonUp);
  Settle();
  EXPECT_EQ(page->slot, 0u);
  EXPECT_EQ(page->strip->values[0], 2u);
}

TEST_F(SkillSlotsPageTest, TheSwitchingIsOffWhileChoosingASkill) {
  Learn({2});
  SetSlots(kChara, 1, {2});
  s_slots.count = 2;
  Open();
  EnterSlots();
  (void)Press(kUiButtonDecide);
  EXPECT_EQ(page->header.cycling, 0u);
  (void)page->Step(1);
  EXPECT_EQ(page->captionMessage, CSkillSlotsPage::kCaptionSkills);
  (void)Press(kUiButtonCancel);
  EXPECT_EQ(page->pageState, CSkillSlotsPage::kStateSlots);
  EXPECT_EQ(page->header.cycling, 1u);
  EXPECT_TRUE(s_slots.syncs.empty()) << "cancel writes nothing";
  EXPECT_EQ(Slots(kChara)[0], 2u);
  // Under battle flag 8 the switching stays off.
  battle.word = 0x8;
  (void)Press(kUiButtonDecide);
  (void)Press(kUiButtonCancel);
  // The battle flag was set while switching was still allowed. Going into the skill choice and
  // back makes the page decide again, and this time the flag keeps it off.
  EXPECT_EQ(page->header.cycling, 0u);
}

TEST_F(SkillSlotsPageTest, Button1TakesASkillOutAndRefusesAnEmptySlot) {
  Learn({3});
  SetSlots(kChara, 2, {kEmpty, 3});
  Open();
  EnterSlots();
  (void)Press(CSkillSlotsPage::kPadButtonClear);
  EXPECT_EQ(sound.Take(), std::vector<u32>{kSeRefuse});
  (void)Press(CSkillSlotsPage::kPadButtonDetails);
  EXPECT_EQ(sound.Take(), std::vector<u32>{kSeRefuse}) << "no details of an empty slot";
  EXPECT_TRUE(s_slots.syncs.empty());
  (void)Press(kUiButtonRight);
  Settle();
  EXPECT_FALSE(page->panel->IsHidden()) << "the panel opens on a filled slot";
  EXPECT_EQ(page->panel->skill, 3u);
  (void)sound.Take();
  (void)Press(CSkillSlotsPage::kPadButtonClear);
  // Taking a skill out sounds like a cancel, where the same button on the empty slot sounded a
  // refusal and synchronised nothing.
  EXPECT_EQ(sound.Take(), std::vector<u32>{kSeCancel});
  EXPECT_EQ(Slots(kChara)[1], kEmpty);
  EXPECT_EQ(s_slots.syncs.size(), 1u);
  EXPECT_EQ(page->strip->values[1], skill_parts::kNoSkill);
  EXPECT_TRUE(InUseSkills().empty());
  Settle();
  EXPECT_TRUE(page->panel->IsHidden());
}

TEST_F(SkillSlotsPageTest, TheAttributeViewTakesThePadAndShowsCaption36) {
  Learn({8});
  // Skill 8's record starts 64 bytes into the equip items. Its first two attribute bytes get
  // different values here, and the table is loaded again because SetUp has already read the old
  // bytes.
  const u32 at = CItemTable::kEquipItemOffset + 8 * 8;
  items[at + 2] = 0;
  items[at + 3] = 17;
  g_ItemTable.Unload();
  files.Set(7485, items);
  ASSERT_TRUE(g_ItemTable.Load());
  SetSlots(kChara, 2, {8});
  Open();
  EnterSlots();
  ASSERT_TRUE(page->panel->IsOpen());
  (void)Press(CSkillSlotsPage::kPadButtonDetails);
  ASSERT_EQ(page->panel->cursorActive, 1u);
  EXPECT_EQ(sound.Take(), std::vector<u32>{kSeDecide});
  (void)page->Step(1);
  EXPECT_EQ(page->captionMessage, CSkillSlotsPage::kCaptionAttributes);
  // Decide, button 1 and right go to the panel, not the page.
  (void)Press(kUiButtonDecide);
  (void)Press(CSkillSlotsPage::kPadButtonClear);
  (void)Press(kUiButtonRight);
  EXPECT_EQ(page->pageState, CSkillSlotsPage::kStateSlots);
  // Two slots are open, so the press to the right would have put the cursor on slot 1 had the page
  // handled it. The panel's selection moved from 0 to 1 instead.
  EXPECT_EQ(page->slotCursor, 0u);
  EXPECT_EQ(page->panel->selected, 1u);
  EXPECT_EQ(Slots(kChara)[0], 8u);
  EXPECT_TRUE(s_slots.syncs.empty());
  (void)sound.Take();
  // Cancel leaves the view only.
  (void)Press(kUiButtonCancel);
  EXPECT_EQ(page->panel->cursorActive, 0u);
  EXPECT_EQ(page->pageState, CSkillSlotsPage::kStateSlots);
  EXPECT_EQ(sound.Take(), std::vector<u32>{kSeCancel});
  (void)page->Step(1);
  EXPECT_EQ(page->captionMessage, CSkillSlotsPage::kCaptionSlots);
}

TEST_F(SkillSlotsPageTest, CancelInState0ClosesWithTwoAndTheNextVisitStartsInState0) {
  Learn({1});
  SetSlots(kChara, 1, {1});
  Open();
  EnterSlots();
  (void)Press(kUiButtonDecide);
  ASSERT_EQ(page->pageState, CSkillSlotsPage::kStateSkills);
  (void)Press(kUiButtonCancel);
  (void)Press(kUiButtonCancel);
  Settle();
  ASSERT_EQ(page->pageState, CSkillSlotsPage::kStateCharas);
  (void)sound.Take();
  // The press's own step is collected with the thirty that follow, so the result 2 is found
  // whichever step reports it.
  std::vector<u32> results{Press(kUiButtonCancel)};
  EXPECT_EQ(sound.Take(), std::vector<u32>{kSeCancel});
  for (u32 i = 0; i < 30; ++i) results.push_back(page->Step(1));
  // The 2 must come exactly once for the whole closing. Repeated in later steps, it would report
  // the same closing again.
  EXPECT_EQ(std::count(results.begin(), results.end(), 2u), 1);
  EXPECT_TRUE(page->IsHidden());
  EXPECT_TRUE(page->strip->IsHidden());
  EXPECT_TRUE(page->charaList->IsHidden());

  Open();
  EXPECT_EQ(page->pageState, CSkillSlotsPage::kStateCharas);
  EXPECT_TRUE(page->charaList->IsOpen());
  EXPECT_TRUE(page->strip->IsOpen());
  EXPECT_TRUE(page->header.IsHidden());
  EXPECT_TRUE(page->grid->IsHidden());
  EXPECT_TRUE(page->panel->IsHidden());
}

TEST_F(SkillSlotsPageTest, ACharaWithoutOpenSlotsEntersState1ButChangesNothing) {
  Learn({5, 6});
  SetSlots(kSecond, 2, {5, 6});
  // Level 5 opens no slot, yet the first two bytes hold skills 6 and 5. They must be neither shown
  // nor changed.
  SetSlots(kChara, 0, {6, 5});  // bytes a save may hold past the open slots
  s_slots.count = 2;
  Open();
  // From a chara with skills to the one without: nothing of it is shown.
  (void)Press(kUiButtonDown);
  Settle();
  EXPECT_EQ(page->slot, 1u);
  (void)Press(kUiButtonUp);
  Settle();
  EXPECT_EQ(page->slot, 0u);
  // The strip keeps kSecond's two slots, so the values have to be emptied or that chara's skills 5
  // and 6 would stay on view.
  EXPECT_EQ(page->strip->count, 2u) << "a count of 0 is not taken";
  EXPECT_EQ(page->strip->values[0], skill_parts::kNoSkill);
  EXPECT_EQ(page->strip->values[1], skill_parts::kNoSkill);
  EXPECT_TRUE(InUseSkills().empty());
  EnterSlots();
  (void)Press(kUiButtonRight);
  EXPECT_EQ(page->slotCursor, 0u);
  (void)Press(CSkillSlotsPage::kPadButtonClear);
  EXPECT_EQ(sound.Take(), std::vector<u32>{kSeRefuse});
  (void)Press(kUiButtonDecide);
  (void)Press(kUiButtonDecide);
  // The first decide goes to the skill choice and the second returns from it, but with no open
  // slot there is nothing to write to, and the closed bytes stay as they were.
  EXPECT_EQ(Slots(kChara), (std::vector<u8>{6, 5, kEmpty, kEmpty, kEmpty}));
  EXPECT_EQ(page->pageState, CSkillSlotsPage::kStateSlots);
}

TEST_F(SkillSlotsPageTest, SlotBytesAbove49AreEmptyAndTheGridTagsOnlyFlaggedEntries) {
  Learn({0, 1, 2, 3});
  // The highest skill id is 49, so 50 tests the first byte past the range and 77 one well beyond
  // it.
  SetSlots(kChara, 4, {1, 77, 3, 50});
  Open();
  EnterSlots();
  EXPECT_EQ(page->strip->values[1], skill_parts::kNoSkill);
  EXPECT_EQ(page->strip->values[3], skill_parts::kNoSkill);
  EXPECT_EQ(InUseSkills(), (std::vector<u32>{1, 3}));
  const talv::testing::S_PANEL_PICTURE picture =
      Draw([&] { page->grid->Draw(talv::testing::kPartsLayer); });
  // Four skills are in the grid but only 1 and 3 are in slots, so exactly two tags are drawn.
  EXPECT_EQ(FindSprite(picture, 116).size(), 2u);
  // Button 1 on a slot holding a byte above 49 refuses.
  page->slotCursor = 1;
  page->strip->SetSelected(1);
  (void)sound.Take();
  (void)Press(CSkillSlotsPage::kPadButtonClear);
  EXPECT_EQ(sound.Take(), std::vector<u32>{kSeRefuse});
  // A refusal leaves the byte alone; it is not replaced with the empty value.
  EXPECT_EQ(Slots(kChara)[1], 77u);
}

TEST_F(SkillSlotsPageTest, TheSecondPlayersPadDrivesAPageOpenedForIt) {
  Learn({2, 6});
  SetSlots(kChara, 1, {2});
  SetSlots(kSecond, 2, {kEmpty, 6});
  s_slots.count = 2;
  Open(1);
  (void)Press(kUiButtonDown, 0);
  Settle();
  EXPECT_EQ(page->slot, 0u) << "the first player's pad moves nothing";
  (void)Press(kUiButtonDown, 1);
  Settle();
  EXPECT_EQ(page->slot, 1u);
  EXPECT_EQ(page->strip->values[1], 6u);
  (void)Press(kUiButtonDecide, 1);
  EXPECT_EQ(page->pageState, CSkillSlotsPage::kStateSlots);
  Settle();
  EXPECT_EQ(page->chara, kSecond);
  (void)Press(kUiButtonRight, 1);
  EXPECT_EQ(page->slotCursor, 1u);
  (void)Press(kUiButtonDecide, 1);
  // Skills 2 and 6 are learned and the slot holds 6, so the grid starts on its second entry and
  // one step left reaches 2.
  EXPECT_EQ(page->grid->SelectedSkill(), 6u) << "the grid cursor on the slot's skill";
  (void)Press(kUiButtonLeft, 1);
  EXPECT_EQ(page->grid->SelectedSkill(), 2u) << "the grid follows pad 1";
  (void)Press(kUiButtonDecide, 1);
  EXPECT_EQ(Slots(kSecond), (std::vector<u8>{kEmpty, 2, kEmpty, kEmpty, kEmpty}));
  // The synchronise call names slot 1 along with kSecond; the first player's record is not
  // touched.
  EXPECT_EQ((s_slots.syncs), (std::vector<std::pair<u32, u32>>{{1, kSecond}}));
}

// At namespace scope so that the game mode lambda can read it without a capture while the loop
// changes it between visits.
u32 s_gameMode = 0;

TEST_F(SkillSlotsPageTest, AOnePlayerWarOfModes1And2LeavesTheSecondSlotOut) {
  constexpr u32 kWar = 2;
  s_slots.count = 2;
  test::UseMenuFakes().playerSlots.gameModeWord = [] { return s_gameMode; };
  test::UseMenuFakes().battle.currentWarIndex = [] { return static_cast<i32>(kWar); };
  std::vector<u8> wars(CWarTable::kMinSize, 0);
  struct Case {
    u32 mode;
    u8 warFlags;
    u32 entries;
  };
  // The second entry is dropped only when the mode is 1 or 2 and bit 0x8 of the war's flags is
  // set. Mode 2 with 0x7 lacks that bit, and modes 3 and 0 keep both entries in spite of it.
  const Case cases[] = {{1, 0x8, 1}, {2, 0x8, 1}, {2, 0x7, 2}, {3, 0x8, 2}, {0, 0x8, 2}};
  for (const Case& c : cases) {
    s_gameMode = c.mode;
    wars[CWarTable::kWarOffset + sizeof(S_WAR_RECORD) * kWar + 108] = c.warFlags;
    // The table is loaded anew for each case, since the changed flag byte is only in the test's
    // own buffer until then.
    g_WarTable.Unload();
    files.Set(7489, wars);
    ASSERT_TRUE(g_WarTable.Load());
    Open();
    EXPECT_EQ(page->charaList->count, c.entries) << "mode " << c.mode << " flags " << int{c.warFlags};
    EXPECT_EQ(page->captionMessage,
              c.entries == 1 ? CSkillSlotsPage::kCaptionOneChara : CSkillSlotsPage::kCaptionCharas);
    EnterSlots();
    EXPECT_EQ(page->header.cycling, c.entries == 1 ? 0u : 1u);
    (void)Press(kUiButtonCancel);
    Settle();
    (void)Press(kUiButtonCancel);
    Settle();
    // One cancel leads back to the chara list and the next closes the page, so each case opens it
    // from the hidden state.
    ASSERT_TRUE(page->IsHidden());
  }
}

}  // namespace skill_slots_page_test
