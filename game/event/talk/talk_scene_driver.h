#pragma once
// The talk flow state's road through CTalkScene: Load on the scene-loader
// thread (the scene made when absent, initialised and loaded), Enter (the
// screen black), one Update a frame through the sub-states 0-4 (wait
// for the fade, run with the skip, wait for the end, wait for the fade and
// the voice, leave), Draw2D and Leave. The state's class calls it; its
// tests share it.
#include "game/event/event_services.h"
#include "game/event/scene/event_scene_driver.h"
#include "game/event/scene/scene_online.h"
#include "game/event/talk/talk_scene.h"

// What the driver needs of the game around the talk.
class ITalkSceneDriverHost {
 public:
  virtual bool IsSkipPressed() = 0;
  virtual bool IsFadeRunning() = 0;
  // Black at once / clear at once.
  virtual void SetScreenBlack() = 0;
  virtual void ClearScreenFade() = 0;
  virtual bool IsVoicePlaying() = 0;
  virtual void CancelVoice() = 0;
  virtual void StopSounds() = 0;
  virtual void PlaySkipSound() = 0;
  virtual void ApplyFlowRequest(const EventFlowRequest& request) = 0;
  virtual void SetMusicLevel(f32 level, u32 fadeMs) = 0;
  virtual void UnlockAchievement(u32 id) = 0;
  // 2: 30 frames a second.
  virtual u32 GetFrameModeWord() = 0;
  // Online play: the session notice (kind, value) and whether the session
  // lets a skip or the end be taken now.
  virtual bool IsOnline() = 0;
  virtual void SendNotice(u32 kind, u32 value) = 0;
  virtual bool IsSessionOk() = 0;
  // The online session asks the running state to leave.
  virtual bool IsFlowExitRequested() = 0;
  // The resource manager's scene objects name the talk's view; false fails
  // the Load. Unbind lets go of them before the view goes.
  [[nodiscard]] virtual bool BindSceneView(CSceneView* view) = 0;
  virtual void UnbindSceneView() = 0;

 protected:
  ~ITalkSceneDriverHost() = default;
};

class TalkSceneDriver {
 public:
  static constexpr u32 kSkipSound = 2;
  static constexpr u32 kOnlineNotice = 5;
  static constexpr u32 kAchievementTalk = 10;
  static constexpr u32 kTalkAchievement = 38;
  static constexpr f32 kMusicLevel = 0.7f;
  static constexpr u32 kMusicFadeMs = 1000;
  static constexpr f32 kNominalSlack = 0.0011920929f;

  TalkSceneDriver(ITalkSceneDriverHost* host, ITalkSceneDevices* devices, IEventActorVisuals* visuals,
                  CTalkPersonTable* persons, IEventMusicPlayer* music)
      : m_host(host), m_devices(devices), m_visuals(visuals), m_persons(persons), m_music(music) {}

  // Loader thread. A talk past 179 loads nothing (true); false when the
  // scene cannot be made (the state has then asked to leave). Init and
  // Load results are not checked: a talk that fails to load closes after
  // 1.0 s.
  [[nodiscard]] bool Load(u32 talk, u32 previousState, u32 p2, u32 p3, u32 p4);
  // A talk past 179 leaves at once (false).
  bool Enter(u32 talk, u32 previousState);
  void Update(f32 measuredStep);
  void Draw();
  void Draw2D();
  void Leave();

  // The stage road of a scene the driver makes (null: the game's).
  void SetStageBuilder(IEventStageBuilder* builder) { m_stageBuilder = builder; }

  u32 GetSubState() const { return m_subState; }
  // Online: the talk waits for its peer's start bit until this is ready.
  const CScenePeerWait& GetPeerWait() const { return m_peerWait; }
  bool CreatedScene() const { return m_created; }
  const EventFlowRequest& GetLastRequest() const { return m_request; }

