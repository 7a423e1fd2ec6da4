// A shadow map drawn and used on Vulkan (lavapipe in CI, the validation
// layer on): the shadow mapper fits a directional light to a ground
// receiver and a floating caster, the scene's shadow-map pass draws the
// caster through the shadow-map shader into a 64 x 64 depth map, and the
// ground is drawn with a receiver whose programs read the mapper's
// constants (mW2S) and compare against the map through its comparison
// sampler. The frame is compared with a golden image. Machines without
// Vulkan skip with the reason.
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "engine/core/maths.h"
#include "engine/core/stream.h"
#include "engine/gfx/device.h"
#include "engine/gfx/stream_test_support.h"
#include "engine/gfx/texture.h"
#include "engine/scene/mesh_submit.h"
#include "engine/scene/model_data.h"
#include "engine/scene/scene.h"
#include "engine/scene/scene_context.h"
#include "engine/scene/scene_vulkan_test_support.h"
#include "engine/scene/shadow_map_shader.h"
#include "engine/scene/shadow_mapper.h"
#include "engine/shader/pb_shader.h"
#include "engine/shader/shader_accessory.h"
#include "engine/shader/shader_state_manager.h"
#include "engine/shader/shader_test_fixture.h"
#include "tools/fixtures/model_file.h"
#include "tools/fixtures/shader_asm.h"
#include "tools/fixtures/shaders.h"
#include "tools/testing/golden.h"

