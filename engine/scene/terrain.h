#pragma once
// The terrain of a stage ("VFRV" files): one mesh cut into chunks that sit
// at the nodes of a quadtree, with the layer, chunk-info, chunk and draw
// records that texture and draw it, all in one allocation. Visibility and
// level of detail are in terrain_display_list.h.
#include "engine/core/maths.h"
#include "engine/core/resource.h"
#include "engine/shader/terrain_records.h"

namespace orgl {

class CBlendMapTerrainShader;
class CDX11GraphicsDevice;
class CDX11SynergisticGraphicsContext;
class CDX11Texture;
class CShader;
class CDX11IndexStream;
class CDX11TexContext;
class CDX11VertexDeclaration;
class CDX11VertexStream;
class CTerrainDisplayList;
class IInputStream;
class IMemoryAllocator;
struct S_CAMERA;

// Allocation tag of terrains and their display lists.
constexpr u32 kAllocTagTerrain = 21;

// "VFRV" and the accepted version words ("0420" to "0720" in file order).
constexpr u32 kTerrainFileMagic = 0x56524656u;
constexpr u32 kTerrainVersionOldest = 0x30323430u;  // six extra-block sizes
constexpr u32 kTerrainVersionNoFlags = 0x30323630u;  // and below: no flags word
constexpr u32 kTerrainVersionNewest = 0x30323730u;

// Counts of the count table, in file order.
enum E_TERRAIN_COUNT : u32 {
  eTERRAIN_FLAGS,        // bit 0: layer extension records present
  eTERRAIN_LAYERS,       // A
  eTERRAIN_CHUNK_INFOS,  // B
  eTERRAIN_NODES,        // C
  eTERRAIN_LEAVES,       // D
  eTERRAIN_CHUNKS,       // E
  eTERRAIN_DRAWS,        // F
  eTERRAIN_VERTEX_BYTES, // G
  eTERRAIN_INDEX_BYTES,  // H
  eTERRAIN_COUNTS
};

// Extra blocks after the index data; their table entries are presence flags.
enum E_TERRAIN_EXTRA : u32 {
  eTERRAIN_EXTRA_LAYER_TEXTURE = 2,
  eTERRAIN_EXTRA_CHUNK_TEXTURE = 3,
  eTERRAIN_EXTRA_DETAIL_TEXTURE = 4,
  eTERRAIN_EXTRA_HEIGHT_MAP = 5,
  eTERRAIN_EXTRA_PARAMETER_TEXTURE = 6,
  eTERRAIN_EXTRAS = 7
};

constexpr u8 kTerrainNodeInner = 1u << 0;
constexpr u8 kTerrainNodeNoGeometry = 1u << 2;

// Node data as in the file; an inner node is followed in memory by its four
// children (S_TERRAIN_INNER_NODE). Child k lies in the x half k & 1 and the
// z half k >> 1 (0 the lower half).
struct S_TERRAIN_NODE {
  f32 centre[4];  // w 1
  f32 halfExtents[3];
  u8 unused0[4];
  i32 chunk;  // index of the chunk record (checked for nodes with geometry)
  u8 unused1;
  u8 flags;  // kTerrainNode*
  u8 unused2[2];

