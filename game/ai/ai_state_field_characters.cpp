// The field characters: walkers, posted characters and the keeper.
#include "game/ai/ai_state_field_characters.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "game/ai/ai_internal.h"
#include "game/ai/ai_services.h"
#include "game/ai/ai_troop_cells.h"
#include "game/battle/action_tables.h"
#include "game/battle/character.h"
#include "game/battle/character_tables.h"
#include "game/battle/character_placement.h"
#include "game/battle/model/chara_model_set.h"
#include "game/battle/rules/battle_managers.h"
#include "game/battle/rules/officer_table.h"
#include "game/battle/state/battle_state.h"
#include "game/battle/state/officer_record.h"
#include "game/battle/state/troop_record.h"
#include "game/data/world_sites.h"

namespace {

// Runs the field characters frame by frame: walkers that patrol, wander and chat, posted
// characters placed at a prop, and a keeper with a small set of actions. Walkers live by timers on
// the troop and officer records: AdoptPoint starts them, PostUpdate counts them down, and their
// ends bring the next point, the fade or the jump home. A chat passes through the steer flag,
// m_requestFacing and the queued action of both characters, so TryStartChat, RunQueuedAction and
// AdjustFacing must agree on them. Conversations with the player advance through m_greetingPhase
// in AdjustFacing.
constexpr f32 kPi = 3.1415927f;
constexpr u32 kPropCategory = 14;
constexpr f32 kPropRadius = 10000.0f;
constexpr u32 kLoweredStage = 73;
constexpr f32 kLowered = 15.0f;
constexpr f32 kChatRadiusSq = 250.0f * 250.0f;
constexpr f32 kGreetRadiusSq = 500.0f * 500.0f;
constexpr i32 kFieldEventNone = -1;
constexpr u32 kFieldEventNoneAlt = 0x7FFFFFFF;

bool Mode0() { return g_BattleGlobals.gameMode == 0; }

void RequestOn(CCharacter* c, u16 id) {
  c->m_requestedActionId = id;
  c->m_stateB |= kCharaStateBRequest;
}

// The character has the action and its record names a motion.
bool HasMotion(const CCharacter* c, u16 id) {
  if (!IsValidActionId(*c, SharedActionTables(), id)) return false;
  const ActionContext* shared = g_pBattleWorld ? g_pBattleWorld->m_frameContext.actionTables : nullptr;
  const ActionRecord* record = FindAction(*c, shared ? *shared : ActionContext{}, id);
  return record && record->motionIndex != 65535u;
}

// A chat gesture: 940 below 30, 930 from 60, else 931.
i32 ChatGesture() {
  const u32 r = ::RandomBelow(100);
  return r < 30 ? 940 : r >= 60 ? 930 : 931;
}

f32 Dot(const orgl::S_FLOAT_VECTOR4& a, const orgl::S_FLOAT_VECTOR4& b) { return a.x * b.x + a.y * b.y + a.z * b.z; }

// Height counts here, so a character on another level can be out of chat or greeting range though
// near on the ground.
f32 DistSq3(const orgl::S_FLOAT_VECTOR4& a, const orgl::S_FLOAT_VECTOR4& b) {
  const f32 x = a.x - b.x, y = a.y - b.y, z = a.z - b.z;
  return x * x + y * y + z * z;
}

orgl::S_FLOAT_VECTOR4 Flat(const orgl::S_FLOAT_VECTOR4& from, const orgl::S_FLOAT_VECTOR4& to) {
  const f32 x = to.x - from.x, z = to.z - from.z, len = std::sqrt(x * x + z * z);
  if (!(len > 0.0f)) return {0.0f, 0.0f, 1.0f, 0.0f};
  return {x / len, 0.0f, z / len, 0.0f};
}

COfficer* OfficerOf(const CCharacter* c) {
  const CAiCommand* cmd = c ? c->m_stats.aiCommand : nullptr;
  return cmd && cmd->troop ? cmd->troop->officer : nullptr;
}

// The height of the ground under (x, z); `fallback` without a route grid.
f32 GroundHeight(f32 x, f32 z, f32 fallback) {
  const CRouteGrid* grid = GetAiRouteGrid();
  if (!grid) return fallback;
  // The height starts as the fallback, which is what comes back if GetGroundPoint leaves the point
  // unwritten.
  orgl::S_FLOAT_VECTOR4 g{x, fallback, z, 1.0f};
  grid->GetGroundPoint(x, z, &g);
  return g.y;
}

// The facing of a home direction 0-7 (90, 135, 180, -135, -90, -45, 0, 45 degrees).
bool DirectionFacing(u32 direction, orgl::S_FLOAT_VECTOR4* out) {
  static constexpr f32 kDegrees[8] = {90.0f, 135.0f, 180.0f, -135.0f, -90.0f, -45.0f, 0.0f, 45.0f};
  if (direction >= 8) return false;
  // 0 degrees faces +z and 90 faces +x, hence sine for x and cosine for z: direction 0 yields (1,
  // 0, 0) and direction 6 yields (0, 0, 1).
  const f32 a = kDegrees[direction] * kPi / 180.0f;
  *out = {std::sin(a), 0.0f, std::cos(a), 0.0f};
  return true;
}

CCharacter* FieldPlayer() { return g_AiServices.characters ? g_AiServices.characters->FieldPlayerCharacter() : nullptr; }

}  // namespace

