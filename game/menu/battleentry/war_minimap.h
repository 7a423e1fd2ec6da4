#pragma once
// The battle-entry sequence's minimap: the war map's picture framed at the
// top right of the screen with the ground footprint of the war-map camera
// drawn on it as a white quadrilateral, masked to the picture.
#include "engine/core/utility.h"
#include "game/ui/menu/menu_object.h"

namespace orgl {
struct S_CAMERA;
}

class CWarMinimap : public CMenuPart {
 public:
  static constexpr u32 kSpriteGroup = 2;
  static constexpr u32 kSheet = 17221;
  static constexpr u32 kFrameSprite = 26;
  static constexpr f32 kLeft = 1484.0f, kTop = 85.0f;
  static constexpr f32 kGridUnit = 2.5f;  // world units a map grid unit
  static constexpr u32 kLineWidth = 10;

  void Draw(u32 layer) override;

  // The footprint's corners (clip-space far corners (-1, -1), (1, -1),
  // (-1, 1), (1, 1)) on the 1920 x 1080 screen. False, and nothing written,
  // for a view-projection with no inverse.
  [[nodiscard]] bool ComputeViewQuad(const orgl::S_CAMERA& camera, f32 points[4][2]) const;
  // A world point's place on the minimap.
  void MapToMinimap(const orgl::S_FLOAT_VECTOR4& world, f32 out[2]) const;

  const orgl::S_CAMERA* camera = nullptr;  // the map renderer's, as last drawn
  f32 width = 212.0f, height = 104.0f;
  f32 originX = 0.0f, originY = 0.0f;
  f32 extentX = 1536.0f, extentY = 768.0f;  // the war map's grid
};
