/*
 * Runs a page in three states: choosing a chara, choosing one of its skill slots, and choosing the
 * skill for that slot. UpdateInput moves between the states, and UpdateMain waits for the closing
 * parts before it opens those of the new state; the returning and entering flags mark that wait,
 * during which the page takes no button. The variables slot and chara say whose growth data is
 * shown, and each change to that data is followed by Synchronise and ShowSlots. Setup has to run
 * before the page opens, since OnOpen reads the filled chara list.
 */
#include "game/menu/camp/skill_slots_page.h"

#include "game/data/campaign_data.h"
#include "game/data/chara_rules.h"
#include "game/data/roster_data.h"
#include "game/menu/camp/parts/unit_header.h"
#include "game/menu/common/chara_list.h"
#include "game/menu/common/item_list.h"
#include "game/menu/menu_factory.h"
#include "game/menu/menu_services.h"
#include "game/ui/menu/popup_panel.h"
#include "game/ui/text/text_printer.h"
#include "game/ui/ui_services.h"

namespace sp = skill_parts;

namespace skill_slots_page_local {
constexpr u32 kLayer = 7;
// Entry 2 gets no child. The detail panel is not a child either: UpdateMain steps it and DrawMain
// draws it.
constexpr u32 kStripEntry = 0, kGridEntry = 1, kListEntry = 3, kEntries = 4;
constexpr i32 kListTextSize = 36, kListRowHeight = 72;
constexpr u16 kWarOnePlayer = 0x8;  // the war's byte 108: slot 1 sits this war out
// What leaving the skill choice gives back to the empty skill: the slot empties.
constexpr u32 kClearSkill = ~0u;

bool InTransition(const CMenuObject& object) { return object.IsOpening() || object.IsClosing(); }

// A second player slot takes part unless the war holds its modes 1 and 2 to one player.
bool SecondSlotShown() {
  if (menu::PlayerSlotCount() <= 1) return false;
  const u32 mode = menu::GameModeWord();
  if (mode != 1 && mode != 2) return true;
  const i32 war = menu::CurrentWarIndex();
  // Without a current war or a record for it nothing restricts the players, so the second slot
  // shows.
  const S_WAR_RECORD* record = war >= 0 ? g_WarTable.GetRecord(static_cast<u32>(war)) : nullptr;
  return !(record && (record->flags & kWarOnePlayer));
}
}  // namespace skill_slots_page_local
namespace ssl = skill_slots_page_local;

CSkillSlotsPage* CreateSkillSlotsPage(orgl::IMemoryAllocator* allocator) {
  return CreateMenuObject<CSkillSlotsPage>(allocator);
}

bool CSkillSlotsPage::OnInit(orgl::IMemoryAllocator* allocator) {
  strip = CSkillSlotStrip::Create(allocator);
  grid = CSkillCandidateGrid::Create(allocator);
  panel = CSkillDetailPanel::Create(allocator);
  charaList = CreateCharaList(allocator);
  // Every part is stored in its member before this test, so the ones already made stay reachable
  // when another fails.
  if (!strip || !grid || !panel || !charaList) return false;
  if (!AllocChildren(allocator, ssl::kEntries)) return false;
  // Not opened with the page: each state opens its own parts.
  SetChild(ssl::kStripEntry, strip, ssl::kLayer, true, false, false, false);
  SetChild(ssl::kGridEntry, grid, ssl::kLayer, true, false, false, false);
  SetChild(ssl::kListEntry, charaList, ssl::kLayer, true, false, false, false);
  return true;
}

void CSkillSlotsPage::OnTerm(orgl::IMemoryAllocator* allocator) {
  CMenuObject::Destroy(allocator, strip);
  CMenuObject::Destroy(allocator, grid);
  CMenuObject::Destroy(allocator, panel);
  CMenuObject::Destroy(allocator, charaList);
  strip = nullptr;
  grid = nullptr;
  panel = nullptr;
  charaList = nullptr;
}

