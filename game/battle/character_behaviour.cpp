// The behaviour frame of a character: on the main thread, before its
// worker jobs (requests left in its words become effects, hit results,
// shot emitters, attack snapshot) and after them (projectiles, action cue).
#include "game/battle/character_behaviour.h"

#include <algorithm>
#include <cassert>
#include <cmath>

#include "engine/core/bits.h"
#include "game/battle/action_record_info.h"
#include "game/battle/character.h"
#include "game/battle/character_hits.h"
#include "game/battle/hit_record_bits.h"
#include "game/battle/projectile.h"
#include "game/battle/set_pieces.h"
#include "game/battle/shot_param.h"
#include "game/battle/state/ai_command_flags.h"
#include "game/battle/state/battle_state.h"
#include "game/battle/state/officer_record.h"
#include "game/data/campaign_services.h"
#include "game/data/progress_data.h"


namespace {

// A full turn in 100 seconds.
constexpr f32 kPitchLookRate = 0.06283186f;


constexpr f32 kBehaviourZero = 1.1920929e-5f;
constexpr u32 kBehaviourModelBlendFlag = 0x4;
constexpr u32 kBehaviourModelLinkFlag = 0x8;
constexpr i32 kBehaviourFocusCamera = 3;
constexpr f32 kBehaviourTargetRangeSq = 562500.0f;  // 750 units
constexpr f32 kBehaviourFollowSeconds = 15.0f;      // a player's hit turns the victim on its force
constexpr f32 kBehaviourGroundDrift = 5000.0f;      // a stored ground height this far off is reset
constexpr u32 kBehaviourAuraBone = 12;
constexpr u32 kBehaviourLegendMount = 15;
constexpr u32 kBehaviourLegendMountAchievement = 33;
constexpr u64 kBehaviourTroopSpecial = u64{1} << 38;   // the group is still a special unit
constexpr u64 kBehaviourTroopTally = u64{1} << 4;      // the group's hits count for the first tally
constexpr u64 kBehaviourCommandTally = u64{1} << 3;
constexpr u64 kBehaviourCommandGuardRanged = u64{1} << 21;  // copied into stats bit 45
constexpr u64 kBehaviourCommandAura = u64{1} << 30;         // a special attacker: aura 415
constexpr f32 kBehaviourFinishDistance = 500.0f;  // the finish camera of a defeated enemy
constexpr u32 kBehaviourEventShownTroopKind = 3;  // such groups stay shown through events
// State word B bits cleared every frame for a character that is not a player.
constexpr u64 kBehaviourPlayerOnlyB = kCharaStateBViewRequest8 | kCharaStateBLevelAuraEnds | kCharaStateBDismount |
                                      kCharaStateBMountShot | kCharaStateBOrder | kCharaStateBDefeatNotice |
                                      kCharaStateBViewRequest44 | kCharaStateBViewRequest46 | kCharaStateBLockOnShot |
                                      kCharaStateBPlayerCue | kCharaStateBViewRequest63;

bool TakeRequest(CCharacter* c, u32 request) {
  const bool set = (c->m_requestWord & request) != 0;
  c->m_requestWord &= ~request;
  return set;
}

bool BehaviourInPlay(const CCharacter* c) { return c->IsInPlay() != 0; }

void RequestFrom(CCharacter* c, u16 id) {
  c->m_requestedActionId = id;
  c->m_stateB |= kCharaStateBRequest;
}

u64 CommandFlags(const CAiCommand* command) {
  IAiCommandRecords* records = g_BattleWorldServices.aiRecords;
  return command && records ? records->Flags(command) : 0;
}
u64 CommandTroopFlags(const CAiCommand* command) {
  IAiCommandRecords* records = g_BattleWorldServices.aiRecords;
  return command && records ? records->TroopFlags(command) : 0;
}

// The current action starts over from its beginning, as a requested action.
void ReenterCurrentAction(CCharacter* c) {
  if (const ActionRecord* current = c->m_action.CurrentAction()) RequestFrom(c, current->id);
}

// Despawn start: a special unit's character whose group is no longer one
// leaves the field (the despawn steps of the pending spawns run it).
void StartDespawnIfUnitEnded(CCharacter* c) {
  CAiCommand* command = c->m_stats.aiCommand;
  if (!(c->m_stats.flags & kCharaStatsSpecialUnit) || !command || (CommandTroopFlags(command) & kBehaviourTroopSpecial))
    return;
  c->m_stats.despawnStep = 1;
  c->m_stats.flags &= ~kCharaStatsSpecialUnit;
  if (BehaviourInPlay(c)) {
    c->GetModel()->flags &= ~(kModelSetDrawn | kModelSetNearRange);
    c->m_attachments.SetShown(0);
  }
}

void QueueEffectAtPosition(CCharacter* c, u16 id, const orgl::S_FLOAT_VECTOR4& at) {
  CharaJointEffect e;
  e.position = at;
  e.flags = kJointEffectUsePosition;
  e.effectId = id;
  e.jointId = 65535;
  static_cast<void>(c->m_effects.QueueJointEffect(e));  // a full queue drops it
}

// Keeps loop sound `id` in sound slot `slot` (started unless it plays).
void KeepLoopSound(CCharacter* c, u32 slot, u16 id) {
  if (c->m_sounds.IsSlotPlaying(slot, id) || !g_BattleWorldServices.sound) return;
  c->m_sounds.StopSlot(slot, 0);
  S_SE_EMITTER* emitter = g_BattleWorldServices.sound->AcquireEmitter(c->m_position);
  if (!emitter) return;
  g_BattleWorldServices.sound->EmitterPlay(emitter, id, CCharaSound::PlaysUnpositioned(c));
  c->m_sounds.SetSlotEmitter(slot, emitter);
}

CProjectile* LaunchFromBone(CCharacter* c, u16 shotId, i16 bone, u32 tag, CCharacter* owner) {
  if (!g_BattleWorldServices.shots) return nullptr;
  const ShotParam* shot = g_BattleWorldServices.shots->GetShotParam(shotId);
  if (!shot) return nullptr;
  CProjectile* out[16] = {};
  const orgl::S_FLOAT_MATRIX44* frame = c->GetBoneMatrix(static_cast<u32>(std::max<i16>(bone, 0)));
  const u32 n = g_BattleWorldServices.shots->SpawnAimedProjectiles(c, shot, frame, tag, -1.0f, 0, out, 16);
  for (u32 i = 0; i < n; ++i) {
    if (owner && owner != c) out[i]->SetOwner(owner);
  }
  return n ? out[0] : nullptr;
}

void UpdateAura(CCharacter* c) {
  SCharaFrameState& f = c->m_frame;
  ICharaSoundOutput* out = g_BattleWorldServices.sound;
  const bool shown = BehaviourInPlay(c) && !(c->m_stateA & kCharaStateADefeated);
  const bool own = shown && c->m_spawnParams.model.modelClass == 93 && c->m_boneBuffer;
  // A special attacker's command keeps aura 415 on bone 12 (its position
  // without bones).
  const bool command = !own && shown && c->m_stats.despawnStep == 0 &&
                       (CommandFlags(c->m_stats.aiCommand) & kBehaviourCommandAura) != 0;
  if (!out) return;
  if (!own && !command) {
    f.aura = kInvalidEffectHandle;  // the effect ends when nothing keeps it placed
    return;
  }
  const u32 id = own ? 417 : 415;
  if (!out->IsEffectAlive(f.aura)) f.aura = out->PlayEffect(id);
  orgl::S_FLOAT_VECTOR4 at{c->m_position.x, c->m_position.y, c->m_position.z, 1.0f};
  if (const orgl::S_FLOAT_MATRIX44* m = c->GetBoneMatrix(own ? 0 : kBehaviourAuraBone))
    at = {m->m[3][0], m->m[3][1], m->m[3][2], 1.0f};
  out->SetEffectPosition(f.aura, at);
}

void AddWorldCombo(u32 count, f32 comboSeconds, void* /*user*/) {
  if (!g_pBattleWorld) return;
  g_pBattleWorld->m_comboCount =
      static_cast<u16>(std::min<u32>(u32{g_pBattleWorld->m_comboCount} + count, CBattleWorld::kComboCap));
  g_pBattleWorld->m_comboTimer = std::max(g_pBattleWorld->m_comboTimer, comboSeconds);
}
void PlayBehaviourSe(u32 id, void* /*user*/) {
  if (g_BattleWorldServices.sound) g_BattleWorldServices.sound->Play(id);
}

}  // namespace

