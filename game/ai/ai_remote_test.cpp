// The AI of an online battle: the other member's player command follows the
// state its member reports, and what the local AI decides is told to the
// other member, which decides no defeat of its own.
#include "game/ai/ai_remote.h"

#include <gtest/gtest.h>

#include <vector>

#include "game/ai/ai_command_update.h"
#include "game/ai/ai_test_support.h"
#include "game/battle/character.h"
#include "game/battle/character_state_bits.h"
#include "game/online/net_shared_state.h"

namespace {

struct Reports {
  std::vector<const CAiCommand*> defeats;
  std::vector<std::pair<const CAiCommand*, f32>> losses;
  std::vector<u32> drops;
  std::vector<std::pair<u32, i32>> effects;
  std::vector<std::pair<u32, i32>> projectiles;
};
Reports* g_reports = nullptr;

class AiOnlineTest : public test::AiTest {
 protected:
  void SetUp() override {
    AiTest::SetUp();
    g_reports = &reports;
    ResetNetSharedState(&g_NetSharedState);
    g_BattleGlobals.flags |= eBF_ONLINE;
    g_BattleGlobals.localPlayer = 0;
    ::test::FakeAiOnline().reportCommandDefeat = [](const CAiCommand* c, const CAiCommand*) { g_reports->defeats.push_back(c); };
    ::test::FakeAiOnline().reportLifeLoss = [](const CAiCommand* c, const CAiCommand*, f32 loss) {
      g_reports->losses.emplace_back(c, loss);
    };
    ::test::FakeAiOnline().reportItemDrop = [](const CTroop*, u32 kind, u32, const orgl::S_FLOAT_VECTOR4&) {
      g_reports->drops.push_back(kind);
      return true;
    };
    ::test::FakeAiOnline().reportItemEffect = [](u32 kind, i32 value) { g_reports->effects.emplace_back(kind, value); };
    ::test::FakeAiTroops().spawnForceProjectileSet = [](u32 force, i32 set) {
      g_reports->projectiles.emplace_back(force, set);
    };
  }
  void TearDown() override {
    ResetNetSharedState(&g_NetSharedState);
    g_reports = nullptr;
    AiTest::TearDown();
  }
  void Host(bool host) { record.onlineStatus = host ? u32{kNetStatusHost} : 0u; }
  // Player 2's command (the other member's) at the origin, its troop spawned.
  CAiCommand* RemotePlayer() {
    COfficer* o = Officer(1, 0);
    o->state |= eOS_PLAYER2;
    CTroop* t = Troop(1, o, 0, eTF_PLAYER2);
    CAiCommand* c = Spawn(t, 0);
    t->firstCommand = c;
    c->flags |= eACF_PLAYER2 | eACF_LEADER;
    return c;
  }
  // An enemy leader of a troop on side 1.
  CAiCommand* EnemyLeader(u32 index) {
    CTroop* t = Troop(index, Officer(index, 1), 2);
    CAiCommand* c = Spawn(t, 0);
    t->firstCommand = c;
    c->flags |= eACF_LEADER;
    return c;
  }

