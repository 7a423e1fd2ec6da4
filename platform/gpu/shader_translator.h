#pragma once
// Translation of compiled shaders (DXBC programs) to SPIR-V for the Vulkan
// executor. Our own small interface, so another translator can replace the
// one loaded today (vkd3d-shader 1.x, `dlopen`ed at run time).
//
// Bindings: descriptor set = stage (0 vertex ... 5 compute); within a set
// the binding of a slot is `DescriptorBinding(kind, slot)`. Vertex inputs
// and varyings keep their register number as their location.
#include <memory>
#include <mutex>
#include <span>
#include <string>
#include <unordered_map>
#include <vector>

#include "platform/dxbc/program.h"
#include "platform/gpu/desc.h"
#include "platform/gpu/device.h"

namespace plat::gpu {

enum class DescriptorKind : u8 { ShaderResource = 0, UnorderedAccess = 1, ConstantBuffer = 2, Sampler = 3 };

// What a descriptor's resource is (none for constant buffers and samplers).
enum class DescriptorShape : u8 {
  None = 0, Buffer = 1, Texture1D = 2, Texture2D = 3, Texture2DMS = 4, Texture3D = 5, TextureCube = 6,
  Texture1DArray = 7, Texture2DArray = 8, Texture2DMSArray = 9, TextureCubeArray = 10,
};
// The data a resource holds as the shader reads it.
enum class DescriptorData : u8 { None = 0, Unorm = 1, Snorm = 2, Int = 3, Uint = 4, Float = 5 };

// First binding of each kind: 14 constant buffers, 128 shader resources,
// 16 samplers, 64 unordered-access views.
constexpr u32 kConstantBufferBinding = 0;
constexpr u32 kShaderResourceBinding = 16;
constexpr u32 kSamplerBinding = 144;
constexpr u32 kUnorderedAccessBinding = 160;
constexpr u32 DescriptorBinding(DescriptorKind kind, u32 slot) {
  switch (kind) {
    case DescriptorKind::ConstantBuffer: return kConstantBufferBinding + slot;
    case DescriptorKind::ShaderResource: return kShaderResourceBinding + slot;
    case DescriptorKind::Sampler: return kSamplerBinding + slot;
    case DescriptorKind::UnorderedAccess: return kUnorderedAccessBinding + slot;
  }
  return 0;
}

struct ShaderDescriptor {
  DescriptorKind kind = DescriptorKind::ConstantBuffer;
  u32 slot = 0;
  u32 count = 1;
  DescriptorShape shape = DescriptorShape::None;
  DescriptorData data = DescriptorData::None;
  bool uavRead = false;         // the program reads the view (not only writes)
  bool uavCounter = false;
  bool comparisonSampler = false;

  bool operator==(const ShaderDescriptor&) const = default;
};

// Domain shaders need what their hull shader declares.
enum class TessellatorOutput : u8 { None = 0, Point = 1, Line = 2, TriangleCw = 3, TriangleCcw = 4 };
enum class TessellatorPartitioning : u8 { None = 0, Integer = 1, Pow2 = 2, FractionalOdd = 3, FractionalEven = 4 };

// One entry of a geometry shader's stream-output declaration.
using StreamOutElement = GeometryShader::StreamOutEntry;

struct TranslateInput {
  std::span<const u8> container;  // as handed to shader creation
  Stage stage = Stage::Vertex;
  TessellatorOutput tessellatorOutput = TessellatorOutput::None;  // domain shaders
  TessellatorPartitioning partitioning = TessellatorPartitioning::None;
  // Geometry shaders with stream output: the outputs written to the
  // transform-feedback buffers (XFB decorations), and each buffer's stride.
  std::span<const StreamOutElement> streamOut = {};
  std::span<const u32> streamOutStrides = {};
};

struct TranslatedShader {
  std::vector<u32> spirv;  // entry point "main"
  std::vector<ShaderDescriptor> descriptors;
  // What the program check found; kept also when the translation then
  // fails (a program the check refused leaves it empty).
  dxbc::ProgramFacts program;
};

class ShaderTranslator {
 public:
  virtual ~ShaderTranslator() = default;
  // The translator's name and version, for reports.
  virtual const std::string& Version() const = 0;
  // Translates a program: false with the reason in *error when it does not
  // translate. The container is vetted first (`dxbc::CheckProgram`), so
  // malformed bytes never reach the translator. Thread-safe.
  [[nodiscard]] virtual bool Translate(const TranslateInput& in, TranslatedShader* out, std::string* error) = 0;
};

// The vkd3d-shader library of this machine ("libvkd3d-shader.so.1"), or
// null with the reason in *error when it is missing or of another major
// version.
[[nodiscard]] std::unique_ptr<ShaderTranslator> LoadVkd3dShaderTranslator(std::string* error);

const char* StageName(Stage stage);

// Translations of a device's shaders, each translated once; a shader that
// does not translate is reported once (name, stage, reason) through the sink
// and stays failed.
class ShaderTranslations {
 public:
  using Sink = void (*)(void* user, const std::string& report);
  ShaderTranslations(std::unique_ptr<ShaderTranslator> translator, Sink sink, void* user)
      : translator_(std::move(translator)), sink_(sink), user_(user) {}

  // The translation of the shader named `name`, or null when it fails.
  const TranslatedShader* Get(const std::string& name, const TranslateInput& in);
  ShaderTranslator& Translator() { return *translator_; }

 private:
  struct Entry {
    bool ok = false;
    TranslatedShader shader;
  };
  std::unique_ptr<ShaderTranslator> translator_;
  Sink sink_;
  void* user_;
  std::mutex lock_;
  // By the container's checksum, stage and tessellator settings.
  std::unordered_map<std::string, std::unique_ptr<Entry>> entries_;
};

}  // namespace plat::gpu
