#pragma once
// The talk scene: a conversation on a small set, advanced step by step by
// its talk script over the cast, the two talk cameras and the message
// window. One exists at a time (the singleton); the talk flow state creates,
// loads, updates, draws and ends it. Create, Init, Load run on the
// scene-loader thread, everything else on the main thread.
#include <span>

#include "game/event/cutscene/camera_shake.h"
#include "game/event/scene/event_view_effects.h"
#include "game/event/scene/scene_chara_id.h"
#include "game/event/scene/talk_tables.h"
#include "game/event/talk/talk_camera.h"
#include "game/event/talk/talk_cast.h"
#include "game/event/talk/talk_holders.h"
#include "game/event/talk/talk_message_table.h"
#include "game/event/talk/talk_message_window.h"
#include "game/event/talk/talk_motion_sets.h"
#include "game/event/talk/talk_script.h"
#include "game/render/battle_view.h"
#include "game/render/env_modifiers.h"
#include "game/render/environment_set.h"
#include "game/ui/draw2d/screen_fade.h"

// The talk scene's devices: pad, screen fade, sounds, voice, flags. The
// composition root hands the game's; tests record.
class ITalkSceneDevices {
 public:
  // Player 1's pad.
  virtual u32 GetPressed() = 0;
  virtual u32 GetHeld() = 0;
  virtual void GetStick(f32* x, f32* y) = 0;
  // The button layout's confirm mapping word (8: cancel is bit 2).
  virtual u32 GetConfirmMapping() = 0;
  // 2: 30 frames a second, else 60.
  virtual u32 GetFrameModeWord() = 0;
  virtual bool IsOnline() = 0;
  [[nodiscard]] virtual bool IsFadeRunning() = 0;
  // Out: from clear to the colour; in: from the colour to clear.
  virtual void StartFade(bool out, u32 colour, f32 seconds, bool layer7) = 0;
  virtual void SetFadeColour(u32 colour) = 0;
  virtual u32 PlaySound(u32 id) = 0;
  virtual void StopSound(u32 handle) = 0;
  virtual void StopAllSounds() = 0;
  virtual void FadeOutSounds(u32 frames) = 0;
  virtual void SetSoundCategory(u32 word) = 0;
  virtual u32 PlayLoopSound(u32 id) = 0;
  virtual void StopLoopSound(u32 handle, u32 frames) = 0;
  virtual bool IsVoicePlaying() = 0;
  virtual void CancelVoice() = 0;
  virtual void StopVoice(f32 milliseconds) = 0;
  // The player the voice request of the talk's lines asks; null: lines are silent.
  [[nodiscard]] virtual ITalkVoicePlayer* GetVoicePlayer() = 0;
  virtual void Vibrate(u32 motor, u32 frames, f32 strength) = 0;
  [[nodiscard]] virtual bool GetGameFlag(u32 flag) = 0;
  virtual void SetGameFlag(u32 flag) = 0;
  // The talk's gallery index; -1 without a gallery record.
  [[nodiscard]] virtual i32 GetGalleryIndex(u32 talk) = 0;
  // The battle's time of day (seconds, 0 to below 86,400) and weather word,
  // which a clock-lit talk follows.
  [[nodiscard]] virtual f32 GetTimeOfDay() = 0;
  [[nodiscard]] virtual u32 GetWeather() = 0;
  // Sound bank 19 (the talk's sounds) into the sound-effect manager and out.
  virtual void LoadSoundBank() = 0;
  virtual void ReleaseSoundBank() = 0;
  // Byte 8 of the talk's gallery record: the message window's kind (0
  // without a record).
  [[nodiscard]] virtual u32 GetTalkKind(u32 talk) = 0;

 protected:
  ~ITalkSceneDevices() = default;
};

// A talk record (24 bytes; talk n is record n of the talk table).
#pragma pack(push, 1)
struct STalkRecord {
  u16 unread;
  u16 clockWord;
  i16 environmentNumber;
  u16 presetVariant;
  u16 presetGroup;
  u16 stageVariant;
  u16 faceMode;  // 1: single-talker talk
  u16 lightFlag;
  u16 lightWords[4];  // / 1000: direction x, y, z and brightness
};
#pragma pack(pop)
static_assert(sizeof(STalkRecord) == 24);

// The talk's record; null past the table.
[[nodiscard]] const STalkRecord* FindTalkRecord(const CTalkPersonTable& table, u32 talk);

// The place's value added to floats 241, 242, 420 and 421.
[[nodiscard]] f32 GetPlaceEnvOffset(u32 place);

