/*
 * Turns a set of archive files into one flat list of items and reads their bytes back on request.
 * Scan opens each named archive for its size, then ProcessItem and WalkTable call each other down
 * the nested tables, and each item is walked as a table, merged into a game table, raised as a
 * flag or stored by Register. The list holds positions, not contents, so a load goes back to the
 * archive by path. Merging happens during the scan alone, which is why the merge target has to be
 * set before Create.
 */
#include "engine/core/dlc_archive_list.h"
#include "engine/core/byte_order.h"

#include <cstdio>
#include <cstring>

#include "engine/core/file_system.h"
#include "engine/core/link_data.h"

namespace orgl {

// The position in this array is the kind number, so RuleFor and the kind constants depend on the
// order. ParseName compares exactly three characters, so a prefix must have that length.
const char* const kDlcKindPrefixes[kDlcKindCount] = {
    "SCN", "TXS", "IMS", "IMT", "OLP", "BGM", "VOI", "TEX", "MDC", "MTC", "MDW", "MTW", "TXW", "MDE",
    "MTE", "MTF", "TXP", "TXQ", "TEP", "TEQ", "GBT", "GBB", "MDH", "MTH", "TXH", "FXR", "FXW", "FXS",
    "FXE", "FXH", "FXP", "FXI", "STE", "STP", "STH", "STS", "MES", "STC", "STM", "STI", "LNK"};

const char* const kDlcArchiveNames[kDlcArchiveCount] = {
    "LNKCA012.BIN", "LNKCA013.BIN", "LNKCA014.BIN", "LNKCA015.BIN", "LNKCA016.BIN", "LNKWA000.BIN",
    "LNKWA001.BIN", "LNKWA002.BIN", "LNKWA003.BIN", "LNKWA004.BIN", "LNKWA005.BIN", "LNKWA006.BIN"};

CDlcArchiveList* g_pDlcArchiveList = nullptr;

namespace {

constexpr const char* kFolder = "DL";
constexpr u32 kTableHeaderSize = 16;
constexpr u32 kTableEntrySize = 24;
constexpr u32 kFilePriority = 2;
constexpr S_ALLOCATION_INFO kGameInfo = AllocInfo(kAllocTagGame);

// Not owned. It must outlive the scans that use it.
IDlcMergeTarget* g_pMergeTarget = nullptr;

// What each merged kind takes from its item: a record of `recordSize` bytes
// at item index + `base`, or (recordSize 0) the whole item as a name shorter
// than `nameLimit` bytes.
struct MergeRule {
  u32 recordSize;
  u32 base;
  u32 nameLimit;
};
// Kinds 27, 28, 30, 32, 33, 35 and 36 lie in the merged range but reach the default, so their
// items are neither merged nor registered.
MergeRule RuleFor(u32 kind) {
  switch (kind) {
    case 25: return {20, 67, 0};  // "FXR"
    case 26: return {12, 162, 0};  // "FXW"
    case 29: return {12, 16, 0};  // "FXH"
    case 31: return {8, 30, 0};   // "FXI"
    case 34: return {0, 0, 32};   // "STH"
    case 37: return {0, 0, 50};   // "STC"
    case 38: return {0, 0, 32};   // "STM"
    case 39: return {0, 0, 32};   // "STI"
    default: return {0, 0, 0};    // nothing to merge
  }
}

// Reads an archive through the archive manager's loads by path.
class CPathReader final : public IDlcFileReader {
 public:
  // Keeps the pointer, not a copy, so the path buffer must outlive the reader.
  explicit CPathReader(const char* path) : m_path(path) {}
  bool Read(u64 offset, u64 size, void* out) override {
    return LoadFileByPathPart(m_path, out, offset, size, false) != nullptr;
  }

