/*
 * Loads overlay files built in memory through the base set's loader and checks what the overlay
 * hooks make of them: the header, the tail and the first empty line. The keyed records and the
 * masks need no file and are tested on the bare set.
 */
#include "game/render/warmap/map_overlay_set.h"

#include <gtest/gtest.h>

#include <vector>

#include "game/data/fake_file_source.h"
#include "game/render/warmap/map_polyline_fixture.h"

namespace map_overlay_set_test {
namespace {

// An overlay file: the lines, no index lists, then the tail bytes.
std::vector<u8> OverlayFile(std::vector<::test::MapLineFile::Line> lines, const std::vector<u8>& tail) {
  ::test::MapLineFile f;
  const u8 header[8] = {'1', '4', 'R', 'G', 0, 0, 0, 0};
  std::copy(header, header + 8, f.header);
  f.lines = std::move(lines);
  std::vector<u8> bytes = f.Bytes();
  // The fixture's bytes end with a list count of zero, so the tail begins just where Finish starts
  // to read.
  bytes.insert(bytes.end(), tail.begin(), tail.end());
  return bytes;
}

class MapOverlaySetTest : public ::testing::Test {
 protected:
  // Declared before the set, so it is destroyed after it, and the set's destructor still runs
  // inside the environment.
  CGameDataTestEnvironment env;
  CMapOverlaySet set;
};

TEST_F(MapOverlaySetTest, HeaderIsTheOverlayMagicWithAZeroWord) {
  u8 header[8];
  set.MakeHeader(header);
  EXPECT_EQ(std::vector<u8>(header, header + 8), (std::vector<u8>{'1', '4', 'R', 'G', 0, 0, 0, 0}));
  EXPECT_TRUE(set.AcceptHeader(header));
  const u8 river[8] = {'1', '4', 'V', 'G', 0, 0, 0, 0};
  EXPECT_FALSE(set.AcceptHeader(river));
}

TEST_F(MapOverlaySetTest, TailRecordsAndTheFirstEmptyLine) {
  // Four slots for three lines at most, so there is an unused one at the end.
  set.Init(4, 0);
  const std::vector<u8> bytes =
      OverlayFile({{1, {0, 0, 0, 1, 1, 1}}, {2, {}}, {3, {}}}, {2, 0, 0, 0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12});
  ASSERT_TRUE(set.LoadFromBytes(bytes.data(), bytes.size()));
  ASSERT_EQ(set.Tail().size(), 2u);
  EXPECT_EQ(set.Tail()[1], (CMapOverlaySet::TailRecord{7, 8, 9, 10, 11, 12}));
  EXPECT_EQ(set.FirstEmpty(), 1u);

  // No records still finds the first empty line; a tail cut short keeps none.
  struct Case {
    std::vector<u8> tail;
    size_t records;
  };
  // Two records need 12 bytes and get 7; the largest count asks for a full batch and gets 6 bytes.
  // The one whole record there is dropped as well.
  for (const Case& c : {Case{{0, 0, 0, 0}, 0}, Case{{2, 0, 0, 0, 1, 2, 3, 4, 5, 6, 7}, 0},
                        Case{{0xFF, 0xFF, 0xFF, 0xFF, 1, 2, 3, 4, 5, 6}, 0}}) {
    const std::vector<u8> b = OverlayFile({{1, {0, 0, 0}}, {1, {1, 1, 1}}}, c.tail);
    ASSERT_TRUE(set.LoadFromBytes(b.data(), b.size()));
    EXPECT_EQ(set.Tail().size(), c.records) << c.tail.size();
    EXPECT_EQ(set.FirstEmpty(), 2u) << "the first record past the file's lines";
  }
  set.ReleaseData();
}

TEST_F(MapOverlaySetTest, RemoveErasesOnlyTheExactKey) {
  set.ByKey()[3] = {1};
  set.ByKey()[7] = {2, 3};
  // The search for 5 lands on 7, which has to survive.
  set.Remove(5);
  EXPECT_EQ(set.ByKey().size(), 2u);
  set.Remove(7);
  ASSERT_EQ(set.ByKey().size(), 1u);
  EXPECT_EQ(set.ByKey().begin()->first, 3u);
}

TEST_F(MapOverlaySetTest, FillMasksSetsEveryBitOfBoth) {
  set.FillMasks();  // no masks: nothing to write
  EXPECT_TRUE(set.MaskA().empty());
  set.SetMaskSize(3, 3);
  ASSERT_EQ(set.MaskA().size(), 2u);
  EXPECT_EQ(set.MaskA(), (std::vector<u8>{0, 0}));
  set.FillMasks();
  EXPECT_EQ(set.MaskA(), (std::vector<u8>{0xFF, 0xFF}));
  EXPECT_EQ(set.MaskB(), (std::vector<u8>{0xFF, 0xFF}));
  // A zero side gives masks of no bytes and drops the two from before.
  set.SetMaskSize(0, 5);
  set.FillMasks();
  EXPECT_TRUE(set.MaskB().empty());
}

}  // namespace
}  // namespace map_overlay_set_test
