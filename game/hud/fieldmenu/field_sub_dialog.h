#pragma once
// CFieldSubDialog: the field menu's small framed window that the field
// events put up beside a notice (an obtained item's note over the item
// notice). Its owner gives it a mode and a rectangle (left, top, right,
// bottom), opens it, steps it in frames and draws it; it fades in and out
// with the menu objects' transition. Main thread only.
#include "game/ui/menu/menu_object.h"

class CFieldSubDialog : public CMenuPart {
 public:
  // The mode word; the transition timer starts over.
  void SetMode(u32 value);
  void SetRect(f32 left, f32 top, f32 right, f32 bottom);
  void Draw(u32 layer) override;

  u32 mode = 0;
};

[[nodiscard]] CFieldSubDialog* CreateFieldSubDialog(orgl::IMemoryAllocator* allocator);
