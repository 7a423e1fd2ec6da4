// The text language of the printer: UTF-8 codes, mark-up expansion, layout
// with wrapping, alignment, typewriter count and icons, measuring, and the
// glossary and button-guide utilities. Every reader stops at the text's
// terminator and every writer at its buffer's end: texts are data.
#include <algorithm>
#include <cassert>
#include <cstdio>
#include <cstring>

#include "game/data/game_data_table.h"
#include "game/data/game_flags.h"
#include "game/data/game_options.h"
#include "game/data/progress_data.h"
#include "game/data/text_bank.h"
#include "game/ui/draw2d/renderer2d.h"
#include "game/ui/text/glyph_lists.h"
#include "game/ui/text/text_printer.h"

namespace {

// Where decoding goes after a stray continuation byte: one space, then the end.
constexpr char kStraySpace[] = " ";

// Codes are the UTF-8 bytes packed into one number, not code points. Subtracting the base turns an
// icon code into the byte that follows control byte 15: 0xEE8090 becomes 0x50.
constexpr u32 kIconFirst = 0xEE8080, kIconLast = 0xEE80FF, kIconBase = 0xEE8040;
constexpr u32 kGlossaryRows = 500;
constexpr u32 kGlossaryNames = 421;
constexpr u32 kGlossaryTermBytes = 255;
constexpr u32 kGlossaryFlag = 10145;

bool IsIcon(u32 code) { return code >= kIconFirst && code <= kIconLast; }

// A measure in whole units: negative sizes (a negative line spacing) give 0.
u32 Whole(f32 v) { return v > 0.0f ? (v < 4294967040.0f ? static_cast<u32>(v) : 0xFFFFFFFFu) : 0; }

// A bounded writer: bytes past the capacity (terminator kept) are dropped.
struct S_OUT {
  char* at;
  char* end;  // the terminator's place
  // `at` stops at `end` and does not pass it, so Finish has a place for the terminator even after
  // an overflow.
  void Put(u8 b) {
    if (at < end) *at++ = static_cast<char>(b);
  }
  void PutCode(u32 code) {
    if (code < 0x100) return Put(static_cast<u8>(code));  // most text
    char bytes[4];
    const char* stop = CTextPrinter::AppendUtf8(code, bytes);
    for (const char* b = bytes; b < stop; ++b) Put(static_cast<u8>(*b));
  }
  void PutText(const char* s) {
    while (*s) Put(static_cast<u8>(*s++));
  }
  void Finish() { *at = 0; }
};

// A capacity of 0 drops all text, yet Finish still writes one byte, so the buffer must hold at
// least one.
S_OUT Writer(char* dst, u32 capacity) { return S_OUT{dst, dst + (capacity ? capacity - 1 : 0)}; }

// The value byte after a control byte (never past the terminator).
const char* SkipValue(const char* p, u8* value) {
  *value = static_cast<u8>(p[1]);
  // If the text ends right after the control byte, the value is 0 and the result points at the
  // terminator, where the caller's loop stops.
  return p[1] ? p + 2 : p + 1;
}

// Sprite number of an icon byte.
u32 IconSprite(u32 b, u32 keyPlayer) {
  // Two ranges map directly: 0x56 to 0x5A give sprites 16 to 20, and 0x40 to 0x4F give 0 to 15.
  // The other known bytes stand for a button bit that is looked up in the player's options, so the
  // icon follows the button assignment.
  if (b >= 0x56 && b <= 0x5A) return b - 70;
  if (b >= 0x40 && b < 0x50) return b - 64;
  u32 bit = 0;
  switch (b) {
    case 0x50: bit = 1; break;
    case 0x51: bit = 2; break;
    case 0x52: bit = 8; break;
    case 0x53: bit = 4; break;
    case 0x54: bit = 64; break;
    case 0x55: bit = 128; break;
    case 0x5B: bit = 16; break;
    case 0x5C: bit = 32; break;
    default: return 0;
  }
  if (keyPlayer > 1) return 0;
  const u32 position = g_GameOptions.FindInRow16(keyPlayer, bit);
  // A bit that is not found in the row gives sprite 0.
  return position < CGameOptions::kButtonCount ? GetFixedTableValue(position) : 0;
}

// Glossary name `id` matches the term: the same bytes, ASCII letters
// compared without case.
bool NameMatches(u32 id, const char* term, u32 length) {
  const char* name = g_WordTextBank.GetText(0, id);
  for (u32 i = 0; i < length; ++i) {
    char a = name[i], b = term[i];
    if (!a) return false;
    if (a >= 'A' && a <= 'Z') a = static_cast<char>(a - 'A' + 'a');
    if (b >= 'A' && b <= 'Z') b = static_cast<char>(b - 'A' + 'a');
    if (a != b) return false;
  }
  // The name must end where the term does, or a term would also match longer names that begin with
  // it.
  return name[length] == 0;
}

// The glossary row whose name (first, second, then third column) is the term.
u32 FindGlossaryRow(const char* term, u32 length) {
  const CDataFile& file = g_WordIndexTable.GetFile();
  const u32 rows = std::min(kGlossaryRows, file.GetSize() / 8);
  // Columns are the outer loop: a first-column match in row 40 wins over a second-column match in
  // row 3. Rows are 8 bytes, and the file's size limits how many are read.
  for (u32 column = 0; column < 3; ++column)
    for (u32 row = 0; row < rows; ++row) {
      const u16* id = file.At<u16>(u64{row} * 8 + column * 2);
      if (id && *id < kGlossaryNames && NameMatches(*id, term, length)) return row;
    }
  return kNoGlossaryRow;
}

}  // namespace

