#pragma once
// Two small boxes that explain one attribute: an icon, its name and its
// description on three ruled lines, in a frame. CElementInfoBox explains
// element slot i of a slot record, CAttributeInfoBox attribute row i of a
// weapon. A camp page creates one of each, points it at the record it shows
// and at a position it owns (read every frame), and opens and closes it as
// the selection changes; the box slides and fades with its transition.
// Main thread only.
#include "game/ui/menu/menu_object.h"

struct CEquipItem;
struct S_SLOT_RECORD;

class CAttributeInfoBoxBase : public CMenuPart {
 public:
  // Closes the box.
  void Dismiss() { Close(); }

  const f32* origin = nullptr;  // the page's top-left corner; null draws nothing
  i32 index = 0;

 protected:
  // The attribute kind shown (46: none) and whether anything is drawn at all.
  virtual u32 GetKind(bool* drawn) const = 0;
  virtual u32 GetIconSprite() const = 0;
  void DrawBox(u32 layer);
};

class CElementInfoBox : public CAttributeInfoBoxBase {
 public:
  // Element slot `index` (0-2) of the record; a slot the record lacks (or no
  // record) shows the frame alone.
  void SetContent(const f32* boxOrigin, const S_SLOT_RECORD* slotRecord, i32 slot);
  void Draw(u32 layer) override { DrawBox(layer); }

  const S_SLOT_RECORD* record = nullptr;

 protected:
  u32 GetKind(bool* drawn) const override;
  u32 GetIconSprite() const override;
};

class CAttributeInfoBox : public CAttributeInfoBoxBase {
 public:
  // Attribute row `index` (0-7) of the weapon; without a weapon the frame
  // alone, an empty row nothing at all.
  void SetContent(const f32* boxOrigin, const CEquipItem* weapon, i32 row);
  void Draw(u32 layer) override { DrawBox(layer); }

  const CEquipItem* record = nullptr;

 protected:
  u32 GetKind(bool* drawn) const override;
  u32 GetIconSprite() const override;
};
