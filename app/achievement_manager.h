#pragma once
// Achievements reported to the store client: a table of 51 rows, a worker
// thread that stores one unlock at a time with pauses, the statistics request
// at start, and id 50, granted once all the others are held. Without a store
// client everything runs without effect.
#include <atomic>

#include "engine/core/thread.h"
#include "platform/steam.h"

constexpr u32 kAchievementCount = 51;
constexpr u32 kAchievementPlatinum = 50;

// The store's name of an achievement; null for ids of 51 and more.
const char* GetAchievementName(u32 id);

class CAchievementManager {
 public:
  explicit CAchievementManager(orgl::IMemoryAllocator* allocator);
  ~CAchievementManager();

  // Events and the (not yet running) worker; false on any failure.
  [[nodiscard]] bool Init();
  // Once: requests the statistics and lets the worker run.
  void Start();
  // The start-up statistics arrived, or waiting for them gave up.
  bool IsReady() const;
  // 1 when the achievement is already held; else 0 (queued, or refused before
  // Start and for ids of 51 and more).
  u32 RequestUnlock(u32 id);

  bool IsStatisticsValid() const { return m_statisticsValid.load() != 0; }
  bool IsStoreInFlight() const { return m_storeInFlight.load() != 0; }
  bool IsRequestInFlight() const { return m_requestInFlight.load() != 0; }
  bool IsPending(u32 id) const { return id < kAchievementCount && m_pending[id].load() != 0; }
  bool IsAchieved(u32 id) const { return id < kAchievementCount && m_achieved[id] != 0; }
  bool IsWorkerFinished() const { return m_workerFinished.load() != 0; }
  // Timed waits the worker has begun (the start-up wait, then each pause);
  // lets a caller on a manual clock move time only once the worker is waiting.
  u32 GetTimedWaitCount() const { return m_timedWaits.load(); }
  // Looks at the clock the timed waits have taken (counted after each look);
  // two more after a caller moved the manual clock mean one saw the new time.
  u32 GetClockLooks() const { return m_clockLooks.load(); }
  orgl::IMemoryAllocator* GetAllocator() const { return m_allocator; }

 private:
  template <void (CAchievementManager::*Handle)(const void*)>
  class Handler : public plat::SteamCallbackBase {
   public:
    explicit Handler(CAchievementManager* owner) : m_owner(owner) {}
    void Run(const void* data) override { (m_owner->*Handle)(data); }

   private:
    CAchievementManager* m_owner;
  };

  static u32 WorkerEntry(CThread* thread, void* self);
  u32 WorkerBody(CThread* thread);
  // Waits up to `milliseconds` of the platform clock; true when the stop event came.
  bool WaitForStop(plat::HANDLE stop, u64 milliseconds);
  bool RequestStats();
  void StoreNextPending();
  bool AnyPending() const;

  void OnStatsReceived(const void* data);
  void OnStatsStored(const void* data);
  void OnAchievementStored(const void* data);

  Handler<&CAchievementManager::OnStatsReceived> m_statsReceived{this};
  Handler<&CAchievementManager::OnStatsStored> m_statsStored{this};
  Handler<&CAchievementManager::OnAchievementStored> m_achievementStored{this};
  orgl::IMemoryAllocator* m_allocator;
  u32 m_appId = 0;
  // Shared between the main thread (callbacks, requests) and the worker.
  std::atomic<u32> m_statisticsValid{0};
  std::atomic<u32> m_storeInFlight{0};
  std::atomic<u32> m_requestInFlight{0};
  u32 m_allDone = 0;  // main thread only
  CThread* m_worker = nullptr;
  SEventObject* m_ready = nullptr;  // manual reset
  SEventObject* m_idle = nullptr;   // manual reset: the worker waits for work
  SEventObject* m_wake = nullptr;   // auto reset
  u32 m_started = 0;  // main thread only
  std::atomic<u32> m_workerFinished{0};
  std::atomic<u32> m_timedWaits{0};
  std::atomic<u32> m_clockLooks{0};
  std::atomic<u8> m_pending[kAchievementCount] = {};
  u8 m_achieved[kAchievementCount] = {};  // main thread only
};

extern CAchievementManager* g_pAchievementManager;

// Once, on the allocator; false (and no manager) on failure.
[[nodiscard]] bool CreateAchievementManager(orgl::IMemoryAllocator* allocator);
// Stops the worker, releases everything; nothing without a manager.
void DestroyAchievementManager();

// Listens to the store overlay's activation (kept, not acted on).
[[nodiscard]] bool CreateOverlayListener(orgl::IMemoryAllocator* allocator);
void DestroyOverlayListener();
bool IsStoreOverlayActive();
