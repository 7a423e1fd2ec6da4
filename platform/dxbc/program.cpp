// Checker of program chunks: the bytes a translator would read, vetted first
// so that a malformed program is refused here with a reason.
#include "platform/dxbc/program.h"

#include <algorithm>
#include <bit>
#include <cassert>
#include <bitset>
#include <initializer_list>
#include <vector>

#include "platform/dxbc/container.h"
#include "platform/dxbc/dxbc.h"

namespace plat::dxbc {

namespace {

constexpr u32 kProgramShdr = FourCC('S', 'H', 'D', 'R');
constexpr u32 kProgramShex = FourCC('S', 'H', 'E', 'X');
// Relative indices nest (an index register indexed itself); real programs go one deep.
constexpr int kMaxOperandDepth = 3;
constexpr size_t kAllOperands = ~size_t{0};
constexpr u32 kMaxGroupSharedSlots = 256;
constexpr u32 kLastOpcode = op::UTOD;  // the last instruction of shader model 5

// What a declaration made of a resource, view or group-shared slot.
enum class SlotKind : u8 { None, Typed, Raw, Structured, Any };

// Reads one operand at *p (inside [*p, end)), calling visit(type, dims,
// first index, first index relative) for it and for the registers of its
// relative indices; false when it does not fit.
template <typename Visit>
bool ScanOperand(std::span<const u32> t, size_t* p, size_t end, int depth, const Visit& visit) {
  if (*p >= end || depth > kMaxOperandDepth) return false;
  const u32 token = t[(*p)++];
  for (bool more = token >> 31; more;) {
    if (*p >= end) return false;
    more = t[(*p)++] >> 31;
  }
  const u32 components = token & 3;
  const u32 type = (token >> 12) & 0xFF;
  const u32 dims = (token >> 20) & 3;
  if (type == static_cast<u32>(Operand::Immediate32) || type == static_cast<u32>(Operand::Immediate64)) {
    size_t words = components == 2 ? 4 : components == 1 ? 1 : 0;
    if (type == static_cast<u32>(Operand::Immediate64) && components == 1) words = 2;
    if (words > end - *p) return false;
    *p += words;
    return true;
  }
  u32 first = 0;
  bool firstRelative = false;
  for (u32 d = 0; d < dims; ++d) {
    const u32 rep = (token >> (22 + 3 * d)) & 7;
    u32 index = 0;
    if (rep == 0 || rep == 3) {
      if (*p >= end) return false;
      index = t[(*p)++];
    } else if (rep == 1 || rep == 4) {
      if (end - *p < 2) return false;
      index = t[*p + 1];
      *p += 2;
    } else if (rep != 2) {
      return false;
    }
    if (rep >= 2 && !ScanOperand(t, p, end, depth + 1, visit)) return false;
    if (d == 0) first = index, firstRelative = rep >= 2;
  }
  visit(type, dims, first, firstRelative);
  return true;
}

// Finds the known silent gaps of a program, instruction by instruction, each
// gap once. Both walks over a program (the check's and KnownSilentGaps) use
// it, so they agree.
class SilentGapFinder {
 public:
  explicit SilentGapFinder(ProgramType type) : type_(type) {}

  // The instruction at `at`, of `length` words inside `t` (length >= 1).
  void Note(std::span<const u32> t, size_t at, size_t length, std::vector<std::string>* gaps) {
    assert(length >= 1 && length <= t.size() - at);
    const auto note = [&](const char* gap) {
      for (const std::string& g : *gaps)
        if (g == gap) return;
      gaps->emplace_back(gap);
    };
    constexpr u32 kNullOperand = 13, kRenderTargetArrayIndex = 4, kNoPerspectiveSample = 7;
    constexpr u32 kSyncGlobalUav = 8u << 11, kUavCounter = 1u << 23;
    const u32 token = t[at];
    const u32 opcode = token & 0x7FF;
    const u32 previous = previous_;
    previous_ = opcode;
    if (opcode == op::CUSTOMDATA) return;
    // The first operand follows the extended opcode tokens.
    size_t first = at + 1;
    bool extended = token >> 31;
    while (extended && first < at + length) extended = t[first++] >> 31;
    const u32 operand = first < at + length ? t[first] : 0;
    const u32 destinationMask = (operand & 3) == 2 && ((operand >> 2) & 3) == 0 ? (operand >> 4) & 0xF : 1;
    switch (opcode) {
      case op::UMUL: note("umul"); break;
      case op::IMUL: if (((operand >> 12) & 0xFF) != kNullOperand) note("imul high word"); break;
      case op::SYNC: if (token & kSyncGlobalUav) note("sync global UAV"); break;
      case op::DCL_UAV_STRUCTURED: if (token & kUavCounter) note("UAV counter"); break;
      case op::DCL_INPUT_PS:
      case op::DCL_INPUT_PS_SIV:
        if (((token >> 11) & 0xF) == kNoPerspectiveSample) note("noperspective_sample");
        break;
      case op::FIRSTBIT_HI:
      case op::FIRSTBIT_SHI:
        if (std::popcount(destinationMask) > 1) note("firstbit_hi vector");
        break;
      case op::ENDLOOP: if (previous == op::CONTINUE) note("continue before endloop"); break;
      case op::DCL_OUTPUT_SIV:
        if (type_ == ProgramType::Vertex && t[at + length - 1] == kRenderTargetArrayIndex)
          note("vertex render-target array index");
        break;
      default: break;
    }
    if (type_ == ProgramType::Geometry) {
      // The translator stores a partial write of the position output as a
      // whole vector: the components it should keep are lost.
      u32 reg = 0, kind = 0;
      bool direct = false;
      size_t p = first;
      // The destination is visited last, after the registers of its indices.
      if (length >= 2 && ScanOperand(t, &p, at + length, 0, [&](u32 type, u32 dims, u32 index, bool rel) {
            kind = type, reg = index, direct = dims == 1 && !rel;
          }) &&
          kind == static_cast<u32>(Operand::Output) && direct && reg < 32) {
        constexpr u32 kPositionName = 1;
        if (opcode == op::DCL_OUTPUT_SIV) {
          if (t[at + length - 1] == kPositionName) positionOutputs_ |= 1u << reg;
        } else if (opcode != op::DCL_OUTPUT && opcode != op::DCL_OUTPUT_SGV && opcode != op::DCL_INDEX_RANGE &&
                   (positionOutputs_ >> reg & 1) && destinationMask != 0xF) {
          note("geometry position written in parts");
        }
      }
      return;
    }
    if (type_ != ProgramType::Domain) return;
    // Domain shaders: patch constants declared as tessellation factors
    // become arrays the translator then loads as single values.
    if (opcode == op::DCL_INPUT_SIV) {
      u32 reg = 0;
      bool relative = false;
      size_t p = first;
      if (length >= 2 && ScanOperand(t, &p, at + length, 0, [&](u32 type, u32 dims, u32 index, bool rel) {
            if (type == static_cast<u32>(Operand::PatchConstant) && dims == 1) reg = index, relative = rel;
          }) &&
          !relative && reg < 32 && IsTessFactor(t[at + length - 1]))
        tessFactors_ |= 1u << reg;
      return;
    }
    if (!tessFactors_ || (opcode >= op::DCL_INPUT && opcode <= op::DCL_INPUT_PS_SIV) || opcode == op::DCL_INDEX_RANGE)
      return;
    bool reads = false;
    for (size_t p = first; p < at + length && !reads;) {
      // Reads through a relative index are not counted: the translator
      // does not implement that addressing of patch constants.
      if (!ScanOperand(t, &p, at + length, 0, [&](u32 type, u32 dims, u32 index, bool rel) {
            if (type == static_cast<u32>(Operand::PatchConstant) && dims == 1 && !rel)
              reads |= index < 32 && (tessFactors_ >> index & 1);
          }))
        break;
    }
    if (reads) note("domain tessellation factor read");
  }

