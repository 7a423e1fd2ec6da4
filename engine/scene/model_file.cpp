/*
 * Walks a model file once from front to back and fills the object's pointers and lists, then
 * answers queries from them. Parse empties the object, binds the allocator and runs CParser, which
 * takes the file header, a mandatory file-info chunk and then the remaining chunks in whatever
 * order they come. The stream position is the state its steps share: each chunk handler starts at
 * a chunk header and must leave the position where the next one begins. The getters read counts
 * straight from the recorded bytes, so they depend on the bounds checks made during the walk.
 */
#include "engine/scene/model_file.h"

#include <cstring>
#include <limits>

namespace orgl::scenegraphutil {

namespace {

// Chunks that may appear once; a second would mix two models in the lists.
u32 OnceBit(u32 magic) {
  switch (magic) {
    case kChunkMatrices: return 1u << 0;
    case kChunkGeometry: return 1u << 1;
    case kChunkVolumes: return 1u << 2;
    case kChunkOnun: return 1u << 3;
    case kChunkVnun: return 1u << 4;
    case kChunkSnun: return 1u << 5;
    case kChunkExtra: return 1u << 6;
    case kChunkNm1g: return 1u << 7;
    // Zero means the kind may repeat, as skeleton and kChunkRiah chunks do.
    default: return 0;
  }
}

}  // namespace

// One pass over the file: every read and skip must cover its whole length.
class CMcModelFile::CParser {
 public:
  CParser(CMcModelFile* file, const void* data, u64 size) : m_file(file) {
    if (data) m_stream.Open(data, 0, size);
  }
  ~CParser() { m_stream.Close(); }

  bool Run() {
    if (m_stream.Read(&m_file->m_header, 0, sizeof(S_MODEL_FILE_HEADER)) != sizeof(S_MODEL_FILE_HEADER)) return false;
    const S_MODEL_FILE_HEADER& header = m_file->m_header;
    if (header.magic != kModelFileMagic || !IsModelFileVersion(header.version)) return false;
    // The header may be longer than the struct; the surplus is skipped. Testing for a smaller size
    // first keeps the subtraction from wrapping.
    if (header.headerSize < sizeof(S_MODEL_FILE_HEADER) ||
        !Skip(header.headerSize - sizeof(S_MODEL_FILE_HEADER)))
      return false;

    S_MODEL_CHUNK_HEADER chunk;
    if (!PeekChunk(&chunk) || chunk.magic != kChunkFileInfo || chunk.version < kFileInfoVersionFirst ||
        chunk.version > kFileInfoVersionLast)
      return false;
    // The address is taken before the skip, which moves the position, and stored only after the
    // skip succeeds.
    const u8* fileInfo = m_stream.CurrentPointer();
    if (!Skip(chunk.size)) return false;
    m_file->m_fileInfo = fileInfo;

    u32 seen = 0;
    // Starts at 1 because the file-info chunk counts towards chunkCount; a count of 1 ends the
    // walk here successfully.
    for (i32 handled = 1; handled < header.chunkCount; ++handled) {
      if (!PeekChunk(&chunk)) return false;
      const u32 once = OnceBit(chunk.magic);
      // Matrices set seen to 1; volumes then give 1 & 4 = 0 and make it 5. A second volumes chunk
      // gives 5 & 4 = 4 and fails the parse.
      if (seen & once) return false;
      seen |= once;
      if (!Chunk(chunk)) return false;
    }
    return true;
  }

 private:
  // A skip that stops short of the requested length is a failure, so a truncated file ends the
  // parse.
  bool Skip(u64 count) { return m_stream.Skip(count) == count; }
  bool ReadU32(u32* out) {
    u8 bytes[4];
    if (m_stream.Read(bytes, 0, 4) != 4) return false;
    *out = LoadModelU32(bytes);
    return true;
  }

  // The header of the chunk at the current position, which stays. A chunk
  // smaller than its own header is refused: it would not move the walk on.
  // Pointers are recorded only once their whole chunk or record is inside.
  bool PeekChunk(S_MODEL_CHUNK_HEADER* out) {
    if (!m_stream.CurrentPointer() || m_stream.Remaining() < sizeof(S_MODEL_CHUNK_HEADER)) return false;
    // Copied out rather than read through a cast pointer, since a chunk may start at an unaligned
    // address.
    std::memcpy(out, m_stream.CurrentPointer(), sizeof(S_MODEL_CHUNK_HEADER));
    return out->size >= sizeof(S_MODEL_CHUNK_HEADER);
  }

