// The Vulkan executor (first stage: compute dispatches over buffer views).
#include "platform/gpu/vulkan_executor.h"

#include <vulkan/vulkan.h>

#include <algorithm>
#include <cstring>
#include <map>
#include <mutex>
#include <utility>

#include "platform/gpu/detail/core.h"
#include "platform/gpu/shader_translator.h"

namespace plat::gpu {

namespace {

constexpr u32 kDescriptorSets = STAGE_COUNT;  // set = stage

// Texel formats of typed buffer views; structured and raw views read words.
VkFormat TexelFormat(Format f) {
  switch (f) {
    case Format::R32_UINT: case Format::R32_TYPELESS: case Format::UNKNOWN: return VK_FORMAT_R32_UINT;
    case Format::R32_SINT: return VK_FORMAT_R32_SINT;
    case Format::R32_FLOAT: return VK_FORMAT_R32_SFLOAT;
    case Format::R32G32B32A32_FLOAT: return VK_FORMAT_R32G32B32A32_SFLOAT;
    case Format::R32G32B32A32_UINT: return VK_FORMAT_R32G32B32A32_UINT;
    case Format::R32G32B32A32_SINT: return VK_FORMAT_R32G32B32A32_SINT;
    case Format::R16G16B16A16_FLOAT: return VK_FORMAT_R16G16B16A16_SFLOAT;
    case Format::R8G8B8A8_UNORM: return VK_FORMAT_R8G8B8A8_UNORM;
    case Format::R8G8B8A8_UINT: return VK_FORMAT_R8G8B8A8_UINT;
    default: return VK_FORMAT_UNDEFINED;
  }
}

class Executor final : public VulkanExecutor {
 public:
  ~Executor() override {
    if (device_) {
      vkDeviceWaitIdle(device_);
      for (auto& [key, p] : pipelines_) {
        vkDestroyPipeline(device_, p.pipeline, nullptr);
        vkDestroyPipelineLayout(device_, p.layout, nullptr);
        vkDestroyDescriptorSetLayout(device_, p.setLayout, nullptr);
      }
      if (emptySetLayout_) vkDestroyDescriptorSetLayout(device_, emptySetLayout_, nullptr);
      if (pool_) vkDestroyCommandPool(device_, pool_, nullptr);
      vkDestroyDevice(device_, nullptr);
    }
    if (messenger_) {
      auto destroy = reinterpret_cast<PFN_vkDestroyDebugUtilsMessengerEXT>(
          vkGetInstanceProcAddr(instance_, "vkDestroyDebugUtilsMessengerEXT"));
      if (destroy) destroy(instance_, messenger_, nullptr);
    }
    if (instance_) vkDestroyInstance(instance_, nullptr);
  }

