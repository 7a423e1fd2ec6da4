#pragma once
// Effect-sound instances and their track voices (internal to the effect
// manager). An instance is one playing sound of a wave bank; each of the
// tracks it plays has a CSeVoice: a mono source voice fed the track's
// samples in place as one buffer, with a start delay, a fade, pause, a
// play-length limit and a stop fade. Everything here runs on the device's
// worker thread; only a voice's buffer-playing word is written by the
// engine's mixer thread.
#include <atomic>

#include "sound/panner.h"
#include "sound/se.h"
#include "sound/source_voice.h"
#include "sound/wave_bank.h"

// ---- the effect manager's random draws ------------------------------------------------
// Each draw advances x = x * 214013 + 2531011 and takes r = (x >> 16) & 0x7FFF.
// A whole number from lo to hi.
u32 OrslRandInt(u32* state, u32 lo, u32 hi);
// From lo to hi inclusive.
f32 OrslRandRange(u32* state, f32 lo, f32 hi);
// From 0 to 1 inclusive.
f32 OrslRand01(u32* state);
// base + OrslRandInt(0, range) when range is not 0 (no draw otherwise),
// saturating at the largest u32.
u32 OrslRandAdd(u32* state, u32 base, u32 range);

namespace orsl::impl::se {

// An intrusive list of records with next and prev links.
template <typename T>
struct TSeList {
  T* head = nullptr;
  T* tail = nullptr;
  u32 count = 0;

  void PushBack(T* n) {
    n->next = nullptr;
    n->prev = tail;
    if (tail)
      tail->next = n;
    else
      head = n;
    tail = n;
    ++count;
  }
  void Remove(T* n) {
    if (n->prev)
      n->prev->next = n->next;
    else
      head = n->next;
    if (n->next)
      n->next->prev = n->prev;
    else
      tail = n->prev;
    n->next = n->prev = nullptr;
    --count;
  }
  T* PopFront() {
    T* n = head;
    if (n) Remove(n);
    return n;
  }
};

// A handle slot's play record: its own index, the play flags and the block.
struct SSePlayRecord {
  u32 slot;
  u32 flags;
  SSePlayCommon common;
  f32 pan;
  SSe3dParams placement;
};

// The sound an instance starts from, as the core found it.
struct SSeSound {
  const SOrslWaveBank* bank;
  SOrslWaveBankInfo info;
  SOrslSoundEntry entry;
  u32 entryOffset;
};

enum class ESeVoiceState : u32 {
  Idle = 0,
  SetUp = 1,    // from its track
  Made = 2,     // source voice made
  Delayed = 3,  // waiting out the start delay
  Playing = 4,
  FadingOut = 5,  // fading out to stop
};

// A linear fade of the voice's level on the device clock.
struct SSeFade {
  u32 duration = 0;  // ms; 0: none running
  u32 start = 0;     // clock start (ms)
  f32 from = 1.0f;
  f32 to = 1.0f;
  f32 current = 1.0f;
  bool frozen = true;  // the clock has not started, or a pause holds it
};

class CSeVoice {
 public:
  // The engine's callback: only the end of the stream is heard.
  struct SVoiceContext final : plat::IAudioVoiceCallback {
    void OnVoiceProcessingPassStart(u32) override {}
    void OnVoiceProcessingPassEnd() override {}
    void OnStreamEnd() override { playing.store(0, std::memory_order_release); }
    void OnBufferStart(void*) override {}
    void OnBufferEnd(void*) override {}
    void OnLoopEnd(void*) override {}
    void OnVoiceError(void*, plat::HRESULT) override {}
    std::atomic<u32> playing{0};  // 1 from the submission to the end of the stream
  };

