/*
 * Runs the whole of WinMain against doubles and checks the exit status, the recorded failure and
 * the order in which things were made and released. FakeHooks builds a hook table whose functions
 * write to g_log, and Created, Destroyed and Logged read that log back. The hooks are plain
 * function pointers without state of their own, so tests steer them through the globals below,
 * which the Startup fixture resets before a test. The fixture's TearDown then checks that blocks,
 * system object, display device and window are gone. A last test covers the timer helpers on their
 * own.
 */
#include "app/startup.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>

#include "app/achievement_manager.h"
#include "game/session/flow_state_manager.h"
#include "game/session/frame_services.h"
#include "app/graphics_device.h"
#include "app/input_mapper.h"
#include "app/startup_hooks.h"
#include "app/testing/fake_startup.h"
#include "app/timer.h"

namespace {

using talv::testing::FakeDisplayDevice;

// Entries start with "+" for a creation and "-" for a release; other calls are logged as bare
// text. The order of entries is the order of the calls.
std::vector<std::string> g_log;
std::string g_failing;  // the step whose creation fails
bool g_failSilently = false;  // ... without giving a reason
// What the fake graphics hook hands back; null plays a machine without a graphics device.
FakeDisplayDevice* g_device = nullptr;
bool g_deviceMade = false;
bool g_soundOk = true;
// Recorded inside the graphics hook, because the state of the heaps matters at that moment and not
// after the run.
bool g_heapsReadyForGraphics = false;
// Decides whether the fake loop closes the window, and so whether WinMain sees the exit flag set.
bool g_userQuits = true;
// How many archive loads still succeed. One start uses up three for the shared shaders, so a test
// that runs WinMain again must set it back first.
int g_archiveFilesBeforeFailure = 3;
u32 g_frameMode = 0;

// No object stands behind this address; the doubles ignore their game argument. It must not be
// null, since InitGame calls setFrameMode and markGameStarted only when it has a game.
CFlowStateManager* const kStartupGame = reinterpret_cast<CFlowStateManager*>(uptr{0x2000});

constexpr const char* kFailureReason = "the fake step's reason";

// The step is a template argument because create takes no parameters, so each step needs a
// function of its own. The name is read from the installed table at the time of the call.
template <S_STARTUP_STEP S_STARTUP_HOOKS::*M>
bool FakeCreate() {
  const std::string name = (g_StartupHooks.*M).name;
  // Logged before the failure check, so a step that fails still shows up, as the last creation of
  // the run.
  g_log.push_back("+" + name);
  if (name != g_failing) return true;
  if (!g_failSilently) SetStartupReason("%s", kFailureReason);
  return false;
}

template <S_STARTUP_STEP S_STARTUP_HOOKS::*M>
void FakeDestroy() {
  g_log.push_back("-" + std::string((g_StartupHooks.*M).name));
}

// Replaces the two functions and leaves the step's name as DefaultStartupHooks gave it; the names
// expected in the tests are therefore the real ones.
template <S_STARTUP_STEP S_STARTUP_HOOKS::*M>
void Fill(S_STARTUP_HOOKS& h) {
  (h.*M).create = FakeCreate<M>;
  (h.*M).destroy = FakeDestroy<M>;
}

void Note(const char* what) { g_log.push_back(what); }

// Every subsystem present, each logging what start-up asks of it.
S_STARTUP_HOOKS FakeHooks() {
  S_STARTUP_HOOKS h = DefaultStartupHooks();
  Fill<&S_STARTUP_HOOKS::platformLibrary>(h);
  Fill<&S_STARTUP_HOOKS::overlayListener>(h);
  Fill<&S_STARTUP_HOOKS::archiveManager>(h);
  Fill<&S_STARTUP_HOOKS::backReadManager>(h);
  Fill<&S_STARTUP_HOOKS::achievements>(h);
  Fill<&S_STARTUP_HOOKS::pads>(h);
  Fill<&S_STARTUP_HOOKS::inputMapper>(h);
  Fill<&S_STARTUP_HOOKS::progressData>(h);
  Fill<&S_STARTUP_HOOKS::flowStates>(h);
  Fill<&S_STARTUP_HOOKS::uiSystem>(h);
  Fill<&S_STARTUP_HOOKS::boneSetPool>(h);
  Fill<&S_STARTUP_HOOKS::gameSound>(h);
  // The lambdas here capture nothing, which is what lets them convert to the plain function
  // pointers of the hook table.
  h.createGraphicsDevice = [](const S_GRAPHICS_DEVICE_DESC* d) -> IDisplayDevice* {
    Note("+graphics device");
    // True only if StartupEngine set up the heaps before the graphics start and passed the file
    // heap as the load allocator.
    g_heapsReadyForGraphics = g_MainHeap.GetBaseAllocator()->IsInitialized() && d->loadAllocator == &g_FileHeap &&
                              g_FileHeap.GetBaseAllocator()->IsInitialized();
    g_deviceMade = true;
    return g_device;
  };
  h.createSoundDevice = [](orgl::IMemoryAllocator* heap, const orgl::S_SOUND_DEVICE_DESC* d) {
    Note("+sound device");
    // These expectations pin the description that CreateSoundDevice fills in: default output,
    // stereo, one group, with the equaliser and limiter flags combined.
    EXPECT_EQ(heap, &g_SoundHeap);
    EXPECT_EQ(d->libraryDevice, 0u);
    EXPECT_EQ(d->flags, 0x180000u);
    EXPECT_EQ(d->outputDevice, 0u);
    EXPECT_EQ(d->channels, 2u);
    EXPECT_EQ(d->groups, 1u);
    EXPECT_EQ(d->existing, nullptr);
    return g_soundOk;
  };
  h.releaseSoundDevice = [] { Note("-sound device"); };
  h.loadArchiveFile = [](u32 id, orgl::IMemoryAllocator* allocator, u64* size) -> void* {
    // The test comes before the decrement: starting from 1, the first call sees 1 and loads, the
    // second sees 0 and returns null.
    if (g_archiveFilesBeforeFailure-- <= 0) return nullptr;
    // The file's content is its own number in decimal, so file 7399 comes back as four bytes.
    const std::string text = std::to_string(id);
    const orgl::S_ALLOCATION_INFO info = orgl::AllocInfo(orgl::kAllocTagGame);
    void* bytes = allocator->Alloc(text.size(), &info);
    std::memcpy(bytes, text.data(), text.size());
    *size = text.size();
    return bytes;
  };
  h.flushBackReads = [] { Note("flush back reads"); };
  h.termGameData = [] { Note("term game data"); };
  h.releaseDlcList = [] { Note("release extra content"); };
  h.resetOnlineDialog = [] { Note("reset online dialog"); };
  h.game = kStartupGame;
  h.needsAsyncLoad = [](CFlowStateManager*) { return false; };
  h.setFrameMode = [](CFlowStateManager*, u32, u32 mode) { g_frameMode = mode; };
  h.markGameStarted = [](CFlowStateManager*) { Note("started"); };
  h.requestQuit = [](CFlowStateManager*) { Note("quit"); };
  h.runGameLoop = [](CFlowStateManager*) -> u32 {
    Note("loop");
    if (g_userQuits) {  // the user closes the window and confirms
      // The answer is queued before the close message is pumped, because the quit question comes
      // up while PumpMessages handles it.
      plat::test::QueueMessageBoxAnswer(plat::IDYES);
      plat::PostMessageA(g_AppWindow.m_window, plat::WM_CLOSE, 0, 0);
      g_AppWindow.PumpMessages();
    }
    // WinMain drops this value, so returning 1 does not make the run a failure.
    return 1;
  };
  return h;
}

// The order in which TerminateGame releases the game's steps; it has to change together with that
// function. The engine's own releases are not part of it, so tests append them.
const std::vector<std::string> kTerminateOrder = {
    "progress data",      "UI system",        "flow-state manager",      "bone-set pool",
    "game sound",         "input mapper",     "pads",                    "achievement manager",
    "background-read manager", "archive manager", "overlay listener",
};

// Picks the "+" entries and strips the sign, leaving bare step names in the order of creation.
std::vector<std::string> Created() {
  std::vector<std::string> out;
  for (const auto& e : g_log) {
    if (e[0] == '+') out.push_back(e.substr(1));
  }
  return out;
}
std::vector<std::string> Destroyed() {
  std::vector<std::string> out;
  for (const auto& e : g_log) {
    if (e[0] == '-') out.push_back(e.substr(1));
  }
  return out;
}
// Compares whole entries, so the sign belongs to the argument: "+sound device" and "-sound device"
// are different questions.
bool Logged(const std::string& what) { return std::find(g_log.begin(), g_log.end(), what) != g_log.end(); }

// Gives a test a new fake device and a full table of doubles. A test that needs something else
// changes the globals or g_StartupHooks before it calls WinMain.
class Startup : public talv::testing::StartupTest {
 protected:
  void SetUp() override {
    StartupTest::SetUp();
    g_log.clear();
    g_failing.clear();
    g_failSilently = false;
    g_device = &device_;
    g_deviceMade = false;
    g_soundOk = true;
    g_heapsReadyForGraphics = false;
    g_userQuits = true;
    g_archiveFilesBeforeFailure = 3;
    g_frameMode = 0;
    g_StartupHooks = FakeHooks();
    test::UseSystemConfig(&kNoFileSystem);
  }
  void TearDown() override {
    // Checked before the base class tears down, so that these see what WinMain left behind and not
    // the result of the base's own clean-up.
    EXPECT_EQ(g_pDeviceBlock, nullptr) << "device block kept";
    EXPECT_EQ(g_pGameBlock, nullptr) << "game block kept";
    EXPECT_EQ(g_pSpareBlock, nullptr) << "spare block kept";
    EXPECT_EQ(orgl::g_pSystem, nullptr) << "system object kept";
    EXPECT_EQ(g_pDisplayDevice, nullptr);
    EXPECT_EQ(plat::FindWindowA(kAppWindowClass, nullptr), nullptr) << "window kept";
    EXPECT_FALSE(plat::GetClassInfoExA(nullptr, kAppWindowClass, nullptr)) << "class kept";
    StartupTest::TearDown();
  }