  bool Init(const VulkanOptions& options, std::string* why) {
    std::string translatorWhy;
    translator_ = LoadVkd3dShaderTranslator(&translatorWhy);
    if (!translator_) return Fail(why, translatorWhy);

    VkApplicationInfo app{};

    app.sType = VK_STRUCTURE_TYPE_APPLICATION_INFO;
    app.pApplicationName = "talvaren";
    app.apiVersion = VK_API_VERSION_1_1;
    std::vector<const char*> layers, extensions;
    if (options.validation) {
      u32 n = 0;
      vkEnumerateInstanceLayerProperties(&n, nullptr);
      std::vector<VkLayerProperties> props(n);
      vkEnumerateInstanceLayerProperties(&n, props.data());
      bool found = false;
      for (const auto& p : props) found |= std::strcmp(p.layerName, "VK_LAYER_KHRONOS_validation") == 0;
      if (!found) return Fail(why, "the Vulkan validation layer is not installed");
      layers.push_back("VK_LAYER_KHRONOS_validation");
      extensions.push_back(VK_EXT_DEBUG_UTILS_EXTENSION_NAME);
    }
    VkInstanceCreateInfo ici{};
    ici.sType = VK_STRUCTURE_TYPE_INSTANCE_CREATE_INFO;
    ici.pApplicationInfo = &app;
    ici.enabledLayerCount = static_cast<u32>(layers.size());
    ici.ppEnabledLayerNames = layers.data();
    ici.enabledExtensionCount = static_cast<u32>(extensions.size());
    ici.ppEnabledExtensionNames = extensions.data();
    if (vkCreateInstance(&ici, nullptr, &instance_) != VK_SUCCESS) {
      instance_ = VK_NULL_HANDLE;
      return Fail(why, "no Vulkan instance");
    }
    if (options.validation) {
      VkDebugUtilsMessengerCreateInfoEXT mci{};
      mci.sType = VK_STRUCTURE_TYPE_DEBUG_UTILS_MESSENGER_CREATE_INFO_EXT;
      mci.messageSeverity = VK_DEBUG_UTILS_MESSAGE_SEVERITY_WARNING_BIT_EXT | VK_DEBUG_UTILS_MESSAGE_SEVERITY_ERROR_BIT_EXT;
      mci.messageType = VK_DEBUG_UTILS_MESSAGE_TYPE_GENERAL_BIT_EXT | VK_DEBUG_UTILS_MESSAGE_TYPE_VALIDATION_BIT_EXT |
                        VK_DEBUG_UTILS_MESSAGE_TYPE_PERFORMANCE_BIT_EXT;
      mci.pfnUserCallback = &Executor::OnMessage;
      mci.pUserData = this;
      auto create = reinterpret_cast<PFN_vkCreateDebugUtilsMessengerEXT>(
          vkGetInstanceProcAddr(instance_, "vkCreateDebugUtilsMessengerEXT"));
      if (!create || create(instance_, &mci, nullptr, &messenger_) != VK_SUCCESS) return Fail(why, "no validation messenger");
    }
    u32 count = 0;
    vkEnumeratePhysicalDevices(instance_, &count, nullptr);
    if (!count) return Fail(why, "no Vulkan device");
    std::vector<VkPhysicalDevice> devices(count);
    vkEnumeratePhysicalDevices(instance_, &count, devices.data());
    physical_ = devices[0];
    VkPhysicalDeviceProperties props;
    vkGetPhysicalDeviceProperties(physical_, &props);
    name_ = props.deviceName;

    vkGetPhysicalDeviceQueueFamilyProperties(physical_, &count, nullptr);
    std::vector<VkQueueFamilyProperties> families(count);
    vkGetPhysicalDeviceQueueFamilyProperties(physical_, &count, families.data());
    family_ = ~0u;
    for (u32 i = 0; i < count && family_ == ~0u; ++i)
      if ((families[i].queueFlags & (VK_QUEUE_GRAPHICS_BIT | VK_QUEUE_COMPUTE_BIT)) ==
          (VK_QUEUE_GRAPHICS_BIT | VK_QUEUE_COMPUTE_BIT))
        family_ = i;
    if (family_ == ~0u) return Fail(why, "no graphics and compute queue on " + name_);

    VkPhysicalDeviceFeatures have;
    vkGetPhysicalDeviceFeatures(physical_, &have);
    VkPhysicalDeviceFeatures want{};
    // Typed views are written (and read) without a declared format.
    want.shaderStorageImageWriteWithoutFormat = have.shaderStorageImageWriteWithoutFormat;
    want.shaderStorageImageReadWithoutFormat = have.shaderStorageImageReadWithoutFormat;
    want.fragmentStoresAndAtomics = have.fragmentStoresAndAtomics;
    want.vertexPipelineStoresAndAtomics = have.vertexPipelineStoresAndAtomics;
    float priority = 1;
    VkDeviceQueueCreateInfo qci{};
    qci.sType = VK_STRUCTURE_TYPE_DEVICE_QUEUE_CREATE_INFO;
    qci.queueFamilyIndex = family_;
    qci.queueCount = 1;
    qci.pQueuePriorities = &priority;
    VkDeviceCreateInfo dci{};
    dci.sType = VK_STRUCTURE_TYPE_DEVICE_CREATE_INFO;
    dci.queueCreateInfoCount = 1;
    dci.pQueueCreateInfos = &qci;
    dci.pEnabledFeatures = &want;
    if (vkCreateDevice(physical_, &dci, nullptr, &device_) != VK_SUCCESS) {
      device_ = VK_NULL_HANDLE;
      return Fail(why, "no logical device on " + name_);
    }
    vkGetDeviceQueue(device_, family_, 0, &queue_);
    VkCommandPoolCreateInfo pci{};
    pci.sType = VK_STRUCTURE_TYPE_COMMAND_POOL_CREATE_INFO;
    pci.flags = VK_COMMAND_POOL_CREATE_RESET_COMMAND_BUFFER_BIT;
    pci.queueFamilyIndex = family_;
    VkDescriptorSetLayoutCreateInfo empty{};
    empty.sType = VK_STRUCTURE_TYPE_DESCRIPTOR_SET_LAYOUT_CREATE_INFO;
    if (vkCreateCommandPool(device_, &pci, nullptr, &pool_) != VK_SUCCESS ||
        vkCreateDescriptorSetLayout(device_, &empty, nullptr, &emptySetLayout_) != VK_SUCCESS)
      return Fail(why, "no command pool");
    vkGetPhysicalDeviceMemoryProperties(physical_, &memory_);
    return true;
  }

