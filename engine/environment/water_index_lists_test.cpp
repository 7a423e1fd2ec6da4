/*
 * Checks the index lists against their own size formulas and against hand-written sequences on
 * small grids. Build runs the builder in whichever index width the grid selects and returns the
 * indices widened to u32, so the tests compare both widths the same way. The cases cover packing
 * and index range, entries left empty by the level limit, the quad list, the width switch, the
 * exact order of one small list and the accepted grid sizes.
 */
#include "engine/environment/water_index_lists.h"

#include <gtest/gtest.h>

#include <vector>

namespace test {
namespace {

using orgl::S_WATER_INDEX_RANGE;

struct SBuiltLists {
  std::vector<S_WATER_INDEX_RANGE> table;
  std::vector<u32> indices;
  u32 written = 0;
};

SBuiltLists Build(u32 nx, u32 nz, u32 levels, u32 d, u32 variant) {
  SBuiltLists out;
  out.table.resize(levels * levels * levels + 1);
  const u32 total = orgl::TotalIndexCount(nx, nz, levels, d);
  if (orgl::WaterGridUses16BitIndices(nx, nz)) {
    // The fill value is no valid vertex: a 16-bit grid has at most 65535 vertices, so its highest
    // index is 65534. A slot inside a list that was skipped would therefore fail the range check.
    std::vector<u16> narrow(total + 8, 0xFFFF);
    out.written = orgl::BuildIndexLists(nx, nz, levels, d, variant, out.table.data(), narrow.data());
    out.indices.assign(narrow.begin(), narrow.begin() + out.written);
  } else {
    out.indices.assign(total + 8, 0xFFFFFFFF);
    out.written = orgl::BuildIndexLists(nx, nz, levels, d, variant, out.table.data(), out.indices.data());
    out.indices.resize(out.written);
  }
  return out;
}

TEST(WaterIndexLists, EveryFilledListHasItsCountAndStaysInTheGrid) {
  struct SCase {
    u32 nx, nz;
  };
  for (const SCase size : {SCase{16, 16}, SCase{32, 16}, SCase{64, 64}}) {
    for (const u32 variant : {orgl::kWaterIndexTile, orgl::kWaterIndexRiver}) {
      // With three levels the largest difference is 2, so all 27 lists are filled and must lie
      // back to back, which is what next follows.
      const u32 n = 3, d = 2;
      const SBuiltLists built = Build(size.nx, size.nz, n, d, variant);
      const u64 vertices = orgl::WaterGridVertexCount(size.nx, size.nz);
      u32 next = 0;
      for (u32 a = 0; a < n; ++a) {
        for (u32 b = 0; b < n; ++b) {
          for (u32 c = 0; c < n; ++c) {
            SCOPED_TRACE(testing::Message() << size.nx << "x" << size.nz << " variant " << variant << " list " << a
                                            << b << c);
            const S_WATER_INDEX_RANGE range = built.table[(a * n + b) * n + c];
            EXPECT_EQ(range.first, next);
            EXPECT_EQ(range.count, orgl::CountIndices(size.nx, size.nz, a, b, c, variant));
            next = range.first + range.count;
            // ASSERT rather than EXPECT, so the first bad index ends the test instead of reporting
            // one failure per index.
            for (u32 k = range.first; k < range.first + range.count; ++k) ASSERT_LT(built.indices[k], vertices);
          }
        }
      }
      // An upper bound, not an equality: the total counts tile lists and the quad list, while
      // river lists have fewer skirts.
      EXPECT_LE(built.written, orgl::TotalIndexCount(size.nx, size.nz, n, d));
    }
  }
}

TEST(WaterIndexLists, EntriesBeyondTheLevelDifferenceAreEmpty) {
  const u32 n = 3, d = 1;
  const SBuiltLists built = Build(16, 16, n, d, orgl::kWaterIndexRiver);
  // The triples (0, 2, 0), (0, 0, 2), (2, 0, 2) and (2, 2, 0): one neighbour equals the own level
  // and the other is two away, so each axis has to reject by itself, for coarser and finer
  // neighbours.
  for (const u32 entry : {(0u * n + 2) * n + 0, (0u * n + 0) * n + 2, (2u * n + 0) * n + 2, (2u * n + 2) * n + 0}) {
    EXPECT_EQ(built.table[entry].first, 0u);
    EXPECT_EQ(built.table[entry].count, 0u);
  }
  EXPECT_EQ(built.table[n * n * n].count, 0u);  // no quad list for rivers
}

TEST(WaterIndexLists, OneLevelGivesOneListAndTheQuadList) {
  const u32 nx = 8, nz = 4;
  const SBuiltLists built = Build(nx, nz, 1, 0, orgl::kWaterIndexTile);
  ASSERT_EQ(built.table.size(), 2u);
  EXPECT_EQ(built.table[0].first, 0u);
  EXPECT_EQ(built.table[0].count, orgl::CountIndices(nx, nz, 0, 0, 0, orgl::kWaterIndexTile));
  // 6 * 10 cells less 4 corners make 56 quads, or 224 indices, after a strip of 142.
  const u32 quads = ((nz + 2) * (nx + 2) - 4) * 4;
  EXPECT_EQ(built.table[1].first, built.table[0].count);
  EXPECT_EQ(built.table[1].count, quads);
  // Equality holds here because the tile variant is exactly what the total counts.
  EXPECT_EQ(built.written, orgl::TotalIndexCount(nx, nz, 1, 0));
  // The first quad is cell (0, 1): the corners are left out.
  const u32 w = nx + 3, q = built.table[1].first;
  EXPECT_EQ(built.indices[q + 0], 1u);
  EXPECT_EQ(built.indices[q + 1], w + 1);
  EXPECT_EQ(built.indices[q + 2], w + 2);
  EXPECT_EQ(built.indices[q + 3], 2u);
}

TEST(WaterIndexLists, IndexWidthFollowsTheGridSize) {
  EXPECT_EQ(orgl::WaterGridVertexCount(64, 64), 4489u);
  EXPECT_TRUE(orgl::WaterGridUses16BitIndices(64, 64));
  EXPECT_TRUE(orgl::WaterGridUses16BitIndices(128, 128));
  // 259 * 259 = 67081 vertices no longer fit in 16 bits, whereas 131 * 131 = 17161 do.
  EXPECT_FALSE(orgl::WaterGridUses16BitIndices(256, 256));
  // A 32-bit build writes the same values.
  const SBuiltLists wide = Build(256, 256, 2, 1, orgl::kWaterIndexRiver);
  // Entry 6 is (1 * 2 + 1) * 2 + 0, the list (1, 1, 0) with a finer +z neighbour.
  EXPECT_EQ(wide.table[6].count, orgl::CountIndices(256, 256, 1, 1, 0, orgl::kWaterIndexRiver));
}

TEST(WaterIndexLists, UniformListWalksTheBandsInOrder) {
  // 2 x 2 samples at level 0, river variant: two bands, then the x skirts.
  const SBuiltLists built = Build(2, 2, 1, 0, orgl::kWaterIndexRiver);
  const u32 w = 5;
  auto v = [&](u32 r, u32 c) { return w * (r + 1) + 1 + c; };
  // The second v(1, 2) and the first of the two v(1, 0) are the join between the bands. Bands take
  // 14 indices and each skirt 8: a doubled first vertex, three pairs and a doubled last one, 30 in
  // all.
  const std::vector<u32> expected = {
      v(0, 0), v(1, 0), v(0, 1), v(1, 1), v(0, 2), v(1, 2), v(1, 2), v(1, 0), v(1, 0), v(2, 0), v(1, 1), v(2, 1),
      v(1, 2), v(2, 2),
      // -x skirt
      w + 1, w + 1, w, 2 * w + 1, 2 * w, 3 * w + 1, 3 * w, 3 * w,
      // +x skirt
      w + 4, w + 4, w + 3, 2 * w + 4, 2 * w + 3, 3 * w + 4, 3 * w + 3, 3 * w + 3};
  EXPECT_EQ(built.indices, expected);
}

TEST(WaterIndexLists, FitRefusesSizesTheCoarsestLevelCannotCover) {
  EXPECT_TRUE(orgl::WaterIndexListsFit(64, 64, 3));
  // Three levels have a coarsest step of 4 and need 8 samples: 48 is no power of two, 4 is too
  // small and 8 just fits.
  EXPECT_FALSE(orgl::WaterIndexListsFit(48, 64, 3));
  EXPECT_FALSE(orgl::WaterIndexListsFit(4, 64, 3));
  EXPECT_TRUE(orgl::WaterIndexListsFit(8, 8, 3));
}

}  // namespace
}  // namespace test
