#pragma once
// The chara info page of the camp roots: the charas of the player slots one
// at a time in up to three views chosen by the header's tabs: the status
// view, the carried weapon (on the weapon detail panel) and the mount (on
// the mount detail panel). The chara list above the views switches between
// the player slots. From the status view button 0x1 (the moves chart) and
// button 0x2 (the skill view) close the page with 1 and a choice the root
// reads; cancel closes with 2. The page changes no progress data. Main
// thread only.
#include "game/data/roster_data.h"
#include "game/menu/camp/parts/chara_status_panel.h"
#include "game/menu/camp/parts/mount_parts.h"
#include "game/menu/camp/parts/weapon_detail_panel.h"
#include "game/menu/player_chara_record.h"
#include "game/ui/menu/menu_window.h"
#include "game/ui/parts/menu_dialog.h"

class CMenuCharaList;

class CCharaInfoPage : public CMenuWindow {
 public:
  enum : u32 { kViewStatus = 0, kViewWeapon = 1, kViewMount = 2 };
  enum : u32 { kChoiceMovesChart = 0, kChoiceSkillView = 1 };
  static constexpr u32 kPadButtonMovesChart = 0x1, kPadButtonSkillView = 0x2;
  // Captions: one chara / several charas, and the panels' detail views.
  static constexpr u32 kCaptionStatusOne = 37, kCaptionPanelOne = 38, kCaptionStatus = 39, kCaptionPanel = 40,
                       kCaptionWeaponDetail = 41, kCaptionMountAbilities = 42;
  // Header labels: list 6 of the menu text bank.
  static constexpr u32 kLabelList = 6, kLabelStatus = 130, kLabelMount = 131, kLabelWeapon = 132;
  static constexpr i32 kIconGroup = 11;
  static constexpr u32 kHeaderLayer = 9;
  static constexpr f32 kListRect[4] = {264, 306, 870, 378};
  static constexpr f32 kStatusRect[4] = {948, 264, 1728, 906};
  static constexpr f32 kPanel[2] = {948, 264}, kWeaponSize[2] = {978, 768}, kWeaponOverlay[2] = {978, 768};
  static constexpr f32 kMountBox[2] = {984, 672};
  static constexpr f32 kHeaderBar[4] = {1134, 252, 1566, 312};

  // The player slot shown at the next opening (the first opening shows 0).
  void SetPlayerSlot(u32 slot) { playerSlot = slot; }
  // The chara list, the record copy and the three views for the stored
  // player slot (run by OnOpen).
  void Refresh() override;
  // The header's tabs from the first, labelled for the status view.
  void SetupHeader();
  // 3, less one when the weapon view is locked, less one more when the
  // mount view is locked or the shown chara has no mount.
  u32 CountTabs() const;
  // The view behind tab n: 1 is the mount view when the weapon view is
  // locked.
  static u32 ViewOfTab(u32 tab);
  u32 View() const { return ViewOfTab(tab); }
  u32 CharaCount() const;

  [[nodiscard]] bool OnInit(orgl::IMemoryAllocator* allocator) override;
  void OnTerm(orgl::IMemoryAllocator* allocator) override;
  void OnOpen() override;
  void OnClose() override;
  u32 UpdateMain(f32 dt) override;
  void UpdateInput(f32 dt) override;
  void DrawMain(u32 layer) override;

  CMenuCharaList* charaList = nullptr;
  CMenuDialog header;
  CMountDetailPanel mountPanel;
  CWeaponDetailPanel weaponPanel;
  CCharaStatusPanel statusPanel;
  u32 tab = 0;
  u32 playerSlot = 0;
  CPlayerCharaRecord record{};  // the shown slot's record; mount kind 26 before the first copy
  u32 hasSkills = 0;
  u32 choice = kChoiceMovesChart;

 private:
  u32 Pad() const { return param; }
  // The slot's record into the copy, the three panels and the has-skills
  // flag follow it.
  void ShowSlot(u32 slot);
  // The weapon the weapon view shows: game mode 0 the roster's, else the
  // record copy's own.
  const CEquipItem* ShownWeapon();
  // The views' panels back to their plain state for the view shown.
  void EnterView();
  void SetLabel();
  void SetCaption();
  bool InputAllowed() const;
  u32 SelectedEntry() const;

  CEquipItem m_recordWeapon{};
};

// The camp roots' factory (tag 45, constructed, Init; null on failure).
[[nodiscard]] CCharaInfoPage* CreateCharaInfoPage(orgl::IMemoryAllocator* allocator);
