#pragma once
// The stream player engine: plays one stream at a time through one streaming
// voice. Callers fill a request block and post it; the player thread carries
// it out, runs every fade on the device clock (passes x 10 ms) and keeps the
// state bits callers poll. Internal to the sound library: the stream player
// interface (stream_player.h) holds one, and stream sets one per channel.
//
// Fades: volume A, the envelope E (fade-in and stop fade, a stream fader
// with its curve), pause gain B, play volume C, pitch D (octaves) and six
// layer levels. The voice's volume is C x A x E x B (times the emitter's
// volume in 3-D mode).
//
// Threads and locks: callers post and read status under the request lock;
// the player thread holds it while it works but leaves it around the voice
// commands that can take long (stopping and starting the voice, opening and
// seeking the reader). The voice thread reports to the player only through
// OnVoiceCallback (a semaphore), never through the request lock.
#include "sound/device.h"
#include "sound/stream_fader.h"
#include "sound/stream_voice.h"

// Request bits, carried out in this order (the stop last).
constexpr u32 kOrslReqStart = 0x1;
constexpr u32 kOrslReqPause = 0x4;
constexpr u32 kOrslReqResume = 0x8;
constexpr u32 kOrslReqVolume = 0x10;
constexpr u32 kOrslReqPlayVolume = 0x20;
constexpr u32 kOrslReqPitch = 0x40;
constexpr u32 kOrslReqPan = 0x80;
constexpr u32 kOrslReqLoopCount = 0x100;
constexpr u32 kOrslReqLayers = 0x200;
constexpr u32 kOrslReqSendLevel = 0x400;
constexpr u32 kOrslReqFilters = 0x2000;
constexpr u32 kOrslReqMatrix = 0x4000;
constexpr u32 kOrslReqStop = 0x2;
constexpr u32 kOrslReqQuit = 0x40000000;  // Shutdown's own

// Play flags the player reads besides those of orsl.h.
constexpr u32 kOrslPlayCentre = 0x2;  // a mono stream plays from the centre speaker (not in 3-D mode)
constexpr u32 kOrslPlayMeter = 0x4;   // a level meter on the voice
constexpr u32 kOrslPlayPositionShift = 14;
// The unit of the start position (flags bits 14-15).
enum E_ORSL_START_UNIT : u32 {
  eORSL_START_SAMPLES = 0,
  eORSL_START_MS = 1,
  eORSL_START_FRACTION = 2,  // the position's bits are an f32
  eORSL_START_BEGIN = 3,
};

// State bits.
constexpr u32 kOrslStrStarted = 0x1;  // playing or paused
constexpr u32 kOrslStrLoopsLeft = 0x4;
constexpr u32 kOrslStrPaused = 0x8;
constexpr u32 kOrslStrFadingIn = 0x100;
constexpr u32 kOrslStrStopping = 0x200;
constexpr u32 kOrslStrPlayVolumeFading = 0x400;
constexpr u32 kOrslStrPitchFading = 0x800;
constexpr u32 kOrslStrPauseFading = 0x1000;
constexpr u32 kOrslStrResumeFading = 0x2000;
constexpr u32 kOrslStrFailed = 0x8000;  // the last start failed, or the voice ended with an error
// Posted bits: a start is posted and not yet carried out.
constexpr u32 kOrslStrStartPosted = 0x2;
constexpr u32 kOrslStrStartPending = kOrslStrStarted | kOrslStrStartPosted;

// A post with the wait flag gives up (answers busy) after this long.
constexpr u32 kOrslPostWaitMs = 2000;

// The request block. The play block's own pair pointer is not used: its
// layer-level pairs travel inside the block (playLayers).
struct SOrslStrRequest {
  u32 bits;
  COrslStrFile* file;  // bit 0x1: the poster's reference, released by the start
  u32 offset;
  SOrslStreamPlayBlock play;
  SOrslLayerLevel playLayers[kOrslLayerCount];
  SOrslStreamStopBlock stop;
  u32 pauseFadeMs;
  u32 resumeFadeMs;
  f32 volume;
  u32 volumeFadeMs;
  f32 playVolume;
  u32 playVolumeFadeMs;
  u32 layerMask;
  f32 layerLevels[kOrslLayerCount];
  u32 layerFadeMs[kOrslLayerCount];
  f32 pitch;
  u32 pitchFadeMs;
  f32 pan;
  u32 loopCount;  // loops still to play; 0xFFFFFFFF endless
  f32 sendLevel;
  u32 filterMask;
  SOrslFilterParams filters[2];
  f32 matrix[kOrslSlots * kOrslSlots];
};

// What a consumer clears once it has taken a block over: the bits, the file
// (whose reference went with it), the layer mask and the filter mask.
inline void OrslClearRequest(SOrslStrRequest* request) {
  request->bits = 0;
  request->file = nullptr;
  request->layerMask = 0;
  request->filterMask = 0;
}

// Filter 0 of a play's low-pass: off for 0, else a low-pass at the
// frequency held to 20-20000 Hz with Q 0.7071.
SOrslFilterParams OrslLowPassFilter(u32 hz);

struct SOrslStrStatus {
  u32 state;  // state bits with the posted bits
  f32 volume;
  f32 playVolume;
  f32 pitch;
  u32 loopsLeft;
  f32 bufferFill;  // 0-1
  f32 progress;    // 0-1 in steps of 1/10000
  SOrslStreamInfo info;
  u64 samplesPlayed;
  i32 startSample;
};

