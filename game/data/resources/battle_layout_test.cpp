/*
 * Loads battle layouts from small made-up files and checks the records, the chains between them
 * and the heaps. Files puts a layout's files in the fake source, Load turns them into the shared
 * entry, and Officer and Troop read that entry, so they hold only between a successful Load and
 * Unload. Load checks that the file buffers are gone and Unload that the main heap is empty, so a
 * test that ends while loaded is still checked for leaks through TearDown. Tests that change the
 * file id tables do so before they load, and most of them before Files, which asks those tables
 * where to write.
 */
#include "game/data/resources/battle_layout.h"

#include <gtest/gtest.h>

#include <memory>

#include "game/data/campaign_fakes.h"
#include "game/data/fake_file_source.h"
#include "game/data/resources/resource_test_support.h"
#include "tools/fixtures/battle_layout.h"

namespace {

namespace fx = talv::fixtures;

// Id 90 is the sound 73 + 17 that the action test builds, so that one action takes the listed
// path.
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
    // A missing troop file fails a load, so these ids get valid files without records for the
    // layouts that read more than their own troop file.
    for (u32 file : {9603u, 10090u, 10093u}) env.source.Set(file, fx::WriteTroopFile({}));
  }
  void TearDown() override {
    // Runs while the environment's heaps still exist; the members are destroyed only after
    // TearDown.
    if (loaded) Unload();
    g_CampaignServices.battle = nullptr;
  }
  // Officers, troops and links of layout n (links only below 113).
  void Files(u32 n, const std::vector<fx::BlRecord>& officers, const std::vector<fx::BlRecord>& troops,
             const std::vector<fx::BlRecord>& links = {}) {
    env.source.Set(GetBattleOfficerFileId(n), fx::WriteOfficerFile(officers));
    env.source.Set(GetBattleTroopFileId(n), fx::WriteTroopFile(troops));
    // Asks the installed tables, so a layout whose link id a test sets gets its file only if the
    // id is set before this call.
    if (GetBattleLinkFileId(n) != kNoFileId) env.source.Set(GetBattleLinkFileId(n), fx::WriteLinkFile(links));
    // An action file must exist even when a test has no actions. A test with actions replaces this
    // empty one after calling Files.
    if (GetBattleActionFileId(n) != kNoFileId) env.source.Set(GetBattleActionFileId(n), fx::WriteActionFile({}));
  }
  // The entry is reused, so a loaded layout must be unloaded before the next Load or its blocks
  // are lost to the test.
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
    // The id is 0 whichever layout was loaded: what has to be freed is found through the entry.
    loader.Unload(0, &entry);
    loaded = false;
    EXPECT_EQ(entry.payload.valid, 0u);
    EXPECT_EQ(entry.handle, nullptr);
    EXPECT_EQ(env.mainHeap.CountUsedBlocks(), 0u) << "everything freed";
  }
  // There is no range check, so i must be below the loaded officer count.
  S_LAYOUT_OFFICER& Officer(u32 i) { return GetLayoutOfficers(entry.payload)->Records()[i]; }
  S_LAYOUT_TROOP& Troop(u32 i) { return GetLayoutTroops(entry.payload)->Records()[i]; }
  u32 TroopCount() { return GetLayoutTroops(entry.payload)->count; }

  // Declared first and so destroyed last: the loader keeps a pointer to this environment's main
  // heap.
  CGameDataTestEnvironment env;
  ::test::CResourceServicesScope services;
  ::test::CFakeBattleLayoutWorld world;
  CFakeBattleHost battle;
  CBattleLayoutLoader loader;
  CBattleLayoutLoader::Entry entry{};
  bool loaded = false;
};

// An officer's id is a base chosen by the layout plus its position in the file. Layout 114 starts
// at 2000, so its second officer is 2001. The cases stand on both sides of the borders at 113,
// 114, 115 and 127.
TEST_F(BattleLayoutTest, OfficerIdsFollowTheLayoutTable) {
  const struct {
    u32 layout, firstId;
  } cases[] = {{0, 0}, {58, 0}, {100, 0}, {112, 0}, {113, 1000}, {114, 2000}, {115, 900}, {126, 900}, {127, 1600}, {128, 1600}};
  // These two have no link file id of their own and would be refused; the id must be in the table
  // before Files looks it up.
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
    // From layout 113 up no link table is built, and the payload's pointer stays null.
    EXPECT_EQ(entry.payload.links == nullptr, c.layout >= 113);
    Unload();
  }
}

