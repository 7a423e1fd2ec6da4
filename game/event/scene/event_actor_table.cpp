/*
 * Keeps a fixed array of actors and drives each one's visual through the interface given to Init.
 * Setters mostly record intent: show, hide and part-set requests wait in the actor until
 * CommitFlags applies them, while motion, placement and cloth state are read by UpdateAll. Each
 * frame therefore runs CommitFlags, then UpdateAll, which poses the root actors and, right after
 * each root, the children in its list. A parent index and the parent's child list describe the
 * same link from both ends, and Link keeps them in step. Many setters send an index past the table
 * to actor 0, while others ignore it.
 */
#include "game/event/scene/event_actor_table.h"

#include <algorithm>
#include <cassert>

#include "engine/scene/motion_data.h"
#include "game/battle/model/chara_model.h"
#include "game/battle/model/scene_chara_visual.h"
#include "platform/saturate.h"

namespace {

// Base part masks: an actor made from a spec starts with the low 16 part bits, one made from a
// character id with all 32.
constexpr u32 kSpecMask = 65535;
constexpr u32 kCharaMask = 0xFFFFFFFF;

// One matching value is enough to make the spec empty, whatever the other two are.
bool IsEmptySpec(u32 kind, u32 model, u32 variant) { return kind == 6 || model == 1612 || variant == 12; }

constexpr f32 kClothStep = 0.016666668f;
constexpr f32 kShowClothBlendSeconds = 0.2f;
constexpr u32 kFixedTintColour = 3;
constexpr u32 kFollowerSettleSteps = 60;

// Characters whose part groups are chosen the other way round.
bool HasReversedPartSides(u32 charaId) {
  static constexpr u32 kIds[] = {11, 15, 19, 20, 21, 56, 59, 60, 67, 489};
  return std::find(std::begin(kIds), std::end(kIds), charaId) != std::end(kIds);
}

// A visual without a model set has no cloth parts to step, so the call does nothing for it.
void UpdateCloth(CSceneCharaVisual* visual, f32 a, f32 b) {
  if (visual->modelSet) visual->modelSet->UpdateClothParts(a, b, 1);
}

}  // namespace

// Overwrites the actors without calling Release, so visuals still held from earlier use must go
// through RemoveActor first.
void CEventActorTable::Init(IEventActorVisuals* visuals) {
  for (CEventActor& a : m_actors) a = CEventActor{};
  std::fill(std::begin(m_visible), std::end(m_visible), 0u);
  std::fill(std::begin(m_posed), std::end(m_posed), 0u);
  m_visuals = visuals;
}

// Common tail of both create calls. It clears the part words and the first-pose mark, so a reused
// slot does not inherit them and its first posing restarts the cloth.
void CEventActorTable::Created(u32 index, CSceneCharaVisual* visual, u32 baseMask, i32 parent, i32 bone) {
  CEventActor& a = m_actors[index];
  a.visual = visual;
  a.basePartMask = baseMask;
  a.addedParts = a.removedParts = 0;
  a.firstPoseDone = 0;
  a.hasChildren = 0;
  // Both numbers must be non-negative for a link; with either at -1 the actor stays a root at the
  // scene origin.
  if (parent >= 0 && bone >= 0) Link(index, 0, parent, static_cast<u16>(bone));
  visual->partMasks[0] = visual->partMasks[1] = baseMask;
  UpdateCloth(visual, 0.5f, kClothStep);  // warm-up
  visual->attachmentPosing = 0;
  a.clothState = 1;
}

// The order of the checks matters: a bad index or empty spec returns before RemoveActor and leaves
// the present actor alone, while a visual that fails to build leaves the slot empty, since the old
// one has already been released.
bool CEventActorTable::CreateActorFromSpec(u32 kind, u32 model, u32 variant, u8 specByte, u32 index, i32 parent,
                                           i32 bone) {
  assert(m_visuals);
  if (index >= kActors || IsEmptySpec(kind, model, variant)) return false;
  RemoveActor(index);  // a slot made again lets go of its old visual
  CSceneCharaVisual* visual = m_visuals->CreateFromSpec(kind, model, variant, specByte);
  if (!visual) return false;
  Created(index, visual, kSpecMask, parent, bone);
  return true;
}

