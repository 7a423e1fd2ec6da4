#pragma once
// A scene: one rendering pass of the engine. It holds a camera copy, the
// light set applied, an optional fog block and 257 shader slots addressed
// by small numbers (slot 256 the pass shader), and feeds the shader state
// manager while it is begun. It keeps no draw lists: callers look shaders
// up in its slots and record draws through the mesh submitters
// (engine/scene/mesh_submit.h).
//
// Calling order on the recording thread: Begin, then any of
// BeginShadowMap/EndShadowMap, BeginShaderPass/EndShaderPass,
// SetContextOverride and the coordinators' Draw calls, then End.
#include "engine/core/memory.h"
#include "engine/core/resource.h"
#include "engine/core/shadow_map_channel.h"
#include "engine/shader/scene_environment.h"

namespace orgl {

class CDX11GraphicsDevice;
class CModelData;
class CScene;
class CSceneContext;
class CShader;
class CShaderStateManager;

// What game code draws into a scene. The engine never calls Draw itself.
class ISceneCoordinator {
 public:
  virtual ~ISceneCoordinator() = default;
  virtual void Draw(CScene* scene) = 0;
};

// The scene's extra reference: notified when the scene begins and ends,
// and handed to the state manager as the environment's shadow provider.
class CSceneExtraReference : public CResource, public IShadowProvider {
 public:
  virtual void OnSceneBegin(CScene* scene) = 0;
  virtual void OnSceneEnd(CScene* scene) = 0;
};

// What a shadow-map pass needs of a shadow mapper (CShadowMapper,
// shadow_mapper.h); a mapper is also what the shadow-map channel fits for.
class IShadowMapPass : public IShadowMapper {
 public:
  [[nodiscard]] virtual bool BeginShadowMap(CDX11GraphicsDevice* device, u32 cascade) = 0;
  virtual void EndShadowMap(CDX11GraphicsDevice* device) = 0;
  // The light's camera, copied into the scene when the state manager draws
  // from another environment.
  virtual const S_CAMERA* GetShadowCamera() const = 0;

  u32 m_passNesting = 0;
  // The global pointer that names the mapper of the running pass; may be null.
  IShadowMapPass** m_currentMapper = nullptr;
};

// Called for a mesh name the scene's slots do not hold: (hash, group kind, user word).
using SceneMissingNameHook = void (*)(u32 hash, u32 groupKind, void* user);

class CScene : public CSafeResource {
 public:
  static constexpr u32 kSlots = 256;
  static constexpr u32 kPassSlot = 256;
  static constexpr u32 kNameLimit = 33;
  static constexpr u64 kShadowOverride = ~u64{0};

  // A zero-filled scene (tag 7) with one reference, or null when
  // allocation fails; a null allocator is the system object's.
  [[nodiscard]] static CScene* Create(CDX11GraphicsDevice* device, IMemoryAllocator* allocator);
  void Destroy() override;

  // Fails when begun already, without a context, with a context that is
  // not replacing, or without a state manager.
  [[nodiscard]] bool Begin(const S_CAMERA& camera, const S_FOG_BLOCK* fog, CSceneContext* context);
  void End();
  // Fails while a shadow-map pass runs or when the mapper refuses.
  [[nodiscard]] bool BeginShadowMap(IShadowMapPass* mapper, CShader* shader, u32 cascade, u32 slotBase);
  void EndShadowMap();
  [[nodiscard]] bool BeginShaderPass(CShader* shader);
  void EndShaderPass();
  // Null context: the base context. Fails in a shadow-map pass or when idle.
  [[nodiscard]] bool SetContextOverride(CSceneContext* context, bool suppressEnvironment);
  void SwitchContext(CSceneContext* context);

  // Slots 0-256; other numbers are ignored.
  void SetResource(u32 slot, CShader* shader);
  void SetOverrideResource(u32 slot, CShader* shader);
  void SetResourceNameHash(u32 slot, u32 hash);
  void SetResourceName(u32 slot, const char* name);
  void SetExtraReference(CSceneExtraReference* object);
  void SetMissingNameHook(SceneMissingNameHook hook, void* user) {
    m_missingNameHook = hook;
    m_missingNameUser = user;
  }
  // Stores each mesh's slot (-1 when its name is missing) and binds the
  // submeshes' parameter sets; false when any mesh is unresolved or its
  // slot holds no shader.
  [[nodiscard]] bool ResolveModelParameterSlots(CModelData* modelData, bool shadowMeshes);

  // The shader for a mesh slot and model slot offset under the current
  // scale and base; null when the index is out of range or empty.
  CShader* LookupShader(i32 meshSlot, i32 offset) const;
  bool IsBegun() const { return m_baseContext != nullptr; }

  // ---- fields drawing code reads and writes
  u32 m_savedEnvironment[4] = {};
  IMemoryAllocator* m_allocator = nullptr;
  CDX11GraphicsDevice* m_device = nullptr;
  u32 m_resourceNames[kSlots] = {};
  CShader* m_resources[kSlots + 1] = {};
  CShader* m_passShader = nullptr;
  CShader* m_activeShader = nullptr;  // not counted
  CShader* m_overrideResources[kSlots] = {};
  u32 m_drawingWord = 0;
  u32 m_slotScale = 1;
  u32 m_slotBase = 0;
  S_CAMERA m_camera{};
  CSceneContext* m_baseContext = nullptr;
  S_SCENE_ENVIRONMENT m_environment{};
  CSceneExtraReference* m_extra = nullptr;
  u64 m_contextOverride = 0;
  u8 m_skipObjectColour = 0;
  u8 m_skipObjectEnvironment = 0;
  u8 m_environmentSuppressed = 0;
  IShadowMapPass* m_shadowMapper = nullptr;
  CShaderStateManager* m_stateManager = nullptr;
  CSceneContext* m_appliedContext = nullptr;
  SceneMissingNameHook m_missingNameHook = nullptr;
  void* m_missingNameUser = nullptr;

 private:
  CScene() = default;
  ~CScene() override = default;
  void EndActiveShader();
  void HandEnvironment();
  i32 FindSlot(u32 hash) const;
};

}  // namespace orgl
