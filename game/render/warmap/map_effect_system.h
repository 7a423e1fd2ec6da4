#pragma once
// The war map's particle effects: 21 effect kinds, a general pool of 512
// instances and a persistent pool of 96, spawned by the weather, the
// ambient effects and the map's placement file ("SEFF"), judged for
// visibility and detail once a frame and retired when they end. Each
// playing instance holds a container: an engine effect object cloned from
// its kind's resource, stepped here and drawn through the engine's display
// lists, one per draw group. The instances, the engine system and its
// lists live in a private effect heap taken from the main heap while the
// system is set up.
#include "engine/core/memory.h"
#include "engine/effect/effect_shader.h"
#include "engine/scene/camera.h"
#include "game/render/warmap/map_geometry.h"
#include "game/render/warmap/map_renderer_parts.h"

namespace orgl {
class CDX11EffectDisplayList;
class CEffectObject;
class CEffectSystem;
class CEffectTextureSet;
class CSceneContext;
class CShader;
}  // namespace orgl

constexpr u32 kMapEffectKinds = 21;
constexpr i32 kMapEffectNone = 21;
constexpr u32 kMapEffectInstances = 512;
constexpr u32 kMapPersistentInstances = 96;
constexpr u32 kMapEffectGroups = 8;
constexpr u64 kMapEffectHeapSize = 0xC10000;
constexpr u32 kMapPlacementMax = 502;
constexpr u32 kMapPlacementHeader = 20;
constexpr u32 kMapPlacementRecord = 32;
constexpr u32 kMapEffectShaderFile = 15968;
constexpr u32 kMapEffectTextureFile = 15989;
constexpr u32 kMapEffectSharedFile = 15988;
// Draw items a group's display list keeps a frame.
constexpr u32 kMapEffectListEntries = 1024;
// The renderer's shader slot the groups draw with (but 2 and 4).
constexpr u32 kMapEffectShaderSlot = 27;

// One row of the kind table, as seven words.
struct SMapEffectKind {
  u32 reserved0;
  u32 shared;      // the shared resource is attached to its containers
  u32 persistent;  // taken from the persistent pool
  u32 flags;
  u32 reserved1;
  u8 bytes[3];
  u8 priority;
  u32 dataId;
};
static_assert(sizeof(SMapEffectKind) == 28);
extern const SMapEffectKind kMapEffectKindTable[kMapEffectKinds];

// Placement types 0-6 to effect kinds; any other type to no effect.
i32 MapPlacementKind(u32 type);
// Kinds not played while the settings' effect flag is 0.
bool IsMapEffectSuppressed(i32 kind);

struct CMapEffectInstance {
  static constexpr u32 kCollected = 2;

  i32 kind = kMapEffectNone;
  orgl::CEffectObject* container = nullptr;  // one reference while it plays
  MapMatrix transform = orgl::kIdentityMatrix;
  u32 group = 0;
  u32 detailLevel = 3;
  u32 active = 0;
  u32 reusable = 1;
  u64 userData = 0;
  u32 flags = 0;
  // Counts the set-ups of this slot, so a holder can tell its effect from
  // the next one placed here.
  u32 serial = 0;
  // The container's steps are scaled by it (the engine's containers run at
  // one speed).
  f32 timeScale = 1.0f;
  orgl::S_FLOAT_VECTOR4 colour{1.0f, 1.0f, 1.0f, 1.0f};
  orgl::CEffectObject* shared = nullptr;  // the shared resource, held with the container

  // Back to its pool.
  void Empty();
};

// What a holder keeps of an instance it placed. The slot may since have
// been retired or handed to another effect: then the handle is dead and
// nothing may be done through it.
struct SMapEffectHandle {
  CMapEffectInstance* instance = nullptr;
  u32 serial = 0;

  static SMapEffectHandle Of(CMapEffectInstance* instance) {
    return {instance, instance ? instance->serial : 0};
  }
  bool IsLive() const { return instance && instance->kind != kMapEffectNone && instance->serial == serial; }
};

class CMapEffectSystem final : public IMapEffects {
 public:
  explicit CMapEffectSystem(u64 heapSize = kMapEffectHeapSize) : m_heapSize(heapSize) {}
  ~CMapEffectSystem() override;
  CMapEffectSystem(const CMapEffectSystem&) = delete;
  CMapEffectSystem& operator=(const CMapEffectSystem&) = delete;

  // IMapEffects
  bool IsReady() const override { return m_ready != 0; }
  // 0; kMapRenderFailure before the system is ready when the heap, the
  // shader (15968), the engine system or a list, the texture file (15989) or
  // the shared resource (15988) cannot be had. A kind resource or an
  // instance record that cannot be had also answers kMapRenderFailure, but
  // the system is ready: that kind places nothing, that slot is never chosen.
  [[nodiscard]] i32 Initialize() override;
  // Releases everything Initialize made, also after a failed set-up.
  void Terminate() override;
  // The placement file of a data id; false when missing or refused.
  [[nodiscard]] bool LoadResources(u32 dataId) override;
  // The placed effects restarted (RestartAll).
  void FinishSetup() override { RestartAll(); }
  void Update(u32 cameraMoved, const orgl::S_CAMERA& camera, f32 dt, u32 groupMask) override;
  // Each group's active instances into its display list, flagged collected.
  void Collect(const orgl::S_CAMERA& camera, u32 groupMask) override;
  // Draws the collected groups and clears their collected flags.
  void DrawGroups(u32 groupMask) override;
  CMapEffectInstance* Place(i32 kind, const MapMatrix& transform, u64 userData, u32 group) override;
  CMapEffectInstance* SpawnAt(i32 kind, const MapVec& position, f32 scale, u64 userData, u32 group) override;
  void Stop(CMapEffectInstance* instance, bool fade) override;
  void Kill(CMapEffectInstance* instance, bool release) override;
  void SetColour(CMapEffectInstance* instance, const orgl::S_FLOAT_VECTOR4& colour) override;

