#pragma once
// Flat water meshes over one block grid, one per block holding water, at
// the water level of each 4 x 4-sample area. Streams come from the two water
// pools, sized once per map from the terrain; a block that finds no stream,
// a far block and a block of one flat sheet share a unit quad instead.
#include <vector>

#include "engine/gfx/buffer.h"
#include "engine/gfx/declaration.h"
#include "game/render/warmap/map_block_grid.h"
#include "game/render/warmap/map_stream_pool.h"
#include "game/render/warmap/map_terrain_draw.h"
#include "game/render/warmap/render_task.h"
#include "platform/types.h"

// A grid's water surface meshes, one per block that holds water.
class IMapWaterBlocks {
 public:
  virtual ~IMapWaterBlocks() = default;
  virtual void BuildBlock(u32 bx, u32 bz, bool far) = 0;
  virtual void ReleaseBlock(u32 bx, u32 bz) = 0;
};

struct SMapWaterVertex {  // 16 bytes
  f32 x, y, z;
  u32 colour;  // white; the alpha's top six bits carry the surface code
};
static_assert(sizeof(SMapWaterVertex) == 16);

// A block's mesh as built before upload.
struct SMapWaterMesh {
  std::vector<SMapWaterVertex> vertices;
  std::vector<u16> indices;
};
// The quads of block (bx, bz): one per area of code 63, sixteen per mixed
// area, none for an area of code 0 or without water; one strip.
void BuildWaterBlockMesh(const CMapBlockGrid& grid, u32 bx, u32 bz, SMapWaterMesh* out);

// Per-block totals into classes of 256-item steps (`bytesPerItem` each):
// from the largest total down, a class takes every total above the step
// below it; ascending by size.
std::vector<SStreamPoolClass> MakeWaterPoolClasses(std::vector<u32> totals, u64 bytesPerItem);

// The water pools (globals living for the whole program).
extern CVertexStreamPool g_waterVertexPool;
extern CIndexStreamPool g_waterIndexPool;

// Size classes a grid's water blocks would ask for: vertex classes of
// 256-vertex steps (16 bytes each), index classes of 256-index steps (2
// bytes each), both ascending by size.
void CountWaterRequests(const CMapBlockGrid& grid, std::vector<SStreamPoolClass>* vertexClasses,
                        std::vector<SStreamPoolClass>* indexClasses);
// Both grids' requests merged (the larger count per size) into the water
// pools, which are (re)initialised with them; false when a pool could not
// be made (both are then terminated).
bool SizeWaterPools(const CMapBlockGrid& grid0, const CMapBlockGrid& grid1);
void TerminateWaterPools();

class CWaterSurfaceTask : public CRenderTask, public IMapWaterBlocks {
 public:
  struct Record {
    orgl::CDX11VertexStream* vertices = nullptr;  // null: no mesh
    orgl::CDX11IndexStream* indices = nullptr;
    u32 vertexCount = 0;
    u32 indexCount = 0;
  };

  CWaterSurfaceTask() = default;
  ~CWaterSurfaceTask() override { Release(); }
  CWaterSurfaceTask(const CWaterSurfaceTask&) = delete;
  CWaterSurfaceTask& operator=(const CWaterSurfaceTask&) = delete;

  // Declaration, block records and the shared quad. False when the device
  // cannot make them.
  [[nodiscard]] bool Create(CMapBlockGrid* grid);
  void Release();

  // A block with a mesh keeps it; flag 0x04 never gets one.
  void BuildBlock(u32 bx, u32 bz, bool far) override;
  void ReleaseBlock(u32 bx, u32 bz) override;

  // Device events: the restore makes the shared quad and gives it to every
  // one-sheet block (kMapRenderFailure and no quad when the device cannot
  // make it); the loss forgets every block's streams.
  i32 Attach(orgl::CDX11GraphicsDevice*, SRenderTaskNode*) override { return 0; }
  i32 Detach(orgl::CDX11GraphicsDevice*) override { return 0; }
  i32 Restore(orgl::CDX11GraphicsDevice* device) override;
  i32 Invalidate(orgl::CDX11GraphicsDevice* device) override;

  // Every block mesh with the calm-water shader; the shared quad moves to
  // its block's corner at the block's water level.
  void Draw(const SMapDrawContext& ctx) const;

  const Record& At(u32 bx, u32 bz) const { return m_records[bz * m_grid->BlocksX() + bx]; }
  bool IsSharedQuad(const Record& r) const { return r.vertices && r.vertices == m_quadVertices; }
  orgl::CDX11VertexDeclaration* Declaration() const { return m_declaration; }

 private:
  void GiveSharedQuad(Record& r);

  CMapBlockGrid* m_grid = nullptr;
  std::vector<Record> m_records;
  orgl::CDX11VertexDeclaration* m_declaration = nullptr;
  orgl::CDX11VertexStream* m_quadVertices = nullptr;
  orgl::CDX11IndexStream* m_quadIndices = nullptr;
};

extern const orgl::S_VERTEX_ELEMENT kWaterElements[2];
