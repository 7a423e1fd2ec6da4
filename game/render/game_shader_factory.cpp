/*
 * Turns a numeric class id and a stream into a new shader object. Both entry points refuse an id
 * they have no class for before the stream is touched, then go through one loader that settles the
 * allocators and checks the file's magic, and end in orgl::CreateShader<T> for the chosen class.
 * Kind 0 picks T from a table of function pointers indexed by id, while the shadow casters use a
 * switch, since their creator also takes a mapper and so doesn't fit the table's signature. No
 * state is kept between calls.
 */
#include "game/render/game_shader_factory.h"

#include "engine/core/system.h"
#include "engine/environment/ocean_shader.h"
#include "engine/environment/sky_scattering_shaders.h"
#include "engine/environment/sky_shaders.h"
#include "engine/environment/vegetation_shaders.h"
#include "engine/scene/shadow_map_shader.h"
#include "engine/scene/shadow_mapper.h"
#include "engine/shader/cluster_culling_shaders.h"
#include "engine/shader/cluster_lighting_shader.h"
#include "engine/shader/eye_shaders.h"
#include "engine/shader/gbuffer_edit_shaders.h"
#include "engine/shader/hbao_shader.h"
#include "engine/shader/height2normal_shader.h"
#include "engine/shader/height_fog_shader.h"
#include "engine/shader/lpv_shaders.h"
#include "engine/shader/noise_shader.h"
#include "engine/shader/pb_shader.h"
#include "engine/shader/shader_accessory.h"
#include "engine/shader/standard_shaders.h"
#include "game/render/composite_shader.h"
#include "game/render/deferred_shading_shaders.h"
#include "game/render/screen_space_march_shader.h"
#include "game/render/sss_blur_shader.h"

