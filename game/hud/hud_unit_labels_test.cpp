#include "game/hud/hud_unit_labels.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "game/hud/hud_role_fakes.h"
#include "game/hud/hud_test_support.h"

namespace {

using talv::testing::S_CAPTURED_QUAD;

// Units are addresses into `table`; every one active, drawn and near.
class CLabelUnits : public test::HudUnitsDefaults {
 public:
  bool IsGaugeTarget(const CAiCommand*) override { return false; }
  bool IsRemoved(const CAiCommand*) override { return false; }
  bool ReadLife(const CAiCommand*, SHudUnitLife*) override { return false; }
  u64 GetSerial(const CAiCommand*) override { return 0; }
  const char* GetDisplayName(const CAiCommand*) override { return name; }
  bool GetOfficerTroop(u32, const SUiSpriteRecord**, u32*, f32*, f32*) override { return false; }
  u32 GetCommandCount() override { return static_cast<u32>(table.size()); }
  const CAiCommand* GetCommand(u32 i) override { return Command(i); }
  bool IsActive(const CAiCommand* c) override { return Unit(c).active; }
  bool ReadLabelUnit(const CAiCommand* c, SHudLabelUnit* out) override {
    if (c == gone) return false;
    *out = Unit(c);
    return true;
  }
  f32 GetReferenceValue(u32) override { return reference; }
  f32 GetActivityRadiusSq() override { return 1e12f; }
  void GetDistanceSteps(i32* a, i32* b) override { *a = *b = 10; }

  const CAiCommand* Command(u32 i) { return reinterpret_cast<const CAiCommand*>(&table[i]); }
  SHudLabelUnit& Unit(const CAiCommand* c) { return *reinterpret_cast<SHudLabelUnit*>(const_cast<CAiCommand*>(c)); }
  // A soldier of a leader troop at distance d from both players.
  static SHudLabelUnit Soldier(f32 d) {
    SHudLabelUnit u;
    u.active = u.drawn = true;
    u.distanceSq[0] = u.distanceSq[1] = d * d;
    u.leaderKind = 1;
    u.rank = 5;
    u.life = u.maxLife = 1000;
    u.strength = 100.0f;
    return u;
  }

  std::vector<SHudLabelUnit> table;
  const CAiCommand* gone = nullptr;
  f32 reference = 100.0f;
  const char* name = "";
};

// Clip = world / 1000, w 1; the eye far behind on -z.
SHudCamera Camera() {
  SHudCamera c{};
  c.viewProjection[0] = c.viewProjection[5] = c.viewProjection[10] = 0.001f;
  c.viewProjection[15] = 1.0f;
  c.eye[2] = -100000.0f;
  return c;
}

class UnitLabels : public talv::testing::HudTest {
 protected:
  void SetUp() override {
    HudTest::SetUp();
    if (HasFatalFailure()) return;
    g_HudServices.units = &units;
    ASSERT_TRUE(labels.Init(&mainHeap));
  }
  void ReleaseParts() override {
    labels.Release(&mainHeap);
    HudTest::ReleaseParts();
  }
  std::vector<S_CAPTURED_QUAD> Draw(u32 player = 0) {
    NewFrame();
    return Capture([&] { labels.DrawForPlayer(view, player); });
  }

