/*
 * Turns battle, event and room happenings into packets for the other member and keeps the ring of
 * event commands. A sender runs its guards, fills a zeroed message on the stack from its
 * arguments, the room, the battle or the roster, and passes it to Transmit with a size limit.
 * Transmit serialises it and hands the bytes to NetSend, or to the platform's member data call
 * when a member is named. An answer of 1 means either sent or nothing to send, so callers cannot
 * take it as proof that a packet left. The order of the guards matters, since the first one that
 * stops a sender picks the answer.
 */
#include "game/online/net_senders.h"

#include <cassert>
#include <cmath>
#include <cstring>

#include "engine/core/maths.h"
#include "game/data/roster_data.h"
#include "game/online/net_message.h"
#include "game/online/net_platform.h"
#include "game/online/net_session.h"
#include "game/online/net_shared_state.h"

namespace {

// Null while nobody listens. The context goes back to the hook unchanged, so it has to stay valid
// until the hook is replaced or removed.
NetSendCapture g_capture = nullptr;
void* g_captureContext = nullptr;

constexpr u32 kSessionNoticeKinds = 12;
// Written to specialSendGuard by SendRemoteSpecial; a guard of 1 or more holds back the next one.
constexpr i32 kSpecialSendHold = 60;
// Motion values above 370 are counted from 371: 371 becomes kind 0 and 396 kind 25, the last of
// the 26.
constexpr u32 kMotionBase = 370;
constexpr u32 kMotionKinds = 26;

// The two differ on a transport result of 0, which Positive reports as 0 and NonNegative as 1.
enum class Verdict { Positive, NonNegative };

// The largest message: character data with the custom record.
constexpr u32 kLargestMessage = 2 + 4 + 16 + kNetGrowthRecordSize + kNetCustomRecordSize;
// Cannot be mistaken for a real index, because SendMemberInfo looks the member up in the room
// before it names one.
constexpr u32 kNoMember = 0xFFFFFFFF;

// Sets the header, writes the message into a buffer of `size` bytes and
// hands what was written to the transport (as member `member`'s data when
// one is named).
u32 Transmit(CNetMessage& message, u32 size, Verdict verdict, u32 member = kNoMember) {
  u8 buffer[kLargestMessage];
  // Checked only in builds with asserts, so a message type larger than character data needs
  // kLargestMessage raised with it.
  assert(size <= sizeof(buffer));
  message.header = 1;
  // The stream is limited to the type's own size, not to the whole buffer, so a message that
  // outgrows its size fails here.
  NetStream stream(kNetStreamWrite, static_cast<i32>(size), buffer);
  WriteMessage(stream, message);
  if (stream.Failed()) return 0;  // never a cut message
  // The sizes are upper limits; what goes out is the length written. An order has a limit of 8 but
  // fills 6 bytes.
  const u32 length = static_cast<u32>(stream.position);
  i32 result;
  if (member == kNoMember) {
    result = NetSend(g_NetSession.connection, buffer, length);
  } else {
    // This path goes round NetSend, so it repeats the connection check, and the capture hook does
    // not see its packets.
    if (!g_NetSession.connection || !g_NetSession.connection->channelA) return 0;
    result = NetPlatform()->SendMemberData(g_NetSession.connection, member, buffer, length);
  }
  return verdict == Verdict::Positive ? (result > 0 ? 1 : 0) : (result >= 0 ? 1 : 0);
}

bool HasConnection() { return g_NetSession.connection != nullptr; }
// Only a room whose member is not the host refuses.
bool NotHost() { return g_NetSession.room && !g_NetSession.room->IsHost(); }
bool Blocked() { return IsNetMessageBlocked(); }
// The event and battle senders' first guard.
bool QuietBattle() { return Blocked() || !IsOnlineBattle(); }
// True means stand still, and the sender answers 1. A decided battle counts as quiet here, which
// QuietBattle leaves out.
bool QuietUndecidedBattle() { return Blocked() || !IsBattleUndecided() || !IsOnlineBattle(); }

bool IsRemoved(const NetTroopView& troop) { return (troop.flags & (kNetTroopRemovedA | kNetTroopRemovedB)) != 0; }

// A command that is not found, a negative officer and a number of kNetNoId or more all end as
// kNetNoId. The upper check comes before the cast, which would otherwise fold a large number into
// some other officer's.
u16 OfficerOfAttacker(i32 attacker) {
  NetCommandView view;
  if (!GetNetCommand(attacker, &view) || view.officer < 0 || view.officer >= kNetNoId) return kNetNoId;
  return static_cast<u16>(view.officer);
}

// Special: the troop's special-defeat bit, or its command's character in
// a special state or with a special part.
u8 SpecialOf(const NetTroopView& troop, const NetCommandView* command) {
  // The troop's bit settles it before the command is read, so the command may be null.
  if (troop.flags & kNetTroopSpecialDefeat) return 1;
  if (command && command->hasCharacter && (command->characterSpecial || command->partSpecial)) return 1;
  return 0;
}

// Keeps the low 16 bits: -1 goes out as 65535 and 70000 as 4464.
u16 Low16(i32 value) { return static_cast<u16>(value); }

// The sender's equipped weapon in the roster's 24-byte layout, byte 7 0.
void FillWeaponBlock(u32 person, u8 (&block)[kNetWeaponRecordSize]) {
  // Cleared first, because a person above kNetCustomPerson leaves with the block as it is here.
  std::memset(block, 0, sizeof(block));
  if (person > kNetCustomPerson) return;
  // Persons from kRosterCharaCount on have no growth entry to index, so they use weapon slot 0.
  const u32 slot = person < kRosterCharaCount ? g_RosterData.m_growth[person].m_equippedWeapon : 0;
  const CEquipItem* weapon = g_RosterData.GetEquipItem(GetWeaponOwnerOf(person), slot, false);
  // The item is copied byte for byte, so its memory layout is also the packet's layout; a field
  // moved in CEquipItem changes what the other member reads.
  static_assert(sizeof(CEquipItem) == kNetWeaponRecordSize);
  std::memcpy(block, weapon, sizeof(block));
  block[7] = 0;
}

u32 SkillKindOf(u32 person) {
  if (person >= kRosterCharaCount) return kSlotKindEmpty;
  return g_RosterData.m_growth[person].GetSkillKind(false);
}

}  // namespace

