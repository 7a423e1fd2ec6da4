/*
 * Runs the four menus around an exploration: two preparation menus built in a private heap block,
 * and two pause menus driven by step tables. A preparation menu goes through Load, Enter, Update
 * and Leave: Load takes the block and starts loading the menu groups, Enter builds the root inside
 * the block, and Update turns the root's close result into a flow request. The pause menus share a
 * template that owns the root and the yes/no prompt, while each class supplies its own table.
 * Leave and the destructor both run Release, so releasing twice must do no harm.
 */
#include "game/session/states/exploration_menu_states.h"

#include <cassert>
#include <new>

#include "game/session/flow_services.h"
#include "game/session/flow_state_manager.h"
#include "game/session/frame_services.h"
#include "game/session/states/campaign_support.h"
#include "game/session/states/field_states.h"
#include "game/data/text_bank.h"
#include "game/menu/fieldroots/exploration_menu_roots.h"
#include "game/menu/fieldroots/field_menu_roots.h"
#include "game/ui/menu/menu_text_box.h"
#include "game/data/flow_state_ids.h"

namespace {

// Null until a test sets it. Only the pointer is kept, so a table passed in has to stay alive for
// as long as states may make roots from it.
const MenuPageFactory* g_emRootPages = nullptr;

// Null means that no field road is installed: the preparation menus then refuse Load and Enter,
// and the pause menus skip the work that needs it.
IFlowFieldRoad* EmFieldRoad() { return g_FlowServices.fieldRoad; }

// Without a ui there is no fade to watch, so the screen counts as black and an ending menu does
// not wait forever.
bool EmScreenBlack() {
  return !g_FrameServices.ui || g_FrameServices.ui->GetFadeState() == IFlowUiHooks::kFadeBlack;
}

// A guide pop-up a page showed takes the frame alone.
bool EmStepPopup(f32 factor) {
  // True tells the caller to skip the rest of its update, so neither the root nor a reserved
  // request moves on while the panel is visible.
  IFlowUiHooks* ui = g_FrameServices.ui;
  if (!ui || !ui->IsPopupPanelVisible()) return false;
  ui->StepPopupPanel(factor);
  return true;
}

// The allocator's own record at the block's start, rounded to the heap's alignment.
constexpr u64 kEmAllocatorRecord = (sizeof(orgl::CSafeMemoryAllocator) + 15) & ~u64{15};

}  // namespace

// ---- the menu block ----------------------------------------------------------

bool exploration_menus::CMenuBlock::Make(orgl::IMemoryAllocator* heap) {
  assert(!m_block && "a menu block is made once");
  if (!heap) return false;
  const orgl::S_ALLOCATION_INFO info = orgl::AllocInfo(orgl::kAllocTagGame);
  // The filler pushes the block towards the heap's top; a heap too small for
  // it gives the block where it can.
  void* filler = nullptr;
  const u64 largest = heap->GetLargestFreeSize();
  // With 16 MB free the filler takes 13 MB and the 2 MB block comes out of the 3 MB left. With 4
  // MB free, under the 5 MB limit, there is no filler.
  if (largest >= kMenuBlockSize + kMenuBlockHeadroom) filler = heap->Alloc(largest - kMenuBlockHeadroom, &info);
  void* block = heap->Alloc(kMenuBlockSize, &info);
  // The filler goes back before the block is checked, so a failed block allocation does not leave
  // it behind.
  if (filler) heap->Free(filler);
  if (!block) return false;
  // The allocator object sits at the start of the memory it manages and is given only the bytes
  // after itself. If it were 100 bytes, its record would take (100 + 15) & ~15 = 112.
  auto* allocator = new (block) orgl::CSafeMemoryAllocator();
  if (!allocator->Initialize(static_cast<u8*>(block) + kEmAllocatorRecord, kMenuBlockSize - kEmAllocatorRecord, 4, 4,
                             orgl::kHeapClassCount)) {
    // An object made with placement new is not deleted, so its destructor is called by hand before
    // the memory goes.
    allocator->~CSafeMemoryAllocator();
    heap->Free(block);
    return false;
  }
  // The members are set only when all has worked. After a failure they are still null, and Release
  // returns at once.
  m_heap = heap;
  m_block = block;
  m_allocator = allocator;
  return true;
}

