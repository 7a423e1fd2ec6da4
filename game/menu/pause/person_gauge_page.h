#pragma once
// CPersonGaugePage: the persons whose relation record is listed, playable
// charas first, with a gauge panel for the person under the cursor.
// CPersonGaugePanel shows a person's portrait, name, relation value as a
// 0-1000 gauge and two detail rows (type, item) that stay a placeholder
// until the record reveals them; the field menu's sub-dialogs also use it to
// animate a gain with a ticking sound. Main thread only.
#include "game/ui/menu/menu_window.h"

class CMenuCharaList;

class CPersonGaugePanel : public CMenuPart {
 public:
  static constexpr u32 kLastPerson = 203;
  static constexpr f32 kMaxValue = 1000;
  static constexpr u32 kFirstHiddenItem = 286;
  static constexpr u32 kTickSound = 3;

  [[nodiscard]] bool Init(orgl::IMemoryAllocator*) override;
  u32 Update(f32 dt) override;
  void Draw(u32 layer) override;

  // The record's value shown as it stands; the open transition restarts.
  void SetPerson(i32 record);
  // From `oldValue` up to the record's value; the caller sets `animate`.
  void StartFill(u32 oldValue);
  [[nodiscard]] bool IsFilled() const;
  // The record's relation value, at most 1000; 0 without a record.
  u32 TargetValue() const;

  i32 person = -1;
  u32 highlightRow = 0;  // 0 none, 1 type, 2 item
  u32 startValue = 0;
  f32 shownValue = 0;
  f32 speed = 1.0f;
  f32 tickTimer = 0;
  u32 animate = 0;
  u32 hideType = 0;
  u32 hideItem = 0;
};

[[nodiscard]] CPersonGaugePanel* CreatePersonGaugePanel(orgl::IMemoryAllocator* allocator);

class CPersonGaugePage : public CMenuWindow {
 public:
  static constexpr u32 kCaption = 167;
  static constexpr i32 kIconGroup = 73;
  static constexpr u32 kEmptyText = 397;

  [[nodiscard]] bool OnInit(orgl::IMemoryAllocator* allocator) override;
  void OnTerm(orgl::IMemoryAllocator* allocator) override;
  void OnOpen() override;
  void UpdateInput(f32 dt) override;
  u32 UpdateMain(f32 dt) override;
  void DrawMain(u32 layer) override;

  // Playable charas (person below 100 or 1439) in display order, then the
  // other listed persons in record order.
  void Rebuild();
  // The person record of the cursor's row; -1 when none.
  i32 CursorPerson() const;

  CMenuCharaList* list = nullptr;
  CPersonGaugePanel* panel = nullptr;
};

[[nodiscard]] CMenuWindow* CreatePersonGaugePage(orgl::IMemoryAllocator* allocator);
