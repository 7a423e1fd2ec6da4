/*
 * Steps, draws and queries the battle's map through menu::BattleMap(), which is asked for anew
 * where it is needed and may be null. SetLayout chooses the row of the rectangle tables that Draw
 * later frames, while Update turns a finished fade into the shown or hidden state. The marker and
 * coordinate methods hand their work to the map. ApplyVisibilityRule stands apart, reading the war
 * record and force state and writing only through the pointer it is given.
 */
#include "game/menu/field/map_panel.h"

#include "game/data/campaign_data.h"
#include "game/menu/menu_battle.h"
#include "game/menu/menu_factory.h"
#include "game/menu/menu_services.h"
#include "game/ui/parts/common_parts.h"

namespace {
constexpr i32 kMapMarkerListA0 = 9, kMapMarkerListA1 = 10, kMapMarkerListB = 103;
constexpr u32 kMapSecondForce = 1;
constexpr u8 kMapForceObjectGoneBit = 0x80;
constexpr u8 kMapWarOneVisibleSlot = 8;  // war record byte 108
constexpr u32 kMapSharedScreenMode = 3;
constexpr f32 kMapFrameGrow = 6.0f;

bool IsTableLayout(i32 n) { return n >= 0 && static_cast<u32>(n) < CMenuMapPanel::kLayouts; }
}  // namespace

const f32 CMenuMapPanel::kMapRects[kLayouts][4] = {
    {1100, 356, 1600, 856}, {1238, 356, 1738, 856}, {1100, 200, 1600, 700},
    {314, 272, 814, 772},   {1416, 105, 1776, 465}, {1464, 105, 1776, 417},
};
// Rows 0 to 3 reach 86 past the map rectangle at the sides and 38 at top and bottom; rows 4 and 5
// equal it. A map rectangle moved in one table needs the same move here.
const f32 CMenuMapPanel::kFrameRects[kLayouts][4] = {
    {1014, 318, 1686, 894}, {1152, 318, 1824, 894}, {1014, 162, 1686, 738},
    {228, 234, 900, 810},   {1416, 105, 1776, 465}, {1464, 105, 1776, 417},
};

bool CMenuMapPanel::Init(orgl::IMemoryAllocator*) {
  visible = 1;
  frame = 1;
  slideKind = kFaded;
  return true;
}

u32 CMenuMapPanel::Update(f32 dt) {
  if (!visible) return 0;
  if (IMenuBattleMap* map = menu::BattleMap()) map->Update(dt * 0.016666668f);
  // The early return for visible 0 skips these too, so a fade is not completed while the flag is
  // off.
  if (IsOpening() && IsAnimDone()) Show();
  if (IsClosing() && IsAnimDone()) Hide();
  return 0;
}

void CMenuMapPanel::Draw(u32) {
  // Only the six table rows have a frame; a stored index past them draws nothing.
  if (!visible || !IsTableLayout(layout)) return;
  const u8 alpha = GetAlpha();
  if (frame) {
    const f32* r = kFrameRects[layout];
    DrawCommonFrame63(r, kFrameLayer, alpha);
    // For layout 0 the outer frame is {1008, 312, 1692, 900}.
    const f32 grown[4] = {r[0] - kMapFrameGrow, r[1] - kMapFrameGrow, r[2] + kMapFrameGrow, r[3] + kMapFrameGrow};
    DrawCommonFrame99(grown, kFrameLayer, alpha);
  }
  // The frame is already drawn, so this holds back the map alone. The timer counts only during a
  // fade; an open panel passes whatever its value.
  if ((IsOpening() || IsClosing()) && timer <= kMapHiddenTime) return;
  if (IMenuBattleMap* map = menu::BattleMap()) map->Draw(1);
}

void CMenuMapPanel::SetLayout(i32 index) {
  if (!IsTableLayout(index)) {
    layout = index;
    return;
  }
  if (IMenuBattleMap* map = menu::BattleMap()) {
    // Only a request for 4 selects compact mode; 5 asked for directly gets full mode with the
    // narrow rectangle. Without a map the flag is not read and 4 is stored as 4.
    if (index == static_cast<i32>(kCompactLayout)) {
      map->SetCompactMode();
      if (menu::BattleFlagWord() & kNarrowMapFlag) index = kNarrowLayout;
    } else {
      map->SetFullMode();
    }
    map->SetViewRect(kMapRects[index]);
  }
  layout = index;
}

void CMenuMapPanel::ApplyVisibilityRule(u32* visible, u32 keep) {
  if (menu::PlayerSlotCount() < 2) return;
  *visible = 1;
  if (menu::GameModeWord() == kMapSharedScreenMode) return;
  const i32 war = menu::CurrentWarIndex();
  const S_WAR_RECORD* record = war >= 0 ? g_WarTable.GetRecord(static_cast<u32>(war)) : nullptr;
  // Without a current war or record the panel stays visible, as set above.
  if (!record || (record->flags & kMapWarOneVisibleSlot) == 0) return;
  bool hide = keep == 0;
  if (!hide) {
    IMenuBattle* battle = menu::Battle();
    u8 flags = 0;
    // The order matters: flags holds the object's byte only after the query succeeds.
    hide = !battle || !battle->GetForceObjectFlags(kMapSecondForce, &flags) || (flags & kMapForceObjectGoneBit) != 0;
  }
  if (hide) *visible = 0;
}

void CMenuMapPanel::AddMarker(const f32 position[2], i32 kind, u32 value) {
  IMenuBattleMap* map = menu::BattleMap();
  if (!map) return;
  if (kind == kMapMarkerListA0 || kind == kMapMarkerListA1)
    (void)map->AddMarkerA(position, value);
  else if (kind == kMapMarkerListB)
    (void)map->AddMarkerB(position, value);
  else
    (void)map->AddHudPageEntry(position, kind, value);
}

bool CMenuMapPanel::WorldToScreen(f32 out[2], const f32 world[2]) const {
  out[0] = out[1] = 0.0f;
  IMenuBattleMap* map = menu::BattleMap();
  if (!map) return false;
  map->WorldToScreen(out, world);
  return true;
}

f32 CMenuMapPanel::GetLayoutWidth(u32 n) { return n < kLayouts ? (kMapRects[n][2] - kMapRects[n][0]) / 10.0f : 0.0f; }
f32 CMenuMapPanel::GetLayoutHeight(u32 n) {
  return n < kLayouts ? (kMapRects[n][3] - kMapRects[n][1]) / 10.0f : 0.0f;
}

bool CMenuMapPanel::GetLayoutRect(f32 out[4], u32 n) const {
  if (n >= kLayouts) {
    out[0] = out[1] = out[2] = out[3] = 0.0f;
    return false;
  }
  f32 offset[2] = {0.0f, 0.0f};
  // Without a map the offset stays zero and the plain table row is returned with true.
  if (IMenuBattleMap* map = menu::BattleMap()) map->GetDrawOffset(offset);
  out[0] = kMapRects[n][0] + offset[0];
  out[1] = kMapRects[n][1] + offset[1];
  out[2] = kMapRects[n][2] + offset[0];
  out[3] = kMapRects[n][3] + offset[1];
  return true;
}

bool CMenuMapPanel::TestMapIconFlag(u8 bit, i32 index) const {
  IMenuBattleMap* map = menu::BattleMap();
  return map && map->TestIconFlag(bit, index);
}

CMenuMapPanel* CreateMenuMapPanel(orgl::IMemoryAllocator* allocator) {
  return CreateMenuObject<CMenuMapPanel>(allocator);
}
