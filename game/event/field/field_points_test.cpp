/*
 * Runs the point list against a fake field world that records bound parts and the states sent to
 * them, with campaign data whose site kinds follow a simple rule. Most tests write records to
 * bytes, load them into the global list and then compare the points, the site bits and the
 * recorded part calls. The fixture makes the list anew for each test and checks afterwards that
 * its heap is empty.
 */
#include "game/event/field/field_points.h"

#include <gtest/gtest.h>

#include "game/data/campaign_test_support.h"
#include "game/data/item_data.h"
#include "game/data/world_state.h"
#include "game/event/event_services.h"
#include "game/event/field/field_world_fake.h"
#include "tools/fixtures/field_data.h"
#include "game/event/event_role_fakes.h"

using test::s_eventFakes;

namespace {

using talv::fixtures::FieldPointRecordFixture;

// At file scope so the hook, a lambda without captures, can read it; SetUp turns it off again for
// each test.
bool s_keepPointState = false;

class FieldPointsTest : public CampaignTest {
 protected:
  void SetUp() override {
    CampaignTest::SetUp();
    // Site s has kind s % 10.
    for (u32 s = 0; s < CFieldPointList::kSiteCount; ++s)
      File(7488)[CWorldSiteTable::kSiteOffset + 8 * s] = static_cast<u8>(s % 10);
    // The kinds are written into the file bytes before this call, so the site table that SiteKind
    // asks is set up with them.
    LoadAndSetUp();
    s_eventFakes.Reset();
    s_eventFakes.sequence.isPointStateKept = [] { return s_keepPointState; };
    s_keepPointState = false;
    ASSERT_TRUE(CFieldPointList::Create(&heap, world));
  }
  void TearDown() override {
    CFieldPointList::Destroy();
    // Counted after the list is destroyed, so a block left over by any test in this fixture fails
    // here.
    EXPECT_EQ(heap.CountUsedBlocks(), 0u);
    g_EventServices = {};
    CampaignTest::TearDown();
  }
  // Views the bytes in place, so they must outlive the load call; the list copies what it needs
  // and keeps no pointer to them.
  static const SFieldPointRecord* Records(const std::vector<u8>& bytes) {
    return reinterpret_cast<const SFieldPointRecord*>(bytes.data());
  }
  // Only for sites that have a record: the pointer isn't checked.
  static bool SiteBit(u32 site) { return (g_WorldStateData.GetSite(site)->byte0 & 1) != 0; }
  CFieldPointList& List() { return *g_pFieldPointList; }