// ---- codes ---------------------------------------------------------------------------------

const char* CTextPrinter::DecodeUtf8Sequence(const char* p, u32* code) {
  const u8* s = reinterpret_cast<const u8*>(p);
  const u8 b = s[0];
  *code = b;
  if (b == 0) return p;
  if (b < 0x80 || b >= 0xF0) return p + 1;
  // A stray continuation byte sends the reader out of the text to a constant holding one space, so
  // after this code the caller sees a space and then the end. Pointers into the text must not be
  // compared with the result.
  if (b < 0xC0) return kStraySpace;
  const u32 length = b < 0xE0 ? 2 : 3;
  u32 k = 1;
  // The bytes are packed high to low: E3 80 81 gives 0xE38081. A character cut off by the
  // terminator gives a shorter code, and the result points at the terminator.
  for (; k < length && s[k]; ++k) *code = *code << 8 | s[k];
  return p + k;
}

u32 CTextPrinter::CopyText(char* dst, u32 capacity, const char* src) {
  assert(capacity > 0);
  u32 n = static_cast<u32>(strnlen(src, capacity));
  // No terminator within the capacity means the text must be cut. With capacity 4 and the bytes a,
  // b, E3, 80, 81 the cut at 3 meets 80, moves back to E3, and "ab" is copied.
  if (n == capacity) {
    n = capacity - 1;
    // A continuation byte first past the cut: its character goes whole.
    while (n > 0 && (static_cast<u8>(src[n]) & 0xC0) == 0x80) --n;
  }
  std::memcpy(dst, src, n);
  dst[n] = 0;
  return n;
}

// The reverse of the decoder: writes the packed bytes from the highest non-zero one and returns
// the place after them. It adds no terminator except that code 0 writes one zero byte. The buffer
// needs room for up to four bytes.
char* CTextPrinter::AppendUtf8(u32 code, char* dst) {
  if (code == 0) {
    *dst++ = 0;
    return dst;
  }
  bool started = false;
  for (i32 shift = 24; shift >= 0; shift -= 8) {
    const u8 b = static_cast<u8>(code >> shift);
    if (!b && !started) continue;
    started = true;
    *dst++ = static_cast<char>(b);
  }
  return dst;
}

// Characters that may not start a line. Where this returns false, the layout leaves the word on
// the current line even if it passes the wrap width.
bool CTextPrinter::CanBreakBefore(const char* p) {
  u32 c;
  DecodeUtf8(p, &c);
  switch (c) {
    case 10:
    case 32:
    case 0xE38081:  // 、
    case 0xE38082:  // 。
    case 0xE3808D:  // 」
    case 0xE3808F:  // 』
    case 0xEFBC81:  // ！
    case 0xEFBC9F:  // ？
    case 0xE28099:  // ’
      return false;
    default: return true;
  }
}

