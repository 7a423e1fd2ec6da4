// The field HUD family's common part: stones for the reward total, counted
// one at a time while open, when it shows, and its chapter limit.
#include "game/hud/fieldmenu/common_menu_part.h"

#include <vector>

#include "game/data/war_records.h"
#include "game/hud/hud_test_support.h"

namespace {

using talv::testing::S_CAPTURED_QUAD;
using talv::testing::ShowsSprite;
using Quads = std::vector<S_CAPTURED_QUAD>;

class CommonMenuPartTest : public talv::testing::HudTest {
 protected:
  void SetUp() override {
    HudTest::SetUp();
    if (HasFatalFailure()) return;
    g_WarRecordData.m_warCounter = 3500;
    part = static_cast<CCommonMenuPart*>(CreateFieldMenuPart(&mainHeap));
    ASSERT_NE(part, nullptr);
    part->MoveTo(100, 200);
  }
  void ReleaseParts() override {
    CMenuObject::Destroy(&mainHeap, part);
    part = nullptr;
    g_WarRecordData.m_warCounter = 0;
    HudTest::ReleaseParts();
  }
  void Frames(u32 n) {
    for (u32 i = 0; i < n; ++i) part->Step(1.0f);
  }
  Quads Draw() {
    NewFrame();
    return Capture([&] { part->Render(kHudLayerMain); });
  }
  // The alpha of each stone place, left to right.
  std::vector<u32> Stones() {
    std::vector<u32> alphas;
    for (const S_CAPTURED_QUAD& q : Draw())
      if (ShowsSprite(q, CCommonMenuPart::kStoneSprite, kHudSheetId)) alphas.push_back(q.Colour() >> 24);
    return alphas;
  }

  CCommonMenuPart* part = nullptr;
};

TEST_F(CommonMenuPartTest, OpensOnTheTotalAndShowsOnlyAsAStripPinnedOrCounting) {
  part->OpenWithParam(4);
  Frames(10);
  EXPECT_EQ(part->chapter, 4u);
  EXPECT_EQ(part->shownStones, 3u);
  EXPECT_EQ(part->busy, 0u);
  EXPECT_TRUE(Draw().empty());  // idle, neither pinned nor a menu's strip
  part->fieldMenuDisplay = 1;
  EXPECT_EQ(Stones(), (std::vector<u32>{255, 255, 255, 63, 63, 63}));
  const Quads q = Draw();
  ASSERT_FALSE(q.empty());
  EXPECT_EQ(q.front().Left(), 100.0f);  // the title frame at the part's corner
  EXPECT_EQ(q.front().Top(), 200.0f);
  part->fieldMenuDisplay = 0;
  part->pinned = 1;
  EXPECT_EQ(Stones().size(), 6u);
  // Chapters 13 and up have no reward total to show.
  part->OpenWithParam(13);
  Frames(10);
  EXPECT_TRUE(Draw().empty());
}

TEST_F(CommonMenuPartTest, AChangeWhileOpenCountsOneStoneAtATimeAndIsBusyUntilDone) {
  part->OpenWithParam(0);
  Frames(10);
  g_WarRecordData.m_warCounter = 5999;  // two stones more
  Frames(1);
  EXPECT_EQ(part->busy, 1u);
  EXPECT_EQ(part->shownStones, 3u);
  // Not pinned: on show while counting, the next stone fading in.
  const std::vector<u32> counting = Stones();
  ASSERT_EQ(counting.size(), 6u);
  EXPECT_GT(counting[3], 63u);
  EXPECT_LT(counting[3], 255u);
  Frames(19);
  EXPECT_EQ(part->shownStones, 4u);
  EXPECT_EQ(part->busy, 1u);
  Frames(20);
  EXPECT_EQ(part->shownStones, 5u);
  EXPECT_EQ(part->busy, 0u);
  EXPECT_TRUE(Draw().empty());
  // Past 6000 the stones stop at six; going down counts too.
  g_WarRecordData.m_warCounter = 100000;
  Frames(20);
  EXPECT_EQ(part->shownStones, 6u);
  g_WarRecordData.m_warCounter = 0;
  Frames(20 * 6);
  EXPECT_EQ(part->shownStones, 0u);
  EXPECT_EQ(part->busy, 0u);
  // Closed, it follows the total without counting once opened again.
  part->Close();
  Frames(10);
  ASSERT_TRUE(part->IsHidden());
  g_WarRecordData.m_warCounter = 2000;
  part->Open();
  EXPECT_EQ(part->shownStones, 2u);
  EXPECT_EQ(part->busy, 0u);
}

}  // namespace
