// The checks every source format and buffer passes before it reaches the
// mixer: wave-bank formats and sample data are outside bytes.
// Input: 64 bytes of format (zero padded), six u32 buffer fields (flags, play
// begin and length, loop begin and length, loop count), then the audio data.
#include <algorithm>
#include <cstring>
#include <vector>

#include "platform/detail/audio_internal.h"
#include "tools/testing/fuzz.h"

namespace {
constexpr size_t kFormatBytes = 64;
constexpr size_t kFieldBytes = 24;
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  alignas(8) u8 formatBytes[kFormatBytes] = {};
  if (size > 0) std::memcpy(formatBytes, data, std::min(size, kFormatBytes));
  plat::detail::SourceFormat format;
  if (plat::FAILED(plat::detail::CheckSourceFormat(reinterpret_cast<const plat::WAVEFORMATEX*>(formatBytes), &format)))
    return 0;
  if (size < kFormatBytes + kFieldBytes) return 0;
  u32 fields[6];
  std::memcpy(fields, data + kFormatBytes, kFieldBytes);
  // The audio in a block of its own, so that a read past it is caught.
  std::vector<u8> audio(data + kFormatBytes + kFieldBytes, data + size);
  plat::AudioBuffer buffer{fields[0], static_cast<u32>(audio.size()), audio.data(), fields[1], fields[2],
                           fields[3],  fields[4],                      fields[5],    nullptr};
  plat::detail::CheckSourceBuffer(format, &buffer, nullptr);
  return 0;
}

std::vector<std::vector<uint8_t>> TalvFuzzSeeds() {
  auto seed = [](const void* format, size_t formatSize, std::vector<u32> fields, size_t audioBytes, u8 fill) {
    std::vector<uint8_t> out(kFormatBytes, 0);
    std::memcpy(out.data(), format, formatSize);
    const auto* f = reinterpret_cast<const uint8_t*>(fields.data());
    out.insert(out.end(), f, f + kFieldBytes);
    out.insert(out.end(), audioBytes, fill);
    return out;
  };
  const plat::WAVEFORMATEX pcm{plat::WAVE_FORMAT_PCM, 2, 44100, 176400, 4, 16, 0};
  plat::ADPCMWAVEFORMAT adpcm{};
  adpcm.wfx = {plat::WAVE_FORMAT_ADPCM, 2, 44100, 44359, 1024, 4, 32};
  adpcm.wSamplesPerBlock = 1012;
  adpcm.wNumCoef = 7;
  std::memcpy(adpcm.aCoef, plat::kAdpcmCoefficients, sizeof(adpcm.aCoef));
  plat::WAVEFORMATEXTENSIBLE ext{};
  ext.Format = {plat::WAVE_FORMAT_EXTENSIBLE, 6, 48000, 1152000, 24, 32, 22};
  ext.Samples.wValidBitsPerSample = 32;
  ext.dwChannelMask = 0x3F;
  ext.SubFormat = plat::SUBTYPE_IEEE_FLOAT;
  return {
      seed(&pcm, sizeof(pcm), {0x40, 10, 100, 20, 50, 3}, 800, 0x11),
      seed(&adpcm, sizeof(adpcm), {0, 0, 0, 100, 900, 255}, 2048, 0x03),
      seed(&ext, sizeof(ext), {0x40, 0, 0, 0, 0, 0}, 240, 0x00),
  };
}
