/*
 * Runs troop pools and officer tables through creation, release, targeting, life changes, retreat,
 * removal and suspend images. The fixture makes a fresh pair of tables; a test writes person rows,
 * loads the data, fills officers and then has their troops created as linked chains. Chains, the
 * active list, the counters in the pool and the battle globals describe the same troops, so the
 * tests check them together after a change. Game mode is read when troops are created and when
 * images are sized, and is therefore set beforehand.
 */
#include "game/battle/rules/troop_table.h"

#include <cstring>
#include <memory>

#include "game/battle/rules/officer_table.h"
#include "game/battle/rules/rules_test_support.h"
#include "game/data/person_data.h"
#include "game/battle/rules/battle_managers_test_support.h"

namespace {

class TroopTable : public ::test::RulesTest {
 protected:
  // The tables come from the heap the base class prepares, so its SetUp runs first. The assertion
  // leaves SetUp before the resets if either table could not be made.
  void SetUp() override {
    RulesTest::SetUp();
    officers = CreateOfficerTable(&env.mainHeap);
    troops = CreateTroopTable(&env.mainHeap);
    ASSERT_TRUE(officers && troops);
    ResetOfficerTable(officers);
    ResetTroopTable(troops);
  }
  // Reverse of SetUp: the tables go before the base class takes down its environment. A test that
  // frees them itself must null both pointers, or they would be freed here a second time.
  void TearDown() override {
    DestroyTroopTable(troops);
    DestroyOfficerTable(officers);
    RulesTest::TearDown();
  }
  // Person rows: life (word 4), attack (5), defence (6), class (10), member row (11), size (byte 33).
  void PersonRow(u32 person, u16 life, u16 attack, u16 defence, u16 member, u8 size, u16 personClass = 0) {
    // A row is 44 bytes, so word n of a person lies at 44 * person + 2n: for person 500 the life
    // word is at 22000 + 8. The tests write their rows before calling LoadData.
    std::vector<u8>& file = env.source.Get(kPersonFile);
    PutField<u16>(file, 44 * person + 8, life);
    PutField<u16>(file, 44 * person + 10, attack);
    PutField<u16>(file, 44 * person + 12, defence);
    PutField<u16>(file, 44 * person + 20, personClass);
    PutField<u16>(file, 44 * person + 22, member);
    PutField<u8>(file, 44 * person + 33, size);
  }
  // Fills an officer record without making troops; CreateOfficerTroops does that later. troopCount
  // leaves out the officer's own troop, so 2 gives a chain of three. The state is overwritten, so
  // extra bits have to be added after this call.
  COfficer* Officer(u32 index, u32 person, u32 side, u32 rank, u32 troopCount) {
    COfficer* o = officers->Get(index);
    o->state = eOS_IN_USE | eOS_PLACED;
    o->person = person;
    o->side = side;
    o->rank = rank;
    o->troopCount = troopCount;
    o->troopKind = 6;  // every subordinate is person 1339
    o->direction = 6;  // facing angle 0
    o->moveMode = 0;
    // The count grows to take in the index and does not shrink: filling record 3 of an empty table
    // makes it 4, and filling record 0 afterwards leaves it at 4.
    officers->SetCount(std::max(officers->GetCount(), index + 1));
    return o;
  }

