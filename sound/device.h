#pragma once
// The sound device: the audio engine with its mastering voice and a fixed
// graph of submix voices every sound passes through, the mixing controls on
// that graph (equaliser, limiters, ducking, reverb, listener), a worker
// thread that makes every engine call which creates, destroys or updates a
// voice, and the registry of the objects it steps once a frame.
//
// Graph (every voice at 48000 Hz):
//   master submix (8 channels, stage 0x0F000000; equaliser, meters, limiter)
//     -> mastering voice (the output device's channels, down-mixed)
//   output groups 0-3 (8 channels, stage 0x0A000000; meter, limiter) -> master submix
//   detector (1 channel, stage 0x08000000; level detector) -> nothing
//   reverb A (2 in, 6 out, stage 0x08000000) -> master submix
//   reverb B (only with group 0) -> group 0
//   a keep-alive source feeding both reverbs a signal far below hearing.
//
// Lock order: the worker lock, then the device lock, then an object's own
// lock. The update body runs on the worker thread inside a posted call and
// takes the device lock and then each stepped object's lock, so an object
// that registers or unregisters while holding its own lock takes the device
// lock first (COrslDeviceLock). Work posted while the device lock is held
// must not take it again on the worker thread: the engine, sends and
// feature bits are read without it.
#include "platform/audio.h"
#include "sound/biquad.h"
#include "sound/orsl.h"
#include "sound/panner.h"

class COrslDeviceCore;

// ---- configuration ---------------------------------------------------------------
constexpr u32 kOrslDeviceMasterLimiter = 0x80000;
constexpr u32 kOrslDeviceMasterEq = 0x100000;
constexpr u32 kOrslDeviceLevelMeters = 0x200000;
constexpr u32 kOrslDeviceEightPlayers = 0x2000000;  // stream-player slots 0-7 instead of 0-3
constexpr u32 kOrslMaxGroups = 4;

struct SOrslDeviceConfig {
  u32 flags;         // kOrslDevice*
  u32 outputDevice;  // the engine's device index; 0 is the default device
  u32 channels;      // 2, 6 or 8
  u32 reserved[3];
  u8 groups;  // output groups, 0-4
};

// ---- listener ---------------------------------------------------------------------
struct SOrslListener {
  orgl::S_FLOAT_VECTOR4 position;
  orgl::S_FLOAT_VECTOR4 velocity;
  orgl::S_FLOAT_VECTOR4 front;
  orgl::S_FLOAT_VECTOR4 top;
  f32 scale;    // world units per panner unit: a normal positive float
  f32 rolloff;  // 0-10
  f32 doppler;  // 0-10
  f32 reserved0;
  orgl::S_FLOAT_VECTOR4 offset;
  f32 radius;  // negative: none
  f32 reserved1[3];
};

// Field mask of OrslDeviceSetListener (and of the changes the next update applies).
constexpr u32 kOrslListenerPosition = 0x1;
constexpr u32 kOrslListenerVelocity = 0x2;
constexpr u32 kOrslListenerFront = 0x4;
constexpr u32 kOrslListenerTop = 0x8;
constexpr u32 kOrslListenerScale = 0x10;
constexpr u32 kOrslListenerRolloff = 0x20;
constexpr u32 kOrslListenerDoppler = 0x40;
constexpr u32 kOrslListenerOffset = 0x100;
constexpr u32 kOrslListenerRadius = 0x200;

// ---- update mask and routes ----------------------------------------------------------
constexpr u32 kOrslUpdateAll = 0;
constexpr u32 kOrslUpdateEffects = 0x1;
constexpr u32 kOrslUpdatePlayer0 = 0x100;  // shifted left by the player's slot
constexpr u32 kOrslUpdateStreamSet = 0x10000;
constexpr u32 kOrslUpdateListener = 0x1000000;

// Output routes of OrslDeviceGetSends: 0 and 1 (and unknown ones) the master
// submix with reverb A; 2 adds the level detector; 3 output group 0 with
// reverb B; 4-6 output group 1-3 alone.
constexpr u8 kOrslRouteMain = 0;
constexpr u8 kOrslRouteDucking = 2;
constexpr u8 kOrslRouteGroup0 = 3;

