// The Vulkan executor: device copies of resources, translated shaders,
// cached pipelines, and batches of draws and dispatches submitted at flush
// points.
#include "platform/gpu/vulkan_executor.h"

#include <vulkan/vulkan.h>

#include <algorithm>
#include <atomic>
#include <cassert>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <functional>
#include <map>
#include <mutex>
#include <unordered_map>
#include <utility>

#include "platform/detail/path.h"
#include "platform/gpu/detail/core.h"
#include "platform/gpu/shader_cache.h"
#include "platform/gpu/shader_translator.h"
#include "platform/gpu/vulkan_mapping.h"

namespace plat::gpu {

namespace vkexec {

// Each stage has a descriptor set number of its own. BindSets can therefore reuse one stage's set
// while another's is new, and MakeLayout puts an empty layout at the numbers of stages that do not
// run.
constexpr u32 kDescriptorSets = STAGE_COUNT;  // set = stage

// Texel formats of buffer views; structured and raw views read words.
VkFormat TexelFormat(const Resource* r, Format view, bool raw) {
  if (ResourceAccess::Stride(r) || raw) return VK_FORMAT_R32_UINT;
  return vkmap::ToVk(view);
}

// Three places depend on this answer and must agree: the set layout in MakeModule, the pool sizes
// in AllocateSets and the writes in BindStage. Buffer views become texel buffers, never Vulkan
// storage buffers, which is why structured and raw views need TexelFormat.
VkDescriptorType DescriptorType(const ShaderDescriptor& d) {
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

// Direct3D's hull and domain shaders are Vulkan's tessellation control and evaluation stages.
VkShaderStageFlagBits StageBit(Stage s) {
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

// Bytes of one texel of each aspect of a depth format, as copies between
// buffers and images lay them out.
struct DepthLayout {
  // A layout whose element is 0 means the format is not a depth format. Upload and ReadBack branch
  // on this instead of looking at the format again.
  u32 element = 0;  // bytes of one element in the resource's memory
  u32 depth = 0;    // bytes of the depth aspect's texel
  bool stencil = false;
  u32 stencilByte = 0;  // where the stencil sits in the element
};

DepthLayout DepthLayoutOf(VkFormat f) {
  switch (f) {
    case VK_FORMAT_D16_UNORM: return {2, 2, false, 0};
    case VK_FORMAT_D32_SFLOAT: return {4, 4, false, 0};
    // Depth and stencil share one 4-byte element: 24 bits of depth, then the stencil in byte 3.
    // With D32_SFLOAT_S8_UINT the element is 8 bytes, the stencil is byte 4 and the last 3 bytes
    // are not copied.
    case VK_FORMAT_D24_UNORM_S8_UINT: return {4, 4, true, 3};
    case VK_FORMAT_D32_SFLOAT_S8_UINT: return {8, 4, true, 4};
    default: return {};
  }
}

// Builds cache keys from plain values.
class Key {
 public:
  // Appends the value's object representation with no separator and no type mark. Keys are
  // comparable only when their parts were added in the same order with the same types, so each
  // cache fixes one sequence of Add calls.
  template <class T>
  Key& Add(const T& v) {
    // Keeps out types such as vectors, whose own bytes are addresses and sizes rather than
    // contents.
    static_assert(std::is_trivially_copyable_v<T>);
    text_.append(reinterpret_cast<const char*>(&v), sizeof(v));
    return *this;
  }
  Key& Add(const std::string& s) {
    // The length in front keeps neighbouring strings apart: "ab" then "c" gives 2, ab, 1, c, while
    // "a" then "bc" gives 1, a, 2, bc. Without it both would read "abc".
    Add(static_cast<u32>(s.size()));
    text_ += s;
    return *this;
  }
  const std::string& Text() const { return text_; }

 private:
  std::string text_;
};

// A program's key: its container checksum, size and stage.
std::string ShaderKey(const Shader& s) {
  // A DXBC container begins with a 4-byte mark and a 16-byte checksum of its contents, so 20 bytes
  // stand for the program without hashing it. Size and stage add 8 and 4 bytes, which makes a
  // plain key 32 bytes long. A shorter program gives what it has.
  const std::vector<u8>& b = s.Bytecode();
  std::string key(reinterpret_cast<const char*>(b.data()), std::min<size_t>(b.size(), 20));
  Key k;
  k.Add(static_cast<u64>(b.size())).Add(static_cast<u32>(s.GetStage()));
  return key + k.Text();
}

// What a domain shader's translation takes from its hull shader (codes as declared).
struct Tessellator {
  // Both fields at 0 mean that there is no hull shader to take them from. Translated then leaves
  // them out of the key, and the program keeps its plain ShaderKey.
  u32 output = 0;
  u32 partitioning = 0;
};

// Per stream-output buffer: its filled-size counter on the device, and
// the SOSetTargets call that last bound it to a draw.
struct XfbCounter {
  // Holds one 32-bit count of bytes. Transform feedback reads it at the start of a draw and writes
  // it back at the end, and DrawAuto takes its vertex count from it.
  VkBuffer buffer = VK_NULL_HANDLE;
  VkDeviceMemory memory = VK_NULL_HANDLE;
  // Draw compares this with the serial of the current binding. When they differ the targets were
  // set again, and the counter restarts at the bound offset; when they match, output goes on where
  // the last draw stopped.
  u64 serial = 0;
  u64 batch = 0;  // serial of the last batch that used it
};

// Owns the device, its one queue, one command buffer and the caches. A work (draw, dispatch,
// clear, resolve) calls Open, brings its resources up to date with Use, records, and ends in
// Queued. Submit runs the batch and waits for it, so no batch is still running when a method
// returns; that is why objects can be destroyed right after a Submit. Presents are the exception,
// and DestroyWindowChain waits for those.
class Executor final : public VulkanExecutor {
 public:
  ~Executor() override {
    // Init may have stopped at any step, so this runs on half-built objects too. Handles are
    // tested, or are of a kind whose destroy call ignores null.
    if (device_) {
      (void)Submit(nullptr);
      // The submit before this ran the open batch and its read-backs while the copies still
      // existed. The wait also covers what Submit does not wait for, such as presents.
      vkDeviceWaitIdle(device_);
      // Comes before the pipeline cache is destroyed, since its data is read from the driver's
      // object.
      SaveCaches();
      if (pipelineCache_) vkDestroyPipelineCache(device_, pipelineCache_, nullptr);
      // A swap chain belongs to the device and a surface to the instance, so both go before either
      // owner.
      for (auto& [owner, w] : windows_) DestroyWindowChain(w, true);
      for (auto& [r, m] : mirrors_) DestroyMirror(m);
      for (auto& [r, c] : counters_) DestroyCounter(c);
      for (auto& [key, p] : pipelines_) {
        vkDestroyPipeline(device_, p.pipeline, nullptr);
        vkDestroyPipelineLayout(device_, p.layout, nullptr);
      }
      for (auto& [key, s] : shaders_) {
        if (s.module) vkDestroyShaderModule(device_, s.module, nullptr);
        if (s.setLayout) vkDestroyDescriptorSetLayout(device_, s.setLayout, nullptr);
      }
      for (auto& [key, rp] : renderPasses_) vkDestroyRenderPass(device_, rp, nullptr);
      for (auto& [key, s] : samplers_) vkDestroySampler(device_, s, nullptr);
      // Framebuffers refer to render passes and image views. By now the device is idle, so the
      // order among these children no longer matters, as long as the device goes after all of
      // them.
      for (auto& [key, f] : framebuffers_) vkDestroyFramebuffer(device_, f.framebuffer, nullptr);
      for (auto& [view, o] : viewObjects_) DestroyViewObjects(o);
      for (auto& [key, v] : zeroBufferViews_)
        if (v) vkDestroyBufferView(device_, v, nullptr);
      for (auto& [key, z] : zeroImages_) {
        // The zero image's handles sit in a Mirror, so DestroyMirror releases the image and its
        // memory.
        if (z.view) vkDestroyImageView(device_, z.view, nullptr);
        DestroyMirror(z.image);
      }
      if (zeroBuffer_) vkDestroyBuffer(device_, zeroBuffer_, nullptr);
      if (zeroMemory_) vkFreeMemory(device_, zeroMemory_, nullptr);
      if (emptySetLayout_) vkDestroyDescriptorSetLayout(device_, emptySetLayout_, nullptr);
      if (fence_) vkDestroyFence(device_, fence_, nullptr);
      if (timestampPool_) vkDestroyQueryPool(device_, timestampPool_, nullptr);
      // Destroying a pool frees what was allocated from it: the descriptor sets here, the command
      // buffer with the next pool.
      for (VkDescriptorPool p : setPools_) vkDestroyDescriptorPool(device_, p, nullptr);
      if (pool_) vkDestroyCommandPool(device_, pool_, nullptr);
      vkDestroyDevice(device_, nullptr);
    }
    // The messenger goes after the device, so what the layer reports while the device is destroyed
    // still reaches OnMessage.
    if (messenger_) {
      auto destroy = reinterpret_cast<PFN_vkDestroyDebugUtilsMessengerEXT>(
          vkGetInstanceProcAddr(instance_, "vkDestroyDebugUtilsMessengerEXT"));
      if (destroy) destroy(instance_, messenger_, nullptr);
    }
    if (instance_) vkDestroyInstance(instance_, nullptr);
  }

  // Runs once, before other methods. Each step that cannot be done returns false with a reason in
  // `why`, leaving what was made in the members for the destructor. The optional parts (surfaces,
  // transform feedback, divisors, caches, time stamps) switch themselves off instead of failing.
  bool Init(const VulkanOptions& options, std::string* why) {
    std::string translatorWhy;
    // Comes first because nothing can be drawn or dispatched without translated programs; a
    // failure here costs no Vulkan call.
    translator_ = LoadVkd3dShaderTranslator(&translatorWhy);
    if (!translator_) return Fail(why, translatorWhy);

    VkApplicationInfo app{};
    app.sType = VK_STRUCTURE_TYPE_APPLICATION_INFO;
    app.pApplicationName = "talvaren";
    // Version 1.1 has the calls with the suffix 2 in its core, which Init uses below to ask for
    // extension features and properties.
    app.apiVersion = VK_API_VERSION_1_1;
    std::vector<const char*> layers, extensions;
    if (options.validation) {
      u32 n = 0;
      // The usual pair of calls: with a null array the count is filled in, and the second call
      // fills an array of that size. The same pattern is used for extensions, devices, queue
      // families and surface formats.
      vkEnumerateInstanceLayerProperties(&n, nullptr);
      std::vector<VkLayerProperties> props(n);
      vkEnumerateInstanceLayerProperties(&n, props.data());
      bool found = false;
      for (const auto& p : props) found |= std::strcmp(p.layerName, "VK_LAYER_KHRONOS_validation") == 0;
      if (!found) return Fail(why, "the Vulkan validation layer is not installed");
      layers.push_back("VK_LAYER_KHRONOS_validation");
      extensions.push_back(VK_EXT_DEBUG_UTILS_EXTENSION_NAME);
    }
    // Window surfaces, when the instance offers every extension they need.
    {
      u32 n = 0;
      vkEnumerateInstanceExtensionProperties(nullptr, &n, nullptr);
      std::vector<VkExtensionProperties> offered(n);
      vkEnumerateInstanceExtensionProperties(nullptr, &n, offered.data());
      auto offers = [&](const std::string& name) {
        return std::any_of(offered.begin(), offered.end(), [&](const VkExtensionProperties& e) { return name == e.extensionName; });
      };
      // All of the asked extensions or none: vkCreateInstance refuses a name it does not know, so
      // a partial offer turns presentation off rather than failing Init. An empty list also means
      // no surfaces, and PresentToWindow then returns false at once.
      surfaces_ = !options.surfaceExtensions.empty() &&
                  std::all_of(options.surfaceExtensions.begin(), options.surfaceExtensions.end(), offers);
      if (surfaces_)
        for (const std::string& e : options.surfaceExtensions) extensions.push_back(e.c_str());
    }
    VkInstanceCreateInfo ici{};
    ici.sType = VK_STRUCTURE_TYPE_INSTANCE_CREATE_INFO;
    ici.pApplicationInfo = &app;
    ici.enabledLayerCount = static_cast<u32>(layers.size());
    ici.ppEnabledLayerNames = layers.data();
    ici.enabledExtensionCount = static_cast<u32>(extensions.size());
    ici.ppEnabledExtensionNames = extensions.data();
    if (vkCreateInstance(&ici, nullptr, &instance_) != VK_SUCCESS) {
      // The destructor destroys a non-null handle, so a failed creation must leave null here. The
      // same is done for the device, command buffer and fence below.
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
      // The layer calls back with this pointer for as long as the messenger lives, so the object
      // must stay at one address. Create holds it by unique_ptr from the start.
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
    // Takes the first device listed, without comparing it with the others. Everything below
    // describes this one.
    physical_ = devices[0];
    vkGetPhysicalDeviceProperties(physical_, &properties_);
    name_ = properties_.deviceName;

    vkGetPhysicalDeviceQueueFamilyProperties(physical_, &count, nullptr);
    std::vector<VkQueueFamilyProperties> families(count);
    vkGetPhysicalDeviceQueueFamilyProperties(physical_, &count, families.data());
    family_ = ~0u;
    // Stops at the first family that has both graphics and compute. One queue then serves draws,
    // dispatches and presents, and no resource needs an ownership transfer between families.
    for (u32 i = 0; i < count && family_ == ~0u; ++i)
      if ((families[i].queueFlags & (VK_QUEUE_GRAPHICS_BIT | VK_QUEUE_COMPUTE_BIT)) ==
          (VK_QUEUE_GRAPHICS_BIT | VK_QUEUE_COMPUTE_BIT))
        family_ = i;
    if (family_ == ~0u) return Fail(why, "no graphics and compute queue on " + name_);

    VkPhysicalDeviceFeatures have;
    vkGetPhysicalDeviceFeatures(physical_, &have);
    // What Direct3D 11 takes for granted, where the device has it.
    features_.shaderStorageImageWriteWithoutFormat = have.shaderStorageImageWriteWithoutFormat;
    features_.shaderStorageImageReadWithoutFormat = have.shaderStorageImageReadWithoutFormat;
    features_.fragmentStoresAndAtomics = have.fragmentStoresAndAtomics;
    features_.vertexPipelineStoresAndAtomics = have.vertexPipelineStoresAndAtomics;
    features_.geometryShader = have.geometryShader;
    features_.tessellationShader = have.tessellationShader;
    features_.depthClamp = have.depthClamp;
    features_.depthBiasClamp = have.depthBiasClamp;
    features_.samplerAnisotropy = have.samplerAnisotropy;
    features_.imageCubeArray = have.imageCubeArray;
    features_.independentBlend = have.independentBlend;
    features_.dualSrcBlend = have.dualSrcBlend;
    features_.fillModeNonSolid = have.fillModeNonSolid;
    features_.textureCompressionBC = have.textureCompressionBC;
    features_.robustBufferAccess = have.robustBufferAccess;
    std::vector<const char*> deviceExtensions;
    if (surfaces_) {
      u32 n = 0;
      vkEnumerateDeviceExtensionProperties(physical_, nullptr, &n, nullptr);
      std::vector<VkExtensionProperties> offered(n);
      vkEnumerateDeviceExtensionProperties(physical_, nullptr, &n, offered.data());
      // The second condition for presenting: the instance had the surface extensions, and the
      // device must have swap chains as well.
      surfaces_ = std::any_of(offered.begin(), offered.end(), [](const VkExtensionProperties& e) {
        return std::strcmp(e.extensionName, VK_KHR_SWAPCHAIN_EXTENSION_NAME) == 0;
      });
      if (surfaces_) deviceExtensions.push_back(VK_KHR_SWAPCHAIN_EXTENSION_NAME);
    }
    // Stream output runs as transform feedback where the device offers it.
    VkPhysicalDeviceTransformFeedbackFeaturesEXT xfbFeatures{};
    xfbFeatures.sType = VK_STRUCTURE_TYPE_PHYSICAL_DEVICE_TRANSFORM_FEEDBACK_FEATURES_EXT;
    std::vector<VkExtensionProperties> offered;
    {
      u32 n = 0;
      vkEnumerateDeviceExtensionProperties(physical_, nullptr, &n, nullptr);
      offered.resize(n);
      vkEnumerateDeviceExtensionProperties(physical_, nullptr, &n, offered.data());
    }
    auto offers = [&](const char* name) {
      return std::any_of(offered.begin(), offered.end(),
                         [&](const VkExtensionProperties& e) { return std::strcmp(e.extensionName, name) == 0; });
    };
    if (offers(VK_EXT_TRANSFORM_FEEDBACK_EXTENSION_NAME)) {
      VkPhysicalDeviceFeatures2 f2{};
      f2.sType = VK_STRUCTURE_TYPE_PHYSICAL_DEVICE_FEATURES_2;
      // The query fills xfbFeatures through this chain, and the same struct is handed to
      // vkCreateDevice below to enable what it reported.
      f2.pNext = &xfbFeatures;
      vkGetPhysicalDeviceFeatures2(physical_, &f2);
      VkPhysicalDeviceTransformFeedbackPropertiesEXT xfbProps{};
      xfbProps.sType = VK_STRUCTURE_TYPE_PHYSICAL_DEVICE_TRANSFORM_FEEDBACK_PROPERTIES_EXT;
      VkPhysicalDeviceProperties2 p2{};
      p2.sType = VK_STRUCTURE_TYPE_PHYSICAL_DEVICE_PROPERTIES_2;
      p2.pNext = &xfbProps;
      vkGetPhysicalDeviceProperties2(physical_, &p2);
      // Draw uses the stream-output slot number directly as the transform-feedback binding, so the
      // device must have at least as many bindings as there are slots.
      xfb_ = xfbFeatures.transformFeedback && xfbProps.maxTransformFeedbackBuffers >= SO_TARGET_SLOTS;
      // Drawing from a counter is a separate property: a device may write stream output and still
      // not run DrawAuto, which Draw refuses on this flag.
      xfbDraw_ = xfb_ && xfbProps.transformFeedbackDraw;
      xfbFeatures.geometryStreams = VK_FALSE;  // the translator writes stream 0 only
      xfbFeatures.pNext = nullptr;
      if (xfb_) deviceExtensions.push_back(VK_EXT_TRANSFORM_FEEDBACK_EXTENSION_NAME);
    }
    // Instance step rates other than one run as binding divisors.
    VkPhysicalDeviceVertexAttributeDivisorFeaturesEXT divisorFeatures{};
    divisorFeatures.sType = VK_STRUCTURE_TYPE_PHYSICAL_DEVICE_VERTEX_ATTRIBUTE_DIVISOR_FEATURES_EXT;
    if (offers(VK_EXT_VERTEX_ATTRIBUTE_DIVISOR_EXTENSION_NAME)) {
      VkPhysicalDeviceFeatures2 f2{};
      f2.sType = VK_STRUCTURE_TYPE_PHYSICAL_DEVICE_FEATURES_2;
      f2.pNext = &divisorFeatures;
      vkGetPhysicalDeviceFeatures2(physical_, &f2);
      VkPhysicalDeviceVertexAttributeDivisorPropertiesEXT divisorProps{};
      divisorProps.sType = VK_STRUCTURE_TYPE_PHYSICAL_DEVICE_VERTEX_ATTRIBUTE_DIVISOR_PROPERTIES_EXT;
      VkPhysicalDeviceProperties2 p2{};
      p2.sType = VK_STRUCTURE_TYPE_PHYSICAL_DEVICE_PROPERTIES_2;
      p2.pNext = &divisorProps;
      vkGetPhysicalDeviceProperties2(physical_, &p2);
      divisorFeatures.pNext = nullptr;
      // Without the feature maxDivisor_ stays 0, and that value stands for "no divisors"
      // everywhere else: PipelineKey refuses step rates above one and GraphicsPipeline records no
      // divisor.
      if (divisorFeatures.vertexAttributeInstanceRateDivisor) {
        maxDivisor_ = divisorProps.maxVertexAttribDivisor;
        zeroDivisor_ = divisorFeatures.vertexAttributeInstanceRateZeroDivisor;
        deviceExtensions.push_back(VK_EXT_VERTEX_ATTRIBUTE_DIVISOR_EXTENSION_NAME);
      }
    }
    // Pipeline-cache hits, where the driver tells them.
    feedback_ = offers(VK_EXT_PIPELINE_CREATION_FEEDBACK_EXTENSION_NAME);
    if (feedback_) deviceExtensions.push_back(VK_EXT_PIPELINE_CREATION_FEEDBACK_EXTENSION_NAME);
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
    dci.pEnabledFeatures = &features_;
    // Built from the back by putting each struct in front of the chain so far. With both features
    // it reads transform feedback, divisors, null; with one it holds that one; with none it is
    // null.
    void* featureChain = nullptr;
    if (maxDivisor_) {
      divisorFeatures.pNext = featureChain;
      featureChain = &divisorFeatures;
    }
    if (xfb_) {
      xfbFeatures.pNext = featureChain;
      featureChain = &xfbFeatures;
    }
    dci.pNext = featureChain;
    dci.enabledExtensionCount = static_cast<u32>(deviceExtensions.size());
    dci.ppEnabledExtensionNames = deviceExtensions.data();
    if (vkCreateDevice(physical_, &dci, nullptr, &device_) != VK_SUCCESS) {
      device_ = VK_NULL_HANDLE;
      return Fail(why, "no logical device on " + name_);
    }
    vkGetDeviceQueue(device_, family_, 0, &queue_);
    if (xfb_) {
      // vkGetDeviceProcAddr gives null for an entry point the device does not have. The loads stop
      // at the first null and xfb_ becomes false, so the rest of the class tests one flag instead
      // of four pointers.
      auto load = [&](auto* fn, const char* name) {
        *fn = reinterpret_cast<std::remove_pointer_t<decltype(fn)>>(vkGetDeviceProcAddr(device_, name));
        return *fn != nullptr;
      };
      xfb_ = load(&bindXfb_, "vkCmdBindTransformFeedbackBuffersEXT") && load(&beginXfb_, "vkCmdBeginTransformFeedbackEXT") &&
             load(&endXfb_, "vkCmdEndTransformFeedbackEXT") && load(&drawXfb_, "vkCmdDrawIndirectByteCountEXT");
      xfbDraw_ = xfbDraw_ && xfb_;
    }
    VkCommandPoolCreateInfo pci{};
    pci.sType = VK_STRUCTURE_TYPE_COMMAND_POOL_CREATE_INFO;
    // Open resets the one command buffer by itself for each new batch; without this flag a buffer
    // can only be reset together with its pool.
    pci.flags = VK_COMMAND_POOL_CREATE_RESET_COMMAND_BUFFER_BIT;
    pci.queueFamilyIndex = family_;
    // A layout with no bindings. MakeLayout uses it for stages that do not run, since the array of
    // set layouts has an entry for each stage.
    VkDescriptorSetLayoutCreateInfo empty{};
    empty.sType = VK_STRUCTURE_TYPE_DESCRIPTOR_SET_LAYOUT_CREATE_INFO;
    if (vkCreateCommandPool(device_, &pci, nullptr, &pool_) != VK_SUCCESS ||
        vkCreateDescriptorSetLayout(device_, &empty, nullptr, &emptySetLayout_) != VK_SUCCESS)
      return Fail(why, "no command pool");
    VkCommandBufferAllocateInfo cai{};
    cai.sType = VK_STRUCTURE_TYPE_COMMAND_BUFFER_ALLOCATE_INFO;
    cai.commandPool = pool_;
    cai.level = VK_COMMAND_BUFFER_LEVEL_PRIMARY;
    cai.commandBufferCount = 1;
    VkFenceCreateInfo fci{};
    fci.sType = VK_STRUCTURE_TYPE_FENCE_CREATE_INFO;
    if (vkAllocateCommandBuffers(device_, &cai, &cmd_) != VK_SUCCESS) {
      cmd_ = VK_NULL_HANDLE;
      return Fail(why, "no command buffer");
    }
    if (vkCreateFence(device_, &fci, nullptr, &fence_) != VK_SUCCESS) {
      fence_ = VK_NULL_HANDLE;
      return Fail(why, "no fence");
    }
    // One shared pool is made now so that a device without room for it fails here. AllocateSets
    // adds more when a batch needs them.
    if (!AddSetPool()) return Fail(why, "no descriptor pool");
    // Allocate looks through this table, so it must be filled before the first buffer or image is
    // made.
    vkGetPhysicalDeviceMemoryProperties(physical_, &memory_);
    // Translations and pipelines of earlier starts.
    cacheFolder_ = options.cacheFolder;
    std::vector<u8> pipelineBytes;
    if (!cacheFolder_.empty()) {
      std::string error;
      const std::vector<u8> translations = ReadFile(cacheFolder_ + "/translations.bin");  // empty: none yet
      // A translation file that cannot be used does not fail Init: the reason is printed, and
      // programs are translated when they are first used.
      if (!translations.empty() && !ReadTranslationCache(translations, translator_->Version(), &diskTranslations_, &error))
        std::fprintf(stderr, "translation cache in %s not read: %s\n", cacheFolder_.c_str(), error.c_str());
      pipelineBytes = ReadFile(cacheFolder_ + "/pipelines.bin");
      // The driver's cache data begins with the vendor, the device and a UUID it was made for.
      // Data that does not fit the present device is dropped, and the cache starts empty.
      if (!PipelineCacheFits(pipelineBytes, properties_.vendorID, properties_.deviceID, properties_.pipelineCacheUUID))
        pipelineBytes.clear();
    }
    VkPipelineCacheCreateInfo pcci{};
    pcci.sType = VK_STRUCTURE_TYPE_PIPELINE_CACHE_CREATE_INFO;
    pcci.initialDataSize = pipelineBytes.size();
    pcci.pInitialData = pipelineBytes.empty() ? nullptr : pipelineBytes.data();
    // A null cache is valid when pipelines are created: they are then compiled without one, and
    // SaveCaches has no pipeline data to write.
    if (vkCreatePipelineCache(device_, &pcci, nullptr, &pipelineCache_) != VK_SUCCESS) pipelineCache_ = VK_NULL_HANDLE;
    // Time stamps, where the queue keeps them.
    timestampBits_ = families[family_].timestampValidBits;
    // A queue family with 0 valid bits has no time stamps. The pool then stays null, which
    // TimestampFrequency and TimeStamp both take as "not available".
    if (timestampBits_ && properties_.limits.timestampPeriod > 0) {
      VkQueryPoolCreateInfo qpi{};
      qpi.sType = VK_STRUCTURE_TYPE_QUERY_POOL_CREATE_INFO;
      qpi.queryType = VK_QUERY_TYPE_TIMESTAMP;
      qpi.queryCount = 1;
      if (vkCreateQueryPool(device_, &qpi, nullptr, &timestampPool_) != VK_SUCCESS) timestampPool_ = VK_NULL_HANDLE;
      // The device gives nanoseconds per tick and callers want ticks per second. A period of 40 ns
      // gives 1e9 / 40 = 25000000; the added 0.5 rounds to the nearest whole number.
      timestampFrequency_ = static_cast<u64>(1e9 / properties_.limits.timestampPeriod + 0.5);
    }
    return true;
  }

  u64 TimestampFrequency() const override { return timestampPool_ ? timestampFrequency_ : 0; }

  // Ends the batch: the stamp is recorded behind what is queued, the batch is submitted and waited
  // for, and the value is read. A call therefore costs a full flush. On failure `*ticks` is left
  // alone.
  bool TimeStamp(DeviceCore& core, u64* ticks) override {
    if (!timestampPool_) return false;
    std::lock_guard work(workLock_);
    Work* open = Open(core);
    if (!open) return false;
    Work& w = *open;
    // A query pool cannot be reset inside a render pass, so a pass left open by the last draw ends
    // first. The reset itself is required before the single query is written again.
    Outside(w);
    vkCmdResetQueryPool(w.cmd, timestampPool_, 0, 1);
    // At the bottom of the pipe the stamp is taken once the commands recorded before it have
    // finished, so it includes the queued work.
    vkCmdWriteTimestamp(w.cmd, VK_PIPELINE_STAGE_BOTTOM_OF_PIPE_BIT, timestampPool_, 0);
    if (!Submit(&core)) return false;
    u64 value = 0;
    if (vkGetQueryPoolResults(device_, timestampPool_, 0, 1, sizeof value, &value, sizeof value,
                              VK_QUERY_RESULT_64_BIT | VK_QUERY_RESULT_WAIT_BIT) != VK_SUCCESS)
      return false;
    *ticks = timestampBits_ >= 64 ? value : value & ((u64{1} << timestampBits_) - 1);
    return true;
  }

  const std::string& DeviceName() const override { return name_; }
  // The counters are atomics, so these can be called without workLock_ while another thread
  // records.
  u64 UploadCount() const override { return uploads_.load(); }
  u64 TranslationCount() const override { return translations_.load(); }
  u64 PipelineCount() const override { return pipelinesCompiled_.load(); }
  u64 SetsWritten() const override { return setsWritten_.load(); }
  u64 SetsReused() const override { return setsReused_.load(); }

  std::vector<std::string> TakeValidationMessages() override {
    // A lock of its own, because the layer calls OnMessage from inside Vulkan calls that are made
    // with workLock_ held. The exchange empties the list, so a message is handed out once.
    std::lock_guard hold(messageLock_);
    return std::exchange(messages_, {});
  }

  bool ClearColor(DeviceCore& core, const RenderTargetView& view, const f32 rgba[4]) override {
    // Only where the image's own format is the view's (the clear value is not converted).
    auto fits = [&](const Mirror& m) {
      // Both conditions are needed: the value can be given as floats, and the view's format is
      // that of the image. A view of another format in the same group would have to encode the
      // colour differently, so those clears return false.
      return vkmap::ClearsAsFloat(view.GetViewFormat()) && vkmap::ToVk(view.GetViewFormat()) == m.format;
    };
    auto whole = [](const Mirror&) { return true; };
    return ClearOnDevice(core, view, fits, whole, [&](Work& w, const Mirror& m, VkImageSubresourceRange sr) {
      VkClearColorValue value;
      std::memcpy(value.float32, rgba, sizeof(value.float32));
      // ClearOnDevice passes the range without an aspect, and the recorder fills it in: colour
      // here, depth and stencil as flagged in ClearDepthStencil.
      sr.aspectMask = VK_IMAGE_ASPECT_COLOR_BIT;
      vkCmdClearColorImage(w.cmd, m.image, VK_IMAGE_LAYOUT_TRANSFER_DST_OPTIMAL, &value, 1, &sr);
    });
  }

  // Resolves on the device when the current picture of `src` is there. False means that nothing
  // was resolved and the caller does it on the bytes.
  bool Resolve(DeviceCore& core, Resource* dst, UINT dstSub, Resource* src, UINT srcSub) override {
    std::lock_guard work(workLock_);
    auto s = mirrors_.find(src);
    // The device way needs a copy of `src` that is multisampled, colour and of the same version as
    // the bytes. A differing version means the bytes changed after the last upload.
    if (s == mirrors_.end() || s->second.samples == VK_SAMPLE_COUNT_1_BIT || s->second.aspects != VK_IMAGE_ASPECT_COLOR_BIT ||
        ResourceAccess::Version(src) != s->second.version)
      return false;  // the bytes hold the picture: the resolve is theirs
    // vkCmdResolveImage does not convert between formats, so the image format that `dst` would get
    // is compared before a copy of it is made.
    if (dst->GetSampleCount() != 1 || vkmap::ImageFormat(dst->GetFormat(), dst->GetBindFlags()) != s->second.format)
      return false;
    Work* open = Open(core);
    if (!open) return false;
    Work& w = *open;
    // `dst` is brought up to date as well although it is written: the resolve covers one
    // subresource, and the others must hold their bytes once the whole resource counts as device
    // newer.
    Mirror* d = Use(w, dst);
    Mirror* m = d ? Use(w, src) : nullptr;
    if (!m || !d->image) return Queued(w, core, false);
    // Splits the index, mip first: with 3 mips, index 7 is mip 1 of layer 2. A multisampled source
    // has one mip, so srcSub is the layer itself.
    const u32 mip = dstSub % d->mips, layer = dstSub / d->mips;
    const Subresource& level = ResourceAccess::Sub(dst, dstSub);
    Transition(w, *m, 0, 1, srcSub, 1, VK_IMAGE_LAYOUT_TRANSFER_SRC_OPTIMAL);
    Transition(w, *d, mip, 1, layer, 1, VK_IMAGE_LAYOUT_TRANSFER_DST_OPTIMAL);
    // Transition records nothing when the layouts already fit, and then would leave a render pass
    // open; this call ends it in either case.
    Outside(w);
    // Set after Outside, which clears it: the mark stands for the write recorded next and makes
    // the following work begin with a barrier.
    w.dirty = true;
    VkImageResolve rv{};
    rv.srcSubresource = {VK_IMAGE_ASPECT_COLOR_BIT, 0, srcSub, 1};
    rv.dstSubresource = {VK_IMAGE_ASPECT_COLOR_BIT, mip, layer, 1};
    rv.extent = {level.width, level.height, 1};
    vkCmdResolveImage(w.cmd, m->image, VK_IMAGE_LAYOUT_TRANSFER_SRC_OPTIMAL, d->image, VK_IMAGE_LAYOUT_TRANSFER_DST_OPTIMAL, 1,
                      &rv);
    // Queued turns this list into "device newer" marks, so a write that is left out here would
    // never be read back into the bytes.
    w.written.push_back(dst);
    return Queued(w, core, true);
  }

  bool ClearDepthStencil(DeviceCore& core, const DepthStencilView& view, UINT flags, f32 depth, u8 stencil) override {
    // A stencil clear of a format without stencil changes nothing: the bytes' way says so.
    auto fits = [&](const Mirror& m) { return (flags & CLEAR_DEPTH) || (m.aspects & VK_IMAGE_ASPECT_STENCIL_BIT); };
    // Tells ClearOnDevice whether the old contents of every aspect are replaced. A depth clear
    // alone of a format with stencil is not whole: the stencil must still come from the bytes.
    auto whole = [&](const Mirror& m) {  // every aspect of the image
      return (flags & CLEAR_DEPTH) && (!(m.aspects & VK_IMAGE_ASPECT_STENCIL_BIT) || (flags & CLEAR_STENCIL));
    };
    return ClearOnDevice(core, view, fits, whole, [&](Work& w, const Mirror& m, VkImageSubresourceRange sr) {
      sr.aspectMask = 0;
      if (flags & CLEAR_DEPTH) sr.aspectMask |= VK_IMAGE_ASPECT_DEPTH_BIT;
      // The stencil bit is taken from the image's aspects, so asking for both on a depth-only
      // format clears just depth instead of naming an aspect the image does not have.
      if (flags & CLEAR_STENCIL) sr.aspectMask |= m.aspects & VK_IMAGE_ASPECT_STENCIL_BIT;
      // Vulkan takes clear depths from 0 to 1, so 1.5 becomes 1 and -0.5 becomes 0.
      VkClearDepthStencilValue value{std::clamp(depth, 0.0f, 1.0f), stencil};
      vkCmdClearDepthStencilImage(w.cmd, m.image, VK_IMAGE_LAYOUT_TRANSFER_DST_OPTIMAL, &value, 1, &sr);
    });
  }

  // Brings the device's contents back into the resource's bytes: it records a read-back of all
  // subresources and submits, so the bytes are written before this returns. A resource without a
  // copy has nothing to bring back. If the batch fails the read-backs do not run.
  void Settle(DeviceCore& core, Resource* resource) override {
    std::lock_guard work(workLock_);
    auto it = mirrors_.find(resource);
    if (it == mirrors_.end()) return;
    Work* w = Open(core);
    if (w) ReadBack(*w, resource, 0, it->second.mips, 0, it->second.layers);
    (void)Submit(&core);
  }

  void Flush(DeviceCore& core) override {
    std::lock_guard work(workLock_);
    (void)Submit(&core);
  }

  // Makes the next `n` submissions of a recorded batch count as failed in Submit without reaching
  // the queue, which runs its recovery path.
  void FailSubmissions(u32 n) override {
    std::lock_guard work(workLock_);
    failSubmissions_ = n;
  }

  // To be called before the resource dies: mirrors_ and counters_ are keyed by its address, and a
  // later resource at the same address would otherwise find this one's copy.
  void Forget(const Resource* resource) override {
    std::lock_guard work(workLock_);
    // Queued work that uses the copy runs first.
    if (QueuedUse(resource)) (void)Submit(nullptr);
    batch_.sets.clear();  // no later work may name its copy's handles
    if (auto c = counters_.find(resource); c != counters_.end()) {
      DestroyCounter(c->second);
      counters_.erase(c);
    }
    auto it = mirrors_.find(resource);
    if (it == mirrors_.end()) return;
    // Can be destroyed at once: either the batch that used it was just submitted and waited for,
    // or the open batch does not use it.
    DestroyMirror(it->second);
    mirrors_.erase(it);
  }

  void ForgetView(const View* view) override {
    std::lock_guard work(workLock_);
    auto it = viewObjects_.find(view);
    // No entry means that nothing was made for the view. A framebuffer makes an entry for each of
    // its views, so the search below is not needed either.
    if (it == viewObjects_.end()) return;
    // Queued work that uses the view's resource runs first; nothing else is in flight.
    if (QueuedUse(view->GetResourcePtr())) (void)Submit(nullptr);
    batch_.sets.clear();
    // The framebuffer keys hold the views' addresses. Left in place, an entry could be found by a
    // new view that got the same address, and it would name a destroyed image view.
    for (auto f = framebuffers_.begin(); f != framebuffers_.end();) {
      if (std::find(f->second.views.begin(), f->second.views.end(), view) == f->second.views.end()) {
        ++f;
        continue;
      }
      vkDestroyFramebuffer(device_, f->second.framebuffer, nullptr);
      f = framebuffers_.erase(f);
    }
    DestroyViewObjects(it->second);
    viewObjects_.erase(it);
  }

  u64 CachedFramebufferCount() const override {
    std::lock_guard work(workLock_);
    return framebuffers_.size();
  }

  // Returns true when the frame was dealt with here, which includes a minimised window and a chain
  // that went out of date at the present. False leaves the frame to the present hook. The order is
  // fixed: acquire an image, record the blit into the open batch, submit, present.
  bool PresentToWindow(DeviceCore& core, Resource* backBuffer, const void* owner, const SurfaceMaker& makeSurface,
                       bool vsync) override {
    if (!surfaces_ || !backBuffer || backBuffer->GetType() != ResourceDimension::Texture2D) return false;
    std::lock_guard work(workLock_);
    // The entry is kept even when no surface comes out of it, so `makeSurface` is called once per
    // window and a failed window returns early from then on, until ForgetWindow.
    auto [it, fresh] = windows_.try_emplace(owner);
    WindowChain& c = it->second;
    if (fresh) {
      // Windows without a surface (emulated ones) stay with the present hook, without a word.
      c.surface = reinterpret_cast<VkSurfaceKHR>(makeSurface(instance_));
      VkBool32 supported = VK_FALSE;
      if (c.surface) vkGetPhysicalDeviceSurfaceSupportKHR(physical_, family_, c.surface, &supported);
      c.failed = !supported;
      if (c.surface && !supported) Skip(core, "the Vulkan device cannot present to the window: frames go to the present hook");
    }
    if (c.failed) return false;
    VkSurfaceCapabilitiesKHR caps;
    if (vkGetPhysicalDeviceSurfaceCapabilitiesKHR(physical_, c.surface, &caps) != VK_SUCCESS) return false;
    VkExtent2D extent = caps.currentExtent;
    // All ones means that the window does not dictate a size. The back buffer's size is then used,
    // within the surface's limits, and the blit does not scale.
    if (extent.width == ~0u) {  // the surface takes the swap chain's size: the back buffer's
      extent.width = std::clamp(backBuffer->Width(), caps.minImageExtent.width, caps.maxImageExtent.width);
      extent.height = std::clamp(backBuffer->Height(), caps.minImageExtent.height, caps.maxImageExtent.height);
    }
    // A swap chain cannot have an extent of zero. The frame counts as shown, so the caller does
    // not fall back to the hook.
    if (!extent.width || !extent.height) return true;  // minimised: nothing to show
    const bool srgb = IsSrgb(backBuffer->GetFormat());
    // The chain is compared with what the frame needs; with no chain yet the first test decides
    // and the other fields are not relevant.
    if (!c.swapchain || c.stale || c.vsync != vsync || c.srgb != srgb || c.extent.width != extent.width ||
        c.extent.height != extent.height) {
      if (!MakeWindowChain(core, c, caps, extent, srgb, vsync)) return false;
    }
    u32 index = 0;
    // Waits without a time limit for an image. The image may be handed over before it is free to
    // write; c.acquired is signalled when it is, and the batch waits for that.
    VkResult acquired = vkAcquireNextImageKHR(device_, c.swapchain, ~u64{0}, c.acquired, VK_NULL_HANDLE, &index);
    if (acquired == VK_ERROR_OUT_OF_DATE_KHR) {  // resized meanwhile: once more with a new chain
      if (vkGetPhysicalDeviceSurfaceCapabilitiesKHR(physical_, c.surface, &caps) != VK_SUCCESS) return false;
      if (caps.currentExtent.width != ~0u) extent = caps.currentExtent;
      if (!extent.width || !extent.height) return true;
      if (!MakeWindowChain(core, c, caps, extent, srgb, vsync)) return false;
      acquired = vkAcquireNextImageKHR(device_, c.swapchain, ~u64{0}, c.acquired, VK_NULL_HANDLE, &index);
    }
    if (acquired != VK_SUCCESS && acquired != VK_SUBOPTIMAL_KHR) {
      c.stale = true;
      return false;
    }
    // A suboptimal image can still be shown, so this frame goes on and the chain is made again at
    // the next one.
    c.stale = acquired == VK_SUBOPTIMAL_KHR;
    Work* open = Open(core);
    if (!open) {
      // Also reached after a successful acquire that is never presented, which would leave the
      // semaphore signalled.
      c.stale = true;  // the acquired image and semaphore go with the chain
      return false;
    }
    Work& w = *open;
    Mirror* m = Use(w, backBuffer);
    // A multisampled back buffer is shown resolved.
    VkImage source = m && m->samples != VK_SAMPLE_COUNT_1_BIT ? Resolved(w, *m, 0, backBuffer->Width(), backBuffer->Height())
                     : m ? m->image
                         : VK_NULL_HANDLE;
    const bool ok = source != VK_NULL_HANDLE;
    if (ok) {
      // The frame's batch goes with the blit, which waits for the image.
      w.wait = c.acquired;
      w.signal = c.done[index];
      // A resolved image comes back from Resolved already in the transfer-source layout; the
      // copy's own image has to be moved there.
      if (source == m->image) Transition(w, *m, 0, 1, 0, 1, VK_IMAGE_LAYOUT_TRANSFER_SRC_OPTIMAL);
      Outside(w);
      auto barrier = [&](VkImageLayout from, VkImageLayout to, VkAccessFlags src, VkAccessFlags dst,
                         VkPipelineStageFlags srcStage, VkPipelineStageFlags dstStage) {
        VkImageMemoryBarrier b{};
        b.sType = VK_STRUCTURE_TYPE_IMAGE_MEMORY_BARRIER;
        b.srcAccessMask = src;
        b.dstAccessMask = dst;
        b.oldLayout = from;
        b.newLayout = to;
        b.srcQueueFamilyIndex = b.dstQueueFamilyIndex = VK_QUEUE_FAMILY_IGNORED;
        b.image = c.images[index];
        b.subresourceRange = {VK_IMAGE_ASPECT_COLOR_BIT, 0, 1, 0, 1};
        vkCmdPipelineBarrier(w.cmd, srcStage, dstStage, 0, 0, nullptr, 0, nullptr, 1, &b);
      };
      // The old contents are dropped, since the blit covers the whole image. The source stage is
      // the transfer stage because Submit waits for c.acquired at that stage: the layout change
      // then cannot run before the image is free.
      barrier(VK_IMAGE_LAYOUT_UNDEFINED, VK_IMAGE_LAYOUT_TRANSFER_DST_OPTIMAL, 0, VK_ACCESS_TRANSFER_WRITE_BIT,
              VK_PIPELINE_STAGE_TRANSFER_BIT, VK_PIPELINE_STAGE_TRANSFER_BIT);
      VkImageBlit blit{};
      blit.srcSubresource = blit.dstSubresource = {VK_IMAGE_ASPECT_COLOR_BIT, 0, 0, 1};
      // The first offsets stay zero, so the rectangle runs from the corner to the given size.
      // Source and target sizes may differ, and the blit scales between them.
      blit.srcOffsets[1] = {static_cast<i32>(backBuffer->Width()), static_cast<i32>(backBuffer->Height()), 1};
      blit.dstOffsets[1] = {static_cast<i32>(c.extent.width), static_cast<i32>(c.extent.height), 1};
      VkFormatProperties fp;
      vkGetPhysicalDeviceFormatProperties(physical_, m->format, &fp);
      const bool same = backBuffer->Width() == c.extent.width && backBuffer->Height() == c.extent.height;
      // At equal sizes texels map one to one and need no filter. Linear filtering is used for
      // scaling only where the format supports it, as the blit would otherwise be invalid.
      const VkFilter filter = !same && (fp.optimalTilingFeatures & VK_FORMAT_FEATURE_SAMPLED_IMAGE_FILTER_LINEAR_BIT)
                                  ? VK_FILTER_LINEAR
                                  : VK_FILTER_NEAREST;
      vkCmdBlitImage(w.cmd, source, VK_IMAGE_LAYOUT_TRANSFER_SRC_OPTIMAL, c.images[index],
                     VK_IMAGE_LAYOUT_TRANSFER_DST_OPTIMAL, 1, &blit, filter);
      // No access follows on the device: the present waits for the semaphore that the batch
      // signals when it is done.
      barrier(VK_IMAGE_LAYOUT_TRANSFER_DST_OPTIMAL, VK_IMAGE_LAYOUT_PRESENT_SRC_KHR, VK_ACCESS_TRANSFER_WRITE_BIT, 0,
              VK_PIPELINE_STAGE_TRANSFER_BIT, VK_PIPELINE_STAGE_BOTTOM_OF_PIPE_BIT);
    }
    if (!ok || !Submit(&core)) {
      // Without a completed submission the state of the acquired image and its semaphores is not
      // known, so the chain is given up as a whole.
      c.stale = true;
      return false;
    }
    // The present waits for the semaphore of this image, signalled by the batch. Submit has
    // already waited for the batch on the CPU, but the semaphore still has to be consumed before
    // it can be signalled again.
    VkPresentInfoKHR pi{};
    pi.sType = VK_STRUCTURE_TYPE_PRESENT_INFO_KHR;
    pi.waitSemaphoreCount = 1;
    pi.pWaitSemaphores = &c.done[index];
    pi.swapchainCount = 1;
    pi.pSwapchains = &c.swapchain;
    pi.pImageIndices = &index;
    const VkResult presented = vkQueuePresentKHR(queue_, &pi);
    // Out of date or suboptimal (resized): the next frame makes the chain again.
    if (presented != VK_SUCCESS) c.stale = true;
    // Out of date counts as success: the frame was drawn and only its display was lost to a
    // resize, and the next call makes a new chain.
    return presented == VK_SUCCESS || presented == VK_SUBOPTIMAL_KHR || presented == VK_ERROR_OUT_OF_DATE_KHR;
  }

  void ForgetWindow(const void* owner) override {
    std::lock_guard work(workLock_);
    auto it = windows_.find(owner);
    if (it == windows_.end()) return;
    DestroyWindowChain(it->second, true);
    windows_.erase(it);
  }

  // The shape shared by the works: find the program and the pipeline, open the batch, bind,
  // record, and hand the outcome to Queued. False means the dispatch was not recorded.
  bool Dispatch(DeviceCore& core, const PipelineState& state, const UINT groups[3]) override {
    const Shader* shader = state.Of(Stage::Compute).shader.get();
    if (!shader) return Skip(core, "dispatch without a compute shader");
    // The queue and the command pool take one submitter at a time (devices may share the executor).
    std::lock_guard work(workLock_);
    // Program and pipeline come before Open, so a dispatch that cannot run leaves the batch as it
    // was.
    const ShaderEntry* cs = Translated(core, *shader);
    if (!cs) return false;
    const Pipeline* pipeline = ComputePipeline(*cs);
    if (!pipeline) return Skip(core, "dispatch: no compute pipeline on the Vulkan device");
    Work* open = Open(core);
    if (!open) return Skip(core, "dispatch failed on the Vulkan device");
    Work& w = *open;
    VkDescriptorSet sets[kDescriptorSets] = {};
    std::vector<Resource*>& written = w.written;
    // May record uploads, layout changes and fills, which must stand before the dispatch in the
    // command buffer. A failure part way leaves those in the batch, where they do no harm: they
    // match the state kept in the copies.
    bool ok = BindSets(w, core, state, {{Stage::Compute, cs}}, sets, written);
    if (ok) {
      Outside(w);
      // Set whether or not UAVs are bound. The next command that goes through Outside then begins
      // with a full barrier, so a later work sees this one's results.
      w.dirty = true;
      vkCmdBindPipeline(w.cmd, VK_PIPELINE_BIND_POINT_COMPUTE, pipeline->pipeline);
      // The set number is the stage's number, as MakeLayout laid the pipeline out; the sets of the
      // other stages are left unbound.
      vkCmdBindDescriptorSets(w.cmd, VK_PIPELINE_BIND_POINT_COMPUTE, pipeline->layout, static_cast<u32>(Stage::Compute),
                              1, &sets[static_cast<u32>(Stage::Compute)], 0, nullptr);
      vkCmdDispatch(w.cmd, groups[0], groups[1], groups[2]);
    }
    return Queued(w, core, ok);
  }

  // Refusals that depend only on the state come first and without the lock. Then the keys and
  // objects are looked up, and after Open come the uploads and barriers, and last the render pass.
  // Commands that cannot stand inside a pass must all be recorded before it begins.
  bool Draw(DeviceCore& core, const PipelineState& state, const DrawRecord& r) override {
    const bool autoDraw = r.kind == DrawKind::DrawAuto;
    if (autoDraw && !xfbDraw_) return Skip(core, "DrawAuto: the Vulkan device has no transform-feedback draws");
    const Shader* vsShader = state.Of(Stage::Vertex).shader.get();
    if (!vsShader) return Skip(core, "draw without a vertex shader");
    const auto* gsShader = static_cast<const GeometryShader*>(state.Of(Stage::Geometry).shader.get());
    const bool streamOut = gsShader && gsShader->HasStreamOutput();
    if (streamOut) {
      if (!xfb_) return Skip(core, "draw with stream output: the Vulkan device has no transform feedback");
      for (const GeometryShader::StreamOutEntry& e : gsShader->StreamOutEntries()) {
        if (e.stream != 0) return Skip(core, "stream output of streams other than 0: not run on the Vulkan device");
        // An entry without a semantic name is a gap in the output and writes nothing, so it needs
        // no target.
        if (!e.semanticName.empty() && !state.streamOut[e.outputSlot].buffer)
          return Skip(core, "stream output to an unbound target: not run on the Vulkan device");
      }
      if (gsShader->RasterizedStream() != 0 && gsShader->RasterizedStream() != SO_NO_RASTERIZED_STREAM)
        return Skip(core, "a rasterized stream other than 0: not run on the Vulkan device");
    }
    VkPrimitiveTopology topology;
    if (!vkmap::Topology(state.topology, &topology)) return Skip(core, "draw with a topology the Vulkan device does not draw");
    if (state.viewportCount == 0) return Skip(core, "draw without a viewport");
    // Tessellation: both stages and patches, or neither.
    const Shader* hsShader = state.Of(Stage::Hull).shader.get();
    const Shader* dsShader = state.Of(Stage::Domain).shader.get();
    const u32 controlPoints = vkmap::PatchControlPoints(state.topology);
    if ((hsShader != nullptr) != (dsShader != nullptr))
      return Skip(core, "draw with only one of the hull and domain shaders");
    // A patch topology needs both tessellation stages and they need patches. After these two
    // checks hsShader alone says whether the draw tessellates.
    if ((hsShader != nullptr) != (controlPoints != 0))
      return Skip(core, hsShader ? "draw with tessellation needs a patch-list topology" : "draw of patches without tessellation");
    if (hsShader) {
      if (!features_.tessellationShader) return Skip(core, "the Vulkan device has no tessellation shaders");
      const dxbc::ShaderInfo& hs = hsShader->Info();
      if (hs.tessDomain != dsShader->Info().tessDomain)
        return Skip(core, "draw with hull and domain shaders of different tessellator domains");
      if (controlPoints > properties_.limits.maxTessellationPatchSize)
        return Skip(core, "patches larger than the Vulkan device takes");
    }

    // Taken here because from now on shared caches and the batch are touched; the checks above
    // read only the state passed in.
    std::lock_guard work(workLock_);
    // Shaders of the stages that run; the domain shader's translation takes
    // the hull shader's tessellator output and partitioning.
    std::vector<std::pair<Stage, const ShaderEntry*>> stages;
    // The order is fixed, and `stages` keeps it. PipelineKey adds the programs in this order, so
    // the same programs give the same key each time.
    for (Stage s : {Stage::Vertex, Stage::Hull, Stage::Domain, Stage::Geometry, Stage::Pixel}) {
      const Shader* shader = state.Of(s).shader.get();
      if (!shader) continue;
      Tessellator tess;
      if (s == Stage::Domain) tess = {hsShader->Info().tessOutputPrimitive, hsShader->Info().tessPartitioning};
      // A geometry shader with stream output is translated together with its output declaration,
      // because the translation contains where each output goes. It thus has an entry apart from
      // the same program without one.
      const ShaderEntry* e = Translated(core, *shader, tess, s == Stage::Geometry && streamOut ? gsShader : nullptr);
      if (!e) return false;
      stages.push_back({s, e});
    }

    // Targets: colour slots, then depth.
    Targets t;
    // Slots are added in rising order. RenderPass and GraphicsPipeline rely on it: they take the
    // last slot plus one as the number of colour attachments.
    for (UINT slot = 0; slot < RENDER_TARGET_SLOTS; ++slot) {
      const RenderTargetView* v = state.renderTargets[slot].get();
      if (!v) continue;
      if (!AddTarget(core, t, v, slot)) return false;
    }
    const DepthStencilView* dsv = state.depthStencil.get();
    // The depth view goes in last with ~0 as its slot. The loops below recognise it by being last
    // while depthFormat is set.
    if (dsv && !AddTarget(core, t, dsv, ~0u)) return false;
    if (t.views.empty()) {  // no attachments (stream output, UAV writes): the viewport gives the area
      const Viewport& vp = state.viewports[0];
      // The area reaches the viewport's far edge, rounded up: a left edge of 0.5 and a width of
      // 639.2 end at 639.7 and give 640. It is at least 1 and at most what the device allows for a
      // framebuffer.
      t.width = static_cast<u32>(std::clamp(std::ceil(vp.TopLeftX + vp.Width), 1.0f,
                                            static_cast<f32>(properties_.limits.maxFramebufferWidth)));
      t.height = static_cast<u32>(std::clamp(std::ceil(vp.TopLeftY + vp.Height), 1.0f,
                                             static_cast<f32>(properties_.limits.maxFramebufferHeight)));
      t.layers = 1;
    }

    Key key;
    std::vector<u8> used(INPUT_SLOT_COUNT, 0);
    // Also marks the vertex-buffer slots that the layout reads, in `used`, and sets t.depthWrites,
    // which the end of this method needs.
    if (!PipelineKey(core, state, stages, t, topology, &key, &used)) return false;
    const Pipeline* pipeline = GraphicsPipeline(core, key.Text(), state, stages, t, topology);
    if (!pipeline) return false;

    Work* open = Open(core);
    if (!open) return Skip(core, "draw failed on the Vulkan device");
    Work& w = *open;
    VkDescriptorSet sets[kDescriptorSets] = {};
    std::vector<Resource*>& written = w.written;
    // The sets are written before the pass for a second reason: binding a view may change its
    // image's layout, and a barrier ends an open pass.
    bool ok = BindSets(w, core, state, stages, sets, written);
    // Vertex and index buffers.
    std::vector<VkBuffer> vbs;
    std::vector<VkDeviceSize> offsets;
    std::vector<u32> bindings;
    for (UINT slot = 0; ok && slot < INPUT_SLOT_COUNT; ++slot) {
      if (!used[slot]) continue;
      const VertexBufferBinding& vb = state.vertexBuffers[slot];
      // Only slots named by the input layout count. An unbound buffer in one of them drops the
      // draw.
      if (!vb.buffer) {
        ok = Skip(core, "draw reads an unbound vertex buffer");
        break;
      }
      Mirror* m = Use(w, vb.buffer.get());
      ok = m != nullptr;
      if (!ok) break;
      bindings.push_back(slot);
      vbs.push_back(m->buffer);
      offsets.push_back(vb.offset);
    }
    const bool indexed = r.kind == DrawKind::DrawIndexed || r.kind == DrawKind::DrawIndexedInstanced ||
                         r.kind == DrawKind::DrawIndexedInstancedIndirect;
    Mirror* ib = nullptr;
    if (ok && indexed) {
      if (!state.indexBuffer) ok = Skip(core, "indexed draw without an index buffer");
      else ok = (ib = Use(w, state.indexBuffer.get())) != nullptr;
    }
    // Stream-output targets: each starts where its counter says; a binding's
    // first draw sets the counter to the offset it was bound at (~0: append).
    struct XfbTarget {
      u32 slot;
      Mirror* mirror;
      XfbCounter* counter;
    };
    std::vector<XfbTarget> xfbTargets;
    for (UINT slot = 0; ok && streamOut && slot < SO_TARGET_SLOTS; ++slot) {
      const StreamOutBinding& so = state.streamOut[slot];
      if (!so.buffer) continue;
      // The buffer's copy takes the output itself and the counter says how far it is filled; both
      // are needed.
      Mirror* m = Use(w, so.buffer.get());
      XfbCounter* c = CounterOf(so.buffer.get());
      ok = m && c;
      if (!ok) {
        Skip(core, "stream-output target without a Vulkan copy");
        break;
      }
      if (c->serial != so.serial && so.offset != ~0u) {
        Outside(w);
        // The offset is kept inside the buffer and rounded down to a multiple of 4, the size of
        // the fill and the counter's unit. An offset of 22 in a buffer of 64 becomes 20; an offset
        // of 100 becomes 64, which leaves no room for output.
        vkCmdFillBuffer(w.cmd, c->buffer, 0, 4, std::min<u64>(so.offset, so.buffer->ByteWidth()) & ~u64{3});
        VkMemoryBarrier mb{};
        mb.sType = VK_STRUCTURE_TYPE_MEMORY_BARRIER;
        mb.srcAccessMask = VK_ACCESS_TRANSFER_WRITE_BIT;
        mb.dstAccessMask = VK_ACCESS_TRANSFORM_FEEDBACK_COUNTER_READ_BIT_EXT | VK_ACCESS_TRANSFORM_FEEDBACK_COUNTER_WRITE_BIT_EXT;
        // The fill must be finished before transform feedback reads the counter at the start of
        // the draw.
        vkCmdPipelineBarrier(w.cmd, VK_PIPELINE_STAGE_TRANSFER_BIT, VK_PIPELINE_STAGE_TRANSFORM_FEEDBACK_BIT_EXT, 0, 1, &mb, 0,
                             nullptr, 0, nullptr);
      }
      c->serial = so.serial;
      xfbTargets.push_back({slot, m, c});
    }
    XfbCounter* autoCounter = nullptr;
    if (ok && autoDraw) {
      const VertexBufferBinding& vb = state.vertexBuffers[0];
      // DrawAuto has no vertex count of its own. It comes from the counter of the buffer in slot
      // 0, so that buffer is looked up as a stream-output buffer too.
      ok = vb.buffer && (autoCounter = CounterOf(vb.buffer.get())) != nullptr;
      if (!ok) Skip(core, "DrawAuto without a vertex buffer in slot 0");
    }
    // Attachments: device copies current, in their layouts.
    for (size_t i = 0; ok && i < t.views.size(); ++i) {
      const View* v = t.views[i];
      Mirror* m = Use(w, v->GetResourcePtr());
      ok = m != nullptr;
      if (!ok) break;
      const bool depth = i == t.views.size() - 1 && t.depthFormat != VK_FORMAT_UNDEFINED;
      const ViewRange& range = v->Range();
      // A 3-D image keeps one layout per mip, whatever slices the view names, so it changes as
      // layer 0. An array changes just the slices of the view.
      Transition(w, *m, range.firstMip, 1, m->volume ? 0 : range.firstSlice, m->volume ? 1 : range.sliceCount,
                 depth ? VK_IMAGE_LAYOUT_DEPTH_STENCIL_ATTACHMENT_OPTIMAL : VK_IMAGE_LAYOUT_COLOR_ATTACHMENT_OPTIMAL);
    }
    // Comes after Use of the attachments: an image view can only be made of a copy that exists.
    VkFramebuffer framebuffer = ok ? FramebufferOf(pipeline->renderPass, t) : VK_NULL_HANDLE;
    ok = ok && framebuffer != VK_NULL_HANDLE;
    if (ok) {
      // Draws into the same attachments with nothing recorded between them
      // share one render pass (the framebuffer names views and extent).
      if (w.pass != pipeline->renderPass || w.framebuffer != framebuffer) {
        // Ends the pass of the previous draw, if one is open, and puts a barrier behind its writes
        // before the new pass loads its attachments.
        Outside(w);
        VkRenderPassBeginInfo rbi{};
        rbi.sType = VK_STRUCTURE_TYPE_RENDER_PASS_BEGIN_INFO;
        rbi.renderPass = pipeline->renderPass;
        rbi.framebuffer = framebuffer;
        rbi.renderArea = {{0, 0}, {t.width, t.height}};
        vkCmdBeginRenderPass(w.cmd, &rbi, VK_SUBPASS_CONTENTS_INLINE);
        w.pass = pipeline->renderPass;
        w.framebuffer = framebuffer;
      }
      vkCmdBindPipeline(w.cmd, VK_PIPELINE_BIND_POINT_GRAPHICS, pipeline->pipeline);
      // Sets are bound per stage because the numbers in use need not be neighbours: with vertex 0
      // and pixel 4, say, there is a gap between them.
      for (const auto& [s, e] : stages)
        vkCmdBindDescriptorSets(w.cmd, VK_PIPELINE_BIND_POINT_GRAPHICS, pipeline->layout, static_cast<u32>(s), 1,
                                &sets[static_cast<u32>(s)], 0, nullptr);
      for (size_t i = 0; i < vbs.size(); ++i) vkCmdBindVertexBuffers(w.cmd, bindings[i], 1, &vbs[i], &offsets[i]);
      if (ib)
        vkCmdBindIndexBuffer(w.cmd, ib->buffer, state.indexOffset,
                             state.indexFormat == Format::R16_UINT ? VK_INDEX_TYPE_UINT16 : VK_INDEX_TYPE_UINT32);
      // Direct3D's clip space is y-up: a viewport of negative height flips it.
      const Viewport& vp = state.viewports[0];
      // Y starts at the lower edge and the height is negative. A viewport at Y 10 with height 100
      // becomes Y 110 and height -100, so clip Y of +1 lands on 10 as in Direct3D.
      VkViewport viewport{vp.TopLeftX, vp.TopLeftY + vp.Height, vp.Width, -vp.Height, vp.MinDepth, vp.MaxDepth};
      vkCmdSetViewport(w.cmd, 0, 1, &viewport);
      // The scissor is dynamic state and must be set for each pipeline bound, so a draw without a
      // scissor test gets the whole area.
      VkRect2D scissor{{0, 0}, {t.width, t.height}};
      const RasterizerDesc rs = state.rasterizer ? state.rasterizer->Description() : RasterizerDesc{};
      if (rs.ScissorEnable) {
        // With the test on and no rectangle set, the empty one is used and nothing is drawn.
        const Rect& s = state.scissorCount ? state.scissors[0] : Rect{};
        i32 left = std::clamp<i32>(s.left, 0, static_cast<i32>(t.width));
        i32 top = std::clamp<i32>(s.top, 0, static_cast<i32>(t.height));
        // The right edge is clamped to start at `left`, so the width cannot go below zero before
        // it becomes unsigned: left 50 and right 20 give a width of 0. Vulkan also refuses
        // negative offsets, which the clamp to 0 keeps out.
        i32 right = std::clamp<i32>(s.right, left, static_cast<i32>(t.width));
        i32 bottom = std::clamp<i32>(s.bottom, top, static_cast<i32>(t.height));
        scissor = {{left, top}, {static_cast<u32>(right - left), static_cast<u32>(bottom - top)}};
      }
      vkCmdSetScissor(w.cmd, 0, 1, &scissor);
      vkCmdSetBlendConstants(w.cmd, state.blendFactor.data());
      vkCmdSetStencilReference(w.cmd, VK_STENCIL_FACE_FRONT_AND_BACK, state.stencilRef & 0xFF);
      std::vector<VkBuffer> counterBuffers;
      for (const XfbTarget& x : xfbTargets) {
        const VkDeviceSize offset = 0, size = VK_WHOLE_SIZE;
        bindXfb_(w.cmd, x.slot, 1, &x.mirror->buffer, &offset, &size);
        // The array is indexed by slot and grows as slots rise. Targets in slots 0 and 2 give
        // three entries with a null one at 1.
        counterBuffers.resize(x.slot + 1, VK_NULL_HANDLE);
        counterBuffers[x.slot] = x.counter->buffer;
      }
      // Slots without a target keep a null counter: the draw never writes them.
      std::vector<VkDeviceSize> counterOffsets(counterBuffers.size(), 0);
      if (!xfbTargets.empty())
        beginXfb_(w.cmd, 0, static_cast<u32>(counterBuffers.size()), counterBuffers.data(), counterOffsets.data());
      // The device works out the vertex count as (counter - offset) / stride: 480 bytes written
      // from offset 0 at a stride of 32 draw 15 vertices.
      if (autoDraw)
        drawXfb_(w.cmd, 1, 0, autoCounter->buffer, 0, state.vertexBuffers[0].offset, state.vertexBuffers[0].stride);
      else if (indexed)
        vkCmdDrawIndexed(w.cmd, r.indexCount, r.instanceCount, r.startIndex, r.baseVertex, r.startInstance);
      else
        vkCmdDraw(w.cmd, r.vertexCount, r.instanceCount, r.startVertex, r.startInstance);
      if (!xfbTargets.empty())
        endXfb_(w.cmd, 0, static_cast<u32>(counterBuffers.size()), counterBuffers.data(), counterOffsets.data());
      // Writes through UAVs and stream output are seen by the next work: it
      // begins after a barrier, outside this pass.
      if (!written.empty() || !xfbTargets.empty()) EndPass(w);
      // Follows the test above on purpose: up to there `written` holds only what BindSets put in,
      // the UAV resources. Were the targets added earlier, each draw with an attachment would end
      // its pass and none could be shared.
      for (const XfbTarget& x : xfbTargets) written.push_back(state.streamOut[x.slot].buffer.get());
      // What the draw wrote stays on the device until the bytes are next used.
      for (size_t i = 0; i < t.views.size(); ++i) {
        const bool depth = i == t.views.size() - 1 && t.depthFormat != VK_FORMAT_UNDEFINED;
        // A depth buffer that was only tested against is not marked, so its bytes stay valid and
        // need no read-back. Colour targets are marked without looking at the write masks.
        if (!depth || t.depthWrites) written.push_back(t.views[i]->GetResourcePtr());
      }
    }
    return Queued(w, core, ok);
  }

 private:
  struct ShaderEntry {
    std::string key;  // ShaderKey of the program
    // False entries stay in the cache too, so a program that failed is not translated again at
    // each draw.
    bool ok = false;
    VkShaderModule module = VK_NULL_HANDLE;
    VkDescriptorSetLayout setLayout = VK_NULL_HANDLE;
    std::vector<ShaderDescriptor> descriptors;
    std::string failure;     // why the program does not translate
    std::vector<u64> told;   // devices (by serial) the failure was reported to
  };

  struct Pipeline {
    VkPipelineLayout layout = VK_NULL_HANDLE;
    VkPipeline pipeline = VK_NULL_HANDLE;
    // Shared by the pipelines whose targets have the same formats and samples. Draw compares it
    // with the open pass to decide whether the pass can go on.
    VkRenderPass renderPass = VK_NULL_HANDLE;  // owned by the render-pass cache
    bool ok = false;
  };

  // Names a mapped buffer of any use. Besides staging it describes the spare and retired buffers
  // of a resource's copy, which move between those lists by value.
  struct Staging {
    VkBuffer buffer = VK_NULL_HANDLE;
    VkDeviceMemory memory = VK_NULL_HANDLE;
    u8* mapped = nullptr;
  };

  // The device copy of a resource.
  struct Mirror {
    VkBuffer buffer = VK_NULL_HANDLE;  // buffers: host-visible, mapped
    VkImage image = VK_NULL_HANDLE;
    VkDeviceMemory memory = VK_NULL_HANDLE;
    u8* mapped = nullptr;
    VkFormat format = VK_FORMAT_UNDEFINED;
    VkImageAspectFlags aspects = 0;
    u32 mips = 1, layers = 1;
    VkSampleCountFlagBits samples = VK_SAMPLE_COUNT_1_BIT;
    bool volume = false;                 // 3-D: a view's W slices are one subresource per mip
    // The layouts as they will be once the commands recorded so far have run, not as the device
    // has them now. Transition updates them while recording and Submit restores them if the batch
    // fails.
    std::vector<VkImageLayout> layouts;  // per subresource (mip + layer * mips)
    // Use uploads the bytes when this differs from the resource's version. Submit sets it to ~0
    // after a failed batch to force that.
    u64 version = 0;                     // of the bytes last uploaded
    // Equal to batchSerial_ when the open batch uses the copy. Use then moves a buffer instead of
    // overwriting it, and Forget submits before it destroys.
    u64 batch = 0;                       // serial of the last batch that used it
    // Buffers: written again while a queued work reads them, the copy moves
    // to a fresh buffer (a spare one when it has some) and the old one is
    // kept until the batch completed.
    VkBufferUsageFlags usage = 0;
    // Kept with `usage` so that Rename can make another buffer that serves wherever this one did.
    u64 size = 0;
    std::vector<Staging> spares;
  };

  // The open batch: works recorded into one command buffer that is
  // submitted and waited for at a flush point; what its works made for
  // themselves lives until then.
  struct Work {
    // Submit replaces the whole struct and carries over just the command buffer and the fence. A
    // new member thus starts each batch at its initial value and needs no reset of its own.
    VkCommandBuffer cmd = VK_NULL_HANDLE;
    VkFence fence = VK_NULL_HANDLE;
    bool open = false;
    u32 works = 0;
    // Presentation: waited for before the transfer stage, signalled when done.
    VkSemaphore wait = VK_NULL_HANDLE;
    VkSemaphore signal = VK_NULL_HANDLE;
    std::vector<VkDescriptorPool> pools;  // of works with more descriptors than a shared pool holds
    // Sets written by the batch's works, by layout and what they name: a work
    // binding the same views, buffers and samplers reuses one. The handles
    // live as long as the batch (moved buffers and their views retire with
    // it; a dying resource or view clears this).
    std::unordered_map<std::string, VkDescriptorSet> sets;
    std::vector<Staging> staging;
    // Open compares this with kBatchBytes, which bounds the memory that a long batch keeps alive.
    u64 stagingBytes = 0;
    std::vector<std::pair<VkImage, VkDeviceMemory>> images;  // resolves of multisampled copies read back
    // They hold pointers into mapped staging memory or copies, so Submit runs them before it frees
    // either.
    std::vector<std::function<void()>> afterwards;  // read-backs, once the batch completed
    std::vector<Resource*> written;                 // of the work being recorded: "device newer" once queued
    // Holds a resource only if this batch gave it the mark. If the batch fails, exactly these lose
    // the mark again.
    std::vector<Resource*> newer;                   // made "device newer" by the batch
    std::vector<std::pair<const Resource*, Staging>> retired;  // buffer copies moved from
    u64 retiredBytes = 0;
    std::vector<VkBufferView> oldViews;  // texel views of those
    // What the batch changed of the copies' state, restored when it never runs.
    std::vector<std::pair<Mirror*, u64>> versions;
    // At most one entry per copy, with all its layouts as they were before the batch first changed
    // one.
    std::vector<std::pair<Mirror*, std::vector<VkImageLayout>>> layouts;
    // The render pass left open for the next draw into the same attachments.
    VkRenderPass pass = VK_NULL_HANDLE;
    VkFramebuffer framebuffer = VK_NULL_HANDLE;
    // Outside turns this into a barrier and clears it. Code that records a write outside a pass
    // sets it afterwards; EndPass sets it for attachments.
    bool dirty = false;  // memory written since the last full barrier
  };

  struct Framebuffer {
    VkFramebuffer framebuffer = VK_NULL_HANDLE;
    // Lets ForgetView find the framebuffers a view is part of, which the byte string of the key
    // does not tell.
    std::vector<const View*> views;
  };

  // A window's surface and swap chain.
  struct WindowChain {
    VkSurfaceKHR surface = VK_NULL_HANDLE;
    VkSwapchainKHR swapchain = VK_NULL_HANDLE;
    VkExtent2D extent{};
    bool srgb = false;    // the images' format is sRGB, as the back buffer's
    bool vsync = true;
    bool stale = false;   // made again before the next present
    bool failed = false;  // no surface, or the device cannot present to it
    std::vector<VkImage> images;
    // One is enough for the chain: the batch that waits for it has completed before the next
    // acquire, as Submit waits. These cannot be shared like that in `done`, since a present may
    // still hold its semaphore after the call returned.
    VkSemaphore acquired = VK_NULL_HANDLE;
    std::vector<VkSemaphore> done;  // per image: its blit finished
  };

  // Attachments of a draw: colour views, then the depth view.
  struct Targets {
    std::vector<const View*> views;
    // Runs parallel to `formats`. `views` has the same colour entries in the same order, plus the
    // depth view when there is one.
    std::vector<u32> slots;  // colour slot of each colour view
    std::vector<VkFormat> formats;
    VkFormat depthFormat = VK_FORMAT_UNDEFINED;
    bool depthWrites = false;
    // All ones so that the first attachment's size wins the minimum in AddTarget. Draw sets them
    // from the viewport when there are no attachments.
    u32 width = ~0u, height = ~0u, layers = ~0u;
    u32 samples = 0;  // of every attachment (0: none yet)
  };

  static bool Fail(std::string* why, const std::string& reason) {
    if (why) *why = reason;
    return false;
  }

  // Returns false so that a refusal can be written as one return statement; the text reaches the
  // device's messages.
  static bool Skip(DeviceCore& core, const std::string& what) {
    core.Message(what);
    return false;
  }

  static VkBool32 VKAPI_PTR OnMessage(VkDebugUtilsMessageSeverityFlagBitsEXT, VkDebugUtilsMessageTypeFlagsEXT,
                                      const VkDebugUtilsMessengerCallbackDataEXT* data, void* user) {
    auto* self = static_cast<Executor*>(user);
    std::lock_guard hold(self->messageLock_);
    // Runs on whichever thread made the Vulkan call. It only stores the text, and the false
    // returned below tells the layer not to abort that call.
    self->messages_.push_back(data && data->pMessage ? data->pMessage : "validation message");
    return VK_FALSE;
  }

  // A clear of the view's subresources on the device copy when it `fits`;
  // the resource is then device newer. A target without a copy yet (a
  // clear at the start of its first frame) gets one here: when the clear
  // writes all of it (`whole` aspects, every level and slice), the bytes are
  // not uploaded first.
  template <class Fits, class Whole, class Record>
  bool ClearOnDevice(DeviceCore& core, const View& view, Fits fits, Whole whole, Record record) {
    Resource* r = view.GetResourcePtr();
    std::lock_guard work(workLock_);
    auto [it, fresh] = mirrors_.try_emplace(r);
    // The order of the tests matters: MakeImageMirror fills in the format and aspects that `fits`
    // reads. A copy made just for this clear is removed again when the clear cannot use it.
    if (fresh && (r->GetType() == ResourceDimension::Buffer || !MakeImageMirror(r, it->second) || !fits(it->second))) {
      DestroyMirror(it->second);
      mirrors_.erase(it);
      return false;
    }
    // An older entry may be a buffer's copy, which has no image.
    if (!it->second.image || !fits(it->second)) return false;
    const ViewRange& range = view.Range();
    // A 3-D image clears whole levels: a view of some W slices clears on the bytes.
    u32 firstLayer = range.firstSlice, layers = range.sliceCount;
    if (it->second.volume) {
      // Image layers of a 3-D copy are not its slices, so a range cannot name some of them. The
      // view must cover the full depth of that mip: for a depth of 8, slices 0 to 7.
      if (range.firstSlice != 0 || range.sliceCount != ResourceAccess::Sub(r, range.firstMip).depth) return false;
      firstLayer = 0, layers = 1;
    }
    Work* open = Open(core);
    if (!open) return false;
    Work& w = *open;
    // The version is set to the current one before Use, which then finds the copy up to date and
    // uploads nothing. This holds only if no old byte survives the clear: one mip, all layers, all
    // aspects, and a copy that never held anything else.
    if (fresh && it->second.mips == 1 && firstLayer == 0 && layers == it->second.layers && whole(it->second)) {
      w.versions.push_back({&it->second, it->second.version});  // a failed batch uploads the bytes after all
      it->second.version = ResourceAccess::Version(r);
    }
    Mirror* m = Use(w, r);
    if (m) {
      // The layout change covers the same mip and layers as the clear; the other subresources keep
      // theirs.
      Transition(w, *m, range.firstMip, 1, firstLayer, layers, VK_IMAGE_LAYOUT_TRANSFER_DST_OPTIMAL);
      Outside(w);
      record(w, *m, VkImageSubresourceRange{0, range.firstMip, 1, firstLayer, layers});
      w.dirty = true;
      w.written.push_back(r);
    }
    return Queued(w, core, m != nullptr);
  }

  // ---- window presentation -------------------------------------------------

  // The chain's swap chain and semaphores go (the surface too when asked),
  // once the queue finished with them.
  void DestroyWindowChain(WindowChain& c, bool surface) {
    // The fence of a batch says nothing about a present, which may still use an image or a
    // semaphore. Waiting for the queue covers it.
    if (c.swapchain || !c.done.empty()) vkQueueWaitIdle(queue_);
    for (VkSemaphore s : c.done) vkDestroySemaphore(device_, s, nullptr);
    c.done.clear();
    if (c.acquired) vkDestroySemaphore(device_, c.acquired, nullptr);
    c.acquired = VK_NULL_HANDLE;
    if (c.swapchain) vkDestroySwapchainKHR(device_, c.swapchain, nullptr);
    c.swapchain = VK_NULL_HANDLE;
    // The images belong to the swap chain and went with it, so only the handles are dropped.
    c.images.clear();
    // The surface must outlive the swap chain made on it. When the chain is made anew the surface
    // is kept.
    if (surface && c.surface) vkDestroySurfaceKHR(instance_, c.surface, nullptr);
    if (surface) c.surface = VK_NULL_HANDLE;
  }

  // (Re)makes the window's swap chain at `extent`: images the back buffer is
  // blitted into, sRGB when it is (so the blit keeps its bytes).
  bool MakeWindowChain(DeviceCore& core, WindowChain& c, const VkSurfaceCapabilitiesKHR& caps, VkExtent2D extent,
                       bool srgb, bool vsync) {
    // The old chain goes first because a surface takes one live swap chain at a time. If a later
    // step fails the window has no chain, and the next present tries again unless `failed` was
    // set.
    DestroyWindowChain(c, false);
    c.stale = false;
    u32 n = 0;
    vkGetPhysicalDeviceSurfaceFormatsKHR(physical_, c.surface, &n, nullptr);
    std::vector<VkSurfaceFormatKHR> formats(n);
    vkGetPhysicalDeviceSurfaceFormatsKHR(physical_, c.surface, &n, formats.data());
    const VkFormat wanted[] = {srgb ? VK_FORMAT_B8G8R8A8_SRGB : VK_FORMAT_B8G8R8A8_UNORM,
                               srgb ? VK_FORMAT_R8G8B8A8_SRGB : VK_FORMAT_R8G8B8A8_UNORM};
    const VkSurfaceFormatKHR* format = nullptr;
    // The first match in order of preference wins: BGRA, then RGBA, both with the asked sRGB-ness.
    // Failing those, the surface's first format is taken, and the blit converts.
    for (VkFormat f : wanted)
      for (const VkSurfaceFormatKHR& sf : formats)
        if (!format && sf.format == f) format = &sf;
    if (!format && !formats.empty()) format = &formats[0];
    VkFormatProperties fp{};
    if (format) vkGetPhysicalDeviceFormatProperties(physical_, format->format, &fp);
    // Images are filled by a blit, so the surface must allow transfer writes and the format must
    // be a blit target. Neither changes with a retry, hence `failed`, which stops further attempts
    // for this window.
    if (!format || !(caps.supportedUsageFlags & VK_IMAGE_USAGE_TRANSFER_DST_BIT) ||
        !(fp.optimalTilingFeatures & VK_FORMAT_FEATURE_BLIT_DST_BIT)) {
      c.failed = true;
      return Skip(core, "the window's surface takes no blits: frames go to the present hook");
    }
    u32 modes = 0;
    vkGetPhysicalDeviceSurfacePresentModesKHR(physical_, c.surface, &modes, nullptr);
    std::vector<VkPresentModeKHR> offered(modes);
    vkGetPhysicalDeviceSurfacePresentModesKHR(physical_, c.surface, &modes, offered.data());
    // Each mode found replaces the one before, so with vsync off immediate beats mailbox, and
    // first-in-first-out remains when neither is offered.
    VkPresentModeKHR mode = VK_PRESENT_MODE_FIFO_KHR;  // always offered
    if (!vsync)
      for (VkPresentModeKHR m : {VK_PRESENT_MODE_MAILBOX_KHR, VK_PRESENT_MODE_IMMEDIATE_KHR})
        if (std::find(offered.begin(), offered.end(), m) != offered.end()) mode = m;
    VkCompositeAlphaFlagBitsKHR alpha = VK_COMPOSITE_ALPHA_OPAQUE_BIT_KHR;
    // The later entry wins again: opaque where supported, else what the window inherits.
    for (VkCompositeAlphaFlagBitsKHR a : {VK_COMPOSITE_ALPHA_INHERIT_BIT_KHR, VK_COMPOSITE_ALPHA_OPAQUE_BIT_KHR})
      if (caps.supportedCompositeAlpha & a) alpha = a;
    VkSwapchainCreateInfoKHR sci{};
    sci.sType = VK_STRUCTURE_TYPE_SWAPCHAIN_CREATE_INFO_KHR;
    sci.surface = c.surface;
    // Two images at least, so that one can be drawn while another is shown. A maxImageCount of 0
    // means that there is no upper limit.
    sci.minImageCount = std::max(caps.minImageCount, 2u);
    if (caps.maxImageCount) sci.minImageCount = std::min(sci.minImageCount, caps.maxImageCount);
    sci.imageFormat = format->format;
    sci.imageColorSpace = format->colorSpace;
    sci.imageExtent = extent;
    sci.imageArrayLayers = 1;
    sci.imageUsage = VK_IMAGE_USAGE_TRANSFER_DST_BIT;
    sci.imageSharingMode = VK_SHARING_MODE_EXCLUSIVE;
    sci.preTransform = caps.currentTransform;
    sci.compositeAlpha = alpha;
    sci.presentMode = mode;
    sci.clipped = VK_TRUE;
    if (vkCreateSwapchainKHR(device_, &sci, nullptr, &c.swapchain) != VK_SUCCESS) {
      c.swapchain = VK_NULL_HANDLE;
      return Skip(core, "no swap chain for the window on the Vulkan device");
    }
    // The driver may make more images than asked for, so the count is read back and sizes `images`
    // and `done`.
    vkGetSwapchainImagesKHR(device_, c.swapchain, &n, nullptr);
    c.images.resize(n);
    vkGetSwapchainImagesKHR(device_, c.swapchain, &n, c.images.data());
    VkSemaphoreCreateInfo semaphore{};
    semaphore.sType = VK_STRUCTURE_TYPE_SEMAPHORE_CREATE_INFO;
    // Null first: if a semaphore cannot be made, those after it are not tried, and
    // DestroyWindowChain meets nulls instead of stray handles.
    c.done.assign(n, VK_NULL_HANDLE);
    bool ok = vkCreateSemaphore(device_, &semaphore, nullptr, &c.acquired) == VK_SUCCESS;
    for (VkSemaphore& s : c.done) ok = ok && vkCreateSemaphore(device_, &semaphore, nullptr, &s) == VK_SUCCESS;
    if (!ok) {
      DestroyWindowChain(c, false);
      return Skip(core, "no semaphores for the window's swap chain");
    }
    // Recorded once the chain is complete; PresentToWindow compares them with the next frame's
    // needs.
    c.extent = extent;
    c.srgb = srgb;
    c.vsync = vsync;
    return true;
  }

  // ---- memory --------------------------------------------------------------

  bool Allocate(const VkMemoryRequirements& req, VkMemoryPropertyFlags want, VkDeviceMemory* memory) {
    // Bit i of memoryTypeBits says whether type i will do: 0b0110 allows types 1 and 2. The first
    // allowed type with the wanted properties decides the outcome. With `want` at 0 any allowed
    // type will do, which the image functions use as their second attempt.
    for (u32 i = 0; i < memory_.memoryTypeCount; ++i) {
      if (!(req.memoryTypeBits & (1u << i)) || (memory_.memoryTypes[i].propertyFlags & want) != want) continue;
      VkMemoryAllocateInfo mai{};
      mai.sType = VK_STRUCTURE_TYPE_MEMORY_ALLOCATE_INFO;
      mai.allocationSize = req.size;
      mai.memoryTypeIndex = i;
      return vkAllocateMemory(device_, &mai, nullptr, memory) == VK_SUCCESS;
    }
    return false;
  }

  // A host-visible, coherent, mapped buffer.
  bool MakeBuffer(u64 size, VkBufferUsageFlags usage, VkBuffer* buffer, VkDeviceMemory* memory, u8** mapped) {
    VkBufferCreateInfo bci{};
    bci.sType = VK_STRUCTURE_TYPE_BUFFER_CREATE_INFO;
    // Vulkan refuses buffers of size 0, so an empty resource still gets 16 bytes.
    bci.size = std::max<u64>(size, 16);
    bci.usage = usage;
    if (vkCreateBuffer(device_, &bci, nullptr, buffer) != VK_SUCCESS) {
      *buffer = VK_NULL_HANDLE;
      return false;
    }
    VkMemoryRequirements req;
    vkGetBufferMemoryRequirements(device_, *buffer, &req);
    void* p = nullptr;
    // On a failure from here on, what was made stays in `*buffer` and `*memory` for the caller's
    // destroy function. Coherent memory needs no flush after a memcpy, and nothing in this class
    // makes one.
    if (!Allocate(req, VK_MEMORY_PROPERTY_HOST_VISIBLE_BIT | VK_MEMORY_PROPERTY_HOST_COHERENT_BIT, memory)) return false;
    if (vkBindBufferMemory(device_, *buffer, *memory, 0) != VK_SUCCESS ||
        vkMapMemory(device_, *memory, 0, VK_WHOLE_SIZE, 0, &p) != VK_SUCCESS)
      return false;
    *mapped = static_cast<u8*>(p);
    return true;
  }

  // The returned pointer goes into a vector and holds until the next call. Callers therefore take
  // the mapped address out of it before they store anything for later.
  Staging* MakeStaging(Work& w, u64 size) {
    w.stagingBytes += size;
    Staging s;
    bool ok = MakeBuffer(size, VK_BUFFER_USAGE_TRANSFER_SRC_BIT | VK_BUFFER_USAGE_TRANSFER_DST_BIT, &s.buffer, &s.memory,
                         &s.mapped);
    // A failed one is kept too, so that its half-made handles are freed with the batch.
    w.staging.push_back(s);
    return ok ? &w.staging.back() : nullptr;
  }

  void DestroyCounter(XfbCounter& c) {
    if (c.buffer) vkDestroyBuffer(device_, c.buffer, nullptr);
    if (c.memory) vkFreeMemory(device_, c.memory, nullptr);
  }
  // The filled-size counter of a stream-output buffer (zero when new).
  XfbCounter* CounterOf(const Resource* r) {
    auto [it, fresh] = counters_.try_emplace(r);
    XfbCounter& c = it->second;
    if (fresh) {
      u8* mapped = nullptr;
      // The indirect use is for DrawAuto, the transfer use for setting the start offset in Draw.
      if (!MakeBuffer(4,
                      VK_BUFFER_USAGE_TRANSFORM_FEEDBACK_COUNTER_BUFFER_BIT_EXT | VK_BUFFER_USAGE_INDIRECT_BUFFER_BIT |
                          VK_BUFFER_USAGE_TRANSFER_DST_BIT,
                      &c.buffer, &c.memory, &mapped)) {
        DestroyCounter(c);
        counters_.erase(it);
        return nullptr;
      }
      std::memset(mapped, 0, 4);
    }
    // Marks the counter as used by the open batch, so that Forget submits before destroying it.
    c.batch = batchSerial_;
    return &c;
  }

  // Also takes a half-made copy, in which some handles are null. The buffer or image goes before
  // the memory bound to it; freeing mapped memory unmaps it.
  void DestroyMirror(Mirror& m) {
    for (const Staging& s : m.spares) DestroyStaging(s);
    m.spares.clear();
    if (m.buffer) vkDestroyBuffer(device_, m.buffer, nullptr);
    if (m.image) vkDestroyImage(device_, m.image, nullptr);
    if (m.memory) vkFreeMemory(device_, m.memory, nullptr);
  }

  // ---- device copies of resources ------------------------------------------------

  // The resource's device copy, made or brought up to date with its bytes.
  Mirror* Use(Work& w, Resource* r) {
    // The step every work takes for each resource it touches. References to map entries stay valid
    // when others are added, so a caller may hold several copies at once. Null means that no copy
    // can be made or filled, and the work is dropped.
    auto [it, fresh] = mirrors_.try_emplace(r);
    Mirror& m = it->second;
    if (fresh && !(r->GetType() == ResourceDimension::Buffer ? MakeBufferMirror(r, m) : MakeImageMirror(r, m))) {
      DestroyMirror(m);
      mirrors_.erase(it);
      return nullptr;
    }
    // Read before the mark below overwrites it: it tells whether an earlier work, or an earlier
    // binding of this one, already uses the copy.
    const bool queued = m.batch == batchSerial_;
    m.batch = batchSerial_;
    const u64 version = ResourceAccess::Version(r);
    if (m.version == version) return &m;
    // Uploading over contents that are newer on the device would lose them.
    assert(!ResourceAccess::DeviceNewer(r));  // the bytes changed after the resource was settled
    // A buffer is written by the CPU at once, while the queued commands read it later, at the
    // submit; they would see the new bytes. Moving to another buffer keeps the old ones for them.
    // Images need no move, as their upload is a recorded copy that runs in its turn.
    if (m.buffer && queued && !Rename(w, r, m)) return nullptr;
    ++uploads_;
    w.versions.push_back({&m, m.version});
    m.version = version;
    if (m.buffer) {
      const std::vector<u8>& bytes = ResourceAccess::Sub(r, 0).bytes;
      // The whole buffer is written, so it does not matter that a fresh or spare buffer holds none
      // of the earlier contents.
      std::memcpy(m.mapped, bytes.data(), bytes.size());
      return &m;
    }
    return Upload(w, r, m) ? &m : nullptr;
  }

  // Moves a buffer's copy to a fresh buffer: queued work keeps reading the
  // old one, which becomes a spare once the batch completed.
  bool Rename(Work& w, const Resource* r, Mirror& m) {
    Staging fresh;
    if (!m.spares.empty()) {
      fresh = m.spares.back();
      m.spares.pop_back();
    } else if (!MakeBuffer(m.size, m.usage, &fresh.buffer, &fresh.memory, &fresh.mapped)) {
      DestroyStaging(fresh);
      return false;
    }
    // The old buffer still belongs to the batch. Submit turns it into a spare or destroys it.
    w.retired.push_back({r, {m.buffer, m.memory, m.mapped}});
    w.retiredBytes += m.size;
    // Handles stored elsewhere now name the old buffer: BufferViewOf notices by comparing, and
    // descriptor keys contain the buffer handle, so a set with the old one is not reused.
    m.buffer = fresh.buffer;
    m.memory = fresh.memory;
    m.mapped = fresh.mapped;
    return true;
  }

  void DestroyStaging(const Staging& s) {
    if (s.buffer) vkDestroyBuffer(device_, s.buffer, nullptr);
    if (s.memory) vkFreeMemory(device_, s.memory, nullptr);
  }

  // Whether the open batch holds work that uses the resource's copy.
  bool QueuedUse(const Resource* r) const {
    // Marks of earlier batches do not match, since Submit counts the serial up. Counters are asked
    // apart because a stream-output buffer has one besides its copy.
    if (!batch_.open) return false;
    auto m = mirrors_.find(r);
    auto c = counters_.find(r);
    return (m != mirrors_.end() && m->second.batch == batchSerial_) || (c != counters_.end() && c->second.batch == batchSerial_);
  }

  bool MakeBufferMirror(const Resource* r, Mirror& m) {
    const UINT bind = r->GetBindFlags();
    // The resource's bind flags decide the uses, since a Vulkan buffer must name them when it is
    // made. The transfer uses are given to all.
    VkBufferUsageFlags usage = VK_BUFFER_USAGE_TRANSFER_SRC_BIT | VK_BUFFER_USAGE_TRANSFER_DST_BIT;
    if (bind & BIND_VERTEX_BUFFER) usage |= VK_BUFFER_USAGE_VERTEX_BUFFER_BIT;
    if (bind & BIND_INDEX_BUFFER) usage |= VK_BUFFER_USAGE_INDEX_BUFFER_BIT;
    if (bind & BIND_CONSTANT_BUFFER) usage |= VK_BUFFER_USAGE_UNIFORM_BUFFER_BIT;
    if (bind & BIND_SHADER_RESOURCE) usage |= VK_BUFFER_USAGE_UNIFORM_TEXEL_BUFFER_BIT;
    if (bind & BIND_UNORDERED_ACCESS) usage |= VK_BUFFER_USAGE_STORAGE_TEXEL_BUFFER_BIT;
    // The transform-feedback use is valid only with the extension enabled. Without it Draw refuses
    // stream output anyway.
    if ((bind & BIND_STREAM_OUTPUT) && xfb_) usage |= VK_BUFFER_USAGE_TRANSFORM_FEEDBACK_BUFFER_BIT_EXT;
    m.usage = usage;
    m.size = ResourceAccess::Sub(r, 0).bytes.size();
    return MakeBuffer(m.size, usage, &m.buffer, &m.memory, &m.mapped);
  }

  bool MakeImageMirror(const Resource* r, Mirror& m) {
    const UINT bind = r->GetBindFlags();
    m.format = vkmap::ImageFormat(r->GetFormat(), bind);
    // A format without a Vulkan counterpart gives no copy, and the work that wanted it is dropped
    // with a message.
    if (m.format == VK_FORMAT_UNDEFINED) return false;
    m.aspects = vkmap::Aspects(m.format);
    const bool depth = m.aspects != VK_IMAGE_ASPECT_COLOR_BIT;
    const bool volume = r->GetType() == ResourceDimension::Texture3D;
    if (r->GetSampleCount() > 1 && volume) return false;
    m.samples = static_cast<VkSampleCountFlagBits>(r->GetSampleCount());
    m.mips = r->GetMipLevels();
    m.volume = volume;
    // A 3-D texture has one layer, and its slices are depth; so `layouts` has one entry per mip
    // for it.
    m.layers = volume ? 1 : r->GetArraySize();
    m.layouts.assign(size_t{m.mips} * m.layers, VK_IMAGE_LAYOUT_UNDEFINED);
    VkImageCreateInfo ici{};
    ici.sType = VK_STRUCTURE_TYPE_IMAGE_CREATE_INFO;
    ici.flags = depth ? 0 : VK_IMAGE_CREATE_MUTABLE_FORMAT_BIT;  // views in other formats of the group
    if (ResourceAccess::Misc(r) & RESOURCE_MISC_TEXTURECUBE) ici.flags |= VK_IMAGE_CREATE_CUBE_COMPATIBLE_BIT;
    // Render targets of 3-D textures are 2-D views of W slices.
    if (volume && (bind & BIND_RENDER_TARGET)) ici.flags |= VK_IMAGE_CREATE_2D_ARRAY_COMPATIBLE_BIT;
    ici.imageType = volume ? VK_IMAGE_TYPE_3D : VK_IMAGE_TYPE_2D;
    ici.format = m.format;
    ici.extent = {r->Width(), r->Height(), volume ? r->Depth() : 1};
    ici.mipLevels = m.mips;
    ici.arrayLayers = m.layers;
    ici.samples = m.samples;
    ici.tiling = VK_IMAGE_TILING_OPTIMAL;
    ici.usage = VK_IMAGE_USAGE_TRANSFER_SRC_BIT | VK_IMAGE_USAGE_TRANSFER_DST_BIT;
    if (bind & BIND_SHADER_RESOURCE) ici.usage |= VK_IMAGE_USAGE_SAMPLED_BIT;
    if (bind & BIND_RENDER_TARGET) ici.usage |= VK_IMAGE_USAGE_COLOR_ATTACHMENT_BIT;
    if (bind & BIND_DEPTH_STENCIL) ici.usage |= VK_IMAGE_USAGE_DEPTH_STENCIL_ATTACHMENT_BIT;
    if (bind & BIND_UNORDERED_ACCESS) ici.usage |= VK_IMAGE_USAGE_STORAGE_BIT;
    VkImageFormatProperties props;
    // Asks before creating, because an image the device does not support would be invalid use
    // rather than a plain failure. The sample count is checked against the mask that comes back.
    if (vkGetPhysicalDeviceImageFormatProperties(physical_, ici.format, ici.imageType, ici.tiling, ici.usage, ici.flags,
                                                 &props) != VK_SUCCESS ||
        !(props.sampleCounts & ici.samples))
      return false;
    if (vkCreateImage(device_, &ici, nullptr, &m.image) != VK_SUCCESS) {
      m.image = VK_NULL_HANDLE;
      return false;
    }
    VkMemoryRequirements req;
    vkGetImageMemoryRequirements(device_, m.image, &req);
    // Device-local memory first, then any type the image allows, for devices where the first is
    // full or not offered.
    return (Allocate(req, VK_MEMORY_PROPERTY_DEVICE_LOCAL_BIT, &m.memory) || Allocate(req, 0, &m.memory)) &&
           vkBindImageMemory(device_, m.image, m.memory, 0) == VK_SUCCESS;
  }

  // Records layout changes of the subresources that are not in `layout`.
  void Transition(Work& w, Mirror& m, u32 firstMip, u32 mipCount, u32 firstLayer, u32 layerCount, VkImageLayout layout) {
    std::vector<VkImageMemoryBarrier> barriers;
    for (u32 layer = firstLayer; layer < firstLayer + layerCount && layer < m.layers; ++layer)
      for (u32 mip = firstMip; mip < firstMip + mipCount && mip < m.mips; ++mip) {
        VkImageLayout& now = m.layouts[mip + size_t{layer} * m.mips];
        if (now == layout) continue;
        // Saves the layouts once per copy and batch, before the first change, which is the state
        // to go back to if the batch never runs.
        if (std::none_of(w.layouts.begin(), w.layouts.end(), [&](const auto& saved) { return saved.first == &m; }))
          w.layouts.push_back({&m, m.layouts});
        VkImageMemoryBarrier b{};
        b.sType = VK_STRUCTURE_TYPE_IMAGE_MEMORY_BARRIER;
        // Wide access masks on both sides: the function does not know what used the image last or
        // what comes next, so it covers any write before and any access after.
        b.srcAccessMask = VK_ACCESS_MEMORY_WRITE_BIT;
        b.dstAccessMask = VK_ACCESS_MEMORY_READ_BIT | VK_ACCESS_MEMORY_WRITE_BIT;
        b.oldLayout = now;
        b.newLayout = layout;
        b.srcQueueFamilyIndex = b.dstQueueFamilyIndex = VK_QUEUE_FAMILY_IGNORED;
        b.image = m.image;
        b.subresourceRange = {m.aspects, mip, 1, layer, 1};
        barriers.push_back(b);
        now = layout;
      }
    // Returning here without touching the pass is what lets draws into the same attachments follow
    // each other in one render pass.
    if (barriers.empty()) return;
    Outside(w);
    vkCmdPipelineBarrier(w.cmd, VK_PIPELINE_STAGE_ALL_COMMANDS_BIT, VK_PIPELINE_STAGE_ALL_COMMANDS_BIT, 0, 0, nullptr, 0,
                         nullptr, static_cast<u32>(barriers.size()), barriers.data());
  }

  // Extent of a subresource's level.
  static VkExtent3D LevelExtent(const Subresource& s) { return {s.width, s.height, s.depth}; }

  // Copies every subresource's bytes into the image (depth and stencil each
  // into their aspect).
  bool Upload(Work& w, const Resource* r, Mirror& m) {
    // Multisampled images cannot be the target of a buffer copy and take a path of their own.
    if (m.samples != VK_SAMPLE_COUNT_1_BIT) return UploadMultisampled(w, r, m);
    const DepthLayout depth = DepthLayoutOf(m.format);
    const u32 count = r->SubresourceCount();
    u64 total = 0;
    // The factor 2 makes room for the stencil area that the depth path reserves in all cases: D16
    // uses 3 bytes per texel here against 2 in the resource. The 128 pays for the rounding of
    // offsets.
    for (u32 i = 0; i < count; ++i) total += ResourceAccess::Sub(r, i).bytes.size() * 2 + 128;
    Staging* st = MakeStaging(w, total);
    if (!st) return false;
    Transition(w, m, 0, m.mips, 0, m.layers, VK_IMAGE_LAYOUT_TRANSFER_DST_OPTIMAL);
    Outside(w);
    w.dirty = true;
    std::vector<VkBufferImageCopy> regions;
    u64 at = 0;
    auto region = [&](u32 sub, VkImageAspectFlags aspect, u64 offset) {
      VkBufferImageCopy c{};
      c.bufferOffset = offset;
      c.imageSubresource = {aspect, sub % m.mips, sub / m.mips, 1};
      c.imageExtent = LevelExtent(ResourceAccess::Sub(r, sub));
      regions.push_back(c);
    };
    // Offsets are multiples of the texel's bytes and of 16.
    const u32 elem = ElementBits(r->GetFormat()) / 8;
    // Copy offsets must be multiples of the texel size. A 12-byte texel does not divide 16, so it
    // aligns to 48; sizes that divide 16 use 16.
    const u64 align = elem && 16 % elem && elem % 4 == 0 ? u64{elem} * 4 : 16;
    for (u32 i = 0; i < count; ++i) {
      const Subresource& s = ResourceAccess::Sub(r, i);
      const u64 texels = u64{s.width} * s.height * s.depth;
      // Written with a division because 48 is not a power of two: 50 becomes (50 + 47) / 48 * 48 =
      // 96.
      at = (at + align - 1) / align * align;
      if (depth.element) {
        // Depth texels, then the stencil bytes.
        u64 stencilAt = (at + texels * depth.depth + 15) & ~u64{15};
        u64 t = 0;
        for (u32 z = 0; z < s.depth; ++z)
          for (u32 y = 0; y < s.height; ++y)
            for (u32 x = 0; x < s.width; ++x, ++t) {
              const u8* e = s.bytes.data() + u64{z} * s.depthPitch + u64{y} * s.rowPitch + u64{x} * depth.element;
              std::memcpy(st->mapped + at + t * depth.depth, e, depth.depth);
              // The copy takes the stencil as a separate area of one byte per texel, so it is
              // lifted out of each element here. The depth copy may carry it along in its top
              // byte, where the depth aspect ignores it.
              if (depth.stencil) st->mapped[stencilAt + t] = e[depth.stencilByte];
            }
        region(i, VK_IMAGE_ASPECT_DEPTH_BIT, at);
        if (depth.stencil) region(i, VK_IMAGE_ASPECT_STENCIL_BIT, stencilAt);
        // Space for the stencil is stepped over even when there is none. A D24S8 level of 4x4 from
        // 0 has depth to 64, stencil to 80, and the next one starts at 80.
        at = stencilAt + texels;
        continue;
      }
      // Rows tightly packed.
      for (u32 z = 0; z < s.depth; ++z)
        for (u32 y = 0; y < s.rows; ++y)
          std::memcpy(st->mapped + at + (u64{z} * s.rows + y) * s.rowBytes,
                      s.bytes.data() + u64{z} * s.depthPitch + u64{y} * s.rowPitch, s.rowBytes);
      region(i, VK_IMAGE_ASPECT_COLOR_BIT, at);
      at += u64{s.rowBytes} * s.rows * s.depth;
    }
    // One command for the regions of all subresources; each has its own offset in the staging
    // buffer.
    vkCmdCopyBufferToImage(w.cmd, st->buffer, m.image, VK_IMAGE_LAYOUT_TRANSFER_DST_OPTIMAL, static_cast<u32>(regions.size()),
                           regions.data());
    return true;
  }

  // A multisampled image takes no bytes from a buffer. Its bytes hold equal
  // samples (what the device resolved, or clears): all zero (nothing written
  // yet), they become a clear; others are refused.
  bool UploadMultisampled(Work& w, const Resource* r, Mirror& m) {
    // Looks at the bytes before recording anything, so a refusal changes nothing on the device.
    for (u32 i = 0; i < r->SubresourceCount(); ++i) {
      const std::vector<u8>& bytes = ResourceAccess::Sub(r, i).bytes;
      if (std::any_of(bytes.begin(), bytes.end(), [](u8 b) { return b != 0; })) return false;
    }
    Transition(w, m, 0, 1, 0, m.layers, VK_IMAGE_LAYOUT_TRANSFER_DST_OPTIMAL);
    Outside(w);
    w.dirty = true;
    // A multisampled image has one mip, so the range is that mip in all layers.
    const VkImageSubresourceRange sr{m.aspects, 0, 1, 0, m.layers};
    if (m.aspects == VK_IMAGE_ASPECT_COLOR_BIT) {
      const VkClearColorValue zero{};
      vkCmdClearColorImage(w.cmd, m.image, VK_IMAGE_LAYOUT_TRANSFER_DST_OPTIMAL, &zero, 1, &sr);
    } else {
      const VkClearDepthStencilValue zero{};
      vkCmdClearDepthStencilImage(w.cmd, m.image, VK_IMAGE_LAYOUT_TRANSFER_DST_OPTIMAL, &zero, 1, &sr);
    }
    return true;
  }

  // A layer of a multisampled colour image resolved (as `ResolveSubresource`
  // does) into an image of one sample, in the transfer-source layout; it
  // goes when the batch completed. Null when none could be made.
  VkImage Resolved(Work& w, Mirror& m, u32 layer, u32 width, u32 height) {
    VkImageCreateInfo ici{};
    ici.sType = VK_STRUCTURE_TYPE_IMAGE_CREATE_INFO;
    ici.imageType = VK_IMAGE_TYPE_2D;
    ici.format = m.format;
    ici.extent = {width, height, 1};
    ici.mipLevels = ici.arrayLayers = 1;
    ici.samples = VK_SAMPLE_COUNT_1_BIT;
    ici.tiling = VK_IMAGE_TILING_OPTIMAL;
    ici.usage = VK_IMAGE_USAGE_TRANSFER_SRC_BIT | VK_IMAGE_USAGE_TRANSFER_DST_BIT;
    VkImage resolved = VK_NULL_HANDLE;
    VkDeviceMemory memory = VK_NULL_HANDLE;
    if (vkCreateImage(device_, &ici, nullptr, &resolved) != VK_SUCCESS) return VK_NULL_HANDLE;
    VkMemoryRequirements req;
    vkGetImageMemoryRequirements(device_, resolved, &req);
    if (!(Allocate(req, VK_MEMORY_PROPERTY_DEVICE_LOCAL_BIT, &memory) || Allocate(req, 0, &memory)) ||
        vkBindImageMemory(device_, resolved, memory, 0) != VK_SUCCESS) {
      // Not yet in w.images, so it is freed here; after the line that adds it, Submit does that.
      vkDestroyImage(device_, resolved, nullptr);
      if (memory) vkFreeMemory(device_, memory, nullptr);
      return VK_NULL_HANDLE;
    }
    w.images.push_back({resolved, memory});
    Transition(w, m, 0, 1, layer, 1, VK_IMAGE_LAYOUT_TRANSFER_SRC_OPTIMAL);
    // The transition above records nothing if the layer is already a transfer source. A resolve
    // cannot stand in a render pass, so the pass is ended here in any case.
    Outside(w);
    auto barrier = [&](VkImageLayout from, VkImageLayout to, VkAccessFlags src, VkAccessFlags dst) {
      VkImageMemoryBarrier b{};
      b.sType = VK_STRUCTURE_TYPE_IMAGE_MEMORY_BARRIER;
      b.srcAccessMask = src;
      b.dstAccessMask = dst;
      b.oldLayout = from;
      b.newLayout = to;
      b.srcQueueFamilyIndex = b.dstQueueFamilyIndex = VK_QUEUE_FAMILY_IGNORED;
      b.image = resolved;
      b.subresourceRange = {VK_IMAGE_ASPECT_COLOR_BIT, 0, 1, 0, 1};
      vkCmdPipelineBarrier(w.cmd, VK_PIPELINE_STAGE_TRANSFER_BIT, VK_PIPELINE_STAGE_TRANSFER_BIT, 0, 0, nullptr, 0, nullptr, 1,
                           &b);
    };
    // From the undefined layout, as there is nothing to keep in a new image.
    barrier(VK_IMAGE_LAYOUT_UNDEFINED, VK_IMAGE_LAYOUT_TRANSFER_DST_OPTIMAL, 0, VK_ACCESS_TRANSFER_WRITE_BIT);
    VkImageResolve rv{};
    rv.srcSubresource = {VK_IMAGE_ASPECT_COLOR_BIT, 0, layer, 1};
    rv.dstSubresource = {VK_IMAGE_ASPECT_COLOR_BIT, 0, 0, 1};
    rv.extent = {width, height, 1};
    vkCmdResolveImage(w.cmd, m.image, VK_IMAGE_LAYOUT_TRANSFER_SRC_OPTIMAL, resolved, VK_IMAGE_LAYOUT_TRANSFER_DST_OPTIMAL, 1,
                      &rv);
    barrier(VK_IMAGE_LAYOUT_TRANSFER_DST_OPTIMAL, VK_IMAGE_LAYOUT_TRANSFER_SRC_OPTIMAL, VK_ACCESS_TRANSFER_WRITE_BIT,
            VK_ACCESS_TRANSFER_READ_BIT);
    return resolved;
  }

  // A multisampled image read back: each layer resolved into an image of
  // one sample, whose texels go into every sample of the bytes.
  void ReadBackMultisampled(Work& w, Resource* r, Mirror& m, u32 firstLayer, u32 layerCount) {
    if (m.aspects != VK_IMAGE_ASPECT_COLOR_BIT) {  // the device copy stays the truth
      unreported_.push_back("the bytes of a multisampled depth buffer are not read back from the Vulkan device");
      return;
    }
    for (u32 layer = firstLayer; layer < firstLayer + layerCount && layer < m.layers; ++layer) {
      const Subresource& s = ResourceAccess::Sub(r, layer);
      const VkImage resolved = Resolved(w, m, layer, s.width, s.height);
      Staging* st = resolved ? MakeStaging(w, u64{s.rowBytes} * s.rows) : nullptr;
      // What could not be made is left out; the bytes of that layer stay as they are.
      if (!st) continue;
      VkBufferImageCopy c{};
      c.imageSubresource = {VK_IMAGE_ASPECT_COLOR_BIT, 0, 0, 1};
      c.imageExtent = {s.width, s.height, 1};
      vkCmdCopyImageToBuffer(w.cmd, resolved, VK_IMAGE_LAYOUT_TRANSFER_SRC_OPTIMAL, st->buffer, 1, &c);
      const u8* src = st->mapped;
      const u32 samples = m.samples;
      w.afterwards.push_back([r, layer, src, samples] {
        Subresource& s = ResourceAccess::Sub(r, layer);
        // Each sample's picture lies depthPitch after the one before, and they all receive the
        // same resolved rows. UploadMultisampled in turn accepts such bytes only while they are
        // zero.
        for (u32 smp = 0; smp < samples; ++smp)
          for (u32 y = 0; y < s.rows; ++y)
            std::memcpy(s.bytes.data() + u64{smp} * s.depthPitch + u64{y} * s.rowPitch, src + u64{y} * s.rowBytes, s.rowBytes);
      });
    }
  }

  // Copies subresources of the image back into the resource's bytes once
  // the work completed. The bytes then match the copy: its version stays.
  void ReadBack(Work& w, Resource* r, u32 firstMip, u32 mipCount, u32 firstLayer, u32 layerCount) {
    // Needs an existing copy, which Settle has checked; `at` would throw otherwise. The work only
    // gets commands and a callback here: the bytes change when the batch has completed.
    Mirror& m = mirrors_.at(r);
    if (m.samples != VK_SAMPLE_COUNT_1_BIT) return ReadBackMultisampled(w, r, m, firstLayer, layerCount);
    if (m.buffer) {
      // A buffer's copy is mapped, so there is nothing to record. The reference to the copy is
      // read when the batch has completed, and the memcpy then takes the buffer it has at that
      // time.
      w.afterwards.push_back([r, &m] {
        std::vector<u8>& bytes = ResourceAccess::Sub(r, 0).bytes;
        std::memcpy(bytes.data(), m.mapped, bytes.size());
      });
      return;
    }
    const DepthLayout depth = DepthLayoutOf(m.format);
    Transition(w, m, firstMip, mipCount, firstLayer, layerCount, VK_IMAGE_LAYOUT_TRANSFER_SRC_OPTIMAL);
    Outside(w);
    for (u32 layer = firstLayer; layer < firstLayer + layerCount && layer < m.layers; ++layer)
      for (u32 mip = firstMip; mip < firstMip + mipCount && mip < m.mips; ++mip) {
        const u32 sub = mip + layer * m.mips;
        const Subresource& s = ResourceAccess::Sub(r, sub);
        const u64 texels = u64{s.width} * s.height * s.depth;
        const u64 colourBytes = u64{s.rowBytes} * s.rows * s.depth;
        // The stencil area starts after 4 bytes per texel, rounded up to 16, whatever the depth
        // size. For 4x4 that is 64, and the staging buffer gets 80 bytes.
        const u64 stencilAt = (texels * 4 + 15) & ~u64{15};
        Staging* st = MakeStaging(w, depth.element ? stencilAt + texels : colourBytes);
        if (!st) continue;
        VkBufferImageCopy c{};
        c.imageSubresource = {depth.element ? VkImageAspectFlags{VK_IMAGE_ASPECT_DEPTH_BIT} : VkImageAspectFlags{VK_IMAGE_ASPECT_COLOR_BIT},
                              mip, layer, 1};
        c.imageExtent = LevelExtent(s);
        vkCmdCopyImageToBuffer(w.cmd, m.image, VK_IMAGE_LAYOUT_TRANSFER_SRC_OPTIMAL, st->buffer, 1, &c);
        // Depth and stencil need a copy each, as a buffer copy takes one aspect at a time.
        if (depth.stencil) {
          c.bufferOffset = stencilAt;
          c.imageSubresource.aspectMask = VK_IMAGE_ASPECT_STENCIL_BIT;
          vkCmdCopyImageToBuffer(w.cmd, m.image, VK_IMAGE_LAYOUT_TRANSFER_SRC_OPTIMAL, st->buffer, 1, &c);
        }
        const u8* src = st->mapped;
        // Captures values only. `s` is looked up again by index and `src` is the mapped address
        // itself, because the vector that holds the staging buffer may grow before this runs.
        w.afterwards.push_back([r, sub, src, depth, stencilAt] {
          Subresource& s = ResourceAccess::Sub(r, sub);
          if (!depth.element) {
            for (u32 z = 0; z < s.depth; ++z)
              for (u32 y = 0; y < s.rows; ++y)
                std::memcpy(s.bytes.data() + u64{z} * s.depthPitch + u64{y} * s.rowPitch,
                            src + (u64{z} * s.rows + y) * s.rowBytes, s.rowBytes);
            return;
          }
          u64 t = 0;
          for (u32 z = 0; z < s.depth; ++z)
            for (u32 y = 0; y < s.height; ++y)
              for (u32 x = 0; x < s.width; ++x, ++t) {
                u8* e = s.bytes.data() + u64{z} * s.depthPitch + u64{y} * s.rowPitch + u64{x} * depth.element;
                // Depth before stencil: the fourth byte of a D24 texel is undefined in the copy
                // and would wipe out the stencil if it came second.
                std::memcpy(e, src + t * depth.depth, depth.depth);
                if (depth.stencil) e[depth.stencilByte] = src[stencilAt + t];
              }
        });
      }
  }

  // What was made for a view (of its resource's device copy), kept until the view goes.
  struct ViewObjects {
    VkImageView image = VK_NULL_HANDLE;
    VkBufferView buffer = VK_NULL_HANDLE;
    // Never used as a buffer, only compared: if the copy has moved on, the view is out of date.
    VkBuffer source = VK_NULL_HANDLE;  // the buffer `buffer` views
  };

  void DestroyViewObjects(const ViewObjects& o) {
    if (o.image) vkDestroyImageView(device_, o.image, nullptr);
    if (o.buffer) vkDestroyBufferView(device_, o.buffer, nullptr);
  }

  // The image view of a view, made by `make` the first time.
  template <class Make>
  VkImageView ImageViewOf(const View* v, Make make) {
    // Entries are found by the view's address, so ForgetView has to be called before the view
    // dies. A null result is not remembered as a failure: the next call tries again.
    ViewObjects& o = viewObjects_[v];
    if (!o.image) o.image = make();
    return o.image;
  }

  VkImageView CreateImageView(const Mirror& m, VkImageViewType type, VkFormat format, VkImageAspectFlags aspect,
                              u32 firstMip, u32 mipCount, u32 firstLayer, u32 layerCount, VkComponentMapping swizzle) {
    VkImageViewCreateInfo vci{};
    vci.sType = VK_STRUCTURE_TYPE_IMAGE_VIEW_CREATE_INFO;
    vci.image = m.image;
    vci.viewType = type;
    vci.format = format;
    vci.components = swizzle;
    vci.subresourceRange = {aspect, firstMip, mipCount, firstLayer, layerCount};
    VkImageView v = VK_NULL_HANDLE;
    // An undefined format is how the mapping functions say "no counterpart", so it is refused here
    // for all callers.
    if (format == VK_FORMAT_UNDEFINED || vkCreateImageView(device_, &vci, nullptr, &v) != VK_SUCCESS) return VK_NULL_HANDLE;
    return v;
  }

  // The attachment view of a render-target or depth view.
  VkImageView AttachmentView(const View* v, bool depth) {
    // A depth attachment uses the image's own format and aspects. A colour one uses the view's
    // format, which may differ from the image's within its group.
    return ImageViewOf(v, [&] {
      const Mirror& m = mirrors_.at(v->GetResourcePtr());
      const ViewRange& range = v->Range();
      return CreateImageView(m, range.sliceCount > 1 ? VK_IMAGE_VIEW_TYPE_2D_ARRAY : VK_IMAGE_VIEW_TYPE_2D,
                             depth ? m.format : vkmap::ToVk(v->GetViewFormat()),
                             depth ? m.aspects : VkImageAspectFlags{VK_IMAGE_ASPECT_COLOR_BIT}, range.firstMip, 1,
                             range.firstSlice, range.sliceCount, vkmap::Swizzle(Format::UNKNOWN));
    });
  }

  // The framebuffer of the draw's targets in a render pass, made once.
  VkFramebuffer FramebufferOf(VkRenderPass renderPass, const Targets& t) {
    // The pass, the extent and the views in order make the key. The addresses of views are enough
    // because ForgetView removes the entries that name a dying one.
    Key k;
    k.Add(renderPass).Add(t.width).Add(t.height).Add(t.layers);
    for (const View* v : t.views) k.Add(v);
    auto found = framebuffers_.find(k.Text());
    if (found != framebuffers_.end()) return found->second.framebuffer;
    std::vector<VkImageView> attachments;
    for (size_t i = 0; i < t.views.size(); ++i) {
      const bool depth = i == t.views.size() - 1 && t.depthFormat != VK_FORMAT_UNDEFINED;
      VkImageView iv = AttachmentView(t.views[i], depth);
      // Views made before the failure stay with their ViewObjects and are used by the next
      // attempt.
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
    if (vkCreateFramebuffer(device_, &fci, nullptr, &f.framebuffer) != VK_SUCCESS) return VK_NULL_HANDLE;
    f.views = t.views;
    return framebuffers_.emplace(k.Text(), std::move(f)).first->second.framebuffer;
  }

  // The texel-buffer view of a view.
  VkBufferView BufferViewOf(Work& w, const View* view, const Mirror& m, VkFormat format, u64 offset, u64 size) {
    ViewObjects& o = viewObjects_[view];
    // Reused as long as the copy sits in the same buffer. Format, offset and size are not
    // compared, as a view's description yields the same ones each time.
    if (o.buffer && o.source == m.buffer) return o.buffer;
    // Sets of the open batch may still name the old view, so it is destroyed in Submit and not
    // here.
    if (o.buffer) w.oldViews.push_back(o.buffer);  // of a buffer the copy moved from
    o.buffer = VK_NULL_HANDLE;
    o.source = m.buffer;
    VkBufferViewCreateInfo vci{};
    vci.sType = VK_STRUCTURE_TYPE_BUFFER_VIEW_CREATE_INFO;
    vci.buffer = m.buffer;
    vci.format = format;
    vci.offset = offset;
    vci.range = size;
    VkBufferView v = VK_NULL_HANDLE;
    // An offset off the device's alignment cannot be viewed: with an alignment of 16, an offset of
    // 32 passes and 24 gives null. The maximum with 1 guards the division.
    if (format == VK_FORMAT_UNDEFINED || offset % std::max<u64>(1, properties_.limits.minTexelBufferOffsetAlignment) ||
        vkCreateBufferView(device_, &vci, nullptr, &v) != VK_SUCCESS)
      return VK_NULL_HANDLE;
    return o.buffer = v;
  }

  VkSampler Sampler(const SamplerDesc& d) {
    Key k;
    k.Add(d);
    // A sampler the device refused stays in the map as null, so it is not tried again.
    auto [it, fresh] = samplers_.try_emplace(k.Text(), VK_NULL_HANDLE);
    if (!fresh) return it->second;
    VkSamplerCreateInfo sci = vkmap::SamplerInfo(d);
    // The description may ask for more than the device has, so anisotropy is switched off or cut
    // to its limit.
    if (!features_.samplerAnisotropy) sci.anisotropyEnable = VK_FALSE;
    sci.maxAnisotropy = std::min(sci.maxAnisotropy, properties_.limits.maxSamplerAnisotropy);
    if (vkCreateSampler(device_, &sci, nullptr, &it->second) != VK_SUCCESS) it->second = VK_NULL_HANDLE;
    return it->second;
  }

  // ---- batches ------------------------------------------------------------------

  // The open batch for the next work, begun when none is. A batch that
  // grew past its caps is submitted first.
  Work* Open(DeviceCore& core) {
    Work& w = batch_;
    assert(w.written.empty());  // the last work was queued or dropped
    w.written.clear();
    // Checked between works, so a batch can pass a cap by what its last work added. Submit leaves
    // w.open false, and the code below begins a new batch.
    if (w.open && (w.works >= kBatchWorks || w.stagingBytes >= kBatchBytes || w.retiredBytes >= kBatchBytes))
      (void)Submit(&core);
    if (w.open) return &w;
    // The fence was signalled by the last batch and must be unsignalled for the next submission.
    if (vkResetFences(device_, 1, &fence_) != VK_SUCCESS || vkResetCommandBuffer(cmd_, 0) != VK_SUCCESS) return nullptr;
    w.cmd = cmd_;
    w.fence = fence_;
    VkCommandBufferBeginInfo bi{};
    bi.sType = VK_STRUCTURE_TYPE_COMMAND_BUFFER_BEGIN_INFO;
    bi.flags = VK_COMMAND_BUFFER_USAGE_ONE_TIME_SUBMIT_BIT;
    if (vkBeginCommandBuffer(w.cmd, &bi) != VK_SUCCESS) return nullptr;
    w.open = true;
    w.dirty = true;  // earlier batches' writes are seen by this one's first work
    // A caller may hold the reference to the batch itself, since it is one member reused for the
    // life of the executor; its contents change at each Submit.
    return &w;
  }

  // Ends the open render pass, its attachments written.
  static void EndPass(Work& w) {
    if (!w.pass) return;
    vkCmdEndRenderPass(w.cmd);
    w.pass = VK_NULL_HANDLE;
    w.framebuffer = VK_NULL_HANDLE;
    w.dirty = true;
  }

  // Before a command outside a render pass: the open pass ends, and what
  // was written before is made visible to what follows. On a CPU device
  // each barrier waits for the work before it, so they come only when
  // something was written since the last.
  static void Outside(Work& w) {
    // Comes before the test of `dirty`, because ending a pass sets it.
    EndPass(w);
    if (!w.dirty) return;
    w.dirty = false;
    VkMemoryBarrier mb{};
    mb.sType = VK_STRUCTURE_TYPE_MEMORY_BARRIER;
    // Includes writes by the CPU, as buffers and staging memory are filled through their mappings.
    mb.srcAccessMask = VK_ACCESS_MEMORY_WRITE_BIT | VK_ACCESS_HOST_WRITE_BIT;
    mb.dstAccessMask = VK_ACCESS_MEMORY_READ_BIT | VK_ACCESS_MEMORY_WRITE_BIT;
    vkCmdPipelineBarrier(w.cmd, VK_PIPELINE_STAGE_ALL_COMMANDS_BIT | VK_PIPELINE_STAGE_HOST_BIT,
                         VK_PIPELINE_STAGE_ALL_COMMANDS_BIT, 0, 1, &mb, 0, nullptr, 0, nullptr);
  }

  // A work recorded into the batch (`ok`) or dropped: what it wrote is
  // "device newer" from now on, so the device settles it (submitting the
  // batch) before the bytes are next used.
  bool Queued(Work& w, DeviceCore& core, bool ok) {
    if (ok) {
      for (Resource* r : w.written) {
        // A resource that was already newer before this batch must not be listed: if the batch
        // fails, its marked contents from before are still on the device.
        if (ResourceAccess::DeviceNewer(r)) continue;
        ResourceAccess::SetDeviceNewer(r, true);
        w.newer.push_back(r);
      }
      ++w.works;
    }
    // Cleared for dropped works as well, as Open expects an empty list. Commands that a dropped
    // work had recorded, such as uploads, stay in the batch and run with it.
    w.written.clear();
    Report(&core);
    return ok;
  }

  // Hands failures of batches submitted without a device at hand to one.
  void Report(DeviceCore* core) {
    // Without a device the messages wait. The texts are moved out, so each is told once.
    if (!core || unreported_.empty()) return;
    for (std::string& m : unreported_) core->Message(std::move(m));
    unreported_.clear();
  }

  // Submits the open batch and waits for it; then the read-backs run and
  // what its works made goes. A failed batch leaves the copies as they were
  // before it (layouts and versions) and what it wrote to be uploaded again
  // from the bytes; the failure is reported.
  bool Submit(DeviceCore* core) {
    Work& w = batch_;
    // Nothing is queued, but waiting messages are still handed over. This counts as success.
    if (!w.open) {
      Report(core);
      return true;
    }
    // Ends an open pass, as a command buffer cannot be ended inside one.
    Outside(w);
    // Makes the device's writes visible to the CPU, which reads mapped memory in the callbacks
    // below. Waiting for the fence alone does not do that.
    VkMemoryBarrier mb{};
    mb.sType = VK_STRUCTURE_TYPE_MEMORY_BARRIER;
    mb.srcAccessMask = VK_ACCESS_MEMORY_WRITE_BIT;
    mb.dstAccessMask = VK_ACCESS_HOST_READ_BIT;
    vkCmdPipelineBarrier(w.cmd, VK_PIPELINE_STAGE_ALL_COMMANDS_BIT, VK_PIPELINE_STAGE_HOST_BIT, 0, 1, &mb, 0, nullptr, 0,
                         nullptr);
    bool ok = vkEndCommandBuffer(w.cmd) == VK_SUCCESS;
    // Tested after the buffer was ended, so a forced failure follows the same path as a real one.
    if (ok && failSubmissions_) {
      --failSubmissions_;
      ok = false;
    }
    if (ok) {
      VkSubmitInfo si{};
      si.sType = VK_STRUCTURE_TYPE_SUBMIT_INFO;
      si.commandBufferCount = 1;
      si.pCommandBuffers = &w.cmd;
      // Only transfers wait for the swap chain's image. Draws recorded earlier in the batch may
      // start at once.
      const VkPipelineStageFlags waitStage = VK_PIPELINE_STAGE_TRANSFER_BIT;
      if (w.wait) {
        si.waitSemaphoreCount = 1;
        si.pWaitSemaphores = &w.wait;
        si.pWaitDstStageMask = &waitStage;
      }
      if (w.signal) {
        si.signalSemaphoreCount = 1;
        si.pSignalSemaphores = &w.signal;
      }
      ok = vkQueueSubmit(queue_, 1, &si, w.fence) == VK_SUCCESS &&
           vkWaitForFences(device_, 1, &w.fence, VK_TRUE, ~u64{0}) == VK_SUCCESS;
    }
    if (ok) {
      // The callbacks read staging memory and so run before it is freed below. After a failure
      // they are left out, and the bytes keep their old contents.
      for (auto& f : w.afterwards) f();
    } else {
      // The batch may have been submitted and then failed in the wait, so the device must be idle
      // before its objects are destroyed.
      vkDeviceWaitIdle(device_);
      // From the last entry to the first, so that the oldest saved state is the one that remains.
      for (auto it = w.layouts.rbegin(); it != w.layouts.rend(); ++it) it->first->layouts = it->second;
      for (auto it = w.versions.rbegin(); it != w.versions.rend(); ++it) it->first->version = it->second;
      // What the batch would have written is not on the device: the bytes
      // stay the truth, and are uploaded again.
      for (Resource* r : w.newer) {
        ResourceAccess::SetDeviceNewer(r, false);
        // Overrides the version restored above with one that no resource is expected to have, so
        // that Use uploads the bytes again at the next use.
        if (auto m = mirrors_.find(r); m != mirrors_.end()) m->second.version = ~u64{0};
      }
      unreported_.push_back("a batch of " + std::to_string(w.works) + " works failed on the Vulkan device: what it drew is lost");
    }
    for (const Staging& s : w.staging) DestroyStaging(s);
    for (const auto& [image, memory] : w.images) {
      vkDestroyImage(device_, image, nullptr);
      vkFreeMemory(device_, memory, nullptr);
    }
    for (VkDescriptorPool p : w.pools) vkDestroyDescriptorPool(device_, p, nullptr);
    for (VkBufferView v : w.oldViews) vkDestroyBufferView(device_, v, nullptr);
    for (const auto& [r, s] : w.retired) {
      auto m = mirrors_.find(r);
      // Spares are limited by bytes per copy: a 4 MiB buffer keeps up to 4 of them within 16 MiB,
      // and one larger than 16 MiB keeps none.
      if (m != mirrors_.end() && (m->second.spares.size() + 1) * m->second.size <= kSpareBytes) m->second.spares.push_back(s);
      else DestroyStaging(s);
    }
    // Gives back all sets at once. Their handles were also in w.sets, which goes with the reset of
    // the batch below.
    for (size_t i = 0; i < setPoolsUsed_; ++i) (void)vkResetDescriptorPool(device_, setPools_[i], 0);
    setPoolsUsed_ = 0;
    const VkCommandBuffer cmd = w.cmd;
    const VkFence fence = w.fence;
    w = Work{};
    w.cmd = cmd;
    w.fence = fence;
    // From here on no `batch` mark equals the serial, so nothing counts as queued.
    ++batchSerial_;
    Report(core);
    return ok;
  }

  // One more shared descriptor pool.
  bool AddSetPool() {
    std::vector<VkDescriptorPoolSize> sizes;
    for (VkDescriptorType t : {VK_DESCRIPTOR_TYPE_UNIFORM_BUFFER, VK_DESCRIPTOR_TYPE_SAMPLER, VK_DESCRIPTOR_TYPE_SAMPLED_IMAGE,
                               VK_DESCRIPTOR_TYPE_UNIFORM_TEXEL_BUFFER, VK_DESCRIPTOR_TYPE_STORAGE_TEXEL_BUFFER,
                               VK_DESCRIPTOR_TYPE_STORAGE_IMAGE})
      sizes.push_back({t, kSharedDescriptors});
    VkDescriptorPoolCreateInfo dpci{};
    dpci.sType = VK_STRUCTURE_TYPE_DESCRIPTOR_POOL_CREATE_INFO;
    dpci.maxSets = kSharedSets;
    dpci.poolSizeCount = static_cast<u32>(sizes.size());
    dpci.pPoolSizes = sizes.data();
    VkDescriptorPool pool = VK_NULL_HANDLE;
    if (vkCreateDescriptorPool(device_, &dpci, nullptr, &pool) != VK_SUCCESS) return false;
    setPools_.push_back(pool);
    return true;
  }

  bool AllocateSets(Work& w, const std::vector<std::pair<Stage, const ShaderEntry*>>& stages,
                    VkDescriptorSet sets[kDescriptorSets]) {
    // Adds up the descriptors of the stages by type, as pools are sized by type.
    std::map<VkDescriptorType, u32> counts;
    for (const auto& [s, e] : stages)
      for (const ShaderDescriptor& d : e->descriptors) counts[DescriptorType(d)] += d.count;
    auto allocate = [&](VkDescriptorPool pool) {
      for (const auto& [s, e] : stages) {
        VkDescriptorSetAllocateInfo ai{};
        ai.sType = VK_STRUCTURE_TYPE_DESCRIPTOR_SET_ALLOCATE_INFO;
        ai.descriptorPool = pool;
        ai.descriptorSetCount = 1;
        ai.pSetLayouts = &e->setLayout;
        // May fail part way, with some stages already given sets of this pool. The next attempt
        // overwrites them, and the pool's reset takes them back.
        if (vkAllocateDescriptorSets(device_, &ai, &sets[static_cast<u32>(s)]) != VK_SUCCESS) return false;
      }
      return true;
    };
    // A pool of the work's own when its sets would not fit in a shared one.
    if (stages.size() > kSharedSets ||
        std::any_of(counts.begin(), counts.end(), [](const auto& c) { return c.second > kSharedDescriptors; })) {
      std::vector<VkDescriptorPoolSize> sizes;
      for (auto [type, n] : counts) sizes.push_back({type, n});
      VkDescriptorPoolCreateInfo dpci{};
      dpci.sType = VK_STRUCTURE_TYPE_DESCRIPTOR_POOL_CREATE_INFO;
      dpci.maxSets = static_cast<u32>(stages.size());
      dpci.poolSizeCount = static_cast<u32>(sizes.size());
      dpci.pPoolSizes = sizes.data();
      VkDescriptorPool own = VK_NULL_HANDLE;
      if (vkCreateDescriptorPool(device_, &dpci, nullptr, &own) != VK_SUCCESS) return false;
      // Handed to the batch before sets are taken from it, so it is destroyed with the batch even
      // if that fails.
      w.pools.push_back(own);
      return allocate(own);
    }
    // The shared pool in use, else the next one (made when there is none).
    size_t at = setPoolsUsed_ ? setPoolsUsed_ - 1 : 0;
    for (;; ++at) {
      // True once `at` is past the pools in use, which means that this pool holds nothing yet.
      // With 2 pools in use the search starts at index 1; if that is full it goes to index 2,
      // which is empty and made if necessary.
      const bool empty = at >= setPoolsUsed_;
      if (at == setPools_.size() && !AddSetPool()) return false;
      setPoolsUsed_ = std::max(setPoolsUsed_, at + 1);
      if (allocate(setPools_[at])) return true;
      if (empty) return false;  // an empty pool cannot hold them: none will
    }
  }

  // The descriptors of one stage's set, and the key of what they name.
  struct StageWrites {
    // These structs point into the three vectors below. BindStage gives those their full size
    // first and does not grow them, and BindSets keeps each StageWrites in place until the update
    // is done.
    std::vector<VkWriteDescriptorSet> writes;
    std::vector<VkDescriptorBufferInfo> buffers;
    std::vector<VkDescriptorImageInfo> images;
    std::vector<VkBufferView> texels;
    std::string key;
  };

  // The sets of the stages that run: each found among the batch's sets
  // with the same layout and contents, else allocated and written.
  bool BindSets(Work& w, DeviceCore& core, const PipelineState& state,
                const std::vector<std::pair<Stage, const ShaderEntry*>>& stages, VkDescriptorSet sets[kDescriptorSets],
                std::vector<Resource*>& written) {
    // Sized once, because the writes inside hold addresses of their neighbours' elements.
    std::vector<StageWrites> prepared(stages.size());
    std::vector<std::pair<Stage, const ShaderEntry*>> fresh;
    for (size_t i = 0; i < stages.size(); ++i) {
      const auto& [s, e] = stages[i];
      // Runs for each stage, also when its set turns out to be reusable: this is what uploads
      // changed resources and moves images into the layouts they are read in.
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
    if (!AllocateSets(w, fresh, sets)) return false;
    std::vector<VkWriteDescriptorSet> writes;
    for (size_t i = 0; i < stages.size(); ++i) {
      const Stage s = stages[i].first;
      // Skips the stages whose set was found; a stage appears once in the list, so its number
      // identifies it.
      if (std::find_if(fresh.begin(), fresh.end(), [s](const auto& f) { return f.first == s; }) == fresh.end()) continue;
      for (VkWriteDescriptorSet wr : prepared[i].writes) {
        // The target set is known only now, after the allocation; the prepared writes leave it
        // empty.
        wr.dstSet = sets[static_cast<u32>(s)];
        writes.push_back(wr);
      }
      // Later works of the batch find the set here. Two stages of one draw do not meet in one
      // entry, since the key begins with the layout handle of the program.
      w.sets.emplace(std::move(prepared[i].key), sets[static_cast<u32>(s)]);
      ++setsWritten_;
    }
    vkUpdateDescriptorSets(device_, static_cast<u32>(writes.size()), writes.data(), 0, nullptr);
    return true;
  }

  // Prepares the descriptors a stage's program reads, bringing their
  // resources' copies up to date; views the program may write are read back.
  bool BindStage(Work& w, DeviceCore& core, const PipelineState& state, Stage stage, const ShaderEntry& shader,
                 StageWrites& out, std::vector<Resource*>& written) {
    const StageState& st = state.Of(stage);
    // Compute has UAV slots of its own; the graphics stages share one list.
    const auto& uavs = stage == Stage::Compute ? state.computeUavs : state.pixelUavs;
    std::vector<VkWriteDescriptorSet>& writes = out.writes;
    std::vector<VkDescriptorBufferInfo>& buffers = out.buffers;
    std::vector<VkDescriptorImageInfo>& images = out.images;
    std::vector<VkBufferView>& texels = out.texels;
    // One element per descriptor in each list, whatever its kind. Addresses stay fixed while the
    // writes point to them, and the key below can add all three for every descriptor.
    buffers.assign(shader.descriptors.size(), {});
    images.assign(shader.descriptors.size(), {});
    texels.assign(shader.descriptors.size(), VK_NULL_HANDLE);
    Key key;
    // Two programs with equal bindings still get sets of their own, as each has its own layout
    // object.
    key.Add(shader.setLayout);
    const std::string where = std::string(" (") + StageName(stage) + " stage)";
    for (size_t i = 0; i < shader.descriptors.size(); ++i) {
      const ShaderDescriptor& d = shader.descriptors[i];
      if (d.count != 1) return Skip(core, "descriptor arrays are not bound yet" + where);
      VkWriteDescriptorSet wr{};
      wr.sType = VK_STRUCTURE_TYPE_WRITE_DESCRIPTOR_SET;
      wr.dstBinding = DescriptorBinding(d.kind, d.slot);
      wr.descriptorCount = 1;
      wr.descriptorType = DescriptorType(d);
      switch (d.kind) {
        case DescriptorKind::ConstantBuffer: {
          // A slot outside Direct3D's range counts as unbound instead of reading past the array.
          Buffer* cb = d.slot < CONSTANT_BUFFER_SLOTS ? st.constantBuffers[d.slot].get() : nullptr;
          if (!cb) {  // reads zeros
            if (!ZeroBuffer(w)) return Skip(core, "no zero buffer for unbound constant buffer b" + std::to_string(d.slot) + where);
            buffers[i] = {zeroBuffer_, 0, zeroBytes_};
            wr.pBufferInfo = &buffers[i];
            break;
          }
          Mirror* m = Use(w, cb);
          if (!m) return Skip(core, "constant buffer has no Vulkan copy" + where);
          // The device limits how much of a buffer a uniform descriptor may cover; a larger
          // constant buffer is bound up to that limit.
          buffers[i] = {m->buffer, 0, std::min<u64>(cb->ByteWidth(), properties_.limits.maxUniformBufferRange)};
          wr.pBufferInfo = &buffers[i];
          break;
        }
        case DescriptorKind::Sampler: {
          const SamplerState* s = d.slot < SAMPLER_SLOTS ? st.samplers[d.slot].get() : nullptr;
          // An unbound sampler acts as the default description, so the program still gets a valid
          // one.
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
            // ZeroDescriptor fills either the texel view or the image, according to the shape; the
            // non-null one tells which member the write needs.
            if (texels[i]) wr.pTexelBufferView = &texels[i];
            else wr.pImageInfo = &images[i];
            break;
          }
          Resource* r = v->GetResourcePtr();
          // Before the view is made: it must name the buffer that the copy has now, and Use may
          // just have moved it.
          Mirror* m = Use(w, r);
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
              // The two kinds of view keep the raw flag in different descriptions; a raw view is
              // read as 32-bit words by TexelFormat.
              raw = desc.BufferFlags & BUFFER_UAV_FLAG_RAW;
            } else {
              ShaderResourceViewDesc desc;
              static_cast<const ShaderResourceView*>(v)->GetDesc(&desc);
              raw = desc.ViewDimension == SrvDimension::BufferEx && (desc.BufferFlags & BUFFEREX_SRV_FLAG_RAW);
            }
            // The offset and size are in bytes: elements 4 to 11 of 16 bytes each start at 64 and
            // cover 128.
            texels[i] = BufferViewOf(w, v, *m, TexelFormat(r, v->GetViewFormat(), raw),
                                       u64{range.firstElement} * range.elementBytes, u64{range.elementCount} * range.elementBytes);
            if (!texels[i]) return Skip(core, "view " + name + " has no Vulkan buffer view" + where);
            wr.pTexelBufferView = &texels[i];
          } else {
            VkImageAspectFlags aspect;
            VkFormat format = vkmap::ViewFormat(v->GetViewFormat(), m->format, &aspect);
            VkImageViewType type = ImageViewType(*v, uav);
            // A 3-D image is viewed as one layer with its whole depth, in keeping with the single
            // layout per mip.
            const u32 layers = type == VK_IMAGE_VIEW_TYPE_3D ? 1 : range.sliceCount;
            const u32 first = type == VK_IMAGE_VIEW_TYPE_3D ? 0 : range.firstSlice;
            images[i].imageView = ImageViewOf(v, [&] {
              return CreateImageView(*m, type, format, aspect, range.firstMip, range.mipCount, first, layers,
                                     vkmap::Swizzle(v->GetViewFormat()));
            });
            if (!images[i].imageView) return Skip(core, "view " + name + " has no Vulkan image view" + where);
            images[i].imageLayout = uav ? VK_IMAGE_LAYOUT_GENERAL : VK_IMAGE_LAYOUT_SHADER_READ_ONLY_OPTIMAL;
            // The layout written into the descriptor must be the one the image is in when the work
            // runs. This may end the open pass, which is why binding comes before the pass begins.
            Transition(w, *m, range.firstMip, range.mipCount, first, layers, images[i].imageLayout);
            wr.pImageInfo = &images[i];
          }
          // Bound for writing counts as written; what the program really does with it is not known
          // here.
          if (uav) written.push_back(r);
          break;
        }
      }
      // Members that a kind does not use add their zero values, so every descriptor takes the same
      // number of bytes in the key and entries cannot shift against each other.
      key.Add(buffers[i].buffer).Add(buffers[i].offset).Add(buffers[i].range);
      key.Add(images[i].sampler).Add(images[i].imageView).Add(images[i].imageLayout).Add(texels[i]);
      writes.push_back(wr);
    }
    out.key = key.Text();
    return true;
  }

  // ---- unbound views and constant buffers: Direct3D reads zeros -----------------

  // The format of a zero resource a descriptor of this data reads.
  static VkFormat ZeroFormat(DescriptorData data, bool buffer, bool storage) {
    const bool u = data == DescriptorData::Uint, i = data == DescriptorData::Int;
    if (buffer && storage) return u ? VK_FORMAT_R32_UINT : i ? VK_FORMAT_R32_SINT : VK_FORMAT_R32_SFLOAT;
    if (buffer) return u ? VK_FORMAT_R32G32B32A32_UINT : i ? VK_FORMAT_R32G32B32A32_SINT : VK_FORMAT_R32G32B32A32_SFLOAT;
    return u ? VK_FORMAT_R8G8B8A8_UINT : i ? VK_FORMAT_R8G8B8A8_SINT : VK_FORMAT_R8G8B8A8_UNORM;
  }

  // The zero buffer, filled with zeros again before its first use after a
  // work that may have written it as an unbound UAV.
  bool ZeroBuffer(Work& w) {
    if (!zeroBuffer_) {
      // 65536 bytes is the largest constant buffer of Direct3D, 4096 constants of 16 bytes; a
      // smaller device limit wins.
      zeroBytes_ = std::min<u64>(65536, properties_.limits.maxUniformBufferRange);
      u8* mapped = nullptr;
      if (!MakeBuffer(zeroBytes_,
                      VK_BUFFER_USAGE_UNIFORM_BUFFER_BIT | VK_BUFFER_USAGE_UNIFORM_TEXEL_BUFFER_BIT |
                          VK_BUFFER_USAGE_STORAGE_TEXEL_BUFFER_BIT | VK_BUFFER_USAGE_TRANSFER_DST_BIT,
                      &zeroBuffer_, &zeroMemory_, &mapped))
        return false;
      // The first zeros come from the CPU through the mapping, so a new buffer needs no fill
      // command and zeroBufferWritten_ starts false.
      std::memset(mapped, 0, zeroBytes_);
    }
    if (!zeroBufferWritten_) return true;
    // Cleared before the fill is recorded; ZeroDescriptor sets it again when the buffer is next
    // bound as a UAV.
    zeroBufferWritten_ = false;
    Outside(w);
    vkCmdFillBuffer(w.cmd, zeroBuffer_, 0, VK_WHOLE_SIZE, 0);
    ZeroBarrier(w);
    return true;
  }

  // Transfer writes (the zero fills) before the shaders' accesses.
  static void ZeroBarrier(Work& w) {
    VkMemoryBarrier mb{};
    mb.sType = VK_STRUCTURE_TYPE_MEMORY_BARRIER;
    mb.srcAccessMask = VK_ACCESS_TRANSFER_WRITE_BIT;
    mb.dstAccessMask = VK_ACCESS_SHADER_READ_BIT | VK_ACCESS_SHADER_WRITE_BIT | VK_ACCESS_UNIFORM_READ_BIT;
    vkCmdPipelineBarrier(w.cmd, VK_PIPELINE_STAGE_TRANSFER_BIT, VK_PIPELINE_STAGE_ALL_COMMANDS_BIT, 0, 1, &mb, 0, nullptr, 0,
                         nullptr);
  }

  // A zero view standing in for an unbound one: a texel-buffer view of the
  // zero buffer, or a 1x1 image (six layers for cubes) of the shape, kept
  // in the general layout and cleared before its first use and after a
  // work that may have written it as an unbound UAV.
  bool ZeroDescriptor(Work& w, const ShaderDescriptor& d, bool storage, VkDescriptorImageInfo* image, VkBufferView* texel) {
    const VkFormat format = ZeroFormat(d.data, d.shape == DescriptorShape::Buffer, storage);
    if (d.shape == DescriptorShape::Buffer) {
      if (!ZeroBuffer(w)) return false;
      // One view per format and use. A null entry from a failed attempt is tried again.
      VkBufferView& v = zeroBufferViews_[Key().Add(format).Add(storage).Text()];
      if (!v) {
        VkBufferViewCreateInfo vci{};
        vci.sType = VK_STRUCTURE_TYPE_BUFFER_VIEW_CREATE_INFO;
        vci.buffer = zeroBuffer_;
        vci.format = format;
        vci.range = VK_WHOLE_SIZE;
        if (vkCreateBufferView(device_, &vci, nullptr, &v) != VK_SUCCESS) v = VK_NULL_HANDLE;
      }
      *texel = v;
      // Tells the next user to record a fill first. A read-only binding leaves the mark as it is.
      zeroBufferWritten_ |= storage;
      return v != VK_NULL_HANDLE;
    }
    VkImageType imageType = VK_IMAGE_TYPE_2D;
    VkImageViewType viewType;
    VkImageCreateFlags flags = 0;
    u32 layers = 1;
    switch (d.shape) {
      case DescriptorShape::Texture1D: imageType = VK_IMAGE_TYPE_1D, viewType = VK_IMAGE_VIEW_TYPE_1D; break;
      case DescriptorShape::Texture1DArray: imageType = VK_IMAGE_TYPE_1D, viewType = VK_IMAGE_VIEW_TYPE_1D_ARRAY; break;
      case DescriptorShape::Texture2D: viewType = VK_IMAGE_VIEW_TYPE_2D; break;
      case DescriptorShape::Texture2DArray: viewType = VK_IMAGE_VIEW_TYPE_2D_ARRAY; break;
      case DescriptorShape::Texture3D: imageType = VK_IMAGE_TYPE_3D, viewType = VK_IMAGE_VIEW_TYPE_3D; break;
      case DescriptorShape::TextureCube: viewType = VK_IMAGE_VIEW_TYPE_CUBE, layers = 6, flags = VK_IMAGE_CREATE_CUBE_COMPATIBLE_BIT; break;
      case DescriptorShape::TextureCubeArray:
        // The feature is enabled only where the device has it, and a cube-array view is invalid
        // without it.
        if (!features_.imageCubeArray) return false;
        viewType = VK_IMAGE_VIEW_TYPE_CUBE_ARRAY, layers = 6, flags = VK_IMAGE_CREATE_CUBE_COMPATIBLE_BIT;
        break;
      case DescriptorShape::Texture2DMS: viewType = VK_IMAGE_VIEW_TYPE_2D; break;
      case DescriptorShape::Texture2DMSArray: viewType = VK_IMAGE_VIEW_TYPE_2D_ARRAY; break;
      default: return false;
    }
    const bool multisampled = d.shape == DescriptorShape::Texture2DMS || d.shape == DescriptorShape::Texture2DMSArray;
    if (multisampled && storage) return false;  // Direct3D 11 has no multisampled UAVs
    // The image is shared by reads and writes of the same shape and format, as it is made with
    // both uses where its sample count allows.
    auto [it, fresh] = zeroImages_.try_emplace(Key().Add(d.shape).Add(format).Text());
    ZeroImage& z = it->second;
    if (fresh) {
      VkImageCreateInfo ici{};
      ici.sType = VK_STRUCTURE_TYPE_IMAGE_CREATE_INFO;
      ici.flags = flags;
      ici.imageType = imageType;
      ici.format = format;
      ici.extent = {1, 1, 1};
      ici.mipLevels = 1;
      ici.arrayLayers = layers;
      ici.samples = multisampled ? VK_SAMPLE_COUNT_4_BIT : VK_SAMPLE_COUNT_1_BIT;  // any count reads the same zeros
      ici.tiling = VK_IMAGE_TILING_OPTIMAL;
      ici.usage = VK_IMAGE_USAGE_SAMPLED_BIT | VK_IMAGE_USAGE_TRANSFER_DST_BIT;
      if (!multisampled) ici.usage |= VK_IMAGE_USAGE_STORAGE_BIT;
      VkImageFormatProperties props;
      if (vkGetPhysicalDeviceImageFormatProperties(physical_, format, imageType, ici.tiling, ici.usage, flags, &props) !=
              VK_SUCCESS ||
          !(props.sampleCounts & ici.samples))
        return false;
      z.image.format = format;
      z.image.layers = layers;
      VkMemoryRequirements req;
      if (vkCreateImage(device_, &ici, nullptr, &z.image.image) != VK_SUCCESS) {
        z.image.image = VK_NULL_HANDLE;
        return false;
      }
      vkGetImageMemoryRequirements(device_, z.image.image, &req);
      if (!(Allocate(req, VK_MEMORY_PROPERTY_DEVICE_LOCAL_BIT, &z.image.memory) || Allocate(req, 0, &z.image.memory)) ||
          vkBindImageMemory(device_, z.image.image, z.image.memory, 0) != VK_SUCCESS)
        return false;
      z.view = CreateImageView(z.image, viewType, format, VK_IMAGE_ASPECT_COLOR_BIT, 0, 1, 0, layers, VkComponentMapping{});
    }
    // An entry whose creation failed has no view and is not made again, so this returns false for
    // it at each later use.
    if (!z.view) return false;
    // Starts true for a new image, so the first use clears it and also moves it out of the
    // undefined layout.
    if (z.written) {
      z.written = false;
      Outside(w);
      VkImageMemoryBarrier b{};
      b.sType = VK_STRUCTURE_TYPE_IMAGE_MEMORY_BARRIER;
      b.srcAccessMask = VK_ACCESS_SHADER_WRITE_BIT;
      b.dstAccessMask = VK_ACCESS_TRANSFER_WRITE_BIT;
      b.oldLayout = VK_IMAGE_LAYOUT_UNDEFINED;  // cleared anyway
      b.newLayout = VK_IMAGE_LAYOUT_GENERAL;
      b.srcQueueFamilyIndex = b.dstQueueFamilyIndex = VK_QUEUE_FAMILY_IGNORED;
      b.image = z.image.image;
      b.subresourceRange = {VK_IMAGE_ASPECT_COLOR_BIT, 0, 1, 0, layers};
      vkCmdPipelineBarrier(w.cmd, VK_PIPELINE_STAGE_ALL_COMMANDS_BIT, VK_PIPELINE_STAGE_TRANSFER_BIT, 0, 0, nullptr, 0, nullptr,
                           1, &b);
      const VkClearColorValue zero{};
      // Clearing is allowed in the general layout, so the image needs no second layout change
      // before shaders use it.
      vkCmdClearColorImage(w.cmd, z.image.image, VK_IMAGE_LAYOUT_GENERAL, &zero, 1, &b.subresourceRange);
      ZeroBarrier(w);
    }
    z.written |= storage;
    image->imageView = z.view;
    image->imageLayout = VK_IMAGE_LAYOUT_GENERAL;
    return true;
  }

  // Chosen from the view's declared dimension, not from the resource. The default covers plain and
  // multisampled 2-D views.
  static VkImageViewType ImageViewType(const View& v, bool uav) {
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

  // ---- shaders and pipelines ---------------------------------------------------

  // The program translated, with its module and descriptor layout; a
  // program that does not translate is reported once to each device.
  const ShaderEntry* Translated(DeviceCore& core, const Shader& shader, Tessellator tess = {},
                                const GeometryShader* streamOut = nullptr) {
    // The key holds all that changes the translation: the program, the hull shader's output and
    // partitioning for a domain shader, and the stream-output declaration. One program may
    // therefore have several entries.
    std::string key = ShaderKey(shader);
    if (tess.output || tess.partitioning) key += Key().Add(tess.output).Add(tess.partitioning).Text();
    if (streamOut) {
      Key k;
      for (const GeometryShader::StreamOutEntry& e : streamOut->StreamOutEntries())
        k.Add(e.stream).Add(e.semanticName).Add(e.semanticIndex).Add(e.startComponent).Add(e.componentCount).Add(e.outputSlot);
      for (UINT stride : streamOut->StreamOutStrides()) k.Add(stride);
      // The mark keeps a key with a stream-output part from being read as one with tessellator
      // values.
      key += "so" + k.Text();
    }
    auto [it, fresh] = shaders_.try_emplace(key);
    ShaderEntry& e = it->second;
    if (fresh) e.key = std::move(key);
    const Stage stage = shader.GetStage();
    auto report = [&] {
      // Serial 0 stands for a core without a device. Each device is told once, although the entry
      // is shared among them.
      const u64 device = core.device ? core.device->Serial() : 0;
      if (std::find(e.told.begin(), e.told.end(), device) != e.told.end()) return;
      e.told.push_back(device);
      std::string name = shader.GetDebugName();
      if (name.empty()) name = "unnamed";
      Skip(core, "shader \"" + name + "\" (" + StageName(stage) + ") does not translate: " + e.failure);
    };
    if (!fresh) {
      // An empty failure with `ok` false means that the program did translate but Vulkan made no
      // module for it. That was reported in MakeModule and is not repeated.
      if (!e.ok && !e.failure.empty()) report();
      return e.ok ? &e : nullptr;
    }
    TranslatedShader translated;
    // A translation from an earlier start skips the translator, and the counter of translations
    // does not move.
    if (auto cached = diskTranslations_.find(e.key); cached != diskTranslations_.end()) {
      translated.spirv = cached->second.spirv;
      translated.descriptors = cached->second.descriptors;
      return MakeModule(core, e, stage, std::move(translated));
    }
    TranslateInput in{shader.Bytecode(), stage};
    in.tessellatorOutput = static_cast<TessellatorOutput>(tess.output);
    in.partitioning = static_cast<TessellatorPartitioning>(tess.partitioning);
    if (streamOut) {
      in.streamOut = streamOut->StreamOutEntries();
      in.streamOutStrides = streamOut->StreamOutStrides();
    }
    ++translations_;
    if (!translator_->Translate(in, &translated, &e.failure)) {
      // A text must be there, since the test above takes an empty one as "nothing to report".
      if (e.failure.empty()) e.failure = "no reason given";
      report();
      return nullptr;
    }
    // A module that fails validation is never handed to the driver.
    for (const std::string& gap : translated.program.silentGaps) {
      if (!dxbc::GivesInvalidSpirv(gap)) continue;
      e.failure = "the translator's SPIR-V for \"" + gap + "\" is invalid";
      report();
      return nullptr;
    }
    // Stored after the checks, so that only translations that passed are written to disk. The mark
    // makes SaveCaches write the file.
    diskTranslations_[e.key] = {translated.spirv, translated.descriptors};
    cacheChanged_ = true;
    return MakeModule(core, e, stage, std::move(translated));
  }

  // The module and descriptor-set layout of a translated program.
  const ShaderEntry* MakeModule(DeviceCore& core, ShaderEntry& e, Stage stage, TranslatedShader translated) {
    std::vector<VkDescriptorSetLayoutBinding> bindings;
    for (const ShaderDescriptor& d : translated.descriptors) {
      VkDescriptorSetLayoutBinding b{};
      // The same function gives BindStage its binding numbers; both must use it for the writes to
      // match the layout.
      b.binding = DescriptorBinding(d.kind, d.slot);
      b.descriptorCount = d.count;
      b.stageFlags = StageBit(stage);
      b.descriptorType = DescriptorType(d);
      bindings.push_back(b);
    }
    VkDescriptorSetLayoutCreateInfo sli{};
    sli.sType = VK_STRUCTURE_TYPE_DESCRIPTOR_SET_LAYOUT_CREATE_INFO;
    sli.bindingCount = static_cast<u32>(bindings.size());
    sli.pBindings = bindings.data();
    VkShaderModuleCreateInfo smi{};
    smi.sType = VK_STRUCTURE_TYPE_SHADER_MODULE_CREATE_INFO;
    // The size is wanted in bytes and the code is held in 32-bit words.
    smi.codeSize = translated.spirv.size() * 4;
    smi.pCode = translated.spirv.data();
    if (vkCreateDescriptorSetLayout(device_, &sli, nullptr, &e.setLayout) != VK_SUCCESS ||
        vkCreateShaderModule(device_, &smi, nullptr, &e.module) != VK_SUCCESS) {
      // `ok` stays false, so the entry is not used. A layout that was already made stays in it for
      // the destructor.
      Skip(core, std::string("no Vulkan shader module for a ") + StageName(stage) + " shader");
      return nullptr;
    }
    e.descriptors = std::move(translated.descriptors);
    e.ok = true;
    return &e;
  }

  VkPipelineLayout MakeLayout(const std::vector<std::pair<Stage, const ShaderEntry*>>& stages) {
    VkDescriptorSetLayout sets[kDescriptorSets];
    // Each stage number needs a valid layout, so the empty one is put everywhere first and
    // replaced for the stages that run.
    for (u32 i = 0; i < kDescriptorSets; ++i) sets[i] = emptySetLayout_;
    for (const auto& [s, e] : stages) sets[static_cast<u32>(s)] = e->setLayout;
    VkPipelineLayoutCreateInfo pli{};
    pli.sType = VK_STRUCTURE_TYPE_PIPELINE_LAYOUT_CREATE_INFO;
    pli.setLayoutCount = kDescriptorSets;
    pli.pSetLayouts = sets;
    VkPipelineLayout layout = VK_NULL_HANDLE;
    if (vkCreatePipelineLayout(device_, &pli, nullptr, &layout) != VK_SUCCESS) return VK_NULL_HANDLE;
    return layout;
  }

  // A compute pipeline depends on its program alone, so the program's key serves as the
  // pipeline's.
  const Pipeline* ComputePipeline(const ShaderEntry& cs) {
    auto [it, fresh] = pipelines_.try_emplace(cs.key);
    Pipeline& p = it->second;
    // Failures are kept as well: `ok` is false from the start and set only by success, so a
    // pipeline that could not be made is refused later without another try.
    if (!fresh) return p.ok ? &p : nullptr;
    p.layout = MakeLayout({{Stage::Compute, &cs}});
    if (!p.layout) return nullptr;
    VkComputePipelineCreateInfo cpi{};
    cpi.sType = VK_STRUCTURE_TYPE_COMPUTE_PIPELINE_CREATE_INFO;
    cpi.stage.sType = VK_STRUCTURE_TYPE_PIPELINE_SHADER_STAGE_CREATE_INFO;
    cpi.stage.stage = VK_SHADER_STAGE_COMPUTE_BIT;
    cpi.stage.module = cs.module;
    cpi.stage.pName = "main";
    cpi.layout = p.layout;
    Feedback fb(feedback_, 1);
    cpi.pNext = fb.Chain();
    p.ok = vkCreateComputePipelines(device_, pipelineCache_, 1, &cpi, nullptr, &p.pipeline) == VK_SUCCESS;
    if (p.ok) Count(fb);
    return p.ok ? &p : nullptr;
  }

  // Adds one attachment and narrows the draw's size to it. `slot` is ~0 for the depth view, for
  // which 3-D textures are refused.
  bool AddTarget(DeviceCore& core, Targets& t, const View* v, u32 slot) {
    const Resource* r = v->GetResourcePtr();
    const bool volume = r->GetType() == ResourceDimension::Texture3D;
    if (r->GetType() != ResourceDimension::Texture2D && !(volume && slot != ~0u))
      return Skip(core, "draw to a target that is not a 2-D or 3-D texture: not run on the Vulkan device yet");
    if (t.samples && t.samples != r->GetSampleCount()) return Skip(core, "draw to targets of different sample counts");
    t.samples = r->GetSampleCount();
    const ViewRange& range = v->Range();
    // A 3-D texture has one subresource per mip, so the slice is left out of the index; in an
    // array it is part of it.
    const Subresource& s =
        ResourceAccess::Sub(r, volume ? range.firstMip : CalcSubresource(range.firstMip, range.firstSlice, r->GetMipLevels()));
    // The draw area is what all attachments have in common: targets of 1920x1080 and 1024x2048
    // give 1024x1080. The same goes for the layers.
    t.width = std::min(t.width, s.width);
    t.height = std::min(t.height, s.height);
    t.layers = std::min(t.layers, range.sliceCount);
    t.views.push_back(v);
    if (slot == ~0u) {
      t.depthFormat = vkmap::ImageFormat(r->GetFormat(), r->GetBindFlags());
      if (t.depthFormat == VK_FORMAT_UNDEFINED) return Skip(core, "depth format without a Vulkan format");
      return true;
    }
    VkFormat f = vkmap::ToVk(v->GetViewFormat());
    if (f == VK_FORMAT_UNDEFINED) return Skip(core, "render-target format without a Vulkan format");
    t.slots.push_back(slot);
    t.formats.push_back(f);
    return true;
  }

  // The full key of a graphics pipeline; marks the vertex-buffer slots the layout reads.
  bool PipelineKey(DeviceCore& core, const PipelineState& state,
                   const std::vector<std::pair<Stage, const ShaderEntry*>>& stages, Targets& t,
                   VkPrimitiveTopology topology, Key* key, std::vector<u8>* used) {
    // Everything that GraphicsPipeline bakes into the pipeline has to be added here, or two
    // different states would share one pipeline. What Draw sets as dynamic state is left out:
    // viewport, scissor, blend constants and stencil reference.
    for (const auto& [s, e] : stages) key->Add(e->key);
    key->Add(topology).Add(vkmap::PatchControlPoints(state.topology)).Add(RasterizerDiscard(state));
    if (const InputLayout* il = state.inputLayout.get()) {
      // A Vulkan divisor belongs to a binding: a slot's instance elements share one step rate.
      UINT slotRate[INPUT_SLOT_COUNT];
      // All ones stands for "no instance element seen yet". Two elements of a slot with rates 1
      // and 2 are refused, as the slot has one divisor.
      std::fill(std::begin(slotRate), std::end(slotRate), ~0u);
      for (const InputLayout::Element& e : il->Elements()) {
        if (e.slotClass == InputClassification::PerInstanceData && e.stepRate > 1) {
          if (!maxDivisor_) return Skip(core, "instance step rates above one need a Vulkan device with vertex attribute divisors");
          if (e.stepRate > maxDivisor_) return Skip(core, "instance step rate above the Vulkan device's largest divisor");
        }
        if (e.slotClass == InputClassification::PerInstanceData) {
          if (slotRate[e.inputSlot] != ~0u && slotRate[e.inputSlot] != e.stepRate)
            return Skip(core, "instance elements of one vertex-buffer slot with different step rates");
          slotRate[e.inputSlot] = e.stepRate;
        }
        key->Add(e.semanticName).Add(e.semanticIndex).Add(e.format).Add(e.inputSlot).Add(e.byteOffset).Add(e.slotClass)
            .Add(e.stepRate);
        (*used)[e.inputSlot] = 1;
      }
      // The stride belongs to the bound buffer, not to the input layout, but the pipeline contains
      // it. It is added only for slots that the layout reads.
      for (UINT slot = 0; slot < INPUT_SLOT_COUNT; ++slot)
        if ((*used)[slot]) key->Add(state.vertexBuffers[slot].stride);
    }
    const RasterizerDesc rs = state.rasterizer ? state.rasterizer->Description() : RasterizerDesc{};
    const BlendDesc bs = state.blend ? state.blend->Description() : BlendDesc{};
    const DepthStencilDesc ds = state.depthStencilState ? state.depthStencilState->Description() : DepthStencilDesc{};
    key->Add(rs);
    key->Add(bs.AlphaToCoverageEnable).Add(bs.IndependentBlendEnable);
    // Added field by field, for all render targets whether bound or not.
    for (const RenderTargetBlendDesc& b : bs.RenderTarget)
      key->Add(b.BlendEnable).Add(b.SrcBlend).Add(b.DestBlend).Add(b.BlendOp).Add(b.SrcBlendAlpha).Add(b.DestBlendAlpha)
          .Add(b.BlendOpAlpha).Add(b.RenderTargetWriteMask);
    key->Add(state.sampleMask);
    // Slot and format together: the same format in slot 0 and in slot 1 needs different render
    // passes.
    for (size_t i = 0; i < t.formats.size(); ++i) key->Add(t.slots[i]).Add(t.formats[i]);
    key->Add(t.depthFormat).Add(t.samples);
    if (t.depthFormat != VK_FORMAT_UNDEFINED) {
      DepthStencilViewDesc dv;
      state.depthStencil->GetDesc(&dv);
      // Worked out at each draw, also when the pipeline is found in the cache, because Draw uses
      // it to decide whether the depth buffer was written. Either aspect counts, unless the view
      // is read-only for it.
      t.depthWrites = (ds.DepthEnable && ds.DepthWriteMask == DepthWriteMask::All && !(dv.Flags & DSV_READ_ONLY_DEPTH)) ||
                      (ds.StencilEnable && ds.StencilWriteMask && !(dv.Flags & DSV_READ_ONLY_STENCIL));
      key->Add(ds.DepthEnable).Add(ds.DepthWriteMask).Add(ds.DepthFunc).Add(ds.StencilEnable).Add(ds.StencilReadMask)
          .Add(ds.StencilWriteMask).Add(ds.FrontFace).Add(ds.BackFace).Add(dv.Flags);
    }
    return true;
  }

  // A stream-output draw that rasterizes no stream.
  static bool RasterizerDiscard(const PipelineState& state) {
    const auto* gs = static_cast<const GeometryShader*>(state.Of(Stage::Geometry).shader.get());
    return gs && gs->HasStreamOutput() && gs->RasterizedStream() == SO_NO_RASTERIZED_STREAM;
  }

  // Passes are cached by the slots, formats and samples of the attachments, not by their views, so
  // many framebuffers share one.
  VkRenderPass RenderPass(const Targets& t) {
    Key k;
    for (size_t i = 0; i < t.formats.size(); ++i) k.Add(t.slots[i]).Add(t.formats[i]);
    k.Add(t.depthFormat).Add(t.samples);
    auto [it, fresh] = renderPasses_.try_emplace(k.Text(), VK_NULL_HANDLE);
    if (!fresh) return it->second;
    std::vector<VkAttachmentDescription> attachments;
    // One reference per slot up to the highest in use. Slots 0 and 2 give three, the middle one
    // marked unused, so the program's output numbers still match.
    std::vector<VkAttachmentReference> colour(t.slots.empty() ? 0 : t.slots.back() + 1,
                                              VkAttachmentReference{VK_ATTACHMENT_UNUSED, VK_IMAGE_LAYOUT_UNDEFINED});
    auto attach = [&](VkFormat f, VkImageLayout layout) {
      VkAttachmentDescription a{};
      a.format = f;
      a.samples = static_cast<VkSampleCountFlagBits>(std::max(t.samples, 1u));
      // A draw adds to what the attachments hold, so contents are loaded and stored; clears are
      // separate works.
      a.loadOp = a.stencilLoadOp = VK_ATTACHMENT_LOAD_OP_LOAD;
      a.storeOp = a.stencilStoreOp = VK_ATTACHMENT_STORE_OP_STORE;
      // The pass itself changes no layout. Transition has put the attachments there before, and
      // the layouts kept in the copies stay true after the pass.
      a.initialLayout = a.finalLayout = layout;
      attachments.push_back(a);
      return static_cast<u32>(attachments.size() - 1);
    };
    for (size_t i = 0; i < t.formats.size(); ++i)
      colour[t.slots[i]] = {attach(t.formats[i], VK_IMAGE_LAYOUT_COLOR_ATTACHMENT_OPTIMAL), VK_IMAGE_LAYOUT_COLOR_ATTACHMENT_OPTIMAL};
    VkAttachmentReference depth{VK_ATTACHMENT_UNUSED, VK_IMAGE_LAYOUT_UNDEFINED};
    if (t.depthFormat != VK_FORMAT_UNDEFINED)
      depth = {attach(t.depthFormat, VK_IMAGE_LAYOUT_DEPTH_STENCIL_ATTACHMENT_OPTIMAL), VK_IMAGE_LAYOUT_DEPTH_STENCIL_ATTACHMENT_OPTIMAL};
    VkSubpassDescription sub{};
    sub.pipelineBindPoint = VK_PIPELINE_BIND_POINT_GRAPHICS;
    sub.colorAttachmentCount = static_cast<u32>(colour.size());
    sub.pColorAttachments = colour.data();
    sub.pDepthStencilAttachment = t.depthFormat != VK_FORMAT_UNDEFINED ? &depth : nullptr;
    VkRenderPassCreateInfo rpi{};
    rpi.sType = VK_STRUCTURE_TYPE_RENDER_PASS_CREATE_INFO;
    rpi.attachmentCount = static_cast<u32>(attachments.size());
    rpi.pAttachments = attachments.data();
    rpi.subpassCount = 1;
    rpi.pSubpasses = &sub;
    // A failure stays in the map as null and is not tried again.
    if (vkCreateRenderPass(device_, &rpi, nullptr, &it->second) != VK_SUCCESS) it->second = VK_NULL_HANDLE;
    return it->second;
  }

  const Pipeline* GraphicsPipeline(DeviceCore& core, const std::string& key, const PipelineState& state,
                                   const std::vector<std::pair<Stage, const ShaderEntry*>>& stages, const Targets& t,
                                   VkPrimitiveTopology topology) {
    auto [it, fresh] = pipelines_.try_emplace(key);
    Pipeline& p = it->second;
    // An entry that failed earlier returns null silently: its message was given when it was made.
    if (!fresh) return p.ok ? &p : nullptr;
    p.renderPass = RenderPass(t);
    p.layout = MakeLayout(stages);
    if (!p.renderPass || !p.layout) {
      Skip(core, "no Vulkan render pass or pipeline layout for a draw");
      return nullptr;
    }
    std::vector<VkPipelineShaderStageCreateInfo> shaderStages;
    for (const auto& [s, e] : stages) {
      VkPipelineShaderStageCreateInfo si{};
      si.sType = VK_STRUCTURE_TYPE_PIPELINE_SHADER_STAGE_CREATE_INFO;
      si.stage = StageBit(s);
      si.module = e->module;
      si.pName = "main";
      shaderStages.push_back(si);
    }
    // Vertex input: elements meet the program's inputs by semantic; the
    // location is the input's register.
    std::vector<VkVertexInputAttributeDescription> attributes;
    std::vector<VkVertexInputBindingDescription> bindings;
    std::vector<VkVertexInputBindingDivisorDescriptionEXT> divisors;
    if (const InputLayout* il = state.inputLayout.get()) {
      const auto& inputs = state.Of(Stage::Vertex).shader->Info().inputs;
      bool bound[INPUT_SLOT_COUNT] = {};
      for (const InputLayout::Element& e : il->Elements()) {
        // Direct3D joins layout elements and program inputs by semantic name, without regard to
        // case, and index. Vulkan joins them by location, so the input's register serves as the
        // location.
        auto in = std::find_if(inputs.begin(), inputs.end(), [&](const dxbc::SignatureElement& s) {
          return s.semanticIndex == e.semanticIndex && plat::detail::SameNameIgnoringCase(s.semanticName, e.semanticName);
        });
        if (in == inputs.end()) continue;  // the program does not read it
        VkFormat f = vkmap::ToVk(e.format);
        if (f == VK_FORMAT_UNDEFINED) {
          Skip(core, "vertex element format without a Vulkan format");
          return nullptr;
        }
        attributes.push_back({in->registerIndex, e.inputSlot, f, e.byteOffset});
        // A Vulkan binding is described once, by the first element of its slot that the program
        // reads; that element decides between stepping per vertex and per instance.
        if (!bound[e.inputSlot]) {
          bound[e.inputSlot] = true;
          const bool instance = e.slotClass == InputClassification::PerInstanceData;
          bindings.push_back({e.inputSlot, state.vertexBuffers[e.inputSlot].stride,
                              instance ? VK_VERTEX_INPUT_RATE_INSTANCE : VK_VERTEX_INPUT_RATE_VERTEX});
          // A step rate of 0 (every instance reads the first element) where
          // the device can; elsewhere it steps by one, as before.
          if (instance && maxDivisor_ && (e.stepRate > 1 || (e.stepRate == 0 && zeroDivisor_)))
            divisors.push_back({e.inputSlot, e.stepRate});
        }
      }
    }
    VkPipelineVertexInputDivisorStateCreateInfoEXT divisorState{};
    divisorState.sType = VK_STRUCTURE_TYPE_PIPELINE_VERTEX_INPUT_DIVISOR_STATE_CREATE_INFO_EXT;
    divisorState.vertexBindingDivisorCount = static_cast<u32>(divisors.size());
    divisorState.pVertexBindingDivisors = divisors.data();
    VkPipelineVertexInputStateCreateInfo vi{};
    vi.sType = VK_STRUCTURE_TYPE_PIPELINE_VERTEX_INPUT_STATE_CREATE_INFO;
    // Chained only when there are divisors: the struct needs the extension, and a count of zero is
    // not allowed in it.
    if (!divisors.empty()) vi.pNext = &divisorState;
    vi.vertexBindingDescriptionCount = static_cast<u32>(bindings.size());
    vi.pVertexBindingDescriptions = bindings.data();
    vi.vertexAttributeDescriptionCount = static_cast<u32>(attributes.size());
    vi.pVertexAttributeDescriptions = attributes.data();
    VkPipelineInputAssemblyStateCreateInfo ia{};
    ia.sType = VK_STRUCTURE_TYPE_PIPELINE_INPUT_ASSEMBLY_STATE_CREATE_INFO;
    ia.topology = topology;
    // Strips always cut at the all-ones index.
    ia.primitiveRestartEnable = vkmap::IsStrip(state.topology) ? VK_TRUE : VK_FALSE;
    VkPipelineTessellationStateCreateInfo ts{};
    ts.sType = VK_STRUCTURE_TYPE_PIPELINE_TESSELLATION_STATE_CREATE_INFO;
    ts.patchControlPoints = vkmap::PatchControlPoints(state.topology);
    VkPipelineViewportStateCreateInfo vps{};
    vps.sType = VK_STRUCTURE_TYPE_PIPELINE_VIEWPORT_STATE_CREATE_INFO;
    // One viewport and one scissor, matching Draw, which uses the first of each.
    vps.viewportCount = vps.scissorCount = 1;
    const RasterizerDesc rs = state.rasterizer ? state.rasterizer->Description() : RasterizerDesc{};
    VkPipelineRasterizationStateCreateInfo ra{};
    ra.sType = VK_STRUCTURE_TYPE_PIPELINE_RASTERIZATION_STATE_CREATE_INFO;
    // Direct3D's switch is about clipping and Vulkan's about clamping, so the value is inverted. A
    // device without the feature keeps clipping.
    ra.depthClampEnable = !rs.DepthClipEnable && features_.depthClamp ? VK_TRUE : VK_FALSE;
    ra.polygonMode = rs.FillMode == FillMode::Wireframe && features_.fillModeNonSolid ? VK_POLYGON_MODE_LINE : VK_POLYGON_MODE_FILL;
    ra.cullMode = rs.CullMode == CullMode::Back    ? VK_CULL_MODE_BACK_BIT
                  : rs.CullMode == CullMode::Front ? VK_CULL_MODE_FRONT_BIT
                                                   : VK_CULL_MODE_NONE;
    // The flipped viewport keeps Direct3D's winding as seen on screen.
    ra.frontFace = rs.FrontCounterClockwise ? VK_FRONT_FACE_COUNTER_CLOCKWISE : VK_FRONT_FACE_CLOCKWISE;
    ra.depthBiasEnable = rs.DepthBias || rs.SlopeScaledDepthBias ? VK_TRUE : VK_FALSE;
    ra.depthBiasConstantFactor = static_cast<f32>(rs.DepthBias);
    ra.depthBiasClamp = features_.depthBiasClamp ? rs.DepthBiasClamp : 0.0f;
    ra.depthBiasSlopeFactor = rs.SlopeScaledDepthBias;
    ra.lineWidth = 1;
    ra.rasterizerDiscardEnable = RasterizerDiscard(state) ? VK_TRUE : VK_FALSE;
    const BlendDesc bs = state.blend ? state.blend->Description() : BlendDesc{};
    VkPipelineMultisampleStateCreateInfo ms{};
    ms.sType = VK_STRUCTURE_TYPE_PIPELINE_MULTISAMPLE_STATE_CREATE_INFO;
    // At least 1, because a draw without attachments has a count of 0 in Targets.
    ms.rasterizationSamples = static_cast<VkSampleCountFlagBits>(std::max(t.samples, 1u));
    const VkSampleMask sampleMask = state.sampleMask;
    // The driver reads the mask through this pointer during the creation call, so it must be a
    // local that lives until then.
    ms.pSampleMask = &sampleMask;
    ms.alphaToCoverageEnable = bs.AlphaToCoverageEnable ? VK_TRUE : VK_FALSE;
    const DepthStencilDesc dsd = state.depthStencilState ? state.depthStencilState->Description() : DepthStencilDesc{};
    VkPipelineDepthStencilStateCreateInfo ds{};
    ds.sType = VK_STRUCTURE_TYPE_PIPELINE_DEPTH_STENCIL_STATE_CREATE_INFO;
    if (t.depthFormat != VK_FORMAT_UNDEFINED) {
      DepthStencilViewDesc dv;
      state.depthStencil->GetDesc(&dv);
      const bool hasStencil = vkmap::Aspects(t.depthFormat) & VK_IMAGE_ASPECT_STENCIL_BIT;
      ds.depthTestEnable = dsd.DepthEnable ? VK_TRUE : VK_FALSE;
      // A read-only view switches writes off whatever the state says, since the same image may be
      // bound for reading elsewhere.
      ds.depthWriteEnable = dsd.DepthEnable && dsd.DepthWriteMask == DepthWriteMask::All && !(dv.Flags & DSV_READ_ONLY_DEPTH);
      ds.depthCompareOp = vkmap::Compare(dsd.DepthFunc);
      // A stencil test on a format without stencil is switched off, as there is nothing to test
      // against.
      ds.stencilTestEnable = dsd.StencilEnable && hasStencil ? VK_TRUE : VK_FALSE;
      auto face = [&](const DepthStencilOpDesc& f) {
        VkStencilOpState s{};
        s.failOp = vkmap::Stencil(f.StencilFailOp);
        s.passOp = vkmap::Stencil(f.StencilPassOp);
        s.depthFailOp = vkmap::Stencil(f.StencilDepthFailOp);
        s.compareOp = vkmap::Compare(f.StencilFunc);
        s.compareMask = dsd.StencilReadMask;
        // With a read-only stencil view the test still runs and the mask of 0 keeps its operations
        // from changing anything.
        s.writeMask = dv.Flags & DSV_READ_ONLY_STENCIL ? 0 : dsd.StencilWriteMask;
        return s;
      };
      ds.front = face(dsd.FrontFace);
      ds.back = face(dsd.BackFace);
    }
    std::vector<VkPipelineColorBlendAttachmentState> blends(t.slots.empty() ? 0 : t.slots.back() + 1);
    for (size_t i = 0; i < blends.size(); ++i) {
      // Without independent blending the first description holds for all targets.
      const RenderTargetBlendDesc& b = bs.RenderTarget[bs.IndependentBlendEnable ? i : 0];
      VkPipelineColorBlendAttachmentState& a = blends[i];
      a.blendEnable = b.BlendEnable ? VK_TRUE : VK_FALSE;
      a.srcColorBlendFactor = vkmap::Factor(b.SrcBlend);
      a.dstColorBlendFactor = vkmap::Factor(b.DestBlend);
      a.colorBlendOp = vkmap::Operation(b.BlendOp);
      a.srcAlphaBlendFactor = vkmap::Factor(b.SrcBlendAlpha);
      a.dstAlphaBlendFactor = vkmap::Factor(b.DestBlendAlpha);
      a.alphaBlendOp = vkmap::Operation(b.BlendOpAlpha);
      // Only the low four bits mean something: one each for red, green, blue and alpha.
      a.colorWriteMask = b.RenderTargetWriteMask & 0xF;
    }
    VkPipelineColorBlendStateCreateInfo cb{};
    cb.sType = VK_STRUCTURE_TYPE_PIPELINE_COLOR_BLEND_STATE_CREATE_INFO;
    cb.attachmentCount = static_cast<u32>(blends.size());
    cb.pAttachments = blends.data();
    const VkDynamicState dynamic[] = {VK_DYNAMIC_STATE_VIEWPORT, VK_DYNAMIC_STATE_SCISSOR, VK_DYNAMIC_STATE_BLEND_CONSTANTS,
                                      VK_DYNAMIC_STATE_STENCIL_REFERENCE};
    VkPipelineDynamicStateCreateInfo dy{};
    dy.sType = VK_STRUCTURE_TYPE_PIPELINE_DYNAMIC_STATE_CREATE_INFO;
    dy.dynamicStateCount = 4;
    dy.pDynamicStates = dynamic;
    VkGraphicsPipelineCreateInfo gpi{};
    gpi.sType = VK_STRUCTURE_TYPE_GRAPHICS_PIPELINE_CREATE_INFO;
    gpi.stageCount = static_cast<u32>(shaderStages.size());
    gpi.pStages = shaderStages.data();
    gpi.pVertexInputState = &vi;
    gpi.pInputAssemblyState = &ia;
    // Given only for patches, since 0 control points is not a valid count.
    gpi.pTessellationState = ts.patchControlPoints ? &ts : nullptr;
    gpi.pViewportState = &vps;
    gpi.pRasterizationState = &ra;
    gpi.pMultisampleState = &ms;
    gpi.pDepthStencilState = &ds;
    gpi.pColorBlendState = &cb;
    gpi.pDynamicState = &dy;
    gpi.layout = p.layout;
    gpi.renderPass = p.renderPass;
    Feedback fb(feedback_, gpi.stageCount);
    gpi.pNext = fb.Chain();
    // Only a success is counted; a failed pipeline keeps `ok` false and its layout stays with the
    // entry for the destructor.
    if (vkCreateGraphicsPipelines(device_, pipelineCache_, 1, &gpi, nullptr, &p.pipeline) == VK_SUCCESS) Count(fb);
    else {
      p.pipeline = VK_NULL_HANDLE;
      Skip(core, "the Vulkan device made no pipeline for a draw");
      return nullptr;
    }
    p.ok = true;
    return &p;
  }

  // ---- caches between starts ------------------------------------------------------

  // What the driver says of a pipeline's creation (where it tells).
  struct Feedback {
    // The struct handed to the driver points at the members `whole` and `perStage`, so the object
    // must not be copied or moved between here and Count.
    Feedback(bool on, u32 stages) : on(on), perStage(stages) {
      info.sType = VK_STRUCTURE_TYPE_PIPELINE_CREATION_FEEDBACK_CREATE_INFO_EXT;
      info.pPipelineCreationFeedback = &whole;
      info.pipelineStageCreationFeedbackCount = stages;
      info.pPipelineStageCreationFeedbacks = perStage.data();
    }
    // Null when the extension is off, as an unknown struct may not be chained. Count then gets no
    // answer from the driver.
    const void* Chain() const { return on ? &info : nullptr; }
    bool on;
    VkPipelineCreationFeedbackEXT whole{};
    std::vector<VkPipelineCreationFeedbackEXT> perStage;
    VkPipelineCreationFeedbackCreateInfoEXT info{};
  };
  void Count(const Feedback& fb) {
    // Only a confirmed hit in the cache is not counted. Without the extension, or when the driver
    // gives no valid answer, the pipeline counts as compiled, so pipelinesCompiled_ may be too
    // high but a new pipeline is not overlooked.
    const bool told = fb.on && (fb.whole.flags & VK_PIPELINE_CREATION_FEEDBACK_VALID_BIT_EXT);
    if (!told || !(fb.whole.flags & VK_PIPELINE_CREATION_FEEDBACK_APPLICATION_PIPELINE_CACHE_HIT_BIT_EXT)) ++pipelinesCompiled_;
  }

  static std::vector<u8> ReadFile(const std::string& path) {
    std::vector<u8> bytes;
    FILE* f = std::fopen(path.c_str(), "rb");
    // A file that cannot be opened looks the same as an empty one; the callers take both as "no
    // cache yet".
    if (!f) return bytes;
    u8 chunk[65536];
    for (size_t n; (n = std::fread(chunk, 1, sizeof chunk, f)) > 0;) bytes.insert(bytes.end(), chunk, chunk + n);
    std::fclose(f);
    return bytes;
  }
  // Whole or not at all: a temporary file renamed over the old one.
  static bool WriteFile(const std::string& path, const std::vector<u8>& bytes) {
    const std::string temp = path + ".new";
    FILE* f = std::fopen(temp.c_str(), "wb");
    if (!f) return false;
    const bool written = std::fwrite(bytes.data(), 1, bytes.size(), f) == bytes.size();
    // The close comes first in the condition, so the file is closed in all cases before it is
    // renamed or removed. It can also fail by itself when buffered data does not reach the disk,
    // and the old file is then kept.
    if (std::fclose(f) != 0 || !written || std::rename(temp.c_str(), path.c_str()) != 0) {
      std::remove(temp.c_str());
      return false;
    }
    return true;
  }
  void SaveCaches() {
    // Without a compiled pipeline the driver's cache holds what was read.
    const bool pipelines = pipelineCache_ && pipelinesCompiled_.load();
    // Nothing new, nothing written: an unchanged start leaves the files alone.
    if (cacheFolder_.empty() || (!cacheChanged_ && !pipelines)) return;
    std::error_code failed;
    // The comma makes the error code the condition. The function's own result is false when the
    // folder already exists, which is no failure.
    if (std::filesystem::create_directories(cacheFolder_, failed), failed) return;
    if (cacheChanged_) (void)WriteFile(cacheFolder_ + "/translations.bin", WriteTranslationCache(diskTranslations_, translator_->Version()));
    size_t size = 0;
    if (!pipelines || vkGetPipelineCacheData(device_, pipelineCache_, &size, nullptr) != VK_SUCCESS || !size) return;
    std::vector<u8> data(size);
    if (vkGetPipelineCacheData(device_, pipelineCache_, &size, data.data()) != VK_SUCCESS) return;
    // The driver may fill in less than the size it first named, so the tail is cut off before
    // writing.
    data.resize(size);
    (void)WriteFile(cacheFolder_ + "/pipelines.bin", data);
  }

  std::unique_ptr<ShaderTranslator> translator_;
  VkInstance instance_ = VK_NULL_HANDLE;
  VkDebugUtilsMessengerEXT messenger_ = VK_NULL_HANDLE;
  VkPhysicalDevice physical_ = VK_NULL_HANDLE;
  VkPhysicalDeviceProperties properties_{};
  VkPhysicalDeviceFeatures features_{};
  VkPhysicalDeviceMemoryProperties memory_{};
  VkDevice device_ = VK_NULL_HANDLE;
  VkQueue queue_ = VK_NULL_HANDLE;
  u32 family_ = 0;
  VkCommandPool pool_ = VK_NULL_HANDLE;
  VkCommandBuffer cmd_ = VK_NULL_HANDLE;  // of every batch, in turn
  VkFence fence_ = VK_NULL_HANDLE;
  // Descriptor sets of the works that fit, from shared pools emptied when
  // their batch completed.
  static constexpr u32 kSharedSets = 256;
  // Per type and pool. A work that needs more than this, or more sets than kSharedSets, gets a
  // pool of its own in AllocateSets.
  static constexpr u32 kSharedDescriptors = 1024;
  std::vector<VkDescriptorPool> setPools_;
  size_t setPoolsUsed_ = 0;  // the pools the open batch allocated from
  // A batch is submitted at a flush point, or once it holds this many works,
  // staging bytes or bytes of buffer copies moved from.
  static constexpr u32 kBatchWorks = 4096;
  // 64 MiB, applied separately to staging memory and to retired buffers.
  static constexpr u64 kBatchBytes = u64{64} << 20;
  // Spare buffers a copy keeps for its next moves, in bytes.
  static constexpr u64 kSpareBytes = u64{16} << 20;
  VkDescriptorSetLayout emptySetLayout_ = VK_NULL_HANDLE;
  std::string name_;
  std::mutex messageLock_;
  std::vector<std::string> messages_;
  std::atomic<u64> uploads_{0};
  std::atomic<u64> translations_{0};
  std::atomic<u64> pipelinesCompiled_{0};
  std::atomic<u64> setsWritten_{0};
  std::atomic<u64> setsReused_{0};
  bool feedback_ = false;  // the device tells pipeline-cache hits
  VkPipelineCache pipelineCache_ = VK_NULL_HANDLE;
  std::string cacheFolder_;
  TranslationCache diskTranslations_;  // by ShaderEntry key; guarded by workLock_
  bool cacheChanged_ = false;
  // Everything below is guarded by workLock_: the queue and the command
  // pool take one submitter at a time (devices may share the executor).
  mutable std::mutex workLock_;
  Work batch_;
  // Starts at 1 because a new copy's mark is 0: it would otherwise look as if the open batch
  // already used it.
  u64 batchSerial_ = 1;      // of the open (or next) batch
  u32 failSubmissions_ = 0;  // test hook
  std::vector<std::string> unreported_;  // failures of batches submitted without a device at hand
  // The batch keeps pointers to these entries for undoing, which is possible because an
  // unordered_map does not move its elements when it grows. Forget submits a batch that uses an
  // entry before erasing it.
  std::unordered_map<const Resource*, Mirror> mirrors_;
  std::unordered_map<std::string, ShaderEntry> shaders_;   // by ShaderKey
  std::unordered_map<std::string, Pipeline> pipelines_;    // compute by ShaderKey, graphics by their full key
  std::unordered_map<std::string, VkRenderPass> renderPasses_;
  std::unordered_map<std::string, VkSampler> samplers_;
  // Zero resources for unbound views and constant buffers.
  struct ZeroImage {
    // Used for its handles, format and layer count; its layout list stays empty, since a zero
    // image remains in the general layout.
    Mirror image;
    VkImageView view = VK_NULL_HANDLE;
    bool written = true;  // not zeros (new, or bound as a UAV since the last clear)
  };
  VkBuffer zeroBuffer_ = VK_NULL_HANDLE;
  VkDeviceMemory zeroMemory_ = VK_NULL_HANDLE;
  bool zeroBufferWritten_ = false;  // bound as a UAV since its last fill
  u64 zeroBytes_ = 0;
  std::unordered_map<std::string, VkBufferView> zeroBufferViews_;   // by format and storage use
  std::unordered_map<std::string, ZeroImage> zeroImages_;           // by shape and format
  // Image and buffer views of the device's views, and the framebuffers made
  // of attachment views (by render pass, views and extent); all go with a view.
  std::unordered_map<const View*, ViewObjects> viewObjects_;
  std::unordered_map<std::string, Framebuffer> framebuffers_;
  bool surfaces_ = false;  // window surfaces and swap chains are enabled
  VkQueryPool timestampPool_ = VK_NULL_HANDLE;
  // How many low bits of a time stamp are valid on the queue; TimeStamp masks the rest away.
  u32 timestampBits_ = 0;
  u64 timestampFrequency_ = 0;
  // Transform feedback (stream output and DrawAuto), when the device has it.
  bool xfb_ = false;
  bool xfbDraw_ = false;
  u32 maxDivisor_ = 0;  // 0: no instance step rates other than one
  bool zeroDivisor_ = false;
  PFN_vkCmdBindTransformFeedbackBuffersEXT bindXfb_ = nullptr;
  PFN_vkCmdBeginTransformFeedbackEXT beginXfb_ = nullptr;
  PFN_vkCmdEndTransformFeedbackEXT endXfb_ = nullptr;
  PFN_vkCmdDrawIndirectByteCountEXT drawXfb_ = nullptr;
  std::unordered_map<const Resource*, XfbCounter> counters_;  // of stream-output buffers
  std::unordered_map<const void*, WindowChain> windows_;  // by owner
};

}  // namespace vkexec

std::unique_ptr<VulkanExecutor> VulkanExecutor::Create(const VulkanOptions& options, std::string* why) {
  // Owned from the start, so that a failed Init returns null and the destructor releases what was
  // already made.
  auto e = std::make_unique<vkexec::Executor>();
  if (!e->Init(options, why)) return nullptr;
  return e;
}

}  // namespace plat::gpu