void CSkillSlotsPage::OnOpen() {
  iconGroup = kIconGroup;
  iconIndex = -1;
  // Kept apart from captionMessage, which the attribute caption replaces for a while; UpdateInput
  // restores it from here.
  storedCaption = charaList->count >= 2 ? kCaptionCharas : kCaptionOneChara;
  captionMessage = storedCaption;
  // The pad of this opening drives the parts (Setup ran with the last one's).
  grid->gridPad = Pad();
  grid->pad = static_cast<i32>(Pad());
  panel->SetPad(Pad());
  const bool second = Pad() == 1;
  // When the list was set up for the other pad, its selection sits on that player's side. The same
  // entry is then moved to this pad's side, and the other side gets -1.
  if (charaList->count > 0 && !charaList->playerActive[second ? 1 : 0]) {
    const i32 entry = static_cast<i32>(SelectedEntry());
    charaList->SetSelection(second ? -1 : entry, second ? entry : -1);
  }
}

u32 CSkillSlotsPage::SelectedEntry() const {
  const u32 n = GetActiveSelection(*charaList);
  // Falls back to entry 0 when the active selection lies outside the list, which also covers an
  // empty list.
  return n < charaList->count ? n : 0;
}

void CSkillSlotsPage::Setup() {
  // Every visit starts in state 0 with the state-1 parts put away.
  pageState = kStateCharas;
  // Leftover flags from a visit cut short would make UpdateMain open parts for the wrong state.
  returning = entering = 0;
  header.Hide();
  grid->Hide();
  grid->active = grid->highlight = 0;
  panel->Close();
  panel->Hide();

  CMenuCharaList& list = *charaList;
  list.Reset();
  list.SetupPlain();
  (void)list.AppendChara(UnitSlotChara(0), 0, 1);
  if (ssl::SecondSlotShown()) (void)list.AppendChara(UnitSlotChara(1), 0, 1);
  if (list.count > 0) {
    list.SetLayout(kListRect[0], kListRect[1], kListRect[2] - kListRect[0], static_cast<i32>(list.count),
                   ssl::kListTextSize, ssl::kListRowHeight, 0, 0, 0, 0, 0);
    sp::Place(list, kListRect);
    list.inputOn = 1;
    // The list keeps one selection for each player: pad 1 uses the second and every other pad the
    // first, with -1 for the one not in use.
    const bool second = Pad() == 1;
    list.SetSelection(second ? -1 : 0, second ? 0 : -1);
  }

  sp::Place(*strip, kPreviewStripRect);
  strip->SetMode(CSkillSlotStrip::kInactive);
  sp::Place(*grid, kGridRect);
  // Filled before ShowSlots below, which marks the skills in use on the grid's items.
  grid->Fill(Pad());
  slot = 0;
  chara = UnitSlotChara(slot);
  ShowSlots();
  strip->SetSelected(0);
  slotCursor = 0;

  panel->SetPad(Pad());
  sp::Place(*panel, kPanelRect);
  for (u32 i = 0; i < 4; ++i) panel->noteRect[i] = CSkillDetailPanel::kNoteRect[i];
  strip->Open();
}

void CSkillSlotsPage::ShowSlots() {
  const CCharaGrowth* growth = Growth();
  (void)strip->ShowSlots(growth);
  grid->MarkInUse(growth);
}

void CSkillSlotsPage::RefreshChara() {
  // The caller sets slot first; everything else shown for the chara follows from it, and the slot
  // cursor goes back to 0.
  chara = UnitSlotChara(slot);
  SetUnitHeaderChara(header, kPortrait, chara, slot);
  ShowSlots();
  strip->SetSelected(0);
  slotCursor = 0;
}

void CSkillSlotsPage::Synchronise() {
  // Both calls carry the changed growth on to other holders of it, so they have to come after the
  // change.
  menu::SyncPlayerCharaRecord(slot, chara);
  if (const CCharaGrowth* growth = Growth()) SyncLinkedCharaGrowth(*growth);
}

void CSkillSlotsPage::AllowHeaderSwitching(bool allow) {
  const bool blocked = (menu::BattleFlagWord() & unit_header::kPageSwitchBlock) != 0;
  // Switching also needs more than one chara in both the list and the header, since otherwise
  // there is nothing to switch to.
  header.cycling = allow && !blocked && charaList->count > 1 && header.count > 1 ? 1 : 0;
}

