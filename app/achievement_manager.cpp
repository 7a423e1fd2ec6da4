/*
 * Queues achievement unlocks by id and passes them to Steam from a worker thread, one store at a
 * time. RequestUnlock marks a pending flag and wakes the worker, which sets and stores the lowest
 * pending id, then pauses and asks for statistics again while work remains. Steam's answers come
 * back through registered callbacks, which clear the in-flight flags the worker tests and refresh
 * the table of held achievements. Init must succeed before Start, and Start must run before
 * unlocks are accepted. Creation and destruction go through a global pointer, and a small separate
 * listener tracks whether the overlay is open.
 */
#include "app/achievement_manager.h"

#include <algorithm>

#include "app/timer.h"
#include "platform/time.h"

CAchievementManager* g_pAchievementManager = nullptr;

namespace {

// The row index is the achievement id, so the order has to match the ids callers pass, and the row
// at kAchievementPlatinum has to stay last because the check for "all others held" covers the rows
// before it.
constexpr const char* kAchievementNames[kAchievementCount] = {
    "eACH_PLAY_RENJIRO_CHILD",
    "eACH_PLAY_RENJIRO_YOUNG",
    "eACH_PLAY_RENJIRO_ELDER",
    "eACH_AQUIRE_EQUIP_ITEM",
    "eACH_AQUIRE_ALL_EQUIP_ITEM",
    "eACH_WAR_RESULT_S_1",
    "eACH_WAR_RESULT_S_10",
    "eACH_PLAY_FISHING",
    "eACH_PLAY_FARMING",
    "eACH_USE_CAFE",
    "eACH_FRIENDSHIP_MAX_1",
    "eACH_FRIENDSHIP_MAX_10",
    "eACH_WEAPON_RANK_A",
    "eACH_READ_TIPS_1",
    "eACH_READ_TIPS_50",
    "eACH_READ_TIPS_ALL",
    "eACH_RENJIRO_RANK_50",
    "eACH_ANY_CHARA_RANK_99",
    "eACH_TOTAL_KO_10000",
    "eACH_TOTAL_KO_100000",
    "eACH_KO_1000",
    "eACH_MATERIAL_ITEM_10",
    "eACH_MATERIAL_ITEM_100",
    "eACH_USE_HORAGAI_1",
    "eACH_USE_HORAGAI_30",
    "eACH_USE_HORAGAI_100",
    "eACH_RENJIRO_GOKUI_MAX",
    "eACH_PLAY_STATUE",
    "eACH_GALLERY_ACHIEVEMENT_RATIO_10",
    "eACH_GALLERY_ACHIEVEMENT_RATIO_25",
    "eACH_GALLERY_ACHIEVEMENT_RATIO_50",
    "eACH_GALLERY_ACHIEVEMENT_RATIO_75",
    "eACH_GALLERY_ACHIEVEMENT_RATIO_100",
    "eACH_RIDE_ON_PANDA",
    "eACH_USE_MONEY_100000",
    "eACH_DUNGEON_COMPLETE_ACHIEVE_1",
    "eACH_DUNGEON_ANY_COMPLETE_ACHIEVE_ALL",
    "eACH_PLAY_EVENT_SCENE_003",
    "eACH_PLAY_EVENT_SCENE_045",
    "eACH_PLAY_CLEAR_WARBATTLE_008",
    "eACH_PLAY_CLEAR_WARBATTLE_012",
    "eACH_PLAY_EVENT_SCENE_006",
    "eACH_PLAY_VISIT_HILL_TOWN",
    "eACH_PLAY_EVENT_SCENE_010",
    "eACH_PLAY_VISIT_PORT_TOWN",
    "eACH_PLAY_EVENT_SCENE_014",
    "eACH_PLAY_EVENT_SCENE_018",
    "eACH_PLAY_EVENT_SCENE_021",
    "eACH_PLAY_EVENT_SCENE_024",
    "eACH_PLAY_KAGEHIRO_ELDER",
    "eACH_STEAM_PLATINUM",
};

constexpr u64 kStartupWaitMs = 30000;
constexpr u64 kStorePauseMs = 5000;
// How often a timed wait looks at the clock again; the waits themselves end
// at once on the stop event.
constexpr plat::DWORD kPollSliceMs = 10;
constexpr u32 kStopPollMicroseconds = 10;  // below a millisecond: a yield
constexpr u32 kWorkerPriority = 2;
constexpr u64 kWorkerStackSize = 32768;
// Exit code for missing events or a start-up wait that timed out; a requested stop returns 0.
constexpr u32 kWorkerFailed = 0xFFFFFFFFu;

// A zero timeout makes this a poll. A successful wait consumes an auto-reset signal, so it suits
// the manual-reset m_ready and m_idle, not m_wake.
bool Signalled(const SEventObject* event) {
  return plat::WaitForSingleObject(event->Get(), 0) == plat::WAIT_OBJECT_0;
}

}  // namespace

