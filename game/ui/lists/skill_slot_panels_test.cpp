// The skill-slot detail panel and card read back from the headless GPU's
// draws, and the element-slot pad step under scripted pads.
#include "game/ui/lists/skill_slot_panels.h"

#include <algorithm>
#include <array>
#include <string>

#include "game/ui/lists/camp_panels_test_support.h"
#include "game/ui/parts/icon_parts.h"

namespace {

using talv::testing::kPartsLayer;
using talv::testing::S_PANEL_PICTURE;
using talv::testing::S_PANEL_QUAD;
using talv::testing::S_PRINTED;

// A non-zero origin with different x and y makes a draw that ignores the origin, or swaps its
// axes, miss the expected rectangles.
constexpr f32 kOrigin[2] = {200, 100};

// The record is zeroed before the named fields are filled, so whatever the arguments leave out is
// the same in each test.
S_SLOT_RECORD Slot(u8 kind, std::array<u8, 3> stats, std::array<u8, 3> elements) {
  S_SLOT_RECORD r = {};
  r.kind = kind;
  std::copy(stats.begin(), stats.end(), r.values);
  std::copy(elements.begin(), elements.end(), r.abilities);
  return r;
}

class SkillSlotPanelTest : public talv::testing::CampPanelTest {
 protected:
  S_PANEL_PICTURE DrawPanel(const S_SLOT_PANEL& panel, u32 layer = kPartsLayer) {
    return Draw([&] { DrawSkillSlotDetailPanel(kOrigin, layer, 255, panel); });
  }
  bool HasSpriteAt(const S_PANEL_PICTURE& picture, u32 n, f32 left, f32 top, f32 right, f32 bottom) {
    // Rectangles are given relative to the panel and shifted by kOrigin here. One matching draw of
    // the sprite is enough, so a false result means that none of its draws sits at that place.
    for (const S_PANEL_QUAD& q : FindSprite(picture, n))
      if (HasRect(q, kOrigin[0] + left, kOrigin[1] + top, kOrigin[0] + right, kOrigin[1] + bottom)) return true;
    return false;
  }
  // The record as the roster hands it out.
  const S_SLOT_RECORD* RosterSlot(u32 n, const S_SLOT_RECORD& record) {
    // The record has to live in the roster's own array, because the emblem test compares addresses
    // and a local copy would never match.
    g_RosterData.m_slots[n] = record;
    return g_RosterData.GetSkillSlotRecord(n, false);
  }
};

TEST_F(SkillSlotPanelTest, EmptyRecordsShowTheFrameAndTheEmptyText) {
  f32 width = 0, height = 0;
  // The printer gets the same size of 36 that the panel uses, so the width measured here is the
  // one the panel centres with. The style is reset afterwards to leave the draws below unaffected.
  g_TextPrinter.size = 36;
  g_TextPrinter.lineHeight = 36;
  g_TextPrinter.MeasureWidth("M408", &width, &height, 1);
  g_TextPrinter.ResetStyle();
  // 26 is the first kind that counts as empty, 27 lies just past it and 255 is the largest a byte
  // can hold.
  for (const u8 kind : {26, 27, 255}) {
    const S_SLOT_RECORD record = Slot(kind, {1, 2, 3}, {1, 1, 1});
    for (const S_SLOT_RECORD* r : {&record, static_cast<const S_SLOT_RECORD*>(nullptr)}) {
      S_SLOT_PANEL panel;
      panel.record = r;
      // The price is switched on to show that an empty record suppresses it: the sprite count
      // below would rise if the coin or bar were drawn.
      panel.priceOn = true;
      const S_PANEL_PICTURE picture = DrawPanel(panel);
      EXPECT_EQ(picture.sprites.size(), 9u) << "frame 62 alone, kind " << u32{kind};
      ASSERT_EQ(picture.Texts(), std::vector<std::string>{"M408"});
      EXPECT_EQ(picture.texts[0].colour, Colour(65));
      EXPECT_NEAR(picture.texts[0].x, kOrigin[0] + (744 - width) / 2, 1e-3);
      EXPECT_NEAR(picture.texts[0].y, kOrigin[1] + (480 - height) / 2, 1e-3);
    }
  }
}

TEST_F(SkillSlotPanelTest, VariantsFromThreeDrawNothing) {
  const S_SLOT_RECORD record = Slot(3, {1, 2, 3}, {1, 0, 0});
  S_SLOT_PANEL panel;
  panel.record = &record;
  // The valid variants are drawn first, so the empty pictures expected further down cannot come
  // from a record or setup that draws nothing anyway.
  for (u32 variant : {0u, 1u, 2u}) {
    panel.variant = variant;
    EXPECT_FALSE(DrawPanel(panel).quads.empty()) << variant;
  }
  for (u32 variant : {3u, 4u, 100u}) {
    panel.variant = variant;
    EXPECT_TRUE(DrawPanel(panel).quads.empty()) << variant;
    // For a valid variant a null record still gives the frame and the empty text, so an empty
    // picture here proves that the variant is checked before the record.
    panel.record = nullptr;
    EXPECT_TRUE(DrawPanel(panel).quads.empty()) << "not even the frame: " << variant;
    panel.record = &record;
  }
}

TEST_F(SkillSlotPanelTest, StatsShowTheirColours) {
  const S_SLOT_RECORD record = Slot(3, {50, 20, 7}, {0, 0, 0});
  // The three stats cover one case each: 50 against 10 differs at the maximum, 20 against 21
  // differs below it, and 7 against 7 is equal.
  const S_SLOT_RECORD comparison = Slot(3, {10, 21, 7}, {0, 0, 0});
  struct Case {
    const S_SLOT_RECORD* comparison;
    u32 colours[3];
  };
  // 50 stays 128 although the comparison differs.
  const Case cases[] = {{nullptr, {128, 51, 51}}, {&comparison, {128, 130, 51}}};

  for (const Case& c : cases) {
    S_SLOT_PANEL panel;
    panel.record = &record;
    panel.comparison = c.comparison;
    const S_PANEL_PICTURE picture = DrawPanel(panel);
    // The values are distinct, so finding a text by its content also tells which stat row it
    // belongs to.
    const char* values[3] = {"50", "20", "7"};
    for (u32 i = 0; i < 3; ++i) {
      const S_PRINTED* value = picture.Find(values[i]);
      ASSERT_NE(value, nullptr) << values[i];
      EXPECT_EQ(value->colour, Colour(c.colours[i])) << values[i];
      EXPECT_EQ(value->y, kOrigin[1] + 198 + 60 * i);
      const S_PRINTED* label = picture.Find("M" + std::to_string(118 + i));
      ASSERT_NE(label, nullptr);
      EXPECT_EQ(label->colour, Colour(72));
      EXPECT_EQ(label->y, kOrigin[1] + 204 + 60 * i);
      // Centred in 96-156, shrunk while wider than 75.
      EXPECT_NEAR((label->x + label->right) / 2, kOrigin[0] + 126, 1e-3);
      EXPECT_LE(label->right - label->x, 75 + 1e-3);
      EXPECT_LT(label->size, 30) << "\"M118\" is wider than 75 at 30";
    }
    // The padding space moves the lone digit to the right of 228, where a two-digit value would
    // begin.
    EXPECT_GT(picture.Find("7")->x, kOrigin[0] + 228) << "\"%2d\"";
    const S_PRINTED* name = picture.Find("M143");
    ASSERT_NE(name, nullptr);
    EXPECT_EQ(name->x, kOrigin[0] + 216);
    EXPECT_EQ(name->colour, Colour(67));
  }
}

TEST_F(SkillSlotPanelTest, ElementSlotsTakeTheNextFreeRow) {
  // Only slot 2 is present, so its sprite, 211, must appear on the first row, and 209 and 210 must
  // not appear at all.
  const S_SLOT_RECORD record = Slot(3, {1, 2, 3}, {0, 0, 1});
  S_SLOT_PANEL panel;
  panel.record = &record;
  S_PANEL_PICTURE picture = DrawPanel(panel);
  EXPECT_TRUE(HasSpriteAt(picture, 211, 396 + 24, 180 + 12, 396 + 72, 180 + 60));
  EXPECT_TRUE(FindSprite(picture, 209).empty());
  EXPECT_TRUE(FindSprite(picture, 210).empty());
  const S_PRINTED* name = picture.Find("A45");
  ASSERT_NE(name, nullptr);
  EXPECT_EQ(name->x, kOrigin[0] + 396 + 78);
  EXPECT_EQ(name->y, kOrigin[1] + 180 + 18);
  EXPECT_EQ(name->colour, Colour(51));
  // On layer 12 whatever the panel's: after the panel's layer 6, before its layer 13.
  EXPECT_EQ(picture.texts.back().text, "A45");
  EXPECT_EQ(DrawPanel(panel, 13).texts.front().text, "A45");

  // Two slots: rows 0 and 1; a slot the comparison lacks in colour 130.
  const S_SLOT_RECORD two = Slot(3, {1, 2, 3}, {1, 0, 1});
  // The comparison has slot 0 but not slot 2, so only the second row's name changes colour.
  const S_SLOT_RECORD comparison = Slot(3, {1, 2, 3}, {1, 0, 0});
  panel.record = &two;
  panel.comparison = &comparison;
  picture = DrawPanel(panel);
  EXPECT_TRUE(HasSpriteAt(picture, 209, 396 + 24, 180 + 12, 396 + 72, 180 + 60));
  // The second row is 60 below the first. Had the row followed the slot number, this sprite would
  // sit at 300 + 12 instead.
  EXPECT_TRUE(HasSpriteAt(picture, 211, 396 + 24, 240 + 12, 396 + 72, 240 + 60));
  EXPECT_EQ(picture.Find("A43")->colour, Colour(51));
  EXPECT_EQ(picture.Find("A45")->colour, Colour(130));
}

TEST_F(SkillSlotPanelTest, ThePriceShowsWhatTheMoneyAffords) {
  // The price is set before the tables are loaded, so that the panel's descriptor lookup yields
  // 150.
  SetSlotPrice(3, 150);
  LoadTables();
  const S_SLOT_RECORD record = Slot(3, {1, 2, 3}, {0, 0, 0});
  S_SLOT_PANEL panel;
  panel.record = &record;
  // 149 and 150 sit on either side of the limit, and 999999 shows that a large surplus keeps the
  // same colour as an exact match.
  for (const auto& [money, colour] : {std::pair{100u, 3u}, {149u, 3u}, {150u, 158u}, {999999u, 158u}}) {
    g_RosterData.m_money = money;
    for (const bool on : {false, true}) {
      panel.priceOn = on;
      const S_PANEL_PICTURE picture = DrawPanel(panel);
      const S_PRINTED* price = picture.Find("150");
      // Presence is checked against the switch before the skip below, so a price missing while
      // switched on still fails the test.
      EXPECT_EQ(price != nullptr, on);
      EXPECT_EQ(HasSpriteAt(picture, 75, 408, 113, 474, 171), on);
      if (!price) continue;
      EXPECT_EQ(price->colour, Colour(colour)) << money;
      EXPECT_EQ(price->y, kOrigin[1] + 125);
      // A left-aligned price would start at 690 itself; three digits ending there must start more
      // than 36 to its left.
      EXPECT_LT(price->x, kOrigin[0] + 690 - 36) << "right-aligned at 690";
    }
  }
}

TEST_F(SkillSlotPanelTest, TheEquippedEmblemFollowsTheOwnerOrAnyChara) {
  const S_SLOT_RECORD* record = RosterSlot(4, Slot(3, {1, 2, 3}, {0, 0, 0}));
  // Slot 5 gets a different record, giving the owner something valid to select that is not the
  // panel's record.
  RosterSlot(5, Slot(2, {1, 2, 3}, {0, 0, 0}));
  // Without an owner any chara's selection counts, so all of them are cleared first; a leftover
  // selection of slot 4 would light the emblem by itself.
  for (CCharaGrowth& g : g_RosterData.m_growth) g.m_selectedSlot = kEmptySlot;
  CCharaGrowth& owner = g_RosterData.m_growth[2];
  // This makes chara 6 the second player, which is why secondSlot is written to m_growth[6] below.
  battle.persons[1] = 6;
  struct Case {
    const char* name;
    bool withOwner;
    u8 ownerSlot, secondSlot, otherSlot;
    u32 variant;
    bool emblemOff, shown;
  };
  // Slot 4 holds the panel's record. In the second case another chara selects it, but the panel
  // names an owner, so that selection must not count; without an owner the same selection shows
  // the emblem.
  const Case cases[] = {
      {"owner's slot", true, 4, 255, 255, 0, false, true},
      {"owner's other slot", true, 5, 255, 4, 0, false, false},
      {"a fixed kind", true, 24, 255, 255, 0, false, false},
      {"second player, variant 2", true, 5, 4, 255, 2, false, true},
      {"second player, variant 1", true, 5, 4, 255, 1, false, false},
      {"any chara without an owner", false, 255, 255, 4, 0, false, true},
      {"nobody without an owner", false, 5, 255, 255, 0, false, false},
      {"emblem off", true, 4, 255, 255, 0, true, false},
  };
  for (const Case& c : cases) {
    // The three selections are rewritten for each case, so none carries over from the case before.
    owner.m_selectedSlot = c.ownerSlot;
    g_RosterData.m_growth[6].m_selectedSlot = c.secondSlot;
    g_RosterData.m_growth[11].m_selectedSlot = c.otherSlot;
    S_SLOT_PANEL panel;
    panel.record = record;
    panel.owner = c.withOwner ? &owner : nullptr;
    panel.variant = c.variant;
    panel.emblemOff = c.emblemOff;
    EXPECT_EQ(HasSpriteAt(DrawPanel(panel), 116, 630, 24, 750, 120), c.shown) << c.name;
  }
}

TEST_F(SkillSlotPanelTest, PicturesOfPlainAndAddOnKinds) {
  // The image is 16327 + kind, so 15 gives 16342. Kinds 16 and 25 give 0 while their content is
  // absent, and 26 and 200 because they are out of range.
  const std::pair<u32, u32> ids[] = {{0, 16327}, {15, 16342}, {16, 0}, {25, 0}, {26, 0}, {200, 0}};
  for (const auto& [kind, image] : ids) EXPECT_EQ(GetSlotKindImageId(kind), image) << kind;
  // This entry makes kind 17 available, and 16327 + 17 is 16344. Kind 18 stays absent until its
  // own entry is added further down.
  addOns.present.push_back({22, 1});
  EXPECT_EQ(GetSlotKindImageId(17), 16344u);

  // Pictures 16330 and 16345 belong to kinds 3 and 18, the two kinds drawn below.
  const SUiSpriteRecord* plain = LoadPicture(16330);
  const SUiSpriteRecord* addOn = LoadPicture(16345);
  ASSERT_NE(plain, nullptr);
  ASSERT_NE(addOn, nullptr);
  // The panel, and later the card, point at this record, so changing its kind changes what the
  // next draw shows without touching either of them.
  S_SLOT_RECORD record = Slot(3, {1, 2, 3}, {0, 0, 0});
  S_SLOT_PANEL panel;
  panel.record = &record;
  const S_PANEL_PICTURE withPicture = DrawPanel(panel);
  std::vector<S_PANEL_QUAD> q = FindPicture(withPicture, plain);
  ASSERT_EQ(q.size(), 1u);
  EXPECT_TRUE(HasRect(q[0], kOrigin[0] + 42, kOrigin[1] + 36, kOrigin[0] + 198, kOrigin[1] + 180));
  // The quad's alpha is in the top byte of its colour; the panel was drawn with 255.
  EXPECT_EQ(q[0].quad.Colour() >> 24, 255u);

  // Kind 18 is add-on content 2, which is absent: no picture, the frame stays.
  record.kind = 18;
  S_PANEL_PICTURE picture = DrawPanel(panel);
  EXPECT_TRUE(FindPicture(picture, addOn).empty());
  // One sprite fewer than with the picture shows that the picture's frame and everything else were
  // still drawn.
  EXPECT_EQ(picture.sprites.size(), withPicture.sprites.size() - 1) << "the picture alone is left out";
  addOns.present.push_back({22, 2});
  EXPECT_EQ(FindPicture(DrawPanel(panel), addOn).size(), 1u);

  // The card: picture, emblem and cell in their places.
  CSpriteCell* cell = CMenuObject::Create<CSpriteCell>(&mainHeap);
  ASSERT_NE(cell, nullptr);
  cell->Show();
  S_SLOT_CARD card;
  card.record = &record;
  card.emblemOn = true;
  card.cell = cell;
  // An alpha of 128 differs from the panel's 255, so the check below shows that the card passes
  // its own alpha on to the picture.
  picture = Draw([&] { DrawSkillSlotCard(kOrigin, kPartsLayer, 128, card); });
  q = FindPicture(picture, addOn);
  ASSERT_EQ(q.size(), 1u);
  EXPECT_TRUE(HasRect(q[0], kOrigin[0] + 12, kOrigin[1] + 12, kOrigin[0] + 168, kOrigin[1] + 156));
  EXPECT_EQ(q[0].quad.Colour() >> 24, 128u);
  EXPECT_TRUE(HasSpriteAt(picture, 116, 105, 6, 168, 60));
  // corners[0] is the x of the first corner and corners[7] the y of the last, so these two values
  // check the left and bottom edges.
  EXPECT_EQ(cell->corners[0], kOrigin[0] + 18);
  EXPECT_EQ(cell->corners[7], kOrigin[1] + 150);
  // The add-on content is still present here, so only the empty kind can be what removes the
  // picture.
  record.kind = 26;
  EXPECT_TRUE(FindPicture(Draw([&] { DrawSkillSlotCard(kOrigin, kPartsLayer, 128, card); }), addOn).empty());
  // The cell goes back to the heap it was created from, after the last draw that uses it through
  // card.cell.
  CMenuObject::Destroy(&mainHeap, cell);
}

// The step only reads a pad and a record, so these tests draw nothing.
class ElementSlotStepTest : public talv::testing::UiLogicTest {};

TEST_F(ElementSlotStepTest, UpAndDownVisitTheSlotsTheRecordHas) {
  // fresh chooses between a new press and a repeat of the held button; to is the slot the step
  // must return.
  struct Case {
    std::array<u8, 3> slots;
    u32 from, button;
    bool fresh;
    u32 to;
  };
  const Case cases[] = {
      // Only slot 2: down from 0 reaches it held as well as pressed.
      {{0, 0, 1}, 0, kUiButtonDown, true, 2},
      {{0, 0, 1}, 0, kUiButtonDown, false, 2},
      // Slot 0 missing: up from 1 goes round to 2 only on a fresh press.
      {{0, 1, 1}, 1, kUiButtonUp, true, 2},
      {{0, 1, 1}, 1, kUiButtonUp, false, 1},
      {{1, 1, 1}, 1, kUiButtonUp, false, 0},
      {{1, 1, 1}, 2, kUiButtonUp, false, 1},
      {{1, 0, 1}, 2, kUiButtonUp, false, 0},
      {{0, 0, 1}, 2, kUiButtonUp, true, 2},
      {{0, 1, 1}, 0, kUiButtonUp, true, 2},
      {{1, 1, 0}, 0, kUiButtonUp, true, 1},
      {{1, 1, 1}, 0, kUiButtonUp, false, 0},
      {{1, 1, 0}, 0, kUiButtonDown, false, 1},
      {{1, 1, 1}, 1, kUiButtonDown, false, 2},
      {{1, 1, 0}, 1, kUiButtonDown, true, 0},
      {{1, 1, 0}, 1, kUiButtonDown, false, 1},
      {{1, 1, 1}, 2, kUiButtonDown, true, 0},
      {{0, 1, 1}, 2, kUiButtonDown, true, 1},
      {{1, 1, 1}, 2, kUiButtonDown, false, 2},
      {{1, 1, 1}, 5, kUiButtonDown, true, 5},
      // Up is read before down.
      {{1, 1, 1}, 1, kUiButtonUp | kUiButtonDown, true, 0},
  };
  for (const Case& c : cases) {
    const S_SLOT_RECORD record = Slot(3, {0, 0, 0}, c.slots);
    // The same button goes in either as a press or as a repeat, which is the only difference
    // between paired cases such as slot 1 going up to 2 or staying.
    c.fresh ? input.Press(0, c.button) : input.Repeat(0, c.button);
    EXPECT_EQ(StepElementSlotByPad(0, c.from, record), c.to)
        << u32{c.slots[0]} << u32{c.slots[1]} << u32{c.slots[2]} << " from " << c.from << " button " << std::hex
        << c.button << (c.fresh ? " pressed" : " repeating");
  }
  // Checked once after the loop, so it covers every case: a caller that wants a cursor sound has
  // to play it itself.
  EXPECT_TRUE(sound.played.empty());
}

}  // namespace