  COfficerTable* officers = nullptr;
  CTroopTable* troops = nullptr;
};

// Follows one officer with two subordinates through creation: links, flags, members, formation
// places and the counters of the pool and the side.
TEST_F(TroopTable, AnOfficersChainIsLinkedAndPlacedInFormation) {
  // Both troop persons name row 1700 as their member row, so its life of 40 is what one member is
  // worth. The rows differ in attack and defence, which lets the sums below show where each part
  // came from.
  PersonRow(500, 300, 20, 10, 1700, 8);
  PersonRow(1339, 120, 5, 4, 1700, 2);
  PersonRow(1700, 40, 1, 1, 0, 0);
  LoadData();
  g_BattleGlobals.gameMode = 1;
  g_BattleGlobals.elapsedFrames = 77;
  COfficer* o = Officer(3, 500, 0, 1, 2);
  // These bits are in place before creation because the leader troop takes its player and priority
  // marks then. The subordinates do not get them.
  o->state |= eOS_OFFICER_RANK | eOS_PLAYER1;
  o->forceIndex = 0;
  ASSERT_TRUE(CreateOfficerTroops(troops, o));

  CTroop* lead = o->firstTroop;
  ASSERT_NE(lead, nullptr);
  ASSERT_NE(lead->next, nullptr);
  CTroop* second = lead->next;
  CTroop* third = second->next;
  ASSERT_NE(third, nullptr);
  EXPECT_EQ(third->next, nullptr);
  EXPECT_EQ(lead->previous, nullptr);
  EXPECT_EQ(third->previous, second);
  for (CTroop* t : {lead, second, third}) EXPECT_EQ(t->officer, o);
  // The flags are compared as whole values, so an extra bit fails the test as surely as a missing
  // one.
  EXPECT_EQ(lead->flags, eTF_IN_USE | eTF_LEADER | eTF_DIRTY | eTF_PLAYER1 | eTF_PRIORITY);
  EXPECT_EQ(second->flags, eTF_IN_USE | eTF_DIRTY);
  EXPECT_EQ(lead->person, 500u);
  EXPECT_EQ(second->person, 1339u);
  EXPECT_EQ(third->chainIndex, 2u);
  EXPECT_EQ(lead->rank, 1u);
  EXPECT_EQ(second->rank, 4u);
  EXPECT_EQ(lead->force, 0u);
  EXPECT_EQ(lead->speed, 16.0f);

  // Members: byte 33 x 3 / 2; life from the person and member rows.
  EXPECT_EQ(lead->memberCapacity, 13u);
  // Size 8 gives 8 x 3 / 2 = 12 members, and the capacity is one more. The life sum is then 300
  // for the leader plus 12 x 40 for the members, 780 in all.
  EXPECT_EQ(lead->memberCount, 12u);
  EXPECT_EQ(lead->leaderMaxLife, 300u);
  EXPECT_EQ(lead->memberMaxLife, 40u);
  EXPECT_EQ(lead->lifeSum, 300u + 12u * 40u);
  EXPECT_EQ(second->attackValue, 25u) << "officer's row plus the troop's";
  EXPECT_EQ(second->defenceValue, 14u);

  // Formation place 1 of side 0 facing 0 is 3,000 to the side and 6,000 ahead.
  EXPECT_EQ(lead->storedX, 0.0f);
  // Fine cells are 1,000 units wide, so -3,000 is cell -3, kept in an unsigned field and therefore
  // compared through a cast. Route cells are coarser: 6,000 along z falls in cell 1.
  EXPECT_FLOAT_EQ(second->storedX, -3000.0f);
  EXPECT_FLOAT_EQ(second->storedZ, 6000.0f);
  EXPECT_EQ(second->fineCell[0], static_cast<u32>(-3));
  EXPECT_EQ(second->routeCell[1], 1u);
  EXPECT_EQ(second->moveStamp, 77u);

  EXPECT_EQ(troops->m_inUseCount, 3u);
  EXPECT_EQ(g_BattleGlobals.sideTroopCount[0], 3u);
  EXPECT_EQ(troops->m_prioritySlots[0], lead);
  // The active list is walked by its own link, apart from the chain, to show that creation entered
  // all three troops there too.
  u32 listed = 0;
  for (CTroop* t = troops->m_activeHead; t; t = t->nextActive) ++listed;
  EXPECT_EQ(listed, 3u);
  EXPECT_EQ(o->dirty, 0);

  // Game mode 0 troops carry no members.
  g_BattleGlobals.gameMode = 0;
  // Created in the same tables after the mode change, so the missing members come from the mode at
  // creation. With a troop count of 0 the chain is the leader troop alone.
  COfficer* story = Officer(4, 500, 0, 3, 0);
  ASSERT_TRUE(CreateOfficerTroops(troops, story));
  EXPECT_EQ(story->firstTroop->memberCount, 0u);
}

// Takes the second of four troops out of a chain and follows what happens to its neighbours and to
// its record.
TEST_F(TroopTable, UnlinkingClosesTheChainAndReleaseFreesTheRecord) {
  LoadData();
  COfficer* o = Officer(0, 500, 1, 3, 3);
  // Move mode and destination are set before creation, so the new troops get formation points
  // around the destination at once.
  o->moveMode = 1;
  o->destX = 10000.0f;
  o->destZ = 20000.0f;
  ASSERT_TRUE(CreateOfficerTroops(troops, o));
  CTroop* lead = o->firstTroop;
  CTroop* second = lead->next;
  CTroop* third = second->next;
  CTroop* fourth = third->next;
  f32 x, z;
  GetFormationPosition(2, 10000.0f, 20000.0f, 0.0f, 1, &x, &z);
  ASSERT_FLOAT_EQ(third->destX, x);

  // Release returns the troop that followed, which lets a caller go on along the chain although
  // the link just left is gone. The later troops move up one index, from 2 and 3 to 1 and 2.
  EXPECT_EQ(ReleaseTroop(troops, second), third);
  EXPECT_EQ(lead->next, third);
  EXPECT_EQ(third->previous, lead);
  EXPECT_EQ(third->chainIndex, 1u);
  EXPECT_EQ(fourth->chainIndex, 2u);
  GetFormationPosition(1, 10000.0f, 20000.0f, 0.0f, 1, &x, &z);
  EXPECT_FLOAT_EQ(third->destX, x) << "takes the place of its new index";
  EXPECT_FLOAT_EQ(third->destZ, z);
  EXPECT_FALSE(second->IsInUse());
  EXPECT_EQ(troops->m_inUseCount, 3u);
  // With the cursor on the last record, the first take returns 511 and the next has to start again
  // from the beginning, passing the records still in use.
  troops->m_freeCursor = 511;
  EXPECT_EQ(TakeFreeTroop(troops), troops->Get(511));
  EXPECT_EQ(TakeFreeTroop(troops), second) << "the free search wraps round to it";

  // Unlinking does nothing to the first troop of a chain, since the officer reaches the others
  // through it.
  UnlinkTroopFromOfficer(lead);
  EXPECT_EQ(lead->next, third) << "the leader troop stays";
}

// Room is judged by the in-use count, which is set by hand here while the records stay empty. Of
// 512 records 510 are taken: two more just fit, three do not.
TEST_F(TroopTable, AFullTableRefusesAChain) {
  LoadData();
  troops->m_inUseCount = 510;
  EXPECT_TRUE(HasRoomForTroops(troops, 2));
  EXPECT_FALSE(HasRoomForTroops(troops, 3));
  // Two subordinates and the officer's own troop need three records, one more than are left, so
  // the whole chain is refused.
  COfficer* o = Officer(0, 500, 1, 3, 2);
  EXPECT_FALSE(CreateOfficerTroops(troops, o));
  o->moreState = kOfficerMoreNoTroops;
  EXPECT_TRUE(CreateOfficerTroops(troops, o)) << "an officer without troops needs none";
}

// Officers 0 and 1 get two troops each, four in all. The one with the spawn group bit is passed
// over and keeps a null chain.
TEST_F(TroopTable, AllOfficersTroopsAndTheShortfall) {
  LoadData();
  Officer(0, 500, 0, 3, 1)->troopCapacity = 9;
  Officer(1, 500, 1, 3, 1)->troopCapacity = 9;
  Officer(2, 500, 0, 3, 1)->state |= eOS_SPAWN_GROUP;
  ASSERT_TRUE(CreateAllOfficerTroops(troops, officers));
  EXPECT_EQ(troops->m_inUseCount, 4u);
  EXPECT_EQ(officers->Get(2)->firstTroop, nullptr);
  // The shortfall is capacity less troop count, 9 - 1 = 8. Officer 1 has the same gap but stands
  // on side 1, so it adds nothing.
  EXPECT_EQ(g_BattleGlobals.sideZeroTroopShortfall, 8u);
}

// Pins the choice of person for a place in a chain. Index 0 is the officer's own person; later
// places depend on kind, side, rank and position, so kind 5 gives 1339 at index 2 of 6 but 1332 at
// index 5.
TEST_F(TroopTable, SubordinatePersons) {
  struct Case {
    u32 side, rank, kind, i, n, person;
  };
  for (const Case& c : {Case{0, 3, 1, 0, 4, 500}, Case{1, 0, 1, 1, 6, 1322}, Case{1, 1, 1, 2, 6, 1322},
                        Case{1, 2, 1, 1, 6, 1320}, Case{0, 3, 1, 1, 4, 1336}, Case{0, 3, 1, 2, 4, 1332},
                        Case{0, 3, 2, 3, 4, 1332}, Case{0, 3, 5, 2, 6, 1339}, Case{0, 3, 5, 5, 6, 1332},
                        Case{0, 3, 9, 2, 4, 1341}, Case{0, 3, 13, 4, 9, 1332}, Case{0, 3, 14, 1, 2, 1344},
                        Case{0, 3, 17, 1, 2, 1332}, Case{0, 0, 0, 1, 2, 1333}, Case{0, 3, 0, 2, 3, 1334}}) {
    // Names a failing case by kind and index: kind 13 at index 4 shows as 1304. Cases that share
    // both show the same number.
    SCOPED_TRACE(c.kind * 100 + c.i);
    EXPECT_EQ(GetTroopPersonId(500, c.side, c.rank, c.kind, c.i, c.n), c.person);
  }
  f32 x, z;
  // Place 16 has no offset, so the centre comes back unchanged even with a facing of 1.0.
  GetFormationPosition(16, 5.0f, 6.0f, 1.0f, 0, &x, &z);
  EXPECT_EQ(x, 5.0f);
  EXPECT_EQ(z, 6.0f);
}

// The counters sit on the troop being attacked, split by the attacker's rank: rank 1 counts as
// lesser, ranks 2 and 4 as greater. Plain local troops are enough, as no pool is involved.
TEST_F(TroopTable, TargetsCountAttackers) {
  CTroop a, b, c;
  a.side = 0;
  b.side = 1;
  c.side = 1;
  a.rank = 4;
  c.rank = 1;
  SetTroopTarget(&a, &b);
  EXPECT_EQ(b.greaterAttackers, 1);
  SetTroopTarget(&c, &b);
  EXPECT_EQ(b.lesserAttackers, 0) << "same side: not counted";
  // The troop already has a target, so this call replaces one. Now the sides differ, and the new
  // target counts it.
  SetTroopTarget(&c, &a);
  EXPECT_EQ(a.lesserAttackers, 1);
  // The first argument is the troop to be attacked, the second the one that wants to attack.
  EXPECT_TRUE(CanAttackTroop(&a, &c));
  CTroop d;
  d.side = 1;
  d.rank = 1;
  // The counter is set directly to reach the limit without building two attackers. It stops
  // another of rank 1, while the same troop at rank 2 is measured against the other counter.
  a.lesserAttackers = 2;
  EXPECT_FALSE(CanAttackTroop(&a, &d)) << "two lesser attackers are enough";
  d.rank = 2;
  EXPECT_TRUE(CanAttackTroop(&a, &d)) << "greater attackers are counted apart";
  // Clearing gives the count back to the old target; a target dropped without this would keep
  // counting an attacker it no longer has.
  ClearTroopTarget(&a);
  EXPECT_EQ(b.greaterAttackers, 0);
  EXPECT_EQ(a.target, nullptr);
}

// Images hold indexes in place of pointers, so the links have to be rebuilt against whichever
// tables the image is read into.
TEST_F(TroopTable, SuspendImagesRestoreTheLinksBetweenOfficersAndTroops) {
  PersonRow(500, 300, 20, 10, 1700, 2);
  LoadData();
  g_BattleGlobals.gameMode = 1;
  COfficer* o = Officer(2, 500, 1, 3, 1);
  ASSERT_TRUE(CreateOfficerTroops(troops, o));
  SetTroopTarget(o->firstTroop->next, o->firstTroop);

  // The officer image needs the indexer because officers point at their first troop, and those
  // pointers belong to another table.
  const SOfficerTroopIndexer indexer = GetTroopIndexer(troops);
  std::vector<u8> officerImage(kOfficerImageSize), troopImage(kTroopImageSize);
  ASSERT_NE(WriteOfficerTable(officers, officerImage.data(), officerImage.size(), &indexer), nullptr);
  ASSERT_EQ(WriteTroopTable(troops, officers, troopImage.data(), troopImage.size()),
            troopImage.data() + troopImage.size());

  // The second pair is held by owning pointers, so it is freed even when a failed assertion leaves
  // the test early. It lives beside the first pair, so a link copied as a raw address would show
  // up as a wrong pointer.
  auto otherOfficers = std::unique_ptr<COfficerTable, void (*)(COfficerTable*)>(
      CreateOfficerTable(&env.mainHeap), DestroyOfficerTable);
  auto otherTroops = std::unique_ptr<CTroopTable, void (*)(CTroopTable*)>(CreateTroopTable(&env.mainHeap),
                                                                          DestroyTroopTable);
  const SOfficerTroopIndexer otherIndexer = GetTroopIndexer(otherTroops.get());
  // The officers are read before the troops. Each reader gets the new tables, the officers through
  // an indexer built on the new pool.
  ASSERT_NE(ReadOfficerTable(otherOfficers.get(), officerImage.data(), officerImage.size(), &otherIndexer), nullptr);
  ASSERT_NE(ReadTroopTable(otherTroops.get(), otherOfficers.get(), troopImage.data(), troopImage.size()), nullptr);

  const COfficer* r = otherOfficers->Get(2);
  const u32 leadIndex = troops->IndexOf(o->firstTroop);
  ASSERT_EQ(r->firstTroop, otherTroops->Get(leadIndex));
  EXPECT_EQ(r->firstTroop->officer, r);
  EXPECT_EQ(r->firstTroop->next->previous, r->firstTroop);
  EXPECT_EQ(r->firstTroop->next->target, r->firstTroop);
  // Person and member records belong to the shared person table, so both pools must point at the
  // very same rows.
  EXPECT_EQ(r->firstTroop->personRecord, g_PersonTable.GetRecord(500));
  EXPECT_EQ(r->firstTroop->memberRecord, g_PersonTable.GetRecord(1700));
  EXPECT_EQ(otherTroops->m_inUseCount, 2u);
  EXPECT_EQ(otherTroops->m_activeHead, otherTroops->Get(leadIndex));

  // Refusals leave the table as it was.
  auto refused = [&](u64 offset, u64 value, u64 width) {
    // Starts from an image known to be good and changes one field, so a refusal can be laid to
    // that field. The low bytes of the value are copied, which relies on little-endian order.
    std::vector<u8> image = troopImage;
    std::memcpy(image.data() + offset, &value, width);
    CTroopTable* t = CreateTroopTable(&env.mainHeap);
    // A fresh table carries 55 as a marker; finding it afterwards shows that the reader checked
    // the image before writing to the table.
    t->Get(0)->lifeSum = 55;
    const bool no = ReadTroopTable(t, otherOfficers.get(), image.data(), image.size()) == nullptr;
    const bool same = t->Get(0)->lifeSum == 55;
    DestroyTroopTable(t);
    return no && same;
  };
  // A 12-byte header comes before records of 416 bytes. The pool has 512 records, so 513 is one
  // more than can have been created and cursor 512 is just past the last index, 511.
  EXPECT_TRUE(refused(0, 513, 4)) << "created count";
  EXPECT_TRUE(refused(8, 512, 4)) << "free cursor";
  EXPECT_TRUE(refused(12 + 416 * leadIndex + 8, 144, 8)) << "officer index";
  EXPECT_TRUE(refused(12 + 416 * 5 + 32, 512, 8)) << "next troop";
  EXPECT_TRUE(refused(12 + 416 * 5 + 48, 1934, 8)) << "person row";
  // The low 32 bits of this value are zero. A check that narrowed the field first would take it
  // for index 0 and accept it.
  EXPECT_TRUE(refused(12 + 416 * 7 + 208, u64{1} << 40, 8)) << "target";
  EXPECT_EQ(ReadTroopTable(otherTroops.get(), otherOfficers.get(), troopImage.data(), troopImage.size() - 1), nullptr);
}

}  // namespace

