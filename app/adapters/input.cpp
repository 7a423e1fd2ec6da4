// The pads and the input mapper (app) as the main loop, the UI, the options
// and the cameras read them.
#include "app/adapters/input.h"

#include <iterator>

#include "app/app_window.h"
#include "app/display_device.h"
#include "game/session/flow_state_manager.h"
#include "app/input_mapper.h"
#include "app/pad_input.h"
#include "app/settings.h"
#include "game/audio/sound_system.h"
#include "game/battle/state/battle_state.h"

namespace {

// Pads, then the keyboard mapping.
class CFrameInput final : public IFrameInput {
 public:
  // The leading :: picks the global function; without it the method would call itself without end.
  // The same holds for the other forwarders here that share a global's name and parameters.
  void UpdatePads() override { ::UpdatePads(); }
  void MapInput(f32 frameMode) override {
    if (g_pInputMapper) g_pInputMapper->Update(frameMode);
  }
};


// Covers players 0 and 1 only: for a higher index a read gives an empty pad and a vibration
// request is dropped.
class CUiInput final : public IUiInput {
 public:
  S_UI_PAD GetPad(u32 player) override {
    if (player >= 2) return {};
    const PadInput& pad = g_PadInput[player];
    // The values are matched by position, so their order must follow the members of S_UI_PAD. The
    // sticks come from `stick`, whereas the camera functions at the end of the file read
    // `rawStick`.
    return {pad.held, pad.pressed, pad.repeat, {pad.stick[0], pad.stick[1], pad.stick[2], pad.stick[3]}};
  }
  void SetPadVibration(u32 player, u32 motor, u32 frames, f32 strength) override {
    if (player < 2) ::SetPadVibration(&g_PadInput[player], motor, frames, strength);
  }
};

// The options reach the input mapper (player 1's key table), the pads,
// game sound's volumes and the running battle world's control mapping. The
// options screens edit the registry settings, switch the
// display through the window (its resolution list, its display set-up) and
// set the main loop's sync and frame-mode words and the device's present
// interval.
class COptionsHost final : public IOptionsHost {
 public:
  static constexpr u32 kPlayerTable = 1;

  // Answers false and leaves `keys` untouched while there is no mapper or no table, so a caller
  // must check the result before using the codes.
  bool GetKeyCodes(u8 (&keys)[kMappedKeyCount]) override {
    const u32* table = g_pInputMapper ? g_pInputMapper->GetKeyTable(kPlayerTable) : nullptr;
    if (!table) return false;
    // The table holds 32-bit words and the options hold bytes: only the low 8 bits survive, so
    // 0x141 would come out as 0x41.
    for (u32 row = 0; row < kMappedKeyCount; ++row) keys[row] = static_cast<u8>(table[row]);
    return true;
  }
  void SetKeyCodes(const u8 (&keys)[kMappedKeyCount]) override {
    // Without a mapper or a table the new keys are dropped, and the caller is not told.
    if (g_pInputMapper && g_pInputMapper->GetKeyTable(kPlayerTable)) g_pInputMapper->LoadKeyTable(keys);
  }
  void GetDefaultKeyCodes(u8 (&keys)[kMappedKeyCount]) override {
    // The defaults do not go through the mapper object, so they can be had before it exists.
    for (u32 row = 0; row < kMappedKeyCount; ++row) keys[row] = GetDefaultKey(kPlayerTable, row);
  }
  void SetPadSetting(u32 player, u32 value) override {
    if (player < std::size(g_PadInput)) g_PadInput[player].playerOption = value;
  }
  void ApplyVolumes(const u32 (&volumes)[4]) override { ApplyVolumeLevels(volumes); }
  void RefreshControlMapping() override { ::RefreshControlMapping(); }

  u32 GetConfigValue(u32 index) override { return ::GetConfigValue(index); }
  void SetConfigValue(u32 index, u32 value) override { ::SetConfigValue(index, value); }
  void SaveConfig() override { ::SaveConfig(); }
  void ApplyQualityPreset(u32 preset) override { ::ApplyQualityPreset(preset); }
  void SetMediumQualityDefaults() override { ::SetMediumQualityDefaults(); }

  void RefreshDisplayModes() override { g_AppWindow.RefreshResolutionList(); }
  bool IsResolutionAvailable(u32 row) override {
    // The range test must come first, since it keeps a row past the list from being read. Such a
    // row simply counts as not available.
    return row < std::size(g_AppWindow.m_resolutions) && g_AppWindow.m_resolutions[row].available != 0;
  }
  bool ApplyDisplayMode(u32 flag) override { return g_AppWindow.ApplyDisplaySettings(flag); }
  // A rate of 0 means there is no display device, so it must not be used as a divisor unchecked.
  f64 GetRefreshRate() override { return g_pDisplayDevice ? g_pDisplayDevice->GetRefreshRate() : 0.0; }
  void SetPresentSync(u32 interval) override {
    if (g_pDisplayDevice) g_pDisplayDevice->SetPresentInterval(interval);
  }