  Reports reports;
};

// The remote update's distances: a snap beyond 2,000 units; walking, the
// speed rises beyond 250; in action 11 within 75 the speed falls and the
// character turns at most 0.9424779 radians toward the remote facing (a
// quarter turn away here), where beyond it, close enough to stand, it
// turns at once.
TEST_F(AiOnlineTest, TheRemoteUpdateSnapsSpeedsUpOrTurnsByTheDistance) {
  constexpr f32 kQuarter = orgl::trig::kPi / 2.0f;
  const struct {
    f32 distance;
    u8 action;
    bool snapped;
    f32 speed;
    f32 heading;
  } cases[] = {
      {1999.0f, 9, false, 1.0f, 0.0f},  // not following: no dash snap either
      {2001.0f, 0, true, 1.0f, 0.0f},
      {249.0f, 0, false, 1.0f, 0.0f},
      {251.0f, 0, false, 251.0f / 250.0f, 0.0f},
      {74.0f, 11, false, 74.0f / 75.0f, kAiRemoteTurnStep},
      {76.0f, 11, false, 1.0f, kQuarter},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << c.distance << " units, action " << int{c.action});
    CAiCommand* command = RemotePlayer();
    CCharacter* ch = command->character;
    ch->m_position = ch->m_groundPosition = {0.0f, 0.0f, 0.0f, 1.0f};
    ch->m_facing = {0.0f, 0.0f, 1.0f, 0.0f};
    SetRemoteDestination(command, {c.distance, 0.0f, 0.0f, 1.0f});
    SetRemoteFacing(command, 1.0f, 0.0f);
    SetRemoteAction(command, c.action);
    if (c.action == 9) command->remote.flags &= ~kAiRemoteFollow;
    ReconcileRemoteCommand(command);
    EXPECT_EQ(command->remote.snaps, c.snapped ? 1u : 0u);
    if (c.snapped) {
      EXPECT_FLOAT_EQ(ch->m_position.x, c.distance) << "put there at once";
    } else {
      EXPECT_FLOAT_EQ(ch->m_stats.speedFactor, c.speed);
    }
    EXPECT_NEAR(std::atan2(ch->m_facing.x, ch->m_facing.z), c.heading, 1e-4f);
    ReleaseAiCommand(g_pAiCommandTable, command, 0, 1);
    g_pOfficerTable->Get(1)->firstTroop = nullptr;
  }
  // Walking, 750 units off snaps; with a mount the walking distances double.
  CAiCommand* command = RemotePlayer();
  SetRemoteDestination(command, {751.0f, 0.0f, 0.0f, 1.0f});
  ReconcileRemoteCommand(command);
  EXPECT_EQ(command->remote.snaps, 1u);
  // Steered: the input direction toward the destination, slow within 200.
  SetRemoteDestination(command, {751.0f + 150.0f, 0.0f, 0.0f, 1.0f});
  ReconcileRemoteCommand(command);
  EXPECT_TRUE(command->input.flags & SAiInputRecord::kDirectionValid);
  EXPECT_GT(command->input.direction.x, 0.99f);
  EXPECT_TRUE(command->input.flags & SAiInputRecord::kRun) << "within 200 units: slow";
}

// The mailbox: its own report names the destination and remote action, a
// named other command becomes the target, a cancel clears them, the special
// flag starts the special move; the order slots' projectile sets are
// launched from the player's force, each once.
TEST_F(AiOnlineTest, TheRemotePlayersCommandTakesTheMailboxAndTheOrderSlots) {
  CAiCommand* command = RemotePlayer();
  CAiCommand* enemy = EnemyLeader(5);
  const u32 own = g_pAiCommandTable->IndexOf(command), other = g_pAiCommandTable->IndexOf(enemy);
  NetSharedState& s = g_NetSharedState;
  s.mailboxState = kNetMailboxAction;
  s.mailboxAction = own | 1u << 24;
  s.mailboxPosition[0] = 300.0f;
  s.mailboxPosition[2] = 40.0f;
  s.mailboxSpecial = 1;
  s.orderSlots[0] = 14;
  s.orderSlots[1] = 15;
  g_pForceTable->playerForces[1] = g_pForceTable->Get(1);
  TakeRemoteMailbox(command);
  EXPECT_EQ(s.mailboxState, kNetMailboxEmpty);
  EXPECT_EQ(s.mailboxSpecial, 0u);
  EXPECT_FLOAT_EQ(command->work.destinationPoint.x, 300.0f);
  EXPECT_FLOAT_EQ(command->work.destinationPoint.z, 40.0f);
  EXPECT_TRUE(command->remote.flags & kAiRemoteFollow);
  EXPECT_EQ(command->remoteAction, 1u);
  EXPECT_TRUE(command->input.latched & kAiInputSpecial) << "the special move starts";
  EXPECT_EQ(reports.projectiles, (std::vector<std::pair<u32, i32>>{{1, 14}, {1, 15}}));
  for (u32 slot : s.orderSlots) EXPECT_EQ(slot, kNetOrderEmpty);
  TakeRemoteMailbox(command);
  EXPECT_EQ(reports.projectiles.size(), 2u) << "each set once";

  s.mailboxState = kNetMailboxAction;
  s.mailboxAction = other;
  TakeRemoteMailbox(command);
  EXPECT_EQ(command->work.target, enemy);
  s.mailboxState = kNetMailboxCancel;
  TakeRemoteMailbox(command);
  EXPECT_EQ(command->work.target, nullptr);
  EXPECT_FALSE(command->remote.flags & kAiRemoteFollow);
  EXPECT_EQ(command->remoteAction, 0u);
  // A position that is not a number is dropped.
  command->work.destinationPoint = {};
  s.mailboxState = kNetMailboxAction;
  s.mailboxAction = kNetOrderEmpty;
  s.mailboxPosition[0] = std::nanf("");
  TakeRemoteMailbox(command);
  EXPECT_FLOAT_EQ(command->work.destinationPoint.x, 0.0f);
}

