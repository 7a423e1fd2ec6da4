// The device's mixing controls: equaliser, master and group limiters with
// detector-driven ducking, reverb, and the listener with its automatic offset.
#include <algorithm>
#include <atomic>
#include <cfloat>
#include <climits>
#include <cmath>

#include "platform/saturate.h"
#include "sound/device_core.h"

using orgl::S_FLOAT_VECTOR4;
using plat::HRESULT;

namespace {

constexpr u32 kReverbOutputs = 6;
// A submix can send only to voices with a higher processing stage, so the destinations in the send
// lists must lie above this one.
constexpr u32 kReverbStage = 0x08000000;
constexpr f32 kReverbVoiceLevel = 0.8f;  // of the reverb level
// Bits 0 to 6, 8 and 9. Bit 7 and those from 10 up are dropped without an error, so a mask of 0x80
// counts as empty.
constexpr u32 kAcceptedListenerFields = 0x37F;
// The smallest normal float. Zero and denormals are refused because ListenerToPanner divides by
// the scale.
constexpr f32 kMinScale = 1.1754944e-38f;
constexpr f32 kMinRadius = 1.17549e-37f;
// The equaliser's bands (gain 1, Q 1: flat; nothing changes them).
constexpr f32 kEqFrequencies[COrslFXParamEQ::kBands] = {100.0f, 800.0f, 2000.0f, 10000.0f};

// Gains are in hundredths of a decibel, so room, reflections and reverb at -10000 mean -100 dB:
// practically silent. This is only the stored starting value; CreateReverb sends the parameters
// the effect itself reports.
const SOrslReverbEnvironment kDefaultEnvironment = {-10000.0f, 0.0f,  1.0f,   0.5f,   -10000.0f, 0.02f,
                                                    -10000.0f, 0.04f, 100.0f, 100.0f, 5000.0f};

bool IsFinite3(const S_FLOAT_VECTOR4& v) { return OrslIsFiniteVector(&v.x); }
// A negative radius means "none" and passes. Zero, and positive values under kMinRadius, are
// refused: -1 passes, 1e-38 fails, 1.2e-37 passes. NaN fails every comparison, so it is refused
// too.
bool IsRadius(f32 r) { return r < 0.0f || (r >= kMinRadius && r <= FLT_MAX); }
bool IsFactor(f32 f) { return f >= 0.0f && f <= 10.0f; }

}  // namespace

// ---- conversions ------------------------------------------------------------------------------

bool OrslEqDesignBand(SOrslBiquadCoef* out, f32 frequency, f32 gain, f32 q) {
  // The upper limit stays below 24000, half the rate used further down, so the normalised
  // frequency never exceeds about 0.417.
  frequency = std::clamp(frequency, 20.0f, 20000.0f);
  gain = std::clamp(gain, 0.126f, 7.94f);
  q = std::clamp(q, 0.1f, 2.0f);
  // The third argument narrows as gain or Q grows: gain 1 and Q 1 give 0.5, gain 4 and Q 1 give
  // 0.25. The gain limits above are about -18 and +18 dB.
  return OrslBiquadPeaking(out, frequency / 48000.0f, 1.0f / (2.0f * std::sqrt(gain) * q), gain);
}

