#pragma once
// A battle character's move against the stage, once a frame after its own
// logic moved it: the contact solve from the previous position to the new
// one keeps the move, slides it along what it hit or puts the character
// back, records the contact, and lets defeated units on steep cells slide
// down. Runs on the battle world's character workers, one character a call;
// the stage data it reads does not change while characters move.
#include "engine/core/maths.h"
#include "game/stage/stage_ground.h"
#include "game/stage/stage_sweep.h"
#include "platform/types.h"

// What the movement reads of the battle world.
struct SStageMoveWorld {
  u32 stageCollisionEnable = 0;
  u32 flags = 0;  // kStageMoveWorld*
  f32 stepTime = 0.0f;
  void* characterMoveBlock = nullptr;  // owner of the result holders
};
inline constexpr u32 kStageMoveWorldBoxPass = 1u << 31;  // the stage box collision pass is on

// Contact states of SStageMover.
inline constexpr u32 kStageContactNone = 6;
inline constexpr u32 kStageContactWall = 1;
inline constexpr u32 kStageContactBlockedBlock = 4;
inline constexpr u32 kStageContactForbiddenBlock = 5;
inline constexpr u32 kStageMoveSlid = 0x10;  // move flags: slid along an obstacle

void InitMoveResultFromWorld(SMoveResult* result, const SStageMoveWorld* world);

// The radius the character is swept with: its own plus 50, at most 200.
f32 StageMoveRadius(f32 sweepRadius);
// Flag word A bit 35 or 57, kind flag 3, or flag word C bit 34.
bool MoverIgnoresStageCollision(const SStageMover& mover);

void MoveCharacterAgainstStage(SStageMoveWorld* world, SStageMover* mover);
void MoveCharacterAgainstStageThunk(SStageMoveWorld* world, SStageMover* mover);

// The contact state a finished sweep leaves: a wall contact for a blocked
// sweep of a walls object or a flagged cell, then 4 or 5 for the block flags.
void ApplySweepContact(SStageMover* mover, const CStageSweep& sweep);

// A defeated (or down) unit of class 3+ lying in the blocked part of a
// kind-2 wall cell slides toward lower terrain, at most 200 a call. The
// terrain is the published stage's.
void SlideDownSlope(SMoveResult* result, SStageMover* mover);
using StageTerrainHeightFn = f32 (*)(const void* context, f32 x, f32 z);
void SlideDownSlopeOver(SStageMover* mover, StageTerrainHeightFn terrain, const void* context);
