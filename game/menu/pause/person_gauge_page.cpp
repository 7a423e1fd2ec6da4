/*
 * Builds the pause menu page that pairs a list of persons with a gauge panel for the one under the
 * cursor. Opening the page calls Rebuild, which fills the list from the world state's relation
 * records and gives the panel its first person. After that UpdateMain compares the cursor's record
 * with the panel's and calls SetPerson when they differ. The panel holds a record number rather
 * than a copy of the data, so value and flags are looked up again at each draw. A fill is a
 * separate use of the panel: SetPerson first, then StartFill, then the animate flag, because
 * SetPerson clears that flag.
 */
#include "game/menu/pause/person_gauge_page.h"

#include <cassert>
#include <cstring>

#include "game/data/chara_rules.h"
#include "game/data/item_data.h"
#include "game/data/names.h"
#include "game/data/person_data.h"
#include "game/data/text_bank.h"
#include "game/data/world_state.h"
#include "game/menu/common/chara_list.h"
#include "game/menu/common/item_list.h"
#include "game/menu/common/scroll_cursor.h"
#include "game/menu/menu_factory.h"
#include "game/ui/draw2d/image_bank.h"
#include "game/ui/draw2d/renderer2d.h"
#include "game/ui/draw2d/sprite_group.h"
#include "game/ui/lists/camp_panel_draw.h"
#include "game/ui/parts/common_parts.h"
#include "game/ui/text/text_printer.h"
#include "game/ui/ui_services.h"

namespace cp = camp_panel;

namespace {
// Bits of the relation record's flags byte. They are independent: a record with flags 2 has its
// type revealed but is still kept off the page, because bit 16 is missing.
constexpr u8 pg_kListed = 16, pg_kTypeRevealed = 2, pg_kItemRevealed = 1;
constexpr u32 pg_kTypeCount = 9;
constexpr u32 pg_kPortraitBase = 16196;
constexpr u32 pg_kLabelList = 6;
constexpr u32 pg_kPlaceholder = 2;
constexpr u32 pg_kSecondPlayable = 1439;
constexpr f32 pg_kListRect[4] = {264, 234, 888, 954};
constexpr f32 pg_kPanelRect[4] = {984, 300, 1734, 648};
// Colour words are ARGB; the draws take red, green, blue, alpha.
constexpr u8 pg_kFillColour[4] = {0xC0, 0x84, 0xF8, 0xFF};
constexpr u8 pg_kGainColour[4] = {0xC8, 0xC8, 0xF8, 0xFF};
constexpr u8 pg_kPlateColour[4] = {0x0C, 0x18, 0x40, 0xFF};
// The gauge's frame is a HUD sheet sprite: drawn while the battle's HUD group
// holds the sheet, left out otherwise. Its ends keep half the frame's height.
constexpr u32 pg_kHudGroup = 2, pg_kGaugeSheet = 17220, pg_kGaugeFrame = 46;
constexpr f32 pg_kGaugeFrameEnd = 36;

// Null while the group does not hold the sheet; Draw then skips the frame and still draws the
// gauge itself.
const SUiSpriteRecord* pg_GaugeFrame() {
  const CUiResourceGroup& group = g_UiResourceGroups[pg_kHudGroup];
  return group.HasSheet(pg_kGaugeSheet) ? group.GetSprite(pg_kGaugeSheet, pg_kGaugeFrame) : nullptr;
}

const char* pg_MenuText(u32 entry) {
  const char* text = g_MenuTextBank.GetText(pg_kLabelList, entry);
  return text ? text : "";
}

// The range is checked while the number is still signed, so the -1 that stands for no person gives
// null instead of turning into a huge index.
const S_WORLD_PERSON* pg_Relation(i32 record) {
  return record >= 0 && record <= static_cast<i32>(CPersonGaugePanel::kLastPerson)
             ? g_WorldStateData.GetPerson(static_cast<u32>(record))
             : nullptr;
}

// u16 field n of the person's index record; 0 without the record.
u16 pg_IndexField(i32 record, u32 n) {
  const S_PERSON_INDEX_RECORD* r = record >= 0 ? g_PersonIndexTable.GetRecord(static_cast<u32>(record)) : nullptr;
  if (!r) return 0;
  u16 v = 0;
  // n counts 16-bit fields, so field 6 is read from byte 12 and field 7 from byte 14. Copying the
  // bytes avoids reading the record through a pointer of another type.
  std::memcpy(&v, reinterpret_cast<const u8*>(r) + 2 * n, sizeof v);
  return v;
}

// Takes a person id, not a record number; callers translate with GetPersonId first.
bool pg_IsPlayable(u32 person) { return person < 100 || person == pg_kSecondPlayable; }

// A negative outline draws without edge or outline, and a room of 0 skips the width fitting. The
// printer is shared, so its style is reset before use and again afterwards, which keeps this
// text's settings out of the next print.
void pg_Text(const char* text, f32 x, f32 y, f32 size, u32 colour, i32 outline, f32 room, u32 layer, u8 alpha) {
  CTextPrinter& p = g_TextPrinter;
  p.ResetStyle();
  p.size = p.lineHeight = size;
  if (room > 0) (void)cp::FitWidth(text, room, false);
  if (outline >= 0) {
    p.SetEdge(3);
    p.SetOutlineColor(outline);
  }
  p.SetColor(static_cast<i32>(colour));
  p.SetAlpha(alpha);
  p.Print(text, x, y, layer);
  p.ResetStyle();
}
}  // namespace

