#include "sound/stream_source_voice.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <new>

#include "engine/core/maths.h"
#include "platform/com.h"
#include "sound/device.h"

using plat::HRESULT;
using plat::S_FALSE;
using plat::S_OK;

namespace {

constexpr f32 kQuarterPi = orgl::trig::kPi / 4.0f;
constexpr f32 kHalfPi = orgl::trig::kHalfPi;
constexpr u32 kSlots = kOrslOutputSlots;

// One speaker-mask bit: its slot(s) and the gain on each.
struct SBitSlots {
  u8 first, second;  // second 0xFF: one slot
  f32 gain;
};
// Mask bits 0x1 .. 0x400 in order.
constexpr SBitSlots kBitSlots[11] = {
    {0, 0xFF, 1.0f}, {1, 0xFF, 1.0f}, {2, 0xFF, 1.0f},           {3, 0xFF, 1.0f},
    {6, 0xFF, 1.0f}, {7, 0xFF, 1.0f}, {0, 2, kOrslHalfPower},    {1, 2, kOrslHalfPower},
    {6, 7, kOrslHalfPower},          {4, 0xFF, 1.0f},           {5, 0xFF, 1.0f},
};

// The layout a channel count stands for when nothing names one.
u32 MaskForCount(u32 channels) {
  static constexpr u32 kMasks[9] = {0, 0, 0x3, 0xB, 0x33, 0x607, 0x60F, 0x70F, 0x63F};
  return channels < 9 ? kMasks[channels] : 0;
}

// The masks of the channel counts whose Vorbis order is kept (0: dropped).
u32 VorbisMaskForCount(u32 channels) {
  static constexpr u32 kMasks[9] = {0, 0, 0, 0x7, 0, 0x607, 0x60F, 0x70F, 0x63F};
  return channels < 9 ? kMasks[channels] : 0;
}

// Vorbis order: channel -> slot, for 3 and 5-8 channels; 7 channels put
// channel 5 on both back slots.
struct SRoute {
  u8 channel, slot;
  f32 gain;
};
constexpr SRoute kVorbis3[] = {{0, 0, 1}, {1, 2, 1}, {2, 1, 1}};
constexpr SRoute kVorbis5[] = {{0, 0, 1}, {1, 2, 1}, {2, 1, 1}, {3, 4, 1}, {4, 5, 1}};
constexpr SRoute kVorbis6[] = {{0, 0, 1}, {1, 2, 1}, {2, 1, 1}, {3, 4, 1}, {4, 5, 1}, {5, 3, 1}};
constexpr SRoute kVorbis7[] = {{0, 0, 1}, {1, 2, 1}, {2, 1, 1},           {3, 4, 1},
                               {4, 5, 1}, {5, 6, kOrslHalfPower}, {5, 7, kOrslHalfPower}, {6, 3, 1}};
constexpr SRoute kVorbis8[] = {{0, 0, 1}, {1, 2, 1}, {2, 1, 1}, {3, 4, 1}, {4, 5, 1}, {5, 6, 1}, {6, 7, 1}, {7, 3, 1}};
// Layers of 2, 4 or 6 channels.
constexpr SRoute kLayer2[] = {{0, 0, 1}, {1, 1, 1}};
constexpr SRoute kLayer4[] = {{0, 0, 1}, {1, 1, 1}, {2, 4, 1}, {3, 5, 1}};
constexpr SRoute kLayer6[] = {{0, 0, 1}, {1, 1, 1}, {2, 2, 1}, {3, 3, 1}, {4, 4, 1}, {5, 5, 1}};

struct SRouteTable {
  const SRoute* routes;
  u32 count;
};
template <size_t N>
constexpr SRouteTable Table(const SRoute (&routes)[N]) {
  return {routes, static_cast<u32>(N)};
}

bool IsExtensible(const plat::WAVEFORMATEX* f) {
  return f->wFormatTag == plat::WAVE_FORMAT_EXTENSIBLE && f->cbSize >= 22;
}

void Identity(f32* matrix) {
  std::fill(matrix, matrix + kSlots * kSlots, 0.0f);
  for (u32 i = 0; i < kSlots; ++i) matrix[i * kSlots + i] = 1.0f;
}

}  // namespace

void OrslPanGains(f32 pan, f32* left, f32* right) {
  const f32 angle = (pan + 1.0f) * kQuarterPi;
  *left = std::cos(angle);
  *right = std::sin(angle);
}

