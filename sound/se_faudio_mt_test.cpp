// Effect sounds on the FAudio-backed engine with the mixer held at the gate
// and its output captured: banks from the writer play at the pass their
// update starts them, with the gains the matrices promise; removing a bank
// needs no pass of the mixer (how long it takes is a figure of
// bench/se_bank.cpp).
#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "sound/se_testing.h"
#include "tools/testing/wait.h"

namespace {

using namespace orsl_testing;

constexpr f32 kQuiet = 1e-4f;  // the reverbs' keep-alive signal is far below this

// An effect manager on the FAudio-backed device.
struct FAudioSe : FAudioDevice {
  SSeConfig seConfig = SeConfig();
  Block seBlock{OrslSeGetMemorySize(&seConfig)};
  COrslSeManager* se = nullptr;

  FAudioSe() {
    if (engine) {
      EXPECT_EQ(OrslSeCreate(&se, device, &seConfig, seBlock.memory, OrslSeGetMemorySize(&seConfig)), kOrslOk);
    }
  }
  ~FAudioSe() {
    if (se) OrslSeDestroy(se);
  }
  void Update() { ASSERT_EQ(OrslDeviceUpdate(device, kOrslUpdateAll), kOrslOk); }
  u32 Play(u8 sound) {
    u32 handle = 0;
    const SSePlayParam play = Plain(sound);
    EXPECT_EQ(OrslSePlay(se, 0, &play, &handle), kOrslOk);
    return handle;
  }
};

// Every frame of the last pass captured has left and right at these values.
// (A pass the mixer was in when the gate closed may precede the first one
// asked for.)
void ExpectPass(const std::vector<f32>& out, f32 left, f32 right, f32 tolerance, const char* what) {
  constexpr size_t kPass = 2u * plat::AUDIO_QUANTUM_FRAMES;
  ASSERT_TRUE(!out.empty() && out.size() % kPass == 0) << what << ": " << out.size();
  for (size_t f = out.size() - kPass; f < out.size(); f += 2) {
    ASSERT_NEAR(out[f], left, tolerance) << what << " frame " << f / 2;
    ASSERT_NEAR(out[f + 1], right, tolerance) << what << " frame " << f / 2;
  }
}

WaveBankTrack Front(i16 value, u32 codec = kOrslCodecPcm16) {
  WaveBankTrack t = PcmTrack(500, value);
  t.codec = codec;
  t.flags = kOrslTrackLoop;
  t.panFrontBack = -1.0f;
  return t;
}

TEST(OrslSeFAudio, WrittenBanksPlayAtTheirPassWithEqualPowerGains) {
  FAudioSe d;
  ASSERT_NE(d.se, nullptr);
  WaveBankTrack delayed = Front(16384);
  delayed.delayMs = 20;
  const WrittenBank bank{talv::fixtures::WriteWaveBank({0,
                                                        1.0f,
                                                        0,
                                                        {Sound({Front(16384)}), Sound({Front(16384, 2), Front(8192)}),
                                                         Sound({Front(16384, kOrslCodecAdpcm)}), Sound({delayed})}})};
  const SOrslWaveBank view = bank.View();
  ASSERT_EQ(OrslSeRegisterBank(d.se, 0, 0, &view), kOrslOk);
  ExpectPass(d.Run(1), 0.0f, 0.0f, kQuiet, "before");

  struct Case {
    const char* name;
    u8 sound;
    u32 silentUpdates;  // updates (one pass each) before it sounds
    f32 level;
    f32 tolerance;
  };
  const Case cases[] = {
      {"PCM", 0, 0, 0.5f * kHalf, 1e-4f},
      {"codec 2 beside PCM", 1, 0, 0.25f * kHalf, 1e-4f},
      {"MS-ADPCM", 2, 0, 0.5f * kHalf, 1e-3f},
      {"20 ms delay", 3, 2, 0.5f * kHalf, 1e-4f},
  };
  for (const Case& c : cases) {
    const u32 handle = d.Play(c.sound);
    ExpectPass(d.Run(1), 0.0f, 0.0f, kQuiet, c.name);  // the start waits for the update
    for (u32 u = 0; u < c.silentUpdates; ++u) {
      d.Update();
      ExpectPass(d.Run(1), 0.0f, 0.0f, kQuiet, c.name);
    }
    d.Update();
    ExpectPass(d.Run(1), c.level, c.level, c.tolerance, c.name);
    ExpectPass(d.Run(1), c.level, c.level, c.tolerance, c.name);
    ASSERT_EQ(OrslSeStopVoice(d.se, handle, kSeStopNow, 0), kOrslOk);
    d.Update();
    ExpectPass(d.Run(1), 0.0f, 0.0f, kQuiet, c.name);
    OrslSeReleaseHandle(d.se, handle);
  }
}

TEST(OrslSeFAudio, RemovingABankReturnsWhileTheMixerStandsStill) {
  FAudioSe d;
  ASSERT_NE(d.se, nullptr);
  auto bank = std::make_unique<WrittenBank>(
      WrittenBank{talv::fixtures::WriteWaveBank({0, 1.0f, 0, {Sound({Front(16384), Front(8192)})}})});
  const SOrslWaveBank view = bank->View();
  ASSERT_EQ(OrslSeRegisterBank(d.se, 0, 0, &view), kOrslOk);
  const u32 playing = d.Play(0), paused = d.Play(0);
  d.Update();
  ASSERT_EQ(OrslSePauseVoice(d.se, paused), kOrslOk);
  d.Update();
  ExpectPass(d.Run(1), 0.75f * kHalf, 0.75f * kHalf, 1e-4f, "playing");
  // No pass runs while the bank goes, and the removal must not wait for one:
  // a wait for a pass would block on the pass lock held here.
  const u32 passes = OrslDeviceGetPassCount(d.device);
  i32 removed = -1;
  {
    plat::CriticalSectionLock passWaits(&d.device->m_callback.lock);
    talv::testing::CallWithHangGuard("a bank removal beside a still mixer",
                                     [&] { removed = OrslSeUnregisterBank(d.se, 0, 0); });
  }
  ASSERT_EQ(removed, kOrslOk);
  EXPECT_EQ(OrslDeviceGetPassCount(d.device), passes);
  EXPECT_EQ(d.se->m_core.ActiveCount(), 0u);
  bank.reset();  // the caller frees the blocks
  for (int pass = 0; pass < 2; ++pass) ExpectPass(d.Run(1), 0.0f, 0.0f, kQuiet, "after");
  u32 state = 99;
  EXPECT_EQ(OrslSeGetVoiceState(d.se, playing, &state), kOrslOk);
  EXPECT_EQ(state, kSeVoiceEnded);
  EXPECT_EQ(OrslSeGetVoiceState(d.se, paused, &state), kOrslOk);
  EXPECT_EQ(state, kSeVoiceEnded);
}

// Callers on several threads while the device updates and the mixer runs:
// the locks keep one order and nothing races (under the thread sanitizer).
TEST(OrslSeFAudio, CallsFromSeveralThreadsWhileTheDeviceUpdates) {
  FAudioSe d;
  ASSERT_NE(d.se, nullptr);
  plat::test::OpenAudioGate(d.engine);
  WaveBankTrack shortTrack = PcmTrack(30);
  const WrittenBank bank{talv::fixtures::WriteWaveBank({0, 1.0f, 0, {Sound({Front(4000)}), Sound({shortTrack})}})};
  const SOrslWaveBank view = bank.View();
  ASSERT_EQ(OrslSeRegisterBank(d.se, 0, 0, &view), kOrslOk);
  std::atomic<bool> done{false};
  std::thread updater([&] {
    while (!done) OrslDeviceUpdate(d.device, kOrslUpdateAll);
  });
  auto player = [&](u32 seed) {
    for (u32 i = 0; i < 100; ++i) {
      u32 handle = 0;
      if ((i + seed) % 2) {
        const SSePlayParam play = Plain(static_cast<u8>(i % 2), 0, static_cast<u8>(i % 3 == 0));
        OrslSePlay(d.se, 0, &play, &handle);
        OrslSeSetPan(d.se, handle, 0.5f);
      } else {
        const SSePlayParam3d play = Positioned(static_cast<u8>(i % 2), 1.0f, 0.0f, -2.0f);
        OrslSePlay3d(d.se, 0, &play, &handle);
        OrslSeSetPosition(d.se, handle, static_cast<f32>(i), 0.0f, 0.0f);
      }
      OrslSeSetVolume(d.se, handle, 0.5f);
      OrslSePauseVoice(d.se, handle);
      OrslSeResumeVoice(d.se, handle);
      u32 state = 0;
      OrslSeGetVoiceState(d.se, handle, &state);
      OrslSeStopVoice(d.se, handle, i % 4, 20);
      OrslSeReleaseHandle(d.se, handle);
    }
  };
  std::thread players[2] = {std::thread(player, 0), std::thread(player, 1)};
  std::thread banks([&] {
    for (u32 i = 0; i < 20; ++i) {
      OrslSeRegisterBank(d.se, 0, 1, &view);
      OrslSeSetMasterVolume(d.se, i % 2 ? 1.0f : 0.5f, 50);
      OrslSeUnregisterBank(d.se, 0, 1);
    }
  });
  for (std::thread& t : players) t.join();
  banks.join();
  done = true;
  updater.join();
  OrslSeStopAll(d.se, kSeStopNow, 0);
  d.Update();
  d.Update();
  EXPECT_EQ(d.se->m_core.ActiveCount(), 0u);
  EXPECT_EQ(d.se->m_active.count, 0u);
}

}  // namespace
