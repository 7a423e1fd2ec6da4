// WAV files from outside bytes: the probe, the chunk walk, the format and
// loop checks, and the buffers of the stream they describe.
#include <vector>

#include "sound/stream_testing.h"
#include "sound/wav_reader.h"
#include "tools/fixtures/sound_streams.h"
#include "tools/testing/fuzz.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  OrslWavProbe(data, static_cast<u32>(std::min<size_t>(size, 256)));
  COrslWavStrReader reader(nullptr, 0);
  // The last argument comes from the input itself, so a failing input repeats exactly. It is at
  // most 255 * 97 = 24735, and an empty input gives 0 without touching `data`.
  orsl_test::ExerciseReader(&reader, data, size, 1, size ? data[size / 2] * 97u : 0);
  return 0;
}

std::vector<std::vector<uint8_t>> TalvFuzzSeeds() {
  using namespace talv::fixtures;
  const std::vector<u8> pcm = AsBytes(TonePcm16(600, 2, 8000));
  // One byte in front puts the RIFF header at offset 1, the same number the fuzz entry passes.
  std::vector<u8> shifted = {0};
  const std::vector<u8> looped = MakeWav(2, 8000, 16, pcm, true, 100, 599);
  shifted.insert(shifted.end(), looped.begin(), looped.end());
  // Between them these cover 8-bit mono, a loop up to the last frame, an odd-sized chunk before
  // the format, 24-bit extensible with 9-byte frames, and mono float.
  return {
      MakeWav(1, 8000, 8, std::vector<u8>(300, 0x80)),
      shifted,
      MakeRiff("WAVE", {{"LIST", {1, 2, 3}},
                        {"fmt ", ExtensibleFormatBytes(3, 22050, 24, 0x7, 1)},
                        {"smpl", SmplBody(10, 40)},
                        {"data", std::vector<u8>(9 * 50, 0x11)}}),
      MakeRiff("WAVE", {{"fmt ", WaveFormatBytes(3, 1, 11025, 32)}, {"data", std::vector<u8>(400, 0)}}),
  };
}
