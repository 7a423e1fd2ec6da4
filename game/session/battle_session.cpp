#include "game/session/battle_session.h"

#include <cassert>
#include <iterator>
#include <new>

#include "engine/collision/collision_bodies.h"
#include "game/battle/character_spatial_index.h"
#include "game/battle/projectile.h"
#include "game/battle/state/battle_flags.h"
#include "game/battle/state/battle_state.h"
#include "game/battle/unit_manager.h"
#include "game/data/sequence_flags.h"
#include "game/event/event_director_state.h"
#include "game/event/field/field_event_manager.h"
#include "game/event/field/field_world.h"
#include "game/hud/battle_hud.h"
#include "game/hud/world_icon_layer.h"
#include "game/session/sequence_queue.h"
#include "game/session/states/field_host.h"
#include "game/session/states/in_battle_host.h"
#include "game/session/states/in_battle_state.h"

namespace {

// One session's storage, reused: a battle at a time.
alignas(CBattleSession) unsigned char g_sessionStorage[sizeof(CBattleSession)];
u32 g_sessionSerial = 0;

}  // namespace

std::atomic<CBattleSession*> CBattleSession::s_current{nullptr};

CBattleSession& CBattleSession::Begin(CBattleMain* main) {
  End();
  auto* session = ::new (g_sessionStorage) CBattleSession(main, ++g_sessionSerial);
  s_current.store(session, std::memory_order_release);
  return *session;
}

void CBattleSession::End() {
  CBattleSession* session = s_current.load(std::memory_order_acquire);
  if (!session) return;
  session->ReleaseFieldEvents();
  session->DisconnectWorldIcons(session->m_worldIcons);
  // The battle's unload took down what the lower libraries made for it.
  assert(!session->World() && !session->Ai() && !session->Hud() && !session->Director() && !session->Collision() &&
         "a battle object outlived its session");
  assert(!session->View(0) && !session->View(1) && !session->ActionCamera(0) && !session->ActionCamera(1) &&
         "a battle view or action camera outlived its session");
  assert(!g_pFieldEventManager && !g_pHudWorldIconSource && "a battle event slot outlived its session");
  assert(!g_pUnitManager && !g_pProjectileManager && !g_pCharacterSpatialIndex && !orgl::g_pCollisionWorldHolder &&
         "a battle world part outlived its session");
  s_current.store(nullptr, std::memory_order_release);
  session->~CBattleSession();
}

CBattleSession::~CBattleSession() { assert(!m_fieldEvents && !m_worldIcons); }

CBattleWorld* CBattleSession::World() const { return g_pBattleWorld; }
CAiSystem* CBattleSession::Ai() const { return m_main ? m_main->m_aiRoot : nullptr; }
CBattleHud* CBattleSession::Hud() const { return GetBattleHud(); }
CEventDirectorState* CBattleSession::Director() const { return g_pEventDirector; }
orgl::CCollisionBodyTable* CBattleSession::Collision() const { return orgl::g_pCollisionBodyTable; }
CBattleView* CBattleSession::View(u32 view) const {
  return m_main && view < std::size(m_main->m_views) ? m_main->m_views[view] : nullptr;
}
CActionCamera* CBattleSession::ActionCamera(u32 player) const {
  return m_main && player < std::size(m_main->m_actionCameras) ? m_main->m_actionCameras[player] : nullptr;
}

CFieldEventManager* CBattleSession::MakeFieldEvents(orgl::IMemoryAllocator* heap) {
  assert(!m_fieldEvents && !g_pFieldEventManager && "one field event manager at a time");
  m_fieldEvents = CFieldEventManager::Create(heap, GetGameFieldWorld());
  g_pFieldEventManager = m_fieldEvents;
  return m_fieldEvents;
}

void CBattleSession::ReleaseFieldEvents() {
  if (!m_fieldEvents) return;
  assert(g_pFieldEventManager == m_fieldEvents && "the field event slot is the session's");
  g_pFieldEventManager = nullptr;
  CFieldEventManager::Destroy(m_fieldEvents);
  m_fieldEvents = nullptr;
}

void CBattleSession::ConnectWorldIcons(IHudWorldIconSource* source) {
  assert((!g_pHudWorldIconSource || g_pHudWorldIconSource == m_worldIcons) && "the world icon slot is the session's");
  m_worldIcons = source;
  g_pHudWorldIconSource = source;
}

void CBattleSession::DisconnectWorldIcons(IHudWorldIconSource* source) {
  if (!m_worldIcons || m_worldIcons != source) return;
  assert(g_pHudWorldIconSource == m_worldIcons && "the world icon slot is the session's");
  g_pHudWorldIconSource = nullptr;
  m_worldIcons = nullptr;
}

// ---- the frame

