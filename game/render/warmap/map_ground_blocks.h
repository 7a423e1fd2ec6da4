#pragma once
// Full-detail terrain blocks: one quad per sample with the stored normals
// and tangents and the map texture, covered with the pattern atlas as a
// base layer and up to four overlay layers masked by transition tiles.
// Built one block at a time into pooled streams when the scene loads a
// block at level 0, given back when it unloads it.
#include <vector>

#include "engine/gfx/buffer.h"
#include "engine/gfx/declaration.h"
#include "game/render/warmap/map_block_grid.h"
#include "platform/types.h"

struct SMapDrawContext;
namespace orgl {
class CDX11TexContext;
}

struct SMapSurfaceVertex {  // 32 bytes
  f32 x, y, z;
  u16 normal[4];   // x, y, z, 0
  u16 tangent[4];  // x, y, z, 1
  u16 uv[2];       // map texture
};
static_assert(sizeof(SMapSurfaceVertex) == 32);

struct SMapBaseVertex {  // 12 bytes
  u16 atlasA[2];
  u16 atlasB[2];
  u16 local[2];
};
static_assert(sizeof(SMapBaseVertex) == 12);

struct SMapOverlayVertex {  // 16 bytes
  u16 atlasA[2];
  u16 tile[2];
  u16 atlasB[2];
  u16 local[2];
};
static_assert(sizeof(SMapOverlayVertex) == 16);

// The CPU side of one block's meshes, as staged before upload.
struct SGroundBlockBuild {
  std::vector<SMapSurfaceVertex> surface;  // 4 per quad
  std::vector<SMapBaseVertex> base;        // 4 per quad
  std::vector<u16> baseIndices;            // empty without flipped quads
  std::vector<SMapOverlayVertex> overlay[4];  // 4 per quad of the walked range; empty when the layer is absent
  std::vector<u16> overlayIndices[4];
};

// Strip over S quads of four vertices each, n = 4q: n, n+2, n+1, n+3 and the
// join n+3, n+4 between quads (6 S - 2 indices).
std::vector<u16> BuildGroundSharedIndices(u32 quads);
// Every vertex and index of block (bx, bz) as the pools will receive them.
void BuildGroundBlockData(const CMapBlockGrid& grid, u32 bx, u32 bz, SGroundBlockBuild* out);

class CMapGroundBlocks {
 public:
  struct Layer {
    orgl::CDX11VertexStream* vertices = nullptr;
    orgl::CDX11IndexStream* indices = nullptr;  // null: the shared strip
    u32 indexCount = 0;
  };
  struct Meshes {
    Layer layers[5];  // base, then overlay layers 0-3
    orgl::CDX11VertexStream* surface = nullptr;
  };

  // Declarations, the shared strip and a record per block. False when the
  // device cannot create them.
  [[nodiscard]] bool Initialize(CMapBlockGrid* grid);
  // Streams from the ground pools; a full pool leaves that part empty.
  void BuildBlock(u32 bx, u32 bz);
  void ReleaseBlock(u32 bx, u32 bz);
  void Terminate();
  // The base pattern of every block, then the overlay layers 1-4 blended
  // over it; each needs the block's surface stream.
  void DrawBase(const SMapDrawContext& ctx);
  void DrawOverlays(const SMapDrawContext& ctx);

  // The ground texture context (not owned).
  orgl::CDX11TexContext* textures = nullptr;

  const Meshes& Record(u32 bx, u32 bz) const { return m_records[bz * m_grid->BlocksX() + bx]; }
  u32 SharedIndexCount() const { return m_sharedIndexCount; }
  orgl::CDX11IndexStream* SharedIndices() const { return m_sharedIndices; }
  orgl::CDX11VertexDeclaration* BaseDeclaration() const { return m_baseDeclaration; }
  orgl::CDX11VertexDeclaration* OverlayDeclaration() const { return m_overlayDeclaration; }

 private:
  CMapBlockGrid* m_grid = nullptr;
  std::vector<Meshes> m_records;
  orgl::CDX11VertexDeclaration* m_baseDeclaration = nullptr;
  orgl::CDX11VertexDeclaration* m_overlayDeclaration = nullptr;
  orgl::CDX11IndexStream* m_sharedIndices = nullptr;
  u32 m_sharedIndexCount = 0;
  u32 m_sharedVertexCount = 0;
};

// The vertex elements of the two ground declarations.
extern const orgl::S_VERTEX_ELEMENT kGroundBaseElements[8];
extern const orgl::S_VERTEX_ELEMENT kGroundOverlayElements[8];
