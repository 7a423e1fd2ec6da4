// The room's member table and the capability table that reads it.
#include "game/online/net_fake_battle.h"
#include "game/online/net_test_support.h"
#include "platform/time.h"

namespace {

using NetRoomTest = net_test::NetLayerTest;

// Open must set each of these fields itself, so the test gives it a known time and a dirty wordB,
// then reads the room back field by field.
TEST_F(NetRoomTest, OpenNumbersTheSlotsAndSeedsWithTheTime) {
  // One bit above 32 bits, so that the cut shows: 0x100000123 leaves a seed of 0x123.
  const i64 now = 0x1'0000'0123;
  plat::test::SetSystemTimeSeconds(&now);
  GiveMemory();
  CNetRoom* room = AllocRoom(&g_NetSession);
  ASSERT_NE(room, nullptr);
  EXPECT_EQ(room->state, kNetRoomClosed);
  // A nonzero value put in before Open, so that the zero read below proves Open cleared it.
  room->wordB = 7;
  ASSERT_TRUE(room->Open(2, 50));
  plat::test::SetSystemTimeSeconds(nullptr);
  EXPECT_EQ(room->state, kNetRoomOpened);
  EXPECT_EQ(room->flags, kNetRoomOpen);
  EXPECT_EQ(room->wordD, -1);
  EXPECT_EQ(room->wordE, -1);
  EXPECT_EQ(room->pendingEntry, -1);
  EXPECT_EQ(room->wordB, 0u);
  EXPECT_EQ(room->seed, 0x123u);  // low 32 bits
  EXPECT_EQ(room->memberCapacity, 2);
  EXPECT_EQ(room->recordCount, 50);
  EXPECT_EQ(room->GetMember(0)->slot, 0u);
  EXPECT_EQ(room->GetMember(1)->slot, 1u);
  // Capacity 2 allows slots 0 and 1; index 2 is the first one refused, and it reads as null.
  EXPECT_EQ(room->GetMember(2), nullptr);
  EXPECT_EQ(room->records[49].words[3], 0u);
}

// The second Open answers true but ignores its arguments. It asks for 4 members and 10 records,
// yet the capacity stays 2, the table keeps its address, and flags, seed and member value survive.
TEST_F(NetRoomTest, OpenOnAnOpenRoomChangesNothing) {
  CNetRoom* room = OpenRoom();
  ASSERT_NE(room, nullptr);
  NetRoomMember* members = room->members;
  room->flags = kNetRoomGo;
  room->seed = 5;
  room->SetMemberValue(1, 42);
  EXPECT_TRUE(room->Open(4, 10));
  EXPECT_EQ(room->members, members);
  EXPECT_EQ(room->flags, kNetRoomGo);
  EXPECT_EQ(room->seed, 5u);
  EXPECT_EQ(room->memberCapacity, 2);
  EXPECT_EQ(room->GetMemberValue(1), 42u);
}

TEST_F(NetRoomTest, CloseFreesAndZeroesAndTheRoomReopens) {
  CNetRoom* room = OpenRoom();
  ASSERT_NE(room, nullptr);
  room->wordA = 3;
  room->wordH = 4;
  room->Close();
  EXPECT_EQ(room->state, kNetRoomClosed);
  EXPECT_EQ(room->members, nullptr);
  EXPECT_EQ(room->selections, nullptr);
  EXPECT_EQ(room->records, nullptr);
  // The OR of the three fields is 0 only when each of them is 0.
  EXPECT_EQ(room->wordA | room->wordH | room->flags, 0u);
  // What is still in use equals the room's own block, so Close gave back the three tables but not
  // the room object. That is why the same pointer can be opened again below.
  EXPECT_EQ(g_NetAllocator.GetUsedSize(), g_NetAllocator.GetBlockSize(room));
  // A closed room refuses member work and reads as empty.
  room->SetMemberValue(0, 1);
  EXPECT_EQ(room->GetMemberValue(0), 0u);
  EXPECT_STREQ(room->GetMemberName(0), "");
  // With no joined member there is nobody to wait for, so the answer is 1 on a closed room too.
  EXPECT_EQ(room->AllMembersReported(), 1u);
  EXPECT_TRUE(room->Open(2, 50));
  EXPECT_EQ(room->state, kNetRoomOpened);
}

TEST_F(NetRoomTest, FailedAllocationLeavesTheRoomClosed) {
  GiveMemory(4096);  // room for the object, not for fifty records
  CNetRoom* room = AllocRoom(&g_NetSession);
  ASSERT_NE(room, nullptr);
  // Taken after the room object exists and before Open, so that the comparison below shows a
  // failed Open giving back whatever it had already allocated.
  const u64 used = g_NetAllocator.GetUsedSize();
  EXPECT_FALSE(room->Open(2, 500));
  EXPECT_EQ(room->state, kNetRoomClosed);
  EXPECT_EQ(room->members, nullptr);
  EXPECT_EQ(g_NetAllocator.GetUsedSize(), used);
  room->SetMemberInfo(0, 1, 2, 3, 1);  // refused, not written through null
  EXPECT_EQ(room->HasMemberFlagB(0), 0u);
}

// Follows one member through the two steps: SetMemberInfo marks it joined, which turns the room's
// answer to 0, and SetMemberValue marks it reported, which turns it back to 1.
TEST_F(NetRoomTest, MembersReportAfterJoining) {
  CNetRoom* room = OpenRoom();
  ASSERT_NE(room, nullptr);
  EXPECT_EQ(room->AllMembersReported(), 1u);
  room->SetMemberInfo(1, 77, 12, 3, 0);
  EXPECT_EQ(room->AllMembersReported(), 0u);
  room->SetMemberValue(1, 0xDEAD);
  EXPECT_EQ(room->AllMembersReported(), 1u);
  EXPECT_EQ(room->GetMemberValue(1), 0xDEADu);
  const NetRoomMember* m = room->GetMember(1);
  EXPECT_EQ(m->memberId, 77u);
  EXPECT_EQ(m->character, 12u);
  EXPECT_EQ(m->memberByte, 3u);
  // An exact comparison: with a last argument of 0, neither flag A nor flag B may be set beside
  // these two.
  EXPECT_EQ(m->entryFlags, kNetMemberJoined | kNetMemberReported);
}

TEST_F(NetRoomTest, MemberInfoStoresNoCharacterAsZeroAndSetsFlagB) {
  CNetRoom* room = OpenRoom();
  ASSERT_NE(room, nullptr);
  struct Case {
    i32 character;
    u32 stored;
  };
  // 70 and the negative numbers are stored as 0, while 69 and 71 stay as they are. The rule
  // therefore singles out the value 70 and is no upper limit.
  for (const Case c : {Case{70, 0}, Case{-1, 0}, Case{-70, 0}, Case{69, 69}, Case{0, 0}, Case{71, 71}}) {
    room->SetMemberInfo(0, 1, c.character, 0, 0);
    EXPECT_EQ(room->GetMember(0)->character, c.stored) << c.character;
  }
  room->SetMemberInfo(0, 1, 5, 0, 1);
  EXPECT_EQ(room->HasMemberFlagB(0), 1u);
  // The same member again with 0 as the last argument: flag B follows the latest call and does not
  // stick once set.
  room->SetMemberInfo(0, 1, 5, 0, 0);
  EXPECT_EQ(room->HasMemberFlagB(0), 0u);
  room->SetMemberFlagA(0, true);
  EXPECT_TRUE(room->GetMember(0)->entryFlags & kNetMemberFlagA);
  room->SetMemberFlagA(0, false);
  EXPECT_FALSE(room->GetMember(0)->entryFlags & kNetMemberFlagA);
}

TEST_F(NetRoomTest, IndicesPastTheCapacityAreRefused) {
  CNetRoom* room = OpenRoom();
  ASSERT_NE(room, nullptr);
  const u32 words[6] = {1, 2, 3, 4, 5, 6};
  // 2 is the first index past the capacity, and 0xFFFFFFFF is what -1 becomes as an unsigned
  // index.
  for (u32 index : {2u, 3u, 0xFFFFFFFFu}) {
    room->SetMemberInfo(index, 1, 1, 1, 1);
    room->SetMemberValue(index, 9);
    room->SetMemberFlagA(index, true);
    room->SetSelection(index, words);
    EXPECT_EQ(room->GetMemberValue(index), 0u);
    EXPECT_EQ(room->HasMemberFlagB(index), 0u);
    EXPECT_EQ(room->IsSelectionReceived(index), 0u);
    EXPECT_STREQ(room->GetMemberName(index), "");
    EXPECT_EQ(room->GetSelection(index), nullptr);
  }
  // Still 1, so none of the refused SetMemberInfo calls left a joined member behind.
  EXPECT_EQ(room->AllMembersReported(), 1u);
}

TEST_F(NetRoomTest, SelectionsAreAlwaysMarkedReceived) {
  CNetRoom* room = OpenRoom();
  ASSERT_NE(room, nullptr);
  // The last word is 0, yet the selection must read as received afterwards. Word 0 is the person,
  // words 1 to 3 the selection's words and word 4 the selection flag.
  const u32 words[6] = {12, 1, 2, 3, 1, 0};
  room->SetSelection(1, words);
  EXPECT_EQ(room->IsSelectionReceived(1), 1u);
  const NetRoomSelection* s = room->GetSelection(1);
  EXPECT_EQ(s->selection.personId, 12u);
  EXPECT_EQ(s->selection.words[2], 3u);
  EXPECT_EQ(s->selectionFlag, 1u);
  // Storing member 1's selection leaves member 0's entry unreceived.
  EXPECT_EQ(room->IsSelectionReceived(0), 0u);
}

TEST_F(NetRoomTest, OwnSelectionTakesThePersonOfPlayerSlotZero) {
  net_test::FakeNetBattle battle;
  battle.players[0] = 33;
  battle.players[1] = 44;
  CNetRoom* room = OpenRoom();
  ASSERT_NE(room, nullptr);
  // Nines in the words and 0 as the flag, so that the checks below can tell a full replacement
  // from a change of the person alone.
  const u32 stale[6] = {1, 9, 9, 9, 0, 0};
  room->SetSelection(0, stale);
  room->SetOwnSelection();
  const NetRoomSelection* s = room->GetSelection(0);
  EXPECT_EQ(s->selection.personId, 33u);
  EXPECT_EQ(s->selection.words[0] | s->selection.words[1] | s->selection.words[2], 0u);
  EXPECT_EQ(s->selectionFlag, 1u);
  EXPECT_EQ(s->received, 1u);
}

TEST_F(NetRoomTest, FlagsStatesAndPlatformRequests) {
  CNetRoom* room = OpenRoom();
  ASSERT_NE(room, nullptr);
  room->SetStartedFlag();
  room->SetGoFlag();
  // Both setters add their bit to the open bit from Open instead of replacing it.
  EXPECT_EQ(room->flags, kNetRoomOpen | kNetRoomStarted | kNetRoomGo);
  EXPECT_EQ(room->SetLeftState(), 1u);
  EXPECT_EQ(room->state, kNetRoomLeft);
  // This platform's answers.
  EXPECT_TRUE(room->IsHost());
  EXPECT_EQ(room->GetLocalMemberIndex(), 0u);
  EXPECT_EQ(room->RequestCreate(), 0u);
  EXPECT_EQ(room->RequestEntry(1, 2), 0u);
  // Open leaves -1 here, so the 0 comes from RequestEntry.
  EXPECT_EQ(room->pendingEntry, 0);
}

// Capabilities by status bits and room, as the table in the layer's notes.
TEST_F(NetRoomTest, CapabilityTable) {
  struct Case {
    u32 status;
    bool roomWithWordD1;
    bool entries[4];
    bool blocked;
  };
  // Local-only status decides by itself: entries 0 and 3, whatever the online bit or the room say,
  // as the last row shows. Otherwise the online bit gives entries 0 and 1, and a room with wordD 1
  // gives entry 2. Messages are blocked in the rows with local-only status or such a room.
  const Case cases[] = {
      {0, false, {false, false, false, false}, false},
      {kNetStatusLocalOnly, false, {true, false, false, true}, true},
      {kNetStatusOnline, false, {true, true, false, false}, false},
      {0, true, {false, false, true, false}, true},
      {kNetStatusLocalOnly | kNetStatusOnline, true, {true, false, false, true}, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "status " << c.status << " room " << c.roomWithWordD1);
    g_NetSharedState.NetStatusFlags = c.status;
    if (c.roomWithWordD1) {
      // The rows share one session, so a room opened by an earlier row is used again.
      CNetRoom* room = g_NetSession.room ? g_NetSession.room : OpenRoom();
      ASSERT_NE(room, nullptr);
      room->wordD = 1;
    } else if (g_NetSession.room) {
      // Without this a room left by an earlier row would still count as one with wordD 1.
      g_NetSession.room->wordD = -1;  // as Open leaves it
    }
    for (u32 i = 0; i < 4; ++i) EXPECT_EQ(NetCapability(i), c.entries[i]) << "entry " << i;
    // The table has four entries; the first number past it answers false under each status.
    EXPECT_FALSE(NetCapability(4));
    EXPECT_EQ(IsNetMessageBlocked(), c.blocked);
  }
}

}  // namespace
