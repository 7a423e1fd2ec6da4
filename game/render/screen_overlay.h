#pragma once
// Two full-screen draws of the battle presentation straight on the
// recording context in its 2-D state: filling the current depth target from
// a texture (the scene root's screen-quad pass), and laying a texture (by
// default the renderer's main colour target) over the current target, with
// an optional soft halo of five zoomed faint copies (flow states showing the
// 3-D picture).
#include "platform/types.h"

namespace orgl {
class CDX11SynergisticGraphicsContext;
class CDX11Texture;
}  // namespace orgl

// The halo's copies: inset in texels and alpha, widest first.
inline constexpr u32 kOverlayHaloCopies = 5;
inline constexpr u32 kOverlayHaloInsets[kOverlayHaloCopies] = {25, 20, 15, 10, 5};
inline constexpr u8 kOverlayHaloAlphas[kOverlayHaloCopies] = {5, 16, 16, 21, 32};
inline constexpr u32 kOverlayHaloBlendWord = 0x554400;
// The shared 2-D pixel shader that writes the texture into depth.
inline constexpr u32 kDepthCopyPixelShader = 2;

// Pushes a depth-only set on the current depth surface, draws `source` over
// it with colour writes off and depth test and write on (always passing),
// then pops it resolving depth. False when the set cannot be begun or there
// is no context (nothing recorded then).
[[nodiscard]] bool CopyDepthFromTexture(orgl::CDX11SynergisticGraphicsContext* ctx, orgl::CDX11Texture* source);

// Draws `source` (null: the renderer's main colour target) over the current
// target as one rectangle of its own size, colour R, G, B, A, at `depth`
// with depth test `depthTest` and depth writes off; `halo` adds the five
// blended copies. Nothing without a texture or when the 2-D state cannot
// begin. Inside an open 2-D pass the pass stays open.
void DrawTargetOverlay(orgl::CDX11SynergisticGraphicsContext* ctx, bool halo, u8 depthTest, f32 depth,
                       orgl::CDX11Texture* source, u8 r, u8 g, u8 b, u8 a);
