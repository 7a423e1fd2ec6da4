/*
 * Gives the vocabulary for asking a Direct3D 11 style device for work: result codes, flag bits,
 * enums and plain description structs. A resource description sets size, usage and bind flags, and
 * a view description then picks a format and a range of mips, slices or elements within such a
 * resource. State descriptions carry Direct3D's default state in their member initializers and
 * compare member by member, so two of them can be matched by value. Nothing here checks a value or
 * owns what a pointer refers to, so ranges and lifetimes are up to the code that fills and reads
 * the structs.
 */
#pragma once
// Codes, flags and descriptions of the Direct3D 11 device, with their
// documented numbers (the engine stores and compares them).
#include "platform/gpu/format.h"
#include "platform/types.h"

namespace plat::gpu {

// ---- result codes ----------------------------------------------------------
constexpr HRESULT E_TOO_MANY_UNIQUE_STATE_OBJECTS = static_cast<HRESULT>(0x887C0001u);
// The top bit marks failure, so the cast from unsigned gives a negative HRESULT and FAILED() is
// true for it.
constexpr HRESULT E_DEFERRED_MAP_WITHOUT_DISCARD = static_cast<HRESULT>(0x887C0004u);
constexpr HRESULT DXGI_ERROR_INVALID_CALL = static_cast<HRESULT>(0x887A0001u);
constexpr HRESULT DXGI_ERROR_NOT_FOUND = static_cast<HRESULT>(0x887A0002u);
constexpr HRESULT DXGI_ERROR_MORE_DATA = static_cast<HRESULT>(0x887A0003u);
constexpr HRESULT DXGI_ERROR_UNSUPPORTED = static_cast<HRESULT>(0x887A0004u);
constexpr HRESULT DXGI_ERROR_DEVICE_REMOVED = static_cast<HRESULT>(0x887A0005u);
constexpr HRESULT DXGI_ERROR_WAS_STILL_DRAWING = static_cast<HRESULT>(0x887A000Au);
constexpr HRESULT DXGI_ERROR_NOT_CURRENTLY_AVAILABLE = static_cast<HRESULT>(0x887A0022u);
// The top bit is clear here, so this is a success code: FAILED() does not catch it and a caller
// has to compare for it by name.
constexpr HRESULT DXGI_STATUS_OCCLUDED = static_cast<HRESULT>(0x087A0001u);

// ---- device creation -------------------------------------------------------
constexpr UINT SDK_VERSION = 7;
enum class DriverType : u32 { Unknown = 0, Hardware = 1, Reference = 2, Null = 3, Software = 4, Warp = 5 };
enum class FeatureLevel : u32 {
  // The top hex digit is the major version and the next one the minor, so 0xA100 is 10.1. Numbers
  // rise with capability, which lets levels be compared with < and >=.
  Level_9_1 = 0x9100, Level_9_2 = 0x9200, Level_9_3 = 0x9300, Level_10_0 = 0xA000, Level_10_1 = 0xA100,
  Level_11_0 = 0xB000, Level_11_1 = 0xB100,
};
constexpr UINT CREATE_DEVICE_SINGLETHREADED = 0x1;
constexpr UINT CREATE_DEVICE_DEBUG = 0x2;
constexpr UINT CREATE_DEVICE_BGRA_SUPPORT = 0x20;

// ---- resources -------------------------------------------------------------
enum class Usage : u32 { Default = 0, Immutable = 1, Dynamic = 2, Staging = 3 };

constexpr UINT BIND_VERTEX_BUFFER = 0x1;
constexpr UINT BIND_INDEX_BUFFER = 0x2;
constexpr UINT BIND_CONSTANT_BUFFER = 0x4;
constexpr UINT BIND_SHADER_RESOURCE = 0x8;
constexpr UINT BIND_STREAM_OUTPUT = 0x10;
constexpr UINT BIND_RENDER_TARGET = 0x20;
constexpr UINT BIND_DEPTH_STENCIL = 0x40;
constexpr UINT BIND_UNORDERED_ACCESS = 0x80;

constexpr UINT CPU_ACCESS_WRITE = 0x10000;
constexpr UINT CPU_ACCESS_READ = 0x20000;

constexpr UINT RESOURCE_MISC_GENERATE_MIPS = 0x1;
constexpr UINT RESOURCE_MISC_SHARED = 0x2;
constexpr UINT RESOURCE_MISC_TEXTURECUBE = 0x4;
constexpr UINT RESOURCE_MISC_DRAWINDIRECT_ARGS = 0x10;
constexpr UINT RESOURCE_MISC_BUFFER_ALLOW_RAW_VIEWS = 0x20;
constexpr UINT RESOURCE_MISC_BUFFER_STRUCTURED = 0x40;

enum class ResourceDimension : u32 { Unknown = 0, Buffer = 1, Texture1D = 2, Texture2D = 3, Texture3D = 4 };

struct SampleDesc {
  // One sample means no multisampling; a count of 0 is not valid in Direct3D.
  UINT Count = 1;
  UINT Quality = 0;
};

struct BufferDesc {
  UINT ByteWidth = 0;
  // The type is written with gpu:: because the member has the same name and would otherwise hide
  // it inside the struct. The same holds for the other members named after their types.
  gpu::Usage Usage = gpu::Usage::Default;
  UINT BindFlags = 0;
  UINT CPUAccessFlags = 0;
  UINT MiscFlags = 0;
  // Bytes per element, which counts only with RESOURCE_MISC_BUFFER_STRUCTURED.
  UINT StructureByteStride = 0;
};

struct Texture2DDesc {
  UINT Width = 0;
  UINT Height = 0;
  // Each level halves both sides, rounding down but not below 1, so the full chain of a 256 by 64
  // texture has 9 levels.
  UINT MipLevels = 1;  // 0: the full chain
  // For cube maps this counts faces, so it is a multiple of 6, unlike the cube count in a cube
  // array's shader resource view.
  UINT ArraySize = 1;
  gpu::Format Format = gpu::Format::UNKNOWN;
  gpu::SampleDesc SampleDesc;
  gpu::Usage Usage = gpu::Usage::Default;
  UINT BindFlags = 0;
  UINT CPUAccessFlags = 0;
  UINT MiscFlags = 0;
};

struct Texture3DDesc {
  UINT Width = 0;
  UINT Height = 0;
  // Depth halves with each mip level as width and height do. Volumes have neither array slices nor
  // multisampling, hence no fields for them.
  UINT Depth = 0;
  UINT MipLevels = 1;
  gpu::Format Format = gpu::Format::UNKNOWN;
  gpu::Usage Usage = gpu::Usage::Default;
  UINT BindFlags = 0;
  UINT CPUAccessFlags = 0;
  UINT MiscFlags = 0;
};

// Initial data of one subresource.
struct SubresourceData {
  const void* pSysMem = nullptr;
  // For a block-compressed format a row is a row of 4 by 4 blocks: 256 texels at 8 bytes a block
  // make 64 blocks, or 512 bytes.
  UINT SysMemPitch = 0;       // bytes between rows (of blocks)
  UINT SysMemSlicePitch = 0;  // bytes between depth slices
};

// Limits the device keeps.
constexpr UINT MAX_TEXTURE2D_SIZE = 16384;
constexpr UINT MAX_TEXTURE3D_SIZE = 2048;
constexpr UINT MAX_TEXTURE2D_ARRAY_SIZE = 2048;
// This is 4096 shader constants of 16 bytes each.
constexpr UINT MAX_CONSTANT_BUFFER_BYTES = 65536;
// Kept in 64 bits so that sizes are compared without wrapping: 16384 by 16384 texels of 16 bytes
// are exactly 2^32 bytes, which a 32-bit UINT would hold as 0.
constexpr u64 MAX_RESOURCE_BYTES = u64{512} << 20;

// ---- views -----------------------------------------------------------------
enum class SrvDimension : u32 {
  Unknown = 0, Buffer = 1, Texture1D = 2, Texture1DArray = 3, Texture2D = 4, Texture2DArray = 5,
  Texture2DMS = 6, Texture2DMSArray = 7, Texture3D = 8, TextureCube = 9, TextureCubeArray = 10, BufferEx = 11,
};
constexpr UINT BUFFEREX_SRV_FLAG_RAW = 0x1;

// Ranges of a view; which fields count depends on the dimension. Mip counts
// of UINT(-1) mean "all remaining"; array and slice ranges of UINT(-1) also.
struct ShaderResourceViewDesc {
  // In Direct3D, UNKNOWN in a view description stands for the resource's own format.
  gpu::Format Format = gpu::Format::UNKNOWN;
  gpu::SrvDimension ViewDimension = gpu::SrvDimension::Unknown;
  UINT FirstElement = 0;     // buffers
  UINT NumElements = 0;      // buffers
  UINT BufferFlags = 0;      // BufferEx: BUFFEREX_SRV_FLAG_RAW
  UINT MostDetailedMip = 0;  // textures
  // Counted from MostDetailedMip: with 10 levels and MostDetailedMip 3, UINT(-1) selects 7. The
  // default 0 is not a request for all of them.
  UINT MipLevels = 0;
  UINT FirstArraySlice = 0;  // arrays (cube arrays: the first face)
  // A cube array view with FirstArraySlice 6 and ArraySize 2 covers slices 6 to 17, twelve faces
  // in all.
  UINT ArraySize = 0;        // arrays (cube arrays: the number of cubes)
};

enum class RtvDimension : u32 {
  Unknown = 0, Buffer = 1, Texture1D = 2, Texture1DArray = 3, Texture2D = 4, Texture2DArray = 5,
  Texture2DMS = 6, Texture2DMSArray = 7, Texture3D = 8,
};
struct RenderTargetViewDesc {
  gpu::Format Format = gpu::Format::UNKNOWN;
  gpu::RtvDimension ViewDimension = gpu::RtvDimension::Unknown;
  UINT MipSlice = 0;
  UINT FirstArraySlice = 0;  // arrays; first W slice for 3-D
  // W slices are those of the chosen mip: a volume 32 deep has 8 at MipSlice 2, so UINT(-1) from
  // slice 2 covers 6.
  UINT ArraySize = 0;        // arrays; W slices for 3-D (UINT(-1): all)
  UINT FirstElement = 0;     // buffers
  UINT NumElements = 0;
};

// These numbers differ from the other view enums: Texture2D is 3 here but 4 for shader resource
// and render target views. Convert by name, never by casting.
enum class DsvDimension : u32 {
  Unknown = 0, Texture1D = 1, Texture1DArray = 2, Texture2D = 3, Texture2DArray = 4, Texture2DMS = 5,
  Texture2DMSArray = 6,
};
constexpr UINT DSV_READ_ONLY_DEPTH = 0x1;
constexpr UINT DSV_READ_ONLY_STENCIL = 0x2;
struct DepthStencilViewDesc {
  gpu::Format Format = gpu::Format::UNKNOWN;
  gpu::DsvDimension ViewDimension = gpu::DsvDimension::Unknown;
  UINT Flags = 0;
  UINT MipSlice = 0;
  UINT FirstArraySlice = 0;
  UINT ArraySize = 0;
};

enum class UavDimension : u32 {
  // Texture3D stays at 8 to agree with the shader resource and render target enums, where 6 and 7
  // are the multisampled kinds that have no entry here.
  Unknown = 0, Buffer = 1, Texture1D = 2, Texture1DArray = 3, Texture2D = 4, Texture2DArray = 5, Texture3D = 8,
};
constexpr UINT BUFFER_UAV_FLAG_RAW = 0x1;
constexpr UINT BUFFER_UAV_FLAG_APPEND = 0x2;
constexpr UINT BUFFER_UAV_FLAG_COUNTER = 0x4;
struct UnorderedAccessViewDesc {
  gpu::Format Format = gpu::Format::UNKNOWN;
  gpu::UavDimension ViewDimension = gpu::UavDimension::Unknown;
  UINT FirstElement = 0;  // buffers
  UINT NumElements = 0;
  UINT BufferFlags = 0;
  UINT MipSlice = 0;         // textures
  UINT FirstArraySlice = 0;  // arrays; first W slice for 3-D
  UINT ArraySize = 0;        // arrays; W slices for 3-D (UINT(-1): all)
};

// ---- state objects ---------------------------------------------------------
enum class ComparisonFunc : u32 {
  Never = 1, Less = 2, Equal = 3, LessEqual = 4, Greater = 5, NotEqual = 6, GreaterEqual = 7, Always = 8,
};
enum class FillMode : u32 { Wireframe = 2, Solid = 3 };
enum class CullMode : u32 { None = 1, Front = 2, Back = 3 };
enum class Blend : u32 {
  Zero = 1, One = 2, SrcColor = 3, InvSrcColor = 4, SrcAlpha = 5, InvSrcAlpha = 6, DestAlpha = 7,
  // No factor has the number 12 or 13, so a table indexed by these values needs room for the gap.
  InvDestAlpha = 8, DestColor = 9, InvDestColor = 10, SrcAlphaSat = 11, BlendFactor = 14, InvBlendFactor = 15,
  Src1Color = 16, InvSrc1Color = 17, Src1Alpha = 18, InvSrc1Alpha = 19,
};
enum class BlendOp : u32 { Add = 1, Subtract = 2, RevSubtract = 3, Min = 4, Max = 5 };
// One bit per channel: red 1, green 2, blue 4, alpha 8, together 15.
constexpr u8 COLOR_WRITE_ENABLE_ALL = 0xF;
enum class DepthWriteMask : u32 { Zero = 0, All = 1 };
enum class StencilOp : u32 {
  Keep = 1, Zero = 2, Replace = 3, IncrSat = 4, DecrSat = 5, Invert = 6, Incr = 7, Decr = 8,
};
enum class TextureAddressMode : u32 { Wrap = 1, Mirror = 2, Clamp = 3, Border = 4, MirrorOnce = 5 };
// Filter codes: bit 0 mip linear, bit 2 mag linear, bit 4 min linear, 0x55
// anisotropic, +0x80 comparison.
enum class Filter : u32 {
  MinMagMipPoint = 0x00, MinMagPointMipLinear = 0x01, MinPointMagLinearMipPoint = 0x04,
  MinPointMagMipLinear = 0x05, MinLinearMagMipPoint = 0x10, MinLinearMagPointMipLinear = 0x11,
  MinMagLinearMipPoint = 0x14, MinMagMipLinear = 0x15, Anisotropic = 0x55,
  // The bits add up: 0x95 is 0x80 for comparison plus 0x15 for linear min, mag and mip, and 0xD5
  // is 0x80 plus 0x55.
  ComparisonMinMagMipPoint = 0x80, ComparisonMinMagMipLinear = 0x95, ComparisonAnisotropic = 0xD5,
};

struct RasterizerDesc {
  gpu::FillMode FillMode = gpu::FillMode::Solid;
  gpu::CullMode CullMode = gpu::CullMode::Back;
  BOOL FrontCounterClockwise = 0;
  i32 DepthBias = 0;
  f32 DepthBiasClamp = 0.0f;
  f32 SlopeScaledDepthBias = 0.0f;
  BOOL DepthClipEnable = 1;
  BOOL ScissorEnable = 0;
  BOOL MultisampleEnable = 0;
  BOOL AntialiasedLineEnable = 0;
  // BOOL members compare as numbers, so 1 and 2 both mean true yet make two descriptions unequal.
  bool operator==(const RasterizerDesc&) const = default;
};

struct RenderTargetBlendDesc {
  BOOL BlendEnable = 0;
  // One, Zero and Add give source * 1 + destination * 0, the same result as with blending off.
  gpu::Blend SrcBlend = gpu::Blend::One;
  gpu::Blend DestBlend = gpu::Blend::Zero;
  gpu::BlendOp BlendOp = gpu::BlendOp::Add;
  gpu::Blend SrcBlendAlpha = gpu::Blend::One;
  gpu::Blend DestBlendAlpha = gpu::Blend::Zero;
  gpu::BlendOp BlendOpAlpha = gpu::BlendOp::Add;
  u8 RenderTargetWriteMask = COLOR_WRITE_ENABLE_ALL;
  bool operator==(const RenderTargetBlendDesc&) const = default;
};

struct BlendDesc {
  BOOL AlphaToCoverageEnable = 0;
  BOOL IndependentBlendEnable = 0;
  // With IndependentBlendEnable 0 only entry 0 counts and applies to all targets. Equality still
  // looks at all eight, so leftovers in entries 1 to 7 make descriptions differ.
  RenderTargetBlendDesc RenderTarget[8];
  bool operator==(const BlendDesc&) const = default;
};

struct DepthStencilOpDesc {
  gpu::StencilOp StencilFailOp = gpu::StencilOp::Keep;
  gpu::StencilOp StencilDepthFailOp = gpu::StencilOp::Keep;
  gpu::StencilOp StencilPassOp = gpu::StencilOp::Keep;
  gpu::ComparisonFunc StencilFunc = gpu::ComparisonFunc::Always;
  bool operator==(const DepthStencilOpDesc&) const = default;
};

struct DepthStencilDesc {
  BOOL DepthEnable = 1;
  gpu::DepthWriteMask DepthWriteMask = gpu::DepthWriteMask::All;
  gpu::ComparisonFunc DepthFunc = gpu::ComparisonFunc::Less;
  BOOL StencilEnable = 0;
  // Applied to both the reference and the stored value before they are compared: with 0x0F, 0x13
  // and 0x23 count as equal.
  u8 StencilReadMask = 0xFF;
  u8 StencilWriteMask = 0xFF;
  gpu::DepthStencilOpDesc FrontFace;
  gpu::DepthStencilOpDesc BackFace;
  bool operator==(const DepthStencilDesc&) const = default;
};

struct SamplerDesc {
  gpu::Filter Filter = gpu::Filter::MinMagMipLinear;
  gpu::TextureAddressMode AddressU = gpu::TextureAddressMode::Clamp;
  gpu::TextureAddressMode AddressV = gpu::TextureAddressMode::Clamp;
  gpu::TextureAddressMode AddressW = gpu::TextureAddressMode::Clamp;
  f32 MipLODBias = 0.0f;
  // Matters only for the anisotropic filters, as ComparisonFunc does only for the comparison ones.
  UINT MaxAnisotropy = 1;
  gpu::ComparisonFunc ComparisonFunc = gpu::ComparisonFunc::Never;
  f32 BorderColor[4] = {1.0f, 1.0f, 1.0f, 1.0f};
  f32 MinLOD = -3.402823466e38f;
  f32 MaxLOD = 3.402823466e38f;
  // Floats compare by value, so a NaN in any of them makes a description unequal even to itself.
  bool operator==(const SamplerDesc&) const = default;
};

// Unique state objects a device holds of one kind.
constexpr UINT MAX_UNIQUE_STATE_OBJECTS = 4096;

// ---- input assembly --------------------------------------------------------
enum class InputClassification : u32 { PerVertexData = 0, PerInstanceData = 1 };
// As an AlignedByteOffset, places the element right after the previous one in its slot: after a
// three-float position at 0 it lands at 12. The field's default is 0, not this.
constexpr UINT APPEND_ALIGNED_ELEMENT = 0xFFFFFFFF;
constexpr UINT INPUT_SLOT_COUNT = 32;

struct InputElementDesc {
  const char* SemanticName = nullptr;
  UINT SemanticIndex = 0;
  gpu::Format Format = gpu::Format::UNKNOWN;
  UINT InputSlot = 0;
  UINT AlignedByteOffset = 0;
  gpu::InputClassification InputSlotClass = gpu::InputClassification::PerVertexData;
  // Instances drawn before the data advances: at 2, instances 0 and 1 share one element. It must
  // be 0 for per-vertex data.
  UINT InstanceDataStepRate = 0;
};

enum class PrimitiveTopology : u32 {
  Undefined = 0, PointList = 1, LineList = 2, LineStrip = 3, TriangleList = 4, TriangleStrip = 5,
  LineListAdj = 10, LineStripAdj = 11, TriangleListAdj = 12, TriangleStripAdj = 13,
  PatchList1 = 33,  // PatchList1 + n - 1 for n control points, up to 32
};
// PatchList(3) gives 35, which is PatchList1 + 2. The count is not checked and must be 1 to 32, as
// 0 would yield 32, a number no topology has.
constexpr PrimitiveTopology PatchList(UINT controlPoints) {
  return static_cast<PrimitiveTopology>(32 + controlPoints);
}

// Stream-output declaration entry; a null semantic name leaves a gap.
struct SoDeclarationEntry {
  UINT Stream = 0;
  const char* SemanticName = nullptr;
  UINT SemanticIndex = 0;
  u8 StartComponent = 0;
  // StartComponent plus this must not pass 4, the width of one output register. In a gap entry it
  // is the number of components skipped.
  u8 ComponentCount = 4;
  u8 OutputSlot = 0;
};
constexpr UINT SO_NO_RASTERIZED_STREAM = 0xFFFFFFFF;

// ---- pipeline --------------------------------------------------------------
// Stage numbers as the engine counts them.
enum class Stage : u32 { Vertex = 0, Hull = 1, Domain = 2, Geometry = 3, Pixel = 4, Compute = 5 };
// One more than Compute, the last stage, so an array of this size can be indexed by stage number;
// a new stage has to raise it.
constexpr UINT STAGE_COUNT = 6;
constexpr UINT CONSTANT_BUFFER_SLOTS = 14;
constexpr UINT SHADER_RESOURCE_SLOTS = 128;
constexpr UINT SAMPLER_SLOTS = 16;
constexpr UINT UAV_SLOTS = 8;
constexpr UINT RENDER_TARGET_SLOTS = 8;
constexpr UINT VIEWPORT_SLOTS = 16;
constexpr UINT SO_TARGET_SLOTS = 4;

struct Viewport {
  // A default viewport has no area, while its depth range is already the full 0 to 1.
  f32 TopLeftX = 0, TopLeftY = 0, Width = 0, Height = 0, MinDepth = 0, MaxDepth = 1;
  bool operator==(const Viewport&) const = default;
};

struct Rect {
  // Right and bottom are exclusive: left 10 and right 20 cover columns 10 to 19.
  i32 left = 0, top = 0, right = 0, bottom = 0;
  bool operator==(const Rect&) const = default;
};

struct Box {
  // The far edges are exclusive here too. A box for a 2-D texture needs front 0 and back 1, since
  // the default back of 0 leaves it empty. Coordinates are unsigned, so right - left wraps if they
  // are swapped.
  UINT left = 0, top = 0, front = 0, right = 0, bottom = 0, back = 0;
};

// ---- mapping ---------------------------------------------------------------
enum class MapType : u32 { Read = 1, Write = 2, ReadWrite = 3, WriteDiscard = 4, WriteNoOverwrite = 5 };
constexpr UINT MAP_FLAG_DO_NOT_WAIT = 0x100000;

struct MappedSubresource {
  void* pData = nullptr;
  // Can be larger than the bytes of one row because of padding, so copy row by row and step by
  // this value.
  UINT RowPitch = 0;
  UINT DepthPitch = 0;
};

// ---- clears ----------------------------------------------------------------
constexpr UINT CLEAR_DEPTH = 0x1;
constexpr UINT CLEAR_STENCIL = 0x2;

// ---- queries ---------------------------------------------------------------
enum class QueryType : u32 { Event = 0, Occlusion = 1, Timestamp = 2, TimestampDisjoint = 3 };
struct QueryDesc {
  gpu::QueryType Query = gpu::QueryType::Event;
  UINT MiscFlags = 0;
};
constexpr UINT ASYNC_GETDATA_DONOTFLUSH = 0x1;

// Ticks divided by Frequency give seconds: 5000 ticks at 1000000 per second are 5 ms. When
// Disjoint is nonzero, timestamps taken within the query can't be compared.
struct QueryDataTimestampDisjoint {
  u64 Frequency;
  BOOL Disjoint;
};

// ---- contexts --------------------------------------------------------------
enum class ContextType : u32 { Immediate = 0, Deferred = 1 };

}  // namespace plat::gpu
