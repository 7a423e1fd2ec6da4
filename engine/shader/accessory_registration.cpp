/*
 * Registers the accessory creators and installs the shared parameter objects that some accessories
 * read. Start-up runs down a fixed list: a creator is registered, and where its accessory needs a
 * shared object, that object is created right after it, handed to the accessory class and left to
 * that class to keep alive. A failure is noted in one flag and the list carries on, so the caller
 * learns of it only at the end. Release drops the shared objects and the option table again.
 */
#include "engine/shader/accessory_registration.h"

#include "engine/shader/billboard_accessories.h"
#include "engine/shader/cluster_accessories.h"
#include "engine/shader/fog_accessories.h"
#include "engine/shader/lighting_accessories.h"
#include "engine/shader/lpv_accessory.h"
#include "engine/shader/output_accessories.h"
#include "engine/shader/surface_accessories.h"
#include "engine/shader/texanim_accessories.h"
#include "engine/shader/weathering_accessory.h"

namespace orgl {

namespace {

constexpr u32 kGBufferOptionCapacity = 256;

// Makes a new shared object current; the current one holds the reference.
template <class T, class Set>
bool MakeCurrent(T* object, Set set) {
  // Null means that Create failed. The setter is not called, so an object that was current before
  // stays current.
  if (!object) return false;
  set(object);
  // Gives up the reference that came from Create. It must follow the setter, since releasing first
  // could destroy the object before the accessory class holds it.
  ReleaseResourceRef(object);
  return true;
}

}  // namespace

bool RegisterEngineAccessories(IMemoryAllocator* allocator) {
  bool ok = true;
  CGeneralTextureAnimationAccessoryCreator::Register();
  CTextureAnimationAccessoryCreator::Register();
  CNormalMapAccessoryCreator::Register();
  CNormalMapBlendAccessoryCreator::Register();
  CBillboardAccessoryCreator::Register();
  CMultiRenderTargetAccessoryCreator::Register();
  CRimLightingAccessoryCreator::Register();
  CFurDirectionMapAccessoryCreator::Register();
  CFurEnableBlendColorAccessoryCreator::Register();
  CEmissiveMapAccessoryCreator::Register();
  CDetailMapAccessoryCreator::Register();
  CPatternMapAccessoryCreator::Register();
  CParallaxMapAccessoryCreator::Register();
  CShadowMaskAccessoryCreator::Register();
  CRenderStateControlAccessoryCreator::Register();
  CHeightFogAccessoryCreator::Register();
  CRefractionAccessoryCreator::Register();
  CRefractionPrePassAccessoryCreator::Register();
  CColorControllerAccessoryCreator::Register();
  CSSSTransmitAccessoryCreator::Register();
  CGBufferAccessoryCreator::Register();
  // The call stands left of && so that it runs even when ok is already false. The MakeCurrent
  // lines below keep the same order for the same reason.
  ok = CGBufferAccessory::InitOptionTable(&kGBufferOptionCapacity) && ok;
  CClusterLightListAccessoryCreator::Register();
  CClusterDecalListAccessoryCreator::Register();
  CLPVAccessoryCreator::Register();
  if (CLPVParameter* lpv = CLPVParameter::Create(allocator)) {
    // Written out instead of using the one-line form because Commit has to run before the object
    // becomes current.
    lpv->Commit(nullptr);
    MakeCurrent(lpv, CLPVAccessory::SetParameter);
  } else {
    ok = false;
  }
  CVolumetricFogAccessoryCreator::Register();
  ok = MakeCurrent(CVolumetricFogParameter::Create(allocator), CVolumetricFogAccessory::SetParameter) && ok;
  COcclusionFaderAccessoryCreator::Register();
  ok = MakeCurrent(COcclusionFaderParameter::Create(allocator), COcclusionFaderAccessory::SetParameter) && ok;
  CGlossinessFaderAccessoryCreator::Register();
  ok = MakeCurrent(CGlossinessFaderParameter::Create(allocator), CGlossinessFaderAccessory::SetParameter) && ok;
  CWeatheringAccessoryCreator::Register();
  ok = MakeCurrent(CWeatheringParameter::Create(allocator), CWeatheringAccessory::SetParameter) && ok;
  CIndexedRimLightingAccessoryCreator::Register();
  ok = MakeCurrent(CIndexedRimLightingParameter::Create(allocator), CIndexedRimLightingAccessory::SetParameter) && ok;
  CAmbientOcclusionAccessoryCreator::Register();
  return ok;
}

void RegisterMapSceneAccessories() {
  // Three of these four are also in the start-up list. Repeating them is harmless, so the two
  // functions can run in either order.
  CBillboardAccessoryCreator::Register();
  CBillboardShadowAccessoryCreator::Register();
  CPatternMapAccessoryCreator::Register();
  CDetailMapAccessoryCreator::Register();
}

void ReleaseEngineAccessories() {
  // Passing null is how each class lets go of its object. A shared object added to the start-up
  // list needs its line here too.
  CLPVAccessory::SetParameter(nullptr);
  CVolumetricFogAccessory::SetParameter(nullptr);
  COcclusionFaderAccessory::SetParameter(nullptr);
  CGlossinessFaderAccessory::SetParameter(nullptr);
  CWeatheringAccessory::SetParameter(nullptr);
  CIndexedRimLightingAccessory::SetParameter(nullptr);
  CGBufferAccOptions::Instance().Clear();
}

}  // namespace orgl
