/*
 * Passes the options screens' requests to the host, looked up again through Host() on each call,
 * so a host that is set or removed later takes effect at once. The getters and the plain setters
 * forward one call, while StoreSync compares before it writes and ApplyVolumes gathers the levels
 * from g_GameOptions first.
 */
#include "game/menu/options/options_host.h"

#include "game/data/game_options.h"

namespace optionhost {

namespace {

constexpr f64 kThirtyHertz = 30.000011;
constexpr u32 kFrameMode60 = 1, kFrameMode30 = 2;

IOptionsHost* Host() { return g_CampaignServices.options; }

}  // namespace

u32 GetConfig(u32 index) { return Host() ? Host()->GetConfigValue(index) : 0; }

void SetConfig(u32 index, u32 value) {
  if (Host()) Host()->SetConfigValue(index, value);
}

void SaveConfig() {
  if (Host()) Host()->SaveConfig();
}

void ApplyQualityPreset(u32 preset) {
  if (Host()) Host()->ApplyQualityPreset(preset);
}

void SetMediumQualityDefaults() {
  if (Host()) Host()->SetMediumQualityDefaults();
}

void RefreshDisplayModes() {
  if (Host()) Host()->RefreshDisplayModes();
}

bool IsResolutionAvailable(u32 row) { return Host() && Host()->IsResolutionAvailable(row); }

bool ApplyDisplayMode(u32 flag) { return Host() && Host()->ApplyDisplayMode(flag); }

void StoreSync(u32 on, bool changed) {
  IOptionsHost* host = Host();
  if (!host) return;
  if (changed && host->GetSyncWord() != on) {
    host->SetSyncCompanionWord(-1);
    host->SetSyncWord(on);
    host->SetPresentSync(on);
  }
  const f64 rate = host->GetRefreshRate();
  // With Vsync stored on, a rate of 29.97 gives the 30 mode, while 59.94 or 0 gives the 60 mode.
  const bool thirty = host->GetConfigValue(kOptionSettingVsync) != 0 && rate > 0.0 && rate <= kThirtyHertz;
  const u32 mode = thirty ? kFrameMode30 : kFrameMode60;
  // An unchanged mode ends here, so the word after it keeps its value.
  if (host->GetFrameMode() == mode) return;
  host->SetFrameMode(mode);
  host->SetFrameModeFollowingWord(-1);
}

void ApplyVolumes() {
  if (!Host()) return;
  u32 levels[CGameOptions::kVolumeCount];
  for (u32 i = 0; i < CGameOptions::kVolumeCount; ++i) levels[i] = g_GameOptions.m_volumes[i];
  Host()->ApplyVolumes(levels);
}

}  // namespace optionhost
