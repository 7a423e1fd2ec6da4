#pragma once
// Programs translated to SPIR-V (once each, or found in the disk cache)
// with their modules and set layouts, render passes, and the compute and
// graphics pipelines made of them: a graphics pipeline is keyed by its
// programs, input layout, states, targets' formats and sample count.
#include <memory>
#include <atomic>
#include <string>
#include <unordered_map>
#include <vector>

#include "platform/gpu/vulkan/disk_cache.h"

namespace plat::gpu::vkexec {

// What a domain shader's translation takes from its hull shader (codes as declared).
struct Tessellator {
  u32 output = 0;
  u32 partitioning = 0;
};

// Attachments of a draw: colour views, then the depth view.
struct Targets {
  std::vector<const View*> views;
  std::vector<u32> slots;  // colour slot of each colour view
  std::vector<VkFormat> formats;
  VkFormat depthFormat = VK_FORMAT_UNDEFINED;
  bool depthWrites = false;
  u32 width = ~0u, height = ~0u, layers = ~0u;
  u32 samples = 0;  // of every attachment (0: none yet)

  // Whether views[i] is the depth view.
  bool IsDepth(size_t i) const { return i == views.size() - 1 && depthFormat != VK_FORMAT_UNDEFINED; }
};

struct Pipeline {
  VkPipelineLayout layout = VK_NULL_HANDLE;
  VkPipeline pipeline = VK_NULL_HANDLE;
  VkRenderPass renderPass = VK_NULL_HANDLE;  // owned by the render-pass cache
  bool ok = false;
};

class Pipelines {
 public:
  Pipelines(VulkanDevice& vk, DiskCaches& caches) : vk_(vk), caches_(caches) {}
  ~Pipelines();
  Pipelines(const Pipelines&) = delete;
  Pipelines& operator=(const Pipelines&) = delete;

  // Takes the translator and makes the empty set layout of the stages a
  // pipeline leaves out; false with the reason.
  [[nodiscard]] bool Init(ShaderTranslator& translator, std::string* why);

  // The program translated, with its module and descriptor layout (a
  // domain shader with its hull shader's tessellator settings, a geometry
  // shader with its stream output); a program that does not translate is
  // reported once to each device, and gives null.
  const ShaderEntry* Translated(DeviceCore& core, const Shader& shader, Tessellator tess = {},
                                const GeometryShader* streamOut = nullptr);
  const Pipeline* ComputePipeline(const ShaderEntry& cs);
  // Adds a render-target (`slot`) or depth (`slot` ~0) view to the targets;
  // false (with a message) when the Vulkan device cannot draw into it.
  [[nodiscard]] bool AddTarget(DeviceCore& core, Targets& t, const View* v, u32 slot);
  // The full key of a graphics pipeline; marks the vertex-buffer slots the
  // layout reads and whether the draw writes depth or stencil.
  [[nodiscard]] bool PipelineKey(DeviceCore& core, const PipelineState& state, const Stages& stages, Targets& t,
                                 VkPrimitiveTopology topology, Key* key, std::vector<u8>* used);
  const Pipeline* GraphicsPipeline(DeviceCore& core, const std::string& key, const PipelineState& state, const Stages& stages,
                                   const Targets& t, VkPrimitiveTopology topology);

  // Programs translated (not found in the disk cache), and pipelines the
  // driver compiled (not answered by the pipeline cache, where it tells).
  u64 TranslationCount() const { return translations_.load(); }
  u64 PipelineCount() const { return pipelinesCompiled_.load(); }

  // A stream-output draw that rasterizes no stream.
  static bool RasterizerDiscard(const PipelineState& state);

 private:
  struct Feedback;

  const ShaderEntry* MakeModule(DeviceCore& core, ShaderEntry& e, Stage stage, TranslatedShader translated);
  VkPipelineLayout MakeLayout(const Stages& stages);
  VkRenderPass RenderPass(const Targets& t);
  void Count(const Feedback& fb);

  VulkanDevice& vk_;
  DiskCaches& caches_;
  ShaderTranslator* translator_ = nullptr;
  VkDescriptorSetLayout emptySetLayout_ = VK_NULL_HANDLE;
  std::unordered_map<std::string, ShaderEntry> shaders_;  // by program key
  std::unordered_map<std::string, Pipeline> pipelines_;   // compute by program key, graphics by their full key
  std::unordered_map<std::string, VkRenderPass> renderPasses_;
  std::atomic<u64> translations_{0};
  std::atomic<u64> pipelinesCompiled_{0};
};

}  // namespace plat::gpu::vkexec
