#pragma once
// The skill view page of the camp roots: the skills one chara carries in
// its open skill slots, the row of slots and below it the details of the
// skill in the selected slot, whose attributes the player reads one by one
// through the panel's attribute view. It changes nothing. A chara without
// a filled slot shows a centred message instead. The slot cursor is kept
// from one visit to the next. Main thread only.
#include "game/menu/camp/parts/skill_parts.h"
#include "game/ui/menu/menu_window.h"

class CSkillViewPage : public CMenuWindow {
 public:
  static constexpr u32 kCaptionView = 44, kCaptionAttributes = 45;
  static constexpr u32 kNoSkillList = 6, kNoSkillEntry = 96;
  static constexpr i32 kIconGroup = 10;
  static constexpr f32 kStripRect[4] = {222, 258, 378, 402};
  static constexpr f32 kPanelRect[4] = {198, 402, 978, 738};
  static constexpr f32 kNoteRect[4] = {228, 750, 948, 930};
  static constexpr f32 kMessageAt[2] = {960, 540};

  // Before each visit, with the chara of the current player slot (the
  // page's pad is its parameter word).
  void Setup(u32 charaId);

  [[nodiscard]] bool OnInit(orgl::IMemoryAllocator* allocator) override;
  void OnTerm(orgl::IMemoryAllocator* allocator) override;
  void OnOpen() override;
  // The panel follows the selected slot's skill; 0.
  u32 UpdateMain(f32 dt) override;
  void UpdateInput(f32 dt) override;
  void DrawMain(u32 layer) override;

  CSkillSlotStrip* strip = nullptr;
  CSkillDetailPanel* panel = nullptr;
  u32 slotCursor = 0;
  u32 chara = 70;
  u32 filledSlots = 0;
};

// The camp roots' factory (tag 45, constructed, Init; null on failure).
[[nodiscard]] CSkillViewPage* CreateSkillViewPage(orgl::IMemoryAllocator* allocator);
