/*
 * Places effects around the camera's target in two passes, each with its own frame counter.
 * UpdateDrift places an effect and keeps no hold on it, while UpdateSites keeps one handle per
 * hilly block in m_sites and counts the held ones in m_activeCount. StopSite gives up a handle and
 * its count together, so the two stay in step. UpdateSites needs the grid that BuildSites saw,
 * since sites are block indices into it. BuildSites drops handles without stopping their effects,
 * so StopAll goes first when any are held.
 */
#include "game/render/warmap/map_ambient_effects.h"

#include <algorithm>
#include <cmath>

#include "game/render/warmap/map_terrain_query.h"

namespace {

constexpr f32 kAmbientPi = 3.14159265f;
constexpr u8 kBlockNotLoaded = 7;

f32 AmbientPercent() { return static_cast<f32>(RandomBelow(100)); }

}  // namespace

void CMapAmbientEffects::BuildSites(const CMapBlockGrid& grid) {
  m_sites.clear();
  for (u32 bz = 0; bz < grid.BlocksZ(); ++bz)
    for (u32 bx = 0; bx < grid.BlocksX(); ++bx) {
      const SMapBlockBounds& block = grid.Block(bx, bz);
      // Strictly more: with the default 10, a range of exactly 10 makes no site. A positive range
      // also keeps the divisor in UpdateSites from being zero.
      if (block.maxHeight - block.minHeight > m_tuning.siteHeightRange)
        m_sites.push_back({static_cast<u8>(bx), static_cast<u8>(bz), {}});
    }
  m_activeCount = 0;
}

void CMapAmbientEffects::Update(const orgl::S_CAMERA& camera, const CMapBlockGrid& grid, const std::vector<u8>& levels,
                                IMapEffects* effects) {
  UpdateDrift(camera, grid, effects);
  UpdateSites(camera, grid, levels, effects);
}

void CMapAmbientEffects::UpdateDrift(const orgl::S_CAMERA& camera, const CMapBlockGrid& grid, IMapEffects* effects) {
  // With the default 60, sixty calls only count and the sixty-first runs; the counter restarts
  // even when the roll below fails.
  if (m_driftCounter < m_tuning.interval) {
    ++m_driftCounter;
    return;
  }
  if (RandomPercent(&m_roll, m_tuning.driftChance)) {
    const f32 dx = camera.eye.x - camera.target.x, dy = camera.eye.y - camera.target.y,
              dz = camera.eye.z - camera.target.z;
    // The circle shrinks as the camera closes in: an eye 10 from the target gives radius 10, one
    // 70 away is held to 20.
    const f32 radius = std::min(std::sqrt(dx * dx + dy * dy + dz * dz), m_tuning.driftRadius);
    const f32 r1 = AmbientPercent(), r2 = AmbientPercent(), r3 = AmbientPercent(), r4 = AmbientPercent();
    const f32 reach = radius * r1 / 100.0f;
    // Maps 0..100 to -pi..pi: a roll of 75 gives pi / 2, which is straight along +x.
    const f32 angle = r2 * 2.0f * kAmbientPi / 100.0f - kAmbientPi;
    const f32 x = std::clamp(camera.target.x + std::sin(angle) * reach, grid.originX,
                             grid.originX + static_cast<f32>(grid.samplesX) * grid.spacingX);
    const f32 z = std::clamp(camera.target.z + std::cos(angle) * reach, grid.originZ,
                             grid.originZ + static_cast<f32>(grid.samplesZ) * grid.spacingZ);
    const f32 y = GetTerrainHeight(grid, x, z) + m_tuning.driftHeightMin +
                  r3 * (m_tuning.driftHeightMax - m_tuning.driftHeightMin) / 100.0f;
    const f32 yaw = r4 * 2.0f * kAmbientPi / 100.0f - kAmbientPi;
    // The result is dropped, so a drift effect takes no share of maxSiteInstances and StopAll does
    // not reach it.
    if (effects)
      (void)effects->Place(kMapDriftEffectKind, MakeYawTransform(m_tuning.driftScale, yaw, {x, y, z, 1.0f}), Owner(), 0);
  }
  m_driftCounter = 0;
}

