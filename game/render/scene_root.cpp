/*
 * Builds, adjusts and tears down the one object that scenes are drawn through, together with the
 * fixed tables it feeds to the renderer and the render system. Creation runs in stages (default
 * textures, pass-block defaults, engine scene, target pool, then renderer, render system and
 * environment), and a failure at any stage goes through the same Term that ends a finished root.
 * Four things outside the root follow its life: g_pSceneRoot, the draw list's render system
 * pointer, the target pool and the global pass-block defaults. The later functions work on a built
 * root: they load environments or walk the material and shader tables to set shader constants and
 * textures.
 */
#include "game/render/scene_root.h"

#include <algorithm>
#include <bit>
#include <cassert>
#include <cstring>
#include <new>

#include "engine/gfx/device.h"
#include "engine/gfx/texture.h"
#include "engine/scene/model_data.h"
#include "engine/scene/scene.h"
#include "game/render/shadow_slot_manager.h"
#include "engine/shader/output_accessories.h"
#include "engine/shader/pb_shader.h"
#include "engine/shader/shader.h"
#include "game/render/render_target_pool.h"
#include "game/render/draw_list_drawing.h"
#include "game/render/environment_set.h"
#include "game/render/mesh_part_drawing.h"
#include "game/render/render_system.h"

// Set as the last step of CreateSceneRoot, so it is still null while Init runs; nothing called
// from Init may count on it.
CSceneRoot* g_pSceneRoot = nullptr;

namespace {

// Lets one u32 table hold integers and floats side by side. Whoever reads a float word has to turn
// it back with bit_cast, since a plain conversion would change the number.
constexpr u32 AsWord(f32 v) { return std::bit_cast<u32>(v); }

}  // namespace

// ---- materials ------------------------------------------------------------------------------------------

const SSceneMaterial kSceneMaterials[kSceneMaterialCount] = {
    {"CNS", 0, 42, 89, 89, 26},           {"PBB-ANSss", 1, 60, 81, 89, 26},
    {"PBB-ANbSss", 1, 59, 80, 89, 26},    {"PBB-ACcrNSss", 1, 50, 71, 89, 26},
    {"PBB-ACcrNbSss", 1, 49, 70, 89, 26}, {"PBB-AIriNbSss", 1, 56, 77, 89, 26},
    {"PBB-AIriNSss", 1, 57, 78, 89, 26},  {"EYET", 1, 43, 89, 89, 26},
    {"PBAB-AGfIriN", 1, 45, 66, 89, 26},  {"PBAB-ACGfIriN", 1, 44, 65, 89, 26},
    {"PBAS-AN", 1, 47, 68, 89, 26},       {"PBAS-ACcrN", 1, 46, 67, 89, 26},
    {"PBB-N", 1, 62, 83, 89, 26},         {"PBB-EmN", 1, 63, 84, 89, 26},
    {"PBB-AN", 1, 58, 79, 89, 26},        {"PBB-ACcrN", 1, 46, 69, 89, 26},
    {"PBB-Gf", 1, 61, 82, 89, 26},        {"PBB-Spo", 1, 64, 85, 89, 26},
    {"PBB-ANScm", 1, 58, 79, 89, 248},    {"PBB-AGfIriN", 1, 52, 73, 89, 26},
    {"PBB-AEmGfIriN", 1, 53, 74, 89, 26}, {"PBB-AGfIriNWtp", 1, 54, 75, 89, 26},
    {"PBB-ACGfIriN", 1, 51, 72, 89, 26},  {"PBB-AIriN", 1, 55, 76, 89, 26},
    {"STD", 1, 86, 89, 89, 26},           {"SKYD", 3, 31, 89, 89, 32},
    {"NOREF_SM", 5, 0, 89, 89, 32},       {"NOREF_SM_C", 5, 1, 89, 89, 32},
    {"NOREF_SMTRBR", 5, 2, 89, 89, 32},   {"NOREF_SMTRCP", 5, 3, 89, 89, 32},
    {"NOREF_SMTRFR", 5, 4, 89, 89, 32},   {"UNKNOWN", 0, 87, 88, 89, 26},
};

// The limit is part of the key: names that agree in their first 33 characters get the same hash.
u32 HashMaterialName(const char* name) { return orgl::HashParameterName(name, kMaterialNameLimit); }

