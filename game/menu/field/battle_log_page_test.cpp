/*
 * Tests the message log page by writing messages to a ring, loading the ring's bytes and write
 * index into the fake battle, and then making the page. That order matters, because the page takes
 * its entries from the battle as it is made. Taps and steps then drive the page, and the checks
 * read its public fields, the sprites and glyphs it drew, the sounds it played and the markers it
 * put on the map.
 */
#include "game/menu/field/battle_log_page.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <utility>
#include <vector>

#include "game/menu/field/field_test_support.h"
#include "game/menu/field/map_panel.h"
#include "game/ui/menu/menu_scroll_bar.h"
#include "tools/fixtures/battle_log.h"

namespace talv::testing {
namespace {

// The ring and the map panel last for the whole test. A test that builds a second log therefore
// resets `ring` itself, or the new messages join the old ones.
class BattleLogTest : public FieldMenuTest {
 protected:
  void SetUp() override {
    FieldMenuTest::SetUp();
    // A fatal assertion in the base set-up leaves only that function, so without this check the
    // rest would run on a half-built fixture.
    if (HasFatalFailure()) return;
    LoadWar();
    mapPanel = Own(CreateMenuMapPanel(&mainHeap));
  }
  // Messages 1 to n, each naming its number in the person field and text.
  void WriteMessages(u32 n, u32 kind = 1) {
    for (u32 i = 1; i <= n; ++i) {
      fixtures::LogMessage m;
      m.person = static_cast<i32>(i);
      m.kind = static_cast<u8>(kind);
      m.time = static_cast<i16>(i);
      m.text = "message" + std::to_string(i);
      ring.Write(m);
    }
    // The write index travels with the bytes because the bytes alone do not tell which slot is
    // newest once the ring has wrapped.
    menuBattle.LoadLog(ring.bytes, ring.writeIndex);
  }
  CBattleLogPage* Make() {
    auto* page = static_cast<CBattleLogPage*>(Own(CreateBattleLogPage(&mainHeap)));
    // Creation gives null when the battle has no log; the tests that need a page assert on the
    // pointer they get back.
    if (page) page->SetMapPanel(mapPanel);
    return page;
  }
  CBattleLogPage* MakeOpen() {
    CBattleLogPage* page = Make();
    if (page) OpenPage(page);
    return page;
  }
  static std::vector<i32> Persons(const CBattleLogPage& page) {
    std::vector<i32> out;
    for (u32 i = 0; i < page.entryCount; ++i) out.push_back(page.entries[i]->entry.person);
    return out;
  }
  // Counts down with both ends included: Range(53, 4) is 53, 52 and so on to 4, fifty values or
  // one full ring.
  static std::vector<i32> Range(i32 from, i32 downTo) {
    std::vector<i32> out;
    for (i32 i = from; i >= downTo; --i) out.push_back(i);
    return out;
  }
  u32 Arrows(CBattleLogPage* page) {
    const auto quads = Drawn([&] { page->cursor->Render(7); });
    // Packs two counts into one number: sprites 26 (up) as tens, sprites 23 (down) as ones. So 10
    // is the up arrow alone, 1 the down arrow alone, and 11 both.
    return static_cast<u32>(SpritesOf(quads, 26).size() * 10 + SpritesOf(quads, 23).size());
  }

