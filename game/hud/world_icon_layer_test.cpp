/*
 * Runs the icon layer on candidates held in plain vectors, under a camera simple enough to work
 * out screen positions by hand. Apart from the projection test, which calls Project alone, the
 * tests fill the source, draw once and then look at the listed icons, the sort entries, the
 * captured quads or the glyph count. The fixture connects the source and initialises the layer
 * before each test, and ReleaseParts undoes both.
 */
#include "game/hud/world_icon_layer.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "game/hud/hud_test_support.h"
#include "game/ui/menu/blink_pulse.h"

namespace {

// Hands out copies of its vectors in order and reports success for each index, so whatever is
// missing from the layer was filtered out by the layer itself.
class CFakeWorldSource : public IHudWorldIconSource {
 public:
  u32 GetPersonCount() override { return static_cast<u32>(people.size()); }
  bool GetPerson(u32 i, SHudPersonCandidate* out) override {
    *out = people[i];
    return true;
  }
  u32 GetSiteCount() override { return static_cast<u32>(sites.size()); }
  bool GetSite(u32 i, SHudSiteCandidate* out) override {
    *out = sites[i];
    return true;
  }
  f32 GetActivityRadiusSq() override { return radiusSq; }
  std::vector<SHudPersonCandidate> people;
  std::vector<SHudSiteCandidate> sites;
  // A radius of 1,000,000 units, squared, so the distance filter stays out of the way unless a
  // test lowers it.
  f32 radiusSq = 1e12f;
};

// Clip = world / 1000 (w 1); the eye far behind on -z.
SHudCamera IconCamera() {
  SHudCamera c{};
  c.viewProjection[0] = c.viewProjection[5] = c.viewProjection[10] = 0.001f;
  c.viewProjection[15] = 1.0f;
  c.eye[2] = -100000.0f;
  return c;
}

// Builds a site that passes the filters of CollectSites. The distance is a field of its own and is
// not derived from the anchor, so a test can change the sort key without moving the icon.
SHudSiteCandidate Site(f32 distance, u32 kind, u32 state = 0) {
  SHudSiteCandidate s;
  s.anchor[0] = 500.0f;
  s.anchor[1] = 250.0f;
  s.anchor[2] = 600.0f;
  s.distance = distance;
  s.siteNumber = 3;
  s.enabled = true;
  s.iconKind = kind;
  s.state = state;
  return s;
}

// Takes a plain distance and stores its square, as the layer expects. The name is kept as a
// pointer, so the text must outlive the draw; string literals do.
SHudPersonCandidate Person(u32 kind, f32 distance, const char* name = "Name") {
  SHudPersonCandidate p;
  p.anchor[0] = -500.0f;
  p.anchor[1] = 100.0f;
  p.anchor[2] = 300.0f;
  p.distanceSq = distance * distance;
  p.kind = kind;
  p.name = name;
  return p;
}

class WorldIconLayer : public talv::testing::HudDrawTest {
 protected:
  void SetUp() override {
    HudDrawTest::SetUp();
    // A failed ASSERT in the base SetUp only leaves that function, so it has to be asked for here
    // before going on.
    if (HasFatalFailure()) return;
    g_pHudWorldIconSource = &source;
    // The pulse is global; a value left by an earlier test would change scales and glow.
    g_BlinkPulse = CBlinkPulse{};
    ASSERT_TRUE(layer.Init(&mainHeap));
  }
  void ReleaseParts() override {
    layer.Release(&mainHeap);
    // The source is a member of the fixture, so the global must not keep pointing at it
    // afterwards.
    g_pHudWorldIconSource = nullptr;
  }
  std::vector<talv::testing::S_CAPTURED_QUAD> DrawLayer() {
    NewFrame();
    return Capture([&] { layer.Draw(4, camera); });
  }
  const SUiSpriteRecord* IconSprite(u32 n) const { return HudSheetSprite(17220, n); }

