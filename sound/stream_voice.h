#pragma once
// The streaming voice: one source voice for the length of one play, kept fed
// from a stream reader by a voice thread of its own. Every operation is a
// command posted to that thread and answered before the caller goes on, so
// the source voice is only ever touched by one thread.
//
// The reader holder keeps the one reader of a player (built in storage inside
// the holder) and the stream buffer it fills, and forwards the reader's
// operations under its own lock.
//
// Threads: the caller (the player thread), the voice thread, and the mixer
// thread that calls the voice context (it only writes buffer record states
// and releases the buffer-end semaphore). Commands go one at a time. The
// status lock is separate from the command lock, so status can be read while
// a command blocks. Event callbacks run on the voice thread with the command
// lock held and must not post commands.
#include <atomic>

#include "platform/audio.h"
#include "platform/sync.h"
#include "sound/stream_reader_choice.h"
#include "sound/stream_source_voice.h"

class COrslDeviceCore;

// Units of COrslStrReaderHolder::Seek.
enum E_ORSL_SEEK_UNIT : u32 {
  eORSL_SEEK_SAMPLES = 0,
  eORSL_SEEK_MS = 1,
  eORSL_SEEK_FRACTION = 2,  // the value's bits are an f32 in [0, 1)
};

class COrslStrReaderHolder {
 public:
  COrslStrReaderHolder();
  ~COrslStrReaderHolder();
  COrslStrReaderHolder(const COrslStrReaderHolder&) = delete;
  COrslStrReaderHolder& operator=(const COrslStrReaderHolder&) = delete;

  // The buffer every reader it makes gets. E_FAIL while a reader is open;
  // null clears it; a size of 0 with a pointer is E_INVALIDARG.
  plat::HRESULT SetBuffer(void* buffer, u32 size);
  // Closes the current reader, then opens the one the stream's first bytes
  // call for. E_FAIL without an open file, for a file that is not in memory
  // when there is no buffer, or when no reader fits; else the reader's Open.
  plat::HRESULT Open(COrslStrFile* file, u32 offset);
  // Starts the stream at a position: E_INVALIDARG for an unknown unit, a
  // bad fraction or a sample at or past the length; E_FAIL without a reader;
  // else the reader's Prepare.
  plat::HRESULT Seek(u32 unit, u32 value);
  void StopFill();
  // 1 when there was no reader.
  plat::HRESULT Close();
  // Fills a cleared record; false without a reader.
  bool GetStreamInfo(SOrslStreamInfo* info);
  void WakeFill();

  u32 GetLoopLength();
  u32 GetChannels();
  u32 GetLayerCount();
  bool IsInMemory();
  bool IsReady();  // true without a reader
  u32 UsesVorbisChannelOrder();
  f32 GetBufferFill();
  u32 GetStartSample();
  u32 GetLength();
  u32 GetLoopStart();
  // Copies the stream's format (at most 40 bytes); false without a reader.
  bool GetFormat(plat::WAVEFORMATEXTENSIBLE* out);
  // E_FAIL without a reader.
  plat::HRESULT SubmitNext(plat::IAudioSourceVoice* voice, u8* buffer, u32 bytes, SOrslStrBufferRecord* record,
                           u32* loopsLeft);
  plat::HRESULT SubmitAll(plat::IAudioSourceVoice* voice, SOrslStrBufferRecord* record);

 private:
  template <typename R, typename F>
  R With(R none, F f) {
    plat::CriticalSectionLock hold(&m_lock);
    return m_reader ? f(m_reader) : none;
  }
  COrslStrReaderBase* Detach();

  plat::CRITICAL_SECTION m_lock;
  u8* m_buffer = nullptr;
  u32 m_size = 0;
  COrslStrReaderBase* m_reader = nullptr;
  SOrslStrReaderStorage m_storage;
};