// ---- the panel --------------------------------------------------------------------------------------

bool CPersonGaugePanel::Init(orgl::IMemoryAllocator*) {
  animate = hideType = hideItem = 0;
  return true;
}

CPersonGaugePanel* CreatePersonGaugePanel(orgl::IMemoryAllocator* allocator) {
  return CreateMenuObject<CPersonGaugePanel>(allocator);
}

u32 CPersonGaugePanel::TargetValue() const {
  const S_WORLD_PERSON* r = pg_Relation(person);
  if (!r) return 0;
  // Saved data: a value past the gauge fills it.
  return r->friendship < kMaxValue ? r->friendship : static_cast<u32>(kMaxValue);
}

// Puts start and shown value on the target, so IsFilled holds at once and nothing animates. It
// also drops the hide flags and the highlighted row, so a caller that wants any of these must set
// them after this call.
void CPersonGaugePanel::SetPerson(i32 record) {
  person = record;
  startValue = TargetValue();
  shownValue = static_cast<f32>(startValue);
  speed = 1.0f;
  tickTimer = 0;
  animate = hideType = hideItem = 0;
  highlightRow = 0;
  state = kOpening;
  timer = 0.0f;
}

// Needs the person set beforehand, since the distance is measured to that record's value. The old
// value is used as given; only the target is limited to the gauge's maximum.
void CPersonGaugePanel::StartFill(u32 oldValue) {
  startValue = oldValue;
  shownValue = static_cast<f32>(oldValue);
  tickTimer = 0;
  const f32 d = static_cast<f32>(TargetValue()) - static_cast<f32>(oldValue);
  // No step (or a loss): nothing to fill, and no division by zero.
  if (d <= 0) {
    shownValue = static_cast<f32>(TargetValue());
    return;
  }
  // The duration is a quarter of the gain, held between 8 and 60 time units. A gain of 20 would
  // take 5, so it gets 8 at speed 2.5; 200 takes 50 at speed 4; 1000 would take 250, so it gets 60
  // at about 16.7.
  const f32 quarter = d * 0.25f;
  speed = quarter < 8.0f ? d / 8.0f : d / (quarter < 60.0f ? quarter : 60.0f);
}

// The range check matters because TargetValue is 0 for a person out of range, which would
// otherwise count as filled.
bool CPersonGaugePanel::IsFilled() const {
  return person >= 0 && person <= static_cast<i32>(kLastPerson) && shownValue >= static_cast<f32>(TargetValue());
}

u32 CPersonGaugePanel::Update(f32 dt) {
  const f32 target = static_cast<f32>(TargetValue());
  if (animate && shownValue < target) {
    tickTimer += dt;
    // The timer restarts from zero and drops any surplus, so with steps of 1 the sound comes on
    // every fourth step. The tick is counted before the value moves, so the step that completes
    // the fill can still sound.
    if (tickTimer >= 4.0f) {
      UiPlaySe(kTickSound);
      tickTimer = 0;
    }
    shownValue += dt * speed;
    // Stops exactly on the target, so the last step cannot overshoot and the test above ends both
    // the movement and the ticking.
    if (shownValue > target) shownValue = target;
  }
  if (state == kOpening && IsAnimDone()) Show();
  if (state == kClosing && IsAnimDone()) Hide();
  return 0;
}

