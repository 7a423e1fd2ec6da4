// What received session, set-up and event messages change.
#include "game/online/net_receipts.h"

#include <cstring>

#include "game/data/roster_data.h"
#include "game/online/net_connect_dialog.h"
#include "game/online/net_fake_battle.h"
#include "game/online/net_message.h"
#include "game/online/net_shared_state.h"
#include "game/online/net_test_support.h"

namespace {

// The query that SetUp installs is a lambda without captures, so it can only read a variable with
// static storage. Tests write here before they send a notice.
u32 g_flowState = 0;

class NetReceiptsTest : public net_test::NetLayerTest {
 protected:
  void SetUp() override {
    NetLayerTest::SetUp();
    m_room = OpenRoom();
    // A failed ASSERT leaves SetUp at once and skips the test body, so no test runs with a null
    // room; TearDown still runs.
    ASSERT_NE(m_room, nullptr);
    RegisterNetMessages();
    SetNetFlowStateQuery([] { return g_flowState; });
    g_flowState = 0;
    // We are member 0, so the default sender 1 of Notice is the other member and sender 0 is
    // ourselves.
    g_NetSharedState.localMemberIndex = 0;
  }
  void TearDown() override {
    // The query is a global hook. It is emptied here so that it does not outlive the test that
    // installed it.
    SetNetFlowStateQuery(nullptr);
    NetLayerTest::TearDown();
  }
  // Calls the handler directly with a chosen sender. The answer is 1 for ignored notices as well,
  // so a test has to look at the state to learn whether anything happened.
  static i32 Notice(u32 kind, u32 value, i32 sender = 1) {
    CNetMsgSessionNotice m{};
    m.kind = kind;
    m.value = value;
    return m.Handle(sender);
  }
  static u32 Status() { return g_NetSharedState.NetStatusFlags; }

