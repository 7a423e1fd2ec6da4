#pragma once
// The event-scene flow state's road through CEventScene: Enter, Load on the
// scene-loader thread, one Update a frame (intro movie hold, skip, step
// time, Run, the end of the event), leaving the scene once and Leave. The
// state's class calls it; its tests share it.
#include "game/event/event_services.h"
#include "game/data/flow_state_ids.h"
#include "game/event/scene/scene_online.h"
#include "platform/types.h"

class CSceneView;

// What the driver needs of the game around the scene.
class IEventSceneDriverHost {
 public:
  virtual bool IsGameFlagSet(u32 flag) = 0;
  virtual void SetGameFlag(u32 flag) = 0;
  // The skip button newly pressed on player 1's pad.
  virtual bool IsSkipPressed() = 0;
  virtual bool IsFlowExitRequested() = 0;
  virtual void PlaySkipSound() = 0;
  virtual void ApplyFlowRequest(const EventFlowRequest& request) = 0;
  // The music's volume, reached over `fadeMs`; and stopping it.
  virtual void SetMusicLevel(f32 level, u32 fadeMs) = 0;
  virtual void StopMusic(u32 fadeMs) = 0;
  virtual void UnlockAchievement(u32 id) = 0;
  // The resource manager's scene objects name the event's view; false fails
  // the Load. Unbind lets go of them again (once the scene is left).
  [[nodiscard]] virtual bool BindSceneView(CSceneView* view) = 0;
  virtual void UnbindSceneView() = 0;

 protected:
  ~IEventSceneDriverHost() = default;
};

// The game's host: the game flags, player 1's Start button, the flow
// requests and achievements through g_EventServices, sound effect 2, the
// game's music player.
class CGameEventSceneDriverHost final : public IEventSceneDriverHost {
 public:
  static constexpr u32 kSkipButton = 0x800;
  static constexpr u32 kSkipSound = 2;

  bool IsGameFlagSet(u32 flag) override;
  void SetGameFlag(u32 flag) override;
  bool IsSkipPressed() override;
  bool IsFlowExitRequested() override;
  void PlaySkipSound() override;
  void ApplyFlowRequest(const EventFlowRequest& request) override;
  void SetMusicLevel(f32 level, u32 fadeMs) override;
  void StopMusic(u32 fadeMs) override;
  void UnlockAchievement(u32 id) override;
  // The scene load of a scene outside a battle: its stage none (131).
  static constexpr u32 kSceneLoadKind = 131;

  // Binds the view when the resource manager has a scene set up; without
  // one starts a scene load on the view (false when it cannot start).
  // Unbind releases the load it started, else clears the objects it bound.
  bool BindSceneView(CSceneView* view) override;
  void UnbindSceneView() override;
  bool StartedSceneLoad() const { return m_sceneLoadStarted; }

 private:
  bool m_boundView = false;
  bool m_sceneLoadStarted = false;
};

class CEventScene;
class IEventMusicPlayer;

class CEventSceneDriver {
 public:
  static constexpr u32 kSeenFlagBase = 307;
  static constexpr i32 kLastStoryEvent = 34;
  // The field's flow states an event can be entered from.
  static constexpr u32 kFieldStates[2] = {eSTATE_FIELD, eSTATE_BACKGROUND_WAIT};
  // Coming back to the gallery menu restores the music's volume at Leave too.
  static constexpr f32 kEventMusicLevel = 0.7f;
  static constexpr u32 kMusicLevelFadeMs = 1000;
  static constexpr u32 kMusicStopMs = 500;

  // The achievement that watching a story event unlocks; -1 for none.
  [[nodiscard]] static i32 EventAchievement(i32 event);
  // The step a scene runs with: the nominal frame time for its first two
  // frames and for a measured time within 0.0011920929 s of it, else the
  // measured time.
  [[nodiscard]] static f32 SceneStepTime(f32 measured, i32 sceneFrame, f32 nominal);

  // The scene it makes plays music on `music` (the game's is
  // GetGameMusicPlayer, passed by the composition root); null plays none.
  CEventSceneDriver(IEventSceneDriverHost* host, IEventMusicPlayer* music) : m_host(host), m_music(music) {}

  // False when the event number is out of range: the state leaves at once.
  // Otherwise the screen fades in over 1 s (it is black after Load), the
  // event's gallery record sets its game flag and may stop the music, the
  // music goes to 0.7 and the event render set-up takes the scene's lights
  // (until Leave). After Load of the same event (the program's order)
  // nothing is reset.
  // Online with `synced` above 0 the screen fades out over 0.25 s, the peer
  // hears of the start (notice 3 with the event) and the scene waits for it.
  [[nodiscard]] bool Enter(i32 event, u32 previousState, u32 synced = 0);
  // False when the scene cannot be made or its files cannot be loaded. The
  // first form follows Enter; the second starts the road itself.
  [[nodiscard]] bool Load(i32 event);
  [[nodiscard]] bool Load(i32 event, u32 previousState);
  void Update(f32 measuredStep);
  // Whether the frame draws the scene (3-D / 2-D).
  [[nodiscard]] bool ShouldDraw() const;
  [[nodiscard]] bool ShouldDraw2D() const;
  // The scene's 3-D and 2-D parts while ShouldDraw / ShouldDraw2D.
  void Draw();
  void Draw2D();
  // Leaves the scene if not yet done, records the event as seen, unlocks its
  // achievement and restores the music's volume after the field or 26.
  void Leave();

  bool IsLoaded() const { return m_loaded; }
  bool HasLeftScene() const { return m_leftScene; }
  bool WasSkipped() const { return m_skipped; }
  // Online: the scene waits for its peer's start bit until this is ready.
  const CScenePeerWait& GetPeerWait() const { return m_peerWait; }
  const EventFlowRequest& GetStoredRequest() const { return m_request; }

 private:
  void Begin(i32 event, u32 previousState);
  // The intro movie of a 750 at stamp 0: started black once, the scene held
  // until its first frame shows, it stops or 6 s pass, then a 1-s fade-in.
  void HoldForIntroMovie(CEventScene* scene);
  void LeaveScene();
  [[nodiscard]] bool TakeSkip(i32 event);
  [[nodiscard]] EventFlowRequest EndRequest() const;

  IEventSceneDriverHost* m_host;
  IEventMusicPlayer* m_music;
  i32 m_event = -1;
  bool m_begun = false;
  u32 m_previousState = 0;
  bool m_loaded = false;
  bool m_createdScene = false;
  bool m_startedEvent = false;
  bool m_leftScene = false;
  bool m_boundView = false;
  bool m_seenBefore = false;
  bool m_skipped = false;
  bool m_firstFrame = true;
  bool m_lastRun = false;
  f32 m_introTimeout = 0.0f;
  bool m_introStarted = false;
  CScenePeerWait m_peerWait;
  EventFlowRequest m_request;
};
