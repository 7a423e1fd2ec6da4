#pragma once
// The talk cast: everything that stands on the talk scene's stage. Up to ten
// actors (a body model with up to four attachments each), twenty props built
// the same way and one place object. Talk-script commands add, move, turn
// and animate them; once a frame the talk scene calls Update and
// UpdateActorFades, which run each actor's motion queue, blink, turns, head
// blends, posing and fades, the props' idle motions and the gaze that turns
// the listeners toward the speaker.
//
// Actors and props are named by person id; an actor slot counts as active
// while its body model is busy. Positions are relative to the scene origin
// (its yaw in degrees), times in seconds, angles in radians. Main thread only.
#include <span>

#include "engine/core/maths.h"
#include "game/event/talk/talk_holders.h"
#include "game/event/talk/talk_motion_sets.h"
#include "platform/types.h"

class CSceneCharaVisual;
class CTalkCamera;
class CTalkPersonTable;
class IEventActorVisuals;
class ISceneCharaTables;
struct CCharaLookRecord;
namespace orgl {
class CMotionData2;
}

// The translucent bits of a draw buffer's word.
inline constexpr u32 kTalkDrawTranslucent = 0x10 | 0x20;

// Height of each stance (0-33), from which the person's height offset is taken.
extern const f32 TalkStanceHeights[34];
// Eye presets: SetEyeYaw(entry 2, entry 0), SetEyePitch(entry 3, entry 1).
extern const f32 TalkEyePresets[10][4];

// A person's extras record: up to four attached models {bone, id}, the
// list ended by id 9999. Null without one.
struct STalkExtrasRecord {
  static constexpr u16 kEnd = 9999;
  u16 person;
  struct {
    u16 bone;
    u16 id;
  } models[4];
};
static_assert(sizeof(STalkExtrasRecord) == 18);
[[nodiscard]] const STalkExtrasRecord* FindTalkExtrasRecord(const CTalkPersonTable& table, u32 person);

// What the cast asks of the talk scene.
class ITalkCastScene {
 public:
  // The camera's eye in world units.
  [[nodiscard]] virtual orgl::S_FLOAT_VECTOR4 GetEyePosition() = 0;
  // The person the speaker looks at; -1 none.
  [[nodiscard]] virtual i32 GetFocusPerson() { return -1; }
  [[nodiscard]] virtual bool IsVoicePlaying() = 0;
  // A person of a place's layout registers with the talk scene.
  virtual void AddCharacter(u32) = 0;
  // A special person's body from its static model record; null when it
  // cannot be made.
  [[nodiscard]] virtual CSceneCharaVisual* CreateFromRecord(const CCharaLookRecord*) = 0;
  // The props' texture set (archive file `fileId`); null on failure.
  [[nodiscard]] virtual void* LoadTextureSet(u32, u32) = 0;
  virtual void ReleaseTextureSet(void*) = 0;
  virtual void ApplyTextureSet(CSceneCharaVisual*, void*) = 0;

 protected:
  ~ITalkCastScene() = default;
};

// One model of an actor or a prop: the visual with its parent, motion,
// clocks and blends.
struct CTalkActorModel {
  CSceneCharaVisual* visual = nullptr;
  CTalkActorModel* parent = nullptr;  // attachments hang on the body
  u32 parentBone = 0;
  i32 modelId = -1;  // -1: built from a spec or a model record
  const orgl::CMotionData2* motion = nullptr;
  f32 motionTime = 0.0f;
  f32 blendInTime = 0.0f;
  f32 blendInLength = 0.0f;
  u32 faceHold = 0;
  f32 faceClock = 0.0f;
  const orgl::CMotionData2* mouthMotion = nullptr;
  f32 mouthClock = 0.0f;
  f32 blendOutTime = 0.0f;
  f32 blendOutLength = 0.0f;
  u32 firstUpdate = 0;
  u32 busy = 0;
  u32 loop = 0;
  u32 partMask = 0xFFFFFFFF;
  f32 alpha = 1.0f;  // the alpha the draw takes while translucent
};
using CTalkPropModel = CTalkActorModel;