  // Static, because SetUp passes its address on and it must not go away with a single test object.
  static constexpr orgl::S_SYSTEM_CONFIG kNoFileSystem{{0, 64, 1, 1}, nullptr};
  FakeDisplayDevice device_;
};

// The reference run: nothing fails and the user quits. Creation follows StartupEngine and then
// InitGame; release follows kTerminateOrder and then ShutdownEngine.
TEST_F(Startup, FullRunCreatesInOrderAndReleasesInTheTerminationOrder) {
  EXPECT_EQ(WinMain(plat::GetModuleHandleA(nullptr)), eEXIT_OK);
  EXPECT_TRUE(g_heapsReadyForGraphics) << "the graphics start ran before the heaps were set up";
  EXPECT_EQ(Created(), (std::vector<std::string>{"platform library", "graphics device", "sound device", "overlay listener", "archive manager",
                                                 "background-read manager", "achievement manager", "pads",
                                                 "input mapper", "progress data", "flow-state manager", "UI system",
                                                 "bone-set pool", "game sound"}));
  std::vector<std::string> destroyed = Destroyed();
  std::vector<std::string> expected = kTerminateOrder;
  // ShutdownEngine runs after TerminateGame, so the engine's two logged releases follow the
  // game's.
  expected.insert(expected.end(), {"sound device", "platform library"});
  EXPECT_EQ(destroyed, expected);
  // Termination flushes first, and the device presents once more before it goes.
  const auto at = [](const std::string& what) { return std::find(g_log.begin(), g_log.end(), what) - g_log.begin(); };
  EXPECT_LT(at("loop"), at("flush back reads"));
  EXPECT_LT(at("flush back reads"), at("-progress data"));
  EXPECT_EQ(device_.log.back(), "release");
  EXPECT_EQ(device_.log[device_.log.size() - 2], "present");
  // One for each archive file loaded, which shows that the shared shaders were released and not
  // merely dropped.
  EXPECT_EQ(device_.shadersDestroyed, 3);
  EXPECT_EQ(g_frameMode, 1u);
  EXPECT_TRUE(plat::test::TakeMessageBoxes().size() == 1u);  // the quit question
}

// The loop returns while the exit flag is still 0, which WinMain reports as a failed game. The
// release is the full one all the same: eleven game steps and two engine steps.
TEST_F(Startup, LoopEndingWithoutTheUserIsAFailure) {
  g_userQuits = false;
  EXPECT_EQ(WinMain(nullptr), eEXIT_GAME_FAILED);
  EXPECT_EQ(Destroyed().size(), kTerminateOrder.size() + 2);
}

// The blocks are the first step of StartupEngine, so a failure there must leave the log empty. The
// number picks the block: 2 expects "1216 MB for the game block could not be reserved", while 1
// and 3 expect 64 MB for the device and the spare block.
TEST_F(Startup, FailedBlockAllocationMakesNothingElse) {
  for (int block : {1, 2, 3}) {
    g_log.clear();
    test::FailBlockAllocation(block);
    EXPECT_EQ(WinMain(nullptr), eEXIT_STARTUP_FAILED) << block;
    EXPECT_STREQ(GetStartupFailure(), "memory blocks");
    EXPECT_STREQ(GetStartupFailureReason(), (std::string(block == 2 ? "1216" : "64") + " MB for the " +
                                             (block == 1 ? "device" : block == 2 ? "game" : "spare") +
                                             " block could not be reserved")
                                                .c_str());
    // Also shows that ShutdownEngine, which still runs, releases no step that was not attempted.
    EXPECT_TRUE(g_log.empty()) << block;
    EXPECT_TRUE(plat::test::TakeMessageBoxes().empty());
    EXPECT_EQ(g_pDeviceBlock, nullptr);
  }
}

// The graphics step fails before CreateSoundDevice is reached, so the sound device is neither made
// nor released, and its message box does not appear.
TEST_F(Startup, NoGraphicsDeviceStopsBeforeTheSoundDevice) {
  g_device = nullptr;
  EXPECT_EQ(WinMain(nullptr), eEXIT_STARTUP_FAILED);
  EXPECT_STREQ(GetStartupFailure(), "graphics device");
  EXPECT_STREQ(GetStartupFailureReason(), "the engine's graphics device could not be created");
  EXPECT_EQ(Created(), (std::vector<std::string>{"platform library", "graphics device"}));
  EXPECT_EQ(Destroyed(), std::vector<std::string>{"platform library"});
  EXPECT_TRUE(plat::test::TakeMessageBoxes().empty());
}

// Here the device exists but cannot be set up, so unlike the case of a null device it has to be
// released. The ten recorded attempts match the count in the reason text.
TEST_F(Startup, DeviceThatNeverResetsIsDroppedAfterTenAttempts) {
  device_.failingResets = -1;
  EXPECT_EQ(WinMain(nullptr), eEXIT_STARTUP_FAILED);
  EXPECT_EQ(device_.attempts, (std::vector<u32>{9, 8, 7, 6, 5, 4, 3, 2, 0, 1}));
  EXPECT_STREQ(GetStartupFailure(), "graphics device");
  EXPECT_STREQ(GetStartupFailureReason(),
               "no Direct3D device, swap chain and frame surfaces could be made for 1920x1080 in a window (10 attempts)");
  EXPECT_EQ(device_.log.back(), "release");
  EXPECT_FALSE(Logged("+sound device"));
  EXPECT_TRUE(plat::test::TakeMessageBoxes().empty());
}

TEST_F(Startup, MissingSoundDeviceIsToldAndEverythingIsReleased) {
  // With the hook present, creation is attempted and fails, so the release hook must run and the
  // reason is empty because the double gave none. Without the hook nothing was attempted: no
  // release, and the reason is the one CreateSoundDevice sets itself.
  for (bool hookPresent : {true, false}) {
    g_log.clear();
    device_.log.clear();
    g_soundOk = false;
    g_StartupHooks.createSoundDevice = hookPresent ? FakeHooks().createSoundDevice : nullptr;
    EXPECT_EQ(WinMain(nullptr), eEXIT_NO_SOUND_DEVICE);
    EXPECT_STREQ(GetStartupFailure(), "sound device");
    EXPECT_STREQ(GetStartupFailureReason(), hookPresent ? "" : "not available in this build");
    // Taken inside the loop, so that the count of one holds for each pass by itself.
    auto boxes = plat::test::TakeMessageBoxes();
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].text, u"No valid sound devices connected.");
    EXPECT_EQ(boxes[0].caption, u"Talvaren");
    EXPECT_EQ(boxes[0].type, plat::MB_OK | plat::MB_TOPMOST);
    EXPECT_FALSE(Logged("+overlay listener"));
    EXPECT_EQ(Logged("-sound device"), hookPresent);
    EXPECT_TRUE(Logged("-platform library"));
    EXPECT_EQ(device_.log.back(), "release");
  }
  // The pass without the hook reported the step by name, even though the message box was shown as
  // well.
  auto missing = TakeMissingSteps();
  EXPECT_NE(std::find(missing.begin(), missing.end(), "sound device"), missing.end());
}

