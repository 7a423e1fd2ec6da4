/*
 * Turns pans, speaker bits and channel layouts into gain rows, and keeps one mono engine voice
 * supplied with them. The free functions only do arithmetic on arrays the caller owns. Prepare has
 * to come before the setters: it picks the sends, has Create build the voice and its filter, then
 * applies the starting position and levels. Later position changes meet in SetMainRow, which sets
 * the main send and remembers a stereo pair that ApplySendMatrix scales by the send level for the
 * second send. The last accepted values are kept, so a repeated value costs no engine call.
 */
#include "sound/source_voice.h"

#include <algorithm>
#include <cmath>
#include <iterator>
#include <limits>
#include <new>

#include "sound/device.h"

using plat::HRESULT;

namespace {

constexpr f32 kQuarterPi = 0.78539816f;
constexpr f32 kHalfPi = 1.5707963f;
constexpr u32 kLowPassOffHz = 24000;
// Off is a parameter block, not a missing filter: the filter stays in the chain for the life of
// the voice, and SetLowPass hands it this block for a cut-off of 0.
constexpr SOrslBiquadCoef kPassThrough = {0, 1.0f, 0.0f, 0.0f, 0.0f, 0.0f};

// Slots of the single-speaker mask bits, in bit order from 0x1 to 0x400
// (bits 0x40, 0x80 and 0x100 feed two slots and are handled apart).
struct SBitSlot {
  u32 bit;
  u32 slot;
};
// Bit order is not slot order: back left (0x10) is slot 6, while side left (0x200) is slot 4.
constexpr SBitSlot kBitSlots[] = {
    {0x1, kOrslSlotFrontLeft}, {0x2, kOrslSlotFrontRight}, {0x4, kOrslSlotCentre},     {0x8, kOrslSlotLfe},
    {0x10, kOrslSlotBackLeft}, {0x20, kOrslSlotBackRight}, {0x200, kOrslSlotSideLeft}, {0x400, kOrslSlotSideRight},
};

// Channel-mask bits that feed two slots at half power.
struct SBitPair {
  u32 bit;
  u32 slots[2];
};
constexpr SBitPair kBitPairs[] = {
    {0x40, {kOrslSlotFrontLeft, kOrslSlotCentre}},
    {0x80, {kOrslSlotFrontRight, kOrslSlotCentre}},
    {0x100, {kOrslSlotBackLeft, kOrslSlotBackRight}},
};

// The Vorbis channel order of 3 and 5-8 channels: slot of each channel
// (channel 5 of 7 feeds both back slots at half power: -1).
constexpr i8 kVorbis3[] = {0, 2, 1};
constexpr i8 kVorbis5[] = {0, 2, 1, 4, 5};
constexpr i8 kVorbis6[] = {0, 2, 1, 4, 5, 3};
constexpr i8 kVorbis7[] = {0, 2, 1, 4, 5, -1, 3};
constexpr i8 kVorbis8[] = {0, 2, 1, 4, 5, 6, 7, 3};
// Indexed by channel count. A null entry (1, 2 or 4 channels, for instance) sends
// OrslRoutingMatrix on to the mask rule.
constexpr const i8* kVorbisOrders[kOrslMaxLayerChannels + 1] = {nullptr,  nullptr,  nullptr,  kVorbis3, nullptr,
                                                                kVorbis5, kVorbis6, kVorbis7, kVorbis8};
// Several layers of 2, 4 or 6 channels.
constexpr i8 kLayered2[] = {0, 1};
constexpr i8 kLayered4[] = {0, 1, 4, 5};
constexpr i8 kLayered6[] = {0, 1, 2, 3, 4, 5};
// Here a null entry means no rule: the matrix stays silent.
constexpr const i8* kLayeredOrders[kOrslMaxLayerChannels + 1] = {nullptr, nullptr,   kLayered2, nullptr, kLayered4,
                                                                 nullptr, kLayered6, nullptr,   nullptr};
// The usual channel mask of a channel count, for one layer.
constexpr u32 kCountMasks[kOrslMaxLayerChannels + 1] = {0, 0, 0x3, 0xB, 0x33, 0x607, 0x60F, 0x70F, 0x63F};

// Makes an engine call unless it would repeat the value last given.
template <typename Set>
HRESULT SetIfChanged(const plat::IAudioSourceVoice* voice, f32 value, f32* last, Set set) {
  // Has to come first, as the callers' lambdas use the voice without a check.
  if (!voice) return plat::S_FALSE;
  // A NaN in *last equals nothing, so the first value after Create always reaches the engine.
  if (value == *last) return plat::S_OK;
  const HRESULT hr = set();
  // A refused value is not remembered, so giving it again tries the engine again.
  if (plat::SUCCEEDED(hr)) *last = value;
  return hr;
}

// Rows are slots and columns are channels. Only the gains that are not zero are written, so r must
// be cleared beforehand.
void RouteByTable(const i8* order, u32 channels, f32 r[kOrslSlots][kOrslMaxLayerChannels]) {
  for (u32 c = 0; c < channels; ++c) {
    if (order[c] >= 0) {
      r[order[c]][c] = 1.0f;
    } else {
      r[kOrslSlotBackLeft][c] = kOrslHalfPower;
      r[kOrslSlotBackRight][c] = kOrslHalfPower;
    }
  }
}

}  // namespace

