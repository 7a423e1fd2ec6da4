/*
 * Checks the upgrade panels through the view BuildView works out and through the quads that
 * drawing leaves behind. Each test first sets up the roster, money, stock or pictures; the panels
 * read that state when asked, so a test can change it and ask the same panel again. Drawn runs a
 * drawing call and returns the captured quads, which are then counted by rectangle, sprite or
 * colour.
 */
#include "game/menu/growth/upgrade_panels.h"

#include <gtest/gtest.h>

#include "game/menu/growth/growth_test_support.h"
#include "game/menu/menu_factory.h"
#include "game/ui/lists/camp_panel_draw.h"
#include "game/ui/text/text_printer.h"

namespace talv::testing {
namespace {

namespace up = upgrade_panel;

class UpgradePanelsTest : public CharaUpgradeTest {
 protected:
  template <class T>
  T* MakePanel(u32 chara) {
    // The rectangle is 750 by 288, a panel's width and default frame height, and lies away from
    // the origin, so a part drawn without the panel's offset is not counted. Callers assert the
    // result because a failed creation gives null.
    T* panel = Own(CreateMenuObject<T>(&mainHeap));
    if (!panel) return nullptr;
    const f32 r[4] = {984, 300, 1734, 588};
    std::copy(r, r + 4, panel->rect);
    panel->chara = chara;
    panel->Show();
    return panel;
  }
  static u32 CountAt(const std::vector<S_CAPTURED_QUAD>& quads, f32 l, f32 t, f32 r, f32 b) {
    u32 n = 0;
    for (const S_CAPTURED_QUAD& q : quads)
      n += q.Left() == l && q.Top() == t && q.Right() == r && q.Bottom() == b;
    return n;
  }
};

TEST_F(UpgradePanelsTest, ALongNameShrinksUntilNarrowerThanTheRoom) {
  g_TextPrinter.ResetStyle();
  // The name is measured at size 36 while it grows, so it ends at least 300 wide against a room of
  // 288 and FitTextSize must take at least one step, to 35 or less.
  std::string name = "W";
  g_TextPrinter.size = up::kNameSize;
  while (camp_panel::TextWidth(name.c_str()) < 300) name += "W";
  const f32 size = up::FitTextSize(name.c_str(), up::kNameSize, up::kNameRoom);
  EXPECT_LE(size, 35.0f);
  EXPECT_LT(camp_panel::TextWidth(name.c_str()), up::kNameRoom);
  g_TextPrinter.size = size + 1;
  EXPECT_GE(camp_panel::TextWidth(name.c_str()), up::kNameRoom) << "no smaller than needed";
  g_TextPrinter.ResetStyle();
  EXPECT_EQ(up::FitTextSize("W", up::kNameSize, up::kNameRoom), up::kNameSize) << "a short name keeps 36";
  g_TextPrinter.ResetStyle();
}

TEST_F(UpgradePanelsTest, PortraitsForRosterCharasOnlyAndNoneWhileLoading) {
  Make(5, 10);
  // Chara 69 gets a picture too, so its count of 0 comes from having no roster record and not from
  // a missing picture.
  LoadPortraits({5, 69});
  const struct {
    u32 chara;
    u32 portraits;
  } cases[] = {{5, 1}, {69, 0}, {70, 0}, {6, 0}};  // 6: no picture loaded
  for (const auto& c : cases) {
    auto* panel = MakePanel<CStageAPanel>(c.chara);
    ASSERT_NE(panel, nullptr);
    const auto quads = Drawn([&] { panel->Draw(7); });
    EXPECT_EQ(CountAt(quads, 984 + 30, 300 + 24, 984 + 114, 300 + 108), c.portraits) << c.chara;
  }
}

TEST_F(UpgradePanelsTest, ViewsFollowTheRulesPriceAndNotices) {
  g_RosterData.m_money = 200;
  Make(1, 45, 1, 0, 3, 0);  // stage B at 3
  Make(2, 25, 1, 0, 1, 0);  // stage B 1 -> 2 for 200
  Make(3, 90, 4);           // cap 90 -> 99 for 1005
  Make(4, 99, 5);           // cap 99
  Make(5, 12, 1, 0, 0, 1);  // stage C 1, level allows 1 only: not possible, not max
  struct S_CASE {
    u32 chara;
    chara_upgrade::EUpgradeKind kind;
    up::SView view;
  };
  // In the last row stage C is 1 of 5 but level 12 blocks the step, which gives kNotPossible; a
  // stage B of 3 and a cap of 99 give kAtMaximum.
  const S_CASE cases[] = {
      {1, chara_upgrade::eSTAGE_B, {false, 3, 3, 0, 200, 51, false, up::kAtMaximum}},
      {2, chara_upgrade::eSTAGE_B, {true, 1, 2, 200, 200, 51, false, 0}},
      {3, chara_upgrade::eLEVEL_CAP, {true, 90, 99, 1005, 200, 3, true, 0}},
      {4, chara_upgrade::eLEVEL_CAP, {false, 99, 99, 0, 200, 51, false, up::kAtMaximum}},
      {5, chara_upgrade::eSTAGE_C, {false, 1, 2, 200, 200, 51, false, up::kNotPossible}},
  };
  auto view = [](chara_upgrade::EUpgradeKind kind, u32 chara) {
    CStageAPanel a;
    CStageBPanel b;
    CStageCPanel c;
    CLevelCapPanel cap;
    CStageUpgradePanel* const panels[4] = {&a, &b, &c, &cap};
    // The kind's value is the index, so the array must keep the enum's order: stage A 0, B 1, C 2,
    // cap 3.
    panels[kind]->chara = chara;
    return panels[kind]->BuildView();
  };
  for (const S_CASE& c : cases) {
    const up::SView v = view(c.kind, c.chara);
    EXPECT_EQ(v.raisable, c.view.raisable) << c.chara;
    EXPECT_EQ(v.now, c.view.now) << c.chara;
    EXPECT_EQ(v.next, c.view.next) << c.chara;
    if (c.view.raisable) {
      EXPECT_EQ(v.price, c.view.price) << c.chara;
    }
    // Without a possible step the colour is compared with itself and the price is skipped, so the
    // 200 and 51 in such rows are not checked.
    EXPECT_EQ(v.priceColour, c.view.raisable ? c.view.priceColour : v.priceColour) << c.chara;
    EXPECT_EQ(v.shortage, c.view.shortage) << c.chara;
    EXPECT_EQ(v.notice, c.view.notice) << c.chara;
  }
  EXPECT_FALSE(view(chara_upgrade::eSTAGE_A, 69).raisable) << "no roster record";

  CExpLevelPanel exp;
  exp.chara = 2;
  exp.targetLevel = 27;
  // LevelExp counts from 0: level 25 is entry 24 and level 27 is entry 26. A stock one point below
  // the difference is the smallest possible shortage.
  SetStock(LevelExp(26) - LevelExp(24) - 1);
  up::SView v = exp.BuildView();
  EXPECT_TRUE(v.raisable);
  EXPECT_EQ(v.price, LevelExp(26) - LevelExp(24));
  EXPECT_EQ(v.priceColour, up::kShortColour);
  EXPECT_TRUE(v.shortage);
  exp.chara = 4;
  EXPECT_EQ(exp.BuildView().notice, up::kAtMaximum);
}

TEST_F(UpgradePanelsTest, StageBAtThreeDrawsThreeLitPipsAndTheMaximumNotice) {
  Make(1, 45, 1, 0, 3, 0);
  auto* panel = MakePanel<CStageBPanel>(1);
  ASSERT_NE(panel, nullptr);
  u8 lit[4], unlit[4];
  (void)TableColourBytes(up::kPipOnColour, 255, lit);
  (void)TableColourBytes(up::kPipOffColour, 255, unlit);
  const f32 rect[4] = {100, 100, 316, 136};
  // The lit gauge is drawn first and the unlit one second, so the first and last captured quads
  // give both colours in the form that quads carry.
  const auto reference = Drawn([&] {
    const f32 a[4] = {0, 0, 72, 24}, b[4] = {0, 30, 72, 54};
    DrawCommonGauge117(a, 72, 7, 255, lit);
    DrawCommonGauge117(b, 72, 7, 255, unlit);
  });
  ASSERT_FALSE(reference.empty());
  const u32 litColour = reference.front().Colour(), unlitColour = reference.back().Colour();
  ASSERT_NE(litColour, unlitColour);
  auto colours = [&](u32 count) {
    std::vector<u32> out;
    for (const S_CAPTURED_QUAD& q : Drawn([&] { DrawStageBPips(panel, count, rect, 7); }))
      if (ShowsPartOf(q, 117)) out.push_back(q.Colour());
    return out;
  };
  const std::vector<u32> three = colours(3);
  ASSERT_FALSE(three.empty());
  for (u32 c : three) EXPECT_EQ(c, litColour);
  const std::vector<u32> one = colours(1);
  EXPECT_EQ(std::count(one.begin(), one.end(), litColour) * 3, static_cast<long>(three.size()));
  EXPECT_TRUE(colours(4).empty()) << "nothing from 4 on";
  EXPECT_EQ(panel->BuildView().notice, up::kAtMaximum);
}

TEST_F(UpgradePanelsTest, APriceEqualToTheMoneyIsDrawnPlainWithoutWarning) {
  Make(2, 25, 1, 0, 1, 0);
  g_RosterData.m_money = 200;
  auto* panel = MakePanel<CStageBPanel>(2);
  ASSERT_NE(panel, nullptr);
  const up::SView v = panel->BuildView();
  EXPECT_EQ(v.price, 200u);
  EXPECT_EQ(v.priceColour, up::kNumberColour);
  EXPECT_FALSE(v.shortage);
  const auto plain = Drawn([&] { panel->Draw(7); });
  EXPECT_EQ(CountSprite(plain, 98), 0u) << "no warning sign";
  // Only the money changes between the two draws, so the second also shows that Draw works out its
  // view anew.
  g_RosterData.m_money = 199;
  const auto shortOf = Drawn([&] { panel->Draw(7); });
  EXPECT_EQ(CountSprite(shortOf, 98), 2u) << "the warning's sign and the price row's";
}

}  // namespace
}  // namespace talv::testing
