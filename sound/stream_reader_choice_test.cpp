// The reader choice: which reader the first 256 bytes pick, and when none is
// picked.
#include <gtest/gtest.h>

#include <vector>

#include "sound/stream_reader_choice.h"
#include "sound/stream_testing.h"
#include "tools/fixtures/sound_streams.h"
#include "tools/testing/temp_dir.h"

namespace {

using namespace talv::fixtures;
using orsl_test::MemoryStream;

enum class Kind { None, Wav, Vorbis, Wma };

// Reports which class was constructed. The reader is never opened, so a null stream buffer of size
// 0 is enough.
Kind Choose(COrslStrFile* file, u64 offset) {
  SOrslStrReaderStorage storage;
  COrslStrReaderBase* reader = OrslOpenStreamReader(&storage, nullptr, 0, file, offset);
  if (!reader) return Kind::None;
  const Kind kind = dynamic_cast<COrslWavStrReader*>(reader)      ? Kind::Wav
                    : dynamic_cast<COrslVorbisStrReader*>(reader) ? Kind::Vorbis
                    : dynamic_cast<COrslWmaStrReader*>(reader)    ? Kind::Wma
                                                                  : Kind::None;
  // The reader lives in the local storage, so it is destroyed in place rather than deleted; the
  // virtual destructor reaches the derived class.
  reader->~COrslStrReaderBase();
  return kind;
}

// Appends zeros up to `size` and never shortens a longer input, so that a four-byte signature gets
// past the 256-byte length check.
std::vector<u8> Padded(std::vector<u8> bytes, size_t size = 300) {
  bytes.resize(std::max(bytes.size(), size), 0);
  return bytes;
}

TEST(StreamReaderChoice, TheFirstBytesPickTheReader) {
  std::vector<u8> ogg = {'O', 'g', 'g', 'S'};
  std::vector<u8> vovs = {'V', 'O', 'V', 'S'};
  const plat::WAVEFORMATEX wma{0x161, 2, 48000, 16000, 64, 16, 0};
  std::vector<u8> wmaFormat(reinterpret_cast<const u8*>(&wma), reinterpret_cast<const u8*>(&wma) + sizeof wma);
  std::vector<u8> adpcm = MakeRiff("WAVE", {{"fmt ", WaveFormatBytes(2, 2, 48000, 4)}, {"data", {}}});
  std::vector<u8> noise(300);
  for (size_t i = 0; i < noise.size(); ++i) noise[i] = static_cast<u8>(i * 97);
  // The last row is left unpadded on purpose: 46 header bytes and 208 data bytes make 254, which
  // is refused before any probe runs.
  struct Case {
    const char* what;
    std::vector<u8> bytes;
    Kind kind;
  } cases[] = {
      {"Ogg", Padded(ogg), Kind::Vorbis},
      {"VOVS", Padded(vovs), Kind::Vorbis},
      {"xWMA", Padded(MakeXwma(wmaFormat, {4096}, std::vector<u8>(64))), Kind::Wma},
      {"WAV", Padded(MakeWav(1, 8000, 8, std::vector<u8>(500))), Kind::Wav},
      {"WAV of another codec", Padded(adpcm), Kind::None},
      {"noise", noise, Kind::None},
      {"a WAV of 254 bytes", MakeWav(1, 8000, 8, std::vector<u8>(208)), Kind::None},
  };
  for (const Case& c : cases) {
    MemoryStream stream(c.bytes);
    EXPECT_EQ(Choose(&stream.file, 0), c.kind) << c.what;
  }
}

TEST(StreamReaderChoice, OffsetsAndFilesThatCannotDeliver256Bytes) {
  // The filler puts the WAV at offset 40 of 296 bytes, so 256 bytes remain there and 255 at offset
  // 41.
  std::vector<u8> bytes(40, 0xEE);
  const std::vector<u8> wav = MakeWav(1, 8000, 8, std::vector<u8>(210));  // 256 bytes
  ASSERT_EQ(wav.size(), 256u);
  bytes.insert(bytes.end(), wav.begin(), wav.end());
  MemoryStream stream(bytes);
  EXPECT_EQ(Choose(&stream.file, 40), Kind::Wav);
  EXPECT_EQ(Choose(&stream.file, 41), Kind::None);
  EXPECT_EQ(Choose(&stream.file, bytes.size()), Kind::None);
  EXPECT_EQ(Choose(&stream.file, bytes.size() + 1), Kind::None);
  // With the subtraction alone this offset would pass: 296 minus the largest u64 wraps round to
  // 297, which is more than 256.
  EXPECT_EQ(Choose(&stream.file, ~u64{0}), Kind::None);

  // Any other file has its 256 bytes read once.
  talv::testing::TempDir dir;
  ASSERT_TRUE(orsl_test::WriteHostFile(dir.File("a.wav"), bytes));
  orsl_test::CCountingFile file;
  ASSERT_EQ(file.Open(plat::HostPathToWindows(dir.File("a.wav")).c_str(), nullptr), eORSL_STR_FILE_OK);
  EXPECT_EQ(Choose(&file, 40), Kind::Wav);
  // The three probes share one read of the file, even though the WAV probe is the last to be
  // asked.
  EXPECT_EQ(file.reads.load(), 1u);
  EXPECT_EQ(file.bytesRead.load(), kOrslProbeBytes);
  EXPECT_EQ(Choose(&file, 41), Kind::None);

  // Each of these calls returns null before storage or file is used; the last one has a good file
  // and offset, so only the missing storage can refuse it.
  SOrslStrReaderStorage storage;
  COrslStrFile closed;
  EXPECT_EQ(OrslOpenStreamReader(&storage, nullptr, 0, &closed, 0), nullptr);
  EXPECT_EQ(OrslOpenStreamReader(&storage, nullptr, 0, nullptr, 0), nullptr);
  EXPECT_EQ(OrslOpenStreamReader(nullptr, nullptr, 0, &stream.file, 40), nullptr);
}

}  // namespace