// ---- matrix helpers ----------------------------------------------------------------------

void OrslEqualPowerPan(f32 pan, f32* left, f32* right) {
  // Maps -1..1 onto a quarter circle: -1 gives gains 1 and 0, 0 gives 0.7071 for both, 1 gives 0
  // and 1. The squares add up to 1, which keeps the power even across the pan.
  const f32 angle = (pan + 1.0f) * kQuarterPi;
  *left = std::cos(angle);
  *right = std::sin(angle);
}

void OrslPan3dGains(f32 x, f32 y, f32 centre, f32 lfeLevel, f32 main[kOrslSlots], f32 stereo[2]) {
  f32 left, right, front, rear;
  OrslEqualPowerPan(x, &left, &right);
  OrslEqualPowerPan(y, &front, &rear);
  f32 frontLeft = front * left, frontRight = front * right, frontCentre = 0.0f;
  // A switch, not a blend: below 1 the centre slot gets nothing. From 1 on, the front is panned
  // between the centre and one side only, and the other side is silent.
  if (centre >= 1.0f) {
    if (x > 0.0f) {
      frontLeft = 0.0f;
      // x = 0.5 gives sin and cos of 45 degrees, so right and centre both get 0.7071 * front.
      frontRight = std::sin(x * kHalfPi) * front;
      frontCentre = std::cos(x * kHalfPi) * front;
    } else {
      frontRight = 0.0f;
      // x = -1 gives all to the left and x = 0 all to the centre, where the other branch also
      // starts, so there is no jump at the middle.
      frontLeft = std::cos((x + 1.0f) * kHalfPi) * front;
      frontCentre = std::sin((x + 1.0f) * kHalfPi) * front;
    }
  }
  const f32 row[kOrslSlots] = {frontLeft, frontRight, frontCentre, lfeLevel, rear * left, rear * right, 0.0f, 0.0f};
  std::copy(std::begin(row), std::end(row), main);
  // The stereo pair follows x alone; moving front to rear does not change it.
  stereo[0] = left;
  stereo[1] = right;
}

bool OrslSpeakerGains(u32 mask, f32 lfeLevel, f32 main[kOrslSlots], f32 stereo[2]) {
  for (const SBitSlot& s : kBitSlots) {
    // The whole mask must equal one bit. Masks of several bits, such as 0x3, match nothing, and
    // main and stereo are not written.
    if (s.bit != mask) continue;
    std::fill(main, main + kOrslSlots, 0.0f);
    main[s.slot] = s.slot == kOrslSlotLfe ? lfeLevel : 1.0f;
    const bool left = s.slot == kOrslSlotFrontLeft || s.slot == kOrslSlotSideLeft || s.slot == kOrslSlotBackLeft;
    const bool right = s.slot == kOrslSlotFrontRight || s.slot == kOrslSlotSideRight || s.slot == kOrslSlotBackRight;
    // The centre feeds both sides at half power and the LFE feeds neither.
    stereo[0] = left ? 1.0f : s.slot == kOrslSlotCentre ? kOrslHalfPower : 0.0f;
    stereo[1] = right ? 1.0f : s.slot == kOrslSlotCentre ? kOrslHalfPower : 0.0f;
    return true;
  }
  return false;
}

