// The element and attribute boxes read back from the headless GPU's draws:
// what each draws for present and missing attributes, the description fitted
// to three lines, and the slide of their transition.
#include "game/ui/lists/attribute_info_box.h"

#include <set>
#include <string>

#include "game/ui/lists/camp_panels_test_support.h"

namespace {

using talv::testing::kPartsLayer;
using talv::testing::S_PANEL_PICTURE;
using talv::testing::S_PANEL_QUAD;
using talv::testing::S_PRINTED;

// Owns one box of each type, created on the fixture's heap. Tests point them at `origin` and at
// records on their own stack, so those records must outlive each Render.
class AttributeInfoBoxTest : public talv::testing::CampPanelTest {
 protected:
  void SetUp() override {
    CampPanelTest::SetUp();
    // A fatal failure in the base SetUp only returns from that function, so it has to be checked
    // here before its heap is used.
    if (HasFatalFailure()) return;
    element = CMenuObject::Create<CElementInfoBox>(&mainHeap);
    attribute = CMenuObject::Create<CAttributeInfoBox>(&mainHeap);
    ASSERT_NE(element, nullptr);
    ASSERT_NE(attribute, nullptr);
  }
  void ReleaseParts() override {
    // The boxes go first, while the base fixture they were built on is still in place.
    CMenuObject::Destroy(&mainHeap, element);
    CMenuObject::Destroy(&mainHeap, attribute);
    CampPanelTest::ReleaseParts();
  }
  // Opened to the end of its transition.
  static void OpenFully(CMenuObject* box) {
    box->Open();
    // The limit of 20 steps makes a transition that never finishes fail the assertion below
    // instead of hanging the test.
    for (int i = 0; i < 20 && !box->IsOpen(); ++i) box->Step(1.0f);
    ASSERT_TRUE(box->IsOpen());
  }
  S_PANEL_PICTURE Render(CMenuObject* box) { return Draw([&] { box->Render(kPartsLayer); }); }
  // Takes the rectangle relative to `origin`, with the same numbers as in the drawing code, and
  // accepts a match among several quads of the same sprite.
  bool HasSpriteAt(const S_PANEL_PICTURE& picture, u32 n, f32 left, f32 top, f32 right, f32 bottom) {
    for (const S_PANEL_QUAD& q : FindSprite(picture, n))
      if (HasRect(q, origin[0] + left, origin[1] + top, origin[0] + right, origin[1] + bottom)) return true;
    return false;
  }