  // The chosen instance when userData is non-zero, else null; null when no
  // instance is free or the kind is above 20.
  CMapEffectInstance* Spawn(i32 kind, const MapVec& position, const MapVec& direction, f32 scale, u64 userData,
                            u32 group);
  // 1 when every record was placed; 0 for a wrong magic, a record past the
  // end of the bytes, or the first placement without an instance.
  [[nodiscard]] i32 LoadPlacements(const u8* data, u64 size);
  // Every general instance of a placement kind that plays starts again.
  void RestartAll();
  // Down every container of the instance's effect object.
  void SetTimeScale(CMapEffectInstance* instance, f32 scale);
  // Parameter `index` (0-11) of every effect.
  void SetKindParameter(CMapEffectInstance* instance, u32 index, f32 value);

  CMapEffectInstance* GetInstance(u32 i) const { return i < kMapEffectInstances ? m_instances[i] : nullptr; }
  CMapEffectInstance* GetPersistent(u32 i) const {
    return i < kMapPersistentInstances ? m_persistent[i] : nullptr;
  }
  const orgl::CCamera& GetOwnCamera() const { return m_camera; }
  orgl::IMemoryAllocator* GetHeap() { return m_heapBlock ? &m_heap : nullptr; }
  orgl::CEffectSystem* GetEngineSystem() const { return m_system; }
  orgl::CDX11EffectDisplayList* GetGroupList(u32 group) const {
    return group < kMapEffectGroups ? m_lists[group] : nullptr;
  }
  orgl::CEffectObject* GetKindResource(i32 kind) const {
    return kind >= 0 && kind < static_cast<i32>(kMapEffectKinds) ? m_kindResources[kind] : nullptr;
  }
  orgl::CEffectObject* GetSharedResource() const { return m_sharedResource; }
  orgl::CEffectTextureSet* GetTextures() const { return m_textures; }

 private:
  // What a group draws with, as Collect gave it.
  struct SGroupFrame {
    orgl::S_EFFECT_LIGHT_SET lights{};
    const orgl::S_FOG_BLOCK* fog = nullptr;  // none: drawn without fog
    bool collected = false;
  };

  CMapEffectInstance* ChooseGeneral();
  CMapEffectInstance* ChoosePersistent(i32 kind);
  void StartStep(CMapEffectInstance* instance, u32 cameraMoved, const orgl::S_CAMERA& camera, bool persistentPool);
  void RetireStep(CMapEffectInstance* instance, f32 dt);
  static void Judge(CMapEffectInstance* instance, const orgl::S_CAMERA& camera);
  // The instance's container from its kind's resource, placed, started and
  // pre-rolled; false when a resource is missing or the clone fails.
  [[nodiscard]] bool CreateContainer(CMapEffectInstance* instance);
  // Every effect disabled and reset, the container and the shared
  // resource let go.
  void ReleaseContainer(CMapEffectInstance* instance);
  [[nodiscard]] bool LoadEngineObjects(orgl::CDX11GraphicsDevice* device);
  orgl::CEffectObject* LoadEffectResource(u32 dataId);
  template <class F>
  void ForEachInstance(F f) {
    for (CMapEffectInstance* i : m_instances)
      if (i) f(i, false);
    for (CMapEffectInstance* i : m_persistent)
      if (i) f(i, true);
  }

  u32 m_ready = 0;
  u64 m_heapSize;
  orgl::CEffectSystem* m_system = nullptr;
  orgl::CDX11EffectDisplayList* m_lists[kMapEffectGroups] = {};
  SGroupFrame m_groupFrames[kMapEffectGroups];
  orgl::CEffectObject* m_kindResources[kMapEffectKinds] = {};
  orgl::CEffectObject* m_sharedResource = nullptr;
  orgl::CEffectTextureSet* m_textures = nullptr;
  orgl::CShader* m_shader = nullptr;
  CMapEffectInstance* m_instances[kMapEffectInstances] = {};
  CMapEffectInstance* m_persistent[kMapPersistentInstances] = {};
  u32 m_nextInstance = 0;
  u32 m_nextPersistent = 0;
  orgl::CCamera m_camera;
  orgl::CSceneContext* m_lights = nullptr;
  orgl::CMemoryAllocator m_heap;
  void* m_heapBlock = nullptr;
  orgl::IMemoryAllocator* m_heapOwner = nullptr;
};

// The map's effect system for every renderer made from now on.
void UseMapEffectSystem();
