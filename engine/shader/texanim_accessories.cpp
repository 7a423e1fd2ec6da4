/*
 * Turns the scroll and flipbook settings in a shader's own parameter table into UV offsets in the
 * scene table's "txTrs" vectors. The creators construct an accessory in memory they are handed;
 * ResolveConstants chains its parameter pairs, InitParameters clears settings, BindTextures looks
 * up which UV set a texture uses in the current pass, and Commit computes and writes the offsets.
 * The slot base stored in m_node ties these steps together, so ResolveConstants must run before
 * InitParameters and Commit. BindTextures must run before Commit whenever the pass changes, since
 * UV sets come from the pass's texture list.
 */
#include "engine/shader/texanim_accessories.h"

#include <cmath>
#include <limits>
#include <new>

#include "engine/shader/shader_state_manager.h"
#include "engine/shader/surface_accessories.h"
#include "platform/saturate.h"

namespace orgl {

namespace {

// Columns, rows or frame time of this magnitude or less switch the flipbook off, before
// ComputeOffset divides by them.
constexpr f32 kFlipbookGuard = 1.1920929e-5f;
constexpr u32 kOcclusionAlias = 11;
// Position of kind 25 in kKindOfIndex; it must move with that table.
constexpr u32 kGlossinessIndex = 10;

// Two float4 per index, kept in the table only: the owner writes them by name.
const S_SHADER_PARAM_DESC kTexAnimationParameters[2 * CTexAnimationAccessoryBase::kKinds] = {
    {"txC0", 0, eSPT_FLOAT4, 0}, {"txCrC0", 0, eSPT_FLOAT4, 0}, {"txC1", 0, eSPT_FLOAT4, 0},
    {"txCrC1", 0, eSPT_FLOAT4, 0}, {"txC2", 0, eSPT_FLOAT4, 0}, {"txCrC2", 0, eSPT_FLOAT4, 0},
    {"txC3", 0, eSPT_FLOAT4, 0}, {"txCrC3", 0, eSPT_FLOAT4, 0}, {"txNm", 0, eSPT_FLOAT4, 0},
    {"txCrNm", 0, eSPT_FLOAT4, 0}, {"txS0", 0, eSPT_FLOAT4, 0}, {"txCrS0", 0, eSPT_FLOAT4, 0},
    {"txS1", 0, eSPT_FLOAT4, 0}, {"txCrS1", 0, eSPT_FLOAT4, 0}, {"txS2", 0, eSPT_FLOAT4, 0},
    {"txCrS2", 0, eSPT_FLOAT4, 0}, {"txS3", 0, eSPT_FLOAT4, 0}, {"txCrS3", 0, eSPT_FLOAT4, 0},
    {"txEm", 0, eSPT_FLOAT4, 0}, {"txCrEm", 0, eSPT_FLOAT4, 0}, {"txGl", 0, eSPT_FLOAT4, 0},
    {"txCrGl", 0, eSPT_FLOAT4, 0}, {"txOc", 0, eSPT_FLOAT4, 0}, {"txCrOc", 0, eSPT_FLOAT4, 0},
    {"txDm", 0, eSPT_FLOAT4, 0}, {"txCrDm", 0, eSPT_FLOAT4, 0},
};

// Shares its order with kKindOfIndex, kTexAnimationParameters (index i owns entries 2i and 2i + 1)
// and the switch in Create. A change to one needs the same change in the others.
const char* const kTexAnimationNames[CTexAnimationAccessoryBase::kKinds] = {
    "TexAnimationColor0",      "TexAnimationColor1",        "TexAnimationColor2",
    "TexAnimationColor3",      "TexAnimationNormalMap",     "TexAnimationShader0",
    "TexAnimationShader1",     "TexAnimationShader2",       "TexAnimationShader3",
    "TexAnimationEmissiveMap", "TexAnimationGlossinessMap", "TexAnimationOcclusionMap",
    "TexAnimationDirtMaskMap"};

constexpr u32 IndexOfKind(u32 kind) {
  // Starts at 4 because kind 3 stands in the table twice, at 3 as a colour texture and at 4 as the
  // normal map; the search has to give 4. An unknown kind gives kKinds, which is no valid index.
  for (u32 i = 4; i < CTexAnimationAccessoryBase::kKinds; ++i)
    if (CTexAnimationAccessoryBase::kKindOfIndex[i] == kind) return i;
  return CTexAnimationAccessoryBase::kKinds;
}

// Truncation toward zero, clamped into the i32 range (NaN gives 0).
i64 TruncClamped(f32 x) { return SaturateToInt<i32>(x); }

// Calls f(code A, code B, coordinate set) for each record of the current
// pass's texture list.
template <class F>
void WalkPassTextures(const CShader* shader, F f) {
  const CShaderFile* file = shader->m_file;
  u32 count = 0, extra = 0;
  // Without a file or texture list f is never called, so callers keep whatever UV sets they had
  // beforehand.
  if (!file || !file->GetTextureList(shader->m_passTextureList, &count, &extra)) return;
  S_SHADER_TEXTURE_RECORD record;
  for (u32 i = 0; i < count; ++i)
    if (file->GetTextureRecord(shader->m_passTextureList, i, &record))
      f(i32(record.bindingA), i32(record.bindingB), i32(record.stageValue));
}

// A pair of zero settings yields no movement: the scroll terms vanish and the flipbook fails its
// guard.
void ZeroPair(CShaderParameterTable* table, u32 slot, bool both) {
  const f32 zero[4] = {};
  table->SetShaderConstantVector(slot, zero);
  if (both) table->SetShaderConstantVector(slot + 1, zero);
}

}  // namespace

// Scene time is t[0] + t[2] * t[1]. The fraction of t[2] * speed is taken before multiplying by
// t[1], which keeps the numbers small at large times; for a whole t[1] this drops only whole
// turns. With speed 0.25, start 0.1 and t = (2, 10, 3): 0.5 + 0.75 * 10 + 0.1 = 8.1, so u is 0.1.
void CTexAnimationAccessoryBase::ComputeOffset(const f32* p, const f32* q, const f32* t, f32* uv) {
  f32 u = SignedFrac(t[0] * p[0] + SignedFrac(t[2] * p[0]) * t[1] + p[2]);
  f32 v = SignedFrac(t[0] * p[1] + SignedFrac(t[2] * p[1]) * t[1] + p[3]);
  if (std::fabs(q[0]) > kFlipbookGuard && std::fabs(q[1]) > kFlipbookGuard && std::fabs(q[2]) > kFlipbookGuard) {
    // The i64 type matters: the clamped i32 minimum % -1 would overflow in 32 bits.
    const i64 cells = TruncClamped(q[0] * q[1]), columns = TruncClamped(q[0]);
    // Fewer than one cell or column: no frames to step through.
    if (cells != 0 && columns != 0) {
      // Frame number is time / q[2] plus the start frame q[3], wrapped at the cell count. With q =
      // (4, 2, 0.5, 0) and time 3 it is frame 6 of 8: column 2, row 1, adding 0.5 to u and 0.5 to
      // v.
      const i64 n = TruncClamped(t[2] / q[2] * t[1] + q[3] + t[0] / q[2]) % cells;
      u += f32(n % columns) / q[0];
      v += f32(n / columns) / q[1];
    }
  }
  uv[0] = u;
  uv[1] = v;
}

bool CTexAnimationAccessoryBase::AnimateTexCoord(CShader* shader, u32 firstSlot, i32 s) {
  // Only sets 0-7 have an offset; set 8 would name the next scene constant.
  if (s < 0 || s > 7 || !shader->m_stateManager || !shader->m_ownTable) return false;
  CShaderParameterTable* scene = shader->m_stateManager->GetTable(eST_SCENE);
  // Two UV sets share one vector: set 5 lands in the third one (5 / 2 = 2), in components 2 and 3.
  const u32 target = eSS_TRS01 + u32(s) / 2;
  if (!scene || !(scene->m_active >> target & 1)) return false;
  const CShaderParameterTable* own = shader->m_ownTable;
  // Both slots of the pair must exist, as the flipbook setting is read from firstSlot + 1.
  if (firstSlot + 1 >= own->m_slotCount) return false;
  f32 uv[2];
  ComputeOffset(own->Slot(firstSlot).value.floats, own->Slot(firstSlot + 1).value.floats,
                scene->Slot(eSS_TIMER).value.floats, uv);
  // The write replaces the whole vector, so the neighbouring set's half is copied first; otherwise
  // animating set 5 would wipe the offset of set 4.
  f32 value[4];
  const f32* old = scene->Slot(target).value.floats;
  for (u32 i = 0; i < 4; ++i) value[i] = old[i];
  const u32 half = (u32(s) & 1) * 2;
  value[half] = uv[0];
  value[half + 1] = uv[1];
  scene->SetShaderConstantVector(target, value);
  return true;
}

// ---- colour textures --------------------------------------------------------------------------------

template <u32 N>
const S_SHADER_PARAM_LIST* CColorTexAnimationAccTemplate<N>::ResolveConstants(const S_SHADER_PARAM_LIST* previous) {
  // The returned pointer refers to a member, so the accessory must stay in place as long as the
  // parameter chain is used.
  m_node = ChainParameters(previous, 2, kTexAnimationParameters + 2 * N);
  return &m_node;
}

template <u32 N>
bool CColorTexAnimationAccTemplate<N>::InitParameters(CShader* shader) {
  if (!shader->m_ownTable) return false;
  ZeroPair(shader->m_ownTable, m_node.first, true);
  return true;
}

template <u32 N>
void CColorTexAnimationAccTemplate<N>::Commit(CShader* shader) {
  // The result is ignored: a pass that does not read this vector simply gets no offset.
  AnimateTexCoord(shader, m_node.first, i32(N));
}

// ---- shader textures --------------------------------------------------------------------------------

template <u32 K>
const S_SHADER_PARAM_LIST* CShaderTexAnimationAccTemplate<K>::ResolveConstants(const S_SHADER_PARAM_LIST* previous) {
  // Rejects at compile time a kind missing from the table, which would index past the parameter
  // descriptions.
  static_assert(IndexOfKind(K) < kKinds);
  m_node = ChainParameters(previous, 2, kTexAnimationParameters + 2 * IndexOfKind(K));
  return &m_node;
}

template <u32 K>
bool CShaderTexAnimationAccTemplate<K>::InitParameters(CShader* shader) {
  if (!shader->m_ownTable) return false;
  ZeroPair(shader->m_ownTable, m_node.first, false);
  return true;
}

template <u32 K>
void CShaderTexAnimationAccTemplate<K>::Commit(CShader* shader) {
  AnimateTexCoord(shader, m_node.first, m_uvSet);
}

template <u32 K>
bool CShaderTexAnimationAccTemplate<K>::BindTextures(CShader* shader) {
  // The first matching record decides and later ones are ignored. Without a match m_uvSet keeps
  // its previous value.
  bool found = false;
  WalkPassTextures(shader, [&](i32 a, i32 b, i32 set) {
    if (found) return;
    const bool match = K == 5 ? a == 5 || a == i32(kOcclusionAlias) : a == i32(K) || b == i32(K);
    if (!match) return;
    m_uvSet = set;
    found = true;
  });
  return true;
}

// The member functions are defined in this source file, so other translation units can link only
// to the instances listed here.
template class CColorTexAnimationAccTemplate<0>;
template class CColorTexAnimationAccTemplate<1>;
template class CColorTexAnimationAccTemplate<2>;
template class CColorTexAnimationAccTemplate<3>;
template class CShaderTexAnimationAccTemplate<3>;
template class CShaderTexAnimationAccTemplate<128>;
template class CShaderTexAnimationAccTemplate<129>;
template class CShaderTexAnimationAccTemplate<130>;
template class CShaderTexAnimationAccTemplate<131>;
template class CShaderTexAnimationAccTemplate<19>;
template class CShaderTexAnimationAccTemplate<25>;
template class CShaderTexAnimationAccTemplate<5>;
template class CShaderTexAnimationAccTemplate<47>;

// ---- all kinds --------------------------------------------------------------------------------------

const S_SHADER_PARAM_LIST* CGeneralTexAnimationAccessory::ResolveConstants(const S_SHADER_PARAM_LIST* previous) {
  m_node = ChainParameters(previous, 2 * kKinds, kTexAnimationParameters);
  return &m_node;
}

bool CGeneralTexAnimationAccessory::InitParameters(CShader* shader) {
  if (!shader->m_ownTable) return false;
  // Index i owns slots first + 2i and first + 2i + 1, so index 12 ends the block at first + 25.
  for (u32 i = 0; i < kKinds; ++i) ZeroPair(shader->m_ownTable, m_node.first + 2 * i, true);
  return true;
}

// An index with zero settings still writes its zero offset, and so replaces that of a higher index
// on the same UV set.
void CGeneralTexAnimationAccessory::Commit(CShader* shader) {
  // Downwards: where two textures share a UV set the lower index wins.
  for (u32 i = kKinds; i-- > 0;)
    if (m_uvSets[i] >= 0) AnimateTexCoord(shader, m_node.first + 2 * i, m_uvSets[i]);
}

bool CGeneralTexAnimationAccessory::BindTextures(CShader* shader) {
  // Cleared for each pass, so that no UV set survives from the texture list of an earlier one.
  for (i32& set : m_uvSets) set = kUnused;
  const u32 stages = shader->m_samplerCounts[CShader::eSC_STAGES];
  // Default before the records are read: index i uses set i while i is below the stage count.
  // Defaults of 8 and above have no effect, as AnimateTexCoord refuses them.
  for (u32 i = 0; i < stages && i < kKinds; ++i) m_uvSets[i] = i32(i);
  WalkPassTextures(shader, [&](i32 a, i32 b, i32 set) {
    // Code A is tested before code B, and a later record overwrites an earlier one. The codes
    // accepted here are all in kKindOfIndex, so IndexOfKind stays within m_uvSets.
    if (a == 5 || a == i32(kOcclusionAlias)) {
      m_uvSets[IndexOfKind(5)] = set;
    } else if (a == 3 || a == 19 || a == 47 || (a >= 128 && a <= 131)) {
      m_uvSets[IndexOfKind(u32(a))] = set;
    } else if (b == 25) {
      m_uvSets[kGlossinessIndex] = set;
    }
  });
  return true;
}

// ---- creators ---------------------------------------------------------------------------------------

void CTextureAnimationAccessoryCreator::Register() {
  // Function-local statics are constructed once, on the first call, and last until the program
  // ends; further calls add nothing.
  static CTextureAnimationAccessoryCreator c0(kTexAnimationNames[0], 0), c1(kTexAnimationNames[1], 1),
      c2(kTexAnimationNames[2], 2), c3(kTexAnimationNames[3], 3), c4(kTexAnimationNames[4], 4),
      c5(kTexAnimationNames[5], 5), c6(kTexAnimationNames[6], 6), c7(kTexAnimationNames[7], 7),
      c8(kTexAnimationNames[8], 8), c9(kTexAnimationNames[9], 9), c10(kTexAnimationNames[10], 10),
      c11(kTexAnimationNames[11], 11), c12(kTexAnimationNames[12], 12);
}

u32 CTextureAnimationAccessoryCreator::GetAccessorySize(const S_SHADER_ACCESSORY_DESC&) const {
  // One size serves each family because the template argument adds no data members. The split at 4
  // must match the switch in Create, which builds into memory of this size.
  return m_index < 4 ? sizeof(CColorTexAnimationAccTemplate<0>) : sizeof(CShaderTexAnimationAccTemplate<3>);
}

CShaderAccessory* CTextureAnimationAccessoryCreator::Create(void* memory, const S_SHADER_ACCESSORY_DESC&) const {
  switch (m_index) {
    // Placement new allocates nothing: the memory stays the caller's and the object must be ended
    // by a destructor call, not by delete.
    case 0: return new (memory) CColorTexAnimationAccTemplate<0>();
    case 1: return new (memory) CColorTexAnimationAccTemplate<1>();
    case 2: return new (memory) CColorTexAnimationAccTemplate<2>();
    case 3: return new (memory) CColorTexAnimationAccTemplate<3>();
    case 4: return new (memory) CShaderTexAnimationAccTemplate<3>();
    case 5: return new (memory) CShaderTexAnimationAccTemplate<128>();
    case 6: return new (memory) CShaderTexAnimationAccTemplate<129>();
    case 7: return new (memory) CShaderTexAnimationAccTemplate<130>();
    case 8: return new (memory) CShaderTexAnimationAccTemplate<131>();
    case 9: return new (memory) CShaderTexAnimationAccTemplate<19>();
    case 10: return new (memory) CShaderTexAnimationAccTemplate<25>();
    case 11: return new (memory) CShaderTexAnimationAccTemplate<5>();
    case 12: return new (memory) CShaderTexAnimationAccTemplate<47>();
    default: return nullptr;
  }
}

void CGeneralTextureAnimationAccessoryCreator::Register() { static CGeneralTextureAnimationAccessoryCreator creator; }

CShaderAccessory* CGeneralTextureAnimationAccessoryCreator::Create(void* memory, const S_SHADER_ACCESSORY_DESC&) const {
  return new (memory) CGeneralTexAnimationAccessory();
}

}  // namespace orgl
