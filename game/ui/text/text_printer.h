#pragma once
// CTextPrinter: the one text engine. It holds the current text style (size,
// line height and spacing, wrap width, alignment, colours, outline, alpha),
// the font texture set with its glyph lists and the glyph primitives of the
// current frame. A print expands the text's square-bracket mark-up, lays it
// out (wrapping, alignment, typewriter count, icons) and queues glyph quads
// and icon sprites that the 2-D layer draws at its flush.
//
// Text is UTF-8; a character code is one UTF-8 sequence read as a
// big-endian number ('A' 0x41, 'é' 0xC3A9, 'あ' 0xE38182). Positions are
// virtual-screen pixels. The style is sticky: callers set it, print, and
// reset it (the UI system also resets it once a frame). Main thread only.
//
// Expanded text (what layout and measuring read): UTF-8 characters and the
// control bytes 0 end, 9 and 32 space, 10 new line, 12 + index colour,
// 15 + icon byte (0x40-0x7F) icon, 16 back to the starting colour,
// 30 + signed wait typewriter pause, 31 page end.
#include "game/ui/draw2d/draw2d.h"

struct SScreenSize;

namespace orgl {
class CDX11TexContext;
class IMemoryAllocator;
}  // namespace orgl

constexpr u32 kFontFileId = 17216;
constexpr u32 kTextColourCount = 192;
constexpr u32 kTextGradientCount = 3;
constexpr u32 kTextPrimitiveBudget = 2048;
constexpr u32 kTextJobBudget = 128;
constexpr u32 kExpandedTextBytes = 1024;
constexpr i32 kNoWrap = 0x7FFFFFFF;
// The glossary term colours (flag clear, set) and the tag colours.
constexpr u32 kGlossaryColour = 139, kGlossaryColourSeen = 140;
constexpr u32 kNoGlossaryRow = 999;
// The fallback glyph ★ and the ideographic space.
constexpr u32 kStarCode = 0xE29885;
constexpr u32 kIdeographicSpace = 0xE38080;

// 17226: the menu sheet of the common group (button and key icons).
u32 GetMenuSheetId();

// Sprites a print writes into instead of queuing (the battle HUD's cached
// texts): one-colour glyphs, their outline copies and icons.
struct CTextCapture {
  CSprite2D* sprites = nullptr;
  u32 count = 0;
  u32 capacity = 0;

  [[nodiscard]] static bool Alloc(CTextCapture* list, orgl::IMemoryAllocator* allocator, i32 n);
  static void Free(CTextCapture* list, orgl::IMemoryAllocator* allocator);
  static void Queue(CTextCapture* list, u32 layer);
  static void SetAlpha(CTextCapture* list, u8 alpha);
};

// A button-guide text split into icons and labels.
struct SButtonGuide {
  static constexpr u32 kEntries = 6;
  static constexpr u32 kIconBytes = 5;
  static constexpr u32 kLabelBytes = 33;
  u32 count;
  char icons[kEntries][kIconBytes];
  char labels[kEntries][kLabelBytes];
};

// A glossary term's place: its part on its first line and on the next.
struct S_TERM_RECTS {
  f32 rect[2][4];  // x0, y0, x1, y1 each, relative to the text's origin
};

class CTextPrinter {
 public:
  CTextPrinter() = default;
  CTextPrinter(const CTextPrinter&) = delete;
  CTextPrinter& operator=(const CTextPrinter&) = delete;

  // ---- life cycle
  // Loads the font (file 17216) unless held and sets the default style;
  // false when the font cannot be loaded or made.
  [[nodiscard]] bool Init();
  // Drops the font.
  void Term();
  bool HasFont() const { return m_font != nullptr; }
  // After the flush: the frame's jobs and primitives are counted anew.
  void BeginFrame();

