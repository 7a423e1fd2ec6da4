#include "game/event/scene/event_param_commands.h"

#include <cassert>
#include <cstring>

namespace {

// Floats [first, first + count) <- cells [cell, cell + count), 0-based.
struct ParamRun {
  u16 first;
  u8 cell;
  u8 count;
};

struct ParamCommand {
  u16 code;
  u8 cells;
  ParamRun runs[2];
};

constexpr ParamCommand kParamCommands[] = {
    {5030, 12, {{0, 0, 0}, {0, 0, 0}}},
    {5070, 3, {{390, 0, 3}, {0, 0, 0}}},
    {5090, 8, {{412, 0, 3}, {415, 4, 3}}},
    {5310, 10, {{234, 0, 9}, {0, 0, 0}}},
    {5320, 15, {{243, 0, 2}, {245, 3, 12}}},
    {5330, 13, {{257, 0, 13}, {0, 0, 0}}},
    {5340, 11, {{270, 0, 11}, {0, 0, 0}}},
    {5350, 14, {{281, 0, 13}, {0, 0, 0}}},
    {5360, 10, {{294, 0, 10}, {0, 0, 0}}},
    {5370, 9, {{304, 0, 8}, {0, 0, 0}}},
    {5400, 2, {{535, 0, 2}, {0, 0, 0}}},
};

constexpr u16 kCameraParams = 5000;
constexpr u32 kCameraParamCells = 7;
constexpr f32 kDegreesToRadians = 0.017453292f;
constexpr f32 kMinimumNear = 1.0f;

f32 AsFloat(u32 bits) {
  f32 value;
  std::memcpy(&value, &bits, sizeof(value));
  return value;
}

void Store(f32* out, u32 bits) {
  if (IsEventValueGiven(bits)) *out = AsFloat(bits);
}

bool RunCameraParams(IEventLookTarget* target, const EventScriptCall& call) {
  if (call.argCount < kCameraParamCells) return false;
  if (!target) return true;
  EventCameraParams* params = target->GetCameraParams();
  if (!params) return true;
  const u32 nearBits = call.args[0];
  if (IsEventValueGiven(nearBits)) params->storedNear = AsFloat(nearBits) < kMinimumNear ? kMinimumNear : AsFloat(nearBits);
  Store(&params->storedFar, call.args[1]);
  if (IsEventValueGiven(call.args[2])) params->storedWord = call.args[2];
  if (IsEventValueGiven(call.args[3])) params->storedRoll = AsFloat(call.args[3]) * kDegreesToRadians;
  Store(&params->storedScale, call.args[4]);
  if (IsEventValueGiven(call.args[5])) params->storedFov = AsFloat(call.args[5]) * kDegreesToRadians;
  Store(&params->storedAspect, call.args[6]);
  target->ResetCamera();
  return true;
}

}  // namespace

bool RunEventParamCommand(IEventLookTarget* target, const EventScriptCall& call) {
  if (call.code == kCameraParams) return RunCameraParams(target, call);
  for (const ParamCommand& command : kParamCommands) {
    if (command.code != call.code) continue;
    if (call.argCount < command.cells) return false;
    f32* block = target ? target->GetEnvironmentBlock() : nullptr;
    if (!block) return true;
    for (const ParamRun& run : command.runs) {
      assert(run.first + run.count <= kEventEnvironmentFloats && run.cell + run.count <= command.cells);
      for (u32 i = 0; i < run.count; ++i) Store(&block[run.first + i], call.args[run.cell + i]);
    }
    return true;
  }
  assert(!"not a camera or environment parameter command");
  return true;
}
