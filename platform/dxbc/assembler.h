#pragma once
// A small SM4/SM5 token assembler for the shaders the program carries
// itself (the device's 2-D shaders) and for test shaders: opcode and operand
// tokens, declarations and an immediate constant buffer, written into a
// container (signatures from a ShaderInfo) with the container writer.
//
//   plat::dxbc::assembly::ShaderAsm a(info);
//   a.DclConstantBuffer(0, 4).DclTemps(1);
//   a.Op(op::DP4, {O(0).Mask("x"), V(0), CB(0, 0)});
//   std::vector<u8> bytes = a.Ret().Build();
#include <initializer_list>
#include <vector>

#include "platform/dxbc/dxbc.h"
#include "platform/dxbc/program.h"

namespace plat::dxbc::assembly {

// One operand: a register (with up to two immediate indices) or an
// immediate. Sources read through a swizzle (default .xyzw), destinations
// write through a mask.
struct AsmOperand {
  plat::dxbc::Operand type = plat::dxbc::Operand::Temp;
  u32 dims = 0;
  u32 index[2] = {0, 0};
  u32 components = 4;  // 0, 1 or 4
  u32 mode = 1;        // 0 mask, 1 swizzle, 2 select one
  u32 bits = 0xE4;     // the mask, swizzle or selected component
  std::vector<u32> immediate;

  // Destination mask, e.g. "xy".
  AsmOperand Mask(const char* components) const;
  // Source swizzle of four letters, or one letter to select a component.
  AsmOperand Swizzle(const char* components) const;
  void Encode(std::vector<u32>* out) const;
};

AsmOperand R(u32 index);                      // temporary
AsmOperand V(u32 index);                      // input
AsmOperand O(u32 index);                      // output
AsmOperand CB(u32 slot, u32 element);         // constant buffer element
AsmOperand ICB(u32 element);                  // immediate constant buffer element
AsmOperand T(u32 slot);                       // shader resource
AsmOperand S(u32 slot);                       // sampler
AsmOperand U(u32 slot);                       // unordered-access view
AsmOperand G(u32 slot);                       // group-shared memory
AsmOperand PC(u32 index);                     // patch constant (vpc)
AsmOperand ICP(u32 point, u32 index);         // input control point (vicp)
AsmOperand VI(u32 vertex, u32 index);         // geometry-shader input v[vertex][index]
AsmOperand DomainPoint();                     // vDomain
AsmOperand Null();
AsmOperand ThreadId();                        // vThreadID
AsmOperand GroupId();                         // vThreadGroupID
AsmOperand ThreadIdInGroup();                 // vThreadIDInGroup
AsmOperand ThreadIndexInGroup();              // vThreadIDInGroupFlattened (scalar)
AsmOperand Imm(float x, float y, float z, float w);
AsmOperand Imm(float x);
AsmOperand ImmU(u32 x, u32 y, u32 z, u32 w);
AsmOperand ImmU(u32 x);

// Controls of an opcode token.
constexpr u32 kSaturate = 1u << 13;
constexpr u32 kTestNonZero = 1u << 18;
constexpr u32 kSyncThreads = 1u << 11;
constexpr u32 kSyncGroupShared = 2u << 11;
constexpr u32 kSyncUavGroup = 4u << 11;
// Interpolation modes of pixel-shader inputs.
enum class Interpolation : u32 { Constant = 1, Linear = 2, LinearCentroid = 3, NoPerspective = 4 };
// Return types of resources and typed views, one per component.
enum class ReturnKind : u32 { Unorm = 1, Snorm = 2, Sint = 3, Uint = 4, Float = 5 };

class ShaderAsm {
 public:
  explicit ShaderAsm(plat::dxbc::ShaderInfo info) : info_(std::move(info)) {}

  ShaderAsm& DclGlobalFlags(u32 flags);
  ShaderAsm& DclConstantBuffer(u32 slot, u32 elements);
  ShaderAsm& DclImmediateConstantBuffer(const std::vector<u32>& words);  // 4 words an element
  // A comparison sampler is read by the sample_c instructions.
  ShaderAsm& DclSampler(u32 slot, bool comparison = false);
  ShaderAsm& DclTexture2D(u32 slot, ReturnKind kind = ReturnKind::Float);
  ShaderAsm& DclTexture2DArray(u32 slot, ReturnKind kind = ReturnKind::Float);
  ShaderAsm& DclTexture2DMS(u32 slot, u32 samples, ReturnKind kind = ReturnKind::Float);
  ShaderAsm& DclInput(u32 reg, const char* mask);
  ShaderAsm& DclInputPs(u32 reg, const char* mask, Interpolation mode);
  ShaderAsm& DclInputPsSiv(u32 reg, const char* mask, Interpolation mode, u32 systemValue);
  ShaderAsm& DclInputSystem(plat::dxbc::Operand reg, const char* mask);  // thread ids
  // Any input register (a patch constant, a control point) by its operand;
  // the declaration's system value goes in the name word.
  ShaderAsm& DclInputOperand(const AsmOperand& reg);
  ShaderAsm& DclInputSiv(const AsmOperand& reg, u32 systemValue);
  ShaderAsm& DclOutput(u32 reg, const char* mask);
  ShaderAsm& DclOutputSiv(u32 reg, const char* mask, u32 systemValue);
  ShaderAsm& DclTemps(u32 count);
  ShaderAsm& DclThreadGroup(u32 x, u32 y, u32 z);
  ShaderAsm& DclUavTypedBuffer(u32 slot, ReturnKind kind);
  ShaderAsm& DclUavRaw(u32 slot);
  ShaderAsm& DclUavStructured(u32 slot, u32 stride);
  ShaderAsm& DclGroupSharedRaw(u32 slot, u32 bytes);

  // A declaration of plain words after its opcode token (output vertex
  // count, maximum tessellation factor).
  ShaderAsm& DclWords(u32 opcode, std::initializer_list<u32> words, u32 controls = 0) {
    return Raw(opcode, controls, {}, words);
  }
  // Any instruction: the opcode, its controls and its operands in order.
  ShaderAsm& Op(u32 opcode, std::initializer_list<AsmOperand> operands, u32 controls = 0);
  ShaderAsm& Ret() { return Op(plat::dxbc::op::RET, {}); }

  // The program tokens after the version and length words.
  const std::vector<u32>& Tokens() const { return tokens_; }
  // The container: signatures and resource definitions of the info, this program.
  std::vector<u8> Build() const;

 private:
  ShaderAsm& DclTexture(u32 slot, u32 dimension, ReturnKind kind);
  ShaderAsm& Raw(u32 opcode, u32 controls, std::initializer_list<AsmOperand> operands, std::initializer_list<u32> words);

  plat::dxbc::ShaderInfo info_;
  std::vector<u32> tokens_;
};

}  // namespace plat::dxbc::assembly