  CNetRoom* m_room = nullptr;
  net_test::FakeNetBattle m_battle;
};

TEST_F(NetReceiptsTest, RequestIdNoticeAgreesOrReportsAMismatch) {
  m_battle.requestId = 77;
  struct Case {
    u32 flowState;
    u32 value;
    bool agreed;
  };
  // The local id is 77. Flow state 40 compares the ids, so 77 agrees and 5 does not; in states 33
  // and 70 even the differing 5 is accepted.
  const Case cases[] = {{40, 77, true}, {33, 5, true}, {70, 5, true}, {40, 5, false}};
  for (const Case& c : cases) {
    // Without this reset the agreed bit raised by the first three cases would still be set in the
    // fourth, which expects it clear.
    g_NetSharedState.NetStatusFlags = 0;
    g_NetConnectDialog.errorCode = 0;
    g_flowState = c.flowState;
    EXPECT_EQ(Notice(3, c.value), 1);
    EXPECT_EQ((Status() & kNetStatusRequestAgreed) != 0, c.agreed) << c.flowState << " " << c.value;
    EXPECT_EQ(GetNetError(), c.agreed ? 0u : kNetErrorRequestMismatch) << c.flowState << " " << c.value;
  }
}

TEST_F(NetReceiptsTest, ConnectStateAgreementMovesOnlyOutsideAnActivePhase) {
  struct Case {
    bool eventSystem;
    bool active;
    u32 from;
    u32 to;
  };
  // When a move is allowed the result equals the old state with bit 2 added: 0 becomes 2, 1
  // becomes 3, and 2 and 3 stay. During an active phase 0 and 1 are kept.
  const Case cases[] = {
      {true, false, 0, 2}, {true, false, 1, 3}, {true, false, 2, 2}, {true, false, 3, 3},
      {true, true, 0, 0},  {true, true, 1, 1},  {false, true, 0, 2},  // no event system: not active
  };
  for (const Case& c : cases) {
    m_battle.hasEventSystem = c.eventSystem;
    m_battle.eventPhaseActive = c.active;
    g_NetSharedState.NetConnectState = c.from;
    (void)Notice(5, 0);
    EXPECT_EQ(g_NetSharedState.NetConnectState, c.to) << c.eventSystem << c.active << " " << c.from;
  }
}

TEST_F(NetReceiptsTest, PairEventIsMirroredOnTheOtherPlayersCharacter) {
  (void)Notice(11, 0);  // no battle world: ignored
  m_battle.hasWorld = true;
  m_battle.characters[1].hasCommand = true;
  // Cleared so that the last check, state 0, shows that the notice left character 0 alone.
  m_battle.characters[0] = {};
  (void)Notice(11, 0);
  const auto& other = m_battle.characters[1];
  // Bit 44 does not fit in 32 bits, so the shifted constants must be 64-bit.
  EXPECT_EQ(other.state, (1ull << 44) | (1ull << 4));
  EXPECT_TRUE(other.warped);
  EXPECT_EQ(other.reaction, 280u);
  EXPECT_EQ(other.reactionFlag, 1);
  EXPECT_EQ(m_battle.characters[0].state, 0u);
}

TEST_F(NetReceiptsTest, NoticesFromOurselvesOrOfUnknownKindsOrSendersAreIgnored) {
  // In order: our own notice, an unknown kind, then three senders outside the two members, just
  // past the end, negative and far out.
  const struct {
    u32 kind;
    i32 sender;
  } cases[] = {{2, 0}, {12, 1}, {2, 2}, {2, -1}, {2, 1000}};
  for (const auto& c : cases) {
    g_NetSharedState.NetStatusFlags = 0;
    EXPECT_EQ(Notice(c.kind, 1, c.sender), 1);
    EXPECT_EQ(Status(), 0u) << c.kind << " " << c.sender;
  }
  // Counter-check: kind 2 from the real other member does raise its bit, so the zeros above come
  // from the refusals.
  EXPECT_EQ(Notice(2, 0), 1);
  EXPECT_EQ(Status(), kNetStatusNotice100000);
}

TEST_F(NetReceiptsTest, NoticeKindsRaiseTheirBitsAndRoomFlags) {
  (void)Notice(0, 1);
  EXPECT_TRUE(Status() & kNetStatusSession40);
  (void)Notice(0, 0);
  EXPECT_FALSE(Status() & kNetStatusSession40);
  (void)Notice(6, 0);
  (void)Notice(7, 0);
  EXPECT_EQ(Status() & (kNetStatusNotice2000 | kNetStatusNotice8000), kNetStatusNotice2000 | kNetStatusNotice8000);
  // Starts with 0x80 set so that kind 10 has something to clear: kind 8 adds 0x100, kind 10 drops
  // 0x80, and 0x100 remains.
  m_room->flags = kNetRoomNotice80;
  (void)Notice(8, 0);
  (void)Notice(10, 0);
  EXPECT_EQ(m_room->flags, kNetRoomNotice100);
  (void)Notice(9, 0);  // not the host: clears 0x100
  EXPECT_EQ(m_room->flags, 0u);
  // The same notice kind takes the other branch once we are host: it raises 0x200 where the member
  // case cleared 0x100.
  g_NetSharedState.NetStatusFlags |= kNetStatusHost;
  (void)Notice(9, 0);
  EXPECT_EQ(m_room->flags, kNetRoomNotice200);
}

TEST_F(NetReceiptsTest, CharaDataIsTakenOnceUnlessResent) {
  CNetMsgCharaData m{};
  m.selection = CharaSelection{12, {1, 2, 3}};
  CCharaGrowth growth{};
  growth.m_charaId = 12;
  // Character 12 with item 4 is looked up as index 12 x 10 + 4 = 124; as that is absent, the
  // stored byte becomes 0xFF, which is -1 when signed.
  growth.m_byte59 = 4;  // an item whose archive is not installed
  std::memcpy(m.growth, &growth, sizeof(growth));
  EXPECT_EQ(m.Handle(1), 1);
  EXPECT_EQ(m_battle.players[1], 12u);
  EXPECT_EQ(m_battle.units[1].growth.m_byte59, 0xFF) << "checked against the local extra content";
  EXPECT_EQ(m_room->GetSelection(1)->selectionFlag, 1u);

  m.selection.personId = 13;
  EXPECT_EQ(m.Handle(1), 1);
  EXPECT_EQ(m_battle.players[1], 12u) << "a repeat without the resend flag is ignored";
  EXPECT_FALSE(Status() & kNetStatusNotice4000);
  m.resend = 1;
  EXPECT_EQ(m.Handle(1), 1);
  EXPECT_EQ(m_battle.players[1], 13u);
  EXPECT_TRUE(Status() & kNetStatusNotice4000);

  // Member 0 has no stored selection yet and resend is still 1, so the repeat rule cannot be what
  // stops this one.
  m.selection.personId = 70;  // no person
  EXPECT_EQ(m.Handle(0), 1);
  EXPECT_EQ(m_battle.players[0], kNetNoPerson);
  EXPECT_EQ(m_room->IsSelectionReceived(0), 0u);
}

TEST_F(NetReceiptsTest, NamedNoticeKeepsItsNameAfterTheMessage) {
  {
    CNetMsgNamedNotice m{};
    // The text is exactly 16 characters, so this copy brings no terminator and the next line has
    // to add it.
    std::memcpy(m.name, "Brand of sixteen", 16);
    m.name[16] = 0;
    EXPECT_EQ(m.Handle(1), 1);
    // Overwrites the buffer while it still exists. Had the handler kept a pointer instead of a
    // copy, the final check could not find the old text.
    std::memset(m.name, 'x', 16);
  }
  EXPECT_STREQ(g_NetSharedState.nameText, "Brand of sixteen");
  EXPECT_TRUE(Status() & kNetStatusNoticeRequest);
}

TEST_F(NetReceiptsTest, EventRelaysFillTheRing) {
  CNetMsgEventCommand command{};
  command.entry = 300;
  command.argument = 7;
  command.event = 9;
  EXPECT_EQ(command.Handle(1), 1);
  CNetMsgEventSkip skip{};
  EXPECT_EQ(skip.Handle(1), 1);
  const NetSharedState& s = g_NetSharedState;
  // Two messages moved the index from 0 to 2, so it names the next free entry and the relays sit
  // in entries 0 and 1 in arrival order.
  EXPECT_EQ(s.eventRingIndex, 2);
  EXPECT_EQ(s.eventRing[0].kind, 0u);
  EXPECT_EQ(s.eventRing[0].values[0], 300);
  EXPECT_EQ(s.eventRing[0].values[1], 7);
  EXPECT_EQ(s.eventRing[0].values[2], 9);
  EXPECT_EQ(s.eventRing[1].kind, 4u);
}

TEST_F(NetReceiptsTest, EventPhaseSetsPhaseAndSignedResult) {
  m_battle.hasEventSystem = true;
  CNetMsgEventPhase m{};
  // A negative phase shows that the sign survives the way from the message to the battle.
  m.phase = -2;
  m.result = 3;
  EXPECT_EQ(m.Handle(1), 1);
  EXPECT_EQ(m_battle.eventPhase, -2);
  EXPECT_EQ(m_battle.result, 3);
}

TEST_F(NetReceiptsTest, ReleasingTheRegistryEmptiesTheSlots) {
  ReleaseNetMessages();
  // The call still answers 1 with empty slots. Only the unchanged status tells that nothing ran,
  // as this notice raises a bit while the handlers are installed.
  EXPECT_EQ(Notice(2, 0), 1);
  EXPECT_EQ(Status(), 0u);
}

}  // namespace