// ---- idle-action sets and the greeting line

void ReadIdleActionSet(const u8* bytes, SAiIdleAction (&out)[kAiIdleActionsPerSet]) {
  for (u32 i = 0; i < kAiIdleActionsPerSet; ++i) {
    const u8* e = bytes + 6 * i;
    std::memcpy(&out[i].actionId, e, 2);
    std::memcpy(&out[i].weight, e + 2, 2);
    out[i].extraWait = static_cast<i8>(e[4]);
  }
}

i32 ChooseIdleAction(const SAiIdleAction (&set)[kAiIdleActionsPerSet]) {
  u32 counted = 0, total = 0;
  // A negative weight from the data counts as none.
  const auto weight = [](const SAiIdleAction& e) { return static_cast<u32>(std::max<i16>(e.weight, 0)); };
  for (const SAiIdleAction& e : set)
    if (e.actionId >= 0) {
      ++counted;
      total += weight(e);
    }
  if (counted == 0) return -1;
  // With weights 10, 30 and 60 a roll of 35 passes the sum 10 and stops at the sum 40, index 1. If
  // every weight is 0 no sum can exceed the roll and the result is -1.
  const u32 roll = ::RandomBelow(total);
  // The scan runs over the set's first `counted` entries, empty ones included.
  u32 sum = 0;
  for (u32 i = 0; i < counted; ++i) {
    sum += weight(set[i]);
    if (sum > roll) return static_cast<i32>(i);
  }
  return -1;
}

u32 FieldGreetingLine(u32 roll, bool night, i32 storyClass) {
  // Night only matters for rolls above 50: roll 51 at night gives 82, while roll 50 with class 2
  // gives 77 by day or night. A low roll with a class outside 0-5 falls back to 81.
  if (roll > 50) return 81 + (night ? 1u : 0u);
  static constexpr u32 kByClass[6] = {76, 79, 77, 75, 78, 80};
  return storyClass >= 0 && storyClass < 6 ? kByClass[storyClass] : 81u;
}

// ---- walker helpers

bool CAiStateFieldWalker::IsPatrolOfficer() const { return m_officer && (m_officer->extraBits & kOfficerExtraPatrols); }
bool CAiStateFieldWalker::IsRestricted() const { return (m_character->m_kindFlags & kCharaKindFixedScale) != 0; }
void CAiStateFieldWalker::Request(u16 id) { RequestOn(m_character, id); }

// The look target and the engaged flag are set together here and dropped together by ClearLookAt;
// a null target changes nothing.
void CAiStateFieldWalker::SetLookAt(CCharacter* target) {
  if (!target) return;
  m_character->m_lookTarget = target;
  m_stats->flags |= kCharaStatsEngaged;
}

void CAiStateFieldWalker::ClearLookAt() {
  if (Mode0() && (m_character->m_kindFlags & kCharaKindPlayer)) return;
  m_character->m_lookTarget = nullptr;
  m_stats->flags &= ~kCharaStatsEngaged;
}

orgl::S_FLOAT_VECTOR4 CAiStateFieldWalker::Toward(const CCharacter* other) const {
  return Flat(Position(), other->m_position);
}

// The least cosine that counts as facing the other: about 26 degrees off for 942, 64 without a
// talk action and 30 otherwise.
f32 CAiStateFieldWalker::TurnCloseness() const {
  const i32 t = m_officer ? m_officer->talkAction : -1;
  return t == 942 ? 0.9f : t < 0 ? 0.4330127f : 0.8660254f;
}

bool CAiStateFieldWalker::AnchorOfficer() {
  const orgl::S_FLOAT_VECTOR4 p = Position();
  // A conversation cuts a walk short: the hold ends, the wait starts over and the officer's
  // position becomes the present spot instead of the point AdoptPoint wrote in advance. False
  // tells the caller to choose nothing this time.
  if (m_troop->holdTimer > 0.0f && InConversation()) {
    m_troop->holdTimer = 0.0f;
    m_troop->patrolWait = static_cast<f32>(m_officer->patrolWait);
    m_character->m_glanceTimer = 0.0f;
    SetOfficerPosition(m_officer, p.x, p.z);
    return false;
  }
  if (m_troop->holdTimer <= 0.0f && (ActionClass() == 29 || ActionClass() == 30)) {
    SetOfficerPosition(m_officer, p.x, p.z);
    m_character->m_glanceTimer = 0.0f;
  }
  return true;
}