bool CEventActorTable::CreateActorFromChara(u32 charaId, u32 index, i32 parent, i32 bone) {
  assert(m_visuals);
  if (index >= kActors) return false;
  RemoveActor(index);
  CSceneCharaVisual* visual = m_visuals->CreateFromChara(charaId);
  if (!visual) return false;
  Created(index, visual, kCharaMask, parent, bone);
  return true;
}

void CEventActorTable::RemoveActor(u32 index) {
  if (index >= kActors) return;
  CEventActor& a = m_actors[index];
  if (a.visual) m_visuals->Release(a.visual);
  a.visual = nullptr;
  a.parent = -1;
}

// Joins both ends of a link. Linking again to the same parent still updates the bone and flag but
// adds no second entry.
void CEventActorTable::Link(u32 child, u16 flag, i32 parent, u16 bone) {
  if (child >= kActors || parent < 0 || parent >= static_cast<i32>(kActors)) return;
  CEventActor& c = m_actors[child];
  // Recorded twice a child would be posed, and its motion run, twice a
  // frame; under a new parent it leaves the old one's list.
  if (c.parent >= 0 && c.parent != parent) {
    for (u32& slot : m_actors[c.parent].children) {
      if (slot == child) slot = CEventActor::kNoChild;
    }
  }
  c.linkBone = bone;
  c.parent = parent;
  c.linkFlag = flag;
  CEventActor& p = m_actors[parent];
  p.hasChildren = 1;
  if (std::find(std::begin(p.children), std::end(p.children), child) != std::end(p.children)) return;
  // Takes the first free slot, including one emptied by a child that moved away. With all four
  // taken, the child has a parent but is in no list, so neither ShowRecursive nor UpdateAll
  // reaches it.
  for (u32& slot : p.children) {
    if (slot == CEventActor::kNoChild) {
      slot = child;
      break;
    }
  }
}

// Writes requests into the actor and everything linked below it; nothing changes on screen until
// CommitFlags. Mode 0 drops the motion of every actor it reaches, not just the first.
void CEventActorTable::ShowRecursive(u32 index, u32 mode, u32 depth) {
  // Links may form a loop; no tree is deeper than the table.
  if (depth > kActors) return;
  CEventActor& a = m_actors[index];
  if (mode == 0) {
    a.motion = nullptr;
    a.hideRequest = 1;
  } else if (mode == 1) {
    a.showRequest = 1;
  } else {
    a.hideRequest = 1;
  }
  for (u32 child : a.children) {
    // An empty slot holds kNoChild, which is above kActors, so this one test also skips free
    // slots.
    if (child < kActors) ShowRecursive(child, mode, depth + 1);
  }
}

// Uses mode 1 for the tree, so children keep motions they already have. An index past the table
// shows actor 0's tree but starts no motion.
void CEventActorTable::SetActorMotion(u32 index, f32 startTime, const SMotionHolder* motion) {
  const u32 i = Clamp(index);
  ShowRecursive(i, 1, 0);
  if (index >= kActors) return;
  m_actors[index].motionTime = startTime;
  m_actors[index].motion = motion;
  // The followers catch up with the new motion over 60 frames' sub-steps.
  if (CSceneCharaVisual* v = m_actors[index].visual) v->SetFollowerSettle(m_framePeriod, kFollowerSettleSteps);
}

void CEventActorTable::SetAllMotionTimes(f32 time) {
  for (CEventActor& a : m_actors) {
    // Actors without a motion or a visual keep their times.
    if (a.visual && a.motion) a.motionTime = a.faceTime = time;
  }
}

void CEventActorTable::ShowTree(u32 index, bool hide) { ShowRecursive(Clamp(index), hide ? 0 : 1, 0); }

void CEventActorTable::SetDisplayMode(u32 index, u32 mode) {
  if (mode > 2) return;
  ShowRecursive(Clamp(index), mode, 0);
}

