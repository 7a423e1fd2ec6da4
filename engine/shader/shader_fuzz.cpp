// Shaders are made from shader-set files of the archives: whatever the
// bytes, creation (eager and lazy, with an accessory registered) either
// fails or gives a shader that begins, runs every pass with its commit and
// ends, with texture-stage lists and variant requests taken from the same
// bytes; releasing it returns every byte to the heap. The engine's own
// shader classes (ambient occlusion, G-buffer edits, eyes, motion blur)
// run the same way with their options, targets and parameters from the
// bytes; their technique words come from the file. The physically based
// standard shader takes its eight ambient specular maps, its key words and
// its texture inputs from the bytes as well, and so do the utility shaders
// (shadow casters, height fog, noise, height to normal, the two cluster
// cullers and the two light-propagation shaders).
#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstddef>
#include <cstring>
#include <new>

#include "engine/gfx/device.h"
#include "engine/gfx/tex_context.h"
#include "engine/gfx/texture.h"
#include "engine/scene/shadow_mapper.h"
#include "engine/shader/cluster_culling_shaders.h"
#include "engine/shader/eye_shaders.h"
#include "engine/shader/gbuffer_edit_shaders.h"
#include "engine/shader/hbao_shader.h"
#include "engine/shader/height2normal_shader.h"
#include "engine/shader/height_fog_shader.h"
#include "engine/shader/lpv_shaders.h"
#include "engine/shader/motion_blur_shader.h"
#include "engine/shader/noise_shader.h"
#include "engine/shader/pb_shader.h"
#include "engine/scene/shadow_map_shader.h"
#include "engine/shader/scene_environment.h"
#include "engine/shader/shader_accessory.h"
#include "engine/shader/shader_inputs.h"
#include "engine/shader/shader_state_manager.h"
#include "platform/platform.h"
#include "tools/fixtures/shader_file.h"
#include "tools/fixtures/shaders.h"
#include "tools/testing/fuzz.h"
#include "tools/testing/fuzz_device.h"
#include "tools/testing/fuzz_shader.h"

