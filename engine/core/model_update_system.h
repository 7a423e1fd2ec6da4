#pragma once
// The game-wide feeder of the model-object channel: each frame every visible
// character model records its motion evaluation into the channel and takes
// room for its bone matrices from the current half of a double buffer; the
// channel's worker runs what was recorded after the next Sync.
#include "engine/core/cloth_channel.h"
#include "engine/core/model_object_channel.h"
#include "engine/core/pose.h"

namespace orgl {

// Model state flags the update reads.
constexpr u32 kModelStateUpdate = 1;       // UpdateFlaggedModels takes the model
constexpr u32 kModelStateSkip = 32;        // UpdateModels passes it by
constexpr u32 kModelStateHidden = 0x8000;  // UpdateModels passes it by

constexpr u64 kModelCommandBufferSize = 0x600000;
constexpr u64 kModelWorkBufferSize = 2u << 20;

struct S_CHARACTER_MODEL_STATE {
  u32 stateFlags;
  u32 layerBits;
  u32 jointCount;
  u8 hasMotion;
};

// The game's character model manager as the update system sees it: its list
// of models, its layer mask, and what it records for one of them.
class ICharacterModelSource {
 public:
  virtual u32 GetModelCount() = 0;
  virtual S_CHARACTER_MODEL_STATE GetModelState(u32 model) = 0;
  virtual u32 GetLayerMask() = 0;
  // Records the model's motion evaluation as command blocks, after its bone
  // output was set for the frame; `work` is scratch for this frame (emptied
  // by FlipBuffers).
  virtual void RecordModelMotionUpdate(u32 model, CModelObjectChannel* channel, S_FRAME_BUFFER* work, f32 step) = 0;
  // Points the model's bone output at jointCount matrices, or at none (null)
  // for this frame.
  virtual void SetBoneMatrices(u32 model, S_FLOAT_MATRIX44* matrices) = 0;
  // The manager's own pools; the update system initialises the manager only
  // when nobody has yet, and then shuts it down with itself.
  virtual bool IsInitialized() = 0;
  [[nodiscard]] virtual bool Initialize(IMemoryAllocator* allocator) = 0;
  virtual void Shutdown() = 0;

 protected:
  ~ICharacterModelSource() = default;
};

// The batched primitive drawer's life, which the update system starts when
// nobody has yet (given the model manager and the allocator).
class IPrimitiveDrawerHook {
 public:
  virtual bool Exists() = 0;
  [[nodiscard]] virtual bool Create(ICharacterModelSource* models, IMemoryAllocator* allocator) = 0;
  virtual void Destroy() = 0;

 protected:
  ~IPrimitiveDrawerHook() = default;
};

struct S_MODEL_UPDATE_SERVICES {
  ICharacterModelSource* models;
  IPrimitiveDrawerHook* drawer;  // null: none
  IClothSimulation* cloth;
  IModelObjectOperations* operations;
};

// Takes one 4x4 matrix per joint from the current buffer; null when they no
// longer fit (or there are no joints).
S_FLOAT_MATRIX44* ReserveBoneMatrices(S_DOUBLE_BUFFER* buffers, u32 jointCount);

class CModelUpdateSystem {
 public:
  explicit CModelUpdateSystem(IMemoryAllocator* owner, const S_MODEL_UPDATE_SERVICES& services)
      : m_ownerAllocator(owner), m_services(services) {}
  ~CModelUpdateSystem() { Terminate(); }
  CModelUpdateSystem(const CModelUpdateSystem&) = delete;
  CModelUpdateSystem& operator=(const CModelUpdateSystem&) = delete;

  // Terminates first; false, with nothing held, when a buffer, the model
  // manager, a channel or the drawer cannot be had.
  [[nodiscard]] bool Initialize(IMemoryAllocator* allocator);
  void Terminate();
  // The cloth channel (one worker) and the model-object channel over it.
  [[nodiscard]] bool CreateChannels();

  // Every model not skipped, on a layer of the mask and not hidden.
  void UpdateModels(f32 step);
  // Every model whose update bit is set.
  void UpdateFlaggedModels(f32 step);
  // The other buffer becomes current and empty; the work buffer empties.
  void FlipBuffers();
  // Bit 0 of the frame-parity word alone: the other half becomes current
  // without emptying either (a frame that does not flip its buffers).
  void ToggleFrameParity() { m_flip ^= 1u; }
  u32 GetFrameParity() const { return m_flip; }
  // The channel's Sync: the worker runs what was recorded since the last one.
  void Sync();
  // Two Syncs: every block recorded so far, and its cloth jobs, has run, and
  // none is left that names a model (before a model's cloth goes).
  void Drain();

  bool IsInitialized() const { return m_allocator != nullptr; }
  CModelObjectChannel* GetChannel() const { return m_channel; }
  S_DOUBLE_BUFFER* GetBuffers() { return &m_buffers; }
  const S_FRAME_BUFFER& GetWorkBuffer() const { return m_work; }
  IMemoryAllocator* GetOwnerAllocator() const { return m_ownerAllocator; }

 private:
  void UpdateModel(u32 model, const S_CHARACTER_MODEL_STATE& state, f32 step);

  IMemoryAllocator* m_ownerAllocator;
  IMemoryAllocator* m_allocator = nullptr;
  S_MODEL_UPDATE_SERVICES m_services;
  CModelObjectChannel* m_channel = nullptr;
  S_DOUBLE_BUFFER m_buffers{};
  u32 m_flip = 0;
  S_FRAME_BUFFER m_work{};
  bool m_createdModels = false;
  bool m_createdDrawer = false;
};

// The one system of the game, created by the game resource manager (tag 45).
extern CModelUpdateSystem* g_pModelUpdateSystem;
// Creates the global object once (not initialised); null when memory cannot be had.
CModelUpdateSystem* CreateModelUpdateSystem(IMemoryAllocator* allocator, const S_MODEL_UPDATE_SERVICES& services);
void DestroyModelUpdateSystem();

}  // namespace orgl
