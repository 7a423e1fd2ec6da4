#pragma once
// The effect runtime behind the effect manager: 1,024 instance slots with
// their handles, four instance layers, the banks and record tables, the
// release queue, and the two frame passes: the main pass (main thread) that
// places, fades and ends instances, and the worker's update that advances
// the prepared ones display list by display list.
#include "engine/core/maths.h"
#include "engine/core/memory.h"
#include "engine/effect/effect_handle.h"
#include "engine/scene/model_attachment.h"
#include "game/effect/effect_bank.h"
#include "game/effect/effect_draw_inputs.h"
#include "game/effect/node_pool.h"
#include "platform/sync.h"

namespace orgl {
class CEffectObject;
class CEffectSystem;
class CDX11Texture;
struct S_EFFECT_LIGHT_BLOCK;
struct S_EFFECT_LIGHT_SET;
class CScene;
}  // namespace orgl

inline constexpr u32 kEffectInstanceCount = 1024;
inline constexpr u32 kEffectLayerCount = 4;
inline constexpr u32 kEffectLayerCapacity[kEffectLayerCount] = {512, 256, 64, 64};
inline constexpr u32 kEffectDisplayListCount = 9;
inline constexpr u32 kEffectRecordTableCount = 3;
inline constexpr u32 kEffectBankCount = 4;
inline constexpr u32 kEffectReleaseBlock = 896;  // the sum of the layer capacities
inline constexpr u32 kEffectReleaseFrames = 6;    // countdown: released in the seventh drain
inline constexpr u16 kNoEffectIndex = 1400;

// Play flags.
inline constexpr u32 kEffectPlayScreen = 0x2;
inline constexpr u32 kEffectPlayFollowCamera = 0x4;
inline constexpr u32 kEffectPlayQuality = 0x8;
inline constexpr u32 kEffectPlayStep1 = 0x40;
inline constexpr u32 kEffectPlayList4 = 0x80;
inline constexpr u32 kEffectPlayList8 = 0x100;
inline constexpr u32 kEffectPlayQualityOverride = 0x80000000u;
// State flags.
inline constexpr u32 kEffectStateAlive = 0x1;
inline constexpr u32 kEffectStatePrepared = 0x2;
inline constexpr u32 kEffectStateEnd = 0x4;
inline constexpr u32 kEffectStateNotify = 0x8;
inline constexpr u32 kEffectStateFading = 0x10;
inline constexpr u32 kEffectStateHidden = 0x20;

struct EffectHandleNode {
  u32 serial = 0;
  u32 index = 0xFFFFFFFFu;
  EffectHandleNode* next = nullptr;
  EffectHandleNode* prev = nullptr;
};

struct EffectLayerNode {
  orgl::CEffectObject* object = nullptr;
  EffectHandleNode* handle = nullptr;
  EffectLayerNode* next = nullptr;
  EffectLayerNode* prev = nullptr;
};

// Points every container of an instance at the instance's world matrix.
class CEffectInstanceAttachment final : public orgl::IModelAttachment {
 public:
  orgl::S_FLOAT_MATRIX44* GetAttachMatrix(u32 index, orgl::S_FLOAT_MATRIX44* out) const override;
  orgl::S_FLOAT_MATRIX44* GetAttachMatrix2(u32 index, orgl::S_FLOAT_MATRIX44* out) const override;
  orgl::S_FLOAT_MATRIX44* MultiplyByAttachMatrix(u32 index, orgl::S_FLOAT_MATRIX44* out,
                                                 const orgl::S_FLOAT_MATRIX44* in) const override;
  orgl::S_FLOAT_MATRIX44* GetBoneWorldMatrix(u32 index, orgl::S_FLOAT_MATRIX44* out) const override;
  const orgl::S_FLOAT_MATRIX44* GetMatrixPointer(u32) const override { return m_matrix; }

  const orgl::S_FLOAT_MATRIX44* m_matrix = nullptr;
};

