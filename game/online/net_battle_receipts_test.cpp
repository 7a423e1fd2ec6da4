// What received in-battle messages change: the remote action mailbox, the
// order slots, troop damage, moves and tallies.
#include <cmath>
#include <cstring>
#include <vector>

#include "game/online/net_fake_battle.h"
#include "game/online/net_message.h"
#include "game/online/net_receipts.h"
#include "game/online/net_senders.h"
#include "game/online/net_shared_state.h"
#include "game/online/net_sync.h"
#include "game/online/net_test_support.h"

namespace {

// Shared base of the fixtures below. Tests fill the fake battle's tables, pass a message straight
// to Handle and then read back the battle or the shared state.
class NetBattleReceiptsTest : public net_test::NetLayerTest {
 protected:
  void SetUp() override {
    NetLayerTest::SetUp();
    ASSERT_NE(OpenRoom(), nullptr);
    RegisterNetMessages();
    // The sync records are global, so marks left by an earlier test have to be cleared.
    ResetNetSyncRecords();
  }
  // By default the message names no officer, side 0 and sender 1, which leaves an ordinary troop's
  // damage without an attacker.
  static i32 Damage(f32 damage, u16 troop, u16 officer = 65535, u8 side = 0, i32 sender = 1) {
    CNetMsgTroopDamage m{};
    m.damage = damage;
    m.troop = troop;
    m.officer = officer;
    m.side = side;
    m.special = 0;
    return m.Handle(sender);
  }
  // A troop of `strength` without characters.
  void PlainTroop(u32 index, u32 strength) {
    // The -1 means no first command, so damage works on the strength itself.
    m_battle.troops[index] = NetTroopView{kNetTroopAlive, 0, strength, false, -1};
  }

