#pragma once
// Names, numbers and small records shared by the device, its resources and
// the graphics contexts (kept apart so that a context header needs no
// device).
#include <algorithm>

#include "platform/types.h"

namespace orgl {

class CDX11GraphicsDevice;
class CDX11GraphicsContext;
class CDX11Texture;
class CDX11VolumeTexture;
class CDX11Surface;
class CDX11VertexStream;
class CDX11IndexStream;
class CDX11Buffer;
class CDX11ConstantBuffer;
class CDX11VertexDeclaration;
class CDX11InputLayoutSet;
class CDX11TexContext;
class CDX11TexContextMaster;
class CDX112DStreamset;
class CDX11ShaderConstTable;
class CDX11HLVertexShader;
class CDX11HLPixelShader;
class CDX11HLGeometryShader;
class CDX11HLHullShader;
class CDX11HLDomainShader;
class CDX11HLComputeShader;
struct S_TEXTURE_BINDING;

// Stage numbers.
constexpr u32 kStageVertex = 0, kStageHull = 1, kStageDomain = 2, kStageGeometry = 3, kStagePixel = 4,
              kStageCompute = 5;
constexpr u32 kStageCount = 6;
constexpr u32 kConstantBufferSlotCount = 14;

// Whoever keeps CPU shadows of constant buffers (the graphics contexts):
// the device asks each to grow a slot's shadow when a shader needs more.
// The call comes under the device lock.
class IConstantShadowHost {
 public:
  virtual ~IConstantShadowHost() = default;
  // Reallocates the shadow of (stage, slot) to newSize bytes keeping the
  // first keepBytes; false (old shadow kept) when the allocation fails.
  virtual bool ResizeConstantShadow(u32 stage, u32 slot, u32 keepBytes, u32 newSize) = 0;
};

// A rectangle of viewport or scissor values.
struct S_SURFACE_RECT {
  i32 x = 0, y = 0, width = 0, height = 0;
  bool operator==(const S_SURFACE_RECT&) const = default;
};

// Cuts an area (a viewport's x, y, width, height) by a scissor rectangle;
// the extents come out zero or negative where the two do not meet.
inline void ClipToScissor(const S_SURFACE_RECT& s, i64* x, i64* y, i64* w, i64* h) {
  if (s.x > *x) {
    *w -= s.x - *x;
    *x = s.x;
  }
  if (s.y > *y) {
    *h -= s.y - *y;
    *y = s.y;
  }
  *w = std::min<i64>(*w, s.width);
  *h = std::min<i64>(*h, s.height);
}

}  // namespace orgl
