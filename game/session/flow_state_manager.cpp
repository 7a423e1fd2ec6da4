/*
 * Runs a stack of up to ten flow states and moves between them in stages. A reserve call fills
 * m_preparedKind, m_pendingId and m_params; ApplyFlowStateRequest checks them and hands the kind
 * to m_requestKind; EndFlowState then deletes or suspends the outgoing state, and SwitchFlowState
 * creates or resumes the pending one. EndFlowState has to come before SwitchFlowState, which
 * clears the kind and moves m_depth. A state that loads asynchronously gets Load on a loader
 * thread and its Enter later, from UpdateFlowState. Failures end in RequestQuitWithError.
 */
#include "game/session/flow_state_manager.h"

#include <cassert>
#include <cstdio>
#include <cstring>
#include <new>

#include "game/session/flow_state_table.h"
#include "game/session/frame_services.h"
#include "engine/core/link_data.h"
#include "engine/core/thread.h"
#include "platform/sync.h"
#include "game/data/flow_state_ids.h"

CFlowStateManager g_FlowStateManager;

namespace {

constexpr orgl::S_ALLOCATION_INFO kGameInfo = orgl::AllocInfo(orgl::kAllocTagGame);

char g_quitText[192];
test::FlowSwitchObserver g_switchObserver = nullptr;
test::FlowFrameObserver g_frameObserver = nullptr;

// Completes the sentence SwitchFlowState begins with the state's number and class name, hence the
// bare verb phrases. The last text serves a null state whose result still reads kCreated.
const char* CreateFailureText(EFlowCreateResult result) {
  switch (result) {
    case EFlowCreateResult::kNotAState: return "is not a flow state";
    case EFlowCreateResult::kNotBuilt: return "has no class built yet";
    case EFlowCreateResult::kNoMemory: return "does not fit in the flow allocator";
    case EFlowCreateResult::kCreated: break;
  }
  return "could not be created";
}

}  // namespace

CFlowStateManager::CFlowStateManager() {
  for (u32& id : m_stackedIds) id = eSTATE_NONE;
}

CFlowStateManager::~CFlowStateManager() = default;

bool CFlowStateManager::Init(orgl::IMemoryAllocator* heap) {
  assert(!m_flowBlock && !m_loaderThread && "Init again before DestroyFlowStates");
  // A run starts with no quit request and an empty stack, whatever an
  // earlier run in this process left.
  m_quitFlag = 0;
  m_quitReason = nullptr;
  m_exitCode = 0;
  m_loadFailed = 0;
  m_depth = 0;
  for (u32& id : m_stackedIds) id = eSTATE_NONE;
  // The boot state is pending with no request kind, so the first SwitchFlowState takes neither the
  // pop nor the push path and creates it at depth 0.
  m_pendingId = eSTATE_BOOT;
  for (u32& p : m_params) p = 0;  // the boot state's first pass
  m_currentId = eSTATE_NONE;
  m_previousId = eSTATE_NONE;
  m_requestKind = eFLOW_NONE;
  m_preparedKind = eFLOW_NONE;
  m_flowBlock = heap ? heap->Alloc(kFlowBlockSize, &kGameInfo) : nullptr;
  if (!m_flowBlock) return false;
  m_heap = heap;
  m_flowAllocator.Initialize(m_flowBlock, kFlowBlockSize, orgl::kHeapAlignLog2, orgl::kHeapClassShift,
                             orgl::kHeapClassCount);
  // Manual reset matters: UpdateFlowState polls the event and FinishLoaderThread then waits on it
  // again. An auto-reset event would be used up by the poll, and the second wait would never end.
  m_loadDone = plat::CreateEvent(true, false);
  return m_loadDone != nullptr;
}

void CFlowStateManager::DestroyFlowStates() {
  // A load still running works on a stacked state: it ends first.
  FinishLoaderThread();
  // States go before the allocator is terminated because their operator delete returns memory to
  // it. Leave is not called here; EndFlowState with quit set is the path that calls it.
  for (CFlowState*& state : m_states) {
    delete state;
    state = nullptr;
  }
  m_currentId = m_pendingId = m_previousId = eSTATE_NONE;
  m_flowAllocator.Terminate();
  if (m_flowBlock) m_heap->Free(m_flowBlock);
  m_flowBlock = nullptr;
  m_heap = nullptr;
  if (m_loadDone) plat::CloseHandle(m_loadDone);
  m_loadDone = nullptr;
}

