// The effects inside FAudio voices, measured through the captured mix.
#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <complex>
#include <new>
#include <thread>
#include <vector>

#include "platform/audio.h"
#include "sound/fx_dynamics.h"
#include "sound/fx_filter.h"
#include "sound/fx_testing.h"

namespace {

using plat::AudioBuffer;
using plat::S_OK;

using orsl_testing::kFrames;
constexpr f64 kToneHz = 1000.0;  // 48 samples a cycle: a 4800-frame loop holds 100 cycles

// |H| of a section at a frequency (Hz at 48 kHz).
f64 DesignedGain(const SOrslBiquadCoef& k, f64 hz) {
  // One sample of delay at the given frequency; at 1000 Hz this is a turn of 360 / 48 = 7.5
  // degrees.
  const std::complex<f64> z1 = std::polar(1.0, -2.0 * 3.14159265358979323846 * hz / 48000.0);
  const std::complex<f64> z2 = z1 * z1;
  const f64 b0 = k.b0, b1 = k.b1, b2 = k.b2, a1 = k.a1, a2 = k.a2;
  // The feedback terms are subtracted because the coefficients are stored with the sign that adds
  // past outputs: y = b0 x + b1 x1 + b2 x2 + a1 y1 + a2 y2.
  return std::abs((b0 + b1 * z1 + b2 * z2) / (1.0 - a1 * z1 - a2 * z2));
}

// Engine, stereo master, a mono submix carrying the effect and a mono source
// voice playing a looping tone into it; the mix comes back through the capture.
struct Rig {
  plat::IAudioEngine* engine = nullptr;
  plat::IAudioMasteringVoice* master = nullptr;
  plat::IAudioSubmixVoice* submix = nullptr;
  plat::IAudioSourceVoice* source = nullptr;
  // A member, because the source voice keeps reading these samples for as long as it loops.
  std::vector<f32> tone = orsl_testing::Sine(0.25, kToneHz, 4800, 1);

