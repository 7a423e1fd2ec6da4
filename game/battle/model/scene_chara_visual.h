#pragma once
// The character visual of the scenes outside battle characters (event
// scene characters, the menus' character preview): the battle visual with
// a model identity, a shown flag and a few scene words, and a submission
// of its model set to a scene's draw batches.
#include "engine/core/memory.h"
#include "engine/scene/motion_data.h"
#include "game/battle/model/chara_visual.h"
#include "platform/types.h"

namespace orgl {
class CFaceData;
class CFaceSequenceData;
}  // namespace orgl

// A scene's draw batches, as the presentation gives them.
class ISceneDrawBatches {
 public:
  virtual ~ISceneDrawBatches() = default;
  virtual void TakeModelSet(CCharaModelSet* set) = 0;
};

// Bits of the scene visual's state word.
enum : u32 {
  kSceneVisualHighlight = 0x1,
  kSceneVisualClothReset = 0x100,
  kSceneVisualClothBlend = 0x200,
  kSceneVisualHighlightPair = 0x800,
  kSceneVisualExcluded = 0x8000,
};
// Bits of each draw buffer's word.
enum : u32 {
  kSceneDrawHideA = 0x4,
  kSceneDrawHideB = 0x8,
  kSceneDrawNoHighlight = 0x10000,
  kSceneDrawForce = 0x80000,
};
// Bones the eye and head angles turn, by role.
constexpr u32 kRoleHead = 204, kRoleEyeRight = 297, kRoleEyeLeft = 306;
constexpr u32 kNoRoleBone = 65535;
// Bones the two bone followers (the visual's spring joints) ride on, by role.
constexpr u32 kRoleFollowerA = 59, kRoleFollowerB = 60;

// The part show-sets and hide-sets of a character's model info.
struct SSceneModelInfo {
  static constexpr u32 kSets = 16;
  u32 showSets[kSets] = {};
  u32 hideSets[kSets] = {};
};

// The pose hook: called on the pose records (`count` joints) after the
// motions, with a scratch area and a copy of the hook data.
using ScenePoseHook = void (*)(PoseJoint* records, u32 count, void* work, u32 workBytes, void* data);
inline constexpr u32 kScenePoseHookWorkBytes = 32768;
inline constexpr u32 kScenePoseHookDataBytes = 64;
// The process-wide switch of every visual's pose hook (off by default).
void SetScenePoseHookEnabled(bool on);
[[nodiscard]] bool IsScenePoseHookEnabled();

// One posing of a scene visual. Motions are sampled at their own rate and
// capped at their last frame.
struct SSceneVisualPose {
  const orgl::CMotionData2* motion = nullptr;  // motion A; null: the bind pose
  f32 time = 0.0f;
  u32 boneLimit = 0xFFFFFFFF;  // motion A's tracks stop at the first bone at or above it
  bool blend = false;          // a blend record is given
  const orgl::CMotionData2* motionB = nullptr;
  f32 timeB = -1.0f;  // without motion B: the facial sequence's time (-1: none)
  bool clearRootXZ = false;
  bool clearRootY = false;
  u32 rootFlag = 0;  // 1: the world matrix is a parent bone's; the root's own transform is taken out
  orgl::S_FLOAT_MATRIX44 world = orgl::kIdentityMatrix;
  u32 clothReset = 0;
  orgl::S_FLOAT_VECTOR4 clothVector{0.0f, 0.0f, 0.0f, 0.0f};
  u32 partMask = 0xFFFFFFFF;
  f32 step = 0.0f;  // seconds since the last posing: the tint and material fades advance by it
};

// One motion of a layered posing: added over what the pose holds.
struct SSceneVisualLayer {
  const orgl::CMotionData2* motion = nullptr;
  f32 time = 0.0f;
  u32 boneLimit = 0xFFFFFFFF;
  f32 weight = 1.0f;
};

class CSceneCharaVisual : public CCharaVisual {
 public:
  // Each component's value for none; a model load with any of them is
  // refused by the scene code.
  static constexpr u32 kNoModelIdentity[3] = {6, 1612, 12};

  CSceneCharaVisual();
  virtual ~CSceneCharaVisual() = default;
  // Hands the model set to the scene's draw batches when it has one and
  // its visible bit (flags bit 0) is set.
  virtual void SubmitForDraw(ISceneDrawBatches* batches);

  // Whether the identity names a model (no component is its none value).
  [[nodiscard]] bool HasModelIdentity() const;

  u32 sceneWord0 = 0;
  u32 sceneWord1 = 1;  // a per-character value of the scene
  u32 shown = 1;       // the scene clears it to hide the character
  u32 sceneWord2 = 1;
  void* scenePointers[4] = {};
  u32 sceneWord3 = 0;
  u32 modelIdentity[3] = {kNoModelIdentity[0], kNoModelIdentity[1], kNoModelIdentity[2]};
  u32 sceneWord4 = 0;

  // Eye and head angles (radians); a NaN becomes 0.
  void SetEyePitch(f32 a, f32 b);
  void SetEyeYaw(f32 a, f32 b);
  void SetHeadPitch(f32 a);
  void SetHeadYaw(f32 a);
  // Hands the facial objects to the body model (reference-counted).
  void SetFaceData(orgl::CFaceData* face);
  void SetFaceSequence(orgl::CFaceSequenceData* sequence);

