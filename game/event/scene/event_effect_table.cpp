/*
 * Turns script requests into effects and keeps their handles by slot, with the linked actor in a
 * parallel array. A request passes through Request, which either files it in the pending list or
 * hands it to Spawn; Update retries the filed ones and drops the links of dead effects. A slot is
 * free when its handle is no longer alive, so handles are not erased when effects end.
 * UpdateVisibility and Stop work from the same two arrays.
 */
#include "game/event/scene/event_effect_table.h"

#include <cmath>

namespace {
orgl::S_FLOAT_MATRIX44 PlacementMatrix(const EventEffectPlacement& p) {
  orgl::S_FLOAT_MATRIX44 m;
  const f32 scale[3] = {p.scale.x, p.scale.y, p.scale.z};
  MatrixFromScaleRotTrans(&m, scale, &p.rotation, &p.position);
  return m;
}
}  // namespace

// The handles in m_slots are left as they are, so effects still alive keep their slots; KillAll is
// what ends them.
void CEventEffectTable::Reset(IEventEffectHost* owner) {
  m_owner = owner;
  m_originMatrix = orgl::kIdentityMatrix;
  for (i32& id : m_linkIds) id = -1;
  for (u32& flag : m_flags) flag = 0;
  for (PendingRequest& request : m_pending) request = PendingRequest{};
  m_disabled = 0;
}

// Running effects play on, but with no link UpdateVisibility no longer touches them. Pending
// records stay until the next Update, where Request returns true and they are cleared.
void CEventEffectTable::Disable() {
  m_disabled = 1;
  for (i32& id : m_linkIds) id = -1;
  for (u32& flag : m_flags) flag = 0;
}

// Turns the point about the vertical axis by the scene yaw, then adds the origin. With yaw 90
// degrees and origin (100, 10, 50), point (0, 0, 10) lands at (110, 10, 50). Only the position
// changes; the effect's own rotation does not take the yaw.
orgl::S_FLOAT_VECTOR4 CEventEffectTable::PlaceByOrigin(const orgl::S_FLOAT_VECTOR4& p) const {
  if (!m_owner) return p;
  const orgl::S_FLOAT_VECTOR4& o = m_owner->GetSceneOrigin();
  const f32 yaw = m_owner->GetSceneYaw();
  const f32 s = std::sin(yaw), c = std::cos(yaw);
  return {p.z * s + p.x * c + o.x, p.y + o.y, p.z * c - p.x * s + o.z, p.w + o.w};
}

bool CEventEffectTable::Request(u32 slot, u32 effectId, i32 actor, i32 bone, const EventEffectPlacement& placement,
                                u32 variant, u32 word, bool fromPending, i32 frame, u32 fadeInFrames) {
  if (m_disabled) return true;
  // Only a request naming both an actor and a bone waits. With bone -1 it goes straight to Spawn,
  // whether or not the actor exists.
  if (actor != -1 && bone != -1 && !(m_owner && m_owner->ActorExists(actor))) {
    // A retry already has its record; without this return it would file a second copy of itself.
    if (fromPending) return false;
    for (PendingRequest& request : m_pending) {
      if (request.slot != kFreeRecord) continue;
      request.slot = static_cast<u16>(slot);
      request.effectId = static_cast<u16>(effectId);
      request.actor = static_cast<u16>(actor);
      request.bone = static_cast<u16>(bone);
      request.variant = variant;
      request.word = word;
      request.frame = frame;
      request.fadeInFrames = fadeInFrames;
      request.placement = placement;
      return false;
    }
    return false;
  }
  EventEffectPlacement placed = placement;
  // Other variants take a world position as given, without the scene origin.
  if (actor == -1 && variant == 0) placed.position = PlaceByOrigin(placement.position);
  Spawn(slot, effectId, actor, static_cast<u32>(bone), placed, variant, fadeInFrames);
  return true;
}

