#pragma once
// The sound benchmarks' caller memory and the game's sound device.
#include <cstdlib>

#include "platform/audio.h"
#include "sound/device.h"

namespace talv::bench {

// A 16-byte aligned block of caller memory for an object of the library.
struct Block {
  void* memory;
  explicit Block(u32 size) : memory(std::aligned_alloc(16, (size + 15) & ~15u)) {}
  ~Block() { std::free(memory); }
  Block(const Block&) = delete;
  Block& operator=(const Block&) = delete;
};

// The device start-up creates (equaliser and limiter, stereo, one output
// group), on FAudio with its mixer running; engine is null when it failed.
struct GameDevice {
  SOrslDeviceConfig config{kOrslDeviceMasterEq | kOrslDeviceMasterLimiter, 0, 2, {}, 1};
  Block block{OrslDeviceGetMemorySize(&config)};
  COrslDeviceCore* device = nullptr;
  plat::IAudioEngine* engine = nullptr;
  GameDevice() {
    if (OrslDeviceCreate(&device, &config, block.memory, OrslDeviceGetMemorySize(&config)) == kOrslOk)
      engine = OrslDeviceGetEngine(device);
  }
  ~GameDevice() {
    if (engine) {
      plat::test::OpenAudioGate(engine);  // a bench may have left the mixer at the gate
      engine->Release();
    }
    if (device) OrslDeviceDestroy(device);
  }
};

}  // namespace talv::bench
