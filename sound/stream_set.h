#pragma once
// The stream set (`OrslStrSet*`): one to four channels that play short
// streams held in memory (voices, for one) and share one device slot. A
// caller names the acceptable channels by a mask (0: all); the set takes the
// first idle one, else the one started longest ago, and reports its id
// (channel index in bits 0-7, a non-zero 24-bit serial above). Calls record
// requests under the set's lock; the device update (kOrslUpdateStreamSet)
// hands them to the channels (stream_set_core.h).
//
// Locks: the set's lock around every call; the device update takes the
// device lock and then the set's lock, so creation and release take the
// device lock first.
#include "sound/stream_set_core.h"

class COrslStrSet final : public IOrslDeviceClient {
 public:
  COrslStrSet();
  ~COrslStrSet();
  COrslStrSet(const COrslStrSet&) = delete;
  COrslStrSet& operator=(const COrslStrSet&) = delete;

  // Channels, records after the core's memory, registration: 0, -5 (channel
  // count outside 1-4), the core's or the device's code.
  [[nodiscard]] i32 Init(COrslDeviceCore* device, const SOrslStrSetConfig& config, void* memory);
  // Leaves the device, ends the core and drops every file reference.
  void Term();
  void OnDevicePreUpdate() override;
  void OnDeviceUpdate() override;

  // The record of the channel a play takes (see the header), moved to the
  // end of the active list; null when the file is not an open memory file
  // or the mask names no channel.
  SOrslStrSetRequest* ChooseChannel(u32 mask, COrslStrFile* file);
  void Append(SOrslStrSetRequest* record);
  void Unlink(SOrslStrSetRequest* record);
  bool InMask(u32 channel, u32 mask) const { return channel < m_count && (mask == 0 || (mask & (1u << channel))); }

  COrslDeviceCore* m_device = nullptr;
  OrslStrSetCore m_core;
  plat::CRITICAL_SECTION m_lock;
  i32 m_slot = -1;
  SOrslStrSetRequest* m_head = nullptr;  // the active list, oldest start first
  SOrslStrSetRequest* m_tail = nullptr;
  SOrslStrSetRequest* m_records = nullptr;
  u32 m_count = 0;
};

// ---- the family ------------------------------------------------------------------------------
// The set object, the core's memory and one record per channel.
u32 OrslStrSetGetMemorySize(const SOrslStrSetConfig* config);
i32 OrslStrSetCreate(COrslStrSet** out, COrslDeviceCore* device, const SOrslStrSetConfig* config, void* memory,
                     u32 size);
void* OrslStrSetDestroy(COrslStrSet* set);
// The file must stay open until its plays end. 0, or -5 (a bad block, or
// no channel: the file is not an open memory file or the mask names none).
i32 OrslStrSetPlay(COrslStrSet* set, u32 mask, COrslStrFile* file, u32 offset, const SOrslStrSetPlayBlock* block,
                   u32* outId);
i32 OrslStrSetPlay3d(COrslStrSet* set, u32 mask, COrslStrFile* file, u32 offset, const SOrslStrSetPlay3dBlock* block,
                     u32* outId);
// Playing channels of the mask (0: all).
i32 OrslStrSetPause(COrslStrSet* set, u32 mask, u8 pause, u32 fadeMs);
i32 OrslStrSetVolume(COrslStrSet* set, u32 mask, f32 volume, u32 fadeMs);
// Every channel of the mask, playing or not.
i32 OrslStrSetStop(COrslStrSet* set, u32 mask, u32 fadeMs, u32 curve);
// A channel at or above the count zeroes the record and the level: -5.
i32 OrslStrSetGetStatus(COrslStrSet* set, u32 channel, SOrslStrSetStatus* status, f32* level);
