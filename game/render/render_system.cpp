/*
 * Builds the render system in one allocation, fills it with shaders, textures and cluster lists,
 * and answers lookups that turn material ids, feature masks and slots into shaders.
 * CreateRenderSystem runs Init, which makes the accessory parameter objects, registers the engine
 * creators and sizes the tables; Load then fills the shader table, and Unload or Term gives things
 * back. Bindings, feature maps and special slots store row indices, not pointers, and ShaderAt
 * resolves them at each lookup. The parameter objects are also published through static accessory
 * state, so several systems share which one is current. Scene calls work on the scene last given
 * to BindScene, on which the system holds a reference.
 */
#include "game/render/render_system.h"

#include <algorithm>
#include <cassert>
#include <cmath>
#include <cstring>

#include "engine/gfx/device.h"
#include "engine/gfx/shader.h"
#include "engine/scene/scene.h"
#include "engine/shader/billboard_accessories.h"
#include "engine/shader/cluster_accessories.h"
#include "engine/shader/fog_accessories.h"
#include "engine/shader/hbao_shader.h"
#include "engine/shader/lighting_accessories.h"
#include "engine/shader/lpv_accessory.h"
#include "engine/shader/output_accessories.h"
#include "engine/shader/shader_state_manager.h"
#include "engine/shader/surface_accessories.h"
#include "engine/shader/texanim_accessories.h"
#include "engine/shader/weathering_accessory.h"
#include "game/data/game_data_files.h"

namespace {

using orgl::CShader;

// Allocates room for count elements, 4-byte aligned. A count of zero still asks for one element,
// so a table with no rows yields a real pointer and Init can treat null purely as an allocation
// failure. The contents are not initialised; Init fills them.
template <class T>
T* AllocTableWords(orgl::IMemoryAllocator* allocator, u64 count) {
  const orgl::S_ALLOCATION_INFO info = orgl::kAllocInfoGame;
  return static_cast<T*>(allocator->AllocAligned(std::max<u64>(count, 1) * sizeof(T), 4, &info));
}
// Takes the pointer by reference and nulls it, so a second release finds nothing to free. The
// allocator must be the one the table came from.
template <class T>
void FreeTableWords(orgl::IMemoryAllocator* allocator, T*& p) {
  if (p) allocator->Free(p);
  p = nullptr;
}
// Gives up one reference, not necessarily the object itself, and nulls the member so the same
// reference is not released twice.
template <class T>
void DropHeld(T*& object) {
  if (object) orgl::ReleaseResourceRef(object);
  object = nullptr;
}

// Has static storage because its address, not its value, is handed to the option table.
constexpr u32 kGBufferPool = 256;

// Bundles two calls because a step in the table below holds one function without arguments. The
// option table's result is deliberately dropped, as a step has no way to report failure.
void RegisterGBuffer() {
  orgl::CGBufferAccessoryCreator::Register();
  (void)orgl::CGBufferAccessory::InitOptionTable(&kGBufferPool);
}

// Registration order is part of the contract: RegisterEngineCreators walks the table by index and
// hands out parameter objects at positions 23 to 28. Inserting or moving a row above those
// positions means changing the step enum as well.
const SEngineCreatorStep kEngineCreatorSteps[] = {
    {"TexAnimationAll", orgl::CGeneralTextureAnimationAccessoryCreator::Register},
    {"TexAnimationColor0;TexAnimationColor1;TexAnimationColor2;TexAnimationColor3;TexAnimationNormalMap;"
     "TexAnimationShader0;TexAnimationShader1;TexAnimationShader2;TexAnimationShader3;TexAnimationEmissiveMap;"
     "TexAnimationGlossinessMap;TexAnimationOcclusionMap;TexAnimationDirtMaskMap",
     orgl::CTextureAnimationAccessoryCreator::Register},
    {"NormalMap", orgl::CNormalMapAccessoryCreator::Register},
    {"NormalMapBlend", orgl::CNormalMapBlendAccessoryCreator::Register},
    {"Billboard", orgl::CBillboardAccessoryCreator::Register},
    {"MRT", orgl::CMultiRenderTargetAccessoryCreator::Register},
    {"Rim", orgl::CRimLightingAccessoryCreator::Register},
    {"Dir", orgl::CFurDirectionMapAccessoryCreator::Register},
    {"BlendColor", orgl::CFurEnableBlendColorAccessoryCreator::Register},
    {"EmiMap", orgl::CEmissiveMapAccessoryCreator::Register},
    {"DetailMap", orgl::CDetailMapAccessoryCreator::Register},
    {"PatternMap", orgl::CPatternMapAccessoryCreator::Register},
    {"ParallaxMap", orgl::CParallaxMapAccessoryCreator::Register},
    {"ShadowMask", orgl::CShadowMaskAccessoryCreator::Register},
    {"RenderStateControl", orgl::CRenderStateControlAccessoryCreator::Register},
    {"HeightFog", orgl::CHeightFogAccessoryCreator::Register},
    {"Refraction", orgl::CRefractionAccessoryCreator::Register},
    {"RefractionPrePass", orgl::CRefractionPrePassAccessoryCreator::Register},
    {"ColorController", orgl::CColorControllerAccessoryCreator::Register},
    {"SSSTransmit", orgl::CSSSTransmitAccessoryCreator::Register},
    {"GBuffer", RegisterGBuffer},
    {"ClusterLightList", orgl::CClusterLightListAccessoryCreator::Register},
    {"ClusterDecalList", orgl::CClusterDecalListAccessoryCreator::Register},
    {"LPV", orgl::CLPVAccessoryCreator::Register},
    {"VolumetricFog", orgl::CVolumetricFogAccessoryCreator::Register},
    {"OccFader", orgl::COcclusionFaderAccessoryCreator::Register},
    {"GlossinessFader", orgl::CGlossinessFaderAccessoryCreator::Register},
    {"Weathering", orgl::CWeatheringAccessoryCreator::Register},
    {"IndexedRim", orgl::CIndexedRimLightingAccessoryCreator::Register},
    {"AmbientOcc", orgl::CAmbientOcclusionAccessoryCreator::Register},
};
// Guards the row count only. Swapping two rows would still compile, so the order has to be checked
// against the enum by hand.
static_assert(std::size(kEngineCreatorSteps) == 30);
// Counting rows from zero, LPV is 23, VolumetricFog 24, OccFader 25, GlossinessFader 26,
// Weathering 27 and IndexedRim 28; the enumerators after the first simply count up, so these six
// rows must stay adjacent.
enum : u32 { kStepLpv = 23, kStepVolumetricFog, kStepOccFader, kStepGlossinessFader, kStepWeathering, kStepIndexedRim };

// Clears the engine's current object of a kind when it is `mine`.
template <class P>
void ClearCurrentIfMine(P* mine, P* (*get)(), void (*set)(P*)) {
  // The comparison matters when two systems exist: the newer one has made its own object current,
  // and destroying the older one must leave that in place. A null `mine`, left by a failed
  // creation, is skipped.
  if (mine && get() == mine) set(nullptr);
}

}  // namespace

