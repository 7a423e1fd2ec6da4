/*
 * Runs the table's commands once a frame and carries a character's defeat through to its item
 * drops. UpdateAiCommand takes remote state in, checks the character, passes the input on and
 * refreshes the rates; CheckCommandCharacter decides in between whether the command goes on at
 * all. A defeat is first committed, which marks the command as leaving, and later frames drop the
 * items and free the slot. Flags on the command carry what happened from one frame to the next.
 * Item tables, the drop queue, the display and online reports are reached through services that
 * may be null.
 */
#include "game/ai/ai_command_update.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "engine/core/maths.h"
#include "game/ai/ai_internal.h"
#include "game/ai/ai_remote.h"
#include "game/online/net_shared_state.h"
#include "game/ai/ai_services.h"
#include "game/ai/ai_spawn_groups.h"
#include "game/ai/ai_state.h"
#include "game/battle/character.h"
#include "game/battle/chara_status.h"
#include "game/battle/rules/force_control.h"
#include "game/battle/rules/battle_managers.h"
#include "game/battle/rules/officer_table.h"
#include "game/battle/rules/rules_services.h"
#include "game/battle/rules/troop_table.h"
#include "game/battle/state/battle_state.h"
#include "game/battle/state/force_record.h"
#include "game/battle/state/officer_record.h"
#include "game/battle/state/troop_record.h"

namespace {

constexpr u32 kStatusDropBoost = 12;
constexpr u32 kStatusItemTime = 36;
constexpr u32 kEffectLife = 0, kEffectGaugeA = 1, kEffectGaugeB = 7, kEffectProjectiles = 9;
constexpr u32 kEffectDrop5 = 10, kEffectDrop7 = 11, kEffectDropUpgrade = 13;
constexpr f32 kDropSpread = 150.0f;

bool IsOnline() { return (g_BattleGlobals.flags & eBF_ONLINE) != 0; }
bool IsHost() {
  return ((g_BattleRulesServices.online ? g_BattleRulesServices.online->OnlineStatus() : 0) & kNetStatusHost) != 0;
}
// The player a command belongs to: 0 or 1 for player commands, 2 otherwise.
bool IsLocalPlayersCommand(const CAiCommand* command) {
  return command->Has(eACF_PLAYER1 | eACF_PLAYER2) && command->PlayerSlot() == g_BattleGlobals.localPlayer;
}


CAiCommand* CommandOf(const CCharacter* c) { return c ? c->m_stats.aiCommand : nullptr; }

u32 SideOf(const CCharacter* c) {
  const CAiCommand* command = CommandOf(c);
  if (command && command->troop) return command->troop->side;
  return c ? c->m_sideBytes[0] : 2;
}

i32 StatusValue(CCharacter* c, u32 id) {
  if (!c->m_status.Has(id)) return 0;
  for (const StatusSlot& slot : c->m_status.slots)
    if (slot.id == id) return slot.value;
  return 0;
}

// A percent roll: 1-100 of the shared generator.
u32 RollPercent() { return (StepSharedRandom() >> 16) % 100 + 1; }
// Both rolls give value percent when compared the right way: 1-100 with <= value, 0-99 with <
// value. Each call steps the shared generator, so adding, dropping or reordering rolls changes the
// results of later ones.
u32 Roll100() { return (StepSharedRandom() >> 16) % 100; }


constexpr u32 kAttributeDropA = 11, kAttributeDropB = 14;

bool Has(const CCharacter* c, u32 skill) { return c && c->m_hits.abilities.Has(skill); }
u32 SkillValue(const CCharacter* c, u32 skill) { return c ? c->m_hits.abilities.Level(skill) : 0; }

CForce* PlayerForceOf(const CAiCommand* command) {
  if (!g_pForceTable || !command->Has(eACF_PLAYER1 | eACF_PLAYER2)) return nullptr;
  return g_pForceTable->playerForces[command->Has(eACF_PLAYER1) ? 0 : 1];
}
u32 ForceIndexOfPlayer(const CAiCommand* command) {
  const CForce* force = PlayerForceOf(command);
  return force ? g_pForceTable->IndexOf(force) : kAiForceNone;
}

// What a command's character lost this frame, told to the other member of
// an online battle while it is undecided: for a leader command, and for the
// local player's once its life is gone. The other member's player command
// tells nothing: its life is what its member reports, and telling it back
// would charge that member's own character twice.
void ReportLifeLoss(CAiCommand* command, bool hit, const CCharacter* hitter) {
  const CCharacter* c = command->character;
  const i32 life = c->m_stats.life;
  const i32 last = command->lastLife;
  const bool remotePlayer = command->Has(eACF_PLAYER1 | eACF_PLAYER2) && !IsLocalPlayersCommand(command);
  if ((life < last || hit) && !remotePlayer) {
    const bool reported = command->IsLeader() || (IsLocalPlayersCommand(command) && life <= 0);
    if (reported && g_BattleGlobals.result == kBattleResultUndecided && g_AiServices.online) {
      // The character keeps no hit value of its own: the life it lost.
      f32 loss = static_cast<f32>(last - life);
      const CAiCommand* by = CommandOf(hitter);
      // A character kept at 1 life has nothing left to lose, so a player's hit on it would report
      // 0. It is reported as ten times the leader's maximum instead: leaderMaxLife 50 gives 500.
      if (loss <= 0.0f && last == 1 && by && by->IsPlayer() && command->troop)
        loss = static_cast<f32>(command->troop->leaderMaxLife) * 10.0f;
      g_AiServices.online->ReportLifeLoss(command, by, loss);
    }
  }
  // Stored even when nothing was reported, so the next frame compares with this one. Life below 0
  // is kept as 0, because the cast to u16 would wrap it.
  command->lastLife = static_cast<u16>(std::clamp(life, 0, 65535));
}

}  // namespace

