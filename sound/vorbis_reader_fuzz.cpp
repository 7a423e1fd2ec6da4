// Vorbis streams from outside bytes: the "VOVS" header and its descrambled
// data, the Ogg pages the decoder is fed through the reader's callbacks, the
// loop comment, and the buffers of what decodes.
#include <vector>

#include "sound/stream_testing.h"
#include "sound/vorbis_reader.h"
#include "tools/fixtures/sound_streams.h"
#include "tools/testing/fuzz.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  OrslVorbisProbe(data, static_cast<u32>(std::min<size_t>(size, 256)));
  COrslVorbisStrReader reader(nullptr, 0);
  orsl_test::ExerciseReader(&reader, data, size, 3, size ? data[size / 3] * 509u : 0);
  return 0;
}

std::vector<std::vector<uint8_t>> TalvFuzzSeeds() {
  using namespace talv::fixtures;
  const std::vector<u8> ogg = MakeOggVorbis(TonePcm16(2205, 2, 22050), 2, 22050, {"LOOP=1000"});
  std::vector<u8> shifted = {1, 2, 3};
  const std::vector<u8> vovs = orsl_test::MakeVovs(MakeOggVorbis(TonePcm16(1000, 3, 22050), 3, 22050), 500, 0, 0x110, 0);
  shifted.insert(shifted.end(), vovs.begin(), vovs.end());
  return {ogg, orsl_test::MakeVovs(ogg, 1500, 0, 0), shifted};
}