const char* GetAchievementName(u32 id) { return id < kAchievementCount ? kAchievementNames[id] : nullptr; }

// The callbacks are registered here, ahead of Start, so the first statistics answer already finds
// its handler.
CAchievementManager::CAchievementManager(orgl::IMemoryAllocator* allocator) : m_allocator(allocator) {
  plat::SteamAPI_RegisterCallback(&m_statsReceived, plat::kSteamCallbackUserStatsReceived);
  plat::SteamAPI_RegisterCallback(&m_statsStored, plat::kSteamCallbackUserStatsStored);
  plat::SteamAPI_RegisterCallback(&m_achievementStored, plat::kSteamCallbackUserAchievementStored);
  plat::ISteamUtils* utils = plat::SteamUtils();
  // The callbacks compare this id with the one in each record to filter out other games; it stays
  // 0 without a Steam client.
  m_appId = utils ? utils->GetAppID() : 0;
}

CAchievementManager::~CAchievementManager() {
  if (m_worker) {
    // The worker may sit in its idle wait or never have been started: wake
    // and start it until its body has returned, yielding between polls.
    plat::SetEvent(m_worker->GetStopEvent());
    while (!m_worker->IsStopRequested()) SleepMicroseconds(kStopPollMicroseconds);
    // Waits on the flag WorkerEntry sets as its last access to this object. A worker that was
    // never started still has to be resumed: it then skips the start-up wait, as no request is in
    // flight, and leaves on the stop event.
    while (!m_workerFinished.load()) {
      if (m_idle) plat::ResetEvent(m_idle->Get());
      if (m_wake) plat::SetEvent(m_wake->Get());
      m_worker->Resume();
      SleepMicroseconds(kStopPollMicroseconds);
    }
  }
  // The worker goes before the events because its body waits on their handles.
  CThread::Destroy(m_allocator, m_worker);
  m_worker = nullptr;
  DestroyEventObject(m_allocator, m_wake);
  DestroyEventObject(m_allocator, m_idle);
  DestroyEventObject(m_allocator, m_ready);
  plat::SteamAPI_UnregisterCallback(&m_statsReceived);
  plat::SteamAPI_UnregisterCallback(&m_statsStored);
  plat::SteamAPI_UnregisterCallback(&m_achievementStored);
}

bool CAchievementManager::Init() {
  // The flag selects auto reset: m_ready and m_idle keep their state until reset, while m_wake
  // releases one wait and clears itself.
  m_ready = CreateEventObject(m_allocator, false);
  m_idle = CreateEventObject(m_allocator, false);
  m_wake = CreateEventObject(m_allocator, true);
  // A partial set of events is left in the members; CreateAchievementManager then deletes the
  // manager, and the destructor releases them.
  if (!m_ready || !m_idle || !m_wake) return false;
  m_worker = CThread::Create(m_allocator, this, WorkerEntry, kWorkerPriority, false, kWorkerStackSize, 0, nullptr);
  return m_worker != nullptr;
}

void CAchievementManager::Start() {
  if (m_started) return;
  m_started = 1;
  plat::ResetEvent(m_ready->Get());
  // With no request sent there is no answer to wait for, so readiness is signalled at once. The
  // request comes before Resume so that the worker's start-up loop already sees m_requestInFlight.
  if (!RequestStats()) plat::SetEvent(m_ready->Get());
  m_worker->Resume();
}

bool CAchievementManager::IsReady() const { return !m_ready || Signalled(m_ready); }

u32 CAchievementManager::RequestUnlock(u32 id) {
  if (id >= kAchievementCount || !m_started) return 0;
  // m_achieved changes only when statistics arrive, so an id that has just been stored still
  // answers 0 until the next refresh.
  if (m_achieved[id]) return 1;
  // The flag is set before m_idle is tested, while the worker signals m_idle before it scans the
  // flags. Whichever side comes second sees the other's write, so an unlock cannot be left behind
  // a sleeping worker.
  m_pending[id].store(1);
  if (Signalled(m_idle)) {
    plat::ResetEvent(m_idle->Get());
    plat::SetEvent(m_wake->Get());
  }
  return 0;
}