// An attachment over a matrix that its maker owns (characters, the stage and
// event scenes attach effects to their matrices through one).
class CMatrixAttachment final : public orgl::IModelAttachment {
 public:
  orgl::S_FLOAT_MATRIX44* GetAttachMatrix(u32 index, orgl::S_FLOAT_MATRIX44* out) const override;
  orgl::S_FLOAT_MATRIX44* GetAttachMatrix2(u32 index, orgl::S_FLOAT_MATRIX44* out) const override;
  orgl::S_FLOAT_MATRIX44* MultiplyByAttachMatrix(u32 index, orgl::S_FLOAT_MATRIX44* out,
                                                 const orgl::S_FLOAT_MATRIX44* in) const override;
  orgl::S_FLOAT_MATRIX44* GetBoneWorldMatrix(u32, orgl::S_FLOAT_MATRIX44* out) const override { return out; }
  const orgl::S_FLOAT_MATRIX44* GetMatrixPointer(u32) const override { return m_matrix; }
  u32 SetLinkedObject(const orgl::S_FLOAT_MATRIX44* matrix) {
    m_matrix = matrix;
    return 1;
  }
  static void Destroy(CMatrixAttachment* attachment, orgl::IMemoryAllocator* allocator);

 private:
  const orgl::S_FLOAT_MATRIX44* m_matrix = nullptr;
};

class EffectInstance;
using EffectCallback = void (*)(EffectInstance* instance);
inline constexpr i32 kEffectNoCallbackKey = 0x7FFFFFFF;

// The camera inputs the passes read: the eye for camera-following effects.
struct EffectViewCamera {
  orgl::S_FLOAT_VECTOR4 eye;
};

class EffectInstance {
 public:
  EffectInstance() { Reset(); }
  virtual ~EffectInstance() = default;

  void Reset();
  // Sorted by key; nothing for a key already there or a full list.
  void AddCallback(i32 key, EffectCallback callback);
  void Prepare(f32 step0, f32 step1, const EffectViewCamera* camera);
  void UpdateMatrices(const EffectViewCamera* camera);
  void UpdateFade(f32 step);
  void ApplyNotify();
  void ApplyPreroll();
  orgl::CEffectObject* Object() const { return layerNode ? layerNode->object : nullptr; }
  f32 StepOf(f32 step0, f32 step1) const { return (playFlags & kEffectPlayStep1) ? step1 : step0; }

  EffectLayerNode* layerNode;
  u32 inUse;
  u32 serial;
  u32 layer;
  u32 displayList;
  const EffectRecord* record;
  orgl::S_FLOAT_MATRIX44 world;
  orgl::S_FLOAT_MATRIX44 local;
  CEffectInstanceAttachment attachment;
  const orgl::S_FLOAT_MATRIX44* matrixSource;
  orgl::IModelAttachment* attachPoint;
  u32 attachIndex;
  f32 fadeTime;
  f32 fadeLeft;
  f32 preroll;
  u32 playFlags;
  u32 stateFlags;
  struct {
    i32 key;
    EffectCallback callback;
  } callbacks[4];
  u16 effectIndex;
};

// Advances every container; pushes the step into the object's ring when it
// keeps one (flag 0x40).
void AdvanceEffectObject(orgl::CEffectObject* object, f32 step);
// Keeps the instance's position on the ground below it.
void FollowGroundCallback(EffectInstance* instance);

// Keeps the effect objects of freed instances for seven worker frames (the
// render side may still read them). Grows by a further block when full.
class CEffectReleaseQueue {
 public:
  explicit CEffectReleaseQueue(orgl::IMemoryAllocator* allocator) : m_allocator(allocator) {}
  virtual ~CEffectReleaseQueue();
  [[nodiscard]] bool Init();
  [[nodiscard]] bool Push(orgl::CEffectObject* object);
  void Drain();
  u32 GetCount() const;

 private:
  struct Entry {
    orgl::CEffectObject* object = nullptr;
    i32 countdown = -1;
    Entry* next = nullptr;
    Entry* prev = nullptr;
  };
  struct Block {
    NodePool<Entry> pool;
    Block* next = nullptr;
  };
  [[nodiscard]] Block* AddBlock();

  orgl::IMemoryAllocator* m_allocator;
  Block* m_blocks = nullptr;
};

// Where the worker's frame goes: the engine's display lists and effect
// channels. The controller walks the instances; the target posts them.
class IEffectFrameTarget {
 public:
  virtual ~IEffectFrameTarget() = default;
  // Begins list n's frame on both channels; false skips the list (no list,
  // camera, light or shadow input, or the frame could not begin).
  virtual bool BeginList(u32 list) = 0;
  // Posts one object's update to channel 0 or 1: with a step above 0 an
  // update (mode 3), else a registration without a step.
  virtual void PostUpdate(u32 channel, orgl::CEffectObject* object, f32 step) = 0;
  // Closes the batch of each channel.
  virtual void EndList(u32 list) = 0;
  // After the last list, before freed objects are released: the posted
  // work is done.
  virtual void FinishFrame() = 0;
};