// Fills the I3DL2 form first and lets the platform's converter derive the native fields. Gains are
// saturated because casting an out-of-range float to an integer is undefined. Nothing is rejected
// here: bad values come out at the extremes and are left for the reverb to refuse.
void OrslReverbFromEnvironment(const SOrslReverbEnvironment* e, plat::AudioReverbParameters* out) {
  plat::AudioReverbI3DL2Parameters i{};
  i.WetDryMix = 100.0f;
  // NaN takes the lowest value, which the reverb refuses.
  i.Room = SaturateToInt<i32>(e->room, INT_MIN);
  i.RoomHF = SaturateToInt<i32>(e->roomHF, INT_MIN);
  i.RoomRolloffFactor = 0.0f;
  i.DecayTime = e->decayTime;
  // A ratio of 0.5 reaches the converter as 0.3.
  i.DecayHFRatio = e->decayHFRatio * 0.6f;
  // The sum is taken in 64 bits because a saturated INT_MAX plus 600 would overflow 32. The result
  // is capped at 1000, the highest value I3DL2 allows: -800 becomes -200, while 800 would be 1400
  // and becomes 1000.
  i.Reflections = static_cast<i32>(std::min<i64>(static_cast<i64>(SaturateToInt<i32>(e->reflections, INT_MIN)) + 600, 1000));
  i.ReflectionsDelay = e->reflectionsDelay;
  i.Reverb = SaturateToInt<i32>(e->reverb, INT_MIN);
  i.ReverbDelay = e->reverbDelay;
  i.Diffusion = e->diffusion;
  i.Density = e->density;
  i.HFReference = e->hfReference;
  plat::ReverbConvertI3DL2ToNative(&i, out);
}

// ---- defaults and what the graph build sends ----------------------------------------------------

void COrslDeviceCore::SetControlDefaults() {
  // The first field is the slope, and 1 means no limiting, the same value DuckGroups uses while
  // idle. The group records copy this one, so it has to be set first.
  m_masterLimiter = {1.0f, 0.0f, 0.0f, 0.0f, 1.0f};
  for (SOrslGroupLimiter& record : m_groupRecords) record = {m_masterLimiter, 0.0f};
  // The master limiter is already in the chain and may publish its gain
  // from the mixer thread: the words are written as it writes them.
  std::atomic_ref<f32>(m_masterLimiterWord).store(1.0f, std::memory_order_relaxed);
  // Relaxed order is enough, since each word stands alone and no other data is published through
  // it.
  for (f32& word : m_groupLimiterWords) std::atomic_ref<f32>(word).store(1.0f, std::memory_order_relaxed);
  m_environment = kDefaultEnvironment;
  m_reverbLevel = 1.0f;
}

// Designs the bands afresh from constants and sends them as one block. m_eqIndex must be valid
// before the call: the cast would turn a negative index into a huge effect number.
HRESULT COrslDeviceCore::SendEqualiser() {
  SOrslBiquadCoef bands[COrslFXParamEQ::kBands] = {};
  for (u32 i = 0; i < COrslFXParamEQ::kBands; ++i) OrslEqDesignBand(&bands[i], kEqFrequencies[i], 1.0f, 1.0f);
  return m_masterSubmix->SetEffectParameters(static_cast<u32>(m_eqIndex), bands, sizeof(bands));
}

// Sends whatever m_masterLimiter holds, so store new settings there first. The caller must also
// rule out a negative m_limiterIndex, as OrslDeviceSetMasterLimiter does.
HRESULT COrslDeviceCore::SendMasterLimiter() {
  return m_masterSubmix->SetEffectParameters(static_cast<u32>(m_limiterIndex), &m_masterLimiter,
                                             sizeof(m_masterLimiter));
}

// Pushes each group's stored limiter to its voice, made neutral while the detector is idle. The
// detector is read once, so all groups in a pass follow the same state.
void COrslDeviceCore::DuckGroups() {
  // The detector publishes a negative value (or -0) while idle: the test is on
  // the sign bit, so -0 counts as idle too.
  const bool idle = std::signbit(std::atomic_ref<f32>(m_detectorWord).load(std::memory_order_relaxed));
  for (u32 g = 0; g < kOrslMaxGroups; ++g) {
    if (!m_groupVoices[g]) continue;
    // Work on a copy: the stored slope must survive the idle phase so that it can be sent again
    // once the detector becomes active.
    SOrslLimiterParams params = m_groupRecords[g].params;
    if (idle) params.slope = 1.0f;
    m_groupVoices[g]->SetEffectParameters(static_cast<u32>(m_groupLimiterIndex), &params, sizeof(params));
  }
}

// ---- reverb -------------------------------------------------------------------------------------