  CLabelUnits units;
  CHudUnitLabels labels;
  SHudCamera view = Camera();
};

TEST_F(UnitLabels, OnlyTheFirst512CandidatesInTableOrderAreSortedNearToFar) {
  // 600 candidates, farther down the table nearer to the player.
  for (u32 i = 0; i < 600; ++i) units.table.push_back(CLabelUnits::Soldier(1500.0f - static_cast<f32>(i)));
  labels.CollectUnits(0);
  ASSERT_EQ(labels.sortArray->count, 512u);
  for (u32 i = 0; i < 512; ++i) {
    const auto* c = static_cast<const CHudUnitLabels::SCandidate*>(labels.sortArray->entries[i].pointer);
    // Sorted ascending: entry i is table entry 511 - i.
    EXPECT_EQ(c->command, units.Command(511 - i));
  }
}

TEST_F(UnitLabels, BeyondTwoThousandUnitsOnlyHighRankedOfficersAreLabelled) {
  struct {
    u64 flags;
    u32 rank, troopFlags;
    f32 distance;
    bool labelled;
  } cases[] = {
      {0, 5, 0, 1999.0f, true},         {0, 5, 0, 2001.0f, false},          {8, 3, 0, 2001.0f, true},
      {8, 4, 0, 2001.0f, false},        {8, 4, 0x4000, 2001.0f, true},      {0, 1, 0x4000, 2001.0f, false},
      {1u << 20, 5, 0, 100.0f, false},  {0x40, 5, 0, 100.0f, false},        {0, 5, 0x400, 100.0f, false},
      {1, 5, 0, 100.0f, false},  // the player's own character
      {2, 5, 0, 100.0f, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.distance);
    SCOPED_TRACE(c.flags);
    units.table = {CLabelUnits::Soldier(c.distance)};
    units.table[0].flags = c.flags;
    units.table[0].rank = c.rank;
    units.table[0].troopFlags = c.troopFlags;
    labels.CollectUnits(0);
    EXPECT_EQ(labels.sortArray->count, c.labelled ? 1u : 0u);
  }
  units.table = {CLabelUnits::Soldier(100.0f)};
  units.table[0].drawn = false;
  labels.CollectUnits(0);
  EXPECT_EQ(labels.sortArray->count, 0u);
}

TEST_F(UnitLabels, PopupsOfOneUnitStackUntilTheFirstFadesAndDropWhenAllAreInUse) {
  units.table = {CLabelUnits::Soldier(100.0f), CLabelUnits::Soldier(100.0f)};
  const CAiCommand* a = units.Command(0);
  labels.AddPopup(a, 0, 1234);
  labels.AddPopupAlt(a, 3, 7);
  EXPECT_EQ(labels.popups[0].stackOffset, -32.0f);
  EXPECT_EQ(labels.popups[1].stackOffset, -64.0f);
  EXPECT_EQ(labels.popups[0].value, 123u);  // kinds 0-3 in tenths
  EXPECT_EQ(labels.popups[1].value, 7u);
  EXPECT_EQ(labels.newestPopup, 1u);
  labels.Update(0.1f);
  labels.AddPopup(a, 14, 5);
  EXPECT_EQ(labels.popups[2].stackOffset, -32.0f);
  // Kinds past either table are ignored.
  labels.AddPopup(a, 18, 1);
  labels.AddPopupAlt(a, 14, 1);
  EXPECT_EQ(labels.popups[3].unit, nullptr);

  for (u32 i = 3; i < 128; ++i) labels.AddPopup(units.Command(1), 5, 1);
  EXPECT_EQ(labels.newestPopup, 127u);
  labels.AddPopup(a, 5, 99);
  for (const auto& p : labels.popups) EXPECT_NE(p.value, 99u);
  // A unit that is no longer active frees its entries; life runs out in 1 s.
  units.table[1].active = false;
  labels.Update(0.1f);
  EXPECT_EQ(labels.popups[127].unit, nullptr);
  labels.Update(0.85f);
  EXPECT_EQ(labels.popups[0].unit, nullptr);
}

TEST_F(UnitLabels, TheLockOnRingWaitsForTheShowDelayUnlessTheUnitWasMarkedLastTime) {
  units.table = {CLabelUnits::Soldier(100.0f)};
  units.table[0].leaderKind = 0;  // no label of its own: only the lock-on draws
  units.table[0].anchor[2] = 500.0f;
  const CAiCommand* a = units.Command(0);
  EXPECT_EQ(labels.SetLockOnTarget(a, 0), 0u);
  EXPECT_FLOAT_EQ(labels.lockOnTimers[0].showDelay, 0.2f);
  EXPECT_EQ(Draw().size(), 1u);  // the icon only
  labels.SetLockOnTarget(nullptr, 0);
  EXPECT_EQ(Draw().size(), 0u);
  labels.SetLockOnTarget(a, 0);
  EXPECT_LT(labels.lockOnTimers[0].showDelay, 0.0f);
  EXPECT_EQ(Draw().size(), 2u);  // ring and icon at once

  // A hold hides the marker, refuses new targets and clears it when it ends.
  labels.HoldLockOn(0);
  EXPECT_EQ(Draw().size(), 0u);
  labels.SetLockOnTarget(units.Command(0), 0);
  labels.Update(0.1f);
  EXPECT_EQ(labels.lockOnTarget[0], a);
  labels.Update(0.15f);
  EXPECT_EQ(labels.lockOnTarget[0], nullptr);
  EXPECT_EQ(labels.lockOnTimers[0].hold, -1.0f);
}

TEST(UnitLabelSize, BarsKeepTheirMinimumWidthsAndNeverDivideByZero) {
  struct {
    u32 leaderKind, stateCode, rank;
    i32 life, maxLife;
    f32 strength, reference;
    f32 width, fill;
    u32 kind;
  } cases[] = {
      {0, 0, 0, 1000, 1000, 0, 100, 150.0f, 150.0f, 0},          // base/2 = (30 + 135) / 2... clamped
      {0, 0, 0, 1, 100000, 0, 100, 162.0f, 1.0f, 0},             // fill at least 1 px
      {1, 1, 5, 500, 1000, 100, 100, 18.0f, 9.0f, 1},            // a leader in state 1
      {1, 0, 1, 1000, 1000, 1, 100, 18.0f, 18.0f, 1},            // a weak leader: 18 px
      {1, 0, 2, 1000, 1000, 1000, 100, 216.0f, 216.0f, 2},       // rank 2 up to 216
      {1, 0, 3, 1000, 1000, 100, 0, 18.0f, 18.0f, 3},            // reference 0: the minimum
      {1, 0, 3, 1000, 0, 100, 100, 18.0f, 1.0f, 0},              // maximum life 0: the minimum
  };
  cases[0].width = cases[0].fill = (1000.0f / 100.0f * 3.0f + 135.0f) / 2.0f;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.maxLife);
    SHudLabelUnit u;
    u.leaderKind = c.leaderKind;
    u.stateCode = c.stateCode;
    u.rank = c.rank;
    u.life = c.life;
    u.maxLife = c.maxLife;
    u.strength = c.strength;
    const CHudUnitLabels::SBarSize s = CHudUnitLabels::GetLifeBarSize(u, c.reference);
    EXPECT_FLOAT_EQ(s.width, c.width);
    EXPECT_FLOAT_EQ(s.fill, c.fill);
    EXPECT_EQ(s.kind, c.kind);
  }
}

