/*
 * Checks the officer table through its free functions: creation and reset, filling from scenario
 * placements, kill counts, searches, rank and link changes, and the suspend image. Each test gets
 * a new table from the fixture's heap and sets up records directly before calling the function
 * under test. Results are read back from the records, from the events and achievements gathered in
 * `record`, or from raw image bytes. Game mode and player characters come from g_BattleGlobals, so
 * a test that depends on them sets them itself.
 */
#include "game/battle/rules/officer_table.h"

#include <cstring>
#include <memory>

#include "game/battle/rules/rules_test_support.h"

namespace {

class OfficerTable : public ::test::RulesTest {
 protected:
  // The base set-up runs first because the table is allocated from env.mainHeap; TearDown goes the
  // other way round and returns the table before the base is torn down.
  void SetUp() override {
    RulesTest::SetUp();
    table = CreateOfficerTable(&env.mainHeap);
    ASSERT_NE(table, nullptr);
  }
  void TearDown() override {
    DestroyOfficerTable(table);
    RulesTest::TearDown();
  }
  // A scenario whose armies 1-5 are side 0 and 11-15 side 1.
  void SideArmies() {
    // Bytes 48-52 of scenario 4 receive armies 1-5 and bytes 53-57 receive 11-15. Only scenario 4
    // is patched, so a test using this calls LoadData and then SetScenario(4) before it places
    // officers.
    for (u32 i = 0; i < 5; ++i) {
      ScenarioByte(4, 48 + i, static_cast<u8>(1 + i));
      ScenarioByte(4, 53 + i, static_cast<u8>(11 + i));
    }
  }
  // The fixed values are visible in later checks: position 12, 34 comes back as home 1200, 3400,
  // and direction 3 stays 3.
  static SOfficerPlacement Entry(u32 person, u32 army, u32 rank, u32 troops) {
    return SOfficerPlacement{person, army, rank, 12, 34, 3, troops, 2, 0, 1, 0};
  }
  // Replaces the whole state word, so bits from an earlier use of the record are gone, while its
  // other fields keep their values. It does not change the table's count.
  COfficer* Playable(u32 index, u64 bit) {
    COfficer* o = table->Get(index);
    o->state = eOS_IN_USE | bit;
    return o;
  }

