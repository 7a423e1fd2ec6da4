#pragma once
// The skill slots page of the camp roots: the chara of a player slot puts
// learned skills into its open skill slots, takes them out again and reads
// each skill's attributes. Three states: 0 the chara list of the player
// slots in use, with the chosen chara's slots as a framed preview; 1 the
// unit header, the grid of learned skills and the slot strip at the top
// left, a cursor over the open slots; 2 the grid's cursor picks the skill
// for the chosen slot. The change from 0 to 1 and back waits for the parts
// of one state to close before those of the other open. Every change is
// written into the chara's growth record at once, then the player slot's
// record and the linked charas follow. Main thread only.
#include "game/menu/camp/parts/skill_parts.h"
#include "game/ui/menu/menu_window.h"
#include "game/ui/parts/menu_dialog.h"

class CMenuCharaList;

class CSkillSlotsPage : public CMenuWindow {
 public:
  enum : u32 { kStateCharas = 0, kStateSlots = 1, kStateSkills = 2 };
  static constexpr u32 kCaptionOneChara = 32, kCaptionCharas = 33, kCaptionSlots = 34, kCaptionSkills = 35,
                       kCaptionAttributes = 36;
  static constexpr u32 kTutorialPopup = 57;
  static constexpr i32 kIconGroup = 10;
  static constexpr u32 kPadButtonClear = 0x1;
  static constexpr u32 kPadButtonDetails = CSkillDetailPanel::kPadButtonAttributes;
  static constexpr f32 kListRect[4] = {264, 306, 870, 450};
  static constexpr f32 kPreviewStripRect[4] = {984, 324, 1740, 558};
  static constexpr f32 kStripRect[4] = {240, 324, 924, 468};
  static constexpr f32 kGridRect[4] = {198, 450, 996, 948};
  static constexpr f32 kPanelRect[4] = {1020, 402, 1752, 738};
  static constexpr f32 kHeaderOrigin[2] = {300, 248};
  static constexpr f32 kPortrait[4] = {252, 222, 372, 330};

  // Before each visit (the page's pad is its parameter word): the chara
  // list of the player slots, the grid of learned skills, the first slot's
  // chara shown in the strip, the page in state 0.
  void Setup();

  [[nodiscard]] bool OnInit(orgl::IMemoryAllocator* allocator) override;
  void OnTerm(orgl::IMemoryAllocator* allocator) override;
  void OnOpen() override;
  // The panel follows the skill in focus, the header and the chara list
  // choose the chara, the hand-overs between states 0 and 1 finish; 0.
  u32 UpdateMain(f32 dt) override;
  void UpdateInput(f32 dt) override;
  void DrawMain(u32 layer) override;

  // The skill the panel shows: the grid's in state 2, else the strip's.
  u32 SkillInFocus() const;
  u32 OpenSlotCount() const { return skill_parts::OpenSlotCount(Growth()); }
  // The chara list's selected entry (the page's pad's cursor).
  u32 SelectedEntry() const;

  CSkillSlotStrip* strip = nullptr;
  CSkillCandidateGrid* grid = nullptr;
  CSkillDetailPanel* panel = nullptr;
  CMenuCharaList* charaList = nullptr;
  u32 pageState = kStateCharas;
  u32 slotCursor = 0;
  u32 chara = 70;
  u32 slot = 0;
  CMenuDialog header;
  u32 returning = 0;
  u32 entering = 0;
  u32 storedCaption = kCaptionSlots;

 private:
  CCharaGrowth* Growth() const { return skill_parts::GrowthOf(chara); }
  u32 Pad() const { return param; }
  // The header, strip, grid flags and slot cursor for the current slot.
  void RefreshChara();
  // The strip's values and the grid's in-use tags from the growth record.
  void ShowSlots();
  void Synchronise();
  // Back to state 1 from state 2 (decided or cancelled).
  void LeaveSkillChoice();
  // Switching in the header where the list offers a second chara and the
  // battle allows it.
  void AllowHeaderSwitching(bool allow);
  void StepSlotCursor();
};

// The camp roots' factory (tag 45, constructed, Init; null on failure).
[[nodiscard]] CSkillSlotsPage* CreateSkillSlotsPage(orgl::IMemoryAllocator* allocator);
