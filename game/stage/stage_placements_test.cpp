/*
 * Checks the placement table against hand-built object sections, without loading a stage. The
 * sections are prefilled with a marker byte, so a write in the wrong place or a partial write
 * shows up when the bytes are compared. The cases cover a full table, the exact record layout, and
 * the two ways nothing gets written: an active override and a section that is too short.
 */
#include "game/stage/stage_placements.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <memory>
#include <vector>

#include "engine/core/byte_order.h"
#include "game/stage/stage.h"
#include "tools/fixtures/bytes.h"

namespace {

// An object section whose type index list lies at 32 and records block at
// 64 (records 4 bytes in), with room for `room` placements.
std::vector<u8> PlacementSection(u32 room) {
  // The records start at 64 + 4 = 68, so room for two gives 68 + 56 = 124 bytes.
  std::vector<u8> s(68 + kStagePlacementRecordSize * room, 0xCD);
  talv::fixtures::PutAt<u32>(&s, 8, 32);
  talv::fixtures::PutAt<u32>(&s, 12, 64);
  return s;
}

f32 SectionF32(const std::vector<u8>& s, size_t at) {
  f32 v;
  std::memcpy(&v, s.data() + at, sizeof v);
  return v;
}

// Packs kind and parameter into one number, so a swapped or lost argument changes the result: (3,
// 2) gives 32.
u16 TypeOf(u8 kind, u8 parameter) { return static_cast<u16>(kind * 10 + parameter); }

}  // namespace

TEST(StagePlacementTable, AddsUpToCapacityAndRefusesTheRest) {
  auto table = std::make_unique<StagePlacementTable>();
  table->Clear(140);
  EXPECT_EQ(table->GetBaseIndex(nullptr), 140u);
  const orgl::S_FLOAT_VECTOR4 at = {1.0f, 2.0f, 3.0f, 1.0f};
  // The direction cycles with i, which leaves directions 0 to 3 in entries 0 to 3 for the yaw
  // check below.
  for (u32 i = 0; i < kStagePlacementCapacity; ++i) ASSERT_TRUE(table->Add(5, at, i % 4, i, 1)) << i;
  EXPECT_EQ(table->dirty, 1u);
  // Lowered by hand so that a refused Add that raised it again would fail the comparison.
  table->dirty = 0;
  const auto before = std::make_unique<StagePlacementTable>(*table);
  EXPECT_FALSE(table->Add(5, at, 0, 999, 1));
  EXPECT_EQ(std::memcmp(before.get(), table.get(), sizeof *table), 0);
  EXPECT_EQ(table->GetCount(nullptr), kStagePlacementCapacity);
  // Directions 0-3 turn the placement; nothing else has a turn.
  const f32 yaw[4] = {1.5707964f, 3.1415927f, -1.5707964f, 0.0f};
  for (u32 d = 0; d < 4; ++d) EXPECT_EQ(table->entries[d].transform.rotation[1], yaw[d]);
  // Emptied first, so the refusal that follows can only come from direction 4 and not from a full
  // table.
  table->Clear(0);
  EXPECT_FALSE(table->Add(5, at, 4, 0, 0));
  EXPECT_EQ(table->count, 0u);
  EXPECT_EQ(table->dirty, 0u);
}

TEST(StagePlacementTable, WritesPositionsQuaternionsAndTypes) {
  auto table = std::make_unique<StagePlacementTable>();
  table->Clear(8);
  table->word = 7;
  ASSERT_TRUE(table->Add(3, {10.0f, 20.0f, 30.0f, 1.0f}, 0, 0, 2));
  ASSERT_TRUE(table->Add(4, {-1.0f, 0.0f, 5.0f, 1.0f}, 1, 0, 0));
  std::vector<u8> s = PlacementSection(2);
  ASSERT_TRUE(table->WriteToSection(s.data(), s.size(), TypeOf, nullptr));
  EXPECT_EQ(table->word, 0u);
  const f32 first[7] = {10.0f, 20.0f, 30.0f, 0.0f, std::sin(0.7853982f), 0.0f, std::cos(0.7853982f)};
  for (u32 k = 0; k < 7; ++k) EXPECT_NEAR(SectionF32(s, 68 + 4 * k), first[k], 2e-5f) << k;
  // The second record starts at 68 + 28; its sine lies 16 bytes in and its cosine 24.
  EXPECT_NEAR(SectionF32(s, 68 + 28 + 16), 1.0f, 2e-5f);  // a half turn: sin(pi / 2)
  EXPECT_NEAR(SectionF32(s, 68 + 28 + 24), 0.0f, 2e-5f);
  // Kind 3 with extra 2 gives 32; the next entry, two bytes on, is kind 4 with extra 0 and gives
  // 40.
  EXPECT_EQ(orgl::LoadLe16(s.data() + 32), 32);
  EXPECT_EQ(orgl::LoadLe16(s.data() + 34), 40);
  EXPECT_EQ(s[64], 0xCD);  // the record block's first word is not a record
}

TEST(StagePlacementTable, OverrideAndShortSectionsWriteNothing) {
  auto table = std::make_unique<StagePlacementTable>();
  table->Clear(8);
  table->word = 7;
  ASSERT_TRUE(table->Add(3, {1.0f, 2.0f, 3.0f, 1.0f}, 2, 0, 0));
  ASSERT_TRUE(table->Add(3, {1.0f, 2.0f, 3.0f, 1.0f}, 2, 0, 0));
  CStage plain;
  EXPECT_EQ(table->GetCount(&plain), 2u);
  CStage overridden;
  overridden.m_overrideWords[1] = 1;
  EXPECT_EQ(table->GetCount(&overridden), 0u);
  EXPECT_EQ(table->GetBaseIndex(&overridden), 0u);
  std::vector<u8> s = PlacementSection(2);
  const std::vector<u8> untouched = s;
  EXPECT_TRUE(table->WriteToSection(s.data(), s.size(), TypeOf, &overridden));
  EXPECT_EQ(s, untouched);
  // The override returns before the word is cleared, although the call reports success.
  EXPECT_EQ(table->word, 7u);
  // Room for one record only: refused whole.
  std::vector<u8> small = PlacementSection(1);
  const std::vector<u8> smallBefore = small;
  // Two entries need 124 bytes and the section has 96; the type list alone would fit, so it is the
  // record check that refuses.
  EXPECT_FALSE(table->WriteToSection(small.data(), small.size(), TypeOf, nullptr));
  EXPECT_EQ(small, smallBefore);
  // Two types take 4 bytes and only 3 are left, so the check must fail by a single byte.
  talv::fixtures::PutAt<u32>(&s, 8, static_cast<u32>(s.size() - 3));  // type list past the end
  EXPECT_FALSE(table->WriteToSection(s.data(), s.size(), TypeOf, nullptr));
}
