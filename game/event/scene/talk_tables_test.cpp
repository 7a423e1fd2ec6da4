// The talk person table's queries, the place layout files, the person-id
// lists and the packed layouts' tail block.
#include "game/event/scene/talk_tables.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "game/data/fake_file_source.h"
#include "game/data/roster_data.h"
#include "tools/fixtures/talk_tables.h"

namespace talk_tables_test {
namespace {

namespace fx = ::talv::fixtures;

// Keeps what CTalkLayoutFiles sends, in call order. Vectors are copied because SpawnProp passes a
// local and a temporary. RemoveAllProps leaves the registered characters alone.
class CRecordingCast final : public ITalkCast {
 public:
  struct Prop {
    u32 person, variant;
    orgl::S_FLOAT_VECTOR4 position, facing;
  };
  void AddCharacter(u32 person) override { characters.push_back(person); }
  void AddProp(u32 person, u32 variant, const orgl::S_FLOAT_VECTOR4& position, const orgl::S_FLOAT_VECTOR4& facing,
               const CTalkPersonTable*) override {
    props.push_back({person, variant, position, facing});
  }
  void RemoveAllProps() override { props.clear(); }
  std::vector<u32> characters;
  std::vector<Prop> props;
};

// Gives the same state for whichever person is asked about, so a test can step through the states.
class CFixedStates final : public ITalkPersonStates {
 public:
  u32 GetPersonState(u32) override { return state; }
  u32 state = 0;
};

TEST(TalkPersonIds, RemapAndLists) {
  // The cases sit on the edges of the mapping: 3495 is the last id before the skipped 32, 3523 the
  // first to jump to 100, and 3535 and 3539 bound the gap between the two ranges.
  const std::pair<u32, i32> remaps[] = {{3464, 0},   {3495, 31},  {3496, 33},  {3523, 100}, {3530, 202},
                                        {3534, 206}, {3535, -1},  {3539, -1},  {3540, 0},   {3610, 206},
                                        {3611, -1},  {3463, -1},  {100, -1}};
  for (const auto& [id, out] : remaps) EXPECT_EQ(RemapPersonId(id), out) << id;

  // 14 is the last value in the table and 15 the first past it.
  const std::pair<u32, i32> groups[] = {{0, 0}, {3, 3}, {7, 6}, {8, 8}, {13, 10}, {14, 0}, {15, 7}, {900, 7}};
  for (const auto& [v, g] : groups) EXPECT_EQ(MapPersonGroup(v), g) << v;

  EXPECT_TRUE(IsSpecialPersonId(6011));
  EXPECT_TRUE(IsSpecialPersonId(6111));
  EXPECT_FALSE(IsSpecialPersonId(6010));
  EXPECT_TRUE(UsesModelOption(5));
  EXPECT_TRUE(UsesModelOption(203));
  EXPECT_FALSE(UsesModelOption(6));

  const CCharaLookRecord* slot = nullptr;
  EXPECT_TRUE(LoadSpecialModelData(&slot, 6024));
  EXPECT_EQ(slot, GetGenericLookRecord(24));
  const CCharaLookRecord* kept = GetGenericLookRecord(0);
  // A known value goes in first, so the check can tell an untouched slot from one that was
  // overwritten.
  slot = kept;
  EXPECT_FALSE(LoadSpecialModelData(&slot, 6025));
  EXPECT_EQ(slot, kept);
}

TEST(TalkLayoutTail, ThePresenceBitAndTheFourCounts) {
  // Only addresses are compared, so the contents do not matter.
  static const u8 blocks[512] = {};  // room for every block the counts reach
  const u32 counts = 3 | 2 << 4 | 1 << 8 | 0 << 12;
  EXPECT_EQ(GetLayoutTailBlock({counts | 0x8000u, blocks}), blocks + 272);
  EXPECT_EQ(GetLayoutTailBlock({counts, blocks}), nullptr);
  // Bit 12 is the lowest bit of D, so D is 1 and the tail follows a single 96-byte block.
  EXPECT_EQ(GetLayoutTailBlock({0x8000u | 1u << 12, blocks}), blocks + 96);
}

// Binds three small tables for the tests below. The byte vectors are members because the table
// keeps pointers into them instead of copying.
class TalkPersonTableTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // Person 7 has no prop variant, and its stance 9 lies past the three-entry pool. Person 33 is
    // the one that id 3496 remaps to, and has variant 4.
    persons = fx::WriteTalkTable({
        fx::TalkPersonRecord(7, {0, 1, 2, 9}, 65535, {10.0f, 20.0f, 30.0f}),
        fx::TalkPersonRecord(33, {1, 1, 1, 1}, 4, {1.0f, 2.0f, 3.0f}),
    });
    pool = fx::WriteTalkTable(
        {fx::TalkMotionEntry(100, 101, 102), fx::TalkMotionEntry(200, 201, 202), fx::TalkMotionEntry(300, 301, 302)});
    layout = fx::WriteTalkTable({fx::TalkLayoutEntry(90, 100, 50, -100), fx::TalkLayoutEntry(270, 0, 0, 0)});
    ASSERT_TRUE(table.BindTable(CTalkPersonTable::ePERSONS, persons.data(), persons.size()));
    ASSERT_TRUE(table.BindTable(CTalkPersonTable::eMOTION_POOL, pool.data(), pool.size()));
    ASSERT_TRUE(table.BindTable(CTalkPersonTable::eLAYOUT_ENTRIES, layout.data(), layout.size()));
  }