void exploration_menus::CMenuBlock::Release() {
  if (!m_block) return;
  // The allocator lives inside the block, so it is terminated and destroyed before the block is
  // freed. The cleared members turn a second call into a no-op.
  m_allocator->Terminate();
  m_allocator->~CSafeMemoryAllocator();
  m_heap->Free(m_block);
  m_allocator = nullptr;
  m_block = nullptr;
  m_heap = nullptr;
}

const MenuPageFactory* exploration_menus::RootPageFactories() { return g_emRootPages; }

void exploration_menus::test::SetRootPageFactories(const MenuPageFactory* factories) { g_emRootPages = factories; }

// ---- 40 and 42 ---------------------------------------------------------------

bool CPreparationMenuState::Load(u32, u32, u32, u32) {
  IFlowFieldRoad* road = EmFieldRoad();
  if (!road) return false;
  // If the groups then fail to start, the block stays with the state until Release.
  // m_groupsLoading is still 0 at that point, so no unload is sent.
  if (!m_menuBlock.Make(CMenuObject::HeapOf(nullptr))) return false;
  if (!g_FlowServices.fieldCampaign->LoadMenuGroups()) return false;
  m_groupsLoading = 1;
  m_contentsQueued = 0;
  return true;
}

bool CPreparationMenuState::Enter(u32, u32, u32, u32) {
  IFlowFieldRoad* road = EmFieldRoad();
  if (!road || !m_menuBlock.Allocator()) return false;
  // Enter does not wait for the groups: if the poll says no, entering fails.
  if (!g_FlowServices.fieldCampaign->PollMenuGroups()) return false;
  m_root = MakeRoot(m_menuBlock.Allocator());
  if (!m_root) return false;
  // Set only once the root exists. Release uses it to tell a menu that ran from one whose Load or
  // Enter failed.
  m_entered = 1;
  m_root->OpenWithParam(0);
  m_contentsQueued = 0;
  campaign_states::FadeIn(exploration_menus::kFadeSeconds);
  return true;
}

void CPreparationMenuState::Update(f32 factor) {
  // The order of the checks counts: a pop-up holds back everything, an ending menu no longer steps
  // its root, and the online flag is tested before the root, so it wins over a decision in the
  // same update.
  if (EmStepPopup(factor)) return;
  IFlowFieldRoad* road = EmFieldRoad();
  if (!m_contentsQueued) {
    road->QueueContentsJob(1);
    m_contentsQueued = 1;
  }
  if (m_phase == kPhaseEnding) {
    // A decision and an online end wait for black. A cancel has cleared m_waitForFade, so its pop
    // is applied in the update after the one that reserved it.
    if (m_waitForFade && !EmScreenBlack()) return;
    ApplyFlowStateRequest();
    return;
  }
  if (IsOnlineStatusFlagSet()) {
    ReservePop(0, 0, 0, 0);
    campaign_states::FadeOut(exploration_menus::kFadeSeconds);
    m_waitForFade = 1;
    // m_decided still has its starting value 1 on this path, so Release lets go of the kept object
    // as well as cancelling the background reads.
    m_readsCancelled = 1;
    m_phase = kPhaseEnding;
    return;
  }
  const u32 result = m_root->Step(factor);
  if (result == 1) {
    if (m_root->exitCode == CFieldCampMenu::kExitSystem) {
      // The phase stays at running, so this menu carries on after the system menu. Clearing the
      // exit code keeps the next decision from being read as this one.
      PushFlowState(eSTATE_SYSTEM_MENU, 0, 0, 0, 0);
      m_root->exitCode = CMenuLayout::kNoExit;
      return;
    }
    // Result 1 with an exit code other than the system one is the decision to go into the field.
    ReserveChange(eSTATE_FIELD_ENTRY, 0, 0, 0, 0);
    m_waitForFade = 1;
    campaign_states::FadeOut(exploration_menus::kFadeSeconds);
    m_phase = kPhaseEnding;
    OnDecided();
    if (g_FlowServices.sound) g_FlowServices.sound->StopBgm(exploration_menus::kMusicStopFrames);
    m_decided = 1;
    m_root->exitCode = CMenuLayout::kNoExit;
  } else if (result == 2) {
    ReservePop(0, 0, 0, 0);
    m_waitForFade = 0;
    m_phase = kPhaseEnding;
    // With this cleared, Release leaves the kept object alone.
    m_decided = 0;
  }
}