// Hashes each row's name on every call and returns the first match, so two names with equal hashes
// would hide the later row.
const SSceneMaterial* FindSceneMaterial(u32 hash) {
  for (const SSceneMaterial& m : kSceneMaterials)
    if (HashMaterialName(m.name) == hash) return &m;
  return nullptr;
}

// Row i of kSceneMaterials becomes index i in each table, which makes the row order the material
// index used by the render system. B and C are interleaved: material 18 puts 79 at entryBC[36] and
// 89 at entryBC[37].
void BuildSceneMaterialTables(SSceneMaterialTables* out) {
  for (u32 i = 0; i < kSceneMaterialCount; ++i) {
    const SSceneMaterial& m = kSceneMaterials[i];
    out->entryA[i] = m.entryA;
    out->hashes[i] = HashMaterialName(m.name);
    out->entryBC[i * 2] = m.entryB;
    out->entryBC[i * 2 + 1] = m.entryC;
    out->classes[i] = m.materialClass;
    out->empty[i] = kEmptyMaterial;
  }
}

// ---- fixed records -------------------------------------------------------------------------------------

void InitSceneRenderStates(SSceneRenderStates* s) {
  *s = {};
  // Words 0, 15 and 16 keep the zero from the reset above.
  for (u32 k = 1; k <= 14; ++k) s->words[k] = 1;
  static constexpr u32 kGroups[9][4] = {{1, 2, 8, 136},  {1, 2, 8, 8},    {1, 2, 8, 8},
                                        {1, 2, 16, 16},  {1, 2, 20, 20},  {1, 2, 16, 16},
                                        {1, 2, 32, 255}, {1, 2, 32, 255}, {1, 2, 32, 255}};
  // Copies all 36 words at once, which relies on kGroups and s->groups having the same 9 by 4
  // shape.
  std::memcpy(s->groups, kGroups, sizeof kGroups);
  for (auto& t : s->triples) t[0] = 7, t[1] = 255, t[2] = 255;
  s->flags[0] = 0x10;  // bit 0 clear, bit 4 set
  s->flags[1] = s->flags[2] = 0;
}

// The position of a word is its meaning: Init copies words 0-17 and 18-30 as two runs and picks
// 31-34, 50 and 51 by index. Inserting or removing a word shifts all that follow.
const u32 kPassParameterDefaults[52] = {
    AsWord(50.0f), 0, AsWord(0.1f), AsWord(2.0f), AsWord(0.9f), 8, 3, AsWord(15.0f), 13, AsWord(10.0f),          // 0-9
    0, 0, 1, 1, 1, 1, 1, 1, 256, AsWord(0.5f),                                          // 10-19
    1, AsWord(-0.5f), AsWord(0.5f), 0, AsWord(100.0f), AsWord(0.1f), 0, 1, 0, 1,                       // 20-29
    0, AsWord(1.0f), AsWord(1.0f), AsWord(1.0f), 0, 0, AsWord(1.4f), AsWord(1.6f), AsWord(2.0f), AsWord(2.0f),        // 30-39
    0, 2, 0xFFFFFFFFu, 0, 1, AsWord(0.3f), 0, AsWord(0.5f), AsWord(0.99f), AsWord(0.5f),               // 40-49
    AsWord(1.0f), AsWord(1.0f),                                                              // 50-51
};
const u32 kPassParameterDefaultsB[6] = {AsWord(0.012f), 0, AsWord(0.0075f), AsWord(0.007f), 25, AsWord(100.0f)};

const SGBufferConfig kSceneGBufferConfig{};  // 8, 0, {0, 1, 1, 2, 3, 5, 2, 5, -1}, 7, 3, {0, 1, 2}

// Each row is two lists of nine words, eight entries and then the count in use. The first half of
// row 1 lists 0, 1, 2, 5 and 7 and ends with 5; the first half of row 2 is empty, with count 0.
const u32 kSceneTargetLists[3][18] = {
    {0, 1, 2, 3, 5, 4, 6, 0, 7, /**/ 0, 1, 2, 3, 5, 4, 6, 0, 7},
    {0, 1, 2, 5, 7, 0, 0, 0, 5, /**/ 0, 1, 2, 5, 7, 0, 0, 0, 5},
    {0, 0, 0, 0, 0, 0, 0, 0, 0, /**/ 0, 1, 2, 3, 5, 4, 6, 0, 7},
};
// Same layout as above: the first list is empty, the second has the three entries 0, 1 and 2.
const u32 kSceneReflectionTargetLists[18] = {0, 0, 0, 0, 0, 0, 0, 0, 0, /**/ 0, 1, 2, 0, 0, 0, 0, 0, 3};

