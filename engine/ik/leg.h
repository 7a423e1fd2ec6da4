#pragma once
// Leg IK: a hip-knee-ankle hinge chain plus a foot end that is put on a
// ground point and turned toward the ground normal; and the two-leg ground
// adaptation that casts rays for both feet every frame.
#include "engine/ik/chain_solvers.h"

namespace orgl {

struct IkLegDesc {
  S_FLOAT_VECTOR4 footFirstAxis;  // foot-end frame; all within ±0.0011920929: the foot turns freely
  S_FLOAT_VECTOR4 footTurnAxis;   // foot-end frame; the one axis a foot with a frame turns about
  S_FLOAT_VECTOR4 restUp;         // model space; compared with the ground normal
  S_FLOAT_VECTOR4 kneeAxis;       // knee frame
  f32 kneeLower, kneeUpper;
  u8 kneeLimited;
  u32 hip, knee, ankle, footEnd;
};

struct IkLeg {
  S_FLOAT_VECTOR4 footFirstAxis;
  S_FLOAT_VECTOR4 footTurnAxis;
  S_FLOAT_VECTOR4 restUp;
  S_JOINT_TRANSFORM solved[3];  // hip, knee, ankle of the last solve
  S_FLOAT_VECTOR4 ankleTarget;
  S_FLOAT_VECTOR4 axisHint;
  f32 blendWeight;
  i32 iterationLimit;
  f32 tolerance;
  IkHingeElement chain[3];
  u32 hip, knee, ankle, footEnd;
};

// False when a node is out of range.
[[nodiscard]] bool SetUpLeg(IkLeg* leg, CPose* pose, const IkLegDesc& desc);
// Puts the foot end on footTarget turned toward the ground normal, blended by
// weight. False, with nothing written, when the foot frame is degenerate.
[[nodiscard]] bool SolveLeg(IkLeg* leg, const S_FLOAT_VECTOR4& footTarget, const S_FLOAT_VECTOR4& groundNormal,
                            f32 weight, CPose* pose);
// The turn about the axis taking a's projection on the (u, v) plane onto b's.
// False when either projection is shorter than ε or they are parallel or opposite.
[[nodiscard]] bool RotationAboutAxisInPlane(const S_FLOAT_VECTOR4& u, const S_FLOAT_VECTOR4& v,
                                            const S_FLOAT_VECTOR4& axis, const S_FLOAT_VECTOR4& a,
                                            const S_FLOAT_VECTOR4& b, S_FLOAT_QUATERNION* out);
// z = z / w as complex numbers (Smith's method); NaN when w is zero or has a NaN.
void ComplexDivide(S_FLOAT_VECTOR2* z, const S_FLOAT_VECTOR2& w);

// ---- Two-leg ground adaptation ---------------------------------------------

// The stage's ground query: start and direction in world space (the
// direction is not normalised), ray length; *distance is not read. True on a hit.
using IkGroundRayCast = bool (*)(void* context, const S_FLOAT_VECTOR4* start, const S_FLOAT_VECTOR4* direction,
                                 f32 length, f32* distance, S_FLOAT_VECTOR4* hitPoint, S_FLOAT_VECTOR4* hitNormal);

constexpr f32 kIkNoGround = 3.4028235e38f;

struct IkLegPairSetup {
  S_FLOAT_VECTOR4 up;       // model space, unit
  S_FLOAT_VECTOR4 forward;  // unit
  IkLegDesc legs[2];
};

struct IkLegPair {
  S_FLOAT_VECTOR4 up;
  S_FLOAT_VECTOR4 forward;
  S_FLOAT_VECTOR4 side;            // normalised forward × up
  f32 groundHeight[2];             // smoothed, along the world up axis; kIkNoGround: none
  f32 previousReferenceHeight;
  f32 weight[2];                   // IK weight per leg
  u8 grounded[2];
  IkLeg legs[2];
};

struct IkLegPairParams {
  u8 mode;  // 0 fixed blend; 1 blend by direction of motion and the grounded test
  u8 snap;  // no smoothing
  f32 referenceHeight;
  f32 nearWeight, farWeight;
  f32 lowerBound, upperBound;  // foot heights between which the weight moves from near to far
  f32 weightSpeed;
  f32 risingBlend, fallingBlend, fixedBlend;
  IkGroundRayCast rayCast;
  f32 rayLength;
  void* context;
};

// False when an axis is not of unit length, forward is parallel to up, or a
// leg cannot be set up.
[[nodiscard]] bool InitLegPair(IkLegPair* pair, CPose* pose, const IkLegPairSetup& setup);
// Casts both legs' rays and solves the legs that found ground. The offsets are
// the ground height relative to the body's reference point, 0 without ground.
void UpdateLegPair(IkLegPair* pair, const S_FLOAT_MATRIX44& world, const IkLegPairParams& params, f32* groundOffset0,
                   f32* groundOffset1, CPose* pose);

}  // namespace orgl
