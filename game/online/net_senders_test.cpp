// The senders' guards, what they fill in and what reaches the transport;
// the event command ring.
#include <cstring>
#include <vector>

#include "engine/core/maths.h"
#include "game/online/net_fake_battle.h"
#include "game/online/net_message.h"
#include "game/online/net_senders.h"
#include "game/online/net_test_support.h"

namespace {

// Collects each packet that passes NetSend in m_sent, so a test can tell a refused send from one
// the transport answered with 0. Member data does not pass there and is not collected.
class NetSendersTest : public net_test::NetLayerTest {
 protected:
  void SetUp() override {
    NetLayerTest::SetUp();
    // The lambda captures nothing, so it converts to the plain function pointer; the fixture
    // reaches it through the context.
    SetNetSendCapture(
        [](const u8* bytes, u32 length, void* self) {
          static_cast<NetSendersTest*>(self)->m_sent.emplace_back(bytes, bytes + length);
        },
        this);
    // Clears the hold of a remote special, so that each test can send one.
    ResetNetSyncRecords();
  }
  void TearDown() override {
    // Unhooked before anything else, because the context points at this fixture, which is
    // destroyed after the test.
    SetNetSendCapture(nullptr, nullptr);
    NetLayerTest::TearDown();
  }
  // A connection with channel A and an open room.
  void Connect() {
    OpenRoom();
    ConnectWithChannelA();
    // A failed ASSERT returns from Connect alone; the test that called it goes on.
    ASSERT_NE(g_NetSession.connection->channelA, nullptr);
  }
  std::vector<u8> Only() {
    // More or fewer than one packet fails the test but does not stop it. With none the result is
    // empty, so tests that index into it check the size first.
    EXPECT_EQ(m_sent.size(), 1u);
    return m_sent.empty() ? std::vector<u8>{} : m_sent.back();
  }
  // High byte first, as the packets store it: 0x0A, 0x0B reads as 0x0A0B.
  static u16 U16At(const std::vector<u8>& b, size_t at) { return static_cast<u16>(b[at] << 8 | b[at + 1]); }