// Turns the requests of all actors into state and clears them, so each one acts once.
void CEventActorTable::CommitFlags() {
  for (u32 i = 0; i < kActors; ++i) {
    CEventActor& a = m_actors[i];
    const bool request = a.hideRequest || a.showRequest;
    // If show and hide were both requested since the last commit, show wins whichever came first.
    const bool show = a.showRequest != 0;
    // Cleared even without a visual, so an old request cannot reach an actor made later in this
    // slot.
    a.hideRequest = a.showRequest = 0;
    if (request && a.visual) {
      m_visuals->SetShown(a.visual, show);
      // The blend starts only on the change from hidden to shown, and a blend already requested,
      // for example by BeginClothBlend, keeps its own time.
      if (show && !m_visible[i] && !(a.visual->stateWord & kSceneVisualClothBlend)) {
        a.visual->stateWord |= kSceneVisualClothBlend;
        a.visual->clothBlendTime = kShowClothBlendSeconds;
      }
      m_visible[i] = show;
      // Hiding sets this too, so a hidden actor goes on being posed and its motion keeps
      // advancing.
      m_posed[i] = 1;
    }
    // Runs after SetShown, so a highlight pair switched on there is taken off again in the same
    // commit.
    if (!a.highlightAllowed && a.visual) a.visual->stateWord &= ~kSceneVisualHighlightPair;
    if (a.addedPending) a.addedParts = a.pendingAdded, a.addedPending = 0;
    if (a.removedPending) a.removedParts = a.pendingRemoved, a.removedPending = 0;
  }
}

// The caller must have checked that the actor has a visual; UpdateAll does so before both calls.
// Returns false when the actor is not posed.
bool CEventActorTable::UpdateActor(u32 i, const FrameInputs& frame) {
  const f32 step = frame.step;
  CEventActor& a = m_actors[i];
  // Comes before the posed test, so an unposed child's timer still runs while its root is walked.
  if (a.timer > 0.0f) a.timer -= step;
  if (!m_posed[i]) return false;
  orgl::S_FLOAT_MATRIX44 base = frame.origin;
  u32 rootFlag = 0;
  if (a.parent >= 0 && m_actors[a.parent].visual &&
      m_visuals->GetBoneMatrix(m_actors[a.parent].visual, a.linkBone, &base)) {
    rootFlag = 1;
  } else {
    // The origin is put back whatever the failed lookup left in base.
    base = frame.origin;
  }
  // Removal beats addition: base 0xFFFF with 4 added and 2 removed gives 0xFFFD. Without a motion
  // the added and removed bits are ignored.
  const u32 mask = a.motion ? (a.basePartMask | a.addedParts) & ~a.removedParts : a.basePartMask;
  if (!a.firstPoseDone) {
    a.firstPoseDone = 1;
    a.visual->stateWord |= kSceneVisualClothBlend | kSceneVisualClothReset;
    // Replaces the blend time that CommitFlags may have set just before, so the first posing does
    // not use the 0.2 seconds.
    a.visual->clothBlendTime = -1.0f;
  }
  a.visual->frameStep = step;  // the fades advance by it
  EventActorPose pose;
  Mat44Multiply(&pose.world, &a.placement, &base);
  MatrixPostTranslate(&pose.world, &pose.world, &a.offset);
  pose.rootFlag = rootFlag;
  pose.partMask = mask;
  pose.clothVector = frame.clothVector;
  if (!a.motion) {
    m_visuals->Pose(a.visual, pose);  // no motion: the cloth is not reset
    return true;
  }
  const f32 length = a.motion->length;
  const f32 rate = a.motion->motion ? a.motion->motion->GetKeyRate() : 0.0f;
  f32 sample = a.motionTime;
  // Snapped to the motion's own frames, and held on its last one.
  if (rate != 0.0f) sample = static_cast<f32>(SaturateToInt<i64>(sample * rate + 0.5f)) / rate;
  pose.motion = a.motion;
  pose.time = std::min(sample, length);
  pose.faceTime = a.faceTime;
  pose.clothReset = frame.clothReset;
  m_visuals->Pose(a.visual, pose);
  // Advanced after posing, so the start time itself is shown first. The unsnapped time is stored,
  // so steps shorter than one key still add up.
  a.motionTime = std::min(a.motionTime + step, length);
  // Second half of BeginClothBlend. It sits past the no-motion return, so the settle waits until
  // the actor plays a motion.
  if (a.clothState == 2) {
    UpdateCloth(a.visual, 0.5f, kClothStep);
    a.clothState = 1;
  }
  return true;
}

