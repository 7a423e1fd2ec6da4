/*
 * Turns script cells into writes on the event's environment block, mostly by table. A command is
 * looked up by its code, its cell count is checked, and its runs then copy cells to float indices,
 * each cell being skipped when it holds the keep marker. Forms that need more than copying, such
 * as lights, guarded vectors, shadows and records, have their own store function. A compile-time
 * check over the tables stands in for bounds checks at run time, so a new row needs no extra code
 * unless its form is new.
 */
#include "game/event/scene/event_param_commands.h"

#include <cassert>
#include <cmath>
#include <cstring>
#include <initializer_list>

#include "engine/core/maths.h"
#include "game/render/renderer.h"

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
  // An unused run has count 0 and writes nothing. For 5090 cells 0-2 go to floats 412-414 and
  // cells 4-6 to 415-417, while cells 3 and 7 must be present but are not stored.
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

// The environment commands. Plain ones write their runs; the other forms
// use their runs as the code below says.
enum class EnvForm : u8 {
  kPlain,
  kLight,           // 5010: a light slot by the first cell
  kGuardedVector,   // 5380: run 0 only when one of its cells is not all but zero
  kShadow,          // 5200, 5210: the runs, then the Shadows setting's override
  kRecords,         // one record of kEnvironmentRecords by the selector cell
  kTimeOfDay,       // 5690: the hour's preset
};

constexpr u32 kEnvRuns = 3;
struct EnvCommand {
  u16 code;
  // The least number of cells the command must carry, not the number it writes: 5050 needs 8 and
  // stores 4.
  u8 cells;
  EnvForm form;
  u8 selectorCell;  // kRecords only
  ParamRun runs[kEnvRuns];
};

constexpr EnvCommand Env(u16 code, u8 cells, std::initializer_list<ParamRun> runs = {},
                         EnvForm form = EnvForm::kPlain, u8 selectorCell = 0) {
  EnvCommand command{code, cells, form, selectorCell, {}};
  u32 i = 0;
  // Runs not listed stay zeroed and so write nothing. A fourth run would index past the array,
  // which the compiler rejects because the tables are constant expressions.
  for (const ParamRun& run : runs) command.runs[i++] = run;
  return command;
}
constexpr EnvCommand EnvRecords(u16 code, u8 cells, u8 selectorCell) {
  return Env(code, cells, {}, EnvForm::kRecords, selectorCell);
}

// A row without runs still matters: 5020 writes nothing, yet a call with fewer than 11 cells stops
// the pass. Codes must be unique, since the lookup returns the first match.
constexpr EnvCommand kEnvironmentCommands[] = {
    Env(5010, 9, {}, EnvForm::kLight),
    Env(5020, 11),
    Env(5040, 2),
    Env(5050, 8, {{82, 0, 4}}),
    Env(5060, 5, {{385, 0, 5}}),
    Env(5080, 3, {{393, 0, 3}}),
    Env(5100, 4, {{396, 0, 3}, {401, 3, 1}}),
    Env(5110, 2),
    Env(5120, 13, {{110, 0, 13}}),
    Env(5130, 10, {{200, 0, 10}}),
    Env(5140, 2, {{402, 0, 2}}),
    Env(5150, 16),
    Env(5160, 16),
    Env(5170, 9),
    Env(5180, 16, {{315, 0, 16}}),
    Env(5190, 5),
    Env(5200, 9, {{60, 0, 7}}, EnvForm::kShadow),
    Env(5210, 9, {{67, 1, 8}}, EnvForm::kShadow),
    Env(5220, 5, {{312, 0, 3}}),
    Env(5240, 16, {{418, 1, 2}, {420, 4, 12}}),
    Env(5250, 15, {{432, 0, 15}}),
    Env(5260, 16, {{447, 0, 3}, {450, 5, 11}}),
    Env(5270, 15, {{461, 0, 15}}),
    Env(5280, 16, {{476, 0, 3}, {479, 5, 11}}),
    Env(5290, 15, {{490, 0, 15}}),
    Env(5300, 12, {{101, 2, 6}, {107, 9, 3}}),
    Env(5380, 14, {{518, 0, 3}, {521, 3, 9}}, EnvForm::kGuardedVector),
    Env(5390, 12, {{530, 0, 3}, {533, 4, 2}}),
    Env(5410, 11, {{133, 1, 7}, {140, 9, 2}}),
    Env(5420, 15, {{142, 4, 8}}),
    Env(5430, 4, {{405, 0, 1}, {404, 1, 1}, {406, 2, 2}}),
    Env(5440, 4, {{408, 0, 4}}),
    Env(5450, 15, {{372, 0, 9}, {381, 11, 4}}),
    Env(5460, 6),
    EnvRecords(5470, 14, 13),
    Env(5480, 2, {{158, 0, 1}}),
    EnvRecords(5490, 8, 7),
    EnvRecords(5500, 2, 1),
    EnvRecords(5510, 9, 8),
    EnvRecords(5520, 5, 4),
    Env(5530, 16, {{539, 0, 10}, {549, 11, 3}, {552, 15, 1}}),
    Env(5540, 2, {{553, 0, 2}}),
    Env(5550, 15, {{331, 0, 6}, {338, 7, 8}}),
    Env(5560, 16, {{348, 0, 7}, {355, 8, 7}}),
    Env(5570, 11, {{362, 0, 8}, {370, 9, 2}}),
    Env(5580, 2),
    Env(5590, 1, {{555, 0, 1}}),
    Env(5600, 12, {{556, 0, 4}, {560, 8, 3}}),
    Env(5610, 6),
    Env(5620, 9),
    Env(5630, 16),
    Env(5640, 16),
    Env(5650, 16),
    Env(5660, 16),
    Env(5670, 2),
    Env(5680, 2, {{537, 0, 2}}),
    Env(5690, 1, {}, EnvForm::kTimeOfDay),
    Env(5700, 5, {{153, 0, 5}}),
    Env(5800, 13, {{505, 0, 13}}),
};

