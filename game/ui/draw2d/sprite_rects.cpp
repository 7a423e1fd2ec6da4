#include "game/ui/draw2d/sprite_rects.h"

#include <algorithm>

const SUiSpriteRect& GetSpriteRectRow(u32 sheetId, u32 spriteIndex) {
  const SUiSpriteRectRange* end = kSpriteRectRanges + kSpriteRectRangeCount;
  const SUiSpriteRectRange* range =
      std::upper_bound(kSpriteRectRanges, end, sheetId, [](u32 id, const SUiSpriteRectRange& r) { return id < r.first; });
  if (range == kSpriteRectRanges) return kDefaultSpriteRect;
  --range;
  if (sheetId > range->last || spriteIndex >= range->rowCount) return kDefaultSpriteRect;
  return range->rows[spriteIndex];
}

void GetSpriteRectUV(const SUiSpriteRect& row, f32 out[4]) {
  const f32 tw = row.texWidth, th = row.texHeight;
  out[0] = row.x / tw;
  out[1] = row.y / th;
  out[2] = (row.x + row.w) / tw;
  out[3] = (row.y + row.h) / th;
}