u32 CSkillSlotsPage::SkillInFocus() const {
  // In the skill choice the panel follows the grid, so it describes a candidate before it is
  // equipped; in the other states it follows the strip.
  if (pageState == kStateSkills) return grid->SelectedSkill();
  return strip->SelectedValue();
}

u32 CSkillSlotsPage::UpdateMain(f32 dt) {
  if (state == kOpen && g_pPopupPanel && g_pPopupPanel->IsHidden()) {
    g_pPopupPanel->Show(Pad(), static_cast<i32>(kTutorialPopup), CPopupPanel::kNormal, 1, 1, 1);
  }
  // Read before the header and the list are followed below, so after a change of chara the panel
  // shows the new skill one frame later.
  const u32 skill = SkillInFocus();
  (void)panel->Step(dt);
  const bool choosing = pageState != kStateCharas;
  if (sp::IsSkill(skill)) {
    panel->SetSkill(skill, -1);
    // Opened only from the hidden state, so a panel still closing finishes first.
    if (choosing && panel->IsHidden()) panel->Open();
  } else {
    panel->visible = 0;
    if (choosing && !panel->IsHidden()) panel->Close();
  }
  SetUnitHeaderPortrait(header, kPortrait, chara, slot);

  const u32 switched = header.Step(dt);
  // The chara comes from the header once one has been chosen, and from the list before that. While
  // returning neither is followed, so the parts sliding out keep their content.
  if (choosing) {
    if (switched == CMenuDialog::kChanged) {
      slot = header.index;
      RefreshChara();
    }
  } else if (!returning) {
    const u32 entry = SelectedEntry();
    if (entry != slot) {
      slot = entry;
      RefreshChara();
    }
  }

  // All four closing parts have to come to rest first. The strip is shared by both layouts and can
  // only be moved to its preview place while hidden.
  if (returning && !ssl::InTransition(header) && !ssl::InTransition(*panel) && !ssl::InTransition(*grid) &&
      !ssl::InTransition(*strip)) {
    if (charaList->IsHidden()) charaList->Open();
    if (strip->IsHidden()) {
      // The page state is passed as the strip's mode, so the state numbers and the mode numbers
      // have to stay in step.
      strip->SetMode(pageState);
      sp::Place(*strip, kPreviewStripRect);
      strip->Open();
    }
    // Cleared last; from here on UpdateInput accepts buttons again.
    returning = 0;
  }
  // The strip too: it reopens in its state-1 place only once hidden.
  if (entering && !ssl::InTransition(*charaList) && !ssl::InTransition(*strip)) {
    if (header.IsHidden()) header.Open();
    if (grid->IsHidden()) grid->Open();
    if (strip->IsHidden()) {
      strip->SetMode(pageState);
      sp::Place(*strip, kStripRect);
      strip->Open();
    }
    entering = 0;
  }
  return 0;
}

void CSkillSlotsPage::StepSlotCursor() {
  // A cursor that did not move ends here, so the sound is played only for a real step.
  if (!sp::StepSlotCursor(Pad(), &slotCursor, OpenSlotCount())) return;
  strip->SetSelected(slotCursor);
  UiPlaySe(kSeCursor);
}

void CSkillSlotsPage::LeaveSkillChoice() {
  pageState = kStateSlots;
  strip->SetMode(CSkillSlotStrip::kPulsing);
  // The grid stays open and only loses its cursor, so the candidates remain in view beside the
  // slots.
  grid->active = grid->highlight = 0;
  storedCaption = kCaptionSlots;
  AllowHeaderSwitching(true);
}

