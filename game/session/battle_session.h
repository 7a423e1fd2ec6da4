#pragma once
// What lives for one battle (or one field: an exploration runs on the same
// objects): the battle main object's loaded contents, the world, the AI
// system, the HUD, the field event manager and its director, the views and
// action cameras and the collision world. The battle road begins a session
// when it starts the load (on the loader thread); the battle's unload ends
// it (on the main thread, or on the background reader when the field's
// teardown job unloads). Lower libraries keep reading their g_p... slots;
// the battle-lifetime ones are set and cleared through the session, and a
// session ends only once every one of them is empty again.
//
// The session's frame (RunFrame) is the in-battle frame (its order written
// once, battle_frame_order.h) over the session's own steps: flow states 17
// and 46 run it through their host.
#include <atomic>

#include "game/session/states/in_battle_host.h"
#include "platform/types.h"

class CActionCamera;
class CAiSystem;
class CBattleHud;
class CBattleMain;
class CBattleView;
class CBattleWorld;
class CEventDirectorState;
class CFieldEventManager;
class IHudWorldIconSource;
namespace orgl {
class CCollisionBodyTable;
class IMemoryAllocator;
}  // namespace orgl

class CBattleSession {
 public:
  // A fresh session over the boot-made battle main object (null in a
  // program without one). One at a time: a session left open by a load
  // that was never unloaded is ended first.
  static CBattleSession& Begin(CBattleMain* main);
  // Releases what the session owns and clears the slots it set; asserts
  // that every battle-lifetime slot is empty. Nothing without a session.
  static void End();
  [[nodiscard]] static CBattleSession* Current() { return s_current.load(std::memory_order_acquire); }
  // Sessions begun since the program started (the first is 1).
  [[nodiscard]] u32 Serial() const { return m_serial; }

  // ---- what the session holds
  [[nodiscard]] CBattleMain* Main() const { return m_main; }
  [[nodiscard]] CBattleWorld* World() const;
  [[nodiscard]] CAiSystem* Ai() const;
  [[nodiscard]] CBattleHud* Hud() const;
  [[nodiscard]] CEventDirectorState* Director() const;
  [[nodiscard]] orgl::CCollisionBodyTable* Collision() const;
  [[nodiscard]] CFieldEventManager* FieldEvents() const { return m_fieldEvents; }
  // The battle views (0-1: the second only with a second player) and both
  // players' action cameras, in the battle main object from the state's
  // Enter (the views) and the load (the cameras) to the unload.
  [[nodiscard]] CBattleView* View(u32 view) const;
  [[nodiscard]] CActionCamera* ActionCamera(u32 player) const;

  // The field event manager, made by state 17's (or 46's) Enter over the
  // game's field world and put in its slot (g_pFieldEventManager);
  // released at the state's Leave and at the latest when the session ends.
  CFieldEventManager* MakeFieldEvents(orgl::IMemoryAllocator* heap);
  void ReleaseFieldEvents();
  // The HUD's world icon source while the loaded battle is connected.
  void ConnectWorldIcons(IHudWorldIconSource* source);
  void DisconnectWorldIcons(IHudWorldIconSource* source);

  // ---- the frame
  // The in-battle frame in order: the clocks, the view and cameras, the sky,
  // the stage between two character passes, the events and the AI, the
  // field events, the character pass, music, routes, the collision step,
  // effects and post effects, the render submission and the HUD or the
  // pop-up menus.
  SBattleFrameStep RunFrame(const SBattleFrame& frame);
  // The characters' pass of the frame (also run once with a zero step at
  // the start of a battle): cameras and timers, models, the event cameras,
  // the characters' step jobs, shadows and the action cameras.
  void RunCharacterPass(f32 scaled, f32 seconds);
  // The world a cutscene films (flow state 36), stepped by `step`.
  void RunFilmedWorld(f32 step);

