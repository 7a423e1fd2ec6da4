/*
 * Turns an archive file id into an archive and local index, decodes that entry's record from the
 * header, and plans a bounds-checked read of it. Offsets and sizes are checked by subtracting from
 * a limit already known to be large enough, so huge values cannot wrap past a check. The functions
 * keep no state, and the two that fill a result leave it untouched when they refuse.
 */
#include "engine/core/link_data_format.h"
#include "engine/core/byte_order.h"

#include <cstring>

namespace orgl {

namespace {

constexpr bool HeadersHoldTheirTables() {
  for (const auto& a : kLinkDataArchives) {
    if (kLinkDataHeaderFields + u64{kLinkDataEntrySize} * a.entryCount > a.headerLength) return false;
  }
  return kLinkDataArchives[5].firstId + kLinkDataArchives[5].entryCount == kLinkDataWrapId;
}
static_assert(HeadersHoldTheirTables());

}  // namespace

u32 GetLinkDataArchiveRecord(u32 id) {
  if (id >= kLinkDataWrapId) return 0;
  // First ids ascend, so searching from the last archive makes the first match the owner: id 7479
  // stops at archive 3 (first id 7397), giving local index 82.
  for (u32 a = kLinkDataArchiveCount; a-- > 0;) {
    if (id >= kLinkDataArchives[a].firstId) return a;
  }
  return 0;
}

u32 GetLinkDataLocalIndex(u32 id) {
  // A wrapped id may still exceed archive 0's table; ReadLinkDataEntry refuses it by the entry
  // count.
  if (id >= kLinkDataWrapId) return id - kLinkDataWrapId;
  return id - kLinkDataArchives[GetLinkDataArchiveRecord(id)].firstId;
}

bool CheckLinkDataHeader(const u8* header, u64 size) {
  return header && size >= kLinkDataHeaderFields && orgl::LoadLe32(header) == kLinkDataMagic &&
         orgl::LoadLe32(header + 8) == kLinkDataBlockSize;
}

bool ReadLinkDataEntry(const u8* header, u64 headerSize, u32 entryCount, u32 local, S_LINK_DATA_ENTRY* out) {
  const u64 at = kLinkDataHeaderFields + u64{local} * kLinkDataEntrySize;
  if (!header || local >= entryCount || at + kLinkDataEntrySize > headerSize) return false;
  std::memcpy(&out->startBlock, header + at, 8);
  out->storedSize = orgl::LoadLe32(header + at + 8);
  out->unpackedSize = orgl::LoadLe32(header + at + 12);
  return true;
}

bool PlanLinkDataRead(const S_LINK_DATA_ENTRY& entry, u64 fileSize, u64 offset, u64 size, bool inflate,
                      S_LINK_DATA_READ* out, S_LINK_DATA_DAMAGE* why) {
  auto refuse = [why](E_LINK_DATA_DAMAGE what, u64 have = 0, u64 need = 0) {
    if (why) {
      why->what = what;
      why->size = have;
      why->limit = need;
    }
    return false;
  };
  if (size == 0) return refuse(eLINK_DAMAGE_NONE);
  // Keeps the multiplication below from wrapping to a small, plausible start.
  if (entry.startBlock > ~u64{0} / kLinkDataBlockSize) return refuse(eLINK_DAMAGE_PAST_END);
  const u64 start = entry.startBlock * kLinkDataBlockSize;
  if (start > fileSize || entry.storedSize > fileSize - start) return refuse(eLINK_DAMAGE_PAST_END);
  if (inflate && entry.unpackedSize == 0) return refuse(eLINK_DAMAGE_NONE);
  const u64 available = inflate ? entry.unpackedSize : entry.storedSize;
  if (offset > available || size > available - offset) {
    // The reported end saturates instead of wrapping.
    const u64 end = size > ~u64{0} - offset ? ~u64{0} : offset + size;
    return refuse(eLINK_DAMAGE_TOO_SMALL, available, end);
  }
  if (inflate && entry.storedSize < kLinkDataMinCompressedSize) return refuse(eLINK_DAMAGE_ENDS_EARLY);
  *out = S_LINK_DATA_READ{};
  out->inflate = inflate;
  out->size = size;
  if (inflate) {
    out->fileOffset = start;
    // Blocks are inflated from the entry's start, so the offset becomes unpacked bytes to skip.
    // With start block 3 and offset 100, this reads at 6144 and skips 100, while a raw load reads
    // at 6244.
    out->skip = offset;
    out->storedSize = entry.storedSize;
    out->unpackedTotal = entry.unpackedSize;
  } else {
    out->fileOffset = start + offset;
  }
  return true;
}

bool CheckCompressedPrefix(const u8* stored, u64 storedSize, u32 expectedTotal, u64 skip, u64 size) {
  if (!stored || storedSize < kLinkDataMinCompressedSize) return false;
  const u32 total = orgl::LoadLe32(stored);
  if (expectedTotal != 0 && total != expectedTotal) return false;
  return skip <= total && size <= total - skip;
}

bool IsZlibBlockFileName(const char* path) {
  if (!path) return false;
  const size_t n = std::strlen(path);
  // Case-sensitive; the length test keeps the pointer inside short names.
  return n >= 4 && std::memcmp(path + n - 4, ".ZL_", 4) == 0;
}

}  // namespace orgl
