// The skill parts under scripted pads: the detail panel's attribute cursor
// and view, the candidate grid's cells and window, the strip's setters.
#include <string>
#include <vector>

#include "game/data/item_data.h"
#include "game/menu/camp/parts/skill_parts.h"
#include "game/menu/menu_services.h"
#include "game/ui/lists/camp_panels_test_support.h"
#include "game/ui/menu/menu_scroll_bar.h"

namespace skill_parts_test {

// Fixture for the parts tests. Item data is built in the `items` buffer and reaches the parts only
// through LoadItems, so a test sets its skill records first and loads them afterwards. Parts made
// with Make are kept in `objects` until ReleaseParts destroys them.
class SkillPartsTest : public talv::testing::CampPanelTest {
 protected:
  void SetUp() override {
    CampPanelTest::SetUp();
    // A fatal failure in the base SetUp only returns from that function, so it has to be checked
    // here before going on.
    if (HasFatalFailure()) return;
    g_MenuServices = {};
    items.assign(CItemTable::kRandomSetOffset, 0);
    // In the zeroed buffer each kind byte would read as kind 0, a real attribute. Writing 46 into
    // them leaves every skill without attributes until a test adds some.
    for (u32 s = 0; s < skill_parts::kSkillCount; ++s) SetSkillRecord(s, 0, {});
  }
  // The parts are destroyed before the item table and the menu services are reset, and the base's
  // own release comes last.
  void ReleaseParts() override {
    for (CMenuObject* object : objects) CMenuObject::Destroy(&mainHeap, object);
    objects.clear();
    g_ItemTable.Unload();
    g_MenuServices = {};
    CampPanelTest::ReleaseParts();
  }
  // A record is 8 bytes: the type in byte 0 and the four kinds in bytes 2 to 5. Kinds not given
  // become 46, so {0, 17, 5} is stored as 0, 17, 5, 46; a fifth kind would be ignored.
  void SetSkillRecord(u32 skill, u8 type, std::vector<u8> kinds) {
    u8* r = items.data() + CItemTable::kEquipItemOffset + 8 * skill;
    r[0] = type;
    for (u32 i = 0; i < 4; ++i) r[2 + i] = i < kinds.size() ? kinds[i] : 46;
  }
  void LoadItems() {
    // Unloading first lets the table be read again from the changed buffer.
    g_ItemTable.Unload();
    files.Set(7485, items);
    ASSERT_TRUE(g_ItemTable.Load());
  }
  // ASSERT_NE cannot be used in a function that returns a value, so a failed Create comes back as
  // null and the caller must assert on it before using the pointer.
  template <class T>
  T* Make() {
    T* object = T::Create(&mainHeap);
    EXPECT_NE(object, nullptr);
    if (object) objects.push_back(object);
    return object;
  }
  // One call is one input step: the bits arrive either as a fresh press or as a held repeat, and
  // are released afterwards, so two calls with the same button count as two presses.
  void Input(CMenuObject& object, u32 bits, bool press) {
    if (press) {
      input.Press(0, bits);
    } else {
      input.Repeat(0, bits);
    }
    object.UpdateInput(1);
    input.Release();
  }

