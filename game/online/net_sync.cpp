/*
 * Copies battle state into the fixed records of g_NetSync and keeps the running tables between
 * frames. ResetNetSyncRecords puts them in their starting state, reading officers and the player
 * force through g_pNetBattle, or using defaults when there is no battle. After that, damage is
 * added to the troop table hit by hit, and the special-send guard falls by one per tick. The
 * remote action mailbox and the order slots live in g_NetSharedState instead.
 */
#include "game/online/net_sync.h"

#include "game/online/net_shared_state.h"

NetSyncRecords g_NetSync{};

namespace {

constexpr u64 kLinkedStateBit = 1ull << 56;

// The officer's life: its troop's command's character, else ten times the
// troop's strength, else 0.
u16 OfficerLife(const NetOfficerView& officer) {
  NetTroopView troop;
  if (!GetNetTroop(officer.troop, &troop)) return 0;
  NetCommandView command;
  // A missing command and one without a character both fall through to the troop: strength 37
  // gives 370.
  if (GetNetCommand(troop.firstCommand, &command) && command.hasCharacter) return static_cast<u16>(command.life);
  return static_cast<u16>(troop.strength * 10);
}

u16 OfficerOf(i32 command) {
  NetCommandView view;
  // The sign is tested before the cast, since -2 would otherwise become 65534 and pass for an
  // officer index.
  if (!GetNetCommand(command, &view) || view.officer < 0) return kNetNoId;
  return static_cast<u16>(view.officer);
}

void ResetSyncA(SyncRecordA* r) {
  r->word0 = 0;
  r->received = 0;
  r->id = kNetNoId;
}

void ResetSyncB(SyncRecordB* r) {
  r->word0 = 0;
  r->received = 0;
  r->id = kNetNoId;
}

}  // namespace

void ResetNetSyncRecords() {
  ResetSyncA(&g_NetSync.syncA);
  ResetSyncA(&g_NetSync.syncAReceived);
  ResetSyncB(&g_NetSync.syncB);
  ResetSyncB(&g_NetSync.syncBReceived);
  BuildOfficerStateTable();
  // AccumulateTroopDamage recognises a free entry by kNetNoId; a zeroed entry would count as one
  // for troop 0.
  for (TroopDamageEntry& e : g_NetSync.troopDamage) e = TroopDamageEntry{kNetNoId, kNetNoId, 0.0f};
  g_NetSync.specialSendGuard = 0;
  BuildForceStateRecord();
  for (u32& slot : g_NetSharedState.orderSlots) slot = kNetOrderEmpty;
}

void BuildOfficerStateTable() {
  const u32 count = g_pNetBattle ? g_pNetBattle->GetOfficerCount() : 0;
  for (u32 i = 0; i < kNetOfficerStateCount; ++i) {
    NetOfficerView officer;
    // Without a battle count is 0, so the test on i stops the null pointer from being used.
    const bool exists = i < count && g_pNetBattle->GetOfficer(i, &officer);
    FillOfficerStateRecord(&g_NetSync.officers[i], exists ? &officer : nullptr);
  }
}

void TickNetSyncRecords() {
  if (g_NetSync.specialSendGuard > 0) --g_NetSync.specialSendGuard;
}

void FillOfficerStateRecord(OfficerStateRecord* r, const NetOfficerView* officer) {
  r->word0 = 0;
  r->life = 0;
  r->kind = kNetOfficerNothing;
  if (officer) {
    // The player bits are tested first, so a player officer gets the full kind whatever its state.
    if (officer->flags & kNetOfficerPlayerMask) {
      r->kind = kNetOfficerFull;
      r->life = OfficerLife(*officer);
    } else if (officer->state <= 2) {
      r->kind = kNetOfficerLifeOnly;
      r->life = OfficerLife(*officer);
    }
  }
  r->koCount = 0;
  r->position[0] = r->position[1] = r->position[2] = 0.0f;
  r->angle = 1.0f;
  r->valueB = 0.0f;
  r->byteA = 0;
  r->byteB = 0;
  r->target = kNetNoTarget;
}

