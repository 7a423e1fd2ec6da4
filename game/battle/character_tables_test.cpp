/*
 * Checks which action records, motions and effect tables a character binds when it is spawned or
 * reloaded, and how ids resolve through them. The fixture publishes a fake table source, a fake
 * battle host and a unit manager through globals; a test then picks a game mode, loads sets and
 * packs by number, spawns a character and reads the bound pointers back. The fake lends pointers
 * into the test's own vectors, so comparing addresses proves which table was bound. Loading must
 * come before the spawn, rebind or refresh that is to see it.
 */
#include <gtest/gtest.h>

#include <map>
#include <vector>

#include "game/battle/action_tables.h"
#include "game/battle/character.h"
#include "game/battle/character_tables.h"
#include "game/battle/effect_param_table.h"
#include "game/battle/model/chara_model_set.h"
#include "game/battle/unit_manager.h"
#include "game/data/campaign_fakes.h"

namespace {

// Type t keeps its motions in pack 40 + t mod 64.
u32 PackOf(u32 type) { return 40 + type % 64; }

// Loaded data sets and motion packs by number.
class CFakeCharacterTables final : public ICharacterDataTables {
 public:
  // Sets are keyed by cache first and set second. A pair that was not loaded gives an empty block
  // instead of an error, which is how a test expresses "not loaded yet".
  SCharaActionRecords GetActionRecords(u32 cache, u32 set) override {
    ++lookups;
    const auto it = sets.find({cache, set});
    return it == sets.end() ? SCharaActionRecords{} : it->second;
  }
  // The cache is noted before the search, so a request for a pack that is not loaded still shows
  // in lastCache. The packs themselves are not keyed by cache.
  SCharaMotionEntries GetMotionEntries(u32 pack, u32 cache) override {
    lastCache = cache;
    const auto it = packs.find(pack);
    return it == packs.end() ? SCharaMotionEntries{} : it->second;
  }
  // A row in typePacks wins over the rule: type 65 gives 40 + 1 = 41 by PackOf, but 105 once its
  // row says so.
  i32 GetTypeMotionPack(u32 type) override {
    const auto it = typePacks.find(type);
    return it != typePacks.end() ? it->second : static_cast<i32>(PackOf(type));
  }
  std::map<u32, i32> typePacks;  // rows whose pack word is not PackOf's

  std::map<std::pair<u32, u32>, SCharaActionRecords> sets;
  std::map<u32, SCharaMotionEntries> packs;
  u32 lookups = 0;
  // ~0u means that no motion entries were asked for; a test puts it back to prove that a call
  // stopped before reaching the tables.
  u32 lastCache = ~0u;
  const u8* GetTypeRecord(u32 /*type*/) override { return nullptr; }
};

// Records numbered from `firstId`, each naming motion `motion + index`.
std::vector<ActionRecord> MakeRecords(u16 firstId, u32 count, u32 motion = 0) {
  // Record i gets id firstId + i and motion motion + i, so MakeRecords(900, 3, 900) gives ids and
  // motions 900 to 902.
  std::vector<ActionRecord> records(count);
  for (u32 i = 0; i < count; ++i) {
    records[i] = ActionRecord{};
    records[i].id = static_cast<u16>(firstId + i);
    records[i].motionIndex = motion + i;
  }
  return records;
}

// Lengths rise by one per entry, so a length identifies its motion: with a first length of 1.5,
// entry 4 is 5.5 long.
std::vector<MotionEntry> MakeMotions(u32 count, f32 firstLength) {
  std::vector<MotionEntry> motions(count);
  for (u32 i = 0; i < count; ++i) {
    motions[i] = MotionEntry{};
    motions[i].length = firstLength + static_cast<f32>(i);
  }
  return motions;
}

// The type selects the character's own data set and the body class the second one: class 2 goes
// with set 117 and class 3 with set 118.
SCharacterSpawnParams SpawnOf(u16 type, u8 bodyClass) {
  SCharacterSpawnParams p;
  p.position = {0.0f, 0.0f, 0.0f, 1.0f};
  p.facing = {0.0f, 0.0f, 1.0f, 0.0f};
  p.model.spawnKind = 1;
  p.model.modelClass = type;
  p.model.bodyClass = bodyClass;
  return p;
}

class CharacterTablesTest : public ::testing::Test {
 protected:
  // The previous battle host is kept so that TearDown can put it back; the other two globals are
  // simply cleared there.
  void SetUp() override {
    ASSERT_TRUE(m_units.Init(8));
    g_pUnitManager = &m_units;
    m_savedHost = g_CampaignServices.battle;
    g_CampaignServices.battle = &m_host;
    g_BattleWorldServices.characterTables = &m_tables;
  }
  void TearDown() override {
    // The table source goes first and the refresh second. The shared action context outlives the
    // test, and refreshing it without a source makes it let go of this test's vectors.
    g_BattleWorldServices.characterTables = nullptr;
    (void)RefreshSharedActionTables();
    g_CampaignServices.battle = m_savedHost;
    g_pUnitManager = nullptr;
  }
  void UseGameMode(u32 mode) { m_host.summary.gameMode = mode; }
  // Keeps the vector's address and its size at this moment. Changing a record in place is seen
  // later, but growing the vector would leave the fake with a stale pointer.
  void Load(u32 set, std::vector<ActionRecord>& records, const CEffectParamTable* effects = nullptr, u32 cache = 0) {
    m_tables.sets[{cache, set}] = {records.data(), static_cast<u32>(records.size()), effects, {}};
  }
  // The element type picks this overload, and the number is then a motion pack, not a data set.
  void Load(u32 pack, std::vector<MotionEntry>& motions) {
    m_tables.packs[pack] = {motions.data(), static_cast<u32>(motions.size())};
  }