  // The sync word lives in the flow-state manager, while SetPresentSync goes to the display
  // device. Neither method here calls the other, so setting one does not pass the value on to the
  // other.
  u32 GetSyncWord() override { return g_FlowStateManager.GetVsyncOn(); }
  void SetSyncWord(u32 on) override { g_FlowStateManager.SetVsyncOn(on); }
  void SetSyncCompanionWord(i32 word) override { g_FlowStateManager.SetVsyncChangeWord(word); }
  u32 GetFrameMode() override { return g_FlowStateManager.GetFrameMode(); }
  void SetFrameMode(u32 mode) override { g_FlowStateManager.SetFrameMode(mode); }
  void SetFrameModeFollowingWord(i32 word) override { g_FlowStateManager.SetFrameModeChangeWord(word); }
};
// GetKeyCodes and GetDefaultKeyCodes walk kMappedKeyCount rows, and the table pointer carries no
// length. A shorter table would be read past its end.
static_assert(kMappedKeyCount == kKeyTableRows);
static_assert(kOptionSettingCount == eCONFIG_COUNT && kResolutionRowCount == kResolutionCount);
// GetConfigValue and SetConfigValue pass the index on unchanged, so both lists must number the
// settings alike. Equal counts would not notice two settings that swapped places, and a screen
// would then edit the wrong one.
static_assert(kOptionSettingWindowMode == eCONFIG_WINDOW_MODE && kOptionSettingResolution == eCONFIG_RESOLUTION &&
              kOptionSettingVsync == eCONFIG_VSYNC && kOptionSettingMovieMode == eCONFIG_MOVIE_MODE &&
              kOptionSettingQualityPreset == eCONFIG_QUALITY_PRESET && kOptionSettingCrowdDensity == eCONFIG_CROWD_DENSITY &&
              kOptionSettingTexFilter == eCONFIG_TEX_FILTER && kOptionSettingParticlesQuality == eCONFIG_PARTICLES_QUALITY &&
              kOptionSettingEnvQuality == eCONFIG_ENV_QUALITY && kOptionSettingReflection == eCONFIG_REFLECTION &&
              kOptionSettingShadows == eCONFIG_SHADOWS && kOptionSettingGrassQuality == eCONFIG_GRASS_QUALITY &&
              kOptionSettingLightShaft == eCONFIG_LIGHT_SHAFT && kOptionSettingDof == eCONFIG_DOF &&
              kOptionSettingRadialBlur == eCONFIG_RADIAL_BLUR && kOptionSettingAntiAlias == eCONFIG_ANTI_ALIAS &&
              kOptionSettingAo == eCONFIG_AO,
              "the options screens name the settings by the table's indices");

// GetKeyCode hands its slot straight to GetKeySlotCode, with no range test or conversion between
// the two numberings.
static_assert(kKeySlots == kKeySlotCount, "the key names and the key assignment share one key table");

class CInputKeyTable final : public IInputKeyTable {
 public:
  u8 GetKeyCode(u32 slot) override { return static_cast<u8>(GetKeySlotCode(slot)); }
};

// These objects live as long as the program and the functions below give out their addresses, so
// callers must not delete them. They add no data members of their own: answers are read from the
// globals at each call.
CFrameInput g_input;
CUiInput g_uiInput;
COptionsHost g_options;
CInputKeyTable g_keyTable;

}  // namespace

namespace adapters {

IFrameInput* FrameInput() { return &g_input; }
IUiInput* UiInput() { return &g_uiInput; }
IOptionsHost* OptionsHost() { return &g_options; }
IInputKeyTable* InputKeyTable() { return &g_keyTable; }

// Battle cameras turn by their player's right stick, dead zone their own.
orgl::S_FLOAT_VECTOR2 CameraStick(u32 slot) {
  // A slot of 2 or more falls back to pad 0, so slot 5 turns with the first player's stick. GetPad
  // differs here, as it answers such an index with an empty pad.
  const PadInput& pad = g_PadInput[slot < 2 ? slot : 0];
  return orgl::S_FLOAT_VECTOR2{pad.rawStick[kStickRightX], pad.rawStick[kStickRightY]};
}

// The war map's camera and icon cursor read pad 0's sticks without dead zone.
orgl::S_FLOAT_VECTOR4 MapPadSticks() {
  const PadInput& pad = g_PadInput[0];
  // Left stick in the first two components, right stick in the last two, X before Y in each pair.
  return orgl::S_FLOAT_VECTOR4{pad.rawStick[kStickLeftX], pad.rawStick[kStickLeftY], pad.rawStick[kStickRightX],
                               pad.rawStick[kStickRightY]};
}

}  // namespace adapters
