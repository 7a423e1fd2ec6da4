#pragma once
// Extra-content archives: up to twelve files in the folder "DL" (inside the
// default mount), each a "LNK" table of items. The list is built once, at
// start-up: small record items are merged into the game's tables, an "OLP"
// item raises the online dialog's flag, and every other item is registered
// under its key (kind, index) so that game code can ask for it and load it.
//
// "LNK" table (little-endian) at an item's offset, the archive itself being
// one at offset 0: u32 reserved, i32 entry count, i32 block size, u32
// reserved, then 24-byte entries {u64 start block, u32 kind, u32 index, u32
// size, u32 reserved}; an entry's item starts at start block x block size from
// the start of the file.
#include "engine/core/memory.h"

namespace orgl {

constexpr u32 kDlcKindCount = 41;  // kinds 0-40
constexpr u32 kDlcKindNone = 41;
constexpr u32 kDlcKindOnlinePass = 4;  // "OLP"
constexpr u32 kDlcKindMusic = 5;       // "BGM"
constexpr u32 kDlcKindVoice = 6;       // "VOI"
constexpr u32 kDlcKindFirstMerged = 25;
constexpr u32 kDlcKindLastMerged = 39;
constexpr u32 kDlcKindTable = 40;  // "LNK"
constexpr u32 kDlcArchiveCount = 12;
constexpr u32 kDlcMaxItems = 3000;
constexpr u32 kDlcMaxTableDepth = 8;     // nested tables below an archive
constexpr u32 kDlcMaxTablesPerFile = 256;

extern const char* const kDlcKindPrefixes[kDlcKindCount];
extern const char* const kDlcArchiveNames[kDlcArchiveCount];

// A registered item: where its bytes lie.
struct DlcArchiveItem {
  u32 archive;  // index into kDlcArchiveNames
  u32 kind;
  u32 index;
  u64 offset;   // from the start of the archive file
  u64 size;
};

// A game table that extra content patches in place: `recordCount` records of
// `recordSize` bytes (record tables, or fixed-size name buffers).
struct S_DLC_RECORD_TABLE {
  u8* records;
  u32 recordSize;
  u32 recordCount;
};

// What the merge reaches in the game: the data tables that kinds 25-39 patch
// (game data) and the online dialog's extra-content flag.
class IDlcMergeTarget {
 public:
  virtual ~IDlcMergeTarget() = default;
  // The table items of `kind` patch; records null when the game has none.
  virtual S_DLC_RECORD_TABLE GetRecordTable(u32 kind) = 0;
  // An "OLP" item is present.
  virtual void SetOnlinePassFlag() = 0;
};
// Set before the list is created; null: nothing is merged.
void SetDlcMergeTarget(IDlcMergeTarget* target);

// Reads bytes of one archive file.
class IDlcFileReader {
 public:
  virtual ~IDlcFileReader() = default;
  virtual bool Read(u64 offset, u64 size, void* out) = 0;
};

class CDlcArchiveList {
 public:
  CDlcArchiveList() = default;
  CDlcArchiveList(const CDlcArchiveList&) = delete;
  CDlcArchiveList& operator=(const CDlcArchiveList&) = delete;

  // True when the list exists or was made (after scanning "DL" when `scan`).
  [[nodiscard]] static bool Create(IMemoryAllocator* allocator, bool scan = true);
  static void Destroy();

  bool HasArchive(u32 kind, u32 index) const { return Find(kind, index) != nullptr; }
  const DlcArchiveItem* Find(u32 kind, u32 index) const;
  u32 GetItemCount() const { return m_count; }
  // "DL/<archive name>".
  static void FormatArchivePath(u32 archive, char* out, u64 capacity);
  // "DL/<prefix><index, three digits>.BIN"; false for a kind without a prefix.
  static bool FormatName(u32 kind, u32 index, char* out, u64 capacity);
  // The kind whose prefix starts the last path component (kDlcKindNone when
  // none) and the decimal number in the three characters after it.
  static void ParseName(const char* path, u32* kind, u32* index);

  // `size` bytes (0: up to the item's end) from `offset` inside the item into
  // `buffer` of `capacity` bytes; the buffer, or null when the key is not
  // registered, the range leaves the item or does not fit.
  [[nodiscard]] void* LoadFile(u32 kind, u32 index, void* buffer, u64 capacity, u64 offset, u64 size) const;
  // The same into a new block of the allocator.
  [[nodiscard]] void* LoadItem(u32 kind, u32 index, IMemoryAllocator* allocator, u64 offset, u64 size) const;

  // Walks one archive file of `fileSize` bytes as archive `archive`.
  void ScanArchive(u32 archive, IDlcFileReader* reader, u64 fileSize);

 private:
  struct Walk;

  bool Initialize(IMemoryAllocator* allocator);
  void Scan();
  void WalkTable(Walk& walk, u64 offset, u32 depth);
  void ProcessItem(Walk& walk, const DlcArchiveItem& item, u32 depth);
  void MergeRecord(Walk& walk, const DlcArchiveItem& item);
  void Register(const DlcArchiveItem& item);
  bool Resolve(u32 kind, u32 index, u64 offset, u64* size, const DlcArchiveItem** item) const;

  IMemoryAllocator* m_allocator = nullptr;
  DlcArchiveItem* m_items = nullptr;  // kDlcMaxItems, the first m_count registered
  u32 m_count = 0;
};

extern CDlcArchiveList* g_pDlcArchiveList;

}  // namespace orgl
