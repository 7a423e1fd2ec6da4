#pragma once
// The grass field of a stage, drawn as hardware instances of up to 32 grass
// models (camera-facing cards or small meshes). The field is a grid of
// cells, each naming a palette (models with densities and size ranges) or
// none, cut into blocks of at least 1000 units. A block's instances are
// generated on demand from per-block seeds, so a block that leaves the view
// and comes back grows exactly the same grass. Each frame the visible
// blocks are found against the camera frustum, sorted nearest first, kept
// up to a limit and generated into pooled streams; each model is drawn with
// one instanced draw per live block.
//
// Life: Create; models and palettes added; maps and callbacks set; Build;
// then per frame SetCamera, Update and Draw. Everything runs on the thread
// that renders the stage.
#include "engine/core/maths.h"
#include "engine/core/resource.h"
#include "engine/collision/frustum.h"
#include "engine/gfx/declaration.h"
#include "engine/gfx/heap_array.h"
#include "engine/scene/camera.h"
#include "engine/shader/shader_blocks.h"

namespace orgl {
class CDX11GraphicsDevice;
class CDX11SynergisticGraphicsContext;
class CDX11IndexStream;
class CDX11TexContext;
class CDX11VertexStream;
class CShader;
}  // namespace orgl

namespace orgl::grass {

constexpr u32 kMaxModels = 32;
constexpr u32 kMaxPalettes = 32;
constexpr u32 kMaxPaletteEntries = 32;
constexpr u32 kMaxBlockCells = 256;
constexpr u32 kMaxCandidates = 4096;
constexpr u32 kCardInstanceBytes = 48;
constexpr u32 kMeshInstanceBytes = 64;
constexpr u32 kCardVertexBytes = 64;
constexpr u32 kCardModelBytes = 4 * kCardVertexBytes;
constexpr f32 kMinBlockSize = 1000.0f;

enum E_BUILD_MODE : u32 {
  eBUILD_ON_DEMAND,    // dynamic streams created as blocks need them
  eBUILD_PREALLOCATE,  // one stream per model and block slot, made up front
  eBUILD_PRECOMPUTE,   // every block generated once by Build
  eBUILD_MEMORY,       // instance data in plain memory; nothing is drawn
};

struct S_INST_SCENE_DESC {
  f32 sizeX, sizeZ;
  f32 originX, originZ;
  u32 rows;     // cells along z; even
  u32 columns;  // cells along x; even
  u8 keepNearest;
  f32 farDistance;
  f32 mirrorProbability;  // 0 to 1
  f32 unused0;
  f32 nearThinFactor;     // below 0 becomes 0
  f32 nearThinThreshold;  // clamped to [0, 1]
  f32 unused1;
  f32 lowestHeight;
  f32 highestHeight;  // both 0: per-block heights from the height callback
  f32 edgeFadeWidth;  // a fraction of a cell; 0 off
  u32 budget;         // instance bytes
  u32 buildMode;      // E_BUILD_MODE
  u32 seed;
  // (usage, usage index) of the position, atlas-offset, size and
  // fade-distance instance elements.
  u32 semantics[4][2];
};

// What the stage gives its grass scene.
S_INST_SCENE_DESC StageGrassDescription(f32 sizeX, f32 sizeZ, f32 originX, f32 originZ, u32 rows, u32 columns,
                                        f32 farDistance, u32 seed);
constexpr u32 kStageIndexCountHint = 1024;
constexpr u32 kStageBlockLimit = 1024;

// The ground height at (x, z); the normal there (out, x, z, user).
using HeightCallback = f32 (*)(f32 x, f32 z, void* user);
using NormalCallback = void (*)(S_FLOAT_VECTOR4* out, f32 x, f32 z, void* user);

struct S_INST_PALETTE_ENTRY {
  u8 modelId;  // 31 - n for the n-th model added
  f32 widthVariation;
  f32 heightVariation;
  f32 density;    // instances per 10,000 square units of cell
  u32 attribute;  // copied into every instance
  // Cards: atlas row, atlas column, base width and base height (f32 bits).
  // Meshes: base width and base height (f32 bits), two extra values.
  u32 words[4];

