// The tab header: the flash of 0.2 s at either frame rate, the arrow's
// shift, and the tab switch that only flashes without another tab.
#include "game/menu/battleentry/tab_header.h"

#include <cmath>

#include "game/menu/menu_test_support.h"

namespace {

class TabHeaderTest : public talv::testing::MenuPartsTest {
 protected:
  void SetUp() override {
    MenuPartsTest::SetUp();
    // A fatal failure in the base set-up returns from that function alone, so without this check
    // the header would be created on an unfinished fixture.
    if (HasFatalFailure()) return;
    header = CMenuObject::Create<CBattleSelectTabHeader>(&mainHeap);
    ASSERT_NE(header, nullptr);
  }
  void ReleaseMenuObjects() override { CMenuObject::Destroy(&mainHeap, header); }

  CBattleSelectTabHeader* header = nullptr;
};

TEST_F(TabHeaderTest, TheFlashRunsOutInAFifthOfASecondAtEitherRate) {
  header->Open();
  for (const u32 mode : {1u, 2u}) {
    frame.frameMode = mode;
    header->Flash();
    u32 frames = 0;
    // The cap of 100 turns a flash that never ends into a wrong count instead of a hang.
    while (header->flash > 0.0f && frames < 100) {
      header->Step(1.0f);
      ++frames;
    }
    // 0.2 s is 12 steps at 60 frames per second and 6 at 30.
    EXPECT_EQ(frames, mode == 2 ? 6u : 12u) << mode;
    EXPECT_EQ(header->flash, 0.0f);
  }
}

TEST_F(TabHeaderTest, TheNextTabIsTheOtherOnlyWhenEnabled) {
  // The last case has no tab enabled at all: the current one still comes back, so a caller gets a
  // usable index.
  struct Case {
    u32 current, enabled0, enabled1, next;
  } const cases[] = {{0, 1, 1, 1}, {1, 1, 1, 0}, {0, 1, 0, 0}, {1, 0, 1, 1}, {0, 0, 0, 0}};
  for (const Case& c : cases) {
    const u32 enabled[2] = {c.enabled0, c.enabled1};
    EXPECT_EQ(NextSelectTab(c.current, enabled), c.next) << c.current << c.enabled0 << c.enabled1;
  }
}

TEST_F(TabHeaderTest, TheArrowMovesRightWithTheFlash) {
  LoadGameData();
  header->rect[0] = 108;
  header->rect[1] = 810;
  // Setting the state by hand skips Open and its transition.
  header->state = CMenuObject::kOpen;
  const auto arrowLeft = [&] {
    const auto quads = Drawn([&] { header->Render(7); });
    // Top 828 is the rect's 810 plus the arrow's 18. Without a match left stays -1, and two misses
    // would compare -1 with 4 and fail.
    f32 left = -1;  // the 36 x 48 arrow at y 828
    for (const auto& q : quads)
      if (std::abs(q.Top() - 828.0f) < 0.01f && std::abs(q.Width() - 36.0f) < 0.01f) left = q.Left();
    return left;
  };
  const f32 rest = arrowLeft();
  header->Flash();
  EXPECT_FLOAT_EQ(arrowLeft(), rest + 5.0f);
}

}  // namespace
