#pragma once
// Runs of the program's own start-up, main loop and shut-down on written
// game folders, in-process and headless: the build's wiring with nothing
// standing in, each step's create and release logged, the archive reads
// logged, and every heap checked empty at release.
#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <mutex>
#include <string>
#include <vector>

#include "app/composition_root.h"
#include "game/session/flow_state_manager.h"
#include "game/session/flow_state_table.h"
#include "game/session/frame_services.h"
#include "app/memory_blocks.h"
#include "app/settings.h"
#include "app/startup.h"
#include "app/startup_hooks.h"
#include "game/session/boot_states.h"
#include "app/testing/fake_startup.h"
#include "engine/core/link_data.h"
#include "engine/core/utility.h"
#include "engine/gfx/device.h"
#include "platform/audio.h"
#include "platform/file.h"
#include "platform/gpu/dxgi.h"
#include "platform/gpu/object.h"
#include "platform/gpu/testing.h"
#include "platform/audio.h"
#include "platform/input.h"
#include "platform/time.h"
#include "sound/device.h"
#include "sound/engine_sound.h"
#include "tools/fixtures/game_folder.h"
#include "tools/fixtures/gpu.h"
#include "tools/testing/golden.h"
#include "tools/testing/temp_dir.h"

namespace talv::testing {

inline std::mutex g_logLock;
inline std::vector<std::string> g_made, g_released;
inline std::vector<u32> g_reads;
inline std::vector<u32> g_archiveReads;  // what the reader thread read from the archives

// The build's step, logged around.
template <S_STARTUP_STEP S_STARTUP_HOOKS::*M>
struct Logged {
  static inline S_STARTUP_STEP real{};
  static bool Create() {
    g_made.push_back(real.name);
    return real.create();
  }
  static void Destroy() {
    g_released.push_back(real.name);
    real.destroy();
  }
  static void Wrap(S_STARTUP_HOOKS& h) {
    real = h.*M;
    ASSERT_TRUE(real.create && real.destroy) << real.name;
    (h.*M).create = Create;
    (h.*M).destroy = Destroy;
  }
};

inline void NoteRead(u32 id) {
  std::lock_guard<std::mutex> lock(g_logLock);
  if (g_reads.empty() || g_reads.back() != id) g_reads.push_back(id);  // a file read in parts counts once
}

inline void NoteArchiveRead(u32 id) {
  std::lock_guard<std::mutex> lock(g_logLock);
  g_archiveReads.push_back(id);
}

inline bool WasArchiveRead(u32 id) {
  std::lock_guard<std::mutex> lock(g_logLock);
  for (u32 read : g_archiveReads)
    if (read == id) return true;
  return false;
}

// The flow states a run switched to, for the check over the roads' switch
// logs (tools/check_flow_states.sh): with TALV_FLOW_SWITCH_LOGS naming a
// folder, each run appends a line to its test's file there, the test's
// name and then the ids of the states it created, in order. A state a test
// stands in for is not the program's: it is left out.
// The fixture folder is the same bytes for one build of the test binary,
// and a sanitized build takes seconds to draw and pack it: it is written
// once per (binary, kind, omitted file) into a cache beside the binary and
// copied for each run. Any failure of the cache falls back to writing.
inline bool WriteCachedGameFolder(const std::string& folder, bool boot, u32 omit) {
  namespace fs = std::filesystem;
  const auto write = [&] {
    return boot ? talv::fixtures::WriteBootGameFolder(folder, omit) : talv::fixtures::WriteStartupGameFolder(folder, omit);
  };
  std::error_code ec;
  const fs::path exe = fs::read_symlink("/proc/self/exe", ec);
  if (ec) return write();
  const auto stamp = fs::last_write_time(exe, ec).time_since_epoch().count();
  if (ec) return write();
  const auto size = fs::file_size(exe, ec);
  if (ec) return write();
  const fs::path root = exe.parent_path() / (exe.filename().string() + ".fixture-cache");
  const std::string key = std::to_string(size) + "-" + std::to_string(stamp);
  const fs::path entry = root / key / ((boot ? "boot-" : "startup-") + std::to_string(omit));
  // A published entry is complete: it is renamed into place whole.
  if (fs::is_directory(entry, ec)) {
    fs::copy(entry, folder, fs::copy_options::recursive, ec);
    if (!ec) return true;
    fs::remove_all(folder, ec);
  }
  if (!write()) return false;
  if (!fs::is_directory(root / key, ec)) {
    // Entries of earlier builds go once no run can still be copying them.
    for (const fs::directory_entry& old : fs::directory_iterator(root, ec)) {
      std::error_code oldEc;
      const auto age = fs::file_time_type::clock::now() - old.last_write_time(oldEc);
      if (!oldEc && age > std::chrono::hours(1)) fs::remove_all(old.path(), oldEc);
    }
    fs::create_directories(root / key, ec);
  }
  const fs::path temp = entry.string() + ".part" + std::to_string(::getpid());
  std::error_code publishEc;
  fs::copy(folder, temp, fs::copy_options::recursive, publishEc);
  if (!publishEc) fs::rename(temp, entry, publishEc);  // a racing run may have published first
  if (publishEc) fs::remove_all(temp, publishEc);
  return true;
}

inline std::vector<u32> g_runSwitches;
inline ::test::FlowSwitchObserver g_testSwitchObserver = nullptr;

inline void RecordFlowSwitch(u32 id, u32 p1) {
  if (::test::HasOwnFlowStateCreator(id)) g_runSwitches.push_back(id);
  if (g_testSwitchObserver) g_testSwitchObserver(id, p1);
}

// Appends the run's line; the test's first run starts its file afresh.
inline void WriteFlowSwitchLog(bool first) {
  const char* folder = std::getenv("TALV_FLOW_SWITCH_LOGS");
  const ::testing::TestInfo* test = ::testing::UnitTest::GetInstance()->current_test_info();
  if (!folder || !*folder || !test) return;
  const std::string name = std::string(test->test_suite_name()) + "." + test->name();
  std::error_code error;
  std::filesystem::create_directories(folder, error);
  std::ofstream log(std::filesystem::path(folder) / (name + ".log"), first ? std::ios::trunc : std::ios::app);
  log << name;
  for (u32 id : g_runSwitches) log << ' ' << id;
  log << '\n' << std::flush;
  EXPECT_TRUE(log.good()) << "the flow switch log in " << folder << " could not be written";
}

inline constexpr u64 kNominalFrameMicroseconds = 16667;
inline constexpr u64 kAudioPassMicroseconds = 10000;  // the sound device's clock: 10 ms a pass
// The passes the mixer may owe a frame: the headless driver wakes every 10 ms
// of the wall clock, a few frames of a run.
inline constexpr u64 kAudioPassesOwed = 5;
inline constexpr u32 kAudioPassGuardMs = 2000;

// The program's mixer on a nominal run. The music's fades and sections run
// on the sound device's clock, its mixer passes: left to the headless
// driver they follow the wall clock, which a nominal frame does not move (a
// fade of 500 ms outlasted 80 frames run in 250 ms). So the mixer's gate is
// closed from the first frame that has it, and each frame asks for the
// passes of its 60 Hz, which the mixer runs at its next wake-up (a frame
// waits only while it owes more than a few); at the game's end the mixer
// runs freely again, as the program waits there for its streams to stop.
struct S_NOMINAL_AUDIO {
  bool on = false;
  COrslDeviceCore* device = nullptr;
  plat::IAudioEngine* engine = nullptr;
  u64 microseconds = 0, asked = 0;  // since the gate closed
  u32 firstPass = 0;                // the device's pass count then
};
inline S_NOMINAL_AUDIO g_nominalAudio;

inline void ReleaseNominalAudio() {
  if (g_nominalAudio.engine) {
    EXPECT_TRUE(plat::test::OpenAudioGate(g_nominalAudio.engine));
    g_nominalAudio.engine->Release();
  }
  g_nominalAudio.engine = nullptr;
  g_nominalAudio.device = nullptr;
}

inline void StepNominalAudio() {
  S_NOMINAL_AUDIO& a = g_nominalAudio;
  if (!a.on) return;
  const orgl::CSoundDevice* sound = orgl::GetSoundDevice(0);
  COrslDeviceCore* device = sound ? sound->GetLibraryDevice() : nullptr;
  plat::IAudioEngine* engine = device ? OrslDeviceGetEngine(device) : nullptr;
  // The device hands out a reference: the gate's engine keeps one until
  // the gate opens again, and a second for the same engine goes back.
  if (engine != a.engine) {
    ReleaseNominalAudio();
    if (!engine) return;
    if (!plat::test::CloseAudioGate(engine)) {
      engine->Release();
      return;
    }
    a.device = device;
    a.engine = engine;
    a.microseconds = a.asked = 0;
    a.firstPass = OrslDeviceGetPassCount(device);
  } else if (engine) {
    engine->Release();
  }
  a.microseconds += kNominalFrameMicroseconds;
  const u64 due = a.microseconds / kAudioPassMicroseconds - a.asked;
  if (due > 0) (void)plat::test::RunAudioPasses(a.engine, static_cast<u32>(due), 0);
  a.asked += due;
  for (u32 run = OrslDeviceGetPassCount(a.device) - a.firstPass; run + kAudioPassesOwed < a.asked;
       run = OrslDeviceGetPassCount(a.device) - a.firstPass) {
    ASSERT_TRUE(OrslDeviceWaitForPass(a.device, run + a.firstPass, kAudioPassGuardMs)) << "the mixer stopped";
  }
}

// The game's end, before the program waits for its streams to stop.
inline void (*g_realFlushBackReads)() = nullptr;
inline void FlushBackReadsAtTheEnd() {
  ReleaseNominalAudio();
  if (g_realFlushBackReads) g_realFlushBackReads();
}

// Starts a scripted frame of a nominal run: the next frame is 60 Hz long on
// the manual clock, whatever other threads' waits moved it by in this one,
// and the mixer runs as much.
inline void NominalFrame() {
  g_FlowStateManager.ResetFrameClock();
  plat::test::AdvanceClock(kNominalFrameMicroseconds);
  StepNominalAudio();
}

// The scripted player's confirm key on the start-up state's messages: down
// in one frame, up in the next.
struct S_STARTUP_CONFIRM {
  bool down = false;
  // Lets a key pressed last frame go; true when it did (the frame is spent).
  bool Release() {
    if (!down) return false;
    plat::test::KeyEvent(plat::DIK_RETURN, false);
    down = false;
    return true;
  }
  // Presses the key when the current state is the start-up state showing a
  // message.
  void PressOnMessage() {
    if (g_FlowStateManager.GetCurrentId() != 2) return;
    auto* startup = static_cast<CStartupState*>(g_FlowStateManager.GetCurrentState());
    if (startup->MessageBox().textState == CMenuFadePanel::kShown) {
      plat::test::KeyEvent(plat::DIK_RETURN, true);
      down = true;
    }
  }
};

// Pictures of a run on the Vulkan executor: started at the first frame that
// has a graphics device; without one (or without Vulkan) the run goes on
// drawing nothing and `noVulkan` says why. No frame is read back as it is
// presented (reading every frame of a run back from the device was a third
// of such a run under ThreadSanitizer): a script frame takes the frame the
// last present showed from the swap chain's buffer, which nothing has drawn
// into since.
struct S_VULKAN_RUN_PICTURES {
  std::string noVulkan;
  bool started = false;