bool CAiStateFieldWalker::AdoptPoint(f32 x, f32 z) {
  const orgl::S_FLOAT_VECTOR4 here = Position();
  const orgl::S_FLOAT_VECTOR4 point{x, here.y, z, 1.0f};
  // A blocked way returns before anything is written, so the caller can try again; without a stage
  // service the point is accepted untested.
  if (g_AiServices.stage && !g_AiServices.stage->IsWayFree(here, point, 50.0f)) return false;
  SetDestinationPoint(x, here.y, z);
  SetOfficerPosition(m_officer, x, z);
  SetOfficerMoveMode(m_officer, 2);
  // The hold bounds the walk at 25 and the wait runs beside it, since PostUpdate lowers both. For
  // a wanderer with a wait of 40 the next point can come 15 after the hold ends.
  m_troop->holdTimer = 25.0f;
  m_troop->patrolWait = static_cast<f32>(m_officer->patrolWait);
  return true;
}

// ---- walker: destination

bool CAiStateFieldWalker::OverrideDestination(f32 /*oldX*/, f32 /*oldZ*/) {
  if (!m_officer || (m_character->m_stateA & kCharaStateANoGroundStep2)) return false;
  COfficer* o = m_officer;
  // A fixed point takes precedence over the patrol and is handled by the wander code below.
  if (IsPatrolOfficer() && !(o->extraBits & kOfficerExtraFixedPoint)) return FollowPatrol();
  if (!AnchorOfficer()) return false;
  const u32 a = AiCurrentAction(m_character);
  const bool standing = a == 900 || a == 1602 || (IsRestricted() && a == 0);
  const bool fixed = (o->extraBits & kOfficerExtraFixedPoint) != 0;
  if (!standing || m_command->queuedActionId >= 0 || InConversation() || o->moveMode == 4 ||
      (m_stats->flags & kCharaStatsTravelling) || (o->wanderRadius < 1 && !fixed))
    return false;
  // True here means that the point adopted earlier still stands; a new one is not drawn until both
  // timers are out.
  if (m_troop->holdTimer > 0.0f || m_troop->patrolWait > 0.0f) return true;
  f32 x, z;
  if (fixed) {
    // Fixed and patrol points are stored in units of 100, so 12 becomes 1200; home and wander
    // radius are used unscaled.
    x = static_cast<f32>(o->fixedPoint[0]) * 100.0f;
    z = static_cast<f32>(o->fixedPoint[1]) * 100.0f;
  } else {
    // The point lies on the circle itself, not inside it: 90 degrees with radius 300 gives homeX
    // and homeZ + 300.
    const f32 angle = static_cast<f32>(::RandomBelow(360)) * kPi / 180.0f;
    const f32 r = static_cast<f32>(o->wanderRadius);
    x = o->homeX + std::cos(angle) * r;
    z = o->homeZ + std::sin(angle) * r;
  }
  (void)AdoptPoint(x, z);  // a blocked point is drawn again next time
  return true;
}

bool CAiStateFieldWalker::FollowPatrol() {
  COfficer* o = m_officer;
  if (!o) return false;
  // While this timer runs the round is over: no point is chosen and only the fade is watched.
  if (o->patrolDoneTimer > 0.0f) {
    StartPauseWhenFaded();
    return false;
  }
  if (m_troop->patrolWait > 0.0f) return false;
  if (!AnchorOfficer()) return false;
  const u32 kind = ActionClass();
  if ((kind >= 29 && kind <= 34) || m_command->queuedActionId >= 0 || InConversation() || o->moveMode == 4 ||
      (m_stats->flags & kCharaStatsTravelling))
    return false;
  if (m_troop->holdTimer > 0.0f || m_troop->patrolWait > 0.0f) return true;
  // The saved patrol index is data: outside 0-3 it reads as 0.
  const i32 i = o->patrolIndex >= 0 && o->patrolIndex <= 3 ? o->patrolIndex : 0;
  const f32 x = static_cast<f32>(o->patrolPoints[i][0]) * 100.0f, z = static_cast<f32>(o->patrolPoints[i][1]) * 100.0f;
  if (AdoptPoint(x, z)) return true;
  if (i < 2 && o->patrolMode != 0) return true;  // retried next time
  // Reached when the way is blocked and no retry is allowed, from index 2 on or in patrol mode 0.
  // Mode 2 resumes at index 1, the others at 0; the fade then leads to the jump home.
  o->patrolIndex = o->patrolMode == 2 ? 1 : 0;
  o->patrolDoneTimer = 1.0f;
  FadeOutModel(*m_character);
  return true;
}