  bool Chunk(const S_MODEL_CHUNK_HEADER& chunk) {
    const u8* at = m_stream.CurrentPointer();
    switch (chunk.magic) {
      case kChunkSkeleton:
        return chunk.version == kSkeletonVersion && Skip(chunk.size) && m_file->m_skeletons.Append(at);
      case kChunkMatrices: {
        // The size must reach the table before the count is read from the chunk.
        if (chunk.version != kMatricesVersion || chunk.size < kMatrixTableOffset || !Skip(chunk.size)) return false;
        // The getters trust the count: it must fit the chunk.
        const u64 count = LoadModelU32(at + kMatrixCountOffset);
        // The count is held in 64 bits so that the product does not wrap at 32. A count of 0
        // passes and leaves an empty table.
        if (kMatrixTableOffset + count * kMatrixRecordSize > chunk.size) return false;
        m_file->m_matrices = at;
        return true;
      }
      case kChunkNm1g:
      case kChunkExtra:
        if (!Skip(chunk.size)) return false;
        (chunk.magic == kChunkNm1g ? m_file->m_nm1g : m_file->m_extra) = at;
        return true;
      // Stepped over without recording anything or checking a version.
      case kChunkRiah: return Skip(chunk.size);
      case kChunkGeometry: return chunk.version == kGeometryVersion && Geometry(at);
      case kChunkVolumes: return chunk.version == kVolumesVersion && RecordChunk(chunk.magic);
      case kChunkOnun: return chunk.version == kOnunVersion && RecordChunk(chunk.magic);
      case kChunkSnun: return chunk.version == kSnunVersion && RecordChunk(chunk.magic);
      case kChunkVnun: return chunk.version == kVnunVersion && RecordChunk(chunk.magic);
      // An unknown magic fails the parse, and so does a second file-info chunk, which has no case
      // here.
      default: return false;
    }
  }

  // Moves through the sections by their counts and measured record sizes, not by the chunk size,
  // so the next chunk is expected right where the last record ends.
  bool Geometry(const u8* chunk) {
    if (!Skip(sizeof(S_MODEL_GEOMETRY_HEAD))) return false;
    m_file->m_geometry = chunk;
    const u32 sections = LoadModelU32(chunk + offsetof(S_MODEL_GEOMETRY_HEAD, sectionCount));
    for (u32 s = 0; s < sections; ++s) {
      u8 header[sizeof(S_MODEL_BLOCK_HEADER)];
      if (m_stream.Read(header, 0, sizeof(header)) != sizeof(header)) return false;
      const u32 type = LoadModelU16(header);
      // Type 0 would wrap in Slot, and a type above the count would index past m_sections. Types 2
      // to 9 map to slots 0 to 7.
      if (type == 0 || type > kModelSectionTypeCount) return false;
      if (type == eMODEL_SECTION_MATERIALS) {
        const u8* body = m_stream.CurrentPointer();
        // The count word at the start of the body is read only once this many bytes are known to
        // remain.
        if (m_stream.Remaining() < kMaterialTableOffset) return false;
        if (!Skip(kMaterialTableOffset + u64{LoadModelU32(body)} * kMaterialRecordSize)) return false;
        m_file->m_materials = body;
        continue;
      }
      PointerList& list = m_file->m_sections[Slot(type)];
      u32 count;
      if (!ReadU32(&count)) return false;
      for (u32 i = 0; i < count; ++i)
        if (!Record(list, MeasureSectionRecord(type, m_stream.CurrentPointer(), m_stream.Remaining()))) return false;
    }
    return true;
  }

  // A measured size of 0 means refusal. The append must come before the skip, because it stores
  // the current position as the record's start.
  bool Record(PointerList& list, u64 size) { return size != 0 && list.Append(m_stream.CurrentPointer()) && Skip(size); }

