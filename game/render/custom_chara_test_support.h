#pragma once
// Tests' parameter-entry table: a file of 1,380 zero entries (kind 0,
// value 0, no overrides) that a test fills and loads into g_ParamEntryTable.
#include <cstring>
#include <vector>

#include "game/data/fake_file_source.h"
#include "game/data/item_data.h"

class CParamEntryFile {
 public:
  CParamEntryFile() : m_bytes(kParamEntryCount * sizeof(S_PARAM_ENTRY), 0) {
    for (u32 n = 0; n < kParamEntryCount; ++n) {
      S_PARAM_ENTRY& e = Entry(n);
      e.kind = 0xFF;  // matches no part kind until set
      for (u16& o : e.overrides) o = S_PARAM_ENTRY::kNoOverride;
    }
  }
  S_PARAM_ENTRY& Entry(u32 n) { return reinterpret_cast<S_PARAM_ENTRY*>(m_bytes.data())[n]; }
  S_PARAM_ENTRY& Set(u32 n, u8 kind, u16 value) {
    S_PARAM_ENTRY& e = Entry(n);
    e.kind = kind;
    e.value = value;
    return e;
  }
  std::vector<u8>& Bytes() { return m_bytes; }
  [[nodiscard]] bool Load(CFakeFileSource& source) {
    source.Set(7499, m_bytes);
    return g_ParamEntryTable.Load();
  }

 private:
  std::vector<u8> m_bytes;
};
