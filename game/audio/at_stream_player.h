#pragma once
// The interactive stream player: plays one music track at a time from a
// stream set on its thread "ATStreamPlayer". A plain stream plays on a
// channel lent by the segment engine; a section or clip pack is scheduled a
// section or clip at a time as engine segments (at_schedule.h), switching to
// the section id the game asks for. Callers post requests under the player
// lock; the thread takes them up, runs the faders and applies their values
// to the engine. Lock order: the player lock, then the engine's.
#include <atomic>

#include "engine/core/resource.h"
#include "game/audio/at_schedule.h"
#include "game/audio/at_stream_engine.h"
#include "sound/sound_containers.h"

// A fade of one value: the output is the curve of the linear value between
// `from` and `to` (curves 1 linear, 2 sine, 3 square, 4 S-curve, else linear).
struct AtFader {
  u32 curve = 1;
  u32 durationMs = 0;  // 0: still
  u32 startTick = 0;
  f32 from = 0.0f;
  f32 to = 0.0f;
  f32 output = 0.0f;
  u8 restart = 0;

  void Jump(f32 value);
  // From the current output; 0 ms jumps.
  void FadeTo(f32 target, u32 ms, u32 fadeCurve);
  bool Moving() const { return durationMs != 0; }
  // Takes the start tick on the first advance after FadeTo unless `hold`;
  // true while it moves.
  bool Advance(u32 now, bool hold = false);
};
f32 AtFaderCurve(u32 curve, f32 x);

// The stream player's play block: the library's with the fade of the music
// that a new play replaces.
struct S_AT_PLAY_BLOCK {
  SOrslStreamPlayBlock play;
  u32 fadeOutMs;  // 0: cut at once
};

struct S_AT_STREAM_PLAYER_PARAMS {
  orgl::CSoundDevice* device;
  u32 packBytes;  // rounded up to 2048
  u32 channelCount;
  u32 firstBufferBytes;
  u32 otherBufferBytes;
  u32 unused[2];
  u32 priority;
  u32 unused2;
};

class CAtStreamPlayer final : public orgl::CSafeResource {
 public:
  enum E_STATE : u32 { eStateEnded = 0, eStateIdle = 1, eStatePreparing = 2, eStatePlaying = 3, eStateStopping = 4 };
  static constexpr u32 kRequestPlay = 1, kRequestStop = 2, kRequestVolume = 4, kRequestPitch = 8,
                       kRequestLowPass = 32;

  // Null on failure (nothing left made). The allocator (null: the system
  // one) must be thread-safe.
  [[nodiscard]] static CAtStreamPlayer* Create(const S_AT_STREAM_PLAYER_PARAMS& params, orgl::IMemoryAllocator* allocator);
  void Destroy() override;
  void Term();

  // 1 accepted, -5 refused (a layer pair naming a layer past 5 or one twice).
  i32 Play(orgl::CSoundStreamset* set, u32 index, const S_AT_PLAY_BLOCK& block, u32 sectionId);
  i32 PlayBlock(orgl::CSoundStreamset* set, u32 index, const SOrslStreamPlayBlock& block, u32 sectionId);
  i32 PlayLoop(orgl::CSoundStreamset* set, u32 index, bool loop, u32 sectionId);
  // flags: kStopFadesEngineStops.
  bool Stop(u32 fadeMs, u32 curve, u32 flags);
  static constexpr u32 kStopFadesEngineStops = 1u << 1;  // the engine's stopping streams fade out with it
  bool SetVolume(f32 level, u32 fadeMs);
  bool SetPitch(f32 octaves, u32 fadeMs);
  bool SetLowPass(u32 hz);
  bool SetChannelVolume(f32 level, u32 fadeMs);
  bool SetSection(u32 id);
  u32 GetSection();
  // 0 silent; bit 0 playing (or about to); 8 a paused start.
  u32 GetState();
  bool IsBusy() const { return m_busy.load(std::memory_order_acquire) != 0; }

  CAtStreamEngine* GetEngine() const { return m_engine; }
  // The kind of the track now playing (E_AT_PACK_KIND), -1 outside a play.
  i32 GetKind() const { return m_kind.load(std::memory_order_acquire); }
  // Passes of the play loops finished (tests wait on it).
  u32 GetPassCount() const { return m_passes.load(std::memory_order_acquire); }

 private:
  struct S_PENDING {
    orgl::CSoundStreamset* set;
    u32 index;
    S_AT_PLAY_BLOCK block;
    SOrslLayerLevel layers[kOrslLayerCount];
    u32 sectionId;
  };
  class CEngineBinding;
  class CReadGate;

  CAtStreamPlayer() = default;
  ~CAtStreamPlayer() override = default;
  [[nodiscard]] bool Start(const S_AT_STREAM_PLAYER_PARAMS& params);
  static u32 ThreadMain(CThread* thread, void* self);
  void Wake();
  void DropPendingPlay();
  // Folds waiting volume, pitch and low-pass requests into a block.
  void FoldRequests(S_AT_PLAY_BLOCK* block);
  void RunPlay();
  // The mode loops; true when a new play ended the pack with faded segments.
  bool RunPackLoop(S_PENDING& play, i32 kind);
  void RunPlainLoop(S_PENDING& play, COrslStreamPlayer* channel, bool* fadedCut);
  void ApplyEngineValues(bool all);
  // Volume, pitch and low-pass requests (the lock held); true when one came.
  void TakeSettingRequests(bool plainChannel, COrslStreamPlayer* channel);
  bool AdvanceFaders(u32 now);
  u32 Now() const;
  void Sleep(bool moved);

  orgl::CSoundDevice* m_device = nullptr;
  orgl::IMemoryAllocator* m_allocator = nullptr;
  CAtStreamEngine* m_engine = nullptr;
  plat::CRITICAL_SECTION m_lock;
  bool m_lockReady = false;
  plat::HANDLE m_event = nullptr;
  CThread* m_thread = nullptr;
  u32 m_startTick = 0;
  std::atomic<i32> m_kind{-1};
  std::atomic<u32> m_passes{0};
  u8* m_packBuffer = nullptr;
  u32 m_packCapacity = 0;
  u64 m_trackOffset = 0;
  u32 m_randomSeed = 0;
  u32 m_sectionId = 0;
  u32 m_stateBits = 0;
  std::atomic<u8> m_busy{0};
  u32 m_state = eStateEnded;
  u32 m_requests = 0;
  bool m_playPending = false;
  S_PENDING m_pending{};
  u32 m_stopFadeMs = 0, m_stopCurve = 0, m_stopFlags = 0;
  f32 m_volumeTarget = 1.0f;
  u32 m_volumeFadeMs = 0;
  f32 m_pitchTarget = 0.0f;
  u32 m_pitchFadeMs = 0;
  u32 m_lowPassTarget = 0;
  AtFader m_masterFader, m_volumeFader, m_pitchFader, m_outputFaders[kOrslLayerCount], m_pauseFader;
  f32 m_sendLevel = 0.0f;
  u32 m_lowPassHz = 0;
  f32 m_appliedOutputs[kOrslLayerCount]{};
  f32 m_appliedPlaying = -1.0f;
  f32 m_appliedStopping = -1.0f;
  f32 m_appliedPitch = 0.0f;
  f32 m_appliedSendLevel = 0.0f;
  u32 m_appliedLowPassHz = 0;
  bool m_stopFading = false;  // the master fader runs to 0 for a stop
  S_AT_SCHEDULE m_schedule{};
  i32 m_channelCount = 0;
  COrslStreamPlayer* m_plainChannel = nullptr;  // lent for a plain stream
};
