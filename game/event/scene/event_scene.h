#pragma once
// The cinematic event scene: loads an event by number, plays its two event
// scripts on a frame clock (cuts, skip, the closing fade and the end of the
// event) and carries out the script commands on its camera, environment,
// lights, effects and sounds. One exists at a time (CEventScene::Get).
//
// Loading (Setup, Start, BeginLoad, Prepare) runs on the scene-loader
// thread before the first Run; everything else on the main thread. Nothing
// locks: a flow state does not update the scene before its Load returned.
#include <array>
#include <cassert>

#include "engine/core/maths.h"
#include "game/event/scene/event_actor_table.h"
#include "game/event/scene/event_actor_visuals.h"
#include "game/event/scene/event_camera.h"
#include "game/event/scene/event_effect_player.h"
#include "game/event/scene/event_effect_table.h"
#include "game/event/scene/event_file.h"
#include "game/event/scene/event_movie_plane.h"
#include "game/event/scene/event_param_commands.h"
#include "game/event/scene/event_script.h"
#include "game/event/scene/event_sound_table.h"
#include "game/event/scene/event_screen_overlay.h"
#include "game/event/scene/event_stage_loader.h"
#include "game/event/scene/event_view_effects.h"
#include "game/event/scene/scene_motion_bank.h"
#include "game/menu/viewer/event_text_box.h"
#include "game/render/battle_view.h"
#include "game/render/scene_light_set.h"
#include "platform/types.h"

namespace orgl {
class IMemoryAllocator;
}
struct CEnvironmentSet;
class CClusterLightList;
struct S_GALLERY_ENTRY;

// 1 while an event or a talk is started.
extern u32 EventSceneActiveFlag;

// The visual spec of a character resource slot.
struct EventVisualSpec {
  u32 kind = 6;
  u32 model = 1612;
  u32 variant = 12;
  u8 flag = 0;
};

// How the scene sees a scene character id: none, a plain model id, or a
// character with its visual spec. Until the character tables are in, a
// resolver can be installed (SetCharaResolver); without one every id but
// 65535 is a plain model id.
struct EventResolvedChara {
  enum Kind : u32 { kNone, kModel, kCharacter };
  Kind kind = kNone;
  u16 id = 0xFFFF;
  EventVisualSpec spec;
};
using EventCharaResolver = EventResolvedChara (*)(u16 id, u16 variant, u32 fromField);

// The scene's 3-D pass over `view`, presented: the model update synced,
// the view's passes set up and the current battle camera drawn with
// `passMask`. Nothing without a scene root, renderer or view.
void DrawEventSceneView(CBattleView* view, u32 passMask);

