#pragma once
// The Vulkan executor: the core that owns the device, and the parts that
// each do one job with it (device copies of resources, batches, pipelines,
// bindings, presentation, disk caches). The executor runs the device's
// calls through them under one lock: the queue and the command pool take
// one submitter at a time, and devices may share an executor.
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "platform/gpu/vulkan/bindings.h"
#include "platform/gpu/vulkan/present.h"

namespace plat::gpu::vkexec {

class Executor final : public VulkanExecutor {
 public:
  Executor() { batch_.Listen(&mirrors_); }
  ~Executor() override;

  // The translator, the device and each part; false with the reason.
  [[nodiscard]] bool Init(const VulkanOptions& options, std::string* why);

  bool Dispatch(DeviceCore& core, const PipelineState& state, const UINT groups[3]) override;
  bool Draw(DeviceCore& core, const PipelineState& state, const DrawArgs& draw) override;
  bool Resolve(DeviceCore& core, Resource* dst, UINT dstSubresource, Resource* src, UINT srcSubresource) override;
  bool CopyRegion(DeviceCore& core, Resource* dst, UINT dstSub, UINT dx, UINT dy, UINT dz, Resource* src, UINT srcSub,
                  const Box& box) override;
  bool UpdateRegion(DeviceCore& core, Resource* dst, UINT sub, const Box& box, const void* data, UINT rowPitch,
                    UINT depthPitch) override;
  bool ClearColor(DeviceCore& core, const RenderTargetView& view, const f32 rgba[4]) override;
  bool ClearDepthStencil(DeviceCore& core, const DepthStencilView& view, UINT flags, f32 depth, u8 stencil) override;
  void Forget(const Resource* resource) override;
  void ForgetView(const View* view) override;
  void Settle(DeviceCore& core, Resource* resource) override;
  void Flush(DeviceCore& core) override;
  void FailSubmissions(u32 n) override;
  bool PresentToWindow(DeviceCore& core, Resource* backBuffer, const void* owner, const SurfaceMaker& makeSurface,
                       bool vsync) override;
  void ForgetWindow(const void* owner) override;
  bool TimeStamp(DeviceCore& core, u64* ticks) override;
  u64 TimestampFrequency() const override { return vk_.timestamps ? vk_.timestampFrequency : 0; }
  std::vector<std::string> TakeValidationMessages() override { return vk_.TakeValidationMessages(); }
  const std::string& DeviceName() const override { return vk_.name; }
  u64 UploadCount() const override { return mirrors_.UploadCount(); }
  u64 ReadBackBytes() const override { return mirrors_.ReadBackBytes(); }
  u64 UploadBytes() const override { return mirrors_.UploadBytes(); }
  u64 SubmissionCount() const override { return batch_.SubmissionCount(); }
  u64 TranslationCount() const override { return pipelines_.TranslationCount(); }
  u64 PipelineCount() const override { return pipelines_.PipelineCount(); }
  u64 CachedFramebufferCount() const override;
  u64 SetsWritten() const override { return bindings_.SetsWritten(); }
  u64 SetsReused() const override { return bindings_.SetsReused(); }

 private:
  // What a draw reads besides its descriptor sets (draw.cpp).
  struct DrawInputs;

  // copies.cpp: reads a device newer resource back at once, in a batch
  // of its own (after a failed batch, for the copies it lost).
  void SettleNow(Resource* r);
  template <class Fits, class Whole, class Record>
  bool ClearOnDevice(DeviceCore& core, const View& view, Fits fits, Whole whole, Record record);
  // draw.cpp
  [[nodiscard]] bool CanDraw(DeviceCore& core, const PipelineState& state, const DrawArgs& r, VkPrimitiveTopology* topology);
  [[nodiscard]] bool TranslateStages(DeviceCore& core, const PipelineState& state, Stages* stages);
  [[nodiscard]] bool GatherTargets(DeviceCore& core, const PipelineState& state, Targets* t);
  [[nodiscard]] bool BindInputs(Work& w, DeviceCore& core, const PipelineState& state, const DrawArgs& r,
                                const std::vector<u8>& used, DrawInputs* in);
  [[nodiscard]] bool PrepareAttachments(Work& w, const Targets& t);
  void RecordDraw(Work& w, const PipelineState& state, const DrawArgs& r, const Pipeline& pipeline, VkFramebuffer framebuffer,
                  const Targets& t, const Stages& stages, const VkDescriptorSet sets[kDescriptorSets], const DrawInputs& in);

  // Declared in the order they are made; they go in reverse, the device last.
  std::unique_ptr<ShaderTranslator> translator_;
  VulkanDevice vk_;
  DiskCaches caches_{vk_};
  Batch batch_{vk_};
  Mirrors mirrors_{vk_, batch_};
  Pipelines pipelines_{vk_, caches_};
  Bindings bindings_{vk_, batch_, mirrors_};
  Presenter presenter_{vk_, batch_, mirrors_};
  // Guards every part but the core's validation messages and the counters.
  mutable std::mutex workLock_;
};

}  // namespace plat::gpu::vkexec
