// The weapon detail panel and card read back from the headless GPU's draws
// (sprites by their texture places, texts glyph by glyph), the weapon name
// rule, the equipped test and the grid cursor under scripted pads.
#include "game/ui/lists/weapon_panels.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <string>
#include <tuple>

#include "game/ui/lists/camp_panels_test_support.h"
#include "game/ui/menu/blink_pulse.h"
#include "game/ui/parts/icon_parts.h"

namespace {

using talv::testing::kPartsLayer;
using talv::testing::S_PANEL_PICTURE;
using talv::testing::S_PANEL_QUAD;
using talv::testing::S_PRINTED;

// The two parts differ and neither is 0, so a draw that drops the origin or swaps its axes misses
// the places expected below.
constexpr f32 kPanelOrigin[2] = {100, 50};

// The base supplies the records, texts and the recorded draw; this class adds the two calls under
// test. A test keeps the returned picture in a local while it uses what Find gave it, because that
// pointer leads into the picture.
class WeaponPanelTest : public talv::testing::CampPanelTest {
 protected:
  // A panel holds pointers to its weapons, so a test can change a weapon between two calls and the
  // next picture shows the change.
  S_PANEL_PICTURE DrawPanel(const S_WEAPON_PANEL& panel, u8 alpha = 255) {
    return Draw([&] { DrawWeaponDetailPanel(kPanelOrigin, kPartsLayer, alpha, panel); });
  }
  S_PANEL_PICTURE DrawCard(const S_WEAPON_CARD& card, u8 alpha = 255) {
    return Draw([&] { DrawWeaponCard(kPanelOrigin, kPartsLayer, alpha, card); });
  }
  // Whether common sprite n lies at the origin-relative rect.
  bool HasSpriteAt(const S_PANEL_PICTURE& picture, u32 n, f32 left, f32 top, f32 right, f32 bottom) {
    // One sprite can be drawn several times in a picture; a single quad with the right rect is
    // enough.
    for (const S_PANEL_QUAD& q : FindSprite(picture, n))
      if (HasRect(q, kPanelOrigin[0] + left, kPanelOrigin[1] + top, kPanelOrigin[0] + right, kPanelOrigin[1] + bottom)) return true;
    return false;
  }
  // The right edge of the grade-progress fill; 0 when nothing is filled.
  static f32 ProgressFillEnd(const S_PANEL_PICTURE& picture) {
    // The fill is known by its height alone, 142 to 158 below the origin. Taking the largest right
    // edge gives its end even if it is drawn in several quads.
    f32 end = 0;
    for (const S_PANEL_QUAD& q : picture.sprites)
      if (q.quad.Top() == kPanelOrigin[1] + 142 && q.quad.Bottom() == kPanelOrigin[1] + 158) end = std::max(end, q.quad.Right());
    return end;
  }
};

TEST_F(WeaponPanelTest, NamesOfSharedAndUnknownIds) {
  // The ids stand on both sides of each border: 133 and 134, 161 and 162 around the shared range,
  // 362 and 363 around the table's end.
  const std::pair<u32, const char*> cases[] = {{0, "W0"},     {133, "W133"}, {134, "W0"}, {140, "W0"},
                                               {161, "W0"},   {162, "W162"}, {362, "W362"}, {363, ""},
                                               {65535, ""}};
  for (const auto& [id, name] : cases) EXPECT_STREQ(GetWeaponName(id), name) << id;

  // The panel prints it at (264, 60) in colour 67; the card at (162, 30) in colour 51.
  CEquipItem weapon = Weapon(140, 1);
  S_WEAPON_PANEL panel;
  panel.weapon = &weapon;
  S_PANEL_PICTURE picture = DrawPanel(panel);
  const S_PRINTED* name = picture.Find("W0");
  ASSERT_NE(name, nullptr);
  EXPECT_EQ(name->x, kPanelOrigin[0] + 264);
  EXPECT_EQ(name->y, kPanelOrigin[1] + 60);
  EXPECT_EQ(name->colour, Colour(67));
  S_WEAPON_CARD card;
  card.weapon = &weapon;
  const S_PANEL_PICTURE cardPicture = DrawCard(card);
  name = cardPicture.Find("W0");
  ASSERT_NE(name, nullptr);
  EXPECT_EQ(name->x, kPanelOrigin[0] + 162);
  EXPECT_EQ(name->colour, Colour(51));

  // An id past the name table prints no name at all.
  weapon.weaponId = 400;
  // The loop's reference binds to a data member of the returned picture, which keeps the whole
  // temporary alive until the loop ends.
  for (const S_PRINTED& t : DrawPanel(panel).texts) EXPECT_NE(t.text[0], 'W') << t.text;
}

TEST_F(WeaponPanelTest, LongNamesShrinkIntoTheirBoxes) {
  // Name 7 belongs to text group 4. It is replaced before LoadTables runs, as the other tests do
  // with their table data.
  mainTexts[{4, 7}] = std::string(24, 'N');
  LoadTables();
  CEquipItem weapon = Weapon(7, 1);
  S_WEAPON_PANEL panel;
  panel.weapon = &weapon;
  // The panel: 1 smaller at a time until it is not wider than 288; the line stays.
  g_TextPrinter.size = 36;
  f32 width = 0;
  f32 size = 36;
  // Works out the expected size with the printer's own measuring: 36, 35, 34 and so on, stopping
  // at the first size whose width is at most 288.
  for (; size > 1; size -= 1) {
    g_TextPrinter.size = size;
    g_TextPrinter.MeasureWidth(mainTexts[{4, 7}].c_str(), &width, nullptr, 1);
    if (width <= 288) break;
  }
  // Had the text fitted at 36, the checks below would pass without any shrinking, so the test
  // stops here in that case.
  ASSERT_LT(size, 36);
  const S_PANEL_PICTURE panelPicture = DrawPanel(panel);
  const S_PRINTED* name = panelPicture.Find(mainTexts[{4, 7}]);
  ASSERT_NE(name, nullptr);
  EXPECT_NEAR(name->size, size, 1e-3);
  EXPECT_EQ(name->y, kPanelOrigin[1] + 60);
  EXPECT_LE(name->right - name->x, 288 + 1e-3);

  // The card: once, to 180 x 30 / width.
  g_TextPrinter.size = 30;
  g_TextPrinter.MeasureWidth(mainTexts[{4, 7}].c_str(), &width, nullptr, 1);
  // Clears the size used for measuring, so that the card is drawn from the default style.
  g_TextPrinter.ResetStyle();
  S_WEAPON_CARD card;
  card.weapon = &weapon;
  const S_PANEL_PICTURE cardPicture = DrawCard(card);
  name = cardPicture.Find(mainTexts[{4, 7}]);
  ASSERT_NE(name, nullptr);
  // The card scales in one step instead of trying sizes: a name 360 wide at 30 would be printed at
  // 180 x 30 / 360 = 15.
  EXPECT_NEAR(name->size, 180 * 30 / width, 1e-3);
}

// Levels are compared by kind and not by slot: kind 6 is in slot 1 here but in slot 0 of the
// comparison. Its 50 against 40 gives colour 130, kind 7 is equal at 30 and stays 51, and kind 8
// is missing from the comparison and gives 130.
TEST_F(WeaponPanelTest, AttributeLevelsShowTheirColours) {
  const CEquipItem weapon = Weapon(3, 1, {{5, 99}, {6, 50}, {7, 30}, {8, 20}});
  const CEquipItem comparison = Weapon(3, 1, {{6, 40}, {5, 10}, {7, 30}});
  struct Case {
    const CEquipItem* comparison;
    u32 colours[4];  // of the levels 99, 50, 30, 20
  };
  const Case cases[] = {
      {nullptr, {128, 51, 51, 51}},
      // 99 stays 128 although the comparison's level differs; a missing kind differs too.
      {&comparison, {128, 130, 51, 130}},
  };
  for (const Case& c : cases) {
    S_WEAPON_PANEL panel;
    panel.weapon = &weapon;
    panel.comparison = c.comparison;
    const S_PANEL_PICTURE picture = DrawPanel(panel);
    const char* levels[4] = {"99", "50", "30", "20"};
    for (u32 i = 0; i < 4; ++i) {
      const S_PRINTED* level = picture.Find(levels[i]);
      ASSERT_NE(level, nullptr) << levels[i];
      EXPECT_EQ(level->colour, Colour(c.colours[i])) << levels[i] << " compared " << (c.comparison != nullptr);
      // Slots fill two columns row by row. Slot 3 is in row 1 and column 1, so its level has y 228
      // + 60 + 18 = 306 below the origin and ends at 60 + 336 + 294 = 690 to the right.
      EXPECT_EQ(level->y, kPanelOrigin[1] + 228 + 60 * (i / 2) + 18) << levels[i];
      EXPECT_LT(level->x, kPanelOrigin[0] + 60 + 336 * (i % 2) + 294) << "right-aligned at 294";
      // Two digits of size 36 take less than 72, which bounds the left edge from below without
      // fixing the font's exact widths.
      EXPECT_GT(level->x, kPanelOrigin[0] + 60 + 336 * (i % 2) + 294 - 2 * 36);
    }
    // Each name at (78, 18) in the row, its icon at (24, 12)-(72, 60).
    const S_PRINTED* name = picture.Find("A6");
    ASSERT_NE(name, nullptr);
    // Kind 6 sits in slot 1, the right column of the first row, which starts at 60 + 336 = 396.
    EXPECT_EQ(name->x, kPanelOrigin[0] + 396 + 78);
    EXPECT_EQ(name->colour, Colour(51));
    EXPECT_TRUE(HasSpriteAt(picture, 198 + 6, 396 + 24, 228 + 12, 396 + 72, 228 + 60));
  }
}

TEST_F(WeaponPanelTest, RecordValuesFromSavesAreBounded) {
  // Attribute icons start at sprite 198, so icon 40 asks for 198 + 40 = 238.
  SetAttributeIcon(9, 40);  // sprite 238: past the common sheet's 231
  LoadTables();
  CEquipItem weapon = Weapon(3, 7, {{46, 10}, {200, 10}, {9, 10}, {4, 10}});
  S_WEAPON_PANEL panel;
  panel.weapon = &weapon;
  // Limits the panel to the four slots given here, so the count of empty rows below is just that
  // of kinds 46 and 200. 46 is the first kind refused.
  panel.rowCount = 4;
  S_PANEL_PICTURE picture = DrawPanel(panel);
  // Kinds of 46 and above are empty rows; an icon past the sheet is left out, its name stays.
  const std::vector<std::string> texts = picture.Texts();
  EXPECT_EQ(std::count(texts.begin(), texts.end(), "M172"), 2);
  EXPECT_NE(picture.Find("A9"), nullptr);
  EXPECT_TRUE(HasSpriteAt(picture, 198 + 4, 396 + 24, 288 + 12, 396 + 72, 288 + 60));
  // The missing icon cannot be looked up by its number, since it has no place on the sheet, so the
  // check is that nothing at all covers the icon's rect.
  for (const S_PANEL_QUAD& q : picture.sprites) {
    EXPECT_FALSE(HasRect(q, kPanelOrigin[0] + 60 + 24, kPanelOrigin[1] + 288 + 12, kPanelOrigin[0] + 60 + 72, kPanelOrigin[1] + 288 + 60))
        << "no icon in row 2";
  }
  // A grade past 6 draws no grade sprite.
  for (u32 grade = 0; grade <= 6; ++grade) EXPECT_TRUE(FindSprite(picture, 143 - grade).empty()) << grade;
  // Grade 6 is the highest that draws: its sprite is 143 - 6 = 137. Together with the grade 7
  // before it, this tests both sides of the limit.
  weapon.rank = 6;
  EXPECT_TRUE(HasSpriteAt(DrawPanel(panel), 137, 275, 108, 335, 168));

  // Locked weapons show no attribute icons; the row count caps the rows.
  weapon = Weapon(3, 1, {{4, 10}, {5, 10}, {6, 10}});
  // The lock takes away icons but not names: sprite 202 is gone while A5 is still printed. A6 is
  // missing for the other reason, being the third row of a panel of two.
  weapon.locked = 1;
  panel.rowCount = 2;
  picture = DrawPanel(panel);
  EXPECT_TRUE(FindSprite(picture, 198 + 4).empty());
  EXPECT_NE(picture.Find("A5"), nullptr);
  EXPECT_EQ(picture.Find("A6"), nullptr);
}

// Between the two ends the value grows by (108 - 10) / 98 = 1 a level, so level 50 gives 10 + 49 =
// 59. With the weapon's base level of 5 the panel prints 64.
TEST_F(WeaponPanelTest, TheLevelAddsItsKindZeroAttribute) {
  // Kind 0's value runs 10 at level 1 to 108 at 99: level 50 gives 59.
  PutField<u16>(chara, CCharaParamTable::kAttributeOffset, 10);
  PutField<u16>(chara, CCharaParamTable::kAttributeOffset + 2, 108);
  LoadTables();
  CEquipItem weapon = Weapon(3, 1, {{4, 10}, {0, 50}});
  weapon.grade = 5;  // the base level
  S_WEAPON_PANEL panel;
  panel.weapon = &weapon;
  const S_PANEL_PICTURE picture = DrawPanel(panel);
  const S_PRINTED* level = picture.Find("64");
  ASSERT_NE(level, nullptr);
  EXPECT_EQ(level->colour, Colour(130));
  EXPECT_EQ(level->x, kPanelOrigin[0] + 491);
  // The labels: shrunk until narrower than 75, centred in their boxes.
  for (const auto& [text, centre, top] : {std::tuple{"M169", 389.0f, 174.0f}, {"M170", 389.0f, 126.0f}}) {
    const S_PRINTED* label = picture.Find(text);
    ASSERT_NE(label, nullptr) << text;
    EXPECT_NEAR((label->x + label->right) / 2, kPanelOrigin[0] + centre, 1e-3) << text;
    EXPECT_LT(label->right - label->x, 75) << text;
    EXPECT_EQ(label->y, kPanelOrigin[1] + top) << text;
    EXPECT_EQ(label->colour, Colour(72)) << text;
  }
  // Kind 46 empties the slot that held kind 0, so the bonus goes and the base level 5 is printed
  // alone, in colour 51 instead of 130.
  weapon.kinds[1] = 46;
  const S_PANEL_PICTURE plainLevel = DrawPanel(panel);
  level = plainLevel.Find("5");
  ASSERT_NE(level, nullptr);
  EXPECT_EQ(level->colour, Colour(51));
  EXPECT_GT(level->x, kPanelOrigin[0] + 491) << "\"%2d\" keeps a blank before one digit";
}

TEST_F(WeaponPanelTest, GradeProgressFollowsTheRightRecord) {
  // The three records hold different points, so the length of the bar tells which one was read. A
  // full bar is 100000 points: 50000 fills half, 25000 a quarter and 75000 three quarters.
  g_RosterData.m_growth[3].m_rankPoints = 50000;
  CCharaGrowth units[2] = {};
  units[0].m_rankPoints = 25000;
  units[1].m_rankPoints = 75000;
  battle.unitGrowth[0] = &units[0];
  battle.unitGrowth[1] = &units[1];
  // Chara 3 is the first player's person. Any other chara asked for outside the campaign, such as
  // 4 below, gets the second unit record.
  battle.persons[0] = 3;
  CFakeBattleHost host;
  host.summary.gameMode = 0;
  g_CampaignServices.battle = &host;

  CEquipItem weapon = Weapon(3, 2);
  S_WEAPON_PANEL panel;
  panel.weapon = &weapon;
  struct Case {
    u32 mode, grade, chara;
    f32 fraction;
  };
  const Case cases[] = {
      {0, 2, 3, 0.5f},   // the chara's roster record
      {0, 5, 3, 1.0f},   // full from grade 5 whatever the record says
      {0, 6, 4, 1.0f},
      {0, 2, 4, 0.0f},   // nothing filled
      {0, 2, 69, 0.0f},  // the custom chara has no growth record
      {1, 2, 3, 0.25f},  // outside the campaign: the first player's unit record
      {2, 2, 4, 0.75f},  // another chara: the second one's
  };
  for (const Case& c : cases) {
    host.summary.gameMode = c.mode;
    weapon.rank = static_cast<u8>(c.grade);
    panel.chara = c.chara;
    // The bar starts at 449 and is 192 long, so half full ends at 100 + 449 + 96 = 645. With
    // nothing filled, ProgressFillEnd finds no quad and returns 0.
    const f32 expected = c.fraction > 0 ? kPanelOrigin[0] + 449 + 192 * c.fraction : 0;
    EXPECT_NEAR(ProgressFillEnd(DrawPanel(panel)), expected, 1e-3) << c.mode << " " << c.grade << " " << c.chara;
  }
  // The last case left chara 4 and grade 2 in the panel, so this draw looks for the second unit
  // record, which is now null.
  battle.unitGrowth[1] = nullptr;
  host.summary.gameMode = 1;
  EXPECT_EQ(ProgressFillEnd(DrawPanel(panel)), 0) << "no unit record, nothing filled";
}

TEST_F(WeaponPanelTest, TheGaugeSpriteTakesItsStripAndEighths) {
  const f32 nan = std::numeric_limits<f32>::quiet_NaN();
  struct Case {
    u32 grade;
    f32 value, scale;
    i32 sprite;
  };
  // Grade 4 at 0.5 gives 8 + 4 = 12, and 0.99 gives trunc(7.92) = 7. Grade 7 is outside 4-6 and
  // falls back to the first strip, where 1 / 2 gives 4. Sprite 8 has two meanings: full on the
  // first strip and empty on the second.
  const Case cases[] = {
      {0, 1, 1, kNoGaugeSprite}, {1, 0.5f, 1, 4},  {3, 1, 1, 8},    {2, 0.99f, 1, 7},   {4, 0.5f, 1, 12},
      {6, 3, 3, 16},             {7, 1, 2, 4},     {4, 0, 1, 8},
      // The scale must be above 0 and the fraction stays within 0-1.
      {2, 1, 0, kNoGaugeSprite}, {2, 1, -1, kNoGaugeSprite}, {2, nan, 1, kNoGaugeSprite},
      {2, 1, nan, kNoGaugeSprite}, {2, 5, 1, 8},  {5, -3, 1, 8},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(GetWeaponGaugeSprite(c.grade, c.value, c.scale), c.sprite) << c.grade << " " << c.value << " " << c.scale;
  }

  // Drawn over the portrait between additive and normal mode.
  CEquipItem weapon = Weapon(3, 4);
  S_WEAPON_PANEL panel;
  panel.weapon = &weapon;
  // 3 / 8 in eighths is 3, and grade 4 adds 8 for the second strip, which makes sprite 11.
  panel.gaugeValue = 3;
  panel.gaugeScale = 8;
  const S_PANEL_PICTURE picture = DrawPanel(panel);
  const std::vector<S_PANEL_QUAD> gauge = FindSprite(picture, 11);
  ASSERT_EQ(gauge.size(), 1u);
  EXPECT_TRUE(HasRect(gauge[0], kPanelOrigin[0] + 48, kPanelOrigin[1] + 36, kPanelOrigin[0] + 240, kPanelOrigin[1] + 228));
  EXPECT_EQ(gauge[0].blendWord, kAdditiveBlendWord);
  // The picture's first quad is in normal mode, so additive blending does not cover the whole
  // panel.
  EXPECT_NE(picture.quads[0].blendWord, kAdditiveBlendWord);
  // A scale of 0 gives kNoGaugeSprite, so the panel must skip the gauge and not use -1 as a sprite
  // number.
  panel.gaugeScale = 0;
  EXPECT_TRUE(FindSprite(DrawPanel(panel), 11).empty());
}

TEST_F(WeaponPanelTest, PortraitsOfPlainAndAddOnWeapons) {
  // The last number of a plain record picks the portrait, counted from picture 16409: 7 here leads
  // to 16416.
  SetWeaponRecord(10, 5, 7);
  SetWeaponRecord(170, 5, 9, 0x40);
  LoadTables();
  const SUiSpriteRecord* plain = LoadPicture(16409 + 7);
  const SUiSpriteRecord* addOn = LoadPicture(16409 + 9);
  // A picture that failed to load would make the searches below meaningless, so both must exist
  // first.
  ASSERT_NE(plain, nullptr);
  ASSERT_NE(addOn, nullptr);
  CEquipItem weapon = Weapon(10, 1);
  S_WEAPON_PANEL panel;
  panel.weapon = &weapon;
  S_WEAPON_CARD card;
  card.weapon = &weapon;
  std::vector<S_PANEL_QUAD> q = FindPicture(DrawPanel(panel), plain);
  ASSERT_EQ(q.size(), 1u);
  EXPECT_TRUE(HasRect(q[0], kPanelOrigin[0] + 36, kPanelOrigin[1] + 36, kPanelOrigin[0] + 276, kPanelOrigin[1] + 240));
  q = FindPicture(DrawCard(card), plain);
  ASSERT_EQ(q.size(), 1u);
  EXPECT_TRUE(HasRect(q[0], kPanelOrigin[0] + 30, kPanelOrigin[1] + 24, kPanelOrigin[0] + 134, kPanelOrigin[1] + 112));

  // An add-on weapon shows its portrait only while its content (class 12, number 8) is there.
  weapon.weaponId = 170;
  // While the content is absent the image id is 0 and the panel draws no portrait; adding the
  // entry below changes both without reloading the tables.
  EXPECT_EQ(GetAddOnWeaponImageId(170), 0u);
  EXPECT_TRUE(FindPicture(DrawPanel(panel), addOn).empty());
  addOns.present.push_back({12, 8});
  EXPECT_EQ(GetAddOnWeaponImageId(170), 16409u + 9);
  EXPECT_EQ(FindPicture(DrawPanel(panel), addOn).size(), 1u);
  // Content number 8 comes from weapon 170 - 162. Number 8 is present by now, so this shows that
  // the function takes a weapon id and does not mistake a low id for a content number.
  EXPECT_FALSE(IsAddOnWeaponPresent(8)) << "ids below 162 are never add-on content";
}

TEST_F(WeaponPanelTest, CardGradeNumberEmblemAndCell) {
  // Even plain ids have no element.
  struct Case {
    u16 id;
    bool numberOn;
    bool grade;
  };
  // Weapon 4 has no element and loses its grade once the number is on; weapon 5 has one and keeps
  // it. Grade 2 is sprite 143 - 2 = 141.
  const Case cases[] = {{4, false, true}, {4, true, false}, {5, true, true}};
  for (const Case& c : cases) {
    CEquipItem weapon = Weapon(c.id, 2);
    S_WEAPON_CARD card;
    card.weapon = &weapon;
    card.numberOn = c.numberOn;
    card.number = 7;
    const S_PANEL_PICTURE picture = DrawCard(card);
    EXPECT_EQ(HasSpriteAt(picture, 141, 102, 18, 162, 78), c.grade) << c.id << " " << c.numberOn;
    EXPECT_EQ(HasSpriteAt(picture, 75, 378, 12, 444, 70), c.numberOn);
    const S_PRINTED* number = picture.Find("7");
    EXPECT_EQ(number != nullptr, c.numberOn);
    // A failed EXPECT does not end the test, so the pointer is tested again before it is read.
    if (number) {
      EXPECT_EQ(number->x, kPanelOrigin[0] + 438);
    }
  }

  // The card places and renders a cell it is given but does not own it: the test creates it and
  // must destroy it on the same heap.
  CSpriteCell* cell = CMenuObject::Create<CSpriteCell>(&mainHeap);
  ASSERT_NE(cell, nullptr);
  cell->Show();
  CEquipItem weapon = Weapon(4, 9, {{4, 10}, {46, 0}, {6, 10}});
  S_WEAPON_CARD card;
  card.weapon = &weapon;
  card.emblemOn = true;
  card.cell = cell;
  const S_PANEL_PICTURE picture = DrawCard(card);
  EXPECT_TRUE(HasSpriteAt(picture, 116, 12, 12, 72, 60));
  EXPECT_EQ(cell->corners[0], kPanelOrigin[0]);
  // The corners are x, y pairs, so index 1 is the first corner's y and index 7 the fourth's. The
  // cell is 130.5 - 82.5 = 48 high.
  EXPECT_EQ(cell->corners[1], kPanelOrigin[1] + 82.5f);
  EXPECT_EQ(cell->corners[7], kPanelOrigin[1] + 130.5f);
  // Icons keep their slot's place: the empty slot 1 leaves a gap.
  EXPECT_TRUE(HasSpriteAt(picture, 198 + 4, 168, 66, 216, 114));
  // Slots are 54 apart, so slot 2 lies 2 x 54 = 108 to the right of slot 0 even though slot 1
  // shows nothing.
  EXPECT_TRUE(HasSpriteAt(picture, 198 + 6, 168 + 108, 66, 216 + 108, 114));
  CMenuObject::Destroy(&mainHeap, cell);

  // The detail panel's emblem needs emblem on and emblem off clear.
  S_WEAPON_PANEL panel;
  panel.weapon = &weapon;
  // The case with both flags set shows that emblemOff wins over emblemOn.
  for (const auto& [on, off] : {std::pair{true, false}, {true, true}, {false, false}}) {
    panel.emblemOn = on;
    panel.emblemOff = off;
    EXPECT_EQ(HasSpriteAt(DrawPanel(panel), 116, 630, 24, 750, 120), on && !off) << on << off;
  }
}

TEST_F(WeaponPanelTest, ASelectedCardGlowsWithThePulse) {
  g_BlinkPulse.pulseValue = 0.4f;
  CEquipItem weapon = Weapon(4, 1);
  S_WEAPON_CARD card;
  card.weapon = &weapon;
  // Counts the unselected card's sprites first, since selecting should add exactly two more frames
  // of 9 pieces each.
  const size_t plain = DrawCard(card).sprites.size();
  card.selected = true;
  const S_PANEL_PICTURE picture = DrawCard(card, 200);
  // Frame 119, then frame 120 twice: in the card's alpha, then added on in the pulse's.
  ASSERT_EQ(picture.sprites.size(), plain + 18);
  // With 9 pieces to a frame, sprites 0-8 are frame 119, 9-17 the plain frame 120 and 18-26 the
  // glow. Sprite 27 is the first one after it and shows that normal mode was restored.
  EXPECT_EQ(picture.sprites[9].quad.Colour() >> 24, 200u);
  EXPECT_NE(picture.sprites[9].blendWord, kAdditiveBlendWord);
  const S_PANEL_QUAD& glow = picture.sprites[18];
  EXPECT_EQ(glow.blendWord, kAdditiveBlendWord);
  EXPECT_EQ(glow.quad.Colour() >> 24, 102u);  // trunc(0.4 x 255), not the card's alpha
  EXPECT_NE(picture.sprites[27].blendWord, kAdditiveBlendWord);
  // The pulse is a global shared by all screens, so it is put back to rest; otherwise later tests
  // would start at 0.4.
  g_BlinkPulse = CBlinkPulse{};
}

TEST_F(WeaponPanelTest, EquippedByTheCharaThatUsesTheSlot) {
  SetWeaponRecord(20, 5, 0);
  SetWeaponRecord(21, 60, 0);
  SetWeaponRecord(22, 65, 0);
  LoadTables();
  CRosterData& roster = g_RosterData;
  // A weapon's place in the roster is its class and slot, and a chara's growth record stores just
  // the slot. The record numbers 5, 60 and 65 set above therefore have to match the first index
  // here.
  roster.m_weapons[5][3] = Weapon(20, 1);
  roster.m_weapons[60][2] = Weapon(21, 1);
  roster.m_weapons[65][4] = Weapon(22, 1);
  roster.m_growth[7].m_equippedWeapon = 3;
  roster.m_growth[8].m_equippedWeapon = 2;
  roster.m_growth[9].m_equippedWeapon = 4;
  CCharaLookRecord& look = roster.m_look;
  look.bytes[CCharaLookRecord::kWeaponOwner] = 60;
  look.bytes[CCharaLookRecord::kEquippedWeapon] = 2;
  look.bytes[CCharaLookRecord::kFlags] = 1;
  // Equal in content but at another address: the test for being equipped goes by the roster slot
  // the pointer leads to.
  const CEquipItem copy = roster.m_weapons[5][3];

  EXPECT_TRUE(IsItemEquippedBy(&roster.m_weapons[5][3], 7));
  EXPECT_FALSE(IsItemEquippedBy(&roster.m_weapons[5][3], 8));
  EXPECT_FALSE(IsItemEquippedBy(&copy, 7)) << "not a roster slot";
  EXPECT_FALSE(IsItemEquippedBy(&roster.m_weapons[5][3], 70));
  EXPECT_FALSE(IsItemEquippedBy(nullptr, 7));
  // Classes 59-64 are the custom chara's: no other chara has them equipped.
  EXPECT_FALSE(IsItemEquippedBy(&roster.m_weapons[60][2], 8));
  // Class 65 lies just past the custom chara's range, so the ordinary rule applies again: chara 9
  // uses slot 4.
  EXPECT_TRUE(IsItemEquippedBy(&roster.m_weapons[65][4], 9));

  // Chara 69: the custom record's in-use bit, class and slot.
  EXPECT_TRUE(IsItemEquippedBy(&roster.m_weapons[60][2], 69));
  // The custom chara's class is 60, so a weapon of class 5 does not match.
  EXPECT_FALSE(IsItemEquippedBy(&roster.m_weapons[5][3], 69));
  // Breaks one condition at a time: first the slot, then, with the slot restored, the in-use bit.
  // Each alone is enough to make the answer false.
  look.bytes[CCharaLookRecord::kEquippedWeapon] = 3;
  EXPECT_FALSE(IsItemEquippedBy(&roster.m_weapons[60][2], 69));
  look.bytes[CCharaLookRecord::kEquippedWeapon] = 2;
  look.bytes[CCharaLookRecord::kFlags] = 0;
  EXPECT_FALSE(IsItemEquippedBy(&roster.m_weapons[60][2], 69));
  EXPECT_FALSE(IsItemEquippedBy(&roster.m_weapons[60][2], 70));
}

class GridCursorTest : public talv::testing::UiLogicTest {};

// Five cards make the rows 0-1, 2-3 and 4. A fresh press wraps round: up from 1 goes to 3, the
// last card of its column, and right from 3 goes back to 2. A repeating button stops at the edge,
// card 4 has no neighbour to move to, and an empty grid returns 0.
TEST_F(GridCursorTest, TwoColumnsOfUpToFourRows) {
  struct Case {
    u32 count, cursor, button;
    bool fresh;
    u32 result;
  };
  const Case cases[] = {
      {5, 1, kUiButtonUp, true, 3},      {5, 0, kUiButtonUp, true, 4},     {8, 1, kUiButtonUp, true, 7},
      {5, 0, kUiButtonUp, false, 0},     {5, 3, kUiButtonUp, false, 1},    {5, 4, kUiButtonDown, true, 0},
      {5, 3, kUiButtonDown, true, 1},    {5, 3, kUiButtonDown, false, 3},  {5, 1, kUiButtonDown, false, 3},
      {5, 4, kUiButtonRight, true, 4},   {5, 2, kUiButtonRight, false, 3}, {5, 3, kUiButtonRight, true, 2},
      {5, 3, kUiButtonRight, false, 3},  {5, 3, kUiButtonLeft, false, 2},  {5, 2, kUiButtonLeft, true, 3},
      {5, 4, kUiButtonLeft, true, 4},    {5, 2, kUiButtonLeft, false, 2},  {0, 0, kUiButtonUp, true, 0},
      {5, 2, 0, true, 2},
  };
  for (const Case& c : cases) {
    // Press feeds a new button press and Repeat a held one; this difference alone decides whether
    // the cursor may wrap.
    c.fresh ? input.Press(1, c.button) : input.Repeat(1, c.button);
    EXPECT_EQ(StepGridCursorByPad(1, c.count, c.cursor), c.result)
        << c.count << " items, cursor " << c.cursor << ", button " << std::hex << c.button << (c.fresh ? " pressed" : " repeating");
  }
  // Checked after all the cases, so neither a move nor a wrap may have played a sound.
  EXPECT_TRUE(sound.played.empty());
}

}  // namespace
