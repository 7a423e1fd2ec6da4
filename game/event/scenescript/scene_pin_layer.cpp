/*
 * Keeps a fixed pool of slots, each holding a pin or a location label tied to a world point, and
 * draws them over the war map. Adding, removing and moving only change slot state; Update advances
 * glides and widget fades, and Draw projects the used slots afresh, so markers follow the camera.
 * Prepare clears the slots, so it has to come before the scene's first pin or label. Pins and the
 * plate go out through the page family, while labels are drawn here with the sprite renderer and
 * text printer. Without a map view no slot yields a screen point, and neither pins nor labels
 * appear.
 */
#include "game/event/scenescript/scene_pin_layer.h"

#include <cassert>
#include <cstdio>
#include <cstring>

#include "game/data/campaign_data.h"
#include "game/data/chara_rules.h"
#include "game/event/event_services.h"
#include "game/event/scenescript/scene_script.h"
#include "game/event/scenescript/scene_script_hosts.h"
#include "game/ui/draw2d/image_bank.h"
#include "game/ui/draw2d/renderer2d.h"
#include "game/ui/text/text_printer.h"

namespace {

constexpr u32 kPortraitSet = 1;
constexpr u32 kLabelGroup = 2;  // the HUD group that holds sheet 17221
// Indexed by the location's kind, 0 to 6; kinds 5 and 6 share sprite 2. DrawLabel tests the kind
// against 7, so the array length and that test must change together.
constexpr i32 kLabelSprites[7] = {21, 22, 23, 24, 20, 2, 2};
constexpr f32 kIconHalfWidth = 63.0f, kIconHalfHeight = 48.0f;
constexpr f32 kTextRaise = 15.0f, kNoIconDrop = 20.0f;
constexpr f32 kLabelTextSize = 20.0f;
constexpr i32 kLabelColour = 157, kLabelOutline = 158;
constexpr u32 kLabelEdge = 2;
constexpr i32 kAlignCentre = 2;
constexpr u32 kWarRecordMapValueOffset = 52;

// Menu objects are stepped in sixtieths of a second: 0.5 s becomes 30 steps.
f32 StepOf(f32 seconds) { return seconds * 60.0f; }

}  // namespace

u32 GetWarRecordMapValue(u32 war) {
  const S_WAR_RECORD* record = g_WarTable.GetRecord(war);
  if (!record) return 0;
  u16 value;
  // Copied bytewise because the field is reached by offset, not through a struct member; this puts
  // no demand on alignment. The 16-bit value is widened on return.
  std::memcpy(&value, reinterpret_cast<const u8*>(record) + kWarRecordMapValueOffset, sizeof value);
  return value;
}

// ---- the widget --------------------------------------------------------------------

void CScenePinWidget::Place(f32 px, f32 py, u32 pinId, u32 pinMode) {
  x = px, y = py, id = pinId, mode = pinMode;
}

void CScenePinWidget::Draw(u32 layer) {
  if (IEventWarMapPages* pages = GetEventWarMapPages()) pages->DrawPin(id, mode, x, y, GetAlpha(), layer);
}

void CScenePinLayerPage::Draw(u32 layer) {
  if (IEventWarMapPages* pages = GetEventWarMapPages()) pages->DrawPinLayer(GetAlpha(), layer);
}

void CScenePinSlot::Clear() {
  // The type alone decides whether FreeSlot may hand the slot out again.
  type = kFree;
  id = 0;
  style = 0;
  offset[0] = offset[1] = 0;
  offsetFrom[0] = offsetFrom[1] = offsetTo[0] = offsetTo[1] = 0;
  moveDuration = moveElapsed = 0.0f;
  // Points are homogeneous: x, y and z go to 0 and the fourth component to 1, the same form
  // GetSceneLocation writes.
  for (u32 k = 0; k < 4; ++k) position[k] = moveFrom[k] = moveTo[k] = k == 3 ? 1.0f : 0.0f;
  widget.Hide();
  widget.timer = 0.0f;
}

// ---- the layer ---------------------------------------------------------------------

CScenePinSlot* CScenePinLayer::FreeSlot() {
  // The lowest free index wins, and Draw walks the slots by index, so a marker added after a
  // removal can be drawn before older ones.
  for (CScenePinSlot& slot : m_slots)
    if (slot.type == CScenePinSlot::kFree) return &slot;
  return nullptr;
}

u32 CScenePinLayer::CountUsed() const {
  u32 n = 0;
  for (const CScenePinSlot& slot : m_slots) n += slot.type != CScenePinSlot::kFree ? 1 : 0;
  return n;
}

void CScenePinLayer::Prepare(u32 scriptNumber, const u16* portraits, u32 count) {
  for (CScenePinSlot& slot : m_slots) slot.Clear();
  CUiResourceGroupSet& set = g_ImageBank.Set(kPortraitSet);
  for (u32 n = 0; n < count; ++n) {
    // 65535 marks an entry without a person; it is skipped and the list goes on.
    if (portraits[n] == 65535) continue;
    const u32 sheet = GetPersonAppearanceField(portraits[n], false) + kPortraitBase;
    // One portrait at a time through the bank; a refused one ends the list.
    if (!set.IsInitialized() || !set.Request(sheet, false)) return;
  }
  m_mapValue = GetWarRecordMapValue(scriptNumber);
  if (IEventWarMapPages* pages = GetEventWarMapPages()) {
    pages->SetPageParam(kPageMapParam, m_mapValue);
    pages->InitPinLayer(m_mapValue);
  }
}