struct STalkTurn {
  orgl::S_FLOAT_VECTOR4 start{0.0f, 0.0f, 1.0f, 0.0f};
  orgl::S_FLOAT_VECTOR4 target{0.0f, 0.0f, 1.0f, 0.0f};
  orgl::S_FLOAT_VECTOR4 current{0.0f, 0.0f, 1.0f, 0.0f};
  f32 remaining = -1.0f;
  f32 duration = 0.0f;
  f32 delay = 0.0f;
  u32 mode = 0;
};
struct STalkAngleBlend {
  f32 start = 0.0f;
  f32 target = 0.0f;
  f32 current = 0.0f;
  f32 remaining = -1.0f;
  f32 duration = 0.0f;
};

struct CTalkActor {
  static constexpr u32 kModels = 5;
  orgl::S_FLOAT_MATRIX44 world = orgl::kIdentityMatrix;
  orgl::S_FLOAT_VECTOR4 position{0.0f, 0.0f, 0.0f, 1.0f};
  orgl::S_FLOAT_VECTOR4 offset{0.0f, 0.0f, 0.0f, 0.0f};
  orgl::S_FLOAT_VECTOR4 originOffset{0.0f, 0.0f, 0.0f, 0.0f};
  orgl::S_FLOAT_VECTOR4 facing{0.0f, 0.0f, 1.0f, 0.0f};
  f32 heightOffset = 0.0f;
  f32 originYaw = 0.0f;  // degrees
  i32 slotNumber = -1;
  CTalkActorModel models[kModels];
  u32 blendsEnabled = 1;
  STalkTurn turn;
  STalkAngleBlend headPitch;
  STalkAngleBlend headYaw;
  u32 mouthMode = 0;
  i32 person = -1;
  i32 slot = 0;
  i32 currentMotion = -1;
  i32 currentExpression = -1;
  i32 queuedMotion = -1;  // -2: back to the idle motion
  i32 requestedExpression = -1;
  u32 expressionParameters[2] = {};
  u32 phase = 3;
  u32 loop = 0;
  u32 fading = 0;
  u32 fadeIn = 0;
  f32 alpha = 0.0f;
  f32 fadeTime = 0.3f;
  u32 fadedOut = 1;
  u32 modelFlagWord = 1;
  u32 blinkEnabled = 1;
  f32 blinkTimer = 0.0f;
  i32 lookMode = 2;

  [[nodiscard]] bool IsActive() const { return models[0].busy != 0; }
};

struct CTalkProp {
  static constexpr u32 kModels = 5;
  orgl::S_FLOAT_MATRIX44 world = orgl::kIdentityMatrix;
  orgl::S_FLOAT_VECTOR4 position{0.0f, 0.0f, 0.0f, 1.0f};
  orgl::S_FLOAT_VECTOR4 offset{0.0f, 0.0f, 0.0f, 0.0f};
  orgl::S_FLOAT_VECTOR4 facing{0.0f, 0.0f, 1.0f, 0.0f};
  i32 slotNumber = -1;
  CTalkPropModel models[kModels];
  i32 person = -1;
  i32 currentMotion = -1;
  i32 queuedMotion = -1;
  u32 phase = 3;
  u32 loop = 0;
  u32 randomStart = 0;
  const CTalkPersonTable* persons = nullptr;

  [[nodiscard]] bool InUse() const { return models[0].busy != 0; }
};

class CTalkCast final : public ITalkCast, public ITalkFaceTarget {
 public:
  static constexpr u32 kActors = 10;
  static constexpr u32 kProps = 20;
  static constexpr u32 kSpecialModels = 112;  // ids 6000-6111
  static constexpr u32 kPlaceModelBase = 738;
  static constexpr u32 kTextureSetBase = 11655;
  static constexpr u32 kTexturedProp = 3600;
  static constexpr f32 kHeadLimit = 0.7853982f;
  static constexpr u32 kSpeakerHeadBone = 12;

