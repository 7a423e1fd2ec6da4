/*
 * Runs the free character choice as a small state machine over one shared list that is refilled
 * for each slot. UpdateInput takes a row through TakeRow, moves from the first slot to the second
 * or puts a question, and the yes and no callbacks either store the pair or hand the list back.
 * None of these closes the page: they raise closeDecided or closeCancelled, and UpdateMain turns
 * the flag into the result. Setup supplies the mode, subject and starting pair that OnOpen then
 * shows, so it has to run before the page is opened.
 */
#include "game/menu/battleentry/free_chara_page.h"

#include "game/data/chara_selection.h"
#include "game/data/text_bank.h"
#include "game/data/text_format.h"
#include "game/menu/battleentry/goal_info_panel.h"
#include "game/menu/battleentry/story_chara_page.h"
#include "game/menu/common/chara_list.h"
#include "game/menu/menu_services.h"
#include "game/ui/ui_services.h"
#include "game/data/sequence_flags.h"

namespace {

// The title bar as x, y, w, h; the cards and the list as left, top, right, bottom.
constexpr f32 kFreeTitleRect[4] = {222, 222, 708, 72};
// Both cards are 438 by 648 with a gap of 12 between them; the list is 624 wide and as tall as the
// cards.
constexpr f32 kFreeCardRects[2][4] = {{924, 276, 1362, 924}, {1374, 276, 1812, 924}};
constexpr f32 kFreeListRect[4] = {264, 306, 888, 954};
constexpr u32 kFreeLabelList = 6, kFreeLabelFirst = 49, kFreeLabelSecond = 50;
constexpr i32 kFreeListTextSize = 36, kFreeListRowHeight = 36;
constexpr f32 kFreeListGap = 12.0f, kFreeListTextX = 90.0f;

}  // namespace

// Stops at the first part that cannot be made and returns false; the parts made so far stay in
// their members, where OnTerm finds them.
bool CFreeCharaPage::OnInit(orgl::IMemoryAllocator* allocator) {
  if (!titleBar.Init(allocator)) return false;
  for (CMenuObject*& card : cards) {
    card = makeCard(allocator);
    if (!card) return false;
  }
  charaList = CreateCharaList(allocator);
  if (!charaList) return false;
  if (!AllocChildren(allocator, 3)) return false;
  SetChild(0, cards[0], kDefaultChildLayer, true, false, false, false);
  SetChild(1, cards[1], kDefaultChildLayer, true, false, false, false);
  SetChild(2, charaList, kDefaultChildLayer, true, false, false, false);
  charas[0] = charas[1] = kChoiceNoChara;
  return true;
}

// Each pointer is nulled after its object is destroyed, so no member is left pointing at a
// released part.
void CFreeCharaPage::OnTerm(orgl::IMemoryAllocator* allocator) {
  for (CMenuObject*& card : cards) {
    CMenuObject::Destroy(allocator, card);
    card = nullptr;
  }
  CMenuObject::Destroy(allocator, charaList);
  charaList = nullptr;
  titleBar.Term(allocator);
}

void CFreeCharaPage::Setup(u32 newMode, u32 newSubject, u32 chara1, u32 chara2) {
  mode = newMode;
  subject = newSubject;
  defaultCharas[0] = charas[0] = chara1;
  defaultCharas[1] = charas[1] = chara2;
  choosableSlots = CountChoosableSlots(mode, subject, offerMode);
  // Going alone needs a goal inside the table with no linked entry in the active state, for which
  // GetGoalActiveEntry answers -1.
  soloAllowed = mode == kChoiceGoal && subject < kGoalRows && GetGoalActiveEntry(static_cast<i32>(subject)) < 0;
}

void SetupFreeCharaPage(CFreeCharaPage* page, u32 mode, u32 subject, u32 chara1, u32 chara2) {
  if (page) page->Setup(mode, subject, chara1, chara2);
}

// With no choosable slot at all neither half holds, so such a page has no last slot and therefore
// no quick pass.
bool CFreeCharaPage::IsLastSlot() const {
  return (choosableSlots == 1 && step == kStepFirst) || (choosableSlots == 2 && step == kStepSecond);
}

bool CFreeCharaPage::IsQuickPass() const { return IsLastSlot() && mode == kChoiceWar && IsChoiceWarCleared(subject); }