namespace {

using orgl::CDX11SynergisticGraphicsContext;
using orgl::CShader;
using orgl::CShaderFile;
using orgl::CShaderParameterTable;
using orgl::IInputStream;
using orgl::IMemoryAllocator;

// The row's file, or null when the stream holds none or it is not "_S2G".
// A null object allocator becomes the system object's; a null file
// allocator the object allocator.
CShaderFile* LoadGameShaderFile(IInputStream* stream, IMemoryAllocator** objectAllocator,
                                IMemoryAllocator* fileAllocator) {
  // The default is written back through the pointer, so the CreateShader call that follows the
  // load uses the same allocator as the load did.
  if (!*objectAllocator) *objectAllocator = orgl::g_pSystem ? orgl::g_pSystem->GetAllocator() : nullptr;
  // With no system object, or one without an allocator, the call ends here and the stream is left
  // unread.
  if (!*objectAllocator) return nullptr;
  // The fallback reads *objectAllocator after it was defaulted, so when both arguments are null
  // both end up as the system object's allocator.
  CShaderFile* file = CShaderFile::Load(stream, *objectAllocator, fileAllocator ? fileAllocator : *objectAllocator);
  if (!file) return nullptr;
  // A file that loads isn't enough, because CShaderFile::Load also takes layouts with another
  // magic. The file has to be released on this path, since the caller sees only null and has
  // nothing to release.
  if (file->GetStoredMagic() != orgl::FourCC("_S2G")) {
    orgl::ReleaseOwnedResource(file);
    return nullptr;
  }
  return file;
}

// T is fixed per instantiation, which leaves each one with the plain ShaderCreator signature and
// lets it stand in the table below.
template <class T>
CShader* CreateShaderFromStream(CDX11SynergisticGraphicsContext* device, IInputStream* stream,
                                IMemoryAllocator* objectAllocator, IMemoryAllocator* fileAllocator) {
  // The address is that of this function's own parameter, so the default reaches the CreateShader
  // call below but not the caller's variable.
  CShaderFile* file = LoadGameShaderFile(stream, &objectAllocator, fileAllocator);
  if (!file) return nullptr;
  // The zero count and null array mean no extra constant tables. The file isn't touched again
  // after this call, whichever way it ends, so nothing is left to release here.
  return orgl::CreateShader<T>(device, file, 0, nullptr, objectAllocator, true);
}

// T must derive from orgl::CShadowMapShader, or the cast after creation would not compile or hold.
// The mapper must not be null, because its table is read without a check; CreateShadowShaderById
// sees to that.
template <class T>
CShader* CreateShadowShaderFromStream(CDX11SynergisticGraphicsContext* device, IInputStream* stream,
                                      orgl::CShadowMapper* mapper, IMemoryAllocator* objectAllocator,
                                      IMemoryAllocator* fileAllocator) {
  CShaderFile* file = LoadGameShaderFile(stream, &objectAllocator, fileAllocator);
  if (!file) return nullptr;
  // The local copy gives CreateShader an address to read as an array of one table; the finished
  // shader shows the same table as m_extraTables[0].
  CShaderParameterTable* table = mapper->m_table;
  CShader* shader = orgl::CreateShader<T>(device, file, 1, &table, objectAllocator, true);
  // The mapper is attached only once a shader exists, so a failed creation never reaches the
  // reference that SetShadowMapper takes. The cast holds for a decorated shader as well.
  if (shader) static_cast<orgl::CShadowMapShader*>(shader)->SetShadowMapper(mapper);
  return shader;
}

using ShaderCreator = CShader* (*)(CDX11SynergisticGraphicsContext*, IInputStream*, IMemoryAllocator*,
                                   IMemoryAllocator*);

// Kind-0 rows by class id; null: no class.
constexpr ShaderCreator kGameShaderCreators[kGameShaderMaxId + 1] = {
    CreateShaderFromStream<orgl::CStandardShader>,                      // 0
    CreateShaderFromStream<orgl::CAnisotropicLightingShader>,           // 1
    nullptr,                                                            // 2
    CreateShaderFromStream<orgl::CTwinkleEyeShader>,                    // 3
    CreateShaderFromStream<orgl::CTwinkleEyeTranslucenceShader>,        // 4
    CreateShaderFromStream<orgl::CConstantColorShader>,                 // 5
    nullptr,                                                            // 6
    nullptr,                                                            // 7: kind 1
    nullptr,                                                            // 8: kind 1
    CreateShaderFromStream<orgl::CPhysicallyBasedStandardShader>,       // 9
    CreateShaderFromStream<orgl::CPhysicallyBasedAnisotropicShader>,    // 10
    nullptr,                                                            // 11
    CreateShaderFromStream<orgl::CSkyScatteringShader>,                 // 12
    CreateShaderFromStream<orgl::CAuxShader13>,                         // 13
    CreateShaderFromStream<orgl::CCloudHeightShader>,                   // 14
    CreateShaderFromStream<orgl::CAuxShader15>,                         // 15
    CreateShaderFromStream<orgl::CAuxShader16>,                         // 16
    CreateShaderFromStream<orgl::CAuxShader17>,                         // 17
    CreateShaderFromStream<orgl::CNoiseShader>,                         // 18
    CreateShaderFromStream<orgl::CHeight2NormalShader>,                 // 19
    CreateShaderFromStream<orgl::CHeightFogShader>,                     // 20
    CreateShaderFromStream<CCompositeShader>,                           // 21
    CreateShaderFromStream<orgl::CPhysicallyBasedRiverShader>,          // 22
    CreateShaderFromStream<orgl::CPhysicallyBasedSnowCoverShader>,      // 23
    nullptr,                                                            // 24
    CreateShaderFromStream<orgl::CPhysicallyBasedDeferredShadingShader>,  // 25
    CreateShaderFromStream<CScreenSpaceMarchShader>,                    // 26
    CreateShaderFromStream<CGameDeferredShadingShaderA>,                // 27
    CreateShaderFromStream<orgl::CHorizonBasedAmbientOcclusionShader>,  // 28
    CreateShaderFromStream<CSubsurfaceScatteringBlurShader>,            // 29
    CreateShaderFromStream<orgl::CPhysicallyBasedRippleShader>,         // 30
    CreateShaderFromStream<CGameDeferredShadingShaderB>,                // 31
    CreateShaderFromStream<CGameDeferredShadingShaderB>,                // 32: the "ShadowMask" pass's files
    CreateShaderFromStream<orgl::CLPVShaderA>,                          // 33
    CreateShaderFromStream<orgl::CLPVShaderB>,                          // 34
    CreateShaderFromStream<orgl::CClusterLightingShader>,               // 35
    CreateShaderFromStream<orgl::CPhysicallyBasedDeferredDecalShader>,  // 36
    CreateShaderFromStream<orgl::CClusterLightCullingShader>,           // 37
    CreateShaderFromStream<orgl::CClusterBoxCullingShader>,             // 38
};

}  // namespace

// The creator is looked up twice, once to test it and once to call it. Id 12 reaches the sky
// scattering creator, id 7 is inside the table but stops at its null entry, and id 39 stops at the
// range test.
CShader* CreateShaderById(void* /*owner*/, u32 id, CDX11SynergisticGraphicsContext* device, IInputStream* stream,
                          IMemoryAllocator* objectAllocator, IMemoryAllocator* fileAllocator) {
  // The range test has to come first, since the table has exactly kGameShaderMaxId + 1 entries and
  // a larger id would read past its end. The id is unsigned, so one comparison covers both ends.
  if (id > kGameShaderMaxId || !kGameShaderCreators[id]) return nullptr;
  return kGameShaderCreators[id](device, stream, objectAllocator, fileAllocator);
}

CShader* CreateShadowShaderById(void* /*owner*/, u32 id, CDX11SynergisticGraphicsContext* device,
                                IInputStream* stream, orgl::CShadowMapper* mapper, IMemoryAllocator* objectAllocator,
                                IMemoryAllocator* fileAllocator) {
  // Tested ahead of the switch because the creators dereference the mapper.
  if (!mapper) return nullptr;
  // Ids 7 and 8 are null in the kind-0 table, so no id can be built through both entry points. A
  // new shadow caster needs a case here and a null entry there.
  switch (id) {
    case 7: return CreateShadowShaderFromStream<orgl::CShadowMapShader>(device, stream, mapper, objectAllocator, fileAllocator);
    case 8:
      return CreateShadowShaderFromStream<orgl::CTreeShadowMapShader>(device, stream, mapper, objectAllocator,
                                                                      fileAllocator);
    default: return nullptr;
  }
}