  // As built, it is an online, undecided battle, which the tests that send without touching it
  // rely on.
  net_test::FakeNetBattle m_battle;
  std::vector<std::vector<u8>> m_sent;
};

TEST_F(NetSendersTest, BattleSendersStandStillOutsideAnOnlineBattle) {
  // Connected on purpose: a missing connection would answer 0, so the 1s below can come only from
  // the battle guard.
  Connect();
  m_battle.flags = 0;
  const f32 v[3] = {};
  const NetEventActionRecord action{};
  const u32 results[] = {
      SendEventCommand(1, 2, 3), SendEventBegin(), SendEventAction(1, action), SendEventEnd(), SendEventSkip(),
      SendEventPhase(1), SendTroopDefeat(1, 2, 0, 0), SendTroopDefeatOf(0, -1, 0), SendTroopKill(0, -1, 0),
      SendRemoteSpecial(), SendRemoteCancel(), SendRemoteAction(0, 0, 0, 0), SendTroopFlag(0, 0, 0, 0, 0, 0),
      SendForceCommand(0, 0, 0), SendOrder(0, 0), SendSideTally(0, 0), SendStageTrigger(0),
      SendStageObject(0, 0, v, v)};
  for (u32 r : results) EXPECT_EQ(r, 1u);
  EXPECT_TRUE(m_sent.empty());
  // The quiet check comes before the hold is set, so a call outside a battle does not use up the
  // one remote special.
  EXPECT_EQ(g_NetSync.specialSendGuard, 0);
}

// Connect is not called, but the fake battle is online, so the battle senders get past their quiet
// guard and the 0 comes from the missing connection.
TEST_F(NetSendersTest, WithoutAConnectionNothingIsSent) {
  const f32 v[3] = {};
  const NetEventActionRecord action{};
  EXPECT_EQ(SendSessionNotice(1, 0), 0u);
  EXPECT_EQ(SendSessionStart(), 0u);
  EXPECT_EQ(SendMemberSeed(), 0u);
  EXPECT_EQ(SendPlayerInfo(), 0u);
  EXPECT_EQ(SendBattleGo(), 0u);
  EXPECT_EQ(SendEventBegin(), 0u);
  EXPECT_EQ(SendEventAction(1, action), 0u);
  EXPECT_EQ(SendTroopDefeat(1, 2, 0, 0), 0u);
  EXPECT_EQ(SendRemoteCancel(), 0u);
  EXPECT_EQ(SendStageObject(0, 0, v, v), 0u);
  EXPECT_TRUE(m_sent.empty());
}

TEST_F(NetSendersTest, SentMessagesCarryHeaderOneAndTheirFields) {
  Connect();
  // Positive-verdict senders report 0 after a send here: the transport answers 0.
  EXPECT_EQ(SendOrder(9, 0x0A0B), 0u);
  // Type 20, header 1, kind 9 and the value, high bytes first: 6 bytes under a limit of 8.
  EXPECT_EQ(Only(), (std::vector<u8>{20, 1, 0, 9, 0x0A, 0x0B}));
  m_sent.clear();
  EXPECT_EQ(SendSessionNotice(5, 0x102), 1u);  // non-negative verdict
  EXPECT_EQ(Only(), (std::vector<u8>{25, 1, 0, 0, 0, 5, 0, 0, 1, 2}));
  m_sent.clear();
  EXPECT_EQ(SendSessionNotice(12, 0), 0u);
  EXPECT_TRUE(m_sent.empty());

  net_test::ScriptedNetService service;
  // With a transport result above 0 a positive sender answers 1, unlike SendOrder above.
  service.sendAnswer = 1;
  SetNetPlatformService(&service);
  EXPECT_EQ(SendSideTally(1, 0x12345), 1u);
  // The amount takes four bytes, 0x12345 as 0, 1, 0x23, 0x45, and the side follows in one.
  EXPECT_EQ(service.sent.back(), (std::vector<u8>{22, 1, 0, 1, 0x23, 0x45, 1}));
}

TEST_F(NetSendersTest, EventActionPacksKind12AndCutsValues) {
  Connect();
  (void)SendEventAction(0x10, NetEventActionRecord{12, {18 << 16 | 52, 7, 7, 7, 7, 7}});
  std::vector<u8> b = Only();
  ASSERT_EQ(b.size(), 18u);
  EXPECT_EQ(U16At(b, 4), 12);
  // Value 0 was 18 << 16 | 52, so its halves fill the first two slots. The sevens behind it must
  // not show up; 65535 takes their place.
  const u16 packed[6] = {18, 52, 65535, 65535, 65535, 65535};
  for (u32 i = 0; i < 6; ++i) EXPECT_EQ(U16At(b, 6 + 2 * i), packed[i]) << i;

  m_sent.clear();
  (void)SendEventAction(0x10, NetEventActionRecord{3, {-1, 5, 70000, 0, -2, 65535}});
  b = Only();
  // Each value keeps its low 16 bits: 70000 - 65536 is 4464, and -2 becomes 65534.
  const u16 cut[6] = {65535, 5, 4464, 0, 65534, 65535};
  for (u32 i = 0; i < 6; ++i) EXPECT_EQ(U16At(b, 6 + 2 * i), cut[i]) << i;
}

TEST_F(NetSendersTest, EventSendersNeedTheHostAndSkipLocalOnlyEntries) {
  Connect();
  // The pair is event and entry, the reverse of the argument order in SendEventCommand.
  m_battle.localOnlyEntries.insert({0x144, 2});
  EXPECT_EQ(SendEventCommand(2, 9, 0x144), 1u);
  EXPECT_TRUE(m_sent.empty());
  EXPECT_EQ(SendEventCommand(3, 9, 0x144), 0u);
  // Entry 3 is not listed, so it goes out, with event 0x144 cut to 0x44.
  EXPECT_EQ(Only(), (std::vector<u8>{7, 1, 0, 3, 9, 0x44}));

  m_battle.result = 2;
  m_sent.clear();
  (void)SendEventPhase(-1);
  // Phase -1 as a byte is 0xFF, and the battle's result 2 follows it.
  EXPECT_EQ(Only(), (std::vector<u8>{12, 1, 0xFF, 2}));

  net_test::ScriptedNetService guest;
  // The room stays open, but its member is no longer the host. The event senders refuse with 0 and
  // send nothing. SendOrder also answers 0, yet there the packet did go out, and only the count of
  // captured packets tells the two apart.
  guest.isHost = false;
  SetNetPlatformService(&guest);
  m_sent.clear();
  EXPECT_EQ(SendEventBegin(), 0u);
  EXPECT_EQ(SendEventPhase(0), 0u);
  EXPECT_TRUE(m_sent.empty());
  EXPECT_EQ(SendOrder(1, 1), 0u);  // no host needed
  EXPECT_EQ(m_sent.size(), 1u);
}

TEST_F(NetSendersTest, TroopDefeatTakesTheTroopsOwnSideForSide2) {
  Connect();
  // The troop's side is 1, so the 1 in the first packet can come only from the lookup that side 2
  // asks for.
  m_battle.troops[40] = NetTroopView{kNetTroopAlive, 1, 100, false, -1};
  (void)SendTroopDefeat(40, 65535, 2, 0);
  EXPECT_EQ(Only(), (std::vector<u8>{13, 1, 0, 40, 0xFF, 0xFF, 1, 0}));
  m_sent.clear();
  (void)SendTroopDefeat(40, 3, 0, 1);
  // Side 0 goes out as given, although the troop's own side is 1.
  EXPECT_EQ(Only(), (std::vector<u8>{13, 1, 0, 40, 0, 3, 0, 1}));

  // A removed troop and a decided battle stand still.
  m_sent.clear();
  m_battle.troops[40].flags |= kNetTroopRemovedB;
  EXPECT_EQ(SendTroopDefeat(40, 3, 0, 1), 1u);
  m_battle.troops[40].flags = kNetTroopAlive;
  // A result of 0 already counts as decided, so the troop being alive again does not help.
  m_battle.result = 0;
  EXPECT_EQ(SendTroopDefeat(40, 3, 0, 1), 1u);
  EXPECT_TRUE(m_sent.empty());
}

TEST_F(NetSendersTest, TroopDefeatOfFindsTroopAttackerAndSpecial) {
  Connect();
  m_battle.troops[7] = NetTroopView{kNetTroopAlive, 0, 10, false, 3};
  // Command 3 leads to troop 7, and command 5 to officer 12. The call below names commands alone,
  // and the packet must hold the troop and officer found through them.
  m_battle.commands[3] = NetCommandView{kNetCommandRelayed, 7, -1, true, 100, false, false, 0};
  m_battle.commands[5] = NetCommandView{0, -1, 12, true, 100, false, false, 0};
  EXPECT_EQ(SendTroopDefeatOf(9, 5, 1), 0u);  // no such command
  (void)SendTroopDefeatOf(3, 5, 1);
  EXPECT_EQ(Only(), (std::vector<u8>{13, 1, 0, 7, 0, 12, 1, 0}));

  struct Case {
    u64 troopFlags;
    bool characterSpecial, partSpecial;
    u8 special;
  };
  // Each of the three sources of the special byte is tried alone, then none of them.
  for (const Case c : {Case{kNetTroopSpecialDefeat, false, false, 1}, Case{0, true, false, 1},
                       Case{0, false, true, 1}, Case{0, false, false, 0}}) {
    m_sent.clear();
    m_battle.troops[7].flags = kNetTroopAlive | c.troopFlags;
    m_battle.commands[3].characterSpecial = c.characterSpecial;
    m_battle.commands[3].partSpecial = c.partSpecial;
    (void)SendTroopDefeatOf(3, -1, 0);
    const std::vector<u8> b = Only();
    ASSERT_EQ(b.size(), 8u);
    EXPECT_EQ(b[7], c.special);
    // Attacker -1 finds no command, so the officer is the mark for none.
    EXPECT_EQ(U16At(b, 4), 65535);
  }
}

TEST_F(NetSendersTest, TroopKillNeedsALiveTroop) {
  Connect();
  // The special class is set and there is no first command, so the special byte cannot come from a
  // command.
  m_battle.troops[2] = NetTroopView{kNetTroopAlive, 1, 10, true, -1};
  (void)SendTroopKill(2, -1, 0x8);
  // Flag 0x8 is reduced to 1. Side 1 and special 1 come from the troop.
  EXPECT_EQ(Only(), (std::vector<u8>{14, 1, 0, 2, 0xFF, 0xFF, 1, 1, 1}));
  m_sent.clear();
  m_battle.troops[2].flags = 0;  // beaten
  EXPECT_EQ(SendTroopKill(2, -1, 0), 1u);
  m_battle.troops[2].flags = kNetTroopAlive | kNetTroopRemovedA;
  EXPECT_EQ(SendTroopKill(2, -1, 0), 1u);
  EXPECT_TRUE(m_sent.empty());
}

TEST_F(NetSendersTest, RemoteSpecialGoesOutOnceUntilTheReset) {
  Connect();
  (void)SendRemoteSpecial();
  // The 1 here means held back: Only still finds a single packet.
  EXPECT_EQ(SendRemoteSpecial(), 1u);
  EXPECT_EQ(Only(), (std::vector<u8>{15, 1}));
  EXPECT_EQ(g_NetSync.specialSendGuard, 60);
  ResetNetSyncRecords();
  (void)SendRemoteSpecial();
  EXPECT_EQ(m_sent.size(), 2u);
}

TEST_F(NetSendersTest, RemoteActionPacksCommandAndMotionKind) {
  Connect();
  struct Case {
    u32 motion;
    u32 kind;
  };
  // The cases sit at the edges: 371 and 396 are the first and last of the counted range, 397 lies
  // just past it, and 30 is a small value with no kind of its own.
  for (const Case c : {Case{5, 5}, Case{371, 0}, Case{380, 9}, Case{396, 25}, Case{397, 0}, Case{30, 0}}) {
    m_sent.clear();
    m_battle.commands[0x12] = NetCommandView{0, -1, -1, true, 0, false, false, c.motion};
    (void)SendRemoteAction(0x12, 1, -2.5f, 100);
    const std::vector<u8> b = Only();
    ASSERT_EQ(b.size(), 18u);
    EXPECT_EQ(b[2], c.kind) << c.motion;
    // The motion kind has the top byte, so the command fills the three below it.
    EXPECT_EQ((std::vector<u8>(b.begin() + 3, b.begin() + 6)), (std::vector<u8>{0, 0, 0x12}));
    EXPECT_EQ((std::vector<u8>(b.begin() + 6, b.begin() + 10)), (std::vector<u8>{0x3F, 0x80, 0, 0}));
  }
  m_sent.clear();
  (void)SendRemoteAction(-1, 0, 0, 0);
  const std::vector<u8> none = Only();
  ASSERT_EQ(none.size(), 18u);
  EXPECT_EQ((std::vector<u8>(none.begin() + 2, none.begin() + 6)), (std::vector<u8>{0xFF, 0xFF, 0xFF, 0xFF}));
}

TEST_F(NetSendersTest, SessionStartCarriesTheRoomsSeedAndSelections) {
  Connect();
  CNetRoom* room = g_NetSession.room;
  room->seed = 0xCAFEBABE;
  const u32 s0[6] = {12, 1, 2, 3, 1, 0};
  const u32 s1[6] = {44, 0, 0, 0, 0x100, 0};
  room->SetSelection(0, s0);
  room->SetSelection(1, s1);
  (void)SendSessionStart();
  const std::vector<u8> b = Only();
  // 2 bytes of type and header, 4 of seed, then twice a 16-byte selection with its flag byte: 2 +
  // 4 + 34 = 40. The second selection therefore starts at 23.
  ASSERT_EQ(b.size(), 40u);
  EXPECT_EQ(std::vector<u8>(b.begin() + 2, b.begin() + 6), (std::vector<u8>{0xCA, 0xFE, 0xBA, 0xBE}));
  EXPECT_EQ(b[6], 12);
  EXPECT_EQ(b[22], 1);
  EXPECT_EQ(b[23], 44);
  EXPECT_EQ(b[39], 0);  // the low byte of 0x100

  m_sent.clear();
  // Slot 0 is the local member here, so this is the value SendMemberSeed picks up.
  room->SetMemberValue(0, 0x89ABCDEF);
  (void)SendMemberSeed();
  EXPECT_EQ(Only(), (std::vector<u8>{4, 1, 0x89, 0xAB, 0xCD, 0xEF}));
  m_sent.clear();
  (void)SendBattleGo();
  EXPECT_EQ(Only(), (std::vector<u8>{6, 1}));
}

TEST_F(NetSendersTest, PlayerInfoCarriesSelectionWeaponSkillAndSeed) {
  Connect();
  const u32 own[6] = {kNetCustomPerson + 1, 0, 0, 0, 1, 0};  // no such person: empty weapon
  g_NetSession.room->SetSelection(0, own);
  g_sharedRandomState.store(0x01020304);
  EXPECT_EQ(SendPlayerInfo(), 1u);
  const std::vector<u8> b = Only();
  // 2 bytes of type and header, 16 of selection, 24 of weapon, 4 of skill kind and 4 of seed.
  ASSERT_EQ(b.size(), 50u);
  EXPECT_EQ(b[2], kNetCustomPerson + 1);
  EXPECT_EQ(std::vector<u8>(b.begin() + 18, b.begin() + 42), std::vector<u8>(24, 0));
  // A person outside the roster gets the empty skill kind, 26 here, followed by the random state
  // stored above.
  EXPECT_EQ(std::vector<u8>(b.begin() + 42, b.begin() + 50), (std::vector<u8>{0, 0, 0, 26, 1, 2, 3, 4}));
}

TEST_F(NetSendersTest, RelayedCommandsAndOrders) {
  // Runs past both ranges, so 4, 13 and 18, just outside them, are checked too.
  for (u32 c = 0; c < 20; ++c)
    EXPECT_EQ(IsRelayedForceCommand(c), (c >= 5 && c <= 12) || (c >= 14 && c <= 17)) << c;
  for (u32 k : {9u, 14u, 15u, 200u}) EXPECT_TRUE(IsRelayedOrder(k)) << k;
  for (u32 k : {0u, 8u, 10u, 13u}) EXPECT_FALSE(IsRelayedOrder(k)) << k;
}

TEST(NetEventRing, TheEntryAfterTheLastReplacesTheFirst) {
  // The ring lives in global state and this test has no fixture, so it resets that state before
  // and after itself.
  ResetNetSharedState(&g_NetSharedState);
  for (u16 i = 0; i < kNetEventRingSize; ++i) {
    const u16 values[8] = {i, 0, 0, 0, 0, 0, 0, 0};
    PushEventCommand(kNetEventRingAction, values);
  }
  // Exactly one full round was written, so the index is back at 0 with no entry replaced yet.
  EXPECT_EQ(g_NetSharedState.eventRingIndex, 0);
  EXPECT_EQ(g_NetSharedState.eventRing[kNetEventRingSize - 1].values[0], kNetEventRingSize - 1);
  const u16 next[8] = {7, 6, 5, 4, 3, 2, 1, 0};
  PushEventCommand(kNetEventRingSkip, next);
  EXPECT_EQ(g_NetSharedState.eventRingIndex, 1);
  EXPECT_EQ(g_NetSharedState.eventRing[0].kind, kNetEventRingSkip);
  EXPECT_EQ(g_NetSharedState.eventRing[0].values[0], 7);
  // Entry 1 still holds its value from the first round, so the extra push touched entry 0 alone.
  EXPECT_EQ(g_NetSharedState.eventRing[1].values[0], 1);
  ResetNetSharedState(&g_NetSharedState);
}

}  // namespace
