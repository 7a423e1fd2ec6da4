/*
 * Stores a mode word and a rectangle for a small framed window, and draws the frame, slid and
 * faded by the menu object base, only while the window is visible.
 */
#include "game/hud/fieldmenu/field_sub_dialog.h"

#include "game/ui/parts/common_parts.h"

void CFieldSubDialog::SetMode(u32 value) {
  mode = value;
  timer = 0.0f;
}

void CFieldSubDialog::SetRect(f32 left, f32 top, f32 right, f32 bottom) {
  rect[0] = left;
  rect[1] = top;
  rect[2] = right;
  rect[3] = bottom;
}

void CFieldSubDialog::Draw(u32 layer) {
  if (!IsVisible()) return;
  f32 r[4];
  GetRect(r);
  ApplySlide(r);
  DrawCommonFrame63(r, layer, GetAlpha());
}

CFieldSubDialog* CreateFieldSubDialog(orgl::IMemoryAllocator* allocator) {
  return CMenuObject::Create<CFieldSubDialog>(allocator);
}
