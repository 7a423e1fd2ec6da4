/*
 * Runs the battle's field menu: a layout root that builds its pages and keeps one of them as an
 * overlay with the area title card, the point gauge and a screen fade. The calls that open a page
 * with arguments hand these over first and then switch to it. A page's result comes back through
 * OnPageResult, which may leave the page and unload the menu resources. FieldMenuUpdate and
 * FieldMenuDraw drive the root through the battle main object and do nothing without one.
 */
#include "game/hud/fieldmenu/field_menu.h"

#include <algorithm>
#include <cassert>

#include "game/battle/state/battle_state.h"
#include "game/hud/hud_common.h"
#include "game/hud/hud_services.h"
#include "game/ui/draw2d/renderer2d.h"
#include "game/ui/ui_services.h"

namespace {

constexpr f32 kGaugeX = 804.0f, kGaugeY = 426.0f;

template <class T>
CFieldWindow* CreatePage(orgl::IMemoryAllocator* allocator) {
  return CMenuObject::Create<T>(allocator);
}

void FillFieldBand(f32 l, f32 t, f32 r, f32 b, u8 red, u8 green, u8 blue, u8 alpha, u32 layer) {
  const u8 colour[4] = {red, green, blue, alpha};
  g_Renderer2D.FillRectXY(l, t, r, b, colour, layer, true);
}

}  // namespace

// ---- the title card ---------------------------------------------------------------------------

void CAreaTitleCard::Start(i32 cardCategory) {
  category = cardCategory;
  cardState = kCardOpening;
  cardTime = 0.0f;
  soundDone = 0;
  Open();
}

void CAreaTitleCard::PlaySoundOnce() {
  if (soundDone) return;
  // Set before the category is tested, so a category that is not drawn uses up its one sound
  // silently.
  soundDone = 1;
  if (IsDrawnCategory()) UiPlaySe(kSeTitle);
}

// Moves the card through opening, shown, closing and hidden. Each change puts cardTime back to
// zero, so a phase counts its own frames and any overshoot is dropped. The result is 2 only in the
// call that ends the closing phase and 0 otherwise; the base class's result is not passed on.
u32 CAreaTitleCard::Update(f32 dt) {
  CMenuPart::Update(dt);
  switch (cardState) {
    case kCardOpening:
      cardTime += dt;
      if (cardTime >= kSoundAt) PlaySoundOnce();
      if (cardTime >= kOpenFrames) {
        cardState = kCardShown;
        cardTime = 0.0f;
      }
      break;
    case kCardShown:
      cardTime += dt;
      if (cardTime >= kShowFrames) {
        cardState = kCardClosing;
        cardTime = 0.0f;
      }
      break;
    case kCardClosing:
      cardTime += dt;
      if (cardTime >= kCloseFrames) {
        cardState = kCardHidden;
        cardTime = 0.0f;
        CMenuPart::Hide();
        return 2;
      }
      break;
    default:
      break;
  }
  return 0;
}

void CAreaTitleCard::Hide() {
  cardState = kCardHidden;
  cardTime = 0.0f;
  CMenuPart::Hide();
}

void CAreaTitleCard::Close() {
  // Without this test a second call would restart the fade, and a hidden card would come back just
  // to fade out.
  if (cardState == kCardHidden || cardState == kCardClosing) return;
  cardState = kCardClosing;
  cardTime = 0.0f;
}

