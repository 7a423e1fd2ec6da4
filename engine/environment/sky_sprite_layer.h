#pragma once
// A sky sprite layer: point sprites on the sky (a position, a size and a
// colour each) loaded from "_DVS" data, with the orientation, texture,
// phases and intensity the sky sprite shader draws it with. The stage
// loads one with its sky, advances its phase every frame and releases it
// with the stage.
#include "engine/core/maths.h"
#include "engine/core/memory.h"

namespace orgl {

class CDX11GraphicsDevice;
class CDX11Texture;
class CDX11VertexDeclaration;
class CDX11VertexStream;
class IInputStream;

// 20-byte sprite vertex.
struct S_SKY_SPRITE_VERTEX {
  f32 position[3];
  f32 size;
  u32 colour;
};
static_assert(sizeof(S_SKY_SPRITE_VERTEX) == 20);

// "_DVS" layers larger than this are refused (20 MB of sprites).
constexpr u32 kMaxSkySprites = 1u << 20;

// A plain reference-counted record.
struct S_SKY_SPRITE_LAYER {
  S_FLOAT_MATRIX44 world;
  IMemoryAllocator* allocator;
  CDX11VertexDeclaration* declaration;
  CDX11VertexStream* stream;
  CDX11Texture* texture;
  u32 count;
  f32 phase1;     // 1.0
  f32 phase2;     // advanced, kept in [0, 1)
  f32 phaseRate;  // per second of the caller's time
  f32 intensity;  // 0: not drawn
  u32 refCount;
};

// The layer with one reference, or null when the stream, device or
// allocator is missing, the data is not a "_DVS" "1000" layer, it holds
// more than kMaxSkySprites sprites or fewer bytes than it claims, or a GPU
// object cannot be made. Nothing stays allocated on failure.
[[nodiscard]] S_SKY_SPRITE_LAYER* CreateSkySpriteLayer(IInputStream* stream, CDX11Texture* texture,
                                                       CDX11GraphicsDevice* device, IMemoryAllocator* allocator);
// phase2 += step x rate, less 1 once when it reaches 1.
void AdvanceSkySpriteLayer(S_SKY_SPRITE_LAYER* layer, f32 step);
void AddSkySpriteLayerRef(S_SKY_SPRITE_LAYER* layer);
// At the last reference the GPU objects and the texture go and the record
// is freed.
void ReleaseSkySpriteLayer(S_SKY_SPRITE_LAYER* layer);
// The layer's matrix for an elevation a, hour h and fraction f of a turn:
// a turn by -(pi/2 - a) about x, then about y by the hour and fraction.
void OrientSkySpriteLayer(S_FLOAT_MATRIX44* out, f32 a, f32 h, f32 f);

}  // namespace orgl