class CEnvOffsetModifier final : public CEnvModifier {
 public:
  void Apply(EnvModifierBlock block) const override;
  u32 place = 0;
};

// The camera cue list of a talk (file 15157 + talk): u32 count, 24-byte
// records from 16.
class CTalkCuePlayer {
 public:
  static constexpr u32 kFileBase = 15157;
  static constexpr u32 kHeaderSize = 16;
  static constexpr u32 kRecordSize = 24;

  void Init(CTalkCamera* camera, CCameraShake* shake) { m_camera = camera, m_shake = shake, Clear(); }
  // The bytes are kept, not copied. False (nothing kept) when the records
  // it counts do not fit.
  [[nodiscard]] bool Load(std::span<const u8> file);
  void Clear();
  void Jump(u32 group);
  void Update(f32 step);

  u32 GetCount() const { return m_count; }
  u32 GetIndex() const { return m_index; }
  i32 GetGroup() const { return m_group; }
  f32 GetWait() const { return m_wait; }

 private:
  // True: the list waits.
  bool Run(const u8* record);

  CTalkCamera* m_camera = nullptr;
  CCameraShake* m_shake = nullptr;
  const u8* m_records = nullptr;
  u32 m_count = 0;
  u32 m_index = 0;
  i32 m_group = -1;
  f32 m_wait = 0.0f;
};

// The stick-driven look offset of the talk camera.
class CTalkStickOffset {
 public:
  static constexpr f32 kDeadZone = 0.05f;
  static constexpr f32 kMaxLength = 0.5f;

  void Clear() { *this = CTalkStickOffset{}; }
  void Update(f32 step, f32 stickX, f32 stickY, u32 held);
  void Apply(orgl::CCamera& camera) const;

  f32 x = 0.0f, y = 0.0f, speed = 0.0f;
  f32 blend = 0.0f;
};

// Where the talk's characters' models come from: the game's resource
// manager (CGameTalkCharacterLoader); tests record.
class ITalkCharacterLoader {
 public:
  // A character's model set by its visual spec, or a plain model.
  virtual void RequestModelSet(const SceneCharaVisualSpec& spec) = 0;
  virtual void RequestModel(u32 model) = 0;
  // The requests so far are loaded; once everything has arrived the loaded
  // resources are bound.
  virtual void Flush() = 0;
  virtual void ReleaseModelSet(const SceneCharaVisualSpec& spec) = 0;
  virtual void ReleaseModel(u32 model) = 0;
  // A special person's models: its static model record's body and the parts
  // its appearance slots name.
  virtual void RequestAppearance(const CCharaLookRecord& record) = 0;
  virtual void ReleaseAppearance(const CCharaLookRecord& record) = 0;

 protected:
  ~ITalkCharacterLoader() = default;
};

// The game's: requests and releases through the game resource manager
// (nothing without one).
class CGameTalkCharacterLoader final : public ITalkCharacterLoader {
 public:
  void RequestModelSet(const SceneCharaVisualSpec& spec) override;
  void RequestModel(u32 model) override;
  void Flush() override;
  void ReleaseModelSet(const SceneCharaVisualSpec& spec) override;
  void ReleaseModel(u32 model) override;
  void RequestAppearance(const CCharaLookRecord& record) override;
  void ReleaseAppearance(const CCharaLookRecord& record) override;
};
ITalkCharacterLoader* GetGameTalkCharacterLoader();

// The game's effect player of the talk's effect set: the effect manager's
// records, the stage's effect list and the extra effect sets as the banks
// (nothing without a manager).
class CGameTalkEffectPlayer final : public ITalkEffectPlayer {
 public:
  EffectHandle Play(u32 id) override;
  bool IsAlive(EffectHandle h) override;
  void Release(EffectHandle h) override;
  void Place(EffectHandle h, const orgl::S_FLOAT_MATRIX44& pose, f32 scale) override;
  void SetupView(f32) override {}
  i32 GetStageEffectFile(u32 stage, u32 variant) override;
  void QueueBank(u32 file) override;
  void LoadQueuedBanks() override;
  void ReleaseBanks() override;
};
ITalkEffectPlayer* GetGameTalkEffectPlayer();

// The remembered auto mode across talks.
extern u32 g_talkAutoMode;

