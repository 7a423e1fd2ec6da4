#pragma once
// The effect manager: a pool of sound-effect voices on a device. Wave banks
// are registered in a grid of groups and bank places and their sounds played
// by (group, bank, sound), plain or positioned; each playing sound is steered
// through a 32-bit handle (low 16 bits the slot, high 16 bits a non-zero
// serial), sets of sounds through a category mask or by group.
//
// Every call records a request in a handle slot under the manager's lock;
// the device update (OrslDeviceUpdate with the effects bit) hands the
// requests to the core, which owns the instances and their engine voices,
// then steps them once and reclaims the slots whose sounds have ended. A
// start that cannot be made (a limit, no voice, a bad index) is not
// reported: the slot reads as ended after that update.
//
// Bank registration, the master volume, creation and destruction take the
// device's worker lock, so no update runs meanwhile; bank removal returns
// once no engine voice reads the bank any more.
#include "sound/device.h"
#include "sound/wave_bank.h"

class COrslSeManager;

// ---- configuration -------------------------------------------------------------------
struct SSeConfig {
  u32 reserved;
  u32 groups;           // 1-64
  u32 banksPerGroup;    // 1-16
  u32 voices;           // 1-128: sound instances and track voices
  u32 plainSlots;       // 0-240
  u32 positionedSlots;  // 0-240; plain + positioned 1-240
};

// ---- play blocks ---------------------------------------------------------------------------
// The fields both play blocks begin with.
struct SSePlayCommon {
  u8 group;
  u8 bank;   // the place within the group
  u8 sound;  // the entry of the wave bank
  u8 note;   // 60: the sound's own pitch; (note - 60) / 12 octaves
  f32 volume;
  f32 pitch;      // octaves
  f32 sendLevel;  // 0-10, with kSePlaySendLevel
  u32 lowPassHz;  // 0: none
  u32 categoryMask;
  u8 route;      // 0: the bank's route
  u8 variation;  // with kSePlayVariation
  u8 unused[2];
  u32 startOffsetMs;  // plays as if started this long ago
};
struct SSePlayParam {
  SSePlayCommon common;
  f32 pan;  // -1 left to 1 right
};
struct SSe3dParams {
  f32 position[4];  // x, y, z in world units
  f32 velocity[4];
  f32 minDistance;
  f32 maxDistance;
};
struct SSePlayParam3d {
  SSePlayCommon common;
  SSe3dParams placement;
};
static_assert(sizeof(SSePlayParam) == 36 && sizeof(SSePlayParam3d) == 72);

// Play flags.
constexpr u32 kSePlayDistances = 0x1;  // the block's distances, not the sound's
constexpr u32 kSePlayNoPan = 0x2;      // positioned for distance only
constexpr u32 kSePlaySendLevel = 0x4;  // the block's send level
constexpr u32 kSePlayVariation = 0x8;  // the block's variation

// Stop modes: at once, or over the given fade; with neither bit over the
// sound's own fade-out.
constexpr u32 kSeStopNow = 0x1;
constexpr u32 kSeStopFade = 0x2;

// OrslSeSet3dParams mask.
constexpr u32 kSe3dPosition = 0x1;
constexpr u32 kSe3dVelocity = 0x2;
constexpr u32 kSe3dDistances = 0xC;

// OrslSeGetVoiceState words.
constexpr u32 kSeVoiceEnded = 0;
constexpr u32 kSeVoicePlaying = 1;
constexpr u32 kSeVoicePending = 3;
constexpr u32 kSeVoicePaused = 5;
constexpr u32 kSeVoicePendingPaused = 7;

// ---- family --------------------------------------------------------------------------------
// The manager object plus its work memory (0 for a null configuration).
u32 OrslSeGetMemorySize(const SSeConfig* config);
// Bytes needed after the manager object: the core's instances, voices,
// groups and bank places, then the handle slots and their status bytes.
u32 OrslSeGetWorkMemorySize(const SSeConfig* config);
// 0; -5 (null argument, short or misaligned block, bad configuration); -1
// device not started; -2 the device already has an effect manager.
i32 OrslSeCreate(COrslSeManager** out, COrslDeviceCore* device, const SSeConfig* config, void* memory, u32 size);
// Stops every sound, leaves the device; returns the block.
void* OrslSeDestroy(COrslSeManager* se);
// The manager's own start and stop, which Create and Destroy run: Init lays
// its work memory (16-byte aligned) out and registers with its device; Term
// leaves the device and releases every voice. A terminated manager may be
// started again (-2 while started).
i32 OrslSeInit(COrslSeManager* se, const SSeConfig* config, void* workMemory);
i32 OrslSeTerm(COrslSeManager* se);

