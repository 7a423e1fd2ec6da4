#pragma once
// What the accessory benchmarks share: descriptions with options and a
// shader made from a shader-set spec with its first pass begun.
#include <cstdlib>
#include <utility>
#include <vector>

#include "engine/gfx/device.h"
#include "engine/shader/shader_accessory.h"
#include "tools/fixtures/shader_file.h"

namespace talv::bench {

inline fixtures::ShaderFileAccessory Described(const char* name,
                                               const std::vector<std::pair<const char*, u32>>& options) {
  fixtures::ShaderFileAccessory a;
  a.name = name;
  a.nameHash = orgl::HashAccessoryName(name);
  for (const auto& [option, value] : options) a.options.push_back({orgl::HashAccessoryName(option), value});
  return a;
}

// Aborts when the shader cannot be made or begun.
inline orgl::CShader* BegunShader(orgl::CDX11GraphicsDevice* device, const fixtures::ShaderFileSpec& spec) {
  const std::vector<u8> bytes = fixtures::WriteShaderFile(spec);
  orgl::CByteArrayInputStream stream;
  stream.Open(bytes.data(), 0, bytes.size());
  orgl::CShader* shader = orgl::CreateShader<orgl::CShader>(
      device, orgl::CShaderFile::Load(&stream, nullptr, nullptr), 0, nullptr, nullptr, true);
  if (!shader || !shader->Begin() || !shader->BeginPass(0)) std::abort();
  return shader;
}

}  // namespace talv::bench
