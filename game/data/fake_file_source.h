#pragma once
// Test doubles for the game data's surroundings, used by its tests and fuzz
// targets: a heap over the C library that checks every free, a file source
// serving fixture bytes by file id, writers of fixture files, and an
// environment that installs them and unloads everything when it ends.
#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "game/data/game_data_files.h"
#include "game/data/game_data_table.h"
#include "game/data/text_bank.h"
#include "tools/fixtures/game_data.h"

// Every block is its own exact-size allocation, so the sanitizers see any
// read past a file's end.
class CTestHeap final : public orgl::IMemoryAllocator {
 public:
  static constexpr u64 kLargestBlock = u64{1} << 30;

  ~CTestHeap() override {
    for (auto& [block, size] : m_blocks) std::free(block);
  }

  u64 GetLargestFreeSize() override { return ~0ull; }
  u64 GetUsedSizeByTag(u16) override { return GetUsedSize(); }
  u64 GetUsedSize() override {
    u64 total = 0;
    for (auto& [block, size] : m_blocks) total += size;
    return total;
  }
  u64 GetTotalSize() override { return ~0ull; }
  void* Alloc(u64 size, const orgl::S_ALLOCATION_INFO* info) override { return AllocAligned(size, 16, info); }
  void* AllocAligned(u64 size, u64, const orgl::S_ALLOCATION_INFO*) override {
    if (m_failAllocations) return nullptr;
    // The game's heaps are bounded: a block past any of them is refused as
    // they would refuse it (a file's size word can ask for anything).
    if (size > kLargestBlock) return nullptr;
    if (m_limited && m_allowed-- == 0) {
      m_failAllocations = true;
      return nullptr;
    }
    void* block = std::malloc(size ? size : 1);
    if (block) m_blocks[block] = size;
    ++m_allocCount;
    return block;
  }
  void* Realloc(void* pointer, u64 size, const orgl::S_ALLOCATION_INFO* info) override {
    return ReallocAligned(pointer, size, 16, info);
  }
  void* ReallocAligned(void* pointer, u64 size, u64 alignment, const orgl::S_ALLOCATION_INFO* info) override {
    void* block = AllocAligned(size, alignment, info);
    if (block && pointer) {
      std::memcpy(block, pointer, std::min<u64>(size, m_blocks[pointer]));
      Free(pointer);
    }
    return block;
  }
  void Free(void* pointer) override {
    if (!pointer) return;
    auto it = m_blocks.find(pointer);
    if (it == m_blocks.end()) {
      ++m_foreignFrees;  // not ours: left alone and counted
      return;
    }
    std::free(pointer);
    m_blocks.erase(it);
  }
  u32 CountUsedBlocks() override { return static_cast<u32>(m_blocks.size()); }
  u64 GetPeakUsedSize() override { return 0; }
  u64 ResetPeakUsedSize() override { return 0; }
  u64 GetBlockSize(void* pointer) override { return m_blocks.count(pointer) ? m_blocks[pointer] : 0; }
  bool IsSafe() override { return false; }
  orgl::S_ALLOCATION_INFO* GetBlockHeader(void*) override { return nullptr; }

  bool Owns(const void* pointer) const { return m_blocks.count(const_cast<void*>(pointer)) != 0; }
  u32 GetAllocCount() const { return m_allocCount; }
  u32 GetForeignFrees() const { return m_foreignFrees; }
  void SetFailAllocations(bool fail) {
    m_failAllocations = fail;
    m_limited = false;
  }
  // The next n allocations succeed, every later one fails.
  void FailAfter(u32 n) {
    m_limited = true;
    m_allowed = n;
  }

 private:
  std::map<void*, u64> m_blocks;
  u32 m_allocCount = 0;
  u32 m_foreignFrees = 0;
  bool m_failAllocations = false;
  bool m_limited = false;
  u32 m_allowed = 0;
};

class CFakeFileSource final : public IGameDataFileSource {
 public:
  explicit CFakeFileSource(orgl::IMemoryAllocator* fileHeap) : m_fileHeap(fileHeap) {}

