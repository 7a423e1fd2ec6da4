// The gauge-2 mode's upkeep: the sequence of special actions, the mode's
// time, the finishing action, and the end of the mode with the battle-wide
// flags it set.
#include <algorithm>

#include "engine/core/bits.h"
#include "game/battle/action_tables.h"
#include "game/battle/character.h"
#include "game/battle/character_execution.h"
#include "game/battle/frame_context_flags.h"
#include "game/battle/model/chara_model_set.h"

namespace {

// This player's mode bit: 12 for player number 1, 11 for the others.
u32 G2PlayerBit(const CCharacter& c) {
  const u32 player = std::min<u32>(static_cast<u16>(c.m_playerSlot), 2);
  return player == 1 ? kFrameContextGauge2Player1 : kFrameContextGauge2Player0;
}

// Stocks used and gauge 3 go back.
void G2EndStock(CCharacter& c) {
  c.m_stats.levelGauge = std::clamp(c.m_stats.levelGauge - 200.0f, 0.0f, 200.0f);
  c.m_hits.gauge2Counter = static_cast<u32>(std::clamp<i64>(i64{c.m_hits.gauge2Counter} - 5, 0, 5));
}

bool G2TimeRuns(const CCharacter& c, u32 battleFlags) {
  return !HasFlag(c.m_stats.flags, kCharaStatsGauge2TimeHeld) && !(battleFlags & kFrameContextGauge2TimeHeld);
}

// The sequence was left: the mode ends at once.
void G2BreakSequence(CCharacter& c, SActionExecContext& ctx, bool resetTime) {
  c.m_stateB &= ~(kCharaStateBViewRequest8 | kCharaStateBViewRequest46);
  if (resetTime) {
    c.m_hits.gauge2Counter = static_cast<u32>(std::clamp<i64>(i64{c.m_hits.gauge2Counter} - 5, 0, 5));
  }
  c.m_stats.flags &= ~(kCharaStatsLevelUpCue | kCharaStatsLevelled | kCharaStatsGauge2Run | kCharaStatsLevelHold |
                       kCharaStatsLevelAura);
  ctx.battleFlags &= ~(G2PlayerBit(c) | kFrameContextGauge2Runs | kFrameContextsGauge2Frozen);
  if (resetTime) c.m_execution.statTimer1636 = 0.0f;
  c.m_stateB |= kCharaStateBLevelAuraEnds;
}

}  // namespace

void UpdateGauge2State(CCharacter& c, SActionExecContext& ctx) {
  u64& stats = c.m_stats.flags;
  if (!HasFlag(stats, kCharaStatsLevelled)) return;
  f32& timer = c.m_execution.statTimer1636;
  const f32 dt = ctx.dt;

  if (HasFlag(stats, kCharaStatsHoldBattleTimer)) {
    // A special used during the mode ends it once its action is over.
    if (timer > 0.0f) {
      if (G2TimeRuns(c, ctx.battleFlags)) timer -= dt;
      return;
    }
    if (HasFlag(c.m_stateC, kCharaStateCHoldCombo)) return;
    G2EndStock(c);
    stats &= ~(kCharaStatsLevelUpCue | kCharaStatsLevelled | kCharaStatsLevelHold | kCharaStatsHoldBattleTimer |
               kCharaStatsGauge2Run);
    timer = 0.0f;
    ctx.battleFlags &= ~(G2PlayerBit(c) | kFrameContextGauge2Runs);
    c.m_stateB |= kCharaStateBLevelAuraEnds;
    return;
  }
  if (HasFlag(stats, kCharaStatsLevelHold)) {
    // The finishing action runs out its window.
    if (G2TimeRuns(c, ctx.battleFlags)) timer -= dt;
    if (timer <= 0.0f) {
      timer = 0.0f;
      stats &= ~(kCharaStatsLevelUpCue | kCharaStatsLevelled | kCharaStatsLevelHold | kCharaStatsGauge2Run);
      ctx.battleFlags &= ~(G2PlayerBit(c) | kFrameContextGauge2Runs);
    }
    return;
  }
  if (HasFlag(c.m_stateA, kCharaStateADefeated)) {
    timer = 0.0f;
    stats &= ~(kCharaStatsLevelUpCue | kCharaStatsLevelled | kCharaStatsLevelHold | kCharaStatsGauge2Run |
               kCharaStatsLevelAura);
    ctx.battleFlags &= ~(G2PlayerBit(c) | kFrameContextGauge2Runs | kFrameContextsGauge2Frozen);
    return;
  }

  const ActionRecord* next = c.m_action.nextAction;
  const u16 cur = ctx.currentAction ? ctx.currentAction->id : 65535;
  const u16 n = next ? next->id : 65535;
  if (next && (cur == 185 || cur == 187 || cur == 190)) {
    c.m_stateB |= kCharaStateBViewRequest8;
    ctx.battleFlags &= ~kFrameContextGauge2Runs;
    if (cur == 190) ctx.battleFlags |= kFrameContextsGauge2Frozen;  // the others freeze
    if ((cur == 190 && n != 193) || (cur != 190 && n != 191)) G2BreakSequence(c, ctx, true);
    return;
  }
  if (next && cur == 193) {
    ctx.battleFlags &= ~kFrameContextEventA;
    if (n != 191) G2BreakSequence(c, ctx, false);
    return;
  }
  if (next && cur == 191) {
    stats &= ~kCharaStatsGauge2Run;
    ctx.battleFlags &= ~kFrameContextsGauge2Frozen;
  }
  if (HasFlag(stats, kCharaStatsGauge2Run)) return;
  if (timer > 0.0f && G2TimeRuns(c, ctx.battleFlags)) timer -= dt;
  if (timer <= 0.0f && !HasFlag(c.m_stateC, kCharaStateCAirborne)) {
    // Time is up: the finishing action, unless the character is in the air.
    stats |= kCharaStatsLevelHold | kCharaStatsGauge2Run;
    c.m_stateB |= kCharaStateBLevelAuraEnds;
    const u16 finish = c.m_hits.gauge2Counter < c.m_hits.gauge2Stocks ? 186 : 192;
    if (CCharaModelSet* set = c.GetModel(); set && ctx.tables) {
      static_cast<void>(StartAction(c, *ctx.tables, set->channels[0], finish, dt));
    }
    G2EndStock(c);
    timer = 0.5f;
  }
}
