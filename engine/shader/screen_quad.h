#pragma once
// The four-vertex strip the engine's full-screen passes draw with (noise,
// height to normal): one float2 position per vertex, (0, 0), (1, 0),
// (0, 1), (1, 1), and its declaration; plus the five render states such a
// pass sets and restores around its draw.
#include "platform/types.h"

namespace orgl {

class CDX11GraphicsDevice;
class CDX11SynergisticGraphicsContext;
class CDX11VertexDeclaration;
class CDX11VertexStream;

struct S_SCREEN_QUAD {
  static constexpr u32 kStride = 8;
  static constexpr u32 kVertices = 4;

  // False when the declaration or the stream cannot be made (what was made
  // stays for Release).
  [[nodiscard]] bool Create(CDX11GraphicsDevice* device);
  void Release();
  // Sets cull none and depth write, depth test, alpha test and blending off
  // (each only where the mirror differs), the declaration and the stream,
  // and draws the strip; then restores the five states.
  void Draw(CDX11SynergisticGraphicsContext* context) const;

  CDX11VertexDeclaration* declaration = nullptr;
  CDX11VertexStream* stream = nullptr;
};

// Width and height of colour target 0 of the context; (0, 0) without one.
void ColourTargetSize(const CDX11SynergisticGraphicsContext* context, f32* width, f32* height);

}  // namespace orgl
