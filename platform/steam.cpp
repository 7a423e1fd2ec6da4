/*
 * Answers the Steam calls from a scriptable fake held in this process. Until InstallFakeSteam is
 * called, SteamAPI_Init returns false, the interface getters return null and SteamAPI_RunCallbacks
 * does nothing. Stats calls change the fake's state and queue records; handlers see these only
 * when SteamAPI_RunCallbacks takes the due ones and passes them on by callback id. One mutex
 * guards the fake's pointer and the handler list, another the fake's own state, and no function
 * here holds both.
 */
#include "platform/steam.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <map>
#include <memory>
#include <mutex>
#include <set>

namespace plat {

namespace {

constexpr size_t kRecordRoom = 256;

struct QueuedCallback {
  int id;
  std::vector<u8> data;
  int delay;  // RunCallbacks calls still to pass
};

// One object serves the client's interfaces and the test controls, so what a test sets shows up in
// the next client call.
class FakeStore : public test::FakeSteam, public ISteamUtils, public ISteamUser, public ISteamUserStats {
 public:
  explicit FakeStore(u32 appId) : m_appId(appId) {}

  // ---- the client's interfaces (any thread)
  u32 GetAppID() override { return m_appId; }

  bool BLoggedOn() override {
    std::lock_guard lock(m_mutex);
    return m_loggedOn;
  }

  // False means the request was not sent: nothing is counted or queued. A request that is sent but
  // set to go unanswered returns true, and no record follows.
  bool RequestCurrentStats() override {
    std::lock_guard lock(m_mutex);
    if (!m_loggedOn || !m_requestsSent) return false;
    ++m_requests;
    if (m_requestsAnswered) {
      SteamUserStatsReceived record{m_appId, m_requestResult, 76561197960265728ull};
      QueueLocked(kSteamCallbackUserStatsReceived, &record, sizeof(record), m_delay);
    }
    return true;
  }

  bool GetAchievement(const char* name, bool* achieved) override {
    if (!name || !achieved) return false;
    std::lock_guard lock(m_mutex);
    *achieved = m_achieved.count(name) != 0;
    return true;
  }

  // Only notes the name. GetAchievement does not report it until a confirmed StoreStats. The log
  // keeps repeated calls, while the set of unstored names holds each name once.
  bool SetAchievement(const char* name) override {
    if (!name) return false;
    std::lock_guard lock(m_mutex);
    m_setLog.emplace_back(name);
    m_unstored.insert(name);
    return true;
  }

  bool StoreStats() override {
    std::lock_guard lock(m_mutex);
    if (!m_storesSent) return false;
    ++m_stores;
    // Sent but unconfirmed: the names stay in m_unstored and go out with a later confirmed store.
    if (!m_storesConfirmed) return true;
    // The stats record is queued before those of the achievements, which follow in name order.
    SteamUserStatsStored stored{m_appId, kSteamResultOK};
    QueueLocked(kSteamCallbackUserStatsStored, &stored, sizeof(stored), m_delay);
    for (const std::string& name : m_unstored) {
      m_achieved.insert(name);
      SteamUserAchievementStored record{};
      record.gameId = m_appId;
      // Cuts a name too long for the record and still ends it with a zero.
      std::snprintf(record.achievementName, sizeof(record.achievementName), "%s", name.c_str());
      QueueLocked(kSteamCallbackUserAchievementStored, &record, sizeof(record), m_delay);
    }
    m_unstored.clear();
    return true;
  }

  // ---- test controls
  void SetLoggedOn(bool loggedOn) override {
    std::lock_guard lock(m_mutex);
    m_loggedOn = loggedOn;
  }
  // Changes the stored state directly, without queuing a callback.
  void SetAchieved(const std::string& name, bool achieved) override {
    std::lock_guard lock(m_mutex);
    if (achieved) m_achieved.insert(name);
    else m_achieved.erase(name);
  }
  bool IsAchieved(const std::string& name) override {
    std::lock_guard lock(m_mutex);
    return m_achieved.count(name) != 0;
  }
  void SetStatsRequests(bool sent, bool answered, i32 result) override {
    std::lock_guard lock(m_mutex);
    m_requestsSent = sent;
    m_requestsAnswered = answered;
    m_requestResult = result;
  }
  void SetStores(bool sent, bool confirmed) override {
    std::lock_guard lock(m_mutex);
    m_storesSent = sent;
    m_storesConfirmed = confirmed;
  }
  void SetAnswerDelay(int calls) override {
    std::lock_guard lock(m_mutex);
    // Applies to answers queued from now on; those already waiting keep their own delay.
    m_delay = std::max(calls, 0);
  }
  void QueueCallback(int callbackId, const void* data, size_t size, int delayCalls) override {
    std::lock_guard lock(m_mutex);
    QueueLocked(callbackId, data, size, std::max(delayCalls, 0));
  }
  u32 AppId() override { return m_appId; }
  int StatsRequestCount() override {
    std::lock_guard lock(m_mutex);
    return m_requests;
  }
  int StoreCount() override {
    std::lock_guard lock(m_mutex);
    return m_stores;
  }
  std::vector<std::string> SetAchievementLog() override {
    std::lock_guard lock(m_mutex);
    return m_setLog;
  }
  size_t PendingCallbacks() override {
    std::lock_guard lock(m_mutex);
    return m_queue.size();
  }