  std::vector<u8> items;
  std::vector<CMenuObject*> objects;
};

TEST_F(SkillPartsTest, PanelAttributeCursor) {
  SetSkillRecord(7, 0, {0, 17, 5});
  LoadItems();
  CSkillDetailPanel* panel = Make<CSkillDetailPanel>();
  ASSERT_NE(panel, nullptr);
  panel->SetSkill(7, 3);
  ASSERT_EQ(panel->attributeCount, 3u);
  Input(*panel, CSkillDetailPanel::kPadButtonAttributes, true);
  EXPECT_EQ(panel->cursorActive, 1u);
  EXPECT_EQ(panel->noteShown, 1u);
  EXPECT_EQ(sound.Take(), std::vector<u32>{kSeDecide});
  struct Case {
    u32 from, bits;
    bool press;
    u32 to;
  };
  // Three attributes fill two columns as 0 1 over 2, and index 3 is empty. Down from 1 would reach
  // 3, so it lands on 2.
  const Case cases[] = {
      {1, kUiButtonDown, true, 2},    // 3 is past the count
      {0, kUiButtonUp, true, 2},      // a press wraps to the bottom row
      {2, kUiButtonUp, false, 0},     // a repeat moves up while it can
      {0, kUiButtonUp, false, 0},     // and stops at the top
      {1, kUiButtonRight, false, 1},  // right repeating at column 1 stays
      {1, kUiButtonRight, true, 0},   // right pressed wraps
      {0, kUiButtonLeft, true, 1},
  };
  for (const Case& c : cases) {
    // The start is set directly, so no case depends on where the one before it ended.
    panel->selected = c.from;
    Input(*panel, c.bits, c.press);
    EXPECT_EQ(panel->selected, c.to) << "from " << c.from << " bits " << c.bits << " press " << c.press;
    // The cursor sound is expected only when the selection changed; a held direction stopped at an
    // edge stays silent.
    EXPECT_EQ(sound.Take(), c.from == c.to ? std::vector<u32>{} : std::vector<u32>{kSeCursor});
  }
  Input(*panel, CSkillDetailPanel::kPadButtonAttributes, true);
  EXPECT_EQ(panel->cursorActive, 0u);
  EXPECT_EQ(panel->noteShown, 0u);
  EXPECT_EQ(sound.Take(), std::vector<u32>{kSeCancel});
  // The sound of opening the view is not taken here, so the check after the cancel sees both
  // sounds in order.
  Input(*panel, CSkillDetailPanel::kPadButtonAttributes, true);
  Input(*panel, kUiButtonCancel, true);
  EXPECT_EQ(panel->cursorActive, 0u);
  EXPECT_EQ(sound.Take(), (std::vector<u32>{kSeDecide, kSeCancel}));
  // Cancel without the view does nothing.
  Input(*panel, kUiButtonCancel, true);
  EXPECT_TRUE(sound.Take().empty());
}

// Skill 7 carries kind 5, so its name comes from main text list 16, entry 7, and its note from
// menu text list 1, entry 5. The name must shrink below size 36 to fit 288 units, with 1 allowed
// for rounding.
TEST_F(SkillPartsTest, LongNamesAndNotesShrink) {
  SetSkillRecord(7, 0, {5});
  LoadItems();
  std::string note;
  for (u32 i = 0; i < 40; ++i) note += "word ";
  menuTexts[{1, 5}] = note;
  LoadMenuTexts();
  mainTexts[{16, 7}] = "LONGSKILLNAMELONGSKILLNAME";
  mainTexts[{16, 8}] = "S";
  LoadTables();
  CSkillDetailPanel* panel = Make<CSkillDetailPanel>();
  ASSERT_NE(panel, nullptr);
  panel->SetSkill(7, 1);
  panel->Show();
  Input(*panel, CSkillDetailPanel::kPadButtonAttributes, true);
  ASSERT_EQ(panel->noteShown, 1u);
  const talv::testing::S_PANEL_PICTURE picture = Draw([&] { panel->Draw(talv::testing::kPartsLayer); });
  const talv::testing::S_PRINTED* name = picture.Find("LONGSKILLNAMELONGSKILLNAME");
  ASSERT_NE(name, nullptr);
  EXPECT_LT(name->size, 36.0f);
  EXPECT_LE(name->right - name->x, 288.0f + 1.0f);
  std::vector<const talv::testing::S_PRINTED*> lines;
  // The note consists of one repeated word, so every wrapped line of it starts with that word and
  // can be told from the other texts.
  for (const auto& t : picture.texts)
    if (t.text.rfind("word", 0) == 0) lines.push_back(&t);
  ASSERT_FALSE(lines.empty());
  EXPECT_LE(lines.size(), 3u);
  EXPECT_LT(lines[0]->size, 24.0f);

  // Drawing a short name on the same panel shows that the reduced size is not carried over to the
  // next skill.
  panel->SetSkill(8, 1);
  const talv::testing::S_PANEL_PICTURE shortName = Draw([&] { panel->Draw(talv::testing::kPartsLayer); });
  ASSERT_NE(shortName.Find("S"), nullptr);
  EXPECT_EQ(shortName.Find("S")->size, 36.0f);
}

TEST_F(SkillPartsTest, PanelWithoutAttributesRefusesTheViewAndKindsPastTheTableAreEmpty) {
  SetSkillRecord(3, 0, {46, 200, 255});
  LoadItems();
  CSkillDetailPanel* panel = Make<CSkillDetailPanel>();
  ASSERT_NE(panel, nullptr);
  panel->SetSkill(3, 1);
  EXPECT_EQ(panel->attributeCount, 0u);
  Input(*panel, CSkillDetailPanel::kPadButtonAttributes, true);
  EXPECT_EQ(panel->cursorActive, 0u);
  EXPECT_EQ(sound.Take(), std::vector<u32>{kSeRefuse});
  // The stored byte is 200, which reads as 46 like any kind past the table; skill 60 has no record
  // and gives 46 too.
  EXPECT_EQ(skill_parts::AttributeKind(3, 1), 46u);
  EXPECT_EQ(skill_parts::AttributeKind(60, 0), 46u);
}

TEST_F(SkillPartsTest, SetSkillHidesForNoSkillAndReadsTheRosterLevel) {
  LoadItems();
  g_RosterData.m_equipItems[9].level = 12;
  g_RosterData.m_equipItems[10].level = 0xFE;  // -2 from a save
  CSkillDetailPanel* panel = Make<CSkillDetailPanel>();
  ASSERT_NE(panel, nullptr);
  panel->SetSkill(9, -1);
  EXPECT_EQ(panel->visible, 1u);
  EXPECT_EQ(panel->level, 12);
  // An id above 49 only hides the panel: skill 9 and level 12 stay, and the level 4 passed with it
  // is dropped.
  panel->SetSkill(60, 4);
  EXPECT_EQ(panel->visible, 0u);
  EXPECT_EQ(panel->skill, 9u);
  EXPECT_EQ(panel->level, 12);
  panel->SetSkill(9, 5);
  EXPECT_EQ(panel->level, 5);
  panel->SetSkill(10, -1);
  EXPECT_EQ(panel->level, -2);
  // A negative level draws without a fault.
  (void)Draw([&] { panel->Draw(talv::testing::kPartsLayer); });
}

// The colours are compared by address, not by value. This works because the inline constants have
// one address in the whole program. Levels 19 and 20 are the two sides of the limit, and skill 4
// gets colour B at level 1 through its type.
TEST_F(SkillPartsTest, BadgeColours) {
  SetSkillRecord(4, 4, {});
  LoadItems();
  EXPECT_EQ(skill_parts::BadgeColour(1, 19), skill_parts::kBadgeColourA);
  EXPECT_EQ(skill_parts::BadgeColour(1, 20), skill_parts::kBadgeColourB);
  EXPECT_EQ(skill_parts::BadgeColour(4, 1), skill_parts::kBadgeColourB);
  EXPECT_EQ(skill_parts::BadgeColour(70, 1), skill_parts::kBadgeColourA);
}

// The setters ignore a value out of range instead of clamping it: a count of 6 leaves 1, not 5,
// and slot index 5 is one past the last value.
TEST_F(SkillPartsTest, StripSettersKeepTheirRanges) {
  CSkillSlotStrip* strip = Make<CSkillSlotStrip>();
  ASSERT_NE(strip, nullptr);
  EXPECT_EQ(strip->count, 1u);
  strip->SetSlotValue(5, 3);
  strip->SetSlotValue(4, 3);
  EXPECT_EQ(strip->values[4], 3u);
  strip->SetSelected(7);
  EXPECT_EQ(strip->selected, 0u);
  strip->SetCount(0);
  strip->SetCount(6);
  EXPECT_EQ(strip->count, 1u);
  strip->SetCount(5);
  EXPECT_EQ(strip->count, 5u);
  strip->SetSlotValue(0, 255);  // an empty growth byte draws an empty frame
  strip->SetMode(CSkillSlotStrip::kPulsing);
  (void)Draw([&] { strip->Draw(talv::testing::kPartsLayer); });
  strip->Reset();
  for (u32 v : strip->values) EXPECT_EQ(v, skill_parts::kNoSkill);
}

TEST_F(SkillPartsTest, GridRowsCellsAndWindow) {
  LoadItems();
  // Learns skills 0, 4, 8 up to 40: eleven entries, in rows of 5, 5 and 1.
  for (u32 s = 0; s < 11; ++s) g_RosterData.m_equipItems[s * 4].flags = 1;
  CSkillCandidateGrid* grid = Make<CSkillCandidateGrid>();
  ASSERT_NE(grid, nullptr);
  grid->Fill(0);
  EXPECT_EQ(grid->itemCount, 11u);
  EXPECT_EQ(grid->count, 3u);
  EXPECT_EQ(grid->ids[10], 40u);
  grid->active = 1;
  // Row 1, column 3 is index 8. The row below holds only index 10, so moving down drops the column
  // to 0 and selects skill 40.
  grid->cursor = 1, grid->column = 3;
  Input(*grid, kUiButtonDown, true);
  EXPECT_EQ(grid->cursor, 2u);
  EXPECT_EQ(grid->column, 0u);
  EXPECT_EQ(grid->SelectedSkill(), 40u);

  // 29 skills: 6 rows; index 10 is row 2, shown from top row 0; index 28 moves the window.
  for (u32 s = 0; s < 25; ++s) g_RosterData.m_equipItems[s].flags = 1;
  // Skills 28, 32, 36 and 40 are still learned from the first loop, which with 0 to 24 makes 29.
  grid->Fill(0);
  EXPECT_EQ(grid->count, 6u);
  grid->SelectIndex(10);
  EXPECT_EQ(grid->cursor, 2u);
  EXPECT_EQ(grid->topRow, 0u);
  // 28 is row 5, column 3. With four rows visible, the top row must be at least 2 to show it.
  grid->SelectIndex(28);
  EXPECT_EQ(grid->cursor, 5u);
  EXPECT_EQ(grid->column, 3u);
  EXPECT_EQ(grid->topRow, 2u);
  grid->SelectIndex(0);
  EXPECT_EQ(grid->topRow, 0u);
  // An index at or past the count is ignored, so the cursor stays where SelectIndex(0) put it.
  grid->SelectIndex(99);
  EXPECT_EQ(grid->cursor, 0u);
  grid->inUse[1] = 1;
  (void)Draw([&] { grid->Draw(talv::testing::kPartsLayer); });
}

TEST_F(SkillPartsTest, EmptyGridTakesNoInput) {
  LoadItems();
  CSkillCandidateGrid* grid = Make<CSkillCandidateGrid>();
  ASSERT_NE(grid, nullptr);
  grid->Fill(0);
  // The grid is made active so that the ignored input is due to its being empty. Index 0 is not
  // below a count of 0, hence no skill is selected.
  grid->active = 1;
  Input(*grid, kUiButtonDown, true);
  Input(*grid, kUiButtonRight, true);
  EXPECT_EQ(grid->SelectedIndex(), 0u);
  EXPECT_EQ(grid->SelectedSkill(), skill_parts::kNoSkill);
  EXPECT_TRUE(sound.Take().empty());
}

}  // namespace skill_parts_test
