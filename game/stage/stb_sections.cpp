/*
 * Cuts a range of a stage source into the sections its table lists, hands out single sections as
 * streams or whole blocks, and turns a stage and variant into an archive file id. A table is made
 * in two steps: the constructor takes the count, and ReadOffsets or ReadInline must then fetch the
 * offsets before sections are asked for. Bad data leaves the count at 0, which the lookups test.
 * Section ranges carry absolute starts in the same source, so a section can itself be opened as a
 * table.
 */
#include "game/stage/stb_sections.h"

#include <algorithm>
#include <cassert>
#include <new>

CSTBSectionTable::CSTBSectionTable(ISTBSource* source, u32 start, u32 size) : m_source(source), m_start(start) {
  m_offsets = m_room;
  // Summed in 64 bits: start 0xFFFFFFF0 with size 0x20 would wrap to 0x10 in 32 bits and pass as a
  // small range.
  const u64 end = u64{start} + size;
  if (!source || end > source->GetSize()) {
    m_end = start;  // an empty range: nothing of it is read
    return;
  }
  m_end = static_cast<u32>(end);
  m_room[0] = size;
  u8 bytes[4];
  if (size < 4 || source->ReadAt(bytes, start, 4) != 4) return;
  m_count = u32{bytes[0]} | u32{bytes[1]} << 8 | u32{bytes[2]} << 16 | u32{bytes[3]} << 24;
  // The count and its offsets lie inside the range.
  if (m_count > (size - 4) / 4) m_count = 0;
}

CSTBSectionTable::CSTBSectionTable(ISTBSource* source) : CSTBSectionTable(source, 0, source ? source->GetSize() : 0) {}

// The count stays 0 until the offsets are checked, so a failure leaves an empty table. The array
// is pointed at, not copied, and must live as long as the table is used. A table whose count was
// already 0 returns true.
bool CSTBSectionTable::ReadOffsets(u32* array) {
  const u32 size = m_end - m_start;
  const u32 count = m_count;
  m_count = 0;
  m_offsets = array;
  array[count] = size;
  if (count == 0) return true;
  const u32 bytes = count * 4;  // bounded by the range size at construction
  if (m_source->ReadAt(reinterpret_cast<u8*>(array), m_start + 4, bytes) != bytes) {
    array[0] = size;
    return false;
  }
  array[count] = size;
  for (u32 i = 0; i < count; ++i) {
    // The range size stored after the last offset closes the chain: offsets 12 and 15 in a 17-byte
    // range give sections of 3 and 2 bytes, while a last offset of 100 fails against 17. Equal
    // neighbours pass and mean an empty section.
    if (array[i] > array[i + 1]) {  // sizes are taken without wrap
      array[0] = size;
      return false;
    }
  }
  m_count = count;
  return true;
}

bool CSTBSectionTable::ReadInline(u32 room) {
  assert(room <= kTopRoom);
  if (m_count > room) {
    m_count = 0;
    m_offsets = m_room;
    m_room[0] = m_end - m_start;
    return false;
  }
  return ReadOffsets(m_room);
}

CSTBSectionTable* CSTBSectionTable::Create(ISTBSource* source, u32 start, u32 size, orgl::IMemoryAllocator* allocator) {
  void* memory = allocator->Alloc(sizeof(CSTBSectionTable), &orgl::kAllocInfoGame);
  if (!memory) return nullptr;
  auto* table = new (memory) CSTBSectionTable(source, start, size);
  auto* offsets =
      static_cast<u32*>(allocator->AllocAligned(u64{table->m_count + 1} * 4, 4, &orgl::kAllocInfoGame));
  if (!offsets) {
    table->~CSTBSectionTable();
    allocator->Free(memory);
    return nullptr;
  }
  table->m_allocator = allocator;
  // The result is not needed: on bad data the caller gets a table with count 0, which Destroy
  // still frees in full.
  table->ReadOffsets(offsets);
  return table;
}

void CSTBSectionTable::Destroy(CSTBSectionTable* table) {
  if (!table) return;
  orgl::IMemoryAllocator* allocator = table->m_allocator;
  assert(allocator && "only tables made by Create are destroyed");
  if (table->m_offsets != table->m_room) allocator->Free(const_cast<u32*>(table->m_offsets));
  table->~CSTBSectionTable();
  allocator->Free(table);
}