// The record needs room for kRenderConfigWords words. Words 13 and 18 keep whatever the caller had
// there, so a caller that reads them must set them itself.
void InitRenderConfigDefaults(u32* r) {
  static constexpr u32 kWords[kRenderConfigWords] = {
      0, AsWord(-1.0f), 0, 0, AsWord(0.9f), AsWord(0.9f), AsWord(0.9f), AsWord(1.0f), AsWord(0.07f), AsWord(0.3f), AsWord(-1.0f), AsWord(-0.2f), AsWord(1.0f),
      0 /* 13 */, AsWord(1.0f), AsWord(1.0f), AsWord(1.0f), AsWord(1.0f), 0 /* 18 */, 0, AsWord(32000.0f), AsWord(32000.0f), AsWord(16000.0f),
      AsWord(16000.0f), AsWord(100.0f), 1920, 1080, AsWord(100.0f), 0, 0, 0, 0, 0, 0, 0, 0};
  for (u32 k = 0; k < kRenderConfigWords; ++k)
    if (k != 13 && k != 18) r[k] = kWords[k];
}

void AssignRenderSystemSlots(CRenderSystem* system) {
  // The maps store the mask first, while the call takes the row first.
  for (const auto& [mask, row] : kFeatureMapA) (void)system->AddFeatureShader(row, mask);
  for (const auto& [mask, row] : kFeatureMapB) (void)system->AddFeatureShaderB(row, mask);
  // Slot s takes the row at the same index, so kSpecialSlotRows has to follow the order of
  // ESpecialSlot.
  for (u32 s = 0; s < kSpecialSlotCount; ++s) system->SetSpecialSlot(static_cast<ESpecialSlot>(s), kSpecialSlotRows[s]);
}

// A plain search, for example 39 gives 10626 and 40 gives 0. LoadStageEnvironment reads 0 as
// nothing more to load, so 0 cannot serve as a file id here.
u32 StageExtraTextureFile(u32 stage) {
  static constexpr u32 kStages[10][2] = {{13, 10621}, {19, 10622}, {21, 10623}, {36, 10624}, {38, 10625},
                                         {39, 10626}, {60, 10627}, {61, 10628}, {63, 10629}, {64, 10630}};
  for (const auto& [s, file] : kStages)
    if (s == stage) return file;
  return 0;
}

// ---- the root -------------------------------------------------------------------------------------------

namespace {

// Fills the single texel through a write lock and returns the texture with a reference that the
// caller owns. Null comes back without a device, when creation fails, or when the lock fails; in
// the last case the new texture is released first.
orgl::CDX11Texture* MakeSolidTexture(orgl::CDX11GraphicsDevice* device, u32 texel) {
  orgl::CDX11Texture* texture = device ? device->CreateRenderTarget(1, 1, 1, 1, 0) : nullptr;
  if (!texture) return nullptr;
  orgl::S_LOCKED_TEXTURE locked;
  if (!texture->LockLevel(0, orgl::kLockWrite, &locked)) {
    orgl::ReleaseResourceRef(texture);
    return nullptr;
  }
  std::memcpy(locked.data, &texel, 4);
  texture->UnlockLevel(0);
  return texture;
}

// Clearing the pointer makes a second call do nothing, which Term needs when creation stopped
// early.
void DropSolidTexture(orgl::CDX11Texture** texture) {
  if (*texture) orgl::ReleaseResourceRef(*texture);
  *texture = nullptr;
}

// A window uses the render height and any other mode the display height. A callback that is not
// set counts as 0, and a missing windowed callback as not windowed.
u32 PoolHeight(const SSceneRootScreen& s) {
  if (s.windowed && s.windowed()) return s.renderHeight ? s.renderHeight() : 0;
  return s.displayHeight ? s.displayHeight() : 0;
}

}  // namespace

