#pragma once
// The event scene's particle effects: 256 numbered slots that script
// commands fill, effects placed relative to the scene origin or on an
// actor's bone, requests for actors that do not exist yet kept and retried
// every frame, effects hidden with their actors, stopped with a fade, and all
// of them killed when the event ends.
#include "engine/core/maths.h"
#include "engine/effect/effect_handle.h"
#include "platform/types.h"

// The effect manager's operations the table uses (the game's effect manager
// behind an adapter; tests record them). Operations on a handle that is not
// alive do nothing.
class IEventEffectPlayer {
 public:
  virtual ~IEventEffectPlayer() = default;
  // Starts effect (id, variant), for `actor` (-1: a world effect).
  virtual EffectHandle Create(u32 effectId, u32 variant, i32 actor) = 0;
  virtual bool IsAlive(EffectHandle h) = 0;
  virtual void Release(EffectHandle h) = 0;
  virtual void Detach(EffectHandle h) = 0;
  virtual void SetFadeTime(EffectHandle h, f32 seconds) = 0;
  virtual void AttachToBone(EffectHandle h, u32 bone, i32 actor) = 0;
  virtual void SetPose(EffectHandle h, const orgl::S_FLOAT_MATRIX44& m) = 0;
  virtual void SetTransform(EffectHandle h, const orgl::S_FLOAT_MATRIX44& m) = 0;
  virtual void SetFadeIn(EffectHandle h, f32 seconds) = 0;
  virtual void SetFlag(EffectHandle h) = 0;
  virtual void SetHidden(EffectHandle h, bool hidden) = 0;
  // The event's effect bank; a player without banks loads nothing.
  [[nodiscard]] virtual bool LoadBank(u32 event) = 0;
  virtual void UnloadBank() = 0;
};

// What the table needs of the event scene.
class IEventEffectHost {
 public:
  virtual ~IEventEffectHost() = default;
  virtual bool ActorExists(i32 actor) = 0;
  virtual bool IsActorVisible(i32 actor) = 0;
  // False when the actor does not exist.
  virtual bool GetActorBoneMatrix(i32 actor, u32 bone, orgl::S_FLOAT_MATRIX44* out) = 0;
  virtual bool IsSkipping() = 0;
  virtual const orgl::S_FLOAT_VECTOR4& GetSceneOrigin() = 0;
  virtual f32 GetSceneYaw() = 0;
};

struct EventEffectPlacement {
  orgl::S_FLOAT_VECTOR4 position{0.0f, 0.0f, 0.0f, 1.0f};
  orgl::S_FLOAT_VECTOR4 rotation{0.0f, 0.0f, 0.0f, 1.0f};  // quaternion
  orgl::S_FLOAT_VECTOR4 scale{1.0f, 1.0f, 1.0f, 0.0f};
};

class CEventEffectTable {
 public:
  static constexpr u32 kSlots = 256;
  static constexpr u32 kPending = 16;
  static constexpr u16 kFreeRecord = 0xFFFF;

  struct PendingRequest {
    u16 slot = kFreeRecord;
    u16 effectId = 0;
    u16 actor = 0;
    u16 bone = 0;
    u32 variant = 0;
    u32 word = 0;
    i32 frame = 0;
    u32 fadeInFrames = 0;
    EventEffectPlacement placement;
  };

  void SetPlayer(IEventEffectPlayer* player) { m_player = player; }
  // Owner stored; origin identity; every link, flag and pending record clear.
  void Reset(IEventEffectHost* owner);
  void Disable();
  // False when the request was kept for an actor that does not exist yet,
  // or could not be kept. `actor` and `bone` of -1 mean none.
  bool Request(u32 slot, u32 effectId, i32 actor, i32 bone, const EventEffectPlacement& placement, u32 variant,
               u32 word, bool fromPending, i32 frame, u32 fadeInFrames);
  void Spawn(u32 slot, u32 effectId, i32 actor, u32 bone, const EventEffectPlacement& placement, u32 variant,
             u32 fadeInFrames);
  // An unrecorded effect in the frame of an actor's bone, or at a point
  // relative to the scene origin for actor -1.
  void SpawnAtBone(u32 effectId, i32 actor, u32 bone, const EventEffectPlacement& placement);
  void Stop(u32 slot, f32 fadeSeconds);
  void KillAll();
  // The event's effect bank in the player (Start and Unload of the scene).
  [[nodiscard]] bool LoadBank(u32 event) { return !m_player || m_player->LoadBank(event); }
  void UnloadBank() {
    if (m_player) m_player->UnloadBank();
  }
  void SetFlag(u32 n, u32 value);
  void Update();
  void UpdateVisibility();
  void SetOriginMatrix(const orgl::S_FLOAT_MATRIX44& m) { m_originMatrix = m; }

  EffectHandle GetSlot(u32 slot) const { return m_slots[slot]; }
  i32 GetLinkId(u32 slot) const { return m_linkIds[slot]; }
  const PendingRequest& GetPending(u32 i) const { return m_pending[i]; }
  bool IsDisabled() const { return m_disabled != 0; }
  const orgl::S_FLOAT_MATRIX44& GetOriginMatrix() const { return m_originMatrix; }

 private:
  bool Alive(EffectHandle h) const { return m_player && m_player->IsAlive(h); }
  orgl::S_FLOAT_VECTOR4 PlaceByOrigin(const orgl::S_FLOAT_VECTOR4& p) const;

  IEventEffectHost* m_owner = nullptr;
  IEventEffectPlayer* m_player = nullptr;
  orgl::S_FLOAT_MATRIX44 m_originMatrix = orgl::kIdentityMatrix;
  EffectHandle m_slots[kSlots];
  i32 m_linkIds[kSlots];
  PendingRequest m_pending[kPending];
  u32 m_flags[kSlots] = {};
  u32 m_disabled = 0;

 public:
  CEventEffectTable() {
    for (EffectHandle& h : m_slots) h = kInvalidEffectHandle;
    for (i32& id : m_linkIds) id = -1;
  }
};
