/*
 * Runs the cursor and the rows of a weapon list. CWeaponListCursor owns its scroll bar, opens and
 * closes it with itself, and turns pad input into a cursor index; CWeaponRow draws one weapon at a
 * position its user has set. The two do not refer to each other, so whoever builds the list has to
 * carry the cursor over to the rows' selected flags.
 */
#include "game/menu/camp/parts/weapon_list_parts.h"

#include <algorithm>

#include "game/ui/lists/weapon_panels.h"
#include "game/ui/menu/menu_scroll_bar.h"
#include "game/ui/ui_services.h"

namespace wl = weapon_list;

namespace weapon_list_parts_draw {
// 5 + 1 = 6: up to five weapons fit without scrolling, so the bar stays undrawn for them.
constexpr u32 kBarShownFrom = wl::kVisibleRows + 1;
}  // namespace weapon_list_parts_draw
namespace wlpd = weapon_list_parts_draw;

// ---- CWeaponListCursor ---------------------------------------------------------------------------

bool CWeaponListCursor::Init(orgl::IMemoryAllocator* allocator) {
  bar = CMenuScrollBar::Create(allocator);
  return bar != nullptr;
}

void CWeaponListCursor::Term(orgl::IMemoryAllocator* allocator) {
  CMenuObject::Destroy(allocator, bar);
  bar = nullptr;
}

void CWeaponListCursor::SetList(u32 weaponCount, i32 padIndex, u32 first) {
  // The page shrinks with a short list: 3 weapons give a page of 3, 12 give 5.
  const u32 page = std::min(weaponCount, wl::kVisibleRows);
  SetRange(padIndex, weaponCount, page, first, 0, 0);
  // The bar is null before Init and after Term, so each use of it is tested.
  if (bar) {
    bar->SetGeometry(wl::kBarOrigin, wl::kBarSize, static_cast<i32>(weaponCount), static_cast<i32>(page), 1,
                     CMenuScrollBar::kStyleSprites);
    bar->position = 0;
    bar->firstVisible = 0;
  }
  slideKind = kSlideLeft;
}

void CWeaponListCursor::SetListAndOpen(u32 weaponCount, i32 padIndex, u32 first) {
  SetList(weaponCount, padIndex, first);
  Open();
}

void CWeaponListCursor::Open() {
  CMenuObject::Open();
  if (bar) bar->Open();
}

void CWeaponListCursor::Close() {
  CMenuObject::Close();
  if (bar) bar->Close();
}

u32 CWeaponListCursor::Update(f32 dt) {
  if (bar) (void)bar->Step(dt);
  if (state == kOpening && IsAnimDone()) {
    Show();
  } else if (state == kClosing && (!bar || bar->IsHidden()) && IsAnimDone()) {
    Hide();
    // Read, then cleared, so the result goes out once. The closing ends only when the bar is
    // hidden too.
    const u32 result = pendingResult;
    pendingResult = 0;
    return result;
  }
  if (!IsOpen() || !active || count <= 1) return 0;
  if (bar) bar->SetPosition(static_cast<i32>(cursor));
  u32 next = StepCursorByPad(pad, cursor, count, bar, 0, nullptr);
  if (next == cursor) {
    // firstVisible is signed; a negative value is raised to 0 before the conversion, which would
    // otherwise make it huge. Paging is tried only when the single step did not move, so a frame
    // gives at most one move and one sound.
    u32 first = bar ? static_cast<u32>(std::max(bar->firstVisible, 0)) : 0;
    next = PageCursorByPad(pad, cursor, count, pageSize, &first, bar, 0, nullptr);
  }
  if (next == cursor) return 0;
  cursor = next;
  UiPlaySe(kSeCursor);
  return kMoved;
}

void CWeaponListCursor::Draw(u32 layer) {
  if (bar && count >= wlpd::kBarShownFrom) bar->Render(layer);
}

// ---- CWeaponRow ----------------------------------------------------------------------------------

void CWeaponRow::Reset() {
  selected = 0;
  // These exact values mark the row as unplaced, and Draw then skips it.
  position[0] = position[1] = -1.0f;
  rowIndex = 0;
  weapon = nullptr;
  drawerWords[0] = drawerWords[1] = 0;
  iconCell = 0;
  chara = wl::kNoChara;
}

void CWeaponRow::SetWeapon(const CEquipItem* w) {
  weapon = w;
  // The cell takes its place from position here, so position has to be set before the weapon.
  cell.SetPos(position[0], position[1]);
  cell.slideKind = kSlideRight;
  cell.timer = 0;
  cell.Open();
  slideKind = kSlideLeft;
  timer = 0;
  Open();
}

u32 CWeaponRow::Update(f32 dt) {
  (void)cell.Step(dt);
  if (state == kOpening && IsAnimDone()) {
    state = kOpen;
  } else if (state == kClosing && IsAnimDone()) {
    state = kHidden;
  }
  return 0;
}

void CWeaponRow::Draw(u32 layer) {
  if (!IsPlaced()) return;
  const f32 origin[2] = {position[0] + GetSlideX(slideKind), position[1] + GetSlideY(slideKind)};
  const bool isOpen = IsOpen();
  S_WEAPON_CARD card;
  card.weapon = weapon;
  // The selection mark waits until the row is open, so it does not show while the row slides.
  card.selected = selected && isOpen;
  card.cell = iconCell ? &cell : nullptr;
  card.emblemOn = IsItemEquippedBy(weapon, chara);
  card.numberOn = drawerWords[0] != 0;
  card.number = static_cast<i32>(drawerWords[1]);
  DrawWeaponCard(origin, layer, GetAlpha(), card);
}
