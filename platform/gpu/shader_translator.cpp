// The shader translator over vkd3d-shader 1.x, loaded at run time (Debian
// ships the library without its header): the few entry points and
// structures used are declared here from the library's public interface.
#include "platform/gpu/shader_translator.h"

#include <dlfcn.h>

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "platform/dxbc/container.h"
#include "platform/dxbc/dxbc.h"
#include "platform/dxbc/program.h"

namespace plat::gpu {

namespace vkd3d {

// Structure types of the chain.
enum : int {
  kCompileInfo = 0, kInterfaceInfo = 1, kScanDescriptorInfo = 2, kDomainTargetInfo = 3, kSpirvTargetInfo = 4,
  kTransformFeedbackInfo = 5,
};
enum : int { kSourceDxbcTpf = 1, kTargetSpirvBinary = 1, kEnvironmentVulkan10 = 2, kLogNone = 0 };
enum : int { kOptionStripDebug = 1 };
enum : int { kVisibilityAll = 0, kVisibilityCompute = 1000000000 };
enum : unsigned { kBindingBuffer = 1, kBindingImage = 2 };
enum : unsigned { kDescriptorUavRead = 2, kDescriptorUavCounter = 1, kDescriptorComparison = 4 };

struct Code {
  const void* code;
  size_t size;
};
struct CompileOption {
  int name;
  unsigned value;
};
struct CompileInfo {
  int type;
  const void* next;
  Code source;
  int sourceType;
  int targetType;
  const CompileOption* options;
  unsigned optionCount;
  int logLevel;
  const char* sourceName;
};
struct BindingTarget {
  unsigned set, binding, count;
};
struct ResourceBinding {
  int type;
  unsigned registerSpace;
  unsigned registerIndex;
  int visibility;
  unsigned flags;
  BindingTarget binding;
};
struct InterfaceInfo {
  int type;
  const void* next;
  const ResourceBinding* bindings;
  unsigned bindingCount;
  const void* pushConstantBuffers;
  unsigned pushConstantBufferCount;
  const void* combinedSamplers;
  unsigned combinedSamplerCount;
  const void* uavCounters;
  unsigned uavCounterCount;
};
struct SpirvTargetInfo {
  int type;
  const void* next;
  const char* entryPoint;
  int environment;
  const int* extensions;
  unsigned extensionCount;
  const void* parameters;
  unsigned parameterCount;
  bool dualSourceBlending;
  const unsigned* outputSwizzles;
  unsigned outputSwizzleCount;
};
struct DomainTargetInfo {
  int type;
  const void* next;
  int outputPrimitive;
  int partitioning;
};
struct TransformFeedbackElement {
  unsigned streamIndex;
  const char* semanticName;  // null: a gap
  unsigned semanticIndex;
  uint8_t componentIndex;
  uint8_t componentCount;
  uint8_t outputSlot;
};
struct TransformFeedbackInfo {
  int type;
  const void* next;
  const TransformFeedbackElement* elements;
  unsigned elementCount;
  const unsigned* bufferStrides;
  unsigned bufferStrideCount;
};
struct DescriptorInfo {
  int type;
  unsigned registerSpace;
  unsigned registerIndex;
  int resourceType;
  int resourceDataType;
  unsigned flags;
  unsigned count;
};
struct ScanDescriptorInfo {
  int type;
  const void* next;
  DescriptorInfo* descriptors;
  unsigned descriptorCount;
};

using GetVersionFn = const char* (*)(unsigned*, unsigned*);
using CompileFn = int (*)(const CompileInfo*, Code*, char**);
using ScanFn = int (*)(const CompileInfo*, char**);
using FreeCodeFn = void (*)(Code*);
using FreeMessagesFn = void (*)(char*);
using FreeScanFn = void (*)(ScanDescriptorInfo*);

// The library's result codes.
const char* ResultName(int r) {
  switch (r) {
    case -1: return "failure";
    case -2: return "invalid argument";
    case -3: return "out of memory";
    case -4: return "invalid shader";
    case -5: return "not implemented";
    default: return "unknown error";
  }
}

class Translator final : public ShaderTranslator {
 public:
  // The library stays loaded (RTLD_NODELETE): leak reports inside it keep
  // its name, so the sanitizer suppressions can match it.
  ~Translator() override {
    if (handle_) dlclose(handle_);
  }