void CPersonGaugePanel::Draw(u32 layer) {
  const S_WORLD_PERSON* relation = pg_Relation(person);
  if (!relation) return;
  f32 r[4];
  GetRect(r);
  // The slide is applied before the origin is taken. Everything below is placed relative to that
  // origin, so the whole panel moves as one.
  ApplySlide(r);
  const f32 o[2] = {r[0], r[1]};
  const u8 alpha = GetAlpha();
  f32 box[4];
  cp::At(box, o, 0, 0, 750, 348);
  DrawCommonFrame63(box, layer, alpha);
  cp::At(box, o, -6, -6, 756, 354);
  DrawCommonFrame99(box, layer, alpha);
  cp::At(box, o, 36, 162, 714, 174);
  DrawCommonBar60(box, layer, alpha);
  cp::At(box, o, 72, 36, 726, 96);
  // The plate's own alpha is replaced by the panel's, so it fades together with the frames and
  // text.
  const u8 plate[4] = {pg_kPlateColour[0], pg_kPlateColour[1], pg_kPlateColour[2], alpha};
  DrawCommonFrame56(box, layer, plate);

  const u32 personId = g_PersonIndexTable.GetPersonId(static_cast<u32>(person));
  char name[128];
  GetPersonDisplayName(personId, name, sizeof name, true, 0);
  // The name has 7 * 36 = 252 pixels of room, seven characters as wide as the text size.
  pg_Text(name, o[0] + 126, o[1] + 48, 36, 67, -1, 7 * 36, layer, alpha);
  if (g_ImageBank.Set(1).IsInitialized()) {
    const u32 field = GetPersonPortraitField(personId);
    if (const SUiSpriteRecord* portrait = g_ImageBank.GetSprite(pg_kPortraitBase + field)) {
      cp::At(box, o, 30, 24, 114, 108);
      g_Renderer2D.DrawSpriteInRect(*portrait, box, layer, alpha, nullptr, true);
    }
  }
  pg_Text(pg_MenuText(134), o[0] + 420, o[1] + 54, 30, 67, -1, 90, layer, alpha);

  // The gauge: its frame, the shown value, and while animating the start
  // value over it.
  if (const SUiSpriteRecord* frame = pg_GaugeFrame()) {
    cp::At(box, o, 510, 32, 510 + 204, 32 + 72);
    const f32 width = static_cast<f32>(GetSpriteRect(*frame).w);
    g_Renderer2D.DrawThreeSliceSprite(frame, box[0], box[1], box[2], box[3], pg_kGaugeFrameEnd,
                                      width - pg_kGaugeFrameEnd, layer, alpha, nullptr, 1.0f);
  }
  cp::At(box, o, 510 + 48, 32 + 24, 510 + 198, 32 + 48);
  // While animating, the full shown value is drawn in the gain colour and the start value is
  // painted over it below, so the part gained stands out. The order of the two draws matters.
  DrawFramedGaugeA(box, shownValue / kMaxValue, layer, alpha, animate ? pg_kGainColour : pg_kFillColour, true);
  if (animate) {
    cp::At(box, o, 510 + 54, 32 + 28, 510 + 192, 32 + 44);
    DrawFramedGaugeA(box, static_cast<f32>(startValue) / kMaxValue, layer, alpha, pg_kFillColour, false);
  }

  if (highlightRow == 1) {
    cp::At(box, o, 78, 159, 714, 225);
    DrawCommonFrame57(box, layer, 255);
  }
  pg_Text(pg_MenuText(309), o[0] + 72, o[1] + 132, 30, 65, 66, 0, layer, alpha);
  const u32 type = pg_IndexField(person, 6);
  const bool typeShown = (relation->flags & pg_kTypeRevealed) && !hideType;
  // Types 0 to 8 map to text entries 311 to 319; a revealed type beyond them prints nothing, while
  // an unrevealed one prints the placeholder.
  const char* typeText = !typeShown ? pg_MenuText(pg_kPlaceholder) : type < pg_kTypeCount ? pg_MenuText(311 + type) : "";
  pg_Text(typeText, o[0] + 108, o[1] + 174, 36, 51, -1, 0, layer, alpha);

  const u32 item = pg_IndexField(person, 7);
  // Leaves the whole item part undrawn: highlight, label, name and second bar. Anything added
  // below this line is skipped for such persons too.
  if (item >= kFirstHiddenItem) return;
  if (highlightRow == 2) {
    cp::At(box, o, 78, 261, 714, 327);
    DrawCommonFrame57(box, layer, 255);
  }
  pg_Text(pg_MenuText(310), o[0] + 72, o[1] + 234, 30, 65, 66, 0, layer, alpha);
  const bool itemShown = (relation->flags & pg_kItemRevealed) && !hideItem;
  const char* itemName = itemShown ? g_ItemTable.GetName(item) : pg_MenuText(pg_kPlaceholder);
  pg_Text(itemName ? itemName : "", o[0] + 108, o[1] + 276, 36, 51, -1, 0, layer, alpha);
  cp::At(box, o, 36, 264, 714, 276);
  DrawCommonBar60(box, layer, alpha);
}