HRESULT COrslDeviceCore::CreateReverb(const plat::AudioVoiceSends* sendsA, const plat::AudioVoiceSends* sendsB) {
  // Builds one reverb voice with stereo input and six output channels. If a step after the voice's
  // creation fails, the voice stays in its slot for DestroyReverb to remove. The send list needs
  // at least one entry, since the matrix is set for the first destination.
  auto createVoice = [&](plat::IAudioSubmixVoice** voice, const plat::AudioVoiceSends* sends) {
    void* object = nullptr;
    HRESULT hr = plat::CoCreateInstance(plat::CLSID_AudioReverb, nullptr, plat::CLSCTX_INPROC_SERVER,
                                        plat::IID_IUnknown, &object);
    if (plat::FAILED(hr)) return hr;
    auto* effect = static_cast<plat::IUnknown*>(object);
    const plat::AudioEffectDescriptor descriptor{effect, 1, kReverbOutputs};
    const plat::AudioEffectChain chain{1, &descriptor};
    hr = m_engine->CreateSubmixVoice(voice, 2, kOrslSampleRate, 0, kReverbStage, sends, &chain);
    // The voice holds its own reference to the effect. Dropping ours before the result is checked
    // covers both success and failure.
    effect->Release();
    if (plat::FAILED(hr)) return hr;
    f32 matrix[8 * kReverbOutputs] = {};  // row per destination channel
    // Ones on the diagonal carry reverb output n to destination channel n. The last two of the
    // eight rows stay zero, so those channels get no reverb.
    for (u32 n = 0; n < kReverbOutputs; ++n) matrix[n * kReverbOutputs + n] = 1.0f;
    return (*voice)->SetOutputMatrix(sends->pSends[0].pOutputVoice, kReverbOutputs, 8, matrix);
  };

  HRESULT hr = createVoice(&m_reverbVoices[0], sendsA);
  if (plat::SUCCEEDED(hr) && sendsB) hr = createVoice(&m_reverbVoices[1], sendsB);
  // Read the effect's current parameters from the first voice; they are sent to every reverb voice
  // at the end.
  plat::AudioReverbParameters native{};
  if (plat::SUCCEEDED(hr)) hr = m_reverbVoices[0]->GetEffectParameters(0, &native, sizeof(native));

  if (plat::SUCCEEDED(hr)) {
    // A signal far below hearing keeps the reverb voices processing.
    for (u32 i = 0; i < kKeepAliveSamples; ++i) m_keepAliveSamples[i] = (i & 1) ? -1e-5f : 1e-5f;
    plat::WAVEFORMATEXTENSIBLE format{};
    // One channel of 32-bit float: 4 bytes per frame, hence rate times 4 bytes per second. The 22
    // is the size of the extensible part that follows the basic header.
    format.Format = {plat::WAVE_FORMAT_EXTENSIBLE, 1, kOrslSampleRate, kOrslSampleRate * 4, 4, 32, 22};
    format.Samples.wValidBitsPerSample = 32;
    format.dwChannelMask = plat::SPEAKER_FRONT_CENTER;
    format.SubFormat = plat::SUBTYPE_IEEE_FLOAT;
    // The second target may be null. The count passed below is then 1, so it isn't used.
    plat::AudioSendDescriptor targets[2] = {{0, m_reverbVoices[0]}, {0, m_reverbVoices[1]}};
    const plat::AudioVoiceSends sends{m_reverbVoices[1] ? 2u : 1u, targets};
    hr = m_engine->CreateSourceVoice(&m_keepAlive, &format.Format, plat::AUDIO_VOICE_NOSRC, 1.0f, nullptr, &sends,
                                     nullptr);
    if (plat::SUCCEEDED(hr)) {
      plat::AudioBuffer buffer{};
      buffer.Flags = plat::AUDIO_END_OF_STREAM;
      buffer.AudioBytes = sizeof(m_keepAliveSamples);
      // The engine plays from this memory without copying it, so the samples live in the device
      // and must stay there until the voice is destroyed.
      buffer.pAudioData = reinterpret_cast<const u8*>(m_keepAliveSamples);
      buffer.PlayLength = buffer.LoopLength = kKeepAliveSamples;
      buffer.LoopCount = plat::AUDIO_LOOP_INFINITE;
      hr = m_keepAlive->SubmitSourceBuffer(&buffer);
    }
    if (plat::SUCCEEDED(hr)) hr = m_keepAlive->Start();
  }

  const f32 ones[kReverbOutputs] = {1, 1, 1, 1, 1, 1};
  for (plat::IAudioSubmixVoice* voice : m_reverbVoices)
    if (voice && plat::SUCCEEDED(hr)) hr = voice->SetChannelVolumes(kReverbOutputs, ones);
  // Set even if a step has failed; DestroyReverb clears it again in that case.
  m_reverbEnabled = true;
  for (plat::IAudioSubmixVoice* voice : m_reverbVoices)
    if (voice && plat::SUCCEEDED(hr)) hr = voice->SetEffectParameters(0, &native, sizeof(native));
  // Each step is skipped once hr holds a failure, so the first error is the one returned, after
  // whatever was built has been removed.
  if (plat::FAILED(hr)) DestroyReverb();
  return hr;
}

