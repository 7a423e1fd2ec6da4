#pragma once
// The online messages: the base class with its two-byte header, the 32
// message classes with their fields in wire order, the registry that maps
// type ids to factories, and the receive path. On the wire a message is
// its type id (u8), its header value (i8, 1 in every sent message) and its
// body; integers and floats are big-endian, blocks are copied as they lie.
#include "game/online/net_alloc.h"
#include "game/online/net_room.h"
#include "game/online/net_stream.h"
#include "game/online/net_sync.h"
#include "platform/types.h"

constexpr u32 kNetMessageTypeCount = 32;
constexpr u32 kNetRegistrySlots = 128;
constexpr u32 kNetCustomPerson = 69;
constexpr u32 kNetGrowthRecordSize = 468;
constexpr u32 kNetCustomRecordSize = 116;
constexpr u32 kNetWeaponRecordSize = 24;

class CNetMessage {
 public:
  CNetMessage() = default;
  virtual ~CNetMessage() = default;
  virtual u32 GetTypeId() const = 0;
  // Nonzero when handled; `sender` is the sender's member index.
  virtual i32 Handle(i32 sender) = 0;
  // Reads or writes the message by the stream's mode: the header, then the
  // fields of its class.
  virtual NetStream& Serialize(NetStream& stream);

  i32 header = -1;  // -1 when built; 1 when sent; the received byte
};

// What a received message does once read. The receipt handlers install
// themselves here by type; a type without one is read and accepted (1).
using NetReceiptHandler = i32 (*)(CNetMessage& message, i32 sender);
void SetNetReceiptHandler(u32 type, NetReceiptHandler handler);
i32 HandleNetReceipt(CNetMessage& message, i32 sender);

// The common part of the 32 classes: a static type id (its wire id until
// registration sets it), a factory allocating from the layer's heap, and
// receipt handling.
template <typename Derived, u32 Id>
class CNetMessageOf : public CNetMessage {
 public:
  [[nodiscard]] static CNetMessage* Create() { return NetNew<Derived>(); }
  static void SetTypeId(u32 id) { s_typeId = id; }
  static u32 TypeId() { return s_typeId; }
  u32 GetTypeId() const override { return s_typeId; }
  i32 Handle(i32 sender) override { return HandleNetReceipt(*this, sender); }

 private:
  static inline u32 s_typeId = Id;
};

// 0: a name to show in a notice.
class CNetMsgNamedNotice final : public CNetMessageOf<CNetMsgNamedNotice, 0> {
 public:
  NetStream& Serialize(NetStream& s) override;
  char name[kNetMemberNameSize + 1];  // kept terminated
  u8 suppress;                       // 0: show the notice
};

// 1: what a member tells the other about itself.
class CNetMsgMemberInfo final : public CNetMessageOf<CNetMsgMemberInfo, 1> {
 public:
  NetStream& Serialize(NetStream& s) override;
  u16 memberId;
  u8 character;
  u8 memberByte;
  u8 flagA;
  u8 scenarioId;
  i8 flagB;
  i8 sessionByte;
  i8 gameMode;
  u8 carried11;
  u8 hostFlag;
  u8 carried13[5];
  u16 carried18;
};

// 2: a member's character data; the custom record only for person 69.
class CNetMsgCharaData final : public CNetMessageOf<CNetMsgCharaData, 2> {
 public:
  NetStream& Serialize(NetStream& s) override;
  u32 resend;
  CharaSelection selection;
  u8 growth[kNetGrowthRecordSize];
  u8 custom[kNetCustomRecordSize];
};

// 3: the host's start of a session.
class CNetMsgSessionStart final : public CNetMessageOf<CNetMsgSessionStart, 3> {
 public:
  NetStream& Serialize(NetStream& s) override;
  u32 seed;
  CharaSelection selection0;
  u8 flag0;
  CharaSelection selection1;
  u8 flag1;
};

// 4: the sender's random seed.
class CNetMsgMemberSeed final : public CNetMessageOf<CNetMsgMemberSeed, 4> {
 public:
  NetStream& Serialize(NetStream& s) override;
  u32 value;
};