CSceneRoot* CreateSceneRoot(orgl::IMemoryAllocator* allocator, u64 parameter, const SSceneRootDesc& desc) {
  assert(allocator && "the root comes from an allocator");
  assert(!g_pSceneRoot && "one scene root at a time");
  void* block = allocator->AllocAligned(sizeof(CSceneRoot), alignof(CSceneRoot), &orgl::kAllocInfoGame);
  if (!block) return nullptr;
  CSceneRoot* root = new (block) CSceneRoot();
  // These are set before Init because its steps read desc and allocate through allocator, and Term
  // frees through the same allocator.
  root->allocator = allocator;
  root->parameter = parameter;
  root->desc = desc;
  if (!root->Init()) {
    // Init may have stopped at any step, so Term releases what exists. The destructor is defaulted
    // and releases none of it, which is why Term has to run first.
    root->Term();
    root->~CSceneRoot();
    allocator->Free(block);
    g_pSceneRoot = nullptr;
    return nullptr;
  }
  g_pSceneRoot = root;
  return root;
}

// Applies a shadows setting to the live shadow maps. Going from 1 to 2 makes the texture again; a
// second call with 2 returns true and keeps it, provided its size already matches.
bool RefreshSceneRenderSettings(CSceneRoot* root, u32 shadowsSetting) {
  if (!root) return false;
  // Compared before the next line overwrites the old value. The new setting is stored even when
  // there are no shadow slots and the call returns false.
  const bool changed = root->desc.shadowsSetting != shadowsSetting;
  root->desc.shadowsSetting = shadowsSetting;
  CShadowSlotManager* shadows = root->renderer ? root->renderer->GetShadowSlots() : nullptr;
  if (!shadows) return false;
  // The maps only change size with the setting.
  if (!changed && shadows->GetTextureSize() == GetShadowMapSize(shadowsSetting)) return true;
  return shadows->RecreateTexture(root->desc.device, shadowsSetting);
}

void DestroySceneRoot(CSceneRoot* root) {
  if (!root) return;
  // Copied out first, because the member is gone once the destructor has run and the block still
  // has to be freed.
  orgl::IMemoryAllocator* allocator = root->allocator;
  root->Term();
  root->~CSceneRoot();
  allocator->Free(root);
}

// Runs the creation steps in the order they depend on each other and stops at the first failure,
// leaving the cleanup to CreateSceneRoot.
bool CSceneRoot::Init() {
  InitSceneRenderStates(&renderStates);
  if (!CreateDefaultTextures()) return false;
  // The pass blocks and light groups start from the frame's defaults.
  const u32* d = kPassParameterDefaults;
  SPassBlockDefaults blockDefaults;
  blockDefaults.occlusionFader[0] = std::bit_cast<f32>(d[32]);
  blockDefaults.occlusionFader[1] = std::bit_cast<f32>(d[33]);
  blockDefaults.groupWords[0] = d[34];
  blockDefaults.groupWords[1] = d[31];
  blockDefaults.groupPair[0] = std::bit_cast<f32>(d[50]);
  blockDefaults.groupPair[1] = std::bit_cast<f32>(d[51]);
  // The two copies split words 0-30 without a gap: 18 words here, then 13 from word 18 on. The
  // target arrays need at least that many elements.
  std::copy(d, d + 18, blockDefaults.ambientOcclusion);
  std::copy(d + 18, d + 31, blockDefaults.reflection);
  // The old defaults are saved before they are replaced, and the flag tells Term that there is
  // something to put back. A failure in CreateDefaultTextures comes earlier and leaves both the
  // flag and the global defaults untouched.
  previousBlockDefaults = GetPassBlockDefaults();
  blockDefaultsSet = true;
  SetPassBlockDefaults(blockDefaults);
  scene = orgl::CScene::Create(desc.device, allocator);
  if (!scene) return false;
  // The pool has to exist before CreateRendering, where the renderer is given poolSource and
  // acquires its targets. There is no renderer yet, so this call skips the hand-over to it.
  if (!RecreateRenderTargetPool(this)) return false;
  return CreateRendering();
}

// Tries all three even if one fails; Term drops those that were made. The black texel is 0 in all
// four bytes, so its alpha is 0 too.
bool CSceneRoot::CreateDefaultTextures() {
  white = MakeSolidTexture(desc.device, 0xFFFFFFFFu);
  black = MakeSolidTexture(desc.device, 0);
  third = MakeSolidTexture(desc.device, 0xFFFFFFFFu);
  return white && black && third;
}