// ---- mark-up ---------------------------------------------------------------------------------

void CTextPrinter::ExpandMarkup(char* dst, const char* src, u32 capacity) const {
  // Turns tags into the control bytes DrawText reads: 12 with a colour, 15 with an icon byte, 16
  // for the starting colour, 30 with a wait, and 31 for the end of the page.
  S_OUT out = Writer(dst, capacity);
  const char* p = src ? src : "";
  for (;;) {
    u32 c;
    const char* next = DecodeUtf8(p, &c);
    if (c == 0) break;
    p = next;
    if (IsIcon(c)) {
      out.Put(15);
      out.Put(static_cast<u8>(c - kIconBase));
      continue;
    }
    // Turning mark-up off keeps brackets as plain text, but icons have already been converted
    // above.
    if (c != '[' || markupOff) {
      out.PutCode(c);
      continue;
    }
    // A tag: its letters up to "]" (or the end of the text).
    bool inTag = true;
    // One tag may hold several letters, handled in turn: "[bp]" writes 12, 2, 31.
    while (inTag) {
      u32 t;
      next = DecodeUtf8(p, &t);
      if (t == 0) break;
      p = next;
      if (t == ']') break;
      if (stripTags) continue;
      switch (t) {
        case '/': out.Put(16); break;
        case 'b': out.Put(12), out.Put(2); break;
        case 'r': out.Put(12), out.Put(3); break;
        case 'y': out.Put(12), out.Put(4); break;
        case 'g': out.Put(12), out.Put(134); break;
        case 'p': out.Put(31); break;
        case 's': {
          u32 s;
          next = DecodeUtf8(p, &s);
          if (s == 0) break;
          p = next;
          const u8 colour = s == 'a' ? 24 : s == 'e' ? 25 : s == 't' ? 26 : s == 's' ? 27 : 0;
          if (colour) out.Put(12), out.Put(colour);
          // The letter after "s" has already been read, so if it was the closing bracket the tag
          // has to end here, or the following text would be swallowed.
          if (s == ']') inTag = false;
          break;
        }
        case 'w':
        case 'h': {
          u32 n = 0;
          for (;;) {
            u32 d;
            next = DecodeUtf8(p, &d);
            if (d == 0) break;
            p = next;
            if (d == ']') break;
            n = n * 10 + (d - 48);
          }
          inTag = false;
          if (t == 'w') {
            // The wait is one byte: the number's highest non-zero byte.
            u32 wait = n;
            while (wait > 0xFF) wait >>= 8;
            // A number of 300 (0x12C) is shifted down to 1. A zero wait is left out, because a
            // zero value byte would end the expanded text.
            if (wait) out.Put(30), out.Put(static_cast<u8>(wait));
          } else if (n < kGlossaryRows) {
            // The flag is looked up for the row that applies in the current chapter, not for the
            // number in the tag.
            const bool seen = IsGameFlagSet(ResolveChainForChapter(n) + kGlossaryFlag);
            out.Put(12);
            out.Put(static_cast<u8>(seen ? kGlossaryColourSeen : kGlossaryColour));
          }
          break;
        }
        default: break;
      }
    }
  }
  out.Finish();
}

// ---- words and measuring ---------------------------------------------------------------------------

const char* CTextPrinter::MeasureWord(const char* p, f32* width, u32* count) const {
  // A word is a run of proportional glyphs and icons, or one single other character, so text in
  // fixed-width characters can wrap between any two unless CanBreakBefore forbids it. Called on
  // anything but a separator or an end, it moves at least one byte on, which the loops of its
  // callers depend on.
  f32 w = 0.0f;
  u32 n = 0;
  for (;;) {
    const u8 b = static_cast<u8>(*p);
    if (b == 0 || b == 31 || b == 10 || b == 32 || b == 9) break;
    u8 value;
    if (b == 12 || b == 30) {
      // Colour and wait codes have no width and do not end the word, so a colour change within a
      // word does not allow a break there.
      p = SkipValue(p, &value);
      continue;
    }
    if (b == 15) {
      p = SkipValue(p, &value);
      w += lineHeight;
      ++n;
      continue;
    }
    if (b < 32) {
      ++p;
      continue;
    }
    u32 c;
    const char* next = DecodeUtf8(p, &c);
    if (const i32 glyph = FindGlyphIndex(kProportionalGlyphs, c); glyph >= 0) {
      w += ProportionalAdvance(glyph);
      ++n;
      p = next;
      continue;
    }
    // A fixed-width character is taken only as the first thing with a width; otherwise it is left
    // to begin the next word.
    if (w == 0.0f) {
      w += size;
      ++n;
      p = next;
    }
    break;
  }
  *width = w;
  *count = n;
  return p;
}