  static plat::gpu::Device* GameDevice() {
    return orgl::g_pGraphicsDevice ? orgl::g_pGraphicsDevice->GetD3DDevice() : nullptr;
  }
  void StartOnce() {
    if (started || !noVulkan.empty()) return;
    plat::gpu::Device* device = GameDevice();
    if (!device) {
      noVulkan = "no graphics device at the first update";
    } else if (!StartVulkanPictures(device, nullptr, &noVulkan)) {
      if (noVulkan.empty()) noVulkan = "no reason given";
    } else {
      started = true;
    }
  }
  // The last presented frame; empty without a swap chain.
  fixtures::RgbaImage LastPresented() const {
    orgl::CDX11GraphicsDevice* game = orgl::g_pGraphicsDevice;
    plat::dxgi::SwapChain* chain = game ? game->GetSwapChain() : nullptr;
    plat::gpu::Texture2D* buffer = nullptr;
    if (!chain || chain->GetBuffer(0, &buffer) != plat::S_OK || !buffer) return {};
    const std::vector<u8> pixels =
        fixtures::ReadBackSubresource(game->GetD3DDevice(), game->GetImmediateContext(), buffer, 0);
    fixtures::RgbaImage picture = PictureOf(buffer->Width(), buffer->Height(), buffer->GetFormat(), pixels);
    buffer->Release();
    return picture;
  }
  void Finish() { FinishVulkanPictures(GameDevice()); }
};

// The running program's sound engine (sound device 0's; null without one)
// while the holder lives, for a look at what its mixer plays. The device
// hands out a reference, which the holder gives back: a reference kept
// would keep the engine past the program's shut-down (Run checks it goes).
class ProgramAudioEngine {
 public:
  ProgramAudioEngine() {
    const orgl::CSoundDevice* device = orgl::GetSoundDevice(0);
    if (device && device->GetLibraryDevice()) m_engine = OrslDeviceGetEngine(device->GetLibraryDevice());
  }
  ~ProgramAudioEngine() {
    if (m_engine) m_engine->Release();
  }
  ProgramAudioEngine(const ProgramAudioEngine&) = delete;
  ProgramAudioEngine& operator=(const ProgramAudioEngine&) = delete;
  plat::IAudioEngine* Get() const { return m_engine; }

