#pragma once
// The model combiner: joins the model files of several parts of one figure
// into one model file ("6300") with one skeleton, one material table and as
// few meshes as the parts allow. Inputs are read in place through the
// model-file parser; the builder keeps pointers into them and converts
// vertices and indices only while writing.
#include "engine/core/memory.h"
#include "engine/core/resource.h"
#include "engine/core/stream.h"
#include "engine/scene/model_file.h"

namespace orgl {

// The combiner keeps the arrays by pointer: they and the files they point to
// must live until it is released.
struct S_MODEL_COMBINER_DESC {
  const void* const* modelFileData = nullptr;
  const u32* modelFileSizes = nullptr;
  const void* const* textureFileData = nullptr;  // null entries: no texture file
  const u32* textureFileSizes = nullptr;         // 0 entries: no texture file
  u32 partCount = 0;
  u32 paletteLimit = 0;  // largest joint palette of a merged mesh; 0: no limit
  u8 atlasFlag = 0;      // join the parts' textures into atlases
};

namespace scenegraphutil {

// Joint-palette entry: matrix index into the builder's unique matrices.
struct S_MC_JOINT {
  u32 matrix;
  u32 word1;
  u32 word2;
};

struct S_MC_VERTEX_RANGE {
  const u8* buffer;  // source vertex buffer record
  u32 remapFirst;    // into the piece's remap list
  u32 remapCount;    // 0: no palette remap
  f32 rect[4];       // u offset, v offset, u scale, v scale
  u32 firstVertex;
  u32 vertexCount;
  u32 weightOffset;  // where the inserted weight and index fields go;
  u32 indexOffset;   // kNoInsertion when nothing is inserted
};

struct S_MC_INDEX_RANGE {
  const u8* buffer;  // source index buffer record
  u32 indexOffset;
  u32 firstIndex;
  u32 indexCount;
};

constexpr u32 kNoInsertion = 0xFFFFFFFFu;
constexpr u32 kNoBinding = 0xFFFFFFFFu;

// One source submesh, later possibly several.
class CMcMeshPiece {
 public:
  void SetAllocator(IMemoryAllocator* allocator);
  void Release();

  u32 skeleton = 0;
  u32 groupWord = 0;
  u8 list = 0;
  u16 meshKind = 0;
  u16 flagsByte = 0;
  u32 binding = kNoBinding;         // the mesh record's own word
  u32 writtenBinding = kNoBinding;  // rebased onto the joined record lists
  const u8* normal = nullptr;       // mesh records
  const u8* alternate = nullptr;
  u32 submeshFlags = 0;
  u32 skinning = 0;
  u32 primitiveKind = 0;
  u32 material = 0;
  u32 parameterSet = 0;
  u32 textureSet = 0;
  CMcArray<S_MC_JOINT> palette;
  u32 lowestMatrix = 0xFFFFFFFFu;
  u32 highestMatrix = 0;
  CMcArray<const u8*> elements;  // 8-byte element descriptors
  u32 stride = 0;
  u32 vertexFlags = 0;
  CMcArray<S_MC_VERTEX_RANGE> vertexRanges;
  CMcArray<u32> remap;
  CMcArray<S_MC_INDEX_RANGE> indexRanges;
  u32 indexFlags = 0;
  u32 lowestVertex = 0xFFFFFFFFu;
  u32 vertexIndexCount = 0;
  u8 absorbed = 0;
  // Where the final piece went: its group, and its entry in the group's list.
  u32 group = 0;
  u32 entry = 0;
};

struct S_MC_MESH_ENTRY {
  const CMcMeshPiece* first;
  u32 pieceCount;
};

class CMcMeshGroup {
 public:
  void SetAllocator(IMemoryAllocator* allocator);
  void Release();

  const CMcMeshPiece* first = nullptr;
  CMcArray<S_MC_MESH_ENTRY> lists[2];
  u32 lowestMatrix = 0xFFFFFFFFu;
  u32 highestMatrix = 0;
};

// A record with its own remapped palette ("ONUN" kind 1, "VNUN").
struct S_MC_RECORD_PALETTE {
  const u8* record;
  u32 jointFirst;  // into the builder's record joints
  u32 jointCount;
};

struct S_MC_TEXTURE_SET {
  u32 head[4];
  u32 entryFirst;  // into the builder's texture entries
};

// Owned objects on the builder's allocator, kept by pointer.
template <typename T>
class CMcObjectList {
 public:
  ~CMcObjectList() { Release(); }
  void SetAllocator(IMemoryAllocator* allocator) { m_items.SetAllocator(allocator); }
  // A new object on the list, or null when there is no memory.
  T* Append();
  void Release();
  u64 GetCount() const { return m_items.GetCount(); }
  T* Get(u64 i) const { return m_items.Get(i); }

 private:
  CMcArray<T*> m_items;
};

class CMcModelBuilder {
 public:
  CMcModelBuilder();
  void SetAllocator(IMemoryAllocator* allocator);
  void Release();