// The count pointer is written unconditionally, so it must be valid. The returned table is static
// and is not the caller's to free.
const SEngineCreatorStep* GetEngineCreatorSteps(u32* count) {
  *count = u32(std::size(kEngineCreatorSteps));
  return kEngineCreatorSteps;
}

// Starts from a zeroed structure, then fills in the set-up's sizes. Pointers are stored as given,
// with nothing copied behind them, so the allocators, the load token and the shadow mapper stay
// the caller's.
SRenderSystemConfig MakeRenderSystemConfig(orgl::IMemoryAllocator* shaderAllocator,
                                           orgl::IMemoryAllocator* shaderFileAllocator, void* loadToken,
                                           orgl::CShadowMapper* shadowMapper, u32 width, u32 height) {
  SRenderSystemConfig c{};
  c.shaderAllocator = shaderAllocator;
  c.shaderFileAllocator = shaderFileAllocator;
  c.loadToken = loadToken;
  c.shadowMapper = shadowMapper;
  c.shaderCount = kShaderTableRows;
  c.materialRows = 32;
  c.materialShaderColumns = 2;
  c.tableBColumns = 1;
  c.tableCColumns = 1;
  c.textureSetCount = kTextureSetCount;
  c.descriptors = GetGameShaderTableRows();
  c.textureSetFileIds = kTextureSetFileIds;
  c.lightSettings = kDefaultLightListSettings;
  c.decalSettings = kDefaultDecalListSettings;
  c.width = width;
  c.height = height;
  return c;
}

