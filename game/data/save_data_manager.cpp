/*
 * Runs one save, load, check or slot-listing request at a time as a state machine that the game
 * thread steps through Update, with the file work on a worker thread. Request builds the save
 * images up front, Step asks the player where needed and starts the worker, and the worker leaves
 * its results in the manager's members. Those members are shared without a lock: m_busy is raised
 * before the worker is resumed and cleared with release order at its end, and Update touches
 * nothing until it reads 0 with acquire order. Campaign loads are only read on the worker; Update
 * commits them on the game thread.
 */
#include "game/data/save_data_manager.h"

#include <cstring>
#include <new>

#include "engine/core/thread.h"
#include "game/data/save_services.h"
#include "game/data/text_bank.h"

CSaveDataManager* g_pSaveDataManager = nullptr;

// Indexed by ESaveOperation in StartWorker, so the order must follow that enum.
const char* const kSaveThreadNames[eSAVE_OP_COUNT] = {
    "INIT_SAVE_DIALOG_THREAD", "INIT_LOAD_DIALOG_THREAD", "SAVE_DATA_THREAD",  "LOAD_DATA_THREAD",
    "AUTO_SAVE_DATA_THREAD",   "AUTO_LOAD_DATA_THREAD",   "CHECK_DATA_THREAD", "LISTUP_SLOT_THREAD",
};

namespace {

constexpr u32 kWorkerPriorityIndex = 3;  // normal
// 32 KB holds no save image, so the file work uses the manager's buffers instead of locals.
constexpr u64 kWorkerStackSize = 32768;
constexpr u64 kBufferAlignment = 64;
constexpr f32 kBoxFrameFactor = 1.0f;

// The worker that state 4 starts for a kind.
ESaveOperation WorkOf(u32 kind) {
  switch (kind) {
    case eSAVE_REQ_SAVE: return eSAVE_OP_SAVE;
    case eSAVE_REQ_LOAD: return eSAVE_OP_LOAD;
    case eSAVE_REQ_AUTO_SAVE:
    case eSAVE_REQ_SAVE_SYSTEM:
    case eSAVE_REQ_AUTO_SAVE_2: return eSAVE_OP_AUTO_SAVE;
    case eSAVE_REQ_AUTO_LOAD:
    case eSAVE_REQ_LOAD_SYSTEM:
    case eSAVE_REQ_AUTO_LOAD_2: return eSAVE_OP_AUTO_LOAD;
    case eSAVE_REQ_CHECK: return eSAVE_OP_CHECK;
    case eSAVE_REQ_LIST_SLOTS: return eSAVE_OP_LIST_SLOTS;
    // A kind without file work; START_WORK then starts nothing and the request closes.
    default: return eSAVE_OP_NONE;
  }
}

// Steps an open box; true once it was answered or dismissed, or is gone.
bool StepBox(ISaveTextBox* box) {
  // A missing box counts as finished, so a state that waits on it cannot hang.
  if (!box) return true;
  box->Update(kBoxFrameFactor);
  return box->GetPhase() == kSaveBoxDone;
}

const char* SaveText(u32 entry) { return g_MenuTextBank.GetText(kSaveTextList, entry); }

}  // namespace

bool CSaveDataManager::Create(orgl::IMemoryAllocator* allocator) {
  // A second call succeeds and keeps the first manager, along with its allocator.
  if (g_pSaveDataManager) return true;
  if (!allocator) return false;
  void* memory = allocator->Alloc(sizeof(CSaveDataManager), &orgl::kAllocInfoGame);
  if (!memory) return false;
  // The global is set before the transfer buffer is allocated, so that Destroy can undo a
  // half-built manager.
  g_pSaveDataManager = new (memory) CSaveDataManager(allocator);
  g_pSaveDataManager->m_transfer = static_cast<u8*>(allocator->AllocAligned(kSaveFileSize, kBufferAlignment, &orgl::kAllocInfoGame));
  if (!g_pSaveDataManager->m_transfer) {
    Destroy();
    return false;
  }
  return true;
}

