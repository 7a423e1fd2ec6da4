#pragma once
// The new-attribute list of the attribute enhancement page: one row for
// each unlocked attribute kind (0-16) with its icon, its name, the equipped
// mark when the weapon already has the kind and the new badge while the
// kind's new flag is set. Moving the cursor off a kind (or closing the
// panel) clears the kind's new flag. Main thread only.
#include "game/data/roster_data.h"
#include "game/ui/lists/menu_list.h"
#include "game/ui/parts/icon_parts.h"

class CAttributeChoiceList : public CMenuList {
 public:
  static constexpr u32 kKinds = 17;
  static constexpr u32 kVisibleRows = 9;
  static constexpr f32 kRowPitch = 48;

  // Shows the badge cells, then the list's Init.
  [[nodiscard]] bool Init(orgl::IMemoryAllocator* allocator) override;
  void Term(orgl::IMemoryAllocator* allocator) override;
  // The badge cells, then the list's transitions and input.
  u32 Update(f32 dt) override;
  void DrawRows(const f32 offset[2], u32 layer) override;

  // The weapon's eight kinds (46 where empty or without a weapon).
  void SetCurrentKinds(const CEquipItem* weapon);
  bool WeaponHasKind(u32 kind) const;
  // The kind of the row under the cursor; 46 without rows.
  u32 KindUnderCursor() const;

  CSpriteCell badges[kKinds];
  u32 kinds[kKinds] = {};
  u32 currentKinds[kAttributeSlots] = {46, 46, 46, 46, 46, 46, 46, 46};
  f32 rect[4] = {};
};

class CAttributeChoicePanel : public CMenuPart {
 public:
  static constexpr f32 kRect[4] = {174, 246, 846, 492};

  [[nodiscard]] bool Init(orgl::IMemoryAllocator* allocator) override;
  void Term(orgl::IMemoryAllocator* allocator) override;
  u32 Update(f32 dt) override;
  void Draw(u32 layer) override;
  void Open() override;
  void Close() override;

  // The unlocked kinds in kind order, the cursor on row 0, for `player`.
  void Fill(u32 player);
  // The kind under the list's cursor; 46 while hidden or without rows.
  u32 KindUnderCursor() const;
  u32 RowCount() const { return list ? list->count : 0; }

  u32 currentKind = kAttributeNone;
  CAttributeChoiceList* list = nullptr;
  CMenuScrollBar* bar = nullptr;
  f32 rect[4] = {kRect[0], kRect[1], kRect[2], kRect[3]};
};