// Each step of the game's initialisation that ends it when it fails.
class InitGameStep : public Startup, public ::testing::WithParamInterface<const char*> {};

// Runs once per name in the list below. The failing step counts as made, because RunStep marks it
// attempted before calling create.
TEST_P(InitGameStep, FailureReleasesExactlyWhatWasMade) {
  g_failing = GetParam();
  EXPECT_EQ(WinMain(nullptr), eEXIT_STARTUP_FAILED);
  EXPECT_STREQ(GetStartupFailure(), GetParam());
  EXPECT_STREQ(GetStartupFailureReason(), kFailureReason);  // what main prints after the step
  EXPECT_FALSE(Logged("loop"));
  const std::vector<std::string> created = Created();
  ASSERT_EQ(created.back(), GetParam()) << "initialisation went on after the failure";
  std::vector<std::string> expected;
  // Filters the termination order down to the steps that were created. For "pads" that leaves
  // pads, achievement manager, background-read manager, archive manager and overlay listener, in
  // that order.
  for (const auto& step : kTerminateOrder) {
    if (std::find(created.begin(), created.end(), step) != created.end()) expected.push_back(step);
  }
  // Added by hand because kTerminateOrder does not hold the engine's steps, which were up before
  // initialisation began.
  expected.insert(expected.end(), {"sound device", "platform library"});
  EXPECT_EQ(Destroyed(), expected);
}

