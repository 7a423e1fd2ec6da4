// The device on the FAudio-backed engine: the game configuration starts, its
// graph mixes down to the output, and the detector hears the ducking route.
#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <vector>

#include "sound/device_testing.h"

namespace {

// The game's device (equaliser, limiter, one group) on FAudio at the pass gate.
struct FAudioDevice : orsl_testing::GatedDevice {
  FAudioDevice() : GatedDevice(kOrslDeviceMasterEq | kOrslDeviceMasterLimiter, 1) {}
};

// A mono source of a constant value, made and destroyed on the device thread.
struct DcSource {
  COrslDeviceCore* device;
  // The engine plays straight from this vector, as a submitted buffer is not copied, so it has to
  // outlive the voice; the destructor body destroys the voice before the members go.
  std::vector<f32> samples;
  plat::IAudioSourceVoice* voice = nullptr;

  DcSource(COrslDeviceCore* d, f32 value, u8 route, i32 slot) : device(d), samples(480, value) {
    plat::AudioSendDescriptor sends[3];
    const u32 count = OrslDeviceGetSends(device, sends, route);
    OrslRunOnDevice(device, [&] {
      const plat::WAVEFORMATEX format{plat::WAVE_FORMAT_IEEE_FLOAT, 1, 48000, 192000, 4, 32, 0};
      // With a slot, the list stops at the route's first send, so the route's other sends add
      // nothing to the result; with -1 the whole route is used with the default matrix.
      const plat::AudioVoiceSends list{slot >= 0 ? 1u : count, sends};
      plat::IAudioEngine* engine = OrslDeviceGetEngine(device);
      const plat::HRESULT created =
          engine->CreateSourceVoice(&voice, &format, plat::AUDIO_VOICE_NOSRC, 1.0f, nullptr, &list);
      engine->Release();
      ASSERT_EQ(created, plat::S_OK);
      if (slot >= 0) {
        f32 matrix[8] = {};
        // One source channel into eight: entry slot is the gain into submix channel slot.
        matrix[slot] = 1.0f;
        ASSERT_EQ(voice->SetOutputMatrix(sends[0].pOutputVoice, 1, 8, matrix), plat::S_OK);
      }
      plat::AudioBuffer buffer{};
      buffer.AudioBytes = static_cast<u32>(samples.size() * sizeof(f32));
      buffer.pAudioData = reinterpret_cast<const u8*>(samples.data());
      buffer.LoopCount = plat::AUDIO_LOOP_INFINITE;
      ASSERT_EQ(voice->SubmitSourceBuffer(&buffer), plat::S_OK);
      ASSERT_EQ(voice->Start(), plat::S_OK);
    });
  }
  ~DcSource() {
    OrslRunOnDevice(device, [&] {
      // The voice is still null when its creation failed.
      if (voice) voice->DestroyVoice();
    });
  }
};

TEST(OrslDeviceFAudio, GameConfigurationMixesDown) {
  FAudioDevice d;
  ASSERT_NE(d.engine, nullptr);
  plat::AudioDeviceDetails details{};
  ASSERT_EQ(OrslDeviceGetOutputDetails(d.device, &details), plat::S_OK);
  ASSERT_EQ(details.OutputFormat.Format.nChannels, 2);
  {
    DcSource side(d.device, 0.5f, kOrslRouteMain, 4);  // side left of the master submix
    d.Run(4);
    const std::vector<f32> out = d.Run(1);
    ASSERT_EQ(out.size(), 2u * plat::AUDIO_QUANTUM_FRAMES);
    // Samples are interleaved left, right. The stereo down-mix takes channel 4 into the left
    // output at 0.707, so 0.5 * 0.707 = 0.3535, and into the right output not at all.
    for (size_t f = 0; f < out.size(); f += 2) {
      ASSERT_NEAR(out[f], 0.3535f, 1e-4f) << f;
      ASSERT_NEAR(out[f + 1], 0.0f, 1e-4f) << f;
    }
  }
  EXPECT_GT(OrslDeviceGetPassCount(d.device), 0u);
  EXPECT_EQ(OrslDeviceUpdate(d.device, kOrslUpdateAll), kOrslOk);
}

TEST(OrslDeviceFAudio, TheDuckingRouteReachesTheDetector) {
  FAudioDevice d;
  ASSERT_NE(d.engine, nullptr);
  auto detectorIdle = [&] {
    // The sign bit is the idle mark: the word starts as -0.0f, which compares equal to 0.0f, so a
    // plain comparison could not tell them apart. The load is atomic because the effect writes the
    // word on the mixer thread.
    return std::signbit(std::atomic_ref<f32>(d.device->m_detectorWord).load(std::memory_order_relaxed));
  };
  const SOrslDetectorSettings settings{-20.0f, 0.0f, {0, 0}};
  ASSERT_EQ(OrslDeviceSetLevelDetector(d.device, &settings), kOrslOk);
  d.Run(2);
  EXPECT_TRUE(detectorIdle());
  {
    DcSource loud(d.device, 0.5f, kOrslRouteDucking, -1);
    d.Run(2);
    EXPECT_FALSE(detectorIdle());
  }
  // The source was destroyed at the closing brace, so silence alone has to bring the idle mark
  // back.
  d.Run(2);
  EXPECT_TRUE(detectorIdle());
}

}  // namespace