// 5: the sender's selection, weapon, skill kind and seed.
class CNetMsgPlayerInfo final : public CNetMessageOf<CNetMsgPlayerInfo, 5> {
 public:
  NetStream& Serialize(NetStream& s) override;
  CharaSelection selection;
  u8 weapon[kNetWeaponRecordSize];
  u32 skillKind;
  u32 seed;
};

class CNetMsgBattleGo final : public CNetMessageOf<CNetMsgBattleGo, 6> {};  // 6

// 7: an event command record completed.
class CNetMsgEventCommand final : public CNetMessageOf<CNetMsgEventCommand, 7> {
 public:
  NetStream& Serialize(NetStream& s) override;
  u16 entry;
  u8 argument;
  u8 event;  // low byte of the event index
};

class CNetMsgEventBegin final : public CNetMessageOf<CNetMsgEventBegin, 8> {};  // 8

// 9: an executed event action.
class CNetMsgEventAction final : public CNetMessageOf<CNetMsgEventAction, 9> {
 public:
  NetStream& Serialize(NetStream& s) override;
  u16 actionId;
  u16 kind;
  u16 values[6];  // 65535: none
};

class CNetMsgEventEnd final : public CNetMessageOf<CNetMsgEventEnd, 10> {};    // 10
class CNetMsgEventSkip final : public CNetMessageOf<CNetMsgEventSkip, 11> {};  // 11

// 12: the event phase and the battle result code.
class CNetMsgEventPhase final : public CNetMessageOf<CNetMsgEventPhase, 12> {
 public:
  NetStream& Serialize(NetStream& s) override;
  i8 phase;
  i8 result;
};

// 13: a troop beaten.
class CNetMsgTroopDefeat final : public CNetMessageOf<CNetMsgTroopDefeat, 13> {
 public:
  NetStream& Serialize(NetStream& s) override;
  u16 troop;
  u16 officer;  // 65535: none
  u8 side;
  u8 special;
};

// 14: a troop removed or defeated by the troop table.
class CNetMsgTroopKill final : public CNetMessageOf<CNetMsgTroopKill, 14> {
 public:
  NetStream& Serialize(NetStream& s) override;
  u16 troop;
  u16 officer;
  u8 flag;
  u8 side;
  u8 special;
};

class CNetMsgRemoteSpecial final : public CNetMessageOf<CNetMsgRemoteSpecial, 15> {};  // 15
class CNetMsgRemoteCancel final : public CNetMessageOf<CNetMsgRemoteCancel, 16> {};    // 16

// 17: the local member's character's action and position.
class CNetMsgRemoteAction final : public CNetMessageOf<CNetMsgRemoteAction, 17> {
 public:
  NetStream& Serialize(NetStream& s) override;
  u32 action;  // bits 0-23 AI command, 24-31 motion kind
  f32 position[3];
};

// 18.
class CNetMsgTroopFlag final : public CNetMessageOf<CNetMsgTroopFlag, 18> {
 public:
  NetStream& Serialize(NetStream& s) override;
  u32 troop;
  u16 value1;
  u16 value2;
  f32 position[3];
};

// 19: a force command to repeat.
class CNetMsgForceCommand final : public CNetMessageOf<CNetMsgForceCommand, 19> {
 public:
  NetStream& Serialize(NetStream& s) override;
  u32 key;
  u16 command;
  u16 argument;
};

// 20.
class CNetMsgOrder final : public CNetMessageOf<CNetMsgOrder, 20> {
 public:
  NetStream& Serialize(NetStream& s) override;
  u16 kind;
  u16 value;
};

// 21.
class CNetMsgOfficerRecover final : public CNetMessageOf<CNetMsgOfficerRecover, 21> {
 public:
  NetStream& Serialize(NetStream& s) override;
  u16 officer;
  u16 amount;
};

// 22: a side's tally grew.
class CNetMsgSideTally final : public CNetMessageOf<CNetMsgSideTally, 22> {
 public:
  NetStream& Serialize(NetStream& s) override;
  u32 amount;
  u8 side;
};

