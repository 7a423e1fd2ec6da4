/*
 * Checks the life of a battle character: set-up from a spawn record, waiting for its model,
 * despawn and respawn, release, holds and defeat. Fakes go behind the global service pointers, a
 * test spawns through the unit pool, and UpdatePendingSpawn then carries the character forward by
 * a step a call until the checks read its fields or what a fake recorded. The helpers that need no
 * pool, such as the kind flags, scales, stats and placement, are called directly. Services must be
 * in place before the spawn or the readiness query that reads them, and pointers to a test's
 * locals must be cleared before those locals go.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstddef>
#include <cstring>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

#include "engine/core/maths.h"
#include "game/battle/battle_services_test_support.h"
#include "game/battle/battle_param_tables.h"
#include "game/battle/battle_param_tables_test_support.h"
#include "game/battle/character.h"
#include "game/battle/character_tables.h"
#include "game/battle/projectile.h"
#include "game/battle/state/battle_state.h"
#include "game/battle/unit_manager.h"
#include "game/data/campaign_fakes.h"
#include "game/effect/effect_manager_test_support.h"
#include "tools/fixtures/battle_params.h"
#include "tools/fixtures/effect_archive.h"
#include "game/data/fake_file_source.h"
#include "game/data/game_data_files.h"
#include "game/stage/stage_sweep_test_support.h"

namespace {

using orgl::S_FLOAT_VECTOR4;

// One-bit mask for a kind flag number, so K(4) is 16. n must stay below 32, since a wider shift of
// a u32 is undefined.
constexpr u32 K(u32 n) { return 1u << n; }

// Stands in for the model loader: it answers from its public fields, which a test flips between
// calls, and records the commands it accepts as a kind plus its words.
class CFakeSetupModelQueries final : public IModelLoadQueries {
 public:
  bool IsModelLoaded(u32, u32) override { return loaded; }
  bool AreModelPartsLoaded(u32, u32, u32, u32) override { return loaded; }
  bool RequestCharacter(const void*, u32) override { return loaded; }
  // Either word is enough for a match: a queued {10, 99} covers model 10 of another type, and {11,
  // 30} covers type 30 with another model. An empty optional answers false before it is
  // dereferenced.
  bool IsUnitLoadQueued(i64 modelId, i64 type) override {
    return queuedUnit && (modelId == queuedUnit->first || type == queuedUnit->second);
  }
  // The four words must match in this order. The default empty vector can't equal a four-word
  // list, so it means nothing is queued.
  bool AreUnitModelsQueued(i64 group, i64 modelId, i64 colour, i64 customIndex) override {
    return queuedModels == std::vector<i64>{group, modelId, colour, customIndex};
  }
  // A refused command isn't recorded, so requests lists what the loader took. The words are copied
  // because the caller's array need not outlive the call.
  bool RequestModelLoad(u32 kind, const i64* words, u32 count) override {
    if (busy) return false;
    requests.push_back({kind, std::vector<i64>(words, words + count)});
    return true;
  }
  // Unlike a request, a release can't be refused: it is recorded even while busy is set.
  void QueueModelRelease(u32 kind, const i64* words, u32 count) override {
    releases.push_back({kind, std::vector<i64>(words, words + count)});
  }
  bool loaded = false;
  bool busy = false;  // the loader runs a command
  std::optional<std::pair<i64, i64>> queuedUnit;  // a queued unit command: model id, type
  std::vector<i64> queuedModels;                   // a queued unit-models command's words
  std::vector<std::pair<u32, std::vector<i64>>> requests;
  std::vector<std::pair<u32, std::vector<i64>>> releases;
};

// Builds the record the tests start from. The type argument lands in modelClass; fields not set
// here, such as the scale mode, group and colour, keep the defaults of SCharacterSpawnParams. The
// facing is a level unit vector along -z, so levelling it at spawn changes nothing.
SCharacterSpawnParams Record(u8 creationKind, u16 type, u16 modelId = 10) {
  SCharacterSpawnParams p;
  p.position = {100.0f, 4.0f, -30.0f, 1.0f};
  p.facing = {0.0f, 0.0f, -1.0f, 0.0f};
  p.model.spawnKind = creationKind;
  p.model.modelClass = type;
  p.model.modelId = modelId;
  return p;
}

// The real pool with its projectile pool; the battle host is swapped in and
// out so the game mode can be chosen.
class SpawnFixture : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(m_units.Init(8));
    g_pUnitManager = &m_units;
    // The host pointer is process-wide. It is kept here so that TearDown can put it back whether
    // or not the test called UseGameMode.
    m_savedHost = g_CampaignServices.battle;
  }
  void TearDown() override {
    // Tests point this at a fake on their own stack, which is gone once the body returns. The
    // other services aren't cleared here, so a test that sets characterTables or modelDescriptors
    // resets them itself.
    g_BattleWorldServices.modelQueries = nullptr;
    g_CampaignServices.battle = m_savedHost;
    g_pUnitManager = nullptr;
  }
  // May be called again between cases: the host stays the same object and just its mode changes. A
  // test that never calls it runs with the host that was there at SetUp.
  void UseGameMode(u32 mode) {
    m_host.summary.gameMode = mode;
    g_CampaignServices.battle = &m_host;
  }

  CUnitManager m_units;
  CFakeBattleHost m_host;
  IBattleHost* m_savedHost = nullptr;
};

// The table compares the whole flag word, so a stray extra flag fails too; the checks after it
// look at one bit at a time.
TEST(CharacterSetupTest, KindFlagsOverCreationKindsAndTypes) {
  struct Case {
    u8 creation;
    u16 type;
    u16 modelId;
    u32 gameMode;
    bool force9;
    u32 expected;
  };
  // In mode 1 the creation kind gives the base: 1 gives flag 22, 2 and 3 add 23, 4 gives 17 and
  // 31, 5 gives 29. The type adds to that, as type 87 adds 21 to kind 1. Kind 0 gets 22 and 4 in
  // mode 0 or when flag 9 is forced.
  const Case cases[] = {
      {0, 1, 10, 0, false, K(22) | K(4)},
      {0, 1, 59, 0, false, K(22)},        // id above 58: no flag 4
      {0, 1, 10, 1, false, 0},            // other modes: nothing for kind 0
      {0, 1, 10, 1, true, K(9) | K(22) | K(4)},
      {1, 1, 10, 1, false, K(22)},
      {2, 1, 10, 1, false, K(22) | K(23)},
      {3, 1, 10, 1, false, K(22) | K(23)},
      {4, 1, 10, 1, false, K(17) | K(31)},
      {5, 1, 10, 1, false, K(29)},
      {1, 87, 10, 1, false, K(22) | K(21)},
      {1, 88, 10, 1, false, K(22) | K(21)},
      {1, 89, 10, 1, false, K(22) | K(26)},
      {1, 92, 10, 1, false, K(22) | K(24)},
      {1, 99, 10, 1, false, K(22) | K(30) | K(31)},
      {1, 101, 10, 1, false, K(22) | K(31)},
  };
  for (const Case& c : cases) {
    // The braces widen the u8 to int; streamed as it is, it would print as a character.
    SCOPED_TRACE(testing::Message() << "kind " << int{c.creation} << " type " << c.type << " id " << c.modelId);
    SSpawnKindInputs in;
    in.gameMode = c.gameMode;
    in.forceFlag9 = c.force9;
    EXPECT_EQ(DeriveSpawnKindFlags(Record(c.creation, c.type, c.modelId), in), c.expected);
  }
  // Flag 9 from the model set in mode 3, flag 8 in the listed scenarios, 25
  // from the type record.
  SSpawnKindInputs in;
  in.gameMode = 3;
  // 0x2000 is bit 13 of the model set's flags. Flag 9 comes from it here, with forceFlag9 left
  // unset.
  in.modelSetFlags = 0x2000;
  EXPECT_TRUE(DeriveSpawnKindFlags(Record(0, 1), in) & K(9));
  in = {};
  in.gameMode = 2;
  in.allowFlag8 = true;
  // Scenarios 17 and 18 run with the same other inputs, so the scenario alone turns flag 8 on or
  // off.
  in.scenario = 17;
  EXPECT_TRUE(DeriveSpawnKindFlags(Record(1, 1), in) & K(8));
  in.scenario = 18;
  EXPECT_FALSE(DeriveSpawnKindFlags(Record(1, 1), in) & K(8));
  in = {};
  // Bit 3 of the type record's first byte, the same bit a later test feeds in through a whole type
  // record.
  in.typeByte0 = 0x08;
  EXPECT_TRUE(DeriveSpawnKindFlags(Record(1, 1), in) & K(25));
}

// The second argument comes back for modes 0 and 7, the third for mode 4, and neither for mode 2,
// which is a fixed 1.3. Mode 1 draws from 0.85 to 1.00 in steps of 0.01, which is sixteen possible
// values.
TEST(CharacterSetupTest, SpawnScaleModes) {
  EXPECT_FLOAT_EQ(GetSpawnScale(0, 0.75f, 3.0f), 0.75f);
  EXPECT_FLOAT_EQ(GetSpawnScale(2, 0.75f, 3.0f), 1.3f);
  EXPECT_FLOAT_EQ(GetSpawnScale(4, 0.75f, 3.0f), 3.0f);
  EXPECT_FLOAT_EQ(GetSpawnScale(7, 0.75f, 3.0f), 0.75f);
  bool seenLow = false;
  bool seenHigh = false;
  // A fixed seed makes the 400 draws the same on each run, so the check that both ends turn up
  // can't fail by chance.
  g_sharedRandomState = 12345;
  for (int i = 0; i < 400; ++i) {
    const f32 s = GetSpawnScale(1, 0.75f, 3.0f);
    ASSERT_GE(s, 0.85f - 1e-6f);
    ASSERT_LE(s, 1.0f + 1e-6f);
    // Turns a draw back into its step number: 0.93 gives 8. The tolerance is a thousandth of a
    // step, enough for float rounding but far less than a value between two steps.
    const f32 steps = (s - 0.85f) / 0.01f;
    ASSERT_NEAR(steps, std::round(steps), 1e-3f);
    // The limits lie halfway between neighbouring steps: below 0.855 there is just 0.85, and above
    // 0.995 just 1.00.
    seenLow |= s < 0.855f;
    seenHigh |= s > 0.995f;
  }
  EXPECT_TRUE(seenLow && seenHigh);
}

TEST_F(SpawnFixture, SpawnSetsUpFromTheRecord) {
  SCharacterSpawnParams p = Record(1, 87);
  p.scaleMode = 2;
  // No model queries are installed here, so the model counts as ready and the whole set-up happens
  // within this call.
  CCharacter* c = m_units.SpawnCharacter(9, &p);
  ASSERT_NE(c, nullptr);
  const u64 bits = kCharaStateAVisible | kCharaStateAActive;
  EXPECT_EQ(c->m_stateA & bits, bits);
  EXPECT_TRUE(c->IsPresent());
  EXPECT_EQ(c->m_ordinal, 9u);
  EXPECT_EQ(c->m_kindFlags, K(22) | K(21) | K(10) | K(6));  // 10: the look-at, 6: unit parameters
  EXPECT_EQ(c->m_spawnRecord.type, 87);
  EXPECT_EQ(c->m_spawnRecord.id, 10);
  EXPECT_TRUE(Vec4Equal(c->m_spawnRecord.logicalPosition, p.position));
  EXPECT_TRUE(Vec4Equal(c->m_groundPosition, p.position));
  EXPECT_FLOAT_EQ(c->m_scale, 1.3f);
  // 50 times the spawn scale times 0.7, which makes 45.5. The 0.7 belongs to game mode 0; the next
  // test gets the plain 50 in mode 1.
  EXPECT_FLOAT_EQ(c->m_bodyRadius, 50.0f * 1.3f * 0.7f);  // game mode 0
  EXPECT_EQ(c->m_slotGrades[31], 18);
  EXPECT_EQ(c->m_slotLimits[1][0], 32);
  EXPECT_FLOAT_EQ(c->m_lookRate, 3.14159265f);
  EXPECT_EQ(c->m_stats.life, 1000);
  // -1 is the value without kind flag 26; with that flag the counter starts from the character's
  // life instead.
  EXPECT_EQ(c->m_guardCounter, -1);
}

TEST_F(SpawnFixture, BodyRadiusOutsideTheCampaign) {
  UseGameMode(1);
  SCharacterSpawnParams p = Record(1, 1);
  CCharacter* c = m_units.SpawnCharacter(9, &p);
  ASSERT_NE(c, nullptr);
  EXPECT_FLOAT_EQ(c->m_bodyRadius, 50.0f);
  // Type 89 is the type that brings kind flag 26 in the flag table above.
  SCharacterSpawnParams guard = Record(1, 89);
  CCharacter* g = m_units.SpawnCharacter(10, &guard);
  ASSERT_NE(g, nullptr);
  EXPECT_EQ(g->m_guardCounter, g->m_stats.life);  // kind flag 26
}

// A spawn whose model isn't loaded still returns a character, but parks it: inactive, not present,
// though already at its position. Each UpdatePendingSpawn then tries to move it on: ask the loader
// until it accepts, wait while it loads, and finish the set-up once the model is there.
TEST_F(SpawnFixture, ParkedUntilTheModelIsReadyThenSetUpAgain) {
  CFakeSetupModelQueries queries;
  g_BattleWorldServices.modelQueries = &queries;
  SCharacterSpawnParams p = Record(0, 1);
  CCharacter* c = m_units.SpawnCharacter(12, &p);
  ASSERT_NE(c, nullptr);
  EXPECT_FALSE(c->m_stateA & kCharaStateAActive);
  EXPECT_TRUE(c->m_stats.flags & kCharaStatsParked);
  EXPECT_FALSE(c->IsPresent());
  EXPECT_TRUE(Vec4Equal(c->m_position, p.position));

  queries.busy = true;
  c->UpdatePendingSpawn();  // the loader is busy: asked again next frame
  EXPECT_TRUE(queries.requests.empty());
  // A refused request must not leave the mark behind, or the character would wait for a load
  // nobody queued.
  EXPECT_EQ(c->m_modelRequested, 0u);
  queries.busy = false;
  c->UpdatePendingSpawn();  // still loading
  EXPECT_FALSE(c->m_stateA & kCharaStateAActive);
  // The mark says the loader has taken the request. The character stays parked, since accepted is
  // not the same as loaded.
  EXPECT_EQ(c->m_modelRequested, 1u);
  // A unit load: creation kind, model id, type, variant, custom index, 0,
  // colour, player slot, body class, person flag.
  ASSERT_EQ(queries.requests.size(), 1u);
  EXPECT_EQ(queries.requests[0].first, 16u);
  // The words are compared with the record's own fields, so the defaults of the spawn parameters
  // aren't repeated here.
  EXPECT_EQ(queries.requests[0].second,
            (std::vector<i64>{0, p.model.modelId, 1, 0, p.model.customIndex, 0, p.model.colour, p.isPlayerSlot,
                              p.model.bodyClass, 0}));

  queries.loaded = true;
  c->UpdatePendingSpawn();
  EXPECT_TRUE(c->m_stateA & kCharaStateAActive);
  EXPECT_FALSE(c->m_stats.flags & kCharaStatsParked);
  EXPECT_TRUE(c->IsPresent());
  // The ordinal given at spawn survives the wait and the second set-up.
  EXPECT_EQ(c->m_ordinal, 12u);

  m_units.ReleaseCharacter(c);
  EXPECT_FALSE(c->m_stateA & kCharaStateAActive);
  EXPECT_FALSE(c->IsPresent());
  // Cleared on release, so the mark doesn't carry over into the pooled record's next life.
  EXPECT_EQ(c->m_modelRequested, 0u);
}

// A player's character whose model was still loading at spawn becomes the
// player's once it is set up, as one set up at spawn does.
TEST_F(SpawnFixture, AParkedPlayerTakesItsSlotWhenSetUp) {
  CFakeSetupModelQueries queries;
  g_BattleWorldServices.modelQueries = &queries;
  CBattleWorld world;
  // The world holds the player slots that set-up fills and release empties, so it must be
  // published before the spawn.
  g_pBattleWorld = &world;
  SCharacterSpawnParams p = Record(0, 1);
  // Ordinal 1 is a player's, and it picks the entry of m_playerCharacters as well as the later
  // m_playerSlot.
  CCharacter* c = m_units.SpawnCharacter(1, &p);
  ASSERT_NE(c, nullptr);
  ASSERT_FALSE(c->m_stateA & kCharaStateAActive);
  // While the character is parked its slot stays empty and the player flag unset, so code that
  // reads the slots doesn't find a character that isn't set up.
  EXPECT_EQ(world.m_playerCharacters[1], nullptr);
  EXPECT_FALSE(c->m_kindFlags & kCharaKindPlayer);

  queries.loaded = true;
  c->UpdatePendingSpawn();
  ASSERT_TRUE(c->m_stateA & kCharaStateAActive);
  EXPECT_EQ(world.m_playerCharacters[1], c);
  EXPECT_TRUE(c->m_kindFlags & kCharaKindPlayer);
  EXPECT_EQ(c->m_playerSlot, 1);

  m_units.ReleaseCharacter(c);
  EXPECT_EQ(world.m_playerCharacters[1], nullptr) << "a released player is forgotten";
  // The world is local to this test and TearDown leaves this pointer alone, so it is cleared here.
  g_pBattleWorld = nullptr;
}

// The loader reports the models as loaded throughout, so a false answer can come only from the
// queue: a queued command wins over a model that is present.
TEST_F(SpawnFixture, AModelStaysNotReadyWhileALoadForItIsQueued) {
  CFakeSetupModelQueries queries;
  queries.loaded = true;
  g_BattleWorldServices.modelQueries = &queries;
  // Creation kind 0 looks at queued unit commands and kind 1 at queued unit-models commands. {11,
  // 31} blocks nothing because neither word matches, and a colour of 2 instead of -2 is enough to
  // make a models command another one.
  struct Case {
    const char* name;
    u8 creation;
    std::optional<std::pair<i64, i64>> unit;
    std::vector<i64> models;
    bool ready;
  };
  // Type 30, model 10, group 4, colour -2, custom index 70.
  const Case cases[] = {
      {"nothing queued", 0, std::nullopt, {}, true},
      {"its model id's unit", 0, std::pair<i64, i64>{10, 99}, {}, false},
      {"its type's unit", 0, std::pair<i64, i64>{11, 30}, {}, false},
      {"another unit", 0, std::pair<i64, i64>{11, 31}, {}, true},
      {"a model-info unit's models", 1, std::nullopt, {4, 10, -2, 70}, false},
      {"another colour", 1, std::nullopt, {4, 10, 2, 70}, true},
      {"units count for creation kind 0 only", 1, std::pair<i64, i64>{10, 30}, {}, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    queries.queuedUnit = c.unit;
    queries.queuedModels = c.models;
    // Made outside the pool: the readiness query works from the spawn parameters filled in below,
    // with no spawn or release needed.
    auto chara = std::make_unique<CCharacter>();
    chara->m_spawnParams = Record(c.creation, 30);
    chara->m_spawnParams.model.group = 4;
    chara->m_spawnParams.model.colour = -2;
    chara->m_spawnParams.model.customIndex = 70;
    EXPECT_EQ(chara->IsModelReady(), c.ready);
  }
}

// Data sets listed in `loaded` hold one record; nothing else is loaded.
class CFakeDataTables final : public ICharacterDataTables {
 public:
  // Answers for cache 0 only. The result points at this object's own record, so the fake has to
  // stay alive while a character uses it.
  SCharaActionRecords GetActionRecords(u32 cache, u32 set) override {
    for (u32 s : loaded)
      if (cache == 0 && s == set) return {&record, 1, nullptr, {}};
    return {};
  }
  SCharaMotionEntries GetMotionEntries(u32, u32) override { return {}; }
  i32 GetTypeMotionPack(u32) override { return -1; }
  // Hands out a pointer into typeRecord, not a copy. The default recordType matches none of the
  // types used here, so a type has no record until a test names it.
  const u8* GetTypeRecord(u32 type) override { return type == recordType ? typeRecord.data() : nullptr; }
  std::vector<u32> loaded;
  ActionRecord record{};
  u32 recordType = 0xFFFFFFFFu;
  std::vector<u8> typeRecord = std::vector<u8>(SCharaTypeRecord::kSize, 0);
};

// The type record's flag word and type index reach the character at
// set-up: bit 3 kind flag 25, bit 10 the hit refusal's type flag, bit 4 a
// height scale (kept at 1.0 without a model height); type 114 takes type
// index 106; a type without a record reads as all zero.
TEST_F(SpawnFixture, TheTypeRecordGivesTheFlagsAndTheTypeIndex) {
  // Outside the campaign a character runs on its type's own action table, and each case below
  // loads exactly that set.
  UseGameMode(1);
  CFakeDataTables tables;
  g_BattleWorldServices.characterTables = &tables;
  struct Case {
    const char* name;
    u16 type, recordType;
    u32 flags;
    u16 typeIndex;
    bool kind25;
    u16 typeIndexAfter;
  };
  const Case cases[] = {
      {"no record", 30, 31, 0x408, 12, false, 0},
      {"bit 3: kind flag 25", 30, 30, 0x8, 12, true, 12},
      {"bit 10: never hit", 30, 30, 0x400, 7, false, 7},
      {"bit 4 without a model height", 30, 30, 0x10, 7, false, 7},
      {"type 114", 114, 114, 0x400, 12, false, 106},
  };
  u32 ordinal = 9;
  for (const Case& k : cases) {
    SCOPED_TRACE(k.name);
    tables.loaded = {k.type};
    tables.recordType = k.recordType;
    // The record is little-endian: flags 0x408 become the bytes 08 04 00 00 at offset 0, and a
    // type index of 12 becomes 0C 00 at offset 4.
    for (u32 b = 0; b < 4; ++b) tables.typeRecord[b] = static_cast<u8>(k.flags >> (8 * b));
    tables.typeRecord[4] = static_cast<u8>(k.typeIndex);
    tables.typeRecord[5] = static_cast<u8>(k.typeIndex >> 8);
    tables.typeRecord[8] = 0xFD;  // word 2: 65533
    tables.typeRecord[9] = 0xFF;
    SCharacterSpawnParams p = Record(1, k.type);
    // Earlier characters of this table aren't released, so each case takes a fresh ordinal.
    CCharacter* c = m_units.SpawnCharacter(ordinal++, &p);
    ASSERT_NE(c, nullptr);
    const bool found = k.type == k.recordType;
    // The character keeps a pointer to the table's bytes. The next case rewrites the same buffer,
    // so these checks hold for the character just spawned and not for the earlier ones.
    EXPECT_EQ(c->m_typeRecord, found ? tables.typeRecord.data() : nullptr);
    EXPECT_EQ(c->m_hits.typeFlags, found ? k.flags : 0u);
    EXPECT_EQ((c->m_kindFlags & kCharaKindTypeFlag8) != 0, k.kind25);
    EXPECT_EQ(c->m_typeIndex, k.typeIndexAfter);
    EXPECT_EQ(c->m_typeWord2, found ? 65533u : 0u);
    EXPECT_EQ(c->m_modelScale, 1.0f);
  }
  // The tables are a local of this test and TearDown doesn't reset this pointer.
  g_BattleWorldServices.characterTables = nullptr;
}

// The model set's flags bits 10 and 14 give the character its voice-display
// byte (one byte for the sound and the action start) and its slow-gait byte.
// The cases run on one pooled character in turn, so each also shows that a
// new life keeps nothing of the last one's bytes.
TEST_F(SpawnFixture, TheModelSetFlagsGiveTheVoiceDisplayAndSlowGaitBytes) {
  struct Case {
    const char* name;
    u32 flags;
    u8 voiceDisplay, slowGaits;
  };
  const Case cases[] = {
      {"both bits", ModelSetParams::kFlagVoiceDisplay | ModelSetParams::kFlagSlowGaits, 1, 1},
      {"neither bit, the bits beside them set", 1u << 9 | ModelSetParams::kFlagTalks | ModelSetParams::kFlagKind9 |
                                                     ModelSetParams::kFlagTallBody,
       0, 0},
      {"bit 10", ModelSetParams::kFlagVoiceDisplay, 1, 0},
      {"bit 14", ModelSetParams::kFlagSlowGaits, 0, 1},
  };
  // Ties the bit numbers in the case names to the constants, so a changed constant stops the build
  // instead of leaving the names wrong.
  static_assert(ModelSetParams::kFlagVoiceDisplay == 1u << 10 && ModelSetParams::kFlagSlowGaits == 1u << 14);
  const CCharacter* first = nullptr;
  for (const Case& k : cases) {
    SCOPED_TRACE(k.name);
    // Each case gets its own files and heaps. The parameter tables are installed on these heaps,
    // so they are removed at the end of the loop body, before env is destroyed.
    CGameDataTestEnvironment env;
    for (auto& [id, bytes] : talv::fixtures::MinimalBattleParamFiles()) env.source.Set(id, std::move(bytes));
    // Model id 0's record (the files' only one) with the case's flags.
    PutField<u32>(env.source.Get(9485), CBattleParamTables::kHeaderSize + offsetof(ModelSetParams, flags), k.flags);
    ASSERT_TRUE(::test::InstallBattleParamTables(&env.mainHeap, &env.mainHeap, &env.fileHeap));
    ASSERT_NE(g_pBattleParamTables->GetModelSetParams(0), nullptr);
    ASSERT_EQ(g_pBattleParamTables->GetModelSetParams(0)->flags, k.flags);
    SCharacterSpawnParams p = Record(1, 1, 0);
    CCharacter* c = m_units.SpawnCharacter(9, &p);
    ASSERT_NE(c, nullptr);
    if (!first) first = c;
    EXPECT_EQ(c, first) << "the pool hands out the same character again";
    EXPECT_EQ(c->m_voiceDisplay, k.voiceDisplay);
    EXPECT_EQ(c->m_execution.modelFlag10, k.voiceDisplay);
    EXPECT_EQ(c->m_locomotion.modelFlag14, k.slowGaits);
    // Another model id has no record: no bytes.
    SCharacterSpawnParams other = Record(1, 1, 10);
    CCharacter* o = m_units.SpawnCharacter(10, &other);
    ASSERT_NE(o, nullptr);
    EXPECT_EQ(o->m_voiceDisplay, 0);
    EXPECT_EQ(o->m_execution.modelFlag10, 0);
    EXPECT_EQ(o->m_locomotion.modelFlag14, 0);
    // The order matters: the pool hands out the record freed last, so c has to be released after o
    // for the next case to get the same character again.
    m_units.ReleaseCharacter(o);
    m_units.ReleaseCharacter(c);
    ::test::RemoveBattleParamTables();
  }
}

// The loader reports every model as loaded, so the action table alone decides whether the
// character is ready.
TEST_F(SpawnFixture, AModelWaitsForTheActionTableItWillRunOn) {
  CFakeSetupModelQueries queries;
  queries.loaded = true;
  CFakeDataTables tables;
  g_BattleWorldServices.modelQueries = &queries;
  // The table that counts is the type's own, set 30, unless the campaign, kind flag 8, or game
  // mode 3 with kind flag 9 switches to the body class's set 117. A wheel stays with its type's
  // even in the campaign. Loading the table that doesn't count leaves the character not ready.
  struct Case {
    const char* name;
    u32 gameMode;
    u8 creation;
    u32 kindFlags;
    std::vector<u32> loaded;
    bool ready;
  };
  // Type 30, body class 2: its second table is data set 117.
  const Case cases[] = {
      {"the type's own table", 1, 0, 0, {30}, true},
      {"nothing loaded", 1, 0, 0, {}, false},
      {"only the body class's table outside the campaign", 1, 0, 0, {117}, false},
      {"the campaign takes the body class's", 0, 0, 0, {117}, true},
      {"the campaign does not take the type's", 0, 0, 0, {30}, false},
      {"a wheel in the campaign keeps its type's", 0, 0, kCharaKindWheel, {30}, true},
      {"kind flag 8 takes the body class's", 1, 1, kCharaKindUnflinching8, {117}, true},
      {"game mode 3 with kind flag 9", 3, 0, kCharaKindUnflinching9, {117}, true},
      {"kind flag 9 in another mode", 2, 0, kCharaKindUnflinching9, {117}, false},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.name);
    UseGameMode(k.gameMode);
    tables.loaded = k.loaded;
    auto chara = std::make_unique<CCharacter>();
    chara->m_spawnParams = Record(k.creation, 30);
    // Set by hand, because no spawn derives the kind flags for this character.
    chara->m_kindFlags = k.kindFlags;
    g_BattleWorldServices.characterTables = &tables;
    EXPECT_EQ(chara->IsModelReady(), k.ready);
    // Removed within the loop so that the same character can be asked again without tables, which
    // also leaves nothing behind for later tests.
    g_BattleWorldServices.characterTables = nullptr;
    EXPECT_TRUE(chara->IsModelReady()) << "without the data tables every set counts";
  }
}

TEST_F(SpawnFixture, AParkedModelInfoCharacterAsksForItsUnitModels) {
  CFakeSetupModelQueries queries;
  g_BattleWorldServices.modelQueries = &queries;
  // Creation kind 1 asks with command 14 and four words, where kind 0 asks with command 16 and
  // ten. The four values all differ, so two swapped words would show.
  SCharacterSpawnParams p = Record(1, 1, 33);
  p.model.group = 7;
  p.model.colour = 2;
  p.model.customIndex = 4;
  CCharacter* c = m_units.SpawnCharacter(12, &p);
  ASSERT_NE(c, nullptr);
  c->UpdatePendingSpawn();
  ASSERT_EQ(queries.requests.size(), 1u);
  EXPECT_EQ(queries.requests[0].first, 14u);  // group, model id, colour, custom index
  EXPECT_EQ(queries.requests[0].second, (std::vector<i64>{7, 33, 2, 4}));
  m_units.ReleaseCharacter(c);
}

// Setting despawnStep to 1 starts the sequence. Three calls leave the character active, the fourth
// parks it and resets the step to 0, and a fifth sets it up again.
TEST_F(SpawnFixture, DespawnTakesFourCallsAndKeepsThePlace) {
  SCharacterSpawnParams p = Record(1, 1);
  CCharacter* c = m_units.SpawnCharacter(9, &p);
  ASSERT_NE(c, nullptr);
  const S_FLOAT_VECTOR4 moved{-7.0f, 1.0f, 55.0f, 1.0f};
  const S_FLOAT_VECTOR4 turned{1.0f, 0.0f, 0.0f, 0.0f};
  // Place and facing are moved away from the record's, so the checks can tell a saved position
  // from the one the character was first spawned with.
  c->m_groundPosition = moved;
  c->m_facing = turned;
  c->m_stats.despawnStep = 1;
  for (int call = 1; call <= 3; ++call) {
    c->UpdatePendingSpawn();
    EXPECT_TRUE(c->m_stateA & kCharaStateAActive) << call;
  }
  c->UpdatePendingSpawn();
  EXPECT_FALSE(c->m_stateA & kCharaStateAActive);
  EXPECT_EQ(c->m_stats.despawnStep, 0);
  EXPECT_TRUE(c->m_stats.flags & kCharaStatsParked);
  // The last step writes the current place and facing into the spawn parameters. The respawn reads
  // them from there, which is why it comes back where it left and not where it first appeared.
  EXPECT_TRUE(Vec4Equal(c->m_spawnParams.position, moved));
  EXPECT_TRUE(Vec4Equal(c->m_spawnParams.facing, turned));
  // The next pass spawns it again where it left.
  c->UpdatePendingSpawn();
  EXPECT_TRUE(c->m_stateA & kCharaStateAActive);
  EXPECT_TRUE(Vec4Equal(c->m_groundPosition, moved));
}

// Person records are this test's bytes; every known person is chara 3,
// kind 0 with model 44 and motion set 6.
class CFakeDescriptorSources final : public IModelDescriptorSources {
 public:
  // A person is known by address alone; the 44 bytes are never read. For any other pointer out is
  // left untouched.
  bool GetPersonFacts(const void* record, SPersonModelFacts* out) override {
    if (record != &person) return false;
    out->charaId = 3;
    out->motionSet = 6;
    out->bodyClass = 4;
    return true;
  }
  bool GetPersonFactsById(u32, SPersonModelFacts*) override { return false; }
  const SModelCharaRecord* GetCharaRecord(u32 chara) override { return chara == 3 ? &record : nullptr; }
  u16 GetCharaModelId(u32 chara) override { return static_cast<u16>(chara); }
  u8 GetTableColour(u32) override { return 0; }
  u32 GetModelSetFlags(u32) override { return 0; }
  // True when at least one of the asked bits is set, not when all of them are.
  bool ModelInfoHasFlags(u32, u32 flags) override { return (modelInfoFlags & flags) != 0; }
  const void* GetPersonModelInfo(const void*) override { return nullptr; }
  u16 GetFixedModelId(u32) override { return 0; }
  bool TakeEquippedWeaponClass(u16*) override { return false; }
  u16 GetCustomWeaponKind(u32, bool) override { return 0; }
  const void* GetUnitCustomRecord(u32) override { return nullptr; }
  bool IsAltModelMode() override { return false; }

  u8 person[44] = {};
  // The record's kind makes the model id come from this 44, not from GetCharaModelId, which would
  // give 3.
  SModelCharaRecord record{SModelCharaRecord::eKIND_MODEL, {44}};
  u32 modelInfoFlags = 0;  // of every model-info entry
};

TEST_F(SpawnFixture, TheLastDespawnStepTakesTheDescriptorOfItsCommandsPersonAgain) {
  static CFakeDescriptorSources sources;
  // Static because the lambda below captures nothing and can still reach a static local.
  static const void* s_person = nullptr;
  g_BattleWorldServices.modelDescriptors = &sources;
  ::test::AiCommandFake access;
  access.person = [](const CAiCommand*) { return s_person; };
  access.InstallTargets();
  u8 commandBytes[8] = {};
  auto* command = reinterpret_cast<CAiCommand*>(commandBytes);  // only handed through
  struct Case {
    const char* name;
    CAiCommand* command;
    const void* person;
    u16 modelId;
    u16 type;
  };
  // In the first three cases the model id 10 and type 1 of the spawn record stay. With a known
  // person the descriptor is built anew: model 44 from the chara record and type 6 from the motion
  // set. The unknown person is simply an address the fake doesn't recognise.
  for (const Case& k : {Case{"no command", nullptr, sources.person, 10, 1},
                        Case{"no person", command, nullptr, 10, 1},
                        Case{"unknown person", command, commandBytes, 10, 1},
                        Case{"its person", command, sources.person, 44, 6}}) {
    SCOPED_TRACE(k.name);
    s_person = k.person;
    SCharacterSpawnParams p = Record(1, 1);
    CCharacter* c = m_units.SpawnCharacter(9, &p);
    ASSERT_NE(c, nullptr);
    c->m_stats.aiCommand = k.command;
    c->m_stats.despawnStep = 1;
    // Exactly four calls: the despawn is done and the parameters are rewritten, but the fifth call
    // that would set the character up again hasn't come.
    for (int call = 0; call < 4; ++call) c->UpdatePendingSpawn();
    EXPECT_EQ(c->m_stats.despawnStep, 0);
    EXPECT_EQ(c->m_spawnParams.model.modelId, k.modelId);
    EXPECT_EQ(c->m_spawnParams.model.modelClass, k.type);
    // The command is a buffer on this test's stack, so the pooled character must not keep pointing
    // at it.
    c->m_stats.aiCommand = nullptr;
    m_units.ReleaseCharacter(c);
  }
  g_BattleWorldServices.modelDescriptors = nullptr;
  ::test::AiCommandFake::Remove();
}

TEST_F(SpawnFixture, AReleasedCharacterGivesItsLoadedUnitBackToTheLoader) {
  CFakeSetupModelQueries queries;
  CFakeDescriptorSources sources;
  g_BattleWorldServices.modelQueries = &queries;
  g_BattleWorldServices.modelDescriptors = &sources;
  // Something goes back to the loader when the model is loaded, no other character of the type
  // remains and the release asks for it. Creation kind 0 then sends command 17 with seven words.
  // Kind 1 sends command 15 with four, and does so for flag 0x40000 but not for 0x8000. A mount
  // sends nothing.
  struct Case {
    const char* name;
    u8 creation;
    bool loaded;
    u32 modelInfoFlags;
    bool sibling;  // another character of the same type stays
    u32 releaseModel;
    std::optional<std::pair<u32, std::vector<i64>>> release;
  };
  // Type 30, model 10, group 4, colour -2, custom index 70.
  const Case cases[] = {
      {"a unit: 0, model, type, variant, custom index, checked, colour", 0, true, 0, false, 1,
       std::pair<u32, std::vector<i64>>{17, {0, 10, 30, 0, 70, 1, -2}}},
      {"a unit not loaded", 0, false, 0, false, 1, std::nullopt},
      {"a unit another character runs on", 0, true, 0, true, 1, std::nullopt},
      {"a model-info unit with models of its own", 1, true, 0x40000, false, 1,
       std::pair<u32, std::vector<i64>>{15, {4, 10, -2, 70}}},
      {"a model-info unit of shared models", 1, true, 0x8000, false, 1, std::nullopt},
      {"a mount", 4, true, 0x40000, false, 1, std::nullopt},
      {"no unload and no request", 0, true, 0, false, 0, std::nullopt},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.name);
    // The spawn needs a loaded model to be set up at once; the case's own value is applied later,
    // just before the release.
    queries.loaded = true;
    // The fake keeps adding to its list, so it is emptied before the count below is taken.
    queries.releases.clear();
    sources.modelInfoFlags = k.modelInfoFlags;
    auto spawn = [&](u8 creation, u16 modelId) {
      SCharacterSpawnParams p = Record(creation, 30, modelId);
      p.model.group = 4;
      p.model.colour = -2;
      p.model.customIndex = 70;
      return m_units.SpawnCharacter(12, &p);
    };
    CCharacter* c = spawn(k.creation, 10);
    ASSERT_NE(c, nullptr);
    // The sibling has model 11 instead of 10, so sharing the type is enough to keep the unit
    // loaded.
    CCharacter* sibling = k.sibling ? spawn(0, 11) : nullptr;
    queries.loaded = k.loaded;
    m_units.ReleaseCharacter(c, k.releaseModel);
    ASSERT_EQ(queries.releases.size(), k.release ? 1u : 0u);
    if (k.release) {
      EXPECT_EQ(queries.releases[0], *k.release);
    }
    EXPECT_EQ(c->m_modelRequested, 0u);
    // A 0 here releases the character without handing its unit back.
    if (sibling) m_units.ReleaseCharacter(sibling, 0);
  }
  g_BattleWorldServices.modelDescriptors = nullptr;
}

TEST_F(SpawnFixture, TheLastDespawnStepAndATableReloadStartTheCommandOver) {
  static std::vector<const CAiCommand*> s_reset;
  ::test::AiCommandFake access;
  access.reset = [](CAiCommand* command) { s_reset.push_back(command); };
  access.InstallRecords();
  u8 commandBytes[8] = {};
  auto* command = reinterpret_cast<CAiCommand*>(commandBytes);  // only handed through
  SCharacterSpawnParams p = Record(0, 1);
  CCharacter* c = m_units.SpawnCharacter(9, &p);
  ASSERT_NE(c, nullptr);
  c->m_stats.aiCommand = command;
  // A reload resets the command at once, with the character still active and no despawn under way.
  c->ReloadActionTables();
  EXPECT_EQ(s_reset, (std::vector<const CAiCommand*>{command}));
  c->m_stats.despawnStep = 1;
  // Stops one call short of the parking step, to show that the second reset belongs to the fourth
  // call and not to an earlier one.
  for (int call = 0; call < 3; ++call) c->UpdatePendingSpawn();
  EXPECT_EQ(s_reset.size(), 1u) << "the first three steps leave the command alone";
  c->UpdatePendingSpawn();
  EXPECT_EQ(s_reset, (std::vector<const CAiCommand*>{command, command}));
  // Besides setting up the check below, this drops the pointer to a local buffer before the
  // character goes back to the pool.
  c->m_stats.aiCommand = nullptr;
  c->ReloadActionTables();
  EXPECT_EQ(s_reset.size(), 2u) << "no command: nothing to reset";
  m_units.ReleaseCharacter(c);
  ::test::AiCommandFake::Remove();
}

// The side shows in two places, a kind flag and a state bit, and both must agree in each case.
TEST_F(SpawnFixture, TheModelCategoryAndTheUnitSideBitsFollowTheCreationKind) {
  CFakeDescriptorSources sources;
  g_BattleWorldServices.modelDescriptors = &sources;
  struct Case {
    const char* name;
    u8 creation;
    u16 modelId;
    u32 gameMode;
    u32 modelInfoFlags;
    u8 category;
    bool sideBits;
  };
  // In the campaign model id 300 is generic and gives category 2, while 10 and 900 belong to
  // charas and don't. Flag 0x8000 marks the side for a model-info unit, but a mount with the same
  // flag gets none. Where an expected value depends on a build constant, it is computed from that
  // constant.
  const Case cases[] = {
      {"a chara's model id: the model set's byte (none loaded: 0)", 0, 10, 1, 0, 0, false},
      {"a generic model in the campaign", 0, 300, 0, 0, 2, false},
      {"a generic model outside the campaign", 0, 300, 1, 0, 0, false},
      {"a late chara's model in the campaign", 0, 900, 0, 0, 0, false},
      {"a model-info unit", 1, 10, 1, 0, kModelInfoEntryClass < 2 ? 0 : 2, false},
      {"a model-info unit of its own side", 1, 10, 1, 0x8000, kModelInfoEntryClass < 2 ? 0 : 2, true},
      {"a custom character", 3, 10, 1, 0x8000, 2, kCustomObjectUnitByte == 1},
      {"a mount", 4, 10, 1, 0x8000, 255, false},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.name);
    UseGameMode(k.gameMode);
    sources.modelInfoFlags = k.modelInfoFlags;
    SCharacterSpawnParams p = Record(k.creation, 30, k.modelId);
    CCharacter* c = m_units.SpawnCharacter(12, &p);
    ASSERT_NE(c, nullptr);
    EXPECT_EQ(c->m_stats.modelCategory, k.category);
    EXPECT_EQ((c->m_kindFlags & kCharaKindSide) != 0, k.sideBits);
    EXPECT_EQ((c->m_stateA & kCharaStateATables1600B) != 0, k.sideBits);
    m_units.ReleaseCharacter(c);
  }
  g_BattleWorldServices.modelDescriptors = nullptr;
}

TEST_F(SpawnFixture, TheFirstDespawnStepHidesTheModelAndLeavesAPuffAtTheFeet) {
  std::vector<talv::fixtures::EffectRecordFixture> records(200);
  // All 200 records name effect number 1, the single object file loaded, so whichever record the
  // puff uses leads to an effect that exists.
  for (auto& r : records) r.number = 1;
  test::CEffectManagerFixture fx{{{1, talv::fixtures::SimpleEffectObjectFile(1)}}, std::vector<u32>(1400, 0), records};
  ASSERT_TRUE(fx.ok);
  struct Case {
    f32 bodyHeight;
    f32 groundHeight;
    f32 puffHeight;
  };
  // The puff appears 75 below the body or on the ground, whichever is higher: 200 - 75 = 125 is
  // above ground 0, but below a ground height of 150, which then wins.
  for (const Case& k : {Case{200.0f, 0.0f, 125.0f}, Case{200.0f, 150.0f, 150.0f}}) {
    SCOPED_TRACE(k.groundHeight);
    SCharacterSpawnParams p = Record(1, 1);
    CCharacter* c = m_units.SpawnCharacter(9, &p);
    ASSERT_NE(c, nullptr);
    CCharaModelSet model;  // handed in, so the release leaves it alone
    // The tall-box flag is the control: the step must clear the other two and leave this one.
    model.flags = kModelSetDrawn | kModelSetNearRange | kModelSetTallBox;
    c->m_bodyVisual.modelSet = &model;
    c->m_position = {30.0f, k.bodyHeight, -40.0f, 1.0f};
    c->m_groundHeight = k.groundHeight;
    c->m_stats.despawnStep = 1;
    c->UpdatePendingSpawn();
    EXPECT_EQ(model.flags, kModelSetTallBox) << "drawn and near-range flags cleared";
    EffectInstance* puff = nullptr;
    // Any used slot must be this case's puff, because the instances are freed at the end of each
    // round.
    for (u32 i = 0; i < kEffectInstanceCount; ++i) {
      EffectInstance* e = fx.controller->GetSlot(i);
      if (e && e->inUse) puff = e;
    }
    ASSERT_NE(puff, nullptr);
    // Row 3 of the world matrix is the translation, and a 1 at m[0][0] means the effect isn't
    // scaled along x.
    EXPECT_EQ(puff->world.m[3][0], 30.0f);
    EXPECT_EQ(puff->world.m[3][1], k.puffHeight);
    EXPECT_EQ(puff->world.m[3][2], -40.0f);
    EXPECT_EQ(puff->world.m[0][0], 1.0f);
    c->UpdatePendingSpawn();
    // The model set lives on the stack, so it is taken away again before the release.
    c->m_bodyVisual.modelSet = nullptr;
    m_units.ReleaseCharacter(c);
    fx.controller->FreeAllInstances();
  }
}

TEST_F(SpawnFixture, ReleaseBreaksHoldsBothWays) {
  SCharacterSpawnParams p = Record(1, 1);
  CCharacter* carrier = m_units.SpawnCharacter(9, &p);
  CCharacter* held = m_units.SpawnCharacter(10, &p);
  ASSERT_TRUE(carrier && held);
  // A hold is a pair of pointers, the carrier's m_partner and the held one's m_carrier. Whichever
  // side is released, both must be cleared, or the survivor points at a record the pool may hand
  // out again.
  carrier->m_partner = held;
  held->m_carrier = carrier;
  carrier->m_stateA &= ~kCharaStateAVisible;
  m_units.ReleaseCharacter(carrier);
  EXPECT_EQ(held->m_carrier, nullptr);
  EXPECT_EQ(carrier->m_partner, nullptr);

  CCharacter* other = m_units.SpawnCharacter(11, &p);
  ASSERT_NE(other, nullptr);
  other->m_partner = held;
  held->m_carrier = other;
  // The carrier is hidden during the hold. When the held character goes, the carrier must be shown
  // again, or it would stay invisible with nobody left to end the hold.
  other->m_stateA &= ~kCharaStateAVisible;
  m_units.ReleaseCharacter(held);
  EXPECT_EQ(other->m_partner, nullptr);
  EXPECT_TRUE(other->m_stateA & kCharaStateAVisible);
  EXPECT_EQ(held->m_carrier, nullptr);
}

// A hold broken across a stage wall puts the held character back where its
// carrier stood last frame, 50 lower, stopped and facing along the ground; a
// free path, or a carrier of kind flag 17, leaves it where it is.
TEST_F(SpawnFixture, AHoldBrokenAcrossAWallReturnsTheHeldCharacter) {
  ::test::SweepWorld walls(8, 8);
  walls.walls.SetCell(2, 0, 0x10);  // a -x face a little before x 1000, z 0-500
  ASSERT_TRUE(walls.Publish());
  struct Case {
    const char* name;
    f32 heldX;
    u32 carrierKind;
    bool returned;
  };
  // The carrier stands at x 850 and the wall is a little before 1000, so a held character at 1100
  // is beyond it and one at 870 isn't.
  const Case cases[] = {
      {"across the wall", 1100.0f, 0, true},
      {"on the carrier's side", 870.0f, 0, false},
      {"a kind-17 carrier", 1100.0f, kCharaKindSpecial, false},
  };
  u32 ordinal = 9;
  for (const Case& k : cases) {
    SCOPED_TRACE(k.name);
    SCharacterSpawnParams p = Record(1, 1);
    CCharacter* carrier = m_units.SpawnCharacter(ordinal++, &p);
    CCharacter* held = m_units.SpawnCharacter(ordinal++, &p);
    ASSERT_TRUE(carrier && held);
    carrier->m_kindFlags |= k.carrierKind;
    // The path starts from this stored position; the carrier's m_position isn't set here. With y
    // 120, the held character is put back at 120 - 50 = 70.
    carrier->m_movement.safePosition = {850.0f, 120.0f, 250.0f, 1.0f};
    held->m_position = {k.heldX, 120.0f, 250.0f, 1.0f};
    // Tilted upwards on purpose: without its y part the vector is (0, 0, -0.8), which becomes (0,
    // 0, -1) at unit length.
    held->m_facing = {0.0f, 0.6f, -0.8f, 0.0f};
    held->m_locomotion.fallVelocity = 5.0f;
    // Cleared first, so a warp bit found afterwards was set by BreakHold and not left from the
    // spawn.
    held->m_stateA &= ~(kCharaStateAWarp | kCharaStateAWarpSafe);
    carrier->m_partner = held;
    held->m_carrier = carrier;
    held->BreakHold();
    EXPECT_EQ(held->m_carrier, nullptr);
    EXPECT_EQ(carrier->m_partner, nullptr);
    EXPECT_EQ((held->m_stateA & kCharaStateAWarp) != 0, k.returned);
    if (k.returned) {
      const S_FLOAT_VECTOR4& at = held->m_action.placementPoint;
      EXPECT_FLOAT_EQ(at.x, 850.0f);
      EXPECT_FLOAT_EQ(at.y, 70.0f);
      EXPECT_FLOAT_EQ(at.z, 250.0f);
      EXPECT_FLOAT_EQ(held->m_movement.safePosition.y, 70.0f);
      EXPECT_EQ(held->m_locomotion.fallVelocity, 0.0f);
      EXPECT_FLOAT_EQ(held->m_facing.y, 0.0f);
      EXPECT_FLOAT_EQ(held->m_facing.z, -1.0f);
      EXPECT_FLOAT_EQ(held->m_movement.upVector.y, 1.0f);
    } else {
      EXPECT_EQ(held->m_locomotion.fallVelocity, 5.0f);
    }
  }
}

TEST_F(SpawnFixture, KillDefeatsOnceAndPlayersKeepTheirAction) {
  SCharacterSpawnParams p = Record(1, 1);
  CCharacter* c = m_units.SpawnCharacter(9, &p);
  CCharacter* killer = m_units.SpawnCharacter(10, &p);
  ASSERT_TRUE(c && killer);
  // Fixed because the check below expects one exact action id.
  c->m_frameRandom = 2;
  c->Kill(killer);
  EXPECT_TRUE(c->m_stateA & kCharaStateADefeated);
  EXPECT_EQ(c->m_stats.life, 0);
  EXPECT_EQ(c->m_stats.shownLife, 0);
  EXPECT_EQ(c->m_behaviour.killer, killer);
  EXPECT_EQ(c->m_requestedActionId, 1084);
  EXPECT_TRUE(c->m_stateB & kCharaStateBRequest);

  // Overwritten so that a second request would be noticed; the null killer would likewise show if
  // the second Kill stored it.
  c->m_requestedActionId = 65535;
  c->Kill(nullptr);  // already defeated: nothing
  EXPECT_EQ(c->m_behaviour.killer, killer);
  EXPECT_EQ(c->m_requestedActionId, 65535);

  // Ordinal 0 is a player's. The defeat is recorded as for others, but no reaction is requested,
  // so the player keeps its current action.
  CCharacter* player = m_units.SpawnCharacter(0, &p);
  ASSERT_NE(player, nullptr);
  player->Kill(killer);
  EXPECT_TRUE(player->m_stateA & kCharaStateADefeated);
  EXPECT_FALSE(player->m_stateB & kCharaStateBRequest);
}

// A squad despawned and spawned again in one frame (a warp) takes pool
// records freed moments before, some from lives that ended in a defeat: the
// new life starts whole and undefeated, with no striker left to credit.
TEST_F(SpawnFixture, ARespawnKeepsNothingOfTheRecordsDefeatedLife) {
  CFakeSetupModelQueries queries;
  g_BattleWorldServices.modelQueries = &queries;
  struct Case {
    const char* name;
    bool modelReady;
    // A plain function pointer, which the lambdas convert to because they capture nothing. It lets
    // the same checks run over both ways of spawning.
    CCharacter* (*spawn)(CUnitManager&, SCharacterSpawnParams*);
  };
  const Case cases[] = {
      {"numbered", true, [](CUnitManager& u, SCharacterSpawnParams* p) { return u.SpawnCharacter(9, p); }},
      {"AI", true, [](CUnitManager& u, SCharacterSpawnParams* p) { return u.SpawnAiCharacter(p, 0, 1.0f, 0, 0); }},
      {"AI, parked", false,
       [](CUnitManager& u, SCharacterSpawnParams* p) { return u.SpawnAiCharacter(p, 0, 1.0f, 0, 0); }},
  };
  constexpr u64 kLastLife = kCharaStateADefeated | kCharaStateAGone | kCharaStateAMovementGate;
  for (const Case& k : cases) {
    SCOPED_TRACE(k.name);
    queries.loaded = true;
    SCharacterSpawnParams p = Record(1, 1);
    CCharacter* striker = m_units.SpawnCharacter(0, &p);
    CCharacter* c = k.spawn(m_units, &p);
    ASSERT_TRUE(striker && c);
    // Three separate references to the striker, each of which could outlive the defeat on its own.
    c->m_lastStriker = c->m_lastPlayerStriker = c->m_hits.lastAttacker = striker;
    c->Kill(striker);
    // Adds the bits that Kill may not have set itself, so the respawn has the whole mask to clear.
    c->m_stateA |= kLastLife;
    // Release and respawn follow each other with no update between, so nothing but the spawn
    // itself can clean the record.
    m_units.QueueRelease(c, 0);
    m_units.FlushQueuedReleases();

    queries.loaded = k.modelReady;
    CCharacter* again = k.spawn(m_units, &p);
    ASSERT_EQ(again, c) << "the free list gives back the record freed last";
    if (!k.modelReady) {
      // Parked, it is no defeated character either, and its set-up once
      // the model is ready starts the life.
      EXPECT_EQ(again->m_stateA & (kLastLife | kCharaStateAActive), 0u);
      queries.loaded = true;
      again->UpdatePendingSpawn();
    }
    EXPECT_EQ(again->m_stateA & kLastLife, 0u);
    EXPECT_EQ(again->m_stateB & kCharaStateBRequest, 0u) << "the defeat's reaction request stayed";
    EXPECT_EQ(again->m_stats.life, again->m_stats.maxLife);
    // Needed beside the comparison above, which a life and a maximum of 0 would also pass.
    EXPECT_GT(again->m_stats.life, 0);
    EXPECT_EQ(again->m_lastStriker, nullptr);
    EXPECT_EQ(again->m_lastPlayerStriker, nullptr);
    EXPECT_EQ(again->m_hits.lastAttacker, nullptr);
    EXPECT_EQ(again->m_behaviour.killer, nullptr);
    EXPECT_TRUE(again->m_stateA & kCharaStateAActive);
    m_units.ReleaseCharacter(again);
    m_units.ReleaseCharacter(striker);
  }
}

// Stat ids fan out to different fields: 1 to the rating, 3 to rage, 6 to a grade and 22 to an
// affinity.
TEST(CharacterSetupTest, StatValuesAndAbilities) {
  CCharacter c;
  c.SetStatValue(1, 200);
  // The rating is three quarters of the value and goes no higher than 75: 40 gives 30, while 200
  // would give 150.
  EXPECT_EQ(c.m_stats.rating, 75);
  c.SetStatValue(1, 40);
  EXPECT_EQ(c.m_stats.rating, 30);
  c.SetStatValue(6, 300);
  // Grades are held to 255; 300 kept in a byte would wrap to 44.
  EXPECT_EQ(c.m_statGrades[2], 255);
  c.SetStatValue(3, 9);
  EXPECT_EQ(c.m_stats.rage, 9);
  c.SetStatValue(22, 7);
  EXPECT_EQ(c.m_stats.affinity[1], 7);

  c.SetStatValue(20, 200);
  c.AddAbility(20, 200);
  EXPECT_TRUE(c.m_hits.abilities.Has(20));
  // Two lots of 200 go in and 255 comes out: the level stops at the most a byte holds, where 400
  // would wrap to 144.
  EXPECT_EQ(c.m_hits.abilities.Level(20), 255u);
  c.AddAbility(64, 1);  // out of range
  // Id 64 is one past the 64-bit mask. A shift that wrapped round would have set id 0, hence the
  // look at that bit.
  EXPECT_FALSE(c.m_hits.abilities.Has(0));

  // 34 ids from 30 to 63 and 13 from 0 to 12 make 47; with id 20 from before, the list holds 48
  // and is full.
  for (u32 id = 30; id < 30 + 47; ++id) c.AddAbility(static_cast<u8>(id % 64), 1);  // 30-63, 0-12
  u32 count;
  // The first four bytes of counts hold the number of entries. They are copied out because counts
  // is not read as a u32 in place.
  std::memcpy(&count, c.m_hits.abilities.counts, sizeof count);
  EXPECT_EQ(count, 48u);
  const u64 before = c.m_hits.abilities.mask;
  c.AddAbility(13, 5);  // a 49th id is dropped
  // 13 is the first id the loop didn't add, so a refusal here is due to the full list and not to a
  // duplicate.
  EXPECT_FALSE(c.m_hits.abilities.Has(13));
  EXPECT_EQ(c.m_hits.abilities.mask, before);
  std::memcpy(&count, c.m_hits.abilities.counts, sizeof count);
  EXPECT_EQ(count, 48u);
}

TEST(CharacterSetupTest, UnitParamsTimesAndPairs) {
  struct Case {
    u16 frames[4];
    f32 pairTimes[2];
  };
  // Times are frames at 60 a second. In the pair 60, 120 the later second value counts, 120 / 60 =
  // 2.0; in 30, 15 the first stays, 30 / 60 = 0.5. 65535 means none: as a first value it gives
  // 999, and as a second it is ignored, so 90 gives 1.5.
  const Case cases[] = {
      {{60, 120, 30, 15}, {2.0f, 0.5f}},          // second later: it counts; earlier: the first
      {{65535, 65535, 90, 65535}, {999.0f, 1.5f}},  // none stays 999
      {{65535, 60, 0, 0}, {999.0f, 0.0f}},          // a second below "none" but not later
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.frames[0]);
    CCharacter chara;
    SUnitParamRecord r;
    r.count = 7;
    std::copy(std::begin(c.frames), std::end(c.frames), std::begin(r.frames));
    chara.SetupUnitParams(&r);
    EXPECT_FLOAT_EQ(chara.m_unitParams.pairTimes[0], c.pairTimes[0]);
    EXPECT_FLOAT_EQ(chara.m_unitParams.pairTimes[1], c.pairTimes[1]);
    EXPECT_EQ(chara.m_unitParams.counts[1], 7);
  }
  CCharacter player;
  player.m_kindFlags = kCharaKindPlayer | K(12);
  SUnitParamRecord r;
  r.count = 3;
  // With this flag the count goes to the first entry alone, so counts[1] stays 0; without it the
  // cases above find the count there.
  r.flags = SUnitParamRecord::kFlagNoSecondCount;
  player.SetupUnitParams(&r);
  EXPECT_EQ(player.m_unitParams.counts[0], 3);
  EXPECT_EQ(player.m_unitParams.counts[1], 0);
  // The whole word is compared: flag 12, set beforehand, has to go, while 6 and 18 are added and
  // the player flag stays.
  EXPECT_EQ(player.m_kindFlags, kCharaKindPlayer | K(6) | K(18));
  player.m_kindFlags |= K(17);
  // Called again with no record and with flag 17 set, which must take away the flag 18 left by the
  // first call.
  player.SetupUnitParams(nullptr);
  EXPECT_FALSE(player.m_kindFlags & K(18));
}

TEST(CharacterSetupTest, ScaleFactorsByModelId) {
  ModelSetParams params;
  // Zeroed so that just the fields written below can affect the result.
  std::memset(&params, 0, sizeof params);
  params.flags = 0x800;
  CCharacter c;
  // Type 1 lists 133.326; id 55 is not listed.
  c.ComputeScaleFactors(Record(0, 1, 55), &params);
  // With flag 0x800 the heights come from lists. An unlisted model id falls back to 117.468, a
  // scale of about 0.881; listed id 8 gives 99.9 instead. The height ratio is the type's height
  // over 117.468.
  EXPECT_FLOAT_EQ(c.m_modelScale, 117.468f / 133.326f);
  EXPECT_FLOAT_EQ(c.m_heightRatio, 133.326f / 117.468f);
  c.ComputeScaleFactors(Record(0, 1, 8), &params);
  EXPECT_FLOAT_EQ(c.m_modelScale, 99.9f / 133.326f);

  // Without the flag: the record's height over the body class height.
  params.flags = 0;
  const f32 h = 120.0f;
  // The height is a float at byte 8 of the record.
  std::memcpy(reinterpret_cast<u8*>(&params) + 8, &h, sizeof h);
  SCharacterSpawnParams r = Record(0, 1, 30);
  r.model.bodyClass = 4;
  c.ComputeScaleFactors(r, &params);  // game mode 0
  // Body class 4 divides by 99.9, so 120 gives a scale of about 1.201, while the ratio still
  // divides by 117.468 and gives about 1.022.
  EXPECT_FLOAT_EQ(c.m_modelScale, 120.0f / 99.9f);
  EXPECT_FLOAT_EQ(c.m_heightRatio, 120.0f / 117.468f);
}

TEST(CharacterSetupTest, PlacementLevelsTheFacing) {
  CCharacter c;
  c.m_kindFlags = kCharaKindPlayer;  // no sway
  // The facing loses its y part and is brought to unit length: (0, 0.5, 2) becomes (0, 0, 1). The
  // new character moves from the origin to (3, 0, 4), a distance of 5.
  c.PlaceAtSpawn({3.0f, 0.0f, 4.0f, 1.0f}, {0.0f, 0.5f, 2.0f, 0.0f});
  EXPECT_TRUE(Vec4Equal(c.m_facing, S_FLOAT_VECTOR4{0.0f, 0.0f, 1.0f, 0.0f}));
  EXPECT_FLOAT_EQ(c.m_motion.movedDistance, 5.0f);
  EXPECT_TRUE(Vec4Equal(c.m_previousPosition, c.m_position));
  EXPECT_EQ(c.m_swayAngle, 0.0f);
  // With y removed nothing is left to normalise, so the facing falls back to +x. The place is the
  // same as before, which makes the moved distance 0.
  c.PlaceAtSpawn({3.0f, 0.0f, 4.0f, 1.0f}, {0.0f, 1.0f, 0.0f, 0.0f});  // straight up
  EXPECT_TRUE(Vec4Equal(c.m_facing, S_FLOAT_VECTOR4{1.0f, 0.0f, 0.0f, 0.0f}));
  EXPECT_FLOAT_EQ(c.m_motion.movedDistance, 0.0f);

  CCharacter npc;
  // A character without the player flag gets a random sway. The seed makes the twenty draws
  // repeatable, and each must stay within 45 degrees either way, plus a little for rounding.
  g_sharedRandomState = 99;
  for (int i = 0; i < 20; ++i) {
    npc.PlaceAtSpawn({0.0f, 0.0f, 0.0f, 1.0f}, {0.0f, 0.0f, 1.0f, 0.0f});
    EXPECT_LE(std::fabs(npc.m_swayAngle), 3.14159265f / 4.0f + 1e-5f);
  }
}

}  // namespace

namespace {

}  // namespace
