#pragma once
// Small effects that enliven the war map near the camera: now and then a
// drifting effect placed at random around the camera's focus, and effects
// on the hilly blocks (sites) near the focus that go when it moves away.
// Both are placed through the renderer's effect system; the render scene
// builds the sites and steps both once a frame.
#include <vector>

#include "game/render/warmap/map_block_grid.h"
#include "game/render/warmap/map_effect_system.h"
#include "game/render/warmap/map_geometry.h"

struct SMapAmbientSite {
  u8 x = 0, z = 0;  // the block
  SMapEffectHandle instance;
};

// The tuning values, with their defaults.
struct SMapAmbientTuning {
  u32 interval = 60;  // frames between two runs of either update
  u32 driftChance = 10;
  f32 driftRadius = 20.0f;
  f32 driftHeightMin = 1.0f, driftHeightMax = 2.0f;
  f32 driftScale = 2.0f;
  u32 siteChance = 100;
  u32 siteRemoveChance = 3;
  f32 siteRelativeHeight = 0.3f;
  f32 siteReach = 400.0f;
  f32 siteHeightRange = 10.0f;  // blocks higher than this from lowest to highest point
  u32 maxSiteInstances = 24;
};

inline constexpr i32 kMapDriftEffectKind = 1;
inline constexpr i32 kMapSiteEffectKind = 13;

class CMapAmbientEffects {
 public:
  // A site for every block of `grid` (row by row) rising more than the
  // tuning's height range; no instance held.
  void BuildSites(const CMapBlockGrid& grid);
  // UpdateDrift, then UpdateSites. `levels` are the scene's per-block
  // level bytes of the grid (7: not loaded).
  void Update(const orgl::S_CAMERA& camera, const CMapBlockGrid& grid, const std::vector<u8>& levels,
              IMapEffects* effects);
  void UpdateDrift(const orgl::S_CAMERA& camera, const CMapBlockGrid& grid, IMapEffects* effects);
  void UpdateSites(const orgl::S_CAMERA& camera, const CMapBlockGrid& grid, const std::vector<u8>& levels,
                   IMapEffects* effects);
  // Every site's instance stopped with a fade-out and forgotten.
  void StopAll(IMapEffects* effects);

  const std::vector<SMapAmbientSite>& Sites() const { return m_sites; }
  u32 GetActiveCount() const { return m_activeCount; }
  SMapAmbientTuning& Tuning() { return m_tuning; }
  // The effects' user data: this object.
  u64 Owner() const { return reinterpret_cast<u64>(this); }

 private:
  // The site's instance stopped (while still its own), cleared and counted off.
  void StopSite(SMapAmbientSite* site, IMapEffects* effects);

  std::vector<SMapAmbientSite> m_sites;
  u32 m_activeCount = 0;
  u32 m_driftCounter = 0;
  u32 m_siteCounter = 0;
  SMapAmbientTuning m_tuning;
  SMapPercentRoll m_roll;
};