 private:
  // The declaration names of the edge and inside factors of the quad,
  // triangle and line domains.
  static bool IsTessFactor(u32 name) { return name >= 11 && name <= 22; }

  ProgramType type_;
  u32 previous_ = 0xFFFFFFFF;
  u32 tessFactors_ = 0;  // patch-constant registers declared as tessellation factors
  u32 positionOutputs_ = 0;  // geometry shaders: output registers declared as the position
};

class ProgramWalker {
 public:
  ProgramWalker(std::span<const u32> tokens, ProgramType type, std::string* error)
      : t_(tokens), error_(error), type_(type) {}

  bool Walk(ProgramFacts* facts) {
    size_t at = 2;
    SilentGapFinder gaps(type_);
    while (at < t_.size()) {
      u32 token = t_[at];
      u32 opcode = token & 0x7FF;
      size_t length = (token >> 24) & 0x7F;
      if (opcode == op::CUSTOMDATA) {
        if (at + 1 >= t_.size()) return Fail(at, "custom data without its length");
        length = t_[at + 1];
        if (length < 2) return Fail(at, "custom data shorter than its header");
      }
      if (length == 0) return Fail(at, "instruction of length 0");
      if (length > t_.size() - at) return Fail(at, "instruction past the end of the program");
      if (opcode > kLastOpcode || opcode == 0x6B || opcode == 0x70 || opcode == 0xD1)  // and the reserved ones
        return Fail(at, "unknown instruction");
      if (!StageHasInstruction(opcode)) return Fail(at, "instruction of another stage");
      if (OncePerProgram(opcode)) {
        if (seenOnce_[opcode]) return Fail(at, "declaration made twice");
        seenOnce_[opcode] = true;
      }
      if (facts->firstKnownGap == 0xFFFFFFFF && KnownGapName(opcode)) facts->firstKnownGap = opcode;
      facts->controlPointPhase |= opcode == op::HS_CONTROL_POINT_PHASE;
      if (!Instruction(at, at + length, opcode)) return false;
      gaps.Note(t_, at, length, &facts->silentGaps);
      ++facts->instructions;
      at += length;
    }
    return true;
  }

 private:
  bool Fail(size_t at, const char* what) {
    if (error_) *error_ = std::string(what) + " (word " + std::to_string(at) + ")";
    return false;
  }

  static SlotKind Declares(u32 opcode) {
    switch (opcode) {
      case op::DCL_RESOURCE: case op::DCL_UAV_TYPED: return SlotKind::Typed;
      case op::DCL_RESOURCE_RAW: case op::DCL_UAV_RAW: case op::DCL_TGSM_RAW: return SlotKind::Raw;
      case op::DCL_RESOURCE_STRUCTURED: case op::DCL_UAV_STRUCTURED: case op::DCL_TGSM_STRUCTURED:
        return SlotKind::Structured;
      default: return SlotKind::None;
    }
  }
  // The kind of slot an instruction's memory operands must be.
  static SlotKind Needs(u32 opcode) {
    switch (opcode) {
      case op::LD_UAV_TYPED: case op::STORE_UAV_TYPED: return SlotKind::Typed;
      case op::LD_RAW: case op::STORE_RAW: return SlotKind::Raw;
      case op::LD_STRUCTURED: case op::STORE_STRUCTURED: return SlotKind::Structured;
      default: return SlotKind::Any;
    }
  }

