/*
 * Runs a page that pairs a row of skill slots with a detail panel. Setup loads the chara's slots
 * into the strip and hands the selected value to the panel. From then on UpdateInput moves
 * slotCursor and passes it to the strip, and UpdateMain reads the strip's selection back and
 * opens, refills or closes the panel to match. The strip is registered as a child, while the panel
 * is stepped and rendered by the page itself. The filledSlots count from Setup decides between
 * this view and the message.
 */
#include "game/menu/camp/skill_view_page.h"

#include "game/data/text_bank.h"
#include "game/menu/menu_factory.h"
#include "game/menu/menu_services.h"
#include "game/ui/text/text_printer.h"
#include "game/ui/ui_services.h"

namespace sp = skill_parts;

namespace skill_view_page_local {
constexpr u32 kLayer = 7;
constexpr u32 kStripEntry = 0, kEntries = 2;
constexpr i32 kMessageOutlineColour = 51;
constexpr u32 kMessageOutline = 3;
constexpr i32 kCentred = 2;
}  // namespace skill_view_page_local
namespace svl = skill_view_page_local;

CSkillViewPage* CreateSkillViewPage(orgl::IMemoryAllocator* allocator) {
  return CreateMenuObject<CSkillViewPage>(allocator);
}

bool CSkillViewPage::OnInit(orgl::IMemoryAllocator* allocator) {
  strip = CSkillSlotStrip::Create(allocator);
  panel = CSkillDetailPanel::Create(allocator);
  // Both fields are set before the check, so OnTerm can still reach the part that was made when
  // the other is null.
  if (!strip || !panel) return false;
  if (!AllocChildren(allocator, svl::kEntries)) return false;
  // Opened by the set-up, and only for a chara with a filled slot.
  SetChild(svl::kStripEntry, strip, svl::kLayer, true, false, false, false);
  return true;
}

void CSkillViewPage::OnTerm(orgl::IMemoryAllocator* allocator) {
  CMenuObject::Destroy(allocator, strip);
  CMenuObject::Destroy(allocator, panel);
  strip = nullptr;
  panel = nullptr;
}

void CSkillViewPage::OnOpen() {
  captionMessage = kCaptionView;
  iconGroup = kIconGroup;
  iconIndex = -1;
  panel->SetPad(param);
}

void CSkillViewPage::Setup(u32 charaId) {
  chara = charaId;
  sp::Place(*strip, kStripRect);
  strip->SetMode(CSkillSlotStrip::kPulsing);
  // The slot cursor and the strip's selection stay from the last visit.
  filledSlots = strip->ShowSlots(sp::GrowthOf(chara));
  panel->SetPad(param);
  sp::Place(*panel, kPanelRect);
  for (u32 i = 0; i < 4; ++i) panel->noteRect[i] = kNoteRect[i];
  panel->SetSkill(strip->SelectedValue(), -1);
  if (filledSlots > 0) strip->Open();
}

u32 CSkillViewPage::UpdateMain(f32 dt) {
  const u32 skill = strip->SelectedValue();
  (void)panel->Step(dt);
  if (sp::IsSkill(skill)) {
    panel->SetSkill(skill, -1);
    // Not again once the page is on its way out.
    if (panel->IsHidden() && state != kClosing) panel->Open();
  } else if (!panel->IsHidden()) {
    panel->Close();
  }
  captionMessage = panel->cursorActive ? kCaptionAttributes : kCaptionView;
  return 0;
}

void CSkillViewPage::UpdateInput(f32) {
  // The panel takes the pad while its attribute cursor is up.
  if (panel->cursorActive) return;
  // The range is the open slots, not the filled ones, so the cursor also stops on empty slots.
  // With {8, empty}, Right goes from 0 to 1 and the panel then closes.
  if (filledSlots > 0 && sp::StepSlotCursor(param, &slotCursor, sp::OpenSlotCount(sp::GrowthOf(chara)))) {
    strip->SetSelected(slotCursor);
    UiPlaySe(kSeCursor);
  }
  if (UiGetPad(param).pressed & menu::CancelButtonMask()) {
    panel->SetSkill(sp::kNoSkill, -1);
    panel->Close();
    CloseWithResult(2);
    UiPlaySe(kSeCancel);
  }
}

void CSkillViewPage::DrawMain(u32 layer) {
  CTextPrinter& p = g_TextPrinter;
  p.SetColor(0);
  if (filledSlots == 0) {
    (void)p.SetOutlineColor(svl::kMessageOutlineColour);
    p.SetEdge(svl::kMessageOutline);
    p.alignment = svl::kCentred;
    const char* text = g_MenuTextBank.GetText(kNoSkillList, kNoSkillEntry);
    // A missing text prints as an empty string.
    p.Print(text ? text : "", kMessageAt[0], kMessageAt[1], layer);
  } else {
    panel->Render(layer);
  }
  p.ResetStyle();
}
