/*
 * Runs stage events one after another while letting a box, page or mini-game stop everything
 * behind it. Producers push records, and each Update offers the frame to the prompt, the message
 * box, the page, the mini-game and last the queue; the first step that returns true keeps the
 * frame. A handler may open a box, which then holds later entries until its callback has run.
 * m_count carries the run's state: -1 is idle, 0 is an open run with nothing left, and 1 to 16
 * counts the waiting entries. Init must succeed before boxes can show, and Term gives back what it
 * made.
 */
#include "game/event/field/field_event_queue.h"

#include <cassert>
#include <cstring>

#include "game/battle/state/battle_state.h"
#include "game/event/field/event_director.h"
#include "game/event/field/field_activities.h"
#include "game/event/field/field_event_kinds.h"
#include "game/event/field/field_gift.h"
#include "game/ui/draw2d/screen_fade.h"
#include "game/ui/menu/menu_text_box.h"
#include "game/data/sequence_flags.h"

// StepQueue raises this when an entry leaves, not when one is pushed, and EndRun lowers it.
u32 FieldEventInputFlag = 0;
SSavedFieldEventQueue g_SavedFieldEventQueue;

namespace {
void EmptyHandler(CFieldEventQueue&, const FieldEventEntry&) {}

// Only states 1 and 2 hold back the pages that ask this; DrawPage asks it for the two mini-game
// selection modes.
bool IsFading() {
  const u32 s = g_ScreenFade.GetState();
  return s == 1 || s == 2;
}
}  // namespace

CFieldEventQueue::CFieldEventQueue() {
  // Kinds 28 and 32 stay without a handler; 16 and 55 do nothing.
  m_handlers[16] = EmptyHandler;
  // For these kinds an empty handler and a null one end the same way: the entry leaves in one
  // update. The kinds are installed last, so a handler set there replaces these.
  m_handlers[55] = EmptyHandler;
  field_kinds::InstallFieldEventKinds(*this);
}

CFieldEventQueue::~CFieldEventQueue() { Term(); }

// Parts already made are kept, so a second call after a failure makes only what is still absent.
// The queue state is reset only once every part exists.
bool CFieldEventQueue::Init(CFieldEventManager* owner, orgl::IMemoryAllocator* allocator) {
  m_owner1 = m_owner2 = owner;
  m_allocator = allocator;
  if (!m_promptBox) m_promptBox = CMenuPromptBox::Create(allocator);
  if (!m_promptBox) return false;
  if (!m_messageBox) m_messageBox = CMenuMessageBox::Create(allocator);
  if (!m_messageBox) return false;
  // The pages come from the menus; a build without them runs without pages.
  IEventFieldPages* pages = g_EventServices.fieldPages;
  if (pages && pages->HasItemListPage() && !m_itemPage) {
    m_itemPage = pages->CreateItemListPage();
    if (!m_itemPage) return false;
  }
  if (pages && pages->HasFieldSubDialog() && !m_subDialog) {
    m_subDialog = pages->CreateFieldSubDialog();
    if (!m_subDialog) return false;
  }
  m_head = 0;
  m_firstActor = m_secondActor = nullptr;
  m_firstChoice = m_secondChoice = nullptr;
  // Drops entries pushed before Init: the next push starts again at slot 0.
  m_count = -1;
  CloseMessageBox();
  m_postEntryDelay = 0;
  m_activityMode = 1;
  return true;
}

// Each pointer is cleared after its release, because the destructor calls Term again even if the
// owner already did. The boxes go back to the allocator given to the last Init.
void CFieldEventQueue::Term() {
  for (u32 n = 1; n <= 3; ++n) ReleaseGame(n);
  m_activeMiniGame = 0;
  if (m_itemPage) m_itemPage->Release();
  m_itemPage = nullptr;
  CMenuObject::Delete(m_allocator, m_messageBox);
  m_messageBox = nullptr;
  CMenuObject::Delete(m_allocator, m_promptBox);
  m_promptBox = nullptr;
  if (m_subDialog) m_subDialog->Release();
  m_subDialog = nullptr;
}

