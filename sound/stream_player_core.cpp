/*
 * Carries a posted block from the caller's thread to the player thread and turns it into voice and
 * reader commands. PostRequest copies the block into the shared slot and signals; ThreadLoop takes
 * it out, wakes waiting posters, and ProcessRequest works through its bits. After each wake-up
 * StepFades moves the fades to the device time and decides whether the thread polls or sleeps
 * until signalled. The stop, start and pause steps meet in the state bits and the envelope,
 * guarded by the request lock. Start must succeed before blocks are posted, and Shutdown joins the
 * thread before the voice and reader go.
 */
#include "sound/stream_player_core.h"

#include <algorithm>
#include <cmath>

#include "platform/com.h"
#include "platform/thread.h"
#include "platform/time.h"

using plat::CriticalSectionLock;

namespace {

constexpr size_t kPlayerStack = 64 * 1024;
constexpr u32 kFadeWakeMs = 5;
constexpr u32 kVoiceEventsMax = 16;
constexpr f32 kStreamSilent = 0.00001f;
constexpr u32 kFadingBits = kOrslStrFadingIn | kOrslStrStopping | kOrslStrPlayVolumeFading | kOrslStrPitchFading;

void JumpToTarget(SOrslFader* fader) {
  fader->current = fader->to;
  fader->duration = 0.0f;
}

// An envelope waiting for a resume does not count as fading, so a paused stream lets the player
// thread sleep instead of polling.
bool Fading(const SOrslFader& fader) { return fader.duration > 0.0f && !fader.restart; }

// The emitter placed by the device's panner (read under the device lock,
// which comes before the request lock).
OrslEmitter Placed(COrslDeviceCore* device, const OrslEmitter& in) {
  OrslEmitter placed = in;
  OrslPanner panner;
  // Without a panner the emitter goes on just as the caller gave it.
  if (OrslDeviceGetPanner(device, &panner) == kOrslOk) OrslPannerCompute(&placed, &panner);
  return placed;
}

}  // namespace

SOrslFilterParams OrslLowPassFilter(u32 hz) {
  if (hz == 0) return {0, 0.0f, 0.0f, 0.0f};
  // A request for 5 Hz becomes 20 Hz and one for 48000 Hz becomes 20000 Hz; only 0 means off.
  return {1, std::clamp(static_cast<f32>(hz), 20.0f, 20000.0f), 0.7071f, 1.0f};
}

// ---- linear fades ------------------------------------------------------------------------

void SOrslLinearFade::Jump(f32 value) {
  from = to = current = value;
  duration = 0;
  frozen = 1;
}

// A fade begins at the present value, not at the old target, so replacing a running fade makes no
// jump. Asking for the value already reached ends a running fade there.
bool SOrslLinearFade::Set(f32 value, u32 fadeMs, u32 now, bool frozenUntilResume) {
  if (fadeMs == 0 || current == value) {
    Jump(value);
    return false;
  }
  from = current;
  to = value;
  duration = fadeMs;
  start = now;
  frozen = frozenUntilResume ? 1 : 0;
  return true;
}

bool SOrslLinearFade::Step(u32 now) {
  if (!Running()) return false;
  // Unsigned subtraction stays right when the millisecond clock wraps: start 0xFFFFFFF6 and now
  // 0x0000000A give 20 ms.
  const u32 elapsed = now - start;
  const f32 before = current;
  if (duration > elapsed) {
    // From 1.0 to 0.0 over 200 ms, 50 ms in, this gives 0.75.
    current = from + (to - from) * static_cast<f32>(elapsed) / static_cast<f32>(duration);
  } else {
    current = to;
    duration = 0;
  }
  return current != before;
}

void SOrslLinearFade::Freeze(u32 now) {
  if (!Running()) return;
  Step(now);
  // The step may just have finished the fade. Its duration is then 0, and the subtraction below
  // would wrap to a huge remaining time.
  if (duration == 0) return;
  // The rest of the fade keeps its slope: 0 to 1 over 100 ms, frozen after 40 ms, becomes 0.4 to 1
  // over 60 ms.
  duration -= now - start;
  from = current;
  start = now;
  frozen = 1;
}