namespace {

using namespace orgl;

// An accessory with one constant that commits a value each draw.
const S_SHADER_PARAM_DESC kParams[] = {{"fFuzz", 1u << eSPS_PIXEL, eSPT_FLOAT, 0}};

// Adds one node to the shader's chain of parameter lists and keeps the slot its constant was
// given, so that Commit can later write to that slot without a search.
class CFuzzAccessory : public CShaderAccessory {
 public:
  // The new node starts at the slot count of the previous lists, so its constant lands right
  // behind the slots already taken. The returned pointer is to a member, so the node lives exactly
  // as long as the accessory.
  const S_SHADER_PARAM_LIST* ResolveConstants(const S_SHADER_PARAM_LIST* previous) override {
    m_node = {previous, CShaderParameterTable::CountSlots(previous), 1, kParams};
    m_slot = m_node.first;
    return &m_node;
  }
  void Commit(CShader* shader) override {
    // A shader without a table of its own has no slot to write, so the commit does nothing.
    if (shader->m_ownTable) shader->m_ownTable->SetShaderConstantFloat(m_slot, 1.0f);
  }
  S_SHADER_PARAM_LIST m_node{};
  u32 m_slot = 0;
};

// Answers to the accessory name that the seed files below hash into their records, so those files
// get a CFuzzAccessory.
class CFuzzCreator : public CShaderAccessoryCreator {
 public:
  CFuzzCreator() : CShaderAccessoryCreator("NormalMap") {}
  // Must agree with the count of 1 in the node that ResolveConstants builds.
  u32 GetConstantCount(const S_SHADER_ACCESSORY_DESC&) const override { return 1; }
  u32 GetAccessorySize(const S_SHADER_ACCESSORY_DESC&) const override { return sizeof(CFuzzAccessory); }
  // Builds the accessory in place: the caller supplies the memory, with GetAccessorySize telling
  // it how many bytes are needed.
  CShaderAccessory* Create(void* memory, const S_SHADER_ACCESSORY_DESC&) const override {
    return new (memory) CFuzzAccessory();
  }
};

// Built once and shared by all inputs. What a run changes in here is still there for the next
// shader, so the drive functions put back what would disturb it.
struct S_WORLD {
  CDX11GraphicsDevice* device;
  CShaderStateManager* manager;
  CDX11TexContext* textures;
  CDX11Texture* targets[4];  // 8 x 8 render targets with unordered access
  CDX11Texture* noise;
  CDX11VolumeTexture* volumes[2];
  CShadowMapper* mapper;  // its pass always open
  // The mapper holds the address of this field, so the world must not move once that address is
  // stored.
  IShadowMapPass* currentMapper;
  S_CAMERA camera;
  S_SCENE_ENVIRONMENT environment;
};

// The first call creates the objects; later calls only point the mapper back at this world and
// make its pass current again.
S_WORLD& World() {
  static S_WORLD world = [] {
    CDX11GraphicsDevice* d = talv::FuzzRecordingDevice();
    // Static, so that the creator is still alive after this lambda returns, when shaders with its
    // accessory are made.
    static CFuzzCreator creator;
    S_WORLD w{d, CShaderStateManager::GetInstance(d, nullptr), d->CreateTexContext(2), {}, nullptr, {}, nullptr,
              nullptr, {}, {}};
    for (i32 i = 0; i < 2; ++i) w.textures->SetSlot(i, &d->CreateTexture(4, 4, 1, 0, 0, 0)->m_binding);
    // A failed setup aborts, because the drive functions use the targets, the noise, the volumes
    // and the mapper without null checks.
    for (CDX11Texture*& t : w.targets)
      if (!(t = d->CreateTargetTexture(8, 8, 1, 0, 0, 0, true, 1, false))) std::abort();
    if (!(w.noise = CHorizonBasedAmbientOcclusionShader::CreateRandomTexture(d))) std::abort();
    for (CDX11VolumeTexture*& v : w.volumes)
      if (!(v = d->CreateVolumeTexture(8, 8, 8, 1, 0, true))) std::abort();
    if (!(w.mapper = CShadowMapper::Create(nullptr))) std::abort();
    return w;
  }();
  // Set here and not in the lambda, where `w` is a local whose address need not be the one of the
  // static object.
  world.mapper->m_currentMapper = &world.currentMapper;
  world.currentMapper = world.mapper;
  return world;
}

// The classes the last byte picks from.
constexpr u32 kShaderClasses = 17;
// Classes 9-16: the utility shaders.
constexpr u32 kFirstUtilityClass = 9;

// The first bytes of the input as a texture-stage list, variant requests
// and values; the last byte picks the class made from the file.
struct S_REQUESTS {
  // The input bytes are copied over the struct up to shaderClass, so the order and size of these
  // fields decide which byte drives what. Moving or inserting a field changes what a stored input
  // does.
  S_TEXTURE_STAGE_LIST list;
  u32 words[12];
  // Raw bit patterns, so NaN and infinities occur; a user that can't take them passes the value
  // through Finite.
  f32 values[8];
  // Any value from 0 to 255; each user takes it modulo kShaderClasses, so 20 picks class 3.
  u32 shaderClass;
};

// Applies every kind of variant request before the frame, so that the technique chosen in the
// frame depends on all of them. The class-specific functions that need the same requests end in
// this one.
void Drive(CShader* shader, const S_REQUESTS& r, CDX11TexContext* textures) {
  shader->SelectStateBlock0(r.words);
  shader->SelectOptionBits(r.words[1]);
  // The masks limit the first argument to 0-255, the second to 0-511 and the last to 0-15; the
  // third takes the whole word.
  shader->SetSkinningConfig(r.words[2] & 0xFF, r.words[3] & 0x1FF, r.words[4], r.words[5] & 0xF);
  const S_FLOAT_VECTOR4 colours[4] = {{1, 1, 1, 1}, {1, 1, 1, 1}, {0, 0, 0, 1}, {0, 0, 0, 1}};
  shader->SetVertexSourceConfig(r.words[6], colours);
  shader->SelectStateBlock5(r.words);
  shader->SetTextureStageList(&r.list, textures, r.words[7] & 3);
  // Makes the frame select its technique again even if no request above differed from what the
  // shader already had.
  shader->m_flags |= CShader::kFlagTechniquePending;
  talv::RunShaderFrame(shader);
}

// Any float of the input, made finite where the callers' values would be.
f32 Finite(f32 v) { return std::isfinite(v) ? v : 0.0f; }

// One frame of the ambient-occlusion chain with every pass.
void DriveAmbientOcclusion(CHorizonBasedAmbientOcclusionShader* s, const S_REQUESTS& r, S_WORLD& w) {
  // Bits 0-16 each switch one setting below, many by swapping a texture for null, and the bits
  // from 20 up feed the camera flags.
  const u32 options = r.words[8];
  s->SetDepthTexture(w.targets[0]);
  s->SetDepthViewFormat(options & 1 ? 1 : CHorizonBasedAmbientOcclusionShader::kNoViewFormat);
  s->SetNormalTexture(options & 2 ? w.targets[1] : nullptr, r.words[9] & 3);
  s->SetNormalEnable(options & 4);
  s->SetReferenceTexture(w.targets[1]);
  s->SetNoiseTexture(options & 8 ? w.noise : nullptr);
  s->SetLinearDepthTarget(options & 16 ? w.targets[2] : nullptr, options & 32);
  s->SetSecondTarget(options & 64 ? w.targets[3] : nullptr, false);
  s->SetOcclusionTargetA(w.targets[2]);
  s->SetOcclusionTargetB(options & 128 ? w.targets[3] : nullptr);
  s->SetBlurTarget(w.targets[3]);
  s->SetComputeBlurTarget(options & 256 ? w.targets[0] : nullptr);
  s->SetComputeBlur(options & 512);
  s->SetInterleaved(options & 1024);
  s->SetLinearDepth(options & 2048);
  s->SetFilteredSource(options & 4096);
  s->SetBlurMode(options & 8192);
  // The shift binds tighter than the mask, so this is bits 8-13 of the word, a width of 0-63. With
  // 0x1234 in the word the width is 0x12, or 18.
  s->SetBlurWidth(r.words[9] >> 8 & 63, options & 16384);
  s->SetDirections(i32(r.words[9] >> 16 & 15), options & 32768);
  s->SetBlurSharpness(Finite(r.values[0]));
  // Words 10 and 11 each feed several settings, so a change to one of these lines doesn't free the
  // word's bits for other uses.
  s->SetSetMask(r.words[10]);
  // The whole word goes in, so the count may be far larger than the number of parameter sets.
  s->SetSetCount(r.words[11]);
  s->SetReferenceMode(r.words[10] >> 8 & 7);
  s->SetFadeEnable(options & 65536);
  s->SetSwitchRef(r.words[11] >> 8 & 15, i32(r.words[10]));
  // The index is 0-7, and a null result means there is no such set to change.
  if (CHorizonBasedAmbientOcclusionShader::S_PARAMETER_SET* set = s->GetParameterSet(r.words[11] & 7))
    set->radius = Finite(r.values[1]);
  S_CAMERA camera{};
  camera.nearZ = Finite(r.values[2]);
  camera.farZ = Finite(r.values[3]);
  camera.fieldOfView = Finite(r.values[4]);
  camera.aspect = 1.0f;
  // Only the reversed-depth bit passes the mask; no other camera flag can be set here.
  camera.flags = options >> 20 & kCameraReversedDepth;
  s->SetCameraParameters(camera, S_VIEWPORT{8, 8, 0, 0, 0.0f, 1.0f});
  // A failed Begin leaves nothing open, so End is not called for it.
  if (!s->Begin()) return;
  const u32 passes = s->ResolvePassCount();
  // Runs one index past the resolved count, so BeginPass also gets a pass number the technique
  // doesn't have. A refused pass goes on to the next one without commit or reset.
  for (u32 p = 0; p <= passes; ++p) {
    if (!s->BeginPass(p)) continue;
    // Commits before the dispatch size is asked for, the order a compute pass would be used in.
    s->CommitChanges();
    u32 x, y, z;
    (void)s->GetDispatchSize(&x, &y, &z);
    s->ResetPass();
  }
  s->EndPass();
  s->End();
}

// Serves classes 2, 3 and 4, which share the base cast to here. The switch must test the same
// class number as MakeAndDrive, or the inner casts would treat the object as a class it isn't.
void DriveGBufferEdit(CShader* shader, const S_REQUESTS& r, S_WORLD& w) {
  auto* s = static_cast<CPhysicallyBasedGBufferEditShader*>(shader);
  // The modulus is the array size plus one, so the count is 0-4 and includes both none and all
  // four; a word of 9 gives 4.
  s->SetGBufferTextures(w.targets, r.words[8] % (std::size(w.targets) + 1));
  s->SetTextureParameter(8, &w.targets[0]->m_binding, w.targets[0]);
  const f32* v = r.values;
  switch (r.shaderClass % kShaderClasses) {
    case 2: {
      S_SNOW_PARAMETERS p{};
      // The direction is a fixed unit vector along the second axis; only the fades come from the
      // bytes.
      p.direction[1] = 1.0f;
      p.directionFade[0] = Finite(v[0]);
      p.directionFade[1] = Finite(v[1]);
      p.heightFade[0] = Finite(v[2]);
      p.heightFade[1] = Finite(v[3]);
      p.mapWidth = p.mapHeight = 4;
      p.mapDepth = 1.0f;
      p.heightMap = &w.targets[1]->m_binding;
      p.heightHolder = w.targets[1];
      auto* snow = static_cast<CPhysicallyBasedSnowCoverShader*>(s);
      snow->SetSnowParameters(p);
      snow->SetSnowOption2(r.words[9] & 1);
      snow->SetSnowOption4(r.words[9] & 2);
      break;
    }
    case 3: {
      S_RIPPLE_PARAMETERS p{};
      p.fallOutA = Finite(v[0]);
      p.fallOutB = Finite(v[1]);
      p.fallOutAngle = Finite(v[2]);
      p.frameRate = v[3];  // any rate: the frame number is clamped
      p.phaseMode = r.words[9] & 1;
      p.areaWidth = p.areaDepth = 1.0f;
      p.heightMap = &w.targets[1]->m_binding;
      p.heightHolder = w.targets[1];
      auto* ripple = static_cast<CPhysicallyBasedRippleShader*>(s);
      ripple->SetRippleParameters(p);
      ripple->SetRippleOption(r.words[9] & 2);
      ripple->SetRippleAnimation(w.textures);
      // Written to the manager's scene table, which outlives this shader, and not filtered through
      // Finite: the timer may hold NaN or infinity.
      const f32 timer[4] = {v[4], v[5], v[6], v[7]};
      w.manager->GetTable(eST_SCENE)->SetShaderConstantVector(eSS_TIMER, timer);
      break;
    }
    case 4: {
      S_DECAL_TEXTURES d{};
      // Eight pairs share four targets: pairs 0 and 4 both use target 0, pairs 3 and 7 target 3.
      for (u32 k = 0; k < 8; ++k) d.pairs[k] = {&w.targets[k & 3]->m_binding, w.targets[k & 3]};
      auto* decal = static_cast<CPhysicallyBasedDeferredDecalShader*>(s);
      decal->SetDecalTextures(d);
      decal->SetDecalMode(r.words[9]);
      decal->SetDecalOption(r.words[10] & 1);
      break;
    }
    default: break;
  }
  talv::RunShaderFrame(s);
  // The animation is the world's shared texture context, so the shader lets go of it before the
  // caller releases the shader.
  if (r.shaderClass % kShaderClasses == 3) static_cast<CPhysicallyBasedRippleShader*>(s)->SetRippleAnimation(nullptr);
}

void DriveMotionBlur(CMotionBlurShader* s, const S_REQUESTS& r, S_WORLD& w) {
  // Zero filled and static, so the pointer given to the shader stays valid after this call. The
  // array has three vectors for each bone, and the count below reaches kMaxBones at most.
  static S_FLOAT_VECTOR4 bones[3 * CMotionBlurShader::kMaxBones];
  s->SetPreviousBones(bones, r.words[8] % (CMotionBlurShader::kMaxBones + 1));
  s->SetSourceTexture(w.targets[r.words[9] & 3]);
  if (!s->Begin()) return;
  // Pass 0 is tried only if the technique resolved to at least one pass.
  if (s->ResolvePassCount() && s->BeginPass(0)) s->CommitChanges();
  s->EndPass();
  s->End();
}

// Maps 0-7 with weights from the bytes, key words and inputs, then a frame.
void DrivePhysicallyBased(CShader* shader, const S_REQUESTS& r, S_WORLD& w) {
  auto* s = static_cast<CPhysicallyBasedStandardShader*>(shader);
  // On failure there is nothing to drive; the caller still releases the shader.
  if (!s->InitParameters()) return;
  // Reads values[i] for each map, so kMaxSpecularMaps must not grow beyond the eight values of the
  // requests.
  for (u32 i = 0; i < CPhysicallyBasedStandardShader::kMaxSpecularMaps; ++i) {
    // Bit i binds map i, and the others are set to null. A word of 0x21 binds map 0 to target 0
    // and map 5 to target 1.
    CDX11Texture* map = r.words[8] >> i & 1 ? w.targets[i & 3] : nullptr;
    s->SetAmbientSpecularMap(i, map ? &map->m_binding : nullptr, map, r.values[i]);
  }
  // Bit 8 is the first one behind the eight map bits, so this input varies apart from the maps.
  s->SetTextureParameter(CPhysicallyBasedStandardShader::kAmbientMapId,
                         r.words[8] & 0x100 ? &w.targets[0]->m_binding : nullptr, r.words[8] & 0x100 ? w.targets[0] : nullptr);
  // The four bytes of word 9 go to four key setters. The first three are signed, so a byte of 0xFE
  // arrives as -2.
  SetTechniqueKeyWord1(s, i8(r.words[9]));
  SetTechniqueKeyWord3(s, i8(r.words[9] >> 8));
  SetTechniqueKeyWord5(s, i8(r.words[9] >> 16));
  SetShortTechniqueKey(s, u8(r.words[9] >> 24));
  SetShaderTexture8(s, r.words[10] & 1 ? w.targets[1] : nullptr);
  // After the shift the input number is at most 0x7FFFFFFF, so adding the first input id can't
  // wrap and the call always reaches the shader.
  SetShaderTextureInput(s, w.targets[2], r.words[10] >> 1);
  Drive(s, r, w.textures);  // the shader's Destroy hands every map back
}

// One compute frame: both passes with their commits and dispatch sizes.
void DriveCompute(CShader* s) {
  if (!s->BeginWithOptions(nullptr, 0)) return;
  // Index 2 lies past both passes, so BeginPassEx is also asked for one that should not exist. An
  // index it refuses is skipped.
  for (u32 p = 0; p < 3; ++p) {
    if (!s->BeginPassEx(nullptr, p)) continue;
    s->CommitStates(nullptr);
    s->CommitChanges();
    u32 x, y, z;
    (void)s->GetDispatchSize(&x, &y, &z);
    s->ResetPass();
  }
  // Pairs with the successful BeginWithOptions above; the early return has nothing to release.
  s->ReleaseStateSet(nullptr);
}

// One draw pass around `draw`.
template <class F>
void DrivePass(CShader* s, F draw) {
  // Only a failed Begin skips the closing calls. If pass 0 doesn't open, `draw` is not called but
  // EndPass and End still run.
  if (!s->Begin()) return;
  if (s->ResolvePassCount() && s->BeginPass(0)) draw();
  s->EndPass();
  s->End();
}

// Gives the shared manager an environment for the length of this call, sets up the class at hand
// and runs its frame. Each case casts to the class that MakeAndDrive created for the same number.
void DriveUtility(CShader* shader, const S_REQUESTS& r, S_WORLD& w) {
  const f32* v = r.values;
  S_CAMERA& camera = w.camera;
  // Cleared first, because the camera belongs to the shared world and would otherwise keep fields
  // of the previous shader's run.
  camera = {};
  camera.nearZ = Finite(v[0]);
  camera.farZ = Finite(v[1]);
  camera.fieldOfView = Finite(v[2]);
  camera.aspect = Finite(v[3]);
  camera.orthoZoom = Finite(v[4]);
  // The top four bits of the word, so 0-15; bit 0 of the same word decides below whether there is
  // a camera.
  camera.flags = r.words[8] >> 28;
  camera.view = kIdentityMatrix;
  camera.projection.m[2][2] = Finite(v[5]);
  // With bit 0 set the environment has no camera, so the shaders run both with and without one.
  w.environment.camera = r.words[8] & 1 ? nullptr : &camera;
  w.manager->SetEnvironment(&w.environment);
  switch (r.shaderClass % kShaderClasses) {
    case 9: {
      auto* s = static_cast<CShadowMapShader*>(shader);
      s->SetShadowMapper(w.mapper);
      s->m_forceAlphaTest = r.words[9] & 1;
      w.mapper->m_formatClass = i32(r.words[9] >> 1 & 7);
      // Bit 4 takes the current mapper away for this frame, which covers a shader that draws while
      // no shadow pass is current.
      w.currentMapper = r.words[9] & 16 ? nullptr : w.mapper;
      DrivePass(s, [s] { s->CommitChanges(); });
      // Put back at once: World() does so only once for each input, while one input makes several
      // shaders.
      w.currentMapper = w.mapper;
      break;
    }
    case 10: {
      auto* s = static_cast<CHeightFogShader*>(shader);
      s->SetDepthTexture(w.targets[0]);
      s->SetSecondTexture(r.words[9] & 1 ? w.targets[1] : nullptr);
      s->m_startDistance = Finite(v[6]);
      DrivePass(s, [s] { s->CommitChanges(); });
      break;
    }
    case 11: {
      auto* s = static_cast<CNoiseShader*>(shader);
      s->m_requestedSeed = r.words[9];
      s->SetNoiseOption(r.words[10] & 1);
      s->SetNoiseMode(i32(r.words[10] >> 1));
      s->SetTechniqueKey(r.words[11]);
      S_NOISE_UNIFORM_DESCRIPTION d{};
      // Five bits less 8 give levels from -8 to 23, so negative levels are drawn too.
      d.level = i32(r.words[10] >> 8 & 31) - 8;
      d.scaleU = Finite(v[6]);
      d.scaleV = Finite(v[7]);
      // The description is captured by reference, which works because DrivePass calls the lambda
      // before it returns.
      DrivePass(s, [s, &d] { s->RenderUniform(d); });
      break;
    }
    case 12: {
      auto* s = static_cast<CHeight2NormalShader*>(shader);
      s->m_extentX = Finite(v[6]);
      s->m_extentY = Finite(v[7]);
      // Render runs only after a successful BeginDraw, while EndPass and End follow in both cases.
      if (s->BeginDraw()) s->Render(&w.targets[r.words[9] & 3]->m_binding);
      s->EndPass();
      s->End();
      break;
    }
    case 13:
    case 14: {
      auto* s = static_cast<CClusterCullingShader*>(shader);
      // The low half is the first size and the high half the second: 0x00200010 gives 16 and 32.
      s->SetScreenSize(r.words[9] & 0xFFFF, r.words[9] >> 16);
      static const f32 depths[CClusterCullingShader::kMaxSlices + 1] = {};
      s->SetSliceDepths(depths, r.words[10] % 70);
      s->SetTechniqueWord(r.words[11] & 0x3F, r.words[10]);
      // The shader's own counter stands in for each resource, so no other buffers have to be made.
      for (u32 k = 0; k < CClusterCullingShader::kMaxResources; ++k) s->SetResource(k, s->m_counter);
      DriveCompute(s);
      break;
    }
    case 15: {
      auto* s = static_cast<CLPVInjectionShader*>(shader);
      // These live only in this block, so the frame that uses them has to run before it ends.
      S_TEXTURE_BINDING rsm[3];
      for (u32 k = 0; k < 3; ++k) {
        // Three bits for each map: a word of 0x1A gives 2, 3 and 0.
        rsm[k].flags = S_TEXTURE_BINDING::MakeFlags(0, r.words[9] >> (3 * k) & 7, 1, false);
        rsm[k].samplerKey = r.words[10];
      }
      s->SetReflectiveShadowMaps(&rsm[0], &rsm[1], &rsm[2]);
      // The modulus keeps the index inside the twelve request words however many cells there are.
      for (u32 k = 0; k < CLPVInjectionShader::eLI_COUNT; ++k) s->m_cells[k].words[0] = r.words[k % 12];
      DrivePass(s, [s] { s->CommitChanges(); });
      break;
    }
    // Class 16 is what remains here, since the caller sends only classes from kFirstUtilityClass
    // on.
    default: {
      auto* s = static_cast<CLPVPropagationShader*>(shader);
      CDX11VolumeTexture* a = w.volumes[0];
      CDX11VolumeTexture* b = w.volumes[1];
      // Sources are taken from volume 0 and destinations from volume 1, so a pass doesn't read the
      // volume it writes.
      s->SetSources(a, a, a, r.words[9] & 1 ? a : nullptr);
      s->SetDestinations(b, b, b, r.words[9] & 2 ? b : nullptr);
      s->SetExtraSources(r.words[9] & 4 ? a : nullptr, r.words[9] & 8 ? a : nullptr);
      s->SetVoxelResource(nullptr);
      // Even bits go to option 5 and odd bits to option 1. The settings left for the frame are
      // bits 6 and 7; the earlier calls exercise switching back and forth.
      for (u32 k = 0; k < 8; ++k) (k & 1 ? s->SetOption1(r.words[10] >> k & 1) : s->SetOption5(r.words[10] >> k & 1));
      for (u32 k = 0; k < CLPVPropagationShader::eLP_COUNT; ++k) s->m_cells[k].words[0] = r.words[k % 12];
      DriveCompute(s);
      break;
    }
  }
  // The environment must not stay set: classes 0-8 set none themselves and would run with this
  // one's camera.
  w.manager->SetEnvironment(nullptr);
}

// A shader of the class the requests pick, driven through one frame.
void MakeAndDrive(CShaderFile* file, IMemoryAllocator* heap, bool eager, const S_REQUESTS& r, S_WORLD& w) {
  CDX11GraphicsDevice* d = w.device;
  CShader* shader = nullptr;
  CShaderParameterTable* shadowTable = w.mapper->m_table;
  switch (r.shaderClass % kShaderClasses) {
    case 8: shader = CreateShader<CPhysicallyBasedStandardShader>(d, file, 0, nullptr, heap, eager); break;
    // The one class created with a further parameter table, the mapper's, passed as an array of
    // one.
    case 9: shader = CreateShader<CShadowMapShader>(d, file, 1, &shadowTable, heap, eager); break;
    case 10: shader = CreateShader<CHeightFogShader>(d, file, 0, nullptr, heap, eager); break;
    case 11: shader = CreateShader<CNoiseShader>(d, file, 0, nullptr, heap, eager); break;
    case 12: shader = CreateShader<CHeight2NormalShader>(d, file, 0, nullptr, heap, eager); break;
    case 13: shader = CreateShader<CClusterBoxCullingShader>(d, file, 0, nullptr, heap, eager); break;
    case 14: shader = CreateShader<CClusterLightCullingShader>(d, file, 0, nullptr, heap, eager); break;
    case 15: shader = CreateShader<CLPVInjectionShader>(d, file, 0, nullptr, heap, eager); break;
    case 16: shader = CreateShader<CLPVPropagationShader>(d, file, 0, nullptr, heap, eager); break;
    case 1: shader = CreateShader<CHorizonBasedAmbientOcclusionShader>(d, file, 0, nullptr, heap, eager); break;
    case 2: shader = CreateShader<CPhysicallyBasedSnowCoverShader>(d, file, 0, nullptr, heap, eager); break;
    case 3: shader = CreateShader<CPhysicallyBasedRippleShader>(d, file, 0, nullptr, heap, eager); break;
    case 4: shader = CreateShader<CPhysicallyBasedDeferredDecalShader>(d, file, 0, nullptr, heap, eager); break;
    case 5: shader = CreateShader<CTwinkleEyeShader>(d, file, 0, nullptr, heap, eager); break;
    case 6: shader = CreateShader<CTwinkleEyeTranslucenceShader>(d, file, 0, nullptr, heap, eager); break;
    case 7: shader = CreateShader<CMotionBlurShader>(d, file, 0, nullptr, heap, eager); break;
    default: shader = CreateShader<CShader>(d, file, 0, nullptr, heap, eager); break;
  }
  // A refused creation is a valid outcome for arbitrary bytes, so it ends the attempt quietly.
  if (!shader) return;
  if (r.shaderClass % kShaderClasses >= kFirstUtilityClass) {
    DriveUtility(shader, r, w);
    // Both ends of this function release the shader; a path that forgot to would show up in the
    // heap comparison of the entry point.
    ReleaseOwnedResource(shader);
    return;
  }
  switch (r.shaderClass % kShaderClasses) {
    case 8: DrivePhysicallyBased(shader, r, w); break;
    case 1: DriveAmbientOcclusion(static_cast<CHorizonBasedAmbientOcclusionShader*>(shader), r, w); break;
    case 2:
    case 3:
    case 4: DriveGBufferEdit(shader, r, w); break;
    case 5:
    case 6:
      // Both eye classes use the same slot number. The value isn't filtered, so it may be NaN or
      // infinite.
      if (shader->m_ownTable) shader->m_ownTable->SetShaderConstantFloat(CTwinkleEyeShader::eEYE_SP_MAX, r.values[0]);
      Drive(shader, r, w.textures);
      break;
    case 7: DriveMotionBlur(static_cast<CMotionBlurShader*>(shader), r, w); break;
    default: Drive(shader, r, w.textures); break;
  }
  ReleaseOwnedResource(shader);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  S_WORLD& w = World();
  IMemoryAllocator* heap = w.device->GetAllocator();
  S_REQUESTS requests{};
  // Copies no more than the input has and stops before shaderClass; whatever a short input doesn't
  // reach stays zero. The same bytes are also read as the file, so requests and file content
  // overlap.
  if (data) std::memcpy(&requests, data, std::min(size, offsetof(S_REQUESTS, shaderClass)));
  // An empty input has no last byte and picks class 0, the plain shader.
  requests.shaderClass = data && size ? data[size - 1] : 0;
  // The context keeps the constant-buffer shadows a shader made it grow:
  // the second round must end where the first did.
  u64 used = 0;
  for (u32 round = 0; round < 2; ++round) {
    // Taken anew at the start of each round, so the comparison after the loop covers the second
    // round alone.
    used = heap->GetUsedSize();
    for (bool eager : {true, false}) {
      CByteArrayInputStream stream;
      // Open gets a non-null pointer even when there is no data, along with a size of zero.
      stream.Open(data ? data : reinterpret_cast<const u8*>(""), 0, size);
      // Each attempt parses its own file, since nothing here releases or reuses one after
      // MakeAndDrive.
      CShaderFile* file = CShaderFile::Load(&stream, heap, nullptr);
      // Bytes that aren't a shader file are an expected outcome and end the input.
      if (!file) return 0;
      MakeAndDrive(file, heap, eager, requests, w);
      w.device->ResetList();
    }
  }
  // A difference means that creating, driving and releasing didn't balance; the trap stops the
  // process so that the fuzzer keeps the input.
  if (heap->GetUsedSize() != used) __builtin_trap();
  return 0;
}

// Starting inputs that already load as shader files, so that mutation begins behind the loader's
// first checks.
std::vector<std::vector<std::uint8_t>> TalvFuzzSeeds() {
  using talv::fixtures::ShaderFileLayout;
  using plat::dxbc::ProgramType;
  std::vector<std::vector<std::uint8_t>> seeds;
  for (ShaderFileLayout layout : {ShaderFileLayout::S2G1000, ShaderFileLayout::S2G3000, ShaderFileLayout::LHSV7110}) {
    talv::fixtures::ShaderFileSpec spec = talv::fixtures::SampleShaderFileSpec(layout);
    spec.profiles = {0x41, 0x10041, 0, 0, 0, 0};
    // The same name as CFuzzCreator's, which lets these files reach the accessory code.
    spec.accessories = {{HashAccessoryName("NormalMap"), 2, {}, "NormalMap"}};
    seeds.push_back(talv::fixtures::WriteShaderFile(spec));
  }
  // Texture stages, a compute pass and shadows.
  talv::fixtures::ShaderFileSpec spec = talv::fixtures::SampleShaderFileSpec(ShaderFileLayout::S2G3000);
  spec.profiles = {0x41, 0x10041, 0, 0, 0, 0x100041};
  // The sixth shader list holds compute programs and goes with the sixth profile set above.
  spec.shaders[5] = {talv::fixtures::MinimalShaderBytes(ProgramType::Compute)};
  spec.stateCounts = {1, 0, 0, 0, 2, 0, 0};
  spec.accessories.clear();
  spec.passes.resize(4);
  // Each entry is an index into that stage's programs and -1 means none, so these passes have a
  // vertex, a pixel and a compute program.
  for (talv::fixtures::ShaderFilePass& p : spec.passes) p.shaders = {0, 1, -1, -1, -1, 0};
  seeds.push_back(talv::fixtures::WriteShaderFile(spec));

  // The engine's own classes (the last byte picks one): seven passes, the
  // last two compute, their texture ids at samplers and at compute slots,
  // and technique records whose set count is beyond the eight sets.
  spec = talv::fixtures::SampleShaderFileSpec(ShaderFileLayout::S2G3000);
  spec.profiles = {0x41, 0x10041, 0, 0, 0, 0x100041};
  spec.shaders[5] = {talv::fixtures::MinimalShaderBytes(ProgramType::Compute)};
  spec.accessories.clear();
  spec.stateCounts = {};
  spec.passCount = 7;
  spec.techniqueSize = 64;
  std::vector<u8> technique(64, 0);
  technique[0] = 1;      // linear depth
  technique[40] = 0x3F;  // every set varies
  technique[48] = 200;   // parameter sets
  technique[60] = 1;     // second radius
  // The second record is all zero, so the file offers a technique with these options and one
  // without.
  spec.stateRecords[6] = {technique, std::vector<u8>(64, 0)};
  std::vector<talv::fixtures::ShaderFileTexture> textures = {{8, 8, 0, 0, "sScreen"}};
  // Ids 128 to 135 take samplers 1 to 8, behind the screen texture at sampler 0.
  for (i16 id = 128; id < 136; ++id) textures.push_back({id, id, i16(id - 127), 0, "sTexture"});
  spec.textureLists = {{0, textures}, {0, {{128, 128, 9, 0, "csSource"}, {131, 131, 10, 0, "csBlur"}}}};
  // An index into textureLists: the second list, with slots 9 and 10, is the one for compute.
  spec.computeTextureList = 1;
  spec.passes.clear();
  // Two technique records of seven passes need 14 passes in all; in each group k = 5 and 6 carry
  // the compute program.
  for (u32 t = 0; t < 2; ++t)
    for (i16 k = 0; k < 7; ++k) {
      talv::fixtures::ShaderFilePass pass;
      pass.shaders = {0, 1, -1, -1, -1, i16(k >= 5 ? 0 : -1)};
      spec.passes.push_back(pass);
    }
  const std::vector<std::uint8_t> engine = talv::fixtures::WriteShaderFile(spec);
  for (u8 shaderClass = 1; shaderClass < kShaderClasses; ++shaderClass) {
    seeds.push_back(engine);
    // The file is the same for classes 1 to 16; the byte added behind it becomes shaderClass.
    seeds.back().push_back(shaderClass);
  }

  // The physically based standard shader with its multi-map option beside
  // the fixture accessory, maps 26 and 27 at samplers 1 and 4.
  spec = talv::fixtures::SampleShaderFileSpec(ShaderFileLayout::S2G3000);
  spec.profiles = {0x41, 0x10041, 0, 0, 0, 0};
  spec.accessories = {{HashAccessoryName("NormalMap"), 2, {}, "NormalMap"},
                      {HashAccessoryName("MultiAmbientSpecularMap"),
                       0,
                       {{HashAccessoryName("Count"), 6}, {HashAccessoryName("Branch"), 1}},
                       "MultiAmbientSpecularMap"}};
  // Six words, so key words 1, 3 and 5 all exist in this file, while SetShortTechniqueKey leaves a
  // key this long alone.
  spec.techniqueSize = 24;
  spec.stateRecords[6] = {std::vector<u8>(24, 0)};
  for (talv::fixtures::ShaderFileTextureList& list : spec.textureLists) {
    list.textures.push_back({26, 0, 1, 0, "sAmbMap"});
    list.textures.push_back({27, 0, 4, 0, "sAmbSpcMap"});
  }
  seeds.push_back(talv::fixtures::WriteShaderFile(spec));
  // Selects the physically based standard shader in MakeAndDrive.
  seeds.back().push_back(8);
  return seeds;
}
