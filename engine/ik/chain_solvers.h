#pragma once
// Pose IK chain solvers: hinge chains (closed form for three nodes, CCD for
// longer ones) and mixed hinge/ball chains (CCD with the limited aim step).
// Positions in centimetres, angles in radians. Everything runs on the
// caller's thread; the caller holds the pose for the call.
#include "engine/ik/pose_access.h"

namespace orgl {

// The drivers' own working array; longer chains need an output array.
constexpr u32 kIkMaxChainWithoutOutput = 64;

struct IkHingeElement {
  u32 node;
  f32 weight;  // share of each CCD correction applied; 0 skips the element
  f32 lowerLimit, upperLimit;  // lower above upper wraps through ±π
  u8 limited;
  u8 reverseAxis;
  S_FLOAT_VECTOR4 hingeAxis;           // node frame (set-up)
  S_FLOAT_VECTOR4 referenceDirection;  // parent frame; own frame for the first element (set-up)
  S_FLOAT_VECTOR4 childOffset;         // next element's position in the node frame (set-up)
};

struct IkBallPart {
  S_FLOAT_QUATERNION restOrientation;  // relative to the parent
  S_FLOAT_VECTOR4 childOffset;
  u32 node;
  f32 weight;
  u8 swingLimited;
  u8 twistLimited;
  f32 swingLimitY;  // largest swing of X towards Z
  f32 swingLimitZ;  // largest swing of X towards Y
  f32 twistLower, twistUpper;
};

struct IkChainElement {
  IkBallPart ball;
  IkHingeElement hinge;
  u8 isHinge;
};

struct IkHingeChainSettings {
  S_FLOAT_VECTOR4 target;    // model space
  S_FLOAT_VECTOR4 axisHint;  // all of x, y, z within ±0.0011920929: none
  f32 blendWeight;           // 0 keeps the pose, 1 takes the solution
  i32 iterationLimit;        // CCD passes; below 1 none
  f32 tolerance;             // CCD stops when the end is closer than this
};

struct IkChainSettings {
  S_FLOAT_VECTOR4 target;
  f32 blendWeight;
  i32 iterationLimit;
  f32 tolerance;
};

f32 WrapAngle(f32 angle);
// Inside when lo < θ ≤ hi (lo ≤ hi) or θ ≤ hi or θ ≥ lo (lo > hi): false,
// unchanged. Outside: θ moves to the nearer bound (hi on a tie) and true.
bool ClampAngleToRange(f32* angle, f32 lower, f32 upper);

void SetUpHingeElement(IkHingeElement* element, CPose* pose, const S_FLOAT_VECTOR4& modelAxis, bool isFirst, u32 node,
                       u32 parentNode, u32 childNode);
// Fills the set-up vectors of elements count−2 .. 0 from the pose's current
// posture. False when a node is out of range.
[[nodiscard]] bool SetUpHingeChain(CPose* pose, const S_FLOAT_VECTOR4& modelAxis, IkHingeElement* elements, u32 count);

// The rotation of one hinge (model space, applied on the left) bringing the
// end toward the target; vectors relative to the joint. False when a vector
// has no extent in the hinge plane.
[[nodiscard]] bool HingeCcdStep(const IkHingeElement& element, const S_FLOAT_VECTOR4& end,
                                const S_FLOAT_VECTOR4& target, const S_FLOAT_VECTOR4& next,
                                const S_FLOAT_QUATERNION& parentRotation, const S_FLOAT_QUATERNION& elementRotation,
                                bool isFirst, S_FLOAT_QUATERNION* out);

void OrientHingePlane(const IkHingeChainSettings& settings, const IkHingeElement* elements, u32 count,
                      S_JOINT_TRANSFORM* transforms);
void SolveTwoBoneHinge(const IkHingeChainSettings& settings, const IkHingeElement* elements,
                       S_JOINT_TRANSFORM* transforms);

// Solve and blend; with output null the chain is written into the pose,
// otherwise output[0 .. count−1] gets the model-space transforms and the pose
// is left as it was. False (nothing written) for fewer than two elements, a
// node out of range, an element whose node does not descend from the previous
// element's, or a chain over kIkMaxChainWithoutOutput without an output.
[[nodiscard]] bool SolveHingeChain(const IkHingeChainSettings& settings, const IkHingeElement* elements, u32 count,
                                   CPose* pose, S_JOINT_TRANSFORM* output);
[[nodiscard]] bool SolveChain(const IkChainSettings& settings, const IkChainElement* elements, u32 count, CPose* pose,
                              S_JOINT_TRANSFORM* output);

// ---- Limited aim ------------------------------------------------------------

// Model-space delta (delta ⊗ current gives the new orientation) aiming the
// current direction along the target direction within the element's swing
// and twist limits; hinge elements run HingeCcdStep. False: nothing to do.
[[nodiscard]] bool AimJointRotation(const IkChainElement& element, const S_FLOAT_VECTOR4& current,
                                    const S_FLOAT_VECTOR4& target, const S_FLOAT_QUATERNION& parentOrientation,
                                    const S_FLOAT_QUATERNION& currentOrientation, S_FLOAT_QUATERNION* out,
                                    const S_FLOAT_VECTOR4& next, bool isFirst);
// Brings the orientation back inside the swing cone and twist range about the
// reference orientation.
void ClampSwingTwist(const IkBallPart& element, const S_FLOAT_QUATERNION& reference, S_FLOAT_QUATERNION* orientation);
// Child offsets of ball elements and set-up of hinge elements, count−2 .. 0.
// False when a node is out of range.
[[nodiscard]] bool PrepareChain(CPose* pose, IkChainElement* elements, u32 count);

}  // namespace orgl
