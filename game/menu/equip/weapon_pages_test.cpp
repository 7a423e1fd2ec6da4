/*
 * Drives the weapon make page and the weapon stock page through real button presses and checks
 * what they leave in the roster, the flags, the money and the sound log. A test first puts charas,
 * ready weapons, money and chapter into the shared globals, and then opens a page, since the pages
 * collect their charas and offers from those globals. The fixture's helpers open a page and carry
 * it through its boxes frame by frame. Results are read from the page's getters, from message
 * texts such as "m5.168" (list 5, entry 168), and from the value a step returns, where 2 means
 * back to the top page.
 */
#include <gtest/gtest.h>

#include <string>

#include "game/menu/common/chara_list.h"
#include "game/menu/equip/equip_test_support.h"
#include "game/menu/equip/weapon_make_page.h"
#include "game/menu/equip/weapon_stock_page.h"

namespace talv::testing {
namespace {

namespace er = equip_rules;

class WeaponPagesTest : public EquipScreenTest {
 protected:
  // Setup has to come before OpenWithParam. The page gets up to 30 steps to report open, then 12
  // more for its parts. The last Take throws away the opening sounds, so a test's first Take holds
  // what its own presses caused.
  template <class Page>
  Page* Open(CMenuWindow* (*factory)(orgl::IMemoryAllocator*), u32 speaker = 4) {
    auto* page = static_cast<Page*>(Own(factory(&mainHeap)));
    if (!page) return nullptr;
    page->Setup(0, speaker);
    page->OpenWithParam(0);
    for (int i = 0; i < 30 && !page->IsOpen(); ++i) page->Step(1.0f);
    Run(page, 12);  // the parts finish opening
    sound.Take();
    return page;
  }
  CWeaponMakePage* OpenMake() { return Open<CWeaponMakePage>(&CreateWeaponMakePage); }
  CWeaponStockPage* OpenStock() { return Open<CWeaponStockPage>(&CreateWeaponStockPage); }
  // Decide, wait for the prompt and answer it yes.
  void Buy(CWeaponOfferPage* page) {
    // Needs a page in the weapon list with an affordable weapon under the cursor. Either page's
    // prompt text is accepted: 154 is the stock page's entry. A failed ASSERT leaves this helper,
    // not the calling test.
    Tap(page, kDecide);
    ASSERT_TRUE(page->GetPromptBox()->IsActive());
    const std::string prompt = page->GetPromptBox()->GetText();
    EXPECT_TRUE(prompt == "m5.152" || prompt == "m5.154") << prompt;
    Answer(page, true);
    Run(page, 12);
  }
  // The message is given 20 frames before the decide press and up to 30 to go away afterwards. The
  // busy check at the end keeps a box that stays up from swallowing the caller's next press.
  void DismissMessage(CWeaponOfferPage* page) {
    Run(page, 20);
    Tap(page, kDecide);
    for (int i = 0; i < 30 && page->IsBoxBusy(); ++i) page->Step(1.0f);
    EXPECT_FALSE(page->IsBoxBusy());
  }
};

// The page still opens, but the very next step returns 2, and neither the banner nor the chara
// list has been shown.
TEST_F(WeaponPagesTest, MakeWithNobodyQualifyingLeavesAtOnceShowingNothing) {
  Join(5);  // joined, but nothing ready
  CWeaponMakePage* page = OpenMake();
  ASSERT_NE(page, nullptr);
  EXPECT_EQ(page->Step(1.0f), 2u);
  EXPECT_TRUE(page->banner.IsHidden());
  EXPECT_TRUE(page->charaList->IsHidden());
  EXPECT_EQ(page->GetOfferCount(), 0u);
}

// Ready weapons 0 and 2 fill rows 0 and 1, so a row number is not a weapon slot number. With one
// chara there is no list to go back to, and the first cancel already returns 2.
TEST_F(WeaponPagesTest, MakeWithOneCharaOpensOnItsWeaponsAndCancelReturns) {
  Join(5);
  Ready(5, 0);
  Ready(5, 2);
  CWeaponMakePage* page = OpenMake();
  ASSERT_NE(page, nullptr);
  EXPECT_EQ(page->GetState(), CWeaponOfferPage::kStateWeapons);
  EXPECT_EQ(page->GetChosenChara(), 5u);
  ASSERT_EQ(page->GetOfferCount(), 2u);
  EXPECT_EQ(page->GetOffer(0).weaponId, GetWeaponSlotIndex(5, 0));
  EXPECT_EQ(page->GetOffer(1).weaponId, GetWeaponSlotIndex(5, 2));
  EXPECT_TRUE(page->charaList->IsHidden()) << "one chara: no list";
  EXPECT_EQ(page->captionMessage, 231u);
  EXPECT_EQ(Tap(page, kCancel), 2u);
  EXPECT_EQ(sound.Take(), std::vector<u32>{kSeCancel});
}

// Down moves from chara 5 on row 0 to chara 8 on row 1. The first cancel returns 0 because it just
// steps back to the list; the second one leaves the page with 2.
TEST_F(WeaponPagesTest, MakeWithTwoCharasGoesThroughTheListAndBack) {
  Join(5);
  Join(8);
  Ready(5, 0);
  Ready(8, 1);
  CWeaponMakePage* page = OpenMake();
  ASSERT_NE(page, nullptr);
  EXPECT_EQ(page->GetState(), CWeaponOfferPage::kStateCharas);
  EXPECT_EQ(page->charaList->count, 2u);
  EXPECT_EQ(page->captionMessage, 219u);
  Tap(page, kUiButtonDown);
  Run(page, 4);
  Tap(page, kDecide);
  EXPECT_EQ(page->GetChosenChara(), 8u);
  EXPECT_EQ(page->GetState(), CWeaponOfferPage::kStateWeapons);
  Run(page, 12);
  EXPECT_EQ(Tap(page, kCancel), 0u);
  EXPECT_EQ(page->GetState(), CWeaponOfferPage::kStateCharas) << "back on the list";
  EXPECT_EQ(Tap(page, kCancel), 2u);
}

// Two refusals with different signs: money 4999 against a price of 5000 plays the refuse sound and
// shows message 168, while a full owner gets the sound alone.
TEST_F(WeaponPagesTest, MakeRefusesAPriceAboveTheMoneyAndAFullOwner) {
  Join(5);
  Ready(5, 0);
  SetPrice(File(7480), GetWeaponSlotIndex(5, 0), 5000);
  ReloadTextBanks();
  for (u32 w = 0; w < kWeaponIdCount; ++w) SetGameFlag(er::kFlagWeaponNew + w, 0);
  // Chara and ready weapon are set up a second time because the flags and weapon slots are being
  // reset after the text banks were reloaded with the new price.
  Join(5);
  Ready(5, 0);
  for (auto& owner : g_RosterData.m_weapons)
    for (CEquipItem& w : owner) w = MakeEmptyWeapon();
  g_RosterData.m_money = 4999;
  CWeaponMakePage* page = OpenMake();
  ASSERT_NE(page, nullptr);
  Tap(page, kDecide);
  EXPECT_EQ(sound.Take(), (std::vector<u32>{kSeRefuse}));
  EXPECT_TRUE(page->IsBoxBusy());
  EXPECT_STREQ(page->GetMessageBox()->GetText(), "m5.168");
  EXPECT_FALSE(page->GetPromptBox()->IsActive());
  DismissMessage(page);
  EXPECT_EQ(page->GetState(), CWeaponOfferPage::kStateWeapons);
  sound.Take();

  // Money now equals the price exactly, which is enough, so the refusal that follows comes from
  // the 20 filled slots and not from the price.
  g_RosterData.m_money = 5000;
  for (u32 s = 0; s < kWeaponSlotCount; ++s) g_RosterData.m_weapons[5][s] = MakeWeapon(10);
  Tap(page, kDecide);
  EXPECT_EQ(sound.Take(), (std::vector<u32>{kSeRefuse}));
  EXPECT_FALSE(page->IsBoxBusy()) << "a full owner is refused before the prompt";
  EXPECT_EQ(g_RosterData.m_money, 5000u);
}

TEST_F(WeaponPagesTest, MakingTheLastWeaponOfTheLastCharaReturnsToTheTop) {
  Join(5);
  Ready(5, 1);
  SetPrice(File(7480), GetWeaponSlotIndex(5, 1), 700);
  ReloadTextBanks();
  for (u32 w = 0; w < kWeaponIdCount; ++w) SetGameFlag(er::kFlagWeaponNew + w, 0);
  for (auto& owner : g_RosterData.m_weapons)
    for (CEquipItem& w : owner) w = MakeEmptyWeapon();
  Join(5);
  Ready(5, 1);
  g_RosterData.m_money = 1000;
  CWeaponMakePage* page = OpenMake();
  ASSERT_NE(page, nullptr);
  Buy(page);
  const u32 weapon = GetWeaponSlotIndex(5, 1);
  EXPECT_EQ(g_RosterData.m_weapons[5][0].weaponId, weapon);
  EXPECT_TRUE(IsGameFlagSet(er::kFlagWeaponMade + weapon));
  EXPECT_EQ(g_RosterData.m_money, 300u);
  EXPECT_EQ(VoiceLines(), (std::vector<std::pair<u32, u32>>{{4, 2}}));
  EXPECT_EQ(page->GetOfferCount(), 0u);
  EXPECT_EQ(page->Step(1.0f), 2u);
}

// No Ready call is made here: the progress bit alone puts weapon 112 on offer. Buying it clears
// the bit and leaves the owner's slot 0 empty.
TEST_F(WeaponPagesTest, MakingWeapon112ClearsItsReadyBit) {
  Join(56);  // weapon owner 56: weapon 0 is 112
  g_ProgressData.SetBit(er::kProgressBitSpecialWeapon, true);
  CWeaponMakePage* page = OpenMake();
  ASSERT_NE(page, nullptr);
  ASSERT_EQ(page->GetOfferCount(), 1u);
  EXPECT_EQ(page->GetOffer(0).weaponId, er::kSpecialWeapon);
  Buy(page);
  EXPECT_FALSE(g_ProgressData.IsBitSet(er::kProgressBitSpecialWeapon));
  EXPECT_TRUE(g_RosterData.m_weapons[56][0].IsEmpty()) << "weapon 112 is not stored by the page";
  EXPECT_EQ(page->Step(1.0f), 2u);
}

// A new mark goes when the cursor leaves its row or when the list is left while on it. So moving
// down clears the first weapon's mark and keeps the second's until cancel.
TEST_F(WeaponPagesTest, LeavingTheWeaponListClearsTheNewMarkUnderTheCursor) {
  Join(5);
  Ready(5, 0);
  Ready(5, 2);
  const u32 first = GetWeaponSlotIndex(5, 0), second = GetWeaponSlotIndex(5, 2);
  SetGameFlag(er::kFlagWeaponNew + first);
  SetGameFlag(er::kFlagWeaponNew + second);
  CWeaponMakePage* page = OpenMake();
  ASSERT_NE(page, nullptr);
  EXPECT_EQ(page->rows[0]->iconCell, 1u) << "the new badge";
  Tap(page, kUiButtonDown);
  Run(page, 2);
  EXPECT_FALSE(IsGameFlagSet(er::kFlagWeaponNew + first)) << "the cursor left it";
  EXPECT_TRUE(IsGameFlagSet(er::kFlagWeaponNew + second));
  Tap(page, kCancel);
  EXPECT_FALSE(IsGameFlagSet(er::kFlagWeaponNew + second)) << "the list was left on it";
}

// With charas 3, 5 and 9 qualifying and 5 current, the list starts on 9, not on 5. Without a
// current chara it starts on row 0, which is chara 3.
TEST_F(WeaponPagesTest, MakeListStartsOnTheLastQualifyingCharaWhenTheCurrentOneQualifies) {
  for (u32 c : {3u, 5u, 9u}) {
    Join(c);
    Ready(c, 0);
  }
  CWeaponMakePage* page = OpenMake();
  ASSERT_NE(page, nullptr);
  EXPECT_EQ(GetCharaListSelection(*page->charaList), 3) << "no current chara: row 0";
  CFakeSceneQueue queue;
  queue.firstChara = 5;
  g_CampaignServices.sceneQueue = &queue;
  page = OpenMake();
  ASSERT_NE(page, nullptr);
  EXPECT_EQ(GetCharaListSelection(*page->charaList), 9);
  // The queue is a local object, so the global pointer must be cleared before the test returns.
  g_CampaignServices.sceneQueue = nullptr;
}

// Runs the same refusal at two limits. Chapter 3 gives limit 4, met by four plain weapons, and
// message 157; chapter 7 gives limit 8, met after four more are added, and message 156. The second
// joined chara is there so that the page opens on the list, where the refusal happens.
TEST_F(WeaponPagesTest, StockRefusesAnOwnerAtTheLimitWithTheLimitsMessage) {
  Join(5);
  Join(8);
  for (u32 s = 0; s < 4; ++s) g_RosterData.m_weapons[5][s] = MakeWeapon(10);  // 4 plain: at limit 4
  for (const auto& [chapter, message] : {std::pair<u32, u32>{3, 157}, {7, 156}}) {
    g_ProgressData.m_chapter = chapter;
    if (chapter == 7)
      for (u32 s = 4; s < 8; ++s) g_RosterData.m_weapons[5][s] = MakeWeapon(10);
    CWeaponStockPage* page = OpenStock();
    ASSERT_NE(page, nullptr);
    EXPECT_EQ(page->GetStockLimit(), chapter + 1);
    ASSERT_EQ(page->GetState(), CWeaponOfferPage::kStateCharas);
    ASSERT_EQ(GetCharaListSelection(*page->charaList), 5);
    Tap(page, kDecide);
    EXPECT_EQ(sound.Take(), std::vector<u32>{kSeRefuse});
    EXPECT_TRUE(page->IsBoxBusy());
    EXPECT_EQ(std::string(page->GetMessageBox()->GetText()), "m5." + std::to_string(message));
    EXPECT_EQ(page->GetState(), CWeaponOfferPage::kStateCharas);
  }
}

// With limit 2 and one weapon that counts, one copy is left at the price for one held. The copy
// goes into slot 3, the first free one, and brings the count to 2, so the limit message appears
// right after the purchase. Two joined charas mean that dismissing it leads back to the list.
TEST_F(WeaponPagesTest, StockSellsUpToTheLimitAndLeavesAfterTheLastCopy) {
  Join(5);
  Join(8);
  g_RosterData.m_weapons[5][0] = MakeWeapon(10);
  g_RosterData.m_weapons[5][1] = MakeWeapon(11);  // element 1: not counted
  g_RosterData.m_weapons[5][2] = MakeWeapon(13);
  g_ProgressData.m_chapter = 1;  // limit 2
  CWeaponStockPage* page = OpenStock();
  ASSERT_NE(page, nullptr);
  Tap(page, kDecide);
  ASSERT_EQ(page->GetState(), CWeaponOfferPage::kStateWeapons);
  EXPECT_EQ(page->GetRemaining(), 1);
  EXPECT_EQ(page->GetPrice(), 200u) << "row 1: one plain weapon held";
  Run(page, 12);
  Buy(page);
  EXPECT_EQ(g_RosterData.m_weapons[5][3].weaponId, 10u);
  EXPECT_EQ(g_RosterData.m_money, 100000u - 200u);
  EXPECT_TRUE(page->IsBoxBusy()) << "the limit message shows at once";
  EXPECT_STREQ(page->GetMessageBox()->GetText(), "m5.157");
  DismissMessage(page);
  EXPECT_EQ(page->GetState(), CWeaponOfferPage::kStateCharas) << "back on the list";
}

// Twenty elemental weapons count as zero plain ones, so all 8 copies remain on offer although no
// slot is free. Decide then gives no sound, no box and no charge.
TEST_F(WeaponPagesTest, StockGivesAFullOwnerNoReaction) {
  Join(5);
  for (u32 s = 0; s < kWeaponSlotCount; ++s) g_RosterData.m_weapons[5][s] = MakeWeapon(11);  // all elemental
  g_ProgressData.m_chapter = 7;
  // The queue must name chara 5: when fewer than two charas are joined, the stock page takes its
  // chara from the scene queue.
  CFakeSceneQueue queue;
  queue.firstChara = 5;
  g_CampaignServices.sceneQueue = &queue;
  CWeaponStockPage* page = OpenStock();
  ASSERT_NE(page, nullptr);
  ASSERT_EQ(page->GetState(), CWeaponOfferPage::kStateWeapons) << "one joined chara: straight on";
  EXPECT_EQ(page->GetRemaining(), 8) << "elemental weapons do not count";
  Tap(page, kDecide);
  EXPECT_TRUE(sound.Take().empty());
  EXPECT_FALSE(page->IsBoxBusy());
  EXPECT_EQ(g_RosterData.m_money, 100000u);
  g_CampaignServices.sceneQueue = nullptr;
}

}  // namespace
}  // namespace talv::testing
