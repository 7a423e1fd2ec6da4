// The stage reward list page: cards packed into the first positions, the
// notice mode's state bytes (1 -> 2 on fill, 2 -> 3 on leaving) and its
// messages, the placeholder and hint of a reward not yet had, and leaving
// in each mode; the map page's column, its pins sorted once the map is in,
// and leaving it.
#include "game/menu/result/stage_reward_pages.h"

#include <cstring>
#include <vector>

#include "game/menu/battleentry/war_entry_test_support.h"
#include "game/menu/menu_role_fakes.h"
#include "game/menu/result/result_pages.h"

namespace {

// Fills a reward place that holds no item; the page has to skip it, as it does item 200 in the
// packing test.
constexpr u16 kNone = 0xFFFF;

class StageRewardPageTest : public talv::testing::BattleEntryTest {
 protected:
  // The base fixture comes first because it sets up the heap the page is created on. A fatal
  // assertion there only leaves the base method, so the check stops this one from going on with a
  // half-built fixture.
  void SetUp() override {
    BattleEntryTest::SetUp();
    if (HasFatalFailure()) return;
    page = CreateStageRewardListPage(&mainHeap);
    ASSERT_NE(page, nullptr);
    // Each fake text carries its entry number, so an assertion shows which entry the page looked
    // up: description 23 reads "desc23", hint 8 reads "hint8".
    menuText = [](u32 list, u32 entry) {
      if (list == 5 && entry == 48) return std::string("Got %s");
      if (list == 5 && entry == 49) return std::string("Found %s");
      if (list == 6 && entry == 1) return std::string("???");
      if (list == 11) return "desc" + std::to_string(entry);
      if (list == 12) return "hint" + std::to_string(entry);
      return std::string();
    };
    mainText = [](u32 list, u32 entry) {
      return list == 20 ? std::string("R") + std::to_string(entry) : std::string();
    };
  }
  void ReleaseMenuObjects() override { CMenuObject::Destroy(&mainHeap, page); }

  // Item entry `id`: description, hint and the two notice values.
  void PutItem(u32 id, u16 desc, u16 hint, u16 notice1, u16 notice2) {
    // Item entries are 16 bytes apart, so item 3 starts 48 bytes past the join offset. The tests
    // write them before LoadEntryData.
    const u32 at = CWarTable::kJoinOffset + 16 * id;
    PutField<u16>(File(7489), at + 2, desc);
    PutField<u16>(File(7489), at + 8, hint);
    PutField<u16>(File(7489), at + 10, notice1);
    PutField<u16>(File(7489), at + 12, notice2);
  }
  // The state bytes are indexed by the reward's place in the war's row, not by the card it ends up
  // on, since cards close up over empty places.
  u8* States() { return g_WarRecordData.m_wars[0].subSlots; }
  // Gives up after ten steps, so a button the page ignores leaves it open instead of hanging the
  // test; the last case of LeavingByMode relies on that.
  void Leave(u32 button) {
    input.Press(0, button);
    for (int n = 0; n < 10 && page->IsOpen(); ++n) page->Step(1.0f);
    input.Release();
  }
  void OpenPage() {
    page->OpenWithParam(0);
    for (int n = 0; n < 20 && !page->IsOpen(); ++n) page->Step(1.0f);
  }