// ---- update

void UpdateAiCommand(CAiCommandTable* table, CAiCommand* command, f32 step) {
  // Online, the other member's player command follows what it reports; its
  // kind-A commands take their remote state late.
  bool remote = false;
  // A computer command has slot 2 and passes this test as well, so the branches ask for the flags
  // again.
  if (IsOnline() && command->PlayerSlot() != g_BattleGlobals.localPlayer) {
    if (command->Has(eACF_PLAYER1 | eACF_PLAYER2)) {
      TakeRemoteMailbox(command);
      ReconcileRemoteCommand(command);
      remote = true;
    } else if (command->Has(eACF_KIND_A) && (command->remote.flags & kAiRemoteStateLater) &&
               ++command->remote.frames >= kAiRemoteStateFrames) {
      ApplyRemoteState(command);
      command->remote.flags &= ~kAiRemoteStateLater;
      command->remote.frames = 0;
    }
  }
  if (!command->troop || !command->troop->IsSpawned()) {
    ReleaseAiCommand(table, command, 0, 1);
    return;
  }
  if (!CheckCommandCharacter(table, command)) return;
  if (!command->Has(eACF_PLAYER1 | eACF_PLAYER2) || remote || (g_BattleGlobals.flags & eBF_KEEP_B))
    ApplyInputToCharacter(&command->input, command->character);
  if (command->Has(eACF_PRIORITY)) {
    // Projectiles go before the timers: a pending effect spawns only while its slot is active, and
    // the update could end a slot on this very frame.
    if (command->IsPlayer()) SpawnPendingEffectProjectiles(command);
    UpdateUnitEffectSet(&command->effects, step);
  }
  if (command->Has(eACF_LEAVING)) return;
  RefreshCommandRates(command, step);
  if (command->rebind) {
    BindCommandParams(command);
    command->rebind = 0;
  }
}

void UpdateAiCommands(CAiCommandTable* table, f32 step) {
  for (CAiCommand& c : table->commands)
    if (c.inUse) UpdateAiCommand(table, &c, step);
  // The groups whose commands went this frame or since the last one.
  ReleasePendingSpawnGroups(g_pSpawnGroups);
}