  // ---- style
  // Size 42, line height 42, spacing 3, no wrap, alpha 255, colour 0,
  // outline colour 1, no outline, alignment 0, no fixed advance. Keeps the
  // layer, the capture, the key player and the mark-up flags.
  void ResetStyle();
  // Table colour `index` (0-191) as the one text colour; the previous index.
  // Indices outside the table change nothing.
  i32 SetColor(i32 index);
  i32 SetOutlineColor(i32 index);
  // Gradient 0-2 (top over bottom); the previous gradient index.
  i32 SetGradient(i32 index);
  // Outline: 0 none, 1 a shadow, 2 four directions, 3 eight, 4 sixteen.
  void SetEdge(u32 mode);
  u8 SetAlpha(u8 alpha);
  u8 GetAlpha() const { return m_alpha; }
  i32 GetColorIndex() const { return m_colourIndex; }
  i32 GetGradientIndex() const { return m_gradientIndex; }
  bool IsOneColour() const { return m_oneColour != 0; }
  // The four text colours (top-left, top-right, bottom-left, bottom-right).
  u32 GetTextColour(u32 corner) const { return m_colours[corner & 3]; }
  u32 GetOutlineColour() const { return m_outline; }

  // ---- printing: 1 when the text was drawn to its end or a page end
  // At most `limit` characters (glyphs and icons; -1 all): the typewriter.
  i32 PrintN(i32 limit, const char* text, f32 x, f32 y, f32 depth, u32 layer);
  i32 Print(const char* text, f32 x, f32 y, u32 layer);
  i32 PrintWithDepth(const char* text, f32 x, f32 y, f32 depth, u32 layer);
  i32 PrintInt(const char* text, i32 x, i32 y, u32 layer);

  // ---- measuring (expand non-zero: the text is marked up; else expanded or
  // plain). The character count; each output may be null.
  i32 Measure(const char* text, u32* width, u32* height, u32* lines, i32 expand) const;
  i32 MeasureF(const char* text, f32* width, f32* height, u32* lines, i32 expand) const;
  i32 MeasureSize(const char* text, u32* width, u32* height, i32 expand) const {
    return Measure(text, width, height, nullptr, expand);
  }
  i32 MeasureWidth(const char* text, f32* width, f32* height, i32 expand) const {
    return MeasureF(text, width, height, nullptr, expand);
  }

  // ---- mark-up and layout
  // The expansion of src into dst (`capacity` bytes, always terminated;
  // what does not fit is dropped).
  void ExpandMarkup(char* dst, const char* src, u32 capacity = kExpandedTextBytes) const;
  // Lays an expanded text out at (x, y) and draws it; 1 when the text or a
  // page ended it (or the budget ran out), 0 when the limit stopped it.
  i32 DrawText(const char* expanded, f32 x, f32 y, f32 depth, i32 limit);
  // Glyph quads of one code at (x, y): the advance, or -1 when the frame's
  // budget (or the capture list) is used up.
  f32 DrawGlyph(u32 code, f32 x, f32 y, f32 depth);
  // The pen movement of a code; notProportional 1 for codes outside the
  // proportional list (they advance by the size).
  f32 GlyphAdvance(u32 code, u32* notProportional) const;
  f32 SpaceAdvance() const;
  // The word at `p` of an expanded text: its width, glyph count and end.
  const char* MeasureWord(const char* p, f32* width, u32* count) const;
  // False where a line may not begin: a newline, a space and the closing
  // marks 、 。 」 』 ！ ？ ’.
  static bool CanBreakBefore(const char* p);
  static const char* DecodeUtf8(const char* p, u32* code) {
    const u8 b = static_cast<u8>(*p);
    if (b == 0 || b >= 0x80) return DecodeUtf8Sequence(p, code);
    *code = b;  // most text
    return p + 1;
  }
  // DecodeUtf8 of any byte.
  static const char* DecodeUtf8Sequence(const char* p, u32* code);
  // The code's non-zero bytes from the highest (code 0: one zero byte).
  static char* AppendUtf8(u32 code, char* dst);
  // src into dst of `capacity` bytes (at least 1), always terminated; a
  // text that does not fit is cut before the character that would not fit.
  // The bytes copied.
  static u32 CopyText(char* dst, u32 capacity, const char* src);

