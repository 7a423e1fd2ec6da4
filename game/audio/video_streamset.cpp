// Reading of video stream set heads.
#include "game/audio/video_streamset.h"

#include <cstring>
#include <new>

#include "engine/core/system.h"
#include "platform/text.h"

namespace orgl {

namespace {

// Byte offsets of the 32-bit words within the head.
constexpr u32 kTotalSizeAt = 8;
constexpr u32 kTableOffsetAt = 12;
constexpr u32 kEntryCountAt = 20;
constexpr u64 kEntrySize = 8;
// The room behind the head starts aligned, so a wide path in it is too.
constexpr u64 kExtraAlign = 8;

// `a` must be a power of two. With 8, a size of 43 becomes 48 and 56 stays 56.
constexpr u64 AlignUp(u64 v, u64 a) { return (v + a - 1) & ~(a - 1); }

// Copies the bytes because the address need not be aligned for a u32.
u32 Word(const u8* p) {
  u32 v;
  std::memcpy(&v, p, 4);
  return v;
}

}  // namespace

CVideoStreamset* CVideoStreamset::CreateFromStream(IInputStream* stream, IMemoryAllocator* allocator,
                                                   u64 extraBytes, bool takeRest) {
  // With no engine system either, the allocator stays null and the next check refuses the call.
  if (!allocator && g_pSystem) allocator = g_pSystem->GetAllocator();
  u8 head[kVideoStreamsetHeadSize];
  if (!stream || !allocator || stream->Read(head, 0, sizeof head) != sizeof head) return nullptr;
  if (std::memcmp(head, "SV1G", 4) != 0 || std::memcmp(head + 4, "0000", 4) != 0) return nullptr;

  // The table follows the head; one that starts inside it would make the
  // rest to read negative.
  const u64 tableOffset = Word(head + kTableOffsetAt);
  // Computed in 64 bits: a count of 0x20000000 alone makes 4 GB of entries, which would wrap to 0
  // in a u32 and slip past the limit below.
  const u64 headSize = tableOffset + kEntrySize * Word(head + kEntryCountAt);
  if (tableOffset < kVideoStreamsetHeadSize || headSize > 0xFFFFFFFFu) return nullptr;
  if (takeRest) {
    const u64 total = Word(head + kTotalSizeAt);
    // Without this the unsigned subtraction would wrap to a huge room.
    if (total < headSize) return nullptr;
    extraBytes = total - headSize;
  }

  const u64 objectBytes = AlignUp(sizeof(CVideoStreamset), kExtraAlign);
  const u64 extraAt = objectBytes + AlignUp(headSize, kExtraAlign);
  // Keeps the sum passed to the allocator from wrapping to a small block.
  if (extraBytes > ~u64{0} - extraAt) return nullptr;
  static constexpr S_ALLOCATION_INFO kInfo = AllocInfo(kAllocTagVideo);
  // One block holds the object, then the head and table, then the room, each part starting on an
  // 8-byte boundary.
  void* memory = allocator->AllocAligned(extraAt + extraBytes, kExtraAlign, &kInfo);
  if (!memory) return nullptr;

  auto* set = new (memory) CVideoStreamset();
  // Set before anything can fail, since Destroy frees the block through it.
  set->m_allocator = allocator;
  set->m_head = static_cast<u8*>(memory) + objectBytes;
  set->m_extra = static_cast<u8*>(memory) + extraAt;
  set->m_extraSize = extraBytes;
  std::memcpy(set->m_head, head, sizeof head);
  const u64 rest = headSize - sizeof head;
  if (stream->Read(set->m_head, sizeof head, rest) != rest) {
    set->Destroy();
    return nullptr;
  }
  set->m_refCount = 1;
  return set;
}

CVideoStreamset* CVideoStreamset::CreateFromFile(IInputStream* stream, const char* path,
                                                 IMemoryAllocator* allocator) {
  if (!path) return nullptr;
  // The first call only measures. A length of -1 includes the terminator in the count, so the room
  // fits it as well.
  const int units = plat::MultiByteToWideChar(plat::CP_ACP, plat::MB_ERR_INVALID_CHARS, path, -1, nullptr, 0);
  if (units <= 0) return nullptr;
  CVideoStreamset* set = CreateFromStream(stream, allocator, u64{2} * static_cast<u32>(units), false);
  if (!set) return nullptr;
  auto* wide = reinterpret_cast<plat::WCHAR*>(set->GetExtra());
  if (plat::MultiByteToWideChar(plat::CP_ACP, plat::MB_ERR_INVALID_CHARS, path, -1, wide, units) != units) {
    ReleaseOwnedResource(set);
    return nullptr;
  }
  set->m_path = wide;
  return set;
}

void CVideoStreamset::Destroy() {
  // Taken out first, as the member is gone once the destructor has run. Freeing the one block also
  // ends the head, the path and the room.
  IMemoryAllocator* allocator = m_allocator;
  this->~CVideoStreamset();
  allocator->Free(this);
}

// A set without a head reads as all zeros, so its entry count is 0.
u32 CVideoStreamset::HeadWord(u32 at) const { return m_head ? Word(m_head + at) : 0; }
u32 CVideoStreamset::GetTotalSize() const { return HeadWord(kTotalSizeAt); }
u32 CVideoStreamset::GetTableOffset() const { return HeadWord(kTableOffsetAt); }
u32 CVideoStreamset::GetEntryCount() const { return HeadWord(kEntryCountAt); }
u64 CVideoStreamset::GetHeadSize() const { return GetTableOffset() + kEntrySize * GetEntryCount(); }

bool CVideoStreamset::GetEntry(u32 index, u64* base) const {
  if (!m_head || index >= GetEntryCount()) return false;
  // Copied bytewise, because a table may start at an odd offset such as 27.
  if (base) std::memcpy(base, m_head + GetTableOffset() + kEntrySize * index, sizeof *base);
  return true;
}

}  // namespace orgl
