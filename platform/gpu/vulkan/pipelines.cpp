// Translated programs, render passes and pipelines.
#include "platform/gpu/vulkan/pipelines.h"

#include <algorithm>
#include <cassert>
#include <cmath>

#include "platform/detail/path.h"
#include "platform/gpu/spirv_point_size.h"
#include "platform/gpu/vulkan_mapping.h"

namespace plat::gpu::vkexec {

namespace {

// A program's key: its container checksum, size and stage.
std::string ShaderKey(const Shader& s) {
  // The key takes the first 20 bytes as they are, or fewer for a shorter program. They may contain
  // zero bytes, so the string is built with a length and must not be treated as a C string.
  const std::vector<u8>& b = s.Bytecode();
  std::string key(reinterpret_cast<const char*>(b.data()), std::min<size_t>(b.size(), 20));
  Key k;
  k.Add(static_cast<u64>(b.size())).Add(static_cast<u32>(s.GetStage()));
  return key + k.Text();
}

}  // namespace

// What the driver says of a pipeline's creation (where it tells).
struct Pipelines::Feedback {
  // The info structure points at members of this same object, so a copied or moved Feedback would
  // still point into the old one. It must also live until the create call returns, as the driver
  // writes through these pointers.
  Feedback(bool on, u32 stages) : on(on), perStage(stages) {
    info.sType = VK_STRUCTURE_TYPE_PIPELINE_CREATION_FEEDBACK_CREATE_INFO_EXT;
    info.pPipelineCreationFeedback = &whole;
    info.pipelineStageCreationFeedbackCount = stages;
    info.pPipelineStageCreationFeedbacks = perStage.data();
  }
  // Null where the device does not report feedback, so that the extension's structure is not
  // chained there.
  const void* Chain() const { return on ? &info : nullptr; }
  bool on;
  VkPipelineCreationFeedbackEXT whole{};
  std::vector<VkPipelineCreationFeedbackEXT> perStage;
  VkPipelineCreationFeedbackCreateInfoEXT info{};
};

// Counts a pipeline as compiled unless the driver said, with valid feedback, that it came from the
// pipeline cache. Without feedback every created pipeline counts.
void Pipelines::Count(const Feedback& fb) {
  const bool told = fb.on && (fb.whole.flags & VK_PIPELINE_CREATION_FEEDBACK_VALID_BIT_EXT);
  if (!told || !(fb.whole.flags & VK_PIPELINE_CREATION_FEEDBACK_APPLICATION_PIPELINE_CACHE_HIT_BIT_EXT)) ++pipelinesCompiled_;
}

// Render passes are destroyed from their own map, not with the pipelines, because several
// pipelines can hold the same one. Entries whose creation failed are still in the maps with null
// handles, which Vulkan's destroy calls accept.
Pipelines::~Pipelines() {
  if (!vk_.device) return;
  for (auto& [key, p] : pipelines_) {
    vkDestroyPipeline(vk_.device, p.pipeline, nullptr);
    vkDestroyPipelineLayout(vk_.device, p.layout, nullptr);
  }
  for (auto& [key, s] : shaders_) {
    if (s.module) vkDestroyShaderModule(vk_.device, s.module, nullptr);
    if (s.setLayout) vkDestroyDescriptorSetLayout(vk_.device, s.setLayout, nullptr);
  }
  for (auto& [key, rp] : renderPasses_) vkDestroyRenderPass(vk_.device, rp, nullptr);
  if (emptySetLayout_) vkDestroyDescriptorSetLayout(vk_.device, emptySetLayout_, nullptr);
}

// Has to succeed before programs are translated or layouts made: Translated uses the translator,
// and MakeLayout fills unused set numbers with the empty layout.
bool Pipelines::Init(ShaderTranslator& translator, std::string* why) {
  assert(vk_.device && !translator_);  // once, on a device
  translator_ = &translator;
  VkDescriptorSetLayoutCreateInfo empty{};
  empty.sType = VK_STRUCTURE_TYPE_DESCRIPTOR_SET_LAYOUT_CREATE_INFO;
  if (vkCreateDescriptorSetLayout(vk_.device, &empty, nullptr, &emptySetLayout_) != VK_SUCCESS) {
    emptySetLayout_ = VK_NULL_HANDLE;
    return Fail(why, "no empty descriptor set layout");
  }
  return true;
}

// The program translated, with its module and descriptor layout; a
// program that does not translate is reported once to each device.
const ShaderEntry* Pipelines::Translated(DeviceCore& core, const Shader& shader, Tessellator tess,
                                         const GeometryShader* streamOut) {
  std::string key = ShaderKey(shader);
  // Tessellator settings and stream output change the generated code, so they are part of the key.
  // They are added only when present, which lets a plain use of the program keep the plain key.
  if (tess.output || tess.partitioning) key += Key().Add(tess.output).Add(tess.partitioning).Text();
  if (streamOut) {
    Key k;
    for (const GeometryShader::StreamOutEntry& e : streamOut->StreamOutEntries())
      k.Add(e.stream).Add(e.semanticName).Add(e.semanticIndex).Add(e.startComponent).Add(e.componentCount).Add(e.outputSlot);
    for (UINT stride : streamOut->StreamOutStrides()) k.Add(stride);
    key += "so" + k.Text();
  }
  // The entry stays in the map even when translation fails, so a program is tried only once per
  // key. The key is moved into the entry only after the map has made its own copy.
  auto [it, fresh] = shaders_.try_emplace(key);
  ShaderEntry& e = it->second;
  if (fresh) e.key = std::move(key);
  const Stage stage = shader.GetStage();
  auto report = [&] {
    // Devices may share these entries, so each entry remembers the serials it has told. Serial 0
    // stands for a core without a device.
    const u64 device = core.device ? core.device->Serial() : 0;
    if (std::find(e.told.begin(), e.told.end(), device) != e.told.end()) return;
    e.told.push_back(device);
    std::string name = shader.GetDebugName();
    if (name.empty()) name = "unnamed";
    Skip(core, "shader \"" + name + "\" (" + StageName(stage) + ") does not translate: " + e.failure);
  };
  if (!fresh) {
    // A failed entry gives its reason to a device that has not heard it yet; nothing is translated
    // again.
    if (!e.ok && !e.failure.empty()) report();
    return e.ok ? &e : nullptr;
  }
  // Both are read from the bytecode and not from the translation, so an entry filled from the
  // cache has them too. GraphicsPipeline uses the outputs as a mask of the targets the pixel
  // shader writes.
  e.sampled = dxbc::SampledPairs(shader.Bytecode().data(), shader.Bytecode().size());
  e.outputs = dxbc::DeclaredOutputs(shader.Bytecode().data(), shader.Bytecode().size());
  TranslatedShader translated;
  // A cached translation skips the translator and leaves the translation count alone, but still
  // needs a module and a layout on this device.
  if (const CachedTranslation* cached = caches_.Find(e.key)) {
    translated.spirv = cached->spirv;
    translated.descriptors = cached->descriptors;
    return MakeModule(core, e, stage, std::move(translated));
  }
  TranslateInput in{shader.Bytecode(), stage};
  in.tessellatorOutput = static_cast<TessellatorOutput>(tess.output);
  in.partitioning = static_cast<TessellatorPartitioning>(tess.partitioning);
  if (streamOut) {
    in.streamOut = streamOut->StreamOutEntries();
    in.streamOutStrides = streamOut->StreamOutStrides();
  }
  // Counts attempts, so a translation that fails is included.
  ++translations_;
  if (!translator_->Translate(in, &translated, &e.failure)) {
    // An empty reason would keep the lookup above from reporting the failure to other devices, so
    // it always gets some text.
    if (e.failure.empty()) e.failure = "no reason given";
    report();
    return nullptr;
  }
  // A module that fails validation is never handed to the driver.
  for (const std::string& gap : translated.program.silentGaps) {
    // Only gaps that make the SPIR-V invalid stop the program; others pass.
    if (!dxbc::GivesInvalidSpirv(gap)) continue;
    e.failure = "the translator's SPIR-V for \"" + gap + "\" is invalid";
    report();
    return nullptr;
  }
  // Stored after the gap check, so a rejected translation is not cached. It is also stored before
  // MakeModule edits the point size: that edit depends on the device's features and is made anew
  // for cached code.
  caches_.Add(e.key, {translated.spirv, translated.descriptors});
  return MakeModule(core, e, stage, std::move(translated));
}

// The module and descriptor-set layout of a translated program.
const ShaderEntry* Pipelines::MakeModule(DeviceCore& core, ShaderEntry& e, Stage stage, TranslatedShader translated) {
  // These are the stages that can come last before rasterization, where Vulkan takes the point
  // size from the shader.
  if (stage == Stage::Vertex || stage == Stage::Domain || stage == Stage::Geometry) {
    switch (WritePointSizeOne(&translated.spirv, vk_.features.shaderTessellationAndGeometryPointSize)) {
      case PointSizeEdit::Added:
      case PointSizeEdit::NotNeeded: break;
      case PointSizeEdit::NotAllowed:
        // Not a failure: the module is still made, only with a message.
        core.Message(std::string("the points of a ") + StageName(stage) + " shader take the device's size: it cannot write one");
        break;
      case PointSizeEdit::Malformed:
        e.failure = "its SPIR-V is not readable";
        Skip(core, std::string("no Vulkan shader module for a ") + StageName(stage) + " shader: " + e.failure);
        return nullptr;
    }
  }
  std::vector<VkDescriptorSetLayoutBinding> bindings;
  for (const ShaderDescriptor& d : translated.descriptors) {
    VkDescriptorSetLayoutBinding b{};
    // The binding number comes from kind and slot together. The set number is the stage, as
    // MakeLayout places the sets, so two stages can use the same binding numbers.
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
  // The size is in bytes and the code in 32-bit words: 300 words give 1200.
  smi.codeSize = translated.spirv.size() * 4;
  smi.pCode = translated.spirv.data();
  // The set layout may exist when the module fails. It stays in the entry, and the destructor
  // releases it.
  if (vkCreateDescriptorSetLayout(vk_.device, &sli, nullptr, &e.setLayout) != VK_SUCCESS ||
      vkCreateShaderModule(vk_.device, &smi, nullptr, &e.module) != VK_SUCCESS) {
    Skip(core, std::string("no Vulkan shader module for a ") + StageName(stage) + " shader");
    return nullptr;
  }
  e.descriptors = std::move(translated.descriptors);
  // Set last, once both handles exist; lookups hand out the entry only when this is true.
  e.ok = true;
  return &e;
}

VkPipelineLayout Pipelines::MakeLayout(const Stages& stages) {
  VkDescriptorSetLayout sets[kDescriptorSets];
  // The position in this array is the set number, and each position needs a layout. Stages the
  // pipeline lacks get the empty one, so a stage's set has the same number in every pipeline.
  for (u32 i = 0; i < kDescriptorSets; ++i) sets[i] = emptySetLayout_;
  for (const auto& [s, e] : stages) sets[static_cast<u32>(s)] = e->setLayout;
  VkPipelineLayoutCreateInfo pli{};
  pli.sType = VK_STRUCTURE_TYPE_PIPELINE_LAYOUT_CREATE_INFO;
  pli.setLayoutCount = kDescriptorSets;
  pli.pSetLayouts = sets;
  VkPipelineLayout layout = VK_NULL_HANDLE;
  if (vkCreatePipelineLayout(vk_.device, &pli, nullptr, &layout) != VK_SUCCESS) return VK_NULL_HANDLE;
  return layout;
}

// A compute pipeline depends on nothing but its program, so the program's key is enough. The entry
// must be one that Translated returned, with its module and set layout made.
const Pipeline* Pipelines::ComputePipeline(const ShaderEntry& cs) {
  auto [it, fresh] = pipelines_.try_emplace(cs.key);
  Pipeline& p = it->second;
  // A failed creation is remembered as well: later calls get null at once.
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
  Feedback fb(vk_.feedback, 1);
  cpi.pNext = fb.Chain();
  p.ok = vkCreateComputePipelines(vk_.device, caches_.PipelineCache(), 1, &cpi, nullptr, &p.pipeline) == VK_SUCCESS;
  if (p.ok) Count(fb);
  return p.ok ? &p : nullptr;
}

bool Pipelines::AddTarget(DeviceCore& core, Targets& t, const View* v, u32 slot) {
  const Resource* r = v->GetResourcePtr();
  const bool volume = r->GetType() == ResourceDimension::Texture3D;
  // The slot ~0u means the depth-stencil view. A 3-D texture is accepted as a colour target only.
  if (r->GetType() != ResourceDimension::Texture2D && !(volume && slot != ~0u))
    return Skip(core, "draw to a target that is not a 2-D or 3-D texture: not run on the Vulkan device yet");
  // Zero samples mean that no target was added yet; after the first one, all must have the same
  // count.
  if (t.samples && t.samples != r->GetSampleCount()) return Skip(core, "draw to targets of different sample counts");
  t.samples = r->GetSampleCount();
  const ViewRange& range = v->Range();
  // All W slices of a volume share one subresource per mip, so the mip alone finds the size. Other
  // textures need the slice as well.
  const Subresource& s =
      ResourceAccess::Sub(r, volume ? range.firstMip : CalcSubresource(range.firstMip, range.firstSlice, r->GetMipLevels()));
  // The drawable area is what all targets have in common: widths 1920 and 1280 give 1280.
  t.width = std::min(t.width, s.width);
  t.height = std::min(t.height, s.height);
  t.layers = std::min(t.layers, range.sliceCount);
  t.views.push_back(v);
  if (slot == ~0u) {
    // Depth takes the format the mirror's image was made with, by the same call, because depth
    // images are created without the flag for views in other formats. Colour targets below use the
    // view's own format.
    t.depthFormat = vkmap::ImageFormat(r->GetFormat(), r->GetBindFlags());
    if (t.depthFormat == VK_FORMAT_UNDEFINED) return Skip(core, "depth format without a Vulkan format");
    return true;
  }
  VkFormat f = vkmap::ToVk(v->GetViewFormat());
  if (f == VK_FORMAT_UNDEFINED) return Skip(core, "render-target format without a Vulkan format");
  // Slots must be added in rising order: RenderPass and GraphicsPipeline size their colour arrays
  // by the last one. Slot and format are added together, since both lists are read with one index.
  t.slots.push_back(slot);
  t.formats.push_back(f);
  return true;
}

// The full key of a graphics pipeline; marks the vertex-buffer slots the layout reads.
bool Pipelines::PipelineKey(DeviceCore& core, const PipelineState& state, const Stages& stages, Targets& t,
                            VkPrimitiveTopology topology, Key* key, std::vector<u8>* used) {
  // Whatever GraphicsPipeline takes from the state must be in this key, or two different draws
  // would share a pipeline. A program's key also covers what is derived from it, such as its input
  // registers and written targets.
  for (const auto& [s, e] : stages) key->Add(e->key);
  key->Add(topology).Add(vkmap::PatchControlPoints(state.topology)).Add(RasterizerDiscard(state));
  if (const InputLayout* il = state.inputLayout.get()) {
    // A Vulkan divisor belongs to a binding: a slot's instance elements share one step rate.
    UINT slotRate[INPUT_SLOT_COUNT];
    // ~0u marks a slot in which no instance element was seen yet; 0 cannot, as it is a valid step
    // rate.
    std::fill(std::begin(slotRate), std::end(slotRate), ~0u);
    for (const InputLayout::Element& e : il->Elements()) {
      // Rates 0 and 1 pass without divisor support; a rate of 3, where three instances in a row
      // read the same element, needs it.
      if (e.slotClass == InputClassification::PerInstanceData && e.stepRate > 1) {
        if (!vk_.maxDivisor) return Skip(core, "instance step rates above one need a Vulkan device with vertex attribute divisors");
        if (e.stepRate > vk_.maxDivisor) return Skip(core, "instance step rate above the Vulkan device's largest divisor");
      }
      if (e.slotClass == InputClassification::PerInstanceData) {
        if (slotRate[e.inputSlot] != ~0u && slotRate[e.inputSlot] != e.stepRate)
          return Skip(core, "instance elements of one vertex-buffer slot with different step rates");
        // Remembered for the next elements of this slot: rates 2 and 3 in one slot stop the draw,
        // 2 and 2 do not.
        slotRate[e.inputSlot] = e.stepRate;
      }
      key->Add(e.semanticName).Add(e.semanticIndex).Add(e.format).Add(e.inputSlot).Add(e.byteOffset).Add(e.slotClass)
          .Add(e.stepRate);
      (*used)[e.inputSlot] = 1;
    }
    // The stride is fixed in the pipeline's binding, so it belongs to the key. Only slots the
    // layout names count; a stride change elsewhere makes no new pipeline. The caller's list needs
    // an element for each input slot.
    for (UINT slot = 0; slot < INPUT_SLOT_COUNT; ++slot)
      if ((*used)[slot]) key->Add(state.vertexBuffers[slot].stride);
  }
  // Unset state objects stand for default descriptions. GraphicsPipeline falls back in the same
  // way, so key and pipeline agree.
  const RasterizerDesc rs = state.rasterizer ? state.rasterizer->Description() : RasterizerDesc{};
  const BlendDesc bs = state.blend ? state.blend->Description() : BlendDesc{};
  const DepthStencilDesc ds = state.depthStencilState ? state.depthStencilState->Description() : DepthStencilDesc{};
  key->Add(rs);
  key->Add(bs.AlphaToCoverageEnable).Add(bs.IndependentBlendEnable);
  for (const RenderTargetBlendDesc& b : bs.RenderTarget)
    key->Add(b.BlendEnable).Add(b.SrcBlend).Add(b.DestBlend).Add(b.BlendOp).Add(b.SrcBlendAlpha).Add(b.DestBlendAlpha)
        .Add(b.BlendOpAlpha).Add(b.RenderTargetWriteMask);
  key->Add(state.sampleMask);
  for (size_t i = 0; i < t.formats.size(); ++i) key->Add(t.slots[i]).Add(t.formats[i]);
  key->Add(t.depthFormat).Add(t.samples);
  // Without a depth target the depth-stencil state is left out, so draws that differ only there
  // share a pipeline. With one, the state must have a depth-stencil view, which is read here.
  if (t.depthFormat != VK_FORMAT_UNDEFINED) {
    DepthStencilViewDesc dv;
    state.depthStencil->GetDesc(&dv);
    // True when either depth or stencil can be written. The view's read-only flags work
    // separately: with read-only depth, a stencil write still counts.
    t.depthWrites = (ds.DepthEnable && ds.DepthWriteMask == DepthWriteMask::All && !(dv.Flags & DSV_READ_ONLY_DEPTH)) ||
                    (ds.StencilEnable && ds.StencilWriteMask && !(dv.Flags & DSV_READ_ONLY_STENCIL));
    key->Add(ds.DepthEnable).Add(ds.DepthWriteMask).Add(ds.DepthFunc).Add(ds.StencilEnable).Add(ds.StencilReadMask)
        .Add(ds.StencilWriteMask).Add(ds.FrontFace).Add(ds.BackFace).Add(dv.Flags);
  }
  return true;
}

// A stream-output draw that rasterizes no stream.
bool Pipelines::RasterizerDiscard(const PipelineState& state) {
  // Without a geometry shader the pointer is null and the answer is false. The key and the
  // pipeline both ask this function, so they cannot differ.
  const auto* gs = static_cast<const GeometryShader*>(state.Of(Stage::Geometry).shader.get());
  return gs && gs->HasStreamOutput() && gs->RasterizedStream() == SO_NO_RASTERIZED_STREAM;
}

VkRenderPass Pipelines::RenderPass(const Targets& t) {
  // The pass depends only on slots, formats and sample count, so pipelines and targets of the same
  // shape share it.
  Key k;
  for (size_t i = 0; i < t.formats.size(); ++i) k.Add(t.slots[i]).Add(t.formats[i]);
  k.Add(t.depthFormat).Add(t.samples);
  // The null handle put in first stays if creation fails, and later calls return it without
  // another try.
  auto [it, fresh] = renderPasses_.try_emplace(k.Text(), VK_NULL_HANDLE);
  if (!fresh) return it->second;
  std::vector<VkAttachmentDescription> attachments;
  // One reference per slot up to the highest in use, unused ones included: targets in slots 0 and
  // 2 give three references, with slot 1 marked unused. Shader output 2 then still reaches slot 2.
  std::vector<VkAttachmentReference> colour(t.slots.empty() ? 0 : t.slots.back() + 1,
                                            VkAttachmentReference{VK_ATTACHMENT_UNUSED, VK_IMAGE_LAYOUT_UNDEFINED});
  auto attach = [&](VkFormat f, VkImageLayout layout) {
    VkAttachmentDescription a{};
    a.format = f;
    a.samples = static_cast<VkSampleCountFlagBits>(std::max(t.samples, 1u));
    // Contents are loaded and stored, so each pass draws over what earlier ones left.
    a.loadOp = a.stencilLoadOp = VK_ATTACHMENT_LOAD_OP_LOAD;
    a.storeOp = a.stencilStoreOp = VK_ATTACHMENT_STORE_OP_STORE;
    // With equal first and last layouts the pass changes none itself: images must be in the
    // attachment layout before it begins.
    a.initialLayout = a.finalLayout = layout;
    attachments.push_back(a);
    // Numbers follow the order of the calls: colours as listed, then depth. A framebuffer for this
    // pass must list its views in that order.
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
  if (vkCreateRenderPass(vk_.device, &rpi, nullptr, &it->second) != VK_SUCCESS) it->second = VK_NULL_HANDLE;
  return it->second;
}

const Pipeline* Pipelines::GraphicsPipeline(DeviceCore& core, const std::string& key, const PipelineState& state,
                                            const Stages& stages, const Targets& t, VkPrimitiveTopology topology) {
  // The key must come from PipelineKey for the same state, stages and targets, because a match
  // returns the stored pipeline without looking at them.
  auto [it, fresh] = pipelines_.try_emplace(key);
  Pipeline& p = it->second;
  if (!fresh) return p.ok ? &p : nullptr;
  p.renderPass = RenderPass(t);
  p.layout = MakeLayout(stages);
  // The entry stays without its ok mark, so later draws with this key get null straight away. A
  // layout made here is released by the destructor.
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
  // Vulkan splits D3D's input elements in two: attributes say where each input lies in a vertex,
  // bindings how a buffer slot is stepped through.
  std::vector<VkVertexInputBindingDescription> bindings;
  std::vector<VkVertexInputBindingDivisorDescriptionEXT> divisors;
  if (const InputLayout* il = state.inputLayout.get()) {
    // An input layout needs a vertex shader in the state; it is used here without a null test.
    const auto& inputs = state.Of(Stage::Vertex).shader->Info().inputs;
    bool bound[INPUT_SLOT_COUNT] = {};
    for (const InputLayout::Element& e : il->Elements()) {
      // Semantic names match in any case but the index must be equal: "texcoord" 1 meets
      // "TEXCOORD" 1, not "TEXCOORD" 0.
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
      // A slot gets one binding however many elements it feeds, made at the first element the
      // program reads. Slots with no such element get none.
      if (!bound[e.inputSlot]) {
        bound[e.inputSlot] = true;
        const bool instance = e.slotClass == InputClassification::PerInstanceData;
        bindings.push_back({e.inputSlot, state.vertexBuffers[e.inputSlot].stride,
                            instance ? VK_VERTEX_INPUT_RATE_INSTANCE : VK_VERTEX_INPUT_RATE_VERTEX});
        // A step rate of 0 (every instance reads the first element) where
        // the device can; elsewhere it steps by one, as before.
        if (instance && vk_.maxDivisor && (e.stepRate > 1 || (e.stepRate == 0 && vk_.zeroDivisor)))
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
  // Chained only when there is a divisor, which implies device support. A rate of 1 needs no
  // entry, as it is Vulkan's default.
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
  // Zero for topologies that are not patch lists; the tessellation state is then left out of the
  // create call below.
  ts.patchControlPoints = vkmap::PatchControlPoints(state.topology);
  VkPipelineViewportStateCreateInfo vps{};
  vps.sType = VK_STRUCTURE_TYPE_PIPELINE_VIEWPORT_STATE_CREATE_INFO;
  // One viewport and one scissor rectangle; their values are dynamic and set while recording.
  vps.viewportCount = vps.scissorCount = 1;
  const RasterizerDesc rs = state.rasterizer ? state.rasterizer->Description() : RasterizerDesc{};
  VkPipelineRasterizationStateCreateInfo ra{};
  ra.sType = VK_STRUCTURE_TYPE_PIPELINE_RASTERIZATION_STATE_CREATE_INFO;
  // Turning depth clipping off in D3D corresponds to depth clamping in Vulkan. Without the feature
  // the pipeline keeps clipping.
  ra.depthClampEnable = !rs.DepthClipEnable && vk_.features.depthClamp ? VK_TRUE : VK_FALSE;
  // Wireframe falls back to filled polygons where the device cannot draw lines for them.
  ra.polygonMode = rs.FillMode == FillMode::Wireframe && vk_.features.fillModeNonSolid ? VK_POLYGON_MODE_LINE : VK_POLYGON_MODE_FILL;
  ra.cullMode = rs.CullMode == CullMode::Back    ? VK_CULL_MODE_BACK_BIT
                : rs.CullMode == CullMode::Front ? VK_CULL_MODE_FRONT_BIT
                                                 : VK_CULL_MODE_NONE;
  // The flipped viewport keeps Direct3D's winding as seen on screen.
  ra.frontFace = rs.FrontCounterClockwise ? VK_FRONT_FACE_COUNTER_CLOCKWISE : VK_FRONT_FACE_CLOCKWISE;
  // A clamp value alone does not switch the bias on, since it would have nothing to limit.
  ra.depthBiasEnable = rs.DepthBias || rs.SlopeScaledDepthBias ? VK_TRUE : VK_FALSE;
  ra.depthBiasConstantFactor = static_cast<f32>(rs.DepthBias);
  // Vulkan requires a clamp of zero where the feature is absent.
  ra.depthBiasClamp = vk_.features.depthBiasClamp ? rs.DepthBiasClamp : 0.0f;
  ra.depthBiasSlopeFactor = rs.SlopeScaledDepthBias;
  // The one line width that needs no device feature.
  ra.lineWidth = 1;
  ra.rasterizerDiscardEnable = RasterizerDiscard(state) ? VK_TRUE : VK_FALSE;
  const BlendDesc bs = state.blend ? state.blend->Description() : BlendDesc{};
  VkPipelineMultisampleStateCreateInfo ms{};
  ms.sType = VK_STRUCTURE_TYPE_PIPELINE_MULTISAMPLE_STATE_CREATE_INFO;
  // A count of zero, from a draw without targets, becomes one, as Vulkan has no zero sample count.
  ms.rasterizationSamples = static_cast<VkSampleCountFlagBits>(std::max(t.samples, 1u));
  // Vulkan gets a pointer to the mask, so this local must live until the create call.
  const VkSampleMask sampleMask = state.sampleMask;
  ms.pSampleMask = &sampleMask;
  ms.alphaToCoverageEnable = bs.AlphaToCoverageEnable ? VK_TRUE : VK_FALSE;
  const DepthStencilDesc dsd = state.depthStencilState ? state.depthStencilState->Description() : DepthStencilDesc{};
  VkPipelineDepthStencilStateCreateInfo ds{};
  ds.sType = VK_STRUCTURE_TYPE_PIPELINE_DEPTH_STENCIL_STATE_CREATE_INFO;
  // Without a depth target the structure stays zeroed, which leaves depth and stencil tests off.
  if (t.depthFormat != VK_FORMAT_UNDEFINED) {
    DepthStencilViewDesc dv;
    state.depthStencil->GetDesc(&dv);
    // The stencil test needs a format with a stencil aspect; with a depth-only format it stays off
    // even if the state enables it.
    const bool hasStencil = vkmap::Aspects(t.depthFormat) & VK_IMAGE_ASPECT_STENCIL_BIT;
    ds.depthTestEnable = dsd.DepthEnable ? VK_TRUE : VK_FALSE;
    ds.depthWriteEnable = dsd.DepthEnable && dsd.DepthWriteMask == DepthWriteMask::All && !(dv.Flags & DSV_READ_ONLY_DEPTH);
    ds.depthCompareOp = vkmap::Compare(dsd.DepthFunc);
    ds.stencilTestEnable = dsd.StencilEnable && hasStencil ? VK_TRUE : VK_FALSE;
    // D3D has one read and one write mask for both faces, so front and back get the same ones. The
    // reference is not set here because it is dynamic.
    auto face = [&](const DepthStencilOpDesc& f) {
      VkStencilOpState s{};
      s.failOp = vkmap::Stencil(f.StencilFailOp);
      s.passOp = vkmap::Stencil(f.StencilPassOp);
      s.depthFailOp = vkmap::Stencil(f.StencilDepthFailOp);
      s.compareOp = vkmap::Compare(f.StencilFunc);
      s.compareMask = dsd.StencilReadMask;
      // A read-only stencil view can still be tested against; only its writes are masked out.
      s.writeMask = dv.Flags & DSV_READ_ONLY_STENCIL ? 0 : dsd.StencilWriteMask;
      return s;
    };
    ds.front = face(dsd.FrontFace);
    ds.back = face(dsd.BackFace);
  }
  // A target the pixel shader does not write keeps its contents (Vulkan
  // would write undefined values); without a pixel shader none is written.
  u32 written = 0;
  for (const auto& [stage, entry] : stages)
    if (stage == Stage::Pixel) written = entry->outputs;
  // Sized like the colour references in RenderPass, gaps included, because Vulkan wants one blend
  // state per colour attachment of the subpass.
  std::vector<VkPipelineColorBlendAttachmentState> blends(t.slots.empty() ? 0 : t.slots.back() + 1);
  for (size_t i = 0; i < blends.size(); ++i) {
    // Without independent blending the first description applies to every target.
    const RenderTargetBlendDesc& b = bs.RenderTarget[bs.IndependentBlendEnable ? i : 0];
    VkPipelineColorBlendAttachmentState& a = blends[i];
    a.blendEnable = b.BlendEnable ? VK_TRUE : VK_FALSE;
    a.srcColorBlendFactor = vkmap::Factor(b.SrcBlend);
    a.dstColorBlendFactor = vkmap::Factor(b.DestBlend);
    a.colorBlendOp = vkmap::Operation(b.BlendOp);
    a.srcAlphaBlendFactor = vkmap::Factor(b.SrcBlendAlpha);
    a.dstAlphaBlendFactor = vkmap::Factor(b.DestBlendAlpha);
    a.alphaBlendOp = vkmap::Operation(b.BlendOpAlpha);
    // Bit i of the outputs belongs to target i: with outputs 0b101, targets 0 and 2 keep their
    // write mask and target 1 gets 0.
    a.colorWriteMask = (written >> i & 1) ? b.RenderTargetWriteMask & 0xF : 0;
  }
  VkPipelineColorBlendStateCreateInfo cb{};
  cb.sType = VK_STRUCTURE_TYPE_PIPELINE_COLOR_BLEND_STATE_CREATE_INFO;
  cb.attachmentCount = static_cast<u32>(blends.size());
  cb.pAttachments = blends.data();
  // These four are not part of the key, so changing them makes no new pipeline. In return the
  // recording must set them before a draw.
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
  gpi.pTessellationState = ts.patchControlPoints ? &ts : nullptr;
  gpi.pViewportState = &vps;
  gpi.pRasterizationState = &ra;
  gpi.pMultisampleState = &ms;
  gpi.pDepthStencilState = &ds;
  gpi.pColorBlendState = &cb;
  gpi.pDynamicState = &dy;
  gpi.layout = p.layout;
  gpi.renderPass = p.renderPass;
  // Vulkan wants the per-stage feedback count to match the number of stages in the create call.
  Feedback fb(vk_.feedback, gpi.stageCount);
  gpi.pNext = fb.Chain();
  if (vkCreateGraphicsPipelines(vk_.device, caches_.PipelineCache(), 1, &gpi, nullptr, &p.pipeline) == VK_SUCCESS) Count(fb);
  else {
    p.pipeline = VK_NULL_HANDLE;
    // Skip is reached only on the first try for a key; after that the lookup at the top returns
    // null.
    Skip(core, "the Vulkan device made no pipeline for a draw");
    return nullptr;
  }
  p.ok = true;
  return &p;
}

}  // namespace plat::gpu::vkexec
