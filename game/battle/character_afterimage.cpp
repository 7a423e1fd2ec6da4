// The character's afterimage: the second visual holder showing copies of
// the body's pose, and the attachments' afterimages beside it.
#include <algorithm>
#include <cstring>

#include "game/battle/character.h"
#include "game/battle/model/chara_model_set.h"

namespace {

constexpr u32 kExcluded = 1u << 15;  // out of the model update
constexpr u32 kNearRange = 1u << 11;
constexpr u32 kPresetLimit = 18;
constexpr u8 kDefaultPreset = 5;
constexpr f32 kStartAccumulator = 60.0f;  // the first step takes a copy at once
constexpr f32 kFadeInFloor = 0.255f;
constexpr u32 kNoAfterimagePreset = 0xFFFFFFFFu;  // the default preset
// The trail look: a dark blue copy of the body every 7 frames, kept for
// as long as the state asks for it.
constexpr f32 kTrailDuration = 100.0f;
constexpr f32 kTrailInterval = 7.0f / 60.0f;
constexpr orgl::S_FLOAT_VECTOR4 kTrailColour{0.1f, 0.1f, 0.2f, 1.0f};

void HideAfterimageSet(CCharaModelSet* set) {
  set->flags |= kExcluded;
  set->flags &= ~(kModelSetDrawn | kNearRange);
}

// The afterimage takes the body's joint matrices and the root of its
// draw-side view block.
void CopyBodyPose(CCharaModelSet* to, const CCharaModelSet& body) {
  to->DrawBlock().root = body.DrawBlock().root;
  if (!to->poseView.jointMatrices || !body.poseView.jointMatrices) return;
  const u32 n = std::min(to->poseView.jointCount, body.poseView.jointCount);
  std::memcpy(to->poseView.jointMatrices, body.poseView.jointMatrices, sizeof(orgl::S_FLOAT_MATRIX44) * n);
}

}  // namespace

void CCharacter::StartAfterimage(f32 duration, f32 interval, f32 fadeIn, f32 opacity,
                                 const orgl::S_FLOAT_VECTOR4* colour, u8 count, u32 preset) {
  if (CCharaModelSet* shown = m_afterimageVisual.modelSet) HideAfterimageSet(shown);
  if (m_attachments.IsSetUp()) m_attachments.DropAfterimage(0);
  const u8 creationKind = m_spawnParams.model.spawnKind;
  if ((m_kindFlags & kCharaKindSpecial) || !(m_stateA & kCharaStateAActive) || (creationKind != 0 && creationKind != 3))
    return;
  const CCharaModelSet* body = GetModel();
  if (CCharaModelSet* set = m_afterimageVisual.modelSet) {
    set->flags &= ~(kExcluded | kNearRange);
    set->flags |= kModelSetDrawn;
    if (body) CopyBodyPose(set, *body);
  } else {
    // Made like the body: from its model id, or from its custom record.
    const SCharaModelDescriptor& d = m_spawnParams.model;
    const bool built = creationKind == 0 ? m_afterimageVisual.CreateFromModelId(d.modelId, false, false, d.param)
                                         : d.customRecord &&
                                               m_afterimageVisual.CreateFromCustomRecord(d.customRecord, false, d.param);
    if (!built) {
      m_afterimageVisual.Release();
      return;
    }
  }
  SCharaAfterimage& a = m_afterimage;
  a.elapsed = 0.0f;
  a.duration = duration;
  a.accumulator = kStartAccumulator;
  a.interval = interval;
  a.bodyState = body ? body->DrawBlock().state : 0;
  a.opacity = opacity;
  a.fadeIn = fadeIn;
  a.count = count;
  a.preset = static_cast<u8>(preset < kPresetLimit ? preset : kDefaultPreset);
  a.colour = colour ? *colour : orgl::S_FLOAT_VECTOR4{1.0f, 1.0f, 1.0f, 1.0f};
  if (m_attachments.IsSetUp()) m_attachments.BuildAfterimage(a.preset);
}

void CCharacter::UpdateVisualState(f32 seconds) {
  CCharaModelSet* set = m_afterimageVisual.modelSet;
  // The trail look hides the afterimage every frame while the character
  // attacks with a held combo or outside an attack; bit 39 asks once.
  const bool trailHides = (m_stateA & kCharaStateATrailLook) &&
                          (!(m_stateC & kCharaStateCAttackState) || (m_stateC & kCharaStateCHoldCombo));
  if (m_afterimage.count != 0 && (trailHides || (m_stateB & kCharaStateBAfterimageStop))) {
    if (set) HideAfterimageSet(set);
    if (m_attachments.IsSetUp()) m_attachments.DropAfterimage(0);
  }
  m_stateB &= ~kCharaStateBAfterimageStop;
  if (set && !(set->flags & kExcluded) && (set->flags & kModelSetDrawn)) {
    StepShownAfterimage(seconds);
  } else {
    m_afterimage.elapsed = 0.0f;
    if (set && (set->flags & kExcluded)) {
      set->flags &= ~(kModelSetDrawn | kNearRange);
      if (m_attachments.IsSetUp()) m_attachments.DropAfterimage(0);
    }
  }
  if (m_stateA & kCharaStateATrailLook)
    StartAfterimage(kTrailDuration, kTrailInterval, 0.0f, 1.0f, &kTrailColour, 1, kNoAfterimagePreset);
}

void CCharacter::StepShownAfterimage(f32 seconds) {
  CCharaModelSet* set = m_afterimageVisual.modelSet;
  SCharaAfterimage& a = m_afterimage;
  a.elapsed += seconds;
  if (a.elapsed > a.duration) {
    m_afterimageVisual.Release();
    if (m_attachments.IsSetUp()) m_attachments.DropAfterimage(0);
    return;
  }
  m_afterimageVisual.UpdatePulse(seconds);
  a.accumulator += seconds;
  SCharaViewBlock& block = set->DrawBlock();
  if (!set->poseView.jointMatrices) {
    block.state = 0;
    if (a.accumulator > a.interval) a.accumulator = 0.0f;
    return;
  }
  const CCharaModelSet* body = GetModel();
  if (a.accumulator > a.interval) {
    a.accumulator = 0.0f;
    if (body) {
      CopyBodyPose(set, *body);
      a.bodyState = body->DrawBlock().state;
    }
  }
  const u32 bodyState = body ? body->DrawBlock().state : a.bodyState;
  block.state = (bodyState | ViewFaded(0) | ViewFaded(1)) & ~(ViewPass(0) | ViewPass(1));
  block.state |= ViewOutOfNearRange(0) | ViewOutOfNearRange(1) | kViewStateHideSecond;
  // A copy every frame (no interval) shows at full opacity.
  f32 o = a.interval <= 0.0f || a.accumulator < a.interval * (1.0f - a.fadeIn)
              ? 1.0f
              : std::min((a.interval - a.accumulator) / a.interval, 1.0f);
  if (a.fadeIn > 0.0f) o = std::clamp(1.0f - 2.0f * a.accumulator, kFadeInFloor, 1.0f);
  o = std::max(o * a.opacity, 0.0f);
  block.colour[0] = {a.colour.x, a.colour.y, a.colour.z, o};
  block.colour[1] = block.colour[0];
  if (m_attachments.IsSetUp()) {
    const f32 rgb[3] = {a.colour.x, a.colour.y, a.colour.z};
    m_attachments.UpdateAfterimage(rgb, o, a.interval, a.accumulator);
  }
}