void CPreparationMenuState::Draw2D() {
  if (m_root) m_root->Render(exploration_menus::kRootLayer);
  if (g_FlowServices.campaignScreens) g_FlowServices.campaignScreens->DrawPopupPanel(exploration_menus::kPopupLayer);
}

void CPreparationMenuState::Leave() {
  if (g_FlowServices.campaignScreens) g_FlowServices.campaignScreens->TermPopupPanel();
  Release();
}

void CPreparationMenuState::Release() {
  IFlowFieldRoad* road = EmFieldRoad();
  // The root was made with the menu block's allocator, so it has to go before the block is
  // released.
  CMenuObject::Destroy(m_menuBlock.Allocator(), m_root);
  m_root = nullptr;
  if (m_groupsLoading && road) g_FlowServices.fieldCampaign->UnloadMenuGroups();
  m_groupsLoading = 0;
  m_menuBlock.Release();
  m_contentsQueued = 0;
  // Once: the reads and the kept object belong to a menu that ran.
  if (!road || !m_entered) return;
  m_entered = 0;
  if (m_readsCancelled) road->CancelBackReads();
  m_readsCancelled = 0;
  if (m_decided) g_FlowServices.fieldCampaign->ReleaseKeptObject();
}

CFieldMenuRoot* CExplorationMenuState::MakeRoot(orgl::IMemoryAllocator* allocator) {
  CFieldCampMenu* root = CreateFieldCampMenu(allocator, g_emRootPages);
  if (!root) return nullptr;
  // Reached only with a root made, so a failed creation does not visit the war entry.
  IFlowFieldCampaign& campaign = *g_FlowServices.fieldCampaign;  // filled with the field road
  // The first visit of the war's camp shows its introduction and guide.
  const bool firstVisit = campaign.VisitWarEntry() <= 2;
  if (IFlowSound* sound = g_FlowServices.sound)
    sound->PlayBgm(campaign.IsStoryStepQuiet() ? field_road::kFieldMusic : field_road::kPreparationMusic);
  // A VisitWarEntry result of 1 or 2 gives SetMode(1, 1); a result of 3 gives SetMode(0, 0).
  root->SetMode(firstVisit ? 1 : 0, firstVisit ? 1 : 0);
  return root;
}

CFieldMenuRoot* CGoalExplorationMenuState::MakeRoot(orgl::IMemoryAllocator* allocator) {
  CExplorationCampMenu* root = CreateExplorationCampMenu(allocator, g_emRootPages);
  // Set up before the root is handed back, because Enter opens it straight afterwards.
  if (root) root->SetupClock();
  return root;
}

// A cancel and an online end do not come through here, so the goal row advances only on a
// decision.
void CGoalExplorationMenuState::OnDecided() { g_FlowServices.fieldCampaign->AdvanceGoalRow(); }

// ---- 41 and 43 ---------------------------------------------------------------

template <class TState, class TRoot>
bool TFieldPauseMenuState<TState, TRoot>::Enter(u32, u32 p2, u32, u32) {
  m_rootKind = p2;
  if (IFlowFieldRoad* road = EmFieldRoad()) {
    g_FlowServices.fieldSound->PauseAllSound(true);
    // Records that this menu paused the sound, so Release resumes it once, even when Enter fails
    // further down.
    m_soundPaused = 1;
  }
  m_prompt = CMenuPromptBox::Create(nullptr);
  if (!m_prompt) return false;
  if constexpr (std::is_same_v<TRoot, CFieldPauseMenu>) {
    m_root = CreateFieldPauseMenu(nullptr, g_emRootPages);
  } else {
    m_root = CreateExplorationPauseMenu(nullptr, g_emRootPages);
  }
  if (!m_root) return false;
  // This only asks for the step; the root is opened by the step's enter function in a later
  // update.
  this->RequestStep(kStepRoot, -1.0f);
  return true;
}

