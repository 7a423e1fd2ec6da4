#include "game/render/map_icon_layer.h"

#include <gtest/gtest.h>

#include <cmath>
#include <iterator>
#include <memory>

#include "engine/core/maths.h"
#include "game/render/map_renderer.h"

namespace test::map_icon_layer_tests {

using orgl::S_FLOAT_VECTOR4;

S_FLOAT_VECTOR4 s_mapPad{0.0f, 0.0f, 0.0f, 0.0f};
S_FLOAT_VECTOR4 ReadIconPad() { return s_mapPad; }

class MapIconLayerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    s_mapPad = {0.0f, 0.0f, 0.0f, 0.0f};
    SetMapPadReader(ReadIconPad);
    UseOrbitCameraForWarMap();
    m_renderer = std::make_unique<CMapRenderer>();
    m_renderer->GetCameraRig().Setup(CMapRenderer::kSetupEye, CMapRenderer::kSetupTarget, 10.0f, 40000.0f,
                                     COrbitCamera::kFieldOfView, 0.0f, 1.7777778f);
    // The identity view-projection makes an icon's depth its z.
    m_renderer->GetCamera()->viewProjection = orgl::kIdentityMatrix;
    g_pMapRenderer = m_renderer.get();
    m_layer = std::make_unique<CMapIconLayer>();
  }
  void TearDown() override {
    g_pMapRenderer = nullptr;
    SetMapCameraFactory(nullptr);
    SetMapPadReader(nullptr);
  }
  // Shown, animated icons at the given depths, of kind 0.
  void AddIcons(std::initializer_list<f32> depths) {
    for (f32 depth : depths) {
      CMapIcon* icon = m_layer->GetIcon(static_cast<u32>(m_layer->m_iconCount++));
      icon->position = {100.0f, 0.0f, depth, 1.0f};
      icon->animated = 1;
      icon->Show();
    }
    m_layer->GetFocusRing().Show();
  }
  std::unique_ptr<CMapRenderer> m_renderer;
  std::unique_ptr<CMapIconLayer> m_layer;
};

TEST_F(MapIconLayerTest, CursorGlides) {
  m_layer->GlideCursorTo({100.0f, 200.0f, 0.0f, 0.0f});
  m_layer->m_focus = 1;  // the pad leaves the cursor alone
  m_layer->Step(1.0f);
  EXPECT_FLOAT_EQ(m_layer->m_glideFraction, 0.95f);
  EXPECT_NEAR(m_layer->m_cursor.x, 5.0f, 1e-4f);
  EXPECT_NEAR(m_layer->m_cursor.y, 10.0f, 1e-4f);
  // A fraction of 0.03 ends within one step, exactly at the end.
  m_layer->m_glideStart = {0.0f, 0.0f, 0.0f, 0.0f};
  m_layer->m_glideEnd = {37.0f, -3.0f, 1.0f, 2.0f};
  m_layer->m_glideFraction = 0.03f;
  m_layer->Step(1.0f);
  EXPECT_EQ(m_layer->m_glideFraction, 0.0f);
  EXPECT_EQ(m_layer->m_cursor.x, 37.0f);
  EXPECT_EQ(m_layer->m_cursor.y, -3.0f);
  EXPECT_EQ(m_layer->m_cursor.w, 2.0f);
}

TEST_F(MapIconLayerTest, DepthScalesIconsAndListsThemFarToNear) {
  AddIcons({300.0f, 550.0f, 800.0f, 100.0f, 1000.0f});
  m_layer->m_selected = 1;
  m_layer->Step(1.0f);
  const f32 scales[] = {1.0f, 0.5f, 0.0f, 1.0f, 0.0f};
  for (u32 i = 0; i < 5; ++i) EXPECT_FLOAT_EQ(m_layer->GetIcon(i)->drawScale, scales[i]) << i;
  EXPECT_FLOAT_EQ(m_layer->GetFocusRing().scaleFactor, 0.5f);
  const orgl::S_SORT_ARRAY& list = m_layer->GetDrawList();
  ASSERT_EQ(list.count, 5u);
  const u32 order[] = {4, 2, 1, 0, 3};
  for (u32 i = 0; i < 5; ++i) {
    EXPECT_EQ(list.entries[i].kind, order[i]) << i;
    EXPECT_EQ(list.entries[i].pointer, m_layer->GetIcon(order[i])) << i;
  }
}

