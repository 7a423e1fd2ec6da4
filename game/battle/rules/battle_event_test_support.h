#pragma once
// Writes small event files for the event system's tests and fuzz seeds.
#include <cstring>
#include <vector>

#include "platform/types.h"

namespace test {

struct EventSpec {
  u32 next = 0xFFFFFFFF;
  u32 skip = 0;
  u8 kind = 0;
  u8 flags = 0;
  std::vector<std::vector<u16>> conditions = {};  // id, then up to 8 parameters
  std::vector<std::vector<u16>> actions = {};     // id, then up to 10 parameters
};

inline void PutWord(std::vector<u8>& b, size_t at, u32 v) { std::memcpy(b.data() + at, &v, 4); }
template <class T>
void Append(std::vector<u8>& b, T v) {
  const size_t at = b.size();
  b.resize(at + sizeof(T));
  std::memcpy(b.data() + at, &v, sizeof(T));
}

// A field box of layout table D: its place (hundreds of units) and content
// (an item below 286 or an item set from 500).
struct BoxSpec {
  u16 x = 0, z = 0, content = 0;
};

// Header, empty text sections, an empty dialogue table, the event table and,
// when given, a layout part of game modes 1-3 (placements, one area, boxes).
inline std::vector<u8> BuildEventFixture(const std::vector<EventSpec>& events, u32 placements = 0,
                                         const std::vector<std::pair<u16, u16>>& areaCells = {},
                                         const std::vector<BoxSpec>& boxes = {}) {
  std::vector<u8> b(64);
  for (u32 k = 0; k < 5; ++k) PutWord(b, 20 + 8 * k, 64);
  PutWord(b, 60, u32(b.size()));
  Append<u32>(b, 0);  // dialogue records
  PutWord(b, 12, u32(b.size()));
  const size_t table = b.size();
  Append<u32>(b, u32(events.size()));
  b.resize(b.size() + 4 * events.size());
  for (size_t i = 0; i < events.size(); ++i) {
    PutWord(b, table + 4 + 4 * i, u32(b.size() - table));
    const EventSpec& e = events[i];
    Append<u32>(b, e.next);
    Append<u32>(b, e.skip);
    Append<u8>(b, e.kind);
    Append<u8>(b, e.flags);
    Append<u8>(b, u8(e.conditions.size()));
    Append<u8>(b, u8(e.actions.size()));
    for (const auto& c : e.conditions)
      for (size_t k = 0; k < 9; ++k) Append<u16>(b, k < c.size() ? c[k] : 0);
    for (const auto& a : e.actions)
      for (size_t k = 0; k < 11; ++k) Append<u16>(b, k < a.size() ? a[k] : 0);
  }
  if (placements || !areaCells.empty() || !boxes.empty()) {
    PutWord(b, 4, u32(b.size()));
    PutWord(b, 8, 1);
    Append<u32>(b, placements);
    for (u32 i = 0; i < placements; ++i) {
      Append<i16>(b, i16(100 + i));  // a0
      b.resize(b.size() + 14);
    }
    Append<u32>(b, 1);  // one area
    Append<i16>(b, 7);
    b.resize(b.size() + 16);
    Append<u32>(b, 0);  // table C
    Append<u32>(b, u32(boxes.size()));
    for (const BoxSpec& box : boxes) {
      Append<u16>(b, box.x);
      Append<u16>(b, box.z);
      Append<u16>(b, box.content);
      Append<u16>(b, 0);
    }
    for (int t = 0; t < 2; ++t) Append<u32>(b, 0);  // tables E, F
    Append<u32>(b, u32(areaCells.size()));
    for (auto [x, z] : areaCells) {
      Append<u16>(b, x);
      Append<u16>(b, z);
    }
  }
  return b;
}

}  // namespace test
