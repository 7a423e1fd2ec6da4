/*
 * Keeps the settings as small choice numbers in one process-wide store and moves them between it
 * and the registry. The store starts from the defaults in kConfigTable; LoadConfig replaces them
 * with valid registry values, and SetConfigValue and the presets change them in memory only, until
 * SaveConfig writes them out. The table's choice count is the range test on these paths. The
 * resolution getters turn the stored row number into sizes.
 */
#include "app/settings.h"

#include <atomic>
#include <cstdio>

#include "app/app_window.h"
#include "platform/registry.h"
#include "platform/sync.h"

// Indexed by eCONFIG, so the rows must stay in the enum's order. The numbers are default, choice
// count and group: Resolution starts at row 9 and accepts 0 to 14, so its count has to match
// kResolutionCount.
const S_CONFIG_ENTRY kConfigTable[eCONFIG_COUNT] = {
    {"BgmVolume", 15, 16, 0},       {"SeVolume", 15, 16, 0},        {"VoiceVolume", 15, 16, 0},
    {"WindowMode", 1, 2, 1},        {"Resolution", 9, 15, 1},       {"Vsync", 1, 3, 1},
    {"MovieMode", 0, 2, 1},         {"QualityPreset", 1, 4, 1},     {"CrowdDensity", 0, 3, 1},
    {"TexFilter", 1, 3, 1},         {"ParticlesQuality", 1, 3, 1},  {"EnvQuality", 0, 2, 1},
    {"Reflection", 1, 3, 1},        {"Shadows", 1, 4, 1},           {"GrassQuality", 0, 2, 1},
    {"LightShaft", 0, 2, 1},        {"DOF", 0, 2, 1},               {"RadialBlur", 0, 2, 1},
    {"AntiAlias", 0, 2, 1},         {"AO", 0, 2, 1},                {"SaveDataSlot", 0, 4, 2},
};

const char* const kConfigGroupNames[3] = {"Sound Settings", "Graphics Settings", "System"};

// The registry holds row numbers, so inserting or reordering rows changes what a saved setting
// selects.
const S_RESOLUTION kResolutionTable[kResolutionCount] = {
    {640, 360, 480},    {800, 450, 600},    {1024, 576, 768},   {1280, 720, 720},   {1280, 720, 768},
    {1280, 720, 960},   {1280, 720, 1024},  {1600, 900, 900},   {1600, 900, 1200},  {1920, 1080, 1080},
    {1920, 1080, 1200}, {2048, 1152, 1536}, {2560, 1440, 1440}, {2560, 1440, 1600}, {3840, 2160, 2160},
};

namespace {

// Settings 7-19 of presets 0-2.
constexpr u32 kPresetFirst = eCONFIG_QUALITY_PRESET;
constexpr u32 kPresetCount = eCONFIG_AO - eCONFIG_QUALITY_PRESET + 1;
// Column 0 is QualityPreset itself. Each number must be below its setting's choice count, or
// SetConfigValue ignores it.
constexpr u32 kPresets[3][kPresetCount] = {
    {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0},
    {1, 0, 1, 1, 0, 1, 1, 0, 0, 0, 0, 0, 0},
    {2, 2, 2, 2, 1, 2, 2, 1, 1, 1, 1, 1, 1},
};

// The values are written by the main thread and by the save worker; the
// writers take the lock among themselves. Each value is one word read
// without it: the screen size is read at every glyph and sprite.
struct ConfigStore {
  plat::CRITICAL_SECTION lock;
  std::atomic<u32> values[eCONFIG_COUNT];
  // Starting from the defaults lets a read before the first LoadConfig give a valid choice.
  // Relaxed order is enough because no setting signals that other data is ready.
  ConfigStore() {
    plat::InitializeCriticalSection(&lock);
    for (u32 i = 0; i < eCONFIG_COUNT; ++i) values[i].store(kConfigTable[i].defaultValue, std::memory_order_relaxed);
  }
};

ConfigStore& Store() {
  static ConfigStore* store = new ConfigStore();  // lives through static teardown
  return *store;
}

// snprintf returns the length it needed, so 261 or more means a cut-off path, which is refused
// because it would name a different key.
bool KeyPath(const char* groupName, char (&path)[261]) {
  const int n = std::snprintf(path, sizeof path, "Software\\%s\\%s\\%s", "Vandrel", "Talvaren", groupName);
  return n > 0 && n < static_cast<int>(sizeof path);
}

const S_RESOLUTION& Row(u32 row) { return kResolutionTable[row < kResolutionCount ? row : 0]; }

u32 CurrentRow() { return GetConfigValue(eCONFIG_RESOLUTION); }

}  // namespace

bool ReadConfigDword(const char* valueName, const char* groupName, u32* out) {
  char path[261];
  if (!KeyPath(groupName, path)) return false;
  plat::HKEY key = nullptr;
  if (plat::RegOpenKeyExA(plat::HKEY_CURRENT_USER, path, plat::KEY_READ, &key) != 0) return false;
  u32 value = 0;
  plat::DWORD type = 0, size = sizeof value;
  // The size goes in as the room available and comes back as the stored length, so a 2-byte
  // REG_DWORD fails the test below. On failure the caller's value is left untouched.
  const plat::LONG rc = plat::RegQueryValueExA(key, valueName, &type, reinterpret_cast<u8*>(&value), &size);
  plat::RegCloseKey(key);
  if (rc != 0 || type != plat::REG_DWORD || size != sizeof value) return false;
  *out = value;
  return true;
}

