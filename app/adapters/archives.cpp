// The archive manager, the background reads and the extra-content list
// (engine/core) as the main loop, the game data and the campaign reach them.
#include "app/adapters/archives.h"

#include "app/memory_blocks.h"
#include "engine/core/back_read.h"
#include "engine/core/dlc_archive_list.h"
#include "engine/core/link_data.h"

namespace {

// The archive manager as the main loop and the game data reach it.
class CArchiveServices final : public IArchiveBatchHooks, public IGameDataFileSource {
 public:
  // Without a manager there is no batch to wait for, so the main loop can ask before the archives
  // are opened.
  bool HasBatchPending() override { return orgl::g_pLinkDataManager && orgl::g_pLinkDataManager->IsBatchBusy(); }
  void UpdateBatch() override {
    if (orgl::g_pLinkDataManager) orgl::g_pLinkDataManager->UpdateBatch();
  }
  void* LoadLinkDataFile(u32 id, orgl::IMemoryAllocator* allocator, u32* outSize, bool inflate) override {
    return orgl::LoadLinkDataFile(id, allocator, outSize, inflate);
  }
  void* LoadLinkDataFileTo(u32 id, void* buffer, u32* outSize, bool inflate) override {
    return orgl::LoadLinkDataFileTo(id, buffer, outSize, inflate);
  }
  void* LoadLinkDataFilePart(u32 id, void* buffer, u32 offset, u32 size, bool inflate) override {
    return orgl::LoadLinkDataFilePart(id, buffer, offset, size, inflate);
  }
  orgl::IMemoryAllocator* GetFileHeap() override { return &g_FileHeap; }
  bool IsLinkDataFileCompressed(u32 id) override { return orgl::IsLinkDataFileCompressed(id); }
};

class CBackReadServices final : public IBackReadHooks {
 public:
  void Update(u32 flags, u32 frameMode) override {
    if (!g_pBackReadMgr) return;
    // The mode is set before the update so that this frame's reads already follow it. Any nonzero
    // flags value counts as true.
    g_pBackReadMgr->SetFrameMode(frameMode);
    g_pBackReadMgr->Update(flags != 0);
  }
};

class CAddOnContent final : public IAddOnContent {
 public:
  bool HasArchive(u32 contentClass, u32 number) override {
    // A missing list answers the same as missing content.
    return orgl::g_pDlcArchiveList && orgl::g_pDlcArchiveList->HasArchive(contentClass, number);
  }
};

// These objects hold no state of their own and live as long as the program; callers get plain
// pointers and must not delete them. g_archive serves both the batch and the file interface.
CArchiveServices g_archive;
CBackReadServices g_backReads;
CAddOnContent g_addOns;

}  // namespace

namespace adapters {

IArchiveBatchHooks* ArchiveBatches() { return &g_archive; }
IGameDataFileSource* ArchiveFiles() { return &g_archive; }
IBackReadHooks* BackReads() { return &g_backReads; }
IAddOnContent* AddOnContent() { return &g_addOns; }

// The archive's own compression mark decides whether to inflate. The loader reports a 32-bit size,
// widened here for the caller.
void* LoadArchiveFile(u32 id, orgl::IMemoryAllocator* allocator, u64* size) {
  u32 n = 0;
  void* bytes = orgl::LoadLinkDataFile(id, allocator, &n, orgl::IsLinkDataFileCompressed(id));
  // On failure the caller's size is left untouched, so test the returned pointer first; size may
  // be null.
  if (bytes && size) *size = n;
  return bytes;
}

}  // namespace adapters