void CAiStateFieldWalker::StartPauseWhenFaded() {
  const CCharaModelSet* model = m_character->GetModel();
  if (!model || m_troop->patrolWait > 0.0f) return;
  // Either fade value near zero is enough. The wait is 3 to 4.8, and its end in PostUpdate
  // triggers ReturnToPatrolStart.
  if (model->fadeA[0] < kAiPointEpsilon || model->fadeA[1] < kAiPointEpsilon)
    m_troop->patrolWait = 3.0f + 0.2f * static_cast<f32>(::RandomBelow(10));
}

void CAiStateFieldWalker::ReturnToPatrolStart() {
  if (!m_officer || !m_character->GetModel()) return;
  CCharacter* c = m_character;
  const f32 y = GroundHeight(m_officer->homeX, m_officer->homeZ, c->m_groundPosition.y);
  // The jump sets the position and the ground position alike, so neither keeps the old place. The
  // facing changes only for a direction of 0-7.
  c->m_position = {m_officer->homeX, y, m_officer->homeZ, 1.0f};
  c->m_groundPosition = c->m_position;
  orgl::S_FLOAT_VECTOR4 f;
  if (DirectionFacing(m_officer->direction, &f)) c->m_facing = c->m_actionFacing = f;
  m_officer->patrolDoneTimer = 0.0f;
  FadeInModel(*c);
  c->m_stateB &= ~kCharaStateBUndoSeparation;
}

// ---- walker: the frame

void CAiStateFieldWalker::PostUpdate(f32 step) {
  if (!m_officer) return;
  COfficer* o = m_officer;
  CCharacter* c = m_character;
  if (m_troop->holdTimer > 0.0f) {
    // The end of a hold depends on the officer: a patrol fades out and is set to index 1, move
    // mode 4 jumps to the player, and any other has the spot it reached recorded as its position.
    m_troop->holdTimer -= step;
    if (m_troop->holdTimer <= 0.0f) {
      m_troop->holdTimer = 0.0f;
      if (IsPatrolOfficer()) {
        o->patrolIndex = 1;
        o->patrolDoneTimer = 1.0f;
        FadeOutModel(*c);
      } else if (o->moveMode == 4) {
        if (CCharacter* p = FieldPlayer()) {
          const f32 y = GroundHeight(p->m_position.x, p->m_position.z, p->m_position.y);
          c->m_position = c->m_groundPosition = {p->m_position.x, y, p->m_position.z, 1.0f};
        }
      } else {
        const orgl::S_FLOAT_VECTOR4 here = Position();
        SetOfficerPosition(o, here.x, here.z);
      }
    }
  }
  if (m_troop->holdTimer <= 0.0f) c->m_stateB |= kCharaStateBAiMark;
  else c->m_stateB &= ~kCharaStateBAiMark;
  if (m_troop->patrolWait > 0.0f) {
    m_troop->patrolWait -= step;
    if (m_troop->patrolWait <= 0.0f) {
      m_troop->patrolWait = 0.0f;
      // For a patrol officer the end of the wait is the moment of the jump home. The jump also
      // zeroes patrolDoneTimer, so the block below is then skipped in this call.
      if (IsPatrolOfficer()) ReturnToPatrolStart();
    }
  }
  if (o->patrolDoneTimer > 0.0f) {
    o->patrolDoneTimer -= step;
    if (o->patrolDoneTimer <= 0.0f) {
      // This replaces any wait StartPauseWhenFaded began, and it starts one even if the fade never
      // got near zero.
      m_troop->patrolWait = 3.0f + 0.2f * static_cast<f32>(::RandomBelow(10));
      o->patrolDoneTimer = 0.0f;
    }
  }
  const u32 a = AiCurrentAction(c);
  if ((a == 900 || a == 1600) && o->idleActionWait > 0.0f) o->idleActionWait = std::max(0.0f, o->idleActionWait - step);
  if ((o->extraBits & kOfficerExtraProxy) && !(c->m_stateB & kCharaStateBAimAtBone)) {
    if (c->Posture() != 38) Request(1601);
    UpdateIdleTurn(step);
    return;
  }
  // A character with an idle set never reaches the chat code below, so it starts no chat itself.
  if (o->idleActionSet >= 0) {
    PlayIdleActionSet(static_cast<u32>(o->idleActionSet));
    return;
  }
  CCharacter* partner = FindChatPartner();
  UpdateIdleTurn(step);
  if (!partner) {
    c->m_stateB &= ~kCharaStateBTransitionGate;
    return;
  }
  if (RunQueuedAction(step)) return;
  TryStartChat(partner, FieldPlayer());
}