  // ---- the frame's steps, in its order (battle_session_frame.cpp). Each
  // reaches its provider while that exists and answers as a battle without
  // it while it does not.
  // The global shared shader holder's time vector advanced by `seconds`.
  void AdvanceShaderTime(f32 seconds);
  [[nodiscard]] f32 WorldTimeScale() const;
  // Unit state counts flushed, battle clock and rules advanced.
  void AdvanceBattleClock(f32 seconds, f32 worldScale, u32 mask);
  // The battle's view 0 alone; the field's frame processes every player's.
  void UpdateBattleView(f32 seconds);
  void UpdatePlayerViews(f32 seconds);
  void ApplyCameras();
  // The battle main object's hour of day and weather band (a new band
  // blending in over `seconds`), then the world's sky parameters.
  void UpdateSkyAndWeather(f32 seconds);
  void UpdateStage(f32 scaled);
  void UpdateEventsAndAi(f32 scaled);
  // The tiny step's event work: what runs while battle events are held.
  void RunDelayedEventActions(f32 seconds);
  void UpdateFieldEvents(f32 seconds);
  void UpdateBattleMusic(f32 factor);
  void TrackRoutes(f32 scaled);
  void UpdateLateCharacters();
  void SetupEffectViews(f32 scaled, f32 seconds);
  // The battle's post-effect mode for the frame (the field sets its own
  // with the pad mapping), then the timed post effects of view 0 stepped by
  // the frame's real time (the gokui blur's fades among them).
  void SetFramePostEffectMode();
  void UpdateTimedPostEffects(f32 seconds);
  void SubmitRender();
  void SubmitPlayerViews();
  // Bit 22's menus: the pop-up stepped; true once closed.
  static bool StepPopupMenus(f32 factor);
  void RestoreAfterPopup();
  void KeepPopupMapping();
  void UpdateHud(f32 factor);
  void StepFieldMenu(f32 factor);
  static void CloseFieldMenu();
  // The battle main object's field HUD (the in-field frame only).
  void UpdateFieldHud(f32 seconds);
  void UpdateSubHud(f32 seconds);

  // ---- the character pass's steps, in its order
  // The world's camera and timer update with the pass's control flags (the
  // combo step of the pass): the pre-update (views' targets, pre-pass,
  // neighbour and ordered passes, the players' pads, which drive their
  // characters only with `playerControl`), then the timers (the players'
  // cameras with `cameraControl`, their views with `playerControl`, the
  // combo, duel and battle timers, pending spawns) with `scaled`. The
  // neighbour jobs, which read the joints, end before the models update.
  void UpdateCamerasAndTimers(f32 seconds, f32 scaled, bool playerControl, bool cameraControl);
  void UpdateModels(f32 seconds);
  [[nodiscard]] static bool DirectorPlaying();
  // The event director is in a phase below 3 while the field event manager
  // holds an event: the camera is not the player's.
  [[nodiscard]] static bool EventHoldsCamera();
  // The field event manager's window and entry (false without one).
  [[nodiscard]] static bool FieldEventWindowOpen();
  [[nodiscard]] static bool FieldEventHasEntry();
  // Each player's camera into its view's camera record.
  void SyncPlayerCameras();
  // The battle's AI root steps (nothing without one).
  void UpdateAiRoot(f32 step);
  void UpdateEventCameras(f32 seconds);
  void UpdateCharacters(f32 seconds, f32 scaled);
  void RefreshShadows();
  void UpdateActionCameras(f32 scaled, f32 seconds);

  CBattleSession(const CBattleSession&) = delete;
  CBattleSession& operator=(const CBattleSession&) = delete;

 private:
  CBattleSession(CBattleMain* main, u32 serial) : m_main(main), m_serial(serial) {}
  ~CBattleSession();

  static std::atomic<CBattleSession*> s_current;

  CBattleMain* m_main;
  u32 m_serial;
  CFieldEventManager* m_fieldEvents = nullptr;
  IHudWorldIconSource* m_worldIcons = nullptr;
};
