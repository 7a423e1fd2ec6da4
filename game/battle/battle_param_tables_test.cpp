/*
 * Checks the battle parameter tables against files built in memory. The fixture registers a fake
 * file source, fills it with a minimal valid set and initialises one tables object; a test then
 * replaces files by id, calls Load and reads the records back. Input is written in file units
 * (frames at 60 a second, degrees, ids local to their table) and expected as seconds, radians and
 * ids that start at 5000 in the second tables. Replacements must be set before the Load that
 * should see them. Block counts on the test heaps show what Release and failed loads give back,
 * and the last tests cover making the tables and asking whether models are loaded.
 */
#include "game/battle/battle_param_tables.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <utility>
#include <vector>

#include "game/battle/attachment_list.h"
#include "game/battle/battle_param_tables_test_support.h"
#include "game/data/fake_file_source.h"
#include "tools/fixtures/battle_params.h"

namespace {

namespace fx = talv::fixtures;
// Pi / 180, the factor from the files' degrees to the radians expected after a load: 90 becomes
// about 1.5708.
constexpr f32 kRad = 0.017453292f;

// Member order matters: the heaps are declared before the source and the tables that use them, so
// they are destroyed after both.
struct BattleParamTablesTest : ::testing::Test {
  CTestHeap mainHeap;
  CTestHeap fileHeap;
  CFakeFileSource source{&fileHeap};
  CBattleParamTables tables;