TEST_F(MapIconLayerTest, FullDrawListLeavesIconsOutButScalesThem) {
  m_layer = std::make_unique<CMapIconLayer>(2);
  AddIcons({100.0f, 200.0f, 700.0f});
  m_layer->Step(1.0f);
  EXPECT_EQ(m_layer->GetDrawList().count, 2u);
  EXPECT_NEAR(m_layer->GetIcon(2)->drawScale, 0.2f, 1e-6f);
}

TEST_F(MapIconLayerTest, WithoutRendererTheListIsEmptyAndScalesStay) {
  AddIcons({100.0f, 700.0f});
  m_layer->Step(1.0f);
  ASSERT_EQ(m_layer->GetDrawList().count, 2u);
  g_pMapRenderer = nullptr;
  m_layer->GetIcon(0)->drawScale = 0.25f;
  m_layer->Step(1.0f);
  EXPECT_EQ(m_layer->GetDrawList().count, 0u);
  EXPECT_FLOAT_EQ(m_layer->GetIcon(0)->drawScale, 0.25f);
  EXPECT_NEAR(m_layer->GetIcon(1)->drawScale, 0.2f, 1e-6f);
}

TEST_F(MapIconLayerTest, OverviewShowsEveryIconAndNoFrame) {
  AddIcons({100.0f, 900.0f});
  m_layer->m_overview = 1;
  for (i32 selected : {0, 1, 5}) {
    m_layer->m_selected = selected;
    m_layer->Step(1.0f);
    EXPECT_FLOAT_EQ(m_layer->GetFocusRing().scaleFactor, 0.0f) << selected;
    EXPECT_FLOAT_EQ(m_layer->GetIcon(1)->drawScale, 1.0f) << selected;
  }
}

TEST_F(MapIconLayerTest, SelectionChangeRestartsAnimationsAndPicksTheGroup) {
  AddIcons({100.0f, 100.0f, 100.0f});
  m_layer->Step(1.0f);  // settles selection 0
  struct Case {
    i32 kind;
    u32 groupBefore, groupAfter;
  } const cases[] = {{0, 0, 1}, {4, 0, 1}, {5, 1, 0}, {6, 1, 0}, {7, 1, 1}, {7, 0, 0}, {-1, 1, 1}};
  i32 next = 1;
  for (const Case& c : cases) {
    for (u32 i = 0; i < 3; ++i) {
      m_layer->GetIcon(i)->elapsed = 5.0f;
      m_layer->GetIcon(i)->frame = 3;
    }
    m_layer->GetFocusRing().time = 5.0f;
    m_layer->GetIcon(static_cast<u32>(next))->kind = c.kind;
    m_layer->m_highlightedGroup = c.groupBefore;
    m_layer->m_selected = next;
    m_layer->Step(1.0f);
    EXPECT_EQ(m_layer->m_highlightedGroup, c.groupAfter) << c.kind;
    EXPECT_EQ(m_layer->m_previousSelected, next);
    for (u32 i = 0; i < 3; ++i) {
      EXPECT_EQ(m_layer->GetIcon(i)->frame, 0u) << c.kind;
      EXPECT_NEAR(m_layer->GetIcon(i)->elapsed, 1.0f / 60.0f, 1e-6f) << c.kind;  // restarted, then stepped
    }
    EXPECT_NEAR(m_layer->GetFocusRing().time, 1.0f / 60.0f, 1e-6f);
    next = (next + 1) % 3;
  }
  // No change: the clocks run on.
  m_layer->Step(1.0f);
  EXPECT_NEAR(m_layer->GetIcon(0)->elapsed, 2.0f / 60.0f, 1e-6f);
}