// ---- requests -------------------------------------------------------------

void CFlowStateManager::SetRequest(u32 kind, u32 id, u32 p1, u32 p2, u32 p3, u32 p4) {
  m_preparedKind = kind;
  m_pendingId = id;
  m_params[0] = p1;
  m_params[1] = p2;
  m_params[2] = p3;
  m_params[3] = p4;
}

void CFlowStateManager::ReserveChange(u32 id, u32 p1, u32 p2, u32 p3, u32 p4) {
  SetRequest(eFLOW_CHANGE, id, p1, p2, p3, p4);
}

void CFlowStateManager::ReservePush(u32 id, u32 p1, u32 p2, u32 p3, u32 p4) {
  SetRequest(eFLOW_PUSH, id, p1, p2, p3, p4);
}

void CFlowStateManager::ReservePop(u32 p1, u32 p2, u32 p3, u32 p4) {
  SetRequest(eFLOW_POP, eSTATE_NONE, p1, p2, p3, p4);
}

// A change or a pop overwrites whatever was reserved before it, whereas PushFlowState gives way.
void CFlowStateManager::ChangeFlowState(u32 id, u32 p1, u32 p2, u32 p3, u32 p4) {
  ReserveChange(id, p1, p2, p3, p4);
  ApplyFlowStateRequest();
}

void CFlowStateManager::PushFlowState(u32 id, u32 p1, u32 p2, u32 p3, u32 p4) {
  if (m_preparedKind != eFLOW_NONE) return;
  ReservePush(id, p1, p2, p3, p4);
  ApplyFlowStateRequest();
}

void CFlowStateManager::PopFlowState(u32 p1, u32 p2, u32 p3, u32 p4) {
  ReservePop(p1, p2, p3, p4);
  ApplyFlowStateRequest();
}

void CFlowStateManager::ApplyFlowStateRequest() {
  // Refused requests would index outside the stack or leave the loop with
  // no state to run; the game ends instead.
  const char* refusal = nullptr;
  if ((m_preparedKind == eFLOW_CHANGE || m_preparedKind == eFLOW_PUSH) && m_pendingId == eSTATE_NONE) {
    refusal = "a change or push to no state was refused";
  } else if (m_preparedKind == eFLOW_PUSH && m_depth >= kFlowStackSize - 1) {
    refusal = "a push onto a full flow-state stack was refused";
  } else if (m_preparedKind == eFLOW_POP && (m_depth <= 0 || m_stackedIds[m_depth - 1] == eSTATE_NONE)) {
    refusal = "a pop with no state below was refused";
  }
  if (refusal) {
    m_preparedKind = eFLOW_NONE;
    m_requestKind = eFLOW_NONE;
    m_pendingId = eSTATE_NONE;
    RequestQuitWithError(refusal);
    return;
  }
  // m_depth stays put until SwitchFlowState, since EndFlowState still needs it to find the
  // outgoing state. A push from state A at depth 0 stores A in m_stackedIds[0]; the pop at depth 1
  // reads entry 0 back as the pending id and clears it.
  if (m_preparedKind == eFLOW_PUSH) m_stackedIds[m_depth] = m_currentId;
  if (m_preparedKind == eFLOW_POP) {
    m_pendingId = m_stackedIds[m_depth - 1];
    m_stackedIds[m_depth - 1] = eSTATE_NONE;
  }
  m_requestKind = m_preparedKind;
  m_preparedKind = eFLOW_NONE;
}

void CFlowStateManager::RequestQuit() {
  m_quitFlag = 1;
  m_exitCode = 1;
}

