/*
 * Plays one stream at a time on a worker thread, while callers only record what they want under a
 * single lock. Play stores a pending block and sets a request bit; ThreadMain hands it to RunPlay,
 * which reads the pack head and then runs either a plain stream on one channel or a scheduled pack
 * of segments. Both loops work in short passes that take requests, advance the faders and push
 * levels to the engine, giving up the lock between passes. A newer Play replaces one that still
 * waits and cuts the one that runs. Term has to end the worker before the lock, event and engine
 * go away.
 */
#include "game/audio/at_stream_player.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <new>

#include "engine/core/maths.h"
#include "engine/core/system.h"
#include "engine/core/thread.h"
#include "platform/time.h"

using namespace orgl;

namespace {

constexpr u32 kPackAlign = 2048;
constexpr u32 kLeadDefaultMs = 1000;
// A pass comes every 10 ms while a fader moves, so that levels change in small steps, and every 50
// ms when nothing moves.
constexpr u32 kMovingPassMs = 10;
constexpr u32 kStillPassMs = 50;
constexpr u32 kMaxFadeMs = 30000;
// The end of a pack play waits this many 10 ms pumps at most for the engine
// to fall idle (an engine that stopped running never does).
constexpr u32 kIdleWaitPumps = 500;
constexpr f32 kHalfPi = 1.5707964f;
constexpr f32 kPi = 3.1415927f;

// An unknown curve number becomes 0, which AtFaderCurve treats as linear.
u32 KnownCurve(u32 curve) { return curve >= 1 && curve <= 4 ? curve : 0; }

}  // namespace

// ---- faders ------------------------------------------------------------------------------

f32 AtFaderCurve(u32 curve, f32 x) {
  switch (curve) {
    case 2: return FastSin(x * kHalfPi);
    case 3: return x * x;
    case 4: return (FastSin((x - 0.5f) * kPi) + 1.0f) * 0.5f;
    default: return x;
  }
}

// A zero duration marks the fader as at rest, so Advance leaves the output alone. The value is
// taken as it is, without a curve.
void AtFader::Jump(f32 value) {
  durationMs = 0;
  restart = 0;
  from = to = output = value;
}

void AtFader::FadeTo(f32 target, u32 ms, u32 fadeCurve) {
  if (!ms) {
    Jump(target);
    return;
  }
  // Starting from the current output lets a fade that interrupts another go on from the level
  // reached, without a step.
  from = output;
  to = target;
  curve = fadeCurve;
  durationMs = ms;
  // The clock does not start here: the first Advance that is not held takes its own tick as the
  // start, so time spent waiting does not shorten the fade.
  restart = 1;
}

// Returns true while a fade is held or running, and also on the pass that finishes it, so the
// caller still counts the last change as movement.
bool AtFader::Advance(u32 now, bool hold) {
  if (!durationMs) return false;
  if (restart) {
    if (hold) return true;
    restart = 0;
    startTick = now;
  }
  // Unsigned subtraction stays right when the tick counter wraps: start 0xFFFFFFFB and now 5 give
  // 10.
  const u32 elapsed = now - startTick;
  if (elapsed >= durationMs) {
    output = AtFaderCurve(curve, to);
    durationMs = 0;
  } else {
    // The curve shapes the interpolated level, not the time. From 0 to 1 over 100 ms with curve 3,
    // the output after 50 ms is 0.5 * 0.5 = 0.25.
    output = AtFaderCurve(curve, from + (to - from) * static_cast<f32>(elapsed) / static_cast<f32>(durationMs));
  }
  return true;
}

// ---- the engine and the read gate as the schedule and the pack reader see them -------------

class CAtStreamPlayer::CEngineBinding final : public IAtScheduleEngine {
 public:
  CEngineBinding(CAtStreamEngine* engine, u64 file) : m_engine(engine), m_file(file) {}
  i32 GetSegmentPosition(u32 id) override { return m_engine->GetSegmentPosition(id); }
  bool IsQueued(u32 id) override { return m_engine->IsQueued(id); }
  bool CanQueue() override { return m_engine->CanQueue(); }
  bool IsIdle() override { return m_engine->IsIdle(); }
  u32 QueueSegment(u32 queueFlags, u64 offset, u64 size, i32 start, u32 sampleRate, u32 loopStart, u32 loopLength,
                   u32 fadeInMs, u32 fadeOutMs, u32 previousEnd, u32 playFlags, u32 tag) override {
    return m_engine->QueueSegment(queueFlags, m_file, offset, size, nullptr, 0, start, sampleRate, loopStart,
                                  loopLength, fadeInMs, fadeOutMs, previousEnd, playFlags, tag);
  }
  u32 QueueClip(u64 offset, u64 size, u32 preRollMs, u32 lengthMs, u32 playFlags, u32 tag) override {
    return m_engine->QueueClip(m_file, offset, size, preRollMs, lengthMs, playFlags, tag);
  }
  bool ReplaceFollowing(u32 id, u64 offset, u64 size, u32 preRollMs, u32 lengthMs, u32 playFlags,
                        u32 tag) override {
    return m_engine->ReplaceFollowing(id, m_file, offset, size, preRollMs, lengthMs, playFlags, tag);
  }