void PostViewShake(CCharacter* c) {
  if (!(c->m_kindFlags & kCharaKindPlayer) || !g_pBattleWorld) return;
  const u32 ordinal = c->m_ordinal;
  if (ordinal >= g_pBattleWorld->PlayerCount()) return;
  if (ordinal != g_pBattleWorld->GetPlayerSlot(0) && ordinal != g_pBattleWorld->GetPlayerSlot(1)) return;
  SCharaViewShakeRequest& shake = c->m_frame.viewShake;
  if (shake.kind >= SCharaViewShakeRequest::kNone) return;
  // A levelled player in the focus camera keeps its shake for later.
  IBattleWorldPlayers* players = g_BattleWorldServices.players;
  if ((c->m_stats.flags & kCharaStatsLevelled) && players && players->CameraMode(ordinal) == kBehaviourFocusCamera)
    return;
  if (players) players->RequestViewShake(ordinal, shake.kind, shake.durationFrames, shake.strength, 64);
  shake.kind = SCharaViewShakeRequest::kNone;
}

void SyncModelFlags(CCharacter* c) {
  CCharaModelSet* model = c->GetModel();
  const bool despawning = c->m_stats.despawnStep != 0;
  c->m_frame.colourValue = despawning ? 0 : c->GetColourCode();
  if (!model) return;
  SCharaViewBlock& next = model->UpdateBlock(model->NextHalf());
  if (despawning || HasFlag(c->m_stateC, kCharaStateCDespawn)) {
    next.state |= kViewStateHideSecond;
  } else {
    next.state &= ~kViewStateHideSecond;
  }
}