// These are the steps that InitGame and InitGameSubsystems run as required; a new required step
// belongs here too. The strings must equal the names in the hook table, since FakeCreate compares
// them.
INSTANTIATE_TEST_SUITE_P(Steps, InitGameStep,
                         ::testing::Values("overlay listener", "archive manager", "background-read manager", "pads",
                                           "flow-state manager", "UI system", "bone-set pool", "game sound"));

// The counterpart to the test above: steps run with the ignored policy fail here, and the loop
// must still be reached.
TEST_F(Startup, IgnoredStepsDoNotStopTheGame) {
  for (const char* step : {"achievement manager", "input mapper", "progress data", "platform library"}) {
    g_log.clear();
    // The previous pass used up the three loads; without this the shader step would fail and hide
    // what is being tested.
    g_archiveFilesBeforeFailure = 3;
    g_failing = step;
    EXPECT_EQ(WinMain(nullptr), eEXIT_OK) << step;
    EXPECT_TRUE(Logged("loop")) << step;
  }
}

// Three runs in one process, to show that neither a failure nor its reason leaks from one step or
// run into the next.
TEST_F(Startup, AFailedStepIsToldWithItsOwnReasonOnly) {
  g_StartupHooks.uiSystem.create = nullptr;  // a step this build lacks
  EXPECT_EQ(WinMain(nullptr), eEXIT_STARTUP_FAILED);
  EXPECT_STREQ(GetStartupFailure(), "UI system");
  EXPECT_STREQ(GetStartupFailureReason(), "not available in this build");
  // An ignored step's reason does not stick to a later failure that gave none.
  g_StartupHooks = FakeHooks();
  // The missing mapper sets "not available in this build" and start-up goes on. The next step
  // clears that text, so the silent failure of game sound must give "".
  g_StartupHooks.inputMapper.create = nullptr;
  g_failing = "game sound";
  g_failSilently = true;
  g_archiveFilesBeforeFailure = 3;
  EXPECT_EQ(WinMain(nullptr), eEXIT_STARTUP_FAILED);
  EXPECT_STREQ(GetStartupFailure(), "game sound");
  EXPECT_STREQ(GetStartupFailureReason(), "");
  g_failSilently = false;
  g_failing.clear();
  g_archiveFilesBeforeFailure = 3;
  // A run that succeeds must also wipe the failure recorded by the run before it.
  EXPECT_EQ(WinMain(nullptr), eEXIT_OK);
  EXPECT_EQ(GetStartupFailure(), nullptr);
  EXPECT_STREQ(GetStartupFailureReason(), "");
}

