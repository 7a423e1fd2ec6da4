// The person gauge page over the relation records: who is listed and in what
// order, the empty page, the item rows' hiding, and the gauge panel's fill
// with its ticking sound.
#include "game/menu/pause/person_gauge_page.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <vector>

#include "game/data/world_state.h"
#include "game/menu/common/chara_list.h"
#include "game/menu/options/options_test_support.h"
#include "game/ui/parts/common_parts.h"
#include "game/ui/parts/parts_test_support.h"
#include "tools/testing/failing_allocator.h"

namespace talv::testing {
namespace {

// Resets the world state both before a test and on release, so relation records set by one test do
// not reach another.
class PersonGaugePageTest : public OptionsTest {
 protected:
  void SetUp() override {
    OptionsTest::SetUp();
    if (HasFatalFailure()) return;
    g_WorldStateData.Reset();
  }
  void ReleaseMenuObjects() override {
    OptionsTest::ReleaseMenuObjects();
    g_WorldStateData.Reset();
  }
  // Overwrites both value and flags. Without bit 16 in the flags the person stays off the page.
  static void Relation(u32 n, u16 value, u8 flags) {
    g_WorldStateData.GetPerson(n)->friendship = value;
    g_WorldStateData.GetPerson(n)->flags = flags;
  }
  // Patches the table's file image, where records are 48 bytes long and fields 2 bytes wide: field
  // 7 of record 0 is at byte 14, and field 6 of record 1 at byte 60. The loaded table does not
  // follow until MakeOpen reloads it.
  void IndexField(u32 n, u32 field, u16 v) { PutField<u16>(File(kPersonIndexFile), 48 * n + 2 * field, v); }
  // Reloads the index table before the page is made, so set persons and fields before calling
  // this. The result can be null, hence the check in each caller.
  CPersonGaugePage* MakeOpen() {
    g_PersonIndexTable.Unload();
    EXPECT_TRUE(g_PersonIndexTable.Load());
    auto* page = static_cast<CPersonGaugePage*>(Own(CreatePersonGaugePage(&mainHeap)));
    if (page) OpenPage(page);
    return page;
  }
  static std::vector<i32> Records(const CPersonGaugePage& page) {
    std::vector<i32> out;
    for (u32 i = 0; i < page.list->count; ++i) out.push_back(page.list->rows[i].personRecord);
    return out;
  }
};

// Records 1 and 4 hold playable ids (5 and 1439), records 0 and 2 do not, and record 3 is playable
// but lacks the listed bit. The order of the two playable rows is left open; only the last two
// rows are fixed.
TEST_F(PersonGaugePageTest, PlayablePersonsComeFirstThenTheOthersInRecordOrder) {
  SetPersonIndex(0, 200);
  SetPersonIndex(1, 5);
  SetPersonIndex(2, 300);
  SetPersonIndex(3, 7);
  SetPersonIndex(4, 1439);
  Relation(0, 10, 16);
  Relation(1, 20, 16);
  Relation(2, 30, 16);
  Relation(3, 40, 0);  // not listed
  Relation(4, 50, 16);
  CPersonGaugePage* page = MakeOpen();
  ASSERT_NE(page, nullptr);
  const std::vector<i32> records = Records(*page);
  ASSERT_EQ(records.size(), 4u);  // persons 5 and 1439 as charas, then records 0 and 2
  EXPECT_EQ(std::vector<i32>(records.end() - 2, records.end()), (std::vector<i32>{0, 2}));
  EXPECT_EQ(std::count(records.begin(), records.end(), 3), 0);
  EXPECT_EQ(page->panel->person, records[0]);
  Tap(page, kCancel);
  EXPECT_EQ(sound.Take(), (std::vector<u32>{kSeCancel}));
}

// Flags 2 reveal the type without listing the person, so the record exists and the page must still
// come out empty. Frame 63 is the first thing the panel draws, so its absence shows that the panel
// was left out.
TEST_F(PersonGaugePageTest, WithNobodyListedOnlyTheEmptyTextShows) {
  SetPersonIndex(0, 200);
  Relation(0, 10, 2);
  CPersonGaugePage* page = MakeOpen();
  ASSERT_NE(page, nullptr);
  EXPECT_EQ(page->list->count, 0u);
  const auto quads = Drawn([&] { page->Render(7); });
  EXPECT_TRUE(SpritesOf(quads, 63).empty());
  EXPECT_FALSE(PrintedGlyphs().empty());
}

// 285 is the last item that still gets its row and 286 the first that hides it; 999 stands for
// values far beyond the limit.
TEST_F(PersonGaugePageTest, AnItemPastTheTableHidesBothItemRowsAndTheSecondSeparator) {
  SetPersonIndex(0, 200);
  Relation(0, 500, 16 | 2 | 1);
  struct Case {
    u16 item;
    u32 separators;
  } const cases[] = {{285, 2}, {286, 1}, {999, 1}};
  for (const Case& c : cases) {
    IndexField(0, 7, c.item);
    CPersonGaugePage* page = MakeOpen();
    ASSERT_NE(page, nullptr);
    (void)Run(page, 20);
    // Separators are the panel's 12-px-high bars: at 162 and at 264 from its top.
    u32 bands = 0;
    bool first = false, second = false;
    for (const S_CAPTURED_QUAD& q : Drawn([&] { page->panel->Render(7); })) {
      // Bars are recognised by height, with half a pixel of tolerance. The panel's top is at 300,
      // so their tops are expected at 462 and 564; that only holds after the opening slide, which
      // is why the page runs 20 steps first.
      if (q.Bottom() - q.Top() > 12.5f || q.Bottom() - q.Top() < 11.5f) continue;
      first = first || std::abs(q.Top() - (300 + 162)) < 0.5f;
      second = second || std::abs(q.Top() - (300 + 264)) < 0.5f;
    }
    bands = (first ? 1 : 0) + (second ? 1 : 0);
    EXPECT_EQ(bands, c.separators) << c.item;
  }
}

// The gauge's frame is sprite 46 of the HUD sheet 17220 over the gauge's
// 204 x 72 box, drawn only while the battle's HUD group holds that sheet.
TEST_F(PersonGaugePageTest, TheGaugeFrameIsTheHudSheetsSprite46WhileTheHudGroupHoldsIt) {
  SetPersonIndex(0, 200);
  Relation(0, 500, 16);
  const auto frameParts = [&](CPersonGaugePage* page) {
    std::vector<S_CAPTURED_QUAD> out;
    for (const S_CAPTURED_QUAD& q : Drawn([&] { page->panel->Render(7); }))
      if (ShowsPartOf(q, 46, 17220)) out.push_back(q);
    return out;
  };
  // The group is unloaded first so that the same page can be drawn without the sheet and then with
  // it; the frame is looked up at each draw, so no reopening is needed.
  g_UiResourceGroups[2].Unload();
  CPersonGaugePage* page = MakeOpen();
  ASSERT_NE(page, nullptr);
  (void)Run(page, 20);
  EXPECT_TRUE(frameParts(page).empty()) << "no HUD group, no frame";

  LoadGroup(2, 17220, 57);
  const std::vector<S_CAPTURED_QUAD> parts = frameParts(page);
  ASSERT_EQ(parts.size(), 3u) << "three slices";
  f32 left = 1e9f, right = -1e9f;
  for (const S_CAPTURED_QUAD& q : parts) {
    // The slices are measured together: their outer edges must span 984 + 510 = 1494 to 984 + 714
    // = 1698, the full 204 pixels.
    left = std::min(left, q.Left());
    right = std::max(right, q.Right());
    EXPECT_NEAR(q.Top(), 300 + 32, 0.5f);
    EXPECT_NEAR(q.Bottom(), 300 + 104, 0.5f);
  }
  EXPECT_NEAR(left, 984 + 510, 0.5f);
  EXPECT_NEAR(right, 984 + 714, 0.5f);
}

// The cases cover the lower limit (20 / 4 = 5, raised to 8), the upper one (250, cut to 60), the
// range between (200 / 4 = 50), no gain at all, and a stored 4000 that counts as 1000.
TEST_F(PersonGaugePageTest, AFillLastsEightFramesForSmallStepsAndAtMostSixtyWithATickEveryFourFrames) {
  SetPersonIndex(0, 200);
  struct Case {
    u16 from, to;
    int frames;
  } const cases[] = {{0, 20, 8}, {0, 1000, 60}, {0, 200, 50}, {300, 300, 0}, {0, 4000, 60}};
  for (const Case& c : cases) {
    Relation(0, c.to, 16);
    CPersonGaugePanel* panel = Own(CreatePersonGaugePanel(&mainHeap));
    ASSERT_NE(panel, nullptr);
    panel->SetPerson(0);
    panel->StartFill(c.from);
    // Set last, because SetPerson clears it; without it the value would stay at the start and the
    // loop would run to its limit of 200.
    panel->animate = 1;
    sound.Take();
    int frames = 0;
    while (!panel->IsFilled() && frames < 200) {
      (void)panel->Step(1.0f);
      ++frames;
    }
    EXPECT_EQ(frames, c.frames) << c.from << " to " << c.to;
    EXPECT_LE(panel->shownValue, 1000.0f);
    const std::vector<u32> ticks = sound.Take();
    // Integer division gives the whole ticks: 50 frames make 12, with the last two frames silent.
    EXPECT_EQ(ticks.size(), static_cast<size_t>(c.frames / 4)) << c.to;
    for (u32 s : ticks) EXPECT_EQ(s, CPersonGaugePanel::kTickSound);
  }
}

// Raises the allocation budget step by step so that creation is cut off at successive points.
// After each round the heap must be back at its starting size, whether the page was made or not.
// The final check makes sure that the budgets tried include one that is large enough.
TEST_F(PersonGaugePageTest, MakingFailsCleanlyWhenMemoryRunsOut) {
  const u64 used = mainHeap.GetUsedSize();
  bool made = false;
  for (i64 budget = 0; budget < 20 && !made; ++budget) {
    CFailingAllocator failing(&mainHeap, budget);
    CMenuWindow* page = CreatePersonGaugePage(&failing);
    made = page != nullptr;
    CMenuObject::Destroy(&failing, page);
    EXPECT_EQ(mainHeap.GetUsedSize(), used) << budget;
  }
  EXPECT_TRUE(made);
}

}  // namespace
}  // namespace talv::testing
