#pragma once
// Base of the accessory-kind tests: shaders made from shader-set fixtures
// whose accessory descriptions carry the options, and reads of the
// constants the accessories wrote into the shader's own table.
#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "engine/shader/shader_test_fixture.h"

namespace talv::testing {

using AccessoryOptions = std::vector<std::pair<const char*, u32>>;

inline fixtures::ShaderFileAccessory Described(const char* name, const AccessoryOptions& options = {}) {
  fixtures::ShaderFileAccessory a;
  a.name = name;
  a.nameHash = orgl::HashAccessoryName(name);
  for (const auto& [option, value] : options) a.options.push_back({orgl::HashAccessoryName(option), value});
  return a;
}

class AccessoryKindTest : public ShaderObjectTest {
 protected:
  // The simple one-pass file with these descriptions; `textures` is the
  // pass's texture list (binding code, sampler slot).
  static fixtures::ShaderFileSpec Spec(std::vector<fixtures::ShaderFileAccessory> accessories,
                                       std::vector<std::pair<i16, i16>> textures = {}) {
    fixtures::ShaderFileSpec spec = SimpleSpec();
    spec.accessories = std::move(accessories);
    for (const auto& [code, slot] : textures) spec.textureLists[0].textures.push_back({code, 0, slot, 0, "tex"});
    return spec;
  }
  // Begin, the first pass and one commit.
  static void Draw(orgl::CShader* shader) {
    ASSERT_TRUE(shader->Begin());
    ASSERT_TRUE(shader->BeginPass(0));
    shader->CommitChanges();
  }
  static void Finish(orgl::CShader* shader) {
    shader->EndPass();
    shader->End();
  }
  static u32 SlotOf(const orgl::CShader* shader, const char* name) {
    const i32 slot = orgl::CShaderParameterTable::FindNameIndex(shader->m_ownTable->m_list, name);
    EXPECT_GE(slot, 0) << name;
    return u32(slot);
  }
  static orgl::S_SHADER_PARAM& Param(const orgl::CShader* shader, const char* name) {
    return shader->m_ownTable->Slot(SlotOf(shader, name));
  }
  static std::vector<f32> Floats(const orgl::CShader* shader, const char* name, u32 n) {
    const orgl::S_SHADER_PARAM& p = Param(shader, name);
    const f32* v = p.valueState == orgl::eSVS_STORAGE ? static_cast<const f32*>(p.value.storage) : p.value.floats;
    return {v, v + n};
  }
  static bool Dirty(const orgl::CShader* shader, const char* name) {
    return shader->m_ownTable->m_dirty >> SlotOf(shader, name) & 1;
  }
  // Marks the parameter as read by the current pass's programs.
  static void Use(const orgl::CShader* shader, const char* name) {
    shader->m_ownTable->m_active |= u64{1} << SlotOf(shader, name);
  }
  // One commit of the named accessory alone (after Draw has begun the pass).
  static void CommitOnly(orgl::CShader* shader, const char* accessory) {
    orgl::CShaderAccessory* a = shader->FindAccessory(accessory);
    ASSERT_NE(a, nullptr) << accessory;
    a->Commit(shader);
  }
};

}  // namespace talv::testing