  // Starts from a complete valid set, because one missing file makes Load fail. Init only prepares
  // the tables; a test calls Load itself once its own files are in place.
  BattleParamTablesTest() {
    SetGameDataFileSource(&source, &mainHeap);
    for (auto& [id, bytes] : fx::MinimalBattleParamFiles()) source.Set(id, std::move(bytes));
    EXPECT_EQ(tables.Init(nullptr, &fileHeap), 1u);
  }
  // The registered source is a member of this fixture, so the global registration must be cleared
  // here or it would point at a destroyed object in the next test.
  ~BattleParamTablesTest() override {
    tables.Release();
    SetGameDataFileSource(nullptr, nullptr);
  }
};

// Both shot files get the same two records, so the loop can expect equal results apart from the
// ids. Times are divided by 60 (30 frames give 0.5 s), angles go to radians, and each record is
// numbered with its table's base plus its index.
TEST_F(BattleParamTablesTest, ShotTablesAreConvertedAndNumberedAtLoad) {
  fx::ParamRecord shot(fx::kShotRecordSize);
  shot.Put<f32>(16, 30.f).Put<f32>(20, 60.f).Put<f32>(24, 999.f).Put<f32>(68, 6.f).Put<f32>(92, 12.f);
  shot.Put<f32>(124, 90.f).Put<f32>(128, -45.f).Put<f32>(132, 180.f).Put<f32>(164, 120.f);
  shot.Put<u16>(168, 7).Put<u16>(172, 2).Put<f32>(176, 30.f);
  fx::ParamRecord distanceSpread(fx::kShotRecordSize);
  // 998 sits just below the 999 that the first record turns into -1, so it must convert as an
  // ordinary time, 998 / 60. The 0xFFFF follow-up means none and must not be moved by the base.
  distanceSpread.Put<f32>(24, 998.f).Put<u16>(168, 0xFFFF).Put<u16>(172, 4).Put<f32>(176, 30.f);
  source.Set(9470, fx::WriteParamRecordFile({shot, distanceSpread}));
  source.Set(9472, fx::WriteParamRecordFile({shot, distanceSpread}));
  ASSERT_TRUE(tables.Load());

  for (u32 base : {0u, 5000u}) {
    SCOPED_TRACE(base);
    const ShotParam* s = tables.GetShotParam(base);
    ASSERT_NE(s, nullptr);
    EXPECT_FLOAT_EQ(s->activeFrom, 0.5f);
    EXPECT_FLOAT_EQ(s->activeUntil, 1.0f);
    // 999 in the file means no time and becomes exactly -1, not 999 / 60 = 16.65.
    EXPECT_EQ(s->timeC, -1.0f);
    EXPECT_FLOAT_EQ(s->timeD, 0.1f);
    EXPECT_FLOAT_EQ(s->timeG, 0.2f);
    EXPECT_FLOAT_EQ(s->yaw, 90.f * kRad);
    EXPECT_FLOAT_EQ(s->pitch, -45.f * kRad);
    EXPECT_FLOAT_EQ(s->roll, 180.f * kRad);
    EXPECT_FLOAT_EQ(s->lifetime, 2.0f);
    EXPECT_FLOAT_EQ(s->spread, 30.f * kRad);  // pattern 2: an angle
    EXPECT_EQ(s->shotId, base);
    // The stored 7 is local to its own table: it stays 7 in the first and becomes 5007 in the
    // second, so a follow-up is looked up in the table it came from.
    EXPECT_EQ(s->followUpShotId, base + 7);  // only the second table's ids move

    const ShotParam* d = tables.GetShotParam(base + 1);
    ASSERT_NE(d, nullptr);
    EXPECT_FLOAT_EQ(d->timeC, 998.f / 60.f);
    EXPECT_EQ(d->spread, 30.f);  // pattern 4: a distance
    EXPECT_EQ(d->followUpShotId, 0xFFFF);
    EXPECT_EQ(d->shotId, base + 1);
  }
}

// The two timeline tables treat a bad id differently: past the first the answer is null, past the
// second it is the last record. Callers therefore can't take a non-null timeline as proof that the
// id exists.
TEST_F(BattleParamTablesTest, LookupsPastATableAnswerNullOrTheLastTimeline) {
  fx::ParamRecord a = fx::EmptyTimeline(), b = fx::EmptyTimeline();
  fx::PutTimelineSlot(a, 0, 1, 0, 0, 1, 10);
  fx::PutTimelineSlot(b, 0, 1, 0, 0, 1, 20);
  source.Set(9473, fx::WriteParamRecordFile({a, b}));
  ASSERT_TRUE(tables.Load());

  EXPECT_EQ(tables.GetShotParam(1), nullptr);
  EXPECT_EQ(tables.GetShotParam(5001), nullptr);
  EXPECT_EQ(tables.GetShotParam(kBattleNoId), nullptr);
  EXPECT_EQ(tables.GetShotTimeline(1), nullptr);
  // The file holds shot id 10; loading it from the second table adds 5000.
  EXPECT_EQ(tables.GetShotTimeline(5000)->slots[0].shotId, 5010);
  EXPECT_EQ(tables.GetShotTimeline(5001)->slots[0].shotId, 5020);
  EXPECT_EQ(tables.GetShotTimeline(5002), tables.GetShotTimeline(5001));
  // kBattleNoId also lands past the second table's end, so it gives the last timeline here,
  // whereas GetShotParam answers null for it.
  EXPECT_EQ(tables.GetShotTimeline(kBattleNoId), tables.GetShotTimeline(5001));
  EXPECT_EQ(tables.GetModelSetParams(fx::kFixtureRiggedModelSet + 1), nullptr);
  EXPECT_NE(tables.GetModelSetParams(fx::kFixtureRiggedModelSet), nullptr);
  EXPECT_NE(tables.GetModelSetParams(0), nullptr);

  // With no records there is no last timeline to fall back on, so even the table's first id
  // answers null. Loading again on the same object replaces the earlier contents.
  source.Set(9473, fx::WriteParamRecordFile({}));
  ASSERT_TRUE(tables.Load());
  EXPECT_EQ(tables.GetShotTimeline(5000), nullptr);
}

// The same timeline goes into both tables, so only the shot ids may differ: 4 stays 4 in the first
// and reads 5004 in the second. The empty id 0xFFFF stays as it is in both.
TEST_F(BattleParamTablesTest, TimelinesActionParamsAndEffectOffsetsAreConverted) {
  fx::ParamRecord t = fx::EmptyTimeline();
  fx::PutTimelineSlot(t, 0, 3, 30.f, 999.f, 2, 4);
  fx::PutTimelineSlot(t, 14, 3, 6.f, 15.f, 2, 0xFFFF);
  t.Put<u16>(2, 12);  // overwritten at load
  source.Set(9471, fx::WriteParamRecordFile({t}));
  source.Set(9473, fx::WriteParamRecordFile({t}));

  fx::ParamRecord action(fx::kActionParamSize);
  for (u32 at : {8u, 12u, 16u, 32u, 40u, 44u, 48u, 64u}) action.Put<f32>(at, 90.f);
  // Replaces two of the angles just written with values of 65534 and above, which must come
  // through unconverted. Offset 20 gets a plain 90 to show that fields outside the angle list are
  // left alone.
  action.Put<f32>(12, 65534.f).Put<f32>(64, 70000.f).Put<f32>(20, 90.f);
  action.Put<f32>(72, 30.f).Put<f32>(76, 60.f).Put<f32>(80, 999.f);
  source.Set(9474, fx::WriteParamRecordFile({action}));

  ASSERT_TRUE(tables.Load());
  for (u32 id : {0u, 5000u}) {
    const ShotTimeline* tl = tables.GetShotTimeline(id);
    ASSERT_NE(tl, nullptr);
    EXPECT_EQ(tl->slots[0].boneId, 3);
    EXPECT_EQ(tl->slots[0].appendedId, 0xFFFF);
    EXPECT_FLOAT_EQ(tl->slots[0].start, 0.5f);
    EXPECT_EQ(tl->slots[0].interval, -1.0f);
    EXPECT_EQ(tl->slots[0].shotId, id + 4);
    EXPECT_FLOAT_EQ(tl->slots[14].interval, 0.25f);
    EXPECT_EQ(tl->slots[14].shotId, 0xFFFF);
  }
  const ActionParamRecord* p = tables.GetActionParams(0);
  ASSERT_NE(p, nullptr);
  EXPECT_FLOAT_EQ(p->GetF32(8), 90.f * kRad);
  EXPECT_FLOAT_EQ(p->GetF32(48), 90.f * kRad);
  EXPECT_EQ(p->GetF32(12), 65534.f);  // no-value values stay
  EXPECT_EQ(p->GetF32(64), 70000.f);
  EXPECT_EQ(p->GetF32(20), 90.f);  // not an angle field
  EXPECT_FLOAT_EQ(p->GetF32(72), 0.5f);
  // Unlike a timeline's interval, 999 has no special meaning in this field and is divided by 60
  // like any other time.
  EXPECT_FLOAT_EQ(p->GetF32(80), 999.f / 60.f);
}

// The two flag bytes are worked out at load from the rest of the record. A moved, rotated or
// scaled record sets hasTransform; a negative parameter clears paramsSet and leaves hasTransform
// at 0.
TEST_F(BattleParamTablesTest, EffectOffsetsGetTheirDerivedBytes) {
  struct Case {
    const char* name;
    u32 at;
    f32 value;
    u8 hasTransform, paramsSet;
  };
  const Case cases[] = {
      {"identity", 0, 0.f, 0, 1},           {"translated", 12, 5.f, 1, 1},
      {"rotated", 24, 10.f, 1, 1},          {"scaled", 40, 2.f, 1, 1},
      {"negative parameter", 48, -1.f, 0, 0}, {"negative +4", 4, -0.5f, 0, 0},
  };
  std::vector<fx::ParamRecord> records;
  for (const Case& c : cases) {
    fx::ParamRecord r = fx::IdentityEffectOffset();
    // Offset 0 stands for "no change", so the identity case keeps the fixture record untouched.
    if (c.at) r.Put<f32>(c.at, c.value);
    records.push_back(r);
  }
  source.Set(9483, fx::WriteParamRecordFile(records));
  ASSERT_TRUE(tables.Load());
  for (u32 i = 0; i < std::size(cases); ++i) {
    SCOPED_TRACE(cases[i].name);
    const EffectOffsetRecord* r = tables.GetEffectOffset(i);
    ASSERT_NE(r, nullptr);
    EXPECT_EQ(r->hasTransform, cases[i].hasTransform);
    EXPECT_EQ(r->paramsSet, cases[i].paramsSet);
  }
  EXPECT_FLOAT_EQ(tables.GetEffectOffset(2)->rotation[1], 10.f * kRad);
  // The whole table as the projectiles' effects read it.
  const std::span<const EffectOffsetRecord> all = tables.GetEffectOffsets();
  ASSERT_EQ(all.size(), std::size(cases));
  EXPECT_EQ(&all[2], tables.GetEffectOffset(2));
  EXPECT_EQ(tables.GetEffectOffset(static_cast<u32>(all.size())), nullptr);
}

// The read order is part of the contract: a failure leaves the files before it loaded and those
// after it not.
TEST_F(BattleParamTablesTest, FilesLoadInOrderAndAMissingOneStopsTheLoad) {
  ASSERT_TRUE(tables.Load());
  EXPECT_EQ(source.TakeReads(), fx::BattleParamFileIds());
  for (u32 f = 0; f < CBattleParamTables::eSPARE; ++f) EXPECT_TRUE(tables.IsLoaded(CBattleParamTables::EFile(f)));
  EXPECT_FALSE(tables.IsLoaded(CBattleParamTables::eSPARE));
  u32 size = 0;
  ASSERT_NE(tables.GetCommonRecord(&size), nullptr);
  EXPECT_EQ(size, 16u);

  // The earlier load had succeeded, so the later slots reading as not loaded also shows that a new
  // Load drops the old contents first. Release must then cope with a partly filled set.
  source.Remove(9474);
  EXPECT_FALSE(tables.Load());
  EXPECT_TRUE(tables.IsLoaded(CBattleParamTables::eTIMELINES_2));
  EXPECT_FALSE(tables.IsLoaded(CBattleParamTables::eACTION_PARAMS));
  EXPECT_FALSE(tables.IsLoaded(CBattleParamTables::eMODEL_ENTRIES));
  tables.Release();
  EXPECT_EQ(fileHeap.CountUsedBlocks(), 0u);
}

TEST_F(BattleParamTablesTest, MalformedFilesAreRefusedAndFreed) {
  struct Case {
    const char* name;
    u32 id;
    std::vector<u8> bytes;
  };
  // One byte less than the 16-byte header.
  std::vector<u8> shortHeader(15, 0);
  std::vector<u8> shotsOneShort = fx::WriteParamRecordFile({fx::ParamRecord(fx::kShotRecordSize)});
  shotsOneShort.pop_back();
  // Records that fit, but whose second-table ids would pass 65534.
  std::vector<u8> tooManySecondShots(16 + size_t{60535} * fx::kShotRecordSize, 0);
  // The record count is stored low byte first: 60535 is 0xEC77, so 0x77 is followed by 0xEC.
  tooManySecondShots[0] = 60535 & 0xFF;
  tooManySecondShots[1] = 60535 >> 8;
  const Case cases[] = {
      {"common header cut", 9468, shortHeader},
      {"model sets count past end", 9485, fx::WriteParamRecordFile({fx::ParamRecord(fx::kModelSetSize)}, 2)},
      {"shot record cut", 9470, shotsOneShort},
      {"huge shot count", 9472, fx::WriteParamRecordFile({}, 0xFFFFFFFF)},
      {"second table ids overflow", 9472, tooManySecondShots},
      {"timeline count past end", 9471, fx::WriteParamRecordFile({fx::EmptyTimeline()}, 0x01000001)},
      {"action params past end", 9474, fx::WriteParamRecordFile({}, 1)},
      {"model entries past end", 9475, fx::WriteParamRecordFile({}, 0x08000000)},
      {"effect offsets past end", 9483, fx::WriteParamRecordFile({}, 3)},
      {"sound table header cut", 9481, std::vector<u8>(8, 0)},
  };
  // Each case starts again from the valid set, so only its own file can be the reason for the
  // refusal.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    for (auto& [id, bytes] : fx::MinimalBattleParamFiles()) source.Set(id, std::move(bytes));
    source.Set(c.id, c.bytes);
    EXPECT_FALSE(tables.Load());
    // Finds the slot that reads the case's file. The search has no upper limit, so a new case must
    // use an id that GetFileId returns for some slot.
    u32 slot = 0;
    while (CBattleParamTables::GetFileId(CBattleParamTables::EFile(slot)) != c.id) ++slot;
    EXPECT_FALSE(tables.IsLoaded(CBattleParamTables::EFile(slot)));
    // The file just before the bad one must have loaded, which pins the failure to this slot; slot
    // 0 has none before it.
    EXPECT_TRUE(slot == 0 || tables.IsLoaded(CBattleParamTables::EFile(slot - 1)));
    tables.Release();
    EXPECT_EQ(fileHeap.CountUsedBlocks(), 0u);
  }
}

