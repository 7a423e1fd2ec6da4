#pragma once
// Test helpers: drives an effect as the mixer would (lock with a float format,
// in-place passes of interleaved frames).
#include <cmath>
#include <vector>

#include "platform/audio.h"

namespace orsl_testing {

// Frames of one processing pass.
inline constexpr u32 kFrames = plat::AUDIO_QUANTUM_FRAMES;

inline plat::WAVEFORMATEX FloatFormat(u32 channels, u32 rate = 48000) {
  return {plat::WAVE_FORMAT_IEEE_FLOAT, static_cast<plat::WORD>(channels), rate, rate * channels * 4,
          static_cast<plat::WORD>(channels * 4), 32, 0};
}

inline void Lock(plat::IAudioProcessor* effect, u32 channels) {
  const plat::WAVEFORMATEX format = FloatFormat(channels);
  const plat::AudioLockParameters lock{&format, plat::AUDIO_QUANTUM_FRAMES};
  effect->LockForProcess(1, &lock, 1, &lock);
}

// One pass over the samples (frames = size / channels); returns the output
// buffer record the effect filled in.
inline plat::AudioProcessBuffer Pass(plat::IAudioProcessor* effect, std::vector<f32>& samples, u32 channels,
                                     bool enabled = true, bool valid = true) {
  plat::AudioProcessBuffer in{samples.data(), valid ? plat::APO_BUFFER_VALID : plat::APO_BUFFER_SILENT,
                              static_cast<u32>(samples.size() / channels)};
  plat::AudioProcessBuffer out{samples.data(), plat::APO_BUFFER_SILENT, 0};
  effect->Process(1, &in, 1, &out, enabled ? 1 : 0);
  return out;
}

// A sine of the given peak and frequency (Hz at 48 kHz), the same in every channel.
inline std::vector<f32> Sine(f64 peak, f64 hz, u32 frames, u32 channels, u32 start = 0) {
  std::vector<f32> samples;
  for (u32 f = 0; f < frames; ++f)
    for (u32 c = 0; c < channels; ++c)
      samples.push_back(static_cast<f32>(peak * std::sin(2.0 * 3.14159265358979323846 * hz * (start + f) / 48000.0)));
  return samples;
}

}  // namespace orsl_testing