struct EffectInstanceRequest {
  u32 effectIndex;
  u32 bank;
  u32 layer;
  u32 textureVariant;
  u32 meshVariant;
};

struct EffectDisplayListBinding {
  u32 camera, light, shadow;
};

class CEffectController {
 public:
  [[nodiscard]] static CEffectController* Create(orgl::IMemoryAllocator* allocator, orgl::IMemoryAllocator* fileAllocator);
  static void Destroy();
  static CEffectController* Get();

  [[nodiscard]] bool Initialize(orgl::CEffectSystem* system = nullptr);
  void Terminate();

  [[nodiscard]] EffectHandle CreateInstance(const EffectInstanceRequest& request);
  bool IsEffectHandleValid(EffectHandle handle) const;
  // The slot's instance for an index of at most 1023 (the serial is not tested).
  EffectInstance* GetEffectInstance(EffectHandle handle) const;
  // The instance of a valid handle, else null.
  EffectInstance* GetValidInstance(EffectHandle handle) const {
    return IsEffectHandleValid(handle) ? m_instances[handle.index] : nullptr;
  }
  EffectInstance* GetSlot(u32 index) const { return index < kEffectInstanceCount ? m_instances[index] : nullptr; }
  // The lock the worker's walk of the layers holds: the main thread takes
  // it to change an instance's state while the worker may be running.
  void LockInstances() {
    if (m_lockMade) plat::EnterCriticalSection(&m_lock);
  }
  void UnlockInstances() {
    if (m_lockMade) plat::LeaveCriticalSection(&m_lock);
  }
  u32 EndInstance(EffectHandle handle);
  void FreeInstance(EffectHandle handle);
  void FreeLayer(u32 layer);
  void FreeAllInstances();

  CEffectRecordTable* GetRecordTable(u32 n) const { return n < kEffectRecordTableCount ? m_recordTables[n] : nullptr; }
  CEffectBank* GetBank(u32 n) const { return n < kEffectBankCount ? m_banks[n] : nullptr; }
  CEffectBankLoader* GetLoader(u32 n) const { return n < kEffectBankCount ? m_loaders[n] : nullptr; }
  void SetLayerEnabled(u32 layer, bool on) {
    if (layer < kEffectLayerCount) m_layerOn[layer] = on ? 1 : 0;
  }
  u32 IsLayerEnabled(u32 layer) const { return layer < kEffectLayerCount ? m_layerOn[layer] : 0; }
  void SetDisplayListBinding(u32 n, u32 camera, u32 light, u32 shadow);
  const EffectDisplayListBinding& GetDisplayListBinding(u32 n) const { return m_bindings[n]; }
  void SetCamera(u32 n, const EffectViewCamera* camera) {
    if (n < 2) m_cameras[n] = camera;
  }
  void SetFrameTarget(IEffectFrameTarget* target) { m_target = target; }
  // The frame's scene inputs, bound once a frame by the manager.
  void SetLightInput(const orgl::S_EFFECT_LIGHT_BLOCK* light) { m_light = light; }
  const orgl::S_EFFECT_LIGHT_BLOCK* GetLightInput() const { return m_light; }
  void SetShadowInput(u32 n, const orgl::S_EFFECT_LIGHT_SET* shadow) {
    if (n < kEffectShadowInputs) m_shadows[n] = shadow;
  }
  const orgl::S_EFFECT_LIGHT_SET* GetShadowInput(u32 n) const { return n < kEffectShadowInputs ? m_shadows[n] : nullptr; }
  void SetLightScale(f32 scale) { m_lightScale = scale; }
  f32 GetLightScale() const { return m_lightScale; }
  void SetSceneData(const void* params, const void* scene0, const void* scene1) {
    m_sceneParams = params, m_scenes[0] = scene0, m_scenes[1] = scene1;
  }
  const void* GetSceneParams() const { return m_sceneParams; }
  const void* GetScene(u32 n) const { return n < 2 ? m_scenes[n] : nullptr; }
  void SetSceneTexture(orgl::CDX11Texture* texture) { m_sceneTexture = texture; }
  orgl::CDX11Texture* GetSceneTexture() const { return m_sceneTexture; }
  const EffectViewCamera* GetCamera(u32 n) const { return n < 2 ? m_cameras[n] : nullptr; }
  u32 GetLayerUsedCount(u32 layer) const { return layer < kEffectLayerCount ? m_layers[layer].GetUsedCount() : 0; }
  const CEffectReleaseQueue* GetReleaseQueue() const { return m_releaseQueue; }
  orgl::IMemoryAllocator* GetAllocator() const { return m_allocator; }
  orgl::CEffectSystem* GetEffectSystem() const { return m_system; }
  bool IsUpdating() const { return m_updating != 0; }
  void SetSerialCounter(u32 value) { m_serial = value; }