// Returns false when the command must not be updated further this frame: its slot was released or
// its defeat was just handled. A leaving command whose character is gone is released before hits
// and new defeats are looked at.
bool CheckCommandCharacter(CAiCommandTable* table, CAiCommand* command) {
  CCharacter* c = command->character;
  if (!c) {
    ReleaseAiCommand(table, command, 0, 1);
    return false;
  }
  if (!command->IsPlayer()) {
    // Items drop as soon as kCharaStateAMovementGate is set, or at the latest just before the
    // release below. DropCommandItems lowers the pending flag, which keeps the two calls from both
    // dropping.
    if ((c->m_stateA & kCharaStateAMovementGate) && command->Has(eACF_DROP_PENDING)) (void)DropCommandItems(command);
    if ((c->m_stateA & kCharaStateAGone) && command->Has(eACF_LEAVING)) {
      if (command->Has(eACF_DROP_PENDING)) (void)DropCommandItems(command);
      CTroop* troop = command->troop;
      // The troop is reported lost before the release, because the release clears the command and
      // can move firstCommand on. It takes the leader at the head of a troop with no members left.
      if (command->IsLeader() && troop->firstCommand == command && troop->memberCount == 0 && g_pTroopTable) {
        TroopLost(g_pTroopTable, troop, nullptr, !troop->Has(eTF_SWEPT_BY_EVENT));
      }
      ReleaseAiCommand(table, command, 0, 1);
      return false;
    }
  }
  CCharacter* hitter = c->m_lastStriker;
  const bool hit = (c->m_stateB & kCharaStateBHit) != 0;
  if (hit && hitter) {
    if (SideOf(hitter) != SideOf(c)) AdoptHitterAsTarget(command, hitter);
    if ((hitter->m_kindFlags & kCharaKindControlled) && !(g_BattleGlobals.flags & eBF_SPLIT_VIEW) &&
        g_AiServices.hud)
      g_AiServices.hud->ShowEnemyLife(command);
  }
  // Has to come before the defeat below: keeping the defeated raises its life to at least 1, and a
  // loss down to 0 would go unseen.
  if (IsOnline()) ReportLifeLoss(command, hit, hitter);
  // eACF_LEAVING is set once a defeat is carried out, so the same defeat isn't committed again on
  // the frames until the character is gone.
  if ((c->m_stateA & kCharaStateADefeated) && !command->Has(eACF_LEAVING)) {
    CCharacter* attacker = c->m_lastStriker;
    CAiCommand* killer = nullptr;
    if (attacker && SideOf(attacker) != SideOf(c)) {
      // A mount's kill belongs to its rider.
      CCharacter* owner =
          (attacker->m_kindFlags & kCharaKindLarge) && attacker->m_shot.rider ? attacker->m_shot.rider : attacker;
      killer = CommandOf(owner);
    }
    (void)OnCommandCharacterDefeated(command, killer, (command->remote.flags & kAiRemoteDefeated) ? 0u : 1u);
    return false;
  }
  if (!(c->m_stats.flags & kCharaStatsSpecial)) {
    if (COfficer* officer = command->GetOfficer()) {
      if (AiOfficerHas(officer, eOS_VICTOR_MARK)) officer->ClearState(eOS_VICTOR_MARK);
      officer->dirty = 1;
    }
  }
  // The stall counter: the character could move this frame but stood still.
  const bool couldMove = (c->m_stateA & kCharaStateAActive) && c->m_requestedActionId == 65535;
  const bool moved = c->m_stepDistance > 0.0f;
  if (moved) {
    command->stallCounter = 0;
    c->m_requestWord &= ~kCharaRequestShot86;
  } else if (couldMove && command->stallCounter != 0xFFFFFFFFu) {
    // Frames in which the character couldn't move leave the count as it is. It stops at its
    // highest value, because wrapping to 0 would look like a character that has just moved.
    ++command->stallCounter;
  }
  return true;
}

void ApplyInputToCharacter(SAiInputRecord* input, CCharacter* character) {
  if (!character) return;
  CCharacter* target = character;
  // A mounted character's input drives the mount, and the rider's own input record stays
  // untouched.
  if ((character->m_stateA & kCharaStateAMounted) && character->m_shot.mount) target = character->m_shot.mount;
  CCharacter::SInput& in = target->m_input;
  const bool valid = (input->flags & SAiInputRecord::kDirectionValid) != 0;
  in.stickPrev = in.stick;
  in.stick = input->direction;
  in.heldB = input->held;
  in.pressedB = input->latched;
  in.stickActive = valid ? 1u : 0u;
  f32 speed = 0.0f;
  // Half speed needs both the run flag and speed mode 0; a valid direction otherwise gives 1.0,
  // and no direction 0.0. With kRun and speed mode 2 the result is therefore 1.0.
  if (valid) speed = (input->flags & SAiInputRecord::kRun) && input->speedMode == 0 ? 0.5f : 1.0f;
  in.stickMagnitude = speed;
  // Held bits last for one call and have to be set again each frame; the latched bits stay until
  // something clears them.
  input->held = 0;
}