bool CFieldEventQueue::PushEntry(const FieldEventEntry& entry) {
  // StepQueue indexes the handlers by kind: a kind past them is refused.
  if (m_count >= static_cast<i32>(kCapacity) || entry.kind >= kKindCount) return false;
  // Opens a run from idle: -1 becomes 0 here and 1 below. A push during a run, or in the frame
  // before it ends, joins that run.
  if (m_count < 0) m_count = 0;
  m_entries[m_count] = entry;
  ++m_count;
  return true;
}

void CFieldEventQueue::Update(f32 seconds) {
  // Boxes and pages count in sixtieths of a second: 1/30 s gives a step of 2. The queue also gets
  // plain seconds, since its entry timer is kept in them.
  const f32 step = seconds * 60.0f;
  if (StepPromptBox(step)) return;
  if (StepMessageBox(step)) return;
  if (StepPage(step)) return;
  if (StepMiniGame(step)) return;
  StepQueue(step, seconds);
}

bool CFieldEventQueue::StepPromptBox(f32 step) {
  if (!m_promptBox) return false;
  m_promptBox->StepBox(step);
  if (!m_promptBox->IsActive()) return false;
  // An active prompt holds the frame until its text panel has closed, even if an answer is already
  // there.
  if (m_promptBox->textState != CMenuFadePanel::kClosed) return true;
  FieldEventCallback chosen = nullptr;
  if (m_promptBox->answer == 0) {
    chosen = m_firstChoice;
  } else if (m_promptBox->answer == 1) {
    chosen = m_secondChoice;
  } else {
    return true;
  }
  // Handled before the callback runs, so a callback that asks again keeps
  // its new prompt.
  m_promptBox->Stop();
  m_firstChoice = m_secondChoice = nullptr;
  SetEventSequenceFlag(kSequenceBitEventBox, false);
  if (chosen) chosen(*this);
  return true;
}

bool CFieldEventQueue::StepMessageBox(f32 step) {
  if (!m_messageBox) return false;
  m_messageBox->StepBox(step);
  const u32 s = m_messageBox->textState;
  if (s != CMenuFadePanel::kClosed && s != CMenuFadePanel::kIdle) return true;
  // A closed or idle box holds nothing unless a shown message still owes its close handling, which
  // takes this one frame.
  if (!m_messageShown) return false;
  // Reset first, so a callback that shows the next message keeps it.
  FieldEventCallback onClose = m_onClose;
  // Closing also clears the event box flag, so it must come before the callback: a box opened
  // there sets the flag again.
  CloseMessageBox();
  if (onClose) onClose(*this);
  return true;
}

bool CFieldEventQueue::StepPage(f32 step) {
  if (!m_itemPage) return false;
  if (m_itemPage->IsHidden()) {
    m_itemPage->SetInputLock(0);
    return false;
  }
  switch (m_pageMode) {
    case kPageGift:
      return field_kinds::StepGift(*this, m_itemPage->StepPage(step));
    case kPageGame1:
      return field_kinds::StepGame1Selection(*this, step);
    case kPageGame3:
      return field_kinds::StepGame3Selection(*this, step);
    case kPagePlacement:
      return field_kinds::StepPlacement(*this, step);
    default:
      return true;
  }
}

bool CFieldEventQueue::StepMiniGame(f32 step) {
  if (m_activeMiniGame <= 0) return false;
  field_kinds::StepStoryMiniGame(*this, step);
  return true;
}

// The number is one-based, so game 3 sits in m_games[2]. The range test after the assert covers
// builds where asserts are compiled out.
IEventStoryMiniGame* CFieldEventQueue::MakeGame(u32 n) {
  assert(n >= 1 && n <= 3);
  if (n < 1 || n > 3) return nullptr;
  if (!m_games[n - 1] && g_EventServices.storyMiniGames) m_games[n - 1] = g_EventServices.storyMiniGames->Create(n);
  return m_games[n - 1];
}

