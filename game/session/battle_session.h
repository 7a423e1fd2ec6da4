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
#include <atomic>

#include "platform/types.h"

class CAiSystem;
class CBattleHud;
class CBattleMain;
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

  // The field event manager, made by state 17's (or 46's) Enter over the
  // game's field world and put in its slot (g_pFieldEventManager);
  // released at the state's Leave and at the latest when the session ends.
  CFieldEventManager* MakeFieldEvents(orgl::IMemoryAllocator* heap);
  void ReleaseFieldEvents();
  // The HUD's world icon source while the loaded battle is connected.
  void ConnectWorldIcons(IHudWorldIconSource* source);
  void DisconnectWorldIcons(IHudWorldIconSource* source);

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