i32 NetSend(CNetConnection* connection, const u8* buffer, u32 length) {
  if (!connection || !connection->channelA) return -1;
  // The hook runs after the channel check and before the platform call. It sees a packet even when
  // the platform then refuses it, but none that had no channel.
  if (g_capture) g_capture(buffer, length, g_captureContext);
  return NetPlatform()->Send(connection, buffer, length);
}

void SetNetSendCapture(NetSendCapture capture, void* context) {
  g_capture = capture;
  g_captureContext = context;
}

// Does not ask whether messages are blocked, so a notice can go out while the battle senders stand
// still. Kinds 0 to 11 pass; 12 is the first refused.
u32 SendSessionNotice(u32 kind, u32 value) {
  if (!g_NetSession.room || !HasConnection() || kind >= kSessionNoticeKinds) return 0;
  CNetMsgSessionNotice m{};
  m.kind = kind;
  m.value = value;
  return Transmit(m, 12, Verdict::NonNegative);
}

u32 SendMemberInfo(u32 member, const NetSessionValues& values) {
  const CNetRoom* room = g_NetSession.room;
  // Null without a room or for an index past its capacity; both end in 0 below.
  const NetRoomMember* entry = room ? room->GetMember(member) : nullptr;
  if (!entry || !HasConnection()) return 0;
  CNetMsgMemberInfo m{};
  // The room keeps wider values than the message, so the id is cut to 16 bits and the character
  // and member byte to 8.
  m.memberId = static_cast<u16>(entry->memberId);
  m.character = static_cast<u8>(entry->character);
  m.memberByte = static_cast<u8>(entry->memberByte);
  m.flagA = (entry->entryFlags & kNetMemberFlagA) ? 1 : 0;
  m.scenarioId = values.scenario;
  m.flagB = (entry->entryFlags & kNetMemberFlagB) ? 1 : 0;
  m.sessionByte = static_cast<i8>(values.sessionByte);
  m.gameMode = values.gameMode;
  // Tells whether the sending side is the host, whichever member's entry is being sent.
  m.hostFlag = room->IsHost() ? 1 : 0;
  return Transmit(m, 22, Verdict::NonNegative, member);
}