void CSaveDataManager::Destroy() {
  CSaveDataManager* manager = g_pSaveDataManager;
  if (!manager) return;
  manager->Finish();
  manager->StopWorker();
  // Copied out first, because the member is gone once the destructor has run and the manager's own
  // memory is still to be freed.
  orgl::IMemoryAllocator* allocator = manager->m_allocator;
  if (manager->m_transfer) allocator->Free(manager->m_transfer);
  manager->~CSaveDataManager();
  allocator->Free(manager);
  g_pSaveDataManager = nullptr;
}

CSaveDataManager::~CSaveDataManager() = default;

u32 CSaveDataManager::Request(u32 kind, orgl::IMemoryAllocator* allocator, u32, u32 slot) {
  // A worker still running belongs to a request whose buffers it uses.
  if (m_busy.load(std::memory_order_acquire)) return 0;
  // Must come before m_requestAllocator is replaced: the old request's buffers go back to the
  // allocator they came from.
  Finish();
  m_requestAllocator = allocator;
  // A kind past the last one becomes NONE. The request is still accepted, and it closes without
  // any file work.
  m_kind = static_cast<u8>(kind <= eSAVE_REQ_LIST_SLOTS ? kind : u32{eSAVE_REQ_NONE});
  m_result = 0;
  m_state = eSAVE_STATE_PREPARE;
  m_listReady.store(0, std::memory_order_relaxed);
  for (S_SAVE_SLOT_RECORD& record : m_slots) record = {};
  m_slot = slot;
  // The images are built here on the caller's thread, so the worker later writes the state as it
  // was at the time of the request.
  if (IsSaveKind(m_kind) && !AllocateSaveImages()) {
    FreeRequestBuffers();
    m_kind = eSAVE_REQ_CLOSED;
    m_state = eSAVE_STATE_DONE;
    return 0;
  }
  m_active.store(1, std::memory_order_relaxed);
  return 1;
}

bool CSaveDataManager::AllocateSaveImages() {
  orgl::IMemoryAllocator* allocator = m_requestAllocator;
  if (!allocator) return false;
  m_payload = static_cast<u8*>(allocator->AllocAligned(kSavePayloadSize, kBufferAlignment, &orgl::kAllocInfoGame));
  // A failure here or below may leave one buffer allocated; Request frees it through
  // FreeRequestBuffers.
  if (!m_payload) return false;
  m_systemData = static_cast<u8*>(allocator->AllocAligned(kSystemPayloadSize, kBufferAlignment, &orgl::kAllocInfoGame));
  if (!m_systemData) return false;
  return BuildSaveImages(m_kind, m_slot, m_payload, m_systemData);
}

void CSaveDataManager::FreeRequestBuffers() {
  if (m_payload) m_requestAllocator->Free(m_payload);
  if (m_systemData) m_requestAllocator->Free(m_systemData);
  // Nulled so that a second call frees nothing twice.
  m_payload = nullptr;
  m_systemData = nullptr;
}

void CSaveDataManager::Finish() {
  if (m_kind == eSAVE_REQ_CLOSED) return;
  // Joins the worker before anything is released, since it may still be using the buffers and
  // m_pendingLoad.
  StopWorker();
  m_pendingLoad.Release();  // a load nobody waited for changes nothing
  FreeRequestBuffers();
  m_kind = eSAVE_REQ_CLOSED;
  m_operation = eSAVE_OP_NONE;
}

void CSaveDataManager::Reset() {
  Finish();
  m_result = 0;
  m_noSpaceKb = 0;
  m_state = eSAVE_STATE_DONE;
  m_active.store(0, std::memory_order_relaxed);
}

void CSaveDataManager::WaitForFileWork() {
  // An auto-save, for example, steps from PREPARE through START_WORK to CLOSING, has its worker
  // joined here, and closes on the next Update.
  while (m_active.load(std::memory_order_relaxed) != 0) {
    if (m_busy.load(std::memory_order_acquire) != 0) {
      StopWorker();  // joins: the worker's end is the signal
      continue;
    }
    const i32 before = m_state;
    Update();
    if (m_state == before && m_busy.load(std::memory_order_acquire) == 0) return;  // the player's turn
  }
}

