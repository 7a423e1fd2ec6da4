#pragma once
// The program chunk ("SHDR"/"SHEX"): its token encoding, shared by the
// checker that vets programs before they reach a translator and by the test
// assembler that writes them.
//
// Tokens are little-endian words. An instruction starts with an opcode token
// (opcode in bits 0-10, controls in 11-23, length in words in 24-30, bit 31:
// extended opcode tokens follow); custom data carries its length in the next
// word. Operands start with an operand token (components 0-1, selection
// 2-3, mask/swizzle 4-11, type 12-19, index count 20-21, index encodings
// 22-30, bit 31: extended operand tokens follow), then immediate values or
// indices.
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "platform/types.h"

namespace plat::dxbc {

namespace op {
enum : u32 {
  ADD = 0x00, AND = 0x01, BREAK = 0x02, BREAKC = 0x03, CALL = 0x04, CALLC = 0x05, CASE = 0x06,
  CONTINUE = 0x07, CONTINUEC = 0x08, CUT = 0x09, DEFAULT = 0x0A, DERIV_RTX = 0x0B, DERIV_RTY = 0x0C,
  DISCARD = 0x0D, DIV = 0x0E, DP2 = 0x0F, DP3 = 0x10, DP4 = 0x11, ELSE = 0x12, EMIT = 0x13, ENDIF = 0x15,
  ENDLOOP = 0x16, ENDSWITCH = 0x17, EQ = 0x18, EXP = 0x19, FRC = 0x1A, FTOI = 0x1B, FTOU = 0x1C, GE = 0x1D,
  IADD = 0x1E, IF = 0x1F, IEQ = 0x20, IGE = 0x21, ILT = 0x22, IMAD = 0x23, IMAX = 0x24, IMIN = 0x25,
  IMUL = 0x26, INE = 0x27, INEG = 0x28, ISHL = 0x29, ISHR = 0x2A, ITOF = 0x2B, LABEL = 0x2C, LD = 0x2D, LD_MS = 0x2E,
  LOG = 0x2F, LOOP = 0x30, LT = 0x31, MAD = 0x32, MIN = 0x33, MAX = 0x34, CUSTOMDATA = 0x35, MOV = 0x36,
  MOVC = 0x37, MUL = 0x38, NE = 0x39, NOP = 0x3A, NOT = 0x3B, OR = 0x3C, RET = 0x3E, RETC = 0x3F,
  RSQ = 0x44, SAMPLE = 0x45, SAMPLE_C = 0x46, SAMPLE_C_LZ = 0x47, SAMPLE_L = 0x48, SAMPLE_D = 0x49, SAMPLE_B = 0x4A,
  SQRT = 0x4B, SWITCH = 0x4C,
  UDIV = 0x4E, ULT = 0x4F,
  UGE = 0x50, UMUL = 0x51, UMAD = 0x52, UMAX = 0x53, UMIN = 0x54, USHR = 0x55, UTOF = 0x56, XOR = 0x57,
  DCL_RESOURCE = 0x58, DCL_CONSTANT_BUFFER = 0x59, DCL_SAMPLER = 0x5A, DCL_INDEX_RANGE = 0x5B,
  DCL_GS_OUTPUT_TOPOLOGY = 0x5C, DCL_GS_INPUT_PRIMITIVE = 0x5D, DCL_MAX_OUTPUT_VERTEX_COUNT = 0x5E,
  DCL_INPUT = 0x5F, DCL_INPUT_SGV = 0x60, DCL_INPUT_SIV = 0x61, DCL_INPUT_PS = 0x62, DCL_INPUT_PS_SGV = 0x63,
  DCL_INPUT_PS_SIV = 0x64, DCL_OUTPUT = 0x65, DCL_OUTPUT_SGV = 0x66, DCL_OUTPUT_SIV = 0x67, DCL_TEMPS = 0x68,
  DCL_INDEXABLE_TEMP = 0x69, DCL_GLOBAL_FLAGS = 0x6A, HS_DECLS = 0x71, HS_CONTROL_POINT_PHASE = 0x72,
  HS_FORK_PHASE = 0x73, HS_JOIN_PHASE = 0x74, LOD = 0x6C, GATHER4 = 0x6D, INTERFACE_CALL = 0x78, GATHER4_C = 0x7E,
  GATHER4_PO = 0x7F, GATHER4_PO_C = 0x80, UADDC = 0x84, USUBB = 0x85,
  FIRSTBIT_HI = 0x87, FIRSTBIT_SHI = 0x89, DCL_STREAM = 0x8F, DCL_FUNCTION_BODY = 0x90,
  DCL_FUNCTION_TABLE = 0x91, DCL_INTERFACE = 0x92, DCL_INPUT_CONTROL_POINT_COUNT = 0x93,
  DCL_OUTPUT_CONTROL_POINT_COUNT = 0x94, DCL_TESS_DOMAIN = 0x95, DCL_TESS_PARTITIONING = 0x96,
  DCL_TESS_OUTPUT_PRIMITIVE = 0x97, DCL_HS_MAX_TESSFACTOR = 0x98, DCL_HS_FORK_INSTANCE_COUNT = 0x99,
  DCL_HS_JOIN_INSTANCE_COUNT = 0x9A, DCL_THREAD_GROUP = 0x9B, DCL_UAV_TYPED = 0x9C, DCL_UAV_RAW = 0x9D,
  DCL_UAV_STRUCTURED = 0x9E, DCL_TGSM_RAW = 0x9F, DCL_TGSM_STRUCTURED = 0xA0, DCL_RESOURCE_RAW = 0xA1,
  DCL_RESOURCE_STRUCTURED = 0xA2, LD_UAV_TYPED = 0xA3, STORE_UAV_TYPED = 0xA4, LD_RAW = 0xA5,
  STORE_RAW = 0xA6, LD_STRUCTURED = 0xA7, STORE_STRUCTURED = 0xA8, ATOMIC_IADD = 0xAD, SYNC = 0xBE,
  DADD = 0xBF, FTOD = 0xCA, EVAL_SNAPPED = 0xCB, DCL_GS_INSTANCE_COUNT = 0xCE, DDIV = 0xD2, DRCP = 0xD4,
  MSAD = 0xD5, DTOI = 0xD6, UTOD = 0xD9,
};
}  // namespace op

// Operand types (bits 12-19 of an operand token).
enum class Operand : u32 {
  Temp = 0, Input = 1, Output = 2, IndexableTemp = 3, Immediate32 = 4, Immediate64 = 5, Sampler = 6,
  Resource = 7, ConstantBuffer = 8, ImmediateConstantBuffer = 9, Label = 10, PrimitiveId = 11,
  OutputDepth = 12, Null = 13, OutputControlPointId = 22, ForkInstanceId = 23, JoinInstanceId = 24,
  InputControlPoint = 25, OutputControlPoint = 26, PatchConstant = 27, DomainPoint = 28,
  UnorderedAccess = 30, GroupShared = 31, ThreadId = 32, GroupId = 33, ThreadIdInGroup = 34,
  ThreadIndexInGroup = 36, GsInstanceId = 37,
};

// Registers of each file a program may name; larger indices are refused.
constexpr u32 kMaxTemps = 4096;
constexpr u32 kMaxIndexableTemps = 4096;
constexpr u32 kMaxConstantBufferSlots = 15;  // 14 and the compiler's immediate constants
constexpr u32 kMaxConstantBufferElements = 4096;
constexpr u32 kMaxResourceSlots = 128;
constexpr u32 kMaxSamplerSlots = 16;
constexpr u32 kMaxUavSlots = 64;
constexpr u32 kMaxIoRegisters = 32;
constexpr u32 kMaxControlPoints = 32;
constexpr u32 kMaxGroupSharedBytes = 32768;
constexpr u32 kMaxThreadsPerGroup = 1024;

struct ProgramFacts {
  u32 programType = 0xFFFF;  // ProgramType
  u32 majorVersion = 0;
  u32 minorVersion = 0;
  u32 instructions = 0;
  bool controlPointPhase = false;  // hull shaders: the program has its own
  // The first instruction a translator is known to refuse (0xFFFFFFFF: none).
  u32 firstKnownGap = 0xFFFFFFFF;
  // What the translator takes but gets wrong (see KnownSilentGaps).
  std::vector<std::string> silentGaps;
};

// Walks a container's program chunk: every instruction and operand inside
// the program's length, lengths never zero, register indices inside the
// limits above (temporaries inside the declared count), declared sizes
// (temporaries, group-shared memory, thread groups, output vertices)
// bounded, domain shaders reading tessellation factors only through the
// components they declare (the translator aborts on others). False with the
// reason in *error on the first fault.
[[nodiscard]] bool CheckProgram(const void* container, size_t size, ProgramFacts* facts, std::string* error);

// What a program uses that the translator takes but gets wrong (silently,
// or with SPIR-V that fails validation), each named once in program order:
// "umul", "imul high word", "sync global UAV", "UAV counter",
// "noperspective_sample", "firstbit_hi vector", "continue before endloop",
// "vertex render-target array index", "domain tessellation factor read" (an
// instruction of a domain shader reading a patch constant its declaration
// names an edge or inside tessellation factor), "geometry position written
// in parts" (a geometry shader writing its SV_Position output through a
// partial mask: the whole vector is stored). CheckProgram lists them too
// (`ProgramFacts::silentGaps`); this walks any program inside its bounds.
std::vector<std::string> KnownSilentGaps(const void* container, size_t size);

// A texture and the sampler a sampling instruction (sample, sample_l/_b/_d,
// the comparisons, lod, the gathers) reads it through, by slot.
struct SampledPair {
  u32 resource = 0;
  u32 sampler = 0;
  bool operator==(const SampledPair&) const = default;
};

// Every pair of texture and sampler the program samples through, each once
// in program order; slots from relative indices are left out. Walks any
// program inside its bounds (nothing past a malformed instruction).
std::vector<SampledPair> SampledPairs(const void* container, size_t size);

// The output registers the program declares (dcl_output and its system-value
// forms), a bit each for registers 0-31; for a pixel shader the render
// targets it writes. Walks any program inside its bounds.
u32 DeclaredOutputs(const void* container, size_t size);

// Whether the translator's module for a program with this silent gap fails
// validation ("firstbit_hi vector", "continue before endloop", "vertex
// render-target array index", "domain tessellation factor read").
bool GivesInvalidSpirv(std::string_view gap);

// Name of an instruction a translator is known to refuse ("umad", "dadd", ...),
// or null for any other opcode.
const char* KnownGapName(u32 opcode);

}  // namespace plat::dxbc
