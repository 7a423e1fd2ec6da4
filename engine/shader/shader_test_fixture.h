#pragma once
// Base of the shader-object tests: a device recording into one display
// list, the shared state manager, shader-set files written in the test
// and the shaders made from them, all released at the end.
#include <gtest/gtest.h>

#include <initializer_list>
#include <string>
#include <utility>
#include <vector>

#include "engine/gfx/shader.h"
#include "engine/shader/shader_accessory.h"
#include "engine/shader/shader_state_manager.h"
#include "engine/shader/shader_test_support.h"
#include "tools/fixtures/shader_file.h"
#include "tools/fixtures/shaders.h"

namespace talv::testing {

// One pass of one combination, no state blocks, a vertex and a pixel
// shader with constants; texture list 0 empty.
inline fixtures::ShaderFileSpec SimpleSpec() {
  fixtures::ShaderFileSpec spec;
  spec.passCount = 1;
  spec.profiles = {0x41, 0x10041, 0, 0, 0, 0};
  spec.shaders[0] = {fixtures::ShaderWithConstants(plat::dxbc::ProgramType::Vertex, {})};
  spec.shaders[1] = {fixtures::ShaderWithConstants(plat::dxbc::ProgramType::Pixel, {"vColour"})};
  spec.textureLists = {{0, {}}};
  fixtures::ShaderFilePass pass;
  pass.shaders[0] = 0;
  pass.shaders[1] = 0;
  spec.passes = {pass};
  return spec;
}

// A technique record of `size` bytes holding the given words (index, value).
inline std::vector<u8> TechniqueWords(u32 size, std::initializer_list<std::pair<u32, u32>> words) {
  std::vector<u8> bytes(size, 0);
  for (auto [i, w] : words)
    for (u32 b = 0; b < 4 && 4 * i + b < size; ++b) bytes[4 * i + b] = u8(w >> (8 * b));
  return bytes;
}

class ShaderObjectTest : public ConstantStreamTest {
 protected:
  void SetUp() override {
    ConstantStreamTest::SetUp();
    if (HasFatalFailure()) return;
    manager = orgl::CShaderStateManager::GetInstance(device, nullptr);
    ASSERT_NE(manager, nullptr);
  }
  void ReleaseConstantObjects() override {
    ReleaseMore();
    for (orgl::CShader* s : shaders) orgl::ReleaseOwnedResource(s);
    shaders.clear();
    for (orgl::CResource* r : resources) orgl::ReleaseResourceRef(r);
    resources.clear();
    if (manager) orgl::ReleaseResourceRef(manager);
  }
  virtual void ReleaseMore() {}

  orgl::CShaderFile* LoadFile(const fixtures::ShaderFileSpec& spec) {
    const std::vector<u8> bytes = fixtures::WriteShaderFile(spec);
    orgl::CByteArrayInputStream stream;
    stream.Open(bytes.data(), 0, bytes.size());
    return orgl::CShaderFile::Load(&stream, nullptr, nullptr);
  }
  // A shader of class T kept until the end; null when creation fails.
  template <class T = orgl::CShader>
  orgl::CShader* Make(const fixtures::ShaderFileSpec& spec, bool eager = true,
                      std::vector<orgl::CShaderParameterTable*> extras = {}) {
    orgl::CShaderFile* file = LoadFile(spec);
    EXPECT_NE(file, nullptr);
    if (!file) return nullptr;
    orgl::CShader* shader =
        orgl::CreateShader<T>(device, file, u32(extras.size()), extras.data(), nullptr, eager);
    if (shader) shaders.push_back(shader);
    return shader;
  }
  // Commands recorded by f.
  template <class F>
  std::vector<std::string> Record(F f) {
    const u32* from = device->GetWritePointer();
    f();
    return LogSince(from);
  }
  static bool Has(const std::vector<std::string>& log, const std::string& prefix) {
    for (const std::string& line : log)
      if (line.rfind(prefix, 0) == 0) return true;
    return false;
  }
  static size_t Count(const std::vector<std::string>& log, const std::string& prefix) {
    size_t n = 0;
    for (const std::string& line : log) n += line.rfind(prefix, 0) == 0;
    return n;
  }
  orgl::CShaderParameterTable& Scene() { return *manager->GetTable(orgl::eST_SCENE); }

  orgl::CShaderStateManager* manager = nullptr;
  std::vector<orgl::CShader*> shaders;
  std::vector<orgl::CResource*> resources;
};

}  // namespace talv::testing
