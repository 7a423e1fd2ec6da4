/*
 * Turns the tracks of a sound into engine source voices and carries them through delay, fades,
 * pauses and end on the device clock. CSeInstance::Start fills the chained voices from the bank
 * without touching the engine; the Update that finds the start flag makes the source voices, sets
 * their parameters and submits the buffers. Later Updates apply what is flagged in `changes` and
 * step delays and fades. A voice's state tells how far it has come, while the atomic playing word,
 * which the engine clears at the end of the stream, tells whether it still sounds.
 */
#include "sound/se_voice.h"

#include <algorithm>
#include <cmath>

#include "platform/saturate.h"
#include "sound/device.h"

using plat::HRESULT;

namespace {

constexpr f32 kSilent = 0.00001f;  // a fade ending below this ends its voice
// In octaves: exp2 turns the limits -2 and 2 into ratios 0.25 and 4, the upper one equal to
// kMaxFrequencyRatio.
constexpr f32 kMaxVoicePitch = 2.0f;
constexpr f32 kMaxFrequencyRatio = 4.0f;

u32 Draw(u32* state) {
  *state = *state * 214013u + 2531011u;
  return (*state >> 16) & 0x7FFFu;
}

// The lowest cut-off that is not 0 (0: none).
u32 LowestCutOff(u32 a, u32 b, u32 c) {
  // 0 means no filter, so a plain minimum would be wrong: 0, 6000 and 5000 must give 5000.
  u32 lowest = 0;
  for (u32 v : {a, b, c})
    if (v != 0 && (lowest == 0 || v < lowest)) lowest = v;
  return lowest;
}

f32 ClampUnit(f32 v, f32 lo) { return std::clamp(v, lo, 1.0f); }

// The fade's value at `now` and whether it has run its course.
f32 FadeValue(const orsl::impl::se::SSeFade& f, u32 now, bool* ended) {
  // Unsigned subtraction stays right when the millisecond clock wraps between start and now.
  const u32 elapsed = now - f.start;
  *ended = elapsed >= f.duration;
  // A duration of 0 counts as ended, which keeps the division below from dividing by zero.
  if (*ended) return f.to;
  return f.from + (f.to - f.from) * static_cast<f32>(elapsed) / static_cast<f32>(f.duration);
}

}  // namespace

u32 OrslRandInt(u32* state, u32 lo, u32 hi) {
  // Worked in f64 because the full u32 range has a span of 2^32, one more than a u32 holds.
  const f64 span = static_cast<f64>(hi) - lo + 1.0;
  // Dividing by 32768, one more than the largest draw, keeps the product below the span: for 0 to
  // 3 the largest draw gives 3.9999, never 4.
  return lo + SaturateToInt<u32>(Draw(state) * (1.0 / 32768.0) * span);
}

f32 OrslRandRange(u32* state, f32 lo, f32 hi) {
  // Here the divisor is the largest draw itself, so that hi can be reached.
  return lo + static_cast<f32>(Draw(state)) * (1.0f / 32767.0f) * (hi - lo);
}

f32 OrslRand01(u32* state) { return static_cast<f32>(Draw(state)) * (1.0f / 32767.0f); }

u32 OrslRandAdd(u32* state, u32 base, u32 range) {
  // Returning before the draw leaves the random sequence untouched for tracks without a range.
  if (range == 0) return base;
  const u64 sum = static_cast<u64>(base) + OrslRandInt(state, 0, range);
  return sum > 0xFFFFFFFFu ? 0xFFFFFFFFu : static_cast<u32>(sum);
}

