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

// Opaque white.
inline constexpr u8 kMapWhite[4] = {255, 255, 255, 255};