 private:
  void RequestLeave();
  [[nodiscard]] f32 StepTime(f32 measured) const;
  void TakeSkip(CTalkScene& scene);

  ITalkSceneDriverHost* m_host;
  ITalkSceneDevices* m_devices;
  IEventActorVisuals* m_visuals;
  CTalkPersonTable* m_persons;
  IEventMusicPlayer* m_music;
  IEventStageBuilder* m_stageBuilder = nullptr;
  bool m_viewBound = false;
  u32 m_talk = CTalkScene::kNoTalk;
  bool m_fromField = false;
  bool m_created = false;
  u32 m_subState = 0;
  bool m_skipNoticeSent = false;
  bool m_endNoticeSent = false;
  CScenePeerWait m_peerWait;
  EventFlowRequest m_request;
};

// The game's host: player 1's Start through g_EventServices, the screen
// fade, the voice and sound-effect players, sound effect 2, the flow
// requests and achievements through g_EventServices, the music player, the
// frame mode, and the online session (notice and connection state).
class CGameTalkSceneDriverHost final : public ITalkSceneDriverHost {
 public:
  static constexpr u32 kSkipButton = 0x800;

  bool IsSkipPressed() override;
  bool IsFadeRunning() override;
  void SetScreenBlack() override;
  void ClearScreenFade() override;
  bool IsVoicePlaying() override;
  void CancelVoice() override;
  void StopSounds() override;
  void PlaySkipSound() override;
  void ApplyFlowRequest(const EventFlowRequest& request) override;
  void SetMusicLevel(f32 level, u32 fadeMs) override;
  void UnlockAchievement(u32 id) override;
  u32 GetFrameModeWord() override;
  bool IsOnline() override;
  void SendNotice(u32 kind, u32 value) override;
  bool IsSessionOk() override;
  bool IsFlowExitRequested() override;
  // As the event scene binds its view.
  bool BindSceneView(CSceneView* view) override { return m_views.BindSceneView(view); }
  void UnbindSceneView() override { m_views.UnbindSceneView(); }

 private:
  CGameEventSceneDriverHost m_views;
};

// The game's devices of the talk: player 1's pad, the screen fade, the
// sound-effect and voice players, the game flags, the gallery table and the
// battle's clock and weather. The sound category word has no provider yet:
// the word is kept.
class CGameTalkSceneDevices final : public ITalkSceneDevices {
 public:
  u32 GetPressed() override;
  u32 GetHeld() override;
  void GetStick(f32* x, f32* y) override;
  u32 GetConfirmMapping() override;
  u32 GetFrameModeWord() override;
  bool IsOnline() override;
  bool IsFadeRunning() override;
  void StartFade(bool out, u32 colour, f32 seconds, bool layer7) override;
  void SetFadeColour(u32 colour) override;
  u32 PlaySound(u32 id) override;
  void StopSound(u32 handle) override;
  void StopAllSounds() override;
  void FadeOutSounds(u32 frames) override;
  void SetSoundCategory(u32 word) override { m_category = word; }
  u32 PlayLoopSound(u32 id) override;
  void StopLoopSound(u32 handle, u32 frames) override;
  bool IsVoicePlaying() override;
  void CancelVoice() override;
  void StopVoice(f32 milliseconds) override;
  ITalkVoicePlayer* GetVoicePlayer() override { return GetGameTalkVoicePlayer(); }
  void Vibrate(u32 motor, u32 frames, f32 strength) override;
  bool GetGameFlag(u32 flag) override;
  void SetGameFlag(u32 flag) override;
  i32 GetGalleryIndex(u32 talk) override;
  f32 GetTimeOfDay() override;
  u32 GetWeather() override;
  void LoadSoundBank() override;
  void ReleaseSoundBank() override;
  u32 GetTalkKind(u32 talk) override;

  static constexpr u32 kTalkSoundBank = 19;

 private:
  u32 m_category = 1;
};
