#pragma once
// Test helpers: a device started on the recording fake engine, in its own
// 16-byte aligned block, or on the FAudio-backed engine with its mixer at the
// pass gate.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "platform/audio_fake.h"
#include "sound/device_core.h"

namespace orsl_testing {

// The configuration start-up uses: equaliser and limiter, output device 0,
// two channels, one output group.
inline SOrslDeviceConfig GameConfig(u8 groups = 1, u32 flags = kOrslDeviceMasterEq | kOrslDeviceMasterLimiter) {
  SOrslDeviceConfig c{};
  c.flags = flags;
  c.channels = 2;
  c.groups = groups;
  return c;
}

// A 48 kHz 16-bit PCM format; with a channel mask, the extensible form.
inline plat::WAVEFORMATEXTENSIBLE Pcm16(u32 channels, u32 mask = 0) {
  plat::WAVEFORMATEXTENSIBLE f{};
  const auto align = static_cast<plat::WORD>(2 * channels);
  f.Format = {plat::WAVE_FORMAT_PCM, static_cast<plat::WORD>(channels), 48000, 48000u * align, align, 16, 0};
  if (mask) {
    f.Format.wFormatTag = plat::WAVE_FORMAT_EXTENSIBLE;
    f.Format.cbSize = 22;
    f.Samples.wValidBitsPerSample = 16;
    f.dwChannelMask = mask;
    f.SubFormat = plat::SUBTYPE_PCM;
  }
  return f;
}

// A caller's block for a device (freed with the rig).
struct Block {
  void* memory = nullptr;
  explicit Block(u32 size) : memory(std::aligned_alloc(16, (size + 15) & ~15u)) {}
  ~Block() { std::free(memory); }
  Block(const Block&) = delete;
  Block& operator=(const Block&) = delete;
};

// The fake engine installed as the engine class while the rig lives.
struct FakeEngineRig {
  plat::test::FakeAudioEngine* engine = plat::test::FakeAudioEngine::Create();
  FakeEngineRig() { plat::test::UseFakeAudioEngine(engine); }
  ~FakeEngineRig() {
    plat::test::UseFakeAudioEngine(nullptr);
    engine->Release();
  }
};

// A started device on the fake engine; the log starts empty after the start.
struct FakeDevice : FakeEngineRig {
  SOrslDeviceConfig config;
  Block block;
  COrslDeviceCore* device = nullptr;
  i32 created;

  explicit FakeDevice(const SOrslDeviceConfig& c = GameConfig(),
                      const std::vector<plat::AudioDeviceDetails>& devices = {})
      : config(c), block(OrslDeviceGetMemorySize(&c)) {
    if (!devices.empty()) engine->SetDevices(devices);
    created = OrslDeviceCreate(&device, &config, block.memory, OrslDeviceGetMemorySize(&config));
    engine->TakeLog();
  }
  ~FakeDevice() {
    if (device) {
      EXPECT_EQ(OrslDeviceDestroy(device), block.memory);
    }
  }
  // The fake voice of an engine voice of the device.
  plat::test::FakeAudioVoiceState* Voice(plat::IAudioVoice* voice) { return engine->Find(voice); }
  std::vector<std::string> Log() { return engine->TakeLog(); }
};

// The device on FAudio with the mixer at the gate and the output captured.
// By default without equaliser and limiter, so the capture holds the streams'
// samples as they are (two channels, no output group: one reverb less to mix).
struct GatedDevice {
  SOrslDeviceConfig config;
  Block block;
  COrslDeviceCore* device = nullptr;
  plat::IAudioEngine* engine = nullptr;

  explicit GatedDevice(u32 flags = 0, u8 groups = 0)
      : config(GameConfig(groups, flags)), block(OrslDeviceGetMemorySize(&config)) {
    EXPECT_EQ(OrslDeviceCreate(&device, &config, block.memory, OrslDeviceGetMemorySize(&config)), kOrslOk);
    engine = OrslDeviceGetEngine(device);
    if (!engine) return;
    plat::test::CloseAudioGate(engine);
    plat::test::StartAudioCapture(engine);
  }
  ~GatedDevice() {
    if (engine) {
      plat::test::OpenAudioGate(engine);
      engine->Release();
    }
    if (device) OrslDeviceDestroy(device);
  }
  // Runs passes back to back and returns what they mixed (interleaved
  // stereo). Each call waits for the mixer's next turn: about 10 ms.
  std::vector<f32> Run(u32 passes) {
    EXPECT_TRUE(plat::test::RunAudioPasses(engine, passes));
    return plat::test::TakeAudioCapture(engine);
  }
};

// The game's device (equaliser, limiter, one group) on FAudio at the pass gate.
struct FAudioDevice : GatedDevice {
  FAudioDevice() : GatedDevice(kOrslDeviceMasterEq | kOrslDeviceMasterLimiter, 1) {}
};

}  // namespace orsl_testing
