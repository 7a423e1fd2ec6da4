/*
 * Places a sound around a listener: from the emitter's world position and velocity it works out
 * distance, pan, volume, low-pass cutoff and Doppler ratio. The listener's position, front, top
 * and offset are set first, and OrslPannerUpdate turns them into the matrix and listener-space
 * offset that OrslPannerCompute reads, so a change to them needs a new update. The update also
 * clears the w of the listener's velocity, which the Doppler dot product includes. Compute leaves
 * the panner unchanged and writes its results to the emitter.
 */
#include "sound/panner.h"

#include <algorithm>
#include <cfloat>
#include <cmath>

using orgl::S_FLOAT_MATRIX44;
using orgl::S_FLOAT_VECTOR4;

namespace {

// num / den, or `fallback` where the arc it divides by has no width.
f32 Ratio(f32 num, f32 den, f32 fallback) { return den == 0.0f ? fallback : num / den; }

// Pan (x, y) of an angle (0 ahead, +pi/2 right, +-pi behind) on the arcs.
void MapAngle(f32 a, f32 front, f32 rear, f32* x, f32* y) {
  // The angle walks round the edge of a square, and neighbouring segments meet at the same point.
  // With front at pi/4, an angle of pi/8 gives (3pi/8) / (pi/2) = 0.75, so x = 0.5 and y = -1.
  if (a < -rear) {
    *x = -Ratio(a + orgl::trig::kPi, orgl::trig::kPi - rear, 0.5f);
    *y = 1.0f;
  } else if (a < -orgl::trig::kHalfPi) {
    *x = -1.0f;
    *y = 1.0f - Ratio(a + rear, rear - orgl::trig::kHalfPi, 0.5f);
  } else if (a < -front) {
    *x = -1.0f;
    *y = -Ratio(a + orgl::trig::kHalfPi, orgl::trig::kHalfPi - front, 0.5f);
  } else if (a < front) {
    *x = Ratio(a + front, 2.0f * front, 0.5f) * 2.0f - 1.0f;
    *y = -1.0f;
  } else if (a < orgl::trig::kHalfPi) {
    *x = 1.0f;
    *y = Ratio(a - front, orgl::trig::kHalfPi - front, 0.5f) - 1.0f;
  } else if (a < rear) {
    *x = 1.0f;
    *y = Ratio(a - orgl::trig::kHalfPi, rear - orgl::trig::kHalfPi, 0.5f);
  } else {
    *x = 1.0f - Ratio(a - rear, orgl::trig::kPi - rear, 0.5f);
    *y = 1.0f;
  }
}

f32 Dot4(const S_FLOAT_VECTOR4& a, const S_FLOAT_VECTOR4& b) { return a.x * b.x + a.y * b.y + a.z * b.z + a.w * b.w; }

void Silence(OrslEmitter* e) {
  e->dopplerRatio = 1.0f;
  e->attenuatedVolume = 0.0f;
}

}  // namespace

void OrslMatrixViewFromDirection(S_FLOAT_MATRIX44* out, const S_FLOAT_VECTOR4* eye, const S_FLOAT_VECTOR4* direction,
                                 const S_FLOAT_VECTOR4* up) {
  MatrixViewFromDirection(out, eye, direction, up);
}

// The identity matrix makes the panner usable before an update. Front and top are left zero, and
// both must be set before OrslPannerUpdate or the matrix becomes NaN.
void OrslPannerInit(OrslPanner* p) {
  *p = {};
  p->listenerMatrix = {{{1, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, 1, 0}, {0, 0, 0, 1}}};
  p->scale = 1.0f;
  p->rolloff = 1.0f;
  p->doppler = 1.0f;
  p->radius = -1.0f;
  p->speedOfSound = kOrslSpeedOfSound;
  const f32 front = 0.5235988f, rear = 2.0943952f;
  p->arcs[0] = -front;
  p->arcs[1] = front;
  p->arcs[2] = -rear;
  p->arcs[3] = rear;
}

bool OrslPannerSetSpeakerAngles(OrslPanner* p, f32 front, f32 rear) {
  // Written as conditions that must hold, so NaN is refused. The strict bounds keep all the arc
  // widths that MapAngle divides by above zero.
  if (!(front > 0.0f && front < orgl::trig::kHalfPi && rear > orgl::trig::kHalfPi && rear < orgl::trig::kPi)) return false;
  p->arcs[0] = -front;
  p->arcs[1] = front;
  p->arcs[2] = -rear;
  p->arcs[3] = rear;
  return true;
}

void OrslPannerUpdate(OrslPanner* p) {
  p->position.w = 1.0f;
  p->front.w = p->top.w = p->velocity.w = p->offset.w = 0.0f;
  // The view's z axis points backwards, so a sound ahead has a negative z in listener space.
  const S_FLOAT_VECTOR4 direction = {-p->front.x, -p->front.y, -p->front.z, 0.0f};
  OrslMatrixViewFromDirection(&p->listenerMatrix, &p->position, &direction, &p->top);
  Vec3TransformNormal(&p->listenerOffset, &p->listenerMatrix, &p->offset);
}

