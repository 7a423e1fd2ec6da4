#pragma once
// The effect worker channel: during a frame the effect manager posts effect
// updates and draw-item registrations; the channel's worker runs them into
// the frame's display list while the main thread goes on.
#include <atomic>

#include "engine/core/channel_ring.h"
#include "engine/core/channel_worker.h"
#include "engine/core/memory.h"
#include "engine/core/resource.h"
#include "engine/core/system.h"

namespace orgl {

// Objects of the effect runtime; the channel only passes them back to it.
class CEffectContainer;
class CParticleSystem;
class CEffectDisplayList;

// One command: object, word b, and word c = step (bits 0-31, f32), flags
// (bits 32-47), kind (bits 48-63).
struct S_CHANNEL_COMMAND {
  void* object;
  u64 wordB;
  u64 wordC;
};

// Command flags.
constexpr u16 kEffectCommandEndFrame = 0;
constexpr u16 kEffectCommandUpdate = 1;        // update once with the command's step
constexpr u16 kEffectCommandRegister = 2;      // register draw items by kind
constexpr u16 kEffectCommandOwnSteps = 4;      // update the object's own number of times, own step
constexpr u16 kEffectCommandFrameStart = 16;   // first command of a frame; object = display list
constexpr u16 kEffectCommandNotify = 32;       // after an update, notify the effect manager

// Registration kinds.
constexpr u16 kEffectKindParticleSystem = 0;  // object: CParticleSystem, word b: the effect word
constexpr u16 kEffectKindEffect = 1;          // object: CEffectContainer
constexpr u16 kEffectKindEffectList = 2;      // object: S_EFFECT_LIST
constexpr u16 kEffectKindObject = 3;          // object handed to the display list
constexpr u16 kEffectKindTimedObject = 4;     // the same with word b and the step

// PostEffectUpdate modes.
constexpr u32 kEffectModeUpdate = 1;
constexpr u32 kEffectModeRegister = 2;

// Bits of an effect's flags (IEffectRuntime::GetEffectFlags).
constexpr u32 kEffectFlagRegistration = 64;

// Bits of an emitter's flags.
constexpr u32 kEmitterActive = 1;
constexpr u32 kEmitterReached = 2;         // its time has reached the threshold
constexpr u32 kEmitterAllowsRegister = 4;  // its particle systems may register

inline u64 MakeEffectCommandWord(f32 step, u16 flags, u16 kind) {
  u32 bits;
  __builtin_memcpy(&bits, &step, sizeof bits);
  return u64{bits} | (u64{flags} << 32) | (u64{kind} << 48);
}
inline f32 EffectCommandStep(u64 wordC) {
  const u32 bits = static_cast<u32>(wordC);
  f32 step;
  __builtin_memcpy(&step, &bits, sizeof step);
  return step;
}
inline u16 EffectCommandFlags(u64 wordC) { return static_cast<u16>(wordC >> 32); }
inline u16 EffectCommandKind(u64 wordC) { return static_cast<u16>(wordC >> 48); }

// An emitter as the channel steps it: the effect runtime keeps one record for
// each emitter of an effect and exposes them through GetEmitters.
struct S_EFFECT_EMITTER {
  u32 flags;  // kEmitter*
  f32 time;
  f32 threshold;
  u32 particleSystemCount;
  CParticleSystem** particleSystems;
};

// Kind 2 commands register every effect of a list.
struct S_EFFECT_LIST {
  CEffectContainer** effects;
  u32 count;
};

// Where registrations of draw items go; the channel's implementation forwards
// each to its worker's current display list.
class IEffectEngine {
 public:
  virtual void RegisterDrawItem(void* item) = 0;
  virtual void RegisterSortedDrawItem(void* item, f32 depth) = 0;
  // A light element's 144-byte record; registers without lights ignore it.
  virtual void RegisterLight(const void* /*record*/) {}

 protected:
  ~IEffectEngine() = default;
};

// What the channel needs of the effect runtime (the effect system it holds a
// reference to). Calls marked "worker" come from the channel's thread, the
// others from the thread that posts; the runtime keeps its display lists
// safe for registrations from both.
class IEffectRuntime : public CResource {
 public:
  // Effect structure (posting thread).
  virtual S_EFFECT_EMITTER* GetEmitters(CEffectContainer* effect, u32* count) = 0;
  virtual u64 GetEffectWord(CEffectContainer* effect) = 0;
  virtual u32 GetEffectFlags(CEffectContainer* effect) = 0;
  // Before the system's update is posted; returns the command flags it adds
  // (kEffectCommandOwnSteps, kEffectCommandNotify).
  virtual u16 PreUpdateParticleSystem(CParticleSystem* system, f32 step) = 0;
  // Advances an effect on the calling thread.
  virtual void PushTimeStep(CEffectContainer* effect, f32 step) = 0;
  // Tells the global effect manager that a particle system needs it.
  virtual void NotifyEffectManager() = 0;