  // ---- bone followers: the visual's two spring joints
  // Both made from `heap` (null: the model pools' allocator); false, with
  // neither held, when either cannot be made.
  [[nodiscard]] bool AttachBoneFollowers(orgl::IMemoryAllocator* heap = nullptr);
  void ReleaseBoneFollowers();
  [[nodiscard]] bool HoldsBoneFollowers() const { return springs[0] && springs[1]; }
  // The next posing runs `count` extra sub-steps of `step` seconds; nothing
  // without both followers.
  void SetFollowerSettle(f32 step, u32 count);
  // Runs both followers on the posed bones of roles 59 and 60.
  void StepBoneFollowers();

  // ---- tint and material fades (stepped by every posing)
  // Row `colour` of the global tint table, faded in over `fade` seconds (0:
  // at once).
  void SetTintFade(u32 colour, f32 fade);
  // Off at once, or faded out over 0.5 s.
  void ClearTintFade(bool instant);
  // Material `variant` at `level`, faded in over `fade` seconds (0: at once).
  void SetMaterialFade(u32 variant, f32 level, f32 fade);
  // The default material back at once.
  void RestoreMaterial();
  // Each moves its level toward its target by `step` and hands the result
  // to every part model of the set.
  void StepTintFades(f32 step);
  void StepMaterialFades(f32 step);

  // The local bone a role names, kNoRoleBone when the skeleton has none.
  [[nodiscard]] u32 RoleBone(u32 role) const;
  // Bones posed by the last UpdatePose (0 before).
  [[nodiscard]] u32 GetBoneCount() const;
  // Null for a bone at or past the bone count.
  [[nodiscard]] const orgl::S_FLOAT_MATRIX44* GetBoneMatrix(u32 bone) const;

  // Poses the visual's model set: the bind pose, motion A (and B), the
  // world matrix, the eye and head angles, then the attachments. False (and
  // nothing posed) without a model set and its pose buffers.
  bool UpdatePose(const SSceneVisualPose& pose);
  // The same from the stored pose (the bind pose when none is kept), the
  // layers added in order; the result becomes the stored pose.
  bool UpdatePoseLayered(const SSceneVisualPose& pose, const SSceneVisualLayer* layers, u32 layerCount);

  // Hands the hook its data (at most kScenePoseHookDataBytes are kept);
  // a null hook removes it.
  void SetPoseHook(ScenePoseHook hook, const void* data, u32 bytes);
  // The body's own cloth goes on; each attachment's cloth sets stop
  // stepping while paused.
  void SetAttachmentClothPaused(bool paused);

  // The current draw buffer (the other one is the draw side's).
  u32 drawBuffer = 0;
  u32 drawWords[2] = {};
  // Per buffer the posing's mask and its effective form (the parts held
  // with enough detail levels), which the draws use.
  u32 requestedMasks[2] = {0xFFFFFFFF, 0xFFFFFFFF};
  u32 partMasks[2] = {0xFFFFFFFF, 0xFFFFFFFF};
  u32 detailLevel = 0;  // attachments need more detail levels than this
  u32 stateWord = 0;
  f32 clothBlendTime = -1.0f;
  u32 eyeState = 0;
  u32 headState = 0;
  f32 eyePitch[2] = {};
  f32 eyeYaw[2] = {};
  f32 headPitch = 0.0f;
  f32 headYaw = 0.0f;
  u32 boneFollowerFlag = 0;
  u32 hasBoneFollowers = 0;
  u32 attachmentPosing = 0;  // 0 or 1: the attachment posing form
  u32 keepsPose = 0;         // the pose is copied into the stored pose
  u32 hasStoredPose = 0;
  u32 charaId = 0xFFFFFFFF;
  const SSceneModelInfo* modelInfo = nullptr;
  // Stored values of the material, tint and attachment switches.
  u32 materialOn = 0;
  u32 materialVariant = 0;
  f32 materialLevel = 0.0f;
  u32 attachmentMaterialFlags = 0;
  f32 materialShown = 0.0f;  // the level the models have now
  f32 materialFadeRate = 0.0f;  // level per second; 0: the target at once
  u32 tintOn = 0;
  u32 tintColourIndex = 0;
  f32 tintLevel = 0.0f;  // 0..1, the models' tint scale
  f32 tintTarget = 0.0f;
  f32 tintFadeRate = 0.0f;
  ScenePoseHook poseHook = nullptr;
  u8 poseHookData[kScenePoseHookDataBytes] = {};
  f32 frameStep = 0.0f;  // the owner's step of the frame being posed
  u8 tintDirty = 0;      // set: the next step hands the tint to the models
  u8 materialDirty = 0;
  u32 attachmentDrawMode = 0;
  u8 partEnable = 1;
  u32 clothPaused = 0;
  orgl::S_FLOAT_VECTOR4 scales[2] = {{1.0f, 1.0f, 1.0f, 1.0f}, {1.0f, 1.0f, 1.0f, 1.0f}};
  orgl::S_MOTION_POSE rootPose{};
  orgl::S_FLOAT_MATRIX44 worldMatrix = orgl::kIdentityMatrix;

 private:
  bool Pose(const SSceneVisualPose& pose, const SSceneVisualLayer* layers, u32 layerCount, bool layered);
  void TurnEyesAndHead();
  void PoseAttachments(const SSceneVisualPose& pose);
};

// Made on `heap` (tag 45) and freed through it.
[[nodiscard]] CSceneCharaVisual* CreateSceneCharaVisual(orgl::IMemoryAllocator* heap);
void DestroySceneCharaVisual(CSceneCharaVisual* visual, orgl::IMemoryAllocator* heap);