// The first load succeeds and the second, for file 7399, fails. TerminateGame must then destroy
// the one shader that was made and release the flow-state manager, which was created before the
// shaders.
TEST_F(Startup, SharedShaderFailureKeepsAndThenReleasesTheOnesMade) {
  g_archiveFilesBeforeFailure = 1;
  EXPECT_EQ(WinMain(nullptr), eEXIT_STARTUP_FAILED);
  EXPECT_STREQ(GetStartupFailure(), "shared 2-D pixel shaders");
  EXPECT_STREQ(GetStartupFailureReason(), "archive file 7399 could not be loaded");
  EXPECT_EQ(device_.shadersDestroyed, 1);
  EXPECT_TRUE(Logged("-flow-state manager"));
  EXPECT_EQ(g_pShared2DPixelShaders[0], nullptr);
}

// InitGame returns before its first step, yet WinMain still calls TerminateGame. With no game step
// attempted it must release none, and the flush is skipped because the background-read step was
// not attempted.
TEST_F(Startup, TerminationAfterTheCompatibilityRestartReleasesOnlyTheEngine) {
  plat::test::SetOsVersion(10, 0);
  plat::test::QueueMessageBoxAnswer(plat::IDYES);
  plat::test::QueueMessageBoxAnswer(plat::IDOK);
  // The status is OK although InitGame failed, because g_restartAsked marks this stop as wanted.
  EXPECT_EQ(WinMain(nullptr), eEXIT_OK);
  EXPECT_EQ(Destroyed(), (std::vector<std::string>{"sound device", "platform library"}));
  EXPECT_FALSE(Logged("flush back reads"));
}