namespace shadow_vulkan_test {

namespace op = plat::dxbc::op;
namespace dx = plat::dxbc;
namespace fx = talv::fixtures;

constexpr u32 kSize = 64;
constexpr u32 kDepthCode = 5;

dx::BindingInfo Binding(const char* name, u32 type) {
  dx::BindingInfo b;
  b.name = name;
  b.type = type;
  if (type == dx::INPUT_TEXTURE) {
    b.returnType = dx::RETURN_FLOAT;
    b.dimension = dx::DIM_TEXTURE2D;
    b.numSamples = ~0u;
  }
  return b;
}

// world = float4(position, 1) · the bone's three rows; clip = world · mW2P;
// with `shadowCoordinates`, o1 = world · mW2S.
std::vector<u8> VertexProgram(bool shadowCoordinates) {
  dx::ShaderInfo s;
  s.programType = dx::ProgramType::Vertex;
  s.creator = "talv fixtures";
  dx::ConstantBufferPacker cb("cb0");
  cb.Add("mW2P", dx::CLASS_MATRIX_ROWS, dx::TYPE_FLOAT, 4, 4).Add("mL2W", dx::CLASS_VECTOR, dx::TYPE_FLOAT, 1, 4, 3);
  if (shadowCoordinates) cb.Add("mW2S", dx::CLASS_MATRIX_ROWS, dx::TYPE_FLOAT, 4, 4);
  s.constantBuffers.push_back(cb.Finish());
  s.bindings = {Binding("cb0", dx::INPUT_CBUFFER)};
  s.inputs = {fx::Semantic("POSITION", 0, 0, 0x7), fx::Semantic("TEXCOORD", 0, 1, 0x3)};
  s.outputs = {fx::Semantic("SV_Position", 0, 0, 0xF, dx::SV_POSITION)};
  if (shadowCoordinates) s.outputs.push_back(fx::Semantic("TEXCOORD", 0, 1, 0xF));
  fx::ShaderAsm a(s);
  a.DclGlobalFlags(1).DclConstantBuffer(0, shadowCoordinates ? 11 : 7).DclInput(0, "xyz").DclInput(1, "xy");
  a.DclOutputSiv(0, "xyzw", dx::SV_POSITION);
  if (shadowCoordinates) a.DclOutput(1, "xyzw");
  a.DclTemps(3);
  a.Op(op::MOV, {fx::R(1).Mask("xyz"), fx::V(0).Swizzle("xyzx")});
  a.Op(op::MOV, {fx::R(1).Mask("w"), fx::Imm(1.0f)});
  a.Op(op::DP4, {fx::R(0).Mask("x"), fx::R(1), fx::CB(0, 4)});
  a.Op(op::DP4, {fx::R(0).Mask("y"), fx::R(1), fx::CB(0, 5)});
  a.Op(op::DP4, {fx::R(0).Mask("z"), fx::R(1), fx::CB(0, 6)});
  // Row-vector products: world · M for M at elements m .. m + 3.
  const auto transform = [&](fx::AsmOperand out, u32 m) {
    a.Op(op::MUL, {fx::R(2).Mask("xyzw"), fx::R(0).Swizzle("xxxx"), fx::CB(0, m)});
    a.Op(op::MAD, {fx::R(2).Mask("xyzw"), fx::R(0).Swizzle("yyyy"), fx::CB(0, m + 1), fx::R(2)});
    a.Op(op::MAD, {fx::R(2).Mask("xyzw"), fx::R(0).Swizzle("zzzz"), fx::CB(0, m + 2), fx::R(2)});
    a.Op(op::ADD, {out.Mask("xyzw"), fx::R(2), fx::CB(0, m + 3)});
  };
  transform(fx::O(0), 0);
  if (shadowCoordinates) transform(fx::O(1), 7);
  return a.Ret().Build();
}

// The caster's pixel program writes nothing: the pass keeps depth only.
std::vector<u8> CasterPixelProgram() {
  dx::ShaderInfo s;
  s.programType = dx::ProgramType::Pixel;
  s.creator = "talv fixtures";
  s.inputs = {fx::Semantic("SV_Position", 0, 0, 0xF, dx::SV_POSITION)};
  fx::ShaderAsm a(s);
  a.DclGlobalFlags(1);
  return a.Ret().Build();
}

// cDiff · (0.3 + 0.7 lit), lit from a comparison of the shadow-texture
// depth against the map (sShadow, slot 0, its comparison sampler).
std::vector<u8> ReceiverPixelProgram() {
  dx::ShaderInfo s;
  s.programType = dx::ProgramType::Pixel;
  s.creator = "talv fixtures";
  s.constantBuffers.push_back(dx::ConstantBufferPacker("cb0").Vector("cDiff", dx::TYPE_FLOAT, 4).Finish());
  s.bindings = {Binding("sShadow", dx::INPUT_SAMPLER), Binding("sShadow", dx::INPUT_TEXTURE),
                Binding("cb0", dx::INPUT_CBUFFER)};
  s.inputs = {fx::Semantic("SV_Position", 0, 0, 0xF, dx::SV_POSITION), fx::Semantic("TEXCOORD", 0, 1, 0xF)};
  s.outputs = {fx::Semantic("SV_Target", 0, 0, 0xF, dx::SV_TARGET)};
  fx::ShaderAsm a(s);
  a.DclGlobalFlags(1).DclConstantBuffer(0, 1).DclSampler(0, /*comparison=*/true).DclTexture2D(0);
  a.DclInputPs(1, "xyzw", fx::Interpolation::Linear).DclOutput(0, "xyzw").DclTemps(1);
  a.Op(op::DIV, {fx::R(0).Mask("xyz"), fx::V(1).Swizzle("xyzx"), fx::V(1).Swizzle("wwww")});
  a.Op(op::SAMPLE_C_LZ, {fx::R(0).Mask("x"), fx::R(0).Swizzle("xyxx"), fx::T(0).Swizzle("xxxx"), fx::S(0),
                         fx::R(0).Swizzle("z")});
  a.Op(op::MAD, {fx::R(0).Mask("x"), fx::R(0).Swizzle("x"), fx::Imm(0.7f), fx::Imm(0.3f)});
  a.Op(op::MUL, {fx::O(0).Mask("xyz"), fx::CB(0, 0).Swizzle("xyzx"), fx::R(0).Swizzle("xxxx")});
  a.Op(op::MOV, {fx::O(0).Mask("w"), fx::Imm(1.0f)});
  return a.Ret().Build();
}

std::vector<u8> Words(std::vector<u32> words, u32 size) {
  words.resize(size / 4);
  std::vector<u8> bytes;
  for (u32 w : words)
    for (u32 i = 0; i < 4; ++i) bytes.push_back(u8(w >> (8 * i)));
  return bytes;
}

class ShadowVulkanTest : public talv::testing::SceneVulkanFixture {
 protected:
  void ReleaseSceneObjects() override {
    if (scene) scene->SetExtraReference(nullptr);
    if (receiver) orgl::ReleaseOwnedResource(receiver);
    if (caster) orgl::ReleaseOwnedResource(caster);
    for (orgl::CModelData* m : {ground, box})
      if (m) orgl::ReleaseOwnedResource(m);
    if (map) orgl::ReleaseResourceRef(map);
    if (mapper) orgl::ReleaseResourceRef(mapper);
  }