bool OrslSpeakerRow(u32 mask, f32 lfeLevel, f32 row[kOrslOutputSlots], f32 stereo[2]) {
  struct SSpeaker {
    u32 mask;
    u8 slot;
    f32 left, right;
  };
  static constexpr SSpeaker kSpeakers[] = {
      {0x1, 0, 1, 0},   {0x2, 1, 0, 1},   {0x4, 2, kOrslHalfPower, kOrslHalfPower}, {0x8, 3, 0, 0},
      {0x10, 6, 1, 0},  {0x20, 7, 0, 1},  {0x200, 4, 1, 0},                          {0x400, 5, 0, 1},
  };
  for (const SSpeaker& s : kSpeakers) {
    if (s.mask != mask) continue;
    std::fill(row, row + kSlots, 0.0f);
    row[s.slot] = s.slot == kOrslSlotLfe ? lfeLevel : 1.0f;
    stereo[0] = s.left;
    stereo[1] = s.right;
    return true;
  }
  return false;
}

void OrslPan3DRow(f32 x, f32 y, f32 centre, f32 lfeLevel, f32 row[kOrslOutputSlots], f32 stereo[2]) {
  const f32 l0 = std::cos((x + 1.0f) * kQuarterPi);
  const f32 r0 = std::sin((x + 1.0f) * kQuarterPi);
  const f32 front = std::cos((y + 1.0f) * kQuarterPi);
  const f32 back = std::sin((y + 1.0f) * kQuarterPi);
  f32 fl = front * l0, fr = front * r0, fc = 0.0f;
  if (centre >= 1.0f) {
    if (x > 0.0f) {
      fl = 0.0f;
      fr = std::sin(x * kHalfPi) * front;
      fc = std::cos(x * kHalfPi) * front;
    } else {
      fr = 0.0f;
      fl = std::cos((x + 1.0f) * kHalfPi) * front;
      fc = std::sin((x + 1.0f) * kHalfPi) * front;
    }
  }
  const f32 values[kSlots] = {fl, fr, fc, lfeLevel, back * l0, back * r0, 0.0f, 0.0f};
  std::copy(values, values + kSlots, row);
  stereo[0] = l0;
  stereo[1] = r0;
}

// ---- creation -----------------------------------------------------------------------

HRESULT COrslStreamSourceVoice::Create(COrslDeviceCore* device, const SOrslStreamVoiceDesc& d) {
  if (!device || !d.format || d.filterCount > kMaxFilters) return plat::E_INVALIDARG;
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
  if (layers < 1 || layers > channels || channels % layers != 0) return plat::E_FAIL;
  const u32 perLayer = channels / layers;
  if (layers > 1 ? (perLayer != 2 && perLayer != 4 && perLayer != 6) : channels > kSlots) return plat::E_FAIL;

  u32 mask = d.monoMask;
  if (mask == 0 && layers == 1 && channels > 1 && IsExtensible(d.format))
    mask = reinterpret_cast<const plat::WAVEFORMATEXTENSIBLE*>(d.format)->dwChannelMask;
  u32 vorbis = d.vorbisOrder ? 1 : 0;
  if (vorbis) {
    if (layers > 1) return plat::E_FAIL;
    if (const u32 vorbisMask = VorbisMaskForCount(channels))
      mask = vorbisMask;
    else
      vorbis = 0;
  }
  m_channels = channels;
  m_layers = layers;
  m_mask = mask;
  m_vorbisOrder = vorbis;
  m_sendCount = OrslDeviceGetSends(device, m_sends, d.route);

  plat::AudioEffectDescriptor chain[1 + kMaxFilters];
  u32 effects = 0;
  plat::IUnknown* meter = nullptr;
  if (d.levelMeter) {
    void* object = nullptr;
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
    m_filterIndex[i] = static_cast<i32>(effects);
    chain[effects++] = {static_cast<plat::IAudioProcessor*>(Filter(i)), 1, channels};
  }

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
    m_voice = nullptr;
    Destroy();
    return hr;
  }
  if (d.maxFrequencyRatio < 1.0f) m_pitch = std::log2(d.maxFrequencyRatio);
  if (channels > 1) BuildRouting();

  hr = ApplyMatrices();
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
  if (m_voice) m_voice->DestroyVoice();
  m_voice = nullptr;
  m_meterIndex = -1;
  m_filterIndex[0] = m_filterIndex[1] = -1;
  m_sendCount = 0;
}

