#include "game/data/resources/battle_layout.h"

#include <gtest/gtest.h>

#include <cmath>

#include "game/data/campaign_fakes.h"
#include "game/data/fake_file_source.h"
#include "game/data/resources/resource_test_support.h"
#include "tools/fixtures/battle_layout.h"

namespace {

namespace fx = talv::fixtures;

bool IsListedForTest(u32 id) { return id == 90 || id == 200; }

// Loads layouts with the game data's heaps; every load and unload ends with
// the file heap empty, and the main heap empty after the unload.
class BattleLayoutTest : public ::testing::Test {
 protected:
  void SetUp() override {
    g_ResourceServices.battleWorld = &world;
    g_ResourceServices.isListedSeId = &IsListedForTest;
    g_CampaignServices.battle = &battle;
    loader.SetAllocator(&env.mainHeap);
    for (u32 file : {9603u, 10090u, 10093u}) env.source.Set(file, fx::WriteTroopFile({}));
  }
  void TearDown() override {
    if (loaded) Unload();
    g_CampaignServices.battle = nullptr;
  }
  // Officers, troops and links of layout n (links only below 113).
  void Files(u32 n, const std::vector<fx::BlRecord>& officers, const std::vector<fx::BlRecord>& troops,
             const std::vector<fx::BlRecord>& links = {}) {
    env.source.Set(GetBattleOfficerFileId(n), fx::WriteOfficerFile(officers));
    env.source.Set(GetBattleTroopFileId(n), fx::WriteTroopFile(troops));
    if (GetBattleLinkFileId(n) != kNoFileId) env.source.Set(GetBattleLinkFileId(n), fx::WriteLinkFile(links));
    if (GetBattleActionFileId(n) != kNoFileId) env.source.Set(GetBattleActionFileId(n), fx::WriteActionFile({}));
  }
  u32 Load(u32 n, u32 a = 0) {
    const u32 result = loader.Load(n, &entry, nullptr, a, 0);
    EXPECT_EQ(env.fileHeap.CountUsedBlocks(), 0u) << "file buffers freed";
    if (!result) {
      EXPECT_EQ(env.mainHeap.CountUsedBlocks(), 0u) << "a failed load frees what it built";
    }
    loaded = result != 0;
    return result;
  }
  void Unload() {
    loader.Unload(0, &entry);
    loaded = false;
    EXPECT_EQ(entry.payload.valid, 0u);
    EXPECT_EQ(entry.handle, nullptr);
    EXPECT_EQ(env.mainHeap.CountUsedBlocks(), 0u) << "everything freed";
  }
  S_LAYOUT_OFFICER& Officer(u32 i) { return GetLayoutOfficers(entry.payload)->Records()[i]; }
  S_LAYOUT_TROOP& Troop(u32 i) { return GetLayoutTroops(entry.payload)->Records()[i]; }
  u32 TroopCount() { return GetLayoutTroops(entry.payload)->count; }

  CGameDataTestEnvironment env;
  ::test::CResourceServicesScope services;
  ::test::CFakeBattleLayoutWorld world;
  CFakeBattleHost battle;
  CBattleLayoutLoader loader;
  CBattleLayoutLoader::Entry entry{};
  bool loaded = false;
};

TEST_F(BattleLayoutTest, OfficerIdsFollowTheLayoutTable) {
  const struct {
    u32 layout, firstId;
  } cases[] = {{0, 0}, {58, 0}, {100, 0}, {112, 0}, {113, 1000}, {114, 2000}, {115, 900}, {126, 900}, {127, 1600}, {128, 1600}};
  services.tables->battleLayouts.links[100] = services.tables->battleLayouts.links[112] = 20000;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.layout);
    Files(c.layout, {fx::BlOfficer(1), fx::BlOfficer(2)}, {});
    ASSERT_EQ(Load(c.layout), 1u);
    EXPECT_EQ(entry.payload.valid, 1u);
    EXPECT_NE(entry.handle, nullptr);
    EXPECT_EQ(GetLayoutOfficers(entry.payload)->count, 2u);
    EXPECT_EQ(Officer(0).record.officerId, c.firstId);
    EXPECT_EQ(Officer(1).record.officerId, c.firstId + 1);
    EXPECT_EQ(entry.payload.links == nullptr, c.layout >= 113);
    Unload();
  }
}

