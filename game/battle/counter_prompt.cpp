// The counter prompt: a special attack touching a player character that
// faces the attacker opens a short prompt (bit 24), then an input window
// (bit 23) in which the right game button makes both perform a counter pair.
// Also the lock-on indicator and the prompt's drawing.
#include <algorithm>
#include <cmath>

#include "game/audio/sound_system.h"
#include "game/battle/battle_world.h"
#include "game/battle/character.h"
#include "game/battle/projectile.h"
#include "game/battle/set_pieces.h"
#include "game/effect/effect_manager.h"

namespace {

// Seconds-like lengths indexed by slow level, in the same unit as the scaled step subtracted from
// promptTimer. Levels 0 and 1 share 0.5, level 2 gives 0.4, and level 3 or higher gives 0.25.
constexpr f32 kPromptWindows[4] = {0.5f, 0.5f, 0.4f, 0.25f};
constexpr f32 kPromptSecondGauge = 200.0f;
constexpr f32 kPromptFirstGauge = 1000.0f;
constexpr f32 kPromptZeroLength = 1.1920929e-5f;
constexpr i32 kPromptEffect = 418;
constexpr u32 kPromptOpenSe = 189;
constexpr u32 kPromptSuccessSe = 31;
constexpr i8 kPromptMaxRankClass = 2;
constexpr u64 kPromptStatsHeld = kCharaStatsLevelled;  // stats bit 56
constexpr u32 kPromptRingSprite = 28;
constexpr f32 kPromptRingHalf = 36.0f;

CEffectManager* PromptEffects() { return CEffectManager::Get(); }

bool PromptIsSpecialKind(u16 kind) { return kind == 6; }
bool PromptIsThrowKind(u16 kind) { return kind == 10 || kind == 11; }

// The id and the request bit are written together, so this replaces any id still waiting in
// m_requestedActionId.
void PromptRequestAction(CCharacter* c, u16 id) {
  c->m_requestedActionId = id;
  c->m_stateB |= kCharaStateBRequest;
}

// The attacker's counter action by its spawn type.
u16 PromptThrowCounterAction(u16 spawnType) {
  // The order of tests matters: 2 must be caught before the range up to 10. So 2 gives 443, 7
  // gives 440, 12 gives 450, and 13 falls through to 440.
  if (spawnType == 2) return 443;
  if (spawnType <= 10) return 440;
  if (spawnType == 11 || spawnType == 12) return 450;
  if (spawnType == 32) return 452;
  return 440;
}

// Clears the attacker, which is what DrawCounterPrompt and UpdateLockOnIndicator test, and
// notifies the effect only while it is still alive. The timers and frame flags are left to the
// caller.
void PromptEnd(SBattleSetPieces& s) {
  s.promptAttacker = nullptr;
  CEffectManager* m = PromptEffects();
  if (IsEffectAlive(m, s.promptEffect)) NotifyEffectEmitters(m, s.promptEffect);
  s.promptSource = nullptr;
}

// The counter pair: the player turns to the attacker and both act.
void PromptSucceed(CBattleWorld& world, SBattleSetPieces& s, CCharacter* p, f32 t) {
  // promptTimer keeps its remaining time rather than going idle. OpenCounterPrompt refuses while
  // either timer is at or above zero, so a new prompt has to wait for both this and followTimer to
  // run out.
  s.promptTimer = std::max(t, 0.0f);
  s.followTimer = std::max(kPromptFollowTime, s.followTimer);
  world.m_frameContext.flags &= ~kFrameContextPromptInput;
  p->m_stats.flags &= ~kCharaStatsCounterPrompt;
  if (CCharacter* e = s.promptAttacker) {
    // Points from the player to the attacker, height included; w is carried over from the
    // attacker's position and stays out of the length.
    orgl::S_FLOAT_VECTOR4 toward{e->m_position.x - p->m_position.x, e->m_position.y - p->m_position.y,
                                 e->m_position.z - p->m_position.z, e->m_position.w};
    const f32 length = std::sqrt(toward.x * toward.x + toward.y * toward.y + toward.z * toward.z);
    if (length >= kPromptZeroLength) {
      toward = {toward.x / length, toward.y / length, toward.z / length, toward.w};
    } else {
      // Standing in one place: keep the current facing instead of a NaN one.
      toward = {p->m_facing.x, p->m_facing.y, p->m_facing.z, e->m_position.w};
    }
    p->RequestPlacement(p->m_position, toward, true, true);
    const u16 kind = s.promptKind;
    // The player's action depends on all three groups of kinds, while the attacker's only
    // separates throw kinds from the rest: kind 6 gives 240 and 65, kind 10 gives 15 and an id
    // chosen by spawn type, other kinds give 195 and 65.
    PromptRequestAction(p, PromptIsSpecialKind(kind) ? 240 : PromptIsThrowKind(kind) ? 15 : 195);
    PromptRequestAction(e, PromptIsThrowKind(kind) ? PromptThrowCounterAction(e->m_spawnRecord.type) : 65);
    PlaySe(kPromptSuccessSe, 0.0f);
  }
  // Must come last, since it nulls the promptAttacker read above.
  PromptEnd(s);
}

// The game button of player 0 whose pad bit is `padBit` (the last one
// that matches); 0 when none.
u32 PromptGameButton(const CBattleWorld& world, u32 padBit) {
  u32 button = 0;
  for (u32 k = 0; k < 8; ++k) {
    if (world.m_buttonMaps[0][k] == padBit) button = 1u << k;
  }
  return button;
}

void PromptInputWindow(CBattleWorld& world, SBattleSetPieces& s, f32 t, f32 window) {
  CCharacter* p = world.m_playerCharacters[0];
  // The gauge is tested again on each step of the window, so a player who drops below 200 after
  // the prompt opened cannot answer it. Nothing here spends the gauge.
  if (!p || p->m_stats.gauge2.value < kPromptSecondGauge) return;
  // The timer counts down, so window - t is the time already spent: with a window of 0.5 and t at
  // 0.4, 0.1 has passed. Once that exceeds kPromptSourceHold the projectile pointer is dropped.
  if (s.promptSource && window - t > kPromptSourceHold) s.promptSource = nullptr;
  const u16 kind = s.promptKind;
  const u32 padBit = PromptIsSpecialKind(kind) ? 8u : PromptIsThrowKind(kind) ? 2u : 4u;
  const u32 button = PromptGameButton(world, padBit);
  // A zero button means player 0 has no game button mapped to this pad bit, and the prompt then
  // cannot be answered.
  if (!button || !((p->m_input.pressedA | p->m_input.pressedB) & button)) return;
  PromptSucceed(world, s, p, t);
}

bool PromptHidesIndicator(const CCharacter& p, const CCharacter& q) {
  if (q.m_stateA & (kCharaStateANoLockOnMark | kCharaStateADefeated)) return true;
  if (p.m_stateA & kCharaStateAHoldTimer) return true;
  if (q.m_stateC & kCharaStateCNoLockOnMark) return true;
  if (q.m_figureBuff.buffWord & kCharaBuffNoNearGround) return true;
  const ActionRecord* record = q.m_action.CurrentAction();
  // With no current action, there is no id to hide the mark for.
  if (!record) return false;
  const u16 id = record->id;
  return id == 72 || id == 73 || id == 1072 || id == 1073;
}

}  // namespace