// ---- life cycle ---------------------------------------------------------------------------------------

CRenderSystem* CreateRenderSystem(orgl::IMemoryAllocator* allocator, const SRenderSystemConfig& config) {
  // The assert stops debug builds only; with NDEBUG a null allocator would be dereferenced two
  // lines on.
  assert(allocator);
  const orgl::S_ALLOCATION_INFO info = orgl::kAllocInfoGame;
  void* memory = allocator->Alloc(sizeof(CRenderSystem), &info);
  if (!memory) return nullptr;
  auto* system = new (memory) CRenderSystem();
  // Must be set before Init, which allocates through it, and before the failure path, where
  // DestroyRenderSystem frees the object with it.
  system->m_allocator = allocator;
  // The binding and slot arrays have no default member initialisers, so they hold garbage until
  // these two fills. Zero would not do as "empty" because 0 is a valid shader row.
  std::fill(std::begin(system->m_bindings), std::end(system->m_bindings), kNoShaderIndex);
  std::fill(std::begin(system->m_special), std::end(system->m_special), kNoShaderIndex);
  if (!system->Init(config)) {
    // Init stops at its first failure and leaves what it had made in the members; the normal
    // destroy path releases that partial state, so Init needs no clean-up of its own.
    DestroyRenderSystem(system);
    return nullptr;
  }
  return system;
}

// Accepts null. Term has to run first because the defaulted destructor does not release the
// objects held by raw pointers.
void DestroyRenderSystem(CRenderSystem* system) {
  if (!system) return;
  system->Term();
  // Read out before the destructor runs, since the member is gone afterwards and the memory still
  // has to go back to this allocator.
  orgl::IMemoryAllocator* allocator = system->m_allocator;
  system->~CRenderSystem();
  allocator->Free(system);
}

// Copies the configuration by value, which keeps its pointers shared with the caller. Returning
// false leaves a half-built object that only Term may clean up.
bool CRenderSystem::Init(const SRenderSystemConfig& config) {
  m_config = config;
  // Has to succeed before the creators are registered: the LPV step calls through m_lpv, and the
  // other parameter steps publish their objects.
  if (!CreateEngineParameters()) return false;
  RegisterEngineCreators();
  if (!m_table.Init(m_allocator, config.shaderAllocator, config.shaderFileAllocator, config.shaderCount,
                    config.textureSetCount, config.descriptors, config.textureSetFileIds))
    return false;
  // Widened to 64 bits so that rows times columns is multiplied without 32-bit wrap-around. With
  // the standard set-up the three tables take 64, 32 and 32 words.
  const u64 rows = config.materialRows;
  m_materialShaders = AllocTableWords<u32>(m_allocator, rows * config.materialShaderColumns);
  m_tableB = AllocTableWords<u32>(m_allocator, rows * config.tableBColumns);
  m_tableC = AllocTableWords<u32>(m_allocator, rows * config.tableCColumns);
  if (!m_materialShaders || !m_tableB || !m_tableC) return false;
  // Gives unwritten cells the same answer as out-of-range ones: no shader index for the first
  // table, material 248 for the other two.
  std::fill_n(m_materialShaders, rows * config.materialShaderColumns, kNoShaderIndex);
  std::fill_n(m_tableB, rows * config.tableBColumns, kEmptyMaterial);
  std::fill_n(m_tableC, rows * config.tableCColumns, kEmptyMaterial);
  return CreateLightList() && CreateDecalLists();
}

// Also runs after a failed Init, so each member may still be null here. Shaders and texture sets
// are released while the table's storage exists, and that storage is freed only near the end.
void CRenderSystem::Term() {
  if (m_scene) DropHeld(m_scene);
  m_boundCount = 0;
  std::fill(std::begin(m_bindings), std::end(m_bindings), kNoShaderIndex);
  m_table.ClearRecordFlags();
  m_table.ReleaseShaders();
  m_table.ReleaseTextureSets();
  ReleasePixelShaders();
  ReleaseEngineParameters();
  DestroyClusterLists();
  FreeTableWords(m_allocator, m_materialShaders);
  FreeTableWords(m_allocator, m_tableB);
  FreeTableWords(m_allocator, m_tableC);
  m_table.Free();
  m_featureB.clear();
  m_featureA.clear();
}