  bool Instruction(size_t at, size_t end, u32 opcode) {
    if (opcode == op::CUSTOMDATA) {  // the length was checked; the payload is data
      // The translator reads immediate constants (once) and parses any
      // other class of data as instructions.
      if ((t_[at] >> 11) != 3 || immediateConstants_) return Fail(at, "custom data other than one constant table");
      immediateConstants_ = true;
      return true;
    }
    opcode_ = opcode;
    declaring_ = Declares(opcode);
    need_ = Needs(opcode);
    size_t p = at + 1;
    if (t_[at] >> 31) {  // extended opcode tokens chain by their top bit
      for (;;) {
        if (p >= end) return Fail(at, "extended opcode past the instruction");
        if (!(t_[p++] >> 31)) break;
      }
    }
    switch (opcode) {
      case op::DCL_TEMPS:
        if (end - p != 1 || t_[p] > kMaxTemps) return Fail(at, "temporary count out of range");
        if (tempsDeclared_) return Fail(at, "temporaries declared twice");
        tempsDeclared_ = true;
        temps_ = t_[p];
        return true;
      // Each hull-shader phase declares its own temporaries.
      case op::HS_CONTROL_POINT_PHASE: case op::HS_FORK_PHASE: case op::HS_JOIN_PHASE:
        tempsDeclared_ = false;
        temps_ = 0;
        return p == end || Fail(at, "declaration of the wrong length");
      case op::DCL_INDEXABLE_TEMP:
        if (end - p != 3 || t_[p] >= kMaxIndexableTemps || t_[p + 1] > kMaxIndexableTemps || t_[p + 2] > 4)
          return Fail(at, "indexable temporary out of range");
        return true;
      case op::DCL_THREAD_GROUP: {
        if (end - p != 3) return Fail(at, "thread group of the wrong length");
        u64 x = t_[p], y = t_[p + 1], z = t_[p + 2];
        if (!x || !y || !z || z > 64 || x * y * z > kMaxThreadsPerGroup) return Fail(at, "thread group out of range");
        return true;
      }
      case op::DCL_MAX_OUTPUT_VERTEX_COUNT:
        if (end - p != 1 || t_[p] > 1024) return Fail(at, "output vertex count out of range");
        return true;
      case op::DCL_GS_INSTANCE_COUNT:
      case op::DCL_HS_FORK_INSTANCE_COUNT:
      case op::DCL_HS_JOIN_INSTANCE_COUNT:
        if (end - p != 1 || t_[p] > 128) return Fail(at, "instance count out of range");
        return true;
      case op::DCL_TGSM_RAW:
      case op::DCL_TGSM_STRUCTURED: {
        if (!Operands(at, &p, end, 1, 0)) return false;
        size_t words = opcode == op::DCL_TGSM_RAW ? 1 : 2;
        if (end - p != words) return Fail(at, "group-shared declaration of the wrong length");
        if (opcode == op::DCL_TGSM_STRUCTURED && !StrideOk(t_[p])) return Fail(at, "structure stride out of range");
        u64 bytes = opcode == op::DCL_TGSM_RAW ? t_[p] : u64{t_[p]} * t_[p + 1];
        if (bytes == 0 || bytes > kMaxGroupSharedBytes) return Fail(at, "group-shared size out of range");
        return true;
      }
      // Declarations of one operand and then plain words (a return type, a
      // stride, a system value, a register count).
      case op::DCL_RESOURCE: case op::DCL_CONSTANT_BUFFER: case op::DCL_SAMPLER: case op::DCL_INDEX_RANGE:
      case op::DCL_INPUT: case op::DCL_INPUT_SGV: case op::DCL_INPUT_SIV: case op::DCL_INPUT_PS:
      case op::DCL_INPUT_PS_SGV: case op::DCL_INPUT_PS_SIV: case op::DCL_OUTPUT: case op::DCL_OUTPUT_SGV:
      case op::DCL_OUTPUT_SIV: case op::DCL_STREAM: case op::DCL_UAV_TYPED: case op::DCL_UAV_RAW:
      case op::DCL_UAV_STRUCTURED: case op::DCL_RESOURCE_RAW: case op::DCL_RESOURCE_STRUCTURED:
        if (opcode == op::DCL_INDEX_RANGE && (end - p < 2 || t_[end - 1] > kMaxIoRegisters))
          return Fail(at, "index range out of range");
        // Resources and typed views declare their dimension (buffer, 1-D ... cube array).
        if ((opcode == op::DCL_RESOURCE || opcode == op::DCL_UAV_TYPED) &&
            (((t_[at] >> 11) & 0x1F) == 0 || ((t_[at] >> 11) & 0x1F) > 10))
          return Fail(at, "resource of no known dimension");
        if ((opcode == op::DCL_UAV_STRUCTURED || opcode == op::DCL_RESOURCE_STRUCTURED) &&
            (end - p < 2 || !StrideOk(t_[end - 1])))
          return Fail(at, "structure stride out of range");
        // Declared inputs, outputs and ranges of them name their components by mask.
        if (!Operands(at, &p, end, 1, (opcode >= op::DCL_INPUT && opcode <= op::DCL_OUTPUT_SIV) ||
                                          opcode == op::DCL_INDEX_RANGE))
          return false;
        // The translator reads these declarations by their form, not their length.
        if (end - p != WordsAfterOperand(opcode)) return Fail(at, "declaration of the wrong length");
        if (opcode == op::DCL_INPUT_SIV && declaredPatchConstant_ < kMaxIoRegisters && t_[end - 1] >= 11 &&
            t_[end - 1] <= 22)  // an edge or inside tessellation factor
          tessFactorMasks_[declaredPatchConstant_] = declaredMask_;
        declaredPatchConstant_ = kMaxIoRegisters;
        return true;
      // Declarations held in the opcode token (the tessellation factor in one word).
      case op::DCL_GS_OUTPUT_TOPOLOGY: case op::DCL_GS_INPUT_PRIMITIVE: case op::DCL_GLOBAL_FLAGS:
      case op::HS_DECLS: case op::DCL_INPUT_CONTROL_POINT_COUNT: case op::DCL_OUTPUT_CONTROL_POINT_COUNT:
      case op::DCL_TESS_DOMAIN: case op::DCL_TESS_PARTITIONING: case op::DCL_TESS_OUTPUT_PRIMITIVE:
        return p == end || Fail(at, "declaration of the wrong length");
      case op::DCL_HS_MAX_TESSFACTOR:
        return end - p == 1 || Fail(at, "declaration of the wrong length");
      // Class linkage, which the translator refuses.
      case op::DCL_FUNCTION_BODY: case op::DCL_FUNCTION_TABLE: case op::DCL_INTERFACE: case op::INTERFACE_CALL:
        return true;
      default: {
        memoryOperands_ = 0;
        samplerOperands_ = 0;
        instruction_ = true;
        bool ok = Operands(at, &p, end, kAllOperands, Destinations(opcode));
        instruction_ = false;
        if (!ok) return false;
        // The translator reads the operands an instruction's form has, not
        // its length.
        if (int want = OperandCount(opcode); want >= 0 && operands_ != static_cast<size_t>(want))
          return Fail(at, "instruction with another number of operands");
        // Instructions that read or write memory name it once.
        if (ReadsMemory(opcode) && memoryOperands_ != 1) return Fail(at, "instruction without its memory operand");
        if (ReadsMemory(opcode) && memoryOperand_ != MemoryOperandAt(opcode))
          return Fail(at, "memory operand out of place");
        // Samples name their sampler right after the texture.
        bool samples = (opcode >= op::SAMPLE && opcode <= 0x4A) || opcode == 0x6C || opcode == 0x6D ||
                       (opcode >= 0x7E && opcode <= 0x80);
        if (samplerOperands_ != (samples ? 1u : 0u) || (samples && samplerOperand_ != memoryOperand_ + 1))
          return Fail(at, "sampler operand out of place");
        return true;
      }
    }
  }

