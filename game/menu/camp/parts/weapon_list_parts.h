#pragma once
// The parts of every list of owned weapons in the camp menus: the cursor
// over up to the 20 weapon slots of one weapon owner with its scroll bar
// (five rows show at a time), and one visible row showing one weapon. The
// weapon pages build their lists from these and set them up directly. Both
// only read progress data. Main thread only.
#include "game/ui/menu/menu_cursor.h"
#include "game/ui/parts/icon_parts.h"

struct CEquipItem;

// The list geometry every weapon list shares.
namespace weapon_list {
constexpr u32 kVisibleRows = 5;
constexpr f32 kRowWidth = 648, kRowHeight = 138, kRowPitch = 114;
constexpr f32 kFirstRowX = 264, kFirstRowY = 324;
constexpr f32 kBarOrigin[2] = {906, 342}, kBarSize[2] = {24, 564};
constexpr u32 kNoChara = 70;
}  // namespace weapon_list

class CWeaponListCursor : public CMenuCursor {
 public:
  static constexpr u32 kMoved = 3;

  // Allocated (tag 45), constructed and Init; null when either fails.
  [[nodiscard]] static CWeaponListCursor* Create(orgl::IMemoryAllocator* allocator) {
    return CMenuObject::Create<CWeaponListCursor>(allocator);
  }

  // Makes the scroll bar; false without it.
  [[nodiscard]] bool Init(orgl::IMemoryAllocator* allocator) override;
  void Term(orgl::IMemoryAllocator* allocator) override;
  // 3 in a frame in which the cursor moved; the pending result (once) in the
  // frame the closing ends; else 0.
  u32 Update(f32 dt) override;
  // The scroll bar, for six weapons or more.
  void Draw(u32 layer) override;
  void Open() override;
  void Close() override;

  // `count` weapons under `pad` with the cursor at `first`, five rows a
  // page, the bar at the list's place; it slides in from the left.
  void SetList(u32 weaponCount, i32 padIndex, u32 first);
  void SetListAndOpen(u32 weaponCount, i32 padIndex, u32 first);

  CMenuScrollBar* bar = nullptr;
  u32 pendingResult = 0;  // handed out once when the closing ends
  u32 active = 1;         // the cursor moves only while set
};

class CWeaponRow : public CMenuObject {
 public:
  [[nodiscard]] static CWeaponRow* Create(orgl::IMemoryAllocator* allocator) {
    return CMenuObject::Create<CWeaponRow>(allocator);
  }

  // The sprite cell's step, then the row's transition ends; 0.
  u32 Update(f32 dt) override;
  // Nothing while unplaced; else the weapon's card, slid with the row.
  void Draw(u32 layer) override;

  void Reset();
  // Shows `w` (null: an empty row) at the row's position, sliding in from the left.
  void SetWeapon(const CEquipItem* w);
  bool IsPlaced() const { return !(position[0] == -1.0f && position[1] == -1.0f); }

  u32 selected = 0;
  f32 position[2] = {-1.0f, -1.0f};  // (-1, -1): not placed
  u32 rowIndex = 0;                  // 0-4 among the visible rows
  CSpriteCell cell;
  const CEquipItem* weapon = nullptr;
  u32 chara = weapon_list::kNoChara;  // whose carried weapon gets the badge
  u32 detail = 0;                     // the page shows the card's detail view
  u32 drawerWords[2] = {0, 0};        // the card's number: shown, value
  u32 iconCell = 0;                   // the card draws the sprite cell too
};
