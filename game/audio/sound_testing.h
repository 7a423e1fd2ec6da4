#pragma once
// Tests' game sound: a folder with the six archives (the bank file as archive
// file 14968), "VOICE.BIN" and extra-content archives; the archive and
// background-read managers over it; the engine sound device on FAudio with
// its mixer at the pass gate and the output captured; and a world whose
// battle answers the test sets. Frames run the sound update, the device
// update and a chosen number of mixer passes, never paced by the clock.
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "engine/core/back_read.h"
#include "engine/core/dlc_archive_list.h"
#include "engine/core/link_data_test_support.h"
#include "game/audio/se_bank_directory.h"
#include "game/audio/sound_system.h"
#include "game/audio/sound_world.h"
#include "game/audio/voice_archive.h"
#include "sound/device_testing.h"
#include "sound/engine_sound.h"
#include "tools/fixtures/game_sound.h"
#include "tools/fixtures/link_data.h"
#include "tools/fixtures/sound_streams.h"
#include "tools/fixtures/wave_bank.h"

namespace game_sound_testing {

class CFakeSoundWorld final : public IGameSoundWorld {
 public:
  u32 GetFrameMode() override { return frameMode; }
  u32 GetEnvironmentSetting() override { return environment; }
  u32 GetBattleTimePeriod() override { return period; }
  u64 GetBattleFlags() override { return flags; }
  u32 GetPlayerCount() override { return players; }
  u32 GetListeningPlayer() override { return listening; }
  bool GetPlayerCharacterPosition(u32 player, orgl::S_FLOAT_VECTOR4* out) override {
    if (player >= 2 || !hasCharacter[player]) return false;
    *out = characters[player];
    return true;
  }
  bool GetCharacterSoundInfo(const CCharacter*, S_CHARACTER_SOUND_INFO*) override { return false; }
  i32 GetStageAmbienceSet() override { return ambienceSet; }

  u32 frameMode = 1;
  u32 environment = 0;
  u32 period = 6;
  u64 flags = 0;
  u32 players = 1;
  u32 listening = 0;
  bool hasCharacter[2] = {true, false};
  orgl::S_FLOAT_VECTOR4 characters[2] = {{0, 0, 0, 1}, {0, 0, 0, 1}};
  i32 ambienceSet = -1;
};

// A WAV line of `frames` frames of a constant mono value.
inline std::vector<u8> WavLine(u32 frames, i16 value = 8000);

struct S_SOUND_FILES {
  talv::fixtures::SeBankFile banks;
  bool withBanks = true;
  bool withVoices = true;
  std::map<u32, std::vector<u8>> voices;  // by voice id
  std::map<u32, std::vector<std::vector<u8>>> eventVoices;  // by event number: the lines
  std::map<std::string, std::vector<u8>> looseFiles;  // by path below the root, e.g. "BGM/BGMLink.g1l"
  std::map<u32, std::vector<u8>> archiveFiles;         // further archive files by id
  u32 deviceFlags = 0;                                 // kOrslDevice* of the library device
};

class CSoundRig {
 public:
  explicit CSoundRig(const S_SOUND_FILES& files = {}, bool start = true) : m_gated(files.deviceFlags) {
    talv::fixtures::LinkDataWriter writer;
    if (files.withBanks) writer.Add(kSeBankFileId, talv::fixtures::MakeSeBankFile(files.banks));
    for (const auto& [id, bytes] : files.archiveFiles) writer.Add(id, bytes);
    if (files.withVoices) {
      std::filesystem::create_directories(m_env.File("Data/Sound/Voice"));
      EXPECT_TRUE(talv::fixtures::WriteBytes(m_env.File("Data/Sound/Voice/VOICE.BIN"),
                                             talv::fixtures::MakeVoiceArchive(files.voices)));
    }
    for (const auto& [path, bytes] : files.looseFiles) {
      std::filesystem::create_directories(std::filesystem::path(m_env.File(path.c_str())).parent_path());
      EXPECT_TRUE(talv::fixtures::WriteBytes(m_env.File(path.c_str()), bytes));
    }
    if (!files.eventVoices.empty()) {
      std::vector<talv::fixtures::DlcItem> items;
      for (const auto& [event, lines] : files.eventVoices) {
        items.push_back({orgl::kDlcKindVoice, event, talv::fixtures::MakeEventVoiceTable(lines), {}});
      }
      EXPECT_TRUE(talv::fixtures::WriteDlcArchive(m_env.HostRoot(), "LNKCA012.BIN", items));
    }
    EXPECT_TRUE(m_env.Create(writer));
    EXPECT_TRUE(orgl::CDlcArchiveList::Create(m_env.Heap(), true));
    EXPECT_NE(CBackReadMgr::Create(m_env.Heap()), nullptr);
    const orgl::S_SOUND_DEVICE_DESC desc{reinterpret_cast<u64>(m_gated.device), 0, 0, 0, 0, nullptr};
    m_device = orgl::CreateSoundDeviceResource(0, &desc, m_env.Heap());
    EXPECT_NE(m_device, nullptr);
    SetGameSoundWorld(&world);
    SetGameSoundSetup({m_env.Heap(), m_env.Heap(), m_env.Heap()});
    if (start) {
      EXPECT_TRUE(InitSoundSystem()) << GetSoundSystemFailure();
    }
  }
  ~CSoundRig() {
    TermSoundSystem();
    SetGameSoundWorld(nullptr);
    if (m_device) orgl::ReleaseResourceRef(m_device);
    CBackReadMgr::Destroy();
    orgl::CDlcArchiveList::Destroy();
  }
  CSoundRig(const CSoundRig&) = delete;
  CSoundRig& operator=(const CSoundRig&) = delete;

  COrslDeviceCore* Device() const { return m_gated.device; }
  orgl::CFileSystem* FileSystem() { return m_env.FileSystem(); }

  // One game frame: the sound update, the background reads, the device
  // update, then `passes` mixer passes whose output is kept.
  void Frame(u32 passes = 0, f32 factor = 1.0f) {
    UpdateSoundSystem(factor);
    if (g_pBackReadMgr) (void)g_pBackReadMgr->Update(true);
    EXPECT_EQ(OrslDeviceUpdate(m_gated.device, kOrslUpdateAll), kOrslOk);
    if (passes) {
      const std::vector<f32> out = m_gated.Run(passes);
      m_capture.insert(m_capture.end(), out.begin(), out.end());
    }
  }
  // The output since the last call (interleaved stereo).
  std::vector<f32> TakeCapture() {
    std::vector<f32> out;
    out.swap(m_capture);
    return out;
  }
  // The level of what the next passes mix.
  f64 LevelOver(u32 passes) {
    (void)TakeCapture();
    Frame(passes);
    const std::vector<f32> out = TakeCapture();
    f64 sum = 0.0;
    for (f32 v : out) sum += static_cast<f64>(v) * v;
    return out.empty() ? 0.0 : std::sqrt(sum / static_cast<f64>(out.size()));
  }

  CFakeSoundWorld world;

 private:
  orgl::test::CLinkDataTestEnv m_env;  // first made, last gone
  orsl_testing::GatedDevice m_gated;
  orgl::CSoundDevice* m_device = nullptr;
  std::vector<f32> m_capture;
};

inline std::vector<u8> WavLine(u32 frames, i16 value) {
  return talv::fixtures::MakeWav(1, 48000, 16, talv::fixtures::AsBytes(talv::fixtures::ConstantSamples(value, frames)));
}

}  // namespace game_sound_testing
