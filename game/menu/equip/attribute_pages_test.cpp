/*
 * Steps the attribute removal and enhancement pages with simulated pad input and checks the page
 * step, sounds, messages and the roster, flags and progress bits they change. SetUp fixes prices,
 * flags and material stock, so the amounts expected in the tests follow from the numbers written
 * there. A test fills the roster first and then opens a page, which is prepared, opened and
 * stepped until its parts have settled. Recorded sounds pile up until taken, so the tests drain
 * them just before the input they want to check. The last test calls the cost computation and view
 * directly, without a page.
 */
#include <gtest/gtest.h>

#include <string>

#include "game/data/campaign_fakes.h"
#include "game/data/game_data_table.h"
#include "game/data/item_data.h"
#include "game/menu/common/chara_list.h"
#include "game/menu/equip/attribute_enhance_page.h"
#include "game/menu/equip/attribute_remove_page.h"
#include "game/menu/equip/equip_test_support.h"
#include "game/ui/menu/popup_panel.h"
#include "game/ui/parts/number_label.h"

namespace talv::testing {
namespace {

namespace er = equip_rules;

// Both kinds get the same record in SetUp, so they differ in number but not in price.
constexpr u32 kKind = 3, kOtherKind = 5, kItemFile = 7485, kParamFile = 7478;
constexpr u32 kButton2 = 0x2;

// Fixture for both pages. The enhancement tests derive from it to start on the slot step.
class AttributePagesTest : public EquipScreenTest {
 protected:
  void SetUp() override {
    EquipScreenTest::SetUp();
    if (HasFatalFailure()) return;
    // Kinds 3 and 5: base 100, materials 3 (unit 2), none, 40 (unit 1), 129 (unit 0).
    for (u32 kind : {kKind, kOtherKind})
      PutAttributeRecord(File(kItemFile), kind, 100, {3, kNoAttributeMaterial, 40, 129}, {2, 9, 1, 0});
    // Band tops, the material count a level costs in each band, and the removal fee. 31 levels
    // come to 10 x 1 + 20 x 2 + 1 x 3 = 53, times the unit of the material: 106 at unit 2, 53 at
    // unit 1, 0 at unit 0. The refund tests build on these sums, and the milestone test needs the
    // last top to be 99.
    PutAttributeCostWords(File(kParamFile), {10, 30, 60, 99}, {1, 2, 3, 4}, 500);
    // The weapons of charas 5 and 8 are of their owners' class (the equipped test reads it).
    for (u32 c : {5u, 8u})
      for (u32 k = 0; k < 5; ++k)
        File(7480)[CCharaParamTable::kWeaponOffset + 12 * GetWeaponSlotIndex(c, k) + 10] =
            static_cast<u8>(GetWeaponOwnerOf(c));
    ReloadTextBanks();
    // No kind starts unlocked or new. The new-kind list then holds just the kinds a test unlocks,
    // which is what the row counts of 2 and 0 rest on.
    for (u32 k = 0; k < er::kUnlockRows; ++k) {
      SetGameFlag(er::kFlagAttributeUnlocked + k, 0);
      SetGameFlag(er::kFlagAttributeNew + k, 0);
    }
    for (u32 e = 0; e < 4; ++e) g_ProgressData.SetBit(er::kProgressBitMenuHide + e, false);
    // With an empty stock a refund can be checked as an exact amount, such as 13 of material 40.
    for (u32 m = 0; m < kMaterialCount; ++m) g_RosterData.m_materialStock[m] = 0;
  }