bool CAchievementManager::RequestStats() {
  plat::ISteamUserStats* stats = plat::SteamUserStats();
  plat::ISteamUser* user = plat::SteamUser();
  if (!stats || !user || !user->BLoggedOn()) return false;
  // Raised before the call, so that an answer handled on another thread cannot clear the flag
  // first and leave it stuck at 1.
  m_requestInFlight.store(1);
  if (stats->RequestCurrentStats()) return true;
  // Nothing will answer a request that was not sent.
  m_requestInFlight.store(0);
  return false;
}

bool CAchievementManager::AnyPending() const {
  return std::any_of(std::begin(m_pending), std::end(m_pending), [](const std::atomic<u8>& p) { return p.load() != 0; });
}

void CAchievementManager::StoreNextPending() {
  // One store at a time, and none until a good statistics answer has arrived. With 3, 5 and 7
  // pending, 3 is sent first and 5 waits until a callback clears m_storeInFlight.
  if (m_storeInFlight.load() || !m_statisticsValid.load()) return;
  u32 id = 0;
  while (id < kAchievementCount && !m_pending[id].load()) ++id;
  if (id == kAchievementCount) return;
  plat::ISteamUserStats* stats = plat::SteamUserStats();
  if (!stats) return;
  m_storeInFlight.store(1);
  stats->SetAchievement(kAchievementNames[id]);
  if (stats->StoreStats()) {
    // Cleared only once the store was accepted; after a failure the id stays pending and the next
    // pass sends it again.
    m_pending[id].store(0);
  } else {
    // No confirmation will come for a store that was not sent: try again later.
    m_storeInFlight.store(0);
  }
}

// Sleeps in slices of at most 10 ms and rereads the clock between them, so the wait follows the
// platform clock rather than the sleep's own length. For 5000 ms with 4995 elapsed, the last slice
// is 5 ms.
bool CAchievementManager::WaitForStop(plat::HANDLE stop, u64 milliseconds) {
  const u64 begin = plat::GetTickCount64();
  m_timedWaits.fetch_add(1);
  for (;;) {
    const u64 elapsed = plat::GetTickCount64() - begin;
    m_clockLooks.fetch_add(1);
    if (elapsed >= milliseconds) return false;
    const u64 slice = std::min<u64>(milliseconds - elapsed, kPollSliceMs);
    if (plat::WaitForSingleObject(stop, static_cast<plat::DWORD>(slice)) == plat::WAIT_OBJECT_0) return true;
  }
}

u32 CAchievementManager::WorkerEntry(CThread* thread, void* self) {
  auto* manager = static_cast<CAchievementManager*>(self);
  const u32 code = manager->WorkerBody(thread);
  // Set here rather than in WorkerBody so that all its return paths are covered; the destructor
  // may free the manager right after this.
  manager->m_workerFinished.store(1);
  return code;
}

u32 CAchievementManager::WorkerBody(CThread* thread) {
  if (!thread || !m_ready || !m_idle || !m_wake) return kWorkerFailed;
  const plat::HANDLE stop = thread->GetStopEvent();

  // Start-up: wait for the statistics request to be answered.
  const u64 begin = plat::GetTickCount64();
  m_timedWaits.fetch_add(1);
  while (m_requestInFlight.load()) {
    const u64 elapsed = plat::GetTickCount64() - begin;
    m_clockLooks.fetch_add(1);
    if (elapsed >= kStartupWaitMs) {
      // Readiness is signalled on the timeout and stop paths too, so code polling IsReady does not
      // wait for an answer that never came.
      plat::SetEvent(m_ready->Get());
      return kWorkerFailed;
    }
    if (plat::WaitForSingleObject(stop, kPollSliceMs) == plat::WAIT_OBJECT_0) {
      plat::SetEvent(m_ready->Get());
      return 0;
    }
  }
  plat::SetEvent(m_ready->Get());
  // Drops a wake left from start-up; unlocks queued meanwhile are still found by the AnyPending
  // scan below.
  plat::ResetEvent(m_wake->Get());

  // The stop event comes first because WaitForMultipleObjects reports the lowest signalled index,
  // so a stop wins over a simultaneous wake.
  const plat::HANDLE waits[2] = {stop, m_wake->Get()};
  for (;;) {
    plat::SetEvent(m_idle->Get());
    // An unlock queued while the worker was busy found it not idle: take it now.
    if (AnyPending()) {
      // A requester may have seen the brief idle state and set m_wake as well; that leftover
      // signal costs one extra pass that finds nothing pending.
      plat::ResetEvent(m_idle->Get());
    } else if (plat::WaitForMultipleObjects(2, waits, false, plat::INFINITE) == plat::WAIT_OBJECT_0) {
      return 0;
    }
    for (;;) {
      if (plat::WaitForSingleObject(stop, 0) == plat::WAIT_OBJECT_0) return 0;
      StoreNextPending();
      if (!AnyPending()) break;
      // The pause is taken only while something is still pending, whether it was refused, blocked
      // by a store in flight, or simply next in line. After the last one the worker goes straight
      // back to idle.
      if (WaitForStop(stop, kStorePauseMs)) return 0;
      plat::ISteamUserStats* stats = plat::SteamUserStats();
      plat::ISteamUser* user = plat::SteamUser();
      if (stats && user && user->BLoggedOn()) {
        // Asking again after each pause lets a user who logs in later still get valid statistics,
        // without which nothing is stored.
        m_requestInFlight.store(1);
        if (!stats->RequestCurrentStats()) m_requestInFlight.store(0);
      }
    }
  }
}

