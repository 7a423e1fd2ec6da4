#pragma once
// The Vulkan executor beneath the device's validation and recording: it
// runs the work the context accepted with the shaders translated to SPIR-V.
// First stage: dispatches of compute shaders over buffer views. The
// resources' bytes in memory stay the truth: a dispatch uploads what it
// binds and reads back what it may write.
#include <memory>
#include <string>
#include <vector>

#include "platform/gpu/context.h"

namespace plat::gpu {

struct VulkanOptions {
  // Khronos validation layer; every warning or error it reports is kept.
  bool validation = false;
};

class VulkanExecutor {
 public:
  // The first Vulkan device of the machine, or null with the reason.
  static std::unique_ptr<VulkanExecutor> Create(const VulkanOptions& options, std::string* why);
  virtual ~VulkanExecutor() = default;

  // Runs the compute shader of the state over its views; false (with a
  // message to the device) when the work cannot run and was skipped.
  [[nodiscard]] virtual bool Dispatch(DeviceCore& core, const PipelineState& state, const UINT groups[3]) = 0;
  // Warnings and errors of the validation layer since the last call.
  virtual std::vector<std::string> TakeValidationMessages() = 0;
  // The device's name, for reports.
  virtual const std::string& DeviceName() const = 0;
};

}  // namespace plat::gpu
