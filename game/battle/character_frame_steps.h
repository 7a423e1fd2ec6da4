#pragma once
// The character steps the world's frame runs through its step slots.
#include "game/battle/battle_world.h"
#include "game/battle/model/pose_step.h"

// What the pose step reads of the character; the model-kind limits and
// the layer are not derived yet (every joint, no layer).
[[nodiscard]] SPoseStepInputs MakePoseStepInputs(const CCharacter& c, const SWorldFrameContext& frame);
// The pose step of a character's model set (the kCharaStepMotion slot).
void StepCharacterPose(CCharacter* c, const SCharaStepContext& context);
