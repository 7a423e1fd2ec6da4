/*
 * Turns online messages into bytes and back, and takes a received packet from its first byte to a
 * handler. One Serialize per class serves both directions, since the stream's mode decides whether
 * a field is read or written. RegisterNetMessages must have filled the session's registry before
 * ReceiveNetMessage accepts a packet; that path picks a factory by type byte, reads the message,
 * hands it to the receipt handler and deletes it. The handler table, flow state query and capture
 * hook are file-wide state that other code installs.
 */
#include "game/online/net_message.h"

#include <cassert>
#include <cstring>
#include <type_traits>

#include "game/online/net_alloc.h"
#include "game/online/net_receipts.h"
#include "game/online/net_session.h"
#include "game/online/net_shared_state.h"
#include "game/data/flow_state_ids.h"

namespace {

// Indexed by type id. A null entry means the message is read and then accepted without further
// work.
NetReceiptHandler g_receiptHandlers[kNetMessageTypeCount] = {};
NetFlowStateQuery g_flowStateQuery = nullptr;

template <typename T>
void Fields(NetStream& s, T& value) {
  s.Field(value);
}
// Peels off one argument per call, so the argument order is the wire order; swapping two arguments
// changes the format for both ends.
template <typename T, typename... Rest>
void Fields(NetStream& s, T& value, Rest&... rest) {
  s.Field(value);
  Fields(s, rest...);
}

template <typename T, size_t N>
void FieldArray(NetStream& s, T (&values)[N]) {
  for (T& v : values) s.Field(v);
}

// Copies the record's memory as it lies, padding and byte order included, so both ends need the
// same layout of T. The assert keeps out types that a raw copy would break.
template <typename T>
void BlockOf(NetStream& s, T& record) {
  static_assert(std::is_trivially_copyable_v<T>);
  s.Block(&record, sizeof(T));
}

// Either condition is enough on its own; without an installed query only the status bit can
// restrict.
bool RestrictedReceive() {
  const u32 flowState = g_flowStateQuery ? g_flowStateQuery() : 0;
  return flowState == eSTATE_EXPLORATION_RESULT || IsNetStatusSet(kNetStatusRestrictedReceive);
}

}  // namespace

void SetNetReceiptHandler(u32 type, NetReceiptHandler handler) {
  if (type < kNetMessageTypeCount) g_receiptHandlers[type] = handler;
}

// Answers 1 when no handler is set, because ReceiveNetMessage turns a 0 into -1.
i32 HandleNetReceipt(CNetMessage& message, i32 sender) {
  const u32 type = message.GetTypeId();
  const NetReceiptHandler handler = type < kNetMessageTypeCount ? g_receiptHandlers[type] : nullptr;
  return handler ? handler(message, sender) : 1;
}

// On a read the type byte is consumed but not stored, as the class was already chosen by it. The
// second byte is sign-extended, so 0xFF becomes -1; a failed read leaves the header 0.
NetStream& CNetMessage::Serialize(NetStream& s) {
  if (s.mode == kNetStreamRead) {
    u8 type = 0;
    u8 value = 0;
    s.ReadU8(&type).ReadU8(&value);
    header = s.Failed() ? 0 : static_cast<i8>(value);
  } else {
    s.WriteU8(static_cast<u8>(GetTypeId())).WriteU8(static_cast<u8>(header));
  }
  return s;
}

NetStream& CNetMsgNamedNotice::Serialize(NetStream& s) {
  CNetMessage::Serialize(s);
  for (u32 i = 0; i < kNetMemberNameSize; ++i) {
    // Goes through a local u8 so that one loop serves both modes; when writing, the same character
    // is stored back.
    u8 c = static_cast<u8>(name[i]);
    s.Field(c);
    name[i] = static_cast<char>(c);
  }
  // The terminator is not sent, so it is set here whatever bytes arrived.
  name[kNetMemberNameSize] = 0;
  return s.Field(suppress);
}

