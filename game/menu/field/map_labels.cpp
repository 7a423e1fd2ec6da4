/*
 * Keeps a column of map labels and draws each as a bar with a name and, when its point lies far
 * enough to the right, a line to that point. Add fills slots and points side by side, Arrange
 * orders both by height on the screen, and Update refreshes the points without sorting again, so
 * labels keep their rows while officers move. A slot and its point share an index, so code that
 * reorders one array has to reorder the other.
 */
#include "game/menu/field/map_labels.h"

#include <utility>

#include "game/menu/field/map_panel.h"
#include "game/menu/menu_factory.h"
#include "game/menu/menu_services.h"
#include "game/ui/draw2d/renderer2d.h"
#include "game/ui/parts/common_parts.h"
#include "game/ui/text/text_printer.h"

namespace {
constexpr u8 kLabelLineAlpha = 200;
constexpr u8 kLabelSideLine[2][4] = {{20, 60, 180, kLabelLineAlpha}, {192, 20, 20, kLabelLineAlpha}};
constexpr u8 kLabelPointLine[4] = {110, 25, 110, kLabelLineAlpha};
// Officers of other sides take the grey the officer detail part uses.
constexpr u8 kLabelOtherLine[4] = {230, 230, 230, kLabelLineAlpha};
constexpr u32 kLabelSideName[2] = {132, 133};
constexpr u32 kLabelPointName = 9;
constexpr u32 kLabelLineWidth = 18;
// Offsets from the slot's top left corner; the rule's middle works out at 52.5.
constexpr f32 kLabelRuleLeft = 30, kLabelRuleRight = 234, kLabelRuleMid = (51.0f + 54.0f) / 2.0f;
constexpr f32 kLabelLineReach = 20;
constexpr f32 kLabelNameBox[4] = {30, 24, 234, 48};
constexpr u32 kLabelNameBytes = 256;
}  // namespace

void CMapLabelList::Clear() {
  for (SSlot& s : slots) s = {kEmpty, 0};
  for (auto& p : points) p[0] = p[1] = 0.0f;
  count = 0;
}

// Gives two separate answers: the return value says whether out holds a usable point, and counted
// says whether the label deserves a slot. A label can be counted without a point, for example an
// officer with a troop while no map panel is set.
bool CMapLabelList::ComputePoint(const SSlot& slot, f32 out[2], bool* counted) const {
  *counted = false;
  IMenuBattle* battle = menu::Battle();
  switch (slot.kind) {
    case kEmpty:
      return false;
    case kOfficer: {
      SMenuOfficer officer{};
      if (!battle || !battle->GetOfficer(slot.id, &officer) || !officer.hasTroop) return false;
      if (officer.troopFlags & kExcludedTroopFlags) return false;
      *counted = true;
      if (!mapPanel) return false;
      // Bit 21 of the troop flags selects the second of the officer's two positions.
      const u32 which = (officer.troopFlags & kSecondPositionFlag) ? 1 : 0;
      return mapPanel->WorldToScreen(out, officer.positions[which]);
    }
    case kStagePoint: {
      *counted = true;
      f32 world[2];
      if (!mapPanel || !battle || !battle->GetStagePoint(slot.id, world)) return false;
      return mapPanel->WorldToScreen(out, world);
    }
    default:
      *counted = true;
      return false;
  }
}

void CMapLabelList::Add(u32 packed) {
  if (count >= kSlots) return;
  SSlot& slot = slots[count];
  // The low half is the kind and the high half the id, so 0x00050001 is stage point 5. The slot is
  // written before the check, and a refused label simply stays beyond the count until the next Add
  // overwrites it.
  slot = {static_cast<u16>(packed & 0xFFFF), static_cast<u16>(packed >> 16)};
  f32 point[2] = {0.0f, 0.0f};
  bool counted = false;
  (void)ComputePoint(slot, point, &counted);
  if (!counted) return;
  points[count][0] = point[0];
  points[count][1] = point[1];
  ++count;
}

bool CMapLabelList::Arrange() {
  if (mapPanel && (mapPanel->IsOpening() || mapPanel->IsClosing())) return false;
  // A bubble sort; writing pass + 1 < count rather than count - 1 keeps the unsigned arithmetic
  // from wrapping when the list is empty. Heights 300, 100, 200 come out as 100, 200, 300 after
  // the first pass.
  for (u32 pass = 0; pass + 1 < count; ++pass) {
    for (u32 i = 0; i + 1 < count - pass; ++i) {
      if (points[i][1] > points[i + 1][1]) {
        std::swap(points[i], points[i + 1]);
        std::swap(slots[i], slots[i + 1]);
      }
    }
  }
  return true;
}

