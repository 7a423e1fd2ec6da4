// The free character page: the war's fixed charas listed and refused, a
// cleared war's quick pass on the last slot, a goal confirmed with its
// first chara alone, the swap and the captions.
#include "game/menu/battleentry/free_chara_page.h"

#include <string>

#include "game/data/suspend_data.h"
#include "game/menu/battleentry/chara_choice_test_support.h"
#include "game/menu/common/chara_list.h"
#include "game/ui/menu/menu_text_box.h"
#include "game/data/sequence_flags.h"

namespace {

using talv::testing::SVoiceRecorder;

// What each card was last given.
u32 g_cardCharas[2] = {70, 70};
// The card setter is a plain function pointer, so its lambda can capture nothing and tells the
// cards apart through these globals. Until Open() has filled them, a call for either card is
// counted as card 1.
CMenuObject* g_cards[2] = {};

class FreeCharaPageTest : public talv::testing::CharaChoiceTest {
 protected:
  void SetUp() override {
    CharaChoiceTest::SetUp();
    if (HasFatalFailure()) return;
    // Each question opens with different words, so a test can tell from the start of the text
    // which entry was asked. Any other entry reads as empty.
    menuText = [](u32 list, u32 entry) {
      if (list == 5 && entry == 127) return std::string("Fight at %s?");
      if (list == 5 && entry == 129) return std::string("Take them to %s?");
      if (list == 5 && entry == 130) return std::string("Alone at %s?");
      if (list == 5 && entry == 176) return std::string("Not this one.");
      return std::string();
    };
    // Gives characters 0 to 29 a voice numbered like themselves, which lets a test read the
    // character out of a request: 3587 + 4 is character 4.
    for (u32 c = 0; c < 30; ++c) SetVoice(c, 0, static_cast<u16>(c));
    g_cardCharas[0] = g_cardCharas[1] = 70;
  }
  void ReleaseMenuObjects() override { CMenuObject::Destroy(&mainHeap, page); }

  // Creates, sets up and opens the page in the order the code needs, then steps it until it is
  // open. The sounds made on the way are thrown away so that tests see just their own.
  void Open(u32 mode, u32 subject, u32 a, u32 b) {
    page = CreateFreeCharaPage(&mainHeap, nullptr, [](CMenuObject* card, u32 chara, u32) {
      g_cardCharas[card == g_cards[0] ? 0 : 1] = chara;
    });
    ASSERT_NE(page, nullptr);
    g_cards[0] = page->cards[0];
    g_cards[1] = page->cards[1];
    SetupFreeCharaPage(page, mode, subject, a, b);
    page->OpenWithParam(0);
    for (int n = 0; n < 20 && !page->IsOpen(); ++n) page->Step(1.0f);
    ASSERT_TRUE(page->IsOpen());
    (void)sound.Take();
  }
  void Press(u32 bits) {
    input.Press(0, bits);
    page->Step(1.0f);
    input.Release();
  }
  // Sets the cursor directly instead of steering it with the pad. The closing check fails the test
  // when the character is not in the list.
  void CursorTo(u32 chara) {
    CMenuCharaList& list = *page->charaList;
    for (u32 n = 0; n < list.count; ++n)
      if (list.rows[n].chara == chara) list.cursor = n;
    ASSERT_EQ(static_cast<u32>(GetCharaListSelection(list)), chara);
  }
  std::vector<u32> Rows() const {
    std::vector<u32> out;
    for (u32 n = 0; n < page->charaList->count; ++n) out.push_back(page->charaList->rows[n].chara);
    return out;
  }
  // Keeps pressing because the box may need several steps to open, answer and close; the loop
  // stops as soon as the box is free.
  void Answer(bool yes) {
    for (int n = 0; n < 60 && page->IsBoxBusy(); ++n) Press(yes ? kUiButtonDecide : kUiButtonCancel);
    ASSERT_FALSE(page->IsBoxBusy());
  }
  // Returns the result of the step in which the page became hidden, or 0 if it is still showing
  // after 30 steps.
  u32 StepToClose() {
    for (int n = 0; n < 30; ++n) {
      const u32 r = page->Step(1.0f);
      if (page->IsHidden()) return r;
    }
    return 0;
  }