  // Not zero, and different in x and y, so a coordinate drawn without the origin or with swapped
  // axes shows up.
  f32 origin[2] = {300, 400};
  CElementInfoBox* element = nullptr;
  CAttributeInfoBox* attribute = nullptr;
};

TEST_F(AttributeInfoBoxTest, AnElementBoxExplainsAnExistingSlot) {
  // Abilities 0 and 2 are set and 1 stays zero, giving one record with both present and missing
  // slots.
  S_SLOT_RECORD record = {};
  record.kind = 3;
  record.abilities[0] = 1;
  record.abilities[2] = 1;
  element->SetContent(origin, &record, 1);
  OpenFully(element);
  // Slot 1 is missing: the frame alone.
  S_PANEL_PICTURE picture = Render(element);
  // The nine quads are the parts of the frame alone.
  EXPECT_EQ(picture.sprites.size(), 9u);
  EXPECT_TRUE(picture.texts.empty());
  element->SetContent(origin, nullptr, 0);
  EXPECT_EQ(Render(element).sprites.size(), 9u) << "no record: the frame alone";

  element->SetContent(origin, &record, 2);
  picture = Render(element);
  // Slot 2 is sprite 209 + 2 = 211 and kind 43 + 2 = 45, hence the texts A45 and D45.
  EXPECT_TRUE(HasSpriteAt(picture, 211, 54, 18, 102, 66));
  ASSERT_EQ(picture.Texts(), (std::vector<std::string>{"A45", "D45"}));
  EXPECT_EQ(picture.texts[0].x, origin[0] + 108);
  EXPECT_EQ(picture.texts[0].y, origin[1] + 24);
  EXPECT_EQ(picture.texts[0].colour, Colour(70));
  EXPECT_EQ(picture.texts[1].x, origin[0] + 60);
  EXPECT_EQ(picture.texts[1].y, origin[1] + 70);
  EXPECT_EQ(picture.texts[1].colour, Colour(51));
  // Frame 63, the icon and three rules of three parts each.
  EXPECT_EQ(picture.sprites.size(), 9u + 1 + 9);
}

TEST_F(AttributeInfoBoxTest, AnAttributeBoxDrawsNothingForAnEmptyRow) {
  // Row 0 holds a real kind, row 1 the "none" value 46 and row 2 a kind beyond it; rows 8 and -1
  // below lie outside the weapon's eight.
  CEquipItem weapon = Weapon(3, 1, {{7, 10}, {46, 0}, {200, 5}});
  OpenFully(attribute);
  for (const i32 row : {1, 2, 8, -1}) {
    attribute->SetContent(origin, &weapon, row);
    EXPECT_TRUE(Render(attribute).quads.empty()) << "not even the frame: row " << row;
  }
  attribute->SetContent(origin, nullptr, 0);
  EXPECT_EQ(Render(attribute).sprites.size(), 9u) << "no weapon: the frame alone";

  attribute->SetContent(origin, &weapon, 0);
  const S_PANEL_PICTURE picture = Render(attribute);
  EXPECT_TRUE(HasSpriteAt(picture, 198 + 7, 54, 18, 102, 66));
  EXPECT_EQ(picture.Texts(), (std::vector<std::string>{"A7", "D7"}));

  // An icon past the common sheet is left out.
  SetAttributeIcon(7, 50);
  LoadTables();
  // 18 is 9 for the frame and 9 for the three rules; the icon, now 198 + 50 = 248, is the only
  // sprite gone.
  EXPECT_EQ(Render(attribute).sprites.size(), 18u);
  // Without an origin the box has nowhere to be.
  attribute->SetContent(nullptr, &weapon, 0);
  EXPECT_TRUE(Render(attribute).quads.empty());
}

TEST_F(AttributeInfoBoxTest, ALongDescriptionShrinksToThreeLines) {
  std::string words;
  // 40 words of nine characters, far more than three lines of width 600 hold at size 24, so the
  // box has to shrink the text.
  for (int i = 0; i < 40; ++i) words += "Abcdefgh ";
  words.pop_back();
  // Entry 7 of list 1 is the description of kind 7; kind 8 keeps its short one and serves as the
  // comparison.
  menuTexts[{1, 7}] = words;
  LoadMenuTexts();
  CEquipItem weapon = Weapon(3, 1, {{7, 10}, {8, 10}});
  OpenFully(attribute);
  attribute->SetContent(origin, &weapon, 1);
  const S_PANEL_PICTURE shortOne = Render(attribute);
  attribute->SetContent(origin, &weapon, 0);
  const S_PANEL_PICTURE longOne = Render(attribute);

  // Collects distinct tops, so a line printed in several pieces counts once, and the set's order
  // puts the top line first.
  std::set<f32> lines;
  for (const S_PRINTED& t : longOne.texts) {
    if (t.text.rfind("Abcdefgh", 0) != 0) continue;
    lines.insert(t.y);
    EXPECT_LT(t.size, 24) << "smaller than the size it starts at";
  }
  EXPECT_EQ(lines.size(), 3u);
  EXPECT_EQ(*lines.begin(), origin[1] + 70);
  // The line height stays 24: each line 24 + 6 below the last.
  EXPECT_EQ(*lines.rbegin(), origin[1] + 70 + 2 * 30);
  // The frame, icon and rules stay where a short description has them.
  ASSERT_EQ(longOne.sprites.size(), shortOne.sprites.size());
  // Compares quads pairwise by draw order, which works because both pictures hold the same parts
  // in the same sequence.
  for (size_t i = 0; i < longOne.sprites.size(); ++i) {
    EXPECT_EQ(longOne.sprites[i].quad.Top(), shortOne.sprites[i].quad.Top()) << i;
    EXPECT_EQ(longOne.sprites[i].quad.Left(), shortOne.sprites[i].quad.Left()) << i;
  }
}

TEST_F(AttributeInfoBoxTest, FrameAndTextsSlideTogether) {
  CEquipItem weapon = Weapon(3, 1, {{7, 10}});
  attribute->SetContent(origin, &weapon, 0);
  attribute->slideKind = CMenuObject::kSlideLeft;
  EXPECT_TRUE(Render(attribute).quads.empty()) << "hidden";
  attribute->Open();
  // Three steps leave the box part way: the assertions below make sure that offset and alpha
  // differ from their resting values, since otherwise the position checks would prove nothing.
  for (int i = 0; i < 3; ++i) attribute->Step(1.0f);
  ASSERT_TRUE(attribute->IsOpening());
  const f32 dx = attribute->GetSlideX(CMenuObject::kSlideLeft), dy = attribute->GetSlideY(CMenuObject::kSlideLeft);
  ASSERT_NE(dx, 0);
  const u32 alpha = attribute->GetAlpha();
  ASSERT_LT(alpha, 255u);
  S_PANEL_PICTURE picture = Render(attribute);
  ASSERT_FALSE(picture.sprites.empty());
  EXPECT_EQ(picture.sprites[0].quad.Left(), origin[0] + dx);
  EXPECT_EQ(picture.sprites[0].quad.Top(), origin[1] + dy);
  // The alpha is the top byte of the packed colour.
  EXPECT_EQ(picture.sprites[0].quad.Colour() >> 24, alpha);
  const S_PRINTED* name = picture.Find("A7");
  ASSERT_NE(name, nullptr);
  // The text offset is added to the same slid position as the frame, so 108 and 24 hold during the
  // slide as well.
  EXPECT_EQ(name->x, origin[0] + 108 + dx);
  EXPECT_EQ(name->y, origin[1] + 24 + dy);
  EXPECT_EQ(name->colour >> 24, alpha);

  // Open: in place; dismissed: closing, then hidden.
  OpenFully(attribute);
  picture = Render(attribute);
  EXPECT_EQ(picture.sprites[0].quad.Left(), origin[0]);
  attribute->Dismiss();
  EXPECT_TRUE(attribute->IsClosing());
  for (int i = 0; i < 20 && !attribute->IsHidden(); ++i) attribute->Step(1.0f);
  EXPECT_TRUE(attribute->IsHidden());
}

}  // namespace
