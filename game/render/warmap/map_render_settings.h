#pragma once
// The one record of switches and ranges every part of the war map's
// renderer consults. Made with general defaults, then set for the war map,
// before the renderer; readers take g_pMapRenderSettings each time.
#include "engine/core/memory.h"
#include "platform/types.h"

class CMapRenderSettings {
 public:
  // Makes the record when there is none (defaults, then shadows on);
  // nothing when it exists. False when there is still no record.
  [[nodiscard]] static bool Create();
  static void Destroy();

  void SetDefaults();
  // The war map's values over the defaults.
  void ApplyMapMode();

  // The map's shadows can be drawn at all.
  bool ShadowsOn() const { return shadowsEnabled != 0 && shadowsSuppressed == 0; }

  orgl::IMemoryAllocator* allocator = nullptr;
  // A shadow mapper is built; without it the lighting halves the main
  // light and the fog takes the shadow-less rule.
  u32 shadowsEnabled = 0;
  // Non-zero: scene passes take the fog block; 2 selects the height fog.
  u32 fogMode = 0;
  // The scene holds the shadow mapper and the shadow pass runs.
  u32 sceneShadows = 0;
  // The shadow pass also draws the line batch.
  u32 lineShadows = 0;
  // 0 suppresses some map effect kinds.
  u32 effectFlag = 0;
  f32 nearClip = 0.0f;
  f32 farClip = 0.0f;
  // Read by the scene's texture loading.
  u32 value108 = 0;
  u32 count116 = 0;
  // Non-zero: no shadow mapper even with shadowsEnabled.
  u8 shadowsSuppressed = 0;
  // The renderer's frame is drawn only when set.
  u8 frameDraw = 0;
};

extern CMapRenderSettings* g_pMapRenderSettings;