  // Reads `count` operands from *p, or operands up to the end of the
  // instruction (which must end exactly on one) when count is kAllOperands.
  // The first `destinations` operands are written: four-component ones
  // must name at least one component through a mask (declared inputs and
  // outputs count as written).
  bool Operands(size_t at, size_t* p, size_t end, size_t count, size_t destinations) {
    size_t n = 0;
    for (; count == kAllOperands ? *p < end : n < count; ++n) {
      operand_ = n;
      if (!OperandAt(at, p, end, 0, n < destinations)) return false;
    }
    operands_ = n;
    return true;
  }

  // Operands of each instruction's form (-1: refused before translation anyway).
  static int OperandCount(u32 opcode) {
    static constexpr signed char kCounts[op::DCL_RESOURCE] = {
        3, 3, 0, 1, -1, -1, 1, 0, 1, 0, 0, 2, 2, 1, 3, 3,  // 0x00 add ... dp2
        3, 3, 0, 0, 0, 0, 0, 0, 3, 2, 2, 2, 2, 3, 3, 1,    // 0x10 dp3 ... if
        3, 3, 3, 4, 3, 3, 4, 3, 2, 3, 3, 2, -1, 3, 4, 2,   // 0x20 ieq ... log
        0, 3, 4, 3, 3, -1, 2, 4, 3, 3, 0, 2, 3, 3, 0, 1,   // 0x30 loop ... retc
        2, 2, 2, 2, 2, 4, 5, 5, 5, 6, 5, 2, 1, 3, 4, 3,    // 0x40 round_ne ... ult
        3, 4, -1, 3, 3, 3, 2, 3,                           // 0x50 uge ... xor
    };
    if (opcode < op::DCL_RESOURCE) return kCounts[opcode];
    switch (opcode) {
      case 0x6C: case 0x6D: return 4;  // lod, gather4
      case 0x6E: return 3;             // samplepos
      case 0x6F: return 2;             // sampleinfo
      case 0x75: case 0x76: case 0x77: return 1;  // stream emits and cuts
      case 0x79: case 0x7A: case 0x7B: case 0x7C: case 0x7D: return 2;  // bufinfo, derivatives
      case 0x7E: case 0x7F: return 5;  // gather4_c, gather4_po
      case 0x80: return 6;             // gather4_po_c
      case 0x81: case 0x82: case 0x83: return 2;  // rcp, f32tof16, f16tof32
      case 0x86: case 0x87: case 0x88: case 0x89: case 0x8D: return 2;  // bit counts, bfrev
      case 0x8A: case 0x8B: return 4;  // ubfe, ibfe
      case 0x8C: case 0x8E: return 5;  // bfi, swapc
      case op::LD_UAV_TYPED: case op::STORE_UAV_TYPED: case op::LD_RAW: case op::STORE_RAW: return 3;
      case op::LD_STRUCTURED: case op::STORE_STRUCTURED: return 4;
      case 0xAC: return 4;             // atomic_cmp_store
      case 0xB2: case 0xB3: return 2;  // imm_atomic_alloc, consume
      case 0xB9: return 5;             // imm_atomic_cmp_exch
      case op::SYNC: return 0;
      case 0xCC: return 3;             // eval_sample_index
      case 0xCD: return 2;             // eval_centroid
      default:
        if (opcode >= 0xA9 && opcode <= 0xB1) return 3;  // atomics
        if (opcode >= 0xB4 && opcode <= 0xBD) return 4;  // immediate atomics
        return -1;
    }
  }

  static size_t Destinations(u32 opcode) {
    switch (opcode) {
      case op::BREAK: case op::BREAKC: case op::CALL: case op::CALLC: case op::CASE: case op::CONTINUE:
      case op::CONTINUEC: case op::CUT: case op::DEFAULT: case op::DISCARD: case op::ELSE: case op::EMIT:
      case 0x14: case op::ENDIF: case op::ENDLOOP: case op::ENDSWITCH: case op::IF: case op::LABEL:
      case op::LOOP: case op::NOP: case op::RET: case op::RETC: case op::SWITCH: case 0x75: case 0x76:
      case 0x77: case op::SYNC: case 0xCF: case 0xD0:
        return 0;
      case op::IMUL: case op::UDIV: case op::UMUL: case 0x4D: case 0x8E: case op::UADDC: case op::USUBB:
        return 2;
      default:
        return opcode >= 0xB4 && opcode <= 0xBD ? 2 : 1;  // immediate atomics write a register and memory
    }
  }

  // A relative index is a register read: a temporary, an input or an
  // index-valued system value.
  bool IndexRegisterAt(size_t at, size_t* p, size_t end, int depth) {
    if (*p < end) {
      u32 type = (t_[*p] >> 12) & 0xFF;
      bool index = type == 0 || type == 1 || type == 3 || type == 8 || type == 11 || (type >= 22 && type <= 24) ||
                   (type >= 32 && type <= 34) || type == 36 || type == 37;
      if (!index) return Fail(at, "relative index of another register file");
    }
    return OperandAt(at, p, end, depth, false);
  }