  static S_INST_PALETTE_ENTRY Card(u8 model, f32 density, u32 atlasRow, u32 atlasColumn, f32 width, f32 height,
                                   f32 widthVariation = 0.0f, f32 heightVariation = 0.0f);
  static S_INST_PALETTE_ENTRY Mesh(u8 model, f32 density, f32 width, f32 height, u32 extra0 = 0, u32 extra1 = 0,
                                   f32 widthVariation = 0.0f, f32 heightVariation = 0.0f);
};

// One level of a mesh model as the model data holds it: a mesh qualifies
// with exactly one part, one vertex stream and one index stream.
struct S_GRASS_MESH {
  u32 partCount;
  u32 vertexStreamCount;
  u32 indexStreamCount;
  CDX11VertexDeclaration* declaration;
  CDX11VertexStream* vertexStream;
  u32 vertexStride;
  CDX11IndexStream* indexStream;
  u32 topology;
  f32 bounds[16];
};

class CGrassModel : public CResource {
 public:
  struct S_LEVEL {
    CDX11IndexStream* indices;
    CDX11VertexStream* vertices;
    u32 stride;
  };

  // Card shapes pick the normals: 0 up, 1 two tilted halves, else leaning back.
  [[nodiscard]] static CGrassModel* CreateCard(IMemoryAllocator* allocator, CDX11GraphicsDevice* device, u32 atlasRows,
                                               u32 atlasColumns, u32 shape, const S_TEXTURE_STAGE_LIST& description,
                                               u32 blend, const f32* bounds, CDX11TexContext* texture,
                                               const u32 (&semantics)[4][2]);
  [[nodiscard]] static CGrassModel* CreateMesh(IMemoryAllocator* allocator, CDX11GraphicsDevice* device,
                                               const S_GRASS_MESH* level0, const S_GRASS_MESH* level1,
                                               const S_GRASS_MESH* level2, const S_TEXTURE_STAGE_LIST& description,
                                               u32 blend, CDX11TexContext* texture, const u32 (&semantics)[4][2]);
  void Destroy() override;

  u32 InstanceBytes() const { return m_mesh ? kMeshInstanceBytes : kCardInstanceBytes; }
  bool IsMesh() const { return m_mesh != 0; }

  IMemoryAllocator* m_allocator = nullptr;
  CDX11TexContext* m_texture = nullptr;
  CDX11VertexDeclaration* m_declaration = nullptr;
  S_LEVEL m_levels[3] = {};
  u32 m_topology = 3;
  u32 m_blend = 0;  // blend word; 0 keeps the pass's
  f32 m_bounds[16] = {};
  S_TEXTURE_STAGE_LIST m_description{};
  u32 m_atlasRows = 1;
  u32 m_atlasColumns = 1;
  u32 m_bytes = 0;  // vertex memory of the model itself
  u8 m_mesh = 0;

  ~CGrassModel() override;
};

class CInstPalette : public CResource {
 public:
  // Null for 0 or more than 32 entries.
  [[nodiscard]] static CInstPalette* Create(IMemoryAllocator* allocator, const S_INST_PALETTE_ENTRY* entries,
                                            u32 count);
  void Destroy() override;

  IMemoryAllocator* m_allocator = nullptr;
  S_INST_PALETTE_ENTRY m_entries[kMaxPaletteEntries] = {};
  u32 m_count = 0;
};

enum E_STREAM_STATE : u32 { eSTREAM_IN_USE, eSTREAM_WAITING, eSTREAM_FREE };

struct S_STREAM_ENTRY {
  void* buffer;  // CDX11VertexStream, or plain memory in eBUILD_MEMORY
  u32 instances;
  u32 bytes;
  u32 state;  // E_STREAM_STATE
  u32 framesLeft;
};

// The pool of per-block instance streams: one row per model, one column
// per block slot. Released entries wait two updates before they are freed,
// so the device is done with them.
class CVertexStreamContainer : public CResource {
 public:
  static constexpr u32 kReleaseDelay = 2;

  [[nodiscard]] static CVertexStreamContainer* Create(IMemoryAllocator* allocator, CDX11GraphicsDevice* device,
                                                      u32 rows, u32 columns, u32 budget, u32 mode);
  void Destroy() override;