// Start flags of COrslXA2Stream::Play.
constexpr u32 kOrslVoiceStartPaused = 0x1;
constexpr u32 kOrslVoiceCentre = 0x2;  // a mono stream plays from the centre speaker
constexpr u32 kOrslVoiceMeter = 0x4;
constexpr u32 kOrslVoice3D = 0x8;

// Voice states.
enum E_ORSL_VOICE_STATE : u32 {
  eORSL_VOICE_STOPPED = 0,
  eORSL_VOICE_PLAYING = 1,
  eORSL_VOICE_PAUSED = 2,
  eORSL_VOICE_FAILED = 3,
};

// Events to the callback: the voice state changed; a buffer wrapped to the
// loop start or the loop count was set.
constexpr u32 kOrslVoiceEventState = 0;
constexpr u32 kOrslVoiceEventLoop = 4;

class COrslXA2Stream {
 public:
  using EventCallback = void (*)(u32 event, u32 voiceState, void* context);
  static constexpr u32 kBufferBytes = 32768;
  static constexpr u32 kBuffers = 4;
  static constexpr u32 kPrefillBuffers = 3;

  enum E_COMMAND : u32 {
    eCMD_START = 0,
    eCMD_STOP = 1,
    eCMD_PAUSE = 2,  // argument 1 pause, 0 resume
    eCMD_VOLUME = 3,
    eCMD_LAYER_LEVEL = 4,
    eCMD_PITCH = 5,
    eCMD_RATIO = 6,
    eCMD_PAN = 7,
    eCMD_PAN_3D = 8,
    eCMD_LOOP_COUNT = 9,
    eCMD_SEND_LEVEL = 10,
    eCMD_FILTER = 13,
    eCMD_MATRIX = 14,
    eCMD_QUIT = 15,
  };

  COrslXA2Stream();
  ~COrslXA2Stream();
  COrslXA2Stream(const COrslXA2Stream&) = delete;
  COrslXA2Stream& operator=(const COrslXA2Stream&) = delete;

  // Starts the voice thread (highest priority). E_POINTER without a device,
  // E_FAIL when an event or the thread cannot be made.
  plat::HRESULT Startup(COrslDeviceCore* device);
  void Shutdown();

  // Each command answers CO_E_NOTINITIALIZED before Startup, 1 when the
  // voice cannot take it (no voice, wrong mode, no loop), else the result.
  plat::HRESULT Play(COrslStrReaderHolder* holder, u32 voiceFlags, f32 volume, f32 frequencyRatio, u32 loopCount,
                     u32 startFlags, u8 route);
  plat::HRESULT StopVoice();
  plat::HRESULT SetPaused(bool paused);
  plat::HRESULT SetVolume(f32 volume);
  plat::HRESULT SetLayerLevel(u32 layer, f32 level);
  plat::HRESULT SetPitch(f32 octaves);
  plat::HRESULT SetFrequencyRatio(f32 ratio);
  plat::HRESULT SetPan(f32 pan);
  plat::HRESULT SetPan3D(f32 x, f32 y);
  // Loops still to play (0xFFFFFFFF endless); reports event 4. Answers 1.
  plat::HRESULT SetLoopCount(u32 loops);
  plat::HRESULT SetSendLevel(f32 level);
  // E_INVALIDARG for a description that designs no filter.
  plat::HRESULT SetFilter(u32 filter, const SOrslFilterParams& description);
  // 8 x 8 user matrix; null is the identity.
  plat::HRESULT SetMatrix(const f32* matrix);

  void SetCallback(EventCallback callback, void* context);
  // The voice state; loops left, progress (0-1 in steps of 1/10000),
  // samples played and the RMS level through the pointers given.
  u32 GetStatus(u32* loopsLeft, f32* progress, u64* samplesPlayed, f32* level);