template <class TState, class TRoot>
void TFieldPauseMenuState<TState, TRoot>::Release() {
  CMenuObject::Delete(nullptr, m_prompt);
  m_prompt = nullptr;
  CMenuObject::Destroy(nullptr, m_root);
  m_root = nullptr;
  if (m_soundPaused) {
    if (IFlowSound* sound = g_FlowServices.sound)
      sound->ResumeAllSound(g_FlowServices.fieldGlobals->GetResultCode() == field_road::kResultToTitle);
    m_soundPaused = 0;
  }
}

template <class TState, class TRoot>
void TFieldPauseMenuState<TState, TRoot>::UpdateRoot(f32 factor) {
  const u32 result = m_root->Step(factor);
  if (result == 2) {
    ReservePop(0, 0, 0, 0);
    this->RequestExit(-1.0f);
    return;
  }
  if (result != 1) return;
  // Code 0 saves, 1 leaves, 2 gives up, and 9 pushes the system menu while this state stays in the
  // root step. Other codes do nothing. The code is cleared in each case, so it is not acted on
  // twice.
  switch (m_root->exitCode) {
    case 0: this->RequestStep(kStepSave, -1.0f); break;
    case 9: PushFlowState(eSTATE_SYSTEM_MENU, 0, 0, 0, 0); break;
    case 1: this->RequestStep(kStepLeave, -1.0f); break;
    case 2: this->RequestStep(kStepGiveUp, -1.0f); break;
    default: break;
  }
  m_root->exitCode = CMenuLayout::kNoExit;
}

template <class TState, class TRoot>
void TFieldPauseMenuState<TState, TRoot>::DrawRoot() {
  m_root->Render(exploration_menus::kRootLayer);
}

template <class TState, class TRoot>
void TFieldPauseMenuState<TState, TRoot>::OpenPrompt(u32 text) {
  m_prompt->SetText(g_MenuTextBank.GetText(exploration_menus::kPromptList, text), 1);
  m_prompt->Open();
}

template <class TState, class TRoot>
i32 TFieldPauseMenuState<TState, TRoot>::TakeAnswer() {
  // Only a closed prompt with answer 0 or 1 counts. Setting it to idle uses the answer up: the
  // next call finds it no longer closed and returns -1.
  if (m_prompt->textState != CMenuTextBox::kClosed || m_prompt->answer > 1) return -1;
  m_prompt->textState = CMenuTextBox::kIdle;
  return static_cast<i32>(m_prompt->answer);
}

template <class TState, class TRoot>
void TFieldPauseMenuState<TState, TRoot>::BackToRoot() {
  this->RequestStep(kStepRoot, -1.0f);
  // Reaches the concrete class without a virtual call. Its flag is read when the root step is
  // entered, which happens after this function has returned.
  static_cast<TState*>(this)->OnSecondAnswer();
  if (CMenuWindow* page = m_root->IsValidPage(m_root->currentPage) ? m_root->pages[m_root->currentPage] : nullptr)
    page->Refresh();
}

template class TFieldPauseMenuState<CExplorationFieldMenuState, CFieldPauseMenu>;
template class TFieldPauseMenuState<CGoalExplorationFieldMenuState, CExplorationPauseMenu>;

// ---- 41 ------------------------------------------------------------------------

const CExplorationFieldMenuState::Steps CExplorationFieldMenuState::kSteps = {{
    {&CExplorationFieldMenuState::EnterRootStep, &CExplorationFieldMenuState::UpdateRoot,
     &CExplorationFieldMenuState::DrawRoot, nullptr, nullptr},
    {nullptr, &CExplorationFieldMenuState::UpdateSave, nullptr, nullptr, nullptr},
    {&CExplorationFieldMenuState::EnterLeave, &CExplorationFieldMenuState::UpdatePrompt, nullptr, nullptr, nullptr},
    {&CExplorationFieldMenuState::EnterGiveUp, &CExplorationFieldMenuState::UpdatePrompt, nullptr, nullptr, nullptr},
}};