  COfficerTable* table = nullptr;
};

TEST_F(OfficerTable, CreateAndResetGiveTheDefaults) {
  const COfficer& fresh = *table->Get(143);
  EXPECT_EQ(fresh.person, 1934u);
  EXPECT_EQ(fresh.direction, 8u);
  EXPECT_EQ(fresh.troopCapacity, 15u);
  EXPECT_EQ(fresh.dirty, 1);
  EXPECT_EQ(fresh.stageObject, 65535);
  EXPECT_EQ(fresh.voiceLines[5], 0x7FFFFFFFu);
  EXPECT_EQ(table->Get(144), nullptr);
  EXPECT_EQ(table->IndexOf(table->Get(77)), 77u);
  // One past the last record is not index 144 but the none value 0xFFFFFFFF.
  EXPECT_EQ(table->IndexOf(&fresh + 1), 0xFFFFFFFFu);

  COfficer& o = *table->Get(3);
  // Every field below is moved off its default first, so that the checks after the reset show
  // which ones it restores. Reset differs from creation in two ways: dirty ends at 0 instead of 1,
  // and the person is kept.
  o.state = ~u64{0};
  o.koCount = 9;
  o.rates[4] = 3.0f;
  o.target = table->Get(1);
  o.person = 17;
  table->SetCount(9);
  ResetOfficerTable(table);
  EXPECT_EQ(table->GetCount(), 0u);
  EXPECT_EQ(o.state, 0u);
  EXPECT_EQ(o.koCount, 0u);
  EXPECT_EQ(o.rates[4], 1.0f);
  EXPECT_EQ(o.target, nullptr);
  EXPECT_EQ(o.dirty, 0);
  EXPECT_EQ(o.person, 17u) << "the fill sets the person";
  EXPECT_EQ(FindFreeOfficer(table), table->Get(0));
}

TEST_F(OfficerTable, PlacementFillLeavesThePlayersEntriesForTheForces) {
  SideArmies();
  LoadData();
  SetScenario(4);
  // Two placements raise the count to 2, yet record 0 stays unused. The free search then answers
  // record 2 and not record 0, so an unused record below the count is not handed out here.
  const SOfficerPlacement two[] = {Entry(500, 1, 3, 1), Entry(501, 1, 3, 1)};
  FillOfficersFromPlacements(table, two);
  EXPECT_EQ(table->GetCount(), 2u);
  EXPECT_FALSE(table->Get(0)->IsInUse());
  EXPECT_EQ(FindFreeOfficer(table), table->Get(2));
}

TEST_F(OfficerTable, PlacementSetUpAndTroopCapacities) {
  SideArmies();
  PersonKind(600, 2);  // area holder
  PersonKind(601, 7);
  LoadData();
  SetScenario(4);
  // The first four values feed the placement; the rest are the expected side, troop count, troop
  // capacity and complete state word.
  struct Case {
    u32 person, army, rank, troops;
    u32 side, count, capacity;
    u64 bits;
  };
  const u64 in = eOS_IN_USE;
  // At rank 3 the troop count is taken as given, and capacity grows with it: 1, 3, 8 and 11 troops
  // give 9, 10, 12 and 15. Rank changes both: 2 troops become 6 at rank 0 and 5 at rank 2, but
  // stay 2 at rank 4. The later rows cover persons whose id or kind adds state bits or overrides
  // the troops, such as 1929, whose 5 troops become 0.
  for (const Case& c : {
           Case{500, 1, 3, 1, 0, 1, 9, in},
           Case{500, 2, 3, 3, 0, 3, 10, in},
           Case{500, 11, 3, 8, 1, 8, 12, in},
           Case{500, 12, 3, 11, 1, 11, 15, in},
           Case{500, 12, 0, 2, 1, 6, 9, in | eOS_COMMANDER | eOS_OFFICER_RANK},
           Case{500, 12, 2, 2, 1, 5, 7, in | eOS_OFFICER_RANK},
           Case{500, 12, 4, 2, 1, 2, 3, in | eOS_NO_RETREAT},
           Case{600, 1, 3, 0, 0, 0, 8, in | eOS_AREA_HOLDER},
           Case{601, 1, 3, 0, 0, 0, 8, in | eOS_NO_TROOPS_KIND7 | eOS_ELIMINATED | eOS_WITHDRAWN | eOS_NO_RETREAT},
           Case{1929, 1, 3, 5, 0, 0, 8, in | eOS_PLAYER1},
           Case{1930, 1, 3, 5, 0, 0, 8, in | eOS_PLAYABLE},
           Case{1398, 1, 3, 2, 0, 2, 10, in | eOS_TROOP_PERSON_1398},
           Case{1482, 11, 3, 2, 1, 0, 0, in | eOS_SPAWN_GROUP},
           Case{1437, 1, 3, 0, 0, 0, 8, in | eOS_ADVANCING},
       }) {
    // Packs the row into one number for the failure output: person 500, army 12, rank 0 reads as
    // 500120.
    SCOPED_TRACE(c.person * 1000 + c.army * 10 + c.rank);
    COfficer o;
    // The state is compared as a whole word below, so each row starts from zero.
    o.state = 0;
    SetupOfficerFromPlacement(&o, Entry(c.person, c.army, c.rank, c.troops));
    EXPECT_EQ(o.side, c.side);
    EXPECT_EQ(o.troopCount, c.count);
    EXPECT_EQ(o.troopCapacity, c.capacity);
    EXPECT_EQ(o.state, c.bits);
  }
  COfficer o;
  SetupOfficerFromPlacement(&o, Entry(500, 1, 3, 1));
  EXPECT_EQ(o.homeX, 1200.0f);
  EXPECT_EQ(o.homeZ, 3400.0f);
  EXPECT_EQ(o.direction, 3u);
  EXPECT_EQ(o.moveMode, 1u);
  EXPECT_EQ(o.destX, 1200.0f) << "move mode 1 heads for home";
  EXPECT_EQ(o.fieldEventId, 0xFFFFFFFFu);
  SOfficerPlacement e = Entry(1477, 13, 5, 4);
  // The low part of the flags gives move mode 2, while bit 30 turns up in the state word.
  // Direction 9 is out of range and becomes 0, and army 13 is replaced by 11, the first of side 1.
  e.flags = (1u << 30) | 2u;
  e.direction = 9;
  SetupOfficerFromPlacement(&o, e);
  EXPECT_EQ(o.army, 11u) << "the first army of its side";
  EXPECT_EQ(o.direction, 0u);
  EXPECT_EQ(o.moveMode, 2u);
  EXPECT_EQ(o.moreState & kOfficerMoreNoTroops, kOfficerMoreNoTroops);
  EXPECT_TRUE(o.Has(eOS_WITHDRAWN | eOS_MOUNTED | (u64{1} << 30)));
  EXPECT_FALSE(o.Has(eOS_NO_RETREAT));
}

TEST_F(OfficerTable, KoCountMessagesAndAchievements) {
  struct Case {
    u64 bit;
    u32 before, added;
    std::vector<::test::PostedEvent> events;
    u32 playerKo;
  };
  // A message needs a threshold between the old and the new count: 150 + 100 passes 200 and
  // reports 200, the threshold and not the total 250, while 110 + 50 passes none. Records without
  // a player or playable bit post nothing even for 1000 kills, and playerKoCount grows only for
  // the two player bits.
  const std::vector<Case> cases = {
      {eOS_PLAYER1, 150, 100, {{1, 2, 6, 200, 0, 0}}, 100},
      {eOS_PLAYER2, 1900, 200, {{2, 2, 6, 2000, 0, 0}}, 200},
      {eOS_PLAYABLE, 110, 50, {}, 0},
      {eOS_PLAYABLE, 150, 100, {{1, 2, 6, 200, 0, 0}}, 0},
      {0, 150, 1000, {}, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.before * 10 + c.bit);
    record.events.clear();
    COfficer* o = Playable(6, c.bit);
    o->koCount = c.before;
    o->playerKoCount = 0;
    EXPECT_EQ(AddOfficerKillCount(table, o, c.added), c.before + c.added);
    EXPECT_EQ(record.events, c.events);
    EXPECT_EQ(o->playerKoCount, c.playerKo);
  }

  COfficer* o = Playable(2, eOS_PLAYER1);
  // Both counters stop at 9999999: 9999990 + 100 would be 10000090.
  o->koCount = 9999990;
  o->playerKoCount = 9999999;
  EXPECT_EQ(AddOfficerKillCount(table, o, 100), 9999999u);
  EXPECT_EQ(o->playerKoCount, 9999999u);

  record.achievements.clear();
  // 500 + 200 = 700 requests nothing. The next 300 bring the officer to 1000, and to 10000
  // together with the roster's 9000, and both achievements are requested.
  o->koCount = 500;
  record.rosterKo = 9000;
  AddOfficerKillCount(table, o, 200);
  EXPECT_TRUE(record.achievements.empty());
  AddOfficerKillCount(table, o, 300);
  EXPECT_EQ(record.achievements, (std::vector<u32>{18, 19}));
  record.achievements.clear();
  record.locked = true;
  AddOfficerKillCount(table, o, 1);
  EXPECT_TRUE(record.achievements.empty()) << "a locked chapter requests nothing";
}

TEST_F(OfficerTable, FindByPersonAndProxy) {
  table->SetCount(3);
  Playable(0, 0)->person = 1930;
  Playable(1, 0)->person = 1929;
  EXPECT_EQ(FindOfficerByPerson(table, 1930), nullptr) << "fewer than four records";
  table->SetCount(6);
  // Record 0 still carries person 1930 too, so this also fixes which of two matches is returned.
  Playable(5, 0)->person = 1930;
  EXPECT_EQ(FindOfficerByPerson(table, 1930), table->Get(5));
  g_BattleGlobals.playerCharacterIds[0] = 12;
  EXPECT_EQ(FindOfficerByPerson(table, 12), table->Get(1)) << "person 1929 stands for player 1's character";
  // Character 69 is not matched through person 1929, although slot 0 now holds it.
  g_BattleGlobals.playerCharacterIds[0] = 69;
  EXPECT_EQ(FindOfficerByPerson(table, 69), nullptr);

  // The same marked record is found in game mode 0 and ignored in mode 1.
  table->Get(4)->extraBits = kOfficerExtraProxy;
  g_BattleGlobals.gameMode = 1;
  EXPECT_EQ(FindProxyOfficer(table), nullptr);
  g_BattleGlobals.gameMode = 0;
  EXPECT_EQ(FindProxyOfficer(table), table->Get(4));
}

TEST_F(OfficerTable, RankTargetTagsAndTalk) {
  COfficer* o = Playable(1, 0);
  o->rank = 5;
  // Rank 0 sets both bits, rank 2 keeps only the officer bit and rank 4 clears that as well, so
  // each call has to remove bits left by the previous rank.
  SetOfficerRank(o, 0);
  EXPECT_TRUE(o->Has(eOS_COMMANDER) && o->Has(eOS_OFFICER_RANK));
  SetOfficerRank(o, 2);
  EXPECT_FALSE(o->Has(eOS_COMMANDER));
  EXPECT_TRUE(o->Has(eOS_OFFICER_RANK));
  o->dirty = 0;
  SetOfficerRank(o, 4);
  EXPECT_FALSE(o->Has(eOS_OFFICER_RANK));
  EXPECT_EQ(o->dirty, 1);

  SetOfficerTarget(o, table->Get(7), true);
  EXPECT_EQ(o->target, table->Get(7));
  EXPECT_TRUE(o->Has(eOS_HAS_TARGET));
  ClearOfficerTarget(o);
  EXPECT_EQ(o->target, nullptr);
  EXPECT_FALSE(o->Has(eOS_HAS_TARGET));

  o->tagBits = 1u << 4;
  EXPECT_TRUE(TestFlagBitOrAny(o, 4));
  EXPECT_FALSE(TestFlagBitOrAny(o, 5));
  // Only bit 4 is set, so 22 is no tag of the record: the first function takes it as a wildcard,
  // the second does not.
  EXPECT_TRUE(TestFlagBitOrAny(o, 22));
  EXPECT_FALSE(TestFlagBitOrAny2(o, 22));
  EXPECT_EQ(MaskOfficerTags(o, 0x30u), 0x10u);

  COfficer* p = Playable(2, 0);
  LinkOfficerPartners(o, p);
  // With every bit set beforehand, the result shows exactly which ones the reset clears: 0, 2, 11
  // and 58-63. The partner link must go on both records, or p would still point at o.
  o->extraBits = ~u64{0};
  ResetOfficerTalk(o);
  EXPECT_EQ(o->partner, nullptr);
  EXPECT_EQ(p->partner, nullptr);
  EXPECT_EQ(o->extraBits, ~((u64{1} << 0) | (u64{1} << 2) | (u64{1} << 11) | (u64{0x3F} << 58)));

  EXPECT_TRUE(IsOfficerOnSide(o, 2));
  o->SetState(eOS_HIDDEN);
  EXPECT_FALSE(IsOfficerOnSide(o, 2));
  // Brings record 1 within the table's count before the call that works on the whole table.
  table->SetCount(3);
  o->moreState = kOfficerMoreUnknownBit66 | kOfficerMoreNoTroops;
  ClearOfficerStateBit66(table);
  EXPECT_EQ(o->moreState, kOfficerMoreNoTroops);
}

// A troop table of eight records for the image's troop links.
struct FakeTroops {
  // Single bytes serve as troops because the indexer needs only distinct addresses; it never looks
  // inside them.
  static inline u8 troops[8];
  static u32 IndexOf(const CTroop* t) {
    const u8* p = reinterpret_cast<const u8*>(t);
    return p >= troops && p < troops + 8 ? static_cast<u32>(p - troops) : 0xFFFFFFFFu;
  }
  static CTroop* At(u32 i) { return i < 8 ? reinterpret_cast<CTroop*>(&troops[i]) : nullptr; }
  static constexpr SOfficerTroopIndexer kIndexer{IndexOf, At, 8};
};

TEST_F(OfficerTable, SuspendImageRoundTripStoresLinksAsIndexes) {
  g_BattleGlobals.gameMode = 1;
  table->SetCount(9);
  COfficer* o = Playable(3, eOS_DEFEATED | eOS_PLACED);
  o->target = table->Get(5);
  o->firstTroop = FakeTroops::At(6);
  o->defeatedBy = table->Get(0);
  o->koCount = 321;
  Playable(8, eOS_NO_TROOPS_KIND7)->koCount = 4;  // not placed: not kept

  std::vector<u8> image(kOfficerImageSize);
  u8* end = WriteOfficerTable(table, image.data(), image.size(), &FakeTroops::kIndexer);
  ASSERT_EQ(end, image.data() + image.size());
  u64 stored;
  // A 4-byte count precedes records of 320 bytes, so record 3 starts at 4 + 960 = 964 and its
  // target link at 1004. Links take 8 bytes; the partner lies at byte 304 of the record and the
  // first troop at 56.
  std::memcpy(&stored, image.data() + 4 + 3 * 320 + 40, 8);
  EXPECT_EQ(stored, 5u);
  std::memcpy(&stored, image.data() + 4 + 3 * 320 + 304, 8);
  EXPECT_EQ(stored, 0xFFFFFFFFu) << "no partner";
  std::memcpy(&stored, image.data() + 4 + 3 * 320 + 56, 8);
  EXPECT_EQ(stored, 6u);

  // The deleter frees this table even when an ASSERT below leaves the test early.
  auto other = std::unique_ptr<COfficerTable, void (*)(COfficerTable*)>(CreateOfficerTable(&env.mainHeap),
                                                                         DestroyOfficerTable);
  ASSERT_EQ(ReadOfficerTable(other.get(), image.data(), image.size(), &FakeTroops::kIndexer),
            image.data() + image.size());
  const COfficer* r = other->Get(3);
  EXPECT_EQ(other->GetCount(), 9u);
  EXPECT_EQ(r->target, other->Get(5));
  EXPECT_EQ(r->defeatedBy, other->Get(0));
  EXPECT_EQ(r->partner, nullptr);
  EXPECT_EQ(r->firstTroop, FakeTroops::At(6));
  EXPECT_EQ(r->koCount, 321u);
  EXPECT_TRUE(r->Has(eOS_DEFEATED)) << "kept outside game mode 0";
  EXPECT_EQ(other->Get(8)->koCount, 0u);
  EXPECT_FALSE(other->Get(8)->IsInUse());

  // Reads the same image into the same table again, so the mode alone accounts for the lost defeat
  // bit.
  g_BattleGlobals.gameMode = 0;
  ASSERT_NE(ReadOfficerTable(other.get(), image.data(), image.size(), &FakeTroops::kIndexer), nullptr);
  EXPECT_FALSE(other->Get(3)->Has(eOS_DEFEATED)) << "game mode 0 clears defeat on restore";

  // Without a troop table the troop link is written as none.
  ASSERT_NE(WriteOfficerTable(table, image.data(), image.size(), nullptr), nullptr);
  std::memcpy(&stored, image.data() + 4 + 3 * 320 + 56, 8);
  EXPECT_EQ(stored, 0xFFFFFFFFu);
}

TEST_F(OfficerTable, SuspendImageRefusesBadBytes) {
  table->SetCount(4);
  Playable(1, 0)->target = table->Get(2);
  std::vector<u8> good(kOfficerImageSize);
  ASSERT_NE(WriteOfficerTable(table, good.data(), good.size(), &FakeTroops::kIndexer), nullptr);
  EXPECT_EQ(WriteOfficerTable(table, good.data(), good.size() - 1, nullptr), nullptr) << "no room";

  // Tries the image on a new table marked with 77 kills and a count of 1, and demands both a null
  // result and intact markers. A reader that fails halfway through its changes would not pass.
  auto refused = [&](const std::vector<u8>& image, u64 size) {
    COfficerTable* other = CreateOfficerTable(&env.mainHeap);
    other->Get(0)->koCount = 77;
    other->SetCount(1);
    const bool refusedIt = ReadOfficerTable(other, image.data(), size, &FakeTroops::kIndexer) == nullptr;
    const bool untouched = other->Get(0)->koCount == 77 && other->GetCount() == 1;
    DestroyOfficerTable(other);
    return refusedIt && untouched;
  };
  // Overwrites one 8-byte link in a copy, so each refusal below comes from a single changed field.
  auto patched = [&](u64 offset, u64 value) {
    std::vector<u8> image = good;
    std::memcpy(image.data() + offset, &value, 8);
    return image;
  };
  EXPECT_TRUE(refused(good, good.size() - 1)) << "short";
  std::vector<u8> count = good;
  const u32 big = 145;
  std::memcpy(count.data(), &big, 4);
  EXPECT_TRUE(refused(count, count.size())) << "count above 144";
  EXPECT_TRUE(refused(patched(4 + 1 * 320 + 40, 144), good.size())) << "target index 144";
  // The low half is 0, a valid index, so a reader that looked at 32 bits only would accept this
  // link.
  EXPECT_TRUE(refused(patched(4 + 143 * 320 + 304, u64{1} << 32), good.size())) << "high bytes set";
  EXPECT_TRUE(refused(patched(4 + 2 * 320 + 56, 8), good.size())) << "troop index past the troop table";
  // One below the none value: it must not pass as "no link", nor is it a usable index.
  EXPECT_TRUE(refused(patched(4 + 2 * 320 + 120, 0xFFFFFFFEu), good.size()));
}

}  // namespace
