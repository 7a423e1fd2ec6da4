// Wave-bank registration: the whole-bank check, then every sound of an
// accepted bank started as the effect core starts it (variation choice and
// track set-up read the tables in place; no engine is involved).
// Input: u32 header size, the header block, then the sample-data block;
// each block gets an allocation of its exact size.
#include <cstring>
#include <memory>
#include <vector>

#include "sound/se_core.h"
#include "tools/fixtures/wave_bank.h"
#include "tools/testing/fuzz.h"

namespace {

using orsl::impl::se::CSeCore;

constexpr SSeConfig kConfig{0, 1, 1, 32, 0, 0};

// An empty block still gets one byte, so the bank's pointers are not null and the check goes on to
// the size test.
std::unique_ptr<u8[]> Copy(const uint8_t* bytes, size_t size) {
  std::unique_ptr<u8[]> out(new u8[size == 0 ? 1 : size]);
  if (size) std::memcpy(out.get(), bytes, size);
  return out;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 4) return 0;
  u32 headerSize = 0;
  std::memcpy(&headerSize, data, 4);
  data += 4;
  size -= 4;
  // A size larger than the input takes all that is left as header: 10 input bytes claiming 100
  // give a 6-byte header and an empty sample block.
  if (headerSize > size) headerSize = static_cast<u32>(size);
  const std::unique_ptr<u8[]> header = Copy(data, headerSize);
  const std::unique_ptr<u8[]> samples = Copy(data + headerSize, size - headerSize);
  const SOrslWaveBank bank{header.get(), samples.get(), headerSize, static_cast<u32>(size - headerSize)};

  // Allocated once and used again for each input. GetMemorySize and Init must be given the same
  // configuration; the 16 spare bytes leave room for the alignment below.
  static std::vector<u8> memory(CSeCore::GetMemorySize(kConfig) + 16);
  // Rounds up to a multiple of 16: an address with remainder 5 moves by 11, and one with remainder
  // 0 stays.
  void* aligned = memory.data() + (16 - reinterpret_cast<uptr>(memory.data()) % 16) % 16;
  CSeCore core;
  if (core.Init(nullptr, kConfig, aligned) != kOrslOk) return 0;
  if (core.SetBank(0, 0, &bank) == kOrslOk) {
    const u32 sounds = OrslWaveBankGetInfo(bank).soundCount;
    // The play record holds the sound index in a u8, so index 256 would wrap round to sound 0.
    for (u32 s = 0; s < sounds && s < 256; ++s) {
      orsl::impl::se::SSePlayRecord play{};
      play.common.sound = static_cast<u8>(s);
      // Notes run from 48 to 72, and start offsets below reach 255 * 37 = 9435 ms.
      play.common.note = static_cast<u8>(48 + s % 25);
      play.common.startOffsetMs = s * 37;
      play.common.volume = 1.0f;
      core.Play(play, (s & 1) != 0);
      if (core.FreeVoiceCount() < 8) {  // room for the next sounds
        core.DetachBank(0, 0);
        core.SetBank(0, 0, &bank);
      }
    }
  }
  // Runs while the header and sample copies still exist, as the bank points into them.
  core.Term();
  return 0;
}

std::vector<std::vector<uint8_t>> TalvFuzzSeeds() {
  using namespace talv::fixtures;
  // Lays a bank out as LLVMFuzzerTestOneInput splits it: header size, header, samples.
  auto seed = [](const WaveBank& bank) {
    const WaveBankBlocks blocks = WriteWaveBank(bank);
    std::vector<uint8_t> out(4);
    const u32 headerSize = static_cast<u32>(blocks.header.size());
    std::memcpy(out.data(), &headerSize, 4);
    out.insert(out.end(), blocks.header.begin(), blocks.header.end());
    out.insert(out.end(), blocks.data.begin(), blocks.data.end());
    return out;
  };
  WaveBankTrack pcm;
  pcm.samples = ConstantSamples(300, 64);
  WaveBankTrack looping = pcm;
  looping.flags = kOrslTrackLoop;
  looping.loopStart = 16;
  looping.variation = 1;
  WaveBankTrack adpcm = pcm;
  adpcm.codec = kOrslCodecAdpcm;
  adpcm.adpcmBlockAlign = 64;
  adpcm.delayMs = 5;
  WaveBankSound plain;
  plain.tracks = {pcm, looping};
  WaveBankSound varied = plain;
  // The variation mode sits in bits 12-13, so the flags come to 0x1020.
  varied.flags = static_cast<u16>(kOrslSoundVariations | (kOrslVariationNoRepeat << 12));
  varied.variationCount = 2;
  WaveBankSound table;
  table.flags = kOrslSoundTrackTable | kOrslSoundKeep;
  table.trackGap = 4;
  table.instanceLimit = 1;
  table.tracks = {adpcm, pcm};
  // The second bank has an empty slot between two sounds, and the third has route code 9, which
  // lies past the route table.
  return {seed({0, 1.0f, 0, {plain}}), seed({2, 0.5f, 3, {varied, std::nullopt, table}}),
          seed({0, 1.0f, 9, {table, plain, varied}})};
}