void ProcessRequests(CCharacter* c, f32 step) {
  static_cast<void>(step);
  SCharaFrameState& f = c->m_frame;
  CCharaModelSet* model = c->GetModel();
  const bool player = (c->m_kindFlags & kCharaKindPlayer) != 0;
  f.randoms[0] = (StepSharedRandom() >> 16) % 65535u;
  f.randoms[1] = (StepSharedRandom() >> 16) % 65535u;

  StartDespawnIfUnitEnded(c);
  CAiCommand* command = c->m_stats.aiCommand;
  IAiCommandTargets* targets = g_BattleWorldServices.aiTargets;
  IAiCommandRecords* records = g_BattleWorldServices.aiRecords;
  f.targetRange = -1;
  if (c->m_stateB & kCharaStateBTargetRange) {
    const bool near = command && targets && targets->TargetDistanceSq(command) < kBehaviourTargetRangeSq;
    f.targetRange = near ? 1 : 0;
  }
  if (f.pendingValue != 65535) {
    f.pendingTarget = f.pendingValue;
    f.pendingValue = 65535;
  }
  PostViewShake(c);
  if (c->m_stateB & kCharaStateBGuardKnocked) {
    c->ReloadActionTables();
    c->m_stateB &= ~kCharaStateBGuardKnocked;
  }

  // One-shot flags.
  f.oneShotFlags &= ~(kOneShotClearedA | kOneShotClearedB);
  if (f.oneShotFlags & kOneShotGradesTo15) std::fill(std::begin(c->m_slotGrades), std::end(c->m_slotGrades), u8{15});
  if (f.oneShotFlags & kOneShotGrades15To18) {
    for (u8& g : c->m_slotGrades) g = g == 15 ? u8{18} : g;
  }
  // A player's hit turns the victim's command on the player's force.
  if (f.oneShotFlags & kOneShotFollowAttacker) {
    const CCharacter* by = c->m_hits.lastAttacker;
    if (by && (by->m_kindFlags & kCharaKindPlayer) && by->m_stats.aiCommand && command) {
      if (records) records->FollowAttacker(command, by->m_stats.aiCommand, kBehaviourFollowSeconds);
      c->m_stats.flags |= kCharaStatsForceOrder;
    }
  }
  f.oneShotFlags &= ~(kOneShotGradesTo15 | kOneShotGrades15To18 | kOneShotFollowAttacker);

  if (TakeRequest(c, kCharaRequestEffect149)) QueueEffectAtPosition(c, 149, c->m_position);
  if (TakeRequest(c, kCharaRequestEffect147)) QueueEffectAtPosition(c, 147, c->m_position);
  if (TakeRequest(c, kCharaRequestSyncValue)) c->SetCommandSyncValue(command, f.pendingSyncValue);

  // Blend reference and the held-player link flag.
  if (TakeFlag(&c->m_stateB, kCharaStateBVanishing)) ReenterCurrentAction(c);
  if (TakeFlag(&c->m_stateB, kCharaStateBModelBlend) && model) model->flags |= kBehaviourModelBlendFlag;
  if (HasFlag(c->m_stats.flags, kCharaStatsNoModelBlend) && model) model->flags &= ~kBehaviourModelBlendFlag;
  if (model && ((player && c->m_carrier) || (c->m_partner && (c->m_partner->m_kindFlags & kCharaKindPlayer))))
    model->flags &= ~kBehaviourModelLinkFlag;
  if ((c->m_kindFlags & kCharaKindNoGroundStep) && c->m_link.owner) {
    c->m_stateA = (c->m_stateA & ~kCharaStateALink) | (c->m_link.owner->m_stateC & kCharaStateCLinkForFigure);
  }

  // Figures let go on request; the ones this character leads are released.
  if (HasFlag(c->m_stateB, kCharaStateBTargetRange) && HasFlag(c->m_stateC, kCharaStateCDropFigures))
    c->ReleaseFigures(1, false);

  if (player) {
    UpdatePlayer(c);
  } else {
    c->m_stateB &= ~kBehaviourPlayerOnlyB;
  }

  if (TakeFlag(&c->m_stateB, kCharaStateBRiderDown) && (c->m_kindFlags & kCharaKindSpecial) &&
      !HasFlag(c->m_stateA, kCharaStateADefeated)) {
    c->m_stateA |= kCharaStateADefeated;
    RequestFrom(c, 52);
  }
  if (TakeFlag(&c->m_stateB, kCharaStateBFellFromPartner) && c->m_partner)
    c->m_partner->m_stateB |= kCharaStateBPartnerFell;
  if (!(c->m_stateB & kCharaStateBPartnerFell) && (c->m_stateB & kCharaStateBMountCue)) {
    // Mounted this frame: a commanded mount carrying this character is
    // fresh again.
    CCharacter* carrier = c->m_carrier;
    if ((c->m_stateA & kCharaStateAMounted) && carrier && carrier->m_stats.aiCommand && carrier->m_partner == c) {
      // The battle rules fill its life and keep a kind-A one as the mount
      // its rider's force rides.
      if (IBattleWorldSession* session = g_BattleWorldServices.session) session->OnPlayerUnitRestored(c, carrier);
      // Riding mount 15 earns an achievement.
      if (carrier->m_bodyVisual.mountNumber == kBehaviourLegendMount && g_CampaignServices.achievements &&
          !g_ProgressData.IsAchievementLockedChapter())
        RequestAchievement(kBehaviourLegendMountAchievement);
    }
  } else if ((c->m_stateB & kCharaStateBPartnerFell) && (c->m_stateA & kCharaStateAMounted)) {
    ReenterCurrentAction(c);
  }
  c->m_stateB &= ~(kCharaStateBPartnerFell | kCharaStateBMountCue);
  if (TakeFlag(&c->m_stateB, kCharaStateBDismountCue)) {
    if (!(c->m_kindFlags & kCharaKindSpecial)) {
      c->m_stats.flags &= ~kCharaStatsSpecial;
    } else if (c->m_stats.flags & kCharaStatsSpecial) {
      c->m_stats.flags &= ~kCharaStatsSpecial;
      RequestFrom(c, 16);
    }
  }
  // A group leader's hit is marked on its officer record.
  if (TakeFlag(&c->m_stateB, kCharaStateBLifeLost) && command && records) records->MarkLeaderHit(command, false);
  if (TakeFlag(&c->m_stateB, kCharaStateBDefeatedNow) && command && records) records->MarkLeaderHit(command, true);

  // The last attacker's status-18 follow-up strike.
  CCharacter* attacker = c->m_hits.lastAttacker;
  if (HasFlag(c->m_stateB, kCharaStateBWasHit) && attacker && attacker->m_status.Has(18) &&
      !HasFlag(c->m_stateA, kCharaStateANoLockOnMark)) {
    const orgl::S_FLOAT_VECTOR4 direction{c->m_position.x - attacker->m_position.x, 0.0f,
                                          c->m_position.z - attacker->m_position.z, 0.0f};
    attacker->m_status.EmitFollowUpStrike(attacker, direction, c->m_bodyCentre);
  }
  if (TakeRequest(c, kCharaRequestLongHitStop)) f.hitStopFrames = 30;
  if (TakeFlag(&c->m_stateB, kCharaStateBComboExtend) && player && g_pBattleWorld) {
    const f32 extended = g_pBattleWorld->m_comboTimer + 3.0f;
    if (extended >= g_pBattleWorld->m_comboTimer) g_pBattleWorld->m_comboTimer = extended;
  }
  if (TakeFlag(&c->m_stateB, kCharaStateBSoundReset)) f.soundWord = 0;
  c->m_stats.flags &= ~kCharaStatsGuardOpen;
  c->m_stateB &= ~kCharaStateBUnknownBit42;
  // An enemy a player has just defeated gets the finish camera.
  if (TakeFlag(&c->m_stateB, kCharaStateBFinishCamera)) {
    const CCharacter* killer = c->m_behaviour.killer;
    if (c->m_stats.forceIndex != 0 && killer && (killer->m_kindFlags & kCharaKindPlayer)) {
      if (g_pBattleWorld) static_cast<void>(StartSpecialFinish(*g_pBattleWorld, c, kBehaviourFinishDistance, false));
      c->m_stateA |= kCharaStateANoHitStop;
    }
  }

  if (TakeRequest(c, kCharaRequestWeaponShot48) && attacker) LaunchFromBone(c, 48, c->m_weaponBone, 1, attacker);
  if (TakeRequest(c, kCharaRequestAction1012)) RequestFrom(c, 1012);
  if (TakeRequest(c, kCharaRequestPlaceBehind)) {
    const orgl::S_FLOAT_VECTOR4 behind{c->m_position.x - 100.0f * c->m_facing.x, c->m_position.y - 100.0f * c->m_facing.y,
                                       c->m_position.z - 100.0f * c->m_facing.z, 1.0f};
    c->RequestPlacement(behind, c->m_facing, true, false);
  }

  if (c->m_kindFlags & kCharaKindEvent) {
    const ActionRecord* current = c->m_action.CurrentAction();
    const f32 frames = model ? model->channels[0].frame * 60.0f : 0.0f;
    if (current && current->id != 0 && (frames < 12.0f || frames > 70.0f)) {
      KeepLoopSound(c, 1, 442);
    } else {
      c->m_sounds.StopSlot(1, 10);
    }
  }
  if (TakeFlag(&c->m_stateB, kCharaStateBDefeatCue) && c->m_spawnParams.model.modelClass == 93) {
    LaunchFromBone(c, 59, c->m_weaponBone, 1, attacker);
    if (g_BattleWorldServices.sound) g_BattleWorldServices.sound->Play(116);
  }
  if (command) {
    if (CommandFlags(command) & kBehaviourCommandGuardRanged) {
      c->m_stats.flags |= kCharaStatsNoForcedRangedGuard;
    } else {
      c->m_stats.flags &= ~kCharaStatsNoForcedRangedGuard;
    }
    UpdateAura(c);
  }

  // Damage tally, a tenth of it to the battle's tallies.
  const u32 tenth = c->m_damageTally / 10;
  if (tenth > 0 && (CommandFlags(command) & kBehaviourCommandTally) &&
      (CommandTroopFlags(command) & kBehaviourTroopTally)) {
    const COfficer* officer = targets ? targets->Officer(command) : nullptr;
    if (officer && (officer->state & eOS_FOLLOWS_LEADER)) AddBattleTally(tenth);
  }
  if (player && tenth > 0) AddPlayerTally(tenth);
  c->m_damageTally = 0;

  // Game mode 0: a stored ground height far off the terrain under the
  // character (a warp, a stage change) is taken from the terrain again.
  f32 terrain = 0.0f;
  orgl::S_FLOAT_VECTOR4 normal{};
  IBattleWorldStage* stage = g_BattleWorldServices.stage;
  if (g_BattleGlobals.gameMode == 0 && stage && stage->Ground(c->m_position, &terrain, &normal) &&
      std::fabs(c->m_groundHeight - terrain) > kBehaviourGroundDrift)
    c->m_groundHeight = terrain;
  c->m_stateA &= ~kCharaStateANotSorted;
}

