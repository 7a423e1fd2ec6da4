/*
 * Supplies shaders with the constants for subsurface transmission and rim lighting through three
 * accessories built on one pattern. A creator makes the accessory in memory given by the caller,
 * or returns null to refuse it. ResolveConstants must come first: it chains the accessory's
 * parameters behind the previous list and fills m_node, whose first index offsets the later table
 * accesses. InitParameters then writes starting values into the shader's own table, and Commit,
 * where overridden, refreshes them. Indexed rim lighting keeps only an index per shader; its
 * colours live in one shared object whose block every such accessory hands out.
 */
#include "engine/shader/lighting_accessories.h"

#include <cstring>
#include <new>

#include "engine/core/system.h"

namespace orgl {

namespace {

// The shift binds tighter than the or, so this joins the vertex stage's bit to the pixel mask.
constexpr u8 kVertexPixel = 1u << eSPS_VERTEX | kShaderPixelOnly;

// Offsets from m_node.first. Their order must match kTransmitParameters row for row, or values
// land in the wrong constant.
enum : u32 {
  eSSS_MATRICES,
  eSSS_SCALE,
  eSSS_LIGHT_DIRECTION,
  eSSS_LIGHT_DIFFUSE,
  eSSS_DEPTH_TO_VIEW_Z,
  eSSS_DEPTH_TO_LIGHT_Z,
  eSSS_CASCADE_DEPTH,
  eSSS_CASCADE_OFFSETS,
  eSSS_SCREEN_SCALE,
  eSSS_THRESHOLD,
};
// The last field is the array length, 0 for constants written as one value. mTrsW2S and vCOffset
// hold one element per cascade, vDepth2LZ two, hence 8 for four cascades. The creator reports
// kParameters as its constant count, so a new row must raise it too.
const S_SHADER_PARAM_DESC kTransmitParameters[CSSSTransmitAccessory::kParameters] = {
    {"mTrsW2S", kVertexPixel, eSPT_MATRIX, 4},  {"sssScl", kVertexPixel, eSPT_FLOAT, 0},
    {"vcLightDir", kShaderPixelOnly, eSPT_FLOAT4, 0},     {"clLightDiffuse", kShaderPixelOnly, eSPT_FLOAT4, 0},
    {"vDepth2VZ", kShaderPixelOnly, eSPT_FLOAT4, 0},      {"vDepth2LZ", kShaderPixelOnly, eSPT_FLOAT4, 8},
    {"vCDepth", kShaderPixelOnly, eSPT_FLOAT4, 0},        {"vCOffset", kShaderPixelOnly, eSPT_FLOAT4, 4},
    {"sssScnScl", kShaderPixelOnly, eSPT_FLOAT4, 0},      {"threshold", kShaderPixelOnly, eSPT_FLOAT, 0},
};

enum : u32 { eRIM_COLOUR, eRIM_SHARPNESS, eRIM_SCALE };
// rmSharp and rmScale name no stage: they are inputs from which Commit derives cRim.
const S_SHADER_PARAM_DESC kRimParameters[] = {
    {"cRim", kVertexPixel, eSPT_FLOAT4, 0},
    {"rmSharp", 0, eSPT_FLOAT, 0},
    {"rmScale", 0, eSPT_FLOAT, 0},
};

const S_SHADER_PARAM_DESC kIndexedRimParameters[] = {{"rmIndex", kVertexPixel, eSPT_INT, 0}};

// Rows follow the eRIM_ slot order, and lengths must equal those of the arrays attached in
// Initialize: 64 is kRims, 128 is kWideTables. nRimExt is declared as float4 but backed by four
// u32 per entry, which has the same 16-byte size.
const S_SHADER_PARAM_DESC kRimBlockParameters[] = {
    {"cRimTbl", kVertexPixel, eSPT_FLOAT4, 64},     {"nRimExt", kVertexPixel, eSPT_FLOAT4, 64},
    {"vTkEmiTbl", kShaderPixelOnly, eSPT_FLOAT4, 128},        {"vRflScrTbl", kVertexPixel, eSPT_FLOAT4, 128},
    {"vTrsScrTbl", kVertexPixel, eSPT_FLOAT4, 64},
};
// The list stands alone with nothing chained before it, so eRIM_ values are used directly as slot
// numbers, without a first index.
const S_SHADER_PARAM_LIST kRimBlockList = {nullptr, 0, CIndexedRimLightingParameter::eRIM_SLOTS,
                                           kRimBlockParameters};

// Owns one reference, taken and dropped by SetParameter. While it is null no indexed-rim accessory
// can be created.
CIndexedRimLightingParameter* g_indexedRimParameter = nullptr;

}  // namespace

// After the divide by w, x from -1..1 lands in 0..1 and y is flipped, so y = 1 becomes 0. Row (1,
// 2, 3, 4) gives (2.5, 1, 3, 4). Each output row depends only on the same input row, so out and m
// may be the same matrix.
S_FLOAT_MATRIX44* BuildTextureProjectionMatrix(S_FLOAT_MATRIX44* out, const S_FLOAT_MATRIX44* m) {
  for (u32 r = 0; r < 4; ++r) {
    const f32 x = m->m[r][0], y = m->m[r][1], z = m->m[r][2], w = m->m[r][3];
    out->m[r][0] = 0.5f * x + 0.5f * w;
    out->m[r][1] = -0.5f * y + 0.5f * w;
    out->m[r][2] = z;
    out->m[r][3] = w;
  }
  return out;
}

// ---- subsurface transmission ------------------------------------------------------------------------

u32 CSSSTransmitAccessory::MatrixCount(u32 t) {
  switch (t) {
    case 0:
    case 1: return 1;
    case 6:
    case 9:
    case 13:
    case 16: return 2;
    case 7:
    case 10:
    case 14:
    case 17: return 3;
    case 8:
    case 11:
    case 15:
    case 18: return 4;
    // Zero is a valid result: the accessory is still created, but its matrix and offset arrays
    // then have no entries to send.
    default: return 0;
  }
}

u32 CSSSTransmitAccessory::CopyCount(u32 t) {
  switch (t) {
    case 13:
    case 16: return 2;
    case 14:
    case 17: return 3;
    case 15:
    case 18: return 4;
    // One view is the floor, even for types with several matrices: type 9 uses two matrices but a
    // single depth view.
    default: return 1;
  }
}

bool CSSSTransmitAccessory::ParseOptions(const S_SHADER_ACCESSORY_DESC& desc) {
  u32 separate = 0, transmit = 0, inMRT = 0, type = 0;
  // All four options are read before a member changes, so a refused description leaves the
  // accessory as constructed. The counts derived below size the storage in InitParameters, so
  // parsing has to come before it.
  if (!FindAccessoryOption(desc, "SeparateSpec", &separate) || !FindAccessoryOption(desc, "Transmit", &transmit) ||
      !FindAccessoryOption(desc, "DepthInMRT", &inMRT) || !FindAccessoryOption(desc, "DepthMapType", &type))
    return false;
  m_separateSpec = separate != 0;
  m_transmit = transmit != 0;
  m_depthInMRT = inMRT != 0;
  m_depthMapType = type;
  m_matrixCount = MatrixCount(type);
  m_copyCount = CopyCount(type);
  return true;
}

CSSSTransmitAccessory::~CSSSTransmitAccessory() {
  // Swapping in null drops the reference held on each texture. The views are plain pointers and
  // need no release.
  for (CResource*& texture : m_textures) HoldResource<CResource>(&texture, nullptr);
}

const S_SHADER_PARAM_LIST* CSSSTransmitAccessory::ResolveConstants(const S_SHADER_PARAM_LIST* previous) {
  // The returned pointer addresses a member, so the chained list is valid only as long as this
  // accessory lives.
  m_node = ChainParameters(previous, kParameters, kTransmitParameters);
  return &m_node;
}

bool CSSSTransmitAccessory::InitParameters(CShader* shader) {
  CShaderParameterTable* table = shader->m_ownTable;
  if (!table) return false;
  const u32 first = m_node.first;
  for (S_FLOAT_MATRIX44& m : m_matrices) m = kIdentityMatrix;
  // The table refers to this array rather than to a separate buffer, sized to the matrices in use:
  // type 9 attaches 2 x 64 = 128 bytes.
  table->AttachStorage(first + eSSS_MATRICES, m_matrices, m_matrixCount * sizeof(S_FLOAT_MATRIX44));
  // These defaults make ScatterScale (1 - 0.83) x 8.25 / 0.012, about 116.875.
  m_scaleOffset = 0.83f;
  m_scaleDivisor = 0.012f;
  table->SetShaderConstantFloat(first + eSSS_SCALE, ScatterScale());
  m_lightDirection = m_lightDiffuse = {};
  m_depthToViewZ = {0, 0, 0, -1};
  table->SetShaderConstantVector(first + eSSS_LIGHT_DIRECTION, &m_lightDirection.x);
  table->SetShaderConstantVector(first + eSSS_LIGHT_DIFFUSE, &m_lightDiffuse.x);
  table->SetShaderConstantVector(first + eSSS_DEPTH_TO_VIEW_Z, &m_depthToViewZ.x);
  for (S_FLOAT_VECTOR4& row : m_depthToLightZ) row = {};
  // Attached at full size, 8 rows or 128 bytes, whatever the type; Commit limits what is sent to
  // two rows per matrix.
  table->AttachStorage(first + eSSS_DEPTH_TO_LIGHT_Z, m_depthToLightZ, sizeof m_depthToLightZ);
  m_cascadeDepth = {};
  table->SetShaderConstantVector(first + eSSS_CASCADE_DEPTH, &m_cascadeDepth.x);
  for (S_FLOAT_VECTOR4& offset : m_cascadeOffsets) offset = {1, 1, 0, 0};
  table->AttachStorage(first + eSSS_CASCADE_OFFSETS, m_cascadeOffsets, m_matrixCount * sizeof(S_FLOAT_VECTOR4));
  m_screenScale = 1.0f;
  // The same values Commit computes for a screen scale of 1.
  const f32 screen[4] = {1, 1, 0.005f, 0};
  table->SetShaderConstantVector(first + eSSS_SCREEN_SCALE, screen);
  m_threshold = 0.0f;
  table->SetShaderConstantFloat(first + eSSS_THRESHOLD, m_threshold);
  return true;
}

void CSSSTransmitAccessory::Commit(CShader* shader) {
  CShaderParameterTable* table = shader->m_ownTable;
  if (!table) return;
  const u32 first = m_node.first, m = m_matrixCount;
  // The setters write straight into the attached arrays without telling the table, so these array
  // calls are what report the entries in use as changed. A count of zero reports none.
  table->SetMatrixArray(first + eSSS_MATRICES, 0, m, &m_matrices[0].m[0][0]);
  table->SetShaderConstantFloat(first + eSSS_SCALE, ScatterScale());
  table->SetShaderConstantVector(first + eSSS_LIGHT_DIRECTION, &m_lightDirection.x);
  table->SetShaderConstantVector(first + eSSS_LIGHT_DIFFUSE, &m_lightDiffuse.x);
  table->SetShaderConstantVector(first + eSSS_DEPTH_TO_VIEW_Z, &m_depthToViewZ.x);
  table->SetVectorArray(first + eSSS_DEPTH_TO_LIGHT_Z, 0, 2 * m, &m_depthToLightZ[0].x);
  table->SetShaderConstantVector(first + eSSS_CASCADE_DEPTH, &m_cascadeDepth.x);
  table->SetVectorArray(first + eSSS_CASCADE_OFFSETS, 0, m, &m_cascadeOffsets[0].x);
  const f32 s = m_screenScale;
  // Scale, its reciprocal and a scaled 0.005: a scale of 2 gives (2, 0.5, 0.01, 0). The reciprocal
  // presumes a scale other than zero.
  const f32 screen[4] = {s, 1.0f / s, s * 0.005f, 0};
  table->SetShaderConstantVector(first + eSSS_SCREEN_SCALE, screen);
  table->SetShaderConstantFloat(first + eSSS_THRESHOLD, m_threshold);
  // The cascades' depth views sit side by side from the depth map's slot.
  const u32 slot = BoundTextureSlot(shader, kDepthMapId);
  // A shader that does not bind the depth map still gets its constants, which are written above.
  if (slot == CShader::kNoSlot) return;
  // The slot bound stops the run at the end of the array: four copies from slot 13 fill 13, 14 and
  // 15 and drop the fourth. A cascade whose view was not set puts null in its slot.
  for (u32 i = 0; i < m_copyCount && slot + i < CShader::kTextureSlots; ++i) shader->m_textureSlots[slot + i] = m_views[i];
}

bool CSSSTransmitAccessory::SetTextureParameter(u32 id, const S_TEXTURE_BINDING* value, CResource* texture,
                                                CShader* /*shader*/) {
  // False leaves the id unclaimed. The depth map id always feeds cascade 0; further cascades are
  // reached only through SetDepthTexture.
  if (id != kDepthMapId) return false;
  SetDepthTexture(0, value, texture);
  return true;
}

void CSSSTransmitAccessory::SetDepthTexture(u32 index, const S_TEXTURE_BINDING* view, CResource* texture) {
  if (index >= kCascades) return;
  // The texture is held by reference but the view only by address, so the caller must keep the
  // view alive while it may still be committed or bound.
  HoldResource(&m_textures[index], texture);
  m_views[index] = view;
}

void CSSSTransmitAccessory::SetTransmitMatrix(u32 index, const S_FLOAT_MATRIX44* viewProjection) {
  // Stored already converted to texture space, so Commit sends it as it is and the caller's matrix
  // is not needed afterwards.
  if (index < kCascades) BuildTextureProjectionMatrix(&m_matrices[index], viewProjection);
}

void CSSSTransmitAccessory::SetDepthToLightZ(u32 index, const S_FLOAT_VECTOR4* first, const S_FLOAT_VECTOR4* second) {
  if (index >= kCascades) return;
  // Two consecutive rows per cascade: cascade 1 fills rows 2 and 3.
  m_depthToLightZ[2 * index] = *first;
  m_depthToLightZ[2 * index + 1] = *second;
}

void CSSSTransmitAccessory::SetCascadeOffset(u32 index, const S_FLOAT_VECTOR4* offset) {
  if (index < kCascades) m_cascadeOffsets[index] = *offset;
}

void CSSSTransmitAccessory::SetLight(const S_FLOAT_VECTOR4* direction, const S_FLOAT_VECTOR4* diffuse) {
  m_lightDirection = *direction;
  m_lightDiffuse = *diffuse;
}

// The function-local static is constructed on the first call only, so repeated registration adds
// no second creator.
void CSSSTransmitAccessoryCreator::Register() { static CSSSTransmitAccessoryCreator creator; }

CShaderAccessory* CSSSTransmitAccessoryCreator::Create(void* memory, const S_SHADER_ACCESSORY_DESC& desc) const {
  auto* accessory = new (memory) CSSSTransmitAccessory();
  if (accessory->ParseOptions(desc)) return accessory;
  // Only the destructor runs here, since the object was placed in the caller's memory and that
  // memory is not this function's to free.
  accessory->~CSSSTransmitAccessory();
  return nullptr;
}

// ---- rim lighting -----------------------------------------------------------------------------------

const S_SHADER_PARAM_LIST* CRimLightingAccessory::ResolveConstants(const S_SHADER_PARAM_LIST* previous) {
  m_node = ChainParameters(previous, 3, kRimParameters);
  return &m_node;
}

bool CRimLightingAccessory::InitParameters(CShader* shader) {
  if (!shader->m_ownTable) return false;
  // Setting both marks them dirty, which makes the first Commit derive cRim as (2, 2, 2, 2).
  shader->m_ownTable->SetShaderConstantFloat(m_node.first + eRIM_SHARPNESS, 2.0f);
  shader->m_ownTable->SetShaderConstantFloat(m_node.first + eRIM_SCALE, 2.0f);
  return true;
}

void CRimLightingAccessory::Commit(CShader* shader) {
  CShaderParameterTable* table = shader->m_ownTable;
  // With a direct colour, cRim belongs to the game and must not be overwritten here.
  if (m_directColour || !table) return;
  const u32 sharpness = m_node.first + eRIM_SHARPNESS, scale = m_node.first + eRIM_SCALE;
  // Both stay in the table only: their dirty bits say "changed since set up".
  if (!(table->m_dirty >> sharpness & 1) && !(table->m_dirty >> scale & 1)) return;
  const f32 k = table->Slot(scale).value.floats[0];
  // Scale fills the three colour channels and sharpness goes in w: scale 3 with sharpness 2 gives
  // (3, 3, 3, 2).
  const f32 colour[4] = {k, k, k, table->Slot(sharpness).value.floats[0]};
  table->SetShaderConstantVector(m_node.first + eRIM_COLOUR, colour);
}

void CRimLightingAccessoryCreator::Register() { static CRimLightingAccessoryCreator creator; }

CShaderAccessory* CRimLightingAccessoryCreator::Create(void* memory, const S_SHADER_ACCESSORY_DESC& desc) const {
  u32 target = 0;
  if (!FindAccessoryOption(desc, "Target", &target)) return nullptr;
  // Only target 2 means a direct colour; other values derive it.
  return new (memory) CRimLightingAccessory(target == 2);
}

// ---- indexed rim lighting ---------------------------------------------------------------------------

CIndexedRimLightingParameter* CIndexedRimLightingParameter::Create(IMemoryAllocator* allocator) {
  auto* parameter = CreateSharedObject<CIndexedRimLightingParameter>(allocator, [](void* m, IMemoryAllocator* a) {
    auto* p = new (m) CIndexedRimLightingParameter();
    // Destroy frees the object through this allocator, so it must be stored before anything can
    // release the object.
    p->m_allocator = a;
    return p;
  });
  // A failed allocation leaves through the same return as success, as null. Only an object whose
  // Initialize failed has to be released.
  if (!parameter || parameter->Initialize()) return parameter;
  ReleaseOwnedResource(parameter);
  return nullptr;
}

bool CIndexedRimLightingParameter::Initialize() {
  for (S_FLOAT_VECTOR4& c : m_colours) c = {2, 2, 2, 2};
  for (u32* e : m_extensions) {
    e[0] = e[1] = e[3] = 0;
    // Component 2 starts with all bits set, unlike the others, so setting it to 0xFFFFFFFF at
    // first counts as no change.
    e[2] = 0xFFFFFFFFu;
  }
  for (S_FLOAT_VECTOR4& e : m_emissive) e = {};
  for (S_FLOAT_VECTOR4& r : m_reflection) r = {1, 1, 1, 1};
  for (S_FLOAT_VECTOR4& t : m_transmission) t = {1, 1, 1, 1};
  m_block = CShaderParameterTable::Create(m_allocator, &kRimBlockList, 0);
  if (!m_block) return false;
  // The block reads these member arrays in place, so a setter only has to write the array and mark
  // the entry.
  m_block->AttachStorage(eRIM_COLOURS, m_colours, sizeof m_colours);
  m_block->AttachStorage(eRIM_EXTENSIONS, m_extensions, sizeof m_extensions);
  m_block->AttachStorage(eRIM_EMISSIVE, m_emissive, sizeof m_emissive);
  m_block->AttachStorage(eRIM_REFLECTION, m_reflection, sizeof m_reflection);
  m_block->AttachStorage(eRIM_TRANSMISSION, m_transmission, sizeof m_transmission);
  return true;
}

CIndexedRimLightingParameter::~CIndexedRimLightingParameter() {
  // Null when Initialize could not create the block.
  if (!m_block) return;
  // Shaders may still hold the block: it must not read this object's tables.
  for (u32 slot = 0; slot < eRIM_SLOTS; ++slot) m_block->AttachStorage(slot, nullptr, 0);
  m_block->Release();
}

void CIndexedRimLightingParameter::Destroy() {
  // Copied out first, because the member is gone once the destructor has run.
  IMemoryAllocator* allocator = m_allocator;
  this->~CIndexedRimLightingParameter();
  allocator->Free(this);
}

void CIndexedRimLightingParameter::MarkEntry(u32 slot, u32 index) {
  // The dirty range is one contiguous span, so it grows to cover both ends: with entry 7 pending,
  // marking entry 3 yields entries 3 to 7.
  if (m_block->Slot(slot).valueState == eSVS_STORAGE) m_block->WidenDirtyRange(slot, index, 1);
}

void CIndexedRimLightingParameter::SetRimColor(u32 index, const S_FLOAT_VECTOR4* colour) {
  if (index >= kRims) return;
  S_FLOAT_VECTOR4& c = m_colours[index];
  // Skipping equal values avoids needless uploads. The comparison is on floats, so -0 counts as
  // equal to 0 and is not stored.
  if (c.x == colour->x && c.y == colour->y && c.z == colour->z && c.w == colour->w) return;
  c = *colour;
  MarkEntry(eRIM_COLOURS, index);
}

void CIndexedRimLightingParameter::SetRimExt(u32 index, u32 component, u32 value) {
  // The index test comes first and guards the array read after it. The component is not tested:
  // the public wrappers pass only 0, 1 or 2.
  if (index >= kRims || m_extensions[index][component] == value) return;
  m_extensions[index][component] = value;
  MarkEntry(eRIM_EXTENSIONS, index);
}

CIndexedRimLightingAccessory::CIndexedRimLightingAccessory(CIndexedRimLightingParameter* parameter)
    : m_parameter(parameter) {
  // This reference keeps the table alive for the accessory even after SetParameter installs
  // another object.
  AddResourceRef(parameter);
}

CIndexedRimLightingAccessory::~CIndexedRimLightingAccessory() { ReleaseResourceRef(m_parameter); }

const S_SHADER_PARAM_LIST* CIndexedRimLightingAccessory::ResolveConstants(const S_SHADER_PARAM_LIST* previous) {
  m_node = ChainParameters(previous, 1, kIndexedRimParameters);
  return &m_node;
}

CShaderParameterTable* CIndexedRimLightingAccessory::Collect(IMemoryAllocator* /*allocator*/) {
  // Hands out the shared block instead of building one, which is why the allocator goes unused.
  return m_parameter->GetBlock();
}

bool CIndexedRimLightingAccessory::InitParameters(CShader* shader) {
  if (!shader->m_ownTable) return false;
  // The index sits in the shader's own table, so shaders sharing the colours can still pick
  // different entries.
  shader->m_ownTable->SetShaderConstantWord(m_node.first, 0);
  return true;
}

void CIndexedRimLightingAccessory::SetParameter(CIndexedRimLightingParameter* parameter) {
  // Replaces the held reference; accessories already made keep their own object.
  HoldResource(&g_indexedRimParameter, parameter);
}

// No reference is added for the caller.
CIndexedRimLightingParameter* CIndexedRimLightingAccessory::GetParameter() { return g_indexedRimParameter; }

void CIndexedRimLightingAccessoryCreator::Register() { static CIndexedRimLightingAccessoryCreator creator; }

CShaderAccessory* CIndexedRimLightingAccessoryCreator::Create(void* memory, const S_SHADER_ACCESSORY_DESC&) const {
  CIndexedRimLightingParameter* parameter = CIndexedRimLightingAccessory::GetParameter();
  // Null here refuses the accessory, so a parameter object must be set before indexed-rim shaders
  // are made.
  return parameter ? new (memory) CIndexedRimLightingAccessory(parameter) : nullptr;
}

}  // namespace orgl