 private:
  CAtStreamEngine* m_engine;
  u64 m_file;
};

// Lets the pack reader give up when the player has ended or a newer play waits. It takes the
// player's lock itself, which is why RunPlay leaves the lock before reading. A Stop does not close
// the gate; the loops deal with it later.
class CAtStreamPlayer::CReadGate final : public IAtPackReadGate {
 public:
  explicit CReadGate(CAtStreamPlayer* player) : m_player(player) {}
  bool MayReadBody() override {
    plat::CriticalSectionLock hold(&m_player->m_lock);
    return m_player->m_state != eStateEnded && !m_player->m_playPending;
  }

 private:
  CAtStreamPlayer* m_player;
};

// ---- life --------------------------------------------------------------------------------

CAtStreamPlayer* CAtStreamPlayer::Create(const S_AT_STREAM_PLAYER_PARAMS& params, IMemoryAllocator* allocator) {
  if (!params.device || params.channelCount < 2 || params.channelCount > kAtMaxLayers) return nullptr;
  if (!allocator && g_pSystem) allocator = g_pSystem->GetAllocator();
  if (!allocator || !allocator->IsSafe()) return nullptr;
  // Rounds up to whole 2048-byte units: 5000 becomes 6144. A size near the u32 limit wraps to a
  // small value, which the next test rejects.
  const u32 capacity = (params.packBytes + kPackAlign - 1) / kPackAlign * kPackAlign;
  if (capacity < params.packBytes) return nullptr;
  // The player and its pack buffer share one block, with the buffer at the next 16-byte boundary
  // after the object. Freeing the block therefore frees both.
  const u64 head = (sizeof(CAtStreamPlayer) + 15) & ~u64{15};
  const S_ALLOCATION_INFO info = AllocInfo(kAllocTagSound);
  void* block = allocator->AllocAligned(head + capacity, alignof(CAtStreamPlayer), &info);
  if (!block) return nullptr;
  auto* p = new (block) CAtStreamPlayer();
  p->m_device = params.device;
  p->m_allocator = allocator;
  p->m_packBuffer = static_cast<u8*>(block) + head;
  p->m_packCapacity = capacity;
  p->m_channelCount = static_cast<i32>(params.channelCount);
  // Start can fail halfway; Term copes because it checks what exists. The device reference is
  // added only after success, so this path must not release one.
  if (!p->Start(params)) {
    p->Term();
    p->~CAtStreamPlayer();
    allocator->Free(block);
    return nullptr;
  }
  AddResourceRef(params.device);
  AddResourceRef(p);
  return p;
}

bool CAtStreamPlayer::Start(const S_AT_STREAM_PLAYER_PARAMS& params) {
  const S_AT_STREAM_ENGINE_PARAMS engine{params.device, static_cast<i32>(params.channelCount), kLeadDefaultMs,
                                         params.firstBufferBytes, params.otherBufferBytes, params.priority};
  m_engine = CAtStreamEngine::Create(engine, m_allocator);
  if (!m_engine) return false;
  plat::InitializeCriticalSection(&m_lock);
  // Tells Term and the public methods that the lock exists. Until it is set, requests are refused
  // without touching the lock.
  m_lockReady = true;
  m_event = plat::CreateEvent(false, false);
  if (!m_event) return false;
  m_masterFader.Jump(1.0f);
  m_volumeFader.Jump(1.0f);
  m_pitchFader.Jump(0.0f);
  for (AtFader& f : m_outputFaders) f.Jump(1.0f);
  m_pauseFader.Jump(1.0f);
  std::fill(std::begin(m_appliedOutputs), std::end(m_appliedOutputs), 1.0f);
  // The state and the faders must be ready before the thread is created, since the worker reads
  // the state as soon as it runs.
  m_state = eStateIdle;
  m_startTick = Now();
  m_thread = CThread::Create(m_allocator, this, ThreadMain, params.priority, true, 65536, 0, "ATStreamPlayer");
  if (!m_thread) {
    m_state = eStateEnded;
    return false;
  }
  return true;
}