// Online a defeat of its own is the host's to decide: the other member
// reports a leader's and keeps it at 1 life; a defeat the host relayed
// (mode 0) is carried out there.
TEST_F(AiOnlineTest, OnlyTheHostCarriesOutItsOwnDefeats) {
  const struct {
    bool host;
    u32 mode;
    bool carried;
  } cases[] = {{true, 1, true}, {false, 1, false}, {false, 0, true}};
  u32 index = 10;
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << "host " << c.host << ", mode " << c.mode);
    Host(c.host);
    reports.defeats.clear();
    CAiCommand* leader = EnemyLeader(index++);
    leader->character->m_stats.life = 0;
    EXPECT_EQ(CommitCommandDefeat(leader, nullptr, c.mode, 1), c.carried);
    EXPECT_EQ(leader->Has(eACF_LEAVING), c.carried);
    EXPECT_EQ(reports.defeats.size(), c.mode != 0 ? 1u : 0u) << "a leader's own defeat is reported";
    if (!c.carried) {
      EXPECT_EQ(leader->character->m_stats.life, 1);
    }
  }
}

// What a command's character lost goes to the other member while the
// battle is undecided: a leader's always, the local player's once its life
// is gone, the other member's player's never; an item effect of the local
// player's command is told, another member's not.
TEST_F(AiOnlineTest, LifeLossesAndItemEffectsAreReported) {
  CAiCommand* leader = EnemyLeader(5);
  CTroop* memberTroop = Troop(6, Officer(6, 1));
  CAiCommand* member = Spawn(memberTroop, 1);
  leader->lastLife = member->lastLife = 1000;
  leader->character->m_stats.life = 700;
  member->character->m_stats.life = 600;
  ASSERT_TRUE(CheckCommandCharacter(g_pAiCommandTable, leader));
  ASSERT_TRUE(CheckCommandCharacter(g_pAiCommandTable, member));
  ASSERT_EQ(reports.losses.size(), 1u);
  EXPECT_EQ(reports.losses[0].first, leader);
  EXPECT_FLOAT_EQ(reports.losses[0].second, 300.0f);
  EXPECT_EQ(leader->lastLife, 700u) << "the frame's life is the next one's last";
  ASSERT_TRUE(CheckCommandCharacter(g_pAiCommandTable, leader));
  EXPECT_EQ(reports.losses.size(), 1u) << "nothing lost, nothing told";
  g_BattleGlobals.result = 0;
  leader->character->m_stats.life = 650;
  ASSERT_TRUE(CheckCommandCharacter(g_pAiCommandTable, leader));
  EXPECT_EQ(reports.losses.size(), 1u) << "a decided battle tells nothing";
  g_BattleGlobals.result = kBattleResultUndecided;
  // The other member's player follows the life its member reports: telling
  // the loss back would charge that member twice.
  CAiCommand* other = RemotePlayer();
  other->lastLife = 500;
  other->character->m_stats.life = 0;
  ASSERT_TRUE(CheckCommandCharacter(g_pAiCommandTable, other));
  EXPECT_EQ(reports.losses.size(), 1u) << "the other member's player tells nothing";

  ItemEffect(3, 27, 0, 9);
  COfficer* o = Officer(2, 0);
  CTroop* t = Troop(2, o, 0, eTF_PLAYER1);
  CAiCommand* local = Spawn(t, 0);
  local->flags |= eACF_PLAYER1;
  ApplyItemEffect(local, 3, -1, true);
  EXPECT_EQ(reports.effects, (std::vector<std::pair<u32, i32>>{{9, 27}}));
  ApplyItemEffect(other, 3, -1, true);
  EXPECT_EQ(reports.effects.size(), 1u) << "the other member's item is its own to tell";
}

}  // namespace