void BuildForceStateRecord() {
  NetForceView force;
  const bool exists = g_pNetBattle && g_pNetBattle->GetPlayerForce(&force);
  FillForceStateRecord(&g_NetSync.force, exists ? &force : nullptr);
}

void FillForceStateRecord(ForceStateRecord* r, const NetForceView* force) {
  r->word0 = 0;
  if (!force) {
    *r = ForceStateRecord{0, {kNetForceKeyLimit, kNetForceKeyLimit}, {0, 0}, {0, 0, 0}, 0};
    return;
  }
  for (u32 i = 0; i < 2; ++i) {
    r->keys[i] = force->keys[i];
    // The value is looked up by key, not by slot, so keys {5, 5} with values {1, 2} give 1 in both
    // slots.
    r->values[i] = force->keys[i] < kNetForceKeyLimit ? LookupForceKey(*force, force->keys[i]) : 0;
  }
  for (u32 i = 0; i < 3; ++i) r->words[i] = force->counters[i];
  r->linkedState = force->hasLinkedUnit && (force->linkedUnitState & kLinkedStateBit) ? 1 : 0;
}

u32 LookupForceKey(const NetForceView& force, u32 key) {
  for (u32 i = 0; i < 2; ++i)
    if (force.keys[i] == key) return force.values[i];
  return 0;
}

u32 AccumulateTroopDamage(i32 command, i32 attacker, f32 damage) {
  // Written as a negated comparison so that NaN is refused too; once added, it would spoil the
  // entry's sum for good.
  if (!(damage > 0.0f)) return 0;
  NetCommandView view;
  if (!GetNetCommand(command, &view)) return 0;
  if ((view.flags & kNetCommandPlayerMask) || !(view.flags & kNetCommandRelayed)) return 0;
  // Index 65535 is refused because it equals the free-entry mark.
  if (view.troop < 0 || view.troop >= kNetNoId) return 0;
  const u16 troop = static_cast<u16>(view.troop);
  const u16 officer = OfficerOf(attacker);
  // Entries fill from the front without gaps, so reaching a free one proves the troop has none
  // yet. In a full table, troops already listed still accumulate.
  for (TroopDamageEntry& e : g_NetSync.troopDamage) {
    if (e.troop == kNetNoId) {
      e = TroopDamageEntry{troop, officer, damage};
      return 1;
    }
    if (e.troop == troop) {
      e.damage += damage;
      if (officer != kNetNoId) e.attacker = officer;
      return 1;
    }
  }
  return 0;
}

void SetRemoteActionTarget(u32 state, u32 action, f32 x, f32 y, f32 z) {
  NetSharedState& s = g_NetSharedState;
  // On a state clash the new action is dropped along with the waiting one; the old action and
  // position stay in their fields, and just the state says the box is empty.
  if (s.mailboxState != kNetMailboxEmpty && s.mailboxState != state) {
    s.mailboxState = kNetMailboxEmpty;
    return;
  }
  s.mailboxState = state;
  s.mailboxAction = action;
  s.mailboxPosition[0] = x;
  s.mailboxPosition[1] = y;
  s.mailboxPosition[2] = z;
}

u32 StageObjectMatchesSide(const NetStageObjectView& object, u32 side) {
  if (side > 1) return 0;
  bool sided = false;
  for (u32 i = 0; object.parts && i < object.partCount; ++i) {
    const NetStagePart& part = object.parts[i];
    // Kind 0 means the part takes the object's default kind.
    const u8 kind = part.kind ? part.kind : object.defaultKind;
    if (kind != 1 && kind != 2) continue;
    if (part.side != side) return 0;
    sided = true;
  }
  // With no part of kind 1 or 2, the object counts as side 0.
  return sided || side == 0 ? 1 : 0;
}