  // The handlers reach this object through g_pNetBattle, not through the messages.
  net_test::FakeNetBattle m_battle;
};

TEST_F(NetBattleReceiptsTest, CancelsAndActionsMoveTheMailbox) {
  NetSharedState& s = g_NetSharedState;
  // Stale values are planted so that the zeros checked below show the cancel cleared them.
  s.mailboxAction = 5;
  s.mailboxPosition[1] = 2.0f;
  CNetMsgRemoteCancel cancel;
  EXPECT_EQ(cancel.Handle(1), 1);
  // A second cancel must leave the first one pending, not toggle it away.
  EXPECT_EQ(cancel.Handle(1), 1);
  EXPECT_EQ(s.mailboxState, kNetMailboxCancel);
  EXPECT_EQ(s.mailboxAction, 0u);
  for (f32 v : s.mailboxPosition) EXPECT_EQ(v, 0.0f);

  CNetMsgRemoteAction action{};
  action.action = 0x0100002A;
  action.position[0] = 7.0f;
  EXPECT_EQ(action.Handle(1), 1);
  EXPECT_EQ(s.mailboxState, kNetMailboxEmpty) << "a pending cancel swallows the action";
  EXPECT_EQ(s.mailboxAction, 0u);

  // The first try used up the cancel, so the very same message is stored this time.
  EXPECT_EQ(action.Handle(1), 1);
  EXPECT_EQ(s.mailboxState, kNetMailboxAction);
  EXPECT_EQ(s.mailboxAction, 0x0100002Au);
  EXPECT_EQ(s.mailboxPosition[0], 7.0f);
  // Here the cancel meets a waiting action. Both vanish, and no cancel is left over.
  EXPECT_EQ(cancel.Handle(1), 1);
  EXPECT_EQ(s.mailboxState, kNetMailboxEmpty);

  m_battle.result = 0;  // decided: ignored
  EXPECT_EQ(action.Handle(1), 1);
  EXPECT_EQ(s.mailboxState, kNetMailboxEmpty);
}

TEST_F(NetBattleReceiptsTest, OrdersFillTheFourSlotsInOrder) {
  CNetMsgOrder order{};
  // Sent first on purpose: if this kind were taken, 99 would sit in slot 0 and shift the rest.
  order.kind = 3;  // not taken
  order.value = 99;
  EXPECT_EQ(order.Handle(1), 1);
  order.kind = 9;
  // Five values meet four slots, so 14 finds no room and is dropped.
  for (u16 v = 10; v < 15; ++v) {
    order.value = v;
    EXPECT_EQ(order.Handle(1), 1);
  }
  const u32 want[] = {10, 11, 12, 13};
  for (u32 i = 0; i < kNetOrderSlotCount; ++i) EXPECT_EQ(g_NetSharedState.orderSlots[i], want[i]) << i;
}

TEST_F(NetBattleReceiptsTest, DamageOffTheHostNeverKills) {
  // The flag 0x200000 marks the troop as commanded, with 40 as its first command. Strength 10
  // would be beaten by 1000 damage, but the command's character takes the hit instead.
  m_battle.troops[3] = NetTroopView{kNetTroopAlive | 0x200000, 0, 10, false, 40};
  m_battle.commands[40] = NetCommandView{0, 3, -1, true, 300, false, false, 0};
  m_battle.commandCharacters[40] = {300, 400, 0, 300};
  EXPECT_EQ(Damage(1000.0f, 3), 1);
  const auto& c = m_battle.commandCharacters[40];
  // Of the 1000 damage 299 count, leaving 1 of 300 life.
  EXPECT_EQ(c.life, 1);
  EXPECT_EQ(c.damageTaken, 299);
  EXPECT_FALSE(c.killed);
  EXPECT_TRUE(m_battle.defeats.empty());
}

TEST_F(NetBattleReceiptsTest, DamageOnTheHostKillsWhenLethal) {
  g_NetSharedState.NetStatusFlags |= kNetStatusHost;
  m_battle.troops[3] = NetTroopView{kNetTroopAlive | 0x200000, 0, 10, false, 40};
  m_battle.commands[40] = NetCommandView{0, 3, -1, true, 300, false, false, 0};
  m_battle.commandCharacters[40] = {300, 400, 0, 300};
  // Below the character's 300 life, so even the host subtracts it and does not kill.
  EXPECT_EQ(Damage(100.0f, 3), 1);
  EXPECT_EQ(m_battle.commandCharacters[40].life, 200);
  EXPECT_EQ(Damage(1000.0f, 3), 1);
  EXPECT_TRUE(m_battle.commandCharacters[40].killed);
}

TEST_F(NetBattleReceiptsTest, DamageLowersAPlainTroopsStrengthToOneAtLeast) {
  struct Case {
    f32 damage;
    bool host;
    u32 want;
    bool defeated;
  };
  // Every case starts from strength 5. Damage 30 takes 3, 80 stops at 1, 5 is less than one point
  // and -40 does not heal. On the host 50 is exactly ten times the strength and defeats the troop,
  // whose strength stays 5 because nothing is subtracted.
  const Case cases[] = {
      {30.0f, false, 2, false}, {80.0f, false, 1, false}, {5.0f, false, 5, false},
      {50.0f, true, 5, true},  {-40.0f, false, 5, false},
  };
  for (const Case& c : cases) {
    // Rebuilt for each case, as the one before may have lowered the strength or defeated the
    // troop.
    PlainTroop(7, 5);
    m_battle.defeats.clear();
    // Assigned rather than or-ed, so the host bit of one case does not reach the next.
    g_NetSharedState.NetStatusFlags = c.host ? u32{kNetStatusHost} : 0u;
    EXPECT_EQ(Damage(c.damage, 7), 1);
    EXPECT_EQ(m_battle.troops[7].strength, c.want) << c.damage << " " << c.host;
    EXPECT_EQ(m_battle.defeats.size(), c.defeated ? 1u : 0u) << c.damage;
  }
}

TEST_F(NetBattleReceiptsTest, ReceivedIndicesThatNameNoRecordAreIgnored) {
  PlainTroop(7, 5);
  // Makes officer 9 used below fall outside the table.
  m_battle.officerCount = 4;
  // The first index past the troop limit of 512.
  EXPECT_EQ(Damage(30.0f, 512), 1);
  EXPECT_EQ(Damage(30.0f, 7, 9), 1) << "an officer outside the table";
  EXPECT_EQ(Damage(std::nanf(""), 7), 1);
  EXPECT_EQ(m_battle.troops[7].strength, 5u);
  // The control: the same troop and damage with no officer named does land, taking 3 from 5. The
  // earlier calls were therefore refused for their indices and the NaN.
  EXPECT_EQ(Damage(30.0f, 7, 65535), 1);
  EXPECT_EQ(m_battle.troops[7].strength, 2u);
}

TEST_F(NetBattleReceiptsTest, TroopMovesUnlessCommanded) {
  PlainTroop(2, 5);
  // Has the commanded flag but no command to look up; the flag alone must stop the move.
  m_battle.troops[4] = NetTroopView{kNetTroopAlive | 0x200000, 0, 5, false, -1};
  CNetMsgTroopMove move{};
  move.amount = 3;
  move.troop = 2;
  EXPECT_EQ(move.Handle(1), 1);
  move.troop = 4;
  EXPECT_EQ(move.Handle(1), 1);
  ASSERT_EQ(m_battle.troopMoves.count(2), 1u);
  // Three steps of 500, in the first and third coordinates.
  EXPECT_EQ(m_battle.troopMoves[2][0], 1500.0f);
  EXPECT_EQ(m_battle.troopMoves[2][1], 0.0f);
  EXPECT_EQ(m_battle.troopMoves[2][2], 1500.0f);
  EXPECT_EQ(m_battle.troopMoves.count(4), 0u);
}

TEST_F(NetBattleReceiptsTest, TalliesAndSyncRecordsAreTaken) {
  CNetMsgSideTally tally{};
  tally.amount = 12;
  tally.side = 1;
  EXPECT_EQ(tally.Handle(1), 1);
  // Side 2 has no tally. The 12 must not be counted again or land on another side.
  tally.side = 2;
  EXPECT_EQ(tally.Handle(1), 1);
  EXPECT_EQ(m_battle.sideTallies[1], 12u);
  EXPECT_EQ(m_battle.sideTallies[0], 0u);

  CNetMsgSyncB sync{};
  sync.record.values[6] = 4.5f;
  sync.record.id = 8;
  sync.record.byte = 3;
  EXPECT_EQ(sync.Handle(1), 1);
  // The message left its own mark at zero, so this 1 was set by the handler.
  EXPECT_EQ(g_NetSync.syncBReceived.received, 1u);
  EXPECT_EQ(g_NetSync.syncBReceived.values[6], 4.5f);
  EXPECT_EQ(g_NetSync.syncBReceived.id, 8);
}

// Uses no fixture, since the fixture's fake battle would make g_pNetBattle non-null.
TEST(NetBattleReceiptsWithoutBattle, BattleMessagesAreIgnored) {
  ASSERT_EQ(g_pNetBattle, nullptr);
  // Installed so that the order really reaches its handler; otherwise the slot would stay empty
  // for want of a handler, not of a battle.
  InstallNetReceiptHandlers();
  g_NetSharedState.orderSlots[0] = kNetOrderEmpty;
  CNetMsgOrder order{};
  order.kind = 9;
  order.value = 1;
  EXPECT_EQ(order.Handle(1), 1);
  EXPECT_EQ(g_NetSharedState.orderSlots[0], kNetOrderEmpty);
  // Handlers are registered globally and would outlive this test.
  RemoveNetReceiptHandlers();
}

}  // namespace

