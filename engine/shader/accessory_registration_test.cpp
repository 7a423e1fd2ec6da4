// The start-up registering of every accessory kind and its shared objects.
#include "engine/shader/accessory_registration.h"

#include <gtest/gtest.h>

#include "engine/shader/accessory_kinds_test_support.h"
#include "engine/shader/fog_accessories.h"
#include "engine/shader/lighting_accessories.h"
#include "engine/shader/lpv_accessory.h"
#include "engine/shader/output_accessories.h"
#include "engine/shader/weathering_accessory.h"

namespace {

using talv::testing::Described;

class AccessoryRegistrationTest : public talv::testing::AccessoryKindTest {
 protected:
  // Runs after a test even if an assertion stopped it early, so shaders and shared objects do not
  // leak into the next test. The shaders go first because their accessories may still use the
  // shared objects.
  void ReleaseMore() override {
    for (orgl::CShader* s : shaders) orgl::ReleaseOwnedResource(s);
    shaders.clear();
    orgl::ReleaseEngineAccessories();
  }
};

TEST_F(AccessoryRegistrationTest, EveryKindAndSharedObjectIsReady) {
  ASSERT_TRUE(orgl::RegisterEngineAccessories(nullptr));
  // The second call replaces each shared object with a fresh one, which also exercises the release
  // of the object it replaces.
  ASSERT_TRUE(orgl::RegisterEngineAccessories(nullptr));  // again: new current objects, nothing more
  const char* const names[] = {
      "TexAnimationAll",     "TexAnimationColor0",  "TexAnimationColor1",      "TexAnimationColor2",
      "TexAnimationColor3",  "TexAnimationNormalMap", "TexAnimationShader0",   "TexAnimationShader1",
      "TexAnimationShader2", "TexAnimationShader3", "TexAnimationEmissiveMap", "TexAnimationGlossinessMap",
      "TexAnimationOcclusionMap", "TexAnimationDirtMaskMap", "NormalMap",      "NormalMapBlend",
      "Billboard",           "MRT",                 "Rim",                     "Dir",
      "BlendColor",          "EmiMap",              "DetailMap",               "PatternMap",
      "ParallaxMap",         "ShadowMask",          "RenderStateControl",      "HeightFog",
      "Refraction",          "RefractionPrePass",   "ColorController",         "SSSTransmit",
      "GBuffer",             "ClusterLightList",    "ClusterDecalList",        "LPV",
      "VolumetricFog",       "OccFader",            "GlossinessFader",         "Weathering",
      "IndexedRim",          "AmbientOcc"};
  for (const char* name : names) {
    // The descriptor is filled by hand with both name and hash, so the lookup is checked without
    // creating a shader.
    orgl::S_SHADER_ACCESSORY_DESC desc;
    desc.name = name;
    desc.nameHash = orgl::HashAccessoryName(name);
    EXPECT_NE(orgl::FindAccessoryCreator(desc), nullptr) << name;
  }
  // "BillboardShadow" is missing from the list above because only this call registers it.
  orgl::RegisterMapSceneAccessories();
  orgl::S_SHADER_ACCESSORY_DESC shadow;
  shadow.name = "BillboardShadow";
  shadow.nameHash = orgl::HashAccessoryName(shadow.name);
  EXPECT_NE(orgl::FindAccessoryCreator(shadow), nullptr);

  // Still 256 after two registrations: the second one does not add to the capacity.
  EXPECT_EQ(orgl::CGBufferAccOptions::Instance().GetCapacity(), 256u);
  EXPECT_NE(orgl::CLPVAccessory::GetParameter(), nullptr);
  EXPECT_NE(orgl::CIndexedRimLightingAccessory::GetParameter(), nullptr);
  // The kinds that need a shared object can be made.
  EXPECT_NE(Make(Spec({Described("Weathering"), Described("IndexedRim"), Described("LPV"), Described("OccFader"),
                       Described("VolumetricFog"), Described("GlossinessFader")})),
            nullptr);
  for (orgl::CShader* s : shaders) orgl::ReleaseOwnedResource(s);
  // Emptied so that ReleaseMore does not release the same shaders twice. ReleaseEngineAccessories
  // does run again there, and by then it only clears what is already clear.
  shaders.clear();
  orgl::ReleaseEngineAccessories();
  EXPECT_EQ(orgl::CWeatheringAccessory::GetParameter(), nullptr);
  EXPECT_EQ(orgl::CGBufferAccOptions::Instance().GetCapacity(), 0u);
  // The creator is still registered, but without its shared object the accessory is refused and no
  // shader comes back.
  EXPECT_EQ(Make(Spec({Described("Weathering")})), nullptr);
}

}  // namespace