u32 CSaveDataManager::Update() {
  // Nothing moves while a worker runs; what it wrote is seen once it is done.
  auto idle = [this] { return m_busy.load(std::memory_order_acquire) == 0; };
  if (idle()) {
    if (m_pendingLoad.Has()) {
      S_SAVE_REQUEST request = MakeFileRequest();
      // Comes before Step because REPORT picks its message from m_result, which the commit adds
      // to.
      CommitSaveData(request, &m_pendingLoad);
      m_result = static_cast<u8>(m_result | request.result);
    }
    Step();
    // A request with nothing left to wait for ends in the same frame.
    if (m_state == eSAVE_STATE_CLOSING && idle()) Step();
  }
  return m_active.load(std::memory_order_relaxed);
}

// Makes at most one state change per call. A confirmed save goes PREPARE, ASK, CONFIRM, CONFIRMED,
// START_WORK, WORKING, REPORT, SHOW_MESSAGE, CLOSING, DONE; the automatic kinds skip the question
// and the message.
void CSaveDataManager::Step() {
  ISavePromptBox* prompt = g_SaveServices.prompt;
  ISaveMessageBox* message = g_SaveServices.message;
  switch (m_state) {
    case eSAVE_STATE_PREPARE:
      switch (m_kind) {
        case eSAVE_REQ_SAVE:
        case eSAVE_REQ_LOAD:
          m_state = StartWorker(m_kind == eSAVE_REQ_SAVE ? eSAVE_OP_SAVE_DIALOG : eSAVE_OP_LOAD_DIALOG)
                        ? eSAVE_STATE_ASK
                        : eSAVE_STATE_CLOSING;
          break;
        case eSAVE_REQ_AUTO_SAVE:
        case eSAVE_REQ_AUTO_LOAD:
        case eSAVE_REQ_SAVE_SYSTEM:
        case eSAVE_REQ_LOAD_SYSTEM:
        case eSAVE_REQ_AUTO_SAVE_2:
        case eSAVE_REQ_AUTO_LOAD_2:
          m_loadCursor = 0;
          m_state = eSAVE_STATE_START_WORK;
          break;
        case eSAVE_REQ_CHECK: m_state = eSAVE_STATE_START_WORK; break;
        case eSAVE_REQ_LIST_SLOTS:
          StartWorker(eSAVE_OP_LIST_SLOTS);  // state 4 runs it again, or tries once more
          m_state = eSAVE_STATE_START_WORK;
          break;
        default: m_state = eSAVE_STATE_CLOSING; break;
      }
      break;
    case eSAVE_STATE_ASK:
      // Relaxed order is enough, as Update has already seen m_busy at 0 with acquire order.
      if (!m_listReady.load(std::memory_order_relaxed)) break;
      if (!prompt) {
        m_state = eSAVE_STATE_CLOSING;  // nobody to ask
      } else if (m_kind == eSAVE_REQ_SAVE || m_slots[m_loadCursor].exists) {
        prompt->SetText(SaveText(m_kind == eSAVE_REQ_SAVE ? kSaveQuestionText : kLoadQuestionText));
        prompt->Open();
        m_state = eSAVE_STATE_CONFIRM;
      } else if (g_SaveServices.sound) {
        // The state stays at ASK, so the next Update looks at the slot under m_loadCursor again.
        g_SaveServices.sound->PlaySe(kEmptySlotSe, 0);
      }
      break;
    case eSAVE_STATE_CONFIRM:
      // Answer 0 is the consent; another answer, or no prompt, closes the request without file
      // work.
      if (StepBox(prompt)) m_state = prompt && prompt->GetAnswer() == 0 ? eSAVE_STATE_CONFIRMED : eSAVE_STATE_CLOSING;
      break;
    case eSAVE_STATE_CONFIRMED: m_state = eSAVE_STATE_START_WORK; break;
    case eSAVE_STATE_START_WORK: {
      const ESaveOperation work = WorkOf(m_kind);
      const bool started = work != eSAVE_OP_NONE && StartWorker(work);
      const bool asked = m_kind == eSAVE_REQ_SAVE || m_kind == eSAVE_REQ_LOAD;
      // Automatic kinds go to CLOSING while their worker may still run. Update does not step until
      // it is done, so m_active stays 1 for as long as the file work lasts.
      m_state = started && asked ? eSAVE_STATE_WORKING : eSAVE_STATE_CLOSING;
      break;
    }
    // Reached only with the worker finished, so its result bits are complete.
    case eSAVE_STATE_WORKING: m_state = eSAVE_STATE_REPORT; break;
    case eSAVE_STATE_REPORT: {
      // The message says what happened, not what was asked for.
      const u32 text = (m_result & eSAVE_RESULT_SAVED)    ? kSaveDoneText
                       : (m_result & eSAVE_RESULT_LOADED) ? kLoadDoneText
                                                          : 0;
      if (text && message) {
        message->SetText(SaveText(text));
        message->Open();
        m_state = eSAVE_STATE_SHOW_MESSAGE;
      } else {
        m_state = eSAVE_STATE_CLOSING;
      }
      break;
    }
    case eSAVE_STATE_SHOW_MESSAGE:
      if (StepBox(message)) {
        if (message) message->Reset();
        m_state = eSAVE_STATE_CLOSING;
      }
      break;
    case eSAVE_STATE_CLOSING:
      // This ends the request for callers of Update and WaitForFileWork. Its buffers stay
      // allocated until Finish, which the next Request also calls.
      m_active.store(0, std::memory_order_relaxed);
      m_state = eSAVE_STATE_DONE;
      break;
    default: break;
  }
}

