// The stationary attacker and the field evader.
#include "game/ai/ai_state_field.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "game/ai/ai_internal.h"
#include "game/ai/ai_services.h"
#include "game/battle/action_tables.h"
#include "game/battle/character.h"
#include "game/battle/character_tables.h"
#include "game/battle/state/battle_state.h"
#include "game/battle/state/officer_record.h"
#include "game/battle/state/troop_record.h"
#include "game/battle/rules/battle_hud_state.h"
#include "game/battle/rules/battle_managers.h"
#include "game/battle/rules/troop_table.h"

namespace {

// Drives two AI characters through the input, targets and action requests they leave for the rest
// of the game. One stands and presses attack at random intervals; the other walks to a
// destination, dashes from an enemy leader or counts toward an idle action. The idle path runs
// from Decide to UpdateIdleTimer and, for an officer with an idle set, on to PlayIdleActionSet,
// which relies on that officer check. AdjustFacing works apart from Decide and moves a
// conversation along by m_greetingPhase.
constexpr f32 kAiFieldPi = 3.1415927f;

// The normalised ground vector from a to b; (0, 0, 1) when degenerate.
orgl::S_FLOAT_VECTOR4 AiFieldToward(const orgl::S_FLOAT_VECTOR4& a, const orgl::S_FLOAT_VECTOR4& b) {
  const f32 x = b.x - a.x, z = b.z - a.z, len = std::sqrt(x * x + z * z);
  // Written as !(len > 0) so that a NaN length takes the fallback too. From (0, 0) to (3, 4) the
  // length is 5 and the result (0.6, 0, 0.8).
  if (!(len > 0.0f)) return {0.0f, 0.0f, 1.0f, 0.0f};
  return {x / len, 0.0f, z / len, 0.0f};
}

void AiFieldRequest(CCharacter* c, u16 id) {
  c->m_requestedActionId = id;
  c->m_stateB |= kCharaStateBRequest;
}

// The character has the action (HasAction) and its record names a motion
// (a motion word of 65535 has none).
bool AiFieldHasMotion(const CCharacter* c, u16 id) {
  if (!IsValidActionId(*c, SharedActionTables(), id)) return false;
  const ActionContext* shared = g_pBattleWorld ? g_pBattleWorld->m_frameContext.actionTables : nullptr;
  const ActionRecord* record = FindAction(*c, shared ? *shared : ActionContext{}, id);
  return record && record->motionIndex != 65535u;
}

f32 AiFieldDistSq(const orgl::S_FLOAT_VECTOR4& a, const orgl::S_FLOAT_VECTOR4& b) {
  const f32 dx = a.x - b.x, dz = a.z - b.z;
  return dx * dx + dz * dz;
}

}  // namespace

void CAiStateStationaryAttacker::Decide() {
  // The input is cleared before any return, so an earlier press does not outlast the next
  // decision, even while the countdown still runs.
  ClearAllInput();
  if (AiOfficerHas(m_officer, eOS_ADVANCING)) {
    Idle();
    return;
  }
  if (m_work->countdown > 0.0f) return;
  SetCode(eAC_ENGAGED);
  PressInput(kAiInputAttack, true);
  // A roll of 32768 makes the next attack wait 7.5; the roll stays below 65535, which keeps the
  // sum under 10.
  m_work->countdown = 5.0f + 5.0f * static_cast<f32>(::RandomBelow(65535)) / 65536.0f;
}

