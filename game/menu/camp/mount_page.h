#pragma once
// The mount page of the camp roots: the chara of a player slot chooses which
// of the roster's mounts it rides, or gives its mount up. The unit header
// shows the chara (and switches player slots in a game of two), a grid of
// mount cards three columns wide with four rows in view, and the detail
// panel of the mount under the cursor, whose ability view button 0x2 opens.
// Deciding writes the mount index into the chara's growth record at once,
// then the player slot's record and the linked charas follow. Main thread
// only.
#include "game/menu/camp/parts/mount_parts.h"
#include "game/ui/menu/menu_window.h"
#include "game/ui/parts/menu_dialog.h"

class CMountPage : public CMenuWindow {
 public:
  static constexpr u32 kCardColumns = CMountGridCursor::kColumns;
  static constexpr u32 kRowsInView = 4;
  static constexpr u32 kCaptionBrowse = 25, kCaptionAbilities = 26, kCaptionSwitched = 154;
  static constexpr u32 kTutorialPopup = 81;
  static constexpr u32 kIconGroup = 5;
  static constexpr u32 kPadButtonRemove = 0x1;
  static constexpr f32 kFirstCard[2] = {288, 324}, kCardPitch[2] = {168, 144};
  static constexpr f32 kPanel[2] = {966, 342}, kBox[2] = {1002, 750};

  // Before each visit: the pad and the player slot (-1: the pad's default).
  void Setup(u32 padIndex, i32 playerSlot);

  [[nodiscard]] bool OnInit(orgl::IMemoryAllocator* allocator) override;
  void OnTerm(orgl::IMemoryAllocator* allocator) override;
  void OnOpen() override;
  // 3 in a frame in which the cursor moved or the slot switched; 2 once the
  // page is hidden after a cancel; else 0.
  u32 Update(f32 dt) override;
  void UpdateInput(f32 dt) override;
  void DrawMain(u32 layer) override;

  // The roster index of the mount at list position `n` (255 past the cards).
  u32 RosterIndexAt(u32 n) const { return n < cardCount ? m_rosterIndex[n] : mount_parts::kNoMount; }
  // The mount index the shown chara rides now (255: none).
  u32 CurrentMountIndex() const;

  CMountCard* cards[kSlotRecordCount] = {};
  CMountGridCursor* grid = nullptr;
  u32 leaving = 0;
  u32 chara = mount_parts::kNoChara;
  u32 slot = 0;
  CMenuDialog header;
  CMountDetailPanel detail;
  u32 cursorRecord = 0;
  u32 cardCount = 0;
  u32 abilityView = 0;
  i32 firstRow = -1, lastRow = -1;
  u32 pad = 0;

 private:
  // The usable mounts in roster order into the position table; their count.
  u32 CollectUsableMounts();
  void LayOutCards();
  // After the cursor moved from list position a to b.
  void FollowCursorRow(u32 from, u32 to);
  void RefreshForSlot();
  void CloseAbilityView();
  // The chara's growth record; null for a chara outside the roster.
  CCharaGrowth* Growth() const;
  void WriteMountIndex(u32 index);
  const S_SLOT_RECORD* RecordAt(u32 n) const;

  u32 m_rosterIndex[kSlotRecordCount] = {};
  u32 m_switched = 0;
};

// The camp roots' factory (tag 45, constructed, Init; null on failure).
[[nodiscard]] CMountPage* CreateMountPage(orgl::IMemoryAllocator* allocator);