  // A horizontal quad at height y, facing up, of the given half size; its
  // material's diffuse colour from the material.
  orgl::CModelData* LoadQuad(f32 y, f32 half, std::initializer_list<f32> colour) {
    const f32 corners[4][5] = {
        {-half, y, half, 0, 0}, {half, y, half, 1, 0}, {-half, y, -half, 0, 1}, {half, y, -half, 1, 1}};
    return SceneVulkanFixture::LoadQuad(colour, corners);
  }
  orgl::CShaderFile* LoadFile(const fx::ShaderFileSpec& spec) {
    const std::vector<u8> bytes = fx::WriteShaderFile(spec);
    orgl::CByteArrayInputStream stream;
    stream.Open(bytes.data(), 0, bytes.size());
    return orgl::CShaderFile::Load(&stream, nullptr, nullptr);
  }
  // A physically based shader whose lighting variant takes one shadow map.
  orgl::CShader* MakeReceiver() {
    fx::ShaderFileSpec spec = talv::testing::SimpleSpec();
    spec.stateCounts[orgl::CShader::eSB_SOURCES] = 1;
    spec.stateRecords[0] = {Words({0, 0, 0, 0, 0, 0, 0, 0, /*shadow*/ 3, /*one map*/ 0}, 48)};
    spec.shaders[0] = {VertexProgram(true)};
    spec.shaders[1] = {ReceiverPixelProgram()};
    orgl::CShaderFile* file = LoadFile(spec);
    if (!file) return nullptr;
    return orgl::CreateShader<orgl::CPhysicallyBasedStandardShader>(device, file, 0, nullptr, nullptr, true);
  }
  // The caster shader with the mapper's pass table; technique records
  // {alpha test 0/1, depth-format class}.
  orgl::CShadowMapShader* MakeCaster() {
    fx::ShaderFileSpec spec = talv::testing::SimpleSpec();
    spec.stateRecords[6] = {talv::testing::TechniqueWords(8, {{0, 0}, {1, orgl::kShadowFormatDepth}}),
                            talv::testing::TechniqueWords(8, {{0, 1}, {1, orgl::kShadowFormatDepth}})};
    spec.passes.assign(2, spec.passes[0]);
    spec.shaders[0] = {VertexProgram(false)};
    spec.shaders[1] = {CasterPixelProgram()};
    orgl::CShaderFile* file = LoadFile(spec);
    if (!file) return nullptr;
    orgl::CShaderParameterTable* tables[1] = {mapper->m_table};
    auto* shader = static_cast<orgl::CShadowMapShader*>(
        orgl::CreateShader<orgl::CShadowMapShader>(device, file, 1, tables, nullptr, true));
    if (shader) shader->SetShadowMapper(mapper);
    return shader;
  }

  void Submit(orgl::CModelData* model, orgl::CShader* shader) {
    orgl::S_MODEL_OBJECT object;
    object.modelData = model;
    std::vector<orgl::S_FLOAT_MATRIX44> bones(orgl::GetLocalBoneCount(object) + 1, orgl::kIdentityMatrix);
    object.boneMatrices = bones.data() + 1;
    orgl::ApplyPose(&object, nullptr);
    orgl::S_DRAW_INSTANCE instance{};
    orgl::S_MESH_DRAW draw;
    draw.model = &object;
    draw.instance = &instance;
    draw.mesh = model->GetMeshGroups()->groups[0]->Meshes()[0];
    ASSERT_TRUE(shader->Begin());
    ASSERT_TRUE(shader->BeginPass(0));
    orgl::SubmitMesh(&draw, device, shader);
    shader->EndPass();
    shader->End();
  }

