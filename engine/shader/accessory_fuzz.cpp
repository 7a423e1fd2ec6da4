// Accessory descriptions are file data: whatever options a shader-set entry
// gives its accessories, every registered creator either refuses them or
// makes an accessory that begins, commits one pass and ends, with or
// without the shared objects current; releasing everything returns every
// byte to the heap.
//
// Input: byte 0 says whether the shared objects are current (bit 0) and
// whether stage shaders are made eagerly (bit 1); then up to 8 descriptions {name index, flags, option
// count, options {name index (beyond the known names: a raw hash), u32
// value}}.
#include <algorithm>
#include <cstring>
#include <vector>

#include "engine/gfx/device.h"
#include "engine/shader/billboard_accessories.h"
#include "engine/shader/cluster_accessories.h"
#include "engine/shader/fog_accessories.h"
#include "engine/shader/lighting_accessories.h"
#include "engine/shader/lpv_accessory.h"
#include "engine/shader/output_accessories.h"
#include "engine/shader/surface_accessories.h"
#include "engine/shader/texanim_accessories.h"
#include "engine/shader/weathering_accessory.h"
#include "engine/shader/shader_state_manager.h"
#include "tools/fixtures/shader_file.h"
#include "tools/fixtures/shaders.h"
#include "tools/testing/fuzz.h"
#include "tools/testing/fuzz_device.h"