  CUnitManager m_units;
  CFakeBattleHost m_host;
  IBattleHost* m_savedHost = nullptr;
  CFakeCharacterTables m_tables;
};

TEST_F(CharacterTablesTest, SpawnBindsTheLoadedTableTheModeRuns) {
  // Type 7 (motion pack 47), body class 3 (data set 118, motion pack 111).
  std::vector<ActionRecord> own = MakeRecords(0, 5), second = MakeRecords(900, 3, 900);
  // Records 900 to 902 name motions 900 to 902, so the second pack needs 903 entries for the last
  // one to exist.
  std::vector<MotionEntry> ownMotions = MakeMotions(6, 1.0f), secondMotions = MakeMotions(903, 2.0f);
  struct Case {
    const char* name;
    u32 gameMode;
    u16 type;
    bool ownLoaded;
    bool secondLoaded;
    i32 firstId;  // -1: no record
  };
  const Case cases[] = {
      {"campaign: the body class's table", 0, 7, true, true, 900},
      {"campaign before it loads: the type's", 0, 7, true, false, 0},
      {"other modes: the type's", 1, 7, true, true, 0},
      {"a wheeled type (92) keeps its own", 0, 92, true, true, 0},
      {"nothing loaded: no record", 1, 7, false, false, -1},
  };
  // Rows do not release their characters, so a fresh ordinal per spawn (10 to 14) keeps them
  // apart.
  u32 ordinal = 10;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    UseGameMode(c.gameMode);
    // Tables of the row before must go, or a "not loaded" row would still find them.
    m_tables.sets.clear();
    m_tables.packs.clear();
    if (c.ownLoaded) {
      Load(c.type, own);
      Load(PackOf(c.type), ownMotions);
    }
    if (c.secondLoaded) {
      Load(118, second);
      Load(111, secondMotions);
    }
    SCharacterSpawnParams p = SpawnOf(c.type, 3);
    CCharacter* chara = m_units.SpawnCharacter(ordinal++, &p);
    ASSERT_NE(chara, nullptr);
    const CCharaAction& a = chara->m_action;
    const ActionRecord* first = a.CurrentAction();
    // Without a first record there are no bound tables to compare, so the row ends here.
    if (c.firstId < 0) {
      EXPECT_EQ(first, nullptr);
      continue;
    }
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(first->id, c.firstId);
    EXPECT_EQ(a.actionSlots[1].record, first);
    // The two tables exclude each other at spawn: in the first row the type's own records are
    // loaded as well, yet actionTable stays null with a count of 0.
    const bool inSecond = c.firstId == 900;
    EXPECT_EQ(a.actionTable, inSecond ? nullptr : own.data());
    EXPECT_EQ(a.actionCount, inSecond ? 0u : 5u);
    EXPECT_EQ(a.actionTable900, inSecond ? second.data() : nullptr);
    EXPECT_EQ(a.motionTable, ownMotions.data()) << "the type's motions bind in every mode";
    EXPECT_EQ(a.motionTable900, inSecond ? secondMotions.data() : nullptr);
    EXPECT_EQ(chara->m_requestedActionId == 900, inSecond);
    // The ids resolve through the bound tables.
    const ActionContext none;
    if (inSecond) {
      // Action ids count from 900 within this table: 902 is index 2, and 903 is one past the last
      // of its three records.
      EXPECT_EQ(FindAction(*chara, none, 902), &second[2]);
      EXPECT_EQ(FindAction(*chara, none, 903), nullptr);
      // Motion numbers, unlike action ids, index the second pack directly: 901 is entry 901, not
      // entry 1.
      EXPECT_EQ(FindMotionEntry(*chara, none, &second[1], 901), &secondMotions[901]);
    } else {
      EXPECT_EQ(FindAction(*chara, none, 4), &own[4]);
      EXPECT_EQ(FindMotionEntry(*chara, none, &own[3], 3), &ownMotions[3]);
    }
  }
}