// WinMain returns straight after the window step, before StartupEngine, so not even the platform
// library is touched.
TEST_F(Startup, SecondInstanceEndsWithoutStartingAnything) {
  plat::test::SetInstanceLockHeldElsewhere(true);
  EXPECT_EQ(WinMain(nullptr), eEXIT_OK);
  EXPECT_TRUE(g_log.empty());
}

// Create fails without another instance being the cause, so this is a real failure with "window"
// as its step.
TEST_F(Startup, ComFailureEndsBeforeTheEngine) {
  plat::test::FailCoInitialize(true);
  EXPECT_EQ(WinMain(nullptr), eEXIT_STARTUP_FAILED);
  EXPECT_STREQ(GetStartupFailure(), "window");
  EXPECT_STREQ(GetStartupFailureReason(), "COM could not be initialised");
  EXPECT_TRUE(g_log.empty());
}

// Uses the build's own hooks instead of the doubles, so the failure comes from the audio engine's
// class being unavailable and its reason text is the real one.
TEST_F(Startup, AStartUpWithoutAudioEndsWithTheNoSoundDeviceMessage) {
  g_StartupHooks = DefaultStartupHooks();
  plat::test::OverrideClass(plat::CLSID_AudioEngine, [](const plat::IID&, void** out) {
    *out = nullptr;
    return plat::REGDB_E_CLASSNOTREG;
  });
  EXPECT_EQ(WinMain(nullptr), eEXIT_NO_SOUND_DEVICE);
  // Removed before the checks, since an ASSERT that fails leaves the test at once and would leave
  // the override in place for later tests.
  plat::test::OverrideClass(plat::CLSID_AudioEngine, {});
  EXPECT_STREQ(GetStartupFailure(), "sound device");
  EXPECT_STREQ(GetStartupFailureReason(), "the audio engine could not open an output device");
  const auto boxes = plat::test::TakeMessageBoxes();
  ASSERT_EQ(boxes.size(), 1u);
  EXPECT_EQ(boxes[0].text, u"No valid sound devices connected.");
  // The sound hook exists and failed, which is not the same as a missing step, so nothing may be
  // reported.
  EXPECT_TRUE(TakeMissingSteps().empty());
  EXPECT_EQ(orgl::GetSoundDevice(0), nullptr);
  EXPECT_EQ(g_pDisplayDevice, nullptr);
  EXPECT_EQ(GetEngineGraphicsDevice(), nullptr);
}

