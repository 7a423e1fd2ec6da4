/*
 * Checks how a custom character record is filled and changed: by look and equipment presets, by
 * the paired-part rule, by equipment overrides and by the fallback for parts that are not
 * installed, along with the tone and palette colours. Most tests put a few entries into a
 * parameter-entry file, load it into the global table, run one function on a record and compare
 * fields or raw bytes. The preset and colour tables are global too, so they are reset around each
 * fixture test.
 */
#include "game/render/custom_chara.h"

#include <gtest/gtest.h>

#include <cstring>

#include "game/data/campaign_services.h"
#include "game/data/roster_data.h"
#include "game/render/custom_chara_test_support.h"

namespace {

// Both the parameter-entry table and the custom character tables outlive a test, so TearDown()
// clears them for whatever runs next.
class CustomCharaTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ResetCustomCharaTables();
    // Clears the record as raw bytes, so that whole records can be compared with memcmp.
    std::memset(&record, 0, sizeof(record));
  }
  void TearDown() override {
    g_ParamEntryTable.Unload();
    ResetCustomCharaTables();
  }
  // Tests set their entries first and call this afterwards, since this is the step that brings
  // them into the global table.
  void LoadEntries() { ASSERT_TRUE(entries.Load(env.source)); }

  CGameDataTestEnvironment env;
  CParamEntryFile entries;
  SCustomChara record;
};

TEST_F(CustomCharaTest, PresetZeroOfGroupZeroLandsOnItsFields) {
  entries.Set(5, 7, 100);  // at no paired position: kept as it is
  LoadEntries();
  // Many preset values are 0, so a zeroed record could not show whether a field was written. With
  // 0x7E everywhere, an untouched byte stands out. The gender group is set afterwards because it
  // selects the preset row.
  std::memset(&record, 0x7E, sizeof(record));
  record.genderGroup = 0;
  SetCustomCharaLookPreset(record, 0);
  SetCustomCharaEquipPreset(record, 0);
  const u8* b = reinterpret_cast<const u8*>(&record);
  const std::pair<u32, u8> expected[] = {{0, 0},  {1, 2},  {3, 18}, {4, 0},  {9, 6},  {10, 6}, {48, 0}, {50, 0},
                                         {54, 0}, {52, 0}, {56, 0}, {12, 0}, {13, 0}, {7, 0},  {66, 0}, {65, 0},
                                         {64, 0}, {5, 0},  {6, 0},  {8, 0},  {11, 0}, {2, 0},  {49, 5}, {51, 5},
                                         {53, 5}, {55, 5}, {57, 5}, {70, 0}, {18, 2}, {23, 0xFF}, {24, 0xFD}};
  for (auto [offset, value] : expected) EXPECT_EQ(b[offset], value) << "offset " << offset;
  // Had only the low byte been written, the fill would remain in the high byte and the value would
  // be 0x7E00 + 100 = 32356.
  EXPECT_EQ(record.part7, 100u) << "the kind 7 part is written as 16 bits";
  for (u32 offset = 40; offset <= 46; ++offset) EXPECT_EQ(b[offset], 0x7E) << "body value " << offset;
  EXPECT_EQ(b[47], 0x7E);
  EXPECT_EQ(b[80], 0x7E) << "the name is no preset field";
}

// The row is the preset modulo 40, plus 40 for gender group 1. Preset 40 in group 0 reads row 0;
// presets 1 and 81 in group 1 both read row 41.
TEST_F(CustomCharaTest, PresetsWrapAtFortyAndGenderGroupOneReadsTheSecondHalf) {
  LoadEntries();
  SCustomCharaTables tables = GetCustomCharaTables();
  tables.look[0][0] = 11;
  tables.look[41][0] = 22;
  tables.equipVariants[41][5] = 2;
  SetCustomCharaTables(tables);
  SetCustomCharaLookPreset(record, 40);
  EXPECT_EQ(record.body, 11) << "preset 40 is preset 0";
  record.genderGroup = 1;
  SetCustomCharaLookPreset(record, 1);
  SetCustomCharaEquipPreset(record, 81);
  EXPECT_EQ(record.body, 22);
  EXPECT_EQ(record.part16Variant, 2);
  record.genderGroup = 7;  // out of range: group 0
  SetCustomCharaLookPreset(record, 0);
  EXPECT_EQ(record.body, 11);
}