// The keep-alive voice goes first because it sends to the reverb voices, and a voice can't be
// destroyed while another still sends to it. Null checks and resets let this run on a half-built
// reverb or twice in a row.
void COrslDeviceCore::DestroyReverb() {
  if (m_keepAlive) m_keepAlive->DestroyVoice();
  m_keepAlive = nullptr;
  for (i32 i = 1; i >= 0; --i) {
    if (m_reverbVoices[i]) m_reverbVoices[i]->DestroyVoice();
    m_reverbVoices[i] = nullptr;
  }
  m_reverbEnabled = false;
}

// Gives each caller its own number, even across threads. When the counter wraps, it steps over 0,
// which means "commit now", and the invalid marker.
u32 COrslDeviceCore::NextOperationSet() {
  u32 set;
  do {
    set = m_operationSets.fetch_add(1) + 1;
  } while (set == 0 || set == plat::AUDIO_INVALID_OPSET);
  return set;
}

// Queues parameters and volumes on all reverb voices under one operation set, so that they change
// together at the commit. If the parameters are refused, it returns before the volumes, the commit
// and the stored values. Without an enabled reverb, the parameters are not sent but the values are
// still recorded.
i32 COrslDeviceCore::ApplyReverb(const SOrslReverbEnvironment& environment, f32 level, u32 operationSet) {
  plat::AudioReverbParameters native;
  OrslReverbFromEnvironment(&environment, &native);
  if (m_reverbEnabled) {
    for (plat::IAudioSubmixVoice* voice : m_reverbVoices)
      if (voice && plat::FAILED(voice->SetEffectParameters(0, &native, sizeof(native), operationSet)))
        return kOrslDeviceFailure;
  }
  f32 volumes[kReverbOutputs];
  // Level 0.5 gives a channel volume of 0.4.
  std::fill(std::begin(volumes), std::end(volumes), level * kReverbVoiceLevel);
  for (plat::IAudioSubmixVoice* voice : m_reverbVoices)
    if (voice) voice->SetChannelVolumes(kReverbOutputs, volumes, operationSet);
  // With AUDIO_COMMIT_NOW the calls above have already taken effect, so nothing is pending.
  if (operationSet != plat::AUDIO_COMMIT_NOW) m_engine->CommitChanges(operationSet);
  m_environment = environment;
  m_reverbLevel = level;
  return kOrslOk;
}

// ---- listener -------------------------------------------------------------------------------------

void COrslDeviceCore::SetListenerDefaults() {
  m_listener = {};
  m_listener.front = {0.0f, 0.0f, -1.0f, 0.0f};
  m_listener.top = {0.0f, 1.0f, 0.0f, 0.0f};
  m_listener.scale = m_listener.rolloff = m_listener.doppler = 1.0f;
  // Negative: no radius, and so no automatic offset.
  m_listener.radius = -1.0f;
  m_offsetFactor = 0.0f;
  m_autoOffset = false;
}