// Unlike OrslSpeakerGains this gives the LFE bit a gain of 1, and it also knows the bits that feed
// two slots.
bool OrslMaskBitGains(u32 bit, f32 column[kOrslSlots]) {
  for (const SBitSlot& s : kBitSlots) {
    if (s.bit != bit) continue;
    std::fill(column, column + kOrslSlots, 0.0f);
    column[s.slot] = 1.0f;
    return true;
  }
  for (const SBitPair& p : kBitPairs) {
    if (p.bit != bit) continue;
    std::fill(column, column + kOrslSlots, 0.0f);
    // 0.7071 squared, twice, is 1: the split keeps the channel's power.
    column[p.slots[0]] = column[p.slots[1]] = kOrslHalfPower;
    return true;
  }
  return false;
}

void OrslRoutingMatrix(u32 channels, u32 layers, u32 mask, bool vorbisOrder, f32 r[kOrslSlots][kOrslMaxLayerChannels]) {
  // Cleared before any test, so each early return below leaves a silent matrix.
  for (u32 s = 0; s < kOrslSlots; ++s) std::fill(r[s], r[s] + kOrslMaxLayerChannels, 0.0f);
  // The test for 0 layers must stay first, or the remainder would divide by zero.
  if (layers == 0 || channels % layers != 0) return;
  const u32 n = channels / layers;
  // The tables and the columns of r end at 8 channels.
  if (n > kOrslMaxLayerChannels) return;
  if (vorbisOrder && layers == 1 && kVorbisOrders[n]) return RouteByTable(kVorbisOrders[n], n, r);
  // The mask is ignored with several layers. Only one layer's columns are filled: 12 channels in 2
  // layers fill 6.
  if (layers > 1) {
    if (kLayeredOrders[n]) RouteByTable(kLayeredOrders[n], n, r);
    return;
  }
  if (mask == 0) mask = kCountMasks[n];
  // 0x3F becomes 0x60F, so its last two channels go to the side slots. 0x23 has only one back bit
  // and keeps it.
  if ((mask & 0x30) == 0x30 && !(mask & 0x600)) mask = (mask & ~0x30u) | 0x600;
  u32 c = 0;
  // Channels take the set bits from the lowest up. With mask 0x3 and 3 channels, the third finds
  // no bit and stays silent.
  for (u32 bit = 1; bit <= 0x400 && c < n; bit <<= 1) {
    if (!(mask & bit)) continue;
    f32 column[kOrslSlots];
    if (!OrslMaskBitGains(bit, column)) continue;
    for (u32 s = 0; s < kOrslSlots; ++s) r[s][c] = column[s];
    ++c;
  }
}

void OrslStereoFold(const f32 t[kOrslSlots][kOrslMaxLayerChannels], u32 channels, f32 s[2][kOrslMaxLayerChannels]) {
  for (u32 c = 0; c < kOrslMaxLayerChannels; ++c) {
    if (c >= channels) {
      s[0][c] = s[1][c] = 0.0f;
      continue;
    }
    // Rows 2, 4 and 6 are centre, side left and back left; row 3, the LFE, is skipped. Sums are
    // not limited: a channel on bit 0x40 gives 0.7071 + 0.5 = 1.2071 on the left.
    s[0][c] = t[0][c] + kOrslHalfPower * (t[2][c] + t[4][c] + t[6][c]);
    s[1][c] = t[1][c] + kOrslHalfPower * (t[2][c] + t[5][c] + t[7][c]);
  }
}

// ---- COrslSourceVoice ------------------------------------------------------------------

