/*
 * Builds, orients, animates and frees the reference-counted record behind one layer of sky
 * sprites. Creation reads and checks the whole sprite body first, then allocates the record, makes
 * the GPU objects and takes the texture reference last. A failure after the allocation goes
 * through the ordinary release, which also ends the life of a finished layer once its count
 * reaches zero.
 */
#include "engine/environment/sky_sprite_layer.h"

#include <algorithm>
#include <cassert>
#include <cstring>
#include <vector>

#include "engine/core/byte_order.h"
#include "engine/core/stream.h"
#include "engine/environment/environment_objects.h"
#include "engine/gfx/buffer.h"
#include "engine/gfx/declaration.h"
#include "engine/gfx/device.h"
#include "engine/gfx/texture.h"

namespace orgl {

namespace {

// Magic, version and count fill the first 12 bytes; the last four are read but not examined.
constexpr u32 kSkySpriteHeaderBytes = 16;
// The body is read in pieces, so a count the data does not back costs no
// more memory than the data itself.
constexpr u32 kSkySpriteChunk = 64u << 10;

// The offsets 0, 12 and 16 must follow S_SKY_SPRITE_VERTEX, since the file's bytes go into the
// vertex stream unconverted.
constexpr S_VERTEX_ELEMENT kSkySpriteElements[3] = {
    {0, 0, 2, 0, 0, 0},    // float3 POSITION
    {0, 12, 0, 0, 4, 0},   // float PSIZE
    {0, 16, 13, 0, 10, 0}  // colour COLOR
};

// The sprites, or false when the header is wrong or the body short.
bool ReadSkySprites(IInputStream* stream, std::vector<u8>* body) {
  u8 header[kSkySpriteHeaderBytes];
  if (stream->Read(header, 0, sizeof header) != sizeof header) return false;
  if (std::memcmp(header, "_DVS", 4) != 0 || std::memcmp(header + 4, "1000", 4) != 0) return false;
  const u32 count = LoadLe32(header + 8);
  if (count > kMaxSkySprites) return false;
  // At most 2^20 x 20 = 20,971,520 bytes, so the casts to u32 in CreateSkySpriteLayer lose
  // nothing.
  const u64 bytes = u64{count} * sizeof(S_SKY_SPRITE_VERTEX);
  while (body->size() < bytes) {
    const u64 at = body->size();
    const u64 piece = std::min<u64>(kSkySpriteChunk, bytes - at);
    // Growing can move the storage, so data() is taken again for each read. Three sprites need one
    // piece of 60 bytes.
    body->resize(at + piece);
    if (stream->Read(body->data(), at, piece) != piece) return false;
  }
  return true;
}

}  // namespace

S_SKY_SPRITE_LAYER* CreateSkySpriteLayer(IInputStream* stream, CDX11Texture* texture, CDX11GraphicsDevice* device,
                                         IMemoryAllocator* allocator) {
  if (!stream || !device || !allocator) return nullptr;
  std::vector<u8> body;
  if (!ReadSkySprites(stream, &body)) return nullptr;
  void* block = allocator->Alloc(sizeof(S_SKY_SPRITE_LAYER), &kEnvironmentAllocInfo);
  if (!block) return nullptr;
  // The empty braces null the pointers and zero phase2, so a half-made layer can be released
  // below.
  S_SKY_SPRITE_LAYER* layer = new (block) S_SKY_SPRITE_LAYER{};
  layer->allocator = allocator;
  layer->phase1 = 1.0f;
  layer->phaseRate = 0.5f;
  layer->intensity = 1.0f;
  layer->refCount = 1;
  layer->count = static_cast<u32>(body.size() / sizeof(S_SKY_SPRITE_VERTEX));
  // A stream of no bytes cannot be made: an empty layer draws nothing anyway.
  if (!body.empty()) layer->stream = device->CreateVertexStream(body.data(), static_cast<u32>(body.size()), 0);
  layer->declaration = device->CreateVertexDeclaration(kSkySpriteElements, 3);
  if ((!body.empty() && !layer->stream) || !layer->declaration) {
    ReleaseSkySpriteLayer(layer);
    return nullptr;
  }
  // Nothing can fail from here on, so the failure path never drops a reference the layer did not
  // take.
  if (texture) AddResourceRef(texture);
  layer->texture = texture;
  OrientSkySpriteLayer(&layer->world, 0.0f, 0.0f, 0.0f);
  return layer;
}

void AdvanceSkySpriteLayer(S_SKY_SPRITE_LAYER* layer, f32 step) {
  // One subtraction is enough only while step x phaseRate is at most 1.
  layer->phase2 += step * layer->phaseRate;
  if (layer->phase2 >= 1.0f) layer->phase2 -= 1.0f;
}

void AddSkySpriteLayerRef(S_SKY_SPRITE_LAYER* layer) { ++layer->refCount; }

void ReleaseSkySpriteLayer(S_SKY_SPRITE_LAYER* layer) {
  if (!layer) return;
  assert(layer->refCount > 0);
  if (--layer->refCount != 0) return;
  DropEnvironmentRef(layer->texture);
  DropEnvironmentRef(layer->declaration);
  DropEnvironmentRef(layer->stream);
  layer->count = 0;
  // Copied out first, because the record holding the pointer is destroyed before its block is
  // freed.
  IMemoryAllocator* allocator = layer->allocator;
  layer->~S_SKY_SPRITE_LAYER();
  allocator->Free(layer);
}

void OrientSkySpriteLayer(S_FLOAT_MATRIX44* out, f32 a, f32 h, f32 f) {
  constexpr f32 kDegree = 0.017453292f;
  const f32 turn = f > 0.5f ? f - 1.0f : f;
  const f32 tilt[3] = {-(1.5707964f - a), 0.0f, 0.0f};
  // 30 degrees for each hour from 9.7, plus a full circle per unit of turn: h = 0 and f = 0 give
  // +291 degrees.
  const f32 spin[3] = {0.0f, -(turn * 2.0f * 180.0f * kDegree + (h - 9.7f) * 30.0f * kDegree), 0.0f};
  S_FLOAT_MATRIX44 A, B;
  EulerToMatrix(&A, tilt);
  EulerToMatrix(&B, spin);
  // With row vectors the product B A applies the spin about y first and the tilt about x second;
  // swapping the operands gives a different sky.
  MatrixMultiplyAffine(out, &B, &A);
}

}  // namespace orgl
