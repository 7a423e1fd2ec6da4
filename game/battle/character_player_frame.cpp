// The player-only part of the behaviour frame: gauge-level presentation,
// loop sounds, order timer, grab shots and target orders, and the pad
// vibration the character asked for.
#include <algorithm>
#include <cassert>
#include <cmath>

#include "engine/core/bits.h"
#include "game/battle/action_record_info.h"
#include "game/battle/action_tables.h"
#include "game/battle/character.h"
#include "game/data/campaign_services.h"
#include "game/data/game_options.h"
#include "game/battle/character_action_choice.h"
#include "game/battle/character_behaviour.h"
#include "game/battle/projectile.h"
#include "game/battle/set_pieces.h"
#include "game/battle/shot_param.h"
#include "game/battle/state/battle_state.h"
#include "game/stage/stage_ground.h"

namespace {

constexpr f32 kPlayerChainCap = 2.1f;
constexpr f32 kPlayerChainSteps[5] = {0.0f, 0.25f, 0.25f, 0.25f, 0.5f};

void PlayerRequest(CCharacter* c, u16 id) {
  c->m_requestedActionId = id;
  c->m_stateB |= kCharaStateBRequest;
}

void PlayerLoop(CCharacter* c, u32 slot, u16 id) {
  if (c->m_sounds.IsSlotPlaying(slot, id) || !g_BattleWorldServices.sound) return;
  c->m_sounds.StopSlot(slot, 0);
  S_SE_EMITTER* emitter = g_BattleWorldServices.sound->AcquireEmitter(c->m_position);
  if (!emitter) return;
  g_BattleWorldServices.sound->EmitterPlay(emitter, id, CCharaSound::PlaysUnpositioned(c));
  c->m_sounds.SetSlotEmitter(slot, emitter);
}

void PlayerShot(CCharacter* c, u16 id) {
  if (!g_BattleWorldServices.shots) return;
  const ShotParam* shot = g_BattleWorldServices.shots->GetShotParam(id);
  if (!shot) return;
  CProjectile* out[16] = {};
  const orgl::S_FLOAT_MATRIX44* frame = c->GetBoneMatrix(static_cast<u32>(std::max<i16>(c->m_weaponBone, 0)));
  static_cast<void>(g_BattleWorldServices.shots->SpawnAimedProjectiles(c, shot, frame, 1, -1.0f, 0, out, 16));
}

void PlayerQueueEffect(CCharacter* c, u16 id, orgl::S_FLOAT_VECTOR4 at) {
  CharaJointEffect e;
  e.position = at;
  e.flags = kJointEffectUsePosition;
  e.effectId = id;
  static_cast<void>(c->m_effects.QueueJointEffect(e));
}

// Keeps effect `id` alive at the character while `keep` holds.
void PlayerKeepEffect(CCharacter* c, EffectHandle* handle, u16 id, bool keep) {
  ICharaSoundOutput* out = g_BattleWorldServices.sound;
  if (!keep || !out) {
    *handle = kInvalidEffectHandle;
    return;
  }
  if (!out->IsEffectAlive(*handle)) *handle = out->PlayEffect(id);
  out->SetEffectPosition(*handle, c->m_position);
}

}  // namespace

namespace {

constexpr u16 kPlayerDashAction = 5;
// The force order: held button 6 calls the player's force to the player
// every half second; a press plays its call unless the action is 96.
constexpr u32 kForceOrderButton = 1u << 6;
constexpr f32 kForceOrderInterval = 0.5f;
constexpr u16 kForceOrderQuietAction = 96;
constexpr u32 kForceOrderSe = 212;
constexpr u16 kDuelAnswerAction = 280;
constexpr u32 kDuelSessionNotice = 11;  // the online partner is told of the duel
// Stats bit 48 keeps the dash from trailing.
constexpr u64 kPlayerStatsNoDashTrail = u64{1} << 48;
constexpr orgl::S_FLOAT_VECTOR4 kPlayerAfterimageColour{0.3f, 0.7f, 1.0f, 1.0f};
// The battle world's afterimage tuning of the level trail.
constexpr f32 kLevelTrailDuration = 0.5f;
constexpr f32 kLevelTrailInterval = 0.1f;
constexpr f32 kLevelTrailFadeIn = 0.3f;
constexpr f32 kLevelTrailOpacity = 0.5f;

bool IsTrailActionType(u16 type) {
  switch (type) {
    case 1: case 3: case 4: case 5: case 10: case 11: case 14:
      return true;
    default:
      return false;
  }
}

}  // namespace