TEST_F(Startup, SubsystemsOfThisBuildStartAndStopThroughTheirHooks) {
  // The build's own steps, with doubles only where a subsystem is missing.
  S_STARTUP_HOOKS h = DefaultStartupHooks();
  const S_STARTUP_HOOKS fakes = FakeHooks();
  // Pointers to members let one loop copy whole steps, with name, functions and mark, from the
  // table of doubles.
  for (auto member : {&S_STARTUP_HOOKS::archiveManager, &S_STARTUP_HOOKS::backReadManager,
                      &S_STARTUP_HOOKS::progressData, &S_STARTUP_HOOKS::uiSystem, &S_STARTUP_HOOKS::boneSetPool,
                      &S_STARTUP_HOOKS::gameSound}) {
    h.*member = fakes.*member;
  }
  h.createGraphicsDevice = fakes.createGraphicsDevice;
  h.loadArchiveFile = fakes.loadArchiveFile;
  // The checks sit inside the loop hook because the subsystems exist only between InitGame and
  // TerminateGame.
  h.runGameLoop = [](CFlowStateManager* game) -> u32 {
    EXPECT_EQ(game, &g_FlowStateManager);
    // The sound device on the headless driver, on the sound heap, with the
    // listener offset game sound expects.
    orgl::CSoundDevice* sound = orgl::GetSoundDevice(0);
    EXPECT_NE(sound, nullptr);
    if (sound) {
      EXPECT_EQ(sound->GetAllocator(), &g_SoundHeap);
      EXPECT_EQ(sound->GetRefCount(), 1u);
      SOrslListener listener{};
      EXPECT_EQ(OrslDeviceGetListener(sound->GetLibraryDevice(), &listener), kOrslOk);
      EXPECT_EQ(listener.radius, 200.0f);
    }
    EXPECT_NE(g_pAchievementManager, nullptr);
    EXPECT_NE(g_FrameServices.input, nullptr);
    // Shows that markGameStarted reached the real game object; the frame mode below does the same
    // for setFrameMode.
    EXPECT_EQ(g_FlowStateManager.GetClearMask(), 63u);
    EXPECT_EQ(g_FlowStateManager.GetFrameMode(), 1u);
    // Sets the flag directly, so no quit question has to be answered and WinMain still returns
    // eEXIT_OK.
    SetAppExitFlag(&g_AppWindow, 1);  // the title's quit entry
    return 1;
  };
  g_StartupHooks = h;
  EXPECT_EQ(WinMain(nullptr), eEXIT_OK);
  EXPECT_EQ(g_pAchievementManager, nullptr);
  EXPECT_EQ(g_pInputMapper, nullptr);
  EXPECT_EQ(orgl::GetSoundDevice(0), nullptr);
  EXPECT_EQ(TakeMissingSteps(), std::vector<std::string>{});
  // The flow-state manager is a global that outlives the run, so its state must not carry over to
  // other tests.
  test::ResetFlowStateManager();
}