  fixtures::LogRing ring;
  CMenuMapPanel* mapPanel = nullptr;
};

TEST_F(BattleLogTest, EntriesRunFromTheNewestBackAlongTheRing) {
  struct SCase {
    const char* what;
    u32 messages;
    i32 writeIndexOverride;  // -1: the ring's own
    std::vector<i32> persons;
  };
  // The ring has 50 slots, so messages 51 to 53 take the places of 1 to 3 and 53 to 4 remain. An
  // index of 103 comes down to 103 % 50 = 3, one past the third message.
  const SCase cases[] = {
      {"53 messages: the 53rd down to the 4th", 53, -1, Range(53, 4)},
      {"50 messages: index 0 with entry 0 in use starts at 49", 50, -1, Range(50, 1)},
      {"3 messages stop at the first empty entry", 3, -1, Range(3, 1)},
      {"an index of 50 or more is taken modulo 50", 3, 103, Range(3, 1)},
      {"index 0 with entry 0 empty: nothing", 0, 0, {}},
  };
  for (const SCase& c : cases) {
    SCOPED_TRACE(c.what);
    // Without the reset, messages of the case before would fill the slots behind the new ones, and
    // the three-message case would not meet an empty entry.
    ring = {};
    WriteMessages(c.messages);
    // Set after WriteMessages, whose LoadLog passes the ring's own index.
    if (c.writeIndexOverride >= 0) menuBattle.logWriteIndex = static_cast<u32>(c.writeIndexOverride);
    CBattleLogPage* page = Make();
    ASSERT_NE(page, nullptr);
    EXPECT_EQ(Persons(*page), c.persons);
  }
  // The newest entry lies one slot before the write index. Index 0 is ambiguous: slot 0 in use
  // means the ring has wrapped, which gives 49, while an empty slot 0 means nothing was logged. 50
  // % 50 is 0 again, hence 49 once more.
  EXPECT_EQ(CBattleLogPage::NewestSlot(0, true), 49u);
  EXPECT_EQ(CBattleLogPage::NewestSlot(0, false), 0u);
  EXPECT_EQ(CBattleLogPage::NewestSlot(50, true), 49u);
}

TEST_F(BattleLogTest, WithoutALogThePageCannotBeMade) {
  menuBattle.messageLog = false;
  EXPECT_EQ(CreateBattleLogPage(&mainHeap), nullptr);
  withBattle = false;
  EXPECT_EQ(CreateBattleLogPage(&mainHeap), nullptr);
}

TEST_F(BattleLogTest, AnEmptyLogOpensAndCancelClosesItWithTwo) {
  OpenMenuOverlays();
  CBattleLogPage* page = MakeOpen();
  ASSERT_NE(page, nullptr);
  EXPECT_EQ(page->entryCount, 0u);
  EXPECT_EQ(page->captionMessage, 84u);
  EXPECT_EQ(page->iconGroup, 30);
  EXPECT_EQ(mapPanel->layout, 1);
  (void)Drawn([&] { page->Render(7); });
  (void)Tap(page, kCancel);
  EXPECT_EQ(sound.Take(), (std::vector<u32>{2})) << "one cancel sound";
  EXPECT_TRUE(mapPanel->IsClosing());
  // This 2 is the page's close result. The 2 taken from `sound` above is a sound number, and the 2
  // checked last is a map layout.
  EXPECT_EQ(RunToClose(page), 2u);
  EXPECT_TRUE(OverlaysClosing()) << "the side panel and the caption bar";
  EXPECT_EQ(mapPanel->layout, 2) << "the map goes back once the cursor has closed";
}

TEST_F(BattleLogTest, ScrollBarAndArrowsOnlyFromFiveEntries) {
  WriteMessages(4);
  CBattleLogPage* four = MakeOpen();
  ASSERT_NE(four, nullptr);
  EXPECT_TRUE(four->cursor->bar->IsHidden());
  EXPECT_EQ(Arrows(four), 0u);

  // Otherwise the nine messages would follow the four already in the ring and make 13 entries.
  ring = {};
  WriteMessages(9);
  CBattleLogPage* page = MakeOpen();
  ASSERT_NE(page, nullptr);
  EXPECT_FALSE(page->cursor->bar->IsHidden());
  EXPECT_EQ(Arrows(page), 1u) << "at the top: the down arrow only";
  EXPECT_EQ(page->entries[3]->position[1], 228.0f + 3 * 168.0f);

  for (int i = 0; i < 4; ++i) (void)Tap(page, kUiButtonDown);
  EXPECT_EQ(page->cursor->cursor, 4u);
  // The fourth press takes the cursor to entry 4, one past the window 0 to 3, so the window moves
  // by just one, to 1 to 4. Entry 4 gets the last row at 228 + 3 * 168 = 732.
  EXPECT_EQ(page->firstVisible, 1);
  EXPECT_EQ(page->lastVisible, 4);
  EXPECT_EQ(page->entries[4]->position[1], 228.0f + 504.0f);
  EXPECT_EQ(page->entries[1]->position[1], 228.0f);
  EXPECT_EQ(Arrows(page), 11u) << "in the middle: both";

  // A press at the top wraps to the last entry, which takes the last row.
  for (int i = 0; i < 4; ++i) (void)Tap(page, kUiButtonUp);
  EXPECT_EQ(page->firstVisible, 0);
  (void)Tap(page, kUiButtonUp);
  EXPECT_EQ(page->cursor->cursor, 8u);
  EXPECT_EQ(page->firstVisible, 5);
  EXPECT_EQ(page->lastVisible, 8);
  EXPECT_EQ(Arrows(page), 10u) << "at the bottom: the up arrow only";
}

TEST_F(BattleLogTest, OnlyTheEntryUnderTheCursorAddsItsMarkersWhileOpen) {
  fixtures::LogMessage older;
  older.kind = 1;
  older.markers = {{1, 2, 20, 7}};
  ring.Write(older);
  fixtures::LogMessage newest;
  newest.kind = 1;
  // The checks below read a marker as x, y, kind and value. The third has kind 255, so the fourth
  // must not reach the map although it is filled in.
  newest.markers = {{10, 20, 11, 5}, {30, 40, 12, 6}, {0, 0, 255, 0}, {50, 60, 13, 9}};
  ring.Write(newest);
  menuBattle.LoadLog(ring.bytes, ring.writeIndex);
  CBattleLogPage* page = Make();
  ASSERT_NE(page, nullptr);
  page->Step(1.0f);
  EXPECT_TRUE(map.entries.empty()) << "nothing before the page opens";
  OpenPage(page);
  // Opening may already have added markers, so the list is emptied to count those of a single
  // step.
  map.entries.clear();
  page->Step(1.0f);
  ASSERT_EQ(map.entries.size(), 2u) << "the list stops at kind 255";
  EXPECT_EQ(map.entries[0].kind, 11);
  EXPECT_EQ(map.entries[1].value, 6u);
  EXPECT_EQ(map.entries[1].position[0], 30.0f);

  // Sixteen markers without an end mark: all sixteen, not more.
  CBattleLogEntryPart* entry = page->entries[0];
  for (u32 i = 0; i < kMenuLogMarkers; ++i) entry->entry.markerKinds[i] = static_cast<u8>(i);
  EXPECT_EQ(entry->MarkerCount(), 16u);

  (void)Tap(page, kUiButtonDown);
  map.entries.clear();
  page->Step(1.0f);
  ASSERT_EQ(map.entries.size(), 1u);
  EXPECT_EQ(map.entries[0].kind, 20);
}

TEST_F(BattleLogTest, TimesOutsideTheHourAreNotPrintedAndTextsNeedNoTerminator) {
  // The page lists the newest first, so entry 0 has 3600, entry 1 has 3601 and entry 2 has -1.
  for (i16 time : {i16{-1}, i16{3601}, i16{3600}}) {
    fixtures::LogMessage m;
    m.kind = 3;
    m.time = time;
    m.text = std::string(200, 'a');  // fills the field: no terminator
    ring.Write(m);
  }
  menuBattle.LoadLog(ring.bytes, ring.writeIndex);
  CBattleLogPage* page = MakeOpen();
  ASSERT_NE(page, nullptr);
  ASSERT_EQ(page->entryCount, 3u);
  const auto glyphsRightOf = [&](u32 n) {
    NewFrame();
    page->entries[n]->Render(7);
    u32 count = 0;
    // Counts glyphs from x 773 rightwards in the top 70 pixels of the row, where the time stands;
    // the message text below does not count.
    for (const S_PRINTED_GLYPH& g : PrintedGlyphs())
      if (g.rect[0] >= 114 + 660 - 1 && g.rect[1] < page->entries[n]->position[1] + 70) ++count;
    return count;
  };
  EXPECT_GT(glyphsRightOf(0), 0u) << "3600 s is printed";
  EXPECT_EQ(glyphsRightOf(1), 0u) << "3601 s is not";
  EXPECT_EQ(glyphsRightOf(2), 0u) << "a negative time is not";
}

TEST_F(BattleLogTest, ALongSpeakerNameIsSqueezedOntoOneLine) {
  mainText = [](u32 list, u32 entry) {
    return list == 0 && entry == 9 ? std::string("AVeryLongSpeakerNameThatIsFarTooWideForTheBox")
                                   : "t" + std::to_string(list) + "." + std::to_string(entry);
  };
  NamePerson(5, 9);
  LoadGameData();
  fixtures::LogMessage m;
  m.kind = 6;
  m.person = 5;
  m.side = 1;
  ring.Write(m);
  menuBattle.LoadLog(ring.bytes, ring.writeIndex);
  CBattleLogPage* page = MakeOpen();
  ASSERT_NE(page, nullptr);
  NewFrame();
  page->entries[0]->Render(7);
  const f32 x = page->entries[0]->position[0], y = page->entries[0]->position[1];
  f32 left = 1e9f, right = -1e9f, top = 1e9f, bottom = -1e9f;
  u32 glyphs = 0;
  for (const S_PRINTED_GLYPH& g : PrintedGlyphs()) {
    if (g.rect[1] >= y + 70 || g.rect[0] < x + 149 || g.rect[0] >= x + 660) continue;
    ++glyphs;
    left = std::min(left, g.rect[0]);
    right = std::max(right, g.rect[2]);
    top = std::min(top, g.rect[1]);
    bottom = std::max(bottom, g.rect[3]);
  }
  // The name has 45 letters. The count guards the width check, which would pass with no glyph at
  // all, since `right - left` then starts far below zero.
  ASSERT_GT(glyphs, 20u);
  EXPECT_LE(right - left, 240.0f + 1.0f);
  EXPECT_LT(bottom - top, 60.0f) << "one line";
  ASSERT_FALSE(menuBattle.iconRequests.empty());
  EXPECT_EQ(menuBattle.iconRequests.back(), (std::pair<u32, u32>{5, 1}));
}

TEST_F(BattleLogTest, ALongTextNarrowsItsGlyphsUntilItTakesThreeLines) {
  f32 spacing = 0.0f;
  EXPECT_EQ(CBattleLogEntryPart::FitTextSize("short", &spacing), 24.0f);
  EXPECT_EQ(spacing, 8.0f);
  g_TextPrinter.ResetStyle();
  // The text printer is shared, and its wrap width decides how many lines the text takes. It is
  // set after the short text has been tried and reset at the end, so that later tests do not
  // inherit it.
  g_TextPrinter.wrapWidth = 750;
  std::string longText;
  for (int i = 0; i < 40; ++i) longText += "wwww ";
  const f32 size = CBattleLogEntryPart::FitTextSize(longText.c_str(), &spacing);
  EXPECT_LT(size, 24.0f);
  EXPECT_EQ(spacing, 6.0f);
  u32 lines = 0;
  g_TextPrinter.MeasureF(longText.c_str(), nullptr, nullptr, &lines, 1);
  EXPECT_LT(lines, 4u);
  g_TextPrinter.ResetStyle();
}

}  // namespace
}  // namespace talv::testing
