/*
 * Checks which floats of the environment block each parameter command changes, and that nothing
 * else moves. The block starts filled with -7, a value the tests do not write, so a changed float
 * can be found by comparison. Simple cases call the command functions directly with cells built
 * here; others write a script block and run it through the interpreter, which adds the cell
 * reading, the faults and the skip pass. One look target records the writes, the camera resets and
 * the preset hours for both routes.
 */
#include "game/event/scene/event_param_commands.h"

#include <gtest/gtest.h>

#include <bit>
#include <cstring>
#include <string>
#include <vector>

#include "game/render/renderer.h"
#include "tools/fixtures/event_script.h"

namespace {

class ParamLookTarget : public IEventLookTarget {
 public:
  ParamLookTarget() : block(kEventEnvironmentFloats, -7.0f) {}
  f32* GetEnvironmentBlock() override { return block.data(); }
  EventCameraParams* GetCameraParams() override { return &camera; }
  void ResetCamera() override { ++resets; }
  void ApplyEnvironmentPreset(f32 hour) override { hours.push_back(hour); }

  std::vector<f32> block;
  EventCameraParams camera;
  int resets = 0;
  std::vector<f32> hours;
};

// Runs scripts as the event scene does for these two families.
struct ParamScriptScene : IEventScriptScene {
  bool RunCommand(CEventScriptContext&, EventScriptPass, const EventScriptCall& call) override {
    // The family found for the code picks the function. This split matters because each function
    // asserts on a code that belongs to the other.
    if (call.family == EventCommandFamily::kEnvironment) return RunEventEnvironmentCommand(&look, call);
    return RunEventParamCommand(&look, call);
  }
  void ApplyMusicRequest(CEventScriptContext&) override {}
  ParamLookTarget look;
};

// The commands at stamp 0, then a stamp far off and the end.
std::vector<u8> EnvScriptBytes(const std::vector<talv::fixtures::EventCommand>& commands) {
  talv::fixtures::EventBlockSpec spec;
  spec.commands = {talv::fixtures::EventStamp(0)};
  spec.commands.insert(spec.commands.end(), commands.begin(), commands.end());
  // The run to frame 0 does not reach this stamp, so it stops in mid-script with the commands
  // under test already done.
  spec.commands.push_back(talv::fixtures::EventStamp(1000));
  spec.commands.push_back(talv::fixtures::EventEnd());
  return talv::fixtures::WriteEventScriptBlock(spec);
}

// The settings reader is a plain function that takes only an index, so the value a case wants has
// to reach it through a global.
u32 g_envShadowsSetting = 0;
// Index 13 is the one the shadow override asks for; other settings read as 0.
u32 EnvSettingsReader(u32 index) { return index == 13 ? g_envShadowsSetting : 0; }

u32 ParamBits(f32 value) {
  u32 bits;
  // Copies the bits, so -0.0f gives 0x80000000, the keep marker, and not integer 0.
  std::memcpy(&bits, &value, sizeof(bits));
  return bits;
}

EventScriptCall ParamCall(u16 code, const std::vector<u32>& args) {
  EventScriptCall call;
  call.code = code;
  call.index = FindEventScriptCode(code);
  call.family = EventScriptFamily(call.index);
  // Borrowed from the caller's vector. A braced list at the call site lives until the full
  // expression ends, which is long enough for a command run in that same expression.
  call.args = args.data();
  call.argCount = static_cast<u32>(args.size());
  return call;
}

// Cells 1, 2, 3, ... as floats 1.0, 2.0, 3.0, ...
std::vector<u32> CountingCells(u32 count) {
  std::vector<u32> cells;
  // The value stored in a float therefore names the 1-based cell it came from, which makes a
  // shifted run visible.
  for (u32 i = 1; i <= count; ++i) cells.push_back(ParamBits(static_cast<f32>(i)));
  return cells;
}

}  // namespace