namespace {
// The wrap test of a word: its width and the pen's, whole parts, past W.
bool WrapsAt(f32 width, f32 pen, i32 wrap) {
  // Each fraction is dropped before adding: 500.9 and 400.9 count as 900 and still fit a wrap
  // width of 900.
  return static_cast<i64>(width) + static_cast<i64>(pen) > static_cast<i64>(wrap);
}
}  // namespace

i32 CTextPrinter::MeasureF(const char* text, f32* width, f32* height, u32* lines, i32 expand) const {
  char buffer[kExpandedTextBytes];
  const char* p = text ? text : "";
  // Text that is already expanded must be passed with expand 0, as DrawText does.
  if (expand) {
    ExpandMarkup(buffer, p);
    p = buffer;
  }
  const f32 lh = lineHeight, sp = lineSpacing, space = SpaceAdvance();
  f32 x = 0, y = 0, widest = 0;
  i32 count = 0;
  for (;;) {
    u32 c;
    const char* next = DecodeUtf8(p, &c);
    if (c == 0 || c == 31) break;
    if (c == 10) {
      x = 0;
      y += lh + sp;
      p = next;
    } else if (c == 32 || c == 9) {
      x += space;
      // A space that passes the wrap width becomes the line break itself and is not counted.
      if (x > static_cast<f32>(wrapWidth)) {
        x = 0;
        y += lh + sp;
      } else {
        ++count;
      }
      p = next;
    } else {
      f32 w;
      u32 n;
      const char* end = MeasureWord(p, &w, &n);
      if (w > 0.0f && WrapsAt(w, x, wrapWidth) && CanBreakBefore(p)) {
        x = 0;
        y += lh + sp;
      }
      count += static_cast<i32>(n);
      x += w;
      p = end;
    }
    widest = std::max(widest, x);
  }
  // An unfinished line adds its height; after a final line break only the spacing is taken off.
  // With height 30 and spacing 6, "a" and "a" plus a break both give 30, and two lines give 66.
  if (x > 0.0f)
    y += lh;
  else if (y > 0.0f)
    y -= sp;
  if (width) *width = widest;
  if (height) *height = y;
  // Solves the height for the number of lines: (6 + 66) / 36 = 2. The test avoids dividing by zero
  // when a negative spacing cancels the line height.
  if (lines) *lines = sp + lh > 0.0f ? Whole((sp + y) / (sp + lh)) : 0;
  return count;
}

i32 CTextPrinter::Measure(const char* text, u32* width, u32* height, u32* lines, i32 expand) const {
  f32 w = 0, h = 0;
  const i32 count = MeasureF(text, &w, &h, lines, expand);
  if (width) *width = Whole(w);
  if (height) *height = Whole(h);
  return count;
}

// ---- layout ------------------------------------------------------------------------------------------

void CTextPrinter::DrawIcon(u32 iconByte, f32 x, f32 y) {
  const CUiResourceGroup& common = g_UiResourceGroups[1];
  const SUiSpriteRecord* record =
      common.GetRecord(common.GetBaseIndex(GetMenuSheetId()) + IconSprite(iconByte, keyPlayer));
  if (!record) return;
  const u8 white[4] = {255, 255, 255, 255};
  // While a capture is set, icons go into its sprite array instead of to the renderer, and those
  // past its capacity are dropped.
  if (!m_capture) {
    g_Renderer2D.DrawSprite(*record, x, y, x + lineHeight, y + lineHeight, m_layer, m_alpha, white, true);
  } else if (m_capture->count < m_capture->capacity) {
    g_Renderer2D.FillSpritePrim(&m_capture->sprites[m_capture->count++], *record, x, y, x + lineHeight,
                                y + lineHeight, m_alpha, white, true);
  }
}