NetStream& CNetMsgMemberInfo::Serialize(NetStream& s) {
  CNetMessage::Serialize(s);
  Fields(s, memberId, character, memberByte, flagA, scenarioId, flagB, sessionByte, gameMode, carried11, hostFlag);
  FieldArray(s, carried13);
  return s.Field(carried18);
}

NetStream& CNetMsgCharaData::Serialize(NetStream& s) {
  CNetMessage::Serialize(s);
  s.Field(resend);
  BlockOf(s, selection);
  s.Block(growth, sizeof(growth));
  // The selection must come first, because on a read its personId decides whether the custom block
  // follows. After a failure personId can't be relied on. For any other person, custom is left
  // untouched.
  if (!s.Failed() && selection.personId == kNetCustomPerson) s.Block(custom, sizeof(custom));
  return s;
}

NetStream& CNetMsgSessionStart::Serialize(NetStream& s) {
  CNetMessage::Serialize(s);
  s.Field(seed);
  BlockOf(s, selection0);
  s.Field(flag0);
  BlockOf(s, selection1);
  return s.Field(flag1);
}

NetStream& CNetMsgMemberSeed::Serialize(NetStream& s) {
  CNetMessage::Serialize(s);
  return s.Field(value);
}

NetStream& CNetMsgPlayerInfo::Serialize(NetStream& s) {
  CNetMessage::Serialize(s);
  BlockOf(s, selection);
  s.Block(weapon, sizeof(weapon));
  Fields(s, skillKind, seed);
  return s;
}

NetStream& CNetMsgEventCommand::Serialize(NetStream& s) {
  CNetMessage::Serialize(s);
  Fields(s, entry, argument, event);
  return s;
}

NetStream& CNetMsgEventAction::Serialize(NetStream& s) {
  CNetMessage::Serialize(s);
  Fields(s, actionId, kind);
  FieldArray(s, values);
  return s;
}

NetStream& CNetMsgEventPhase::Serialize(NetStream& s) {
  CNetMessage::Serialize(s);
  Fields(s, phase, result);
  return s;
}

NetStream& CNetMsgTroopDefeat::Serialize(NetStream& s) {
  CNetMessage::Serialize(s);
  Fields(s, troop, officer, side, special);
  return s;
}

NetStream& CNetMsgTroopKill::Serialize(NetStream& s) {
  CNetMessage::Serialize(s);
  Fields(s, troop, officer, flag, side, special);
  return s;
}

NetStream& CNetMsgRemoteAction::Serialize(NetStream& s) {
  CNetMessage::Serialize(s);
  s.Field(action);
  FieldArray(s, position);
  return s;
}

NetStream& CNetMsgTroopFlag::Serialize(NetStream& s) {
  CNetMessage::Serialize(s);
  Fields(s, troop, value1, value2);
  FieldArray(s, position);
  return s;
}

NetStream& CNetMsgForceCommand::Serialize(NetStream& s) {
  CNetMessage::Serialize(s);
  Fields(s, key, command, argument);
  return s;
}

NetStream& CNetMsgOrder::Serialize(NetStream& s) {
  CNetMessage::Serialize(s);
  Fields(s, kind, value);
  return s;
}

NetStream& CNetMsgOfficerRecover::Serialize(NetStream& s) {
  CNetMessage::Serialize(s);
  Fields(s, officer, amount);
  return s;
}

NetStream& CNetMsgSideTally::Serialize(NetStream& s) {
  CNetMessage::Serialize(s);
  Fields(s, amount, side);
  return s;
}

NetStream& CNetMsgStageTrigger::Serialize(NetStream& s) {
  CNetMessage::Serialize(s);
  return s.Field(object);
}

NetStream& CNetMsgStageObject::Serialize(NetStream& s) {
  CNetMessage::Serialize(s);
  Fields(s, object, argument);
  FieldArray(s, position);
  FieldArray(s, direction);
  return s;
}

