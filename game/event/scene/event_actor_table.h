#pragma once
// The event scene's 512 actors: character visuals made from a visual spec or
// a character id, placed at the scene origin or on a bone of another actor,
// played with motions of the scene's motion bank, shown and hidden with
// their linked children, and posed once a frame (roots first, then their
// direct children). Main thread only.
//
// The model side (building a visual, its skeleton, posing it) is reached
// through IEventActorVisuals.
#include "engine/core/maths.h"
#include "game/event/scene/scene_motion_bank.h"
#include "platform/types.h"

class CSceneCharaVisual;
class CGameCharaModel;
struct CCharaLookRecord;

// One posing of an actor, as the table hands it to the model side.
struct EventActorPose {
  const SMotionHolder* motion = nullptr;  // null: the bind pose
  f32 time = 0.0f;
  f32 faceTime = -1.0f;  // the facial sequence's sample time; -1: none
  orgl::S_FLOAT_MATRIX44 world = orgl::kIdentityMatrix;
  u32 rootFlag = 0;  // 1: the world matrix is a parent bone's
  u32 partMask = 0xFFFFFFFF;
  // Handed to the attachments' cloth; a nonzero reset word starts it over.
  orgl::S_FLOAT_VECTOR4 clothVector{0.0f, 0.0f, 0.0f, 0.0f};
  u32 clothReset = 0;
};

class IEventActorVisuals {
 public:
  virtual ~IEventActorVisuals() = default;
  // Null when the visual cannot be built.
  virtual CSceneCharaVisual* CreateFromSpec(u32 kind, u32 model, u32 variant, u8 specByte) = 0;
  virtual CSceneCharaVisual* CreateFromChara(u32 charaId) = 0;
  // By model id with the model-creation option; without one, as CreateFromChara.
  virtual CSceneCharaVisual* CreateFromCharaWithOption(u32 modelId) = 0;
  // From a 116-byte static model record (a special person); null without a route.
  virtual CSceneCharaVisual* CreateFromRecord(const CCharaLookRecord*) = 0;
  // Releases the bone followers and the model.
  virtual void Release(CSceneCharaVisual* visual) = 0;
  // The skeleton's matrix of `bone`; false when the skeleton has no bones.
  virtual bool GetBoneMatrix(CSceneCharaVisual* visual, u32 bone, orgl::S_FLOAT_MATRIX44* out) = 0;
  // Shows or hides the visual (its highlight pair).
  virtual void SetShown(CSceneCharaVisual* visual, bool shown) = 0;
  // False while the model side cannot make any visual (the program has not
  // built it): the scene then makes no actors and goes on without them.
  virtual bool IsReady() = 0;
  virtual void Pose(CSceneCharaVisual* visual, const EventActorPose& pose) = 0;
};

struct CEventActor {
  static constexpr u32 kNoChild = 0xFFFFFFFF;
  static constexpr u32 kChildren = 4;
  CSceneCharaVisual* visual = nullptr;
  i32 parent = -1;  // actor index; -1: at the scene origin
  const SMotionHolder* motion = nullptr;
  u32 clothState = 0;  // 0 reset, 1 normal, 2 settle pending, 3 settled by command
  u16 linkFlag = 0;
  u16 linkBone = 0;
  u32 basePartMask = 0;
  u32 addedParts = 0;
  u32 removedParts = 0;
  u32 pendingAdded = 0;
  u32 pendingRemoved = 0;
  u8 addedPending = 0;
  u8 removedPending = 0;
  u8 hideRequest = 0;
  u8 showRequest = 0;
  f32 motionTime = 0.0f;
  f32 faceTime = 0.0f;
  u32 firstPoseDone = 0;
  u32 highlightAllowed = 1;
  u32 hasChildren = 0;
  u32 children[kChildren] = {kNoChild, kNoChild, kNoChild, kNoChild};
  orgl::S_FLOAT_VECTOR4 offset{0.0f, 0.0f, 0.0f, 0.0f};
  orgl::S_FLOAT_MATRIX44 placement = orgl::kIdentityMatrix;
  f32 timer = 0.0f;
};

class CEventActorTable {
 public:
  static constexpr u32 kActors = 512;

  // Every actor empty, both arrays cleared; visuals come from `visuals`.
  void Init(IEventActorVisuals* visuals);

  // False for the empty spec (kind 6, model 1612 or variant 12) or when the
  // visual cannot be built; the slot then stays empty.
  [[nodiscard]] bool CreateActorFromSpec(u32 kind, u32 model, u32 variant, u8 specByte, u32 index, i32 parent,
                                         i32 bone);
  [[nodiscard]] bool CreateActorFromChara(u32 charaId, u32 index, i32 parent, i32 bone);
  void RemoveActor(u32 index);