// Attempts all seven objects before testing them, so one failure does not stop the rest. Whatever
// was made stays in its member and is released by ReleaseEngineParameters.
bool CRenderSystem::CreateEngineParameters() {
  m_occlusionFader = orgl::COcclusionFaderParameter::Create(m_allocator);
  m_glossinessFader = orgl::CGlossinessFaderParameter::Create(m_allocator);
  m_weathering = orgl::CWeatheringParameter::Create(m_allocator);
  m_indexedRim = orgl::CIndexedRimLightingParameter::Create(m_allocator);
  m_lpv = orgl::CLPVParameter::Create(m_allocator);
  m_volumetricFog = orgl::CVolumetricFogParameter::Create(m_allocator);
  m_randomTexture = orgl::CHorizonBasedAmbientOcclusionShader::CreateRandomTexture(orgl::GetGraphicsDevice());
  return m_occlusionFader && m_glossinessFader && m_weathering && m_indexedRim && m_lpv && m_volumetricFog &&
         m_randomTexture;
}

// Runs in full for each system created, so the newest system's parameter objects become the
// current ones in the static accessories.
void CRenderSystem::RegisterEngineCreators() {
  for (u32 step = 0; step < std::size(kEngineCreatorSteps); ++step) {
    kEngineCreatorSteps[step].registerCreator();
    switch (step) {
      case kStepLpv:
        // The parameter is committed before it is made current, so the accessory is not pointed at
        // it in an uncommitted state.
        m_lpv->Commit(nullptr);
        orgl::CLPVAccessory::SetParameter(m_lpv);
        break;
      case kStepVolumetricFog: orgl::CVolumetricFogAccessory::SetParameter(m_volumetricFog); break;
      case kStepOccFader: orgl::COcclusionFaderAccessory::SetParameter(m_occlusionFader); break;
      case kStepGlossinessFader: orgl::CGlossinessFaderAccessory::SetParameter(m_glossinessFader); break;
      case kStepWeathering: orgl::CWeatheringAccessory::SetParameter(m_weathering); break;
      case kStepIndexedRim: orgl::CIndexedRimLightingAccessory::SetParameter(m_indexedRim); break;
      default: break;
    }
  }
}

// Undoes CreateEngineParameters in reverse order. Each object is withdrawn from its accessory
// before its reference is dropped; the other way round, the static pointer could be left on a
// destroyed object.
void CRenderSystem::ReleaseEngineParameters() {
  DropHeld(m_randomTexture);
  ClearCurrentIfMine(m_volumetricFog, orgl::CVolumetricFogAccessory::GetParameter,
                     orgl::CVolumetricFogAccessory::SetParameter);
  DropHeld(m_volumetricFog);
  ClearCurrentIfMine(m_lpv, orgl::CLPVAccessory::GetParameter, orgl::CLPVAccessory::SetParameter);
  DropHeld(m_lpv);
  ClearCurrentIfMine(m_indexedRim, orgl::CIndexedRimLightingAccessory::GetParameter,
                     orgl::CIndexedRimLightingAccessory::SetParameter);
  DropHeld(m_indexedRim);
  ClearCurrentIfMine(m_weathering, orgl::CWeatheringAccessory::GetParameter, orgl::CWeatheringAccessory::SetParameter);
  DropHeld(m_weathering);
  ClearCurrentIfMine(m_glossinessFader, orgl::CGlossinessFaderAccessory::GetParameter,
                     orgl::CGlossinessFaderAccessory::SetParameter);
  DropHeld(m_glossinessFader);
  ClearCurrentIfMine(m_occlusionFader, orgl::COcclusionFaderAccessory::GetParameter,
                     orgl::COcclusionFaderAccessory::SetParameter);
  DropHeld(m_occlusionFader);
}

bool CRenderSystem::CreateLightList() {
  m_lightList = CreateClusterLightList(m_allocator, m_config.width, m_config.height, m_config.lightSettings);
  return m_lightList != nullptr;
}

// Stops at the first failure. A first list already made stays in the array, where
// DestroyClusterLists picks it up.
bool CRenderSystem::CreateDecalLists() {
  for (CClusterDecalList*& list : m_decalLists) {
    list = CreateClusterDecalList(m_allocator, m_config.width, m_config.height, m_config.decalSettings);
    if (!list) return false;
  }
  return true;
}

