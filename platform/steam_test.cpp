/*
 * Checks the store client through its public calls, first with no client, then with the scripted
 * fake installed. Recorder objects registered for three callback ids collect game ids while the
 * test sends requests and pumps SteamAPI_RunCallbacks by hand, so every delivery happens at a
 * chosen call.
 */
#include "platform/steam.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

using namespace plat;

// Reads only the leading u64, which is gameId in the three records used here. A record with
// another start, such as SteamOverlayActivated, would be misread.
struct Recorder : SteamCallbackBase {
  std::vector<u64> gameIds;
  void Run(const void* data) override { gameIds.push_back(*static_cast<const u64*>(data)); }
};

TEST(Steam, AbsentClientGivesNullInterfacesAndNoCallbacks) {
  test::RemoveFakeSteam();
  EXPECT_FALSE(SteamAPI_Init());
  EXPECT_EQ(SteamUtils(), nullptr);
  EXPECT_EQ(SteamUser(), nullptr);
  EXPECT_EQ(SteamUserStats(), nullptr);
  Recorder r;
  SteamAPI_RegisterCallback(&r, kSteamCallbackUserStatsReceived);
  SteamAPI_RunCallbacks();
  EXPECT_TRUE(r.gameIds.empty());
  SteamAPI_UnregisterCallback(&r);
}

TEST(Steam, FakeAnswersRequestsAndStoresAfterItsDelay) {
  test::FakeSteam* fake = test::InstallFakeSteam(480);
  Recorder received, stored, achievement;
  SteamAPI_RegisterCallback(&received, kSteamCallbackUserStatsReceived);
  SteamAPI_RegisterCallback(&stored, kSteamCallbackUserStatsStored);
  SteamAPI_RegisterCallback(&achievement, kSteamCallbackUserAchievementStored);
  ASSERT_NE(SteamUserStats(), nullptr);
  EXPECT_EQ(SteamUtils()->GetAppID(), 480u);

  // With a delay of 1 the first pump delivers nothing and the second brings the answer.
  fake->SetAnswerDelay(1);
  EXPECT_TRUE(SteamUserStats()->RequestCurrentStats());
  SteamAPI_RunCallbacks();
  EXPECT_TRUE(received.gameIds.empty());
  SteamAPI_RunCallbacks();
  EXPECT_EQ(received.gameIds, std::vector<u64>{480});

  fake->SetAnswerDelay(0);
  SteamUserStats()->SetAchievement("A");
  EXPECT_TRUE(SteamUserStats()->StoreStats());
  SteamAPI_RunCallbacks();
  EXPECT_EQ(stored.gameIds.size(), 1u);
  EXPECT_EQ(achievement.gameIds.size(), 1u);
  EXPECT_TRUE(fake->IsAchieved("A"));

  SteamUserStatsReceived received7{7, kSteamResultOK, 0};
  fake->QueueCallback(kSteamCallbackUserStatsReceived, &received7, sizeof(received7), 0);
  SteamAPI_RunCallbacks();
  EXPECT_EQ(received.gameIds.back(), 7u);

  fake->SetLoggedOn(false);
  EXPECT_FALSE(SteamUserStats()->RequestCurrentStats());
  fake->SetStores(false, false);
  EXPECT_FALSE(SteamUserStats()->StoreStats());
  // The logged-off request was refused and is not counted, so the count stays 1.
  EXPECT_EQ(fake->StatsRequestCount(), 1);

  for (Recorder* r : {&received, &stored, &achievement}) SteamAPI_UnregisterCallback(r);
  test::RemoveFakeSteam();
}

}  // namespace
