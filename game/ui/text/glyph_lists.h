#pragma once
// The font's two glyph lists (generated at build time from
// tools/ui/glyph_lists.txt). Codes are UTF-8 sequences read as big-endian
// numbers, ascending; the proportional list (page 0, cell i for code i) has
// a width in texels for each code, the fixed-width list (pages 1-5, 784
// cells a page) none.
#include "platform/types.h"

struct SGlyphList {
  const u32* codes;
  const u8* widths;  // null for the fixed-width list
  u16 texWidth;
  u16 texHeight;
  u16 cellWidth;
  u16 cellHeight;
  u16 cellsPerRow;
  u16 rowsPerPage;
  u16 count;
  u16 cellsPerPage;
  const i16* ascii;  // 128 entries: the index of each single-byte code, -1 absent
};

extern const SGlyphList kProportionalGlyphs;
extern const SGlyphList kFixedGlyphs;

// The index of a code of two or more bytes; -1 when absent.
i32 SearchGlyphIndex(const SGlyphList& list, u32 code);
// The code's index in the list; -1 when absent. Every glyph drawn or
// measured is looked up, most of them single-byte.
inline i32 FindGlyphIndex(const SGlyphList& list, u32 code) {
  return code < 128 && list.ascii ? list.ascii[code] : SearchGlyphIndex(list, code);
}
