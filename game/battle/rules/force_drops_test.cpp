// A force's drops: skill drops by rarity class, the field's skill and
// materials, boxes of the exploration and story fields, objective weapons
// and the projectiles launched for a force.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "engine/core/maths.h"
#include "game/battle/battle_param_tables.h"
#include "game/battle/battle_services.h"
#include "game/battle/character.h"
#include "game/battle/character_state_bits.h"
#include "game/battle/rules/battle_event_system.h"
#include "game/battle/rules/battle_event_test_support.h"
#include "game/battle/rules/battle_hud_state.h"
#include "game/battle/rules/battle_text_test_support.h"
#include "game/battle/rules/force_pickups.h"
#include "game/battle/rules/rules_test_support.h"
#include "game/battle/shot_param.h"
#include "game/battle/shot_services_fakes.h"
#include "game/data/chara_rules.h"
#include "game/data/game_flags.h"
#include "game/data/item_data.h"
#include "game/data/progress_data.h"
#include "game/data/roster_data.h"
#include "game/battle/rules/battle_event_slots_test_support.h"

namespace {

// Checks the drop rules by calling them directly and reading back the force table, the roster, the
// HUD state and what the fakes recorded. The fixture builds small item and parameter files in
// memory and points the service fakes at one shared world of inputs and recordings. A test first
// patches those files, then calls LoadData, then sets the drop row or field record and rolls.
// Random results are pinned either by seeding the shared random state or by leaving a single
// possible outcome; elsewhere the checks accept the whole range a draw can give.
constexpr u32 kItemFile = 7485;

// Inputs that the fakes hand to the rules, followed by what the rules sent out. In the drop row,
// bytes 0-4 are the weights of the classes, the bytes from 5 on are the gains picked by a roll's
// extra value (extra 2 reads byte 7, a gain of 3), and byte 10 is the level cap.
struct DropWorld {
  u8 row[12] = {0, 50, 50, 0, 0, 1, 2, 3, 4, 5, 20, 0};
  u8 field[20] = {};
  i32 goalRow = -1;
  // One entry per pushed event. For event 42, a is the item, b the box and c the count; for event
  // 53, a is the item.
  std::vector<std::vector<u32>> fieldEvents;  // kind, a, b, c
  std::vector<u32> sounds;
  std::vector<u32> boxBits;
  std::vector<std::pair<u32, u32>> itemCounts;
  u32 boxNotes = 0;
};
// The fakes are lambdas without captures, so they reach the running test's world through this
// pointer. It is valid only between SetUp and TearDown.
DropWorld* g_drops = nullptr;

// A seed whose next draw below n is `want`.
u32 SeedForDraw(u32 n, u32 want) {
  // Tries seeds upwards through one step of the generator, in wrapping 32-bit arithmetic. For n =
  // 10, seeds 0, 1, 2 and 3 draw 0, 8, 6 and 5, so a wanted 5 returns 3. A want of n or more would
  // never be met and the loop would not end.
  for (u32 seed = 0;; ++seed)
    if (((seed * 1103515245u + 12345u) >> 16) % n == want) return seed;
}

// Fixture for the drop rules: fifty skills with known classes and starting levels, one force with
// index 0 and an empty force table. Both live in the fixture, so a test that publishes their
// addresses in globals relies on TearDown.
class ForceDrops : public ::test::RulesTest {
 protected:
  void SetUp() override {
    RulesTest::SetUp();
    g_drops = &world;
    SBattleRulesServices& s = g_BattleRulesServices;
    // Set after the base SetUp, so these fakes are the ones in place when the test body runs.
    chapterFake.dropRow = [](u32) -> const u8* { return g_drops->row; };
    chapterFake.currentFieldRecord = [] { return static_cast<const u8*>(g_drops->field); };
    chapterFake.currentFieldGoalRow = [] { return g_drops->goalRow; };
    test::FieldEventsFake(s).pushFieldEvent = [](u32 kind, const u32 v[9]) { g_drops->fieldEvents.push_back({kind, v[0], v[1], v[2]}); };
    soundFake.playSoundEffect = [](u32 id, i32) { g_drops->sounds.push_back(id); };
    chapterFake.setFieldBoxBit = [](u32 box) { g_drops->boxBits.push_back(box); };
    frameFake.noteBoxOpened = [] { ++g_drops->boxNotes; };
    frameFake.showItemCount = [](u32 item, u32 n) { g_drops->itemCounts.emplace_back(item, n); };
    std::vector<u8>& items = env.source.Get(kItemFile);
    // Grown only when too short, so that the writes below stay inside the buffer and a larger file
    // keeps its size.
    if (items.size() < 12100 + 18 * 4) items.resize(12100 + 18 * 4);
    // Skills 0-9 of class 0, 10-19 class 1, 20-29 class 2, the rest class 3;
    // skill j starts at level j % 5 + 1.
    for (u32 j = 0; j < 50; ++j) {
      items[CItemTable::kEquipItemOffset + 8 * j] = static_cast<u8>(std::min<u32>(j / 10, 3));
      items[CItemTable::kEquipItemOffset + 8 * j + 1] = static_cast<u8>(j % 5 + 1);
    }
    // Parameter 83 is the counter growth for one point of gain: with 1000 here, a gain of 3 adds
    // 3000.
    std::vector<u8>& params = env.source.Get(kParamFile);
    if (params.size() < 120 * 4) params.resize(120 * 4);
    ::PutField<u32>(params, 83 * 4, 1000);
    g_RosterData.Reset();
    // Mode 3 is the default for these tests; the story box test switches to 0, and mode 1 stands
    // for a mode in which the field's skill and the box contents are not handed out.
    g_BattleGlobals.gameMode = 3;
    force.index = 0;
    // A class draw of 0 takes the first class even at weight 0: each test
    // starts from a known draw, not from whatever the tests before it left.
    g_sharedRandomState = SeedForDraw(10, 5);
  }
  void TearDown() override {
    g_drops = nullptr;
    // One test points this global at the fixture's own table, which is gone once the fixture is
    // destroyed.
    g_pForceTable = nullptr;
    RulesTest::TearDown();
  }
  // Item `id`: its category and rarity.
  void Item(u32 id, u8 category, u8 rarity) {
    std::vector<u8>& items = env.source.Get(kItemFile);
    items[8 * id + 4] = category;
    items[8 * id + 5] = rarity;
  }
  // Item set 500 + k: up to ten items, smallest and largest count.
  void ItemSet(u32 k, const std::vector<u16>& ids, u8 smallest, u8 largest) {
    // A set takes 24 bytes: ten 16-bit item ids, then the smallest and largest count at bytes 20
    // and 21. Set 3 starts 72 bytes into the sets and is referred to as 503. Unused places hold
    // 0xFFFF.
    std::vector<u8>& items = env.source.Get(kItemFile);
    const u32 at = CItemTable::kRandomSetOffset + 24 * k;
    if (items.size() < at + 24) items.resize(at + 24);
    for (u32 i = 0; i < 10; ++i) ::PutField<u16>(items, at + 2 * i, i < ids.size() ? ids[i] : 0xFFFF);
    items[at + 20] = smallest;
    items[at + 21] = largest;
  }
  S_EQUIP_ITEM_STATE& Skill(u32 j) { return g_RosterData.m_equipItems[j]; }
  // The growth counter is stored as two bytes, low byte first: 0x10 and 0x27 read as 0x2710, which
  // is 10,000.
  u32 Counter(u32 j) { return Skill(j).byte0 | (Skill(j).byte1 << 8); }

