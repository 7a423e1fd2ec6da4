#pragma once
// Rivers on the war map: ribbons laid along the polylines of a line file
// ("14VG"), on the terrain or the water level, whichever is higher, drawn
// as a river bed and then as flowing water. A polyline's points are
// (x, z, width); its value is the ribbon kind 0-3 (2 fades in at its start,
// 3 fades out at its end).
#include <vector>

#include "engine/gfx/buffer.h"
#include "engine/gfx/declaration.h"
#include "game/render/warmap/map_block_grid.h"
#include "game/render/warmap/map_polyline_set.h"
#include "game/render/warmap/map_terrain_draw.h"
#include "platform/types.h"

inline constexpr u32 kMapRiverFile = 15892;
inline constexpr u32 kMapRiverCapacityA = 500;
inline constexpr u32 kMapRiverCapacityB = 10000;
inline constexpr f32 kMapRiverTextureLengthA = 32.0f;
inline constexpr f32 kMapRiverTextureLengthB = 20.0f;
// Build scratch offsets of the ribbon indices, and the vertex count after
// which a chunk is closed.
inline constexpr u64 kMapRiverIndexScratch = 2048000;
inline constexpr u32 kMapRiverChunkVertices = 30000;

struct SMapRiverVertex {  // 32 bytes
  f32 x, y, z;
  u16 uv0[2];
  u16 uv1[2];
  u16 tangent[4];
  u32 colour;
};
static_assert(sizeof(SMapRiverVertex) == 32);

inline constexpr u32 kMapRiverPlain = 0xFFFFFFFFu;
inline constexpr u32 kMapRiverDark = 0xFF404040u;  // terrain cell flag 0x20
inline constexpr u16 kMapRiverDarkFlag = 0x20;

class CMapRiverSet : public CMapPolylineSet {
 public:
  struct Chunk {
    orgl::CDX11VertexStream* vertices = nullptr;
    orgl::CDX11IndexStream* indices = nullptr;
    u32 vertexCount = 0;
    u32 indexCount = 0;
  };

  CMapRiverSet() = default;
  ~CMapRiverSet() override { Release(); }

  bool AcceptHeader(const u8 (&header)[8]) override;
  void MakeHeader(u8 (&header)[8]) override;

  // Room for `capacity` polylines over `grid`; the declaration from `device`.
  void Init(orgl::CDX11GraphicsDevice* device, u32 capacity, const CMapBlockGrid* grid);
  // Drops the chunks' streams, the declaration and the polylines.
  void Release();

  // The chunks again from the polylines.
  void Build();
  // The bed pass (shader 9), then the water pass (shader 8).
  void Draw(const SMapDrawContext& ctx);

  // The ribbon of one polyline from scratch vertex `first` on: its vertices
  // and its strip indices (with the two joining ones when `first` > 1).
  // Returns the vertex count (0 for fewer than two points).
  u32 BuildRibbon(const SMapPolyline& line, u32 first, SMapRiverVertex* vertices, std::vector<u16>* indices) const;

  void SetTextures(orgl::CDX11TexContext* textures) { m_textures = textures; }
  void SetTextureLength(f32 length) { m_textureLength = length; }
  void SetEnabled(bool on) { m_enabled = on ? 1 : 0; }
  const std::vector<Chunk>& Chunks() const { return m_chunks; }

 private:
  void ReleaseChunks();
  void Flush(const SMapRiverVertex* vertices, u32 vertexCount, const u16* indices, u32 indexCount);
  void DrawPass(const SMapDrawContext& ctx, bool water);

  orgl::CDX11GraphicsDevice* m_device = nullptr;
  const CMapBlockGrid* m_grid = nullptr;
  orgl::CDX11VertexDeclaration* m_declaration = nullptr;
  std::vector<Chunk> m_chunks;
  orgl::CDX11TexContext* m_textures = nullptr;
  f32 m_textureLength = kMapRiverTextureLengthA;
  u32 m_enabled = 1;
};