TEST_F(BattleLayoutTest, TheCacheLoadsAndReleasesALayout) {
  Files(12, {fx::BlOfficer(1)}, {fx::BlTroop(1, 0)}, {fx::BlLink(1)});
  auto cache = std::make_unique<CBattleLayoutCache>(true);
  cache->GetLoaderA().SetAllocator(&env.mainHeap);
  cache->GetLoaderB().SetAllocator(&env.mainHeap);
  // Reset, Request, Process is the order a batch needs: Request only queues, and the layout is
  // loaded when Process runs.
  cache->Reset(nullptr);
  (void)cache->Request(12, 0, false, 0);
  ASSERT_EQ(cache->Process(nullptr), 1u);
  ASSERT_TRUE(cache->IsLoaded(12));
  const S_BATTLE_LAYOUT_HEADER& h = cache->Get(12).payload;
  EXPECT_EQ(h.valid, 1u);
  // The troop points straight at a record of the link table, so the pointers made during the load
  // must still fit the payload that the cache hands out.
  EXPECT_EQ(GetLayoutTroops(h)->Records()[0].link, &GetLayoutLinks(h)->Records()[0]);
  // The header reference taken above is dead after this call, since the heap is expected to be
  // empty at once.
  cache->Release(12, true);
  EXPECT_FALSE(cache->IsLoaded(12));
  EXPECT_EQ(env.mainHeap.CountUsedBlocks(), 0u);
}

// Layout 70 gets no link file id here, so the load is refused although its officers and troops are
// well formed.
TEST_F(BattleLayoutTest, LayoutsWithoutTheirOwnRowsNeedInstalledLinks) {
  Files(70, {fx::BlOfficer(1)}, {});
  EXPECT_EQ(Load(70), 0u);
}

// Without kTroopFollowsOfficer a troop's second number is an officer position; with it, it is an
// officer key and one record is made for each match, from the last officer to the first. Key 7
// fits officers 3, 2 and 0, so troop 11 gives three records. Key 9 fits none, so troop 12 gives
// one record with no link. Together that is 1 + 3 + 1 = 5.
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
  // Without a match the follow flag is cleared, so nobody later reads the empty link as a key.
  EXPECT_EQ(Troop(4).record.flags, 0u) << "no officer to follow";
  // The pointer and the stored index must name the same record, here number 1.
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
  // Two officers with key 1 are left, so each follower becomes two records and half the limit
  // fills it exactly. The plain troop added later is the one record too many.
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
  // The file holds one officer but its count says two, so the second record would lie past the
  // end.
  std::vector<u8> shortCount = fx::WriteOfficerFile(one);
  fx::PutAt<u32>(&shortCount, 0, 2);
  std::vector<u8> hugeCount = fx::WriteTroopFile({});
  // A count this large makes count times record size wrap in 32 bits, so a size check done that
  // way could let it through.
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
    // Writes all four good files again in each round, so only the file of the current case is bad.
    Files(4, one, {fx::BlTroop(1, 0)}, {fx::BlLink(1)});
    if (c.bytes.empty())
      env.source.Remove(c.file);
    else
      env.source.Set(c.file, c.bytes);
    // Load also checks that both heaps are empty after the refusal, at whichever file the load
    // stopped.
    EXPECT_EQ(Load(4), 0u);
  }
}

TEST_F(BattleLayoutTest, ExtraTroopFilesComeFirstWithSubstitution) {
  battle.summary.gameMode = 1;
  // Words 5 and 9 ask for files 10052 and 10056. The 0xFFFF between them is skipped and does not
  // end the list.
  world.SetExtraTroops(2, {5, 0xFFFF, 9});
  // Triples of old id, new troop id and new link id. The first match wins, so troop 40 becomes 41
  // and not 99, while link 50 becomes 52 and secondary id 60 becomes 62. The 0xFFFF ends the
  // block, so 70 keeps its number.
  world.substitutions[2] = {40, 41, 42, 40, 99, 99, 50, 51, 52, 60, 61, 62, 0xFFFF, 0, 0, 70, 71, 72};
  env.source.Set(10052, fx::WriteTroopFile({fx::BlTroop(40, 50).Put<u16>(38, 60), fx::BlTroop(70, 70)}));
  env.source.Set(10056, fx::WriteTroopFile({fx::BlTroop(40, 8, kTroopFollowsOfficer)}));
  // The layout's own file is not substituted: its troop 40 stays 40 with link 50.
  Files(2, {fx::BlOfficer(8), fx::BlOfficer(8)}, {fx::BlTroop(40, 50), fx::BlTroop(1, 8, kTroopFollowsOfficer)});
  ASSERT_EQ(Load(2), 1u);
  ASSERT_EQ(TroopCount(), 7u);
  // Each file read starts its numbers at the next thousand: 0 and 1, then 1000 and 1001, then 2000
  // to 2002. The skipped word uses up no thousand.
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

  // A mode other than 0 reads the extra files again, so the removed one is now missed.
  battle.summary.gameMode = 2;
  env.source.Remove(10056);
  EXPECT_EQ(Load(2), 0u) << "a named file must exist";
}