f32 GetCounterPromptWindow(u32 levelSetting) { return kPromptWindows[std::min(levelSetting, 3u)]; }

namespace {

// Steps 1-4 of the prompt's start; false when the source keeps its prompt
// word (a special kind without the first gauge, or a player not facing).
bool OpenCounterPrompt(CBattleWorld& world, CCharacter* p, CProjectile* source) {
  SBattleSetPieces* s = world.m_setPieces;
  CCharacter* e = source ? source->owner : nullptr;
  if (g_BattleGlobals.flags & eBF_TWO_PLAYERS) return true;
  // Idle timers hold -1, so zero still counts as running.
  if (s->promptTimer >= 0.0f || s->followTimer >= 0.0f) return true;
  if (!p || !(p->m_kindFlags & kCharaKindControlled)) return true;
  if ((p->m_stateC & kCharaStateCAirborne) || (p->m_stats.flags & kPromptStatsHeld)) return true;
  if (!p->IsNearGround() || p->m_carrier) return true;
  if (p->m_stats.gauge2.value < kPromptSecondGauge) return true;
  if (!e || e->m_stats.rankClass >= kPromptMaxRankClass) return true;

  IBattleSetPieceHost& host = SetPieceHost();
  u16 kind = host.GetAttackClass(*e);
  // This flag overrides the attack class, so the first-gauge test below applies to such an
  // attacker whatever its class was.
  if (host.GetAiCommandFlags(*e) & eACF_SPECIAL_ATTACKER) kind = 6;
  if (PromptIsSpecialKind(kind) && p->m_stats.gauge1.value < kPromptFirstGauge) return false;

  // Only a player facing the attacker is prompted.
  f32 vx = p->m_position.x - e->m_position.x, vz = p->m_position.z - e->m_position.z;
  const f32 length2 = vx * vx + vz * vz;
  if (length2 < kPromptZeroLength) return false;
  const f32 inv = 1.0f / std::sqrt(length2);
  vx *= inv;
  vz *= inv;
  // The vector runs from attacker to player, so a positive dot product means the player looks
  // away. With the attacker at x 0 and the player at x 10, facing -x gives -1 and passes; facing
  // exactly sideways gives 0 and passes too.
  if (vx * p->m_facing.x + vz * p->m_facing.z > 0.0f) return false;

  world.m_frameContext.flags |= kFrameContextPromptOpening;
  p->m_stats.flags |= kCharaStatsCounterPrompt;
  s->promptTimer = std::max(kPromptOpening, s->promptTimer);
  s->promptKind = kind;
  s->promptSource = source;
  s->promptAttacker = e;
  CEffectManager* m = PromptEffects();
  // An effect still alive from an earlier prompt is kept instead of starting a second one.
  if (!IsEffectAlive(m, s->promptEffect)) s->promptEffect = PlayEffect(m, nullptr, kPromptEffect);
  PlaySe(kPromptOpenSe, 0.0f);
  return true;
}

}  // namespace