// A step number is the row index in kSteps, so the rows must keep the order root 0, save 1, leave
// 2, give up 3.
CExplorationFieldMenuState::CExplorationFieldMenuState() : TFieldPauseMenuState(kSteps) {}

void CExplorationFieldMenuState::Update(f32 factor) {
  CMenuPromptBoxAdapter prompt(m_prompt);
  UpdateInFieldMenu(factor, false, &prompt);
}

void CExplorationFieldMenuState::Draw2D() {
  // The prompt steps have no draw function in the table, so the prompt is drawn from here,
  // whatever the current step.
  if (m_prompt && m_prompt->IsBoxVisible()) m_prompt->Render(exploration_menus::kPromptLayer);
  Draw2DStep();
}

bool CExplorationFieldMenuState::Resume(u32, u32, u32, u32) {
  // Only a save sets m_resumeStep. After the system menu it is kNoStep, and the menu simply goes
  // on in its root step.
  if (m_resumeStep != kNoStep) {
    RequestStep(m_resumeStep, -1.0f);
    m_resumeStep = kNoStep;
  }
  return true;
}

void CExplorationFieldMenuState::EnterRootStep() {
  // Root kind 1 goes first and opens on the command page even when a reopen was asked for.
  // Otherwise the flag picks the system page once and is then cleared.
  if (m_rootKind == 1) {
    m_root->SetMode(0, CFieldPauseMenu::kCommand);
  } else if (m_reopenOnPage5) {
    m_root->SetMode(0, CFieldPauseMenu::kSystem);
    m_reopenOnPage5 = 0;
  } else {
    m_root->SetMode(0, CFieldPauseMenu::kTop);
  }
  m_root->OpenWithParam(0);
}

void CExplorationFieldMenuState::UpdateSave(f32) {
  if (IFlowFieldRoad* road = EmFieldRoad()) {
    // The background reads are flushed before the suspend data is written.
    road->FlushBackReads();
    (void)g_FlowServices.fieldCampaign->WriteSuspendData();  // a record that does not fit is reset, not saved half
  }
  ReservePush(eSTATE_SAVE_LOAD, 7, 0, 0, 0);
  if (CMenuWindow* page = m_root->IsValidPage(m_root->currentPage) ? m_root->pages[m_root->currentPage] : nullptr)
    page->Refresh();
  // Both values are for the way back: Resume asks for the root step, and EnterRootStep then opens
  // it on the system page.
  m_resumeStep = kStepRoot;
  m_reopenOnPage5 = 1;
  RequestExit(-1.0f);
}

void CExplorationFieldMenuState::EnterLeave() { OpenPrompt(exploration_menus::kLeavePrompt); }

void CExplorationFieldMenuState::EnterGiveUp() { OpenPrompt(exploration_menus::kGiveUpPrompt); }

void CExplorationFieldMenuState::UpdatePrompt(f32) {
  const i32 answer = TakeAnswer();
  if (answer < 0) return;
  if (answer == 1) {
    BackToRoot();
    return;
  }
  IFlowFieldRoad* road = EmFieldRoad();
  // Leaving and giving up share this function, so the current step tells which prompt was answered
  // and which flag to set.
  const bool giveUp = m_currentStep == kStepGiveUp;
  if (road)
    g_FlowServices.fieldGlobals->SetBattleFlags(giveUp ? IFlowFieldGlobals::kFlagGaveUp : IFlowFieldGlobals::kFlagLeftField);
  ReservePop(0, 0, 0, 0);
  RequestExit(exploration_menus::kQuitFadeSeconds);
  // Only giving up clears the suspend data; leaving the field keeps it.
  if (giveUp && road) g_FlowServices.fieldCampaign->ClearSuspendData();
}

// ---- 43 ------------------------------------------------------------------------

