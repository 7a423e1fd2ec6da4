#pragma once
// CSaveDataManager: the one object that carries out save, load, check and
// slot-list requests. A caller creates it, posts a request, calls Update
// once a frame until it answers 0 (IsBusy does the same and answers whether
// the request still runs), reads the result bits and ends the request with
// Finish (or Reset, which also clears the bits). The file work runs on one
// worker thread at a time (save_files.h); a load's image is taken over in
// Update, on the main thread. The main thread also steps a small state machine, which also drives the question and the closing message of
// kinds 0 and 1 through the UI's boxes (save_services.h).
#include <atomic>

#include "engine/core/memory.h"
#include "game/data/save_files.h"

class CThread;

enum ESaveState : i32 {
  eSAVE_STATE_PREPARE = 0,
  eSAVE_STATE_ASK = 1,
  eSAVE_STATE_CONFIRM = 2,
  eSAVE_STATE_CONFIRMED = 3,
  eSAVE_STATE_START_WORK = 4,
  eSAVE_STATE_WORKING = 5,
  eSAVE_STATE_REPORT = 6,
  eSAVE_STATE_SHOW_MESSAGE = 7,
  eSAVE_STATE_CLOSING = 8,
  eSAVE_STATE_DONE = 10,
};

// The work a worker thread runs, named as its thread.
enum ESaveOperation : u32 {
  eSAVE_OP_SAVE_DIALOG,  // "INIT_SAVE_DIALOG_THREAD"
  eSAVE_OP_LOAD_DIALOG,  // "INIT_LOAD_DIALOG_THREAD"
  eSAVE_OP_SAVE,         // "SAVE_DATA_THREAD"
  eSAVE_OP_LOAD,         // "LOAD_DATA_THREAD"
  eSAVE_OP_AUTO_SAVE,    // "AUTO_SAVE_DATA_THREAD"
  eSAVE_OP_AUTO_LOAD,    // "AUTO_LOAD_DATA_THREAD"
  eSAVE_OP_CHECK,        // "CHECK_DATA_THREAD"
  eSAVE_OP_LIST_SLOTS,   // "LISTUP_SLOT_THREAD"
  eSAVE_OP_COUNT,
  eSAVE_OP_NONE = eSAVE_OP_COUNT,
};
extern const char* const kSaveThreadNames[eSAVE_OP_COUNT];

// Entries of list 18 of the menu text bank.
constexpr u32 kSaveTextList = 18;
constexpr u32 kSaveQuestionText = 3;
constexpr u32 kLoadQuestionText = 4;
constexpr u32 kSaveDoneText = 5;
constexpr u32 kLoadDoneText = 6;
constexpr u32 kEmptySlotSe = 4;  // a load asked of a slot without a file

class CSaveDataManager {
 public:
  // True at once when the manager exists; else makes it and its transfer
  // buffer from the allocator (tag 45). False when either cannot be had.
  [[nodiscard]] static bool Create(orgl::IMemoryAllocator* allocator);
  // Ends an open request and frees the manager; nothing without one.
  static void Destroy();

  // Starts a request (the third argument is not used). Save kinds build
  // their file images first; 0 when a buffer cannot be had or the block
  // cannot be built (nothing then runs), or while a worker still runs.
  u32 Request(u32 kind, orgl::IMemoryAllocator* allocator, u32 reserved, u32 slot);
  // One step of the state machine (nothing while a worker runs); 1 while the
  // request runs, 0 once it ended. A request with nothing left to wait for
  // (kind 2, a refused question) ends in the Update that got there.
  u32 Update();
  // Update, as a question: true while the request runs.
  bool IsBusy() { return Update() != 0; }
  // Frees the request's buffers; the result bits stay. Waits for a worker
  // that still runs. Nothing without an open request.
  void Finish();
  // Finish, and clears the result bits and the no-space figure.
  void Reset();
  // For an owner that leaves while its request runs: steps the request on,
  // blocking on the end of each worker rather than polling, until it has
  // ended or what is left waits for the player (a question or a message).
  void WaitForFileWork();

  u8 GetResult() const { return m_result; }
  u32 GetNoSpaceKb() const { return m_noSpaceKb; }
  // The "SaveDataSlot" setting as the dialog workers last read it.
  u32 GetSlotSetting() const { return m_slotSetting; }
  i32 GetState() const { return m_state; }
  u32 GetKind() const { return m_kind; }
  bool IsListReady() const { return m_listReady.load(std::memory_order_acquire) != 0; }
  const S_SAVE_SLOT_RECORD& GetSlotRecord(u32 slot) const { return m_slots[slot < kSaveSlotFiles ? slot : 0]; }
  // How many workers this manager has started (tests).
  u32 GetWorkerStarts() const { return m_workerStarts; }

 private:
  CSaveDataManager(orgl::IMemoryAllocator* allocator) : m_allocator(allocator) {}
  ~CSaveDataManager();

  bool AllocateSaveImages();
  void FreeRequestBuffers();
  void Step();
  bool StartWorker(ESaveOperation operation);
  void StopWorker();
  void RunOperation(ESaveOperation operation);
  S_SAVE_REQUEST MakeFileRequest();
  static u32 WorkerEntry(CThread* thread, void* argument);

  u32 m_loadCursor = 0;  // the slot the load question is about
  std::atomic<u32> m_busy{0};      // a worker runs
  std::atomic<u32> m_active{0};    // a request runs
  std::atomic<u32> m_listReady{0};  // a dialog worker filled the slot records
  orgl::IMemoryAllocator* m_allocator;
  orgl::IMemoryAllocator* m_requestAllocator = nullptr;
  u8* m_payload = nullptr;     // save kinds: slot header, save block, spare bytes
  u8* m_systemData = nullptr;  // save kinds
  u8* m_transfer = nullptr;    // every written file image
  CPendingSaveLoad m_pendingLoad;  // a load's checked image, taken over by Update
  u32 m_slot = 0;
  i32 m_state = eSAVE_STATE_DONE;
  u8 m_kind = eSAVE_REQ_CLOSED;
  u8 m_result = 0;
  u32 m_noSpaceKb = 0;
  u32 m_slotSetting = 0;
  ESaveOperation m_operation = eSAVE_OP_NONE;  // of the worker being started
  CThread* m_worker = nullptr;
  u32 m_workerStarts = 0;
  S_SAVE_SLOT_RECORD m_slots[kSaveSlotFiles] = {};
};

// The one manager, or null.
extern CSaveDataManager* g_pSaveDataManager;