 private:
  plat::IAudioEngine* m_engine = nullptr;
};

// The steps a time budget of a nominal run allows (a budget's polls).
inline constexpr u32 kNominalBudgetPolls = 256;

struct S_RUN {
  int status = -1;
  std::string err;
};

class GameStart : public StartupTest {
 protected:
  void SetUp() override {
    StartupTest::SetUp();
    g_made.clear();
    g_released.clear();
    g_reads.clear();
    char current[4096] = {};
    ASSERT_NE(plat::GetCurrentDirectoryA(sizeof current, current), 0u);
    old_ = current;
  }
  void TearDown() override {
    orgl::test::SetLinkDataReadObserver(nullptr);
    orgl::test::SetLinkDataArchiveReadObserver(nullptr);
    plat::SetCurrentDirectoryA(old_.c_str());
    StartupTest::TearDown();
  }

  // WinMain in a fresh folder as the program runs it, between connection
  // and disconnection of the services; without archive file `omit` or the
  // loose file `loose` when given; `boot`: with the boot state's files;
  // damaged by `damage_` when set.
  S_RUN Run(u32 omit = 0, const char* loose = nullptr, bool boot = false) {
    S_RUN run;
    const std::string folder = dir_.File("game" + std::to_string(++runs_));
    EXPECT_TRUE(WriteCachedGameFolder(folder, boot, omit));
    if (loose) {
      EXPECT_TRUE(std::filesystem::remove(std::filesystem::path(folder) / loose)) << loose;
    }
    if (damage_) {
      EXPECT_TRUE(damage_(folder)) << "the folder could not be damaged";
    }
    g_made.clear();
    g_released.clear();
    g_reads.clear();
    g_archiveReads.clear();
    // The smallest window: the software device's clears and presents scale
    // with it, and the runs that check pixels ask for this size anyway.
    EXPECT_TRUE(WriteConfigDword("Resolution", "Graphics Settings", 0));
    // The game is started in its folder.
    EXPECT_TRUE(plat::SetCurrentDirectoryA(plat::HostPathToWindows(folder).c_str()));
    S_STARTUP_HOOKS& h = g_StartupHooks = DefaultStartupHooks();
    g_realFlushBackReads = h.flushBackReads;
    h.flushBackReads = FlushBackReadsAtTheEnd;
    Logged<&S_STARTUP_HOOKS::uiSystem>::Wrap(h);
    Logged<&S_STARTUP_HOOKS::flowStates>::Wrap(h);
    Logged<&S_STARTUP_HOOKS::boneSetPool>::Wrap(h);
    Logged<&S_STARTUP_HOOKS::gameSound>::Wrap(h);
    orgl::test::SetLinkDataReadObserver(NoteRead);
    g_runSwitches.clear();
    ::test::SetFlowSwitchObserver(RecordFlowSwitch);
    orgl::test::SetLinkDataArchiveReadObserver(NoteArchiveRead);
    ::testing::internal::CaptureStderr();
    // A headless device keeps every draw's state and data for the tests that
    // inspect draws; nothing reads them in a run of the program (they were
    // a tenth of a battle run under the sanitizers).
    plat::test::SetHeadlessDrawRecording(false);
    run.status = WinMain(plat::GetModuleHandleA(nullptr));
    plat::test::SetHeadlessDrawRecording(true);
    run.err = ::testing::internal::GetCapturedStderr();
    ::test::SetFlowSwitchObserver(nullptr);
    WriteFlowSwitchLog(runs_ == 1);
    orgl::test::SetLinkDataReadObserver(nullptr);
    orgl::test::SetLinkDataArchiveReadObserver(nullptr);
    EXPECT_EQ(plat::test::LiveGpuObjects(), 0u) << "a GPU object outlived the run";
    EXPECT_EQ(plat::test::LiveAudioEngines(), 0u) << "the sound engine outlived the run";
    const ::test::S_HEAP_BLOCKS blocks = ::test::GetHeapBlocksAtRelease();
    EXPECT_EQ(blocks.main, 0u) << "blocks left on the main heap";
    EXPECT_EQ(blocks.file, 0u) << "blocks left on the file heap";
    EXPECT_EQ(blocks.sound, 0u) << "blocks left on the sound heap";
    EXPECT_TRUE(blocks.intact) << "a heap's blocks no longer agree with its free lists";
    return run;
  }