// ---- the page ---------------------------------------------------------------------------------------

bool CPersonGaugePage::OnInit(orgl::IMemoryAllocator* allocator) {
  list = CreateCharaList(allocator);
  panel = CreatePersonGaugePanel(allocator);
  if (!list || !panel || !AllocChildren(allocator, 2)) return false;
  SetChild(0, list, kDefaultChildLayer, true, false, false, true);
  SetChild(1, panel, kDefaultChildLayer, true, false, false, true);
  return true;
}

void CPersonGaugePage::OnTerm(orgl::IMemoryAllocator* allocator) { DestroyPageParts(allocator, list, panel); }

// Two passes over the same records. Playable persons are collected as candidates and enter the
// list through Commit; the others are appended one by one afterwards, which puts them behind in
// record order.
void CPersonGaugePage::Rebuild() {
  list->Reset();
  list->SetupPlain();
  for (u32 n = 0; n <= CPersonGaugePanel::kLastPerson; ++n) {
    const S_WORLD_PERSON* r = g_WorldStateData.GetPerson(n);
    if (!r || !(r->flags & pg_kListed) || !pg_IsPlayable(g_PersonIndexTable.GetPersonId(n))) continue;
    list->AddCandidate(g_PersonIndexTable.GetCharaId(n), 0, 1);
  }
  list->Commit();
  for (u32 n = 0; n <= CPersonGaugePanel::kLastPerson; ++n) {
    const S_WORLD_PERSON* r = g_WorldStateData.GetPerson(n);
    if (!r || !(r->flags & pg_kListed) || pg_IsPlayable(g_PersonIndexTable.GetPersonId(n))) continue;
    (void)list->AppendPerson(static_cast<i32>(n));
  }
  // With nobody listed the panel keeps its former person; UpdateMain and DrawMain test the count
  // before they use it.
  if (list->count == 0) return;
  std::memcpy(list->rect, pg_kListRect, sizeof list->rect);
  list->SetSelection(0, -1);
  panel->SetPerson(CursorPerson());
  std::memcpy(panel->rect, pg_kPanelRect, sizeof panel->rect);
}

// The selection is checked against the filled rows and against the array's capacity before a row
// is read.
i32 CPersonGaugePage::CursorPerson() const {
  const u32 n = GetActiveSelection(*list);
  return n < list->count && n < CMenuCharaList::kMaxRows ? list->rows[n].personRecord : -1;
}

void CPersonGaugePage::OnOpen() {
  Rebuild();
  captionMessage = kCaption;
  iconGroup = kIconGroup;
  iconIndex = -1;
}

void CPersonGaugePage::UpdateInput(f32) {
  // The pages of this menu listen to player 0.
  param = 0;
  (void)ClosePageOnCancel(this);
}

u32 CPersonGaugePage::UpdateMain(f32) {
  // Only a change is passed on: SetPerson restarts the opening transition, so calling it on every
  // update would keep the panel from ever finishing it.
  if (list->count > 0 && CursorPerson() != panel->person) panel->SetPerson(CursorPerson());
  return 0;
}

void CPersonGaugePage::DrawMain(u32 layer) {
  if (list->count > 0) {
    list->Render(layer);
    panel->Render(layer);
    return;
  }
  DrawEmptyPageText(pg_MenuText(kEmptyText), layer);
}

CMenuWindow* CreatePersonGaugePage(orgl::IMemoryAllocator* allocator) {
  return CreateMenuObject<CPersonGaugePage>(allocator);
}
