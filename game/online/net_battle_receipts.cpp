// The in-battle receipt handlers: troop damage and defeats, the remote
// action mailbox, orders, tallies and the sync records. The battle is
// reached only through g_pNetBattle; without it every battle message is
// ignored.
#include <algorithm>
#include <cmath>
#include <cstring>

#include "game/online/net_battle.h"
#include "game/online/net_message.h"
#include "game/online/net_platform.h"
#include "game/online/net_receipts.h"
#include "game/online/net_senders.h"
#include "game/online/net_shared_state.h"
#include "game/online/net_sync.h"

namespace {

// Every handler below returns this, for dropped messages too, so the result does not tell whether
// anything changed.
constexpr i32 kTaken = 1;
// Valid indices are 0 to 511. GetTroop turns away 512 and above before the battle is asked.
constexpr u32 kTroopLimit = 512;
// Marks a message that names no officer. FindAttacker must test for it first, since it would
// otherwise be rejected as an index past the officer count.
constexpr u16 kNoOfficer = 65535;
constexpr u32 kOrderKindTaken = 9;

// The troop's side is compared with the message's side only under this bit, and only then can the
// default attacker stand in.
constexpr u64 kTroopPlayerSide = 0x4000;
// Kept apart from kNetTroopRemovedA and B: on damage the host still sends a defeat for this bit,
// while A and B end the handler silently.
constexpr u64 kTroopRemoved = 0x80000;
// Damage to such a troop goes to the character of its first command instead of to the troop's
// strength.
constexpr u64 kTroopCommanded = 0x200000;
constexpr u64 kTroopFlagged = 0x10000000;
// Tested against a command's flags, not a troop's.
constexpr u32 kCommandDown = 0x100000;

bool IsHostMember() { return IsNetStatusSet(kNetStatusHost); }
// Blocked messages and messages without a battle are ignored.
bool Skips(const CNetMessage& message) { return !g_pNetBattle || IsNetMessageBlocked(&message); }
// Skips runs first, so the battle's result is asked for only once a battle is known to exist.
bool SkipsUndecided(const CNetMessage& message) { return Skips(message) || !IsBattleUndecided(); }

// ---- Remote action mailbox and orders ------------------------------------

i32 OnRemoteSpecial(CNetMessage& message, i32) {
  if (!SkipsUndecided(message)) g_NetSharedState.mailboxSpecial = 1;
  return kTaken;
}

// A place or value from the peer that is not a number is dropped.
bool Finite(const f32* values, u32 n) {
  // isfinite turns away both infinities as well as NaN.
  for (u32 i = 0; i < n; ++i)
    if (!std::isfinite(values[i])) return false;
  return true;
}

// The mailbox holds one entry. A cancel that meets a waiting action removes it and leaves nothing
// behind; on an empty mailbox, or one already holding a cancel, it leaves a cancel pending.
i32 OnRemoteCancel(CNetMessage& message, i32) {
  if (SkipsUndecided(message)) return kTaken;
  NetSharedState& s = g_NetSharedState;
  if (s.mailboxState == kNetMailboxAction) {
    // The old action and position stay in their fields; the state alone says whether they count.
    s.mailboxState = kNetMailboxEmpty;
    return kTaken;
  }
  s.mailboxAction = 0;
  std::memset(s.mailboxPosition, 0, sizeof(s.mailboxPosition));
  s.mailboxState = kNetMailboxCancel;
  return kTaken;
}

i32 OnRemoteAction(CNetMessage& message, i32) {
  if (SkipsUndecided(message)) return kTaken;
  auto& m = static_cast<CNetMsgRemoteAction&>(message);
  // Checked before the mailbox is touched, so a dropped action does not use up a pending cancel.
  if (!Finite(m.position, 3)) return kTaken;
  // Empty or pending: stored; a pending cancel swallows the action.
  SetRemoteActionTarget(kNetMailboxAction, m.action, m.position[0], m.position[1], m.position[2]);
  return kTaken;
}

i32 OnOrder(CNetMessage& message, i32) {
  if (Skips(message)) return kTaken;
  auto& m = static_cast<CNetMsgOrder&>(message);
  if (m.kind != kOrderKindTaken) return kTaken;
  // The loop takes a reference so that the write lands in the shared slot. The first empty slot
  // wins, which keeps orders in arrival order as long as slots are free.
  for (u32& slot : g_NetSharedState.orderSlots) {
    if (slot != kNetOrderEmpty) continue;
    slot = m.value;
    break;  // no free slot: dropped
  }
  return kTaken;
}

i32 OnSideTally(CNetMessage& message, i32) {
  if (Skips(message)) return kTaken;
  auto& m = static_cast<CNetMsgSideTally&>(message);
  // Sides 0 and 1 have a tally; any other value is dropped here.
  if (m.side < 2) (void)g_pNetBattle->AddSideTally(m.side, m.amount);
  return kTaken;
}

i32 OnSyncA(CNetMessage& message, i32) {
  if (Skips(message)) return kTaken;
  const SyncRecordA& r = static_cast<CNetMsgSyncA&>(message).record;
  // There is one record and no queue: a later message overwrites an earlier one, whether or not it
  // was read.
  SyncRecordA& to = g_NetSync.syncAReceived;
  to.value0 = r.value0;
  std::memcpy(to.values, r.values, sizeof(to.values));
  to.id = r.id;
  std::memcpy(to.bytes, r.bytes, sizeof(to.bytes));
  // The mark is set here rather than copied from the message, and comes after the fields it
  // vouches for.
  to.received = 1;
  return kTaken;
}

i32 OnSyncB(CNetMessage& message, i32) {
  if (Skips(message)) return kTaken;
  const SyncRecordB& r = static_cast<CNetMsgSyncB&>(message).record;
  SyncRecordB& to = g_NetSync.syncBReceived;
  std::memcpy(to.values, r.values, sizeof(to.values));
  to.id = r.id;
  to.byte = r.byte;
  to.received = 1;
  return kTaken;
}

// ---- Troops --------------------------------------------------------------

bool GetTroop(u32 index, NetTroopView* out) { return index < kTroopLimit && g_pNetBattle->GetTroop(index, out); }

i32 OnTroopFlag(CNetMessage& message, i32) {
  if (Skips(message)) return kTaken;
  auto& m = static_cast<CNetMsgTroopFlag&>(message);
  NetTroopView troop{};
  // The flags are read only after a successful lookup. A troop that already has the flag is left
  // alone, as is one with a command.
  if (!GetTroop(m.troop, &troop) || (troop.flags & (kTroopFlagged | kTroopCommanded))) return kTaken;
  (void)g_pNetBattle->SetTroopFlags(m.troop, kTroopFlagged, 0);
  return kTaken;
}

i32 OnTroopMove(CNetMessage& message, i32) {
  if (SkipsUndecided(message)) return kTaken;
  auto& m = static_cast<CNetMsgTroopMove&>(message);
  NetTroopView troop{};
  if (!GetTroop(m.troop, &troop) || (troop.flags & kTroopCommanded)) return kTaken;
  // The amount counts steps of 500 and serves as both the first and the third coordinate: 3 moves
  // the troop to 1500, 0, 1500.
  const f32 to = static_cast<f32>(m.amount) * 500.0f;
  (void)g_pNetBattle->MoveTroop(m.troop, to, 0.0f, to);
  return kTaken;
}

// The attacking troop: the named officer's troop; else, for a troop tied to
// a player side, the battle's default attacker. False when the officer index
// names no officer.
bool FindAttacker(u16 officer, u32 side, i32 sender, const NetTroopView& troop, i32* attacker) {
  *attacker = -1;
  if (officer != kNoOfficer) {
    NetOfficerView view{};
    if (officer >= g_pNetBattle->GetOfficerCount() || !g_pNetBattle->GetOfficer(officer, &view)) return false;
    *attacker = view.troop;
  }
  // Still negative when no officer was named and also when the named officer has no troop, so both
  // cases fall back. Without the side bit the attacker stays -1 and the caller goes on without
  // one.
  if (*attacker < 0 && (troop.flags & kTroopPlayerSide)) {
    *attacker = g_pNetBattle->FindDefaultAttacker(side, static_cast<u32>(sender), troop.side);
  }
  return true;
}

// Only the host turns damage into a defeat, which it then sends on as a troop defeat message.
// Elsewhere the same damage goes through the calls that lower life or strength.
i32 OnTroopDamage(CNetMessage& message, i32 sender) {
  if (SkipsUndecided(message)) return kTaken;
  auto& m = static_cast<CNetMsgTroopDamage&>(message);
  NetTroopView troop{};
  // A damage that is no number is nothing to apply.
  if (!std::isfinite(m.damage) || !GetTroop(m.troop, &troop)) return kTaken;
  i32 attacker = -1;
  if (!FindAttacker(m.officer, m.side, sender, troop, &attacker)) return kTaken;
  const bool host = IsHostMember();
  auto relay = [&] {
    if (host) (void)SendTroopDefeat(m.troop, m.officer, m.side, m.special);
  };
  // Damage that names another side than the troop's is not applied; the host answers with a defeat
  // carrying the message's own side.
  if ((troop.flags & kTroopPlayerSide) && troop.side != m.side) {
    relay();
    return kTaken;
  }
  if (troop.flags & (kNetTroopRemovedA | kNetTroopRemovedB)) return kTaken;
  // The troop is already gone here, so the host sends the defeat again instead of applying damage.
  if ((troop.flags & kTroopRemoved) || !(troop.flags & kNetTroopAlive)) {
    relay();
    return kTaken;
  }
  const auto defeatFlags = [&] {
    if (troop.flags & kTroopPlayerSide) (void)g_pNetBattle->SetTroopDefeatFlags(m.troop);
  };
  NetCommandView first{};
  // When the lookup fails, a commanded troop falls through and is treated by its strength below.
  if ((troop.flags & kTroopCommanded) && GetNetCommand(troop.firstCommand, &first)) {
    if (first.flags & kCommandDown) {
      relay();
      return kTaken;
    }
    const u32 command = static_cast<u32>(troop.firstCommand);
    // With 300 life on the host, 100 damage is subtracted and 300 or more kills. Off the host even
    // 1000 goes to DamageCommandCharacter. A command without a character is killed at once on the
    // host and left alone elsewhere.
    if ((first.hasCharacter && m.damage < static_cast<f32>(first.life)) || !host) {
      // Converting a float outside the range of i32 is undefined in C++, so the damage is held
      // within a billion either way first.
      const f32 bounded = std::fmin(std::fmax(m.damage, -1.0e9f), 1.0e9f);
      if (first.hasCharacter) (void)g_pNetBattle->DamageCommandCharacter(command, static_cast<i32>(bounded));
      return kTaken;
    }
    (void)g_pNetBattle->KillCommandCharacter(command, attacker, m.special == 1);
    relay();
    defeatFlags();
    return kTaken;
  }
  const u32 strength = troop.strength;
  // Ten damage make one point of strength, so a troop of strength 5 is defeated from 50 damage on.
  if (host && m.damage >= 10.0f * static_cast<f32>(strength)) {
    // Set before the defeat, so the troop already carries the flag when DefeatTroop runs.
    if (m.special == 1) (void)g_pNetBattle->SetTroopFlags(m.troop, kNetTroopSpecialDefeat, 0);
    (void)g_pNetBattle->DefeatTroop(m.troop, attacker, 0);
    relay();
    defeatFlags();
    return kTaken;
  }
  const f32 tenth = m.damage * 0.1f;
  // From strength 5, damage 30 takes 3 and leaves 2, while 80 would take 8 and so takes 4, leaving
  // 1. Damage 5 gives 0.5 and changes nothing. The test against 1 also keeps negative damage away
  // from the unsigned cast, and the one below keeps strength 0 from wrapping.
  if (static_cast<f32>(strength) > tenth) {
    if (tenth >= 1.0f) (void)g_pNetBattle->ReduceTroopStrength(m.troop, static_cast<u32>(tenth));
  } else if (strength >= 1) {
    (void)g_pNetBattle->ReduceTroopStrength(m.troop, strength - 1);
  }
  return kTaken;
}

// ---- Forces and the stage ------------------------------------------------

i32 OnForceCommand(CNetMessage& message, i32) {
  if (Skips(message)) return kTaken;
  // The force is picked by our own member index; the message supplies just the key, command and
  // argument.
  auto& m = static_cast<CNetMsgForceCommand&>(message);
  (void)g_pNetBattle->RunForceCommand(g_NetSharedState.localMemberIndex, m.key, m.command, m.argument);
  return kTaken;
}

i32 OnForceState(CNetMessage& message, i32) {
  if (Skips(message)) return kTaken;
  const ForceStateRecord& r = static_cast<CNetMsgForceState&>(message).record;
  (void)g_pNetBattle->SetOtherForceState(r.keys, r.values, r.words, r.linkedState != 0);
  return kTaken;
}

// The object number is read as signed 16 bits, so 0xFFFF reaches the battle as slot -1.
i32 OnStageTrigger(CNetMessage& message, i32) {
  if (Skips(message)) return kTaken;
  (void)g_pNetBattle->DamageStageObject(static_cast<i16>(static_cast<CNetMsgStageTrigger&>(message).object));
  return kTaken;
}

i32 OnStageObject(CNetMessage& message, i32) {
  if (Skips(message)) return kTaken;
  auto& m = static_cast<CNetMsgStageObject&>(message);
  // Tested ahead of both the move and the relay, so a bad place is not passed on either.
  if (!Finite(m.position, 3) || !Finite(m.direction, 3)) return kTaken;
  NetStageObjectView object{};
  if (!g_pNetBattle->GetStageObject(m.object, &object)) return kTaken;
  if (!StageObjectMatchesSide(object, 1)) (void)g_pNetBattle->MoveStageObject(m.object, m.position, m.direction);
  // The host sends the message on even when the object matched side 1 and was not moved.
  if (IsHostMember()) (void)SendStageObject(m.object, m.argument, m.position, m.direction);
  return kTaken;
}

// ---- Troop defeats --------------------------------------------------------

constexpr u32 kChainLimit = 4096;  // a chain that does not end is cut here
// The shift needs a 64-bit one, because troop flags reach past bit 31.
constexpr u64 kTroopBit32 = 1ull << 32;

// Unlike damage, a defeat is carried out on whichever member receives it; being the host matters
// only for the relay.
i32 OnTroopDefeat(CNetMessage& message, i32 sender) {
  if (SkipsUndecided(message)) return kTaken;
  auto& m = static_cast<CNetMsgTroopDefeat&>(message);
  NetTroopView troop{};
  if (!GetTroop(m.troop, &troop)) return kTaken;
  i32 attacker = -1;
  if (!FindAttacker(m.officer, m.side, sender, troop, &attacker)) return kTaken;
  const bool host = IsHostMember();
  auto relay = [&](u32 side, u8 special) {
    if (host) (void)SendTroopDefeat(m.troop, m.officer, side, special);
  };
  if (troop.flags & kTroopPlayerSide) {
    if (troop.side != m.side) {
      relay(m.side, m.special);
      return kTaken;
    }
    (void)g_pNetBattle->SetTroopDefeatFlags(m.troop);
  }
  // Tested after the defeat flags are set, so a player-side troop that is already gone still gets
  // them.
  if ((troop.flags & (kNetTroopRemovedA | kNetTroopRemovedB | kTroopRemoved)) || !(troop.flags & kNetTroopAlive)) {
    // Side 2 stands for the troop's own side and is resolved when sent: a troop of side 1 goes out
    // with side 1. The special mark is dropped.
    relay(2, 0);
    return kTaken;
  }
  NetCommandView first{};
  if (!(troop.flags & kTroopCommanded) || !GetNetCommand(troop.firstCommand, &first)) {
    if (m.special == 1) (void)g_pNetBattle->SetTroopFlags(m.troop, kNetTroopSpecialDefeat, 0);
    (void)g_pNetBattle->DefeatTroop(m.troop, attacker, 0);
    relay(2, 0);
    return kTaken;
  }
  // A command already down is not killed a second time, but the relay below still goes out.
  if (!(first.flags & kCommandDown)) {
    (void)g_pNetBattle->KillCommandCharacter(static_cast<u32>(troop.firstCommand), attacker, m.special == 1);
  }
  relay(2, 0);
  return kTaken;
}

// Kills the whole command chain, where a defeat message reaches the first command alone. Nothing
// is relayed, and a message naming the wrong side is dropped.
i32 OnTroopKill(CNetMessage& message, i32 sender) {
  if (SkipsUndecided(message)) return kTaken;
  auto& m = static_cast<CNetMsgTroopKill&>(message);
  NetTroopView troop{};
  if (!GetTroop(m.troop, &troop) || (troop.flags & (kNetTroopRemovedA | kNetTroopRemovedB))) return kTaken;
  i32 attacker = -1;
  if (!FindAttacker(m.officer, m.side, sender, troop, &attacker)) return kTaken;
  if (troop.flags & kTroopPlayerSide) {
    if (troop.side != m.side) return kTaken;
    (void)g_pNetBattle->SetTroopDefeatFlags(m.troop);
  }
  const u32 flag = m.flag & 1u;
  // Comes before the test for a troop that is gone, so such a troop is still marked. Troops with
  // kNetTroopRemovedA or B have already returned.
  if (flag) (void)g_pNetBattle->SetTroopFlags(m.troop, kNetTroopBit33, 0);
  if ((troop.flags & kTroopRemoved) || !(troop.flags & kNetTroopAlive)) return kTaken;
  NetCommandView command{};
  if ((troop.flags & kTroopCommanded) && GetNetCommand(troop.firstCommand, &command)) {
    (void)g_pNetBattle->SetTroopFlags(m.troop, kTroopBit32, 0);
    i32 index = troop.firstCommand;
    for (u32 step = 0; step < kChainLimit && GetNetCommand(index, &command); ++step) {
      if (!(command.flags & kCommandDown)) {
        (void)g_pNetBattle->KillCommandCharacter(static_cast<u32>(index), attacker, m.special != 0);
      }
      // Taken for commands that are down too, so one of them in the middle does not hide those
      // behind it. The walk ends when the next index names no command.
      index = g_pNetBattle->NextChainCommand(static_cast<u32>(index));
    }
    return kTaken;
  }
  if (m.special) (void)g_pNetBattle->SetTroopFlags(m.troop, kNetTroopSpecialDefeat, 0);
  (void)g_pNetBattle->DefeatTroop(m.troop, attacker, flag);
  return kTaken;
}

i32 OnOfficerRecover(CNetMessage& message, i32) {
  if (Skips(message)) return kTaken;
  auto& m = static_cast<CNetMsgOfficerRecover&>(message);
  NetOfficerView officer{};
  NetTroopView troop{};
  if (m.officer >= g_pNetBattle->GetOfficerCount() || !g_pNetBattle->GetOfficer(m.officer, &officer) ||
      officer.troop < 0 || !GetTroop(static_cast<u32>(officer.troop), &troop)) {
    return kTaken;
  }
  // Strength counts in tenths of life: an amount of 55 adds 5 strength here and 55 life below.
  // Each of the two has its own test, so one can apply without the other.
  if ((troop.flags & kNetTroopAlive) && !(troop.flags & kTroopRemoved)) {
    (void)g_pNetBattle->SetTroopStrength(static_cast<u32>(officer.troop), m.amount / 10u, true);
  }
  NetCommandView command{};
  if (GetNetCommand(troop.firstCommand, &command) && !(command.flags & kCommandDown)) {
    (void)g_pNetBattle->SetCommandLife(static_cast<u32>(troop.firstCommand), m.amount, true);
  }
  return kTaken;
}

// ---- Officer state -------------------------------------------------------

constexpr u32 kOfficerPlayerBits = 0x2 | 0x4 | 0x8;
constexpr u16 kStateFull = 0;
constexpr u16 kStateLife = 1;

// Player 1's flag wins if both are set. The value 2 means neither member owns the command.
u32 OwnerSide(const NetCommandView& command) { return (command.flags & kNetCommandPlayer1) ? 0 : (command.flags & kNetCommandPlayer2) ? 1 : 2; }

// The KO count the other member reports for the officer. The side's tally
// follows what the officer's count actually gained.
void TakeKillCount(u32 officer, u32 received) {
  u32 own = 0;
  // Counts only rise; an equal or lower report changes nothing.
  if (received == 0 || !g_pNetBattle->GetOfficerKillCount(officer, &own) || received <= own) return;
  u32 target = received;
  // The host stops at the last full hundred when a report jumps past it: 250 with 370 received
  // becomes 300. From 200, or within the same hundred as 250 to 260, the report is taken as it is.
  if (IsHostMember() && own % 100 != 0 && received % 100 != 0 && received / 100 > own / 100) {
    target = received / 100 * 100;
  }
  (void)g_pNetBattle->AddOfficerKillCount(officer, target - own);
  // Starts at the old count, so a failed read credits the side with nothing. Reading back matters
  // because the battle may add less than asked.
  u32 after = own;
  (void)g_pNetBattle->GetOfficerKillCount(officer, &after);
  if (after > own) (void)g_pNetBattle->AddSideKillCount(officer, after - own);
}

void TakeTarget(u32 command, const OfficerStateRecord& r) {
  NetSharedState& s = g_NetSharedState;
  bool locked = false;
  bool inSpecial = false;
  if (s.mailboxState != kNetMailboxEmpty || !g_pNetBattle->GetCommandTargetState(command, &locked, &inSpecial) ||
      locked) {
    return;
  }
  // No target during a special becomes a cancel, and a target outside one becomes an action. The
  // other two pairings already agree and leave the mailbox empty.
  if (r.target == kNetNoTarget) {
    if (!inSpecial) return;
    s.mailboxState = kNetMailboxCancel;
    s.mailboxAction = 0;
    std::memset(s.mailboxPosition, 0, sizeof(s.mailboxPosition));
  } else if (!inSpecial) {
    SetRemoteActionTarget(kNetMailboxAction, r.target, r.position[0], r.position[1], r.position[2]);
  }
}

i32 OnOfficerState(CNetMessage& message, i32) {
  if (Skips(message)) return kTaken;
  auto& m = static_cast<CNetMsgOfficerState&>(message);
  const OfficerStateRecord& r = m.record;
  NetOfficerView officer{};
  NetTroopView troop{};
  if (m.officer >= g_pNetBattle->GetOfficerCount() || !g_pNetBattle->GetOfficer(m.officer, &officer) ||
      officer.troop < 0 || !GetTroop(static_cast<u32>(officer.troop), &troop)) {
    return kTaken;
  }
  const u32 troopIndex = static_cast<u32>(officer.troop);
  NetCommandView command{};
  const bool hasCommand = GetNetCommand(troop.firstCommand, &command);
  // Meaningless when the troop has no command, since a negative index wraps in the cast; use it
  // only behind hasCommand.
  const u32 commandIndex = static_cast<u32>(troop.firstCommand);
  const bool host = IsHostMember();
  bool full = false;
  // Only full records depend on this; a life record is applied whatever its position holds.
  const bool placed = Finite(r.position, 3) && std::isfinite(r.angle) && std::isfinite(r.valueA) &&
                      std::isfinite(r.valueB);
  if ((officer.flags & kOfficerPlayerBits) && hasCommand && OwnerSide(command) != g_NetSharedState.localMemberIndex &&
      r.kind == kStateFull && placed) {
    full = true;
    (void)g_pNetBattle->ApplyRemoteCommandState(commandIndex, r);
    TakeKillCount(m.officer, r.koCount);
    // Must run before the next line stores the new count, or a rise could not be seen.
    if (static_cast<i32>(r.comboCount) > g_NetSharedState.remoteComboCount) g_pNetBattle->HoldCombo();
    g_NetSharedState.remoteComboCount = r.comboCount;
    TakeTarget(commandIndex, r);
  }
  const bool troopStands = (troop.flags & kNetTroopAlive) && !(troop.flags & kTroopRemoved);
  const bool commandStands = hasCommand && !(command.flags & kCommandDown);
  if (full || (r.kind == kStateLife && !host)) {
    // Both values are replaced and kept at 1 or more, so a state record cannot kill: life 5 gives
    // strength 1, not 0.
    if (troopStands) (void)g_pNetBattle->SetTroopStrength(troopIndex, std::max<u32>(1, r.life / 10u), false);
    if (commandStands) (void)g_pNetBattle->SetCommandLife(commandIndex, std::max<u32>(1, r.life), false);
  } else if (r.kind == kStateLife) {
    // On the host a life record is an amount to add: 30 adds 3 strength and 30 life. A full record
    // that was refused above reaches neither branch.
    if (troopStands) (void)g_pNetBattle->SetTroopStrength(troopIndex, r.life / 10u, true);
    if (commandStands) (void)g_pNetBattle->SetCommandLife(commandIndex, r.life, true);
  }
  return kTaken;
}

}  // namespace

// Each number is a message type. The handlers cast the message without checking it, so a number
// paired with the wrong handler would read another class's fields.
void InstallNetBattleReceiptHandlers() {
  SetNetReceiptHandler(13, OnTroopDefeat);
  SetNetReceiptHandler(19, OnForceCommand);
  SetNetReceiptHandler(23, OnStageTrigger);
  SetNetReceiptHandler(24, OnStageObject);
  SetNetReceiptHandler(31, OnForceState);
  SetNetReceiptHandler(14, OnTroopKill);
  SetNetReceiptHandler(21, OnOfficerRecover);
  SetNetReceiptHandler(27, OnOfficerState);
  SetNetReceiptHandler(15, OnRemoteSpecial);
  SetNetReceiptHandler(16, OnRemoteCancel);
  SetNetReceiptHandler(17, OnRemoteAction);
  SetNetReceiptHandler(18, OnTroopFlag);
  SetNetReceiptHandler(20, OnOrder);
  SetNetReceiptHandler(22, OnSideTally);
  SetNetReceiptHandler(26, OnTroopMove);
  SetNetReceiptHandler(28, OnTroopDamage);
  SetNetReceiptHandler(29, OnSyncA);
  SetNetReceiptHandler(30, OnSyncB);
}