// There is no check for an id already in use: adding the same id twice takes two slots. RemovePin
// then frees both, while MovePin moves only the first.
void CScenePinLayer::AddPin(u32 id, const f32 position[4], i32 style) {
  CScenePinSlot* slot = FreeSlot();
  if (!slot) return;
  const SScenePinStyle& s = GetScenePinStyle(style);
  slot->type = CScenePinSlot::kPin;
  slot->id = id;
  std::memcpy(slot->position, position, sizeof slot->position);
  // Stores the same fallback that GetScenePinStyle applies, so slot.style stays within 0 to 8;
  // style 12 is kept as 0.
  slot->style = style >= 0 && style < static_cast<i32>(kScenePinStyleCount) ? style : 0;
  slot->offset[0] = s.dx, slot->offset[1] = s.dy;
  f32 point[2];
  // A point that cannot be projected now only skips this placement. DrawPin places the widget
  // again before each render, so the pin shows up once its point is on the screen.
  if (ScreenPoint(*slot, point)) slot->widget.Place(point[0] + s.dx, point[1] + s.dy, id, s.widgetMode);
  slot->widget.Open();
}

// Unlike AddPin this opens no widget: a label has no fade, shows from the next Draw, and its
// widget does not hold up AllHidden.
void CScenePinLayer::AddLabel(u32 location, const f32 position[4]) {
  CScenePinSlot* slot = FreeSlot();
  if (!slot) return;
  slot->type = CScenePinSlot::kLabel;
  slot->id = location;
  std::memcpy(slot->position, position, sizeof slot->position);
}

// The type test matters because pins and labels share the pool and their ids may coincide:
// removing pin 5 must leave the label of location 5 alone.
void CScenePinLayer::RemovePin(u32 id) {
  for (CScenePinSlot& slot : m_slots)
    if (slot.type == CScenePinSlot::kPin && slot.id == id) slot.Clear();
}

void CScenePinLayer::RemoveLabel(u32 location) {
  for (CScenePinSlot& slot : m_slots)
    if (slot.type == CScenePinSlot::kLabel && slot.id == location) slot.Clear();
}

void CScenePinLayer::MovePin(u32 id, const f32 position[4], i32 style, f32 seconds) {
  for (CScenePinSlot& slot : m_slots) {
    if (slot.type != CScenePinSlot::kPin || slot.id != id) continue;
    const SScenePinStyle& from = GetScenePinStyle(slot.style);
    const SScenePinStyle& to = GetScenePinStyle(style);
    // The glide starts from the current position, so a move ordered during another one continues
    // from the point reached so far.
    std::memcpy(slot.moveFrom, slot.position, sizeof slot.moveFrom);
    std::memcpy(slot.moveTo, position, sizeof slot.moveTo);
    slot.moveElapsed = 0.0f;
    slot.moveDuration = seconds;
    // The starting offset comes from the slot's stored style, so this has to be read before
    // slot.style takes the new value below.
    slot.offsetFrom[0] = slot.offset[0] = from.dx, slot.offsetFrom[1] = slot.offset[1] = from.dy;
    slot.offsetTo[0] = to.dx, slot.offsetTo[1] = to.dy;
    slot.style = style >= 0 && style < static_cast<i32>(kScenePinStyleCount) ? style : 0;
    // A move of no time lands at once.
    if (!(seconds > 0.0f)) {
      std::memcpy(slot.position, position, sizeof slot.position);
      slot.offset[0] = to.dx, slot.offset[1] = to.dy;
      slot.moveDuration = 0.0f;
    }
    return;
  }
}

void CScenePinLayer::SetPlate(u32 personA, u32 valueA, u32 personB, u32 valueB) {
  if (IEventWarMapPages* pages = GetEventWarMapPages()) pages->SetPlate(personA, valueA, personB, valueB);
}

void CScenePinLayer::Open() { m_base.Open(); }

// Starts the closing only; the slots stay in use so that pins can still be drawn while they fade.
// AllHidden tells when that is over, and Term frees the slots.
void CScenePinLayer::Close() {
  m_base.Close();
  for (CScenePinSlot& slot : m_slots) slot.widget.Close();
}

bool CScenePinLayer::AllHidden() const {
  if (!m_base.IsHidden()) return false;
  for (const CScenePinSlot& slot : m_slots)
    if (!slot.widget.IsHidden()) return false;
  return true;
}

