#pragma once
// The joints of a full-body IK link tree: which relative motions of a child
// link are free (its DOFs), the axis of each DOF, DOF values turned into
// motion, projection off the locked rotations, and limit tests that report a
// corrective rate per limited DOF. Joints live in the tree's joint block and
// hold no references.
#include "engine/core/pose.h"

namespace orgl {

enum FbIkJointKind : u32 { kFbIkHinge = 0, kFbIkBall = 1, kFbIkUniversal = 2, kFbIkFree = 3 };

inline constexpr f32 kFbIkMaxLimitRate = 62.831856f;  // 20π

// What a link tree builds a joint from, one per non-root link.
struct FbIkJointRecord {
  FbIkJointKind kind;
  u32 linkOrdinal;
  S_FLOAT_VECTOR4 anchor;         // w ignored
  S_FLOAT_QUATERNION parentSide;  // joint frame in the parent link
  S_FLOAT_QUATERNION childSide;   // joint frame in the child link
  f32 weight;
  u8 modelSpace;  // anchor and both frames given in model space
  // hinge: lower, upper about Z; universal: DOF 1 lower, upper, DOF 0 lower,
  // upper; ball: swing half-angles toward +Z, −Z, −Y, +Y.
  f32 limits[4];
  // Ball twist bounds: no swing, +Z, −Z, −Y, +Y.
  f32 twistLower[5];
  f32 twistUpper[5];
  u8 twistFollowsSwing;
};

// DOF count of a kind (0 for an unknown one).
u32 FbIkJointDofCount(u32 kind);
// Storage size of a joint of that kind, a multiple of 16 (0 for an unknown one).
u32 FbIkJointStorageSize(u32 kind);

// Signed correction that brings θ into [lo, hi] (a range with lo > hi wraps
// through ±π); true when θ is outside. Inside, the correction is the signed
// distance to the nearer bound (ties to the lower one).
bool TestAngleRange(f32 theta, f32 lo, f32 hi, f32* correction);

class CFbIkJoint {
 public:
  virtual ~CFbIkJoint() = default;
  virtual u32 GetSize() const = 0;
  virtual bool HasAngularDofs() const { return true; }
  virtual bool HasLinearDofs() const { return false; }
  virtual u32 GetDofCount() const = 0;
  // Axes in the parent link's space from the child's parent-relative transform.
  virtual u32 GetDofAxes(const S_JOINT_TRANSFORM& local, S_FLOAT_VECTOR4* axes, u8* angular) const = 0;
  // GetDofAxis; every DOF is angular but the free joint's translations.
  virtual void GetDofAxisAndKind(const S_JOINT_TRANSFORM& child, const S_JOINT_TRANSFORM& parent, u32 dof,
                                 u8* angular, S_FLOAT_VECTOR4* axis) const;
  // Model-space axis; an index outside the kind's DOFs writes nothing.
  virtual void GetDofAxis(const S_JOINT_TRANSFORM& child, const S_JOINT_TRANSFORM& parent, u32 dof,
                          S_FLOAT_VECTOR4* axis) const = 0;
  virtual void DofsToMotion(const S_JOINT_TRANSFORM& local, const f32* dofs, S_FLOAT_VECTOR4* linear,
                            S_FLOAT_VECTOR4* angular, u8* hasLinear, u8* hasAngular) const = 0;
  virtual void DofsToLocalMotion(const f32* dofs, S_FLOAT_VECTOR4* linear, S_FLOAT_VECTOR4* angular,
                                 u8* hasLinear, u8* hasAngular) const = 0;
  // The rotation that, pre-multiplied onto the child's, removes rotation
  // about the locked axes; false when none is needed.
  virtual bool GetWorldProjection(const S_JOINT_TRANSFORM& child, const S_JOINT_TRANSFORM& parent,
                                  S_FLOAT_QUATERNION* correction) const = 0;
  virtual bool GetLocalProjection(const S_JOINT_TRANSFORM& local, S_FLOAT_QUATERNION* correction) const = 0;
  // Stores one rate per DOF; true when a limit is active. Call GetLimitRates after.
  virtual bool EvaluateLimits(const S_JOINT_TRANSFORM& child, const S_JOINT_TRANSFORM& parent, f32 gain, f32 step,
                              bool clampRates) = 0;
  virtual u32 GetLimitRates(f32* rates, u8* active) const = 0;

  u32 m_kind = 0;
  u32 m_linkOrdinal = 0;
  S_FLOAT_VECTOR4 m_anchor{};
  S_FLOAT_QUATERNION m_childSide{0, 0, 0, 1};
  S_FLOAT_QUATERNION m_parentSide{0, 0, 0, 1};
  f32 m_weight = 0.0f;
  S_FLOAT_MATRIX44 m_childFrame{};  // QuatToMatrix(child side)

