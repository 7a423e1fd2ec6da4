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
// The session's frame (RunFrame) is the in-battle frame written once, in
// order, over the in-battle host: flow states 17 and 46 call it.
#include <atomic>

#include "platform/types.h"

class CActionCamera;
class CAiSystem;
class CBattleHud;
class CBattleMain;
class CBattleView;
class CBattleWorld;
class CEventDirectorState;
class CFieldEventManager;
class IFieldHost;
class IHudWorldIconSource;
class IInBattleHost;
namespace orgl {
class CCollisionBodyTable;
class IMemoryAllocator;
}  // namespace orgl

// One frame of the battle: the step factor (step time x 60) and seconds,
// the tiny step of a state that waits (only the delayed event actions then
// run in place of the events and the AI), and for the field's frame its host
// (every player's view, its pad mapping and view profile, its own event
// system; the field menu steps without the in-battle rule).
struct SBattleFrame {
  f32 factor = 0.0f;
  f32 seconds = 0.0f;
  bool tinyStep = false;
  IFieldHost* field = nullptr;
};

// The clocks' answer for the frame: the pause mask and the world's step.
struct SBattleFrameStep {
  u32 mask;
  f32 scaled;
};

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
  // pop-up menus. The host answers for absent systems.
  static SBattleFrameStep RunFrame(IInBattleHost& h, const SBattleFrame& frame);
  // The characters' pass of the frame (also run once with a zero step at
  // the start of a battle): cameras and timers, models, the event cameras,
  // the characters' step jobs, shadows and the action cameras.
  static void RunCharacterPass(IInBattleHost& h, f32 scaled, f32 seconds);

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