  CFakeWorldSource source;
  CHudWorldIconLayer layer;
  SHudCamera camera = IconCamera();
};

TEST(WorldIconProjection, APointMapsToTheVirtualScreenOnlyInFront) {
  SHudCamera c{};
  // Row vectors: w = 2 for every point, depth z / w.
  c.viewProjection[0] = c.viewProjection[5] = c.viewProjection[10] = 1.0f;
  c.viewProjection[15] = 2.0f;
  const f32 p[3] = {1.0f, 0.5f, 1.0f};
  f32 out[4];
  ASSERT_TRUE(CHudWorldIconLayer::Project(c, p, out));
  EXPECT_FLOAT_EQ(out[0], 0.5f * 960.0f + 960.0f);
  EXPECT_FLOAT_EQ(out[1], 540.0f - 0.25f * 540.0f);
  EXPECT_FLOAT_EQ(out[2], 0.5f);
  EXPECT_FLOAT_EQ(out[3], 2.0f);
  // With w = 2 the depths are -0.05 and 1.25, just outside either end of the range.
  const f32 behind[3] = {0.0f, 0.0f, -0.1f};
  EXPECT_FALSE(CHudWorldIconLayer::Project(c, behind, out));
  const f32 beyond[3] = {0.0f, 0.0f, 2.5f};
  EXPECT_FALSE(CHudWorldIconLayer::Project(c, beyond, out));
}

TEST_F(WorldIconLayer, SitesPickTheirIconByKindAndState) {
  struct {
    u32 kind, state;
    i32 sprite;  // on sheet 17220; -1 none
    bool badge;
  } cases[] = {{1, 0, 13, false}, {1, 2, 15, false}, {2, 1, 18, false}, {3, 2, 21, false}, {5, 0, 29, true},
               {4, 0, -1, false}, {6, 1, -1, false}, {7, 0, -1, false}, {8, 2, -1, false}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.kind);
    source.sites = {Site(1000.0f, c.kind, c.state)};
    // Pending for each case, so a badge on kind 5 alone shows that the kind decides and not the
    // flag.
    source.sites[0].eventPending = true;
    (void)DrawLayer();
    if (c.sprite < 0) {
      EXPECT_EQ(layer.iconCount, 0u);
      continue;
    }
    ASSERT_EQ(layer.iconCount, 1u);
    EXPECT_EQ(layer.icons[0].sprite, IconSprite(static_cast<u32>(c.sprite)));
    EXPECT_EQ(layer.icons[0].badge != 0, c.badge);
    // The key is the squared distance, not the distance itself.
    EXPECT_EQ(layer.sortArray->entries[0].key, 1000.0f * 1000.0f);
  }
}

TEST_F(WorldIconLayer, ASiteIsAnchoredAHundredUnitsTowardTheEye) {
  source.sites = {Site(1000.0f, 1)};
  // Straight toward the eye along -z from (0, 0, 600).
  source.sites[0].anchor[0] = source.sites[0].anchor[1] = 0.0f;
  (void)DrawLayer();
  ASSERT_EQ(layer.iconCount, 1u);
  EXPECT_FLOAT_EQ(layer.icons[0].screenPos[0], 960.0f);
  EXPECT_FLOAT_EQ(layer.icons[0].screenPos[1], 540.0f);
  // The anchor moves from z 600 to z 500, which the camera turns into 0.5; without the move it
  // would be 0.6.
  EXPECT_NEAR(layer.icons[0].screenPos[2], 0.5f, 1e-6);
}

TEST_F(WorldIconLayer, SitesOutsideTheRulesAreNotListed) {
  source.radiusSq = 2000.0f * 2000.0f;
  // The first and last pass. The others fail on one rule each: 2001 is beyond the radius of 2000,
  // number 72 is one past the last allowed, and one is disabled.
  source.sites = {Site(1000.0f, 1), Site(2001.0f, 1), Site(10.0f, 1), Site(10.0f, 1), Site(10.0f, 2)};
  source.sites[2].siteNumber = 72;
  source.sites[3].enabled = false;
  (void)DrawLayer();
  EXPECT_EQ(layer.iconCount, 2u);
  // Game mode 3 lists only icon kind 0.
  g_BattleGlobals.gameMode = 3;
  (void)DrawLayer();
  EXPECT_EQ(layer.iconCount, 0u);
}

TEST_F(WorldIconLayer, AtMost512IconsAreListed) {
  // 88 more than fit; Add refuses the 513th and collecting stops there.
  source.sites.assign(600, Site(100.0f, 1));
  (void)DrawLayer();
  EXPECT_EQ(layer.iconCount, 512u);
  EXPECT_EQ(layer.sortArray->count, 512u);
}

TEST_F(WorldIconLayer, PeopleShowOnlyInGameModeZero) {
  source.people = {Person(1, 500.0f)};
  g_BattleGlobals.gameMode = 3;
  (void)DrawLayer();
  EXPECT_EQ(layer.iconCount, 0u);
  g_BattleGlobals.gameMode = 0;
  (void)DrawLayer();
  ASSERT_EQ(layer.iconCount, 1u);
  EXPECT_STREQ(layer.icons[0].label, "Name");
  // Raised 20 more: y = 540 - 0.12 x 540.
  EXPECT_FLOAT_EQ(layer.icons[0].screenPos[1], 540.0f - 0.12f * 540.0f);
  // The anchor's x of -500 gives -0.5 x 960 + 960.
  EXPECT_FLOAT_EQ(layer.icons[0].screenPos[0], 480.0f);
}

