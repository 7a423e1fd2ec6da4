#pragma once
// The records of a terrain file ("VFRV", engine/scene/terrain.h) that its
// shader reads while drawing: the description, layers, chunk infos and
// draw records.
#include <cassert>
#include <cstring>

#include "engine/core/byte_order.h"
#include "engine/core/maths.h"

namespace orgl {

// The material colours and the level-of-detail settings (80 bytes, kept
// whole for the shader; bytes not named here are carried along).
struct S_TERRAIN_DESC {
  u8 bytes[80];

  f32 F32At(u32 offset) const {
    assert(offset + 4 <= sizeof bytes);
    f32 v;
    std::memcpy(&v, bytes + offset, 4);
    return v;
  }
  u32 U32At(u32 offset) const {
    assert(offset + 4 <= sizeof bytes);
    return LoadLe32(bytes + offset);
  }
  u32 VertexSources() const { return U32At(28); }
  f32 HeightValue() const { return F32At(60); }
  f32 LodBaseSize() const { return F32At(64); }
  f32 LodScaleFactor() const { return F32At(68); }
  u8 LodLevels() const { return bytes[76]; }
  u32 IndexSize() const { return bytes[78] == 2 ? 2 : 4; }  // any other byte: 32-bit indices
  bool IsPhysicallyBased() const { return (bytes[79] & 1) != 0; }
};
static_assert(sizeof(S_TERRAIN_DESC) == 80);

struct S_TERRAIN_VERTEX_LAYOUT {
  u8 stride;
  u8 elementCount;  // at most 3
  u8 unused[2];
  u8 elements[3][8];  // device vertex elements
};
static_assert(sizeof(S_TERRAIN_VERTEX_LAYOUT) == 28);

struct S_TERRAIN_LAYER {
  i16 texture;
  i16 secondTexture;
  u8 flags;  // bit 0 the second texture is used; bit 2 the specular vector
  u8 unused[3];
  f32 textureSize[2];
  f32 specular[4];
};
static_assert(sizeof(S_TERRAIN_LAYER) == 32);

struct S_TERRAIN_LAYER_EXT {
  f32 heightMapScale[2];
};

struct S_TERRAIN_CHUNK_INFO {
  f32 heightScale;
  f32 heightOffset;
  i16 detailTexture;  // negative: none
  i16 chunkTextureBase;
  u8 unused[4];
  f32 farTextureSize[4];
  f32 blendMapSize[4];
};
static_assert(sizeof(S_TERRAIN_CHUNK_INFO) == 48);
// Draw-record flags.
constexpr u8 kTerrainDrawExtraTextures = 1u << 1;
constexpr u8 kTerrainDrawChunkTexture = 1u << 2;
constexpr u8 kTerrainDrawDetailTexture = 1u << 3;
constexpr u8 kTerrainDrawPatches = 1u << 6;

struct S_TERRAIN_DRAW {
  u16 technique;  // id (0: 0x10000000), or the technique index while a shader is attached
  u8 flags;
  u8 chunkTextureOffset;
  u8 layerCount;  // at most 3
  u8 layers[3];
  u8 unused[8];
  u32 firstIndex;  // relative to the chunk's first index
  u32 indexCount;
};
static_assert(sizeof(S_TERRAIN_DRAW) == 24);

}  // namespace orgl
