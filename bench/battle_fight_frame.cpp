// The frame a player sees in a fight: the whole program (start-up, main
// loop, shut-down) on the boot game folder, headless, its fighting battle
// (scenario 3) given an event file of its own with kOfficers officers a side
// on the fixture stage, entered from the title as the roads enter it. The
// battle's frames are the real ones: rules, events, the AI in combat, the
// world's passes (movement, collision, attack volumes, hits registered and
// taken, reactions, poses), the HUD, the stage and the draw lists recorded
// on the headless device (its draws not kept). Each frame runs on the
// manual clock's 60 Hz, so the run does not depend on the machine's speed;
// a sleep pauses as long as it asks, so a thread that polls (the stream
// engine's) costs what it costs in play.
//
// Reported a battle frame (from one flow update to the next, past the
// first kWarmFrames): the process's processor time (every thread), the main
// thread's, the wall time, the characters in the world and the hits
// registered (a run with no hit is no measure of a fight). Run it pinned to
// one and to two processors (taskset) against the 4 ms budget.
//
// BM_FightingBattleFrameOnVulkan: the same run at 1920x1080 with the
// graphics device given the first Vulkan device (lavapipe in CI) at its
// first frame: the main thread's share of each frame is then what the
// executor costs it (its uploads, read-backs, clears and submissions), with
// the bytes it moved a frame. Lavapipe takes its thread count from
// LP_NUM_THREADS, e.g. LP_NUM_THREADS=2 taskset -c 2-5 talv_bench
// battle_fight_frame --benchmark_filter=OnVulkan.
//
// TALV_PERF_CONTROL=FIFO: the timed frames write "enable" and "disable" to
// perf record's control fifo (perf record --control=fifo:FIFO -D -1), so a
// profile holds those frames only, without the set-up's folder writing.
//
// BM_StartupToTitle: the same program on the machine's clock, from WinMain
// to the title's first frame with the system data present (the 2 s goal).
#include <benchmark/benchmark.h>

#include <time.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <unordered_map>
#include <vector>

#include "app/app_window.h"
#include "game/session/boot_states.h"
#include "app/composition_root.h"
#include "app/display_device.h"
#include "game/session/flow_state_manager.h"
#include "game/session/sequence_queue.h"
#include "app/settings.h"
#include "app/startup.h"
#include "app/startup_hooks.h"
#include "engine/core/deferred_command_worker.h"
#include "engine/core/utility.h"
#include "engine/gfx/device.h"
#include "game/battle/battle_world.h"
#include "game/battle/character.h"
#include "game/battle/character_state_bits.h"
#include "game/battle/projectile.h"
#include "game/battle/unit_manager.h"
#include "game/battle/state/battle_state.h"
#include "game/data/campaign_services.h"
#include "game/data/progress_data.h"
#include "game/data/resources/resource_lookups.h"
#include "platform/file.h"
#include "platform/gpu/testing.h"
#include "platform/input.h"
#include "platform/registry.h"
#include "platform/time.h"
#include "platform/window.h"
#include "tools/fixtures/battle_fight_data.h"
#include "tools/fixtures/battle_load_set.h"
#include "tools/fixtures/game_folder.h"
#include "tools/fixtures/link_data.h"
#include "tools/testing/heap_calls.h"
#include "tools/testing/temp_dir.h"
#include "game/data/flow_state_ids.h"