void CAreaTitleCard::Draw(u32 layer) {
  if (!IsDrawnCategory() || cardState == kCardHidden) return;
  // p is how far the card has opened and a is its alpha. Only opening moves p and only closing
  // moves a, so a card closed while still opening jumps to full width and fades from there.
  const f32 p = cardState == kCardOpening ? HudRamp(cardTime, kSoundAt, kOpenFrames - kSoundAt) : 1.0f;
  const f32 a = cardState == kCardClosing ? 255.0f * (1.0f - HudRamp(cardTime, 0.0f, kCloseFrames)) : 255.0f;
  FillFieldBand(0, 405, 1920, 599, 60, 24, 4, static_cast<u8>(102.0f * a / 255.0f), layer);
  QueueAdditiveRenderMode(layer);
  // The upper pair of lines grows from the left edge and the lower pair from the right. At p = 0.5
  // they cover 0 to 960 and 960 to 1920.
  const f32 grow = 1920.0f * p;
  const u8 alpha = static_cast<u8>(a);
  FillFieldBand(0, 393, grow, 397, 255, 255, 255, alpha, layer);
  FillFieldBand(0, 402, grow, 406, 255, 255, 255, alpha, layer);
  FillFieldBand(1920.0f - grow, 597, 1920, 601, 255, 255, 255, alpha, layer);
  FillFieldBand(1920.0f - grow, 606, 1920, 610, 255, 255, 255, alpha, layer);
  QueueNormalRenderMode(layer);
  const SUiSpriteRecord* picture = HudSheetSprite(kPictureBase + static_cast<u32>(category), 0);
  if (!picture || p <= 0.0f) return;
  // Revealed from its lower edge.
  const f32 r[4] = {480.0f, 390.0f, 1440.0f, 606.0f};
  // The picture is 216 high, so p = 0.5 clips it to 498 to 606, its lower half. The clip and the
  // additive mode are both queued on the layer and have to be undone before returning, or later
  // draws there would inherit them.
  QueueClipRectPrim(r[0], r[3] - 216.0f * p, r[2], r[3], layer);
  DrawHudSprite(picture, r, layer, alpha);
  QueueAdditiveRenderMode(layer);
  DrawHudSprite(picture, r, layer, alpha);
  QueueNormalRenderMode(layer);
  ResetClipRect(layer);
}

// ---- the overlay page -------------------------------------------------------------------------

bool CFieldOverlayPage::OnInit(orgl::IMemoryAllocator* allocator) {
  titleCard = CMenuObject::Create<CAreaTitleCard>(allocator);
  pointGauge = CMenuObject::Create<CFieldPointGauge>(allocator);
  if (!titleCard || !pointGauge || !AllocChildren(allocator, 2)) return false;
  SetChild(0, titleCard, kDefaultChildLayer, true, false, false, false);
  SetChild(1, pointGauge, kDefaultChildLayer, true, false, false, false);
  fade.Init();
  return true;
}

void CFieldOverlayPage::OnTerm(orgl::IMemoryAllocator* allocator) {
  CMenuObject::Destroy(allocator, titleCard);
  CMenuObject::Destroy(allocator, pointGauge);
  titleCard = nullptr;
  pointGauge = nullptr;
}

void CFieldOverlayPage::OnOpen() {
  const u32 area = hud::CurrentAreaIndex();
  // Areas from kAreasWithGauge up leave the gauge unopened, but the fade below starts for every
  // area.
  if (area < kAreasWithGauge) {
    pointGauge->OpenWithParam(area);
    pointGauge->MoveTo(kGaugeX, kGaugeY);
  }
  fade.FadeIn(0.0f);
}

void CFieldOverlayPage::UpdateInput(f32) {
  if (!titleCard->IsCardUp() || titleCard->cardState == CAreaTitleCard::kCardClosing) return;
  if (!(UiGetPad(0).pressed & (hud::DecideButtonMask() | hud::CancelButtonMask()))) return;
  // A card dismissed before kSoundAt has not been heard yet, and Close ends the phase in which
  // Update would play the sound. If it has already played, this does nothing.
  titleCard->PlaySoundOnce();
  titleCard->Close();
}

// The fade advances with drawing, not with Update, so its pace follows the draw calls.
void CFieldOverlayPage::DrawMain(u32) { fade.Update(); }

// ---- the root ---------------------------------------------------------------------------------

CFieldWindow* CFieldMenu::BuildPage(i32 page, orgl::IMemoryAllocator* allocator) {
  switch (page) {
    case kEntry:
      return CreatePage<CFieldEntryPage>(allocator);
    case kAward:
      return CreatePage<CFieldAwardPage>(allocator);
    case kInfo:
      return CreatePage<CFieldInfoPage>(allocator);
    case kFamily3:
    case kFamily4:
      // Both family pages come from one maker and are told apart by the page number.
      return CreateFieldFamilyPage(static_cast<u32>(page), allocator);
    case kResult:
      return CreatePage<CFieldResultPage>(allocator);
    case kOverlay:
      return CreatePage<CFieldOverlayPage>(allocator);
    default:
      return nullptr;
  }
}

