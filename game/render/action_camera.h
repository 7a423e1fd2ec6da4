#pragma once
// The action camera: the short cut-in shown when a player's character starts
// a special attack. One per player. A start is pending until the next
// update, which sets the time and the two screen effects going; the camera
// follows the character's bones for the cut-in's length, the streaks slide
// in, and the cut-in ends on the update after its time is up (kind 0) or
// when ended from outside (other kinds hold the last picture).
//
// The camera tables come from archive files 7410 + n: up to six 124-byte
// records, one per variant. The battle reaches the effect manager, the
// sounds, the field event and the character's bones through
// IActionCameraServices.
#include "engine/core/maths.h"
#include "game/render/environment_block.h"
#include "platform/types.h"

class CCharacter;
class CEnvTint;
class CRenderTargetPool;
class CSceneCamera;
namespace orgl {
class CDX11SynergisticGraphicsContext;
class CDX11Texture;
class CPhysicallyBasedShaderParameter;
class CSceneContext;
class IMemoryAllocator;
}

// The cut-in's share of a 597-float environment block.
struct S_CUT_IN_ENVIRONMENT {
  f32 lighting[11];  // floats 32, 33, 36, 41, 42, 43, 35, 37, 38, 39, 34
  f32 block133[8];   // floats 133-140
  f32 block142[3];   // floats 142, 144, 145
  f32 block153[5];   // floats 153-157
  f32 block556[4];   // floats 556-559
  i32 whole[3];      // floats 560-562, truncated
};

constexpr u32 kCameraTableFileBase = 7410;
constexpr u32 kCameraTableSlots = 2;
constexpr u32 kCameraVariants = 6;
constexpr u32 kCameraRecordBytes = 124;  // 31 floats

// One variant: vectors 0-2 light directions, 3 light colour, 4-6 unused by
// the camera, 7 eye offset, 8 target offset, 9 (zoom base, zoom extra, field
// of view, roll).
struct S_CAMERA_VARIANT {
  orgl::S_FLOAT_VECTOR4 v[10];
};
struct S_CAMERA_TABLE_SLOT {
  S_CAMERA_VARIANT variants[kCameraVariants];
  u32 fileNumber;
};
extern S_CAMERA_TABLE_SLOT g_CameraTable[kCameraTableSlots];

// Fills slot `tableSlot` from a camera file's bytes: the slot is cleared
// first, a partial record is ignored and records past the sixth are not
// read; a file of fewer than six records copies variant 3 into 4 and 2
// into 5. False for a bad slot.
[[nodiscard]] bool ParseCameraTable(u32 tableSlot, const u8* bytes, u64 size, u32 fileNumber);
// Archive file 7410 + fileNumber; false when it cannot be read.
[[nodiscard]] bool LoadCameraTable(u32 tableSlot, u32 fileNumber);

// The effect handle of the effect manager: {serial, index}; index
// 0xFFFFFFFF is none.
struct S_CUT_IN_EFFECT {
  u32 serial = 0;
  u32 index = 0xFFFFFFFF;
  bool Valid() const { return index != 0xFFFFFFFF; }
};

// The character's pose as the camera reads it.
struct S_CUT_IN_POSE {
  orgl::S_FLOAT_MATRIX44 cameraBone;  // current matrix of the camera bone
  orgl::S_FLOAT_MATRIX44 root;        // the model's root matrix in use
  orgl::S_FLOAT_VECTOR4 facing;
  // Bone positions (translation rows): target, two eye bones (mode 1);
  // two target bones, two aim bones, the base bone (modes 2 and 3).
  orgl::S_FLOAT_VECTOR4 targetBone, eyeBones[2], targetBones[2], aimBones[2], baseBone;
};

class IActionCameraServices {
 public:
  virtual ~IActionCameraServices() = default;
  virtual bool IsFieldEventActive() = 0;
  virtual u32 GetFieldEventPlayerCount() = 0;
  // False when the character has no model or bone data.
  virtual bool GetPose(const CCharacter* character, S_CUT_IN_POSE* out) = 0;
  // The character takes the second action tables (state word A bit 45).
  virtual bool UsesSecondActionTables(const CCharacter* character) = 0;
  virtual S_CUT_IN_EFFECT PlayEffect(u32 id) = 0;
  virtual bool IsEffectAlive(S_CUT_IN_EFFECT e) = 0;
  virtual void ReleaseEffect(S_CUT_IN_EFFECT e) = 0;
  virtual void SetEffectPose(S_CUT_IN_EFFECT e, const orgl::S_FLOAT_MATRIX44& m) = 0;
  // Binds the effect to battle view `view`'s camera object.
  virtual void AttachEffectToView(S_CUT_IN_EFFECT e, u32 view) = 0;
  virtual void PlaySe(u32 id) = 0;
  virtual void PlayCharacterSe(u32 id, const CCharacter* character) = 0;
  virtual void SetCutInEffectLayers() = 0;
  virtual void SetDefaultEffectLayers() = 0;
  // Clears both cut-in flags of the character's model.
  virtual void ClearCutInFlags(const CCharacter* character) = 0;
  // The environment block of the resource manager's bound scene object 0
  // (null without one) and the tint applied to the cut-in's copy.
  virtual const f32* GetEnvironmentBlock() = 0;
  virtual const CEnvTint* GetEnvTint() = 0;
};