// The records a selector cell chooses between.
constexpr u32 kRecordRuns = 5;
struct EnvRecord {
  u16 code;
  // Compared with the whole raw cell, so it is an integer and not a float: a cell holding 1.0f
  // does not match selector 1.
  u32 selector;
  ParamRun runs[kRecordRuns];
};

constexpr EnvRecord Record(u16 code, u32 selector, std::initializer_list<ParamRun> runs) {
  EnvRecord record{code, selector, {}};
  u32 i = 0;
  for (const ParamRun& run : runs) record.runs[i++] = run;
  return record;
}

// A record may share floats with a plain command: selector 1 of 5470 writes 110-122, as 5120 does.
// Each code here needs a kRecords row above.
constexpr EnvRecord kEnvironmentRecords[] = {
    Record(5470, 1, {{110, 0, 13}}),
    Record(5470, 2, {{32, 0, 13}}),
    Record(5490, 0, {{159, 0, 3}, {165, 3, 1}, {169, 4, 1}, {171, 5, 1}, {170, 6, 1}}),
    Record(5490, 1, {{174, 0, 3}, {180, 3, 1}, {184, 4, 1}, {186, 5, 1}, {185, 6, 1}}),
    Record(5490, 3, {{187, 0, 3}, {193, 3, 1}, {197, 4, 1}, {198, 5, 1}, {199, 6, 1}}),
    Record(5500, 0, {{57, 0, 1}}),
    Record(5500, 1, {{58, 0, 1}}),
    Record(5500, 3, {{59, 0, 1}}),
    Record(5510, 0, {{564, 0, 3}, {568, 3, 5}}),
    Record(5510, 1, {{576, 0, 3}, {580, 3, 5}}),
    Record(5520, 0, {{45, 0, 4}}),
    Record(5520, 1, {{49, 0, 4}}),
    Record(5520, 3, {{53, 0, 4}}),
};

// Light slots of 5010: colour, direction three floats on, scalar (none for slot 5).
struct LightSlot {
  u16 selector;
  u16 colour;
  u16 direction;
  // False for slot 5, whose scalar index of 0 is only a filler; writing it would hit the first
  // colour float of slot 10.
  bool hasScalar;
  u16 scalar;
};
constexpr LightSlot kLightSlots[] = {
    {5, 75, 79, false, 0},   {10, 0, 4, true, 7},    {11, 8, 12, true, 15},
    {12, 16, 20, true, 23},  {13, 24, 28, true, 31},
};

constexpr u32 kLightCells = 9;
constexpr u32 kShadowsSettingIndex = 13;  // the Shadows setting, 0-3
constexpr f32 kGuardMagnitude = 1.1920929e-5f;