  const std::string& DeviceName() const override { return name_; }

  std::vector<std::string> TakeValidationMessages() override {
    std::lock_guard hold(messageLock_);
    return std::exchange(messages_, {});
  }

  bool Dispatch(DeviceCore& core, const PipelineState& state, const UINT groups[3]) override {
    const Shader* shader = state.Of(Stage::Compute).shader.get();
    if (!shader) return Skip(core, "dispatch without a compute shader");
    // The queue and the command pool take one submitter at a time (devices may share the executor).
    std::lock_guard work(workLock_);
    const Pipeline* pipeline = ComputePipeline(core, *shader);
    if (!pipeline) return false;

    // Each view gets a buffer of its own bytes, so views start at offset 0.
    struct Bound {
      u32 binding;
      VkDescriptorType type;
      Resource* resource = nullptr;
      u64 offset = 0, size = 0;
      bool written = false;
      VkBuffer buffer = VK_NULL_HANDLE;
      VkDeviceMemory memory = VK_NULL_HANDLE;
      VkBufferView view = VK_NULL_HANDLE;
      VkFormat format = VK_FORMAT_UNDEFINED;
    };
    std::vector<Bound> bound;
    for (const ShaderDescriptor& d : pipeline->descriptors) {
      Bound b;
      b.binding = DescriptorBinding(d.kind, d.slot);
      if (d.kind == DescriptorKind::UnorderedAccess && d.shape == DescriptorShape::Buffer) {
        const UnorderedAccessView* v = d.slot < UAV_SLOTS ? state.computeUavs[d.slot].get() : nullptr;
        if (!v) return Skip(core, "dispatch with an unbound unordered-access view");
        const ViewRange& r = v->Range();
        b.type = VK_DESCRIPTOR_TYPE_STORAGE_TEXEL_BUFFER;
        b.resource = v->GetResourcePtr();
        b.offset = u64{r.firstElement} * r.elementBytes;
        b.size = u64{r.elementCount} * r.elementBytes;
        UnorderedAccessViewDesc desc;
        v->GetDesc(&desc);
        bool words = ResourceAccess::Stride(b.resource) || (desc.BufferFlags & BUFFER_UAV_FLAG_RAW);
        b.format = words ? VK_FORMAT_R32_UINT : TexelFormat(desc.Format);
        b.written = true;
      } else if (d.kind == DescriptorKind::ConstantBuffer) {
        const Buffer* cb = d.slot < CONSTANT_BUFFER_SLOTS ? state.Of(Stage::Compute).constantBuffers[d.slot].get() : nullptr;
        if (!cb) return Skip(core, "dispatch with an unbound constant buffer");
        b.type = VK_DESCRIPTOR_TYPE_UNIFORM_BUFFER;
        b.resource = const_cast<Buffer*>(cb);
        b.size = cb->ByteWidth();
      } else {
        return Skip(core, "dispatch reads a view kind the executor does not bind yet");
      }
      if (b.type == VK_DESCRIPTOR_TYPE_STORAGE_TEXEL_BUFFER && b.format == VK_FORMAT_UNDEFINED)
        return Skip(core, "dispatch writes a view of a format the executor does not map");
      bound.push_back(b);
    }

    std::vector<VkDescriptorPoolSize> sizes = {{VK_DESCRIPTOR_TYPE_STORAGE_TEXEL_BUFFER, 1},
                                               {VK_DESCRIPTOR_TYPE_UNIFORM_BUFFER, 1}};
    for (const Bound& b : bound) ++sizes[b.type == VK_DESCRIPTOR_TYPE_UNIFORM_BUFFER].descriptorCount;
    VkDescriptorPoolCreateInfo dpci{};
    dpci.sType = VK_STRUCTURE_TYPE_DESCRIPTOR_POOL_CREATE_INFO;
    dpci.maxSets = 1;
    dpci.poolSizeCount = static_cast<u32>(sizes.size());
    dpci.pPoolSizes = sizes.data();
    VkDescriptorPool dpool = VK_NULL_HANDLE;
    VkCommandBuffer cmd = VK_NULL_HANDLE;
    VkFence fence = VK_NULL_HANDLE;
    bool ok = vkCreateDescriptorPool(device_, &dpci, nullptr, &dpool) == VK_SUCCESS;
    VkDescriptorSet set = VK_NULL_HANDLE;
    if (ok) {
      VkDescriptorSetAllocateInfo ai{};
      ai.sType = VK_STRUCTURE_TYPE_DESCRIPTOR_SET_ALLOCATE_INFO;
      ai.descriptorPool = dpool;
      ai.descriptorSetCount = 1;
      ai.pSetLayouts = &pipeline->setLayout;
      ok = vkAllocateDescriptorSets(device_, &ai, &set) == VK_SUCCESS;
    }
    std::vector<VkWriteDescriptorSet> writes;
    std::vector<VkDescriptorBufferInfo> infos(bound.size());
    for (size_t i = 0; ok && i < bound.size(); ++i) {
      Bound& b = bound[i];
      VkBufferUsageFlags usage = b.type == VK_DESCRIPTOR_TYPE_UNIFORM_BUFFER ? VK_BUFFER_USAGE_UNIFORM_BUFFER_BIT
                                                                            : VK_BUFFER_USAGE_STORAGE_TEXEL_BUFFER_BIT;
      ok = MakeBuffer(std::max<u64>(b.size, 16), usage, &b.buffer, &b.memory);
      if (!ok) break;
      const std::vector<u8>& bytes = ResourceAccess::Sub(b.resource, 0).bytes;
      void* p = nullptr;
      ok = vkMapMemory(device_, b.memory, 0, VK_WHOLE_SIZE, 0, &p) == VK_SUCCESS;
      if (!ok) break;
      std::memcpy(p, bytes.data() + b.offset, std::min<u64>(b.size, bytes.size() - std::min<u64>(b.offset, bytes.size())));
      vkUnmapMemory(device_, b.memory);
      VkWriteDescriptorSet w{};
      w.sType = VK_STRUCTURE_TYPE_WRITE_DESCRIPTOR_SET;
      w.dstSet = set;
      w.dstBinding = b.binding;
      w.descriptorCount = 1;
      w.descriptorType = b.type;
      if (b.type == VK_DESCRIPTOR_TYPE_UNIFORM_BUFFER) {
        infos[i] = {b.buffer, 0, b.size};
        w.pBufferInfo = &infos[i];
      } else {
        VkBufferViewCreateInfo vci{};
        vci.sType = VK_STRUCTURE_TYPE_BUFFER_VIEW_CREATE_INFO;
        vci.buffer = b.buffer;
        vci.format = b.format;
        vci.range = VK_WHOLE_SIZE;
        ok = vkCreateBufferView(device_, &vci, nullptr, &b.view) == VK_SUCCESS;
        w.pTexelBufferView = &b.view;
      }
      writes.push_back(w);
    }
    if (ok) {
      vkUpdateDescriptorSets(device_, static_cast<u32>(writes.size()), writes.data(), 0, nullptr);
      VkCommandBufferAllocateInfo cai{};
      cai.sType = VK_STRUCTURE_TYPE_COMMAND_BUFFER_ALLOCATE_INFO;
      cai.commandPool = pool_;
      cai.level = VK_COMMAND_BUFFER_LEVEL_PRIMARY;
      cai.commandBufferCount = 1;
      VkFenceCreateInfo fci{};
      fci.sType = VK_STRUCTURE_TYPE_FENCE_CREATE_INFO;
      ok = vkAllocateCommandBuffers(device_, &cai, &cmd) == VK_SUCCESS &&
           vkCreateFence(device_, &fci, nullptr, &fence) == VK_SUCCESS;
    }
    if (ok) {
      VkCommandBufferBeginInfo bi{};
      bi.sType = VK_STRUCTURE_TYPE_COMMAND_BUFFER_BEGIN_INFO;
      bi.flags = VK_COMMAND_BUFFER_USAGE_ONE_TIME_SUBMIT_BIT;
      vkBeginCommandBuffer(cmd, &bi);
      vkCmdBindPipeline(cmd, VK_PIPELINE_BIND_POINT_COMPUTE, pipeline->pipeline);
      vkCmdBindDescriptorSets(cmd, VK_PIPELINE_BIND_POINT_COMPUTE, pipeline->layout, static_cast<u32>(Stage::Compute),
                              1, &set, 0, nullptr);
      vkCmdDispatch(cmd, groups[0], groups[1], groups[2]);
      // The writes become visible to the host's read-back.
      VkMemoryBarrier mb{};
      mb.sType = VK_STRUCTURE_TYPE_MEMORY_BARRIER;
      mb.srcAccessMask = VK_ACCESS_SHADER_WRITE_BIT;
      mb.dstAccessMask = VK_ACCESS_HOST_READ_BIT;
      vkCmdPipelineBarrier(cmd, VK_PIPELINE_STAGE_COMPUTE_SHADER_BIT, VK_PIPELINE_STAGE_HOST_BIT, 0, 1, &mb, 0, nullptr,
                           0, nullptr);
      vkEndCommandBuffer(cmd);
      VkSubmitInfo si{};
      si.sType = VK_STRUCTURE_TYPE_SUBMIT_INFO;
      si.commandBufferCount = 1;
      si.pCommandBuffers = &cmd;
      ok = vkQueueSubmit(queue_, 1, &si, fence) == VK_SUCCESS &&
           vkWaitForFences(device_, 1, &fence, VK_TRUE, ~u64{0}) == VK_SUCCESS;
    }
    for (Bound& b : bound) {
      if (ok && b.written) {
        std::vector<u8>& bytes = ResourceAccess::Sub(b.resource, 0).bytes;
        void* p = nullptr;
        if (vkMapMemory(device_, b.memory, 0, VK_WHOLE_SIZE, 0, &p) == VK_SUCCESS) {
          u64 n = std::min<u64>(b.size, bytes.size() - std::min<u64>(b.offset, bytes.size()));
          std::memcpy(bytes.data() + b.offset, p, n);
          vkUnmapMemory(device_, b.memory);
        }
      }
      if (b.view) vkDestroyBufferView(device_, b.view, nullptr);
      if (b.buffer) vkDestroyBuffer(device_, b.buffer, nullptr);
      if (b.memory) vkFreeMemory(device_, b.memory, nullptr);
    }
    if (fence) vkDestroyFence(device_, fence, nullptr);
    if (cmd) vkFreeCommandBuffers(device_, pool_, 1, &cmd);
    if (dpool) vkDestroyDescriptorPool(device_, dpool, nullptr);
    if (!ok) return Skip(core, "dispatch failed on the Vulkan device");
    return true;
  }

