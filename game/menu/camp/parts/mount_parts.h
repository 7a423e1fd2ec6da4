#pragma once
// The parts that show the roster's mounts in the camp menus: a card with one
// mount's picture, the detail panel of one mount with a view of its
// abilities, and the cursor over a grid of three columns with its scroll bar.
// The mount page lays them out; other camp pages drive the same parts
// through the operations below. They only read progress data. Main thread
// only.
#include "game/data/roster_data.h"
#include "game/ui/lists/attribute_info_box.h"
#include "game/ui/menu/menu_cursor.h"
#include "game/ui/parts/icon_parts.h"

class CMenuScrollBar;
struct CPlayerCharaRecord;

namespace mount_parts {
constexpr u32 kNoMount = 255;  // a chara's mount index without a mount
constexpr u32 kNoChara = 70;
constexpr u32 kChanged = 3;  // an Update result: the cursor or the view changed
// The mount record a chara record rides (the roster's, read with the add-on
// rule); null without a record or a mount.
const S_SLOT_RECORD* MountOf(const CPlayerCharaRecord* chara);
// Byte 58 of the record's growth copy; 255 without a record.
u32 MountIndexOf(const CPlayerCharaRecord* chara);
// The present abilities (non-zero ability bytes) of a record; 0 for null.
u32 CountAbilities(const S_SLOT_RECORD* record);
}  // namespace mount_parts

class CMountCard : public CMenuObject {
 public:
  [[nodiscard]] static CMountCard* Create(orgl::IMemoryAllocator* allocator) {
    return CMenuObject::Create<CMountCard>(allocator);
  }

  // The badge cell's step, then the card's transition ends; 0.
  u32 Update(f32 dt) override;
  // Nothing while unplaced (x or y -1); else the card with its picture, the
  // equipped tag on every card of the kind the chara rides, and the badge.
  void Draw(u32 layer) override;

  // Shows the record; the badge cell comes in at the card's place, the card
  // slides in from the left.
  void SetRecord(const S_SLOT_RECORD* r);
  bool IsPlaced() const { return x != -1.0f && y != -1.0f; }
  void Unplace() { x = y = -1.0f; }

  u32 highlighted = 0;
  f32 x = -1.0f, y = -1.0f;
  const S_SLOT_RECORD* record = nullptr;
  CSpriteCell badge;
  u32 currentMount = mount_parts::kNoMount;  // the shown chara's mount index
  u32 hideEquippedTag = 0;
  u32 showBadge = 0;
};

class CMountDetailPanel : public CMenuObject {
 public:
  static constexpr u32 kPadButtonAbilities = 0x2;
  static constexpr u32 kNoAbility = 3;

  [[nodiscard]] static CMountDetailPanel* Create(orgl::IMemoryAllocator* allocator) {
    return CMenuObject::Create<CMountDetailPanel>(allocator);
  }

  // ---- the virtual operations
  void Term(orgl::IMemoryAllocator* allocator) override;
  // The badge and the box step; while open the ability cursor follows the
  // pad. 3 in the frame the ability view was toggled, else 0.
  u32 Update(f32 dt) override;
  void Draw(u32 layer) override;
  // Button 0x2 toggles the ability view (refused with sound 4 without
  // abilities) while input is enabled.
  void UpdateInput(f32 dt) override;
  // Opening hides the ability box at once.
  void Open() override;
  void Close() override;
  // Positions and flags without a mount or chara; input enabled.
  virtual void SetupEmpty(f32 px, f32 py, f32 bx, f32 by, u32 shown, u32 hideTag);
  // The same showing the chara's mount, the selection on the first ability.
  virtual void SetupForChara(f32 px, f32 py, f32 bx, f32 by, const CPlayerCharaRecord* chara, u32 shown,
                             u32 hideTag);

  // ---- what the pages call
  void SetChara(const CPlayerCharaRecord* chara);
  void SetRecord(const S_SLOT_RECORD* r);
  // On: the selection on the record's first ability and the box open; off:
  // the box closes.
  void SetAbilityCursor(u32 on);
  // Also leaves the ability view.
  void SetInputEnabled(u32 flag);
  void OpenForPad(u32 padIndex);
  // The selection after the pad's up and down among the filled ability
  // bytes (a press wraps, a repeat stops); 3 and sound 0 when it moved.
  u32 StepMountAbilityCursor();

  f32 x = 0, y = 0;
  f32 box[2] = {0, 0};  // the ability box's top-left corner, read by the box
  const S_SLOT_RECORD* record = nullptr;
  u32 boxShown = 0;
  u32 hideEquippedTag = 0;
  u32 pad = 2;
  const CPlayerCharaRecord* chara = nullptr;
  u32 abilityCursor = 1;
  u32 selected = kNoAbility;
  u32 abilityCount = 0;
  u32 showExtra = 0;  // the price line
  CSpriteCell badge;
  CElementInfoBox abilityBox;
  u32 boxSelection = 0;
  u32 result = 0;
  u32 inputEnabled = 1;
};

class CMountGridCursor : public CMenuCursor {
 public:
  static constexpr u32 kColumns = 3;
  static constexpr u32 kPageSize = 12;
  static constexpr u32 kVisibleRows = 4;
  static constexpr f32 kFrame[4] = {222, 300, 918, 936};
  static constexpr f32 kBarOrigin[2] = {804, 342}, kBarSize[2] = {24, 564};

  // Null when the cursor or its scroll bar cannot be made.
  [[nodiscard]] static CMountGridCursor* Create(orgl::IMemoryAllocator* allocator) {
    return CMenuObject::Create<CMountGridCursor>(allocator);
  }
  static void IndexToCell(u32 index, u32* column, u32* row) {
    *column = index % kColumns;
    *row = index / kColumns;
  }

  [[nodiscard]] bool Init(orgl::IMemoryAllocator* allocator) override;
  void Term(orgl::IMemoryAllocator* allocator) override;
  // 3 in a frame in which the cursor moved; the result once more when the
  // closing ends.
  u32 Update(f32 dt) override;
  // The grid's frame; the scroll bar above 12 items.
  void Draw(u32 layer) override;
  void UpdateInput(f32 dt) override;
  void Open() override;
  void Close() override;

  // `n` items under `padIndex` with the cursor at `index`; opens.
  void Setup(u32 n, i32 padIndex, u32 index);
  void SetupAndOpen(u32 n, i32 padIndex, u32 index);
  // The cursor put on `index` (below the count) with its cell and the bar.
  void MoveTo(u32 index);

  CMenuScrollBar* bar = nullptr;
  u32 result = 0;
  u32 rows = 0, columns = 0;
  u32 column = 0, row = 0;
};