bool CAiStateFieldWalker::RunQueuedAction(f32 step) {
  if (m_command->queuedActionId < 0 || m_command->queuedActionDelay < 0.0f) return false;
  m_command->queuedActionDelay += step;
  // The delay has to exceed 1: with a step of 0.25 from zero the fourth call reaches exactly 1 and
  // the fifth fires.
  if (m_command->queuedActionDelay <= 1.0f) return false;
  Request(static_cast<u16>(m_command->queuedActionId));
  m_command->queuedActionId = -1;
  m_command->queuedActionDelay = 0.0f;
  return true;
}

CCharacter* CAiStateFieldWalker::FindChatPartner() const {
  if (!g_pAiCommandTable) return nullptr;
  const orgl::S_FLOAT_VECTOR4 here = Position();
  CCharacter* best = nullptr;
  f32 bestDist = kChatRadiusSq;
  for (const CAiCommand& c : g_pAiCommandTable->commands) {
    const CCharacter* ch = c.character;
    if (!c.inUse || c.Has(eACF_LEAVING | eACF_KIND_A) || !ch || ch == m_character || !ch->GetModel() ||
        (ch->m_stateA & kCharaStateADefeated))
      continue;
    const f32 d = DistSq3(here, c.GetPosition());
    // The radius itself still counts for the first candidate, so one at exactly 250 is taken.
    // Later ones must be strictly nearer, which means a tie keeps the earlier table entry.
    if (d < bestDist || (!best && d <= bestDist)) {
      best = c.character;
      bestDist = d;
    }
  }
  return best;
}

void CAiStateFieldWalker::TryStartChat(CCharacter* partner, CCharacter* player) {
  CCharacter* c = m_character;
  if (!m_officer) return;
  const u32 a = AiCurrentAction(c);
  // A steer request still set after the character is back in action 900 or 1600 is dropped here;
  // otherwise it would keep blocking AdjustFacing and any new chat.
  if (!InConversation() && (m_stats->flags & kCharaStatsSteerRequest) && m_command->queuedActionDelay <= 0.0f &&
      (a == 1600 || a == 900)) {
    c->m_idleTime = 0.0f;
    m_stats->flags &= ~kCharaStatsSteerRequest;
  }
  const orgl::S_FLOAT_VECTOR4 desired{c->m_requestFacing[0], 0.0f, c->m_requestFacing[1], 0.0f};
  // The turn toward the partner counts as finished within about 26 degrees, and the facing then
  // snaps into place. Zeroing m_requestFacing keeps the gesture from being queued again on the
  // next call.
  if ((m_stats->flags & kCharaStatsSteerRequest) && (desired.x != 0.0f || desired.z != 0.0f) &&
      Dot(desired, m_command->GetFacing()) > 0.9f) {
    c->m_facing = c->m_actionFacing = desired;
    c->m_requestFacing[0] = c->m_requestFacing[1] = 0.0f;
    m_command->queuedActionId = ChatGesture();
    m_command->queuedActionDelay = 0.0f;
  }
  // No chat is started when the player is the nearest, even if other characters stand within
  // range.
  if (partner && partner == player) {
    c->m_stateB &= ~kCharaStateBTransitionGate;
    return;
  }
  c->m_stateB |= kCharaStateBTransitionGate;
  if (a == 940 && partner && partner->m_inConversation) {
    m_command->queuedActionId = 961;
    return;
  }
  if (a != 900 || InConversation()) return;
  if (!partner) {
    if (::RandomBelow(100) + 1 < 2) {
      m_command->queuedActionId = 961;
      m_command->queuedActionDelay = 0.0f;
    }
    return;
  }
  if (partner->m_kindFlags & kCharaKindFixedScale) return;
  if (::RandomBelow(100) + 1 >= 6) return;
  // The running motion has played at least 95 % of its length.
  const f32 t = c->m_motionTime - ((c->m_stateA & kCharaStateAStarted) ? 0.0f : c->m_ownStep);
  if (c->m_motionLength > 0.0f && t / c->m_motionLength < 0.95f) return;
  CAiCommand* pc = partner->m_stats.aiCommand;
  const COfficer* po = OfficerOf(partner);
  const u32 pk = partner->m_actionKind;
  if (!pc || partner->m_inConversation || (po && po->idleActionSet >= 1) || !(pk == 0 || pk == 4)) return;
  if (m_officer->moveMode == 4 || (po && po->moveMode == 4)) return;
  if ((m_stats->flags & kCharaStatsSteerRequest) || (partner->m_stats.flags & kCharaStatsSteerRequest)) return;
  if (po && (po->extraBits & kOfficerExtraPatrols)) return;
  // All refusals lie above, so a failed try leaves neither side half set up. The steer flag set on
  // both sides also makes the test above turn down a third character that picks either one.
  Request(940);
  m_command->queuedActionDelay = 0.0f;
  m_stats->flags |= kCharaStatsSteerRequest;
  SetLookAt(partner);
  // The partner's reply goes into its queue and not into a request, so it can follow once the
  // delay has passed 1.
  pc->queuedActionId = ChatGesture();
  pc->queuedActionDelay = 0.0f;
  partner->m_stats.flags |= kCharaStatsSteerRequest | kCharaStatsEngaged;
  partner->m_lookTarget = c;
  const orgl::S_FLOAT_VECTOR4 toPartner = Flat(c->m_position, partner->m_position);
  const orgl::S_FLOAT_VECTOR4 toSelf = Flat(partner->m_position, c->m_position);
  c->m_requestFacing[0] = toPartner.x;
  c->m_requestFacing[1] = toPartner.z;
  partner->m_requestFacing[0] = toSelf.x;
  partner->m_requestFacing[1] = toSelf.z;
  ClearInputDirection(&m_command->input);
  ClearInputDirection(&pc->input);
  c->m_idleTime = partner->m_idleTime = 0.0f;
}

