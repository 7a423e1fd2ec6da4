// The online layer's battle over the real officer, troop, force and AI
// command tables: what it reads, and what received messages change there.
#include "game/session/adapters/online_battle.h"

#include <gtest/gtest.h>

#include "game/session/adapters/field_item_host.h"
#include "game/session/adapters/stage_world_test_support.h"
#include "game/ai/ai_remote.h"
#include "game/ai/ai_test_support.h"
#include "game/battle/character_state_bits.h"
#include "game/battle/field_items.h"
#include "game/battle/rules/officer_table.h"
#include "game/battle/rules/troop_table.h"
#include "game/battle/state/battle_state.h"
#include "game/battle/unit_manager.h"
#include "game/online/net_battle.h"
#include "game/online/net_message.h"
#include "game/online/net_receipts.h"
#include "game/online/net_shared_state.h"
#include "game/online/net_sync.h"
#include "game/online/net_alloc.h"
#include "game/online/net_senders.h"
#include "game/online/net_session.h"
#include "game/online/net_test_support.h"
#include "tools/fixtures/stage_objects.h"

namespace {

// Joins the AI test's officer, troop and command tables to the online adapter, so a message built
// in a test can be handled directly and its effect read back from the same records. The battle
// world is a member here and reached through a global, so a test that sets one of its pointers to
// a borrowed object clears it again before it ends.
class OnlineBattleTest : public test::AiTest {
 protected:
  // The base comes first because the tables must exist before the adapter is published over them.
  // The shared state is reset ahead of the handlers, so each test starts without the host flag and
  // sets it itself where it needs the host's behaviour.
  void SetUp() override {
    AiTest::SetUp();
    g_pBattleWorld = &world;
    g_pNetBattle = adapters::NetBattle();
    ResetNetSharedState(&g_NetSharedState);
    InstallNetReceiptHandlers();
  }
  // Undoes SetUp in reverse: handlers go first, then the globals, and the base's tables last, so
  // no handler or global is left pointing at a battle that is being taken down.
  void TearDown() override {
    RemoveNetReceiptHandlers();
    ResetNetSharedState(&g_NetSharedState);
    g_pNetBattle = nullptr;
    g_pBattleWorld = nullptr;
    AiTest::TearDown();
  }

  // Runs one troop damage message through its handler as if received and returns the handler's
  // result. That result is 1 even when the battle ignores the message, so a test has to look at
  // the troop or character to see whether anything changed.
  static i32 Damage(f32 damage, u16 troop) {
    CNetMsgTroopDamage m{};
    m.damage = damage;
    m.troop = troop;
    m.officer = 65535;
    m.side = 0;
    m.special = 0;
    return m.Handle(1);
  }
  // Troop `index` of a fresh officer, spawned with one command whose
  // character has `life`.
  CAiCommand* SpawnedTroop(u32 index, u32 side, i32 life, u64 commandFlags = 0) {
    // Officer and troop share one index, which lets a test use the same number for both tables and
    // in messages that name either.
    CTroop* t = Troop(index, Officer(index, side));
    CAiCommand* c = Spawn(t, 0);
    // The link from troop to command is set by hand, since the lookups from a troop to its
    // character go through firstCommand.
    t->firstCommand = c;
    c->flags |= commandFlags;
    c->character->m_stats.life = life;
    // The last seen life starts equal to the real life, so a later difference comes from the
    // message under test. It is kept in 16 bits, so `life` must not exceed 65535.
    c->lastLife = static_cast<u16>(life);
    return c;
  }
  // A troop of the officer table's own without characters, of `strength`.
  CTroop* PlainTroop(u32 index, u32 strength) {
    CTroop* t = Troop(index, Officer(index, 0));
    // Without the spawned flag, damage is taken from the troop's strength and not from a
    // character's life.
    t->flags &= ~u64{eTF_SPAWNED};
    t->leaderMaxLife = t->maxLifeSum = 100;
    // The leader's life and the sum are set together so that the two agree; tests that refill the
    // troop do the same.
    t->leaderLife = t->lifeSum = strength;
    return t;
  }