  // A weapon of chara c's owner with or without element.
  static CEquipItem OwnerWeapon(u32 chara, bool element) {
    // Takes the first of the chara's five weapon slots whose element matches and strips its
    // attributes, so a test starts from empty slots and fills in what it needs.
    for (u32 k = 0; k < 5; ++k) {
      CEquipItem w = MakeWeapon(GetWeaponSlotIndex(chara, k));
      if (!w.IsEmpty() && w.HasElement() == element) {
        for (u32 s = 0; s < kAttributeSlots; ++s) w.kinds[s] = kAttributeNone, w.levels[s] = 0;
        w.rank = 4;  // all eight slots open
        return w;
      }
    }
    // This failure doesn't stop the test: the caller goes on with an empty weapon, and later
    // checks may fail as a consequence.
    ADD_FAILURE() << "no weapon of chara " << chara << (element ? " with" : " without") << " element";
    return MakeEmptyWeapon();
  }
  // Weapons are stored by owner, not by chara, hence the lookup. The result is a reference into
  // the roster, so writing to it changes what the page sees, even while the page is open.
  static CEquipItem& Weapon(u32 chara, u32 n) { return g_RosterData.m_weapons[GetWeaponOwnerOf(chara)][n]; }
  static void Equip(u32 chara, u32 n) { g_RosterData.m_growth[chara].SetEquippedWeapon(n); }

  // Page has to be the class that the factory creates, as the cast is unchecked.
  template <class Page>
  Page* Open(CMenuWindow* (*factory)(orgl::IMemoryAllocator*)) {
    auto* page = static_cast<Page*>(Own(factory(&mainHeap)));
    if (!page) return nullptr;
    // Prepare comes before opening because the page takes its player there. The removal page
    // ignores the second argument.
    page->Prepare(0, 4);
    page->OpenWithParam(0);
    // Gives up after 30 steps, so a page that fails to open can't hang the run. The 12 further
    // steps let the page's parts settle, and the sounds of opening are dropped.
    for (int i = 0; i < 30 && !page->IsOpen(); ++i) page->Step(1.0f);
    Run(page, 12);
    sound.Take();
    return page;
  }
  CAttributeRemovePage* OpenRemove() { return Open<CAttributeRemovePage>(&CreateAttributeRemovePage); }
  CAttributeEnhancePage* OpenEnhance() { return Open<CAttributeEnhancePage>(&CreateAttributeEnhancePage); }

