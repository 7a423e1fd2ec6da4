/*
 * Finds a sprite's static texel row by binary search over the sorted sheet ranges and turns a row
 * into texture coordinates; an unknown sheet or index ends at the shared default row, so the
 * lookup never yields null.
 */
#include "game/ui/draw2d/sprite_rects.h"

#include <algorithm>

namespace {
// The range holding the sheet id; null when none does.
const SUiSpriteRectRange* FindSheetRectRange(u32 sheetId) {
  const SUiSpriteRectRange* end = kSpriteRectRanges + kSpriteRectRangeCount;
  const SUiSpriteRectRange* range =
      std::upper_bound(kSpriteRectRanges, end, sheetId, [](u32 id, const SUiSpriteRectRange& r) { return id < r.first; });
  if (range == kSpriteRectRanges) return nullptr;
  // Last range starting at or before the id: with ranges 10..12 and 20..25, id 15 steps back to
  // 10..12 and fails the check below.
  --range;
  return sheetId <= range->last ? range : nullptr;
}
}  // namespace

const SUiSpriteRect& GetSpriteRectRow(u32 sheetId, u32 spriteIndex) {
  const SUiSpriteRectRange* range = FindSheetRectRange(sheetId);
  if (!range || spriteIndex >= range->rowCount) return kDefaultSpriteRect;
  return range->rows[spriteIndex];
}

u32 GetSpriteRectCount(u32 sheetId) {
  const SUiSpriteRectRange* range = FindSheetRectRange(sheetId);
  return range ? range->rowCount : 0;
}

void GetSpriteRectUV(const SUiSpriteRect& row, f32 out[4]) {
  const f32 tw = row.texWidth, th = row.texHeight;
  out[0] = row.x / tw;
  out[1] = row.y / th;
  out[2] = (row.x + row.w) / tw;
  out[3] = (row.y + row.h) / th;
}