  // ---- text utilities
  // src with its '[h]' tags numbered by the glossary (rows not found: 999),
  // into dst of `capacity` bytes (always terminated, cut when full).
  void ResolveGlossaryTags(const char* src, char* dst, u32 capacity) const;
  // Lays a marked-up text out with the current style, without drawing, and
  // reports up to *count (in) glossary terms: their chain rows and, when
  // `rects` is given, two rectangles a term. *count (out) = terms found.
  void LocateGlossaryTerms(const char* text, u32* rows, u32* count, S_TERM_RECTS* rects) const;
  static void SplitButtonGuide(const char* text, SButtonGuide* out);

  // ---- capture
  void SetCapture(CTextCapture* list);
  void ClearCapture() { m_capture = nullptr; }
  CTextCapture* GetCapture() const { return m_capture; }

  // ---- what tests and the frame read
  u32 GetPrimitiveCount() const { return m_primCount; }
  CPrim2D* GetPrimitive(u32 i) const { return i < m_primCount ? m_prims[i] : nullptr; }
  u32 GetJobCount() const { return m_jobCount; }
  orgl::CDX11TexContext* GetFont() const { return m_font; }

  // ---- public style fields, written by callers between prints
  i32 alignment = 0;  // 0 left, 1 right, 2 centre
  f32 size = 42.0f;
  f32 lineHeight = 42.0f;
  f32 lineSpacing = 3.0f;
  i32 wrapWidth = kNoWrap;
  u32 keyPlayer = 0;
  u32 stripTags = 0;
  u32 markupOff = 0;
  u32 fixedAdvanceOn = 0;
  u32 fixedAdvance = 0;  // 0: the size

 private:
  struct S_JOB {
    u32 layer;
    u32 count;
  };
  struct S_GLYPH_CELL {
    f32 uv[4];
    u32 page;
  };
  // The advance of the proportional glyph at `index` of its list.
  f32 ProportionalAdvance(i32 index) const;
  bool EmitGlyphQuads(const f32 rect[4], const S_GLYPH_CELL& cell, f32 depth);
  bool EmitGlyph(const f32 rect[4], const S_GLYPH_CELL& cell, f32 depth, u32 colour, const SScreenSize& screen);
  bool EmitGradientGlyph(const f32 rect[4], const S_GLYPH_CELL& cell, f32 depth);
  void DrawIcon(u32 iconByte, f32 x, f32 y);
  const UiTexture* PageTexture(u32 page) const;
  // Restores the colour a print started with.
  void RestoreColour(bool oneColour, i32 index);
  template <class F>
  i32 MeasureImpl(const char* text, f32* width, f32* height, u32* lines, i32 expand, F&& onWord) const;

  CPrim2D* m_prims[kTextPrimitiveBudget] = {};
  u32 m_primCount = 0;
  S_JOB m_jobs[kTextJobBudget] = {};
  u32 m_jobCount = 0;
  orgl::CDX11TexContext* m_font = nullptr;
  u32 m_colours[4] = {0xFFFFFFFF, 0xFFFFFFFF, 0xFFFFFFFF, 0xFFFFFFFF};
  u32 m_oneColour = 1;
  u32 m_outline = 0xFF000000;
  i32 m_colourIndex = 0;
  i32 m_gradientIndex = 0;
  i32 m_outlineIndex = 1;
  u8 m_alpha = 255;
  u32 m_layer = 0;
  i32 m_outlineFirst = 0;
  i32 m_outlineEnd = 0;
  CTextCapture* m_capture = nullptr;
};

extern CTextPrinter g_TextPrinter;

// Table colour `index` as stored (R, G, B, A bytes of a little-endian word),
// before gamma; 0 outside the table.
u32 GetTextTableColour(u32 index);
