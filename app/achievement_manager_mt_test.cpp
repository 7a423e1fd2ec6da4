// The achievement worker against a fake store, on the manual clock: the
// 5-second pauses and the 30-second start-up wait pass only when a test
// advances the clock.
#include "app/achievement_manager.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "platform/time.h"
#include "tools/testing/wait.h"

namespace {

using plat::test::FakeSteam;

constexpr u32 kAppId = 480;
constexpr u64 kMs = 1000;  // AdvanceClock takes microseconds

// Polls a condition on real time (the manual clock stands still meanwhile).
template <typename F>
bool WaitFor(F&& condition) {
  return talv::testing::WaitUntil(std::forward<F>(condition));
}

class AchievementTest : public ::testing::Test {
 protected:
  void SetUp() override {
    plat::test::UseManualClock(true);
    system_ = orgl::CDX11System::Create(block_.data(), block_.size(), nullptr);
    ASSERT_NE(system_, nullptr);
    ASSERT_TRUE(heap_.Initialize(memory_.data(), memory_.size(), orgl::kHeapAlignLog2, orgl::kHeapClassShift,
                                 orgl::kHeapClassCount));
    fake_ = plat::test::InstallFakeSteam(kAppId);
  }
  void TearDown() override {
    DestroyAchievementManager();
    plat::test::RemoveFakeSteam();
    EXPECT_EQ(heap_.CountUsedBlocks(), 0u);
    orgl::ReleaseResourceRef(system_);
    plat::test::UseManualClock(false);
  }

  CAchievementManager* Create() {
    EXPECT_TRUE(CreateAchievementManager(&heap_));
    return g_pAchievementManager;
  }
  // Started, with the start-up statistics delivered and the worker past its wait.
  CAchievementManager* CreateReady() {
    CAchievementManager* m = Create();
    m->Start();
    plat::SteamAPI_RunCallbacks();
    EXPECT_TRUE(WaitFor([&] { return m->IsReady(); }));
    return m;
  }
  std::vector<std::string> Names(std::initializer_list<u32> ids) {
    std::vector<std::string> out;
    for (u32 id : ids) out.push_back(GetAchievementName(id));
    return out;
  }
  // Waits until the worker has begun its nth timed wait: the start-up wait is
  // the first, pause k the (k + 1)th.
  void WaitForTimedWaits(u32 n) {
    CAchievementManager* m = g_pAchievementManager;
    ASSERT_TRUE(WaitFor([&] { return m->GetTimedWaitCount() >= n; }));
  }
  // Moves the manual clock and returns once the worker's timed wait has
  // looked at the new time.
  void AdvanceSeen(u64 microseconds) {
    CAchievementManager* m = g_pAchievementManager;
    plat::test::AdvanceClock(microseconds);
    const u32 looks = m->GetClockLooks();
    ASSERT_TRUE(WaitFor([&] { return m->GetClockLooks() >= looks + 2; }));
  }
  // Lets the worker's next pause pass; returns once it has asked for statistics again.
  void PassPause() {
    WaitForTimedWaits(++pauses_ + 1);
    const int before = fake_->StatsRequestCount();
    plat::test::AdvanceClock(5000 * kMs);
    ASSERT_TRUE(WaitFor([&] { return fake_->StatsRequestCount() > before; }));
  }