void CSkillSlotsPage::UpdateInput(f32) {
  if (panel->cursorActive) {
    // The panel takes the pad while its attribute cursor is up.
    captionMessage = kCaptionAttributes;
    grid->active = 0;
    // The chosen candidate stays marked while the panel has the pad, although the grid no longer
    // takes input.
    grid->highlight = pageState == kStateSkills ? 1 : 0;
    return;
  }
  captionMessage = storedCaption;
  // Gives the grid back the input that the branch above took away.
  if (pageState == kStateSkills) grid->active = grid->highlight = 1;
  // A press during a transition would change the state while parts are still moving, so it is
  // ignored.
  if (returning || entering) return;

  if (pageState == kStateSlots) StepSlotCursor();

  const u32 pressed = UiGetPad(Pad()).pressed;
  if (pressed & menu::DecideButtonMask()) {
    if (pageState == kStateCharas) {
      pageState = kStateSlots;
      // From here slot and chara decide whose growth is edited, so they are set before the header
      // is built from them.
      slot = ResolveUnitSlot(Pad(), static_cast<i32>(SelectedEntry()));
      chara = UnitSlotChara(slot);
      SetupUnitHeader(header, kHeaderOrigin, kPortrait, static_cast<i32>(Pad()), slot,
                      unit_header::kPageSwitchBlock);
      AllowHeaderSwitching(true);
      // Opened once the chara list has gone.
      header.Hide();
      strip->Close();
      charaList->Close();
      entering = 1;
      grid->active = grid->highlight = 0;
      storedCaption = kCaptionSlots;
      UiPlaySe(kSeDecide);
    } else if (pageState == kStateSlots) {
      pageState = kStateSkills;
      strip->SetMode(CSkillSlotStrip::kStill);
      grid->active = grid->highlight = 1;
      const u32 at = grid->IndexOf(strip->SelectedValue());
      // The grid starts on the skill already in the slot: a skill at index 7 puts the cursor on 7,
      // while one the grid does not hold starts at 0.
      grid->SelectIndex(at < grid->itemCount ? at : 0);
      storedCaption = kCaptionSkills;
      // A change of chara during the skill choice would redirect the pick to another chara's slot.
      AllowHeaderSwitching(false);
      UiPlaySe(kSeDecide);
    } else {
      const u32 skill = grid->SelectedSkill();
      if (CCharaGrowth* growth = Growth()) {
        // EquipItem leaves a slot at or past the open count alone.
        growth->EquipItem(slotCursor, sp::IsSkill(skill) ? skill : ssl::kClearSkill);
        Synchronise();
      }
      // Reads the growth again after the change, so the strip and the in-use marks show the new
      // skill.
      ShowSlots();
      LeaveSkillChoice();
      UiPlaySe(kSeDecide);
    }
  } else if (pressed & menu::CancelButtonMask()) {
    if (pageState == kStateCharas) {
      panel->Close();
      CloseWithResult(2);
    } else if (pageState == kStateSlots) {
      pageState = kStateCharas;
      storedCaption = charaList->count >= 2 ? kCaptionCharas : kCaptionOneChara;
      // The header may have switched charas since the list closed, so the list returns to the
      // header's chara: index 1 on pad 1 gives ScrollTo(-1, 1).
      const i32 entry = static_cast<i32>(header.index);
      const bool second = Pad() == 1;
      charaList->ScrollTo(second ? -1 : entry, second ? entry : -1);
      header.Close();
      panel->Close();
      grid->Close();
      strip->Close();
      grid->active = grid->highlight = 0;
      // UpdateMain reopens the list and the strip once the parts closed above have come to rest.
      returning = 1;
    } else {
      // Cancel leaves without touching the growth, so the slot keeps its skill.
      LeaveSkillChoice();
    }
    UiPlaySe(kSeCancel);
  } else if ((pressed & kPadButtonClear) && pageState == kStateSlots) {
    CCharaGrowth* growth = Growth();
    // An empty slot has nothing to clear, so the press is refused and no synchronising takes
    // place.
    if (!sp::IsSkill(strip->SelectedValue()) || !growth) {
      UiPlaySe(kSeRefuse);
      return;
    }
    growth->ClearEquipSlot(slotCursor);
    Synchronise();
    panel->visible = 0;
    ShowSlots();
    UiPlaySe(kSeCancel);
  } else if ((pressed & kPadButtonDetails) && pageState == kStateSlots && panel->IsHidden()) {
    // A hidden panel has no details to enter; when it is up, the press has no effect here.
    UiPlaySe(kSeRefuse);
  }
}

void CSkillSlotsPage::DrawMain(u32 layer) {
  g_TextPrinter.SetColor(0);
  panel->Render(layer);
  header.Render(layer);
  // The printer is shared, so the colour set above is undone before anything else draws text.
  g_TextPrinter.ResetStyle();
}