bool WriteConfigDword(const char* valueName, const char* groupName, u32 value) {
  char path[261];
  if (!KeyPath(groupName, path)) return false;
  plat::HKEY key = nullptr;
  plat::DWORD disposition = 0;
  if (plat::RegCreateKeyExA(plat::HKEY_CURRENT_USER, path, plat::KEY_ALL_ACCESS, &key, &disposition) != 0) {
    return false;
  }
  bool ok = disposition == plat::REG_CREATED_NEW_KEY || disposition == plat::REG_OPENED_EXISTING_KEY;
  if (ok) {
    ok = plat::RegSetValueExA(key, valueName, plat::REG_DWORD, reinterpret_cast<const u8*>(&value), sizeof value) ==
         0;
  }
  plat::RegCloseKey(key);
  return ok;
}

void LoadConfig(u32 flag) {
  ConfigStore& s = Store();
  // The lock is held for the whole pass, so a SetConfigValue on another thread lands before or
  // after the load, not in its middle.
  plat::CriticalSectionLock lock(&s.lock);
  for (u32 i = 0; i < eCONFIG_COUNT; ++i) {
    if (flag == 0 && (i == eCONFIG_WINDOW_MODE || i == eCONFIG_RESOLUTION)) continue;
    const S_CONFIG_ENTRY& e = kConfigTable[i];
    u32 value = 0;
    if (!ReadConfigDword(e.valueName, kConfigGroupNames[e.group], &value) || value >= e.choiceCount) {
      value = e.defaultValue;
    }
    s.values[i].store(value, std::memory_order_relaxed);
  }
}

void SaveConfig() {
  ConfigStore& s = Store();
  plat::CriticalSectionLock lock(&s.lock);
  for (u32 i = 0; i < eCONFIG_COUNT; ++i) {
    const S_CONFIG_ENTRY& e = kConfigTable[i];
    // A failed write is left for the next save.
    const u32 value = s.values[i].load(std::memory_order_relaxed);
    if (value < e.choiceCount) WriteConfigDword(e.valueName, kConfigGroupNames[e.group], value);
  }
}

u32 GetConfigValue(u32 index) {
  if (index >= eCONFIG_COUNT) return 0;
  const u32 value = Store().values[index].load(std::memory_order_relaxed);
  return value < kConfigTable[index].choiceCount ? value : 0;
}

void SetConfigValue(u32 index, u32 value) {
  if (index >= eCONFIG_COUNT || value >= kConfigTable[index].choiceCount) return;
  ConfigStore& s = Store();
  plat::CriticalSectionLock lock(&s.lock);
  s.values[index].store(value, std::memory_order_relaxed);
}

void ApplyQualityPreset(u32 preset) {
  // Preset 3 has no row in kPresets, so it must be dealt with before the table is indexed.
  if (preset == 3) {
    SetConfigValue(eCONFIG_QUALITY_PRESET, 3);
    return;
  }
  if (preset > 2) return;
  // Column i goes to setting 7 + i: for preset 2, i = 6 stores 2 in setting 13, Shadows.
  for (u32 i = 0; i < kPresetCount; ++i) SetConfigValue(kPresetFirst + i, kPresets[preset][i]);
}

void SetMediumQualityDefaults() { ApplyQualityPreset(1); }

u32 GetResolutionWidth() { return Row(CurrentRow()).width; }
u32 GetResolutionDisplayHeight() { return Row(CurrentRow()).displayHeight; }
// Follows the window's own flag, not the WindowMode setting. Row 6 gives 1024 in full screen and
// 720 otherwise.
u32 GetRenderHeight() { return g_AppWindow.m_fullScreen ? GetResolutionDisplayHeight() : Row(CurrentRow()).height; }
u32 GetResolutionWidthAt(u32 row) { return Row(row).width; }
u32 GetResolutionHeightAt(u32 row) { return Row(row).height; }
u32 GetResolutionDisplayHeightAt(u32 row) { return Row(row).displayHeight; }

bool IsVsyncOn() {
  const u32 v = GetConfigValue(eCONFIG_VSYNC);
  return v == 1 || v == 2;
}

u32 ClassifyAspectRatio(u32 width, u32 height) {
  // Cross-multiplying keeps the tests exact, and 64 bits keep the products from overflowing. For
  // 1366x768 the first test compares 12294 with 12288, so it fails, as do the others, and the
  // final 0 answers.
  const u64 w = width, h = height;
  if (w * 9 == h * 16) return 0;
  if (w * 3 == h * 4) return 1;
  if (w * 4 == h * 5) return 2;
  if (w * 9 == h * 15) return 3;
  if (w * 10 == h * 16) return 4;
  return 0;
}
