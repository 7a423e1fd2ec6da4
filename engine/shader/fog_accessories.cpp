/*
 * Feeds scene-wide fog, fader and shadow-mask values into the constants of material shaders.
 * Static setters fill one file-scope fog state or swap the current parameter objects, and creators
 * build the accessories by placement new in memory the caller supplies. ResolveConstants has to
 * come first: it fills m_node, whose first index the later steps use to address the shader's own
 * table. InitParameters then sets starting values, and Commit, or Begin for the volumetric
 * constants, copies the shared values in. Volumetric and occlusion accessories keep the object
 * they were created with, while height fog and glossiness read the shared state at every commit.
 */
#include "engine/shader/fog_accessories.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <new>

#include "engine/core/system.h"
#include "engine/gfx/texture.h"
#include "engine/shader/shader_state_manager.h"

namespace orgl {

namespace {

// Offsets from m_node.first. The order has to match the columns of each row in
// kHeightFogParameters, or values land in the wrong constant.
enum : u32 { eHF_TYPE, eHF_COLOUR, eHF_PARAMETERS, eHF_TERMS };
// One layer keeps single values; two and three keep arrays.
const S_SHADER_PARAM_DESC kHeightFogParameters[3][4] = {
    {{"hFogType", kShaderPixelOnly, eSPT_INT, 0},
     {"cHFog", kShaderPixelOnly, eSPT_FLOAT4, 0},
     {"hFogParam", kShaderPixelOnly, eSPT_FLOAT4, 0},
     {"hFogFlucPrms", kShaderPixelOnly, eSPT_FLOAT, 20}},
    {{"hFogType", kShaderPixelOnly, eSPT_INT, 2},
     {"cHFog", kShaderPixelOnly, eSPT_FLOAT4, 2},
     {"hFogParam", kShaderPixelOnly, eSPT_FLOAT4, 2},
     {"hFogFlucPrms", kShaderPixelOnly, eSPT_FLOAT, 40}},
    {{"hFogType", kShaderPixelOnly, eSPT_INT, 3},
     {"cHFog", kShaderPixelOnly, eSPT_FLOAT4, 3},
     {"hFogParam", kShaderPixelOnly, eSPT_FLOAT4, 3},
     {"hFogFlucPrms", kShaderPixelOnly, eSPT_FLOAT, 60}},
};
const S_SHADER_PARAM_DESC kVolumetricFogParameters[] = {{"gVfogInfo", kShaderPixelOnly, eSPT_FLOAT4, 0}};
const S_SHADER_PARAM_DESC kGlossinessParameters[] = {{"vGfPrm", kShaderPixelOnly, eSPT_FLOAT4, 0}};
const S_SHADER_PARAM_DESC kOcclusionParameters[] = {{"vOccRate", kShaderPixelOnly, eSPT_FLOAT2, 0}};
const S_SHADER_PARAM_DESC kShadowMaskParameters[] = {{"fSdmFade", kShaderPixelOnly, eSPT_FLOAT, 0}};

S_HEIGHT_FOG_STATE g_fog;
// SetParameter swaps these three through HoldResource, so a current object stays alive after its
// creator drops its own reference.
CVolumetricFogParameter* g_volumetricFog = nullptr;
CGlossinessFaderParameter* g_glossinessFader = nullptr;
COcclusionFaderParameter* g_occlusionFader = nullptr;

// The signed fractional part.
f32 Frac(f32 x) { return x - std::trunc(x); }

f32 Phase(f32 rate, const f32* timer) { return Frac(rate * timer[0] + Frac(rate * timer[2]) * timer[1]); }

}  // namespace

// ---- height fog -------------------------------------------------------------------------------------

S_HEIGHT_FOG_STATE& CHeightFogAccessory::State() { return g_fog; }

// Each range becomes a scale and an offset, so that x * scale + offset runs from 0 at its start to
// 1 at its end. For a = 20 and b = 120 that is 0.01 and -0.2, which gives 0.5 at x = 70. The first
// range has no fallback, so a and b must differ. The fog type is not set here; it stays -1 until
// something writes it through State().
void CHeightFogAccessory::SetLayer(u32 layer, const f32* colour, f32 a, f32 b, u8 secondRange, f32 c, f32 d) {
  if (layer >= S_HEIGHT_FOG_STATE::kLayers) return;
  S_HEIGHT_FOG_LAYER& l = g_fog.layers[layer];
  l.enabled = 1;
  std::memcpy(l.colour, colour, sizeof l.colour);
  const f32 range = 1.0f / (b - a);
  l.parameters[0] = range;
  l.parameters[1] = -a * range;
  // Equal ends would divide by zero, so they count as no second range; scale 0 with offset 1 then
  // yields 1 for every input.
  if (secondRange && c != d) {
    const f32 k = 1.0f / (d - c);
    l.parameters[2] = k;
    l.parameters[3] = -k * c;
  } else {
    l.parameters[2] = 0.0f;
    l.parameters[3] = 1.0f;
  }
}

// The stored phases are left alone. New amplitudes and values reach a shader at its next commit
// with fluctuation, but new speeds have no effect until the scene timer changes.
void CHeightFogAccessory::SetFluctuation(u32 layer, u32 term, f32 amplitude, f32 value, f32 speed1, f32 value2,
                                         f32 speed2) {
  if (layer >= S_HEIGHT_FOG_STATE::kLayers || term >= kTerms) return;
  S_HEIGHT_FOG_TERM& t = g_fog.layers[layer].terms[term];
  t.amplitude = amplitude;
  t.value = value;
  t.speed1 = speed1;
  t.value2 = value2;
  t.speed2 = speed2;
}

// A factor on both speeds of all the layer's terms; the default of 1 leaves them as given.
void CHeightFogAccessory::SetFluctuationSpeed(u32 layer, f32 speed) {
  if (layer < S_HEIGHT_FOG_STATE::kLayers) g_fog.layers[layer].speed = speed;
}

void CHeightFogAccessory::UpdateFluctuation(CShader* shader) {
  // The timer lives in the scene table of the shader's state manager. Without one the phases keep
  // their last values.
  const CShaderParameterTable* scene = shader->m_stateManager ? shader->m_stateManager->GetTable(eST_SCENE) : nullptr;
  if (!scene) return;
  const f32* timer = scene->Slot(eSS_TIMER).value.floats;
  // Once a frame for all height-fog shaders: the timer moves per frame.
  if (std::equal(timer, timer + 4, g_fog.lastTimer)) return;
  // The stored timer starts as zeros, so a timer that is still all zero counts as done. That
  // agrees with the initial phases, since Phase gives 0 for it.
  std::copy(timer, timer + 4, g_fog.lastTimer);
  for (S_HEIGHT_FOG_LAYER& layer : g_fog.layers)
    for (S_HEIGHT_FOG_TERM& t : layer.terms) {
      t.phase1 = Phase(layer.speed * t.speed1, timer);
      t.phase2 = Phase(layer.speed * t.speed2, timer);
    }
}

// Writes kLayerFloats floats, so out needs room for 20. The two speeds are left out because the
// phases already contain them; term 1 starts at out[5].
void CHeightFogAccessory::PackTerms(u32 layer, f32* out) {
  for (const S_HEIGHT_FOG_TERM& t : g_fog.layers[layer].terms) {
    out[0] = t.amplitude;
    out[1] = t.value;
    out[2] = t.phase1;
    out[3] = t.value2;
    out[4] = t.phase2;
    out += kTermFloats;
  }
}

// The row for L layers is L - 1. The returned node is a member, so the list entry stays valid for
// as long as the accessory lives.
template <u32 L>
const S_SHADER_PARAM_LIST* CHeightFogAccessoryImplement<L>::ResolveConstants(const S_SHADER_PARAM_LIST* previous) {
  m_node = ChainParameters(previous, 4, kHeightFogParameters[L - 1]);
  return &m_node;
}

// Attaches the accessory's own arrays as the table's storage, which is why they are members and
// must live as long as the table uses them. A single layer has plain vectors for colour and
// parameters, so only its terms need storage. Fails without a table or when an attachment fails.
template <u32 L>
bool CHeightFogAccessoryImplement<L>::InitParameters(CShader* shader) {
  CShaderParameterTable* table = shader->m_ownTable;
  if (!table) return false;
  const u32 first = m_node.first;
  std::fill(std::begin(m_terms), std::end(m_terms), 0.0f);
  if constexpr (L == 1) {
    // The word holds the bits of the signed value -1, the same type an untouched layer has.
    table->SetShaderConstantWord(first + eHF_TYPE, u32(-1));
    return table->AttachStorage(first + eHF_TERMS, m_terms, sizeof m_terms);
  } else {
    u32 types[L];
    std::fill(std::begin(types), std::end(types), u32(-1));
    table->SetWords(first + eHF_TYPE, 0, L, types);
    std::memset(m_colours, 0, sizeof m_colours);
    std::memset(m_parameters, 0, sizeof m_parameters);
    return table->AttachStorage(first + eHF_COLOUR, m_colours, sizeof m_colours) &&
           table->AttachStorage(first + eHF_PARAMETERS, m_parameters, sizeof m_parameters) &&
           table->AttachStorage(first + eHF_TERMS, m_terms, sizeof m_terms);
  }
}

// The type is written even for a disabled layer, while its colour, parameters and terms keep what
// they last held.
template <u32 L>
void CHeightFogAccessoryImplement<L>::Commit(CShader* shader) {
  CShaderParameterTable* table = shader->m_ownTable;
  if (!table) return;
  const u32 first = m_node.first;
  if constexpr (L == 1) {
    const S_HEIGHT_FOG_LAYER& layer = g_fog.layers[0];
    table->SetShaderConstantWord(first + eHF_TYPE, u32(layer.type));
    if (!layer.enabled) return;
    table->SetShaderConstantVector(first + eHF_COLOUR, layer.colour);
    table->SetShaderConstantVector(first + eHF_PARAMETERS, layer.parameters);
    if (!m_fluctuation) return;
    UpdateFluctuation(shader);
    PackTerms(0, m_terms);
    // PackTerms writes directly into the attached array, past the table's setters, so the changed
    // range has to be reported by hand.
    table->WidenDirtyRange(first + eHF_TERMS, 0, kLayerFloats);
  } else {
    // One call covers the phases of all layers, so it stays outside the loop.
    if (m_fluctuation) UpdateFluctuation(shader);
    u32 types[L];
    for (u32 l = 0; l < L; ++l) types[l] = u32(g_fog.layers[l].type);
    table->SetWords(first + eHF_TYPE, 0, L, types);
    for (u32 l = 0; l < L; ++l) {
      const S_HEIGHT_FOG_LAYER& layer = g_fog.layers[l];
      // Skips just this layer; a later one may still be enabled.
      if (!layer.enabled) continue;
      table->SetVectorArray(first + eHF_COLOUR, l, 1, layer.colour);
      table->SetVectorArray(first + eHF_PARAMETERS, l, 1, layer.parameters);
      if (!m_fluctuation) continue;
      // Each layer owns 20 consecutive floats, so layer 2 starts at float 40, and the dirty range
      // below uses the same offset.
      PackTerms(l, m_terms + l * kLayerFloats);
      table->WidenDirtyRange(first + eHF_TERMS, l * kLayerFloats, kLayerFloats);
    }
  }
}

// The template bodies are defined only in this source file, so these instantiations are what users
// of the header link against.
template class CHeightFogAccessoryImplement<1>;
template class CHeightFogAccessoryImplement<2>;
template class CHeightFogAccessoryImplement<3>;

// The local static is constructed on the first call only, so further calls change nothing and the
// creator lives until the program ends.
void CHeightFogAccessoryCreator::Register() { static CHeightFogAccessoryCreator creator; }

// The signed cast makes huge unsigned options negative, so 0xFFFFFFFF is refused like 0, while 5
// is cut to 3.
u32 CHeightFogAccessoryCreator::LayerCount(const S_SHADER_ACCESSORY_DESC& desc) {
  const i32 layers = i32(AccessoryOptionOr(desc, "LayerNum", 1));
  return layers < 1 ? 0 : u32(std::min(layers, 3));
}

// Has to choose the same class as Create, which constructs it in memory of this size; both
// therefore switch on LayerCount.
u32 CHeightFogAccessoryCreator::GetAccessorySize(const S_SHADER_ACCESSORY_DESC& desc) const {
  switch (LayerCount(desc)) {
    case 3: return sizeof(CHeightFogAccessory3Implement);
    case 2: return sizeof(CHeightFogAccessory2Implement);
    default: return sizeof(CHeightFogAccessory1Implement);  // also a refused count: Create says no
  }
}

// A refused layer count returns null before anything is constructed in memory.
CShaderAccessory* CHeightFogAccessoryCreator::Create(void* memory, const S_SHADER_ACCESSORY_DESC& desc) const {
  const bool fluctuation = AccessoryOptionOr(desc, "Fluctuation", 0) >= 1;
  switch (LayerCount(desc)) {
    case 1: return new (memory) CHeightFogAccessory1Implement(fluctuation);
    case 2: return new (memory) CHeightFogAccessory2Implement(fluctuation);
    case 3: return new (memory) CHeightFogAccessory3Implement(fluctuation);
    default: return nullptr;
  }
}

// ---- volumetric fog ---------------------------------------------------------------------------------

CVolumetricFogParameter* CVolumetricFogParameter::Create(IMemoryAllocator* allocator) {
  // The constructor is private, so the lambda has to be written inside a member. It saves the
  // allocator the helper passes in, because Destroy later frees through it.
  return CreateSharedObject<CVolumetricFogParameter>(allocator, [](void* m, IMemoryAllocator* a) {
    auto* p = new (m) CVolumetricFogParameter();
    p->m_allocator = a;
    return p;
  });
}

CVolumetricFogParameter::~CVolumetricFogParameter() { HoldResource(&m_texture, static_cast<CDX11Texture*>(nullptr)); }

void CVolumetricFogParameter::Destroy() {
  // Copied out first, because members must not be read once the destructor has run.
  IMemoryAllocator* allocator = m_allocator;
  this->~CVolumetricFogParameter();
  allocator->Free(this);
}

// The view points into the texture object, so it is usable only while the reference is held. A
// null texture clears both.
void CVolumetricFogParameter::SetTexture(CDX11Texture* texture) {
  HoldResource(&m_texture, texture);
  m_view = texture ? &texture->m_binding : nullptr;
}

// For near 1, far 5 and m_scale0 0.5 the first three values are 1.25, -1.25 and 2.5; reversed
// depth gives -1.25, 0.25 and 2.5. The third uses near and far directly, so the exchange does not
// affect it. Near must not be zero or equal to far.
void CVolumetricFogParameter::UpdateInfo(const S_CAMERA* camera) {
  const f32 n = camera->nearZ, f = camera->farZ;
  const bool reversed = camera->flags & kCameraReversedDepth;
  const f32 a = reversed ? f : n, b = reversed ? n : f;
  m_info[0] = a * b / (b - a) / n;
  m_info[1] = b / (a - b);
  m_info[2] = f * m_scale0 / n;
  m_info[3] = m_scale1;
}

CVolumetricFogAccessory::CVolumetricFogAccessory(CVolumetricFogParameter* parameter) : m_parameter(parameter) {
  AddResourceRef(parameter);
}

CVolumetricFogAccessory::~CVolumetricFogAccessory() { ReleaseResourceRef(m_parameter); }

const S_SHADER_PARAM_LIST* CVolumetricFogAccessory::ResolveConstants(const S_SHADER_PARAM_LIST* previous) {
  m_node = ChainParameters(previous, 1, kVolumetricFogParameters);
  return &m_node;
}

// m_info belongs to the shared object, so it is recomputed for this shader's camera right before
// it is passed on. A missing camera or table leaves the constant as it was and still returns true.
bool CVolumetricFogAccessory::Begin(CShader* shader) {
  const S_CAMERA* camera = ShaderCamera(shader);
  if (!camera || !shader->m_ownTable) return true;
  m_parameter->UpdateInfo(camera);
  shader->m_ownTable->SetShaderConstantVector(m_node.first, m_parameter->GetInfo());
  return true;
}

// Does nothing for shaders that bind no texture under kVolumeId. Without a volume the view is
// null, and that null is written to the slot.
void CVolumetricFogAccessory::Commit(CShader* shader) {
  const u32 slot = BoundTextureSlot(shader, kVolumeId);
  if (slot != CShader::kNoSlot) shader->m_textureSlots[slot] = m_parameter->GetView();
}

// Affects accessories created afterwards; existing ones keep the object they hold a reference to.
void CVolumetricFogAccessory::SetParameter(CVolumetricFogParameter* p) { HoldResource(&g_volumetricFog, p); }
CVolumetricFogParameter* CVolumetricFogAccessory::GetParameter() { return g_volumetricFog; }

void CVolumetricFogAccessoryCreator::Register() { static CVolumetricFogAccessoryCreator creator; }

CShaderAccessory* CVolumetricFogAccessoryCreator::Create(void* memory, const S_SHADER_ACCESSORY_DESC&) const {
  return g_volumetricFog ? new (memory) CVolumetricFogAccessory(g_volumetricFog) : nullptr;
}

// ---- glossiness fader -------------------------------------------------------------------------------

CGlossinessFaderParameter* CGlossinessFaderParameter::Create(IMemoryAllocator* allocator) {
  return CreateSharedObject<CGlossinessFaderParameter>(allocator,
                                                 [](void* m, IMemoryAllocator* a) {
    auto* p = new (m) CGlossinessFaderParameter();
    p->m_allocator = a;
    return p;
  });
}

void CGlossinessFaderParameter::Destroy() {
  IMemoryAllocator* allocator = m_allocator;
  this->~CGlossinessFaderParameter();
  allocator->Free(this);
}

const S_SHADER_PARAM_LIST* CGlossinessFaderAccessory::ResolveConstants(const S_SHADER_PARAM_LIST* previous) {
  m_node = ChainParameters(previous, 1, kGlossinessParameters);
  return &m_node;
}

// Looks up the current object on each commit, so one that is set after the shader was made still
// reaches it.
void CGlossinessFaderAccessory::Commit(CShader* shader) {
  if (g_glossinessFader && shader->m_ownTable)
    shader->m_ownTable->SetShaderConstantVector(m_node.first, g_glossinessFader->m_constant);
}

void CGlossinessFaderAccessory::SetParameter(CGlossinessFaderParameter* p) { HoldResource(&g_glossinessFader, p); }
CGlossinessFaderParameter* CGlossinessFaderAccessory::GetParameter() { return g_glossinessFader; }

void CGlossinessFaderAccessoryCreator::Register() { static CGlossinessFaderAccessoryCreator creator; }

// Needs no current object, unlike the volumetric and occlusion creators, because Commit copes with
// its absence.
CShaderAccessory* CGlossinessFaderAccessoryCreator::Create(void* memory, const S_SHADER_ACCESSORY_DESC&) const {
  return new (memory) CGlossinessFaderAccessory();
}

// ---- occlusion fader --------------------------------------------------------------------------------

COcclusionFaderParameter* COcclusionFaderParameter::Create(IMemoryAllocator* allocator) {
  return CreateSharedObject<COcclusionFaderParameter>(allocator,
                                                [](void* m, IMemoryAllocator* a) {
    auto* p = new (m) COcclusionFaderParameter();
    p->m_allocator = a;
    return p;
  });
}

void COcclusionFaderParameter::Destroy() {
  IMemoryAllocator* allocator = m_allocator;
  this->~COcclusionFaderParameter();
  allocator->Free(this);
}

// The reference keeps the rates readable after SetParameter replaces or clears the current object.
COcclusionFaderAccessory::COcclusionFaderAccessory(COcclusionFaderParameter* parameter) : m_parameter(parameter) {
  AddResourceRef(parameter);
}

COcclusionFaderAccessory::~COcclusionFaderAccessory() { ReleaseResourceRef(m_parameter); }

const S_SHADER_PARAM_LIST* COcclusionFaderAccessory::ResolveConstants(const S_SHADER_PARAM_LIST* previous) {
  m_node = ChainParameters(previous, 1, kOcclusionParameters);
  return &m_node;
}

// m_parameter needs no null check, since the creator refuses to build the accessory without an
// object.
void COcclusionFaderAccessory::Commit(CShader* shader) {
  if (shader->m_ownTable) shader->m_ownTable->SetShaderConstantVector2(m_node.first, m_parameter->m_rates);
}

void COcclusionFaderAccessory::SetParameter(COcclusionFaderParameter* p) { HoldResource(&g_occlusionFader, p); }
COcclusionFaderParameter* COcclusionFaderAccessory::GetParameter() { return g_occlusionFader; }

void COcclusionFaderAccessoryCreator::Register() { static COcclusionFaderAccessoryCreator creator; }

CShaderAccessory* COcclusionFaderAccessoryCreator::Create(void* memory, const S_SHADER_ACCESSORY_DESC&) const {
  return g_occlusionFader ? new (memory) COcclusionFaderAccessory(g_occlusionFader) : nullptr;
}

// ---- shadow mask ------------------------------------------------------------------------------------

const S_SHADER_PARAM_LIST* CShadowMaskAccessory::ResolveConstants(const S_SHADER_PARAM_LIST* previous) {
  m_node = ChainParameters(previous, 1, kShadowMaskParameters);
  return &m_node;
}

// Sets the fade to 0 once; this class has no Commit that would overwrite it later. A shader
// without its own table is accepted here, whereas height fog fails.
bool CShadowMaskAccessory::InitParameters(CShader* shader) {
  if (shader->m_ownTable) shader->m_ownTable->SetShaderConstantFloat(m_node.first, 0.0f);
  return true;
}

void CShadowMaskAccessoryCreator::Register() { static CShadowMaskAccessoryCreator creator; }

CShaderAccessory* CShadowMaskAccessoryCreator::Create(void* memory, const S_SHADER_ACCESSORY_DESC&) const {
  return new (memory) CShadowMaskAccessory();
}

}  // namespace orgl