void SOrslLinearFade::Thaw(u32 now) {
  if (!frozen) return;
  start = now;
  frozen = 0;
}

// ---- life ---------------------------------------------------------------------------------

COrslStrPlayerCore::COrslStrPlayerCore() {
  plat::InitializeCriticalSection(&m_lock);
  plat::InitializeConditionVariable(&m_consumed);
  OrslEmitterInit(&m_emitter);
  m_envelope.timeScaleNumerator = m_envelope.timeScaleDenominator = 1;
  ResetFades();
  // Lives from constructor to destructor, so it outlasts Shutdown. When the count stands at its
  // maximum a further release fails, which loses nothing: the wake-ups already waiting lead to the
  // same look at the voice's status.
  m_voiceEvents = plat::CreateSemaphore(0, kVoiceEventsMax);
}

COrslStrPlayerCore::~COrslStrPlayerCore() {
  // The thread waits on the semaphore, so it has to be joined before the handle is closed.
  Shutdown();
  if (m_voiceEvents) plat::CloseHandle(m_voiceEvents);
  plat::DeleteConditionVariable(&m_consumed);
  plat::DeleteCriticalSection(&m_lock);
}

void COrslStrPlayerCore::ResetFades() {
  for (SOrslLinearFade* f : {&m_volume, &m_pauseGain, &m_playVolume}) f->Jump(1.0f);
  for (SOrslLinearFade& f : m_layers) f.Jump(1.0f);
  m_pitch.Jump(0.0f);
  OrslFaderStart(&m_envelope, 0, 1.0f, 1.0f, eORSL_FADE_LINEAR);
}

i32 COrslStrPlayerCore::Start(COrslDeviceCore* device, const SOrslStreamConfig& config) {
  {
    CriticalSectionLock hold(&m_lock);
    m_device = device;
    m_state = m_posted = 0;
    OrslClearRequest(&m_request);
    ResetFades();
    m_sendLevel = 0.0f;
    m_filters[0] = m_filters[1] = {};
    m_route = config.route;
  }
  m_requestEvent = plat::CreateEvent(false, false);
  // Without both handles no thread is made and the failure path below runs. The thread is created
  // suspended so that its priority is set before it first runs.
  if (m_voiceEvents && m_requestEvent)
    m_thread = plat::CreateThread(kPlayerStack, ThreadEntry, this, plat::CREATE_SUSPENDED, nullptr);
  if (m_thread) {
    plat::SetThreadPriority(m_thread, plat::THREAD_PRIORITY_ABOVE_NORMAL);
    plat::ResumeThread(m_thread);
  }
  if (!m_thread || plat::FAILED(m_holder.SetBuffer(config.buffer, config.bufferSize)) ||
      plat::FAILED(m_voice.Startup(device))) {
    // Shutdown copes with a half-finished start, since it tests the thread and the event before
    // using them.
    Shutdown();
    return kOrslDeviceFailure;
  }
  m_voice.SetCallback(OnVoiceCallback, this);
  return kOrslOk;
}

void COrslStrPlayerCore::Shutdown() {
  if (m_thread) {
    {
      CriticalSectionLock hold(&m_lock);
      // The quit bit is added to whatever block still waits instead of replacing it, so the thread
      // can still find and release the file of a start it will not carry out.
      m_request.bits |= kOrslReqQuit;
    }
    plat::SetEvent(m_requestEvent);
    // The lock is already free here. Waiting with it held would deadlock, because the thread needs
    // it to read the quit bit.
    plat::WaitForSingleObject(m_thread, plat::INFINITE);
    plat::CloseHandle(m_thread);
    m_thread = nullptr;
  }
  m_voice.Shutdown();
  m_holder.Close();
  if (m_requestEvent) plat::CloseHandle(m_requestEvent);
  m_requestEvent = nullptr;
  CriticalSectionLock hold(&m_lock);
  m_state = m_posted = 0;
}

// ---- callers ----------------------------------------------------------------------------------

bool COrslStrPlayerCore::WaitConsumed() {
  // The deadline is fixed once, so early wake-ups, or another poster filling the block first, do
  // not lengthen the total wait.
  const u64 deadline = plat::GetTickCount64() + m_postWaitMs;
  while (m_request.bits != 0) {
    const u64 now = plat::GetTickCount64();
    if (now >= deadline) return false;
    plat::SleepConditionVariableCS(&m_consumed, &m_lock, static_cast<u32>(deadline - now));
  }
  return true;
}

