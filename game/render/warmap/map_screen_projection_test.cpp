#include "game/render/warmap/map_screen_projection.h"

#include <gtest/gtest.h>

namespace {

// Clip x = view x, y = view y, z = view z - 1, w = view z: near plane at
// z = 1, the sides at |x| = z and |y| = z.
MapMatrix Camera() {
  MapMatrix m{};
  m.m[0][0] = 1, m.m[1][1] = 1, m.m[2][2] = 1, m.m[2][3] = 1, m.m[3][2] = -1;
  return m;
}

struct ProjectionCase {
  const char* what;
  MapVec point;
  i32 boxW, boxH;
  i32 placed;
  i32 x, y;
};

TEST(MapScreenProjection, PlacesBoxesWhoseCornerIsOnScreen) {
  const MapMatrix camera = Camera();
  SMapScreenView view;
  view.viewProjection = &camera;
  MakeScreenMatrix(&view.screen, 1280, 720, 0, 1);
  view.width = 1280, view.height = 720;
  // A point at depth 4 maps x = 4 ndc.x; pixel = (ndc.x + 1) 640, (1 - ndc.y) 360.
  const ProjectionCase cases[] = {
      {"centre", {0, 0, 4, 1}, 0, 0, 1, 640, 360},
      {"box 11 x 5", {0, 0, 4, 1}, 11, 5, 1, 635, 358},
      {"top-left pixel", {-3.99999f, 3.99999f, 4, 1}, 0, 0, 1, 0, 0},
      {"box corner one pixel left", {-3.99f, 0, 4, 1}, 4, 0, 0, 0, 0},
      {"box past the right edge", {3.98f, 0, 4, 1}, 40, 0, 1, 1256, 360},
      {"on the near plane", {0, 0, 1, 1}, 0, 0, 0, 0, 0},
      {"on a side plane", {4, 0, 4, 1}, 0, 0, 0, 0, 0},
      {"behind", {0, 0, -4, 1}, 0, 0, 0, 0, 0},
  };
  for (const ProjectionCase& c : cases) {
    i32 out[2] = {-7, -7};
    EXPECT_EQ(ProjectToScreenBox(&view, out, c.point, c.boxW, c.boxH), c.placed) << c.what;
    if (c.placed) {
      EXPECT_EQ(out[0], c.x) << c.what;
      EXPECT_EQ(out[1], c.y) << c.what;
    } else {
      EXPECT_EQ(out[0], -7) << c.what;  // untouched
    }
  }
}

TEST(MapScreenProjection, PixelAtTheRightEdgeIsOffScreen) {
  // A screen matrix that maps ndc x = 0 to pixel 1280 (the width itself).
  const MapMatrix camera = Camera();
  SMapScreenView view;
  view.viewProjection = &camera;
  MakeScreenMatrix(&view.screen, 1280, 720, 0, 1);
  view.screen.m[3][0] = 1280;
  view.width = 1280, view.height = 720;
  i32 out[2] = {};
  EXPECT_EQ(ProjectToScreenBox(&view, out, {0, 0, 4, 1}, 0, 0), 0);
  view.screen.m[3][0] = 1279;
  EXPECT_EQ(ProjectToScreenBox(&view, out, {0, 0, 4, 1}, 0, 0), 1);
  EXPECT_EQ(out[0], 1279);
  // No camera, no renderer.
  view.viewProjection = nullptr;
  EXPECT_EQ(ProjectToScreenBox(&view, out, {0, 0, 4, 1}, 0, 0), 0);
  EXPECT_EQ(ProjectToScreenBox(nullptr, out, {0, 0, 4, 1}, 0, 0), 0);
}

}  // namespace
