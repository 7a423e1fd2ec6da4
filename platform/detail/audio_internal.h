#pragma once
// Rules shared by the FAudio-backed engine and the recording fake: what a
// format, a buffer, a level or an effect chain must satisfy before it may
// reach the mixer.
#include <vector>

#include "platform/audio.h"

namespace plat::detail {

// The audio classes of the COM table (empty function for other ids).
ClassCreator FindAudioClass(const CLSID& clsid);

struct SourceFormat {
  u32 channels;
  u32 sampleRate;
  u32 blockAlign;      // for WMA: the packet size
  u32 framesPerBlock;  // 1 for PCM and float, 0 for WMA (its table counts)
  bool adpcm;
  bool wma;
};
// PCM 8/16/24/32, float 32, MS-ADPCM with the standard coefficients, or
// WMA 2 / WMA 3 packets (16-bit, 1-8 channels); E_INVALIDARG for a malformed
// format, AUDIO_E_UNSUPPORTED_FORMAT for a codec this backing cannot decode.
HRESULT CheckSourceFormat(const WAVEFORMATEX* format, SourceFormat* out);
// WMA 2 or WMA 3, plain or extensible.
bool IsWmaFormat(const WAVEFORMATEX* format);
// Regions inside the data, whole blocks, loop rules, ADPCM block headers;
// WMA buffers need a strictly increasing table with one entry per packet.
HRESULT CheckSourceBuffer(const SourceFormat& format, const AudioBuffer* buffer, const AudioBufferWma* wma);
// Frames a checked buffer decodes to.
u64 SourceBufferFrames(const SourceFormat& format, const AudioBuffer& buffer, const AudioBufferWma* wma);

inline bool IsValidLevel(f32 v) { return v >= -AUDIO_MAX_VOLUME_LEVEL && v <= AUDIO_MAX_VOLUME_LEVEL; }
bool AreValidLevels(const f32* values, size_t count);
inline bool IsValidSampleRate(u32 rate) { return rate >= AUDIO_MIN_SAMPLE_RATE && rate <= AUDIO_MAX_SAMPLE_RATE; }
inline bool IsValidMaxFrequencyRatio(f32 r) { return r >= AUDIO_MIN_FREQ_RATIO && r <= AUDIO_MAX_FREQ_RATIO; }
// Non-finite refused; finite values clamped to [AUDIO_MIN_FREQ_RATIO, max].
HRESULT ClampFrequencyRatio(f32 ratio, f32 maxRatio, f32* clamped);

enum class EffectKind { User, Reverb, VolumeMeter };

// The backend's own reverb and volume meter behind the effect interfaces.
class NativeEffect : public IAudioProcessor, public IAudioProcessorParameters {
 public:
  virtual EffectKind Kind() const = 0;

 protected:
  ~NativeEffect() = default;
};

// One checked entry of an effect chain; holds a reference to the processor.
struct EffectSlot {
  IAudioProcessor* processor;
  EffectKind kind;
  u32 inputChannels;
  u32 outputChannels;
  BOOL enabled;
};
// Checks every descriptor (an audio processor, 1-64 output channels, the
// built-in effects' channel and rate rules) and fills the slots; the voice's
// output channel count is the last entry's. On failure nothing is held.
HRESULT CheckEffectChain(const AudioEffectChain* chain, u32 inputChannels, u32 sampleRate,
                         std::vector<EffectSlot>* slots, u32* outputChannels);
void ReleaseEffectSlots(std::vector<EffectSlot>* slots);
// Parameter rules of the built-in effects (user effects check their own),
// for setting them and for reading them back.
HRESULT CheckEffectParameters(EffectKind kind, const void* parameters, u32 size);
HRESULT CheckEffectParametersRead(EffectKind kind, const void* parameters, u32 size);

}  // namespace plat::detail