  f32 boundsMin[4];
  f32 boundsMax[4];
  CMcObjectList<CMcMeshPiece> pieces;
  CMcObjectList<CMcMeshGroup> groups;
  CMcArray<S_MC_RECORD_PALETTE> onun1;
  CMcArray<S_MC_RECORD_PALETTE> vnun;
  CMcArray<S_MC_JOINT> recordJoints;
  CMcArray<S_MC_TEXTURE_SET> textureSets;
  CMcArray<S_MODEL_TEXTURE_ENTRY> textureEntries;
  // From the first part.
  const u8* fileInfo = nullptr;
  CMcArray<const u8*> skeletons;
  const u8* extra = nullptr;
  const u8* nm1g = nullptr;
  const u8* geometryOpaque = nullptr;  // the 8 bytes at "GM1G" +12
  // Unique records, pointers into the part files.
  CMcArray<const u8*> materials;
  CMcArray<const u8*> parameterSets;
  CMcArray<const u8*> matrices;
  // All parts, in part order.
  CMcArray<const u8*> onun2;
  CMcArray<const u8*> volumes;
  CMcArray<const u8*> snun;
  CMcArray<CMcMeshPiece*> finals;
  // Texture slots: (kind << 32 | ordinal), in order of first appearance.
  CMcArray<u64> slots;
};

// Texture atlases: one per texture slot, packed from the textured parts'
// "GT1G" files. Levels point into the caller's texture files.
constexpr u32 kMcMaxMips = 15;

struct S_MC_ATLAS_LEVEL {
  const u8* data;
  u32 x, y;  // in blocks, within the atlas level
  u16 width, height;  // in blocks
  u32 bytes;
};

struct S_MC_ATLAS_PIECE {
  u32 part;
  u32 texture;  // index in the part's texture file
  u32 mipCount;
  S_MC_ATLAS_LEVEL levels[kMcMaxMips];
};

class CMcAtlas {
 public:
  void SetAllocator(IMemoryAllocator* allocator) { pieces.SetAllocator(allocator); }
  void Release() { pieces.Release(); }

  u8 used = 0;
  u32 format = 0;
  u32 mipCount = 0;
  u32 word0 = 0;  // of the first texture met
  u32 word1 = 0;
  u8 extension[12] = {};
  u16 blockWidth = 0, blockHeight = 0;
  u32 bytesPerBlock = 0;
  u32 log2Width = 0, log2Height = 0;
  u32 dataSize = 0;
  CMcArray<S_MC_ATLAS_PIECE> pieces;
};

// Texture index of a part -> slot, and -> its rectangle in the atlas.
struct S_MC_SLOT_ENTRY {
  u32 part;
  u32 texture;
  u32 slot;
};

struct S_MC_RECT_ENTRY {
  u32 part;
  u32 texture;
  f32 rect[4];  // u offset, v offset, u scale, v scale
};

class CMcTextureAtlas {
 public:
  void SetAllocator(IMemoryAllocator* allocator);
  void Release();

  u8 magic[4] = {};
  u8 version[4] = {};
  u32 versionNumber = 0;
  u32 layout = 0;  // word +20 of the first textured file: 6 Z-order tiles, else rows
  u32 headerSize = 0;
  u32 fileSize = 0;
  CMcObjectList<CMcAtlas> atlases;
  CMcArray<S_MC_SLOT_ENTRY> slotMap;
  CMcArray<S_MC_RECT_ENTRY> rects;
};

// Byte sizes the writer puts into headers.
struct CMcSizeTable {
  u32 total;
  u32 matrices;
  u32 geometry;
  u32 volumes;
  u32 onun;
  u32 onun1Entry;
  u32 onun2Entry;
  u32 vnun;
  u32 snun;
  u32 sections[kModelSectionTypeCount];
};

}  // namespace scenegraphutil

class CModelCombiner : public CResource {
 public:
  // Null for 0 parts, without memory, when a model file is refused, when a
  // record of one refers outside its file's lists, or when a texture file
  // that atlases need cannot be read.
  // A null allocator means the system's allocator.
  [[nodiscard]] static CModelCombiner* Create(const S_MODEL_COMBINER_DESC* desc, IMemoryAllocator* allocator);

  u32 GetModelFileSize() const;
  u32 GetTextureFileSize() const;
  // Writes the combined model file and the texture file (none, the atlas
  // file, or the one textured part's file unchanged). False for 0 parts or
  // a short write.
  bool Write(CByteArrayOutputStream* model, CByteArrayOutputStream* texture) const;

  bool IsSafe() const override { return false; }
  void Destroy() override;

 private:
  class CCombine;
  class CWriter;
  class CAtlasWriter;

  CModelCombiner() = default;
  ~CModelCombiner() override = default;

  IMemoryAllocator* m_allocator = nullptr;
  S_MODEL_COMBINER_DESC m_desc{};
  scenegraphutil::CMcModelBuilder* m_builder = nullptr;
  scenegraphutil::CMcSizeTable* m_sizes = nullptr;
  scenegraphutil::CMcTextureAtlas* m_atlas = nullptr;
  bool m_atlasBuilt = false;
  i32 m_passThroughPart = -1;
};

}  // namespace orgl