TEST_F(MapIconLayerTest, FocusSwingsTheCameraOnceAndFreesTheSticks) {
  AddIcons({100.0f, 100.0f});
  m_layer->GetIcon(1)->position = {1500.0f, 0.0f, 800.0f, 1.0f};
  COrbitCamera* camera = GetMapOrbitCamera(m_renderer.get());
  s_mapPad = {0.0f, 0.0f, 1.0f, 1.0f};
  m_layer->Step(1.0f);
  EXPECT_EQ(camera->m_stickControl, 1u);
  EXPECT_FLOAT_EQ(m_layer->m_cursor.x, 5.0f);
  EXPECT_FLOAT_EQ(m_layer->m_cursor.y, -5.0f);
  EXPECT_FALSE(camera->IsMoving());

  m_layer->m_selected = 1;
  m_layer->m_focus = 1;
  m_layer->Step(1.0f);
  EXPECT_EQ(camera->m_stickControl, 0u);
  EXPECT_TRUE(camera->IsMoving());
  EXPECT_FLOAT_EQ(m_layer->m_cursor.x, 5.0f);  // the cursor holds while focused
  m_renderer->AdvanceCamera(0.5f);
  EXPECT_FALSE(camera->IsMoving());
  EXPECT_FLOAT_EQ(camera->target.x, 1500.0f);
  m_layer->Step(1.0f);
  EXPECT_FALSE(camera->IsMoving());  // once
}

TEST_F(MapIconLayerTest, DegenerateLayersStayInBounds) {
  AddIcons({100.0f, 200.0f});
  m_layer->GetIcon(1)->position = {NAN, 0.0f, NAN, 1.0f};
  m_layer->m_focus = 1;
  for (i32 selected : {-1, 7, 99}) {
    m_layer->m_selected = selected;
    m_layer->Step(1.0f);
    EXPECT_EQ(m_layer->GetDrawList().count, 1u);
    EXPECT_FLOAT_EQ(m_layer->GetIcon(1)->drawScale, 0.0f);
  }
  m_layer->m_iconCount = 500;
  m_layer->Step(1.0f);
  EXPECT_EQ(m_layer->GetDrawList().count, 63u);  // every slot but the one at no depth
  m_layer->m_iconCount = -5;
  m_layer->Step(1.0f);
  EXPECT_EQ(m_layer->GetDrawList().count, 0u);
  EXPECT_EQ(m_layer->GetIcon(64), nullptr);
}

// ---- the layer's operations over a place table ----------------------------

// Places 0-4: page classes (icon kinds) 0, 5, 4, 6 and 9 near the map's
// middle; place 5 is the fly-to reference point, place 6 150 units from it.
const SMapPlace kPlaces[] = {{0, 0, 0, 0, 0},    {1, 0, 0, 5, 0},       {2, 0, 0, 4, 0},      {3, 0, 0, 6, 0},
                             {4, 0, 0, 9, 0},    {2100, 0, 1300, 0, 0}, {2250, 0, 1300, 0, 0}};

class MapIconLayerOpsTest : public MapIconLayerTest {
 protected:
  void SetUp() override {
    MapIconLayerTest::SetUp();
    SetMapPlaceTable(kPlaces, static_cast<u32>(std::size(kPlaces)));
    // Identity view-projection onto the 1920 x 1080 screen: clip (0, 0) is
    // the screen's centre.
    m_renderer->SetupCameraAndScreen();
    camera = GetMapOrbitCamera(m_renderer.get());
    ASSERT_NE(camera, nullptr);
  }
  void TearDown() override {
    SetMapPlaceTable(nullptr, 0);
    MapIconLayerTest::TearDown();
  }
  // Icons for the places, then each put at a clip-space point.
  void Place(std::initializer_list<std::pair<i32, S_FLOAT_VECTOR4>> icons) {
    for (const auto& [id, at] : icons) {
      m_layer->AddIcon(id);
      m_layer->GetIcon(static_cast<u32>(m_layer->m_iconCount - 1))->position = at;
    }
  }
  COrbitCamera* camera = nullptr;
};