void RefreshCommandRates(CAiCommand* command, f32 step) {
  CCharacter* c = command->character;
  if (!c) return;
  if (command->IsPlayer()) {
    UpdatePlayerCommandRates(command, step);
    return;
  }
  const COfficer* officer = command->GetOfficer();
  f32 rates[3];
  // Effect set and grade multiply: 2.0 on 1.5 gives 3.0. The products replace the character's
  // fields at the end, so a value written there by other code is lost at the next refresh.
  rates[0] = command->effects.rateA * command->grade.rateA;
  rates[1] = command->effects.rateB * command->grade.rateB;
  rates[2] = command->effects.rateC * command->grade.rateC;
  rates[2] *= officer ? officer->rates[2] : 1.0f;
  u64& f = c->m_stats.flags;
  if (command->Has(eACF_KIND_A)) {
    const CCharacter* rider = c->m_shot.rider;
    if (!(rider && rider->m_stats.aiCommand && rider->m_stats.aiCommand != command)) rates[2] *= 1.5f;
  } else {
    // Both bits are rebuilt each time from the order. They follow the same split as GetStateCode:
    // order mode 3 gives the figure bit, or the life bit on a retreat, and work code 6 gives the
    // life bit.
    f &= ~(kCharaStatsFigure | kCharaStatsLifeBased);
    const CTroop* troop = command->troop;
    if (troop && troop->orderMode == 3) f |= troop->Has(eTF_RETREAT) ? kCharaStatsLifeBased : kCharaStatsFigure;
    if (command->work.code == 6) f |= kCharaStatsLifeBased;
  }
  command->work.forceOrderTime = std::max(command->work.forceOrderTime - step, 0.0f);
  if (command->work.forceOrderTime <= 0.0f) {
    command->work.forceIndex = kAiForceNone;
    f &= ~kCharaStatsForceOrder;
  }
  c->m_stats.attackPower = rates[0];
  c->m_stats.attackFactor = rates[1];
  c->m_stats.factorF = rates[2];
}

void AdoptHitterAsTarget(CAiCommand* command, CCharacter* hitter) {
  CAiCommand* h = CommandOf(hitter);
  if (!h) return;
  CAiCommand* t = command->work.target;
  if (t && t->troop && AiOfficerHas(t->troop->officer, eOS_FOLLOWS_LEADER) &&
      AiOfficerHas(command->GetOfficer(), eOS_EVENT_50))
    return;
  bool take;
  if (h->IsPlayer()) {
    // A player that hits becomes the target unless it already is. A computer hitter must lead, the
    // present target must lead too, and the hitter's troop needs the lower rank number: rank 1
    // takes over from rank 3, equal ranks change nothing.
    take = !(t && t->IsPlayer() && t == h);
  } else {
    take = h->IsLeader() && t && t->IsLeader() && h->troop && t->troop && h->troop->rank < t->troop->rank;
  }
  if (!take) return;
  command->work.target = h;
  if (command->character && h->character) {
    command->character->m_engagedTarget = h->character;
    command->character->m_stats.flags |= kCharaStatsEngaged;
  }
}

// ---- defeat

