/*
 * Runs the pop-up pages of the field menu, each a window that owns a few parts and moves them
 * through opening, input and closing. The caller stores a page's arguments first; OnOpen then
 * hands them to the parts and opens those the kind calls for, since the window does not open them
 * itself. UpdateInput ends a page with result 1 and closes its parts, except on the result page,
 * which closes just itself. The family, info and result pieces come from the HUD's field page
 * service when one is set, and from plain built-in types otherwise.
 */
#include "game/hud/fieldmenu/field_pages.h"

#include <algorithm>
#include <iterator>

#include "game/hud/hud_services.h"
#include "game/ui/ui_services.h"

namespace {

// True if a button of the decide, cancel or extra mask is among the pressed ones; a page that
// calls this treats decide and cancel alike.
bool FieldDecideOrCancel(u32 player, u32 extraMask = 0) {
  const u32 pressed = UiGetPad(player).pressed;
  return (pressed & (hud::DecideButtonMask() | hud::CancelButtonMask() | extraMask)) != 0;
}
bool FieldCancel(u32 player) { return (UiGetPad(player).pressed & hud::CancelButtonMask()) != 0; }

// The part as a child on layer 7 that the window does not open itself.
void SetFieldChild(CMenuWindow* window, u32 n, CMenuObject* part) {
  window->SetChild(n, part, CMenuWindow::kDefaultChildLayer, true, false, false, false);
}

}  // namespace

// Gives result 1 as soon as the page is open and needs no input, so a menu switched to it moves on
// by itself.
u32 CFieldInertPage::UpdateMain(f32) {
  if (state == kOpen) CloseWithResult(1);
  return stepResult;
}

// ---- factories --------------------------------------------------------------------------------

CFieldFamilyPage* CreateFieldFamilyPage(u32 page, orgl::IMemoryAllocator* allocator) {
  // The service, when present, has the last word: a null from it is returned as it is, with no
  // fallback to the inert page.
  if (IHudFieldPages* pages = g_HudServices.fieldPages) return pages->CreateFieldFamilyPage(page, allocator);
  return CMenuObject::Create<CFieldInertPage>(allocator);
}
CFieldInfoPart* CreateFieldInfoPart(orgl::IMemoryAllocator* allocator) {
  if (IHudFieldPages* pages = g_HudServices.fieldPages) return pages->CreateFieldInfoPart(allocator);
  return CMenuObject::Create<CFieldInfoPart>(allocator);
}
CFieldResultPart* CreateFieldResultPart(orgl::IMemoryAllocator* allocator) {
  if (IHudFieldPages* pages = g_HudServices.fieldPages) return pages->CreateFieldResultPart(allocator);
  return CMenuObject::Create<CFieldResultPart>(allocator);
}
// The field event manager's picture factory makes this same picture.
CFieldEventPicture* CreateFieldEventPicture(orgl::IMemoryAllocator* allocator) {
  return CMenuObject::Create<CFieldEventPicture>(allocator);
}

// ---- page 0: the entry card -------------------------------------------------------------------

bool CFieldEntryPage::OnInit(orgl::IMemoryAllocator* allocator) {
  card = CMenuObject::Create<CEntryCard>(allocator);
  picture = CreateFieldEventPicture(allocator);
  // All parts are created before the check, so after a partial failure those that were made remain
  // in their fields, where OnTerm can reach them.
  if (!card || !picture || !AllocChildren(allocator, 2)) return false;
  SetFieldChild(this, 0, card);
  SetFieldChild(this, 1, picture);
  return true;
}

void CFieldEntryPage::OnTerm(orgl::IMemoryAllocator* allocator) {
  CMenuObject::Destroy(allocator, card);
  CMenuObject::Destroy(allocator, picture);
  card = nullptr;
  picture = nullptr;
}