// Makes the renderer, the render system and the empty environment set, and wires them together. On
// false the members made so far stay set for Term to release.
bool CSceneRoot::CreateRendering() {
  SRendererDesc r;
  r.scene = scene;
  r.switches = switches.words;
  // The renderer gets the address of the member, so a new pool can be put behind the same source
  // later. The member must stay in place while the renderer lives.
  r.pool = &poolSource;
  r.device = desc.device;
  r.shadowsSetting = desc.shadowsSetting;
  renderer = CRenderer::Create(allocator, r);
  if (!renderer || !renderer->AcquireTargets(kSceneGBufferConfig)) return false;
  renderer->SetTargetLists(kSceneTargetLists[0], kSceneTargetLists[1], kSceneTargetLists[2]);
  renderer->SetReflectionTargetLists(kSceneReflectionTargetLists);
  renderer->SetSharedResources(white, black);
  renderer->SetSharedResourceB(third);

  oneByteBlock = static_cast<u8*>(allocator->Alloc(1, &orgl::kAllocInfoGame));
  if (!oneByteBlock) return false;
  *oneByteBlock = 0;
  BuildSceneMaterialTables(&materials);
  orgl::CDX11Texture* first = renderer->GetMainTarget();
  const u32 width = first ? first->m_binding.width : 0, height = first ? first->m_binding.height : 0;
  // The root owns the shader loads unless told otherwise; the shadow
  // casters take view 0's single mapper when none is given.
  const CViewPassBlock* view0 = renderer->GetViewBlock(0);
  orgl::CShadowMapper* mapper = desc.shadowMapper ? desc.shadowMapper : view0 ? view0->singleMapper : nullptr;
  const SRenderSystemConfig config =
      MakeRenderSystemConfig(allocator, desc.shaderFileAllocator ? desc.shaderFileAllocator : allocator,
                             desc.loadToken ? desc.loadToken : this, mapper, width, height);
  // A system that cannot be made leaves the root without game shaders; one
  // that cannot load fails the root.
  renderSystem = CreateRenderSystem(allocator, config);
  if (renderSystem) {
    if (!renderSystem->Load()) return false;
    AssignRenderSystemSlots(renderSystem);
    // The bindings struct is a local, but the tables it points to are members of the root and last
    // as long as the root does.
    const SSceneBindings bindings{kSceneMaterialCount, materials.entryA, materials.hashes};
    renderSystem->BindScene(scene, &bindings);
    renderSystem->SetMaterialShaderTable(materials.entryBC, kSceneMaterialCount * 2);
    renderSystem->SetMaterialTableB(materials.classes, kSceneMaterialCount);
    renderSystem->SetMaterialTableC(materials.empty, kSceneMaterialCount);
    SRenderSceneDefaults sceneDefaults;
    // Words 32 and 33 also went into the pass-block defaults in Init; reading the same words here
    // keeps the two in agreement.
    sceneDefaults.occlusionFader[0] = std::bit_cast<f32>(kPassParameterDefaults[32]);
    sceneDefaults.occlusionFader[1] = std::bit_cast<f32>(kPassParameterDefaults[33]);
    for (SMaskLayer& layer : sceneDefaults.maskLayers.layers) {
      layer = {};
      layer.vector[0] = layer.vector[1] = layer.vector[2] = 1.0f;
      layer.secondStart = 100.0f;
      layer.secondEnd = 1100.0f;
      layer.start = 100.0f;
    }
    renderSystem->SetSceneDefaults(sceneDefaults);
    renderer->SetRenderSystem(renderSystem);
  }
  // Done outside the branch so that the draw list gets null, not an older pointer, when there is
  // no render system.
  g_DrawListSceneRoot.renderSystem = renderSystem;
  environment = CreateEnvironmentSet(allocator);
  return environment != nullptr;
}