STBSectionRange CSTBSectionTable::GetSectionRange(u32 i) const {
  assert(i < m_count);
  return STBSectionRange{m_source, m_start + m_offsets[i], m_offsets[i + 1] - m_offsets[i]};
}

u32 CSTBSectionTable::GetSectionSize(u32 i) const { return i < m_count ? m_offsets[i + 1] - m_offsets[i] : 0; }

void CSTBSectionTable::OpenSubTable(u32 i, CSTBSectionTable* out) const {
  assert(!out->m_allocator && "sub-tables are opened into tables that own no offsets");
  // Copying is deleted, so `out` is destroyed and rebuilt in place. It must not be this table,
  // whose offsets are read afterwards.
  out->~CSTBSectionTable();
  if (i < m_count) {
    const STBSectionRange range = GetSectionRange(i);
    new (out) CSTBSectionTable(range.source, range.start, range.size);
  } else {
    new (out) CSTBSectionTable();
    out->m_offsets = out->m_room;
  }
  out->ReadInline(kNestedRoom);
}

void* CSTBSectionTable::LoadSection(u32 i, orgl::IMemoryAllocator* allocator, u32* outSize) const {
  if (outSize) *outSize = 0;
  if (!HasSection(i)) return nullptr;
  const STBSectionRange range = GetSectionRange(i);
  auto* block = static_cast<u8*>(allocator->Alloc(range.size, &orgl::kAllocInfoGame));
  if (!block) return nullptr;
  if (m_source->ReadAt(block, range.start, range.size) != range.size) {
    allocator->Free(block);
    return nullptr;
  }
  if (outSize) *outSize = range.size;
  return block;
}

void CSTBSectionStream::SetRange(const STBSectionRange& range) {
  m_source = range.source;
  m_position = range.start;
  m_end = static_cast<u32>(std::min<u64>(u64{range.start} + range.size, 0xFFFFFFFFu));
}

u64 CSTBSectionStream::Skip(u64 count) {
  if (!m_source) return 0;
  const u32 n = static_cast<u32>(std::min<u64>(count, m_end - m_position));
  m_position += n;
  return n;
}

u32 CSTBSectionStream::ReadByte(u8* out) {
  if (!m_source || m_position >= m_end) return 0;
  return m_source->ReadAt(out, m_position++, 1);
}

// `offset` is a place in the buffer; the stream reads on from its own position and stops at the
// section's end.
u64 CSTBSectionStream::Read(void* buffer, u64 offset, u64 count) {
  if (!m_source || count == 0) return 0;
  const u32 n = static_cast<u32>(std::min<u64>(count, m_end - m_position));
  const u32 got = m_source->ReadAt(static_cast<u8*>(buffer) + offset, m_position, n);
  m_position += got;
  return got;
}

namespace {

struct StageVariantFile {
  u8 stage;
  u8 variant;
  u16 id;
};
constexpr StageVariantFile kStageVariantFiles[] = {
    {4, 3, 6367},  {13, 3, 6369}, {16, 2, 6371}, {18, 3, 6373}, {19, 0, 6375}, {21, 2, 6377}, {22, 3, 6379},
    {27, 2, 6381}, {28, 2, 6383}, {36, 3, 6385}, {39, 3, 6387}, {46, 2, 6389}, {47, 2, 6391}, {50, 3, 6393},
};

}  // namespace

u32 GetStageFileId(u32 stage, u32 variant) {
  if (variant >= 4) variant = 0;
  if (stage < 60) {
    for (const StageVariantFile& f : kStageVariantFiles) {
      if (f.stage == stage && f.variant == variant) return f.id;
    }
    // Without an entry of its own a variant shares the stage's common file. Steps of 2 leave the
    // next id for the terrain file.
    return 6261 + 2 * stage;
  }
  if (stage < 70) return (variant == 2 ? 6405u : variant == 3 ? 6415u : 6395u) + 2 * (stage - 60);
  if (stage < 75) return (variant == 2 ? 6433u : variant == 3 ? 6441u : 6425u) + 2 * (stage - 70);
  // From here on the variant plays no part.
  if (stage <= 120) return 6449 + 2 * (stage - 75);
  return 6261;
}