void CFreeCharaPage::FillFreeCharaList(u32 slot) {
  titleBar.SetLabel(g_MenuTextBank.GetText(kFreeLabelList, slot == 0 ? kFreeLabelFirst : kFreeLabelSecond));
  CMenuCharaList& list = *charaList;
  list.Reset();
  list.SetVisibleRows(kShownRows);
  // The goal request keeps no special request byte here: goals list plain names.
  list.SetupImagePortraits(mode == kChoiceGoal ? 0 : 1);
  SCharaOffer offer;
  // charas[0] goes in as the character already taken: with 4 in the first slot, a war offering 3,
  // 4, 5 and 6 lists 3, 5 and 6 for the second. The first slot must therefore be settled before
  // the second list is filled.
  CollectCharaOffer(mode, subject, slot, offerMode, offerMode, charas[0], offer);
  for (u32 i = 0; i < offer.count; ++i) list.AddCandidate(offer.charas[i], 0, 0);
  list.Commit();
  // Leaders stay visible but disabled, and TakeRow answers them with the refusal message. This has
  // to follow Commit, because it walks the finished rows.
  if (mode == kChoiceWar) {
    for (u32 n = 0; n < list.count && n < CMenuCharaList::kMaxRows; ++n)
      if (IsWarLeader(subject, list.rows[n].chara)) list.itemEnabled[n] = 0;
  }
  if (list.count > 0) {
    // Twelve candidates give eight visible rows, three give three; an empty list skips the layout
    // but still gets its rect below.
    const i32 rows = static_cast<i32>(list.count < kShownRows ? list.count : kShownRows);
    // The list keeps its fixed width in both slots.
    list.SetLayout(kFreeListRect[0], kFreeListRect[1], kFreeListRect[2] - kFreeListRect[0], rows, kFreeListTextSize,
                   kFreeListRowHeight, kFreeListGap, kFreeListTextX, 0.0f, 0.0f, 0.0f);
  }
  for (u32 k = 0; k < 4; ++k) list.rect[k] = kFreeListRect[k];
  list.inputOn = 1;
  list.SetSelection(0, -1);
}

// Reads the row count of the list, so it must run after FillFreeCharaList whenever the step
// changes.
void CFreeCharaPage::UpdateFreeCaption() {
  if (soloAllowed && step == kStepSecond)
    captionMessage = charaList->count < 2 ? kCaptionSoloSingle : kCaptionSolo;
  else
    captionMessage = kCaptionFree;
}

// The card is given the character even when that is 70, but only a real one opens it; an empty
// second slot thus stays hidden. A card that is already open is not opened again.
void CFreeCharaPage::ShowCard(u32 slot, u32 chara) {
  CMenuObject* card = cards[slot];
  if (setCardChara) setCardChara(card, chara, 0);
  if (chara < kChoiceNoChara && (card->IsHidden() || card->IsClosing())) card->Open();
}

void CFreeCharaPage::OnOpen() {
  // The offer mode has to be set before the list is filled, since FillFreeCharaList passes it to
  // the offer.
  offerMode = kFreeOfferMode;
  step = kStepFirst;
  titleBar.SetRect(kFreeTitleRect[0], kFreeTitleRect[1], kFreeTitleRect[2], kFreeTitleRect[3]);
  titleBar.SetHighlight(static_cast<i32>(param), 1, 0);
  titleBar.SetLabel(g_MenuTextBank.GetText(kFreeLabelList, kFreeLabelFirst));
  titleBar.Open();
  for (u32 s = 0; s < 2; ++s)
    for (u32 k = 0; k < 4; ++k) cards[s]->rect[k] = kFreeCardRects[s][k];
  ShowCard(0, charas[0]);
  FillFreeCharaList(0);
  UpdateFreeCaption();
  closeDecided = 0;
}

void CFreeCharaPage::OnClose() {
  if (!titleBar.IsHidden() && !titleBar.IsClosing()) titleBar.Close();
}

// Keeps the two slots different by swapping: with {3, 4}, choosing 4 for slot 0 first moves 3 into
// slot 1 and then gives {4, 3}. The other card is updated at once, as ShowCard is called for the
// chosen slot alone.
void CFreeCharaPage::Choose(u32 slot, u32 chara) {
  const u32 other = 1 - slot;
  if (charas[other] == chara) {
    charas[other] = charas[slot];
    if (setCardChara) setCardChara(cards[other], charas[other], 0);
  }
  charas[slot] = chara;
}

void CFreeCharaPage::Ask(u32 entry) {
  FormatChoiceQuestion(question, mode, subject, entry);
  ShowPrompt(question, &CFreeCharaPage::OnYes, &CFreeCharaPage::OnNo, 0, 1);
}

void CFreeCharaPage::OnYes(CMenuWindow* window) { static_cast<CFreeCharaPage*>(window)->ConfirmFreeChoice(); }
void CFreeCharaPage::OnNo(CMenuWindow* window) { static_cast<CFreeCharaPage*>(window)->RejectFreeChoice(); }

// Stores the pair at once but leaves the closing to the next UpdateMain through closeDecided.
void CFreeCharaPage::ConfirmFreeChoice() {
  StoreChosenCharas(mode, subject, charas);
  closeDecided = 1;
  UpdateFreeCaption();
}