TEST_F(Startup, VsyncAndALowRefreshRateGiveThirtyFrames) {
  SetConfigValue(eCONFIG_VSYNC, 1);
  // Covers both sides of the limit: 30.000011 still gives 2 and 30.00002 gives 1. A setting of 0
  // gives 1 at any rate, and an unknown rate of 0.0 gives 1 even with vertical sync on.
  struct Case {
    u32 vsync;
    f64 hz;
    u32 mode;
  } cases[] = {{1, 30.0, 2}, {2, 30.000011, 2}, {1, 30.00002, 1}, {1, 60.0, 1}, {0, 30.0, 1},
               {1, 0.0, 1},  {1, 24.0, 2},      {2, 59.94, 1}};
  for (const auto& c : cases) EXPECT_EQ(ChooseFrameMode(c.vsync, c.hz), c.mode) << c.vsync << " " << c.hz;

  // The same rule through a whole run: 29.97 lies under the limit, so the setFrameMode hook must
  // receive 2.
  device_.refreshRate = 29.97;
  WriteConfigDword("Vsync", "Graphics Settings", 1);
  EXPECT_EQ(WinMain(nullptr), eEXIT_OK);
  EXPECT_EQ(g_frameMode, 2u);
}

TEST(Timer, MicrosecondSleepsRoundDownToMilliseconds) {
  // With the manual clock the sleeps are logged, so the test reads the requested milliseconds
  // instead of measuring time.
  plat::test::UseManualClock(true);
  for (u32 us : {0u, 10u, 999u, 1000u, 2500u}) SleepMicroseconds(us);
  // The division drops the remainder: 999 microseconds become 0 ms and 2500 become 2.
  EXPECT_EQ(plat::test::TakeSleepLog(), (std::vector<plat::DWORD>{0, 0, 0, 1, 2}));
  plat::test::UseManualClock(false);
  plat::HANDLE manual = nullptr, automatic = nullptr;
  ASSERT_TRUE(CreateEventHandle(&manual, 0));
  ASSERT_TRUE(CreateEventHandle(&automatic, 1));
  plat::SetEvent(manual);
  plat::SetEvent(automatic);
  // A timeout of 0 only polls. The manual event stays signalled, so both waits succeed; the
  // automatic one is reset by the first wait, so its second wait times out.
  EXPECT_EQ(plat::WaitForSingleObject(manual, 0), plat::WAIT_OBJECT_0);
  EXPECT_EQ(plat::WaitForSingleObject(manual, 0), plat::WAIT_OBJECT_0);
  EXPECT_EQ(plat::WaitForSingleObject(automatic, 0), plat::WAIT_OBJECT_0);
  EXPECT_EQ(plat::WaitForSingleObject(automatic, 0), plat::WAIT_TIMEOUT);
  plat::CloseHandle(manual);
  plat::CloseHandle(automatic);
}

}  // namespace
