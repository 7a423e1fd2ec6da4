/*
 * Keeps one reusable session object and the global slots through which other code finds the
 * running battle's objects. Begin ends any open session, stamps the object with a new serial and
 * publishes it; End releases the field events and icon source, checks that the rest is gone, then
 * withdraws it. The Make calls fill slots and their Release or Free partners empty them, each
 * member mirroring its slot. The world is not freed by End, so FreeWorld has to run first.
 */
#include "game/session/battle_session.h"

#include <cassert>
#include <iterator>
#include <new>

#include "engine/collision/collision_bodies.h"
#include "game/battle/battle_world.h"
#include "game/battle/character_spatial_index.h"
#include "game/battle/projectile.h"
#include "game/battle/state/battle_state.h"
#include "game/battle/unit_manager.h"
#include "game/event/event_director_state.h"
#include "game/event/field/balloon_set.h"
#include "game/event/field/event_director.h"
#include "game/event/field/field_event_manager.h"
#include "game/event/field/field_points.h"
#include "game/event/field/field_world.h"
#include "game/hud/battle_hud.h"
#include "game/hud/world_icon_layer.h"

namespace {

// The program's session object, made on first use and never destroyed.
alignas(CBattleSession) unsigned char g_sessionStorage[sizeof(CBattleSession)];
u32 g_sessionSerial = 0;

}  // namespace

// The release store in Begin pairs with the acquire loads, so a thread that sees the pointer also
// sees the m_main and m_serial written before it.
std::atomic<CBattleSession*> CBattleSession::s_current{nullptr};

CBattleSession& CBattleSession::Program() {
  // The static is a pointer, so no destructor is registered for program exit, and its
  // initialisation runs once even if two threads arrive together.
  static CBattleSession* const session = ::new (g_sessionStorage) CBattleSession();
  return *session;
}

CBattleSession& CBattleSession::Begin(CBattleMain* main) {
  End();
  CBattleSession& session = Program();
  // No constructor runs between sessions, so a member left set by the last battle would carry over
  // into this one.
  assert(!session.m_fieldEvents && !session.m_worldIcons && !session.m_fieldPoints && !session.m_stageMap &&
         !session.m_areaMap && !session.m_world && "a session's objects outlived it");
  session.m_main = main;
  session.m_serial = ++g_sessionSerial;
  s_current.store(&session, std::memory_order_release);
  return session;
}

void CBattleSession::End() {
  CBattleSession* session = s_current.load(std::memory_order_acquire);
  if (!session) return;
  // Goes before the checks: it empties the director, manager and balloon slots that they read.
  session->ReleaseFieldEvents();
  session->DisconnectWorldIcons(session->m_worldIcons);
  // The battle's unload took down what the lower libraries made for it.
  assert(!session->World() && !session->Ai() && !session->Hud() && !session->Director() && !session->Collision() &&
         "a battle object outlived its session");
  // View and ActionCamera answer null without m_main, so this check means something only while
  // m_main is still set.
  assert(!session->View(0) && !session->View(1) && !session->ActionCamera(0) && !session->ActionCamera(1) &&
         "a battle view or action camera outlived its session");
  assert(!g_pFieldEventManager && !g_pBalloonSet && !g_pHudWorldIconSource && "a battle event slot outlived its session");
  assert(!session->m_fieldPoints && !g_pFieldPointList && !session->m_stageMap && !session->m_areaMap &&
         "the battle's field points or maps outlived their session");
  assert(!session->m_world && !g_pUnitManager && !g_pProjectileManager && !g_pCharacterSpatialIndex &&
         !orgl::g_pCollisionWorldHolder && "a battle world part outlived its session");
  s_current.store(nullptr, std::memory_order_release);
  session->m_main = nullptr;
}