TEST_F(MapIconLayerOpsTest, AddIconTakesThePlaceAndTheFirstOpensTheCursor) {
  EXPECT_EQ(m_layer->GetFocusedId(), -1);
  m_layer->AddIcon(3);
  const CMapIcon* icon = m_layer->GetIcon(0);
  EXPECT_EQ(icon->id, 3);
  EXPECT_EQ(icon->kind, 6);
  EXPECT_FLOAT_EQ(icon->position.x, 3.0f);
  EXPECT_FLOAT_EQ(icon->position.w, 1.0f);
  EXPECT_TRUE(icon->IsOpening());
  EXPECT_TRUE(m_layer->GetFocusRing().IsOpening());
  EXPECT_EQ(m_layer->GetFocusedId(), 3);
  // No such place: below the table, at its end, or no table at all.
  m_layer->AddIcon(-1);
  m_layer->AddIcon(static_cast<i32>(std::size(kPlaces)));
  SetMapPlaceTable(kPlaces, 0);
  m_layer->AddIcon(0);
  EXPECT_EQ(m_layer->m_iconCount, 1);
  SetMapPlaceTable(kPlaces, static_cast<u32>(std::size(kPlaces)));
  for (u32 i = 1; i < 70; ++i) m_layer->AddIcon(0);
  EXPECT_EQ(m_layer->m_iconCount, 64);
  m_layer->m_selected = 64;
  EXPECT_EQ(m_layer->GetFocusedId(), -1);
  EXPECT_EQ(m_layer->Reset(1), 1u);
  EXPECT_EQ(m_layer->m_iconCount, 0);
  EXPECT_EQ(m_layer->m_highlightedGroup, 1u);
  EXPECT_TRUE(icon->IsClosing());
  EXPECT_TRUE(m_layer->GetFocusRing().IsClosing());
}

TEST_F(MapIconLayerOpsTest, FocusGoesToTheLastIconOfAPlaceAndPlacesWithoutOneToIconZero) {
  Place({{0, {0.0f, 0.0f, 0.5f, 1.0f}}, {2, {0.5f, -0.5f, 0.5f, 1.0f}}, {2, {-0.5f, 0.5f, 0.5f, 1.0f}}});
  m_layer->SetIconEnabled(2, 0);
  m_layer->GetIcon(10)->id = 2;  // not in use, changed too
  m_layer->SetIconEnabled(2, 0);
  EXPECT_EQ(m_layer->GetIcon(1)->enabled, 0u);
  EXPECT_EQ(m_layer->GetIcon(2)->enabled, 0u);
  EXPECT_EQ(m_layer->GetIcon(10)->enabled, 0u);
  EXPECT_EQ(m_layer->GetIcon(0)->enabled, 1u);

  // At once: the cursor sits on the icon, the camera looks at it.
  m_layer->FocusIcon(2, 0);
  EXPECT_EQ(m_layer->m_selected, 2);
  EXPECT_FLOAT_EQ(m_layer->m_cursor.x, 480.0f);
  EXPECT_FLOAT_EQ(m_layer->m_cursor.y, 270.0f);
  EXPECT_EQ(m_layer->m_glideFraction, 0.0f);
  EXPECT_FALSE(m_layer->IsCameraMoving());
  EXPECT_FLOAT_EQ(camera->target.x, -0.5f);
  EXPECT_NEAR(camera->GetDistance(), CMapIconLayer::kViewDistance, 1e-3f);

  // An id outside the place table focuses nothing.
  m_layer->FocusIcon(77, 1);
  EXPECT_EQ(m_layer->m_selected, 2);
  EXPECT_EQ(m_layer->m_glideFraction, 0.0f);

  // Animated, on a place without an icon: icon 0, a glide from the cursor
  // and a camera move of 0.5 s.
  m_layer->FocusIcon(6, 1);
  EXPECT_EQ(m_layer->m_selected, 0);
  EXPECT_FLOAT_EQ(m_layer->m_glideStart.x, 480.0f);
  EXPECT_FLOAT_EQ(m_layer->m_glideEnd.x, 960.0f);
  EXPECT_FLOAT_EQ(m_layer->m_glideEnd.y, 540.0f);
  EXPECT_EQ(m_layer->m_glideFraction, 1.0f);
  EXPECT_TRUE(m_layer->IsCameraMoving());
  m_layer->m_focus = 1;
  for (u32 i = 0; i < 20; ++i) m_layer->Step(1.0f);
  EXPECT_NEAR(m_layer->m_cursor.x, 960.0f, 1e-3f);

  // An icon off the screen keeps the cursor's target; the camera still turns.
  m_layer->GetIcon(1)->position = {3.0f, 0.0f, 0.5f, 1.0f};
  m_layer->GetIcon(1)->id = 4;
  m_layer->FocusIcon(4, 0);
  EXPECT_EQ(m_layer->m_selected, 1);
  EXPECT_FLOAT_EQ(m_layer->m_cursor.x, 960.0f);
  EXPECT_FLOAT_EQ(camera->target.x, 3.0f);
}