HRESULT COrslSourceVoice::Prepare(COrslDeviceCore* device, const plat::WAVEFORMATEX* format, u32 speakerMask,
                                  f32 lfeLevel, u8 route, u32 voiceFlags, f32 maxFrequencyRatio,
                                  plat::IAudioVoiceCallback* callback, u32 operationSet) {
  if (!format) return plat::E_INVALIDARG;
  m_sendCount = OrslDeviceGetSends(device, m_sends, route);
  const plat::AudioVoiceSends sends{m_sendCount, m_sends};
  m_speakerMask = speakerMask;  // an extensible format's own mask replaces it
  HRESULT hr = Create(device, format, voiceFlags, maxFrequencyRatio, callback, &sends);
  if (plat::FAILED(hr)) return hr;
  m_sendLevel = 0.0f;
  m_lfeLevel = lfeLevel;
  m_stereo[0] = m_stereo[1] = 0.0f;
  // Stays in use only if the mask names no single speaker; otherwise SetSpeakerPosition replaces
  // it.
  if (m_sendCount > 1) m_voice->GetOutputMatrix(m_sends[1].pOutputVoice, 1, 2, m_stereo);
  hr = SetSpeakerPosition(operationSet);
  if (plat::SUCCEEDED(hr) && m_sendCount > 2) {
    const f32 one = 1.0f;
    hr = m_voice->SetOutputMatrix(m_sends[2].pOutputVoice, 1, 1, &one, operationSet);
  }
  m_lowPassHz = 0;  // a new filter passes everything
  return plat::FAILED(hr) ? hr : plat::S_OK;
}

HRESULT COrslSourceVoice::Create(COrslDeviceCore* device, const plat::WAVEFORMATEX* format, u32 voiceFlags,
                                 f32 maxFrequencyRatio, plat::IAudioVoiceCallback* callback,
                                 const plat::AudioVoiceSends* sends) {
  if (!device || !format) return plat::E_INVALIDARG;
  // Must come before the filter is rebuilt, as the old voice's chain uses the same storage. It
  // also means a rejected format leaves no voice.
  Destroy();
  if (format->nChannels != 1) return plat::E_FAIL;
  plat::IAudioEngine* engine = OrslDeviceGetEngine(device);
  if (!engine) return plat::CO_E_NOTINITIALIZED;
  // The voice's chain holds the filter; it is built again for every voice
  // because the previous voice's destruction released it.
  COrslFXBiquadFilter* filter = new (m_filter) COrslFXBiquadFilter(OrslDeviceGetFeatures(device));
  const plat::AudioEffectDescriptor descriptor{static_cast<plat::IAudioProcessor*>(filter), 1, 1};
  const plat::AudioEffectChain chain{1, &descriptor};
  const HRESULT hr = engine->CreateSourceVoice(&m_voice, format, voiceFlags & ~plat::AUDIO_VOICE_USEFILTER,
                                               maxFrequencyRatio, callback, sends, &chain);
  // The engine was needed for the creation only. The filter's first reference goes too: after a
  // success the voice's chain keeps the filter alive.
  engine->Release();
  filter->Release();
  if (plat::FAILED(hr)) {
    m_voice = nullptr;
    return hr;
  }
  // Replaces the caller's mask even with 0, which makes the voice a panned one.
  if (format->wFormatTag == plat::WAVE_FORMAT_EXTENSIBLE)
    m_speakerMask = reinterpret_cast<const plat::WAVEFORMATEXTENSIBLE*>(format)->dwChannelMask;
  const f32 unset = std::numeric_limits<f32>::quiet_NaN();
  // One NaN in front is enough to make a whole row compare as different.
  m_lastVolume = m_lastRatio = m_lastMain[0] = m_lastSend[0] = unset;
  return hr;
}

void COrslSourceVoice::Destroy() {
  if (m_voice) m_voice->DestroyVoice();
  m_voice = nullptr;
}