  std::vector<u8> persons, pool, layout;
  CTalkPersonTable table;
};

TEST_F(TalkPersonTableTest, ATableWhoseCountDoesNotFitIsRefused) {
  // One record behind a count of two: the 52 bytes after the header hold only one.
  const std::vector<u8> claimsTwo = fx::WriteTalkTable({fx::TalkPersonRecord(1)}, 2);
  EXPECT_FALSE(table.BindTable(CTalkPersonTable::ePERSONS, claimsTwo.data(), claimsTwo.size()));
  // The two records bound in SetUp are gone as well, since a refused bind leaves the table empty.
  EXPECT_EQ(table.GetRecordCount(CTalkPersonTable::ePERSONS), 0u);
  EXPECT_EQ(FindPersonRecord(table, 7), nullptr);
  const std::vector<u8> huge = fx::WriteTalkTable({fx::TalkMotionEntry(1, 2, 3)}, 0x7FFFFFFF);
  EXPECT_FALSE(table.BindTable(CTalkPersonTable::eMOTION_POOL, huge.data(), huge.size()));
  // 15 bytes is one short of the header, so the count is not even read.
  EXPECT_FALSE(table.BindTable(CTalkPersonTable::eLAYOUT_ENTRIES, layout.data(), 15));
  // The unread table's header alone is checked.
  EXPECT_TRUE(table.BindTable(CTalkPersonTable::eUNREAD, huge.data(), huge.size()));
  // The bind succeeds with a huge count, yet a record size of 0 makes GetRecord return null for
  // every index.
  EXPECT_EQ(table.GetRecord(CTalkPersonTable::eUNREAD, 0), nullptr);
  EXPECT_FALSE(table.BindTable(CTalkPersonTable::eTABLE_COUNT, layout.data(), layout.size()));
}

TEST_F(TalkPersonTableTest, RecordsAreFoundByTheRemappedIdAndMotionsByStance) {
  ASSERT_NE(FindPersonRecord(table, 7), nullptr);
  // 3496 is offset 32 in its range, which moves up to 33.
  EXPECT_EQ(FindPersonRecord(table, 3496), FindPersonRecord(table, 33));
  // 3497 remaps to 34, which has no record; the search does not fall back to the raw id.
  EXPECT_EQ(FindPersonRecord(table, 3497), nullptr);
  EXPECT_EQ(FindPersonRecord(table, 8), nullptr);

  const STalkMotionEntry* motion = FindPersonMotion(table, 7, 2);
  ASSERT_NE(motion, nullptr);
  EXPECT_EQ(motion->values[2], 300);
  // State 0 uses stance 0, so this is pool entry 0, where the fixture's three arguments fill
  // values 2 to 4.
  EXPECT_EQ(FindPersonMotion(table, 7, 0)->values[3], 101);
  EXPECT_EQ(FindPersonMotion(table, 7, 3), nullptr) << "stance 9 is past the pool";
  // Here the state itself is out of range, so no stance is read.
  EXPECT_EQ(FindPersonMotion(table, 7, 4), nullptr);
  EXPECT_EQ(FindPersonMotion(table, 8, 0), nullptr);
}