void CAiStateFieldWalker::UpdateIdleTurn(f32 step) {
  CCharacter* c = m_character;
  if (!m_officer || ((m_officer->extraBits & kOfficerExtraProxy) && !(c->m_stateB & kCharaStateBAimAtBone))) return;
  if (AiCurrentAction(c) == 900 && c->m_idleTime >= 0.0f) {
    c->m_idleTime += step;
    // The roll is repeated on each call, so this is a small chance that grows with the idle time:
    // at 130 the rolls 0-99 pass, 100 out of 65535.
    if (c->m_idleTime <= 30.0f + static_cast<f32>(::RandomBelow(65535))) return;
    Request(920);
  }
  c->m_idleTime = 0.0f;
}

void CAiStateFieldWalker::PlayIdleActionSet(u32 set) {
  if (!m_officer) return;
  const u8* bytes = g_AiServices.gameData ? g_AiServices.gameData->IdleActionSet(set) : nullptr;
  if (!bytes) return;  // a set the data does not have reads as none
  SAiIdleAction entries[kAiIdleActionsPerSet];
  ReadIdleActionSet(bytes, entries);
  const i32 chosen = ChooseIdleAction(entries);
  if (chosen < 0) return;
  const SAiIdleAction& e = entries[chosen];
  // ChooseIdleAction can land on an empty entry, since it scans by position.
  if (e.actionId < 0) return;
  const u16 id = static_cast<u16>(e.actionId);
  const u32 a = AiCurrentAction(m_character);
  // A refused draw changes nothing and the next call draws afresh; idleActionWait is what spaces
  // the actions out.
  if (a == 65535u || a == id || m_officer->moveMode == 4 || !HasMotion(m_character, id) ||
      (m_stats->flags & kCharaStatsTravelling) || InConversation() || m_officer->idleActionWait > 0.0f ||
      (IsRestricted() && id >= 900))
    return;
  Request(id);
  // An extra wait of 12 gives 12 to 21, and PostUpdate lowers it only during actions 900 and 1600.
  if (e.extraWait >= 1) m_officer->idleActionWait = static_cast<f32>(::RandomBelow(10) + static_cast<u32>(e.extraWait));
}

// ---- walker: facing and the greeting

