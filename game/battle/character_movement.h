#pragma once
// Movement step: root motion into the position, pending warps, the body
// centre and the push out of a neighbour's body.
#include "engine/core/maths.h"
#include "platform/types.h"

class CCharacter;
class CCharacterQuadTree;
struct SCharaStepContext;

// The character's movement state (CCharacter::m_movement).
struct SCharaMovement {
  orgl::S_FLOAT_VECTOR4* rootMotion = nullptr;  // this frame's root displacement, model space
  orgl::S_FLOAT_VECTOR4 upVector{0.0f, 1.0f, 0.0f, 0.0f};
  orgl::S_FLOAT_VECTOR4 warpTarget{0.0f, 0.0f, 0.0f, 1.0f};
  orgl::S_FLOAT_VECTOR4 warpFacing{0.0f, 0.0f, 1.0f, 0.0f};
  orgl::S_FLOAT_VECTOR4 safePosition{0.0f, 0.0f, 0.0f, 1.0f};
  orgl::S_FLOAT_VECTOR4 safeBasePosition{0.0f, 0.0f, 0.0f, 1.0f};
  orgl::S_FLOAT_VECTOR4 safeFacing{0.0f, 0.0f, 1.0f, 0.0f};
  orgl::S_FLOAT_VECTOR4 separationOffset{0.0f, 0.0f, 0.0f, 0.0f};
  f32 rootMotionScale = 1.0f;
  f32 minHeightFactor = 0.0f;
  u16 motionModeId = 0;
  // What the stage collision step left: the wall last slid along, the
  // contact (kStageContact* of game/stage) and how long the move is blocked.
  orgl::S_FLOAT_VECTOR4 lastWallNormal{0.0f, 0.0f, 0.0f, 0.0f};
  orgl::S_FLOAT_VECTOR4 contactNormal{0.0f, 0.0f, 0.0f, 0.0f};
  u32 contactState = 0;
  u32 previousContactState = 0;
  f32 contactValue = 0.0f;
  f32 blockedTime = 0.0f;  // seconds
  u32 stageMoveFlags = 0;
  // The neighbour queries: the weight that heavier neighbours push and
  // lighter ones do not, and what the front and partner searches found.
  u16 weight = 0;
  CCharacter* frontTarget = nullptr;     // the grabbable character in front
  CCharacter* specialPartner = nullptr;  // the ally of a combined special
};

// The separation weight of a character's kind: a large model outweighs a
// mount, a mount anyone on foot; the heavier of two neighbours is not
// pushed by the lighter.
[[nodiscard]] u16 SeparationWeight(u32 kindFlags);

// What the step reads of the frame.
struct MovementInputs {
  f32 stepSeconds = 0.0f;
  bool channelBlending = false;  // motion channel 0 of the action's model set blends in
  bool noNeighbourQueries = false;  // the job's word 1: no warp, offset or neighbour queries
  CCharacterQuadTree* grid = nullptr;  // the character grid; null: no neighbour searches
  u32 battleFlags = 0;   // the step's frame flags
  u64 globalFlags = 0;   // the battle flag word
  u32 localPlayer = 0;   // in an online battle
  u32 frameCounter = 0;
};

void UpdateBodyCenter(CCharacter& c);
void ApplyWarp(CCharacter& c);
// Root motion, minimum height, warp, body centre and, through the grid,
// the separation from the neighbours and the partner, mount, aim and front
// searches.
void UpdateMovement(CCharacter& c, const MovementInputs& in);
// Pushes c out of a neighbour body (centre, height, radius) by weight; true
// when the bodies overlapped and c moved.
bool PushOutOfBody(CCharacter& c, const orgl::S_FLOAT_VECTOR4& centre, f32 height, f32 radius, f32 weight);
// The world's movement step entry (g_charaSteps[kCharaStepMovement]).
void StepCharacterMovement(CCharacter* character, const SCharaStepContext& context);
