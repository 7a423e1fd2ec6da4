/*
 * Creates the surface accessories of a shader entry and feeds their constants and textures. A
 * creator reads the entry's options and builds the accessory in memory supplied by the caller, or
 * answers null when a required option is missing. Accessories with constants link their
 * descriptions into a chain in ResolveConstants, and m_node then holds the first slot of their
 * run. InitParameters and Commit address the shader's own table relative to that slot, so the
 * chain has to be resolved before either is called. Commit derives constants from other slots or
 * replaces entries of the shader's texture slots.
 */
#include "engine/shader/surface_accessories.h"

#include <cmath>
#include <new>

#include "engine/core/maths.h"
#include "engine/gfx/tex_context.h"
#include "engine/shader/shader_state_manager.h"

namespace orgl {

namespace {

// The shift binds tighter than the or: this is the vertex-stage bit joined with the pixel mask.
constexpr u8 kSurfaceVertexPixel = 1u << eSPS_VERTEX | kShaderPixelOnly;

// These enumerators are offsets from m_node.first, so they must keep the order of the description
// array below. The same holds for the other enum and array pairs here.
enum : u32 { eNMB_WEIGHTS, eNMB_RATIO };
// The last field is the array length: 16 weight vectors here, and 0 for a single value.
const S_SHADER_PARAM_DESC kBlendNormalParameters[] = {
    {"fBW", kSurfaceVertexPixel, eSPT_FLOAT4, CNormalMapBlendAccessory::kWeights},
    {"fBlendRatio", kSurfaceVertexPixel, eSPT_FLOAT, 0},
};

enum : u32 { ePLX_SCALE, ePLX_SAMPLES };
const S_SHADER_PARAM_DESC kParallaxParameters[] = {
    {"vPlx", kShaderPixelOnly, eSPT_FLOAT2, 0},
    {"nPlxExtraSampleNum", kShaderPixelOnly, eSPT_INT, 0},
};

const S_SHADER_PARAM_DESC kDetailParameters[] = {{"detailUVScale", kShaderPixelOnly, eSPT_FLOAT, 0}};

enum : u32 { ePTN_MATRIX, ePTN_SCALE, ePTN_SUB, ePTN_FIRST };
const S_SHADER_PARAM_DESC kPatternParameters[] = {
    {"mW2Pt", kSurfaceVertexPixel, eSPT_MATRIX, 0},
    {"fPtn", kShaderPixelOnly, eSPT_FLOAT, 0},
    {"fPtnPlSub", kShaderPixelOnly, eSPT_FLOAT4, 2},
    {"fPtn1", kShaderPixelOnly, eSPT_FLOAT2, 0},
};

enum : u32 { eEMI_SCALE, eEMI_FREQUENCY, eEMI_RANGE, eEMI_START, eEMI_GLOBAL_SCALE };
// Only emScl has a shader stage in its mask. The other four have mask 0 and serve as inputs from
// which Commit computes emScl.
const S_SHADER_PARAM_DESC kEmissiveParameters[] = {
    {"emScl", kShaderPixelOnly, eSPT_FLOAT, 0}, {"emFrq", 0, eSPT_FLOAT, 0},     {"emRange", 0, eSPT_FLOAT2, 0},
    {"emStart", 0, eSPT_FLOAT, 0},              {"emGScl", 0, eSPT_FLOAT, 0},
};

// The index is the flag's bit number: kScaler is bit 0, kDiffuseOcclusion bit 1 and kAlbedoScale
// bit 2. Reordering the rows would attach flags to the wrong parameter.
const S_SHADER_PARAM_DESC kSurfaceOcclusionParameters[] = {
    {"fOccScaler", kShaderPixelOnly, eSPT_FLOAT, 0},
    {"fDiffuseOcclusion", kShaderPixelOnly, eSPT_FLOAT2, 0},
    {"fOccAlbScl", kShaderPixelOnly, eSPT_FLOAT, 0},
};
// Start values under the same bit index. The second number of a row is read only for bit 1, the
// one two-component parameter.
constexpr f32 kOcclusionDefaults[3][2] = {{1.0f, 0.0f}, {0.0f, 0.0f}, {0.0f, 0.0f}};

}  // namespace

// Points at the table's own values without copying them: time at 0, cycle count at 1, period at 2
// and last step at 3. A later timer update shows through the pointer.
const f32* SceneTimer(const CShader* shader) {
  const CShaderParameterTable* scene = shader->m_stateManager ? shader->m_stateManager->GetTable(eST_SCENE) : nullptr;
  return scene ? scene->Slot(eSS_TIMER).value.floats : nullptr;
}

// ---- fur markers ------------------------------------------------------------------------------------

void CFurDirectionMapAccessoryCreator::Register() { static CFurDirectionMapAccessoryCreator creator; }

CShaderAccessory* CFurDirectionMapAccessoryCreator::Create(void* memory, const S_SHADER_ACCESSORY_DESC& desc) const {
  u32 type = 0, drawBase = 0;
  if (!FindAccessoryOption(desc, "Type", &type) || !FindAccessoryOption(desc, "DrawBase", &drawBase)) return nullptr;
  // DrawBase is compared as a signed number, so 0xFFFFFFFF counts as -1 and leaves the flag off,
  // as 0 does. For Type only the value 2 matters.
  return new (memory) CFurDirectionMapAccessory(type == 2, i32(drawBase) > 0);
}

// The creator is a function-local static: the first call constructs it, later calls do nothing,
// and it lives until the program ends.
void CFurEnableBlendColorAccessoryCreator::Register() { static CFurEnableBlendColorAccessoryCreator creator; }

CShaderAccessory* CFurEnableBlendColorAccessoryCreator::Create(void* memory, const S_SHADER_ACCESSORY_DESC&) const {
  return new (memory) CFurEnableBlendColorAccessory();
}

// ---- normal maps ------------------------------------------------------------------------------------

bool CNormalMapAccessory::ParseOptions(const S_SHADER_ACCESSORY_DESC& desc) {
  // FindAccessoryOption writes a u32 but m_specularMap is a u8, so the value goes through a local.
  // Comparing it with 0 keeps a value such as 256 set, where a plain cut to the low byte would
  // lose it.
  u32 specular = 0;
  // The search stops at the first missing option, so a failed parse can leave some members filled.
  // Both creators destroy the accessory in that case.
  if (!FindAccessoryOption(desc, "Mirror", &m_mirror) || !FindAccessoryOption(desc, "TexCoord", &m_texCoord) ||
      !FindAccessoryOption(desc, "Compress", &m_compress) || !FindAccessoryOption(desc, "SpecularMap", &specular))
    return false;
  m_specularMap = specular != 0;
  return true;
}

const S_SHADER_PARAM_LIST* CNormalMapBlendAccessory::ResolveConstants(const S_SHADER_PARAM_LIST* previous) {
  // The node is a member because its address is returned as the new end of the chain, and the next
  // accessory links to it. It has to stay in place as long as the chain is in use.
  m_node = ChainParameters(previous, 2, kBlendNormalParameters);
  return &m_node;
}

bool CNormalMapBlendAccessory::InitParameters(CShader* shader) {
  CShaderParameterTable* table = shader->m_ownTable;
  if (!table) return false;
  for (S_FLOAT_VECTOR4& w : m_weights) w = {};
  const u32 slot = m_node.first + eNMB_WEIGHTS;
  // The slot uses the accessory's own array as its storage, so the array must live as long as the
  // table refers to it. The range is then widened to all 16 vectors, so that the zeroed weights
  // count as changed.
  table->AttachStorage(slot, m_weights, sizeof m_weights);
  table->WidenDirtyRange(slot, 0, kWeights);
  return true;
}

// Overrides two texture slots with the first two entries of id 3 among the extra textures, which
// are the list entries from stageCount on. It leaves the slots alone when an extra entry with id
// 21 supplies the second normal map itself.
void CNormalMapBlendAccessory::Commit(CShader* shader) {
  const S_TEXTURE_STAGE_LIST& list = shader->m_stageList;
  // Cuts the count to the array's size, so the loops below can't read past the entries.
  const u32 end = list.entryCount < S_TEXTURE_STAGE_LIST::kMaxEntries ? list.entryCount : S_TEXTURE_STAGE_LIST::kMaxEntries;
  for (u32 i = list.stageCount; i < end; ++i)
    if (list.entries[i].codeA == kSecondNormalMapId) return;
  const u32 slot = BoundTextureSlot(shader, kNormalMapId);
  // The first map goes one slot below id 3's: slot 0 has none below it.
  if (slot == CShader::kNoSlot || slot == 0) return;
  u32 found = 0;
  for (u32 i = list.stageCount; i < end && found < 2; ++i) {
    const S_TEXTURE_STAGE_ENTRY& e = list.entries[i];
    if (e.codeA != kNormalMapId) continue;
    // If id 3 is bound at slot 4, the first map found goes to slot 3 and the second to slot 4.
    // With just one such entry slot 4 keeps what it had. Without a texture set the slots become
    // null.
    shader->m_textureSlots[slot - 1 + found] = shader->m_textureSet ? shader->m_textureSet->GetSlot(e.texture) : nullptr;
    ++found;
  }
}

void CNormalMapAccessoryCreator::Register() { static CNormalMapAccessoryCreator creator; }

CShaderAccessory* CNormalMapAccessoryCreator::Create(void* memory, const S_SHADER_ACCESSORY_DESC& desc) const {
  auto* accessory = new (memory) CNormalMapAccessory();
  if (accessory->ParseOptions(desc)) return accessory;
  // The accessory was built by placement new in the caller's memory, so it is destroyed by hand
  // and the memory itself is not freed here. The null result leaves the caller no object to
  // destroy.
  accessory->~CNormalMapAccessory();
  return nullptr;
}

void CNormalMapBlendAccessoryCreator::Register() { static CNormalMapBlendAccessoryCreator creator; }

CShaderAccessory* CNormalMapBlendAccessoryCreator::Create(void* memory, const S_SHADER_ACCESSORY_DESC& desc) const {
  auto* accessory = new (memory) CNormalMapBlendAccessory();
  if (accessory->ParseOptions(desc)) return accessory;
  accessory->~CNormalMapBlendAccessory();
  return nullptr;
}

// ---- parallax and detail maps -----------------------------------------------------------------------

const S_SHADER_PARAM_LIST* CParallaxMapAccessory::ResolveConstants(const S_SHADER_PARAM_LIST* previous) {
  m_node = ChainParameters(previous, 2, kParallaxParameters);
  return &m_node;
}

bool CParallaxMapAccessory::InitParameters(CShader* shader) {
  CShaderParameterTable* table = shader->m_ownTable;
  if (!table) return false;
  const f32 scale[2] = {0.02f, 0.04f};
  table->SetShaderConstantVector2(m_node.first + ePLX_SCALE, scale);
  // The sample count is declared as an integer, so it is written as a raw word and not through a
  // float setter.
  table->SetShaderConstantWord(m_node.first + ePLX_SAMPLES, 0);
  return true;
}

void CParallaxMapAccessoryCreator::Register() { static CParallaxMapAccessoryCreator creator; }

CShaderAccessory* CParallaxMapAccessoryCreator::Create(void* memory, const S_SHADER_ACCESSORY_DESC& desc) const {
  u32 mirror = 0, texCoord = 0;
  if (!FindAccessoryOption(desc, "Mirror", &mirror) || !FindAccessoryOption(desc, "TexCoord", &texCoord))
    return nullptr;
  return new (memory) CParallaxMapAccessory(mirror, texCoord);
}

bool CDetailMapAccessory::ParseOptions(const S_SHADER_ACCESSORY_DESC& desc) {
  u32 mirror = 0, texCoord = 0, compress = 0;
  if (!FindAccessoryOption(desc, "Mirror", &mirror) || !FindAccessoryOption(desc, "TexCoord", &texCoord) ||
      !FindAccessoryOption(desc, "Compress", &compress))
    return false;
  // Reached only when all three options were found, so a failed parse leaves m_flags at 0. Mirror
  // 1, TexCoord 1 and Compress 1 give 1 | 4 | 8 = 13.
  m_flags = mirror | texCoord * 4 | compress * 8;
  return true;
}

const S_SHADER_PARAM_LIST* CDetailMapAccessory::ResolveConstants(const S_SHADER_PARAM_LIST* previous) {
  m_node = ChainParameters(previous, 1, kDetailParameters);
  return &m_node;
}

bool CDetailMapAccessory::InitParameters(CShader* shader) {
  if (!shader->m_ownTable) return false;
  shader->m_ownTable->SetShaderConstantFloat(m_node.first, 1.0f);
  return true;
}

void CDetailMapAccessoryCreator::Register() { static CDetailMapAccessoryCreator creator; }

CShaderAccessory* CDetailMapAccessoryCreator::Create(void* memory, const S_SHADER_ACCESSORY_DESC& desc) const {
  auto* accessory = new (memory) CDetailMapAccessory();
  if (accessory->ParseOptions(desc)) return accessory;
  accessory->~CDetailMapAccessory();
  return nullptr;
}

// ---- pattern map ------------------------------------------------------------------------------------

CPatternMapAccessory::~CPatternMapAccessory() { HoldResource<CResource>(&m_texture, nullptr); }

const S_SHADER_PARAM_LIST* CPatternMapAccessory::ResolveConstants(const S_SHADER_PARAM_LIST* previous) {
  // The count has to match the description array, and it is the number that the creator's
  // GetConstantCount reports.
  m_node = ChainParameters(previous, 4, kPatternParameters);
  return &m_node;
}

bool CPatternMapAccessory::InitParameters(CShader* shader) {
  CShaderParameterTable* table = shader->m_ownTable;
  if (!table) return false;
  m_matrix = kIdentityMatrix;
  // Both the matrix and the pair of vectors below are attached as storage inside the accessory.
  // Commit relies on this when it reads m_sub directly instead of asking the table.
  table->AttachStorage(m_node.first + ePTN_MATRIX, &m_matrix, sizeof m_matrix);
  table->SetShaderConstantFloat(m_node.first + ePTN_SCALE, 1.0f);
  m_sub[0] = m_sub[1] = {};
  table->AttachStorage(m_node.first + ePTN_SUB, m_sub, sizeof m_sub);
  return true;
}

void CPatternMapAccessory::Commit(CShader* shader) {
  if (CShaderParameterTable* table = shader->m_ownTable) {
    const u32 sub = m_node.first + ePTN_SUB, first = m_node.first + ePTN_FIRST;
    // Slot n is bit n in both masks, and the shifts are done before the ands. fPtn1 is a copy of
    // the first two components of fPtnPlSub, renewed only when the shader uses fPtn1 and fPtnPlSub
    // has changed. With m_node.first at 2 the bits tested are 5 and 4.
    if ((table->m_active >> first & 1) && (table->m_dirty >> sub & 1))
      table->SetShaderConstantVector2(first, &m_sub[0].x);
  }
  const u32 slot = BoundTextureSlot(shader, kPatternMapId);
  // A null view is stored too, so clearing the pattern texture also clears whatever was in the
  // slot.
  if (slot != CShader::kNoSlot) shader->m_textureSlots[slot] = m_view;
}

bool CPatternMapAccessory::SetTextureParameter(u32 id, const S_TEXTURE_BINDING* value, CResource* texture,
                                               CShader* /*shader*/) {
  if (id != kPatternMapId) return false;
  // m_view is kept as a bare pointer, so the resource that comes with it is held alongside. The
  // hold lasts until another texture is set or the destructor replaces it with null.
  HoldResource(&m_texture, texture);
  m_view = value;
  return true;
}

S_FLOAT_MATRIX44* CPatternMapAccessory::BuildPatternMatrix(S_FLOAT_MATRIX44* out, const S_FLOAT_VECTOR4* p,
                                                           const S_FLOAT_MATRIX44* m, f32 scaleU, f32 scaleV,
                                                           f32 offsetU, f32 offsetV) {
  S_FLOAT_VECTOR4 c;
  // c is p after M, the point that the projection is centred on. Its z divides below, hence the
  // replacement for zero.
  Vec4Transform(&c, m, p);
  const f32 z = c.z != 0.0f ? c.z : 1.0f;
  const f32 s = c.z < 0.0f ? -1.0f : 1.0f;
  // A transformed point (x, y, z) becomes (z * c.x / c.z - x, z * c.y / c.z - y, z * s), so p
  // itself lands on the origin. For c = (2, 4, 8) that is 8 * 2 / 8 - 2 = 0 and 8 * 4 / 8 - 4 = 0.
  // The sign s makes the depth of p positive on either side of the plane.
  const S_FLOAT_MATRIX44 d = {{{-1, 0, 0, 0}, {0, -1, 0, 0}, {c.x / z, c.y / z, s, 0}, {0, 0, 0, 1}}};
  // The 0.5 moves the origin to the middle of the 0 to 1 texture range, so with zero offsets and w
  // = 1 the point p shows the centre of the pattern. Both scales must be non-zero because they are
  // divided by.
  const S_FLOAT_MATRIX44 scale = {
      {{1.0f / scaleU, 0, 0, 0}, {0, 1.0f / scaleV, 0, 0}, {0, 0, 1, 0}, {offsetU + 0.5f, offsetV + 0.5f, 0, 1}}};
  S_FLOAT_MATRIX44 md;
  Mat44Multiply(&md, m, &d);
  return Mat44Multiply(out, &md, &scale);
}

void CPatternMapAccessoryCreator::Register() { static CPatternMapAccessoryCreator creator; }

CShaderAccessory* CPatternMapAccessoryCreator::Create(void* memory, const S_SHADER_ACCESSORY_DESC& desc) const {
  u32 mapType = 0;
  if (!FindAccessoryOption(desc, "MapType", &mapType)) return nullptr;
  return new (memory) CPatternMapAccessory();
}

// ---- emissive map -----------------------------------------------------------------------------------

const S_SHADER_PARAM_LIST* CEmissiveMapAccessory::ResolveConstants(const S_SHADER_PARAM_LIST* previous) {
  m_node = ChainParameters(previous, 5, kEmissiveParameters);
  return &m_node;
}

bool CEmissiveMapAccessory::InitParameters(CShader* shader) {
  CShaderParameterTable* table = shader->m_ownTable;
  if (!table) return false;
  const u32 first = m_node.first;
  // Equal ends mean no pulsing: Commit then yields a steady emScl of 1 * 1 until a different range
  // or scale is set.
  const f32 range[2] = {1.0f, 1.0f};
  table->SetShaderConstantFloat(first + eEMI_SCALE, 1.0f);
  table->SetShaderConstantFloat(first + eEMI_FREQUENCY, 1.0f);
  table->SetShaderConstantVector2(first + eEMI_RANGE, range);
  table->SetShaderConstantFloat(first + eEMI_START, 0.0f);
  table->SetShaderConstantFloat(first + eEMI_GLOBAL_SCALE, 1.0f);
  return true;
}

void CEmissiveMapAccessory::Commit(CShader* shader) {
  CShaderParameterTable* table = shader->m_ownTable;
  if (!table) return;
  const u32 first = m_node.first;
  const f32 frequency = table->Slot(first + eEMI_FREQUENCY).value.floats[0];
  const f32* range = table->Slot(first + eEMI_RANGE).value.floats;
  const f32 start = table->Slot(first + eEMI_START).value.floats[0];
  const f32 globalScale = table->Slot(first + eEMI_GLOBAL_SCALE).value.floats[0];
  f32 e = range[0];
  // A steady value needs no timer, so it works without a state manager. A pulsing one returns
  // early without a timer and leaves emScl as it was.
  if (range[0] != range[1]) {
    const f32* t = SceneTimer(shader);
    if (!t) return;
    // The full running time is period * cycles + time. The finished cycles are cut to their
    // fraction, as whole turns don't alter the cosine, so the phase doesn't jump when the timer
    // wraps. With period 3600, one cycle, frequency 0.25, time 2 and start 0 the phase is 0.5 + 0
    // = 0.5.
    const f32 phase = frequency * t[0] + SignedFrac(t[2] * t[1] * frequency) + start;
    // Maps the cosine from -1..1 to a weight of 0..1: phase 0 gives about 1 and so range[1], phase
    // 0.5 gives about 0 and so range[0].
    const f32 w = (FastCos(SignedFrac(phase) * 6.2831855f) + 1.0f) * 0.5f;
    e = (1.0f - w) * range[0] + w * range[1];
  }
  table->SetShaderConstantFloat(first + eEMI_SCALE, e * globalScale);
}

void CEmissiveMapAccessoryCreator::Register() { static CEmissiveMapAccessoryCreator creator; }

CShaderAccessory* CEmissiveMapAccessoryCreator::Create(void* memory, const S_SHADER_ACCESSORY_DESC&) const {
  return new (memory) CEmissiveMapAccessory();
}

// ---- ambient occlusion ------------------------------------------------------------------------------

u16 CAmbientOcclusionAccessory::ReadFlags(const S_SHADER_ACCESSORY_DESC& desc) {
  // A missing option simply leaves its bit off, so unlike the accessories above this one is
  // created with any set of options.
  u16 flags = 0;
  u32 value = 0;
  if (FindAccessoryOption(desc, "Scaler", &value) && value != 0) flags |= kScaler;
  if (AccessoryOptionOr(desc, "DiffuseOcclusionMain", 0) == 2 || AccessoryOptionOr(desc, "DiffuseOcclusionSub", 0) == 2)
    flags |= kDiffuseOcclusion;
  if (AccessoryOptionOr(desc, "ApplyType", 0) == 1) flags |= kAlbedoScale;
  return flags;
}

u16 CAmbientOcclusionAccessory::ReadPack(const S_SHADER_ACCESSORY_DESC& desc) {
  const u32 pack = AccessoryOptionOr(desc, "Pack", 0xFFFFFFFFu);
  return pack == 0xFFFFFFFFu ? 5 : u16(pack);
}

CAmbientOcclusionAccessory::CAmbientOcclusionAccessory(u16 pack, u16 flags) : m_pack(pack), m_flags(flags) {
  // Gathers the descriptions of the set bits without gaps: flags 5 put fOccScaler at index 0 and
  // fOccAlbScl at index 1, with m_count 2.
  for (u32 bit = 0; bit < 3; ++bit)
    if (flags >> bit & 1) m_entries[m_count++] = kSurfaceOcclusionParameters[bit];
}

const S_SHADER_PARAM_LIST* CAmbientOcclusionAccessory::ResolveConstants(const S_SHADER_PARAM_LIST* previous) {
  // With nothing to declare the accessory stays out of the chain and hands the previous node on.
  // m_node is then never filled, which is why InitParameters returns before using it.
  if (m_count == 0) return previous;
  m_node = ChainParameters(previous, m_count, m_entries);
  return &m_node;
}

bool CAmbientOcclusionAccessory::InitParameters(CShader* shader) {
  if (m_count == 0) return true;
  CShaderParameterTable* table = shader->m_ownTable;
  if (!table) return false;
  u32 slot = m_node.first;
  // Visits the bits in the constructor's order and moves to the next slot only after a set bit.
  // For flags 5, bit 0 writes the first slot and bit 2 the one after it.
  for (u32 bit = 0; bit < 3; ++bit) {
    if (!(m_flags >> bit & 1)) continue;
    if (bit == 1)
      table->SetShaderConstantVector2(slot, kOcclusionDefaults[bit]);
    else
      table->SetShaderConstantFloat(slot, kOcclusionDefaults[bit][0]);
    ++slot;
  }
  return true;
}

u32 CAmbientOcclusionAccessoryCreator::GetConstantCount(const S_SHADER_ACCESSORY_DESC& desc) const {
  // Counts the same flags that Create passes to the constructor, so the number agrees with
  // m_count: flags 5 give 2.
  return u32(__builtin_popcount(CAmbientOcclusionAccessory::ReadFlags(desc)));
}

void CAmbientOcclusionAccessoryCreator::Register() { static CAmbientOcclusionAccessoryCreator creator; }

CShaderAccessory* CAmbientOcclusionAccessoryCreator::Create(void* memory, const S_SHADER_ACCESSORY_DESC& desc) const {
  return new (memory)
      CAmbientOcclusionAccessory(CAmbientOcclusionAccessory::ReadPack(desc), CAmbientOcclusionAccessory::ReadFlags(desc));
}

}  // namespace orgl
