#pragma once
// Doubles for extra-content tests: an archive read from memory, and game
// tables (with the online flag) for the merge to patch.
#include <cstring>
#include <map>
#include <vector>

#include "engine/core/dlc_archive_list.h"

namespace orgl::test {

class CDlcMemoryReader final : public IDlcFileReader {
 public:
  explicit CDlcMemoryReader(const u8* data, u64 size) : m_data(data), m_size(size) {}
  bool Read(u64 offset, u64 size, void* out) override {
    if (offset > m_size || size > m_size - offset) return false;
    std::memcpy(out, m_data + offset, size);
    return true;
  }

 private:
  const u8* m_data;
  u64 m_size;
};

// The merged kinds' tables, sized like small game tables, filled with 0xAA.
class CFakeDlcTables final : public IDlcMergeTarget {
 public:
  CFakeDlcTables() {
    const std::pair<u32, std::pair<u32, u32>> shapes[] = {
        {25, {20, 100}}, {26, {12, 200}}, {29, {12, 50}}, {31, {8, 40}},
        {34, {32, 10}},  {37, {50, 10}},  {38, {32, 10}}, {39, {32, 10}}};
    for (const auto& [kind, shape] : shapes) {
      m_shapes[kind] = shape;
      m_tables[kind].assign(size_t{shape.first} * shape.second, 0xAA);
    }
  }
  S_DLC_RECORD_TABLE GetRecordTable(u32 kind) override {
    auto it = m_tables.find(kind);
    if (it == m_tables.end()) return {nullptr, 0, 0};
    return {it->second.data(), m_shapes[kind].first, m_shapes[kind].second};
  }
  void SetOnlinePassFlag() override { ++onlinePassFlags; }

  const std::vector<u8>& Table(u32 kind) { return m_tables[kind]; }
  // Record `record` of a kind's table.
  std::vector<u8> Record(u32 kind, u32 record) {
    const u32 size = m_shapes[kind].first;
    return std::vector<u8>(m_tables[kind].begin() + size_t{record} * size,
                           m_tables[kind].begin() + size_t{record + 1} * size);
  }
  bool Untouched() {
    for (const auto& [kind, table] : m_tables) {
      for (u8 b : table) {
        if (b != 0xAA) return false;
      }
    }
    return true;
  }

  int onlinePassFlags = 0;

 private:
  std::map<u32, std::pair<u32, u32>> m_shapes;  // record size, count
  std::map<u32, std::vector<u8>> m_tables;
};

}  // namespace orgl::test
