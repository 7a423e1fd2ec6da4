#pragma once
// Menu fuzz targets: the 2-D layer, the text printer and the common sheet
// (UI group 1), read from the file source the target installed.
#include "game/ui/draw2d/draw2d.h"
#include "game/ui/draw2d/sprite_group.h"
#include "game/ui/parts/common_parts.h"
#include "game/ui/text/text_printer.h"
#include "game/ui/ui_services.h"

[[nodiscard]] inline bool StartMenuFuzzDrawing() {
  S_UI_GROUP_FILE sheet;
  sheet.fileId = kCommonSheetId;
  sheet.spriteCount = 231;
  sheet.compressed = 1;
  return Draw2DInit() && g_TextPrinter.Init() && g_UiResourceGroups[1].Load(&sheet, 1, nullptr) &&
         g_UiResourceGroups[1].Poll();
}

// A UI group of one sheet, loaded at once from the file source.
[[nodiscard]] inline bool LoadMenuFuzzGroup(CUiResourceGroup& group, u32 sheet, u32 sprites) {
  S_UI_GROUP_FILE file;
  file.fileId = sheet;
  file.spriteCount = sprites;
  file.compressed = 1;
  return group.Load(&file, 1, nullptr) && group.Poll();
}

// The UI's pads, battle and sound for a menu fuzz target: player 0 and 1
// read `pad`, the battle flag word is `flags`, no persons or portraits.
struct CMenuFuzzUi final : IUiInput, IUiBattle, IUiSound {
  S_UI_PAD GetPad(u32 player) override { return player < 2 ? pad : S_UI_PAD{}; }
  void SetPadVibration(u32, u32, u32, f32) override {}
  void SetBattleFlagBits(u64, bool) override {}
  u64 GetBattleFlagWord() override { return flags; }
  u32 GetPlayerPerson(u32) override { return kUiNoPerson; }
  const SUiSpriteRecord* GetCharacterPortrait(u32, u32) override { return nullptr; }
  const CCharaGrowth* GetUnitGrowth(u32) override { return nullptr; }
  void PlaySe(u32, f32) override {}
  S_UI_PAD pad = {};
  u64 flags = 0;
};