// 23.
class CNetMsgStageTrigger final : public CNetMessageOf<CNetMsgStageTrigger, 23> {
 public:
  NetStream& Serialize(NetStream& s) override;
  u16 object;
};

// 24.
class CNetMsgStageObject final : public CNetMessageOf<CNetMsgStageObject, 24> {
 public:
  NetStream& Serialize(NetStream& s) override;
  u16 object;
  u16 argument;
  f32 position[3];
  f32 direction[3];
};

// 25.
class CNetMsgSessionNotice final : public CNetMessageOf<CNetMsgSessionNotice, 25> {
 public:
  NetStream& Serialize(NetStream& s) override;
  u32 kind;  // 0-11
  u32 value;
};

// 26: the u16 goes first on the wire.
class CNetMsgTroopMove final : public CNetMessageOf<CNetMsgTroopMove, 26> {
 public:
  NetStream& Serialize(NetStream& s) override;
  u8 amount;
  u8 carried;
  u16 troop;
};

// 27: an officer's state; the body after the kind by the kind.
class CNetMsgOfficerState final : public CNetMessageOf<CNetMsgOfficerState, 27> {
 public:
  NetStream& Serialize(NetStream& s) override;
  u16 officer;
  OfficerStateRecord record{};  // its first word 0
};

// 28.
class CNetMsgTroopDamage final : public CNetMessageOf<CNetMsgTroopDamage, 28> {
 public:
  NetStream& Serialize(NetStream& s) override;
  f32 damage;
  u16 troop;
  u16 officer;
  u8 side;
  u8 special;
};

// 29.
class CNetMsgSyncA final : public CNetMessageOf<CNetMsgSyncA, 29> {
 public:
  NetStream& Serialize(NetStream& s) override;
  u16 carried;
  SyncRecordA record{};  // its first word 0
};

// 30.
class CNetMsgSyncB final : public CNetMessageOf<CNetMsgSyncB, 30> {
 public:
  NetStream& Serialize(NetStream& s) override;
  u16 carried;
  SyncRecordB record{};  // its first word 0
};

// 31: the force state record without its first word.
class CNetMsgForceState final : public CNetMessageOf<CNetMsgForceState, 31> {
 public:
  CNetMsgForceState() { FillForceStateRecord(&record, nullptr); }
  NetStream& Serialize(NetStream& s) override;
  ForceStateRecord record;
};

// ---- Registry --------------------------------------------------------------

using NetMessageFactory = CNetMessage* (*)();
using NetTypeIdSetter = void (*)(u32 id);

class CNetMessageRegistry {
 public:
  virtual ~CNetMessageRegistry();
  NetMessageFactory* table = nullptr;
  u32 slotCount = 0;
};

// Sets the class's type id, then puts its factory in slot `id` (below the
// slot count).
void RegisterNetMessage(CNetMessageRegistry* registry, u32 id, NetMessageFactory factory, NetTypeIdSetter setter);
// Creates the session's registry (128 slots) with types 0-31 once; nothing
// when it exists or the heap has no room.
void RegisterNetMessages();
void ReleaseNetMessages();

// The current flow state's id (the application frame installs the query;
// 0 without one). In flow state 48, as with status bit 0x20000, only types
// 0-2 are handled.
using NetFlowStateQuery = u32 (*)();
void SetNetFlowStateQuery(NetFlowStateQuery query);
u32 GetNetFlowState();

// Reads one message from a received packet and handles it: the bytes it
// took; 0 when it could not be read in full, names no registered type or
// cannot be created; -1 when its handler answered 0.
i32 ReceiveNetMessage(const u8* packet, u32 length, i32 sender);
// Tests see the type of every message that was read whole (null: none).
using NetReceiveCapture = void (*)(u32 type, i32 sender, void* context);
void SetNetReceiveCapture(NetReceiveCapture capture, void* context);

// Writes the message into a write stream; any other mode fails the stream.
NetStream& WriteMessage(NetStream& stream, CNetMessage& message);
