/*
 * Keeps the band in effect, the target band and one blend timer, where a blendTime of 0 means that
 * no blend runs.
 */
#include "game/battle/rules/battle_sky.h"

#include <cassert>

#include "game/battle/state/battle_state.h"
#include "game/data/world_sites.h"

void UpdateBattleSky(SBattleSky* sky, f32 clock, u32 weatherSetting, f32 step) {
  assert(sky);
  sky->hourOfDay = BattleHourOfDay(clock);
  const u32 band = MapSettingToBand(weatherSetting);
  if (!sky->started) {
    *sky = SBattleSky{sky->hourOfDay, band, band, 0.0f, 0.0f, 1};
    return;
  }
  if (band != sky->targetBand) {
    sky->targetBand = band;
    sky->blendTime = SBattleSky::kBlendSeconds;
    sky->blendProgress = 0.0f;
    return;
  }
  if (sky->blendTime <= 0.0f) return;
  // With blendTime 5, a step of 1 adds 0.2. The call that sets a new target returns before this
  // line, so its step doesn't count.
  sky->blendProgress += step / sky->blendTime;
  if (sky->blendProgress >= 1.0f) {
    sky->band = sky->targetBand;
    sky->blendTime = 0.0f;
    sky->blendProgress = 0.0f;
  }
}

void GetBattleSkyParams(const SBattleSky& sky, orgl::S_FLOAT_VECTOR4* vector, f32* scalar) {
  *vector = {sky.hourOfDay, static_cast<f32>(sky.band), static_cast<f32>(sky.targetBand), sky.blendProgress};
  *scalar = sky.blendTime;
}