// Marks the player as ended and signals the event first, because the idle worker waits without a
// timeout and would not see the new state otherwise. The lock, event and engine are used by the
// worker, so they go only after the thread is destroyed.
void CAtStreamPlayer::Term() {
  if (m_lockReady) {
    plat::CriticalSectionLock hold(&m_lock);
    m_state = eStateEnded;
  }
  if (m_event) (void)plat::SetEvent(m_event);
  CThread::Destroy(m_allocator, m_thread);
  m_thread = nullptr;
  DropPendingPlay();
  if (m_event) (void)plat::CloseHandle(m_event);
  m_event = nullptr;
  if (m_lockReady) {
    plat::DeleteCriticalSection(&m_lock);
    m_lockReady = false;
  }
  if (m_engine) ReleaseResourceRef(m_engine);
  m_engine = nullptr;
}

void CAtStreamPlayer::Destroy() {
  Term();
  // Copied out because the members cannot be read once the destructor has run, while the block and
  // the device reference still have to be given back.
  CSoundDevice* device = m_device;
  IMemoryAllocator* allocator = m_allocator;
  this->~CAtStreamPlayer();
  allocator->Free(this);
  ReleaseResourceRef(device);
}

u32 CAtStreamPlayer::Now() const { return OrslDeviceGetTimeMs(m_device->GetLibraryDevice()); }

void CAtStreamPlayer::Wake() { (void)plat::SetEvent(m_event); }

// Gives back the stream set reference taken by Play. Once RunPlay has taken the play over,
// m_pending.set is null and the reference belongs to its local copy, so nothing is released twice.
// Needs the lock while the worker is alive.
void CAtStreamPlayer::DropPendingPlay() {
  if (m_playPending && m_pending.set) ReleaseResourceRef(m_pending.set);
  m_pending.set = nullptr;
  m_playPending = false;
  m_requests &= ~kRequestPlay;
}

// ---- requests ----------------------------------------------------------------------------

i32 CAtStreamPlayer::Play(CSoundStreamset* set, u32 index, const S_AT_PLAY_BLOCK& block, u32 sectionId) {
  const SOrslStreamPlayBlock& b = block.play;
  if (b.layerCount > kOrslLayerCount || (b.layerCount && !b.layers)) return kOrslBadArgument;
  // One bit per layer rejects duplicates: layers 2 and 5 leave 0x24, and a second 2 finds its bit
  // set.
  u32 named = 0;
  for (u32 i = 0; i < b.layerCount; ++i) {
    const u32 layer = b.layers[i].layer;
    if (layer >= kOrslLayerCount || (named & (1u << layer))) return kOrslBadArgument;
    named |= 1u << layer;
  }
  if (!m_lockReady) return kOrslBadArgument;
  plat::CriticalSectionLock hold(&m_lock);
  // Only one play can wait, so a newer one replaces it and releases its set.
  DropPendingPlay();
  if (set) AddResourceRef(set);
  m_pending.set = set;
  m_pending.index = index;
  m_pending.block = block;
  // The caller's layer array may go out of scope after this call, so the entries are copied and
  // the block is pointed at the copy. With no array the count is 0 and nothing is copied.
  std::copy_n(b.layers ? b.layers : m_pending.layers, b.layerCount, m_pending.layers);
  m_pending.block.play.layers = m_pending.layers;
  m_pending.sectionId = sectionId;
  m_sectionId = sectionId;  // what the game asked for last, also while it waits
  m_playPending = true;
  m_requests = (m_requests | kRequestPlay) & ~kRequestStop;
  FoldRequests(&m_pending.block);
  // Only the idle wait has no timeout. A running loop finds the pending play on its next pass, and
  // RunPlay signals the event itself if one came in meanwhile.
  if (m_state == eStateIdle) Wake();
  return 1;
}

i32 CAtStreamPlayer::PlayBlock(CSoundStreamset* set, u32 index, const SOrslStreamPlayBlock& block, u32 sectionId) {
  return Play(set, index, S_AT_PLAY_BLOCK{block, 0}, sectionId);
}

i32 CAtStreamPlayer::PlayLoop(CSoundStreamset* set, u32 index, bool loop, u32 sectionId) {
  S_AT_PLAY_BLOCK block{};
  block.play.flags = kOrslPlaySendLevel | kOrslPlayLowPass;
  block.play.loopCount = loop ? -1 : 0;
  return Play(set, index, block, sectionId);
}

