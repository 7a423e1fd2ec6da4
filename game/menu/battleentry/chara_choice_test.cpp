// The pair voice a partner's class picks, the voice requests of a choice,
// the offer of a slot and the stored pair.
#include "game/menu/battleentry/chara_choice.h"

#include "game/data/suspend_data.h"
#include "game/menu/battleentry/chara_choice_test_support.h"
#include "game/menu/menu_role_fakes.h"

namespace {

using talv::testing::SVoiceRecorder;

// Gives the shared fixture a suite name of its own.
class CharaChoice : public talv::testing::CharaChoiceTest {};

TEST_F(CharaChoice, PairVoiceByThePartnersClass) {
  // Chara 10: keys 20, any special, 5, 60; default voice 100, pair voices 101-104 (key 2's none).
  PartnerKey(10, 0) = 20;
  PartnerKey(10, 1) = 200;
  PartnerKey(10, 2) = 5;
  PartnerKey(10, 3) = 60;
  SetVoice(10, 0, 100);
  // Keys 0, 1 and 3 get voices 101, 102 and 104; key 2 matches but has no voice.
  for (u16 k = 0; k < 4; ++k) SetVoice(10, 1 + k, k == 2 ? 65535 : static_cast<u16>(101 + k));
  PersonGroup(3) = 20;
  PersonGroup(4) = 12;   // a special class
  PersonGroup(5) = 31;   // special, but key 200 leaves it out
  PersonGroup(6) = 5;    // its pair voice is none
  File(7480)[44 * 69 + 30] = 1;  // the custom chara's class: 1 + 59
  // The custom chara is given a voice on purpose: the 65535 expected for chara 69 then comes from
  // the id limit, not from an empty entry.
  SetVoice(69, 0, 7);
  Load();
  struct S_CASE {
    u32 partner, chara, voice;
    bool found;
  };
  // Partner 3 has group 20, meets key 0 and gets 101. Partner 6 has group 5 and meets key 2, whose
  // voice is missing, so the default 100 comes back with found true. Partner 5 has group 31, which
  // key 200 refuses, so it gets 100 with found false.
  const S_CASE cases[] = {
      {3, 10, 101, true},     {4, 10, 102, true},     {5, 10, 100, false},  {6, 10, 100, true},
      {69, 10, 104, true},    {70, 10, 100, false},   {7, 10, 100, false},  // group 111 names nobody
      {3, 69, 65535, false},  {3, 70, 65535, false},  {3, 500, 65535, false},
  };
  for (const S_CASE& c : cases) {
    // Starts as the opposite of what is expected, so a call that leaves found unwritten fails the
    // check.
    bool found = !c.found;
    EXPECT_EQ(GetPairVoice(c.partner, c.chara, &found), c.voice) << c.partner << " beside " << c.chara;
    EXPECT_EQ(found, c.found) << c.partner << " beside " << c.chara;
  }
  EXPECT_EQ(GetPartnerClass(69), 60u);
  EXPECT_EQ(GetPartnerClass(70), 0u);
}

TEST_F(CharaChoice, AChoicePlaysBasePlusTheVoiceNumberAndNoneForMissingLines) {
  SetVoice(10, 0, 100);
  SetVoice(11, 0, 65535);
  PersonGroup(3) = 20;
  PartnerKey(10, 0) = 20;
  SetVoice(10, 1, 300);
  Load();
  EXPECT_TRUE(PlayCharaVoice(0, 10, 0));
  // Partner 3's group 20 meets key 0 of chara 10, whose voice 300 is requested as 3887.
  EXPECT_TRUE(PlayCharaVoice(1, 3, 10));
  EXPECT_FALSE(PlayCharaVoice(0, 11, 0)) << "65535 plays nothing";
  EXPECT_FALSE(PlayCharaVoice(0, 69, 0)) << "no lines above 68";
  EXPECT_FALSE(PlayCharaVoice(1, 3, 69));
  EXPECT_FALSE(PlayCharaVoice(2, 10, 10));
  // Only the first two calls reached the recorder; the refused ones requested nothing.
  EXPECT_EQ(SVoiceRecorder::requests, (std::vector<i32>{3687, 3887}));
  test::UseMenuFakes().sound.requestVoice = nullptr;
  EXPECT_FALSE(PlayCharaVoice(0, 10, 0)) << "without the voice player nothing is requested";
}

TEST_F(CharaChoice, OffersAreSortedByDisplayOrderAndTheSecondSlotLeavesOutTheFirstChara) {
  SetWar(4, {3, 4, 5, 6}, 0x02);  // uncleared: the first slot offers candidate 0 alone
  // Chara 3 gets sort value 9 and chara 6 gets 1, which puts 6 at the front and 3 at the end of
  // the expected order.
  File(7480)[44 * 3 + 39] = 9;
  File(7480)[44 * 6 + 39] = 1;
  File(7480)[44 * 5 + 34] = 3;  // 5 is the same chara as 3
  Load();
  // State 1 is below the cleared state 4.
  g_WarRecordData.m_wars[4].state = 1;
  SCharaOffer offer;
  CollectCharaOffer(kChoiceWar, 4, 0, 1, 0, 70, offer);
  ASSERT_EQ(offer.count, 4u);
  EXPECT_EQ(std::vector<u32>(offer.charas, offer.charas + 4), (std::vector<u32>{6, 4, 5, 3}));
  EXPECT_EQ(std::vector<u8>(offer.choosable, offer.choosable + 4), (std::vector<u8>{0, 0, 0, 1}))
      << "mode 0 of the uncleared war allows candidate 0 alone";
  // The offer is reused without a reset, so this also shows that the old four entries do not count
  // any more.
  CollectCharaOffer(kChoiceWar, 4, 1, 1, 0, 3, offer);
  EXPECT_EQ(std::vector<u32>(offer.charas, offer.charas + offer.count), (std::vector<u32>{6, 4}))
      << "3 and its link 5 are the first chara";
  // War 62 is the first number past the wars.
  CollectCharaOffer(kChoiceWar, 62, 0, 1, 1, 70, offer);
  EXPECT_EQ(offer.count, 0u);
  CollectCharaOffer(kChoiceNone, 4, 0, 1, 1, 70, offer);
  EXPECT_EQ(offer.count, 0u);
}

TEST_F(CharaChoice, TheConfirmedPairGoesToTheSceneRequestAndTheWarOrToTheGoalRequest) {
  Load();
  const u32 pair[2] = {12, 70};
  StoreChosenCharas(kChoiceWar, 3, pair);
  EXPECT_EQ(queue.firstChara, 12u);
  EXPECT_EQ(queue.secondChara, 70u);
  EXPECT_EQ(g_WarRecordData.m_wars[3].charas[0], 12);
  EXPECT_EQ(g_WarRecordData.m_wars[3].charas[1], 70);
  const u32 wild[2] = {200, 9};
  StoreChosenCharas(kChoiceGoal, 5, wild);
  EXPECT_EQ(g_SelectionState.pair[0], 70u) << "a chara outside 0-70 is written as none";
  EXPECT_EQ(g_SelectionState.pair[1], 9u);
  EXPECT_EQ(queue.firstChara, 12u) << "goal mode leaves the scene request";
  // Both subjects are one past their range, and a write would show: the first call would turn the
  // stored 12 into 70, the second the stored 9 into 70.
  StoreChosenCharas(kChoiceWar, 62, wild);
  StoreChosenCharas(kChoiceGoal, 32, pair);
  EXPECT_EQ(queue.firstChara, 12u);
  EXPECT_EQ(g_SelectionState.pair[1], 9u);
  // The selection state is global and would otherwise carry this pair into later tests.
  ResetSelection();
}

}  // namespace