// Every run lies inside its command's cells and the block.
constexpr bool RunFits(const ParamRun& run, u32 cells) {
  // The sums are computed as int, so the narrow fields cannot wrap. Both ends are exclusive:
  // record run {580, 3, 5} ends at float 585 and cell 8, within 597 floats and the 9 cells of
  // 5510.
  return run.first + run.count <= kEventEnvironmentFloats && run.cell + run.count <= cells;
}
template <typename T>
constexpr bool RunsFit(const T& runs, u32 cells) {
  for (const ParamRun& run : runs) {
    if (!RunFits(run, cells)) return false;
  }
  return true;
}
constexpr const EnvCommand* FindEnvCommand(u16 code) {
  for (const EnvCommand& command : kEnvironmentCommands) {
    if (command.code == code) return &command;
  }
  return nullptr;
}
constexpr bool TablesFit() {
  for (const ParamCommand& command : kParamCommands) {
    if (!RunsFit(command.runs, command.cells)) return false;
  }
  for (const EnvCommand& command : kEnvironmentCommands) {
    if (!RunsFit(command.runs, command.cells)) return false;
    if (command.form == EnvForm::kRecords && command.selectorCell >= command.cells) return false;
    // StoreLight reads cells up to index 8 without checking, so a light row must demand at least
    // nine.
    if (command.form == EnvForm::kLight && command.cells < kLightCells) return false;
  }
  for (const EnvRecord& record : kEnvironmentRecords) {
    const EnvCommand* command = FindEnvCommand(record.code);
    if (!command || command->form != EnvForm::kRecords || !RunsFit(record.runs, command->cells)) return false;
  }
  for (const LightSlot& slot : kLightSlots) {
    if (u32{slot.colour} + 4 > kEventEnvironmentFloats || u32{slot.direction} + 3 > kEventEnvironmentFloats ||
        slot.scalar >= kEventEnvironmentFloats)
      return false;
  }
  return true;
}
static_assert(TablesFit(), "a command writes outside its cells or the environment block");

constexpr u16 kCameraParams = 5000;
constexpr u32 kCameraParamCells = 7;
constexpr f32 kDegreesToRadians = 0.017453292f;
constexpr f32 kMinimumNear = 1.0f;

// Reinterprets the bits and does not convert the number: 0x3F800000 becomes 1.0f.
f32 AsFloat(u32 bits) {
  f32 value;
  std::memcpy(&value, &bits, sizeof(value));
  return value;
}

void Store(f32* out, u32 bits) {
  if (IsEventValueGiven(bits)) *out = AsFloat(bits);
}

void StoreRun(f32* block, const ParamRun& run, const u32* args) {
  // Each cell is tested by itself, so a run can be written in part and keep the other floats.
  for (u32 i = 0; i < run.count; ++i) Store(&block[run.first + i], args[run.cell + i]);
}
template <typename T>
void StoreRuns(f32* block, const T& runs, const u32* args) {
  for (const ParamRun& run : runs) StoreRun(block, run, args);
}

bool RunCameraParams(IEventLookTarget* target, const EventScriptCall& call) {
  if (call.argCount < kCameraParamCells) return false;
  if (!target) return true;
  EventCameraParams* params = target->GetCameraParams();
  if (!params) return true;
  const u32 nearBits = call.args[0];
  // A near value under 1 is raised, so 0.5 is stored as 1. The keep marker is tested on the bits
  // first; otherwise it would count as 0 and be raised as well.
  if (IsEventValueGiven(nearBits)) params->storedNear = AsFloat(nearBits) < kMinimumNear ? kMinimumNear : AsFloat(nearBits);
  Store(&params->storedFar, call.args[1]);
  // Copied as raw bits with no float conversion, yet the keep marker applies here too, so
  // 0x80000000 cannot be stored.
  if (IsEventValueGiven(call.args[2])) params->storedWord = call.args[2];
  if (IsEventValueGiven(call.args[3])) params->storedRoll = AsFloat(call.args[3]) * kDegreesToRadians;
  Store(&params->storedScale, call.args[4]);
  if (IsEventValueGiven(call.args[5])) params->storedFov = AsFloat(call.args[5]) * kDegreesToRadians;
  Store(&params->storedAspect, call.args[6]);
  // Runs even when every cell kept its value, and comes last so that it applies the full new set.
  target->ResetCamera();
  return true;
}

