// The text printer: glyph quads from the font's lists, the frame budgets,
// fixed advance and the fallback glyph, mark-up expansion, the typewriter,
// wrapping, alignment and measuring, icons, glossary tags and terms, button
// guides and capture lists.
#include "game/ui/text/text_printer.h"

#include <bit>

#include "engine/gfx/tex_context.h"
#include "game/data/campaign_data.h"
#include "game/data/game_data_table.h"
#include "game/data/game_flags.h"
#include "game/data/game_options.h"
#include "game/data/text_bank.h"
#include "game/ui/draw2d/sprite_group.h"
#include "game/ui/text/glyph_lists.h"
#include "game/ui/ui_test_support.h"
#include "tools/fixtures/ui_sheets.h"
#include "tools/fixtures/ui_text.h"

namespace {

using talv::testing::AllQuads;
using talv::testing::S_CAPTURED_QUAD;
using ByteList = std::vector<u8>;

constexpr f32 kA = 42.0f * 28 / 36;  // the advance of 'A' at size 42

// Each test starts with the synthetic font loaded into the one global printer. Expected positions
// follow from size 42 and 36-texel cells: a glyph w texels wide advances the pen by 42 * w / 36.
class TextPrinterTest : public talv::testing::UiTest {
 protected:
  void SetUp() override {
    UiTest::SetUp();
    // A fatal assertion in the base SetUp only returns from that function, so without this check
    // the set-up would go on with a broken base.
    if (HasFatalFailure()) return;
    files.Set(kFontFileId, talv::fixtures::WriteFontFile());
    ASSERT_TRUE(g_TextPrinter.Init());
  }
  // The printer, tables and option blocks are globals, so whatever a test changed would reach the
  // next one. The printer lets go of the capture list before the list is freed.
  void ReleaseUiObjects() override {
    g_TextPrinter.ClearCapture();
    g_TextPrinter.Term();
    for (CUiResourceGroup& g : g_UiResourceGroups) g.Unload();
    CTextCapture::Free(&capture, &mainHeap);
    g_WordIndexTable.Unload();
    g_WordTextBank.Unload();
    g_TipTable.Unload();
    std::memset(&g_GameFlags, 0, sizeof g_GameFlags);
    std::memset(&g_GameOptions, 0, sizeof g_GameOptions);
  }

  // Prints and reads the frame's glyph primitives back as sprites.
  std::vector<const CSprite2D*> Sprites() {
    // The cast is unchecked, so this is only for prints whose primitives are all plain sprites. A
    // gradient glyph is a CShadedTexQuad2D, and the gradient test reads it through GetPrimitive
    // and dynamic_cast instead.
    std::vector<const CSprite2D*> out;
    for (u32 i = 0; i < g_TextPrinter.GetPrimitiveCount(); ++i)
      out.push_back(static_cast<const CSprite2D*>(g_TextPrinter.GetPrimitive(i)));
    return out;
  }
  // Resets the style too, so a test must set edge, wrap or alignment after this call, not before
  // it.
  void NewFrame() {
    Draw2DScratchReset();
    for (u32 l = 0; l < kDraw2DLayerCount; ++l) ASSERT_EQ(Draw2DCountLayer(l), 0u);
    g_TextPrinter.BeginFrame();
    g_TextPrinter.ResetStyle();
  }
  // Prints on layer 0 (dropped): what the printer made, not drawn.
  i32 PrintDropped(const char* text, i32 limit = -1, f32 x = 0, f32 y = 0) {
    // Styles that ResetStyle clears cannot be combined with this helper: such tests call NewFrame,
    // set the style, then call PrintN themselves.
    NewFrame();
    return g_TextPrinter.PrintN(limit, text, x, y, 0.5f, 0);
  }
  std::string Expand(const char* text) {
    char out[kExpandedTextBytes];
    g_TextPrinter.ExpandMarkup(out, text);
    return out;
  }
  void LoadGlossary() {
    // Of the 13 rows only row 12 is filled. It refers to word 7, "castle", and the chain below
    // links row 12 to record 30; the glossary tests expect these two numbers.
    files.Set(17546, talv::fixtures::WriteGlossaryTable({{}, {}, {}, {}, {}, {}, {}, {}, {}, {}, {}, {},
                                                          {65535, 7, 65535, 0}}));
    files.Set(17547, BuildTextBankFile(g_WordTextBank, [](u32, u32 entry) {
                return entry == 7 ? std::string("castle") : std::string("name") + std::to_string(entry);
              }));
    files.Set(17545, talv::fixtures::WriteGlossaryChain({{12, 0, 30}}));
    ASSERT_TRUE(g_WordIndexTable.Load());
    ASSERT_TRUE(g_TipTable.Load());
    ASSERT_TRUE(g_WordTextBank.Load());
    ASSERT_TRUE(g_WordTextBank.Commit(&mainHeap));
  }
  void LoadMenuSheet() {
    files.Set(17226, talv::fixtures::WriteSheetFile(1, true));
    S_UI_GROUP_FILE f;
    f.fileId = 17226;
    f.spriteCount = 82;
    f.compressed = 1;
    ASSERT_TRUE(g_UiResourceGroups[1].Load(&f, 1, nullptr));
    ASSERT_TRUE(g_UiResourceGroups[1].Poll());
  }