// ---- wave banks ---------------------------------------------------------------------------
// Installs a bank at (group, bank), first silencing and removing what was
// there. 0; -5 (null argument, place out of range); -11 (not a valid wave
// bank: the place is then empty).
i32 OrslSeRegisterBank(COrslSeManager* se, u8 group, u8 bank, const SOrslWaveBank* blocks);
// Stops what plays from the place and empties it; on return the caller may
// free the bank's blocks. 0 or -5.
i32 OrslSeUnregisterBank(COrslSeManager* se, u8 group, u8 bank);
// The blocks of the place (all null when empty). 0 or -5.
i32 OrslSeGetBank(COrslSeManager* se, u8 group, u8 bank, SOrslWaveBank* out);

// ---- playing -------------------------------------------------------------------------------
// Takes a free slot and requests the start. With an out handle the caller
// holds the slot until OrslSeReleaseHandle; without one it is freed when the
// sound ends. 0; -5 (send level out of range; for positioned sounds a
// position or velocity that is not finite, or with kSePlayDistances a
// distance outside [1.17549e-37, FLT_MAX] or a maximum below the minimum);
// -7 no free slot of the kind.
i32 OrslSePlay(COrslSeManager* se, u32 flags, const SSePlayParam* param, u32* outHandle);
i32 OrslSePlay3d(COrslSeManager* se, u32 flags, const SSePlayParam3d* param, u32* outHandle);

// ---- by handle: -6 for a handle not held or no longer its slot's -----------------------------
i32 OrslSeStopVoice(COrslSeManager* se, u32 handle, u32 mode, u32 fadeMs);
i32 OrslSePauseVoice(COrslSeManager* se, u32 handle);
i32 OrslSeResumeVoice(COrslSeManager* se, u32 handle);
// Volume 0-1, pitch -2..1 octaves, pan -1..1 (checked before the handle: -5).
i32 OrslSeSetVolume(COrslSeManager* se, u32 handle, f32 volume);
i32 OrslSeSetPitch(COrslSeManager* se, u32 handle, f32 pitch);
// Plain slots only.
i32 OrslSeSetPan(COrslSeManager* se, u32 handle, f32 pan);
// Positioned slots only.
i32 OrslSeSetPosition(COrslSeManager* se, u32 handle, f32 x, f32 y, f32 z);
// The parts the mask selects (kSe3d*); the handle is checked first, then
// the selected values (-5 as at play).
i32 OrslSeSet3dParams(COrslSeManager* se, u32 handle, const SSe3dParams* params, u32 mask);
// The sound plays on; its slot is freed when it ends.
i32 OrslSeReleaseHandle(COrslSeManager* se, u32 handle);
// kSeVoice*: 0 is written first; -5 null out.
i32 OrslSeGetVoiceState(COrslSeManager* se, u32 handle, u32* out);

// ---- by set (always 0 unless a value is refused with -5) -------------------------------------
i32 OrslSeStopAll(COrslSeManager* se, u32 mode, u32 fadeMs);
i32 OrslSeStopGroup(COrslSeManager* se, u8 group, u32 mode, u32 fadeMs);
i32 OrslSePauseCategory(COrslSeManager* se, u32 categoryMask);
i32 OrslSeResumeCategory(COrslSeManager* se, u32 categoryMask);
i32 OrslSeSetCategoryVolume(COrslSeManager* se, u32 categoryMask, f32 volume);
i32 OrslSeSetCategoryLowPass(COrslSeManager* se, u32 categoryMask, u32 hz);
i32 OrslSeReleaseAllHandles(COrslSeManager* se);
// Fades the level of every sound (0-1) over fadeMs (0-30000).
i32 OrslSeSetMasterVolume(COrslSeManager* se, f32 level, u32 fadeMs);
