#include "platform/gpu/spirv_point_size.h"

#include <gtest/gtest.h>

#include <algorithm>

namespace {

using plat::gpu::PointSizeEdit;

constexpr u32 W(u32 words, u32 op) { return words << 16 | op; }

// The least module of one entry point: void main() { return; } with the
// model and execution mode given (mode 0: none).
std::vector<u32> Module(u32 model, u32 mode) {
  std::vector<u32> m = {0x07230203, 0x00010000, 0, 5, 0, W(2, 17), 1, W(3, 14), 0, 1,
                        W(5, 15), model, 4, 0x6E69616D, 0};
  if (mode) m.insert(m.end(), {W(3, 16), 4, mode});
  m.insert(m.end(), {W(2, 19), 1, W(3, 33), 2, 1, W(5, 54), 1, 4, 0, 2, W(2, 248), 3, W(1, 253), W(1, 56)});
  return m;
}

size_t Count(const std::vector<u32>& m, std::initializer_list<u32> words) {
  size_t n = 0;
  for (size_t i = 0; i + words.size() <= m.size(); ++i) n += std::equal(words.begin(), words.end(), m.begin() + i);
  return n;
}

TEST(SpirvPointSize, ShadersBeforeTheRasteriserWritePointSizeOneOnce) {
  struct Case {
    const char* what;
    u32 model, mode;
    bool stagesMayWrite;
    PointSizeEdit want;
  };
  const Case cases[] = {
      {"vertex", 0, 0, false, PointSizeEdit::Added},
      {"domain in point mode", 2, 10, true, PointSizeEdit::Added},
      {"domain of triangles", 2, 0, true, PointSizeEdit::NotNeeded},
      {"geometry of points, stages may not write", 3, 27, false, PointSizeEdit::NotAllowed},
      {"geometry of strips", 3, 29, true, PointSizeEdit::NotNeeded},
      {"pixel", 4, 7, true, PointSizeEdit::NotNeeded},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const std::vector<u32> before = Module(c.model, c.mode);
    std::vector<u32> m = before;
    ASSERT_EQ(plat::gpu::WritePointSizeOne(&m, c.stagesMayWrite), c.want);
    if (c.want != PointSizeEdit::Added) {
      EXPECT_EQ(m, before);
      continue;
    }
    EXPECT_EQ(m[3], 9u);  // float, pointer, 1.0 and the variable are new
    EXPECT_EQ(Count(m, {W(4, 71), 8, 11, 1}), 1u);            // BuiltIn PointSize
    EXPECT_EQ(Count(m, {W(4, 59), 6, 8, 3}), 1u);             // an Output variable
    EXPECT_EQ(Count(m, {W(6, 15), c.model, 4}), 1u);          // in the interface
    EXPECT_EQ(Count(m, {W(2, 248), 3, W(3, 62), 8, 7}), 1u);  // stored first in main
    EXPECT_EQ(Count(m, {W(2, 17), 23}), c.model == 2 ? 1u : 0u);
    // Written once: a second edit finds it.
    std::vector<u32> again = m;
    EXPECT_EQ(plat::gpu::WritePointSizeOne(&again, c.stagesMayWrite), PointSizeEdit::NotNeeded);
    EXPECT_EQ(again, m);
  }
}

TEST(SpirvPointSize, ModulesItCannotReadAreLeftAsTheyAre) {
  std::vector<u32> truncated = Module(0, 0);
  truncated.pop_back();
  truncated.back() = W(9, 253);  // runs past the end
  std::vector<u32> noEntry = Module(0, 0);
  noEntry[10] = W(5, 5);  // the entry point is an OpName now
  for (std::vector<u32> m : {truncated, noEntry, std::vector<u32>{0x07230203, 0}}) {
    const std::vector<u32> before = m;
    EXPECT_EQ(plat::gpu::WritePointSizeOne(&m, true), PointSizeEdit::Malformed);
    EXPECT_EQ(m, before);
  }
}

}  // namespace
