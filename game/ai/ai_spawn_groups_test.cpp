#include "game/ai/ai_spawn_groups.h"

#include <cmath>
#include <cstring>
#include <vector>

#include "game/ai/ai_command_update.h"
#include "game/ai/ai_force.h"
#include "game/ai/ai_test_support.h"
#include "game/battle/character_state_bits.h"

namespace {


class AiSpawnGroupsTest : public ::test::AiTest {
 protected:
  void SetUp() override {
    AiTest::SetUp();
    ASSERT_TRUE(HasFatalFailure() == false);
    g_pOfficerTable->SetCount(20);
    ResetSpawnGroups(groups);
    // The troop table's spawn: one command for the troop's leader.
    ::test::FakeAiTroops().spawnTroop = [](CTroop* t, bool) {
      CAiCommand* c = TakeAiCommand(g_pAiCommandTable, t->flags, false);
      if (!c) return false;
      LinkCommand(c, nullptr);
      SetupCommandFlags(c, t, 0);
      CountCommandInUse(g_pAiCommandTable, c);
      t->flags |= eTF_SPAWNED;
      return true;
    };
  }
  u32 CommandsInUse() const {
    u32 n = 0;
    for (const CAiCommand& c : g_pAiCommandTable->commands) n += c.inUse ? 1 : 0;
    return n;
  }
  SSpawnGroup groups[kSpawnGroupCount];
};

TEST_F(AiSpawnGroupsTest, FifteenGroupsThenRefused) {
  for (i32 i = 0; i < static_cast<i32>(kSpawnGroupCount); ++i) {
    ASSERT_EQ(TakeSpawnGroup(groups, 600, 1000.0f * i + 50.0f, 2000.0f, 0.5f, 0), i);
    const SSpawnGroup& g = groups[i];
    ASSERT_NE(g.officer, nullptr);
    EXPECT_GE(g_pOfficerTable->IndexOf(g.officer), 20u);  // beyond the battle's officers
    ASSERT_NE(g.troop, nullptr);
    EXPECT_EQ(g.troop, g.officer->firstTroop);
    EXPECT_TRUE(g.troop->IsSpawned());
    EXPECT_EQ(g.command, g.troop->firstCommand);
    EXPECT_FLOAT_EQ(g.troop->liveX, 1000.0f * i + 50.0f);
    EXPECT_FLOAT_EQ(g.troop->heading, 0.5f);
    EXPECT_EQ(g.officer->rank, 4u);
  }
  EXPECT_EQ(TakeSpawnGroup(groups, 600, 0.0f, 0.0f, 0.0f, 0), -1);
  EXPECT_EQ(FindSpawnGroupByOfficer(groups, groups[3].officer), &groups[3]);
  EXPECT_EQ(FindSpawnGroupByTroop(groups, groups[4].troop), &groups[4]);
  EXPECT_EQ(FindSpawnGroupByCommand(groups, groups[5].command), &groups[5]);
  EXPECT_EQ(FindSpawnGroupByCommand(groups, nullptr), nullptr);
}

TEST_F(AiSpawnGroupsTest, BlockedPointAndRefusedSpawnLeaveNothingBehind) {
  ::test::FakeAiStage().isFineCellBlocked = [](f32 x, f32) { return x < 1000.0f; };
  EXPECT_EQ(TakeSpawnGroup(groups, 600, 500.0f, 500.0f, 0.0f, 0), -1);
  EXPECT_EQ(groups[0].officer, nullptr);

  const u32 troopsBefore = g_pTroopTable->m_inUseCount;
  ::test::FakeAiTroops().spawnTroop = [](CTroop*, bool) { return false; };
  EXPECT_EQ(TakeSpawnGroup(groups, 600, 5000.0f, 500.0f, 0.0f, 0), -1);
  EXPECT_EQ(groups[0].officer, nullptr);
  EXPECT_EQ(groups[0].troop, nullptr);
  EXPECT_EQ(g_pTroopTable->m_inUseCount, troopsBefore);
  EXPECT_FALSE(g_pOfficerTable->Get(20)->IsInUse());
}

TEST_F(AiSpawnGroupsTest, AWithdrawnGroupOfficerKeepsItsGroupUnspawned) {
  ASSERT_EQ(TakeSpawnGroup(groups, 600, 5000.0f, 500.0f, 0.0f, 0), 0);
  SSpawnGroup& g = groups[0];
  ReleaseAiCommand(g_pAiCommandTable, g.command, 0, 0);
  g.command = nullptr;
  g.troop->flags &= ~eTF_SPAWNED;
  g.officer->state |= eOS_WITHDRAWN;
  g.troop->flags |= eTF_WITHDRAWN;
  RespawnSpawnGroups(groups, false);
  EXPECT_NE(g.officer, nullptr) << "the group stays taken";
  EXPECT_FALSE(g.troop->IsSpawned());
  EXPECT_EQ(g.command, nullptr);
  EXPECT_EQ(CommandsInUse(), 0u);
}

TEST_F(AiSpawnGroupsTest, TheSpawnArgumentMakesTheCharacterAppear) {
  using SpawnFn = bool (*)(CTroop*, bool);
  static bool appeared = false;
  static SpawnFn inner = nullptr;
  inner = ::test::FakeAiTroops().spawnTroop;
  ::test::FakeAiTroops().spawnTroop = [](CTroop* t, bool appear) {
    appeared = appear;
    return inner(t, appear);
  };
  ASSERT_EQ(TakeSpawnGroup(groups, 600, 5000.0f, 500.0f, 0.0f, 1), 0);
  EXPECT_TRUE(appeared);
  ASSERT_EQ(TakeSpawnGroup(groups, 600, 7000.0f, 500.0f, 0.0f, 0), 1);
  EXPECT_FALSE(appeared);
}

TEST_F(AiSpawnGroupsTest, ReleaseFreesOfficerTroopAndCommand) {
  ASSERT_EQ(TakeSpawnGroup(groups, 600, 5000.0f, 500.0f, 0.0f, 0), 0);
  ASSERT_EQ(TakeSpawnGroup(groups, 600, 6000.0f, 500.0f, 0.0f, 0), 1);
  EXPECT_EQ(CommandsInUse(), 2u);
  COfficer* officer = groups[0].officer;
  CTroop* troop = groups[0].troop;
  // Without the troop table's despawn the group hands its command back itself.
  ReleaseSpawnGroupOfCommand(groups, groups[0].command);
  EXPECT_EQ(groups[0].officer, nullptr);
  EXPECT_FALSE(officer->IsInUse());
  EXPECT_FALSE(troop->IsInUse());
  EXPECT_EQ(CommandsInUse(), 1u);
  // A free group is taken again first.
  EXPECT_EQ(TakeSpawnGroup(groups, 600, 7000.0f, 500.0f, 0.0f, 0), 0);
  // An officer of the battle itself keeps its records.
  COfficer* placed = Officer(2, 0);
  groups[5].officer = placed;
  ReleaseSpawnGroup(&groups[5]);
  EXPECT_EQ(groups[5].officer, placed);
  EXPECT_TRUE(placed->IsInUse());
}

TEST_F(AiSpawnGroupsTest, SavedFormRoundTripsAndRejectsBadIndexes) {
  ASSERT_EQ(TakeSpawnGroup(groups, 600, 5000.0f, 500.0f, 0.0f, 0), 0);
  ASSERT_EQ(TakeSpawnGroup(groups, 600, 6000.0f, 500.0f, 0.0f, 0), 1);
  CCharacter* ch = characters.emplace_back(std::make_unique<CCharacter>()).get();
  groups[1].command->character = ch;
  ch->m_groundPosition = ch->m_position = {6100.0f, 40.0f, 700.0f, 1.0f};
  ch->m_facing = ch->m_actionFacing = {1.0f, 0.0f, 0.0f, 0.0f};

  u8 image[kSpawnGroupImageSize];
  std::memset(image, 0xAB, sizeof image);
  ASSERT_EQ(SaveSpawnGroups(groups, image, sizeof image), image + sizeof image);
  EXPECT_EQ(SaveSpawnGroups(groups, image, sizeof image - 1), nullptr);
  i32 free = 0;
  std::memcpy(&free, image + 2 * kSpawnGroupRecordSize, 4);
  EXPECT_EQ(free, -1);

  SSpawnGroup loaded[kSpawnGroupCount];
  ASSERT_EQ(LoadSpawnGroups(loaded, image, sizeof image), image + sizeof image);
  EXPECT_EQ(loaded[0].officer, groups[0].officer);
  EXPECT_EQ(loaded[1].troop, groups[1].troop);
  EXPECT_EQ(loaded[1].command, nullptr);
  EXPECT_FLOAT_EQ(loaded[1].savedPosition[0], 6100.0f);
  EXPECT_FLOAT_EQ(loaded[1].savedPosition[2], 700.0f);
  EXPECT_NEAR(loaded[1].savedFacing, orgl::trig::kPi / 2.0f, 1e-5f);
  EXPECT_EQ(loaded[2].officer, nullptr);

  // An index past its table, or below -1, refuses the whole image.
  for (i32 bad : {144, 512, -2}) {
    u8 broken[kSpawnGroupImageSize];
    std::memcpy(broken, image, sizeof broken);
    std::memcpy(broken + 3 * kSpawnGroupRecordSize + (bad == 512 ? 4 : 0), &bad, 4);
    SSpawnGroup kept[kSpawnGroupCount];
    kept[0].officer = groups[0].officer;
    EXPECT_EQ(LoadSpawnGroups(kept, broken, sizeof broken), nullptr) << bad;
    EXPECT_EQ(kept[0].officer, groups[0].officer);
  }
  EXPECT_EQ(LoadSpawnGroups(loaded, image, sizeof image - 1), nullptr);

  // Two groups on one troop (or officer) would release each other's characters.
  for (u32 offset : {0u, 4u}) {
    u8 shared[kSpawnGroupImageSize];
    std::memcpy(shared, image, sizeof shared);
    std::memcpy(shared + kSpawnGroupRecordSize + offset, shared + offset, 4);
    EXPECT_EQ(LoadSpawnGroups(loaded, shared, sizeof shared), nullptr) << offset;
  }
  // A placement that is not a number reads as the origin facing 0.
  u8 nan[kSpawnGroupImageSize];
  std::memcpy(nan, image, sizeof nan);
  const u32 quietNan = 0x7FC00000u;
  std::memcpy(nan + kSpawnGroupRecordSize + 20, &quietNan, 4);
  std::memcpy(nan + kSpawnGroupRecordSize + 32, &quietNan, 4);
  ASSERT_NE(LoadSpawnGroups(loaded, nan, sizeof nan), nullptr);
  EXPECT_EQ(loaded[1].savedPosition[0], 0.0f);
  EXPECT_EQ(loaded[1].savedPosition[3], 1.0f);
  EXPECT_EQ(loaded[1].savedFacing, 0.0f);
}

TEST_F(AiSpawnGroupsTest, RespawnPutsCharactersBackAndStopsAtTheFirstRefusal) {
  ASSERT_EQ(TakeSpawnGroup(groups, 600, 5000.0f, 500.0f, 0.0f, 0), 0);
  ASSERT_EQ(TakeSpawnGroup(groups, 600, 6000.0f, 500.0f, 0.0f, 0), 1);
  for (SSpawnGroup& g : groups) {
    if (!g.officer) continue;
    ReleaseAiCommand(g_pAiCommandTable, g.command, 0, 0);
    g.troop->firstCommand = nullptr;
    g.troop->flags &= ~eTF_SPAWNED;
    g.command = nullptr;
  }
  groups[0].savedPosition[0] = groups[1].savedPosition[0] = 1234.0f;
  // The spawn also gives the command a character so the restore can place it.
  ::test::FakeAiTroops().spawnTroop = [](CTroop* t, bool) {
    CAiCommand* c = TakeAiCommand(g_pAiCommandTable, t->flags, false);
    if (!c) return false;
    LinkCommand(c, nullptr);
    SetupCommandFlags(c, t, 0);
    CountCommandInUse(g_pAiCommandTable, c);
    static CCharacter s_character;
    c->character = &s_character;
    t->flags |= eTF_SPAWNED;
    return true;
  };
  RespawnSpawnGroups(groups, true);
  ASSERT_NE(groups[0].command, nullptr);
  EXPECT_FLOAT_EQ(groups[0].command->character->m_groundPosition.x, 1234.0f);
  EXPECT_TRUE(groups[1].troop->IsSpawned());
  for (SSpawnGroup& g : groups)
    if (g.command) g.command->character = nullptr;

  // A refused spawn releases its group and ends the pass.
  for (SSpawnGroup& g : groups) {
    if (!g.officer) continue;
    ReleaseAiCommand(g_pAiCommandTable, g.command, 0, 0);
    g.troop->firstCommand = nullptr;
    g.troop->flags &= ~eTF_SPAWNED;
    g.command = nullptr;
  }
  ::test::FakeAiTroops().spawnTroop = [](CTroop*, bool) { return false; };
  RespawnSpawnGroups(groups, false);
  EXPECT_EQ(groups[0].officer, nullptr);
  EXPECT_NE(groups[1].officer, nullptr);
}


TEST_F(AiSpawnGroupsTest, AWarpMovesThePresentGroupWithItsCharacter) {
  ASSERT_EQ(TakeSpawnGroupAt(groups, 600, orgl::S_FLOAT_VECTOR4{5000.0f, 0.0f, 500.0f, 1.0f}, 0.0f, 0), 0);
  SSpawnGroup& g = groups[0];
  CCharacter* ch = characters.emplace_back(std::make_unique<CCharacter>()).get();
  g.command->character = ch;
  ch->m_groundPosition = {5000.0f, 0.0f, 500.0f, 1.0f};
  ch->m_position = {5000.0f, 30.0f, 500.0f, 1.0f};  // the body 30 above its ground point

  WarpSpawnGroup(&g, 8000.0f, 3000.0f, 1.0f);
  EXPECT_FLOAT_EQ(ch->m_groundPosition.x, 8000.0f);
  EXPECT_FLOAT_EQ(ch->m_groundPosition.z, 3000.0f);
  EXPECT_FLOAT_EQ(ch->m_position.x, 8000.0f);
  EXPECT_FLOAT_EQ(ch->m_position.y - ch->m_groundPosition.y, 30.0f) << "the offset is kept";
  EXPECT_NEAR(std::atan2(ch->m_facing.x, ch->m_facing.z), 1.0f, 1e-5f);
  EXPECT_FLOAT_EQ(g.troop->liveX, 8000.0f);
  EXPECT_FLOAT_EQ(g.troop->liveZ, 3000.0f);
  EXPECT_FLOAT_EQ(g.troop->heading, 1.0f);
  f32 at[2];
  ASSERT_TRUE(GetSpawnGroupPosition(&g, at));
  EXPECT_FLOAT_EQ(at[0], 8000.0f);
  EXPECT_FLOAT_EQ(at[1], 3000.0f);

  // A mount carrying its rider with an action pending is busy.
  ch->m_stateA |= kCharaStateATakesMountHits;
  ch->m_requestedActionId = 85;
  EXPECT_FALSE(GetSpawnGroupPosition(&g, at));

  // A withdrawn or hidden group officer stays where it is.
  for (u64 bit : {u64{eOS_WITHDRAWN}, u64{eOS_HIDDEN}}) {
    g.officer->state |= bit;
    WarpSpawnGroup(&g, 12000.0f, 9000.0f, 0.0f);
    EXPECT_FLOAT_EQ(g.troop->liveX, 8000.0f);
    EXPECT_FLOAT_EQ(ch->m_groundPosition.x, 8000.0f);
    g.officer->state &= ~bit;
  }
  WarpSpawnGroup(nullptr, 0.0f, 0.0f, 0.0f);
}

TEST_F(AiSpawnGroupsTest, APlayersMountComesFromTheGroupsAndGoesBackWithItsRider) {
  g_pSpawnGroups = groups;
  // Each group's spawn gives its command a character, a mount unless told.
  static std::vector<std::unique_ptr<CCharacter>>* s_pool;
  static bool s_mounts;
  s_pool = &characters;
  s_mounts = true;
  ::test::FakeAiTroops().spawnTroop = [](CTroop* t, bool) {
    CAiCommand* c = TakeAiCommand(g_pAiCommandTable, t->flags, false);
    if (!c) return false;
    LinkCommand(c, nullptr);
    SetupCommandFlags(c, t, 0);
    CountCommandInUse(g_pAiCommandTable, c);
    CCharacter* m = s_pool->emplace_back(std::make_unique<CCharacter>()).get();
    if (s_mounts) m->m_kindFlags |= kCharaKindSpecial;
    c->character = m;
    m->m_stats.aiCommand = c;
    t->flags |= eTF_SPAWNED;
    return true;
  };
  CForce* force = g_pForceTable->Get(0);
  force->mount = 3;
  CTroop troop;
  troop.force = 0;
  auto makeRider = [&] {
    CAiCommand* rider = TakeAiCommand(g_pAiCommandTable, 0, false);
    LinkCommand(rider, nullptr);
    CountCommandInUse(g_pAiCommandTable, rider);
    rider->troop = &troop;
    rider->flags |= eACF_PLAYER1;
    CCharacter* c = characters.emplace_back(std::make_unique<CCharacter>()).get();
    rider->character = c;
    c->m_stats.aiCommand = rider;
    c->m_groundPosition = c->m_position = {3000.0f, 0.0f, 4000.0f, 1.0f};
    return rider;
  };

  CAiCommand* rider = makeRider();
  CCharacter* rc = rider->character;
  ASSERT_TRUE(SpawnMount(rider, 0));
  SSpawnGroup& g = groups[0];
  ASSERT_NE(g.command, nullptr);
  EXPECT_TRUE(rc->m_stateA & kCharaStateAMounted);
  EXPECT_EQ(rc->m_shot.mount, g.command->character);
  EXPECT_FLOAT_EQ(g.troop->liveX, 3000.0f);
  EXPECT_FALSE(SpawnMount(rider, 0)) << "a rider takes no second mount";
  EXPECT_EQ(groups[1].officer, nullptr);
  // The mount's command links to its rider's: a player's mount takes the
  // rider's roster mount.
  CAiCommand* mountCommand = g.command;
  EXPECT_EQ(GetLinkedCharacter(mountCommand), rc);
  EXPECT_EQ(mountCommand->rosterMount, 1u);
  rider->serial += 1;  // the rider's slot in use for another unit
  EXPECT_EQ(GetLinkedCharacter(mountCommand), nullptr);
  rider->serial -= 1;

  // The rider's release gives the mount's group back; its force forgets it.
  force->spawnGroup = &g;
  ReleaseAiCommand(g_pAiCommandTable, rider, 0, 0);
  EXPECT_EQ(g.officer, nullptr);
  EXPECT_EQ(force->spawnGroup, nullptr);
  EXPECT_FALSE(rc->m_stateA & kCharaStateAMounted);
  EXPECT_EQ(CommandsInUse(), 0u);
  EXPECT_EQ(mountCommand->linked, nullptr);
  EXPECT_EQ(mountCommand->rosterMount, 0u);

  // No mount entry, or a group whose character is no mount: nothing stays taken.
  rider = makeRider();
  force->mount = kForceMountNone;
  EXPECT_FALSE(SpawnMount(rider, 0));
  force->mount = 3;
  s_mounts = false;
  EXPECT_FALSE(SpawnMount(rider, 0));
  EXPECT_EQ(groups[0].officer, nullptr);
  EXPECT_FALSE(rider->character->m_stateA & kCharaStateAMounted);

  // A unit type whose persons ride (unit-type flag 0x200 or 0x20000) takes
  // person 1505's mount; other computer units take none.
  s_mounts = true;
  for (u64 unitType : {u64{0x200}, u64{0x20000}, u64{0x4000}}) {
    CAiCommand* unit = makeRider();
    unit->flags = (unit->flags & ~u64{eACF_PLAYER1}) | unitType;
    const bool rides = unitType != 0x4000;
    EXPECT_EQ(SpawnMount(unit, 0), rides) << unitType;
    if (rides) {
      ASSERT_NE(groups[0].troop, nullptr);
      EXPECT_EQ(groups[0].troop->person, 1505u);
    }
    ReleaseAiCommand(g_pAiCommandTable, unit, 0, 0);
    EXPECT_EQ(groups[0].officer, nullptr) << unitType;
  }
  g_pSpawnGroups = nullptr;
}

TEST_F(AiSpawnGroupsTest, ARelocatedPlayerJoinsACompanionGroupThatFollowsItsLeader) {
  g_pSpawnGroups = groups;
  CForce* force = g_pForceTable->Get(0);
  CAiCommand* leader = TakeAiCommand(g_pAiCommandTable, 0, false);
  CountCommandInUse(g_pAiCommandTable, leader);
  force->leaderCommand = leader;
  const f32 at[4] = {9000.0f, 0.0f, 2000.0f, 1.0f};
  JoinSpawnGroup(force, at);
  SSpawnGroup& g = groups[0];
  ASSERT_NE(g.command, nullptr);
  EXPECT_EQ(force->spawnGroup, &g);
  EXPECT_TRUE(g.flags & kSpawnGroupHeldByForce);
  EXPECT_TRUE(g.command->Has(ai_bits::kFollowing));
  EXPECT_EQ(g.command->work.target, leader);
  EXPECT_FLOAT_EQ(g.troop->liveX, 9000.0f);

  // The leader's own warp keeps its facing and plans the route again.
  CCharacter* c = characters.emplace_back(std::make_unique<CCharacter>()).get();
  force->character = c;
  c->m_facing = {0.0f, 0.0f, -1.0f, 0.0f};
  WarpForceLeaderCharacter(force, at);
  EXPECT_FLOAT_EQ(c->m_groundPosition.x, 9000.0f);
  EXPECT_FLOAT_EQ(c->m_previousPosition.z, c->m_position.z);
  EXPECT_NEAR(c->m_facing.z, -1.0f, 1e-5f);
  EXPECT_TRUE(leader->Has(ai_bits::kReplan));
  g_pSpawnGroups = nullptr;
}

// The groups' own persons: mounts, whose troops and commands are kind A.
constexpr u32 kMount = 1480;

// A group's command that goes without the group's release (its character
// fell, its troop was despawned) gives the group up. The group forgets the
// command at once, so a slot taken again is never mistaken for it, and the
// next sweep (the commands' frame) frees its officer and troop.
TEST_F(AiSpawnGroupsTest, ACommandThatGoesByItselfGivesItsGroupUpAtTheNextSweep) {
  g_pSpawnGroups = groups;
  ASSERT_EQ(TakeSpawnGroup(groups, kMount, 5000.0f, 500.0f, 0.0f, 0), 0);
  SSpawnGroup& g = groups[0];
  COfficer* officer = g.officer;
  CTroop* troop = g.troop;
  CAiCommand* command = g.command;
  ASSERT_TRUE(command && command->Has(eACF_KIND_A));
  // Player 1's force rode it.
  CForce* force = g_pForceTable->Get(0);
  force->spawnGroup = &g;
  force->riddenGroup = 0;

  // The command's character is gone: the frame releases the command.
  command->character = nullptr;
  UpdateAiCommand(g_pAiCommandTable, command, 1.0f);
  EXPECT_FALSE(command->inUse);
  EXPECT_EQ(g.command, nullptr) << "the group forgets the released slot at once";
  EXPECT_EQ(g.officer, officer) << "released only by the sweep";
  EXPECT_EQ(FindSpawnGroupByCommand(groups, command), nullptr);

  UpdateAiCommands(g_pAiCommandTable, 1.0f);
  EXPECT_EQ(g.officer, nullptr);
  EXPECT_EQ(g.flags, 0u);
  EXPECT_FALSE(officer->IsInUse());
  EXPECT_FALSE(troop->IsInUse());
  EXPECT_EQ(CommandsInUse(), 0u);
  EXPECT_EQ(force->spawnGroup, nullptr) << "the force lets go of the released group";
  EXPECT_EQ(force->riddenGroup, -1);

  // The group's own release lets its command go without giving anything up
  // twice: no group is left to a later sweep, and the others stay.
  ASSERT_EQ(TakeSpawnGroup(groups, kMount, 5000.0f, 500.0f, 0.0f, 0), 0);
  ASSERT_EQ(TakeSpawnGroup(groups, kMount, 6000.0f, 500.0f, 0.0f, 0), 1);
  ReleaseSpawnGroupOfCommand(groups, groups[1].command);
  EXPECT_NE(groups[0].command, nullptr);
  EXPECT_EQ(groups[1].officer, nullptr);
  for (const SSpawnGroup& each : groups) EXPECT_EQ(each.flags & kSpawnGroupReleasePending, 0u);
  EXPECT_EQ(CommandsInUse(), 1u);
  g_pSpawnGroups = nullptr;
}

// A group given up whose officer went another way meanwhile (released, or
// taken again by a new group) has only its record cleared.
TEST_F(AiSpawnGroupsTest, TheSweepLeavesOfficersThatAreNoLongerTheGroups) {
  g_pSpawnGroups = groups;
  ASSERT_EQ(TakeSpawnGroup(groups, kMount, 5000.0f, 500.0f, 0.0f, 0), 0);
  ASSERT_EQ(TakeSpawnGroup(groups, kMount, 6000.0f, 500.0f, 0.0f, 0), 1);
  COfficer* first = groups[0].officer;
  COfficer* second = groups[1].officer;
  ReleaseAiCommand(g_pAiCommandTable, groups[0].command, 0, 0);
  ReleaseAiCommand(g_pAiCommandTable, groups[1].command, 0, 0);
  ASSERT_TRUE(groups[0].flags & kSpawnGroupReleasePending);
  ASSERT_TRUE(groups[1].flags & kSpawnGroupReleasePending);

  // The first officer was released elsewhere; the second's record was taken
  // by a new group in slot 2.
  ClearOfficerLinks(g_pTroopTable, first);
  first->state = 0;
  CTroop* secondTroop = groups[1].troop;
  groups[2].officer = second;
  groups[2].troop = secondTroop;

  ReleasePendingSpawnGroups(groups);
  EXPECT_EQ(groups[0].officer, nullptr);
  EXPECT_EQ(groups[1].officer, nullptr);
  EXPECT_EQ(groups[2].officer, second);
  EXPECT_TRUE(second->IsInUse()) << "the new group keeps its officer";
  EXPECT_TRUE(secondTroop->IsInUse());
  g_pSpawnGroups = nullptr;
}

// A group given up is not brought back: neither by a respawn pass nor by a
// restore, which reads its records afresh.
TEST_F(AiSpawnGroupsTest, AGroupGivenUpStaysDown) {
  g_pSpawnGroups = groups;
  ASSERT_EQ(TakeSpawnGroup(groups, kMount, 5000.0f, 500.0f, 0.0f, 0), 0);
  u8 image[kSpawnGroupImageSize];
  ASSERT_NE(SaveSpawnGroups(groups, image, sizeof image), nullptr);
  CTroop* troop = groups[0].troop;
  ReleaseAiCommand(g_pAiCommandTable, groups[0].command, 0, 0);
  troop->flags &= ~eTF_SPAWNED;
  RespawnSpawnGroups(groups, false);
  EXPECT_EQ(groups[0].officer, nullptr);
  EXPECT_EQ(CommandsInUse(), 0u);

  // A restore over a group given up: the loaded record is a live group again.
  ASSERT_EQ(TakeSpawnGroup(groups, kMount, 5000.0f, 500.0f, 0.0f, 0), 0);
  ASSERT_NE(SaveSpawnGroups(groups, image, sizeof image), nullptr);
  ReleaseAiCommand(g_pAiCommandTable, groups[0].command, 0, 0);
  ASSERT_NE(LoadSpawnGroups(groups, image, sizeof image), nullptr);
  EXPECT_EQ(groups[0].flags & kSpawnGroupReleasePending, 0u);
  g_pSpawnGroups = nullptr;
}

}  // namespace