  // Preallocated mode: a stream of `bytes` in every column of the row.
  [[nodiscard]] bool Preallocate(u32 row, u32 bytes);
  // An entry of at least `bytes` for the row, in use; null when the budget,
  // the pool or the device refuses.
  [[nodiscard]] S_STREAM_ENTRY* Allocate(u32 row, u32 bytes);
  // The entry waits kReleaseDelay updates, then is freed.
  void Release(S_STREAM_ENTRY* entry);
  // Hands the entry's buffer to the caller and frees the entry at once.
  void* Detach(S_STREAM_ENTRY* entry);
  // Counts waiting entries down and frees those at 0.
  void Housekeep();
  // Write access to the entry's first `bytes`; null on failure.
  void* Map(S_STREAM_ENTRY* entry);
  void Unmap(S_STREAM_ENTRY* entry);

  u32 GetBytesInUse() const { return m_inUse; }
  u32 CountEntries(u32 state) const;

  ~CVertexStreamContainer() override;
  IMemoryAllocator* m_allocator = nullptr;

 private:
  void FreeBuffer(S_STREAM_ENTRY* entry);

  CDX11GraphicsDevice* m_device = nullptr;
  CHeapArray<S_STREAM_ENTRY> m_entries;
  u32 m_columns = 0, m_rows = 0;
  u32 m_budget = 0, m_inUse = 0;
  u32 m_mode = 0;
};

class CInstScene;

class CInstBlock : public CResource {
 public:
  struct S_CELL {
    const CInstPalette* palette;
    u16 row, column;            // inside the block
    u16 fieldRow, fieldColumn;  // inside the field
    u32 neighbours;             // neighbour code
  };

  // Null when the block has no grass cell or more than 256 of them.
  [[nodiscard]] static CInstBlock* Create(IMemoryAllocator* allocator, const CInstScene& scene, u32 row, u32 column);
  void Destroy() override;
  // Hands the streams back to the container and forgets them.
  void ReleaseStreams();

  IMemoryAllocator* m_allocator = nullptr;
  CVertexStreamContainer* m_container = nullptr;
  S_FLOAT_VECTOR4 m_corner{};  // world x, 0, world z, 0
  u32 m_row = 0, m_column = 0;
  f32 m_sizeX = 0.0f, m_sizeZ = 0.0f;
  f32 m_originX = 0.0f, m_originZ = 0.0f;
  S_CELL m_cells[kMaxBlockCells] = {};
  u32 m_cellCount = 0;
  S_STREAM_ENTRY* m_streams[kMaxModels] = {};
  u32 m_counts[kMaxModels] = {};
  f32 m_distance = 0.0f;
  u8 m_generated = 0;

  ~CInstBlock() override;
};

class CInstScene : public CResource {
 public:
  // The scene with one reference, or null (odd cell counts, bad sizes, no memory).
  [[nodiscard]] static CInstScene* Create(IMemoryAllocator* allocator, CDX11GraphicsDevice* device,
                                          const S_INST_SCENE_DESC& description, u32 indexCountHint, u32 blockLimit);
  void Destroy() override;

  // Model and palette ids (31 - n), or 0 when 32 exist or creation failed.
  u8 AddCardModel(CDX11GraphicsDevice* device, u32 atlasRows, u32 atlasColumns, u32 shape,
                  const S_TEXTURE_STAGE_LIST& description, u32 blend, const f32* bounds, CDX11TexContext* texture);
  u8 AddMeshModel(CDX11GraphicsDevice* device, const S_GRASS_MESH* level0, const S_GRASS_MESH* level1,
                  const S_GRASS_MESH* level2, const S_TEXTURE_STAGE_LIST& description, u32 blend,
                  CDX11TexContext* texture);
  u8 AddMeshModelSingle(CDX11GraphicsDevice* device, const S_GRASS_MESH* mesh, const S_TEXTURE_STAGE_LIST& description,
                        u32 blend, CDX11TexContext* texture) {
    return AddMeshModel(device, mesh, nullptr, nullptr, description, blend, texture);
  }
  // Palettes whose entries name models that do not exist are refused.
  u8 AddPalette(const S_INST_PALETTE_ENTRY* entries, u32 count);

  // Full rows x columns grids, row-major, of `count` values; false (and the
  // map unchanged) for null or another count. Palette ids that name no
  // palette read as no grass.
  bool SetPaletteMap(const u8* ids, u32 count);
  bool SetDensityMap(const f32* scales, u32 count);
  bool SetSizeMap(const f32* scales, u32 count);
  // A change recomputes the block heights and releases every live block.
  void SetHeightCallback(HeightCallback function, void* user, bool absolute);
  void SetNormalCallback(NormalCallback function, void* user, bool absolute);