namespace {

namespace fx = talv::fixtures;

constexpr u32 kTitleFramesBeforeBattle = 30;
constexpr u32 kWarmFrames = 30;  // the units' load and the first steps  // the units' load and the first clashes
constexpr u32 kTimedFrames = 240;
constexpr u32 kHangGuardFrames = 20000;
constexpr u64 kNominalFrameMicroseconds = 16667;
constexpr i16 kFirstPerson = 200;
// Officers a side. Their troops take more characters than the AI command
// table's 216 commands can lead: the troops spawn until it is full, so the
// world holds as many characters as a battle with AI can (about 190 here).
constexpr u32 kOfficers = 60;
constexpr u32 kRow1080p = 9;  // of the resolution table: 1920 x 1080

// The two sides meet in one line down the middle of the fixture stage (20
// x 20 units of 100), so they clash in the first second: the fixture's
// attacks take a troop character's 20 life in one hit and a victim refuses
// the same attack again, so a fight far apart is over before it is timed.
// The players' entries stay last, as the event file wants them.
std::vector<fx::BattleEventPlacement> FightPlacements() {
  std::vector<fx::BattleEventPlacement> out;
  for (u32 side = 0; side < 2; ++side)
    for (u32 i = 0; i < kOfficers; ++i) {
      fx::BattleEventPlacement p;
      p.person = static_cast<i16>(kFirstPerson + side * kOfficers + i);
      p.army = static_cast<i8>(side);
      p.rank = static_cast<i8>(i == 0 ? 0 : 2);
      p.x = 10;
      p.z = static_cast<i16>(2 + i % 17);
      p.direction = static_cast<i8>(side == 0 ? 0 : 4);
      p.troopCount = 1;
      out.push_back(p);
    }
  out.push_back({0, 0, 4, 9, 10});
  out.push_back({0, 0, 4, 9, 11});
  return out;
}

// Tells a profiler started with a control fifo when the timed frames run.
void TellProfiler(const char* command) {
  static FILE* fifo = [] {
    const char* path = std::getenv("TALV_PERF_CONTROL");
    return path ? std::fopen(path, "w") : nullptr;
  }();
  if (!fifo) return;
  std::fputs(command, fifo);
  std::fflush(fifo);
}

f64 ClockMs(clockid_t id) {
  timespec t{};
  clock_gettime(id, &t);
  return static_cast<f64>(t.tv_sec) * 1e3 + static_cast<f64>(t.tv_nsec) * 1e-6;
}

// What the Vulkan executor beneath the game's device moved so far (zero without one).
struct SDeviceTraffic {
  u64 uploadBytes = 0, readBackBytes = 0, submissions = 0;
  static SDeviceTraffic Now() {
    plat::gpu::Device* d = orgl::g_pGraphicsDevice ? orgl::g_pGraphicsDevice->GetD3DDevice() : nullptr;
    if (!d) return {};
    return {plat::test::VulkanUploadBytes(d), plat::test::VulkanReadBackBytes(d), plat::test::VulkanSubmissionCount(d)};
  }
};

struct SSample {
  f64 process = 0.0, thread = 0.0, wall = 0.0;
  u64 heapCalls = 0;  // every thread's
  SDeviceTraffic device;
  static SSample Now() {
    return {ClockMs(CLOCK_PROCESS_CPUTIME_ID), ClockMs(CLOCK_THREAD_CPUTIME_ID), ClockMs(CLOCK_MONOTONIC),
            talv::bench::HeapCalls(), SDeviceTraffic::Now()};
  }
};

// Each thread's processor time (ns, the scheduler's count) summed by the
// thread's name: taken before the first timed frame and after the last,
// each thread's share of the timed frames.
std::map<std::string, u64> ThreadTimes() {
  std::map<std::string, u64> out;
  std::error_code error;
  for (const auto& task : std::filesystem::directory_iterator("/proc/self/task", error)) {
    std::ifstream comm(task.path() / "comm");
    std::ifstream sched(task.path() / "schedstat");
    std::string name;
    u64 ns = 0;
    if (std::getline(comm, name) && (sched >> ns)) out[name] += ns;
  }
  return out;
}

// What the run saw; the frame observer fills it on the main thread.
struct SFightRun {
  u32 frames = 0, titleFrames = 0, battleFrames = 0, timedFrames = 0;
  bool entered = false, left = false, closed = false, confirmDown = false;
  SSample frameStart;
  bool timing = false;
  f64 processMs = 0.0, threadMs = 0.0, wallMs = 0.0;
  u64 heapCalls = 0;
  SDeviceTraffic device;  // summed over the timed frames
  bool vulkan = false;    // the executor given at the first frame with a device
  std::string noVulkan;   // why it could not be
  std::vector<f64> processFrames;
  u64 hits = 0, characters = 0, defeats = 0, onWorkers = 0;
  std::unordered_map<const CCharacter*, u32> rings;  // each character's re-hit ring index last seen
  std::map<std::string, u64> threadsAtStart, threadsAtEnd;
};
SFightRun g_fight;

// The hits each character took since the last frame: every registered hit
// writes its attack into the victim's re-hit ring.
void CountHits(bool counted) {
  if (!g_pBattleWorld || !g_pBattleWorld->m_unitManager) return;
  for (u32 i = 0; i < CBattleWorld::kWorkerCount; ++i)
    if (CDeferredCommandWorker* w = g_pBattleWorld->GetWorker(i)) w->WaitIdle();
  u32 characters = 0;
  for (const CCharacter* c = g_pBattleWorld->m_unitManager->GetActiveHead(); c; c = c->m_poolNext) {
    ++characters;
    const SCharaHits& h = c->m_hits;
    auto [at, fresh] = g_fight.rings.try_emplace(c, h.rehitRingIndex);
    const u32 taken = fresh ? 0 : std::min<u32>((h.rehitRingIndex - at->second) % SCharaHits::kRingSize, SCharaHits::kMaxHits);
    at->second = h.rehitRingIndex;
    if (!counted) continue;
    for (u32 k = 0; k < taken; ++k) g_fight.hits += h.receivedHits[k].source ? 1 : 0;
    g_fight.defeats += (c->m_stateA & kCharaStateADefeated) ? 1 : 0;
  }
  if (!counted) return;
  g_fight.characters += characters;
  g_fight.onWorkers += g_pBattleWorld->BatchesOnWorkers() ? 1 : 0;
}

// Confirms the start-up state's messages as a player would: the key down in
// one frame, up in the next. Whether this frame let the key up.
bool ConfirmStartupMessages(bool* down) {
  if (*down) {
    plat::test::KeyEvent(plat::DIK_RETURN, false);
    *down = false;
    return true;
  }
  if (g_FlowStateManager.GetCurrentId() != eSTATE_STARTUP) return false;
  auto* startup = static_cast<CStartupState*>(g_FlowStateManager.GetCurrentState());
  if (startup->MessageBox().textState == CMenuFadePanel::kShown) {
    plat::test::KeyEvent(plat::DIK_RETURN, true);
    *down = true;
  }
  return false;
}

void FightFrame() {
  const SSample now = SSample::Now();
  SFightRun& f = g_fight;
  if (f.timing) {
    const f64 process = now.process - f.frameStart.process;
    f.processMs += process;
    f.threadMs += now.thread - f.frameStart.thread;
    f.wallMs += now.wall - f.frameStart.wall;
    f.heapCalls += now.heapCalls - f.frameStart.heapCalls;
    f.device.uploadBytes += now.device.uploadBytes - f.frameStart.device.uploadBytes;
    f.device.readBackBytes += now.device.readBackBytes - f.frameStart.device.readBackBytes;
    f.device.submissions += now.device.submissions - f.frameStart.device.submissions;
    f.processFrames.push_back(process);
    ++f.timedFrames;
    f.timing = false;
  }
  if (f.vulkan && f.frames == 0) {
    plat::gpu::Device* d = orgl::g_pGraphicsDevice ? orgl::g_pGraphicsDevice->GetD3DDevice() : nullptr;
    if (!d) f.noVulkan = "no graphics device at the first frame";
    else if (!plat::test::UseVulkanExecutor(d, /*validation=*/false, &f.noVulkan) && f.noVulkan.empty())
      f.noVulkan = "no reason given";
  }
  if (++f.frames == kHangGuardFrames && !f.closed) {
    plat::PostMessageA(plat::FindWindowA(kAppWindowClass, nullptr), plat::WM_CLOSE, 0, 0);
    f.closed = true;
  }
  // Each frame 60 Hz long on the manual clock.
  g_FlowStateManager.ResetFrameClock();
  plat::test::AdvanceClock(kNominalFrameMicroseconds);
  if (!f.titleFrames && ConfirmStartupMessages(&f.confirmDown)) return;
  const u32 id = g_FlowStateManager.GetCurrentId();
  if (g_FlowStateManager.IsLoading()) return;
  if (id == eSTATE_TITLE) {
    ++f.titleFrames;
    if (!f.entered && f.titleFrames == kTitleFramesBeforeBattle) {
      if (IBattleHost* battle = g_CampaignServices.battle) {
        g_ProgressData.m_chapter = fx::kFixtureStoryStep;
        g_ProgressData.m_chapterFlags &= static_cast<u8>(~kStoryScenesPending);
        u8 setting = 1;
        battle->SetupBattle(fx::kFixtureFightScenario, 1, &setting, fx::kFixtureBattleChara, kBattleCharaNone,
                            fx::kFixtureBattleGameMode, 0, 0);
        ChangeFlowState(14, 1, 0, 0, 0);
        f.entered = true;
      }
    }
    if (f.left && !f.closed) {
      plat::PostMessageA(plat::FindWindowA(kAppWindowClass, nullptr), plat::WM_CLOSE, 0, 0);
      f.closed = true;
    }
    return;
  }
  if (id != eSTATE_IN_BATTLE || f.left) return;
  ++f.battleFrames;
  const bool counted = f.battleFrames > kWarmFrames;
  CountHits(counted);
  if (f.battleFrames > kWarmFrames + kTimedFrames) {
    TellProfiler("disable\n");
    f.threadsAtEnd = ThreadTimes();
    S_SEQUENCE_REQUEST request{};
    request.type = 1;
    f.left = RequestSequence(request);
    return;
  }
  if (counted) {
    if (f.battleFrames == kWarmFrames + 1) {
      f.threadsAtStart = ThreadTimes();
      TellProfiler("enable\n");
    }
    f.timing = true;
    f.frameStart = SSample::Now();
  }
}

// The program's run as the roads start it, in a fresh folder, each flow
// update calling `frame` first; on the manual clock (each frame stepped by
// `frame`) or on the machine's.
int RunProgram(const std::string& folder, const std::string& documents, ::test::FlowFrameObserver frame = FightFrame,
               bool manualClock = true, u32 resolution = 0) {
  plat::test::ResetWindows();
  plat::test::ResetRegistry();
  plat::test::UseManualClock(manualClock);
  // The polling threads (the stream engine's 3-ms passes) wake as often as
  // in play, not at each tenth of a millisecond.
  plat::test::UseFullSleepPauses(manualClock);
  LoadConfig(1);
  g_AppWindow = CAppWindow();
  g_FirstReady = 0;
  ConnectServices();
  g_pDisplayDevice = nullptr;
  (void)TakeMissingSteps();
  (void)WriteConfigDword("Resolution", "Graphics Settings", resolution);
  plat::SetCurrentDirectoryA(plat::HostPathToWindows(folder).c_str());
  plat::test::SetDocumentsFolder(documents);
  g_StartupHooks = DefaultStartupHooks();
  SetResourceFileTables(&fx::FixtureResourceFileTables());
  ::test::UseNominalFrameSteps(manualClock);
  orgl::test::SetTimeoutTimerPolls(manualClock ? 256 : 0);
  plat::test::SetHeadlessDrawRecording(false);
  ::test::SetFlowFrameObserver(frame);
  const int status = WinMain(plat::GetModuleHandleA(nullptr));
  ::test::SetFlowFrameObserver(nullptr);
  plat::test::SetHeadlessDrawRecording(true);
  orgl::test::SetTimeoutTimerPolls(0);
  ::test::UseNominalFrameSteps(false);
  SetResourceFileTables(nullptr);
  plat::test::ResetDocumentsFolder();
  if (g_AppWindow.m_window || g_AppWindow.m_comInitialized) g_AppWindow.Release();
  DisconnectServices();
  plat::test::UseFullSleepPauses(false);
  plat::test::UseManualClock(false);
  plat::test::ResetWindows();
  plat::test::ResetRegistry();
  return status;
}

// The fighting battle's run; `vulkan`: at 1920x1080 on the Vulkan executor.
void FightingBattleFrame(benchmark::State& state, bool vulkan) {
  talv::testing::TempDir dir;
  const std::string folder = dir.File("game");
  const std::string documents = dir.File("documents");
  std::filesystem::create_directories(documents);
  if (!fx::WriteBootGameFolder(folder) ||
      !fx::ReplaceLinkDataFile(folder, fx::kFixtureFightEventFile,
                               fx::WriteBattleEventFile(FightPlacements(), {{1, 1}}))) {
    state.SkipWithError("the game folder could not be written");
    return;
  }
  for (auto _ : state) {
    g_fight = {};
    g_fight.vulkan = vulkan;
    g_fight.processFrames.reserve(kTimedFrames);  // no allocation of the bench's own in a timed frame
    const int status = RunProgram(folder, documents, FightFrame, true, vulkan ? kRow1080p : 0);
    if (!g_fight.noVulkan.empty()) {
      state.SkipWithError(("no Vulkan executor: " + g_fight.noVulkan).c_str());
      return;
    }
    if (status != eEXIT_OK || g_fight.timedFrames == 0) {
      const char* reason = g_FlowStateManager.GetQuitReason();
      std::fprintf(stderr, "status %d, %u battle frames, quit: %s\n", status, g_fight.battleFrames, reason ? reason : "-");
      state.SkipWithError("the program did not run the battle to its end");
      return;
    }
  }
  const SFightRun& f = g_fight;
  const f64 frames = static_cast<f64>(f.timedFrames);
  std::vector<f64> sorted = f.processFrames;
  std::sort(sorted.begin(), sorted.end());
  state.counters["process_ms"] = f.processMs / frames;
  state.counters["process_median_ms"] = sorted[sorted.size() / 2];
  state.counters["main_thread_ms"] = f.threadMs / frames;
  state.counters["wall_ms"] = f.wallMs / frames;
  state.counters["allocs_per_frame"] = static_cast<f64>(f.heapCalls) / frames;
  state.counters["budget_ms"] = 4.0;
  state.counters["characters"] = static_cast<f64>(f.characters) / frames;
  state.counters["hits_per_frame"] = static_cast<f64>(f.hits) / frames;
  state.counters["hits"] = static_cast<f64>(f.hits);
  state.counters["on_workers"] = static_cast<f64>(f.onWorkers) / frames;
  state.counters["defeated_in_world"] = static_cast<f64>(f.defeats) / frames;
  // Each thread name's milliseconds a timed frame (those above a hundredth).
  for (const auto& [name, end] : f.threadsAtEnd) {
    const auto at = f.threadsAtStart.find(name);
    const u64 start = at == f.threadsAtStart.end() ? 0 : std::min(end, at->second);
    const f64 ms = static_cast<f64>(end - start) * 1e-6 / frames;
    if (ms >= 0.01) state.counters["ms_" + name] = ms;
  }
  if (!vulkan) return;
  state.counters["upload_kib"] = static_cast<f64>(f.device.uploadBytes) / frames / 1024;
  state.counters["read_back_kib"] = static_cast<f64>(f.device.readBackBytes) / frames / 1024;
  state.counters["submissions"] = static_cast<f64>(f.device.submissions) / frames;
  const char* threads = std::getenv("LP_NUM_THREADS");
  state.SetLabel(std::string("Vulkan 1920x1080, LP_NUM_THREADS=") + (threads ? threads : "default"));
}

void BM_FightingBattleFrame(benchmark::State& state) { FightingBattleFrame(state, false); }
BENCHMARK(BM_FightingBattleFrame)->Iterations(1)->Unit(benchmark::kSecond);

void BM_FightingBattleFrameOnVulkan(benchmark::State& state) { FightingBattleFrame(state, true); }
BENCHMARK(BM_FightingBattleFrameOnVulkan)->Iterations(1)->Unit(benchmark::kSecond);

// Start-up on the machine's clock: from WinMain to the title's first frame
// (its load done), with the system data a first run wrote present, as a
// player's second start finds it. Reported: the seconds, the frames and
// when (seconds from WinMain) each flow state was first entered.
struct SStartRun {
  f64 start = 0.0, titleAt = 0.0;
  bool confirmDown = false, closed = false;
  u32 frames = 0, lastId = ~0u;
  std::vector<std::pair<u32, f64>> entered;
};
SStartRun g_start;

void StartFrame() {
  SStartRun& s = g_start;
  const f64 now = SSample::Now().wall;
  ++s.frames;
  if (s.closed) return;
  const u32 id = g_FlowStateManager.GetCurrentId();
  if (id != s.lastId) s.entered.emplace_back(id, (now - s.start) * 1e-3);
  s.lastId = id;
  (void)ConfirmStartupMessages(&s.confirmDown);
  if ((id == eSTATE_TITLE && !g_FlowStateManager.IsLoading()) || s.frames == kHangGuardFrames) {
    s.titleAt = now;
    plat::PostMessageA(plat::FindWindowA(kAppWindowClass, nullptr), plat::WM_CLOSE, 0, 0);
    s.closed = true;
  }
}

void BM_StartupToTitle(benchmark::State& state) {
  talv::testing::TempDir dir;
  const std::string folder = dir.File("game");
  const std::string documents = dir.File("documents");
  std::filesystem::create_directories(documents);
  if (!fx::WriteBootGameFolder(folder)) {
    state.SkipWithError("the game folder could not be written");
    return;
  }
  // The first run answers the system data's messages and writes it.
  g_start = {};
  g_start.start = SSample::Now().wall;
  if (RunProgram(folder, documents, StartFrame, false) != eEXIT_OK) {
    state.SkipWithError("the first run did not reach the title");
    return;
  }
  state.counters["first_run_s"] = (g_start.titleAt - g_start.start) * 1e-3;
  for (auto _ : state) {
    g_start = {};
    g_start.start = SSample::Now().wall;
    if (RunProgram(folder, documents, StartFrame, false) != eEXIT_OK || g_start.frames >= kHangGuardFrames) {
      state.SkipWithError("the program did not reach the title");
      return;
    }
  }
  state.counters["startup_s"] = (g_start.titleAt - g_start.start) * 1e-3;
  state.counters["frames"] = g_start.frames;
  for (const auto& [id, at] : g_start.entered) std::fprintf(stderr, "flow state %u entered at %.3f s\n", id, at);
}
BENCHMARK(BM_StartupToTitle)->Iterations(1)->Unit(benchmark::kSecond);

}  // namespace