void UpdateBehaviour(CCharacter* c, f32 step) {
  assert(c);
  static_cast<void>(step);
  SCharaFrameState& f = c->m_frame;
  ProcessRequests(c, c->m_ownStep);
  if (c->GetModel()) c->TakeBoneBuffer(c->GetModel());

  // Turned facing: the facing turned by the look rotation, on the ground.
  const orgl::S_FLOAT_VECTOR4& q = f.lookRotation;
  orgl::S_FLOAT_VECTOR4 turned = c->m_facing;
  if (q.x != 0.0f || q.y != 0.0f || q.z != 0.0f || q.w != 0.0f) {
    QuatRotateVector(&turned, &q, &c->m_facing);
    turned.y = 0.0f;
    if (std::fabs(turned.x) < kBehaviourZero && std::fabs(turned.z) < kBehaviourZero) turned = c->m_facing;
  }
  turned.w = 0.0f;
  const f32 length = std::sqrt(turned.x * turned.x + turned.y * turned.y + turned.z * turned.z);
  if (length > kBehaviourZero) {
    turned.x /= length;
    turned.y /= length;
    turned.z /= length;
  }
  f.turnedFacing = turned;

  SHitResultsContext context;
  context.addWorldCombo = &AddWorldCombo;
  context.playSe = &PlayBehaviourSe;
  context.levelLimit = [](const CCharacter* attacker, void*) { return GetLevelLimit(attacker); };
  context.night = IsNightClock(g_BattleGlobals.clock);
  context.online = (g_BattleGlobals.flags & eBF_ONLINE) != 0;
  context.nightUnit = [](const CCharacter* attacker, void*) {
    IAiCommandRecords* records = g_BattleWorldServices.aiRecords;
    return attacker->m_stats.aiCommand && records && records->NightUnit(attacker->m_stats.aiCommand);
  };
  context.comboBonus = [](const CCharacter* attacker, void*) -> u32 {
    IAiCommandRecords* records = g_BattleWorldServices.aiRecords;
    const CAiCommand* command = attacker->m_stats.aiCommand;
    if (!command || !records || !HasFlag(records->Flags(command), eACF_UNIT_1389)) return 0;
    return records->ComboAbility(command);
  };
  context.addRageHit = [](void*) {
    if (g_pBattleWorld && g_pBattleWorld->m_rageTime >= 0.0f) AddRageHit();
  };
  ProcessHitResults(c, context);
  UpdateShotEmitters(c);
  if (f.buffWordCopy != c->m_figureBuff.buffWord) f.buffWordCopy = c->m_figureBuff.buffWord;
  UpdateAttackState(c);
  if (c->m_kindFlags & kCharaKindPlayer) c->m_status.Update(c, step);

  // Without a look from the pitch or target look, the look turns back.
  TurnAimPitch(c, c->m_ownStep);
  if (!UpdatePitchLook(c) && !UpdateTargetLook(c)) {
    SCharaLookAt& look = f.lookAt;
    look.direction = {0.0f, 0.0f, 0.0f, 0.0f};
    if ((look.flags & SCharaLookAt::kTracking) && !(look.flags & SCharaLookAt::kReturning))
      look.flags |= SCharaLookAt::kReturning;
  }
  SyncModelFlags(c);
}