namespace {

using namespace orgl;

// The position in this list is part of the input format: a description's first byte picks a name
// by index, and the seeds below rely on it (6 is HeightFog, 34 is Weathering). Inserting or
// reordering names changes what the seeds and any saved inputs mean.
const char* const kNames[] = {"SSSTransmit",     "Rim",        "IndexedRim",  "ClusterLightList",
                              "ClusterDecalList", "LPV",        "HeightFog",   "VolumetricFog",
                              "GlossinessFader",  "OccFader",   "ShadowMask",  "Unknown",
                              "Dir",              "BlendColor", "NormalMap",   "NormalMapBlend",
                              "ParallaxMap",      "DetailMap",  "PatternMap",  "EmiMap",
                              "AmbientOcc",       "Billboard",  "BillboardShadow", "TexAnimationAll",
                              "TexAnimationColor1", "TexAnimationNormalMap", "TexAnimationOcclusionMap",
                              "TexAnimationGlossinessMap", "MRT", "GBuffer", "ColorController",
                              "RenderStateControl", "Refraction", "RefractionPrePass", "Weathering"};
// Option bytes index this list in the same way, so its order must stay put too. The 51 entries
// take the values 0 to 50, and higher bytes are used as raw hashes.
const char* const kOptions[] = {
    "SeparateSpec",   "Transmit",   "DepthInMRT",       "DepthMapType",        "Target",      "IndicesSlot",
    "PositionsSlot",  "AttributesSlot", "ClusterSize",  "ClusterZNum",         "FadeOut",     "AttCurv",
    "OccRate",        "ExAttributesSlot", "SptAttributesSlot", "SptAttCurv",   "SptOccRate",  "SptExAttributesSlot",
    "ProjType",       "ApplyType",  "AmbDifMerge",      "LayerNum",            "Fluctuation", "Type",
    "DrawBase",       "Mirror",     "TexCoord",         "Compress",            "SpecularMap", "MapType",
    "Scaler",         "DiffuseOcclusionMain", "DiffuseOcclusionSub", "Pack",   "Switch",      "S3D",
    "RT1",            "RT2",        "RT3",              "ShaderType",          "MRTNum",      "Color",
    "Depth",          "Blending",   "ZTest",            "IsPB",                "DirtMode",    "AutoDirtControl",
    "BlendMode",      "BlendWeight", "HSVAdjustment"};
constexpr u32 kNameCount = sizeof kNames / sizeof kNames[0];
constexpr u32 kOptionCount = sizeof kOptions / sizeof kOptions[0];

// Has to run before the first shader is made, so that the creators can be found by name. Device()
// calls it once.
void RegisterAll() {
  CSSSTransmitAccessoryCreator::Register();
  CRimLightingAccessoryCreator::Register();
  CIndexedRimLightingAccessoryCreator::Register();
  CClusterLightListAccessoryCreator::Register();
  CClusterDecalListAccessoryCreator::Register();
  CLPVAccessoryCreator::Register();
  CHeightFogAccessoryCreator::Register();
  CVolumetricFogAccessoryCreator::Register();
  CGlossinessFaderAccessoryCreator::Register();
  COcclusionFaderAccessoryCreator::Register();
  CShadowMaskAccessoryCreator::Register();
  CFurDirectionMapAccessoryCreator::Register();
  CFurEnableBlendColorAccessoryCreator::Register();
  CNormalMapAccessoryCreator::Register();
  CNormalMapBlendAccessoryCreator::Register();
  CParallaxMapAccessoryCreator::Register();
  CDetailMapAccessoryCreator::Register();
  CPatternMapAccessoryCreator::Register();
  CEmissiveMapAccessoryCreator::Register();
  CAmbientOcclusionAccessoryCreator::Register();
  CBillboardAccessoryCreator::Register();
  CBillboardShadowAccessoryCreator::Register();
  CGeneralTextureAnimationAccessoryCreator::Register();
  CTextureAnimationAccessoryCreator::Register();
  CMultiRenderTargetAccessoryCreator::Register();
  CGBufferAccessoryCreator::Register();
  CColorControllerAccessoryCreator::Register();
  CRenderStateControlAccessoryCreator::Register();
  CRefractionAccessoryCreator::Register();
  CRefractionPrePassAccessoryCreator::Register();
  CWeatheringAccessoryCreator::Register();
}

// The shared objects made current for one input, released after it.
void SetShared(bool current, IMemoryAllocator* heap) {
  // Clearing passes null to the same six setters that are filled below. An object added to one
  // half needs its line in the other, or it would stay current after the input and show up as a
  // leak.
  if (!current) {
    CIndexedRimLightingAccessory::SetParameter(nullptr);
    CLPVAccessory::SetParameter(nullptr);
    CVolumetricFogAccessory::SetParameter(nullptr);
    CGlossinessFaderAccessory::SetParameter(nullptr);
    COcclusionFaderAccessory::SetParameter(nullptr);
    CWeatheringAccessory::SetParameter(nullptr);
    return;
  }
  // Create hands over one reference, and the setter is relied on to take its own. Releasing the
  // first leaves the accessory class as the only holder, so the later SetParameter(nullptr) frees
  // the object. If Create fails, the parameter is left unset.
  auto adopt = [](auto set, auto* object) {
    if (!object) return;
    set(object);
    ReleaseResourceRef(object);
  };
  adopt(CIndexedRimLightingAccessory::SetParameter, CIndexedRimLightingParameter::Create(heap));
  adopt(CLPVAccessory::SetParameter, CLPVParameter::Create(heap));
  adopt(CVolumetricFogAccessory::SetParameter, CVolumetricFogParameter::Create(heap));
  adopt(CGlossinessFaderAccessory::SetParameter, CGlossinessFaderParameter::Create(heap));
  adopt(COcclusionFaderAccessory::SetParameter, COcclusionFaderParameter::Create(heap));
  adopt(CWeatheringAccessory::SetParameter, CWeatheringParameter::Create(heap));
}

struct S_READER {
  const u8* at;
  const u8* end;
  // Reading past the end gives 0, so an input of any length decodes and a description cut short is
  // filled up with zeros.
  u8 Byte() { return at < end ? *at++ : 0; }
  u32 Word() {
    u32 v = 0;
    // The lowest byte comes first: the bytes 1, 2, 0, 0 give 0x201. The shift is 8 * i, since
    // multiplication binds tighter.
    for (u32 i = 0; i < 4; ++i) v |= u32{Byte()} << 8 * i;
    return v;
  }
};

// Takes the reader by reference and carries on where the caller stopped, so the mode byte must
// already have been read. Everything outside the accessory list is fixed; only the descriptions
// vary with the input.
talv::fixtures::ShaderFileSpec SpecOf(S_READER& in) {
  talv::fixtures::ShaderFileSpec spec;
  spec.passCount = 1;
  spec.profiles = {0x41, 0x10041, 0, 0, 0, 0};
  spec.shaders[0] = {talv::fixtures::ShaderWithConstants(plat::dxbc::ProgramType::Vertex,
                                                        {"mBbL2W", "mBbL2P", "BbScl", "BbPos", "BbDir", "BbStep"})};
  spec.shaders[1] = {talv::fixtures::ShaderWithConstants(plat::dxbc::ProgramType::Pixel,
                                                        {"cRim", "gVfogInfo", "fPtn1", "vRGB"})};
  // The ids the accessories look for, in the pass list and the extra and
  // compute lists; the last record names UV set 9, beyond the offsets.
  spec.textureLists = {{0,
                        {{28, 0, 13, 0, "a"},
                         {32, 0, 2, 0, "b"},
                         {40, 0, 3, 0, "c"},
                         {52, 0, 4, 0, "d"},
                         {3, 0, 0, 1, "g"},
                         {7, 0, 5, 2, "h"},
                         {34, 0, 6, 0, "i"},
                         {35, 0, 7, 0, "j"},
                         {50, 0, 8, 3, "k"},
                         {11, 25, 9, 9, "l"}}},
                       {0, {{32, 0, 5, 0, "e"}, {40, 0, 6, 0, "f"}}}};
  // Both point at the second texture list, index 1, while the first holds the pass's own textures.
  spec.extraTextureList = spec.computeTextureList = 1;
  talv::fixtures::ShaderFilePass pass;
  pass.shaders[0] = pass.shaders[1] = 0;
  spec.passes = {pass};
  // Stops after eight descriptions or when the input runs out. Bytes after the eighth are ignored.
  for (u32 n = 0; n < 8 && in.at < in.end; ++n) {
    talv::fixtures::ShaderFileAccessory a;
    // The remainder keeps the index in range: with 35 names, byte 35 picks the first one again.
    a.name = kNames[in.Byte() % kNameCount];
    a.nameHash = HashAccessoryName(a.name.c_str());
    // Only bit 1 is kept, so 3 becomes 2 and 1 becomes 0.
    a.flags = in.Byte() & 2;
    // Gives 0 to 15 options; a count byte of 16 means none.
    const u32 options = in.Byte() % 16;
    for (u32 i = 0; i < options; ++i) {
      const u8 name = in.Byte();
      // Byte 4 becomes the hash of "Target", while byte 200 is used as the hash 200 itself, which
      // lets the creators meet options they don't know.
      const u32 hash = name < kOptionCount ? HashAccessoryName(kOptions[name]) : name;
      a.options.push_back({hash, in.Word()});
    }
    spec.accessories.push_back(std::move(a));
  }
  return spec;
}

// The device, its state manager and a pushed frame with a full-size
// viewport, made once.
CDX11GraphicsDevice* Device() {
  // The static makes all of this run once, on the first input, before that input's heap readings.
  // What it allocates lives as long as the process and is never counted.
  static CDX11GraphicsDevice* const device = [] {
    RegisterAll();
    CDX11GraphicsDevice* d = talv::FuzzRecordingDevice();
    // A small G-buffer table, made once: later inputs fill and share it.
    const u32 capacity = 4;
    if (!CGBufferAccessory::InitOptionTable(&capacity)) __builtin_trap();
    // The frame is begun here and not ended, so every input draws inside the same one.
    if (!CShaderStateManager::GetInstance(d, nullptr) || !d->BeginFrame(0, 0, 1.0f, 0)) __builtin_trap();
    d->SetViewport({1920, 1080, 0, 0, 0.0f, 1.0f});
    return d;
  }();
  return device;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  CDX11GraphicsDevice* device = Device();
  IMemoryAllocator* heap = device->GetAllocator();
  S_READER in{data, data + size};
  // Read in its own statement, before SpecOf takes the rest of the bytes.
  const u8 mode = in.Byte();
  const std::vector<u8> bytes = talv::fixtures::WriteShaderFile(SpecOf(in));
  // The context keeps the constant-buffer shadows a shader made it grow:
  // the second round must end where the first did.
  u64 used = 0;
  for (u32 round = 0; round < 2; ++round) {
    // Taken again at the start of each round, before the shared objects are made. After the loop
    // it holds the second round's start, so growth in the first round passes and growth in the
    // second one traps.
    used = heap->GetUsedSize();
    // Comes before the shader is made, so that the accessories already find the shared objects, or
    // their absence, when they are created.
    SetShared((mode & 1) != 0, heap);
    CByteArrayInputStream stream;
    stream.Open(bytes.data(), 0, bytes.size());
    if (CShaderFile* file = CShaderFile::Load(&stream, heap, nullptr)) {
      // The file isn't released here even when no shader comes back, and the heap check would
      // catch it if it stayed, so CreateShader must take it over in both cases.
      if (CShader* shader = CreateShader<CShader>(device, file, 0, nullptr, heap, (mode & 2) != 0)) {
        // Each end call is made only if its begin succeeded. A refused Begin or BeginPass goes
        // straight on to the release.
        if (shader->Begin()) {
          if (shader->BeginPass(0)) {
            shader->CommitChanges();
            shader->EndPass();
          }
          shader->End();
        }
        ReleaseOwnedResource(shader);
      }
    }
    device->ResetList();
    // Runs in both modes, so no shared object outlives its round. It must come before the heap
    // check, which would otherwise count them.
    SetShared(false, heap);
  }
  if (heap->GetUsedSize() != used) __builtin_trap();
  return 0;
}

std::vector<std::vector<std::uint8_t>> TalvFuzzSeeds() {
  // Writes the layout SpecOf reads: name, flags, option count, then five bytes per option.
  // description(1, {{4, 1}}) gives 1, 2, 1, 4, 1, 0, 0, 0. SpecOf takes the count modulo 16, so
  // more than 15 options would put the rest of the seed out of step.
  auto description = [](u8 name, std::vector<std::pair<u8, u32>> options) {
    std::vector<u8> d = {name, 2, u8(options.size())};
    for (const auto& [option, value] : options) {
      d.push_back(option);
      for (u32 i = 0; i < 4; ++i) d.push_back(u8(value >> 8 * i));
    }
    return d;
  };
  // Puts the mode byte in front: 1 for the shared objects plus 2 for eager stage shaders, so 3
  // turns both on. Only the first eight descriptions are read back.
  auto seed = [](u8 mode, std::vector<std::vector<u8>> descriptions) {
    std::vector<u8> s = {mode};
    for (const std::vector<u8>& d : descriptions) s.insert(s.end(), d.begin(), d.end());
    return s;
  };
  const std::vector<u8> transmit = description(0, {{0, 1}, {1, 1}, {2, 0}, {3, 18}});
  const std::vector<u8> rim = description(1, {{4, 1}});
  const std::vector<u8> lights =
      description(3, {{5, 1}, {6, 2}, {7, 3}, {8, 64}, {9, 16}, {10, 1}, {11, 3}, {13, 4}, {14, 5}, {18, 1}});
  const std::vector<u8> decals = description(4, {{5, 1}, {6, 2}, {7, 3}, {8, 32}, {9, 8}});
  const std::vector<u8> fog = description(6, {{21, 3}, {22, 1}});
  // Five descriptions written out by hand: IndexedRim, LPV with ApplyType 1 and AmbDifMerge 2,
  // VolumetricFog, GlossinessFader and OccFader. These are the accessories that use a shared
  // object, apart from weathering, which has its own seed.
  const std::vector<u8> shared = {2, 2, 0, 5, 2, 2, 19, 1, 0, 0, 0, 20, 2, 0, 0, 0, 7, 2, 0, 8, 2, 0, 9, 2, 0};
  // Eight descriptions, the most SpecOf reads, so a further one would need a new seed.
  const std::vector<u8> surface = seed(3, {description(12, {{23, 2}, {24, 1}}), description(13, {}),
                                            description(15, {{25, 1}, {26, 0}, {27, 0}, {28, 1}}),
                                            description(16, {{25, 0}, {26, 1}}), description(17, {{25, 1}, {26, 2}, {27, 1}}),
                                            description(18, {{29, 0}}), description(19, {}),
                                            description(20, {{30, 1}, {31, 2}, {19, 1}})});
  // Also full at eight descriptions. They go through different Type values, since each Type may
  // take its own path through the billboard code.
  const std::vector<u8> billboards =
      seed(3, {description(21, {{23, 0}, {34, 4}, {35, 0}}), description(21, {{23, 1}, {34, 1}, {35, 1}}),
               description(21, {{23, 2}}), description(22, {{23, 4}, {35, 0}}), description(21, {{23, 10}, {35, 0}}),
               description(21, {{23, 11}, {35, 0}}), description(21, {{23, 6}, {35, 0}}),
               description(21, {{23, 7}, {34, 2}, {35, 0}})});
  // Mode 2 has bit 0 clear, so these run without the shared objects.
  const std::vector<u8> animation = seed(2, {description(23, {}), description(24, {}), description(25, {}),
                                             description(26, {}), description(27, {})});
  // RenderStateControl comes twice, first with Color and Depth at 0 and then at 1, so both
  // settings are met in one pass.
  const std::vector<u8> output =
      seed(3, {description(28, {{37, 8}}), description(29, {{39, 5}, {2, 1}, {40, 3}}), description(30, {}),
               description(31, {{41, 0}, {42, 0}, {43, 3}, {44, 1}}), description(32, {}), description(33, {}),
               description(31, {{41, 1}, {42, 1}})});
  // Mode 3 makes the weathering parameter current. The two descriptions differ in DirtMode, and
  // only the second gives a BlendMode and BlendWeight.
  const std::vector<u8> weathering =
      seed(3, {description(34, {{45, 0}, {46, 1}, {47, 1}, {50, 1}}),
               description(34, {{46, 2}, {47, 1}, {48, 1}, {49, 1}, {50, 1}})});
  // The shared group appears with mode 3 and again, followed by fog, with mode 0, so the same
  // accessories also run with no shared objects and without eager shaders. The seed after those
  // gives LayerNum and ClusterSize the value 0, the low edge for a count and a size.
  return {seed(3, {transmit, rim, lights}), seed(2, {decals, fog}), seed(3, {shared}), seed(0, {shared, fog}),
          seed(3, {description(6, {{21, 0}}), description(3, {{8, 0}})}), surface, billboards, animation, output,
          weathering,
          // The fixture folder's body rows: one height-fog layer, the volumetric fog, wet-only weathering,
          // the clustered lights fading out with no extra attribute slots.
          seed(3, {description(6, {{21, 1}}), description(7, {}), description(34, {{46, 0}}),
                   description(3, {{5, 20}, {6, 21}, {7, 22}, {8, 64}, {9, 16}, {10, 1}})})};
}