  bool OperandAt(size_t at, size_t* p, size_t end, int depth, bool written) {
    if (depth > kMaxOperandDepth) return Fail(at, "relative index nested too deep");
    if (*p >= end) return Fail(at, "operand past the instruction");
    u32 token = t_[(*p)++];
    if (token >> 31) {
      // One extended token: a modifier (negate, absolute value).
      if (*p >= end) return Fail(at, "extended operand past the instruction");
      u32 extended = t_[(*p)++];
      if ((extended & 0x3F) != 1 || (extended >> 14) || ((extended >> 6) & 0xFF) > 3)
        return Fail(at, "unknown operand modifier");
    }
    u32 components = token & 3;
    u32 type = (token >> 12) & 0xFF;
    u32 dims = (token >> 20) & 3;
    if (components == 3) return Fail(at, "operand with N components");
    // Scalar and component-less operands select nothing.
    if (components != 2 && ((token >> 2) & 0x3FF)) return Fail(at, "selection on a scalar operand");
    // Register files of shader models 4 and 5, without labels, class
    // linkage's (function bodies, tables, interfaces, this) and the cycle counter.
    if (type == 10 || type == 14 || (type >= 17 && type <= 21) || type == 29 || type > 39) return Fail(at, "unknown register file");
    if (!StageHas(type)) return Fail(at, "register file of another stage");
    u32 mode = (token >> 2) & 3;
    // The translator does not read 64-bit immediates (only double-precision
    // instructions, which it refuses, take them).
    if (type == static_cast<u32>(Operand::Immediate64)) return Fail(at, "64-bit immediate");
    bool literal = type == static_cast<u32>(Operand::Immediate32);
    // Written four-component operands name their components through a mask
    // of at least one, read ones through a swizzle or a single component.
    if (components == 2 && !literal && (mode == 3 || (written ? mode != 0 || !((token >> 4) & 0xF) : mode == 0)))
      return Fail(at, "operand selecting no component");
    bool registerFile = type <= static_cast<u32>(Operand::IndexableTemp) ||
                        (type >= static_cast<u32>(Operand::InputControlPoint) && type <= static_cast<u32>(Operand::PatchConstant));
    if (written && registerFile && components != 2) return Fail(at, "written register without its components");
    if (written && instruction_) {
      // Instructions write temporaries, outputs, memory and the scalar outputs.
      bool vector = type == static_cast<u32>(Operand::Temp) || type == static_cast<u32>(Operand::Output) ||
                    type == static_cast<u32>(Operand::IndexableTemp) ||
                    type == static_cast<u32>(Operand::UnorderedAccess) || type == static_cast<u32>(Operand::GroupShared);
      bool scalar = type == static_cast<u32>(Operand::Null) || type == static_cast<u32>(Operand::OutputDepth) ||
                    type == 15 || type == 38 || type == 39 || type == 41;
      if (!(vector && components == 2) && !scalar) return Fail(at, "instruction writes a register it cannot");
    }
    if (literal) {
      if (dims) return Fail(at, "immediate with indices");
      size_t words = components == 2 ? 4 : components;
      if (words > end - *p) return Fail(at, "immediate past the instruction");
      *p += words;
      return true;
    }
    u32 index[3] = {0, 0, 0};
    bool immediate[3] = {false, false, false};
    for (u32 d = 0; d < dims; ++d) {
      u32 rep = (token >> (22 + 3 * d)) & 7;
      if (rep > 4) return Fail(at, "unknown index encoding");
      if (rep == 0 || rep == 3) {
        if (*p >= end) return Fail(at, "index past the instruction");
        index[d] = t_[(*p)++];
        immediate[d] = true;
      } else if (rep == 1 || rep == 4) {
        if (end - *p < 2) return Fail(at, "index past the instruction");
        // A 64-bit index is never small: its high word must be zero.
        if (t_[*p]) return Fail(at, "64-bit register index");
        index[d] = t_[*p + 1];
        immediate[d] = true;
        *p += 2;
      }
      if (rep >= 2 && !IndexRegisterAt(at, p, end, depth + 1)) return false;
      // An immediate plus a register is no fixed index: temporaries and
      // slots take none.
      if (rep >= 3) immediate[d] = false;
    }
    // The components the operand names: a declaration's mask, a read's
    // swizzle or selection (16: none, a scalar read of a vector register).
    const u32 bits = (token >> 4) & 0xFF;
    components_ = components != 2 ? 16
                  : mode == 0     ? bits & 0xF
                  : mode == 2     ? 1u << (bits & 3)
                                  : 1u << (bits & 3) | 1u << (bits >> 2 & 3) | 1u << (bits >> 4 & 3) | 1u << (bits >> 6);
    // Thread ids and the domain point have three components: the translator
    // aborts on a read of a fourth.
    const bool threeWide = type == static_cast<u32>(Operand::ThreadId) || type == static_cast<u32>(Operand::GroupId) ||
                           type == static_cast<u32>(Operand::ThreadIdInGroup) || type == static_cast<u32>(Operand::DomainPoint);
    if (threeWide && !written && instruction_ && components_ != 16 && (components_ & 0x8))
      return Fail(at, "read of the w component of a three-component register");
    return Register(at, static_cast<Operand>(type), dims, index, immediate);
  }

  static bool ReadsMemory(u32 opcode) {
    return (opcode >= op::LD_UAV_TYPED && opcode <= 0xBD) || opcode == op::LD || opcode == 0x2E || opcode == 0x3D ||
           (opcode >= op::SAMPLE && opcode <= 0x4A) || opcode == 0x6C || opcode == 0x6D || opcode == 0x6E ||
           opcode == 0x6F || opcode == 0x79 || (opcode >= 0x7E && opcode <= 0x80);
  }

  bool In(std::initializer_list<ProgramType> stages) const {
    for (ProgramType s : stages)
      if (s == type_) return true;
    return false;
  }

  // Plain words after a declaration's operand: a return type, a stride, a
  // system value or a register count.
  static size_t WordsAfterOperand(u32 opcode) {
    switch (opcode) {
      case op::DCL_RESOURCE: case op::DCL_UAV_TYPED: case op::DCL_RESOURCE_STRUCTURED: case op::DCL_UAV_STRUCTURED:
      case op::DCL_INDEX_RANGE: case op::DCL_INPUT_SGV: case op::DCL_INPUT_SIV: case op::DCL_INPUT_PS_SGV:
      case op::DCL_INPUT_PS_SIV: case op::DCL_OUTPUT_SGV: case op::DCL_OUTPUT_SIV:
        return 1;
      default:
        return 0;
    }
  }

  static bool OncePerProgram(u32 opcode) {
    switch (opcode) {
      case op::DCL_THREAD_GROUP: case op::DCL_GLOBAL_FLAGS: case op::DCL_GS_OUTPUT_TOPOLOGY:
      case op::DCL_GS_INPUT_PRIMITIVE: case op::DCL_MAX_OUTPUT_VERTEX_COUNT: case op::DCL_GS_INSTANCE_COUNT:
      case op::DCL_OUTPUT_CONTROL_POINT_COUNT: case op::DCL_TESS_DOMAIN: case op::DCL_TESS_PARTITIONING:
      case op::DCL_TESS_OUTPUT_PRIMITIVE: case op::DCL_HS_MAX_TESSFACTOR:
        return true;
      default:
        return false;
    }
  }