void CScenePinLayer::Update(f32 seconds) {
  for (CScenePinSlot& slot : m_slots) {
    if (!(slot.moveDuration > 0.0f)) continue;
    slot.moveElapsed += seconds;
    // Landing copies the target instead of interpolating, so an overshooting frame cannot carry
    // the pin past it. Zeroing the duration ends IsMoving, and DrawPin returns to the style's own
    // offset and mode.
    if (slot.moveElapsed >= slot.moveDuration) {
      std::memcpy(slot.position, slot.moveTo, sizeof slot.position);
      slot.offset[0] = slot.offsetTo[0], slot.offset[1] = slot.offsetTo[1];
      slot.moveDuration = 0.0f;
      slot.offsetFrom[0] = slot.offsetFrom[1] = slot.offsetTo[0] = slot.offsetTo[1] = 0;
      continue;
    }
    const f32 t = slot.moveElapsed / slot.moveDuration;
    // Linear blend: 0.5 s into a 2 s move t is 0.25, so x going from 100 to 200 stands at 125. The
    // fourth component stays 1 when both ends have 1.
    for (u32 k = 0; k < 4; ++k) slot.position[k] = (1.0f - t) * slot.moveFrom[k] + t * slot.moveTo[k];
    // Offsets blend alike and are cut to whole pixels: from style 1 (0, -120) to style 3 (120, 0)
    // at t = 0.25 gives (30, -90).
    for (u32 k = 0; k < 2; ++k)
      slot.offset[k] = static_cast<i32>((1.0f - t) * static_cast<f32>(slot.offsetFrom[k]) +
                                        t * static_cast<f32>(slot.offsetTo[k]));
  }
  const f32 step = StepOf(seconds);
  for (CScenePinSlot& slot : m_slots) (void)slot.widget.Step(step);
  (void)m_base.Step(step);
}

bool CScenePinLayer::ScreenPoint(const CScenePinSlot& slot, f32 out[2]) const {
  return m_view && m_view->Project(slot.position, out);
}

// The printer is shared, so its style is reset on both sides; label settings then do not leak into
// later text.
void CScenePinLayer::Draw() {
  g_TextPrinter.ResetStyle();
  for (CScenePinSlot& slot : m_slots) {
    if (slot.type == CScenePinSlot::kPin) DrawPin(slot);
    if (slot.type == CScenePinSlot::kLabel) DrawLabel(slot);
  }
  m_base.Render(kLayerPins);
  g_TextPrinter.ResetStyle();
}

void CScenePinLayer::DrawPin(CScenePinSlot& slot) {
  f32 point[2];
  if (!ScreenPoint(slot, point)) return;
  const SScenePinStyle& style = GetScenePinStyle(slot.style);
  // A gliding pin uses the blended offset and the moving mode; a resting one reads both from its
  // style, not from slot.offset.
  const bool moving = slot.IsMoving();
  const f32 dx = static_cast<f32>(moving ? slot.offset[0] : style.dx);
  const f32 dy = static_cast<f32>(moving ? slot.offset[1] : style.dy);
  slot.widget.Place(point[0] + dx, point[1] + dy, slot.id, moving ? kSceneMovingPinMode : style.widgetMode);
  slot.widget.Render(kLayerPins);
}

void CScenePinLayer::DrawLabel(CScenePinSlot& slot) {
  f32 point[2];
  if (!ScreenPoint(slot, point)) return;
  const f32 x = point[0], y = point[1];
  f32 unused[4];
  u32 kind = 255;
  if (!GetSceneLocation(static_cast<i32>(slot.id), unused, &kind)) return;
  const SUiSpriteRecord* icon = nullptr;
  const CUiResourceGroup& group = g_UiResourceGroups[kLabelGroup];
  if (kind < 7 && group.HasSheet(kLabelSheet)) icon = group.GetSprite(kLabelSheet, static_cast<u32>(kLabelSprites[kind]));
  // Without an icon the text starts at y + 20 - 15, 5 pixels below the point; with one it starts
  // at y + 48 - 15, 33 below, overlapping the icon's lower edge.
  f32 textTop = y + kNoIconDrop - kTextRaise;
  if (icon) {
    const f32 rect[4] = {x - kIconHalfWidth, y - kIconHalfHeight, x + kIconHalfWidth, y + kIconHalfHeight};
    g_Renderer2D.DrawSpriteInRect(*icon, rect, kLayerLabels, 255, nullptr, true);
    textTop = y + kIconHalfHeight - kTextRaise;
  }
  const char* name = GetEventWarMapLocationName(slot.id);
  // A location with an empty name keeps its icon and gets no text.
  if (!name[0]) return;
  g_TextPrinter.ResetStyle();
  g_TextPrinter.size = kLabelTextSize;
  g_TextPrinter.lineHeight = kLabelTextSize;
  g_TextPrinter.alignment = kAlignCentre;
  g_TextPrinter.SetColor(kLabelColour);
  g_TextPrinter.SetOutlineColor(kLabelOutline);
  g_TextPrinter.SetEdge(kLabelEdge);
  char text[256];
  std::snprintf(text, sizeof text, "%s", name);
  g_TextPrinter.Print(text, x, textTop, kLayerLabels);
}

// Drops everything at once, without the fade that Close starts. The map view pointer and the map
// value are kept.
void CScenePinLayer::Term() {
  for (CScenePinSlot& slot : m_slots) slot.Clear();
  m_base.Hide();
  m_base.timer = 0.0f;
}