class CActionCamera {
 public:
  enum : u16 { kRunning = 1, kShowing = 2, kStartPending = 4, kNoScreenEffects = 8 };
  static constexpr f32 kStreakDelay = 0.13333334f;

  CActionCamera() = default;
  CActionCamera(const CActionCamera&) = delete;
  CActionCamera& operator=(const CActionCamera&) = delete;
  virtual ~CActionCamera() { ReleaseObjects(); }

  // Makes the camera's light set and scene parameter object (a null
  // allocator is the system object's); false when either cannot be made.
  [[nodiscard]] bool Init(u32 playerIndex, IActionCameraServices* services, orgl::IMemoryAllocator* allocator = nullptr);
  void Start(CCharacter* character, u32 tableSlot, u32 viewIndex, u32 kind, u32 mode);
  void Update(f32 step);
  void End();
  // The battle's end: End while showing, then the light set and the
  // parameter object are given back.
  void Term();
  void Cancel();
  void StopEffect();
  // Takes the cut-in's environment from a 597-float block, tinted by an
  // enabled tint.
  void LoadEnvironment(const f32* block, const CEnvTint* tint);
  const S_CUT_IN_ENVIRONMENT& GetEnvironment() const { return m_environment; }
  const u32* GetSceneParams() const { return m_sceneParams; }
  const f32* GetParamValues() const { return m_paramValues; }
  bool IsShowing() const { return (m_flags & kShowing) && m_duration > m_timeLeft; }

  // `timeLeft` and `duration` at activation.
  static void StartTimes(u32 playerIndex, u32 kind, u32 mode, f32* timeLeft, f32* duration);
  static u32 EffectAId(u32 kind, u32 mode, bool fieldEvent);
  static u32 EffectBId(u32 kind) { return kind == 0 ? 174 : 175; }
  // Effect B's heading (radians) and height offset.
  static f32 EffectBHeading(u32 variant, bool secondTable);
  static f32 EffectBHeight(u32 variant);
  // The streak anchor on a W x H target: x, y and the angle in radians. The
  // field-event set knows variants 0 and 1 only; 2-5 take the ordinary set's.
  static orgl::S_FLOAT_VECTOR4 StreakAnchor(u32 variant, bool fieldEventSet, f32 width, f32 height);
  // The streak quad's corners (x, y) on a W x H target in the order
  // top-left, top-right, bottom-left, bottom-right of the texture; false
  // while the streak is not due (hidden, or within its delay).
  [[nodiscard]] bool StreakQuad(f32 width, f32 height, orgl::S_FLOAT_VECTOR2 (&corners)[4]) const;

  // The cut-in pass's clears, recorded only while the cut-in shows: depth
  // and stencil to black and far before the character is drawn, and the
  // same once more after the passes.
  void ClearForCharacter(orgl::CDX11SynergisticGraphicsContext* device) const;
  void ClearDepth(orgl::CDX11SynergisticGraphicsContext* device) const;

  // The cut-in's 2-D steps, recorded inside a 2-D pass on a `width` x
  // `height` render size. Each state they set is recorded only when the
  // context holds another value.
  // The frame's main picture as one white rectangle of its size.
  static void DrawBackdrop(orgl::CDX11SynergisticGraphicsContext* device, orgl::CDX11Texture* mainTarget);
  // While showing: the whole render size at depth 0 in black with colour
  // writes off (depth only), then every state it set put back.
  void ResetDrawStates(orgl::CDX11SynergisticGraphicsContext* device, f32 width, f32 height) const;
  // Once due (see StreakQuad): the streak quad with the overlay picture
  // (untextured without one); depth function "always" with writes on is
  // left set.
  void DrawStreaks(orgl::CDX11SynergisticGraphicsContext* device, orgl::CDX11Texture* overlay, f32 width,
                   f32 height) const;
  // The character's picture (the pool's target 36) over the screen behind
  // the black rectangle and the streaks: blended with blend word 0x1100
  // where the depth differs, then the default blend back and the target
  // returned. Nothing but the rectangle and streaks without the target.
  void DrawComposite(orgl::CDX11SynergisticGraphicsContext* device, CRenderTargetPool* pool,
                     orgl::CDX11Texture* overlay, f32 width, f32 height) const;
  static constexpr u32 kCharacterTargetId = 36;
  // The camera the character is drawn through: eye, target, up and field
  // of view of the last update (the default field of view before one).
  void BuildSceneCamera(CSceneCamera* out, f32 aspect) const;