namespace {

class NetOfficerStateTest : public NetBattleReceiptsTest {
 protected:
  // A player officer on troop 6 whose command 50 belongs to the other member.
  void SetUp() override {
    NetBattleReceiptsTest::SetUp();
    m_battle.officerCount = 10;
    // Flag 0x2 is one of the player bits that a full state record asks for; the 6 is the officer's
    // troop.
    m_battle.officers[3] = NetOfficerView{0x2, 0, 6};
    m_battle.troops[6] = NetTroopView{kNetTroopAlive | 0x200000, 1, 10, false, 50};
    // The first 0x2 marks the command as the other member's. A test below switches it to 0x1 to
    // make it our own.
    m_battle.commands[50] = NetCommandView{0x2, 6, 3, true, 300, false, false, 0};
    m_battle.commandCharacters[50] = {300, 400, 0, 300};
    m_battle.targetStates[50] = {false, false};
  }
  // Kind 0 is a full record and kind 1 a life record. The default life equals what the character
  // already has, and no target is named, so a test sees only what it passes itself.
  static i32 State(u16 kind, u16 ko, u16 life = 300, u32 target = kNetNoTarget) {
    CNetMsgOfficerState m{};
    m.officer = 3;
    m.record.kind = kind;
    m.record.koCount = ko;
    m.record.life = life;
    m.record.target = target;
    return m.Handle(1);
  }
};

TEST_F(NetOfficerStateTest, KillCountsOnTheHostStopAtTheHundred) {
  g_NetSharedState.NetStatusFlags |= kNetStatusHost;
  struct Case {
    u32 own;
    u16 received;
    u32 added;
  };
  // From 250, a report of 370 stops at 300 and adds 50. From 200, already a full hundred, it adds
  // all 170. A report of 260 stays within the hundred and adds 10, while a lower report or zero
  // adds nothing.
  const Case cases[] = {{250, 370, 50}, {200, 370, 170}, {250, 260, 10}, {370, 250, 0}, {250, 0, 0}};
  for (const Case& c : cases) {
    m_battle.officerKills[3] = c.own;
    // Side kills add up over calls, so they are cleared to show this case's gain alone.
    m_battle.sideKills.clear();
    EXPECT_EQ(State(0, c.received), 1);
    EXPECT_EQ(m_battle.officerKills[3], c.own + c.added) << c.own << " " << c.received;
    EXPECT_EQ(m_battle.sideKills[3], c.added) << "the side follows the officer";
  }
  // A capped officer count hands the side only what the officer gained.
  m_battle.killCap = 260;
  // The report asks for 170 more, but the cap of 260 lets the officer gain 60, and the side must
  // get the same 60.
  m_battle.officerKills[3] = 200;
  m_battle.sideKills.clear();
  (void)State(0, 370);
  EXPECT_EQ(m_battle.sideKills[3], 60u);
}

TEST_F(NetOfficerStateTest, FullStateTakesTheCommandLifeAndTarget) {
  // Life 120 sets the command's life directly and the troop's strength to a tenth of it, 12.
  // Target 77 goes to the empty mailbox as an action.
  EXPECT_EQ(State(0, 0, 120, 77), 1);
  EXPECT_EQ(m_battle.remoteStates.count(50), 1u);
  EXPECT_EQ(m_battle.troops[6].strength, 12u);
  EXPECT_EQ(m_battle.commandCharacters[50].life, 120);
  EXPECT_EQ(g_NetSharedState.mailboxState, kNetMailboxAction);
  EXPECT_EQ(g_NetSharedState.mailboxAction, 77u);

  // Our own member's command takes no full state; a life record on the host adds.
  m_battle.commands[50].flags = 0x1;
  g_NetSharedState.NetStatusFlags |= kNetStatusHost;
  m_battle.remoteStates.clear();
  // Life 500 leaves no trace: a refused full record is not treated as a life record either, which
  // the sums below confirm.
  EXPECT_EQ(State(0, 0, 500), 1);
  EXPECT_TRUE(m_battle.remoteStates.empty());
  // Added on top of the earlier state: 12 + 3 strength and 120 + 30 life.
  EXPECT_EQ(State(1, 0, 30), 1);
  EXPECT_EQ(m_battle.troops[6].strength, 15u);
  EXPECT_EQ(m_battle.commandCharacters[50].life, 150);
}

TEST_F(NetOfficerStateTest, OfficersOutsideTheTableAreIgnored) {
  CNetMsgOfficerState m{};
  m.officer = 65535;
  m.record.life = 5;
  EXPECT_EQ(m.Handle(1), 1);
  // The officer count is 10, so this is the first index outside the table.
  m.officer = 10;
  EXPECT_EQ(m.Handle(1), 1);
  EXPECT_EQ(m_battle.troops[6].strength, 10u);
}

}  // namespace