  bool IsInner() const { return (flags & kTerrainNodeInner) != 0; }
  bool HasGeometry() const { return (flags & kTerrainNodeNoGeometry) == 0; }
  S_TERRAIN_NODE* const* Children() const;
};
static_assert(sizeof(S_TERRAIN_NODE) == 40);

struct S_TERRAIN_INNER_NODE : S_TERRAIN_NODE {
  S_TERRAIN_NODE* children[4];  // null: no child
};
static_assert(sizeof(S_TERRAIN_INNER_NODE) == 72);

inline S_TERRAIN_NODE* const* S_TERRAIN_NODE::Children() const {
  return IsInner() ? static_cast<const S_TERRAIN_INNER_NODE*>(this)->children : nullptr;
}

// Draw-record ranges are relative to `firstDraw`; all ends are at most `end`.
struct S_TERRAIN_CHUNK {
  u32 firstDraw;
  u16 end;
  u16 layeredEnd;
  u16 morph1End;
  u16 morph2End;
  i16 info;  // chunk-info record
  u8 level;
  u8 flags;  // bit 0 layered group; bits 1-2 the textured groups
  u32 vertexOffset;  // bytes into the vertex data
  u32 firstIndex;    // indices into the index data
};
static_assert(sizeof(S_TERRAIN_CHUNK) == 24);


// Where a stream made by the callback holds the terrain's data.
struct S_TERRAIN_VERTEX_STREAM {
  u32 offset;  // bytes into the stream
  CDX11VertexStream* stream;
};
struct S_TERRAIN_INDEX_STREAM {
  u32 offset;  // indices into the stream
  CDX11IndexStream* stream;
};

// Makes the terrain's vertex and index streams from the file's bytes; the
// defaults read them into new device streams at offset 0.
class ICreateTerrainCallBack {
 public:
  virtual ~ICreateTerrainCallBack() = default;
  // True when all `size` bytes were read into a vertex stream.
  virtual bool CreateVertexStream(S_TERRAIN_VERTEX_STREAM* out, u32 size, IMemoryAllocator* tempAllocator,
                                  IInputStream* stream, CDX11GraphicsDevice* device);
  // indexFormat: 1 16-bit, 2 32-bit.
  virtual bool CreateIndexStream(S_TERRAIN_INDEX_STREAM* out, u32 size, u32 indexFormat, IMemoryAllocator* tempAllocator,
                                 IInputStream* stream, CDX11GraphicsDevice* device);
};

// Reads the collision height-map block of a terrain file (exactly its
// bytes) and returns its object; null fails the load. Installed by the stage.
using CreateTerrainCollisionFn = CResource* (*)(IInputStream* stream, IMemoryAllocator* allocator);
extern CreateTerrainCollisionFn g_CreateTerrainCollisionHook;

class CTerrain : public CResource {
 public:
  void Destroy() override;
  // Base: true. Implementations choose the depth offset for the device.
  virtual bool SetDepthOffsetForFormat(CDX11GraphicsDevice* device);
  virtual u32 GetTypeId() const = 0;
  virtual bool IsEnabled() const = 0;
  virtual bool UsesMorphing() const = 0;
  virtual u32 GetAuxiliaryValue() const = 0;
  // Keys of the techniques the draws use: 0x10000000, 0x30000000, then the
  // records' keys (low 16 bits, not 0) ascending without repeats, as many
  // as bufferBytes / 4 holds. Returns the number written.
  virtual u32 CollectDrawKeys(u32* keys, u32 bufferBytes) const = 0;
  // Mode 0: the textured groups with three extra texture sets (the first
  // texture of each is bound) and the chunk, detail and parameter textures.
  virtual void DrawWithTextures(CDX11SynergisticGraphicsContext* context, const CTerrainDisplayList* displayList,
                                CDX11TexContext* texture1, CDX11TexContext* texture2, CDX11TexContext* texture3) = 0;
  // Mode 2 with the second-pass shader: the first record of each chunk.
  virtual void DrawSecondPass(CDX11SynergisticGraphicsContext* context, const CTerrainDisplayList* displayList) = 0;
  // Mode 1: the layered blend map.
  virtual void Draw(CDX11SynergisticGraphicsContext* context, const CTerrainDisplayList* displayList) = 0;

  // The leaf count D: the capacity display lists need.
  u32 GetLeafNodeCount() const { return m_counts[eTERRAIN_LEAVES]; }
  // The morph start fraction of the list x the LOD scale factor / tan(fov / 2).
  f32 ComputeLodScale(const CTerrainDisplayList* displayList, f32 fieldOfView) const;
  // FLT_MAX for a scale that is not positive, else
  // 2^(levels - 1) x base size / (tan(fov / 2) x lodScale x 2).
  f32 ComputeLodThreshold(f32 lodScale, f32 fieldOfView) const;
  // Fills the list front to back with the visible nodes at their level of
  // detail (lodScale FLT_MAX: the coarsest level everywhere). False only for
  // a null list; a terrain without vertex and index data leaves it alone.
  bool BuildDisplayList(CTerrainDisplayList* displayList, const S_CAMERA& camera, const S_FLOAT_MATRIX44& world,
                        f32 lodScale) const;

  u32 GetCount(E_TERRAIN_COUNT which) const { return m_counts[which]; }
  const S_TERRAIN_DESC& GetDesc() const { return m_desc; }
  const S_TERRAIN_LAYER* GetLayers() const { return m_layers; }
  const S_TERRAIN_LAYER_EXT* GetLayerExtensions() const { return m_layerExts; }
  const S_TERRAIN_CHUNK_INFO* GetChunkInfos() const { return m_chunkInfos; }
  const S_TERRAIN_NODE* GetRoot() const { return m_counts[eTERRAIN_NODES] ? m_nodes : nullptr; }
  const S_TERRAIN_CHUNK* GetChunks() const { return m_chunks; }
  const S_TERRAIN_DRAW* GetDraws() const { return m_draws; }
  CDX11TexContext* GetLayerTextures() const { return m_layerTextures; }
  CDX11TexContext* GetParameterTextures() const { return m_parameterTextures; }
  CResource* GetCollision() const { return m_collision; }
  CDX11VertexDeclaration* GetDeclaration() const { return m_declaration; }
  const S_TERRAIN_VERTEX_STREAM& GetVertexStream() const { return m_vertices; }
  const S_TERRAIN_INDEX_STREAM& GetIndexStream() const { return m_indices; }
  u32 GetVertexStride() const { return m_stride; }
  f32 GetDepthOffset() const { return m_depthOffset; }
  u32 GetFlags() const { return m_flags; }  // bit 0: the depth offset is valid

 protected:
  CTerrain() = default;
  ~CTerrain() override;

