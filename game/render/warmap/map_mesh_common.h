#pragma once
// What the war map's mesh builders share: the truncating half conversion
// their vertex attributes use, the map-texture
// coordinates of a sample and a locked copy into a device stream.
#include "engine/gfx/buffer.h"
#include "game/render/warmap/map_block_grid.h"
#include "platform/types.h"

// f32 to IEEE half with the dropped mantissa bits cut off (not rounded);
// 65536 and more, infinities and NaNs give the signed infinity.
[[nodiscard]] u16 MapFloatToHalf(f32 f);

// The corner of the map texture that grid 0 keeps for grid 1's picture:
// ground blocks move a sample there to its corner point, coarser meshes
// push it to the nearer edge along the diagonal.
enum class EMapCornerRule { Ground, Diagonal };
inline constexpr f32 kMapCornerU = 0.3076172f;
inline constexpr f32 kMapCornerV = 0.40820313f;

// Map-texture (u, v) of sample (sx, sz): normalised, moved out of the
// corner, mapped into the grid's texture rectangle and kept 1/1536 inside it.
void MapTextureUv(const CMapBlockGrid& grid, u32 sx, u32 sz, EMapCornerRule rule, f32 uv[2]);

// Copies bytes into a stream from its start; false when it cannot be locked.
[[nodiscard]] bool WriteStream(orgl::CDX11VertexStream* stream, const void* data, u64 bytes);
[[nodiscard]] bool WriteStream(orgl::CDX11IndexStream* stream, const void* data, u64 bytes);
