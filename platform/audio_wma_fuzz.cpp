// WMA buffers from outside bytes: the buffer rules, then the decode of every
// packet, as one buffer or two (the second ending the stream), each into
// exactly its table's length.
// Input: u8 version (odd: WMA 3), u8 channels, u16 packet size, u16 packet
// count, u8 setup size (at most 22), the codec setup bytes, then the
// cumulative table (u32 each), then the packets.
#include <algorithm>
#include <cstring>
#include <vector>

#include "platform/audio_wma.h"
#include "platform/detail/audio_internal.h"
#include "platform/detail/audio_wma.h"
#include "tools/testing/fuzz.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 7) return 0;
  u16 align = 0, count = 0;
  std::memcpy(&align, data + 2, 2);
  std::memcpy(&count, data + 4, 2);
  const u32 channels = data[1] % 3;
  const u8 setup = std::min<u8>(data[6], 22);
  if (size < size_t{7} + setup) return 0;
  plat::WAVEFORMATEXTENSIBLE storage{};  // the format and its setup bytes
  auto& format = storage.Format;
  format = {data[0] & 1 ? plat::WAVE_FORMAT_WMAUDIO3 : plat::WAVE_FORMAT_WMAUDIO2,
            static_cast<plat::WORD>(channels),
            44100,
            8000,
            align,
            16,
            setup};
  std::memcpy(reinterpret_cast<u8*>(&storage) + sizeof(plat::WAVEFORMATEX), data + 7, setup);
  plat::detail::SourceFormat checked;
  if (plat::FAILED(plat::detail::CheckSourceFormat(&format, &checked))) return 0;
  size_t at = size_t{7} + setup;
  const size_t tableBytes = std::min<size_t>(size_t{count} * 4, size - at);
  std::vector<u32> table(tableBytes / 4);
  if (!table.empty()) std::memcpy(table.data(), data + at, table.size() * 4);
  at += tableBytes;
  std::vector<u8> packets(data + at, data + size);
  plat::AudioBuffer buffer{};
  buffer.AudioBytes = static_cast<u32>(packets.size());
  buffer.pAudioData = packets.data();
  const plat::AudioBufferWma wma{table.data(), static_cast<u32>(table.size())};
  if (plat::FAILED(plat::detail::CheckSourceBuffer(checked, &buffer, &wma))) return 0;
  // Keep each run quick: long tables decode to much silence.
  if (table.back() > (1u << 22)) return 0;
  auto stage = plat::detail::WmaSourceStage::Create(&format);
  if (!stage) return 0;
  const u32 frameBytes = channels * 2;
  std::vector<plat::AudioBuffer> ready;
  std::vector<u32> expected;  // the bytes of each buffer's PCM
  const u32 split = (data[0] & 2) ? wma.PacketCount / 2 : 0;
  if (split > 0) {
    plat::AudioBuffer first = buffer;
    first.AudioBytes = split * align;
    first.PlayBegin = first.PlayLength = 0;
    stage->Decode(first, {table.data(), split}, &ready);
    expected.push_back(table[split - 1] / frameBytes * frameBytes);
  }
  std::vector<u32> rest(table.begin() + split, table.end());
  const u32 before = split > 0 ? table[split - 1] : 0;
  for (u32& entry : rest) entry -= before;
  plat::AudioBuffer last = buffer;
  last.Flags = plat::AUDIO_END_OF_STREAM;
  last.pAudioData += size_t{split} * align;
  last.AudioBytes -= split * align;
  last.PlayBegin = last.PlayLength = 0;
  stage->Decode(last, {rest.data(), static_cast<u32>(rest.size())}, &ready);
  expected.push_back(rest.back() / frameBytes * frameBytes);
  if (ready.size() != expected.size() || stage->HeldCount() != 0) __builtin_trap();
  for (size_t i = 0; i < ready.size(); ++i) {
    if (ready[i].AudioBytes != expected[i]) __builtin_trap();
    stage->Release(ready[i].pContext);
  }
  return 0;
}

std::vector<std::vector<uint8_t>> TalvFuzzSeeds() {
  std::vector<i16> pcm(8192 * 2);
  for (size_t i = 0; i < pcm.size(); ++i) pcm[i] = static_cast<i16>((i * 131) % 8000 - 4000);
  plat::test::WmaEncoding encoded;
  if (!plat::test::EncodeWma(pcm.data(), 8192, 2, 44100, 64000, &encoded)) return {};
  const u16 count = static_cast<u16>(encoded.packets.size() / encoded.blockAlign);
  const u16 align = static_cast<u16>(encoded.blockAlign);
  const u8 setup = static_cast<u8>(encoded.format.size() - sizeof(plat::WAVEFORMATEX));
  std::vector<uint8_t> seed = {0,     2, static_cast<u8>(align), static_cast<u8>(align >> 8), static_cast<u8>(count),
                               static_cast<u8>(count >> 8), setup};
  seed.insert(seed.end(), encoded.format.end() - setup, encoded.format.end());
  for (u32 p = 1; p <= count; ++p) {
    const u32 entry = p * encoded.framesPerPacket * 4;
    seed.insert(seed.end(), reinterpret_cast<const u8*>(&entry), reinterpret_cast<const u8*>(&entry) + 4);
  }
  seed.insert(seed.end(), encoded.packets.begin(), encoded.packets.end());
  std::vector<uint8_t> split = seed;  // two buffers
  split[0] = 2;
  std::vector<uint8_t> wma3 = seed;  // WMA 3 with this setup: damaged packets
  wma3[0] = 1;
  return {seed, split, wma3};
}