  IMemoryAllocator* m_allocator = nullptr;
  u32 m_counts[eTERRAIN_COUNTS] = {};
  S_TERRAIN_DESC m_desc{};
  S_TERRAIN_LAYER* m_layers = nullptr;
  S_TERRAIN_LAYER_EXT* m_layerExts = nullptr;  // null when absent
  S_TERRAIN_CHUNK_INFO* m_chunkInfos = nullptr;
  S_TERRAIN_NODE* m_nodes = nullptr;  // the first is the root
  S_TERRAIN_CHUNK* m_chunks = nullptr;
  S_TERRAIN_DRAW* m_draws = nullptr;
  CDX11TexContext* m_layerTextures = nullptr;
  CDX11TexContext* m_parameterTextures = nullptr;
  CResource* m_collision = nullptr;
  CDX11VertexDeclaration* m_declaration = nullptr;
  S_TERRAIN_VERTEX_STREAM m_vertices{0, nullptr};
  S_TERRAIN_INDEX_STREAM m_indices{0, nullptr};
  u32 m_stride = 0;
  f32 m_depthOffset = 0.0f;
  u32 m_flags = 0;
};

class CBlendMapTerrain : public CTerrain {
 public:
  // Reads a terrain file; null on any fault (nothing stays allocated). A
  // null allocator is the engine's, a null callback the default one; a null
  // temporary allocator reads vertex and index data straight into locked
  // device streams.
  [[nodiscard]] static CBlendMapTerrain* CreateBlendMapTerrain(IInputStream* stream, CDX11GraphicsDevice* device,
                                                               IMemoryAllocator* allocator,
                                                               IMemoryAllocator* tempAllocator,
                                                               ICreateTerrainCallBack* callback);

  // The depth offset for the device's depth-stencil format.
  bool SetDepthOffsetForFormat(CDX11GraphicsDevice* device) override;
  static f32 DepthOffsetForFormat(u32 depthFormat);

  u32 GetTypeId() const override { return 549; }
  bool IsEnabled() const override { return true; }
  bool UsesMorphing() const override { return true; }
  u32 GetAuxiliaryValue() const override { return 0; }
  u32 CollectDrawKeys(u32* keys, u32 bufferBytes) const override;
  void DrawWithTextures(CDX11SynergisticGraphicsContext* context, const CTerrainDisplayList* displayList,
                        CDX11TexContext* texture1, CDX11TexContext* texture2, CDX11TexContext* texture3) override;
  void DrawSecondPass(CDX11SynergisticGraphicsContext* context, const CTerrainDisplayList* displayList) override;
  void Draw(CDX11SynergisticGraphicsContext* context, const CTerrainDisplayList* displayList) override;

  // Attaches a terrain shader (null detaches): the draw records' technique
  // ids become indices into its techniques. False, with no shader attached,
  // when its class does not match the description's physically based bit
  // (exactly the physically based class or its decorator) or a record names
  // a technique it lacks.
  [[nodiscard]] bool SetShader(CBlendMapTerrainShader* shader);
  // Swaps in a shader with the same technique table, resolving nothing.
  bool ReplaceShader(CBlendMapTerrainShader* shader);
  CBlendMapTerrainShader* GetShader() const { return m_shader; }
  // The plain shader of DrawSecondPass (null: that pass draws nothing).
  void SetSecondPassShader(CShader* shader);

  // Draw records [first, last) of a chunk for a pass mode and geomorph class.
  struct S_DRAW_RANGE {
    u32 first, last;
    bool Empty() const { return first >= last; }
  };
  static S_DRAW_RANGE SelectDrawRange(const S_TERRAIN_CHUNK& chunk, u32 mode, u32 morphClass);
  // The chunk transform of a plain shader (bone 0 and `scale`).
  static void SetGenericChunkTransform(CShader* shader, const S_TERRAIN_CHUNK_INFO& info,
                                       const S_FLOAT_MATRIX44& world, f32 value);

  CDX11TexContext* GetChunkTextures() const { return m_chunkTextures; }
  CDX11TexContext* GetDetailTextures() const { return m_detailTextures; }

 private:
  CBlendMapTerrain() = default;
  ~CBlendMapTerrain() override;
  bool ReadBlocks(IInputStream* stream, CDX11GraphicsDevice* device, IMemoryAllocator* tempAllocator,
                  ICreateTerrainCallBack* callback, const u32 extras[eTERRAIN_EXTRAS], u64 innerRoom, u64 leafRoom);
  bool ReadNodes(IInputStream* stream, u64 innerRoom, u64 leafRoom);
  bool CheckRecords() const;
  void RestoreTechniqueIds(u32 records);
  void RunBlendMapPass(CDX11SynergisticGraphicsContext* context, const CTerrainDisplayList* displayList, u32 mode);
  // Binds the chunk's streams and its transform through `setTransform`.
  void BindChunkStreams(CDX11SynergisticGraphicsContext* context, const S_TERRAIN_CHUNK& chunk);

  CBlendMapTerrainShader* m_shader = nullptr;  // one reference
  CShader* m_secondPassShader = nullptr;       // one reference
  CDX11TexContext* m_chunkTextures = nullptr;
  CDX11TexContext* m_detailTextures = nullptr;
};

}  // namespace orgl