  // {chunk header, u32 entry count, entries {block header, u32 record count, records}}.
  bool RecordChunk(u32 magic) {
    const u8* chunk = m_stream.CurrentPointer();
    if (!Skip(kRecordChunkHeadSize)) return false;
    const u32 entries = LoadModelU32(chunk + sizeof(S_MODEL_CHUNK_HEADER));
    for (u32 e = 0; e < entries; ++e) {
      u8 header[sizeof(S_MODEL_BLOCK_HEADER)];
      if (m_stream.Read(header, 0, sizeof(header)) != sizeof(header)) return false;
      const u32 word = LoadModelU32(header);
      PointerList* list = nullptr;
      // Chosen together with the list, so that records are measured by the rule of the list they
      // go into.
      u64 (*measure)(const u8*, u64) = nullptr;
      switch (magic) {
        case kChunkVolumes: list = &m_file->m_volumes, measure = MeasureVolumeRecord; break;
        case kChunkOnun:
          // Only the low 16 bits select the kind here, while the two cases below compare the whole
          // word. Other kinds leave the list null and take the skip path.
          if ((word & 0xFFFF) == 1) list = &m_file->m_onun1, measure = MeasureOnun1Record;
          if ((word & 0xFFFF) == 2) list = &m_file->m_onun2, measure = MeasureOnun2Record;
          break;
        case kChunkSnun:
          if (word != kSnunEntryWord) return false;
          list = &m_file->m_snun, measure = MeasureSnunRecord;
          break;
        case kChunkVnun:
          if (word != kVnunEntryWord) return false;
          list = &m_file->m_vnun, measure = MeasureVnunRecord;
          break;
        default: return false;
      }
      if (!list) {
        // An entry of a kind without records here is passed over by its size.
        const u32 size = LoadModelU32(header + offsetof(S_MODEL_BLOCK_HEADER, size));
        // The size includes the block header already read, so that part is subtracted; a size
        // equal to the header skips nothing.
        if (size < sizeof(S_MODEL_BLOCK_HEADER) || !Skip(size - sizeof(S_MODEL_BLOCK_HEADER))) return false;
        continue;
      }
      u32 count;
      if (!ReadU32(&count)) return false;
      for (u32 i = 0; i < count; ++i)
        if (!Record(*list, measure(m_stream.CurrentPointer(), m_stream.Remaining()))) return false;
    }
    return true;
  }

  CMcModelFile* m_file;
  CMcByteArrayInputStream m_stream;
};

bool CMcModelFile::Parse(const void* data, u64 size, IMemoryAllocator* allocator) {
  // Must precede SetAllocator, which ignores a list that still holds items.
  Release();
  m_skeletons.SetAllocator(allocator);
  for (PointerList& list : m_sections) list.SetAllocator(allocator);
  for (PointerList* list : {&m_volumes, &m_onun1, &m_onun2, &m_vnun, &m_snun}) list->SetAllocator(allocator);
  CParser parser(this, data, size);
  return parser.Run();
}

void CMcModelFile::Release() {
  for (PointerList* list : {&m_snun, &m_vnun, &m_onun2, &m_onun1, &m_volumes}) list->Release();
  // The test decrements i before the body runs, so i goes from 7 down to 0 and the unsigned
  // counter does not wrap inside the loop.
  for (u32 i = kModelSectionTypeCount - 1; i-- > 0;) m_sections[i].Release();
  m_skeletons.Release();
  m_header = {};
  m_fileInfo = m_nm1g = m_extra = m_matrices = m_geometry = m_materials = nullptr;
}

void CMcModelFile::GetBoundingBox(f32 min[3], f32 max[3]) const {
  if (!m_geometry) {
    for (u32 i = 0; i < 3; ++i) min[i] = max[i] = std::numeric_limits<f32>::max();
    return;
  }
  std::memcpy(min, m_geometry + offsetof(S_MODEL_GEOMETRY_HEAD, boundsMin), 3 * sizeof(f32));
  std::memcpy(max, m_geometry + offsetof(S_MODEL_GEOMETRY_HEAD, boundsMax), 3 * sizeof(f32));
}

u32 CMcModelFile::GetFileInfoWord(u32 i) const {
  if (!m_fileInfo) return 0;
  const u64 at = sizeof(S_MODEL_CHUNK_HEADER) + u64{i} * 4;
  // With an 8-byte body, words 0 and 1 fit; word 2 would end 12 bytes past the header and yields
  // 0. The 64-bit offset keeps a huge i from wrapping back into range.
  return at + 4 <= LoadModelU32(m_fileInfo + offsetof(S_MODEL_CHUNK_HEADER, size)) ? LoadModelU32(m_fileInfo + at) : 0;
}

u32 CMcModelFile::GetMaterialCount() const { return m_materials ? LoadModelU32(m_materials) : 0; }

const u8* CMcModelFile::GetMaterial(u32 i) const {
  // Without a materials section the count is 0, so the null pointer is never used for arithmetic.
  return i < GetMaterialCount() ? m_materials + kMaterialTableOffset + u64{i} * kMaterialRecordSize : nullptr;
}

u32 CMcModelFile::GetMatrixCount() const { return m_matrices ? LoadModelU32(m_matrices + kMatrixCountOffset) : 0; }

const u8* CMcModelFile::GetMatrix(u32 i) const {
  // Parse has checked that this count fits the chunk, so an index below it stays inside the table.
  return i < GetMatrixCount() ? m_matrices + kMatrixTableOffset + u64{i} * kMatrixRecordSize : nullptr;
}

}  // namespace orgl::scenegraphutil
