#include "game/event/scene/event_param_commands.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "tools/fixtures/event_script.h"

namespace {

class ParamLookTarget : public IEventLookTarget {
 public:
  ParamLookTarget() : block(kEventEnvironmentFloats, -7.0f) {}
  f32* GetEnvironmentBlock() override { return block.data(); }
  EventCameraParams* GetCameraParams() override { return &camera; }
  void ResetCamera() override { ++resets; }

  std::vector<f32> block;
  EventCameraParams camera;
  int resets = 0;
};

u32 ParamBits(f32 value) {
  u32 bits;
  std::memcpy(&bits, &value, sizeof(bits));
  return bits;
}

EventScriptCall ParamCall(u16 code, const std::vector<u32>& args) {
  EventScriptCall call;
  call.code = code;
  call.index = FindEventScriptCode(code);
  call.family = EventScriptFamily(call.index);
  call.args = args.data();
  call.argCount = static_cast<u32>(args.size());
  return call;
}

// Cells 1, 2, 3, ... as floats 1.0, 2.0, 3.0, ...
std::vector<u32> CountingCells(u32 count) {
  std::vector<u32> cells;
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
    EXPECT_EQ(EventScriptFamily(FindEventScriptCode(c.code)), EventCommandFamily::kCameraParams);
    ParamLookTarget target;
    const std::vector<u32> cells = CountingCells(c.cells);
    ASSERT_TRUE(RunEventParamCommand(&target, ParamCall(c.code, cells)));
    for (const auto& [index, value] : c.writes) EXPECT_EQ(target.block[index], value) << index;
    // Exactly as many floats changed as the command writes by its run table.
    u32 changed = 0;
    for (const f32 value : target.block) changed += value != -7.0f;
    const u32 expected[] = {0, 3, 6, 9, 14, 13, 11, 13, 10, 8, 2};
    EXPECT_EQ(changed, expected[&c - cases]);

    // One cell short: nothing is written and the pass stops.
    ParamLookTarget shortTarget;
    const std::vector<u32> fewer(cells.begin(), cells.end() - 1);
    EXPECT_FALSE(RunEventParamCommand(&shortTarget, ParamCall(c.code, fewer)));
    for (const f32 value : shortTarget.block) ASSERT_EQ(value, -7.0f);
  }
}

TEST(EventParamCommandsTest, NegativeZeroKeepsTheValuePositiveZeroWrites) {
  ParamLookTarget target;
  ASSERT_TRUE(RunEventParamCommand(&target, ParamCall(5400, {kEventKeepBits, ParamBits(0.0f)})));
  EXPECT_EQ(target.block[535], -7.0f);
  EXPECT_EQ(target.block[536], 0.0f);
  // With no environment block the command is read and does nothing.
  EXPECT_TRUE(RunEventParamCommand(nullptr, ParamCall(5400, {0, 0})));
}

TEST(EventParamCommandsTest, CameraParametersAreStoredAndApplied) {
  ParamLookTarget target;
  target.camera.storedFar = 500.0f;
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

  const std::vector<u32> keepNear = {kEventKeepBits, ParamBits(9.0f), kEventKeepBits, kEventKeepBits,
                                     kEventKeepBits, kEventKeepBits,  kEventKeepBits};
  ASSERT_TRUE(RunEventParamCommand(&target, ParamCall(5000, keepNear)));
  EXPECT_EQ(target.camera.storedNear, 1.0f);
  EXPECT_EQ(target.camera.storedFar, 9.0f);
  EXPECT_FLOAT_EQ(target.camera.storedFov, 0.5235988f);
  EXPECT_EQ(target.resets, 2);

  EXPECT_FALSE(RunEventParamCommand(&target, ParamCall(5000, {0, 0, 0, 0, 0, 0})));
  EXPECT_EQ(target.resets, 2);
}

TEST(EventParamCommandsTest, ABadCellKindInAScriptWritesNothing) {
  // Through the interpreter: the kind-2 cell fails the read before any write.
  talv::fixtures::EventCommand command = talv::fixtures::EventCmd(5070, {});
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