void TurnAimPitch(CCharacter* c, f32 step) {
  constexpr f32 kLimit = CCharacter::kAimPitchLimit;
  SCharaFrameState& f = c->m_frame;
  const f32 wanted = std::isfinite(c->m_wantedAimPitch) ? std::clamp(c->m_wantedAimPitch, -kLimit, kLimit) : 0.0f;
  const f32 a = c->AimPitch();
  const f32 most = std::isfinite(step) && step > 0.0f ? kPitchLookRate * step * 60.0f : 0.0f;
  f.pitchAngle = a + std::clamp(wanted - a, -most, most);
}

bool UpdatePitchLook(CCharacter* c) {
  if (!(c->m_kindFlags & kCharaKindPitchOverride)) return false;
  SCharaFrameState& f = c->m_frame;
  const f32 a = f.pitchAngle;
  f32 s = 0.0f, k = 1.0f;
  SinCos(-a, &s, &k);
  if (c->m_kindFlags & kCharaKindLookAt) {
    SCharaLookAt& look = f.lookAt;
    look.direction = {0.0f, s, k, 0.0f};  // a positive pitch looks down
    look.flags &= ~(SCharaLookAt::kReturning | SCharaLookAt::kFullPitch | SCharaLookAt::kFullYaw |
                    SCharaLookAt::kWeightedYaw);
    look.flags |= SCharaLookAt::kTracking | SCharaLookAt::kWeightedPitch;
    look.rate = kPitchLookRate;
  }
  f.pitchAngleCopy = a;
  return true;
}