// Nulls each pointer after destroying it, because Term may come here again after a resize that
// failed halfway.
void CRenderSystem::DestroyClusterLists() {
  for (CClusterDecalList*& list : m_decalLists) {
    DestroyClusterDecalList(list);
    list = nullptr;
  }
  DestroyClusterLightList(m_lightList);
  m_lightList = nullptr;
}

// The old lists go before the new ones are made, so pointers taken earlier from GetLightList or
// GetDecalList are dead after this call and must be fetched again. On failure the new size is kept
// and some lists may be null.
bool CRenderSystem::ResizeClusterLists(u32 width, u32 height) {
  DestroyClusterLists();
  m_config.width = width;
  m_config.height = height;
  return CreateLightList() && CreateDecalLists();
}

// Stops at the first failing step but keeps what has been loaded, which Unload or destruction
// releases. Transmit flags are set on the records only after CreateShaders has run.
bool CRenderSystem::Load() {
  if (!m_table.LoadTextureSets()) return false;
  m_table.CreateShaders(m_config.loadToken, m_config.shadowMapper);
  m_table.FlagTransmitShaders();
  return LoadPixelShaders();
}

// Distinguishes a missing file from a bad one: without bytes the slot keeps what it had and the
// loop goes on, whereas bytes that give no shader, including a size of zero, fail the load.
bool CRenderSystem::LoadPixelShaders() {
  IGameDataFileSource* source = GetGameDataFileSource();
  orgl::CDX11GraphicsDevice* device = orgl::GetGraphicsDevice();
  for (u32 i = 0; i < 2; ++i) {
    u32 size = 0;
    const u32 id = kExtraPixelShaderFiles[i];
    void* bytes = source ? source->LoadLinkDataFile(id, nullptr, &size, source->IsLinkDataFileCompressed(id)) : nullptr;
    if (!bytes) continue;
    orgl::CDX11HLPixelShader* shader = device && size ? device->CreatePixelShader(bytes, size) : nullptr;
    // Freed before the shader is tested, so the failing return does not leak the file. The source
    // cannot be null here, because bytes only come from it.
    source->GetFileHeap()->Free(bytes);
    if (!shader) return false;
    // On a repeated Load the slot may still hold the earlier shader; its reference is dropped only
    // once the replacement exists.
    DropHeld(m_pixelShaders[i]);
    m_pixelShaders[i] = shader;
  }
  return true;
}

void CRenderSystem::ReleasePixelShaders() {
  for (orgl::CDX11HLPixelShader*& shader : m_pixelShaders) DropHeld(shader);
}

// Releases what Load brought in but leaves bindings, feature maps and special slots alone. They
// hold row indices, so they remain meaningful after another Load.
void CRenderSystem::Unload() {
  m_table.ClearRecordFlags();
  m_table.ReleaseShaders();
  ReleasePixelShaders();
  m_table.ReleaseTextureSets();
}

// ---- scene binding and material tables ----------------------------------------------------------------

void CRenderSystem::BindScene(orgl::CScene* scene, const SSceneBindings* bindings) {
  // Must come before m_scene changes, since UnbindScene clears the slots of the old scene. Binding
  // the same scene again skips it, so ids beyond the new count keep their earlier shaders.
  if (scene != m_scene) UnbindScene();
  // The new reference is taken before the old one is released. When both are the same scene, the
  // reverse order could drop its last reference and destroy it in between.
  if (scene) orgl::AddResourceRef(scene);
  if (m_scene) orgl::ReleaseResourceRef(m_scene);
  m_scene = scene;
  if (!scene) return;
  // Null bindings count as zero ids, and a count of 300 is cut to 256, the size of m_bindings.
  const u32 count = bindings ? std::min(bindings->count, kMaterialIds) : 0;
  for (u32 i = 0; i < count; ++i) {
    const u32 index = bindings->shaderIndices[i];
    scene->SetResourceNameHash(i, bindings->materialValues[i]);
    // Keeps m_boundCount equal to the number of ids whose binding is not empty. Rebinding id 0
    // from row 5 to row 70 takes a count of 3 down to 2 and back to 3.
    if (m_bindings[i] != kNoShaderIndex) --m_boundCount;
    m_bindings[i] = kNoShaderIndex;
    // An index past the table, such as 200 with 89 rows, puts null in the scene, yet it is
    // recorded and counted below as a bound id.
    scene->SetResource(i, ShaderAt(index));
    m_bindings[i] = index;
    if (index != kNoShaderIndex) ++m_boundCount;
  }
  // Comes after the loop so that a full list of 256 ids cannot leave a shader on the empty
  // material. Only the scene slot is cleared; the id's binding and count stay.
  scene->SetResource(kEmptyMaterial, nullptr);
}