namespace {

constexpr u16 kPostEffectVariantType = 9;  // a model descriptor type with its own post-effect variant

// The character post effect of the player's view; online only for a
// character whose command carries the local player's side bit, on view 0.
void PlayerPostEffect(const CCharacter* c, u32 op) {
  IBattleWorldGraphics* graphics = g_BattleWorldServices.graphics;
  if (!graphics) return;
  u32 view = 0;
  if (g_BattleGlobals.flags & eBF_ONLINE) {
    IAiCommandRecords* records = g_BattleWorldServices.aiRecords;
    const u32 local = g_BattleGlobals.localPlayer < 2 ? g_BattleGlobals.localPlayer : 0;
    if (!c->m_stats.aiCommand || !records || !(records->PlayerBits(c->m_stats.aiCommand) & (1u << local))) return;
  } else if (g_pBattleWorld && c->m_playerSlot >= 0 && c->m_playerSlot < 2) {
    const u32 v = g_pBattleWorld->m_viewIndex[c->m_playerSlot];
    view = v < 2 ? v : 0;
  }
  graphics->PostEffectFront(op, view, c->m_spawnParams.model.modelClass == kPostEffectVariantType);
}

}  // namespace

void UpdatePlayer(CCharacter* c) {
  assert(c && (c->m_kindFlags & kCharaKindPlayer));
  // Before the action's first hit the action counts as started.
  if (c->GetTimeToFirstHit() <= 0.0f) c->m_stateA |= kCharaStateAFirstHitDue;
  SCharaFrameState& f = c->m_frame;
  SCharaStats& stats = c->m_stats;
  const u32 buff = c->m_figureBuff.buffWord;
  if ((buff & (kCharaBuffRandomSpeed | kCharaBuffQuick)) && stats.speedFactor < 1.2f) stats.speedFactor = 1.2f;
  const ActionRecord* running = c->m_action.CurrentAction();
  // A hastened dash leaves a trail.
  if (stats.speedFactor2 * stats.speedFactor > 1.0f && HasFlag(c->m_stateB, kCharaStateBTargetRange) && running &&
      running->id == kPlayerDashAction && !(stats.flags & kPlayerStatsNoDashTrail)) {
    c->StartAfterimage(0.7f, 1.0f, 0.7f, 0.7f, &kPlayerAfterimageColour, 1, 3);
  }
  if (HasFlag(c->m_stateB, kCharaStateBTargetRange)) g_BattleGlobals.displayFlags &= ~kDisplayFlagUnknownBit23;
  const bool levelled = (stats.flags & kCharaStatsLevelled) != 0;
  if (levelled && stats.gaugeLevel >= 1) {
    c->m_stateA |= kCharaStateALevelGuard;
  } else {
    c->m_stateA &= ~kCharaStateALevelGuard;
  }
  if (HasFlag(stats.flags, kCharaStatsShotRequest)) {
    PlayerShot(c, 93);
    stats.flags &= ~kCharaStatsShotRequest;
  }
  // Levelled attacks from gauge level 2 leave the level trail.
  if (levelled && HasFlag(c->m_stateB, kCharaStateBTargetRange) && running && IsTrailActionType(ActionType(*running)) &&
      !(c->m_stateA & (kCharaStateANoGroundStep2 | kCharaStateAMounted)) && stats.gaugeLevel >= 2) {
    c->StartAfterimage(kLevelTrailDuration, kLevelTrailInterval, kLevelTrailFadeIn, kLevelTrailOpacity,
                       &kPlayerAfterimageColour, 1, 5);
  }

  // Level aura and the level loop sound.
  const bool aura = levelled && !(stats.flags & kCharaStatsLevelHold) && stats.gaugeLevel >= 5 &&
                    !HasFlag(c->m_stateA, kCharaStateAMounted) && !HasFlag(c->m_stateB, kCharaStateBViewRequest46);
  PlayerKeepEffect(c, &f.levelAura, 429, aura);
  if (levelled && !(stats.flags & (kCharaStatsLevelHold | kCharaStatsHoldBattleTimer)) &&
      c->m_hits.levelBonus / 12.0f < 0.3f) {
    PlayerLoop(c, 3, 41);
  } else {
    c->m_sounds.StopSlot(3, 10);
  }
  const ActionRecord* current = c->m_action.CurrentAction();
  if (HasFlag(c->m_stateB, kCharaStateBTargetRange) && levelled && !(current && HasFlag(current->flags2, kActionRecord2FixedSpeed))) {
    const i32 level = std::clamp(stats.gaugeLevel, 0, 5);
    if (level >= 1) f.chainValue = std::min(f.chainValue + kPlayerChainSteps[level - 1], kPlayerChainCap);
  }
  if (levelled && stats.gaugeLevel >= 1 && stats.gaugeLevel <= 3)
    g_BattleGlobals.displayFlags &= ~(kDisplayFlagGauge2Player0 | kDisplayFlagGauge2Player1);

  // Order timer: the force order needs the character's command; story
  // battles give none.
  if (f.orderTimer >= 0.0f) f.orderTimer -= c->m_ownStep;
  if (f.orderTimer < 0.0f) {
    c->m_stateB &= ~kCharaStateBOrder;
    const bool calling = ((c->m_input.heldA | c->m_input.heldB) & kForceOrderButton) != 0;
    if (calling && !HasFlag(c->m_stateA, kCharaStateAMounted | kCharaStateAHoldTimer) &&
        !c->IsSpecialActionActive() && !(stats.flags & kCharaStatsLevelled) && stats.aiCommand &&
        g_BattleGlobals.gameMode != 0) {
      f.orderTimer = kForceOrderInterval;
      if (IBattleWorldSession* session = g_BattleWorldServices.session) session->RelocatePlayerForce(c);
      const ActionRecord* action = c->m_action.CurrentAction();
      if (((c->m_input.pressedA | c->m_input.pressedB) & kForceOrderButton) &&
          !(action && action->id == kForceOrderQuietAction) && g_BattleWorldServices.sound)
        (void)g_BattleWorldServices.sound->Play(kForceOrderSe);
    }
  }

  if (HasFlag(c->m_stateA, kCharaStateACharging)) {
    PlayerLoop(c, 1, 179);
  } else {
    c->m_sounds.StopSlot(1, 10);
  }
  if (HasChargeLevel3(c->m_action)) {
    // Once as the third level is reached.
    if (!(c->m_requestWord & kCharaRequestChargeLevel3Cue) && g_BattleWorldServices.sound)
      g_BattleWorldServices.sound->PlayCharacterSe(121, c);
    c->m_requestWord |= kCharaRequestChargeLevel3Cue;
    c->m_sounds.StopSlot(2, 6);
  } else {
    c->m_requestWord &= ~kCharaRequestChargeLevel3Cue;
    if (f.actionPhase == 3) {
      PlayerLoop(c, 2, 219);
    } else {
      c->m_sounds.StopSlot(2, 6);
    }
  }
  if (c->m_requestWord & kCharaRequestOption) PlayerPostEffect(c, ePEF_START);
  c->m_requestWord &= ~kCharaRequestOption;

  if (TakeFlag(&c->m_stateB, kCharaStateBPlayerCue)) {
    orgl::S_FLOAT_VECTOR4 at = c->m_position;
    at.y = c->m_groundHeight;
    PlayerQueueEffect(c, 101, at);
    if (g_BattleWorldServices.sound) g_BattleWorldServices.sound->PlayCharacterSe(180, c);
  }
  c->m_stateB &= ~kCharaStateBDefeatNotice;

  // Grab and release of a held player.
  CCharacter* carrier = c->m_carrier;
  if (TakeFlag(&c->m_stateB, kCharaStateBDismount) && HasFlag(c->m_stateA, kCharaStateAMounted) && carrier) {
    stats.flags |= kCharaStatsSpecial;
    carrier->m_stats.flags |= kCharaStatsSpecial;
    f.holdTime = std::max(f.holdTime, 5.5f);
    carrier->m_frame.holdTime = std::max(carrier->m_frame.holdTime, 0.5f);
    if (HasFlag(carrier->m_kindFlags, kCharaKindLarge) && !HasFlag(stats.flags, kCharaStatsSpecialFree)) {
      stats.gauge1.value = std::max(stats.gauge1.value - 1000.0f, 0.0f);
      PlayerShot(c, 1);
      if (g_BattleWorldServices.sound) g_BattleWorldServices.sound->PlayCharacterSe(184, c);
    }
  }
  if (TakeFlag(&c->m_stateB, kCharaStateBMountShot)) {
    stats.flags &= ~kCharaStatsSpecial;
    if (carrier && HasFlag(carrier->m_kindFlags, kCharaKindLarge)) {
      PlayerShot(c, 2);
    } else {
      PlayerRequest(c, 168);
    }
    if (HasFlag(c->m_stateA, kCharaStateAMounted) && carrier) {
      carrier->m_stats.flags &= ~kCharaStatsSpecial;
      PlayerRequest(carrier, 70);
    }
  }

  // Special-view requests and the view's character post effect (the
  // special-view objects are not built: they never hold a request).
  IBattleWorldGraphics* graphics = g_BattleWorldServices.graphics;
  if (TakeFlag(&c->m_stateB, kCharaStateBViewRequest46) && graphics) graphics->PostEffectFront(ePEF_RESET, 0, false);
  ICharaSoundOutput* sound = g_BattleWorldServices.sound;
  if (TakeFlag(&c->m_stateB, kCharaStateBViewSound)) {
    if (sound) sound->Play(191);
    if (graphics) graphics->PostEffectFront(ePEF_RESET, 0, false);
  }
  if (TakeFlag(&c->m_stateB, kCharaStateBViewRequest8)) PlayerPostEffect(c, ePEF_RESET);
  if (TakeFlag(&c->m_stateB, kCharaStateBViewRequest63)) PlayerPostEffect(c, ePEF_STOP);
  if (HasFlag(stats.flags, kCharaStatsLevelUpCue)) {
    stats.flags &= ~kCharaStatsLevelUpCue;
    if (g_BattleWorldServices.sound) {
      const EffectHandle h = g_BattleWorldServices.sound->PlayEffect(164);
      g_BattleWorldServices.sound->SetEffectPosition(h, c->m_position);
    }
  }
  if (TakeFlag(&c->m_stateB, kCharaStateBLevelAuraEnds)) {
    PlayerPostEffect(c, ePEF_END);
    stats.flags &= ~kCharaStatsLevelAura;
    f.levelAura = kInvalidEffectHandle;
  }
  // The duel: the character and, outside two-player battles, its engaged
  // partner, who answers with action 280.
  if (TakeFlag(&c->m_stateB, kCharaStateBViewRequest44) && g_pBattleWorld) {
    RegisterDuelCharacter(*g_pBattleWorld, c);
    if (!(g_BattleGlobals.flags & eBF_TWO_PLAYERS) && c->m_engagedTarget) {
      RegisterDuelCharacter(*g_pBattleWorld, c->m_engagedTarget);
      PlayerRequest(c->m_engagedTarget, kDuelAnswerAction);
    }
    // Online the local player's duel tells the partner.
    const u32 slot = c->m_playerSlot >= 0 ? std::min<u32>(static_cast<u32>(c->m_playerSlot), 2u) : 2u;
    IBattleWorldSession* session = g_BattleWorldServices.session;
    if ((g_BattleGlobals.flags & eBF_ONLINE) && slot == g_BattleGlobals.localPlayer && session)
      session->SendSessionNotice(kDuelSessionNotice, 0);
  }

  // Linked figures follow the order of status 2.
  const u32 order = c->m_requestWord & (kCharaRequestOrderA | kCharaRequestOrderB);
  if (order && c->m_status.Has(2)) {
    for (u32 i = 0; i < 4; ++i) {
      if (CCharacter* figure = c->m_linkedFigures[0][i]) PlayerRequest(figure, (order & kCharaRequestOrderB) ? 260 : 240);
    }
  }
  c->m_requestWord &= ~(kCharaRequestOrderA | kCharaRequestOrderB);

  // The lock-on target is pulled in front of the character.
  if (TakeFlag(&c->m_stateB, kCharaStateBLockOnShot) && c->m_lockOnTarget) {
    CCharacter* t = c->m_lockOnTarget;
    t->m_stateA |= kCharaStateANoLockOnMark;
    PlayerRequest(t, 65);
    orgl::S_FLOAT_VECTOR4 ahead{c->m_position.x + 120.0f * c->m_facing.x, 0.0f,
                                c->m_position.z + 120.0f * c->m_facing.z, 1.0f};
    const CStage* stage = g_pBattleMain ? g_pBattleMain->m_stage : nullptr;
    if (stage) ahead.y = GetGroundHeight(stage, ahead, 50.0f, nullptr, 1);
    ahead.y += t->m_stats.heightOffset;
    const orgl::S_FLOAT_VECTOR4 back{-c->m_facing.x, -c->m_facing.y, -c->m_facing.z, 0.0f};
    t->RequestPlacement(ahead, back, true, false);
    t->m_frame.holdTime = std::max(t->m_frame.holdTime, 10.0f);
    if (g_BattleWorldServices.sound) g_BattleWorldServices.sound->Play(31);
  }
  if (g_BattleGlobals.flags & eBF_KEEP_A) stats.flags |= kCharaStatsIgnoresPlayerKind | kCharaStatsFigure;
}