// Times are divided by 60, so 30 frames become 0.5 seconds. In frames24 a value of 999 or more
// means no time and becomes -1, while 998 is still converted. The turn goes from degrees per frame
// to radians per second: 2 degrees become about 2.094.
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
    // An integer field among the floats, there to show that the conversion leaves it alone.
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

// One officer's actions must stand together: the run of key 1 ends at key 2, and the later action
// with key 1 is ignored. A listed sound or an end frame takes two slots, so officer 1 uses 1 + 2 +
// 2 + 1 = 6.
TEST_F(BattleLayoutTest, ActionsFillSlotsByOfficerKey) {
  const u32 n = 88;
  services.tables->battleLayouts.links[n] = 20000;
  services.tables->battleLayouts.actions[n] = 20001;
  Files(n, {fx::BlOfficer(1), fx::BlOfficer(2), fx::BlOfficer(3)}, {});
  env.source.Set(20000, fx::WriteLinkFile({}));
  using A = fx::BlAction;
  env.source.Set(20001, fx::WriteActionFile({
                            A{.key = 1, .group = 0, .target = 8, .flags = 5, .start = 1, .value = 1201, .kind = 7,
                              .subKind = 255},                                        // slot 0
                            A{.key = 1, .group = 10, .target = 17, .flags = 3, .start = 120},  // listed 90: 1-2
                            A{.key = 1, .group = 11, .flags = 4, .start = 60, .end = 150, .value = -1200,
                              .kind = 6, .subKind = 4},                               // 3-4
                            A{.key = 1, .group = 2, .target = -1, .start = 30},       // 5
                            A{.key = 2, .start = 6},                                  // officer 2
                            A{.key = 1, .start = 6},                                  // a second run: ignored
                            A{.key = 0, .subKind = 9},                                // officer 0
                        }));
  ASSERT_EQ(Load(n), 1u);
  ASSERT_NE(GetLayoutActions(entry.payload), nullptr);
  EXPECT_EQ(Officer(2).firstAction, GetLayoutActions(entry.payload)) << "officers run from the last to the first";
  EXPECT_EQ(Officer(2).record.actionCount, 1u);
  // Officer 2 is handled first and takes slot 0, so officer 1's slots start at 1 and officer 0's
  // single slot is number 6 counted from here.
  const S_ACTION_SLOT* slots = GetLayoutActions(entry.payload) + 1;
  EXPECT_EQ(Officer(1).firstAction, slots);
  EXPECT_EQ(Officer(1).record.actionCount, 6u);
  EXPECT_EQ(Officer(0).firstAction, slots + 6);
  EXPECT_EQ(Officer(0).record.actionCount, 1u);

  EXPECT_EQ(slots[0].soundId, 83 + 8);
  EXPECT_EQ(slots[0].flags, 5u);
  EXPECT_EQ(slots[0].time, 0.0f) << "start frame 1";
  EXPECT_EQ(slots[0].value, 0) << "1201 is out of range";
  EXPECT_EQ(slots[0].kind, 0u);
  EXPECT_EQ(slots[0].subKind, 0u);
  EXPECT_EQ(slots[1].soundId, 73 + 17);
  // Flags 3 are stored as 0xFFFC. The cast is needed because ~ works on an int and would give a
  // wider value.
  EXPECT_EQ(slots[1].flags, static_cast<u16>(~3u)) << "a listed sound inverts the flags";
  EXPECT_FLOAT_EQ(slots[1].time, 2.0f);
  EXPECT_FLOAT_EQ(GetSlotDuration(slots[2]), 16.65f);
  EXPECT_EQ(slots[3].soundId, kLayoutNone) << "group 11";
  EXPECT_EQ(slots[3].flags, static_cast<u16>(~4u)) << "an end frame inverts the flags";
  EXPECT_EQ(slots[3].value, -1200);
  EXPECT_EQ(slots[3].kind, 6u);
  EXPECT_EQ(slots[3].subKind, 4u);
  // The second slot of the pair holds the length: frames 60 to 150 give 2.5 - 1.0 = 1.5 seconds.
  EXPECT_FLOAT_EQ(GetSlotDuration(slots[4]), 150.0f / 60.0f - 1.0f);
  EXPECT_EQ(slots[5].soundId, kLayoutNone) << "a negative target";
  EXPECT_FLOAT_EQ(slots[5].time, 0.5f);
  EXPECT_EQ(slots[6].subKind, 1u) << "layout 88 forces sub-kind 1 for key 0";
}