void COrslStreamSourceVoice::BuildRouting() {
  const u32 perLayer = m_channels / m_layers;
  SRouteTable table{nullptr, 0};
  if (m_vorbisOrder) {
    static constexpr SRouteTable kVorbis[9] = {{}, {}, {}, Table(kVorbis3), {}, Table(kVorbis5),
                                               Table(kVorbis6), Table(kVorbis7), Table(kVorbis8)};
    table = kVorbis[m_channels];
  } else if (m_layers > 1) {
    table = perLayer == 2 ? Table(kLayer2) : perLayer == 4 ? Table(kLayer4) : Table(kLayer6);
  }
  if (table.routes) {
    for (u32 i = 0; i < table.count; ++i) m_routing[table.routes[i].slot][table.routes[i].channel] = table.routes[i].gain;
    return;
  }
  // One layer: the channels take the mask's speakers from the lowest bit up.
  u32 mask = m_mask ? m_mask : MaskForCount(m_channels);
  if ((mask & 0x30) == 0x30 && (mask & 0x600) == 0) mask = (mask & ~0x30u) | 0x600;
  u32 channel = 0;
  for (u32 bit = 0; bit < 11 && channel < m_channels; ++bit) {
    if (!(mask & (1u << bit))) continue;
    const SBitSlots& s = kBitSlots[bit];
    m_routing[s.first][channel] = s.gain;
    if (s.second != 0xFF) m_routing[s.second][channel] = s.gain;
    ++channel;
  }
}

// ---- matrices -----------------------------------------------------------------------

HRESULT COrslStreamSourceVoice::SetMonoRow(const f32 row[kOrslOutputSlots], const f32 stereo[2]) {
  m_stereo[0][0] = stereo[0];
  m_stereo[1][0] = stereo[1];
  if (Send(0)) {
    const HRESULT hr = m_voice->SetOutputMatrix(Send(0), 1, kSlots, row);
    if (plat::FAILED(hr)) return hr;
  }
  return ApplySendMatrix();
}

HRESULT COrslStreamSourceVoice::ApplyMatrices() {
  if (m_channels == 1) {
    if (m_mask == 0) return SetPan(0.0f);
    f32 row[kSlots], stereo[2];
    if (!OrslSpeakerRow(m_mask, m_lfeLevel, row, stereo)) return S_FALSE;
    return SetMonoRow(row, stereo);
  }
  const u32 perLayer = m_channels / m_layers;
  f32 t[kSlots][kSlots] = {};  // T = U x R: slot x channel of one layer
  for (u32 slot = 0; slot < kSlots; ++slot)
    for (u32 c = 0; c < perLayer; ++c)
      for (u32 k = 0; k < kSlots; ++k) t[slot][c] += m_user[slot * kSlots + k] * m_routing[k][c];
  std::memset(m_stereo, 0, sizeof m_stereo);
  f32 main[kSlots * kMaxChannels];
  for (u32 c = 0; c < perLayer; ++c) {
    // The second send hears the LFE slot no more than the down-mix does.
    const f32 left = t[0][c] + kOrslHalfPower * (t[2][c] + t[4][c] + t[6][c]);
    const f32 right = t[1][c] + kOrslHalfPower * (t[2][c] + t[5][c] + t[7][c]);
    for (u32 l = 0; l < m_layers; ++l) {
      const u32 column = l * perLayer + c;
      m_stereo[0][column] = left;
      m_stereo[1][column] = right;
      for (u32 slot = 0; slot < kSlots; ++slot) main[slot * m_channels + column] = t[slot][c];
    }
  }
  if (Send(0)) {
    const HRESULT hr = m_voice->SetOutputMatrix(Send(0), m_channels, kSlots, main);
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
  OrslPanGains(pan, &stereo[0], &stereo[1]);
  const f32 row[kSlots] = {stereo[0], stereo[1], 0, 0, 0, 0, 0, 0};
  return SetMonoRow(row, stereo);
}

HRESULT COrslStreamSourceVoice::SetPan3D(f32 x, f32 y, bool centre) {
  if (!m_voice || m_channels != 1 || m_mask != 0) return S_FALSE;
  f32 row[kSlots], stereo[2];
  OrslPan3DRow(x, y, centre ? 1.0f : 0.0f, m_lfeLevel, row, stereo);
  return SetMonoRow(row, stereo);
}

HRESULT COrslStreamSourceVoice::SetMatrix(const f32* matrix) {
  if (!m_voice) return S_FALSE;
  f32 next[kSlots * kSlots];
  if (matrix)
    std::copy(matrix, matrix + kSlots * kSlots, next);
  else
    Identity(next);
  if (std::equal(next, next + kSlots * kSlots, m_user)) return S_FALSE;
  std::copy(next, next + kSlots * kSlots, m_user);
  return ApplyMatrices();
}

HRESULT COrslStreamSourceVoice::SetSendLevel(f32 level) {
  m_sendLevel = level;
  return ApplySendMatrix();
}