// On 1 nothing of the player has changed and the block was not taken, so the file reference in it
// still belongs to the caller.
u32 COrslStrPlayerCore::PostRequest(const SOrslStrRequest& request, const OrslEmitter* emitter, bool wait) {
  if (request.bits == 0) return 0;
  const OrslEmitter placed = emitter ? Placed(m_device, *emitter) : OrslEmitter{};
  CriticalSectionLock hold(&m_lock);
  if (m_request.bits != 0 && (!wait || !WaitConsumed())) return 1;
  m_state &= ~kOrslStrFailed;
  // From here GetState reports a started stream, although the thread has not yet acted. A caller
  // polling right after a play does not mistake it for one that has ended.
  if (request.bits & kOrslReqStart) m_posted = kOrslStrStartPending;
  // Each accepted block sets the mode anew: one posted without an emitter switches 3-D mode off,
  // even if it only changes a volume.
  m_3d = emitter != nullptr;
  if (emitter) m_emitter = placed;
  m_request = request;
  // The pointer leads to the caller's memory, which may be gone by the time the thread reads the
  // block.
  m_request.play.layers = nullptr;
  ++m_blocksPosted;
  plat::SetEvent(m_requestEvent);
  return 0;
}

u32 COrslStrPlayerCore::IsRequestPending(bool wait) {
  CriticalSectionLock hold(&m_lock);
  if (m_request.bits == 0) return 0;
  if (!wait) return 1;
  return WaitConsumed() ? 0 : 1;
}

void COrslStrPlayerCore::Update3D(const OrslEmitter& emitter) {
  const OrslEmitter placed = Placed(m_device, emitter);
  CriticalSectionLock hold(&m_lock);
  // Waiting first keeps this emitter from overtaking a posted block; if the block is not taken in
  // time, the update is dropped.
  if (!m_3d || !WaitConsumed()) return;
  m_emitter = placed;
  ApplyVolume();
  ApplyPitch();
  Apply3DPan();
}

i32 COrslStrPlayerCore::GetStatus(SOrslStrStatus* status, f32* level) {
  if (!status) return kOrslBadArgument;
  CriticalSectionLock hold(&m_lock);
  u32 loops = 0;
  f32 progress = 0.0f, measured = 0.0f;
  u64 played = 0;
  m_voice.GetStatus(&loops, &progress, &played, &measured);
  status->state = m_posted | m_state;
  status->volume = m_volume.current;
  status->playVolume = m_playVolume.current;
  status->pitch = m_pitch.current;
  status->loopsLeft = loops;
  status->bufferFill = m_holder.GetBufferFill();
  status->progress = progress;
  m_holder.GetStreamInfo(&status->info);
  status->samplesPlayed = played;
  status->startSample = static_cast<i32>(m_holder.GetStartSample());
  if (level) *level = measured;
  return kOrslOk;
}

u32 COrslStrPlayerCore::GetState() {
  CriticalSectionLock hold(&m_lock);
  return m_posted | m_state;
}

// ---- the player thread ----------------------------------------------------------------------

void COrslStrPlayerCore::OnVoiceCallback(u32, u32, void* self) {
  // The event only wakes the player: it acts on the voice's present status.
  plat::ReleaseSemaphore(static_cast<COrslStrPlayerCore*>(self)->m_voiceEvents, 1, nullptr);
}

plat::DWORD COrslStrPlayerCore::ThreadEntry(void* self) {
  // Each successful initialisation needs its own uninitialise, and a failed one must have none,
  // hence the remembered result.
  const bool com = plat::SUCCEEDED(plat::CoInitializeEx(nullptr, plat::COINIT_MULTITHREADED));
  static_cast<COrslStrPlayerCore*>(self)->ThreadLoop();
  if (com) plat::CoUninitialize();
  return 0;
}

