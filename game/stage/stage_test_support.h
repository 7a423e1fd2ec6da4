#pragma once
// Test and fuzz doubles for stage files: entries served from memory, and an
// unpacked source over a byte vector.
#include <algorithm>
#include <atomic>
#include <cstring>
#include <map>
#include <vector>

#include "engine/scene/terrain.h"
#include "game/stage/stage_terrain.h"
#include "game/stage/stb_stream.h"

namespace stage_test {

// The engine terrain's height-map reader, installed as the composition root
// installs it, for as long as the object lives: terrains with a collision
// block load only with it.
class CTerrainCollisionReader {
 public:
  CTerrainCollisionReader() { orgl::g_CreateTerrainCollisionHook = &CreateTerrainCollisionReader; }
  ~CTerrainCollisionReader() { orgl::g_CreateTerrainCollisionHook = nullptr; }
  CTerrainCollisionReader(const CTerrainCollisionReader&) = delete;
  CTerrainCollisionReader& operator=(const CTerrainCollisionReader&) = delete;
};

class CMemoryStageEntryReader final : public IStageEntryReader {
 public:
  void Set(u32 fileId, std::vector<u8> bytes) { m_files[fileId] = std::move(bytes); }
  // Every later read fails (an archive read error).
  void FailFurtherReads() { m_failing = true; }

  u32 GetStoredSize(u32 fileId) override {
    auto it = m_files.find(fileId);
    return it == m_files.end() ? 0 : static_cast<u32>(it->second.size());
  }
  bool ReadPart(u32 fileId, void* buffer, u32 offset, u32 size) override {
    ++m_reads;
    auto it = m_files.find(fileId);
    if (it == m_files.end()) return false;
    const u64 end = u64{offset} + size;
    if (end > it->second.size() || m_failing) return false;
    if (size) std::memcpy(buffer, it->second.data() + offset, size);
    return true;
  }
  u32 GetReadCount() const { return m_reads; }

 private:
  std::map<u32, std::vector<u8>> m_files;
  bool m_failing = false;
  u32 m_reads = 0;
};

class CVectorSTBSource final : public ISTBSource {
 public:
  explicit CVectorSTBSource(std::vector<u8> bytes) : m_bytes(std::move(bytes)) {}
  u32 ReadAt(u8* destination, u32 offset, u32 count) override {
    if (offset >= m_bytes.size()) return 0;
    const u32 n = static_cast<u32>(std::min<u64>(count, m_bytes.size() - offset));
    std::memcpy(destination, m_bytes.data() + offset, n);
    return n;
  }
  u32 GetSize() const override { return static_cast<u32>(m_bytes.size()); }

 private:
  std::vector<u8> m_bytes;
};

}  // namespace stage_test
