#pragma once
// What a work's shaders and attachments use: image and texel-buffer views
// of the device's views, samplers, framebuffers, and the descriptor sets
// of each stage, with zero stand-ins where Direct3D reads zeros (unbound
// views and constant buffers).
#include <atomic>
#include <string>
#include <unordered_map>
#include <vector>

#include "platform/gpu/vulkan/mirrors.h"
#include "platform/gpu/vulkan/pipelines.h"

namespace plat::gpu::vkexec {

class Bindings {
 public:
  Bindings(VulkanDevice& vk, Batch& batch, Mirrors& mirrors) : vk_(vk), batch_(batch), mirrors_(mirrors) {}
  ~Bindings();
  Bindings(const Bindings&) = delete;
  Bindings& operator=(const Bindings&) = delete;

  // The sets of the stages that run (sets[stage]): each found among the
  // batch's sets with the same layout and contents, else allocated and
  // written. The resources they read are brought up to date; those the
  // stages may write are added to `written`. False (with a message) when
  // a descriptor cannot be bound.
  [[nodiscard]] bool BindSets(Work& w, DeviceCore& core, const PipelineState& state, const Stages& stages,
                              VkDescriptorSet sets[kDescriptorSets], std::vector<Resource*>& written);
  // The framebuffer of the draw's targets in a render pass, made once
  // (their copies exist); null when it cannot be made.
  VkFramebuffer FramebufferOf(VkRenderPass renderPass, const Targets& t);
  // Whether anything was made for the view.
  bool Knows(const View* view) const { return viewObjects_.count(view) != 0; }
  // Drops what was made for a view (its Vulkan view and the framebuffers
  // that use it); no queued work may use them.
  void ForgetView(const View* view);

  u64 CachedFramebufferCount() const { return framebuffers_.size(); }
  u64 SetsWritten() const { return setsWritten_.load(); }
  u64 SetsReused() const { return setsReused_.load(); }

 private:
  // What was made for a view (of its resource's device copy), kept until the view goes.
  struct ViewObjects {
    VkImageView image = VK_NULL_HANDLE;
    VkBufferView buffer = VK_NULL_HANDLE;
    VkBuffer source = VK_NULL_HANDLE;  // the buffer `buffer` views
  };
  struct Framebuffer {
    VkFramebuffer framebuffer = VK_NULL_HANDLE;
    std::vector<const View*> views;
  };
  // The descriptors of one stage's set, and the key of what they name.
  struct StageWrites {
    std::vector<VkWriteDescriptorSet> writes;
    std::vector<VkDescriptorBufferInfo> buffers;
    std::vector<VkDescriptorImageInfo> images;
    std::vector<VkBufferView> texels;
    std::string key;
  };
  // Zero images for unbound views.
  struct ZeroImage {
    VkImage image = VK_NULL_HANDLE;
    VkDeviceMemory memory = VK_NULL_HANDLE;
    VkImageView view = VK_NULL_HANDLE;
    bool written = true;  // not zeros (new, or bound as a UAV since the last clear)
  };

  [[nodiscard]] bool BindStage(Work& w, DeviceCore& core, const PipelineState& state, Stage stage, const ShaderEntry& shader,
                               StageWrites& out, std::vector<Resource*>& written);
  void DestroyViewObjects(const ViewObjects& o);
  // The image view of a view, made by `make` the first time.
  template <class Make>
  VkImageView ImageViewOf(const View* v, Make make) {
    ViewObjects& o = viewObjects_[v];
    if (!o.image) o.image = make();
    return o.image;
  }
  VkImageView CreateImageView(VkImage image, VkImageViewType type, VkFormat format, VkImageAspectFlags aspect, u32 firstMip,
                              u32 mipCount, u32 firstLayer, u32 layerCount, VkComponentMapping swizzle);
  VkImageView AttachmentView(const View* v, bool depth);
  VkBufferView BufferViewOf(Work& w, const View* view, const Mirror& m, VkFormat format, u64 offset, u64 size);
  VkSampler Sampler(const SamplerDesc& d);
  // Whether the device filters the view's format linearly (cached per format).
  bool Filterable(const View& v);
  // Filter code bits: linear minification, magnification and mip (with
  // them, anisotropic), and comparison.
  static constexpr u32 kLinearFilterBits = 0x55, kComparisonFilter = 0x80;
  // zeros.cpp
  [[nodiscard]] bool ZeroBuffer(Work& w);
  [[nodiscard]] bool ZeroDescriptor(Work& w, const ShaderDescriptor& d, bool storage, VkDescriptorImageInfo* image,
                                    VkBufferView* texel);

  VulkanDevice& vk_;
  Batch& batch_;
  Mirrors& mirrors_;
  std::unordered_map<std::string, VkSampler> samplers_;
  std::unordered_map<VkFormat, bool> filterable_;
  // Image and buffer views of the device's views, and the framebuffers made
  // of attachment views (by render pass, views and extent); all go with a view.
  std::unordered_map<const View*, ViewObjects> viewObjects_;
  std::unordered_map<std::string, Framebuffer> framebuffers_;
  // Zero resources for unbound views and constant buffers.
  VkBuffer zeroBuffer_ = VK_NULL_HANDLE;
  VkDeviceMemory zeroMemory_ = VK_NULL_HANDLE;
  bool zeroBufferWritten_ = false;  // bound as a UAV since its last fill
  u64 zeroBytes_ = 0;
  std::unordered_map<std::string, VkBufferView> zeroBufferViews_;  // by format and storage use
  std::unordered_map<std::string, ZeroImage> zeroImages_;          // by shape and format
  std::atomic<u64> setsWritten_{0};
  std::atomic<u64> setsReused_{0};
};

}  // namespace plat::gpu::vkexec