TEST_F(BattleParamTablesTest, AppendShotTimelineFillsTheEmptyTailOnce) {
  fx::ParamRecord target = fx::EmptyTimeline(), extra = fx::EmptyTimeline(), full = fx::EmptyTimeline();
  // Fills 13 of the 15 slots, leaving only 13 and 14 free for the append.
  for (u16 s = 0; s < 13; ++s) fx::PutTimelineSlot(target, s, 0, 0, 0, 1, static_cast<u16>(100 + s));
  fx::PutTimelineSlot(extra, 0, 5, 60.f, 0, 1, 200);
  fx::PutTimelineSlot(extra, 2, 5, 60.f, 0, 1, 202);  // slot 1 stays empty
  for (u16 s = 0; s < 15; ++s) fx::PutTimelineSlot(full, s, 0, 0, 0, 1, 300);
  source.Set(9471, fx::WriteParamRecordFile({target, extra, full}));
  ASSERT_TRUE(tables.Load());

  // The source is copied by position into the free tail: its slot 0 goes to 13 and its slot 1 to
  // 14, and slot 2 with shot 202 no longer fits. The target's first slot then records the source's
  // id in appendedId, which blocks any later append.
  tables.AppendShotTimeline(0, 1);
  const ShotTimeline* t = tables.GetShotTimeline(0);
  EXPECT_EQ(t->slots[0].appendedId, 1);
  EXPECT_EQ(t->slots[12].shotId, 112);
  EXPECT_EQ(t->slots[13].shotId, 200);
  EXPECT_EQ(t->slots[13].boneId, 5);
  EXPECT_FLOAT_EQ(t->slots[13].start, 1.0f);
  EXPECT_EQ(t->slots[14].shotId, 0xFFFF);  // the extra's empty slot 1 leaves it

  // Already appended: a second append changes nothing.
  tables.AppendShotTimeline(0, 2);
  EXPECT_EQ(t->slots[0].appendedId, 1);
  EXPECT_EQ(t->slots[14].shotId, 0xFFFF);

  // A full timeline records the append but has no room.
  tables.AppendShotTimeline(2, 1);
  EXPECT_EQ(tables.GetShotTimeline(2)->slots[0].appendedId, 1);
  EXPECT_EQ(tables.GetShotTimeline(2)->slots[14].shotId, 300);

  // None of these may mark timeline 1: itself as source, no source, no target, and a source id
  // past the three loaded records. Timeline 1 has only served as a source so far, so its mark is
  // still 0xFFFF.
  for (auto [id, extraId] : {std::pair<u32, u32>{1, 1}, {1, 0xFFFF}, {0xFFFF, 1}, {1, 9}}) {
    tables.AppendShotTimeline(id, extraId);
    EXPECT_EQ(tables.GetShotTimeline(1)->slots[0].appendedId, 0xFFFF) << id << " " << extraId;
  }
}