void CEventActorTable::UpdateAll(f32 step, const orgl::S_FLOAT_VECTOR4& origin,
                                 const orgl::S_FLOAT_VECTOR4& originAngles, const orgl::S_FLOAT_VECTOR4& clothVector,
                                 u32 clothReset) {
  // A zero step, as in a pause, keeps the last real period for SetActorMotion's follower settling.
  if (step > 0.0f) m_framePeriod = step;
  const f32 scale[3] = {1.0f, 1.0f, 1.0f};
  const f32 angles[3] = {originAngles.x, originAngles.y, originAngles.z};
  FrameInputs frame{step, {}, clothVector, clothReset};
  MatrixFromScaleEulerTranslation(&frame.origin, scale, angles, &origin);
  for (u32 i = 0; i < kActors; ++i) {
    const CEventActor& a = m_actors[i];
    // Linked actors are reached only through their root's list, after the root's Pose, so the bone
    // lookup follows the parent's posing.
    if (!a.visual || !m_posed[i] || a.parent >= 0) continue;
    (void)UpdateActor(i, frame);
    for (u32 child : a.children) {
      if (child < kActors && m_actors[child].visual) (void)UpdateActor(child, frame);
    }
  }
}

// ---- parts, switches and cloth

void CEventActorTable::ResetCloth(CSceneCharaVisual* visual) {
  visual->stateWord |= kSceneVisualClothReset;
  if (visual->modelSet) visual->modelSet->RequestClothResetParts();
}

void CEventActorTable::LoadPartSets(u32 set, u32 first, u32 last, bool add) {
  if (set >= SSceneModelInfo::kSets) return;
  // The walk ends with the table.
  for (u32 i = Clamp(first); i <= Clamp(last) && i < kActors; ++i) {
    CEventActor& a = m_actors[i];
    const SSceneModelInfo* info = a.visual ? a.visual->modelInfo : nullptr;
    if (!info) continue;
    if (add) {
      // Replaces an earlier load that is still waiting; two show-sets loaded before one commit do
      // not combine.
      a.pendingAdded = info->showSets[set];
      a.addedPending = 1;
    } else {
      a.pendingRemoved = info->hideSets[set];
      a.removedPending = 1;
    }
  }
}

// Writes the live words at once, so a part set still pending replaces them at the next commit.
// Side 0 adds 2 and removes 4 for character 3, but adds 4 and removes 2 for character 11.
void CEventActorTable::SetPartVariant(u32 index, u32 side) {
  if (index >= kActors || side > 1) return;
  CEventActor& a = m_actors[index];
  if (!a.visual || !a.visual->modelInfo) return;
  const u32 id = a.visual->charaId;
  if (id >= 862 && id <= 1216) return;
  const bool first = HasReversedPartSides(id) ? side == 0 : side == 1;
  a.addedParts = first ? 4 : 2;
  a.removedParts = first ? 2 : 4;
}

void CEventActorTable::SetHighlightAllowed(u32 index, bool on) {
  CEventActor& a = m_actors[Clamp(index)];
  if (!a.visual) return;
  // A true `on` forbids the highlight: it sets the no-highlight draw bit and makes CommitFlags
  // strip the highlight pair each frame.
  a.highlightAllowed = on ? 0 : 1;
  for (u32& word : a.visual->drawWords) word = on ? word | kSceneDrawNoHighlight : word & ~kSceneDrawNoHighlight;
}

void CEventActorTable::SetForceDraw(u32 index, bool on) {
  CSceneCharaVisual* v = GetVisual(index);
  if (!v) return;
  for (u32& word : v->drawWords) word = on ? word | kSceneDrawForce : word & ~kSceneDrawForce;
  // Switching forced drawing off also pauses the attachments' cloth.
  v->SetAttachmentClothPaused(!on);
}