// ---- mixing-control parameter records ---------------------------------------------------
// Limiter parameters: slope above the threshold (1 means none), threshold in
// dB, attack, release, output gain.
struct SOrslLimiterParams {
  f32 slope;
  f32 thresholdDb;
  f32 attack;
  f32 release;
  f32 outputGain;
};
// An output group's limiter record: the parameters and one carried word.
struct SOrslGroupLimiter {
  SOrslLimiterParams params;
  f32 carried;
};
struct SOrslDetectorSettings {
  f32 thresholdDb;
  f32 hold;  // s
  f32 carried[2];
};
// The reverb environment (millibels, seconds, percent, hertz).
struct SOrslReverbEnvironment {
  f32 room;
  f32 roomHF;
  f32 decayTime;
  f32 decayHFRatio;
  f32 reflections;
  f32 reflectionsDelay;
  f32 reverb;
  f32 reverbDelay;
  f32 diffusion;
  f32 density;
  f32 hfReference;
};

// ---- objects the device steps -------------------------------------------------------------
// A registered object: the update runs every selected object's pre-step, then
// the listener, then every selected object's step, all on the worker thread
// under the device lock. Steps may post to the device (they run at once).
class IOrslDeviceClient {
 public:
  virtual void OnDevicePreUpdate() {}
  virtual void OnDeviceUpdate() = 0;

 protected:
  ~IOrslDeviceClient() = default;
};

// ---- device family ------------------------------------------------------------------------
// Bytes the device needs: the object plus the effects the configuration asks
// for (0 for a null configuration).
u32 OrslDeviceGetMemorySize(const SOrslDeviceConfig* config);
// Builds and starts the device in `memory`. 0; -5 (null argument, small or
// misaligned block, bad configuration); -2; -4 (no worker thread, no SSE2,
// the graph could not be built).
i32 OrslDeviceCreate(COrslDeviceCore** out, const SOrslDeviceConfig* config, void* memory, u32 size);
// Stops the device (registry cleared, graph released, thread ended); returns the block.
void* OrslDeviceDestroy(COrslDeviceCore* device);
// The start Create runs: -2 when already started.
i32 OrslDeviceStart(COrslDeviceCore* device, const SOrslDeviceConfig* config, void* effectMemory);
// Steps the registered objects the mask selects (0: all) on the worker
// thread, then the group limiters. 0 or -1. Not while holding the device lock.
i32 OrslDeviceUpdate(COrslDeviceCore* device, u32 mask);

// The engine's details of the configured output device (its HRESULT;
// CO_E_NOTINITIALIZED without an engine).
plat::HRESULT OrslDeviceGetOutputDetails(COrslDeviceCore* device, plat::AudioDeviceDetails* details);
// 1 when the configured output device is the default one.
i32 OrslDeviceIsDefaultOutput(COrslDeviceCore* device);
// The engine with a reference the caller releases, or null.
plat::IAudioEngine* OrslDeviceGetEngine(COrslDeviceCore* device);
// Processor feature bits (kOrslFeature*) for the effects of the device's objects.
u32 OrslDeviceGetFeatures(COrslDeviceCore* device);
// Up to three sends for a route; returns how many (0 before the start).
u32 OrslDeviceGetSends(COrslDeviceCore* device, plat::AudioSendDescriptor* sends, u8 route);

// Runs function(argument) on the worker thread and returns when it has
// finished; posted calls never overlap. Runs it at once on the worker thread
// itself or when there is none.
void OrslRunOnDeviceThread(COrslDeviceCore* device, void (*function)(void*), void* argument);
template <typename F>
void OrslRunOnDevice(COrslDeviceCore* device, F&& function) {
  OrslRunOnDeviceThread(
      device, [](void* f) { (*static_cast<F*>(f))(); }, &function);
}

// Holds the worker lock: no posted call (so no update) runs meanwhile. A
// no-op on the worker thread itself.
class COrslDeviceWorkerLock {
 public:
  explicit COrslDeviceWorkerLock(COrslDeviceCore* device);
  ~COrslDeviceWorkerLock();
  COrslDeviceWorkerLock(const COrslDeviceWorkerLock&) = delete;
  COrslDeviceWorkerLock& operator=(const COrslDeviceWorkerLock&) = delete;

 private:
  COrslDeviceCore* m_device;
};

