// Sizing and writing the merged model file. Vertices and indices are
// converted here, once, straight into the output stream.
#include <algorithm>
#include <cstring>

#include "engine/scene/model_combiner_internal.h"

namespace orgl {

using namespace scenegraphutil;

namespace {

constexpr u32 kStrip = 4;
constexpr u32 kFileInfoChunkSize = sizeof(S_MODEL_CHUNK_HEADER) + 4 * kFileInfoWordCount;  // 204
// The 14 words that Geometry writes for each submesh; adding a word there means changing this
// size.
constexpr u32 kSubmeshWrittenSize = sizeof(S_MODEL_SUBMESH_HEAD) + sizeof(S_MODEL_SUBMESH_RANGE);  // 56


// The stride is widened before the multiplication, so a large buffer can't wrap and is caught
// later by Narrow.
u64 VertexBytes(const CMcMeshPiece& piece) {
  return sizeof(S_MODEL_VERTEX_BUFFER_HEAD) + u64{piece.stride} * PieceVertexCount(piece);
}

// Without the padding: three 16-bit indices give 6 bytes, which ComputeSizes rounds up to 8 and
// IndexData fills with one zero index.
u64 IndexDataBytes(const CMcMeshPiece& piece) { return u64{PieceIndexCount(piece)} * PieceIndexBits(piece) / 8; }

u64 ParameterSetBytes(const u8* set) { return MeasureSectionRecord(eMODEL_SECTION_PARAMETER_SETS, set, ~u64{0}); }

// The first piece's record that a group is written for: normal or alternate.
const u8* GroupRecord(const CMcMeshPiece& first, bool alternate) { return alternate ? first.alternate : first.normal; }

// The size of one written group. A group of one mesh with two pieces takes 36 + 28 + 2 * 4 = 72
// bytes. The normal and the alternate version list the same entries and pieces, so both have this
// size.
u64 GroupBytes(const CMcMeshGroup& group) {
  u64 size = sizeof(S_MODEL_MESH_GROUP_HEAD);
  for (const auto& list : group.lists)
    for (const S_MC_MESH_ENTRY& entry : list) size += sizeof(S_MODEL_MESH_RECORD_HEAD) + 4 * u64{entry.pieceCount};
  return size;
}

// Sum of one word over a list of records.
u32 SumWord(const CMcArray<const u8*>& records, u32 offset) {
  u32 sum = 0;
  for (const u8* r : records) sum += LoadModelWord(r, offset);
  return sum;
}
u32 SumWord(const CMcArray<S_MC_RECORD_PALETTE>& records, u32 offset) {
  u32 sum = 0;
  for (const S_MC_RECORD_PALETTE& r : records) sum += LoadModelWord(r.record, offset);
  return sum;
}

u64 SumRecords(const CMcArray<const u8*>& records, u64 (*measure)(const u8*, u64)) {
  u64 sum = 0;
  for (const u8* r : records) sum += RecordSize(measure, r);
  return sum;
}
u64 SumRecords(const CMcArray<S_MC_RECORD_PALETTE>& records, u64 (*measure)(const u8*, u64)) {
  u64 sum = 0;
  for (const S_MC_RECORD_PALETTE& r : records) sum += RecordSize(measure, r.record);
  return sum;
}

// Chunk of one entry: 16 + 12 + records, or nothing without records.
u64 OneEntryChunk(u64 records, u64 count) {
  // The 0 for an empty list is also the signal to Run and RecordChunks that the chunk is left out.
  return count ? kRecordChunkHeadSize + kRecordEntryHeadSize + records : 0;
}

// Leaves the target untouched when the value needs more than 32 bits.
bool Narrow(u64 value, u32* out) {
  if (value > 0xFFFFFFFFu) return false;
  *out = static_cast<u32>(value);
  return true;
}

}  // namespace

// Adds up in 64 bits what CWriter will emit, before a byte is written, because each header states
// its size ahead of its data. Any change to what the writer puts out has to be repeated here, or
// the size fields stop matching the data. Returns false if a size doesn't fit the file's 32-bit
// fields; the table may then be partly filled.
bool CModelCombiner::CCombine::ComputeSizes() {
  const CMcModelBuilder& b = m_builder;
  CMcSizeTable& t = *m_combiner->m_sizes;
  u64 s[kModelSectionTypeCount];
  // The 12-byte section head plus the extra word that Geometry writes in front of the materials.
  s[0] = 16 + kMaterialRecordSize * b.materials.GetCount();
  s[1] = 12;
  // A set is a head of four words, the second being its number of entries, then 12 bytes for each
  // entry.
  for (const S_MC_TEXTURE_SET& set : b.textureSets) s[1] += 16 + 12 * u64{set.head[1]};
  s[2] = 12;
  for (const u8* set : b.parameterSets) s[2] += ParameterSetBytes(set);
  s[3] = s[4] = s[6] = 12;
  for (const CMcMeshPiece* piece : b.finals) {
    s[3] += VertexBytes(*piece);
    s[4] += 12 + 8 * piece->elements.GetCount();
    // Index data is padded to a multiple of four, so that the next buffer starts on a word
    // boundary.
    s[6] += sizeof(S_MODEL_INDEX_BUFFER_HEAD) + ((IndexDataBytes(*piece) + 3) & ~u64{3});
  }
  s[5] = 12;
  // Each palette is a count and 12 bytes per joint. The records' palettes share this section with
  // those of the pieces.
  for (const CMcMeshPiece* piece : b.finals) s[5] += 4 + 12 * piece->palette.GetCount();
  for (const S_MC_RECORD_PALETTE& r : b.onun1) s[5] += 4 + 12 * u64{r.jointCount};
  for (const S_MC_RECORD_PALETTE& r : b.vnun) s[5] += 4 + 12 * u64{r.jointCount};
  s[7] = 12 + kSubmeshWrittenSize * b.finals.GetCount();
  s[8] = 12;
  for (u64 g = 0; g < b.groups.GetCount(); ++g) {
    const CMcMeshGroup& group = *b.groups.Get(g);
    // A group whose first piece has both records is written twice, once in each form.
    for (bool alternate : {false, true})
      if (GroupRecord(*group.first, alternate)) s[8] += GroupBytes(group);
  }
  // Still 12 means that no group will be written. MeshGroups then puts out one empty head, which
  // needs its room here.
  if (s[8] == 12) s[8] += sizeof(S_MODEL_MESH_GROUP_HEAD);

  u64 geometry = sizeof(S_MODEL_GEOMETRY_HEAD);
  for (u32 i = 0; i < kModelSectionTypeCount; ++i) {
    if (!Narrow(s[i], &t.sections[i])) return false;
    // Summed from the 64-bit values, so nine sections that each fit can't wrap the total
    // unnoticed.
    geometry += s[i];
  }
  const u64 onun1 = b.onun1.GetCount() ? kRecordEntryHeadSize + SumRecords(b.onun1, MeasureOnun1Record) : 0;
  const u64 onun2 = b.onun2.GetCount() ? kRecordEntryHeadSize + SumRecords(b.onun2, MeasureOnun2Record) : 0;
  // Both kinds of record share one chunk, so the chunk head is added once, and not at all if both
  // are empty. The two entry sizes include their own entry heads.
  const u64 onun = onun1 + onun2 ? kRecordChunkHeadSize + onun1 + onun2 : 0;
  const u64 volumes = OneEntryChunk(SumRecords(b.volumes, MeasureVolumeRecord), b.volumes.GetCount());
  const u64 vnun = OneEntryChunk(SumRecords(b.vnun, MeasureVnunRecord), b.vnun.GetCount());
  const u64 snun = OneEntryChunk(SumRecords(b.snun, MeasureSnunRecord), b.snun.GetCount());
  const u64 matrices = kMatrixTableOffset + kMatrixRecordSize * b.matrices.GetCount();

  u64 total = sizeof(S_MODEL_FILE_HEADER) + kFileInfoChunkSize + matrices + geometry + volumes + onun + vnun + snun;
  // Skeletons and the extra chunk are copied whole, so the size field in their own header is what
  // they take.
  for (const u8* skeleton : b.skeletons) total += LoadModelWord(skeleton, offsetof(S_MODEL_CHUNK_HEADER, size));
  if (b.extra) total += LoadModelWord(b.extra, offsetof(S_MODEL_CHUNK_HEADER, size));
  // The other sizes are all parts of the total, so once the total fits they do too.
  return Narrow(total, &t.total) && Narrow(matrices, &t.matrices) && Narrow(geometry, &t.geometry) &&
         Narrow(volumes, &t.volumes) && Narrow(onun, &t.onun) && Narrow(onun1, &t.onun1Entry) &&
         Narrow(onun2, &t.onun2Entry) && Narrow(vnun, &t.vnun) && Narrow(snun, &t.snun);
}

void scenegraphutil::CMcStreamWriter::Bytes(const void* data, u64 size) {
  // A short write clears m_ok, and from then on each call does nothing. Callers can therefore
  // write long sequences without checks and look at m_ok at the end.
  if (m_ok && size) m_ok = m_stream->Write(data, 0, size) == size;
}

void scenegraphutil::CMcStreamWriter::U32(u32 value) {
  // Taken apart by shifts, so the file is little-endian whatever the host's byte order is.
  const u8 bytes[4] = {static_cast<u8>(value), static_cast<u8>(value >> 8), static_cast<u8>(value >> 16),
                       static_cast<u8>(value >> 24)};
  Bytes(bytes, 4);
}

void scenegraphutil::CMcStreamWriter::U16(u16 value) {
  const u8 bytes[2] = {static_cast<u8>(value), static_cast<u8>(value >> 8)};
  Bytes(bytes, 2);
}

void scenegraphutil::CMcStreamWriter::Zeros(u64 size) {
  static constexpr u8 kZeros[64] = {};
  // 200 bytes go out as 64 + 64 + 64 + 8. The remainder after the loop is at most 64, and a
  // remainder of 0 is ignored by Bytes.
  for (; size > sizeof kZeros; size -= sizeof kZeros) Bytes(kZeros, sizeof kZeros);
  Bytes(kZeros, size);
}

// Writes the file front to back without going back to patch anything: header, file information,
// skeletons, matrices, geometry, record chunks, extra chunk. ComputeSizes must have filled m_sizes
// before. The result is false if any write on the way fell short.
bool CModelCombiner::CWriter::Run() {
  const CMcModelBuilder& b = m_builder;
  // The 3 stand for file information, matrices and geometry. The other terms use the same
  // conditions that decide below and in RecordChunks whether a chunk is written, so the count and
  // the chunks have to change together.
  const u32 chunkCount = 3 + static_cast<u32>(b.skeletons.GetCount()) + (b.extra ? 1 : 0) + (m_sizes.volumes ? 1 : 0) +
                         (m_sizes.onun ? 1 : 0) + (m_sizes.vnun ? 1 : 0) + (m_sizes.snun ? 1 : 0);
  U32(kModelFileMagic);
  U32(kModelFileVersionLast);
  U32(m_sizes.total);
  U32(sizeof(S_MODEL_FILE_HEADER));
  U32(0);
  U32(chunkCount);
  FileInfo();
  for (const u8* skeleton : b.skeletons) Bytes(skeleton, LoadModelWord(skeleton, offsetof(S_MODEL_CHUNK_HEADER, size)));
  U32(kChunkMatrices);
  U32(kMatricesVersion);
  U32(m_sizes.matrices);
  U32(static_cast<u32>(b.matrices.GetCount()));
  for (const u8* matrix : b.matrices) Bytes(matrix, kMatrixRecordSize);
  Geometry();
  RecordChunks();
  if (b.extra) Bytes(b.extra, LoadModelWord(b.extra, offsetof(S_MODEL_CHUNK_HEADER, size)));
  return m_ok;
}

// Starts from an input's file information and replaces the words that count something in the
// merged model. Words 0 to 2, 31, 32 and those after 43 keep the input's values.
void CModelCombiner::CWriter::FileInfo() {
  const CMcModelBuilder& b = m_builder;
  u8 chunk[kFileInfoChunkSize] = {};
  // A chunk shorter than the written size leaves zeros in the missing words, and a longer one is
  // cut off at the end of the array.
  std::memcpy(chunk, b.fileInfo, std::min<u32>(LoadModelWord(b.fileInfo, offsetof(S_MODEL_CHUNK_HEADER, size)), sizeof chunk));
  u32 words[kFileInfoWordCount];
  std::memcpy(words, chunk + sizeof(S_MODEL_CHUNK_HEADER), sizeof words);

  const u32 finals = static_cast<u32>(b.finals.GetCount());
  u32 parameters = 0, names = 0, parameterBytes = 0;
  for (const u8* set : b.parameterSets) {
    const u32 count = LoadModelWord(set, 0);
    const u8* record = set + 4;
    for (u32 i = 0; i < count; ++i) {
      // The size covers the parameter's head as well, so adding it leads to the next record.
      const u32 size = LoadModelWord(record, offsetof(S_MODEL_PARAMETER_HEAD, size));
      names += LoadModelWord(record, offsetof(S_MODEL_PARAMETER_HEAD, nameLength));
      parameterBytes += size;
      record += size;
    }
    parameters += count;
  }
  u32 paletteEntries = 0;
  for (const CMcMeshPiece* piece : b.finals) paletteEntries += static_cast<u32>(piece->palette.GetCount());
  for (const auto* list : {&b.onun1, &b.vnun})
    for (const S_MC_RECORD_PALETTE& r : *list) paletteEntries += r.jointCount;
  u32 groups = 0, meshes = 0, indices = 0;
  for (u64 g = 0; g < b.groups.GetCount(); ++g) {
    const CMcMeshGroup& group = *b.groups.Get(g);
    // Counted the way MeshGroups writes: a group with a normal and an alternate form counts as
    // two, and so do its meshes and piece references.
    for (bool alternate : {false, true}) {
      if (!GroupRecord(*group.first, alternate)) continue;
      ++groups;
      for (const auto& list : group.lists)
        for (const S_MC_MESH_ENTRY& entry : list) {
          ++meshes;
          indices += entry.pieceCount;
        }
    }
  }

  words[3] = static_cast<u32>(b.matrices.GetCount());
  words[4] = static_cast<u32>(b.materials.GetCount());
  words[5] = static_cast<u32>(b.textureSets.GetCount());
  words[6] = static_cast<u32>(b.parameterSets.GetCount());
  words[7] = parameters;
  words[8] = names;
  words[9] = parameterBytes;
  // Each final piece gets its own vertex buffer, layout, index buffer and submesh, which is why
  // one number serves several words.
  words[10] = words[11] = words[12] = finals;
  words[13] = finals + static_cast<u32>(b.onun1.GetCount() + b.vnun.GetCount());
  words[14] = paletteEntries;
  words[15] = words[16] = words[17] = finals;
  // Never 0, because MeshGroups writes an empty group when there is none.
  words[18] = groups ? groups : 1;
  words[19] = meshes;
  words[20] = indices;
  words[21] = static_cast<u32>(b.volumes.GetCount());
  words[22] = SumWord(b.volumes, 4);
  words[23] = static_cast<u32>(b.onun2.GetCount());
  words[24] = SumWord(b.onun2, 12);
  words[25] = SumWord(b.onun2, 8);
  words[26] = static_cast<u32>(b.onun1.GetCount());
  words[27] = SumWord(b.onun1, 20);
  words[28] = SumWord(b.onun1, 4);
  words[29] = SumWord(b.onun1, 8);
  // One word for two fields of the record, the words at bytes 12 and 16.
  words[30] = SumWord(b.onun1, 12) + SumWord(b.onun1, 16);
  words[33] = static_cast<u32>(b.vnun.GetCount());
  words[34] = SumWord(b.vnun, 12);
  words[35] = SumWord(b.vnun, 4);
  words[36] = SumWord(b.vnun, 8);
  words[37] = static_cast<u32>(b.snun.GetCount());
  // Byte offsets in the "SNUN" record for words 38 to 43. The order isn't that of the record: word
  // 38 sums the field at byte 12, word 39 the one at byte 4.
  static constexpr u32 kSnunWords[6] = {12, 4, 16, 20, 24, 28};
  for (u32 i = 0; i < 6; ++i) words[38 + i] = SumWord(b.snun, kSnunWords[i]);

  U32(kChunkFileInfo);
  // The latest version is written whatever version the copied chunk had, since the words are
  // brought to that version's full length.
  U32(kFileInfoVersionLast);
  U32(kFileInfoChunkSize);
  for (u32 word : words) U32(word);
}

// Writes the nine sections in the order of their type numbers. Vertex buffers, layouts, the first
// palettes, index buffers and submeshes all run over b.finals in the same order, so piece i has
// number i in each of them and the cross-references are simply i.
void CModelCombiner::CWriter::Geometry() {
  const CMcModelBuilder& b = m_builder;
  const u32 finals = static_cast<u32>(b.finals.GetCount());
  U32(kChunkGeometry);
  U32(kGeometryVersion);
  U32(m_sizes.geometry);
  Bytes(b.geometryOpaque, 8);
  Bytes(b.boundsMin, 12);
  Bytes(b.boundsMax, 12);
  U32(kModelSectionTypeCount);
  // Writes the 12-byte section head. Types start at 1 and the size table at 0, hence the minus
  // one.
  auto section = [this](u32 type, u32 count) {
    U16(static_cast<u16>(type));
    U16(1);
    U32(m_sizes.sections[type - 1]);
    U32(count);
  };

  section(eMODEL_SECTION_MATERIALS, static_cast<u32>(b.materials.GetCount()));
  U32(256);
  for (const u8* material : b.materials) Bytes(material, kMaterialRecordSize);

  section(eMODEL_SECTION_TEXTURE_SETS, static_cast<u32>(b.textureSets.GetCount()));
  for (const S_MC_TEXTURE_SET& set : b.textureSets) {
    for (u32 word : set.head) U32(word);
    // The entries of all sets lie in one shared array, and each set names its first entry and, in
    // head[1], their number.
    Bytes(b.textureEntries.GetItems() + set.entryFirst, sizeof(S_MODEL_TEXTURE_ENTRY) * u64{set.head[1]});
  }

  section(eMODEL_SECTION_PARAMETER_SETS, static_cast<u32>(b.parameterSets.GetCount()));
  for (const u8* set : b.parameterSets) Bytes(set, ParameterSetBytes(set));

  section(eMODEL_SECTION_VERTEX_BUFFERS, finals);
  for (const CMcMeshPiece* piece : b.finals) VertexData(*piece);

  section(eMODEL_SECTION_VERTEX_LAYOUTS, finals);
  for (u32 i = 0; i < finals; ++i) {
    const CMcMeshPiece& piece = *b.finals.Get(i);
    // One stream, read from vertex buffer i.
    U32(1);
    U32(i);
    U32(static_cast<u32>(piece.elements.GetCount()));
    for (const u8* element : piece.elements) Bytes(element, sizeof(S_MODEL_VERTEX_ELEMENT));
  }

  // The order here is a contract with RecordChunks: first the pieces' palettes, then those of the
  // "ONUN" records, then those of the "VNUN" records. With two of each they are numbers 0 to 1, 2
  // to 3 and 4 to 5, which is how that method works out the numbers it writes.
  section(eMODEL_SECTION_JOINT_PALETTES, finals + static_cast<u32>(b.onun1.GetCount() + b.vnun.GetCount()));
  for (const CMcMeshPiece* piece : b.finals) {
    U32(static_cast<u32>(piece->palette.GetCount()));
    Bytes(piece->palette.GetItems(), sizeof(S_MC_JOINT) * piece->palette.GetCount());
  }
  for (const auto* list : {&b.onun1, &b.vnun})
    for (const S_MC_RECORD_PALETTE& r : *list) {
      U32(r.jointCount);
      Bytes(b.recordJoints.GetItems() + r.jointFirst, sizeof(S_MC_JOINT) * u64{r.jointCount});
    }

  section(eMODEL_SECTION_INDEX_BUFFERS, finals);
  for (const CMcMeshPiece* piece : b.finals) IndexData(*piece);

  section(eMODEL_SECTION_SUBMESHES, finals);
  for (u32 i = 0; i < finals; ++i) {
    const CMcMeshPiece& piece = *b.finals.Get(i);
    // The three uses of i are the layout, the palette and the index buffer. Bit 0 of the flags
    // marks a submesh with its own material. The 1 after the last i is the number of ranges, and
    // the last five words are that range.
    for (u32 word : {piece.submeshFlags | 1, i, i, piece.material, piece.skinning, piece.parameterSet,
                     piece.textureSet, i, 1u, piece.primitiveKind, piece.lowestVertex, piece.vertexIndexCount, 0u,
                     PieceIndexCount(piece)})
      U32(word);
  }

  MeshGroups();
}

// Writes the buffer head, then takes each source vertex through a local copy: insert missing
// skinning fields, move joint slots to the joined palette, fit texture coordinates into the atlas
// rectangle. The input files are left unchanged. The insertion has to come first, as the offsets
// used afterwards are those of the joined layout.
void CModelCombiner::CWriter::VertexData(const CMcMeshPiece& piece) {
  U32(0);
  U32(piece.stride);
  U32(PieceVertexCount(piece));
  U32(piece.vertexFlags);
  const S_MC_LAYOUT_INFO layout = InspectLayout(piece.elements);
  // Offsets of the elements that hold a texture coordinate as two floats; at most 16 are
  // collected, and elements of another type are left as they are.
  u32 texcoords[16];
  u32 texcoordCount = 0;
  for (const u8* e : piece.elements)
    if (e[offsetof(S_MODEL_VERTEX_ELEMENT, usage)] == 5 && e[offsetof(S_MODEL_VERTEX_ELEMENT, type)] == 1 &&
        texcoordCount < 16)
      texcoords[texcoordCount++] = LoadModelU16(e + offsetof(S_MODEL_VERTEX_ELEMENT, offset));

  u8 vertex[kMcMaxStride];
  for (const S_MC_VERTEX_RANGE& range : piece.vertexRanges) {
    const bool insert = range.weightOffset != kNoInsertion;
    // Merging only joins vertices of exactly these lengths; check anyway.
    const u32 sourceStride = LoadModelWord(range.buffer, offsetof(S_MODEL_VERTEX_BUFFER_HEAD, stride));
    // A range that gets fields inserted comes from vertices 8 bytes shorter, such as 20 for a
    // joined stride of 28. A mismatch would misread the source or overrun the local vertex, so it
    // fails the whole write through m_ok.
    if (piece.stride > sizeof vertex || sourceStride != (insert ? piece.stride - 8 : piece.stride)) {
      m_ok = false;
      return;
    }
    const u8* src = range.buffer + sizeof(S_MODEL_VERTEX_BUFFER_HEAD) + u64{sourceStride} * range.firstVertex;
    // Null when the range keeps its slot numbers.
    const u32* remap = range.remapCount ? piece.remap.GetItems() + range.remapFirst : nullptr;
    for (u32 v = 0; v < range.vertexCount; ++v, src += sourceStride) {
      if (insert) {
        // Both offsets are positions in the finished vertex, with the weights before the indices.
        // For stride 28, w = 12 and i = 16: bytes 0 to 11 are copied, the weights go to 12,
        // nothing lies between, zeros go to 16, and the last 8 bytes come from source byte 12 and
        // land at 20.
        const u32 w = range.weightOffset, i = range.indexOffset;
        // Full weight on the first joint and none on the others, so the vertex follows a single
        // joint, as it did without skinning fields.
        static constexpr u8 kWeight[4] = {255, 0, 0, 0};
        std::memcpy(vertex, src, w);
        std::memcpy(vertex + w, kWeight, 4);
        std::memcpy(vertex + w + 4, src + w, i - 4 - w);
        std::memset(vertex + i, 0, 4);
        std::memcpy(vertex + i + 4, src + i - 4, piece.stride - i - 4);
      } else {
        std::memcpy(vertex, src, piece.stride);
      }
      if (remap && layout.indexOffset != kNoInsertion) {
        // The bytes hold three times the slot. With slot 1 moved to 17, a byte of 3 becomes 51.
        // Inserted zero bytes pass through here too and count as slot 0 of the source palette.
        for (u32 k = 0; k < 4; ++k) {
          u8& b = vertex[layout.indexOffset + k];
          // A byte past the source palette has no slot to move to.
          if (b / 3u < range.remapCount) b = static_cast<u8>(3 * remap[b / 3u]);
        }
      }
      for (u32 t = 0; t < texcoordCount; ++t) {
        f32 uv[2];
        std::memcpy(uv, vertex + texcoords[t], sizeof uv);
        // The rectangle is an offset (0, 1) and a scale (2, 3). With scale 0.5 and offset 0.5, a
        // coordinate of 0.5 becomes 0.75; an offset of 0 with a scale of 1 changes nothing.
        uv[0] = uv[0] * range.rect[2] + range.rect[0];
        uv[1] = uv[1] * range.rect[3] + range.rect[1];
        std::memcpy(vertex + texcoords[t], uv, sizeof uv);
      }
      Bytes(vertex, piece.stride);
      // Later writes would do nothing anyway; this saves converting the remaining vertices.
      if (!m_ok) return;
    }
  }
}

// Writes the ranges of a joined piece as one buffer, converting from each source's width to the
// piece's. The number of indices put out must equal PieceIndexCount, which is already in the head
// and in the section size.
void CModelCombiner::CWriter::IndexData(const CMcMeshPiece& piece) {
  const u32 bits = PieceIndexBits(piece);
  const u32 count = PieceIndexCount(piece);
  U32(count);
  U32(bits);
  U32(piece.indexFlags);
  auto put = [&](u32 index) {
    if (bits == 16)
      U16(static_cast<u16>(index));
    else
      U32(index);
  };
  const bool strip = piece.primitiveKind == kStrip;
  for (const S_MC_INDEX_RANGE& range : piece.indexRanges) {
    const u32 sourceBits = LoadModelWord(range.buffer, offsetof(S_MODEL_INDEX_BUFFER_HEAD, bitsPerIndex));
    const u8* data = range.buffer + sizeof(S_MODEL_INDEX_BUFFER_HEAD);
    // Adding the range's offset turns an index into the source's vertices into one into the joined
    // buffer. The position is computed in 64 bits so that it can't wrap.
    auto at = [&](u32 k) {
      const u64 i = u64{range.firstIndex} + k;
      return (sourceBits == 16 ? LoadModelU16(data + 2 * i) : LoadModelU32(data + 4 * i)) + range.indexOffset;
    };
    // An empty strip range still takes its stitch indices: the offset alone.
    const u32 first = range.indexCount ? at(0) : range.indexOffset;
    const u32 last = range.indexCount ? at(range.indexCount - 1) : range.indexOffset;
    // The repeated indices form triangles without area, which link one strip to the next without
    // drawing anything.
    if (strip) {
      put(first);
      put(first);
    }
    for (u32 k = 0; k < range.indexCount; ++k) put(at(k));
    if (strip) {
      put(last);
      // The extra index makes each range come out even: 4 indices give 2 + 4 + 2 = 8, and 5 give 2
      // + 5 + 1 = 8. The next strip then starts at an even position and its triangles keep their
      // winding.
      if (range.indexCount % 2 == 0) put(last);
    }
  }
  // Fills the last word; the count in the head leaves this index out.
  if (bits == 16 && count % 2 == 1) U16(0);
}

void CModelCombiner::CWriter::MeshGroups() {
  const CMcModelBuilder& b = m_builder;
  // The number of groups stands in the section head, so it is counted in a first pass with the
  // same test as the writing loop.
  u32 written = 0;
  for (u64 g = 0; g < b.groups.GetCount(); ++g)
    for (bool alternate : {false, true}) written += GroupRecord(*b.groups.Get(g)->first, alternate) ? 1 : 0;
  U16(eMODEL_SECTION_MESH_GROUPS);
  U16(1);
  U32(m_sizes.sections[eMODEL_SECTION_MESH_GROUPS - 1]);
  U32(written ? written : 1);
  if (!written) {
    // The nine words of one empty group head, for which ComputeSizes reserved the space.
    for (u32 word : {0u, 0u, 0u, 0u, 0u, 0xFFFFFFFFu, 0u, 0xFFFFFFFFu, 0u}) U32(word);
    return;
  }
  // Normal groups come first, all of them, and then the alternate ones, so a group's two forms
  // aren't neighbours once there are several groups.
  for (bool alternate : {false, true}) {
    for (u32 g = 0; g < b.groups.GetCount(); ++g) {
      const CMcMeshGroup& group = *b.groups.Get(g);
      if (!GroupRecord(*group.first, alternate)) continue;
      // A lowest matrix above the highest one marks a group without matrices. Without the test the
      // subtraction below would wrap; with matrices 0 to 32 it gives 33.
      const bool hasMatrix = group.lowestMatrix <= group.highestMatrix;
      for (u32 word : {group.first->skeleton, alternate ? 1u : 0u, group.first->groupWord,
                       static_cast<u32>(group.lists[0].GetCount()), static_cast<u32>(group.lists[1].GetCount()),
                       hasMatrix ? group.lowestMatrix : 0u,
                       hasMatrix ? group.highestMatrix - group.lowestMatrix + 1 : 0u, 0xFFFFFFFFu, 0u})
        U32(word);
      // Runs on from the first list into the second, so that each mesh of the group has its own
      // number.
      u32 number = 0;
      for (u32 l = 0; l < 2; ++l) {
        for (u32 e = 0; e < group.lists[l].GetCount(); ++e, ++number) {
          const S_MC_MESH_ENTRY& entry = group.lists[l].GetItems()[e];
          // The group was chosen by its first piece, so another entry may lack the alternate
          // record.
          const u8* record = GroupRecord(*entry.first, alternate);
          u8 name[16] = {};
          if (record) std::memcpy(name, record, sizeof name);  // none: an empty name
          Bytes(name, sizeof name);
          U16(entry.first->meshKind);
          // An alternate mesh carries its number in the upper byte: number 2 with flags 1 gives
          // 0x0201. A normal mesh has just the flags.
          U16(static_cast<u16>(alternate ? (number << 8) | entry.first->flagsByte : entry.first->flagsByte));
          U32(entry.first->writtenBinding);
          U32(entry.pieceCount);
          // The submesh indices of this entry are found by searching the finals. As many must
          // match as pieceCount says, since that number is already written and sized.
          for (u32 f = 0; f < b.finals.GetCount(); ++f) {
            const CMcMeshPiece& piece = *b.finals.Get(f);
            if (piece.group == g && piece.list == l && piece.entry == e) U32(f);
          }
        }
      }
    }
  }
}

// Writes the record chunks that have content, copying each record and replacing the words that
// change in the merged file: flags are cleared and palette numbers set anew.
void CModelCombiner::CWriter::RecordChunks() {
  const CMcModelBuilder& b = m_builder;
  const u32 finals = static_cast<u32>(b.finals.GetCount());
  auto chunk = [this](u32 magic, u32 version, u32 size, u32 entries) {
    U32(magic);
    U32(version);
    U32(size);
    U32(entries);
  };
  auto entry = [this](u32 word, u32 size, u64 count) {
    U32(word);
    U32(size);
    U32(static_cast<u32>(count));
  };
  // A record copied with the words at `offsets` replaced.
  auto record = [this](const u8* r, u64 size, std::initializer_list<std::pair<u32, u32>> words) {
    u64 at = 0;
    for (const auto& [offset, value] : words) {
      Bytes(r + at, offset - at);
      U32(value);
      at = offset + 4;
    }
    Bytes(r + at, size - at);
  };

  if (m_sizes.volumes) {
    chunk(kChunkVolumes, kVolumesVersion, m_sizes.volumes, 1);
    // The entry's size includes its own head but not that of the chunk around it.
    entry(kVolumesEntryWord, m_sizes.volumes - kRecordChunkHeadSize, b.volumes.GetCount());
    for (const u8* r : b.volumes) {
      const u32 items = LoadModelWord(r, 4);
      // The record's first two words stay as they are, the second being the number of items; in
      // each item the word at byte 4 loses its flags.
      Bytes(r, 8);
      for (u32 i = 0; i < items; ++i)
        record(r + 8 + u64{i} * kVolumeItemSize, kVolumeItemSize,
               {{4, Unflagged(LoadModelWord(r + 8 + u64{i} * kVolumeItemSize, 4))}});
    }
  }
  if (m_sizes.onun) {
    chunk(kChunkOnun, kOnunVersion, m_sizes.onun, (m_sizes.onun1Entry ? 1 : 0) + (m_sizes.onun2Entry ? 1 : 0));
    if (m_sizes.onun1Entry) {
      entry(kOnun1EntryWord, m_sizes.onun1Entry, b.onun1.GetCount());
      for (u32 i = 0; i < b.onun1.GetCount(); ++i) {
        const u8* r = b.onun1.GetItems()[i].record;
        // Record i owns the i-th palette after those of the pieces, in the order in which Geometry
        // wrote them.
        record(r, RecordSize(MeasureOnun1Record, r), {{0, Unflagged(LoadModelWord(r, 0))}, {32, finals + i}});
      }
    }
    if (m_sizes.onun2Entry) {
      entry(kOnun2EntryWord, m_sizes.onun2Entry, b.onun2.GetCount());
      for (const u8* r : b.onun2)
        record(r, RecordSize(MeasureOnun2Record, r), {{0, Unflagged(LoadModelWord(r, 0))}, {4, Unflagged(LoadModelWord(r, 4))}});
    }
  }
  if (m_sizes.vnun) {
    chunk(kChunkVnun, kVnunVersion, m_sizes.vnun, 1);
    entry(kVnunEntryWord, m_sizes.vnun - kRecordChunkHeadSize, b.vnun.GetCount());
    // The "VNUN" palettes come after the pieces' and the "ONUN" ones: with two of each, this is 4.
    const u32 base = finals + static_cast<u32>(b.onun1.GetCount());
    for (u32 i = 0; i < b.vnun.GetCount(); ++i) {
      const u8* r = b.vnun.GetItems()[i].record;
      record(r, RecordSize(MeasureVnunRecord, r), {{0, Unflagged(LoadModelWord(r, 0))}, {16, base + i}});
    }
  }
  if (m_sizes.snun) {
    chunk(kChunkSnun, kSnunVersion, m_sizes.snun, 1);
    entry(kSnunEntryWord, m_sizes.snun - kRecordChunkHeadSize, b.snun.GetCount());
    for (const u8* r : b.snun) record(r, RecordSize(MeasureSnunRecord, r), {{0, Unflagged(LoadModelWord(r, 0))}});
  }
}

}  // namespace orgl
