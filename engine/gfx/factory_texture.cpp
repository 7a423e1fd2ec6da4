// The device's creators of textures, surfaces, texture contexts and views.
#include <algorithm>

#include "engine/gfx/factory.h"
#include "engine/gfx/tex_context.h"
#include "engine/gfx/texture.h"

namespace orgl {

using namespace plat::gpu;

namespace {

// As a mip or slice count this means all that remain from the first one on.
constexpr plat::UINT kAll = 0xFFFFFFFF;

// Halves the largest side until it is 1: 640 x 480 runs 640, 320, 160, 80, 40, 20, 10, 5, 2, 1 and
// gives 10 levels. Depth counts too for volumes; sides of 0 give 1.
u32 FullMipCount(u32 w, u32 h, u32 d = 1) {
  u32 m = std::max({w, h, d}), n = 1;
  while (m > 1) {
    m >>= 1;
    ++n;
  }
  return n;
}

}  // namespace

// Fields not set here, such as usage, CPU access and sample count, keep the defaults of the
// description; callers that need others set them afterwards.
Texture2DDesc TextureDesc2D(u32 width, u32 height, u32 mips, u32 arraySize, Format format, u32 bindFlags) {
  Texture2DDesc d;
  d.Width = width;
  d.Height = height;
  d.MipLevels = mips;
  d.ArraySize = arraySize;
  d.Format = format;
  d.BindFlags = bindFlags;
  return d;
}

Texture3DDesc TextureDesc3D(u32 width, u32 height, u32 depth, u32 mips, Format format, u32 bindFlags) {
  Texture3DDesc d;
  d.Width = width;
  d.Height = height;
  d.Depth = depth;
  d.MipLevels = mips;
  d.Format = format;
  d.BindFlags = bindFlags;
  return d;
}

// Goes through the engine device's own CreateTexture2D, whereas the 3-D overload calls the
// Direct3D device directly and so has to test for it. Either way a failure shows as an empty Ref.
Ref<Resource> MakeTexture(CDX11GraphicsDevice* device, const Texture2DDesc& desc, const SubresourceData* initial) {
  Texture2D* made = nullptr;
  device->CreateTexture2D(&desc, initial, &made);
  return Ref<Resource>::Adopt(made);
}

Ref<Resource> MakeTexture(CDX11GraphicsDevice* device, const Texture3DDesc& desc, const SubresourceData* initial) {
  Texture3D* made = nullptr;
  if (device->GetD3DDevice()) device->GetD3DDevice()->CreateTexture3D(&desc, initial, &made);
  return Ref<Resource>::Adopt(made);
}

// ---- views ---------------------------------------------------------------------------

ShaderResourceView* CDX11GraphicsDevice::NewShaderView(Resource* resource, const ShaderResourceViewDesc& desc) {
  // The shader-view creators here and NewBuffer all end in this call. The view comes back with a
  // reference that the caller owns, or null when device, resource or description will not do.
  ShaderResourceView* view = nullptr;
  if (m_device && resource) m_device->CreateShaderResourceView(resource, &desc, &view);
  return view;
}

ShaderResourceView* CDX11GraphicsDevice::CreateShaderView(Resource* texture, Format format, u32 firstMip, u32 mips) {
  if (!texture) return nullptr;
  ShaderResourceViewDesc d;
  d.Format = format;
  d.MostDetailedMip = firstMip;
  // A mip count of 0 asks for the rest of the chain from firstMip on.
  d.MipLevels = mips ? mips : kAll;
  // The view type follows the texture itself, so an array of one slice is viewed as a plain 2-D
  // texture and the shader has to declare it so.
  const bool array = texture->GetArraySize() > 1;
  if (texture->GetSampleCount() > 1)
    d.ViewDimension = array ? SrvDimension::Texture2DMSArray : SrvDimension::Texture2DMS;
  else
    d.ViewDimension = array ? SrvDimension::Texture2DArray : SrvDimension::Texture2D;
  d.ArraySize = kAll;
  return NewShaderView(texture, d);
}

ShaderResourceView* CDX11GraphicsDevice::CreateCubeShaderView(Resource* texture, Format format, u32 firstMip,
                                                              u32 mips) {
  if (!texture) return nullptr;
  ShaderResourceViewDesc d;
  d.Format = format;
  d.MostDetailedMip = firstMip;
  d.MipLevels = mips ? mips : kAll;
  // Six slices make a cube: 12 give a cube array of 2, while 6 give a single cube.
  const u32 cubes = texture->GetArraySize() / 6;
  d.ViewDimension = cubes > 1 ? SrvDimension::TextureCubeArray : SrvDimension::TextureCube;
  d.ArraySize = cubes;
  return NewShaderView(texture, d);
}

ShaderResourceView* CDX11GraphicsDevice::CreateVolumeShaderView(Resource* texture, Format format, u32 firstMip,
                                                                u32 mips) {
  ShaderResourceViewDesc d;
  d.Format = format;
  d.ViewDimension = SrvDimension::Texture3D;
  d.MostDetailedMip = firstMip;
  d.MipLevels = mips ? mips : kAll;
  return NewShaderView(texture, d);
}

// Makes a new view from the description of an old one, which stays as it was. The mips are those
// of the resource and last is included: first 2 and last 4 give MostDetailedMip 2 and 3 levels,
// whatever range the old view had.
ShaderResourceView* CDX11GraphicsDevice::CreateMipRangeView(ShaderResourceView* view, u32 first, u32 last) {
  if (!view || last < first) return nullptr;
  ShaderResourceViewDesc d;
  view->GetDesc(&d);
  switch (d.ViewDimension) {
    case SrvDimension::Texture2D:
    case SrvDimension::Texture2DArray:
    case SrvDimension::Texture3D:
    case SrvDimension::TextureCube:
    case SrvDimension::TextureCubeArray:
      d.MostDetailedMip = first;
      d.MipLevels = last - first + 1;
      break;
    case SrvDimension::Texture2DMS:
    case SrvDimension::Texture2DMSArray:
      // A multisampled texture has a single mip, so only the range 0 to 0 is possible; the
      // description is then used unchanged.
      if (last != 0) return nullptr;
      break;
    default: return nullptr;
  }
  return NewShaderView(view->GetResourcePtr(), d);
}

ShaderResourceView* CDX11GraphicsDevice::CreateViewInFormat(ShaderResourceView* view, Format format) {
  if (!view) return nullptr;
  ShaderResourceViewDesc d;
  view->GetDesc(&d);
  // Only the format changes; mip range and dimension carry over. Direct3D refuses a format that
  // does not fit the resource's own, so callers must be ready for null.
  d.Format = format;
  return NewShaderView(view->GetResourcePtr(), d);
}

View* CDX11GraphicsDevice::CreateTargetView(Resource* texture, u32 format, bool srgb, u32 mip, i32 slice) {
  S_FORMAT_SET formats;
  if (!GetFormats(format, &formats)) return nullptr;
  // A format without an sRGB target falls back to the linear one without failing, even when sRGB
  // was asked for.
  const Format target = srgb && formats.srgbTarget != Format::UNKNOWN ? formats.srgbTarget : formats.target;
  return CreateTargetViewForFormat(texture, target, IsDepthCode(format), mip, slice);
}

View* CDX11GraphicsDevice::CreateTargetViewForFormat(Resource* texture, Format format, bool depth, u32 mip, i32 slice) {
  if (!m_device || !texture) return nullptr;
  const bool ms = texture->GetSampleCount() > 1;
  const bool array = texture->GetArraySize() > 1;
  // A negative slice means every slice; otherwise the view covers just that one.
  const plat::UINT first = slice >= 0 ? static_cast<plat::UINT>(slice) : 0, count = slice >= 0 ? 1 : kAll;
  if (depth) {
    DepthStencilViewDesc d;
    d.Format = format;
    d.MipSlice = ms ? 0 : mip;
    d.ViewDimension = array ? (ms ? DsvDimension::Texture2DMSArray : DsvDimension::Texture2DArray)
                            : (ms ? DsvDimension::Texture2DMS : DsvDimension::Texture2D);
    d.FirstArraySlice = first;
    d.ArraySize = count;
    DepthStencilView* view = nullptr;
    m_device->CreateDepthStencilView(texture, &d, &view);
    return view;
  }
  RenderTargetViewDesc d;
  d.Format = format;
  d.MipSlice = ms ? 0 : mip;
  // The dimension is tested before the slice count is used, since a volume needs its own view
  // type.
  if (texture->GetType() == ResourceDimension::Texture3D)
    d.ViewDimension = RtvDimension::Texture3D;
  else
    d.ViewDimension = array ? (ms ? RtvDimension::Texture2DMSArray : RtvDimension::Texture2DArray)
                            : (ms ? RtvDimension::Texture2DMS : RtvDimension::Texture2D);
  d.FirstArraySlice = first;
  d.ArraySize = count;
  RenderTargetView* view = nullptr;
  m_device->CreateRenderTargetView(texture, &d, &view);
  return view;
}

RenderTargetView* CDX11GraphicsDevice::CreateCubeFaceTargetView(Resource* texture, Format format, u32 mip, u32 element,
                                                                i32 face) {
  if (!m_device || !texture || face > 5) return nullptr;
  RenderTargetViewDesc d;
  d.Format = format;
  d.ViewDimension = RtvDimension::Texture2DArray;
  d.MipSlice = mip;
  // Faces run from 0 to 5 and a negative one stands for the whole cube. Element 2 with face 3
  // gives slice 2 * 6 + 3 = 15 alone; with face -1 it gives slices 12 to 17.
  d.FirstArraySlice = element * 6 + (face >= 0 ? static_cast<u32>(face) : 0);
  d.ArraySize = face >= 0 ? 1 : 6;
  RenderTargetView* view = nullptr;
  m_device->CreateRenderTargetView(texture, &d, &view);
  return view;
}

// A view of one mip over every slice.
UnorderedAccessView* CDX11GraphicsDevice::NewUav(Resource* texture, Format format, u32 mip, UavDimension dimension) {
  if (!m_device || !texture) return nullptr;
  UnorderedAccessViewDesc d;
  d.Format = format;
  d.MipSlice = mip;
  d.ViewDimension = dimension;
  d.ArraySize = kAll;
  UnorderedAccessView* view = nullptr;
  m_device->CreateUnorderedAccessView(texture, &d, &view);
  return view;
}

UnorderedAccessView* CDX11GraphicsDevice::CreateTextureUav(Resource* texture, Format format, u32 mip) {
  const bool array = texture && texture->GetArraySize() > 1;
  return NewUav(texture, format, mip, array ? UavDimension::Texture2DArray : UavDimension::Texture2D);
}

UnorderedAccessView* CDX11GraphicsDevice::CreateVolumeUav(Resource* texture, Format format, u32 mip) {
  return NewUav(texture, format, mip, UavDimension::Texture3D);
}

// Without HasBothViews only the selected view is made, and the other one stays as it was in the
// block. With it both are tried, and the linear view must succeed even when sRGB is selected.
bool MakeBindingViews(CDX11GraphicsDevice* device, Resource* resource, const S_FORMAT_SET& formats, EViewKind kind,
                      bool srgbSelected, S_TEXTURE_BINDING* block) {
  auto make = [&](Format format) {
    ShaderResourceView* view = kind == EViewKind::Volume ? device->CreateVolumeShaderView(resource, format, 0, 0)
                               : kind == EViewKind::Cube ? device->CreateCubeShaderView(resource, format, 0, 0)
                                                         : device->CreateShaderView(resource, format, 0, 0);
    return Ref<ShaderResourceView>::Adopt(view);
  };
  const bool both = device->HasBothViews();
  if (!srgbSelected || both) {
    block->view = make(formats.view);
    if (!block->view) return false;
  }
  if (srgbSelected || both) {
    if (formats.srgbView != Format::UNKNOWN) block->srgbView = make(formats.srgbView);
    // An sRGB view asked for only by the device's switch may be missing.
    if (srgbSelected && !block->srgbView) return false;
  }
  return true;
}

// ---- target textures ------------------------------------------------------------------

CDX11Texture* CDX11GraphicsDevice::CreateTexture(u32 w, u32 h, u32 mips, u32 format, u32 ms, u32 viewSelect) {
  // The four creators from here on differ only in unordered access, slice count and per-slice
  // surfaces; here these are off, 1 and off.
  return CreateTargetTexture(w, h, mips, format, ms, viewSelect, false, 1, false);
}

CDX11Texture* CDX11GraphicsDevice::CreateTextureArray(u32 w, u32 h, u32 mips, u32 format, u32 ms, u32 viewSelect,
                                                      u32 arraySize, bool perSlice) {
  return CreateTargetTexture(w, h, mips, format, ms, viewSelect, false, arraySize, perSlice);
}

CDX11Texture* CDX11GraphicsDevice::CreateTextureWithUav(u32 w, u32 h, u32 mips, u32 format, u32 ms, u32 viewSelect) {
  return CreateTargetTexture(w, h, mips, format, ms, viewSelect, true, 1, false);
}

CDX11Texture* CDX11GraphicsDevice::CreateTextureArrayWithUav(u32 w, u32 h, u32 mips, u32 format, u32 ms, u32 viewSelect,
                                                             u32 arraySize, bool perSlice) {
  return CreateTargetTexture(w, h, mips, format, ms, viewSelect, true, arraySize, perSlice);
}

// Makes a texture that can be both drawn to and read in shaders, with its surfaces, locks and
// optional stencil and unordered-access views. Everything is built before the object is handed
// out, and a failure after its creation releases it whole.
CDX11Texture* CDX11GraphicsDevice::CreateTargetTexture(u32 width, u32 height, u32 mips, u32 format, u32 multisample,
                                                       u32 viewSelect, bool unorderedAccess, u32 arraySize,
                                                       bool perSlice) {
  S_FORMAT_SET formats;
  const u32 samples = SampleCountOf(multisample);
  // The binding stores width and height in 16 bits, so larger values are refused here rather than
  // cut short.
  if (!GetFormats(format, &formats) || samples == 0 || width == 0 || height == 0 || width > 0xFFFF || height > 0xFFFF)
    return nullptr;
  if (mips == 0) mips = FullMipCount(width, height);
  arraySize = std::max<u32>(arraySize, 1);
  // A chain computed from 16-bit sides has at most 16 levels, so the mip limit only concerns
  // counts given by the caller.
  if (mips > 31 || arraySize > 0xFFFF) return nullptr;
  const bool depth = IsDepthCode(format);
  Texture2DDesc desc = TextureDesc2D(width, height, mips, arraySize, formats.texture,
                                     BIND_SHADER_RESOURCE | (depth ? BIND_DEPTH_STENCIL : BIND_RENDER_TARGET) |
                                         (unorderedAccess ? BIND_UNORDERED_ACCESS : 0));
  desc.SampleDesc = {samples, GetMultisampleQuality(multisample)};
  Ref<Resource> texture = MakeTexture(this, desc);
  // Depth is drawn into a twin and copied to the readable texture.
  Ref<Resource> target = depth ? MakeTexture(this, desc) : texture;
  if (!texture || !target) return nullptr;

  CDX11Texture* t = NewResource<CDX11Texture>();
  if (!t) return nullptr;
  auto fail = [&] {
    ReleaseOwnedResource(t);
    return nullptr;
  };
  // sRGB counts as selected only if the format has such a view; otherwise the texture becomes a
  // linear one, and MakeBindingViews is not asked for a view it cannot make.
  const bool srgb = viewSelect == 1 && formats.srgbView != Format::UNKNOWN;
  S_TEXTURE_BINDING& b = t->m_binding;
  b.resource = texture;
  b.width = static_cast<u16>(width);
  b.height = static_cast<u16>(height);
  // For an array this field carries the slice count, which CreateTextureOverBinding reads back.
  b.depth = static_cast<u16>(arraySize);
  b.flags = S_TEXTURE_BINDING::MakeFlags(format, arraySize > 1 ? kTextureKindArray : kTextureKind2D, mips, srgb);
  b.samplerKey = DefaultSamplerKey(mips);
  t->m_arraySize = arraySize;
  t->m_perSliceSurfaces = perSlice;
  if (!MakeBindingViews(this, texture.get(), formats, EViewKind::Flat, srgb, &b)) return fail();

  const Format stencil = StencilViewFormat(format);
  // One surface per mip covers all slices; with perSlice each slice adds a further set of its own.
  // 3 mips and 2 slices give (2 + 1) * 3 = 9 surfaces, but only 6 locks, one per subresource.
  const u32 surfaceCount = (perSlice ? arraySize + 1 : 1) * mips;
  if (!t->m_surfaces.Init(m_allocator, surfaceCount, this) || !t->m_locks.Init(m_allocator, mips * arraySize) ||
      (stencil != Format::UNKNOWN && !t->m_stencilViews.Init(m_allocator, mips)) ||
      (unorderedAccess && !t->m_uavs.Init(m_allocator, mips)))
    return fail();
  for (u32 m = 0; m < t->m_stencilViews.Size(); ++m) {
    t->m_stencilViews[m] = Ref<ShaderResourceView>::Adopt(CreateShaderView(texture.get(), stencil, m, 1));
    if (!t->m_stencilViews[m]) return fail();
  }
  for (u32 m = 0; m < t->m_uavs.Size(); ++m) {
    t->m_uavs[m] = Ref<UnorderedAccessView>::Adopt(CreateTextureUav(texture.get(), formats.uav, m));
    if (!t->m_uavs[m]) return fail();
  }
  for (u32 i = 0; i < surfaceCount; ++i) {
    const u32 m = i % mips;
    // The first mips entries are the surfaces over all slices, marked by -1. With 3 mips, entry 7
    // has mip 7 % 3 = 1 and slice 7 / 3 - 1 = 1, hence subresource 1 + 1 * 3 = 4.
    const i32 slice = i < mips ? -1 : static_cast<i32>(i / mips - 1);
    CDX11Surface& s = t->m_surfaces[i];
    // These surfaces live in the texture's array and were not made one by one with NewResource, so
    // their count and the embedded mark are set by hand.
    s.m_refCount = 1;
    s.m_embedded = 1;
    // For colour, target and texture are one resource; for depth, drawing goes to the twin and
    // m_depthTexture names the readable texture.
    s.m_resource = target;
    if (depth) s.m_depthTexture = texture;
    Ref<View> view = Ref<View>::Adopt(CreateTargetView(target.get(), format, srgb, m, slice));
    if (!view) return fail();
    if (depth)
      s.m_depthView = Ref<DepthStencilView>(static_cast<DepthStencilView*>(view.get()));
    else
      s.m_targetView = Ref<RenderTargetView>(static_cast<RenderTargetView*>(view.get()));
    if (stencil != Format::UNKNOWN) s.m_stencilView = t->m_stencilViews[m];
    s.m_srgb = srgb;
    s.m_format = static_cast<u8>(format);
    // 0 stands for a single sample; other values are the sample count itself.
    s.m_multisample = static_cast<u8>(samples > 1 ? samples : 0);
    s.m_width = MipExtent(width, m);
    s.m_height = MipExtent(height, m);
    s.m_subresource = slice < 0 ? m : CalcSubresource(m, static_cast<u32>(slice), mips);
    s.m_sliceCount = slice < 0 ? arraySize : 1;
    s.InitRects();
  }
  // With just one subresource the surface covers the same texels as the texture, so both can use
  // the same view.
  if (mips == 1 && arraySize == 1) t->m_surfaces[0].m_shaderView = Ref<ShaderResourceView>(b.SelectedView());
  return t;
}

// The texture is bound for shader reading only and gets no surfaces, just one lock entry per mip.
// Usage 1 makes it dynamic and writable by the CPU; higher codes are refused.
CDX11Texture* CDX11GraphicsDevice::CreateRenderTarget(u32 width, u32 height, u32 format, u32 mips, u32 usage) {
  S_FORMAT_SET formats;
  if (!GetFormats(format, &formats) || usage > 1 || width > 0xFFFF || height > 0xFFFF) return nullptr;
  if (mips == 0) mips = FullMipCount(width, height);
  if (mips > 31) return nullptr;
  Texture2DDesc desc = TextureDesc2D(width, height, mips, 1, formats.texture, BIND_SHADER_RESOURCE);
  if (usage == 1) {
    desc.Usage = Usage::Dynamic;
    desc.CPUAccessFlags = CPU_ACCESS_WRITE;
  }
  Ref<Resource> texture = MakeTexture(this, desc);
  if (!texture) return nullptr;
  CDX11Texture* t = NewResource<CDX11Texture>();
  if (!t) return nullptr;
  S_TEXTURE_BINDING& b = t->m_binding;
  b.resource = texture;
  b.width = static_cast<u16>(width);
  b.height = static_cast<u16>(height);
  b.depth = 1;
  b.flags = S_TEXTURE_BINDING::MakeFlags(format, kTextureKind2D, mips, false);
  b.samplerKey = DefaultSamplerKey(mips);
  t->m_dynamic = usage == 1;
  if (!MakeBindingViews(this, texture.get(), formats, EViewKind::Flat, false, &b) ||
      !t->m_locks.Init(m_allocator, mips)) {
    ReleaseOwnedResource(t);
    return nullptr;
  }
  return t;
}

CDX11VolumeTexture* CDX11GraphicsDevice::CreateVolumeTexture(u32 width, u32 height, u32 depth, u32 mips, u32 format,
                                                             bool unorderedAccess) {
  S_FORMAT_SET formats;
  if (!m_device || !GetFormats(format, &formats) || width > 0xFFFF || height > 0xFFFF || depth > 0xFFFF) return nullptr;
  // Depth counts for the chain: 16 x 16 x 64 has 7 levels, not the 5 its width would give.
  if (mips == 0) mips = FullMipCount(width, height, depth);
  if (mips > 31) return nullptr;
  Ref<Resource> texture =
      MakeTexture(this, TextureDesc3D(width, height, depth, mips, formats.texture,
                                      BIND_SHADER_RESOURCE | (unorderedAccess ? BIND_UNORDERED_ACCESS : 0)));
  if (!texture) return nullptr;
  CDX11VolumeTexture* t = NewResource<CDX11VolumeTexture>();
  if (!t) return nullptr;
  auto fail = [&] {
    ReleaseOwnedResource(t);
    return nullptr;
  };
  S_TEXTURE_BINDING& b = t->m_binding;
  b.resource = texture;
  b.width = static_cast<u16>(width);
  b.height = static_cast<u16>(height);
  b.depth = static_cast<u16>(depth);
  b.flags = S_TEXTURE_BINDING::MakeFlags(format, kTextureKindVolume, mips, false);
  b.samplerKey = DefaultSamplerKey(mips);
  if (!MakeBindingViews(this, texture.get(), formats, EViewKind::Volume, false, &b) ||
      !t->m_locks.Init(m_allocator, mips) || (unorderedAccess && !t->m_uavs.Init(m_allocator, mips)))
    return fail();
  for (u32 m = 0; m < t->m_uavs.Size(); ++m) {
    t->m_uavs[m] = Ref<UnorderedAccessView>::Adopt(CreateVolumeUav(texture.get(), formats.uav, m));
    if (!t->m_uavs[m]) return fail();
  }
  return t;
}

// The clone shares the source's resources and views: no texels are copied, so a write through one
// shows in the other. What it has of its own is the object, the surface array and the locks, which
// start fresh.
CDX11Texture* CDX11GraphicsDevice::CloneTexture(const CDX11Texture* source) {
  if (!source) return nullptr;
  CDX11Texture* t = NewResource<CDX11Texture>();
  if (!t) return nullptr;
  t->m_binding = source->m_binding;
  t->m_arraySize = source->m_arraySize;
  t->m_dynamic = source->m_dynamic;
  t->m_perSliceSurfaces = source->m_perSliceSurfaces;
  if (!t->m_surfaces.Init(m_allocator, source->m_surfaces.Size(), this) ||
      !t->m_stencilViews.Init(m_allocator, source->m_stencilViews.Size()) ||
      !t->m_uavs.Init(m_allocator, source->m_uavs.Size()) || !t->m_locks.Init(m_allocator, source->m_locks.Size())) {
    ReleaseOwnedResource(t);
    return nullptr;
  }
  for (u32 i = 0; i < t->m_surfaces.Size(); ++i) {
    const CDX11Surface& from = source->m_surfaces[i];
    CDX11Surface& s = t->m_surfaces[i];
    // Each surface counts its own references, so the count starts at 1 and is not copied from the
    // source.
    s.m_refCount = 1;
    s.m_resource = from.m_resource;
    s.m_depthTexture = from.m_depthTexture;
    s.m_targetView = from.m_targetView;
    s.m_depthView = from.m_depthView;
    s.m_shaderView = from.m_shaderView;
    s.m_stencilView = from.m_stencilView;
    s.m_srgb = from.m_srgb;
    s.m_embedded = 1;
    s.m_format = from.m_format;
    s.m_multisample = from.m_multisample;
    s.m_width = from.m_width;
    s.m_height = from.m_height;
    s.m_subresource = from.m_subresource;
    s.m_sliceCount = from.m_sliceCount;
    std::copy(std::begin(from.m_scissors), std::end(from.m_scissors), s.m_scissors);
    std::copy(std::begin(from.m_viewports), std::end(from.m_viewports), s.m_viewports);
  }
  std::copy(source->m_stencilViews.begin(), source->m_stencilViews.end(), t->m_stencilViews.begin());
  std::copy(source->m_uavs.begin(), source->m_uavs.end(), t->m_uavs.begin());
  return t;
}

// Wraps an existing binding in a texture object without making a resource or a view. No surfaces
// or locks are set up for it.
CDX11Texture* CDX11GraphicsDevice::CreateTextureOverBinding(const S_TEXTURE_BINDING* binding) {
  if (!binding || !binding->resource) return nullptr;
  CDX11Texture* t = NewResource<CDX11Texture>();
  if (!t) return nullptr;
  t->m_binding = *binding;
  // The tagged blocks live in the set's master, which may go first.
  t->m_binding.taggedBlocks = nullptr;
  // Only an array's depth is a slice count; for other kinds, such as a volume, it is not, so 1 is
  // used. A depth of 0 in an array also gives 1.
  t->m_arraySize = binding->Kind() == kTextureKindArray && binding->depth ? binding->depth : 1;
  return t;
}

CDX11Surface* CDX11GraphicsDevice::CreateBackBufferSurface(u32 width, u32 height, u32 format, u32 multisample,
                                                           bool srgb, Texture2D* texture) {
  const u32 samples = SampleCountOf(multisample);
  if (!texture || samples == 0) return nullptr;
  Ref<View> view = Ref<View>::Adopt(CreateTargetView(texture, format, srgb, 0, -1));
  // Depth codes are refused because the cast below takes the view for a render target view.
  if (!view || IsDepthCode(format)) return nullptr;
  CDX11Surface* s = NewResource<CDX11Surface>();
  if (!s) return nullptr;
  // This Ref adds a reference of its own, unlike Adopt; the caller keeps the one it passed in.
  s->m_resource = Ref<Resource>(texture);
  s->m_targetView = Ref<RenderTargetView>(static_cast<RenderTargetView*>(view.get()));
  s->m_srgb = srgb;
  s->m_format = static_cast<u8>(format);
  s->m_multisample = static_cast<u8>(samples > 1 ? samples : 0);
  s->m_width = width;
  s->m_height = height;
  s->InitRects();
  return s;
}

// Colour formats work too and give a render target instead. The texture has one mip and no shader
// binding, so depth gets no readable twin here; the quality level comes from the caller and is not
// looked up.
CDX11Surface* CDX11GraphicsDevice::CreateDepthSurface(u32 width, u32 height, u32 format, u32 multisample, u32 quality) {
  S_FORMAT_SET formats;
  const u32 samples = SampleCountOf(multisample);
  if (!GetFormats(format, &formats) || samples == 0) return nullptr;
  const bool depth = IsDepthCode(format);
  Texture2DDesc desc =
      TextureDesc2D(width, height, 1, 1, formats.texture, depth ? BIND_DEPTH_STENCIL : BIND_RENDER_TARGET);
  desc.SampleDesc = {samples, quality};
  Ref<Resource> texture = MakeTexture(this, desc);
  if (!texture) return nullptr;
  Ref<View> view = Ref<View>::Adopt(CreateTargetViewForFormat(texture.get(), formats.target, depth, 0, -1));
  if (!view) return nullptr;
  CDX11Surface* s = NewResource<CDX11Surface>();
  if (!s) return nullptr;
  s->m_resource = texture;
  if (depth)
    s->m_depthView = Ref<DepthStencilView>(static_cast<DepthStencilView*>(view.get()));
  else
    s->m_targetView = Ref<RenderTargetView>(static_cast<RenderTargetView*>(view.get()));
  s->m_format = static_cast<u8>(format);
  s->m_multisample = static_cast<u8>(samples > 1 ? samples : 0);
  s->m_width = width;
  s->m_height = height;
  s->InitRects();
  return s;
}

// ---- texture contexts ------------------------------------------------------------------

CDX11TexContext* CDX11GraphicsDevice::CreateTexContext(u32 slots) {
  if (slots > 0x7FFFFFFF) return nullptr;
  CDX11TexContext* context = NewResource<CDX11TexContext>();
  if (!context) return nullptr;
  if (!context->m_slots.Init(m_allocator, slots, nullptr)) {
    ReleaseOwnedResource(context);
    return nullptr;
  }
  return context;
}

CDX11TexContext* CDX11GraphicsDevice::CreateTexContextWithMaster(u32 slots, u32 entries, u64 extraBytes) {
  // Each slot is pointed at the block of the same index, so there must be at least as many blocks
  // as slots; any further blocks get no slot here. The extra size is narrowed to 32 bits below,
  // hence its limit.
  if (extraBytes > 0xFFFFFFFF || slots > entries) return nullptr;
  CDX11TexContext* context = CreateTexContext(slots);
  if (!context) return nullptr;
  CDX11TexContextMaster* master = NewResource<CDX11TexContextMaster>();
  // At this point the master is neither in the device's list nor known to the context, so on
  // failure the two have to be given up separately.
  if (!master || !master->m_blocks.Init(m_allocator, entries) ||
      !master->m_extra.InitUninitialized(m_allocator, static_cast<u32>(extraBytes))) {
    if (master) FreeResource(master);
    ReleaseOwnedResource(context);
    return nullptr;
  }
  // The slots point into the master's block array, which must therefore neither move nor be
  // resized while they do.
  for (u32 i = 0; i < slots; ++i) context->m_slots[i] = &master->m_blocks[i];
  context->m_master = master;
  // Only the list insertion needs the lock: until then no other thread can reach the master.
  plat::CriticalSectionLock lock(&m_cacheLock);
  master->m_next = m_masters;
  m_masters = master;
  return context;
}

}  // namespace orgl
