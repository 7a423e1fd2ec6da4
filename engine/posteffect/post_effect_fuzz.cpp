// Post-effect files come from the archives: any bytes must be refused or
// give a post effect whose container can be made and whose every technique
// runs, and whose release returns every byte to the heap.
#include <array>

#include "engine/gfx/texture.h"
#include "engine/posteffect/post_effect.h"
#include "engine/posteffect/post_effect_param_container.h"
#include "engine/posteffect/post_effect_system.h"
#include "engine/posteffect/post_effect_texture_creator.h"
#include "tools/fixtures/post_effect_file.h"
#include "tools/testing/fuzz.h"
#include "tools/testing/fuzz_device.h"

namespace {

// The CPU device without a swap chain: passes are built, prepared and run,
// and the recorders take nothing, so no display list outlives an input.
orgl::CDX11GraphicsDevice* Device() { return talv::FuzzGraphicsDevice(); }

}  // namespace

// Builds the system, creator and scene afresh for each input, parses the bytes as a post effect,
// runs it and tears all of it down, so that one input cannot influence the next. A refused file
// skips straight to the teardown and must pass the same heap check.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  orgl::CDX11GraphicsDevice* device = Device();
  orgl::IMemoryAllocator* heap = device->GetAllocator();
  // Measured after the device exists, so memory the device already holds is part of the baseline
  // and does not count as a leak.
  const u64 used = heap->GetUsedSize();
  {
    orgl::CPostEffectSystem* system = orgl::CPostEffectSystem::GetInstance(nullptr, device);
    orgl::CPostEffectTextureCreator* creator = orgl::CPostEffectTextureCreator::Create(nullptr, device, 4);
    orgl::CDX11Texture* scene = device->CreateTexture(64, 32, 1, 1, 0, 0);
    // Setup does not depend on the input, so a failure here stops the run at once and is not
    // mistaken for a refused file.
    if (!system || !creator || !scene) __builtin_trap();
    system->SetTextureCreator(creator);
    creator->SetTexture(scene, 0);

    orgl::CByteArrayInputStream stream;
    // A null data pointer is replaced so that the stream is opened on a real address even for an
    // input of no bytes.
    stream.Open(data ? data : reinterpret_cast<const u8*>(""), 0, size);
    const u32 override[2] = {64, 32};
    // The parity of the length chooses the size argument, so both forms are reached without
    // spending an input byte on it: 101 bytes pass {64, 32}, 100 bytes pass null.
    if (orgl::CPostEffect* effect = system->CreatePostEffect(&stream, size % 2 ? override : nullptr)) {
      orgl::CPostEffectParamContainer* container = effect->CreateParamContainer(0);
      // The bound is inclusive on purpose: with two techniques t takes 0, 1 and 2, and the last is
      // an index past the end that Run has to cope with. The container may be null here and is
      // passed on as it is.
      for (u32 t = 0; t <= effect->GetTechniqueCount(); ++t) {
        effect->Run(scene, t, container);
        // The second run has no scene texture and also meets the state the first one left, such as
        // a once functor that is done or sampler indices that were swapped.
        effect->Run(nullptr, t, container);
      }
      if (container) orgl::ReleaseResourceRef(container);
      // The container holds a reference on the effect, so the effect can go only after both this
      // release and the container's.
      orgl::ReleaseResourceRef(effect);
    }
    orgl::ReleaseResourceRef(scene);
    orgl::ReleaseResourceRef(creator);
    system->Release();
  }
  // Compared after the block has closed, when the stream is gone too. Equality is demanded, so a
  // byte too few stops the run just as a byte too many does.
  if (heap->GetUsedSize() != used) __builtin_trap();
  return 0;
}

