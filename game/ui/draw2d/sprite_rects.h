#pragma once
// Where each sprite of a sheet lies: static rows by sheet id, generated at
// build time from tools/ui/sprite_rects.txt (the sheet files hold only
// their textures).
#include "platform/types.h"

// One row: 16 bytes, texel rectangle (x, y, w, h) on texture `textureIndex`
// of the sheet, whose size is texWidth x texHeight.
struct SUiSpriteRect {
  u16 textureIndex;
  u16 spriteIndex;  // the row number
  u16 x, y, w, h;
  u16 texWidth, texHeight;
};
static_assert(sizeof(SUiSpriteRect) == 16);

// The whole texture: records without a sheet and sheet ids without a table.
constexpr SUiSpriteRect kDefaultSpriteRect = {0, 0, 0, 0, 256, 128, 256, 128};
// Sheet id and sprite index that stand for "none".
constexpr u32 kNoSheetId = 65535;
constexpr u32 kNoSpriteIndex = 65535;

// Sheet ids first..last use `rows` (the generated list is sorted and its
// ranges do not overlap).
struct SUiSpriteRectRange {
  u32 first, last;
  const SUiSpriteRect* rows;
  u32 rowCount;
};
extern const SUiSpriteRectRange kSpriteRectRanges[];
extern const u32 kSpriteRectRangeCount;

// The sheet's row, or the default row for a sheet without a table or an
// index at or beyond its table's rows.
const SUiSpriteRect& GetSpriteRectRow(u32 sheetId, u32 spriteIndex);
// The rows of the sheet's table; 0 for a sheet without one.
u32 GetSpriteRectCount(u32 sheetId);
// Texture coordinates of a row: left, top, right, bottom.
void GetSpriteRectUV(const SUiSpriteRect& row, f32 out[4]);
