#include "game/hud/hud_services.h"

#include <cstring>

#include "game/ui/draw2d/sprite_group.h"
#include "game/ui/text/text_printer.h"

S_HUD_SERVICES g_HudServices{};

namespace {
constexpr u32 kCommonGroup = 1, kHudGroup = 2;
constexpr u32 kCommonSheet = 17217, kHudSheet = 17218;
}  // namespace

const SUiSpriteRecord* HudSheetSprite(u32 sheet, u32 n) {
  const CUiResourceGroup& group = g_UiResourceGroups[kHudGroup];
  return group.HasSheet(sheet) ? group.GetSprite(sheet, n) : nullptr;
}
const SUiSpriteRecord* HudSprite(u32 n) { return HudSheetSprite(kHudSheet, n); }
const SUiSpriteRecord* CommonSprite(u32 n) {
  const CUiResourceGroup& group = g_UiResourceGroups[kCommonGroup];
  return group.HasSheet(kCommonSheet) ? group.GetSprite(kCommonSheet, n) : nullptr;
}

void HudColour(u32 index, u8 out[4]) {
  const u32 word = GetTextTableColour(index);
  std::memcpy(out, &word, 4);
}

bool HudIsHudSuppressed() { return g_HudServices.battle && g_HudServices.battle->IsHudSuppressed(); }
bool HudIsPlayerResourceSetFlagged() {
  return g_HudServices.battle && g_HudServices.battle->IsPlayerResourceSetFlagged();
}
bool HudIsBattleEnded() {
  return g_HudServices.battle && g_HudServices.battle->HasEventSystem() && g_HudServices.battle->IsPhaseActive();
}

void HudTransformPoint(const f32 m[16], const f32 p[3], f32 out[4]) {
  for (u32 c = 0; c < 4; ++c) out[c] = p[0] * m[c] + p[1] * m[4 + c] + p[2] * m[8 + c] + m[12 + c];
}
