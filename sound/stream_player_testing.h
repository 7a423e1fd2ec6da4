#pragma once
// Test helpers for the streaming voice and the stream players: a device on
// the FAudio-backed engine with its mixer held at the pass gate and its
// output captured, a stream player on it, PCM fixtures, and bounded waits for
// the player and voice threads.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "sound/device_testing.h"
#include "sound/stream_player.h"
#include "tools/fixtures/sound_streams.h"
#include "tools/testing/wait.h"

namespace orsl_testing {

using talv::testing::WaitUntil;

// A stream player on a gated device, with a 512 KB stream buffer.
struct PlayerRig : GatedDevice {
  std::vector<u8> streamBuffer = std::vector<u8>(512 * 1024);
  SOrslStreamConfig playerConfig{0, static_cast<u32>(streamBuffer.size()), streamBuffer.data(), 1};
  Block playerBlock{OrslStreamGetMemorySize(&playerConfig)};
  COrslStreamPlayer* player = nullptr;

  explicit PlayerRig(u32 flags = 0) : GatedDevice(flags) {
    EXPECT_EQ(OrslStreamCreate(&player, device, &playerConfig, playerBlock.memory,
                               OrslStreamGetMemorySize(&playerConfig)),
              kOrslOk);
  }
  ~PlayerRig() {
    if (player) {
      EXPECT_EQ(OrslStreamDestroy(player), playerBlock.memory);
    }
  }
  COrslStrPlayerCore& Core() { return player->m_core; }
  u32 State() { return OrslStreamGetState(player); }
  // Hands the pending requests over and waits until the player has carried them out.
  void Update() {
    ASSERT_EQ(OrslDeviceUpdate(device, kOrslUpdateAll), kOrslOk);
    ASSERT_TRUE(WaitUntil([&] {
      plat::CriticalSectionLock hold(&Core().m_lock);
      return Core().m_blocksDone == Core().m_blocksPosted && !Core().m_working;
    }));
  }
  // Runs passes in batches, settling after each.
  std::vector<f32> Play(u32 passes, u32 batch = 10) {
    std::vector<f32> out;
    for (u32 done = 0; done < passes; done += batch) {
      const std::vector<f32> pass = Run(std::min(batch, passes - done));
      out.insert(out.end(), pass.begin(), pass.end());
      Settle();
    }
    return out;
  }
  // Waits until the voice has answered its buffer ends and the player is
  // between wake-ups, having stepped at the present device time while a fade
  // runs.
  void Settle() {
    EXPECT_TRUE(WaitUntil([&] { return Core().m_voice.AllBufferEndsAnswered(); }));
    EXPECT_TRUE(WaitUntil([&] {
      plat::CriticalSectionLock hold(&Core().m_lock);
      return !Core().m_working && (Core().m_stepTime == Core().Now() || !Core().FadesRunning());
    }));
  }
};

// Waits until the player's voice has answered its buffer ends and the player
// has carried out every posted block, having stepped at the present device
// time while a fade runs.
inline void SettleStreamPlayer(COrslStreamPlayer* player) {
  COrslStrPlayerCore& core = player->m_core;
  EXPECT_TRUE(WaitUntil([&] { return core.m_voice.AllBufferEndsAnswered(); }));
  EXPECT_TRUE(WaitUntil([&] {
    plat::CriticalSectionLock hold(&core.m_lock);
    return core.m_blocksDone == core.m_blocksPosted && !core.m_working &&
           (core.m_stepTime == core.Now() || !core.FadesRunning());
  }));
}

// A memory stream file over its own bytes.
struct MemoryFile {
  std::vector<u8> bytes;
  COrslStrFile file;
  explicit MemoryFile(std::vector<u8> data) : bytes(std::move(data)) {
    file.OpenMemory(bytes.data(), static_cast<u32>(bytes.size()), nullptr);
  }
};

// 48 kHz 16-bit stereo: a tone whose frames all differ.
inline std::vector<i16> StereoTone(u32 frames, f32 amplitude = 0.5f) {
  return talv::fixtures::TonePcm16(frames, 2, 48000, amplitude);
}

// The frames' samples as the mixer sees them.
inline std::vector<f32> AsFloat(const std::vector<i16>& pcm) {
  std::vector<f32> out(pcm.size());
  for (size_t i = 0; i < pcm.size(); ++i) out[i] = static_cast<f32>(pcm[i]) / 32768.0f;
  return out;
}

// A play block with nothing given: plays once at full volume from the start.
inline SOrslStreamPlayBlock PlainPlay(i32 loops = 0) {
  SOrslStreamPlayBlock b{};
  b.loopCount = loops;
  return b;
}

}  // namespace orsl_testing
