/*
 * Wraps one engine source voice and turns its channel layout into explicit gains for up to three
 * sends. Create checks the layout, settles channel mask and order, builds the effect chain and the
 * engine voice, then sets the send matrices. Pan and user matrix changes later recompute the main
 * gains and m_stereo, and ApplySendMatrix scales m_stereo by the send level, so m_stereo must be
 * up to date before it runs. S_FALSE means nothing was there to change and counts as success
 * inside Create.
 */
#include "sound/stream_source_voice.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <new>

#include "platform/com.h"
#include "sound/device.h"

using plat::HRESULT;
using plat::S_FALSE;
using plat::S_OK;

namespace {

// The masks of the channel counts whose Vorbis order is kept (0: dropped).
u32 VorbisMaskForCount(u32 channels) {
  // Indexed by channel count. Each nonzero mask has as many bits set as there are channels: 0x70F
  // has seven. For a 0 the caller turns the Vorbis order off and keeps the mask it already had.
  static constexpr u32 kMasks[9] = {0, 0, 0, 0x7, 0, 0x607, 0x60F, 0x70F, 0x63F};
  return channels < 9 ? kMasks[channels] : 0;
}

bool IsExtensibleFormat(const plat::WAVEFORMATEX* f) {
  // 22 is the number of bytes WAVEFORMATEXTENSIBLE adds after the basic header; with fewer,
  // dwChannelMask could not be read through the cast in Create.
  return f->wFormatTag == plat::WAVE_FORMAT_EXTENSIBLE && f->cbSize >= 22;
}

void Identity(f32* matrix) {
  std::fill(matrix, matrix + kOrslSlots * kOrslSlots, 0.0f);
  for (u32 i = 0; i < kOrslSlots; ++i) matrix[i * kOrslSlots + i] = 1.0f;
}

}  // namespace

// ---- creation -----------------------------------------------------------------------

HRESULT COrslStreamSourceVoice::Create(COrslDeviceCore* device, const SOrslStreamVoiceDesc& d) {
  if (!device || !d.format || d.filterCount > kMaxFilters) return plat::E_INVALIDARG;
  // The arguments are checked before this, so a refusal above leaves an earlier voice playing,
  // while each failure below leaves none.
  Destroy();
  m_pitch = 0.0f;
  m_lfeLevel = d.lfeLevel;
  m_sendLevel = 0.0f;
  Identity(m_user);
  std::memset(m_stereo, 0, sizeof m_stereo);
  std::memset(m_routing, 0, sizeof m_routing);

  const u32 channels = d.format->nChannels;
  const u32 layers = d.layers;
  if (channels < 1 || channels > kMaxChannels) return plat::E_FAIL;
  // The test for zero layers comes first because it guards the modulo.
  if (layers < 1 || layers > channels || channels % layers != 0) return plat::E_FAIL;
  const u32 perLayer = channels / layers;
  // Layers must be stereo, quad or six channels wide, and a single layer can have no more channels
  // than there are slots. Six channels in two layers give 3 each and are refused; twelve in two
  // give 6 and pass.
  if (layers > 1 ? (perLayer != 2 && perLayer != 4 && perLayer != 6) : channels > kOrslSlots) return plat::E_FAIL;

  u32 mask = d.monoMask;
  // The format's own mask counts only for a single layer of two or more channels. A mono format's
  // mask is ignored, so a mono voice stays free to pan unless the descriptor places it.
  if (mask == 0 && layers == 1 && channels > 1 && IsExtensibleFormat(d.format))
    mask = reinterpret_cast<const plat::WAVEFORMATEXTENSIBLE*>(d.format)->dwChannelMask;
  bool vorbis = d.vorbisOrder != 0;
  if (vorbis) {
    if (layers > 1) return plat::E_FAIL;
    if (const u32 vorbisMask = VorbisMaskForCount(channels))
      mask = vorbisMask;
    else
      vorbis = false;
  }
  m_channels = channels;
  m_layers = layers;
  m_mask = mask;
  m_sendCount = OrslDeviceGetSends(device, m_sends, d.route);

  plat::AudioEffectDescriptor chain[1 + kMaxFilters];
  u32 effects = 0;
  plat::IUnknown* meter = nullptr;
  if (d.levelMeter) {
    void* object = nullptr;
    // A meter that cannot be created does not fail the voice: m_meterIndex stays -1 and GetLevel
    // reports 0.
    if (plat::SUCCEEDED(plat::CoCreateInstance(plat::CLSID_AudioVolumeMeter, nullptr, plat::CLSCTX_INPROC_SERVER,
                                               plat::IID_IUnknown, &object))) {
      meter = static_cast<plat::IUnknown*>(object);
      m_meterIndex = static_cast<i32>(effects);
      chain[effects++] = {meter, 1, channels};
    }
  }
  const u32 filters = d.filterCount ? d.filterCount : ((d.voiceFlags & plat::AUDIO_VOICE_USEFILTER) ? 1 : 0);
  const u32 features = OrslDeviceGetFeatures(device);
  for (u32 i = 0; i < filters; ++i) {
    new (m_filterMemory[i]) COrslFXBiquadFilter(features);
    // The position in the chain depends on the meter in front: filters sit at 0 and 1 without it,
    // at 1 and 2 with it. SetFilterParams addresses the effect by this index.
    m_filterIndex[i] = static_cast<i32>(effects);
    chain[effects++] = {static_cast<plat::IAudioProcessor*>(Filter(i)), 1, channels};
  }

  // Stands when the device has no engine, so that case runs through the same release and cleanup
  // as a failed creation.
  HRESULT hr = plat::CO_E_NOTINITIALIZED;
  if (plat::IAudioEngine* engine = OrslDeviceGetEngine(device)) {
    const plat::AudioVoiceSends sends{m_sendCount, m_sends};
    const plat::AudioEffectChain list{effects, chain};
    hr = engine->CreateSourceVoice(&m_voice, d.format, d.voiceFlags & ~plat::AUDIO_VOICE_USEFILTER,
                                   d.maxFrequencyRatio, d.callback, &sends, effects ? &list : nullptr);
    engine->Release();
  }
  // The voice holds its own references now; without one the effects end here.
  if (meter) meter->Release();
  for (u32 i = 0; i < filters; ++i) Filter(i)->Release();
  if (plat::FAILED(hr)) {
    // Cleared first so that Destroy does not call DestroyVoice on a voice that was never made.
    m_voice = nullptr;
    Destroy();
    return hr;
  }
  // A ratio ceiling below 1 also lowers the recorded pitch: 0.5 is stored as -1 octave. Otherwise
  // it stays 0.
  if (d.maxFrequencyRatio < 1.0f) m_pitch = std::log2(d.maxFrequencyRatio);
  if (channels > 1) OrslRoutingMatrix(channels, layers, mask, vorbis, m_routing);

  hr = ApplyMatrices();
  // Needs ApplyMatrices to have filled m_stereo. The single row mixes both stereo gains at half
  // power: a front left channel (1, 0) gets about 0.707, and a centre channel at 0.707 on both
  // sides gets 1. Later pans and matrices do not touch this send.
  if (plat::SUCCEEDED(hr) && Send(2)) {
    f32 row[kMaxChannels];
    for (u32 c = 0; c < channels; ++c)
      row[c] = channels == 1 ? 1.0f : (m_stereo[0][c] + m_stereo[1][c]) * kOrslHalfPower;
    hr = m_voice->SetOutputMatrix(Send(2), channels, 1, row);
  }
  if (plat::FAILED(hr)) {
    Destroy();
    return hr;
  }
  return S_OK;
}