TEST(EventParamCommandsTest, WritesTheEnvironmentFloatsOfEachCommand) {
  struct Case {
    u16 code;
    u32 cells;
    std::vector<std::pair<u32, f32>> writes;  // float index, value (the cell number)
  };
  // For longer runs only the two ends are listed. The changed-float count below covers the middle:
  // 5330 lists 257 and 269 and must change 13.
  const Case cases[] = {
      {5030, 12, {}},
      {5070, 3, {{390, 1}, {391, 2}, {392, 3}}},
      {5090, 8, {{412, 1}, {413, 2}, {414, 3}, {415, 5}, {416, 6}, {417, 7}}},
      {5310, 10, {{234, 1}, {242, 9}}},
      {5320, 15, {{243, 1}, {244, 2}, {245, 4}, {256, 15}}},
      {5330, 13, {{257, 1}, {269, 13}}},
      {5340, 11, {{270, 1}, {280, 11}}},
      {5350, 14, {{281, 1}, {293, 13}}},
      {5360, 10, {{294, 1}, {303, 10}}},
      {5370, 9, {{304, 1}, {311, 8}}},
      {5400, 2, {{535, 1}, {536, 2}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.code);
    // The script table must put the code in this family too, or a script would send it to the
    // other function.
    EXPECT_EQ(EventScriptFamily(FindEventScriptCode(c.code)), EventCommandFamily::kCameraParams);
    ParamLookTarget target;
    const std::vector<u32> cells = CountingCells(c.cells);
    ASSERT_TRUE(RunEventParamCommand(&target, ParamCall(c.code, cells)));
    for (const auto& [index, value] : c.writes) EXPECT_EQ(target.block[index], value) << index;
    // Exactly as many floats changed as the command writes by its run table.
    u32 changed = 0;
    for (const f32 value : target.block) changed += value != -7.0f;
    // One entry per case, in the order of the case list, picked by the position of the current
    // case. The loop takes its cases by reference, which the pointer subtraction relies on. 5090
    // needs 8 cells but changes 6 floats.
    const u32 expected[] = {0, 3, 6, 9, 14, 13, 11, 13, 10, 8, 2};
    EXPECT_EQ(changed, expected[&c - cases]);

    // One cell short: nothing is written and the pass stops.
    ParamLookTarget shortTarget;
    // Drops the last cell. For 5090 that cell is never stored, yet the command must still be
    // refused, so the check is on the cells carried and not on those used.
    const std::vector<u32> fewer(cells.begin(), cells.end() - 1);
    EXPECT_FALSE(RunEventParamCommand(&shortTarget, ParamCall(c.code, fewer)));
    for (const f32 value : shortTarget.block) ASSERT_EQ(value, -7.0f);
  }
}

TEST(EventParamCommandsTest, NegativeZeroKeepsTheValuePositiveZeroWrites) {
  ParamLookTarget target;
  // The first cell leaves float 535 at -7, while the positive zero in the second is a value and
  // replaces the -7 in 536.
  ASSERT_TRUE(RunEventParamCommand(&target, ParamCall(5400, {kEventKeepBits, ParamBits(0.0f)})));
  EXPECT_EQ(target.block[535], -7.0f);
  EXPECT_EQ(target.block[536], 0.0f);
  // With no environment block the command is read and does nothing.
  EXPECT_TRUE(RunEventParamCommand(nullptr, ParamCall(5400, {0, 0})));
}

TEST(EventParamCommandsTest, CameraParametersAreStoredAndApplied) {
  ParamLookTarget target;
  target.camera.storedFar = 500.0f;
  // The far cell holds the keep marker, so the 500 set above must survive. The third cell is a
  // plain integer, not a float. The 90 and 30 are degrees and come back as about 1.5708 and 0.5236
  // radians.
  const std::vector<u32> cells = {ParamBits(0.5f),  kEventKeepBits, 77u,           ParamBits(90.0f),
                                  ParamBits(2.0f), ParamBits(30.0f), ParamBits(1.5f)};
  ASSERT_TRUE(RunEventParamCommand(&target, ParamCall(5000, cells)));
  EXPECT_EQ(target.camera.storedNear, 1.0f);  // raised to the minimum
  EXPECT_EQ(target.camera.storedFar, 500.0f);
  EXPECT_EQ(target.camera.storedWord, 77u);
  EXPECT_FLOAT_EQ(target.camera.storedRoll, 1.5707963f);
  EXPECT_EQ(target.camera.storedScale, 2.0f);
  EXPECT_FLOAT_EQ(target.camera.storedFov, 0.5235988f);
  EXPECT_EQ(target.camera.storedAspect, 1.5f);
  EXPECT_EQ(target.resets, 1);

  // Only the far value is given. A kept near cell must leave the stored 1 alone, and the view
  // angle must not be converted to radians a second time.
  const std::vector<u32> keepNear = {kEventKeepBits, ParamBits(9.0f), kEventKeepBits, kEventKeepBits,
                                     kEventKeepBits, kEventKeepBits,  kEventKeepBits};
  ASSERT_TRUE(RunEventParamCommand(&target, ParamCall(5000, keepNear)));
  EXPECT_EQ(target.camera.storedNear, 1.0f);
  EXPECT_EQ(target.camera.storedFar, 9.0f);
  EXPECT_FLOAT_EQ(target.camera.storedFov, 0.5235988f);
  EXPECT_EQ(target.resets, 2);

  // Six of the seven cells. The reset count stays at 2, so the refused command did not touch the
  // camera either.
  EXPECT_FALSE(RunEventParamCommand(&target, ParamCall(5000, {0, 0, 0, 0, 0, 0})));
  EXPECT_EQ(target.resets, 2);
}

TEST(EventParamCommandsTest, ABadCellKindInAScriptWritesNothing) {
  // Through the interpreter: the kind-2 cell fails the read before any write.
  talv::fixtures::EventCommand command = talv::fixtures::EventCmd(5070, {});
  // Two good cells stand before the bad one. If cells were stored as they were read, floats 390
  // and 391 would already have changed when the fault came up.
  command.cells = {talv::fixtures::EventFloat(1.0f), talv::fixtures::EventFloat(2.0f), {2, 0}};
  talv::fixtures::EventBlockSpec spec;
  spec.commands = {command};
  const std::vector<u8> bytes = talv::fixtures::WriteEventScriptBlock(spec);
  CEventScriptBlock block;
  ASSERT_TRUE(block.SetData(bytes.data(), bytes.size()));

  struct Scene : IEventScriptScene {
    bool RunCommand(CEventScriptContext&, EventScriptPass, const EventScriptCall& call) override {
      return RunEventParamCommand(&look, call);
    }
    void ApplyMusicRequest(CEventScriptContext&) override {}
    ParamLookTarget look;
  } scene;
  CEventScriptContext context;
  context.Attach(&scene, &block, 0);
  EXPECT_FALSE(context.RunToFrame(0));
  EXPECT_EQ(context.GetFault(), EventScriptFault::kBadCellKind);
  for (const f32 value : scene.look.block) ASSERT_EQ(value, -7.0f);
}

TEST(EventEnvironmentCommandsTest, WriteTheirFloatsByForm) {
  using namespace talv::fixtures;
  // The same bits as kEventKeepBits, written as a float so that it can stand in the float lists
  // below.
  constexpr f32 kKeep = -0.0f;
  struct Case {
    std::string name;
    EventCommand command;
    std::vector<std::pair<u32, f32>> writes;  // float index, value (bits compared)
    u32 shadows = 0;
  };
  // Each list names every float its command changes, because the number of changed floats must
  // equal the list's length. An empty list therefore means that the command passes and writes
  // nothing. In the light cases yaw 0 and pitch 0 give the direction (0, 0, -1), with both zeros
  // positive.
  const Case cases[] = {
      {"keep marker and positive zero", EventFloats(5540, {kKeep, 0.0f}), {{554, 0.0f}}},
      {"light with one colour cell kept",
       EventEnvLight(11, {1.0f, kKeep, 3.0f, 4.0f}, 0.0f, 0.0f, 5.0f),
       {{12, 0.0f}, {13, 0.0f}, {14, -1.0f}, {15, 5.0f}}},
      {"light yaw 0 pitch 0",
       EventEnvLight(10, {0.5f, 0.25f, 0.125f, 1.0f}, 0.0f, 0.0f, 2.0f),
       {{0, 0.5f}, {1, 0.25f}, {2, 0.125f}, {3, 1.0f}, {4, 0.0f}, {5, 0.0f}, {6, -1.0f}, {7, 2.0f}}},
      {"light selector in the low 16 bits", EventEnvLight(0x1000D, {1, 2, 3, 4}, 0.0f, 0.0f, kKeep),
       {{24, 1}, {25, 2}, {26, 3}, {27, 4}, {28, 0.0f}, {29, 0.0f}, {30, -1.0f}}},
      {"light slot 5 has no scalar", EventEnvLight(5, {1, 2, 3, 4}, 0.0f, 0.0f, 9.0f),
       {{75, 1}, {76, 2}, {77, 3}, {78, 4}, {79, 0.0f}, {80, 0.0f}, {81, -1.0f}}},
      {"light direction kept by its third cell", EventEnvLight(12, {1, 2, 3, 4}, 0.0f, 0.0f, 6.0f, kKeep),
       {{16, 1}, {17, 2}, {18, 3}, {19, 4}, {23, 6}}},
      {"light selector naming no slot", EventEnvLight(14, {1, 2, 3, 4}, 0.0f, 0.0f, 6.0f), {}},
      {"guarded vector all zero",
       EventFloats(5380, {0.0f, 0.0f, 0.0f, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14}),
       {{521, 4}, {522, 5}, {523, 6}, {524, 7}, {525, 8}, {526, 9}, {527, 10}, {528, 11}, {529, 12}}},
      {"guarded vector with one small part",
       EventFloats(5380, {0.0f, 0.0f, 0.00002f, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14}),
       {{518, 0.0f}, {519, 0.0f}, {520, 0.00002f}, {521, 4}, {522, 5}, {523, 6}, {524, 7}, {525, 8}, {526, 9},
        {527, 10}, {528, 11}, {529, 12}}},
      {"shadow floats at Shadows 3", EventCountingFloats(5200, 9),
       {{60, 0.0f}, {61, 0.0f}, {62, 0.0f}, {63, 0.5f}, {64, 1.0f}, {65, 6}, {66, 7}}, 3},
      {"shadow floats at Shadows 2", EventCountingFloats(5200, 9),
       {{60, 1}, {61, 2}, {62, 3}, {63, 4}, {64, 5}, {65, 6}, {66, 7}}, 2},
      {"second shadow floats at Shadows 3", EventCountingFloats(5210, 9),
       {{67, 0.0f}, {68, 3}, {69, 0.0f}, {70, 5}, {71, 0.0f}, {72, 7}, {73, 0.0f}, {74, 9}}, 3},
      {"5490 selector 2", EventEnvRecord(5490, {1, 2, 3, 4, 5, 6, 7}, 2), {}},
      {"5500 selector 2", EventEnvRecord(5500, {1}, 2), {}},
      {"5520 selector 2", EventEnvRecord(5520, {1, 2, 3, 4}, 2), {}},
      {"5510 selector 3", EventEnvRecord(5510, {1, 2, 3, 4, 5, 6, 7, 8}, 3), {}},
      {"5490 selector 1", EventEnvRecord(5490, {1, 2, 3, 4, 5, 6, 7}, 1),
       {{174, 1}, {175, 2}, {176, 3}, {180, 4}, {184, 5}, {186, 6}, {185, 7}}},
      {"5500 selector 3", EventEnvRecord(5500, {8}, 3), {{59, 8}}},
      {"5510 selector 1", EventEnvRecord(5510, {1, 2, 3, 4, 5, 6, 7, 8}, 1),
       {{576, 1}, {577, 2}, {578, 3}, {580, 4}, {581, 5}, {582, 6}, {583, 7}, {584, 8}}},
      {"5470 selector 2", EventEnvRecord(5470, {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13}, 2),
       {{32, 1}, {33, 2}, {34, 3}, {35, 4}, {36, 5}, {37, 6}, {38, 7}, {39, 8}, {40, 9}, {41, 10}, {42, 11},
        {43, 12}, {44, 13}}},
      {"5430 crosses its first two", EventCountingFloats(5430, 4), {{405, 1}, {404, 2}, {406, 3}, {407, 4}}},
      {"5550 leaves float 337", EventCountingFloats(5550, 15),
       {{331, 1}, {332, 2}, {333, 3}, {334, 4}, {335, 5}, {336, 6}, {338, 8}, {339, 9}, {340, 10}, {341, 11},
        {342, 12}, {343, 13}, {344, 14}, {345, 15}}},
      {"5530 in three runs", EventCountingFloats(5530, 16),
       {{539, 1}, {540, 2}, {541, 3}, {542, 4}, {543, 5}, {544, 6}, {545, 7}, {546, 8}, {547, 9}, {548, 10},
        {549, 12}, {550, 13}, {551, 14}, {552, 16}}},
      {"reserved 5150", EventCountingFloats(5150, 16), {}},
      {"5800 at the block's end", EventCountingFloats(5800, 13),
       {{505, 1}, {506, 2}, {507, 3}, {508, 4}, {509, 5}, {510, 6}, {511, 7}, {512, 8}, {513, 9}, {514, 10},
        {515, 11}, {516, 12}, {517, 13}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(EventScriptFamily(FindEventScriptCode(c.command.code)), EventCommandFamily::kEnvironment);
    g_envShadowsSetting = c.shadows;
    // The reader is installed for the run and taken out right after it, so one case's Shadows
    // value does not reach later tests.
    SetRendererSettingsReader(EnvSettingsReader);
    // A second command after it shows the pass went on.
    const std::vector<u8> bytes = EnvScriptBytes({c.command, EventFloats(5590, {42.0f})});
    CEventScriptBlock block;
    ASSERT_TRUE(block.SetData(bytes.data(), bytes.size()));
    ParamScriptScene scene;
    CEventScriptContext context;
    context.Attach(&scene, &block, 0);
    EXPECT_TRUE(context.RunToFrame(0));
    SetRendererSettingsReader(nullptr);
    EXPECT_EQ(scene.look.block[555], 42.0f);
    // Puts the marker's float back to the fill value, so the count below covers only the command
    // under test.
    scene.look.block[555] = -7.0f;

    for (const auto& [index, value] : c.writes) {
      // Comparing bits tells the two zeros apart, which a float comparison would call equal. It
      // would catch a negative zero stored as a light direction.
      EXPECT_EQ(std::bit_cast<u32>(scene.look.block[index]), std::bit_cast<u32>(value)) << index;
    }
    u32 changed = 0;
    for (const f32 value : scene.look.block) changed += value != -7.0f;
    EXPECT_EQ(changed, c.writes.size());
  }
}

TEST(EventEnvironmentCommandsTest, ShortBadOrSkippedCommandsWriteNothing) {
  using namespace talv::fixtures;
  // The block and context live only inside the call, so the pass result and the fault are returned
  // by value. What the commands wrote stays in the caller's scene.
  const auto run = [](const std::vector<u8>& bytes, bool skip, ParamScriptScene* scene) {
    CEventScriptBlock block;
    EXPECT_TRUE(block.SetData(bytes.data(), bytes.size()));
    CEventScriptContext context;
    context.Attach(scene, &block, 0);
    const bool goOn = skip ? context.RunSkipPass() : context.RunToFrame(0);
    return std::pair{goOn, context.GetFault()};
  };
  // A kind-2 cell (the light's last) fails the read: nothing is written and
  // the pass stops before the command after it.
  EventCommand bad = EventEnvLight(10, {1, 2, 3, 4}, 0.0f, 0.0f, 5.0f);
  // The light's scalar, its ninth cell. The colour and direction before it are complete and could
  // have been written, so an unchanged block shows that all cells are read first.
  bad.cells.back() = {2, 0};
  ParamScriptScene badScene;
  const auto [badGoesOn, badFault] = run(EnvScriptBytes({bad, EventFloats(5590, {42.0f})}), false, &badScene);
  EXPECT_FALSE(badGoesOn);
  EXPECT_EQ(badFault, EventScriptFault::kBadCellKind);
  // Covers float 555 as well, so the 5590 after the bad command did not run.
  for (const f32 value : badScene.look.block) ASSERT_EQ(value, -7.0f);

  // The skip pass passes environment commands by.
  ParamScriptScene skipScene;
  // Each of these would leave a trace in the main pass: selector 0 of 5500 names a real record,
  // and the hour would be logged. Silence can therefore only come from the skip pass.
  const std::vector<EventCommand> commands = {EventFloats(5540, {1.0f, 2.0f}), EventTimeOfDay(12.0f),
                                              EventEnvRecord(5500, {3.0f}, 0)};
  (void)run(EnvScriptBytes(commands), true, &skipScene);
  for (const f32 value : skipScene.look.block) ASSERT_EQ(value, -7.0f);
  EXPECT_TRUE(skipScene.look.hours.empty());

  // One cell short: the call is refused before anything is written; without
  // a target the command only reads.
  ParamLookTarget target;
  // Eight cells where the light needs nine. The preset command on the next line needs one and gets
  // none, so no hour may be logged.
  EXPECT_FALSE(RunEventEnvironmentCommand(&target, ParamCall(5010, std::vector<u32>(8, 0))));
  EXPECT_FALSE(RunEventEnvironmentCommand(&target, ParamCall(5690, {})));
  for (const f32 value : target.block) ASSERT_EQ(value, -7.0f);
  EXPECT_TRUE(target.hours.empty());
  // The cell count is right here, so the missing target alone decides: the command succeeds and
  // the pass can go on.
  EXPECT_TRUE(RunEventEnvironmentCommand(nullptr, ParamCall(5540, {0, 0})));

  // The main pass hands the hour on as it stands.
  ParamScriptScene hourScene;
  (void)run(EnvScriptBytes({EventTimeOfDay(13.9f)}), false, &hourScene);
  ASSERT_EQ(hourScene.look.hours.size(), 1u);
  // The hour is neither rounded nor cut: 13.9 arrives as 13.9 and not as 13.
  EXPECT_EQ(hourScene.look.hours[0], 13.9f);
}
