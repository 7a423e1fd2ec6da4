#pragma once
// Reduced-detail terrain blocks: every 2^L-th sample (L = 1-4) with a skirt
// hanging below the block's edges to hide cracks against neighbours of
// another level. Blocks without a map texture share one flat quad.
#include <vector>

#include "engine/gfx/buffer.h"
#include "engine/gfx/declaration.h"
#include "game/render/warmap/map_block_grid.h"
#include "platform/types.h"

struct SMapDrawContext;
namespace orgl {
class CDX11TexContext;
}

struct SMapLodVertex {  // 40 bytes
  f32 x, y, z;
  u16 normal[4];   // w 0
  u16 tangent[4];  // w 1
  u16 local[2];    // block-local
  u16 map[2];      // map texture
  u16 detail[2];
};
static_assert(sizeof(SMapLodVertex) == 40);

// Where a grid's block textures come from (all owned by the scene
// resources; any may be null).
struct SMapBlockTextureSources {
  orgl::CDX11TexContext* blockList = nullptr;     // the grid's list, by block texture index
  orgl::CDX11TexContext* commonGround = nullptr;  // texture 0: blocks without their own
  orgl::CDX11TexContext* ground = nullptr;        // the ground (terrain) context
  orgl::CDX11TexContext* detail = nullptr;        // texture 1: the detail map
};

inline constexpr u32 kMapLodLevels = 6;
inline constexpr u32 kMapLodNone = 255;

// Triangle strip over a level's grid and its four skirts (top, bottom,
// left, right), for a block of `side` samples at step 2^level.
std::vector<u16> BuildLodLevelIndices(u32 side, u32 level);
// Grid vertices of block (bx, bz) at `level`, then its skirt vertices.
std::vector<SMapLodVertex> BuildLodBlockVertices(const CMapBlockGrid& grid, u32 bx, u32 bz, u32 level);
// The shared flat quad: samples (0, 0), (32, 0), (0, 32), (32, 32) of the grid.
std::vector<SMapLodVertex> BuildLodFlatQuad(const CMapBlockGrid& grid);

class CMapLodBlocks {
 public:
  struct Mesh {
    orgl::CDX11VertexStream* vertices = nullptr;  // pooled, the flat quad's, or null
    u32 vertexCount = 0;
    orgl::CDX11IndexStream* indices = nullptr;
    u32 indexCount = 0;
    u32 level = kMapLodNone;
    orgl::CDX11TexContext* textures = nullptr;  // the block's own 4 slots (owned)
  };

  // Declaration, one static index strip per level, the records with their
  // texture contexts and the flat quad. False when the device cannot
  // create them.
  [[nodiscard]] bool Initialize(CMapBlockGrid* grid, u32 levelCount = kMapLodLevels);
  // Each block's four slots for its texture index t: 0 the common ground
  // texture when t is 0, else entry t of the block list (none past it);
  // 1 and 3 the ground context's textures 1 and 3; 2 the detail set's
  // texture 1 (none when it has fewer). With `reset` the blocks of texture
  // 0 also take the flat quad. Builds nothing.
  void BindBlockTextures(bool reset, const SMapBlockTextureSources& sources);
  // Vertices from the LOD pool; an exhausted pool leaves the block empty.
  void BuildBlock(u32 bx, u32 bz, u32 level);
  void ReleaseBlock(u32 bx, u32 bz);
  void Terminate();
  // Every block with a mesh, the flat quad moved to its block.
  void Draw(const SMapDrawContext& ctx);

  const Mesh& Record(u32 bx, u32 bz) const { return m_records[bz * m_grid->BlocksX() + bx]; }
  bool IsFlat(const Mesh& m) const { return m.vertices && m.vertices == m_flatVertices; }
  u32 LevelIndexCount(u32 level) const { return m_levelIndexCounts[level]; }

 private:
  CMapBlockGrid* m_grid = nullptr;
  u32 m_levelCount = 0;
  std::vector<Mesh> m_records;
  orgl::CDX11VertexDeclaration* m_declaration = nullptr;
  orgl::CDX11VertexStream* m_flatVertices = nullptr;
  orgl::CDX11IndexStream* m_flatIndices = nullptr;
  std::vector<orgl::CDX11IndexStream*> m_levelIndices;
  std::vector<u32> m_levelIndexCounts;
};

extern const orgl::S_VERTEX_ELEMENT kLodElements[6];
