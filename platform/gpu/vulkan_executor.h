#pragma once
// The Vulkan executor beneath the device's validation and recording: it
// runs the draws and dispatches the context accepted, with the shaders
// translated to SPIR-V. The resources' bytes in memory stay the truth: each
// resource has a copy on the device (a buffer or an image) that is uploaded
// again only after the bytes changed (the resource's version moved). What
// the work wrote stays on the device (the resource is marked "device newer")
// until the device layer settles the resource before it next reads or
// writes the bytes. Works are recorded into an open batch that is submitted
// at flush points (Flush, Settle, time stamps, presents, destruction of what
// a queued work uses, a size cap).
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/gpu/context.h"

namespace plat::gpu {

struct VulkanOptions {
  // Khronos validation layer; every warning or error it reports is kept.
  bool validation = false;
  // Instance extensions the windows' surfaces need (presentation is left
  // out when the instance lacks one).
  std::vector<std::string> surfaceExtensions;
  // Host folder where translations and the pipeline cache are kept between
  // starts (empty: in memory only). Written when the executor goes.
  std::string cacheFolder;
};

// Makes the window's Vulkan surface for an instance (a VkInstance); the
// surface (a VkSurfaceKHR), or 0 when the window has none.
using SurfaceMaker = std::function<u64(void* instance)>;

class VulkanExecutor {
 public:
  // The first Vulkan device of the machine, or null with the reason.
  [[nodiscard]] static std::unique_ptr<VulkanExecutor> Create(const VulkanOptions& options, std::string* why);
  virtual ~VulkanExecutor() = default;

  // Run the work with the bound state; false (with a message to the
  // device) when it cannot run and was skipped.
  [[nodiscard]] virtual bool Dispatch(DeviceCore& core, const PipelineState& state, const UINT groups[3]) = 0;
  [[nodiscard]] virtual bool Draw(DeviceCore& core, const PipelineState& state, const DrawArgs& draw) = 0;
  // Resolves a multisampled colour texture's layer into a subresource of
  // a single-sampled one on the device, where the source has a device copy
  // of the destination's format; false (nothing done) otherwise.
  [[nodiscard]] virtual bool Resolve(DeviceCore& core, Resource* dst, UINT dstSubresource, Resource* src,
                                     UINT srcSubresource) = 0;
  // Copies a box of a texture's subresource into another's on the device
  // when either resource is "device newer" (the device wrote it last) and
  // both have device copies of one format; the destination is then device
  // newer. False (nothing done) when the copy belongs to the bytes.
  [[nodiscard]] virtual bool CopyRegion(DeviceCore& core, Resource* dst, UINT dstSubresource, UINT dx, UINT dy, UINT dz,
                                        Resource* src, UINT srcSubresource, const Box& box) = 0;
  // Writes a box of a "device newer" texture's subresource on the device
  // (the rows of `data` as UpdateSubresource takes them), which stays
  // device newer; false (nothing done) when the write belongs to the bytes.
  [[nodiscard]] virtual bool UpdateRegion(DeviceCore& core, Resource* dst, UINT subresource, const Box& box,
                                          const void* data, UINT rowPitch, UINT depthPitch) = 0;
  // Clears on the device a view of a render target or depth buffer (made
  // there if it has no device copy yet); false (nothing done) when the
  // clear belongs to the bytes.
  [[nodiscard]] virtual bool ClearColor(DeviceCore& core, const RenderTargetView& view, const f32 rgba[4]) = 0;
  [[nodiscard]] virtual bool ClearDepthStencil(DeviceCore& core, const DepthStencilView& view, UINT flags, f32 depth,
                                               u8 stencil) = 0;
  // Drops the device copy of a resource that is being destroyed.
  virtual void Forget(const Resource* resource) = 0;
  // Drops what was made for a view that is being destroyed (its attachment
  // view and the framebuffers that use it).
  virtual void ForgetView(const View* view) = 0;
  // Reads the device copy of a "device newer" resource back into its bytes.
  virtual void Settle(DeviceCore& core, Resource* resource) = 0;
  // Submits the work queued so far and waits for it (a flush point: queries
  // and fences ended before complete with it).
  virtual void Flush(DeviceCore& core) = 0;
  // Test hook: the next `n` batch submissions fail as a lost device would.
  virtual void FailSubmissions(u32 n) = 0;
  // Shows the back buffer in a window: its device copy is blitted (scaled)
  // into the next image of the window's swap chain, which is made with the
  // window's surface on the first call and again when the window's size
  // changes, and presented (vsync: in turn with the display). `owner` keys
  // the window's swap chain. False when the window has no surface or the
  // device cannot present to it: the caller hands the bytes on instead.
  [[nodiscard]] virtual bool PresentToWindow(DeviceCore& core, Resource* backBuffer, const void* owner,
                                             const SurfaceMaker& makeSurface, bool vsync) = 0;
  // Drops the swap chain and surface kept for `owner`.
  virtual void ForgetWindow(const void* owner) = 0;
  // Writes into `*ticks`, when the batch has run (by the next flush point),
  // the GPU's time in its ticks once the work queued before had finished;
  // `ticks` lives until then. False when the device's queue keeps no time
  // stamps.
  [[nodiscard]] virtual bool TimeStamp(DeviceCore& core, u64* ticks) = 0;
  // Ticks of TimeStamp a second (0: no time stamps).
  virtual u64 TimestampFrequency() const = 0;
  // Warnings and errors of the validation layer since the last call.
  virtual std::vector<std::string> TakeValidationMessages() = 0;
  // The device's name, for reports.
  virtual const std::string& DeviceName() const = 0;
  // Uploads that found their copy out of date since the executor began.
  virtual u64 UploadCount() const = 0;
  // Bytes read back from device copies since the executor began.
  virtual u64 ReadBackBytes() const = 0;
  // Bytes uploaded into device copies since the executor began.
  virtual u64 UploadBytes() const = 0;
  // Batches submitted since the executor began.
  virtual u64 SubmissionCount() const = 0;
  // Programs translated since the executor began (not those found in the
  // disk cache), and pipelines compiled (creations the pipeline cache did
  // not answer, where the device tells; else every creation).
  virtual u64 TranslationCount() const = 0;
  virtual u64 PipelineCount() const = 0;
  // Framebuffers kept for later draws.
  virtual u64 CachedFramebufferCount() const = 0;
  // Descriptor sets allocated and written, and sets reused by a later work
  // of their batch, since the executor began.
  virtual u64 SetsWritten() const = 0;
  virtual u64 SetsReused() const = 0;
};

}  // namespace plat::gpu