  // ---- drawing (main thread; effect_draw_passes.cpp, game_effect_shader.cpp)
  // Slot n's shader (held by the caller) and its "mW2Pt"/"fPtn" indices.
  void RegisterShader(u32 n, orgl::CORGLPhysicallyBasedEffectShader* shader);
  orgl::CORGLPhysicallyBasedEffectShader* GetShader(u32 n) const {
    return n < kEffectShaderCount ? m_draw.shaders[n] : nullptr;
  }
  EffectDrawState& DrawState() { return m_draw; }
  // Binds the frame's inputs to shader s for list n; 0 (nothing bound) when
  // the list has no shadow input or the slot no shader.
  [[nodiscard]] u32 BeginDrawList(u32 shader, u32 list);
  void EndDrawList(u32 shader);
  void DrawListA(u32 shader, u32 list, orgl::CScene* scene);
  void DrawListB(u32 shader, u32 list, orgl::CScene* scene);
  void DrawListOnTop(u32 shader, u32 list, orgl::CScene* scene);
  void DrawListStencil(u32 shader, u32 list, u32 mode, orgl::CScene* scene);
  void DrawListInScene(u32 shader, u32 list, orgl::CScene* scene);

  // Main thread, once a frame.
  void MainPass(f32 step0, f32 step1);
  // The worker's frame.
  void Update(f32 step0, f32 step1);
  void UpdateDisplayList(f32 step0, f32 step1, u32 list);

 private:
  CEffectController(orgl::IMemoryAllocator* allocator, orgl::IMemoryAllocator* fileAllocator);
  ~CEffectController();
  void FreeNode(EffectLayerNode* node);
  void ApplyVariants(orgl::CEffectObject* object, const CEffectBank* bank, const EffectInstanceRequest& request);
  const EffectViewCamera* CameraOfList(u32 list) const;

  orgl::IMemoryAllocator* m_allocator;
  orgl::IMemoryAllocator* m_fileAllocator;
  orgl::CEffectSystem* m_system = nullptr;
  IEffectFrameTarget* m_target = nullptr;
  NodePool<EffectLayerNode> m_layers[kEffectLayerCount];
  EffectInstance* m_instances[kEffectInstanceCount] = {};
  EffectInstance* m_instanceBlock = nullptr;
  NodePool<EffectHandleNode> m_handles;
  CEffectRecordTable* m_recordTables[kEffectRecordTableCount] = {};
  CEffectBank* m_banks[kEffectBankCount] = {};
  CEffectBankLoader* m_loaders[kEffectBankCount] = {};
  CEffectReleaseQueue* m_releaseQueue = nullptr;
  EffectDisplayListBinding m_bindings[kEffectDisplayListCount] = {};
  const EffectViewCamera* m_cameras[2] = {};
  plat::CRITICAL_SECTION m_lock;
  bool m_lockMade = false;
  u32 m_layerOn[kEffectLayerCount] = {};
  u32 m_updating = 0;
  u32 m_serial = 0;
  f32 m_lightScale = 1.0f;
  const orgl::S_EFFECT_LIGHT_BLOCK* m_light = nullptr;
  const orgl::S_EFFECT_LIGHT_SET* m_shadows[kEffectShadowInputs] = {};
  const void* m_sceneParams = nullptr;
  const void* m_scenes[2] = {};
  orgl::CDX11Texture* m_sceneTexture = nullptr;
  EffectDrawState m_draw;
};
