#pragma once
// The effect manager that game code holds: a private heap with the effect
// controller inside, the worker thread "EffectManager::Update" that advances
// the effects while the main thread goes on, the rate limiters, and the play
// and handle operations through which the game steers effects.
#include "engine/core/maths.h"
#include "engine/core/memory.h"
#include "engine/effect/effect_handle.h"
#include "game/effect/effect_controller.h"
#include "game/effect/effect_sets.h"
#include "game/render/scene_camera.h"

class CThread;
class CEffectFrameTarget;
class CSceneView;
class CEffectSceneCoordinator;
struct EffectCoordinatorSet;
struct SEventObject;
namespace orgl {
class CDX11SynergisticGraphicsContext;
}

inline constexpr u32 kEffectManagerHeapSize = 0x4800000;
inline constexpr u32 kEffectLimiterTimers = 70;

class EffectRateLimiter {
 public:
  EffectRateLimiter();
  // Ignored for more than 70 timers.
  void Configure(u32 timerCount, f32 period, f32 distance);
  [[nodiscard]] bool ShouldPlay(const orgl::S_FLOAT_VECTOR4& position) const;
  [[nodiscard]] bool TryStart();
  void Tick(f32 step);
  u32 GetActive() const { return m_active; }
  void SetActiveForTest(u32 active) { m_active = active; }

 private:
  u32 m_active = 0;
  u32 m_timerCount = 0;
  f32 m_timers[kEffectLimiterTimers];
  f32 m_period = 0.0f;
  f32 m_distance = 0.0f;
};

struct EffectPlayRequest {
  i32 recordId;
  u32 recordTable;
  u32 bank;
  u32 layer;
};

struct EffectManagerParams {
  orgl::IMemoryAllocator* allocator;
  orgl::IMemoryAllocator* fileAllocator;
  u32 heapSize;
  // With a device the effects are advanced into the engine's display lists;
  // without one (tools, tests) nothing is posted.
  orgl::CDX11SynergisticGraphicsContext* device = nullptr;
};

class CEffectManager {
 public:
  // Null when a manager exists, without an allocator, or when initialising
  // fails (the half-made manager is destroyed).
  [[nodiscard]] static CEffectManager* Create(const EffectManagerParams& params);
  static void Destroy();
  static CEffectManager* Get();
  virtual ~CEffectManager();

  [[nodiscard]] bool Initialize(const EffectManagerParams& params);
  void Terminate();

  // The frame: the view's cameras, light, shadow and scene inputs with the
  // light scale (1 with fixed light), the main pass over every instance,
  // then the hand-over to the worker. A null view keeps the inputs bound.
  void SetupEffectView(f32 step0, f32 step1, const CSceneView* view = nullptr, bool fixedLight = false);
  void WaitForWorkerIdle();

  // Effect sets (effect_sets.cpp): load every registered set of a kind
  // (null: the parent allocator), false at the first failure; unload them.
  [[nodiscard]] bool LoadSets(u32 kind, orgl::IMemoryAllocator* allocator);
  void UnloadSets(u32 kind);
  CEffectSetList& Sets() { return m_sets; }
  EffectCharacterRequests& Requests() { return m_requests; }
  f32 GetClock() const { return m_clock; }
  void SetClock(f32 hours) { m_clock = hours; }
  const CSceneCamera& ScreenView() const { return m_screenView; }
  [[nodiscard]] EffectHandle Play(const EffectPlayRequest& request);

  CEffectController* Controller() const { return m_controller; }
  CEffectFrameTarget* FrameTarget() const { return m_frameTarget; }
  EffectRateLimiter& Limiter(u32 n) { return m_limiters[n]; }
  orgl::IMemoryAllocator* PrivateHeap() { return &m_heap; }
  orgl::IMemoryAllocator* FileAllocator() const { return m_fileAllocator; }
  // The scene coordinators (effect_draw_passes.h): 0 C, 1 A, 2 B, 3 D.
  CEffectSceneCoordinator* Coordinator(u32 n) const;
  // The shader slots, released (ReleaseShaders: every slot emptied first).
  void ReleaseShaders();
  const EffectViewCamera& ScreenCamera() const { return m_screenCamera; }

 private:
  CEffectManager() = default;
  static u32 ThreadMain(CThread* thread, void* argument);
  [[nodiscard]] bool LoadCommonEffects();
  void BindEffectView(const CSceneView* view, bool fixedLight);

  struct WorkerBlock {
    CEffectManager* manager;
    plat::HANDLE idle;
    plat::HANDLE go;
    CThread* thread;
    f32 step0, step1;
  };

  orgl::IMemoryAllocator* m_allocator = nullptr;
  orgl::IMemoryAllocator* m_fileAllocator = nullptr;
  u32 m_heapSize = 0;
  void* m_heapBlock = nullptr;
  orgl::CSafeMemoryAllocator m_heap;
  bool m_heapReady = false;
  CEffectController* m_controller = nullptr;
  CEffectFrameTarget* m_frameTarget = nullptr;
  CThread* m_thread = nullptr;
  WorkerBlock m_worker{};
  EffectRateLimiter m_limiters[2];
  EffectViewCamera m_screenCamera{};
  EffectViewCamera m_sceneCamera{};
  CSceneCamera m_screenView;
  CEffectSetList m_sets;
  EffectCharacterRequests m_requests;
  f32 m_clock = 0.0f;
  EffectCoordinatorSet* m_coordinators = nullptr;
};