// Returns to the slot the question came from: the first when one slot is choosable, else the
// second. The quick-pass flag was set before the question, so it is dropped here; otherwise a
// later plain decide would still carry it.
void CFreeCharaPage::RejectFreeChoice() {
  charaList->inputOn = 1;
  step = choosableSlots < 2 ? kStepFirst : kStepSecond;
  SetSceneRequestFlag(kSequenceFlagToPostBattle, false);
}

bool CFreeCharaPage::TakeRow(u32 slot, bool quick) {
  const u32 n = charaList->cursor;
  // Also catches an empty list, where the count is 0.
  if (n >= charaList->count) {
    UiPlaySe(kSeRefuse);
    return false;
  }
  if (!charaList->itemEnabled[n]) {
    UiPlaySe(kSeRefuse);
    ShowMessage(g_MenuTextBank.GetText(kQuestionList, kRefusedMessage), nullptr, 0);
    return false;
  }
  const u32 chara = static_cast<u32>(GetCharaListSelection(*charaList));
  // A negative selection becomes a huge number in the cast and is turned away here together with
  // 70.
  if (chara >= kChoiceNoChara) return false;
  Choose(slot, chara);
  ShowCard(slot, chara);
  // Set after every check that can refuse the row, so a refused press leaves the flag alone.
  if (quick) SetSceneRequestFlag(kSequenceFlagToPostBattle, true);
  menu::StopVoice(0, 0, 1);
  // The second slot's voice depends on both characters, so it reads charas[0], which Choose may
  // just have swapped.
  const bool voiced = slot == 0 ? PlayCharaVoice(0, chara, 0) : PlayCharaVoice(1, charas[0], chara);
  if (voiced) menu::StartVoice();
  return true;
}

void CFreeCharaPage::UpdateInput(f32) {
  const u32 pressed = UiGetPad(param).pressed;
  const u32 decide = menu::DecideButtonMask(), cancel = menu::CancelButtonMask();
  const bool quick = (pressed & kButtonQuickPass) && IsQuickPass();
  const bool take = (pressed & decide) || quick;
  if (step == kStepFirst) {
    // Cancel is looked at first, so pressing it together with decide cancels.
    if (pressed & cancel) {
      UiPlaySe(kSeCancel);
      charaList->Close();
      closeCancelled = 1;
      return;
    }
    if (!take || !TakeRow(0, quick)) return;
    // With a single choosable slot the step stays at the first and the question follows directly.
    // A goal then drops its second character, so the default partner is not stored with the pair.
    if (choosableSlots < 2) {
      charaList->inputOn = 0;
      if (mode == kChoiceGoal) charas[1] = kChoiceNoChara;
      Ask(mode == kChoiceWar ? kQuestionPair : kQuestionGoalPair);
    } else {
      // charas[1] may be the default or the character a swap has just moved there; the card shows
      // it before the cursor preview takes over.
      ShowCard(1, charas[1]);
      step = kStepSecond;
      FillFreeCharaList(1);
      UpdateFreeCaption();
    }
    UiPlaySe(kSeDecide);
  } else if (step == kStepSecond) {
    if (pressed & cancel) {
      cards[1]->Close();
      step = kStepFirst;
      FillFreeCharaList(0);
      UiPlaySe(kSeCancel);
      UpdateFreeCaption();
      return;
    }
    if ((pressed & kButtonSolo) && soloAllowed) {
      charas[1] = kChoiceNoChara;
      Ask(kQuestionSolo);
      UiPlaySe(kSeDecide);
      return;
    }
    if (!take || !TakeRow(1, quick)) return;
    // Neither branch of UpdateInput handles this step, so input here rests until a no sets the
    // step back.
    step = kStepConfirm;
    UiPlaySe(kSeDecide);
    charaList->inputOn = 0;
    Ask(mode == kChoiceWar ? kQuestionPair : kQuestionGoalPair);
  }
}

u32 CFreeCharaPage::UpdateMain(f32 dt) {
  titleBar.Step(dt);
  // The card of the current slot previews the row under the cursor without touching charas. The
  // step test also keeps the index inside the two cards.
  if (charaList->inputOn && step < kStepConfirm && setCardChara) {
    const i32 chara = GetCharaListSelection(*charaList);
    if (chara >= 0 && static_cast<u32>(chara) < kChoiceNoChara) setCardChara(cards[step], static_cast<u32>(chara), 0);
  }
  if (closeDecided) {
    closeDecided = 0;
    CloseWithResult(kResultConfirmed);
  } else if (closeCancelled) {
    closeCancelled = 0;
    CloseWithResult(kResultCancelled);
  }
  return stepResult;
}

void CFreeCharaPage::DrawMain(u32 layer) { titleBar.Render(layer); }

CFreeCharaPage* CreateFreeCharaPage(orgl::IMemoryAllocator* allocator, MenuPartFactory cardFactory,
                                    CharaCardSetter cardSetter) {
  return CreateMenuObject<CFreeCharaPage>(allocator, cardFactory, cardSetter);
}
