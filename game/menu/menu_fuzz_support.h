#pragma once
// Menu fuzz targets: the 2-D layer, the text printer and the common sheet
// (UI group 1), read from the file source the target installed.
#include <algorithm>
#include <cstddef>
#include <cstring>
#include <string>
#include <vector>

#include "game/data/campaign_fakes.h"
#include "game/data/fake_file_source.h"
#include "game/data/item_data.h"
#include "game/data/game_data_files.h"
#include "game/data/person_data.h"
#include "game/data/roster_data.h"
#include "game/data/text_bank.h"
#include "game/menu/menu_role_fakes.h"
#include "game/menu/menu_services.h"
#include "game/menu/player_chara_record.h"
#include "game/ui/draw2d/draw2d.h"
#include "game/ui/draw2d/sprite_group.h"
#include "game/ui/menu/menu_object.h"
#include "game/ui/parts/common_parts.h"
#include "game/ui/text/text_printer.h"
#include "game/ui/ui_services.h"
#include "tools/fixtures/game_data.h"
#include "tools/fixtures/ui_sheets.h"
#include "tools/fixtures/ui_text.h"
#include "tools/testing/fuzz_device.h"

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

// What the camp pages draw with: the 2-D layer, the text printer, the chara
// table, the menu texts (committed to `heap`) and the common sheet.
[[nodiscard]] inline bool StartCampFuzzPages(orgl::IMemoryAllocator* heap) {
  return Draw2DInit() && g_TextPrinter.Init() && g_CharaParamTable.Load() && g_MenuTextBank.Load() &&
         g_MenuTextBank.Commit(heap) && LoadMenuFuzzGroup(g_UiResourceGroups[1], kCommonSheetId, 231);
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

// The font and the common sheet every menu fuzz target draws with, the game
// data read from `source`, and the UI's heap, pads, battle and sound.
inline void InstallMenuFuzzUi(CFakeFileSource& source, orgl::IMemoryAllocator* heap, CMenuFuzzUi& ui) {
  source.Set(kFontFileId, talv::fixtures::WriteFontFile());
  source.Set(kCommonSheetId, talv::fixtures::WriteSheetFile(4, true));
  SetGameDataFileSource(&source, heap);
  g_UiServices.mainHeap = heap;
  g_UiServices.input = &ui;
  g_UiServices.battle = &ui;
  g_UiServices.sound = &ui;
}

// Both text banks over `source` (odd entries `shortText`, the others
// `longText`: rows of both lengths), the UI as above, then the drawing and
// both banks committed to `heap`.
[[nodiscard]] inline bool StartMenuTextFuzz(CFakeFileSource& source, orgl::IMemoryAllocator* heap, CMenuFuzzUi& ui,
                                            const char* shortText, const char* longText) {
  const auto text = [=](u32, u32 entry) { return std::string(entry % 2 ? shortText : longText); };
  source.Set(g_MainTextBank.GetFileId(), talv::fixtures::BuildTextBankFile(g_MainTextBank, text));
  source.Set(g_MenuTextBank.GetFileId(), talv::fixtures::BuildTextBankFile(g_MenuTextBank, text));
  InstallMenuFuzzUi(source, heap, ui);
  return StartMenuFuzzDrawing() && g_MenuTextBank.Load() && g_MenuTextBank.Commit(heap) && g_MainTextBank.Load() &&
         g_MainTextBank.Commit(heap);
}

// A page's walk by a fuzz input: 12 steps with no pad while it opens, then
// one a u32 pad word of the input from `padAt`, at most `maxPads` of the
// `wanted` (and as many as the input holds); with `repeatsOnly` the words
// are held and repeated, never pressed. `check` runs after each step, then
// the page is drawn.
template <class Check>
void WalkMenuPageByPads(CMenuObject* page, CMenuFuzzUi& ui, orgl::CDX11GraphicsDevice* device, const u8* data,
                        std::size_t size, std::size_t padAt, u32 wanted, u32 maxPads, bool repeatsOnly,
                        Check check) {
  constexpr u32 kOpenSteps = 12;
  const u32 pads = std::min<u32>(wanted % (maxPads + 1), size > padAt ? static_cast<u32>((size - padAt) / 4) : 0);
  for (u32 i = 0; i < kOpenSteps + pads; ++i) {
    ui.pad = {};
    if (i >= kOpenSteps) {
      u32 bits = 0;
      std::memcpy(&bits, data + padAt + 4 * (i - kOpenSteps), 4);
      ui.pad.pressed = ui.pad.held = ui.pad.repeat = bits;
      if (repeatsOnly) ui.pad.pressed = 0;
    }
    (void)page->Step(1.0f);
    check();
    g_TextPrinter.BeginFrame();
    page->Render(7);
    Draw2DFlushLayers(device);
  }
  ui.pad = {};
}

// Up to two player slots over records of their own, behind the menus'
// player-slot entries (plain function pointers: one target runs a process).
struct SMenuFuzzPlayers {
  static inline u32 slotCount = 1;
  static inline u32 charas[2] = {};
  static inline CPlayerCharaRecord records[2] = {};

  static void Install() {
    test::UseMenuFakes().playerSlots.playerSlotCount = [] { return slotCount; };
    test::UseMenuFakes().playerSlots.playerSlotChara = [](u32 slot) { return slot < 2 ? charas[slot] : 70u; };
    test::UseMenuFakes().playerSlots.playerCharaRecord = [](u32 slot) -> const CPlayerCharaRecord* {
      return slot < slotCount ? &records[slot] : nullptr;
    };
    test::UseMenuFakes().playerSlots.syncPlayerCharaRecord = [](u32 slot, u32 chara) {
      if (slot < 2 && chara < kRosterCharaCount)
        std::memcpy(records[slot].growth, &g_RosterData.m_growth[chara], sizeof records[slot].growth);
    };
  }
};

// The growth and camp screens' fuzz targets: the campaign game data, the
// font and the common sheet, numbered main texts and menu texts with stray
// format marks, the item, person and person-index tables; made once.
struct CCampScreenFuzzEnvironment {
  CCampScreenFuzzEnvironment() {
    device = talv::FuzzGraphicsDevice();
    AddCampaignGameData(source);
    source.Set(g_MainTextBank.GetFileId(), talv::fixtures::BuildTextBankFile(g_MainTextBank, [](u32 list, u32 entry) {
                 return "M" + std::to_string(list) + "x" + std::to_string(entry);
               }));
    source.Set(g_MenuTextBank.GetFileId(), talv::fixtures::BuildTextBankFile(g_MenuTextBank, [](u32 list, u32 entry) {
                 return entry % 3 ? "%s m" + std::to_string(list) : std::string("%s%d%s%d");
               }));
    charas = source.Get(7480);
    InstallMenuFuzzUi(source, &mainHeap, pads);
    SetGameDataFileSource(&source, &fileHeap);
    if (!StartMenuFuzzDrawing() || !g_ItemTable.Load() || !g_PersonTable.Load() || !g_PersonIndexTable.Load() ||
        !g_MainTextBank.Load() || !g_MainTextBank.Commit(&mainHeap) || !g_MenuTextBank.Load() ||
        !g_MenuTextBank.Commit(&mainHeap))
      __builtin_trap();
  }
  orgl::CDX11GraphicsDevice* device;
  CTestHeap mainHeap, fileHeap;
  CFakeFileSource source{&fileHeap};
  CMenuFuzzUi pads;
  std::vector<u8> charas;
};
