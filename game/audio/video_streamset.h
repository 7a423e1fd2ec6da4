#pragma once
// Video stream sets: a movie file's path and the table of movies it holds.
// The 24-byte little-endian "SV1G" head is followed by a table of u64 base
// positions, one a movie, that the video player adds to the positions of a
// run. The set keeps its own copy of the head and table; the path and any
// caller room follow it in the same block.
#include "engine/core/memory.h"
#include "engine/core/resource.h"
#include "engine/core/stream.h"

namespace orgl {

constexpr u32 kAllocTagVideo = 19;
constexpr u32 kVideoStreamsetHeadSize = 24;

class CVideoStreamset final : public CResource {
 public:
  // Reads the head and its entry table from the stream (it must hold them
  // whole; any shorter read fails) and allocates `extraBytes` of room behind
  // them. With `takeRest` the room is the head's total size less the head
  // and table instead. Null for no stream or allocator (null allocator: the
  // engine system's), a wrong magic or version, a table that starts inside
  // the head or ends past 4 GB, a total size below the head and table when
  // `takeRest` is set, or no memory; nothing stays allocated then. The set
  // holds one reference.
  [[nodiscard]] static CVideoStreamset* CreateFromStream(IInputStream* stream, IMemoryAllocator* allocator, u64 extraBytes,
                                           bool takeRest);
  // The same with room for `path` (UTF-8, the system code page) as a wide
  // string, which the set then carries. Null also for a null or malformed
  // path.
  [[nodiscard]] static CVideoStreamset* CreateFromFile(IInputStream* stream, const char* path, IMemoryAllocator* allocator);

  void Destroy() override;

  u32 GetTotalSize() const;
  u32 GetTableOffset() const;
  u32 GetEntryCount() const;
  // Movie `index`'s base position; false for an index outside the table.
  bool GetEntry(u32 index, u64* base) const;
  // The head and entry table as read.
  const u8* GetHead() const { return m_head; }
  u64 GetHeadSize() const;
  // The room behind the head (the path's, for a set made from a file).
  u8* GetExtra() const { return m_extra; }
  u64 GetExtraSize() const { return m_extraSize; }
  // Null for a set made from a stream alone.
  const plat::WCHAR* GetPath() const { return m_path; }

  IMemoryAllocator* GetAllocator() const { return m_allocator; }

 private:
  u32 HeadWord(u32 at) const;

  IMemoryAllocator* m_allocator = nullptr;
  u8* m_head = nullptr;
  plat::WCHAR* m_path = nullptr;
  u8* m_extra = nullptr;
  u64 m_extraSize = 0;
};

}  // namespace orgl
