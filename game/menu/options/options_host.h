#pragma once
// The options screens' calls into the settings, the display and the main
// loop, all through game data's options host (g_CampaignServices.options).
// Without a host every setting reads 0, nothing is stored or saved, no
// resolution is available, a display switch fails and the loop's words read
// their start values (sync on, 60 frames a second).
#include "game/data/campaign_services.h"

namespace optionhost {

[[nodiscard]] u32 GetConfig(u32 index);
void SetConfig(u32 index, u32 value);
void SaveConfig();
void ApplyQualityPreset(u32 preset);
void SetMediumQualityDefaults();
void RefreshDisplayModes();
[[nodiscard]] bool IsResolutionAvailable(u32 row);
[[nodiscard]] bool ApplyDisplayMode(u32 flag);
// Stores the vertical-sync choice in the main loop when it differs from the
// sync word (the companion word -1, the device's present interval), then
// the frame mode: 30 frames a second while "Vsync" is stored on and the
// display refreshes at 30.000011 Hz or less (an unknown rate counts as 60
// Hz, as at start-up), else 60; a changed frame mode sets the word after it
// to -1.
void StoreSync(u32 on, bool changed);
// The four volumes of the options block to game sound.
void ApplyVolumes();

// A value read back from the registry or the options block as a cursor over
// `count` choices: clamped to the last choice.
constexpr u32 ClampChoice(u32 value, u32 count) { return count == 0 ? 0 : value < count ? value : count - 1; }
// A byte shown as 1 - byte over two choices: 1 for 0, 0 for anything else.
constexpr u32 InvertedChoice(u32 byte) { return byte == 0 ? 1 : 0; }

}  // namespace optionhost