namespace {

// Tracks how a change to an officer's move mode, position or destination reaches the points of the
// chain, and which troops are left out.
TEST_F(TroopTable, OfficerMovesGiveTheTroopsFormationPlaces) {
  LoadData();
  COfficer* o = Officer(0, 500, 1, 3, 2);
  ASSERT_TRUE(CreateOfficerTroops(troops, o));
  CTroop* lead = o->firstTroop;
  CTroop* second = lead->next;
  CTroop* third = second->next;
  // The odd value 77 marks a troop that must not be moved; it is looked for again after the later
  // calls.
  third->flags |= eTF_LEADER_FELL;
  third->destX = 77.0f;

  o->destX = 0.0f;
  o->destZ = 500.0f;
  SetOfficerMoveMode(o, 1);
  EXPECT_EQ(second->destX, 0.0f) << "one coordinate below the threshold: no formation";

  // Creation and the first move leave dirty bits behind. They are cleared so that a bit found
  // later can only come from SetOfficerPosition.
  for (CTroop* t : {lead, second, third}) t->flags &= ~(eTF_DIRTY | eTF_DIRTY_ACK);
  // An acknowledgement left from an earlier change must go when the troop changes again, or the
  // new change would pass as already handled.
  second->flags |= eTF_DIRTY_ACK;
  SetOfficerPosition(o, 8000.0f, 9000.0f);
  EXPECT_EQ(lead->destX, 8000.0f);
  EXPECT_EQ(lead->destZ, 9000.0f);
  f32 x, z;
  // The facing is 0 because the fixture gives the officer direction 6.
  GetFormationPosition(1, 8000.0f, 9000.0f, 0.0f, 1, &x, &z);
  EXPECT_FLOAT_EQ(second->destX, x);
  EXPECT_FLOAT_EQ(second->destZ, z);
  EXPECT_EQ(third->destX, 77.0f) << "a troop whose leader fell keeps its point";
  EXPECT_TRUE(second->Has(eTF_DIRTY));
  EXPECT_FALSE(second->Has(eTF_DIRTY_ACK));

  o->state |= eOS_RETREATING;
  SetOfficerMoveMode(o, 0);
  EXPECT_EQ(second->destX, x) << "a retreating officer's troops keep their points";
  o->state &= ~eOS_RETREATING;
  // Without the retreating bit, mode 0 takes the formation point away again: the coordinate goes
  // back to 0, except for the troop whose leader fell.
  SetOfficerMoveMode(o, 0);
  EXPECT_EQ(second->destX, 0.0f);
  EXPECT_EQ(third->destX, 77.0f);

  // A cell stands for its middle: cell 3 is 3 x 1,000 + 500 = 3,500.
  SetOfficerDestinationCell(o, 3, 4);
  EXPECT_EQ(o->destX, 3500.0f);
  EXPECT_EQ(o->destZ, 4500.0f);

  lead->flags &= ~eTF_DIRTY;
  // Officer 5 is an unused record, so no target is set, yet the leader troop is still marked
  // dirty.
  SetOfficerTarget(o, officers->Get(5), false);
  EXPECT_TRUE(lead->Has(eTF_DIRTY));
  EXPECT_FALSE(o->Has(eOS_HAS_TARGET));
}

}  // namespace