// Lays out expanded text and returns 0 if the limit cut it short, otherwise 1. The limit counts
// glyphs and icons, not spaces; waits shift the count too.
i32 CTextPrinter::DrawText(const char* text, f32 x, f32 y, f32 depth, i32 limit) {
  const char* p = text ? text : "";
  f32 ox = 0, oy = 0;
  if (alignment == 1 || alignment == 2) {
    f32 w = 0, h = 0;
    MeasureF(p, &w, &h, nullptr, 0);
    const bool wraps = wrapWidth != kNoWrap;
    const f32 wrap = static_cast<f32>(wrapWidth);
    if (alignment == 1) {
      // The offset comes from the widest line and moves the whole block, so shorter lines are not
      // aligned one by one.
      ox = wraps ? wrap - w : -w;
    } else if (wraps) {
      ox = -wrap / 2;
    } else {
      ox = -w / 2;
      oy = -h / 2;
    }
  }
  const bool startOne = m_oneColour != 0;
  const i32 startIndex = m_colourIndex;
  const f32 lh = lineHeight, sp = lineSpacing, space = SpaceAdvance();
  f32 px = 0, py = 0;
  i32 n = 0;
  bool justWrapped = false;
  const char* wordEnd = p;  // a word starts where the last one ended
  i32 result = 1;
  for (;;) {
    const char* at = p;
    u32 c;
    const char* next = DecodeUtf8(p, &c);
    if (c == 0) break;
    // Tested after the end of the text, so a limit equal to the length still returns 1. A negative
    // limit draws everything.
    if (limit >= 0 && n >= limit) {
      result = 0;
      break;
    }
    if (c == 10) {
      // A line break straight after a space that wrapped is absorbed, as the pen is already at the
      // start of a new line.
      if (!justWrapped) {
        px = 0;
        py += lh + sp;
      }
      justWrapped = false;
      p = wordEnd = next;
      continue;
    }
    justWrapped = false;
    if (c == 31) break;
    if (c == 32 || c == 9) {
      px += space;
      if (px > static_cast<f32>(wrapWidth)) {
        px = 0;
        py += lh + sp;
        justWrapped = true;
      }
      p = wordEnd = next;
      continue;
    }
    // Only the start of a word is tested for wrapping; its remaining glyphs follow without another
    // test.
    if (at == wordEnd) {
      f32 w;
      u32 count;
      wordEnd = MeasureWord(at, &w, &count);
      if (w > 0.0f && WrapsAt(w, px, wrapWidth) && CanBreakBefore(at)) {
        px = 0;
        py += lh + sp;
      }
    }
    const f32 gx = x + ox + px, gy = y + oy + py;
    if (c < 32) {
      u8 value = 0;
      p = c == 12 || c == 15 || c == 30 ? SkipValue(at, &value) : next;
      if (c == 12) {
        // From starting colours 1 and 51, three of the tag colours are replaced by others: 27 by
        // 131, 24 by 132 and 25 by 133.
        i32 index = value;
        if (startIndex == 1 || startIndex == 51)
          index = index == 27 ? 131 : index == 24 ? 132 : index == 25 ? 133 : index;
        SetColor(index);
      } else if (c == 15) {
        DrawIcon(value, gx, gy);
        px += lh;
        ++n;
      } else if (c == 16) {
        RestoreColour(startOne, startIndex);
      } else if (c == 30) {
        // The wait uses up part of the limit: after a wait of 30, the next glyph needs a limit 30
        // higher. The byte is signed, so values above 127 lower the count.
        n += static_cast<i8>(value);
      }
      continue;
    }
    const f32 advance = DrawGlyph(c, gx, gy, depth);
    if (advance == -1.0f) break;
    px += advance;
    ++n;
    p = next;
  }
  // Restored on each way out of the loop, so a colour tag left open does not carry over to the
  // next text.
  RestoreColour(startOne, startIndex);
  return result;
}