void CFieldEventQueue::ReleaseGame(u32 n) {
  if (n < 1 || n > 3 || !m_games[n - 1]) return;
  m_games[n - 1]->Release();
  m_games[n - 1] = nullptr;
}

// Takes at most one entry off per call. The post-entry delay counts updates whatever their length,
// while the entry timer counts seconds.
void CFieldEventQueue::StepQueue(f32, f32 seconds) {
  if (m_count < 0) {
    if (g_BattleGlobals.gameMode == 0)
      if (IEventFieldHud* hud = GetEventFieldHud()) hud->SetLastPageFlag(1);
    return;
  }
  // Tested before the empty check, so the delay also holds back the end of a run whose last entry
  // was kind 34 to 40.
  if (m_postEntryDelay > 0) {
    --m_postEntryDelay;
    return;
  }
  if (m_count == 0) {
    EndRun();
    return;
  }
  const FieldEventEntry& head = m_entries[m_head];
  if (FieldEventHandler handler = GetHandler(head.kind)) {
    // The first visit only starts the timer. With updates of 0.06 s the next three leave 0.14,
    // 0.08 and 0.02, and the fourth goes below zero and runs the handler. The timer is then no
    // longer positive, so the next kind 56 starts a new wait.
    if (head.kind == kDelayedKind && !(m_entryTimer > 0.0f)) {
      m_entryTimer = kEntryWait;
      return;
    }
    if (m_entryTimer > 0.0f) {
      m_entryTimer -= seconds;
      if (m_entryTimer > 0.0f) return;
    }
    // The handler may push: entries land behind the remaining ones.
    const FieldEventEntry running = head;
    // The running entry still holds its slot here: with 16 queued, a push from the handler is
    // refused.
    handler(*this, running);
    if (running.kind >= kFirstDelayedKind && running.kind <= kLastDelayedKind) m_postEntryDelay = kPostEntryFrames;
  }
  // Set after the handler, so during the call GetCurrentEntry still gives the entry before it.
  m_current = m_entries[m_head];
  for (i32 i = 1; i < m_count; ++i) m_entries[i - 1] = m_entries[i];
  // Clears the freed slot to kind 58, so GetCurrentKind reports 58 for an open but empty run too.
  m_entries[m_count - 1] = FieldEventEntry{};
  // m_count still includes the entry that just ran, while the head slot already holds its
  // successor. In game mode 3 the flag is thus left as it was when a kind 42 entry comes next.
  if (!(g_BattleGlobals.gameMode == 3 && m_count > 1 && m_entries[m_head].kind == kLeaveKind)) FieldEventInputFlag = 1;
  SetEventPlayerMapping(1, 0, 0);
  --m_count;
}

// m_current is left alone, so the last entry stays readable after the run.
void CFieldEventQueue::EndRun() {
  m_count = -1;
  m_head = 0;
  m_firstActor = m_secondActor = nullptr;
  FieldEventInputFlag = 0;
  SetEventPlayerMapping(1, 0, 1);
  if (CEventDirector* director = m_director) {
    director->EndTalk();
    director->ReturnCamera();
  }
}

void CFieldEventQueue::Draw() {
  DrawPage(kPageLayer);
  DrawMiniGame(kMiniGameLayer);
  if (m_promptBox) m_promptBox->DrawIfActive(kBoxLayer);
  if (m_messageBox) m_messageBox->DrawIfActive(kBoxLayer);
}