// Moves unfaded setting requests into a play block so that the play starts with those values. A
// request with a fade, or one whose value the block already gives, stays set for
// TakeSettingRequests. The caller holds the lock.
void CAtStreamPlayer::FoldRequests(S_AT_PLAY_BLOCK* block) {
  SOrslStreamPlayBlock& b = block->play;
  if ((m_requests & kRequestVolume) && !m_volumeFadeMs && !(b.flags & kOrslPlayVolume)) {
    b.flags |= kOrslPlayVolume;
    b.volume = m_volumeTarget;
    m_requests &= ~kRequestVolume;
  }
  if ((m_requests & kRequestPitch) && !m_pitchFadeMs && !(b.flags & kOrslPlayPitch)) {
    b.flags |= kOrslPlayPitch;
    b.pitch = m_pitchTarget;
    m_requests &= ~kRequestPitch;
  }
  if ((m_requests & kRequestLowPass) && !(b.flags & kOrslPlayLowPass)) {
    b.flags |= kOrslPlayLowPass;
    b.lowPassHz = m_lowPassTarget;
    m_requests &= ~kRequestLowPass;
  }
}

bool CAtStreamPlayer::Stop(u32 fadeMs, u32 curve, u32 flags) {
  if (fadeMs > kMaxFadeMs || !m_lockReady) return false;
  plat::CriticalSectionLock hold(&m_lock);
  // A stop also cancels a play that has not begun; a Play made afterwards clears the stop request
  // in turn.
  DropPendingPlay();
  m_stopFadeMs = fadeMs;
  m_stopCurve = curve;
  m_stopFlags = flags;
  m_requests |= kRequestStop;
  if (flags & kStopFadesEngineStops) m_engine->FadeOutStopping(fadeMs);
  Wake();
  return true;
}

bool CAtStreamPlayer::SetVolume(f32 level, u32 fadeMs) {
  if (fadeMs > kMaxFadeMs || !m_lockReady) return false;
  plat::CriticalSectionLock hold(&m_lock);
  if (m_state == eStateEnded) return false;
  // With no fade, the waiting play gets the level as its starting value. The request is recorded
  // as well, since the play now running has to follow it too.
  if (!fadeMs && m_playPending) {
    m_pending.block.play.flags |= kOrslPlayVolume;
    m_pending.block.play.volume = level;
  }
  m_volumeTarget = level;
  m_volumeFadeMs = fadeMs;
  m_requests |= kRequestVolume;
  return true;
}

bool CAtStreamPlayer::SetPitch(f32 octaves, u32 fadeMs) {
  if (fadeMs > kMaxFadeMs || !m_lockReady) return false;
  plat::CriticalSectionLock hold(&m_lock);
  if (m_state == eStateEnded) return false;
  if (!fadeMs && m_playPending) {
    m_pending.block.play.flags |= kOrslPlayPitch;
    m_pending.block.play.pitch = octaves;
  }
  m_pitchTarget = octaves;
  m_pitchFadeMs = fadeMs;
  m_requests |= kRequestPitch;
  return true;
}

bool CAtStreamPlayer::SetLowPass(u32 hz) {
  if (!m_lockReady) return false;
  plat::CriticalSectionLock hold(&m_lock);
  if (m_state == eStateEnded) return false;
  if (m_playPending) {
    m_pending.block.play.flags |= kOrslPlayLowPass;
    m_pending.block.play.lowPassHz = hz;
  }
  m_lowPassTarget = hz;
  m_requests |= kRequestLowPass;
  return true;
}

bool CAtStreamPlayer::SetChannelVolume(f32 level, u32 fadeMs) {
  if (fadeMs > kMaxFadeMs || !m_lockReady) return false;
  {
    plat::CriticalSectionLock hold(&m_lock);
    if (m_state == eStateEnded) return false;
  }
  // Called outside the player's lock; the lock above covers only the state check.
  return m_engine->SetVolume(level, fadeMs);
}

bool CAtStreamPlayer::SetSection(u32 id) {
  if (!m_lockReady) return false;
  plat::CriticalSectionLock hold(&m_lock);
  if (m_state == eStateEnded) return false;
  m_sectionId = id;
  if (m_playPending) m_pending.sectionId = id;
  return true;
}

u32 CAtStreamPlayer::GetSection() {
  if (!m_lockReady) return 0;
  plat::CriticalSectionLock hold(&m_lock);
  return m_sectionId;
}

