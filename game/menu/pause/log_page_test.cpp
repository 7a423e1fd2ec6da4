// The message log page over the progress data's ring: newest first from the
// ring index back, the bar and arrows from five records, the row headers by
// kind, texts that fill their field, and the one-press close of everything.
#include "game/menu/pause/log_page.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "game/menu/options/options_test_support.h"
#include "game/ui/menu/menu_scroll_bar.h"
#include "game/ui/parts/caption_bar.h"
#include "game/ui/parts/parts_test_support.h"
#include "game/ui/parts/saving_indicator.h"
#include "tools/testing/failing_allocator.h"

namespace talv::testing {
namespace {

// Starts each test with an empty ring, a caption bar and a banner, and offers helpers that fill
// the ring, open a page and count what it draws.
class LogPageTest : public OptionsTest {
 protected:
  void SetUp() override {
    OptionsTest::SetUp();
    // A failed ASSERT in the base only leaves the base's function, so it has to be checked here
    // before going on.
    if (HasFatalFailure()) return;
    // Each text spells its own list and entry, so a printed string shows which one was looked up.
    // Person 5 is named by entry 9, hence "t0.9" in the header test.
    mainText = [](u32 list, u32 entry) { return "t" + std::to_string(list) + "." + std::to_string(entry); };
    NamePerson(5, 9);
    LoadGameData();
    g_ProgressData.Reset();
    ASSERT_TRUE(CCaptionBar::Create(nullptr));
    ASSERT_TRUE(CMenuBanner::Create(nullptr));
  }
  void ReleaseMenuObjects() override {
    OptionsTest::ReleaseMenuObjects();
    CMenuBanner::Destroy(nullptr);
    CCaptionBar::Destroy(nullptr);
    g_ProgressData.Reset();
  }
  // Lays a record out as CLogRow reads it: person at 0, kind at 4, text from 8. Longer texts are
  // cut, and one that fills the field has no terminator.
  static void Push(u32 person, u8 kind, const std::string& text) {
    u8 record[kLogRecordSize] = {};
    std::memcpy(record, &person, 4);
    record[4] = kind;
    std::memcpy(record + 8, text.data(), std::min<size_t>(text.size(), kLogRecordSize - 8));
    g_ProgressData.PushLogEntry(record);
  }
  // Messages 1 to n, each naming its number as the speaker.
  static void PushMessages(u32 n) {
    for (u32 i = 1; i <= n; ++i) Push(i, 1, "message" + std::to_string(i));
  }
  CLogPage* MakeOpen() {
    auto* page = static_cast<CLogPage*>(Own(CreateLogPage(&mainHeap)));
    if (page) OpenPage(page);
    return page;
  }
  static std::vector<u32> Persons(const CLogPage& page) {
    std::vector<u32> out;
    for (u32 i = 0; i < page.rowCount; ++i) out.push_back(page.rows[i]->Person());
    return out;
  }
  // Steps until a result comes; 0 after 60 steps means the object never finished closing.
  u32 RunToClose(CMenuObject* object) {
    for (int i = 0; i < 60; ++i)
      if (const u32 r = object->Step(1.0f)) return r;
    return 0;
  }
  // 10 x up arrows + down arrows.
  u32 Arrows(CLogPage* page) {
    const auto quads = Drawn([&] { page->cursor->Render(7); });
    // Packs both counts in one number: 1 is down only, 10 up only, 11 both.
    return static_cast<u32>(SpritesOf(quads, 26).size() * 10 + SpritesOf(quads, 23).size());
  }
  // Glyphs printed in the header band of row n.
  u32 HeaderGlyphs(CLogPage* page, u32 n) {
    NewFrame();
    page->rows[n]->Render(7);
    u32 count = 0;
    for (const S_PRINTED_GLYPH& g : PrintedGlyphs())
      if (g.rect[1] < page->rows[n]->position[1] + 70) ++count;
    return count;
  }
};

TEST_F(LogPageTest, RowsRunFromTheNewestBackAlongTheRing) {
  struct SCase {
    const char* what;
    u32 messages;
    std::vector<u32> persons;
  };
  std::vector<u32> from53;
  // The ring holds 50, so pushes 51 to 53 overwrite messages 1 to 3 and the oldest left is 4.
  for (u32 i = 53; i >= 4; --i) from53.push_back(i);
  const SCase cases[] = {
      {"53 messages: the 53rd down to the 4th", 53, from53},
      {"3 messages stop at the first empty record", 3, {3, 2, 1}},
      {"none: no rows", 0, {}},
  };
  for (const SCase& c : cases) {
    SCOPED_TRACE(c.what);
    g_ProgressData.Reset();
    PushMessages(c.messages);
    auto* page = static_cast<CLogPage*>(Own(CreateLogPage(&mainHeap)));
    ASSERT_NE(page, nullptr);
    EXPECT_EQ(Persons(*page), c.persons);
  }
  // A saved index past 49 is taken modulo 50.
  g_ProgressData.Reset();
  PushMessages(3);
  // 100 is two whole turns of the ring, so the same record stays newest; even 49 + 100 fits in a
  // u8.
  g_ProgressData.m_logIndex = static_cast<u8>(g_ProgressData.m_logIndex + 100);
  auto* page = static_cast<CLogPage*>(Own(CreateLogPage(&mainHeap)));
  ASSERT_NE(page, nullptr);
  EXPECT_EQ(Persons(*page), (std::vector<u32>{3, 2, 1}));
}

TEST_F(LogPageTest, AnEmptyRingOpensWithNothingAndCancelStillReturns) {
  // With no rows the window stays at -1, so this also covers drawing and closing without a layout.
  CLogPage* page = MakeOpen();
  ASSERT_NE(page, nullptr);
  EXPECT_EQ(page->rowCount, 0u);
  EXPECT_EQ(page->captionMessage, 84u);
  EXPECT_EQ(page->iconGroup, 30);
  const auto quads = Drawn([&] { page->Render(7); });
  EXPECT_TRUE(SpritesOf(quads, 26).empty());
  EXPECT_TRUE(SpritesOf(quads, 23).empty());
  EXPECT_TRUE(page->cursor->bar->IsHidden());
  (void)Tap(page, kCancel);
  EXPECT_EQ(RunToClose(page), 2u);
}

TEST_F(LogPageTest, BarAndArrowsOnlyFromFiveRecords) {
  // Four records fill the window exactly, the last count that needs no scrolling.
  PushMessages(4);
  CLogPage* four = MakeOpen();
  ASSERT_NE(four, nullptr);
  EXPECT_TRUE(four->cursor->bar->IsHidden());
  EXPECT_EQ(Arrows(four), 0u);

  g_ProgressData.Reset();
  PushMessages(5);
  CLogPage* page = MakeOpen();
  ASSERT_NE(page, nullptr);
  EXPECT_FALSE(page->cursor->bar->IsHidden());
  EXPECT_EQ(Arrows(page), 1u) << "at the top: the down arrow only";
  // Expected places are written out from the cursor's rectangle at 564, 228 and the row step of
  // 168.
  EXPECT_EQ(page->rows[0]->position[0], 564.0f - 75.0f);
  EXPECT_EQ(page->rows[3]->position[1], 228.0f + 3 * 168.0f);

  // The first three presses stay inside window 0 to 3; the fourth reaches row 4 and shifts it to 1
  // to 4.
  for (int i = 0; i < 4; ++i) (void)Tap(page, kUiButtonDown);
  EXPECT_EQ(page->cursor->cursor, 4u);
  EXPECT_EQ(page->firstVisible, 1);
  EXPECT_EQ(page->lastVisible, 4);
  EXPECT_EQ(page->rows[4]->position[1], 228.0f + 3 * 168.0f);
  EXPECT_EQ(page->rows[1]->position[1], 228.0f);
  EXPECT_EQ(Arrows(page), 10u) << "at the bottom: the up arrow only";
  (void)Tap(page, kUiButtonDown);
  EXPECT_EQ(page->cursor->cursor, 0u) << "a fresh press at the end wraps";
  // The cursor went from 4 to 0, which the page treats as a move up, so the window starts at the
  // top again.
  EXPECT_EQ(page->firstVisible, 0);
}

TEST_F(LogPageTest, HeadersByKind) {
  // Pushed oldest first, so the last push is row 0.
  Push(5, 0, "named");              // row 4: the speaker's name
  Push(CLogRow::kNoPerson, 0, "x");  // row 3: nobody
  Push(5, 1, "label a");            // row 2
  Push(5, 2, "label b");            // row 1
  Push(5, 7, "other kind");         // row 0: no header of its own
  CLogPage* page = MakeOpen();
  ASSERT_NE(page, nullptr);
  // Row 4 gets its place only when the window reaches it, and HeaderGlyphs compares against that
  // place.
  for (u32 i = 0; i < 4; ++i) (void)Tap(page, kUiButtonDown);
  EXPECT_EQ(HeaderGlyphs(page, 0), 0u);
  EXPECT_EQ(HeaderGlyphs(page, 1), std::string("m6.399").size());
  EXPECT_EQ(HeaderGlyphs(page, 2), std::string("m6.398").size());
  EXPECT_EQ(HeaderGlyphs(page, 3), 0u) << "person 1934: no header";
  EXPECT_EQ(HeaderGlyphs(page, 4), std::string("t0.9").size());
}

TEST_F(LogPageTest, ATextFillingItsFieldEndsThereAndLongTextsShrink) {
  // No zero byte is left in the field, so the end of the string must come from CopyText itself.
  Push(5, 1, std::string(kLogRecordSize - 8, 'w'));
  auto* page = static_cast<CLogPage*>(Own(CreateLogPage(&mainHeap)));
  ASSERT_NE(page, nullptr);
  char text[kLogRecordSize - CLogRow::kTextOffset + 1];
  page->rows[0]->CopyText(text);
  EXPECT_EQ(std::strlen(text), kLogRecordSize - 8);

  g_TextPrinter.ResetStyle();
  // Set by hand because FitTextSize measures with the printer's current style, and Draw, which
  // normally sets it, has not run yet.
  g_TextPrinter.wrapWidth = 864;
  EXPECT_EQ(CLogRow::FitTextSize("short"), 24.0f);
  std::string longText;
  // 200 characters with a space after every fourth, so there are places to wrap.
  for (int i = 0; i < 40; ++i) longText += "wwww ";
  const f32 size = CLogRow::FitTextSize(longText.c_str());
  EXPECT_LT(size, 24.0f);
  u32 lines = 0;
  // Measures again at the size FitTextSize left in the printer, checking the promise of fewer than
  // four lines.
  g_TextPrinter.MeasureF(longText.c_str(), nullptr, nullptr, &lines, 1);
  EXPECT_LT(lines, 4u);
  g_TextPrinter.ResetStyle();
  // Draws the unterminated record through the whole page as well, not just through CopyText.
  OpenPage(page);
  (void)Drawn([&] { page->Render(7); });
}

TEST_F(LogPageTest, OneCancelClosesEverythingInTheSameFrame) {
  PushMessages(6);
  CLogPage* page = MakeOpen();
  ASSERT_NE(page, nullptr);
  // The page does not open these two itself. They are opened and stepped first so that the closing
  // seen below can only come from the cancel.
  g_pCaptionBar->Open();
  g_pMenuBanner->Open();
  for (int i = 0; i < 30; ++i) {
    (void)g_pCaptionBar->Step(1.0f);
    (void)g_pMenuBanner->Step(1.0f);
  }
  // The press only starts the closing; the result 2 comes when the animation has ended, which
  // RunToClose waits for below.
  EXPECT_EQ(Tap(page, kCancel), 0u);
  EXPECT_EQ(sound.Take(), (std::vector<u32>{2, 2})) << "the page's and the cursor's";
  EXPECT_TRUE(page->IsClosing());
  EXPECT_TRUE(page->cursor->IsClosing());
  EXPECT_TRUE(page->cursor->bar->IsClosing());
  EXPECT_TRUE(g_pCaptionBar->IsClosing());
  EXPECT_TRUE(g_pMenuBanner->IsClosing());
  for (u32 i = 0; i < page->rowCount; ++i) EXPECT_TRUE(page->rows[i]->IsClosing()) << i;
  EXPECT_EQ(RunToClose(page), 2u);
  EXPECT_TRUE(page->IsHidden());
  EXPECT_TRUE(page->cursor->IsHidden());
}

TEST_F(LogPageTest, MakingFailsCleanlyWhenMemoryRunsOut) {
  PushMessages(7);
  const u64 used = mainHeap.GetUsedSize();
  bool made = false;
  // Raises the budget until the page can be made, so that failure strikes at a different point of
  // the making each time.
  for (i64 budget = 0; budget < 40 && !made; ++budget) {
    CFailingAllocator failing(&mainHeap, budget);
    CMenuWindow* page = CreateLogPage(&failing);
    made = page != nullptr;
    CMenuObject::Destroy(&failing, page);
    // Holds for failed and successful turns alike: cursor, rows and page must all have been given
    // back.
    EXPECT_EQ(mainHeap.GetUsedSize(), used) << budget;
  }
  // Without this, 40 failing turns would pass and the successful path would go untested.
  EXPECT_TRUE(made);
}

// A page with the shared input and teardown of two parts.
class CSharedInputPage : public CMenuWindow {
 public:
  bool OnInit(orgl::IMemoryAllocator* allocator) override {
    first = CreateLogCursor(allocator);
    second = CMenuObject::Create<CLogRow>(allocator);
    // Either part may be missing here, so the teardown has to cope with a half made page.
    return first && second;
  }
  void OnTerm(orgl::IMemoryAllocator* allocator) override { DestroyPageParts(allocator, first, second); }
  void UpdateInput(f32) override { (void)ClosePageOnCancel(this); }
  CLogCursor* first = nullptr;
  CLogRow* second = nullptr;
};

TEST_F(LogPageTest, TheSharedPageInputClosesWithTwoAndTheTeardownFreesBothParts) {
  const u64 used = mainHeap.GetUsedSize();
  CSharedInputPage* page = CMenuObject::Create<CSharedInputPage>(&mainHeap);
  ASSERT_NE(page, nullptr);
  // Neither part is registered as a child, so the result can only come from the page's own input.
  OpenPage(page);
  (void)Tap(page, kUiButtonDown);
  EXPECT_TRUE(page->IsOpen()) << "only cancel";
  (void)Tap(page, kCancel);
  EXPECT_EQ(sound.Take(), (std::vector<u32>{2}));
  EXPECT_EQ(RunToClose(page), 2u);
  // Term runs apart from Delete so that the two pointers can be read while the page's memory still
  // exists.
  page->Term(&mainHeap);
  EXPECT_EQ(page->first, nullptr);
  EXPECT_EQ(page->second, nullptr);
  CMenuObject::Delete(&mainHeap, page);
  EXPECT_EQ(mainHeap.GetUsedSize(), used);
}

}  // namespace
}  // namespace talv::testing
