#pragma once
// The store client the game reports achievements to. The client is absent
// here: every interface is null and no callback arrives, so the game runs
// without achievements. Tests install a fake store with scripted answers.
#include <string>
#include <vector>

#include "platform/types.h"

namespace plat {

// Callback ids and the records they carry.
constexpr int kSteamCallbackOverlayActivated = 331;
constexpr int kSteamCallbackUserStatsReceived = 1101;
constexpr int kSteamCallbackUserStatsStored = 1102;
constexpr int kSteamCallbackUserAchievementStored = 1103;

constexpr i32 kSteamResultOK = 1;
constexpr i32 kSteamResultFail = 2;

struct SteamUserStatsReceived {
  u64 gameId;
  i32 result;
  u64 userId;
};
struct SteamUserStatsStored {
  u64 gameId;
  i32 result;
};
struct SteamUserAchievementStored {
  u64 gameId;
  bool groupAchievement;
  char achievementName[128];
  u32 currentProgress;
  u32 maxProgress;
};
struct SteamOverlayActivated {
  u8 active;
};

// A registered handler; Run gets the callback's record.
class SteamCallbackBase {
 public:
  virtual ~SteamCallbackBase() = default;
  virtual void Run(const void* data) = 0;
};

class ISteamUtils {
 public:
  virtual u32 GetAppID() = 0;

 protected:
  ~ISteamUtils() = default;
};

class ISteamUser {
 public:
  virtual bool BLoggedOn() = 0;

 protected:
  ~ISteamUser() = default;
};

class ISteamUserStats {
 public:
  virtual bool RequestCurrentStats() = 0;
  virtual bool GetAchievement(const char* name, bool* achieved) = 0;
  virtual bool SetAchievement(const char* name) = 0;
  virtual bool StoreStats() = 0;

 protected:
  ~ISteamUserStats() = default;
};

// False when no client runs.
bool SteamAPI_Init();
void SteamAPI_Shutdown();
// Delivers waiting callbacks to their handlers on the calling thread.
void SteamAPI_RunCallbacks();
void SteamAPI_RegisterCallback(SteamCallbackBase* handler, int callbackId);
void SteamAPI_UnregisterCallback(SteamCallbackBase* handler);

// Null while no client runs. Any thread may call the interfaces.
ISteamUtils* SteamUtils();
ISteamUser* SteamUser();
ISteamUserStats* SteamUserStats();

namespace test {

// A store that answers like the client: statistics requests are answered by
// callback 1101, stores by 1102 and, for each achievement stored, 1103; all
// of them after `answerDelay` more SteamAPI_RunCallbacks calls.
class FakeSteam {
 public:
  virtual ~FakeSteam() = default;

  virtual void SetLoggedOn(bool loggedOn) = 0;
  virtual void SetAchieved(const std::string& name, bool achieved) = 0;
  virtual bool IsAchieved(const std::string& name) = 0;
  // Whether RequestCurrentStats is sent and answered, and with what result.
  virtual void SetStatsRequests(bool sent, bool answered, i32 result) = 0;
  // Whether StoreStats is sent and confirmed.
  virtual void SetStores(bool sent, bool confirmed) = 0;
  // Callbacks wait this many more RunCallbacks calls (0: the next one).
  virtual void SetAnswerDelay(int calls) = 0;
  // Queues any callback record, e.g. one for another game.
  virtual void QueueCallback(int callbackId, const void* data, size_t size, int delayCalls) = 0;

  virtual u32 AppId() = 0;
  virtual int StatsRequestCount() = 0;
  virtual int StoreCount() = 0;
  // Names passed to SetAchievement, in order.
  virtual std::vector<std::string> SetAchievementLog() = 0;
  virtual size_t PendingCallbacks() = 0;
};

// Installs a fresh fake (replacing any) and returns it; it lives until RemoveFakeSteam.
FakeSteam* InstallFakeSteam(u32 appId);
void RemoveFakeSteam();

}  // namespace test

}  // namespace plat