bool OnCommandCharacterDefeated(CAiCommand* command, CAiCommand* killer, u32 mode) {
  bool credit = killer != nullptr;
  // Online a player's kill earns credit on the member whose own player made it. A computer killer
  // loses its credit here too, but its officer's count below doesn't ask for it.
  if (credit && IsOnline())
    credit = killer->IsPlayer() && killer->PlayerSlot() == g_BattleGlobals.localPlayer;
  // Whether its officer still stood before this defeat: the commit of an
  // officer's own leader defeats the officer.
  const COfficer* officer = command->GetOfficer();
  const bool officerStood = officer && !officer->Has(eOS_DEFEATED);
  const bool leader = command->IsLeader();
  bool carried = false;
  if (!command->Has(eACF_LEAVING)) carried = CommitCommandDefeat(command, killer, mode, 1);
  // A defeat that was held back, with the character left alive, brings a player no credit;
  // otherwise one enemy could be counted again and again.
  credit = credit && carried;
  if (killer) {
    COfficer* killerOfficer = killer->GetOfficer();
    if ((!killer->IsPlayer() || credit) && killerOfficer && g_pOfficerTable) {
      (void)AddOfficerKillCount(g_pOfficerTable, killerOfficer, 1);
      if (killerOfficer->side < 2) AddSideKillCount(killerOfficer->side, 1);
    }
    if (killer->IsPlayer()) {
      CForce* force = PlayerForceOf(killer);
      if (force && credit) {
        CountForceKills(force, 1, false);
        AddForceSlotCounter(force, command->troop, 1);
        AddSideKillCount(0, 1);
      }
      if (force && command->Has(eACF_PRIORITY)) CountForceKills(force, 0, true);
      if (Has(killer->character, 31) && Roll100() < SkillValue(killer->character, 31))
        ApplyItemEffect(killer, 17, -1, false);
    }
    if (killer->Has(eACF_PLAYER1 | eACF_PLAYER2) && g_pForceTable) {
      u16* counters = g_pForceTable->aiCounters;
      const u32 action = killer->character ? AiCurrentAction(killer->character) : 65535u;
      if ((action == 10 || action == 11) && counters[0] < kForceTallyCap) ++counters[0];
      if (command->character && (command->character->m_stateA & kCharaStateANoLockOnMark) &&
          counters[1] < kForceTallyCap)
        ++counters[1];
    }
    if (CCharacter* kc = killer->character; kc && AiMayGainGauge(kc)) AddGaugeValue(&kc->m_stats, 10.0f);
  }
  if (leader && officerStood && command->troop && officer->side < 2) {
    if (command->troop->rank <= 2) AddSideCountA(officer->side, 1);
    else if (command->troop->Has(0x4000)) AddSideCountB(officer->side, 1);
  }
  return carried;
}

// Returns true when the defeat is carried out and false when the character is kept alive in its
// troop. Carrying it out marks the command as leaving and unlinks it; CheckCommandCharacter
// releases the slot later.
bool CommitCommandDefeat(CAiCommand* command, CAiCommand* killer, u32 mode, u32 argument) {
  CCharacter* c = command->character;
  // Online a defeat of its own (mode non-zero) is the host's to decide: a
  // leader's is reported, and the member that is not the host keeps the
  // defeated at 1 life in its troop, as story battles do; one the other
  // member decided (mode 0) is carried out.
  if (IsOnline() && mode != 0 && command->IsLeader() && g_BattleGlobals.gameMode != 0 &&
      g_AiServices.online)
    g_AiServices.online->ReportCommandDefeat(command, killer);
  // Game mode 0 keeps its defeated. Online a member that isn't the host keeps those it found
  // itself, while mode 0 means the other member has decided already and the defeat goes through.
  const bool keep = g_BattleGlobals.gameMode == 0 || (IsOnline() && mode != 0 && !IsHost());
  if (keep) {
    if (c) {
      const i32 before = c->m_stats.life;
      // With life 0 and maximum 500 this is max(-500, 1) = 1. Life above the maximum carries over,
      // 1200 leaving 700, held at 500. The inner max keeps the upper limit at 1 or more if the
      // maximum is 0.
      const i32 life = std::min(std::max(before - c->m_stats.maxLife, 1), std::max(c->m_stats.maxLife, 1));
      c->m_stats.life = c->m_stats.shownLife = life;
      c->AddDamageTally(static_cast<u64>(std::max(before - life, 0)));
    }
    command->remote.flags |= kAiRemoteKept;
    return false;
  }
  command->flags |= eACF_LEAVING;
  command->remote.flags &= ~(kAiRemoteKept | kAiRemoteDefeated);
  if (killer && killer->character && killer->character->m_status.Has(kStatusDropBoost))
    command->flags |= eACF_DROP_PENDING | eACF_DROP_BOOST;
  if (g_AiServices.troops)
    g_AiServices.troops->OnTroopMemberLost(command->troop, command, killer, argument);
  else
    RecordDefeatingPlayer(command, killer);
  command->flags &= ~eACF_UNKNOWN_BIT34;
  ReactToFallenComrade(command);
  UnlinkCommand(command);
  return true;
}

