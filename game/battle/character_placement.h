#pragma once
// The character's placement in its model set's view block, its body centre
// and the battle's point light on it, and the small model requests (fades,
// drawable, overlay motion) other code makes of a character.
#include "platform/types.h"

class CCharacter;
struct SCharaStepContext;
struct SWorldFrameContext;

// Body centre, then the point light (the kCharaStepBodyCentre job).
void UpdateBodyCenterAndLight(CCharacter& c, const SWorldFrameContext& frame);
void UpdatePointLight(CCharacter& c, const SWorldFrameContext& frame);
// Root and culling matrices into the view block of the parity's bit 0.
void UpdatePlacementMatrix(CCharacter& c, u32 parity);
// The world's step entries.
void StepCharacterBodyCentre(CCharacter* c, const SCharaStepContext& context);
void StepCharacterPlacement(CCharacter* c, const SCharaStepContext& context);

void FadeInModel(CCharacter& c);
void FadeOutModel(CCharacter& c);
void ForceModelFadeOut(CCharacter& c);
void SetModelDrawable(CCharacter& c, bool on);
// The overlay motion an action start put on channel 2 begins to play.
void StartOverlayMotion(CCharacter& c);