void OrslEmitterInit(OrslEmitter* e) {
  e->position = {};
  e->velocity = {};
  e->minDistance = 1.0f;
  e->maxDistance = 1e9f;
  e->volume = 1.0f;
  e->distance = 0.0f;
  e->attenuatedVolume = 1.0f;
  e->dopplerRatio = 1.0f;
  e->panX = e->panY = 0.0f;
  e->lowPassHz = 0;
  e->panEnabled = 1;
  e->distancesInPannerUnits = 0;
}

void OrslPannerCompute(OrslEmitter* e, const OrslPanner* p) {
  e->position.w = 1.0f;
  e->velocity.w = 0.0f;
  S_FLOAT_VECTOR4 local;
  Vec4Transform(&local, &p->listenerMatrix, &e->position);
  const f32 d = Vec3Length(&local);
  // Squaring a huge coordinate can overflow. Leaving here keeps infinity and NaN out of the
  // results.
  if (!std::isfinite(d)) {
    e->distance = FLT_MAX;
    Silence(e);
    if (e->panEnabled) e->panX = e->panY = 0.0f;
    e->lowPassHz = 0;
    return;
  }
  e->distance = d;

  if (e->panEnabled) {
    f32 radius = p->radius;
    // The local vector is in world units, so a minimum given in panner units is divided by the
    // scale.
    if (!(radius > 0.0f)) radius = e->distancesInPannerUnits ? e->minDistance / p->scale : e->minDistance;
    const S_FLOAT_VECTOR4 v = {local.x - p->listenerOffset.x, local.y - p->listenerOffset.y,
                               local.z - p->listenerOffset.z, 0.0f};
    const f32 length = Vec3Length(&v);
    f32 spread = 0.0f, angle = 0.0f;
    if (length != 0.0f && radius > 0.0f) {
      const f32 h = std::sqrt(v.x * v.x + v.z * v.z);
      // With radius 1, a sound 0.5 ahead gives g = 1 and spread 0.5. At 5 ahead g = 0.2 and spread
      // 1. Straight above, h and the spread are 0, which centres the pan.
      const f32 g = std::min(h, radius) / length;
      spread = g * h / radius;
      if (spread != 0.0f) angle = std::atan2(v.x * g, -v.z * g);
    }
    f32 x, y;
    MapAngle(angle, p->arcs[1], p->arcs[3], &x, &y);
    e->panX = std::clamp(x * spread, -1.0f, 1.0f);
    e->panY = std::clamp(y * spread, -1.0f, 1.0f);
  }

  const f32 distance = p->scale * d;
  f32 minDistance = e->minDistance, maxDistance = e->maxDistance;
  if (!e->distancesInPannerUnits) {
    minDistance *= p->scale;
    maxDistance *= p->scale;
  }
  f32 attenuation = 1.0f;
  // With minimum 1 and rolloff 1, distance 4 gives 1 / (3 + 1) = 0.25. Nearer than the minimum the
  // factor stays 1, so closeness never amplifies.
  if (p->rolloff > 0.0f && distance >= minDistance)
    attenuation = minDistance / ((std::min(distance, maxDistance) - minDistance) * p->rolloff + minDistance);
  e->attenuatedVolume = attenuation * e->volume;

  const f32 k = e->lowPassFactor;
  if (!(k > 0.0f)) {
    e->lowPassHz = 0;
  } else if (distance > 2.0f) {
    // Float arithmetic throughout: D = 12, k = 1 gives exactly 3200.
    const f32 cutoff = 16000.0f / ((distance - 2.0f) * k * 0.3f + 2.0f);
    // A far sound's cutoff can truncate to 0, which would mean no low-pass at all, so 10 is the
    // floor.
    e->lowPassHz = std::max<u32>(static_cast<u32>(cutoff), 10);
  } else {
    // Joins the curve above, which gives 16000 / 2 = 8000 at distance 2.
    e->lowPassHz = 8000;
  }

  if (p->doppler == 0.0f) {
    e->dopplerRatio = 1.0f;
    return;
  }
  // The w of 1 keeps the length above zero even when the emitter sits on the listener, so the
  // division below is defined.
  S_FLOAT_VECTOR4 dir = {e->position.x - p->position.x, e->position.y - p->position.y, e->position.z - p->position.z,
                         1.0f};
  const f32 length = std::sqrt(Dot4(dir, dir));
  dir = {dir.x / length, dir.y / length, dir.z / length, dir.w / length};
  const f32 c = p->speedOfSound;
  const f32 den = Dot4(e->velocity, dir) + c;
  // The source closes in at the speed of sound or faster, so no positive ratio exists.
  if (den <= 0.0f) return Silence(e);
  const f32 num = (Dot4(p->velocity, dir) + c) / den;
  if (num <= 0.0f) return Silence(e);
  const f32 ratio = num * p->doppler;
  e->dopplerRatio = ratio == 0.0f ? 1.0f : ratio;
}