  CStageRewardListPage* page = nullptr;
};

TEST_F(StageRewardPageTest, FewerRewardsPackIntoTheFirstPositions) {
  // Places 0 and 2 yield no card, so items 7 and 9 move up from places 1 and 3 to cards 0 and 1.
  PutWar(0, 0, 10, 0, {kNone, 7, 200, 9});
  LoadEntryData();
  page->SetStageRewardList(CStageRewardListPage::kBrowseMode, 0, 0);
  page->OpenWithParam(0);
  EXPECT_EQ(page->cards[0]->itemId, 7u);
  EXPECT_EQ(page->cards[1]->itemId, 9u);
  EXPECT_EQ(page->cards[2]->itemId, CRewardListCard::kNoItem);
  EXPECT_EQ(page->cards[3]->itemId, CRewardListCard::kNoItem);
  EXPECT_FLOAT_EQ(page->cards[1]->rect[0], 978.0f);
  EXPECT_FLOAT_EQ(page->cards[1]->rect[1], 306.0f);
  EXPECT_EQ(page->captionMessage, 5u);
  EXPECT_EQ(page->iconGroup, -1);
  ASSERT_NE(page->warTitle, nullptr);
  ASSERT_NE(page->GetChild(5), nullptr);
  EXPECT_EQ(page->GetChild(5)->object, page->warTitle) << "the stage's title heads the cards";
  EXPECT_EQ(page->warTitle->warIndex, 0);
  EXPECT_FLOAT_EQ(page->warTitle->rect[0], 402.0f);
}

TEST_F(StageRewardPageTest, NoticeModeAnnouncesFirstTimeRewardsAndMarksThemSeenOnLeaving) {
  PutWar(0, 0, 10, 0, {3, 4, 5, 6});
  // The values straddle the bounds: 10 is accepted as a first value and gives "Got R3"; 170 is
  // rejected, so item 4 falls back to its second value, 127, and gives "Found R4"; with 170 and
  // 128 both fail.
  PutItem(3, 0, 0, 10, 0);     // first notice value in bounds
  PutItem(4, 0, 0, 170, 127);  // the second
  PutItem(5, 0, 0, 170, 128);  // neither: no text is composed
  LoadEntryData();
  // Three rewards wait to be announced, while the fourth is already at 3 and must stay there,
  // which is why noticeCount comes to 3 and not 4.
  States()[0] = States()[1] = States()[2] = 1;
  States()[3] = 3;
  // Only the second reward is flagged, so card 1 shows kHadThisBattle while card 0, equally new,
  // shows kHad.
  page->battleRewardFlags[1] = 1;
  page->SetStageRewardList(CStageRewardListPage::kNoticeMode, 0, 0);
  // The step from 1 to 2 belongs to SetStageRewardList itself; the page has not been opened yet.
  EXPECT_EQ(States()[0], 2);
  EXPECT_EQ(States()[2], 2);
  EXPECT_EQ(States()[3], 3);
  ASSERT_EQ(page->noticeCount, 3);
  page->OpenWithParam(0);
  EXPECT_EQ(page->captionMessage, 17u);
  EXPECT_EQ(page->cards[0]->isNew, 1u);
  EXPECT_EQ(page->cards[3]->isNew, 0u);
  EXPECT_EQ(page->cards[0]->cardState, CRewardListCard::kHad);
  EXPECT_EQ(page->cards[1]->cardState, CRewardListCard::kHadThisBattle);

  // The last text is empty even though the buffer was filled with x after the one before, so the
  // page must reset the message when it composes none.
  const char* const expected[] = {"Got R3", "Found R4", ""};
  for (const char* text : expected) {
    for (int n = 0; n < 20 && !page->IsBoxBusy(); ++n) page->Step(1.0f);
    ASSERT_TRUE(page->IsBoxBusy());
    EXPECT_STREQ(page->message, text);
    std::memset(page->message, 'x', sizeof page->message);  // never shown again
    // One press: the box takes it when it is fully up.
    const i32 at = page->noticeIndex;
    // The button is pressed afresh on each frame, because a press before the box is fully up is
    // not taken; the loop ends as soon as the box starts closing.
    for (int n = 0; n < 60 && page->GetMessageBox()->IsVisible() && !page->GetMessageBox()->IsClosing(); ++n) {
      input.Press(0, kUiButtonDecide);
      page->Step(1.0f);
      input.Release();
    }
    // The index moves on some frames after the press, once the box has gone, so it is compared
    // with the value saved before pressing.
    for (int n = 0; n < 60 && page->noticeIndex == at; ++n) page->Step(1.0f);
    EXPECT_EQ(page->noticeIndex, at + 1);
  }
  EXPECT_EQ(page->noticeIndex, 3);
  for (int n = 0; n < 60 && !page->IsOpen(); ++n) page->Step(1.0f);
  EXPECT_EQ(States()[0], 2) << "seen only when the page is left";
  (void)sound.Take();
  Leave(kUiButtonDecide);
  EXPECT_TRUE(page->IsClosing());
  EXPECT_EQ(page->closeResult, 1u);
  // The sound log was emptied just before leaving, so it holds nothing but the sound of leaving.
  EXPECT_EQ(sound.Take(), std::vector<u32>{kSeDecide});
  for (u32 k = 0; k < 3; ++k) EXPECT_EQ(States()[k], 3) << k;
}

TEST_F(StageRewardPageTest, ARewardNotYetHadShowsThePlaceholderAndItsHint) {
  PutWar(0, 0, 10, 0, {3, 4, 5, kNone});
  PutItem(3, 21, 8, 0, 0);
  // Hint 65535 means no hint: the body stays empty rather than reading "hint65535".
  PutItem(4, 22, 65535, 0, 0);
  PutItem(5, 23, 9, 0, 0);
  LoadEntryData();
  // Only the third reward has been had, so card 2 alone shows its name and description.
  States()[2] = 3;
  page->SetStageRewardList(CStageRewardListPage::kBrowseMode, 0, 0);
  page->OpenWithParam(0);
  EXPECT_STREQ(page->cards[0]->NameText(), "???");
  EXPECT_STREQ(page->cards[0]->BodyText(), "hint8");
  EXPECT_STREQ(page->cards[1]->BodyText(), "") << "no hint";
  EXPECT_STREQ(page->cards[2]->NameText(), "R5");
  EXPECT_STREQ(page->cards[2]->BodyText(), "desc23");
  EXPECT_EQ(page->cards[2]->isNew, 0u);
  const auto quads = Drawn([&] { page->Render(7); });
  EXPECT_FALSE(quads.empty());
}

TEST_F(StageRewardPageTest, LeavingByModeMarksAnnouncedRewardsSeen) {
  // Browse mode leaves on either button, with the decide sound for both; mode 1 leaves on cancel
  // only. The sound in the last row is never compared, because the loop skips the checks when the
  // page stays.
  struct Case {
    u32 mode, button, sound;
    bool leaves;
  } const cases[] = {{CStageRewardListPage::kBrowseMode, 1, kSeDecide, true},
                     {CStageRewardListPage::kBrowseMode, kUiButtonCancel, kSeDecide, true},
                     {1, kUiButtonCancel, kSeCancel, true},
                     {1, 1, 0, false}};
  PutWar(0, 0, 10, 0, {3, kNone, kNone, kNone});
  LoadEntryData();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.mode * 100 + c.button);
    // All cases share one page and one war, so the state byte and the page's own state are put
    // back before each round.
    States()[0] = 2;
    page->state = CMenuObject::kHidden;
    page->SetStageRewardList(c.mode, 0, 0);
    OpenPage();
    ASSERT_TRUE(page->IsOpen());
    (void)sound.Take();
    Leave(c.button);
    EXPECT_EQ(page->IsOpen(), !c.leaves);
    if (!c.leaves) continue;
    EXPECT_EQ(page->closeResult, 2u);
    EXPECT_EQ(sound.Take(), std::vector<u32>{c.sound});
    EXPECT_EQ(States()[0], 3);
  }
}

}  // namespace