TEST_F(UnitLabels, SplitViewPlacesEachPlayerInItsHalf) {
  // Clip y = 0.5 for a point 500 up.
  const f32 p[3] = {0.0f, 500.0f, 500.0f};
  f32 out[3];
  ASSERT_TRUE(CHudUnitLabels::Project(view, p, 0, out));
  EXPECT_FLOAT_EQ(out[1], 540.0f - 270.0f);
  g_BattleGlobals.flags = eBF_SPLIT_VIEW;
  ASSERT_TRUE(CHudUnitLabels::Project(view, p, 0, out));
  EXPECT_FLOAT_EQ(out[1], 270.0f - 135.0f);
  ASSERT_TRUE(CHudUnitLabels::Project(view, p, 1, out));
  EXPECT_FLOAT_EQ(out[1], 810.0f - 135.0f);
  EXPECT_FLOAT_EQ(out[0], 960.0f);
  const f32 behind[3] = {0.0f, 0.0f, -10.0f};
  EXPECT_FALSE(CHudUnitLabels::Project(view, behind, 1, out));
}

TEST_F(UnitLabels, ALifeBarIsOutlineBackgroundAndFillCentredOverTheAnchor) {
  units.table = {CLabelUnits::Soldier(100.0f)};
  units.table[0].leaderKind = 0;
  units.table[0].flags = 0;
  units.table[0].stateCode = 0;
  // A troop without a leader and no name plate: skipped.
  EXPECT_EQ(Draw().size(), 0u);
  units.table[0].leaderKind = 2;
  units.table[0].rank = 1;
  units.table[0].life = 250;
  // Straight ahead, the camera on the anchor's line: the anchor moves 10
  // units along z only.
  units.table[0].anchor[2] = 500.0f;
  const std::vector<S_CAPTURED_QUAD> q = Draw();
  ASSERT_EQ(q.size(), 3u);
  // Strength / reference x (max / 100 x 3 + 135) = 165, clamped for rank 1.
  const f32 w = 162.0f;
  EXPECT_FLOAT_EQ(q[0].Left(), 960.0f - w / 2.0f - 3.0f);
  EXPECT_FLOAT_EQ(q[0].Width(), w + 4.0f);
  EXPECT_FLOAT_EQ(q[0].Top(), 537.0f);
  EXPECT_FLOAT_EQ(q[0].Height(), 9.0f);
  EXPECT_FLOAT_EQ(q[1].Width(), w + 2.0f);
  EXPECT_FLOAT_EQ(q[2].Width(), w / 4.0f + 2.0f);
  // A unit in state 2 has no bar; after the battle is decided nothing draws.
  units.table[0].stateCode = 2;
  EXPECT_EQ(Draw().size(), 0u);
  units.table[0].stateCode = 0;
  g_BattleGlobals.flags = eBF_DECIDED;
  EXPECT_EQ(Draw().size(), 0u);
}

TEST_F(UnitLabels, IconsOverwriteTheirUnitsEntryAndRunOut) {
  units.table = {CLabelUnits::Soldier(100.0f), CLabelUnits::Soldier(100.0f)};
  labels.AddIcon(units.Command(0), 1, 0);
  labels.AddIcon(units.Command(0), 3, 0);
  labels.AddIcon(units.Command(0), 2, 1);
  labels.AddIcon(units.Command(1), 5, 0);  // no such kind
  labels.AddIcon(nullptr, 0, 0);
  EXPECT_EQ(labels.icons[0].kind, 3u);
  EXPECT_EQ(labels.icons[1].player, 1u);
  EXPECT_EQ(labels.icons[2].unit, nullptr);
  labels.Update(0.29f);
  EXPECT_NE(labels.icons[0].unit, nullptr);
  labels.Update(0.02f);
  EXPECT_EQ(labels.icons[0].unit, nullptr);
  // An icon whose unit lost its character is dropped at the draw.
  labels.AddIcon(units.Command(1), 0, 0);
  units.gone = units.Command(1);
  (void)Draw();
  EXPECT_EQ(labels.icons[0].unit, nullptr);
}