TEST_F(CustomCharaTest, AdjustPairedPartPicksThePartnerOfTheKindEightEntry) {
  // The position in the table decides the pairing, not the part value: 400 and 401 form a pair,
  // and the kind 8 entry selects its odd member with pairing 1 and its even member with pairing 2.
  entries.Set(400, 7, 40);
  entries.Set(401, 7, 41);
  entries.Set(10, 8, 3).pairing = 1;
  entries.Set(11, 8, 4).pairing = 2;
  entries.Set(900, 7, 77);
  LoadEntries();
  struct Case {
    u16 part7;
    u8 part8;
    u16 expected;
  } cases[] = {
      {40, 3, 41},  // even at 400, pairing 1: the next entry
      {41, 3, 41},  // odd at 401: back to 400, then forward again
      {41, 4, 40},  // pairing 2: the even entry
      {77, 3, 77},  // position 900 is not paired
      {99, 3, 0},   // not found: position 0, whose value is 0
  };
  for (const Case& c : cases) {
    // Both parts are set again for each case because AdjustPairedPart() overwrites part7.
    record.part7 = c.part7;
    record.part8 = c.part8;
    AdjustPairedPart(record);
    EXPECT_EQ(record.part7, c.expected) << c.part7 << "/" << unsigned{c.part8};
  }
}

TEST_F(CustomCharaTest, EquipmentOverridesFollowKindOrderAndTheLastVariant) {
  // Kind 1 part 5 (variant 2) overrides slots 2 and 8; kind 8 part 6
  // (variant 1) overrides slot 8 again; kind 4 part 9 overrides nothing.
  S_PARAM_ENTRY& k1 = entries.Set(20, 1, 5);
  k1.overrides[2] = 33;
  k1.overrides[8] = 44;
  S_PARAM_ENTRY& k8 = entries.Set(21, 8, 6);
  // Kind 8 must be looked up with the record's original part 6. If the 44 from kind 1 were already
  // in place, this entry would not be found and 55 would never appear.
  k8.overrides[8] = 55;
  // Above 255, so the override must reach part7 as a 16-bit value.
  k8.overrides[7] = 300;
  entries.Set(22, 4, 9);
  LoadEntries();
  record.part1 = 5;
  record.part1Variant = 2;
  record.part8 = 6;
  record.part8Variant = 1;
  record.part4 = 9;
  record.part9Variant = 2;
  ApplyEquipmentAppearance(record);
  EXPECT_EQ(record.part2, 33);
  EXPECT_EQ(record.part8, 55) << "the later kind wins the slot";
  EXPECT_EQ(record.part8Variant, 1) << "the last replacing kind's variant";
  EXPECT_EQ(record.part7, 300u);
  EXPECT_EQ(record.part1Variant, 2) << "slot 1 not replaced: its variant stays";
  EXPECT_EQ(record.part9Variant, 2);
}

// An override of 65535 leaves its slot alone. The comparison covers the whole record, so a variant
// changed without a part change would fail too.
TEST_F(CustomCharaTest, EquipmentWithoutOverridesWritesNothing) {
  entries.Set(20, 1, 5);  // all 65535
  LoadEntries();
  record.part1 = 5;
  record.part1Variant = 2;
  SCustomChara before = record;
  ApplyEquipmentAppearance(record);
  EXPECT_EQ(std::memcmp(&before, &record, sizeof(record)), 0);
}