void CMapAmbientEffects::StopSite(SMapAmbientSite* site, IMapEffects* effects) {
  if (!site->instance.instance) return;
  // The slot may already serve another owner, and stopping it then would end that owner's effect;
  // such a handle is only cleared.
  if (effects && site->instance.IsLive()) effects->Stop(site->instance.instance, true);
  site->instance = {};
  if (m_activeCount > 0) --m_activeCount;
}

void CMapAmbientEffects::UpdateSites(const orgl::S_CAMERA& camera, const CMapBlockGrid& grid,
                                     const std::vector<u8>& levels, IMapEffects* effects) {
  if (m_siteCounter < m_tuning.interval) {
    ++m_siteCounter;
    return;
  }
  m_siteCounter = 0;
  const f32 blockWidth = static_cast<f32>(grid.blockSamplesX) * grid.spacingX;
  const f32 blockDepth = static_cast<f32>(grid.blockSamplesZ) * grid.spacingZ;
  const f32 reach2 = m_tuning.siteReach * m_tuning.siteReach;
  for (SMapAmbientSite& site : m_sites) {
    // An effect that ended on its own (or whose slot went to another) is
    // no longer this site's.
    if (site.instance.instance && !site.instance.IsLive()) StopSite(&site, effects);
    const u64 block = u64{site.z} * grid.BlocksX() + site.x;
    // Blocks past the end of a short `levels` count as not loaded, which also keeps the index in
    // range.
    if (block >= levels.size() || levels[block] == kBlockNotLoaded) {
      StopSite(&site, effects);
      continue;
    }
    const f32 left = grid.originX + static_cast<f32>(site.x) * blockWidth;
    const f32 top = grid.originZ + static_cast<f32>(site.z) * blockDepth;
    const f32 dx = camera.target.x - (left + 0.5f * blockWidth);
    const f32 dz = camera.target.z - (top + 0.5f * blockDepth);
    if (dx * dx + dz * dz > reach2) {
      StopSite(&site, effects);
      continue;
    }
    if (site.instance.instance) {
      if (RandomPercent(&m_roll, m_tuning.siteRemoveChance)) StopSite(&site, effects);
      continue;
    }
    // The cap is tested first, so a full set draws no roll. Sites are visited row by row, so
    // earlier blocks get the free places first.
    if (m_activeCount >= m_tuning.maxSiteInstances || !RandomPercent(&m_roll, m_tuning.siteChance)) continue;
    const f32 x = left + blockWidth * AmbientPercent() / 100.0f;
    const f32 z = top + blockDepth * AmbientPercent() / 100.0f;
    const f32 h = std::max(GetWaterHeight(grid, x, z), GetTerrainHeight(grid, x, z));
    const SMapBlockBounds& bounds = grid.Block(site.x, site.z);
    // Only the low part of a block qualifies: between 0 and 20, a surface at 5 gives 0.25 and
    // passes, one at 8 gives 0.4 and waits for the next run. The negated test also turns away a
    // NaN.
    if (!((h - bounds.minHeight) / (bounds.maxHeight - bounds.minHeight) < m_tuning.siteRelativeHeight)) continue;
    const f32 lift = AmbientPercent(), turn = AmbientPercent();
    const MapVec at{x, h + 2.0f + lift * 3.0f / 100.0f, z, 1.0f};
    const MapMatrix transform = MakeYawTransform(1.0f, turn * 2.0f * kAmbientPi / 100.0f - kAmbientPi, at);
    site.instance = SMapEffectHandle::Of(effects ? effects->Place(kMapSiteEffectKind, transform, Owner(), 0) : nullptr);
    // A failed placement is not counted, so the site stays empty and can roll again next run.
    if (site.instance.instance) ++m_activeCount;
  }
}

void CMapAmbientEffects::StopAll(IMapEffects* effects) {
  for (SMapAmbientSite& site : m_sites) StopSite(&site, effects);
  m_activeCount = 0;
}