u32 CAtStreamPlayer::GetState() {
  if (!m_lockReady) return 0;
  plat::CriticalSectionLock hold(&m_lock);
  if (m_state == eStateEnded) return 0;
  // A waiting play is reported ahead of the one still running: 3, or 3 + 8 = 11 if it is to start
  // paused. The 8 is the same bit that RunPlay puts into m_stateBits.
  if (m_playPending) return (m_pending.block.play.flags & kOrslPlayPaused) ? 11 : 3;
  switch (m_state) {
    case eStatePreparing: return m_stateBits | 3;
    case eStatePlaying:
    case eStateStopping: return m_plainChannel ? OrslStreamGetState(m_plainChannel) : m_stateBits | 1;
    default: return 0;
  }
}

// ---- the thread --------------------------------------------------------------------------

u32 CAtStreamPlayer::ThreadMain(CThread* thread, void* self) {
  auto* p = static_cast<CAtStreamPlayer*>(self);
  for (bool first = true;; first = false) {
    // The first round looks at the requests before it waits at all.
    if (!first) (void)plat::WaitForSingleObject(p->m_event, plat::INFINITE);
    plat::EnterCriticalSection(&p->m_lock);
    if (p->m_state == eStateEnded || thread->IsStopRequested()) {
      plat::LeaveCriticalSection(&p->m_lock);
      break;
    }
    // A wake without a play, for example from a Stop while idle, only returns the player to the
    // idle state.
    if (!(p->m_requests & kRequestPlay)) {
      if (p->m_state != eStateIdle) p->m_state = eStateIdle;
      plat::LeaveCriticalSection(&p->m_lock);
      continue;
    }
    p->RunPlay();  // leaves the lock
  }
  return 0;
}

void CAtStreamPlayer::Sleep(bool moved) {
  // A request wakes the pass early.
  (void)plat::WaitForSingleObject(m_event, moved ? kMovingPassMs : kStillPassMs);
}