  // Visuals are made and released through `visuals`; ids resolve through
  // `tables` (null: g_pSceneCharaTables, and without any an id is a model id).
  CTalkCast(IEventActorVisuals* visuals, ITalkCastScene* scene, ISceneCharaTables* tables = nullptr);
  IEventActorVisuals* GetVisuals() const { return m_visuals; }
  ~CTalkCast();
  CTalkCast(const CTalkCast&) = delete;
  CTalkCast& operator=(const CTalkCast&) = delete;

  // ---- life
  // False while any actor's body is busy.
  [[nodiscard]] bool Init(CTalkMotionSets* motionSets);
  void Reset();

  // ---- actors
  // 1 once a slot was found (whatever the set-up gives), 0 when none.
  i32 AddActor(u32 id, i32 variant, const orgl::S_FLOAT_VECTOR4& position, const orgl::S_FLOAT_VECTOR4& facing,
               const CTalkPersonTable* persons);
  void RemoveActor(u32 id);
  void RemoveAllActors();
  void SetOrigin(const orgl::S_FLOAT_VECTOR4& position, f32 yawDegrees);
  void SetPosition(u32 id, f32 x, f32 y, f32 z, f32 w);
  void SetOffset(u32 id, f32 x, f32 y, f32 z, f32 w);
  void SetFacing(u32 id, const orgl::S_FLOAT_VECTOR4& direction, f32 time, f32 delay, u32 mode);
  void TurnToward(u32 id, const orgl::S_FLOAT_VECTOR4& direction, f32 time, u32 mode);
  void TurnTowardXZ(u32 id, f32 x, f32 y, f32 z, f32 w, f32 time, u32 mode);
  void SetHeadTurn(u32 id, f32 pitch, f32 yaw, f32 time);
  void SetHeadPitch(u32 id, f32 angle, f32 time);
  void SetHeadYaw(u32 id, f32 angle, f32 time);
  void SetEyePreset(u32 id, u32 n);
  void ResetGaze(u32 id);
  void SetGaze(i32 speaker, i32 mode);
  void SetGazeEnabled(bool on);
  void SetSpeakerOnly(bool on) { m_speakerOnly = on ? 1 : 0; }
  void SetContinuousGaze(bool on) { m_continuousGaze = on ? 1 : 0; }
  void SetActorMotion(u32 id, i32 motion, u32 parameter);
  void PlayActorMotion(u32 slot, i32 motion, u32 phase, f32 blend, u32 loop, u32 randomStart);
  void PlayPropMotion(u32 slot, i32 motion, u32 phase, f32 blend, u32 loop, u32 randomStart);
  static void SetModelMotion(CTalkActorModel& model, const orgl::CMotionData2* motion, f32 blend, u32 loop,
                             u32 randomStart);
  void SetExpression(u32 id, i32 expression, u32 parameter);
  void SetExpressionNow(u32 id, i32 expression, u32 parameter);
  void SetFaceData(u32 id, orgl::CFaceData* data);
  void SetFaceSequence(u32 id, orgl::CFaceSequenceData* sequence, bool hold) override;
  void SetVisible(u32 id, bool shown);
  void SetModelFlagWord(u32 id, u32 word);
  void SetLookMode(u32 id, i32 mode);
  void StopAllMouthMotions();
  void StartMouthMotion(u32 id, u32 n);
  void RequestClothReset(u32 id);
  void RequestClothSettle(u32 id);
  void RequestClothSettleAll();
  void SetDrawFlag(u32 id, bool on);
  void SetAllModelWord(u32 word);
  void ResetAllPartCloth();
  void StepCloth(u32 id);
  void SetPartMask(u32 id, u32 model, u32 mask);
  void ApplyPartMask(u32 id, u32 model, u32 pose);
  // Fades the actor over `seconds` (0.3 when negative), from 0 in or from 1
  // out, and sets the cast's fade-in or fade-out wait word.
  void FadeActor(u32 id, bool fadeIn, f32 seconds);

  // ---- special models, heights, faces
  bool LoadSpecialModel(u32 id);
  [[nodiscard]] const CCharaLookRecord* GetSpecialModel(u32 id) const;
  void SetHeightOffsetByRecord(u32 id, i32 state, const CTalkPersonTable* persons);
  [[nodiscard]] f32 GetHeightOffset(u32 id, u32 stance) const;
  void SetFaceTable(u16 a, u16 b);
  void ReleaseFacePart() { m_facePart.Unload(); }
  CTalkFacePart& GetFacePart() { return m_facePart; }

