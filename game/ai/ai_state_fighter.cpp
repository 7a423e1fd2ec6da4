// The fighter state.
#include "game/ai/ai_state_fighter.h"

#include <cmath>

#include "game/ai/ai_services.h"
#include "game/battle/character.h"
#include "game/battle/state/battle_state.h"
#include "game/battle/state/officer_record.h"
#include "game/battle/state/troop_record.h"

namespace {

constexpr f32 kFighterFifteenDegrees = 0.2617994f;
constexpr f32 kFighterSevenAndAHalfDegrees = 0.1308997f;
constexpr u64 kFighterOfficerSpecialBit = u64{1} << 53;  // officer state: its priority troop may use specials
constexpr u32 kFighterAttackerCrowd = 3;

// Accepts null and answers false for it, so a caller may pass its target unchecked and dereference
// it once this has returned true.
bool FighterHasPlayerFlag(const CAiCommand* c) { return c && c->Has(kAiPlayerFlags); }

}  // namespace

// Takes over from the base reaction only when the target is striking, the fighter lacks the
// no-lock-on mark and the target lies more than 15 degrees off its facing. In that case it answers
// true without calling the base, circling or not.
bool CAiStateFighter::ReactToTarget() {
  const CAiCommand* t = m_work->target;
  const u64 striking = kCharaStateAHoldTimer | kCharaStateANoLockOnMark;
  if (t && t->character && (t->character->m_stateA & striking) && !(m_character->m_stateA & kCharaStateANoLockOnMark)) {
    orgl::S_FLOAT_VECTOR4 v;
    const orgl::S_FLOAT_VECTOR4 f = m_command->GetFacing();
    if (!VectorToTarget(&v) || AiHeadingGap(v.x, v.z, f.x, f.z) <= kFighterFifteenDegrees) return CAiState::ReactToTarget();
    // Struck at from behind: stop circling rather than guard the wrong way.
    if (Flag(ai_bits::kCircle)) {
      ClearAllInput();
      SetCode(eAC_IDLE);
    }
    return true;
  }
  return CAiState::ReactToTarget();
}

// A priority target that already fights someone is left when three or more attack it or when it
// targets player 1 or 2. The fighter then joins another command or guards, and both the combo roll
// and the base thinking are skipped for this call.
void CAiStateFighter::ThinkMid() {
  CAiCommand* t = m_work->target;
  if (t && t->Has(eACF_PRIORITY) && t->work.target && g_pAiCommandTable) {
    const u32 attackers = CountAttackers(g_pAiCommandTable, t, false);
    bool leave = attackers >= kFighterAttackerCrowd || t->work.target->Has(eACF_PLAYER1 | eACF_PLAYER2);
    const bool onlyThird = (m_command->flags & kAiPlayerFlags) == eACF_PLAYER3;
    const COfficer* to = t->troop ? t->troop->officer : nullptr;
    // Example: for a fighter flagged as player 3 only, a rank 0 target with two attackers is kept
    // even if it targets player 1; with a third attacker it is left.
    if (onlyThird && to && to->rank == 0 && attackers < kFighterAttackerCrowd) leave = false;
    if (leave) {
      CAiCommand* other = FindJoinableCommand(g_pAiCommandTable, m_command);
      if (other) SetCharacterTarget(m_command, other);
      else GuardIfFacing();
      return;
    }
  }
  const u32 r1 = ::RandomBelow(ParamA(0) + ParamA(1) + ParamA(2) + ParamA(3));
  const u32 r2 = ::RandomBelow(ParamA(4) + ParamA(5) + ParamA(6));
  // Both rolls must pass, so their chances multiply: 1 in 4 on the first and 1 in 3 on the second
  // give 1 in 12. A combo that cannot start falls through to the base thinking.
  if (r1 < ParamA(0) && r2 < ParamA(5) && TrySpecialCombo()) return;
  CAiState::ThinkMid();
}