void CFieldEventQueue::DrawPage(u32 layer) {
  if (!m_itemPage) return;
  const bool pageShown = !m_itemPage->IsHidden();
  switch (m_pageMode) {
    case kPageGame1:
      if (pageShown && !IsFading()) m_itemPage->Render(layer);
      if (m_subDialog) {
        // The sub-dialog is drawn while the last entry taken off is kind 56. Once another entry
        // has left, the next draw closes it, so drawing changes state here.
        if (m_current.kind == kDelayedKind)
          m_subDialog->Render(layer);
        else if (m_subDialog->IsVisible())
          m_subDialog->Close();
      }
      break;
    case kPageGame3:
      if (pageShown && !IsFading()) m_itemPage->Render(layer);
      break;
    case kPagePlacement:
      if (pageShown && m_itemPage->RowCount() >= 1) m_itemPage->Render(layer);
      break;
    default:
      m_itemPage->Render(layer);
      break;
  }
}

void CFieldEventQueue::DrawMiniGame(u32 layer) {
  // The cast is harmless for values below 1: -1 becomes 4294967295, and Game gives null outside 1
  // to 3.
  if (IEventStoryMiniGame* game = Game(static_cast<u32>(m_activeMiniGame))) game->Draw(layer);
}

void CFieldEventQueue::StepSubDialog(f32 step) {
  if (m_activityRunning && m_pageMode == kPageGame1 && m_subDialog) m_subDialog->Step(step);
}

u32 CFieldEventQueue::GetCurrentKind() const { return m_count < 0 ? FieldEventEntry::kNone : m_entries[m_head].kind; }

bool CFieldEventQueue::IsPageOpen() const { return m_itemPage && !m_itemPage->IsHidden(); }

bool CFieldEventQueue::IsBoxOpen() const {
  if (m_promptBox && m_promptBox->IsActive()) return true;
  if (!m_messageBox) return false;
  const u32 s = m_messageBox->textState;
  return s != CMenuFadePanel::kClosed && s != CMenuFadePanel::kIdle;
}

// Without a box the callback is dropped, not called. A second message shown before the first
// closes replaces its callback.
void CFieldEventQueue::ShowMessage(const char* text, FieldEventCallback onClose) {
  if (!m_messageBox) return;
  m_messageBox->typewriter = 1;
  m_messageBox->SetText(text ? text : "", 1);
  m_messageBox->Open();
  m_messageShown = 1;
  m_onClose = onClose;
  SetEventSequenceFlag(kSequenceBitEventBox, true);
}

void CFieldEventQueue::ShowPrompt(const char* text, FieldEventCallback first, FieldEventCallback second) {
  if (!m_promptBox) return;
  m_promptBox->typewriter = 1;
  m_promptBox->SetText(text ? text : "", 1);
  m_promptBox->Open();
  m_firstChoice = first;
  m_secondChoice = second;
  SetEventSequenceFlag(kSequenceBitEventBox, true);
}

void CFieldEventQueue::CloseMessageBox() {
  if (m_messageBox) {
    m_messageBox->Stop();
    m_messageBox->ResetReveal();
  }
  m_messageShown = 0;
  m_onClose = nullptr;
  SetEventSequenceFlag(kSequenceBitEventBox, false);
}

void CFieldEventQueue::SetHandler(u32 kind, FieldEventHandler handler) {
  assert(kind < kKindCount);
  if (kind < kKindCount) m_handlers[kind] = handler;
}

// Entries are packed from slot 0, so the saved head is 0. The count is copied as it stands, -1
// when idle, whereas clearing leaves 0.
void SaveFieldEventQueue(const CFieldEventQueue& queue) {
  SSavedFieldEventQueue& s = g_SavedFieldEventQueue;
  s.head = 0;
  s.count = queue.GetCount();
  s.current = queue.GetCurrentEntry();
  for (u32 i = 0; i < CFieldEventQueue::kCapacity; ++i) s.entries[i] = queue.GetEntry(i);
}

// Resets head and count only; the records and their command pointers stay, so readers must go by
// the count.
void ClearSavedFieldEventQueue() {
  g_SavedFieldEventQueue.head = 0;
  g_SavedFieldEventQueue.count = 0;
}
