// The game sound manager on the engine sound device (FAudio at the pass
// gate): start guards, fades, banks, the pause table, positioned starts and
// emitters, and start-up's failures.
#include "game/audio/se_manager.h"

#include <gtest/gtest.h>

#include "game/audio/emitters.h"
#include "game/audio/se_positioned.h"
#include "game/audio/sound_testing.h"
#include "game/data/resources/resource_services.h"

namespace {

using game_sound_testing::CSoundRig;
using game_sound_testing::S_SOUND_FILES;

// Banks of the common rows, the first bank and stage 0's banks loaded.
struct LoadedRig : CSoundRig {
  explicit LoadedRig(const S_SOUND_FILES& files = {}) : CSoundRig(files) {
    EXPECT_NE(g_pSeManager, nullptr);
    EXPECT_TRUE(RegisterSeBanks());
    EXPECT_EQ(g_pSeManager->LoadStageBanks(0, 0), 1u);
  }
  CSeManager& m() { return *g_pSeManager; }
  u32 Plain(u32 id) {
    u32 handle = 0;
    return m().Play(id, &handle) ? handle : 0;
  }
};

u32 RecordsOf(const CSeManager& m, u32 id) {
  u32 n = 0;
  for (u32 i = 0; i < CSeManager::kRecordCount; ++i) n += m.GetRecord(i).handle != 0 && m.GetRecord(i).id == id;
  return n;
}

TEST(SeManagerMt, StartGuards) {
  LoadedRig r;
  // The same plain id twice in a frame starts once.
  EXPECT_NE(r.Plain(5), 0u);
  EXPECT_EQ(r.Plain(5), 0u);
  // A positioned and a plain start of one id do not block each other.
  r.m().m_usePositionDirectly = 1;
  u32 handle = 0;
  EXPECT_EQ(r.m().Play3d(6, {10, 0, 0, 1}, &handle), 1u);
  EXPECT_NE(handle, 0u);
  EXPECT_NE(r.Plain(6), 0u);
  EXPECT_EQ(RecordsOf(r.m(), 6), 2u);
  r.m().m_usePositionDirectly = 0;
  r.Frame();
  r.Frame();
  EXPECT_NE(r.Plain(5), 0u);  // two ticks later the id may start again

  // Environment rule of 461, 462, 474 and 475.
  EXPECT_EQ(r.Plain(461), 0u);
  r.world.environment = 2;
  EXPECT_NE(r.Plain(462), 0u);
  EXPECT_NE(r.Plain(474), 0u);
}

TEST(SeManagerMt, PlainStartsStopAtOneHundredPositionedOnesAtTwoHundredTwentyEight) {
  LoadedRig r;
  r.m().StopAll();
  for (u32 id = 83; id < 183; ++id) ASSERT_NE(r.Plain(id), 0u) << id;
  EXPECT_EQ(r.m().CountBusyRecords(), 100u);
  EXPECT_EQ(r.Plain(200), 0u);
  // Positioned starts go on until every record is busy.
  r.m().m_usePositionDirectly = 1;
  u32 started = 0;
  for (u32 id = 200; id < 400 && r.m().CountBusyRecords() < CSeManager::kRecordCount; ++id) {
    started += r.m().Play3d(id, {0, 0, 100, 1}, nullptr);
  }
  EXPECT_EQ(started, 128u);
  EXPECT_EQ(r.m().Play3d(400, {0, 0, 100, 1}, nullptr), 0u);
  // The 31 distinct keys of the frame: keys past the 30th were not stored.
  EXPECT_TRUE(g_SeRecentStarts.Holds(83 + 604));
  EXPECT_FALSE(g_SeRecentStarts.Holds(182 + 604));
}

TEST(SeManagerMt, TheEleventhPositionedStartOfAnIdReportsSuccessAndPlaysNothing) {
  LoadedRig r;
  r.m().m_usePositionDirectly = 1;
  r.m().m_noRepeatGuard = 1;
  for (u32 i = 0; i < 10; ++i) ASSERT_EQ(r.m().Play3d(300, {0, 0, 100, 1}, nullptr), 1u);
  u32 handle = 7;
  EXPECT_EQ(r.m().Play3d(300, {0, 0, 100, 1}, &handle), 1u);
  EXPECT_EQ(handle, 7u);  // untouched: nothing started
  EXPECT_EQ(RecordsOf(r.m(), 300), 10u);
  // Plain starts of the id are not limited this way.
  EXPECT_NE(r.Plain(300), 0u);
}

// Battle end: every voice stops and no record is left.
TEST(SeManagerMt, StopAllAndReleaseEndsEveryVoiceAndClearsTheRecords) {
  LoadedRig r;
  const u32 a = r.Plain(90), b = r.Plain(300);
  ASSERT_NE(a, 0u);
  ASSERT_NE(b, 0u);
  r.Frame();
  ASSERT_TRUE(r.m().IsPlaying(a));
  ASSERT_EQ(r.m().CountBusyRecords(), 2u);
  r.m().StopAllAndRelease();
  EXPECT_EQ(r.m().CountBusyRecords(), 0u);
  r.Frame();
  EXPECT_FALSE(r.m().IsPlaying(a));
  EXPECT_FALSE(r.m().IsPlaying(b));
}

TEST(SeManagerMt, FadesCountUpdatesThenStop) {
  LoadedRig r;
  const u32 a = r.Plain(90);
  ASSERT_NE(a, 0u);
  r.Frame();
  EXPECT_EQ(r.m().FadeOutSe(a, 0), 1u);  // no fade
  EXPECT_EQ(r.m().FadeOutSe(0, 30), 0u);
  EXPECT_EQ(r.m().FadeOutSe(a + 0x10000, 30), 0u);
  r.Frame();
  EXPECT_TRUE(r.m().IsPlaying(a));

  EXPECT_EQ(r.m().FadeOutSe(a, 300), 1u);  // capped at 255 updates
  for (u32 i = 0; i < 254; ++i) r.Frame();
  EXPECT_TRUE(r.m().IsPlaying(a));
  EXPECT_EQ(RecordsOf(r.m(), 90), 1u);
  r.Frame();
  EXPECT_FALSE(r.m().IsPlaying(a));
  EXPECT_EQ(RecordsOf(r.m(), 90), 0u);

  // At 30 frames a second the fade still takes its updates: twice the time.
  r.world.frameMode = 2;
  const u32 b = r.Plain(91);
  ASSERT_NE(b, 0u);
  EXPECT_EQ(r.m().FadeOutSe(b, 30), 1u);
  for (u32 i = 0; i < 29; ++i) r.Frame(0, 2.0f);
  EXPECT_TRUE(r.m().IsPlaying(b));
  r.Frame(0, 2.0f);
  EXPECT_FALSE(r.m().IsPlaying(b));
}

TEST(SeManagerMt, BanksLoadInArchiveOrderAndReleaseByUse) {
  S_SOUND_FILES files;
  for (u32 bank : {295u, 300u}) files.banks.own[bank] = talv::fixtures::LoopingBank(30);
  LoadedRig r(files);
  orgl::test::CReadLog reads;
  reads.Attach(r.FileSystem());
  ASSERT_EQ(r.m().RequestCharacterBank(300), 1u);
  ASSERT_EQ(r.m().RequestCharacterBank(295), 1u);
  (void)reads.Take();
  ASSERT_EQ(r.m().LoadRequestedBanks(), 1u);
  const auto log = reads.Take();
  ASSERT_GE(log.size(), 4u);
  for (size_t i = 1; i < log.size(); ++i) EXPECT_GT(log[i].offset, log[i - 1].offset);  // forward only
  EXPECT_EQ(r.m().GetSlotBank(5, 0), 295u);
  EXPECT_EQ(r.m().GetSlotBank(5, 1), 300u);
  EXPECT_NE(r.Plain(603 + 30 * 5), 0u);  // bank 295's first sound

  // Sixteen kind-5 slots: a seventeenth bank is refused.
  for (u32 bank = 301; bank < 315; ++bank) EXPECT_EQ(r.m().RequestCharacterBank(bank), 1u);
  EXPECT_EQ(r.m().RequestCharacterBank(315), 0u);
  // A loaded bank requested again needs as many releases.
  EXPECT_EQ(r.m().RequestCharacterBank(295), 1u);
  EXPECT_EQ(r.m().ReleaseCharacterBank(295), 1u);
  EXPECT_EQ(r.m().GetSlotBank(5, 0), 295u);

  // Battle end: kinds 5-7 emptied; a stage bank loaded for two battles survives one end.
  ASSERT_EQ(r.m().RequestCharacterBank(430), 1u);
  ASSERT_EQ(r.m().LoadStageBanks(0, 0), 1u);
  EXPECT_EQ(r.m().GetSlotUse(3, 0), 2u);
  r.m().ReleaseBattleBanks();
  for (u32 kind = 5; kind <= 7; ++kind)
    for (u32 slot = 0; slot < se::kSlotsPerKind; ++slot) EXPECT_EQ(r.m().GetSlotBank(kind, slot), se::kEmptySlot);
  EXPECT_EQ(r.m().GetSlotBank(3, 0), 20u);
  EXPECT_EQ(r.m().GetSlotUse(3, 0), 1u);
  r.m().ReleaseBattleBanks();
  EXPECT_EQ(r.m().GetSlotBank(3, 0), se::kEmptySlot);
  EXPECT_EQ(r.Plain(456), 0u);  // its ids have no bank now
}

// The load queue's bank commands (kinds 20 and 21) load a character bank at
// once and give back its uses; other banks and a missing manager do nothing.
TEST(SeManagerMt, TheLoadQueuesBankCommandsLoadACharacterBankAndGiveBackItsUses) {
  ISoundBankLoads* banks = GetSeBankLoads();
  ASSERT_NE(banks, nullptr);
  banks->AddBank(295);  // no manager: nothing to load into
  S_SOUND_FILES files;
  files.banks.own[295] = talv::fixtures::LoopingBank(30);
  LoadedRig r(files);
  constexpr u32 kFirstSoundOf295 = 603 + 30 * 5;
  EXPECT_EQ(r.Plain(kFirstSoundOf295), 0u) << "not loaded yet";
  banks->AddBank(295);
  EXPECT_EQ(r.m().GetSlotBank(5, 0), 295u) << "requested and loaded at once";
  r.Frame();
  r.Frame();
  EXPECT_NE(r.Plain(kFirstSoundOf295), 0u);
  banks->AddBank(295);
  EXPECT_EQ(r.m().GetSlotUse(5, 0), 2u) << "a loaded bank is counted again";
  banks->AddBank(20);  // a stage bank: not the queue's
  banks->AddBank(449);
  for (u32 slot = 1; slot < se::kSlotsPerKind; ++slot) EXPECT_EQ(r.m().GetSlotBank(5, slot), se::kEmptySlot);
  banks->RemoveBank(295);
  EXPECT_EQ(r.m().GetSlotBank(5, 0), 295u) << "one use left";
  banks->RemoveBank(295);
  EXPECT_EQ(r.m().GetSlotBank(5, 0), se::kEmptySlot);
  banks->RemoveBank(295);  // nothing left to give back
  EXPECT_EQ(r.m().GetSlotBank(5, 0), se::kEmptySlot);
}

TEST(SeManagerMt, DirectoryEntriesOutsideTheFileAreRefused) {
  S_SOUND_FILES files;
  files.banks.overrides[2] = {0xFFFFFFF0u, 64, 0, 64};  // offset x unit far past the file
  files.banks.overrides[3] = {1, 0, 1, 64};              // an empty header
  LoadedRig r(files);
  EXPECT_EQ(r.m().LoadFixedBank(2), 0u);
  EXPECT_EQ(r.m().LoadFixedBank(3), 0u);
  EXPECT_EQ(r.m().GetSlotBank(0, 2), se::kEmptySlot);
  EXPECT_EQ(r.Plain(56), 0u);
  EXPECT_EQ(r.m().LoadFixedBank(20), 0u);  // rows 0-19 only
}

TEST(SeManagerMt, PauseMutesListedAndLaterIdsAndResumeRestoresTheirLevels) {
  LoadedRig r;
  const u32 menu = r.Plain(5);  // below 56, not listed
  ASSERT_NE(menu, 0u);
  r.Frame(2);
  const f64 alone = r.LevelOver(3);
  ASSERT_GT(alone, 0.01);
  r.m().PauseAll();
  EXPECT_NEAR(r.LevelOver(3), alone, alone * 0.01);
  ASSERT_EQ(r.m().StopSe(menu), 1u);
  r.Frame(3);

  const u32 listed = r.Plain(19);  // listed, but started after the pause: not muted
  ASSERT_NE(listed, 0u);
  r.Frame(2);
  EXPECT_NEAR(r.LevelOver(3), alone, alone * 0.01);
  r.m().ResumeAll(false);
  ASSERT_EQ(r.m().SetVolume(listed, 0.5f, true), 1u);
  r.m().PauseAll();
  EXPECT_LT(r.LevelOver(3), alone * 0.01);
  r.m().ResumeAll(true);  // kept muted
  EXPECT_LT(r.LevelOver(3), alone * 0.01);
  r.m().ResumeAll(false);
  EXPECT_NEAR(r.LevelOver(3), alone * 0.5, alone * 0.02);  // the remembered level
}

TEST(SeManagerMt, PositionedStartsChooseTheNearestPlayerWithinRange) {
  LoadedRig r;
  u32 handle = 0;
  EXPECT_EQ(r.m().Play3d(200, {2600, 0, 0, 1}, &handle), 0u);
  EXPECT_EQ(RecordsOf(r.m(), 200), 0u);
  EXPECT_EQ(r.m().Play3d(130, {2600, 0, 0, 1}, &handle), 1u);
  EXPECT_EQ(RecordsOf(r.m(), 130), 1u);
  // With the flag set a far position is used as it is.
  r.m().m_usePositionDirectly = 1;
  EXPECT_EQ(r.m().Play3d(201, {10000, 0, 0, 1}, &handle), 1u);
  r.m().m_usePositionDirectly = 0;
  // 485 needs a night period: by day it reports success and plays nothing.
  EXPECT_EQ(r.m().Play3d(485, {10, 0, 0, 1}, &handle), 1u);
  EXPECT_EQ(RecordsOf(r.m(), 485), 0u);
  r.world.period = 11;
  EXPECT_EQ(r.m().Play3d(485, {10, 0, 0, 1}, &handle), 1u);
  EXPECT_EQ(RecordsOf(r.m(), 485), 1u);

  // A split view: the sound nearest the second player plays where it would
  // lie relative to the first.
  r.world.players = 2;
  r.world.hasCharacter[1] = true;
  r.world.characters[1] = {10000, 0, 0, 1};
  g_SeListenerTransform.m[3][0] = -10000.0f;
  orgl::S_FLOAT_VECTOR4 at{};
  u32 listener = 9;
  ASSERT_TRUE(ResolveListenerPosition(200, {10100, 0, 50, 1}, &at, &listener));
  EXPECT_EQ(listener, 1u);
  EXPECT_FLOAT_EQ(at.x, 100.0f);
  EXPECT_FLOAT_EQ(at.z, 50.0f);
  ASSERT_TRUE(ResolveListenerPosition(200, {-100, 0, 0, 1}, &at, &listener));
  EXPECT_EQ(listener, 0u);
  EXPECT_FLOAT_EQ(at.x, -100.0f);
}

TEST(SeManagerMt, EmittersSwitchFadeAndReturnOnceSilent) {
  LoadedRig r;
  r.m().m_usePositionDirectly = 1;
  S_SE_EMITTER* node = AcquireEmitter({0, 0, 100, 1});
  ASSERT_NE(node, nullptr);
  EXPECT_EQ(CountActiveEmitters(), 1u);
  EXPECT_EQ(EmitterPlay3d(node, 100), 1u);
  const u32 first = node->handle;
  EXPECT_EQ(EmitterPlay3d(node, 100), 0u);  // the same id: nothing
  EXPECT_EQ(node->handle, first);
  r.Frame();
  r.Frame();
  EXPECT_EQ(EmitterPlay3d(node, 101), 1u);  // a new id: the old one fades over 30 frames
  for (u32 i = 0; i < 29; ++i) r.Frame();
  EXPECT_TRUE(r.m().IsPlaying(first));
  r.Frame();
  EXPECT_FALSE(r.m().IsPlaying(first));

  EXPECT_EQ(EmitterStop(node, 3), 1u);
  r.Frame();
  r.Frame();
  EXPECT_EQ(CountActiveEmitters(), 1u);  // still fading
  r.Frame();
  r.Frame();
  EXPECT_EQ(CountActiveEmitters(), 0u);

  for (u32 i = 0; i < kSeEmitterCount; ++i) ASSERT_NE(AcquireEmitter({0, 0, 0, 1}), nullptr);
  EXPECT_EQ(AcquireEmitter({0, 0, 0, 1}), nullptr);
  ReleaseAllEmitters();
  EXPECT_EQ(CountActiveEmitters(), 0u);
}

TEST(SeManagerMt, StartUpNamesTheMissingFile) {
  {
    S_SOUND_FILES files;
    files.withBanks = false;
    CSoundRig r(files, false);
    EXPECT_FALSE(InitSoundSystem());
    ASSERT_NE(GetSoundSystemFailure(), nullptr);
    EXPECT_NE(std::string(GetSoundSystemFailure()).find("14968"), std::string::npos);
  }
  {
    S_SOUND_FILES files;
    files.withVoices = false;
    CSoundRig r(files, false);
    EXPECT_FALSE(InitSoundSystem());
    ASSERT_NE(GetSoundSystemFailure(), nullptr);
    EXPECT_NE(std::string(GetSoundSystemFailure()).find("VOICE.BIN"), std::string::npos);
  }
}

}  // namespace