TEST_F(TalkPersonTableTest, HeightsFollowTheStateOnceAPlaceIsSet) {
  CFixedStates states;
  // A new table starts with its no-place flag set, which hides the height of 10 in the record.
  EXPECT_EQ(table.GetHeightOffset(7), 0.0f) << "no place yet";
  table.SetNoPlace(false);
  EXPECT_EQ(table.GetHeightOffset(7), 10.0f) << "no talk scene: the ordinary height";
  table.SetPersonStates(&states);
  // States 1 and 4 have no height of their own and fall back to the ordinary 10.
  const std::pair<u32, f32> cases[] = {{0, 10.0f}, {1, 10.0f}, {2, 20.0f}, {3, 30.0f}, {4, 10.0f}};
  for (const auto& [state, height] : cases) {
    states.state = state;
    EXPECT_EQ(table.GetHeightOffset(7), height) << state;
  }
  // The place is set by now, so this 0 comes from the missing record.
  EXPECT_EQ(table.GetHeightOffset(8), 0.0f);
}

TEST_F(TalkPersonTableTest, PlacementsComeFromTheLayoutEntries) {
  // Without this the offset would be 0 and the first entry's y would stay at 50.
  table.SetNoPlace(false);
  orgl::S_FLOAT_VECTOR4 position{}, direction{};
  ASSERT_TRUE(table.GetPlacement(7, 0, &position, &direction));
  EXPECT_EQ(position.x, 100.0f);
  // The entry's y of 50 plus person 7's ordinary height of 10.
  EXPECT_EQ(position.y, 60.0f);
  EXPECT_EQ(position.z, -100.0f);
  EXPECT_EQ(position.w, 0.0f);
  // Compared with a tolerance because the yaw goes through a rounded pi.
  EXPECT_NEAR(direction.x, 1.0f, 1e-6);
  EXPECT_NEAR(direction.z, 0.0f, 1e-6);
  ASSERT_TRUE(table.GetPlacement(7, 1, &position, &direction));
  EXPECT_NEAR(direction.x, -1.0f, 1e-6);  // 270 degrees wraps to -90
  const orgl::S_FLOAT_VECTOR4 untouched{9.0f, 9.0f, 9.0f, 9.0f};
  position = direction = untouched;
  // The two failures differ: entry 2 is past the layout table although person 7 exists, while
  // entry 0 exists but person 8 has no record.
  EXPECT_FALSE(table.GetPlacement(7, 2, &position, &direction));
  EXPECT_FALSE(table.GetPlacement(8, 0, &position, &direction));
  EXPECT_EQ(position.x, 9.0f);
  EXPECT_EQ(direction.z, 9.0f);
}

// Adds layout files to the person tables bound by the base fixture. `files` is declared after
// `heap`, so it is destroyed first and its destructor can still free its blocks there.
class TalkLayoutFilesTest : public TalkPersonTableTest {
 protected:
  void AddLayout(u32 id, const std::vector<fx::ParamRecord>& records, i64 count = -1) {
    env.source.Set(CTalkLayoutFiles::kFileBase + id, fx::WriteTalkTable(records, count));
  }
  [[nodiscard]] bool Load(u32 a, u32 b) {
    const u32 ids[2] = {a, b};
    return files.Load(&heap, &cast, &table, ids);
  }

  CGameDataTestEnvironment env;
  CTestHeap heap;
  CRecordingCast cast;
  CTalkLayoutFiles files;
};