bool CFieldMenu::OnInit(orgl::IMemoryAllocator* allocator) {
  for (const i32 page : kBuildOrder) {
    // Pages are made in kBuildOrder but stored under their own number, so lookups do not depend on
    // that order. The first one that cannot be made fails the whole set-up.
    pages[page] = m_factory(page, allocator);
    if (!pages[page]) return false;
  }
  ShowPageAsOverlay(kOverlay);
  // All pages share the same two callbacks, which tell them apart by currentPage.
  for (i32 i = 0; i < kPages; ++i) rows[i] = CMenuLayoutRow{&OnEnterPage, nullptr, &OnPageResult};
  return true;
}

void CFieldMenu::OnTerm(orgl::IMemoryAllocator* allocator) {
  if (!pages) return;
  for (i32 i = 0; i < pageCount; ++i) {
    CMenuObject::Destroy(allocator, pages[i]);
    pages[i] = nullptr;
    // Cleared together with the page, so no overlay entry outlives it.
    if (overlays) overlays[i] = nullptr;
  }
}

void CFieldMenu::OnOpen(u32 value) {
  if (CFieldWindow* overlay = Page(kOverlay)) overlay->OpenWithParam(value);
}

void CFieldMenu::OnEnterPage(CMenuLayout* layout) {
  auto* menu = static_cast<CFieldMenu*>(layout);
  if (menu->currentPage == kFamily3)
    if (CFieldFamilyPage* page = menu->GetPage3()) page->ClearEnterFlag();
}

u32 CFieldMenu::OnPageResult(CMenuLayout* layout, u32 result) {
  auto* menu = static_cast<CFieldMenu*>(layout);
  if (result == 1 || result == 2) {
    menu->SwitchPage(kNoPage);
    // A load still under way is flushed before the unload, so these two steps must keep their
    // order.
    if (hud::MenuResourcesLoading()) hud::FlushBackReads();
    hud::UnloadMenuResources();
    hud::SetPlayerMapping(1, 0, 1);
  } else if (result != 0 && menu->currentPage == kFamily4) {
    // Any other non-zero result matters only on kFamily4, and it changes the player mapping
    // without leaving the page.
    hud::SetPlayerMapping(1, 0, 0);
  }
  return 0;
}

CFieldOverlayPage* CFieldMenu::Overlay() const { return static_cast<CFieldOverlayPage*>(Page(kOverlay)); }

void CFieldMenu::DismissTitleCard(bool immediately) {
  CFieldOverlayPage* o = Overlay();
  if (!o || !o->titleCard->IsCardUp()) return;
  if (immediately) {
    o->titleCard->Hide();
  } else {
    o->titleCard->Close();
  }
}

bool CFieldMenu::IsTitleCardUp() const {
  const CFieldOverlayPage* o = Overlay();
  return o && o->titleCard->IsCardUp();
}

void CFieldMenu::ShowTitleCard() {
  if (CFieldOverlayPage* o = Overlay()) o->titleCard->Start(hud::TitleCategory());
}

CScreenFade* CFieldMenu::GetOverlayFade() {
  CFieldOverlayPage* o = Overlay();
  return o ? &o->fade : nullptr;
}

bool CFieldMenu::IsPointGaugeBusy() const {
  const CFieldOverlayPage* o = Overlay();
  return o && !o->IsPointGaugeIdle();
}

void CFieldMenu::OpenPointGauge() {
  if (CFieldOverlayPage* o = Overlay()) o->pointGauge->OpenWithParam(hud::CurrentAreaIndex());
}

void CFieldMenu::ClosePointGauge() {
  if (CFieldOverlayPage* o = Overlay()) o->pointGauge->Close();
}

