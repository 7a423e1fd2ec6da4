/*
 * Implements optional shader add-ons that a creator constructs in memory supplied by the caller.
 * Those with parameters chain a descriptor list in ResolveConstants and keep the node; its first
 * index locates their slots in the shader's own table, so this step must precede InitParameters
 * and Commit. InitParameters writes defaults or attaches member storage, and Commit refreshes
 * values from the camera, the viewport or the accessory itself. The two that override context
 * states save them in Begin and restore them in End. G-buffer accessories also share one
 * process-wide option table, which must be sized before a non-zero shader type is parsed.
 */
#include "engine/shader/output_accessories.h"

#include <algorithm>
#include <cmath>
#include <new>

#include "engine/core/maths.h"
#include "engine/gfx/recording_context.h"
#include "engine/shader/lighting_accessories.h"
#include "engine/shader/scene_environment.h"

namespace orgl {

namespace {

constexpr u8 kOutputVertexPixel = 1u << eSPS_VERTEX | kShaderPixelOnly;

const S_SHADER_PARAM_DESC kMrtParameters[] = {{"vRGB", kOutputVertexPixel, eSPT_FLOAT4, 0}};

// Offsets from m_node.first, so the order must match kGBufferParameters.
enum : u32 { eGB_MATRIX, eGB_SHADER_ID };
const S_SHADER_PARAM_DESC kGBufferParameters[] = {
    {"mITW2V", kShaderPixelOnly, eSPT_MATRIX, 0},
    {"mShdID", kShaderPixelOnly, eSPT_INT, 0},
};

const S_SHADER_PARAM_DESC kColourControlParameters[] = {
    {"ccrACol", kShaderPixelOnly, eSPT_FLOAT3, 0},
    {"ccrMCol", kShaderPixelOnly, eSPT_FLOAT3, 0},
};

// Offsets from m_node.first in the order of kRefractionParameters. A new entry also changes the
// count of 8 in ResolveConstants and in the creator's GetConstantCount.
enum : u32 {
  eRR_CAMERA_POSITION,
  eRR_CAMERA_DIRECTION,
  eRR_CAMERA_X,
  eRR_CAMERA_Y,
  eRR_DEPTH_TO_Z,
  eRR_W2T,
  eRR_REFRACTIVE_INDEX,
  eRR_TRANSPARENCY,
};
const S_SHADER_PARAM_DESC kRefractionParameters[] = {
    {"vCameraPos", kShaderPixelOnly, eSPT_FLOAT3, 0},  {"vCameraDir", kShaderPixelOnly, eSPT_FLOAT3, 0},
    {"vCameraViewX", kShaderPixelOnly, eSPT_FLOAT3, 0}, {"vCameraViewY", kShaderPixelOnly, eSPT_FLOAT3, 0},
    {"vD2Z", kShaderPixelOnly, eSPT_FLOAT2, 0},         {"mRrW2T", kShaderPixelOnly, eSPT_FLOAT4, 3},
    {"fRrRefractiveIndex", kShaderPixelOnly, eSPT_FLOAT, 0}, {"fRrTransparency", kShaderPixelOnly, eSPT_FLOAT, 0},
};

// Apply reads this value back from the table on the CPU to derive the alpha reference.
const S_SHADER_PARAM_DESC kPrePassParameters[] = {{"fRpAlphaThres", 0, eSPT_FLOAT, 0}};

CGBufferAccOptions g_gbufferOptions;

}  // namespace

// ---- extra render targets ---------------------------------------------------------------------------

bool CMultiRenderTargetAccessory::ParseOptions(const S_SHADER_ACCESSORY_DESC& desc) {
  static const char* const kNames[3] = {"RT1", "RT2", "RT3"};
  for (u32 i = 0; i < 3; ++i) {
    u32 value = 0;
    // Presence alone marks the target, whatever the value. "RT1" = 3 with "RT2" = 8 gives
    // m_targets {1, 1, 0} and m_colourTarget 1.
    if (!FindAccessoryOption(desc, kNames[i], &value)) continue;
    m_targets[i] = 1;
    if (value == 8) m_colourTarget = 1;
  }
  return m_targets[0] || m_targets[1] || m_targets[2];
}

// The returned node is a member, so the accessory must stay at its address for as long as the
// chain is in use. The same holds for the other ResolveConstants methods.
const S_SHADER_PARAM_LIST* CMultiRenderTargetAccessory::ResolveConstants(const S_SHADER_PARAM_LIST* previous) {
  m_node = ChainParameters(previous, 1, kMrtParameters);
  return &m_node;
}

bool CMultiRenderTargetAccessory::InitParameters(CShader* shader) {
  if (!shader->m_ownTable) return false;
  const f32 white[4] = {1, 1, 1, 1};
  shader->m_ownTable->SetShaderConstantVector(m_node.first, white);
  return true;
}

void CMultiRenderTargetAccessory::Commit(CShader* shader) {
  // Without a target of value 8 the slot is left alone and keeps the white from InitParameters or
  // whatever was set since.
  if (m_colourTarget && shader->m_ownTable) shader->m_ownTable->SetShaderConstantVector(m_node.first, &m_colour.x);
}

// The function-local static is constructed on the first call only; repeated calls add no second
// creator.
void CMultiRenderTargetAccessoryCreator::Register() { static CMultiRenderTargetAccessoryCreator creator; }

CShaderAccessory* CMultiRenderTargetAccessoryCreator::Create(void* memory, const S_SHADER_ACCESSORY_DESC& desc) const {
  auto* accessory = new (memory) CMultiRenderTargetAccessory();
  if (accessory->ParseOptions(desc)) return accessory;
  // The memory belongs to the caller, so a rejected accessory is destroyed in place and not freed.
  accessory->~CMultiRenderTargetAccessory();
  return nullptr;
}

// ---- G-buffer ---------------------------------------------------------------------------------------

CGBufferAccOptions& CGBufferAccOptions::Instance() { return g_gbufferOptions; }

bool CGBufferAccOptions::Initialize(const u32* capacity, IMemoryAllocator* allocator) {
  if (m_entries) return false;
  // The size is computed in 64 bits, so a large capacity cannot wrap. The allocator goes in by
  // address and is stored only after the call, so that Clear frees through the one the call left
  // there.
  void* memory = AllocateShaderMemory(&allocator, u64{*capacity} * sizeof(S_GBUFFER_OPTION));
  if (!memory) return false;
  m_entries = static_cast<S_GBUFFER_OPTION*>(memory);
  m_allocator = allocator;
  m_capacity = *capacity;
  m_count = 0;
  return true;
}

// Scanning only m_count entries is enough because Add fills the lowest free slot and single
// entries are never removed, which keeps the used ones contiguous from index 0.
S_GBUFFER_OPTION* CGBufferAccOptions::Find(const u32* shaderType) {
  for (u32 i = 0; i < m_count; ++i)
    if (m_entries[i].shaderType == *shaderType) return &m_entries[i];
  return nullptr;
}

// The type must not be 0, or the slot would still look free while m_count grows. With capacity 2,
// types 5 and 9 take slots 0 and 1 and a third type gets null, as does a repeated 5. An unsized
// table has capacity 0 and also gives null.
S_GBUFFER_OPTION* CGBufferAccOptions::Add(const u32* shaderType) {
  if (Find(shaderType)) return nullptr;
  for (u32 i = 0; i < m_capacity; ++i) {
    S_GBUFFER_OPTION& entry = m_entries[i];
    if (entry.shaderType != 0) continue;
    entry.shaderType = *shaderType;
    ++m_count;
    return &entry;
  }
  return nullptr;
}

// Pointers obtained from Find or Add dangle after this. A second call frees nothing, since
// m_entries is null by then.
void CGBufferAccOptions::Clear() {
  if (m_entries) m_allocator->Free(m_entries);
  m_entries = nullptr;
  m_capacity = m_count = 0;
}

bool CGBufferAccessory::InitOptionTable(const u32* capacity) {
  // Initialize refuses a table that has entries, so the old one goes first. After a capacity of 0,
  // every non-zero shader type fails in ParseOptions.
  g_gbufferOptions.Clear();
  return *capacity == 0 || g_gbufferOptions.Initialize(capacity, nullptr);
}

bool CGBufferAccessory::ParseOptions(const S_SHADER_ACCESSORY_DESC& desc) {
  // The option is unsigned: a value with the top bit set, such as 0xFFFFFFFF, becomes -1 here and
  // is rejected below.
  m_shaderType = i32(AccessoryOptionOr(desc, "ShaderType", 0));
  if (m_shaderType < 0) return false;
  if (m_shaderType == 0) return true;
  const u32 type = u32(m_shaderType);
  // The first accessory of a type fixes its configuration; later ones succeed, but their
  // "DepthInMRT" and "MRTNum" are not read.
  if (g_gbufferOptions.Find(&type)) return true;
  S_GBUFFER_OPTION* entry = g_gbufferOptions.Add(&type);
  if (!entry) return false;
  entry->depthInMRT = AccessoryOptionOr(desc, "DepthInMRT", 0);
  entry->mrtNum = AccessoryOptionOr(desc, "MRTNum", 0);
  return true;
}

const S_SHADER_PARAM_LIST* CGBufferAccessory::ResolveConstants(const S_SHADER_PARAM_LIST* previous) {
  m_node = ChainParameters(previous, 2, kGBufferParameters);
  return &m_node;
}

bool CGBufferAccessory::InitParameters(CShader* shader) {
  if (!shader->m_ownTable) return false;
  m_matrix = kIdentityMatrix;
  // The slot uses m_matrix as its storage, so the member must live as long as the table uses the
  // slot.
  shader->m_ownTable->AttachStorage(m_node.first + eGB_MATRIX, &m_matrix, sizeof m_matrix);
  return true;
}

void CGBufferAccessory::Commit(CShader* shader) {
  CShaderParameterTable* table = shader->m_ownTable;
  const S_CAMERA* camera = ShaderCamera(shader);
  const u32 slot = m_node.first + eGB_MATRIX;
  // The slot's bit in m_active tells whether the pass reads the matrix; if not, the inversion is
  // skipped.
  if (!table || !camera || !(table->m_active >> slot & 1)) return;
  S_FLOAT_MATRIX44 inverse, transposed;
  MatrixInverse(&inverse, nullptr, &camera->view);
  Mat44Transpose(&transposed, &inverse);
  table->SetShaderConstantMatrix(slot, &transposed.m[0][0]);
}

void CGBufferAccessoryCreator::Register() { static CGBufferAccessoryCreator creator; }

CShaderAccessory* CGBufferAccessoryCreator::Create(void* memory, const S_SHADER_ACCESSORY_DESC& desc) const {
  auto* accessory = new (memory) CGBufferAccessory();
  if (accessory->ParseOptions(desc)) return accessory;
  accessory->~CGBufferAccessory();
  return nullptr;
}

// ---- colour controller ------------------------------------------------------------------------------

const S_SHADER_PARAM_LIST* CColorControllerAccessory::ResolveConstants(const S_SHADER_PARAM_LIST* previous) {
  m_node = ChainParameters(previous, 2, kColourControlParameters);
  return &m_node;
}

bool CColorControllerAccessory::InitParameters(CShader* shader) {
  if (!shader->m_ownTable) return false;
  // Neutral values: adding 0 and multiplying by 1 change nothing. There is no Commit here, so
  // later values stay until they are set again.
  const f32 add[3] = {0, 0, 0}, multiply[3] = {1, 1, 1};
  shader->m_ownTable->SetShaderConstantFloat3(m_node.first, add);
  shader->m_ownTable->SetShaderConstantFloat3(m_node.first + 1, multiply);
  return true;
}

void CColorControllerAccessoryCreator::Register() { static CColorControllerAccessoryCreator creator; }

CShaderAccessory* CColorControllerAccessoryCreator::Create(void* memory, const S_SHADER_ACCESSORY_DESC&) const {
  return new (memory) CColorControllerAccessory();
}

// ---- forced render states ---------------------------------------------------------------------------

bool CRenderStateControlAccessory::ParseOptions(const S_SHADER_ACCESSORY_DESC& desc) {
  u32 colour = 0, depth = 0;
  // Both options are required, and only the value 1 enables writing: "Color" = 2 turns colour
  // writes off just as 0 does.
  if (!FindAccessoryOption(desc, "Color", &colour) || !FindAccessoryOption(desc, "Depth", &depth)) return false;
  m_colour = colour == 1;
  m_depth = depth == 1;
  // kLeave passes through u32 and returns as -1, so a missing option means the state is left
  // alone.
  m_blending = i32(AccessoryOptionOr(desc, "Blending", u32(kLeave)));
  m_zTest = i32(AccessoryOptionOr(desc, "ZTest", u32(kLeave)));
  return true;
}

bool CRenderStateControlAccessory::Begin(CShader* shader) {
  CDX11SynergisticGraphicsContext* c = shader->m_context;
  // Without a context Begin still succeeds, but m_applied is not set, so End and Commit do
  // nothing.
  if (!c) return true;
  for (u32 t = 0; t < kTargets; ++t) m_colourMasks[t] = u8(c->GetColorWriteMask(t));
  m_depthWrite = c->GetDepthWrite();
  // With colour writes on and blending left alone, the alpha function stays and only the reference
  // drops to 0. End and Commit test the same condition, so the three must change together.
  if (m_colour && m_blending == kLeave) {
    m_alphaFunc = c->GetAlphaFunc();
    m_alphaRef = c->GetAlphaRef();
    c->SetAlphaTestFunc(m_alphaFunc, 0);
  }
  for (u32 t = 0; t < kTargets; ++t) c->SetColorWriteMask(t, m_colour, m_colour);
  c->SetDepthWrite(m_depth);
  // Turning depth writes off also blocks stencil writes. The mask is saved only in this case, and
  // End restores it under the same test.
  if (!m_depth) {
    m_stencilWriteMask = c->GetStencilWriteMask();
    c->SetStencilWriteMask(0);
  }
  if (m_zTest != kLeave) {
    m_depthTest = c->GetDepthTest();
    // Only the low byte counts: 1 enables the test, while 0 and 256 disable it.
    c->SetDepthTest((u32(m_zTest) & 0xFF) != 0);
  }
  // Every forced blending keeps the words End puts back, so a "Blending"
  // that sets no word restores exactly what it found.
  if (m_blending != kLeave)
    for (u32 t = 0; t < kTargets; ++t) m_blendWords[t] = c->GetBlendWord(t);
  // The range check also bounds the index into kBlendWords. 3 disables blending per target
  // instead; other values force nothing.
  if (m_blending >= 0 && m_blending <= 2) {
    c->SetBlendFunction(kBlendWords[m_blending]);
  } else if (m_blending == 3) {
    for (u32 t = 0; t < kTargets; ++t) {
      m_blendEnables[t] = c->GetBlendEnable(t);
      if (m_blendEnables[t]) c->SetBlendEnable(t, false);
    }
  }
  m_applied = 1;
  return true;
}

void CRenderStateControlAccessory::Commit(CShader* shader) {
  CDX11SynergisticGraphicsContext* c = shader->m_context;
  // Sets the function saved by Begin and reference 0 again, undoing a change made since then.
  if (c && m_applied && m_colour && m_blending == kLeave) c->SetAlphaTestFunc(m_alphaFunc, 0);
}

void CRenderStateControlAccessory::End(CShader* shader) {
  CDX11SynergisticGraphicsContext* c = shader->m_context;
  if (!c || !m_applied) return;
  // The saved mask is split into colour bits 0 to 2 and alpha bit 3: 0x0F becomes 7 and true, 0x07
  // becomes 7 and false.
  for (u32 t = 0; t < kTargets; ++t) c->SetColorWriteBits(t, m_colourMasks[t] & 7, (m_colourMasks[t] & 8) != 0);
  c->SetDepthWrite(m_depthWrite);
  if (m_blending != kLeave) {
    // When all eight saved words agree, one call restores every target; otherwise each target gets
    // its own word back.
    if (std::all_of(m_blendWords + 1, m_blendWords + kTargets, [&](u32 w) { return w == m_blendWords[0]; })) {
      c->SetBlendFunction(m_blendWords[0]);
    } else {
      for (u32 t = 0; t < kTargets; ++t) c->SetBlendFunction(t, m_blendWords[t]);
    }
    if (m_blending == 3)
      for (u32 t = 0; t < kTargets; ++t) c->SetBlendEnable(t, m_blendEnables[t] != 0);
  } else if (m_colour) {
    c->SetAlphaTestFunc(m_alphaFunc, m_alphaRef);
  }
  // Restored only when Begin saved it; otherwise m_depthTest holds an old or initial value.
  if (m_zTest != kLeave) c->SetDepthTest(m_depthTest != 0);
  if (!m_depth) c->SetStencilWriteMask(m_stencilWriteMask);
  m_applied = 0;
}

void CRenderStateControlAccessoryCreator::Register() { static CRenderStateControlAccessoryCreator creator; }

CShaderAccessory* CRenderStateControlAccessoryCreator::Create(void* memory, const S_SHADER_ACCESSORY_DESC& desc) const {
  auto* accessory = new (memory) CRenderStateControlAccessory();
  if (accessory->ParseOptions(desc)) return accessory;
  accessory->~CRenderStateControlAccessory();
  return nullptr;
}

// ---- refraction -------------------------------------------------------------------------------------

CRefractionAccessory::~CRefractionAccessory() {
  // Setting null through HoldResource gives up the reference taken in SetTextureParameter.
  for (CResource*& texture : m_textures) HoldResource<CResource>(&texture, nullptr);
}

const S_SHADER_PARAM_LIST* CRefractionAccessory::ResolveConstants(const S_SHADER_PARAM_LIST* previous) {
  m_node = ChainParameters(previous, 8, kRefractionParameters);
  return &m_node;
}

bool CRefractionAccessory::InitParameters(CShader* shader) {
  if (!shader->m_ownTable) return false;
  // Commit writes m_rows directly, because the slot uses this array as its storage.
  shader->m_ownTable->AttachStorage(m_node.first + eRR_W2T, m_rows, sizeof m_rows);
  return true;
}

void CRefractionAccessory::Commit(CShader* shader) {
  CShaderParameterTable* table = shader->m_ownTable;
  const S_CAMERA* camera = ShaderCamera(shader);
  if (!table || !camera) return;
  const u32 first = m_node.first;
  table->SetShaderConstantFloat3(first + eRR_CAMERA_POSITION, &camera->eye.x);
  S_FLOAT_VECTOR4 direction;
  Vec4Sub(&direction, &camera->target, &camera->eye);
  Vec3Normalize(&direction, &direction);
  table->SetShaderConstantFloat3(first + eRR_CAMERA_DIRECTION, &direction.x);
  // Without a first refraction view the projection is not computed and the rows keep their
  // previous contents.
  if (m_views[0]) {
    S_FLOAT_MATRIX44 t;
    BuildTextureProjectionMatrix(&t, &camera->viewProjection);
    static constexpr u32 kColumns[3] = {0, 1, 3};
    // Stores columns 0, 1 and 3 of the matrix as rows; the depth column 2 is dropped. m_rows[0] is
    // {m00, m10, m20, m30}, so its dot product with (x, y, z, 1) gives the projected x, and
    // m_rows[2] gives w for the divide.
    for (u32 r = 0; r < 3; ++r)
      m_rows[r] = {t.m[0][kColumns[r]], t.m[1][kColumns[r]], t.m[2][kColumns[r]], t.m[3][kColumns[r]]};
    // The table does not see the direct writes above, so the three vectors must be marked as
    // changed.
    table->WidenDirtyRange(first + eRR_W2T, 0, 3);
  }
  S_FLOAT_MATRIX44 w;
  // The first two rows of the inverse view are the camera's X and Y axes in world space. The
  // shortcut inverse needs a view without scaling.
  Mat44InverseOrthonormal(&w, &camera->view);
  table->SetShaderConstantFloat3(first + eRR_CAMERA_X, w.m[0]);
  table->SetShaderConstantFloat3(first + eRR_CAMERA_Y, w.m[1]);
  f32 n = camera->nearZ, f = camera->farZ;
  if (camera->flags & kCameraReversedDepth) std::swap(n, f);
  // Without a target set the depth range is the full one.
  S_VIEWPORT viewport;
  if (!shader->m_context || !shader->m_context->GetViewport(&viewport)) viewport = S_VIEWPORT{};
  const f32 r = 1.0f / (viewport.maxDepth - viewport.minDepth);
  // Coefficients for 1/z = d2z[0] + d2z[1] x depth, with the viewport's depth range undone. For
  // near 1, far 100 and range 0 to 1 they are 1 and -0.99: depth 0 gives z = 1, depth 1 gives 1/z
  // = 0.01, so z = 100. With reversed depth the swap makes them 0.01 and 0.99, and depth 1 gives z
  // = 1.
  const f32 d2z[2] = {(1.0f + (f - n) * viewport.minDepth * r / f) / n, (n - f) / (n * f) * r};
  table->SetShaderConstantVector2(first + eRR_DEPTH_TO_Z, d2z);
  const u32 ids[2] = {kRefractionId, kSecondRefractionId};
  for (u32 i = 0; i < 2; ++i) {
    const u32 slot = BoundTextureSlot(shader, ids[i]);
    // Written even when no view was set, which puts null in the slot.
    if (slot != CShader::kNoSlot) shader->m_textureSlots[slot] = m_views[i];
  }
}

bool CRefractionAccessory::SetTextureParameter(u32 id, const S_TEXTURE_BINDING* value, CResource* texture,
                                               CShader* /*shader*/) {
  if (id != kRefractionId && id != kSecondRefractionId) return false;
  // Relies on the two ids being consecutive: 34 maps to index 0 and 35 to index 1.
  const u32 i = id - kRefractionId;
  HoldResource(&m_textures[i], texture);
  m_views[i] = value;
  return true;
}

void CRefractionAccessoryCreator::Register() { static CRefractionAccessoryCreator creator; }

CShaderAccessory* CRefractionAccessoryCreator::Create(void* memory, const S_SHADER_ACCESSORY_DESC&) const {
  return new (memory) CRefractionAccessory();
}

u32 CRefractionPrePassAccessory::AlphaReference(f32 threshold) {
  const f32 scaled = threshold * 255.0f;
  // The negated comparison also catches NaN, which would pass a plain "scaled <= 0" test. Clamping
  // comes before the cast because converting an out-of-range float to u32 is undefined. 0.75 gives
  // 191.25, hence 191.
  if (!(scaled > 0.0f)) return 0;
  return scaled >= 255.0f ? 255 : u32(scaled);
}

const S_SHADER_PARAM_LIST* CRefractionPrePassAccessory::ResolveConstants(const S_SHADER_PARAM_LIST* previous) {
  m_node = ChainParameters(previous, 1, kPrePassParameters);
  return &m_node;
}

bool CRefractionPrePassAccessory::InitParameters(CShader* shader) {
  if (!shader->m_ownTable) return false;
  shader->m_ownTable->SetShaderConstantFloat(m_node.first, 0.75f);
  m_savedReference = 0;
  return true;
}

void CRefractionPrePassAccessory::Apply(CShader* shader) const {
  CDX11SynergisticGraphicsContext* c = shader->m_context;
  if (!c || !shader->m_ownTable) return;
  // Only the reference changes; the current alpha function is passed back as it is.
  c->SetAlphaTestFunc(c->GetAlphaFunc(), AlphaReference(shader->m_ownTable->Slot(m_node.first).value.floats[0]));
}

bool CRefractionPrePassAccessory::Begin(CShader* shader) {
  // The reference must be read before Apply overwrites it, or End would restore the forced value.
  if (shader->m_context) m_savedReference = shader->m_context->GetAlphaRef();
  Apply(shader);
  return true;
}

// Applying again picks up a threshold changed since Begin.
void CRefractionPrePassAccessory::Commit(CShader* shader) { Apply(shader); }

void CRefractionPrePassAccessory::End(CShader* shader) {
  CDX11SynergisticGraphicsContext* c = shader->m_context;
  // Restores the reference alone; an alpha function changed between Begin and End stays.
  if (c) c->SetAlphaTestFunc(c->GetAlphaFunc(), m_savedReference);
}

void CRefractionPrePassAccessoryCreator::Register() { static CRefractionPrePassAccessoryCreator creator; }

CShaderAccessory* CRefractionPrePassAccessoryCreator::Create(void* memory, const S_SHADER_ACCESSORY_DESC&) const {
  return new (memory) CRefractionPrePassAccessory();
}

}  // namespace orgl
