#pragma once
// The battle world's creation and teardown, and the seams its frame runs
// the character steps through. CBattleWorld itself is declared in
// state/battle_state.h (the presentation reads it without this library).
#include "game/battle/battle_services.h"
#include "game/battle/state/battle_state.h"
#include "platform/types.h"

class CCharacter;


// The world (tag 45 from `allocator`) with its parts (the projectile and
// unit managers, the spatial index) and its event scene player, made for
// an owner: in no slot and not set up. Null without an allocator or when
// one allocation fails (nothing left made). The owner puts the world in
// g_pBattleWorld and its parts in g_pProjectileManager, g_pUnitManager and
// g_pCharacterSpatialIndex before Init, and takes them out only after Term.
[[nodiscard]] CBattleWorld* MakeBattleWorld(orgl::IMemoryAllocator* allocator);
// The world and its parts back to their allocators; out of their slots.
void FreeBattleWorld(CBattleWorld* world);
// Gives `world` its event scene player (g_BattleWorldServices.session's; none when
// unset). MakeBattleWorld does it for the worlds it makes.
void AttachEventScenePlayer(CBattleWorld& world);

// The character steps of the frame, by the tag their jobs carry.
enum ECharaStep : u32 {
  kCharaStepActions = 1,
  kCharaStepReactions = 2,
  kCharaStepMotion = 3,
  kCharaStepMovement = 4,
  kCharaStepGround = 5,    // stage collision
  kCharaStepPostMove = 6,  // the stage height of the post-move
  kCharaStepPose = 7,            // the skeleton matrices of the pose
  kCharaStepBodyCentre = 8,
  kCharaStepMatrices = 9,        // the model's view visibility test
  kCharaStepMotionHeight = 10,  // pose adjustment; posted without a tag of its own
  kCharaStepPlacement = 11,     // the placement pass: the world matrix into the view block
  kCharaStepCount = 12,
};

// The frame context a step reads: a copy on a worker, the world's own on
// the main thread.
struct SCharaStepContext {
  const SWorldFrameContext* frame = nullptr;
  u32 spatialHalf = 0;
  u32 movementFlag = 0;  // figure word bit 0 or kind flag 3
};
using CharaStepFn = void (*)(CCharacter* character, const SCharaStepContext& context);
// Indexed by the step's tag (from 1: slot 0 is no step). Filled by the
// composition root with the steps that are built (InstallCharacterSteps);
// an empty entry is a step not run.
extern CharaStepFn g_charaSteps[kCharaStepCount];
// Puts the built steps (action choice, reactions, motion, movement, pose
// adjustment, stage collision, placement, skeleton matrices, body centre)
// into their slots and empties the others, whatever the slots held before.
void InstallCharacterSteps();
// Empties every slot.
void RemoveCharacterSteps();