void CEventActorTable::SetActorFlag(u32 index, u32 value) {
  if (CSceneCharaVisual* v = GetVisual(index)) v->boneFollowerFlag = value;
}

void CEventActorTable::SetMaterialMode(u32 index, u32 mode) {
  CSceneCharaVisual* v = GetVisual(Clamp(index));
  if (!v || mode > 5) return;
  if (mode == 0) {
    v->RestoreMaterial();
  } else {
    v->SetMaterialFade(mode == 4 ? 1 : 0, 1.0f, 0.0f);
  }
  v->attachmentMaterialFlags = mode != 0;
}

void CEventActorTable::SetVisualPreset(u32 index, u32 mode) {
  CSceneCharaVisual* v = GetVisual(Clamp(index));
  if (!v || mode > 1) return;
  if (mode) {
    v->SetTintFade(kFixedTintColour, 0.0f);
  } else {
    v->ClearTintFade(true);
    v->tintColourIndex = 0;
  }
}

void CEventActorTable::SetAttachmentDrawMode(u32 index, u32 mode) {
  CSceneCharaVisual* v = GetVisual(Clamp(index));
  if (v && mode <= 1) v->attachmentDrawMode = mode;
}

void CEventActorTable::SetPartEnable(u32 index, u8 enable) {
  if (CSceneCharaVisual* v = GetVisual(index)) v->partEnable = enable;
}

void CEventActorTable::ScaleActor(u32 index, f32 x, f32 y, f32 z) {
  CSceneCharaVisual* v = GetVisual(index);
  if (!v) return;
  // Multiplies into the present scales, so calls build up: x by 2 twice gives 4.
  for (orgl::S_FLOAT_VECTOR4& s : v->scales) {
    s.x *= x;
    s.y *= y;
    s.z *= z;
  }
}

void CEventActorTable::SettleCloth(u32 index, f32 a, f32 b) {
  CSceneCharaVisual* v = GetVisual(index);
  if (!v) return;
  ResetCloth(v);
  UpdateCloth(v, a, b);
  // State 3 blocks the settle in BeginClothBlend, which needs state 1. Of the code here, only
  // making the actor again or a pending settle from state 2 sets 1.
  m_actors[index].clothState = 3;
}

void CEventActorTable::BeginClothBlend(u32 index, f32 seconds) {
  // The raw index is used here and the clamped one below, so an index past the table changes no
  // cloth state but still requests the blend on actor 0.
  if (CSceneCharaVisual* v = GetVisual(index); v && m_actors[index].clothState == 1) {
    ResetCloth(v);
    UpdateCloth(v, 1.0f, kClothStep);
    m_actors[index].clothState = 2;
  }
  if (CSceneCharaVisual* v = GetVisual(Clamp(index))) {
    v->stateWord |= kSceneVisualClothBlend;
    v->clothBlendTime = seconds;
  }
}

void CEventActorTable::RequestClothReset(u32 index) {
  if (CSceneCharaVisual* v = GetVisual(Clamp(index))) ResetCloth(v);
}

void CEventActorTable::ResetAllCloth() {
  for (CEventActor& a : m_actors) {
    if (!a.visual) continue;
    ResetCloth(a.visual);
    a.clothState = 0;
  }
}

CGameCharaModel* CEventActorTable::GetActorSkeleton(u32 index) const {
  const CSceneCharaVisual* v = GetVisual(index);
  // The bone count is tested first, so modelSet is read only for a visual that has bones.
  if (!v || v->GetBoneCount() == 0 || v->modelSet->partCount == 0) return nullptr;
  return v->modelSet->parts[0];
}

bool CEventActorTable::GetBoneMatrix(u32 index, u32 bone, orgl::S_FLOAT_MATRIX44* out) const {
  CSceneCharaVisual* v = GetVisual(index);
  return v && m_visuals->GetBoneMatrix(v, bone, out);
}

bool CEventActorTable::HasBone(u32 index, u32 bone) const {
  const CSceneCharaVisual* v = GetVisual(index);
  return v && bone < v->GetBoneCount();
}
