/*
 * Keeps the member table of a session room in three arrays that Open allocates together and Close
 * frees together. Members and selections share one index range, and their accessors test both the
 * index and the array pointer, so calls on a closed room store nothing. Joining and reporting are
 * separate entry flags, which AllMembersReported compares. Host and entry questions are passed on
 * to the platform layer.
 */
#include "game/online/net_room.h"

#include <cassert>
#include <cstring>

#include "game/data/text_bank.h"
#include "game/online/net_alloc.h"
#include "game/online/net_battle.h"
#include "game/online/net_platform.h"
#include "game/online/net_service_module.h"
#include "platform/time.h"

// Close returns early on a closed room, so closing first and destroying later does not free twice.
CNetRoom::~CNetRoom() { Close(); }

// Close leaves memberCapacity as it was, so the null pointers set here are what make later member
// calls refuse.
void CNetRoom::FreeArrays() {
  NetFree(records);
  NetFree(members);
  NetFree(selections);
  records = nullptr;
  members = nullptr;
  selections = nullptr;
}

bool CNetRoom::Open(i32 capacity, i32 count) {
  // The arguments are not compared with those of the open room, which keeps its old sizes.
  if (state != kNetRoomClosed) return true;
  assert(capacity > 0 && count > 0);
  memberCapacity = capacity;
  wordD = -1;
  recordCount = count;
  pendingEntry = -1;
  memberCount = 0;
  wordB = 0;
  (void)TakeModuleError();  // a stale error of an earlier room means nothing here
  wordE = -1;
  records = static_cast<NetRoomRecord*>(NetAlloc(16, sizeof(NetRoomRecord) * static_cast<u64>(count)));
  members = static_cast<NetRoomMember*>(NetAlloc(16, sizeof(NetRoomMember) * static_cast<u64>(capacity)));
  selections = static_cast<NetRoomSelection*>(NetAlloc(16, sizeof(NetRoomSelection) * static_cast<u64>(capacity)));
  // One failed allocation gives up all three. The state has not been changed yet, so the room
  // still counts as closed and Open can be tried again.
  if (!records || !members || !selections) {
    FreeArrays();
    memberCapacity = 0;
    return false;
  }
  // Zeroed entries mean that nobody has joined, no value is reported and no selection is received.
  std::memset(records, 0, sizeof(NetRoomRecord) * static_cast<u64>(count));
  std::memset(members, 0, sizeof(NetRoomMember) * static_cast<u64>(capacity));
  std::memset(selections, 0, sizeof(NetRoomSelection) * static_cast<u64>(capacity));
  for (i32 i = 0; i < capacity; ++i) members[i].slot = static_cast<u32>(i);
  wordF = 0;
  flags = kNetRoomOpen;
  seed = static_cast<u32>(plat::GetSystemTimeSeconds());
  state = kNetRoomOpened;
  return true;
}

void CNetRoom::Close() {
  if (state == kNetRoomClosed) return;
  FreeArrays();
  state = kNetRoomClosed;
  wordA = 0;
  wordH = 0;
  flags = 0;
}

const NetRoomMember* CNetRoom::GetMember(u32 index) const { return HasMember(index) ? &members[index] : nullptr; }
NetRoomMember* CNetRoom::GetMember(u32 index) { return HasMember(index) ? &members[index] : nullptr; }

const NetRoomSelection* CNetRoom::GetSelection(u32 index) const {
  return HasSelection(index) ? &selections[index] : nullptr;
}

// The name points into the member array, so it must not be used after Close.
const char* CNetRoom::GetMemberName(u32 index) const { return HasMember(index) ? members[index].name : kEmptyText; }

u32 CNetRoom::GetMemberValue(u32 index) const { return HasMember(index) ? members[index].memberValue : 0; }

void CNetRoom::SetMemberValue(u32 index, u32 value) {
  if (!HasMember(index)) return;
  members[index].memberValue = value;
  // The flag tells a reported value of 0 from none at all, as GetMemberValue answers 0 for both.
  members[index].entryFlags |= kNetMemberReported;
}

void CNetRoom::SetMemberInfo(u32 index, u32 memberId, i32 character, u32 memberByte, u32 flagB) {
  if (!HasMember(index)) return;
  NetRoomMember& m = members[index];
  m.memberId = memberId;
  // The sign is tested before the cast, so -1 is stored as 0 and not as a huge id; 12 stays 12.
  m.character = character < 0 || character == static_cast<i32>(kNetNoCharacter) ? 0 : static_cast<u32>(character);
  m.memberByte = memberByte;
  // Adds to the flags, so a value reported before the info arrived still counts.
  m.entryFlags |= kNetMemberJoined;
  if (flagB)
    m.entryFlags |= kNetMemberFlagB;
  else
    m.entryFlags &= ~kNetMemberFlagB;
}

void CNetRoom::SetMemberFlagA(u32 index, bool on) {
  if (!HasMember(index)) return;
  if (on)
    members[index].entryFlags |= kNetMemberFlagA;
  else
    members[index].entryFlags &= ~kNetMemberFlagA;
}

u32 CNetRoom::HasMemberFlagB(u32 index) const {
  return HasMember(index) && (members[index].entryFlags & kNetMemberFlagB) ? 1 : 0;
}

// Entry flags 0x1 alone give 0, while 0x3 passes. Entries that never joined are skipped, so an
// empty table gives 1, as does a closed room.
u32 CNetRoom::AllMembersReported() const {
  if (!members) return 1;
  for (i32 i = 0; i < memberCapacity; ++i) {
    const u32 f = members[i].entryFlags;
    if ((f & kNetMemberJoined) && !(f & kNetMemberReported)) return 0;
  }
  return 1;
}

void CNetRoom::SetSelection(u32 index, const u32 words[6]) {
  if (!HasSelection(index)) return;
  static_assert(sizeof(NetRoomSelection) == 6 * sizeof(u32));
  std::memcpy(&selections[index], words, sizeof(NetRoomSelection));
  // The sixth word was copied over this field, so it is set afterwards whatever the sender put
  // there.
  selections[index].received = 1;
}

void CNetRoom::SetOwnSelection() {
  if (!HasSelection(0)) return;
  NetRoomSelection& s = selections[0];
  s.selection = CharaSelection{NetPlayerPerson(0), {0, 0, 0}};
  s.selectionFlag = 1;
  s.received = 1;
}

u32 CNetRoom::IsSelectionReceived(u32 index) const { return HasSelection(index) ? selections[index].received : 0; }

bool CNetRoom::IsHost() const { return NetPlatform()->RoomIsHost(this); }

u32 CNetRoom::GetLocalMemberIndex() const { return NetPlatform()->RoomGetLocalMemberIndex(this); }

u32 CNetRoom::RequestCreate() { return NetPlatform()->RoomRequestCreate(this); }

u32 CNetRoom::RequestEntry(u32, u32) {
  // Replaces the -1 from Open before the call, as the platform is handed this room and can read
  // the field.
  pendingEntry = 0;
  return NetPlatform()->RoomRequestEntry(this);
}