TEST_F(BattleLayoutTest, ActionSlotsStopAtTheBuffersEnd) {
  std::vector<fx::BlAction> actions(kLayoutActionSlots + 10);
  // The actions would need 13 slots more than the buffer has, and the pairs at the start shift the
  // rest, so the cut falls inside the list.
  for (u32 i = 0; i < 3; ++i) actions[i].end = 100;  // two slots each
  Files(7, {fx::BlOfficer(1)}, {});
  env.source.Set(GetBattleActionFileId(7), fx::WriteActionFile(actions));
  ASSERT_EQ(Load(7), 1u);
  EXPECT_EQ(Officer(0).record.actionCount, kLayoutActionSlots);
}

// Officer 21 of layout 127 has id 1600 + 21 = 1621. Only that officer together with flags 26 gets
// 0.57; flags 25 or officer 20 get the plain 600 / 60 = 10 seconds.
TEST_F(BattleLayoutTest, Layout127TimesOfficer1621sSlotsWithFlags26) {
  services.tables->battleLayouts.actions[127] = 20001;
  std::vector<fx::BlRecord> officers(22, fx::BlOfficer(1));
  Files(127, officers, {});
  env.source.Set(20001, fx::WriteActionFile({{.key = 21, .flags = 26, .start = 600}, {.key = 21, .flags = 25, .start = 600},
                                             {.key = 20, .flags = 26, .start = 600}}));
  ASSERT_EQ(Load(127), 1u);
  EXPECT_FLOAT_EQ(Officer(21).firstAction[0].time, 0.57f);
  EXPECT_FLOAT_EQ(Officer(21).firstAction[1].time, 10.0f);
  EXPECT_FLOAT_EQ(Officer(20).firstAction[0].time, 10.0f);
}

// The last record with a key is the head of its chain, and next leads back to earlier ones. Links
// with key 5 stand at 0, 2 and 4, so the chain runs 4, 2, 0 and a search by key gives link 4.
TEST_F(BattleLayoutTest, LinksAndTroopsAreChainedByKey) {
  fx::BlRecord officer = fx::BlOfficer(9).Put<u16>(184, 5);
  // Formation slot k holds 60 and -60 frames times k + 1, so after the conversion a position tells
  // which slot it came from.
  for (u32 k = 0; k < 4; ++k) officer.Put<f32>(104 + 8 * k, 60.0f * (k + 1)).Put<f32>(108 + 8 * k, -60.0f * (k + 1));
  Files(9, {officer, fx::BlOfficer(9)},
        {fx::BlTroop(5, 0).Put<u16>(14, 3).Put<f32>(24, 30.0f), fx::BlTroop(6, 1).Put<u16>(14, 2),
         fx::BlTroop(5, 0).Put<f32>(16, 120.0f), fx::BlTroop(7, 2).Put<u16>(14, 1)},
        {fx::BlLink(5), fx::BlLink(9), fx::BlLink(5), fx::BlLink(0), fx::BlLink(5)});
  ASSERT_EQ(Load(9), 1u);
  S_LINK_TABLE* links = GetLayoutLinks(entry.payload);
  ASSERT_EQ(links->count, 5u);
  S_LAYOUT_LINK* l = links->Records();
  for (u32 i = 0; i < 5; ++i) EXPECT_EQ(l[i].record.index, i);
  EXPECT_EQ(l[4].next, &l[2]);
  EXPECT_EQ(l[4].record.next, 2u);
  EXPECT_EQ(l[2].next, &l[0]);
  EXPECT_EQ(l[0].next, nullptr);
  EXPECT_EQ(l[0].record.next, kLayoutNone);
  EXPECT_EQ(l[1].next, nullptr);

  EXPECT_EQ(Troop(0).link, &l[4]) << "the last link with the troop's id";
  EXPECT_EQ(Troop(1).link, nullptr);
  // The troop's slot number counts from 1: slot 3 is formation[2], which is 180 / 60 = 3 seconds.
  EXPECT_FLOAT_EQ(Troop(0).record.frames16, 3.0f) << "formation slot 3 of officer 0";
  EXPECT_FLOAT_EQ(Troop(0).record.frames20, -3.0f);
  EXPECT_FLOAT_EQ(Troop(0).record.frames24, 0.5f);
  EXPECT_FLOAT_EQ(Troop(1).record.frames16, 0.0f) << "officer 1 has no formation";
  EXPECT_FLOAT_EQ(Troop(2).record.frames16, 2.0f) << "no slot: its own frames";
  // A slot number with an officer past the count gives zeros and must not read behind the officer
  // table.
  EXPECT_FLOAT_EQ(Troop(3).record.frames16, 0.0f) << "officer 2 is past the count";
  EXPECT_EQ(Troop(2).next, &Troop(0));
  EXPECT_EQ(Troop(2).record.next, 0u);
  EXPECT_EQ(Troop(0).next, nullptr);
  EXPECT_EQ(Troop(0).record.next, kLayoutNone);

  EXPECT_EQ(Officer(0).firstTroop, &Troop(2));
  EXPECT_EQ(Officer(0).link, &l[1]);
  EXPECT_EQ(Officer(0).secondLink, &l[4]);
  EXPECT_EQ(Officer(1).secondLink, nullptr);
  EXPECT_FLOAT_EQ(Officer(0).record.formation[0][0], 1.0f);
  EXPECT_EQ(world.filledFrom, std::vector<u32>{GetBattleEffectParamFileId(9)});
  EXPECT_EQ(Officer(1).record.firstEffectParam, 2u);
  EXPECT_EQ(Officer(1).record.effectParamCount, 2u);
}

