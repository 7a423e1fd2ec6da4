// The script player's overlays: the name plates' slide and their guard
// against a missing person, and the person pins' arrows with their mirroring;
// the war-map pages the 2-D script player draws them through.
#include "game/menu/battleentry/script_overlays.h"

#include <gtest/gtest.h>

#include "game/menu/battleentry/war_map_pages.h"
#include "game/menu/menu_test_support.h"

namespace test::script_overlays_tests {

using talv::testing::S_CAPTURED_QUAD;
using talv::testing::ShowsSprite;

constexpr u32 kSheet = CScriptNamePlates::kSheet;
constexpr u32 kLayer = 7;

// Puts a generated sprite sheet into the HUD group and loads the game data. Portraits exist only
// in tests that call LoadPictures, so the others can count quads without them.
class ScriptOverlaysTest : public talv::testing::MenuPartsTest {
 protected:
  void SetUp() override {
    MenuPartsTest::SetUp();
    // A fatal assertion in the base set-up leaves that function but not this one, so the failure
    // has to be checked here.
    if (HasFatalFailure()) return;
    // The file must be in place before the group's Load and Poll below ask for it.
    files.Set(kSheet, talv::fixtures::WriteSheetFile(4, true));
    S_UI_GROUP_FILE f{};
    f.fileId = kSheet;
    // Enough for the sprites the overlays use, numbers 15 to 19.
    f.spriteCount = 40;
    f.compressed = 1;
    ASSERT_TRUE(g_UiResourceGroups[CScriptNamePlates::kSpriteGroup].Load(&f, 1, nullptr));
    ASSERT_TRUE(g_UiResourceGroups[CScriptNamePlates::kSpriteGroup].Poll());
    LoadGameData();
  }
  void ReleaseMenuObjects() override {
    // Only tests that called MakePlates have plates. They go before the sheet they draw from is
    // unloaded.
    if (plates) plates->Term(nullptr);
    plates.reset();
    g_UiResourceGroups[CScriptNamePlates::kSpriteGroup].Unload();
  }

  // The fixture's persons all name appearance 0, whose portrait field is 0.
  void LoadPictures(std::initializer_list<u32> ids) {
    // The set is sized to exactly the pictures requested.
    ASSERT_TRUE(g_ImageBank.Set(1).Init(&mainHeap, static_cast<u32>(ids.size())));
    for (u32 id : ids) {
      files.Set(id, talv::fixtures::WriteSheetFile(1, true));
      ASSERT_TRUE(g_ImageBank.Set(1).Request(id, false));
      ASSERT_NE(g_ImageBank.GetSprite(id), nullptr);
    }
  }

  // The fixture keeps ownership, so that ReleaseMenuObjects can end the plates. EXPECT is used
  // because a fatal ASSERT cannot stand in a function that returns a value.
  CScriptNamePlates& MakePlates() {
    plates = std::make_unique<CScriptNamePlates>();
    EXPECT_TRUE(plates->Init(nullptr));
    return *plates;
  }
  std::vector<S_CAPTURED_QUAD> Render(CMenuObject& object) {
    return Drawn([&] { object.Render(kLayer); });
  }
  // Keeps just the quads of one sheet sprite, so name glyphs and portraits do not disturb the
  // counts.
  static std::vector<S_CAPTURED_QUAD> Sprites(const std::vector<S_CAPTURED_QUAD>& quads, u32 n) {
    return talv::testing::SpritesOf(quads, n, kSheet);
  }

