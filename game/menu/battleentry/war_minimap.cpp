/*
 * Draws the framed map picture and over it the outline of the ground the map camera sees. Each
 * frame the camera is fetched anew, its four far corners are traced back to the ground and the
 * hits are turned into screen points. The mask primitives are queued before the lines, because
 * they cut off whatever part of the outline falls outside the picture.
 */
#include "game/menu/battleentry/war_minimap.h"

#include <cmath>

#include "engine/core/maths.h"
#include "engine/shader/scene_environment.h"
#include "game/render/map_renderer.h"
#include "game/ui/draw2d/renderer2d.h"
#include "game/ui/draw2d/sprite_group.h"

namespace {

constexpr u8 kWhite[4] = {255, 255, 255, 255};
constexpr u8 kMaskShaderMode = 5;

const SUiSpriteRecord* FrameSprite() {
  const CUiResourceGroup& group = g_UiResourceGroups[CWarMinimap::kSpriteGroup];
  return group.HasSheet(CWarMinimap::kSheet) ? group.GetSprite(CWarMinimap::kSheet, CWarMinimap::kFrameSprite)
                                             : nullptr;
}

// Integer part, kept inside i32 (a far point may lie very far out).
f32 GridUnits(f32 world) {
  const f32 g = std::trunc(world / CWarMinimap::kGridUnit);
  if (!std::isfinite(g)) return 0.0f;
  return std::fmax(std::fmin(g, 2.0e9f), -2.0e9f);
}

}  // namespace

// With the default sizes, world x 1920 is grid 768, half of 1536, and lands at 1484 + 106 = 1590.
// Points off the map are not clamped to the frame. The extent must differ from the origin on both
// axes.
void CWarMinimap::MapToMinimap(const orgl::S_FLOAT_VECTOR4& world, f32 out[2]) const {
  const f32 gx = GridUnits(world.x), gz = GridUnits(world.z);
  out[0] = (gx - originX) / ((extentX - originX) / width) + kLeft;
  out[1] = (gz - originY) / ((extentY - originY) / height) + kTop;
}

bool CWarMinimap::ComputeViewQuad(const orgl::S_CAMERA& view, f32 points[4][2]) const {
  orgl::S_FLOAT_MATRIX44 inverse;
  if (!MatrixInverseIfRegular(&inverse, &view.viewProjection)) return false;
  static constexpr f32 kCorners[4][2] = {{-1.0f, -1.0f}, {1.0f, -1.0f}, {-1.0f, 1.0f}, {1.0f, 1.0f}};
  const orgl::S_FLOAT_VECTOR4& eye = view.eye;
  for (u32 i = 0; i < 4; ++i) {
    const orgl::S_FLOAT_VECTOR4 clip{kCorners[i][0], kCorners[i][1], 1.0f, 1.0f};
    orgl::S_FLOAT_VECTOR4 far;
    Vec4Transform(&far, &inverse, &clip);
    if (far.w != 0.0f) far = {far.x / far.w, far.y / far.w, far.z / far.w, 1.0f};
    // The eye-to-far segment meets the ground (y = 0) inside it, or the far
    // point stands; a segment parallel to the ground never meets it.
    orgl::S_FLOAT_VECTOR4 p = far;
    const f32 dy = far.y - eye.y;
    if (dy != 0.0f) {
      // An eye at height 100 and a far point at -300 give t = 100 / 400 = 0.25, a hit a quarter of
      // the way. A far point at 50 gives t = 2, past the segment, so the far point is kept.
      const f32 t = -eye.y / dy;
      if (t >= 0.0f && t <= 1.0f)
        p = {eye.x + (far.x - eye.x) * t, 0.0f, eye.z + (far.z - eye.z) * t, 1.0f};
    }
    MapToMinimap(p, points[i]);
  }
  return true;
}

void CWarMinimap::Draw(u32 layer) {
  const SUiSpriteRecord* sprite = FrameSprite();
  const f32 rect[4] = {kLeft, kTop, kLeft + width, kTop + height};
  const u8 alpha = GetAlpha();
  if (sprite) g_Renderer2D.DrawSpriteInRect(*sprite, rect, layer, alpha, nullptr, true);

  camera = g_pMapRenderer ? g_pMapRenderer->GetCamera() : nullptr;
  if (!camera) return;
  f32 points[4][2];
  // A camera whose view cannot be undone shows the frame only.
  if (!ComputeViewQuad(*camera, points)) return;

  const f32 topLeft[2] = {rect[0], rect[1]}, bottomRight[2] = {rect[2], rect[3]};
  QueueMaskRectPrim(topLeft, bottomRight, 0.0f, layer);
  QueueMaskStatePrim(0, 1, 0, 1, 1, 4, 255, layer);
  if (sprite) {
    if (CSprite2D* mask = g_Renderer2D.DrawSpriteInRect(*sprite, rect, layer, alpha, nullptr, true))
      mask->shaderMode = kMaskShaderMode;
  }
  QueueMaskStatePrim(1, 1, 1, 1, 1, 4, 0, layer);
  // These defaults are meant for the outline alone and are reset after the loop, or later
  // primitives would take them too.
  SetPrimMaskDefaults(1, 2, 0);
  // The corners are stored row by row, so joining them in index order would draw the diagonal from
  // 1 to 2; these pairs follow the outer edges.
  static constexpr u32 kOrder[4][2] = {{0, 1}, {1, 3}, {2, 0}, {3, 2}};
  for (const auto& edge : kOrder)
    (void)g_Renderer2D.DrawLinePts(points[edge[0]], points[edge[1]], kWhite, kLineWidth, layer);
  ResetPrimMaskDefaults();
}