class CTalkScene final : public ITalkScriptHost, public ITalkCastScene {
 public:
  static constexpr u32 kTalkFileBase = 14977;
  static constexpr u32 kMaxTalk = 179;
  static constexpr u32 kNoTalk = 180;
  static constexpr u32 kGalleryFlagBase = 307;
  static constexpr u32 kOpaqueBlack = 0xFF000000u;
  static constexpr f32 kFadeSeconds = 0.5f;
  static constexpr f32 kCloseSeconds = 1.0f;
  static constexpr u32 kSkipBit = 0x800;
  // Pressed-word bits of the reading: square toggles auto mode, the left
  // shoulder advances beside the confirm button; cancel is whichever of
  // cross and circle the confirm mapping leaves.
  static constexpr u32 kPadAuto = 0x1, kPadCross = 0x4, kPadCircle = 0x8, kPadAdvance = 0x40;

  enum EStep : u32 { eOPENING, eTITLE, eTITLE_WAIT, eTALKING, ePLACE_FADE, ePLACE_HOLD, ePLACE_IN, eCLOSING, eCLOSED };

  CTalkScene(ITalkSceneDevices* devices, IEventActorVisuals* visuals, IEventMusicPlayer* music);
  ~CTalkScene() override;
  CTalkScene(const CTalkScene&) = delete;
  CTalkScene& operator=(const CTalkScene&) = delete;

  // The singleton made once (false when it cannot be) and destroyed.
  [[nodiscard]] static bool Create(ITalkSceneDevices* devices, IEventActorVisuals* visuals, IEventMusicPlayer* music);
  static void DestroyTalkScene();
  static CTalkScene* Get() { return s_instance; }

  // The stage road of the talk's stage holder (null: the game's); only
  // while no stage is held.
  void SetStageBuilder(IEventStageBuilder* builder) { m_stage.GetLoader().SetBuilder(builder); }
  void SetEffectPlayer(ITalkEffectPlayer* player) { m_effectPlayer = player; }
  void SetCharacterLoader(ITalkCharacterLoader* loader) { m_characterLoader = loader; }

  // The person table is the caller's (loaded once for every talk).
  [[nodiscard]] bool Init(CTalkPersonTable* persons);
  [[nodiscard]] bool Load(u32 talkNumber, u32 talkSub);
  void Update(f32 step, bool input);
  [[nodiscard]] bool ReadInput();
  void RequestEnd();
  void SetupOpeningCamera();
  void UpdateCamera();
  void Unload();
  void Term();
  void Draw2D() { m_window.Draw(); }
  // A cross-fade from the picture captured at the next draw over `seconds`.
  // The capture keeps its elapsed time and the talk advances it every
  // frame, so each cross-fade starts its own time from 0.
  void CaptureCrossFade(f32 seconds) override {
    m_capture.Advance(-m_capture.GetElapsed());
    m_capture.Start(seconds);
  }
  // The view's lighting: the talk's environment set loaded when the set
  // holds no presets, then the world clock (unless from flow state 26) or
  // the talk record's preset slot and variant.
  void SetupLighting(bool fromStage26);
  // Set before Load: a talk replayed from the library dresses its stage in
  // the talk record's own look instead of the battle's.
  void SetFromStage26(bool on) { m_fromStage26 = on ? 1 : 0; }
  // Renders the view (nothing without a renderer or a view).
  void Draw();
  // The environment set's textures released (the flow state's Leave).
  void ReleaseEnvironment();
  // Steps the view with the cast, the stage and the post effects.
  void UpdateView(f32 step);
  // The environment set's preset block n (597 floats), or the view's own
  // blended block for n = -1; null when there is none.
  [[nodiscard]] const f32* GetEnvironmentBlock(i32 n);
  // The post-effect side of the view (the game's by default).
  void SetViewEffects(IEventViewEffects* effects) { m_viewEffects = effects; }
  // The post-effect requests of what ran before are dropped.
  void ClearPostEffects() {
    if (m_viewEffects) m_viewEffects->ClearRequests();
  }

  // ---- ITalkScriptHost
  STalkScriptWords& Words() override { return m_words; }
  void ChangePlace(u32 place) override;
  void RequestPlace(u32 place, u32 sub) override;
  void AddCharacter(u32 person) override;
  void SetCharacterFlag(u32 person, u32 flag) override;
  void AddActorSlot(u32 actor) override;
  void ApplyDefaultMotion(u32 actor) override;
  void AddAmbientSound(u32 id) override;
  void SetOrigin(f32 x, f32 y, f32 z, f32 yawDegrees) override;
  // The props' texture set n and the stage's backdrop texture n; a negative
  // n names no set.
  void SetBackdrop(i32 value) override;
  void SetLightDirection(i32 apply, f32 x, f32 y, f32 z, f32 brightness) override;
  void SetPendingWord(i32 value) override { m_pendingWord = value, m_pendingSet = 1; }
  void SetShakePreset(i32 preset) override;
  void JumpCue(u32 group) override { m_cues.Jump(group); }
  u32 PlaySound(u32 id) override { return m_devices->PlaySound(id); }
  void StopSound(u32 handle) override { m_devices->StopSound(handle); }
  void StopAllSounds() override { m_devices->StopAllSounds(); }
  void Vibrate(u32 motor, u32 frames, f32 strength) override { m_devices->Vibrate(motor, frames, strength); }
  void ScreenFade(bool out, u32 colour, f32 seconds, bool layer7) override {
    m_devices->StartFade(out, colour, seconds, layer7);
  }
  void CancelVoice() override { m_voice.Cancel(); }
  void SetVoice(i32 voice) override {
    m_voice.Set(voice);
    m_voice.MarkPending();
  }

