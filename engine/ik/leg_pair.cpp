/*
 * Adapts two legs to the ground: ray hits give a height and a normal under each foot, and the legs
 * are then solved towards them. InitLegPair must succeed first, because UpdateLegPair works from
 * the axes, legs and smoothed state it stores. An update measures both feet, then moves the
 * weights and solves the legs, then judges from the solved pose which feet are grounded. That
 * flag, the ground heights and the reference height carry over to the next update. Rays run in
 * world space, while SolveLeg gets its targets and normals in model space.
 */
#include "engine/ik/ik_vector.h"
#include "engine/ik/leg.h"

namespace orgl {
using namespace ik;

namespace {
// Bounds the error of a squared axis length, so the length itself may be off by about 0.0006.
constexpr f32 kAxisTolerance = 0.0011920929f;

V4 TransformPoint(const S_FLOAT_MATRIX44& m, const V4& p) {
  const V4 in{p.x, p.y, p.z, 1.0f};
  V4 out;
  Vec4Transform(&out, &m, &in);
  return out;
}
V4 TransformDirection(const S_FLOAT_MATRIX44& m, const V4& v) {
  V4 out;
  Vec3TransformNormal(&out, &m, &v);
  out.w = 0.0f;
  return out;
}
// Fails on a length that is too short, infinite or NaN, and then leaves the vector as it was.
bool NormaliseInPlace(V4* v) {
  const f32 len = Length(*v);
  if (!(len >= kEpsilon) || !std::isfinite(len)) return false;
  *v = Scale(*v, 1.0f / len);
  return true;
}

// The weight by foot height: near below the lower bound, far above the upper.
f32 HeightWeight(const IkLegPairParams& params, f32 height) {
  if (height < params.lowerBound) return params.nearWeight;
  if (height > params.upperBound) return params.farWeight;
  // Equal bounds leave only height == bound here: no division by zero.
  if (!(params.upperBound > params.lowerBound)) return params.nearWeight;
  // t is 1 at the lower bound and 0 at the upper one. With bounds 20 and 40, height 25 gives t =
  // 0.75: a quarter of farWeight plus three quarters of nearWeight.
  const f32 t = (params.upperBound - height) / (params.upperBound - params.lowerBound);
  return (1.0f - t) * params.farWeight + t * params.nearWeight;
}

struct Hit {
  bool hit = false;
  V4 point{}, normal{};
};
}  // namespace

bool InitLegPair(IkLegPair* pair, CPose* pose, const IkLegPairSetup& setup) {
  const V4 up{setup.up.x, setup.up.y, setup.up.z, 0.0f};
  const V4 forward{setup.forward.x, setup.forward.y, setup.forward.z, 0.0f};
  if (!(std::fabs(Dot(up, up) - 1.0f) <= kAxisTolerance) || !(std::fabs(Dot(forward, forward) - 1.0f) <= kAxisTolerance))
    return false;
  // Parallel axes give a zero cross product, which is refused here.
  V4 side = Cross(forward, up);
  if (!NormaliseInPlace(&side)) return false;
  // The legs are set up in local copies so that a failure on either one leaves *pair unchanged.
  IkLeg legs[2];
  if (!SetUpLeg(&legs[0], pose, setup.legs[0]) || !SetUpLeg(&legs[1], pose, setup.legs[1])) return false;
  pair->up = up;
  pair->forward = forward;
  pair->side = side;
  pair->groundHeight[0] = pair->groundHeight[1] = kIkNoGround;
  pair->previousReferenceHeight = 0.0f;
  pair->weight[0] = pair->weight[1] = 1.0f;
  pair->grounded[0] = pair->grounded[1] = 1;
  pair->legs[0] = legs[0];
  pair->legs[1] = legs[1];
  return true;
}

void UpdateLegPair(IkLegPair* pair, const S_FLOAT_MATRIX44& world, const IkLegPairParams& params, f32* groundOffset0,
                   f32* groundOffset1, CPose* pose) {
  f32* offsets[2] = {groundOffset0, groundOffset1};
  *groundOffset0 = *groundOffset1 = 0.0f;
  S_FLOAT_MATRIX44 inverse;
  InverseOrthogonalTransform(&inverse, &world);
  const V4& up = pair->up;
  const V4 ref = Add(GetWorldMatrix(pose, 0)->translation, Scale(up, params.referenceHeight));
  const V4 refWorld = TransformPoint(world, ref);
  V4 upWorld = TransformDirection(world, up);
  // Leaves with both offsets zero and the stored state untouched.
  if (!NormaliseInPlace(&upWorld)) return;
  const f32 href = Dot(refWorld, upWorld);
  const V4 down = Scale(TransformDirection(world, up), -1.0f);

  bool hasGround[2] = {false, false};
  V4 targets[2]{}, normals[2]{};
  f32 footLength = 0.0f;
  for (int k = 0; k < 2; ++k) {
    IkLeg& leg = pair->legs[k];
    const V4 a = GetWorldMatrix(pose, leg.footEnd)->translation;
    const V4 b = GetWorldMatrix(pose, leg.ankle)->translation;
    const V4 aw = TransformPoint(world, a), bw = TransformPoint(world, b);
    if (k == 0) footLength = Length(Sub(aw, bw));
    // The foot end with its height along upWorld removed, so base + upWorld * h is the point at
    // height h on the vertical through the foot.
    const V4 base = Sub(aw, Scale(upWorld, Dot(aw, upWorld)));

    Hit hits[2];
    const V4 starts[2] = {aw, bw};
    for (int r = 0; r < 2; ++r) {
      f32 distance = 0.0f;
      const V4 start{starts[r].x, starts[r].y, starts[r].z, 1.0f};
      hits[r].hit = params.rayCast != nullptr && params.rayCast(params.context, &start, &down, params.rayLength,
                                                                &distance, &hits[r].point, &hits[r].normal);
    }
    // A ray-2 normal without height along up (a wall) cannot give a ground
    // plane height: that hit counts as a miss.
    const f32 wallTest = Dot(hits[1].normal, upWorld);
    if (hits[1].hit && !(std::fabs(wallTest) >= kEpsilon)) hits[1].hit = false;
    if (!hits[0].hit && !hits[1].hit) {
      pair->groundHeight[k] = kIkNoGround;
      continue;
    }
    // Height at which the vertical through the foot end meets the ankle hit's plane. With up (0,
    // 1, 0), base (1, 0, 0), hit (0, 2, 0) and normal (0.6, 0.8, 0) it is (-0.6 + 1.6) / 0.8 =
    // 1.25.
    auto planeHeight = [&] { return Dot(Sub(hits[1].point, base), hits[1].normal) / wallTest; };
    f32 g, gp;
    V4 n;
    if (!hits[1].hit) {
      g = gp = Dot(hits[0].point, upWorld);
      n = TransformDirection(inverse, hits[0].normal);
    } else if (!hits[0].hit) {
      gp = planeHeight();
      g = Dot(hits[1].point, upWorld);
      n = TransformDirection(inverse, hits[1].normal);
    } else {
      // An ankle hit above the foot hit's plane means rising ground, so the ankle's plane is
      // extended under the foot. Otherwise the foot's own hit decides.
      if (Dot(Sub(hits[1].point, hits[0].point), hits[0].normal) >= kEpsilon) {
        gp = planeHeight();
        n = TransformDirection(inverse, hits[1].normal);
      } else {
        gp = Dot(hits[0].point, upWorld);
        n = TransformDirection(inverse, hits[0].normal);
      }
      // The reported offset uses the mean of both hit heights, while gp alone drives the foot.
      g = 0.5f * (Dot(hits[0].point, upWorld) + Dot(hits[1].point, upWorld));
    }
    if (!std::isfinite(gp) || !std::isfinite(g) || !NormaliseInPlace(&n)) {
      pair->groundHeight[k] = kIkNoGround;
      continue;
    }
    hasGround[k] = true;
    *offsets[k] = g - href;

    const f32 w = HeightWeight(params, Dot(Sub(b, ref), up));
    f32 previous = pair->groundHeight[k];
    // Starting from gp makes the blend below return gp itself, so the foot doesn't glide in from a
    // stale height.
    if (params.snap || previous == kIkNoGround) previous = gp;
    const f32 f = params.mode == 0 ? params.fixedBlend
                                   : (pair->previousReferenceHeight <= href ? params.risingBlend : params.fallingBlend);
    // With previous 3, gp 2 and f * w = 0.1 the height becomes 2.9.
    const f32 h = (1.0f - f * w) * previous + f * w * gp;
    pair->groundHeight[k] = h;

    const V4 ground = TransformPoint(inverse, Add(base, Scale(upWorld, h)));
    // The foot end's posed height above the reference point is added to the ground, so a lifted
    // foot stays lifted.
    targets[k] = Add(V4{ground.x, ground.y, ground.z, 0.0f}, Scale(up, Dot(Sub(a, ref), up)));
    V4 normal;
    QuatSlerp(&normal, &leg.restUp, &n, w);
    normal.w = 0.0f;
    if (!NormaliseInPlace(&normal)) normal = leg.restUp;
    normals[k] = normal;
  }

  for (int k = 0; k < 2; ++k) {
    if (!hasGround[k]) continue;
    f32& weight = pair->weight[k];
    // The flag is the one left by the previous update; this update's verdict comes after the
    // solve. A speed of 0.5 takes a weight from 0 to 0.5, then 0.75, and the cut-offs end the
    // approach at exactly 0 or 1.
    if (!pair->grounded[k]) {
      weight -= weight * params.weightSpeed;
      if (weight < kEpsilon) weight = 0.0f;
    } else {
      weight += (1.0f - weight) * params.weightSpeed;
      if (weight > 0.9999881f) weight = 1.0f;
    }
    (void)SolveLeg(&pair->legs[k], targets[k], normals[k], weight, pose);
  }

  for (int k = 0; k < 2; ++k) {
    if (!hasGround[k]) continue;
    // An unchanged reference height counts as grounded here, although the blend choice above
    // treats it as rising.
    if (params.mode != 1 || !(href > pair->previousReferenceHeight)) {
      pair->grounded[k] = 1;
      continue;
    }
    // Drops the sideways tilt, leaving the slope in the plane of up and forward.
    V4 n = Sub(normals[k], Scale(pair->side, Dot(normals[k], pair->side)));
    if (!NormaliseInPlace(&n)) continue;
    const f32 upAlong = Dot(up, n);
    // A normal without height along up leaves the flag as it is.
    if (!(std::fabs(upAlong) >= kEpsilon)) continue;
    const V4 bm = GetWorldMatrix(pose, pair->legs[k].ankle)->translation;
    // With lowerBound 10, upAlong 0.8 and footLength 20 the threshold is 12.5 - 1.5 = 11.
    const f32 threshold = params.lowerBound / upAlong - footLength * 0.075f;
    pair->grounded[k] = Dot(Sub(bm, ref), up) >= threshold ? 1 : 0;
  }
  // Stored last, since both the blend choice and the grounded test compare against the previous
  // update's value.
  pair->previousReferenceHeight = href;
}

}  // namespace orgl