void CFlowStateManager::RequestQuitWithError(const char* reason) {
  RequestQuit();
  if (m_quitReason) return;  // the first cause is the one worth reporting
  // The text is copied because callers pass local buffers, while m_quitReason must stay valid
  // after they return. Anything beyond 191 characters is cut.
  std::snprintf(g_quitText, sizeof g_quitText, "%s", reason);
  m_quitReason = g_quitText;
  ReportLinkDataDamage();  // the damaged entry a failed step met, after the step's own line
  std::fprintf(stderr, "talvaren: %s\n", g_quitText);
}

// ---- loop entry points ----------------------------------------------------

bool CFlowStateManager::SwitchFlowState() {
  if (m_pendingId == eSTATE_NONE) return false;
  orgl::ClearLinkDataDamage();  // what an earlier state tolerated is not this state's
  m_previousId = m_currentId;
  m_currentId = m_pendingId;
  m_pendingId = eSTATE_NONE;
  const u32 kind = m_requestKind;
  // Pending id and kind are cleared before Resume or Enter runs, so a request made inside those
  // hooks is kept for the next switch.
  m_requestKind = eFLOW_NONE;
  char text[128];

  // The state below was only suspended, so a pop creates nothing: it lowers m_depth and resumes
  // the object already there.
  if (kind == eFLOW_POP) {
    m_depth -= 1;
    if (!m_states[m_depth]->Resume(m_params[0], m_params[1], m_params[2], m_params[3])) {
      std::snprintf(text, sizeof text, "flow state %u failed to resume", m_currentId);
      RequestQuitWithError(text);
      return false;
    }
    return true;
  }
  // A change keeps the depth and reuses the entry EndFlowState emptied.
  if (kind == eFLOW_PUSH) m_depth += 1;
  if (g_switchObserver) g_switchObserver(m_currentId, m_params[0]);

  EFlowCreateResult result = EFlowCreateResult::kCreated;
  CFlowState* state = CreateFlowState(m_currentId, &result);
  // Stored before the loader starts, because LoaderThreadEntry finds its state through this entry.
  // After a failed creation the null stays here, and the update and draw calls skip it.
  m_states[m_depth] = state;
  if (!state) {
    const S_FLOW_STATE_INFO* info = GetFlowStateInfo(m_currentId);
    std::snprintf(text, sizeof text, "flow state %u (%s) %s", m_currentId, info ? info->className : "unassigned",
                  CreateFailureText(result));
    RequestQuitWithError(text);
    return false;
  }
  if (state->RaisesHoldCount() && g_FrameServices.gameData) g_FrameServices.gameData->RaiseResourceReleaseLevel();

  if (state->NeedsAsyncLoad()) {
    m_loadFailed = 0;
    // The loader works from a copy because a request made while it runs would overwrite m_params.
    std::memcpy(m_loadParams, m_params, sizeof m_params);
    // The event is still set from the previous load, so it is reset before the thread exists.
    // Reset afterwards, it could wipe out the signal of a Load that finished quickly.
    plat::ResetEvent(m_loadDone);
    m_loaderThread = CThread::Create(&m_flowAllocator, this, LoaderThreadEntry, kLoaderPriorityIndex, true,
                                     kLoaderStackSize, 0, nullptr);
    if (!m_loaderThread) {
      std::snprintf(text, sizeof text, "flow state %u: the loader thread could not start", m_currentId);
      RequestQuitWithError(text);
      return false;
    }
    return true;  // Enter follows the load, in UpdateFlowState
  }
  if (!state->Enter(m_params[0], m_params[1], m_params[2], m_params[3])) {
    std::snprintf(text, sizeof text, "flow state %u failed to enter", m_currentId);
    RequestQuitWithError(text);
    return false;
  }
  return true;
}

u32 CFlowStateManager::LoaderThreadEntry(CThread*, void* self) {
  auto* manager = static_cast<CFlowStateManager*>(self);
  const u32* p = manager->m_loadParams;
  // The failure mark is written before the event is set; the main thread reads it after its wait
  // succeeds, so it sees the final value.
  if (!manager->m_states[manager->m_depth]->Load(p[0], p[1], p[2], p[3])) manager->m_loadFailed = 1;
  plat::SetEvent(manager->m_loadDone);
  return 0;
}