void COrslStrPlayerCore::ThreadLoop() {
  bool fading = false;
  for (bool quit = false; !quit;) {
    const plat::HANDLE handles[2] = {m_requestEvent, m_voiceEvents};
    // With both handles signalled the wait answers the lower index, so requests go before voice
    // events. While a fade runs the wait times out every 5 ms just to step it; otherwise the
    // thread sleeps until signalled.
    const plat::DWORD wait = plat::WaitForMultipleObjects(2, handles, false, fading ? kFadeWakeMs : plat::INFINITE);
    CriticalSectionLock hold(&m_lock);
    m_working = true;
    if (wait == plat::WAIT_OBJECT_0) {
      // Starting and stopping leave the lock, so a new block can arrive while one is carried out.
      // The loop takes it at once, and a later wake-up from its event finds the slot empty and
      // does no harm.
      while (m_request.bits != 0 && !quit) {
        // Work goes on from a private copy, so the shared slot is free for the next poster before
        // the slow part begins.
        SOrslStrRequest request = m_request;
        OrslClearRequest(&m_request);
        plat::WakeAllConditionVariable(&m_consumed);
        if (request.bits & kOrslReqQuit) {
          StopStream(0, 0, 0);
          m_state = m_posted = 0;
          // The start is dropped, but the reference that came with it must still be given back.
          if ((request.bits & kOrslReqStart) && request.file) request.file->Release();
          quit = true;
        } else {
          ProcessRequest(request);
        }
        ++m_blocksDone;
      }
    } else if (wait == plat::WAIT_OBJECT_0 + 1) {
      OnVoiceEvent();
    }
    fading = StepFades();
    m_working = false;
  }
}

void COrslStrPlayerCore::ProcessRequest(SOrslStrRequest& request) {
  // This copy keeps the bits as posted. StartStream clears pan, filters and matrix in the block
  // itself once it has dealt with them, so those three are tested on request.bits below and are
  // not applied twice.
  const u32 bits = request.bits;
  if (bits & kOrslReqStart) StartStream(request);
  if (bits & kOrslReqPause) PauseStream(request.pauseFadeMs);
  if (bits & kOrslReqResume) ResumeStream(request.resumeFadeMs);
  if (bits & kOrslReqVolume) SetVolume(request.volume, request.volumeFadeMs);
  if (bits & kOrslReqPlayVolume)
    SetFaded(&m_playVolume, request.playVolume, request.playVolumeFadeMs, kOrslStrPlayVolumeFading,
             &COrslStrPlayerCore::ApplyVolume);
  if (bits & kOrslReqPitch)
    SetFaded(&m_pitch, request.pitch, request.pitchFadeMs, kOrslStrPitchFading, &COrslStrPlayerCore::ApplyPitch);
  if (m_3d) {
    // The emitter may have changed with this block even if it asks for no volume or pitch, so its
    // attenuation and Doppler are sent anyway.
    if (!(bits & kOrslReqPlayVolume)) ApplyVolume();
    if (!(bits & kOrslReqPitch)) ApplyPitch();
    Apply3DPan();
  } else if (request.bits & kOrslReqPan) {
    m_voice.SetPan(request.pan);
  }
  if (bits & kOrslReqLoopCount) m_voice.SetLoopCount(request.loopCount);
  if (bits & kOrslReqLayers) SetLayerLevels(request);
  if (bits & kOrslReqSendLevel) {
    m_sendLevel = request.sendLevel;
    m_voice.SetSendLevel(m_sendLevel);
  }
  if (request.bits & kOrslReqFilters) SetFilters(request.filterMask, request.filters);
  if (request.bits & kOrslReqMatrix) m_voice.SetMatrix(request.matrix);
  if (bits & kOrslReqStop) StopStream(request.stop.mode, request.stop.fadeMs, request.stop.fadeOutCurve);
}