u32 SendCharaData(bool resend) {
  const CNetRoom* room = g_NetSession.room;
  // The selection comes from the local member's slot in the room, so it must have been stored
  // there before this is called.
  const NetRoomSelection* own = room ? room->GetSelection(room->GetLocalMemberIndex()) : nullptr;
  if (!own || !HasConnection()) return 0;
  const u32 person = own->selection.personId;
  if (person > kNetCustomPerson) return 0;
  CNetMsgCharaData m{};
  m.resend = resend ? 1 : 0;
  m.selection = own->selection;
  static_assert(sizeof(CCharaGrowth) == sizeof(m.growth) && sizeof(CCharaLookRecord) == sizeof(m.custom));
  // The custom person has no roster entry, so its growth bytes stay zero from the initialiser.
  if (person < kRosterCharaCount) std::memcpy(m.growth, &g_RosterData.m_growth[person], sizeof(m.growth));
  std::memcpy(m.custom, &g_RosterData.m_look, sizeof(m.custom));
  // For other persons the limit leaves out the custom record's bytes. Should the writer put the
  // record in for them, the stream would fail and nothing would be sent.
  return Transmit(m, person == kNetCustomPerson ? kLargestMessage : kLargestMessage - kNetCustomRecordSize,
                  Verdict::NonNegative);
}

u32 SendSessionStart() {
  // Comes before the connection check, so a blocked session without a connection answers 1 and not
  // 0.
  if (Blocked()) return 1;
  const CNetRoom* room = g_NetSession.room;
  if (!HasConnection() || !room) return 0;
  CNetMsgSessionStart m{};
  m.seed = room->seed;
  const NetRoomSelection* s0 = room->GetSelection(0);
  const NetRoomSelection* s1 = room->GetSelection(1);
  // A missing selection goes out as zeros with flag 0; it does not stop the message.
  m.selection0 = s0 ? s0->selection : CharaSelection{};
  // The flag is cut to its low byte, so 0x100 goes out as 0.
  m.flag0 = s0 ? static_cast<u8>(s0->selectionFlag) : 0;
  m.selection1 = s1 ? s1->selection : CharaSelection{};
  m.flag1 = s1 ? static_cast<u8>(s1->selectionFlag) : 0;
  return Transmit(m, 44, Verdict::Positive);
}

u32 SendMemberSeed() {
  if (Blocked()) return 1;
  const CNetRoom* room = g_NetSession.room;
  if (!HasConnection() || !room) return 0;
  CNetMsgMemberSeed m{};
  // The value that SetMemberValue stored for the local member.
  m.value = room->GetMemberValue(room->GetLocalMemberIndex());
  return Transmit(m, 8, Verdict::Positive);
}

u32 SendPlayerInfo() {
  const CNetRoom* room = g_NetSession.room;
  if (!room || !HasConnection()) return 0;
  CNetMsgPlayerInfo m{};
  const NetRoomSelection* own = room->GetSelection(room->GetLocalMemberIndex());
  // Without a selection of its own the sender still reports, with kNetNoPerson as the person.
  // Weapon and skill are looked up from the message's selection, so the three agree.
  m.selection = own ? own->selection : CharaSelection{kNetNoPerson, {0, 0, 0}};
  FillWeaponBlock(m.selection.personId, m.weapon);
  m.skillKind = SkillKindOf(m.selection.personId);
  // Relaxed is enough: the number alone is wanted, and no other memory has to be seen in step with
  // it.
  m.seed = g_sharedRandomState.load(std::memory_order_relaxed);
  return Transmit(m, 52, Verdict::NonNegative);
}

