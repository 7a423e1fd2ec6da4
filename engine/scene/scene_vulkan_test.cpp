// A model drawn on Vulkan (lavapipe in CI, the validation layer on) through
// the scene and the mesh submitter with a physically based shader whose
// programs do real work: the vertex program places the mesh by its posed
// bone rows (mL2W) and the scene camera's view-projection (mW2P), the pixel
// program shades the material's diffuse colour (cDiff) across the mesh.
// The frame is compared with a golden image. Machines without Vulkan skip
// with the reason.
#include <cstring>
#include <string>
#include <vector>

#include "engine/core/maths.h"
#include "engine/core/stream.h"
#include "engine/scene/mesh_submit.h"
#include "engine/scene/model_data.h"
#include "engine/scene/scene.h"
#include "engine/scene/scene_context.h"
#include "engine/scene/scene_vulkan_test_support.h"
#include "engine/shader/pb_shader.h"
#include "engine/shader/shader_accessory.h"
#include "engine/shader/shader_state_manager.h"
#include "engine/shader/shader_test_fixture.h"
#include "tools/fixtures/model_file.h"
#include "tools/fixtures/shader_asm.h"
#include "tools/fixtures/shaders.h"
#include "tools/testing/golden.h"

namespace scene_vulkan_test {

namespace op = plat::dxbc::op;
namespace dx = plat::dxbc;
namespace fx = talv::fixtures;
using talv::testing::Drop;

dx::BindingInfo ConstantBinding() {
  dx::BindingInfo b;
  b.name = "cb0";
  b.type = dx::INPUT_CBUFFER;
  return b;
}

// world = float4(position, 1) · the bone's three rows; clip = world · mW2P
// (rows as the engine stores them); the texture coordinate passed on.
std::vector<u8> ModelVertexProgram() {
  dx::ShaderInfo s;
  s.programType = dx::ProgramType::Vertex;
  s.creator = "talv fixtures";
  s.constantBuffers.push_back(dx::ConstantBufferPacker("cb0")
                                  .Add("mW2P", dx::CLASS_MATRIX_ROWS, dx::TYPE_FLOAT, 4, 4)
                                  .Add("mL2W", dx::CLASS_VECTOR, dx::TYPE_FLOAT, 1, 4, 3)
                                  .Finish());
  s.bindings = {ConstantBinding()};
  s.inputs = {fx::Semantic("POSITION", 0, 0, 0x7), fx::Semantic("TEXCOORD", 0, 1, 0x3)};
  s.outputs = {fx::Semantic("SV_Position", 0, 0, 0xF, dx::SV_POSITION), fx::Semantic("TEXCOORD", 0, 1, 0x3)};
  fx::ShaderAsm a(s);
  a.DclGlobalFlags(1).DclConstantBuffer(0, 7).DclInput(0, "xyz").DclInput(1, "xy");
  a.DclOutputSiv(0, "xyzw", dx::SV_POSITION).DclOutput(1, "xy").DclTemps(3);
  a.Op(op::MOV, {fx::R(1).Mask("xyz"), fx::V(0).Swizzle("xyzx")});
  a.Op(op::MOV, {fx::R(1).Mask("w"), fx::Imm(1.0f)});
  a.Op(op::DP4, {fx::R(0).Mask("x"), fx::R(1), fx::CB(0, 4)});
  a.Op(op::DP4, {fx::R(0).Mask("y"), fx::R(1), fx::CB(0, 5)});
  a.Op(op::DP4, {fx::R(0).Mask("z"), fx::R(1), fx::CB(0, 6)});
  a.Op(op::MUL, {fx::R(2).Mask("xyzw"), fx::R(0).Swizzle("xxxx"), fx::CB(0, 0)});
  a.Op(op::MAD, {fx::R(2).Mask("xyzw"), fx::R(0).Swizzle("yyyy"), fx::CB(0, 1), fx::R(2)});
  a.Op(op::MAD, {fx::R(2).Mask("xyzw"), fx::R(0).Swizzle("zzzz"), fx::CB(0, 2), fx::R(2)});
  a.Op(op::ADD, {fx::O(0).Mask("xyzw"), fx::R(2), fx::CB(0, 3)});
  a.Op(op::MOV, {fx::O(1).Mask("xy"), fx::V(1).Swizzle("xyxx")});
  return a.Ret().Build();
}

// cDiff · (0.3 + 0.7 u), alpha 1.
std::vector<u8> MaterialPixelProgram() {
  dx::ShaderInfo s;
  s.programType = dx::ProgramType::Pixel;
  s.creator = "talv fixtures";
  s.constantBuffers.push_back(dx::ConstantBufferPacker("cb0").Vector("cDiff", dx::TYPE_FLOAT, 4).Finish());
  s.bindings = {ConstantBinding()};
  s.inputs = {fx::Semantic("SV_Position", 0, 0, 0xF, dx::SV_POSITION), fx::Semantic("TEXCOORD", 0, 1, 0x3)};
  s.outputs = {fx::Semantic("SV_Target", 0, 0, 0xF, dx::SV_TARGET)};
  fx::ShaderAsm a(s);
  a.DclGlobalFlags(1).DclConstantBuffer(0, 1).DclInputPs(1, "xy", fx::Interpolation::Linear);
  a.DclOutput(0, "xyzw").DclTemps(1);
  a.Op(op::MAD, {fx::R(0).Mask("x"), fx::V(1).Swizzle("x"), fx::Imm(0.7f), fx::Imm(0.3f)});
  a.Op(op::MUL, {fx::O(0).Mask("xyz"), fx::CB(0, 0).Swizzle("xyzx"), fx::R(0).Swizzle("xxxx")});
  a.Op(op::MOV, {fx::O(0).Mask("w"), fx::Imm(1.0f)});
  return a.Ret().Build();
}

class SceneVulkanTest : public talv::testing::SceneVulkanFixture {
 protected:
  void ReleaseSceneObjects() override {
    if (shader) orgl::ReleaseOwnedResource(shader);
    if (model) orgl::ReleaseOwnedResource(model);
  }

