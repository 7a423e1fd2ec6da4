#pragma once
// Tests' archive set-up: a folder of their own with the six archives (and
// whatever else a test writes there), a system object with the hard-disk file
// system, and the archive manager mounted on that folder.
#include <mutex>
#include <string>
#include <vector>

#include "engine/core/file_system.h"
#include "engine/core/link_data.h"
#include "engine/core/test_system.h"
#include "platform/file.h"
#include "tools/fixtures/link_data.h"
#include "tools/testing/temp_dir.h"

namespace orgl::test {

// A heap over another that refuses every allocation while told to.
class CFailingHeap final : public IMemoryAllocator {
 public:
  explicit CFailingHeap(IMemoryAllocator* base) : m_base(base) {}
  void SetFailing(bool failing) { m_failing = failing; }

  u64 GetLargestFreeSize() override { return m_base->GetLargestFreeSize(); }
  u64 GetUsedSizeByTag(u16 tag) override { return m_base->GetUsedSizeByTag(tag); }
  u64 GetUsedSize() override { return m_base->GetUsedSize(); }
  u64 GetTotalSize() override { return m_base->GetTotalSize(); }
  void* Alloc(u64 size, const S_ALLOCATION_INFO* info) override {
    return m_failing ? nullptr : m_base->Alloc(size, info);
  }
  void* AllocAligned(u64 size, u64 alignment, const S_ALLOCATION_INFO* info) override {
    return m_failing ? nullptr : m_base->AllocAligned(size, alignment, info);
  }
  void* Realloc(void* p, u64 size, const S_ALLOCATION_INFO* info) override {
    return m_failing ? nullptr : m_base->Realloc(p, size, info);
  }
  void* ReallocAligned(void* p, u64 size, u64 alignment, const S_ALLOCATION_INFO* info) override {
    return m_failing ? nullptr : m_base->ReallocAligned(p, size, alignment, info);
  }
  void Free(void* p) override { m_base->Free(p); }
  u32 CountUsedBlocks() override { return m_base->CountUsedBlocks(); }
  u64 GetPeakUsedSize() override { return m_base->GetPeakUsedSize(); }
  u64 ResetPeakUsedSize() override { return m_base->ResetPeakUsedSize(); }
  u64 GetBlockSize(void* p) override { return m_base->GetBlockSize(p); }
  bool IsSafe() override { return m_base->IsSafe(); }
  S_ALLOCATION_INFO* GetBlockHeader(void* p) override { return m_base->GetBlockHeader(p); }

 private:
  IMemoryAllocator* m_base;
  std::atomic<bool> m_failing{false};
};

// The reads the file system's device thread performs, in order.
class CReadLog {
 public:
  struct Read {
    u64 offset;
    u64 size;
  };
  void Attach(CFileSystem* fs) { fs->SetChunkObserver(&CReadLog::Observe, this); }
  std::vector<Read> Take() {
    std::lock_guard<std::mutex> lock(m_mutex);
    std::vector<Read> out;
    out.swap(m_reads);
    return out;
  }

 private:
  static void Observe(void* self, u64, u64 offset, u64 size) {
    auto* log = static_cast<CReadLog*>(self);
    std::lock_guard<std::mutex> lock(log->m_mutex);
    log->m_reads.push_back({offset, size});
  }
  std::mutex m_mutex;
  std::vector<Read> m_reads;
};

class CLinkDataTestEnv {
 public:
  CLinkDataTestEnv()
      : m_system(kHardDiskOnly, u64{64} << 20),
        m_fileHeap(m_system.Get()->GetDeviceHeap()),
        m_root(plat::HostPathToWindows(m_dir.path())) {}
  ~CLinkDataTestEnv() { DestroyLinkDataManager(); }
  CLinkDataTestEnv(const CLinkDataTestEnv&) = delete;
  CLinkDataTestEnv& operator=(const CLinkDataTestEnv&) = delete;

  // Writes the archives and creates the manager over the folder.
  bool Create(const talv::fixtures::LinkDataWriter& writer, S_LINK_DATA_FAILURE* failure = nullptr) {
    if (!writer.Write(m_dir.path())) return false;
    return CreateOverFolder(failure);
  }
  // Creates the manager over what the folder holds now.
  bool CreateOverFolder(S_LINK_DATA_FAILURE* failure = nullptr) {
    const S_LINK_DATA_SETUP setup{&m_fileHeap, m_root.c_str()};
    return CreateLinkDataManager(Heap(), &setup, failure);
  }

  IMemoryAllocator* Heap() { return m_system.Get()->GetDeviceHeap(); }
  CFailingHeap& FileHeap() { return m_fileHeap; }
  CFileSystem* FileSystem() { return m_system.Get()->GetFileSystem(); }
  // A host path inside the folder.
  std::string File(const std::string& name) const { return m_dir.File(name); }
  const std::string& HostRoot() const { return m_dir.path(); }

 private:
  talv::testing::TempDir m_dir;  // removed last
  CTestSystem m_system;
  CFailingHeap m_fileHeap;
  std::string m_root;
};

}  // namespace orgl::test