u32 SendBattleGo() {
  if (Blocked()) return 1;
  if (!HasConnection()) return 0;
  CNetMsgBattleGo m{};
  return Transmit(m, 4, Verdict::Positive);
}

u32 SendEventCommand(u16 entry, u8 argument, u32 event) {
  if (QuietBattle()) return 1;
  // Asked before the connection is looked at, so a local-only entry answers 1 even with no
  // connection.
  if (g_pNetBattle->IsEventEntryLocalOnly(event, entry)) return 1;
  if (!HasConnection() || NotHost()) return 0;
  CNetMsgEventCommand m{};
  m.entry = entry;
  m.argument = argument;
  // Only the low byte travels: event 0x144 goes out as 0x44. The local-only question above uses
  // the full number.
  m.event = static_cast<u8>(event);
  return Transmit(m, 8, Verdict::Positive);
}

namespace {

// Begin, end and skip carry no fields, so they share these guards and differ only in the message
// type.
template <typename Message>
u32 SendEventSignal() {
  if (QuietBattle()) return 1;
  if (!HasConnection() || NotHost()) return 0;
  Message m{};
  return Transmit(m, 4, Verdict::Positive);
}

}  // namespace

u32 SendEventBegin() { return SendEventSignal<CNetMsgEventBegin>(); }
u32 SendEventEnd() { return SendEventSignal<CNetMsgEventEnd>(); }
u32 SendEventSkip() { return SendEventSignal<CNetMsgEventSkip>(); }

u32 SendEventAction(u16 actionId, const NetEventActionRecord& record) {
  if (QuietBattle()) return 1;
  if (!HasConnection() || NotHost()) return 0;
  CNetMsgEventAction m{};
  m.actionId = actionId;
  m.kind = static_cast<u16>(record.kind);
  if (record.kind == kNetEventActionPacked) {
    // The high half goes first: 18 << 16 | 52 becomes 18 and 52. The other four slots are filled
    // with kNetNoId, whatever the record holds in them.
    const u32 packed = static_cast<u32>(record.values[0]);
    m.values[0] = static_cast<u16>(packed >> 16);
    m.values[1] = static_cast<u16>(packed);
    for (u32 i = 2; i < 6; ++i) m.values[i] = kNetNoId;
  } else {
    for (u32 i = 0; i < 6; ++i) m.values[i] = Low16(record.values[i]);
  }
  return Transmit(m, 20, Verdict::Positive);
}

u32 SendEventPhase(i8 phase) {
  if (QuietBattle()) return 1;
  if (!HasConnection() || NotHost()) return 0;
  CNetMsgEventPhase m{};
  m.phase = phase;
  // Read at the moment of sending. The guard does not ask whether the battle is decided, so a
  // phase can still carry the final result.
  m.result = static_cast<i8>(g_pNetBattle->GetBattleResult());
  return Transmit(m, 6, Verdict::Positive);
}

u32 SendTroopDefeat(u16 troop, u16 officer, u32 side, u8 special) {
  if (QuietUndecidedBattle()) return 1;
  NetTroopView view;
  // An unknown troop does not stop the message; it only leaves the removal check and the side
  // lookup without effect.
  const bool exists = GetNetTroop(troop, &view);
  if (exists && IsRemoved(view)) return 1;
  if (!HasConnection()) return 0;
  CNetMsgTroopDefeat m{};
  m.troop = troop;
  m.officer = officer;
  // Side 2 asks for the troop's own side. For an unknown troop the 2 itself goes out.
  m.side = static_cast<u8>(side == 2 && exists ? view.side : side);
  m.special = special;
  return Transmit(m, 10, Verdict::Positive);
}

u32 SendTroopDefeatOf(i32 command, i32 attacker, u32 side) {
  // SendTroopDefeat asks this again, but here it must come before the lookups: a quiet battle has
  // to answer 1, not the 0 of a command that is not found.
  if (QuietUndecidedBattle()) return 1;
  NetCommandView view;
  NetTroopView troop;
  if (!GetNetCommand(command, &view) || view.troop < 0 || view.troop >= kNetNoId || !GetNetTroop(view.troop, &troop))
    return 0;
  return SendTroopDefeat(static_cast<u16>(view.troop), OfficerOfAttacker(attacker), side, SpecialOf(troop, &view));
}