// Derives the panner's listener fields from m_listener. The offset is the explicit one, a computed
// one, or zero when the automatic mode has no radius.
void COrslDeviceCore::ListenerToPanner() {
  const SOrslListener& l = m_listener;
  m_panner.position = l.position;
  m_panner.front = l.front;
  m_panner.top = l.top;
  m_panner.velocity = l.velocity;
  m_panner.scale = l.scale;
  m_panner.rolloff = l.rolloff;
  m_panner.doppler = l.doppler;
  // The speed is expressed in listener units: a scale of 2 halves it.
  m_panner.speedOfSound = kOrslSpeedOfSound / l.scale;
  m_panner.radius = l.radius;
  if (!m_autoOffset) {
    m_panner.offset = l.offset;
  } else if (l.radius >= 0.0f) {
    // Normalise a copy, so the stored front keeps the length the caller gave.
    S_FLOAT_VECTOR4 front = l.front;
    Vec3NormalizeSafe(&front);
    // A positive factor puts the offset behind the listener: front (0,0,-1), radius 200 and factor
    // 1 give (0,0,200). A negative factor puts it in front.
    Vec3Scale(&m_panner.offset, &front, -(l.radius * m_offsetFactor));
    m_panner.offset.w = 0.0f;
  } else {
    // Clear it explicitly, or the offset from an earlier update would remain.
    m_panner.offset = {};
  }
}

// ---- flat interface ---------------------------------------------------------------------------------

namespace {

// Runs a control under the device lock once the device is known and started.
template <typename F>
i32 WithStartedDevice(COrslDeviceCore* device, F&& body) {
  // This has to come before the lock, which is a member of the device.
  if (!device) return kOrslBadArgument;
  // Held until the body has returned, so the device can't be stopped under this lock between the
  // check and the work.
  plat::CriticalSectionLock hold(&device->m_lock);
  if (!device->IsStarted()) return kOrslNotInitialised;
  return body(*device);
}

}  // namespace

// Null params keep the present settings and only switch the limiter on.
i32 OrslDeviceSetMasterLimiter(COrslDeviceCore* device, const SOrslLimiterParams* params) {
  return WithStartedDevice(device, [&](COrslDeviceCore& d) {
    if (d.m_limiterIndex < 0) return kOrslEmptySlot;
    if (params) {
      d.m_masterLimiter = *params;
      if (plat::FAILED(d.SendMasterLimiter())) return kOrslDeviceFailure;
    }
    return plat::FAILED(d.m_masterSubmix->EnableEffect(static_cast<u32>(d.m_limiterIndex))) ? kOrslDeviceFailure
                                                                                            : kOrslOk;
  });
}

// Only stores the record; DuckGroups sends it to the voice later.
i32 OrslDeviceSetGroupLimiter(COrslDeviceCore* device, u8 group, const SOrslGroupLimiter* record) {
  return WithStartedDevice(device, [&](COrslDeviceCore& d) {
    if (group >= kOrslMaxGroups || !record) return kOrslBadArgument;
    if (!d.m_groupVoices[group]) return kOrslEmptySlot;
    d.m_groupRecords[group] = *record;
    return kOrslOk;
  });
}

i32 OrslDeviceSetLevelDetector(COrslDeviceCore* device, const SOrslDetectorSettings* settings) {
  return WithStartedDevice(device, [&](COrslDeviceCore& d) {
    if (!settings) return kOrslBadArgument;
    if (!d.m_detectorVoice) return kOrslEmptySlot;
    // Decibels to linear amplitude: -20 dB becomes 0.1.
    const COrslFXLevelDetector::SParams params{std::pow(10.0f, settings->thresholdDb * 0.05f), settings->hold};
    return static_cast<i32>(d.m_detectorVoice->SetEffectParameters(0, &params, sizeof(params)));
  });
}