// Clears just the slots this system had bound, leaving resources set by others on unbound ids. The
// scene itself stays held until BindScene replaces it or Term runs.
void CRenderSystem::UnbindScene() {
  if (!m_scene || m_boundCount == 0) return;
  for (u32 id = 0; id < kMaterialIds; ++id) {
    if (m_bindings[id] == kNoShaderIndex) continue;
    m_bindings[id] = kNoShaderIndex;
    m_scene->SetResource(id, nullptr);
    --m_boundCount;
  }
}

// Uses the material id as the table row. With two columns, id 2 and column 1 read word 2 * 2 + 1 =
// 5. Ids from the row count upwards, a column out of range, or an empty cell give a null override,
// which removes one set by an earlier selection.
void CRenderSystem::SelectMaterialColumn(u32 column) {
  if (!m_scene || m_boundCount == 0) return;
  const u32 columns = m_config.materialShaderColumns;
  for (u32 m = 0; m < kMaterialIds; ++m) {
    if (m_bindings[m] == kNoShaderIndex) continue;
    const u32 index =
        m < m_config.materialRows && column < columns ? m_materialShaders[u64{m} * columns + column] : kNoShaderIndex;
    m_scene->SetOverrideResource(m, ShaderAt(index));
  }
}

// Finds its ids through the bindings, so it has to run before UnbindScene; afterwards no id counts
// as bound and no override would be cleared.
void CRenderSystem::ClearSceneOverrides() {
  if (!m_scene) return;
  for (u32 m = 0; m < kMaterialIds; ++m)
    if (m_bindings[m] != kNoShaderIndex) m_scene->SetOverrideResource(m, nullptr);
}

namespace {
// Null on either side is ignored. Surplus words are dropped, and with too few words the cells
// beyond them keep their old contents.
void CopyTable(u32* table, u64 capacity, const u32* words, u32 count) {
  if (table && words) std::memcpy(table, words, std::min<u64>(count, capacity) * sizeof(u32));
}
// The sign is tested before the cast, as -1 would otherwise turn into a huge row. The column has
// its own test because row 0, column 2 of a two-column table would otherwise read word 2, which
// belongs to row 1.
u32 TableEntry(const u32* table, u32 rows, u32 columns, i32 row, u32 column, u32 none) {
  if (!table || row < 0 || u32(row) >= rows || column >= columns) return none;
  return table[u64(row) * columns + column];
}
}  // namespace

// Words are laid out row by row: the two cells of row 0 come first, then those of row 1.
void CRenderSystem::SetMaterialShaderTable(const u32* words, u32 count) {
  CopyTable(m_materialShaders, u64{m_config.materialRows} * m_config.materialShaderColumns, words, count);
}
void CRenderSystem::SetMaterialTableB(const u32* words, u32 count) {
  CopyTable(m_tableB, u64{m_config.materialRows} * m_config.tableBColumns, words, count);
}
void CRenderSystem::SetMaterialTableC(const u32* words, u32 count) {
  CopyTable(m_tableC, u64{m_config.materialRows} * m_config.tableCColumns, words, count);
}
// The answer for no shader is the same for a cell outside the table, an unset cell and a missing
// table, so callers cannot tell these apart.
u32 CRenderSystem::GetMaterialShaderIndex(i32 row, u32 column) const {
  return TableEntry(m_materialShaders, m_config.materialRows, m_config.materialShaderColumns, row, column,
                    kNoShaderIndex);
}
u32 CRenderSystem::GetMaterialTableB(i32 row, u32 column) const {
  return TableEntry(m_tableB, m_config.materialRows, m_config.tableBColumns, row, column, kEmptyMaterial);
}
u32 CRenderSystem::GetMaterialTableC(i32 row, u32 column) const {
  return TableEntry(m_tableC, m_config.materialRows, m_config.tableCColumns, row, column, kEmptyMaterial);
}