// A stream player's configuration.
struct SOrslStreamConfig {
  u32 reserved;
  u32 bufferSize;
  void* buffer;  // the ring of streams not in memory
  u8 route;      // taken when a play names route 0
};

// A fade along a straight line on the device clock. Frozen: the clock starts
// when the stream next resumes.
struct SOrslLinearFade {
  u32 duration;  // ms; 0 when not fading
  u32 start;
  f32 from;
  f32 to;
  f32 current;
  u8 frozen;

  void Jump(f32 value);
  // Begins a fade to `value` (jumps for a fade of 0 or when already there);
  // true when it fades.
  bool Set(f32 value, u32 fadeMs, u32 now, bool frozenUntilResume);
  // True when the value changed.
  bool Step(u32 now);
  // A running fade stops where it is and keeps its remaining time.
  void Freeze(u32 now);
  void Thaw(u32 now);
  bool Running() const { return duration != 0 && !frozen; }
};

class COrslStrPlayerCore {
 public:
  COrslStrPlayerCore();
  ~COrslStrPlayerCore();
  COrslStrPlayerCore(const COrslStrPlayerCore&) = delete;
  COrslStrPlayerCore& operator=(const COrslStrPlayerCore&) = delete;

  // Idle state, the player thread and the voice thread: 0, or -4 (shut down again).
  [[nodiscard]] i32 Start(COrslDeviceCore* device, const SOrslStreamConfig& config);
  void Shutdown();
  // 0 posted (also for a block without request bits), 1 busy: the previous
  // block is not consumed yet. With `wait`, waits for it up to
  // kOrslPostWaitMs. With an emitter the player switches into 3-D mode.
  u32 PostRequest(const SOrslStrRequest& request, const OrslEmitter* emitter, bool wait);
  u32 PostRequestNoEmitter(const SOrslStrRequest& request, bool wait) { return PostRequest(request, nullptr, wait); }
  // 1 while a posted block waits; with `wait` it waits (bounded) and answers
  // 0 once the block was taken.
  u32 IsRequestPending(bool wait);
  // 3-D mode only: new emitter inputs, the volume, pitch and 3-D pan applied.
  void Update3D(const OrslEmitter& emitter);
  // -5 for a null record.
  i32 GetStatus(SOrslStrStatus* status, f32* level);
  u32 GetState();

  // ---- internal (the player thread; tests read the fields) ----
  // Every level at 1, the pitch at 0, nothing fading.
  void ResetFades();
  static void OnVoiceCallback(u32 event, u32 voiceState, void* self);
  static plat::DWORD ThreadEntry(void* self);
  void ThreadLoop();
  u32 Now() const { return OrslDeviceGetTimeMs(m_device); }
  // Waits on the request lock (held once) until the shared block is empty;
  // false on time-out.
  bool WaitConsumed();
  void ProcessRequest(SOrslStrRequest& request);
  void StartStream(SOrslStrRequest& request);
  void StopStream(u32 mode, u32 fadeMs, u32 curve);
  void PauseStream(u32 fadeMs);
  void ResumeStream(u32 fadeMs);
  void SetVolume(f32 level, u32 fadeMs);
  // Play volume C or pitch D: a fade runs (its clock frozen while paused)
  // with its state bit set, or the value jumps; either is applied.
  void SetFaded(SOrslLinearFade* fade, f32 value, u32 fadeMs, u32 fadingBit, void (COrslStrPlayerCore::*apply)());
  void SetLayerLevels(const SOrslStrRequest& request);
  void SetFilters(u32 mask, const SOrslFilterParams* filters);
  void PauseNow();
  void ResumeNow();
  void ApplyVolume();
  void ApplyPitch();
  void Apply3DPan();
  // Steps every fade to the present device time; true while one still runs.
  bool StepFades();
  bool FadesRunning() const;
  void OnVoiceEvent();
  bool Paused() const { return (m_state & kOrslStrPaused) != 0; }

  COrslDeviceCore* m_device = nullptr;
  COrslStrReaderHolder m_holder;
  COrslXA2Stream m_voice;
  plat::CRITICAL_SECTION m_lock;  // the request lock: guards everything below
  plat::CONDITION_VARIABLE m_consumed;
  plat::HANDLE m_requestEvent = nullptr;  // auto reset
  plat::HANDLE m_thread = nullptr;
  SOrslStrRequest m_request{};  // the shared block
  OrslEmitter m_emitter{};
  SOrslLinearFade m_volume{};      // A
  SOrslFader m_envelope{};         // E
  SOrslLinearFade m_pauseGain{};   // B
  SOrslLinearFade m_playVolume{};  // C
  SOrslLinearFade m_pitch{};       // D, octaves
  SOrslLinearFade m_layers[kOrslLayerCount] = {};
  f32 m_sendLevel = 0.0f;
  SOrslFilterParams m_filters[2] = {};
  bool m_3d = false;
  plat::HANDLE m_voiceEvents = nullptr;  // semaphore, 0-16
  u32 m_state = 0;
  u32 m_posted = 0;
  u8 m_route = 0;
  bool m_working = false;    // the player thread is between its wake-up and its next wait
  u32 m_stepTime = 0;        // device time of the last fade step
  u32 m_blocksPosted = 0;    // request blocks taken by PostRequest
  u32 m_blocksDone = 0;      // and carried out by the player thread
  u32 m_postWaitMs = kOrslPostWaitMs;
};