TEST_F(CharacterTablesTest, TheFirstRecordsMotionPlaysOnChannelZero) {
  UseGameMode(1);
  // The third argument makes records 0 and 1 name motions 4 and 5, so playing entry 0 by mistake
  // would show.
  std::vector<ActionRecord> own = MakeRecords(0, 2, 4);
  std::vector<MotionEntry> motions = MakeMotions(6, 1.5f);
  Load(7, own);
  Load(47, motions);
  SCharacterSpawnParams p = SpawnOf(7, 2);
  CCharacter* c = m_units.SpawnCharacter(10, &p);
  ASSERT_NE(c, nullptr);
  CCharaModelSet set;
  c->m_bodyVisual.modelSet = &set;
  // A frame other than zero shows that binding restarts the channel.
  set.channels[0].frame = 3.0f;

  ASSERT_TRUE(c->BindActionRecords(false));
  const MotionChannel& channel = set.channels[0];
  // Record 0 names motion 4: it plays from its start, without a blend.
  EXPECT_EQ(channel.motion, &motions[4].motion);
  EXPECT_EQ(channel.motionIn, nullptr);
  EXPECT_FLOAT_EQ(channel.endFrame, 5.5f);
  EXPECT_FLOAT_EQ(channel.frame, 0.0f);

  // A record whose motion the pack lacks starts nothing.
  own[0].motionIndex = 6;
  // The pack holds entries 0 to 5, so motion 6 is the first one missing. The channel is emptied
  // beforehand, and binding still succeeds because the record itself exists.
  set.channels[0] = MotionChannel{};
  ASSERT_TRUE(c->BindActionRecords(false));
  EXPECT_EQ(set.channels[0].motion, nullptr);
  EXPECT_EQ(set.channels[0].motionIn, nullptr);

  // Nothing loaded: no record, nothing started.
  m_tables.sets.clear();
  EXPECT_FALSE(c->BindActionRecords(false));
  EXPECT_EQ(c->m_action.CurrentAction(), nullptr);
  // The character lives on in the unit manager after the local model set is gone, so the link is
  // cut here.
  c->m_bodyVisual.modelSet = nullptr;
}

