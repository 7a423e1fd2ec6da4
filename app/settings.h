#pragma once
// The 21 registry settings with their defaults, choice counts and groups,
// the quality presets, the resolution table with its lookups, the aspect
// classes, the vertical-sync test and the texture-filter rule.
#include "platform/types.h"

enum eCONFIG : u32 {
  eCONFIG_BGM_VOLUME,
  eCONFIG_SE_VOLUME,
  eCONFIG_VOICE_VOLUME,
  eCONFIG_WINDOW_MODE,  // 1 windowed, 0 full screen
  eCONFIG_RESOLUTION,   // row of the resolution table
  eCONFIG_VSYNC,
  eCONFIG_MOVIE_MODE,
  eCONFIG_QUALITY_PRESET,
  eCONFIG_CROWD_DENSITY,
  eCONFIG_TEX_FILTER,
  eCONFIG_PARTICLES_QUALITY,
  eCONFIG_ENV_QUALITY,
  eCONFIG_REFLECTION,
  eCONFIG_SHADOWS,
  eCONFIG_GRASS_QUALITY,
  eCONFIG_LIGHT_SHAFT,
  eCONFIG_DOF,
  eCONFIG_RADIAL_BLUR,
  eCONFIG_ANTI_ALIAS,
  eCONFIG_AO,
  eCONFIG_SAVE_DATA_SLOT,
  eCONFIG_COUNT
};

struct S_CONFIG_ENTRY {
  const char* valueName;
  u32 defaultValue;
  u32 choiceCount;
  u32 group;  // index into kConfigGroupNames
};
extern const S_CONFIG_ENTRY kConfigTable[eCONFIG_COUNT];
extern const char* const kConfigGroupNames[3];

// A display mode (width x display height) whose 3-D picture is always 16:9
// (width x height).
struct S_RESOLUTION {
  u16 width;
  u16 height;
  u16 displayHeight;
};
constexpr u32 kResolutionCount = 15;
extern const S_RESOLUTION kResolutionTable[kResolutionCount];

// Reads every setting from the registry, keeping a value only when it was
// read as a 4-byte DWORD below the setting's choice count. Flag 0 keeps the
// current WindowMode and Resolution. Also makes the graphics device's
// texture-set loads read the live TexFilter setting.
void LoadConfig(u32 flag);
// Writes every setting whose value is below its choice count.
void SaveConfig();
// 0 for an index above 20 or a stored value out of range.
u32 GetConfigValue(u32 index);
// Ignored unless the index is below 21 and the value below the choice count.
void SetConfigValue(u32 index, u32 value);
// HKCU "Software\Vandrel\Talvaren\<group>", opened for reading only.
bool ReadConfigDword(const char* valueName, const char* groupName, u32* out);
bool WriteConfigDword(const char* valueName, const char* groupName, u32 value);

// Presets 0-2 set settings 7-19; preset 3 (custom) sets only QualityPreset.
void ApplyQualityPreset(u32 preset);
void SetMediumQualityDefaults();

// Of the row named by Resolution (row 0 when the stored value is 15 or more).
u32 GetResolutionWidth();
u32 GetResolutionDisplayHeight();
// The display height while the window is full screen, else the 16:9 height.
u32 GetRenderHeight();
// Of a given row (row 0 for a row out of range).
u32 GetResolutionWidthAt(u32 row);
u32 GetResolutionHeightAt(u32 row);
u32 GetResolutionDisplayHeightAt(u32 row);

bool IsVsyncOn();

// 0 16:9 (and anything unlisted), 1 4:3, 2 5:4, 3 15:9, 4 16:10.
u32 ClassifyAspectRatio(u32 width, u32 height);
