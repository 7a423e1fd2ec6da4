#pragma once
// The effect manager object behind the flat functions of se.h; internal to
// the sound library (and its tests). Its fields are guarded by its lock; the
// core is touched on the device's worker thread or under that lock.
#include "platform/sync.h"
#include "sound/se_core.h"

// A handle slot: free, or active from play until reclaimed.
struct SSeHandleSlot {
  SSeHandleSlot* next = nullptr;
  SSeHandleSlot* prev = nullptr;
  u32 handle = 0;    // 0 while free
  u16 state = 0;     // kSeSlot*
  u16 requests = 0;  // orsl::impl::se::kSeRequest*
  u32 stopMode = 0;
  u32 stopFadeMs = 0;
  orsl::impl::se::SSePlayRecord play{};
};

// Slot state bits.
constexpr u16 kSeSlotStarted = 0x1;
constexpr u16 kSeSlotPaused = 0x8;
constexpr u16 kSeSlotPositioned = 0x20;
constexpr u16 kSeSlotHeld = 0x40;

constexpr u32 kSeMaxSlots = 240;

// The next handle serial of the library: 16 bits, never 0.
u32 OrslSeNextSerial();

class COrslSeManager final : public IOrslDeviceClient {
 public:
  COrslSeManager();
  ~COrslSeManager();
  COrslSeManager(const COrslSeManager&) = delete;
  COrslSeManager& operator=(const COrslSeManager&) = delete;

  [[nodiscard]] i32 Init(const SSeConfig& config, void* workMemory);
  void Term();

  // The request pass and the core pass with the reclaim (device update).
  void OnDevicePreUpdate() override;
  void OnDeviceUpdate() override;
  void ApplyRequests();
  void ReclaimSlots();

  enum class EKind { Any, Plain, Positioned };
  // The held slot of a handle, or null.
  SSeHandleSlot* Find(u32 handle, EKind kind);
  // Takes a free slot of the kind into the active list with a new handle.
  SSeHandleSlot* Take(bool positioned, u32 flags, const SSePlayCommon& common, u32* outHandle);
  u32 SlotCount() const { return m_config.plainSlots + m_config.positionedSlots; }

  COrslDeviceCore* m_device = nullptr;
  orsl::impl::se::CSeCore m_core;
  plat::CRITICAL_SECTION m_lock;
  i32 m_deviceSlot = -1;
  SSeConfig m_config{};
  orsl::impl::se::TSeList<SSeHandleSlot> m_freePlain;
  orsl::impl::se::TSeList<SSeHandleSlot> m_freePositioned;
  orsl::impl::se::TSeList<SSeHandleSlot> m_active;
  SSeHandleSlot* m_slots = nullptr;
  u8* m_status = nullptr;  // per slot: its sound still sounds
};