TEST_F(CharacterTablesTest, SharedTablesFollowTheLoadedDataSets) {
  std::vector<ActionRecord> shared = MakeRecords(1000, 4), a1600 = MakeRecords(1600, 2);
  std::vector<ActionRecord> b1600 = MakeRecords(1600, 3);
  std::vector<MotionEntry> sharedMotions = MakeMotions(4, 1.0f), aMotions = MakeMotions(2, 2.0f);
  std::vector<MotionEntry> bMotions = MakeMotions(3, 3.0f);
  // Each data set here pairs with the motion pack numbered 7 lower: 113 with 106, 127 with 120,
  // 128 with 121.
  Load(113, shared);
  Load(127, a1600);
  Load(128, b1600);
  Load(106, sharedMotions);
  Load(120, aMotions);
  Load(121, bMotions);
  SCharacterSpawnParams p = SpawnOf(7, 2);
  UseGameMode(1);
  CCharacter* c = m_units.SpawnCharacter(10, &p);
  ASSERT_NE(c, nullptr);

  // The context is held by reference, so the later refresh changes what ctx shows without fetching
  // it again.
  const ActionContext& ctx = RefreshSharedActionTables();
  EXPECT_EQ(FindAction(*c, ctx, 1003), &shared[3]);
  EXPECT_EQ(FindAction(*c, ctx, 1004), nullptr);
  EXPECT_EQ(FindMotionEntry(*c, ctx, &shared[1], 1), &sharedMotions[1]);
  EXPECT_EQ(FindAction(*c, ctx, 1601), &a1600[1]);
  // The bit moves ids from 1600 on to the other set. The first set has two records and the second
  // three, so 1602 can resolve only after the switch.
  c->m_stateA |= kCharaStateATables1600B;
  EXPECT_EQ(FindAction(*c, ctx, 1602), &b1600[2]);
  EXPECT_EQ(FindMotionEntry(*c, ctx, &b1600[2], 2), &bMotions[2]);

  // Unloaded sets leave no stale pointers behind.
  m_tables.sets.clear();
  m_tables.packs.clear();
  (void)RefreshSharedActionTables();
  EXPECT_EQ(FindAction(*c, ctx, 1003), nullptr);
  EXPECT_EQ(FindMotionEntry(*c, ctx, &shared[1], 1), nullptr);
}

TEST_F(CharacterTablesTest, TheActionEffectsBindTheDataSetsEffectTables) {
  UseGameMode(1);
  u16 ownIndex[2] = {0, 1}, sharedIndex[3] = {0, 0, 1};
  CEffectParamTable ownEffects, sharedEffects;
  ownEffects.index = ownIndex;
  ownEffects.recordCount = 2;
  sharedEffects.index = sharedIndex;
  sharedEffects.recordCount = 3;
  std::vector<ActionRecord> own = MakeRecords(0, 1), shared = MakeRecords(1000, 1);
  std::vector<ActionRecord> ownCache1 = MakeRecords(0, 1);
  // Left at its defaults, its index is null, which tells it apart from cache 0's table after the
  // rebind.
  CEffectParamTable cache1Effects;
  Load(7, own, &ownEffects);
  Load(113, shared, &sharedEffects);
  Load(7, ownCache1, &cache1Effects, 1);
  SCharacterSpawnParams p = SpawnOf(7, 2);
  CCharacter* c = m_units.SpawnCharacter(10, &p);
  ASSERT_NE(c, nullptr);

  // The set-up binds cache 0.
  const CCharaActionEffects& fx = c->m_actionEffects;
  ASSERT_NE(fx.characterTable, nullptr);
  ASSERT_NE(fx.sharedTable, nullptr);
  EXPECT_EQ(fx.characterTable->index, ownIndex);
  EXPECT_EQ(fx.characterTable->recordCount, 2u);
  EXPECT_EQ(fx.sharedTable->index, sharedIndex);
  EXPECT_EQ(fx.sharedTable->recordCount, 3u);

  c->BindMotionCache(1);
  EXPECT_EQ(fx.characterTable->index, nullptr) << "cache 1's own table";
  EXPECT_EQ(fx.sharedTable->index, sharedIndex) << "the shared table is always cache 0's";

  // No data set loaded: nothing bound.
  m_tables.sets.clear();
  // Cache 0 is asked for again, but with no sets left both pointers become null, the shared one
  // included.
  c->BindMotionCache(0);
  EXPECT_EQ(fx.characterTable, nullptr);
  EXPECT_EQ(fx.sharedTable, nullptr);
}