bool CAiStateFighter::TryExtraAction() {
  if (!AcceptsInput()) return TryAirJump() || TrySpecialOnLocked();
  return TryFollowUpAttack() || TryAirJump();
}

bool CAiStateFighter::SpecialMove() {
  const CAiCommand* t = m_work->target;
  const i32 half = static_cast<i32>(0.5f * static_cast<f32>(m_stats->maxLife));
  // A gauge bar for an item effect, planned below half life and never on top
  // of an active effect.
  if (FighterHasPlayerFlag(t) && m_stats->gauge1.value >= 1000.0f && m_stats->life < half && m_command->effects.wordB == 0 &&
      AiRollPercent(ParamB(10))) {
    SetCode(eAC_ENGAGED);
    // The wait shrinks with the level: level 0 gives 5.33, level 10 gives 3.67.
    m_work->countdown = (160.0f - 5.0f * static_cast<f32>(m_command->GetLevelB())) / 30.0f;
    SetFlag(ai_bits::kGaugeEffect);
  }
  GuardIfFacing();
  return true;
}

bool CAiStateFighter::ThinkNearTroop() {
  const CAiCommand* t = m_work->target;
  if (!t || !FighterHasPlayerFlag(t->work.target) || !t->character || !AiCharacterLocked(t->character)) return false;
  // The chance falls by 3 points a level: 70 percent at level 10.
  if (!AiRollPercent(100 - 3 * static_cast<i32>(m_command->GetLevelA()))) return false;
  SetCode(eAC_ENGAGED);
  PressInput(kAiInputGuard, true);
  static constexpr u64 kSide[3] = {ai_bits::kCircleSideA, ai_bits::kCircleSideB, ai_bits::kCircleAway};
  SetFlag(ai_bits::kCircle | kSide[::RandomBelow(3)]);
  m_work->countdown = 1.0f;
  return true;
}

// Builds up a chance to jump out of a hit. The timer grows only while the fighter is hit in
// posture 7 or 24, and leaving that state resets it; a running special keeps the timer but blocks
// the jump.
bool CAiStateFighter::UpdateWhileHit(f32 step) {
  const u32 posture = m_character->Posture();
  if (!IsBeingHit() || (posture != 7 && posture != 24)) {
    m_work->classTimer = 0.0f;
    return false;
  }
  if (Flag(ai_bits::kSpecial)) return false;
  m_work->classTimer += step;
  // At level 10 the chance is 2.5 percent after half a second and 7.5 after a full one. At level 0
  // it stays at or below zero for the first 0.75 seconds.
  const f32 chance = 0.5f * static_cast<f32>(m_command->GetLevelB()) + (60.0f * m_work->classTimer - 45.0f) / 6.0f;
  if (chance <= 0.0f || !AiRollPercent(SaturateToInt<i32>(chance))) return false;
  if (const CAiCommand* t = m_work->target) {
    if (t->character && AiCharacterInSpecialAction(t->character)) return false;
    orgl::S_FLOAT_VECTOR4 v;
    if (VectorToTarget(&v)) {
      // Jumps straight away from the target or to either side, never toward it: for v = (1, 0) the
      // x/z choices are (-1, 0), (0, 1) and (0, -1). Without a target the jump is pressed with no
      // new direction.
      switch (::RandomBelow(3)) {
        case 0: SetMoveDirection({-v.x, 0.0f, -v.z, 0.0f}); break;
        case 1: SetMoveDirection({-v.z, 0.0f, v.x, 0.0f}); break;
        default: SetMoveDirection({v.z, 0.0f, -v.x, 0.0f}); break;
      }
    }
  }
  PressInput(kAiInputJump, true);
  return true;
}