namespace {

// Adds a connected channel and a send capture, so that tests can check what the host passes on.
class NetTroopDefeatTest : public NetBattleReceiptsTest {
 protected:
  void SetUp() override {
    NetBattleReceiptsTest::SetUp();
    ConnectWithChannelA();
    // The lambda captures nothing and gets the fixture through the context pointer, so a plain
    // function pointer can carry it.
    SetNetSendCapture(
        [](const u8* bytes, u32 length, void* self) {
          static_cast<NetTroopDefeatTest*>(self)->m_sent.emplace_back(bytes, bytes + length);
        },
        this);
  }
  void TearDown() override {
    // The capture holds a pointer to this fixture and must be gone before the fixture is
    // destroyed.
    SetNetSendCapture(nullptr, nullptr);
    NetBattleReceiptsTest::TearDown();
  }
  static i32 Defeat(u16 troop, u8 side, u8 special) {
    CNetMsgTroopDefeat m{};
    m.troop = troop;
    m.officer = 65535;
    m.side = side;
    m.special = special;
    return m.Handle(1);
  }
  static i32 Kill(u16 troop, u8 flag, u8 side) {
    CNetMsgTroopKill m{};
    m.troop = troop;
    m.officer = 65535;
    m.flag = flag;
    m.side = side;
    m.special = 0;
    return m.Handle(1);
  }
  // One entry for each captured send, with the bytes copied out.
  std::vector<std::vector<u8>> m_sent;
};

TEST_F(NetTroopDefeatTest, DefeatsRelayOnTheHostWithTheirSides) {
  // Flag 0x4000 ties the troop to a side, here side 1, so the side in each message matters.
  m_battle.troops[8] = NetTroopView{kNetTroopAlive | 0x4000, 1, 5, false, -1};
  EXPECT_EQ(Defeat(8, 0, 1), 1);  // not the host: nothing relayed
  EXPECT_TRUE(m_sent.empty());
  g_NetSharedState.NetStatusFlags |= kNetStatusHost;
  EXPECT_EQ(Defeat(8, 0, 1), 1);  // another side: relayed as received, not defeated
  ASSERT_EQ(m_sent.size(), 1u);
  // Byte 0 is the message type, byte 6 the side and byte 7 the special mark.
  EXPECT_EQ(m_sent[0][0], 13);
  EXPECT_EQ(m_sent[0][6], 0);
  EXPECT_EQ(m_sent[0][7], 1);
  EXPECT_TRUE(m_battle.defeats.empty());

  // No officer is named and the troop belongs to a player side, so the default attacker is the one
  // credited.
  m_battle.defaultAttacker = 2;
  EXPECT_EQ(Defeat(8, 1, 1), 1);
  ASSERT_EQ(m_battle.defeats.size(), 1u);
  EXPECT_EQ(m_battle.defeats[0].attacker, 2);
  EXPECT_TRUE(m_battle.troops[8].flags & kNetTroopSpecialDefeat);
  EXPECT_EQ(m_battle.defeatFlags.count(8), 1u);
  ASSERT_EQ(m_sent.size(), 2u);
  EXPECT_EQ(m_sent[1][6], 1) << "side 2 goes out as the troop's side";
  // The special mark was 1 on arrival but is not passed on once the defeat has been carried out.
  EXPECT_EQ(m_sent[1][7], 0);
}

TEST_F(NetTroopDefeatTest, RemovedTroopsAreSkipped) {
  g_NetSharedState.NetStatusFlags |= kNetStatusHost;
  m_battle.troops[8] = NetTroopView{kNetTroopAlive | kNetTroopRemovedA, 0, 5, false, -1};
  EXPECT_EQ(Defeat(8, 0, 0), 1);
  // The flag is 1, yet the troop must stay unmarked, because the removed test comes before the
  // marking.
  EXPECT_EQ(Kill(8, 1, 0), 1);
  EXPECT_TRUE(m_battle.defeats.empty());
  EXPECT_FALSE(m_battle.troops[8].flags & kNetTroopBit33);
}

TEST_F(NetTroopDefeatTest, KillsReachEveryCommandOfTheChain) {
  m_battle.troops[9] = NetTroopView{kNetTroopAlive | 0x200000, 0, 5, false, 60};
  for (u32 c : {60u, 61u, 62u}) {
    // Command 61 alone is already down, in the middle of the chain, so the walk has to pass
    // through it to reach 62.
    m_battle.commands[c] = NetCommandView{c == 61 ? 0x100000u : 0u, 9, -1, true, 100, false, false, 0};
    m_battle.commandCharacters[c] = {100, 100, 0, 100};
  }
  m_battle.chainNext[60] = 61;
  m_battle.chainNext[61] = 62;
  m_battle.chainNext[62] = 60;  // a chain that loops is cut
  EXPECT_EQ(Kill(9, 1, 0), 1);
  EXPECT_TRUE(m_battle.commandCharacters[60].killed);
  EXPECT_FALSE(m_battle.commandCharacters[61].killed) << "a command already down";
  EXPECT_TRUE(m_battle.commandCharacters[62].killed);
  EXPECT_TRUE(m_battle.troops[9].flags & kNetTroopBit33);
  EXPECT_TRUE(m_battle.troops[9].flags & (1ull << 32));

  PlainTroop(10, 5);
  // A troop without commands is defeated itself, and the message's flag is handed on to that
  // defeat.
  EXPECT_EQ(Kill(10, 1, 0), 1);
  ASSERT_EQ(m_battle.defeats.size(), 1u);
  EXPECT_EQ(m_battle.defeats[0].flag, 1u);
}

TEST_F(NetOfficerStateTest, RecoveryAddsStrengthAndLife) {
  m_battle.commandCharacters[50].life = 100;
  CNetMsgOfficerRecover m{};
  m.officer = 3;
  // A tenth of 55 rounds down to 5, giving 10 + 5 strength, while the life gains the full 55.
  m.amount = 55;
  EXPECT_EQ(m.Handle(1), 1);
  EXPECT_EQ(m_battle.troops[6].strength, 15u);
  EXPECT_EQ(m_battle.commandCharacters[50].life, 155);
}

}  // namespace

