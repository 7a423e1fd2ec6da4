#pragma once
// The war map's particle effects: 21 effect kinds, a general pool of 512
// instances and a persistent pool of 96, spawned by the weather, the
// ambient effects and the map's placement file ("SEFF"), judged for
// visibility and detail once a frame and retired when they end. The
// instances and their pools live in a private effect heap taken from the
// main heap while the system is set up.
#include "engine/core/memory.h"
#include "engine/scene/camera.h"
#include "game/render/warmap/map_geometry.h"
#include "game/render/warmap/map_renderer_parts.h"

namespace orgl {
class CSceneContext;
}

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
  void* container = nullptr;  // the engine container; none is made yet
  MapMatrix transform = orgl::kIdentityMatrix;
  u32 group = 0;
  u32 detailLevel = 3;
  u32 active = 0;
  u32 reusable = 1;
  u64 userData = 0;
  u32 flags = 0;

  // Back to its pool.
  void Empty();
};

class CMapEffectSystem final : public IMapEffects {
 public:
  CMapEffectSystem() = default;
  ~CMapEffectSystem() override;
  CMapEffectSystem(const CMapEffectSystem&) = delete;
  CMapEffectSystem& operator=(const CMapEffectSystem&) = delete;

  // IMapEffects
  bool IsReady() const override { return m_ready != 0; }
  // 0, or kMapRenderFailure (the heap or an instance record could not be had).
  [[nodiscard]] i32 Initialize() override;
  void Terminate() override;
  // The placement file of a data id; false when missing or refused.
  [[nodiscard]] bool LoadResources(u32 dataId) override;
  void FinishSetup() override;
  void Update(u32 cameraMoved, const orgl::S_CAMERA& camera, f32 dt, u32 groupMask) override;
  // Collects the groups' active instances for drawing.
  void Draw(const orgl::S_CAMERA& camera, u32 groupMask) override;
  // Draws the groups and clears their collected flags.
  void FinishLayers(u32 groupMask) override;

  // The chosen instance when userData is non-zero, else null; null when no
  // instance is free or the kind is above 20.
  CMapEffectInstance* Spawn(i32 kind, const MapVec& position, const MapVec& direction, f32 scale, u64 userData,
                            u32 group);
  CMapEffectInstance* SpawnAt(i32 kind, const MapVec& position, f32 scale, u64 userData, u32 group);
  CMapEffectInstance* Place(i32 kind, const MapMatrix& transform, u64 userData, u32 group);
  void Stop(CMapEffectInstance* instance, bool fade);
  void Kill(CMapEffectInstance* instance, bool release);
  // 1 when every record was placed; 0 for a wrong magic, a record past the
  // end of the bytes, or the first placement without an instance.
  [[nodiscard]] i32 LoadPlacements(const u8* data, u64 size);

  CMapEffectInstance* GetInstance(u32 i) const { return i < kMapEffectInstances ? m_instances[i] : nullptr; }
  CMapEffectInstance* GetPersistent(u32 i) const {
    return i < kMapPersistentInstances ? m_persistent[i] : nullptr;
  }
  const orgl::CCamera& GetOwnCamera() const { return m_camera; }
  orgl::IMemoryAllocator* GetHeap() { return m_heapBlock ? &m_heap : nullptr; }

 private:
  CMapEffectInstance* ChooseGeneral();
  CMapEffectInstance* ChoosePersistent(i32 kind);
  void StartStep(CMapEffectInstance* instance, u32 cameraMoved, const orgl::S_CAMERA& camera, bool persistentPool);
  void RetireStep(CMapEffectInstance* instance);
  static void Judge(CMapEffectInstance* instance, const orgl::S_CAMERA& camera);

  u32 m_ready = 0;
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