const CGoalExplorationFieldMenuState::Steps CGoalExplorationFieldMenuState::kSteps = {{
    {&CGoalExplorationFieldMenuState::EnterRootStep, &CGoalExplorationFieldMenuState::UpdateRoot,
     &CGoalExplorationFieldMenuState::DrawRoot, nullptr, nullptr},
    {nullptr, &CGoalExplorationFieldMenuState::UpdateStepOne, nullptr, nullptr, nullptr},
    {&CGoalExplorationFieldMenuState::EnterLeave, &CGoalExplorationFieldMenuState::UpdateLeave, nullptr, nullptr,
     nullptr},
    {&CGoalExplorationFieldMenuState::EnterGiveUp, &CGoalExplorationFieldMenuState::UpdateGiveUp, nullptr, nullptr,
     nullptr},
}};

CGoalExplorationFieldMenuState::CGoalExplorationFieldMenuState() : TFieldPauseMenuState(kSteps) {}

void CGoalExplorationFieldMenuState::Leave() {
  if (g_FlowServices.campaignScreens) g_FlowServices.campaignScreens->TermPopupPanel();
  Release();
}

void CGoalExplorationFieldMenuState::Update(f32 factor) {
  CMenuPromptBoxAdapter prompt(m_prompt);
  UpdateInFieldMenu(factor, true, &prompt);
}

void CGoalExplorationFieldMenuState::Draw2D() {
  if (m_prompt && m_prompt->IsBoxVisible()) m_prompt->Render(exploration_menus::kPromptLayer);
  Draw2DStep();
  if (g_FlowServices.campaignScreens) g_FlowServices.campaignScreens->DrawPopupPanel(exploration_menus::kPopupLayer);
}

void CGoalExplorationFieldMenuState::EnterRootStep() {
  // The flag works for one opening: it is cleared right after use, so the next entry starts on the
  // top page unless it is set again.
  m_root->SetStartPage(m_reopenOnPage4 ? CExplorationPauseMenu::kSystem : CExplorationPauseMenu::kTop);
  m_reopenOnPage4 = 0;
  m_root->OpenWithParam(0);
}

// The goal root has no save entry; a command 0 goes back to the root on its
// system page rather than leaving the menu stuck in this step.
void CGoalExplorationFieldMenuState::UpdateStepOne(f32) {
  m_reopenOnPage4 = 1;
  RequestStep(kStepRoot, -1.0f);
}

void CGoalExplorationFieldMenuState::EnterLeave() { OpenPrompt(exploration_menus::kLeavePrompt); }

void CGoalExplorationFieldMenuState::UpdateLeave(f32) {
  const i32 answer = TakeAnswer();
  if (answer < 0) return;
  if (answer == 1) {
    // OnSecondAnswer is empty in this class, so the flag is set here. Declining the give-up prompt
    // does not set it and reopens on the top page.
    m_reopenOnPage4 = 1;
    BackToRoot();
    return;
  }
  if (IFlowFieldGlobals* globals = g_FlowServices.fieldGlobals)
    globals->SetBattleFlags(IFlowFieldGlobals::kFlagLeftField);
  ReservePop(0, 0, 0, 0);
  RequestExit(exploration_menus::kQuitFadeSeconds);
}

void CGoalExplorationFieldMenuState::EnterGiveUp() { OpenPrompt(exploration_menus::kGoalGiveUpPrompt); }

void CGoalExplorationFieldMenuState::UpdateGiveUp(f32) {
  const i32 answer = TakeAnswer();
  if (answer < 0) return;
  if (answer == 1) {
    BackToRoot();
    return;
  }
  if (IFlowFieldGlobals* globals = g_FlowServices.fieldGlobals) {
    // Giving up also writes battle result 0, which leaving does not, and sets two flags in one
    // call.
    globals->SetBattleResult(0);
    globals->SetBattleFlags(IFlowFieldGlobals::kFlagGoalGaveUp | IFlowFieldGlobals::kFlagDecided);
  }
  ReservePop(0, 0, 0, 0);
  RequestExit(exploration_menus::kQuitFadeSeconds);
}
