// The device on the recording fake engine: the graph it builds, start
// refusals and failures, the down-mix, routes, the registry, the update by
// mask and the worker thread.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <mutex>
#include <thread>

#include "platform/thread.h"
#include "sound/device_testing.h"

namespace {

using orsl_testing::Block;
using orsl_testing::FakeDevice;
using orsl_testing::FakeEngineRig;
using orsl_testing::GameConfig;
using plat::test::FakeAudioEngine;

// Each log line must equal its pattern, or start with it when the pattern
// ends in "...".
void ExpectLog(const std::vector<std::string>& log, const std::vector<std::string>& patterns) {
  // The size check comes first because the loop indexes the patterns by log line. A failed ASSERT
  // leaves this helper but not the calling test.
  ASSERT_EQ(log.size(), patterns.size()) << testing::PrintToString(log);
  for (size_t i = 0; i < log.size(); ++i) {
    const std::string& p = patterns[i];
    // A pattern of just "..." is too short to count as a prefix and is compared literally.
    if (p.size() > 3 && p.compare(p.size() - 3, 3, "...") == 0)
      EXPECT_EQ(log[i].substr(0, p.size() - 3), p.substr(0, p.size() - 3)) << "line " << i;
    else
      EXPECT_EQ(log[i], p) << "line " << i;
  }
}

// Pins the exact sequence of engine calls, so a reordered or added call in the graph build shows
// up here. Voice numbers follow creation: a destination is created before the voices that send to
// it, and its processing stage is higher, as with #6 (0x8000000) into #3 (0xA000000) into #2
// (0xF000000).
TEST(OrslDevice, GameConfigurationBuildsTheGraph) {
  FakeEngineRig rig;
  const SOrslDeviceConfig config = GameConfig();
  Block block(OrslDeviceGetMemorySize(&config));
  COrslDeviceCore* device = nullptr;
  ASSERT_EQ(OrslDeviceCreate(&device, &config, block.memory, OrslDeviceGetMemorySize(&config)), kOrslOk);
  // The device object sits at the very start of the caller's block, which is why the block needs
  // the right alignment.
  EXPECT_EQ(static_cast<void*>(device), block.memory);
  // Taking the log also empties it, so each later check sees just the calls made since this one.
  ExpectLog(rig.engine->TakeLog(),
            {
                "Initialize(0x0, 0xFFFFFFFF) = 0x0",
                "RegisterForCallbacks() = 0x0",
                "GetDeviceDetails(0) = 0x0",
                "CreateMasteringVoice(#1 ch=2 rate=48000 device=0 effects=[]) = 0x0",
                "#1.SetVolume(1, op=0) = 0x0",
                "CreateSubmixVoice(#2 ch=8 rate=48000 flags=0x0 stage=0xF000000 sends=[#1] effects=[]) = 0x0",
                "#2.SetOutputMatrix(#1, 8x2, [1 0 0.707 0 0.707 0 0.707 0 0 1 0.707 0 0 0.707 0 0.707], op=0) = 0x0",
                "#2.SetVolume(1, op=0) = 0x0",
                "#2.SetEffectChain(2) = 0x0",
                "#2.SetEffectParameters(0, 96 bytes, ...",  // the flat equaliser
                "#2.SetEffectParameters(1, 20 bytes, [1 0 0 0 1], op=0) = 0x0",
                "CreateSubmixVoice(#3 ch=8 rate=48000 flags=0x0 stage=0xA000000 sends=[#2] effects=[8 on]) = 0x0",
                "CreateSubmixVoice(#4 ch=1 rate=48000 flags=0x0 stage=0x8000000 sends=[] effects=[1 on]) = 0x0",
                "CreateSubmixVoice(#5 ch=2 rate=48000 flags=0x0 stage=0x8000000 sends=[#2] effects=[6 on]) = 0x0",
                "#5.SetOutputMatrix(#2, 6x8, [1 0 0 0 0 0 0 1 0 0 0 0 0 0 1 0 0 0 0 0 0 1 0 0 0 0 0 0 1 0 0 0 0 0 0 1 "
                "0 0 0 0 0 0 0 0 0 0 0 0], op=0) = 0x0",
                "CreateSubmixVoice(#6 ch=2 rate=48000 flags=0x0 stage=0x8000000 sends=[#3] effects=[6 on]) = 0x0",
                "#6.SetOutputMatrix(#3, 6x8, ...",
                "CreateSourceVoice(#7 tag=0xFFFE ch=1 rate=48000 flags=0x4 ratio=1 sends=[#5 #6] effects=[]) = 0x0",
                "#7.SubmitSourceBuffer(0x40, 19200 bytes, play 0+4800, loop 0+4800 x255) = 0x0",
                "#7.Start(op=0) = 0x0",
                "#5.SetChannelVolumes([1 1 1 1 1 1], op=0) = 0x0",
                "#6.SetChannelVolumes([1 1 1 1 1 1], op=0) = 0x0",
                "#5.SetEffectParameters(0, 52 bytes, ...",  // the reverb's own parameters back
                "#6.SetEffectParameters(0, 52 bytes, ...",
                "#5.SetEffectParameters(0, 52 bytes, ...",  // the default environment
                "#6.SetEffectParameters(0, 52 bytes, ...",
                "#5.SetChannelVolumes([0.8 0.8 0.8 0.8 0.8 0.8], op=0) = 0x0",
                "#6.SetChannelVolumes([0.8 0.8 0.8 0.8 0.8 0.8], op=0) = 0x0",
            });
  // The keep-alive signal: +-1e-5, looping.
  plat::test::FakeAudioVoiceState* keepAlive = rig.engine->Voice(7);
  ASSERT_NE(keepAlive, nullptr);
  // The buffer submitted above has 19200 bytes, that is 4800 floats or 100 ms at 48 kHz, so index
  // 4799 is its last sample.
  const auto* samples = reinterpret_cast<const f32*>(keepAlive->buffers.front().buffer.pAudioData);
  EXPECT_EQ(samples[0], 1e-5f);
  EXPECT_EQ(samples[4799], -1e-5f);
  EXPECT_TRUE(keepAlive->started);

  // The refusal has to come before any engine call, or the running graph would be disturbed; the
  // empty log below proves it.
  EXPECT_EQ(OrslDeviceStart(device, &config, nullptr), kOrslInternal);  // a second start
  EXPECT_TRUE(rig.engine->TakeLog().empty());
  // Destroy hands back the block's address and leaves freeing it to the caller.
  EXPECT_EQ(OrslDeviceDestroy(device), block.memory);
  // Teardown runs in reverse order of creation, so a sender is gone before its destination; the
  // engine does not let go of a voice that others still send to.
  ExpectLog(rig.engine->TakeLog(), {"#7.DestroyVoice() = 0x0", "#6.DestroyVoice() = 0x0", "#5.DestroyVoice() = 0x0",
                                    "#4.DestroyVoice() = 0x0", "#3.DestroyVoice() = 0x0", "#2.DestroyVoice() = 0x0",
                                    "#1.DestroyVoice() = 0x0", "UnregisterForCallbacks() = 0x0"});
  EXPECT_EQ(rig.engine->VoiceCount(), 0u);
}

TEST(OrslDevice, CreateRefusesBadArgumentsBeforeTouchingTheEngine) {
  FakeEngineRig rig;
  struct Case {
    const char* name;
    SOrslDeviceConfig config;
    // Added to the size the library asks for; -1 makes the block one byte too small.
    i32 sizeDelta;
    i32 expected;
  };
  SOrslDeviceConfig four = GameConfig();
  four.channels = 4;
  const Case cases[] = {
      {"4 channels", four, 0, kOrslBadArgument},
      {"5 groups", GameConfig(5), 0, kOrslBadArgument},
      {"one byte short", GameConfig(), -1, kOrslBadArgument},
  };
  for (const Case& c : cases) {
    const u32 size = OrslDeviceGetMemorySize(&c.config);
    Block block(size);
    // Starts as a non-null pointer, so the null check after the call proves that a refused create
    // clears the output.
    auto* out = reinterpret_cast<COrslDeviceCore*>(&rig);
    EXPECT_EQ(OrslDeviceCreate(&out, &c.config, block.memory, size + c.sizeDelta), c.expected) << c.name;
    EXPECT_EQ(out, nullptr) << c.name;
  }
  const SOrslDeviceConfig config = GameConfig();
  Block block(OrslDeviceGetMemorySize(&config));
  COrslDeviceCore* out = nullptr;
  // The size passed from here on is far above what the configuration needs, so each refusal comes
  // from the argument under test and not from the size. It also overstates the real block, so the
  // refusal must come before any write.
  EXPECT_EQ(OrslDeviceCreate(nullptr, &config, block.memory, 1 << 20), kOrslBadArgument);
  EXPECT_EQ(OrslDeviceCreate(&out, nullptr, block.memory, 1 << 20), kOrslBadArgument);
  EXPECT_EQ(OrslDeviceCreate(&out, &config, nullptr, 1 << 20), kOrslBadArgument);
  // Eight bytes into the block breaks the alignment the device requires.
  EXPECT_EQ(OrslDeviceCreate(&out, &config, static_cast<u8*>(block.memory) + 8, 1 << 20), kOrslBadArgument);
  EXPECT_EQ(OrslDeviceDestroy(nullptr), nullptr);
  EXPECT_EQ(rig.engine->VoiceCount(), 0u);
  EXPECT_EQ(rig.engine->CallbackCount(), 0u);
}

// Memory grows with what the configuration asks for.
TEST(OrslDevice, MemorySizeFollowsTheConfiguration) {
  // Ordered from least to most: no groups and no features, the game's configuration, then four
  // groups with equaliser, limiter and meters.
  const SOrslDeviceConfig configs[3] = {
      GameConfig(0, 0), GameConfig(),
      GameConfig(4, kOrslDeviceMasterEq | kOrslDeviceMasterLimiter | kOrslDeviceLevelMeters)};
  const u32 bare = OrslDeviceGetMemorySize(&configs[0]);
  const u32 game = OrslDeviceGetMemorySize(&configs[1]);
  const u32 full = OrslDeviceGetMemorySize(&configs[2]);
  EXPECT_EQ(bare % 16, 0u);
  EXPECT_LT(bare, game);
  EXPECT_LT(game, full);
  EXPECT_EQ(OrslDeviceGetMemorySize(nullptr), 0u);
  // The fullest configuration starts in exactly its size.
  FakeDevice d(configs[2]);
  EXPECT_EQ(d.created, kOrslOk);
}

TEST(OrslDevice, DownMixFollowsTheOutputDevice) {
  using Cell = std::tuple<u32, u32, f32>;  // output, submix channel, gain
  // Cells that are not listed must be zero. Channel 2 goes to both sides, channels 4 and 6 to the
  // left, 5 and 7 to the right, and channel 3 is dropped.
  const std::vector<Cell> layout2 = {{0, 0, 1.0f}, {0, 2, 0.707f}, {0, 4, 0.707f}, {0, 6, 0.707f},
                                     {1, 1, 1.0f}, {1, 2, 0.707f}, {1, 5, 0.707f}, {1, 7, 0.707f}};
  // Not an identity matrix: mask 0x63F puts the back pair at outputs 4 and 5 and the side pair at
  // 6 and 7, while the submix has the side pair at 4 and 5, so the two pairs cross over.
  const std::vector<Cell> layout8 = {{0, 0, 1.0f}, {1, 1, 1.0f}, {2, 2, 1.0f}, {3, 3, 1.0f},
                                     {4, 6, 1.0f}, {5, 7, 1.0f}, {6, 4, 1.0f}, {7, 5, 1.0f}};
  // Mask 0x70F has a single back centre at output 4, which stays silent; each side output takes
  // the side and the back channel of its side.
  const std::vector<Cell> layout7 = {{0, 0, 1.0f}, {1, 1, 1.0f}, {2, 2, 1.0f}, {3, 3, 1.0f},
                                     {5, 4, 1.0f}, {5, 6, 1.0f}, {6, 5, 1.0f}, {6, 7, 1.0f}};
  struct Case {
    const char* name;
    u32 outputs, mask, configured;
    i32 result;
    // False when the start succeeds without setting a matrix, as for the mono mask, or when it
    // fails.
    bool matrix;
    std::vector<Cell> cells;
  };
  // The matrix depends on both the configured channels and the device's mask. Stereo configured on
  // a 7.1 device fills just the first two outputs, and a mask without a layout of its own, such as
  // 0x33F, falls back to the stereo layout. One channel that claims both front bits is a
  // contradiction and fails the start.
  const Case cases[] = {
      {"stereo", 2, 0x3, 2, kOrslOk, true, layout2},
      {"mono mask", 1, 0x4, 2, kOrslOk, false, {}},
      {"one channel with both front bits", 1, 0x3, 2, kOrslDeviceFailure, false, {}},
      {"7.1 device, stereo configured", 8, 0x63F, 2, kOrslOk, true, layout2},
      {"7.1", 8, 0x63F, 8, kOrslOk, true, layout8},
      {"7 channels", 7, 0x70F, 8, kOrslOk, true, layout7},
      {"6 channels with an unknown mask", 6, 0x33F, 8, kOrslOk, true, layout2},
  };
  for (const Case& c : cases) {
    SOrslDeviceConfig config = GameConfig();
    config.channels = c.configured;
    FakeDevice d(config, {FakeAudioEngine::MakeDevice(c.outputs, 48000, c.mask)});
    ASSERT_EQ(d.created, c.result) << c.name;
    if (c.result != kOrslOk) {
      EXPECT_EQ(d.engine->VoiceCount(), 0u) << c.name;  // nothing of the graph remains
      continue;
    }
    // Voice 2 is the master submix; its matrices are keyed by destination voice, and 1 is the
    // mastering voice.
    const auto& matrices = d.engine->Voice(2)->matrices;  // the master submix into the mastering voice
    ASSERT_EQ(matrices.count(1), c.matrix ? 1u : 0u) << c.name;
    if (!c.matrix) continue;
    std::vector<f32> expected(8 * c.outputs, 0.0f);
    // Rows are outputs and columns are the eight submix channels: the cell for output 1, channel 5
    // lands at 1 * 8 + 5 = 13.
    for (const auto& [out, in, gain] : c.cells) expected[out * 8 + in] = gain;
    EXPECT_EQ(matrices.at(1), expected) << c.name;
  }
}

// Breaks the build at points from the first engine call to the last reverb settings, so that each
// stage of the cleanup has to cope with a graph that is partly built.
TEST(OrslDevice, AFailedBuildLeavesNothingBehind) {
  struct Case {
    const char* method;
    // Matching calls let through before the failing one. Submix voices are created as #2 to #6, so
    // skipping 1 fails group 0 (#3) and skipping 4 fails the second reverb voice (#6).
    u32 skip;
  };
  const Case cases[] = {
      {"Initialize", 0},        {"CreateMasteringVoice", 0}, {"SetOutputMatrix", 0},   {"SetEffectChain", 0},
      {"CreateSubmixVoice", 1}, {"CreateSubmixVoice", 4},    {"CreateSourceVoice", 0}, {"Start", 0},
      {"SetChannelVolumes", 1},
  };
  for (const Case& c : cases) {
    FakeEngineRig rig;
    rig.engine->FailCall(c.method, plat::E_FAIL, c.skip);
    const SOrslDeviceConfig config = GameConfig();
    Block block(OrslDeviceGetMemorySize(&config));
    COrslDeviceCore* device = nullptr;
    EXPECT_EQ(OrslDeviceCreate(&device, &config, block.memory, OrslDeviceGetMemorySize(&config)), kOrslDeviceFailure)
        << c.method;
    EXPECT_EQ(device, nullptr);
    EXPECT_EQ(rig.engine->VoiceCount(), 0u) << c.method;
    EXPECT_EQ(rig.engine->CallbackCount(), 0u) << c.method;
    // AddRef answers the new count, so 2 means that just the rig's own reference was left; the
    // Release below takes the extra one back.
    EXPECT_EQ(rig.engine->AddRef(), 2u) << c.method;  // the device let go of the engine
    rig.engine->Release();
  }
}

TEST(OrslDevice, WithoutComTheStartFails) {
  FakeEngineRig rig;
  // The switch outlives this test's objects, so it has to be reset below. The check in between is
  // an EXPECT, which carries on after a failure and so cannot skip the reset.
  plat::test::FailCoInitialize(true);
  const SOrslDeviceConfig config = GameConfig();
  Block block(OrslDeviceGetMemorySize(&config));
  COrslDeviceCore* device = nullptr;
  EXPECT_EQ(OrslDeviceCreate(&device, &config, block.memory, OrslDeviceGetMemorySize(&config)), kOrslDeviceFailure);
  plat::test::FailCoInitialize(false);
  // Not even Initialize may be reached when COM is missing.
  EXPECT_TRUE(rig.engine->TakeLog().empty());
}

// Routes 0 and 1 go to the master submix and reverb A, and route 2 adds the detector if there is
// one. From 3 on, route 3 + g means group g: with four groups, route 6 is group 3, voice #6. Just
// group 0 also feeds reverb B, and a route to a group that does not exist falls back to the main
// route, as 4 and 200 do with one group.
TEST(OrslDevice, SendRoutes) {
  struct Case {
    u8 groups;
    u8 route;
    const char* voices;
  };
  // Game configuration: #2 master submix, #3 group 0, #4 detector, #5/#6 reverb A/B.
  // No groups: #3 reverb A. Four groups: #3-#6 groups, #7 detector, #8/#9 reverb A/B.
  const Case cases[] = {
      {1, 0, "#2 #5"}, {1, 1, "#2 #5"}, {1, 2, "#2 #5 #4"}, {1, 3, "#3 #6"}, {1, 4, "#2 #5"}, {1, 200, "#2 #5"},
      {0, 2, "#2 #3"}, {0, 3, "#2 #3"}, {4, 3, "#3 #9"},    {4, 4, "#4"},    {4, 6, "#6"},    {4, 2, "#2 #8 #7"},
  };
  for (const Case& c : cases) {
    FakeDevice d(GameConfig(c.groups));
    // Three entries are enough for the longest route, the ducking one with its detector.
    plat::AudioSendDescriptor sends[3] = {};
    const u32 n = OrslDeviceGetSends(d.device, sends, c.route);
    std::string names;
    // Names are joined in send order, so the order of the sends is checked as well as the set.
    for (u32 i = 0; i < n; ++i) {
      EXPECT_EQ(sends[i].Flags, 0u);
      names += (i ? " " : "") + FakeAudioEngine::Name(d.Voice(sends[i].pOutputVoice));
    }
    EXPECT_EQ(names, c.voices) << "groups " << int(c.groups) << " route " << int(c.route);
  }
}

// Records the steps the device runs.
struct Client final : IOrslDeviceClient {
  std::string name;
  // Shared between the clients of a test, so that it shows the order of steps across them.
  std::vector<std::string>* trace;
  Client(std::string n, std::vector<std::string>* t) : name(std::move(n)), trace(t) {}
  void OnDevicePreUpdate() override { trace->push_back(name + ".pre"); }
  void OnDeviceUpdate() override { trace->push_back(name + ".step"); }
};

TEST(OrslDevice, RegistryAndUpdateByMask) {
  FakeDevice d;
  std::vector<std::string> trace;
  Client se("se", &trace), set("set", &trace), extra("extra", &trace);
  std::vector<Client> players;
  // The vector may move its elements while it grows. The device keeps plain pointers to its
  // clients, so registration has to wait until the last one is in place.
  for (int i = 0; i < 5; ++i) players.emplace_back("p" + std::to_string(i), &trace);

  EXPECT_EQ(OrslDeviceRegisterEffectManager(d.device, &se), 0);
  // The effect manager has a single slot; a second one is refused and the first stays registered.
  EXPECT_EQ(OrslDeviceRegisterEffectManager(d.device, &extra), kOrslInternal);
  // A player's registration answers its slot, and slot i answers to the update bit
  // kOrslUpdatePlayer0 << i.
  for (int i = 0; i < 4; ++i) EXPECT_EQ(OrslDeviceRegisterStreamPlayer(d.device, &players[i]), i);
  EXPECT_EQ(OrslDeviceRegisterStreamPlayer(d.device, &players[4]), kOrslInternal);  // no bit 25
  EXPECT_EQ(OrslDeviceRegisterStreamSet(d.device, &set), 0);
  EXPECT_EQ(OrslDeviceRegisterStreamSet(d.device, nullptr), kOrslBadArgument);

  EXPECT_EQ(OrslDeviceUpdate(d.device, kOrslUpdatePlayer0), kOrslOk);
  EXPECT_THAT(trace, testing::ElementsAre("p0.pre", "p0.step"));
  trace.clear();
  // The update makes two rounds: the pre-update of each selected client, then the steps, both in
  // the order effect manager, players by slot, stream set. A step can therefore count on the whole
  // pre-update round being over.
  EXPECT_EQ(OrslDeviceUpdate(d.device, kOrslUpdateAll), kOrslOk);
  EXPECT_THAT(trace, testing::ElementsAre("se.pre", "p0.pre", "p1.pre", "p2.pre", "p3.pre", "set.pre", "se.step",
                                          "p0.step", "p1.step", "p2.step", "p3.step", "set.step"));

  // Answers the slot that was freed; a second try finds no such client and is a bad argument.
  EXPECT_EQ(OrslDeviceUnregisterStreamPlayer(d.device, &players[1]), 1);
  EXPECT_EQ(OrslDeviceUnregisterStreamPlayer(d.device, &players[1]), kOrslBadArgument);
  // The object has to be the one registered in that place: the effect manager does not pass for
  // the stream set.
  EXPECT_EQ(OrslDeviceUnregisterStreamSet(d.device, &se), kOrslBadArgument);
  EXPECT_EQ(OrslDeviceUnregisterEffectManager(d.device, nullptr), kOrslBadArgument);
  trace.clear();
  // Selects slot 1, which is now empty; an empty slot is skipped and is no error.
  EXPECT_EQ(OrslDeviceUpdate(d.device, kOrslUpdatePlayer0 << 1), kOrslOk);
  EXPECT_TRUE(trace.empty());
  // Slots 0, 2 and 3 are still taken, so the new player gets the gap at 1 and the others keep
  // their numbers.
  EXPECT_EQ(OrslDeviceRegisterStreamPlayer(d.device, &players[4]), 1);  // the freed slot
}

TEST(OrslDevice, EightPlayerSlotsWithBit25) {
  FakeDevice d(GameConfig(1, kOrslDeviceEightPlayers));
  std::vector<std::string> trace;
  std::vector<Client> players;
  for (int i = 0; i < 9; ++i) players.emplace_back("p" + std::to_string(i), &trace);
  for (int i = 0; i < 8; ++i) EXPECT_EQ(OrslDeviceRegisterStreamPlayer(d.device, &players[i]), i);
  EXPECT_EQ(OrslDeviceRegisterStreamPlayer(d.device, &players[8]), kOrslInternal);
  // The bit of the last slot, 7, must reach its player and no other.
  EXPECT_EQ(OrslDeviceUpdate(d.device, kOrslUpdatePlayer0 << 7), kOrslOk);
  EXPECT_THAT(trace, testing::ElementsAre("p7.pre", "p7.step"));
}

// A device that was never started answers -1 (or nothing) everywhere.
TEST(OrslDevice, UnstartedDevice) {
  // Room for the object alone is enough here, as the effects take their memory from the block
  // during a start.
  Block block(sizeof(COrslDeviceCore));
  auto* device = new (block.memory) COrslDeviceCore();
  std::vector<std::string> trace;
  Client client("c", &trace);
  SOrslListener listener{};
  const SOrslReverbEnvironment environment{};
  plat::AudioSendDescriptor sends[3];
  plat::AudioDeviceDetails details;
  EXPECT_EQ(OrslDeviceUpdate(device, 0), kOrslNotInitialised);
  EXPECT_EQ(OrslDeviceRegisterStreamPlayer(device, &client), kOrslNotInitialised);
  EXPECT_EQ(OrslDeviceUnregisterStreamPlayer(device, &client), kOrslNotInitialised);
  EXPECT_EQ(OrslDeviceGetListener(device, &listener), kOrslNotInitialised);
  EXPECT_EQ(OrslDeviceSetListener(device, &listener, 1), kOrslNotInitialised);
  EXPECT_EQ(OrslDeviceSetReverb(device, &environment, 1.0f), kOrslNotInitialised);
  // Even with a null record the answer is "not initialised", not "bad argument".
  EXPECT_EQ(OrslDeviceSetMasterLimiter(device, nullptr), kOrslNotInitialised);
  EXPECT_EQ(OrslDeviceGetSends(device, sends, 0), 0u);
  EXPECT_EQ(OrslDeviceGetEngine(device), nullptr);
  EXPECT_EQ(OrslDeviceGetOutputDetails(device, &details), plat::CO_E_NOTINITIALIZED);
  // An unstarted device still counts as being on the default output.
  EXPECT_EQ(OrslDeviceIsDefaultOutput(device), 1);
  // With a timeout of 0 this is a poll, so it answers false without waiting.
  EXPECT_FALSE(OrslDeviceWaitForPass(device, 0, 0));
  // Destroy has to work without a start too: there is no graph to release, and the block comes
  // back as usual.
  EXPECT_EQ(OrslDeviceDestroy(device), block.memory);
}

TEST(OrslDevice, OutputDetailsAndEngine) {
  // The rig offers two outputs; the game's configuration picks the first one, with two channels.
  FakeDevice d(GameConfig(), {FakeAudioEngine::MakeDevice(2, 48000, 0x3), FakeAudioEngine::MakeDevice(6, 48000, 0x3F)});
  plat::AudioDeviceDetails details{};
  EXPECT_EQ(OrslDeviceGetOutputDetails(d.device, &details), plat::S_OK);
  EXPECT_EQ(details.OutputFormat.Format.nChannels, 2);
  EXPECT_EQ(OrslDeviceIsDefaultOutput(d.device), 1);
  // The getter hands out a reference of its own, which the caller must release.
  plat::IAudioEngine* engine = OrslDeviceGetEngine(d.device);
  EXPECT_EQ(engine, static_cast<plat::IAudioEngine*>(d.engine));
  engine->Release();
  EXPECT_NE(OrslDeviceGetFeatures(d.device) & kOrslFeatureSse2, 0u);

  SOrslDeviceConfig second = GameConfig();
  // Index 1 is the six-channel output, so the details below must come from there and the device is
  // no longer on the default output.
  second.outputDevice = 1;
  FakeDevice other(second, {FakeAudioEngine::MakeDevice(2, 48000, 0x3), FakeAudioEngine::MakeDevice(6, 48000, 0x3F)});
  ASSERT_EQ(other.created, kOrslOk);
  EXPECT_EQ(OrslDeviceIsDefaultOutput(other.device), 0);
  EXPECT_EQ(OrslDeviceGetOutputDetails(other.device, &details), plat::S_OK);
  EXPECT_EQ(details.OutputFormat.Format.nChannels, 6);
}

TEST(OrslDevice, PostedCallsRunOnTheWorkerThread) {
  FakeDevice d;
  const plat::DWORD caller = plat::GetCurrentThreadId();
  plat::DWORD outer = 0, inner = 0;
  // The call returns after the function has run, which is what makes it sound to capture locals by
  // reference and to read them right afterwards.
  OrslRunOnDevice(d.device, [&] {
    outer = plat::GetCurrentThreadId();
    OrslRunOnDevice(d.device, [&] { inner = plat::GetCurrentThreadId(); });  // at once, no deadlock
  });
  EXPECT_NE(outer, caller);
  EXPECT_EQ(inner, outer);
  // The worker lock is free on the worker thread and held elsewhere.
  OrslRunOnDevice(d.device, [&] { COrslDeviceWorkerLock free(d.device); });
}

TEST(OrslDevice, PassClock) {
  FakeDevice d;
  EXPECT_EQ(OrslDeviceGetPassCount(d.device), 0u);
  EXPECT_FALSE(OrslDeviceWaitForPass(d.device, 0, 0));
  // It does not matter whether the pass ends before or after the thread starts to wait: the wait
  // compares the count with the 0 it was given, so a pass that came first is not lost. The 10
  // seconds just bound a failing run.
  std::thread waiter([&] { EXPECT_TRUE(OrslDeviceWaitForPass(d.device, 0, 10000)); });
  d.engine->RunPass();
  waiter.join();
  d.engine->RunPass();
  d.engine->RunPass();
  EXPECT_EQ(OrslDeviceGetPassCount(d.device), 3u);
  // A pass is 10 ms long, so three passes make 30 ms.
  EXPECT_EQ(OrslDeviceGetTimeMs(d.device), 30u);
  // The count is 3 and the caller has seen 2, so the wait succeeds at once even with no time
  // allowed.
  EXPECT_TRUE(OrslDeviceWaitForPass(d.device, 2, 0));
}

// A registrant that holds its own lock takes the device lock first; the
// update takes the device lock and then the client's lock. Both orders agree,
// so neither a deadlock nor (under the thread sanitizer) an inversion shows.
TEST(OrslDeviceMt, RegistrationAndUpdateTakeTheLocksInOneOrder) {
  FakeDevice d(GameConfig(0));
  struct LockedClient final : IOrslDeviceClient {
    std::mutex lock;
    u32 steps = 0;
    COrslDeviceCore* device = nullptr;
    void OnDeviceUpdate() override {
      // Runs with the device lock already held by the update, so the order here is device lock,
      // then client lock.
      std::lock_guard<std::mutex> hold(lock);
      ++steps;
      OrslPanner panner;
      // Must not block, although this thread already holds the device lock through the update.
      OrslDeviceGetPanner(device, &panner);  // a device call from inside the object's lock
    }
  };
  // Four clients for the four player slots, so a registration can never find the registry full.
  LockedClient clients[4];
  for (LockedClient& c : clients) c.device = d.device;
  std::atomic<bool> stop{false};
  std::thread updater([&] {
    while (!stop) OrslDeviceUpdate(d.device, kOrslUpdateAll);
  });
  std::vector<std::thread> registrants;
  for (LockedClient& c : clients) {
    registrants.emplace_back([&] {
      for (int i = 0; i < 200; ++i) {
        // The device lock is taken first, as in the update; swapping these two lines would allow a
        // deadlock with the updater. It is held over both calls, so no update can run while the
        // client is registered in this loop.
        COrslDeviceLock device(d.device);
        std::lock_guard<std::mutex> own(c.lock);
        const i32 slot = OrslDeviceRegisterStreamPlayer(d.device, &c);
        EXPECT_GE(slot, 0);
        // The slot can differ from round to round as the other threads come and go, but within a
        // round it must stay the same.
        EXPECT_EQ(OrslDeviceUnregisterStreamPlayer(d.device, &c), slot);
      }
      COrslDeviceLock device(d.device);
      std::lock_guard<std::mutex> own(c.lock);
      // This last registration is left in place, so that the final update finds all four clients.
      EXPECT_GE(OrslDeviceRegisterStreamPlayer(d.device, &c), 0);
    });
  }
  // The registrants finish before the updater is told to stop, so updates compete with them to the
  // end.
  for (std::thread& t : registrants) t.join();
  stop = true;
  updater.join();
  // The updater may have stopped before it saw the last registrations; this update guarantees each
  // client the step that is checked below.
  ASSERT_EQ(OrslDeviceUpdate(d.device, kOrslUpdateAll), kOrslOk);
  for (LockedClient& c : clients) {
    std::lock_guard<std::mutex> own(c.lock);
    EXPECT_GE(c.steps, 1u);
  }
}

}  // namespace