bool CAiStateFieldWalker::AdjustFacing(orgl::S_FLOAT_VECTOR4* direction) {
  CCharacter* c = m_character;
  // While a chat is being set up the turn belongs to m_requestFacing, so the player is ignored.
  if ((m_stats->flags & kCharaStatsSteerRequest) || (IsRestricted() && m_officer && m_officer->idleActionSet == 55)) return false;
  CCharacter* p = FieldPlayer();
  if (!p || !c->GetModel() || p == c || !m_officer) {
    ClearLookAt();
    return false;
  }
  const orgl::S_FLOAT_VECTOR4 d = Toward(p);
  const f32 closeness = Dot(d, m_command->GetFacing());
  const f32 glanceLimit = Code() != eAC_IDLE ? 2.5f : 5.0f;
  const auto glanceOn = [&] {
    const f32 before = c->m_glanceTimer;
    c->m_glanceTimer += c->m_ownStep;
    if (before > 10.0f + static_cast<f32>(::RandomBelow(10))) c->m_glanceTimer = 0.0f;
  };
  if (DistSq3(Position(), p->m_position) > kGreetRadiusSq && !InConversation()) {
    ClearLookAt();
    if (c->m_glanceTimer >= glanceLimit) glanceOn();
    return false;
  }
  const bool playerHasCommand = p->m_stats.aiCommand != nullptr;
  if (InConversation()) {
    if (c->m_greetingPhase == 1) {
      *direction = m_command->GetFacing();
    } else if (c->m_greetingPhase == 0) {
      const i32 t = m_officer->talkAction;
      const bool noTurn = (m_officer->extraBits & (kOfficerExtraProxy | kOfficerExtraNoTurn)) &&
                          !(c->m_stateB & kCharaStateBAimAtBone);
      if (!noTurn && closeness < TurnCloseness()) {
        *direction = d;
        if (AiCurrentAction(c) != 920) Request(920);
      } else {
        // Entering phase 1 makes the talk action and the greeting happen a single time; later
        // calls just hold the facing.
        c->m_greetingPhase = 1;
        if (t >= 0 && IsValidActionId(*c, SharedActionTables(), static_cast<u32>(t))) Request(static_cast<u16>(t));
        if (t == 942) c->m_facing = c->m_actionFacing = d;
        const u32 event = m_officer->fieldEventId;
        if (Mode0() && (static_cast<i32>(event) == kFieldEventNone || event == kFieldEventNoneAlt)) Greet();
      }
    } else {
      *direction = d;
    }
    if (playerHasCommand) {
      c->m_lookTurnLimit = kPi;
      SetLookAt(p);
    }
    c->m_idleTime = 0.0f;
    return true;
  }
  if (AiCurrentAction(c) != 942 && playerHasCommand) {
    if (m_officer->moveMode == 4 && closeness < 0.8660254f) {
      *direction = d;
      return true;
    }
    if (p->m_inConversation) {
      // While the player is in a conversation, a bystander looks at whomever the player looks at.
      if (p->m_lookTarget) SetLookAt(p->m_lookTarget);
      else ClearLookAt();
      return false;
    }
    if (c->m_glanceTimer < glanceLimit) {
      SetLookAt(p);
      c->m_glanceTimer += c->m_ownStep;
      // Flat from the origin turns the head direction into a ground unit vector. A head in line
      // with the body gives the minimum of 0.209, one at a right angle 2.09, and pi is the cap.
      const orgl::S_FLOAT_VECTOR4 head = Flat({0.0f, 0.0f, 0.0f, 1.0f}, c->m_headDirection);
      c->m_lookTurnLimit = std::clamp((1.0f - Dot(head, m_command->GetFacing())) * 2.0943952f, 0.20943952f, kPi);
    } else {
      c->m_lookTurnLimit = kPi;
      glanceOn();
    }
    c->m_idleTime = 0.0f;
    return false;
  }
  // Reached during action 942 or when the player has no command: the body snaps toward the player,
  // and *direction stays as it was.
  c->m_facing = c->m_actionFacing = d;
  c->m_idleTime = 0.0f;
  return false;
}

void CAiStateFieldWalker::Greet() {
  if (!g_AiServices.characters || !m_officer) return;
  const i32 storyClass = g_AiServices.gameData ? g_AiServices.gameData->LeaderStoryClass() : -1;
  // The roll is 1 to 100, so half of the greetings ignore the story class.
  const u32 line = FieldGreetingLine(::RandomBelow(100) + 1, IsNightClockTime(g_BattleGlobals.clock), storyClass);
  g_AiServices.characters->PlayGreeting(m_character, m_officer->person, line);
}

// ---- posted characters

const CAiStateFieldPost::SVariant CAiStateFieldPost::kA = {109, 2, 1710, 1710, 1710, 1711};
const CAiStateFieldPost::SVariant CAiStateFieldPost::kB = {107, 3, 1696, 1693, 1694, 1695};
const CAiStateFieldPost::SVariant CAiStateFieldPost::kC = {112, 4, 1721, 1722, 1723, 1720};
const CAiStateFieldPost::SVariant CAiStateFieldPost::kD = {112, 5, 1726, 1727, 1728, 1725};

void CAiStateFieldPost::TakePost() {
  CCharacter* c = m_character;
  IAiCharacters* characters = g_AiServices.characters;
  if (!characters) return;
  const i32 held = characters->HeldAttachment(c);
  // PostUpdate calls this every time, but a match with the variant's attachment stops it here. The
  // character is thus placed when its attachment has to change and otherwise left where it stands.
  if (held < 0 || held == m_variant.attachment) return;
  characters->SetAttachment(c, m_variant.attachment);
  orgl::S_FLOAT_VECTOR4 point, facing;
  if (!g_AiServices.stage ||
      !g_AiServices.stage->PropStandPoint(Position(), kPropCategory, kPropRadius, m_variant.pose, &point, &facing))
    return;
  c->m_position = {point.x, point.y, point.z, 1.0f};
  c->m_groundPosition = {point.x, GroundHeight(point.x, point.z, point.y), point.z, 1.0f};
  c->m_facing = c->m_actionFacing = facing;
  if (m_lowered && g_BattleGlobals.stageId == kLoweredStage) {
    c->m_groundPosition.y -= kLowered;
    c->m_position.y -= kLowered;
    c->m_groundHeight -= kLowered;
  }
}