 private:
  struct Pipeline {
    VkDescriptorSetLayout setLayout = VK_NULL_HANDLE;
    VkPipelineLayout layout = VK_NULL_HANDLE;
    VkPipeline pipeline = VK_NULL_HANDLE;
    std::vector<ShaderDescriptor> descriptors;
    bool ok = false;
  };

  static bool Fail(std::string* why, const std::string& reason) {
    if (why) *why = reason;
    return false;
  }

  static bool Skip(DeviceCore& core, const std::string& what) {
    core.Message(what);
    return false;
  }

  static VkBool32 VKAPI_PTR OnMessage(VkDebugUtilsMessageSeverityFlagBitsEXT, VkDebugUtilsMessageTypeFlagsEXT,
                                      const VkDebugUtilsMessengerCallbackDataEXT* data, void* user) {
    auto* self = static_cast<Executor*>(user);
    std::lock_guard hold(self->messageLock_);
    self->messages_.push_back(data && data->pMessage ? data->pMessage : "validation message");
    return VK_FALSE;
  }

  bool MakeBuffer(u64 size, VkBufferUsageFlags usage, VkBuffer* buffer, VkDeviceMemory* memory) {
    VkBufferCreateInfo bci{};
    bci.sType = VK_STRUCTURE_TYPE_BUFFER_CREATE_INFO;
    bci.size = size;
    bci.usage = usage;
    if (vkCreateBuffer(device_, &bci, nullptr, buffer) != VK_SUCCESS) return false;
    VkMemoryRequirements req;
    vkGetBufferMemoryRequirements(device_, *buffer, &req);
    const VkMemoryPropertyFlags want = VK_MEMORY_PROPERTY_HOST_VISIBLE_BIT | VK_MEMORY_PROPERTY_HOST_COHERENT_BIT;
    for (u32 i = 0; i < memory_.memoryTypeCount; ++i) {
      if (!(req.memoryTypeBits & (1u << i)) || (memory_.memoryTypes[i].propertyFlags & want) != want) continue;
      VkMemoryAllocateInfo mai{};
      mai.sType = VK_STRUCTURE_TYPE_MEMORY_ALLOCATE_INFO;
      mai.allocationSize = req.size;
      mai.memoryTypeIndex = i;
      if (vkAllocateMemory(device_, &mai, nullptr, memory) != VK_SUCCESS) return false;
      return vkBindBufferMemory(device_, *buffer, *memory, 0) == VK_SUCCESS;
    }
    return false;
  }