namespace orsl::impl::se {

// ---- track voice ------------------------------------------------------------------------

u32 CSeVoice::Setup(u32* random, bool positioned, f32 bankVolume, f32 pitchOffset, const SOrslSoundEntry& entry,
                    const SOrslTrack& t, const u8* data, u32 startOffsetMs, u32 playLimitMs) {
  context.playing.store(0, std::memory_order_relaxed);
  paused = false;
  ignorePan = !positioned && (t.flags & kOrslTrackIgnorePan);
  fade = SSeFade{};
  // The draws run in a fixed order: delay, volume, pitch, low-pass. Reordering them changes what a
  // given random state produces.
  delayMs = OrslRandAdd(random, t.delayMs, t.delayRangeMs);

  f32 baseVolume = t.volume, basePitch = t.pitch;
  if (t.flags & kOrslTrackOneDraw) {
    if (t.volumeRange > 0.0f || t.pitchRange > 0.0f) {
      // One number serves both ranges, so a louder variation is also a higher one. With both
      // ranges 0 nothing is drawn.
      const f32 r = OrslRand01(random);
      if (t.volumeRange > 0.0f) baseVolume += r * t.volumeRange;
      if (t.pitchRange > 0.0f) basePitch += r * t.pitchRange;
    }
  } else {
    if (t.volumeRange > 0.0f) baseVolume += OrslRandRange(random, 0.0f, t.volumeRange);
    if (t.pitchRange > 0.0f) basePitch += OrslRandRange(random, 0.0f, t.pitchRange);
  }
  volume = baseVolume * bankVolume;
  // The note's offset is added before the clamp, so track pitch, variation and note together stay
  // within two octaves either way.
  pitchRatio = std::exp2(std::clamp(basePitch + pitchOffset, -kMaxVoicePitch, kMaxVoicePitch));
  pan = t.pan;
  panFrontBack = t.panFrontBack;
  sendLevel = static_cast<f32>(t.sendLevel) / 100.0f;
  lowPassHz = OrslRandAdd(random, t.lowPassHz, t.lowPassRangeHz);
  const bool centred = positioned ? (entry.flags & kOrslSoundCentre) != 0 : (t.flags & kOrslTrackCentre) != 0;
  centre = centred ? 1.0f : 0.0f;

  // The start offset first uses up the delay; what is left starts the
  // samples later and shortens the play-length limit.
  u32 lateMs = 0;
  // Delay 200 and offset 500 leave the voice 300 ms late with no delay; delay 800 and offset 500
  // leave 300 ms of delay and start at the first sample.
  if (delayMs == 0 || delayMs < startOffsetMs) {
    lateMs = startOffsetMs - delayMs;
    delayMs = 0;
    if (playLimitMs != 0) {
      // The equal case must end here too: a remainder of 0 would be stored as a play length of 0,
      // which means no limit.
      if (playLimitMs <= lateMs) {
        state = ESeVoiceState::Idle;
        return 1;
      }
      playLimitMs -= lateMs;
    }
  } else {
    delayMs -= startOffsetMs;
  }
  playLengthMs = playLimitMs;
  // The product is taken in 64 bits, since at 48000 Hz a u32 would overflow after about 89
  // seconds. The position is at unit pitch; StartBuffer scales it.
  startPosition = static_cast<f32>(static_cast<u64>(OrslTrackRate(t)) * lateMs / 1000);
  track = t;
  samples = data;
  state = ESeVoiceState::SetUp;
  return 0;
}

// Makes the source voice for a voice that Setup has filled. On failure the state stays SetUp,
// which still counts as sounding, so Update stops the voice or its instance would stay live.
HRESULT CSeVoice::Prepare(COrslDeviceCore* device, bool pannedMono, f32 instanceSendLevel, u8 route, u32 operationSet) {
  // A mono track of a sound panned by position is panned too, unless it feeds the LFE.
  u32 layout = track.layout;
  if (pannedMono && OrslTrackChannels(track) == 1 && layout != plat::SPEAKER_LOW_FREQUENCY) layout = 0;
  UOrslTrackFormat format;
  if (!OrslMakeTrackFormat(track, layout, &format)) return plat::E_FAIL;
  const HRESULT hr =
      source.Prepare(device, &format.plain, OrslTrackSpeakerMask(layout), static_cast<f32>(track.lfeLevel) / 100.0f,
                     route, plat::AUDIO_VOICE_USEFILTER, kMaxFrequencyRatio, &context, operationSet);
  if (plat::FAILED(hr)) return hr;
  source.SetSendLevel(ClampUnit(instanceSendLevel * sendLevel, 0.0f), operationSet);
  source.SetLowPass(lowPassHz, operationSet);
  state = ESeVoiceState::Made;
  return plat::S_OK;
}

void CSeVoice::StartBuffer(u32 now, u32 fadeInMs, f32 instancePitchRatio, u32 operationSet) {
  plat::IAudioSourceVoice* voice = source.Voice();
  const bool loops = OrslTrackLoops(track);
  // The offset is in playing time, and a raised pitch uses up samples faster: 4800 samples of
  // offset an octave up begin at 9600.
  u32 start = SaturateToInt<u32>(static_cast<f64>(pitchRatio) * startPosition * instancePitchRatio);
  if (start >= track.length) {
    if (!loops) {
      Stop(operationSet);
      return;
    }
    // Wraps the way the loop would have: start 1500 in a track of 1000 samples looping from 200
    // gives 200 + 1300 % 800 = 700.
    start = track.loopStart + (start - track.loopStart) % (track.length - track.loopStart);
  }
  plat::AudioBuffer buffer{};
  // This flag makes the engine report the end of the stream, which clears the playing word. An
  // infinite loop never gets there, so a looping voice has to be stopped.
  buffer.Flags = plat::AUDIO_END_OF_STREAM;
  buffer.AudioBytes = track.dataBytes;
  buffer.pAudioData = samples;
  buffer.PlayBegin = start;
  if (loops) {
    buffer.LoopBegin = track.loopStart;
    buffer.LoopLength = track.length - track.loopStart;
    buffer.LoopCount = plat::AUDIO_LOOP_INFINITE;
  }
  // A buffer the engine refuses would never report its end: the voice ends now.
  if (!voice || plat::FAILED(voice->SubmitSourceBuffer(&buffer))) {
    Stop(operationSet);
    return;
  }
  // Set before the voice is started, so the mixer thread's clear at the end of the stream cannot
  // come first and be overwritten.
  context.playing.store(1, std::memory_order_release);
  startTime = now;
  // The default fade has no duration, sits at full level and is frozen. A delayed voice keeps it
  // frozen until Step ends the delay, so the delay does not eat into the fade-in.
  fade = SSeFade{};
  if (fadeInMs > 0) {
    fade.duration = fadeInMs;
    fade.from = fade.current = 0.0f;
    // Update has just set the volume with the fade still at 1; without this the first pass would
    // sound at full level.
    source.SetVolume(0.0f, operationSet);
  }
  if (delayMs > 0) {
    state = ESeVoiceState::Delayed;
  } else {
    fade.start = now;
    fade.frozen = false;
    state = ESeVoiceState::Playing;
    voice->Start(0, operationSet);
  }
}

bool CSeVoice::Step(u32 now, u32 operationSet) {
  if (paused) return false;
  if (state == ESeVoiceState::Delayed && now - startTime >= delayMs) {
    // From here startTime marks the start of playing instead of the delay, so the play-length
    // limit does not count the delay.
    startTime = now;
    fade.start = now;
    fade.frozen = false;
    state = ESeVoiceState::Playing;
    if (source.Voice()) source.Voice()->Start(0, operationSet);
  }
  if (fade.duration == 0) {
    // Reached when a stop fade had already run out at the moment of a pause: Pause left the
    // duration at 0, and the voice ends on the first step after the resume.
    if (state == ESeVoiceState::FadingOut) Stop(operationSet);
    return false;
  }
  if (fade.frozen) return false;
  bool ended = false;
  const f32 value = FadeValue(fade, now, &ended);
  const bool changed = value != fade.current;
  fade.current = value;
  if (ended) {
    fade.duration = 0;
    // A finished fade-in ends at 1 and plays on; a finished stop fade ends at 0 and stops the
    // voice.
    if (value < kSilent) Stop(operationSet);
  }
  return changed;
}

void CSeVoice::Pause(u32 now, u32 operationSet) {
  if (paused) return;
  paused = true;
  if (fade.duration > 0 && !fade.frozen) {
    bool ended = false;
    const u32 elapsed = now - fade.start;
    // The rest of the fade becomes a new one from the value reached: a 1000 ms fade-in paused
    // after 300 ms continues from 0.3 over 700 ms.
    fade.from = fade.current = FadeValue(fade, now, &ended);
    fade.duration = ended ? 0 : fade.duration - elapsed;
    fade.frozen = true;
  }
  // Turns the start time into the time elapsed, and Resume turns it back. Started at 1000, paused
  // at 1300 and resumed at 5000, the voice counts from 4700, so delay and play length leave out
  // the pause.
  startTime = now - startTime;
  if ((state == ESeVoiceState::Playing || state == ESeVoiceState::FadingOut) && source.Voice())
    source.Voice()->Stop(0, operationSet);
}

void CSeVoice::Resume(u32 now, u32 operationSet) {
  if (!paused) return;
  // A delayed voice's fade waits for the end of the delay.
  if (fade.frozen && state != ESeVoiceState::Delayed) {
    fade.start = now;
    fade.frozen = false;
  }
  startTime = now - startTime;
  if ((state == ESeVoiceState::Playing || state == ESeVoiceState::FadingOut) && source.Voice())
    source.Voice()->Start(0, operationSet);
  paused = false;
}

void CSeVoice::Stop(u32 operationSet) {
  if (plat::IAudioSourceVoice* voice = source.Voice()) {
    voice->Stop(0, operationSet);
    voice->FlushSourceBuffers();
  }
  paused = false;
  state = ESeVoiceState::Idle;
  // Cleared here as well, so that Sounds() turns false at once without waiting for the engine's
  // callback.
  context.playing.store(0, std::memory_order_release);
}

void CSeVoice::StopWithFade(u32 now, u32 fadeOutMs, u32 operationSet) {
  const bool audible = state == ESeVoiceState::Playing || state == ESeVoiceState::FadingOut;
  // A delayed voice, or one whose fade-in is still at 0, has nothing to fade and ends at once.
  if (fadeOutMs == 0 || !(fade.current > 0.0f) || !audible) return Stop(operationSet);
  fade.duration = fadeOutMs;
  fade.from = fade.current;
  fade.to = 0.0f;
  fade.start = now;
  // On a paused voice the fade waits, and Resume starts its clock.
  fade.frozen = paused;
  state = ESeVoiceState::FadingOut;
}

void CSeVoice::Release() {
  source.Destroy();
  state = ESeVoiceState::Idle;
  paused = false;
  context.playing.store(0, std::memory_order_release);
  samples = nullptr;
}

// ---- instance ---------------------------------------------------------------------------

HRESULT CSeInstance::Start(u32* random, u32 trackMask, const SSeSound& s, f32 groupLevel, const SSePlayRecord& play,
                           bool isPositioned, u8 outputRoute) {
  const SSePlayCommon& c = play.common;
  masterGain = groupLevel;
  ownerSlot = play.slot;
  volume = c.volume;
  pitch = c.pitch;
  pan = play.pan;
  lowPassHz = c.lowPassHz;
  group = c.group;
  bank = c.bank;
  sound = c.sound;
  note = c.note;
  positioned = isPositioned;
  // Queues the parameters for the first Update. The start flag is not set here, and without it
  // Update makes no source voice.
  changes = kSeChangeVolume | kSeChangePitch | kSeChangeLowPass | (positioned ? 0 : kSeChangePan);
  const SOrslSoundEntry& e = s.entry;
  if (positioned) {
    OrslEmitterInit(&emitter);
    emitter.minDistance = e.minDistance;
    emitter.maxDistance = e.maxDistance;
    emitter.lowPassFactor = e.lowPassStrength;
    emitter.distancesInPannerUnits = 1;
  }
  limitClass = e.limitClass;
  priority = static_cast<u16>(e.priority + s.info.priorityOffset);
  fadeInMs = OrslRandAdd(random, e.fadeInMs, e.fadeInRangeMs);
  fadeOutMs = OrslRandAdd(random, e.fadeOutMs, e.fadeOutRangeMs);
  const u32 playLimitMs = OrslRandAdd(random, e.playLengthMs, e.playLengthRangeMs);
  sendLevel = (play.flags & kSePlaySendLevel) ? c.sendLevel : 1.0f;
  route = outputRoute;
  pannedMono = positioned && !(play.flags & kSePlayNoPan);

  HRESULT result = plat::S_OK;
  CSeVoice* voice = voices;
  // Note 60 plays at the track's own pitch and 12 notes are an octave: note 72 gives 1.0.
  const f32 pitchOffset = static_cast<f32>(static_cast<i32>(c.note) - 60) / 12.0f;
  for (u32 i = 0; i < e.trackCount; ++i) {
    // The mask has 32 bits, so track 32 shares the bit of track 0.
    if (!(trackMask & (1u << (i % 32)))) continue;
    if (!voice) return plat::E_FAIL;
    const SOrslTrack track = OrslWaveBankGetTrack(*s.bank, s.entryOffset, e, i);
    result = static_cast<HRESULT>(voice->Setup(random, positioned, s.info.volume, pitchOffset, e, track,
                                               OrslWaveBankSamples(*s.bank, track), c.startOffsetMs, playLimitMs));
    voice = voice->chain;
  }
  if (positioned) emitter.panEnabled = pannedMono ? 1 : 0;
  return result;
}

// Works in a set order: make sources, compute the placement, then for each voice resume, stop,
// step, set parameters, start and pause. A resume and a pause flagged together therefore leave the
// voice paused.
void CSeInstance::Update(COrslDeviceCore* device, u32 now, const OrslPanner* panner, u32 operationSet) {
  // A sound stopped before its first pass makes no source voice; the stop below ends its voices
  // straight from SetUp.
  const bool start = (changes & kSeChangeStart) && !(changes & kSeChangeStop);
  if (start) {
    for (CSeVoice* v = voices; v; v = v->chain)
      if (v->state == ESeVoiceState::SetUp &&
          plat::FAILED(v->Prepare(device, pannedMono, sendLevel, route, operationSet)))
        v->Stop(operationSet);
  }
  if (positioned && panner) OrslPannerCompute(&emitter, panner);
  const u16 c = changes;
  changes = 0;
  if (c & kSeChangePitch) pitchRatio = std::exp2(pitch);
  const f32 gain = volume * masterGain * (positioned ? emitter.attenuatedVolume : 1.0f);

  for (CSeVoice* v = voices; v; v = v->chain) {
    if (!v->Sounds()) continue;
    if ((c & kSeChangeResume) && v->paused) v->Resume(now, operationSet);
    bool stop = (c & kSeChangeStop) != 0;
    if (!v->paused && v->state == ESeVoiceState::Playing && v->playLengthMs != 0 &&
        now - v->startTime >= v->playLengthMs) {
      // The limit starts the sound's fade-out, so the voice can be heard past it by fadeOutMs.
      v->playLengthMs = 0;
      stop = true;
    }
    if (stop) {
      v->StopWithFade(now, fadeOutMs, operationSet);
      if (!v->Sounds()) continue;
    }
    const bool faded = !start && v->Step(now, operationSet);
    COrslSourceVoice& sv = v->source;
    if (!positioned) {
      if ((c & kSeChangeVolume) || faded) sv.SetVolume(v->volume * v->fade.current * gain, operationSet);
      if (c & kSeChangePitch) sv.SetFrequencyRatio(v->pitchRatio * pitchRatio, operationSet);
      if (c & kSeChangePan)
        sv.SetPan3D(std::clamp((v->ignorePan ? 0.0f : pan) + v->pan, -1.0f, 1.0f), v->panFrontBack, v->centre,
                    operationSet);
      if (c & kSeChangeLowPass) sv.SetLowPass(LowestCutOff(lowPassHz, v->lowPassHz, 0), operationSet);
    } else {
      // A positioned sound sets everything in each pass, because its emitter can change without a
      // change flag.
      sv.SetVolume(v->volume * v->fade.current * gain, operationSet);
      sv.SetFrequencyRatio(pitchRatio * emitter.dopplerRatio * v->pitchRatio, operationSet);
      const bool byPosition = emitter.panEnabled != 0;
      const f32 x = byPosition ? emitter.panX : std::clamp(v->pan, -1.0f, 1.0f);
      const f32 y = byPosition ? emitter.panY : std::clamp(v->panFrontBack, -1.0f, 1.0f);
      sv.SetPan3D(x, y, v->centre, operationSet);
      sv.SetLowPass(LowestCutOff(emitter.lowPassHz, lowPassHz, v->lowPassHz), operationSet);
    }
    // Started after the parameters are set, so the first samples already have the right pitch and
    // pan; a pause flagged in the same pass then holds a voice that has begun.
    if (start && v->state == ESeVoiceState::Made) v->StartBuffer(now, fadeInMs, pitchRatio, operationSet);
    if (c & kSeChangePause) v->Pause(now, operationSet);
  }
}

void CSeInstance::Release() {
  for (CSeVoice* v = voices; v; v = v->chain) v->Release();
}

// A stream that has run out leaves its voice in the Playing state, so this asks Sounds() and not
// the state.
bool CSeInstance::Live() const {
  for (const CSeVoice* v = voices; v; v = v->chain)
    if (v->Sounds()) return true;
  return false;
}

bool CSeInstance::Matches(const SSePlayRecord& play) const {
  const SSePlayCommon& c = play.common;
  // Volume, pitch and pan are left out, so a record whose parameters have changed still matches
  // its instance.
  return ownerSlot == play.slot && group == c.group && bank == c.bank && sound == c.sound && note == c.note;
}

}  // namespace orsl::impl::se
