#pragma once
// The two halves of the combiner: building the merged model, and writing it.
#include "engine/scene/model_combiner.h"

namespace orgl {

class CModelCombiner::CCombine {
 public:
  explicit CCombine(CModelCombiner* combiner);
  ~CCombine();
  CCombine(const CCombine&) = delete;
  CCombine& operator=(const CCombine&) = delete;

  bool Run();

 private:
  bool ParseParts();
  bool ChooseTextureOutput();
  bool BuildAtlases();
  bool ReadTextureFile(u32 part, bool first);
  bool PackAtlas(scenegraphutil::CMcAtlas* atlas);
  void PartRectangle(u32 part, f32 rect[4]) const;
  bool MergePart(u32 part, const scenegraphutil::CMcModelFile& file);
  bool NewPiece(const scenegraphutil::CMcModelFile& file, u32 submesh, const u8* group, u8 list, const u8* mesh,
                scenegraphutil::CMcMeshPiece** out);
  bool RemapPalette(const scenegraphutil::CMcModelFile& file, u32 palette,
                    scenegraphutil::CMcArray<scenegraphutil::S_MC_JOINT>* out, u32* lowest, u32* highest);
  bool RemapRecordPalette(const scenegraphutil::CMcModelFile& file, const u8* record, u32 paletteWord,
                          scenegraphutil::CMcArray<scenegraphutil::S_MC_RECORD_PALETTE>* list);
  bool TextureSet(const scenegraphutil::CMcModelFile& file, u32 set, u32* out);
  bool MergePieces();
  bool Absorb(scenegraphutil::CMcMeshPiece* into, scenegraphutil::CMcMeshPiece* piece);
  bool FinishPiece(scenegraphutil::CMcMeshPiece* piece);
  bool FormGroups();
  bool ComputeSizes();

  CModelCombiner* m_combiner;
  scenegraphutil::CMcModelBuilder& m_builder;
  IMemoryAllocator* m_allocator;
  scenegraphutil::CMcModelFile* m_files = nullptr;  // one per part, only during Create
  scenegraphutil::CMcTextureAtlas& m_atlas;
  u32 m_slotPart = 0;  // whose slot map TextureSet fills while numbering slots
  f32 m_rect[4] = {0, 0, 1, 1};  // texture rectangle of the part being merged
  // Records of the parts merged so far, to rebase mesh bindings.
  u32 m_onun1Base = 0;
  u32 m_vnunBase = 0;
  u32 m_onun2Base = 0;
};

namespace scenegraphutil {

// Little-endian output that remembers the first short write.
class CMcStreamWriter {
 public:
  explicit CMcStreamWriter(CByteArrayOutputStream* stream) : m_stream(stream) {}

 protected:
  void Bytes(const void* data, u64 size);
  void U32(u32 value);
  void U16(u16 value);
  void Zeros(u64 size);

  CByteArrayOutputStream* m_stream;
  bool m_ok = true;
};

}  // namespace scenegraphutil

class CModelCombiner::CWriter : scenegraphutil::CMcStreamWriter {
 public:
  CWriter(const CModelCombiner* combiner, CByteArrayOutputStream* stream)
      : CMcStreamWriter(stream), m_builder(*combiner->m_builder), m_sizes(*combiner->m_sizes) {}
  bool Run();

 private:
  void FileInfo();
  void Geometry();
  void VertexData(const scenegraphutil::CMcMeshPiece& piece);
  void IndexData(const scenegraphutil::CMcMeshPiece& piece);
  void MeshGroups();
  void RecordChunks();

  const scenegraphutil::CMcModelBuilder& m_builder;
  const scenegraphutil::CMcSizeTable& m_sizes;
};

// The atlas texture file: header, offset table, then every atlas's levels
// filled from the pieces' levels in the layout of the first textured file.
class CModelCombiner::CAtlasWriter : scenegraphutil::CMcStreamWriter {
 public:
  CAtlasWriter(const scenegraphutil::CMcTextureAtlas& atlas, CByteArrayOutputStream* stream)
      : CMcStreamWriter(stream), m_atlas(atlas) {}
  bool Run();

 private:
  void Level(const scenegraphutil::CMcAtlas& atlas, u32 level);

  const scenegraphutil::CMcTextureAtlas& m_atlas;
};

namespace scenegraphutil {

// Longest vertex the writer converts (one vertex is staged on the stack).
constexpr u32 kMcMaxStride = 4096;

// Texture-file layout of the atlas blocks; 0 blocks per byte for a format
// atlases do not take.
struct S_MC_BLOCK_FORMAT {
  u32 bytes;
  u16 width, height;
};
S_MC_BLOCK_FORMAT AtlasBlockFormat(u32 format);

// Vertex layout facts both halves need.
struct S_MC_LAYOUT_INFO {
  u32 weightOffset = kNoInsertion;  // usage 1
  u32 indexOffset = kNoInsertion;   // usage 2
  bool Skinned() const { return weightOffset != kNoInsertion && indexOffset != kNoInsertion; }
};
S_MC_LAYOUT_INFO InspectLayout(const CMcArray<const u8*>& elements);

// Index data of a final piece: 16 bits below 65536 vertices.
u32 PieceVertexCount(const CMcMeshPiece& piece);
u32 PieceIndexBits(const CMcMeshPiece& piece);
u32 PieceIndexCount(const CMcMeshPiece& piece);

// Record size by the measure of its kind; the parser has already fitted it.
inline u64 RecordSize(u64 (*measure)(const u8*, u64), const u8* record) {
  return measure(record, ~u64{0});
}

// The record's word with its top bit cleared.
inline u32 Unflagged(u32 word) { return word & 0x7FFFFFFFu; }

}  // namespace scenegraphutil
}  // namespace orgl