void UpdatePlayerPad(CCharacter* c, u32 pad) {
  const u16 kind = c->m_frame.pendingVibration;
  c->m_frame.pendingVibration = 0;
  IBattleWorldPads* pads = g_BattleWorldServices.pads;
  if (kind < 1 || kind > 7 || !pads) return;
  const u32 frameRate = pads->FrameMode() == 2 ? 30u : 60u;
  struct SPadKind {
    u32 frames;
    f32 strengths[2];
  };
  static constexpr SPadKind kKinds[8] = {{0, {0, 0}},        {40, {1.0f, 0.5f}}, {16, {0.5f, 0.25f}},
                                         {8, {0.5f, 0.25f}}, {2, {0.5f, 0.25f}}, {2, {0.5f, 0.25f}},
                                         {8, {0.5f, 0.25f}}, {16, {0.5f, 0.25f}}};
  const SPadKind& k = kKinds[kind];
  const u32 frames = frameRate * k.frames / 60u;
  for (u32 motor = 0; motor < 2; ++motor) pads->SetVibration(pad, motor, frames, k.strengths[motor]);
}

namespace {

constexpr u32 kReadButtons[] = {0, 1, 2, 3, 4, 5, 6, 7, 12, 13, 14, 15};
constexpr u32 kGameModeZeroButtons[8] = {1, 2, 4, 8, 64, 128, 16, 32};
constexpr u32 kExtraButtons[4] = {256, 512, 1024, 2048};
constexpr u32 kGrabGameButton = 1;

bool ReadVecFinite(const orgl::S_FLOAT_VECTOR4& v) {
  return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z) && std::isfinite(v.w);
}

