#pragma once
// The war map's look (lights, fog, colour balance, water and terrain
// parameters) comes from 64 environment presets: four groups of sixteen
// variants. The table is filled with defaults, replaced from its archive
// file when the map loads, and one preset is current; a change of preset
// can cross-fade from the previous one.
#include <cstddef>

#include "engine/core/maths.h"
#include "platform/types.h"

constexpr u32 kMapPresetGroups = 4;
constexpr u32 kMapPresetVariants = 16;
constexpr u32 kMapPresetCount = kMapPresetGroups * kMapPresetVariants;
// The archive file that fills the table.
constexpr u32 kMapPresetFileId = 15889;
constexpr u32 kMapPresetFileSize = 123168;

// A light record: two direction/colour pairs, a block, then a direction
// with the two hemisphere colours.
struct SMapLightRecord {
  orgl::S_FLOAT_VECTOR4 direction0;
  orgl::S_FLOAT_VECTOR4 colour0;
  orgl::S_FLOAT_VECTOR4 direction1;
  orgl::S_FLOAT_VECTOR4 colour1;
  orgl::S_FLOAT_VECTOR4 block;
  orgl::S_FLOAT_VECTOR4 hemisphereDirection;
  orgl::S_FLOAT_VECTOR4 hemisphereColour0;
  orgl::S_FLOAT_VECTOR4 hemisphereColour1;
};
static_assert(sizeof(SMapLightRecord) == 128);

// Fog and atmosphere, as floats; the fog fields are named by index.
struct SMapAtmosphere {
  static constexpr u32 kLinearNear = 0, kLinearFar = 1, kLinearColour = 4, kLinearColourW = 7;
  static constexpr u32 kHeightNear = 12, kHeightFar = 13, kHeightColour = 16, kHeightParams = 20;
  static constexpr u32 kP80 = 20, kP84 = 21, kP88 = 22, kHeight96 = 24, kDensity = 25, kHeight104 = 26;
  alignas(16) f32 values[36];
};
static_assert(sizeof(SMapAtmosphere) == 144);

// A water parameter block (half of a parameter record).
struct SMapParamBlock {
  alignas(16) f32 values[24];
};
static_assert(sizeof(SMapParamBlock) == 96);

struct SMapParamRecord {
  SMapParamBlock streamWater;  // bytes 0-95
  SMapParamBlock calmWater;    // bytes 96-191
};
static_assert(sizeof(SMapParamRecord) == 192);

struct SMapColorBlock {
  f32 values[12];
};
struct SMapVectorBlock {
  orgl::S_FLOAT_VECTOR4 vectors[4];
};
struct SMapSceneColors {
  f32 values[12];
};
struct SMapSceneBlock {
  f32 values[24];
};

// Sections kept as loaded that the renderer does not read.
struct SMapExtraA {
  u8 bytes[24];
};

class CMapEnvironmentPresets {
 public:
  // The defaults; resets the process-wide selection.
  CMapEnvironmentPresets();

  // Loads the archive file and copies it in; false (the table unchanged)
  // when it is missing or refused.
  [[nodiscard]] bool LoadFile(u32 dataId);
  // Copies a whole preset file in; false, the table unchanged, when it is
  // shorter than kMapPresetFileSize.
  [[nodiscard]] bool LoadFromMemory(const u8* data, u64 size);

  SMapLightRecord mainLights[kMapPresetCount];
  SMapLightRecord lightsB[kMapPresetCount];
  SMapLightRecord lightsC[kMapPresetCount];
  SMapLightRecord lightsD[kMapPresetCount];
  SMapLightRecord extraLights0[kMapPresetCount];
  SMapLightRecord extraLights1[kMapPresetCount];
  f32 shadowParams[kMapPresetCount][2];
  SMapAtmosphere atmosphere[kMapPresetCount];
  SMapColorBlock colorBlocks[kMapPresetCount];
  SMapExtraA extraA[kMapPresetCount];
  u8 extraB[5376];
  SMapVectorBlock vectorBlocks[kMapPresetCount];
  SMapParamRecord paramRecords0[kMapPresetCount];
  SMapParamRecord paramRecords1[kMapPresetCount];
  SMapParamRecord paramRecords2[kMapPresetCount];
  f32 globalScale[8];
  SMapSceneColors sceneColors[kMapPresetCount];
  SMapSceneBlock sceneBlocks[kMapPresetCount];
};

static_assert(offsetof(CMapEnvironmentPresets, lightsB) == 8192);
static_assert(offsetof(CMapEnvironmentPresets, extraLights0) == 32768);
static_assert(offsetof(CMapEnvironmentPresets, shadowParams) == 49152);
static_assert(offsetof(CMapEnvironmentPresets, atmosphere) == 49664);
static_assert(offsetof(CMapEnvironmentPresets, colorBlocks) == 58880);
static_assert(offsetof(CMapEnvironmentPresets, extraA) == 61952);
static_assert(offsetof(CMapEnvironmentPresets, extraB) == 63488);
static_assert(offsetof(CMapEnvironmentPresets, vectorBlocks) == 68864);
static_assert(offsetof(CMapEnvironmentPresets, paramRecords0) == 72960);
static_assert(offsetof(CMapEnvironmentPresets, paramRecords1) == 85248);
static_assert(offsetof(CMapEnvironmentPresets, globalScale) == 109824);
static_assert(offsetof(CMapEnvironmentPresets, sceneColors) == 109856);
static_assert(offsetof(CMapEnvironmentPresets, sceneBlocks) == 112928);
static_assert(sizeof(CMapEnvironmentPresets) == 119072);

// Which preset is current and how far a cross-fade has run. Process-wide:
// it outlives renderers and is reset only by the table's constructor.
struct SMapPresetSelection {
  i32 currentPreset = -1;
  i32 previousPreset = -1;
  u32 blending = 0;
  f32 blendElapsed = 0.0f;
  f32 blendDuration = 0.0f;

  bool HasPreset() const { return currentPreset >= 0; }
  // The test every environment step makes before it cross-fades.
  bool IsBlending() const { return blending != 0 && blendDuration > 0.0f; }
  // elapsed / duration; outside 0..1 counts as 1.
  f32 BlendFactor() const;
};

extern SMapPresetSelection g_mapPresetSelection;

// Chooses group x 16 + variant (out-of-range parts select 0); a duration
// within 1.1920929e-5 of 0 switches at once, any other starts a cross-fade
// from the previous preset (from itself on the first selection).
void SelectMapPreset(u32 group, u32 variant, f32 duration);
// Keeps the current group, or takes `appearanceSet` (the map appearance's
// set) when no preset is current yet.
void SelectMapPresetVariant(u32 variant, f32 duration, u32 appearanceSet);
void StopMapPresetBlend();
// Runs the cross-fade on by `dt` seconds and ends it at its duration.
void AdvanceMapPresetBlend(f32 dt);
