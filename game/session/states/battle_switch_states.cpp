/*
 * Runs a character swap or a clock change as a short state on top of the battle. Enter asks the
 * host to start the change, Update kicks the loads and polls the host until the state may pop, and
 * Leave fades out in zero time. The host and the UI hooks are fetched from the global service
 * tables at each use and may be null. In the leader switch and the officer change the loads are
 * kicked before readiness is asked, so a model that a kick completes counts in the same update.
 */
#include "game/session/states/battle_switch_states.h"

#include <algorithm>

#include "game/session/flow_services.h"
#include "game/session/flow_state_manager.h"
#include "game/session/frame_services.h"
#include "game/session/states/battle_switch_host.h"
#include "game/battle/state/battle_flags.h"
#include "game/battle/state/battle_state.h"

namespace {

// Exclusive limit: 69 is the last id passed on to the host, 70 is refused.
constexpr u32 kSwitchCharaLimit = 70;

void SwitchFadeIn(f32 seconds) {
  if (IFlowUiHooks* ui = g_FrameServices.ui) ui->FadeIn(seconds);
}
void SwitchFadeOut(f32 seconds) {
  if (IFlowUiHooks* ui = g_FrameServices.ui) ui->FadeOut(seconds);
}

}  // namespace

// ---- shared ------------------------------------------------------------------------

CBattleSwitchStateBase::CBattleSwitchStateBase() {
  if (IFlowLoadScreen* loadScreen = g_FlowServices.loadScreen) loadScreen->ResetLoadingIndicator();
}

IBattleSwitchHost* CBattleSwitchStateBase::Host() { return g_FlowServices.battleSwitch; }

void CBattleSwitchStateBase::Draw2D() {
  IFlowUiHooks* ui = g_FrameServices.ui;
  if (ui && ui->HasLoadingIndicator()) ui->RenderLoadingIndicator(kIndicatorLayer);
}

// The indicator steps even without a host, so the wait still shows movement.
void CBattleSwitchStateBase::KickAndStep(f32 factor) {
  if (IBattleSwitchHost* host = Host()) host->KickLoads();
  if (IFlowUiHooks* ui = g_FrameServices.ui) ui->StepLoadingIndicator(factor);
}

// ---- 19: the leader switch ---------------------------------------------------------

bool CLeaderSwitchState::Enter(u32 p1, u32 p2, u32 p3, u32) {
  m_indicatorVisible = 1;
  m_remaining = static_cast<f32>(p3);
  // Set before the host check, so a state without a host waits for its time alone.
  m_force = kNoForce;
  SwitchFadeIn(0.0f);
  IBattleSwitchHost* host = Host();
  if (!host) return true;
  // The troops catch up with their leaders before any of them is swapped.
  host->ReplaceTroops(p1 == 0);
  SBattleGlobals& g = g_BattleGlobals;
  switch (p1) {
    case 0: {
      // The offer goes down before the host is asked and the done flag goes up after its calls,
      // even when the spawn failed.
      g.flags &= ~u64{eBF_SWITCH_OFFER};
      u32 force = host->SwitchTargetForce();
      host->DespawnInactiveTroops();
      // A leader that cannot be spawned is not waited for.
      if (force < kNoForce && !host->ForceHasCharacter(force) && !host->SpawnForceLeader(force)) force = kNoForce;
      g.flags |= eBF_SWITCH_DONE;
      m_force = force;
      break;
    }
    case 1:
    case 2:
      // A character id from a menu or a save indexes the person tables.
      if (p2 < kSwitchCharaLimit) m_force = host->ChangePlayerCharacter(p2, p1 == 2);
      break;
    default:
      break;
  }
  // A force the battle does not have waits for nothing but the time.
  if (m_force > kNoForce) m_force = kNoForce;
  return true;
}

void CLeaderSwitchState::Leave() { SwitchFadeOut(0.0f); }

void CLeaderSwitchState::Update(f32 factor) {
  KickAndStep(factor);
  // The time runs while the model loads, so the two waits overlap: with a minimum of 60 frames, a
  // model ready at 40 pops at 60 and one ready at 80 pops at 80.
  m_remaining = std::max(0.0f, m_remaining - factor);
  IBattleSwitchHost* host = Host();
  const bool ready = m_force == kNoForce || (host && host->IsForceLeaderReady(m_force));
  if (!ready) return;
  // With a force to wait for, the indicator goes as soon as its leader is ready, though the time
  // may still be running.
  if (m_force != kNoForce) m_indicatorVisible = 0;
  if (m_remaining <= 0.0f) PopFlowState(0, 0, 0, 0);
}

void CLeaderSwitchState::Draw2D() {
  if (m_indicatorVisible) CBattleSwitchStateBase::Draw2D();
}

// ---- 20: the officer character change ----------------------------------------------

bool COfficerCharaChangeState::Enter(u32 p1, u32, u32, u32) {
  SwitchFadeIn(0.0f);
  m_spawned = 0;
  IBattleSwitchHost* host = Host();
  m_hasOfficer = host && p1 < kSwitchCharaLimit && host->BeginOfficerChange(p1) ? 1 : 0;
  return true;
}

void COfficerCharaChangeState::Leave() { SwitchFadeOut(0.0f); }

void COfficerCharaChangeState::Update(f32 factor) {
  IBattleSwitchHost* host = Host();
  // Without a player officer there is no troop to wait for.
  if (!m_hasOfficer || !host) {
    PopFlowState(0, 0, 0, 0);
    return;
  }
  // Asked again in each update until the host reports success; from then on the flag stops further
  // spawns.
  if (!m_spawned) m_spawned = host->SpawnOfficerTroop() ? 1 : 0;
  KickAndStep(factor);
  if (!host->IsOfficerTroopReady()) return;
  host->BindEscortToOfficer();
  PopFlowState(0, 0, 0, 0);
}

// ---- 21: the time of day ------------------------------------------------------------

bool CTimeOfDayState::Enter(u32 p1, u32, u32, u32) {
  SwitchFadeIn(0.0f);
  if (IBattleSwitchHost* host = Host()) host->SetBattleClock(TimeCodeOf(p1));
  return true;
}

void CTimeOfDayState::Leave() { SwitchFadeOut(0.0f); }

void CTimeOfDayState::Update(f32 factor) {
  IBattleSwitchHost* host = Host();
  // The queue is asked on both sides of the kick, so an update that finishes the last command
  // still counts as busy and the pop comes one update later.
  const bool busyBefore = host && host->HasLoadCommand();
  KickAndStep(factor);
  const bool busyAfter = host && host->HasLoadCommand();
  if (!busyBefore && !busyAfter) PopFlowState(0, 0, 0, 0);
}
