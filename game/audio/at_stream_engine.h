#pragma once
// The segment stream engine: plays a queue of stretches of stream files back
// to back without gaps over 2-4 stream players of the engine sound device.
// Each next segment is prepared paused on a free channel `leadMs` before it
// is due and resumed when the running one reaches its end less the new
// one's pre-roll; the resume (and the predecessor's fade-out) go to the
// device in one update, so the switch falls on a mixer pass boundary.
//
// One engine lock serialises the callers (the interactive stream player's
// thread) and the engine thread "ATStreamEngine", which runs a pass every
// 3 ms. Times are the device clock (passes x 10 ms).
#include <atomic>

#include "engine/core/resource.h"
#include "platform/sync.h"
#include "sound/engine_sound.h"
#include "sound/sound_stream_file.h"

class CThread;

namespace at_engine {

// The fade curves of the stream player: 1 linear, 2 sine, 3 square, 4 S-curve.
u32 FadeOutCurve(u32 flags);
u32 FadeInCurve(u32 flags);

// Segment flags.
constexpr u32 kSegTail = 0x1;
constexpr u32 kSegEndless = 0x2;
constexpr u32 kSegLoops = 0x4;
constexpr u32 kSegStartOffset = 0x8;
constexpr u32 kSegFadeIn = 0x10;
constexpr u32 kSegFadeOutPending = 0x20;
constexpr u32 kSegFadeOutCurve = 0xF00;
constexpr u32 kSegFadeInCurve = 0xF000;

// Queue flags of QueueSegment.
constexpr u32 kQueueEndFromPosition = 0x1;  // the predecessor's end counts from its position
constexpr u32 kQueueFadeStartMask = 0x30;
constexpr u32 kQueueFadeOverlap = 0x10;   // the fade-out runs under the next one's fade-in
constexpr u32 kQueueFadeSequence = 0x20;  // the fade-out ends where the next one starts

// What the queue rules read and write of a segment.
struct S_AT_SEGMENT_TIMING {
  u32 positionMs = 0;
  u32 preRollMs = 0;
  u32 endMs = 0;
  u32 flags = 0;
  u32 sampleRate = 0;
  u32 loopStart = 0;
  u32 loopLength = 0;
  u32 startOffsetMs = 0;
  u32 fadeInMs = 0;
  u32 fadeOutMs = 0;
  i32 fadeOutStartMs = 0;
  u32 loopsDone = 0;
};

// The new segment's own timing from QueueSegment's arguments.
void InitQueuedTiming(S_AT_SEGMENT_TIMING* s, u32 queueFlags, i32 start, u32 sampleRate, u32 loopStart,
                      u32 loopLength, u32 fadeInMs);
// What queueing `next` behind `prev` does to `prev`.
void LinkSuccessor(S_AT_SEGMENT_TIMING* prev, const S_AT_SEGMENT_TIMING& next, u32 queueFlags, u32 previousEnd,
                   u32 fadeOutMs);
// The id after `id`, never 0.
u32 NextSegmentId(u32 id);

}  // namespace at_engine

// A segment's stream file: a region of an engine file whose first bytes may
// already be in memory.
class AtSegmentFile final : public orgl::CSoundStreamFile {
 public:
  AtSegmentFile();
  ~AtSegmentFile() override;
  i32 Close(u32* error) override;
  i32 Read(void* buffer, u32 size, u64 offset, u32* error) override;
  // Only while open; null or 0 drops the prefix.
  void SetMemory(const void* memory, u64 size);

 private:
  plat::CRITICAL_SECTION m_memoryLock;
  const u8* m_memoryData = nullptr;
  u64 m_memorySize = 0;
};

struct S_AT_STREAM_ENGINE_PARAMS {
  orgl::CSoundDevice* device;
  i32 channelCount;  // 2-4
  u32 leadMs;
  u32 firstBufferBytes;  // channel 0's stream buffer
  u32 otherBufferBytes;  // channels 1 and up
  u32 priority;          // thread priority index 0-6
};

class CAtStreamEngine final : public orgl::CSafeResource {
 public:
  static constexpr i32 kMaxChannels = 4;
  static constexpr u32 kSwitchMarginMs = 13;
  static constexpr u32 kMinLeadMs = 100;

  // Null when the arguments or the start fail (nothing left allocated). The
  // allocator (null: the system allocator) must be thread-safe.
  static CAtStreamEngine* Create(const S_AT_STREAM_ENGINE_PARAMS& params, orgl::IMemoryAllocator* allocator);
  void Destroy() override;

  [[nodiscard]] bool Start(u32 firstBufferBytes, u32 otherBufferBytes, u32 priority);
  void Stop();

  // ---- queueing ----
  bool CanQueue();
  // Segment id or 0.
  u32 QueueClip(u64 fileRef, u64 offset, u64 size, u32 preRollMs, u32 lengthMs, u32 playFlags, u32 tag);
  u32 QueueSegment(u32 queueFlags, u64 fileRef, u64 offset, u64 size, const void* memory, u64 memorySize, i32 start,
                   u32 sampleRate, u32 loopStart, u32 loopLength, u32 fadeInMs, u32 fadeOutMs, u32 previousEnd,
                   u32 playFlags, u32 tag);
  bool ReplaceFollowing(u32 segmentId, u64 fileRef, u64 offset, u64 size, u32 preRollMs, u32 lengthMs,
                        u32 playFlags, u32 tag);
  static void SetSegmentMemory(AtSegmentFile* file, const void* memory, u64 size);

