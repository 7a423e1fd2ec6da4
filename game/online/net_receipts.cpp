/*
 * Applies received messages to the session: each handler takes a decoded message and the sender's
 * member index and changes the room, the shared status flags or the battle. Handlers are installed
 * in a table by message type, and the receive code calls them from there. Character data builds a
 * member's unit record, which the later player info then completes with skill kind and weapon. A
 * message that does not apply, because there is no room, the sender is out of range or the layer
 * is blocked, is dropped but still answered as handled.
 */
#include "game/online/net_receipts.h"

#include <cstring>

#include "engine/core/maths.h"
#include "game/online/net_battle.h"
#include "game/online/net_connect_dialog.h"
#include "game/online/net_message.h"
#include "game/online/net_platform.h"
#include "game/online/net_record_checks.h"
#include "game/online/net_senders.h"
#include "game/online/net_session.h"
#include "game/online/net_shared_state.h"
#include "game/data/flow_state_ids.h"

namespace {

// Returned for dropped messages too, because an answer of 0 makes ReceiveNetMessage report -1.
constexpr i32 kHandled = 1;
constexpr u32 kMaxPerson = 69;

// The sign is tested before the cast. A sender that passes can be used as a member index.
bool IsMember(i32 sender) { return sender >= 0 && static_cast<u32>(sender) < kNetRoomMemberLimit; }
// Asks the status flag, whereas member info and notice kind 4 ask the room itself.
bool OnHost() { return IsNetStatusSet(kNetStatusHost); }
void RaiseStatus(u32 bits) { g_NetSharedState.NetStatusFlags |= bits; }
void ClearStatus(u32 bits) { g_NetSharedState.NetStatusFlags &= ~bits; }

// Lays the selection out as six words: the person, its three words, the flag and a closing 0.
void StoreSelection(CNetRoom& room, u32 index, const CharaSelection& selection, u32 flag) {
  u32 words[6] = {selection.personId, selection.words[0], selection.words[1], selection.words[2], flag, 0};
  room.SetSelection(index, words);
}

// ---- Session and set-up --------------------------------------------------

i32 OnNamedNotice(CNetMessage& message, i32) {
  auto& m = static_cast<CNetMsgNamedNotice&>(message);
  if (m.suppress != 0) return kHandled;
  // The name outlives the message: it is copied into the shared state.
  NetSharedState& s = g_NetSharedState;
  static_assert(sizeof(s.noticeName) == sizeof(m.name));
  std::memcpy(s.noticeName, m.name, sizeof(s.noticeName));
  // The whole array was copied, so the last byte is set to 0 whatever the message held.
  s.noticeName[sizeof(s.noticeName) - 1] = 0;
  s.nameText = s.noticeName;
  // Raised only after the name is in place, so whoever sees the request finds the text ready.
  RaiseStatus(kNetStatusNoticeRequest);
  return kHandled;
}

// Any member's info goes into the room. The host then stops, and another machine goes on only for
// its own entry, from which it takes over the session settings.
i32 OnMemberInfo(CNetMessage& message, i32 sender) {
  auto& m = static_cast<CNetMsgMemberInfo&>(message);
  CNetRoom* room = g_NetSession.room;
  if (!room || !IsMember(sender)) return kHandled;
  const u32 index = static_cast<u32>(sender);
  // The step through u8 keeps a negative flag within one byte: -2 is stored as 254 and not as
  // 0xFFFFFFFE.
  room->SetMemberInfo(index, m.memberId, m.character, m.memberByte, static_cast<u32>(static_cast<u8>(m.flagB)));
  room->SetMemberFlagA(index, m.flagA != 0);
  if (room->IsHost()) {
    if (m.hostFlag) RaiseStatus(kNetStatusNotice1000);
    return kHandled;
  }
  NetSharedState& s = g_NetSharedState;
  if (index != s.localMemberIndex) return kHandled;
  room->flags |= kNetRoomOwnInfo;
  s.sessionByte = m.sessionByte;
  s.slotCount = 2;
  s.slotIndex = 0;
  s.gameModeCopy = m.gameMode;
  if (g_pNetBattle) g_pNetBattle->SetGameMode(static_cast<u32>(static_cast<i32>(m.gameMode)));
  // 65535 stands for no entry yet, so only the first scenario id is applied and later messages
  // leave it alone.
  if (s.entryValue == 65535) {
    s.entryValue = m.scenarioId;
    if (g_pNetBattle) g_pNetBattle->ApplyRoomEntry(m.scenarioId);
  }
  if (m.hostFlag) RaiseStatus(kNetStatusNotice1000);
  return kHandled;
}

i32 OnCharaData(CNetMessage& message, i32 sender) {
  if (IsNetMessageBlocked(&message)) return kHandled;
  auto& m = static_cast<CNetMsgCharaData&>(message);
  CNetRoom* room = g_NetSession.room;
  if (!room || !IsMember(sender)) return kHandled;
  const u32 index = static_cast<u32>(sender);
  // A repeated selection is ignored unless the sender marks it as a resend.
  if (room->IsSelectionReceived(index) && m.resend == 0) return kHandled;
  const u32 person = m.selection.personId;
  // The id comes from the wire and is used below to look up equipment, so it is checked before
  // anything is stored. 69 itself is allowed.
  if (person > kMaxPerson) return kHandled;
  StoreSelection(*room, index, m.selection, 1);
  // The custom person takes its weapon owner from the local roster's look record; everyone else
  // owns their own weapon.
  const u32 owner = person == kNetCustomPerson ? g_RosterData.m_look.bytes[CCharaLookRecord::kWeaponOwner] : person;
  NetUnitRecord unit{};
  unit.person = person;
  static_assert(sizeof(unit.growth) == sizeof(m.growth) && sizeof(unit.custom) == sizeof(m.custom));
  std::memcpy(&unit.growth, m.growth, sizeof(m.growth));
  std::memcpy(&unit.custom, m.custom, sizeof(m.custom));
  // Both records are raw bytes from the packet, so they are sanitized before the unit is set up.
  SanitizeCustomRecord(unit.custom);
  SanitizeGrowthRecord(unit.growth);
  unit.weapon = *g_RosterData.GetEquipItem(owner, 0, false);
  if (g_pNetBattle) (void)g_pNetBattle->SetupUnitRecord(index, unit);
  if (m.resend != 0) RaiseStatus(kNetStatusNotice4000);
  return kHandled;
}

// One message carries the selections of members 0 and 1, so the sender does not matter here.
i32 OnSessionStart(CNetMessage& message, i32) {
  if (IsNetMessageBlocked(&message)) return kHandled;
  auto& m = static_cast<CNetMsgSessionStart&>(message);
  CNetRoom* room = g_NetSession.room;
  if (!room) return kHandled;
  StoreSelection(*room, 0, m.selection0, m.flag0 != 0 ? 1 : 0);
  StoreSelection(*room, 1, m.selection1, m.flag1 != 0 ? 1 : 0);
  room->SetStartedFlag();
  room->seed = m.seed;
  // The shared generator starts from the same seed that the room keeps. Relaxed order is enough
  // for the value itself but does not publish the room's fields to another thread.
  g_sharedRandomState.store(m.seed, std::memory_order_relaxed);
  return kHandled;
}

i32 OnMemberSeed(CNetMessage& message, i32 sender) {
  if (IsNetMessageBlocked(&message)) return kHandled;
  CNetRoom* room = g_NetSession.room;
  if (room && IsMember(sender)) room->SetMemberValue(static_cast<u32>(sender), static_cast<CNetMsgMemberSeed&>(message).value);
  return kHandled;
}

i32 OnPlayerInfo(CNetMessage& message, i32 sender) {
  auto& m = static_cast<CNetMsgPlayerInfo&>(message);
  CNetRoom* room = g_NetSession.room;
  if (!room || !IsMember(sender) || static_cast<u32>(sender) == g_NetSharedState.localMemberIndex) return kHandled;
  const u32 index = static_cast<u32>(sender);
  const u32 person = m.selection.personId;
  if (person > kMaxPerson) return kHandled;
  // A machine that is not the host answers with its own info and takes over the seed. The host
  // does not answer, so the two sides do not keep replying to each other.
  if (!OnHost()) {
    room->SetOwnSelection();
    (void)SendPlayerInfo();  // nothing to do when it cannot be sent
    g_sharedRandomState.store(m.seed, std::memory_order_relaxed);
  }
  room->flags |= kNetRoomPlayerInfo;
  StoreSelection(*room, index, m.selection, 1);
  NetUnitRecord unit{};
  // The existing record is read first to keep the growth and custom data that OnCharaData stored.
  // Without a record there is nothing to complete, and the weapon is dropped.
  if (!g_pNetBattle || !g_pNetBattle->GetUnitRecord(index, &unit)) return kHandled;
  unit.person = person;
  unit.growth.SetSelectedKind(m.skillKind);
  static_assert(sizeof(unit.weapon) == sizeof(m.weapon));
  std::memcpy(&unit.weapon, m.weapon, sizeof(m.weapon));
  // The weapon is checked against growth and custom data, so this has to follow the change of
  // skill kind.
  SanitizeWeaponRecord(unit.growth, unit.custom, unit.weapon);
  (void)g_pNetBattle->SetupUnitRecord(index, unit);
  return kHandled;
}

i32 OnBattleGo(CNetMessage& message, i32) {
  if (IsNetMessageBlocked(&message)) return kHandled;
  if (CNetRoom* room = g_NetSession.room) room->SetGoFlag();
  return kHandled;
}

// ---- Event relays --------------------------------------------------------

template <u32 Kind>
i32 OnEventMarker(CNetMessage& message, i32) {
  if (IsNetMessageBlocked(&message)) return kHandled;
  // A marker has only its kind to report, so all eight values are 0. Kinds 0 and 2 belong to the
  // two handlers below, which do carry values.
  const u16 values[8] = {};
  PushEventCommand(Kind, values);
  return kHandled;
}

i32 OnEventCommand(CNetMessage& message, i32) {
  if (IsNetMessageBlocked(&message)) return kHandled;
  auto& m = static_cast<CNetMsgEventCommand&>(message);
  const u16 values[8] = {m.entry, m.argument, m.event, 0, 0, 0, 0, 0};
  PushEventCommand(0, values);
  return kHandled;
}

i32 OnEventAction(CNetMessage& message, i32) {
  if (IsNetMessageBlocked(&message)) return kHandled;
  auto& m = static_cast<CNetMsgEventAction&>(message);
  const u16 values[8] = {m.actionId, m.kind, m.values[0], m.values[1], m.values[2], m.values[3], m.values[4], m.values[5]};
  PushEventCommand(2, values);
  return kHandled;
}

i32 OnEventPhase(CNetMessage& message, i32) {
  if (IsNetMessageBlocked(&message)) return kHandled;
  auto& m = static_cast<CNetMsgEventPhase&>(message);
  if (!g_pNetBattle) return kHandled;
  (void)g_pNetBattle->SetEventPhase(m.phase);  // no event system: only the result
  g_pNetBattle->SetBattleResult(m.result);
  return kHandled;
}

// ---- Session notice ------------------------------------------------------

bool IsRequestFlowState(u32 state) {
  // Both ends are included. The test relies on the order of the state ids, so a state inserted
  // between them would count as a request state.
  return (state >= eSTATE_WAR_ENTRY && state <= eSTATE_EVENT_PLAYER) || state == eSTATE_MOVIE;
}

i32 OnSessionNotice(CNetMessage& message, i32 sender) {
  auto& m = static_cast<CNetMsgSessionNotice&>(message);
  CNetRoom* room = g_NetSession.room;
  if (!room || !IsMember(sender) || static_cast<u32>(sender) == g_NetSharedState.localMemberIndex) return kHandled;
  // Without a battle the id is 0, which matches a notice whose value is 0.
  const u32 requestId = g_pNetBattle ? g_pNetBattle->GetBattleRequestId() : 0;
  switch (m.kind) {
    case 0:
      if (m.value)
        RaiseStatus(kNetStatusSession40);
      else
        ClearStatus(kNetStatusSession40);
      break;
    case 2:
      RaiseStatus(kNetStatusNotice100000);
      break;
    case 3:
      // Kind 3 agrees in a request state whatever the id, and elsewhere only on the same id. Kind
      // 4 is heard by the host alone and needs the same id in every state.
      if (IsRequestFlowState(GetNetFlowState()) || requestId == m.value)
        RaiseStatus(kNetStatusRequestAgreed);
      else
        SetNetError(kNetErrorRequestMismatch);
      break;
    case 4:
      if (!room->IsHost()) break;
      if (requestId != m.value)
        SetNetError(kNetErrorRequestMismatch);
      else
        RaiseStatus(kNetStatusRequestAgreed);
      break;
    case 5: {
      // Without an event system no phase is active.
      bool active = false;
      if (g_pNetBattle && !g_pNetBattle->IsEventPhaseActive(&active)) active = false;
      u32& state = g_NetSharedState.NetConnectState;
      // Moves 0 to 2 and 1 to 3. A state of 2 or more is left alone, so a repeated notice does not
      // move it further.
      if (!active && state <= 1) state += 2;
      break;
    }
    case 6:
      RaiseStatus(kNetStatusNotice2000);
      break;
    case 7:
      RaiseStatus(kNetStatusNotice8000);
      break;
    case 8:
      room->flags |= kNetRoomNotice100;
      break;
    case 9:
      if (OnHost())
        room->flags |= kNetRoomNotice200;
      else
        room->flags &= ~kNetRoomNotice100;
      break;
    case 10:
      room->flags &= ~kNetRoomNotice80;
      break;
    case 11:
      // Passes the other player's index: 1 when the current player is 0, otherwise 0.
      if (g_pNetBattle) (void)g_pNetBattle->MirrorPairEvent(g_pNetBattle->GetCurrentPlayer() == 0 ? 1 : 0);
      break;
    default:  // 1 does nothing; 12 and above are no kind
      break;
  }
  return kHandled;
}

// The position in the table is the message type, so the order must follow the type ids:
// OnEventMarker<1> sits at 8, for example, and OnEventPhase at 12.
constexpr NetReceiptHandler kSessionHandlers[] = {
    OnNamedNotice, OnMemberInfo,      OnCharaData,      OnSessionStart,   OnMemberSeed,
    OnPlayerInfo,  OnBattleGo,        OnEventCommand,   OnEventMarker<1>, OnEventAction,
    OnEventMarker<3>, OnEventMarker<4>, OnEventPhase,
};
// Ties the table to the loop bound in InstallNetReceiptHandlers; a new entry needs both numbers
// changed.
static_assert(sizeof(kSessionHandlers) / sizeof(kSessionHandlers[0]) == 13);

}  // namespace

void InstallNetReceiptHandlers() {
  for (u32 t = 0; t < 13; ++t) SetNetReceiptHandler(t, kSessionHandlers[t]);
  SetNetReceiptHandler(25, OnSessionNotice);
  InstallNetBattleReceiptHandlers();
}

void RemoveNetReceiptHandlers() {
  // Clears every type, including those that the battle part installed.
  for (u32 t = 0; t < kNetMessageTypeCount; ++t) SetNetReceiptHandler(t, nullptr);
}