// Returns the id itself when the bound shader's record has the bit, otherwise 248. Asking about
// 248 therefore gives 248 either way.
u32 CRenderSystem::GetMaterialIdIfFlag(u32 materialId, u32 bit) const {
  // The bit limit keeps the shift below defined, since shifting a 32-bit value by 32 or more is
  // undefined.
  if (materialId >= kMaterialIds || bit >= 32) return kEmptyMaterial;
  const SShaderRecord* record = m_table.GetRecord(m_bindings[materialId]);
  return record && record->shader && (record->flags >> bit & 1) ? materialId : kEmptyMaterial;
}

// Goes from shader back to record, so it works without a binding. A shader that has no record in
// the table, or a bit of 32 and up, gives false.
bool CRenderSystem::ShaderHasFlag(const CShader* shader, u32 bit) const {
  const SShaderRecord* record = m_table.FindRecord(shader);
  return record && bit < 32 && (record->flags >> bit & 1);
}

// ---- feature maps and special slots ---------------------------------------------------------------------

bool CRenderSystem::AddFeatureShader(u32 shaderIndex, u32 mask) { return m_featureA.emplace(mask, shaderIndex).second; }
// The mask is the key although it is passed second. A mask already present is not overwritten; the
// result is false and the first row stays. The row is not range-checked here.
bool CRenderSystem::AddFeatureShaderB(u32 shaderIndex, u32 mask) { return m_featureB.emplace(mask, shaderIndex).second; }

// Matches the whole mask, not a subset of its bits: with masks 1 and 3 present, 2 finds nothing. A
// stored row past the table also gives null.
CShader* CRenderSystem::FindFeatureShader(u32 mask) const {
  const auto it = m_featureA.find(mask);
  return it == m_featureA.end() ? nullptr : ShaderAt(it->second);
}
CShader* CRenderSystem::FindFeatureShaderB(u32 mask) const {
  const auto it = m_featureB.find(mask);
  return it == m_featureB.end() ? nullptr : ShaderAt(it->second);
}

// A bad slot asserts in debug builds and is ignored otherwise. The shader index is stored
// unchecked; GetSpecialShader answers null if it lies past the table.
void CRenderSystem::SetSpecialSlot(ESpecialSlot slot, u32 shaderIndex) {
  assert(slot < kSpecialSlotCount);
  if (slot < kSpecialSlotCount) m_special[slot] = shaderIndex;
}
void CRenderSystem::ResetSpecialSlot(ESpecialSlot slot) { SetSpecialSlot(slot, kNoShaderIndex); }
void CRenderSystem::ResetSpecialSlots() { std::fill(std::begin(m_special), std::end(m_special), kNoShaderIndex); }
CShader* CRenderSystem::GetSpecialShader(ESpecialSlot slot) const { return ShaderAt(GetSpecialSlot(slot)); }

// ---- parameter forwards -------------------------------------------------------------------------------

void CRenderSystem::SetAmbientOcclusionAlbedoScale(f32 value) {
  // Writes to each row that exists, so the value reaches shaders whether or not they are bound to
  // the scene.
  for (u32 row = 0; row < m_table.GetCount(); ++row) m_table.SetAmbientOcclusionAlbedoScale(row, value);
}
void CRenderSystem::ApplyPatternConstants() {
  for (u32 row = 0; row < m_table.GetCount(); ++row) m_table.ApplyPatternDefaults(row);
}
void CRenderSystem::SetPatternMap(const orgl::S_TEXTURE_BINDING* texture, const orgl::S_FLOAT_MATRIX44* matrix,
                                  f32 value) {
  for (u32 row = 0; row < m_table.GetCount(); ++row) m_table.SetPatternMap(row, texture, matrix, value);
}

// Writes to this system's own object, even if another system's is current. The LPV and volumetric
// fog calls below instead change whichever object is current.
void CRenderSystem::SetOcclusionFaderValues(f32 a, f32 b) {
  if (!m_occlusionFader) return;
  m_occlusionFader->m_rates[0] = a;
  m_occlusionFader->m_rates[1] = b;
}
// Until SetSceneDefaults is called, this applies 1 and 1.
void CRenderSystem::SetOcclusionFaderValues() {
  SetOcclusionFaderValues(m_defaults.occlusionFader[0], m_defaults.occlusionFader[1]);
}