  CBattleWorld world;
};

TEST_F(OnlineBattleTest, WithoutABattleWorldNoRecordAnswers) {
  // A living troop is in the tables before the world is removed, so the refusals below come from
  // the missing world and not from empty tables.
  SpawnedTroop(4, 0, 500);
  g_BattleGlobals.playerCharacterIds[1] = 12;
  g_pBattleWorld = nullptr;
  INetBattle* b = adapters::NetBattle();
  NetTroopView troop{};
  NetOfficerView officer{};
  NetCommandView command{};
  EXPECT_EQ(b->GetOfficerCount(), 0u);
  EXPECT_FALSE(b->GetOfficer(4, &officer));
  EXPECT_FALSE(b->GetTroop(4, &troop));
  EXPECT_FALSE(b->GetAiCommand(0, &command));
  EXPECT_FALSE(b->DamageCommandCharacter(0, 10));
  EXPECT_FALSE(b->MirrorPairEvent(0));
  EXPECT_EQ(Damage(1000.0f, 4), 1);
  EXPECT_EQ(g_pTroopTable->Get(4)->firstCommand->character->m_stats.life, 500) << "ignored";
  EXPECT_EQ(b->GetPlayerPerson(1), 12u) << "the session's words answer outside a battle";
}

TEST_F(OnlineBattleTest, RecordsAreReadFromTheTables) {
  CAiCommand* c = SpawnedTroop(9, 1, 640, eACF_PLAYER2);
  g_pOfficerTable->Get(9)->state |= eOS_PLAYER2;
  // 30 differs from the character's life of 640, so the checks below tell apart the troop's
  // strength, read from leaderLife, and the command's life, read from the character.
  g_pTroopTable->Get(9)->leaderLife = 30;
  INetBattle* b = adapters::NetBattle();

  NetOfficerView officer{};
  ASSERT_TRUE(b->GetOfficer(9, &officer));
  EXPECT_TRUE(officer.flags & kNetOfficerPlayerMask);
  EXPECT_EQ(officer.troop, 9);
  EXPECT_FALSE(b->GetOfficer(10, &officer)) << "past the officer count";

  NetTroopView troop{};
  ASSERT_TRUE(b->GetTroop(9, &troop));
  EXPECT_EQ(troop.side, 1u);
  EXPECT_EQ(troop.strength, 30u);
  // The view names the command by its index in the command table, not by pointer, and that index
  // is what GetAiCommand and NextChainCommand take.
  EXPECT_EQ(troop.firstCommand, static_cast<i32>(g_pAiCommandTable->IndexOf(c)));
  EXPECT_FALSE(b->GetTroop(512, &troop));

  NetCommandView command{};
  ASSERT_TRUE(b->GetAiCommand(static_cast<u32>(troop.firstCommand), &command));
  EXPECT_EQ(command.troop, 9);
  EXPECT_EQ(command.officer, 9);
  EXPECT_TRUE(command.hasCharacter);
  EXPECT_EQ(command.life, 640u);
  EXPECT_EQ(command.flags & kNetCommandPlayerMask, 0x2u);
  // The troop has a single command, so its chain ends at once, and -1 marks the end.
  EXPECT_EQ(b->NextChainCommand(static_cast<u32>(troop.firstCommand)), -1);
}

TEST_F(OnlineBattleTest, ReceivedDamageOffTheHostNeverKillsAndLeavesATroopOne) {
  CAiCommand* c = SpawnedTroop(3, 0, 300);
  EXPECT_EQ(Damage(1000.0f, 3), 1);
  EXPECT_EQ(c->character->m_stats.life, 1);
  // The tally holds the life really taken, not the damage received: 300 - 1 = 299, although the
  // message carried 1000.
  EXPECT_EQ(c->character->m_damageTally, 299u);
  EXPECT_EQ(c->lastLife, 1u);
  EXPECT_FALSE(c->character->m_stateA & kCharaStateADefeated);

  CTroop* t = PlainTroop(7, 5);
  EXPECT_EQ(Damage(30.0f, 7), 1);
  // Damage to a troop without characters counts a tenth against its strength: 30 / 10 = 3, and 5 -
  // 3 = 2.
  EXPECT_EQ(t->leaderLife, 2u);
  t->leaderLife = t->lifeSum = 5;
  EXPECT_EQ(Damage(80.0f, 7), 1);
  // 80 / 10 = 8 is more than the 5 left, so the result is held at 1.
  EXPECT_EQ(t->leaderLife, 1u);
  EXPECT_FALSE(t->Has(eTF_LOST)) << "not defeated off the host";

  // On the host ten times the strength defeats it.
  g_NetSharedState.NetStatusFlags |= kNetStatusHost;
  t->leaderLife = t->lifeSum = 5;
  // 50 / 10 = 5 takes exactly the whole strength, so reaching zero is already enough for the
  // defeat.
  EXPECT_EQ(Damage(50.0f, 7), 1);
  EXPECT_TRUE(t->Has(eTF_LOST));
}

TEST_F(OnlineBattleTest, OfficerStateOnTheHostCountsKosAndTakesTheCommandState) {
  g_NetSharedState.NetStatusFlags |= kNetStatusHost;
  CAiCommand* c = SpawnedTroop(2, 1, 800, eACF_PLAYER2);
  COfficer* o = g_pOfficerTable->Get(2);
  o->state |= eOS_PLAYER2;
  // The received count is not simply copied. An officer at 250 that receives 370 ends at 300,
  // while one at 200 ends at 370. The side's tally must grow by the same step, 50 in the first
  // case and 170 in the second.
  struct Case {
    u32 own;
    u16 received;
    u32 want;
  };
  for (const Case& k : {Case{250, 370, 300}, Case{200, 370, 370}}) {
    o->koCount = k.own;
    // Cleared for each case, so the tally afterwards is this message's step alone.
    g_BattleGlobals.sideTally[1] = 0;
    CNetMsgOfficerState m{};
    m.officer = 2;
    m.record.kind = kNetOfficerFull;
    m.record.koCount = k.received;
    m.record.life = 700;
    // Far above the gauge's maximum on purpose, to show that a received value is limited before it
    // is stored.
    m.record.valueA = 5000.0f;
    m.record.byteA = 3;
    m.record.target = kNetNoTarget;
    EXPECT_EQ(m.Handle(1), 1);
    EXPECT_EQ(o->koCount, k.want) << k.own;
    EXPECT_EQ(g_BattleGlobals.sideTally[1], k.want - k.own) << "the side follows the officer";
  }
  // These checks can stand after the loop because both cases send the same life, gauge and action;
  // only the KO counts differ.
  EXPECT_EQ(c->remoteAction, 3u);
  EXPECT_EQ(c->character->m_stats.gauge1.value, c->character->m_stats.gauge1.max) << "clamped to its maximum";
  EXPECT_EQ(c->character->m_stats.life, 700);
  EXPECT_EQ(c->lastLife, 700u);
}

// The other member's officer state sets its command's place and facing: the
// remote update moves the character there, nothing puts it there at once.
TEST_F(OnlineBattleTest, OfficerStateGivesTheCommandItsPlaceAndFacingWithoutMovingTheCharacter) {
  CAiCommand* c = SpawnedTroop(2, 1, 800, eACF_PLAYER2);
  g_pOfficerTable->Get(2)->state |= eOS_PLAYER2;
  // Both positions start at the same spot, far from the reported one, so a character moved at once
  // would show in the check on x.
  c->character->m_position = c->character->m_groundPosition = {100.0f, 0.0f, 100.0f, 1.0f};
  CNetMsgOfficerState m{};
  m.officer = 2;
  m.record.kind = kNetOfficerFull;
  m.record.position[0] = 1500.0f;
  m.record.position[2] = -700.0f;
  // The sender takes the angle as atan2(z, x), so 0 turns back into cos 0 = 1 on x and sin 0 = 0
  // on z.
  m.record.angle = 0.0f;  // facing (1, 0, 0)
  // The sender writes the mount kind plus 1 and keeps 0 for not riding, so 4 means kind 3. The
  // command stores the number as received, without taking the 1 off.
  m.record.byteB = 4;
  m.record.target = kNetNoTarget;
  EXPECT_EQ(m.Handle(1), 1);
  EXPECT_EQ(c->character->m_position.x, 100.0f) << "not teleported";
  EXPECT_EQ(c->work.destinationPoint.x, 1500.0f);
  EXPECT_EQ(c->work.destinationPoint.z, -700.0f);
  EXPECT_TRUE(c->remote.flags & kAiRemoteFollow);
  EXPECT_TRUE(c->remote.flags & kAiRemoteFacing);
  EXPECT_FLOAT_EQ(c->remote.facing[0], 1.0f);
  EXPECT_EQ(c->remoteMounted, 4u);
  // Only x is bad, while z is a valid new value. That z keeps -700 shows the place is refused as a
  // whole and not per coordinate. The check uses z because a NaN compares unequal even to itself.
  m.record.position[0] = std::nanf("");
  m.record.position[2] = 9.0f;
  EXPECT_EQ(m.Handle(1), 1);
  EXPECT_EQ(c->work.destinationPoint.z, -700.0f) << "a place that is not a number is dropped";
}

// The pair-event mirror puts the other player's character at its command's
// place (where its member reported it) and gives it state bits 4 and 44
// and the request of reaction 280.
TEST_F(OnlineBattleTest, APairEventMirrorWarpsToTheCommandsPlaceWithItsReaction) {
  CAiCommand* c = SpawnedTroop(3, 0, 500, eACF_PLAYER2);
  CCharacter* player = c->character;
  player->m_position = player->m_groundPosition = {0.0f, 0.0f, 0.0f, 1.0f};
  world.m_playerCharacters[1] = player;
  // Stores the place on the command only. The character stays at the origin until the mirror call,
  // so the position checked afterwards comes from the warp.
  SetRemoteDestination(c, {800.0f, 0.0f, 600.0f, 1.0f});
  ASSERT_TRUE(adapters::NetBattle()->MirrorPairEvent(1));
  EXPECT_EQ(player->m_position.x, 800.0f);
  EXPECT_EQ(player->m_position.z, 600.0f);
  EXPECT_TRUE(player->m_stateB & kCharaStateBViewRequest44);
  EXPECT_TRUE(player->m_stateB & kCharaStateBRequest) << "bit 4 of the same word";
  EXPECT_EQ(player->m_requestedActionId, 280u);
  // The slot only borrowed the character, so it is emptied before the fixture is torn down.
  world.m_playerCharacters[1] = nullptr;
}

// A stage object the other member moved moves here (its parts keep no
// sides, so the side test lets it through); the host relays it; an id past
// the active data's table is ignored.
TEST_F(OnlineBattleTest, AMovedStageObjectMovesHereAndTheHostRelaysIt) {
  namespace fx = talv::fixtures;
  fx::ObjectSectionFixture f;
  f.placementList = fx::WritePlacementList({::test::StagePlacement(0, 1000, 0, 1000)}, 4);
  f.types = {::test::StageType(0, 1)};
  ::test::UseOneBoxModel(f);
  ::test::CStageWorldBattle battle(f);
  ASSERT_NE(battle.set, nullptr);
  CBattleMain* const saved = g_pBattleMain;
  // The stage battle is local to this test, so the global is pointed at it for the duration and
  // the saved value is put back at the end.
  g_pBattleMain = &battle.main;
  std::vector<u8> memory(1u << 18);
  // The allocator needs its memory before a connection can be allocated from it, and the
  // connection must be started with its channel open before a relayed message can be sent.
  ASSERT_TRUE(net_test::GiveNetAllocatorMemory(memory.data(), memory.size()));
  ASSERT_NE(AllocConnection(&g_NetSession), nullptr);
  StartConnection(&g_NetSession);
  (void)OpenChannelA(&g_NetSession);
  // Static because the capture callback is a lambda that captures nothing and can only reach a
  // variable of static storage. It therefore outlives the test and is cleared before use.
  static std::vector<std::vector<u8>> sent;
  sent.clear();
  SetNetSendCapture([](const u8* b, u32 n, void*) { sent.emplace_back(b, b + n); }, nullptr);
  g_BattleGlobals.flags |= eBF_ONLINE;
  // A counter other than 0 lets the check after the guest's pass show that the move itself clears
  // it.
  battle.set->SetObjectCounter(0, 5);
  for (bool host : {false, true}) {
    SCOPED_TRACE(host ? "host" : "guest");
    g_NetSharedState.NetStatusFlags = host ? u32{kNetStatusHost} : 0u;
    sent.clear();
    CNetMsgStageObject m{};
    m.object = 0;
    m.position[0] = 3000.0f;
    m.position[1] = 5.0f;
    // Each pass moves the object to its own z, so the host's pass cannot succeed on the place the
    // guest's pass left behind.
    m.position[2] = host ? 4000.0f : 3500.0f;
    m.direction[0] = 1.0f;
    EXPECT_EQ(m.Handle(1), 1);
    const StageObjectRecord* r = battle.set->GetObject(0)->Record();
    ASSERT_NE(r, nullptr);
    // Row 3 of the world matrix holds the translation: column 0 is x and column 2 is z.
    EXPECT_FLOAT_EQ(r->world.m[3][0], 3000.0f);
    EXPECT_FLOAT_EQ(r->world.m[3][2], m.position[2]);
    EXPECT_EQ(battle.set->GetObjectCounter(0), 0u);
    // A guest applies the move and sends nothing; the host applies it and sends exactly one
    // message.
    ASSERT_EQ(sent.size(), host ? 1u : 0u);
    if (host) {
      EXPECT_EQ(sent[0][0], 24) << "relayed as it came";
    }
  }
  CNetMsgStageObject far{};
  far.object = 7;
  EXPECT_EQ(far.Handle(1), 1);
  SetNetSendCapture(nullptr, nullptr);
  // The connection is released while the allocator still has its memory, and the session is then
  // reset so it keeps no pointer to it. Only after that can the memory be taken back.
  NetDelete(g_NetSession.connection);
  g_NetSession = CNetSession{};
  net_test::TakeNetAllocatorMemory();
  g_pBattleMain = saved;
}

TEST_F(OnlineBattleTest, KillsPairEventsTalliesAndForceStatesReachTheBattle) {
  INetBattle* b = adapters::NetBattle();
  CAiCommand* victim = SpawnedTroop(5, 0, 400);
  CAiCommand* attacker = SpawnedTroop(6, 1, 400);
  const u32 v = g_pAiCommandTable->IndexOf(victim);
  // The victim is given by its command index, the killer by 6, the number its troop and officer
  // share. The striker recorded on the victim shows that the number was resolved to the attacker's
  // character.
  ASSERT_TRUE(b->KillCommandCharacter(v, 6, false));
  EXPECT_TRUE(victim->character->m_stateA & kCharaStateADefeated);
  EXPECT_EQ(victim->character->m_lastStriker, attacker->character);
  EXPECT_TRUE(victim->remote.flags & 2u) << "counted by the other member";

  CCharacter* player = attacker->character;
  world.m_playerCharacters[1] = player;
  EXPECT_FALSE(b->MirrorPairEvent(0)) << "no character for player 0";
  ASSERT_TRUE(b->MirrorPairEvent(1));
  EXPECT_TRUE(player->m_stateB & kCharaStateBViewRequest44);
  EXPECT_TRUE(player->m_stateB & kCharaStateBRequest);
  EXPECT_EQ(player->m_requestedActionId, 280u);
  world.m_playerCharacters[1] = nullptr;

  EXPECT_TRUE(b->AddSideTally(1, 40));
  EXPECT_FALSE(b->AddSideTally(2, 40));
  EXPECT_EQ(g_BattleGlobals.sideGaugeCarry[1], 40u);
  // The host's gauge falls as often as it rises: the change is signed.
  EXPECT_TRUE(b->AddSideTally(1, static_cast<u32>(-55)));
  // The running sum is 40 - 55 - 5 = -20. The changes travel as unsigned words, and adding them
  // wraps around, so the stored word reads correctly once taken as signed.
  EXPECT_TRUE(b->AddSideTally(1, static_cast<u32>(-5)));
  EXPECT_EQ(static_cast<i32>(g_BattleGlobals.sideGaugeCarry[1]), -20);

  // The current player (0) has force 0: the state goes to force 1.
  g_BattleGlobals.localPlayer = 0;
  g_BattleGlobals.forceOfPlayer[0] = 1;
  // Player 0 holds force 1 here, so the other force is the one at index 0, and that is the record
  // the state must reach.
  CForce* other = g_pForceTable->Get(0);
  other->character = player;
  // Keys and values pair up by position: key 3 with value 7 fills area and counter of slot 0. The
  // last of the three counters lands in word84.
  const u32 keys[2] = {3, 32}, values[2] = {7, 0}, counters[3] = {1, 2, 3};
  ASSERT_TRUE(b->SetOtherForceState(keys, values, counters, true));
  EXPECT_EQ(other->slotAreas[0], 3u);
  EXPECT_EQ(other->slotCounters[0], 7u);
  EXPECT_EQ(other->word84, 3u);
  // The final `true` of the call shows up as bit 56 in the flags of the force's character, which
  // is why the force needs a character here.
  EXPECT_TRUE(player->m_stats.flags & (u64{1} << 56));
  other->character = nullptr;
}

// The partner collected a shared field item: this member's force takes
// the same effect, and this side's copy of the item (its tag and kind) goes.
TEST_F(OnlineBattleTest, APartnersItemIsTakenByTheLocalForceAndGoesHere) {
  CUnitManager units;
  ASSERT_TRUE(units.Init(0));
  CFieldItemField items;
  ASSERT_TRUE(items.Init(&units, adapters::FieldItemHost()));
  world.m_fieldItemField = &items;
  // Two items of the same kind that differ only in tag, so the check at the end shows that the tag
  // picks the one that goes.
  for (i32 tag : {8, 9}) ASSERT_TRUE(items.SpawnItem(6, {}, tag, 1));
  g_NetSharedState.localMemberIndex = 1;
  CNetMsgForceCommand m{};
  m.key = 8;
  m.command = 6;  // raises the first pick-up count
  m.argument = 1;
  // The message comes from member 0 while this side is member 1. The pick-up must count for force
  // 1 and leave force 0 untouched.
  EXPECT_EQ(m.Handle(0), 1);
  EXPECT_EQ(g_pForceTable->Get(1)->pickupCountA, 1u);
  EXPECT_EQ(g_pForceTable->Get(0)->pickupCountA, 0u);
  // The taken item stays in the unit list and is only marked collected, so the walk still finds
  // both.
  for (const CFieldItem* item = units.GetFieldItemHead(); item; item = item->next)
    EXPECT_EQ(item->collected, item->tag == 8 ? 1u : 0u) << item->tag;
  // The item field is a local of this test, so the world must let go of it before it goes out of
  // scope.
  world.m_fieldItemField = nullptr;
}

TEST_F(OnlineBattleTest, UnitRecordsRoundTripThroughThePlayerSlots) {
  INetBattle* b = adapters::NetBattle();
  NetUnitRecord unit{};
  unit.person = 69;
  unit.custom.bytes[CCharaLookRecord::kWeaponOwner] = 12;
  unit.weapon.weaponId = 40;
  ASSERT_TRUE(b->SetupUnitRecord(1, unit));
  EXPECT_EQ(b->GetPlayerPerson(1), 69u);
  // Starts zeroed, so the values compared below can only have come out of the player slot.
  NetUnitRecord back{};
  ASSERT_TRUE(b->GetUnitRecord(1, &back));
  EXPECT_EQ(back.person, 69u);
  EXPECT_EQ(back.weapon.weaponId, 40u);
  EXPECT_EQ(back.custom.bytes[CCharaLookRecord::kWeaponOwner], 12u);
  // 69 was accepted above and 70 is refused, so the person is checked before a record is taken
  // over.
  unit.person = 70;
  EXPECT_FALSE(b->SetupUnitRecord(1, unit)) << "no person";
  EXPECT_FALSE(b->SetupUnitRecord(4, unit));
}

}  // namespace
