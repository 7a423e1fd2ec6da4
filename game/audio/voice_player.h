#pragma once
// CVoicePlayer: spoken lines, one at a time on one channel of an in-memory
// stream set, each loaded whole into a 368,640-byte buffer on the
// background-read thread before it plays. Ordinary lines come from the voice
// archive (voice_archive.h), an event's lines from its extra-content table.
// A line starts on the first update after it is in memory and once its start
// settings are given (PlayVoice gives both).
//
// Channel states: idle (voice id -1) -> loading (flag 2, the job queued) ->
// loaded (64) -> playing (64, 16, 8) -> idle when the line ends or on Stop.
// The load job writes only the buffer and, when it fails, the flags and the
// voice id; the main thread learns its end from the background-read manager.
// A line's stream file covers that line alone, and the buffer is loaded
// again only once the library has let go of the line before it.
#include <atomic>

#include "engine/core/maths.h"
#include "engine/core/memory.h"
#include "game/audio/voice_archive.h"
#include "sound/sound_containers.h"

constexpr u32 kVoiceBufferSize = 368640;

// Channel flags.
constexpr u32 kVoicePositioned = 0x1;
constexpr u32 kVoiceLoading = 0x2;
constexpr u32 kVoicePlaying = 0x8;
constexpr u32 kVoiceStartWanted = 0x10;
constexpr u32 kVoiceSixOutputs = 0x20;
constexpr u32 kVoiceLoaded = 0x40;
constexpr u32 kVoiceQuiet = 0x80;

class CVoicePlayer {
 public:
  static constexpr u32 kLoadPriority = 32;
  static constexpr f32 kLevelScale = 0.8f;

  CVoicePlayer() = default;
  virtual ~CVoicePlayer();
  CVoicePlayer(const CVoicePlayer&) = delete;
  CVoicePlayer& operator=(const CVoicePlayer&) = delete;

  // The one-channel stream set, the voice index, the buffer. False (the
  // reason in *failure) without a sound device or the voice archive.
  bool Init(orgl::IMemoryAllocator* soundHeap, const char** failure);
  void Term();
  // Finishes a load, starts a loaded line whose start is wanted, notices its end.
  void Update();

  // 1 when the line is being read, 0 refused (channel 0 only).
  u32 Request(u32 channel, i32 id);
  bool RequestVoice(u32 channel, i32 id) { return Request(channel, id) != 0; }
  // Start settings for a requested line: level, the pan and the fade-in.
  void SetPlayParams(u32 channel, f32 level, f32 playParam2, u32 playParam);
  // The plain start settings with the output layout of six outputs or four.
  void SetStart(f32 level, f32 playParam2, u32 playParam, bool sixOutputs);
  // Positioned start settings.
  void SetPlayParams3d(f32 level, u32 playParam, const orgl::S_FLOAT_VECTOR4& position,
                       const orgl::S_FLOAT_VECTOR4* velocity);
  // While loading: the line is dropped (with `flush` at once); else the
  // channel stops over `fadeMs`.
  void Stop(u32 channel, u32 fadeMs, bool flush);
  void Cancel() { Stop(0, 0, true); }
  void SetLevel(f32 level);
  void SetQuiet(u32 channel);
  void Pause();
  void Resume();
  // The event's table from the extra-content archive of kind 6; false when
  // there is none or it cannot be read.
  bool LoadEventVoices(u32 event);
  void ReleaseEventVoices();

  bool IsPlaying() const { return (m_flags.load() & kVoicePlaying) != 0; }
  bool IsLoaded() const { return (m_flags.load() & kVoiceLoaded) != 0; }
  bool IsBusy() const { return (m_flags.load() & (kVoicePlaying | kVoiceLoading)) != 0; }
  // The stream channel still sounds (a line fading out after its stop).
  bool IsChannelSounding() const;
  bool IsIdle() const { return !IsVoiceId(m_voiceId.load()); }
  i32 GetVoiceId() const { return m_voiceId.load(); }
  u32 GetFlags() const { return m_flags.load(); }
  i32 GetEventNumber() const { return m_eventNumber; }
  COrslStrSet* GetLibrarySet() const;
  // The send level a line plays with (0 or 1).
  static f32 SendLevelOf(i32 id);

 private:
  static void LoadJob(u64 self);
  bool FindLine(i32 id, S_VOICE_LINE* out) const;
  bool QueueLoad();
  void FinishLoad();
  void StartLine();
  // The line before is no longer read by the library.
  bool BufferFree() const;

  orgl::IMemoryAllocator* m_heap = nullptr;
  orgl::CSoundInMemoryStreamPlayer* m_streamSet = nullptr;
  u8* m_voiceIndex = nullptr;
  CVoiceTable m_voiceTable;
  u8* m_eventHead = nullptr;
  u8* m_eventEntries = nullptr;
  CVoiceTable m_eventTable;
  u8* m_buffer = nullptr;
  u32 m_dataSize = 0;
  u8 m_memoryHead[28] = {};
  orgl::CSoundStreamset* m_lineSet = nullptr;  // the stream file of the current line
  std::atomic<i32> m_voiceId{-1};
  std::atomic<u32> m_flags{0};
  f32 m_requestLevel = 1.0f;
  u32 m_playParam = 0;
  f32 m_playParam2 = 0.0f;
  orgl::S_FLOAT_VECTOR4 m_position = {0.0f, 0.0f, 0.0f, 1.0f};
  orgl::S_FLOAT_VECTOR4 m_velocity = {};
  f32 m_nearDistance = 500.0f;
  f32 m_farDistance = 10000.0f;
  f32 m_voiceLevel = kLevelScale;
  u32 m_loadBusy = 0;
  bool m_loadQueued = false;  // false while the load waits for the buffer
  std::atomic<u32> m_cancelLoad{0};
  u32 m_constantWord = 0;  // the play block's start position
  i32 m_eventNumber = -1;
};

extern CVoicePlayer* g_pVoicePlayer;

// Game-wide voice calls on the one player; refused (0, false, -1) without it.
// When the channel is idle: requests the line and gives its start settings.
void PlayVoice(i32 id, bool sixOutputs, f32 level, f32 playParam2, u32 playParam);
// 0, or -1 when the channel is busy.
i32 PlayVoice3d(i32 id, const orgl::S_FLOAT_VECTOR4& position, const orgl::S_FLOAT_VECTOR4* velocity, f32 level,
                u32 playParam);
void StartRequestedVoice(u32 playParam);
void StartRequestedVoiceQuiet();
void PauseVoice();
void ResumeVoice();
bool IsVoiceLoaded();
bool IsVoiceBusy();
