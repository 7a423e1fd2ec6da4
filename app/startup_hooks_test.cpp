#include "app/startup_hooks.h"

#include <gtest/gtest.h>

#include "app/settings.h"
#include "game/data/save_data_manager.h"
#include "game/data/save_services.h"
#include "platform/registry.h"

namespace {

// The progress-data step hands the save worker the settings store: a slot it
// stores reaches the registry at once, and an out-of-range one is refused.
TEST(StartupHooks, ProgressDataGivesTheSaveWorkerTheSettingsStore) {
  plat::test::ResetRegistry();
  LoadConfig(1);
  const S_STARTUP_HOOKS hooks = DefaultStartupHooks();
  ASSERT_TRUE(hooks.progressData.create());
  ISaveSettings* settings = g_SaveServices.settings;
  ASSERT_NE(settings, nullptr);
  settings->StoreSaveDataSlot(3);
  EXPECT_EQ(GetConfigValue(eCONFIG_SAVE_DATA_SLOT), 3u);
  EXPECT_EQ(settings->GetSaveDataSlot(), 3u);
  u32 stored = 0;
  ASSERT_TRUE(ReadConfigDword("SaveDataSlot", "System", &stored));
  EXPECT_EQ(stored, 3u);
  settings->StoreSaveDataSlot(4);
  EXPECT_EQ(GetConfigValue(eCONFIG_SAVE_DATA_SLOT), 3u);

  hooks.progressData.destroy();
  EXPECT_EQ(g_SaveServices.settings, nullptr);
  plat::test::ResetRegistry();
  LoadConfig(1);
}

}  // namespace
