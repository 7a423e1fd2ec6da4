// The settings store (app/settings.h) as the save worker and the engine's
// texture sets read it.
#include "app/adapters/settings.h"

#include "app/settings.h"

namespace {

// The save worker's way to setting 20; each call takes the store's lock.
class CSaveSettings final : public ISaveSettings {
 public:
  u32 GetSaveDataSlot() override { return GetConfigValue(eCONFIG_SAVE_DATA_SLOT); }
  void StoreSaveDataSlot(u32 slot) override {
    SetConfigValue(eCONFIG_SAVE_DATA_SLOT, slot);
    SaveConfig();
  }
};

CSaveSettings g_saveSettings;

}  // namespace

namespace adapters {

ISaveSettings* SaveSettings() { return &g_saveSettings; }

u32 TexFilterSetting() { return GetConfigValue(eCONFIG_TEX_FILTER); }

}  // namespace adapters