NetStream& CNetMsgSessionNotice::Serialize(NetStream& s) {
  CNetMessage::Serialize(s);
  Fields(s, kind, value);
  return s;
}

NetStream& CNetMsgTroopMove::Serialize(NetStream& s) {
  CNetMessage::Serialize(s);
  Fields(s, troop, amount, carried);
  return s;
}

// The kind selects the body: a full record, life alone, or nothing more for other kinds. A new
// kind with a body needs its branch here, which then serves both reading and writing.
NetStream& CNetMsgOfficerState::Serialize(NetStream& s) {
  CNetMessage::Serialize(s);
  OfficerStateRecord& r = record;
  Fields(s, officer, r.kind);
  // Stops before the branch, since a kind from a failed read must not choose the body.
  if (s.Failed()) return s;
  if (r.kind == kNetOfficerFull) {
    FieldArray(s, r.position);
    Fields(s, r.angle, r.valueA, r.valueB, r.life, r.koCount, r.comboCount, r.byteA, r.byteB, r.target);
  } else if (r.kind == kNetOfficerLifeOnly) {
    s.Field(r.life);
  }
  return s;
}

NetStream& CNetMsgTroopDamage::Serialize(NetStream& s) {
  CNetMessage::Serialize(s);
  Fields(s, damage, troop, officer, side, special);
  return s;
}

NetStream& CNetMsgSyncA::Serialize(NetStream& s) {
  CNetMessage::Serialize(s);
  SyncRecordA& r = record;
  Fields(s, carried, r.value0);
  FieldArray(s, r.values);
  s.Field(r.id);
  FieldArray(s, r.bytes);
  return s;
}

NetStream& CNetMsgSyncB::Serialize(NetStream& s) {
  CNetMessage::Serialize(s);
  SyncRecordB& r = record;
  s.Field(carried);
  FieldArray(s, r.values);
  Fields(s, r.id, r.byte);
  return s;
}

NetStream& CNetMsgForceState::Serialize(NetStream& s) {
  CNetMessage::Serialize(s);
  ForceStateRecord& r = record;
  // Keys and values alternate on the wire: key 0, value 0, key 1, value 1.
  Fields(s, r.keys[0], r.values[0], r.keys[1], r.values[1]);
  FieldArray(s, r.words);
  return s.Field(r.linkedState);
}

// Without the mode check, a read stream would overwrite the message's fields instead of sending
// them.
NetStream& WriteMessage(NetStream& stream, CNetMessage& message) {
  if (stream.mode != kNetStreamWrite) {
    stream.mode = kNetStreamFailed;
    return stream;
  }
  return message.Serialize(stream);
}

// ---- Registry ----------------------------------------------------------------

CNetMessageRegistry::~CNetMessageRegistry() { NetFree(table); }

// The caller must keep id below slotCount; the assert checks this only in builds without NDEBUG.
void RegisterNetMessage(CNetMessageRegistry* registry, u32 id, NetMessageFactory factory, NetTypeIdSetter setter) {
  assert(id < registry->slotCount);
  setter(id);
  registry->table[id] = factory;
}

namespace {

// The fold over the comma operator runs left to right, so each class gets its position in the list
// as its id.
template <typename... Classes>
void RegisterAll(CNetMessageRegistry* registry) {
  u32 id = 0;
  (RegisterNetMessage(registry, id++, &Classes::Create, &Classes::SetTypeId), ...);
}

}  // namespace

