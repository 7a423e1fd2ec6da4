// The gauge-2 mode's upkeep: the sequence of special actions, the mode's
// time, the finishing action, and the end of the mode with the battle-wide
// flags it set.
#include <algorithm>

#include "game/battle/action_tables.h"
#include "game/battle/character.h"
#include "game/battle/character_execution.h"
#include "game/battle/model/chara_model_set.h"

namespace {

inline bool G2Bit(u64 word, u32 bit) { return ((word >> bit) & 1u) != 0; }
constexpr u64 G2Mask(u32 bit) { return u64{1} << bit; }

constexpr u32 kG2Frozen = (1u << 8) | (1u << 9) | (1u << 10) | (1u << 16) | (1u << 20);
constexpr u32 kG2Starts = 1u << 26;
constexpr u32 kG2TimeHeld = 1u << 29;

// This player's mode bit: 12 for player number 1, 11 for the others.
u32 G2PlayerBit(const CCharacter& c) {
  const u32 player = std::min<u32>(static_cast<u16>(c.m_playerSlot), 2);
  return player == 1 ? (1u << 12) : (1u << 11);
}

// Stocks used and gauge 3 go back.
void G2EndStock(CCharacter& c) {
  c.m_stats.levelGauge = std::clamp(c.m_stats.levelGauge - 200.0f, 0.0f, 200.0f);
  c.m_hits.gauge2Counter = static_cast<u32>(std::clamp<i64>(i64{c.m_hits.gauge2Counter} - 5, 0, 5));
}

bool G2TimeRuns(const CCharacter& c, u32 battleFlags) {
  return !G2Bit(c.m_stats.flags, 18) && !(battleFlags & kG2TimeHeld);
}

// The sequence was left: the mode ends at once.
void G2BreakSequence(CCharacter& c, SActionExecContext& ctx, bool resetTime) {
  c.m_stateB &= ~(G2Mask(8) | G2Mask(46));
  if (resetTime) {
    c.m_hits.gauge2Counter = static_cast<u32>(std::clamp<i64>(i64{c.m_hits.gauge2Counter} - 5, 0, 5));
  }
  c.m_stats.flags &= ~(G2Mask(13) | G2Mask(56) | G2Mask(59) | G2Mask(57) | G2Mask(8));
  ctx.battleFlags &= ~(G2PlayerBit(c) | kG2Starts | kG2Frozen);
  if (resetTime) c.m_execution.statTimer1636 = 0.0f;
  c.m_stateB |= G2Mask(9);
}

}  // namespace

void UpdateGauge2State(CCharacter& c, SActionExecContext& ctx) {
  u64& stats = c.m_stats.flags;
  if (!G2Bit(stats, 56)) return;
  f32& timer = c.m_execution.statTimer1636;
  const f32 dt = ctx.dt;

  if (G2Bit(stats, 58)) {
    // A special used during the mode ends it once its action is over.
    if (timer > 0.0f) {
      if (G2TimeRuns(c, ctx.battleFlags)) timer -= dt;
      return;
    }
    if (G2Bit(c.m_stateC, 32)) return;
    G2EndStock(c);
    stats &= ~(G2Mask(13) | G2Mask(56) | G2Mask(57) | G2Mask(58) | G2Mask(59));
    timer = 0.0f;
    ctx.battleFlags &= ~(G2PlayerBit(c) | kG2Starts);
    c.m_stateB |= G2Mask(9);
    return;
  }
  if (G2Bit(stats, 57)) {
    // The finishing action runs out its window.
    if (G2TimeRuns(c, ctx.battleFlags)) timer -= dt;
    if (timer <= 0.0f) {
      timer = 0.0f;
      stats &= ~(G2Mask(13) | G2Mask(56) | G2Mask(57) | G2Mask(59));
      ctx.battleFlags &= ~(G2PlayerBit(c) | kG2Starts);
    }
    return;
  }
  if (G2Bit(c.m_stateA, 50)) {
    timer = 0.0f;
    stats &= ~(G2Mask(13) | G2Mask(56) | G2Mask(57) | G2Mask(59) | G2Mask(8));
    ctx.battleFlags &= ~(G2PlayerBit(c) | kG2Starts | kG2Frozen);
    return;
  }

  const ActionRecord* next = c.m_action.nextAction;
  const u16 cur = ctx.currentAction ? ctx.currentAction->id : 65535;
  const u16 n = next ? next->id : 65535;
  if (next && (cur == 185 || cur == 187 || cur == 190)) {
    c.m_stateB |= G2Mask(8);
    ctx.battleFlags &= ~kG2Starts;
    if (cur == 190) ctx.battleFlags |= kG2Frozen;  // the others freeze
    if ((cur == 190 && n != 193) || (cur != 190 && n != 191)) G2BreakSequence(c, ctx, true);
    return;
  }
  if (next && cur == 193) {
    ctx.battleFlags &= ~(1u << 8);
    if (n != 191) G2BreakSequence(c, ctx, false);
    return;
  }
  if (next && cur == 191) {
    stats &= ~G2Mask(59);
    ctx.battleFlags &= ~kG2Frozen;
  }
  if (G2Bit(stats, 59)) return;
  if (timer > 0.0f && G2TimeRuns(c, ctx.battleFlags)) timer -= dt;
  if (timer <= 0.0f && !G2Bit(c.m_stateC, 0)) {
    // Time is up: the finishing action, unless the character is in the air.
    stats |= G2Mask(57) | G2Mask(59);
    c.m_stateB |= G2Mask(9);
    const u16 finish = c.m_hits.gauge2Counter < c.m_hits.gauge2Stocks ? 186 : 192;
    if (CCharaModelSet* set = c.GetModel(); set && ctx.tables) {
      static_cast<void>(StartAction(c, *ctx.tables, set->channels[0], finish, dt));
    }
    G2EndStock(c);
    timer = 0.5f;
  }
}
