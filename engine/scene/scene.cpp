/*
 * Runs a scene from Begin to End and picks the shader for a mesh while it is open. Begin fills the
 * scene's own environment from a base context and hands it to the shared state manager; context
 * overrides, shadow maps and shader passes then change it or redirect the shader slots, and their
 * closing calls put the defaults back. LookupShader reads the slot scale and base that these calls
 * set. Shaders sit in slots under name hashes, and ResolveModelParameterSlots writes the matching
 * slot into a model's meshes ahead of lookup.
 */
#include "engine/scene/scene.h"

#include <algorithm>
#include <cstring>
#include <new>

#include "engine/core/system.h"
#include "engine/gfx/device.h"
#include "engine/scene/model_data.h"
#include "engine/scene/scene_context.h"
#include "engine/shader/shader.h"
#include "engine/shader/shader_state_manager.h"

namespace orgl {

namespace {

// Shaders, contexts and shadow mappers are counted without the lock.
void HoldPlain(CResource* object) {
  if (object) ++object->m_refCount;
}
void DropPlain(CResource* object) {
  if (object) ReleaseOwnedResource(object);
}

// Fog words parked by SetContextOverride.
constexpr u32 kFogModeWord = 4;
// These count 32-bit words, not bytes: word 7 starts at byte 28 of the fog block and word 11 at
// byte 44.
constexpr u32 kScatterWordA = 7, kScatterWordB = 11;

u32* FogWords(S_FOG_BLOCK* fog) { return reinterpret_cast<u32*>(fog); }

}  // namespace

// Returns a scene holding one reference for the caller, or null when there is no allocator or no
// memory. The device may be null; otherwise the scene keeps a reference to it until Destroy.
CScene* CScene::Create(CDX11GraphicsDevice* device, IMemoryAllocator* allocator) {
  if (!allocator) allocator = g_pSystem ? g_pSystem->GetAllocator() : nullptr;
  if (!allocator) return nullptr;
  const S_ALLOCATION_INFO info = AllocInfo(kAllocTagScene);
  void* memory = allocator->AllocAlignedZeroed(sizeof(CScene), alignof(CScene), &info);
  if (!memory) return nullptr;
  auto* scene = new (memory) CScene();
  scene->m_allocator = allocator;
  if (device) AddResourceRef(device);
  scene->m_device = device;
  // The environment points into the scene object itself, so a scene must stay at its address.
  scene->m_environment.camera = &scene->m_camera;
  scene->m_refCount = 1;
  return scene;
}

void CScene::Destroy() {
  // The shared state manager must not keep reading a freed environment.
  CShaderStateManager* manager = CShaderStateManager::Peek();
  if (manager && (manager->GetEnvironment() == &m_environment || manager->m_occlusionEnvironment == &m_environment))
    manager->SetEnvironment(nullptr);
  SetExtraReference(nullptr);
  for (u32 i = 0; i < kSlots; ++i) {
    DropPlain(m_resources[i]);
    m_resources[i] = nullptr;
    DropPlain(m_overrideResources[i]);
    m_overrideResources[i] = nullptr;
  }
  if (m_device) ReleaseResourceRef(m_device);
  m_device = nullptr;
  // The allocator is copied out first because the destructor ends the life of the member that
  // names it.
  IMemoryAllocator* allocator = m_allocator;
  this->~CScene();
  allocator->Free(this);
}

// Ends the shader in use, if there is one, and forgets it, so a repeated call does nothing. It
// runs before slots or passes change, while the shader is still referenced.
void CScene::EndActiveShader() {
  if (m_activeShader) m_activeShader->End();
  m_activeShader = nullptr;
}

void CScene::HandEnvironment() {
  if (m_stateManager) m_stateManager->SetEnvironment(&m_environment);
}

// Opens the scene. It is refused while another Begin is open, without a context of kind 0, or
// without a state manager; these checks come before the first change, so a refusal leaves the
// scene as it was.
bool CScene::Begin(const S_CAMERA& camera, const S_FOG_BLOCK* fog, CSceneContext* context) {
  if (m_baseContext || !context || context->Kind() != 0) return false;
  CShaderStateManager* manager = CShaderStateManager::Peek();
  if (!manager) return false;
  std::fill(std::begin(manager->m_rebind), std::end(manager->m_rebind), u8{1});
  AddResourceRef(manager);
  m_stateManager = manager;
  HoldPlain(context);
  m_camera = camera;
  // The fill comes first so that the fog, camera and shadow values set after it win over whatever
  // the context wrote.
  context->FillEnvironment(&m_environment);
  if (fog)
    m_environment.fog = *fog;
  else
    m_environment.fog.mode = eFOG_OFF;
  m_environment.camera = &m_camera;
  m_environment.shadow = m_extra;
  m_baseContext = m_appliedContext = context;
  if (context->m_capacity & kContextExtras)
    manager->SetEnvironmentBlocks(&m_environment);
  else
    manager->SetEnvironment(&m_environment);
  m_slotScale = 1;
  m_slotBase = 0;
  if (m_extra) m_extra->OnSceneBegin(this);
  return true;
}

void CScene::End() {
  EndActiveShader();
  // An additive context must come off while the base context and the state manager are still held,
  // since Unapply is given both.
  if (m_appliedContext && m_appliedContext->Kind() == kContextAdditive)
    CSceneContext::Unapply(m_appliedContext, &m_environment, m_stateManager, m_baseContext);
  m_appliedContext = nullptr;
  DropPlain(m_baseContext);
  m_baseContext = nullptr;
  if (m_stateManager) ReleaseResourceRef(m_stateManager);
  m_stateManager = nullptr;
  if (m_extra) m_extra->OnSceneEnd(this);
  m_environmentSuppressed = 0;
  m_slotScale = 1;
  m_slotBase = 0;
}

// Opens a shadow map on the mapper, which may already be open elsewhere: its nesting count lets
// the first opening start the real pass and later ones just add to the count. With a shader, that
// shader is used for the whole pass; without one, lookups are shifted by slotBase.
bool CScene::BeginShadowMap(IShadowMapPass* mapper, CShader* shader, u32 cascade, u32 slotBase) {
  if (m_contextOverride == kShadowOverride || !mapper) return false;
  if (m_stateManager && m_stateManager->GetEnvironment() != &m_environment) {
    if (const S_CAMERA* camera = mapper->GetShadowCamera()) m_camera = *camera;
    HandEnvironment();
  }
  if (mapper->m_passNesting == 0 && !mapper->BeginShadowMap(m_device, cascade)) return false;
  ++mapper->m_passNesting;
  if (mapper->m_currentMapper) *mapper->m_currentMapper = mapper;
  HoldPlain(mapper);
  m_shadowMapper = mapper;
  if (shader) {
    HoldPlain(shader);
    // Scale 0 cancels the mesh's own slot, so LookupShader arrives at kPassSlot for any slot that
    // is not negative.
    m_slotScale = 0;
    m_slotBase = kPassSlot;
    m_resources[kPassSlot] = shader;
  } else {
    m_slotScale = 1;
    m_slotBase = slotBase;
  }
  m_contextOverride = kShadowOverride;
  m_skipObjectColour = m_skipObjectEnvironment = 1;
  return true;
}

void CScene::EndShadowMap() {
  if (m_contextOverride != kShadowOverride) return;
  EndActiveShader();
  if (IShadowMapPass* mapper = m_shadowMapper) {
    // The count is tested before it is lowered, so it cannot wrap below zero. The mapper's pass
    // ends when the last nested opening closes.
    if (mapper->m_passNesting && --mapper->m_passNesting == 0) {
      mapper->EndShadowMap(m_device);
      if (mapper->m_currentMapper) *mapper->m_currentMapper = nullptr;
    }
    m_shadowMapper = nullptr;
    DropPlain(mapper);
  }
  DropPlain(m_resources[kPassSlot]);
  m_resources[kPassSlot] = nullptr;
  m_contextOverride = 0;
  m_skipObjectColour = m_skipObjectEnvironment = 0;
  m_slotScale = 1;
  m_slotBase = 0;
}

// Makes one shader stand in for every mesh's own until EndShaderPass. It needs an open scene, and
// passes do not nest.
bool CScene::BeginShaderPass(CShader* shader) {
  if (!m_baseContext || !shader || m_passShader) return false;
  HoldPlain(shader);
  m_passShader = shader;
  m_slotScale = 0;
  m_slotBase = kPassSlot;
  m_resources[kPassSlot] = shader;
  return true;
}

void CScene::EndShaderPass() {
  EndActiveShader();
  if (!m_passShader) return;
  m_slotScale = 1;
  m_slotBase = 0;
  // The slot and m_passShader share the single reference taken in BeginShaderPass, so the slot is
  // just cleared and the reference is dropped once, below.
  m_resources[kPassSlot] = nullptr;
  CShader* held = m_passShader;
  m_passShader = nullptr;
  DropPlain(held);
}

// Switches to another context, or back to the base one when context is null, and can blank the fog
// contribution meanwhile. It is refused during a shadow map and outside Begin and End.
bool CScene::SetContextOverride(CSceneContext* context, bool suppressEnvironment) {
  if (m_contextOverride == kShadowOverride || !m_baseContext) return false;
  SwitchContext(context ? context : m_baseContext);
  m_contextOverride = reinterpret_cast<u64>(context);
  S_FOG_BLOCK& fog = m_environment.fog;
  if (fog.mode == eFOG_OFF) return true;
  u32* words = FogWords(&fog);
  static_assert(offsetof(S_FOG_BLOCK, mode) == 4 * kFogModeWord);
  // The flag keeps a second suppressing call from saving the zeros over the parked values. The fog
  // mode selects which words are parked and which are restored, so it has to stay the same in
  // between.
  if (suppressEnvironment && !m_environmentSuppressed) {
    if (fog.mode != eFOG_SCATTERING) {
      std::memcpy(m_savedEnvironment, fog.colour, sizeof fog.colour);
      std::fill(std::begin(fog.colour), std::end(fog.colour), 0.0f);
    } else {
      m_savedEnvironment[2] = words[kScatterWordA];
      m_savedEnvironment[3] = words[kScatterWordB];
      words[kScatterWordA] = words[kScatterWordB] = 0;
    }
    m_environmentSuppressed = 1;
  } else if (!suppressEnvironment && m_environmentSuppressed) {
    if (fog.mode != eFOG_SCATTERING) {
      std::memcpy(fog.colour, m_savedEnvironment, sizeof fog.colour);
    } else {
      words[kScatterWordA] = m_savedEnvironment[2];
      words[kScatterWordB] = m_savedEnvironment[3];
    }
    m_environmentSuppressed = 0;
  }
  HandEnvironment();
  return true;
}

// Moves from the applied context to another. An additive context lies on top of the base, so the
// scene goes back to the base before adding one: with base A and B applied, asking for additive C
// replaces B by A, then adds C.
void CScene::SwitchContext(CSceneContext* context) {
  if (context == m_appliedContext || !context) return;
  CSceneContext* applied = m_appliedContext;
  const bool appliedAdditive = applied && applied->Kind() == kContextAdditive;
  switch (context->Kind()) {
    case 0:
      if (appliedAdditive) {
        CSceneContext::Unapply(applied, &m_environment, m_stateManager, m_baseContext);
        m_appliedContext = applied = m_baseContext;
        // Removing the additive context has already brought the base back, so there is nothing
        // left to replace.
        if (m_baseContext == context) return;
      }
      CSceneContext::ApplyReplace(context, &m_environment, m_stateManager, applied);
      m_appliedContext = context;
      return;
    case kContextAdditive:
      if (applied && !appliedAdditive && applied != m_baseContext)
        CSceneContext::ApplyReplace(m_baseContext, &m_environment, m_stateManager, applied);
      else if (appliedAdditive)
        CSceneContext::Unapply(applied, &m_environment, m_stateManager, m_baseContext);
      CSceneContext::ApplyAdditive(context, &m_environment, m_stateManager);
      m_appliedContext = context;
      return;
    default:
      return;
  }
}

void CScene::SetResource(u32 slot, CShader* shader) {
  if (slot > kPassSlot) return;
  EndActiveShader();
  // The new shader is held before the old one is dropped; otherwise setting the same shader again
  // could free it in between.
  HoldPlain(shader);
  CShader* old = m_resources[slot];
  m_resources[slot] = shader;
  DropPlain(old);
}

void CScene::SetOverrideResource(u32 slot, CShader* shader) {
  if (slot >= kSlots) return;
  HoldPlain(shader);
  CShader* old = m_overrideResources[slot];
  m_overrideResources[slot] = shader;
  DropPlain(old);
}

void CScene::SetResourceNameHash(u32 slot, u32 hash) {
  if (slot < kSlots) m_resourceNames[slot] = hash;
}

void CScene::SetResourceName(u32 slot, const char* name) {
  if (name) SetResourceNameHash(slot, HashParameterName(name, kNameLimit));
}

// Swaps the held object and mirrors it into the environment's shadow field, so the two agree. Null
// clears both.
void CScene::SetExtraReference(CSceneExtraReference* object) {
  if (object) AddResourceRef(object);
  CSceneExtraReference* old = m_extra;
  m_extra = object;
  m_environment.shadow = object;
  if (old) ReleaseResourceRef(old);
}

// Returns the lowest slot with this hash, so among duplicates the first wins, or -1 when there is
// none.
i32 CScene::FindSlot(u32 hash) const {
  const u32* at = std::find(std::begin(m_resourceNames), std::end(m_resourceNames), hash);
  return at == std::end(m_resourceNames) ? -1 : i32(at - std::begin(m_resourceNames));
}

// Stores a slot in each mesh and binds parameter tables to the shaders found. A missing name or
// empty slot makes the result false but does not stop the loop, so the remaining meshes are still
// resolved. A model without mesh groups counts as success.
bool CScene::ResolveModelParameterSlots(CModelData* modelData, bool shadowMeshes) {
  if (!modelData) return false;
  S_MODEL_MESH_GROUPS* groups = modelData->GetMutableMeshGroups();
  if (!groups) return true;
  const auto& submeshes = modelData->GetSubmeshes();
  const auto& sets = modelData->GetParameterSets();
  bool result = true;
  for (u32 kind = 0; kind < 2; ++kind) {
    S_MODEL_MESH_GROUP* const* first = kind == 0 ? groups->firstKind0 : groups->firstKind1;
    const u32 count = kind == 0 ? groups->kind0 : groups->kind1;
    if (!first) continue;
    for (u32 g = 0; g < count; ++g) {
      const S_MODEL_MESH_GROUP* group = first[g];
      for (u32 m = 0; m < group->MeshCount(); ++m) {
        S_MODEL_MESH* mesh = group->Meshes()[m];
        i32 slot = FindSlot(mesh->nameHash);
        // The hook gets one chance to register the missing name, after which the search is
        // repeated.
        if (slot < 0 && m_missingNameHook) {
          m_missingNameHook(mesh->nameHash, kind, m_missingNameUser);
          slot = FindSlot(mesh->nameHash);
        }
        // Written on failure too: -1 makes LookupShader return null for this mesh.
        mesh->resourceSlot = i16(slot);
        if (slot < 0) {
          result = false;
          continue;
        }
        CShader* shader = m_resources[slot];
        if (!shader) {
          result = false;
          continue;
        }
        // Meshes of the second group kind have their slot by now; their tables are bound only on
        // request, and not for mesh kind 3.
        if (kind == 1 && (!shadowMeshes || mesh->kind == 3)) continue;
        for (u32 s = 0; s < mesh->submeshCount; ++s) {
          const u32 index = mesh->Submeshes()[s];
          if (index >= submeshes.count) continue;
          const u32 set = submeshes.items[index]->parameterSet;
          if (set < sets.count) shader->BindParameterTable(sets.items[set]);
        }
      }
    }
  }
  return result;
}

CShader* CScene::LookupShader(i32 meshSlot, i32 offset) const {
  if (meshSlot < 0) return nullptr;
  // Worked out in 64 bits so that slot plus offset cannot overflow before the range check. Slot 5
  // with offset 2 gives 7 at scale 1 and base 0, and kPassSlot during a shader pass.
  const i64 index = (i64{meshSlot} + offset) * m_slotScale + m_slotBase;
  if (index < 0 || index > kPassSlot) return nullptr;
  return m_resources[index];
}

}  // namespace orgl
