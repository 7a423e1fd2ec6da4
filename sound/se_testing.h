#pragma once
// Test helpers: an effect manager on a device on the recording fake engine,
// banks written with the fixture writer, and access to the core's instances.
#include <deque>
#include <vector>

#include "sound/device_testing.h"
#include "sound/se_manager.h"
#include "tools/fixtures/wave_bank.h"

namespace orsl_testing {

using orsl::impl::se::CSeInstance;
using orsl::impl::se::CSeVoice;
using orsl::impl::se::ESeVoiceState;
using plat::test::FakeAudioVoiceState;
using talv::fixtures::WaveBank;
using talv::fixtures::WaveBankSound;
using talv::fixtures::WaveBankTrack;

constexpr f32 kHalf = 0.70710677f;

inline SSeConfig SeConfig(u32 voices = 16, u32 plain = 8, u32 positioned = 8) {
  return SSeConfig{0, 2, 4, voices, plain, positioned};
}

// A mono PCM16 track at 48 kHz: `ms` milliseconds of a constant value.
inline WaveBankTrack PcmTrack(u32 ms = 100, i16 value = 8192) {
  WaveBankTrack t;
  t.samples = talv::fixtures::ConstantSamples(value, 48 * ms);
  return t;
}

inline WaveBankSound Sound(std::vector<WaveBankTrack> tracks, u16 flags = 0) {
  WaveBankSound s;
  s.flags = flags;
  s.tracks = std::move(tracks);
  return s;
}

// A written bank kept alive with its view.
struct WrittenBank {
  talv::fixtures::WaveBankBlocks blocks;
  SOrslWaveBank View() const {
    return {blocks.header.data(), blocks.data.data(), static_cast<u32>(blocks.header.size()),
            static_cast<u32>(blocks.data.size())};
  }
};

inline SSePlayParam Plain(u8 sound, u8 group = 0, u8 bank = 0) {
  SSePlayParam p{};
  p.common = {group, bank, sound, 60, 1.0f, 0.0f, 0.0f, 0, 1, 0, 0, {0, 0}, 0};
  return p;
}

inline SSePlayParam3d Positioned(u8 sound, f32 x, f32 y, f32 z) {
  SSePlayParam3d p{};
  p.common = Plain(sound).common;
  p.placement = {{x, y, z, 0.0f}, {0, 0, 0, 0}, 1.0f, 1000.0f};
  return p;
}

// An effect manager on the fake device.
struct FakeSe : FakeDevice {
  SSeConfig seConfig;
  Block seBlock;
  COrslSeManager* se = nullptr;
  i32 seCreated;
  std::deque<WrittenBank> banks;

  explicit FakeSe(const SSeConfig& c = SeConfig()) : seConfig(c), seBlock(OrslSeGetMemorySize(&c)) {
    seCreated = OrslSeCreate(&se, device, &seConfig, seBlock.memory, OrslSeGetMemorySize(&seConfig));
    Log();
  }
  ~FakeSe() {
    if (se) {
      EXPECT_EQ(OrslSeDestroy(se), seBlock.memory);
    }
  }

  i32 Register(const WaveBank& bank, u8 group = 0, u8 place = 0) {
    banks.push_back({talv::fixtures::WriteWaveBank(bank)});
    const SOrslWaveBank view = banks.back().View();
    return OrslSeRegisterBank(se, group, place, &view);
  }
  // One frame's update, then n engine passes (10 ms each).
  void Update(u32 passes = 0) {
    ASSERT_EQ(OrslDeviceUpdate(device, kOrslUpdateAll), kOrslOk);
    Passes(passes);
  }
  void Passes(u32 n) {
    for (u32 i = 0; i < n; ++i) engine->RunPass();
  }
  u32 State(u32 handle) {
    u32 state = 99;
    EXPECT_EQ(OrslSeGetVoiceState(se, handle, &state), kOrslOk);
    return state;
  }
  std::vector<orsl::impl::se::CSeInstance*> Instances() {
    std::vector<orsl::impl::se::CSeInstance*> out;
    se->m_core.ForEachActive(
        [&](const orsl::impl::se::CSeInstance& i) { out.push_back(const_cast<orsl::impl::se::CSeInstance*>(&i)); });
    return out;
  }
  std::vector<orsl::impl::se::CSeVoice*> Voices(orsl::impl::se::CSeInstance* instance) {
    std::vector<orsl::impl::se::CSeVoice*> out;
    for (orsl::impl::se::CSeVoice* v = instance->voices; v; v = v->chain) out.push_back(v);
    return out;
  }
  // The fake engine voice of a track voice (null without one).
  plat::test::FakeAudioVoiceState* Fake(const orsl::impl::se::CSeVoice* voice) {
    return voice->source.Voice() ? engine->Find(voice->source.Voice()) : nullptr;
  }
};

}  // namespace orsl_testing