 protected:
  CFbIkJoint(u32 kind, const FbIkJointRecord& record, const S_JOINT_TRANSFORM& child,
             const S_JOINT_TRANSFORM& parent);
  // q_p and the relative rotation conj(q_p) ⊗ q_c of the two model-space transforms.
  void RelativeRotation(const S_JOINT_TRANSFORM& child, const S_JOINT_TRANSFORM& parent, S_FLOAT_QUATERNION* qp,
                        S_FLOAT_QUATERNION* relative) const;
  // The same from a parent-relative transform, in the parent-side frame.
  S_FLOAT_QUATERNION LocalRelativeRotation(const S_JOINT_TRANSFORM& local) const;
  // rotate(rotation, frame axis i).
  S_FLOAT_VECTOR4 FrameAxis(const S_FLOAT_QUATERNION& rotation, u32 i) const;
};

// The operations every kind defines (slots 1, 4, 5, 7-13).
#define TALV_FBIK_JOINT_OPERATIONS                                                                                  \
  u32 GetSize() const override;                                                                                     \
  u32 GetDofCount() const override;                                                                                 \
  u32 GetDofAxes(const S_JOINT_TRANSFORM& local, S_FLOAT_VECTOR4* axes, u8* angular) const override;                \
  void GetDofAxis(const S_JOINT_TRANSFORM& child, const S_JOINT_TRANSFORM& parent, u32 dof, S_FLOAT_VECTOR4* axis)  \
      const override;                                                                                               \
  void DofsToMotion(const S_JOINT_TRANSFORM& local, const f32* dofs, S_FLOAT_VECTOR4* linear,                       \
                    S_FLOAT_VECTOR4* angular, u8* hasLinear, u8* hasAngular) const override;                        \
  void DofsToLocalMotion(const f32* dofs, S_FLOAT_VECTOR4* linear, S_FLOAT_VECTOR4* angular, u8* hasLinear,         \
                         u8* hasAngular) const override;                                                            \
  bool GetWorldProjection(const S_JOINT_TRANSFORM& child, const S_JOINT_TRANSFORM& parent,                          \
                          S_FLOAT_QUATERNION* correction) const override;                                           \
  bool GetLocalProjection(const S_JOINT_TRANSFORM& local, S_FLOAT_QUATERNION* correction) const override;           \
  bool EvaluateLimits(const S_JOINT_TRANSFORM& child, const S_JOINT_TRANSFORM& parent, f32 gain, f32 step,          \
                      bool clampRates) override;                                                                    \
  u32 GetLimitRates(f32* rates, u8* active) const override;

class CFbIkHingeJoint final : public CFbIkJoint {
 public:
  CFbIkHingeJoint(const FbIkJointRecord& record, const S_JOINT_TRANSFORM& child, const S_JOINT_TRANSFORM& parent);
  TALV_FBIK_JOINT_OPERATIONS

  f32 m_lower = 0.0f, m_upper = 0.0f;
  u8 m_active = 0;
  f32 m_rate = 0.0f;
};

class CFbIkUniversalJoint final : public CFbIkJoint {
 public:
  CFbIkUniversalJoint(const FbIkJointRecord& record, const S_JOINT_TRANSFORM& child,
                      const S_JOINT_TRANSFORM& parent);
  TALV_FBIK_JOINT_OPERATIONS

  f32 m_range1[2] = {0, 0};  // about the parent frame's Z (DOF 1)
  f32 m_range0[2] = {0, 0};  // about the child frame's X (DOF 0)
  u8 m_active[2] = {0, 0};
  f32 m_rates[2] = {0, 0};
  u32 m_activeCount = 0;
};

class CFbIkBallJoint final : public CFbIkJoint {
 public:
  CFbIkBallJoint(const FbIkJointRecord& record, const S_JOINT_TRANSFORM& child, const S_JOINT_TRANSFORM& parent);
  TALV_FBIK_JOINT_OPERATIONS

  // The ball's limit test on the relative rotation's rows; exposed for tests.
  struct BallTest {
    bool swingOutside, twistOutside;
    f32 swingExcess, twistCorrection, twistLower, twistUpper;
    S_FLOAT_VECTOR4 swingAxis;  // parent joint frame
  };
  BallTest TestLimits(const S_FLOAT_VECTOR4& m0, const S_FLOAT_VECTOR4& m1) const;

  f32 m_swing[4] = {0, 0, 0, 0};  // +Z, −Z, −Y, +Y
  f32 m_twistLower[5] = {0, 0, 0, 0, 0};
  f32 m_twistUpper[5] = {0, 0, 0, 0, 0};
  u8 m_twistFollowsSwing = 0;
  u8 m_active[3] = {0, 0, 0};
  f32 m_rates[3] = {0, 0, 0};
  u32 m_activeCount = 0;
};

class CFbIkFreeJoint final : public CFbIkJoint {
 public:
  CFbIkFreeJoint(const FbIkJointRecord& record, const S_JOINT_TRANSFORM& child, const S_JOINT_TRANSFORM& parent);
  TALV_FBIK_JOINT_OPERATIONS
  bool HasLinearDofs() const override { return true; }
  void GetDofAxisAndKind(const S_JOINT_TRANSFORM& child, const S_JOINT_TRANSFORM& parent, u32 dof, u8* angular,
                         S_FLOAT_VECTOR4* axis) const override;

  u8 m_active[6] = {0, 0, 0, 0, 0, 0};
  f32 m_rates[6] = {0, 0, 0, 0, 0, 0};
  u32 m_activeCount = 0;
};

#undef TALV_FBIK_JOINT_OPERATIONS

// Constructs the record's kind in `storage` (FbIkJointStorageSize bytes,
// 16-byte aligned); null for a kind outside 0-3.
CFbIkJoint* ConstructFbIkJoint(void* storage, const FbIkJointRecord& record, const S_JOINT_TRANSFORM& child,
                               const S_JOINT_TRANSFORM& parent);

}  // namespace orgl
