#pragma once
// The unpacked data of a stage file is a tree of section tables: a u32 count
// and count u32 offsets (from the start of the table's range) that cut the
// range into consecutive sections; the last one ends at the range's end.
#include "engine/core/memory.h"
#include "engine/core/stream.h"
#include "game/stage/stb_stream.h"
#include "platform/types.h"

struct STBSectionRange {
  ISTBSource* source = nullptr;
  u32 start = 0;  // absolute
  u32 size = 0;
};

// Offsets are checked ascending and within the range; a table whose count or
// offsets cannot be read, or that does not fit its room, has count 0.
class CSTBSectionTable {
 public:
  static constexpr u32 kTopRoom = 10;    // offsets of the object file's top table
  static constexpr u32 kNestedRoom = 4;  // offsets of a nested table read on the stack

  CSTBSectionTable() = default;
  // Reads the count only; ReadOffsets or ReadInline follow.
  CSTBSectionTable(ISTBSource* source, u32 start, u32 size);
  explicit CSTBSectionTable(ISTBSource* source);
  CSTBSectionTable(const CSTBSectionTable&) = delete;
  CSTBSectionTable& operator=(const CSTBSectionTable&) = delete;

  // Reads count offsets into `array` (room for count + 1); array[count] is the
  // range size. False (count 0) on a short read or bad offsets.
  bool ReadOffsets(u32* array);
  // Into the table's own room of `room` (kTopRoom or kNestedRoom) offsets; a
  // count that does not fit gives count 0.
  bool ReadInline(u32 room);

  // Allocated table with count + 1 allocated offsets; null on allocation
  // failure. A table over bad data is created with count 0.
  [[nodiscard]] static CSTBSectionTable* Create(ISTBSource* source, u32 start, u32 size,
                                                orgl::IMemoryAllocator* allocator);
  [[nodiscard]] static CSTBSectionTable* Create(const STBSectionRange& range, orgl::IMemoryAllocator* allocator) {
    return Create(range.source, range.start, range.size, allocator);
  }
  static void Destroy(CSTBSectionTable* table);

  u32 GetCount() const { return m_count; }
  bool HasSection(u32 i) const { return i < m_count && m_offsets[i + 1] != m_offsets[i]; }
  // Only for i < count.
  STBSectionRange GetSectionRange(u32 i) const;
  u32 GetSectionSize(u32 i) const;
  // A table over section i with its offsets read into the nested room.
  void OpenSubTable(u32 i, CSTBSectionTable* out) const;
  // Section i whole in a new block (tag 45) of its size; null when absent,
  // empty, on allocation failure or a short read.
  [[nodiscard]] void* LoadSection(u32 i, orgl::IMemoryAllocator* allocator, u32* outSize = nullptr) const;

  ISTBSource* GetSource() const { return m_source; }
  u32 GetStart() const { return m_start; }
  u32 GetEnd() const { return m_end; }

 private:
  ISTBSource* m_source = nullptr;
  u32 m_start = 0;
  u32 m_end = 0;
  u32 m_count = 0;
  const u32* m_offsets = nullptr;
  orgl::IMemoryAllocator* m_allocator = nullptr;  // of Create's table and offsets
  u32 m_room[kTopRoom + 1] = {};
};

// Reads one section of a stage file.
class CSTBSectionStream final : public orgl::IInputStream {
 public:
  CSTBSectionStream() = default;
  explicit CSTBSectionStream(const STBSectionRange& range) { SetRange(range); }
  void SetRange(const STBSectionRange& range);
  void Close() override { m_source = nullptr; }
  u64 Skip(u64 count) override;
  u32 ReadByte(u8* out) override;
  u64 Read(void* buffer, u64 offset, u64 count) override;

  u32 GetPosition() const { return m_position; }
  u32 GetEnd() const { return m_end; }

 private:
  ISTBSource* m_source = nullptr;
  u32 m_end = 0;
  u32 m_position = 0;
};

// Archive file ids of a stage's object file and terrain file (the next id).
// A variant of 4 or more counts as 0.
u32 GetStageFileId(u32 stage, u32 variant);
inline u32 GetStageTerrainFileId(u32 stage, u32 variant) { return GetStageFileId(stage, variant) + 1; }
