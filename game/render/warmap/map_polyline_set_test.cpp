/*
 * Byte files built with the MapLineFile fixture are loaded into a CMapPolylineSet, and the tests
 * check the kept records, the hook calls and the memory taken from the shared pool. RecordingSet
 * stands between them: it decides whether the header is accepted and counts how often a load
 * reaches Finish. The environment supplies the main heap the pool is taken from and the archive
 * source used for loading by id. Each set needs Init before a load, since that fixes its
 * capacities.
 */
#include "game/render/warmap/map_polyline_set.h"

#include <gtest/gtest.h>

#include <vector>

#include "game/data/fake_file_source.h"
#include "game/render/warmap/map_polyline_fixture.h"

namespace {

// Counts the hooks; refuses headers that do not start with `magic`.
class RecordingSet : public CMapPolylineSet {
 public:
  bool AcceptHeader(const u8 (&header)[8]) override { return header[0] == magic; }
  void Finish(orgl::IInputStream*) override { ++finishes; }
  u8 magic = '1';
  u32 finishes = 0;
};

::test::MapLineFile TwoLines() {
  ::test::MapLineFile f;
  // Six floats make two points, (0, 0, 0) and (3, 9, 4); the second line has a value but no
  // points.
  f.lines = {{7, {0, 0, 0, 3, 9, 4}}, {8, {}}};
  f.lists = {{{1, 2, 3, 4, 5, 6, 7, 8}, {0, 1, 2}}};
  return f;
}

class MapPolylineSetTest : public ::testing::Test {
 protected:
  // Sets are locals of the test bodies, so they are gone before this environment and its heap are
  // destroyed.
  CGameDataTestEnvironment env;
};

TEST_F(MapPolylineSetTest, LoadsLinesAndIndexLists) {
  RecordingSet set;
  set.Init(4, 2);
  const std::vector<u8> bytes = TwoLines().Bytes();
  ASSERT_TRUE(set.LoadFromBytes(bytes.data(), bytes.size()));
  EXPECT_EQ(set.LoadedCount(), 2u);
  const SMapPolyline& a = set.Polylines()[0];
  ASSERT_EQ(a.pointCount, 2u);
  EXPECT_EQ(a.value, 7u);
  EXPECT_FLOAT_EQ(a.points[1].z, 4.0f);
  // The steps of 3 in x and 4 in z give 5; counting the 9 in y would give about 10.3.
  EXPECT_FLOAT_EQ(PolylineLength(a), 5.0f);  // over x and z
  EXPECT_EQ(set.Polylines()[1].points, nullptr);  // no points, no memory
  EXPECT_EQ(set.Polylines()[1].value, 8u);
  const SMapIndexList& l = set.IndexLists()[0];
  EXPECT_EQ(l.indexCount, 3u);
  EXPECT_EQ(l.indices[2], 2u);
  EXPECT_EQ(l.data[7], 8u);
  EXPECT_EQ(set.finishes, 1u);
}

TEST_F(MapPolylineSetTest, NoIndexListsFinishesWithoutTouchingThem) {
  // A count of zero and a negative count must both mean that no lists follow.
  for (bool negative : {false, true}) {
    RecordingSet set;
    set.Init(4, 2);
    ::test::MapLineFile f = TwoLines();
    f.lists.clear();
    f.listCountNegative = negative;
    const std::vector<u8> bytes = f.Bytes();
    ASSERT_TRUE(set.LoadFromBytes(bytes.data(), bytes.size())) << negative;
    EXPECT_EQ(set.LoadedCount(), 2u);
    EXPECT_EQ(set.IndexLists()[0].indices, nullptr);
    EXPECT_EQ(set.finishes, 1u);
  }
}

TEST_F(MapPolylineSetTest, RecordsPastTheCapacityAreReadOverAndDropped) {
  RecordingSet set;
  // Room for one line and no index list, while the file holds two lines and one list.
  set.Init(1, 0);
  const std::vector<u8> bytes = TwoLines().Bytes();
  ASSERT_TRUE(set.LoadFromBytes(bytes.data(), bytes.size()));
  ASSERT_EQ(set.Polylines().size(), 1u);
  EXPECT_EQ(set.LoadedCount(), 1u);  // only what is kept
  EXPECT_EQ(set.Polylines()[0].pointCount, 2u);
  EXPECT_EQ(set.finishes, 1u);  // the index lists were read over to the end
}

TEST_F(MapPolylineSetTest, BadFilesLeaveEveryRecordEmpty) {
  RecordingSet set;
  set.Init(4, 2);
  const std::vector<u8> whole = TwoLines().Bytes();
  ASSERT_TRUE(set.LoadFromBytes(whole.data(), whole.size()));
  // Kept as the cost of one whole load, to compare with the reload below.
  const u64 used = MapPolylinePool()->GetUsedSize();
  ASSERT_GT(used, 0u);
  // Every cut of the file fails cleanly and gives the memory back.
  for (u64 cut = 0; cut < whole.size(); ++cut) {
    // The first cut, of no bytes, must also clear the records of the successful load above.
    ASSERT_FALSE(set.LoadFromBytes(whole.data(), cut)) << cut;
    EXPECT_EQ(set.LoadedCount(), 0u);
    EXPECT_EQ(set.Polylines()[0].points, nullptr);
    EXPECT_EQ(set.IndexLists()[0].indices, nullptr);
    EXPECT_EQ(MapPolylinePool()->GetUsedSize(), 0u) << cut;
  }
  // A second load replaces the first.
  ASSERT_TRUE(set.LoadFromBytes(whole.data(), whole.size()));
  // Had the earlier load kept its memory, the pool would now show twice the used size.
  ASSERT_TRUE(set.LoadFromBytes(whole.data(), whole.size()));
  EXPECT_EQ(MapPolylinePool()->GetUsedSize(), used);
  // A refused header clears and stops, which is not a failure.
  set.magic = 'X';
  EXPECT_TRUE(set.LoadFromBytes(whole.data(), whole.size()));
  EXPECT_EQ(set.LoadedCount(), 0u);
  EXPECT_EQ(set.Polylines()[0].points, nullptr);
  // Lines of more points than the shared 4 MB hold: a clean failure.
  ::test::MapLineFile huge;
  // Six lines of 65535 points at 12 bytes are 4,718,520 bytes, above the 4,194,304 of the pool;
  // five are 3,932,100 and fit.
  huge.lines.assign(6, {1, std::vector<f32>(3 * 65535, 1.0f)});
  RecordingSet big;
  big.Init(8, 0);
  const std::vector<u8> bytes = huge.Bytes();
  EXPECT_FALSE(big.LoadFromBytes(bytes.data(), bytes.size()));
  EXPECT_EQ(big.Polylines()[0].points, nullptr);
  EXPECT_EQ(MapPolylinePool()->GetUsedSize(), 0u);
  huge.lines.resize(5);  // 3.9 MB of points
  const std::vector<u8> fits = huge.Bytes();
  // The same set loads after its failure, so a failed load leaves it usable.
  EXPECT_TRUE(big.LoadFromBytes(fits.data(), fits.size()));
}

TEST_F(MapPolylineSetTest, TheSharedPoolLivesWhileAnySetHoldsIt) {
  const u64 before = env.mainHeap.GetUsedSize();
  {
    CMapPolylineSet a, b;
    a.Init(1, 1);
    b.Init(1, 1);
    EXPECT_EQ(MapPolylinePoolUsers(), 2u);
    EXPECT_EQ(env.mainHeap.GetUsedSize(), before + kMapPolylinePoolBytes);
    // The first release leaves the pool to the other holder; the second gives its block back to
    // the main heap.
    a.ReleaseData();
    EXPECT_NE(MapPolylinePool(), nullptr);
    b.ReleaseData();
    EXPECT_EQ(MapPolylinePool(), nullptr);
    EXPECT_EQ(env.mainHeap.GetUsedSize(), before);
    // This time nothing calls ReleaseData, so the destructor at the end of the block has to give
    // the pool back.
    a.Init(1, 1);  // taken again
    EXPECT_NE(MapPolylinePool(), nullptr);
  }
  EXPECT_EQ(MapPolylinePoolUsers(), 0u);
  EXPECT_EQ(env.mainHeap.GetUsedSize(), before);
}

TEST_F(MapPolylineSetTest, LoadsFromTheArchiveAndIgnoresAMissingFile) {
  const std::vector<u8> bytes = TwoLines().Bytes();
  env.source.Set(15892, bytes);
  RecordingSet set;
  set.Init(4, 2);
  // No bytes were stored under this id, so the load fails before the Finish hook.
  EXPECT_FALSE(set.LoadFromData(15893));
  EXPECT_EQ(set.finishes, 0u);
  ASSERT_TRUE(set.LoadFromData(15892));
  EXPECT_EQ(set.LoadedCount(), 2u);
}

}  // namespace
