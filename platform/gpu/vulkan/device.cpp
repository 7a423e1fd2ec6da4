// Set-up of the executor's core: instance, device, queue and what the
// device offers.
#include "platform/gpu/vulkan/device.h"

#include <algorithm>
#include <cassert>
#include <cstring>

namespace plat::gpu::vkexec {

// Device extensions chosen, and the feature structures that go with them
// (alive until the device is made).
struct VulkanDevice::DeviceChoice {
  // ChooseExtensions fills this list, and Offers searches nothing else, so until then it answers
  // false for every name.
  std::vector<VkExtensionProperties> offered;
  std::vector<const char*> extensions;
  // MakeDevice links these two members into the creation chain by address, so the object holding
  // them has to outlive vkCreateDevice. Init keeps it in a local for that reason.
  VkPhysicalDeviceTransformFeedbackFeaturesEXT xfbFeatures{};
  VkPhysicalDeviceVertexAttributeDivisorFeaturesEXT divisorFeatures{};

  bool Offers(const char* name) const {
    return std::any_of(offered.begin(), offered.end(),
                       [&](const VkExtensionProperties& e) { return std::strcmp(e.extensionName, name) == 0; });
  }
};

VulkanDevice::~VulkanDevice() {
  // Children go before their parents: the query pool before its device, the messenger before its
  // instance. Each handle is tested because Init can stop halfway and leave the later ones null.
  if (device) {
    if (timestamps) vkDestroyQueryPool(device, timestamps, nullptr);
    vkDestroyDevice(device, nullptr);
  }
  if (messenger_) {
    // Debug-utils functions belong to an extension, so the pointer is fetched through the
    // instance, which therefore must still be alive here.
    auto destroy = reinterpret_cast<PFN_vkDestroyDebugUtilsMessengerEXT>(
        vkGetInstanceProcAddr(instance, "vkDestroyDebugUtilsMessengerEXT"));
    if (destroy) destroy(instance, messenger_, nullptr);
  }
  if (instance) vkDestroyInstance(instance, nullptr);
}

// The order matters, since each step reads what earlier ones left: PickDevice needs the instance,
// ChooseExtensions narrows the `surfaces` flag that MakeInstance set, and MakeTimestampPool needs
// both the device and the queue families. After a failure the handles already made stay in the
// members for the destructor to release.
bool VulkanDevice::Init(const VulkanOptions& options, std::string* why) {
  assert(!instance && !device);  // made once
  if (!MakeInstance(options, why) || !PickDevice(why)) return false;
  ChooseFeatures();
  DeviceChoice choice;
  ChooseExtensions(choice);
  if (!MakeDevice(choice, why)) return false;
  vkGetPhysicalDeviceMemoryProperties(physical, &memoryProperties);
  MakeTimestampPool();
  return true;
}

bool VulkanDevice::MakeInstance(const VulkanOptions& options, std::string* why) {
  VkApplicationInfo app{};
  app.sType = VK_STRUCTURE_TYPE_APPLICATION_INFO;
  app.pApplicationName = "talvaren";
  app.apiVersion = VK_API_VERSION_1_1;
  std::vector<const char*> layers, extensions;
  // Validation that was asked for is mandatory: a missing layer fails the set-up. Missing surface
  // extensions, in contrast, only leave `surfaces` false.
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
  // Window surfaces, when the instance offers every extension they need.
  {
    u32 n = 0;
    vkEnumerateInstanceExtensionProperties(nullptr, &n, nullptr);
    std::vector<VkExtensionProperties> offered(n);
    vkEnumerateInstanceExtensionProperties(nullptr, &n, offered.data());
    auto offers = [&](const std::string& name) {
      return std::any_of(offered.begin(), offered.end(), [&](const VkExtensionProperties& e) { return name == e.extensionName; });
    };
    // All or nothing: a partly offered list adds no extension. The test for emptiness is needed
    // because all_of is true of an empty list, which would claim surfaces nobody asked for.
    surfaces = !options.surfaceExtensions.empty() &&
               std::all_of(options.surfaceExtensions.begin(), options.surfaceExtensions.end(), offers);
    if (surfaces)
      for (const std::string& e : options.surfaceExtensions) extensions.push_back(e.c_str());
  }
  VkInstanceCreateInfo ici{};
  ici.sType = VK_STRUCTURE_TYPE_INSTANCE_CREATE_INFO;
  ici.pApplicationInfo = &app;
  ici.enabledLayerCount = static_cast<u32>(layers.size());
  ici.ppEnabledLayerNames = layers.data();
  ici.enabledExtensionCount = static_cast<u32>(extensions.size());
  ici.ppEnabledExtensionNames = extensions.data();
  if (vkCreateInstance(&ici, nullptr, &instance) != VK_SUCCESS) {
    // The handle is reset so that the destructor's test skips it.
    instance = VK_NULL_HANDLE;
    return Fail(why, "no Vulkan instance");
  }
  if (!options.validation) return true;
  VkDebugUtilsMessengerCreateInfoEXT mci{};
  mci.sType = VK_STRUCTURE_TYPE_DEBUG_UTILS_MESSENGER_CREATE_INFO_EXT;
  mci.messageSeverity = VK_DEBUG_UTILS_MESSAGE_SEVERITY_WARNING_BIT_EXT | VK_DEBUG_UTILS_MESSAGE_SEVERITY_ERROR_BIT_EXT;
  mci.messageType = VK_DEBUG_UTILS_MESSAGE_TYPE_GENERAL_BIT_EXT | VK_DEBUG_UTILS_MESSAGE_TYPE_VALIDATION_BIT_EXT |
                    VK_DEBUG_UTILS_MESSAGE_TYPE_PERFORMANCE_BIT_EXT;
  mci.pfnUserCallback = &VulkanDevice::OnMessage;
  // The messenger keeps this raw pointer, so the object has to stay at the same address until the
  // destructor removes the messenger.
  mci.pUserData = this;
  auto create = reinterpret_cast<PFN_vkCreateDebugUtilsMessengerEXT>(
      vkGetInstanceProcAddr(instance, "vkCreateDebugUtilsMessengerEXT"));
  if (!create || create(instance, &mci, nullptr, &messenger_) != VK_SUCCESS) return Fail(why, "no validation messenger");
  return true;
}

// The machine's first device, with a queue that draws and computes.
bool VulkanDevice::PickDevice(std::string* why) {
  u32 count = 0;
  vkEnumeratePhysicalDevices(instance, &count, nullptr);
  if (!count) return Fail(why, "no Vulkan device");
  std::vector<VkPhysicalDevice> devices(count);
  vkEnumeratePhysicalDevices(instance, &count, devices.data());
  // Later devices are not tried, even when this one turns out to lack a suitable queue.
  physical = devices[0];
  vkGetPhysicalDeviceProperties(physical, &properties);
  name = properties.deviceName;

  // `count` is reused here and from now on holds the number of queue families.
  vkGetPhysicalDeviceQueueFamilyProperties(physical, &count, nullptr);
  // Kept as a member because MakeTimestampPool later reads the chosen family's timestamp bits.
  families_.resize(count);
  vkGetPhysicalDeviceQueueFamilyProperties(physical, &count, families_.data());
  // ~0u stands for "none found" and also ends the loop at the first match. Both bits must be in
  // one family: with a transfer-only family 0, a compute-only family 1 and a family 2 that has
  // both, the result is 2.
  family = ~0u;
  for (u32 i = 0; i < count && family == ~0u; ++i)
    if ((families_[i].queueFlags & (VK_QUEUE_GRAPHICS_BIT | VK_QUEUE_COMPUTE_BIT)) ==
        (VK_QUEUE_GRAPHICS_BIT | VK_QUEUE_COMPUTE_BIT))
      family = i;
  if (family == ~0u) return Fail(why, "no graphics and compute queue on " + name);
  return true;
}

// What Direct3D 11 takes for granted, where the device has it.
void VulkanDevice::ChooseFeatures() {
  VkPhysicalDeviceFeatures have;
  vkGetPhysicalDeviceFeatures(physical, &have);
  // Features are copied one at a time from what the device reports, because vkCreateDevice fails
  // when asked for a feature the device lacks. A feature needed by new code has to be added to
  // this list, or it is not requested.
  features.shaderStorageImageWriteWithoutFormat = have.shaderStorageImageWriteWithoutFormat;
  features.shaderStorageImageReadWithoutFormat = have.shaderStorageImageReadWithoutFormat;
  features.fragmentStoresAndAtomics = have.fragmentStoresAndAtomics;
  features.vertexPipelineStoresAndAtomics = have.vertexPipelineStoresAndAtomics;
  features.geometryShader = have.geometryShader;
  features.tessellationShader = have.tessellationShader;
  features.shaderTessellationAndGeometryPointSize = have.shaderTessellationAndGeometryPointSize;
  features.depthClamp = have.depthClamp;
  features.depthBiasClamp = have.depthBiasClamp;
  features.samplerAnisotropy = have.samplerAnisotropy;
  features.imageCubeArray = have.imageCubeArray;
  features.independentBlend = have.independentBlend;
  features.dualSrcBlend = have.dualSrcBlend;
  features.fillModeNonSolid = have.fillModeNonSolid;
  features.textureCompressionBC = have.textureCompressionBC;
  features.robustBufferAccess = have.robustBufferAccess;
}

// Device extensions: swap chains for the windows, transform feedback for
// stream output, binding divisors for instance step rates other than one,
// and pipeline-creation feedback to tell cache hits.
namespace {

// An extension's feature and property structures, each filled under its query.
void QueryExtension(VkPhysicalDevice physical, void* features, void* properties) {
  // The caller sets sType on both structures beforehand, since the driver recognises chained
  // structures by it. The void pointers let one function serve different extensions. These "2"
  // queries are core from Vulkan 1.1, the version MakeInstance asks for.
  VkPhysicalDeviceFeatures2 f2{};
  f2.sType = VK_STRUCTURE_TYPE_PHYSICAL_DEVICE_FEATURES_2;
  f2.pNext = features;
  vkGetPhysicalDeviceFeatures2(physical, &f2);
  VkPhysicalDeviceProperties2 p2{};
  p2.sType = VK_STRUCTURE_TYPE_PHYSICAL_DEVICE_PROPERTIES_2;
  p2.pNext = properties;
  vkGetPhysicalDeviceProperties2(physical, &p2);
}

}  // namespace

void VulkanDevice::ChooseExtensions(DeviceChoice& choice) {
  u32 n = 0;
  vkEnumerateDeviceExtensionProperties(physical, nullptr, &n, nullptr);
  choice.offered.resize(n);
  vkEnumerateDeviceExtensionProperties(physical, nullptr, &n, choice.offered.data());
  if (surfaces) {
    // From here on `surfaces` means that both the instance and the device can present.
    surfaces = choice.Offers(VK_KHR_SWAPCHAIN_EXTENSION_NAME);
    if (surfaces) choice.extensions.push_back(VK_KHR_SWAPCHAIN_EXTENSION_NAME);
  }
  VkPhysicalDeviceTransformFeedbackFeaturesEXT& xfbFeatures = choice.xfbFeatures;
  xfbFeatures.sType = VK_STRUCTURE_TYPE_PHYSICAL_DEVICE_TRANSFORM_FEEDBACK_FEATURES_EXT;
  if (choice.Offers(VK_EXT_TRANSFORM_FEEDBACK_EXTENSION_NAME)) {
    VkPhysicalDeviceTransformFeedbackPropertiesEXT xfbProps{};
    xfbProps.sType = VK_STRUCTURE_TYPE_PHYSICAL_DEVICE_TRANSFORM_FEEDBACK_PROPERTIES_EXT;
    QueryExtension(physical, &xfbFeatures, &xfbProps);
    // The feature bit alone is not enough: a device with fewer buffers than SO_TARGET_SLOTS could
    // not bind every stream-output slot, so it counts as having no transform feedback and the
    // extension is not enabled.
    xfb = xfbFeatures.transformFeedback && xfbProps.maxTransformFeedbackBuffers >= SO_TARGET_SLOTS;
    xfbDraw = xfb && xfbProps.transformFeedbackDraw;
    // The structure the query filled is later passed to vkCreateDevice as the request, so clearing
    // a field here means the feature is not enabled.
    xfbFeatures.geometryStreams = VK_FALSE;  // the translator writes stream 0 only
    xfbFeatures.pNext = nullptr;
    if (xfb) choice.extensions.push_back(VK_EXT_TRANSFORM_FEEDBACK_EXTENSION_NAME);
  }
  VkPhysicalDeviceVertexAttributeDivisorFeaturesEXT& divisorFeatures = choice.divisorFeatures;
  divisorFeatures.sType = VK_STRUCTURE_TYPE_PHYSICAL_DEVICE_VERTEX_ATTRIBUTE_DIVISOR_FEATURES_EXT;
  if (choice.Offers(VK_EXT_VERTEX_ATTRIBUTE_DIVISOR_EXTENSION_NAME)) {
    VkPhysicalDeviceVertexAttributeDivisorPropertiesEXT divisorProps{};
    divisorProps.sType = VK_STRUCTURE_TYPE_PHYSICAL_DEVICE_VERTEX_ATTRIBUTE_DIVISOR_PROPERTIES_EXT;
    QueryExtension(physical, &divisorFeatures, &divisorProps);
    divisorFeatures.pNext = nullptr;
    // A nonzero maxDivisor is also what MakeDevice tests before it chains the divisor structure,
    // so the limit and the extension are set together.
    if (divisorFeatures.vertexAttributeInstanceRateDivisor) {
      maxDivisor = divisorProps.maxVertexAttribDivisor;
      zeroDivisor = divisorFeatures.vertexAttributeInstanceRateZeroDivisor;
      choice.extensions.push_back(VK_EXT_VERTEX_ATTRIBUTE_DIVISOR_EXTENSION_NAME);
    }
  }
  feedback = choice.Offers(VK_EXT_PIPELINE_CREATION_FEEDBACK_EXTENSION_NAME);
  if (feedback) choice.extensions.push_back(VK_EXT_PIPELINE_CREATION_FEEDBACK_EXTENSION_NAME);
}

bool VulkanDevice::MakeDevice(DeviceChoice& choice, std::string* why) {
  float priority = 1;
  VkDeviceQueueCreateInfo qci{};
  qci.sType = VK_STRUCTURE_TYPE_DEVICE_QUEUE_CREATE_INFO;
  qci.queueFamilyIndex = family;
  qci.queueCount = 1;
  qci.pQueuePriorities = &priority;
  VkDeviceCreateInfo dci{};
  dci.sType = VK_STRUCTURE_TYPE_DEVICE_CREATE_INFO;
  dci.queueCreateInfoCount = 1;
  dci.pQueueCreateInfos = &qci;
  dci.pEnabledFeatures = &features;
  // Each structure is put in front of the chain, and only if its extension was enabled. With both
  // present the chain runs xfbFeatures, divisorFeatures, null; with neither, pNext stays null.
  void* featureChain = nullptr;
  if (maxDivisor) {
    choice.divisorFeatures.pNext = featureChain;
    featureChain = &choice.divisorFeatures;
  }
  if (xfb) {
    choice.xfbFeatures.pNext = featureChain;
    featureChain = &choice.xfbFeatures;
  }
  dci.pNext = featureChain;
  dci.enabledExtensionCount = static_cast<u32>(choice.extensions.size());
  dci.ppEnabledExtensionNames = choice.extensions.data();
  if (vkCreateDevice(physical, &dci, nullptr, &device) != VK_SUCCESS) {
    device = VK_NULL_HANDLE;
    return Fail(why, "no logical device on " + name);
  }
  vkGetDeviceQueue(device, family, 0, &queue);
  // The entry points are looked up on the device, so this has to follow its creation.
  if (xfb) LoadTransformFeedback();
  return true;
}

void VulkanDevice::LoadTransformFeedback() {
  // `fn` points to a function-pointer member; removing one pointer level from its type gives the
  // type to cast to, so one lambda loads every signature.
  auto load = [&](auto* fn, const char* entry) {
    *fn = reinterpret_cast<std::remove_pointer_t<decltype(fn)>>(vkGetDeviceProcAddr(device, entry));
    return *fn != nullptr;
  };
  // The first missing entry point ends the chain and clears `xfb`, even though the extension was
  // enabled. Callers can then rely on `xfb` to mean that all four pointers are set.
  xfb = load(&bindXfb, "vkCmdBindTransformFeedbackBuffersEXT") && load(&beginXfb, "vkCmdBeginTransformFeedbackEXT") &&
        load(&endXfb, "vkCmdEndTransformFeedbackEXT") && load(&drawXfb, "vkCmdDrawIndirectByteCountEXT");
  // Must come after the line above, as it uses the updated `xfb`.
  xfbDraw = xfbDraw && xfb;
}

void VulkanDevice::MakeTimestampPool() {
  timestampBits = families_[family].timestampValidBits;
  // Zero valid bits means the queue family cannot write timestamps. Neither this nor a failed pool
  // creation fails Init; the device just goes without a pool.
  if (!timestampBits || properties.limits.timestampPeriod <= 0) return;
  VkQueryPoolCreateInfo qpi{};
  qpi.sType = VK_STRUCTURE_TYPE_QUERY_POOL_CREATE_INFO;
  qpi.queryType = VK_QUERY_TYPE_TIMESTAMP;
  qpi.queryCount = kTimestampSlots;
  if (vkCreateQueryPool(device, &qpi, nullptr, &timestamps) != VK_SUCCESS) timestamps = VK_NULL_HANDLE;
  // timestampPeriod is in nanoseconds per tick, so this is ticks per second, with 0.5 added to
  // round to nearest. A period of 40 gives 25000000; a period of 6 gives 166666666.67, stored as
  // 166666667.
  timestampFrequency = static_cast<u64>(1e9 / properties.limits.timestampPeriod + 0.5);
}

std::vector<std::string> VulkanDevice::TakeValidationMessages() {
  // OnMessage can run on whichever thread makes a Vulkan call, hence the lock.
  std::lock_guard hold(messageLock_);
  // An empty list is swapped in, so each message is handed out once.
  return std::exchange(messages_, {});
}

VkBool32 VKAPI_PTR VulkanDevice::OnMessage(VkDebugUtilsMessageSeverityFlagBitsEXT, VkDebugUtilsMessageTypeFlagsEXT,
                                           const VkDebugUtilsMessengerCallbackDataEXT* data, void* user) {
  auto* self = static_cast<VulkanDevice*>(user);
  // Direct3D lets a stage produce what the next one does not read (vertex
  // elements, varyings, pixel outputs without a target): harmless, and no
  // fault of the program.
  if (data && data->pMessageIdName && std::strcmp(data->pMessageIdName, "UNASSIGNED-CoreValidation-Shader-OutputNotConsumed") == 0)
    return VK_FALSE;
  // The callback runs inside the Vulkan call that caused it, so making a Vulkan call while holding
  // this lock could deadlock.
  std::lock_guard hold(self->messageLock_);
  // The text is copied into a string because the callback data is valid only during the callback.
  self->messages_.push_back(data && data->pMessage ? data->pMessage : "validation message");
  // VK_FALSE lets the Vulkan call that raised the message carry on instead of being aborted.
  return VK_FALSE;
}

}  // namespace plat::gpu::vkexec