  // Instructions and declarations that belong to one stage or a few.
  bool StageHasInstruction(u32 opcode) const {
    using P = ProgramType;
    switch (opcode) {
      case op::HS_DECLS: case op::HS_CONTROL_POINT_PHASE: case op::HS_FORK_PHASE: case op::HS_JOIN_PHASE:
      case op::DCL_OUTPUT_CONTROL_POINT_COUNT: case op::DCL_TESS_PARTITIONING: case op::DCL_TESS_OUTPUT_PRIMITIVE:
      case op::DCL_HS_MAX_TESSFACTOR: case op::DCL_HS_FORK_INSTANCE_COUNT: case op::DCL_HS_JOIN_INSTANCE_COUNT:
        return In({P::Hull});
      case op::DCL_INPUT_CONTROL_POINT_COUNT: case op::DCL_TESS_DOMAIN:
        return In({P::Hull, P::Domain});
      case op::DCL_GS_OUTPUT_TOPOLOGY: case op::DCL_GS_INPUT_PRIMITIVE: case op::DCL_MAX_OUTPUT_VERTEX_COUNT:
      case op::DCL_STREAM: case op::DCL_GS_INSTANCE_COUNT: case op::EMIT: case op::CUT: case 0x14: case 0x75:
      case 0x76: case 0x77:  // emit_then_cut and the stream forms
        return In({P::Geometry});
      case op::DCL_THREAD_GROUP: case op::DCL_TGSM_RAW: case op::DCL_TGSM_STRUCTURED: case op::SYNC:
        return In({P::Compute});
      case op::DISCARD: case op::DERIV_RTX: case op::DERIV_RTY: case 0x7A: case 0x7B: case 0x7C: case 0x7D:
      case op::DCL_INPUT_PS: case op::DCL_INPUT_PS_SGV: case op::DCL_INPUT_PS_SIV: case op::EVAL_SNAPPED:
      case 0xCC: case 0xCD:  // derivatives, pixel inputs and evaluations
        return In({P::Pixel});
      default:
        return true;
    }
  }

  // Register files that exist in one stage or a few only.
  bool StageHas(u32 type) const {
    auto in = [&](std::initializer_list<ProgramType> stages) { return In(stages); };
    using P = ProgramType;
    switch (type) {
      case 11: return in({P::Geometry, P::Hull, P::Domain});                       // primitive id
      case 12: case 15: case 35: case 38: case 39: return in({P::Pixel});  // depth, coverage, stencil
      case 16: case 37: return in({P::Geometry});                                   // stream, instance id
      case 22: case 23: case 24: case 26: return in({P::Hull});                     // phase ids, output points
      case 25: case 27: return in({P::Hull, P::Domain});                            // input points, patch
      case 28: return in({P::Domain});                                              // domain point
      case 31: case 32: case 33: case 34: case 36: return in({P::Compute});         // group memory, thread ids
      default: return true;
    }
  }

  static bool StrideOk(u32 stride) { return stride && stride % 4 == 0 && stride <= 2048; }

  // Where an instruction names its memory: stores and atomics first, the
  // immediate atomics after the register taking the old value, loads and
  // samples after their destination and address.
  static size_t MemoryOperandAt(u32 opcode) {
    switch (opcode) {
      case op::STORE_UAV_TYPED: case op::STORE_RAW: case op::STORE_STRUCTURED: return 0;
      case 0x6E: case 0x6F: case 0x79: return 1;  // samplepos, sampleinfo, bufinfo
      case 0x7F: case 0x80: case op::LD_STRUCTURED: return 3;  // gather4_po(_c) after their offset
      default:
        if (opcode >= 0xA9 && opcode <= 0xB1) return 0;
        if (opcode >= 0xB2 && opcode <= 0xBD) return 1;
        return 2;
    }
  }

  // The register files an instruction's memory operand may name.
  static bool TakesMemory(u32 opcode, Operand file) {
    bool resource = file == Operand::Resource, view = file == Operand::UnorderedAccess;
    bool shared = file == Operand::GroupShared;
    switch (opcode) {
      case op::LD_UAV_TYPED: case op::STORE_UAV_TYPED: case 0xB2: case 0xB3: return view;  // and alloc, consume
      case op::LD_RAW: case op::LD_STRUCTURED: return resource || view || shared;
      case op::STORE_RAW: case op::STORE_STRUCTURED: return view || shared;
      case 0x3D: case 0x79: return resource || view;  // resinfo, bufinfo
      default: return opcode >= 0xA9 && opcode <= 0xBD ? view || shared : resource;  // atomics; samples and loads
    }
  }

  // Resources, views and group-shared memory are used as declared.
  bool Slot(size_t at, Operand file, SlotKind* slots, u32 limit, u32 dims, const u32* index, const bool* immediate) {
    if (dims != 1 || !immediate[0] || index[0] >= limit) return Fail(at, "register index out of range");
    SlotKind& kind = slots[index[0]];
    if (declaring_ != SlotKind::None) {
      if (kind != SlotKind::None) return Fail(at, "slot declared twice");
      kind = declaring_;
      return true;
    }
    if (kind == SlotKind::None) return Fail(at, "slot used without its declaration");
    if (!instruction_ || !ReadsMemory(opcode_)) return Fail(at, "memory operand of an instruction that takes none");
    if (!TakesMemory(opcode_, file)) return Fail(at, "memory of a kind the instruction cannot take");
    ++memoryOperands_;
    memoryOperand_ = operand_;
    if (need_ != SlotKind::Any && kind != need_) return Fail(at, "slot used as another kind");
    return true;
  }

  // Samplers and constant buffers are used as declared; an instruction's
  // sampler operands are counted.
  bool Declared(size_t at, bool* declared, u32 slot, u32* uses, size_t* where) {
    if (!instruction_) {
      if (declared[slot]) return Fail(at, "slot declared twice");
      declared[slot] = true;
      return true;
    }
    if (!declared[slot]) return Fail(at, "slot used without its declaration");
    if (uses) {
      ++*uses;
      *where = operand_;
    }
    return true;
  }

  // The register files a declaration may name.
  static bool DeclaresFile(u32 opcode, u32 type) {
    switch (opcode) {
      case op::DCL_RESOURCE: case op::DCL_RESOURCE_RAW: case op::DCL_RESOURCE_STRUCTURED:
        return type == static_cast<u32>(Operand::Resource);
      case op::DCL_UAV_TYPED: case op::DCL_UAV_RAW: case op::DCL_UAV_STRUCTURED:
        return type == static_cast<u32>(Operand::UnorderedAccess);
      case op::DCL_TGSM_RAW: case op::DCL_TGSM_STRUCTURED: return type == static_cast<u32>(Operand::GroupShared);
      case op::DCL_SAMPLER: return type == static_cast<u32>(Operand::Sampler);
      case op::DCL_CONSTANT_BUFFER: return type == static_cast<u32>(Operand::ConstantBuffer);
      case op::DCL_STREAM: return type == 16;
      case op::DCL_INDEX_RANGE: return type == 1 || type == 2 || (type >= 25 && type <= 27);
      case op::DCL_INPUT: case op::DCL_INPUT_SGV: case op::DCL_INPUT_SIV: case op::DCL_INPUT_PS:
      case op::DCL_INPUT_PS_SGV: case op::DCL_INPUT_PS_SIV:  // inputs and the system values read as inputs
        return type == 1 || type == 11 || (type >= 22 && type <= 28) || (type >= 32 && type <= 37);
      case op::DCL_OUTPUT: case op::DCL_OUTPUT_SGV: case op::DCL_OUTPUT_SIV:
        return type == 2 || type == 12 || type == 15 || type == 38 || type == 39;
      default: return false;
    }
  }

