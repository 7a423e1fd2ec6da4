#pragma once
// The command stream: 32-bit words that the recording context writes and the
// dispatcher decodes into operations of the executing context. A command is
// a header (opcode in bits 0-15, small operands in bits 16-31) followed by
// its operand words; 64-bit values take two words, low word first; floats
// take their IEEE bits; inline data is padded to whole words.
#include <cstring>

#include "platform/types.h"

namespace orgl {

enum ECommand : u32 {
  kCmdBeginFrame = 0,
  kCmdEndFrame = 1,
  kCmdPushRenderTargets = 2,
  kCmdPopRenderTargets = 3,
  kCmdClear = 4,
  kCmdSetViewports = 5,
  kCmdDepthWrite = 6,
  kCmdColorWriteMask = 7,
  kCmdMultisample = 8,
  kCmdAntialiasedLines = 9,
  kCmdBlendFunction = 10,
  kCmdBlendEnable = 11,
  kCmdFillMode = 12,
  kCmdVertexShader = 13,
  kCmdPixelShader = 14,
  kCmdGeometryShader = 15,
  kCmdHullShader = 16,
  kCmdDomainShader = 17,
  kCmdComputeShader = 18,
  kCmdScissorEnable = 19,
  kCmdScissorRects = 20,
  kCmdDepthTest = 21,
  kCmdDepthFunc = 22,
  kCmdAlphaTest = 23,
  kCmdAlphaFunc = 24,
  kCmdStencilEnable = 25,
  kCmdStencilFunc = 26,
  kCmdStencilOps = 27,
  kCmdStencilWriteMask = 28,
  kCmdCullMode = 29,
  kCmdTextureSampler = 30,
  kCmdPixelUav = 31,
  kCmdComputeUav = 32,
  kCmdShaderResource = 33,
  kCmdDepthBiasEnable = 34,
  kCmdDepthBias = 35,
  kCmdClipPlaneMask = 36,
  kCmdClipPlane = 37,
  kCmdPointSprite = 38,
  kCmdPointSize = 39,
  kCmdVertexStream = 40,
  kCmdIndexStream = 41,
  kCmdVertexDeclaration = 42,
  kCmdStreamOutTarget = 43,
  kCmdConstantBuffer = 44,
  kCmdDraw = 45,
  kCmdDrawIndexed = 46,
  kCmdDrawAllIndexedInstanced = 47,
  kCmdDrawIndexedInstanced = 48,
  kCmdDrawInstanced = 49,
  kCmdDrawInstancedIndirect = 50,
  kCmdDrawAuto = 51,
  kCmdDrawInlineVertices = 52,
  kCmdSetPassFlag = 53,
  kCmdClearPassFlag = 54,
  kCmdDispatch = 55,
  kCmdShaderConstants = 56,      // 56-61: vertex, pixel, geometry, hull, domain, compute
  kCmdShaderConstantArray = 62,  // 62-67 in the same stage order
  kCmdBegin2D = 68,
  kCmdEnd2D = 69,
  kCmd2DPixelShader = 70,
  kCmd2DVertexShader = 71,
  kCmdDraw2DStreamset = 72,
  kCmdDrawRect2D = 73,
  kCmdDrawQuad2D = 74,
  kCmdDrawColoredQuad2D = 75,
  kCmdDrawTriangle2D = 76,
  kCmdDrawColoredTriangle2D = 77,
  kCmdDrawLine2D = 78,
  kCmdCopyTargetRect = 79,
  kCmdCopyResource = 80,
  kCmdEnableGpuMarkers = 81,
  kCmdBeginGpuMarker = 82,
  kCmdEndGpuMarker = 83,
  kCmdFence = 84,
  kCmdRebindAllState = 85,
  kCmdCallFunction = 86,
  kCmdNop = 87,
  kCmdAlphaToCoverage = 88,
  kCmdBeginSamplerBatch = 89,
  kCmdEndSamplerBatch = 90,
  kCmdSamplerAddress = 91,
  kCmdSamplerFilter = 92,
  kCmdSamplerLodBias = 93,
  kCmdSamplerMinLod = 94,
  kCmdSamplerAnisotropy = 95,
  kCmdEndQuery = 96,
  kCmdEndQuery2 = 97,
  kCommandCount = 98,
};

// Fence value word of command 84.
constexpr u32 kFencePending = 0xAAAAAAAAu;
constexpr u32 kFencePassed = 0xBBBBBBBBu;

// Bits of the header of command 7 beyond the target: red, green, blue, alpha.
constexpr u32 kWriteRed = 1u << 24, kWriteGreen = 1u << 25, kWriteBlue = 1u << 26, kWriteAlpha = 1u << 28;
// Command 40: per-instance data; command 44: the buffer's data follows;
// command 3: copy the depth surface into its depth texture first.
constexpr u32 kStreamPerInstance = 1u << 21;
constexpr u32 kConstantDataFollows = 1u << 28;
constexpr u32 kPopCopyDepth = 1u << 30;

// The longest marker text a command carries, in words (NUL included).
constexpr u32 kMaxMarkerWords = 256;

// Stage of commands 56-61 and 62-67 by their distance from the first.
constexpr u32 kConstantCommandStage[6] = {0, 4, 3, 1, 2, 5};

constexpr u32 CommandHeader(u32 opcode, u32 operand) { return opcode | (operand & 0xFFFF) << 16; }
constexpr u32 CommandHeader(u32 opcode, u32 low, u32 high) { return opcode | (low & 0xFF) << 16 | (high & 0xFF) << 24; }
constexpr u32 OpcodeOf(u32 header) { return header & 0xFFFF; }
constexpr u32 OperandOf(u32 header) { return header >> 16; }
constexpr u32 OperandLow(u32 header) { return (header >> 16) & 0xFF; }
constexpr u32 OperandHigh(u32 header) { return header >> 24; }
constexpr u32 WordsFor(u64 bytes) { return static_cast<u32>((bytes + 3) / 4); }

inline u32 FloatWord(f32 f) {
  u32 w;
  std::memcpy(&w, &f, 4);
  return w;
}
inline f32 WordFloat(u32 w) {
  f32 f;
  std::memcpy(&f, &w, 4);
  return f;
}
inline void PutPointer(u32* at, const void* pointer) {
  const u64 v = reinterpret_cast<uptr>(pointer);
  at[0] = static_cast<u32>(v);
  at[1] = static_cast<u32>(v >> 32);
}
inline void PutU64(u32* at, u64 v) {
  at[0] = static_cast<u32>(v);
  at[1] = static_cast<u32>(v >> 32);
}
inline u64 GetU64(const u32* at) { return u64{at[0]} | u64{at[1]} << 32; }
template <class T>
T* GetPointer(const u32* at) {
  return reinterpret_cast<T*>(static_cast<uptr>(GetU64(at)));
}

// What command 86 hands its function: the device context and the executing
// context it runs on.
struct S_COMMAND_CALL {
  void* deviceContext;  // plat::gpu::DeviceContext*
  void* context;        // CDX11GraphicsContext*
};
using CommandFunction = void (*)(const S_COMMAND_CALL* call, void* argument);

}  // namespace orgl
