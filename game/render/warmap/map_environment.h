#pragma once
// The environment refresh: turns the current environment preset, cross-
// faded from the previous one while a blend runs, into what the war map
// draws with: light records and light sets, the fog block and atmosphere,
// the shadow pair, the colour and vector blocks, the two water blocks and
// the scene's two records. The main light's colour follows the camera's
// distance to its target and the fog range the distance and the weather.
#include "engine/scene/scene_context.h"
#include "engine/shader/scene_environment.h"
#include "game/render/warmap/map_environment_presets.h"

class CMapRenderSettings;

// What the weather controller answers the refresh: its two strongest
// weathers (0-3), the blend between them and the two tints (A for the main
// light, B for the hemisphere colours).
struct SMapWeatherView {
  u32 strongest0 = 0;
  u32 strongest1 = 0;
  f32 blend = 0.0f;
  orgl::S_FLOAT_VECTOR4 tintA{1.0f, 1.0f, 1.0f, 1.0f};
  orgl::S_FLOAT_VECTOR4 tintB{1.0f, 1.0f, 1.0f, 1.0f};
};

// The environment blocks the map renderer owns and draws with. The light
// sets are the renderer's (null ones are skipped).
struct SMapEnvironmentBlocks {
  SMapLightRecord mainLight{};
  SMapLightRecord extraLight0{};
  SMapLightRecord extraLight1{};
  // Nothing sets the direction of the fifth set's light: it points down.
  orgl::S_FLOAT_VECTOR4 lightEDirection{0.0f, -1.0f, 0.0f, 0.0f};
  orgl::CSceneContext* mainLights = nullptr;
  orgl::CSceneContext* lightsD[2] = {};
  orgl::CSceneContext* lightsE = nullptr;
  SMapAtmosphere atmosphere{};
  orgl::S_FOG_BLOCK fog{};
  f32 shadowParams[2] = {};
  SMapColorBlock colorBlock{};
  SMapVectorBlock vectorBlock{};
  SMapParamBlock streamWater{};
  SMapParamBlock calmWater{};
  // The map scene's copies.
  SMapSceneColors sceneColors{};
  SMapSceneBlock sceneBlock{};
};

// What a refresh reads.
struct SMapEnvironmentInputs {
  const CMapEnvironmentPresets* presets = nullptr;
  const CMapRenderSettings* settings = nullptr;
  const orgl::S_CAMERA* camera = nullptr;  // the map camera
  u32 appearanceSet = 0;                   // the map appearance's set, 0-3
  SMapWeatherView weather;
};

// The camera distances of the main light's colour keyframes.
constexpr f32 kMapLightKeyDistances[3] = {362.0f, 1186.0f, 4190.0f};
constexpr f32 kMapMaxCameraDistance = 4190.0f;

// The weather fog keyframes: {distance, near, far factor, density, p80,
// p84, p88}, six per weather. Filled once per process on first use.
struct SMapWeatherFogTable {
  bool filled = false;
  f32 keys[4][6][7] = {};
};
extern SMapWeatherFogTable g_weatherFogTable;

// The eight steps in order; nothing while no preset is current.
void RefreshMapEnvironment(const SMapEnvironmentInputs& in, SMapEnvironmentBlocks* out);

void ComputeMainLight(const SMapEnvironmentInputs& in, SMapLightRecord* out);
void ComputeExtraLight(const SMapEnvironmentInputs& in, u32 slot, SMapLightRecord* out);
void ApplyMapLighting(const SMapEnvironmentInputs& in, SMapEnvironmentBlocks* out);
// The atmosphere, then the fog block. Height fog (fog mode 2) is a mode-4
// block: the height colour (byte 64) in colour and the Rayleigh terms, the
// parameter vector (byte 80) in the Mie terms, and the floats at bytes 96,
// 100 (density) and 104 as asymmetry, scale and intensity.
void ComputeMapFog(const SMapEnvironmentInputs& in, SMapAtmosphere* atmosphere, orgl::S_FOG_BLOCK* fog,
                   bool useCameraDistance);
void ApplyMapShadowParams(const SMapEnvironmentInputs& in, SMapEnvironmentBlocks* out);
void ApplyMapParamBlocks(const SMapEnvironmentInputs& in, SMapEnvironmentBlocks* out);
void ApplyMapColorBlock(const SMapEnvironmentInputs& in, SMapEnvironmentBlocks* out);
void ApplyMapVectorBlock(const SMapEnvironmentInputs& in, SMapEnvironmentBlocks* out);
void ApplyMapSceneColors(const SMapEnvironmentInputs& in, SMapEnvironmentBlocks* out);
void ApplyMapSceneBlock(const SMapEnvironmentInputs& in, SMapEnvironmentBlocks* out);

// Turns `a` towards `b` by t of the angle between them; `b` when they
// (nearly) agree. Opposite directions turn about an axis across `a`.
orgl::S_FLOAT_VECTOR4 SlerpDirection(const orgl::S_FLOAT_VECTOR4& a, const orgl::S_FLOAT_VECTOR4& b, f32 t);