TEST_F(BattleParamTablesTest, AppendingTheSecondTablesLastTimelineToItself) {
  // Ids past the second table read as its last record: the source is the target.
  fx::ParamRecord t = fx::EmptyTimeline();
  fx::PutTimelineSlot(t, 0, 0, 0, 0, 1, 1);
  fx::PutTimelineSlot(t, 1, 0, 0, 0, 1, 2);
  source.Set(9473, fx::WriteParamRecordFile({t}));
  ASSERT_TRUE(tables.Load());
  // Both ids resolve to one record, so the copy must take only the slots filled beforehand. Slots
  // 0 and 1 go to 2 and 3; rereading the growing record would also put 5001 into slot 4.
  tables.AppendShotTimeline(5000, 5007);
  const ShotTimeline* r = tables.GetShotTimeline(5000);
  EXPECT_EQ(r->slots[2].shotId, 5001);
  EXPECT_EQ(r->slots[3].shotId, 5002);
  EXPECT_EQ(r->slots[4].shotId, 0xFFFF);
}

TEST_F(BattleParamTablesTest, ModelEntriesAreCollectedAndMapped) {
  std::vector<fx::ParamRecord> entries;
  for (i16 i = 0; i < 10; ++i) entries.push_back(fx::ModelEntryRecord(7, 0, {i16(10 + i), 1437, 1438, 13, 14}));
  entries.insert(entries.begin() + 1, fx::ModelEntryRecord(7, 1, {50, 0, 0, 0, 0}));   // disabled
  entries.insert(entries.begin() + 2, fx::ModelEntryRecord(7, 0, {-1, 0, 0, 0, 0}));   // no model
  entries.insert(entries.begin() + 3, fx::ModelEntryRecord(8, 0, {60, 0, 0, 0, 0}));   // other id
  source.Set(9475, fx::WriteParamRecordFile(entries));
  ASSERT_TRUE(tables.Load());

  const ModelEntry* got[CBattleParamTables::kMaxCollectedEntries] = {};
  // Ten entries qualify but only the first eight are collected, in file order: models 10 to 17,
  // with the three inserted records skipped.
  ASSERT_EQ(tables.CollectModelEntries(7, got), 8u);
  for (u32 i = 0; i < 8; ++i) EXPECT_EQ(got[i]->models[0], 10 + static_cast<i32>(i));
  EXPECT_EQ(tables.CollectModelEntries(9, got), 0u);

  struct Case {
    u32 variant;
    i32 model;
  };
  // Variants 0 to 4 pick from the entry's five models and anything else falls back to the first.
  // Models 1437 and 1438 come out exchanged: variant 1 answers 1438 although models[1] holds 1437.
  for (Case c : {Case{0, 10}, {1, 1438}, {2, 1437}, {3, 13}, {4, 14}, {5, 10}, {65533, 10}, {65535, 10}, {77, 10}})
    EXPECT_EQ(GetModelEntryModelId(0, c.variant, got), c.model) << c.variant;
}

