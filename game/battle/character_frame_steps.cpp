// The character steps of the world's frame that are built, put into the
// world's step slots. The slots of steps not built yet stay empty and the
// frame skips them: stage collision (5) and pose adjustment.
#include "game/battle/character_frame_steps.h"

#include <cassert>

#include "game/battle/character.h"
#include "game/battle/character_action_choice.h"
#include "game/battle/character_execution.h"
#include "game/battle/character_movement.h"
#include "game/battle/character_placement.h"
#include "game/battle/model/chara_model_set.h"
#include "game/battle/model/pose_step.h"

namespace {


}  // namespace

SPoseStepInputs MakePoseStepInputs(const CCharacter& c, const SWorldFrameContext& frame) {
  SPoseStepInputs in;
  in.heightA = (c.m_stateC & kCharaStateCAirborne) != 0;
  in.riding = c.m_carrier != nullptr;
  in.fixedRange = (c.m_stats.flags & kCharaStatsFixedRange) != 0;
  in.worldStepSeconds = frame.scaledStep;
  // The action choice got past its early stop: its channels drive the layer.
  const bool chose = !(c.m_stateA & kCharaStateASkipSteps) && !(c.m_stateB & kCharaStateBHalt);
  if (chose) {
    in.actionModelSet = c.GetModel();
    in.actionChannels = c.GetModel();
  }
  return in;
}

void StepCharacterPose(CCharacter* c, const SCharaStepContext& context) {
  assert(c && context.frame);
  CCharaModelSet* set = c->GetModel();
  if (!set) return;
  UpdateCharacterPose(MakePoseStepInputs(*c, *context.frame), set);
}

void InstallCharacterSteps() {
  for (CharaStepFn& step : g_charaSteps) step = nullptr;
  g_charaSteps[kCharaStepActions] = &UpdateActions;
  g_charaSteps[kCharaStepMotion] = &StepCharacterPose;
  g_charaSteps[kCharaStepMovement] = &StepCharacterMovement;
  g_charaSteps[kCharaStepReactions] = &StepCharacterExecution;
  g_charaSteps[kCharaStepBodyCentre] = &StepCharacterBodyCentre;
  g_charaSteps[kCharaStepPlacement] = &StepCharacterPlacement;
}

void RemoveCharacterSteps() {
  for (CharaStepFn& step : g_charaSteps) step = nullptr;
}
