/*
 * Lays out a line file in the order the polyline loader reads it. Numbers are copied as they lie
 * in memory, so the result is little-endian only on such a machine.
 */
#pragma once
// Writes map line files for tests and fuzz seeds.
#include <cstring>
#include <vector>

#include "platform/types.h"

namespace test {

struct MapLineFile {
  struct Line {
    u16 value;
    std::vector<f32> xyz;  // three floats a point
  };
  struct IndexList {
    u8 data[8];
    std::vector<u16> indices;
  };
  u8 header[8] = {'1', '4', 'V', 'G', 1, 0, 0, 0};
  std::vector<Line> lines;
  std::vector<IndexList> lists;
  // Writes -1 as the list count, which the loader takes as no lists.
  bool listCountNegative = false;

  std::vector<u8> Bytes() const {
    std::vector<u8> out(header, header + 8);
    const auto put = [&out](const void* p, u64 n) {
      const u8* b = static_cast<const u8*>(p);
      out.insert(out.end(), b, b + n);
    };
    const u32 n1 = static_cast<u32>(lines.size());
    put(&n1, 4);
    for (const Line& l : lines) {
      // Floats beyond a multiple of three would be written but not counted, shifting all that
      // follows.
      const u16 count = static_cast<u16>(l.xyz.size() / 3);
      put(&count, 2);
      put(&l.value, 2);
      put(l.xyz.data(), l.xyz.size() * 4);
    }
    const i32 n2 = listCountNegative ? -1 : static_cast<i32>(lists.size());
    put(&n2, 4);
    for (const IndexList& l : lists) {
      put(l.data, 8);
      const u32 count = static_cast<u32>(l.indices.size());
      put(&count, 4);
      put(l.indices.data(), l.indices.size() * 2);
    }
    return out;
  }
};

}  // namespace test
