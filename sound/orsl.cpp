/*
 * Argument checks for values that cross the sound library's interface; they change nothing and
 * report a plain yes or no.
 */
#include "sound/orsl.h"

#include <cfloat>
#include <cmath>

bool OrslIsFiniteVector(const f32* xyz) {
  return xyz && std::isfinite(xyz[0]) && std::isfinite(xyz[1]) && std::isfinite(xyz[2]);
}

bool OrslAreDistances(f32 minimum, f32 maximum) {
  constexpr f32 kMinDistance = 1.17549e-37f;
  // NaN fails both comparisons, infinity exceeds FLT_MAX and zero lies below the floor.
  auto distance = [](f32 v) { return v >= kMinDistance && v <= FLT_MAX; };
  return distance(minimum) && distance(maximum) && maximum >= minimum;
}

bool OrslCheckLayerLevels(const SOrslLayerLevel* pairs, u32 count, bool distinct) {
  if (count == 0) return true;
  if (!pairs) return false;
  u32 seen = 0;
  for (u32 i = 0; i < count; ++i) {
    const SOrslLayerLevel& p = pairs[i];
    // The layer is checked before it is used as a shift count below.
    if (p.layer >= kOrslLayerCount || !OrslIsLevel(p.level)) return false;
    // For layers 2, 5, 2 the mask grows to 0x4, then 0x24, and the third pair finds its bit taken.
    if (distinct && (seen & (1u << p.layer))) return false;
    seen |= 1u << p.layer;
  }
  return true;
}

bool OrslCheckStreamPlayBlock(const SOrslStreamPlayBlock* b) {
  if (!b) return false;
  // A value whose flag is clear is not examined, so it may hold anything; the fade and layers are
  // always checked.
  if ((b->flags & kOrslPlayVolume) && !OrslIsLevel(b->volume)) return false;
  if ((b->flags & kOrslPlayPitch) && !OrslIsPitch(b->pitch)) return false;
  if ((b->flags & kOrslPlaySendLevel) && !OrslIsLevel(b->sendLevel)) return false;
  if ((b->flags & kOrslPlayLowPass) && !OrslIsLowPass(b->lowPassHz)) return false;
  return OrslIsFade(b->fadeInMs) && OrslCheckLayerLevels(b->layers, b->layerCount, true);
}