TEST_F(UnitLabels, OfficerMarkersFollowTheMarkerFlagsTheModeAndThePoint) {
  const f32 point[3] = {960.0f, 540.0f, 0.5f};
  // The fixture sheet's sprites share their texels, so the cases tell the
  // markers apart by count and place: markers stand 36 px above the point,
  // the rank sprite one sprite height higher and 10 px further left.
  const SUiSpriteRecord* rank = HudSprite(43);
  ASSERT_NE(rank, nullptr);
  labels.markerMode = 4;
  const struct {
    u32 leaderKind, mask, officerFlags;
    bool onPoint;
    u32 quads;
    bool rankSprite;
  } cases[] = {
      {0, 0, 64, false, 1, false},          // flag 64 alone
      {1, 4, 8, false, 2, true},            // matched, flag 8 adds the rank sprite
      {1, 0, 0x400 | 8, false, 2, true},    // flag byte 1 bit 2 with a leader
      {1, 0, 0x400, false, 1, false},       // the same without flag 8
      {0, 0, 0, true, 1, false},            // on a point
      {0, 0, 8, false, 1, false},           // flag 8 alone ends after its marker
      {0, 0, 0x40000, false, 1, false},     // flag byte 2 bit 2
      {1, 0, 0, false, 0, false},           // nothing to show
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.officerFlags);
    SHudLabelUnit u;
    u.leaderKind = c.leaderKind;
    u.markerMask = c.mask;
    u.officerFlags = c.officerFlags;
    u.onPoint = c.onPoint;
    NewFrame();
    const auto q = Capture([&] { labels.DrawUnitMarkers(u, point); });
    ASSERT_EQ(q.size(), c.quads);
    if (c.rankSprite) {
      EXPECT_FLOAT_EQ(q[1].Top(), 540.0f - 36.0f - 2.0f * rank->height);
      EXPECT_FLOAT_EQ(q[1].Left(), 960.0f - rank->width / 2.0f - 20.0f);
    }
  }
  // Distance markers: kind 5, then 6 within a x 100 or 7 within (a + b) x
  // 100, 33 px higher.
  const struct {
    f32 distance;
    u32 quads, second;
  } distances[] = {{500.0f, 2, 6}, {1500.0f, 2, 7}, {3000.0f, 1, 0}};
  for (const auto& d : distances) {
    NewFrame();
    const auto q = Capture([&] { CHudUnitLabels::DrawDistanceMarker(point, d.distance); });
    ASSERT_EQ(q.size(), d.quads) << d.distance;
    if (d.quads < 2) continue;
    const SUiSpriteRecord* second = HudSprite(d.second == 6 ? 160 : 159);
    ASSERT_NE(second, nullptr);
    EXPECT_FLOAT_EQ(q[1].Top(), 540.0f - 36.0f - second->height - 33.0f);
  }
}

TEST_F(UnitLabels, APopupDrawsItsRowsPartsLeftToRightFromItsOffset) {
  units.table = {CLabelUnits::Soldier(100.0f)};
  units.table[0].leaderKind = 0;  // no label of its own
  units.table[0].anchor[2] = 500.0f;
  // Table 0 kind 4: sprite 107 at -170, then C (91, 110) and D (99).
  labels.AddPopup(units.Command(0), 4, 0);
  auto q = Draw();
  ASSERT_EQ(q.size(), 4u);
  EXPECT_FLOAT_EQ(q[0].Left(), 960.0f - 170.0f);
  for (size_t i = 1; i < q.size(); ++i) EXPECT_FLOAT_EQ(q[i].Left(), q[i - 1].Right());
  // Table 1 kind 9 is its sprite alone; kind 2 adds the digits and E.
  labels.popups[0] = CHudUnitLabels::SPopup{};
  labels.AddPopupAlt(units.Command(0), 9, 5);
  EXPECT_EQ(Draw().size(), 1u);
  labels.popups[0] = CHudUnitLabels::SPopup{};
  labels.AddPopupAlt(units.Command(0), 2, 305);
  EXPECT_EQ(Draw().size(), 1u + 3u + 1u);
  // Half-faded pop-ups fade out: life 0.25 draws at alpha 127.
  labels.popups[0].life = 0.25f;
  q = Draw();
  ASSERT_FALSE(q.empty());
  EXPECT_EQ(q[0].Colour() >> 24, 127u);
}

}  // namespace
