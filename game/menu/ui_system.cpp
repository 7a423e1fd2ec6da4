#include "game/menu/ui_system.h"

#include "game/ui/draw2d/image_bank.h"
#include "game/ui/draw2d/screen_fade.h"
#include "game/ui/draw2d/sprite_group.h"
#include "game/ui/menu/blink_pulse.h"
#include "game/ui/parts/caption_bar.h"
#include "game/ui/parts/loading_screen.h"
#include "game/ui/parts/saving_indicator.h"
#include "game/ui/text/text_printer.h"
#include "game/ui/ui_services.h"

namespace {

// Every row of the UI system's groups is an archive entry stored compressed.
S_UI_GROUP_FILE SheetRow(u32 sheetId, u32 spriteCount) {
  S_UI_GROUP_FILE row;
  row.fileId = sheetId;
  row.spriteCount = spriteCount;
  row.compressed = 1;
  return row;
}

// Set by a start, cleared by the stop that follows: the boot state's
// shut-down and the start-up step's release may both stop the system.
bool g_up = false;

}  // namespace

bool IsUiSystemUp() { return g_up; }

bool UiSystemStart() {
  g_up = true;
  orgl::IMemoryAllocator* heap = g_UiServices.mainHeap;
  if (!Draw2DInit()) return false;
  g_ScreenFade.Init();
  if (!CLoadingScreen::Create(heap)) return false;
  g_pLoadingScreen->ShowAndReset();
  if (!CSavingIndicator::Create(heap)) return false;
  if (!g_TextPrinter.Init()) return false;
  const S_UI_GROUP_FILE boot = SheetRow(kBootSheetId, 16);
  CUiResourceGroup& group = g_UiResourceGroups[kUiBootGroup];
  if (!group.Load(&boot, 1, nullptr)) return false;
  return group.Poll(0);
}

bool UiSystemBootLoad() {
  const S_UI_GROUP_FILE rows[] = {SheetRow(kMenuSheetId, 82), SheetRow(7405, 54), SheetRow(17217, 231)};
  return g_UiResourceGroups[kUiCommonGroup].Load(rows, 3, nullptr);
}

bool UiSystemBootFinish() {
  CUiResourceGroup& common = g_UiResourceGroups[kUiCommonGroup];
  if (!common.Poll(0)) return false;
  orgl::IMemoryAllocator* heap = g_UiServices.mainHeap;
  // Every menu reads these three as present: without one the game ends here.
  return CMenuBanner::Create(heap) && CHintLabel::Create(heap) && CCaptionBar::Create(heap);
}

void UiSystemUpdate(f32 factor) { g_BlinkPulse.Update(factor); }

void UiSystemDraw2D(C2DContext* ctx) {
  g_ScreenFade.Update();
  Draw2DFlushLayers(ctx);
  g_TextPrinter.BeginFrame();
  g_TextPrinter.ResetStyle();
}

void UiSystemStop() {
  if (!g_up) return;
  g_up = false;
  orgl::IMemoryAllocator* heap = g_UiServices.mainHeap;
  g_ImageBank.UnloadAll();
  UnloadUiResourceGroups();
  CMenuBanner::Destroy(heap);
  CHintLabel::Destroy(heap);
  CCaptionBar::Destroy(heap);
  g_TextPrinter.Term();
  Draw2DScratchFree();
}