  DropWorld world;
  CForceTable table;
  CForce force;
};

TEST_F(ForceDrops, TheClassFollowsTheRowsWeights) {
  // A draw goes to the first class whose running total of weights reaches it. The totals here are
  // 0, 50 and 100, so 50 still belongs to class 1 and 51 is the first draw of class 2.
  LoadData();
  // Weights 0, 50, 50, 0, 0: a draw of 0 is class 0, 1-50 class 1, 51-99 class 2.
  for (auto [draw, lowest] : {std::pair{0u, 0u}, {1u, 10u}, {50u, 10u}, {51u, 20u}, {99u, 20u}}) {
    table = CForceTable{};
    g_sharedRandomState = SeedForDraw(100, draw);
    RollSkillDrop(&table, 4, 0, 0, 0);
    ASSERT_EQ(table.rewardCount, 1u) << draw;
    EXPECT_GE(table.skillIds[0], static_cast<i32>(lowest)) << draw;
    EXPECT_LT(table.skillIds[0], static_cast<i32>(lowest + 10)) << draw;
  }
}

TEST_F(ForceDrops, ABonusRollRaisesTheClassUpToThree) {
  Param(84, 100);  // every roll succeeds
  LoadData();
  world.row[0] = 0;
  world.row[1] = world.row[2] = 0;
  // The weights now add up to 10, the range SetUp seeded for. Its draw of 5 lands in class 3,
  // while a draw of 0 would have taken class 0 and been raised to 1.
  world.row[3] = 10;  // class 3 drawn
  RollSkillDrop(&table, 4, 0, 0, 0);
  ASSERT_EQ(table.rewardCount, 1u);
  EXPECT_GE(table.skillIds[0], 30) << "class 3 stays 3";
  world.row[3] = 0;
  // Class 0 now covers the whole range, so the draw no longer matters; the bonus lifts it to class
  // 1, skills 10-19.
  world.row[0] = 10;
  table = CForceTable{};
  RollSkillDrop(&table, 4, 0, 0, 0);
  EXPECT_GE(table.skillIds[0], 10);
  EXPECT_LT(table.skillIds[0], 20);
}

TEST_F(ForceDrops, ANewSkillStartsAtItsLevelAndIsListedOnce) {
  LoadData();
  // Only class 0 has weight, so the skill is one of 0-9 whatever the draw. Which one it is stays
  // open, and the checks read its index from the table.
  world.row[1] = world.row[2] = 0;
  world.row[0] = 10;  // class 0: skills 0-9
  g_sharedRandomState = 77;
  RollSkillDrop(&table, 4, 2, 0, 0);
  ASSERT_EQ(table.rewardCount, 1u);
  const u32 j = static_cast<u32>(table.skillIds[0]);
  EXPECT_EQ(table.skillLevels[0], j % 5 + 1) << "the starting level";
  EXPECT_EQ(Skill(j).pending, 1u) << "the working level rose once";
  EXPECT_EQ(Counter(j), 0u) << "growth restarts the counter";
  // An owned skill gains growth (gain 3 of extra 2, times 1,000) and keeps its level.
  for (u32 k = 0; k < 10; ++k) Skill(k).flags |= kEquipItemObtained;
  table = CForceTable{};
  RollSkillDrop(&table, 4, 2, 0, 0);
  ASSERT_EQ(table.rewardCount, 1u);
  const u32 k = static_cast<u32>(table.skillIds[0]);
  EXPECT_EQ(Counter(k), 3000u);
  // An extra past the row's gains adds none.
  const u32 before = Counter(k);
  // The next roll may pick any of the ten skills, so all their counters are cleared. The table is
  // kept this time, which puts the new entry at index 1.
  for (u32 n = 0; n < 10; ++n) Skill(n).byte0 = Skill(n).byte1 = 0;
  RollSkillDrop(&table, 4, 9, 0, 0);
  EXPECT_EQ(Counter(static_cast<u32>(table.skillIds[1])), 0u) << before;
}

TEST_F(ForceDrops, AFullCounterLevelsUpOnARoll) {
  Param(85, 100);
  LoadData();
  world.row[1] = world.row[2] = 0;
  world.row[0] = 10;
  // Owned skills with a full counter, all alike because any of the ten may be drawn. With
  // parameter 85 at 100 the level-up roll succeeds, taking the drawn skill from 4 to 5 and its
  // counter to 0.
  for (u32 k = 0; k < 10; ++k) {
    Skill(k).flags = kEquipItemObtained;
    Skill(k).pending = Skill(k).level = 4;
    Skill(k).byte0 = 0x10;  // 10,000
    Skill(k).byte1 = 0x27;
  }
  RollSkillDrop(&table, 4, 0, 0, 0);
  const u32 j = static_cast<u32>(table.skillIds[0]);
  EXPECT_EQ(table.skillLevels[0], 5u);
  EXPECT_EQ(Skill(j).pending, 5u);
  EXPECT_EQ(Counter(j), 0u);
  // At the row's level cap there is no growth; the level handed out stays within it.
  world.row[10] = 4;
  // The skill that rose to 5 may be drawn again, so all ten go back to level 4, now equal to the
  // cap, with a full counter.
  for (u32 k = 0; k < 10; ++k) Skill(k).byte0 = 0x10, Skill(k).byte1 = 0x27, Skill(k).pending = 4;
  RollSkillDrop(&table, 4, 0, 0, 0);
  const u32 m = static_cast<u32>(table.skillIds[1]);
  EXPECT_EQ(Skill(m).pending, 4u);
  EXPECT_LE(table.skillLevels[1], 4u);
  EXPECT_GE(table.skillLevels[1], 3u);
}

TEST_F(ForceDrops, NoSkillOfTheClassOrAFullListDropsNothing) {
  std::vector<u8>& items = env.source.Get(kItemFile);
  // Moves skills 0-9 to class 3, leaving class 0 without a candidate. This has to happen before
  // LoadData reads the file.
  for (u32 j = 0; j < 10; ++j) items[CItemTable::kEquipItemOffset + 8 * j] = 3;  // no class 0
  LoadData();
  world.row[1] = world.row[2] = 0;
  world.row[0] = 10;
  // A byte copy of the whole roster, so that a change to any skill, stock or counter shows in the
  // comparison.
  const CRosterData before = g_RosterData;
  RollSkillDrop(&table, 4, 0, 0, 0);
  EXPECT_EQ(table.rewardCount, 0u);
  EXPECT_EQ(std::memcmp(&before, &g_RosterData, sizeof(before)), 0) << "nothing grows";
  // A full list drops the entry; the roster still grows.
  world.row[0] = 0;
  world.row[3] = 10;
  // Sixteen entries fill the reward list; a further drop must leave the count alone instead of
  // writing past the end.
  table.rewardCount = 16;
  RollSkillDrop(&table, 4, 0, 0, 0);
  EXPECT_EQ(table.rewardCount, 16u);
  EXPECT_NE(std::memcmp(&before, &g_RosterData, sizeof(before)), 0);
  // Without a drop row nothing happens.
  chapterFake.dropRow = nullptr;
  const CRosterData now = g_RosterData;
  RollSkillDrop(&table, 4, 0, 0, 0);
  EXPECT_EQ(std::memcmp(&now, &g_RosterData, sizeof(now)), 0);
}

TEST_F(ForceDrops, TheFieldsSkillIsOfferedWhenNotOwned) {
  LoadData();
  // Byte 16 of the field record holds the index of the field's skill. Valid indices are 0-49, so
  // 50 is the first value that means none.
  world.field[16] = 7;
  SetFieldSkillFlag(&table);
  EXPECT_EQ(table.fieldSkillFlag, 1u);
  // Cleared by hand, so a 1 seen afterwards can only come from the next call.
  table.fieldSkillFlag = 0;
  Skill(7).flags = kEquipItemObtained;
  SetFieldSkillFlag(&table);
  EXPECT_EQ(table.fieldSkillFlag, 0u);
  world.field[16] = 50;  // no skill
  SetFieldSkillFlag(&table);
  EXPECT_EQ(table.fieldSkillFlag, 0u);
  g_BattleGlobals.gameMode = 1;
  // Skill 8 is not owned and would be offered in mode 3, so the flag stays 0 because of the mode
  // alone.
  world.field[16] = 8;
  SetFieldSkillFlag(&table);
  EXPECT_EQ(table.fieldSkillFlag, 0u);
}

TEST_F(ForceDrops, AFieldMaterialComesFromTheTiersSet) {
  Item(12, 0, 0);
  Item(40, 1, 0);  // not a material
  // Item 12 is the only material in this set, so the result is certain without a seed.
  ItemSet(3, {40, 12, 300}, 0, 0);
  ItemSet(4, {40}, 0, 0);
  LoadData();
  const u16 tier1 = 503, tier2 = 504;
  // The set id for tier t is a 16-bit value at byte 8 + 2t of the field record: tier 1 at 10, tier
  // 2 at 12. The record is a byte array, hence the copies.
  std::memcpy(world.field + 8 + 2, &tier1, 2);
  std::memcpy(world.field + 8 + 4, &tier2, 2);
  world.goalRow = 2;
  ASSERT_TRUE(::test::InstallBattleEventHudState(&env.mainHeap));
  RollFieldMaterial(&table, 1, 0);
  EXPECT_EQ(table.materialCounts[12], 1u);
  EXPECT_EQ(g_RosterData.m_materialStock[12], 1u);
  // Each material has its own flag from 5783 on, here 5795, which marks it as known. The story box
  // test uses the same flags to tell new materials from known ones.
  EXPECT_TRUE(IsGameFlagSet(5783 + 12));
  EXPECT_EQ(world.itemCounts, (std::vector<std::pair<u32, u32>>{{12, 1}}));
  ASSERT_NE(g_pBattleEventHudState, nullptr);
  EXPECT_EQ(g_pBattleEventHudState->Data().materialPickups, 1u);
  // 999 is the most the table counts for one material; a further pickup leaves it there.
  table.materialCounts[12] = 999;
  RollFieldMaterial(&table, 1, 0);
  EXPECT_EQ(table.materialCounts[12], 999u);
  // A set without materials gives nothing.
  const CRosterData before = g_RosterData;
  RollFieldMaterial(&table, 2, 0);
  EXPECT_EQ(std::memcmp(&before, &g_RosterData, sizeof(before)), 0);
  // Two notices for three rolls: the roll at the full count still shows its item, the set without
  // materials shows none.
  EXPECT_EQ(world.itemCounts.size(), 2u);
  ::test::RemoveBattleEventHudState();
}

// Adds an event system with boxes to the drop fixture. A test describes its items and sets first,
// because MakeBoxes loads the data.
class ForceBoxes : public ForceDrops {
 protected:
  void TearDown() override {
    // The event system was created on the environment's heaps, so it goes before the base fixture
    // takes those down. The story box test gets here without having created one.
    CBattleEventSystem::Destroy();
    ForceDrops::TearDown();
  }
  void MakeBoxes(const std::vector<::test::BoxSpec>& boxes) {
    env.source.Set(kEventLineFileId, ::test::BuildLineFile({}));
    LoadData();
    ASSERT_TRUE(CBattleEventSystem::Create(&env.mainHeap, &env.mainHeap, &env.fileHeap, {128, 10, 64}));
    // Kept in a member because SetUp receives a span over these bytes, not a copy; a local vector
    // would be freed when this method returns.
    file = ::test::BuildEventFixture({{}}, 2, {}, boxes);
    const std::span<const u8> files[] = {file};
    ASSERT_TRUE(GetBattleEventSystem()->SetUp(files));
  }
  std::vector<u8> file;
};

TEST_F(ForceBoxes, AnExplorationBoxHandsOutItsItem) {
  Item(20, 0, 4);  // a rare material
  Item(30, 2, 0);
  MakeBoxes({{1, 1, 20}, {2, 2, 30}, {3, 3, 400}});
  // In this mode the contents come from the box named by the third argument, not from the second,
  // which is 0 here.
  OpenFieldBox(&force, 0, 0, true);
  OpenFieldBox(&force, 0, 1, true);
  OpenFieldBox(&force, 0, 2, true);  // neither an item nor a set
  OpenFieldBox(&force, 0, 9, true);  // no such box: only the sound
  EXPECT_EQ(world.fieldEvents, (std::vector<std::vector<u32>>{{42, 20, 0, 1}, {42, 30, 1, 1}}));
  // Rarity 4 gives the first box sound 75, the others get 74. The box with unknown contents still
  // counts as opened, so bits 0-2 are set, while the missing box 9 sets no bit.
  EXPECT_EQ(world.sounds, (std::vector<u32>{75, 74, 74, 74}));
  EXPECT_EQ(g_pBattleEventHudState->Data().openedBoxes, 0b111u);
}

TEST_F(ForceBoxes, ASetBoxDrawsAtMost32ItemsInRuns) {
  Item(5, 0, 0);
  Item(6, 0, 0);
  ItemSet(1, {5, 6}, 40, 40);  // more than the 32 a box holds
  ItemSet(2, {5}, 2, 4);
  MakeBoxes({{1, 1, 501}, {1, 2, 502}});
  OpenFieldBox(&force, 0, 0, false);
  u32 total = 0;
  u32 previous = 0;
  // The draws arrive grouped, one event per run of equal items. A run holds at most 31, so 32 of
  // the same item would need two events; that is why equal neighbouring ids are accepted.
  for (const auto& e : world.fieldEvents) {
    EXPECT_EQ(e[0], 42u);
    EXPECT_GE(e[1], previous) << "sorted by item";
    EXPECT_LE(e[3], 31u);
    previous = e[1];
    total += e[3];
  }
  EXPECT_EQ(total, 32u);
  world.fieldEvents.clear();
  OpenFieldBox(&force, 0, 1, false);
  // Set 2 contains only item 5, so its two to four draws form a single run.
  ASSERT_EQ(world.fieldEvents.size(), 1u);
  EXPECT_GE(world.fieldEvents[0][3], 2u);
  EXPECT_LE(world.fieldEvents[0][3], 4u);
}

TEST_F(ForceBoxes, AStoryBoxOpensWithTheLeadersMotion) {
  Item(7, 0, 0);
  Item(8, 1, 0);
  LoadData();
  g_BattleGlobals.gameMode = 0;
  CCharacter character;
  CAiCommand* command = reinterpret_cast<CAiCommand*>(&character);  // only tested for null
  force.leaderCommand = command;
  force.character = &character;
  // In story mode the second argument is the item itself and the third the box number. No event
  // system is needed.
  OpenFieldBox(&force, 7, 3, true);
  EXPECT_EQ(character.m_requestedActionId, 1672);
  EXPECT_NE(character.m_stateB & kCharaStateBRequest, 0u);
  EXPECT_EQ(force.boxTimer, 70.0f);
  EXPECT_EQ(world.boxNotes, 1u);
  EXPECT_EQ(world.boxBits, std::vector<u32>{3});
  // Material 7 not yet known: event 53 too.
  EXPECT_EQ(world.fieldEvents, (std::vector<std::vector<u32>>{{42, 7, 3, 1}, {53, 7, 0, 0}}));
  world.fieldEvents.clear();
  SetGameFlag(5783 + 7);
  OpenFieldBox(&force, 7, 40, true);  // a box past the field's 32 bits
  EXPECT_EQ(world.fieldEvents, (std::vector<std::vector<u32>>{{42, 7, 40, 1}}));
  EXPECT_EQ(world.boxBits, std::vector<u32>{3});
  world.fieldEvents.clear();
  OpenFieldBox(&force, 8, 4, false);  // not a material: always new
  EXPECT_EQ(world.fieldEvents.back(), (std::vector<u32>{53, 8, 0, 0}));
  // Three boxes were opened, but the last call passed false, which keeps it silent.
  EXPECT_EQ(world.sounds, (std::vector<u32>{8, 8}));
  // The character is local to this test while the force belongs to the fixture, so the pointers
  // are cleared before it goes away.
  force.leaderCommand = nullptr;
  force.character = nullptr;
  // Other modes only play the sound.
  g_BattleGlobals.gameMode = 1;
  world.fieldEvents.clear();
  OpenFieldBox(&force, 7, 1, true);
  EXPECT_TRUE(world.fieldEvents.empty());
  EXPECT_EQ(world.sounds.back(), 8u);
}

// The shot services of the world, recording what a force launches.
class RecordingShots final : public ::test::BattleShotServicesDefaults {
 public:
  const ShotParam* GetShotParam(u16 id) override {
    asked.push_back(id);
    return id == 404 ? nullptr : &shot;
  }
  const ShotTimeline* GetShotTimeline(u16 id) override { return id == 12 ? &timeline : nullptr; }
  u32 SpawnProjectiles(CCharacter*, const ShotParam*, const orgl::S_FLOAT_VECTOR4&, const orgl::S_FLOAT_VECTOR4&,
                       const orgl::S_FLOAT_MATRIX44&, u32, f32, CProjectile**, u32) override {
    return 0;
  }
  // Only aimed launches are recorded; a launch through SpawnProjectiles would leave the launcher
  // list short.
  u32 SpawnAimedProjectiles(CCharacter* character, const ShotParam*, const orgl::S_FLOAT_MATRIX44*, u32, f32, u32,
                            CProjectile**, u32) override {
    launchers.push_back(character);
    return 0;
  }
  ShotParam shot{};
  ShotTimeline timeline{};
  std::vector<u16> asked;
  std::vector<CCharacter*> launchers;
};

TEST_F(ForceDrops, ProjectilesLeaveTheLeadersCharacter) {
  LoadData();
  RecordingShots shots;
  // 0xFFFF marks an empty slot. The gaps between the filled slots 0, 4 and 14 show that empty ones
  // are skipped and do not end the set.
  for (ShotTimelineSlot& slot : shots.timeline.slots) slot.shotId = 0xFFFF;
  shots.timeline.slots[0].shotId = 5003;
  shots.timeline.slots[4].shotId = 404;
  shots.timeline.slots[14].shotId = 7;
  IBattleShotServices* saved = g_BattleWorldServices.shots;
  g_BattleWorldServices.shots = &shots;
  SpawnForceProjectile(&force, 49);  // no leader on the field
  EXPECT_TRUE(shots.asked.empty());
  CCharacter character;
  force.leaderCommand = reinterpret_cast<CAiCommand*>(&character);
  force.character = &character;
  SpawnForceProjectile(&force, 49);
  SpawnForceProjectileSet(&force, 12);
  SpawnForceProjectileSet(&force, 13);  // no such set
  SpawnForceProjectileSet(&force, -1);
  // Four lookups but three launches: the single shot 49, then the set in slot order, where 404 is
  // looked up, found missing and passed over without stopping shot 7.
  EXPECT_EQ(shots.asked, (std::vector<u16>{49, 5003, 404, 7}));
  EXPECT_EQ(shots.launchers, (std::vector<CCharacter*>{&character, &character, &character}));
  g_BattleWorldServices.shots = saved;
}

TEST_F(ForceDrops, ALevelRiseOfAPlayersLeaderLaunchesItsProjectile) {
  LoadData();
  RecordingShots shots;
  IBattleShotServices* saved = g_BattleWorldServices.shots;
  g_BattleWorldServices.shots = &shots;
  CCharacter character;
  force.leaderCommand = reinterpret_cast<CAiCommand*>(&character);
  force.character = &character;
  table.playerForces[0] = &force;
  g_pForceTable = &table;
  // Puts unit 0 back to level 1 with room to rise. It is called before both gains, so the same
  // 1000 points would raise the level again and only the online state differs.
  auto levelOne = [] {
    CCharaGrowth growth;
    std::memset(&growth, 0, sizeof(growth));
    growth.m_level = 1;
    growth.m_capStage = 5;
    std::memcpy(g_BattleGlobals.forceUnitRecords[0].growth, &growth, sizeof(growth));
  };
  levelOne();
  AddForceExperience(&force, 1000);
  EXPECT_EQ(shots.asked, std::vector<u16>{49});
  EXPECT_EQ(world.sounds, std::vector<u32>{6});
  // Online, another player's rise is the partner's to show.
  levelOne();
  g_BattleGlobals.flags |= eBF_ONLINE;
  // The force belongs to player 0, so with local player 1 it counts as another player's.
  g_BattleGlobals.localPlayer = 1;
  AddForceExperience(&force, 1000);
  EXPECT_EQ(shots.asked.size(), 1u);
  // The recorder is local to the test, so the shared pointer must not keep its address. The checks
  // above are EXPECTs, which carry on after a failure and still reach this line.
  g_BattleWorldServices.shots = saved;
}

TEST_F(ForceDrops, ObjectiveWeaponsAreTheClassDefault) {
  LoadData();
  CEquipItem equipped = MakeWeapon(6);  // weapon 6's class
  const u32 weaponClass = equipped.GetWeaponClass();
  // Without a real class the slot lookups below would have nothing meaningful to compare with, so
  // the test stops here.
  ASSERT_NE(weaponClass, kNoWeaponClass);
  std::memcpy(g_BattleGlobals.forceUnitRecords[0].weapon, &equipped, sizeof(equipped));
  // Emptied first, because an upgrade goes into the next free record.
  for (auto& record : force.itemRecords) {
    const CEquipItem empty = MakeEmptyWeapon();
    std::memcpy(record, &empty, sizeof(empty));
  }
  GrantForceWeaponReward(&force);
  CEquipItem reward;
  std::memcpy(&reward, force.itemRecords[8], sizeof(reward));
  EXPECT_EQ(reward.weaponId, GetWeaponSlotIndex(weaponClass, 0));
  // Eight upgrades fill records 0-7 in order. The ninth finds no free one, so for i = 8 the check
  // looks at record 7 again.
  for (u32 i = 0; i < 9; ++i) {
    GrantForceWeaponUpgrade(&force);
    CEquipItem item;
    std::memcpy(&item, force.itemRecords[std::min(i, 7u)], sizeof(item));
    EXPECT_EQ(item.weaponId, GetWeaponSlotIndex(weaponClass, 0)) << i;
  }
  CEquipItem last;
  std::memcpy(&last, force.itemRecords[8], sizeof(last));
  EXPECT_EQ(last.weaponId, reward.weaponId) << "the ninth is the reward record, never an upgrade";
}

}  // namespace
