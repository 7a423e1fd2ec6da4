/*
 * Answers questions about the engine's numeric codes from constant tables: which formats a pixel
 * format, buffer element or vertex element code stands for, what a usage or sample index means,
 * and which number a vertex semantic has. Pixel formats go through a table object built at the
 * first lookup. Buffer elements, vertex element types and semantics use constexpr arrays indexed
 * by the code itself, so the order of their rows is part of the numbering. A code out of range or
 * without an entry comes back as false, UNKNOWN, 0, null or the no-semantic number.
 */
#include "engine/gfx/format.h"

#include <cstring>
#include <initializer_list>
#include <iterator>

namespace orgl {

namespace {

using plat::gpu::Format;

// Rows start zeroed, and a row that the constructor does not fill keeps a zero texture format,
// which LookupFormatCode refuses as UNKNOWN. Codes index the rows without a bounds check, so a
// code listed below must stay under kFormatCodeCount.
struct FormatTable {
  S_FORMAT_SET rows[kFormatCodeCount] = {};

  void Set(std::initializer_list<u32> codes, u32 bits, Format texture, Format view, Format srgbView, Format target,
           Format srgbTarget) {
    // The values follow the member order of S_FORMAT_SET, with view repeated at the end as uav.
    // For code 5 that makes uav R24_UNORM_X8_TYPELESS, equal to its view.
    for (u32 code : codes) rows[code] = {bits, texture, view, srgbView, target, srgbTarget, view};
  }
  // Views and targets in one format (and its sRGB form).
  void Same(std::initializer_list<u32> codes, u32 bits, Format texture, Format view, Format srgb = Format::UNKNOWN) {
    Set(codes, bits, texture, view, srgb, view, srgb);
  }

