/*
 * Creates and frees the two parameter objects and writes light-map values into one constant table
 * that is shared by the light-mapped shaders. The table is made on first demand, by Apply or
 * GetSharedTable, and is released when the last living light-map parameter is destroyed. A
 * separate pointer names the current light-map parameter and owns a reference to it. The resource
 * lock guards the living count, the creation of the table and changes of the current parameter,
 * while the atomic pointers let the table and the current parameter be read without it. The
 * setters only store values in the object; shaders see them after Apply.
 */
#include "engine/shader/pb_parameters.h"

#include <atomic>
#include <new>

#include "engine/core/system.h"
#include "engine/shader/shader_accessory.h"
#include "engine/shader/shader_parameter_table.h"
#include "platform/sync.h"

namespace orgl {

namespace {

// One bit per shader stage, so a parameter read in both stages, such as fMaxOcclusion, combines
// the two.
constexpr u8 kParamVertex = 1u << eSPS_VERTEX, kParamPixel = 1u << eSPS_PIXEL;
// Row order must match the eLM_ slots, because Apply writes by index: the seven diffuse scalers
// take slots 1-7, the specular ones 8-10, the shadow 11, and fDOFade ends the table at 16. A
// missing row would still compile and leave a zeroed description at the end.
const S_SHADER_PARAM_DESC kLightMapEntries[CLightMapParameter::eLM_SLOTS] = {
    {"bIgnoreAlbedo", kParamPixel, eSPT_BOOL, 0},      {"lmDiffuseScaler0", kParamPixel, eSPT_FLOAT3, 0},
    {"lmDiffuseScaler1", kParamPixel, eSPT_FLOAT3, 0}, {"lmDiffuseScaler2", kParamPixel, eSPT_FLOAT3, 0},
    {"lmDiffuseScaler3", kParamPixel, eSPT_FLOAT3, 0}, {"lmDiffuseScaler4", kParamPixel, eSPT_FLOAT3, 0},
    {"lmDiffuseScaler5", kParamPixel, eSPT_FLOAT3, 0}, {"lmDiffuseScaler6", kParamPixel, eSPT_FLOAT3, 0},
    {"lmSpecularScaler0", kParamPixel, eSPT_FLOAT3, 0}, {"lmSpecularScaler1", kParamPixel, eSPT_FLOAT3, 0},
    {"lmSpecularScaler2", kParamPixel, eSPT_FLOAT3, 0}, {"lmShadowScaler", kParamPixel, eSPT_FLOAT3, 0},
    {"lmStageSize", kParamVertex, eSPT_FLOAT2, 0},      {"lmOwnAmbient", kParamPixel, eSPT_FLOAT3, 0},
    {"bSwapLMR2A", kParamPixel, eSPT_BOOL, 0},         {"fMaxOcclusion", kParamVertex | kParamPixel, eSPT_FLOAT, 0},
    {"fDOFade", kParamPixel, eSPT_FLOAT, 0},
};
const S_SHADER_PARAM_LIST kLightMapList = {nullptr, 0, CLightMapParameter::eLM_SLOTS, kLightMapEntries};

// Stored with release and loaded with acquire, so a thread that sees the pointer without the lock
// also sees the finished table behind it.
std::atomic<CShaderParameterTable*> g_lightMapTable{nullptr};
u32 g_lightMapLiving = 0;  // under the resource lock
std::atomic<CLightMapParameter*> g_currentLightMap{nullptr};  // changed under the resource lock

constexpr S_FLOAT_VECTOR4 kZero{0, 0, 0, 1};
constexpr S_FLOAT_VECTOR4 kOne{1, 1, 1, 1};

// Zeroed memory (tag 6) for a parameter object; a null allocator becomes
// the system object's.
template <class T>
void* NewParameterObject(IMemoryAllocator** allocator) {
  // Written back through the pointer so that Create stores the allocator really used; Destroy must
  // free with the same one.
  if (!*allocator) *allocator = g_pSystem ? g_pSystem->GetAllocator() : nullptr;
  if (!*allocator) return nullptr;
  const S_ALLOCATION_INFO info = AllocInfo(kAllocTagShader);
  return (*allocator)->AllocAlignedZeroed(sizeof(T), alignof(T), &info);
}

}  // namespace

// ---- physically based parameter ------------------------------------------------------------------

CPhysicallyBasedShaderParameter* CPhysicallyBasedShaderParameter::Create(IMemoryAllocator* allocator) {
  void* memory = NewParameterObject<CPhysicallyBasedShaderParameter>(&allocator);
  if (!memory) return nullptr;
  auto* object = new (memory) CPhysicallyBasedShaderParameter();
  object->m_allocator = allocator;
  object->m_refCount = 1;
  return object;
}

void CPhysicallyBasedShaderParameter::Destroy() {
  // Copied first: the member may not be read once the destructor has run, yet the memory still has
  // to go back to its allocator.
  IMemoryAllocator* allocator = m_allocator;
  this->~CPhysicallyBasedShaderParameter();
  allocator->Free(this);
}

// ---- light-map parameter -------------------------------------------------------------------------

CLightMapParameter::CLightMapParameter()
    : m_diffuse{kOne, {0, 0, 0, 1}, {0, 0, 0, 1}, kOne, {0, 0, 0, 1}, {0, 0, 0, 1}, {0, 0, 0, 1}},
      m_specular{kOne, {0, 0, 0, 1}, {0, 0, 0, 1}} {}

// The last living parameter takes the shared table with it. The pointer is swapped for null under
// the lock, so a later GetSharedTable builds a new table, and the release itself waits until the
// lock is free. Testing the count first keeps it from wrapping below zero.
CLightMapParameter::~CLightMapParameter() {
  CShaderParameterTable* release = nullptr;
  {
    plat::CriticalSectionLock lock(GetResourceLock());
    if (g_lightMapLiving && --g_lightMapLiving == 0)
      release = g_lightMapTable.exchange(nullptr, std::memory_order_acq_rel);
  }
  if (release) release->Release();
}

CLightMapParameter* CLightMapParameter::Create(IMemoryAllocator* allocator) {
  void* memory = NewParameterObject<CLightMapParameter>(&allocator);
  if (!memory) return nullptr;
  auto* object = new (memory) CLightMapParameter();
  object->m_allocator = allocator;
  object->m_refCount = 1;
  plat::CriticalSectionLock lock(GetResourceLock());
  // Counted only after the allocation succeeded, so a failed Create leaves nothing to undo. The
  // destructor takes this one off again.
  ++g_lightMapLiving;
  return object;
}

void CLightMapParameter::Destroy() {
  IMemoryAllocator* allocator = m_allocator;
  this->~CLightMapParameter();
  allocator->Free(this);
}

CShaderParameterTable* CLightMapParameter::GetSharedTable() {
  // Fast path without the lock. When it finds null, the pointer is read again under the lock,
  // since another thread may have made the table meanwhile; without that second look two tables
  // could be created.
  if (CShaderParameterTable* table = g_lightMapTable.load(std::memory_order_acquire)) return table;
  plat::CriticalSectionLock lock(GetResourceLock());
  CShaderParameterTable* table = g_lightMapTable.load(std::memory_order_relaxed);
  if (!table) {
    table = CShaderParameterTable::Create(nullptr, &kLightMapList, 0);
    // A failed creation stores null, so the next call simply tries again.
    g_lightMapTable.store(table, std::memory_order_release);
  }
  return table;
}

void CLightMapParameter::SetSharedTable(CShaderParameterTable* table) {
  // The destructor of the last light-map parameter releases whatever pointer is here, so a table
  // stored this way must bring a reference for that.
  g_lightMapTable.store(table, std::memory_order_release);
}

CShaderParameterTable* CLightMapParameter::PeekSharedTable() { return g_lightMapTable.load(std::memory_order_acquire); }

u32 CLightMapParameter::GetLivingCount() {
  plat::CriticalSectionLock lock(GetResourceLock());
  return g_lightMapLiving;
}

CLightMapParameter* CLightMapParameter::AcquireCurrent() {
  plat::CriticalSectionLock lock(GetResourceLock());
  CLightMapParameter* current = g_currentLightMap.load(std::memory_order_relaxed);
  // Counted under the same lock as the read. Otherwise SetCurrent on another thread could drop the
  // last reference between the two. The caller has to release it.
  if (current) ++current->m_refCount;
  return current;
}

void CLightMapParameter::SetCurrent(CLightMapParameter* parameter) {
  CLightMapParameter* old = nullptr;
  {
    plat::CriticalSectionLock lock(GetResourceLock());
    old = g_currentLightMap.load(std::memory_order_relaxed);
    // Setting the same object again must change no counts.
    if (old == parameter) return;
    if (parameter) ++parameter->m_refCount;
    g_currentLightMap.store(parameter, std::memory_order_release);
  }
  // Done after the lock is left, because this may destroy the old object, and its destructor takes
  // the resource lock itself and may release the table.
  if (old) ReleaseResourceRef(old);
}

CLightMapParameter* CLightMapParameter::PeekCurrent() { return g_currentLightMap.load(std::memory_order_acquire); }

// Sets index 1 to one and the other scalers to zero. This differs from the constructor (diffuse 0
// and 3, specular 0) and from Apply's fallback (index 2). Shadow, ambient and the remaining fields
// keep their values.
void CLightMapParameter::ResetScalers() {
  for (S_FLOAT_VECTOR4& d : m_diffuse) d = kZero;
  m_diffuse[1] = kOne;
  for (S_FLOAT_VECTOR4& s : m_specular) s = kZero;
  m_specular[1] = kOne;
}

// Only the first four are replaced; scalers 4-6 keep what they had.
void CLightMapParameter::SetDiffuseScalers(const S_FLOAT_VECTOR4& d0, const S_FLOAT_VECTOR4& d1,
                                           const S_FLOAT_VECTOR4& d2, const S_FLOAT_VECTOR4& d3) {
  m_diffuse[0] = d0;
  m_diffuse[1] = d1;
  m_diffuse[2] = d2;
  m_diffuse[3] = d3;
}

void CLightMapParameter::SetSpecularScalers(const S_FLOAT_VECTOR4& s0, const S_FLOAT_VECTOR4& s1,
                                            const S_FLOAT_VECTOR4& s2) {
  m_specular[0] = s0;
  m_specular[1] = s1;
  m_specular[2] = s2;
}

void CLightMapParameter::Apply(u32 mask, bool keepShadow) {
  CShaderParameterTable* table = GetSharedTable();
  if (!table) return;
  // The sense is inverted here: m_useAlbedo 0 sets bIgnoreAlbedo to 1.
  table->SetShaderConstantWord(eLM_IGNORE_ALBEDO, m_useAlbedo == 0 ? 1 : 0);
  // Widened through i32 to keep the sign: -1 is written as 0xFFFFFFFF.
  table->SetShaderConstantWord(eLM_SWAP, u32(i32(m_swap)));
  table->SetShaderConstantVector2(eLM_STAGE_SIZE, m_stageSize);
  // Works on copies, so the fallback below changes what the shaders see and not the object's own
  // scalers.
  S_FLOAT_VECTOR4 diffuse[kDiffuseScalers], specular[kSpecularScalers], shadow = m_shadow;
  std::copy(std::begin(m_diffuse), std::end(m_diffuse), diffuse);
  std::copy(std::begin(m_specular), std::end(m_specular), specular);
  // An own mask of 1 applied with mask 2 gives 0 and selects the fallback; applied with mask 3 it
  // keeps the object's scalers.
  if ((m_ownScalerMask & mask) == 0) {
    for (S_FLOAT_VECTOR4& d : diffuse) d = kZero;
    diffuse[2] = kOne;
    for (S_FLOAT_VECTOR4& s : specular) s = kZero;
    specular[2] = kOne;
    shadow = {0, 0, 0, 0};
  }
  if (!keepShadow) shadow = {0, 0, 0, 0};
  for (u32 i = 0; i < kDiffuseScalers; ++i) table->SetShaderConstantFloat3(eLM_DIFFUSE0 + i, &diffuse[i].x);
  for (u32 i = 0; i < kSpecularScalers; ++i) table->SetShaderConstantFloat3(eLM_SPECULAR0 + i, &specular[i].x);
  table->SetShaderConstantFloat3(eLM_SHADOW, &shadow.x);
  // Ambient, occlusion and fade come from the object whatever the mask says, as do the three
  // constants at the top.
  table->SetShaderConstantFloat3(eLM_OWN_AMBIENT, &m_ownAmbient.x);
  table->SetShaderConstantFloat(eLM_MAX_OCCLUSION, m_maxOcclusion);
  table->SetShaderConstantFloat(eLM_DOF_FADE, m_dofFade);
}

}  // namespace orgl