  bool Load(std::string* error) {
    handle_ = dlopen("libvkd3d-shader.so.1", RTLD_NOW | RTLD_LOCAL | RTLD_NODELETE);
    if (!handle_) {
      *error = std::string("libvkd3d-shader.so.1 not loaded: ") + dlerror();
      return false;
    }
    bool ok = Sym("vkd3d_shader_get_version", &getVersion_) && Sym("vkd3d_shader_compile", &compile_) &&
              Sym("vkd3d_shader_scan", &scan_) && Sym("vkd3d_shader_free_shader_code", &freeCode_) &&
              Sym("vkd3d_shader_free_messages", &freeMessages_) &&
              Sym("vkd3d_shader_free_scan_descriptor_info", &freeScan_);
    if (!ok) {
      *error = "libvkd3d-shader.so.1 lacks an entry point";
      return false;
    }
    unsigned major = 0, minor = 0;
    const char* version = getVersion_(&major, &minor);
    version_ = version ? version : "vkd3d-shader";
    // The structures above are those of the 1.x interface.
    if (major != 1 || minor < 2) {
      *error = "unsupported translator version: " + version_;
      return false;
    }
    return true;
  }

  const std::string& Version() const override { return version_; }

  // Walks the declarations of a checked program for outputs (dcl_output*
  // of an output register with an immediate index).
  static bool OutputsHaveElements(std::span<const u8> container, const dxbc::ShaderInfo& shape, std::string* error) {
    std::vector<dxbc::Chunk> chunks;
    if (!dxbc::ReadContainer(container.data(), container.size(), true, &chunks, error)) return false;
    std::span<const u8> program;
    for (const dxbc::Chunk& c : chunks)
      if (c.fourcc == dxbc::FourCC('S', 'H', 'E', 'X') || c.fourcc == dxbc::FourCC('S', 'H', 'D', 'R')) program = c.data;
    std::vector<u32> t(program.size() / 4);
    if (!t.empty()) std::memcpy(t.data(), program.data(), t.size() * 4);
    if (t.size() < 2) return true;
    const size_t end = std::min<size_t>(t[1], t.size());
    bool patchPhase = false;
    for (size_t at = 2; at < end;) {
      const u32 opcode = t[at] & 0x7FF;
      size_t length = opcode == dxbc::op::CUSTOMDATA && at + 1 < end ? t[at + 1] : (t[at] >> 24) & 0x7F;
      if (length == 0 || length > end - at) break;  // the check refuses these
      if (opcode == dxbc::op::HS_FORK_PHASE || opcode == dxbc::op::HS_JOIN_PHASE) patchPhase = true;
      if (opcode == dxbc::op::HS_CONTROL_POINT_PHASE) patchPhase = false;
      const bool output = opcode == dxbc::op::DCL_OUTPUT || opcode == dxbc::op::DCL_OUTPUT_SGV || opcode == dxbc::op::DCL_OUTPUT_SIV;
      if (output && length >= 3 && !(t[at + 1] >> 31)) {
        const u32 operand = t[at + 1];
        const bool direct = ((operand >> 12) & 0xFF) == static_cast<u32>(dxbc::Operand::Output) && ((operand >> 20) & 3) == 1 &&
                            ((operand >> 22) & 7) == 0;
        if (direct) {
          const u32 reg = t[at + 2];
          const auto& elements = patchPhase ? shape.patchConstants : shape.outputs;
          if (std::none_of(elements.begin(), elements.end(), [&](const dxbc::SignatureElement& e) { return e.registerIndex == reg; })) {
            *error = "output o" + std::to_string(reg) + " has no signature element";
            return false;
          }
        }
      }
      at += length;
    }
    return true;
  }