void COrslStreamSourceVoice::Destroy() {
  // The voice goes before anything else because it still refers to the filters in m_filterMemory,
  // where the next Create builds new ones.
  if (m_voice) m_voice->DestroyVoice();
  m_voice = nullptr;
  m_meterIndex = -1;
  m_filterIndex[0] = m_filterIndex[1] = -1;
  m_sendCount = 0;
}

// ---- matrices -----------------------------------------------------------------------

HRESULT COrslStreamSourceVoice::SetMonoRow(const f32 row[kOrslSlots], const f32 stereo[2]) {
  m_stereo[0][0] = stereo[0];
  m_stereo[1][0] = stereo[1];
  if (Send(0)) {
    const HRESULT hr = m_voice->SetOutputMatrix(Send(0), 1, kOrslSlots, row);
    if (plat::FAILED(hr)) return hr;
  }
  return ApplySendMatrix();
}

HRESULT COrslStreamSourceVoice::ApplyMatrices() {
  // A single channel takes its gains from a pan or a speaker mask; the routing and user matrices
  // matter only from two channels up.
  if (m_channels == 1) {
    if (m_mask == 0) return SetPan(0.0f);
    f32 row[kOrslSlots], stereo[2];
    if (!OrslSpeakerGains(m_mask, m_lfeLevel, row, stereo)) return S_FALSE;
    return SetMonoRow(row, stereo);
  }
  const u32 perLayer = m_channels / m_layers;
  f32 t[kOrslSlots][kOrslMaxLayerChannels] = {};  // T = U x R: slot x channel of one layer
  for (u32 slot = 0; slot < kOrslSlots; ++slot)
    for (u32 c = 0; c < perLayer; ++c)
      for (u32 k = 0; k < kOrslSlots; ++k) t[slot][c] += m_user[slot * kOrslSlots + k] * m_routing[k][c];
  f32 fold[2][kOrslMaxLayerChannels];
  OrslStereoFold(t, perLayer, fold);
  std::memset(m_stereo, 0, sizeof m_stereo);
  f32 main[kOrslSlots * kMaxChannels];
  for (u32 c = 0; c < perLayer; ++c) {
    for (u32 l = 0; l < m_layers; ++l) {
      // Every layer gets the same gains, at its own columns: with two stereo layers, channel 0 of
      // layer 1 is column 2 and repeats column 0.
      const u32 column = l * perLayer + c;
      m_stereo[0][column] = fold[0][c];
      m_stereo[1][column] = fold[1][c];
      for (u32 slot = 0; slot < kOrslSlots; ++slot) main[slot * m_channels + column] = t[slot][c];
    }
  }
  if (Send(0)) {
    const HRESULT hr = m_voice->SetOutputMatrix(Send(0), m_channels, kOrslSlots, main);
    if (plat::FAILED(hr)) return hr;
  }
  return ApplySendMatrix();
}