void COrslStrPlayerCore::StartStream(SOrslStrRequest& request) {
  // The reader and the voice are shared by successive plays, so the old stream must be fully down
  // before the file is opened.
  StopStream(0, 0, 0);
  // The new play starts clean: nothing of the old one (a pause fade on its
  // way, say) carries over.
  m_state &= kOrslStrFailed;
  f32 pan = 0.0f;
  if (request.bits & kOrslReqPan) {
    pan = request.pan;
    request.bits &= ~kOrslReqPan;
  }
  const SOrslStreamPlayBlock& play = request.play;
  // Play volume and pitch carry over between plays at their targets: after a fade from 1.0 towards
  // 0.5, a play that names no volume starts at 0.5.
  m_playVolume.Jump(m_playVolume.to);
  m_pitch.Jump(m_pitch.to);
  if (play.flags & kOrslPlayVolume) m_playVolume.Jump(play.volume);
  if (play.flags & kOrslPlayPitch) m_pitch.Jump(play.pitch);
  if (play.flags & kOrslPlaySendLevel) m_sendLevel = play.sendLevel;
  if (request.bits & kOrslReqFilters) {
    for (u32 i = 0; i < 2; ++i)
      if (request.filterMask & (1u << i)) m_filters[i] = request.filters[i];
    request.bits &= ~kOrslReqFilters;
  }
  // The count is held to the array size and pairs naming a layer out of range are skipped. If a
  // layer comes twice the later pair wins, and layers not named keep their level.
  for (u32 i = 0; i < std::min(play.layerCount, kOrslLayerCount); ++i)
    if (request.playLayers[i].layer < kOrslLayerCount) m_layers[request.playLayers[i].layer].Jump(request.playLayers[i].level);

  // Flags of 0x4000 give unit 1, a position in milliseconds. Flags of 0xC000 give unit 3, which is
  // turned into sample 0 so that Seek gets only the first three units.
  u32 unit = (play.flags >> kOrslPlayPositionShift) & 3;
  u32 position = play.startPosition;
  if (unit == eORSL_START_BEGIN) {
    unit = eORSL_SEEK_SAMPLES;
    position = 0;
  }
  COrslStrFile* file = request.file;
  request.file = nullptr;
  // Opening and seeking can take long, and callers must be able to poll and post meanwhile. Shared
  // fields may therefore change across this gap, and the lock must be held exactly once on entry.
  plat::LeaveCriticalSection(&m_lock);
  plat::HRESULT hr = m_holder.Open(file, request.offset);
  // Given back whether or not the open succeeded, so no later failure path has to think of it.
  if (file) file->Release();
  if (plat::SUCCEEDED(hr)) hr = m_holder.Seek(unit, position);
  plat::EnterCriticalSection(&m_lock);

  const bool paused = (play.flags & kOrslPlayPaused) != 0;
  if (plat::SUCCEEDED(hr)) {
    if (play.fadeInMs != 0) m_state |= kOrslStrFadingIn;
    OrslFaderStart(&m_envelope, play.fadeInMs, 0.0f, 1.0f, play.fadeInCurve);  // runs once resumed
    if (play.loopCount != 0) m_state |= kOrslStrLoopsLeft;
    if (paused) m_state |= kOrslStrPaused;
    // A paused start has gain 0, so a later resume with a fade rises from silence; an immediate
    // resume jumps the gain to 1.
    m_pauseGain.Jump(paused ? 0.0f : 1.0f);
    // The voice is started paused in either case, so that send level, filters, matrix and layer
    // levels are in place before the first sound. ResumeNow then lets it run unless the play asked
    // to stay paused.
    u32 startFlags = kOrslVoiceStartPaused;
    if (play.flags & kOrslPlayCentre) startFlags |= kOrslVoiceCentre;
    if (play.flags & kOrslPlayMeter) startFlags |= kOrslVoiceMeter;
    if (m_3d) startFlags |= kOrslVoice3D;
    const u8 route = play.route ? play.route : m_route;
    const f32 volume = m_playVolume.current * m_volume.current * m_envelope.current * m_pauseGain.current *
                       (m_3d ? m_emitter.attenuatedVolume : 1.0f);
    plat::LeaveCriticalSection(&m_lock);
    hr = m_voice.Play(&m_holder, plat::AUDIO_VOICE_USEFILTER, volume, 1.0f, static_cast<u32>(play.loopCount),
                      startFlags, route);
    plat::EnterCriticalSection(&m_lock);
  }
  // A start posted meanwhile stays announced.
  if (!(m_request.bits & kOrslReqStart)) m_posted = 0;
  if (plat::FAILED(hr)) {
    m_holder.StopFill();
    m_holder.Close();
    // Assigned, not added: this drops the fade-in, loop and pause bits set above. With the started
    // bit clear, a pause, resume or fading stop in the same block does nothing.
    m_state = kOrslStrFailed;
    return;
  }
  m_state |= kOrslStrStarted;
  m_voice.SetSendLevel(m_sendLevel);
  m_voice.SetFilter(0, m_filters[0]);
  m_voice.SetFilter(1, m_filters[1]);
  // A null matrix replaces that of the previous play, whereas the filters in m_filters stay in
  // force until changed.
  m_voice.SetMatrix((request.bits & kOrslReqMatrix) ? request.matrix : nullptr);
  request.bits &= ~kOrslReqMatrix;
  if (!paused) ResumeNow();
  if (m_3d)
    Apply3DPan();
  else
    m_voice.SetPan(pan);
}