void StartCounterPrompt(CBattleWorld& world, CCharacter* p, CProjectile* source) {
  if (!world.m_setPieces) return;
  // The instance asks once: its prompt word goes whether or not it opened.
  if (OpenCounterPrompt(world, p, source) && source) source->counterPrompt = 0;
}

void UpdateCounterPrompt(CBattleWorld& world, f32 scaledStep) {
  SBattleSetPieces* s = world.m_setPieces;
  if (!s) return;
  if (s->promptTimer >= 0.0f) {
    const f32 t = s->promptTimer - scaledStep;
    s->promptTimer = t;
    const i8 level = world.m_frameContext.slowLevel;
    // A negative level must become 0 before the cast; cast directly, -1 would turn into a huge
    // unsigned value and select the shortest window.
    const f32 window = GetCounterPromptWindow(level < 0 ? 0u : static_cast<u32>(level));
    const bool opening = (world.m_frameContext.flags & kFrameContextPromptOpening) != 0;
    if (t >= 0.0f) {
      if (!opening) PromptInputWindow(world, *s, t, window);
    } else if (opening) {
      world.m_frameContext.flags &= ~kFrameContextPromptOpening;
      world.m_frameContext.flags |= kFrameContextPromptInput;
      if (CCharacter* p0 = world.m_playerCharacters[0]) p0->m_stats.flags &= ~kCharaStatsCounterPrompt;
      // t is negative here, so the timer restarts at the full window and the overshoot of the
      // opening is not deducted.
      s->promptTimer = std::max(window, t);
    } else {
      world.m_frameContext.flags &= ~kFrameContextPromptInput;
      s->promptTimer = -1.0f;
      PromptEnd(*s);
    }
    // Blinking advances only on steps that began with promptTimer running; a negative blinkTimer
    // leaves the phase as it is.
    if (s->blinkTimer >= 0.0f) {
      s->blinkTimer -= scaledStep;
      if (s->blinkTimer < 0.0f) {
        s->blinkPhase = (s->blinkPhase + 1) % 2;
        s->blinkTimer = kPromptBlinkTime;
      }
    }
  }
  // Runs independently of promptTimer, and snaps to -1 on expiry.
  if (s->followTimer >= 0.0f) {
    s->followTimer -= scaledStep;
    if (s->followTimer < 0.0f) s->followTimer = -1.0f;
  }
}