  bool Register(size_t at, Operand type, u32 dims, const u32* index, const bool* immediate) {
    if (!instruction_ && !DeclaresFile(opcode_, static_cast<u32>(type)))
      return Fail(at, "declaration of another register file");
    if (type == Operand::Resource) return Slot(at, type, resources_, kMaxResourceSlots, dims, index, immediate);
    if (type == Operand::UnorderedAccess) return Slot(at, type, uavs_, kMaxUavSlots, dims, index, immediate);
    if (type == Operand::GroupShared) return Slot(at, type, groupShared_, kMaxGroupSharedSlots, dims, index, immediate);
    auto within = [&](u32 d, u32 limit) { return d >= dims || index[d] < limit; };  // relative parts read 0
    using P = ProgramType;
    bool ok = false;
    switch (static_cast<u32>(type)) {
      case static_cast<u32>(Operand::Temp): ok = dims == 1 && immediate[0] && index[0] < temps_; break;
      case static_cast<u32>(Operand::IndexableTemp):
        ok = dims == 2 && within(0, kMaxIndexableTemps) && within(1, kMaxIndexableTemps);
        break;
      case static_cast<u32>(Operand::Input):
        ok = dims == 1 ? within(0, kMaxIoRegisters)
                       : dims == 2 && In({P::Geometry, P::Hull, P::Domain}) && within(0, kMaxControlPoints) &&
                             within(1, kMaxIoRegisters);
        break;
      case static_cast<u32>(Operand::Output): ok = dims == 1 && within(0, kMaxIoRegisters); break;
      case static_cast<u32>(Operand::InputControlPoint): case static_cast<u32>(Operand::OutputControlPoint):
        ok = dims == 2 && within(0, kMaxControlPoints) && within(1, kMaxIoRegisters);
        break;
      case static_cast<u32>(Operand::PatchConstant):
        ok = dims == 1 && within(0, kMaxIoRegisters);
        if (ok && type_ == ProgramType::Domain && immediate[0]) {
          if (!instruction_) {
            declaredPatchConstant_ = index[0];
            declaredMask_ = components_ & 0xF;
          } else if (tessFactorMasks_[index[0]] && (components_ & ~tessFactorMasks_[index[0]])) {
            // The translator aborts on such a read of a tessellation factor.
            return Fail(at, "tessellation factor read through components it does not declare");
          }
        }
        break;
      case static_cast<u32>(Operand::ConstantBuffer):
        ok = dims == 2 && immediate[0] && within(0, kMaxConstantBufferSlots) && within(1, kMaxConstantBufferElements);
        if (ok) return Declared(at, constantBuffers_, index[0], nullptr, nullptr);
        break;
      case static_cast<u32>(Operand::ImmediateConstantBuffer):
        ok = dims == 1 && within(0, kMaxConstantBufferElements);
        if (ok && !immediateConstants_) return Fail(at, "immediate constants the program does not have");
        break;
      case static_cast<u32>(Operand::Sampler):
        ok = dims == 1 && immediate[0] && within(0, kMaxSamplerSlots);
        if (ok) return Declared(at, samplers_, index[0], &samplerOperands_, &samplerOperand_);
        break;
      case 16: ok = dims == 1 && immediate[0] && index[0] < 4; break;  // geometry streams
      // System values and the null register take no index.
      case 11: case 12: case 13: case 15: case 22: case 23: case 24: case 28: case 32: case 33: case 34: case 35:
      case 36: case 37: case 38: case 39:
        ok = dims == 0;
        break;
      default: break;
    }
    return ok || Fail(at, "register index out of range");
  }