namespace {

// The status whose counter adds weapon bones, and the model-set parameter
// flag that moves the places to the next joint while the stats word's
// alternate bit is set.
constexpr u32 kStatusExtraWeaponBones = 22;
constexpr u32 kModelSetNextWeaponBone = 0x8;

// The aimed character: the AI command's current target's, else the engaged target.
const CCharacter* AimedCharacter(const CCharacter& c) {
  IAiCommandTargets* targets = g_BattleWorldServices.aiTargets;
  if (c.m_stats.aiCommand && targets) {
    if (const CCharacter* t = targets->TargetCharacter(c.m_stats.aiCommand)) return t;
  }
  return c.m_engagedTarget;
}

// The weapon-bone places of the running record: as many as the status-22
// counter gives while state D bit 59 is set, else all four.
void TakeWeaponBonePlaces(const CCharacter& c, const ActionRecord* record, SCharaAttackSnapshot* s) {
  const u32 counted = c.m_status.Has(kStatusExtraWeaponBones) ? 2u + c.m_status.level22 : 1u;
  const bool limited = HasFlag(c.m_stateD, kCharaStateDCountedWeaponBones);
  const bool next = HasFlag(c.m_stats.flags, kCharaStatsAltEffects) &&
                    (c.m_bodyVisual.parameterFlags & kModelSetNextWeaponBone);
  for (u32 k = 0; k < SCharaAttackSnapshot::kBonePlaces; ++k) {
    u16 place = 65535;
    if (record && (!limited || k < counted)) {
      const u16 joint = record->places[k].joint;
      place = (next && joint < 65534) ? static_cast<u16>(joint + 1) : joint;
    }
    s->weaponBones[k] = place;
  }
}

}  // namespace

