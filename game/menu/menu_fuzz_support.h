#pragma once
// Menu fuzz targets: the 2-D layer, the text printer and the common sheet
// (UI group 1), read from the file source the target installed.
#include "game/ui/draw2d/draw2d.h"
#include "game/ui/draw2d/sprite_group.h"
#include "game/ui/parts/common_parts.h"
#include "game/ui/text/text_printer.h"

[[nodiscard]] inline bool StartMenuFuzzDrawing() {
  S_UI_GROUP_FILE sheet;
  sheet.fileId = kCommonSheetId;
  sheet.spriteCount = 231;
  sheet.compressed = 1;
  return Draw2DInit() && g_TextPrinter.Init() && g_UiResourceGroups[1].Load(&sheet, 1, nullptr) &&
         g_UiResourceGroups[1].Poll();
}