// (x, 0, z) through the camera's rotation rows, on the ground, normalised;
// false when it vanishes there (straight up or down).
bool ReadTurnToCamera(f32 x, f32 z, const orgl::S_FLOAT_MATRIX44& camera, orgl::S_FLOAT_VECTOR4* out) {
  orgl::S_FLOAT_VECTOR4 v{x * camera.m[0][0] + z * camera.m[2][0], 0.0f, x * camera.m[0][2] + z * camera.m[2][2], 0.0f};
  const f32 length = std::sqrt(v.x * v.x + v.z * v.z);
  if (!(length > 1.1920929e-5f)) return false;
  v.x /= length;
  v.z /= length;
  *out = v;
  return true;
}

}  // namespace

void CBattleWorld::BuildPlayerButtonMaps() {
  // The button functions: a grabbable enemy in front is grabbed with the
  // charge attack (game button 1), for players and computer characters alike.
  for (u32 p = 0; p < 3; ++p) {
    for (u32 k = 0; k < 8; ++k) m_buttonCodes[p][k] = 0;
    m_buttonCodes[p][kGrabGameButton] = kButtonCodeGrab;
  }
  for (u32 j = 0; j < 2; ++j) {
    u32* map = m_buttonMaps[j];
    for (u32 k = 0; k < kGameButtons; ++k) map[k] = 0;
    if (m_padIndex[j] == kNoPlayer) continue;
    // The story mode's buttons are fixed; the other modes follow the pad's
    // key table: a button takes the bit of the place its own bit was moved
    // to. A bit moved past the eight or gone from the table is no button.
    const bool fixed = GetGameMode() == 0;
    for (u32 k = 0; k < 8; ++k) {
      const u32 at = fixed ? k : FindKeyIndex(m_padIndex[j], kGameModeZeroButtons[k]);
      map[k] = at < 8 ? kGameModeZeroButtons[at] : 0;
    }
    for (u32 k = 0; k < 4; ++k) map[12 + k] = kExtraButtons[k];
  }
}

