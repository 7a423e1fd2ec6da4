// Cursor moves by the pad, scrolling and paging, item-set timers, and the
// scroll bar's state and drawing.
#include "game/ui/menu/menu_cursor.h"

#include "game/ui/draw2d/sprite_group.h"
#include "game/ui/menu/menu_scroll_bar.h"
#include "game/ui/ui_test_support.h"
#include "tools/fixtures/ui_sheets.h"

namespace {

using talv::testing::AllQuads;
using talv::testing::S_CAPTURED_QUAD;
using CursorTest = talv::testing::UiLogicTest;

constexpr u32 kUp = kUiButtonUp, kDown = kUiButtonDown, kLeft = kUiButtonLeft, kRight = kUiButtonRight;

TEST_F(CursorTest, ThePadRuleWrapsOnAPressAndStopsOnARepeat) {
  // One pad state, the row the cursor starts on, and the row and sound that must come out of it.
  struct S_CASE {
    u32 count, cursor;
    S_UI_PAD pad;
    u32 result;
    bool sound;
  };
  // In these pad values the middle word is the fresh press. {kUp, kUp, kUp} at row 0 of 5 wraps to
  // 4, while {kUp, 0, kUp} is only a repeat and stays at 0. A single item has nowhere to go, so
  // even a fresh press is silent, and with a count of 0 the cursor 3 comes back although no such
  // row exists.
  const S_CASE cases[] = {
      {5, 0, {kUp, kUp, kUp, {}}, 4, true},
      {5, 0, {kUp, 0, kUp, {}}, 0, false},
      {5, 4, {kDown, 0, kDown, {}}, 4, false},
      {5, 4, {kDown, kDown, kDown, {}}, 0, true},
      {1, 0, {kDown, kDown, kDown, {}}, 0, false},
      {5, 2, {kUp | kDown, kUp, kUp, {}}, 1, true},
      {5, 2, {kDown, 0, kDown, {}}, 3, true},
      {0, 3, {kDown, kDown, kDown, {}}, 3, false},
  };
  for (const S_CASE& c : cases) {
    // Pad 1 is filled and asked for, so a function that read pad 0 regardless would fail here.
    input.pads[1] = c.pad;
    u32 direction = 9;
    EXPECT_EQ(StepCursorByPad(1, c.cursor, c.count, nullptr, 1, &direction), c.result) << c.count << " " << c.cursor;
    // Take has to empty the log as well as return it, since the second case expects silence right
    // after the first made a sound.
    EXPECT_EQ(sound.Take(), c.sound ? std::vector<u32>{kSeCursor} : std::vector<u32>{});
  }
  // A move toward 0 reports 1, toward the end 0.
  u32 direction = 9;
  input.Press(0, kUp);
  // A sound argument of 0 moves the cursor without playing anything, which the empty log after
  // both moves confirms.
  StepCursorByPad(0, 2, 5, nullptr, 0, &direction);
  EXPECT_EQ(direction, 1u);
  input.Press(0, kDown);
  StepCursorByPad(0, 2, 5, nullptr, 0, &direction);
  EXPECT_EQ(direction, 0u);
  EXPECT_TRUE(sound.Take().empty());

  // Horizontal: a fresh press at an end wraps only when asked.
  input.Press(0, kLeft);
  EXPECT_EQ(StepCursorByPadH(0, 0, 5, nullptr, 1, nullptr, 0), 0u);
  EXPECT_EQ(StepCursorByPadH(0, 0, 5, nullptr, 1, nullptr, 1), 4u);
  input.Press(0, kRight);
  EXPECT_EQ(StepCursorByPadH(0, 4, 5, nullptr, 1, nullptr, 0), 4u);
}

TEST_F(CursorTest, ScrollingKeepsTheCursorInsideThePage) {
  input.Press(0, kDown);
  u32 first = 0;
  // The cursor goes from 7 to 8, just below rows 0-7, so the first row becomes 8 - 8 + 1 = 1.
  EXPECT_EQ(StepCursorAndScroll(0, 7, 20, 8, &first, nullptr, 1, nullptr), 8u);
  EXPECT_EQ(first, 1u);
  input.Press(0, kUp);
  first = 12;
  // Moving up from the top visible row pulls the first row along with the cursor, both to 11.
  EXPECT_EQ(StepCursorAndScroll(0, 12, 20, 8, &first, nullptr, 1, nullptr), 11u);
  EXPECT_EQ(first, 11u);
  EXPECT_EQ(StepCursorAndScroll(0, 12, 20, 0, &first, nullptr, 1, nullptr), 12u);  // a page of 0
  input.Press(0, kLeft);
  first = 0;
  // The wrap from 0 to 19 scrolls in one go: 19 - 8 + 1 = 12 is the last possible first row.
  EXPECT_EQ(StepCursorAndScrollH(0, 0, 20, 8, &first, nullptr, 1, nullptr), 19u);
  EXPECT_EQ(first, 12u);
}

TEST_F(CursorTest, PagingJumpsByTheWindow) {
  CMenuScrollBar bar;
  bar.SetRange(20, 8, 0, 0);
  u32 cursor = 0, first = 0, direction = 9;
  struct S_STEP {
    u32 button, cursor, first;
  };
  // A page of 8 jumps by 7, so one row stays in view as overlap. Right gives 0, 7, 14, then 21
  // held at 19; left gives 12, then 5. The first row moves only when the cursor leaves the window:
  // 12 is still the top row of 12-19, so the first left leaves it alone.
  const S_STEP steps[] = {{kRight, 7, 0}, {kRight, 14, 7}, {kRight, 19, 12}, {kLeft, 12, 12}, {kLeft, 5, 5}};
  for (const S_STEP& s : steps) {
    input.Press(0, s.button);
    cursor = PageCursorByPad(0, cursor, 20, 8, &first, &bar, 1, &direction);
    EXPECT_EQ(cursor, s.cursor);
    EXPECT_EQ(first, s.first);
    EXPECT_EQ(bar.position, static_cast<i32>(s.cursor));
  }
  EXPECT_EQ(direction, 1u);
  // Five moves play five sounds, including the one shortened by the end of the list.
  EXPECT_EQ(sound.Take().size(), 5u);
  // Up or down held, no items, or a page of 0: unchanged.
  input.pads[0] = S_UI_PAD{kRight | kDown, kRight, kRight, {}};
  EXPECT_EQ(PageCursorByPad(0, 5, 20, 8, &first, nullptr, 1, nullptr), 5u);
  input.Press(0, kRight);
  EXPECT_EQ(PageCursorByPad(0, 5, 0, 8, &first, nullptr, 1, nullptr), 5u);
  EXPECT_EQ(PageCursorByPad(0, 5, 20, 0, &first, nullptr, 1, nullptr), 5u);
}

// A cursor object moved by its own pad.
class CBareCursor : public CMenuCursor {};

TEST_F(CursorTest, ACursorObjectMovesByItsPadWhileOpening) {
  CBareCursor c;
  // Pad 1, three items, opening at once, on the left and right axis.
  c.SetRange(1, 3, 3, 0, 1, 1);
  EXPECT_TRUE(c.IsOpening());
  input.Press(1, kLeft);
  // Step calls Update in the opening state too, whereas UpdateInput would wait for the open state.
  // That is why the cursor already moves here, wrapping from 0 to 2.
  c.Step(1.0f);
  EXPECT_EQ(c.cursor, 2u);
  EXPECT_TRUE(c.IsOpening());
  input.Press(1, kUp);  // the other axis
  c.Step(1.0f);
  EXPECT_EQ(c.cursor, 2u);

  CMenuScrollBar bar;
  u32 first = 99;
  // Row 9 in a page of 5 needs a first row of 9 - 5 + 1 = 5, which overwrites the 99 put there
  // beforehand.
  c.SetRangeWithScroll(0, 12, 5, 9, &bar, &first, 1, 0);
  EXPECT_EQ(first, 5u);
  EXPECT_TRUE(bar.IsOpening());
  EXPECT_EQ(bar.position, 9);
  EXPECT_EQ(bar.origin[0], 390.0f);
  // Four items fit in a page of five, so the first row returns to 0 and the bar opened by the
  // previous call is hidden.
  c.SetRangeWithScroll(0, 4, 5, 2, &bar, &first, 1, 0);
  EXPECT_EQ(first, 0u);
  EXPECT_TRUE(bar.IsHidden());
}

// An item set of n items whose transitions run item 0 (opening) and item 1
// (closing) for 0.15 s.
class CTimedSet : public CMenuItemSet {
 public:
  explicit CTimedSet(i32 n) : m_count(n) {}
  // At 60 units a second, 0.15 s is nine steps of 1.0.
  void StartTransition(u32 n) override { SetItemTimer(n, 0.15f); }
  i32 GetCount() const override { return m_count; }
  u32 Update(f32) override { return 0; }
  void Draw(u32) override {}

