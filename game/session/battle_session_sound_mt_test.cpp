// The battle session's load sound calls on the game's sound manager (FAudio at
// the pass gate): the stage and character banks of a battle's set-up go into
// their slots and the teardown gives them back.
#include <gtest/gtest.h>

#include <thread>

#include "game/session/battle_session.h"
#include "game/audio/battle_sound_director.h"
#include "game/audio/emitters.h"
#include "game/audio/se_manager.h"
#include "game/audio/sound_testing.h"
#include "game/audio/voice_player.h"

namespace {

using game_sound_testing::CSoundRig;

TEST(BattleSoundMt, TheBattlesBanksLoadIntoTheirSlotsAndTheTeardownReleasesThem) {
  CSoundRig rig;
  ASSERT_NE(g_pSeManager, nullptr);
  CSeManager& m = *g_pSeManager;
  // The set-up of stage 3: shared banks requested and loaded, then the stage's three.
  ASSERT_TRUE(CBattleSession::BattleSound(EBattleSound::kRequestBank, 430));
  ASSERT_TRUE(CBattleSession::BattleSound(EBattleSound::kRequestBank, 295));  // a character's bank
  ASSERT_TRUE(CBattleSession::BattleSound(EBattleSound::kLoadRequested, 0));
  EXPECT_EQ(m.GetSlotBank(7, 0), 430u);
  EXPECT_EQ(m.GetSlotBank(5, 0), 295u);
  ASSERT_TRUE(CBattleSession::BattleSound(EBattleSound::kLoadStageBanks, 3));
  EXPECT_EQ(m.GetSlotBank(3, 0), 23u) << "20 + stage";
  EXPECT_EQ(m.GetSlotBank(3, 1), 98u) << "95 + stage";
  EXPECT_EQ(m.GetSlotBank(3, 2), 173u) << "170 + stage";
  EXPECT_FALSE(CBattleSession::BattleSound(EBattleSound::kLoadStageBanks, 75)) << "past the bank table";
  EXPECT_FALSE(CBattleSession::BattleSound(EBattleSound::kRequestBank, 23)) << "a stage bank is no request";
  EXPECT_FALSE(CBattleSession::BattleSound(EBattleSound::kRequestBank, 9999)) << "past the directory";

  // The teardown: every battle bank gone, the calls without a provider harmless.
  for (EBattleSound call : {EBattleSound::kStopVoice, EBattleSound::kResetMusicState,
                            EBattleSound::kClearStageEmitters, EBattleSound::kReleaseCategory,
                            EBattleSound::kReleaseBanksAbove, EBattleSound::kReleaseEmitters,
                            EBattleSound::kReleaseVoiceSets, EBattleSound::kReleaseLayouts,
                            EBattleSound::kResetMusicBattle}) {
    EXPECT_TRUE(CBattleSession::BattleSound(call, 0)) << static_cast<u32>(call);
  }
  for (u32 kind : {3u, 5u, 7u}) EXPECT_EQ(m.GetSlotBank(kind, 0), se::kEmptySlot) << kind;
  EXPECT_EQ(m.GetSlotBank(3, 2), se::kEmptySlot);
}

// A teardown job does not touch what the main thread's sound update steps:
// the emitters wait for the main thread, the bank slots are released at once.
TEST(BattleSoundMt, AJobsEmitterReleaseWaitsForTheMainThread) {
  CSoundRig rig;
  ASSERT_NE(g_pSeManager, nullptr);
  ASSERT_NE(AcquireEmitter({0, 0, 100, 1}), nullptr);
  ASSERT_TRUE(CBattleSession::BattleSound(EBattleSound::kLoadStageBanks, 3));
  std::thread job([] {
    EXPECT_TRUE(CBattleSession::BattleSound(EBattleSound::kReleaseEmitters, 0));
    EXPECT_TRUE(CBattleSession::BattleSound(EBattleSound::kReleaseBanksAbove, 500));
  });
  job.join();
  EXPECT_EQ(CountActiveEmitters(), 1u) << "left for the main thread";
  EXPECT_EQ(g_pSeManager->GetSlotBank(3, 0), se::kEmptySlot) << "the banks are released by the job";
  EXPECT_TRUE(CBattleSession::ApplyDeferredBattleSound());
  EXPECT_EQ(CountActiveEmitters(), 0u);
  EXPECT_TRUE(CBattleSession::ApplyDeferredBattleSound());  // nothing left waiting
}

// The set-up's crowd reset, asked by a load job, waits for the main
// thread's sound update, which steps the director: then its rings start
// again from slice 0.
TEST(BattleSoundMt, AJobsCrowdCountResetWaitsForTheMainThread) {
  CSoundRig rig;
  ASSERT_NE(g_pSeManager, nullptr);
  for (int i = 0; i < 3; ++i) UpdateBattleSound(1.0f);
  const u32 before = BattleSoundDirector().GetRingPosition();
  ASSERT_EQ(before, 3u);
  std::thread job([] { EXPECT_TRUE(CBattleSession::BattleSound(EBattleSound::kResetCrowdCount, 0)); });
  job.join();
  EXPECT_EQ(BattleSoundDirector().GetRingPosition(), before) << "left for the main thread";
  EXPECT_TRUE(CBattleSession::ApplyDeferredBattleSound());
  EXPECT_EQ(BattleSoundDirector().GetRingPosition(), 0u);
}

TEST(BattleSoundMt, WithoutASoundManagerTheBattleRunsSilent) {
  ASSERT_EQ(g_pSeManager, nullptr);
  EXPECT_TRUE(CBattleSession::BattleSound(EBattleSound::kRequestBank, 430));
  EXPECT_TRUE(CBattleSession::BattleSound(EBattleSound::kLoadRequested, 0));
  EXPECT_TRUE(CBattleSession::BattleSound(EBattleSound::kLoadStageBanks, 3));
  EXPECT_TRUE(CBattleSession::BattleSound(EBattleSound::kReleaseBanksAbove, 500));
  EXPECT_FALSE(CBattleSession::BattleSound(EBattleSound::kPreloadVoiceSet, 100)) << "no voice player";
}

// A load job's voice-set preload waits for the main thread; when it cannot
// be had there, the main thread's apply says so (it is not dropped), once.
TEST(BattleSoundMt, AJobsVoiceSetThatCannotBeHadIsReportedByTheMainThread) {
  ASSERT_EQ(g_pVoicePlayer, nullptr);
  std::thread job([] { EXPECT_TRUE(CBattleSession::BattleSound(EBattleSound::kPreloadVoiceSet, 100)) << "waits"; });
  job.join();
  EXPECT_FALSE(CBattleSession::ApplyDeferredBattleSound()) << "no voice player";
  EXPECT_TRUE(CBattleSession::ApplyDeferredBattleSound()) << "nothing left waiting";
}

}  // namespace