  explicit Rig(plat::IAudioProcessor* effect) {
    EXPECT_EQ(plat::AudioCreate(&engine), S_OK);
    EXPECT_EQ(engine->CreateMasteringVoice(&master, 2, 48000), S_OK);
    // Closed before any voice starts: the exact size check in Rms holds only if no pass runs
    // besides the requested ones.
    plat::test::CloseAudioGate(engine);
    plat::AudioEffectDescriptor d{effect, 1, 1};
    plat::AudioEffectChain chain{1, &d};
    EXPECT_EQ(engine->CreateSubmixVoice(&submix, 1, 48000, 0, 0, nullptr, &chain), S_OK);
    // The mono submix feeds the left output alone, which is why Rms reads every second sample from
    // index 0.
    const f32 left[2] = {1.0f, 0.0f};
    EXPECT_EQ(submix->SetOutputMatrix(master, 1, 2, left), S_OK);
    const plat::WAVEFORMATEX format = orsl_testing::FloatFormat(1);
    plat::AudioSendDescriptor send{0, submix};
    plat::AudioVoiceSends sends{1, &send};
    EXPECT_EQ(engine->CreateSourceVoice(&source, &format, plat::AUDIO_VOICE_NOSRC, 1.0f, nullptr, &sends), S_OK);
    AudioBuffer buffer{};
    buffer.AudioBytes = static_cast<u32>(tone.size() * sizeof(f32));
    buffer.pAudioData = reinterpret_cast<const u8*>(tone.data());
    buffer.LoopCount = plat::AUDIO_LOOP_INFINITE;
    EXPECT_EQ(source->SubmitSourceBuffer(&buffer), S_OK);
    EXPECT_EQ(source->Start(), S_OK);
  }
  // Voices go in the order of the signal, source first, because a voice that others still send to
  // cannot be destroyed.
  ~Rig() {
    plat::test::OpenAudioGate(engine);
    source->DestroyVoice();
    submix->DestroyVoice();
    master->DestroyVoice();
    engine->Release();
  }
  // RMS of the left channel over `passes` passes, after `settle` passes.
  f64 Rms(u32 settle, u32 passes) {
    // The settling passes let the filter's starting transient die away before the capture begins.
    EXPECT_TRUE(plat::test::RunAudioPasses(engine, settle));
    plat::test::StartAudioCapture(engine);
    EXPECT_TRUE(plat::test::RunAudioPasses(engine, passes));
    const std::vector<f32> out = plat::test::TakeAudioCapture(engine);
    EXPECT_EQ(out.size(), 2u * kFrames * passes);
    f64 sum = 0.0;
    for (size_t i = 0; i < out.size(); i += 2) sum += static_cast<f64>(out[i]) * out[i];
    return std::sqrt(sum / (out.size() / 2));
  }
};

TEST(OrslFXFilterMt, ToneThroughTheFilterInAnFAudioSubmixHasTheDesignedGain) {
  struct Case {
    const char* what;
    SOrslFilterParams params;
  };
  const Case cases[] = {
      {"low-pass 400 Hz", {1, 400.0f, 0.7071f, 1.0f}},
      {"peaking +6 dB at the tone", {8, 1000.0f, 2.0f, 2.0f}},
      {"high shelf", {15, 3000.0f, 1.0f, 0.25f}},
      {"notch beside the tone", {5, 1300.0f, 4.0f, 1.0f}},
  };
  for (const Case& c : cases) {
    // The effect is built in stack storage, so this works only as long as its final Release does
    // not hand the memory to the heap.
    alignas(COrslFXBiquadFilter) unsigned char memory[sizeof(COrslFXBiquadFilter)];
    auto* filter = new (memory) COrslFXBiquadFilter(kOrslFeatureSse2);
    SOrslBiquadCoef coef;
    ASSERT_TRUE(OrslDesignBiquad(&coef, &c.params)) << c.what;
    {
      // The rig has a scope of its own so that its voices are gone before the reference count is
      // checked.
      Rig rig(filter);
      ASSERT_EQ(rig.submix->SetEffectParameters(0, &coef, sizeof(coef)), S_OK);
      const f64 measured = rig.Rms(20, 50);
      // A sine of peak 0.25 has an RMS of about 0.177; the +6 dB case should therefore measure
      // about 0.353. The tolerance of 0.1 dB is about 1.2 percent.
      const f64 expected = 0.25 / std::sqrt(2.0) * DesignedGain(coef, kToneHz);
      EXPECT_NEAR(20.0 * std::log10(measured / expected), 0.0, 0.1) << c.what;
    }
    EXPECT_EQ(filter->Release(), 0u);  // the voice let go of its references
  }
}

TEST(OrslFXFilterMt, MeterInAVoiceIsReadWhileTheMixerRuns) {
  alignas(COrslFXLevelMeter) unsigned char memory[sizeof(COrslFXLevelMeter)];
  auto* meter = new (memory) COrslFXLevelMeter(kOrslFeatureSse2);
  {
    Rig rig(meter);
    std::atomic<bool> stop{false};
    std::thread reader([&] {
      while (!stop) {
        COrslFXLevelMeter::SResult r;
        ASSERT_EQ(rig.submix->GetEffectParameters(0, &r, sizeof(r)), S_OK);
        // The tone peaks at 0.25, so a larger value would mean a damaged read. A failed assertion
        // here ends only the reader thread's function.
        ASSERT_LE(r.peak[0], 0.2501f);
      }
    });
    // Forty passes are more than the 30 of the RMS window, so by the end it holds nothing but the
    // tone.
    EXPECT_TRUE(plat::test::RunAudioPasses(rig.engine, 40));
    stop = true;
    // The reader uses the rig's submix and has to finish before the rig is destroyed.
    reader.join();
    COrslFXLevelMeter::SResult r;
    ASSERT_EQ(rig.submix->GetEffectParameters(0, &r, sizeof(r)), S_OK);
    EXPECT_NEAR(r.rms[0], 0.25 / std::sqrt(2.0), 1e-3);
    EXPECT_NEAR(r.peak[0], 0.25f, 1e-3f);
    EXPECT_EQ(r.channels, 1.0f);
  }
  meter->Release();
}

}  // namespace