  // ---- props and place (ITalkCast for the layout files)
  void AddCharacter(u32 person) override {
    if (m_scene) m_scene->AddCharacter(person);
  }
  void AddProp(u32 person, u32 variant, const orgl::S_FLOAT_VECTOR4& position, const orgl::S_FLOAT_VECTOR4& facing,
               const CTalkPersonTable* persons) override {
    (void)AddPropAt(static_cast<i32>(person), static_cast<i32>(variant), position, facing, persons);
  }
  // 1 for id -1 (nothing added) and once a slot was set up, 0 when all 20 are in use.
  i32 AddPropAt(i32 id, i32 variant, const orgl::S_FLOAT_VECTOR4& position, const orgl::S_FLOAT_VECTOR4& facing,
                const CTalkPersonTable* persons);
  void RemoveProp(u32 n);
  void RemoveAllProps() override;
  void SetPlace(i32 n, u32 layout, const orgl::S_FLOAT_VECTOR4& position, const orgl::S_FLOAT_VECTOR4& facing);
  void RemovePlace();
  // 0 on failure.
  i32 LoadPropTextures(u32 n, u32 loadFlags);
  const void* GetPropTextures() const { return m_propTextures; }

  // ---- queries
  [[nodiscard]] CTalkActor* FindActor(u32 id);
  [[nodiscard]] const CTalkActor* FindActor(u32 id) const;
  [[nodiscard]] bool GetBoneMatrix(orgl::S_FLOAT_MATRIX44* out, u32 id, u32 bone) const;
  [[nodiscard]] bool GetBoneLocal(orgl::S_FLOAT_VECTOR4* out, u32 id, u32 bone) const;
  [[nodiscard]] bool GetActorPosition(orgl::S_FLOAT_VECTOR4* out, u32 id) const;
  [[nodiscard]] bool IsShown(u32 id) const;
  // The positions (position + offset) of the active actors, the subject
  // list of the talk camera's presets; the count written.
  u32 GetSubjectPositions(std::span<orgl::S_FLOAT_VECTOR4, kActors> out) const;
  [[nodiscard]] bool HasActor(u32 person) const override { return FindActor(person) != nullptr; }
  [[nodiscard]] i32 GetActorExpression(u32 person) const override;

  // ---- the frame
  void Update(f32 step, const CTalkCamera* camera);
  void UpdateActorFades(f32 step);
  void UpdateActorMotion(CTalkActor& actor, bool force);
  void StepThreePartMotion(CTalkActor& actor, bool force);
  void UpdateBlink(CTalkActor& actor, f32 step);
  void UpdateActor(CTalkActor& actor, f32 step);
  void UpdateActorBlends(CTalkActor& actor, f32 step);
  // 1 when the model's motion reached its end in this update.
  u32 UpdateActorModel(CTalkActor& actor, u32 k, f32 step);
  void UpdatePropMotion(CTalkProp& prop);
  void UpdateProp(CTalkProp& prop, f32 step);
  void ApplyGaze(i32 speaker, i32 mode);