TEST_F(BattleLayoutTest, LayoutsWithoutTheirOwnRowsNeedInstalledLinks) {
  Files(70, {fx::BlOfficer(1)}, {});
  EXPECT_EQ(Load(70), 0u);
}

TEST_F(BattleLayoutTest, FollowersAreEmittedOncePerOfficerTheyFollow) {
  Files(3, {fx::BlOfficer(7), fx::BlOfficer(3), fx::BlOfficer(7), fx::BlOfficer(7)},
        {fx::BlTroop(10, 1), fx::BlTroop(11, 7, kTroopFollowsOfficer | 1), fx::BlTroop(12, 9, kTroopFollowsOfficer)});
  ASSERT_EQ(Load(3), 1u);
  ASSERT_EQ(TroopCount(), 5u);
  const u16 expectedLink[] = {1, 3, 2, 0, kLayoutNone};
  const u16 expectedId[] = {10, 11, 11, 11, 12};
  for (u32 i = 0; i < 5; ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(Troop(i).record.id, expectedId[i]);
    EXPECT_EQ(Troop(i).record.officerLink, expectedLink[i]);
    EXPECT_EQ(Troop(i).record.number, i);
    EXPECT_EQ(Troop(i).record.source, 0u);
  }
  EXPECT_EQ(Troop(1).record.flags, kTroopFollowsOfficer | 1);
  EXPECT_EQ(Troop(4).record.flags, 0u) << "no officer to follow";
  EXPECT_EQ(Officer(3).firstTroop, &Troop(1));
  EXPECT_EQ(Officer(3).record.firstTroop, 1u);
  EXPECT_EQ(Officer(1).firstTroop, &Troop(0));
  EXPECT_EQ(Officer(0).firstTroop, &Troop(3));
}

TEST_F(BattleLayoutTest, TooManyRecordsAreRefused) {
  std::vector<fx::BlRecord> officers(kMaxLayoutOfficers + 1, fx::BlOfficer(1));
  Files(1, officers, {});
  EXPECT_EQ(Load(1), 0u) << "more officers than a battle holds";
  officers.erase(officers.begin() + 2, officers.end());
  std::vector<fx::BlRecord> troops(kMaxLayoutTroops / 2, fx::BlTroop(1, 1, kTroopFollowsOfficer));
  Files(1, officers, troops);
  ASSERT_EQ(Load(1), 1u) << "exactly the limit";
  Unload();
  troops.push_back(fx::BlTroop(2, 0));
  Files(1, officers, troops);
  EXPECT_EQ(Load(1), 0u) << "followers x matches past the limit";
}

TEST_F(BattleLayoutTest, MalformedOrMissingFilesFailCleanly) {
  const std::vector<fx::BlRecord> one = {fx::BlOfficer(1)};
  struct Case {
    const char* what;
    u32 file;
    std::vector<u8> bytes;  // empty: removed
  };
  std::vector<u8> shortCount = fx::WriteOfficerFile(one);
  fx::PutAt<u32>(&shortCount, 0, 2);
  std::vector<u8> hugeCount = fx::WriteTroopFile({});
  fx::PutAt<u32>(&hugeCount, 0, 0xFFFFFFFFu);
  const Case cases[] = {{"officer count past the file", GetBattleOfficerFileId(4), shortCount},
                        {"troop count past the file", GetBattleTroopFileId(4), hugeCount},
                        {"header cut short", GetBattleLinkFileId(4), {1, 0, 0}},
                        {"no officer file", GetBattleOfficerFileId(4), {}},
                        {"no troop file", GetBattleTroopFileId(4), {}},
                        {"no link file", GetBattleLinkFileId(4), {}},
                        {"no action file", GetBattleActionFileId(4), {}}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Files(4, one, {fx::BlTroop(1, 0)}, {fx::BlLink(1)});
    if (c.bytes.empty())
      env.source.Remove(c.file);
    else
      env.source.Set(c.file, c.bytes);
    EXPECT_EQ(Load(4), 0u);
  }
}