  // The pipeline of a compute shader, made once per program.
  const Pipeline* ComputePipeline(DeviceCore& core, const Shader& shader) {
    std::lock_guard hold(pipelineLock_);
    auto [it, fresh] = pipelines_.try_emplace(shader.Bytecode());
    Pipeline& p = it->second;
    if (!fresh) return p.ok ? &p : nullptr;
    TranslatedShader translated;
    std::string error;
    if (!translator_->Translate({shader.Bytecode(), Stage::Compute}, &translated, &error)) {
      std::string name = shader.GetDebugName();
      if (name.empty()) name = "unnamed";
      Skip(core, "shader \"" + name + "\" (compute) does not translate: " + error);
      return nullptr;
    }
    std::vector<VkDescriptorSetLayoutBinding> bindings;
    for (const ShaderDescriptor& d : translated.descriptors) {
      VkDescriptorSetLayoutBinding b{};
      b.binding = DescriptorBinding(d.kind, d.slot);
      b.descriptorCount = 1;
      b.stageFlags = VK_SHADER_STAGE_COMPUTE_BIT;
      b.descriptorType = d.kind == DescriptorKind::ConstantBuffer ? VK_DESCRIPTOR_TYPE_UNIFORM_BUFFER
                                                                  : VK_DESCRIPTOR_TYPE_STORAGE_TEXEL_BUFFER;
      bindings.push_back(b);
    }
    VkDescriptorSetLayoutCreateInfo sli{};
    sli.sType = VK_STRUCTURE_TYPE_DESCRIPTOR_SET_LAYOUT_CREATE_INFO;
    sli.bindingCount = static_cast<u32>(bindings.size());
    sli.pBindings = bindings.data();
    if (vkCreateDescriptorSetLayout(device_, &sli, nullptr, &p.setLayout) != VK_SUCCESS) return nullptr;
    VkDescriptorSetLayout sets[kDescriptorSets];
    for (u32 i = 0; i < kDescriptorSets; ++i) sets[i] = i == static_cast<u32>(Stage::Compute) ? p.setLayout : emptySetLayout_;
    VkPipelineLayoutCreateInfo pli{};
    pli.sType = VK_STRUCTURE_TYPE_PIPELINE_LAYOUT_CREATE_INFO;
    pli.setLayoutCount = kDescriptorSets;
    pli.pSetLayouts = sets;
    if (vkCreatePipelineLayout(device_, &pli, nullptr, &p.layout) != VK_SUCCESS) return nullptr;
    VkShaderModuleCreateInfo smi{};
    smi.sType = VK_STRUCTURE_TYPE_SHADER_MODULE_CREATE_INFO;
    smi.codeSize = translated.spirv.size() * 4;
    smi.pCode = translated.spirv.data();
    VkShaderModule module = VK_NULL_HANDLE;
    if (vkCreateShaderModule(device_, &smi, nullptr, &module) != VK_SUCCESS) return nullptr;
    VkComputePipelineCreateInfo cpi{};
    cpi.sType = VK_STRUCTURE_TYPE_COMPUTE_PIPELINE_CREATE_INFO;
    cpi.stage.sType = VK_STRUCTURE_TYPE_PIPELINE_SHADER_STAGE_CREATE_INFO;
    cpi.stage.stage = VK_SHADER_STAGE_COMPUTE_BIT;
    cpi.stage.module = module;
    cpi.stage.pName = "main";
    cpi.layout = p.layout;
    VkResult r = vkCreateComputePipelines(device_, VK_NULL_HANDLE, 1, &cpi, nullptr, &p.pipeline);
    vkDestroyShaderModule(device_, module, nullptr);
    if (r != VK_SUCCESS) return nullptr;
    p.descriptors = std::move(translated.descriptors);
    p.ok = true;
    return &p;
  }

  std::unique_ptr<ShaderTranslator> translator_;
  VkInstance instance_ = VK_NULL_HANDLE;
  VkDebugUtilsMessengerEXT messenger_ = VK_NULL_HANDLE;
  VkPhysicalDevice physical_ = VK_NULL_HANDLE;
  VkPhysicalDeviceMemoryProperties memory_{};
  VkDevice device_ = VK_NULL_HANDLE;
  VkQueue queue_ = VK_NULL_HANDLE;
  u32 family_ = 0;
  VkCommandPool pool_ = VK_NULL_HANDLE;
  VkDescriptorSetLayout emptySetLayout_ = VK_NULL_HANDLE;
  std::string name_;
  std::mutex messageLock_;
  std::vector<std::string> messages_;
  std::mutex workLock_;
  std::mutex pipelineLock_;
  // By the program's bytes.
  std::map<std::vector<u8>, Pipeline> pipelines_;
};

}  // namespace

std::unique_ptr<VulkanExecutor> VulkanExecutor::Create(const VulkanOptions& options, std::string* why) {
  auto e = std::make_unique<Executor>();
  if (!e->Init(options, why)) return nullptr;
  return e;
}

}  // namespace plat::gpu