namespace {

TEST_F(NetBattleReceiptsTest, ForceCommandsAndStatesReachTheirForces) {
  // The command must reach the force of this member; the message names none.
  g_NetSharedState.localMemberIndex = 1;
  CNetMsgForceCommand command{};
  command.key = 7;
  command.command = 9;
  command.argument = 4;
  EXPECT_EQ(command.Handle(0), 1);
  ASSERT_EQ(m_battle.forceCommands.size(), 1u);
  EXPECT_EQ(m_battle.forceCommands[0].force, 1u);
  EXPECT_EQ(m_battle.forceCommands[0].key, 7u);
  EXPECT_EQ(m_battle.forceCommands[0].argument, 4u);

  m_battle.otherForce.hasLinkedUnit = true;
  CNetMsgForceState state;
  state.record.keys[1] = 3;
  state.record.values[1] = 30;
  state.record.words[2] = 5;
  state.record.linkedState = 1;
  EXPECT_EQ(state.Handle(0), 1);
  EXPECT_EQ(m_battle.otherForce.keys[1], 3u);
  EXPECT_EQ(m_battle.otherForce.values[1], 30u);
  EXPECT_EQ(m_battle.otherForce.counters[2], 5u);
  // The linked state arrives as yes or no. Yes sets this single bit, and the zero sent next clears
  // it again.
  EXPECT_EQ(m_battle.otherForce.linkedUnitState, 1ull << 56);
  state.record.linkedState = 0;
  EXPECT_EQ(state.Handle(0), 1);
  EXPECT_EQ(m_battle.otherForce.linkedUnitState, 0u);
}

TEST_F(NetBattleReceiptsTest, StageObjectsMoveUnlessTheyAreOurSides) {
  // Static because the view stores a pointer to the parts instead of a copy.
  static const NetStagePart ours[] = {{1, 1}};
  m_battle.stageObjects[4] = NetStageObjectView{0, 0, nullptr};
  m_battle.stageObjects[5] = NetStageObjectView{0, 1, ours};
  CNetMsgStageObject m{};
  m.position[0] = 2.0f;
  m.direction[2] = 1.0f;
  // Object 4 has no parts and moves, 5 matches side 1 and stays, and 6 is not in the table.
  for (u16 object : {4, 5, 6}) {
    m.object = object;
    EXPECT_EQ(m.Handle(1), 1);
  }
  ASSERT_EQ(m_battle.stageMoves.size(), 1u);
  EXPECT_EQ(m_battle.stageMoves[4][0], 2.0f);
  // The three position values come first, so index 5 is the third direction value.
  EXPECT_EQ(m_battle.stageMoves[4][5], 1.0f);

  CNetMsgStageTrigger trigger{};
  trigger.object = 0xFFFF;
  EXPECT_EQ(trigger.Handle(1), 1);
  ASSERT_EQ(m_battle.damagedStageSlots.size(), 1u);
  EXPECT_EQ(m_battle.damagedStageSlots[0], -1) << "the slot is sign-extended";
}

// A place, direction or angle that is no number comes from a broken or
// hostile peer: the message is dropped whole.
TEST_F(NetOfficerStateTest, PlacesThatAreNoNumberAreDropped) {
  const f32 nan = std::nanf(""), inf = HUGE_VALF;
  CNetMsgRemoteAction action{};
  action.action = 9;
  action.position[1] = nan;
  EXPECT_EQ(action.Handle(1), 1);
  EXPECT_EQ(g_NetSharedState.mailboxState, kNetMailboxEmpty);

  m_battle.stageObjects[4] = NetStageObjectView{0, 0, nullptr};
  CNetMsgStageObject object{};
  object.object = 4;
  object.direction[0] = inf;
  EXPECT_EQ(object.Handle(1), 1);
  // Made valid again so that the infinite position is the sole reason for the next refusal.
  object.direction[0] = 0.0f;
  object.position[2] = -inf;
  EXPECT_EQ(object.Handle(1), 1);
  EXPECT_TRUE(m_battle.stageMoves.empty());

  // One field is spoiled per round in a fresh message, NaN for even rounds and infinity for odd
  // ones, so each check has to hold by itself.
  for (u32 field = 0; field < 4; ++field) {
    CNetMsgOfficerState m{};
    m.officer = 3;
    // The kind has to be full, since a life record would be applied without looking at these
    // fields.
    m.record.kind = kNetOfficerFull;
    m.record.life = 120;
    m.record.target = kNetNoTarget;
    f32* values[] = {&m.record.position[0], &m.record.angle, &m.record.valueA, &m.record.valueB};
    *values[field] = field % 2 ? inf : nan;
    EXPECT_EQ(m.Handle(1), 1);
    EXPECT_TRUE(m_battle.remoteStates.empty()) << field;
  }
}

}  // namespace