void DrawCounterPrompt(CBattleWorld& world, const orgl::S_FLOAT_MATRIX44& viewProjection) {
  const SBattleSetPieces* s = world.m_setPieces;
  const u32 flags = world.m_frameContext.flags;
  if (!s || !(flags & (kFrameContextPromptInput | kFrameContextPromptOpening))) return;
  const CCharacter* e = s->promptAttacker;
  if (!e) return;
  orgl::S_FLOAT_VECTOR4 anchor = e->m_position;
  anchor.y += e->m_height - 5.0f;
  orgl::S_FLOAT_VECTOR4 clip;
  Vec4Transform(&clip, &viewProjection, &anchor);
  if (!(clip.w != 0.0f) || !std::isfinite(clip.w)) return;  // behind the eye plane: no place on screen
  // Maps clip space to a 1920 by 1080 screen: a ratio of 0.5 gives x = 480 + 960 = 1440. The y
  // axis is flipped and moved 24 down, so 0.5 gives 540 - 270 + 24 = 294.
  const f32 x = clip.x / clip.w * 1920.0f * 0.5f + 960.0f;
  const f32 y = 540.0f - clip.y / clip.w * 1080.0f * 0.5f + 24.0f;

  i32 size = static_cast<i32>(kPromptSize);
  if (flags & kFrameContextPromptOpening) {
    const f32 elapsed = kPromptOpening - s->promptTimer;
    // Shrinks from twice kPromptSize to once over the opening; halfway through, the factor is 1.5.
    if (elapsed < kPromptOpening) size = static_cast<i32>((2.0f - elapsed / kPromptOpening) * kPromptSize);
  }
  IBattleSetPieceHost& host = SetPieceHost();
  static_cast<void>(host.DrawSprite(kPromptHudSheet, kPromptRingSprite, x - kPromptRingHalf, y - kPromptRingHalf,
                                    x + kPromptRingHalf, y + kPromptRingHalf, true));
  // Each kind group owns two consecutive sprites, and blinkPhase, 0 or 1, picks between them. The
  // grouping must match the pad bits chosen in PromptInputWindow.
  const u32 base = PromptIsSpecialKind(s->promptKind) ? 185u : PromptIsThrowKind(s->promptKind) ? 189u : 187u;
  const f32 half = static_cast<f32>(size / 2);
  static_cast<void>(host.DrawSpriteNatural(kPromptCommonSheet, base + s->blinkPhase, x - half, y - half));
}

void UpdateLockOnIndicator(CBattleWorld& world, const orgl::S_FLOAT_MATRIX44* viewProjection, CCharacter* p,
                           u32 viewIndex) {
  CCharacter* target = nullptr;
  if (viewProjection && p) {
    // A lock-on target takes precedence: while one is set the prompt is not drawn, even if the
    // target's own mark is hidden.
    if (CCharacter* q = p->m_lockOnTarget) {
      if (!PromptHidesIndicator(*p, *q)) target = q;
    } else if (world.m_setPieces && world.m_setPieces->promptAttacker) {
      DrawCounterPrompt(world, *viewProjection);
    }
  }
  // Called on every path, so a null target reaches the host when there is nothing to mark.
  SetPieceHost().SetLockOnIndicatorTarget(target, viewIndex);
}
