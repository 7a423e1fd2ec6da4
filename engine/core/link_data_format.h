#pragma once
// The six content archives under "Data/": their fixed header lengths and
// entry counts, the archive file id that numbers their entries across all
// six, and the bounds checks every read of an entry goes through.
//
// Archive file (little-endian): u32 magic 0x00102A49, u32 reserved, u32 block
// size (2048), u32 reserved, then one 16-byte entry per local index
// {u64 start block, u32 stored size, u32 unpacked size (0: stored raw)}; the
// entry data follow the header. A compressed entry is block-compressed data
// (zlib_block_stream.h) after a u32 unpacked total.
#include "platform/types.h"

namespace orgl {

constexpr u32 kLinkDataArchiveCount = 6;
constexpr u32 kLinkDataMagic = 0x00102A49;
constexpr u32 kLinkDataBlockSize = 2048;
constexpr u32 kLinkDataHeaderFields = 16;  // before the entry table
constexpr u32 kLinkDataEntrySize = 16;
// Ids from here on wrap to archive 0 again (id - 18,380).
constexpr u32 kLinkDataWrapId = 18380;
// The smallest compressed entry: the unpacked total and the end mark.
constexpr u32 kLinkDataMinCompressedSize = 8;

struct S_LINK_DATA_ARCHIVE_INFO {
  const char* name;  // inside "Data/"
  u32 headerLength;  // bytes read as the header
  u32 entryCount;
  u32 firstId;
};
inline constexpr S_LINK_DATA_ARCHIVE_INFO kLinkDataArchives[kLinkDataArchiveCount] = {
    {"LINKDATA_ENG_A.BIN", 100352, 6261, 0},       {"LINKDATA_ENG_B.BIN", 4096, 134, 6261},
    {"LINKDATA_ENG_C.BIN", 16384, 1002, 6395},     {"LINKDATA_ENG_1ST.BIN", 151552, 9351, 7397},
    {"LINKDATA_ENG_2ND.BIN", 8192, 468, 16748},    {"LINKDATA_ENG_LANG.BIN", 20480, 1164, 17216},
};

// What was wrong with an archive entry that a load failed on.
enum E_LINK_DATA_DAMAGE : u32 {
  eLINK_DAMAGE_NONE = 0,
  eLINK_DAMAGE_PAST_END = 1,     // the entry runs past the end of its archive: cut short
  eLINK_DAMAGE_READ_SHORT = 2,   // the archive's read came back short: cut short
  eLINK_DAMAGE_TOTAL = 3,        // a compressed entry's total is not its record's or the load's: size mismatch
  eLINK_DAMAGE_BAD_BLOCK = 4,    // a compressed block does not inflate
  eLINK_DAMAGE_ENDS_EARLY = 5,   // the compressed blocks end before the bytes asked for: cut short
  eLINK_DAMAGE_TOO_SMALL = 6,    // smaller than its reader needs (`size` of `limit`): size mismatch
  eLINK_DAMAGE_TOO_LARGE = 7,    // larger than its reader takes (`size` of `limit`): size mismatch
  eLINK_DAMAGE_MALFORMED = 8,    // its reader refused what it holds
};
struct S_LINK_DATA_DAMAGE {
  u32 id = 0;  // the archive file id
  E_LINK_DATA_DAMAGE what = eLINK_DAMAGE_NONE;
  u64 size = 0;   // the entry's bytes (too small, too large)
  u64 limit = 0;  // what its reader needs or takes
};

struct S_LINK_DATA_ENTRY {
  u64 startBlock;
  u32 storedSize;
  u32 unpackedSize;  // 0: stored raw
};

// The id rule: the archive index and the index inside it.
u32 GetLinkDataArchiveRecord(u32 id);
u32 GetLinkDataLocalIndex(u32 id);

// A header as read (headerLength bytes): magic and block size.
bool CheckLinkDataHeader(const u8* header, u64 size);
// Entry `local` of a checked header; false past the entry count.
bool ReadLinkDataEntry(const u8* header, u64 headerSize, u32 entryCount, u32 local, S_LINK_DATA_ENTRY* out);

// What one load reads. A raw load reads `size` bytes at `fileOffset`; an
// inflating load reads the whole stored entry (`storedSize` bytes at
// `fileOffset`), inflates it and keeps `size` bytes from `skip` on.
struct S_LINK_DATA_READ {
  u64 fileOffset;
  u64 size;
  u64 skip;
  u64 storedSize;
  u32 unpackedTotal;  // the total a compressed entry must start with
  bool inflate;
};

// The bytes a whole load delivers: the unpacked size when inflating (0 for a
// raw entry), else the stored size.
inline u64 GetLinkDataLoadSize(const S_LINK_DATA_ENTRY& entry, bool inflate) {
  return inflate ? entry.unpackedSize : entry.storedSize;
}

// Plans a load of `size` bytes from `offset` inside the entry, raw or
// unpacked as asked. False when the load is empty, does not lie inside the
// entry (inflating a raw entry included), or the entry does not lie inside a
// file of `fileSize` bytes; `why`, when given, then names the damage: the
// entry past the file's end, a compressed entry too short to hold its end
// mark (ends early), or an entry smaller than the part asked for (too small,
// `size` and `limit` the entry's bytes and the part's end); none for an
// empty load or a raw entry asked to inflate. `why->id` is left as it is.
bool PlanLinkDataRead(const S_LINK_DATA_ENTRY& entry, u64 fileSize, u64 offset, u64 size, bool inflate,
                      S_LINK_DATA_READ* out, S_LINK_DATA_DAMAGE* why = nullptr);

// Stored block-compressed bytes as read: at least 8 bytes, and a leading
// total that matches `expectedTotal` (0: any) and covers skip + size.
bool CheckCompressedPrefix(const u8* stored, u64 storedSize, u32 expectedTotal, u64 skip, u64 size);

// True when the last four characters are ".ZL_".
bool IsZlibBlockFileName(const char* path);

}  // namespace orgl
