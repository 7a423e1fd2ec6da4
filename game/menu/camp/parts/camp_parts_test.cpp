// The camp parts read back from the 2-D capture: the chara status panel in
// both layouts and both record sources, its label routine, the status card,
// the weapon list cursor and rows under scripted pads, and the weapon detail
// panel's views, sounds, badge modes and highlight clock.
#include <algorithm>
#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "game/data/campaign_test_support.h"
#include "game/menu/camp/parts/chara_status_panel.h"
#include "game/menu/camp/parts/weapon_detail_panel.h"
#include "game/menu/camp/parts/weapon_list_parts.h"
#include "game/menu/menu_role_fakes.h"
#include "game/menu/menu_services.h"
#include "game/menu/player_chara_record.h"
#include "game/ui/lists/camp_panels_test_support.h"
#include "game/ui/menu/menu_scroll_bar.h"
#include "game/ui/text/text_printer.h"

namespace {

using talv::testing::kPartsLayer;
using talv::testing::S_PANEL_PICTURE;
using talv::testing::S_PANEL_QUAD;
using talv::testing::S_PRINTED;

constexpr u32 kHudSheet = 17218;
constexpr u32 kChara = 3;      // a roster chara, its own weapon owner
// Offset in the chara table of the five level thresholds, one byte each, four bytes apart.
constexpr u32 kFiveStepThresholds = 28098;
constexpr f32 kAt[2] = {100, 40};  // where the panels and cards lie

// The quad's colour as a sprite drawn with these R, G, B, A bytes carries it.
u32 Rgba(u8 r, u8 g, u8 b, u8 a = 255) {
  // Packs red into the lowest byte and alpha into the highest, so 0x60, 0x60, 0x60 becomes
  // 0xFF606060. The gamma step then gives the value that a captured quad carries.
  return ApplyGammaToColor(u32{r} | u32{g} << 8 | u32{b} << 16 | u32{a} << 24);
}

// Adds the HUD sheet and a roster chara with a carried weapon to the panel test. Parts come from
// Make and are drawn by Render at kAt, and the finders below take positions relative to kAt.
class CampPartsTest : public talv::testing::CampPanelTest {
 protected:
  void SetUp() override {
    CampPanelTest::SetUp();
    if (HasFatalFailure()) return;
    // Cleared here and again in ReleaseParts, because the roster and the services are globals that
    // outlive a test.
    ClearCampaignState();
    g_CampaignServices.addOns = &addOns;
    g_MenuServices = {};
    LoadGroup(2, kHudSheet, 200);
    // Makes chara 3 its own weapon owner. With equipped weapon 2 set below, its carried weapon is
    // m_weapons[3][2].
    chara[44 * kChara + 29] = kChara;  // weapon owner
    LoadTables();
    CCharaGrowth& g = g_RosterData.m_growth[kChara];
    g.m_charaId = kChara;
    g.m_level = 12;
    g.m_equippedWeapon = 2;
  }
  void ReleaseParts() override {
    // The parts go first, before the sprite groups they draw from and the base's resources.
    for (CMenuObject* object : objects) CMenuObject::Destroy(&mainHeap, object);
    objects.clear();
    g_ImageBank.Group(8).Unload();
    g_MenuServices = {};
    CampPanelTest::ReleaseParts();
    ClearCampaignState();
  }
  template <class T>
  T* Make() {
    T* object = T::Create(&mainHeap);
    EXPECT_NE(object, nullptr);
    // The fixture owns the part until ReleaseParts, so a test may make several in a loop and drop
    // the pointers.
    objects.push_back(object);
    return object;
  }
  // The object open at once and drawn at kAt.
  template <class T>
  S_PANEL_PICTURE Render(T& object) {
    // Placed on each call, so a test can change the record or the part and render again without
    // another setup.
    object.rect[0] = kAt[0], object.rect[1] = kAt[1];
    object.Show();
    return Draw([&] { object.Render(kPartsLayer); });
  }
  void SetFiveStepThresholds(std::initializer_list<u8> levels) {
    u32 k = 0;
    // The byte reaches the parts only after LoadTables has taken the edited table up.
    for (u8 level : levels) chara[kFiveStepThresholds + 4 * k++] = level;
    LoadTables();
  }
  // The print whose right edge and top lie at (right, top) from kAt.
  static const S_PRINTED* PrintAt(const S_PANEL_PICTURE& p, f32 right, f32 top) {
    for (const S_PRINTED& t : p.texts)
      if (std::abs(t.right - (kAt[0] + right)) < 2.0f && std::abs(t.y - (kAt[1] + top)) < 2.0f) return &t;
    return nullptr;
  }
  static u32 CountAt(const std::vector<S_PANEL_QUAD>& quads, f32 left, f32 top, f32 right, f32 bottom) {
    return static_cast<u32>(std::count_if(quads.begin(), quads.end(), [&](const S_PANEL_QUAD& q) {
      return HasRect(q, kAt[0] + left, kAt[1] + top, kAt[0] + right, kAt[1] + bottom);
    }));
  }
  static std::vector<S_PANEL_QUAD> HudSprites(const S_PANEL_PICTURE& p, u32 n) {
    std::vector<S_PANEL_QUAD> out;
    for (const S_PANEL_QUAD& q : p.sprites)
      if (talv::testing::ShowsSprite(q.quad, n, kHudSheet)) out.push_back(q);
    return out;
  }
  // The outlined labels' glyphs (each follows its outline copies) in order.
  static std::string TitleTexts(const S_PANEL_PICTURE& p) {
    std::string out;
    // Colour 65 tells the labels' faces from their outline copies. The texts are joined without a
    // separator, so a comparison checks their order too.
    for (const S_PRINTED& t : p.texts)
      if (t.colour == Colour(65)) out += t.text;
    return out;
  }
  // The right end of what was filled in a colour along the row at `top`.
  static f32 FillEnd(const S_PANEL_PICTURE& p, f32 top, u32 colour) {
    // A bar may be made of several quads, hence the furthest right edge. With nothing found the
    // result is -100, which no expected end can match.
    f32 end = 0;
    for (const S_PANEL_QUAD& q : p.sprites)
      if (std::abs(q.quad.Top() - (kAt[1] + top)) < 1e-3f && q.quad.Colour() == colour) end = std::max(end, q.quad.Right());
    return end - kAt[0];
  }
  // The colour of the quad starting at (left, top), 0 for none.
  static u32 ColourAt(const S_PANEL_PICTURE& p, f32 left, f32 top) {
    // The first matching quad in the capture counts, so a box drawn earlier at the very same
    // corner would hide the one meant.
    for (const S_PANEL_QUAD& q : p.sprites)
      if (std::abs(q.quad.Left() - (kAt[0] + left)) < 1e-3f && std::abs(q.quad.Top() - (kAt[1] + top)) < 1e-3f)
        return q.quad.Colour();
    return 0;
  }

