// The weapon support skill page: only cancel leaves it, and its title is
// drawn at the centre in size 28 whatever the page's parameter.
#include <vector>

#include "game/menu/camp/weapon_support_skill_page.h"
#include "game/ui/lists/camp_panels_test_support.h"
#include "game/ui/text/text_printer.h"

namespace weapon_support_skill_page_test {

class WeaponSupportSkillPageTest : public talv::testing::CampPanelTest {
 protected:
  // The page goes back to mainHeap before the base fixture releases its own parts, and the cleared
  // pointer makes a later Open create a new page.
  void ReleaseParts() override {
    CMenuObject::Destroy(&mainHeap, page);
    page = nullptr;
    CampPanelTest::ReleaseParts();
  }
  // An existing page is reused, so one test can open it for pad 0 and then for pad 1. The steps
  // run with no button held and the opening sounds are taken, so later checks hear just their own
  // presses.
  void Open(u32 pad) {
    if (!page) page = CreateWeaponSupportSkillPage(&mainHeap);
    ASSERT_NE(page, nullptr);
    page->OpenWithParam(pad);
    input.Release();
    (void)page->Step(9);
    (void)page->Step(1);
    (void)sound.Take();
  }
  // Returns the result of the one step made while the bits are held.
  u32 Press(u32 pad, u32 bits) {
    input.Press(pad, bits);
    const u32 result = page->Step(1);
    input.Release();
    return result;
  }
  // Flattens each quad to four numbers so that two drawings compare with one vector check; texture
  // and colour are not compared.
  static std::vector<f32> Corners(const std::vector<talv::testing::S_PANEL_QUAD>& quads) {
    std::vector<f32> out;
    for (const auto& q : quads) out.insert(out.end(), {q.quad.Left(), q.quad.Top(), q.quad.Right(), q.quad.Bottom()});
    return out;
  }

  CWeaponSupportSkillPage* page = nullptr;
};

TEST_F(WeaponSupportSkillPageTest, OnlyCancelLeavesWithResult2) {
  Open(1);
  for (u32 button : {kUiButtonDecide, kUiButtonUp, kUiButtonPageForward, 0x2u}) {
    EXPECT_EQ(Press(1, button), 0u);
    EXPECT_TRUE(sound.Take().empty()) << button;
    EXPECT_TRUE(page->IsOpen());
  }
  (void)Press(0, kUiButtonCancel);
  EXPECT_TRUE(page->IsOpen()) << "another pad's cancel";
  (void)Press(1, kUiButtonCancel);
  EXPECT_EQ(sound.Take(), std::vector<u32>{kSeCancel});
  u32 result = 0;
  // The result may come some steps after the press, once the page has closed; the bound of 20
  // makes a page that stays open fail instead of hang.
  for (u32 i = 0; i < 20 && !result; ++i) result = page->Step(1);
  EXPECT_EQ(result, 2u);
  EXPECT_TRUE(page->IsHidden());
}

TEST_F(WeaponSupportSkillPageTest, TheTitleIsDrawnAtTheCentreInSize28) {
  const auto expected = Draw([] {
    g_TextPrinter.size = 28;
    g_TextPrinter.Print(CWeaponSupportSkillPage::kTitle, 960, 540, 7);
  }).quads;
  ASSERT_FALSE(expected.empty());
  for (u32 pad : {0u, 1u}) {
    Open(pad);
    EXPECT_EQ(Corners(Draw([&] { page->Render(7); }).quads), Corners(expected)) << "pad " << pad;
    EXPECT_EQ(g_TextPrinter.size, 42.0f) << "the default style comes back";
  }
}

}  // namespace weapon_support_skill_page_test