// Leaves a mark of which player won, since the items can drop on a later frame, when the killer is
// no longer at hand. A computer killer sets nothing here.
void RecordDefeatingPlayer(CAiCommand* command, const CAiCommand* killer) {
  if (killer && killer->Has(eACF_PLAYER1 | eACF_PLAYER2))
    command->flags |= (killer->Has(eACF_PLAYER1) ? eACF_BY_PLAYER1 : eACF_BY_PLAYER2) | eACF_DROP_PENDING;
}

// ---- item drops

u32 RollRankDrop(const CAiCommand* command) {
  const u32 rank = command->troop ? std::min<u32>(command->troop->rank, 4) : 4;
  const u8* rows = g_AiServices.gameData ? g_AiServices.gameData->DropRows(rank, g_BattleGlobals.gameMode == 3) : nullptr;
  if (!rows) return kPickupNone;
  static constexpr u32 kFirst[5] = {6, 9, 14, 16, 17};
  static constexpr u32 kSecond[9] = {0, 1, 2, 3, 4, 5, 7, 8, 8};
  const u32 r1 = Roll100();
  u32 sum = 0;
  // A running sum: with chances 10 and 5 and a roll of 12 the sum is 10, then 15, and 15 > 12
  // picks the second entry. What the chances leave short of 100 falls through, here to a second
  // roll and after that to no drop.
  for (u32 i = 0; i < 5; ++i) {
    sum += rows[i];
    if (sum > r1) return kFirst[i];
  }
  const u32 r2 = Roll100();
  sum = 0;
  for (u32 i = 0; i < 9; ++i) {
    sum += rows[5 + i];
    if (sum > r2) return kSecond[i];
  }
  return kPickupNone;
}

u32 ChooseItemDrop(CAiCommand* command) {
  CTroop* troop = command->troop;
  COfficer* officer = command->GetOfficer();
  if (troop && troop->Has(eTF_LEADER) && command->IsLeader()) {
    if (troop->Has(eTF_DROP_DONE)) return kPickupNone;
    troop->flags |= eTF_DROP_DONE;  // an officer drops once
    if (!officer) return RollRankDrop(command);
    if (officer->Has(eOS_AMBUSHER)) return RollPercent() > 40 ? kPickupNone : officer->field76;
    if (officer->Has(eOS_AREA_HOLDER)) return 7;
    const u32 kind = officer->field76;
    // Taken out of the officer so that it can't be handed out twice.
    officer->field76 = kPickupNone;
    if (kind == kPickupNone) return RollRankDrop(command);
    // Game mode 3 drops the field's item (15) until it is taken, then 17.
    if (kind == 15) {
      const bool taken = !g_AiServices.gameData || g_AiServices.gameData->FieldItemTaken();
      return g_BattleGlobals.gameMode == 3 && taken ? 17 : 15;
    }
    return kind;
  }
  // From here on the player's effects, the fallen character's skills, the drop boost and the
  // player's skills are tried in turn. The first success decides, so their order is part of the
  // odds.
  const CAiCommand* p = GetDefeatingPlayerCommand(command);
  // A negative slot value is raised to 0 before the cast; as a u32 it would be huge and the roll
  // would succeed each time.
  if (p && (static_cast<u32>(p->effects.wordB) & (1u << kEffectDrop5)) &&
      RollPercent() <= static_cast<u32>(std::max(GetMaxSlotValueOfKind(&p->effects, kEffectDrop5), 0)))
    return 5;
  // Attribute kinds 11 and 14 of the fallen character's skill block raise
  // its drops.
  if (const CCharacter* fc = command->character; fc && (Has(fc, kAttributeDropA) || Has(fc, kAttributeDropB)) &&
                                                  RollPercent() < 11)
    return 7;
  if (command->Has(eACF_DROP_BOOST) && Roll100() < 10) {
    const u32 r = Roll100();
    return r < 64 ? 7 : r < 96 ? 8 : 9;
  }
  if (p && (static_cast<u32>(p->effects.wordB) & (1u << kEffectDrop7)) &&
      RollPercent() <= static_cast<u32>(std::max(GetMaxSlotValueOfKind(&p->effects, kEffectDrop7), 0)))
    return 7;
  if (!p || !p->character) return kPickupNone;
  const CCharacter* pc = p->character;
  if (Has(pc, 38) && RollPercent() <= SkillValue(pc, 38)) return 5;
  if (g_BattleGlobals.gameMode == 3 && Has(pc, 41) && RollPercent() <= SkillValue(pc, 41)) return 16;
  if (Has(pc, 39)) return RollPercent() <= SkillValue(pc, 39) ? 7 : kPickupNone;
  return kPickupNone;
}