  std::unique_ptr<CScriptNamePlates> plates;
};

TEST_F(ScriptOverlaysTest, PlatesWithAMissingPersonDrawNothingEvenWhenOpen) {
  CScriptNamePlates& p = MakePlates();
  p.Open();
  // More than the 30 steps the slide-in takes, so an empty picture cannot be blamed on the
  // animation.
  for (u32 i = 0; i < 40; ++i) (void)p.Step(1.0f);
  ASSERT_TRUE(p.IsOpen());
  for (const auto& persons : {std::pair{-1, 3}, std::pair{3, -1}, std::pair{-1, -1}}) {
    p.SetPersons(persons.first, 1, persons.second, 2);
    EXPECT_TRUE(Render(p).empty()) << persons.first << " " << persons.second;
  }
  // The counter-check: with both persons present the same open plates do draw.
  p.SetPersons(3, 1, 4, 2);
  EXPECT_EQ(Sprites(Render(p), CScriptNamePlates::kPlateSprite).size(), 1u);
}

TEST_F(ScriptOverlaysTest, PlatesSlideInAndOutOverHalfASecond) {
  CScriptNamePlates& p = MakePlates();
  p.SetPersons(3, 1, 4, 2);
  p.Open();
  // 15 frames: p = 0.5, x offset 300 x (1 - p), alpha p x 255.
  for (u32 i = 0; i < 15; ++i) (void)p.Step(1.0f);
  EXPECT_TRUE(p.IsOpening());
  std::vector<S_CAPTURED_QUAD> plate = Sprites(Render(p), CScriptNamePlates::kPlateSprite);
  ASSERT_EQ(plate.size(), 1u);
  EXPECT_NEAR(plate[0].Left(), 1278.0f + 150.0f, 0.01f);
  EXPECT_NEAR(plate[0].Top(), 246.0f + 12.0f, 0.01f);
  // Alpha is the top byte of the colour. Half of 255 is 127.5, which the conversion cuts to 127,
  // hence the tolerance.
  EXPECT_NEAR(static_cast<f32>(plate[0].Colour() >> 24), 127.5f, 1.0f);

  // With the 15 steps before, 31 in all, one past the end of the slide.
  for (u32 i = 0; i < 16; ++i) (void)p.Step(1.0f);
  EXPECT_TRUE(p.IsOpen());
  plate = Sprites(Render(p), CScriptNamePlates::kPlateSprite);
  ASSERT_EQ(plate.size(), 1u);
  EXPECT_FLOAT_EQ(plate[0].Left(), 1278.0f);
  EXPECT_EQ(plate[0].Colour() >> 24, 255u);

  p.Close();
  for (u32 i = 0; i < 6; ++i) (void)p.Step(1.0f);  // p = 0.2: offset 60, alpha 0.8
  ASSERT_TRUE(p.IsClosing());
  plate = Sprites(Render(p), CScriptNamePlates::kPlateSprite);
  ASSERT_EQ(plate.size(), 1u);
  EXPECT_NEAR(plate[0].Left(), 1278.0f + 60.0f, 0.01f);
  // 0.8 x 255 = 204.
  EXPECT_NEAR(static_cast<f32>(plate[0].Colour() >> 24), 204.0f, 1.0f);
  // Closing again changes nothing; the plates hide once the slide-out ends.
  const f32 left = p.GetItemTimer(CScriptNamePlates::kSlideOut);
  p.Close();
  EXPECT_FLOAT_EQ(p.GetItemTimer(CScriptNamePlates::kSlideOut), left);
  // Six of the 30 steps are used up, so about 24 remain; the bound keeps a slide that never ends
  // from hanging the test.
  for (u32 i = 0; i < 30 && !p.IsHidden(); ++i) (void)p.Step(1.0f);
  EXPECT_TRUE(p.IsHidden());
  EXPECT_FALSE(p.IsItemRunning(CScriptNamePlates::kSlideOut));
  p.Close();
  EXPECT_TRUE(p.IsHidden()) << "closing hidden plates does nothing";
}

TEST_F(ScriptOverlaysTest, PortraitsOfPersonsOutsideTheTablesAreNotDrawn) {
  // The persons' portrait field is 0, so each class looks for exactly its base picture.
  LoadPictures({CScriptNamePlates::kPortraitBase, CScriptPersonPin::kPortraitBase});
  const SUiSpriteRecord* plate = g_ImageBank.GetSprite(CScriptNamePlates::kPortraitBase);
  const SUiSpriteRecord* pin = g_ImageBank.GetSprite(CScriptPersonPin::kPortraitBase);
  EXPECT_EQ(CScriptNamePlates::GetPortrait(3), plate);
  EXPECT_EQ(CScriptPersonPin::GetPortrait(3), pin);
  // As a signed number ~0u is -1, which takes the plates' early exit; the other two stay positive
  // and must fail in the table lookup.
  for (u32 person : {1934u, 70000u, ~0u}) {
    EXPECT_EQ(CScriptNamePlates::GetPortrait(static_cast<i32>(person)), nullptr) << person;
    EXPECT_EQ(CScriptPersonPin::GetPortrait(person), nullptr) << person;
  }

  // Portrait A's square at (120, 0), B's at (384, 0) of the panel.
  CScriptNamePlates& p = MakePlates();
  // Person 1934 has no portrait but is not -1, so the panel still draws with one portrait instead
  // of vanishing.
  p.SetPersons(3, 1, 1934, 2);
  // Show skips the slide, so the positions below are the resting ones.
  p.Show();
  const std::vector<S_CAPTURED_QUAD> quads = Render(p);
  u32 portraits = 0;
  // Portraits are recognised by their size, which the 624 x 108 plate does not share.
  for (const S_CAPTURED_QUAD& q : quads)
    if (q.Width() == 144.0f && q.Height() == 144.0f) {
      ++portraits;
      EXPECT_FLOAT_EQ(q.Left(), 1278.0f + 120.0f);
      EXPECT_FLOAT_EQ(q.Top(), 246.0f);
    }
  EXPECT_EQ(portraits, 1u);
}

TEST_F(ScriptOverlaysTest, PinArrowsByDirectionWithTheirMirroring) {
  CScriptPersonPin pin;
  EXPECT_EQ(pin.direction, CScriptPersonPin::kNoArrow);
  EXPECT_EQ(pin.slideKind, 3u);
  pin.SetPin(500.0f, 400.0f, 3, 8);
  // Half the 96 frame is taken off the centre: 500 - 48 = 452 and 400 - 48 = 352.
  EXPECT_FLOAT_EQ(pin.x, 452.0f);
  EXPECT_FLOAT_EQ(pin.y, 352.0f);
  pin.Show();

  std::vector<S_CAPTURED_QUAD> quads = Render(pin);
  ASSERT_EQ(Sprites(quads, CScriptPersonPin::kFrameSprite).size(), 1u);
  EXPECT_EQ(quads.size(), 1u) << "direction 8: the frame alone (no portrait loaded)";
  EXPECT_FLOAT_EQ(quads[0].Left(), 452.0f);
  EXPECT_FLOAT_EQ(quads[0].Bottom(), 352.0f + 96.0f);

  // The arrow table is written out again rather than read from kArrows, so a changed entry there
  // fails the test.
  struct Case {
    u32 direction;
    f32 x, y, w, h;
    u32 sprite;
    bool mirrorX, mirrorY;
  } const cases[] = {
      {0, 78, 30, 48, 36, 17, false, false}, {1, -30, 30, 48, 36, 17, true, false},
      {2, 66, 66, 48, 36, 18, false, false}, {3, 66, -6, 48, 36, 18, false, true},
      {4, -18, 66, 48, 36, 18, true, false}, {5, -18, -6, 48, 36, 18, true, true},
      {6, 30, 78, 36, 48, 19, false, false}, {7, 30, -30, 36, 48, 19, false, true},
  };
  for (const Case& c : cases) {
    pin.SetPin(500.0f, 400.0f, 3, c.direction);
    quads = Render(pin);
    ASSERT_EQ(quads.size(), 2u) << c.direction;
    // The frame is drawn first, so the arrow is the second quad.
    const S_CAPTURED_QUAD& a = quads[1];
    EXPECT_FLOAT_EQ(a.Left(), 452.0f + c.x) << c.direction;
    EXPECT_FLOAT_EQ(a.Top(), 352.0f + c.y) << c.direction;
    EXPECT_FLOAT_EQ(a.Width(), c.w) << c.direction;
    EXPECT_FLOAT_EQ(a.Height(), c.h) << c.direction;
    // The sprite's texture corners, swapped along each mirrored axis.
    f32 uv[4];
    GetSpriteRectUV(GetSpriteRectRow(kSheet, c.sprite), uv);
    // Corner 0 is the top-left and corner 3 the bottom-right. Direction 5 mirrors both axes, so
    // corner 0 must carry the right and bottom texture edges.
    EXPECT_FLOAT_EQ(a.corner[0].u, c.mirrorX ? uv[2] : uv[0]) << c.direction;
    EXPECT_FLOAT_EQ(a.corner[3].u, c.mirrorX ? uv[0] : uv[2]) << c.direction;
    EXPECT_FLOAT_EQ(a.corner[0].v, c.mirrorY ? uv[3] : uv[1]) << c.direction;
    EXPECT_FLOAT_EQ(a.corner[3].v, c.mirrorY ? uv[1] : uv[3]) << c.direction;
  }

  // The portrait last, inside the frame.
  LoadPictures({CScriptPersonPin::kPortraitBase});
  pin.SetPin(500.0f, 400.0f, 3, 8);
  quads = Render(pin);
  ASSERT_EQ(quads.size(), 2u);
  // 452 plus the border of 6.
  EXPECT_FLOAT_EQ(quads[1].Left(), 458.0f);
  EXPECT_FLOAT_EQ(quads[1].Width(), 84.0f);
  // The picture is still loaded, so the missing quad is due to the person alone.
  pin.SetPin(500.0f, 400.0f, 70000, 8);
  EXPECT_EQ(Render(pin).size(), 1u) << "a person outside the table: no portrait";
}


TEST_F(ScriptOverlaysTest, TheWarMapPageIsUpAtOnceAndKeepsItsMapValue) {
  CWarMapPage page;
  EXPECT_TRUE(page.IsHidden());
  page.SetParam(CWarMapPage::kMapParam, 7);
  // A second parameter with another value, which must not overwrite the 7.
  page.SetParam(5, 9);
  EXPECT_EQ(page.mapValue, 7u) << "only parameter 103 is kept";
  // No Step follows, so the page has to be open as soon as Open returns.
  page.Open();
  EXPECT_FALSE(page.IsOpening()) << "a script waiting for the page goes on";
  EXPECT_TRUE(page.IsOpen());
}

TEST_F(ScriptOverlaysTest, ThePinLayersPlateAndPinsDrawAtTheAlphaTheyAreGiven) {
  // Neither Setup nor SetPlate has run yet, and drawing must already cope with that.
  CWarMapPinLayer layer;
  EXPECT_TRUE(Drawn([&] { layer.DrawAt(kLayer, 0.0f, 128); }).empty()) << "a fresh layer has no pair";
  // The script's plate comes before the set-up, which keeps it.
  layer.SetPlate(3, 1, 4, 2);
  layer.Setup(12);
  EXPECT_EQ(layer.mapValue, 12u);
  std::vector<S_CAPTURED_QUAD> plate =
      Sprites(Drawn([&] { layer.DrawAt(kLayer, 0.0f, 128); }), CScriptNamePlates::kPlateSprite);
  ASSERT_EQ(plate.size(), 1u);
  // An offset of 0 leaves the plate at its resting position, though nothing was opened.
  EXPECT_FLOAT_EQ(plate[0].Left(), 1278.0f);
  EXPECT_EQ(plate[0].Colour() >> 24, 128u);

  // A hidden widget still draws: the slot's own alpha decides.
  CWarMapPin pin;
  pin.Place(500.0f, 400.0f, 3, 0);
  const std::vector<S_CAPTURED_QUAD> quads = Drawn([&] { pin.DrawAt(kLayer, 100); });
  // No pictures are loaded in this test, so no portrait quad is added.
  ASSERT_EQ(quads.size(), 2u) << "the frame and direction 0's arrow";
  EXPECT_FLOAT_EQ(quads[0].Left(), 452.0f);
  EXPECT_EQ(quads[0].Colour() >> 24, 100u);
  pin.Place(500.0f, 400.0f, 3, CScriptPersonPin::kNoArrow);
  EXPECT_EQ(Drawn([&] { pin.DrawAt(kLayer, 100); }).size(), 1u) << "a moving pin has no arrow";
}

}  // namespace test::script_overlays_tests
