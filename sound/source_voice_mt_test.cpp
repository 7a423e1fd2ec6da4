// The track voice wrapper on the recording fake engine (its device runs a
// worker thread): creation, speaker or pan, the low-pass filter and the
// engine calls it leaves out.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "sound/device_testing.h"
#include "sound/source_voice.h"

namespace {

using orsl_testing::FakeDevice;
using orsl_testing::Pcm16;

constexpr f32 kHalf = kOrslHalfPower;

struct SourceRig : FakeDevice {
  COrslSourceVoice voice;
  ~SourceRig() {
    OrslRunOnDevice(device, [&] { voice.Destroy(); });
  }
  template <typename F>
  plat::HRESULT Run(F&& f) {
    plat::HRESULT hr = plat::E_FAIL;
    OrslRunOnDevice(device, [&] { hr = f(); });
    return hr;
  }
  plat::HRESULT Prepare(u32 channels, u32 mask, u8 route = kOrslRouteMain) {
    const plat::WAVEFORMATEXTENSIBLE f = Pcm16(channels, mask);
    return Run([&] {
      return voice.Prepare(device, &f.Format, 0, 0.4f, route, plat::AUDIO_VOICE_USEFILTER, 4.0f, nullptr, 0);
    });
  }
  std::vector<f32> Row(u32 target) { return engine->Find(voice.Voice())->matrices.at(target); }
};

TEST(OrslSourceVoice, OnlyMonoVoicesAreMade) {
  SourceRig d;
  EXPECT_EQ(d.Prepare(2, 0), plat::E_FAIL);
  EXPECT_EQ(d.voice.Voice(), nullptr);
  EXPECT_EQ(d.Run([&] { return d.voice.Prepare(d.device, nullptr, 0, 0, 0, 0, 4.0f, nullptr, 0); }),
            plat::E_INVALIDARG);
  d.Log();
  ASSERT_EQ(d.Prepare(1, 0, kOrslRouteDucking), plat::S_OK);
  const plat::test::FakeAudioVoiceState* v = d.engine->Find(d.voice.Voice());
  ASSERT_NE(v, nullptr);
  EXPECT_EQ(v->flags, 0u);  // the filter flag is taken off
  EXPECT_EQ(v->effects.size(), 1u);
  ASSERT_EQ(v->sends.size(), 3u);  // master submix, reverb A, detector
  EXPECT_THAT(d.Row(2),
              testing::Pointwise(testing::FloatNear(1e-6f), {kHalf, kHalf, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f}));
  EXPECT_THAT(d.Row(5), testing::ElementsAre(0.0f, 0.0f));  // send level 0
  EXPECT_THAT(d.Row(4), testing::ElementsAre(1.0f));
  // A second voice replaces the first.
  ASSERT_EQ(d.Prepare(1, 0x200), plat::S_OK);
  EXPECT_EQ(d.engine->VoiceCount(), 8u);
  EXPECT_EQ(d.voice.SpeakerMask(), 0x200u);
}

TEST(OrslSourceVoice, SpeakerVoicesTakeNoPan) {
  SourceRig d;
  ASSERT_EQ(d.Prepare(1, 0x4), plat::S_OK);  // centre
  EXPECT_THAT(d.Row(2), testing::ElementsAre(0, 0, 1, 0, 0, 0, 0, 0));
  EXPECT_EQ(d.Run([&] { return d.voice.SetPan3D(1.0f, 0.0f, 0.0f, 0); }), plat::S_FALSE);
  EXPECT_EQ(d.Run([&] { return d.voice.SetPan(1.0f, 0); }), plat::S_FALSE);
  EXPECT_EQ(d.Run([&] { return d.voice.SetSendLevel(0.5f, 0); }), plat::S_OK);
  EXPECT_THAT(d.Row(5), testing::Pointwise(testing::FloatNear(1e-6f), {0.5f * kHalf, 0.5f * kHalf}));
  ASSERT_EQ(d.Prepare(1, 0x8), plat::S_OK);  // LFE at its level
  EXPECT_THAT(d.Row(2), testing::ElementsAre(0, 0, 0, 0.4f, 0, 0, 0, 0));
}

TEST(OrslSourceVoice, LowPassAndRepeatedValues) {
  SourceRig d;
  ASSERT_EQ(d.Prepare(1, 0), plat::S_OK);
  d.Log();
  auto calls = [&](auto f) {
    d.Run([&] {
      f();
      return plat::S_OK;
    });
    return d.Log().size();
  };
  EXPECT_EQ(calls([&] { d.voice.SetLowPass(24000, 0); }), 0u);  // the same as off
  EXPECT_EQ(calls([&] { d.voice.SetLowPass(8000, 0); }), 1u);
  EXPECT_EQ(d.voice.LowPass(), 8000u);
  EXPECT_EQ(calls([&] { d.voice.SetLowPass(8000, 0); }), 0u);
  EXPECT_EQ(calls([&] { d.voice.SetLowPass(24000, 0); }), 1u);
  EXPECT_EQ(d.voice.LowPass(), 0u);
  EXPECT_EQ(calls([&] { d.voice.SetLowPass(30000, 0); }), 0u);  // no design above half the rate
  EXPECT_EQ(d.voice.LowPass(), 0u);
  EXPECT_EQ(calls([&] {
              d.voice.SetVolume(0.5f, 0);
              d.voice.SetVolume(0.5f, 0);
              d.voice.SetFrequencyRatio(1.5f, 0);
              d.voice.SetFrequencyRatio(1.5f, 0);
              d.voice.SetPan3D(0.5f, -1.0f, 0.0f, 0);
              d.voice.SetPan3D(0.5f, -1.0f, 0.0f, 0);
            }),
            3u);                                                       // the second send's row stays at 0
  EXPECT_EQ(calls([&] { d.voice.SetVolume(std::nanf(""), 0); }), 1u);  // refused by the engine
  EXPECT_FLOAT_EQ(d.engine->Find(d.voice.Voice())->volume, 0.5f);
}

}  // namespace