u32 SendTroopKill(i32 troop, i32 attacker, u32 flag) {
  if (QuietUndecidedBattle()) return 1;
  NetTroopView view{};
  const bool exists = troop >= 0 && troop < kNetNoId && GetNetTroop(troop, &view);
  // A troop already beaten or removed has nothing left to report, so this answers 1.
  if (exists && (!(view.flags & kNetTroopAlive) || IsRemoved(view))) return 1;
  if (!HasConnection()) return 0;
  CNetMsgTroopKill m{};
  // Unlike SendTroopDefeatOf, an unknown troop is still sent, as kNetNoId with side 0 and special
  // 0.
  m.troop = exists ? static_cast<u16>(troop) : kNetNoId;
  m.officer = OfficerOfAttacker(attacker);
  m.flag = flag ? 1 : 0;
  m.side = exists ? static_cast<u8>(view.side) : 0;
  m.special = 0;
  if (exists) {
    NetCommandView command;
    const bool hasCommand = GetNetCommand(view.firstCommand, &command);
    // A special class settles it; otherwise the troop's first command is asked, or none if it
    // cannot be found.
    m.special = view.specialClass ? 1 : SpecialOf(view, hasCommand ? &command : nullptr);
  }
  return Transmit(m, 12, Verdict::Positive);
}

u32 SendRemoteSpecial() {
  if (Blocked() || !IsBattleUndecided() || g_NetSync.specialSendGuard >= 1 || !IsOnlineBattle()) return 1;
  // Set before the connection check, so a call without a connection uses up the one send as well:
  // it answers 0 and the next call 1.
  g_NetSync.specialSendGuard = kSpecialSendHold;
  if (!HasConnection()) return 0;
  CNetMsgRemoteSpecial m{};
  return Transmit(m, 4, Verdict::Positive);
}

u32 SendRemoteCancel() {
  if (QuietUndecidedBattle()) return 1;
  if (!HasConnection()) return 0;
  CNetMsgRemoteCancel m{};
  return Transmit(m, 4, Verdict::Positive);
}

u32 SendRemoteAction(i32 command, f32 x, f32 y, f32 z) {
  if (QuietUndecidedBattle()) return 1;
  if (!HasConnection()) return 0;
  CNetMsgRemoteAction m{};
  // All bits set stands for no command; it stays when the command is negative or not found.
  m.action = 0xFFFFFFFFu;
  NetCommandView view;
  if (command >= 0 && GetNetCommand(command, &view)) {
    // 380 becomes 9 and 5 stays 5. 397 gives 26, which is past the last kind, so the next line
    // makes it 0.
    u32 motion = view.motionValue > kMotionBase ? view.motionValue - (kMotionBase + 1) : view.motionValue;
    if (motion >= kMotionKinds) motion = 0;
    // The command takes the low 24 bits and the motion kind the top 8: command 0x12 with kind 9
    // gives 0x09000012.
    m.action = (static_cast<u32>(command) & 0xFFFFFF) | motion << 24;
  }
  m.position[0] = x;
  m.position[1] = y;
  m.position[2] = z;
  return Transmit(m, 20, Verdict::Positive);
}

// The troop number goes out unchecked, and a decided battle does not stop this sender.
u32 SendTroopFlag(u32 troop, u16 value1, u16 value2, f32 x, f32 y, f32 z) {
  if (QuietBattle()) return 1;
  if (!HasConnection()) return 0;
  CNetMsgTroopFlag m{};
  m.troop = troop;
  m.value1 = value1;
  m.value2 = value2;
  m.position[0] = x;
  m.position[1] = y;
  m.position[2] = z;
  return Transmit(m, 24, Verdict::Positive);
}