// ---- glossary ---------------------------------------------------------------------------------------

void CTextPrinter::ResolveGlossaryTags(const char* src, char* dst, u32 capacity) const {
  // Writes the row number into bare glossary tags: "[h]term[/]" becomes "[h12]term[/]" if the term
  // is found in row 12. Other tags are copied as they are.
  if (!dst || capacity == 0) return;
  S_OUT out = Writer(dst, capacity);
  const char* p = src ? src : "";
  auto copyTagRest = [&] {
    while (*p) {
      const char b = *p++;
      out.Put(static_cast<u8>(b));
      if (b == ']') break;
    }
  };
  while (*p) {
    if (*p != '[') {
      out.Put(static_cast<u8>(*p++));
      continue;
    }
    out.Put('[');
    ++p;
    if (p[0] != 'h' || p[1] != ']') {
      copyTagRest();
      continue;
    }
    p += 2;
    u32 length = 0;
    while (p[length] && p[length] != '[') ++length;
    // Only the first 255 bytes are looked up, but the whole term is copied below.
    const u32 row = FindGlossaryRow(p, std::min(length, kGlossaryTermBytes));
    char number[16];
    std::snprintf(number, sizeof number, "h%u]", row);
    out.PutText(number);
    for (u32 i = 0; i < length; ++i) out.Put(static_cast<u8>(p[i]));
    p += length;
    // The tag that ends the term is copied here without being examined as a possible new term.
    if (*p == '[') copyTagRest();
  }
  out.Finish();
}

void CTextPrinter::LocateGlossaryTerms(const char* text, u32* rows, u32* count, S_TERM_RECTS* rects) const {
  // `count` brings in the capacity of the arrays and takes back the number found; if it is null,
  // no term is stored.
  const u32 capacity = count ? *count : 0;
  u32 found = 0;
  char expanded[kExpandedTextBytes];
  ExpandMarkup(expanded, text);
  const f32 lh = lineHeight, sp = lineSpacing, space = SpaceAdvance();
  f32 px = 0, py = 0;
  i32 openTerm = -1;   // the term being laid out
  u32 part = 0;    // its rectangle (0 or 1; 2: no more)
  // The expansion is walked in step: each glyph or separator of the text is
  // one in the expansion, behind whatever control bytes come first.
  const char* e = expanded;
  const char* wordEnd = expanded;
  auto skipControls = [&] {
    for (;;) {
      const u8 b = static_cast<u8>(*e);
      u8 value;
      if (b == 12 || b == 30)
        e = SkipValue(e, &value);
      else if (b != 0 && b < 32 && b != 9 && b != 10 && b != 15)
        ++e;
      else
        return;
    }
  };
  auto closePart = [&] {
    if (openTerm < 0 || part > 1 || !rects) return;
    rects[openTerm].rect[part][2] = px;
    rects[openTerm].rect[part][3] = py + lh;
  };
  // A term that runs over a line end gets its first rectangle closed and a second one opened at
  // the start of the next line. From a third line on, nothing more is recorded.
  auto endLine = [&] {
    if (openTerm >= 0) {
      closePart();
      ++part;
      if (part <= 1 && rects) {
        f32* r = rects[openTerm].rect[part];
        r[0] = r[2] = 0;
        r[1] = r[3] = py + lh + sp;
      }
    }
    px = 0;
    py += lh + sp;
  };
  auto skipSeparator = [&] {
    skipControls();
    if (*e == ' ' || *e == 9 || *e == 10) ++e;
    // Marks the next glyph as the start of a word, so that it is measured before it is placed.
    wordEnd = e;
  };
  const char* p = text ? text : "";
  for (;;) {
    u32 c;
    const char* next = DecodeUtf8(p, &c);
    if (c == 0) break;
    p = next;
    if (c == 10) {
      endLine();
      skipSeparator();
      continue;
    }
    if (c == ' ' || c == 9) {
      if (px + space > static_cast<f32>(wrapWidth))
        endLine();
      else
        px += space;
      skipSeparator();
      continue;
    }
    if (c == '[' && !markupOff) {
      u32 t;
      next = DecodeUtf8(p, &t);
      if (t == 0) break;
      p = next;
      if (t == 'h') {
        u32 n = 0;
        for (;;) {
          u32 d;
          next = DecodeUtf8(p, &d);
          if (d == 0) break;
          p = next;
          if (d == ']') break;
          n = n * 10 + (d - 48);
        }
        // Terms whose row was not found, or that exceed the capacity, are passed over and their
        // text is laid out as usual.
        if (n != kNoGlossaryRow && n < kGlossaryRows && found < capacity) {
          rows[found] = ResolveChainForChapter(n);
          if (rects) {
            f32(&r)[2][4] = rects[found].rect;
            r[0][0] = r[0][2] = px;
            r[0][1] = r[0][3] = py;
            // A second rectangle left all zero means that the term stayed on one line.
            std::fill(&r[1][0], &r[1][0] + 4, 0.0f);
          }
          openTerm = static_cast<i32>(found++);
          part = 0;
        }
        continue;
      }
      if (t == '/') {
        closePart();
        openTerm = -1;
      } else if (t == 's') {
        u32 s;
        next = DecodeUtf8(p, &s);
        if (s != 0) p = next;
      }
      // The rest of the tag up to "]".
      while (*p && *p != ']') ++p;
      if (*p) ++p;
      continue;
    }
    skipControls();
    if (e == wordEnd) {
      f32 w;
      u32 n;
      wordEnd = MeasureWord(e, &w, &n);
      if (w > 0.0f && WrapsAt(w, px, wrapWidth)) endLine();
    }
    if (*e == 15) {
      u8 value;
      e = SkipValue(e, &value);
    } else if (*e) {
      u32 skipped;
      e = DecodeUtf8(e, &skipped);
    }
    px += GlyphAdvance(c, nullptr);
  }
  if (count) *count = found;
}

