#pragma once
// The farthest blocks of a grid as one quad each: a vertex per block corner
// for the whole grid (a top set and a lowered skirt set) and one index strip
// over exactly the blocks flagged coarse, rebuilt at most once per frame.
#include <vector>

#include "engine/gfx/buffer.h"
#include "engine/gfx/declaration.h"
#include "game/render/warmap/map_block_grid.h"
#include "game/render/warmap/render_task.h"
#include "platform/types.h"

struct SMapDrawContext;
namespace orgl {
class CDX11TexContext;
}

struct SMapCoarseVertex {  // 36 bytes
  f32 x, y, z;
  u16 normal[4];   // w 0
  u16 tangent[4];  // w 1
  u16 grid[2];     // position over the whole grid
  u16 map[2];      // map texture
};
static_assert(sizeof(SMapCoarseVertex) == 36);

// The 2 (a + 1)(b + 1) corner vertices of a grid of a x b blocks.
std::vector<SMapCoarseVertex> BuildCoarseVertices(const CMapBlockGrid& grid);
// The strip over the flagged blocks (bit bz x a + bx of `bits`): the tops
// run by run, then a skirt round each flagged block. Empty when none is.
std::vector<u16> BuildCoarseIndices(const std::vector<u8>& bits, u32 blocksX, u32 blocksZ);

class CMapCoarseMesh : public CRenderTask {
 public:
  // Flag bits, declaration, both streams and the texture context. False
  // when the device cannot create them.
  [[nodiscard]] bool Initialize(CMapBlockGrid* grid);
  // Slot 0 the coarse set's texture 0 (none when it is empty), slots 1 and
  // 3 the ground context's textures 1 and 3 (none where it has fewer).
  void BindTextures(orgl::CDX11TexContext* coarseSet, orgl::CDX11TexContext* ground);
  // Flags or clears block bit `bit` (bz x blocks across + bx); a bit past the
  // flag bytes changes nothing.
  void SetCoarse(u32 bit, bool coarse);
  void SetCoarse(u32 bx, u32 bz, bool coarse) { SetCoarse(bz * m_blocksX + bx, coarse); }
  [[nodiscard]] bool IsCoarse(u32 bit) const;
  // Rebuilds the strip when a flag changed since the last rebuild.
  void RefreshIndices();
  // One strip draw of the flagged blocks with the coarse shader; nothing
  // when no block is flagged.
  void Draw(const SMapDrawContext& ctx);
  void Terminate();

  // Device events; a Restore whose streams cannot be made holds none and
  // answers kMapRenderFailure.
  i32 Attach(orgl::CDX11GraphicsDevice*, SRenderTaskNode*) override { return 0; }
  i32 Detach(orgl::CDX11GraphicsDevice*) override { return 0; }
  i32 Restore(orgl::CDX11GraphicsDevice* device) override;
  i32 Invalidate(orgl::CDX11GraphicsDevice* device) override;

  u32 IndexCount() const { return m_indexCount; }
  u32 VertexCount() const { return m_vertexCount; }
  bool IsDirty() const { return m_dirty != 0; }
  orgl::CDX11VertexStream* Vertices() const { return m_vertices; }
  orgl::CDX11IndexStream* Indices() const { return m_indices; }
  u32 FlagBytes() const { return static_cast<u32>(m_coarseBits.size()); }

  // Bound on every pass (owned; its slots point into the scene resources).
  orgl::CDX11TexContext* textures = nullptr;

 private:
  [[nodiscard]] bool CreateStreams();
  void ReleaseStreams();
  void WriteIndices();

  CMapBlockGrid* m_grid = nullptr;
  u32 m_blocksX = 0, m_blocksZ = 0;
  orgl::CDX11VertexDeclaration* m_declaration = nullptr;
  orgl::CDX11VertexStream* m_vertices = nullptr;
  u32 m_vertexCount = 0;
  orgl::CDX11IndexStream* m_indices = nullptr;
  u32 m_indexCount = 0;
  std::vector<u8> m_coarseBits;
  u32 m_dirty = 0;
};

extern const orgl::S_VERTEX_ELEMENT kCoarseElements[5];