void CFieldEntryPage::OnOpen() {
  card->Set(entryIndex, entryKind);
  card->MoveTo(594.0f, 378.0f);
  card->Open();
  // The picture is opened for kind 4 alone, which is why closing asks whether it is hidden first.
  if (entryKind == 4) {
    picture->SetVariant(picture->variant);
    // Left, top, right and bottom: 786 - 546 and 540 - 300 make a square of 240.
    const f32 r[4] = {546.0f, 300.0f, 786.0f, 540.0f};
    std::copy(r, r + 4, picture->rect);
    picture->Open();
  }
}

void CFieldEntryPage::UpdateInput(f32) {
  if (!FieldDecideOrCancel(0)) return;
  CloseWithResult(1);
  card->Close();
  if (!picture->IsHidden()) picture->Close();
  UiPlaySe(kFieldSeDecide);
}

// ---- page 1: the award card or presentation ----------------------------------------------------

bool CFieldAwardPage::OnInit(orgl::IMemoryAllocator* allocator) {
  card = CMenuObject::Create<CAwardCard>(allocator);
  picture = CreateFieldEventPicture(allocator);
  presentation = CMenuObject::Create<CAwardPresentation>(allocator);
  if (!card || !picture || !presentation || !AllocChildren(allocator, 3)) return false;
  SetFieldChild(this, 0, card);
  SetFieldChild(this, 1, picture);
  SetFieldChild(this, 2, presentation);
  return true;
}

void CFieldAwardPage::OnTerm(orgl::IMemoryAllocator* allocator) {
  CMenuObject::Destroy(allocator, card);
  CMenuObject::Destroy(allocator, picture);
  CMenuObject::Destroy(allocator, presentation);
  card = nullptr;
  picture = nullptr;
  presentation = nullptr;
}

void CFieldAwardPage::OnOpen() {
  if (entryKind == 2) {
    // Finds the first award whose state is below 2, so states 2, 2, 0 select award 2. The count
    // bounds the search.
    u32 award = 0;
    while (award < kFieldAwardCount && hud::AwardState(award) >= 2) ++award;
    presentation->Setup(award, true);
    presentation->Open();
    UiPlaySe(kFieldSeAward);
    return;
  }
  card->Set(entryIndex, entryKind);
  card->MoveTo(594.0f, 294.0f);
  card->Open();
  if (entryKind == 4) {
    picture->SetVariant(picture->variant);
    const f32 r[4] = {612.0f, 270.0f, 852.0f, 510.0f};
    std::copy(r, r + 4, picture->rect);
    picture->Open();
  }
}

void CFieldAwardPage::UpdateInput(f32) {
  if (entryKind == 2) {
    // Kind 2 reads no buttons. The presentation was opened in OnOpen and the page ends once it has
    // hidden itself, so its length sets the page's.
    if (presentation->IsHidden()) CloseWithResult(1);
    return;
  }
  if (!FieldDecideOrCancel(0)) return;
  CloseWithResult(1);
  UiPlaySe(kFieldSeDecide);
  card->Close();
  if (!picture->IsHidden()) picture->Close();
}

// ---- page 2: the info part --------------------------------------------------------------------

void CFieldInfoPage::SetInfo(i32 id, u32 mode) {
  infoId = id;
  infoMode = mode;
  // The part does not exist before OnInit, hence the check; the id and mode are kept either way.
  // Kind 1 is used for opening, and UpdateInput changes it to 3 for the way out.
  if (info) info->slideKind = 1;
}

bool CFieldInfoPage::OnInit(orgl::IMemoryAllocator* allocator) {
  info = CreateFieldInfoPart(allocator);
  if (!info || !AllocChildren(allocator, 1)) return false;
  SetFieldChild(this, 0, info);
  return true;
}

void CFieldInfoPage::OnTerm(orgl::IMemoryAllocator* allocator) {
  CMenuObject::Destroy(allocator, info);
  info = nullptr;
}

void CFieldInfoPage::OnOpen() {
  info->SetInfo(infoId, 1);
  const f32 r[4] = {606.0f, 312.0f, 1314.0f, 618.0f};
  std::copy(r, r + 4, info->rect);
  info->Open();
  UiPlaySe(kFieldSeOpen);
}