TEST_F(CustomCharaTest, APartWithoutColourEndsWithVariantZero) {
  S_PARAM_ENTRY& k9 = entries.Set(30, 9, 7);
  k9.overrides[9] = 8;
  // The flag is on the replacement, part 8, not on part 7, which brings it in. The variant 2
  // carried over with the override must therefore be cleared after the final part is known.
  entries.Set(31, 9, 8).flags = 0x40;
  LoadEntries();
  record.part9 = 7;
  record.part9Variant = 2;
  ApplyEquipmentAppearance(record);
  EXPECT_EQ(record.part9, 8);
  EXPECT_EQ(record.part9Variant, 0);
}

TEST(CustomCharaColours, ToneAndPaletteRowsWithOutOfRangeRowsReadingRowZero) {
  // No fixture here, so the test restores the default tables itself before reading them.
  ResetCustomCharaTables();
  f32 c[4];
  GetToneColour(5, 0, c);
  EXPECT_FLOAT_EQ(c[0], 0.65f);
  EXPECT_FLOAT_EQ(c[3], 1.0f);
  GetToneColour(8, 1, c);
  EXPECT_FLOAT_EQ(c[1], 0.011f);
  EXPECT_FLOAT_EQ(c[3], 0.0f);
  GetToneColour(200, 2, c);
  EXPECT_FLOAT_EQ(c[0], 1.44f);
  GetPaletteColour(1, 0, c);
  EXPECT_FLOAT_EQ(c[0], 0.042f);
  GetPaletteColour(0, 1, c);
  EXPECT_FLOAT_EQ(c[0], 0.02f);
  GetPaletteColour(1000, 2, c);
  EXPECT_FLOAT_EQ(c[0], 0.1f);
}

// A part is available unless its part texture (entry texture + 3062 +
// variant) lies in the extra content's 7215-8867 and is not installed;
// with none installed a record that names such a part takes preset 0 of
// its group.
TEST_F(CustomCharaTest, TheLookPartsRefuseAnExtraContentTextureThatIsNotInstalled) {
  entries.Set(20, 1, 3).partTexture = 4000;
  entries.Set(21, 1, 4).partTexture = 4153;  // 7215 at variant 0
  entries.Set(22, 1, 5).partTexture = S_PARAM_ENTRY::kNoResource;
  LoadEntries();
  ILookParts* parts = GetLookParts();
  ASSERT_NE(parts, nullptr);
  struct Case {
    u16 value;
    i32 second;
    bool available;
  };
  // The sum for part 3 with variant 150 is 4000 + 3062 + 150 = 7212, just below the extra content;
  // variant 153 reaches 7215, its first texture.
  const Case cases[] = {
      {3, 150, true},   // 7212
      {3, 153, false},  // 7215
      {3, -1, true},    // checked without its colour: variant 0
      {4, -1, false},   {4, 1653, true},  // 8868: past the extra content
      {5, 200, true},   // no texture
      {6, 0, false},    // no entry
  };
  for (const Case& c : cases)
    EXPECT_EQ(parts->IsPartTextureAvailable(1, c.value, c.second), c.available) << c.value << " " << c.second;

  SCustomCharaTables tables = GetCustomCharaTables();
  tables.look[0][0] = 11;
  // The fallback part must itself be available: part 3 at variant 0 gives 7062.
  tables.look[0][1] = 3;
  SetCustomCharaTables(tables);
  CCharaLookRecord look{};
  look.bytes[1] = 4;  // kind 1, the first part checked
  // The service pointer is global, so it is put back after the call. The check in between is an
  // EXPECT, which lets the test reach that line even when it fails.
  ILookParts* const saved = g_CampaignServices.lookParts;
  g_CampaignServices.lookParts = parts;
  EXPECT_FALSE(ValidateLookRecord(look));
  g_CampaignServices.lookParts = saved;
  EXPECT_EQ(look.bytes[0], 11) << "preset 0's body";
  EXPECT_EQ(look.bytes[1], 3) << "preset 0's kind 1 part";
}

}  // namespace