// Runs one play from request to idle. It is entered with the lock held and returns with it
// released, and it leaves the lock while it reads the pack or runs a loop.
void CAtStreamPlayer::RunPlay() {
  S_PENDING play = m_pending;
  // The copied block still points into m_pending, which a new Play may overwrite as soon as the
  // lock is released.
  play.block.play.layers = play.layers;
  // The set reference now belongs to the local copy, which is released near the end of this
  // method.
  m_pending.set = nullptr;
  m_playPending = false;
  m_requests &= ~kRequestPlay;
  m_state = eStatePreparing;
  m_sectionId = play.sectionId;
  m_busy.store(1, std::memory_order_release);
  u32 offset = 0;
  const bool known = play.set && play.set->GetStreamOffset(play.index, &offset);
  m_trackOffset = offset;
  plat::LeaveCriticalSection(&m_lock);

  CReadGate gate(this);
  const i32 kind = known ? ReadPackHead(play.set->GetFile(), offset, m_packBuffer, m_packCapacity, &gate)
                         : i32{eAT_PACK_REFUSED};
  bool fadedCut = false;
  bool started = false;
  plat::EnterCriticalSection(&m_lock);
  // The read ran without the lock, so the player may have ended or a newer play may have arrived.
  // In either case nothing is started and the cleanup below follows.
  if (kind != eAT_PACK_REFUSED && m_state != eStateEnded && !m_playPending) {
    SOrslStreamPlayBlock& b = play.block.play;
    // Folded a second time to catch settings that were requested during the read.
    FoldRequests(&play.block);
    // A value given by the block applies at once; without one, a fade left from the previous play
    // jumps to its target. A volume fade from 1 to 0.2 cut off halfway thus begins the new play at
    // 0.2.
    auto set = [](AtFader& f, bool given, f32 value) {
      if (given) {
        f.Jump(value);
      } else if (f.Moving()) {
        f.Jump(f.to);
      }
    };
    set(m_volumeFader, (b.flags & kOrslPlayVolume) != 0, b.volume);
    set(m_pitchFader, (b.flags & kOrslPlayPitch) != 0, b.pitch);
    if (b.flags & kOrslPlaySendLevel) m_sendLevel = b.sendLevel;
    if (b.flags & kOrslPlayLowPass) m_lowPassHz = b.lowPassHz;
    for (u32 layer = 0; layer < kOrslLayerCount; ++layer) {
      const SOrslLayerLevel* given = nullptr;
      for (u32 i = 0; i < b.layerCount; ++i) {
        if (play.layers[i].layer == layer) given = &play.layers[i];
      }
      set(m_outputFaders[layer], given != nullptr, given ? given->level : 0.0f);
    }
    const bool paused = (b.flags & kOrslPlayPaused) != 0;
    m_pauseFader.Jump(paused ? 0.0f : 1.0f);
    m_stateBits = paused ? 8 : 0;
    m_stopFading = false;

    if (kind == eAT_PACK_PLAIN) {
      COrslStreamPlayer* channel = nullptr;
      // Pumps the device until the engine has a free channel, without the lock so that callers can
      // still post requests. An ended player, a newer play or a stop ends the wait with no
      // channel, and the play is dropped.
      while (!(channel = m_engine->AcquireChannel())) {
        if (m_state != eStatePreparing || m_playPending || (m_requests & kRequestStop)) {
          m_requests &= ~kRequestStop;
          break;
        }
        plat::LeaveCriticalSection(&m_lock);
        m_engine->PumpDevice();
        plat::Sleep(kMovingPassMs);
        plat::EnterCriticalSection(&m_lock);
      }
      if (channel) {
        // The channel gets a full set of values: whatever the block leaves out comes from the
        // faders and the kept settings, and then the flags mark all of it as given.
        if (!(b.flags & kOrslPlayVolume)) b.volume = m_volumeFader.output;
        if (!(b.flags & kOrslPlayPitch)) b.pitch = m_pitchFader.output;
        if (!(b.flags & kOrslPlaySendLevel)) b.sendLevel = m_sendLevel;
        if (!(b.flags & kOrslPlayLowPass)) b.lowPassHz = m_lowPassHz;
        b.flags |= kOrslPlayVolume | kOrslPlayPitch | kOrslPlaySendLevel | kOrslPlayLowPass;
        for (u32 layer = 0; layer < kOrslLayerCount; ++layer) {
          play.layers[layer] = {layer, m_outputFaders[layer].output};
        }
        b.layerCount = kOrslLayerCount;
        if (!paused) {
          (void)m_engine->SetVolumes(0.0f, m_volumeFader.output);
          (void)m_engine->Resume();
        }
        // Applied after the volume has been filled in, so a paused start gives the channel a level
        // of 0.
        b.volume *= m_pauseFader.output;
        if (OrslStreamPlay(channel, play.set->GetFile(), offset, &b) == kOrslOk) {
          m_plainChannel = channel;
          started = true;
        } else {
          m_engine->ReleaseChannel(false, nullptr);
        }
      }
    } else {
      started = true;
    }
    if (started) {
      (void)(paused ? m_engine->Pause() : m_engine->Resume());
      m_state = eStatePlaying;
      m_kind.store(kind, std::memory_order_release);
    }
  }
  plat::LeaveCriticalSection(&m_lock);

  if (started) {
    if (kind == eAT_PACK_PLAIN) {
      RunPlainLoop(play, m_plainChannel, &fadedCut);
    } else {
      fadedCut = RunPackLoop(play, kind);
      // After a normal end the queued audio may still be sounding, so the device is pumped until
      // the engine is idle, for about 500 * 10 ms = 5 s at most. A faded cut skips this, letting
      // the new play begin while the old one fades.
      if (!fadedCut) {
        (void)m_engine->Resume();
        for (u32 i = 0; i < kIdleWaitPumps && !m_engine->IsIdle(); ++i) {
          m_engine->PumpDevice();
          plat::Sleep(kMovingPassMs);
        }
      }
    }
  }
  if (m_plainChannel) {
    m_engine->ReleaseChannel(true, fadedCut ? play.set : nullptr);
  }
  if (play.set) ReleaseResourceRef(play.set);

  plat::CriticalSectionLock hold(&m_lock);
  m_plainChannel = nullptr;
  m_busy.store(0, std::memory_order_release);
  // Keeps an ended state that Term may have set during the play. This depends on eStateEnded
  // sorting below eStatePreparing in the enum.
  if (m_state >= eStatePreparing) m_state = eStateIdle;
  m_stateBits = 0;
  m_kind.store(-1, std::memory_order_release);
  // Play signals the event only when the state is idle, so a play that arrived during this one
  // needs the signal here, or ThreadMain would wait on without seeing it.
  if (m_playPending || m_state == eStateEnded) Wake();
}

// Turns posted settings into fader moves; a fade of 0 ms becomes a jump inside FadeTo. The caller
// holds the lock, so a target and its fade length are read as a pair.
void CAtStreamPlayer::TakeSettingRequests(bool plainChannel, COrslStreamPlayer* channel) {
  if (m_requests & kRequestVolume) {
    m_volumeFader.FadeTo(m_volumeTarget, m_volumeFadeMs, 1);
    m_requests &= ~kRequestVolume;
  }
  if (m_requests & kRequestPitch) {
    if (plainChannel && !m_pitchFadeMs) (void)OrslStreamSetPitch(channel, m_pitchTarget, 0);
    m_pitchFader.FadeTo(m_pitchTarget, m_pitchFadeMs, 1);
    m_requests &= ~kRequestPitch;
  }
  if (m_requests & kRequestLowPass) {
    m_lowPassHz = m_lowPassTarget;
    m_requests &= ~kRequestLowPass;
  }
}