void CFieldInfoPage::UpdateInput(f32) {
  if (!FieldDecideOrCancel(0)) return;
  // Set ahead of Close so the part already has its closing slide kind when the close begins.
  info->slideKind = 3;
  CloseWithResult(1);
  info->Close();
  UiPlaySe(kFieldSeDecide);
}

// ---- page 5: the result sequence --------------------------------------------------------------

void CFieldResultPage::SetArgs(i32 id, u32 a, u32 b, u32 c, u32 d) {
  resultId = id;
  resultArgs[0] = resultArgs[1] = a;
  resultArgs[2] = b;
  resultArgs[3] = c;
  resultArgs[4] = d;
}

bool CFieldResultPage::OnInit(orgl::IMemoryAllocator* allocator) {
  resultPart = CreateFieldResultPart(allocator);
  if (!resultPart || !AllocChildren(allocator, 1)) return false;
  SetFieldChild(this, 0, resultPart);
  resultId = -1;
  std::fill(std::begin(resultArgs), std::end(resultArgs), 0u);
  return true;
}

void CFieldResultPage::OnTerm(orgl::IMemoryAllocator* allocator) {
  CMenuObject::Destroy(allocator, resultPart);
  resultPart = nullptr;
}

void CFieldResultPage::OnOpen() {
  resultPart->SetResult(resultId, resultArgs[0], resultArgs[3], resultArgs[4]);
  // Cleared on each opening, because phase 1 uses it to tell its first step from the later ones.
  resultPart->started = 0;
  resultPart->Open();
  phase = 0;
  phaseTime = 0.0f;
  UiPlaySe(kFieldSeOpen);
}

// The clock restarts at 0, so time beyond the end of the previous phase is dropped. Phases 1 to 3
// set the part's outcome to the phase less one; phase 4 keeps the last outcome on show.
void CFieldResultPage::EnterPhase(u32 n) {
  phase = n;
  phaseTime = 0.0f;
  if (n == 1) resultPart->outcome = 0;
  if (n == 2) resultPart->outcome = 1;
  if (n == 3) resultPart->outcome = 2;
}

// Phase 0 is a lead-in, 1 starts the part and waits until it is ready, 2 and 3 play the two
// outcomes for a fixed time, and 4 waits for a button. It returns stepResult without setting it;
// the closing result comes from UpdateInput.
u32 CFieldResultPage::UpdateMain(f32 dt) {
  // The time before this step lets the sound fire on crossing kSoundAt: with the mark at 60, a
  // step from 59 to 60 or from 55 to 62 plays it once, and later steps do not.
  const f32 before = phaseTime;
  phaseTime += dt;
  const bool c = resultArgs[3] != 0, d = resultArgs[4] != 0;
  switch (phase) {
    case 0:
      if (phaseTime >= kLead) EnterPhase(1);
      break;
    case 1:
      // Readiness is first asked in the step after started is set, which gives the part a chance
      // to begin.
      if (!resultPart->started) {
        resultPart->started = 1;
      } else if (resultPart->IsReady()) {
        EnterPhase(c ? 2 : d ? 3 : 4);
      }
      break;
    case 2:
    case 3: {
      const u32 outcome = phase - 1;
      if (before < kSoundAt && phaseTime >= kSoundAt && (resultPart->soundFlags & (1u << outcome)))
        UiPlaySe(kFieldSeResult);
      // Phase 3 follows phase 2 only when d is set; phase 3 itself leads to 4.
      if (phaseTime >= kOutcomeFrames) EnterPhase(phase == 2 && d ? 3 : 4);
      break;
    }
    default:
      break;
  }
  return stepResult;
}

void CFieldResultPage::UpdateInput(f32) {
  // In the final phase decide and cancel both close. Before it decide is ignored, and cancel ends
  // the page at once, skipping the outcomes still to come.
  if (phase == 4) {
    if (!FieldDecideOrCancel(0)) return;
    CloseWithResult(1);
    UiPlaySe(kFieldSeDecide);
  } else if (FieldCancel(0)) {
    CloseWithResult(1);
    UiPlaySe(kFieldSeCancel);
  }
}