void COrslStrPlayerCore::StopStream(u32 mode, u32 fadeMs, u32 curve) {
  if (fadeMs == 0) {
    plat::LeaveCriticalSection(&m_lock);
    // The voice plays out of the reader, so it is stopped first, then the filling, and only then
    // is the reader closed.
    m_voice.StopVoice();
    m_holder.StopFill();
    plat::EnterCriticalSection(&m_lock);
    m_holder.Close();
    JumpToTarget(&m_envelope);
    m_playVolume.Jump(m_playVolume.to);
    m_pitch.Jump(m_pitch.to);
    for (SOrslLinearFade& f : m_layers) f.Jump(f.to);
    // The started bit stays set. StartStream, StepFades and OnVoiceEvent cut the state down after
    // calling this; after an immediate stop request OnVoiceEvent does so when it finds the voice
    // stopped.
    m_state &= ~kFadingBits;
    return;
  }
  if (!(m_state & kOrslStrStarted)) return;
  fadeMs = std::min(fadeMs, kOrslMaxFadeMs);
  const u32 now = Now();
  if (m_state & kOrslStrStopping) {
    // While the envelope waits for a resume its progress is the saved elapsed time; the clock
    // would count the pause as well.
    const u32 elapsed = m_envelope.restart ? m_envelope.elapsed : now - m_envelope.startTime;
    const f32 remaining = std::max(0.0f, m_envelope.duration - static_cast<f32>(elapsed));
    const f32 fade = static_cast<f32>(fadeMs);
    // The mode settles which of two stop fades wins. With 600 ms left and a new fade of 500 ms,
    // mode 1 keeps the old one (the longer wins), mode 2 takes the new one (the shorter wins),
    // mode 3 keeps the old one in any case and mode 0 replaces it.
    switch (mode & 3) {
      case 1:
        if (remaining > fade) return;
        break;
      case 2:
        if (remaining < fade) return;
        break;
      case 3:
        return;
      default:
        break;
    }
  }
  // Fading from the present level avoids a jump when the stop cuts into a fade-in or an earlier
  // stop.
  OrslFaderStart(&m_envelope, fadeMs, m_envelope.current, 0.0f, curve);
  // On a paused stream the new envelope is left waiting, so the stop completes only after a resume
  // has set it going.
  if (!Paused()) {
    m_envelope.startTime = now;
    m_envelope.restart = 0;
    ApplyVolume();
  }
  m_state = (m_state | kOrslStrStopping) & ~kOrslStrFadingIn;
}

void COrslStrPlayerCore::PauseStream(u32 fadeMs) {
  if (!(m_state & kOrslStrStarted) || Paused()) return;
  if (fadeMs != 0) {
    // Only the gain is set moving here; StepFades pauses the voice once it has arrived.
    m_pauseGain.Set(0.0f, fadeMs, Now(), false);
    m_state = (m_state | kOrslStrPauseFading) & ~kOrslStrResumeFading;
    return;
  }
  m_pauseGain.Jump(0.0f);
  PauseNow();
  m_state &= ~(kOrslStrPauseFading | kOrslStrResumeFading);
}

