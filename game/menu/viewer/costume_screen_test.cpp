/*
 * Drives the costume page, its costume list and the root layout against stubbed texts, pads and
 * sounds. A test fills `words` (owned costumes as bits per chara) and `currents`, then Open loads
 * the tables, copies both into the campaign and opens the page. Taps then move the page between
 * mode 0, where the chara list has the input, and mode 1, where the costume list has it. The
 * checks read the rows, the stored costume, the sounds and the step results.
 */
#include "game/menu/viewer/costume_screen.h"

#include <gtest/gtest.h>

#include <algorithm>

#include <string>
#include <utility>
#include <vector>

#include "game/data/costume.h"
#include "game/data/roster_data.h"
#include "game/menu/common/chara_list.h"
#include "game/menu/options/options_test_support.h"
#include "game/ui/menu/menu_text_box.h"

namespace talv::testing {
namespace {

class CostumeScreenTest : public OptionsTest {
 protected:
  void SetUp() override {
    OptionsTest::SetUp();
    if (HasFatalFailure()) return;
    // The stub spells out the list and entry it was asked for, so "t33.21" in an expectation
    // proves a lookup of entry 21 in list 33.
    mainText = [](u32 list, u32 entry) { return "t" + std::to_string(list) + "." + std::to_string(entry); };
    for (u16& mask : g_CharaNoticeRecord.masks) mask = 0;
  }
  void ReleaseMenuObjects() override {
    // The base lets go of the menu objects first; the tables are unloaded after that.
    OptionsTest::ReleaseMenuObjects();
    for (u16& mask : g_CharaNoticeRecord.masks) mask = 0;
    UnloadGameDataTables();
  }
  // Loading the tables resets the campaign: the costume words and the
  // current costumes go in afterwards.
  void Reload() {
    ReloadTextBanks();
    for (const auto& [c, word] : words) g_CharaNoticeRecord.masks[c] = word;
    for (const auto& [c, v] : currents) SetCurrentCostume(c, v);
  }
  // Set `words` and `currents` before calling this, because Reload copies them once. The result
  // can be null, so callers assert on it.
  CCostumePage* Open() {
    Reload();
    auto* page = Own(static_cast<CCostumePage*>(CreateCostumePage(&mainHeap)));
    if (page) OpenPage(page);
    return page;
  }
  // One string per row, "value:text", with value -1 for the default look; a null text shows as
  // "(null)" and so differs from an empty one.
  static std::vector<std::string> Rows(const CCostumeList& list) {
    std::vector<std::string> out;
    for (u32 i = 0; i < list.rowCount; ++i)
      out.push_back(std::to_string(list.values[i]) + ":" + (list.itemTexts[i] ? list.itemTexts[i] : "(null)"));
    return out;
  }
  std::vector<std::pair<u32, u16>> words;
  std::vector<std::pair<u32, i32>> currents;
};

TEST_F(CostumeScreenTest, TheDefaultRowComesFirstThenEachOwnedCostume) {
  // Bit v of the word stands for costume v, so 0b101 owns costumes 0 and 2. The expected names
  // follow entry 5 * chara + 1 + v: 21 and 23 for chara 4, and 341 + 9 = 350 for chara 68.
  words = {{4, 0b101}, {68, 1u << 9}};  // chara 68's costume 9 name would lie past the list
  CCostumePage* page = Open();
  ASSERT_NE(page, nullptr);
  EXPECT_EQ(page->captionMessage, 151u);
  EXPECT_EQ(page->iconGroup, 84);
  ASSERT_EQ(page->charaList->count, 2u);

  page->costumeList->Fill(4);
  EXPECT_EQ(Rows(*page->costumeList), (std::vector<std::string>{"-1:t33.0", "0:t33.21", "2:t33.23"}));
  page->costumeList->Fill(68);
  EXPECT_EQ(Rows(*page->costumeList), (std::vector<std::string>{"-1:t33.0", "9:"}))
      << "entry 350 of a 346-entry list reads as the empty text";
}

TEST_F(CostumeScreenTest, TheCurrentSignMarksTheRowOfTheCurrentCostume) {
  words = {{4, 0b101}};
  CCostumePage* page = Open();
  ASSERT_NE(page, nullptr);
  CCostumeList& list = *page->costumeList;
  list.Fill(4);
  for (int i = 0; i < 12; ++i) list.Update(1.0f);
  std::vector<f32> tops;
  // Costumes -1, 0 and 2 sit in rows 0, 1 and 2, since unowned costume 1 takes no row. The sign
  // must therefore move by equal steps although the costume numbers do not.
  for (const i32 current : {-1, 0, 2, 5}) {
    list.current = current;
    const auto signs = SpritesOf(Drawn([&] { list.Render(7); }), CCostumeList::kCurrentSprite);
    if (current == 5) {
      EXPECT_TRUE(signs.empty()) << "no row holds costume 5";
      continue;
    }
    ASSERT_EQ(signs.size(), 1u) << current;
    tops.push_back(signs[0].Top());
  }
  ASSERT_EQ(tops.size(), 3u);
  EXPECT_GT(tops[1], tops[0]);
  EXPECT_FLOAT_EQ(tops[2] - tops[1], tops[1] - tops[0]) << "one row pitch apart";
}

TEST_F(CostumeScreenTest, ChoosingACostumeWritesItAtOnceAndThePreviewFollowsTheCursors) {
  words = {{4, 0b101}};
  currents = {{4, 2}};
  CCostumePage* page = Open();
  ASSERT_NE(page, nullptr);
  EXPECT_EQ(page->GetShownChara(), 4u);
  EXPECT_EQ(page->GetShownCostume(), 2) << "mode 0: the stored costume";

  Tap(page, kDecide);
  EXPECT_EQ(sound.Take(), std::vector<u32>{kSeDecide});
  EXPECT_EQ(page->mode, 1u);
  EXPECT_EQ(page->costumeList->current, 2);
  Run(page, 12);
  // The cursor starts on the default row and not on stored costume 2, so entering the list already
  // changes the preview to -1.
  EXPECT_EQ(page->GetShownCostume(), -1) << "mode 1: the cursor's row";
  Tap(page, kUiButtonDown);
  EXPECT_EQ(page->GetShownCostume(), 0);
  // Drops the sound of the cursor move, so that the next comparison sees the decide sound alone.
  sound.Take();
  Tap(page, kDecide);
  EXPECT_EQ(sound.Take(), std::vector<u32>{kSeDecide});
  EXPECT_EQ(GetCurrentCostume(4), 0);
  EXPECT_EQ(page->costumeList->current, 0);
  EXPECT_EQ(page->mode, 1u) << "the list stays for further tries";

  Tap(page, kUiButtonUp);
  Tap(page, kDecide);
  EXPECT_EQ(GetCurrentCostume(4), -1) << "the default row restores the default look";
}

TEST_F(CostumeScreenTest, CancelLeavesTheCostumesSilentlyThenOffersTheExitPrompt) {
  words = {{4, 0b1}};
  CCostumePage* page = Open();
  ASSERT_NE(page, nullptr);
  Tap(page, kDecide);
  Run(page, 12);
  sound.Take();
  Tap(page, kCancel);
  EXPECT_TRUE(sound.Take().empty()) << "cancel in mode 1 plays no sound";
  EXPECT_EQ(page->mode, 0u);
  EXPECT_EQ(page->charaList->inputOn, 1u);
  EXPECT_EQ(page->costumeList->inputOn, 0u);
  Run(page, 12);

  Tap(page, kCancel);
  // Only the first sound is compared, which leaves room for others after it.
  EXPECT_EQ(sound.Take().front(), kSeCancel);
  ASSERT_TRUE(page->GetPromptBox()->IsActive());
  EXPECT_EQ(std::string(page->GetPromptBox()->GetText()), "m5.185");
  EXPECT_EQ(page->charaList->inputOn, 0u);
  Answer(page, false);
  EXPECT_EQ(page->charaList->inputOn, 1u) << "no: the chara list again";

  Tap(page, kCancel);
  std::vector<u32> results = Answer(page, true);
  // The 2 may come while Answer steps the page or in a later step, so both sets of results are
  // searched.
  for (int i = 0; i < 30; ++i) results.push_back(page->Step(1.0f));
  EXPECT_NE(std::find(results.begin(), results.end(), 2u), results.end()) << "yes: the page closes with 2";
}

TEST_F(CostumeScreenTest, WithoutAnyCostumeTheListIsEmptyDecideIsRefusedAndCancelStillPrompts) {
  CCostumePage* page = Open();
  ASSERT_NE(page, nullptr);
  EXPECT_EQ(page->charaList->count, 0u);
  // 70 lies outside the playable charas 0-68 and equals the viewer's kNoChara.
  EXPECT_EQ(page->GetShownChara(), 70u);
  Tap(page, kDecide);
  EXPECT_EQ(sound.Take(), std::vector<u32>{kSeRefuse});
  EXPECT_EQ(page->mode, 0u);
  Tap(page, kCancel);
  EXPECT_TRUE(page->GetPromptBox()->IsActive());
}

TEST_F(CostumeScreenTest, TheRootClosesWithTwoWhenItsPageIsCancelledAndFailsWithoutAPage) {
  words = {{7, 0b10}};
  Reload();
  CCostumeLayout* root = Own(CreateCostumeLayout(&mainHeap));
  ASSERT_NE(root, nullptr);
  root->OpenWithParam(0);
  for (int i = 0; i < 30 && !root->pages[0]->IsOpen(); ++i) root->Step(1.0f);
  CCostumePage* page = root->GetCostumePage();
  ASSERT_NE(page, nullptr);
  EXPECT_EQ(page->GetShownChara(), 7u);
  // Feeds a page result of 1 straight to the handler; it must return 0 and leave the root open,
  // unlike the cancel below.
  EXPECT_EQ(OnCostumePageResult(root, 1), 0u);
  EXPECT_FALSE(root->IsClosing()) << "only a cancel closes the root";
  Tap(root, kCancel);
  Answer(page, true, root);
  u32 result = 0;
  for (int i = 0; i < 60 && result == 0; ++i) result = root->Step(1.0f);
  EXPECT_EQ(result, 2u);
  // The second argument replaces the page factory; when that yields null, the root's creation
  // fails as a whole.
  EXPECT_EQ(CreateCostumeLayout(&mainHeap, [](orgl::IMemoryAllocator*) -> CMenuWindow* { return nullptr; }), nullptr);
}

}  // namespace
}  // namespace talv::testing
