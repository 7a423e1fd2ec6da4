#pragma once
// What the parts of the Vulkan executor share: cache keys, the numbering of
// descriptor sets, translated programs, and the way a part reports work it
// skips. Every part runs under the executor's work lock.
#include <vulkan/vulkan.h>

#include <string>
#include <type_traits>
#include <utility>
#include <vector>

#include "platform/dxbc/program.h"
#include "platform/gpu/detail/core.h"
#include "platform/gpu/shader_translator.h"

namespace plat::gpu::vkexec {

constexpr u32 kDescriptorSets = STAGE_COUNT;  // set = stage

// Builds cache keys from plain values.
class Key {
 public:
  template <class T>
  Key& Add(const T& v) {
    static_assert(std::is_trivially_copyable_v<T>);
    text_.append(reinterpret_cast<const char*>(&v), sizeof(v));
    return *this;
  }
  Key& Add(const std::string& s) {
    Add(static_cast<u32>(s.size()));
    text_ += s;
    return *this;
  }
  const std::string& Text() const { return text_; }

 private:
  std::string text_;
};

// A program translated for the device: its module and descriptor-set
// layout, or why it does not translate.
struct ShaderEntry {
  std::string key;  // the program's key (with the settings it was translated for)
  bool ok = false;
  VkShaderModule module = VK_NULL_HANDLE;
  VkDescriptorSetLayout setLayout = VK_NULL_HANDLE;
  std::vector<ShaderDescriptor> descriptors;
  std::vector<dxbc::SampledPair> sampled;  // the textures the program samples, with their samplers
  u32 outputs = 0;                         // output registers declared (pixel shaders: targets written)
  std::string failure;    // why the program does not translate
  std::vector<u64> told;  // devices (by serial) the failure was reported to
};

// The programs of the stages a work runs.
using Stages = std::vector<std::pair<Stage, const ShaderEntry*>>;

inline VkDescriptorType DescriptorType(const ShaderDescriptor& d) {
  switch (d.kind) {
    case DescriptorKind::ConstantBuffer: return VK_DESCRIPTOR_TYPE_UNIFORM_BUFFER;
    case DescriptorKind::Sampler: return VK_DESCRIPTOR_TYPE_SAMPLER;
    case DescriptorKind::ShaderResource:
      return d.shape == DescriptorShape::Buffer ? VK_DESCRIPTOR_TYPE_UNIFORM_TEXEL_BUFFER : VK_DESCRIPTOR_TYPE_SAMPLED_IMAGE;
    case DescriptorKind::UnorderedAccess:
      return d.shape == DescriptorShape::Buffer ? VK_DESCRIPTOR_TYPE_STORAGE_TEXEL_BUFFER : VK_DESCRIPTOR_TYPE_STORAGE_IMAGE;
  }
  return VK_DESCRIPTOR_TYPE_UNIFORM_BUFFER;
}

inline VkShaderStageFlagBits StageBit(Stage s) {
  switch (s) {
    case Stage::Vertex: return VK_SHADER_STAGE_VERTEX_BIT;
    case Stage::Hull: return VK_SHADER_STAGE_TESSELLATION_CONTROL_BIT;
    case Stage::Domain: return VK_SHADER_STAGE_TESSELLATION_EVALUATION_BIT;
    case Stage::Geometry: return VK_SHADER_STAGE_GEOMETRY_BIT;
    case Stage::Pixel: return VK_SHADER_STAGE_FRAGMENT_BIT;
    case Stage::Compute: return VK_SHADER_STAGE_COMPUTE_BIT;
  }
  return VK_SHADER_STAGE_ALL;
}

// Work skipped, said to the device as a debug layer would; always false.
inline bool Skip(DeviceCore& core, const std::string& what) {
  core.Message(what);
  return false;
}

// A failure of the executor's making, with the reason; always false.
inline bool Fail(std::string* why, const std::string& reason) {
  if (why) *why = reason;
  return false;
}

}  // namespace plat::gpu::vkexec