  bool Translate(const TranslateInput& in, TranslatedShader* out, std::string* error) override {
    out->program = {};
    dxbc::ProgramFacts& facts = out->program;
    if (!dxbc::CheckProgram(in.container.data(), in.container.size(), &facts, error)) return false;
    static constexpr u32 kProgramOfStage[] = {1, 3, 4, 2, 0, 5};
    if (facts.programType != kProgramOfStage[static_cast<u32>(in.stage)]) {
      *error = "program of another stage";
      return false;
    }
    // The library reads past an instruction it does not know and can abort
    // on what follows, so those programs never reach it.
    if (const char* gap = dxbc::KnownGapName(facts.firstKnownGap)) {
      *error = std::string("instruction \"") + gap + "\" is not supported";
      return false;
    }
    dxbc::ShaderInfo shape;
    if (!dxbc::ParseShader(in.container.data(), in.container.size(), &shape, error)) return false;
    for (const auto* signature : {&shape.inputs, &shape.outputs, &shape.patchConstants}) {
      for (const dxbc::SignatureElement& e : *signature) {
        if (e.componentType < dxbc::COMPONENT_UINT32 || e.componentType > dxbc::COMPONENT_FLOAT32 ||
            e.registerIndex >= dxbc::kMaxIoRegisters || e.mask == 0 || e.mask > 0xF) {
          *error = "signature element \"" + e.semanticName + "\" out of range";
          return false;
        }
      }
    }
    // A hull shader's factor outputs must claim a written component (output
    // signatures keep the never-written ones): else the translator stores
    // them through a malformed shuffle and its SPIR-V fails validation.
    constexpr u32 kFirstTessFactor = 11, kLastTessFactor = 16;  // quad edge ... line density
    if (in.stage == Stage::Hull) {
      for (const dxbc::SignatureElement& e : shape.patchConstants) {
        if (e.systemValue < kFirstTessFactor || e.systemValue > kLastTessFactor || (e.mask & ~e.readWriteMask & 0xF)) continue;
        *error = "tessellation factor \"" + e.semanticName + "\" claims no written component";
        return false;
      }
    }
    // Every declared output needs its signature element (patch constants in
    // a hull shader's fork and join phases): the library asserts on one
    // without.
    if (!OutputsHaveElements(in.container, shape, error)) return false;
    // Without a control-point phase a hull shader passes its control points
    // through: the library asserts that each output matches its input.
    if (in.stage == Stage::Hull && !facts.controlPointPhase) {
      bool same = shape.inputs.size() == shape.outputs.size();
      for (size_t i = 0; same && i < shape.inputs.size(); ++i)
        same = shape.inputs[i].mask == shape.outputs[i].mask && shape.inputs[i].componentType == shape.outputs[i].componentType;
      if (!same) {
        *error = "hull shader passes control points through with other signatures";
        return false;
      }
    }
    out->spirv.clear();
    out->descriptors.clear();

    CompileInfo info{};
    info.type = kCompileInfo;
    info.source = {in.container.data(), in.container.size()};
    info.sourceType = kSourceDxbcTpf;
    info.targetType = kTargetSpirvBinary;
    static constexpr CompileOption kStrip{kOptionStripDebug, 1};
    info.options = &kStrip;
    info.optionCount = 1;
    info.logLevel = kLogNone;

    ScanDescriptorInfo scan{};
    scan.type = kScanDescriptorInfo;
    info.next = &scan;
    char* messages = nullptr;
    int r = scan_(&info, &messages);
    std::string text = Take(messages);
    if (r < 0) {
      *error = Reason("scan", r, text);
      return false;
    }
    std::vector<ResourceBinding> bindings;
    int visibility = in.stage == Stage::Compute ? kVisibilityCompute : kVisibilityAll;
    for (unsigned i = 0; i < scan.descriptorCount; ++i) {
      const DescriptorInfo& d = scan.descriptors[i];
      ShaderDescriptor s;
      s.kind = static_cast<DescriptorKind>(d.type & 3);
      s.slot = d.registerIndex;
      s.count = d.count;
      s.shape = d.resourceType >= 0 && d.resourceType <= 10 ? static_cast<DescriptorShape>(d.resourceType)
                                                              : DescriptorShape::None;
      s.data = d.resourceDataType >= 0 && d.resourceDataType <= 5 ? static_cast<DescriptorData>(d.resourceDataType)
                                                                  : DescriptorData::None;
      s.uavRead = d.flags & kDescriptorUavRead;
      s.uavCounter = d.flags & kDescriptorUavCounter;
      s.comparisonSampler = d.flags & kDescriptorComparison;
      out->descriptors.push_back(s);
      ResourceBinding b{};
      b.type = d.type;
      b.registerSpace = d.registerSpace;
      b.registerIndex = d.registerIndex;
      b.visibility = visibility;
      b.flags = kBindingBuffer | kBindingImage;
      b.binding = {static_cast<unsigned>(in.stage), DescriptorBinding(s.kind, s.slot), d.count};
      bindings.push_back(b);
    }
    freeScan_(&scan);

    InterfaceInfo iface{};
    iface.type = kInterfaceInfo;
    iface.bindings = bindings.data();
    iface.bindingCount = static_cast<unsigned>(bindings.size());
    SpirvTargetInfo target{};
    target.type = kSpirvTargetInfo;
    target.entryPoint = "main";
    target.environment = kEnvironmentVulkan10;
    DomainTargetInfo domain{};
    domain.type = kDomainTargetInfo;
    domain.outputPrimitive = static_cast<int>(in.tessellatorOutput);
    domain.partitioning = static_cast<int>(in.partitioning);
    info.next = &iface;
    iface.next = &target;
    if (in.stage == Stage::Domain) target.next = &domain;
    // Stream output: XFB decorations on the outputs it names.
    std::vector<TransformFeedbackElement> xfbElements;
    for (const StreamOutElement& e : in.streamOut)
      xfbElements.push_back({e.stream, e.semanticName.empty() ? nullptr : e.semanticName.c_str(), e.semanticIndex,
                             e.startComponent, e.componentCount, e.outputSlot});
    TransformFeedbackInfo xfb{};
    xfb.type = kTransformFeedbackInfo;
    xfb.elements = xfbElements.data();
    xfb.elementCount = static_cast<unsigned>(xfbElements.size());
    xfb.bufferStrides = in.streamOutStrides.data();
    xfb.bufferStrideCount = static_cast<unsigned>(in.streamOutStrides.size());
    if (in.stage == Stage::Geometry && !xfbElements.empty()) {
      xfb.next = iface.next;
      iface.next = &xfb;
    }

    Code code{};
    messages = nullptr;
    r = compile_(&info, &code, &messages);
    text = Take(messages);
    if (r < 0) {
      *error = Reason("translation", r, text);
      return false;
    }
    if (code.size % 4 || code.size == 0) {
      freeCode_(&code);
      *error = "translation gave no SPIR-V words";
      return false;
    }
    out->spirv.resize(code.size / 4);
    std::memcpy(out->spirv.data(), code.code, code.size);
    freeCode_(&code);
    return true;
  }