  // Set up from a track: 0, or 1 when the start offset leaves nothing to
  // play within the play-length limit (the voice stays idle).
  u32 Setup(u32* random, bool positioned, f32 bankVolume, f32 pitchOffset, const SOrslSoundEntry& entry,
            const SOrslTrack& track, const u8* samples, u32 startOffsetMs, u32 playLengthMs);
  // The source voice (codecs other than PCM16 and MS-ADPCM fail).
  plat::HRESULT Prepare(COrslDeviceCore* device, bool pannedMono, f32 instanceSendLevel, u8 route, u32 operationSet);
  // Submits the track from its start sample and starts it (or its delay).
  void StartBuffer(u32 now, u32 fadeInMs, f32 instancePitchRatio, u32 operationSet);
  // One step of the delay and the fade; true when the fade value changed.
  bool Step(u32 now, u32 operationSet);
  void Pause(u32 now, u32 operationSet);
  void Resume(u32 now, u32 operationSet);
  // Ends at once: the voice stops, its buffer goes, it no longer sounds.
  void Stop(u32 operationSet);
  // Fades out over fadeOutMs from where it is, or stops at once.
  void StopWithFade(u32 now, u32 fadeOutMs, u32 operationSet);
  // Back to idle without a source voice.
  void Release();

  bool Sounds() const {
    return state == ESeVoiceState::SetUp || state == ESeVoiceState::Made || state == ESeVoiceState::Delayed ||
           context.playing.load(std::memory_order_acquire) != 0;
  }

  CSeVoice* next = nullptr;
  CSeVoice* prev = nullptr;
  CSeVoice* chain = nullptr;  // the next voice of the same instance
  COrslSourceVoice source;
  SVoiceContext context;
  SOrslTrack track{};
  const u8* samples = nullptr;
  f32 startPosition = 0.0f;  // samples
  SSeFade fade;
  u32 delayMs = 0;
  u32 startTime = 0;  // while paused: the time elapsed before the pause
  u32 playLengthMs = 0;
  f32 volume = 1.0f;
  f32 pitchRatio = 1.0f;
  f32 pan = 0.0f;
  f32 panFrontBack = 0.0f;
  f32 centre = 0.0f;  // 0 or 1
  f32 sendLevel = 0.0f;
  u32 lowPassHz = 0;
  bool ignorePan = false;
  bool paused = false;
  ESeVoiceState state = ESeVoiceState::Idle;
};

// Instance change flags.
constexpr u16 kSeChangeStart = 0x1;
constexpr u16 kSeChangeStop = 0x2;
constexpr u16 kSeChangePause = 0x4;
constexpr u16 kSeChangeResume = 0x8;
constexpr u16 kSeChangeVolume = 0x10;
constexpr u16 kSeChangePitch = 0x20;
constexpr u16 kSeChangePan = 0x40;
constexpr u16 kSeChangeLowPass = 0x80;

class CSeInstance {
 public:
  // Sets the instance and one chained voice per track of the mask up. 0 (or
  // S_FALSE when the last track has nothing to play); E_FAIL when the chain
  // is shorter than the tracks.
  plat::HRESULT Start(u32* random, u32 trackMask, const SSeSound& sound, f32 masterGain, const SSePlayRecord& play,
                      bool positioned, u8 route);
  // One pass: placement (with a panner), parameter changes, delays, fades,
  // stops, starts and pauses, every engine call in the operation set.
  void Update(COrslDeviceCore* device, u32 now, const OrslPanner* panner, u32 operationSet);
  // Every voice back to idle without its source voice.
  void Release();
  bool Live() const;
  bool Matches(const SSePlayRecord& play) const;

  CSeInstance* next = nullptr;
  CSeInstance* prev = nullptr;
  OrslEmitter emitter{};
  CSeVoice* voices = nullptr;
  u32 fadeInMs = 0;
  u32 fadeOutMs = 0;
  u8 group = 0, bank = 0, sound = 0, note = 0;
  u32 ownerSlot = 0;
  f32 masterGain = 1.0f;
  f32 pitchRatio = 1.0f;
  f32 volume = 1.0f;
  f32 pitch = 0.0f;
  f32 pan = 0.0f;
  u32 lowPassHz = 0;
  f32 sendLevel = 1.0f;
  u16 priority = 0;
  u16 changes = 0;
  u8 limitClass = 0;
  bool positioned = false;
  u8 route = 0;
  bool pannedMono = false;
};

}  // namespace orsl::impl::se