  // A quad of four vertices (one strip) leaning back from the camera, u
  // from 0 at the left to 1 at the right; its material's diffuse colour
  // orange, taken from the material (source word bit 0).
  orgl::CModelData* LoadQuad() {
    const f32 corners[4][5] = {{-1, 1, 0.8f, 0, 0}, {1, 1, 0.8f, 1, 0}, {-1, -1, -0.8f, 0, 1}, {1, -1, -0.8f, 1, 1}};
    return SceneVulkanFixture::LoadQuad({1.0f, 0.55f, 0.15f, 1.0f}, corners);
  }
  orgl::CShader* MakeShader() {
    fx::ShaderFileSpec spec = talv::testing::SimpleSpec();
    spec.stateCounts[orgl::CShader::eSB_SOURCES] = 1;
    spec.shaders[0] = {ModelVertexProgram()};
    spec.shaders[1] = {MaterialPixelProgram()};
    const std::vector<u8> bytes = fx::WriteShaderFile(spec);
    orgl::CByteArrayInputStream stream;
    stream.Open(bytes.data(), 0, bytes.size());
    orgl::CShaderFile* file = orgl::CShaderFile::Load(&stream, nullptr, nullptr);
    if (!file) return nullptr;
    return orgl::CreateShader<orgl::CPhysicallyBasedStandardShader>(device, file, 0, nullptr, nullptr, true);
  }

  orgl::CModelData* model = nullptr;
  orgl::CShader* shader = nullptr;
};

TEST_F(SceneVulkanTest, AModelWithAPhysicallyBasedMaterialMatchesTheGolden) {
  model = LoadQuad();
  ASSERT_NE(model, nullptr);
  shader = MakeShader();
  ASSERT_NE(shader, nullptr);

  orgl::S_CAMERA camera{};
  camera.eye = {0.4f, 0.3f, -3.0f, 1.0f};
  camera.target = {0, 0, 0, 1};
  camera.up = {0, 1, 0, 0};
  camera.nearZ = 0.5f;
  camera.farZ = 10.0f;
  const orgl::S_FLOAT_VECTOR4 back = {camera.eye.x, camera.eye.y, camera.eye.z, 0};
  ::MatrixViewFromDirection(&camera.view, &camera.eye, &back, &camera.up);
  orgl::BuildPerspective(&camera.projection, 0.9f, 1.0f, camera.nearZ, camera.farZ, 2, 1.0f);
  ::Mat44Multiply(&camera.viewProjection, &camera.view, &camera.projection);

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

  ASSERT_TRUE(device->BeginFrame(0x11, 0xFF402818, 1.0f, 0));
  ASSERT_TRUE(scene->Begin(camera, nullptr, context));
  ASSERT_TRUE(shader->Begin());
  ASSERT_TRUE(shader->BeginPass(0));
  orgl::SubmitMesh(&draw, device, shader);
  shader->EndPass();
  shader->End();
  scene->End();
  device->EndFrame(0);
  device->Present();
  ASSERT_EQ(picture.width, 64u) << "nothing presented";
  EXPECT_TRUE(talv::testing::MatchesGolden("scene_pb_model", picture));
}

}  // namespace scene_vulkan_test
