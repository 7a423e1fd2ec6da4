#pragma once
// One owned weapon beside a weapon list: its card (name, level, grade,
// attributes, equipped badge) and, on pad button 0x2, a detail view in
// which a cursor walks the weapon's attribute slots and an overlay explains
// the attribute under it. The weapon change and chara info pages embed it;
// the shared weapon pages construct it and drive it through the operations
// below. It only reads progress data. Main thread only.
#include "game/data/roster_data.h"
#include "game/ui/lists/attribute_info_box.h"
#include "game/ui/parts/icon_parts.h"

struct CPlayerCharaRecord;

class CWeaponDetailPanel : public CMenuObject {
 public:
  static constexpr u32 kNoPerson = 70;
  static constexpr u32 kChanged = 3;
  static constexpr u32 kCarriedBadge = 2;  // badge mode: the carried-weapon test
  static constexpr f32 kHighlightPeriod = 2.0f;
  static constexpr u32 kPadButtonDetail = 0x2;

  [[nodiscard]] static CWeaponDetailPanel* Create(orgl::IMemoryAllocator* allocator) {
    return CMenuObject::Create<CWeaponDetailPanel>(allocator);
  }

  // ---- the virtual operations
  // Drops the weapon and closes.
  void Term(orgl::IMemoryAllocator* allocator) override;
  // The cell, the overlay and the highlight phase step; while open the
  // step result (3 when the detail view or its cursor changed).
  u32 Update(f32 dt) override;
  void Draw(u32 layer) override;
  // The detail cursor, button 0x2 (detail view on and off) and cancel.
  void UpdateInput(f32 dt) override;
  void Open() override;
  void Close() override;
  // Positions, flags and no weapon; toggling allowed, card view.
  virtual void Setup(f32 x, f32 y, f32 w, f32 h, f32 overlayX, f32 overlayY, u32 overlayOn, u32 unused,
                     u32 noBadgeFlag, u32 badge);
  // As Setup, showing a copy of the record's carried weapon for its chara.
  virtual void SetupWithRecord(f32 x, f32 y, f32 w, f32 h, f32 overlayX, f32 overlayY,
                               const CPlayerCharaRecord* record, u32 overlayOn, u32 unused, u32 noBadgeFlag,
                               u32 badge);

  // ---- set-up
  // The positions; the overlay's position, which the overlay reads.
  const f32* SetGeometry(f32 x, f32 y, f32 w, f32 h, f32 overlayX, f32 overlayY);
  // The weapon (null: none), its filled attribute count and rank value; card view.
  void SetWeapon(const CEquipItem* w);
  // Turning it on puts the cursor on slot 0.
  void SetDetail(u32 on);
  // Also leaves the detail view.
  void SetToggleAllowed(u32 allowed);
  // Opened for the pad's player in the card view, toggling allowed.
  void OpenForPad(u32 padIndex);
  bool IsDetailShown() const { return detail != 0; }
  // While open with the cursor enabled: the attribute cursor by the pad in a
  // grid of two a row over the rank value's slots; 3 when it moved, else 0.
  u32 MoveDetailCursor();

  f32 cardPos[2] = {0, 0};
  f32 size[2] = {0, 0};
  f32 overlayPos[2] = {0, 0};
  const CEquipItem* weapon = nullptr;
  u32 overlayFlag = 0;  // the overlay shows (it follows the detail view)
  u32 noBadge = 0;
  u32 pad = 2;
  u32 person = kNoPerson;
  u32 detail = 1;
  u32 cursorEnabled = 1;
  u32 cursor = 8;
  u32 attributeCount = 0;
  u32 rankValue = 0;
  CSpriteCell cell;
  CAttributeInfoBox overlay;
  u32 lastCursor = 0;
  u32 stepResult = 0;
  u32 badgeMode = 0;
  u32 toggleAllowed = 1;
  u32 drawerWord = 0;  // handed to the card: no grade for a weapon without element
  f32 highlightPhase = 0;  // seconds, 0-2

 private:
  void SetCursor(u32 n);
  CEquipItem m_recordWeapon = {};  // SetupWithRecord's copy
};

// The filled attribute slots (kind below 46; larger kinds from saves count
// as empty); 0 without a weapon.
u32 CountWeaponAttributes(const CEquipItem* weapon);
