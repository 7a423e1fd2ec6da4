#pragma once
// The source voice of a streaming voice: 1-12 channels taken in one or more
// equal layers, an optional level meter and up to two biquad filters in its
// chain, and output matrices built from the channel layout (routing R), a
// user matrix U and the layer volumes. It sends to up to three voices the
// device names for the output route: the main send (8 output slots), the
// second send (2 channels, scaled by the send level) and a third send
// (1 channel).
//
// Output slots: 0 front left, 1 front right, 2 front centre, 3 LFE, 4 side
// left, 5 side right, 6 back left, 7 back right. Matrices are laid out as the
// engine takes them: one row per destination channel, one column per source
// channel.
//
// Every send gets an explicit matrix when the voice is made; a voice whose
// matrices the engine refuses is destroyed again, so no voice ever plays
// through the engine's default matrices (which wide voices must never reach).
// Not thread-safe: the streaming voice's thread owns it.
#include "platform/audio.h"
#include "sound/biquad.h"
#include "sound/fx_filter.h"
#include "sound/source_voice.h"

class COrslDeviceCore;

constexpr u32 kOrslOutputSlots = 8;

// Equal-power pan, -1 left to +1 right: angle (pan + 1) pi/4, left cos,
// right sin.
void OrslPanGains(f32 pan, f32* left, f32* right);
// The 1 x 8 main row and the stereo gains of a mono voice on one speaker
// (mask 0x1, 0x2, 0x4, 0x8 (the LFE level), 0x10, 0x20, 0x200 or 0x400);
// false for any other mask.
bool OrslSpeakerRow(u32 mask, f32 lfeLevel, f32 row[kOrslOutputSlots], f32 stereo[2]);
// The 1 x 8 main row and stereo gains of a mono voice panned in two axes
// (x -1 left to +1 right, y -1 front to +1 rear); with centre >= 1 the front
// image runs through the centre speaker.
void OrslPan3DRow(f32 x, f32 y, f32 centre, f32 lfeLevel, f32 row[kOrslOutputSlots], f32 stereo[2]);

struct SOrslStreamVoiceDesc {
  const plat::WAVEFORMATEX* format;
  u32 monoMask;     // 0x4 plays a mono stream from the centre speaker; 0 none
  u32 vorbisOrder;  // the channels come in the Vorbis order
  u32 layers;
  f32 lfeLevel;
  u32 filterCount;  // 0-2
  u32 voiceFlags;   // AUDIO_VOICE_USEFILTER asks for one filter when the count is 0
  f32 maxFrequencyRatio;
  plat::IAudioVoiceCallback* callback;
  u8 route;
  bool levelMeter;
};

class COrslStreamSourceVoice {
 public:
  static constexpr u32 kMaxChannels = 12;
  static constexpr u32 kMaxFilters = 2;

  COrslStreamSourceVoice() = default;
  ~COrslStreamSourceVoice() { Destroy(); }
  COrslStreamSourceVoice(const COrslStreamSourceVoice&) = delete;
  COrslStreamSourceVoice& operator=(const COrslStreamSourceVoice&) = delete;

  // Destroys a voice it holds, then makes one. E_INVALIDARG (no device, no
  // format, more than two filters), E_FAIL (a channel and layer layout it
  // cannot route), or the engine's failure; the wrapper then holds no voice.
  plat::HRESULT Create(COrslDeviceCore* device, const SOrslStreamVoiceDesc& desc);
  void Destroy();
  plat::IAudioSourceVoice* Voice() const { return m_voice; }

  // sqrt(sum of the squared RMS levels / channels): 1 measured, 0 without a
  // voice or meter (level 0).
  u32 GetLevel(f32* level);
  // The 24-byte biquad block on filter 0 or 1; 1 without a voice or that filter.
  plat::HRESULT SetFilterParams(u32 filter, const SOrslBiquadCoef& block);
  plat::HRESULT SetPitch(f32 octaves);
  // The channels of one layer (all of them with one layer) at `level`.
  plat::HRESULT SetLayerLevel(u32 layer, f32 level);
  // Mono voices without a channel mask only (else 1).
  plat::HRESULT SetPan(f32 pan);
  plat::HRESULT SetPan3D(f32 x, f32 y, bool centre);
  // 8 x 8 user matrix (null: identity); the same matrix again changes nothing (1).
  plat::HRESULT SetMatrix(const f32* matrix);
  plat::HRESULT SetSendLevel(f32 level);

  u32 GetChannels() const { return m_channels; }
  u32 GetChannelMask() const { return m_mask; }
  u32 GetLayers() const { return m_layers; }
  f32 GetPitch() const { return m_pitch; }
  i32 GetMeterIndex() const { return m_meterIndex; }
  i32 GetFilterIndex(u32 filter) const { return filter < kMaxFilters ? m_filterIndex[filter] : -1; }
  // Routing matrix R: slot x channel of one layer.
  f32 Routing(u32 slot, u32 channel) const { return m_routing[slot][channel]; }

 private:
  plat::HRESULT ApplyMatrices();
  plat::HRESULT ApplySendMatrix();
  plat::HRESULT SetMonoRow(const f32 row[kOrslOutputSlots], const f32 stereo[2]);
  void BuildRouting();
  plat::IAudioVoice* Send(u32 index) const { return index < m_sendCount ? m_sends[index].pOutputVoice : nullptr; }
  COrslFXBiquadFilter* Filter(u32 i) { return reinterpret_cast<COrslFXBiquadFilter*>(m_filterMemory[i]); }

  alignas(16) u8 m_filterMemory[kMaxFilters][sizeof(COrslFXBiquadFilter)];
  plat::IAudioSourceVoice* m_voice = nullptr;
  u32 m_channels = 0;
  u32 m_mask = 0;
  u32 m_layers = 1;
  u32 m_vorbisOrder = 0;
  f32 m_pitch = 0.0f;
  f32 m_lfeLevel = 1.0f;
  f32 m_sendLevel = 0.0f;
  i32 m_meterIndex = -1;
  i32 m_filterIndex[kMaxFilters] = {-1, -1};
  f32 m_routing[kOrslOutputSlots][kOrslOutputSlots] = {};  // R: slot x channel of one layer
  f32 m_user[kOrslOutputSlots * kOrslOutputSlots] = {};    // U: slot x slot
  f32 m_stereo[2][kMaxChannels] = {};                      // S: second-send channel x source channel
  plat::AudioSendDescriptor m_sends[3] = {};
  u32 m_sendCount = 0;
};