TEST_F(BattleLayoutTest, ExtraTroopFilesComeFirstWithSubstitution) {
  battle.summary.gameMode = 1;
  world.SetExtraTroops(2, {5, 0xFFFF, 9});
  world.substitutions[2] = {40, 41, 42, 40, 99, 99, 50, 51, 52, 60, 61, 62, 0xFFFF, 0, 0, 70, 71, 72};
  env.source.Set(10052, fx::WriteTroopFile({fx::BlTroop(40, 50).Put<u16>(38, 60), fx::BlTroop(70, 70)}));
  env.source.Set(10056, fx::WriteTroopFile({fx::BlTroop(40, 8, kTroopFollowsOfficer)}));
  Files(2, {fx::BlOfficer(8), fx::BlOfficer(8)}, {fx::BlTroop(40, 50), fx::BlTroop(1, 8, kTroopFollowsOfficer)});
  ASSERT_EQ(Load(2), 1u);
  ASSERT_EQ(TroopCount(), 7u);
  const struct {
    u16 id, link, secondary, number, source;
  } expected[] = {{41, 52, 62, 0, 1},    {70, 70, 0, 1, 1},   {41, 1, 0, 1000, 1}, {41, 0, 0, 1001, 1},
                  {40, 50, 0, 2000, 0}, {1, 1, 0, 2001, 0}, {1, 0, 0, 2002, 0}};
  for (u32 i = 0; i < 7; ++i) {
    SCOPED_TRACE(i);
    const S_TROOP_RECORD& r = Troop(i).record;
    EXPECT_EQ(r.id, expected[i].id);
    EXPECT_EQ(r.officerLink, expected[i].link);
    EXPECT_EQ(r.secondaryId, expected[i].secondary);
    EXPECT_EQ(r.number, expected[i].number);
    EXPECT_EQ(r.source, expected[i].source);
  }
  Unload();

  battle.summary.gameMode = 0;
  ASSERT_EQ(Load(2), 1u);
  EXPECT_EQ(TroopCount(), 3u) << "game mode 0 loads no extra files";
  EXPECT_EQ(Troop(0).record.source, 0u);
  Unload();

  battle.summary.gameMode = 2;
  env.source.Remove(10056);
  EXPECT_EQ(Load(2), 0u) << "a named file must exist";
}

TEST_F(BattleLayoutTest, OfficerConversionTurnsFramesIntoSeconds) {
  const struct {
    f32 in24, out24;
  } cases[] = {{1000.0f, -1.0f}, {999.0f, -1.0f}, {998.0f, 998.0f / 60.0f}, {0.0f, 0.0f}};
  for (const auto& c : cases) {
    S_OFFICER_RECORD r{};
    r.frames24 = c.in24;
    r.frames16 = 30.0f;
    r.frames20 = 90.0f;
    r.turnPerFrame = 2.0f;
    r.formation[3][1] = 120.0f;
    r.frames204 = 6.0f;
    r.personId = 7;
    ConvertOfficerRecord(&r);
    EXPECT_FLOAT_EQ(r.frames24, c.out24);
    EXPECT_FLOAT_EQ(r.frames16, 0.5f);
    EXPECT_FLOAT_EQ(r.frames20, 2.0f);
    EXPECT_FLOAT_EQ(r.turnPerFrame, 2.0f * 0.017453292f * 60.0f);
    EXPECT_FLOAT_EQ(r.formation[3][1], 2.0f);
    EXPECT_FLOAT_EQ(r.frames204, 0.1f);
    EXPECT_EQ(r.personId, 7u);
  }
}

TEST(BattleLayoutOfficerFlags, EarlyLayoutsFlagTheirSpecialOfficers) {
  const struct {
    u32 layout;
    u16 id;
    u32 flags;
  } cases[] = {{0, 210, 0x200},   {66, 211, 0x200}, {10, 214, 0x200}, {10, 216, 0x200}, {10, 217, 0x200},
               {10, 212, 0x10200}, {10, 213, 0x10200}, {10, 215, 0x10200}, {10, 209, 0},  {10, 218, 0},
               {67, 210, 0},       {67, 212, 0}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.id);
    S_OFFICER_RECORD r{};
    r.officerId = c.id;
    r.flags = 1;
    FlagSpecialOfficer(c.layout, &r);
    EXPECT_EQ(r.flags, 1 | c.flags);
  }
}

}  // namespace