bool CSaveDataManager::StartWorker(ESaveOperation operation) {
  // Joins and destroys the previous thread, so at most one worker exists.
  StopWorker();
  if (!orgl::g_pSystem) return false;
  m_operation = operation;
  m_worker = CThread::Create(m_allocator, this, WorkerEntry, kWorkerPriorityIndex, false, kWorkerStackSize, 0,
                             kSaveThreadNames[operation]);
  if (!m_worker) return false;
  ++m_workerStarts;
  // Raised before Resume; set afterwards, it could overwrite the 0 of a worker that had already
  // finished and stall Update for good.
  m_busy.store(1, std::memory_order_relaxed);
  m_worker->Resume();
  return true;
}

void CSaveDataManager::StopWorker() {
  CThread::Destroy(m_allocator, m_worker);
  m_worker = nullptr;
}

u32 CSaveDataManager::WorkerEntry(CThread*, void* argument) {
  auto* manager = static_cast<CSaveDataManager*>(argument);
  manager->RunOperation(manager->m_operation);
  // Has to be the worker's last write: the release order publishes the slot records, result bits
  // and pending load to the thread that reads 0.
  manager->m_busy.store(0, std::memory_order_release);
  return 0;
}

S_SAVE_REQUEST CSaveDataManager::MakeFileRequest() {
  // The request only borrows the manager's buffers, which is why the worker is joined before they
  // are freed.
  return {m_kind, m_slot, m_payload, m_systemData, m_transfer, m_requestAllocator, 0, 0};
}

void CSaveDataManager::RunOperation(ESaveOperation operation) {
  S_SAVE_REQUEST request = MakeFileRequest();
  switch (operation) {
    case eSAVE_OP_SAVE_DIALOG:
    case eSAVE_OP_LOAD_DIALOG:
      m_slotSetting = g_SaveServices.settings ? g_SaveServices.settings->GetSaveDataSlot() : 0;
      ListUpSlots(request, m_slots, true);
      m_listReady.store(1, std::memory_order_relaxed);
      break;
    case eSAVE_OP_SAVE:
    case eSAVE_OP_AUTO_SAVE: SaveData(request); break;
    case eSAVE_OP_LOAD:
    case eSAVE_OP_AUTO_LOAD:
      // A system load is finished on the worker; the other kinds leave their data in
      // m_pendingLoad.
      if (request.kind == eSAVE_REQ_LOAD_SYSTEM) {
        LoadData(request);
      } else {
        ReadSaveData(request, &m_pendingLoad);  // Update takes it over on the game thread
      }
      break;
    case eSAVE_OP_CHECK: CheckData(request); break;
    case eSAVE_OP_LIST_SLOTS: ListUpSlots(request, m_slots, false); break;
    default: break;
  }
  // Bits are added, not replaced, since a slot listing, the file work and the commit of a load can
  // each contribute to one request.
  m_result = static_cast<u8>(m_result | request.result);
  if (request.result & eSAVE_RESULT_NO_SPACE) m_noSpaceKb = request.noSpaceKb;
}
