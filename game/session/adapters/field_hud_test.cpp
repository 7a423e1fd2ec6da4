// The field events' HUD over the battle's field menu: the notices open its
// pages and hold the events while up, the gauge strip steps aside, and the
// speech balloons fade in and out as menu text boxes.
#include "game/session/adapters/field_hud.h"

#include <gtest/gtest.h>

#include "game/battle/state/battle_state.h"
#include "game/hud/battle_hud.h"
#include "game/hud/fieldmenu/field_menu.h"
#include "game/menu/menu_test_support.h"

namespace talv::testing {
namespace {

// Puts a battle of its own into g_pBattleMain, where the adapter looks on each call. A test
// chooses what the adapter finds by filling m_fieldMenu or m_battleHud, and the earlier pointer is
// kept for putting back.
class FieldHudAdapter : public MenuPartsTest {
 protected:
  void SetUp() override {
    MenuPartsTest::SetUp();
    // A failed ASSERT in the base SetUp only returns from that function, so the failure has to be
    // asked for here.
    if (HasFatalFailure()) return;
    kept = g_pBattleMain;
    g_pBattleMain = &battle;
  }
  void ReleaseMenuObjects() override {
    // Works from the fixture's members, not from a test's locals, so that what a test made is
    // still within reach after an ASSERT ended it early. Members a test left null are skipped.
    if (box) box->Release();
    box = nullptr;
    if (battle.m_fieldMenu) DestroyFieldMenu(&mainHeap, battle.m_fieldMenu);
    battle.m_fieldMenu = nullptr;
    g_pBattleMain = kept;
  }
  CBattleMain battle;
  CBattleMain* kept = nullptr;
  IEventBalloonBox* box = nullptr;
};

TEST_F(FieldHudAdapter, NoticesOpenTheFieldMenusPagesAndHoldTheEventsWhileUp) {
  IEventFieldHud* hud = adapters::FieldHud();
  ASSERT_NE(hud, nullptr);
  hud->ShowEntryNotice(3, 2);  // no field menu: nothing
  EXPECT_FALSE(hud->IsCurrentPageBusy());

  battle.m_fieldMenu = CreateFieldMenu(&mainHeap, 0);
  ASSERT_NE(battle.m_fieldMenu, nullptr);
  CFieldMenu& menu = *battle.m_fieldMenu;
  EXPECT_FALSE(hud->IsCurrentPageBusy()) << "the overlay alone holds nothing";
  struct Case {
    // A lambda without captures converts to a plain function pointer, which is why the HUD is
    // handed in as an argument.
    void (*show)(IEventFieldHud*);
    i32 page;
  };
  const Case cases[] = {
      {[](IEventFieldHud* h) { h->ShowEntryNotice(3, 2); }, CFieldMenu::kEntry},
      {[](IEventFieldHud* h) { h->ShowEntryNoticeAlt(3, 2); }, CFieldMenu::kAward},
      {[](IEventFieldHud* h) { h->ShowItemNotice(40, 1); }, CFieldMenu::kInfo},
      {[](IEventFieldHud* h) { h->ShowGiftResult(5, 100, 200, 0, 1); }, CFieldMenu::kResult},
      {[](IEventFieldHud* h) { h->SwitchPage(3); }, CFieldMenu::kFamily3},
  };
  for (const Case& c : cases) {
    c.show(hud);
    EXPECT_EQ(menu.currentPage, c.page);
    EXPECT_TRUE(hud->IsCurrentPageBusy()) << c.page;
    // Takes the page down again so that the next case can't pass on a page left up by this one.
    menu.SwitchPage(CFieldMenu::kNoPage);
    EXPECT_FALSE(hud->IsCurrentPageBusy()) << c.page;
  }

  // The last page is the gauge strip: closed for a talk, opened after it.
  CFieldPointGauge* gauge = menu.Overlay()->pointGauge;
  hud->CloseLastPage();
  // The moving and the finished state both count, so the test doesn't depend on how long the strip
  // takes.
  EXPECT_TRUE(gauge->IsClosing() || gauge->IsHidden());
  hud->OpenLastPage();
  EXPECT_TRUE(gauge->IsOpening() || gauge->IsOpen());
}

TEST_F(FieldHudAdapter, ItemsGoToTheBattleHudsItemLog) {
  IEventFieldHud* hud = adapters::FieldHud();
  hud->AddItemLog(7, 2);  // no HUD composite: nothing
  CBattleHud composite;
  battle.m_battleHud = &composite;
  hud->AddItemLog(7, 2);
  // Cleared before the ASSERT below, which may leave the test at once: the composite is a local
  // and the battle must not keep a pointer to it.
  battle.m_battleHud = nullptr;
  // One entry, not two: the call made before there was a HUD was dropped, not saved up.
  ASSERT_EQ(composite.itemLogCount, 1u);
  EXPECT_EQ(composite.itemLog[0].subIndex, 7u);
  EXPECT_EQ(composite.itemLog[0].count, 2u);
}

TEST_F(FieldHudAdapter, ABalloonFadesInWithItsTextAndOutWhenClosed) {
  box = adapters::FieldHud()->CreateBalloonBox();
  ASSERT_NE(box, nullptr);
  const f32 rect[4] = {100.0f, 50.0f, 300.0f, 120.0f};
  box->Setup(0.15f, rect, 24, 12);
  EXPECT_EQ(box->GetBoxState(), CMenuFadePanel::kIdle);
  box->Open("hello", rect);
  EXPECT_EQ(box->GetBoxState(), CMenuFadePanel::kFadingIn);
  // At 60 frames a second a fade of 0.15 s takes 9 frames, so 20 steps of one frame leave a wide
  // margin.
  for (int i = 0; i < 20; ++i) box->Step(1.0f);
  EXPECT_EQ(box->GetBoxState(), CMenuFadePanel::kShown);
  box->Close();
  for (int i = 0; i < 20; ++i) box->Step(1.0f);
  // Only the shown and fading-in states are ruled out; which of the others a closed box rests in
  // is left open.
  EXPECT_NE(box->GetBoxState(), CMenuFadePanel::kShown) << "closed boxes stay out of the way";
  EXPECT_NE(box->GetBoxState(), CMenuFadePanel::kFadingIn);
  box->Open("again", rect);
  EXPECT_EQ(box->GetBoxState(), CMenuFadePanel::kFadingIn) << "a closed balloon opens again";
}

}  // namespace
}  // namespace talv::testing
