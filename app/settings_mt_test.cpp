// The save worker changes settings while the main thread reads and writes
// them back.
#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "app/settings.h"
#include "platform/registry.h"

namespace {

TEST(SettingsThreads, ChangesFromAWorkerStayConsistent) {
  plat::test::ResetRegistry();
  LoadConfig(1);
  std::atomic<bool> done{false};
  std::thread worker([&] {
    for (u32 i = 0; i < 2000; ++i) {
      SetConfigValue(eCONFIG_BGM_VOLUME, i % 16);
      SetConfigValue(eCONFIG_SAVE_DATA_SLOT, i % 4);
    }
    done = true;
  });
  // A bounded number of saves: a main thread saving until the worker ends
  // would hold the lock so often that the worker crawls (20 s and more
  // under ThreadSanitizer on two cores).
  for (int saves = 0; saves < 200 && !done; ++saves) {
    EXPECT_LT(GetConfigValue(eCONFIG_BGM_VOLUME), 16u);
    SaveConfig();
  }
  worker.join();
  SaveConfig();
  u32 slot = 0;
  ASSERT_TRUE(ReadConfigDword("SaveDataSlot", "System", &slot));
  EXPECT_EQ(slot, GetConfigValue(eCONFIG_SAVE_DATA_SLOT));
  plat::test::ResetRegistry();
  LoadConfig(1);
}

}  // namespace
