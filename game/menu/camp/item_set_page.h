#pragma once
// The battle item sets page of the camp roots: the roster keeps four sets of
// four battle items (category-1 items 0-55; 56 an empty place) and the set
// the next battle takes. A top menu of two entries leads to mode 0 (choose
// the set to take) or mode 1 (edit the sets: a set, then a place, then an
// item from the list of obtained battle items). Every change is written at
// once to the roster and, while a battle runs, to its battle-start copy.
// A set may hold an item more often than its stock: the copies past the
// stock draw grey. Main thread only.
#include "game/data/roster_data.h"
#include "game/ui/lists/image_pair_panel.h"
#include "game/ui/menu/menu_cursor.h"
#include "game/ui/menu/menu_window.h"

class CMenuScrollBar;

namespace item_sets {
constexpr u32 kItems = kCategory1Count;   // battle items 0-55
constexpr u32 kEmpty = kBattleItemEmpty;  // 56: an empty place
constexpr u32 kSets = kBattleItemSetCount, kPlaces = kBattleItemSetPlaces;
constexpr u32 kFirstIcon = 16353;
constexpr u8 kGrey[4] = {0x60, 0x60, 0x60, 0xFF};
// The stock of a battle item; 0 past the items.
u32 Stock(u32 id);
// The roster's set place, empty past the items.
u32 SetPlace(u32 set, u32 place);
}  // namespace item_sets

// One item with its name, description and (optionally) stock, or "--".
class CBattleItemInfoBox : public CMenuObject {
 public:
  static constexpr f32 kSize[2] = {684, 228};
  [[nodiscard]] static CBattleItemInfoBox* Create(orgl::IMemoryAllocator* allocator) {
    return CMenuObject::Create<CBattleItemInfoBox>(allocator);
  }
  void SetItem(i32 id, u32 showStockFlag) {
    item = id;
    showStock = showStockFlag;
    visible = 1;
  }
  u32 Update(f32 dt) override;
  void Draw(u32 layer) override;

  i32 item = -1;
  u32 visible = 0;
  u32 showStock = 0;
};

// One set: four icons, the place cursor while it is edited, the taken tag.
class CItemSetRow : public CMenuObject {
 public:
  enum : u32 { kPlain = 0, kSlotPulsing = 1, kSlotStill = 2 };
  static constexpr f32 kSize[2] = {594, 162};
  u32 Update(f32 dt) override;
  void Draw(u32 layer) override;
  // The roster set's places.
  void SetIds(u32 set);

  u32 ids[item_sets::kPlaces] = {item_sets::kEmpty, item_sets::kEmpty, item_sets::kEmpty, item_sets::kEmpty};
  u32 rowMode = kPlain;
  u32 selected = 0;
  u32 taken = 0;
  u32 slotCursor = 0;
};

// The four items of the set under the cursor with their descriptions.
class CItemSetPreview : public CMenuObject {
 public:
  u32 Update(f32 dt) override;
  void Draw(u32 layer) override;
  // Cleared to -1, then the set's places that hold an item.
  void ShowSet(u32 set);

  i32 ids[item_sets::kPlaces] = {-1, -1, -1, -1};
};

// The obtained battle items in id order, ten rows a page, with their stock.
class CBattleItemList : public CMenuCursor {
 public:
  static constexpr u32 kPageSize = 10;
  static constexpr f32 kRowPitch = 48;
  [[nodiscard]] static CBattleItemList* Create(orgl::IMemoryAllocator* allocator) {
    return CMenuObject::Create<CBattleItemList>(allocator);
  }
  [[nodiscard]] bool Init(orgl::IMemoryAllocator* allocator) override;
  void Term(orgl::IMemoryAllocator* allocator) override;
  u32 Update(f32 dt) override;
  void Draw(u32 layer) override;
  // Moves the cursor while active.
  void UpdateInput(f32 dt) override;
  void Fill(u32 padIndex);
  // The entry under the cursor; -1 when the cursor is past the count.
  i32 Selected() const { return cursor < count ? static_cast<i32>(entries[cursor]) : -1; }

  CMenuScrollBar* bar = nullptr;
  u32 active = 0;
  u32 entries[item_sets::kItems] = {};
  u32 topRow = 0;
};

class CItemSetEditor : public CMenuObject {
 public:
  enum : u32 { kChooseSet = 0, kChooseSlot = 1, kChooseItem = 2 };
  static constexpr f32 kPreviewRect[4] = {900, 289, 1734, 901};
  static constexpr f32 kBoxRects[2][4] = {{1008, 384, 1692, 612}, {1008, 678, 1692, 906}};
  static constexpr f32 kListRect[4] = {174, 372, 972, 912};
  static constexpr f32 kEditedRow[4] = {252, 234, 846, 396};
  static constexpr f32 kRowPitch = 156;

  [[nodiscard]] static CItemSetEditor* Create(orgl::IMemoryAllocator* allocator) {
    return CMenuObject::Create<CItemSetEditor>(allocator);
  }
  void Term(orgl::IMemoryAllocator* allocator) override;
  u32 Update(f32 dt) override;
  void Draw(u32 layer) override;
  void UpdateInput(f32 dt) override;
  void Close() override;

  void Setup(u32 padIndex, CBattleItemList* itemList);
  void SetMode(u32 pageMode);
  void SetRect(const f32 r[4]);

  CItemSetRow rows[item_sets::kSets];
  CBattleItemList* list = nullptr;
  CBattleItemInfoBox boxes[2];
  CItemSetPreview preview;
  u32 mode = 2;
  u32 subState = kChooseSet;
  i32 rowCursor = -1;
  u32 chosenSet = 0;
  u32 slotCursor = 0;
  u32 pad = 0;
  u32 holdInput = 0;  // set by the page: this frame's press changed its mode

 private:
  void PlaceRow(u32 r);
  u32 Row() const { return rowCursor >= 0 ? static_cast<u32>(rowCursor) : 0; }
  void StepRowCursor();
  void StepSlotCursor();
  void Decide();
  void Cancel();
};

class CItemSetPage : public CMenuWindow {
 public:
  enum : u32 { kModeChoose = 0, kModeEdit = 1, kModeTop = 2 };
  static constexpr u32 kCaptionTop = 27, kCaptionChoose = 28, kCaptionEdit = 29, kCaptionSlot = 30,
                       kCaptionItem = 31;
  static constexpr i32 kIconTop = 6, kIconChoose = 7, kIconEdit = 8;
  static constexpr u32 kTutorialPopup = 60;
  static constexpr f32 kEditorAside[4] = {996, 282, 1590, 912};
  static constexpr f32 kEditorFront[4] = {252, 282, 846, 912};

  // Before the page opens: the top menu's entry under the cursor, the
  // editor set up in the page's mode beside the menu, the list filled.
  void Setup(u32 entry);
  void FillTopMenu(u32 entry);

  [[nodiscard]] bool OnInit(orgl::IMemoryAllocator* allocator) override;
  void OnTerm(orgl::IMemoryAllocator* allocator) override;
  void OnOpen() override;
  u32 UpdateMain(f32 dt) override;
  void UpdateInput(f32 dt) override;

  CImagePairPanel* panel = nullptr;
  CItemSetEditor* editor = nullptr;
  CBattleItemList* list = nullptr;
  u32 mode = kModeTop;

 private:
  void SetCaptionForMode();
};

// The camp roots' factory (tag 45, constructed, Init; null on failure).
[[nodiscard]] CItemSetPage* CreateItemSetPage(orgl::IMemoryAllocator* allocator);