  [[nodiscard]] bool Build(CDX11GraphicsDevice* device);
  void SetCamera(const S_CAMERA& camera);
  void Update(CDX11GraphicsDevice* device);
  // False in eBUILD_MEMORY (nothing drawn).
  bool Draw(CDX11SynergisticGraphicsContext* context, CShader* meshShader, CShader* cardShader);

  // ---- reads
  u32 GetBlocksX() const { return m_blocksX; }
  u32 GetBlocksZ() const { return m_blocksZ; }
  u32 GetBlockLimit() const { return m_blockLimit; }
  u32 GetLiveCount() const { return m_liveCount; }
  CInstBlock* GetLiveBlock(u32 i) const { return i < m_liveCount ? m_live[i] : nullptr; }
  u32 GetModelCount() const { return m_modelCount; }
  const CGrassModel* GetModel(u32 slot) const { return slot < m_modelCount ? m_models[slot] : nullptr; }
  const S_INST_SCENE_DESC& GetDescription() const { return m_desc; }
  u32 GetModelBytes() const { return m_modelBytes; }
  CVertexStreamContainer* GetContainer() const { return m_container; }
  // Precomputed instances of a block and model slot (eBUILD_PRECOMPUTE).
  u32 GetPrecomputedCount(u32 row, u32 column, u32 slot) const;
  // The neighbour code of a cell (0 with the edge fade off).
  u32 NeighbourCode(u32 row, u32 column) const;
  const CInstPalette* CellPalette(u32 row, u32 column) const;
  f32 BlockHeight(u32 row, u32 column) const;
  // Generates the block's instances into its streams; false (and the block
  // left ungenerated, holding nothing) when a stream cannot be had.
  [[nodiscard]] bool Generate(CInstBlock* block);
  // The instance bytes each model slot of a block needs (0 when none); false
  // when a count does not fit 32 bits.
  bool MeasureBlock(const CInstBlock& block, u32 (&bytes)[kMaxModels], u32 (&counts)[kMaxModels]) const;

  f32 m_lodThresholds[2] = {-1.0f, -1.0f};  // fractions of the far distance; -1 off

 private:
  CInstScene() = default;
  ~CInstScene() override;
  [[nodiscard]] bool Init(const S_INST_SCENE_DESC& description, u32 indexCountHint, u32 blockLimit);
  [[nodiscard]] bool ReserveLive(u32 count);
  void ReleaseAllBlocks();
  void RecomputeHeights();
  SBoundingBox BlockBounds(u32 row, u32 column) const;
  u32 CellsPerBlockX() const { return m_desc.columns / m_blocksX; }
  u32 CellsPerBlockZ() const { return m_desc.rows / m_blocksZ; }
  [[nodiscard]] bool BuildPrecomputed();
  void DrawModel(CDX11SynergisticGraphicsContext* context, CShader* shader, u32 slot);

  IMemoryAllocator* m_allocator = nullptr;
  CDX11GraphicsDevice* m_device = nullptr;
  S_INST_SCENE_DESC m_desc{};
  CInstBlock** m_live = nullptr;
  u32 m_liveCapacity = 0;
  u32 m_liveCount = 0;
  CHeapArray<u8> m_paletteMap;
  CHeapArray<u16> m_densityMap;
  CHeapArray<u16> m_sizeMap;
  CHeapArray<u8> m_visible;
  CHeapArray<u16> m_blockHeights;
  CGrassModel* m_models[kMaxModels] = {};
  u32 m_modelCount = 0;
  CInstPalette* m_palettes[kMaxPalettes] = {};
  u32 m_paletteCount = 0;
  CVertexStreamContainer* m_container = nullptr;
  CHeapArray<CDX11VertexStream*> m_precomputed;
  CHeapArray<u32> m_precomputedCounts;
  HeightCallback m_height = nullptr;
  void* m_heightUser = nullptr;
  u8 m_heightAbsolute = 0;
  NormalCallback m_normal = nullptr;
  void* m_normalUser = nullptr;
  u8 m_normalAbsolute = 0;
  SFrustum m_frustum{};
  CCamera m_camera;
  u32 m_blockLimit = 0;
  u32 m_indexCountHint = 0;
  u32 m_blocksZ = 0, m_blocksX = 0;
  u32 m_modelBytes = 0;
  u64 m_precomputedBytes = 0;
  u8 m_dirty = 1;
  u8 m_perBlockHeights = 0;
  u8 m_built = 0;
};

}  // namespace orgl::grass