HRESULT COrslStreamSourceVoice::ApplySendMatrix() {
  if (!m_voice || !Send(1)) return S_FALSE;
  f32 matrix[2 * kMaxChannels];
  for (u32 d = 0; d < 2; ++d)
    for (u32 c = 0; c < m_channels; ++c) matrix[d * m_channels + c] = m_sendLevel * m_stereo[d][c];
  return m_voice->SetOutputMatrix(Send(1), m_channels, 2, matrix);
}

// ---- setters ------------------------------------------------------------------------

u32 COrslStreamSourceVoice::GetLevel(f32* level) {
  *level = 0.0f;
  if (!m_voice || m_meterIndex < 0) return 0;
  f32 rms[kMaxChannels] = {};
  plat::AudioVolumeMeterLevels levels{nullptr, rms, m_channels};
  if (plat::FAILED(m_voice->GetEffectParameters(static_cast<u32>(m_meterIndex), &levels, sizeof levels))) return 0;
  // Averages power, not amplitude: channels at 0.6 and 0.8 give sqrt((0.36 + 0.64) / 2), about
  // 0.707.
  f32 sum = 0.0f;
  for (u32 c = 0; c < m_channels; ++c) sum += rms[c] * rms[c];
  *level = std::sqrt(sum / static_cast<f32>(m_channels));
  return 1;
}

HRESULT COrslStreamSourceVoice::SetFilterParams(u32 filter, const SOrslBiquadCoef& block) {
  if (!m_voice || filter >= kMaxFilters || m_filterIndex[filter] < 0) return S_FALSE;
  return m_voice->SetEffectParameters(static_cast<u32>(m_filterIndex[filter]), &block, sizeof block);
}

HRESULT COrslStreamSourceVoice::SetPitch(f32 octaves) {
  if (!m_voice) return S_FALSE;
  const HRESULT hr = m_voice->SetFrequencyRatio(std::exp2(octaves));
  if (plat::SUCCEEDED(hr)) m_pitch = octaves;
  return hr;
}

HRESULT COrslStreamSourceVoice::SetLayerLevel(u32 layer, f32 level) {
  if (!m_voice || layer >= m_layers) return S_FALSE;
  f32 volumes[kMaxChannels];
  std::fill(volumes, volumes + kMaxChannels, 1.0f);
  u32 first = 0, count = m_channels;
  if (m_layers > 1) {
    // The engine takes the volumes of all channels in one call, so the current ones are read first
    // to keep the other layers as they are. For layer 1 of two stereo layers, only entries 2 and 3
    // are then replaced.
    const HRESULT hr = m_voice->GetChannelVolumes(m_channels, volumes);
    if (plat::FAILED(hr)) return hr;
    count = m_channels / m_layers;
    first = layer * count;
  }
  std::fill(volumes + first, volumes + first + count, level);
  return m_voice->SetChannelVolumes(m_channels, volumes);
}

HRESULT COrslStreamSourceVoice::SetPan(f32 pan) {
  if (!m_voice || m_channels != 1 || m_mask != 0) return S_FALSE;
  f32 stereo[2];
  OrslEqualPowerPan(pan, &stereo[0], &stereo[1]);
  const f32 row[kOrslSlots] = {stereo[0], stereo[1], 0, 0, 0, 0, 0, 0};
  return SetMonoRow(row, stereo);
}

HRESULT COrslStreamSourceVoice::SetPan3D(f32 x, f32 y, bool centre) {
  if (!m_voice || m_channels != 1 || m_mask != 0) return S_FALSE;
  f32 row[kOrslSlots], stereo[2];
  OrslPan3dGains(x, y, centre ? 1.0f : 0.0f, m_lfeLevel, row, stereo);
  return SetMonoRow(row, stereo);
}

HRESULT COrslStreamSourceVoice::SetMatrix(const f32* matrix) {
  if (!m_voice) return S_FALSE;
  f32 next[kOrslSlots * kOrslSlots];
  if (matrix)
    std::copy(matrix, matrix + kOrslSlots * kOrslSlots, next);
  else
    Identity(next);
  // Comparing after null has become the identity makes null and a written-out identity the same
  // request, and spares the engine calls when nothing changes.
  if (std::equal(next, next + kOrslSlots * kOrslSlots, m_user)) return S_FALSE;
  std::copy(next, next + kOrslSlots * kOrslSlots, m_user);
  return ApplyMatrices();
}

HRESULT COrslStreamSourceVoice::SetSendLevel(f32 level) {
  m_sendLevel = level;
  return ApplySendMatrix();
}