  // The callbacks due at this RunCallbacks call, in queue order.
  std::vector<QueuedCallback> TakeDue() {
    std::lock_guard lock(m_mutex);
    std::vector<QueuedCallback> due;
    for (auto it = m_queue.begin(); it != m_queue.end();) {
      // A delay of 0 is due now; a delay of 2 lets two calls pass and is delivered on the third.
      if (it->delay-- > 0) {
        ++it;
        continue;
      }
      due.push_back(std::move(*it));
      it = m_queue.erase(it);
    }
    return due;
  }

 private:
  // Copies the bytes, so the caller's record may be a local variable. The caller holds m_mutex,
  // which is not recursive.
  void QueueLocked(int id, const void* data, size_t size, int delay) {
    // Zero-padded past every record's size, so a short scripted record reads as zeros.
    std::vector<u8> record(std::max<size_t>(size, kRecordRoom), 0);
    if (data && size) std::memcpy(record.data(), data, size);
    m_queue.push_back(QueuedCallback{id, std::move(record), delay});
  }

  const u32 m_appId;
  std::mutex m_mutex;
  bool m_loggedOn = true;
  bool m_requestsSent = true;
  bool m_requestsAnswered = true;
  i32 m_requestResult = kSteamResultOK;
  bool m_storesSent = true;
  bool m_storesConfirmed = true;
  int m_delay = 0;
  int m_requests = 0;
  int m_stores = 0;
  std::set<std::string> m_achieved;
  std::set<std::string> m_unstored;
  std::vector<std::string> m_setLog;
  std::vector<QueuedCallback> m_queue;
};

// A handler may be listed under several ids, and an id may have several handlers, which do not
// belong to this state.
struct SteamState {
  std::mutex mutex;
  std::multimap<int, SteamCallbackBase*> handlers;
  std::unique_ptr<FakeStore> fake;
};

SteamState& Steam() {
  // Never deleted, so a handler destroyed during program exit can still unregister itself.
  static SteamState* state = new SteamState();  // outlives static teardown
  return *state;
}

FakeStore* Fake() {
  std::lock_guard lock(Steam().mutex);
  return Steam().fake.get();
}

}  // namespace

bool SteamAPI_Init() { return Fake() != nullptr; }

void SteamAPI_Shutdown() {}

void SteamAPI_RunCallbacks() {
  FakeStore* fake = Fake();
  if (!fake) return;
  // TakeDue has released the fake's lock by the time handlers run, so they may call the stats
  // interface. Records they queue wait for a later RunCallbacks, even with a delay of 0.
  for (const QueuedCallback& callback : fake->TakeDue()) {
    std::vector<SteamCallbackBase*> targets;
    {
      // The handlers are copied out under the lock and run after it is released; a handler that
      // registers another would otherwise block on the same mutex.
      std::lock_guard lock(Steam().mutex);
      auto range = Steam().handlers.equal_range(callback.id);
      for (auto it = range.first; it != range.second; ++it) targets.push_back(it->second);
    }
    for (SteamCallbackBase* handler : targets) handler->Run(callback.data.data());
  }
}

// Registering the same handler twice for an id makes it run twice for each record.
void SteamAPI_RegisterCallback(SteamCallbackBase* handler, int callbackId) {
  if (!handler) return;
  std::lock_guard lock(Steam().mutex);
  Steam().handlers.emplace(callbackId, handler);
}

// Removes the handler from every id it was registered for; an unknown handler changes nothing.
void SteamAPI_UnregisterCallback(SteamCallbackBase* handler) {
  std::lock_guard lock(Steam().mutex);
  auto& handlers = Steam().handlers;
  for (auto it = handlers.begin(); it != handlers.end();) {
    it = it->second == handler ? handlers.erase(it) : std::next(it);
  }
}

// Looked up on each call. The pointer is valid only until the fake is replaced or removed.
ISteamUtils* SteamUtils() { return Fake(); }
ISteamUser* SteamUser() { return Fake(); }
ISteamUserStats* SteamUserStats() { return Fake(); }

namespace test {

// Replaces an earlier fake, which ends its pointers, and starts with fresh state. Registered
// handlers stay. The fake belongs to this module, so the caller must not delete it.
FakeSteam* InstallFakeSteam(u32 appId) {
  std::lock_guard lock(Steam().mutex);
  Steam().fake = std::make_unique<FakeStore>(appId);
  return Steam().fake.get();
}

// Handlers stay registered and will serve the next fake installed.
void RemoveFakeSteam() {
  std::lock_guard lock(Steam().mutex);
  Steam().fake.reset();
}

}  // namespace test

}  // namespace plat