  // Run on the boot folder with `documents` as the documents folder and the
  // flow observers set for the run's length.
  S_RUN RunObserved(const std::string& documents, ::test::FlowSwitchObserver onSwitch,
                    ::test::FlowFrameObserver onFrame) {
    std::filesystem::create_directories(documents);
    plat::test::SetDocumentsFolder(documents);
    g_testSwitchObserver = onSwitch;
    ::test::SetFlowFrameObserver(onFrame);
    const S_RUN run = Run(0, nullptr, true);
    g_testSwitchObserver = nullptr;
    ::test::SetFlowFrameObserver(nullptr);
    plat::test::ResetDocumentsFolder();
    return run;
  }

  // RunObserved with frames of a fixed length on the manual clock, so the
  // run's state depends on no machine's speed; `onFrame` starts each frame
  // with NominalFrame(). A frame's time budgets (the officers' turns, the
  // route tables' build) take a fixed number of steps.
  S_RUN RunNominal(const std::string& documents, ::test::FlowSwitchObserver onSwitch,
                   ::test::FlowFrameObserver onFrame) {
    plat::test::UseManualClock(true);
    ::test::UseNominalFrameSteps(true);
    orgl::test::SetTimeoutTimerPolls(kNominalBudgetPolls);
    g_nominalAudio = {};
    g_nominalAudio.on = true;
    const S_RUN run = RunObserved(documents, onSwitch, onFrame);
    ReleaseNominalAudio();
    g_nominalAudio.on = false;
    orgl::test::SetTimeoutTimerPolls(0);
    ::test::UseNominalFrameSteps(false);
    plat::test::UseManualClock(false);
    return run;
  }
  // RunNominal with the fixture's model-file rows, which the roads' battles
  // name (the rows are built into the program).
  S_RUN RunFixtureNominal(const std::string& documents, ::test::FlowSwitchObserver onSwitch,
                          ::test::FlowFrameObserver onFrame) {
    SetResourceFileTables(&talv::fixtures::FixtureResourceFileTables());
    const S_RUN run = RunNominal(documents, onSwitch, onFrame);
    SetResourceFileTables(nullptr);
    return run;
  }
  talv::testing::TempDir dir_;
  u32 runs_ = 0;
  std::function<bool(const std::string& folder)> damage_;  // applied to each written folder
  std::string old_;  // the platform's current directory
};

}  // namespace talv::testing