TEST_F(BattleParamTablesTest, ModelEntriesReadAsAttachmentEntriesForTheTablesLife) {
  fx::ParamRecord slotted = fx::ModelEntryRecord(7, 0x8, {30, 31, 0, 0, 0});
  slotted.Put<i8>(2, 3).Put<i8>(3, 1).Put<i16>(4, 66).Put<f32>(8, 1.5f).Put<f32>(12, 0.25f).Put<i16>(18, 12);
  source.Set(9475, fx::WriteParamRecordFile({fx::ModelEntryRecord(7, 1, {50, 0, 0, 0, 0}),  // disabled
                                             fx::ModelEntryRecord(8, 0, {60, 0, 0, 0, 0}), slotted,
                                             fx::ModelEntryRecord(7, 0, {-1, 0, 0, 0, 0}),  // no model
                                             fx::ModelEntryRecord(7, 0, {32, 0, 0, 0, 0})}));
  ASSERT_TRUE(tables.Load());
  const u32 blocksLoaded = fileHeap.CountUsedBlocks();

  const ModelEntry* models[CBattleParamTables::kMaxCollectedEntries] = {};
  const AttachmentEntry* got[CBattleParamTables::kMaxCollectedEntries] = {};
  // Both collectors apply the same filter and keep file order, so index 0 is the slotted entry in
  // either list.
  ASSERT_EQ(tables.CollectAttachmentEntries(7, got), 2u);
  ASSERT_EQ(tables.CollectModelEntries(7, models), 2u);
  EXPECT_EQ(models[0]->models[0], 30);
  EXPECT_EQ(got[0]->key, 7);
  EXPECT_EQ(got[0]->slot, 3);
  EXPECT_EQ(got[0]->channel, 1);
  EXPECT_EQ(got[0]->joint, 66);
  EXPECT_FLOAT_EQ(got[0]->scale, 1.5f);
  EXPECT_FLOAT_EQ(got[0]->alpha, 0.25f);
  EXPECT_EQ(got[0]->flags, AttachmentEntry::kFlagStandsInForBody);
  EXPECT_EQ(got[0]->defaultMotion, 12);
  EXPECT_EQ(got[1]->flags, 0);
  EXPECT_EQ(tables.CollectAttachmentEntries(9, got), 0u);

  // The decoded entries are one block beside the files, freed with them.
  source.Remove(9474);
  EXPECT_FALSE(tables.Load());
  // File 9474 loads before the model entries, so its absence leaves them unloaded and nothing is
  // collected. Pointers collected before this Load must not be used after it.
  EXPECT_EQ(tables.CollectAttachmentEntries(7, got), 0u);
  EXPECT_LT(fileHeap.CountUsedBlocks(), blocksLoaded);
  tables.Release();
  EXPECT_EQ(fileHeap.CountUsedBlocks(), 0u);
}