  std::span<const u32> t_;
  std::string* error_;
  ProgramType type_;
  u32 temps_ = 0;
  bool tempsDeclared_ = false;
  std::bitset<kLastOpcode + 1> seenOnce_;
  u32 memoryOperands_ = 0;
  u32 opcode_ = 0;
  size_t operands_ = 0;
  u32 samplerOperands_ = 0;
  bool immediateConstants_ = false;
  size_t samplerOperand_ = 0;
  bool samplers_[kMaxSamplerSlots] = {};
  bool constantBuffers_[kMaxConstantBufferSlots] = {};
  bool instruction_ = false;
  size_t operand_ = 0;         // index of the operand being read
  size_t memoryOperand_ = 0;   // index of the instruction's memory operand  // operands of an instruction, not of a declaration
  SlotKind declaring_ = SlotKind::None;
  u32 components_ = 0;  // of the operand being read (see OperandAt)
  // Domain shaders: the patch constant a declaration names, and the
  // components its tessellation factors declare (0: not a factor).
  u32 declaredPatchConstant_ = kMaxIoRegisters;
  u32 declaredMask_ = 0;
  u8 tessFactorMasks_[kMaxIoRegisters] = {};
  SlotKind need_ = SlotKind::Any;
  SlotKind resources_[kMaxResourceSlots] = {};
  SlotKind uavs_[kMaxUavSlots] = {};
  SlotKind groupShared_[kMaxGroupSharedSlots] = {};
};

}  // namespace

namespace {

// The program chunk's tokens (version and length words first), or false
// with the reason.
bool ProgramTokens(const void* container, size_t size, std::vector<u32>* tokens, std::string* error) {
  std::vector<Chunk> chunks;
  if (!ReadContainer(container, size, true, &chunks, error)) return false;
  const Chunk* program = nullptr;
  for (const Chunk& c : chunks) {
    if (c.fourcc != kProgramShdr && c.fourcc != kProgramShex) continue;
    if (program) {
      if (error) *error = "more than one program chunk";
      return false;
    }
    program = &c;
  }
  if (!program) {
    if (error) *error = "no program chunk";
    return false;
  }
  size_t words = program->data.size() / 4;
  tokens->resize(words);
  for (size_t i = 0; i < words; ++i) {
    const u8* b = program->data.data() + 4 * i;
    (*tokens)[i] = b[0] | b[1] << 8 | b[2] << 16 | static_cast<u32>(b[3]) << 24;
  }
  if (words < 2) {
    if (error) *error = "program shorter than its header";
    return false;
  }
  return true;
}

}  // namespace

bool CheckProgram(const void* container, size_t size, ProgramFacts* facts, std::string* error) {
  std::vector<u32> tokens;
  if (!ProgramTokens(container, size, &tokens, error)) return false;
  const size_t words = tokens.size();
  ProgramFacts f;
  f.programType = tokens[0] >> 16;
  f.majorVersion = (tokens[0] >> 4) & 0xF;
  f.minorVersion = tokens[0] & 0xF;
  if (f.programType > static_cast<u32>(ProgramType::Compute) || f.majorVersion < 4 || f.majorVersion > 5) {
    if (error) *error = "unknown program type or version";
    return false;
  }
  if (tokens[1] < 2 || tokens[1] > words) {
    if (error) *error = "program length outside its chunk";
    return false;
  }
  tokens.resize(tokens[1]);
  if (!ProgramWalker(tokens, static_cast<ProgramType>(f.programType), error).Walk(&f)) return false;
  if (facts) *facts = f;
  return true;
}

std::vector<std::string> KnownSilentGaps(const void* container, size_t size) {
  std::vector<u32> t;
  std::vector<std::string> gaps;
  if (!ProgramTokens(container, size, &t, nullptr) || t[1] < 2 || t[1] > t.size()) return gaps;
  t.resize(t[1]);
  SilentGapFinder finder(static_cast<ProgramType>(t[0] >> 16));
  for (size_t at = 2; at < t.size();) {
    const u32 opcode = t[at] & 0x7FF;
    size_t length = opcode == op::CUSTOMDATA && at + 1 < t.size() ? t[at + 1] : (t[at] >> 24) & 0x7F;
    if (length == 0 || length > t.size() - at) break;  // CheckProgram refuses these
    finder.Note(t, at, length, &gaps);
    at += length;
  }
  return gaps;
}

std::vector<SampledPair> SampledPairs(const void* container, size_t size) {
  std::vector<u32> t;
  std::vector<SampledPair> pairs;
  if (!ProgramTokens(container, size, &t, nullptr) || t[1] < 2 || t[1] > t.size()) return pairs;
  t.resize(t[1]);
  for (size_t at = 2; at < t.size();) {
    const u32 opcode = t[at] & 0x7FF;
    const size_t length = opcode == op::CUSTOMDATA && at + 1 < t.size() ? t[at + 1] : (t[at] >> 24) & 0x7F;
    if (length == 0 || length > t.size() - at) break;
    switch (opcode) {
      case op::SAMPLE: case op::SAMPLE_C: case op::SAMPLE_C_LZ: case op::SAMPLE_L: case op::SAMPLE_D:
      case op::SAMPLE_B: case op::LOD: case op::GATHER4: case op::GATHER4_C: case op::GATHER4_PO:
      case op::GATHER4_PO_C: {
        const size_t end = at + length;
        size_t p = at + 1;
        for (bool extended = t[at] >> 31; extended && p < end;) extended = t[p++] >> 31;
        constexpr u32 kNone = 0xFFFFFFFF;
        u32 resource = kNone, sampler = kNone;
        while (p < end && ScanOperand(t, &p, end, 0, [&](u32 type, u32 dims, u32 index, bool relative) {
          if (dims != 1 || relative) return;
          if (type == static_cast<u32>(Operand::Resource) && resource == kNone) resource = index;
          if (type == static_cast<u32>(Operand::Sampler) && sampler == kNone) sampler = index;
        })) {
        }
        const SampledPair pair{resource, sampler};
        if (resource != kNone && sampler != kNone && std::find(pairs.begin(), pairs.end(), pair) == pairs.end())
          pairs.push_back(pair);
        break;
      }
      default: break;
    }
    at += length;
  }
  return pairs;
}

u32 DeclaredOutputs(const void* container, size_t size) {
  std::vector<u32> t;
  u32 outputs = 0;
  if (!ProgramTokens(container, size, &t, nullptr) || t[1] < 2 || t[1] > t.size()) return outputs;
  t.resize(t[1]);
  for (size_t at = 2; at < t.size();) {
    const u32 opcode = t[at] & 0x7FF;
    const size_t length = opcode == op::CUSTOMDATA && at + 1 < t.size() ? t[at + 1] : (t[at] >> 24) & 0x7F;
    if (length == 0 || length > t.size() - at) break;
    if (opcode == op::DCL_OUTPUT || opcode == op::DCL_OUTPUT_SGV || opcode == op::DCL_OUTPUT_SIV) {
      size_t p = at + 1;
      (void)ScanOperand(t, &p, at + length, 0, [&](u32 type, u32 dims, u32 index, bool relative) {
        if (type == static_cast<u32>(Operand::Output) && dims == 1 && !relative && index < 32) outputs |= 1u << index;
      });
    }
    at += length;
  }
  return outputs;
}

bool GivesInvalidSpirv(std::string_view gap) {
  return gap == "firstbit_hi vector" || gap == "continue before endloop" || gap == "vertex render-target array index" ||
         gap == "domain tessellation factor read";
}

const char* KnownGapName(u32 opcode) {
  static constexpr const char* kDouble[] = {"dadd", "dmax", "dmin", "dmul", "deq", "dge", "dlt", "dne",
                                            "dmov", "dmovc", "dtof", "ftod"};
  static constexpr const char* kDouble2[] = {"ddiv", "dfma", "drcp", nullptr, "dtoi", "dtou", "itod", "utod"};
  if (opcode >= op::DADD && opcode <= op::FTOD) return kDouble[opcode - op::DADD];
  if (opcode >= op::DDIV && opcode <= op::UTOD) return opcode == op::MSAD ? "msad" : kDouble2[opcode - op::DDIV];
  switch (opcode) {
    case op::UMAD: return "umad";
    case op::UADDC: return "uaddc";
    case op::USUBB: return "usubb";
    case op::CALL: return "call";
    case op::CALLC: return "callc";
    case op::EVAL_SNAPPED: return "eval_snapped";
    case op::LABEL: return "label";
    case op::INTERFACE_CALL: return "interface_call";
    case op::DCL_FUNCTION_BODY: return "dcl_function_body";
    case op::DCL_FUNCTION_TABLE: return "dcl_function_table";
    case op::DCL_INTERFACE: return "dcl_interface";
    case 0xCF: return "abort";
    case 0xD0: return "debug_break";
    default: return nullptr;
  }
}

}  // namespace plat::dxbc