i32 OrslDeviceSetReverb(COrslDeviceCore* device, const SOrslReverbEnvironment* environment, f32 level) {
  return WithStartedDevice(device, [&](COrslDeviceCore& d) {
    if (!environment || !OrslIsLevel(level)) return kOrslBadArgument;
    // The set number is taken after the argument checks, so a refused argument uses none up.
    return d.ApplyReverb(*environment, level, d.NextOperationSet());
  });
}

i32 OrslDeviceGetListener(COrslDeviceCore* device, SOrslListener* out) {
  return WithStartedDevice(device, [&](COrslDeviceCore& d) {
    // The offset here is the last explicit one; an automatic offset appears only in the panner.
    if (out) *out = d.m_listener;
    return kOrslOk;
  });
}

i32 OrslDeviceSetListener(COrslDeviceCore* device, const SOrslListener* l, u32 mask) {
  return WithStartedDevice(device, [&](COrslDeviceCore& d) {
    // Filter before the null check: a null listener is accepted if no known field is selected.
    mask &= kAcceptedListenerFields;
    if (mask == 0) return kOrslOk;
    if (!l) return kOrslBadArgument;
    // Every selected field is checked before any is written, so a refused call changes nothing.
    // Unselected fields aren't looked at and may hold NaN.
    const bool ok = (!(mask & kOrslListenerPosition) || IsFinite3(l->position)) &&
                    (!(mask & kOrslListenerVelocity) || IsFinite3(l->velocity)) &&
                    (!(mask & kOrslListenerFront) || IsFinite3(l->front)) &&
                    (!(mask & kOrslListenerTop) || IsFinite3(l->top)) &&
                    (!(mask & kOrslListenerOffset) || IsFinite3(l->offset)) &&
                    (!(mask & kOrslListenerScale) || (l->scale >= kMinScale && l->scale <= FLT_MAX)) &&
                    (!(mask & kOrslListenerRolloff) || IsFactor(l->rolloff)) &&
                    (!(mask & kOrslListenerDoppler) || IsFactor(l->doppler)) &&
                    (!(mask & kOrslListenerRadius) || IsRadius(l->radius));
    if (!ok) return kOrslBadArgument;
    SOrslListener& to = d.m_listener;
    if (mask & kOrslListenerPosition) to.position = l->position;
    if (mask & kOrslListenerVelocity) to.velocity = l->velocity;
    if (mask & kOrslListenerFront) to.front = l->front;
    if (mask & kOrslListenerTop) to.top = l->top;
    if (mask & kOrslListenerScale) to.scale = l->scale;
    if (mask & kOrslListenerRolloff) to.rolloff = l->rolloff;
    if (mask & kOrslListenerDoppler) to.doppler = l->doppler;
    if (mask & kOrslListenerOffset) {
      to.offset = l->offset;
      d.m_autoOffset = false;
    }
    // Leaves the automatic mode on, so a new radius moves the automatic offset as well.
    if (mask & kOrslListenerRadius) to.radius = l->radius;
    // Bits accumulate over several calls until an update clears them.
    d.m_listenerDirty |= mask;
    return kOrslOk;
  });
}

i32 OrslDeviceSetListenerOffset(COrslDeviceCore* device, f32 radius, f32 factor) {
  return WithStartedDevice(device, [&](COrslDeviceCore& d) {
    // The factor test is written as a negated range so that NaN is refused.
    if (!IsRadius(radius) || !(factor >= -1.0f && factor <= 1.0f)) return kOrslBadArgument;
    // Marks the listener as changed even if only the factor differs; otherwise the new offset
    // would not be flagged for the update.
    d.m_listenerDirty |= kOrslListenerRadius;
    d.m_listener.radius = radius;
    d.m_offsetFactor = factor;
    d.m_autoOffset = true;
    return kOrslOk;
  });
}

// Returns the panner as last computed; listener changes made since then are not in it yet.
i32 OrslDeviceGetPanner(COrslDeviceCore* device, OrslPanner* out) {
  return WithStartedDevice(device, [&](COrslDeviceCore& d) {
    if (!out) return kOrslBadArgument;
    *out = d.m_panner;
    return kOrslOk;
  });
}