  // Lets the message stand for 20 steps before the decide that closes it, then steps until the box
  // is gone, 30 steps at most.
  void DismissMessage(CMenuWindow* page) {
    Run(page, 20);
    Tap(page, kDecide);
    for (int i = 0; i < 30 && page->GetMessageBox()->IsBoxVisible(); ++i) page->Step(1.0f);
  }
  // Decide on the weapon under the cursor and wait for the slot step's parts.
  void ToSlots(CAttributePageBase* page) {
    // The assert leaves this helper alone. A calling test carries on after a failure here, so its
    // own later checks can fail too.
    Tap(page, kDecide);
    ASSERT_EQ(page->GetStep(), CAttributePageBase::kStepSlot);
    Run(page, 12);
    sound.Take();
  }
  // Holds `bits` (a repeat without a fresh press) for one step.
  u32 Hold(CMenuObject* object, u32 bits) {
    input.Repeat(0, bits);
    const u32 r = object->Step(1.0f);
    input.Release();
    return r;
  }
};

// ---- removal ---------------------------------------------------------------------------------

TEST_F(AttributePagesTest, RemovalWithOneCharaOpensOnTheWeaponsAndCancelLeavesAtOnce) {
  // A single joined chara skips the chara step, so the page opens on the weapons and a cancel
  // there answers 2 straight away instead of going back a step.
  Join(5);
  Weapon(5, 0) = OwnerWeapon(5, false);
  CAttributeRemovePage* page = OpenRemove();
  ASSERT_NE(page, nullptr);
  EXPECT_EQ(page->GetStep(), CAttributePageBase::kStepWeapon);
  EXPECT_EQ(page->GetChara(), 5u);
  EXPECT_TRUE(page->charaList->IsHidden());
  EXPECT_EQ(page->captionMessage, 220u);
  EXPECT_EQ(Tap(page, kCancel), 2u);
  EXPECT_EQ(sound.Take(), std::vector<u32>{kSeCancel});
}

// The two weapons fail for opposite reasons: weapon 0 has an attribute but also an element, weapon
// 1 has no element but no attribute either. Both get the same message. Weapon 0 is equipped so
// that the cursor starts there.
TEST_F(AttributePagesTest, RemovalRefusesElementalWeaponsAndWeaponsWithoutAttributes) {
  Join(5);
  Weapon(5, 0) = OwnerWeapon(5, true);
  Weapon(5, 0).kinds[0] = kKind;
  Weapon(5, 1) = OwnerWeapon(5, false);
  Equip(5, 0);
  CAttributeRemovePage* page = OpenRemove();
  ASSERT_NE(page, nullptr);
  ASSERT_EQ(page->GetWeaponCount(), 2u);
  for (u32 n = 0; n < 2; ++n) {
    ASSERT_EQ(page->GetWeaponCursor(), n);
    sound.Take();
    Tap(page, kDecide);
    EXPECT_EQ(sound.Take(), std::vector<u32>{kSeRefuse}) << n;
    EXPECT_STREQ(page->GetMessageBox()->GetText(), "m5.166");
    EXPECT_EQ(page->GetStep(), CAttributePageBase::kStepWeapon);
    DismissMessage(page);
    Tap(page, kUiButtonDown);
    Run(page, 4);
  }
}

// Follows one page through a refusal for money, a removal with two refunds and a removal with
// none. The money starts at 499, one below the fee of 500.
TEST_F(AttributePagesTest, RemovalChecksTheFeeThenRefundsAndEmptiesTheSlot) {
  Join(5);
  Weapon(5, 0) = OwnerWeapon(5, false);
  Weapon(5, 0).kinds[1] = kKind;
  Weapon(5, 0).levels[1] = 31;
  Weapon(5, 0).kinds[2] = kOtherKind;
  Weapon(5, 0).levels[2] = 1;  // refunds nothing
  g_RosterData.m_materialStock[3] = 5;
  g_RosterData.m_money = 499;
  CAttributeRemovePage* page = OpenRemove();
  ASSERT_NE(page, nullptr);
  ToSlots(page);
  EXPECT_EQ(page->captionMessage, 224u);
  EXPECT_TRUE(page->costPanel.IsOpen() || page->costPanel.IsOpening());

  // Slot 0 is empty.
  Tap(page, kDecide);
  EXPECT_EQ(sound.Take(), std::vector<u32>{kSeRefuse});
  // Slot 1: the fee (500) is above the money; no prompt.
  Tap(page, kUiButtonRight);
  Run(page, 2);
  ASSERT_EQ(page->SelectedSlot(), 1u);
  sound.Take();
  Tap(page, kDecide);
  // The decide sound comes first because the slot counts as chosen before the fee is compared; an
  // empty slot gives the refusal alone.
  EXPECT_EQ(sound.Take(), (std::vector<u32>{kSeDecide, kSeRefuse}));
  EXPECT_FALSE(page->GetPromptBox()->IsActive());
  EXPECT_EQ(page->costPanel.info.moneyShort, 1u);
  EXPECT_EQ(page->costPanel.mode, CAttributeCostPanel::kModeRemove);

  // The money changes while the page is open, and the next decide must see it. 600 - 500 leaves
  // the 100 checked below.
  g_RosterData.m_money = 600;
  Tap(page, kDecide);
  EXPECT_EQ(page->GetStep(), CAttributeRemovePage::kStepConfirm);
  EXPECT_EQ(page->GetPromptBox()->GetText(), std::string("m5.150"));
  sound.Take();
  Answer(page, true);
  EXPECT_EQ(sound.Take().back(), CAttributeRemovePage::kSeRemoved);
  EXPECT_EQ(Weapon(5, 0).kinds[1], kAttributeNone);
  EXPECT_EQ(Weapon(5, 0).levels[1], 0u);
  EXPECT_EQ(g_RosterData.m_money, 100u);
  // Level 31 is 106 of a unit-2 material and 53 of a unit-1: a quarter back each.
  EXPECT_EQ(g_RosterData.m_materialStock[3], 5u + 26u);
  EXPECT_EQ(g_RosterData.m_materialStock[40], 13u);
  EXPECT_EQ(g_RosterData.m_materialStock[129], 0u) << "a refund of 0 adds nothing";
  // One message a refunded material, then back on the slots.
  int messages = 0;
  // Each round closes one message and steps once more so that the next can appear. The cap of 8
  // ends the loop if the page never leaves the refund step.
  for (int i = 0; i < 8 && page->GetStep() == CAttributeRemovePage::kStepRefunds; ++i) {
    if (page->GetMessageBox()->IsBoxVisible()) {
      EXPECT_STREQ(page->GetMessageBox()->GetText(), "m5.151");
      ++messages;
    }
    DismissMessage(page);
    page->Step(1.0f);
  }
  // Two messages for three materials with a record: the one with unit 0 refunds nothing and gets
  // none.
  EXPECT_EQ(messages, 2);
  EXPECT_EQ(page->GetStep(), CAttributePageBase::kStepSlot);

  // Slot 2 at level 1 refunds nothing: no message at all.
  Tap(page, kUiButtonDown);
  Tap(page, kUiButtonLeft);
  Run(page, 2);
  ASSERT_EQ(page->SelectedSlot(), 2u);
  // Exactly the fee. The page refuses when the fee is greater than the money, so 500 is enough.
  g_RosterData.m_money = 500;
  Tap(page, kDecide);
  Answer(page, true);
  Run(page, 4);
  EXPECT_EQ(Weapon(5, 0).kinds[2], kAttributeNone);
  EXPECT_FALSE(page->GetMessageBox()->IsBoxVisible());
  EXPECT_EQ(page->GetStep(), CAttributePageBase::kStepSlot);
}

// The charas have different weapons equipped, 1 and 3, so the cursor position shows whose list is
// loaded.
TEST_F(AttributePagesTest, SwitchingCharaWithTheBannerReloadsOnTheEquippedWeapon) {
  Join(5);
  Join(8);
  for (u32 n = 0; n < 4; ++n) {
    Weapon(5, n) = OwnerWeapon(5, false);
    Weapon(8, n) = OwnerWeapon(8, false);
  }
  Equip(5, 1);
  Equip(8, 3);
  CAttributeRemovePage* page = OpenRemove();
  ASSERT_NE(page, nullptr);
  ASSERT_EQ(page->GetStep(), CAttributePageBase::kStepChara);
  ASSERT_EQ(page->charaList->count, 2u);
  // The order of the rows is read from the list instead of assumed; the expected cursor is worked
  // out from whichever chara comes first.
  const u32 first = page->charaList->rows[0].chara, second = page->charaList->rows[1].chara;
  Tap(page, kDecide);
  ASSERT_EQ(page->GetChara(), first);
  EXPECT_EQ(page->GetWeaponCursor(), first == 5 ? 1u : 3u);
  Run(page, 12);
  Tap(page, kUiButtonPageForward);
  // The chara doesn't have to change in the step of the press, so the test waits for it, up to 30
  // steps.
  for (int i = 0; i < 30 && page->GetChara() == first; ++i) page->Step(1.0f);
  EXPECT_EQ(page->GetChara(), second);
  EXPECT_EQ(page->GetStep(), CAttributePageBase::kStepWeapon);
  EXPECT_EQ(page->GetWeaponCursor(), second == 5 ? 1u : 3u) << "on the new chara's equipped weapon";
  EXPECT_EQ(page->GetOwner(), GetWeaponOwnerOf(second));
}

// ---- enhancement ------------------------------------------------------------------------------

class AttributeEnhanceTest : public AttributePagesTest {
 protected:
  // Opens on slot 0 of weapon 0, holding kind 3 at the given level, with plenty of money and
  // materials so that no purchase fails for lack of either. The other slots stay empty.
  CAttributeEnhancePage* OpenOnSlot(u32 level) {
    Join(5);
    Weapon(5, 0) = OwnerWeapon(5, false);
    Weapon(5, 0).kinds[0] = kKind;
    Weapon(5, 0).levels[0] = static_cast<u8>(level);
    g_RosterData.m_money = 999999;
    for (u32 m : {3u, 40u, 129u}) g_RosterData.m_materialStock[m] = 999;
    CAttributeEnhancePage* page = OpenEnhance();
    if (!page) return nullptr;
    ToSlots(page);
    return page;
  }
};

TEST_F(AttributeEnhanceTest, Level99RefusesTheLevelChoice) {
  CAttributeEnhancePage* page = OpenOnSlot(99);
  ASSERT_NE(page, nullptr);
  EXPECT_EQ(page->costPanel.info.atMaximum, 1u);
  const SAttributeCostView view = BuildAttributeCostView(page->costPanel.mode, page->costPanel.info);
  EXPECT_EQ(view.warningEntry, CAttributeCostPanel::kAtMaximumEntry);
  Tap(page, kDecide);
  EXPECT_EQ(sound.Take(), std::vector<u32>{kSeRefuse});
  EXPECT_EQ(page->GetStep(), CAttributePageBase::kStepSlot);
}

// From level 20 the target runs from 21 to 99. Up and down move it by 1, right and left by 10. A
// move past an end stops there first: 95 right gives 99, 25 left gives 21. A fresh press at the
// end wraps to the other one, while a held button stays.
TEST_F(AttributeEnhanceTest, TheTargetWrapsOnAPressAndStopsWhenHeld) {
  CAttributeEnhancePage* page = OpenOnSlot(20);
  ASSERT_NE(page, nullptr);
  Tap(page, kDecide);
  ASSERT_EQ(page->GetStep(), CAttributeEnhancePage::kStepLevel);
  EXPECT_EQ(page->GetTarget(), 21u);
  sound.Take();
  struct Case {
    u32 bits;
    bool held;
    u32 from, to;
  } cases[] = {
      {kUiButtonUp, false, 21, 22},    {kUiButtonRight, false, 22, 32}, {kUiButtonRight, false, 95, 99},
      {kUiButtonUp, true, 99, 99},     {kUiButtonUp, false, 99, 21},    {kUiButtonRight, false, 99, 21},
      {kUiButtonLeft, false, 21, 99},  {kUiButtonDown, false, 21, 99},  {kUiButtonLeft, false, 99, 89},
      {kUiButtonLeft, true, 25, 21},   {kUiButtonDown, true, 21, 21},   {kUiButtonRight, true, 95, 99},
      {kUiButtonLeft, false, 25, 21},
  };
  // The walk uses held steps because they don't wrap, so it can't jump past the starting value.
  // Its sounds are dropped before the case runs.
  for (const Case& c : cases) {
    // Walk to `from` with held steps, then the case.
    while (page->GetTarget() < c.from) Hold(page, kUiButtonUp);
    while (page->GetTarget() > c.from) Hold(page, kUiButtonDown);
    sound.Take();
    if (c.held) {
      Hold(page, c.bits);
    } else {
      Tap(page, c.bits);
    }
    EXPECT_EQ(page->GetTarget(), c.to) << c.bits << (c.held ? " held from " : " from ") << c.from;
    // A target that doesn't move must stay silent, as with a held up at 99.
    EXPECT_EQ(sound.Take(), c.from == c.to ? std::vector<u32>{} : std::vector<u32>{kSeCursor});
  }
  Tap(page, kCancel);
  EXPECT_EQ(page->GetStep(), CAttributePageBase::kStepSlot);
}

TEST_F(AttributeEnhanceTest, ARaiseToWord106ShowsTheMessageAndOthersPlaySound11) {
  // Set beforehand so that the purchase can be seen to clear it.
  g_ProgressData.SetBit(er::kProgressBitMenuHide + 1, true);
  CAttributeEnhancePage* page = OpenOnSlot(20);
  ASSERT_NE(page, nullptr);
  Tap(page, kDecide);
  Tap(page, kUiButtonUp);  // 22
  sound.Take();
  const u32 money = g_RosterData.m_money;
  Tap(page, kDecide);
  ASSERT_EQ(page->GetStep(), CAttributeEnhancePage::kStepConfirmRaise);
  EXPECT_EQ(page->GetPromptBox()->GetText(), std::string("m5.149"));
  Answer(page, true);
  EXPECT_EQ(sound.Take().back(), CAttributeEnhancePage::kSeBought);
  EXPECT_EQ(Weapon(5, 0).levels[0], 22u);
  // Two levels from level 20 at a base price of 100.
  EXPECT_EQ(g_RosterData.m_money, money - static_cast<u32>(CalcAttributeMoney(100, 20, 2)));
  EXPECT_FALSE(g_ProgressData.IsBitSet(er::kProgressBitMenuHide + 1)) << "the removal entry shows";
  EXPECT_EQ(VoiceLines(), (std::vector<std::pair<u32, u32>>{{4, 3}}));
  EXPECT_EQ(page->GetStep(), CAttributePageBase::kStepSlot);
  EXPECT_FALSE(page->GetMessageBox()->IsBoxVisible());

  // 22 -> 99, word 106 (the last band's top here): the milestone.
  ASSERT_EQ(g_BattleParamTable.GetWord(CAttributeEnhancePage::kMilestoneWord), 99u);
  Run(page, 12);
  Tap(page, kDecide);
  ASSERT_EQ(page->GetTarget(), 23u);
  // From 23 to 99 takes 76 held steps of 1, within the cap of 100.
  for (int i = 0; i < 100 && page->GetTarget() < 99; ++i) Hold(page, kUiButtonUp);
  Tap(page, kDecide);
  Answer(page, true);
  EXPECT_EQ(Weapon(5, 0).levels[0], 99u);
  EXPECT_TRUE(page->GetMessageBox()->IsBoxVisible());
  EXPECT_STREQ(page->GetMessageBox()->GetText(), "m5.162");
  // Searches the whole list because other sounds are recorded too. The milestone sound must
  // replace the purchase sound, not join it.
  const std::vector<u32> sounds = sound.Take();
  EXPECT_NE(std::find(sounds.begin(), sounds.end(), CAttributeEnhancePage::kSeMilestone), sounds.end());
  EXPECT_EQ(std::find(sounds.begin(), sounds.end(), CAttributeEnhancePage::kSeBought), sounds.end());
}

// Slot 0 already holds kind 3, so of the two unlocked kinds one must be refused as a duplicate and
// the other can be bought for slot 1.
TEST_F(AttributeEnhanceTest, ANewKindIsChosenFromTheUnlockedOnesAndPaidAtLevel1) {
  SetGameFlag(er::kFlagAttributeUnlocked + kKind);
  SetGameFlag(er::kFlagAttributeUnlocked + kOtherKind);
  SetGameFlag(er::kFlagAttributeNew + kKind);
  SetGameFlag(er::kFlagAttributeNew + kOtherKind);
  g_ProgressData.SetBit(er::kProgressBitMenuHide + 1, true);
  CAttributeEnhancePage* page = OpenOnSlot(20);
  ASSERT_NE(page, nullptr);
  ASSERT_EQ(page->choicePanel.RowCount(), 2u);
  // Slot 1 is empty: the list opens.
  Tap(page, kUiButtonRight);
  Run(page, 2);
  sound.Take();
  Tap(page, kDecide);
  ASSERT_EQ(page->GetStep(), CAttributeEnhancePage::kStepNewKind);
  EXPECT_EQ(page->iconGroup, CAttributeEnhancePage::kIconNewKind);
  Run(page, 12);
  EXPECT_EQ(page->choicePanel.KindUnderCursor(), kKind);
  EXPECT_EQ(page->captionMessage, 228u);
  // No result is checked; this runs the drawing code with the list open.
  page->Render(7);

  // Kind 3 is on the weapon already.
  sound.Take();
  Tap(page, kDecide);
  EXPECT_EQ(sound.Take(), std::vector<u32>{kSeRefuse});
  EXPECT_STREQ(page->GetMessageBox()->GetText(), "m5.167");
  DismissMessage(page);
  // A refused decide doesn't count as having seen the kind. Its new flag goes when the cursor
  // moves off the row or the list closes.
  EXPECT_TRUE(IsGameFlagSet(er::kFlagAttributeNew + kKind)) << "still under the cursor";

  // Moving off kind 3 clears its new flag.
  Tap(page, kUiButtonDown);
  Run(page, 2);
  EXPECT_EQ(page->choicePanel.KindUnderCursor(), kOtherKind);
  EXPECT_FALSE(IsGameFlagSet(er::kFlagAttributeNew + kKind));
  EXPECT_TRUE(IsGameFlagSet(er::kFlagAttributeNew + kOtherKind));

  const u32 money = g_RosterData.m_money;
  sound.Take();
  Tap(page, kDecide);
  ASSERT_EQ(page->GetStep(), CAttributeEnhancePage::kStepConfirmNew);
  EXPECT_EQ(page->GetPromptBox()->GetText(), std::string("m5.148"));
  Answer(page, true);
  EXPECT_EQ(sound.Take().back(), CAttributeEnhancePage::kSeBought);
  EXPECT_EQ(Weapon(5, 0).kinds[1], kOtherKind);
  EXPECT_EQ(Weapon(5, 0).levels[1], 1u);
  // Level 1 of a new kind costs the base price of 100.
  EXPECT_EQ(g_RosterData.m_money, money - 100u);
  EXPECT_FALSE(g_ProgressData.IsBitSet(er::kProgressBitMenuHide + 1));
  EXPECT_EQ(page->GetStep(), CAttributePageBase::kStepSlot);
  Run(page, 12);
  EXPECT_FALSE(IsGameFlagSet(er::kFlagAttributeNew + kOtherKind)) << "cleared as the list closed";
}

// With nothing unlocked the list still opens, but a decide is refused and leaves the weapon as it
// was. Cancel is the way back to the slots.
TEST_F(AttributeEnhanceTest, AnEmptyNewKindListRefusesTheDecide) {
  CAttributeEnhancePage* page = OpenOnSlot(20);
  ASSERT_NE(page, nullptr);
  ASSERT_EQ(page->choicePanel.RowCount(), 0u);
  Tap(page, kUiButtonRight);
  Run(page, 2);
  Tap(page, kDecide);
  ASSERT_EQ(page->GetStep(), CAttributeEnhancePage::kStepNewKind);
  Run(page, 12);
  sound.Take();
  Tap(page, kDecide);
  EXPECT_EQ(sound.Take(), std::vector<u32>{kSeRefuse});
  EXPECT_EQ(page->GetStep(), CAttributeEnhancePage::kStepNewKind);
  EXPECT_EQ(Weapon(5, 0).kinds[1], kAttributeNone);
  Tap(page, kCancel);
  EXPECT_EQ(page->GetStep(), CAttributePageBase::kStepSlot);
}

// Opens the page without going on to the slots, since the refusal keeps it on the weapon step. The
// message differs from the removal page's 166.
TEST_F(AttributeEnhanceTest, AnElementalWeaponIsRefusedWith158) {
  Join(5);
  Weapon(5, 0) = OwnerWeapon(5, true);
  CAttributeEnhancePage* page = OpenEnhance();
  ASSERT_NE(page, nullptr);
  Tap(page, kDecide);
  EXPECT_EQ(sound.Take(), std::vector<u32>{kSeRefuse});
  EXPECT_STREQ(page->GetMessageBox()->GetText(), "m5.158");
}

// While detail mode is on, the directions move the cost panel's cursor and the slot cursor is
// switched off. Cancel ends the mode first; it takes another to leave the slot step.
TEST_F(AttributeEnhanceTest, TheCostPanelsDetailModeTakesButton2AndGivesItBack) {
  CAttributeEnhancePage* page = OpenOnSlot(20);
  ASSERT_NE(page, nullptr);
  Tap(page, kButton2);
  EXPECT_TRUE(page->costPanel.IsDetailMode());
  EXPECT_EQ(page->captionMessage, 226u);
  EXPECT_EQ(page->detail.cursorEnabled, 0u);
  EXPECT_EQ(page->costPanel.count, 3u) << "one row a material with a stock: 3, 40 and 129";
  Tap(page, kUiButtonDown);
  EXPECT_EQ(page->costPanel.MaterialUnderCursor(), 40u);
  EXPECT_EQ(page->SelectedSlot(), 0u) << "the slot cursor stays";
  page->Render(7);
  Tap(page, kCancel);
  EXPECT_FALSE(page->costPanel.IsDetailMode());
  EXPECT_EQ(page->GetStep(), CAttributePageBase::kStepSlot) << "the cancel only left detail mode";
}

// The panel must exist before the page opens, as the first hint comes up on the way to the slots.
// Hiding it between the steps lets the final check show that neither hint returns.
TEST_F(AttributeEnhanceTest, ThePageAndTheListShowTheirHintsOnce) {
  ASSERT_NE(CPopupPanel::Create(&mainHeap), nullptr);
  SetGameFlag(er::kFlagAttributeUnlocked + kOtherKind);
  CAttributeEnhancePage* page = OpenOnSlot(20);
  ASSERT_NE(page, nullptr);
  EXPECT_EQ(g_pPopupPanel->entry, static_cast<i32>(CAttributeEnhancePage::kPopupPage));
  g_pPopupPanel->Hide();
  Tap(page, kUiButtonRight);
  Run(page, 2);
  Tap(page, kDecide);
  Run(page, 12);
  EXPECT_EQ(g_pPopupPanel->entry, static_cast<i32>(CAttributeEnhancePage::kPopupList));
  g_pPopupPanel->Hide();
  Run(page, 2);
  EXPECT_TRUE(g_pPopupPanel->IsHidden()) << "both were seen";
  CPopupPanel::Destroy(&mainHeap);
}

// ---- the cost panel's decisions -----------------------------------------------------------------

TEST_F(AttributePagesTest, TheCostViewColoursWhatIsShortUnlessAtMaximum) {
  // Calls the cost code without a page. The second computation runs with no money, so both the
  // money and the first material are short.
  SAttributeCostInfo info = {};
  ComputeAttributeCost(kKind, 1, 10, info);  // nothing owned, no money short
  g_RosterData.m_money = 0;
  ComputeAttributeCost(kKind, 1, 10, info);
  SAttributeCostView view = BuildAttributeCostView(CAttributeCostPanel::kModeRaise, info);
  EXPECT_EQ(view.warningEntry, CAttributeCostPanel::kShortEntry);
  EXPECT_EQ(view.moneyColour, CAttributeCostPanel::kShortColour);
  EXPECT_EQ(view.materials[0].colour, CAttributeCostPanel::kShortColour);
  EXPECT_FALSE(view.materials[1].present) << "65535 is no material";
  EXPECT_FALSE(view.materials[1].warning);
  EXPECT_EQ(view.money, 100u + 10u * 20u);

  // Set by hand on a record that is still short, to show that the maximum warning wins and the
  // shortage colour goes.
  info.atMaximum = 1;
  view = BuildAttributeCostView(CAttributeCostPanel::kModeRaise, info);
  EXPECT_EQ(view.warningList, CAttributeCostPanel::kAtMaximumList);
  EXPECT_EQ(view.warningEntry, CAttributeCostPanel::kAtMaximumEntry);
  EXPECT_NE(view.moneyColour, CAttributeCostPanel::kShortColour);
  for (const auto& m : view.materials) EXPECT_NE(m.colour, CAttributeCostPanel::kShortColour);

  // Removal: the fee and the refunds; materials are never short.
  info = {};
  ComputeAttributeCost(kKind, 31, 31, info);
  // The money is still 0 here, so the flag is cleared to test the removal view without a money
  // warning.
  info.moneyShort = 0;
  view = BuildAttributeCostView(CAttributeCostPanel::kModeRemove, info);
  EXPECT_EQ(view.warningList, SAttributeCostView::kNoWarning);
  EXPECT_EQ(view.money, 500u);
  // A quarter, rounded down: 106 / 4 = 26 and 53 / 4 = 13. The second is at index 2 because entry
  // 1 has no material.
  EXPECT_EQ(view.materials[0].amount, 26u);
  EXPECT_EQ(view.materials[2].amount, 13u);

  // Kind 46 shows nothing.
  info.kind = kAttributeNone;
  view = BuildAttributeCostView(CAttributeCostPanel::kModeRaise, info);
  EXPECT_EQ(view.warningList, SAttributeCostView::kNoWarning);
  EXPECT_FALSE(view.materials[0].present);
}

}  // namespace
}  // namespace talv::testing