  FormatTable() {
    using F = Format;
    Same({0, 9}, 32, F::R8G8B8A8_TYPELESS, F::R8G8B8A8_UNORM, F::R8G8B8A8_UNORM_SRGB);
    Same({1, 10}, 32, F::B8G8R8A8_TYPELESS, F::B8G8R8A8_UNORM, F::B8G8R8A8_UNORM_SRGB);
    Same({2, 11}, 32, F::R32_TYPELESS, F::R32_FLOAT);
    Same({3, 12}, 64, F::R16G16B16A16_TYPELESS, F::R16G16B16A16_FLOAT);
    Same({4, 13}, 128, F::R32G32B32A32_TYPELESS, F::R32G32B32A32_FLOAT);
    // Depth codes with a depth target need Set: the view that reads depth and the target that
    // writes it are different formats over one typeless texture.
    Set({5, 19}, 32, F::R24G8_TYPELESS, F::R24_UNORM_X8_TYPELESS, F::UNKNOWN, F::D24_UNORM_S8_UINT, F::UNKNOWN);
    // A BC1 block takes 8 bytes for 4 x 4 pixels, so 64 / 16 = 4 bits per pixel; the 16-byte
    // blocks of BC2 and BC3 give 8.
    Same({6, 16, 89, 96}, 4, F::BC1_TYPELESS, F::BC1_UNORM, F::BC1_UNORM_SRGB);
    Same({7, 17, 90, 97}, 8, F::BC2_TYPELESS, F::BC2_UNORM, F::BC2_UNORM_SRGB);
    Same({8, 18, 91, 98}, 8, F::BC3_TYPELESS, F::BC3_UNORM, F::BC3_UNORM_SRGB);
    Same({15, 24}, 8, F::A8_UNORM, F::A8_UNORM);
    // Texture and view equal those of codes 22 and 23; the depth target is what sets these two
    // apart.
    Set({20, 21}, 16, F::R16_TYPELESS, F::R16_UNORM, F::UNKNOWN, F::D16_UNORM, F::UNKNOWN);
    Same({22, 23}, 16, F::R16_TYPELESS, F::R16_UNORM);
    Same({25, 28}, 16, F::B5G6R5_UNORM, F::B5G6R5_UNORM);
    Same({26, 29}, 16, F::B5G5R5A1_UNORM, F::B5G5R5A1_UNORM);
    Same({33, 34}, 32, F::B8G8R8X8_TYPELESS, F::B8G8R8X8_UNORM, F::B8G8R8X8_UNORM_SRGB);
    Same({35}, 32, F::R16G16_TYPELESS, F::R16G16_UNORM);
    // The formats of code 35 with 0 bits. The lookup still succeeds, as it tests the texture
    // format and not the bits, so a size computed from bits comes to 0.
    Same({36}, 0, F::R16G16_TYPELESS, F::R16G16_UNORM);
    Same({42}, 8, F::R8_UNORM, F::R8_UNORM);
    // A typeless format cannot be viewed or targeted; the 10-10-10-2 codes
    // take the typed member of their group.
    Same({64, 66}, 32, F::R10G10B10A2_TYPELESS, F::R10G10B10A2_UNORM);
    Same({65, 67}, 64, F::R16G16B16A16_TYPELESS, F::R16G16B16A16_UNORM);
    Same({70}, 16, F::R8G8_UNORM, F::R8G8_UNORM);
    Same({76, 77}, 64, F::R32G32_TYPELESS, F::R32G32_FLOAT);
    Set({78, 79}, 32, F::R32_TYPELESS, F::R32_FLOAT, F::UNKNOWN, F::D32_FLOAT, F::UNKNOWN);
    Same({92, 99}, 4, F::BC4_TYPELESS, F::BC4_UNORM);
    Same({93, 100}, 8, F::BC5_TYPELESS, F::BC5_UNORM);
    Same({94, 101}, 8, F::BC6H_TYPELESS, F::BC6H_UF16);
    Same({95, 102}, 8, F::BC7_TYPELESS, F::BC7_UNORM, F::BC7_UNORM_SRGB);
    Same({103}, 32, F::R8G8B8A8_TYPELESS, F::R8G8B8A8_UINT);
    Same({104}, 16, F::R8G8_TYPELESS, F::R8G8_UINT);
    Same({105}, 32, F::R16G16_TYPELESS, F::R16G16_FLOAT);
    Same({106}, 16, F::R16_TYPELESS, F::R16_FLOAT);
    Same({107}, 32, F::R11G11B10_FLOAT, F::R11G11B10_FLOAT);
    // 32 bits of depth, 8 of stencil and 24 unused make the 64.
    Set({108}, 64, F::R32G8X24_TYPELESS, F::R32_FLOAT_X8X24_TYPELESS, F::UNKNOWN, F::D32_FLOAT_S8X24_UINT, F::UNKNOWN);
  }
};

// The function-local static is built once, on first use, even if several threads arrive together,
// and does not depend on the order in which other statics are initialised.
const FormatTable& Formats() {
  static const FormatTable table;
  return table;
}

// Codes 0-23 as listed; 24-38 continue the same order (32-bit red of the
// remaining number kinds, then two 8-bit, one 16-bit and one 8-bit channel),
// which gives the codes other parts pass: 24 R32_UINT, 25 R32_SINT,
// 32 R16_UINT and 36 R8_UINT.
constexpr S_BUFFER_ELEMENT kBufferElements[] = {
    {Format::R32G32B32A32_FLOAT, 16},
    {Format::R32G32B32A32_UINT, 16},
    {Format::R32G32B32A32_SINT, 16},
    {Format::R32G32B32_FLOAT, 12},
    {Format::R32G32B32_UINT, 12},
    {Format::R32G32B32_SINT, 12},
    {Format::R16G16B16A16_FLOAT, 8},
    {Format::R16G16B16A16_UNORM, 8},
    {Format::R16G16B16A16_UINT, 8},
    {Format::R16G16B16A16_SNORM, 8},
    {Format::R16G16B16A16_SINT, 8},
    {Format::R32G32_FLOAT, 8},
    {Format::R32G32_UINT, 8},
    {Format::R32G32_SINT, 8},
    {Format::R8G8B8A8_UNORM, 4},
    {Format::R8G8B8A8_UINT, 4},
    {Format::R8G8B8A8_SNORM, 4},
    {Format::R8G8B8A8_SINT, 4},
    {Format::R16G16_FLOAT, 4},
    {Format::R16G16_UNORM, 4},
    {Format::R16G16_UINT, 4},
    {Format::R16G16_SNORM, 4},
    {Format::R16G16_SINT, 4},
    {Format::R32_FLOAT, 4},
    {Format::R32_UINT, 4},
    {Format::R32_SINT, 4},
    {Format::R8G8_UNORM, 2},
    {Format::R8G8_UINT, 2},
    {Format::R8G8_SNORM, 2},
    {Format::R8G8_SINT, 2},
    {Format::R16_FLOAT, 2},
    {Format::R16_UNORM, 2},
    {Format::R16_UINT, 2},
    {Format::R16_SNORM, 2},
    {Format::R16_SINT, 2},
    {Format::R8_UNORM, 1},
    {Format::R8_UINT, 1},
    {Format::R8_SNORM, 1},
    {Format::R8_SINT, 1},
};

// Indexed by vertex element type. The UNKNOWN entries for types 15 to 20 hold their places, so
// that B5G6R5_UNORM stays at 21 and B5G5R5A1_UNORM at 22.
constexpr Format kElementTypes[] = {
    Format::R32_FLOAT,         Format::R32G32_FLOAT,      Format::R32G32B32_FLOAT, Format::R32G32B32A32_FLOAT,
    Format::R8G8_UINT,         Format::R8G8B8A8_UINT,     Format::R16G16_SINT,     Format::R16G16B16A16_SINT,
    Format::R32G32_SINT,       Format::R32G32B32A32_SINT, Format::R16G16_FLOAT,    Format::R16G16B16A16_FLOAT,
    Format::R10G10B10A2_UNORM, Format::R8G8B8A8_UNORM,    Format::B8G8R8A8_UNORM,  Format::UNKNOWN,
    Format::UNKNOWN,           Format::UNKNOWN,           Format::UNKNOWN,         Format::UNKNOWN,
    Format::UNKNOWN,           Format::B5G6R5_UNORM,      Format::B5G5R5A1_UNORM,
};

// The row is the usage code; column 0 is the plain name, column 1 the system-value name. The
// columns differ at rows 0 and 12 only. A missing row would leave null pointers for strcmp in
// FindVertexSemantic.
constexpr const char* kSemantics[kVertexSemanticCount][2] = {
    {"POSITION", "SV_Position"},
    {"BLENDWEIGHT", "BLENDWEIGHT"},
    {"BLENDINDICES", "BLENDINDICES"},
    {"NORMAL", "NORMAL"},
    {"PSIZE", "PSIZE"},
    {"TEXCOORD", "TEXCOORD"},
    {"TANGENT", "TANGENT"},
    {"BINORMAL", "BINORMAL"},
    {"TESSFACTOR", "TESSFACTOR"},
    {"POSITIONT", "POSITIONT"},
    {"COLOR", "COLOR"},
    {"FOG", "FOG"},
    {"DEPTH", "SV_Depth"},
    {"SAMPLE", "SAMPLE"},
};

}  // namespace

// Writes out only on success, and a null out just asks whether the code is usable.
bool LookupFormatCode(u32 code, S_FORMAT_SET* out) {
  if (code >= kFormatCodeCount) return false;
  const S_FORMAT_SET& row = Formats().rows[code];
  if (row.texture == Format::UNKNOWN) return false;
  if (out) *out = row;
  return true;
}

// 89-95 run from BC1 to BC7 and 96-102 repeat that run. The ranges are written out apart from the
// format table, so a change to block codes there has to be made here too.
bool IsBlockCompressedCode(u32 code) {
  return (code >= 6 && code <= 8) || (code >= 16 && code <= 18) || (code >= 89 && code <= 102);
}

// Lists the codes whose table rows have a D16, D24 or D32 target; the two must be kept in step.
bool IsDepthCode(u32 code) {
  switch (code) {
    case 5:
    case 19:
    case 20:
    case 21:
    case 78:
    case 79:
    case 108: return true;
    default: return false;
  }
}

// The table's view of these codes reads depth alone, so stencil needs a second view format. Codes
// 20, 21, 78 and 79 hold no stencil and give UNKNOWN.
plat::gpu::Format StencilViewFormat(u32 code) {
  if (code == 5 || code == 19) return Format::X24_TYPELESS_G8_UINT;
  if (code == 108) return Format::X32_TYPELESS_G8X24_UINT;
  return Format::UNKNOWN;
}

bool LookupBufferElement(u32 code, S_BUFFER_ELEMENT* out) {
  if (code >= std::size(kBufferElements)) return false;
  if (out) *out = kBufferElements[code];
  return true;
}

// Both pointers must be valid for a known code; an unknown one leaves them unwritten.
bool UsageFromCode(u32 code, plat::gpu::Usage* usage, u32* cpuAccess) {
  using plat::gpu::Usage;
  switch (code) {
    case kUsageDefault:
      *usage = Usage::Default;
      *cpuAccess = 0;
      return true;
    case kUsageImmutable:
      *usage = Usage::Immutable;
      *cpuAccess = 0;
      return true;
    case kUsageDynamic:
      *usage = Usage::Dynamic;
      *cpuAccess = plat::gpu::CPU_ACCESS_WRITE;
      return true;
    case kUsageStaging:
      *usage = Usage::Staging;
      *cpuAccess = plat::gpu::CPU_ACCESS_READ | plat::gpu::CPU_ACCESS_WRITE;
      return true;
    default: return false;
  }
}

// The bound is tested before the shift, so a large index gives 0 and not an out-of-range shift.
u32 SampleCountOf(u32 multisampleIndex) { return multisampleIndex <= 2 ? 1u << multisampleIndex : 0; }

plat::gpu::Format VertexElementFormat(u8 type) {
  return type < std::size(kElementTypes) ? kElementTypes[type] : Format::UNKNOWN;
}

// Compares case-sensitively in one column only: "SV_Position" is 0 with systemValue set and 14
// without, while "TEXCOORD" is 5 either way.
u32 FindVertexSemantic(const char* name, bool systemValue) {
  if (!name) return kNoVertexSemantic;
  for (u32 i = 0; i < kVertexSemanticCount; ++i)
    if (std::strcmp(kSemantics[i][systemValue ? 1 : 0], name) == 0) return i;
  return kNoVertexSemantic;
}

const char* VertexSemanticName(u32 usage) { return usage < kVertexSemanticCount ? kSemantics[usage][0] : nullptr; }

}  // namespace orgl