// Layer presets (all four switches), set once the worker's frame is over.
void SetDefaultEffectLayers(CEffectManager* m);
void SetEffectLayersNoLayer1(CEffectManager* m);
void SetEffectLayersOnly2(CEffectManager* m);
void SetEffectLayers12(CEffectManager* m);
void SetEffectLayers01(CEffectManager* m);

// Playing: each writes the handle (the invalid handle on failure) and returns it.
EffectHandle PlayEffect(CEffectManager* m, EffectHandle* out, i32 record);
EffectHandle PlayEffectLayer1(CEffectManager* m, EffectHandle* out, i32 record);
EffectHandle PlayEffectLayer2(CEffectManager* m, EffectHandle* out, i32 record);
EffectHandle PlayEffectLayer3(CEffectManager* m, EffectHandle* out, i32 record);
EffectHandle PlayEffectLimited(CEffectManager* m, EffectHandle* out, i32 record, u32 limiter,
                               const orgl::S_FLOAT_MATRIX44& matrix);
struct EventSceneEffect {
  u32 effectNumber;
  u32 screen;
};
EffectHandle PlayEventSceneEffect(CEffectManager* m, EffectHandle* out, const EventSceneEffect& effect);
// An effect of the event bank (bank 3, layer 2); an actor's effect is then
// attached to its bone (AttachEffect). The variant is the effect's texture
// variant (1: the bank's texture 1, the event scenes' extra texture); one
// above 5 plays as variant 0.
inline constexpr u32 kEventEffectLastTextureVariant = 5;
struct EventEffectRequest {
  u32 effectId;
  u32 variant;
};
EffectHandle CreateEffect(CEffectManager* m, EffectHandle* out, const EventEffectRequest& request);
// The event script's flag on an effect: the quality flag
// (SetEffectQualityFlag), so the effect may take display list 6 or 7.
void SetEffectFlag(CEffectManager* m, EffectHandle h, u32 on);
// The event's effect files into the event bank (loader 2); false when they
// do not load. Unload empties the bank.
[[nodiscard]] bool LoadEventEffectBank(CEffectManager* m, u32 event);
void UnloadEventEffectBank(CEffectManager* m);

// Handle operations: nothing for a handle that is not valid (0 returned).
u32 IsEffectAlive(CEffectManager* m, EffectHandle h);
u32 ReleaseEffect(CEffectManager* m, EffectHandle h);
u32 NotifyEffectEmitters(CEffectManager* m, EffectHandle h);
u32 SetEffectFloat(CEffectManager* m, EffectHandle h, f32 seconds);
u32 GetEffectIndex(CEffectManager* m, EffectHandle h);
void SetEffectTransform(CEffectManager* m, EffectHandle h, const orgl::S_FLOAT_MATRIX44& matrix);
void SetEffectPosition(CEffectManager* m, EffectHandle h, f32 x, f32 y, f32 z);
void SetEffectScreenPosition(CEffectManager* m, EffectHandle h, f32 x, f32 y, f32 depth);
void SetEffectPose(CEffectManager* m, EffectHandle h, const orgl::S_FLOAT_MATRIX44& matrix);
void SetEffectMatrixSource(CEffectManager* m, EffectHandle h, const orgl::S_FLOAT_MATRIX44* matrix);
EffectInstance* AttachEffect(CEffectManager* m, EffectHandle h, u32 point, orgl::IModelAttachment* source);
void DetachEffect(CEffectManager* m, EffectHandle h);
void DetachEffectsFrom(CEffectManager* m, const orgl::IModelAttachment* source);
void KeepEffectOnGround(CEffectManager* m, EffectHandle h);
void SetEffectInstanceValue(CEffectManager* m, EffectHandle h, f32 seconds);
void SetEffectHidden(CEffectManager* m, EffectHandle h, bool hidden);
void SetEffectQualityFlag(CEffectManager* m, EffectHandle h, bool on);
// Game parameter n (0-11) posted to every container.
void SetEffectParam(CEffectManager* m, EffectHandle h, u32 n, f32 value);
void ScaleEffectEmitters(CEffectManager* m, EffectHandle h, f32 value);

void ChooseEffectDisplayList(EffectInstance* instance);
// 1 with a look matrix; 0 (identity rotation at the position) for a zero or
// non-finite direction.
u32 MakeLookRotationMatrix(orgl::S_FLOAT_MATRIX44* out, const orgl::S_FLOAT_VECTOR4& position,
                           const orgl::S_FLOAT_VECTOR4& direction);
f32 NearestPlayerDistance(const orgl::S_FLOAT_VECTOR4& position);
// Texture and mesh variants of an effect number.
void GetEffectVariants(u32 effect, u32* texture, u32* mesh);
// Boot: the manager over the main heap and the file heap, drawing with the
// graphics device when there is one.
[[nodiscard]] bool CreateEffectManager(orgl::IMemoryAllocator* mainHeap, orgl::IMemoryAllocator* fileHeap);
void DestroyEffectManager();
