// From a shader-set file to the executing context: a vertex shader of the
// file, a table slot bound to its constant, the upload recorded and run by
// the dispatcher thread.
#include <gtest/gtest.h>

#include <cstring>

#include "engine/gfx/context.h"
#include "engine/gfx/shader.h"
#include "engine/gfx/stream_test_support.h"
#include "engine/shader/shader_file.h"
#include "engine/shader/shader_parameter_table.h"
#include "tools/fixtures/shader_file.h"

namespace {

using namespace orgl;

// Mask 0b01 puts the constant in the vertex stage only, and a single float4 keeps its value inside
// the slot, so no storage has to be attached before the set.
const S_SHADER_PARAM_DESC kParams[] = {{"v", 0b01, eSPT_FLOAT4, 0}};
const S_SHADER_PARAM_LIST kList{nullptr, 0, 1, kParams};

class ShaderUploadDispatchTest : public talv::testing::StreamTest {
 protected:
  void ReleaseStreamObjects() override {
    // The order matters: unbind first, then wait until the commands already recorded have run, and
    // only then drop the reference, since those commands may still use the shader.
    device->SetVertexShader(nullptr);
    device->WaitFence(device->IssueFence());
    talv::testing::Drop(vs);
  }
  CDX11HLVertexShader* vs = nullptr;
};

TEST_F(ShaderUploadDispatchTest, UploadedConstantsReachTheExecutingContext) {
  const std::vector<u8> bytes =
      talv::fixtures::WriteShaderFile(talv::fixtures::SampleShaderFileSpec(talv::fixtures::ShaderFileLayout::S2G3000));
  CByteArrayInputStream stream;
  stream.Open(bytes.data(), 0, bytes.size());
  CShaderFile* file = CShaderFile::Load(&stream, nullptr, nullptr);
  ASSERT_NE(file, nullptr);
  vs = file->CreateVertexShader(device, 0);
  // The shader is created before the bytecode goes, and the file is released before vs is checked,
  // so a failed creation does not leave the file behind.
  file->ReleaseBytecode();
  ReleaseOwnedResource(file);
  ASSERT_NE(vs, nullptr);

  TShaderParameterTable<1> holder;
  CShaderParameterTable& table = holder.table;
  ASSERT_TRUE(table.Initialize(&kList));
  const u32 location = vs->FindConstantLocation("v");
  ASSERT_NE(location, 0u);
  // Does by hand what applying a stage binding does. Without the active bit of slot 0, the mask
  // given to UploadMasked below would be empty.
  table.Slot(0).variable[eSPS_VERTEX] = location;
  table.m_active = 1;
  const f32 value[4] = {1.5f, -2.0f, 3.25f, 4.0f};
  table.SetShaderConstantVector(0, value);

  device->SetVertexShader(vs);
  table.UploadMasked(device, table.m_dirty & table.m_active);
  table.m_dirty = 0;
  device->WaitFence(device->IssueFence());

  CDX11GraphicsContext* executing = device->GetExecutingContext();
  ASSERT_NE(executing, nullptr);
  // The shadow has to reach past the compared value, or memcmp would read beyond its end.
  ASSERT_GE(executing->GetConstantShadowSize(kStageVertex, ConstantSlot(location)), ConstantOffset(location) + 16);
  EXPECT_EQ(0, std::memcmp(executing->GetConstantShadow(kStageVertex, ConstantSlot(location)) + ConstantOffset(location),
                           value, 16));
}

}  // namespace
