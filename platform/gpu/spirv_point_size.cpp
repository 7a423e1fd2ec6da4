// The point-size edit of a SPIR-V module: a float Output variable decorated
// BuiltIn PointSize, listed in the entry point's interface and stored 1.0
// where each vertex is made.
#include "platform/gpu/spirv_point_size.h"

#include <algorithm>
#include <cassert>

namespace plat::gpu {

namespace {

namespace spv {
// Splits the module into instructions, scans them for the stage, its modes and any ids that can be
// reused, then copies them into a second vector with the new instructions put in at the places
// SPIR-V's layout allows. The scans decide every NotNeeded and NotAllowed result before anything
// is built. The caller's vector is replaced only in the last step, so a refusal at any point
// leaves it as it was. A module that already decorates a PointSize is turned away, which makes a
// second edit harmless.
enum : u32 {
  kMagic = 0x07230203,
  kOpSource = 3, kOpSourceExtension = 4, kOpName = 5, kOpMemberName = 6, kOpString = 7, kOpLine = 8,
  kOpExtension = 10, kOpExtInstImport = 11, kOpMemoryModel = 14, kOpEntryPoint = 15, kOpExecutionMode = 16,
  kOpCapability = 17, kOpTypeFloat = 22, kOpTypePointer = 32, kOpConstant = 43, kOpFunction = 54, kOpVariable = 59,
  kOpStore = 62, kOpDecorate = 71, kOpMemberDecorate = 72, kOpDecorationGroup = 73, kOpGroupDecorate = 74,
  kOpGroupMemberDecorate = 75, kOpEmitVertex = 218, kOpEmitStreamVertex = 220, kOpLabel = 248, kOpNoLine = 317,
  kOpModuleProcessed = 330, kOpExecutionModeId = 331, kOpDecorateId = 332, kOpDecorateString = 5632,
  kOpMemberDecorateString = 5633,
};
enum : u32 { kModelVertex = 0, kModelTessellationEvaluation = 2, kModelGeometry = 3 };
enum : u32 { kModePointMode = 10, kModeOutputPoints = 27 };
enum : u32 { kStorageOutput = 3, kDecorationBuiltIn = 11, kBuiltInPointSize = 1 };
enum : u32 { kCapabilityTessellationPointSize = 23, kCapabilityGeometryPointSize = 24 };
constexpr u32 kOne = 0x3F800000;  // 1.0f
// Magic, version, generator, id bound and schema; of these the edit changes only the bound, word
// 3.
constexpr u32 kHeaderWords = 5;
}  // namespace spv

// An instruction's first word: its length, this word included, in the high half and the opcode in
// the low half, so Word(4, 71) is 0x00040047.
constexpr u32 Word(u32 words, u32 opcode) { return words << 16 | opcode; }

// The sections before the types: capabilities through annotations.
bool BeforeTypes(u32 op) {
  switch (op) {
    case spv::kOpCapability: case spv::kOpExtension: case spv::kOpExtInstImport: case spv::kOpMemoryModel:
    case spv::kOpEntryPoint: case spv::kOpExecutionMode: case spv::kOpExecutionModeId: case spv::kOpString:
    case spv::kOpSource: case spv::kOpSourceExtension: case spv::kOpName: case spv::kOpMemberName:
    case spv::kOpModuleProcessed: case spv::kOpLine: case spv::kOpNoLine: case spv::kOpDecorate:
    case spv::kOpMemberDecorate: case spv::kOpDecorationGroup: case spv::kOpGroupDecorate:
    case spv::kOpGroupMemberDecorate: case spv::kOpDecorateId: case spv::kOpDecorateString:
    case spv::kOpMemberDecorateString:
      return true;
    // The first opcode that falls through to here marks where the new decoration goes, so an
    // annotation opcode missing from the list would put the decoration too early.
    default:
      return false;
  }
}

struct Instruction {
  u32 at;      // first word
  u32 words;
  u32 op;
};

}  // namespace

PointSizeEdit WritePointSizeOne(std::vector<u32>* spirv, bool geometryStagesMayWrite) {
  const std::vector<u32>& in = *spirv;
  if (in.size() < spv::kHeaderWords || in[0] != spv::kMagic) return PointSizeEdit::Malformed;
  std::vector<Instruction> list;
  for (size_t at = spv::kHeaderWords; at < in.size();) {
    const u32 words = in[at] >> 16;
    // A length of zero would keep the loop at the same word forever. The remaining length is found
    // by subtraction, which cannot wrap as `at` is below the size: 9 words claimed with 2 left is
    // refused.
    if (words == 0 || words > in.size() - at) return PointSizeEdit::Malformed;
    list.push_back({static_cast<u32>(at), words, in[at] & 0xFFFF});
    at += words;
  }
  // Operand n, counting the opcode word as 0. An operand the instruction is too short to have
  // reads as ~0u, which equals none of the constants it is compared with.
  auto arg = [&](const Instruction& i, u32 n) { return n < i.words ? in[i.at + n] : ~0u; };

  // Points into `list`, which grows no further, so the copy loop can recognise the entry point by
  // its address.
  const Instruction* entry = nullptr;
  u32 entryCount = 0;
  bool pointMode = false, outputPoints = false, hasCapability = false;
  // Zero stands for "not found", as no valid SPIR-V id is 0.
  u32 floatType = 0, outputFloat = 0, one = 0;
  for (const Instruction& i : list) {
    switch (i.op) {
      case spv::kOpEntryPoint: entry = &i, ++entryCount; break;
      case spv::kOpExecutionMode:
        pointMode |= arg(i, 2) == spv::kModePointMode;
        outputPoints |= arg(i, 2) == spv::kModeOutputPoints;
        break;
      case spv::kOpCapability:
        hasCapability |= arg(i, 1) == spv::kCapabilityTessellationPointSize || arg(i, 1) == spv::kCapabilityGeometryPointSize;
        break;
      case spv::kOpDecorate:
        if (arg(i, 2) == spv::kDecorationBuiltIn && arg(i, 3) == spv::kBuiltInPointSize) return PointSizeEdit::NotNeeded;
        break;
      case spv::kOpMemberDecorate:
        // A member index comes before the decoration here, so both operands sit one word later
        // than in OpDecorate.
        if (arg(i, 3) == spv::kDecorationBuiltIn && arg(i, 4) == spv::kBuiltInPointSize) return PointSizeEdit::NotNeeded;
        break;
      case spv::kOpTypeFloat:
        // SPIR-V forbids declaring the same float type twice, so an existing one has to be reused.
        if (i.words == 3 && arg(i, 2) == 32 && !floatType) floatType = arg(i, 1);
        break;
      default: break;
    }
  }
  if (entryCount != 1 || entry->words < 4) return PointSizeEdit::Malformed;
  const u32 model = arg(*entry, 1), function = arg(*entry, 2);
  const bool vertex = model == spv::kModelVertex;
  if (!vertex && !(model == spv::kModelTessellationEvaluation && pointMode) && !(model == spv::kModelGeometry && outputPoints))
    return PointSizeEdit::NotNeeded;
  // Asked only after the need is settled: a geometry shader emitting strips gets NotNeeded even
  // where the device forbids the write.
  if (!vertex && !geometryStagesMayWrite) return PointSizeEdit::NotAllowed;
  for (const Instruction& i : list) {
    if (i.op == spv::kOpTypePointer && i.words == 4 && arg(i, 2) == spv::kStorageOutput && floatType &&
        arg(i, 3) == floatType && !outputFloat)
      outputFloat = arg(i, 1);
    // A constant names its type first and its own id second, whereas a type's own id is its first
    // operand.
    if (i.op == spv::kOpConstant && i.words == 4 && floatType && arg(i, 1) == floatType && arg(i, 3) == spv::kOne && !one)
      one = arg(i, 2);
  }

  // Ids are all below the bound, so the bound itself is the first free one. With a bound of 5 and
  // nothing to reuse, float, pointer, constant and variable become 5, 6, 7 and 8, and the new
  // bound is 9.
  u32 bound = in[3];
  auto fresh = [&] { return bound++; };
  const bool newFloat = !floatType;
  if (newFloat) floatType = fresh();
  const bool newPointer = !outputFloat;
  if (newPointer) outputFloat = fresh();
  const bool newOne = !one;
  if (newOne) one = fresh();
  const u32 variable = fresh();

  std::vector<u32> out(in.begin(), in.begin() + spv::kHeaderWords);
  // The additions come to at most 25 words with a single store; further emits in a geometry shader
  // may make the vector grow.
  out.reserve(in.size() + 32);
  out[3] = bound;
  if (!vertex && !hasCapability)
    out.insert(out.end(), {Word(2, spv::kOpCapability),
                           model == spv::kModelGeometry ? spv::kCapabilityGeometryPointSize : spv::kCapabilityTessellationPointSize});
  bool decorated = false, declared = false, inFunction = false, stored = false;
  for (size_t n = 0; n < list.size(); ++n) {
    const Instruction& i = list[n];
    if (!decorated && !BeforeTypes(i.op)) {
      out.insert(out.end(), {Word(4, spv::kOpDecorate), variable, spv::kDecorationBuiltIn, spv::kBuiltInPointSize});
      decorated = true;
    }
    // Just before the first function all global declarations have been copied, so the reused ids
    // are already defined. The new ones go in order of use: the pointer needs the float, the
    // variable needs the pointer.
    if (!declared && i.op == spv::kOpFunction) {
      if (newFloat) out.insert(out.end(), {Word(3, spv::kOpTypeFloat), floatType, 32});
      if (newPointer) out.insert(out.end(), {Word(4, spv::kOpTypePointer), outputFloat, spv::kStorageOutput, floatType});
      if (newOne) out.insert(out.end(), {Word(4, spv::kOpConstant), floatType, one, spv::kOne});
      out.insert(out.end(), {Word(4, spv::kOpVariable), outputFloat, variable, spv::kStorageOutput});
      declared = true;
    }
    if (i.op == spv::kOpFunction) inFunction = arg(i, 2) == function;
    // A geometry shader stores before each vertex it emits.
    if (!vertex && model == spv::kModelGeometry && (i.op == spv::kOpEmitVertex || i.op == spv::kOpEmitStreamVertex)) {
      // Outputs are undefined after an emit, so each emit needs its own store. The function is not
      // checked, which covers emits in helper functions too.
      out.insert(out.end(), {Word(3, spv::kOpStore), variable, one});
      stored = true;
    }
    if (&i == entry) {
      out.push_back(Word(i.words + 1, i.op));
      out.insert(out.end(), in.begin() + i.at + 1, in.begin() + i.at + i.words);
      // The interface list ends the instruction, so one more id at its end and a length one
      // greater are enough.
      out.push_back(variable);
      continue;
    }
    out.insert(out.end(), in.begin() + i.at, in.begin() + i.at + i.words);
    // The others store once, first in the entry function (after its variables).
    if (model != spv::kModelGeometry && inFunction && !stored && (i.op == spv::kOpLabel || i.op == spv::kOpVariable) &&
        n + 1 < list.size() && list[n + 1].op != spv::kOpVariable) {
      // Function variables must open the first block, so the store waits until the next
      // instruction is no longer one: after label, variable, variable it follows the second
      // variable. `stored` keeps later blocks from getting another.
      out.insert(out.end(), {Word(3, spv::kOpStore), variable, one});
      stored = true;
    }
  }
  // A module without functions, or a geometry shader that never emits, leaves a flag unset, and
  // the half-built copy is dropped.
  if (!decorated || !declared || !stored) return PointSizeEdit::Malformed;
  *spirv = std::move(out);
  return PointSizeEdit::Added;
}

}  // namespace plat::gpu