  orgl::CShadowMapper* mapper = nullptr;
  orgl::CDX11Texture* map = nullptr;
  orgl::CModelData* ground = nullptr;
  orgl::CModelData* box = nullptr;
  orgl::CShader* receiver = nullptr;
  orgl::CShadowMapShader* caster = nullptr;
  orgl::IShadowMapPass* current = nullptr;
  std::unique_ptr<orgl::CShadowMapperLink> link;
};

TEST_F(ShadowVulkanTest, ACasterShadowsTheGroundAsTheGoldenShows) {
  ground = LoadQuad(0.0f, 1.6f, {1.0f, 0.55f, 0.15f, 1.0f});
  box = LoadQuad(0.9f, 0.45f, {0.2f, 0.5f, 1.0f, 1.0f});
  ASSERT_NE(ground, nullptr);
  ASSERT_NE(box, nullptr);
  mapper = orgl::CShadowMapper::Create(nullptr);
  ASSERT_NE(mapper, nullptr);
  mapper->m_currentMapper = &current;
  map = device->CreateTargetTexture(kSize, kSize, 1, kDepthCode, 0, 0, false, 1, false);
  ASSERT_NE(map, nullptr);
  ASSERT_TRUE(mapper->SetShadowTargets(map, nullptr));
  receiver = MakeReceiver();
  caster = MakeCaster();
  ASSERT_NE(receiver, nullptr);
  ASSERT_NE(caster, nullptr);
  // The receivers' shadow provider, as the game hands its mapper to the scene.
  link = std::make_unique<orgl::CShadowMapperLink>();
  link->mapper = mapper;
  scene->SetExtraReference(link.get());

  orgl::S_CAMERA camera{};
  camera.eye = {0.6f, 3.2f, -3.4f, 1.0f};
  camera.target = {0, 0, 0, 1};
  camera.up = {0, 1, 0, 0};
  camera.nearZ = 0.5f;
  camera.farZ = 12.0f;
  camera.fieldOfView = 0.9f;
  camera.aspect = 1.0f;
  const orgl::S_FLOAT_VECTOR4 back = {camera.eye.x, camera.eye.y, camera.eye.z, 0};
  ::MatrixViewFromDirection(&camera.view, &camera.eye, &back, &camera.up);
  orgl::BuildPerspective(&camera.projection, camera.fieldOfView, camera.aspect, camera.nearZ, camera.farZ, 2, 1.0f);
  ::Mat44Multiply(&camera.viewProjection, &camera.view, &camera.projection);

  // The frame's fit: a sun from above and a little to the side, the ground
  // the receiver, the floating quad the caster.
  mapper->m_view.camera = camera;
  mapper->m_view.mode = orgl::kShadowModeDirectional;
  mapper->m_view.light[0] = {0.35f, -0.9f, 0.25f, 0};
  mapper->SetFilterRadius(1.0f);
  // The light's bias in depth units (the owner's light settings).
  mapper->m_depthBias = 0.004f;
  mapper->m_slopeBias = 1.0f;
  mapper->UpdateBiasParameters();
  ASSERT_TRUE(mapper->ResetBounds());
  orgl::S_FLOAT_MATRIX44 volumes[1];
  mapper->SetReceiverVolumes(volumes, 1);
  ASSERT_TRUE(mapper->AddReceiverVolume({{{1.6f, 0, 0, 0}, {0, 0.05f, 0, 0}, {0, 0, 1.6f, 0}, {0, 0, 0, 1}}}));
  mapper->m_view.receiverCount = 1;
  mapper->FinishBounds();
  const orgl::ShadowCasterFunction add = mapper->GetBoundsFunction(orgl::kShadowModeDirectional, nullptr, 1);
  ASSERT_NE(add, nullptr);
  ASSERT_EQ(add(mapper, {{{0.45f, 0, 0, 0}, {0, 0.05f, 0, 0}, {0, 0, 0.45f, 0}, {0, 0.9f, 0, 1}}}), 1u);
  mapper->ComputeLightProjection();
  ASSERT_EQ(mapper->m_casterMask, 1u);

  ASSERT_TRUE(device->BeginFrame(0x11, 0xFF302418, 1.0f, 0));
  ASSERT_TRUE(scene->Begin(camera, nullptr, context));
  ASSERT_TRUE(scene->BeginShadowMap(mapper, nullptr, 0, 0));
  Submit(box, caster);
  scene->EndShadowMap();
  Submit(ground, receiver);
  Submit(box, receiver);
  scene->End();
  device->EndFrame(0);
  device->Present();
  ASSERT_EQ(picture.width, kSize) << "nothing presented";
  // The ground under the caster (towards the light's travel) is darker than
  // the ground beside it.
  const auto red = [&](u32 x, u32 y) { return picture.rgba[4 * (y * kSize + x)]; };
  EXPECT_LT(red(26, 30) * 10, red(45, 30) * 6);
  EXPECT_TRUE(talv::testing::MatchesGolden("scene_shadow_map", picture));
}

}  // namespace shadow_vulkan_test
