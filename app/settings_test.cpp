/*
 * Checks the settings against a registry that the fixture empties before and after each test. The
 * settings store outlives a single test, so the fixture also reloads it each time. The tests put
 * raw values in the registry or call SetConfigValue, then read the outcome through the getters.
 * The last test follows one setting into the graphics code, which sees it only while the services
 * are connected.
 */
#include "app/settings.h"

#include <gtest/gtest.h>

#include "app/app_window.h"
#include "app/composition_root.h"
#include "engine/gfx/texture_set.h"
#include "platform/registry.h"

namespace {

class Settings : public ::testing::Test {
 protected:
  void SetUp() override {
    plat::test::ResetRegistry();
    // With the registry empty, flag 1 returns every setting to its default. Flag 0 would leave
    // WindowMode and Resolution as the previous test set them.
    LoadConfig(1);
    g_AppWindow.m_fullScreen = 0;
  }
  void TearDown() override {
    plat::test::ResetRegistry();
    LoadConfig(1);
  }

  // Writes to the registry directly because WriteConfigDword can store only 4-byte DWORDs, and the
  // tests need wrong types and sizes. A failed ASSERT here ends only this helper; the calling test
  // goes on.
  static void Store(const char* group, const char* name, plat::DWORD type, const void* data, plat::DWORD size) {
    plat::HKEY key = nullptr;
    const std::string path = std::string("Software\\Vandrel\\Talvaren\\") + group;
    ASSERT_EQ(plat::RegCreateKeyExA(plat::HKEY_CURRENT_USER, path.c_str(), plat::KEY_ALL_ACCESS, &key, nullptr), 0);
    ASSERT_EQ(plat::RegSetValueExA(key, name, type, static_cast<const u8*>(data), size), 0);
    plat::RegCloseKey(key);
  }
  static void StoreDword(const char* group, const char* name, u32 value) {
    Store(group, name, plat::REG_DWORD, &value, 4);
  }
};

TEST_F(Settings, TableDefaultsAndChoiceCounts) {
  for (u32 i = 0; i < eCONFIG_COUNT; ++i) {
    EXPECT_EQ(GetConfigValue(i), kConfigTable[i].defaultValue) << kConfigTable[i].valueName;
    EXPECT_LT(kConfigTable[i].defaultValue, kConfigTable[i].choiceCount);
  }
  EXPECT_STREQ(kConfigTable[eCONFIG_SAVE_DATA_SLOT].valueName, "SaveDataSlot");
  EXPECT_STREQ(kConfigGroupNames[kConfigTable[eCONFIG_VOICE_VOLUME].group], "Sound Settings");
  EXPECT_STREQ(kConfigGroupNames[kConfigTable[eCONFIG_AO].group], "Graphics Settings");
  EXPECT_STREQ(kConfigGroupNames[kConfigTable[eCONFIG_SAVE_DATA_SLOT].group], "System");
}

TEST_F(Settings, StoredValuesAreKeptOnlyWhenValid) {
  StoreDword("Graphics Settings", "Resolution", 15);  // one past the last row
  StoreDword("Graphics Settings", "Shadows", 3);      // four choices: valid
  StoreDword("Sound Settings", "BgmVolume", 4);
  const u32 two = 2;
  Store("Sound Settings", "SeVolume", plat::REG_BINARY, &two, 4);  // wrong type
  Store("Sound Settings", "VoiceVolume", plat::REG_DWORD, &two, 2);  // wrong size
  const u64 wide = 2;
  Store("System", "SaveDataSlot", plat::REG_DWORD, &wide, 8);  // wrong size
  LoadConfig(1);
  // 15 is not below the 15 choices, so the default 9 is used; the value is not clamped to 14.
  EXPECT_EQ(GetConfigValue(eCONFIG_RESOLUTION), 9u);
  EXPECT_EQ(GetConfigValue(eCONFIG_SHADOWS), 3u);
  EXPECT_EQ(GetConfigValue(eCONFIG_BGM_VOLUME), 4u);
  // The stored bytes hold 2, which is a valid volume, so 15 here shows that the type alone was
  // enough to refuse it.
  EXPECT_EQ(GetConfigValue(eCONFIG_SE_VOLUME), 15u);
  EXPECT_EQ(GetConfigValue(eCONFIG_VOICE_VOLUME), 15u);
  EXPECT_EQ(GetConfigValue(eCONFIG_SAVE_DATA_SLOT), 0u);

  // The defaults that replaced them are written back.
  SaveConfig();
  u32 v = 0;
  ASSERT_TRUE(ReadConfigDword("Resolution", "Graphics Settings", &v));
  EXPECT_EQ(v, 9u);
  ASSERT_TRUE(ReadConfigDword("SeVolume", "Sound Settings", &v));
  EXPECT_EQ(v, 15u);
  ASSERT_TRUE(ReadConfigDword("SaveDataSlot", "System", &v));
  EXPECT_EQ(v, 0u);
  EXPECT_FALSE(ReadConfigDword("NoSuchValue", "System", &v));
  // Here the key itself is missing, so the read fails at opening; above, the key exists and only
  // the value is missing.
  EXPECT_FALSE(ReadConfigDword("BgmVolume", "No Such Group", &v));
}

TEST_F(Settings, LoadWithFlagZeroKeepsTheDisplaySettings) {
  // Memory and registry differ on purpose, and the stored Vsync 0 differs from its default 1, so
  // each check shows which source won.
  SetConfigValue(eCONFIG_WINDOW_MODE, 0);
  SetConfigValue(eCONFIG_RESOLUTION, 3);
  StoreDword("Graphics Settings", "WindowMode", 1);
  StoreDword("Graphics Settings", "Resolution", 12);
  StoreDword("Graphics Settings", "Vsync", 0);
  LoadConfig(0);
  EXPECT_EQ(GetConfigValue(eCONFIG_WINDOW_MODE), 0u);
  EXPECT_EQ(GetConfigValue(eCONFIG_RESOLUTION), 3u);
  EXPECT_EQ(GetConfigValue(eCONFIG_VSYNC), 0u);
  LoadConfig(1);
  EXPECT_EQ(GetConfigValue(eCONFIG_RESOLUTION), 12u);
}

TEST_F(Settings, OutOfRangeSetsAndIndicesAreRefused) {
  // Vsync accepts 0 to 2, so 3 is ignored and the default 1 stays.
  SetConfigValue(eCONFIG_VSYNC, 3);
  EXPECT_EQ(GetConfigValue(eCONFIG_VSYNC), 1u);
  SetConfigValue(eCONFIG_VSYNC, 2);
  EXPECT_EQ(GetConfigValue(eCONFIG_VSYNC), 2u);
  EXPECT_TRUE(IsVsyncOn());
  SetConfigValue(eCONFIG_VSYNC, 0);
  EXPECT_FALSE(IsVsyncOn());
  // 21 is eCONFIG_COUNT, the first index past the table.
  SetConfigValue(21, 0);
  EXPECT_EQ(GetConfigValue(21), 0u);
  EXPECT_EQ(GetConfigValue(0xFFFFFFFF), 0u);
}

TEST_F(Settings, AspectClasses) {
  struct Case {
    u32 w, h, cls;
  } cases[] = {{1920, 1080, 0}, {1024, 768, 1}, {1280, 1024, 2}, {1280, 768, 3},
               {1680, 1050, 4}, {1366, 768, 0}, {0, 0, 0}};
  // The last two cases both give 0 by different ways: 1366x768 matches no ratio, while 0x0 passes
  // the first test as 0 == 0.
  for (const auto& c : cases) EXPECT_EQ(ClassifyAspectRatio(c.w, c.h), c.cls) << c.w << "x" << c.h;
}

TEST_F(Settings, QualityPresets) {
  const u32 expected[3][13] = {
      {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0},
      {1, 0, 1, 1, 0, 1, 1, 0, 0, 0, 0, 0, 0},
      {2, 2, 2, 2, 1, 2, 2, 1, 1, 1, 1, 1, 1},
  };
  for (u32 p = 0; p < 3; ++p) {
    ApplyQualityPreset(p);
    for (u32 i = 0; i < 13; ++i) EXPECT_EQ(GetConfigValue(eCONFIG_QUALITY_PRESET + i), expected[p][i]) << p << "/" << i;
  }
  ApplyQualityPreset(3);  // custom: only the preset itself changes
  EXPECT_EQ(GetConfigValue(eCONFIG_QUALITY_PRESET), 3u);
  // Starts at 1 because index 0 now holds 3. The other twelve must still hold the values of preset
  // 2, the last one the loop applied.
  for (u32 i = 1; i < 13; ++i) EXPECT_EQ(GetConfigValue(eCONFIG_QUALITY_PRESET + i), expected[2][i]);
  ApplyQualityPreset(4);
  EXPECT_EQ(GetConfigValue(eCONFIG_QUALITY_PRESET), 3u);
  SetMediumQualityDefaults();
  for (u32 i = 0; i < 13; ++i) EXPECT_EQ(GetConfigValue(eCONFIG_QUALITY_PRESET + i), expected[1][i]);
}

TEST_F(Settings, ResolutionRowsAndRenderHeight) {
  // Row 6 has two different heights, 720 and 1024, so the checks can tell which one was picked; in
  // row 3 both are 720.
  SetConfigValue(eCONFIG_RESOLUTION, 6);
  EXPECT_EQ(GetResolutionWidth(), 1280u);
  EXPECT_EQ(GetResolutionDisplayHeight(), 1024u);
  EXPECT_EQ(GetRenderHeight(), 720u);
  g_AppWindow.m_fullScreen = 1;
  EXPECT_EQ(GetRenderHeight(), 1024u);
  g_AppWindow.m_fullScreen = 0;
  EXPECT_EQ(GetResolutionWidthAt(14), 3840u);
  EXPECT_EQ(GetResolutionDisplayHeightAt(11), 1536u);
  // Row 15 is one past the end, so row 0 answers with 640.
  EXPECT_EQ(GetResolutionWidthAt(15), 640u);
}

// The graphics device's texture-set loads read the live setting once the
// composition root has connected it.
TEST_F(Settings, TextureSetsReadTheLiveFilterSetting) {
  orgl::SetTexFilterQuery(nullptr);
  EXPECT_EQ(orgl::GetTexFilter(), 1u);  // the default until the root connects the settings
  LoadConfig(1);
  ConnectServices();
  SetConfigValue(eCONFIG_TEX_FILTER, 0);
  EXPECT_EQ(orgl::GetTexFilter(), 0u);
  SetConfigValue(eCONFIG_TEX_FILTER, 2);
  EXPECT_EQ(orgl::GetTexFilter(), 2u);
  DisconnectServices();
  // The setting still holds 2, so 1 shows that the graphics code no longer reads it and is back on
  // its own default.
  EXPECT_EQ(orgl::GetTexFilter(), 1u);
}

}  // namespace
