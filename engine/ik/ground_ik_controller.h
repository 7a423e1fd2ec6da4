#pragma once
// The leg-IK controller that keeps a character's feet on the stage's ground:
// the two-leg ground adaptation over a pose of its own, with the stage's
// ground heights as its ray casts.
#include "engine/ik/character_ik_rig.h"
#include "engine/ik/leg.h"

namespace orgl {

// The leg solver's settings as the controller keeps them.
struct CLegIkParams {
  f32 nearWeight = 1.0f, farWeight = 0.8f;
  f32 lowerBound = 13.0f, upperBound = 26.0f;
  f32 weightSpeed = 0.1f;
  f32 risingBlend = 0.15f, fallingBlend = 0.15f, fixedBlend = 0.5f;
  f32 rayLength = 1e10f;
  u32 count = 256;  // kept with the block; nothing reads it
  u8 mode = 0;
  f32 referenceHeight = 0.0f;
  IkGroundRayCast ground = nullptr;
  void* context = nullptr;

  IkLegPairParams ToPairParams() const;
};

// Contact flags.
constexpr u32 kGroundContactEnabled = 1;
constexpr u32 kGroundContactUpdate = 2;  // receives the solve's result

struct S_GROUND_CONTACT_PART {
  S_FLOAT_VECTOR4 scale;
  S_FLOAT_VECTOR4 offset;
};

struct S_GROUND_CONTACT {
  u32 flags;
  CPose* pose;  // the solved pose is copied here; null: none
  S_GROUND_CONTACT_PART parts[2];
};

class CGroundIkController {
 public:
  static constexpr u32 kContactCount = 4;
  static constexpr f32 kContactTolerance = 40.0f;
  static constexpr f32 kNormalTolerance = 0.0011920929f;

  // Allocated (tag 45) with a pose of jointCount joints and default leg
  // parameters whose ground query is ProbeFootContact on this controller;
  // null when memory cannot be had.
  [[nodiscard]] static CGroundIkController* Create(IMemoryAllocator* allocator, u32 owner, u32 jointCount, u8 mode,
                                                   f32 referenceHeight, const S_IK_STAGE_GROUND* stage);
  static void Destroy(CGroundIkController* controller);

  // Clears the contact records; the next solve initialises the leg solver.
  void Reset();
  // The legs; false when they cannot be set up over the pose.
  [[nodiscard]] bool SetUp(const IkLegPairSetup& setup);
  // Solves the legs under the root frame and hands the result to every
  // contact with the update bit. False before SetUp or with no contact on.
  bool Solve(const S_FLOAT_MATRIX44& root);

  IMemoryAllocator* m_allocator = nullptr;
  u32 m_owner = 0;
  CPose* m_pose = nullptr;
  CLegIkParams* m_params = nullptr;
  S_GROUND_CONTACT m_contacts[kContactCount] = {};
  u32 m_contactCount = 0;
  const S_IK_STAGE_GROUND* m_stage = nullptr;
  u8 m_frozen = 0;
  u32 m_contactsFound = 0;
  f32 m_groundOffsets[2] = {0, 0};

 private:
  IkLegPairSetup m_setup{};
  IkLegPair m_legs{};
  u8 m_hasSetup = 0;
  u8 m_initialised = 0;
};

// The controller's ground query (context: the controller): the stage's ground
// below the foot, counted only within 40 units of the ray's start height and
// while the controller is not frozen.
bool ProbeFootContact(void* context, const S_FLOAT_VECTOR4* start, const S_FLOAT_VECTOR4* direction, f32 length,
                      f32* distance, S_FLOAT_VECTOR4* hitPoint, S_FLOAT_VECTOR4* hitNormal);

}  // namespace orgl
