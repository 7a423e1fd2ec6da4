// Descriptor sets of the works, and the Vulkan views, samplers and
// framebuffers they name.
#include "platform/gpu/vulkan/bindings.h"

#include <algorithm>
#include <cassert>

#include "platform/gpu/vulkan_mapping.h"

namespace plat::gpu::vkexec {

namespace {

// Texel formats of buffer views; structured and raw views read words.
VkFormat TexelFormat(const Resource* r, Format view, bool raw) {
  // Stride is tested before the view's own format, so a structured buffer gets 32-bit words
  // whatever format its view names. The byte range BindStage computes stays the same: 100 elements
  // of 16 bytes are 1600 bytes, seen as 400 texels.
  if (ResourceAccess::Stride(r) || raw) return VK_FORMAT_R32_UINT;
  return vkmap::ToVk(view);
}

// `uav` must match the real type of `v`, because it alone picks the static_cast. Buffer views do
// not get here, as BindStage gives those a texel view. Dimensions without a case of their own,
// such as plain 2D, become a 2D view.
VkImageViewType ImageViewType(const View& v, bool uav) {
  if (uav) {
    UnorderedAccessViewDesc d;
    static_cast<const UnorderedAccessView&>(v).GetDesc(&d);
    switch (d.ViewDimension) {
      case UavDimension::Texture1D: return VK_IMAGE_VIEW_TYPE_1D;
      case UavDimension::Texture1DArray: return VK_IMAGE_VIEW_TYPE_1D_ARRAY;
      case UavDimension::Texture2DArray: return VK_IMAGE_VIEW_TYPE_2D_ARRAY;
      case UavDimension::Texture3D: return VK_IMAGE_VIEW_TYPE_3D;
      default: return VK_IMAGE_VIEW_TYPE_2D;
    }
  }
  ShaderResourceViewDesc d;
  static_cast<const ShaderResourceView&>(v).GetDesc(&d);
  switch (d.ViewDimension) {
    case SrvDimension::Texture1D: return VK_IMAGE_VIEW_TYPE_1D;
    case SrvDimension::Texture1DArray: return VK_IMAGE_VIEW_TYPE_1D_ARRAY;
    case SrvDimension::Texture2DArray:
    case SrvDimension::Texture2DMSArray: return VK_IMAGE_VIEW_TYPE_2D_ARRAY;
    case SrvDimension::Texture3D: return VK_IMAGE_VIEW_TYPE_3D;
    case SrvDimension::TextureCube: return VK_IMAGE_VIEW_TYPE_CUBE;
    case SrvDimension::TextureCubeArray: return VK_IMAGE_VIEW_TYPE_CUBE_ARRAY;
    default: return VK_IMAGE_VIEW_TYPE_2D;
  }
}

}  // namespace

// Without a device there is nothing to destroy. Otherwise users go before what they use:
// framebuffers before the image views they attach, the zero images' views before the images, and
// images and buffers before the memory bound to them.
Bindings::~Bindings() {
  if (!vk_.device) return;
  for (auto& [key, s] : samplers_) vkDestroySampler(vk_.device, s, nullptr);
  for (auto& [key, f] : framebuffers_) vkDestroyFramebuffer(vk_.device, f.framebuffer, nullptr);
  for (auto& [view, o] : viewObjects_) DestroyViewObjects(o);
  for (auto& [key, v] : zeroBufferViews_)
    if (v) vkDestroyBufferView(vk_.device, v, nullptr);
  for (auto& [key, z] : zeroImages_) {
    if (z.view) vkDestroyImageView(vk_.device, z.view, nullptr);
    if (z.image) vkDestroyImage(vk_.device, z.image, nullptr);
    if (z.memory) vkFreeMemory(vk_.device, z.memory, nullptr);
  }
  if (zeroBuffer_) vkDestroyBuffer(vk_.device, zeroBuffer_, nullptr);
  if (zeroMemory_) vkFreeMemory(vk_.device, zeroMemory_, nullptr);
}

// Works in two passes. The first prepares each stage and looks its key up among the sets this
// batch has already written; the second allocates and writes sets for the stages that found none.
// `sets` is indexed by stage number, not by position in `stages`, so entries of stages not listed
// stay untouched.
bool Bindings::BindSets(Work& w, DeviceCore& core, const PipelineState& state, const Stages& stages,
                        VkDescriptorSet sets[kDescriptorSets], std::vector<Resource*>& written) {
  assert(w.open && stages.size() <= kDescriptorSets);
  std::vector<StageWrites> prepared(stages.size());
  Stages fresh;
  for (size_t i = 0; i < stages.size(); ++i) {
    const auto& [s, e] = stages[i];
    // Runs even when the set turns out to be reusable: the key is known only afterwards, and the
    // resources still need current copies, the right image layouts and their place in `written`.
    if (!BindStage(w, core, state, s, *e, prepared[i], written)) return false;
    auto it = w.sets.find(prepared[i].key);
    if (it != w.sets.end()) {
      sets[static_cast<u32>(s)] = it->second;
      ++setsReused_;
    } else {
      fresh.push_back(stages[i]);
    }
  }
  if (fresh.empty()) return true;
  // Fills only the entries of the fresh stages, so the reused sets found above stay in place.
  // Nothing has entered `w.sets` yet, so a failure here leaves no unwritten set to be reused
  // later.
  if (!batch_.AllocateSets(w, fresh, sets)) return false;
  std::vector<VkWriteDescriptorSet> writes;
  // Walks `stages` rather than `fresh` because `prepared` is indexed like `stages`. With stages
  // {vertex, pixel} and only pixel fresh, pixel is at 0 in `fresh` but its writes are in
  // prepared[1].
  for (size_t i = 0; i < stages.size(); ++i) {
    const Stage s = stages[i].first;
    if (std::find_if(fresh.begin(), fresh.end(), [s](const auto& f) { return f.first == s; }) == fresh.end()) continue;
    // A copy of each write gets its target set, which was unknown while the stage was prepared.
    // Its info pointers still lead into `prepared`, which therefore has to live until
    // vkUpdateDescriptorSets below.
    for (VkWriteDescriptorSet wr : prepared[i].writes) {
      wr.dstSet = sets[static_cast<u32>(s)];
      writes.push_back(wr);
    }
    // The key is moved out, so prepared[i].key must not be read after this. From here on, later
    // works of the same batch can find the set.
    w.sets.emplace(std::move(prepared[i].key), sets[static_cast<u32>(s)]);
    ++setsWritten_;
  }
  vkUpdateDescriptorSets(vk_.device, static_cast<u32>(writes.size()), writes.data(), 0, nullptr);
  return true;
}

// Prepares the descriptors a stage's program reads, bringing their
// resources' copies up to date; views the program may write are read back.
bool Bindings::BindStage(Work& w, DeviceCore& core, const PipelineState& state, Stage stage, const ShaderEntry& shader,
                         StageWrites& out, std::vector<Resource*>& written) {
  assert(shader.ok);
  const StageState& st = state.Of(stage);
  // Compute has a table of unordered access views of its own; all other stages share the pixel
  // stage's table.
  const auto& uavs = stage == Stage::Compute ? state.computeUavs : state.pixelUavs;
  std::vector<VkWriteDescriptorSet>& writes = out.writes;
  std::vector<VkDescriptorBufferInfo>& buffers = out.buffers;
  std::vector<VkDescriptorImageInfo>& images = out.images;
  std::vector<VkBufferView>& texels = out.texels;
  // The writes point into these: no growth after this.
  buffers.assign(shader.descriptors.size(), {});
  images.assign(shader.descriptors.size(), {});
  texels.assign(shader.descriptors.size(), VK_NULL_HANDLE);
  Key key;
  // The layout comes first in the key, so two programs that bind the same resources through
  // different layouts never share a set.
  key.Add(shader.setLayout);
  const std::string where = std::string(" (") + StageName(stage) + " stage)";
  for (size_t i = 0; i < shader.descriptors.size(); ++i) {
    const ShaderDescriptor& d = shader.descriptors[i];
    // Each descriptor owns exactly one element of `buffers`, `images` and `texels`, at its own
    // index, so a count other than one has no room here.
    if (d.count != 1) return Skip(core, "descriptor arrays are not bound yet" + where);
    VkWriteDescriptorSet wr{};
    wr.sType = VK_STRUCTURE_TYPE_WRITE_DESCRIPTOR_SET;
    wr.dstBinding = DescriptorBinding(d.kind, d.slot);
    wr.descriptorCount = 1;
    wr.descriptorType = DescriptorType(d);
    switch (d.kind) {
      case DescriptorKind::ConstantBuffer: {
        // A slot past the table counts as unbound instead of reading beyond the array. The
        // samplers and views below are treated the same way.
        Buffer* cb = d.slot < CONSTANT_BUFFER_SLOTS ? st.constantBuffers[d.slot].get() : nullptr;
        if (!cb) {  // reads zeros
          if (!ZeroBuffer(w)) return Skip(core, "no zero buffer for unbound constant buffer b" + std::to_string(d.slot) + where);
          buffers[i] = {zeroBuffer_, 0, zeroBytes_};
          wr.pBufferInfo = &buffers[i];
          break;
        }
        Mirror* m = mirrors_.Use(w, cb);
        if (!m) return Skip(core, "constant buffer has no Vulkan copy" + where);
        // The range is capped at what the device can bind: with a limit of 65536, a buffer of 4096
        // bytes is bound whole and one of 131072 bytes only up to 65536.
        buffers[i] = {m->buffer, 0, std::min<u64>(cb->ByteWidth(), vk_.properties.limits.maxUniformBufferRange)};
        wr.pBufferInfo = &buffers[i];
        break;
      }
      case DescriptorKind::Sampler: {
        const SamplerState* s = d.slot < SAMPLER_SLOTS ? st.samplers[d.slot].get() : nullptr;
        // An unbound sampler slot gets a sampler made from a default description, since the
        // descriptor still has to name a valid one.
        images[i].sampler = Sampler(s ? s->Description() : SamplerDesc{});
        if (!images[i].sampler) return Skip(core, "sampler state has no Vulkan sampler" + where);
        wr.pImageInfo = &images[i];
        break;
      }
      case DescriptorKind::ShaderResource:
      case DescriptorKind::UnorderedAccess: {
        const bool uav = d.kind == DescriptorKind::UnorderedAccess;
        const View* v = uav ? (d.slot < UAV_SLOTS ? static_cast<const View*>(uavs[d.slot].get()) : nullptr)
                            : (d.slot < SHADER_RESOURCE_SLOTS ? static_cast<const View*>(st.resources[d.slot].get()) : nullptr);
        const std::string name = (uav ? "u" : "t") + std::to_string(d.slot);
        if (!v) {  // reads zeros; writes go nowhere
          if (!ZeroDescriptor(w, d, uav, &images[i], &texels[i])) return Skip(core, "no zero resource for unbound view " + name + where);
          // Exactly one info pointer is set, chosen by whether ZeroDescriptor filled in a texel
          // view; otherwise the image info is the one used.
          if (texels[i]) wr.pTexelBufferView = &texels[i];
          else wr.pImageInfo = &images[i];
          break;
        }
        Resource* r = v->GetResourcePtr();
        // Has to come before any Vulkan view is made: the copy may move to another buffer, and
        // BufferViewOf compares its cached view with the buffer `m` holds now.
        Mirror* m = mirrors_.Use(w, r);
        if (!m) return Skip(core, "view " + name + " has a resource without a Vulkan copy" + where);
        // A program reads multisampled inputs by their own instructions: any other pairing is undefined.
        if ((m->samples != VK_SAMPLE_COUNT_1_BIT) !=
            (d.shape == DescriptorShape::Texture2DMS || d.shape == DescriptorShape::Texture2DMSArray))
          return Skip(core, "view " + name + (m->samples != VK_SAMPLE_COUNT_1_BIT ? " of a multisampled texture read as a single-sampled one"
                                                                                : " of a single-sampled texture read as a multisampled one") +
                                where);
        const ViewRange& range = v->Range();
        if (m->buffer) {
          bool raw = false;
          if (uav) {
            UnorderedAccessViewDesc desc;
            static_cast<const UnorderedAccessView*>(v)->GetDesc(&desc);
            raw = desc.BufferFlags & BUFFER_UAV_FLAG_RAW;
          } else {
            ShaderResourceViewDesc desc;
            static_cast<const ShaderResourceView*>(v)->GetDesc(&desc);
            raw = desc.ViewDimension == SrvDimension::BufferEx && (desc.BufferFlags & BUFFEREX_SRV_FLAG_RAW);
          }
          // Elements become bytes in 64 bits, so a large view cannot wrap around at 32. First
          // element 16 and 100 elements of 4 bytes give offset 64 and size 400.
          texels[i] = BufferViewOf(w, v, *m, TexelFormat(r, v->GetViewFormat(), raw),
                                   u64{range.firstElement} * range.elementBytes, u64{range.elementCount} * range.elementBytes);
          if (!texels[i]) return Skip(core, "view " + name + " has no Vulkan buffer view" + where);
          wr.pTexelBufferView = &texels[i];
        } else {
          VkImageAspectFlags aspect;
          VkFormat format = vkmap::ViewFormat(v->GetViewFormat(), m->format, &aspect);
          VkImageViewType type = ImageViewType(*v, uav);
          // The depth slices of a 3D image are not array layers in Vulkan: such an image has a
          // single layer, so the view and the transition below both name layer 0 and a count of 1.
          const u32 layers = type == VK_IMAGE_VIEW_TYPE_3D ? 1 : range.sliceCount;
          const u32 first = type == VK_IMAGE_VIEW_TYPE_3D ? 0 : range.firstSlice;
          images[i].imageView = ImageViewOf(v, [&] {
            return CreateImageView(m->image, type, format, aspect, range.firstMip, range.mipCount, first, layers,
                                   vkmap::Swizzle(v->GetViewFormat()));
          });
          if (!images[i].imageView) return Skip(core, "view " + name + " has no Vulkan image view" + where);
          // Vulkan wants storage images in the general layout. The layout written into the
          // descriptor has to be the one the image is in when the work runs, so the same value
          // goes to Transition.
          images[i].imageLayout = uav ? VK_IMAGE_LAYOUT_GENERAL : VK_IMAGE_LAYOUT_SHADER_READ_ONLY_OPTIMAL;
          mirrors_.Transition(w, *m, range.firstMip, range.mipCount, first, layers, images[i].imageLayout);
          wr.pImageInfo = &images[i];
        }
        // Listed because it is bound for writing, whether or not the program really writes.
        // Unbound views left the switch earlier and add nothing; a resource bound through two
        // slots is listed twice.
        if (uav) written.push_back(r);
        break;
      }
    }
    writes.push_back(wr);
  }
  // Direct3D filters every texture it lets a shader sample; a Vulkan device
  // may not filter some formats (depth with stencil on the CPU driver). A
  // filtering sampler that reads such a texture takes the nearest texel.
  u32 unfiltered = 0;  // sampler slots
  // Builds a mask of sampler slots: if sampler 2 reads even one texture that cannot be filtered,
  // bit 2 is set (mask 4). Pairs outside the slot tables are passed over, which also keeps the
  // shift in range.
  for (const dxbc::SampledPair& p : shader.sampled) {
    if (p.sampler >= SAMPLER_SLOTS || p.resource >= SHADER_RESOURCE_SLOTS) continue;
    const View* v = st.resources[p.resource].get();
    if (v && !Filterable(*v)) unfiltered |= 1u << p.sampler;
  }
  // A second pass, because a sampler can be settled only once all the textures it reads have their
  // copies, which Filterable looks at. The key is built here too, so that it holds the final
  // samplers.
  for (size_t i = 0; i < shader.descriptors.size(); ++i) {
    const ShaderDescriptor& d = shader.descriptors[i];
    // The replacement is per sampler, not per texture: every texture the program reads through
    // this slot then gets nearest filtering, including those that could be filtered.
    if (d.kind == DescriptorKind::Sampler && (unfiltered >> d.slot & 1)) {
      SamplerDesc nearest = st.samplers[d.slot] ? st.samplers[d.slot]->Description() : SamplerDesc{};
      const u32 code = static_cast<u32>(nearest.Filter);
      // Comparison samplers keep their filter; for the others the linear bits are cleared and the
      // rest of the description stays.
      if (!(code & kComparisonFilter)) {
        nearest.Filter = static_cast<Filter>(code & ~kLinearFilterBits);
        // The write prepared above points at images[i], so replacing the sampler here is enough
        // and the write itself needs no change.
        images[i].sampler = Sampler(nearest);
        if (!images[i].sampler) return Skip(core, "sampler state has no Vulkan sampler" + where);
      }
    }
    // Every descriptor adds all of its fields, the unused ones as null or zero, so each value has
    // a fixed place in the key. Anything new that a write depends on must be added as well, or a
    // set with other contents would be reused.
    key.Add(buffers[i].buffer).Add(buffers[i].offset).Add(buffers[i].range);
    key.Add(images[i].sampler).Add(images[i].imageView).Add(images[i].imageLayout).Add(texels[i]);
  }
  out.key = key.Text();
  return true;
}

// Looks only at a copy that already exists and makes none; without one the answer is true. The
// format asked about is that of the view, which may differ from the copy's.
bool Bindings::Filterable(const View& v) {
  const Mirror* m = mirrors_.Find(v.GetResourcePtr());
  if (!m || !m->image) return true;  // texel buffers are read, not filtered
  VkImageAspectFlags aspect;
  const VkFormat format = vkmap::ViewFormat(v.GetViewFormat(), m->format, &aspect);
  // The device is asked once per format. The `true` put in here is only a placeholder, replaced at
  // once when the entry is new.
  auto [it, fresh] = filterable_.try_emplace(format, true);
  if (fresh) {
    VkFormatProperties fp;
    vkGetPhysicalDeviceFormatProperties(vk_.physical, format, &fp);
    it->second = (fp.optimalTilingFeatures & VK_FORMAT_FEATURE_SAMPLED_IMAGE_FILTER_LINEAR_BIT) != 0;
  }
  return it->second;
}

// Destroys at once, unlike BufferViewOf, which leaves old views to the batch. Vulkan therefore
// requires that no pending work still uses these objects. A view without an entry returns early,
// before the framebuffers are searched.
void Bindings::ForgetView(const View* view) {
  auto it = viewObjects_.find(view);
  if (it == viewObjects_.end()) return;
  // Framebuffers that attach the view go before its image view. They are cached by the view's
  // address, so one left behind could be found by a later view allocated at the same place.
  for (auto f = framebuffers_.begin(); f != framebuffers_.end();) {
    if (std::find(f->second.views.begin(), f->second.views.end(), view) == f->second.views.end()) {
      ++f;
      continue;
    }
    vkDestroyFramebuffer(vk_.device, f->second.framebuffer, nullptr);
    f = framebuffers_.erase(f);
  }
  DestroyViewObjects(it->second);
  viewObjects_.erase(it);
}

// Destroys the handles but does not clear them, so the caller has to drop the entry or be at its
// own end.
void Bindings::DestroyViewObjects(const ViewObjects& o) {
  if (o.image) vkDestroyImageView(vk_.device, o.image, nullptr);
  if (o.buffer) vkDestroyBufferView(vk_.device, o.buffer, nullptr);
}

VkImageView Bindings::CreateImageView(VkImage image, VkImageViewType type, VkFormat format, VkImageAspectFlags aspect,
                                      u32 firstMip, u32 mipCount, u32 firstLayer, u32 layerCount, VkComponentMapping swizzle) {
  VkImageViewCreateInfo vci{};
  vci.sType = VK_STRUCTURE_TYPE_IMAGE_VIEW_CREATE_INFO;
  vci.image = image;
  vci.viewType = type;
  vci.format = format;
  vci.components = swizzle;
  vci.subresourceRange = {aspect, firstMip, mipCount, firstLayer, layerCount};
  VkImageView v = VK_NULL_HANDLE;
  // An undefined format, which is how a format without a match shows up, gives null without
  // calling Vulkan. Callers take null as failure.
  if (format == VK_FORMAT_UNDEFINED || vkCreateImageView(vk_.device, &vci, nullptr, &v) != VK_SUCCESS) return VK_NULL_HANDLE;
  return v;
}

// The attachment view of a render-target or depth view.
VkImageView Bindings::AttachmentView(const View* v, bool depth) {
  return ImageViewOf(v, [&] {
    const Mirror* m = mirrors_.Find(v->GetResourcePtr());
    assert(m && m->image);  // the draw made the attachments' copies first
    const ViewRange& range = v->Range();
    // A depth attachment takes the copy's own format and all its aspects, a colour one the format
    // of the view. Vulkan allows a framebuffer attachment only one mip level and no swizzle, so
    // neither the mip count nor the swizzle comes from the view.
    return CreateImageView(m->image, range.sliceCount > 1 ? VK_IMAGE_VIEW_TYPE_2D_ARRAY : VK_IMAGE_VIEW_TYPE_2D,
                           depth ? m->format : vkmap::ToVk(v->GetViewFormat()),
                           depth ? m->aspects : VkImageAspectFlags{VK_IMAGE_ASPECT_COLOR_BIT}, range.firstMip, 1,
                           range.firstSlice, range.sliceCount, vkmap::Swizzle(Format::UNKNOWN));
  });
}

// Cached by render pass, size and the views' addresses in attachment order, so the same views in
// another order make another framebuffer. A failure stores nothing, and the next call tries again.
VkFramebuffer Bindings::FramebufferOf(VkRenderPass renderPass, const Targets& t) {
  Key k;
  k.Add(renderPass).Add(t.width).Add(t.height).Add(t.layers);
  for (const View* v : t.views) k.Add(v);
  auto found = framebuffers_.find(k.Text());
  if (found != framebuffers_.end()) return found->second.framebuffer;
  std::vector<VkImageView> attachments;
  for (size_t i = 0; i < t.views.size(); ++i) {
    VkImageView iv = AttachmentView(t.views[i], t.IsDepth(i));
    if (!iv) return VK_NULL_HANDLE;
    attachments.push_back(iv);
  }
  VkFramebufferCreateInfo fci{};
  fci.sType = VK_STRUCTURE_TYPE_FRAMEBUFFER_CREATE_INFO;
  fci.renderPass = renderPass;
  fci.attachmentCount = static_cast<u32>(attachments.size());
  fci.pAttachments = attachments.data();
  fci.width = t.width;
  fci.height = t.height;
  fci.layers = t.layers;
  Framebuffer f;
  if (vkCreateFramebuffer(vk_.device, &fci, nullptr, &f.framebuffer) != VK_SUCCESS) return VK_NULL_HANDLE;
  // Kept so that ForgetView can find the framebuffers that use a dying view; the key's text is not
  // searched for that.
  f.views = t.views;
  return framebuffers_.emplace(k.Text(), std::move(f)).first->second.framebuffer;
}

// The texel-buffer view of a view, made again when the copy moved to
// another buffer (the old one goes with the batch).
VkBufferView Bindings::BufferViewOf(Work& w, const View* view, const Mirror& m, VkFormat format, u64 offset, u64 size) {
  ViewObjects& o = viewObjects_[view];
  // Only the source buffer is compared. Format, offset and size follow from the view and its
  // resource, so they are taken to be the same on each call for one view.
  if (o.buffer && o.source == m.buffer) return o.buffer;
  // Sets written earlier in this batch may still name the old view, so it is destroyed in
  // Batch::Release, once the batch has ended.
  if (o.buffer) w.oldViews.push_back(o.buffer);  // of a buffer the copy moved from
  // Cleared before the new view is tried: if that fails, the entry must not keep a handle now
  // owned by `oldViews`, which would be destroyed twice. With null here, the next call tries
  // again.
  o.buffer = VK_NULL_HANDLE;
  o.source = m.buffer;
  VkBufferViewCreateInfo vci{};
  vci.sType = VK_STRUCTURE_TYPE_BUFFER_VIEW_CREATE_INFO;
  vci.buffer = m.buffer;
  vci.format = format;
  vci.offset = offset;
  vci.range = size;
  VkBufferView v = VK_NULL_HANDLE;
  // Vulkan wants the offset to be a multiple of the device's alignment: with 16, offset 64 passes,
  // while 20 leaves 4 and gives null. The max keeps a limit of zero from dividing by zero.
  if (format == VK_FORMAT_UNDEFINED || offset % std::max<u64>(1, vk_.properties.limits.minTexelBufferOffsetAlignment) ||
      vkCreateBufferView(vk_.device, &vci, nullptr, &v) != VK_SUCCESS)
    return VK_NULL_HANDLE;
  return o.buffer = v;
}

VkSampler Bindings::Sampler(const SamplerDesc& d) {
  Key k;
  k.Add(d);
  // Equal descriptions share one sampler, kept until the destructor. A failed creation stays in
  // the map as null, so later calls with that description return null without another try.
  auto [it, fresh] = samplers_.try_emplace(k.Text(), VK_NULL_HANDLE);
  if (!fresh) return it->second;
  VkSamplerCreateInfo sci = vkmap::SamplerInfo(d);
  if (!vk_.features.samplerAnisotropy) sci.anisotropyEnable = VK_FALSE;
  // Anisotropy is fitted to the device after the key was taken from the unchanged description: a
  // request for 16 on a device with limit 8 is made with 8 but still found under 16.
  sci.maxAnisotropy = std::min(sci.maxAnisotropy, vk_.properties.limits.maxSamplerAnisotropy);
  if (vkCreateSampler(vk_.device, &sci, nullptr, &it->second) != VK_SUCCESS) it->second = VK_NULL_HANDLE;
  return it->second;
}

}  // namespace plat::gpu::vkexec