// Works from any stage of creation: each pointer is tested, released and cleared, so a second call
// does nothing more. The order matters: the renderer goes before the pool it borrows targets from,
// and before the default textures it was given.
void CSceneRoot::Term() {
  if (g_pSceneRoot == this) g_pSceneRoot = nullptr;
  if (environment) DestroyEnvironmentSet(environment);
  environment = nullptr;
  // Compared while renderSystem is still valid, so that a pointer set by someone else is left
  // alone.
  if (g_DrawListSceneRoot.renderSystem == renderSystem) g_DrawListSceneRoot.renderSystem = nullptr;
  if (renderer) CRenderer::Destroy(renderer);
  renderer = nullptr;
  if (renderSystem) {
    // Slots, feature shaders, overrides and the scene binding are undone while the system and the
    // scene both still exist; the scene is released further down.
    renderSystem->ResetSpecialSlots();
    renderSystem->ClearFeatureShaders();
    renderSystem->ClearSceneOverrides();
    renderSystem->UnbindScene();
    renderSystem->Unload();
    DestroyRenderSystem(renderSystem);
    // The G-buffer options its shaders registered sit in the system
    // object's heap, which is gone before static destruction.
    orgl::CGBufferAccOptions::Instance().Clear();
  }
  renderSystem = nullptr;
  if (oneByteBlock) allocator->Free(oneByteBlock);
  oneByteBlock = nullptr;
  // The pool is shared through a global, so the destroy call takes no argument and root->pool
  // merely tells whether there is one.
  if (pool) DestroyRenderTargetPool();
  pool = nullptr;
  poolSource = CRenderTargetPoolSource(nullptr);
  if (scene) orgl::ReleaseResourceRef(scene);
  scene = nullptr;
  DropSolidTexture(&third);
  DropSolidTexture(&black);
  DropSolidTexture(&white);
  // Blocks made after the root start from the defaults before it.
  if (blockDefaultsSet) SetPassBlockDefaults(previousBlockDefaults);
  blockDefaultsSet = false;
}

// Does not release or acquire the renderer's targets. Once a renderer holds targets, the caller
// returns them before this call and acquires them again after it.
CRenderTargetPool* RecreateRenderTargetPool(CSceneRoot* root) {
  const SSceneRootScreen& s = root->desc.screen;
  const u32 width = s.width ? s.width() : 0, height = PoolHeight(s);
  // Calls the overload that takes a device and a size, not this function again. If it fails, pool
  // and poolSource both hold null and the renderer is not told.
  root->pool = RecreateRenderTargetPool(root->desc.device, width, height);
  root->poolSource = CRenderTargetPoolSource(root->pool);
  if (root->pool && root->renderer) root->renderer->SetTargetPool(&root->poolSource);
  return root->pool;
}

// ---- environment ----------------------------------------------------------------------------------------

bool LoadEnvironment(CEnvironmentSet* set, u32 index) {
  if (!set) return false;
  // Each load runs only if the one before it succeeded. Index 4 reads 10635, then 10605, then
  // 10615.
  const bool presets = set->LoadPresets(kEnvironmentPresetFile + index);
  const bool a = presets && set->LoadTextureA(kEnvironmentTextureAFile + index);
  const bool b = a && set->LoadTextureB(kEnvironmentTextureBFile + index);
  if (b) return true;
  // A partly loaded environment is never left behind.
  set->Unload();
  return false;
}

bool LoadPreviewEnvironment(CEnvironmentSet* set, const CEnvironmentSet* stage, u32 index) {
  if (!set) return false;
  // Sharing needs another set that has presets; without one, or when stage is the set itself, the
  // whole environment is loaded from files.
  if (!stage || stage == set || !stage->presets || stage->presetCount == 0) return LoadEnvironment(set, index);
  if (!set->LoadPresets(kEnvironmentPresetFile + index)) {
    set->Unload();
    return false;
  }
  set->ShareTextures(*stage);
  return true;
}

bool LoadStageEnvironment(CSceneRoot* root, u32 index, u32 stage) {
  // Stored before loading, so after a failure it names the environment that was asked for, not one
  // that is loaded. UnloadStageEnvironment does not reset it.
  root->environmentIndex = index;
  if (!LoadEnvironment(root->environment, index)) return false;
  const u32 extra = StageExtraTextureFile(stage);
  if (extra == 0) return true;
  if (root->environment->LoadStageTexture(extra)) return true;
  // The first three files did load here; they are dropped so that a false result leaves the set
  // empty.
  root->environment->Unload();
  return false;
}