u32 SendOfficerState(u16 officer, const OfficerStateRecord& record) {
  if (QuietBattle()) return 1;
  if (!HasConnection() || record.kind > kNetOfficerNothing) return 0;
  CNetMsgOfficerState m{};
  m.officer = officer;
  m.record = record;
  // Cleared in the message's copy; the caller's record keeps its own value.
  m.record.word0 = 0;
  // The limit follows the record's kind, so it has to grow together with what the writer puts out
  // for that kind.
  const u32 size = record.kind == kNetOfficerFull ? 44 : record.kind == kNetOfficerLifeOnly ? 10 : 8;
  return Transmit(m, size, Verdict::Positive);
}

u32 SendTroopDamage(i32 command, i32 hitter, f32 damage) {
  if (QuietUndecidedBattle()) return 1;
  NetCommandView view;
  NetTroopView troop;
  // NaN and infinity are refused with 0, before they could reach the other member's life values.
  if (!std::isfinite(damage) || !GetNetCommand(command, &view) || view.troop < 0 || view.troop >= kNetNoId ||
      !GetNetTroop(view.troop, &troop))
    return 0;
  if (!HasConnection()) return 0;
  CNetMsgTroopDamage m{};
  m.damage = damage;
  m.troop = static_cast<u16>(view.troop);
  m.officer = OfficerOfAttacker(hitter);
  // The side of the troop that was hit, while the officer is the hitter's.
  m.side = static_cast<u8>(troop.side);
  m.special = SpecialOf(troop, &view);
  return Transmit(m, 14, Verdict::Positive);
}

// Sends whatever command it is given; IsRelayedForceCommand is not asked here, so the choice is
// the caller's. SendOrder treats its kinds the same way.
u32 SendForceCommand(u32 key, u16 command, u16 argument) {
  if (QuietBattle()) return 1;
  if (!HasConnection()) return 0;
  CNetMsgForceCommand m{};
  m.key = key;
  m.command = command;
  m.argument = argument;
  return Transmit(m, 12, Verdict::Positive);
}

u32 SendOrder(u16 kind, u16 value) {
  if (QuietBattle()) return 1;
  if (!HasConnection()) return 0;
  CNetMsgOrder m{};
  m.kind = kind;
  m.value = value;
  return Transmit(m, 8, Verdict::Positive);
}

u32 SendSideTally(u8 side, u32 amount) {
  if (QuietBattle()) return 1;
  if (!HasConnection()) return 0;
  CNetMsgSideTally m{};
  m.amount = amount;
  m.side = side;
  return Transmit(m, 12, Verdict::Positive);
}

u32 SendStageTrigger(u16 object) {
  if (QuietBattle()) return 1;
  if (!HasConnection()) return 0;
  CNetMsgStageTrigger m{};
  m.object = object;
  return Transmit(m, 6, Verdict::Positive);
}

// Reads three floats through each pointer, so neither may be null.
u32 SendStageObject(u16 object, u16 argument, const f32 position[3], const f32 direction[3]) {
  if (QuietBattle()) return 1;
  if (!HasConnection()) return 0;
  CNetMsgStageObject m{};
  m.object = object;
  m.argument = argument;
  for (u32 i = 0; i < 3; ++i) {
    m.position[i] = position[i];
    m.direction[i] = direction[i];
  }
  return Transmit(m, 32, Verdict::Positive);
}

bool IsRelayedForceCommand(u32 command) { return (command >= 5 && command <= 12) || (command >= 14 && command <= 17); }

bool IsRelayedOrder(u32 kind) { return kind == 9 || kind >= 14; }

void PushEventCommand(u32 kind, const u16 values[8]) {
  NetSharedState& s = g_NetSharedState;
  // The index names the next entry to write. A value outside the ring starts again at 0 instead of
  // writing past the array.
  const u32 index = s.eventRingIndex < kNetEventRingSize ? s.eventRingIndex : 0;
  NetEventCommand& e = s.eventRing[index];
  e.kind = kind;
  // The length comes from the entry, since the parameter is a pointer and its sizeof would be a
  // pointer's size.
  std::memcpy(e.values, values, sizeof(e.values));
  s.eventRingIndex = static_cast<u16>((index + 1) % kNetEventRingSize);
}