bool CAtStreamPlayer::AdvanceFaders(u32 now) {
  bool moved = false;
  // The master fade-in waits until the first segment is heard.
  const bool hold = m_masterFader.restart && !m_stopFading && (m_engine->GetLastStartedState() & 3) != 1;
  // Combining with |= runs every Advance; a short-circuit || would freeze the later faders while
  // an earlier one moves.
  moved |= m_masterFader.Advance(now, hold);
  moved |= m_volumeFader.Advance(now);
  moved |= m_pitchFader.Advance(now);
  for (AtFader& f : m_outputFaders) moved |= f.Advance(now);
  moved |= m_pauseFader.Advance(now);
  return moved;
}

void CAtStreamPlayer::ApplyEngineValues(bool all) {
  const f32 volume = m_volumeFader.output;
  const f32 pause = m_pauseFader.output;
  const f32 master = m_plainChannel ? 1.0f : m_masterFader.output;
  // Stopping sounds leave out the master fade. With volume 0.8, master 0.5 and no pause, playing
  // ones get 0.4 and stopping ones 0.8.
  const f32 playing = volume * master * pause, stopping = volume * pause;
  // Channels take the engine's levels as they start: a level that holds needs no call.
  if (all || playing != m_appliedPlaying || stopping != m_appliedStopping) {
    (void)m_engine->SetVolumes(playing, stopping);
    m_appliedPlaying = playing;
    m_appliedStopping = stopping;
  }
  bool outputsChanged = all;
  f32 outputs[kOrslLayerCount];
  for (u32 i = 0; i < kOrslLayerCount; ++i) {
    outputs[i] = m_outputFaders[i].output;
    outputsChanged |= outputs[i] != m_appliedOutputs[i];
  }
  if (outputsChanged) {
    (void)m_engine->SetOutputLevels(outputs);
    std::copy(std::begin(outputs), std::end(outputs), std::begin(m_appliedOutputs));
  }
  if (all || m_pitchFader.output != m_appliedPitch) (void)m_engine->SetPitch(m_pitchFader.output);
  if (all || m_sendLevel != m_appliedSendLevel) (void)m_engine->SetSendLevel(m_sendLevel);
  if (all || m_lowPassHz != m_appliedLowPassHz) (void)m_engine->SetLowPass(m_lowPassHz);
  m_appliedPitch = m_pitchFader.output;
  m_appliedSendLevel = m_sendLevel;
  m_appliedLowPassHz = m_lowPassHz;
}