 private:
  i32 m_count;
};

TEST_F(CursorTest, ItemTimersRunOutAndSetTheirBit) {
  // Forty items are more than the mask has bits, so items 33 and 1 share one.
  CTimedSet set(40);
  ASSERT_TRUE(set.Init(&heap));
  set.Show();
  // 0.05 s is three steps of 1/60 s: still running after two, expired on the third.
  set.SetItemTimer(33, 0.05f);
  for (int i = 0; i < 2; ++i) set.Step(1.0f);
  EXPECT_TRUE(set.IsItemRunning(33));
  set.Step(1.0f);
  EXPECT_TRUE(set.IsItemExpired(33));
  EXPECT_TRUE(set.IsItemExpired(1));  // the same bit
  // 33 mod 32 is 1, and 1 << 1 is 2.
  EXPECT_EQ(set.expiredMask, 2u);
  EXPECT_FALSE(set.IsItemRunning(33));
  set.Step(1.0f);
  // An expired bit lasts for a single step, so a caller has to test it before stepping again.
  EXPECT_EQ(set.expiredMask, 0u);

  set.StartTransition(0);
  int steps = 0;
  // The limit of 20 ends the loop even if the bit never appears.
  while (!set.IsItemExpired(0) && steps < 20) {
    set.Step(1.0f);
    ++steps;
  }
  EXPECT_EQ(steps, 9);
  set.SetItemTimer(2, 1.0f);
  set.Step(6.0f);  // 0.1 s
  // 0.1 s of a 0.5 s ramp is 0.2. With a delay of 0.2 s the same moment still gives 0, and item 40
  // lies past the last index, 39.
  EXPECT_FLOAT_EQ(set.GetItemProgress(2, 1.0f, 0.0f, 0.5f), 0.2f);
  EXPECT_EQ(set.GetItemProgress(2, 1.0f, 0.2f, 0.5f), 0.0f);
  EXPECT_EQ(set.GetItemProgress(40, 1.0f, 0.0f, 0.5f), 0.0f);
  set.ResetItemTimer(2);
  EXPECT_FALSE(set.IsItemRunning(2));
  set.Hide();
  set.SetItemTimer(3, 1.0f);
  // Sixty units are a full second and would have used up item 3's timer.
  EXPECT_EQ(set.Step(60.0f), 0u);
  EXPECT_TRUE(set.IsItemRunning(3));  // hidden: nothing moves
  set.Term(&heap);

  CTimedSet none(0);
  // No items is a success without an array, unlike the failed allocation below, which makes Init
  // return false.
  ASSERT_TRUE(none.Init(&heap));
  EXPECT_EQ(none.timers, nullptr);
  heap.SetFailAllocations(true);
  CTimedSet failing(3);
  EXPECT_FALSE(failing.Init(&heap));
  heap.SetFailAllocations(false);
}

TEST_F(CursorTest, TheScrollBarKeepsItsWindowAroundThePosition) {
  CMenuScrollBar bar;
  // Everything fits, so the call hides the bar and keeps the earlier wrap and style instead of
  // taking 0 and 1.
  bar.SetRange(5, 5, 0, 1);
  EXPECT_TRUE(bar.IsHidden());
  EXPECT_EQ(bar.wrap, 1u);  // not stored
  EXPECT_EQ(bar.style, 0u);

  struct S_CASE {
    u32 wrap;
    i32 from;
    bool forward;
    i32 position, first, last;
  };
  // Ten rows in a window of four: at 9 the window is 6-9, at 0 it is 0-3, and wrap decides whether
  // a step past either end crosses over.
  const S_CASE cases[] = {
      {0, 9, true, 9, 6, 9},
      {1, 9, true, 0, 0, 3},
      {1, 0, false, 9, 6, 9},
      {0, 0, false, 0, 0, 3},
  };
  for (const S_CASE& c : cases) {
    bar.SetRange(10, 4, c.wrap, 0);
    EXPECT_TRUE(bar.IsOpening());
    bar.SetPosition(c.from);
    if (c.forward)
      bar.StepForward();
    else
      bar.StepBack();
    EXPECT_EQ(bar.position, c.position);
    EXPECT_EQ(bar.firstVisible, c.first);
    EXPECT_EQ(bar.lastVisible, c.last);
  }
  bar.SetRange(10, 4, 0, 0);
  bar.SetPosition(2);
  // A top of 8 would leave position 2 above the window, so it is held at 2 and the window becomes
  // 2-5.
  bar.SetTop(8);
  EXPECT_EQ(bar.firstVisible, 2);
  EXPECT_EQ(bar.lastVisible, 5);
  // One below and one past the valid range 0-9; both calls must leave position and window alone.
  for (i32 n : {-1, 10}) {
    bar.SetPosition(n);
    bar.SetTop(n);
  }
  EXPECT_EQ(bar.position, 2);
  EXPECT_EQ(bar.firstVisible, 2);

  u32 row = 9, first = 9;
  bar.SetRange(10, 5, 1, 0);
  // The second argument is the wanted row in the window: entry 2 gives first 0 and row 2, entry 10
  // of 20 gives first 8 and row 2.
  bar.SeekCentred(2, 2, &row, &first);
  EXPECT_EQ(first, 0u);
  EXPECT_EQ(row, 2u);
  EXPECT_EQ(bar.position, 2);
  bar.SetRange(20, 5, 1, 0);
  bar.SeekCentred(10, 2, &row, &first);
  EXPECT_EQ(first, 8u);
  EXPECT_EQ(row, 2u);
  EXPECT_EQ(bar.position, 10);
  EXPECT_EQ(bar.firstVisible, 8);
  EXPECT_EQ(bar.lastVisible, 12);
  bar.SeekCentred(0xFFFFFFFF, 2, &row, &first);  // past the list: nothing
  EXPECT_EQ(bar.position, 10);

  // Update ends the transitions.
  bar.Step(9.0f);
  EXPECT_TRUE(bar.IsOpen());
  bar.Close();
  bar.Step(9.0f);
  EXPECT_TRUE(bar.IsHidden());
}

class ScrollBarDrawTest : public talv::testing::UiTest {
 protected:
  // The resource group is global, so the sheet loaded by the test is released here rather than
  // left behind.
  void ReleaseUiObjects() override { g_UiResourceGroups[1].Unload(); }
};

TEST_F(ScrollBarDrawTest, TheThumbKeepsItsSpriteHeightAndRunsTheTrack) {
  files.Set(17217, talv::fixtures::WriteSheetFile(4, true));
  S_UI_GROUP_FILE f;
  f.fileId = 17217;
  f.spriteCount = 231;
  f.compressed = 1;
  ASSERT_TRUE(g_UiResourceGroups[1].Load(&f, 1, nullptr));
  ASSERT_TRUE(g_UiResourceGroups[1].Poll());
  CMenuScrollBar bar;
  const f32 origin[2] = {100, 200}, size[2] = {24, 300};
  bar.SetGeometry(origin, size, 100, 5, 0, 0);
  bar.Show();
  // Position 99 puts the window at 95-99.
  for (const auto& [position, y] : {std::pair{0, 200.0f}, {99, 452.0f}}) {
    bar.SetPosition(position);
    BeginCapture();
    bar.Render(6);
    Draw2DFlushLayers(device);
    const std::vector<S_CAPTURED_QUAD> q = AllQuads(EndCapture());
    ASSERT_EQ(q.size(), 6u);  // track and thumb in three parts each
    EXPECT_EQ(q[0].Top(), 200);
    EXPECT_EQ(q[2].Bottom(), 500);
    EXPECT_NEAR(q[3].Top(), y, 1e-3) << position;
    EXPECT_NEAR(q[5].Bottom(), y + 48, 1e-3) << position;
  }
  // The plain bar: two rectangles; nothing when everything fits.
  bar.SetGeometry(origin, size, 10, 4, 0, 1);
  bar.Show();
  BeginCapture();
  bar.Render(6);
  // Both renders fall in one capture, so a total of two quads shows that the second added none.
  bar.count = 0;
  bar.Render(6);
  Draw2DFlushLayers(device);
  EXPECT_EQ(AllQuads(EndCapture()).size(), 2u);
}

}  // namespace