void CFlowStateManager::FinishLoaderThread() {
  if (!m_loaderThread) return;
  plat::WaitForSingleObject(m_loadDone, plat::INFINITE);
  CThread::Destroy(&m_flowAllocator, m_loaderThread);
  // A null pointer also means that no load is running: from here on, update and draw calls go to
  // the state's normal hooks.
  m_loaderThread = nullptr;
}

void CFlowStateManager::UpdateFlowState(f32 factor) {
  if (g_frameObserver) g_frameObserver();
  CFlowState* state = GetCurrentState();
  if (m_loaderThread) {
    state->UpdateWhileLoading(factor);
    // A zero timeout only polls, so frames keep running during the load. The frame that sees it
    // finish calls Enter; the first Update comes with the next call.
    if (plat::WaitForSingleObject(m_loadDone, 0) == plat::WAIT_OBJECT_0) {
      FinishLoaderThread();
      const u32* p = m_loadParams;
      char text[96];
      if (m_loadFailed) {
        std::snprintf(text, sizeof text, "flow state %u failed to load", m_currentId);
        RequestQuitWithError(text);
      } else if (!state->Enter(p[0], p[1], p[2], p[3])) {
        std::snprintf(text, sizeof text, "flow state %u failed to enter", m_currentId);
        RequestQuitWithError(text);
      }
    }
  } else if (state) {
    state->Update(factor);
  }
  if (g_FrameServices.gameData) g_FrameServices.gameData->AddPlayTimeIfOn(m_frameMode);
}

void CFlowStateManager::DrawFlowState() {
  CFlowState* state = GetCurrentState();
  if (!state) return;
  if (m_loaderThread) state->DrawWhileLoading();
  else state->Draw();
}

void CFlowStateManager::DrawFlowState2D() {
  CFlowState* state = GetCurrentState();
  if (state) {
    if (m_loaderThread) state->Draw2DWhileLoading();
    else state->Draw2D();
  }
  if (g_FrameServices.gameData) g_FrameServices.gameData->ResourceManagerDraw2D();
}

void CFlowStateManager::DeleteState(i32 depth) {
  CFlowState* state = m_states[depth];
  if (!state) return;
  // Leave can reach a state whose Enter failed or never ran, for example when quitting after a
  // failed load, so it must cope with a half-prepared state.
  state->Leave();
  if (state->LowersHoldCount() && g_FrameServices.gameData) g_FrameServices.gameData->LowerResourceReleaseLevel();
  delete state;
  m_states[depth] = nullptr;
}

void CFlowStateManager::EndFlowState(bool quit) {
  FinishLoaderThread();  // blocks on the load's event: quit waits for the load
  if (quit) {
    // Unwinds from the top, so each state leaves while those below still exist. m_depth ends at
    // -1, for which GetCurrentState answers null.
    for (; m_depth >= 0; --m_depth) DeleteState(m_depth);
    return;
  }
  CFlowState* current = GetCurrentState();
  if (!current) return;
  // With no request applied, nothing below matches and the state carries on into the next frame.
  if (m_requestKind == eFLOW_CHANGE || m_requestKind == eFLOW_POP) {
    DeleteState(m_depth);
    if (g_FrameServices.engine) g_FrameServices.engine->FlushGraphics();
    if (g_FrameServices.recorder) g_FrameServices.recorder->UnbindAll();
  } else if (m_requestKind == eFLOW_PUSH) {
    current->Suspend();
  }
}

// ---- flow allocator ---------------------------------------------------------

void* CFlowStateManager::AllocFlowState(u64 size) { return m_flowAllocator.Alloc(size, &kGameInfo); }

void CFlowStateManager::FreeFlowState(void* memory) { m_flowAllocator.Free(memory); }

// ---- the game's manager ---------------------------------------------------