  bool HasVisuals() const { return m_visuals != nullptr && m_visuals->IsReady(); }
  bool HasActor(u32 index) const { return index < kActors && m_actors[index].visual; }
  const CEventActor& GetActor(u32 index) const { return m_actors[Clamp(index)]; }
  bool IsVisible(u32 index) const { return m_visible[Clamp(index)] != 0; }
  bool IsPosed(u32 index) const { return m_posed[Clamp(index)] != 0; }
  void SetPosed(u32 index, u32 value) { m_posed[Clamp(index)] = value; }
  // Above half a frame period.
  bool IsTimerRunning(u32 index, f32 framePeriod) const { return m_actors[Clamp(index)].timer > framePeriod * 0.5f; }
  void SetTimer(u32 index, f32 seconds) { m_actors[Clamp(index)].timer = seconds; }

  // Ignored unless child <= 511 and 0 <= parent <= 511; a fifth child keeps
  // its parent but is not recorded. A child is recorded once, under its
  // latest parent only.
  void Link(u32 child, u16 flag, i32 parent, u16 bone);
  // Shows the actor and its linked descendants and starts the motion.
  void SetActorMotion(u32 index, f32 startTime, const SMotionHolder* motion);
  void SetAllMotionTimes(f32 time);
  void ShowTree(u32 index, bool hide);
  // 0: hide and drop the motion; 1: show; 2: hide keeping the motion.
  void SetDisplayMode(u32 index, u32 mode);
  void SetOffset(u32 index, const orgl::S_FLOAT_VECTOR4& offset) { m_actors[Clamp(index)].offset = offset; }
  void SetTransform(u32 index, const orgl::S_FLOAT_VECTOR4& offset, const orgl::S_FLOAT_MATRIX44& placement) {
    m_actors[Clamp(index)].offset = offset;
    m_actors[Clamp(index)].placement = placement;
  }
  void SetPlacement(u32 index, const orgl::S_FLOAT_MATRIX44& placement) { m_actors[Clamp(index)].placement = placement; }

  // Part show-set (add) or hide-set `set` of the model info into the
  // pending part bits of actors first..last; sets of 16 or more are ignored.
  void LoadPartSets(u32 set, u32 first, u32 last, bool add);
  // Side 0 or 1: which of the two part groups the character adds.
  void SetPartVariant(u32 index, u32 side);
  void SetHighlightAllowed(u32 index, bool on);
  void SetForceDraw(u32 index, bool on);
  void SetActorFlag(u32 index, u32 value);
  // 0 restores the default material; 1-5 set one (4: variant 1).
  void SetMaterialMode(u32 index, u32 mode);
  // 1: the fixed tint; 0: no tint.
  void SetVisualPreset(u32 index, u32 mode);
  void SetAttachmentDrawMode(u32 index, u32 mode);
  void SetPartEnable(u32 index, u8 enable);
  void ScaleActor(u32 index, f32 x, f32 y, f32 z);
  void SettleCloth(u32 index, f32 a, f32 b);
  void BeginClothBlend(u32 index, f32 seconds);
  void RequestClothReset(u32 index);
  void ResetAllCloth();
  // The model's main part when it has bones; null otherwise.
  [[nodiscard]] CGameCharaModel* GetActorSkeleton(u32 index) const;
  // Whether the actor's skeleton has the bone.
  [[nodiscard]] bool HasBone(u32 index, u32 bone) const;
  // The actor's bone matrix; false without the actor or the bone.
  [[nodiscard]] bool GetBoneMatrix(u32 index, u32 bone, orgl::S_FLOAT_MATRIX44* out) const;
  // The visual of an actor with a model; null otherwise.
  [[nodiscard]] CSceneCharaVisual* GetVisual(u32 index) const { return index < kActors ? m_actors[index].visual : nullptr; }

  // Once a frame before posing: show/hide requests and part bits take effect.
  void CommitFlags();
  // Once a frame: every posed root actor, then its direct children. The
  // scene origin places actors without a parent; the cloth vector and
  // reset word reach the cloth of actors playing a motion (the vector also
  // that of actors without one).
  void UpdateAll(f32 step, const orgl::S_FLOAT_VECTOR4& origin, const orgl::S_FLOAT_VECTOR4& originAngles,
                 const orgl::S_FLOAT_VECTOR4& clothVector, u32 clothReset);

 private:
  static u32 Clamp(u32 index) { return index < kActors ? index : 0; }
  static void ResetCloth(CSceneCharaVisual* visual);
  void Created(u32 index, CSceneCharaVisual* visual, u32 baseMask, i32 parent, i32 bone);
  void ShowRecursive(u32 index, u32 mode, u32 depth);
  struct FrameInputs {
    f32 step;
    orgl::S_FLOAT_MATRIX44 origin;
    orgl::S_FLOAT_VECTOR4 clothVector;
    u32 clothReset;
  };
  bool UpdateActor(u32 index, const FrameInputs& frame);

  CEventActor m_actors[kActors];
  u32 m_visible[kActors] = {};
  u32 m_posed[kActors] = {};
  IEventActorVisuals* m_visuals = nullptr;
  f32 m_framePeriod = 1.0f / 60.0f;  // the last posing's step
};