bool CAtStreamPlayer::RunPackLoop(S_PENDING& play, i32 kind) {
  CAtPack pack;
  const SOrslStreamPlayBlock& b = play.block.play;
  plat::EnterCriticalSection(&m_lock);
  if (!pack.Open(m_packBuffer, m_packCapacity, kind)) {
    m_state = eStateStopping;
    plat::LeaveCriticalSection(&m_lock);
    return false;
  }
  // FadeTo starts from the current output, so the fader has to be set to 0 first for a real
  // fade-in.
  m_masterFader.Jump(b.fadeInMs ? 0.0f : 1.0f);
  if (b.fadeInMs) m_masterFader.FadeTo(1.0f, b.fadeInMs, KnownCurve(b.fadeInCurve));
  ApplyEngineValues(true);
  (void)m_engine->SetOutputRoute(b.route);
  const u32 lead = kind == eAT_PACK_SECTIONS ? pack.GetLeadMs() + pack.GetExtraLeadMs() : pack.GetLeadMs();
  (void)m_engine->SetLeadTime(std::max(lead, CAtStreamEngine::kMinLeadMs));
  AtScheduleBegin(&m_schedule, m_channelCount);
  // The seed is handed in here and taken back after the loop, so the next play carries on from it.
  m_schedule.randomSeed = m_randomSeed;
  m_schedule.trackOffset = m_trackOffset;
  m_schedule.blockFlags = b.flags;
  m_schedule.startPosition = b.startPosition;
  CEngineBinding engine(m_engine, play.set->GetFile()->GetHandle());
  bool fadedCut = false;
  for (;;) {
    if (m_state != eStatePlaying) {
      m_engine->StopAll();
      break;
    }
    if (m_playPending) {
      // The incoming play decides how long the old one fades. Only section packs that are not
      // paused fade; otherwise everything stops at once.
      const u32 fade = m_pending.block.fadeOutMs;
      if (kind == eAT_PACK_SECTIONS && m_pauseFader.output != 0.0f && fade) {
        for (i32 slot : m_schedule.order) {
          // A negative slot ends the order list.
          if (slot < 0) break;
          const u32 id = m_schedule.layers[slot].segmentId;
          const u32 state = m_engine->GetSegmentState(id);
          // Only a segment that is started and not paused gets the fade; the others are retired
          // with a fade of 0.
          const bool sounding = (state & kOrslStrStarted) && !(state & kOrslStrPaused);
          (void)m_engine->RetireSegment(id, sounding ? fade : 0);
        }
        fadedCut = true;
      } else {
        m_engine->StopAll();
      }
      m_state = eStateStopping;
      break;
    }
    AtFreeLeftLayers(&m_schedule, engine);
    m_schedule.sectionId = m_sectionId;
    const E_AT_STEP step = kind == eAT_PACK_SECTIONS ? AtSectionStep(&m_schedule, pack, engine)
                                                     : AtClipStep(&m_schedule, pack, engine);
    // Leaves without StopAll, so segments already queued play out while RunPlay waits for the
    // engine to fall idle.
    if (step == E_AT_STEP::Ended) {
      m_state = eStateStopping;
      break;
    }
    if (m_requests & kRequestStop) {
      m_requests &= ~kRequestStop;
      // With no current layer in a section pack there is nothing to fade, so the stop takes effect
      // at once.
      const bool nothingQueued = kind == eAT_PACK_SECTIONS && AtCurrentLayer(m_schedule) < 0;
      if (m_stopFadeMs && !nothingQueued) {
        m_masterFader.FadeTo(0.0f, m_stopFadeMs, KnownCurve(m_stopCurve));
        m_stopFading = true;
      } else {
        m_engine->StopAll();
        m_state = eStateStopping;
      }
    }
    TakeSettingRequests(false, nullptr);
    const bool moved = AdvanceFaders(Now());
    // A stop fade ends the play only here, once the master fader has come to rest at 0; until then
    // the schedule keeps stepping.
    if (m_stopFading && !m_masterFader.Moving() && m_masterFader.output == 0.0f && m_state == eStatePlaying) {
      m_engine->StopAll();
      m_state = eStateStopping;
    }
    ApplyEngineValues(false);
    m_passes.fetch_add(1, std::memory_order_release);
    plat::LeaveCriticalSection(&m_lock);
    Sleep(moved);
    plat::EnterCriticalSection(&m_lock);
  }
  m_randomSeed = m_schedule.randomSeed;
  plat::LeaveCriticalSection(&m_lock);
  return fadedCut;
}

void CAtStreamPlayer::RunPlainLoop(S_PENDING& play, COrslStreamPlayer* channel, bool* fadedCut) {
  (void)play;
  bool newPlayTaken = false;
  plat::EnterCriticalSection(&m_lock);
  for (bool firstPass = true;; firstPass = false) {
    auto stopChannel = [&](u32 fadeMs, u32 curve) {
      const SOrslStreamStopBlock stop{0, fadeMs, curve};
      (void)OrslStreamStop(channel, &stop);
    };
    if (m_state == eStateEnded) {
      stopChannel(0, 0);
      break;
    }
    // The pending play stays set until RunPlay returns and the next one takes it, so this flag
    // keeps the cut from being repeated on later passes.
    if (m_playPending && !newPlayTaken) {
      newPlayTaken = true;
      m_state = eStateStopping;
      const u32 fade = m_pending.block.fadeOutMs;
      if (m_pauseFader.output != 0.0f && fade) {
        stopChannel(fade, 0);
        *fadedCut = true;
        // Leaves at once while the channel still fades; the flag makes RunPlay pass the set on
        // when it releases the channel.
        break;
      }
      stopChannel(0, 0);
    }
    if (m_requests & kRequestStop) {
      m_requests &= ~kRequestStop;
      stopChannel(m_stopFadeMs, KnownCurve(m_stopCurve));
      m_state = eStateStopping;
    }
    TakeSettingRequests(true, channel);
    const bool moved = AdvanceFaders(Now());
    ApplyEngineValues(firstPass);
    if (!firstPass && !(OrslStreamGetState(channel) & kOrslStrStartPending)) break;
    m_passes.fetch_add(1, std::memory_order_release);
    plat::LeaveCriticalSection(&m_lock);
    Sleep(moved);
    plat::EnterCriticalSection(&m_lock);
  }
  plat::LeaveCriticalSection(&m_lock);
}