TEST_F(BattleParamTablesTest, TheTablesAreMadeLoadedOrNotAtAllAndLeaveTheirSlotAlone) {
  CTestHeap objectHeap;
  source.Remove(9481);
  // A failed make returns null, gives back both the object and the files already read, and leaves
  // the id of the file that stopped it for the caller to report.
  EXPECT_EQ(MakeBattleParamTables(&objectHeap, nullptr, &fileHeap), nullptr);
  EXPECT_EQ(GetBattleParamTablesFailure(), 9481u);
  EXPECT_EQ(objectHeap.CountUsedBlocks(), 0u);
  EXPECT_EQ(fileHeap.CountUsedBlocks(), 0u);

  for (auto& [id, bytes] : fx::MinimalBattleParamFiles()) source.Set(id, std::move(bytes));
  CBattleParamTables* made = MakeBattleParamTables(&objectHeap, nullptr, &fileHeap);
  ASSERT_NE(made, nullptr);
  EXPECT_EQ(GetBattleParamTablesFailure(), 0u);
  EXPECT_NE(made->GetShotParam(0), nullptr);
  EXPECT_EQ(g_pBattleParamTables, nullptr) << "the owner puts them in the slot";
  // The tables must go back to the heap they were made from; freeing them also releases their
  // files.
  FreeBattleParamTables(&objectHeap, made);
  EXPECT_EQ(objectHeap.CountUsedBlocks(), 0u);
  EXPECT_EQ(fileHeap.CountUsedBlocks(), 0u);
}