TEST_F(WorldIconLayer, PeoplePickKindQuestAndTalkIcons) {
  g_BattleGlobals.gameMode = 0;
  g_BlinkPulse.pulseValue = 0.5f;  // q = 127
  // 127 and not 127.5, because the layer truncates the pulse to a whole number; the result is
  // about 1.05.
  const f32 blinkScale = 1.0f + 0.1f * 127.0f / 255.0f;
  struct {
    SHudPersonCandidate person;
    i32 sprite;
    u32 labelMode;
    bool blink;
  } cases[5];
  cases[0] = {Person(5, 100.0f), 23, 0, false};
  // The distance is compared in squares: 9,006,001 against 9,000,000.
  cases[1] = {Person(6, 3001.0f), -1, 0, false};  // beyond 3000: none
  cases[2] = {Person(7, 100.0f), 41, 2, false};
  // Bits 8 and 0 are both set, and bit 8 is asked first, hence 41 and not 42.
  cases[2].person.recordFlags = 1u << 8 | 1u;
  cases[3] = {Person(40, 100.0f), 7, 2, false};  // no kind icon, a talk entry
  cases[3].person.hasTalk = true;
  // Quest state and flags are left at 0, which leads to 31 in place of the 23 that kind 5 has by
  // itself.
  cases[4] = {Person(5, 100.0f), 31, 0, true};  // a quest giver
  cases[4].person.questIndex = 1;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.person.kind);
    source.people = {c.person};
    (void)DrawLayer();
    if (c.sprite < 0) {
      EXPECT_EQ(layer.iconCount, 0u);
      continue;
    }
    ASSERT_EQ(layer.iconCount, 1u);
    EXPECT_EQ(layer.icons[0].sprite, IconSprite(static_cast<u32>(c.sprite)));
    EXPECT_EQ(layer.icons[0].labelMode, c.labelMode);
    EXPECT_EQ(layer.icons[0].blink != 0, c.blink);
    EXPECT_FLOAT_EQ(layer.icons[0].scale, c.blink ? blinkScale : 1.0f);
  }
  // A taken quest (state 2) stops blinking and shows beside its label.
  SHudPersonCandidate taken = Person(5, 100.0f);
  taken.questIndex = 0;
  taken.questState = 2;
  // Bit 5 of the quest flags outranks the kind's own icon.
  taken.questFlags = 1u << 5;
  source.people = {taken};
  (void)DrawLayer();
  EXPECT_EQ(layer.icons[0].sprite, IconSprite(21));
  EXPECT_EQ(layer.icons[0].blink, 0u);
  // Kind 7 with campaign bit 4 gets a second icon at the same point.
  SHudPersonCandidate marked = Person(7, 100.0f);
  marked.campaignBit4 = true;
  source.people = {marked};
  (void)DrawLayer();
  ASSERT_EQ(layer.iconCount, 2u);
  EXPECT_EQ(layer.icons[1].sprite, IconSprite(16));
  EXPECT_STREQ(layer.icons[1].label, " ");
  EXPECT_EQ(layer.icons[1].screenPos[0], layer.icons[0].screenPos[0]);
}

TEST_F(WorldIconLayer, FarIconsDrawFirstAndSmaller) {
  // Listed near first, so the far icon can only come out first through the sort. Neither has a
  // label, badge or glow, which leaves one quad per icon.
  source.sites = {Site(1000.0f, 1), Site(4000.0f, 1)};
  const auto quads = DrawLayer();
  ASSERT_EQ(quads.size(), 2u);
  const f32 spriteW = IconSprite(13)->width;
  // Beyond 3000 the icon is at 0.75; at 1000, (1 - 1/3) x 0.5 + 0.75.
  EXPECT_NEAR(quads[0].Width(), spriteW * 0.75f, 1e-2);
  EXPECT_NEAR(quads[1].Width(), spriteW * (2.0f / 3.0f * 0.5f + 0.75f), 1e-2);
  // Centred on the anchor, lifted by 40 x f plus half the width.
  const f32 f = 2.0f / 3.0f * 0.5f + 0.75f;
  const f32 w = spriteW * f;
  EXPECT_NEAR(quads[1].Left(), layer.icons[0].screenPos[0] - w / 2.0f, 1e-2);
  EXPECT_NEAR(quads[1].Top(), layer.icons[0].screenPos[1] - w / 2.0f - 40.0f * f, 1e-2);
}

TEST_F(WorldIconLayer, LabelsDisappearBeyondThreeThousand) {
  g_BattleGlobals.gameMode = 0;
  // Draws one person at the given distance and returns how many text primitives the printer then
  // holds. Icons are not counted, so 0 means that no label was printed.
  auto glyphs = [&](f32 distance) {
    source.people = {Person(5, distance, "Abc")};
    NewFrame();
    u32 n = 0;
    (void)Capture([&] {
      layer.Draw(4, camera);
      n = g_TextPrinter.GetPrimitiveCount();
    });
    return n;
  };
  // 2999 and 3001 lie on either side of the limit, which applies to the label but not to the icon
  // of kind 5.
  EXPECT_GT(glyphs(2999.0f), 0u);
  EXPECT_EQ(glyphs(3001.0f), 0u);
  EXPECT_EQ(layer.iconCount, 1u) << "the icon stays";
}

}  // namespace