// 5010: selector, colour (4), yaw and pitch in degrees, a cell tested for
// the keep marker only, the scalar.
void StoreLight(f32* block, const u32* args) {
  // Only the low 16 bits choose the slot: 0x1000D selects slot 13.
  const u16 selector = static_cast<u16>(args[0] & 0xFFFF);
  const LightSlot* slot = nullptr;
  for (const LightSlot& candidate : kLightSlots) {
    if (candidate.selector == selector) slot = &candidate;
  }
  if (!slot) return;
  const auto given = [args](u32 first, u32 count) {
    for (u32 i = first; i < first + count; ++i) {
      if (!IsEventValueGiven(args[i])) return false;
    }
    return true;
  };
  // The colour is all or nothing: one kept cell leaves all four floats alone. This differs from
  // the plain runs, which decide cell by cell.
  if (given(1, 4)) {
    for (u32 i = 0; i < 4; ++i) block[slot->colour + i] = AsFloat(args[1 + i]);
  }
  // The third cell tested is args[7]. Its value is not used, but a keep marker there keeps the old
  // direction even when yaw and pitch are given.
  if (given(5, 3)) {
    orgl::S_FLOAT_VECTOR4 direction;
    DirectionFromYawPitch(&direction, AsFloat(args[5]), AsFloat(args[6]));
    // A negative zero stored here would read as a keep marker when copied on.
    const f32 components[3] = {direction.x, direction.y, direction.z};
    // The comparison is true for both zeros, so either one is stored as positive zero.
    for (u32 i = 0; i < 3; ++i) block[slot->direction + i] = components[i] == 0.0f ? 0.0f : components[i];
  }
  if (slot->hasScalar) Store(&block[slot->scalar], args[8]);
}

// 5380: run 0 is written only when one of its cells has a magnitude of at
// least kGuardMagnitude.
void StoreGuardedVector(f32* block, const EnvCommand& command, const u32* args) {
  const ParamRun& guarded = command.runs[0];
  bool any = false;
  // Zeros and keep markers both have magnitude 0 and do not open the guard. One cell of 0.00002 is
  // enough, and the zeros beside it are then written too.
  for (u32 i = 0; i < guarded.count; ++i) any = any || std::fabs(AsFloat(args[guarded.cell + i])) >= kGuardMagnitude;
  if (any) StoreRun(block, guarded, args);
  for (u32 r = 1; r < kEnvRuns; ++r) StoreRun(block, command.runs[r], args);
}

// With the Shadows setting at 3 some shadow floats take fixed values,
// whatever the cells held.
void OverrideShadows(f32* block, u16 code) {
  // Must run after the command's own runs, which would otherwise overwrite the fixed values.
  if (GetRendererSetting(kShadowsSettingIndex) != 3) return;
  if (code == 5200) {
    block[60] = block[61] = block[62] = 0.0f;
    block[63] = 0.5f;
    block[64] = 1.0f;
  } else {
    // For 5210 only every other float is forced to zero; 68, 70, 72 and 74 keep what the runs gave
    // them.
    block[67] = block[69] = block[71] = block[73] = 0.0f;
  }
}

void StoreRecord(f32* block, const EnvCommand& command, const u32* args) {
  const u32 selector = args[command.selectorCell];
  for (const EnvRecord& record : kEnvironmentRecords) {
    if (record.code != command.code || record.selector != selector) continue;
    StoreRuns(block, record.runs, args);
    return;
  }
}

}  // namespace

bool RunEventParamCommand(IEventLookTarget* target, const EventScriptCall& call) {
  if (call.code == kCameraParams) return RunCameraParams(target, call);
  for (const ParamCommand& command : kParamCommands) {
    if (command.code != call.code) continue;
    // Checked before the target, so a short command is refused even when there is nothing to write
    // to.
    if (call.argCount < command.cells) return false;
    f32* block = target ? target->GetEnvironmentBlock() : nullptr;
    if (!block) return true;
    StoreRuns(block, command.runs, call.args);
    return true;
  }
  assert(!"not a camera or environment parameter command");
  return true;
}

bool RunEventEnvironmentCommand(IEventLookTarget* target, const EventScriptCall& call) {
  const EnvCommand* command = FindEnvCommand(call.code);
  if (!command) {
    assert(!"not an environment command");
    return true;
  }
  if (call.argCount < command->cells) return false;
  if (!target) return true;
  // Handled before the block is fetched, so the hour reaches a target that has no current block.
  // The cell is passed on without a test for the keep marker.
  if (command->form == EnvForm::kTimeOfDay) {
    target->ApplyEnvironmentPreset(AsFloat(call.args[0]));
    return true;
  }
  f32* block = target->GetEnvironmentBlock();
  if (!block) return true;
  switch (command->form) {
    case EnvForm::kLight: StoreLight(block, call.args); break;
    case EnvForm::kGuardedVector: StoreGuardedVector(block, *command, call.args); break;
    case EnvForm::kShadow:
      StoreRuns(block, command->runs, call.args);
      OverrideShadows(block, command->code);
      break;
    case EnvForm::kRecords: StoreRecord(block, *command, call.args); break;
    // Only plain commands get here, as the hour's preset has already returned.
    default: StoreRuns(block, command->runs, call.args); break;
  }
  return true;
}
