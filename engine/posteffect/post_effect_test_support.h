#pragma once
// Base of the post-effect tests: a device reset onto a 64 x 32 back buffer
// that records one display list, the post-effect system with a texture
// creator, and helpers that make post-effect files and read back what the
// passes recorded.
#include <gtest/gtest.h>

#include <cstring>
#include <sstream>
#include <string>
#include <vector>

#include "engine/gfx/stream_test_support.h"
#include "engine/gfx/texture.h"
#include "engine/posteffect/post_effect.h"
#include "engine/posteffect/post_effect_functor.h"
#include "engine/posteffect/post_effect_param_container.h"
#include "engine/posteffect/post_effect_shader.h"
#include "engine/posteffect/post_effect_system.h"
#include "engine/posteffect/post_effect_texture_creator.h"
#include "engine/posteffect/post_effect_vertex_shader.h"
#include "tools/fixtures/post_effect_file.h"

namespace talv::testing {

// Reading what passes recorded, from a decoded log.
inline u32 Count(const std::vector<std::string>& log, const std::string& prefix) {
  u32 n = 0;
  for (const std::string& line : log) n += line.rfind(prefix, 0) == 0;
  return n;
}
inline std::vector<std::string> Lines(const std::vector<std::string>& log, const std::string& prefix) {
  std::vector<std::string> out;
  for (const std::string& line : log)
    if (line.rfind(prefix, 0) == 0) out.push_back(line);
  return out;
}
// The floats of a logged constant upload ("SetShaderConstants s l b,b,...").
inline std::vector<f32> LoggedFloats(const std::string& line) {
  std::istringstream in(line.substr(line.rfind(' ') + 1));
  std::vector<u8> bytes;
  for (std::string b; std::getline(in, b, ',');) bytes.push_back(static_cast<u8>(std::stoi(b)));
  std::vector<f32> out(bytes.size() / 4);
  std::memcpy(out.data(), bytes.data(), out.size() * 4);
  return out;
}
// The clear flags of each target-set push.
inline std::vector<u32> PushFlags(const std::vector<std::string>& log) {
  std::vector<u32> out;
  for (const std::string& line : Lines(log, "PushRenderTargets"))
    out.push_back(static_cast<u32>(std::stoul(line.substr(line.find(" whole whole ") + 13))));
  return out;
}

class PostEffectTest : public OneListStreamTest {
 public:
  // A file of one technique of `passes` passes, each with its own functor
  // record (the name given) linking to itself and a target "rt" (sampler
  // 1, a pooled 32 x 16 texture) read from "INPUT_SCENE" (sampler 0, kind
  // 0); every pass uses the scene texture.
  static fixtures::PfxFile SimpleFile(u32 passes, const char* functor = "PostEffectFunctorDefault");
  static std::vector<u8> VertexBytes(u32 offsets = 0) {
    return plat::dxbc::WriteShader(fixtures::PostEffectVertexShader(offsets));
  }
  static std::vector<u8> PixelBytes(const std::vector<fixtures::PfxConstant>& constants = {},
                                    const std::vector<std::string>& samplers = {}) {
    return plat::dxbc::WriteShader(fixtures::PostEffectPixelShader(constants, samplers));
  }

 protected:
  void SetUp() override {
    OneListStreamTest::SetUp();
    if (HasFatalFailure()) return;
    system = orgl::CPostEffectSystem::GetInstance(nullptr, device);
    ASSERT_NE(system, nullptr);
    creator = orgl::CPostEffectTextureCreator::Create(nullptr, device, 16);
    ASSERT_NE(creator, nullptr);
    system->SetTextureCreator(creator);
    scene = device->CreateTexture(kWidth, kHeight, 1, 1, 0, 0);
    ASSERT_NE(scene, nullptr);
    creator->SetTexture(scene, 0);
  }
  void ReleaseListObjects() override {
    ReleasePostEffectObjects();
    // Containers before their post effects.
    for (auto r = held.rbegin(); r != held.rend(); ++r) Drop(*r);
    Drop(scene);
    Drop(creator);
    if (system) system->Release();
    system = nullptr;
  }
  // Fixtures that keep more objects drop them here.
  virtual void ReleasePostEffectObjects() {}

  template <class T>
  T* Hold(T* object) {
    if (object) held.push_back(object);
    return object;
  }

  orgl::CPostEffect* Create(const std::vector<u8>& bytes, const u32* size = nullptr) {
    orgl::CByteArrayInputStream stream;
    stream.Open(bytes.data(), 0, bytes.size());
    return Hold(system->CreatePostEffect(&stream, size));
  }
  orgl::CPostEffect* Create(const fixtures::PfxFile& file, const u32* size = nullptr) {
    return Create(fixtures::WritePostEffectFile(file), size);
  }
  orgl::CPostEffectShader* LoadShader(const std::vector<u8>& bytes) {
    orgl::CByteArrayInputStream stream;
    stream.Open(bytes.data(), 0, bytes.size());
    return Hold(orgl::CPostEffectShader::Create(nullptr, device, &stream));
  }

  // Starts a frame on the back buffer; the words recorded from here on.
  const u32* BeginFrame() {
    EXPECT_TRUE(device->BeginFrame(0, 0, 1.0f, 0));
    m_inFrame = true;
    return device->GetWritePointer();
  }

  // A post effect with its container, both held (null when not made).
  struct S_EFFECT {
    orgl::CPostEffect* effect;
    orgl::CPostEffectParamContainer* container;
  };
  S_EFFECT CreateWithContainer(const fixtures::PfxFile& file, const u32* size = nullptr) {
    orgl::CPostEffect* effect = Create(file, size);
    return {effect, effect ? Hold(effect->CreateParamContainer(0)) : nullptr};
  }
  // Runs the technique once over the scene (in a frame begun on first use),
  // expecting it to answer 1; what it recorded.
  std::vector<std::string> RunLogged(const S_EFFECT& e, u32 technique = 0) {
    if (!m_inFrame) BeginFrame();
    const u32* from = device->GetWritePointer();
    EXPECT_EQ(e.effect->Run(scene, technique, e.container), 1u);
    return LogSince(from);
  }

  orgl::CPostEffectSystem* system = nullptr;
  orgl::CPostEffectTextureCreator* creator = nullptr;
  orgl::CDX11Texture* scene = nullptr;
  std::vector<orgl::CResource*> held;

 private:
  bool m_inFrame = false;
};

inline fixtures::PfxFile PostEffectTest::SimpleFile(u32 passes, const char* functor) {
  fixtures::PfxFile f;
  f.samplers = {{"texScene", "INPUT_SCENE", 0, 0xFFFF}, {"rt", "", 3, 0}};
  f.descriptions = {{1, 32, 16, 0.0f, 0.0f, {1, 0, 0}}};
  f.references = {{"sScene", 0, {1, 1, 1, 1}}};
  fixtures::PfxTechnique t{"main", static_cast<u16>(passes), {}, {{(1u << passes) - 1, 0, 0}}};
  f.techniques = {t};
  for (u32 p = 0; p < passes; ++p) {
    f.passes.push_back({0, 0, static_cast<u16>(p)});
    fixtures::PfxFunctor fn;
    fn.name = functor;
    fn.target = 1;
    fn.source = 0;
    f.functors.push_back(fn);
  }
  f.pixelShaders = {PixelBytes({}, {"sScene"})};
  f.vertexShaders = {{0, 0, VertexBytes()}};
  return f;
}

}  // namespace talv::testing