 private:
  const char* m_path;
};

}  // namespace

void SetDlcMergeTarget(IDlcMergeTarget* target) { g_pMergeTarget = target; }

// The tables already walked in one archive file.
struct CDlcArchiveList::Walk {
  IDlcFileReader* reader;
  u64 fileSize;
  u32 archive;
  u32 visitedCount;
  // File offsets of tables, comparable within one file only, hence a new Walk for each archive.
  u64 visited[kDlcMaxTablesPerFile];
};

// ---- life ----------------------------------------------------------------------

bool CDlcArchiveList::Create(IMemoryAllocator* allocator, bool scan) {
  // An existing list counts as success, and then both arguments are ignored: there is no second
  // scan.
  if (g_pDlcArchiveList) return true;
  auto* list = NewObject<CDlcArchiveList>(allocator, kAllocTagGame);
  if (!list) return false;
  if (!list->Initialize(allocator)) {
    DeleteObject(allocator, list);
    return false;
  }
  // The scan runs before the global pointer is set, so the list is published complete.
  if (scan) list->Scan();
  g_pDlcArchiveList = list;
  return true;
}

void CDlcArchiveList::Destroy() {
  CDlcArchiveList* list = g_pDlcArchiveList;
  if (!list) return;
  g_pDlcArchiveList = nullptr;
  // Copied out first, because the member disappears with the list it has to free.
  IMemoryAllocator* allocator = list->m_allocator;
  allocator->Free(list->m_items);
  DeleteObject(allocator, list);
}

bool CDlcArchiveList::Initialize(IMemoryAllocator* allocator) {
  m_allocator = allocator;
  // Room for all kDlcMaxItems is taken at once. Items therefore never move, and a pointer from
  // Find holds until Destroy.
  m_items = static_cast<DlcArchiveItem*>(
      allocator->AllocAligned(sizeof(DlcArchiveItem) * kDlcMaxItems, 16, &kGameInfo));
  m_count = 0;
  return m_items != nullptr;
}

// ---- names ----------------------------------------------------------------------

void CDlcArchiveList::FormatArchivePath(u32 archive, char* out, u64 capacity) {
  // An index out of range gives just "DL/".
  std::snprintf(out, capacity, "%s/%s", kFolder, archive < kDlcArchiveCount ? kDlcArchiveNames[archive] : "");
}

bool CDlcArchiveList::FormatName(u32 kind, u32 index, char* out, u64 capacity) {
  if (kind >= kDlcKindCount) {
    if (capacity) out[0] = 0;
    return false;
  }
  // Three digits is a minimum width: index 1234 prints in full.
  std::snprintf(out, capacity, "%s/%s%03u.BIN", kFolder, kDlcKindPrefixes[kind], index);
  return true;
}

void CDlcArchiveList::ParseName(const char* path, u32* kind, u32* index) {
  *kind = kDlcKindNone;
  *index = 0;
  if (!path) return;
  const char* name = path;
  // Ends just after the last separator of either style. A path ending in one leaves an empty name,
  // which matches no prefix.
  for (const char* p = path; *p; ++p) {
    if (*p == '/' || *p == '\\') name = p + 1;
  }
  for (u32 k = 0; k < kDlcKindCount; ++k) {
    if (std::strncmp(name, kDlcKindPrefixes[k], 3) != 0) continue;
    *kind = k;
    // Stops at the first character that is no digit, the terminating 0 included, so short names
    // are not overrun: "TEX12x" gives 12.
    for (const char* d = name + 3; d < name + 6 && *d >= '0' && *d <= '9'; ++d) *index = *index * 10 + (*d - '0');
    return;
  }
}

// ---- the scan ---------------------------------------------------------------------

void CDlcArchiveList::Scan() {
  if (!g_pSystem) return;
  for (u32 a = 0; a < kDlcArchiveCount; ++a) {
    char path[64];
    FormatArchivePath(a, path, sizeof path);
    u64 handle = 0;
    // An archive that cannot be opened is skipped, and the others are still scanned.
    if (g_pSystem->FsOpen(path, eFS_OPEN_READ, kFilePriority, &handle, 0, false) != eFS_OK) continue;
    const u64 size = g_pSystem->FsGetSize(handle);
    // The handle served to get the size; the reader loads by path.
    g_pSystem->FsClose(&handle, false);
    CPathReader reader(path);
    ScanArchive(a, &reader, size);
  }
}

void CDlcArchiveList::ScanArchive(u32 archive, IDlcFileReader* reader, u64 fileSize) {
  if (archive >= kDlcArchiveCount) return;
  Walk walk;
  walk.reader = reader;
  walk.fileSize = fileSize;
  walk.archive = archive;
  walk.visitedCount = 0;
  // The archive is treated as an item spanning its whole file. Its name starts with "LNK", so
  // ProcessItem takes it as a table at offset 0.
  DlcArchiveItem item{archive, kDlcKindNone, 0, 0, fileSize};
  ParseName(kDlcArchiveNames[archive], &item.kind, &item.index);
  ProcessItem(walk, item, 0);
}

void CDlcArchiveList::ProcessItem(Walk& walk, const DlcArchiveItem& item, u32 depth) {
  if (item.kind == kDlcKindTable) {
    WalkTable(walk, item.offset, depth);
  } else if (item.kind >= kDlcKindFirstMerged && item.kind <= kDlcKindLastMerged) {
    MergeRecord(walk, item);
  } else if (item.kind == kDlcKindOnlinePass) {
    if (g_pMergeTarget) g_pMergeTarget->SetOnlinePassFlag();
  } else if (item.kind < kDlcKindCount) {
    Register(item);
  }
}

void CDlcArchiveList::WalkTable(Walk& walk, u64 offset, u32 depth) {
  // A table reached again (through itself, an ancestor or a sibling) is not
  // walked twice.
  if (depth > kDlcMaxTableDepth || walk.visitedCount == kDlcMaxTablesPerFile) return;
  for (u32 i = 0; i < walk.visitedCount; ++i) {
    if (walk.visited[i] == offset) return;
  }
  // Noted before the entries are walked, so that a descendant pointing back here finds it.
  walk.visited[walk.visitedCount++] = offset;

  // Comparing first keeps the unsigned subtraction from wrapping; the test on the entry bytes
  // below relies on this one having passed.
  if (offset > walk.fileSize || walk.fileSize - offset < kTableHeaderSize) return;
  u8 header[kTableHeaderSize];
  if (!walk.reader->Read(offset, kTableHeaderSize, header)) return;
  const i32 count = static_cast<i32>(orgl::LoadLe32(header + 4));
  const i32 blockSize = static_cast<i32>(orgl::LoadLe32(header + 8));
  if (count < 1 || blockSize < 1) return;
  const u64 bytes = u64{static_cast<u32>(count)} * kTableEntrySize;
  if (bytes > walk.fileSize - offset - kTableHeaderSize) return;
  // The size is already bounded by the file. The block stays allocated while nested tables are
  // walked, so up to nine can be held at once.
  u8* entries = static_cast<u8*>(m_allocator->AllocAligned(bytes, 16, &kGameInfo));
  if (!entries) return;
  if (walk.reader->Read(offset + kTableHeaderSize, bytes, entries)) {
    for (i32 i = 0; i < count; ++i) {
      const u8* e = entries + u64{static_cast<u32>(i)} * kTableEntrySize;
      u64 start;
      std::memcpy(&start, e, 8);
      DlcArchiveItem item{walk.archive, orgl::LoadLe32(e + 8), orgl::LoadLe32(e + 12), 0, orgl::LoadLe32(e + 16)};
      // Rejects a product that would wrap: with block size 16, a start of 2^60 would come out as
      // offset 0. A bad entry drops itself, not the table.
      if (start > ~u64{0} / static_cast<u32>(blockSize)) continue;
      item.offset = start * static_cast<u32>(blockSize);
      // An empty item exactly at the end of the file passes.
      if (item.offset > walk.fileSize || item.size > walk.fileSize - item.offset) continue;
      ProcessItem(walk, item, depth + 1);
    }
  }
  m_allocator->Free(entries);
}

void CDlcArchiveList::MergeRecord(Walk& walk, const DlcArchiveItem& item) {
  const MergeRule rule = RuleFor(item.kind);
  if ((rule.recordSize == 0 && rule.nameLimit == 0) || !g_pMergeTarget) return;
  const S_DLC_RECORD_TABLE table = g_pMergeTarget->GetRecordTable(item.kind);
  if (!table.records) return;
  // Must hold the largest record (20 bytes) and the longest name (49 bytes) that RuleFor allows.
  u8 bytes[64];
  if (rule.recordSize) {
    // The item holds an image of the whole table; only record index + base is taken.
    const u64 record = u64{item.index} + rule.base;
    // For kind 25 and index 2 the record is 69, so the item needs at least 70 x 20 = 1400 bytes.
    // Reading into the local buffer first leaves the game's record unchanged when the read fails.
    if (table.recordSize != rule.recordSize || record >= table.recordCount ||
        (record + 1) * rule.recordSize > item.size ||
        !walk.reader->Read(item.offset + record * rule.recordSize, rule.recordSize, bytes)) {
      return;
    }
    std::memcpy(table.records + record * rule.recordSize, bytes, rule.recordSize);
    return;
  }
  // A name: the item's bytes and a terminating 0.
  if (item.size >= rule.nameLimit || item.size >= table.recordSize || item.index >= table.recordCount ||
      (item.size && !walk.reader->Read(item.offset, item.size, bytes))) {
    return;
  }
  u8* name = table.records + u64{item.index} * table.recordSize;
  std::memcpy(name, bytes, item.size);
  name[item.size] = 0;
}

void CDlcArchiveList::Register(const DlcArchiveItem& item) {
  // Once the list is full, further items are dropped without a report.
  if (m_count == kDlcMaxItems || Find(item.kind, item.index)) return;  // the first one registered wins
  m_items[m_count++] = item;
}

// ---- queries and loads --------------------------------------------------------------

const DlcArchiveItem* CDlcArchiveList::Find(u32 kind, u32 index) const {
  for (u32 i = 0; i < m_count; ++i) {
    if (m_items[i].kind == kind && m_items[i].index == index) return &m_items[i];
  }
  return nullptr;
}

// Turns a size of 0 into the rest of the item: 64 bytes from offset 16 give 48, while asking for
// 49 fails. An empty range is refused, so an empty item can be found but not loaded.
bool CDlcArchiveList::Resolve(u32 kind, u32 index, u64 offset, u64* size, const DlcArchiveItem** item) const {
  *item = Find(kind, index);
  if (!*item || offset > (*item)->size) return false;
  const u64 left = (*item)->size - offset;
  if (*size == 0) *size = left;
  return *size != 0 && *size <= left;
}

void* CDlcArchiveList::LoadFile(u32 kind, u32 index, void* buffer, u64 capacity, u64 offset, u64 size) const {
  const DlcArchiveItem* item;
  // Resolve has to run before the capacity test, since it replaces a size of 0 with the real one.
  if (!buffer || !Resolve(kind, index, offset, &size, &item) || size > capacity) return nullptr;
  char path[64];
  FormatArchivePath(item->archive, path, sizeof path);
  return LoadFileByPathPart(path, buffer, item->offset + offset, size, false);
}

void* CDlcArchiveList::LoadItem(u32 kind, u32 index, IMemoryAllocator* allocator, u64 offset, u64 size) const {
  const DlcArchiveItem* item;
  if (!allocator || !Resolve(kind, index, offset, &size, &item)) return nullptr;
  // Size is already resolved, so the block fits exactly. The caller owns it and frees it through
  // the same allocator.
  void* buffer = allocator->AllocAligned(size, 16, &kGameInfo);
  if (!buffer) return nullptr;
  if (LoadFile(kind, index, buffer, size, offset, size)) return buffer;
  allocator->Free(buffer);
  return nullptr;
}

}  // namespace orgl