void CFieldMenu::SetPointGaugePinned(u32 flag) {
  if (CFieldOverlayPage* o = Overlay()) o->pointGauge->pinned = flag;
}

bool CFieldMenu::IsCurrentPageDone() {
  CFieldWindow* page = Page(currentPage);
  // With no current page this reports done, while CanLeaveCurrentPage reports false, so one cannot
  // replace the other.
  return page ? page->IsPageDone() : true;
}

bool CFieldMenu::CanLeaveCurrentPage() {
  CFieldWindow* page = Page(currentPage);
  return page && page->CanLeavePage();
}

CFieldFamilyPage* CFieldMenu::GetPage3() const { return static_cast<CFieldFamilyPage*>(Page(kFamily3)); }

void CFieldMenu::OpenPage3() { SwitchPage(kFamily3); }

void CFieldMenu::OpenInfoPage(i32 id, u32 mode) {
  // The page gets its arguments before the switch, so they are in place when it is entered. The
  // entry, result and award pages keep the same order.
  if (auto* page = static_cast<CFieldInfoPage*>(Page(kInfo))) page->SetInfo(id, mode);
  SwitchPage(kInfo);
}

void CFieldMenu::OpenEntryPage(i32 entry, u32 kind) {
  if (auto* page = static_cast<CFieldEntryPage*>(Page(kEntry))) page->SetEntry(entry, kind);
  SwitchPage(kEntry);
}

void CFieldMenu::OpenResultPage(i32 id, u32 a, u32 b, u32 c, u32 d) {
  if (auto* page = static_cast<CFieldResultPage*>(Page(kResult))) page->SetArgs(id, a, b, c, d);
  SwitchPage(kResult);
}

void CFieldMenu::OpenAwardPage(i32 entry, u32 kind) {
  if (kind != 4) {
    if (auto* page = static_cast<CFieldAwardPage*>(Page(kAward))) page->SetEntry(entry, kind);
    SwitchPage(kAward);
    return;
  }
  // Kind 4 ignores entry and shows the pending award instead. A negative value means none is
  // waiting, and the current page stays. Otherwise the award is given to the page, marked taken
  // and cleared from pending, so that it is handed over once.
  const i32 award = hud::PendingAward();
  if (award < 0) return;
  if (auto* page = static_cast<CFieldFamilyPage*>(Page(kFamily4))) page->TakeAward(static_cast<u32>(award));
  hud::SetAwardState(static_cast<u32>(award), kAwardTaken);
  hud::ClearPendingAward();
  SwitchPage(kFamily4);
}

void CFieldMenu::Reopen() {
  // A menu that is open or still opening is left alone, so Open does not run twice.
  if (!IsOpen() && !IsOpening()) Open();
}

// ---- set-up and the flow states' frame --------------------------------------------------------

CFieldMenu* CreateFieldMenu(orgl::IMemoryAllocator* allocator, u32 gameMode, CFieldMenu::PageFactory factory) {
  // Only modes 0 and 3 get a field menu. Other modes return null just as a failed creation does,
  // so a caller cannot tell the two apart.
  if (gameMode != 0 && gameMode != 3) return nullptr;
  CFieldMenu* menu = CMenuObject::Create<CFieldMenu>(allocator, factory);
  if (!menu) return nullptr;
  menu->OpenWithParam(0);
  if (gameMode == 0) menu->SetPointGaugePinned(1);
  return menu;
}

void DestroyFieldMenu(orgl::IMemoryAllocator* allocator, CFieldMenu* menu) { CMenuObject::Destroy(allocator, menu); }

// Takes frames, where CFieldHud::Update takes seconds; passing seconds here would run the menu
// about sixty times too slowly.
void FieldMenuUpdate(f32 frames) {
  if (CFieldMenu* menu = g_pBattleMain ? g_pBattleMain->m_fieldMenu : nullptr) menu->Step(frames);
}

void FieldMenuDraw() {
  if (CFieldMenu* menu = g_pBattleMain ? g_pBattleMain->m_fieldMenu : nullptr) menu->Render(CFieldMenu::kLayer);
}