void CAiStateFieldEvader::Decide() {
  // Order mode 3 is tested before the countdown: such a character goes for its destination and
  // neither evades nor idles.
  if (m_order->orderMode == 3) {
    if (ChooseDestination()) MoveToDestination();
    return;
  }
  if (m_work->countdown > 0.0f) return;
  const orgl::S_FLOAT_VECTOR4 here = Position();
  const bool area = g_AiServices.stage && g_AiServices.stage->CellHasArea(here.x, here.z);
  if (!area) {
    const CAiCommand* t = m_work->target;
    if (!t || !t->inUse || t->Has(eACF_LEAVING)) (void)FindEnemyTroopLeader();
    if (m_work->target) {
      UpdateRangeMode();
      if (m_work->rangeMode <= 1) Evade();
      return;
    }
  } else {
    orgl::S_FLOAT_VECTOR4 ref = here;
    bool hostile = false;
    const CCharacter* look = m_character->m_lookTarget;
    if (look) {
      ref = look->m_position;
      const CAiCommand* lc = look->m_stats.aiCommand;
      hostile = lc && lc->troop && lc->troop->side != m_troop->side;
    }
    SetTarget(nullptr);
    ClearAllInput();
    // ChooseDestination has to run first, as the distance test reads the point it chose. A chosen
    // point is refused only when a hostile look target stands within the radius of it; without a
    // look target hostile stays false and any distance will do.
    if (ChooseDestination() &&
        (AiFieldDistSq(ref, m_work->destinationPoint) >= GetRangeRadiusSq(m_command, 0) || !hostile))
      MoveToDestination();
    else
      Idle();
  }
  const u32 action = AiCurrentAction(m_character);
  if (action == 900) UpdateIdleTimer(m_character->m_ownStep);
  else if ((m_character->m_kindFlags & kCharaKindLarge) && action == 0)
    UpdateIdleTimer(m_character->m_ownStep);  // the world step reaches the AI only through it
  else m_character->m_idleTime = 0.0f;
}

bool CAiStateFieldEvader::FindEnemyTroopLeader() {
  // Dropping the old target first means that a failed search leaves none.
  SetTarget(nullptr);
  if (!g_pTroopTable) return false;
  const f32 radiusSq = GetRangeRadiusSq(m_command, 0);
  const orgl::S_FLOAT_VECTOR4 here = Position();
  CAiCommand* best = nullptr;
  u32 bestPriority = 0;
  f32 bestDist = 0.0f;
  for (u32 i = 0; i < kTroopCount; ++i) {
    CTroop* t = g_pTroopTable->Get(i);
    if (!t || !t->IsSpawned() || t->side == m_troop->side) continue;
    if (t->Has(eTF_STAYS_UNTIL_ATTACK | kTroopExclusionMask | eTF_LEADER_FELL) || t->rank >= 3 || !t->IsInUse())
      continue;
    CAiCommand* first = t->firstCommand;
    if (!first || !first->inUse || first->Has(eACF_LEAVING) || !first->character) continue;
    const f32 d = AiFieldDistSq(here, first->GetPosition());
    if (d >= radiusSq) continue;
    // Player troops get 5, the others 5 minus their rank, so ranks 0, 1 and 2 give 5, 4 and 3. A
    // rank 0 leader beats a nearer rank 2 one; distance only settles equal priorities.
    const u32 priority = t->Has(kTroopPlayerBits) ? 5 : 5 - t->rank;
    if (!best || priority > bestPriority || (priority == bestPriority && d < bestDist)) {
      best = first;
      bestPriority = priority;
      bestDist = d;
    }
  }
  if (!best) return false;
  SetTarget(best);
  return true;
}

void CAiStateFieldEvader::UpdateIdleTimer(f32 step) {
  f32& idle = m_character->m_idleTime;
  if (idle < 0.0f) return;
  idle += step * 60.0f;
  // The random part is drawn anew on each call, so the wait ends somewhere past 45 and at the
  // latest once the count passes 54.
  if (idle <= 45.0f + static_cast<f32>(::RandomBelow(10))) return;
  if (m_officer && m_officer->idleActionSet >= 0) {
    PlayIdleActionSet(step, static_cast<u32>(m_officer->idleActionSet));
  } else {
    const u16 id = ::RandomBelow(100) < 50 ? 920 : 978;
    m_character->m_requestedActionId = id;
    m_character->m_stateB |= kCharaStateBRequest;
  }
  idle = 0.0f;
}

