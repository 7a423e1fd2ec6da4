// The player portrait part: slot 0 always, slot 1 only while the second is
// visible, nothing for a slot without a person or a portrait, and the
// squares it draws into.
#include "game/ui/parts/player_portrait_part.h"

#include <utility>
#include <vector>

#include "game/ui/parts/common_parts.h"
#include "game/ui/parts/parts_test_support.h"

namespace {

using talv::testing::kPartsLayer;

class PlayerPortraitPartTest : public talv::testing::UiPartsTest {
 protected:
  void SetUp() override {
    UiPartsTest::SetUp();
    if (HasFatalFailure()) return;
    const f32 r[4] = {1096, 96, 1656, 180};
    for (u32 i = 0; i < 4; ++i) part.rect[i] = r[i];
    battle.portrait = GetCommonSprite(10);
    ASSERT_NE(battle.portrait, nullptr);
    part.Open();
    for (int n = 0; n < 20 && !part.IsOpen(); ++n) (void)part.Step(1.0f);
    ASSERT_TRUE(part.IsOpen());
  }
  // The (person, slot) pairs one draw asks portraits for, and the quads.
  std::pair<std::vector<std::pair<u32, u32>>, size_t> DrawOnce() {
    battle.portraitAsks.clear();
    const auto quads = Capture([&] { part.Render(kPartsLayer); });
    return {battle.portraitAsks, quads.size()};
  }
  CPlayerPortraitPart part;
};

TEST_F(PlayerPortraitPartTest, TheSecondPortraitShowsOnlyWhileVisible) {
  battle.persons[0] = 3;
  battle.persons[1] = 5;
  using Asks = std::vector<std::pair<u32, u32>>;
  auto [asks, quads] = DrawOnce();
  EXPECT_EQ(asks, (Asks{{3, 0}}));
  EXPECT_EQ(quads, 1u);
  part.secondVisible = 1;
  std::tie(asks, quads) = DrawOnce();
  EXPECT_EQ(asks, (Asks{{3, 0}, {5, 1}}));
  EXPECT_EQ(quads, 2u);
  // No person in slot 0, or no portrait loaded: nothing for that slot.
  battle.persons[0] = kUiNoPerson;
  std::tie(asks, quads) = DrawOnce();
  EXPECT_EQ(asks, (Asks{{5, 1}}));
  EXPECT_EQ(quads, 1u);
  battle.portrait = nullptr;
  std::tie(asks, quads) = DrawOnce();
  EXPECT_EQ(quads, 0u);
  // A hidden part draws nothing.
  battle.portrait = GetCommonSprite(10);
  part.Hide();
  std::tie(asks, quads) = DrawOnce();
  EXPECT_TRUE(asks.empty());
}

TEST_F(PlayerPortraitPartTest, EachPortraitIsASquareAtTheStartOfItsHalf) {
  f32 r[4];
  part.GetPortraitRect(0, r);
  EXPECT_EQ((std::vector<f32>{r[0], r[1], r[2], r[3]}), (std::vector<f32>{1096, 96, 1180, 180}));
  part.GetPortraitRect(1, r);
  EXPECT_EQ((std::vector<f32>{r[0], r[1], r[2], r[3]}), (std::vector<f32>{1376, 96, 1460, 180}));
}

}  // namespace