SBattleFrameStep CBattleSession::RunFrame(IInBattleHost& h, const SBattleFrame& frame) {
  const f32 seconds = frame.seconds;
  const bool field = frame.field != nullptr;
  // 1-2: the shader clock, the battle rules' clock at the world's time scale.
  h.AdvanceShaderTime(seconds);
  f32 world = h.WorldTimeScale();
  const u32 mask = GetBattlePauseMask();
  h.AdvanceBattleClock(seconds, world, mask);
  if ((mask & 1) == 0) world = 0.0f;
  const f32 scaled = world * seconds;
  // 3-5: the view (every player's in the field), the cameras, sky and weather.
  if (field) {
    h.UpdatePlayerViews(seconds);
  } else {
    h.UpdateBattleView(seconds);
  }
  h.ApplyCameras();
  h.UpdateSkyAndWeather(seconds);
  // 6: the stage moves between two character passes: the last pass's step
  // jobs end inside the stage frame, before it moves the ground and objects.
  if (const CBattleWorld* w = g_pBattleWorld)
    assert((w->m_flags & kWorldFlagCharacterPassDone) && "stage frame inside a character pass");
  h.UpdateStage(scaled);
  // 7: the events and the AI (the field's own event system), or while a
  // state waits only the delayed event actions.
  if (field) {
    frame.field->UpdatePadMapping();
    frame.field->UpdateViewProfile();
  }
  if (frame.tinyStep) {
    h.RunDelayedEventActions(seconds);
  } else if (field) {
    frame.field->UpdateEventSystemAndAi(scaled);
  } else {
    h.UpdateEventsAndAi(scaled);
  }
  // 8-9: the field events, then the characters.
  h.UpdateFieldEvents(seconds);
  RunCharacterPass(h, scaled, seconds);
  // 10-12: music, the route tables, the collision world's step over the
  // proxies the stage frame brought up to date.
  h.UpdateBattleMusic(frame.factor);
  h.TrackRoutes(scaled);
  h.UpdateLateCharacters();
  // 13: effect views and post effects. The field's view profile may have
  // changed the mode its pad mapping set.
  h.SetupEffectViews(scaled, seconds);
  if (!field) h.SetFramePostEffectMode();
  h.UpdateTimedPostEffects(seconds);
  // 14: the render submission.
  if (field) {
    h.SubmitPlayerViews();
  } else {
    h.SubmitRender();
  }
  // 15: the pop-up menus while paused, else the HUD and the field menu; the
  // in-battle rule closes the field menu of a battle without a menu.
  SBattleGlobals& g = g_BattleGlobals;
  if (g.flags & eBF_PAUSED) {
    if (h.StepPopupMenus(frame.factor)) {
      g.flags &= ~eBF_PAUSED;
      h.RestoreAfterPopup();
    } else {
      h.KeepPopupMapping();
    }
  } else {
    h.UpdateHud(frame.factor);
    if (field || (!(g_SequenceState.flags & kSequenceFlagEventTalk) && !(g.flags & eBF_PAUSED))) {
      h.StepFieldMenu(frame.factor);
    } else {
      h.CloseFieldMenu();
    }
    if (field) h.UpdateFieldHud(seconds);
    h.UpdateSubHud(seconds);
  }
  // 16: nothing is left for the frame's end: the model update system's one
  // parity word flipped with its buffers in the character pass (a second
  // toggle would leave the jobs writing the half the draw reads), and the
  // stage's scene build was waited for before that pass.
  return {mask, scaled};
}

void CBattleSession::RunCharacterPass(IInBattleHost& h, f32 scaled, f32 seconds) {
  // The control flags read only the events, which the pass does not move:
  // taken first, they hold the pads from the pre-update on.
  const bool director = h.DirectorPlaying();
  const bool fieldEvent = h.FieldEventHasEntry();
  const bool playerControl = !director && !h.FieldEventWindowOpen() && !fieldEvent;
  const bool cameraControl = !director && !h.EventHoldsCamera();
  // During an event a stopped world still moves its cameras in real time.
  const f32 cameraStep = (scaled == 0.0f && (director || fieldEvent)) ? seconds : scaled;
  h.UpdateCamerasAndTimers(seconds, cameraStep, playerControl, cameraControl);
  h.UpdateModels(seconds);
  h.SyncPlayerCameras();
  h.UpdateEventCameras(seconds);
  h.UpdateCharacters(seconds, scaled);
  // The world's step jobs run on until the next stage frame waits for them.
  if (const CBattleWorld* w = g_pBattleWorld)
    assert((w->m_flags & kWorldFlagCharacterPassDone) && "character pass left unfinished");
  h.RefreshShadows();
  h.UpdateActionCameras(scaled, seconds);
}