void RegisterNetMessages() {
  CNetSession& session = g_NetSession;
  if (session.messageRegistry) return;
  CNetMessageRegistry* registry = NetNew<CNetMessageRegistry>();
  if (!registry) return;
  registry->table = static_cast<NetMessageFactory*>(NetAlloc(16, sizeof(NetMessageFactory) * kNetRegistrySlots));
  if (!registry->table) {
    NetDelete(registry);
    return;
  }
  registry->slotCount = kNetRegistrySlots;
  // Slots 32 to 127 stay null after registration, and null is what ReceiveNetMessage tests for.
  for (u32 i = 0; i < kNetRegistrySlots; ++i) registry->table[i] = nullptr;
  // The order here is the wire numbering: CNetMsgNamedNotice is 0, CNetMsgForceState is 31.
  // Inserting a class in the middle renumbers those after it.
  RegisterAll<CNetMsgNamedNotice, CNetMsgMemberInfo, CNetMsgCharaData, CNetMsgSessionStart, CNetMsgMemberSeed,
              CNetMsgPlayerInfo, CNetMsgBattleGo, CNetMsgEventCommand, CNetMsgEventBegin, CNetMsgEventAction,
              CNetMsgEventEnd, CNetMsgEventSkip, CNetMsgEventPhase, CNetMsgTroopDefeat, CNetMsgTroopKill,
              CNetMsgRemoteSpecial, CNetMsgRemoteCancel, CNetMsgRemoteAction, CNetMsgTroopFlag, CNetMsgForceCommand,
              CNetMsgOrder, CNetMsgOfficerRecover, CNetMsgSideTally, CNetMsgStageTrigger, CNetMsgStageObject,
              CNetMsgSessionNotice, CNetMsgTroopMove, CNetMsgOfficerState, CNetMsgTroopDamage, CNetMsgSyncA,
              CNetMsgSyncB, CNetMsgForceState>(registry);
  // Published only once the table is filled; after a failed allocation the pointer stays null and
  // packets are refused.
  session.messageRegistry = registry;
  InstallNetReceiptHandlers();
}

void ReleaseNetMessages() {
  RemoveNetReceiptHandlers();
  NetDelete(g_NetSession.messageRegistry);
  // Cleared so that a later RegisterNetMessages builds a new registry instead of returning early.
  g_NetSession.messageRegistry = nullptr;
}

void SetNetFlowStateQuery(NetFlowStateQuery query) { g_flowStateQuery = query; }

u32 GetNetFlowState() { return g_flowStateQuery ? g_flowStateQuery() : 0; }

namespace {
NetReceiveCapture g_receiveCapture = nullptr;
void* g_receiveContext = nullptr;
}  // namespace

void SetNetReceiveCapture(NetReceiveCapture capture, void* context) {
  g_receiveCapture = capture;
  g_receiveContext = context;
}

// For example, a CNetMsgOrder takes 6 bytes: type, header and two u16 fields. A 10-byte packet
// holding one returns 6, and a 5-byte one returns 0.
i32 ReceiveNetMessage(const u8* packet, u32 length, i32 sender) {
  const CNetMessageRegistry* registry = g_NetSession.messageRegistry;
  // The upper limit keeps the length positive when it is cast to i32 for the stream.
  if (!registry || !packet || length == 0 || length > 0x7FFFFFFF) return 0;
  // Only registered types reach a factory; the byte is never a signed index.
  const u32 type = packet[0];
  if (type >= kNetMessageTypeCount || type >= registry->slotCount || !registry->table[type]) return 0;
  CNetMessage* message = registry->table[type]();
  if (!message) return 0;  // no room in the layer's heap: dropped
  NetStream stream = NetStream::ForReading(packet, static_cast<i32>(length));
  // The stream starts at the packet's first byte, so Serialize reads the type again as part of the
  // header.
  message->Serialize(stream);
  i32 result = 0;
  if (!stream.Failed()) {
    result = stream.position;
    // Runs before the handler, and also for messages that the restriction below holds back.
    if (g_receiveCapture) g_receiveCapture(type, sender, g_receiveContext);
    // Under restriction a type above 2 is skipped but still returns its byte count, so it looks
    // the same as a handled one to the caller.
    if ((!RestrictedReceive() || type <= 2) && message->Handle(sender) == 0) result = -1;
  }
  // The message ends here whatever the outcome, so a handler must copy what it wants to keep.
  NetDelete(message);
  return result;
}
