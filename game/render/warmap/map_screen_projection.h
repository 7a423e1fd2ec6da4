#pragma once
// Where a box centred on a world point of the war map lands on the screen:
// the placement of war-map icons and of the event-script player's labels.
#include "game/render/warmap/map_geometry.h"

// What the projection reads of the map renderer: its camera's
// view-projection (null while there is no camera), its screen matrix and the
// screen size in pixels.
struct SMapScreenView {
  const MapMatrix* viewProjection = nullptr;
  MapMatrix screen = orgl::kIdentityMatrix;
  u32 width = 0;   // resolution width
  u32 height = 0;  // render height
};

// 1 and the box's top-left corner in back-buffer pixels when the point is
// strictly inside the view volume and that corner lies on the screen; 0 with
// `result` untouched otherwise (no view, no camera, off screen).
[[nodiscard]] i32 ProjectToScreenBox(const SMapScreenView* view, i32 result[2], const MapVec& point, i32 boxWidth,
                                     i32 boxHeight);