void UpdateAttackState(CCharacter* c) {
  SCharaAttackSnapshot& s = c->m_frame.attack;
  const bool attacking = (c->m_stateA & kCharaStateAAttackState) || (c->m_stateC & kCharaStateCAttackState);
  CProjectile* first = c->m_projectiles.first;
  const bool onlyReserved = first && first->listNext && first->listNext == c->m_projectiles.last;
  CCharaModelSet* model = c->GetModel();
  SCharaAttackVolumes& volumes = c->m_attackVolumes;
  if (!attacking && onlyReserved) {
    s.action = nullptr;
    first->hitTiming = nullptr;
    c->m_projectiles.last->hitTiming = nullptr;
    c->m_shot.attackWindow = nullptr;
  } else {
    s.character = c;
    s.action = c->m_action.CurrentAction();
    s.actionTime = model ? model->channels[0].frame : c->m_motionTime;
    s.bodyCentre = c->m_bodyCentre;
    s.aimed = AimedCharacter(*c);
    if (c->m_stateB & kCharaStateBTargetRange) {
      s.flags |= SCharaAttackSnapshot::kFlagBonesValid;
      TakeWeaponBonePlaces(*c, s.action, &s);
      const CCharacter* reachSource =
          ((c->m_kindFlags & kCharaKindNoGroundStep) && c->m_link.owner) ? c->m_link.owner : c;
      if (HasFlag(reachSource->m_stateC, kCharaStateCHoldCombo)) {
        s.flags |= SCharaAttackSnapshot::kFlagLongReach;
      } else {
        s.flags &= ~SCharaAttackSnapshot::kFlagLongReach;
      }
    } else {
      s.flags &= ~SCharaAttackSnapshot::kFlagBonesValid;
    }
    // The bones of the body and of the first two attachments are the
    // joints the own attack volumes follow, at the weapon-bone places; the
    // aimed character is where homing volumes steer.
    const CCharaModelSet* sets[3] = {model, c->m_attachments.slotModels[0], c->m_attachments.slotModels[1]};
    for (u32 i = 0; i < 3; ++i) {
      s.boneArrays[i] = sets[i] ? sets[i]->poseView.jointMatrices : nullptr;
      s.boneCounts[i] = s.boneArrays[i] ? sets[i]->poseView.jointCount : 0;
      volumes.jointArrays[i] = s.boneArrays[i];
      volumes.jointCounts[i] = static_cast<u16>(std::min<u32>(s.boneCounts[i], 65535));
    }
    for (u32 k = 0; k < SCharaAttackSnapshot::kBonePlaces; ++k) volumes.joints[k] = s.weaponBones[k];
    volumes.homingTarget = s.aimed ? &s.aimed->m_bodyCentre : nullptr;
    c->m_shot.attackTime = s.actionTime;
    // The running record is the window of the attack and the hit timing of
    // the own volumes (kinds 0-3 at the head of the list).
    c->m_shot.attackWindow = s.action ? &AttackWindowOf(*s.action) : nullptr;
    const SActionRecordInfo* info = FindActionRecordInfo(s.action);
    const AttackData* timing = info ? &info->attack : nullptr;
    u32 own = 0;
    for (CProjectile* p = first; p && own < 4 && !p->shot; p = p->listNext, ++own) p->hitTiming = timing;
  }
  if (HasFlag(c->m_stateA, kCharaStateAGrabbing)) {
    const ActionRecord* r = c->m_action.CurrentAction();
    if (!r || !HasFlag(r->flags, kAttackKeepsHold | kAttackGrab)) c->m_stateA &= ~kCharaStateAGrabbing;
  }
  if (!(c->m_kindFlags & kCharaKindWorld)) {
    const f32 end = c->GetActionTickEnd();
    const f32 t = model ? model->channels[0].frame : c->m_motionTime;
    if (end > t) {
      c->m_stateA |= kCharaStateAActionRunning;
    } else {
      c->m_stateA &= ~kCharaStateAActionRunning;
    }
  }
}