  void Set(u32 id, std::vector<u8> bytes) { m_files[id] = std::move(bytes); }
  void Remove(u32 id) { m_files.erase(id); }
  std::vector<u8>& Get(u32 id) { return m_files[id]; }
  const std::map<u32, std::vector<u8>>& GetFiles() const { return m_files; }
  // The ids asked for since the last call, in order (missing files too).
  std::vector<u32> TakeReads() {
    std::vector<u32> out;
    out.swap(m_reads);
    return out;
  }

  void* LoadLinkDataFile(u32 id, orgl::IMemoryAllocator* allocator, u32* outSize, bool) override {
    m_reads.push_back(id);
    auto it = m_files.find(id);
    if (it == m_files.end() || it->second.empty()) return nullptr;
    orgl::IMemoryAllocator* heap = allocator ? allocator : m_fileHeap;
    const orgl::S_ALLOCATION_INFO info = orgl::AllocInfo(orgl::kAllocTagGame);
    void* block = heap->AllocAligned(it->second.size(), 16, &info);
    if (!block) return nullptr;
    std::memcpy(block, it->second.data(), it->second.size());
    if (outSize) *outSize = static_cast<u32>(it->second.size());
    return block;
  }
  void* LoadLinkDataFileTo(u32 id, void* buffer, u32* outSize, bool inflate) override {
    if (!buffer) return LoadLinkDataFile(id, nullptr, outSize, inflate);
    m_reads.push_back(id);
    auto it = m_files.find(id);
    if (it == m_files.end() || it->second.empty()) return nullptr;
    std::memcpy(buffer, it->second.data(), it->second.size());
    if (outSize) *outSize = static_cast<u32>(it->second.size());
    return buffer;
  }
  void* LoadLinkDataFilePart(u32 id, void* buffer, u32 offset, u32 size, bool) override {
    m_reads.push_back(id);
    auto it = m_files.find(id);
    if (it == m_files.end() || u64{offset} + size > it->second.size()) return nullptr;
    const orgl::S_ALLOCATION_INFO info = orgl::AllocInfo(orgl::kAllocTagGame);
    if (!buffer) buffer = m_fileHeap->AllocAligned(size, 16, &info);
    if (buffer) std::memcpy(buffer, it->second.data() + offset, size);
    return buffer;
  }
  orgl::IMemoryAllocator* GetFileHeap() override { return m_fileHeap; }
  bool IsLinkDataFileCompressed(u32) override { return false; }

 private:
  orgl::IMemoryAllocator* m_fileHeap;
  std::map<u32, std::vector<u8>> m_files;
  std::vector<u32> m_reads;
};

// Stores `value` little-endian at byte `offset` of a fixture file.
template <typename T>
void PutField(std::vector<u8>& file, u64 offset, T value) {
  std::memcpy(file.data() + offset, &value, sizeof(T));
}

using talv::fixtures::BuildTextBankFile;
using talv::fixtures::TextOfEntry;

// The least game data there is (talv::fixtures::MinimalGameDataFiles).
inline void AddMinimalGameData(CFakeFileSource& source) {
  for (auto& [id, bytes] : talv::fixtures::MinimalGameDataFiles()) source.Set(id, std::move(bytes));
}

// Installs the two heaps and the source for the game data; unloads every
// table and bank and removes the source when it ends.
struct CGameDataTestEnvironment {
  CTestHeap mainHeap;
  CTestHeap fileHeap;
  CFakeFileSource source{&fileHeap};

  CGameDataTestEnvironment() { SetGameDataFileSource(&source, &mainHeap); }
  ~CGameDataTestEnvironment() {
    UnloadGameDataTables();
    SetGameDataFileSource(nullptr, nullptr);
  }
  CGameDataTestEnvironment(const CGameDataTestEnvironment&) = delete;
  CGameDataTestEnvironment& operator=(const CGameDataTestEnvironment&) = delete;
};