namespace {

// The life sum is the leader's life plus the members' life. Here 90 - 60 leaves 30 for four
// members who could have 40.
TEST_F(TroopTable, DormantLife) {
  CTroop t;
  t.leaderMaxLife = 100;
  t.leaderLife = 60;
  t.memberMaxLife = 10;
  t.memberCount = 4;
  t.maxLifeSum = 140;
  t.lifeSum = 90;
  t.memberCapacity = 13;
  // The leader stops at the maximum of 100, so only 40 of the 100 points count, and the sum rises
  // by those 40 to 130.
  EXPECT_EQ(HealTroopLeader(&t, 100), 100u);
  EXPECT_EQ(t.lifeSum, 130u);
  EXPECT_EQ(DamageTroopLeader(&t, 30), 70u);
  EXPECT_EQ(t.lifeSum, 100u);
  // The members have 30 left, so 500 takes them to 0. The sum falls to the leader's 70, half of
  // 140, which is life level 2.
  EXPECT_EQ(DamageTroopMembers(&t, 500), 0u);
  EXPECT_EQ(GetTroopLifeLevel(&t), 2u);

  t.leaderLife = 80;
  t.lifeSum = 120;
  // The loss hits the leader and the members separately: 80 - 100 is held at 1 and 40 - 100 at 0.
  // Sharing one loss of 100 between them would have left 20.
  ChangeTroopLife(&t, -100);
  EXPECT_EQ(t.leaderLife, 1u) << "the leader keeps one";
  EXPECT_EQ(t.lifeSum, 1u);
  EXPECT_EQ(t.memberCount, 0u) << "every member falls";

  t.leaderLife = 100;
  t.memberCount = 4;
  t.lifeSum = 140;
  // The leader drops to 80 at once while the members lose 4, so the sum is 80 + 36 = 116. The
  // result counts the members' loss alone.
  EXPECT_EQ(DrainDormantTroop(&t), 4u) << "at most the member count a call";
  EXPECT_EQ(t.leaderLife, 80u) << "drained to 80 %";
  EXPECT_EQ(t.lifeSum, 116u);
  // Leaves the members 26. Their floor is 60 % of 40, so the next call takes 2 instead of 4 and
  // the one after it nothing.
  t.lifeSum = 106;
  EXPECT_EQ(DrainDormantTroop(&t), 2u) << "down to 60 % of the members' life";
  EXPECT_EQ(DrainDormantTroop(&t), 0u);
  EXPECT_EQ(t.lifeSum, 104u);

  struct Fill {
    f32 gauge;
    u32 segment, fill;
  };
  // A segment holds 1,000: a gauge of 2,500 fills segments 0 and 1, half fills segment 2 and
  // leaves segment 3 empty. Fractions are cut off, so 999.9 shows as 999.
  for (const Fill& c : {Fill{2500.0f, 0, 1000}, Fill{2500.0f, 2, 500}, Fill{2500.0f, 3, 0}, Fill{999.9f, 0, 999}}) {
    EXPECT_EQ(GetGaugeSegmentFill(c.gauge, c.segment), c.fill) << c.gauge << "/" << c.segment;
  }
}

// Covers the loss of a subordinate, of an officer's own troop, of a commander and of a player's
// troop, with the events each one posts.
TEST_F(TroopTable, ALostTroopDefeatsItsOfficerAndPostsTheMessage) {
  LoadData();
  ASSERT_TRUE(::test::InstallBattleManagers(&env.mainHeap));
  // TroopLost is handed a pool but no officer table, so the test works on the global pair. The
  // fixture's tables are freed and their pointers nulled, which keeps TearDown from freeing them
  // again.
  DestroyTroopTable(troops);
  DestroyOfficerTable(officers);
  officers = nullptr;
  troops = nullptr;
  COfficerTable* table = g_pOfficerTable;
  CTroopTable* pool = g_pTroopTable;
  ResetOfficerTable(table);
  ResetTroopTable(pool);

  auto officer = [&](u32 index, u32 side, u32 troopCount, u64 bits) {
    COfficer* o = table->Get(index);
    o->state = eOS_IN_USE | bits;
    o->person = 500;
    o->side = side;
    o->rank = 3;
    o->troopCount = troopCount;
    table->SetCount(std::max(table->GetCount(), index + 1));
    // A value-returning lambda cannot use the ASSERT macros, as they return without a value;
    // EXPECT records the failure and goes on.
    EXPECT_TRUE(CreateOfficerTroops(pool, o));
    return o;
  };
  COfficer* enemy = officer(0, 1, 1, 0);
  COfficer* hero = officer(1, 0, 0, eOS_PLAYER1);

  // A subordinate troop lowers the count and frees its record.
  CTroop* sub = enemy->firstTroop->next;
  TroopLost(pool, sub, nullptr);
  EXPECT_EQ(enemy->troopCount, 0u);
  EXPECT_FALSE(sub->IsInUse());
  EXPECT_TRUE(record.events.empty());

  // The own troop, felled by player 1's officer.
  const STroopDefeater byHero{eTF_PLAYER1, hero};
  // The defeater carries both the player flag and the officer, and the officer is what the beaten
  // one remembers in defeatedBy.
  TroopLost(pool, enemy->firstTroop, &byHero);
  EXPECT_TRUE(enemy->Has(eOS_DEFEATED | eOS_ELIMINATED | eOS_RETREATING));
  EXPECT_EQ(enemy->defeatedBy, hero);
  ASSERT_EQ(record.events.size(), 1u);
  EXPECT_EQ(record.events[0], (::test::PostedEvent{3, 4, 1, 0, 1, 1}));

  // A commander's defeat by a player goes to queue 7, by anyone else to 9.
  struct Case {
    u64 defeaterFlags;
    u32 queue;
  };
  for (const Case& c : {Case{eTF_PLAYER2, 7}, Case{0, 9}}) {
    record.events.clear();
    // Record 5 serves both cases, so it is reset at the end of each round. The defeater names no
    // officer, which the event shows as all ones.
    COfficer* boss = officer(5, 1, 0, eOS_COMMANDER);
    const STroopDefeater by{c.defeaterFlags, nullptr};
    TroopLost(pool, boss->firstTroop, &by);
    ASSERT_EQ(record.events.size(), 1u);
    EXPECT_EQ(record.events[0].queue, c.queue);
    EXPECT_EQ(record.events[0].a, 0xFFFFFFFFu);
    ResetOfficerRecord(boss);
  }

  // A player's troop: the battle is lost once.
  record.events.clear();
  TroopLost(pool, hero->firstTroop, nullptr);
  EXPECT_TRUE(hero->Has(eOS_DEFEATED));
  EXPECT_TRUE(g_BattleGlobals.flags & eBF_LEADER_DOWN);
  EXPECT_EQ(g_BattleGlobals.result, 4u);
  EXPECT_EQ(record.events, (std::vector<::test::PostedEvent>{{16, 8, 1, 0xFFFFFFFF, 0xFFFFFFFF, 0xFFFFFFFF}}));
  // Reports the same loss again, past TroopLost. The officer is already defeated, so no second
  // event follows.
  OnOfficerTroopLost(table, hero, pool, hero->firstTroop, nullptr);
  EXPECT_EQ(record.events.size(), 1u) << "not twice";
  ::test::RemoveBattleManagers();
}

// An officer that holds on ignores the order until the battle is decided; the same call then takes
// effect.
TEST_F(TroopTable, RetreatWaitsForTheDecisionWhenTheOfficerHoldsOn) {
  LoadData();
  COfficer* o = Officer(0, 500, 1, 4, 1);
  ASSERT_TRUE(CreateOfficerTroops(troops, o));
  o->state |= eOS_NO_RETREAT;
  RetreatOfficer(o, false);
  EXPECT_FALSE(o->Has(eOS_RETREATING));
  g_BattleGlobals.flags |= eBF_DECIDED;
  RetreatOfficer(o, false);
  EXPECT_TRUE(o->Has(eOS_RETREATING));
  EXPECT_EQ(o->firstTroop->orderMode, 3u);
  EXPECT_FALSE(o->firstTroop->Has(eTF_RETREAT)) << "the leader troop stays unless all leave";
  EXPECT_TRUE(o->firstTroop->next->Has(eTF_RETREAT));

  CTroop* lead = o->firstTroop;
  lead->flags &= ~eTF_RETREAT;
  // Withdrawing the leader troop takes it off the field but keeps its record, as the officer still
  // points at it. RefreshTroop relies on that record to bring it back.
  RemoveTroop(troops, lead, true);
  EXPECT_TRUE(lead->Has(eTF_WITHDRAWN));
  EXPECT_TRUE(lead->IsInUse()) << "the leader troop keeps its record";
  RefreshTroop(troops, lead);
  EXPECT_TRUE(lead->IsActive());
  EXPECT_EQ(troops->m_activeHead, lead);
}

}  // namespace