u32 GetLevelLimit(const CCharacter* c) {
  const CAiCommand* command = c->m_stats.aiCommand;
  IAiCommandRecords* records = g_BattleWorldServices.aiRecords;
  return command && records ? records->LevelLimit(command) : 0;
}

void TakeAiMoveTarget(CCharacter* c, const orgl::S_FLOAT_VECTOR4& target) {
  orgl::S_FLOAT_VECTOR4 d{target.x - c->m_position.x, 0.0f, target.z - c->m_position.z, target.w - c->m_position.w};
  if (d.x == 0.0f && d.z == 0.0f && d.w == 0.0f) return;
  const f32 length = std::sqrt(d.x * d.x + d.z * d.z);
  if (length > 0.0f) {
    d.x /= length;
    d.z /= length;
  }
  c->m_input.stick = d;
  c->m_frame.rawMove = d;
  c->m_input.stickActive = 1;
  c->m_input.stickMagnitude = 1.0f;
}

void PrepareWorkerStep(CCharacter* c) {
  // A handed-over AI command steers the character toward its target.
  IAiCommandTargets* targets = g_BattleWorldServices.aiTargets;
  orgl::S_FLOAT_VECTOR4 target;
  if (HasFlag(c->m_stateC, kCharaStateCAiMoveTarget) && c->m_stats.aiCommand && targets &&
      targets->MoveTarget(c->m_stats.aiCommand, &target))
    TakeAiMoveTarget(c, target);
  if ((c->m_kindFlags & kCharaKindNoGroundStep) && c->m_link.owner &&
      !HasFlag(c->m_stateB, kCharaStateBReleaseFigure)) {
    c->m_commands = c->m_link.owner->m_commands;
    c->m_input = c->m_link.owner->m_input;
  }
  // A special attacker's command holds game button 4 and nothing else.
  if (CommandFlags(c->m_stats.aiCommand) & kBehaviourCommandAura) {
    c->m_input = CCharacter::SInput{};
    c->m_input.heldA = c->m_input.heldB = 1u << 4;
    c->m_stats.flags |= kCharaStatsAiGuardHeld;
  } else {
    c->m_stats.flags &= ~kCharaStatsAiGuardHeld;
  }
}

void FinishFrame(CCharacter* c, f32 step) {
  if (!c->m_frame.attack.action) {
    for (CProjectile* p = c->m_projectiles.first; p; p = p->listNext) p->hitTiming = nullptr;
    if (c->m_projectiles.last) c->m_projectiles.last->listNext = nullptr;
  }
  c->UpdateProjectiles(step);

  // The action cue goes to player 0.
  if (g_BattleGlobals.flags & (eBF_TWO_PLAYERS | eBF_ONLINE)) return;
  if ((c->m_kindFlags & kCharaKindPlayer) || !HasFlag(c->m_stateB, kCharaStateBTargetRange) ||
      HasFlag(c->m_stateA, kCharaStateANoActionCue))
    return;
  if (IBattleWorldPlayers* players = g_BattleWorldServices.players; players && c->m_action.CurrentAction())
    players->PostActionCue(c);
}

bool IsHudEventCharacter(const CCharacter& c) {
  if (c.m_kindFlags & kCharaKindControlled) return true;
  IAiCommandTargets* targets = g_BattleWorldServices.aiTargets;
  const CAiCommand* command = c.m_stats.aiCommand;
  IBattleWorldHolds* holds = g_BattleWorldServices.holds;
  if (!(c.m_kindFlags & kCharaKindSpecial) || !command || !targets || !holds) return false;
  const COfficer* leader = holds->LocalForceLeader();
  return leader && targets->Officer(command) == leader;
}

void UpdateEventHidden(CCharacter* c, u32 conditions) {
  bool shown = conditions == 0 || (c->m_stateA & kCharaStateAVisibleInEvents) != 0;
  IAiCommandRecords* records = g_BattleWorldServices.aiRecords;
  const CAiCommand* command = c->m_stats.aiCommand;
  if (!shown && command && records && records->TroopKind(command) == kBehaviourEventShownTroopKind) shown = true;
  // The HUD's event alone leaves the players and their force's leader shown.
  if (!shown && conditions == kEventHideHud) shown = IsHudEventCharacter(*c);
  if (shown) {
    c->m_stateB &= ~kCharaStateBEventHidden;
  } else {
    c->m_stateB |= kCharaStateBEventHidden;
  }
}