  CTestHeap heap;
  CFakeFieldWorld world;
};

TEST_F(FieldPointsTest, TwoAppendedListsFillAtMost64AndKeyTheirPartsByPosition) {
  std::vector<FieldPointRecordFixture> a, b;
  for (i16 i = 0; i < 40; ++i) a.push_back({i, 0, 0, 10, 1});
  for (i16 i = 0; i < 40; ++i) b.push_back({i, 5, 0, 20, 0});
  const auto bytesA = talv::fixtures::WriteFieldPointRecords(a);
  const auto bytesB = talv::fixtures::WriteFieldPointRecords(b);
  EXPECT_TRUE(List().AddFromEventList(Records(bytesA), 40, false));
  EXPECT_TRUE(List().AddFromEventList(Records(bytesB), 40, true));
  // The first list takes slots 0 to 39, which leaves 24 for the second: its last 16 records are
  // dropped.
  ASSERT_EQ(List().GetCount(), 64u) << "the remaining records are ignored";
  // A second list's point carries its own position, so its stage part
  // leads to it and not to the first list's point of the same record.
  EXPECT_EQ(List().GetPoint(40)->sourceIndex, 40u);
  // Slot 40 holds record 0 of the second list, at (0, 5) in hundreds.
  EXPECT_EQ(List().GetPoint(40)->x, 0.0f);
  EXPECT_EQ(List().GetPoint(40)->z, 500.0f);
  ASSERT_EQ(world.parts.size(), 64u);
  EXPECT_EQ(world.parts[40].id, 40u);
  EXPECT_EQ(List().GetPoint(3)->x, 300.0f);
  // Site 10 has kind 10 % 10 = 0.
  EXPECT_EQ(List().GetPoint(3)->kind, 0u);
  EXPECT_EQ(List().GetPoint(3)->flags, FieldPoint::kEnabled);
  // Slot 45 holds record 5 of the second list, whose records are all disabled.
  EXPECT_EQ(List().GetPoint(45)->flags, 0u);
  // Append false empties the list first.
  EXPECT_TRUE(List().AddFromEventList(Records(bytesB), 2, false));
  EXPECT_EQ(List().GetCount(), 2u);
}

TEST_F(FieldPointsTest, APartAlreadyBoundIsNotBoundAgain) {
  // Both records scale to the same spot, (300, 400). Both points enter the list, but the one part
  // there stays with the first, id 0.
  const auto bytes = talv::fixtures::WriteFieldPointRecords({{3, 4, 90, 1, 1}, {3, 4, 0, 2, 1}});
  List().AddFromEventList(Records(bytes), 2, false);
  EXPECT_EQ(List().GetCount(), 2u);
  ASSERT_EQ(world.parts.size(), 1u);
  EXPECT_EQ(world.parts[0].id, 0u);
  EXPECT_EQ(List().GetPoint(0)->angle, 90.0f);
  // Without a stage nothing is bound.
  world.stage = false;
  List().AddFromEventList(Records(bytes), 2, false);
  EXPECT_EQ(world.parts.size(), 1u);
}

TEST_F(FieldPointsTest, EnablingAndDisablingSwitchTheSiteBitAndTheKindsParts) {
  // The pairs are part id and state in the order of the calls; the id is 0 because each case loads
  // a single point.
  struct Case {
    u8 site;  // kind = site % 10
    std::vector<std::pair<u32, u32>> enabled, disabled;
  };
  const Case cases[] = {
      {3, {}, {}},                     // a talk spot switches no part
      {4, {{0, 0}, {0, 2}}, {{0, 1}, {0, 3}}},
      {7, {{0, 4}, {0, 2}}, {{0, 5}, {0, 3}}},
      {18, {{0, 4}, {0, 2}}, {{0, 5}, {0, 3}}},
      {1, {}, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.site);
    const auto bytes = talv::fixtures::WriteFieldPointRecords({{0, 0, 0, c.site, 0}});
    // Loading a disabled record already sends the disabled states, so the recorder is emptied
    // before the load and again before each switch.
    world.partStates.clear();
    List().AddFromEventList(Records(bytes), 1, false);
    EXPECT_FALSE(SiteBit(c.site));
    EXPECT_EQ(world.partStates, c.disabled);
    FieldPoint* point = List().Find(c.site);
    ASSERT_NE(point, nullptr);
    world.partStates.clear();
    List().Enable(point);
    EXPECT_TRUE(SiteBit(c.site));
    EXPECT_EQ(point->flags & FieldPoint::kEnabled, FieldPoint::kEnabled);
    EXPECT_EQ(world.partStates, c.enabled);
    world.partStates.clear();
    List().Disable(point);
    EXPECT_FALSE(SiteBit(c.site));
    EXPECT_EQ(point->flags & FieldPoint::kEnabled, 0u);
    EXPECT_EQ(world.partStates, c.disabled);
  }
}

// A list filled before the stage's objects exist binds no part; binding it
// later gives each part its point's present state (here one closed and one
// opened in between, as start-up events do).
TEST_F(FieldPointsTest, PointsListedBeforeTheStageBindLaterWithTheirPresentState) {
  world.stage = false;
  // One part switch that starts enabled and one gate that starts disabled; both are then flipped,
  // so the expected states can't come from the records.
  const auto bytes = talv::fixtures::WriteFieldPointRecords({{0, 0, 0, 4, 1}, {5, 0, 0, 7, 0}});
  List().AddFromEventList(Records(bytes), 2, false);
  EXPECT_TRUE(world.parts.empty());
  List().Disable(List().Find(4));
  List().Enable(List().Find(7));
  // Enable and Disable send part states without asking for a stage, so the calls made so far are
  // dropped to leave only those of the binding.
  world.partStates.clear();
  world.stage = true;
  List().BindStageParts();
  ASSERT_EQ(world.parts.size(), 2u);
  EXPECT_EQ(world.parts[0].id, 0u);
  EXPECT_EQ(world.parts[1].id, 1u);
  // Point 0 has kind 4 and is now off, giving 1 then 3; point 1 has kind 7 and is now on, giving 4
  // then 2.
  const std::vector<std::pair<u32, u32>> states = {{0, 1}, {0, 3}, {1, 4}, {1, 2}};
  EXPECT_EQ(world.partStates, states);
  EXPECT_FALSE(SiteBit(4));
  EXPECT_TRUE(SiteBit(7));
  // Without a stage nothing binds.
  world.stage = false;
  world.parts.clear();
  List().BindStageParts();
  EXPECT_TRUE(world.parts.empty());
}

TEST_F(FieldPointsTest, KeptPointStateFollowsTheSiteRecords) {
  g_WorldStateData.GetSite(5)->byte0 = 1;
  g_WorldStateData.GetSite(6)->byte0 = 0;
  s_keepPointState = true;
  // Each record's enabled byte says the opposite of its site's bit, so the flags show which of the
  // two was followed.
  const auto bytes = talv::fixtures::WriteFieldPointRecords({{0, 0, 0, 5, 0}, {1, 0, 0, 6, 1}});
  List().AddFromEventList(Records(bytes), 2, false);
  EXPECT_EQ(List().GetPoint(0)->flags, FieldPoint::kEnabled);
  EXPECT_EQ(List().GetPoint(1)->flags, 0u);
}

TEST_F(FieldPointsTest, SitesPastTheRecordsCountAsDisabledAndAreNeverWritten) {
  s_keepPointState = true;
  // The record is enabled, yet with kept state a site without a record counts as off.
  const auto bytes = talv::fixtures::WriteFieldPointRecords({{0, 0, 0, 200, 1}});
  List().AddFromEventList(Records(bytes), 1, false);
  ASSERT_EQ(List().GetCount(), 1u);
  EXPECT_EQ(List().GetPoint(0)->flags, 0u);
  // A direct Enable still sets the point's own flag, though there is no site byte to write.
  List().Enable(List().GetPoint(0));
  EXPECT_EQ(List().GetPoint(0)->flags, FieldPoint::kEnabled);
  EXPECT_EQ(g_WorldStateData.GetSite(200), nullptr);
}

TEST_F(FieldPointsTest, FindTakesTheLastPointAndUsedFollowsMarkUsed) {
  // Sites 11 and 12 have kinds 1 and 2, and site 11 appears twice, so Find has a first and a last
  // point to choose between.
  const auto bytes = talv::fixtures::WriteFieldPointRecords({{0, 0, 0, 11, 1}, {1, 0, 0, 12, 1}, {2, 0, 0, 11, 1}});
  List().AddFromEventList(Records(bytes), 3, false);
  EXPECT_EQ(List().Find(11), List().GetPoint(2));
  EXPECT_EQ(List().Find(13), nullptr);
  EXPECT_FALSE(List().IsUsed(11));
  List().MarkUsed(2);  // site 12's kind
  EXPECT_FALSE(List().IsUsed(11));
  EXPECT_TRUE(List().IsUsed(12));
  List().MarkUsed(1);
  EXPECT_TRUE(List().IsUsed(11));
  // Null records with append false still empty the list, and that counts as success.
  EXPECT_TRUE(List().AddFromEventList(nullptr, 0, false));
  EXPECT_EQ(List().Find(11), nullptr) << "an empty list finds nothing";
}

TEST_F(FieldPointsTest, AMapListTakesItsFirst64Records) {
  std::vector<FieldPointRecordFixture> records;
  // Odd records are enabled and even ones disabled, so points 1 and 2 differ below.
  for (i16 i = 0; i < 70; ++i) records.push_back({i, 1, 0, static_cast<u8>(i % 72), static_cast<u8>(i & 1)});
  const auto bytes = talv::fixtures::WriteFieldPointRecords(records);
  EXPECT_TRUE(List().LoadFromMapList(Records(bytes), 70));
  ASSERT_EQ(List().GetCount(), 64u);
  EXPECT_EQ(List().GetPoint(63)->sourceIndex, 63u);
  EXPECT_EQ(List().GetPoint(63)->x, 6300.0f) << "outside game mode 3 no conversion";
  EXPECT_EQ(List().GetPoint(1)->flags, FieldPoint::kEnabled);
  EXPECT_EQ(List().GetPoint(2)->flags, 0u);
}

TEST_F(FieldPointsTest, CreateKeepsTheListAndFailsWithoutMemory) {
  CFieldPointList* list = g_pFieldPointList;
  EXPECT_TRUE(CFieldPointList::Create(&heap, world));
  EXPECT_EQ(g_pFieldPointList, list);
  CFieldPointList::Destroy();
  EXPECT_EQ(g_pFieldPointList, nullptr);
  // A null allocator takes the path of a failed allocation. The global stays null, which the
  // Destroy in TearDown accepts.
  EXPECT_FALSE(CFieldPointList::Create(nullptr, world));
  EXPECT_EQ(g_pFieldPointList, nullptr);
}

TEST(SetRectXYWH, GivesLeftTopRightBottom) {
  f32 r[4];
  EXPECT_EQ(SetRectXYWH(r, 75, 225, 270, 105), r);
  EXPECT_EQ(r[0], 75.0f);
  EXPECT_EQ(r[1], 225.0f);
  // Right is 75 + 270 and bottom is 225 + 105.
  EXPECT_EQ(r[2], 345.0f);
  EXPECT_EQ(r[3], 330.0f);
}

}  // namespace