TEST_F(TalkLayoutFilesTest, AtMostTenDistinctPersonsRegister) {
  std::vector<fx::ParamRecord> first, second;
  // Eight persons come from the first file, leaving two places. The second file offers 108 to 111,
  // so 108 and 109 register and the other two are dropped.
  for (u32 p = 0; p < 8; ++p) first.push_back(fx::TalkLayoutRecord(0, 100 + p, 0, 0, 0, 0));
  first.push_back(fx::TalkLayoutRecord(0, 100, 0, 0, 0, 0));  // registered already
  first.push_back(fx::TalkLayoutRecord(1, 500, 0, 0, 0, 0));  // not a prop
  for (u32 p = 8; p < 12; ++p) second.push_back(fx::TalkLayoutRecord(0, 100 + p, 0, 0, 0, 0));
  AddLayout(3, first);
  AddLayout(4, second);
  ASSERT_TRUE(Load(3, 4));
  EXPECT_EQ(cast.characters, (std::vector<u32>{100, 101, 102, 103, 104, 105, 106, 107, 108, 109}));
  // The count covers every record in the file, including the repeated person and the one that is
  // not a prop.
  EXPECT_EQ(files.GetRecordCount(0), 10u);
  EXPECT_EQ(files.GetId(1), 4);
  files.Release();
  EXPECT_EQ(heap.CountUsedBlocks(), 0u);
  EXPECT_EQ(files.GetId(0), -1);
}

TEST_F(TalkLayoutFilesTest, PropsSpawnWithTheirPersonsVariantAndFacing) {
  // The yaws of 90, -450 and 180 should face +x, -x and -z. The record of kind 1 must be skipped,
  // and person 99 is in no person table.
  AddLayout(3, {fx::TalkLayoutRecord(0, 3496, 10, 20, 30, 90), fx::TalkLayoutRecord(1, 7, 0, 0, 0, 0),
                fx::TalkLayoutRecord(0, 7, -5, 0, 5, -450), fx::TalkLayoutRecord(0, 99, 1, 2, 3, 180)});
  ASSERT_TRUE(Load(3, CTalkLayoutFiles::kNoLayout));
  // Layout 4 was not loaded, so no slot matches.
  files.SpawnAll(4);
  EXPECT_TRUE(cast.props.empty());
  files.SpawnAll(3);
  ASSERT_EQ(cast.props.size(), 3u);
  EXPECT_EQ(cast.props[0].person, 3496u);
  // The cast receives the id from the file, 3496, while the variant is looked up under the
  // remapped 33.
  EXPECT_EQ(cast.props[0].variant, 4u);  // person 33's record
  EXPECT_EQ(cast.props[0].position.y, 20.0f);
  EXPECT_EQ(cast.props[0].position.w, 0.0f);
  EXPECT_NEAR(cast.props[0].facing.x, 1.0f, 1e-6);
  EXPECT_EQ(cast.props[1].variant, 0u);  // 65535: none
  EXPECT_NEAR(cast.props[1].facing.x, -1.0f, 1e-6);
  EXPECT_EQ(cast.props[2].variant, 0u) << "a person without a record";
  // At 180 degrees the cosine, which is the z part, is -1.
  EXPECT_NEAR(cast.props[2].facing.z, -1.0f, 1e-6);
  files.RemoveProps();
  EXPECT_TRUE(cast.props.empty());
}

TEST_F(TalkLayoutFilesTest, AFileThatIsMissingOrTooShortFailsTheLoad) {
  AddLayout(3, {fx::TalkLayoutRecord(0, 1, 0, 0, 0, 0)});
  // The count says two but the file holds one 48-byte record.
  AddLayout(5, {fx::TalkLayoutRecord(0, 2, 0, 0, 0, 0)}, 2);
  // The three loads fail in different places: no file for the second id, a bad count in the first
  // slot, then a bad count in the second slot after a good first file.
  EXPECT_FALSE(Load(3, 6));
  EXPECT_FALSE(Load(5, CTalkLayoutFiles::kNoLayout));
  EXPECT_FALSE(Load(3, 5));
  EXPECT_TRUE(cast.characters.empty()) << "nothing registers from a failed load";
  // Slot 1 still carries id 5 after the failed load, so the layout matches, but its record count
  // is 0 and nothing spawns.
  files.SpawnAll(5);
  EXPECT_TRUE(cast.props.empty());
  // Ids from 65535 up are skipped, so a load with no files at all succeeds. It also releases the
  // blocks left by the failed load before it.
  ASSERT_TRUE(Load(CTalkLayoutFiles::kNoLayout, 70000));
  EXPECT_EQ(files.GetId(0), -1);
  files.Release();
  EXPECT_EQ(heap.CountUsedBlocks(), 0u);
}

}  // namespace
}  // namespace talk_tables_test