void ChangeFlowState(u32 id, u32 p1, u32 p2, u32 p3, u32 p4) { g_FlowStateManager.ChangeFlowState(id, p1, p2, p3, p4); }
void PushFlowState(u32 id, u32 p1, u32 p2, u32 p3, u32 p4) { g_FlowStateManager.PushFlowState(id, p1, p2, p3, p4); }
void PopFlowState(u32 p1, u32 p2, u32 p3, u32 p4) { g_FlowStateManager.PopFlowState(p1, p2, p3, p4); }
void ReserveChange(u32 id, u32 p1, u32 p2, u32 p3, u32 p4) { g_FlowStateManager.ReserveChange(id, p1, p2, p3, p4); }
void ReservePush(u32 id, u32 p1, u32 p2, u32 p3, u32 p4) { g_FlowStateManager.ReservePush(id, p1, p2, p3, p4); }
void ReservePop(u32 p1, u32 p2, u32 p3, u32 p4) { g_FlowStateManager.ReservePop(p1, p2, p3, p4); }
void ApplyFlowStateRequest() { g_FlowStateManager.ApplyFlowStateRequest(); }
void RequestQuit() { g_FlowStateManager.RequestQuit(); }
u32 GetFrameMode() { return g_FlowStateManager.GetFrameMode(); }

void CFlowStateManager::HoldSceneFrameMode() {
  if (m_frameMode == kFrameMode30) return;
  // From mode 1 the word becomes 1 and the mode 2; restoring puts 1 back and sets the word to -1,
  // which makes a second restore do nothing. If the mode was already 2 and the word -1, the
  // restore changes nothing either.
  m_frameModeChange = static_cast<i32>(m_frameMode);
  m_frameMode = kFrameMode30;
}

void CFlowStateManager::RestoreSceneFrameMode() {
  if (m_frameModeChange == -1) return;
  m_frameMode = static_cast<u32>(m_frameModeChange);
  m_frameModeChange = -1;
}

// Opens the row through PushFlowState, so a request already reserved wins and the row is not
// shown.
void PushEventEntry(u32 index, u32 arg) {
  u16 kind = 0;
  u16 parameter = 0;
  if (!g_FrameServices.gameData || !g_FrameServices.gameData->GetGalleryEntry(index, &kind, &parameter)) return;
  switch (kind) {
    case 0: PushFlowState(eSTATE_EVENT_SCENE, parameter, arg, 0, 0); break;
    case 1: PushFlowState(eSTATE_EVENT_PLAYER, parameter, 0, 0, 0); break;
    case 2: PushFlowState(eSTATE_MOVIE, parameter, arg, 0, 0); break;
    case 5: PushFlowState(eSTATE_VIEWER, parameter, 0, 0, 0); break;
    default: break;
  }
}

// Without an online service the answer is false, and in-field menus are not popped on its account.
bool IsOnlineStatusFlagSet() { return g_FrameServices.online && g_FrameServices.online->IsStatusFlagSet(); }

void ReportLinkDataDamage() {
  orgl::S_LINK_DATA_DAMAGE damage;
  if (!orgl::TakeLinkDataDamage(&damage)) return;
  char text[256];
  orgl::FormatLinkDataDamage(damage, text, sizeof text);
  std::fprintf(stderr, "talvaren: %s\n", text);
}

namespace test {
void SetFlowSwitchObserver(FlowSwitchObserver observer) { g_switchObserver = observer; }
void SetFlowFrameObserver(FlowFrameObserver observer) { g_frameObserver = observer; }

// Sets the depth and the id below but leaves m_states alone. That is enough for a pop to pass
// ApplyFlowStateRequest; a SwitchFlowState after it would need a real state in the entry below.
void SetFlowStackDepth(i32 depth, u32 belowId) {
  assert(depth >= 0 && depth < kFlowStackSize);
  g_FlowStateManager.m_depth = depth;
  if (depth > 0) g_FlowStateManager.m_stackedIds[depth - 1] = belowId;
}

void SetFlowPreviousId(u32 id) { g_FlowStateManager.m_previousId = id; }

// Rebuilds the object in place, so its address stays the same for all users. The observers and the
// quit text lie outside it and keep their values.
void ResetFlowStateManager() {
  g_FlowStateManager.~CFlowStateManager();
  new (&g_FlowStateManager) CFlowStateManager();
}
}  // namespace test