void COrslStrPlayerCore::ResumeStream(u32 fadeMs) {
  if (!(m_state & kOrslStrStarted)) return;
  if (fadeMs != 0) {
    // If a pause fade is still under way the gain turns back from where it is, for example from
    // 0.4 up to 1, and the voice never stops.
    m_pauseGain.Set(1.0f, fadeMs, Now(), false);
    m_state |= kOrslStrResumeFading;
  } else {
    // At once: also the gain a pause fade had reached goes back to full.
    m_pauseGain.Jump(1.0f);
    m_state &= ~kOrslStrResumeFading;
    if (!Paused()) ApplyVolume();
  }
  m_state &= ~kOrslStrPauseFading;
  if (Paused()) ResumeNow();
}

void COrslStrPlayerCore::SetVolume(f32 level, u32 fadeMs) {
  // This volume belongs to the player, not to the play: its fade runs on through pauses and while
  // no stream plays.
  m_volume.Set(level, fadeMs, Now(), false);
  ApplyVolume();
}

void COrslStrPlayerCore::SetFaded(SOrslLinearFade* fade, f32 value, u32 fadeMs, u32 fadingBit,
                                   void (COrslStrPlayerCore::*apply)()) {
  // While paused, a new fade is held frozen and not sent to the voice; ResumeNow thaws and applies
  // it. A jump is applied even then.
  if (fade->Set(value, fadeMs, Now(), Paused())) {
    if (!Paused()) (this->*apply)();
    m_state |= fadingBit;
  } else {
    (this->*apply)();
    m_state &= ~fadingBit;
  }
}

void COrslStrPlayerCore::SetLayerLevels(const SOrslStrRequest& request) {
  const u32 now = Now();
  for (u32 i = 0; i < kOrslLayerCount; ++i) {
    if (!(request.layerMask & (1u << i))) continue;
    const bool fading = m_layers[i].Set(request.layerLevels[i], request.layerFadeMs[i], now, Paused());
    if (!fading || !Paused()) m_voice.SetLayerLevel(i, m_layers[i].current);
  }
}

void COrslStrPlayerCore::SetFilters(u32 mask, const SOrslFilterParams* filters) {
  for (u32 i = 0; i < 2; ++i) {
    if (!(mask & (1u << i))) continue;
    // Stored before it is sent, because StartStream gives the stored filters to the voice of the
    // next play.
    m_filters[i] = filters[i];
    if (plat::FAILED(m_voice.SetFilter(i, m_filters[i]))) break;
  }
}

void COrslStrPlayerCore::PauseNow() {
  const u32 now = Now();
  // An envelope already waiting keeps its saved elapsed time; taking it again from the clock would
  // count time spent paused.
  if (!m_envelope.restart) {
    m_envelope.elapsed = now - m_envelope.startTime;
    m_envelope.restart = 1;
  }
  m_playVolume.Freeze(now);
  m_pitch.Freeze(now);
  for (SOrslLinearFade& f : m_layers) f.Freeze(now);
  if (plat::SUCCEEDED(m_voice.SetPaused(true))) m_state |= kOrslStrPaused;
}

void COrslStrPlayerCore::ResumeNow() {
  const u32 now = Now();
  if (m_envelope.restart) {
    // Moves the start back by the time already run: a fade-in begun at 1000 and paused at 1300 has
    // 300 ms behind it, so a resume at 5000 sets the start to 4700.
    m_envelope.startTime = now - m_envelope.elapsed;
    m_envelope.restart = 0;
  }
  for (SOrslLinearFade* f : {&m_pauseGain, &m_playVolume, &m_pitch}) f->Thaw(now);
  for (u32 i = 0; i < kOrslLayerCount; ++i) {
    m_layers[i].Thaw(now);
    // Sent even if unchanged, since a fade set during the pause, or the pairs of a new play, have
    // not reached the voice yet.
    m_voice.SetLayerLevel(i, m_layers[i].current);
  }
  ApplyVolume();
  ApplyPitch();
  if (plat::SUCCEEDED(m_voice.SetPaused(false))) m_state &= ~kOrslStrPaused;
}

void COrslStrPlayerCore::ApplyVolume() {
  f32 volume = m_playVolume.current * m_volume.current * m_envelope.current * m_pauseGain.current;
  if (m_3d) volume *= m_emitter.attenuatedVolume;
  m_voice.SetVolume(volume);
}

