#include "game/render/map_icon_layer.h"

#include <gtest/gtest.h>

#include <cmath>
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
  // Shown icons at the given depths, of kind 0.
  void AddIcons(std::initializer_list<f32> depths) {
    for (f32 depth : depths) {
      CMapIcon* icon = m_layer->GetIcon(static_cast<u32>(m_layer->m_iconCount++));
      icon->position = {100.0f, 0.0f, depth, 1.0f};
      icon->Show();
    }
    m_layer->GetSelectionFrame().Show();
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
  EXPECT_FLOAT_EQ(m_layer->GetSelectionFrame().drawScale, 0.5f);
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
    EXPECT_FLOAT_EQ(m_layer->GetSelectionFrame().drawScale, 0.0f) << selected;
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
    m_layer->GetSelectionFrame().animationTime = 5.0f;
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
    EXPECT_NEAR(m_layer->GetSelectionFrame().animationTime, 1.0f / 60.0f, 1e-6f);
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

}  // namespace test::map_icon_layer_tests