TEST_F(MapIconLayerOpsTest, DrawPlacesFramesByKindWithTheAlphaOfTheGroup) {
  // Kinds 0, 5, 4, 6, 9 and one that does not project.
  Place({{0, {0.0f, 0.0f, 0.5f, 1.0f}},
         {1, {0.5f, 0.0f, 0.5f, 1.0f}},
         {2, {-0.5f, 0.0f, 0.5f, 1.0f}},
         {3, {0.0f, 0.5f, 0.5f, 1.0f}},
         {4, {0.0f, -0.5f, 0.5f, 1.0f}},
         {0, {5.0f, 0.0f, 0.5f, 1.0f}}});
  m_layer->m_focus = 1;
  m_layer->m_selected = 1;
  m_layer->Step(1.0f);  // the draw order; selecting kind 5 picks group 0
  ASSERT_EQ(m_layer->GetDrawList().count, 6u);
  m_layer->GetIcon(5)->rect[0] = -77.0f;
  m_layer->m_highlightedGroup = 1;
  m_layer->Draw();
  // Each icon is handed its kind, the focus as its animation and the alpha;
  // the rectangle follows the frame of the kind (none for kind 9).
  struct Expect {
    i32 kind;
    u32 focused;
    f32 alpha;
    f32 left, top, right, bottom;
  };
  const Expect expected[] = {{0, 0, 1.0f, 960, 540, 1104, 660},   {5, 1, 0.3f, 1440, 540, 1680, 724},
                             {4, 0, 1.0f, 480, 540, 600, 636},    {6, 0, 0.3f, 960, 270, 1086, 366},
                             {9, 0, 1.0f, 0, 0, 0, 0}};
  for (u32 i = 0; i < 5; ++i) {
    const CMapIcon& icon = *m_layer->GetIcon(i);
    const Expect& e = expected[i];
    EXPECT_EQ(icon.drawKind, e.kind) << i;
    EXPECT_EQ(icon.animated, e.focused) << i;
    EXPECT_FLOAT_EQ(icon.alphaFactor, e.alpha) << i;
    if (e.kind == 9) continue;
    EXPECT_FLOAT_EQ(icon.rect[0], e.left) << i;
    EXPECT_FLOAT_EQ(icon.rect[1], e.top) << i;
    EXPECT_FLOAT_EQ(icon.rect[2], e.right) << i;
    EXPECT_FLOAT_EQ(icon.rect[3], e.bottom) << i;
  }
  EXPECT_FLOAT_EQ(m_layer->GetIcon(5)->rect[0], -77.0f);  // skipped
  const f32* cursor = m_layer->GetFocusRing().rect;
  EXPECT_FLOAT_EQ(cursor[0], 1440.0f);
  EXPECT_FLOAT_EQ(cursor[3], 540.0f + 132.0f);

  // Group 0 lowers kinds 0-4; without fade no cursor and no focus.
  m_layer->m_highlightedGroup = 0;
  m_layer->m_overview = 1;
  m_layer->GetFocusRing().rect[0] = -1.0f;
  m_layer->Draw();
  EXPECT_FLOAT_EQ(m_layer->GetIcon(0)->alphaFactor, 0.3f);
  EXPECT_FLOAT_EQ(m_layer->GetIcon(1)->alphaFactor, 1.0f);
  EXPECT_FLOAT_EQ(m_layer->GetIcon(1)->rect[2] - m_layer->GetIcon(1)->rect[0], 126.0f);  // the unfocused frame
  EXPECT_EQ(m_layer->GetIcon(1)->animated, 0u);
  EXPECT_FLOAT_EQ(m_layer->GetFocusRing().rect[0], -1.0f);

  // A disabled icon and a hidden layer are not set up.
  m_layer->m_overview = 0;
  m_layer->GetIcon(2)->enabled = 0;
  m_layer->GetIcon(2)->drawKind = -5;
  m_layer->Draw();
  EXPECT_EQ(m_layer->GetIcon(2)->drawKind, -5);
  m_layer->visible = 0;
  m_layer->GetIcon(0)->drawKind = -5;
  m_layer->Draw();
  EXPECT_EQ(m_layer->GetIcon(0)->drawKind, -5);
}

