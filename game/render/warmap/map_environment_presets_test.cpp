/*
 * Checks the preset table's defaults, the landing place of each file run, the refusal of unusable
 * files, and the selection and cross-fade rules. The file tests use data whose words name their
 * own file offset, so a misplaced run shows up as a wrong number. The selection is process-wide
 * and survives from one test to the next, so the selection tests first construct a table, which
 * resets it, even though they never read the table.
 */
#include "game/render/warmap/map_environment_presets.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <vector>

#include "game/data/fake_file_source.h"

namespace {

// A preset file whose every 32-bit word holds its own file offset, so each
// table word tells where it came from.
std::vector<u8> OffsetTaggedPresetFile(u32 size = kMapPresetFileSize) {
  // The vector starts zeroed, so when the size is not a multiple of 4 the last one to three bytes
  // stay 0.
  std::vector<u8> file(size);
  for (u32 offset = 0; offset + 4 <= size; offset += 4) std::memcpy(file.data() + offset, &offset, 4);
  return file;
}

// Takes a byte offset from the start of the table, not a word index; the copy avoids reading
// fields through a pointer of another type.
u32 TableWord(const CMapEnvironmentPresets& table, u32 offset) {
  u32 word;
  std::memcpy(&word, reinterpret_cast<const u8*>(&table) + offset, 4);
  return word;
}

TEST(MapEnvironmentPresets, ConstructionDefaults) {
  // Makes the selection differ from its defaults, so the checks below can only pass if the
  // constructor resets it.
  g_mapPresetSelection.currentPreset = 5;
  auto table = std::make_unique<CMapEnvironmentPresets>();
  EXPECT_EQ(g_mapPresetSelection.currentPreset, -1);
  EXPECT_EQ(g_mapPresetSelection.previousPreset, -1);
  EXPECT_FALSE(g_mapPresetSelection.IsBlending());
  // The first and last presets, to catch a default loop that starts late or stops early.
  for (u32 p : {0u, 63u}) {
    EXPECT_EQ(table->mainLights[p].direction0.y, -1.0f);
    EXPECT_EQ(table->extraLights1[p].hemisphereDirection.y, -1.0f);
    EXPECT_EQ(table->atmosphere[p].values[SMapAtmosphere::kLinearNear], 30.0f);
    EXPECT_EQ(table->atmosphere[p].values[SMapAtmosphere::kHeightFar], 3000.0f);
    EXPECT_EQ(table->shadowParams[p][0], 0.004f);
    EXPECT_EQ(table->shadowParams[p][1], 1.0f);
    EXPECT_EQ(table->extraA[p].bytes[0], 0u);
  }
  EXPECT_EQ(table->globalScale[7], 1.0f);
}

TEST(MapEnvironmentPresets, TheFileFillsEachSectionFromItsOwnRun) {
  auto table = std::make_unique<CMapEnvironmentPresets>();
  const std::vector<u8> file = OffsetTaggedPresetFile();
  ASSERT_TRUE(table->LoadFromMemory(file.data(), file.size()));
  struct Run {
    u32 fileOffset, size, tableOffset;
  };
  // Written out again rather than shared with the loader, so a changed offset on either side fails
  // here.
  const Run runs[] = {{0, 8192, 0},          {8192, 8192, 8192},     {16384, 9216, 49664},  {25600, 3072, 58880},
                      {28672, 36864, 72960}, {65536, 512, 49152},    {66048, 1536, 61952},  {67584, 5376, 63488},
                      {72960, 4096, 68864},  {81152, 8192, 16384},   {89344, 8192, 24576},  {97536, 32, 109824},
                      {97568, 16384, 32768}, {113952, 3072, 109856}, {117024, 6144, 112928}};
  u32 covered = 0;
  for (const Run& run : runs) {
    // Overlapping runs would fail too, since one table word cannot hold two file offsets.
    for (u32 k = 0; k < run.size; k += 4) ASSERT_EQ(TableWord(*table, run.tableOffset + k), run.fileOffset + k);
    covered += run.size;
  }
  // With no overlaps, sizes that add up to the whole table leave no gap.
  EXPECT_EQ(covered, sizeof(CMapEnvironmentPresets));  // every table byte comes from the file
  // Typed views land where the sections say.
  EXPECT_EQ(TableWord(*table, 49664), 16384u);
  u32 nearBits;
  std::memcpy(&nearBits, &table->atmosphere[1].values[SMapAtmosphere::kLinearNear], 4);
  // One atmosphere is 144 bytes, so preset 1 starts that far into the run.
  EXPECT_EQ(nearBits, 16384u + 144u);
  u32 calmBits;
  std::memcpy(&calmBits, &table->paramRecords1[0].calmWater.values[0], 4);
  // The run at 28672 holds all three parameter arrays: 64 records of 192 bytes put the second
  // array 12288 bytes in, and the calm water half starts 96 bytes into its record.
  EXPECT_EQ(calmBits, 28672u + 12288u + 96u);
  // The file's unused run (77056-81151) goes nowhere.
  for (u32 offset = 0; offset < sizeof(CMapEnvironmentPresets); offset += 4) {
    const u32 word = TableWord(*table, offset);
    ASSERT_FALSE(word >= 77056 && word < 81152) << offset;
  }
}

TEST(MapEnvironmentPresets, ShortOrMissingFilesAreRefusedAndKeepTheDefaults) {
  CGameDataTestEnvironment env;
  auto table = std::make_unique<CMapEnvironmentPresets>();
  EXPECT_FALSE(table->LoadFile(kMapPresetFileId));  // missing
  // One byte short, the largest size that must still be refused.
  env.source.Set(kMapPresetFileId, OffsetTaggedPresetFile(kMapPresetFileSize - 1));
  EXPECT_FALSE(table->LoadFile(kMapPresetFileId));
  // The size is acceptable here, so only the null pointer can cause the refusal.
  EXPECT_FALSE(table->LoadFromMemory(nullptr, kMapPresetFileSize));
  EXPECT_EQ(table->atmosphere[0].values[SMapAtmosphere::kLinearNear], 30.0f);
  // A refused file must give its heap block back as well.
  EXPECT_EQ(env.fileHeap.CountUsedBlocks(), 0u);

  env.source.Set(kMapPresetFileId, OffsetTaggedPresetFile(kMapPresetFileSize + 16));  // longer is fine
  ASSERT_TRUE(table->LoadFile(kMapPresetFileId));
  // The last run still lands at its usual place; the 16 extra bytes are not copied.
  EXPECT_EQ(TableWord(*table, 112928), 117024u);
  EXPECT_EQ(env.fileHeap.CountUsedBlocks(), 0u);  // the file went back
}

TEST(MapPresetSelection, SelectingChoosesTheIndexAndStartsOrSkipsTheBlend) {
  auto table = std::make_unique<CMapEnvironmentPresets>();
  // The first selection blends a preset with itself.
  SelectMapPreset(2, 5, 1.5f);
  // Group 2 times 16 plus variant 5.
  EXPECT_EQ(g_mapPresetSelection.currentPreset, 37);
  EXPECT_EQ(g_mapPresetSelection.previousPreset, 37);
  EXPECT_TRUE(g_mapPresetSelection.IsBlending());
  EXPECT_EQ(g_mapPresetSelection.blendDuration, 1.5f);

  // Out-of-range parts select 0; a near-zero duration switches at once.
  SelectMapPreset(4, 16, 1.0e-5f);
  EXPECT_EQ(g_mapPresetSelection.currentPreset, 0);
  // The preset that was current before this call, kept even though no blend runs.
  EXPECT_EQ(g_mapPresetSelection.previousPreset, 37);
  EXPECT_FALSE(g_mapPresetSelection.IsBlending());
  EXPECT_EQ(g_mapPresetSelection.blending, 0u);

  SelectMapPreset(3, 15, -2.0f);
  // The highest index: 3 x 16 + 15.
  EXPECT_EQ(g_mapPresetSelection.currentPreset, 63);
  EXPECT_EQ(g_mapPresetSelection.blending, 1u);
  EXPECT_FALSE(g_mapPresetSelection.IsBlending());  // a negative duration never cross-fades
  AdvanceMapPresetBlend(0.0f);  // and the first advance ends it
  EXPECT_EQ(g_mapPresetSelection.blending, 0u);
  EXPECT_EQ(g_mapPresetSelection.blendDuration, 0.0f);
}

TEST(MapPresetSelection, SelectVariantKeepsTheGroupOrTakesTheAppearanceSet) {
  auto table = std::make_unique<CMapEnvironmentPresets>();
  SelectMapPresetVariant(3, 0.0f, 2);
  // No preset is current after the reset, so the group comes from the set passed in: 2 x 16 + 3.
  EXPECT_EQ(g_mapPresetSelection.currentPreset, 35);
  SelectMapPresetVariant(9, 0.0f, 0);
  // Preset 35 lies in group 2, which wins over the set 0 passed in: 2 x 16 + 9.
  EXPECT_EQ(g_mapPresetSelection.currentPreset, 41);
  EXPECT_EQ(g_mapPresetSelection.previousPreset, 35);
}

TEST(MapPresetSelection, AdvanceRunsTheBlendToItsEnd) {
  auto table = std::make_unique<CMapEnvironmentPresets>();
  // An instant switch first, so that the next call blends between two different presets.
  SelectMapPreset(0, 1, 0.0f);
  SelectMapPreset(0, 2, 2.0f);
  AdvanceMapPresetBlend(0.5f);
  EXPECT_TRUE(g_mapPresetSelection.IsBlending());
  // 0.5 of 2 seconds; these steps are exact in binary floating point, so plain equality holds.
  EXPECT_EQ(g_mapPresetSelection.BlendFactor(), 0.25f);
  AdvanceMapPresetBlend(1.0f);
  EXPECT_EQ(g_mapPresetSelection.BlendFactor(), 0.75f);
  AdvanceMapPresetBlend(0.5f);
  EXPECT_FALSE(g_mapPresetSelection.IsBlending());
  // Ending a blend clears its duration but leaves the elapsed time where it stopped.
  EXPECT_EQ(g_mapPresetSelection.blendElapsed, 2.0f);

  SelectMapPreset(0, 3, 1.0f);
  g_mapPresetSelection.blendElapsed = -0.5f;  // outside 0..1 counts as 1
  EXPECT_EQ(g_mapPresetSelection.BlendFactor(), 1.0f);
  StopMapPresetBlend();
  EXPECT_FALSE(g_mapPresetSelection.IsBlending());
  AdvanceMapPresetBlend(1.0f);  // nothing runs
  // The advance returns before adding its second because blending is 0.
  EXPECT_EQ(g_mapPresetSelection.blendElapsed, -0.5f);
}

}  // namespace