namespace {

// A map whose pin depth is the pin id's value in `depths`.
class CFakeRewardMap : public CRewardMapPart {
 public:
  // Pins from 16 up get depth 0 instead of reading past the array.
  f32 PinDepth(u32 pin) const override { return pin < 16 ? depths[pin] : 0.0f; }
  f32 depths[16] = {};
};

class StageRewardMapPageTest : public talv::testing::BattleEntryTest {
 protected:
  void SetUp() override {
    BattleEntryTest::SetUp();
    if (HasFatalFailure()) return;
    page = CreateStageRewardMapPage(&mainHeap);
    ASSERT_NE(page, nullptr);
    map = CMenuObject::Create<CFakeRewardMap>(&mainHeap);
    ASSERT_NE(map, nullptr);
    test::UseMenuFakes().battle.hudMapPins = [](u32(&out)[8]) {
      const u32 pins[8] = {3, 1, 4, 10, 5, 9, 2, 6};
      std::memcpy(out, pins, sizeof pins);
      return 8u;
    };
  }
  // The test owns the map as well as the page, and destroys it only after the page that was given
  // it.
  void ReleaseMenuObjects() override {
    CMenuObject::Destroy(&mainHeap, page);
    CMenuObject::Destroy(&mainHeap, map);
  }

  CStageRewardMapPage* page = nullptr;
  CFakeRewardMap* map = nullptr;
};

TEST_F(StageRewardMapPageTest, CardsStackInAColumnAndPinsSortByDepthOnceTheMapIsIn) {
  PutWar(0, 0, 10, 0, {7, kNone, 9, kNone});
  LoadEntryData();
  // Place 2 holds item 9, which is shown on card 1.
  g_WarRecordData.m_wars[0].subSlots[2] = 2;
  // The expected order runs from the deepest pin down, and ties keep the order they were supplied
  // in: 4 and 9 share depth 4, 1 and 6 share depth 1, and 10 comes before 5 at depth 0.
  for (u32 p = 0; p < 16; ++p) map->depths[p] = static_cast<f32>(p % 5);  // 5 and 10 tie at 0
  map->state = CMenuObject::kOpening;  // still coming in
  page->SetStageRewardMap(0, 0, map);
  EXPECT_EQ(page->pinList->count, 8u);
  // The list is filled at once but left unsorted while the map is still opening.
  EXPECT_EQ(page->pinList->finished, 0u);
  EXPECT_FLOAT_EQ(page->pinList->rect[0], 966.0f);
  page->OpenWithParam(0);
  EXPECT_EQ(map->mapMode, u32{CStageRewardMapPage::kMapMode});
  EXPECT_EQ(page->cards[0]->itemId, 7u);
  EXPECT_EQ(page->cards[1]->itemId, 9u);
  EXPECT_EQ(page->cards[2]->itemId, CRewardListCard::kNoItem);
  EXPECT_FLOAT_EQ(page->cards[1]->rect[0], 186.0f);
  EXPECT_FLOAT_EQ(page->cards[1]->rect[1], 402.0f);
  EXPECT_EQ(page->cards[1]->style, u32{CRewardListCard::kMapStyle});
  for (int n = 0; n < 20 && !page->IsOpen(); ++n) page->Step(1.0f);
  ASSERT_EQ(page->pinList->finished, 1u);
  const std::vector<u32> sorted(page->pinList->ids, page->pinList->ids + 8);
  EXPECT_EQ(sorted, (std::vector<u32>{4, 9, 3, 2, 1, 6, 10, 5}));
  (void)sound.Take();
  input.Press(0, kUiButtonCancel);
  page->Step(1.0f);
  input.Release();
  EXPECT_TRUE(page->IsClosing());
  EXPECT_EQ(page->closeResult, 2u);
  // Leaving the page closes the map with it.
  EXPECT_TRUE(map->IsClosing());
  EXPECT_EQ(sound.Take(), std::vector<u32>{kSeCancel});
  EXPECT_EQ(g_WarRecordData.m_wars[0].subSlots[2], 3) << "an announced reward is seen on leaving";
}

TEST_F(StageRewardMapPageTest, WithoutMapOrPinsThePageStillWorks) {
  LoadEntryData();
  test::UseMenuFakes().battle.hudMapPins = nullptr;
  page->SetStageRewardMap(0, 0, nullptr);
  EXPECT_EQ(page->pinList->count, 0u);
  // With no pins and no map there is nothing to wait for, so the list counts as finished from the
  // start.
  EXPECT_EQ(page->pinList->finished, 1u);
  page->OpenWithParam(0);
  for (int n = 0; n < 20 && !page->IsOpen(); ++n) page->Step(1.0f);
  EXPECT_TRUE(page->IsOpen());
}

}  // namespace