void COrslStrPlayerCore::ApplyPitch() {
  // Octaves become a frequency ratio, so that Doppler can be multiplied in: 1 gives 2.0 and -1
  // gives 0.5.
  if (m_3d)
    m_voice.SetFrequencyRatio(std::exp2(m_pitch.current) * m_emitter.dopplerRatio);
  else
    m_voice.SetPitch(m_pitch.current);
}

void COrslStrPlayerCore::Apply3DPan() { m_voice.SetPan3D(m_emitter.panX, m_emitter.panY); }

bool COrslStrPlayerCore::StepFades() {
  const u32 now = Now();
  m_stepTime = now;
  bool volumeChanged = m_volume.Step(now);
  if ((m_state & kOrslStrStarted) && !Paused()) {
    if (OrslFaderStep(&m_envelope, now)) volumeChanged = true;
    if ((m_state & (kOrslStrFadingIn | kOrslStrStopping)) && !(m_envelope.duration > 0.0f)) {
      // The end level tells which fade has finished. A stop ends at 0 and takes the stream down; a
      // fade-in ends at 1 and only loses its bit.
      if (m_envelope.current < kStreamSilent) {
        StopStream(0, 0, 0);
        m_state &= kOrslStrFailed;
      } else {
        m_state &= ~(kOrslStrFadingIn | kOrslStrStopping);
      }
    }
  }
  // Tested again, because the finished stop above may just have cleared the started bit.
  if ((m_state & kOrslStrStarted) && !Paused()) {
    // The pause gain is part of the volume: its fade is heard as it runs.
    if (m_pauseGain.Step(now)) volumeChanged = true;
    if (m_pauseGain.duration == 0) {
      if (m_state & kOrslStrPauseFading) {
        m_state &= ~kOrslStrPauseFading;
        // Pausing here freezes play volume, pitch and layers before they are stepped, so the steps
        // below leave them alone.
        PauseNow();
      }
      m_state &= ~kOrslStrResumeFading;
    }
    if (m_playVolume.Step(now)) volumeChanged = true;
    if (m_pitch.Step(now)) ApplyPitch();
    for (u32 i = 0; i < kOrslLayerCount; ++i)
      if (m_layers[i].Step(now)) m_voice.SetLayerLevel(i, m_layers[i].current);
  }
  // With no stream nothing would step these fades, and one left running would keep the thread
  // polling, so they go straight to their targets.
  if (!(m_state & kOrslStrStarted)) {
    JumpToTarget(&m_envelope);
    for (SOrslLinearFade* f : {&m_pauseGain, &m_playVolume, &m_pitch}) f->Jump(f->to);
    for (SOrslLinearFade& f : m_layers) f.Jump(f.to);
  }
  if (volumeChanged) ApplyVolume();
  // The duration is tested, not Running(), so a fade frozen by a pause keeps its bit.
  if (m_playVolume.duration == 0) m_state &= ~kOrslStrPlayVolumeFading;
  if (m_pitch.duration == 0) m_state &= ~kOrslStrPitchFading;
  return FadesRunning();
}

bool COrslStrPlayerCore::FadesRunning() const {
  bool running = m_volume.Running() || Fading(m_envelope) || m_pauseGain.Running() || m_playVolume.Running() ||
                 m_pitch.Running();
  for (const SOrslLinearFade& f : m_layers) running = running || f.Running();
  return running;
}

void COrslStrPlayerCore::OnVoiceEvent() {
  u32 loops = 0;
  // Several events may have merged or come late, so the voice is asked for its present state.
  const u32 voiceState = m_voice.GetStatus(&loops, nullptr, nullptr, nullptr);
  if (loops != 0 && (m_state & kOrslStrStarted))
    m_state |= kOrslStrLoopsLeft;
  else
    m_state &= ~kOrslStrLoopsLeft;
  // Set before the state is cut down below, so that the mask keeps it and callers can tell an
  // error from a normal end.
  if (voiceState == eORSL_VOICE_FAILED) m_state |= kOrslStrFailed;
  if ((voiceState == eORSL_VOICE_STOPPED || voiceState == eORSL_VOICE_FAILED) && (m_state & kOrslStrStarted)) {
    StopStream(0, 0, 0);
    m_state &= kOrslStrFailed;
  }
}
