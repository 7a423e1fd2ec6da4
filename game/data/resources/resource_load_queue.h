#pragma once
// The load queue: load and release commands that characters and preview
// screens push while a scene runs. The main loop kicks it; the command at the
// head runs as one background-read job (requests, ProcessRequests, bind) and
// leaves the queue in the job's completion callback, so commands complete in
// push order, one at a time. Pushes, kicks and completions happen on the main
// thread; the job touches only the manager's caches and the head record.
#include "engine/core/back_read.h"
#include "engine/core/memory.h"

class CGameResourceManager;

enum ELoadCommandKind : u32 {
  eLOAD_PROCESS = 0,           // process what is pending, on the calling thread
  eLOAD_MODELS = 2,            // model id, second model id (-1 none); then bind
  eLOAD_MODELS_BIND = 3,       // as 2
  eLOAD_BATTLE_MOTION = 4,     // battle id
  eLOAD_MOTION_PACK = 5,       // pack id
  eLOAD_BATTLE_LAYOUT = 6,     // layout id
  eLOAD_APPEARANCE = 7,        // appearance record address; then bind
  eRELEASE_APPEARANCE = 8,     // appearance record address, model id
  eLOAD_MODEL = 12,            // model id
  eRELEASE_MODEL = 13,         // model id
  eLOAD_UNIT_MODELS = 14,      // -, model id, texture variant, sub-variant
  eRELEASE_UNIT_MODELS = 15,   // -, model id, texture variant, sub-variant
  eLOAD_UNIT = 16,             // unit request fields, A flag, pack offset, common flag
  eRELEASE_UNIT = 17,          // unit request fields, checked flag
  eLOAD_NOTHING = 18,
  eLOAD_NOTHING_2 = 19,
  eLOAD_SOUND_BANK = 20,       // bank id
  eRELEASE_SOUND_BANK = 21,    // bank id
  eLOAD_COMMAND_KIND_COUNT = 22,
  eLOAD_COMMAND_FREE = 22,
};

constexpr u32 kLoadQueueCapacity = 64;
constexpr u32 kLoadCommandArguments = 16;
constexpr u32 kLoadQueueJobPriority = 32;

struct S_LOAD_COMMAND {
  u32 kind;  // ELoadCommandKind; eLOAD_COMMAND_FREE while free
  // Pushed as signed values, sign-extended; wide enough for an address.
  i64 arguments[kLoadCommandArguments];
  u32 started;
  S_LOAD_COMMAND* next;
};

class CResourceLoadQueue {
 public:
  // The manager whose caches the jobs fill; `allocator` also frees the queue.
  CResourceLoadQueue(orgl::IMemoryAllocator* allocator, CGameResourceManager* manager);
  CResourceLoadQueue(const CResourceLoadQueue&) = delete;
  CResourceLoadQueue& operator=(const CResourceLoadQueue&) = delete;

  // Every record free in array order, nothing queued. Returns 1.
  u32 Initialize(orgl::IMemoryAllocator* fileHeap);
  // Appends a command with the first `count` (at most 16) arguments; dropped
  // when every record is in use.
  void PushCommand(u32 kind, const i64* arguments, u32 count);
  bool HasCommand() const { return m_head != nullptr; }
  // The head command's job was started and has not completed: its thread
  // may be writing the manager's caches. Read on the main thread, which
  // alone starts and completes commands.
  bool IsRunning() const { return m_head && m_head->started; }
  // 1 when nothing is queued; otherwise starts the head command unless it
  // runs already, and answers 0.
  u32 Kick();
  // Starts the head command. Returns 1.
  u32 RunHead();
  // The background-read manager's callback: a done job's command leaves the
  // queue; the slot is dropped in every state.
  static void OnJobDone(BackReadJob* slot);

  u32 GetQueuedCount() const;
  const S_LOAD_COMMAND* GetHead() const { return m_head; }
  orgl::IMemoryAllocator* GetAllocator() const { return m_allocator; }
  orgl::IMemoryAllocator* GetFileAllocator() const { return m_fileAllocator; }
  // Waits for a started command's job and completes it (main thread), so
  // that the queue can go while background reads go on.
  void FinishRunningCommand();
  // Drops every command that has not started (a running head stays until
  // its job completes); the count dropped. Main thread.
  u32 CancelQueued();
  // Frees the spare buffer (nothing fills it in this game).
  void ReleaseSpareBuffer();

 private:
  static void Job(u64 queue);
  // The head's work (on the background-read thread, or the caller's).
  void RunCommand(const S_LOAD_COMMAND& command);
  void CompleteHead();

  orgl::IMemoryAllocator* m_allocator;
  CGameResourceManager* m_manager;
  S_LOAD_COMMAND m_commands[kLoadQueueCapacity];
  S_LOAD_COMMAND* m_head = nullptr;
  S_LOAD_COMMAND* m_free = nullptr;
  u32 m_readiness = 0;  // handed to ProcessRequests, which ignores it
  orgl::IMemoryAllocator* m_fileAllocator = nullptr;
  void* m_spareBuffer = nullptr;
  i32 m_spareIndex = -1;
};

// The queue of the running scene, while the manager owns one.
extern CResourceLoadQueue* g_pResourceLoadQueue;