TEST_F(CharacterTablesTest, ReloadPutsTheRunningActionOnTheNewRecords) {
  UseGameMode(1);
  std::vector<ActionRecord> own = MakeRecords(0, 4), newOwn = MakeRecords(0, 3, 1), second = MakeRecords(900, 2);
  std::vector<MotionEntry> motions = MakeMotions(4, 1.0f);
  Load(7, own);
  Load(47, motions);
  SCharacterSpawnParams p = SpawnOf(7, 2);
  CCharacter* c = m_units.SpawnCharacter(10, &p);
  ASSERT_NE(c, nullptr);
  CCharaModelSet set;
  c->m_bodyVisual.modelSet = &set;
  // Both pointers refer to the old table, so any of them surviving the reload would be visible.
  c->m_action.actionSlots[0].record = &own[3];
  c->m_action.nextAction = &own[2];

  // The armour breaks: the type's records are loaded again elsewhere.
  Load(7, newOwn);
  Load(117, second);
  c->ReloadActionTables();
  const CCharaAction& a = c->m_action;
  // Slot 0 was running record 3, which the new table of three records lacks; both slots are
  // expected on record 0.
  EXPECT_EQ(a.actionSlots[0].record, &newOwn[0]);
  EXPECT_EQ(a.actionSlots[1].record, &newOwn[0]);
  EXPECT_EQ(a.nextAction, nullptr);
  EXPECT_EQ(a.actionTable, newOwn.data());
  EXPECT_EQ(a.actionCount, 3u);
  // At spawn in this mode the second table stays unbound even when loaded; the reload binds it
  // beside the own one.
  EXPECT_EQ(a.actionTable900, second.data()) << "the body class's table beside the own one";
  EXPECT_EQ(set.channels[0].motion, &motions[1].motion) << "record 0 of the new table names motion 1";
  EXPECT_EQ(c->m_requestedActionId, 65u);
  c->m_bodyVisual.modelSet = nullptr;
}


// An attachment class's motion table is its class row's pack: ids 105-112
// from the manager's second table when asked, every other id from the
// first; a pack not loaded gives none.
TEST(ClassMotionTablesTest, TheClassRowsPackFromTheFirstOrTheManagersSecondTable) {
  CFakeCharacterTables tables;
  const std::vector<MotionEntry> motions = MakeMotions(3, 1.0f);
  tables.typePacks[65] = 105;    // a manager's table
  tables.typePacks[66] = 0xFFFF;  // a negative motion-set id: none
  tables.typePacks[67] = 200;     // past the character file table: none
  // Types 2 and 65 lead to packs 42 and 105, which share one motion array, so lastCache is what
  // tells the first table from the second.
  for (u32 pack : {PackOf(2), 105u}) tables.packs[pack] = {motions.data(), 3};
  g_BattleWorldServices.characterTables = &tables;
  struct SCase {
    u32 classId;
    bool second;
    bool found;
    u32 cache;
  };
  // Class 2 asks for the second table but its pack 42 lies outside 105-112, so cache 0 is used.
  // Class 3 leads to pack 43, which is asked for and not found.
  const SCase cases[] = {{2, true, true, 0}, {2, false, true, 0}, {65, false, true, 0}, {65, true, true, 1},
                         {3, false, false, 0}};
  for (const SCase& k : cases) {
    const SCharaMotionEntries m = ClassMotionEntries(k.classId, k.second);
    EXPECT_EQ(m.entries != nullptr, k.found) << k.classId;
    EXPECT_EQ(m.count, k.found ? 3u : 0u) << k.classId;
    EXPECT_EQ(tables.lastCache, k.cache) << k.classId << (k.second ? " second" : "");
  }
  tables.lastCache = ~0u;
  EXPECT_EQ(ClassMotionEntries(66, false).entries, nullptr);
  EXPECT_EQ(tables.lastCache, ~0u) << "a negative id asks no table";
  EXPECT_EQ(ClassMotionEntries(67, false).entries, nullptr);
  EXPECT_EQ(tables.lastCache, ~0u) << "an id past the packs asks no table";
  g_BattleWorldServices.characterTables = nullptr;
  EXPECT_EQ(ClassMotionEntries(2, false).entries, nullptr) << "no tables: none";
}

}  // namespace