  std::vector<CMenuObject*> objects;
};

// ---- the status panel ----------------------------------------------------------------------------

TEST_F(CampPartsTest, StatusPanelReadsTheGrowthRecordInModeZeroAndTheSlotRecordInModesOneToThree) {
  // Static because the service lambdas below capture nothing.
  static CPlayerCharaRecord s_record{};
  static u32 s_mode = 0;
  CCharaGrowth slotGrowth = g_RosterData.m_growth[kChara];
  // 34 in the slot's copy against 12 in the roster, so the number printed tells which record was
  // read.
  slotGrowth.m_level = 34;
  std::memcpy(s_record.growth, &slotGrowth, sizeof slotGrowth);
  test::UseMenuFakes().playerSlots.gameModeWord = [] { return s_mode; };
  test::UseMenuFakes().playerSlots.playerCharaRecord = [](u32 slot) -> const CPlayerCharaRecord* {
    return slot == 1 ? &s_record : nullptr;
  };

  auto* panel = Make<CCharaStatusPanel>();
  ASSERT_NE(panel, nullptr);
  // Called once, before the modes change: the panel has to choose its record when it draws, not
  // when the chara is set.
  panel->SetChara(kChara, 1, 0, 1);
  // Mode 5 lies past the modes that use slot records and falls back to the roster's 12.
  const std::pair<u32, const char*> cases[] = {{0, "12"}, {1, "34"}, {3, "34"}, {5, "12"}};
  for (const auto& [mode, level] : cases) {
    s_mode = mode;
    const S_PANEL_PICTURE p = Render(*panel);
    const S_PRINTED* shown = PrintAt(p, 282, 132);  // rect 4's right edge and top
    ASSERT_NE(shown, nullptr) << "mode " << mode;
    EXPECT_EQ(shown->text, level) << "mode " << mode;
    EXPECT_EQ(shown->colour, Colour(51));
  }
  // A slot without a record shows the frame alone.
  panel->SetChara(kChara, 0, 0, 1);
  // Slot 0 has no record in the fake, and mode 2 asks for one. The roster's record must not stand
  // in for it.
  s_mode = 2;
  const S_PANEL_PICTURE p = Render(*panel);
  EXPECT_TRUE(p.texts.empty());
  EXPECT_EQ(CountAt(FindSprite(p, 62), 0, 0, 780, 642), 0u) << "the frame is sliced, not whole";
  EXPECT_FALSE(p.sprites.empty());
}

TEST_F(CampPartsTest, StatusPanelStatGaugesCapTheTotalButNotTheBase) {
  CCharaGrowth& g = g_RosterData.m_growth[kChara];
  // The total gauge stops at the box's inner edge, 150 + 204 = 354. The base gauge runs on to 150
  // + 204 * 600 / 497, about 396.
  g.m_stats[0] = 600;  // above the cap of 497
  // Row 1 holds the three segments instead of a stat, so the stat index lags the row by one from
  // there on. The gauge ends at 150 + 204 * 100 / 497, about 191.
  g.m_stats[2] = 100;  // row 3: 100 / 497
  auto* panel = Make<CCharaStatusPanel>();
  ASSERT_NE(panel, nullptr);
  panel->SetChara(kChara, 0, 0, 1);
  const S_PANEL_PICTURE p = Render(*panel);
  // Row 0's gauge lies in (144, 276)-(360, 312), filled inside 6 px.
  constexpr f32 kInnerLeft = 150, kInnerWidth = 204;
  EXPECT_NEAR(FillEnd(p, 282, Rgba(0xD0, 0xFC, 0xC0)), kInnerLeft + kInnerWidth, 0.01f);
  EXPECT_NEAR(FillEnd(p, 282, Rgba(0x70, 0xF0, 0x78)), kInnerLeft + kInnerWidth * 600.0f / 497.0f, 0.01f)
      << "the base gauge is drawn unclamped";
  // Row 3, 180 px lower: base and total (no weapon, no skills) at 100 / 497.
  EXPECT_NEAR(FillEnd(p, 462, Rgba(0xB4, 0xF0, 0x78)), kInnerLeft + kInnerWidth * 100.0f / 497.0f, 0.01f);
  EXPECT_NEAR(FillEnd(p, 462, Rgba(0xE8, 0xFC, 0xD4)), kInnerLeft + kInnerWidth * 100.0f / 497.0f, 0.01f);
}

TEST_F(CampPartsTest, StatusPanelSegmentsShowByte52AndHideFromFour) {
  auto* panel = Make<CCharaStatusPanel>();
  ASSERT_NE(panel, nullptr);
  panel->SetChara(kChara, 0, 0, 1);
  const u32 lit = Rgba(0xE4, 0x84, 0xA4), unlit = Rgba(0x60, 0x60, 0x60);
  // Row 1's value box starts at (144, 336); segments at x + 6 + 66 i, y + 6.
  for (u8 count : {0, 2, 3, 4, 200}) {
    // The record is changed in place with no new SetChara, so the panel has to read it again when
    // it draws.
    g_RosterData.m_growth[kChara].m_rankA = count;
    const S_PANEL_PICTURE p = Render(*panel);
    for (u32 i = 0; i < 3; ++i) {
      // A count of 3 lights the whole row, but 4 and more hide it altogether, the unlit segments
      // included. It isn't a clamp to 3.
      const u32 expected = count >= 4 ? 0 : (i < count ? lit : unlit);
      EXPECT_EQ(ColourAt(p, 150 + 66.0f * i, 342), expected) << "byte 52 of " << u32{count} << ", segment " << i;
    }
  }
}

TEST_F(CampPartsTest, StatusPanelGrowthStepNumberStopsAtEightOrElevenForPerson65) {
  auto* panel = Make<CCharaStatusPanel>();
  ASSERT_NE(panel, nullptr);
  panel->SetChara(kChara, 0, 0, 1);
  CCharaGrowth& g = g_RosterData.m_growth[kChara];
  struct Case {
    u32 person;
    u8 step;
    const char* shown;
  };
  // The number shown is the step plus one, held at 8, or at 11 for person 65: step 9 would be 10
  // and shows as 8, but stays 10 for 65. Step 255 checks that adding one doesn't wrap to 0 before
  // the limit.
  for (const Case& c : {Case{kChara, 0, "1"}, Case{kChara, 6, "7"}, Case{kChara, 9, "8"}, Case{kChara, 255, "8"},
                        Case{65, 9, "10"}, Case{65, 12, "11"}}) {
    // The limit follows the person named in the record. The panel itself stays set to kChara
    // throughout.
    g.m_charaId = c.person;
    g.m_growthStep = c.step;
    const S_PANEL_PICTURE p = Render(*panel);
    const S_PRINTED* shown = PrintAt(p, 714, 126);  // rect 17
    ASSERT_NE(shown, nullptr) << c.person << " " << u32{c.step};
    EXPECT_EQ(shown->text, c.shown) << c.person << " " << u32{c.step};
  }
}

TEST_F(CampPartsTest, StatusPanelLightsAsManyStarsAsTheLevelTierValue) {
  SetFiveStepThresholds({10, 20, 30, 40, 50});
  auto* panel = Make<CCharaStatusPanel>();
  ASSERT_NE(panel, nullptr);
  panel->SetChara(kChara, 0, 0, 1);
  // The value is one more than the thresholds passed: level 25 is past 10 and 20, which gives 3.
  // Level 99 passes five of them and gives 6, one more than there are stars.
  const std::pair<u32, u32> cases[] = {{1, 1}, {25, 3}, {45, 5}, {99, 6}};  // level, tier value
  for (const auto& [level, value] : cases) {
    g_RosterData.m_growth[kChara].m_level = level;
    ASSERT_EQ(g_RosterData.m_growth[kChara].GetLevelTierValue(), value);
    const u32 lit = std::min(value, 5u);
    const S_PANEL_PICTURE p = Render(*panel);
    // The five empty stars are drawn whatever the level, and the lit ones come in addition.
    EXPECT_EQ(HudSprites(p, 136).size(), 5u) << "empty stars, level " << level;
    const std::vector<S_PANEL_QUAD> filled = HudSprites(p, 135);
    ASSERT_EQ(filled.size(), lit) << "level " << level;
    // Stars are 24 px wide at a pitch of 30, filled from the left: the second one spans 564 to
    // 588.
    for (u32 i = 0; i < lit; ++i)
      EXPECT_TRUE(HasRect(filled[i], kAt[0] + 534 + 30.0f * i, kAt[1] + 258, kAt[0] + 558 + 30.0f * i, kAt[1] + 282));
  }
}

TEST_F(CampPartsTest, CompactPanelShowsThePlayerBadgeAndNoneOfTheFullLayoutsRects) {
  auto* panel = Make<CCharaStatusPanel>();
  ASSERT_NE(panel, nullptr);
  for (u32 first : {1u, 0u}) {
    panel->SetChara(kChara, 0, 1, first);
    const S_PANEL_PICTURE p = Render(*panel);
    // `first` doubles as the expected count: sprite 161 stands for 1 and 162 for 0, and the other
    // of the two must be absent.
    EXPECT_EQ(CountAt(FindSprite(p, 161), 120, -6, 312, 30), first) << first;
    EXPECT_EQ(CountAt(FindSprite(p, 162), 120, -6, 312, 30), 1 - first) << first;
    EXPECT_TRUE(HudSprites(p, 135).empty() && HudSprites(p, 136).empty()) << "no stars";
    EXPECT_EQ(TitleTexts(p), "") << "no outlined labels";
    EXPECT_EQ(PrintAt(p, 714, 126), nullptr);
    EXPECT_NE(p.Find("M121"), nullptr) << "the level row stays";
  }
  // The full layout has no badge and shows its three labels.
  panel->SetChara(kChara, 0, 0, 1);
  const S_PANEL_PICTURE full = Render(*panel);
  EXPECT_EQ(CountAt(FindSprite(full, 161), 120, -6, 312, 30), 0u);
  // The labels in the order they are drawn, which isn't the order of their text numbers.
  EXPECT_EQ(TitleTexts(full), "M125M124M127");
}

TEST_F(CampPartsTest, PanelAndCardOfACharaWithoutRosterRecordDrawTheirFramesAlone) {
  auto* panel = Make<CCharaStatusPanel>();
  auto* card = Make<CCharaStatusCard>();
  ASSERT_TRUE(panel && card);
  // Chara 69 is within the chara table but has no roster record, 70 is the number for none, and
  // 1000 is far outside. SetChara takes them all, and the drawing has to stop after the frame.
  for (u32 id : {69u, 70u, 1000u}) {
    panel->SetChara(id, 0, 0, 1);
    card->SetChara(id, 0);
    const S_PANEL_PICTURE a = Render(*panel), b = Render(*card);
    EXPECT_TRUE(a.texts.empty() && b.texts.empty()) << id;
    EXPECT_FALSE(a.sprites.empty() || b.sprites.empty()) << id;
    EXPECT_TRUE(FindSprite(b, 161).empty() && FindSprite(b, 162).empty()) << "no badge, " << id;
  }
}

TEST_F(CampPartsTest, CarriedWeaponOutsideTheRosterIsNone) {
  CCharaGrowth& g = g_RosterData.m_growth[kChara];
  EXPECT_EQ(chara_status::CarriedWeapon(kChara, g), &g_RosterData.m_weapons[kChara][2]);
  // The owner is still valid here, so the slot's range check alone must give null.
  g.m_equippedWeapon = 20;
  EXPECT_EQ(chara_status::CarriedWeapon(kChara, g), nullptr);
  // Back to a valid slot, so that the owner is the only thing wrong in the last check.
  g.m_equippedWeapon = 2;
  chara[44 * kChara + 29] = 67;  // past the 67 weapon owners
  LoadTables();
  EXPECT_EQ(chara_status::CarriedWeapon(kChara, g), nullptr);
}

// ---- the label routine ---------------------------------------------------------------------------

TEST_F(CampPartsTest, DrawLabelShrinksAPointAtATimeNeverBelowOneAndCentres) {
  auto widthAt = [](const std::string& text, f32 size) {
    g_TextPrinter.ResetStyle();
    // Size and line height are set together, as a measure at another ratio might not match what
    // DrawLabel prints.
    g_TextPrinter.size = g_TextPrinter.lineHeight = size;
    f32 w = 0;
    g_TextPrinter.MeasureWidth(text.c_str(), &w, nullptr, 1);
    return w;
  };
  struct Case {
    std::string text;
    f32 rect[4];
  };
  // 30 high: at most 75 wide; 2 high: at most 5.
  const Case cases[] = {{"AB", {200, 100, 260, 130}},
                        {"ABCDEFGHIJKLMNOP", {200, 100, 260, 130}},
                        {std::string(90, 'W'), {200, 100, 204, 102}}};
  for (const Case& c : cases) {
    const S_PANEL_PICTURE p = Draw([&] {
      g_TextPrinter.ResetStyle();
      CCharaStatusPanel::DrawLabel(c.text.c_str(), c.rect, kPartsLayer);
    });
    ASSERT_EQ(p.texts.size(), 1u) << c.text;
    const S_PRINTED& t = p.texts[0];
    EXPECT_EQ(t.text, c.text);
    const f32 height = c.rect[3] - c.rect[1];
    // The captured size is a float, rounded back to whole points before it is measured again.
    const f32 size = std::round(t.size);
    if (size > 1.0f) {
      EXPECT_LE(widthAt(c.text, size), 2.5f * height) << c.text;
      if (size < height) {
        // The next larger size must have been too wide, which shows that the shrinking stopped at
        // the first size that fits rather than below it.
        EXPECT_GT(widthAt(c.text, size + 1), 2.5f * height) << "one point at a time";
      }
    } else {
      EXPECT_EQ(size, 1.0f) << "never below one";
    }
    // Holds for the text of size 1 as well, which is still wider than its rect and sticks out
    // evenly on both sides.
    EXPECT_NEAR((t.x + t.right) * 0.5f, (c.rect[0] + c.rect[2]) * 0.5f, 1.0f) << "centred, " << c.text;
  }
  EXPECT_EQ(g_TextPrinter.alignment, 0) << "the anchor goes back to 0";
}

// ---- the status card -----------------------------------------------------------------------------

TEST_F(CampPartsTest, CardShowsWeaponKindFourForChara65WhateverItsByte4) {
  auto* card = Make<CCharaStatusCard>();
  ASSERT_NE(card, nullptr);
  struct Case {
    u32 chara, kind;
    const char* label;
    u32 icon;
  };
  // The label is text 103 plus the kind, so kind 1 prints M104. Chara 65 prints M107, the text of
  // kind 4, whether its record says 1 or 9.
  for (const Case& c : {Case{kChara, 1, "M104", 125}, Case{kChara, 2, "M105", 128}, Case{65, 1, "M107", 126},
                        Case{65, 9, "M107", 126}}) {
    g_RosterData.m_growth[c.chara].m_type = c.kind;
    card->SetChara(c.chara, 0);
    const S_PANEL_PICTURE p = Render(*card);
    const S_PRINTED* label = p.Find(c.label);
    ASSERT_NE(label, nullptr) << c.chara << " " << c.kind;
    EXPECT_EQ(label->x, kAt[0] + 102);
    EXPECT_EQ(CountAt(FindSprite(p, c.icon), 42, 453, 102, 501), 1u) << c.chara << " " << c.kind;
    EXPECT_EQ(TitleTexts(p), "M124") << "the counter's outlined label";
  }
  // Kinds past 4 of other charas show neither icon nor text.
  g_RosterData.m_growth[kChara].m_type = 5;
  card->SetChara(kChara, 0);
  const S_PANEL_PICTURE p = Render(*card);
  // Looks for the whole range of kind texts, so a kind of 5 that was clamped to 4 would fail as
  // well.
  for (u32 e = 103; e <= 107; ++e) EXPECT_EQ(p.Find("M" + std::to_string(e)), nullptr) << e;
}

TEST_F(CampPartsTest, CardPortraitBySourceAndPipsHiddenFromFour) {
  // Source 0: the parameter record's picture in the portrait group (chara
  // 3's record names person 0: image 16196); source 1: 16196 + 3 from the
  // image bank's set once it exists.
  files.Set(16196, talv::fixtures::WriteSheetFile(1, true));
  S_UI_GROUP_FILE f{};
  f.fileId = 16196;
  f.spriteCount = 1;
  f.compressed = 1;
  ASSERT_TRUE(g_ImageBank.Group(8).Load(&f, 1, nullptr));
  ASSERT_TRUE(g_ImageBank.Group(8).Poll());
  const SUiSpriteRecord* byRecord = g_ImageBank.Group(8).GetSpriteClamped(16196);
  ASSERT_NE(byRecord, nullptr);

  auto* card = Make<CCharaStatusCard>();
  ASSERT_NE(card, nullptr);
  card->SetChara(kChara, 1);
  card->portraitSource = 1;
  // Source 1 must leave the place empty while its image is missing, not fall back to the picture
  // from source 0, which is already loaded.
  EXPECT_TRUE(FindPicture(Render(*card), byRecord).empty()) << "source 1 waits for the image set";
  const SUiSpriteRecord* byIndex = LoadPicture(16196 + kChara);
  ASSERT_NE(byIndex, nullptr);
  struct Case {
    u32 source;
    const SUiSpriteRecord* shown;
  };
  // Sources 2 and 7 have no picture. Both pictures are looked for in each case, so showing the
  // wrong one fails just as showing none does.
  for (const Case& c : {Case{0, byRecord}, Case{1, byIndex}, Case{2, nullptr}, Case{7, nullptr}}) {
    card->portraitSource = c.source;
    const S_PANEL_PICTURE p = Render(*card);
    for (const SUiSpriteRecord* picture : {byRecord, byIndex}) {
      const std::vector<S_PANEL_QUAD> quads = FindPicture(p, picture);
      ASSERT_EQ(quads.size(), picture == c.shown ? 1u : 0u) << "source " << c.source;
      if (!quads.empty()) {
        EXPECT_TRUE(HasRect(quads[0], kAt[0] + 30, kAt[1] + 24, kAt[0] + 114, kAt[1] + 108));
      }
    }
    // On the card, badge value 1 is sprite 162. On the compact panel, 1 gives 161, so the two
    // values can't be swapped freely.
    EXPECT_EQ(CountAt(FindSprite(p, 162), 123, -18, 315, 18), 1u) << "badge form 1";
  }

  // Row 2's pips from (162, 294): byte 52 of 4 draws none.
  const u32 lit = Rgba(228, 132, 164), unlit = Rgba(96, 96, 96);
  // With 1 the first pip is lit and the second, 66 px further on, is unlit. With 4 there is no pip
  // at either place.
  for (u8 count : {1, 4}) {
    g_RosterData.m_growth[kChara].m_rankA = count;
    const S_PANEL_PICTURE p = Render(*card);
    EXPECT_EQ(ColourAt(p, 168, 300), count < 4 ? lit : 0u) << u32{count};
    EXPECT_EQ(ColourAt(p, 234, 300), count < 4 ? unlit : 0u) << u32{count};
  }
}

// ---- the weapon list -----------------------------------------------------------------------------

class WeaponListTest : public CampPartsTest {
 protected:
  // A list of n opened for pad 0 with its transition done.
  CWeaponListCursor* OpenList(u32 n, u32 first = 0) {
    // The list is opened with the cursor on `first`. Opening steps run with the pad released and
    // the sounds are taken, so a test starts from a silent, open list.
    auto* list = Make<CWeaponListCursor>();
    if (!list) return nullptr;
    list->SetListAndOpen(n, 0, first);
    input.Release();
    (void)list->Step(9);
    (void)list->Step(1);
    (void)sound.Take();
    return list;
  }
  u32 Press(CMenuObject& object, u32 bits) {
    // The button counts as pressed for one frame only. Releasing it afterwards keeps the next Step
    // from seeing the press again.
    input.Press(0, bits);
    const u32 result = object.Step(1);
    input.Release();
    return result;
  }
  u32 Repeat(CMenuObject& object, u32 bits) {
    // A repeat is the signal of a held button. The list treats it differently from a press at its
    // ends, so the two have separate helpers.
    input.Repeat(0, bits);
    const u32 result = object.Step(1);
    input.Release();
    return result;
  }
};

TEST_F(WeaponListTest, OneWeaponNeverMovesAndFiveOrFewerDrawNoScrollBar) {
  // 5 is the page size and 6 the first length that needs a scroll bar.
  for (u32 n : {1u, 5u, 6u, 20u}) {
    CWeaponListCursor* list = OpenList(n);
    ASSERT_NE(list, nullptr);
    EXPECT_EQ(list->pageSize, std::min(n, 5u));
    EXPECT_TRUE(list->IsOpen());
    EXPECT_EQ(list->slideKind, CMenuObject::kSlideLeft);
    const S_PANEL_PICTURE p = Draw([&] { list->Render(kPartsLayer); });
    // The last term makes the test strict for short lists: they must draw no sprite at all, not
    // merely lack the bar's thumb and track.
    const bool bar = !FindSprite(p, CMenuScrollBar::kThumbSprite).empty() ||
                     !FindSprite(p, CMenuScrollBar::kTrackSprite).empty() || !p.sprites.empty();
    EXPECT_EQ(bar, n >= 6) << n;
    for (u32 bits : {kUiButtonDown, kUiButtonUp, kUiButtonRight, kUiButtonLeft}) {
      const u32 result = Press(*list, bits);
      if (n == 1) {
        // With one weapon a wrap would land on the same row. It must not be reported as a move or
        // make a sound.
        EXPECT_EQ(result, 0u);
        EXPECT_EQ(list->cursor, 0u);
      }
    }
    if (n == 1) {
      EXPECT_TRUE(sound.Take().empty());
    }
  }
}

TEST_F(WeaponListTest, APressWrapsARepeatStopsAndPageKeysTurnPages) {
  // Starts on the last of six rows, so the first Down already meets the end of the list.
  CWeaponListCursor* list = OpenList(6, 5);
  ASSERT_NE(list, nullptr);
  EXPECT_EQ(list->cursor, 5u);
  EXPECT_EQ(Repeat(*list, kUiButtonDown), 0u) << "a repeat stops at the end";
  EXPECT_EQ(list->cursor, 5u);
  EXPECT_TRUE(sound.Take().empty());
  EXPECT_EQ(Press(*list, kUiButtonDown), CWeaponListCursor::kMoved) << "a press wraps";
  EXPECT_EQ(list->cursor, 0u);
  EXPECT_EQ(sound.Take(), std::vector<u32>{kSeCursor});
  EXPECT_EQ(Repeat(*list, kUiButtonUp), 0u);
  EXPECT_EQ(Press(*list, kUiButtonUp), CWeaponListCursor::kMoved);
  EXPECT_EQ(list->cursor, 5u);

  CWeaponListCursor* longList = OpenList(20);
  ASSERT_NE(longList, nullptr);
  // Rows 0 to 4 are visible. The first press goes to row 4; the second turns the page by 4, to
  // rows 4 to 8, so the old last row stays visible as the new first one. Left then goes from 8 to
  // 4 without turning the page.
  EXPECT_EQ(Press(*longList, kUiButtonRight), CWeaponListCursor::kMoved);
  EXPECT_EQ(longList->cursor, 4u) << "to the page's last row";
  EXPECT_EQ(Press(*longList, kUiButtonRight), CWeaponListCursor::kMoved);
  EXPECT_EQ(longList->cursor, 8u) << "a page on";
  EXPECT_EQ(longList->bar->firstVisible, 4);
  EXPECT_EQ(Press(*longList, kUiButtonLeft), CWeaponListCursor::kMoved);
  EXPECT_EQ(longList->cursor, 4u) << "to the page's first row";
  // The flag stops the movement only. The list stays open and keeps being stepped.
  longList->active = 0;
  EXPECT_EQ(Press(*longList, kUiButtonDown), 0u) << "an inactive cursor stays";
  EXPECT_EQ(longList->cursor, 4u);
}

TEST_F(WeaponListTest, TheCloseHandsOutItsPendingResultOnce) {
  // 3 rows close without a scroll bar and 12 with one, and the result has to come out once in both
  // cases.
  for (u32 n : {3u, 12u}) {
    CWeaponListCursor* list = OpenList(n);
    ASSERT_NE(list, nullptr);
    list->pendingResult = 2;
    list->Close();
    std::vector<u32> results;
    for (u32 i = 0; i < 30; ++i) results.push_back(list->Step(1));
    EXPECT_EQ(std::count(results.begin(), results.end(), 2u), 1) << n;
    EXPECT_TRUE(list->IsHidden());
    // Cleared once handed out, so that the next close can't return it again.
    EXPECT_EQ(list->pendingResult, 0u);
  }
}

TEST_F(WeaponListTest, RowsDrawOnlyWhenPlacedAndBadgeTheirCharasCarriedWeapon) {
  SetWeaponRecord(5, kChara, 0);
  LoadTables();
  // Slot 2 is the one the fixture's record names as equipped, so this is the carried weapon of
  // chara 3.
  g_RosterData.m_weapons[kChara][2] = Weapon(5, 1);
  auto* row = Make<CWeaponRow>();
  ASSERT_NE(row, nullptr);
  // Leaves the row without a chara (70) and without a position. An open row that has no position
  // must draw nothing, even with a weapon set.
  row->Reset();
  EXPECT_EQ(row->chara, 70u);
  row->SetWeapon(&g_RosterData.m_weapons[kChara][2]);
  (void)row->Step(9);
  (void)row->Step(1);
  ASSERT_TRUE(row->IsOpen());
  EXPECT_TRUE(Draw([&] { row->Render(kPartsLayer); }).quads.empty()) << "unplaced";

  row->position[0] = kAt[0], row->position[1] = kAt[1];
  // The badge depends on the row's chara: 3 carries this weapon, 70 is nobody, and 4 is a chara
  // that carries another.
  for (u32 who : {kChara, 70u, 4u}) {
    row->chara = who;
    const S_PANEL_PICTURE p = Draw([&] { row->Render(kPartsLayer); });
    EXPECT_NE(p.Find("W5"), nullptr);
    EXPECT_EQ(CountAt(FindSprite(p, 116), 12, 12, 72, 60), who == kChara ? 1u : 0u) << "chara " << who;
  }
}

// ---- the weapon detail panel ---------------------------------------------------------------------

class WeaponDetailTest : public WeaponListTest {
 protected:
  CWeaponDetailPanel* OpenPanel(const CEquipItem* w) {
    auto* panel = Make<CWeaponDetailPanel>();
    if (!panel) return nullptr;
    panel->Setup(kAt[0], kAt[1], 780, 498, 900, 600, 0, 0, 0, 0);
    // The weapon is set after Setup because Setup drops the one it had.
    panel->SetWeapon(w);
    panel->OpenForPad(0);
    (void)panel->Step(9);
    (void)panel->Step(1);
    (void)sound.Take();
    return panel;
  }
};

TEST_F(WeaponDetailTest, Button2RefusesLockedOrAttributelessWeapons) {
  CEquipItem locked = Weapon(5, 1, {{3, 10}});
  // Has an attribute, so the lock alone must be what refuses the view.
  locked.locked = 1;
  const CEquipItem bare = Weapon(5, 1);
  CEquipItem fromSave = Weapon(5, 1);
  std::fill(fromSave.kinds, fromSave.kinds + kAttributeSlots, 200);  // past 46: empty
  // The null stands for an empty place in the list. Pressing the button there is refused like the
  // others, with the sound.
  const CEquipItem* const weapons[] = {&locked, &bare, &fromSave, nullptr};
  for (const CEquipItem* w : weapons) {
    CWeaponDetailPanel* panel = OpenPanel(w);
    ASSERT_NE(panel, nullptr);
    EXPECT_EQ(Press(*panel, 0x2), 0u);
    EXPECT_FALSE(panel->IsDetailShown());
    EXPECT_EQ(sound.Take(), std::vector<u32>{kSeRefuse});
  }
  EXPECT_EQ(CountWeaponAttributes(&fromSave), 0u);
}

TEST_F(WeaponDetailTest, Button2TogglesTheDetailViewAndCancelOnlyLeavesIt) {
  const CEquipItem w = Weapon(5, 2, {{3, 10}, {7, 20}, {12, 5}});
  CWeaponDetailPanel* panel = OpenPanel(&w);
  ASSERT_NE(panel, nullptr);
  EXPECT_EQ(panel->rankValue, 6u);
  EXPECT_EQ(panel->attributeCount, 3u);

  // A result of 0 and no sound leave the press to the page that holds the panel, which can then
  // close on it.
  EXPECT_EQ(Press(*panel, 8), 0u) << "cancel in the card view is the page's";
  EXPECT_TRUE(sound.Take().empty());
  // A leftover cursor past the first slot: entering the detail view has to put it back to 0.
  panel->cursor = 5;
  EXPECT_EQ(Press(*panel, 0x2), CWeaponDetailPanel::kChanged);
  EXPECT_TRUE(panel->IsDetailShown());
  EXPECT_EQ(panel->overlayFlag, 1u);
  EXPECT_EQ(panel->cursor, 0u);
  EXPECT_EQ(sound.Take(), std::vector<u32>{kSeDecide});
  EXPECT_EQ(Press(*panel, kUiButtonRight), CWeaponDetailPanel::kChanged) << "the cursor walks the slots";
  // The cursor, its last value and the overlay's index move together. The overlay would describe
  // another slot if one of them lagged.
  EXPECT_EQ(panel->cursor, 1u);
  EXPECT_EQ(panel->lastCursor, 1u);
  EXPECT_EQ(panel->overlay.index, 1);
  EXPECT_EQ(sound.Take(), std::vector<u32>{kSeCursor});
  EXPECT_EQ(Press(*panel, 0x2), CWeaponDetailPanel::kChanged);
  EXPECT_FALSE(panel->IsDetailShown());
  EXPECT_EQ(panel->overlayFlag, 0u);
  EXPECT_EQ(sound.Take(), std::vector<u32>{kSeCancel});

  ASSERT_EQ(Press(*panel, 0x2), CWeaponDetailPanel::kChanged);
  (void)sound.Take();
  // In the detail view, cancel is used up by the panel and goes back to the card view. The page
  // must not see it as its own.
  EXPECT_EQ(Press(*panel, 8), CWeaponDetailPanel::kChanged);
  EXPECT_FALSE(panel->IsDetailShown());
  EXPECT_EQ(sound.Take(), std::vector<u32>{kSeCancel});

  // Toggling off: neither button does anything, silently.
  ASSERT_EQ(Press(*panel, 0x2), CWeaponDetailPanel::kChanged);
  // Writing the field directly blocks the buttons but leaves the view as it is.
  // SetToggleAllowed(0) below also returns to the card view.
  panel->toggleAllowed = 0;
  (void)sound.Take();
  EXPECT_EQ(Press(*panel, 8), 0u);
  EXPECT_TRUE(panel->IsDetailShown());
  panel->SetToggleAllowed(0);
  EXPECT_FALSE(panel->IsDetailShown());
  EXPECT_EQ(Press(*panel, 0x2), 0u);
  EXPECT_FALSE(panel->IsDetailShown());
  EXPECT_TRUE(sound.Take().empty());
}

TEST_F(WeaponDetailTest, BadgeMode2AsksWhetherTheWeaponIsCarried) {
  SetWeaponRecord(5, kChara, 0);
  LoadTables();
  g_RosterData.m_weapons[kChara][2] = Weapon(5, 1, {{3, 10}});
  const CEquipItem* carried = &g_RosterData.m_weapons[kChara][2];
  ASSERT_TRUE(g_RosterData.IsCarriedWeapon(carried));
  struct Case {
    u32 person, mode, noBadge;
    bool badge;
  };
  // Chara 4 does not carry it: only the carried-weapon test badges it.
  for (const Case& c : {Case{4, 0, 0, false}, Case{4, 2, 0, true}, Case{kChara, 0, 0, true}, Case{kChara, 0, 1, false},
                        Case{70, 2, 0, false}}) {
    CWeaponDetailPanel* panel = OpenPanel(carried);
    ASSERT_NE(panel, nullptr);
    // Set after the opening, so the badge has to be decided while drawing.
    panel->person = c.person;
    panel->badgeMode = c.mode;
    panel->noBadge = c.noBadge;
    const S_PANEL_PICTURE p = Draw([&] { panel->Render(kPartsLayer); });
    EXPECT_EQ(CountAt(FindSprite(p, 116), 630, 24, 750, 120), c.badge ? 1u : 0u)
        << "person " << c.person << ", mode " << c.mode << ", no badge " << c.noBadge;
  }
  g_RosterData.m_growth[kChara].m_equippedWeapon = 3;
  EXPECT_FALSE(g_RosterData.IsCarriedWeapon(carried));
  // Equal bytes aren't enough: the weapon is recognised by its address within the roster, so a
  // copy never counts as carried.
  const CEquipItem loose = *carried;
  EXPECT_FALSE(g_RosterData.IsCarriedWeapon(&loose)) << "a copy lies outside the roster";
  EXPECT_FALSE(g_RosterData.IsCarriedWeapon(nullptr));
}

TEST_F(WeaponDetailTest, TheHighlightPhaseWrapsEveryTwoSecondsAtEitherFrameRate) {
  const CEquipItem w = Weapon(5, 1);
  for (f32 dt : {1.0f, 2.0f}) {
    CWeaponDetailPanel* panel = OpenPanel(&w);
    ASSERT_NE(panel, nullptr);
    // Opening the panel has already stepped the clock, so it is put back to 0 before it is
    // measured.
    panel->highlightPhase = 0;
    f32 highest = 0;
    // A step of 1 is a sixtieth of a second, so 130 make 2.167 s in 130 frames or in 65 double
    // ones. Past the wrap at 2 s, 10 / 60 is left.
    const u32 frames = static_cast<u32>(std::lround(130.0f / dt));  // 2 s and a sixth
    for (u32 i = 0; i < frames; ++i) {
      (void)panel->Step(dt);
      // The highest value over the run shows that the phase was below 2 after each step, and not
      // just at the end.
      highest = std::max(highest, panel->highlightPhase);
    }
    EXPECT_LT(highest, 2.0f) << dt;
    EXPECT_NEAR(panel->highlightPhase, 10.0f / 60.0f, 1e-3f) << dt;
  }
}

TEST_F(WeaponDetailTest, SetupWithRecordShowsTheRecordsWeaponCopy) {
  CPlayerCharaRecord record{};
  const u32 person = kChara;
  // The person number fills the first four bytes of a growth record, and the panel has to take its
  // person from there.
  std::memcpy(record.growth, &person, sizeof person);
  const CEquipItem w = Weapon(9, 4, {{3, 10}, {4, 11}});
  std::memcpy(record.weapon, &w, sizeof w);
  auto* panel = Make<CWeaponDetailPanel>();
  ASSERT_NE(panel, nullptr);
  panel->SetupWithRecord(kAt[0], kAt[1], 780, 498, 900, 600, &record, 1, 0, 0, 0);
  ASSERT_NE(panel->weapon, nullptr);
  EXPECT_EQ(panel->weapon->weaponId, 9u);
  EXPECT_EQ(panel->person, kChara);
  EXPECT_EQ(panel->cursor, 0u);
  EXPECT_EQ(panel->attributeCount, 2u);
  EXPECT_EQ(panel->rankValue, 8u);
  EXPECT_FALSE(panel->IsDetailShown());
  // The overlay reads the same weapon as the panel, so the two can't show different attributes.
  EXPECT_EQ(panel->overlay.record, panel->weapon);
  EXPECT_EQ(panel->overlay.origin, panel->overlayPos);
  // A plain setup on the same panel must let go of the record's weapon and of the rank value
  // derived from it.
  panel->Setup(0, 0, 1, 1, 2, 2, 0, 0, 0, 0);
  EXPECT_EQ(panel->weapon, nullptr);
  EXPECT_EQ(panel->rankValue, 0u);
}

}  // namespace