TEST_F(MapIconLayerOpsTest, FlyToBacksOffTowardsTheReferencePointAndZoomMovesTheDistance) {
  camera->SetOrbitTarget({2000.0f, 0.0f, 1000.0f, 1.0f}, 500.0f, 0.0f);
  m_layer->AddIcon(6);  // 150 from the reference point
  m_layer->AddIcon(5);  // on it
  m_layer->FlyToIcon(6);
  EXPECT_EQ(m_layer->m_selected, 0);
  EXPECT_EQ(m_layer->m_glideFraction, 1.0f);
  // Backed off the full 150: at the reference point, 200 farther out.
  EXPECT_NEAR(camera->target.x, 2100.0f, 1e-3f);
  EXPECT_NEAR(camera->target.z, 1300.0f, 1e-3f);
  EXPECT_NEAR(camera->GetDistance(), 200.0f + CMapIconLayer::kViewDistance, 1e-2f);
  EXPECT_TRUE(m_layer->IsCameraMoving());
  m_renderer->AdvanceCamera(0.5f);
  EXPECT_NEAR(camera->target.x, 2250.0f, 1e-3f);
  EXPECT_NEAR(camera->GetDistance(), CMapIconLayer::kViewDistance, 1e-2f);

  // On the reference point: no back-off, and no division by zero.
  m_layer->FlyToIcon(5);
  EXPECT_EQ(m_layer->m_selected, 1);
  EXPECT_FLOAT_EQ(camera->target.x, 2100.0f);
  EXPECT_FALSE(std::isnan(camera->eye.x));
  m_renderer->AdvanceCamera(0.5f);

  // Out with the eye on the target: placed along +z, then out over 1 s.
  camera->eye = camera->target;
  m_layer->ZoomCamera(0);
  EXPECT_NEAR(camera->eye.z - camera->target.z, CMapIconLayer::kNearDistance, 1e-3f);
  EXPECT_FLOAT_EQ(camera->eye.x, camera->target.x);
  EXPECT_TRUE(m_layer->IsCameraMoving());
  m_renderer->AdvanceCamera(0.5f);
  EXPECT_TRUE(m_layer->IsCameraMoving());
  m_renderer->AdvanceCamera(0.5f);
  EXPECT_NEAR(camera->GetDistance(), CMapIconLayer::kViewDistance, 1e-2f);
  m_layer->ZoomCamera(1);
  m_renderer->AdvanceCamera(0.5f);
  EXPECT_NEAR(camera->GetDistance(), CMapIconLayer::kNearDistance, 1e-2f);

  g_pMapRenderer = nullptr;
  EXPECT_FALSE(m_layer->IsCameraMoving());
  m_layer->FlyToIcon(6);  // the cursor still moves
  EXPECT_EQ(m_layer->m_selected, 0);
}

}  // namespace test::map_icon_layer_tests
