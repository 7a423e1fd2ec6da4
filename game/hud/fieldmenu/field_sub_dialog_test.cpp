// The field sub-dialog: a mode restarts its transition, it draws its frame
// only while shown, and it fades in and out like every menu object.
#include "game/hud/fieldmenu/field_sub_dialog.h"

#include "game/hud/hud_common.h"
#include "game/hud/hud_test_support.h"

namespace {

class FieldSubDialogTest : public talv::testing::HudTest {
 protected:
  void ReleaseParts() override {
    CMenuObject::Destroy(&mainHeap, dialog);
    dialog = nullptr;
    HudTest::ReleaseParts();
  }
  size_t DrawnQuads() {
    NewFrame();
    return Capture([&] { dialog->Render(kHudLayerMain); }).size();
  }
  CFieldSubDialog* dialog = nullptr;
};

TEST_F(FieldSubDialogTest, ItDrawsItsFrameOnlyWhileShownAndAModeRestartsTheFade) {
  dialog = CreateFieldSubDialog(&mainHeap);
  ASSERT_NE(dialog, nullptr);
  dialog->SetRect(546, 240, 786, 480);
  EXPECT_EQ(DrawnQuads(), 0u) << "hidden";
  dialog->SetMode(1);
  dialog->Open();
  for (int n = 0; n < 30 && !dialog->IsOpen(); ++n) (void)dialog->Step(1.0f);
  ASSERT_TRUE(dialog->IsOpen());
  EXPECT_GT(DrawnQuads(), 0u);
  EXPECT_GT(dialog->timer, 0.0f);
  dialog->SetMode(2);
  EXPECT_EQ(dialog->mode, 2u);
  EXPECT_EQ(dialog->timer, 0.0f);
  dialog->Close();
  for (int n = 0; n < 30 && dialog->IsVisible(); ++n) (void)dialog->Step(1.0f);
  EXPECT_TRUE(dialog->IsHidden());
  EXPECT_EQ(DrawnQuads(), 0u);
}

}  // namespace
