#pragma once
// Game sound started as the game starts it, on a written game folder: the
// sound-effect bank, an empty voice index and whatever the bench adds, on
// the bench's device.
#include <filesystem>

#include "bench/sound_device.h"
#include "engine/core/back_read.h"
#include "engine/core/link_data_test_support.h"
#include "game/audio/se_bank_directory.h"
#include "game/audio/sound_system.h"
#include "game/audio/sound_world.h"
#include "sound/engine_sound.h"
#include "tools/fixtures/game_sound.h"

namespace talv::bench {

struct GameSoundEnv {
  orgl::test::CLinkDataTestEnv env;
  GameDevice device;
  orgl::CSoundDevice* engineDevice = nullptr;
  bool started = false;  // the sound system is up

  // writeExtra(env) writes further loose files and answers whether it could.
  template <class F>
  GameSoundEnv(IGameSoundWorld* world, F&& writeExtra) {
    talv::fixtures::LinkDataWriter writer;
    writer.Add(kSeBankFileId, talv::fixtures::MakeSeBankFile({}));
    std::filesystem::create_directories(env.File("Data/Sound/Voice"));
    if (!talv::fixtures::WriteBytes(env.File("Data/Sound/Voice/VOICE.BIN"), talv::fixtures::MakeVoiceArchive({})) ||
        !writeExtra(env) || !env.Create(writer) || !device.engine || !CBackReadMgr::Create(env.Heap()))
      return;
    const orgl::S_SOUND_DEVICE_DESC desc{reinterpret_cast<u64>(device.device), 0, 0, 0, 0, nullptr};
    engineDevice = orgl::CreateSoundDeviceResource(0, &desc, env.Heap());
    SetGameSoundWorld(world);
    SetGameSoundSetup({env.Heap(), env.Heap(), env.Heap()});
    started = engineDevice && InitSoundSystem();
  }
  ~GameSoundEnv() {
    TermSoundSystem();
    SetGameSoundWorld(nullptr);
    if (engineDevice) orgl::ReleaseResourceRef(engineDevice);
    CBackReadMgr::Destroy();
  }
  GameSoundEnv(const GameSoundEnv&) = delete;
  GameSoundEnv& operator=(const GameSoundEnv&) = delete;
};

}  // namespace talv::bench
