#pragma once
// The room: the table of the (at most two) members of a session, each with
// its identity, reported value (its random seed) and character selection,
// and the room-wide flags that received session messages raise.
#include "platform/types.h"

// Room flags.
enum : u32 {
  kNetRoomStarted = 0x4,      // session start received
  kNetRoomGo = 0x8,           // go signal received
  kNetRoomOwnInfo = 0x10,     // own member info from the host received
  kNetRoomOpen = 0x40,        // set by Open
  kNetRoomNotice80 = 0x80,    // cleared by session notice kind 10
  kNetRoomNotice100 = 0x100,  // session notices 8 and 9
  kNetRoomNotice200 = 0x200,  // session notice 9 on the host
  kNetRoomPlayerInfo = 0x400,  // player info received
};

// Member entry flags.
enum : u32 {
  kNetMemberJoined = 0x1,
  kNetMemberReported = 0x2,
  kNetMemberFlagA = 0x4,
  kNetMemberFlagB = 0x10,
};

constexpr u32 kNetNoCharacter = 70;
constexpr u32 kNetMemberNameSize = 16;

struct NetRoomMember {
  u32 memberId;
  u32 character;  // 70 is stored as 0
  u32 memberByte;
  u32 memberValue;  // its random seed
  u32 slot;         // the entry's own index
  char name[kNetMemberNameSize];
  u32 entryFlags;
};

// A member's character selection, sent as a block by message types 2, 3
// and 5: four words in memory order, person id first.
struct CharaSelection {
  u32 personId;
  u32 words[3];
};
static_assert(sizeof(CharaSelection) == 16);

struct NetRoomSelection {
  CharaSelection selection;
  u32 selectionFlag;
  u32 received;  // 1 once a selection was stored
};
static_assert(sizeof(NetRoomSelection) == 24);

// The per-room records the worker keeps.
struct NetRoomRecord {
  u32 words[4];
};

// Room states this file sets; the session worker moves it through others
// (-1 lost, 2-12 its join and leave steps).
enum : i32 { kNetRoomClosed = 0, kNetRoomOpened = 1, kNetRoomLeft = 9 };

class CNetRoom {
 public:
  CNetRoom() = default;
  // Frees the arrays (Close); the owner frees the object.
  virtual ~CNetRoom();
  CNetRoom(const CNetRoom&) = delete;
  CNetRoom& operator=(const CNetRoom&) = delete;

  // Only on a closed room: allocates and numbers the entries, flags 0x40,
  // word D and E -1, seed = the current time in seconds. False when an array
  // cannot be allocated: the room stays closed. An open room is left as it
  // is (true).
  [[nodiscard]] bool Open(i32 memberCapacity, i32 recordCount);
  // On an open room: frees the arrays; state, word A, word H and flags 0.
  void Close();

  // Member operations refuse indices outside the member capacity (and a
  // closed room): nothing is stored and readers answer 0 or the empty text.
  const char* GetMemberName(u32 index) const;
  u32 GetMemberValue(u32 index) const;
  void SetMemberValue(u32 index, u32 value);
  void SetMemberInfo(u32 index, u32 memberId, i32 character, u32 memberByte, u32 flagB);
  void SetMemberFlagA(u32 index, bool on);
  u32 HasMemberFlagB(u32 index) const;
  // 1 when no member has joined without reporting its value.
  u32 AllMembersReported() const;

  // Copies the selection, its flag and a received word; received is 1 after.
  void SetSelection(u32 index, const u32 words[6]);
  // Selection entry 0: the person of player slot 0, the three words after it
  // 0, flag 1, received 1.
  void SetOwnSelection();
  u32 IsSelectionReceived(u32 index) const;
  const NetRoomSelection* GetSelection(u32 index) const;
  const NetRoomMember* GetMember(u32 index) const;
  NetRoomMember* GetMember(u32 index);

  void SetStartedFlag() { flags |= kNetRoomStarted; }
  void SetGoFlag() { flags |= kNetRoomGo; }
  u32 SetLeftState() {
    state = kNetRoomLeft;
    return 1;
  }

  // Platform queries and requests (net_platform.h).
  bool IsHost() const;
  u32 GetLocalMemberIndex() const;
  u32 RequestCreate();
  // Pending entry 0, then the platform's answer; the arguments are not used.
  u32 RequestEntry(u32 first, u32 second);

  i32 state = kNetRoomClosed;
  u32 wordA = 0;
  u32 wordB = 0;
  u32 wordC = 0;
  u32 flags = 0;
  NetRoomRecord* records = nullptr;
  NetRoomMember* members = nullptr;
  NetRoomSelection* selections = nullptr;
  i32 memberCapacity = 0;
  i32 wordD = 0;
  i32 recordCount = 0;
  i32 pendingEntry = 0;
  u32 memberCount = 0;
  i32 wordE = 0;
  u32 wordF = 0;
  u32 seed = 0;
  u32 wordG = 0;
  u32 wordH = 0;
  u32 pendingMember = 0;
  u64 roomId = 0;
  u32 roomWord = 0;
  char roomName[32] = {};

 private:
  bool HasMember(u32 index) const { return members && index < static_cast<u32>(memberCapacity); }
  bool HasSelection(u32 index) const { return selections && index < static_cast<u32>(memberCapacity); }
  void FreeArrays();
};