  // Updates (worker).
  virtual void ParticleSystemUpdate(CParticleSystem* system, f32 step) = 0;
  // The system's own update count and step, for kEffectCommandOwnSteps.
  virtual void GetOwnTimeStep(CParticleSystem* system, u32* count, f32* step) = 0;

  // Registrations (worker, except RegisterEffect which also runs on the posting thread).
  virtual void RegisterParticleSystem(CParticleSystem* system, IEffectEngine* engine, u64 context) = 0;
  virtual void RegisterEmitterItem(S_EFFECT_EMITTER* emitter, IEffectEngine* engine, u64 context) = 0;
  virtual void RegisterEffect(CEffectDisplayList* list, CEffectContainer* effect) = 0;
  virtual void AddDisplayListObject(CEffectDisplayList* list, void* object) = 0;
  virtual void AddDisplayListTimedObject(CEffectDisplayList* list, void* object, u64 word, f32 step) = 0;
  virtual void AddDrawItem(CEffectDisplayList* list, void* item) = 0;
  virtual void AddSortedDrawItem(CEffectDisplayList* list, void* item, f32 depth) = 0;
  // Closes a frame's display list (worker).
  virtual void FinishEffectDisplayList(CEffectDisplayList* list) = 0;
};

struct S_EFFECT_CHANNEL_DESC {
  u32 ringCapacity;
  u32 priorityIndex;
  u32 processorWord;
};

class CEffectChannel : public CResource {
 public:
  // The effect manager makes two: capacity 1024, priority index 2, processor
  // word 0. Null when memory or the thread cannot be had, or for a zero
  // capacity. The system allocator when none is given.
  [[nodiscard]] static CEffectChannel* Create(IMemoryAllocator* allocator, IEffectRuntime* runtime,
                                const S_EFFECT_CHANNEL_DESC& desc);

  // Starts a frame that fills `list`; with `startNow` the worker begins at
  // once, else when the ring fills or at EndFrame.
  void BeginFrame(CEffectDisplayList* list, bool startNow);
  // Steps the effect's emitters and posts the updates (mode bit 1) and
  // registrations (mode bit 2) of its particle systems.
  void PostEffectUpdate(CEffectContainer* effect, f32 step, u32 mode);
  void PostEffectRegister(CEffectContainer* effect);
  // Any command; kicks a channel not yet started whose ring is full.
  void Post(const S_CHANNEL_COMMAND& command);
  // Kicks the worker when not yet started and closes the frame.
  void EndFrame();
  // The worker's wake event (tests: a parked worker is counted on it).
  plat::HANDLE GetWakeEvent() const { return m_worker.GetWakeEvent(); }

  void Destroy() override;

 private:
  class CEffectRegister : public IEffectEngine {
   public:
    explicit CEffectRegister(CEffectChannel* channel) : m_channel(channel) {}
    void RegisterDrawItem(void* item) override;
    void RegisterSortedDrawItem(void* item, f32 depth) override;

   private:
    CEffectChannel* m_channel;
  };

  CEffectChannel(IMemoryAllocator* allocator, IEffectRuntime* runtime);
  static u32 WorkerMain(CDX11SimpleThread* thread, void* self);
  void KickLocked();
  void RunFrame();
  void RunCommand(const S_CHANNEL_COMMAND& command);
  void RegisterEffectItems(CEffectContainer* effect);

  CEffectRegister m_register;
  IMemoryAllocator* m_allocator;
  IEffectRuntime* m_runtime;
  CChannelWorker m_worker;
  u32 m_pendingFrames = 0;                            // under the ring lock
  u32 m_kicked = 1;                                   // under the ring lock
  CEffectDisplayList* m_currentList = nullptr;        // worker
  u64 m_currentEffectWord = 0;                        // worker
  CEffectDisplayList* m_directList = nullptr;         // posting thread
  plat::CRITICAL_SECTION m_ringLock;
  CChannelRing<S_CHANNEL_COMMAND> m_ring;
};

}  // namespace orgl