// Answers from values the test sets and logs each query as text, so a test can check which query
// was made, with what arguments and in what order.
struct CFakeModelQueries final : test::ModelLoadQueriesDefaults {
  std::vector<std::pair<u32, u32>> loaded;  // model, variant
  std::vector<std::string> calls;
  bool ready = true;
  bool IsModelLoaded(u32 model, u32 variant) override {
    calls.push_back("model " + std::to_string(model) + "/" + std::to_string(variant));
    return std::find(loaded.begin(), loaded.end(), std::pair{model, variant}) != loaded.end();
  }
  bool AreModelPartsLoaded(u32 group, u32 model, u32 colour, u32 custom) override {
    calls.push_back("parts " + std::to_string(group) + "/" + std::to_string(model) + "/" + std::to_string(colour) +
                    "/" + std::to_string(custom));
    return ready;
  }
  bool RequestCharacter(const void* record, u32 number) override {
    calls.push_back(std::string("chara ") + (record ? "record" : std::to_string(number)));
    return ready;
  }
};

TEST_F(BattleParamTablesTest, DescriptorsAskTheResourceManagerBySourceKind) {
  source.Set(9475, fx::WriteParamRecordFile({fx::ModelEntryRecord(4, 0, {40, 41, 0, 0, 0}),
                                             fx::ModelEntryRecord(4, 0, {42, 43, 0, 0, 0})}));
  ASSERT_TRUE(tables.Load());
  CFakeModelQueries q;
  ModelDescriptor d;
  d.motionSet = 4;
  d.variant = 1;
  q.loaded = {{41, 1}};
  // Every collected entry must have its model loaded: variant 1 needs 41 and 43, and 43 is still
  // missing.
  EXPECT_FALSE(AreModelEntriesLoaded(tables, d, q));
  q.loaded.push_back({43, 1});
  EXPECT_TRUE(AreModelEntriesLoaded(tables, d, q));
  d.variant = -3;  // none: variant 0 models, asked with the variant as stored
  // As an unsigned 16-bit value -3 is 65533, which selects the first models, 40 and 42, but is
  // passed on unchanged in the query.
  q.loaded = {{40, 65533}, {42, 65533}};
  EXPECT_TRUE(AreModelEntriesLoaded(tables, d, q));
  d.motionSet = 5;
  EXPECT_TRUE(AreModelEntriesLoaded(tables, d, q));  // no entries

  q.calls.clear();
  int record = 0;
  d = {};
  d.modelId = 700;
  d.colour = 2;
  d.group = 5;
  d.customIndex = 71;
  q.loaded = {{700, 2}};
  EXPECT_TRUE(IsModelDescriptorLoaded(d, q));
  d.sourceKind = ModelDescriptor::eSOURCE_MODEL_INFO;
  EXPECT_TRUE(IsModelDescriptorLoaded(d, q));
  d.sourceKind = ModelDescriptor::eSOURCE_MODEL_INFO_RECORD;
  EXPECT_TRUE(IsModelDescriptorLoaded(d, q)) << "no record: nothing asked";
  d.record = &record;
  EXPECT_TRUE(IsModelDescriptorLoaded(d, q));
  d.sourceKind = ModelDescriptor::eSOURCE_CUSTOM;
  d.record = nullptr;
  EXPECT_TRUE(IsModelDescriptorLoaded(d, q));
  d.sourceKind = ModelDescriptor::eSOURCE_SPECIAL;
  EXPECT_FALSE(IsModelDescriptorLoaded(d, q));
  // Six checks leave only four queries: the record kind without a record answers true and the
  // special kind answers false, both without asking.
  EXPECT_EQ(q.calls, (std::vector<std::string>{"model 700/2", "parts 5/700/2/71", "chara record", "chara 2"}));
}

}  // namespace
