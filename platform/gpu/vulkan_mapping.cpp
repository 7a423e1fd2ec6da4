/*
 * Translates Direct3D-style formats and pipeline, blend and sampler state into their Vulkan
 * counterparts, as stateless functions that create no Vulkan objects. For a texture, ImageFormat
 * picks the storage format from the resource format and bind flags, ViewFormat then derives a
 * view's format and aspect from that result, and Swizzle supplies the channel mapping for the same
 * view format. ToVk is the shared table behind the first two. ClearValueOfElement works from the
 * storage format too, so its cases have to keep pace with the choices in ImageFormat. Input with
 * no mapping yields VK_FORMAT_UNDEFINED, false, zero or a neutral default, depending on the
 * function, and nothing is logged or thrown.
 */
#include "platform/gpu/vulkan_mapping.h"

#include <cstring>

namespace plat::gpu::vkmap {

// Maps fully typed formats. Typeless ones fall to the default and give VK_FORMAT_UNDEFINED, so
// resource formats go through ImageFormat instead.
VkFormat ToVk(Format f) {
  switch (f) {
    case Format::R32G32B32A32_FLOAT: return VK_FORMAT_R32G32B32A32_SFLOAT;
    case Format::R32G32B32A32_UINT: return VK_FORMAT_R32G32B32A32_UINT;
    case Format::R32G32B32A32_SINT: return VK_FORMAT_R32G32B32A32_SINT;
    case Format::R32G32B32_FLOAT: return VK_FORMAT_R32G32B32_SFLOAT;
    case Format::R32G32B32_UINT: return VK_FORMAT_R32G32B32_UINT;
    case Format::R32G32B32_SINT: return VK_FORMAT_R32G32B32_SINT;
    case Format::R16G16B16A16_FLOAT: return VK_FORMAT_R16G16B16A16_SFLOAT;
    case Format::R16G16B16A16_UNORM: return VK_FORMAT_R16G16B16A16_UNORM;
    case Format::R16G16B16A16_UINT: return VK_FORMAT_R16G16B16A16_UINT;
    case Format::R16G16B16A16_SNORM: return VK_FORMAT_R16G16B16A16_SNORM;
    case Format::R16G16B16A16_SINT: return VK_FORMAT_R16G16B16A16_SINT;
    case Format::R32G32_FLOAT: return VK_FORMAT_R32G32_SFLOAT;
    case Format::R32G32_UINT: return VK_FORMAT_R32G32_UINT;
    case Format::R32G32_SINT: return VK_FORMAT_R32G32_SINT;
    case Format::D32_FLOAT_S8X24_UINT: return VK_FORMAT_D32_SFLOAT_S8_UINT;
    // The channel order looks reversed but the bits agree: the source name lists channels from the
    // lowest bit up, while Vulkan's PACK names start at the highest bit. Red is in the low 10 bits
    // either way. The same holds for the other PACK32 and PACK16 results below.
    case Format::R10G10B10A2_UNORM: return VK_FORMAT_A2B10G10R10_UNORM_PACK32;
    case Format::R10G10B10A2_UINT: return VK_FORMAT_A2B10G10R10_UINT_PACK32;
    case Format::R11G11B10_FLOAT: return VK_FORMAT_B10G11R11_UFLOAT_PACK32;
    case Format::R8G8B8A8_UNORM: return VK_FORMAT_R8G8B8A8_UNORM;
    case Format::R8G8B8A8_UNORM_SRGB: return VK_FORMAT_R8G8B8A8_SRGB;
    case Format::R8G8B8A8_UINT: return VK_FORMAT_R8G8B8A8_UINT;
    case Format::R8G8B8A8_SNORM: return VK_FORMAT_R8G8B8A8_SNORM;
    case Format::R8G8B8A8_SINT: return VK_FORMAT_R8G8B8A8_SINT;
    case Format::R16G16_FLOAT: return VK_FORMAT_R16G16_SFLOAT;
    case Format::R16G16_UNORM: return VK_FORMAT_R16G16_UNORM;
    case Format::R16G16_UINT: return VK_FORMAT_R16G16_UINT;
    case Format::R16G16_SNORM: return VK_FORMAT_R16G16_SNORM;
    case Format::R16G16_SINT: return VK_FORMAT_R16G16_SINT;
    case Format::D32_FLOAT: return VK_FORMAT_D32_SFLOAT;
    case Format::R32_FLOAT: return VK_FORMAT_R32_SFLOAT;
    case Format::R32_UINT: return VK_FORMAT_R32_UINT;
    case Format::R32_SINT: return VK_FORMAT_R32_SINT;
    case Format::D24_UNORM_S8_UINT: return VK_FORMAT_D24_UNORM_S8_UINT;
    case Format::R8G8_UNORM: return VK_FORMAT_R8G8_UNORM;
    case Format::R8G8_UINT: return VK_FORMAT_R8G8_UINT;
    case Format::R8G8_SNORM: return VK_FORMAT_R8G8_SNORM;
    case Format::R8G8_SINT: return VK_FORMAT_R8G8_SINT;
    case Format::R16_FLOAT: return VK_FORMAT_R16_SFLOAT;
    case Format::D16_UNORM: return VK_FORMAT_D16_UNORM;
    case Format::R16_UNORM: return VK_FORMAT_R16_UNORM;
    case Format::R16_UINT: return VK_FORMAT_R16_UINT;
    case Format::R16_SNORM: return VK_FORMAT_R16_SNORM;
    case Format::R16_SINT: return VK_FORMAT_R16_SINT;
    // Alpha-only data is stored in the red channel. A view has to apply Swizzle to read it back as
    // alpha.
    case Format::R8_UNORM: case Format::A8_UNORM: return VK_FORMAT_R8_UNORM;
    case Format::R8_UINT: return VK_FORMAT_R8_UINT;
    case Format::R8_SNORM: return VK_FORMAT_R8_SNORM;
    case Format::R8_SINT: return VK_FORMAT_R8_SINT;
    case Format::R9G9B9E5_SHAREDEXP: return VK_FORMAT_E5B9G9R9_UFLOAT_PACK32;
    case Format::BC1_UNORM: return VK_FORMAT_BC1_RGBA_UNORM_BLOCK;
    case Format::BC1_UNORM_SRGB: return VK_FORMAT_BC1_RGBA_SRGB_BLOCK;
    case Format::BC2_UNORM: return VK_FORMAT_BC2_UNORM_BLOCK;
    case Format::BC2_UNORM_SRGB: return VK_FORMAT_BC2_SRGB_BLOCK;
    case Format::BC3_UNORM: return VK_FORMAT_BC3_UNORM_BLOCK;
    case Format::BC3_UNORM_SRGB: return VK_FORMAT_BC3_SRGB_BLOCK;
    case Format::BC4_UNORM: return VK_FORMAT_BC4_UNORM_BLOCK;
    case Format::BC4_SNORM: return VK_FORMAT_BC4_SNORM_BLOCK;
    case Format::BC5_UNORM: return VK_FORMAT_BC5_UNORM_BLOCK;
    case Format::BC5_SNORM: return VK_FORMAT_BC5_SNORM_BLOCK;
    case Format::BC6H_UF16: return VK_FORMAT_BC6H_UFLOAT_BLOCK;
    case Format::BC6H_SF16: return VK_FORMAT_BC6H_SFLOAT_BLOCK;
    case Format::BC7_UNORM: return VK_FORMAT_BC7_UNORM_BLOCK;
    case Format::BC7_UNORM_SRGB: return VK_FORMAT_BC7_SRGB_BLOCK;
    case Format::B5G6R5_UNORM: return VK_FORMAT_R5G6B5_UNORM_PACK16;
    case Format::B5G5R5A1_UNORM: return VK_FORMAT_A1R5G5B5_UNORM_PACK16;
    // The X8 variants share the alpha format, so the unused byte is really stored. Swizzle makes
    // it read as one.
    case Format::B8G8R8A8_UNORM: case Format::B8G8R8X8_UNORM: return VK_FORMAT_B8G8R8A8_UNORM;
    case Format::B8G8R8A8_UNORM_SRGB: case Format::B8G8R8X8_UNORM_SRGB: return VK_FORMAT_B8G8R8A8_SRGB;
    default: return VK_FORMAT_UNDEFINED;
  }
}

// Gives a typeless resource a concrete storage format, since Vulkan has no typeless images. Typed
// formats pass on to ToVk, and an unknown one comes back as VK_FORMAT_UNDEFINED.
VkFormat ImageFormat(Format resource, UINT bindFlags) {
  const bool depth = bindFlags & BIND_DEPTH_STENCIL;
  switch (resource) {
    case Format::R32G32B32A32_TYPELESS: return VK_FORMAT_R32G32B32A32_UINT;
    case Format::R32G32B32_TYPELESS: return VK_FORMAT_R32G32B32_UINT;
    case Format::R16G16B16A16_TYPELESS: return VK_FORMAT_R16G16B16A16_UINT;
    case Format::R32G32_TYPELESS: return VK_FORMAT_R32G32_UINT;
    // This layout and R24G8 below become depth-stencil whatever the bind flags say. Only the R32
    // and R16 cases look at the flags.
    case Format::R32G8X24_TYPELESS: return VK_FORMAT_D32_SFLOAT_S8_UINT;
    case Format::R10G10B10A2_TYPELESS: return VK_FORMAT_A2B10G10R10_UINT_PACK32;
    case Format::R8G8B8A8_TYPELESS: return VK_FORMAT_R8G8B8A8_UNORM;
    case Format::R16G16_TYPELESS: return VK_FORMAT_R16G16_UINT;
    // The same 32 bits can be depth or colour, and Vulkan keeps those as separate formats, so the
    // bind flag decides: with BIND_DEPTH_STENCIL the image is D32_SFLOAT, otherwise R32_UINT.
    case Format::R32_TYPELESS: return depth ? VK_FORMAT_D32_SFLOAT : VK_FORMAT_R32_UINT;
    case Format::R24G8_TYPELESS: return VK_FORMAT_D24_UNORM_S8_UINT;
    case Format::R8G8_TYPELESS: return VK_FORMAT_R8G8_UINT;
    case Format::R16_TYPELESS: return depth ? VK_FORMAT_D16_UNORM : VK_FORMAT_R16_UINT;
    case Format::R8_TYPELESS: return VK_FORMAT_R8_UINT;
    case Format::BC1_TYPELESS: return VK_FORMAT_BC1_RGBA_UNORM_BLOCK;
    case Format::BC2_TYPELESS: return VK_FORMAT_BC2_UNORM_BLOCK;
    case Format::BC3_TYPELESS: return VK_FORMAT_BC3_UNORM_BLOCK;
    case Format::BC4_TYPELESS: return VK_FORMAT_BC4_UNORM_BLOCK;
    case Format::BC5_TYPELESS: return VK_FORMAT_BC5_UNORM_BLOCK;
    case Format::BC6H_TYPELESS: return VK_FORMAT_BC6H_UFLOAT_BLOCK;
    case Format::BC7_TYPELESS: return VK_FORMAT_BC7_UNORM_BLOCK;
    case Format::B8G8R8A8_TYPELESS: case Format::B8G8R8X8_TYPELESS: return VK_FORMAT_B8G8R8A8_UNORM;
    default: return ToVk(resource);
  }
}

// Whatever is not one of the four depth formats listed counts as colour, including
// VK_FORMAT_UNDEFINED. A new depth format in ToVk or ImageFormat needs a case here, or ViewFormat
// will treat its images as colour.
VkImageAspectFlags Aspects(VkFormat f) {
  switch (f) {
    case VK_FORMAT_D16_UNORM: case VK_FORMAT_D32_SFLOAT: return VK_IMAGE_ASPECT_DEPTH_BIT;
    case VK_FORMAT_D24_UNORM_S8_UINT: case VK_FORMAT_D32_SFLOAT_S8_UINT:
      return VK_IMAGE_ASPECT_DEPTH_BIT | VK_IMAGE_ASPECT_STENCIL_BIT;
    default: return VK_IMAGE_ASPECT_COLOR_BIT;
  }
}

// Takes the format the image was created with, as returned by ImageFormat, and writes the aspect
// through the pointer on every path, so the pointer must not be null.
VkFormat ViewFormat(Format view, VkFormat image, VkImageAspectFlags* aspect) {
  *aspect = VK_IMAGE_ASPECT_COLOR_BIT;
  const VkImageAspectFlags has = Aspects(image);
  // Colour images can be viewed in the view's own format. A typeless view format gives
  // VK_FORMAT_UNDEFINED here.
  if (has == VK_IMAGE_ASPECT_COLOR_BIT) return ToVk(view);
  switch (view) {
    // These two view formats name the stencil half of a combined layout, so they select stencil
    // alone.
    case Format::X24_TYPELESS_G8_UINT: case Format::X32_TYPELESS_G8X24_UINT: *aspect = VK_IMAGE_ASPECT_STENCIL_BIT; break;
    case Format::D24_UNORM_S8_UINT: case Format::D32_FLOAT_S8X24_UINT: *aspect = has; break;
    // Other views of a depth image read its depth. For example, an R32_FLOAT view of a D32_SFLOAT
    // image gets the depth aspect.
    default: *aspect = VK_IMAGE_ASPECT_DEPTH_BIT; break;
  }
  // Vulkan does not let a depth image be viewed in a different format, so the image's format is
  // kept and the aspect alone expresses what the view asked for.
  return image;
}

// Repairs the two cases where ToVk folds distinct formats into one. Vulkan requires an identity
// mapping on framebuffer attachments, so a non-identity result suits sampled views.
VkComponentMapping Swizzle(Format view) {
  VkComponentMapping m{VK_COMPONENT_SWIZZLE_IDENTITY, VK_COMPONENT_SWIZZLE_IDENTITY, VK_COMPONENT_SWIZZLE_IDENTITY,
                       VK_COMPONENT_SWIZZLE_IDENTITY};
  // A stored byte of 255 reads as (0, 0, 0, 1).
  if (view == Format::A8_UNORM) m = {VK_COMPONENT_SWIZZLE_ZERO, VK_COMPONENT_SWIZZLE_ZERO, VK_COMPONENT_SWIZZLE_ZERO, VK_COMPONENT_SWIZZLE_R};
  if (view == Format::B8G8R8X8_UNORM || view == Format::B8G8R8X8_UNORM_SRGB) m.a = VK_COMPONENT_SWIZZLE_ONE;
  return m;
}

// This is an allow list, so false means "not listed" rather than "integer format": SNORM formats
// and R32G32_FLOAT, for instance, return false.
bool ClearsAsFloat(Format f) {
  switch (f) {
    case Format::R32G32B32A32_FLOAT: case Format::R16G16B16A16_FLOAT: case Format::R16G16B16A16_UNORM:
    case Format::R10G10B10A2_UNORM: case Format::R11G11B10_FLOAT: case Format::R8G8B8A8_UNORM:
    case Format::R8G8B8A8_UNORM_SRGB: case Format::R16G16_FLOAT: case Format::R32_FLOAT: case Format::R8G8_UNORM:
    case Format::R16_FLOAT: case Format::R8_UNORM: case Format::B8G8R8A8_UNORM: case Format::B8G8R8A8_UNORM_SRGB:
      return true;
    default: return false;
  }
}

// Decodes the raw bytes of one texel into the colour that makes a Vulkan clear write those same
// bytes. The element must hold a whole texel, up to 16 bytes. When the format is not handled the
// result is false and the output is left zeroed, so the caller needs another way to fill the
// image.
bool ClearValueOfElement(VkFormat image, const u8* element, VkClearColorValue* out) {
  *out = {};
  // Fields of `bytes` each, little-endian as the bytes hold them.
  auto fields = [&](u32 count, u32 bytes) {
    for (u32 i = 0; i < count; ++i) {
      // Starting from zero matters because the copy may fill just the low bytes. For R16G16_UINT,
      // bytes 34 12 78 56 (hex) give 0x1234 and 0x5678, and the remaining two channels stay zero.
      u32 v = 0;
      std::memcpy(&v, element + i * bytes, bytes);
      out->uint32[i] = v;
    }
    return true;
  };
  switch (image) {
    case VK_FORMAT_R8_UINT: return fields(1, 1);
    case VK_FORMAT_R8G8_UINT: return fields(2, 1);
    case VK_FORMAT_R8G8B8A8_UINT: return fields(4, 1);
    case VK_FORMAT_R16_UINT: return fields(1, 2);
    case VK_FORMAT_R16G16_UINT: return fields(2, 2);
    case VK_FORMAT_R16G16B16A16_UINT: return fields(4, 2);
    case VK_FORMAT_R32_UINT: return fields(1, 4);
    case VK_FORMAT_R32G32_UINT: return fields(2, 4);
    case VK_FORMAT_R32G32B32_UINT: return fields(3, 4);
    case VK_FORMAT_R32G32B32A32_UINT: return fields(4, 4);
    case VK_FORMAT_A2B10G10R10_UINT_PACK32: {
      u32 p;
      // Copied rather than cast, as the element pointer may not be aligned for a u32. A value of
      // 0x80300805 unpacks to red 5, green 2, blue 3, alpha 2.
      std::memcpy(&p, element, 4);
      *out = {.uint32 = {p & 0x3FF, (p >> 10) & 0x3FF, (p >> 20) & 0x3FF, p >> 30}};
      return true;
    }
    case VK_FORMAT_R8G8B8A8_UNORM:
      // A UNORM clear takes floats, and the device scales them by 255 and rounds, which restores
      // the byte: 128 becomes about 0.502 and is stored as 128 again.
      for (u32 i = 0; i < 4; ++i) out->float32[i] = static_cast<f32>(element[i]) / 255.0f;
      return true;
    case VK_FORMAT_B8G8R8A8_UNORM:
      // Clear colours are in RGBA order whatever the memory order, so red comes from byte 2 and
      // blue from byte 0, while green and alpha keep their places.
      for (u32 i = 0; i < 4; ++i) out->float32[i] = static_cast<f32>(element[i == 3 ? 3 : 2 - i]) / 255.0f;
      return true;
    default: return false;
  }
}

// There is no default label, which lets compilers warn when an enumerator is missing. A value
// outside the enum reaches the final return and passes every comparison.
VkCompareOp Compare(ComparisonFunc f) {
  switch (f) {
    case ComparisonFunc::Never: return VK_COMPARE_OP_NEVER;
    case ComparisonFunc::Less: return VK_COMPARE_OP_LESS;
    case ComparisonFunc::Equal: return VK_COMPARE_OP_EQUAL;
    case ComparisonFunc::LessEqual: return VK_COMPARE_OP_LESS_OR_EQUAL;
    case ComparisonFunc::Greater: return VK_COMPARE_OP_GREATER;
    case ComparisonFunc::NotEqual: return VK_COMPARE_OP_NOT_EQUAL;
    case ComparisonFunc::GreaterEqual: return VK_COMPARE_OP_GREATER_OR_EQUAL;
    case ComparisonFunc::Always: return VK_COMPARE_OP_ALWAYS;
  }
  return VK_COMPARE_OP_ALWAYS;
}

// The Sat operations clamp and the plain ones wrap: with 8-bit stencil, incrementing 255 stays at
// 255 with IncrSat and becomes 0 with Incr. Unknown values leave the stencil unchanged.
VkStencilOp Stencil(StencilOp op) {
  switch (op) {
    case StencilOp::Keep: return VK_STENCIL_OP_KEEP;
    case StencilOp::Zero: return VK_STENCIL_OP_ZERO;
    case StencilOp::Replace: return VK_STENCIL_OP_REPLACE;
    case StencilOp::IncrSat: return VK_STENCIL_OP_INCREMENT_AND_CLAMP;
    case StencilOp::DecrSat: return VK_STENCIL_OP_DECREMENT_AND_CLAMP;
    case StencilOp::Invert: return VK_STENCIL_OP_INVERT;
    case StencilOp::Incr: return VK_STENCIL_OP_INCREMENT_AND_WRAP;
    case StencilOp::Decr: return VK_STENCIL_OP_DECREMENT_AND_WRAP;
  }
  return VK_STENCIL_OP_KEEP;
}

// The Src1 factors read the second fragment output and need the device's dualSrcBlend feature.
// Unknown values act as One.
VkBlendFactor Factor(Blend b) {
  switch (b) {
    case Blend::Zero: return VK_BLEND_FACTOR_ZERO;
    case Blend::One: return VK_BLEND_FACTOR_ONE;
    case Blend::SrcColor: return VK_BLEND_FACTOR_SRC_COLOR;
    case Blend::InvSrcColor: return VK_BLEND_FACTOR_ONE_MINUS_SRC_COLOR;
    case Blend::SrcAlpha: return VK_BLEND_FACTOR_SRC_ALPHA;
    case Blend::InvSrcAlpha: return VK_BLEND_FACTOR_ONE_MINUS_SRC_ALPHA;
    case Blend::DestAlpha: return VK_BLEND_FACTOR_DST_ALPHA;
    case Blend::InvDestAlpha: return VK_BLEND_FACTOR_ONE_MINUS_DST_ALPHA;
    case Blend::DestColor: return VK_BLEND_FACTOR_DST_COLOR;
    case Blend::InvDestColor: return VK_BLEND_FACTOR_ONE_MINUS_DST_COLOR;
    case Blend::SrcAlphaSat: return VK_BLEND_FACTOR_SRC_ALPHA_SATURATE;
    // In the alpha equation Vulkan takes the constant's alpha for this factor, so one mapping
    // serves both colour and alpha.
    case Blend::BlendFactor: return VK_BLEND_FACTOR_CONSTANT_COLOR;
    case Blend::InvBlendFactor: return VK_BLEND_FACTOR_ONE_MINUS_CONSTANT_COLOR;
    case Blend::Src1Color: return VK_BLEND_FACTOR_SRC1_COLOR;
    case Blend::InvSrc1Color: return VK_BLEND_FACTOR_ONE_MINUS_SRC1_COLOR;
    case Blend::Src1Alpha: return VK_BLEND_FACTOR_SRC1_ALPHA;
    case Blend::InvSrc1Alpha: return VK_BLEND_FACTOR_ONE_MINUS_SRC1_ALPHA;
  }
  return VK_BLEND_FACTOR_ONE;
}

// Subtract is source minus destination, and RevSubtract is the opposite. Vulkan ignores the blend
// factors for Min and Max.
VkBlendOp Operation(BlendOp op) {
  switch (op) {
    case BlendOp::Add: return VK_BLEND_OP_ADD;
    case BlendOp::Subtract: return VK_BLEND_OP_SUBTRACT;
    case BlendOp::RevSubtract: return VK_BLEND_OP_REVERSE_SUBTRACT;
    case BlendOp::Min: return VK_BLEND_OP_MIN;
    case BlendOp::Max: return VK_BLEND_OP_MAX;
  }
  return VK_BLEND_OP_ADD;
}

// Returns false and leaves the output untouched when the topology has no mapping.
bool Topology(PrimitiveTopology t, VkPrimitiveTopology* out) {
  switch (t) {
    case PrimitiveTopology::PointList: *out = VK_PRIMITIVE_TOPOLOGY_POINT_LIST; return true;
    case PrimitiveTopology::LineList: *out = VK_PRIMITIVE_TOPOLOGY_LINE_LIST; return true;
    case PrimitiveTopology::LineStrip: *out = VK_PRIMITIVE_TOPOLOGY_LINE_STRIP; return true;
    case PrimitiveTopology::TriangleList: *out = VK_PRIMITIVE_TOPOLOGY_TRIANGLE_LIST; return true;
    case PrimitiveTopology::TriangleStrip: *out = VK_PRIMITIVE_TOPOLOGY_TRIANGLE_STRIP; return true;
    case PrimitiveTopology::LineListAdj: *out = VK_PRIMITIVE_TOPOLOGY_LINE_LIST_WITH_ADJACENCY; return true;
    case PrimitiveTopology::LineStripAdj: *out = VK_PRIMITIVE_TOPOLOGY_LINE_STRIP_WITH_ADJACENCY; return true;
    case PrimitiveTopology::TriangleListAdj: *out = VK_PRIMITIVE_TOPOLOGY_TRIANGLE_LIST_WITH_ADJACENCY; return true;
    case PrimitiveTopology::TriangleStripAdj: *out = VK_PRIMITIVE_TOPOLOGY_TRIANGLE_STRIP_WITH_ADJACENCY; return true;
    default:
      // All patch sizes collapse into one Vulkan topology, so the control point count is lost
      // here. Tessellation state has to get it from PatchControlPoints.
      if (!PatchControlPoints(t)) return false;
      *out = VK_PRIMITIVE_TOPOLOGY_PATCH_LIST;
      return true;
  }
}

// Returns zero for a topology that is not a patch list, which Topology uses as its test. Patch
// codes are consecutive, with the count being the code minus 32: code 35 gives 3. PatchList(33)
// serves as the exclusive upper bound.
u32 PatchControlPoints(PrimitiveTopology t) {
  const u32 code = static_cast<u32>(t);
  return code >= static_cast<u32>(PrimitiveTopology::PatchList1) && code < static_cast<u32>(PatchList(33)) ? code - 32 : 0;
}

// Strips with adjacency count too. The distinction matters for primitive restart, which core
// Vulkan does not allow on list topologies.
bool IsStrip(PrimitiveTopology t) {
  return t == PrimitiveTopology::LineStrip || t == PrimitiveTopology::TriangleStrip ||
         t == PrimitiveTopology::LineStripAdj || t == PrimitiveTopology::TriangleStripAdj;
}

namespace {

VkSamplerAddressMode Address(TextureAddressMode m) {
  switch (m) {
    case TextureAddressMode::Wrap: return VK_SAMPLER_ADDRESS_MODE_REPEAT;
    case TextureAddressMode::Mirror: return VK_SAMPLER_ADDRESS_MODE_MIRRORED_REPEAT;
    case TextureAddressMode::Clamp: return VK_SAMPLER_ADDRESS_MODE_CLAMP_TO_EDGE;
    case TextureAddressMode::Border: return VK_SAMPLER_ADDRESS_MODE_CLAMP_TO_BORDER;
    // This mode needs the samplerMirrorClampToEdge feature or its extension on the device.
    case TextureAddressMode::MirrorOnce: return VK_SAMPLER_ADDRESS_MODE_MIRROR_CLAMP_TO_EDGE;
  }
  return VK_SAMPLER_ADDRESS_MODE_CLAMP_TO_EDGE;
}

}  // namespace

// Builds the create info from a sampler description. Fields not assigned below stay zero, which
// leaves pNext null and coordinates normalized.
VkSamplerCreateInfo SamplerInfo(const SamplerDesc& d) {
  const u32 code = static_cast<u32>(d.Filter);
  VkSamplerCreateInfo s{};
  s.sType = VK_STRUCTURE_TYPE_SAMPLER_CREATE_INFO;
  // The filter code is a bit set, tested here one stage at a time. Code 0x94, for example, gives
  // linear min and mag, nearest mip, and comparison on.
  s.magFilter = code & 0x04 ? VK_FILTER_LINEAR : VK_FILTER_NEAREST;
  s.minFilter = code & 0x10 ? VK_FILTER_LINEAR : VK_FILTER_NEAREST;
  s.mipmapMode = code & 0x01 ? VK_SAMPLER_MIPMAP_MODE_LINEAR : VK_SAMPLER_MIPMAP_MODE_NEAREST;
  s.addressModeU = Address(d.AddressU);
  s.addressModeV = Address(d.AddressV);
  s.addressModeW = Address(d.AddressW);
  s.mipLodBias = d.MipLODBias;
  // All four bits of 0x55 must be set. Code 0x15 is plain trilinear and leaves anisotropy off,
  // while 0x55 and 0xD5 turn it on.
  s.anisotropyEnable = (code & 0x55) == 0x55 ? VK_TRUE : VK_FALSE;
  // Vulkan needs at least 1.0 when anisotropy is on, so zero is raised to 1.
  s.maxAnisotropy = static_cast<f32>(d.MaxAnisotropy < 1 ? 1 : d.MaxAnisotropy);
  s.compareEnable = code & 0x80 ? VK_TRUE : VK_FALSE;
  s.compareOp = Compare(d.ComparisonFunc);
  s.minLod = d.MinLOD < 0 ? 0 : d.MinLOD;
  // Vulkan requires maxLod to be no less than minLod, so minLod must be settled first: a range of
  // 2 to 1 becomes 2 to 2. A huge maximum such as FLT_MAX becomes the "no clamp" constant.
  s.maxLod = d.MaxLOD < s.minLod ? s.minLod : d.MaxLOD > 1000 ? VK_LOD_CLAMP_NONE : d.MaxLOD;
  // Vulkan has fixed border colours: the nearest of them.
  const f32* c = d.BorderColor;
  // Alpha is checked first, so white with zero alpha becomes transparent black. Opaque colours
  // split on average brightness: (1, 0, 0, 1) sums to 1 and turns black, while mid grey at 0.5
  // sums to 1.5 and turns white.
  s.borderColor = c[3] < 0.5f                         ? VK_BORDER_COLOR_FLOAT_TRANSPARENT_BLACK
                  : c[0] + c[1] + c[2] < 1.5f ? VK_BORDER_COLOR_FLOAT_OPAQUE_BLACK
                                              : VK_BORDER_COLOR_FLOAT_OPAQUE_WHITE;
  return s;
}

}  // namespace plat::gpu::vkmap