void CAchievementManager::OnStatsReceived(const void* data) {
  const auto* record = static_cast<const plat::SteamUserStatsReceived*>(data);
  // A failed or foreign answer changes neither the table nor m_statisticsValid, but it still ends
  // the request below.
  if (record->gameId == m_appId && record->result == plat::kSteamResultOK) {
    m_statisticsValid.store(1);
    plat::ISteamUserStats* stats = plat::SteamUserStats();
    for (u32 id = 0; id < kAchievementCount; ++id) {
      bool achieved = false;
      if (stats) stats->GetAchievement(kAchievementNames[id], &achieved);
      m_achieved[id] = achieved;
    }
    if (m_achieved[kAchievementPlatinum]) {
      // Checks ids 0 to 49, leaving out id 50 itself. Once all are held, 50 is queued like any
      // other unlock; its confirmation triggers a refresh that shows it held and sets m_allDone.
      m_allDone = 1;
    } else if (std::all_of(m_achieved, m_achieved + kAchievementPlatinum, [](u8 a) { return a != 0; })) {
      RequestUnlock(kAchievementPlatinum);
    }
  }
  // Cleared last, so the worker leaves its start-up wait only after the validity flag and the
  // table are up to date.
  m_requestInFlight.store(0);
}

void CAchievementManager::OnStatsStored(const void* data) {
  // Only this game's stores end the one in flight.
  if (static_cast<const plat::SteamUserStatsStored*>(data)->gameId == m_appId) m_storeInFlight.store(0);
}

void CAchievementManager::OnAchievementStored(const void* data) {
  if (static_cast<const plat::SteamUserAchievementStored*>(data)->gameId != m_appId) return;
  m_storeInFlight.store(0);
  // A fresh answer lets the next statistics grant the last achievement.
  if (!m_allDone) RequestStats();
}

bool CreateAchievementManager(orgl::IMemoryAllocator* allocator) {
  if (g_pAchievementManager) return true;
  auto* manager = orgl::NewObject<CAchievementManager>(allocator, orgl::kAllocTagGame, allocator);
  if (!manager) return false;
  if (!manager->Init()) {
    orgl::DeleteObject(allocator, manager);
    return false;
  }
  // Published only after Init succeeded, so other code never finds a half-built manager here.
  g_pAchievementManager = manager;
  return true;
}

void DestroyAchievementManager() {
  if (!g_pAchievementManager) return;
  // Read before the deletion, since the allocator pointer is stored in the object being freed.
  orgl::IMemoryAllocator* allocator = g_pAchievementManager->GetAllocator();
  orgl::DeleteObject(allocator, g_pAchievementManager);
  g_pAchievementManager = nullptr;
}

// ---- overlay listener ------------------------------------------------------------

namespace {

class COverlayListener : public plat::SteamCallbackBase {
 public:
  COverlayListener() { plat::SteamAPI_RegisterCallback(this, plat::kSteamCallbackOverlayActivated); }
  ~COverlayListener() override { plat::SteamAPI_UnregisterCallback(this); }
  void Run(const void* data) override { m_active = static_cast<const plat::SteamOverlayActivated*>(data)->active; }
  u8 m_active = 0;
};

COverlayListener* g_pOverlayListener = nullptr;
// Kept beside the listener, which does not store its allocator, for use when it is deleted.
orgl::IMemoryAllocator* g_pOverlayAllocator = nullptr;

}  // namespace

bool CreateOverlayListener(orgl::IMemoryAllocator* allocator) {
  if (g_pOverlayListener) return true;
  g_pOverlayListener = orgl::NewObject<COverlayListener>(allocator, orgl::kAllocTagGame);
  g_pOverlayAllocator = allocator;
  return g_pOverlayListener != nullptr;
}

void DestroyOverlayListener() {
  orgl::DeleteObject(g_pOverlayAllocator, g_pOverlayListener);
  g_pOverlayListener = nullptr;
}

bool IsStoreOverlayActive() { return g_pOverlayListener && g_pOverlayListener->m_active != 0; }