bool DropCommandItems(CAiCommand* command) {
  // Leaves before the pending flag is lowered, so the command can be asked again on a later call.
  if ((g_BattleGlobals.flags & eBF_KEEP_A) || !command->troop || command->troop->side == 0) return false;
  // Lowered before the choice: a command that rolls no item has still had its turn.
  command->flags &= ~eACF_DROP_PENDING;
  u32 list[7];
  std::fill(std::begin(list), std::end(list), kPickupNone);
  list[0] = ChooseItemDrop(command);
  if (list[0] == kPickupNone) return false;
  const CAiCommand* p = GetDefeatingPlayerCommand(command);
  if (list[0] == 16 && p && Has(p->character, 41)) {
    const u32 count = g_AiServices.gameData ? g_AiServices.gameData->DropCount(std::min<u32>(g_BattleGlobals.levelFloorCopy, 99)) : 0;
    const u32 n = std::min<u32>(count, 6);
    // Index 0 is the chosen item and the extras follow from 1. Each of up to 6 tries has its own
    // roll and successes close up, so the list of 7 can't overflow.
    u32 next = 1;
    for (u32 i = 0; i < n; ++i)
      if (RollPercent() <= SkillValue(p->character, 41)) list[next++] = 16;
  }
  for (u32 i = 0; i < 7; ++i) {
    u32 kind = list[i];
    if (kind == kPickupNone) continue;
    if (kind == 7 && p && (static_cast<u32>(p->effects.wordB) & (1u << kEffectDropUpgrade)) &&
        RollPercent() <= static_cast<u32>(std::max(GetMaxSlotValueOfKind(&p->effects, kEffectDropUpgrade), 0)))
      kind = RollPercent() > 80 ? 9 : 8;
    bool keep = true;
    // The two player forces count together: 3 + 2 allows another, 3 + 3 doesn't. An absent force
    // counts as 0.
    if (kind == 6 && g_pForceTable)
      keep = u32{g_pForceTable->playerForces[0] ? g_pForceTable->playerForces[0]->pickupCountA : 0u} +
                 u32{g_pForceTable->playerForces[1] ? g_pForceTable->playerForces[1]->pickupCountA : 0u} <
             6;
    if (kind == 10 && g_pForceTable) {
      u16 weapon;
      std::memcpy(&weapon, g_pForceTable->forces[0].itemRecords[7], sizeof weapon);
      keep = weapon == 363;
    }
    if (!keep) kind = RollPercent() < 51 ? 7 : 8;
    (void)QueueItemDrop(command, kind, i, 0, 5 * i);
  }
  return true;
}