class CEventScene final : public IEventScriptScene,
                          public IEventLookTarget,
                          public IEventSoundHost,
                          public IEventMusicHost,
                          public IEventEffectHost {
 public:
  static constexpr i32 kNoEvent = 35;
  static constexpr u16 kNoStage = 131;
  static constexpr u16 kFreeSlot = 0xFFFF;
  static constexpr u32 kResourceSlots = 64;
  static constexpr u32 kMaxCuts = 64;
  static constexpr i32 kNoCut = 0x7FFFFFFF;
  static constexpr u32 kEnvironmentPresetBase = 10640;
  static constexpr u32 kEnvironmentTextureA = 10610;
  static constexpr u32 kEnvironmentTextureB = 10620;
  static constexpr f32 kClosingFadeSeconds = 2.0f;
  static constexpr f32 kSkipFadeSeconds = 0.5f;
  enum State : u32 { kLoaded = 0, kLoadBegun = 1, kRunning = 2, kStopped = 4, kIdle = 5 };

  struct Request {
    i32 eventNumber = kNoEvent;
    u32 fromField = 0;
    u32 requestWord = 0;
    u8 keepLoading = 0;
    u8 noPreload = 0;
    u32 useMainHeap = 0;
  };
  struct MovieRequest {
    i32 movie = -1;
    f32 x = 0.0f;
    f32 y = 0.0f;
  };

  // The event's scene record of the gallery (stage variant, game flag,
  // music stop); null when the table holds none.
  [[nodiscard]] static const S_GALLERY_ENTRY* GalleryRecord(i32 event);

  // The singleton: true when it exists or was made from `allocator`. Its
  // music commands play on `music` (the game's is GetGameMusicPlayer, passed
  // by the scene's owner); null plays none.
  [[nodiscard]] static bool Create(orgl::IMemoryAllocator* allocator, IEventMusicPlayer* music);
  static void Destroy();
  static CEventScene* Get();

  CEventScene();
  ~CEventScene() override;
  CEventScene(const CEventScene&) = delete;
  CEventScene& operator=(const CEventScene&) = delete;

  // Loading.
  void Setup(i32 event, u32 fromField, u32 requestWord, u32 ignored, u32 useMainHeap, u32 noPreload);
  void PreloadRequest();
  [[nodiscard]] bool Start(i32 event);
  [[nodiscard]] bool BeginLoad();
  [[nodiscard]] bool Prepare();
  void Reset(u32 arg);

  // The movie state's mode: the movie's event script against the movie
  // clock (position in microseconds of the movie player), 30 frames a second.
  [[nodiscard]] bool LoadMovieScript(i32 script);
  [[nodiscard]] bool PrepareMovieScript();
  [[nodiscard]] bool RunMovieScript(u64 moviePosition);
  void StopMovieScript();
  void UnloadMovieScript(bool reset);

  // One frame of a running event; false once it has ended.
  [[nodiscard]] bool Run(f32 step);
  void RequestSkip();
  // The 3-D part of a running event's frame: the scene view through the
  // scene root's view passes, then the picture through the post effects to
  // the screen (nothing without a root or renderer).
  void Draw();
  // The 2-D part of a running event's frame: the movie plane while it
  // plays, the captions at the scene's time, the screen overlay.
  void Draw2D();
  void SetSkip() { skipState = 1; }
  void Stop();
  void Unload(bool reset);

  // Script operations.
  void AddCut(i32 frame);
  [[nodiscard]] bool AddResource(u16 id, u16 variant);
  [[nodiscard]] bool AddStage(u16 id);
  void SetFrame(i32 frame, i32 cutFrame);
  // The clock to `frame`; with the bank's camera motion the camera plays it
  // from there and the view follows; the actors whose timers do not run hide
  // with their descendants.
  void JumpToFrame(u32 motion, i32 frame, u32 flags);
  void SetOrigin(f32 x, f32 y, f32 z, f32 yawDegrees);
  void AddLight(i32 id, i32 endFrame, const orgl::S_FLOAT_VECTOR4& position, const orgl::S_FLOAT_VECTOR4& colour,
                const orgl::S_FLOAT_VECTOR4& vector);
  void SetLightParam(i32 id, u32 fieldCode, const orgl::S_FLOAT_VECTOR4& value);
  void SelectEnvironment(u16 n) { m_environment.Select(n); }
  [[nodiscard]] bool IsEnvironmentCached(u16 n) const { return m_environment.Contains(n); }
  void LoadEnvironment(u16 n, const f32* block) { m_environment.Store(n, block); }
  void SetStepOverride(f32 seconds);
  void SetActiveFlag(u32 value);
  void SetCameraNear(f32 v) { m_camera.SetNear(v); }
  void SetCameraFar(f32 v) { m_camera.SetFar(v); }
  void SetCameraScale(f32 v) { m_camera.SetScale(v); }
  // The shared weathering parameter's blend setting; nothing without one.
  void SetWeatheringParams(f32 index, f32 weight);
  [[nodiscard]] bool RequestResource(u16 charaId, u16 variant, u32 actor);
  void ReleaseActor(u32 actor) { m_actors.RemoveActor(actor); }
  void SwitchStage(u32 id) { m_stageLoader.SwitchStage(id); }
  // Motion `motion` of the bank on the actor from its start (nothing without
  // the motion); an index of 512 and above means actor 0.
  void PlayActorMotion(u32 actor, u32 motion);
  // Stage objects in state 2 run their state step again; not in a field event.
  void RetriggerObjects();
  // The flag word of the battle main object's stage (nothing without one).
  static void SetBattleStageFlag(u32 value);
  void SetCharaResolver(EventCharaResolver resolver) { m_resolver = resolver; }

  // Extra resources of a character the field keeps (from the field's event
  // states): the effect-bank and stage-data ids of the parts its model-info
  // entry names, each list at most kExtraIds, no id twice.
  static constexpr u32 kExtraIds = 32;
  void CollectExtraResources(const EventVisualSpec& spec);
  // Lets go of both lists.
  void ReleaseExtraResources();
  u32 GetExtraEffectCount() const { return m_extraEffectCount; }
  u16 GetExtraEffectId(u32 i) const { return m_extraEffectIds[i]; }
  u32 GetExtraStageDataCount() const { return m_extraStageDataCount; }
  u16 GetExtraStageDataId(u32 i) const { return m_extraStageDataIds[i]; }
  // Bit i: resource slot i was requested by Start and is released by Unload.
  u64 GetLoadedMask() const { return m_loadedMask; }
  // Start made the figure-plane manager (Unload destroys it).
  bool MadeFigurePlanes() const { return m_figurePlanesCreated != 0; }

  // The scene view: made by Prepare, pointed at the environment cache's
  // current block by Reset, let go of it and terminated by Stop.
  CBattleView& GetView() { return m_view; }
  bool IsViewReady() const { return m_viewReady != 0; }
  // What the event render set-up registers for the frame's light list: the
  // singleton's live lights appended to `list`.
  static void AppendLightsCallback(CClusterLightList* list, u64 argument);
  // The light set's entries as the frame's light records (what the callback
  // appends).
  const CLocalLightList& BuildLightRecords();

  // IEventScriptScene
  [[nodiscard]] bool RunCommand(CEventScriptContext& context, EventScriptPass pass,
                                const EventScriptCall& call) override;
  void ApplyMusicRequest(CEventScriptContext& context) override;
  // IEventLookTarget
  f32* GetEnvironmentBlock() override { return m_environment.Current(); }
  EventCameraParams* GetCameraParams() override { return &m_camera.Stored(); }
  // The last camera motion's parameters back, and the view synced to them.
  void ResetCamera() override;
  void ApplyEnvironmentPreset(f32 hour) override { m_environment.ApplyPreset(hour, m_environmentSet); }
  // IEventSoundHost
  u32 GetSkipState() override { return skipState; }
  u32 GetFramesPerSecond() override { return Rate(); }
  // False without the actor or the bone.
  bool GetActorBonePosition(i32 actor, u32 bone, orgl::S_FLOAT_VECTOR4* out) override;
  bool GetCameraEyeTarget(orgl::S_FLOAT_VECTOR4* eye, orgl::S_FLOAT_VECTOR4* target) override;
  // IEventMusicHost
  bool IsMusicReady() override { return m_musicReady != 0; }
  void WaitForMusic(u32 channel) override;
  // IEventEffectHost
  bool ActorExists(i32 actor) override { return actor >= 0 && m_actors.HasActor(static_cast<u32>(actor)); }
  bool IsActorVisible(i32 actor) override { return ActorExists(actor) && m_actors.IsVisible(static_cast<u32>(actor)); }
  // False without the actor or the bone.
  bool GetActorBoneMatrix(i32 actor, u32 bone, orgl::S_FLOAT_MATRIX44* out) override;
  bool IsSkipping() override { return skipState != 0; }
  const orgl::S_FLOAT_VECTOR4& GetSceneOrigin() override { return m_origin; }
  f32 GetSceneYaw() override { return m_originRotation.y; }
  // The effect manager the effect table plays through (null: none plays).
  void SetEffectPlayer(IEventEffectPlayer* player) { m_effects.SetPlayer(player); }
  // The music player the music commands play through (null: none plays).
  void SetMusicPlayer(IEventMusicPlayer* player) { m_musicPlayer = player; }
  // The effects and post effects the scene view is handed to (null: none).
  void SetViewEffects(IEventViewEffects* effects) { m_viewEffects = effects; }
  // Before the first frame (the flow state's Enter, on the main thread):
  // the post-effect requests of what ran before are cleared and the
  // prepared view goes to the effects; nothing before Prepare.
  void HandViewToEffects();

  // State, for the flow states and tests.
  u32 GetState() const { return m_state; }
  i32 GetCurrentEvent() const { return m_currentEvent; }  // kNoEvent: none
  const Request& GetRequest() const { return m_request; }
  bool HasEnded() const { return m_ended != 0; }
  bool IsPrepared() const { return m_prepared != 0; }
  f32 GetTime() const { return m_time; }
  f32 GetSpeed() const { return m_speed; }
  void SetSpeed(f32 speed) { m_speed = speed; }
  i32 GetCutIndex() const { return m_cutIndex; }
  i32 GetCut(u32 i) const { return m_cutFrames[i]; }
  u16 GetResourceId(u32 slot) const { return m_resourceIds[slot]; }
  u32 GetResourceKind(u32 slot) const { return m_resourceKinds[slot]; }
  const EventVisualSpec& GetResourceSpec(u32 slot) const { return m_resourceSpecs[slot]; }
  u16 GetStageId(u32 i) const { return m_stageIds[i]; }
  const orgl::S_FLOAT_VECTOR4& GetOrigin() const { return m_origin; }
  const orgl::S_FLOAT_VECTOR4& GetOriginRotation() const { return m_originRotation; }
  bool IsContextActive(u32 i) const { return m_activeContexts[i] != nullptr; }
  CEventScriptContext& GetContext(u32 i) { return m_contexts[i]; }
  CEventCamera& GetCamera() { return m_camera; }
  CEventEnvironmentCache& GetEnvironment() { return m_environment; }
  CEventLightList& GetLights() { return m_lights; }
  // What the scene's render callback hands to the frame's light list.
  const CSceneLightSet& GetLightSet() const { return m_lightSet; }
  CEventSoundTable& GetSounds() { return m_sounds; }
  CEventEffectTable& GetEffects() { return m_effects; }
  // The model side the actors are built and posed through (null: no actor
  // can be made). Clears the table; set before Start.
  void SetActorVisuals(IEventActorVisuals* visuals) { m_actors.Init(visuals); }
  CEventActorTable& GetActors() { return m_actors; }
  CEnvironmentSet* GetEnvironmentSet() const { return m_environmentSet; }
  CEventStageLoader& GetStageLoader() { return m_stageLoader; }
  CSceneMotionBank& GetMotionBank() { return m_motions; }
  const CEventScreenOverlay& GetOverlay() const { return m_overlay; }
  // The scene's three text boxes, which the HUD draws and reveals; made
  // and ended with the scene.
  static constexpr u32 kTextBoxes = 3;
  [[nodiscard]] CEventTextBox& TextBox(u32 n) {
    assert(n < kTextBoxes && "the scene has three text boxes");
    return m_textBoxes[n];
  }
  // How the stage loader builds stages of its own (null: the game's road).
  void SetStageBuilder(IEventStageBuilder* builder) { m_stageLoader.SetBuilder(builder); }
  u32 GetStageReady() const { return m_stageReady; }
  u32 GetNeedsMoviePlane() const { return m_needsMoviePlane; }
  u32 GetIntroMoviePending() const { return m_introMoviePending; }
  // The movie plane (Prepare makes it when a 750 asked for one): starts the
  // movie when the plane exists; Resume starts the intro's pending movie.
  void PlayMoviePlane(i32 movie, f32 x, f32 y);
  void ResumeMoviePlane() { PlayMoviePlane(m_pendingMovie.movie, m_pendingMovie.x, m_pendingMovie.y); }
  // One step of the plane while it plays (the intro's hold).
  void UpdateMoviePlane(f32 step);
  bool IsMoviePlaying() const { return m_moviePlaying != 0; }
  bool HasMoviePlane() const { return m_moviePlane != nullptr; }
  // The movie player's position in microseconds; 0 without a plane.
  u64 GetMoviePosition() const { return m_moviePlane ? m_moviePlane->GetPosition() : 0; }
  // The plane Prepare uses instead of making the game's (tests; null: the game's).
  void SetMoviePlane(IEventMoviePlane* plane) { m_givenMoviePlane = plane; }
  void ClearIntroMovie() { m_introMoviePending = 0; }
  const MovieRequest& GetPendingMovie() const { return m_pendingMovie; }
  bool IsMusicWaiting() const { return m_musicWait != 0; }
  u32 GetMusicChannel() const { return m_musicChannel; }
  bool IsStepOverridePending() const { return m_stepOverridePending != 0; }

 private:
  u32 Rate() const;
  i32 FrameOfTime() const;
  bool Advance(f32 step);
  bool StepClock(f32 step);
  bool IsPlaying();
  void RunScripts();
  void CacheEnvironment(u16 n);
  // The camera's scale value to the view, and the view's cameras synced.
  void SyncViewWithCamera();
  // Start's requests of the resource slots and Unload's releases.
  void RequestResources();
  void ReleaseResources();
  // The event's stages through the loader (Prepare).
  void LoadStage();
  void CreateMoviePlane();
  void ReleaseMoviePlane();
  // The bank's motion, numbers past its count taken modulo 100.
  [[nodiscard]] const SMotionHolder* BankMotion(u32 motion);
  // A script's motion number into the bank's catalogue (past it: nothing).
  void RegisterMotion(u16 motion, i32 stamp);
  [[nodiscard]] orgl::IMemoryAllocator* ChooseHeap() const;
  [[nodiscard]] bool LoadEventFile(i32 number);
  void AttachScripts();
  void FreeEventFile();
  [[nodiscard]] EventResolvedChara Resolve(u16 id, u16 variant) const;
  [[nodiscard]] bool RunActorCommand(EventScriptPass pass, const EventScriptCall& call);
  // Commands 80 and 270 (check form): an effect in a slot.
  [[nodiscard]] bool RequestEffect(const EventScriptCall& call, bool onActor);
  [[nodiscard]] bool RunSetupCommand(CEventScriptContext& context, EventScriptPass pass, const EventScriptCall& call);
  [[nodiscard]] bool RunFadeCommand(EventScriptPass pass, const EventScriptCall& call);

  orgl::IMemoryAllocator* m_allocator = nullptr;
  Request m_request;
  orgl::IMemoryAllocator* m_heap = nullptr;
  u32 m_state = kIdle;
  i32 m_currentEvent = kNoEvent;
  i32 m_startedEvent = kNoEvent;
  std::array<u16, kResourceSlots> m_resourceIds;
  std::array<u32, kResourceSlots> m_resourceKinds{};
  std::array<EventVisualSpec, kResourceSlots> m_resourceSpecs{};
  u16 m_stageIds[2] = {kNoStage, kNoStage};
  u8* m_eventFile = nullptr;
  u32 m_eventFileSize = 0;
  CEventScriptBlock m_scriptBlocks[EventFileView::kMaxScripts];
  u32 m_ended = 0;
  f32 m_time = 0.0f;
  f32 m_speed = 1.0f;
  i32 m_cutIndex = 0;
  std::array<i32, kMaxCuts> m_cutFrames;
  orgl::S_FLOAT_VECTOR4 m_origin{0.0f, 0.0f, 0.0f, 1.0f};
  orgl::S_FLOAT_VECTOR4 m_originRotation{0.0f, 0.0f, 0.0f, 1.0f};
  CEnvironmentSet* m_environmentSet = nullptr;
  CEventCamera m_camera;
  CEventScriptContext* m_activeContexts[EventFileView::kMaxScripts] = {};
  CEventScriptContext m_contexts[EventFileView::kMaxScripts];
  CEventEffectTable m_effects;
  CEventActorTable m_actors;
  CEventSoundTable m_sounds;
  CEventEnvironmentCache m_environment;
  CEventLightList m_lights;
  CSceneLightSet m_lightSet;
  CEventStageLoader m_stageLoader;
  CSceneMotionBank m_motions;
  CEventScreenOverlay m_overlay;
  CEventTextBox m_textBoxes[kTextBoxes];
  CBattleView m_view;
  u32 m_viewReady = 0;
  CLocalLightList m_lightRecords;
  u64 m_loadedMask = 0;
  IEventMoviePlane* m_moviePlane = nullptr;
  IEventMoviePlane* m_givenMoviePlane = nullptr;
  void* m_moviePlaneMemory = nullptr;
  orgl::IMemoryAllocator* m_moviePlaneHeap = nullptr;
  u32 m_moviePlayerCreated = 0;
  u32 m_figurePlanesCreated = 0;
  u32 m_moviePlaying = 0;
  std::array<u16, kExtraIds> m_extraEffectIds{};
  u32 m_extraEffectCount = 0;
  std::array<u16, kExtraIds> m_extraStageDataIds{};
  u32 m_extraStageDataCount = 0;
  orgl::S_FLOAT_VECTOR4 m_lightDirection{0.0f, 0.0f, 0.0f, 1.0f};
  u32 m_musicReady = 0;
  u32 m_stepOverridePending = 0;
  f32 m_stepOverride = 0.0f;
  u32 m_prepared = 0;
  u32 m_musicWait = 0;
  u32 m_musicChannel = 0;
  u32 m_needsMoviePlane = 0;
  u32 m_introMoviePending = 0;
  MovieRequest m_pendingMovie;
  u32 m_stageReady = 1;
  u32 m_firstMovieFrame = 0;
  EventCharaResolver m_resolver = nullptr;
  IEventMusicPlayer* m_musicPlayer = nullptr;
  IEventViewEffects* m_viewEffects = GetGameEventViewEffects();
  // What Create installs: the game's character models and effect manager.
  CEventActorVisuals m_gameVisuals{nullptr};
  CEventEffectPlayer m_gameEffects{nullptr, &m_actors};
};

// CEventScene::Create with the main heap.
[[nodiscard]] bool CreateEventScene(IEventMusicPlayer* music);
void DestroyEventScene();
