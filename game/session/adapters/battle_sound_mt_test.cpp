// The battle load host's sound calls on the game's sound manager (FAudio at
// the pass gate): the stage and character banks of a battle's set-up go into
// their slots and the teardown gives them back.
#include <gtest/gtest.h>

#include <thread>

#include "game/session/adapters/battle_load.h"
#include "game/audio/emitters.h"
#include "game/audio/se_manager.h"
#include "game/audio/sound_testing.h"

namespace {

using game_sound_testing::CSoundRig;

TEST(BattleSoundMt, TheBattlesBanksLoadIntoTheirSlotsAndTheTeardownReleasesThem) {
  CSoundRig rig;
  ASSERT_NE(g_pSeManager, nullptr);
  CSeManager& m = *g_pSeManager;
  // The set-up of stage 3: shared banks requested and loaded, then the stage's three.
  ASSERT_TRUE(adapters::BattleSound(EBattleSound::kRequestBank, 430));
  ASSERT_TRUE(adapters::BattleSound(EBattleSound::kRequestBank, 295));  // a character's bank
  ASSERT_TRUE(adapters::BattleSound(EBattleSound::kLoadRequested, 0));
  EXPECT_EQ(m.GetSlotBank(7, 0), 430u);
  EXPECT_EQ(m.GetSlotBank(5, 0), 295u);
  for (u32 bank : {23u, 98u, 173u}) ASSERT_TRUE(adapters::BattleSound(EBattleSound::kRequestBank, bank)) << bank;
  EXPECT_EQ(m.GetSlotBank(3, 0), 23u);
  EXPECT_EQ(m.GetSlotBank(3, 1), 98u);
  EXPECT_EQ(m.GetSlotBank(3, 2), 173u);
  EXPECT_FALSE(adapters::BattleSound(EBattleSound::kRequestBank, 5)) << "no stage bank below 20";
  EXPECT_FALSE(adapters::BattleSound(EBattleSound::kRequestBank, 9999)) << "past the directory";

  // The teardown: every battle bank gone, the calls without a provider harmless.
  for (EBattleSound call : {EBattleSound::kStopVoice, EBattleSound::kResetMusicState,
                            EBattleSound::kClearStageEmitters, EBattleSound::kReleaseCategory,
                            EBattleSound::kReleaseBanksAbove, EBattleSound::kReleaseEmitters,
                            EBattleSound::kReleaseVoiceSets, EBattleSound::kReleaseLayouts,
                            EBattleSound::kResetMusicBattle}) {
    EXPECT_TRUE(adapters::BattleSound(call, 0)) << static_cast<u32>(call);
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
  ASSERT_TRUE(adapters::BattleSound(EBattleSound::kRequestBank, 23));
  std::thread job([] {
    EXPECT_TRUE(adapters::BattleSound(EBattleSound::kReleaseEmitters, 0));
    EXPECT_TRUE(adapters::BattleSound(EBattleSound::kReleaseBanksAbove, 500));
  });
  job.join();
  EXPECT_EQ(CountActiveEmitters(), 1u) << "left for the main thread";
  EXPECT_EQ(g_pSeManager->GetSlotBank(3, 0), se::kEmptySlot) << "the banks are released by the job";
  adapters::ApplyDeferredBattleSound();
  EXPECT_EQ(CountActiveEmitters(), 0u);
  adapters::ApplyDeferredBattleSound();  // nothing left waiting
}

TEST(BattleSoundMt, WithoutASoundManagerTheBattleRunsSilent) {
  ASSERT_EQ(g_pSeManager, nullptr);
  EXPECT_TRUE(adapters::BattleSound(EBattleSound::kRequestBank, 23));
  EXPECT_TRUE(adapters::BattleSound(EBattleSound::kLoadRequested, 0));
  EXPECT_TRUE(adapters::BattleSound(EBattleSound::kReleaseBanksAbove, 500));
  EXPECT_FALSE(adapters::BattleSound(EBattleSound::kPreloadVoiceSet, 100)) << "no voice player";
}

}  // namespace