void CAiStateFieldPost::PostUpdate(f32 /*step*/) {
  CCharacter* c = m_character;
  c->m_stateB |= kCharaStateBAiMark;
  TakePost();
  // Without a look target the request has no partner left, and it would keep the talk branch below
  // active.
  if ((m_stats->flags & kCharaStatsSteerRequest) && !c->m_lookTarget) m_stats->flags &= ~kCharaStatsSteerRequest;
  const u32 a = AiCurrentAction(c);
  const bool held38 = c->Posture() == 38;
  if (InConversation() || (m_stats->flags & kCharaStatsSteerRequest)) {
    if (m_lowered) {
      if (!(a == 1710 && held38)) Request(1710);
    } else if (a != m_variant.talk && a != m_variant.talkAlso) {
      Request(m_variant.talk);
    }
    return;
  }
  if (m_lowered) {
    // Action 1710 is followed by 1711, and a character otherwise in posture 38 is left alone.
    // Starting from another action and posture, the calls request 1710 and then 1711.
    if (a == 1710) Request(1711);
    else if (!held38) Request(1710);
  } else if (a != m_variant.idle && a != m_variant.idleAlso) {
    Request(m_variant.idle);
  }
}

bool CAiStateFieldPost::AdjustFacing(orgl::S_FLOAT_VECTOR4* /*direction*/) {
  if (m_stats->flags & kCharaStatsSteerRequest) return false;
  CCharacter* p = FieldPlayer();
  if (p && InConversation()) {
    if (m_character->m_greetingPhase == 0) {
      // Posted characters do not greet: the conversation is dropped.
      m_character->m_greetingPhase = 2;
      m_character->m_inConversation = 0;
      return false;
    }
    m_character->m_lookTurnLimit = kPi;
    SetLookAt(p);
    return true;
  }
  ClearLookAt();
  return false;
}

// ---- the keeper

void CAiStateFieldKeeper::PostUpdate(f32 step) {
  CCharacter* c = m_character;
  c->m_stateB |= kCharaStateBAiMark;
  if (IAiCharacters* characters = g_AiServices.characters) {
    const i32 held = characters->HeldAttachment(c);
    if (held >= 0 && held != 111) characters->SetAttachment(c, 111);
  }
  if (InConversation()) Request(1680);
  if ((m_stats->flags & kCharaStatsSteerRequest) && !c->m_lookTarget) m_stats->flags &= ~kCharaStatsSteerRequest;
  const u32 a = AiCurrentAction(c);
  if (a < 1680 || a > 1683) Request(1680);
  if (m_troop->patrolWait > 0.0f) m_troop->patrolWait = std::max(0.0f, m_troop->patrolWait - step);
  if (RunQueuedAction(step)) {
    // The keeper uses patrolWait as the rest between its actions, 8 to 12.5 long.
    m_troop->patrolWait = 8.0f + 0.5f * static_cast<f32>(::RandomBelow(10));
    return;
  }
  if (!InConversation() && a == 1680 && m_troop->patrolWait <= 0.0f) {
    const u32 r = ::RandomBelow(100);
    // Drawn again on each call until the delay passes 1, so the last draw counts: 20 in 100 give
    // 1683, 40 give 1681 and 40 give 1682.
    m_command->queuedActionId = r < 20 ? 1683 : r >= 60 ? 1682 : 1681;
  }
}

bool CAiStateFieldKeeper::AdjustFacing(orgl::S_FLOAT_VECTOR4* direction) {
  CCharacter* c = m_character;
  CCharacter* p = FieldPlayer();
  if (!p || !c->GetModel()) return false;
  if (m_stats->flags & kCharaStatsSteerRequest) return false;
  if (!InConversation()) {
    ClearLookAt();
    return false;
  }
  const orgl::S_FLOAT_VECTOR4 d = Toward(p);
  if (c->m_greetingPhase == 0) {
    // The turn is handed over through *direction even though the result is false. Phase 1 begins
    // once the keeper faces the player closely enough, and from then on its facing is left alone.
    if (Dot(d, m_command->GetFacing()) < TurnCloseness()) *direction = d;
    else c->m_greetingPhase = 1;
    return false;
  }
  if (c->m_greetingPhase == 1) return false;
  *direction = d;
  c->m_lookTurnLimit = kPi;
  SetLookAt(p);
  return true;
}