  u16 GetFlags() const { return m_flags; }
  f32 GetTimeLeft() const { return m_timeLeft; }
  f32 GetDuration() const { return m_duration; }
  u32 GetVariant() const { return m_variant; }
  u32 GetKind() const { return m_kind; }
  u32 IsEnabled() const { return m_enabled; }
  void SetEnabled(u32 enabled) { m_enabled = enabled; }
  bool EffectBStarted() const { return m_effectBStarted != 0; }
  bool EndSoundPlayed() const { return m_endSoundPlayed != 0; }
  const orgl::S_FLOAT_VECTOR4& GetEye() const { return m_eye; }
  const orgl::S_FLOAT_VECTOR4& GetTarget() const { return m_target; }
  const orgl::S_FLOAT_VECTOR4& GetUp() const { return m_up; }
  f32 GetFieldOfView() const { return m_fov; }
  // The cut-in's light set, which its character is drawn with: four
  // directional lights and this ambient colour. Without a set (before Init
  // or after Term) the lights Init starts it with.
  const orgl::S_FLOAT_VECTOR4& GetLightColour(u32 i) const;
  const orgl::S_FLOAT_VECTOR4& GetLightDirection(u32 i) const;
  static constexpr u32 kLightCount = 4;
  static constexpr f32 kLightAmbient[4] = {0.3f, 0.3f, 0.3f, 1.0f};
  const orgl::CSceneContext* GetLightSet() const { return m_lightSet; }
  const orgl::CPhysicallyBasedShaderParameter* GetParameterObject() const { return m_parameterObject; }

 private:
  void Activate();
  void UpdateCamera();
  void UpdateLights(const S_CUT_IN_POSE& pose);
  void ReleaseObjects();
  void UpdateEffects(f32 step);
  bool FieldEvent() const { return m_services && m_services->IsFieldEventActive(); }
  const S_CAMERA_VARIANT& Variant() const;

  IActionCameraServices* m_services = nullptr;
  S_CUT_IN_EFFECT m_effectA, m_effectB;
  u32 m_effectBStarted = 0;
  u32 m_endSoundPlayed = 0;
  f32 m_effectBTime = 0.0f;
  CCharacter* m_character = nullptr;
  orgl::CSceneContext* m_lightSet = nullptr;  // records {direction, colour}
  orgl::CPhysicallyBasedShaderParameter* m_parameterObject = nullptr;
  orgl::S_FLOAT_VECTOR4 m_eye{0, 0, 0, 1}, m_target{0, 0, 0, 1}, m_up{0, 1, 0, 0};
  f32 m_fov = 0.0f;
  u16 m_flags = 0;
  f32 m_timeLeft = 0.0f;
  f32 m_duration = 0.0f;
  u32 m_variant = 0;
  u32 m_playerIndex = 0;
  u32 m_tableSlot = 0;
  u32 m_viewIndex = 0;
  u32 m_kind = 0;
  u32 m_mode = 0;
  // Kept from the last valid bone-built frame.
  orgl::S_FLOAT_VECTOR4 m_keptEye{0, 0, 0, 0}, m_keptTarget{0, 0, 0, 0}, m_keptBase{0, 0, 0, 0};
  u32 m_enabled = 1;
  S_CUT_IN_ENVIRONMENT m_environment{};
  orgl::S_FLOAT_VECTOR4 m_ambient{1, 1, 1, 1};
  u32 m_sceneParams[61] = {};  // words after the parameter object's pointer
  f32 m_paramValues[10] = {};  // the parameter object's values 6-9 used
};

// Which action cameras the 3-D frame draws. The cut-in path replaces the
// plain one while either camera shows (flag bit 1). In a battle the second
// camera renders in view mode 0 while a field event holds an event; in the
// field every playing camera renders in view mode 1, one not playing still
// steps the effects when asked, and the first camera clears depth once more
// after the passes.
struct SActionCameraDraw {
  bool render = false;
  bool stepEffectsOnly = false;
  u32 viewMode = 1;
};
struct SActionCameraDrawPlan {
  bool cutInPath = false;
  SActionCameraDraw cameras[kCameraTableSlots];
  bool clearDepthAfter = false;
};
[[nodiscard]] SActionCameraDrawPlan PlanActionCameraDraw(const CActionCamera* const (&cameras)[kCameraTableSlots],
                                                         bool field, bool fieldEventHeld, bool stepIdleEffects);

// Shared maths of the cut-in.
orgl::S_FLOAT_VECTOR4 ScaleVec3(const orgl::S_FLOAT_VECTOR4& v, f32 s);
orgl::S_FLOAT_MATRIX44 AxisAngleMatrix(const orgl::S_FLOAT_VECTOR4& axis, f32 angle);
orgl::S_FLOAT_QUATERNION QuatSlerpFast(const orgl::S_FLOAT_QUATERNION& a, const orgl::S_FLOAT_QUATERNION& b, f32 t);
