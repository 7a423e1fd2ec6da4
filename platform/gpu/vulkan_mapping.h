#pragma once
// How the device's formats, states and topologies read in Vulkan terms.
#include <vulkan/vulkan.h>

#include "platform/gpu/desc.h"

namespace plat::gpu::vkmap {

// The Vulkan format of a typed format; VK_FORMAT_UNDEFINED for typeless
// formats and formats Vulkan lacks.
VkFormat ToVk(Format f);
// The format of a resource's image: typeless resources take a member of
// their group (a depth format when they are bound for depth).
VkFormat ImageFormat(Format resource, UINT bindFlags);
// The aspects an image of a Vulkan format has.
VkImageAspectFlags Aspects(VkFormat f);
// The Vulkan format and aspect a view format reads of its image (depth
// formats read through their depth or stencil aspect).
VkFormat ViewFormat(Format view, VkFormat image, VkImageAspectFlags* aspect);
// Components the view format reads (A8 keeps alpha only, X8 formats read an alpha of one).
VkComponentMapping Swizzle(Format view);
// Colour formats a float clear value fills as Direct3D does.
bool ClearsAsFloat(Format f);
// The clear value that fills an image of `image` with the bits of one
// element (a colour encoded in a view's format of the image's group):
// integer images take the element's fields, 8-bit normalized images its
// bytes as fractions of 255. False for other formats.
[[nodiscard]] bool ClearValueOfElement(VkFormat image, const u8* element, VkClearColorValue* out);

VkCompareOp Compare(ComparisonFunc f);
VkStencilOp Stencil(StencilOp op);
VkBlendFactor Factor(Blend b);
VkBlendOp Operation(BlendOp op);
// False for undefined topologies; patch lists of 1-32 points are patch lists.
[[nodiscard]] bool Topology(PrimitiveTopology t, VkPrimitiveTopology* out);
// Control points of a patch-list topology (1-32), else 0.
u32 PatchControlPoints(PrimitiveTopology t);
bool IsStrip(PrimitiveTopology t);
VkSamplerCreateInfo SamplerInfo(const SamplerDesc& d);

}  // namespace plat::gpu::vkmap