void CAiStateFighter::OnPhase3() {
  const CAiCommand* t = m_work->target;
  if (!(m_character->m_stateC & kCharaStateCGuarding) || !t) {
    ClearAllInput();
    SetCode(eAC_IDLE);
    return;
  }
  if (!t->character || !AiCharacterAttacking(t->character)) {
    ClearAllInput();
    SetCode(eAC_IDLE);
    return;
  }
  // The longer the guard lasts, the likelier the evade: at level 10 it is 5 percent at 0.5 elapsed
  // and 15 at 1.0. A failed roll presses guard again.
  const f32 chance = 0.5f * static_cast<f32>(m_command->GetLevelB()) + (60.0f * m_work->elapsed - 30.0f) / 3.0f;
  if (chance > 0.0f && AiRollPercent(SaturateToInt<i32>(chance))) {
    SetCode(eAC_ENGAGED);
    SetFlag(ai_bits::kEvade);
  } else {
    PressInput(kAiInputGuard, true);
  }
}

bool CAiStateFighter::MayUseSpecial() {
  if (g_BattleGlobals.difficulty < 1) return false;
  if (Flag(eACF_NAMED)) return true;
  return Flag(eACF_PRIORITY) && m_officer && (m_officer->state & kFighterOfficerSpecialBit);
}

bool CAiStateFighter::TrySpecialCombo() {
  const CAiCommand* t = m_work->target;
  if (!MayUseSpecial() || !AcceptsInput() || !g_AiServices.characters || !g_AiServices.characters->IsInSpecialStance(m_character))
    return false;
  if (!FighterHasPlayerFlag(t) || !t->character || (t->character->m_stateC & kCharaStateCNoLockOnMark) ||
      AiCharacterPosed(t->character) || t->IsMounted())
    return false;
  StartAction(kAiInputCharge, true);
  SetCode(eAC_ENGAGED);
  // This mark makes UpdateWhileHit hold back its jump; ContinueSpecial clears it when the special
  // ends.
  SetFlag(ai_bits::kSpecial);
  return true;
}

// Against a player's command the special lasts while the fighter is posed, when it keeps moving
// and tries extra actions, or still attacking. With another target or none it ends at once.
void CAiStateFighter::ContinueSpecial() {
  if (FighterHasPlayerFlag(m_work->target)) {
    if (AiCharacterPosed(m_character)) {
      MoveTowardDestination();
      (void)TryExtraAction();
      return;
    }
    if (IsAttacking()) return;
    ClearAllInput();
  }
  Idle();
  ClearFlag(ai_bits::kSpecial);
}

bool CAiStateFighter::EnterMode(CCharacter* /*character*/, u32 /*mode*/) {
  const CAiCommand* t = m_work->target;
  if (!FighterHasPlayerFlag(t) || !t->character || !AiCharacterPosed(t->character)) return false;
  const u32 k = ActionClass();
  if (k != 0 && k != 4 && k != 11) return false;
  const orgl::S_FLOAT_VECTOR4 here = Position(), there = t->GetPosition();
  const orgl::S_FLOAT_VECTOR4 own = m_command->GetFacing(), theirs = t->GetFacing();
  const f32 vx = here.x - there.x, vz = here.z - there.z;
  // The vector runs from the target to the fighter, so this asks whether the target faces the
  // fighter. With the target looking along +z, an offset of (10, 100) is 5.7 degrees off and
  // passes; (20, 100) is 11.3 and fails. The next test reverses the vector and allows the
  // fighter's own facing 45 degrees.
  if (AiHeadingGap(vx, vz, theirs.x, theirs.z) > kFighterSevenAndAHalfDegrees) return false;
  if (AiHeadingGap(-vx, -vz, own.x, own.z) > kAiQuarterPi) return false;
  SetCode(eAC_MODE);
  return true;
}

// Keeps guarding only while a player's command is the target and still posed; the angles EnterMode
// required are not tested again.
void CAiStateFighter::OnPhase7() {
  const CAiCommand* t = m_work->target;
  if (FighterHasPlayerFlag(t) && t->character && AiCharacterPosed(t->character)) {
    StartAction(kAiInputGuard, true);
    return;
  }
  Idle();
}