  CTextCapture capture;
};

TEST_F(TextPrinterTest, AGlyphIsOneSpriteFromItsCell) {
  BeginCapture();
  g_TextPrinter.BeginFrame();
  EXPECT_EQ(g_TextPrinter.Print("A", 100, 200, 5), 1);
  EXPECT_EQ(g_TextPrinter.GetJobCount(), 1u);
  Draw2DFlushLayers(device);
  const std::vector<S_CAPTURED_QUAD> q = AllQuads(EndCapture());
  ASSERT_EQ(q.size(), 1u);
  EXPECT_EQ(q[0].Left(), 100);
  EXPECT_EQ(q[0].Top(), 200);
  EXPECT_NEAR(q[0].Width(), 32.67, 0.01);
  EXPECT_EQ(q[0].Height(), 42);
  // 'A' has index 33, and a 1024-texel page holds 28 cells of 36 across: 33 = 1 * 28 + 5. That is
  // row 1, column 5, so the cell starts at u 5 * 36 = 180 and v 36, and 'A' is 28 wide, ending at
  // 208.
  EXPECT_FLOAT_EQ(q[0].corner[0].u, 180.0f / 1024);
  EXPECT_FLOAT_EQ(q[0].corner[3].u, 208.0f / 1024);
  EXPECT_FLOAT_EQ(q[0].corner[0].v, 36.0f / 1024);
  EXPECT_FLOAT_EQ(q[0].corner[3].v, 72.0f / 1024);
  EXPECT_EQ(q[0].Colour(), 0xFFFFFFFFu);
  EXPECT_EQ(std::bit_cast<u32>(q[0].depth), kDraw2DDefaultDepthBits);
}

TEST_F(TextPrinterTest, TheFrameBudgetsCountOutlineCopiesAndPrints) {
  g_TextPrinter.SetEdge(4);
  NewFrame();
  // NewFrame has just reset the style, so the edge must be set again.
  g_TextPrinter.SetEdge(4);
  const std::string text(121, 'A');
  EXPECT_EQ(g_TextPrinter.PrintN(-1, text.c_str(), 0, 0, 0.5f, 0), 1);
  // Edge 4 costs 17 primitives a glyph, 16 copies and then the glyph itself. 120 glyphs take 2040,
  // which leaves 8 of the 2048 for the next one. The print still returns 1 although its text was
  // cut.
  ASSERT_EQ(g_TextPrinter.GetPrimitiveCount(), 2048u);
  // The 121st glyph: eight outline copies in the outline colour, no glyph.
  const std::vector<const CSprite2D*> s = Sprites();
  EXPECT_EQ(s[2039]->colour, 0xFFFFFFFFu);
  EXPECT_EQ(s[2047]->colour, 0xFF000000u);
  EXPECT_NEAR(s[2040]->rect[0], 120 * kA, 1e-2);
  EXPECT_NEAR(s[2040]->rect[1], 1.2f, 1e-5);

  NewFrame();
  // Empty prints use up the job budget as well: after 128 of them the next print returns 0 and
  // makes no primitive.
  for (int i = 0; i < 128; ++i) ASSERT_EQ(g_TextPrinter.Print("", 0, 0, 0), 1);
  EXPECT_EQ(g_TextPrinter.Print("A", 0, 0, 0), 0);
  EXPECT_EQ(g_TextPrinter.GetPrimitiveCount(), 0u);
}

TEST_F(TextPrinterTest, FixedAdvanceTheIdeographicSpaceAndTheFallbackGlyph) {
  NewFrame();
  g_TextPrinter.fixedAdvanceOn = 1;
  g_TextPrinter.fixedAdvance = 40;
  // With a fixed advance the pen moves 40 for every glyph, whatever its width: 'i' is 42 * 9 / 36
  // = 10.5 wide, yet the two stand at 107 and 147.
  g_TextPrinter.PrintN(-1, "ii", 100, 0, 0.5f, 0);
  std::vector<const CSprite2D*> s = Sprites();
  ASSERT_EQ(s.size(), 2u);
  EXPECT_EQ(s[0]->rect[0], 107);
  EXPECT_EQ(s[0]->GetWidth(), 10.5f);
  EXPECT_EQ(s[1]->rect[0], 147);

  // U+3000 moves by the size; U+2600 is in neither list: the star, at the size.
  PrintDropped("\xE3\x80\x80" "A\xE2\x98\x80" "A");
  s = Sprites();
  ASSERT_EQ(s.size(), 3u);
  EXPECT_EQ(s[0]->rect[0], 42);
  EXPECT_EQ(s[1]->texture, g_TextPrinter.GetFont()->GetSlot(1));
  EXPECT_FLOAT_EQ(s[1]->texRect[0], 14 * 36.0f / 1024);  // cell 70 of page 1
  EXPECT_FLOAT_EQ(s[1]->texRect[1], 2 * 36.0f / 1024);
  EXPECT_EQ(s[1]->GetWidth(), 42);
  EXPECT_NEAR(s[2]->rect[0], 42 + kA + 42, 1e-3);

  // A stray continuation byte: itself (the star), one space, then the end.
  EXPECT_EQ(PrintDropped("X\x85YZ"), 1);
  s = Sprites();
  ASSERT_EQ(s.size(), 2u);
  EXPECT_EQ(s[1]->texture, g_TextPrinter.GetFont()->GetSlot(1));
  f32 width = 0;
  // Three characters are counted, X (26 texels), the star (a full 42) and the space (16 texels),
  // but the space makes no sprite, so only two were printed. Y and Z add nothing to the count or
  // the width.
  EXPECT_EQ(g_TextPrinter.MeasureF("X\x85YZ", &width, nullptr, nullptr, 0), 3);
  EXPECT_NEAR(width, 42 * 26 / 36.0f + 42 + 42 * 16 / 36.0f, 1e-3);
}

TEST_F(TextPrinterTest, MarkupExpandsIntoControlBytes) {
  const std::string blue = Expand("[b]Blue[/] white");
  // A colour tag turns into byte 12 and a colour number, here 2, and [/] into the single byte 16.
  EXPECT_EQ(ByteList(blue.begin(), blue.end()), (ByteList{12, 2, 'B', 'l', 'u', 'e', 16, ' ', 'w', 'h', 'i', 't', 'e'}));
  EXPECT_EQ(Expand("[by][sa][se][st][ss][sq][g][r]"),
            std::string("\x0C\x02\x0C\x04\x0C\x18\x0C\x19\x0C\x1A\x0C\x1B\x0C\x86\x0C\x03"));
  // [w20] becomes 0x1E and the count 0x14. The literals are split because b and c are hex digits
  // and would otherwise be read as part of the escape before them.
  EXPECT_EQ(Expand("a[p]b[w20]c\xEE\x80\x91"), std::string("a\x1F" "b\x1E\x14" "c\x0F\x51"));
  g_TextPrinter.stripTags = 1;
  EXPECT_EQ(Expand("[b]x[/]"), "x");
  g_TextPrinter.stripTags = 0;
  g_TextPrinter.markupOff = 1;
  EXPECT_EQ(Expand("[b]x[/]"), "[b]x[/]");
  g_TextPrinter.markupOff = 0;

  // With colour 1 at the start, "ss" is its dark-background variant.
  g_TextPrinter.SetColor(1);
  PrintDropped("");
  g_TextPrinter.SetColor(1);
  g_TextPrinter.PrintN(-1, "[ss]A[/]B", 0, 0, 0.5f, 0);
  const std::vector<const CSprite2D*> s = Sprites();
  ASSERT_EQ(s.size(), 2u);
  // The [ss] variant is chosen while printing, from the colour the text began with: entry 131
  // here. [/] goes back to colour 1, and the printer's own colour index is unchanged afterwards.
  EXPECT_EQ(s[0]->colour, ApplyGammaToColor(GetTextTableColour(131)));
  EXPECT_EQ(s[1]->colour, ApplyGammaToColor(GetTextTableColour(1)));
  EXPECT_EQ(g_TextPrinter.GetColorIndex(), 1);
}

TEST_F(TextPrinterTest, MarkupFromDataIsBounded) {
  // The expansion stops at its buffer and always ends.
  const std::string longText(3000, 'x');
  // One byte of the buffer is kept for the terminating zero.
  EXPECT_EQ(Expand(longText.c_str()).size(), kExpandedTextBytes - 1);
  char small[8];
  g_TextPrinter.ExpandMarkup(small, "[b]abcdefgh", sizeof small);
  // Eight bytes hold the two control bytes, five letters and the zero, so "fgh" is dropped.
  EXPECT_EQ(std::string(small), std::string("\x0C\x02" "abcde"));
  // A tag without "]" stops at the end; huge numbers wrap without harm.
  EXPECT_EQ(Expand("ab[bc"), std::string("ab\x0C\x02"));
  // The value the huge number wraps to is not pinned: the expected text takes that byte from
  // expanding the tag alone. [w0] leaves nothing behind, and [w300] comes out with the count 1.
  EXPECT_EQ(Expand("[w99999999999999]a[w0]b[w300]c"), std::string("\x1E") + Expand("[w99999999999999]").substr(1) +
                                                           "ab\x1E\x01" "c");
  EXPECT_EQ(Expand("[h500]a[h999]b"), "ab");
  // A colour byte beyond the table changes nothing.
  PrintDropped("\x0C\xC8" "A");
  EXPECT_EQ(Sprites()[0]->colour, 0xFFFFFFFFu);
  // SetColor also returns 0 for the valid colour 3 in the style test, so this result does not tell
  // a refused index from an accepted one.
  EXPECT_EQ(g_TextPrinter.SetColor(192), 0);
  EXPECT_EQ(g_TextPrinter.SetColor(-1), 0);
  EXPECT_EQ(g_TextPrinter.SetOutlineColor(500), 1);
  EXPECT_EQ(g_TextPrinter.SetGradient(3), 0);
}

TEST_F(TextPrinterTest, TheTypewriterCountsGlyphsAndWaits) {
  for (i32 limit = 0; limit < 40; ++limit) {
    const i32 result = PrintDropped("ab[w30]cd", limit);
    // The wait is paid for from the same limit as the glyphs. a and b take 2 and [w30] takes 30,
    // so c appears at 33 and d at 34, where the print first returns 1 for finished.
    const u32 expected = limit < 3 ? std::min(limit, 2) : limit <= 32 ? 2 : limit == 33 ? 3 : 4;
    EXPECT_EQ(g_TextPrinter.GetPrimitiveCount(), expected) << limit;
    EXPECT_EQ(result, limit >= 34 ? 1 : 0) << limit;
  }
  // [p] ends the print even without a limit: only a and b are made, and the result is still 1.
  EXPECT_EQ(PrintDropped("ab[p]cd"), 1);
  EXPECT_EQ(g_TextPrinter.GetPrimitiveCount(), 2u);
}

TEST_F(TextPrinterTest, WrapsAndMeasures) {
  struct S_CASE {
    const char* text;
    i32 wrap;
    i32 count;
    u32 width, height, lines;
  };
  // "Hello" is 98 wide, the space 18.67 and "world" 107.33, in all 224. Lines are 42 + 3 = 45
  // apart with no spacing after the last, so two lines are 87 high and three are 132. At wrap 100
  // "world" does not fit even on a line of its own, and an empty line comes before it. The space
  // at the break is not counted, hence 10 and not 11.
  const S_CASE cases[] = {
      {"Hello world", 110, 10, 107, 87, 2},
      {"Hello world", 100, 10, 107, 132, 3},
      {"Hello world", kNoWrap, 11, 224, 42, 1},
      {"", kNoWrap, 0, 0, 0, 0},
      {"a\n", kNoWrap, 1, 23, 42, 1},
      {"a\n\nb", kNoWrap, 2, 23, 132, 3},
  };
  for (const S_CASE& c : cases) {
    g_TextPrinter.ResetStyle();
    g_TextPrinter.wrapWidth = c.wrap;
    u32 width = 9, height = 9, lines = 9;
    EXPECT_EQ(g_TextPrinter.Measure(c.text, &width, &height, &lines, 1), c.count) << c.text << " " << c.wrap;
    EXPECT_EQ(width, c.width) << c.text << " " << c.wrap;
    EXPECT_EQ(height, c.height) << c.text << " " << c.wrap;
    EXPECT_EQ(lines, c.lines) << c.text << " " << c.wrap;
  }
  // Height and spacing of 0 give a line pitch of 0, for which the line count comes back as 0.
  // Outputs the caller does not need may be null.
  g_TextPrinter.lineHeight = 0;
  g_TextPrinter.lineSpacing = 0;
  u32 lines = 9;
  g_TextPrinter.Measure("a\nb", nullptr, nullptr, &lines, 1);
  EXPECT_EQ(lines, 0u);

  // Layout: 'world' on line 2 (wrap 110), after an empty line (wrap 100).
  for (const auto& [wrap, y] : {std::pair{110, 45.0f}, {100, 90.0f}}) {
    NewFrame();
    g_TextPrinter.wrapWidth = wrap;
    g_TextPrinter.PrintN(-1, "Hello world", 10, 0, 0.5f, 0);
    const std::vector<const CSprite2D*> s = Sprites();
    ASSERT_EQ(s.size(), 10u);
    // The space makes no sprite, so index 5 is the 'w'.
    EXPECT_EQ(s[5]->rect[0], 10);
    EXPECT_EQ(s[5]->rect[1], y);
  }
  // A word that starts with 。 stays on its line.
  NewFrame();
  g_TextPrinter.wrapWidth = 100;
  g_TextPrinter.PrintN(-1, "Hello\xE3\x80\x82", 0, 0, 0.5f, 0);
  const std::vector<const CSprite2D*> s = Sprites();
  ASSERT_EQ(s.size(), 6u);
  EXPECT_EQ(s[5]->rect[1], 0);
  // The mark starts at 98, where "Hello" ends, and runs past the wrap width of 100 rather than
  // open a new line.
  EXPECT_NEAR(s[5]->rect[0], 98, 1e-3);
}

TEST_F(TextPrinterTest, AlignmentMovesTheWholeBlock) {
  NewFrame();
  g_TextPrinter.alignment = 2;
  g_TextPrinter.PrintN(-1, "AA", 500, 300, 0.5f, 0);
  // Alignment 2 centres on the point. Without a wrap width the block is the text, 2 * kA wide and
  // 42 high, so it starts kA to the left and 21 above.
  EXPECT_NEAR(Sprites()[0]->rect[0], 500 - kA, 1e-3);
  EXPECT_EQ(Sprites()[0]->rect[1], 300 - 21);
  NewFrame();
  g_TextPrinter.alignment = 2;
  g_TextPrinter.wrapWidth = 600;
  g_TextPrinter.PrintN(-1, "AA", 500, 300, 0.5f, 0);
  // With a wrap width the block is that wide, not as wide as the text: 500 - 600 / 2 = 200, and y
  // is no longer moved.
  EXPECT_EQ(Sprites()[0]->rect[0], 200);
  EXPECT_EQ(Sprites()[0]->rect[1], 300);
  NewFrame();
  g_TextPrinter.alignment = 1;
  g_TextPrinter.PrintN(-1, "AA", 500, 300, 0.5f, 0);
  // Alignment 1 puts the right edge of the last glyph on x.
  EXPECT_NEAR(Sprites()[1]->rect[2], 500, 1e-3);
}

TEST_F(TextPrinterTest, ButtonIconsFollowTheKeyPlayersBindings) {
  LoadMenuSheet();
  // The second index is the position and the value its button bits. The icon is found by looking
  // for the position that holds the wanted bit, so the same character gives different sprites for
  // the two players.
  g_GameOptions.m_buttons[0][3] = 2;  // player 0: bit 2 at position 3
  g_GameOptions.m_buttons[1][9] = 2;  // player 1: at position 9
  const CUiResourceGroup& common = g_UiResourceGroups[1];
  auto iconRecord = [&](u32 sprite) { return common.GetSprite(17226, sprite)->texture; };
  struct S_CASE {
    u32 player;
    const char* text;
    u32 sprite;
  };
  const S_CASE cases[] = {
      {0, "\xEE\x80\x91", GetFixedTableValue(3)},
      {1, "\xEE\x80\x91", GetFixedTableValue(9)},
      {1, "\xEE\x80\x90", 0},  // bit 1 unbound
      {5, "\xEE\x80\x91", 0},  // no such player
      {0, "\xEE\x80\x85", 5},  // U+E005: a fixed icon
      {0, "\xEE\x80\x97", 17},
  };
  for (const S_CASE& c : cases) {
    BeginCapture();
    g_TextPrinter.BeginFrame();
    g_TextPrinter.keyPlayer = c.player;
    g_TextPrinter.Print(c.text, 100, 100, 3);
    Draw2DFlushLayers(device);
    const std::vector<S_CAPTURED_QUAD> q = AllQuads(EndCapture());
    ASSERT_EQ(q.size(), 1u);
    f32 uv[4];
    GetSpriteRectUV(GetSpriteRectRow(17226, c.sprite), uv);
    EXPECT_FLOAT_EQ(q[0].corner[0].u, uv[0]) << c.player << " " << c.sprite;
    EXPECT_FLOAT_EQ(q[0].corner[0].v, uv[1]) << c.player << " " << c.sprite;
    EXPECT_EQ(q[0].Width(), 42);
    EXPECT_NE(iconRecord(c.sprite), nullptr);
  }
  g_TextPrinter.keyPlayer = 0;
  // An icon counts as one character and moves the pen by the line height.
  NewFrame();
  // Both MeasureF calls take the default size, so the icon adds 42 and 'A' adds 32.67.
  EXPECT_EQ(g_TextPrinter.MeasureF("\xEE\x80\x85" "A", nullptr, nullptr, nullptr, 1), 2);
  f32 width = 0;
  g_TextPrinter.MeasureF("\xEE\x80\x85" "A", &width, nullptr, nullptr, 1);
  EXPECT_NEAR(width, 42 + kA, 1e-3);
}

TEST_F(TextPrinterTest, GlossaryTagsAreNumberedAndColouredByTheirFlag) {
  LoadGlossary();
  char out[512];
  g_TextPrinter.ResolveGlossaryTags("See [h]Castle[/] and [h]Moat[/].", out, sizeof out);
  // "Castle" matches the word "castle" despite the capital. A word that is not in the table gets
  // 999, which Expand then removes.
  EXPECT_STREQ(out, "See [h12]Castle[/] and [h999]Moat[/].");
  char tiny[10];
  g_TextPrinter.ResolveGlossaryTags("See [h]Castle[/].", tiny, sizeof tiny);
  // The nine characters of "See [h12]" and the zero fill the ten bytes exactly.
  EXPECT_STREQ(tiny, "See [h12]");
  // Row 12's chain leads to record 30: its flag picks the colour.
  EXPECT_EQ(Expand("[h12]x"), std::string("\x0C\x8Bx"));
  // The flag number is the record, not the row, plus 10145: 10175 here. Setting it moves the
  // colour from 0x8B to 0x8C.
  SetGameFlag(30 + 10145);
  EXPECT_EQ(Expand("[h12]x"), std::string("\x0C\x8Cx"));
  EXPECT_EQ(Expand("[h999]x"), "x");
}

TEST_F(TextPrinterTest, AWrappingGlossaryTermHasTwoRectangles) {
  LoadGlossary();
  g_TextPrinter.wrapWidth = 250;
  u32 rows[4] = {};
  S_TERM_RECTS rects[4];
  u32 count = 4;
  // The term opens after 'Hello ' (116.67); its second 'Hello' passes 250.
  g_TextPrinter.LocateGlossaryTerms("Hello [h12]world Hello[/] a", rows, &count, rects);
  ASSERT_EQ(count, 1u);
  // The caller gets the record at the end of the chain, 30, and not the 12 written in the tag.
  EXPECT_EQ(rows[0], 30u);
  EXPECT_NEAR(rects[0].rect[0][0], 116.67, 1e-2);
  EXPECT_EQ(rects[0].rect[0][1], 0);
  // The first rectangle keeps the space before the break: 116.67 + 107.33 + 18.67 = 242.67. The
  // second covers the 98 of "Hello" on the next line, from 45 to 87.
  EXPECT_NEAR(rects[0].rect[0][2], 242.67, 1e-2);
  EXPECT_EQ(rects[0].rect[0][3], 42);
  EXPECT_EQ(rects[0].rect[1][0], 0);
  EXPECT_EQ(rects[0].rect[1][1], 45);
  EXPECT_NEAR(rects[0].rect[1][2], 98, 1e-2);
  EXPECT_EQ(rects[0].rect[1][3], 87);
  // Only as many terms as the caller has room for.
  count = 1;
  // Two terms with room for one: count stays 1. The rectangles are optional.
  g_TextPrinter.LocateGlossaryTerms("[h12]a[/] [h12]b[/]", rows, &count, nullptr);
  EXPECT_EQ(count, 1u);
}

TEST_F(TextPrinterTest, ButtonGuidesSplitIntoIconsAndLabels) {
  SButtonGuide guide;
  CTextPrinter::SplitButtonGuide("\xEE\x80\x91" "Decide  \xEE\x80\x90" "Back\xE3\x80\x80\xEE\x80\x92", &guide);
  // Only an icon with a label after it counts. The double space and the ideographic space that end
  // the labels are trimmed.
  EXPECT_EQ(guide.count, 2u);
  EXPECT_STREQ(guide.icons[0], "\xEE\x80\x91");
  EXPECT_STREQ(guide.labels[0], "Decide");
  EXPECT_STREQ(guide.labels[1], "Back");
  EXPECT_STREQ(guide.icons[2], "\xEE\x80\x92");  // stored, not counted
  CTextPrinter::SplitButtonGuide("Plain text", &guide);
  EXPECT_EQ(guide.count, 0u);
  // The earlier result in the same guide is cleared, not left standing beside a count of 0.
  EXPECT_STREQ(guide.icons[0], "");
  // Six entries at most; labels cut at 32 bytes on a character boundary.
  std::string many;
  for (int i = 0; i < 8; ++i) many += "\xEE\x80\x85" + std::string("x");
  CTextPrinter::SplitButtonGuide(many.c_str(), &guide);
  EXPECT_EQ(guide.count, 6u);
  std::string kana;
  for (int i = 0; i < 20; ++i) kana += "\xE3\x81\x82";
  CTextPrinter::SplitButtonGuide(("\xEE\x80\x85" + kana + "\xEE\x80\x86 end ").c_str(), &guide);
  // The zero leaves 31 bytes for text, and a kana takes 3, so ten fit in 30 bytes and the eleventh
  // is not split.
  EXPECT_EQ(std::strlen(guide.labels[0]), 30u);
  // A label keeps its leading space and loses the trailing one.
  EXPECT_STREQ(guide.labels[1], " end");
}

TEST_F(TextPrinterTest, CaptureListsTakeGlyphsUntilFull) {
  ASSERT_TRUE(CTextCapture::Alloc(&capture, &mainHeap, 4));
  NewFrame();
  g_TextPrinter.SetCapture(&capture);
  g_TextPrinter.ResetStyle();
  // ResetStyle leaves the capture list attached; it takes ClearCapture to detach it.
  EXPECT_EQ(g_TextPrinter.GetCapture(), &capture);
  g_TextPrinter.SetEdge(1);
  // Edge 1 adds one shadow per glyph, so "ABC" needs six entries and the list has four. A full
  // list is not reported: the result is still 1, and nothing goes to the frame's primitives or to
  // layer 3.
  EXPECT_EQ(g_TextPrinter.PrintN(-1, "ABC", 0, 0, 0.5f, 3), 1);
  EXPECT_EQ(capture.count, 4u);  // A with its shadow, B with its shadow; C dropped
  EXPECT_EQ(g_TextPrinter.GetPrimitiveCount(), 0u);
  EXPECT_EQ(Draw2DCountLayer(3), 0u);
  g_TextPrinter.ClearCapture();
  CTextCapture::SetAlpha(&capture, 0x40);
  EXPECT_EQ(capture.sprites[1].colour >> 24, 0x40u);
  CTextCapture::Queue(&capture, 3);
  EXPECT_EQ(Draw2DCountLayer(3), 4u);
  // A panel drawn twice in a frame: its captured text stands once.
  CTextCapture::Queue(&capture, 3);
  // The second queueing in a frame is ignored even when it names another layer.
  CTextCapture::Queue(&capture, 4);
  EXPECT_EQ(Draw2DCountLayer(3), 4u);
  EXPECT_EQ(Draw2DCountLayer(4), 0u);
  BeginFrame2D();
  Draw2DFlushLayers(device);
}

TEST_F(TextPrinterTest, StyleSettersAndResets) {
  g_TextPrinter.SetGradient(0);
  EXPECT_FALSE(g_TextPrinter.IsOneColour());
  EXPECT_NE(g_TextPrinter.GetTextColour(0), g_TextPrinter.GetTextColour(2));
  EXPECT_EQ(g_TextPrinter.SetColor(3), 0);
  EXPECT_TRUE(g_TextPrinter.IsOneColour());
  g_TextPrinter.SetAlpha(100);
  // The alpha set on the printer reaches the outline colour as well as the text.
  EXPECT_EQ(g_TextPrinter.GetOutlineColour() >> 24, 100u);
  g_TextPrinter.SetEdge(2);
  g_TextPrinter.ResetStyle();
  PrintDropped("A");
  EXPECT_EQ(g_TextPrinter.GetPrimitiveCount(), 1u);
  EXPECT_EQ(g_TextPrinter.GetAlpha(), 255);

  // A gradient glyph is one shaded quad with the four colours.
  NewFrame();
  g_TextPrinter.SetGradient(1);
  g_TextPrinter.PrintN(-1, "A[/]", 0, 0, 0.5f, 0);
  ASSERT_EQ(g_TextPrinter.GetPrimitiveCount(), 1u);
  const auto* quad = dynamic_cast<const CShadedTexQuad2D*>(g_TextPrinter.GetPrimitive(0));
  ASSERT_NE(quad, nullptr);
  // Corners 0 and 1 share a colour and corner 2 has another, so the gradient runs between the two
  // pairs. The [/] at the end of the text does not switch it off.
  EXPECT_EQ(quad->colours[0], quad->colours[1]);
  EXPECT_NE(quad->colours[0], quad->colours[2]);
  EXPECT_FALSE(g_TextPrinter.IsOneColour());
}

TEST_F(TextPrinterTest, WithoutTheFontInitFails) {
  g_TextPrinter.Term();
  files.Remove(kFontFileId);
  EXPECT_FALSE(g_TextPrinter.Init());
  files.Set(kFontFileId, {1, 2, 3});
  EXPECT_FALSE(g_TextPrinter.Init());
  files.Set(kFontFileId, talv::fixtures::WriteFontFile());
  // A failed Init, with the file missing or only three bytes long, does not stop a later one from
  // succeeding.
  EXPECT_TRUE(g_TextPrinter.Init());
  EXPECT_EQ(g_TextPrinter.GetFont()->GetCount(), 6);
  EXPECT_EQ(GetMenuSheetId(), 17226u);
}

// Single-byte codes are answered from each list's table: the same index as
// a search of the list, -1 where it holds no such code.
TEST(GlyphLists, TheSingleByteTableAgreesWithTheList) {
  for (const SGlyphList* list : {&kProportionalGlyphs, &kFixedGlyphs}) {
    ASSERT_NE(list->ascii, nullptr);
    for (u32 code = 0; code < 128; ++code) {
      // The plain linear search is the reference, so this holds whichever way FindGlyphIndex looks
      // a code up.
      const u32* end = list->codes + list->count;
      const u32* at = std::find(list->codes, end, code);
      EXPECT_EQ(FindGlyphIndex(*list, code), at == end ? -1 : static_cast<i32>(at - list->codes)) << code;
    }
  }
}

TEST(GlyphLists, TheListsHoldTheirFigures) {
  EXPECT_EQ(kProportionalGlyphs.count, 178);
  EXPECT_EQ(kFixedGlyphs.count, 3597);
  EXPECT_EQ(FindGlyphIndex(kFixedGlyphs, kStarCode), 70);
  EXPECT_EQ(FindGlyphIndex(kProportionalGlyphs, 'A'), 33);
  const std::pair<char, u8> widths[] = {{'A', 28}, {'i', 9}, {'W', 36}, {'0', 26}, {' ', 16}};
  for (const auto& [c, w] : widths) EXPECT_EQ(kProportionalGlyphs.widths[FindGlyphIndex(kProportionalGlyphs, c)], w);
  auto texels = [](const char* word) {
    u32 sum = 0;
    for (const char* c = word; *c; ++c) sum += kProportionalGlyphs.widths[FindGlyphIndex(kProportionalGlyphs, *c)];
    return sum;
  };
  // 84 texels at size 42 are 84 * 42 / 36 = 98, the width of "Hello" that the wrapping and
  // glossary tests count on.
  EXPECT_EQ(texels("Hello"), 84u);
  EXPECT_EQ(texels("world"), 92u);
  // Strictly rising codes rule out duplicates and keep the list fit for a binary search.
  for (u32 i = 1; i < kFixedGlyphs.count; ++i) ASSERT_LT(kFixedGlyphs.codes[i - 1], kFixedGlyphs.codes[i]);
  // A code is the character's UTF-8 bytes packed into one number: E3 80 82 is 0xE38082.
  for (u32 code : {0xE38081u, 0xE38082u, 0xE3808Du, 0xE3808Fu, 0xEFBC81u, 0xEFBC9Fu, 0xE28099u})
    EXPECT_GE(FindGlyphIndex(kFixedGlyphs, code), 0) << std::hex << code;
}

}  // namespace