namespace {

// Two ways out and back: withdrawal is undone by RefreshOfficer, elimination by ReviveOfficer. In
// both cases the leader troop keeps its record throughout.
TEST_F(TroopTable, OfficerRemovalReturnAndRevival) {
  PersonRow(500, 300, 20, 10, 1700, 2);
  PersonRow(1700, 40, 1, 1, 0, 0);
  LoadData();
  g_BattleGlobals.gameMode = 1;
  COfficer* o = Officer(0, 500, 1, 3, 2);
  ASSERT_TRUE(CreateOfficerTroops(troops, o));
  CTroop* lead = o->firstTroop;
  CTroop* sub = lead->next;

  RemoveOfficer(troops, o, true);
  EXPECT_TRUE(o->Has(eOS_WITHDRAWN));
  // The count drops with the released subordinates, so the officer later returns with its own
  // troop alone.
  EXPECT_EQ(o->troopCount, 0u);
  EXPECT_TRUE(lead->Has(eTF_WITHDRAWN));
  EXPECT_FALSE(sub->IsInUse()) << "subordinates are released";
  EXPECT_EQ(lead->next, nullptr);
  EXPECT_EQ(troops->m_activeHead, nullptr);

  RefreshOfficer(troops, o);
  EXPECT_FALSE(o->Has(eOS_WITHDRAWN));
  EXPECT_TRUE(lead->IsActive());
  EXPECT_EQ(troops->m_activeHead, lead);

  // A low life makes the refill visible: revival has to bring 3 back to the row's 300. Size 2
  // gives 2 x 3 / 2 = 3 members again.
  lead->leaderLife = 3;
  RemoveOfficer(troops, o, false);
  EXPECT_TRUE(o->Has(eOS_ELIMINATED | eOS_DEFEATED));
  EXPECT_TRUE(lead->Has(eTF_LOST | eTF_LEADER_FELL));
  ReviveOfficer(troops, o);
  EXPECT_FALSE(o->Has(eOS_ELIMINATED | eOS_DEFEATED));
  EXPECT_FALSE(lead->Has(eTF_LOST | eTF_LEADER_FELL));
  EXPECT_EQ(lead->leaderLife, 300u) << "re-armed";
  EXPECT_EQ(lead->memberCount, 3u);
  EXPECT_EQ(troops->m_activeHead, lead);

  // The final step, unlike the removals above: it frees the leader troop as well, so the in-use
  // count reaches 0 and the officer record is blank.
  ClearOfficerLinks(troops, o);
  EXPECT_EQ(o->state, 0u);
  EXPECT_EQ(o->firstTroop, nullptr);
  EXPECT_FALSE(lead->IsInUse());
  EXPECT_EQ(troops->m_inUseCount, 0u);
}

// Changes an officer's values after its troops exist and checks which of them reach the whole
// chain and which stop at the leader troop.
TEST_F(TroopTable, OfficerPersonArmyRankAndTroopValues) {
  // Fills two runs of five bytes, 1 to 5 and 11 to 15. The officer starts in army 1, from the
  // first run, and moves below to 12, from the second, which puts it on side 1.
  for (u32 i = 0; i < 5; ++i) {
    ScenarioByte(4, 48 + i, static_cast<u8>(1 + i));
    ScenarioByte(4, 53 + i, static_cast<u8>(11 + i));
  }
  PersonRow(1929, 500, 0, 0, 0, 0);
  LoadData();
  SetScenario(4);
  COfficer* o = Officer(0, 500, 0, 3, 2);
  o->army = 1;
  ASSERT_TRUE(CreateOfficerTroops(troops, o));
  CTroop* lead = o->firstTroop;

  SetOfficerRank(o, 1);
  EXPECT_EQ(lead->rank, 1u);

  SetOfficerArmy(o, 12);
  EXPECT_EQ(o->side, 1u);
  EXPECT_EQ(lead->side, 1u);
  EXPECT_EQ(lead->next->army, 12u);
  // All three troops move from one side's count to the other, so the two counts still add up to
  // the chain.
  EXPECT_EQ(g_BattleGlobals.sideTroopCount[0], 0u);
  EXPECT_EQ(g_BattleGlobals.sideTroopCount[1], 3u);

  // The rate is a change in percent: 50 gives 1.5. It is capped at 8, and -500 ends at a tiny
  // positive value, a hundred times the float epsilon, so the rate never reaches zero here.
  SetOfficerTroopRateA(o, 50, false);
  EXPECT_FLOAT_EQ(lead->rateA, 1.5f);
  SetOfficerTroopRateA(o, 2000, true);
  EXPECT_FLOAT_EQ(lead->next->rateA, 8.0f);
  SetOfficerTroopRateB(o, -500, false);
  EXPECT_FLOAT_EQ(lead->rateB, 1.1920929e-5f);
  SetOfficerTroopSpeed(o, 12);
  EXPECT_EQ(lead->next->speed, 12.0f);
  SetOfficerTroopBehaviour(o, 6);
  EXPECT_EQ(lead->behaviour, 6u);
  EXPECT_EQ(lead->next->behaviour, 1u);

  o->state |= eOS_DEFEATED;
  const u32 life = lead->leaderLife;
  ChangeOfficerTroopLife(o, -50, true);
  EXPECT_EQ(lead->leaderLife, life) << "a defeated officer's troops are left alone";
  o->state &= ~eOS_DEFEATED;

  // Person 1929 makes the officer player 1. Its row has size 0 and so no members, and the
  // subordinates are released, leaving one record in use.
  SetOfficerPerson(troops, o, 1929);
  EXPECT_TRUE(o->Has(eOS_PLAYER1));
  EXPECT_EQ(lead->person, 1929u);
  EXPECT_TRUE(lead->Has(eTF_PLAYER1));
  EXPECT_EQ(lead->next, nullptr) << "the rest of the chain is released";
  EXPECT_EQ(lead->memberCount, 0u);
  EXPECT_EQ(troops->m_inUseCount, 1u);
}

}  // namespace