// Layout 5 looks at persons 5120 to 5139, and each person names the officer it takes by position.
// Person 5140 is outside, so officer 1 keeps none.
TEST_F(BattleLayoutTest, PersonsAssignThemselvesToOfficers) {
  world.SetPerson(5120, 3);
  world.SetPerson(5139, 0);
  world.SetPerson(5140, 1);  // the next layout's
  std::vector<fx::BlRecord> officers(4, fx::BlOfficer(1));
  // This officer already has person 77 with 120 frames. The takeover reports the old person and
  // the time already turned into seconds, 120 / 60 = 2. Officer 0 had nobody, so only one report
  // is made.
  officers[3].Put<u16>(100, 77).Put<f32>(96, 120.0f);
  Files(5, officers, {});
  ASSERT_EQ(Load(5), 1u);
  EXPECT_EQ(Officer(3).record.personId, 5120u);
  EXPECT_EQ(Officer(3).record.personFrames, 0.0f);
  EXPECT_EQ(Officer(0).record.personId, 5139u);
  EXPECT_EQ(Officer(1).record.personId, 0u);
  ASSERT_EQ(world.reassigned.size(), 1u);
  EXPECT_EQ(world.reassigned[0].personId, 5120u);
  EXPECT_EQ(world.reassigned[0].oldPersonId, 77u);
  EXPECT_FLOAT_EQ(world.reassigned[0].oldFloat, 2.0f);
}

TEST_F(BattleLayoutTest, PersonIdsPastTheSecondTableTakeItsLastRow) {
  world.SetPerson(5000, 9);                    // officer 9 is past the count
  world.SetPerson(5001, 1);                    // the last row
  Files(103, {fx::BlOfficer(1), fx::BlOfficer(1)}, {});
  services.tables->battleLayouts.links[103] = 20000;
  env.source.Set(20000, fx::WriteLinkFile({}));
  ASSERT_EQ(Load(103), 1u);
  EXPECT_EQ(Officer(1).record.personId, 6319u) << "6300-6319 all land on the last row";
  EXPECT_EQ(Officer(0).record.personId, 0u);
  // All twenty ids name officer 1. The first finds the place empty and each later one replaces the
  // one before, which gives 19 reports and leaves 6319.
  EXPECT_EQ(world.reassigned.size(), 19u);
}

// Ids 210 to 217 are flagged in layouts up to 66; 212, 213 and 215 get 0x10000 as well.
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
    // A bit set beforehand shows that the flags are added and do not replace what is there.
    r.flags = 1;
    FlagSpecialOfficer(c.layout, &r);
    EXPECT_EQ(r.flags, 1 | c.flags);
  }
}

}  // namespace