void UnloadStageEnvironment(CSceneRoot* root) {
  if (root->environment) root->environment->Unload();
}

// ---- shader-wide settings -------------------------------------------------------------------------------

namespace {

// Null covers three cases at once: no render system, an entry of kNoShaderEntry or above, and a
// table row without a shader.
orgl::CShader* EntryShader(const CSceneRoot* root, u32 entry) {
  return root->renderSystem && entry < kNoShaderEntry ? root->renderSystem->GetShaderTable().GetShader(entry)
                                                      : nullptr;
}

// This list also guards the static_cast in SetSceneTextures, so a type id may be added only if its
// shaders derive from CPhysicallyBasedStandardShader.
bool TakesSceneTextures(u32 typeId) { return typeId == 9 || typeId == 10 || typeId == 25 || typeId == 27; }

}  // namespace

void SetPatternMap(CSceneRoot* root, const orgl::S_TEXTURE_BINDING* texture, orgl::CResource* holder,
                   const orgl::S_FLOAT_MATRIX44& matrix, f32 factor) {
  // Materials can share an entry, as rows 14 and 18 do with 58. Such a shader is set twice with
  // the same values, which changes nothing.
  for (const SSceneMaterial& m : kSceneMaterials) {
    orgl::CShader* shader = EntryShader(root, m.entryA);
    if (!shader || !shader->FindAccessory("PatternMap")) continue;
    shader->SetTextureParameter(kPatternTextureSlot, texture, holder);
    shader->SetConstantByName("mW2Pt", orgl::eSPT_MATRIX, 1, &matrix);
    shader->SetConstantByName("fPtn", orgl::eSPT_FLOAT, 1, &factor);
  }
}

void SetSceneTextures(CSceneRoot* root, u32 mode, const orgl::S_TEXTURE_BINDING* texture1, orgl::CResource* holder1,
                      const orgl::S_TEXTURE_BINDING* texture2, orgl::CResource* holder2,
                      orgl::CPhysicallyBasedShaderParameter* resource) {
  if (mode != 0 || !root->renderSystem) return;
  const CShaderTable& table = root->renderSystem->GetShaderTable();
  for (u32 i = 0; i < kSceneMaterialCount; ++i) {
    const SSceneMaterial& m = kSceneMaterials[i];
    // Kind and entry are checked first so that GetRecord is asked for valid rows alone.
    if (m.kind != 1 || m.entryA >= kNoShaderEntry) continue;
    const SShaderRecord* record = table.GetRecord(m.entryA);
    if (!record || !TakesSceneTextures(record->typeId)) continue;
    // The entry-A shader and the one the scene binds the material to now.
    orgl::CShader* shaders[2] = {record->shader, table.GetShader(root->renderSystem->GetBinding(i))};
    // Both lookups often lead to one shader; clearing the second avoids setting it twice.
    if (shaders[1] == shaders[0]) shaders[1] = nullptr;
    for (orgl::CShader* shader : shaders) {
      // The type is checked again because the bound shader can be of another type than the
      // material's entry A, and the cast below depends on it.
      const SShaderRecord* own = shader ? table.FindRecord(shader) : nullptr;
      if (!own || !TakesSceneTextures(own->typeId)) continue;
      static_cast<orgl::CPhysicallyBasedStandardShader*>(shader)->SetShaderParameter(resource);
      shader->SetTextureParameter(kAmbientTextureSlot, texture1, holder1);
      shader->SetTextureParameter(kAmbientTextureSlot + 1, texture2, holder2);
    }
  }
}

void SetShaderFloatPair(CSceneRoot* root, f32 a, f32 b) {
  if (!root->renderSystem) return;
  const CShaderTable& table = root->renderSystem->GetShaderTable();
  // Walks the whole shader table, not the materials, so shaders that no material names are reached
  // too.
  for (u32 row = 0; row < table.GetCount(); ++row) {
    const SShaderRecord* record = table.GetRecord(row);
    if (!record || !record->shader || record->typeId != 4) continue;
    record->shader->SetConstantByName("mTwinkleRGBScale", orgl::eSPT_FLOAT, 1, &a);
    record->shader->SetConstantByName("mTwinkleAlphaScale", orgl::eSPT_FLOAT, 1, &b);
  }
}