u32 CMapLabelList::Update(f32 dt) {
  for (u32 i = 0; i < count; ++i) {
    f32 point[2];
    bool counted = false;
    // When no point can be worked out, the last one stays. The counted answer is ignored here, so
    // an officer who loses his troop keeps his label.
    if (ComputePoint(slots[i], point, &counted)) {
      points[i][0] = point[0];
      points[i][1] = point[1];
    }
  }
  return CMenuPart::Update(dt);
}

void CMapLabelList::Draw(u32 layer) {
  f32 at[4];
  GetRect(at);
  ApplySlide(at);
  for (u32 i = 0; i < count; ++i) {
    // Slots step by 60 but are 72 high, so neighbouring bars overlap by 12.
    const f32 origin[2] = {at[0], at[1] + kSlotStep * static_cast<f32>(i)};
    DrawLabelFrame(i, origin, layer);
    DrawLabelName(i, origin, layer);
  }
}

void CMapLabelList::GetLabelColours(u32 n, u8 line[4], u32* nameColour) const {
  const u8* colour = kLabelOtherLine;
  *nameColour = kOtherSideColour;
  if (slots[n].kind == kStagePoint) {
    colour = kLabelPointLine;
    *nameColour = kLabelPointName;
  } else if (slots[n].kind == kOfficer) {
    SMenuOfficer officer{};
    IMenuBattle* battle = menu::Battle();
    // Only sides 0 and 1 index the two-entry colour tables; any other side, or an officer without
    // a record, keeps the grey set above.
    if (battle && battle->GetOfficer(slots[n].id, &officer) && (officer.side == 0 || officer.side == 1)) {
      colour = kLabelSideLine[officer.side];
      *nameColour = kLabelSideName[officer.side];
    }
  }
  for (u32 k = 0; k < 4; ++k) line[k] = colour[k];
}

void CMapLabelList::DrawLabelFrame(u32 n, const f32 origin[2], u32 layer) const {
  const u8 alpha = GetAlpha();
  const f32 bar[4] = {origin[0], origin[1], origin[0] + kSlotWidth, origin[1] + kSlotHeight};
  DrawCommonBar54(bar, layer, alpha);
  // For a slot at x 100 the bar ends at 364, so a point at 344 gets no line and one at 345 does.
  // The rule ends at 334, so the slanted part runs to the right.
  if (n >= count || points[n][0] <= bar[2] - kLabelLineReach) return;
  u8 colour[4];
  u32 nameColour = 0;
  GetLabelColours(n, colour, &nameColour);
  const f32 y = origin[1] + kLabelRuleMid;
  g_Renderer2D.DrawLine(origin[0] + kLabelRuleLeft, y, origin[0] + kLabelRuleRight, y, colour, kLabelLineWidth, layer);
  g_Renderer2D.DrawLine(origin[0] + kLabelRuleRight, y, points[n][0], points[n][1], colour, kLabelLineWidth, layer);
}

void CMapLabelList::DrawLabelName(u32 n, const f32 origin[2], u32 layer) const {
  if (n >= count) return;
  IMenuBattle* battle = menu::Battle();
  const SSlot& slot = slots[n];
  if (!battle || (slot.kind != kOfficer && slot.kind != kStagePoint)) return;
  char name[kLabelNameBytes] = {};
  if (slot.kind == kOfficer)
    battle->GetOfficerName(slot.id, name, sizeof name);
  else
    battle->GetStagePointName(slot.id, name, sizeof name);
  // Guarantees an end for the measuring and printing below, even if the name filled the whole
  // buffer.
  name[kLabelNameBytes - 1] = '\0';
  u8 colour[4];
  u32 nameColour = 0;
  GetLabelColours(n, colour, &nameColour);
  CTextPrinter& p = g_TextPrinter;
  const f32 boxW = kLabelNameBox[2] - kLabelNameBox[0], boxH = kLabelNameBox[3] - kLabelNameBox[1];
  p.ResetStyle();
  p.lineHeight = boxH;
  p.size = boxH;
  // Shrinks the text from size 24 in steps of 1 until it fits the 204 wide box. The floor of 1
  // ends the loop for a name that never fits.
  for (;;) {
    f32 width = 0.0f;
    p.MeasureWidth(name, &width, nullptr, 1);
    if (width <= boxW || p.size <= 1.0f) break;
    p.size -= 1.0f;
  }
  p.alignment = 2;
  p.SetColor(nameColour);
  p.SetAlpha(GetAlpha());
  p.Print(name, origin[0] + (kLabelNameBox[0] + kLabelNameBox[2]) / 2, origin[1] + (kLabelNameBox[1] + kLabelNameBox[3]) / 2, layer);
  // The printer is shared, so the size, alignment and colour set here must not carry over to the
  // next text.
  p.ResetStyle();
}

CMapLabelList* CreateMapLabelList(orgl::IMemoryAllocator* allocator) {
  return CreateMenuObject<CMapLabelList>(allocator);
}
