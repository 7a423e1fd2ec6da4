#include "game/event/scene/event_actor_table.h"

#include <algorithm>
#include <cassert>

#include "engine/scene/motion_data.h"
#include "platform/saturate.h"

namespace {

constexpr u32 kSpecMask = 65535;
constexpr u32 kCharaMask = 0xFFFFFFFF;

bool IsEmptySpec(u32 kind, u32 model, u32 variant) { return kind == 6 || model == 1612 || variant == 12; }

}  // namespace

void CEventActorTable::Init(IEventActorVisuals* visuals) {
  for (CEventActor& a : m_actors) a = CEventActor{};
  std::fill(std::begin(m_visible), std::end(m_visible), 0u);
  std::fill(std::begin(m_posed), std::end(m_posed), 0u);
  m_visuals = visuals;
}

void CEventActorTable::Created(u32 index, CSceneCharaVisual* visual, u32 baseMask, i32 parent, i32 bone) {
  CEventActor& a = m_actors[index];
  a.visual = visual;
  a.basePartMask = baseMask;
  a.addedParts = a.removedParts = 0;
  a.firstPoseDone = 0;
  a.hasChildren = 0;
  if (parent >= 0 && bone >= 0) Link(index, 0, parent, static_cast<u16>(bone));
  a.clothState = 1;
}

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

void CEventActorTable::Link(u32 child, u16 flag, i32 parent, u16 bone) {
  if (child >= kActors || parent < 0 || parent >= static_cast<i32>(kActors)) return;
  CEventActor& c = m_actors[child];
  c.linkBone = bone;
  c.parent = parent;
  c.linkFlag = flag;
  CEventActor& p = m_actors[parent];
  p.hasChildren = 1;
  for (u32& slot : p.children) {
    if (slot == CEventActor::kNoChild) {
      slot = child;
      break;
    }
  }
}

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
    if (child < kActors) ShowRecursive(child, mode, depth + 1);
  }
}

void CEventActorTable::SetActorMotion(u32 index, f32 startTime, const SMotionHolder* motion) {
  const u32 i = Clamp(index);
  ShowRecursive(i, 1, 0);
  if (index >= kActors) return;
  m_actors[index].motionTime = startTime;
  m_actors[index].motion = motion;
}

void CEventActorTable::SetAllMotionTimes(f32 time) {
  for (CEventActor& a : m_actors) {
    if (a.visual && a.motion) a.motionTime = a.faceTime = time;
  }
}

void CEventActorTable::ShowTree(u32 index, bool hide) { ShowRecursive(Clamp(index), hide ? 0 : 1, 0); }

void CEventActorTable::SetDisplayMode(u32 index, u32 mode) {
  if (mode > 2) return;
  ShowRecursive(Clamp(index), mode, 0);
}

void CEventActorTable::CommitFlags() {
  for (u32 i = 0; i < kActors; ++i) {
    CEventActor& a = m_actors[i];
    const bool request = a.hideRequest || a.showRequest;
    const bool show = a.showRequest != 0;
    a.hideRequest = a.showRequest = 0;
    if (request && a.visual) {
      m_visuals->SetShown(a.visual, show);
      m_visible[i] = show;
      m_posed[i] = 1;
    }
    if (a.addedPending) a.addedParts = a.pendingAdded, a.addedPending = 0;
    if (a.removedPending) a.removedParts = a.pendingRemoved, a.removedPending = 0;
  }
}

bool CEventActorTable::UpdateActor(u32 i, f32 step, const orgl::S_FLOAT_MATRIX44& originMatrix) {
  CEventActor& a = m_actors[i];
  if (a.timer > 0.0f) a.timer -= step;
  if (!m_posed[i]) return false;
  orgl::S_FLOAT_MATRIX44 base = originMatrix;
  u32 rootFlag = 0;
  if (a.parent >= 0 && m_actors[a.parent].visual &&
      m_visuals->GetBoneMatrix(m_actors[a.parent].visual, a.linkBone, &base)) {
    rootFlag = 1;
  } else {
    base = originMatrix;
  }
  const u32 mask = a.motion ? (a.basePartMask | a.addedParts) & ~a.removedParts : a.basePartMask;
  a.firstPoseDone = 1;
  orgl::S_FLOAT_MATRIX44 world;
  Mat44Multiply(&world, &a.placement, &base);
  MatrixPostTranslate(&world, &world, &a.offset);
  if (!a.motion) {
    m_visuals->Pose(a.visual, nullptr, 0.0f, -1.0f, world, rootFlag, mask);
    return true;
  }
  const f32 length = a.motion->length;
  const f32 rate = a.motion->motion ? a.motion->motion->GetKeyRate() : 0.0f;
  f32 sample = a.motionTime;
  // Snapped to the motion's own frames, and held on its last one.
  if (rate != 0.0f) sample = static_cast<f32>(SaturateToInt<i64>(sample * rate + 0.5f)) / rate;
  sample = std::min(sample, length);
  m_visuals->Pose(a.visual, a.motion, sample, a.faceTime, world, rootFlag, mask);
  a.motionTime = std::min(a.motionTime + step, length);
  if (a.clothState == 2) a.clothState = 1;
  return true;
}

void CEventActorTable::UpdateAll(f32 step, const orgl::S_FLOAT_VECTOR4& origin,
                                 const orgl::S_FLOAT_VECTOR4& originAngles) {
  const f32 scale[3] = {1.0f, 1.0f, 1.0f};
  const f32 angles[3] = {originAngles.x, originAngles.y, originAngles.z};
  orgl::S_FLOAT_MATRIX44 originMatrix;
  MatrixFromScaleEulerTranslation(&originMatrix, scale, angles, &origin);
  for (u32 i = 0; i < kActors; ++i) {
    const CEventActor& a = m_actors[i];
    if (!a.visual || !m_posed[i] || a.parent >= 0) continue;
    (void)UpdateActor(i, step, originMatrix);
    for (u32 child : a.children) {
      if (child < kActors && m_actors[child].visual) (void)UpdateActor(child, step, originMatrix);
    }
  }
}