  std::vector<u8> block_ = std::vector<u8>(1 << 20);
  std::vector<u8> memory_ = std::vector<u8>(1 << 20);
  orgl::CDX11System* system_ = nullptr;
  orgl::CSafeMemoryAllocator heap_;
  FakeSteam* fake_ = nullptr;
  u32 pauses_ = 0;  // pauses passed
};

TEST_F(AchievementTest, UnlockBeforeStartIsNotQueued) {
  CAchievementManager* m = Create();
  EXPECT_EQ(m->RequestUnlock(3), 0u);
  EXPECT_FALSE(m->IsPending(3));
  m->Start();
  plat::SteamAPI_RunCallbacks();
  ASSERT_TRUE(WaitFor([&] { return m->IsReady(); }));
  EXPECT_EQ(m->RequestUnlock(4), 0u);
  ASSERT_TRUE(WaitFor([&] { return fake_->SetAchievementLog().size() == 1; }));
  EXPECT_EQ(fake_->SetAchievementLog(), Names({4}));
}

TEST_F(AchievementTest, HeldAchievementAnswersOneAndOutOfRangeIdsAreRefused) {
  fake_->SetAchieved(GetAchievementName(7), true);
  CAchievementManager* m = CreateReady();
  EXPECT_TRUE(m->IsStatisticsValid());
  EXPECT_EQ(m->RequestUnlock(7), 1u);
  EXPECT_FALSE(m->IsPending(7));
  EXPECT_EQ(m->RequestUnlock(51), 0u);
  EXPECT_EQ(m->RequestUnlock(0xFFFFFFFF), 0u);
  EXPECT_EQ(GetAchievementName(51), nullptr);
  // The worker stores only what is pending: nothing is.
  for (u32 id = 0; id < kAchievementCount; ++id) EXPECT_FALSE(m->IsPending(id)) << id;
  EXPECT_TRUE(fake_->SetAchievementLog().empty());
}

TEST_F(AchievementTest, AllOthersHeldGrantsTheLastOne) {
  for (u32 id = 0; id < kAchievementPlatinum; ++id) fake_->SetAchieved(GetAchievementName(id), true);
  CAchievementManager* m = CreateReady();
  ASSERT_TRUE(WaitFor([&] { return fake_->StoreCount() == 1; }));
  EXPECT_EQ(fake_->SetAchievementLog(), Names({50}));
  // The confirmation asks for fresh statistics, which then show it held.
  plat::SteamAPI_RunCallbacks();
  plat::SteamAPI_RunCallbacks();
  EXPECT_TRUE(m->IsAchieved(kAchievementPlatinum));
  EXPECT_FALSE(m->IsStoreInFlight());
  // All done: a later confirmation asks for nothing more.
  const int requests = fake_->StatsRequestCount();
  plat::SteamUserAchievementStored stored{};
  stored.gameId = kAppId;
  fake_->QueueCallback(plat::kSteamCallbackUserAchievementStored, &stored, sizeof(stored), 0);
  plat::SteamAPI_RunCallbacks();
  EXPECT_EQ(fake_->StatsRequestCount(), requests);
}

TEST_F(AchievementTest, StatisticsOfAnotherGameOnlyEndTheRequest) {
  fake_->SetStatsRequests(true, false, plat::kSteamResultOK);
  CAchievementManager* m = Create();
  m->Start();
  EXPECT_TRUE(m->IsRequestInFlight());
  WaitForTimedWaits(1);
  AdvanceSeen(0);  // the start-up wait has looked again, the request still in flight
  EXPECT_FALSE(m->IsReady());
  plat::SteamUserStatsReceived other{7, plat::kSteamResultOK, 0};
  fake_->QueueCallback(plat::kSteamCallbackUserStatsReceived, &other, sizeof(other), 0);
  plat::SteamAPI_RunCallbacks();
  EXPECT_FALSE(m->IsRequestInFlight());
  ASSERT_TRUE(WaitFor([&] { return m->IsReady(); }));
  EXPECT_FALSE(m->IsStatisticsValid());
  m->RequestUnlock(3);
  PassPause();
  PassPause();
  EXPECT_TRUE(fake_->SetAchievementLog().empty()) << "no store without valid statistics";
  EXPECT_TRUE(m->IsPending(3));
}

TEST_F(AchievementTest, NoUserIsReadyAtOnceAndStatisticsAreRetriedEvery5Seconds) {
  fake_->SetLoggedOn(false);
  CAchievementManager* m = Create();
  m->Start();
  EXPECT_TRUE(m->IsReady());
  m->RequestUnlock(5);
  WaitForTimedWaits(2);  // the request found no user and the worker is in its first pause
  fake_->SetLoggedOn(true);
  EXPECT_EQ(fake_->StatsRequestCount(), 0);
  AdvanceSeen(4999 * kMs);
  EXPECT_EQ(fake_->StatsRequestCount(), 0) << "not before 5 s";
  plat::test::AdvanceClock(1 * kMs);
  ASSERT_TRUE(WaitFor([&] { return fake_->StatsRequestCount() == 1; }));
  pauses_ = 1;
  PassPause();
  EXPECT_EQ(fake_->StatsRequestCount(), 2);
  EXPECT_TRUE(fake_->SetAchievementLog().empty());

  // The answers arrive once the worker is in its next pause: statistics valid.
  WaitForTimedWaits(pauses_ + 2);
  plat::SteamAPI_RunCallbacks();
  EXPECT_TRUE(m->IsStatisticsValid());
  PassPause();
  ASSERT_TRUE(WaitFor([&] { return fake_->SetAchievementLog().size() == 1; }));
  EXPECT_EQ(fake_->SetAchievementLog(), Names({5}));
}

TEST_F(AchievementTest, OneStoreInFlightLowestIdFirst) {
  fake_->SetStatsRequests(true, true, plat::kSteamResultOK);
  CAchievementManager* m = Create();
  m->Start();
  for (u32 id : {7u, 5u, 3u}) EXPECT_EQ(m->RequestUnlock(id), 0u);
  plat::SteamAPI_RunCallbacks();  // statistics arrive with three unlocks waiting
  ASSERT_TRUE(WaitFor([&] { return fake_->StoreCount() == 1; }));
  EXPECT_TRUE(m->IsStoreInFlight());
  PassPause();
  PassPause();
  EXPECT_EQ(fake_->SetAchievementLog(), Names({3})) << "the first store is not confirmed yet";

  plat::SteamAPI_RunCallbacks();
  EXPECT_FALSE(m->IsStoreInFlight());
  PassPause();
  ASSERT_TRUE(WaitFor([&] { return fake_->StoreCount() == 2; }));
  plat::SteamAPI_RunCallbacks();
  PassPause();
  ASSERT_TRUE(WaitFor([&] { return fake_->StoreCount() == 3; }));
  EXPECT_EQ(fake_->SetAchievementLog(), Names({3, 5, 7}));
  plat::SteamAPI_RunCallbacks();
  EXPECT_TRUE(m->IsAchieved(3) && m->IsAchieved(5) && m->IsAchieved(7));
}

TEST_F(AchievementTest, FailedStoreStaysPendingAndIsSentAgain) {
  fake_->SetStores(false, false);
  CAchievementManager* m = CreateReady();
  m->RequestUnlock(9);
  WaitForTimedWaits(2);  // the pause after the failed store
  EXPECT_EQ(fake_->SetAchievementLog().size(), 1u);
  EXPECT_TRUE(m->IsPending(9));
  EXPECT_FALSE(m->IsStoreInFlight());
  fake_->SetStores(true, true);
  PassPause();
  ASSERT_TRUE(WaitFor([&] { return fake_->StoreCount() == 1; }));
  ASSERT_TRUE(WaitFor([&] { return !m->IsPending(9); }));
  EXPECT_EQ(fake_->SetAchievementLog(), Names({9, 9}));
  plat::SteamAPI_RunCallbacks();
  EXPECT_TRUE(fake_->IsAchieved(GetAchievementName(9)));
}

TEST_F(AchievementTest, ConfirmationsOfAnotherGameDoNotEndTheStore) {
  fake_->SetStores(true, false);
  CAchievementManager* m = CreateReady();
  m->RequestUnlock(1);
  ASSERT_TRUE(WaitFor([&] { return !m->IsPending(1); }));
  EXPECT_TRUE(m->IsStoreInFlight());
  plat::SteamUserStatsStored stored{7, plat::kSteamResultOK};
  plat::SteamUserAchievementStored achievement{};
  achievement.gameId = 7;
  fake_->QueueCallback(plat::kSteamCallbackUserStatsStored, &stored, sizeof(stored), 0);
  fake_->QueueCallback(plat::kSteamCallbackUserAchievementStored, &achievement, sizeof(achievement), 0);
  plat::SteamAPI_RunCallbacks();
  EXPECT_TRUE(m->IsStoreInFlight());
  stored.gameId = kAppId;
  fake_->QueueCallback(plat::kSteamCallbackUserStatsStored, &stored, sizeof(stored), 0);
  plat::SteamAPI_RunCallbacks();
  EXPECT_FALSE(m->IsStoreInFlight());
}

TEST_F(AchievementTest, StartupWaitGivesUpAfter30Seconds) {
  fake_->SetStatsRequests(true, false, plat::kSteamResultOK);
  CAchievementManager* m = Create();
  m->Start();
  WaitForTimedWaits(1);
  AdvanceSeen(29999 * kMs);
  EXPECT_FALSE(m->IsReady());
  plat::test::AdvanceClock(1 * kMs);
  ASSERT_TRUE(WaitFor([&] { return m->IsReady(); }));
  ASSERT_TRUE(WaitFor([&] { return m->IsWorkerFinished(); }));
}

// The clock stands still: a wait that did not end on the stop event would
// never end.
TEST_F(AchievementTest, DestroyJoinsInEveryPhase) {
  // Never started.
  Create();
  talv::testing::CallWithHangGuard("destroying a manager never started", DestroyAchievementManager);

  // In the start-up wait, the statistics never answered.
  fake_->SetStatsRequests(true, false, plat::kSteamResultOK);
  Create()->Start();
  WaitForTimedWaits(1);
  EXPECT_FALSE(g_pAchievementManager->IsReady());
  talv::testing::CallWithHangGuard("destroying in the start-up wait", DestroyAchievementManager);
  EXPECT_EQ(g_pAchievementManager, nullptr);

  // In a 5-second pause, an unlock waiting.
  fake_->SetStatsRequests(true, true, plat::kSteamResultOK);
  fake_->SetStores(false, false);
  CAchievementManager* m = CreateReady();
  m->RequestUnlock(2);
  ASSERT_TRUE(WaitFor([&] { return !fake_->SetAchievementLog().empty(); }));
  WaitForTimedWaits(2);
  talv::testing::CallWithHangGuard("destroying in a pause", DestroyAchievementManager);
}

TEST_F(AchievementTest, WithoutTheStoreEverythingRunsWithoutEffect) {
  plat::test::RemoveFakeSteam();
  fake_ = nullptr;
  CAchievementManager* m = Create();
  m->Start();
  EXPECT_TRUE(m->IsReady());
  EXPECT_EQ(m->RequestUnlock(10), 0u);
  // Three pauses pass; the worker finds no store each time round.
  for (u32 i = 0; i < 3; ++i) {
    WaitForTimedWaits(2 + i);
    plat::test::AdvanceClock(5000 * kMs);
    plat::SteamAPI_RunCallbacks();
  }
  WaitForTimedWaits(5);
  EXPECT_TRUE(m->IsPending(10));
  EXPECT_FALSE(m->IsStatisticsValid());
}

TEST_F(AchievementTest, OverlayListenerKeepsTheActiveFlag) {
  ASSERT_TRUE(CreateOverlayListener(&heap_));
  plat::SteamOverlayActivated on{1};
  fake_->QueueCallback(plat::kSteamCallbackOverlayActivated, &on, sizeof(on), 0);
  plat::SteamAPI_RunCallbacks();
  EXPECT_TRUE(IsStoreOverlayActive());
  DestroyOverlayListener();
  EXPECT_FALSE(IsStoreOverlayActive());
}

}  // namespace