 private:
  template <typename F>
  bool Sym(const char* name, F* fn) {
    *fn = reinterpret_cast<F>(dlsym(handle_, name));
    return *fn != nullptr;
  }

  std::string Take(char* messages) {
    std::string text = messages ? messages : "";
    if (messages) freeMessages_(messages);
    return text;
  }

  // The library prints its reasons on stderr and mostly leaves the messages empty.
  static std::string Reason(const char* step, int r, const std::string& messages) {
    std::string reason = std::string(step) + " failed (" + ResultName(r) + ")";
    if (!messages.empty()) reason += ": " + messages;
    while (!reason.empty() && reason.back() == '\n') reason.pop_back();
    return reason;
  }

  void* handle_ = nullptr;
  std::string version_;
  GetVersionFn getVersion_ = nullptr;
  CompileFn compile_ = nullptr;
  ScanFn scan_ = nullptr;
  FreeCodeFn freeCode_ = nullptr;
  FreeMessagesFn freeMessages_ = nullptr;
  FreeScanFn freeScan_ = nullptr;
};

}  // namespace vkd3d

std::unique_ptr<ShaderTranslator> LoadVkd3dShaderTranslator(std::string* error) {
  auto t = std::make_unique<vkd3d::Translator>();
  std::string why;
  if (!t->Load(&why)) {
    if (error) *error = why;
    return nullptr;
  }
  return t;
}

const char* StageName(Stage stage) {
  static constexpr const char* kNames[] = {"vertex", "hull", "domain", "geometry", "pixel", "compute"};
  return static_cast<u32>(stage) < 6 ? kNames[static_cast<u32>(stage)] : "unknown";
}

const TranslatedShader* ShaderTranslations::Get(const std::string& name, const TranslateInput& in) {
  // The container's checksum names its bytes; a malformed header keys by size.
  std::string key(reinterpret_cast<const char*>(in.container.data()),
                  in.container.size() >= 20 ? 20 : in.container.size());
  key += std::to_string(in.container.size()) + '/' + std::to_string(static_cast<u32>(in.stage)) + '/' +
         std::to_string(static_cast<u32>(in.tessellatorOutput)) + '/' + std::to_string(static_cast<u32>(in.partitioning));
  for (const StreamOutElement& e : in.streamOut)
    key += '/' + std::to_string(e.stream) + ':' + e.semanticName + ':' + std::to_string(e.semanticIndex) + ':' +
           std::to_string(e.startComponent) + ':' + std::to_string(e.componentCount) + ':' + std::to_string(e.outputSlot);
  for (u32 stride : in.streamOutStrides) key += '/' + std::to_string(stride);
  std::lock_guard hold(lock_);
  auto [it, fresh] = entries_.try_emplace(key);
  if (fresh) {
    it->second = std::make_unique<Entry>();
    std::string error;
    it->second->ok = translator_->Translate(in, &it->second->shader, &error);
    if (!it->second->ok && sink_)
      sink_(user_, "shader \"" + name + "\" (" + StageName(in.stage) + ") does not translate: " + error);
  }
  return it->second->ok ? &it->second->shader : nullptr;
}

}  // namespace plat::gpu
