// Icon ids, the sprite cell's frames, the icon plate and the stamp badge.
#include "game/ui/parts/icon_parts.h"

#include "game/ui/draw2d/sprite_group.h"
#include "game/ui/menu/blink_pulse.h"
#include "game/ui/parts/parts_test_support.h"

namespace {

using talv::testing::kPartsLayer;

class IconPartsTest : public talv::testing::UiPartsTest {
 protected:
  // Each test on this fixture creates one part, so the other two pointers are still null here. The
  // pulse is a global that tests write to directly, and putting a fresh one back keeps a phase set
  // in one test from reaching the next.
  void ReleaseParts() override {
    CMenuObject::Destroy(nullptr, cell);
    CMenuObject::Destroy(nullptr, plate);
    CMenuObject::Destroy(nullptr, stamp);
    g_BlinkPulse = CBlinkPulse{};
  }
  CSpriteCell* cell = nullptr;
  CIconPlate* plate = nullptr;
  CStampIcon* stamp = nullptr;
};

TEST(IconImageIds, MapGroupsAndIndices) {
  struct S_CASE {
    u32 group;
    i32 index, id;
  };
  // Groups 0-99 map to 18230 plus the group, whatever the index: group 42 with index 7 gives
  // 18272. Group 104 is CIconPlate::kNone.
  const S_CASE cases[] = {{100, 0, 17227}, {101, 5, 17261}, {102, 3, 17551}, {103, 2, 17410},
                          {42, 7, 18272},  {0, 0, 18230},   {99, 1, 18329},  {104, 0, -1}, {500, 0, -1}};
  for (const S_CASE& c : cases) EXPECT_EQ(GetIconImageId(c.group, c.index), c.id) << c.group;
  EXPECT_EQ(GetPairedImageId(3, 0), 17699u);
  EXPECT_EQ(GetPairedImageId(3, 1), 17700u);
}

TEST_F(IconPartsTest, TheCellFollowsThePulseOneFrameATenthOfASecond) {
  cell = CMenuObject::Create<CSpriteCell>(nullptr);
  ASSERT_NE(cell, nullptr);
  cell->SetPos(100, 200);
  const SUiSpriteRect& r = cell->GetSpriteRect();
  EXPECT_EQ(cell->corners[2] - cell->corners[0], r.w);  // 1920 wide: texel size
  // corners holds x, y pairs, so index 5 minus index 1 is bottom minus top: one of the strip's
  // eight frames.
  EXPECT_EQ(cell->corners[5] - cell->corners[1], r.h / 8.0f);
  const f32 v0 = cell->quad.texCorners[1];
  for (u32 k = 0; k < 8; ++k) {
    // The phase sits in the middle of each tenth, so rounding can't tip it into a neighbouring
    // frame: k = 3 gives 0.35 s and frame 3.
    g_BlinkPulse.phaseTime = 0.05f + 0.1f * static_cast<f32>(k);
    cell->Update(1.0f);
    EXPECT_EQ(cell->frame, k);
    EXPECT_NEAR(cell->quad.texCorners[1] - v0, k * 48.0f / r.texHeight, 1e-6) << k;
  }
  g_BlinkPulse.phaseTime = 0.8f;  // a whole period: frame 0 again
  cell->Update(1.0f);
  EXPECT_EQ(cell->frame, 0u);
  EXPECT_EQ(cell->quad.texCorners[1], v0);

  // Stepped by the pulse itself: 8 frames in 0.8 s.
  g_BlinkPulse.Start();
  // 48 updates of a sixtieth make one 0.8 s period; the eighth change is the wrap from frame 7
  // back to 0.
  u32 changes = 0, last = cell->frame;
  for (int i = 0; i < 48; ++i) {
    g_BlinkPulse.Update(1.0f);
    cell->Update(1.0f);
    changes += cell->frame != last;
    last = cell->frame;
  }
  EXPECT_EQ(changes, 8u);

  cell->Show();
  NewFrame();
  cell->Render(kPartsLayer);
  EXPECT_EQ(Draw2DCountLayer(kPartsLayer), 1u);
}

TEST_F(IconPartsTest, APlateWithoutItsPictureDrawsOnlyThePlate) {
  plate = CMenuObject::Create<CIconPlate>(nullptr);
  ASSERT_NE(plate, nullptr);
  EXPECT_EQ(plate->group, CIconPlate::kNone);
  plate->Show();
  NewFrame();
  plate->Render(kPartsLayer);
  EXPECT_EQ(Draw2DCountLayer(kPartsLayer), 0u);
  plate->group = 101;
  plate->index = 5;
  NewFrame();
  plate->Render(kPartsLayer);
  EXPECT_EQ(Draw2DCountLayer(kPartsLayer), 3u);
  // Closing ends with 1 in its last step.
  plate->Close();
  u32 result = 0;
  // The loop stops on the step that hides the plate, so result holds that step's return value. The
  // limit of 12 keeps a plate that stays visible from hanging the test.
  for (int i = 0; i < 12 && !plate->IsHidden(); ++i) result = plate->Step(1.0f);
  EXPECT_TRUE(plate->IsHidden());
  EXPECT_EQ(result, 1u);
}

TEST_F(IconPartsTest, TheStampLandsThenGlows) {
  stamp = CMenuObject::Create<CStampIcon>(nullptr);
  ASSERT_NE(stamp, nullptr);
  EXPECT_EQ(stamp->mode, CStampIcon::kIdle);
  stamp->rect[0] = 100;
  stamp->rect[1] = 100;
  stamp->rect[2] = 200;
  stamp->rect[3] = 200;
  stamp->Show();
  stamp->SetAnimate(1);
  // Ten frames are half the landing: the scale is midway from 2 to 1, and half of 255 is cut to
  // 127.
  for (int i = 0; i < 10; ++i) stamp->Step(1.0f);
  EXPECT_EQ(stamp->scale, 1.5f);
  EXPECT_EQ(stamp->alpha, 127);
  NewFrame();
  stamp->Render(kPartsLayer);
  EXPECT_EQ(Draw2DCountLayer(kPartsLayer), 1u);
  for (int i = 0; i < 10; ++i) stamp->Step(1.0f);
  EXPECT_EQ(stamp->mode, CStampIcon::kAtRest);
  EXPECT_EQ(stamp->alpha, 255);
  EXPECT_EQ(stamp->scale, 1.0f);
  NewFrame();
  stamp->Render(kPartsLayer);
  EXPECT_EQ(Draw2DCountLayer(kPartsLayer), 4u);  // the badge, additive, the glow, normal
  stamp->Reset();
  EXPECT_TRUE(stamp->IsHidden());
  EXPECT_EQ(stamp->alpha, 0);
}

}  // namespace
