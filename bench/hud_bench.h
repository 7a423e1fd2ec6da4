#pragma once
// What the HUD benchmarks share: a UI sheet group loaded from the fixture
// file source, and the tear-down of the 2-D drawing, text printer, groups
// and services the HUD drew through.
#include "game/battle/state/battle_state.h"
#include "game/data/game_data_files.h"
#include "game/hud/hud_role_fakes.h"
#include "game/hud/hud_services.h"
#include "game/ui/draw2d/draw2d.h"
#include "game/ui/draw2d/sprite_group.h"
#include "game/ui/text/text_printer.h"
#include "game/ui/ui_services.h"

namespace bench_hud {

inline bool LoadSheetGroup(u32 group, u32 sheetId, u32 sprites) {
  S_UI_GROUP_FILE f;
  f.fileId = sheetId;
  f.spriteCount = sprites;
  f.compressed = 1;
  return g_UiResourceGroups[group].Load(&f, 1, nullptr) && g_UiResourceGroups[group].Poll();
}

inline void TearDownHudDrawing() {
  g_HudServices = SHudServices{};
  g_BattleGlobals = SBattleGlobals{};
  g_TextPrinter.Term();
  for (CUiResourceGroup& g : g_UiResourceGroups) g.Unload();
  SetGameDataFileSource(nullptr, nullptr);
  Draw2DTerm();
  g_UiServices = S_UI_SERVICES{};
}

}  // namespace bench_hud