  // ---- ITalkCastScene
  orgl::S_FLOAT_VECTOR4 GetEyePosition() override { return m_cameraB.eye; }
  bool IsVoicePlaying() override { return m_devices->IsVoicePlaying(); }
  // A special person's body: the character visual's custom-record route
  // over the stored static model record.
  CSceneCharaVisual* CreateFromRecord(const CCharaLookRecord* record) override;
  // The props' texture set from the archive (null without a device or for
  // a file that is not a texture set), released by reference, and laid
  // over every drawn part of a prop's body.
  void* LoadTextureSet(u32 fileId, u32 flags) override;
  void ReleaseTextureSet(void* set) override;
  void ApplyTextureSet(CSceneCharaVisual* visual, void* set) override;

  // ---- small operations
  void FadeActor(u32 id, bool fadeIn, f32 seconds);
  void SetPlaceSound(u32 place);
  void SetPlaceWords(u16 p2, u16 p3, u16 p4) { m_placeWords[0] = p2, m_placeWords[1] = p3, m_placeWords[2] = p4; }
  void ResetFaces();

  // ---- state
  u32 GetStep() const { return m_step; }
  u32 GetOpeningStep() const { return m_openingStep; }
  bool IsSeen() const { return m_seen != 0; }
  bool IsReadyForInput() const { return m_readyForInput != 0; }
  bool IsEndRequested() const { return m_endRequested != 0; }
  bool IsEnded() const { return m_ended != 0; }
  // Online play: the script has ended and the talk waits for the flow state.
  bool IsOnlineEndSet() const { return m_onlineEnd != 0; }
  bool IsAuto() const { return m_autoMode != 0; }
  bool IsFastForward() const { return m_fastForward != 0; }
  bool IsAutoForced() const { return m_autoForced != 0; }
  f32 GetSpeedFactor() const { return m_speedFactor; }
  f32 GetCloseTimer() const { return m_closeTimer; }
  u32 GetTalkNumber() const { return m_talkNumber; }
  u32 GetUpdateRuns() const { return m_updateRuns; }
  u32 GetWarmUpPasses() const { return m_warmUpPasses; }
  const f32* GetOrigin() const { return m_origin; }
  f32 GetYaw() const { return m_yaw; }
  u32 GetSoundCategory() const { return m_soundCategory; }
  f32 GetViewFar() const { return m_viewFar; }
  std::span<f32, kEnvModifierBlockFloats> GetEnvironment() { return m_environment; }
  const STalkRecord* GetTalkRecord() const { return m_record; }
  CEnvironmentSet* GetEnvironmentSet() const { return m_environmentSet; }
  bool IsEnvironmentReloaded() const { return m_environmentReloaded != 0; }
  bool IsViewReady() const { return m_viewReady != 0; }
  CBattleView& GetView() { return m_view; }

  CTalkScriptRunner& GetRunner() { return m_runner; }
  CTalkCast& GetCast() { return m_cast; }
  CTalkCamera& GetCameraA() { return m_cameraA; }
  CTalkCamera& GetCameraB() { return m_cameraB; }
  CTalkMessageWindow& GetWindow() { return m_window; }
  CTalkCuePlayer& GetCues() { return m_cues; }
  CTalkStickOffset& GetStickOffset() { return m_stick; }
  TalkVoiceRequest& GetVoice() { return m_voice; }
  CTalkStage& GetStage() { return m_stage; }
  CTalkLayoutFiles& GetLayoutFiles() { return m_layoutFiles; }
  CTalkMotionSets& GetMotionSets() { return m_motionSets; }
  TalkEffectSet& GetEffects() { return m_effects; }
  const CScreenCaptureFade& GetCapture() const { return m_capture; }
  u32 GetLoadedCharacters() const { return m_loadedCharacters; }
  bool IsSoundBankLoaded() const { return m_soundBankLoaded != 0; }
  u32 GetTalkKind() const { return m_talkKind; }
  u32 GetFigurePlaneWord() const { return m_figurePlaneWord; }
  CCameraShake& GetShake() { return m_shake; }

