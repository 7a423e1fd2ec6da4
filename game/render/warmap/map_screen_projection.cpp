/*
 * Projects a world point to a pixel, centres a box on it and hands back the box's corner, written
 * only once the clip and screen tests have passed.
 */
#include "game/render/warmap/map_screen_projection.h"

namespace {

// Sums wrap as the 32-bit integers they are.
i32 WrapAdd(i32 a, i32 b) { return static_cast<i32>(static_cast<u32>(a) + static_cast<u32>(b)); }

}  // namespace

i32 ProjectToScreenBox(const SMapScreenView* view, i32 result[2], const MapVec& point, i32 boxWidth, i32 boxHeight) {
  if (!view || !view->viewProjection) return 0;
  if (!IsInsideClipVolume(*view->viewProjection, point)) return 0;
  i32 pixel[2];
  WorldToScreenPixel(*view->viewProjection, view->screen, point, pixel);
  // Halving truncates, so an 11-pixel box centred on 640 starts at 635.
  const i32 left = WrapAdd(pixel[0], -(boxWidth / 2));
  const i32 top = WrapAdd(pixel[1], -(boxHeight / 2));
  const i64 width = view->width, height = view->height;
  if (WrapAdd(left, boxWidth) < 0 || left < 0 || left >= width) return 0;
  if (WrapAdd(top, boxHeight) < 0 || top < 0 || top >= height) return 0;
  result[0] = left;
  result[1] = top;
  return 1;
}