// Builds five files from one template. The lambda writes a single technique with one pass for each
// functor name given, and the calls at the end vary the version, the functor list and the shared
// arguments.
std::vector<std::vector<std::uint8_t>> TalvFuzzSeeds() {
  using namespace talv::fixtures;
  const std::vector<u8> vs = plat::dxbc::WriteShader(PostEffectVertexShader(0));
  const std::vector<u8> vsOffsets = plat::dxbc::WriteShader(PostEffectVertexShader(4));
  const std::vector<u8> ps = plat::dxbc::WriteShader(PostEffectPixelShader({{"v", 1, 4, 0}, {"m", 4, 4, 2}}, {"s0"}));

  // Every functor over a pass of its own, with parameters, samplers of
  // every kind and sampling offsets.
  auto file = [&](const char* version, std::vector<std::string> functors, std::array<f32, 4> args) {
    PfxFile f;
    f.version = version;
    const i32 lines = 1;
    // The order matters, because later tables refer to these entries by index: \"offs\" is entry
    // 2, which both params[2] and offsetParam name. Each byte count fits its element count, as
    // with the 16 floats of \"offs\" for 4 vectors.
    f.params = {{"v", "SEM_V", 25, 1, 1, PfxFloats({1, 2, 3, 4})},
                {"m", "", 41, 2, 1, std::vector<u8>(128, 1)},
                {"offs", "", 25, 4, 1, PfxFloats({1, 0, -1, 0, 0, 1, 0, -1, 2, 0, -2, 0, 0, 2, 0, -2})},
                {"g_vStarWeight", "", 25, 8, 0, std::vector<u8>(128, 0)},
                {"g_fStarMergeWeight", "", 21, 1, 0, PfxFloats({1})},
                {"HEX_DOF_PARAM_RENDER_WEIGHT", "", 21, 1, 0, PfxFloats({1})},
                {"lines", "STAR_PARAM_LINE_NUM", 42, 1, 1, std::vector<u8>(reinterpret_cast<const u8*>(&lines),
                                                                             reinterpret_cast<const u8*>(&lines) + 4)},
                {"streak", "STAR_PARAM_ANAMORPHIC_ATTENUATION", 25, 1, 1, PfxFloats({0.9f, 0.8f, 0.7f, 1})},
                {"incl", "HEX_DOF_PARAM_INCLINATION", 21, 1, 1, PfxFloats({10})},
                {"focus", "CAMERA_PARAM_EYE_TO_AT_LENGTH", 21, 1, 1, PfxFloats({10})},
                {"fov", "CAMERA_PARAM_FOV", 21, 1, 1, PfxFloats({1})},
                {"aperture", "CAMERA_PARAM_APERTURE", 21, 1, 1, PfxFloats({0.1f})},
                {"near", "CAMERA_PARAM_NEAR", 21, 1, 1, PfxFloats({1})},
                {"far", "CAMERA_PARAM_FAR", 21, 1, 1, PfxFloats({1000})},
                {"cBrightness", "", 24, 1, 1, PfxFloats({0.1f, 0.1f, 0.1f})},
                {"cContrast", "", 24, 1, 1, PfxFloats({0.5f, 0, -0.5f})},
                {"cAverage", "", 24, 1, 1, PfxFloats({0.5f, 0.5f, 0.5f})},
                {"ccSc", "", 24, 1, 1, PfxFloats({1, 1, 1})},
                {"ccOff", "", 24, 1, 1, PfxFloats({0, 0, 0})},
                {"NearFar", "", 2, 1, 1, PfxFloats({1, 1000})},
                {"z2w", "", 25, 1, 1, PfxFloats({0, 0, 0, 0})}};
    // \"own\" and \"own2\" sit at indices 4 and 5, the two numbers the switching functor gets as
    // arguments. A sampler inserted ahead of them would make it look for the wrong pair.
    f.samplers = {{"texScene", "INPUT_SCENE", 0}, {"rt", "", 3, 0}, {"rt2", "", 3, 1}, {"app", "", 5},
                  {"own", "", 4, 0},          {"own2", "", 4, 2}, {"texWeight", "", 5, 3}};
    f.descriptions = {{1, 32, 16, 0.0f, 0.0f, {1, 0, 0}},
                      {1, 0, 0, 0.5f, 0.5f, {1, 0, 1}},
                      {1, 16, 1, 0, 0, {0, 1, 0}},
                      {24, 16, 1, 0, 0, {0, 1, 0}}};
    f.references = {{"s0", 0, {1, 1, 0, 2}}, {"s0", 3, {0, 0, 0, 0}}};
    const u16 n = static_cast<u16>(functors.size());
    // Sized from f.params so that the two tables stay equally long when a parameter is added.
    std::vector<std::array<u32, 3>> params(f.params.size(), {0xFFFF, 0, 0});
    params[2] = {1, 0, 0};
    // The second technique is empty, which makes the run loop meet a technique without passes as
    // well.
    f.techniques = {{"all", n, params, {{0xFFFF, 0, 0}, {0xAAAA, 0, 0}}},
                    {"none", 0, {}, {}}};
    // Pass p and functor p are appended in the same turn, which keeps the index stored in the pass
    // in step with the functor table.
    for (u16 p = 0; p < n; ++p) {
      f.passes.push_back({0, 0, p, static_cast<u8>(p & 1), 0, 0, 0x114400, 7});
      PfxFunctor fn;
      fn.name = functors[p];
      fn.args = args;
      // Mixes the targets over the passes: p = 0 to 4 gives 1, 2, 0xFFFF, 2, 1.
      fn.target = p % 3 == 2 ? 0xFFFF : 1 + p % 2;
      fn.source = 0;
      fn.clear = 1;
      fn.clearOnce = p & 1;
      fn.destinationBorder[0] = static_cast<i16>(p);
      fn.sourceBorder[1] = 2;
      fn.offsetParam = p % 2 ? 2 : 0x7FFFFFFF;
      // The multi-level filter's chain: passes 1, 0 and 3.
      fn.options[0] = 1;
      fn.options[1] = 0;
      fn.options[2] = 3;
      f.functors.push_back(fn);
    }
    f.pixelShaders = {ps};
    f.vertexShaders = {{0, 1, vsOffsets}, {4, 0, vs}};
    return WritePostEffectFile(f);
  };
  const std::vector<std::string> generic = {"PostEffectFunctorDefault", "PostEffectFunctorOnce",
                                            "PostEffectFunctorSwitchTex", "PostEffectFunctorMRT", ""};
  // The multi-level filter comes first, so its own pass is 0, and with nine passes its option
  // bytes 1, 0 and 3 all name passes that exist in the technique.
  const std::vector<std::string> passes = {"PostEffectFunctorMGF",
                                           "PostEffectFunctorDOFMerge",
                                           "PostEffectFunctorRenderStar",
                                           "BrightnessAndContrast",
                                           "ImabeBasedColorCorrect",
                                           "PostEffectFunctorRenderLensFlare",
                                           "PostEffectFunctorRenderAnamorphicStar",
                                           "PostEffectFunctorRenderHexDOF",
                                           "PostEffectFunctorDefault"};
  // Container slots 4 and 5 swap and draw; sources and outputs of the
  // passes' own functors are entries 1 and 2.
  const std::array<f32, 4> slots = {4, 5, 1, 2}, entries = {1, 1, 2, 0};
  // One argument array serves a whole file, and each functor reads it its own way: from {4, 5, 1,
  // 2} the switching functor takes samplers 4 and 5, while the multi-target one takes a count of 4
  // and the further ids 5, 1 and 2.
  return {file("4100", generic, slots), file("3100", generic, slots), file("4100", {"PostEffectFunctorDefault"}, slots),
          file("4100", passes, entries), file("3100", passes, entries)};
}
