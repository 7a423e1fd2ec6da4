#pragma once
// Drawing helpers the battle map's parts share.
#include "game/ui/draw2d/draw2d.h"
#include "game/ui/draw2d/sprite_group.h"
#include "platform/types.h"

// The 2-D sort depth of a draw level.
constexpr f32 MapDepth(f32 level) { return level * 5.960465e-8f; }

// The blend mode the map's stencil shapes and tiles draw with.
constexpr u8 kMapBlendMode = 5;

// Sprite n of the map's sheet (7405, common group); null when absent.
const SUiSpriteRecord* MapSymbol(u32 n);

// An angle brought into (-pi, pi] by one step of 2 pi.
inline f32 WrapMapAngle(f32 a) {
  constexpr f32 kPi = 3.14159265358979f;
  if (a > kPi) return a - 2.0f * kPi;
  if (a <= -kPi) return a + 2.0f * kPi;
  return a;
}

// Opaque white.
inline constexpr u8 kMapWhite[4] = {255, 255, 255, 255};

// `sprite` on a square of side `side` about (x, y) turned by `angle`:
// corner (u, v), u and v each +-side / 2, goes to (x + u cos a + v sin a,
// y + u sin a - v cos a); `colour` R, G, B, A; at depth level `depthLevel`.
CQuad2D* DrawMapSpriteQuad(const SUiSpriteRecord& sprite, f32 x, f32 y, f32 side, f32 angle, const u8* colour,
                           u32 layer, f32 depthLevel);
