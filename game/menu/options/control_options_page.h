#pragma once
// The controls page of the options menu: five camera and pad settings of
// the player (the pad's vibration switch, the right stick's two axis
// switches, the camera's auto-pitch switch and the camera speed slider), a
// row that opens the key assignment page, and the defaults and confirm
// buttons. Confirm and cancel also look at the pad button page's capture:
// a pad table changed since the page opened counts as a change.
//
// The options menu (or the host, in mode 2) hands the page its pad button
// and key assignment pages and the reload flag before it opens: with reload
// 0 (back from the key assignment page) the values the player was editing
// stay. Main thread only.
#include "game/menu/options/settings_pages.h"

class CKeyAssignPage;
class CPadButtonPage;

class CControlOptionsPage : public COptionsSettingsPage {
 public:
  static constexpr u32 kKeyRow = 5;

  CControlOptionsPage();

  void SetPadPage(CPadButtonPage* page, u32 pageMode, u32 reloadFlag);
  // The key assignment page; its player and arrays are its own.
  void SetKeyPage(CKeyAssignPage* page, u32 pageMode, u32 reloadFlag);

  CPadButtonPage* padPage = nullptr;
  CKeyAssignPage* keyPage = nullptr;
  u32 reload = 1;

 protected:
  COptionSelector* CreateSelector(orgl::IMemoryAllocator* allocator, u32 row) override;
  void LoadRows() override;
  void StoreRows() override;
  void ResetRows() override;
  void RestoreStoredRows() override;
  void GetHelp(u32 row, u32* id, u32* list) const override;
  bool ExtraDiffers() const override;
  bool CancelAsksAboutExtra() const override { return mode == 0; }
  void OnDiscardAsked() override;
  void OnDecideExtraRow(u32 row) override;
  bool ReadsStoredValues() const override { return reload != 0; }
  u32 StartRow() const override { return reload != 0 ? 0 : kKeyRow; }

 private:
  // The shown values of the player's bytes.
  void ReadBlock(u32 (&values)[5]) const;
  void WriteBlock(const u32 (&values)[5]);
};

COptionsSettingsPage* CreateControlOptionsPage(orgl::IMemoryAllocator* allocator);