void CAiStateFieldEvader::PlayIdleActionSet(f32 step, u32 set) {
  const u32 action = AiCurrentAction(m_character);
  if (m_officer->idleActionWait > 0.0f &&
      (action == 900 || action == 1600 || action == 0 || action == 901 || action == 1602)) {
    m_officer->idleActionWait -= step * 60.0f;
    return;
  }
  const u8* data = g_AiServices.gameData ? g_AiServices.gameData->IdleActionSet(set) : nullptr;
  if (!data) return;
  SAiIdleActionEntry entries[4];
  u32 weights[4] = {};
  u32 count = 0;
  for (u32 i = 0; i < 4; ++i) {
    SAiIdleActionEntry e;
    // memcpy reads the fields without assuming alignment. Entry 2 begins at byte 12, with its
    // weight at 14 and its pause at 16.
    std::memcpy(&e.actionId, data + 6 * i, 2);
    std::memcpy(&e.weight, data + 6 * i + 2, 2);
    e.pause = static_cast<i8>(data[6 * i + 4]);
    if (e.actionId < 0) continue;
    entries[count] = e;
    // Kept entries are packed together, so an index into weights is also one into entries. A
    // negative weight becomes 0 instead of wrapping to a huge unsigned value.
    weights[count++] = e.weight > 0 ? static_cast<u32>(e.weight) : 0u;
  }
  if (count == 0) return;
  const SAiIdleActionEntry& e = entries[AiWeightedChoice(weights, count)];
  const u16 id = static_cast<u16>(e.actionId);
  if (action == id || (m_officer->moveMode == 4) || !AiFieldHasMotion(m_character, id)) return;
  if ((m_stats->flags & kCharaStatsTravelling) || m_character->m_inConversation) return;
  m_character->m_requestedActionId = id;
  m_character->m_stateB |= kCharaStateBRequest;
  // A pause of 20 gives a wait of 20 to 29; a pause below 1 leaves the present wait alone.
  if (e.pause >= 1) m_officer->idleActionWait = static_cast<f32>(::RandomBelow(10) + static_cast<u32>(e.pause));
}

bool CAiStateFieldEvader::AdjustFacing(orgl::S_FLOAT_VECTOR4* direction) {
  if (g_pBattleEventHudState && (g_pBattleEventHudState->Data().hudFlags & kEventHudNoIdleActions)) return false;
  CCharacter* speaker = g_AiServices.characters ? g_AiServices.characters->FieldSpeaker() : nullptr;
  if (!speaker) return false;
  CCharacter* c = m_character;
  const orgl::S_FLOAT_VECTOR4 facing = m_command->GetFacing();
  const orgl::S_FLOAT_VECTOR4 v = AiFieldToward(Position(), speaker->m_position);
  const f32 d = v.x * facing.x + v.z * facing.z;
  if (g_AiServices.hud && g_AiServices.hud->IsHudLayoutBusy()) {
    *direction = v;
    if (d >= 0.4330127f) return true;
    if (AiCurrentAction(c) == 900) AiFieldRequest(c, 920);
    return true;
  }
  if (!c->m_inConversation) {
    c->m_glanceTimer += c->m_ownStep;
    if (c->m_glanceTimer < 5.0f) {
      c->m_lookTarget = speaker;
      // The limit widens the further the speaker is off to the side: d = 0.5 gives about 1.05
      // radians, d = 1 is raised to 0.209 and d = -1 is cut to pi.
      c->m_lookTurnLimit = std::clamp((1.0f - d) * 2.094395f, 0.2094395f, kAiFieldPi);
    } else {
      c->m_lookTurnLimit = kAiFieldPi;
      if (c->m_glanceTimer > 10.0f + static_cast<f32>(::RandomBelow(10))) c->m_glanceTimer = 0.0f;
    }
    return false;
  }
  const bool fieldKind = (c->m_kindFlags & kCharaKindLarge) != 0;
  if (c->m_greetingPhase == 1) {
    *direction = facing;
    return true;
  }
  if (c->m_greetingPhase != 0) {
    *direction = v;
    return true;
  }
  const i32 a = m_officer ? m_officer->talkAction : -1;
  // Action 942 needs a closer match than the others: d = 0.88 is enough for 930 but keeps 942
  // turning. A negative talk action needs no turn.
  const bool done = a < 0 || (a == 942 && d >= 0.9f) || (a != 942 && d >= 0.8660254f);
  if (!done) {
    *direction = v;
    if (AiCurrentAction(c) != 920 && !fieldKind) AiFieldRequest(c, 920);
    return true;
  }
  // Phase 1 makes the talk action a single request: later calls stop at the phase 1 test above and
  // hold the facing.
  c->m_greetingPhase = 1;
  if (!fieldKind) {
    if (a >= 0 && IsValidActionId(*c, SharedActionTables(), static_cast<u32>(a))) AiFieldRequest(c, static_cast<u16>(a));
    if (a == 942) c->m_facing = v;
  } else {
    c->m_facing = v;
    c->m_stateB &= ~kCharaStateBHoldAction;
  }
  return true;
}
