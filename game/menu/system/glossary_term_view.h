#pragma once
// CGlossaryTermView: one glossary term in a box: its name on the title bar,
// the current page's text and, for terms of several pages, a page counter.
// Layout flag 1 is the browse layout; any other value the event layout,
// which adds a frame over the box and sits lower. Main thread only.
#include "game/menu/system/glossary_data.h"
#include "game/ui/menu/menu_object.h"

class CGlossaryTermView : public CMenuObject {
 public:
  static constexpr u32 kBrowseLayout = 1;
  static constexpr u32 kSheet = 17225;
  // The view's place in the event layout (the glossary's event mode and the loading tips).
  static constexpr f32 kEventRect[4] = {378, 90, 1920, 876};

  u32 Update(f32 dt) override;
  void Draw(u32 layer) override;

  // Stores the term (-1 or one past the table: nothing shown) and the
  // layout; page 0 of the term's collected pages.
  void SetTerm(i32 value, u32 layoutFlag);
  bool IsLastPage() const { return pageCount == 0 || pageIndex + 1 >= pageCount; }

  i32 term = -1;
  u32 pageCount = 0;
  u32 pageIndex = 0;
  u32 pages[glossary::kMaxTermPages] = {};
  u32 layout = kBrowseLayout;
};

// Allocated with tag 45 and initialised; null on failure.
CGlossaryTermView* CreateGlossaryTermView(orgl::IMemoryAllocator* allocator);
