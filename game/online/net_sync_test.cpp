// The battle sync records: officer table, troop damage, force record,
// mailbox and the stage-object side test.
#include <cstring>

#include "game/online/net_fake_battle.h"
#include "game/online/net_shared_state.h"
#include "game/online/net_sync.h"
#include "game/online/net_test_support.h"

namespace {

using NetSyncTest = net_test::NetLayerTest;

// Slot 120 is dirtied beforehand because it lies past the 100 officers: the reset must overwrite
// the whole table, not just the part the battle fills. Slot 5 shows the opposite rule, with value
// A and the combo count surviving while the KO count is cleared.
TEST_F(NetSyncTest, OfficersPastTheCountGetTheDefaults) {
  net_test::FakeNetBattle battle;
  battle.officerCount = 100;
  // State 0 without player bits gives the life-only kind, and troop -1 leaves the life at 0.
  for (u32 i = 0; i < 100; ++i) battle.officers[i] = NetOfficerView{0, 0, -1};
  g_NetSync.officers[120].life = 99;
  g_NetSync.officers[120].kind = kNetOfficerFull;
  g_NetSync.officers[5].valueA = 3.5f;
  g_NetSync.officers[5].comboCount = 4;
  g_NetSync.officers[5].koCount = 9;
  ResetNetSyncRecords();
  for (u32 i = 100; i < kNetOfficerStateCount; ++i) {
    const OfficerStateRecord& r = g_NetSync.officers[i];
    EXPECT_EQ(r.kind, kNetOfficerNothing) << i;
    EXPECT_EQ(r.life, 0) << i;
    EXPECT_EQ(r.target, kNetNoTarget) << i;
    EXPECT_EQ(r.angle, 1.0f) << i;
  }
  const OfficerStateRecord& kept = g_NetSync.officers[5];
  EXPECT_EQ(kept.kind, kNetOfficerLifeOnly);
  EXPECT_EQ(kept.valueA, 3.5f);  // kept
  EXPECT_EQ(kept.comboCount, 4);
  EXPECT_EQ(kept.koCount, 0);
}

TEST_F(NetSyncTest, OfficerLifeComesFromTheCharacterOrTheTroop) {
  net_test::FakeNetBattle battle;
  // Both troops have strength 37, so the life tells which source was used: 370 is ten times the
  // strength, 812 comes from the character of command 5.
  battle.troops[1] = NetTroopView{kNetTroopAlive, 0, 37, false, 4};  // its command has no character
  battle.commands[4] = NetCommandView{0, 1, -1, false, 0, false, false, 0};
  battle.troops[2] = NetTroopView{kNetTroopAlive, 0, 37, false, 5};
  battle.commands[5] = NetCommandView{0, 2, -1, true, 812, false, false, 0};
  struct Case {
    NetOfficerView officer;
    u16 kind;
    u16 life;
  };
  // The first three rows each set a different player bit, and each alone must give the full kind.
  // The last two rows differ just in state, 2 against 3, which is the limit for sending life.
  const Case cases[] = {
      {{0x4, 0, 1}, kNetOfficerFull, 370},     // player officer, troop without a character
      {{0x2, 0, 2}, kNetOfficerFull, 812},     // with a character
      {{0x8, 0, -1}, kNetOfficerFull, 0},      // no troop
      {{0x0, 2, 2}, kNetOfficerLifeOnly, 812},
      {{0x0, 3, 2}, kNetOfficerNothing, 0},    // state above 2
  };
  for (const Case& c : cases) {
    OfficerStateRecord r{};
    FillOfficerStateRecord(&r, &c.officer);
    EXPECT_EQ(r.kind, c.kind);
    EXPECT_EQ(r.life, c.life);
  }
}

TEST_F(NetSyncTest, TroopDamageAccumulatesPerTroopUntilTheTableIsFull) {
  net_test::FakeNetBattle battle;
  ResetNetSyncRecords();
  battle.commands[1] = NetCommandView{kNetCommandRelayed, 30, -1, true, 0, false, false, 0};
  battle.commands[2] = NetCommandView{0, -1, 9, true, 0, false, false, 0};  // an attacker with officer 9
  battle.commands[3] = NetCommandView{kNetCommandRelayed | 0x2, 31, -1, true, 0, false, false, 0};  // a player's
  battle.commands[4] = NetCommandView{0, 32, -1, true, 0, false, false, 0};  // without bit 0x8
  // Command 1 is otherwise acceptable, as the later calls show, so these two are refused for their
  // damage alone.
  EXPECT_EQ(AccumulateTroopDamage(1, -1, 0.0f), 0u);
  EXPECT_EQ(AccumulateTroopDamage(1, -1, -3.0f), 0u);
  EXPECT_EQ(AccumulateTroopDamage(3, -1, 5.0f), 0u);
  EXPECT_EQ(AccumulateTroopDamage(4, -1, 5.0f), 0u);
  // The four refused calls must not have claimed an entry.
  EXPECT_EQ(g_NetSync.troopDamage[0].troop, kNetNoId);

  // The sum 2.5 + 4.0 + 1.0 is exact in binary floating point, so 7.5 can be compared with
  // EXPECT_EQ. The middle call names command 2, whose officer is 9; the calls around it pass -1.
  EXPECT_EQ(AccumulateTroopDamage(1, -1, 2.5f), 1u);
  EXPECT_EQ(AccumulateTroopDamage(1, 2, 4.0f), 1u);
  EXPECT_EQ(AccumulateTroopDamage(1, -1, 1.0f), 1u);
  const TroopDamageEntry& e = g_NetSync.troopDamage[0];
  EXPECT_EQ(e.troop, 30);
  EXPECT_EQ(e.damage, 7.5f);
  EXPECT_EQ(e.attacker, 9);  // kept when no attacker is given
  // Three hits on one troop share a single entry.
  EXPECT_EQ(g_NetSync.troopDamage[1].troop, kNetNoId);

  // Every entry is taken by troop 100, so troop 200 finds neither a match nor a free place and its
  // damage is not recorded.
  for (u32 i = 0; i < kNetTroopDamageCount; ++i) g_NetSync.troopDamage[i] = TroopDamageEntry{100, kNetNoId, 1.0f};
  battle.commands[6] = NetCommandView{kNetCommandRelayed, 200, -1, true, 0, false, false, 0};
  EXPECT_EQ(AccumulateTroopDamage(6, -1, 1.0f), 0u);
}

TEST_F(NetSyncTest, ForceRecordWithAndWithoutAForce) {
  ForceStateRecord r;
  // Filling the record with 0xEE first makes a field that the default path forgot show up as
  // non-zero.
  std::memset(&r, 0xEE, sizeof(r));
  FillForceStateRecord(&r, nullptr);
  EXPECT_EQ(r.word0, 0u);
  EXPECT_EQ(r.keys[0], 32u);
  EXPECT_EQ(r.keys[1], 32u);
  EXPECT_EQ(r.values[0] | r.values[1] | r.words[0] | r.words[1] | r.words[2] | r.linkedState, 0u);

  // Key 40 is copied as it is, but its value 11 is replaced by 0 because the key is not below 32.
  // The unit state has the tested bit set and the unit is present, so linkedState is 1.
  NetForceView force{{3, 40}, {9, 11}, {1, 2, 3}, true, 1ull << 56};
  FillForceStateRecord(&r, &force);
  EXPECT_EQ(r.keys[0], 3u);
  EXPECT_EQ(r.values[0], 9u);
  EXPECT_EQ(r.keys[1], 40u);
  EXPECT_EQ(r.values[1], 0u);  // a key of 32 or more has no value
  EXPECT_EQ(r.words[2], 3u);
  EXPECT_EQ(r.linkedState, 1u);
  // The state bit stays set; dropping the unit alone must bring linkedState to 0.
  force.hasLinkedUnit = false;
  FillForceStateRecord(&r, &force);
  EXPECT_EQ(r.linkedState, 0u);

  // The first slot holding the key answers.
  const NetForceView twice{{5, 5}, {1, 2}, {}, false, 0};
  EXPECT_EQ(LookupForceKey(twice, 5), 1u);
  EXPECT_EQ(LookupForceKey(twice, 6), 0u);

  // The same filling is now reached through the battle, with the result in the global record: slot
  // 1 holds key 2 and so value 8.
  net_test::FakeNetBattle battle;
  battle.hasForce = true;
  battle.force = NetForceView{{1, 2}, {7, 8}, {4, 5, 6}, false, 0};
  BuildForceStateRecord();
  EXPECT_EQ(g_NetSync.force.values[1], 8u);
  EXPECT_EQ(g_NetSync.force.words[0], 4u);
}

// One record of each type is dirtied, a local A and a received B, so both reset helpers and both
// kinds of copy are touched.
TEST_F(NetSyncTest, ResetEmptiesRecordsGuardAndOrderSlots) {
  g_NetSync.syncA = SyncRecordA{5, 1, 0, 0, {}, 3, {}};
  g_NetSync.syncBReceived = SyncRecordB{5, 1, {}, 3, 0};
  g_NetSync.specialSendGuard = 60;
  g_NetSharedState.orderSlots[2] = 4;
  ResetNetSyncRecords();
  EXPECT_EQ(g_NetSync.syncA.word0 | g_NetSync.syncA.received, 0u);
  EXPECT_EQ(g_NetSync.syncA.id, kNetNoId);
  EXPECT_EQ(g_NetSync.syncBReceived.id, kNetNoId);
  EXPECT_EQ(g_NetSync.specialSendGuard, 0);
  EXPECT_EQ(g_NetSharedState.orderSlots[2], kNetOrderEmpty);
  EXPECT_EQ(g_NetSync.force.keys[0], 32u);  // no battle: no force
  EXPECT_EQ(g_NetSync.officers[0].kind, kNetOfficerNothing);
}

TEST_F(NetSyncTest, MailboxTakesKeepsOrDropsAnAction) {
  // The calls go through the three outcomes in order: an empty box takes action 7, the same state
  // replaces it with 8, and a different state empties the box.
  SetRemoteActionTarget(kNetMailboxAction, 7, 1, 2, 3);
  EXPECT_EQ(g_NetSharedState.mailboxState, kNetMailboxAction);
  EXPECT_EQ(g_NetSharedState.mailboxAction, 7u);
  SetRemoteActionTarget(kNetMailboxAction, 8, 4, 5, 6);
  EXPECT_EQ(g_NetSharedState.mailboxAction, 8u);
  EXPECT_EQ(g_NetSharedState.mailboxPosition[2], 6.0f);
  SetRemoteActionTarget(kNetMailboxCancel, 9, 0, 0, 0);
  EXPECT_EQ(g_NetSharedState.mailboxState, kNetMailboxEmpty);
  // Action 9 was never stored; emptying changes the state and leaves the old action behind.
  EXPECT_EQ(g_NetSharedState.mailboxAction, 8u);
}

// Parts are listed as kind and side, objects as default kind, part count and parts. In sided, the
// kind 3 part is skipped and the other two agree on side 1. In mixed, the two parts disagree, so
// neither side matches.
TEST(NetStageObject, SideFollowsThePartsOfKinds1And2) {
  const NetStagePart sided[] = {{3, 1}, {1, 1}, {0, 1}};  // the last takes the default kind
  const NetStagePart mixed[] = {{1, 0}, {2, 1}};
  // With default kind 4 neither part counts, so their side 1 is ignored and the object falls to
  // side 0.
  const NetStagePart other[] = {{3, 1}, {0, 1}};
  struct Case {
    NetStageObjectView object;
    u32 side;
    u32 result;
  };
  // The last row asks for side 2, which is refused before the parts are looked at.
  const Case cases[] = {
      {{2, 0, nullptr}, 0, 1}, {{2, 0, nullptr}, 1, 0},  // no parts
      {{2, 3, sided}, 1, 1},   {{2, 3, sided}, 0, 0},
      {{0, 2, mixed}, 0, 0},   {{0, 2, mixed}, 1, 0},
      {{4, 2, other}, 0, 1},   {{4, 2, other}, 1, 0},  // no part of kind 1 or 2
      {{2, 3, sided}, 2, 0},
  };
  for (const Case& c : cases)
    EXPECT_EQ(StageObjectMatchesSide(c.object, c.side), c.result) << c.object.partCount << " side " << c.side;
}

}  // namespace
