// xWMA files from outside bytes: the chunk walk, the packet table and its
// checks, starts inside packets and the buffers handed to the voice.
#include <cstring>
#include <vector>

#include "sound/stream_testing.h"
#include "sound/wma_reader.h"
#include "tools/fixtures/sound_streams.h"
#include "tools/testing/fuzz.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  OrslWmaProbe(data, static_cast<u32>(std::min<size_t>(size, 256)));
  COrslWmaStrReader reader(nullptr, 0);
  // The last input byte times 131, from 0 to 33405, goes along as a number, so changing that one
  // byte changes the run. Empty input has no last byte and passes 0.
  orsl_test::ExerciseReader(&reader, data, size, 1, size ? data[size - 1] * 131u : 0);
  return 0;
}

std::vector<std::vector<uint8_t>> TalvFuzzSeeds() {
  using namespace talv::fixtures;
  auto format = [](u16 tag, u16 channels, u16 align) {
    const plat::WAVEFORMATEX f{tag, channels, 44100, 12000, align, 16, 0};
    std::vector<u8> out(sizeof f);
    std::memcpy(out.data(), &f, sizeof f);
    return out;
  };
  std::vector<u8> packets(6 * 32);
  for (size_t i = 0; i < packets.size(); ++i) packets[i] = static_cast<u8>(i);
  // The braces make one byte of value 7, not seven bytes. The file behind it starts at offset 1.
  std::vector<u8> offset = {7};
  // The steps are uneven on purpose of coverage: 9000 to 9001 is a packet of a single decoded
  // byte, less than one 12-byte frame of six 16-bit channels.
  const std::vector<u8> wma3 = MakeXwma(format(0x162, 6, 32), {100, 2400, 4800, 9000, 9001, 12000}, packets);
  offset.insert(offset.end(), wma3.begin(), wma3.end());
  return {
      MakeXwma(format(0x161, 2, 32), {8192, 16384, 24576, 32768, 40960, 43000}, packets),
      offset,
      MakeXwma(ExtensibleFormatBytes(1, 22050, 16, 0x4, 0x161), {4096}, std::vector<u8>(2, 0)),
  };
}