  // For the tests: the auto and fast-forward words as the input leaves them.
  void SetSeen(bool on) { m_seen = on ? 1 : 0; }

 private:
  void UpdateOnce(f32 step, bool input, bool nested);
  void Advance(bool input);
  void RunScriptStep();
  void AdvanceByInput();
  void StepTalk(f32 step, bool input);
  void StartClosingFade();
  void CopyModes();
  void ReleaseView();
  void ApplyLightWords(f32 x, f32 y, f32 z, f32 brightness);
  void LoadPlaces();
  void RequestCharacters();
  void ReleaseCharacters();
  void LoadMotionSets();
  void LoadStage();
  f32 Rate() const { return m_devices->GetFrameModeWord() == 2 ? 30.0f : 60.0f; }
  f32 NominalStep() const { return 1.0f / Rate(); }

  static CTalkScene* s_instance;

  ITalkSceneDevices* m_devices;
  CTalkPersonTable* m_persons = nullptr;
  u8* m_talkFile = nullptr;
  u8* m_cueFile = nullptr;
  CTalkScriptRunner m_runner;
  CTalkCast m_cast;
  CTalkMessageTable m_messages;
  CTalkMessageWindow m_window;
  CTalkCamera m_cameraA, m_cameraB;
  TalkVoiceRequest m_voice;
  CTalkCuePlayer m_cues;
  CCameraShake m_shake;
  CTalkLayoutFiles m_layoutFiles;
  CTalkMotionSets m_motionSets;
  TalkEffectSet m_effects;
  ITalkEffectPlayer* m_effectPlayer = GetGameTalkEffectPlayer();
  CTalkStage m_stage;
  ITalkCharacterLoader* m_characterLoader = GetGameTalkCharacterLoader();
  CScreenCaptureFade m_capture;
  CTalkStickOffset m_stick;
  STalkScriptWords m_words;
  const STalkRecord* m_record = nullptr;
  f32 m_environment[kEnvModifierBlockFloats] = {};
  f32 m_viewFar = 30000.0f;
  u32 m_farOverride = 0;  // talk 0 draws out to its own far distance
  CEnvironmentSet* m_environmentSet = nullptr;
  u32 m_environmentReloaded = 0;
  CBattleView m_view;
  u32 m_viewReady = 0;
  IEventViewEffects* m_viewEffects = GetGameEventViewEffects();
  u16 m_placeWords[3] = {65535, 0, 0};
  u32 m_step = eOPENING;
  u32 m_openingStep = 0;
  f32 m_origin[4] = {};
  f32 m_yaw = 0.0f;
  u32 m_talkNumber = kNoTalk, m_talkSub = kNoTalk;
  u32 m_showTitle = 1;
  u32 m_titleShown = 0;
  f32 m_speedFactor = 1.0f;
  f32 m_closeTimer = 0.0f;
  u32 m_place = 65535, m_placeSub = 0;
  u32 m_seen = 0;
  u32 m_readyForInput = 0;
  u32 m_endRequested = 0;
  u32 m_ended = 0;
  u32 m_onlineEnd = 0;
  u32 m_autoMode = 0;
  u32 m_fastForward = 0;
  u32 m_autoForced = 0;
  i32 m_holdFrames = 0;
  u32 m_soundCategory = 1;
  u32 m_ambient[3] = {};
  i32 m_actorSlotIds[10];
  i32 m_actorSlotDelays[10] = {};
  i32 m_backdrop = -1;
  i32 m_pendingWord = 0;
  u32 m_pendingSet = 0;
  u32 m_scriptFinished = 0;  // Run found no command left
  // What Load requested for each character, released by Unload.
  struct SLoadedCharacter {
    enum EKind : u32 { eNONE, eSPECIAL, eMODEL_SET, eMODEL };
    u32 kind = eNONE;
    SceneCharaVisualSpec spec;
    u32 model = 0;
    const CCharaLookRecord* record = nullptr;  // a special person's static model record
    u16 extras[4] = {};
    u32 extraCount = 0;
  };
  SLoadedCharacter m_characters[20];
  u32 m_loadedCharacters = 0;
  u32 m_soundBankLoaded = 0;
  u32 m_talkKind = 0;
  u32 m_figurePlaneWord = 0;
  u32 m_fromStage26 = 0;
  u32 m_updateRuns = 0;
  u32 m_warmUpPasses = 0;
};