bool QueueItemDrop(CAiCommand* command, u32 kind, u32 index, u32 amount, u32 delay) {
  SAiDropRequest request;
  request.position = command->GetPosition();
  if (index != 0) {
    // DropCommandItems passes 5 * index as the delay, so the angle is (index - 1) * 90 degrees:
    // index 1 lands 150 units along z, 2 along x, 3 and 4 opposite to them, and 5 and 6 fall on
    // the spots of 1 and 2 again.
    const f32 a = (static_cast<f32>(delay) - 5.0f) * orgl::trig::kPi / 10.0f;
    request.position.x += kDropSpread * std::sin(a);
    request.position.z += kDropSpread * std::cos(a);
  }
  // On the field a drop that falls in one of the stage's regions lands at
  // the current player's character instead.
  if (g_BattleGlobals.gameMode == 3 && g_AiServices.stage &&
      g_AiServices.stage->IsInStageRegion(request.position.x, request.position.z)) {
    const CForce* force = AiCurrentPlayerForce();
    const CAiCommand* lead = force ? force->leaderCommand : nullptr;
    if (lead && lead->character) request.position = lead->GetPosition();
  }
  request.kind = kind;
  request.troopIndex = g_pTroopTable ? g_pTroopTable->IndexOf(command->troop) : 0;
  request.rank = static_cast<u8>(command->troop ? command->troop->rank : 4);
  request.delay = delay;
  if (!g_AiServices.troops || !g_AiServices.troops->QueueItemDrop(request)) return false;
  // Online the other member is told; its answer is the drop's.
  if (IsOnline() && g_AiServices.online && command->troop)
    return g_AiServices.online->ReportItemDrop(command->troop, kind, amount, request.position);
  return true;
}

// ---- item effects

void ApplyItemEffect(CAiCommand* command, u32 effectId, i32 duration, bool deferred) {
  SAiItemEffect record;
  if (!g_AiServices.gameData || !g_AiServices.gameData->ItemEffect(effectId, &record)) return;
  CCharacter* c = command->character;
  i32 amount = 0;
  if (record.duration > 0) {
    const i32 bonus = c ? StatusValue(c, kStatusItemTime) : 0;
    const i32 given = duration < 0 ? record.duration : duration;
    const bool pending = deferred && record.kind == kEffectProjectiles;
    // Without a duration of its own the effect runs for its record's.
    if (duration < 0) AddUnitEffectByTable(&command->effects, effectId, bonus, pending);
    else AddUnitEffect(&command->effects, effectId, given, bonus, pending);
    amount = given + bonus;
  }
  switch (record.kind) {
    case kEffectLife:
      // A record value counts tens of life, so 20 heals 200. The result stays between 0 and the
      // maximum, and shownLife jumps along with it.
      amount = record.value * 10;
      if (c) {
        c->m_stats.life = std::min(std::max(c->m_stats.life + amount, 0), c->m_stats.maxLife);
        c->m_stats.shownLife = c->m_stats.life;
      }
      break;
    case kEffectGaugeA:
      amount = record.value * 100;
      if (c) AddGaugeValue(&c->m_stats, static_cast<f32>(amount));
      break;
    case kEffectGaugeB:
      if (c) c->m_stats.gauge2.value = c->m_stats.gauge2.max;
      break;
    case kEffectProjectiles:
      // Not deferred, the projectiles appear at once. Deferred and without a running time, the
      // effect still needs a slot to carry its pending bit, so it is added with a time of 1.
      if (!deferred) {
        if (command->Has(eACF_PLAYER1 | eACF_PLAYER2) && g_AiServices.troops)
          g_AiServices.troops->SpawnForceProjectileSet(ForceIndexOfPlayer(command), record.value);
      } else if (record.duration <= 0) {
        AddUnitEffect(&command->effects, effectId, 1, 0, true);
      }
      break;
    default: break;
  }
  if (IsOnline() && IsLocalPlayersCommand(command) && g_AiServices.online)
    g_AiServices.online->ReportItemEffect(record.kind, record.value);
  if (g_AiServices.hud) g_AiServices.hud->ShowPickupNotice(command, record.kind, amount);
}

void SpawnPendingEffectProjectiles(CAiCommand* command) {
  CUnitEffectSet& set = command->effects;
  if (command->Has(eACF_PLAYER1 | eACF_PLAYER2) && command->character &&
      (command->character->m_stateA & kCharaStateAActive) && g_AiServices.troops) {
    for (u32 i = 0; i < kUnitEffectSlots; ++i)
      if (((set.wordA >> i) & 1u) && set.IsSlotActive(i))
        g_AiServices.troops->SpawnForceProjectileSet(ForceIndexOfPlayer(command), GetUnitEffectValue(set.ids[i]));
  }
  // Cleared whether or not anything spawned, so an effect that is pending while the character
  // isn't active loses its projectiles instead of firing them later.
  set.wordA = 0;
}
