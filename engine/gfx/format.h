#pragma once
// The engine's numbers for formats and codes: pixel format codes 0-112 with
// their texture, view and target formats; buffer element formats; usage and
// index codes; vertex element types and the vertex semantic table.
#include "platform/gpu/desc.h"

namespace orgl {

constexpr u32 kFormatCodeCount = 113;  // codes 0-112
constexpr u8 kNoFormatCode = 0x71;     // "no override format"

// What one format code stands for. A code whose texture format is UNKNOWN
// cannot be used.
struct S_FORMAT_SET {
  u32 bits;  // per pixel
  plat::gpu::Format texture;
  plat::gpu::Format view, srgbView;
  plat::gpu::Format target, srgbTarget;
  plat::gpu::Format uav;  // the plain view format
};

// False for codes above 112 or without a texture format.
bool LookupFormatCode(u32 code, S_FORMAT_SET* out);
// Sizes of these codes count in 4 x 4 blocks.
bool IsBlockCompressedCode(u32 code);
// Bound as depth-stencil targets, not render targets.
bool IsDepthCode(u32 code);
// The stencil view format of a depth code, or UNKNOWN.
plat::gpu::Format StencilViewFormat(u32 code);

// Typed buffer element formats.
struct S_BUFFER_ELEMENT {
  plat::gpu::Format format;
  u32 bytes;
};
// False for codes the table does not hold.
bool LookupBufferElement(u32 code, S_BUFFER_ELEMENT* out);

// Usage codes of buffers: 0 default, 1 immutable, 2 dynamic (CPU write),
// 3 staging (CPU read and write).
constexpr u32 kUsageDefault = 0, kUsageImmutable = 1, kUsageDynamic = 2, kUsageStaging = 3;
bool UsageFromCode(u32 code, plat::gpu::Usage* usage, u32* cpuAccess);

// Index format codes.
constexpr u32 kIndex16 = 1, kIndex32 = 2;

// Multisample index 0, 1, 2 to 1, 2, 4 samples; 0 for other indexes.
u32 SampleCountOf(u32 multisampleIndex);

// Vertex element type to its format; UNKNOWN for types without one.
plat::gpu::Format VertexElementFormat(u8 type);

// Vertex semantics: usage codes 0-13; 14 stands for none.
constexpr u32 kVertexSemanticCount = 14;
constexpr u32 kNoVertexSemantic = 14;
// The first usage whose name in the plain or the system-value column equals
// the name, or 14.
u32 FindVertexSemantic(const char* name, bool systemValue);
// The plain name of a usage, or null.
const char* VertexSemanticName(u32 usage);

}  // namespace orgl