void CEventEffectTable::Spawn(u32 slot, u32 effectId, i32 actor, u32 bone, const EventEffectPlacement& placement,
                              u32 variant, u32 fadeInFrames) {
  if (m_disabled || !m_player) return;
  const EffectHandle h = m_player->Create(effectId, variant, actor);
  const orgl::S_FLOAT_MATRIX44 m = PlacementMatrix(placement);
  const bool alive = m_player->IsAlive(h);
  if (alive) {
    // Flags are indexed by effect id, not by slot.
    if (effectId < kSlots && m_flags[effectId]) m_player->SetFlag(h);
    if (actor != -1) {
      m_player->AttachToBone(h, bone, actor);
      m_player->SetPose(h, m);
    } else {
      m_player->SetTransform(h, m);
    }
    // One frame counts as 2/60 of a second, so 15 frames fade in over 0.5 s.
    if (fadeInFrames > 0) m_player->SetFadeIn(h, static_cast<f32>(fadeInFrames) * 2.0f / 60.0f);
  }
  // A slot whose effect still lives keeps it; the new one runs unrecorded.
  if (slot < kSlots && alive && !Alive(m_slots[slot])) {
    m_slots[slot] = h;
    m_linkIds[slot] = actor;
  }
}

// The bone's frame is sampled once and the effect is never attached, so it does not follow the
// actor. Its handle is not kept, which puts it out of reach of Stop and KillAll.
void CEventEffectTable::SpawnAtBone(u32 effectId, i32 actor, u32 bone, const EventEffectPlacement& placement) {
  if (m_disabled || !m_player) return;
  orgl::S_FLOAT_MATRIX44 m = PlacementMatrix(placement);
  if (actor != -1) {
    orgl::S_FLOAT_MATRIX44 boneMatrix;
    if (!m_owner || !m_owner->GetActorBoneMatrix(actor, bone, &boneMatrix)) return;
    Mat44Multiply(&m, &m, &boneMatrix);
  } else {
    const orgl::S_FLOAT_VECTOR4 t = PlaceByOrigin({m.m[3][0], m.m[3][1], m.m[3][2], 0.0f});
    m.m[3][0] = t.x;
    m.m[3][1] = t.y;
    m.m[3][2] = t.z;
  }
  const EffectHandle h = m_player->Create(effectId, 0, -1);
  if (m_player->IsAlive(h)) m_player->SetPose(h, m);
}

// A fading effect is still alive and so still holds its slot: a new effect for that slot runs
// unrecorded until the fade ends. During a skip the fade is dropped and the effect released at
// once.
void CEventEffectTable::Stop(u32 slot, f32 fadeSeconds) {
  if (slot >= kSlots || !Alive(m_slots[slot])) return;
  const EffectHandle h = m_slots[slot];
  const bool skipping = m_owner && m_owner->IsSkipping();
  if (!skipping && fadeSeconds != 0.0f) {
    m_player->Detach(h);
    m_player->SetFadeTime(h, fadeSeconds);
  } else {
    if (!skipping) m_player->Detach(h);
    m_player->Release(h);
  }
  // Without a link, UpdateVisibility leaves the fading effect alone.
  m_linkIds[slot] = -1;
}

void CEventEffectTable::KillAll() {
  for (const EffectHandle& h : m_slots) {
    if (Alive(h)) m_player->Release(h);
  }
}

void CEventEffectTable::SetFlag(u32 n, u32 value) {
  if (n < kSlots) m_flags[n] = value;
}

void CEventEffectTable::Update() {
  for (PendingRequest& r : m_pending) {
    if (r.slot == kFreeRecord) continue;
    const PendingRequest request = r;
    if (Request(request.slot, request.effectId, static_cast<i16>(request.actor), static_cast<i16>(request.bone),
                request.placement, request.variant, request.word, true, request.frame, request.fadeInFrames)) {
      r = PendingRequest{};
    }
  }
  for (u32 i = 0; i < kSlots; ++i) {
    if (!Alive(m_slots[i])) m_linkIds[i] = -1;
  }
}

void CEventEffectTable::UpdateVisibility() {
  for (u32 i = 0; i < kSlots; ++i) {
    if (m_linkIds[i] == -1 || !Alive(m_slots[i])) continue;
    // With no host the actor counts as invisible, so linked effects are hidden.
    m_player->SetHidden(m_slots[i], !(m_owner && m_owner->IsActorVisible(m_linkIds[i])));
  }
}