void RefreshControlMapping() {
  if (g_pBattleWorld) g_pBattleWorld->BuildPlayerButtonMaps();
}

void ClearPlayerCommands(CCharacter* c, bool partial) {
  assert(c);
  CCharacter::SInput& in = c->m_input;
  SCharaFrameState& f = c->m_frame;
  in.stick = {};
  f.rawMove = {};
  f.look = {};
  in.stickActive = 0;
  in.stickMagnitude = 0.0f;
  if (partial) return;
  in.heldA = in.heldB = in.pressedA = in.pressedB = 0;
  f.lookActive = 0;
}

void ReadPlayerCommands(CCharacter* c, u32 player, const SCharaPadSample& pad, const orgl::S_FLOAT_MATRIX44& camera) {
  assert(c && player < 2);
  const orgl::S_FLOAT_VECTOR4 axis{camera.m[2][0], camera.m[2][1], camera.m[2][2], camera.m[2][3]};
  const f32 axisLength = std::sqrt(axis.x * axis.x + axis.y * axis.y + axis.z * axis.z);
  if (!ReadVecFinite(axis) || !(axisLength >= 0.9999881f && axisLength <= 1.0000119f)) return;

  CCharacter::SInput& in = c->m_input;
  SCharaFrameState& f = c->m_frame;
  ClearPlayerCommands(c, false);

  f32 mx = pad.leftX;
  f32 mz = -pad.leftY;
  if (mx * mx + mz * mz < 0.25f) mx = mz = 0.0f;
  const bool move = std::fabs(mx) > 0.2f || std::fabs(mz) > 0.2f;
  const f32 lx = pad.rightX;
  const f32 lz = -pad.rightY;
  const bool look = std::fabs(lx) > 0.2f || std::fabs(lz) > 0.2f;
  if (move) {
    const f32 length = std::sqrt(mx * mx + mz * mz);
    f.rawMove = {mx / length, 0.0f, mz / length, 0.0f};
    in.stickMagnitude = length;
    in.stickActive = ReadTurnToCamera(mx, mz, camera, &in.stick) ? 1u : 0u;
  }
  if (look) f.lookActive = ReadTurnToCamera(lx, lz, camera, &f.look) ? 1 : 0;

  // An event on the HUD takes the buttons; the characters it leaves in play
  // take no damage meanwhile (given back once it ends, unless they had it).
  IBattleWorldHolds* holds = g_BattleWorldServices.holds;
  if (holds && (holds->EventHideConditions() & kEventHideHud)) {
    if (IsHudEventCharacter(*c) && !(c->m_stats.flags & kCharaStatsFigure)) {
      c->m_stats.flags |= kCharaStatsFigure;
      c->m_hudEventGuard = 1;
    }
    return;
  }
  if (c->m_hudEventGuard) {
    c->m_stats.flags &= ~kCharaStatsFigure;
    c->m_hudEventGuard = 0;
  }

  if (g_BattleGlobals.result != 8 || !g_pBattleWorld) return;
  const u32* map = g_pBattleWorld->m_buttonMaps[player];
  u32 held = 0;
  u32 pressed = 0;
  for (u32 b : kReadButtons) {
    if (map[b] & pad.held) held |= 1u << b;
    if (map[b] & pad.pressed) pressed |= 1u << b;
  }
  const CBattleWorld::SPlayerInputOverride& o = g_pBattleWorld->m_inputOverrides[player];
  auto apply = [&o](u32 word) {
    word &= ~o.clearMask;
    if (word & o.remapFrom) word = (word & ~o.remapFrom) | o.remapTo;
    return word;
  };
  in.heldA = in.heldB = apply(held);
  in.pressedA = in.pressedB = apply(pressed);
  if (o.clearMove) {
    in.stickActive = 0;
    in.stick = {};
    f.rawMove = {};
  }
  if (o.clearLook) {
    f.lookActive = 0;
    f.look = {};
  }
}
