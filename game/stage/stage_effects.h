#pragma once
// Stage effects and sounds: the stage's own effect and sound ids turned into
// the effect manager's records and the sound manager's ids, and the effect
// request list through which a part keeps an effect going for as long as it
// asks for it every frame.
//
// The effect manager and the sound manager come in through two seams,
// installed once for the process (null: nothing plays). Effect ids below
// 1000 play record id + 500, others id - 1000; 0xFFFFFFFF is none. Sound
// ids play sound effect id + 244; 65535 is none.
#include "engine/core/maths.h"
#include "engine/core/memory.h"
#include "engine/effect/effect_handle.h"
#include "platform/types.h"

inline constexpr u32 kStageEffectNone = 0xFFFFFFFFu;
inline constexpr u32 kStageSoundNone = 0xFFFFu;
inline constexpr u32 kStageSoundBase = 244;
inline constexpr u32 kStageFadeFrames = 30;
inline constexpr u32 kStageEffectRequestCount = 128;

// What the stage uses of the game's effect manager.
class IStageEffects {
 public:
  virtual ~IStageEffects() = default;
  // Layer 0 (bank, group and layer 0).
  virtual EffectHandle PlayEffect(u32 record) = 0;
  virtual EffectHandle PlayEffectOnLayer1(u32 record) = 0;
  virtual bool IsEffectAlive(EffectHandle handle) = 0;
  // Stops its emitters: the effect ends gracefully.
  virtual void NotifyEffectEmitters(EffectHandle handle) = 0;
  virtual void ReleaseEffect(EffectHandle handle) = 0;
  virtual void SetEffectTransform(EffectHandle handle, const orgl::S_FLOAT_MATRIX44& matrix) = 0;
};

// What the stage uses of the game's sound-effect manager (ids as the
// manager takes them).
class IStageSounds {
 public:
  virtual ~IStageSounds() = default;
  virtual u32 Play(u32 id, u32* outHandle) = 0;
  virtual u32 Play3d(u32 id, const orgl::S_FLOAT_VECTOR4& position, u32* outHandle) = 0;
  virtual u32 FadeOutSe(u32 handle, u32 frames) = 0;
  // Stops the sound at once.
  virtual u32 StopSe(u32 handle) = 0;
};

void SetStageEffects(IStageEffects* effects);
IStageEffects* GetStageEffects();
void SetStageSounds(IStageSounds* sounds);
IStageSounds* GetStageSounds();

// The effect record of a stage effect id; false for none (0xFFFFFFFF) and
// for any other negative id, which names no record.
[[nodiscard]] bool GetStageEffectRecord(u32 id, u32* record);
bool IsStageEffectAlive(EffectHandle handle);

// The effect on layer 1 placed by the matrix; the invalid handle for none.
EffectHandle PlayStageEffect(EffectHandle* out, u32 id, const orgl::S_FLOAT_MATRIX44& matrix);
EffectHandle PlayStageEffectAt(EffectHandle* out, u32 id, const orgl::S_FLOAT_VECTOR4& position);
// The matrix's axis rows scaled by the factor, the translation kept.
EffectHandle PlayStageEffectScaled(EffectHandle* out, u32 id, const orgl::S_FLOAT_MATRIX44& matrix, f32 factor);
void PlayStageSound(u32 id, u32* outHandle);
void PlayStageSound3d(u32 id, const orgl::S_FLOAT_VECTOR4& position, u32* outHandle);
// Fades the sound out over 30 frames; 1.
u32 FadeStageSound(const u32* handle);

// One requester's effect.
struct StageEffectRequest {
  StageEffectRequest** slot;  // where the requester keeps its entry
  EffectHandle handle;
  u64 handleExtra;
  StageEffectRequest** prevNext;  // the previous entry's next (or the list head)
  StageEffectRequest* next;
  const orgl::S_FLOAT_MATRIX44* matrix;  // the requester's; null: stop at the next update
  u8 priority;                           // 255 after each update
  u8 spare;
  u8 touched;  // requested since the last update
  u32 currentId;
  u32 requestedId;
};

// The stage's effect request list (128 entries). No lock of its own: the
// requests and the update come from the stage's frame work.
class CStageEffectRequests {
 public:
  [[nodiscard]] static CStageEffectRequests* Create(u32 count, orgl::IMemoryAllocator* allocator);
  // Live effects are not stopped.
  static void Destroy(CStageEffectRequests* list);

  void Reset();
  // The slot's entry (a new one when the slot holds none); null when every
  // entry is in use.
  StageEffectRequest* Request(StageEffectRequest** slot, const orgl::S_FLOAT_MATRIX44* matrix, u32 id, u8 priority);
  void Release(StageEffectRequest** slot);
  // Once a frame: starts, moves and stops the effects.
  void Update();

  u32 GetCount() const { return m_count; }
  u32 GetLiveCount() const;

 private:
  explicit CStageEffectRequests(orgl::IMemoryAllocator* allocator) : m_allocator(allocator) {}
  void Retire(StageEffectRequest* entry);

  orgl::IMemoryAllocator* m_allocator;
  StageEffectRequest* m_entries = nullptr;
  u32 m_count = 0;
  StageEffectRequest* m_free = nullptr;
  StageEffectRequest* m_live = nullptr;
};