// ---- button guides -----------------------------------------------------------------------------------

namespace {
// Removes ASCII spaces and the three-byte ideographic space from the end, just one of them if
// `once` is set.
void CutTrailingSpaces(char* label, bool once) {
  size_t length = std::strlen(label);
  for (;;) {
    if (length >= 1 && label[length - 1] == ' ') {
      label[--length] = 0;
    } else if (length >= 3 && std::memcmp(label + length - 3, "\xE3\x80\x80", 3) == 0) {
      length -= 3;
      label[length] = 0;
    } else {
      return;
    }
    if (once) return;
  }
}
}  // namespace

void CTextPrinter::SplitButtonGuide(const char* text, SButtonGuide* out) {
  out->count = 0;
  out->icons[0][0] = 0;
  out->labels[0][0] = 0;
  const char* p = text ? text : "";
  u32 c;
  DecodeUtf8(p, &c);
  // A text that does not begin with an icon is no button guide and leaves the count at 0.
  if (!IsIcon(c)) return;
  i32 k = -1;
  u32 length = 0;
  for (;;) {
    const char* at = p;
    const char* next = DecodeUtf8(p, &c);
    if (c == 0) break;
    p = next;
    if (IsIcon(c)) {
      if (k >= 0) CutTrailingSpaces(out->labels[k], false);
      if (k + 1 >= static_cast<i32>(SButtonGuide::kEntries)) break;
      ++k;
      *AppendUtf8(c, out->icons[k]) = 0;
      out->labels[k][0] = 0;
      length = 0;
      u32 following;
      DecodeUtf8(p, &following);
      // An icon counts only if something follows it, so one standing at the very end of the text
      // is not included.
      if (following != 0) out->count = static_cast<u32>(k) + 1;
      continue;
    }
    // A label character, whole or not at all.
    const u32 bytes = next == kStraySpace ? 1u : static_cast<u32>(next - at);
    // A character that no longer fits is skipped whole, so a label does not end in the middle of
    // one.
    if (k >= 0 && length + bytes < SButtonGuide::kLabelBytes) {
      std::memcpy(out->labels[k] + length, at, bytes);
      length += bytes;
      out->labels[k][length] = 0;
    }
  }
  // The last label loses at most one trailing space, while those before it lose all of theirs.
  if (k >= 0) CutTrailingSpaces(out->labels[k], true);
}