// Holds the device lock: take it before your own lock when you register or
// unregister while holding that lock. Do not post to the device while holding
// it unless the posted work leaves the device lock alone.
class COrslDeviceLock {
 public:
  explicit COrslDeviceLock(COrslDeviceCore* device);
  ~COrslDeviceLock();
  COrslDeviceLock(const COrslDeviceLock&) = delete;
  COrslDeviceLock& operator=(const COrslDeviceLock&) = delete;

 private:
  COrslDeviceCore* m_device;
};

// Registry: the slot number (0 or more); -5 null object, -1 not started, -2
// every slot of the kind taken. Stream players get slots 0-3, or 0-7 with
// kOrslDeviceEightPlayers.
i32 OrslDeviceRegisterEffectManager(COrslDeviceCore* device, IOrslDeviceClient* object);
i32 OrslDeviceRegisterStreamPlayer(COrslDeviceCore* device, IOrslDeviceClient* object);
i32 OrslDeviceRegisterStreamSet(COrslDeviceCore* device, IOrslDeviceClient* object);
// The slot the object left; -5 when none held it, -1 not started. Once it
// returns, no update step reaches the object.
i32 OrslDeviceUnregisterEffectManager(COrslDeviceCore* device, IOrslDeviceClient* object);
i32 OrslDeviceUnregisterStreamPlayer(COrslDeviceCore* device, IOrslDeviceClient* object);
i32 OrslDeviceUnregisterStreamSet(COrslDeviceCore* device, IOrslDeviceClient* object);

// The device clock: engine processing passes (10 ms each) since the start.
u32 OrslDeviceGetPassCount(COrslDeviceCore* device);
// Milliseconds on that clock (passes x 10, in 64-bit arithmetic, kept as u32).
u32 OrslDeviceGetTimeMs(COrslDeviceCore* device);
// Waits until the pass count differs from `seen` (in slices of at most
// 100 ms); false on time-out or before the start.
bool OrslDeviceWaitForPass(COrslDeviceCore* device, u32 seen, u32 timeoutMs);

// ---- mixing controls (every one returns -1 before the start) --------------------------------
// Null: switch the limiter on with the parameters it has. -3 without a master
// limiter, -4 when the engine refuses.
i32 OrslDeviceSetMasterLimiter(COrslDeviceCore* device, const SOrslLimiterParams* params);
// Takes effect at the next update. -5 group above 3 or null; -3 no such group.
i32 OrslDeviceSetGroupLimiter(COrslDeviceCore* device, u8 group, const SOrslGroupLimiter* record);
// -5 null; -3 without a detector (no groups); else the engine's result.
i32 OrslDeviceSetLevelDetector(COrslDeviceCore* device, const SOrslDetectorSettings* settings);
// Level 0-1 (-5 else); -4 when the engine refuses the environment, which
// then changes nothing. The parameters and the reverb voices' levels (0.8 x
// level) change in the same engine pass.
i32 OrslDeviceSetReverb(COrslDeviceCore* device, const SOrslReverbEnvironment* environment, f32 level);
i32 OrslDeviceGetListener(COrslDeviceCore* device, SOrslListener* out);
// Copies the fields the mask selects; they reach the panner at the next
// update (kOrslUpdateListener). -5 for a bad selected field, nothing changed.
i32 OrslDeviceSetListener(COrslDeviceCore* device, const SOrslListener* listener, u32 mask);
// Automatic offset: the panner's offset becomes -front x (radius x factor).
// Radius negative (none) or a normal float of at least 1.17549e-37; factor -1 to 1.
i32 OrslDeviceSetListenerOffset(COrslDeviceCore* device, f32 radius, f32 factor);
// A copy of the panner as the last update left it.
i32 OrslDeviceGetPanner(COrslDeviceCore* device, OrslPanner* out);

// ---- filter and reverb conversions ----------------------------------------------------------
// An equaliser band's peaking section: frequency 20-20000 Hz, gain
// 0.126-7.94 and Q 0.1-2 (clamped).
bool OrslEqDesignBand(SOrslBiquadCoef* out, f32 frequency, f32 gain, f32 q);
// The environment as the engine's reverb parameters.
void OrslReverbFromEnvironment(const SOrslReverbEnvironment* environment, plat::AudioReverbParameters* out);