namespace {

// Mode 0 images keep less per troop: some fields are stored, others are worked out again from the
// officer, the tables or the player's choice on reading.
TEST_F(TroopTable, StoryModeImageIsCompact) {
  PersonRow(500, 300, 20, 10, 1700, 2);
  LoadData();
  g_BattleGlobals.gameMode = 0;
  g_BattleGlobals.playerCharacterIds[0] = 12;
  COfficer* enemy = Officer(0, 500, 1, 3, 1);
  COfficer* hero = Officer(1, 1929, 0, 3, 0);
  hero->state |= eOS_PLAYER1;
  ASSERT_TRUE(CreateOfficerTroops(troops, enemy));
  ASSERT_TRUE(CreateOfficerTroops(troops, hero));
  CTroop* lead = enemy->firstTroop;
  SetTroopTarget(lead, hero->firstTroop);
  // Three changes made after creation: the position and the timer must survive the image, while
  // the retreat bit must not.
  lead->flags |= eTF_RETREAT;
  lead->storedX = 1234.0f;
  lead->holdTimer = 2.5f;

  ASSERT_EQ(GetTroopImageSize(), kTroopCompactImageSize);
  std::vector<u8> image(kTroopCompactImageSize);
  ASSERT_EQ(WriteTroopTable(troops, officers, image.data(), image.size()), image.data() + image.size());
  // A buffer one byte short is refused, as the writer checks the size it is given.
  EXPECT_EQ(WriteTroopTable(troops, officers, image.data(), image.size() - 1), nullptr);

  auto other = std::unique_ptr<CTroopTable, void (*)(CTroopTable*)>(CreateTroopTable(&env.mainHeap), DestroyTroopTable);
  ASSERT_EQ(ReadTroopTable(other.get(), officers, image.data(), image.size()), image.data() + image.size());
  const CTroop* r = other->Get(troops->IndexOf(lead));
  EXPECT_EQ(r->officer, enemy);
  EXPECT_EQ(r->target, other->Get(troops->IndexOf(hero->firstTroop)));
  EXPECT_EQ(r->next, other->Get(troops->IndexOf(lead->next)));
  EXPECT_EQ(r->storedX, 1234.0f);
  EXPECT_EQ(r->holdTimer, 2.5f);
  EXPECT_EQ(r->person, 500u);
  EXPECT_EQ(r->personRecord, g_PersonTable.GetRecord(500));
  EXPECT_EQ(r->side, 0u) << "story battles restore side 0";
  EXPECT_EQ(r->behaviour, 1u);
  EXPECT_FALSE(r->Has(eTF_RETREAT));
  const CTroop* player = other->Get(troops->IndexOf(hero->firstTroop));
  // The troop was created as person 1929, but reading takes the player's character from the battle
  // globals, set to 12 above.
  EXPECT_EQ(player->person, 12u) << "the character player 1 plays now";
  EXPECT_EQ(other->m_inUseCount, 3u);

  auto refused = [&](u64 offset, u32 value) {
    // Compact records are 152 bytes behind the same 12-byte header, so record 3 starts at 12 + 456
    // = 468 and the target word changed below lies at 532.
    std::vector<u8> copy = image;
    std::memcpy(copy.data() + offset, &value, 4);
    return ReadTroopTable(other.get(), officers, copy.data(), copy.size()) == nullptr;
  };
  EXPECT_TRUE(refused(12 + 152 * 3 + 64, 144)) << "a target past the compact records";
  EXPECT_TRUE(refused(12 + 152 * 3 + 112, 200)) << "officer";
  EXPECT_TRUE(refused(12 + 152 * 3 + 124, 5000)) << "person row";
  // All ones in this word is accepted, in contrast to the out-of-range values above.
  EXPECT_FALSE(refused(12 + 152 * 3 + 116, 0xFFFFFFFFu));
}

}  // namespace