  // ---- queued segments ----
  bool RetireSegment(u32 segmentId, u32 fadeMs);
  void StopAll();
  void FadeOutStopping(u32 fadeMs);
  bool SetSegmentLoop(u32 segmentId, bool on);
  u32 GetSegmentState(u32 segmentId);
  i32 GetSegmentPosition(u32 segmentId);
  u32 GetLastStartedState();
  // The tag of the last segment started (a section's index), -1 while none has.
  i32 GetLastStartedTag();
  bool IsQueued(u32 segmentId);
  bool IsIdle();

  // ---- plain playback ----
  COrslStreamPlayer* AcquireChannel();
  void ReleaseChannel(bool stopping, orgl::CResource* resource);
  void PumpDevice();

  // ---- settings ----
  bool SetVolume(f32 level, u32 fadeMs);
  bool SetVolumes(f32 playing, f32 stopping);
  bool SetPitch(f32 octaves);
  bool SetSendLevel(f32 level);
  bool SetLowPass(u32 hz);
  bool SetOutputLevel(u32 layer, f32 level);
  bool SetOutputLevels(const f32* levels);
  bool Pause();
  bool Resume();
  bool SetOutputRoute(u8 route);
  bool SetLeadTime(u32 ms);

  // The stream player of channel `index` (tests settle them), or null.
  COrslStreamPlayer* GetChannelPlayer(i32 index) const {
    return index >= 0 && index < m_channelCount && m_channels[index].player ? m_channels[index].player->GetLibraryPlayer()
                                                                           : nullptr;
  }
  // Passes the engine thread has finished (tests wait on it).
  u32 GetPassCount() const { return m_passes.load(std::memory_order_acquire); }

 private:
  struct S_CHANNEL {
    orgl::CSoundStreamPlayer* player;
    orgl::CResource* heldResource;
    S_CHANNEL* prev;
    S_CHANNEL* next;
  };
  struct alignas(16) S_SEGMENT {
    u32 id;
    AtSegmentFile file;
    S_CHANNEL* channel;
    at_engine::S_AT_SEGMENT_TIMING t;
    u32 playFlags;
    u32 lastTick;
    u32 tickRest;  // the pitch-scaled clock's rounding rest
    u32 tag;
    u8 stopIssued;
    u8 hasMemory;
    S_SEGMENT* prev;
    S_SEGMENT* next;
  };
  template <typename T>
  struct S_LIST {
    T* head = nullptr;
    T* tail = nullptr;
    void PushBack(T* n);
    void PushFront(T* n);
    void Unlink(T* n);
  };

  CAtStreamEngine() = default;
  ~CAtStreamEngine() override = default;
  static u32 ThreadMain(CThread* thread, void* self);

  bool Usable() const { return m_running == 1 && !m_plainChannel; }
  COrslDeviceCore* Device() const;
  u32 Now() const;
  S_SEGMENT* Find(u32 id) const;
  S_SEGMENT* TakeSlot();
  [[nodiscard]] bool OpenSegment(S_SEGMENT* s, u64 fileRef, u64 offset, u64 size);
  void ResetSegment(S_SEGMENT* s);
  void FreeChannel(S_CHANNEL* c);
  static u32 ReadState(S_CHANNEL* c);
  static void StopChannel(S_CHANNEL* c, u32 fadeMs, u32 curve);
  void UpdateSlots(u32 mask);
  static u32 SlotMask(const S_CHANNEL* c);
  void Pass();
  // False ends the scan for this pass.
  bool ScanSegment(S_SEGMENT* s, S_SEGMENT* p, u32 now);
  void AdvanceByClock(S_SEGMENT* s, u32 now);
  void UpdatePosition(S_SEGMENT* s, u32 state, const SOrslStrStatus& status, u32 now);
  void HandleEnd(S_SEGMENT* s);
  void StartWhenDue(S_SEGMENT* s, S_SEGMENT* p);
  void Prepare(S_SEGMENT* s, S_CHANNEL* c, u32 now);
  void Drain();
  // Stops the stopping lists' channels (and the queue's too) with the fade.
  void FadeOut(bool withQueue, u32 fadeMs);
  // Under the lock while running: then(true) may refuse, apply runs on each
  // channel's player, then(false) records the change.
  template <typename Apply, typename Then>
  bool ForEachPlayer(Apply apply, Then then);
  void DrainChannel(S_CHANNEL* c);

  orgl::CSoundDevice* m_device = nullptr;
  orgl::IMemoryAllocator* m_allocator = nullptr;
  plat::CRITICAL_SECTION m_lock;
  bool m_lockReady = false;
  CThread* m_thread = nullptr;
  i32 m_channelCount = 0;
  u32 m_firstBufferBytes = 0;
  u32 m_otherBufferBytes = 0;
  u32 m_leadMs = 0;
  std::atomic<u32> m_running{0};
  S_CHANNEL m_channels[kMaxChannels]{};
  S_LIST<S_CHANNEL> m_freeChannels;
  S_LIST<S_CHANNEL> m_stoppingChannels;
  S_CHANNEL* m_plainChannel = nullptr;
  S_SEGMENT m_slots[kMaxChannels]{};
  S_LIST<S_SEGMENT> m_queue;
  S_LIST<S_SEGMENT> m_stoppingSegments;
  S_LIST<S_SEGMENT> m_freeSlots;
  u32 m_nextSegmentId = 1;
  f32 m_volume = 1.0f;
  f32 m_pitch = 0.0f;
  f32 m_sendLevel = 0.0f;
  u32 m_lowPassHz = 0;
  u8 m_outputRoute = 0;
  u8 m_paused = 0;
  std::atomic<u32> m_passes{0};
};