  // ---- state
  CTalkActor& GetActor(u32 slot) { return m_actors[slot]; }
  const CTalkActor& GetActor(u32 slot) const { return m_actors[slot]; }
  CTalkProp& GetProp(u32 n) { return m_props[n]; }
  const CTalkPlaceModel& GetPlace() const { return m_place; }
  i32 GetPlaceId() const { return m_placeId; }
  void SetInstantFades(bool on) { m_instantFades = on ? 1 : 0; }
  u32 GetFadeInWait() const { return m_fadeInWait; }
  u32 GetFadeOutWait() const { return m_fadeOutWait; }
  void SetFadeWait(bool fadeIn) { (fadeIn ? m_fadeInWait : m_fadeOutWait) = 1; }
  bool WasSpeakerTurned() const { return m_speakerTurned != 0; }
  // The gaze's direction toward the speaker, when the gaze is on and has one.
  [[nodiscard]] bool GetGazeDirection(orgl::S_FLOAT_VECTOR4* out) const {
    if (!m_gazeEnabled || !m_speakerTurned) return false;
    *out = m_speakerTurn;
    return true;
  }
  void SetFadeDistance(f32 distance) { m_fadeDistance = distance; }
  f32 GetFadeDistance() const { return m_fadeDistance; }
  CTalkMotionSets* GetMotionSets() const { return m_motionSets; }
  const orgl::S_FLOAT_VECTOR4& GetSpeakerTurn() const { return m_speakerTurn; }
  i32 GetSpeaker() const { return m_speaker; }
  const orgl::S_FLOAT_VECTOR4& GetOrigin() const { return m_origin; }
  f32 GetOriginYaw() const { return m_originYaw; }
  // The step of one follower settle sub-step (1/30 s: the talk runs at 30 frames a second).
  void SetFrameStep(f32 step) { m_frameStep = step; }

 private:
  bool SetupActor(CTalkActor& actor, u32 id, i32 variant, const orgl::S_FLOAT_VECTOR4& position,
                  const orgl::S_FLOAT_VECTOR4& facing, const CTalkPersonTable* persons);
  bool SetupProp(CTalkProp& prop, i32 id, i32 variant, const orgl::S_FLOAT_VECTOR4& position,
                 const orgl::S_FLOAT_VECTOR4& facing, const CTalkPersonTable* persons);
  // The body by spec or model id (specials only for actors).
  bool CreateBody(CTalkActorModel& body, u32 id, i32 variant, bool actor);
  bool CreateAttachments(CTalkActorModel (&models)[5], u32 id, const CTalkPersonTable* persons);
  void ReleaseModels(CTalkActorModel (&models)[5]);
  void ResetActorSlot(CTalkActor& actor);
  void BuildWorld(CTalkActor& actor) const;
  static void BuildPropWorld(CTalkProp& prop);
  static void PlaceModel(CTalkActorModel& model, const orgl::S_FLOAT_MATRIX44& world, IEventActorVisuals* visuals,
                         orgl::S_FLOAT_MATRIX44* out);
  // The actor's head (and eye) point in scene-local units; false without a skeleton.
  bool GetHeadPoint(const CTalkActor& actor, orgl::S_FLOAT_VECTOR4* head, orgl::S_FLOAT_VECTOR4* eye) const;
  orgl::S_FLOAT_VECTOR4 ToLocal(const orgl::S_FLOAT_VECTOR4& world) const;
  ISceneCharaTables* Tables() const;
  CTalkActor* FindActorMut(u32 id) const;

  IEventActorVisuals* m_visuals;
  ITalkCastScene* m_scene;
  ISceneCharaTables* m_tables;
  CTalkMotionSets* m_motionSets = nullptr;
  CTalkFacePart m_facePart;
  const CCharaLookRecord* m_specials[kSpecialModels] = {};
  CTalkActor m_actors[kActors];
  u16 m_faceWords[2] = {180, 180};
  u32 m_fadeInWait = 0;
  u32 m_fadeOutWait = 0;
  u32 m_instantFades = 0;
  i32 m_speaker = -1;
  i32 m_pendingGaze = -1;
  u32 m_gazeEnabled = 1;
  u32 m_speakerOnly = 0;
  u32 m_continuousGaze = 1;
  u32 m_speakerTurned = 0;
  orgl::S_FLOAT_VECTOR4 m_speakerTurn{0.0f, 0.0f, 0.0f, 0.0f};
  f32 m_fadeDistance = 150.0f;
  f32 m_faceDefault = 0.5f;
  orgl::S_FLOAT_VECTOR4 m_origin{0.0f, 0.0f, 0.0f, 0.0f};
  f32 m_originYaw = 0.0f;
  CTalkPlaceModel m_place;
  u32 m_placeInUse = 0;
  i32 m_placeId = -1;
  CTalkProp m_props[kProps];
  void* m_propTextures = nullptr;
  f32 m_frameStep = 1.0f / 30.0f;
};
