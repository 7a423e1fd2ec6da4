// Body centre, point light, placement matrix and the small model requests.
#include "game/battle/character_placement.h"

#include <cassert>
#include <cmath>

#include "game/battle/action_tables.h"
#include "game/battle/battle_world.h"
#include "game/battle/character.h"
#include "game/battle/frame_context_flags.h"
#include "game/battle/model/chara_model_set.h"

namespace {

// Compared with a squared distance, so it stands for a distance of about 0.0035.
constexpr f32 kPlaceNearZero = 1.1920929e-5f;

// A row of length zero is left as it is, since dividing by it would fill the matrix with NaN.
void PlaceNormalizeRow(f32* row) {
  const f32 len = std::sqrt(row[0] * row[0] + row[1] * row[1] + row[2] * row[2]);
  if (len > 0.0f) {
    row[0] /= len;
    row[1] /= len;
    row[2] /= len;
  }
}

}  // namespace

// Keeps the centre at least half the height above the ground. With height 100 and ground 0, a
// position at y 30 gives 50, and one at y 149 stays at 149.
void UpdateBodyCenterAndLight(CCharacter& c, const SWorldFrameContext& frame) {
  const f32 half = c.m_height * 0.5f;
  const f32 y = c.m_position.y - half > c.m_groundHeight ? c.m_position.y : c.m_groundHeight + half;
  c.m_bodyCentre = {c.m_position.x, y, c.m_position.z, 1.0f};
  // The centre is still updated for such a character, but its light values stay as they were.
  if (c.m_stateA & kCharaStateASkipSteps) return;
  UpdatePointLight(c, frame);
}

void UpdatePointLight(CCharacter& c, const SWorldFrameContext& frame) {
  SCharaExecution& e = c.m_execution;
  // Cleared first, so each early return below means no light. Colour and direction keep old values
  // then, so the weight has to be looked at before them.
  e.lightWeight = 0.0f;
  if (frame.flags & kFrameContextSplitView) return;  // no point light
  const orgl::S_FLOAT_VECTOR4& p = frame.pointLightPosition;
  const orgl::S_FLOAT_VECTOR4 d{c.m_position.x - p.x, c.m_position.y - p.y, c.m_position.z - p.z,
                                c.m_position.w - p.w};
  const f32 s = d.x * d.x + d.y * d.y + d.z * d.z;
  // Also keeps the division by the distance further down away from zero, and turns away NaN.
  if (!(s > kPlaceNearZero)) return;
  // Falls with the squared distance. With scale and intensity 1 and falloff 0.01, a distance of 30
  // gives 1 / 10 = 0.1 and is lit; 99.5 gives about 0.01 and is dropped.
  const f32 k = frame.pointLightScale * frame.pointLightIntensity / (s * frame.pointLightFalloff + 1.0f);
  if (!(k > 0.04f)) return;
  e.lightColour[0] = k * frame.pointLightColour.x;
  e.lightColour[1] = k * frame.pointLightColour.y;
  e.lightColour[2] = k * frame.pointLightColour.z;
  const f32 inv = 1.0f / std::sqrt(s);
  e.lightDirection = {d.x * inv, d.y * inv, d.z * inv, d.w * inv};
  e.lightWeight = 1.0f;
}

void UpdatePlacementMatrix(CCharacter& c, u32 parity) {
  CCharaModelSet* set = c.GetModel();
  if (!set) return;
  const orgl::S_FLOAT_VECTOR4& up = c.m_movement.upVector;
  // The facing made perpendicular to the up vector.
  orgl::S_FLOAT_VECTOR4 right;
  orgl::S_FLOAT_VECTOR4 forward;
  Vec3Cross(&right, &c.m_facing, &up);
  // The result is shorter than the facing when that leans along the up vector: up (0, 1, 0) and
  // facing (0.6, 0.8, 0) give (0.6, 0, 0).
  Vec3Cross(&forward, &up, &right);
  SCharaViewBlock& block = set->UpdateBlock(parity);
  orgl::S_FLOAT_MATRIX44 root;
  MatrixLookDirection(&root, &forward, &up);
  if (c.m_execution.motionFlags & kMotionFlagHeld) {
    // Has to come before the scaling, which it would otherwise cancel.
    for (u32 row = 0; row < 3; ++row) PlaceNormalizeRow(root.m[row]);
  }
  Mat44ScaleColumns(&root, root, c.m_modelScale, c.m_modelScale, c.m_modelScale);
  MatrixPostTranslate(&block.root, &root, &c.m_groundPosition);
  block.culling = block.root;
  // The culling matrix keeps the root's axes and scale but sits at the position, while the root
  // sits at the ground position.
  block.culling.m[3][0] = c.m_position.x;
  block.culling.m[3][1] = c.m_position.y;
  block.culling.m[3][2] = c.m_position.z;
  block.culling.m[3][3] = c.m_position.w;
}

void StepCharacterBodyCentre(CCharacter* c, const SCharaStepContext& context) {
  assert(c && context.frame);
  UpdateBodyCenterAndLight(*c, *context.frame);
}

void StepCharacterPlacement(CCharacter* c, const SCharaStepContext& context) {
  assert(c && context.frame);
  // Frame N's jobs write the block of N's parity.
  UpdatePlacementMatrix(*c, context.frame->frameCounter & 1u);
}

void FadeInModel(CCharacter& c) {
  CCharaModelSet* set = c.GetModel();
  if (!set) return;
  set->fadeAIn[0] = set->fadeAIn[1] = 1;
  set->flags |= kModelSetFadeARises;
}

void FadeOutModel(CCharacter& c) {
  // Controlled characters are left out of both fade-out requests; FadeInModel has no such test.
  if (c.m_kindFlags & kCharaKindControlled) return;
  CCharaModelSet* set = c.GetModel();
  if (!set) return;
  set->flags &= ~kModelSetFadeARises;
  set->fadeAOut[0] = set->fadeAOut[1] = 1;
}

void ForceModelFadeOut(CCharacter& c) {
  if (c.m_kindFlags & kCharaKindControlled) return;
  // Only raises the bit; FadeInModel does not clear it.
  if (CCharaModelSet* set = c.GetModel()) set->flags |= kModelSetForceFadeOut;
}

void SetModelDrawable(CCharacter& c, bool on) {
  CCharaModelSet* set = c.GetModel();
  if (!set) return;
  if (on) {
    set->flags |= kModelSetDrawn;
  } else {
    set->flags &= ~kModelSetDrawn;
  }
}

void StartOverlayMotion(CCharacter& c) {
  if (CCharaModelSet* set = c.GetModel()) set->channels[2].playing = 1;
}