HRESULT COrslSourceVoice::SetRow(u32 send, const f32* gains, u32 count, f32* last, u32 operationSet) {
  // A route may give fewer than three sends; a row for a missing one is left out.
  if (!m_voice || send >= m_sendCount) return plat::S_FALSE;
  if (std::equal(gains, gains + count, last)) return plat::S_OK;
  const HRESULT hr = m_voice->SetOutputMatrix(m_sends[send].pOutputVoice, 1, count, gains, operationSet);
  if (plat::SUCCEEDED(hr)) std::copy(gains, gains + count, last);
  return hr;
}

HRESULT COrslSourceVoice::SetMainRow(const f32 main[kOrslSlots], const f32 stereo[2], u32 operationSet) {
  // Stored first because ApplySendMatrix reads it. The second send is set even if the main row
  // fails, but the main row's failure is the one returned.
  m_stereo[0] = stereo[0];
  m_stereo[1] = stereo[1];
  const HRESULT hr = SetRow(0, main, kOrslSlots, m_lastMain, operationSet);
  const HRESULT send = ApplySendMatrix(operationSet);
  return plat::FAILED(hr) ? hr : send;
}

HRESULT COrslSourceVoice::SetVolume(f32 volume, u32 operationSet) {
  return SetIfChanged(m_voice, volume, &m_lastVolume, [&] { return m_voice->SetVolume(volume, operationSet); });
}

HRESULT COrslSourceVoice::SetFrequencyRatio(f32 ratio, u32 operationSet) {
  return SetIfChanged(m_voice, ratio, &m_lastRatio, [&] { return m_voice->SetFrequencyRatio(ratio, operationSet); });
}

HRESULT COrslSourceVoice::SetSpeakerPosition(u32 operationSet) {
  if (m_speakerMask == 0) return SetPan(0.0f, operationSet);
  f32 main[kOrslSlots], stereo[2];
  if (!OrslSpeakerGains(m_speakerMask, m_lfeLevel, main, stereo)) return plat::S_FALSE;
  return SetMainRow(main, stereo, operationSet);
}

HRESULT COrslSourceVoice::SetPan(f32 pan, u32 operationSet) {
  if (!m_voice || m_speakerMask != 0) return plat::S_FALSE;
  f32 stereo[2];
  OrslEqualPowerPan(pan, &stereo[0], &stereo[1]);
  const f32 main[kOrslSlots] = {stereo[0], stereo[1], 0, 0, 0, 0, 0, 0};
  return SetMainRow(main, stereo, operationSet);
}

HRESULT COrslSourceVoice::SetPan3D(f32 x, f32 y, f32 centre, u32 operationSet) {
  if (!m_voice || m_speakerMask != 0) return plat::S_FALSE;
  f32 main[kOrslSlots], stereo[2];
  OrslPan3dGains(x, y, centre, m_lfeLevel, main, stereo);
  return SetMainRow(main, stereo, operationSet);
}

HRESULT COrslSourceVoice::SetLowPass(u32 hz, u32 operationSet) {
  // Folds both off values into one, so going from 0 to 24000 sets nothing.
  if (hz == kLowPassOffHz) hz = 0;
  if (hz == m_lowPassHz) return plat::S_OK;
  SOrslBiquadCoef block = kPassThrough;
  // A cut-off the design refuses returns before m_lowPassHz changes, so the old filter stays in
  // force.
  if (hz > 0 && !OrslBiquadLowPass(&block, static_cast<f32>(hz) * kOrslHzToFraction, kOrslHalfPower))
    return plat::S_FALSE;
  m_lowPassHz = hz;
  if (!m_voice) return plat::S_FALSE;
  return m_voice->SetEffectParameters(0, &block, sizeof(block), operationSet);
}

HRESULT COrslSourceVoice::SetSendLevel(f32 level, u32 operationSet) {
  // Kept even without a second send or a voice; later position changes scale by it.
  m_sendLevel = level;
  return ApplySendMatrix(operationSet);
}

HRESULT COrslSourceVoice::ApplySendMatrix(u32 operationSet) {
  const f32 gains[2] = {m_sendLevel * m_stereo[0], m_sendLevel * m_stereo[1]};
  return SetRow(1, gains, 2, m_lastSend, operationSet);
}