  CFreeCharaPage* page = nullptr;
};

TEST_F(FreeCharaPageTest, TheWarsFixedCharasAreListedButRefused) {
  // Character 5 is also passed as the last argument, and it is the row the page refuses below. The
  // recruit 20 is not part of the war and shows that the offer reaches beyond its roster.
  SetWar(3, {3, 4, 5}, 0x00, 5);
  Recruit(20);
  Load();
  JoinRecruits();
  g_WarRecordData.m_wars[3].state = 1;
  Open(kChoiceWar, 3, 70, 70);
  EXPECT_EQ(Rows(), (std::vector<u32>{3, 4, 5, 20})) << "the war's charas and every unlocked playable chara";
  EXPECT_EQ(page->captionMessage, 296u);
  CursorTo(5);
  Press(kUiButtonDecide);
  EXPECT_EQ(sound.Take(), std::vector<u32>{kSeRefuse});
  EXPECT_TRUE(page->IsBoxBusy()) << "message 176";
  // A refused row leaves the slot empty and starts no voice.
  EXPECT_EQ(page->charas[0], 70u);
  EXPECT_TRUE(SVoiceRecorder::requests.empty());
}

TEST_F(FreeCharaPageTest, AClearedWarsQuickPassSetsTheFlagAndNoClearsIt) {
  // 0x01 leaves one choosable slot, so the first slot is also the last and the quick pass applies
  // there.
  SetWar(3, {3, 4, 5}, 0x01);
  Load();
  g_WarRecordData.m_wars[3].state = 1;
  Open(kChoiceWar, 3, 3, 70);
  EXPECT_EQ(page->choosableSlots, 1u);
  EXPECT_EQ(g_cardCharas[0], 3u) << "card 0 shows the stored chara";
  Press(CFreeCharaPage::kButtonQuickPass);
  EXPECT_FALSE(page->IsBoxBusy()) << "no quick pass on a war not yet cleared";
  // Open() overwrites the page pointer, so the first page has to be destroyed before the second is
  // made.
  CMenuObject::Destroy(&mainHeap, page);
  page = nullptr;
  g_WarRecordData.m_wars[3].state = 4;
  Open(kChoiceWar, 3, 3, 70);
  CursorTo(4);
  Press(CFreeCharaPage::kButtonQuickPass);
  EXPECT_EQ(page->charas[0], 4u);
  EXPECT_EQ(queue.flags & kSequenceFlagToPostBattle, kSequenceFlagToPostBattle);
  EXPECT_EQ(SVoiceRecorder::requests, (std::vector<i32>{3587 + 4}));
  ASSERT_TRUE(page->IsBoxBusy());
  EXPECT_EQ(std::string(page->question).rfind("Fight at ", 0), 0u);
  Answer(false);
  EXPECT_EQ(queue.flags & kSequenceFlagToPostBattle, 0u);
  EXPECT_EQ(page->step, u32{CFreeCharaPage::kStepFirst});
  EXPECT_EQ(page->charaList->inputOn, 1u);
  // The cursor still rests on 4 after the no, so a plain decide takes the same character, this
  // time without the flag.
  Press(kUiButtonDecide);
  Answer(true);
  EXPECT_EQ(StepToClose(), 1u);
  EXPECT_EQ(queue.firstChara, 4u);
  EXPECT_EQ(queue.flags & kSequenceFlagToPostBattle, 0u) << "decide does not pass";
}

TEST_F(FreeCharaPageTest, AGoalWithoutAnActiveEntryConfirmsItsFirstCharaAlone) {
  SetFixedGoal(2, 1, 12, 14);
  Load();
  Open(kChoiceGoal, 2, 70, 70);
  EXPECT_EQ(page->soloAllowed, 1u);
  EXPECT_EQ(page->choosableSlots, 2u);
  Press(kUiButtonDecide);
  ASSERT_EQ(page->step, u32{CFreeCharaPage::kStepSecond});
  // The goal's pair is 12 and 14. Decide took 12 from the first row, which leaves 14 alone in the
  // second list; a single row selects caption 16 rather than 15.
  EXPECT_EQ(Rows(), (std::vector<u32>{14}));
  EXPECT_EQ(page->captionMessage, 16u);
  Press(CFreeCharaPage::kButtonSolo);
  ASSERT_TRUE(page->IsBoxBusy());
  EXPECT_EQ(std::string(page->question).rfind("Alone at ", 0), 0u);
  Answer(true);
  EXPECT_EQ(StepToClose(), 1u);
  EXPECT_EQ(g_SelectionState.pair[0], 12u);
  // Going alone stores 70 in the second place even though 14 was on offer.
  EXPECT_EQ(g_SelectionState.pair[1], 70u);
  // The selection state is global and would carry this pair into later tests.
  ResetSelection();
}

TEST_F(FreeCharaPageTest, TheFirstSlotTakesTheSecondsCharaByASwapAndCancelGoesBack) {
  SetWar(3, {3, 4, 5, 6}, 0x00);
  Load();
  g_WarRecordData.m_wars[3].state = 4;
  Open(kChoiceWar, 3, 3, 4);
  CursorTo(4);
  Press(kUiButtonDecide);
  EXPECT_EQ(page->charas[0], 4u);
  // The page opened with {3, 4}; taking 4 for the first slot pushed 3 into the second.
  EXPECT_EQ(page->charas[1], 3u);
  EXPECT_EQ(g_cardCharas[1], 3u);
  ASSERT_EQ(page->step, u32{CFreeCharaPage::kStepSecond});
  EXPECT_EQ(Rows(), (std::vector<u32>{3, 5, 6}));
  EXPECT_EQ(page->captionMessage, 296u);
  // A war does not allow going alone, so the flag is forced to reach the caption for a list of
  // three rows, then put back before the solo button is tried.
  page->soloAllowed = 1;
  page->UpdateFreeCaption();
  EXPECT_EQ(page->captionMessage, 15u) << "two or more charas";
  page->soloAllowed = 0;
  Press(CFreeCharaPage::kButtonSolo);
  EXPECT_FALSE(page->IsBoxBusy()) << "a war is never confirmed alone";
  CursorTo(6);
  Press(kUiButtonDecide);
  EXPECT_EQ(page->step, u32{CFreeCharaPage::kStepConfirm});
  // One voice request for each slot taken.
  EXPECT_EQ(SVoiceRecorder::requests.size(), 2u);
  Answer(false);
  // Two slots are choosable, so a no returns to the second one and the first choice is kept.
  EXPECT_EQ(page->step, u32{CFreeCharaPage::kStepSecond});
  (void)sound.Take();
  Press(kUiButtonCancel);
  EXPECT_EQ(page->step, u32{CFreeCharaPage::kStepFirst});
  EXPECT_EQ(sound.Take(), std::vector<u32>{kSeCancel});
  // Back in the first slot, 4 is listed again.
  EXPECT_EQ(Rows(), (std::vector<u32>{3, 4, 5, 6}));
  Press(kUiButtonCancel);
  EXPECT_EQ(StepToClose(), 2u);
}

}  // namespace