// Words 0 to 3 are the colour's four floats as raw bits, and words 4, 5 and 6 go to the three
// extra values. The index is passed on without a check here.
void CRenderSystem::SetIndexedRimEntry(u32 index, const u32 record[7]) {
  if (!m_indexedRim) return;
  m_indexedRim->SetRimExt0(index, record[4]);
  m_indexedRim->SetRimExt1(index, record[5]);
  orgl::S_FLOAT_VECTOR4 colour;
  // Copies bits rather than converting numbers: the word 0x3F800000 must arrive as 1.0, while a
  // cast would give 1065353216.0.
  std::memcpy(&colour, record, 16);
  m_indexedRim->SetRimColor(index, &colour);
  m_indexedRim->SetRimExt2(index, record[6]);
}

// The layers live in static height fog state, so the last caller wins across systems. The offset
// moves the first range only: 10 to 20 with offset 10 becomes 20 to 30, while the second range
// stays put.
void CRenderSystem::SetMaskLayers(const SMaskLayers& block, f32 offset) {
  for (u32 i = 0; i < 3; ++i) {
    const SMaskLayer& l = block.layers[i];
    // An empty or reversed second range, such as 100 to 100, is passed as switched off with the
    // stand-by range 0 to 1, so no zero-width range is handed on.
    const bool second = l.secondEnd > l.secondStart;
    orgl::CHeightFogAccessory::SetLayer(i, l.vector, l.start + offset, l.end + offset, second ? 1 : 0,
                                        second ? l.secondStart : 0.0f, second ? l.secondEnd : 1.0f);
    orgl::CHeightFogAccessory::SetFluctuationSpeed(i, l.scale);
    for (u32 t = 0; t < 4; ++t) {
      const f32* e = l.entries[t];
      orgl::CHeightFogAccessory::SetFluctuation(i, t, e[0], e[1], e[2], e[3], e[4]);
    }
  }
}
// Uses the layers given to SetSceneDefaults, or zeroed layers if there were none.
void CRenderSystem::ResetMaskLayers() { SetMaskLayers(m_defaults.maskLayers, 0.0f); }

// The volume is switched on only if the settings, the caller and a source agree. Otherwise size,
// texture, matrices, blend and cascade count keep their last values, while the merge, scale and
// view settings are still written.
void CRenderSystem::ApplyLpvSettings(const SLpvSettings& settings, const SLightVolumeSource* source, u32 enable) {
  orgl::CLPVParameter* lpv = orgl::CLPVAccessory::GetParameter();
  if (!lpv) return;
  u8 on = 0;
  if (settings.enabled && enable && source) {
    lpv->SetVolumeSize(source->gridSize[0], source->gridSize[1], source->gridSize[2]);
    lpv->SetVolumeTexture(source->accumulation);
    for (u32 pair = 0; pair < 2; ++pair) lpv->SetCascadeMatrices(&pair, &source->matrices[pair][0], &source->matrices[pair][1]);
    // The blend setting counts only from two cascades on and is kept at or above epsilon; with one
    // cascade, 0.5 is replaced by epsilon.
    const f32 blend = source->cascadeCount >= 2 ? std::max(settings.blend, orgl::kMathsEpsilon) : orgl::kMathsEpsilon;
    lpv->SetSHBlendRegion(&blend);
    lpv->SetCascadeLevelCount(&source->cascadeCount);
    on = 1;
  }
  lpv->SetUseDiffuseInterreflection(&on);
  lpv->SetMergeLerp(&settings.levels, settings.start, settings.end, settings.fraction);
  const f32 one = 1.0f;
  // Resets the scale to 1, so ApplyLpvIntensity must be called after ApplyLpvSettings for its
  // intensity to last.
  lpv->SetDiffuseScale(&one);
  const u8 off = 0;
  lpv->SetViewGIOnly(&off);
}

void CRenderSystem::ApplyLpvIntensity(f32 intensity) {
  if (orgl::CLPVParameter* lpv = orgl::CLPVAccessory::GetParameter()) lpv->SetDiffuseScale(&intensity);
}

// Reads both elements of the pair, so it must not be null; the texture is passed through as it is.
void CRenderSystem::SetVolumetricFogRange(const f32 pair[2], orgl::CDX11Texture* texture) {
  orgl::CVolumetricFogParameter* fog = orgl::CVolumetricFogAccessory::GetParameter();
  if (!fog) return;
  fog->SetTexture(texture);
  fog->SetScales(&pair[0], &pair[1]);
}