CBattleWorld* CBattleSession::World() const { return g_pBattleWorld; }
CAiSystem* CBattleSession::Ai() const { return m_main ? m_main->m_aiRoot : nullptr; }
CBattleHud* CBattleSession::Hud() const { return GetBattleHud(); }
CEventDirectorState* CBattleSession::Director() const { return g_pEventDirector; }
orgl::CCollisionBodyTable* CBattleSession::Collision() const { return orgl::g_pCollisionBodyTable; }
CBattleView* CBattleSession::View(u32 view) const {
  // An index at or past the array's size gives null, as does a missing main object.
  return m_main && view < std::size(m_main->m_views) ? m_main->m_views[view] : nullptr;
}
CActionCamera* CBattleSession::ActionCamera(u32 player) const {
  return m_main && player < std::size(m_main->m_actionCameras) ? m_main->m_actionCameras[player] : nullptr;
}

CFieldEventManager* CBattleSession::MakeFieldEvents(orgl::IMemoryAllocator* heap) {
  assert(!m_fieldEvents && !g_pFieldEventManager && !g_pEventDirector && !g_pBalloonSet &&
         "one field event manager at a time");
  m_fieldEvents = CFieldEventManager::Create(heap, GetGameFieldWorld());
  // A failed Create leaves the member null and the slots untouched, so the call can be made again.
  if (!m_fieldEvents) return nullptr;
  g_pFieldEventManager = m_fieldEvents;
  g_pEventDirector = m_fieldEvents->Director();
  g_pBalloonSet = m_fieldEvents->Balloons();
  return m_fieldEvents;
}

void CBattleSession::ReleaseFieldEvents() {
  if (!m_fieldEvents) return;
  assert(g_pFieldEventManager == m_fieldEvents && g_pEventDirector == m_fieldEvents->Director() &&
         g_pBalloonSet == m_fieldEvents->Balloons() && "the field event slots are the session's");
  // The slots are emptied before Destroy, so the manager's teardown can't reach it through them;
  // FreeWorld does the opposite for Term.
  g_pFieldEventManager = nullptr;
  g_pEventDirector = nullptr;
  g_pBalloonSet = nullptr;
  CFieldEventManager::Destroy(m_fieldEvents);
  m_fieldEvents = nullptr;
}

bool CBattleSession::MakeWorld(const SBattleWorldInit& init) {
  // With a world already present, `init` is ignored.
  if (m_world) return true;
  assert(!g_pBattleWorld && !g_pProjectileManager && !g_pUnitManager && !g_pCharacterSpatialIndex &&
         "the world's slots are the session's");
  CBattleWorld* world = MakeBattleWorld(init.allocator);
  if (!world) return false;
  m_world = world;
  // The set-up already reads the world and its parts through their slots.
  g_pBattleWorld = world;
  g_pProjectileManager = world->m_projectileManager;
  g_pUnitManager = world->m_unitManager;
  g_pCharacterSpatialIndex = world->m_spatialIndex;
  if (world->Init(init)) return true;
  // Runs Term on a world whose Init failed, so Term has to cope with a partial set-up.
  FreeWorld();
  return false;
}

void CBattleSession::FreeWorld() {
  CBattleWorld* world = m_world;
  if (!world) return;
  assert(g_pBattleWorld == world && g_pProjectileManager == world->m_projectileManager &&
         g_pUnitManager == world->m_unitManager && g_pCharacterSpatialIndex == world->m_spatialIndex &&
         "the world's slots are the session's");
  world->Term();  // the units' end forgets characters in the world of the slot
  g_pBattleWorld = nullptr;
  g_pProjectileManager = nullptr;
  g_pUnitManager = nullptr;
  g_pCharacterSpatialIndex = nullptr;
  m_world = nullptr;
  // Freed last, through the local copy, once neither the member nor a slot points to it.
  FreeBattleWorld(world);
}

void CBattleSession::ConnectWorldIcons(IHudWorldIconSource* source) {
  assert((!g_pHudWorldIconSource || g_pHudWorldIconSource == m_worldIcons) && "the world icon slot is the session's");
  m_worldIcons = source;
  g_pHudWorldIconSource = source;
}

void CBattleSession::DisconnectWorldIcons(IHudWorldIconSource* source) {
  // A source that has been replaced is ignored: after connecting A and then B, disconnecting A
  // leaves B in place.
  if (!m_worldIcons || m_worldIcons != source) return;
  assert(g_pHudWorldIconSource == m_worldIcons && "the world icon slot is the session's");
  g_pHudWorldIconSource = nullptr;
  m_worldIcons = nullptr;
}
