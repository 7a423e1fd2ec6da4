#pragma once
// The stream player family (`OrslStream*`): one stream at a time (music,
// voices, long effects) on a stream player engine. Setters may be called from
// any thread; they do not reach the engine at once but merge into a pending
// request block, which the device's per-frame update hands over
// (OrslDeviceUpdate with mask 0, or kOrslUpdatePlayer0 << the player's slot).
// A block the engine has not consumed yet stays pending and keeps merging.
//
// Merging: a play cancels pending stops, pauses, resumes and a matrix, and
// takes in pending immediate play volume, pitch, send level and layer levels
// (its own values win); a stop while a play is pending cancels the play
// (releasing its file) and turns the play's values into immediate requests,
// with the stop itself at once; later setters of a kind overwrite earlier
// ones. Every setter checks all its arguments before it changes anything
// (-5); the engine's failures show in the state bits (kOrslStrFailed).
//
// Locks: the player's own lock around every call; the device update takes
// the device lock and then the player's lock, so creation and release take
// the device lock first.
#include "sound/stream_player_core.h"

class COrslStreamPlayer final : public IOrslDeviceClient {
 public:
  COrslStreamPlayer();
  ~COrslStreamPlayer();
  COrslStreamPlayer(const COrslStreamPlayer&) = delete;
  COrslStreamPlayer& operator=(const COrslStreamPlayer&) = delete;

  // Starts the engine and registers with the device: 0, -4, or the device's
  // registration code.
  [[nodiscard]] i32 Init(COrslDeviceCore* device, const SOrslStreamConfig& config);
  // Unregisters (unless kept), drops a pending play's file, shuts the engine down.
  void Release(bool keepRegistration);
  void Term() { Release(false); }
  // Hands the pending block to the engine.
  void OnDeviceUpdate() override;

  // The pending-start bits: 3 while a play is pending, 11 when it starts paused.
  u32 PendingStartBits() const;
  void SetFilterLowPass(u32 hz);
  // Pairs checked by the caller.
  void SetLayerPairs(u32 count, const SOrslLayerLevel* pairs, u32 fadeMs);

  COrslDeviceCore* m_device = nullptr;
  COrslStrPlayerCore m_core;
  plat::CRITICAL_SECTION m_lock;
  i32 m_slot = -1;
  SOrslStrRequest m_pending{};
};

// ---- the family ---------------------------------------------------------------------------
u32 OrslStreamGetMemorySize(const SOrslStreamConfig* config);
// 0; -5 (null out handle, device, configuration or memory, a short or
// misaligned block); -4 (the player's threads); or the registration's code.
i32 OrslStreamCreate(COrslStreamPlayer** out, COrslDeviceCore* device, const SOrslStreamConfig* config, void* memory,
                     u32 size);
void* OrslStreamDestroy(COrslStreamPlayer* player);
i32 OrslStreamGetSlot(COrslStreamPlayer* player);
i32 OrslStreamGetStatus(COrslStreamPlayer* player, SOrslStrStatus* status);
// State bits with the pending-start bits (not a result code).
u32 OrslStreamGetState(COrslStreamPlayer* player);
// A reference on the file is held until the play starts or is cancelled.
i32 OrslStreamPlay(COrslStreamPlayer* player, COrslStrFile* file, u32 offset, const SOrslStreamPlayBlock* block);
i32 OrslStreamPlaySimple(COrslStreamPlayer* player, COrslStrFile* file, u32 offset, u8 loop, u32 fadeInMs,
                         u32 fadeInCurve);
i32 OrslStreamPause(COrslStreamPlayer* player, u32 fadeMs);
i32 OrslStreamResume(COrslStreamPlayer* player, u32 fadeMs);
i32 OrslStreamStop(COrslStreamPlayer* player, const SOrslStreamStopBlock* stop);
i32 OrslStreamSetVolume(COrslStreamPlayer* player, f32 volume, u32 fadeMs);
i32 OrslStreamSetPlayVolume(COrslStreamPlayer* player, f32 volume, u32 fadeMs);
i32 OrslStreamSetPitch(COrslStreamPlayer* player, f32 octaves, u32 fadeMs);
i32 OrslStreamSetSendLevel(COrslStreamPlayer* player, f32 level);
// 0 switches the filter off; else a low-pass at 20-20000 Hz, Q 0.7071.
i32 OrslStreamSetLowPass(COrslStreamPlayer* player, u32 hz);
// On: endless (-1); off: 0.
i32 OrslStreamSetLoop(COrslStreamPlayer* player, u8 on);
// While a play is pending only its loop count changes.
i32 OrslStreamSetLoopCount(COrslStreamPlayer* player, i32 count);
i32 OrslStreamSetLayerLevel(COrslStreamPlayer* player, u32 layer, f32 level, u32 fadeMs);
// Levels of layers 0-5 in order.
i32 OrslStreamSetLayerLevels(COrslStreamPlayer* player, const f32* levels, u32 fadeMs);