  // Buffer ends whose record could not be refilled at once (the reader had
  // too little data); each is retried at the next time-out or buffer end.
  u32 GetLateSubmissions() const { return m_lateSubmissions.load(); }
  // True while no buffer end waits for the voice thread.
  bool AllBufferEndsAnswered() const { return m_bufferEnds.load() == m_buffersAnswered.load(); }
  // Buffers submitted and not yet answered.
  u32 BuffersOut() const;
  // A buffer record (its flags are settled once the voice has stopped).
  const SOrslStrBufferRecord& Record(u32 i) const { return m_records[i]; }

 private:
  // The voice's callback: buffer record states and the buffer-end semaphore.
  class CVoiceContext final : public plat::IAudioVoiceCallback {
   public:
    explicit CVoiceContext(COrslXA2Stream* owner) : m_owner(owner) {}
    void OnVoiceProcessingPassStart(u32) override {}
    void OnVoiceProcessingPassEnd() override {}
    void OnStreamEnd() override {}
    void OnBufferStart(void* context) override;
    void OnBufferEnd(void* context) override;
    void OnLoopEnd(void*) override {}
    void OnVoiceError(void*, plat::HRESULT) override {}

   private:
    COrslXA2Stream* m_owner;
  };

  struct SStart {
    COrslStrReaderHolder* holder;
    u32 voiceFlags;
    f32 volume;
    f32 frequencyRatio;
    u32 loopCount;
    u32 startFlags;
    u8 route;
  };
  struct SCommand {
    u32 command;
    plat::HRESULT result;
    SStart start;
    u32 pause;
    f32 value;  // volume, layer level, pitch, ratio, pan or send level
    u32 index;  // layer or filter
    f32 panY;
    u32 loops;
    SOrslBiquadCoef filter;
    const f32* matrix;
  };

  template <typename F>
  plat::HRESULT Post(u32 command, F fill);
  static plat::DWORD ThreadEntry(void* self);
  void ThreadMain();
  plat::HRESULT DoStart();
  plat::HRESULT DoCommand();
  plat::HRESULT Prefill();
  void PlayLoop();
  plat::HRESULT SubmitNext();
  void SetState(u32 state);
  void StopAndFlush();
  void ClearStatus();
  // Reads the voice's state into the status; the samples played.
  u64 PublishStatus();

  plat::CRITICAL_SECTION m_commandLock;
  plat::CRITICAL_SECTION m_statusLock;
  plat::CRITICAL_SECTION m_callerLock;  // one caller at a time, from post to answer
  plat::HANDLE m_thread = nullptr;
  plat::HANDLE m_commandEvent = nullptr;  // manual reset
  plat::HANDLE m_done = nullptr;          // manual reset, set while no command is in flight
  plat::HANDLE m_bufferEnd = nullptr;     // semaphore: buffer ends not yet answered
  COrslDeviceCore* m_device = nullptr;
  COrslStreamSourceVoice m_source;
  CVoiceContext m_context{this};
  COrslStrReaderHolder* m_holder = nullptr;
  u32 m_nextFill = 0;  // the record and data buffer the next submission takes
  u32 m_nextComplete = 0;
  EventCallback m_callback = nullptr;
  void* m_callbackContext = nullptr;

  // Status, under the status lock.
  u32 m_state = eORSL_VOICE_STOPPED;
  u32 m_position = 0;
  u64 m_samplesPlayed = 0;
  f32 m_level = 0.0f;
  u32 m_length = 0;
  u32 m_loopsLeft = 0;

  u32 m_loopStart = 0;
  u32 m_startFlags = 0;
  u32 m_loopSupported = 0;
  u32 m_endSubmitted = 0;
  u32 m_startSample = 0;
  std::atomic<u32> m_lateSubmissions{0};
  std::atomic<u32> m_bufferEnds{0};
  std::atomic<u32> m_buffersAnswered{0};

  SCommand m_command{};
  SOrslStrBufferRecord m_records[kBuffers] = {};
  alignas(16) u8 m_data[kBuffers][kBufferBytes];
};
